// The versions manual saves record, through the window: Ctrl+S and Save As
// commit, auto-save and unchanged saves do not, and the version-history
// panel (Ctrl+Shift+H) lists them newest first; a version restored from
// there keeps the project as it stood as a version first.

#include <fstream>
#include <iterator>
#include <regex>

#include "projectdef/credentials.h"
#include "projectdef/history/snapshot.h"
#include "projectdef/history/version_store.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/open.h"
#include "projectdef/tests/memory_secret_store.h"
#include "src/core/actions.h"
#include "src/query/warehouse_modal.h"
#include "src/query/warehouse_runtime.h"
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

// A save whose file differs from the newest version only in what the
// comparison does not see commits nothing: here an edit typed and typed
// back, after which a volatile formula shows a new result. Before, every
// such save recorded a version "no changes", since a window's sheet and
// the sheet read back from its version told the natural row order apart.
TEST_F(VersionHistory, ASaveWithNothingTheComparisonSeesCommitsNothing) {
    type_into(0, 0, 0, 0, "=rand()");
    type_into(0, 0, 0, 1, "x");
    type_into(0, 0, 1, 0, "0.1");
    ctrl_s(file("volatile.vantor"));
    const auto stored = [&] {
        auto written = projectdef::project_open(file("volatile.vantor").string(), std::nullopt);
        EXPECT_TRUE(written) << written.message();
        return written ? written->sheets[0].rows[0][0] : std::string();
    };
    const std::string first_result = stored();
    type_into(0, 0, 0, 1, "y");
    type_into(0, 0, 0, 1, "x");
    ctrl_s();
    ASSERT_NE(stored(), first_result) << "the file holds the formula's new result";
    EXPECT_EQ(messages_of(versions()), (std::vector<std::string>{"Initial version"}));

    type_into(0, 0, 1, 0, "0.10000000000000001");
    ctrl_s();
    EXPECT_EQ(messages_of(versions()), (std::vector<std::string>{"Initial version", "1 cell"}));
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

// The open panel follows the project in the window. Before, a new project
// or another file opened kept the old project's rows and selection, and
// "Restore This Version" under such a row restored the version of that
// number from the new project's history.
TEST_F(VersionHistory, TheOpenPanelListsTheVersionsOfTheProjectNowOpen) {
    type_into(0, 0, 0, 0, "first");
    ctrl_s(file("first.vantor"));
    type_into(0, 0, 0, 0, "first, again");
    ctrl_s();
    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    type_into(0, 0, 0, 0, "second");
    ctrl_s(file("second.vantor"));
    win().dispatch_action(ui::Action(zorbel::ToggleVersionHistory));
    settle();
    ASSERT_EQ(panel_rows(), (std::vector<std::string>{"Initial version"}));
    click("version-row-1");
    ASSERT_EQ(state().project.version_history.selected_version, std::optional<std::uint64_t>(1));

    desktop.answers.push_back(std::vector<std::string>{file("first.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::OpenProject));
    settle();
    ASSERT_EQ(text_at(0, 0, 0, 0), "first, again");
    EXPECT_EQ(panel_rows(), (std::vector<std::string>{"1 cell", "Initial version"}));
    EXPECT_EQ(state().project.version_history.selected_version, std::nullopt);
    EXPECT_FALSE(win().bounds("version-changes")) << "no row is open";

    win().dispatch_action(ui::Action(zorbel::NewProject));
    settle();
    EXPECT_TRUE(state().side_panels.history.open);
    EXPECT_EQ(panel_rows(), std::vector<std::string>{}) << "a new project has no versions";
}

// Restoring a local version from the panel, in the clear and with a
// password: what the project held just before (an edit not saved yet)
// becomes a version, the window and the file hold the version, and the
// history records the restore as its newest version.
TEST_F(VersionHistory, ARestoredVersionReplacesTheProjectAndKeepsWhatItHeldAsAVersion) {
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "with a password" : "in the clear");
        const std::filesystem::path path = file(encrypted ? "locked.vantor" : "plan.vantor");
        const std::string mark = encrypted ? "locked " : "";
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            if (encrypted) a.save_project_as(path, SecretText(std::string_view("tiger")), cx);
        });
        type_into(0, 0, 0, 0, mark + "north");
        if (encrypted) ctrl_s();
        else ctrl_s(path);
        type_into(0, 0, 0, 0, mark + "south");
        ctrl_s();
        type_into(0, 0, 1, 0, mark + "east");  // not saved
        const auto before = versions();
        ASSERT_GE(before.size(), 2u);
        const uint64_t north = before[before.size() - 2].id;

        if (!state().side_panels.history.open) win().dispatch_action(ui::Action(zorbel::ToggleVersionHistory));
        settle();
        click("version-row-" + std::to_string(north));
        click("version-restore-" + std::to_string(north));
        ASSERT_NE(main->window->active_prompt(), nullptr) << "a restore asks first";
        answer_prompt(0);
        for (int i = 0; i < 20 && text_at(0, 0, 0, 0) != mark + "north"; ++i) settle();

        EXPECT_EQ(text_at(0, 0, 0, 0), mark + "north");
        EXPECT_EQ(text_at(0, 0, 1, 0), "");
        EXPECT_FALSE(state().has_unsaved_changes(app));
        EXPECT_EQ(state().project.project_path, path.string());
        auto written = projectdef::project_open(path.string(), encrypted ? std::optional<std::string>("tiger")
                                                                        : std::nullopt);
        ASSERT_TRUE(written) << written.message();
        EXPECT_EQ(written->sheets[0].rows[0][0], mark + "north");

        const auto after = versions();
        ASSERT_EQ(after.size(), before.size() + 2) << "what the project held, then the restore";
        const std::optional<projectdef::CredentialKey> key =
            encrypted ? std::optional(*projectdef::history_key("tiger", state().project.project_id)) : std::nullopt;
        auto held = projectdef::load_version(store(), after[after.size() - 2].id, key);
        ASSERT_TRUE(held) << held.message();
        EXPECT_EQ(held->sheets[0].rows[0][0], mark + "south");
        EXPECT_EQ(held->sheets[0].rows[1][0], mark + "east");
        EXPECT_EQ(messages().back(), "Version " + std::to_string(north) + " restored.");
        EXPECT_EQ(panel_rows().size(), after.size()) << "the open panel lists the restore";
    }
}

// With the history full, the save that keeps the project as it stands
// trims the oldest version. Restoring that version still restores it: it
// is read back before that save. Before, the restore saved first and then
// failed with "version 1 is not in the history"; and the panel's list did
// not scroll, so that the older versions of a long history could not be
// reached at all.
TEST_F(VersionHistory, TheOldestVersionOfAFullHistoryRestores) {
    type_into(0, 0, 0, 0, "north");
    ctrl_s(file("full.vantor"));
    ASSERT_EQ(versions().size(), 1u);
    auto stored = projectdef::project_open(file("full.vantor").string(), std::nullopt);
    ASSERT_TRUE(stored) << stored.message();
    for (size_t i = 1; i < projectdef::kHistoryKeptVersions; ++i) {
        stored->sheets[0].rows[0][0] = "edit " + std::to_string(i);
        ASSERT_TRUE(projectdef::commit_version(store(), *stored, "1 cell", std::nullopt, std::nullopt));
    }
    ASSERT_EQ(versions().size(), projectdef::kHistoryKeptVersions);
    type_into(0, 0, 0, 0, "south");  // not saved

    win().dispatch_action(ui::Action(zorbel::ToggleVersionHistory));
    settle();
    ASSERT_EQ(panel_rows().size(), projectdef::kHistoryKeptVersions);
    // The oldest version is at the foot of a list longer than the panel.
    win().dispatch_scroll_wheel(ui::ScrollWheelEvent{centre("version-history-list"), {0, -1e6f}, true, {}});
    settle();
    click("version-row-1");
    win().dispatch_scroll_wheel(ui::ScrollWheelEvent{centre("version-history-list"), {0, -1e6f}, true, {}});
    settle();
    click("version-restore-1");
    answer_prompt(0);
    for (int i = 0; i < 20 && text_at(0, 0, 0, 0) != "north"; ++i) settle();

    EXPECT_EQ(text_at(0, 0, 0, 0), "north");
    ASSERT_FALSE(messages().empty());
    EXPECT_EQ(messages().back(), "Version 1 restored.");
    auto written = projectdef::project_open(file("full.vantor").string(), std::nullopt);
    ASSERT_TRUE(written) << written.message();
    EXPECT_EQ(written->sheets[0].rows[0][0], "north");
    const auto after = versions();
    ASSERT_EQ(after.size(), projectdef::kHistoryKeptVersions);
    EXPECT_EQ(after.front().id, 3u) << "the two oldest trimmed by the two saves";
    for (const auto& [at, text] : {std::pair{after.size() - 2, "south"}, std::pair{after.size() - 1, "north"}}) {
        auto held = projectdef::load_version(store(), after[at].id, std::nullopt);
        ASSERT_TRUE(held) << held.message();
        EXPECT_EQ(held->sheets[0].rows[0][0], text);
    }
}

// A version whose objects are damaged restores nothing and saves nothing:
// the window keeps its unsaved edit and the user hears why.
TEST_F(VersionHistory, AVersionThatDoesNotReadBackChangesNothing) {
    type_into(0, 0, 0, 0, "north");
    ctrl_s(file("damaged.vantor"));
    type_into(0, 0, 0, 0, "south");
    ctrl_s();
    const auto stored = versions();
    ASSERT_EQ(stored.size(), 2u);
    for (const auto& [name, object] : stored[0].entries)
        if (name.find("worksheets/") != std::string::npos) {
            std::filesystem::remove(store() / "objects" / object);
            std::ofstream(store() / "objects" / object, std::ios::binary) << "not an object";
        }
    type_into(0, 0, 1, 0, "east");  // not saved
    const std::string file_before = [&] {
        std::ifstream in(file("damaged.vantor"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();

    win().dispatch_action(ui::Action(zorbel::ToggleVersionHistory));
    settle();
    click("version-row-1");
    click("version-restore-1");
    answer_prompt(0);
    settle();

    ASSERT_FALSE(messages().empty());
    EXPECT_TRUE(messages().back().starts_with("Restore version: ")) << messages().back();
    EXPECT_NE(messages().back().find("damaged"), std::string::npos) << messages().back();
    EXPECT_EQ(text_at(0, 0, 0, 0), "south");
    EXPECT_EQ(text_at(0, 0, 1, 0), "east");
    EXPECT_TRUE(state().has_unsaved_changes(app));
    EXPECT_EQ(versions().size(), 2u);
    std::ifstream in(file("damaged.vantor"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), file_before);
}

// A version holds the project's connections but not the key their
// credentials are sealed with. Where the window's key is nowhere else (a
// password's file carries it inside; a secret store that refuses it keeps
// none), restoring a version still opens the connections with it, and the
// save after the restore keeps it: before, that save sealed the file under
// a fresh key, and the connections' credentials never opened again.
TEST_F(VersionHistory, ARestoredVersionKeepsTheKeyOfItsConnections) {
    auto store = std::make_shared<projectdef::testing::MemorySecretStore>();
    app.set_global<SecretStoreGlobal>(SecretStoreGlobal{store});
    const struct {
        const char* what;
        const char* file;
        std::optional<std::string> password;
        std::optional<std::string> store_refuses;
    } cases[] = {
        {"with a password", "vault.vantor", "tiger", std::nullopt},
        {"in the clear, the secret store refusing", "plain.vantor", std::nullopt, "secret store: locked"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store->keys.clear();
        store->fail_store = c.store_refuses;
        const std::filesystem::path path = file(c.file);
        const std::filesystem::path db = file(std::string(c.file) + ".db");
        std::ofstream(db, std::ios::binary).flush();
        const projectdef::CredentialKey key = projectdef::new_credential_key();
        const uint64_t id = 0x7a000001u;
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.new_project(cx);
            projectdef::WarehouseConnection conn;
            conn.id = id;
            conn.name = "orders";
            conn.kind = projectdef::BackendKind::Sqlite;
            conn.credentials_encrypted =
                projectdef::seal_credentials_blob("{\"kind\":\"sqlite\",\"path\":\"" + db.string() + "\"}", key)
                    .value();
            a.sql.connections.push_back(std::move(conn));
            a.project.credential_key = key;
            if (c.password) a.save_project_as(path, SecretText(std::string_view(*c.password)), cx);
        });
        type_into(0, 0, 0, 0, "north");
        ctrl_s(c.password ? std::nullopt : std::optional(path));
        type_into(0, 0, 0, 0, "south");
        ctrl_s();
        const auto before = versions();
        ASSERT_GE(before.size(), 2u);
        const uint64_t north = before[before.size() - 2].id;

        if (!state().side_panels.history.open) win().dispatch_action(ui::Action(zorbel::ToggleVersionHistory));
        settle();
        click("version-row-" + std::to_string(north));
        click("version-restore-" + std::to_string(north));
        answer_prompt(0);
        for (int i = 0; i < 20 && text_at(0, 0, 0, 0) != "north"; ++i) settle();
        ASSERT_EQ(text_at(0, 0, 0, 0), "north");
        EXPECT_FALSE(state().has_unsaved_changes(app));

        ASSERT_EQ(state().sql.connections.size(), 1u);
        EXPECT_TRUE(warehouse_backends()->dispatch.backend(id)) << "the restored connection did not open";
        EXPECT_EQ(state().project.credential_key, std::optional<projectdef::CredentialKey>(key));
        // The file the restore saved: its connection opens with the key its
        // next reader finds (inside a password's file, else the window's).
        auto written = projectdef::project_open(path.string(), c.password);
        ASSERT_TRUE(written) << written.message();
        ASSERT_EQ(written->connections.size(), 1u);
        const std::optional<projectdef::CredentialKey> found =
            c.password ? written->embedded_credential_key : state().project.credential_key;
        ASSERT_TRUE(found);
        auto opened = projectdef::open_credentials_blob(written->connections[0].credentials_encrypted, *found);
        EXPECT_TRUE(opened) << opened.message();
        warehouse_backends()->uninstall(id);
    }
}

}  // namespace
}  // namespace vantorix::testing
