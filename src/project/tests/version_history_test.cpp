// The versions manual saves record, through the window: Ctrl+S and Save As
// commit, auto-save and unchanged saves do not, and the version-history
// panel (Ctrl+Shift+H) lists them newest first.

#include <regex>

#include "projectdef/history/version_store.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/open.h"
#include "src/core/actions.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

class VersionHistory : public ProjectFixture {
protected:
    void ctrl_s(std::optional<std::filesystem::path> chosen = std::nullopt) {
        if (chosen) desktop.answers.push_back(std::vector<std::string>{chosen->string()});
        win().dispatch_action(ui::Action(zorbel::SaveProject));  // Ctrl+S
        settle();
    }
    std::filesystem::path store() {
        return projectdef::history_root() / projectdef::uuid_text(state().project.project_id);
    }
    std::vector<projectdef::Version> versions() {
        auto index = projectdef::read_index(store());
        EXPECT_TRUE(index) << index.message();
        return index ? *index : std::vector<projectdef::Version>{};
    }
    std::vector<std::string> messages_of(const std::vector<projectdef::Version>& v) {
        std::vector<std::string> out;
        for (const auto& x : v) out.push_back(x.message);
        return out;
    }
    std::vector<std::string> panel_rows() {
        std::vector<std::string> out;
        for (const VersionHistoryRow& r : state().project.version_history.rows) out.push_back(r.message);
        return out;
    }
};

TEST_F(VersionHistory, SavesRecordVersionsAndThePanelListsThemNewestFirst) {
    type_into(0, 0, 0, 0, "north");
    type_into(0, 0, 1, 0, "=1+2");
    ctrl_s(file("plan.vantor"));  // untitled: the save panel, then Save As
    ASSERT_TRUE(std::filesystem::exists(file("plan.vantor")));
    EXPECT_EQ(store().parent_path(), std::filesystem::path(home.path) / ".config" / "vantorix" / "history");
    type_into(0, 0, 0, 0, "south");
    ctrl_s();
    ctrl_s();
    ctrl_s();

    const auto v = versions();
    EXPECT_EQ(messages_of(v), (std::vector<std::string>{"Initial version", "1 cell"}));
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0].parent, std::nullopt);
    EXPECT_EQ(v[1].parent, v[0].id);
    const std::regex rfc3339(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    for (const auto& x : v) EXPECT_TRUE(std::regex_match(x.created_at, rfc3339)) << x.created_at;

    win().dispatch_action(ui::Action(zorbel::ToggleVersionHistory));  // Ctrl+Shift+H
    settle();
    EXPECT_TRUE(state().side_panels.history.open);
    EXPECT_EQ(panel_rows(), (std::vector<std::string>{"1 cell", "Initial version"}));
    EXPECT_TRUE(win().bounds("version-history-panel"));

    // With the panel open, the next save's version shows when its job ends.
    type_into(0, 0, 2, 1, "east");
    ctrl_s();
    EXPECT_EQ(panel_rows(), (std::vector<std::string>{"1 cell", "1 cell", "Initial version"}));
}

TEST_F(VersionHistory, AutoSaveRecordsNothingAndTheNextSaveCoversEveryEdit) {
    ctrl_s(file("auto.vantor"));
    ASSERT_EQ(versions().size(), 1u);
    type_into(0, 0, 0, 0, "first edit");
    for (int s = 0; s < 60 && state().has_unsaved_changes(app); ++s) {
        dispatcher->advance_clock(std::chrono::seconds(1));
        settle();
    }
    ASSERT_FALSE(state().has_unsaved_changes(app)) << "auto-save wrote the file";
    auto written = projectdef::project_open(file("auto.vantor").string(), std::nullopt);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->sheets[0].rows[0][0], "first edit");
    EXPECT_EQ(versions().size(), 1u);
    type_into(0, 0, 3, 0, "second edit");
    ctrl_s();
    EXPECT_EQ(messages_of(versions()), (std::vector<std::string>{"Initial version", "2 cells"}));
}

TEST_F(VersionHistory, SaveAsToANewPathCommitsOneVersion) {
    ctrl_s(file("one.vantor"));
    type_into(0, 0, 0, 0, "x");
    desktop.answers.push_back(std::vector<std::string>{file("two.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(std::filesystem::exists(file("two.vantor")));
    EXPECT_EQ(messages_of(versions()), (std::vector<std::string>{"Initial version", "1 cell"}));
}

}  // namespace
}  // namespace vantorix::testing
