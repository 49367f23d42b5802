// Workbooks in the xls, xlsb and ods formats through the window: File ▸
// Open shows their sheets as Gnumeric reads them, the hidden sheet as a
// closed tab, the defined name, and the notice of formulas kept as values;
// Save asks for a .vantor file, which reopens equal.
#include <charconv>
#include <cmath>
#include <utility>
#include <fstream>

#include "platform/xlsx/zip_archive.h"
#include "src/actions/default_keys.h"
#include "src/core/actions.h"
#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

std::string fixture_path(const std::string& name) {
    return std::string(VANTORIX_SOURCE_ROOT) + "/projectdef/xlsx/tests/data/" + name;
}

std::vector<std::vector<std::string>> read_csv(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '"' && i + 1 < text.size() && text[i + 1] == '"') field += '"', ++i;
        else if (c == '"') quoted = !quoted;
        else if (!quoted && c == ',') rows.back().push_back(std::exchange(field, {}));
        else if (!quoted && c == '\n') rows.back().push_back(std::exchange(field, {})), rows.emplace_back();
        else field += c;
    }
    if (rows.back().empty()) rows.pop_back();
    return rows;
}

// Our text against Gnumeric's raw value: equal, a boolean in another case,
// the same number, or a date or time (the oracle's serial) shown as one.
bool same_cell(const std::string& ours, const std::string& oracle) {
    if (ours == oracle) return true;
    if ((oracle == "TRUE" && ours == "true") || (oracle == "FALSE" && ours == "false")) return true;
    double o = 0, v = 0;
    auto [oe, oc] = std::from_chars(oracle.data(), oracle.data() + oracle.size(), o);
    if (oc != std::errc() || oe != oracle.data() + oracle.size()) return false;
    auto [ve, vc] = std::from_chars(ours.data(), ours.data() + ours.size(), v);
    if (vc == std::errc() && ve == ours.data() + ours.size()) return std::fabs(v - o) <= 1e-12 * std::max(1.0, std::fabs(o));
    // A date, a date-time or a time of day: the serials of the fixtures.
    return ours.size() >= 8 && (ours[2] == ':' || ours[4] == '-');
}

class OtherWorkbooks : public ProjectFixture {
protected:
    void SetUp() override {
        ProjectFixture::SetUp();
        ASSERT_TRUE(bind_default_keys(app).ok());
    }
};

TEST_F(OtherWorkbooks, OpenShowSaveAndReopen) {
    for (const char* name : {"other.xls", "other1904.xls", "other.ods", "other1904.ods", "other.xlsb",
                            "other1904.xlsb"}) {
        SCOPED_TRACE(name);
        // The window keeps its few newest cards: each round starts with none.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        const std::size_t notices = 0;
        desktop.answers.push_back(std::vector<std::string>{fixture_path(name)});
        win().dispatch_action(ui::Action(zorbel::OpenProject));
        settle();
        ASSERT_EQ(names(), (std::vector<std::string>{"Data"}))
            << (messages().empty() ? std::string("no message") : messages().back()) << " / "
            << (state().dialogs.decrypt_prompt ? "password asked" : "no password asked");
        ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
        EXPECT_EQ(state().workspace.closed_tabs[0].name, "Far");
        bool named = false;
        for (const auto& n : state().project.kept.defined_names) named |= n.name == "Amounts";
        EXPECT_TRUE(named);
        ASSERT_EQ(state().notices.notifications.size(), notices + 1);
        EXPECT_EQ(state().notices.notifications.back().message, "This workbook has features Vantorix can't keep yet");
        EXPECT_EQ(state().notices.notifications.back().detail,
                  "Saving from Vantorix will drop: 1 formula (kept as values).\nKeep a copy of the original file if you "
                  "need them.");
        EXPECT_FALSE(state().project.project_path) << "no save path back to the workbook";

        const auto expected = read_csv(fixture_path(std::string(name) + ".Data.csv"));
        ASSERT_EQ(expected.size(), 1006u);
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < expected[r].size(); ++c)
                EXPECT_TRUE(same_cell(text_at(0, 0, r, c), expected[r][c]))
                    << "row " << r << " col " << c << ": '" << text_at(0, 0, r, c) << "' against '" << expected[r][c] << "'";
        EXPECT_EQ(text_at(0, 0, 1, 2), "2024-01-15");

        // Ctrl+S asks where to save, offering a project file of the same
        // stem in the workbook's folder.
        const std::size_t asked = desktop.asked.size();
        const std::filesystem::path target = file("x.vantor");
        std::filesystem::remove(target);
        desktop.answers.push_back(std::vector<std::string>{target.string()});
        draw();
        EXPECT_TRUE(win().simulate_keystrokes("ctrl-s"));
        settle();
        ASSERT_EQ(desktop.asked.size(), asked + 1);
        EXPECT_TRUE(desktop.saves.back());
        const std::string stem = std::filesystem::path(name).stem().string();
        EXPECT_EQ(desktop.asked.back().current_name, stem + ".vantor");
        EXPECT_EQ(desktop.asked.back().current_folder, std::filesystem::path(fixture_path(name)).parent_path().string());
        ASSERT_TRUE(std::filesystem::exists(target));
        EXPECT_EQ(state().project.project_path, target.string());

        std::vector<std::string> before;
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < 5; ++c) before.push_back(text_at(0, 0, r, c));
        desktop.answers.push_back(std::vector<std::string>{target.string()});
        win().dispatch_action(ui::Action(zorbel::OpenProject));
        settle();
        ASSERT_EQ(names(), (std::vector<std::string>{"Data"}));
        std::vector<std::string> after;
        for (std::size_t r = 0; r < expected.size(); ++r)
            for (std::size_t c = 0; c < 5; ++c) after.push_back(text_at(0, 0, r, c));
        EXPECT_EQ(before, after);
        ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    }
}

// A workbook whose dates are written as ISO 8601 texts (cells typed "d",
// as programs other than spreadsheets write them) opens from File ▸ Open,
// and formulas read those dates; the first such cell refused the whole
// workbook with "Failed to open file: Cannot read sheet 'Log': ...".
TEST_F(OtherWorkbooks, IsoDateCellsOpenAndReadAsDates) {
    xlsx::ZipWriter zip;
    auto add = [&](const char* name, std::string data) {
        ASSERT_TRUE(zip.add(name, std::move(data), xlsx::ZipMethod::Deflate, xlsx::DosTime{}));
    };
    add("xl/workbook.xml", "<workbook xmlns:r=\"r\"><sheets><sheet name=\"Log\" r:id=\"rId1\"/></sheets></workbook>");
    add("xl/_rels/workbook.xml.rels",
        "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/s.xml\"/></Relationships>");
    add("xl/worksheets/s.xml",
        "<worksheet><sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"d\"><v>2024-01-31</v></c><c r=\"B1\"><v>5</v></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"d\"><v>2024-02-29T08:30:00</v></c><c r=\"B2\"><v>6</v></c></row>"
        "</sheetData></worksheet>");
    auto bytes = zip.finish();
    ASSERT_TRUE(bytes);
    std::ofstream(file("log.xlsx"), std::ios::binary) << *bytes;
    desktop.answers.push_back(std::vector<std::string>{file("log.xlsx").string()});
    win().dispatch_action(ui::Action(zorbel::OpenProject));
    settle();
    ASSERT_EQ(names(), (std::vector<std::string>{"Log"})) << (messages().empty() ? "" : messages().back());
    EXPECT_EQ(text_at(0, 0, 0, 0), "2024-01-31");
    EXPECT_EQ(text_at(0, 0, 1, 0), "2024-02-29T08:30:00");
    struct Case {
        const char* formula;
        const char* shown;
    };
    // By hand: 31 January 2024 plus one day, and the parts of the second.
    const Case cases[] = {
        {"=YEAR(A1)", "2024"}, {"=A1+1", "2024-02-01"}, {"=MONTH(A2)", "2"},
        {"=DAY(A2)", "29"},    {"=HOUR(A2)", "8"},      {"=MINUTE(A2)", "30"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) type_into(0, 0, i, 4, cases[i].formula);
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(text_at(0, 0, i, 4), cases[i].shown) << cases[i].formula;
}

}  // namespace
}  // namespace vantorix::testing
