// A project file of ours whose parts do not read: the open warns and names
// them, auto-save leaves the file alone, and the save the user asks for
// keeps the old file beside the new one.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/xlsx/zip_archive.h"
#include "src/tests/project_fixture.h"

namespace vantorix {
namespace {

using namespace std::chrono_literals;

std::string bytes_of(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The package at `path` with its metadata part replaced by `text`.
void replace_metadata(const std::filesystem::path& path, const std::string& text) {
    const std::string package = bytes_of(path);
    auto from = xlsx::ZipReader::open(package);
    ASSERT_TRUE(from);
    xlsx::ZipWriter out;
    for (std::size_t i = 0; i < (*from)->entry_count(); ++i) {
        const std::string name = *(*from)->entry_name(i);
        if (name == "customXml/metadata.json")
            ASSERT_TRUE(out.add(name, text, xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
        else
            ASSERT_TRUE(out.add_copy(name, **from, i, xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    }
    auto bytes = out.finish();
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << *bytes;
}

class ProjectDamage : public testing::ProjectFixture {
protected:
    void open(const std::filesystem::path& path) {
        act([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.confirm_unsaved_changes(project_action::OpenPath{path}, &win(), cx);
        });
    }
};

TEST_F(ProjectDamage, AFlippedMetadataPartWarnsAndIsNeverAutoSavedOver) {
    const std::filesystem::path path = file("books.vantor");
    testing::save_fixture(testing::sheets_project({"Data"}), path);
    replace_metadata(path, "{\"name\": \"Fixture\", \"sheets\": {\"Da\xf4\xa1");  // not UTF-8 any more
    const std::string damaged = bytes_of(path);

    open(path);
    ASSERT_FALSE(state().notices.notifications.empty());
    const Notification& card = state().notices.notifications.back();
    EXPECT_EQ(card.kind, NotificationKind::Warning);
    EXPECT_EQ(card.message, "Parts of books.vantor could not be read");
    ASSERT_TRUE(card.detail);
    EXPECT_NE(card.detail->find("the project's metadata (customXml/metadata.json): not UTF-8 text"), std::string::npos)
        << *card.detail;
    EXPECT_NE(card.detail->find("books.vantor.bak"), std::string::npos) << *card.detail;
    // The sheet's tab carries the mark while the file stays as it was.
    EXPECT_TRUE(win().bounds("ptab-damaged-0-0"));

    // Edited and left for a minute: auto-save does not write over the file.
    type_into(0, 0, 5, 0, "new work");
    for (int i = 0; i < 14; ++i) {
        dispatcher->advance_clock(5s);
        settle();
    }
    EXPECT_EQ(bytes_of(path), damaged);
    EXPECT_FALSE(std::filesystem::exists(file("books.vantor.bak")));

    // The user's own save keeps the old file and writes the new one.
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.do_save_task(cx).detach(); });
    EXPECT_EQ(bytes_of(file("books.vantor.bak")), damaged);
    EXPECT_NE(bytes_of(path), damaged);
    EXPECT_FALSE(state().project.damaged_file);
    EXPECT_FALSE(win().bounds("ptab-damaged-0-0"));
    auto reread = projectdef::project_open(path.string(), std::nullopt);
    ASSERT_TRUE(reread) << reread.message();
    EXPECT_TRUE(reread->read_warnings.empty());
}

TEST_F(ProjectDamage, OneUnreadableRecordIsNamedAndTheRestOpens) {
    const std::filesystem::path path = file("two.vantor");
    projectdef::Project project = testing::sheets_project({"Data", "More"});
    project.defined_names = {{"Rate", "0.05"}, {"Tax", "0.2"}};
    testing::save_fixture(project, path);
    auto package = xlsx::ZipReader::open(bytes_of(path));
    ASSERT_TRUE(package);
    auto meta = (*package)->read(static_cast<std::size_t>((*package)->find("customXml/metadata.json")));
    ASSERT_TRUE(meta);
    std::string text = *meta;
    const auto tax = text.find("\"Tax\"");
    ASSERT_NE(tax, std::string::npos);
    text.replace(tax, 5, "7");
    replace_metadata(path, text);

    open(path);
    ASSERT_FALSE(state().notices.notifications.empty());
    const Notification& card = state().notices.notifications.back();
    EXPECT_EQ(card.kind, NotificationKind::Warning);
    EXPECT_EQ(card.message, "Parts of two.vantor could not be read");
    ASSERT_TRUE(card.detail);
    EXPECT_NE(card.detail->find("record 2 of the project's defined names: "), std::string::npos) << *card.detail;
    // Both sheets open with their cells, each tab marked.
    EXPECT_EQ(names(), (std::vector<std::string>{"Data", "More"}));
    EXPECT_EQ(text_at(0, 1, 0, 0), "More");
    EXPECT_TRUE(win().bounds("ptab-damaged-0-0"));
    EXPECT_TRUE(win().bounds("ptab-damaged-0-1"));
}

TEST_F(ProjectDamage, AnIntactProjectOpensWithoutAWarning) {
    const std::filesystem::path path = file("fine.vantor");
    testing::save_fixture(testing::sheets_project({"Data"}), path);
    open(path);
    for (const Notification& n : state().notices.notifications) EXPECT_NE(n.kind, NotificationKind::Warning) << n.message;
    EXPECT_FALSE(state().project.damaged_file);
    EXPECT_FALSE(win().bounds("ptab-damaged-0-0"));
}

}  // namespace
}  // namespace vantorix

namespace vantorix {
namespace {

// Every part of a saved project damaged in turn (a byte of each part's
// stored bytes flipped, or the file cut short): the open either fails with
// its card and leaves the open project as it was, or it warns, or it shows
// what was saved. Never a project that lacks part of its content unsaid.
TEST_F(ProjectDamage, ADamagedPackageNeverOpensHalfWithoutAWord) {
    projectdef::Project p = testing::sheets_project({"Data", "More"});
    p.sheets[0].rows.push_back({"x", "=1+1"});
    p.sheets[0].cell_edits.push_back(projectdef::CellEdit{1, 1, "=1+1", std::string("2"), std::nullopt});
    p.macros_js = "function run() { return 1; }";
    const std::filesystem::path good = file("good.vantor");
    testing::save_fixture(p, good);
    const std::string bytes = bytes_of(good);
    auto zip = xlsx::ZipReader::open(bytes);
    ASSERT_TRUE(zip);
    struct Damage {
        std::string what;
        std::string bytes;
    };
    std::vector<Damage> damages;
    for (std::size_t i = 0; i < (*zip)->entry_count(); ++i) {
        const std::string name = *(*zip)->entry_name(i);
        const std::size_t at = bytes.find(name);  // the local header's name
        ASSERT_NE(at, std::string::npos);
        std::string flipped = bytes;
        const std::size_t data = at + name.size() + 8;  // into the stored bytes
        if (data < flipped.size()) {
            flipped[data] = static_cast<char>(flipped[data] ^ 0x5a);
            damages.push_back({"a byte of " + name, flipped});
        }
    }
    // The parts rewritten: the workbook's relationships gone, or one sheet's
    // relationship gone from them.
    auto rewritten = [&](const std::string& what, const std::function<std::optional<std::string>(const std::string&, std::string)>& edit) {
        xlsx::ZipWriter out;
        for (std::size_t i = 0; i < (*zip)->entry_count(); ++i) {
            const std::string name = *(*zip)->entry_name(i);
            auto text = (*zip)->read(i, bytes.size() * 100);
            ASSERT_TRUE(text);
            if (auto kept = edit(name, *text)) ASSERT_TRUE(out.add(name, *kept, xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
        }
        auto package = out.finish();
        ASSERT_TRUE(package);
        damages.push_back({what, *package});
    };
    rewritten("no workbook relationships", [](const std::string& name, std::string text) -> std::optional<std::string> {
        if (name == "xl/_rels/workbook.xml.rels") return std::nullopt;
        return text;
    });
    rewritten("no relationship to the second sheet", [](const std::string& name, std::string text) -> std::optional<std::string> {
        if (name != "xl/_rels/workbook.xml.rels") return text;
        const std::size_t at = text.find("worksheets/sheet2.xml");
        if (at == std::string::npos) return text;
        const std::size_t from = text.rfind("<Relationship ", at), to = text.find("/>", at);
        return text.erase(from, to + 2 - from);
    });
    for (std::size_t keep : {bytes.size() / 3, bytes.size() / 2, bytes.size() - 30, std::size_t(0)})
        damages.push_back({"cut to " + std::to_string(keep) + " bytes", bytes.substr(0, keep)});

    for (const Damage& d : damages) {
        SCOPED_TRACE(d.what);
        act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
        type_into(0, 0, 0, 0, "before");
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        const std::filesystem::path path = file("damaged.vantor");
        std::ofstream(path, std::ios::binary | std::ios::trunc) << d.bytes;
        open(path);
        if (main->window->active_prompt()) answer_prompt(1);
        const std::vector<std::string> said = messages();
        if (!said.empty() && said[0].rfind("Failed to open file: ", 0) == 0) {
            EXPECT_EQ(text_at(0, 0, 0, 0), "before");
            continue;
        }
        if (!said.empty()) continue;  // a warning names what did not read
        ASSERT_EQ(names(), (std::vector<std::string>{"Data", "More"})) << "opened without a word";
        EXPECT_EQ(text_at(0, 0, 0, 0), "Data");
        EXPECT_EQ(text_at(0, 0, 1, 1), "2");
        EXPECT_EQ(sheet_at(0, 0).read().cell_input_text(1, 1), "=1+1");
        EXPECT_EQ(text_at(0, 1, 0, 0), "More");
        EXPECT_EQ(state().macros.source, *p.macros_js);
    }
}

}  // namespace
}  // namespace vantorix
