// The cross-sheet registries: the look-ups by sheet name, their rebuilds in
// a window (none lost while one settles), and formulas typed into one sheet
// that read another and follow its edits.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <fstream>
#include <thread>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/model/plot_records.h"
#include "datatable/render/plot_cell_source.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/dataview_fixture.h"
#include "datatable/tests/sheet_fixture.h"
#include "platform/core/log.h"
#include "src/app/sheet_registries.h"
#include "src/panes/render_file_tree.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using sheetcore::Value;

SheetSnapshot entry(std::string name, std::vector<std::pair<Cell, std::string>> texts,
                    std::vector<std::pair<Cell, Value>> values = {}) {
    auto t = std::make_shared<datatable::CellTextMap>();
    for (auto& [c, s] : texts) (*t)[c] = s;
    auto v = std::make_shared<datatable::CellValueMap>();
    for (auto& [c, x] : values) (*v)[c] = x;
    SheetSnapshot s;
    s.name = std::move(name);
    s.texts = t;
    s.values = v;
    s.strings = std::make_shared<sheetcore::StringTable>();
    return s;
}

TEST(SheetLookup, NamesFoldOnlyAsciiLettersAndTheFirstMatchIsFinal) {
    const std::vector<SheetSnapshot> entries = {
        entry("Data", {{Cell{0, 0}, "first"}}),
        entry("data", {{Cell{0, 0}, "second"}, {Cell{1, 0}, "only here"}}),
        entry("\xc3\x9c" "ber", {{Cell{0, 0}, "upper"}}),
    };
    struct Case {
        const char* name;
        uint64_t row;
        const char* want;
    } cases[] = {
        {"Data", 0, "first"},
        {"data", 0, "first"},
        {"DATA", 0, "first"},
        // The later entry of the same name is never consulted.
        {"data", 1, ""},
        {"\xc3\x9c" "ber", 0, "upper"},
        {"\xc3\xbc" "ber", 0, "#REF!"},
        {"\xc3\x9c" "BER", 0, "upper"},
        // No tab of that name: a broken reference.
        {"Dat", 0, "#REF!"},
        {"Nowhere", 0, "#REF!"},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup_sheet_cell_text(entries, c.name, c.row, 0), c.want) << c.name;
    EXPECT_EQ(lookup_sheet_cell_text({}, "Data", 0, 0), "#REF!");
    EXPECT_EQ(lookup_sheet_source({}, "Data"), nullptr);
}

TEST(SheetLookup, ValuesComeBeforeTextsAndAFormulaValueShowsEmpty) {
    const std::vector<SheetSnapshot> entries = {entry(
        "S", {{Cell{0, 0}, "=1+1"}, {Cell{0, 1}, "=A1"}, {Cell{0, 2}, "typed"}},
        {{Cell{0, 0}, Value::number(2)}, {Cell{0, 1}, Value::formula(0)}})};
    EXPECT_EQ(lookup_sheet_cell_text(entries, "S", 0, 0), "2");
    EXPECT_EQ(lookup_sheet_cell_text(entries, "S", 0, 1), "") << "a Formula value shows as empty";
    EXPECT_EQ(lookup_sheet_cell_text(entries, "S", 0, 2), "typed");
}

TEST(SheetLookup, LiteralsFlaggedAsTextAreMarkedAndNeverQuoted) {
    // A1 flagged itself, row 2 flagged with B2 overriding it, column D
    // flagged: the literals there are marked, formulas and empty texts not;
    // a formula's text result is marked as one, a text typed with an
    // apostrophe as typed input. Every text is the cell's as it is.
    using Kind = datatable::OtherSheetCell::Kind;
    auto strings = std::make_shared<sheetcore::StringTable>();
    const uint32_t quoted = strings->intern("'x");
    const uint32_t typed = strings->intern("'abc");
    SheetSnapshot s = entry("S", {{Cell{0, 0}, "007"}, {Cell{0, 1}, "007"}, {Cell{1, 0}, "1.50"},
                                  {Cell{1, 1}, "2"}, {Cell{0, 3}, "=1+1"}, {Cell{2, 3}, "2024-01-31"},
                                  {Cell{3, 0}, "=\"'\"&\"x\""}, {Cell{3, 1}, "'abc"}, {Cell{3, 3}, "'abc"}},
                            {{Cell{0, 3}, Value::number(2)}, {Cell{3, 0}, Value::text(quoted)},
                             {Cell{3, 1}, Value::text(typed)}, {Cell{3, 3}, Value::text(typed)},
                             {Cell{4, 0}, Value::text(quoted)}});
    s.strings = strings;
    auto cells = std::make_shared<datatable::CellFlagMap>();
    (*cells)[Cell{0, 0}] = 1;
    (*cells)[Cell{1, 1}] = 0;
    s.text_flags = datatable::TextFlags{cells, std::make_shared<datatable::AxisFlagMap>(datatable::AxisFlagMap{{1, 1}}),
                                        std::make_shared<datatable::AxisFlagMap>(datatable::AxisFlagMap{{3, 1}}), true};
    const std::vector<SheetSnapshot> entries = {s};
    struct Case {
        uint64_t row, col;
        const char* want;
        Kind kind;
    } cases[] = {
        {0, 0, "007", Kind::Flagged},   {0, 1, "007", Kind::Input},        {1, 0, "1.50", Kind::Flagged},
        {1, 1, "2", Kind::Input},       {0, 3, "2", Kind::Input},          {2, 3, "2024-01-31", Kind::Flagged},
        {5, 3, "", Kind::Input},        {3, 0, "'x", Kind::Result},        {3, 1, "'abc", Kind::Input},
        {3, 3, "'abc", Kind::Flagged},  {4, 0, "'x", Kind::Result},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lookup_sheet_cell_text(entries, "S", c.row, c.col), c.want) << c.row << "," << c.col;
        const datatable::OtherSheetCell cell = lookup_sheet_cell(entries, "S", c.row, c.col);
        EXPECT_EQ(cell.text, c.want) << c.row << "," << c.col;
        EXPECT_EQ(cell.kind, c.kind) << c.row << "," << c.col;
    }
}

TEST(SheetLookup, DataSetsAnswerRowZeroAndTheirCachedRows) {
    // A Data View: row 0 is its column names; no fetch outside the window.
    SheetSnapshot view = entry("View", {});
    view.dataset = datatable::testing::dataset_over(datatable::testing::make_source(false), true);
    // An in-memory set: its first cached row is the header row.
    SheetSnapshot rows = entry("Rows", {});
    rows.dataset = std::make_shared<datatable::Dataset>(
        datatable::Dataset::from_rows("r", {"a", "b", "c"}, {{"1", "2", "3"}, {"4", "5"}}));
    const std::vector<SheetSnapshot> entries = {view, rows};
    EXPECT_EQ(lookup_sheet_cell_text(entries, "View", 0, 2), "s");
    EXPECT_EQ(lookup_sheet_cell_text(entries, "View", 0, 9), "");
    EXPECT_EQ(lookup_sheet_cell_text(entries, "View", 3, 0), "") << "no rows cached";
    EXPECT_EQ(lookup_sheet_cell_text(entries, "Rows", 0, 2), "c");
    EXPECT_EQ(lookup_sheet_cell_text(entries, "Rows", 1, 2), "3");
    EXPECT_EQ(lookup_sheet_cell_text(entries, "Rows", 2, 2), "") << "a short row";
    EXPECT_EQ(lookup_sheet_cell_text(entries, "Rows", 9, 0), "");

    const std::vector<SourceSnapshot> sources = {{"View", view.dataset->lazy_source}, {"Rows", nullptr},
                                                 {"view", nullptr}};
    EXPECT_EQ(lookup_sheet_source(sources, "VIEW"), view.dataset->lazy_source);
    EXPECT_EQ(lookup_sheet_source(sources, "rows"), nullptr);
}

TEST(SheetLookup, PoolThreadsReadWhileTheUiThreadInstallsNewLookups) {
    datatable::DataTable sheet = datatable::testing::make_sheet();
    std::atomic<bool> stop{false};
    std::atomic<size_t> wrong{0};
    auto install = [&](int n) {
        auto list = std::make_shared<std::vector<SheetSnapshot>>();
        list->push_back(entry("Other", {{Cell{0, 0}, std::to_string(n)}}));
        install_sheet_registries(sheet, SheetRegistries{list, nullptr});
    };
    install(0);
    std::shared_ptr<const datatable::OtherSheetReader> first = sheet.recalc.sheet_reader;
    std::vector<std::thread> readers;
    std::mutex m;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                std::shared_ptr<const datatable::OtherSheetReader> reader;
                {
                    std::lock_guard lock(m);
                    reader = sheet.recalc.sheet_reader;
                }
                if ((*reader)("other", 0, 0).empty()) ++wrong;
            }
        });
    for (int n = 1; n < 300; ++n) {
        std::lock_guard lock(m);
        install(n);
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(wrong, 0u);
    EXPECT_EQ((*first)("Other", 0, 0), "0") << "a replaced look-up keeps its snapshot";
    EXPECT_EQ((*sheet.recalc.sheet_reader)("Other", 0, 0), "299");
}

// A formula of the table cases with each "@" made `prefix` (a sheet's
// name and "!"), as typed into a cell.
std::string with_prefix(std::string f, const std::string& prefix) {
    for (size_t at; (at = f.find('@')) != std::string::npos;) f.replace(at, 1, prefix);
    return "=" + f;
}

class Registries : public testing::AppFixture {
protected:
    // Sheet 2, a Data View over the fixture's eight rows named "My Data",
    // whose cached window holds the one stale row `window` instead.
    void stale_data_view(std::vector<std::string> window) {
        add_sheet();
        auto ds = std::make_shared<datatable::Dataset>(
            *datatable::testing::dataset_over(datatable::testing::make_source(false), true));
        ds->first_window_row = 1;
        ds->rows = {std::move(window)};
        sheet(1).update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.data.dataset = ds; });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "My Data", cx); });
        dispatcher->run_until_parked();
    }
    // A CSV file of `contents`, loaded twice: whole into sheet 1, named
    // "mem", and as a Data View into sheet 2, named "dv" (add both sheets
    // first). The Data View reads the file as long as the sheet is open; the
    // file goes with the returned guard.
    struct RemovedFile {
        std::filesystem::path path;
        ~RemovedFile() { std::filesystem::remove(path); }
    };
    static std::unique_ptr<RemovedFile> scratch_file(std::string_view stem, std::string_view extension) {
        return std::make_unique<RemovedFile>(RemovedFile{std::filesystem::temp_directory_path() /
                                                         (std::string(stem) + "-" + std::to_string(::getpid()) +
                                                          std::string(extension))});
    }
    std::unique_ptr<RemovedFile> load_csv_twice(std::string_view stem, std::string_view contents) {
        auto file = scratch_file(stem, ".csv");
        std::ofstream(file->path, std::ios::binary) << contents;
        return load_twice(std::move(file));
    }
    // A Parquet file of the rows `select` gives, loaded twice as above.
    std::unique_ptr<RemovedFile> load_parquet_twice(std::string_view stem, std::string_view select) {
        auto file = scratch_file(stem, ".parquet");
        auto session = datatable::duck_exec::Session::open_in_memory();
        EXPECT_TRUE(session) << session.message();
        if (!session) return file;
        std::string path;
        for (char c : file->path.string()) path += c == '\'' ? std::string("''") : std::string(1, c);
        auto written = datatable::duck_exec::run_batch(
            session->connection(), "COPY (" + std::string(select) + ") TO '" + path + "' (FORMAT PARQUET)");
        EXPECT_TRUE(written) << written.message();
        return load_twice(std::move(file));
    }
    std::unique_ptr<RemovedFile> load_twice(std::unique_ptr<RemovedFile> file) {
        auto whole = datatable::load_file(file->path, 1u << 20);
        auto view = datatable::load_file(file->path, 0);
        EXPECT_TRUE(whole) << whole.message();
        EXPECT_TRUE(view) << view.message();
        if (!whole || !view) return file;
        EXPECT_FALSE(whole->lazy_source);
        EXPECT_TRUE(view->lazy_source);
        sheet(1).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(*whole)));
        });
        sheet(2).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.load_dataset(std::make_shared<const datatable::Dataset>(std::move(*view)));
        });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.rename_tab(0, 1, "mem", cx);
            a.rename_tab(0, 2, "dv", cx);
        });
        dispatcher->run_until_parked();
        return file;
    }
    std::vector<std::string> log;
    void capture() {
        platform::log::set_level(platform::log::Level::Debug);
        platform::log::set_sink([this](std::string_view line) {
            if (line.find("[registries]") != std::string_view::npos) log.emplace_back(line);
        });
    }
    void TearDown() override {
        platform::log::set_sink(nullptr);
        platform::log::set_level(platform::log::Level::Info);
    }
    size_t count(std::string_view what) const {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(what) != l.npos; });
    }
};

TEST_F(Registries, AFormulaFollowsTheOtherSheetsEdits) {
    add_sheet();
    type(sheet(1), 0, 0, "5");
    type(sheet(0), 0, 0, "='Sheet 2'!A1*2");
    EXPECT_EQ(shown(sheet(0), 0, 0), "10");
    type(sheet(1), 0, 0, "7");
    EXPECT_EQ(shown(sheet(0), 0, 0), "14");
    // A rename: the formula follows the sheet to its new name.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "Inputs", cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet(0).read().raw_cell_text(0, 0), "=Inputs!A1*2");
    type(sheet(1), 0, 0, "8");
    EXPECT_EQ(shown(sheet(0), 0, 0), "16");
    // A formula naming no sheet is a broken reference, not a blank read
    // as 0, until a sheet takes that name.
    type(sheet(0), 1, 0, "=Sheet1!A1");
    EXPECT_EQ(shown(sheet(0), 1, 0), "#REF!");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "Sheet1", cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(shown(sheet(0), 0, 0), "16");
    EXPECT_EQ(shown(sheet(0), 1, 0), "8");
}

// A range on a sheet the workbook lacks, misspelt or closed, is a broken
// reference in every function, as a range over deleted cells is: never a
// count or a sum over cells that each read as an error. Reopened, the sheet
// answers again.
TEST_F(Registries, RangesOnASheetTheWorkbookLacksAreBrokenInEveryFunction) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "Sales", cx); });
    dispatcher->run_until_parked();
    const char* amounts[] = {"5", "10", "15"};
    const char* regions[] = {"x", "y", "x"};
    for (uint64_t r = 0; r < 3; ++r) {
        type(sheet(1), r, 0, amounts[r]);
        type(sheet(1), r, 1, regions[r]);
    }
    struct Case {
        const char* formula;  // "@" stands for the sheet's name and "!"
        const char* on_sales;
        const char* without;
    };
    const Case cases[] = {
        {"COUNTIF(@A1:A3,\">6\")", "2", "#REF!"},
        {"SUMIF(@A1:A3,\">6\")", "25", "#REF!"},
        {"SUMIFS(@A1:A3,@B1:B3,\"x\")", "20", "#REF!"},
        {"COUNTIFS(@A1:A3,\">6\",@B1:B3,\"x\")", "1", "#REF!"},
        {"AVERAGEIF(@A1:A3,\">6\")", "12.5", "#REF!"},
        {"MAXIFS(@A1:A3,@B1:B3,\"x\")", "15", "#REF!"},
        {"COUNT(@A1:A3)", "3", "#REF!"},
        {"COUNTA(@A1:B3)", "6", "#REF!"},
        {"COUNTIF(@A:A,\">6\")", "2", "#REF!"},
        {"MATCH(10,@A1:A3,0)", "2", "#REF!"},
        {"VLOOKUP(15,@A1:B3,2,FALSE)", "x", "#REF!"},
        {"ROWS(@A1:A3)", "3", "#REF!"},
        {"SUM(@A1:A3)", "30", "#REF!"},
        {"IFERROR(COUNTIF(@A1:A3,\">6\"),\"gone\")", "2", "gone"},
        {"ISERROR(@A1)", "FALSE", "TRUE"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].formula);
        type(sheet(0), i, 0, with_prefix(cases[i].formula, "Sales!"));
        type(sheet(0), i, 1, with_prefix(cases[i].formula, "Slaes!"));
        EXPECT_EQ(shown(sheet(0), i, 0), cases[i].on_sales);
        EXPECT_EQ(shown(sheet(0), i, 1), cases[i].without);
    }
    const SheetHandle formulas = sheet(0);
    // Closed with the tab's close button: the sheet stays in the project.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(0, 1, cx); });
    dispatcher->run_until_parked();
    ASSERT_EQ(closed_names(), std::vector<std::string>{"Sales"});
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].formula);
        EXPECT_EQ(shown(formulas, i, 0), cases[i].without);
    }
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { on_file_tree_row_click(a, "hidden-0", nullptr, cx); });
    dispatcher->run_until_parked();
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].formula);
        EXPECT_EQ(shown(formulas, i, 0), cases[i].on_sales);
        EXPECT_EQ(shown(formulas, i, 1), cases[i].without);
    }
}

// The array functions read a missing sheet's range as a broken reference
// too: one #REF! at the anchor, no block of them below it.
TEST_F(Registries, ArrayFunctionsOverASheetTheWorkbookLacksShowOneRefError) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 1, "Sales", cx); });
    dispatcher->run_until_parked();
    const char* amounts[] = {"5", "10", "15"};
    for (uint64_t r = 0; r < 3; ++r) type(sheet(1), r, 0, amounts[r]);
    struct Case {
        const char* formula;
        const char* first;   // the anchor on Sales
        const char* second;  // the row below it on Sales
    };
    const Case cases[] = {
        {"SORT(@A1:A3,1,-1)", "15", "10"},
        {"FILTER(@A1:A3,@A1:A3>6)", "10", "15"},
        {"UNIQUE(@A1:A3)", "5", "10"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].formula);
        const uint64_t col = 2 * i;
        type(sheet(0), 0, col, with_prefix(cases[i].formula, "Sales!"));
        type(sheet(0), 0, col + 1, with_prefix(cases[i].formula, "Slaes!"));
        EXPECT_EQ(shown(sheet(0), 0, col), cases[i].first);
        EXPECT_EQ(shown(sheet(0), 1, col), cases[i].second);
        EXPECT_EQ(shown(sheet(0), 0, col + 1), "#REF!");
        EXPECT_EQ(shown(sheet(0), 1, col + 1), "");
    }
}

// What else names a sheet follows its rename: a list rule's source and a
// rule's bound over it, a link into it, and the ranges quoted in a plot's
// text.
TEST_F(Registries, RulesLinksAndPlotsNamingASheetFollowItsRename) {
    add_sheet();
    type(sheet(0), 0, 0, "north");
    type(sheet(0), 1, 0, "south");
    type(sheet(0), 0, 1, "3");
    datatable::ValidationRule list;
    list.range = formula::CellRange{0, 0, 0, 0};
    list.kind = "list";
    list.formula1 = "='Sheet 1'!$A$1:$A$2";
    datatable::ValidationRule bound;
    bound.range = formula::CellRange{0, 1, 0, 1};
    bound.kind = "whole";
    bound.operator_ = "lessThanOrEqual";
    bound.formula1 = "='Sheet 1'!B1";
    const std::string plot_text = "[plot]\n[[layer]]\nmark = \"line\"\naes = { x = \"'Sheet 1'!A1:A2\", y = \"B1:B2\" }\n";
    sheet(1).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        datatable::add_validation_rule(t, list);
        datatable::add_validation_rule(t, bound);
        datatable::add_plot(t, plot_text, 4, 0, 300, 200);
        auto links = std::make_shared<datatable::HyperlinkMap>(*t.links.hyperlinks);
        (*links)[Cell{2, 0}] = datatable::Hyperlink{"#'Sheet 1'!B2", std::nullopt};
        (*links)[Cell{3, 0}] = datatable::Hyperlink{"#C3", std::nullopt};
        t.links.hyperlinks = links;
    });
    dispatcher->run_until_parked();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Regions", cx); });
    dispatcher->run_until_parked();

    const DataTable& t = sheet(1).read();
    const datatable::ValidationRules& rules = *datatable::editing_state(t).validation.rules;
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules.at(0).formula1, "=Regions!$A$1:$A$2");
    EXPECT_EQ(rules.at(1).formula1, "=Regions!B1");
    EXPECT_EQ(datatable::rule_list_items(t, rules.at(0)),
              (std::optional<std::vector<std::string>>{{"north", "south"}}));
    EXPECT_FALSE(datatable::validate_cell_input(t, 0, 0, "south"));
    EXPECT_TRUE(datatable::validate_cell_input(t, 0, 0, "west"));
    EXPECT_FALSE(datatable::validate_cell_input(t, 0, 1, "3"));
    EXPECT_TRUE(datatable::validate_cell_input(t, 0, 1, "4")) << "the bound still reads 3 from the renamed sheet";
    EXPECT_EQ(t.links.hyperlinks->at(Cell{2, 0}).target, "#Regions!B2");
    EXPECT_EQ(t.links.hyperlinks->at(Cell{3, 0}).target, "#C3");
    ASSERT_EQ(t.plots.list.size(), 1u);
    EXPECT_EQ(t.plots.list[0].source,
              "[plot]\n[[layer]]\nmark = \"line\"\naes = { x = \"Regions!A1:A2\", y = \"B1:B2\" }\n");
    // Followed, the link lands on the renamed sheet.
    ASSERT_EQ(state().workspace.panes[0].active, 1u);
    sheet(1).update(app, [](DataTable& s, ui::Context<DataTable>&) {
        s.follow_hyperlink(std::string(s.links.hyperlinks->at(Cell{2, 0}).target));
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(state().workspace.panes[0].active, 0u);
    EXPECT_EQ(sheet(0).read().view.cursor, (datatable::Cell{1, 1}));
}

// A plot's ranges and the cells its title quotes follow a rename to a name
// holding a single quote, written as the plot's ranges write one
// ('Bob\'s data'!A1:A2, its backslash doubled in the TOML string), and
// follow the next rename away from it; the plot keeps reading the sheet's
// cells.
TEST_F(Registries, PlotRangesFollowARenameToANameWithAnApostrophe) {
    add_sheet();
    type(sheet(0), 0, 0, "1");
    type(sheet(0), 1, 0, "2");
    const std::string plot_text =
        "[plot]\ntitle = \"Total {'Sheet 1'!A2}\"\n[[layer]]\nmark = \"line\"\naes = { x = \"'Sheet 1'!A1:A2\", y = 'A1:A2' }\n";
    sheet(1).update(app, [&](DataTable& t, ui::Context<DataTable>&) { datatable::add_plot(t, plot_text, 4, 0, 300, 200); });
    dispatcher->run_until_parked();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Bob's data", cx); });
    dispatcher->run_until_parked();
    ASSERT_EQ(sheet(1).read().plots.list.size(), 1u);
    EXPECT_EQ(sheet(1).read().plots.list[0].source,
              "[plot]\ntitle = \"Total {'Bob\\\\'s data'!A2}\"\n[[layer]]\nmark = \"line\"\n"
              "aes = { x = \"'Bob\\\\'s data'!A1:A2\", y = 'A1:A2' }\n");
    const auto cells = datatable::render::plot_cell_source(sheet(1).read());
    EXPECT_TRUE(cells->cell_datum("Bob's data", 1, 0) == datatable::render::CellDatum{2.0});

    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Sales", cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet(1).read().plots.list[0].source,
              "[plot]\ntitle = \"Total {Sales!A2}\"\n[[layer]]\nmark = \"line\"\naes = { x = \"Sales!A1:A2\", y = 'A1:A2' }\n");
}

// A defined name scoped to a sheet follows each rename of it, also once
// the sheet's name holds a "!" and its scope is quoted; a name scoped to
// another sheet stays. A name's references follow too, also when its
// formula is kept without its "=", as a workbook writes it.
TEST_F(Registries, ADefinedNamesScopeFollowsEveryRenameOfItsSheet) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.project.kept.defined_names = {{"Sheet 1!Rate", "='Sheet 1'!$B$1"},
                                        {"Sheet 2!Rate", "='Sheet 2'!$B$1"},
                                        {"Amounts", "'Sheet 1'!$A$1:$A$3"}};
    });
    const auto names = [&] { return state().project.kept.defined_names; };
    const std::pair<const char*, std::vector<projectdef::DefinedName>> steps[] = {
        {"Wow!",
         {{"'Wow!'!Rate", "='Wow!'!$B$1"}, {"Sheet 2!Rate", "='Sheet 2'!$B$1"}, {"Amounts", "'Wow!'!$A$1:$A$3"}}},
        {"It's!",
         {{"'It''s!'!Rate", "='It''s!'!$B$1"}, {"Sheet 2!Rate", "='Sheet 2'!$B$1"}, {"Amounts", "'It''s!'!$A$1:$A$3"}}},
        {"Plain", {{"Plain!Rate", "=Plain!$B$1"}, {"Sheet 2!Rate", "='Sheet 2'!$B$1"}, {"Amounts", "Plain!$A$1:$A$3"}}},
    };
    for (const auto& [to, want] : steps) {
        with([to = std::string(to)](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, to, cx); });
        dispatcher->run_until_parked();
        EXPECT_EQ(names(), want) << "renamed to " << to;
    }
}

// Sheets whose formulas read the sheet before them: what is typed into the
// first reaches the last once the chain settles, each sheet evaluated once
// per edit.
TEST_F(Registries, AChainOfSheetsFollowsAnEditToItsFirstSheet) {
    struct Case {
        size_t sheets;
        const char* typed;
        std::vector<const char*> want;  // shown in A1 of each sheet after the first
    } cases[] = {
        {3, "2", {"4", "5"}},
        {3, "3", {"6", "7"}},
        {4, "5", {"10", "11", "12"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " over " + std::to_string(c.sheets) + " sheets");
        while (names(0).size() < c.sheets) add_sheet();
        for (size_t i = 1; i < c.sheets; ++i) {
            // Sheet 2 doubles Sheet 1; every later sheet adds one to the one before.
            std::string link = i == 1 ? "='Sheet 1'!A1*2" : "='Sheet " + std::to_string(i) + "'!A1+1";
            if (sheet(i).read().cell_input_text(0, 0) != link) type(sheet(i), 0, 0, link);
        }
        std::vector<uint64_t> before;
        for (size_t i = 0; i < c.sheets; ++i) before.push_back(sheet(i).read().recalc.recalc_generation);
        type(sheet(0), 0, 0, c.typed);
        for (size_t i = 1; i < c.sheets; ++i) {
            EXPECT_EQ(shown(sheet(i), 0, 0), c.want[i - 1]) << "Sheet " << i + 1;
            EXPECT_EQ(sheet(i).read().recalc.recalc_generation - before[i], 1u)
                << "Sheet " << i + 1 << " evaluated once";
        }
    }
}

// A row step on Sheet 1, then an edit of Sheet 2 that Sheet 1's formulas
// read: Undo and Redo of the row step put back the sheet's own side, and
// the formulas reading Sheet 2 still show what it holds now.
TEST_F(Registries, UndoOfARowStepKeepsTheReadersOfAnotherSheetCurrent) {
    struct Case {
        const char* name;
        std::function<void(DataTable&)> step;
    };
    const Case cases[] = {
        {"a deleted row", [](DataTable& t) { EXPECT_FALSE(t.delete_rows_with_history({4})); }},
        {"an inserted row", [](DataTable& t) { EXPECT_FALSE(t.insert_blank_row(4)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        while (names(0).size() < 2) add_sheet();
        type(sheet(1), 0, 0, "1");
        type(sheet(0), 0, 1, "='Sheet 2'!A1*2");
        type(sheet(0), 0, 2, "=B1+1");
        type(sheet(0), 4, 0, "x");
        sheet(0).update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            c.step(t);
            cx.notify();
        });
        dispatcher->run_until_parked();
        type(sheet(1), 0, 0, "5");
        ASSERT_EQ(shown(sheet(0), 0, 2), "11");
        for (bool undo : {true, false}) {
            sheet(0).update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
                if (undo) t.undo();
                else t.redo();
                cx.notify();
            });
            dispatcher->run_until_parked();
            EXPECT_EQ(shown(sheet(0), 0, 1), "10") << (undo ? "undo" : "redo");
            EXPECT_EQ(shown(sheet(0), 0, 2), "11") << (undo ? "undo" : "redo");
        }
    }
}

// A row inserted into Sheet 1 moves the references of Sheet 2's formulas
// into it; a formula of Sheet 2 whose references the edit does not move
// keeps its text as typed, blanks and ";" included.
TEST_F(Registries, AnotherSheetsFormulaTheEditDoesNotTouchKeepsItsText) {
    add_sheet();
    type(sheet(0), 0, 0, "3");
    type(sheet(0), 9, 0, "4");
    type(sheet(1), 0, 0, "= 'Sheet 1'!A1 + 1");
    type(sheet(1), 1, 0, "=SUM( 1 ; 2 )");
    type(sheet(1), 2, 0, "= 'Sheet 1'!A10 * 2");
    sheet(0).update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        EXPECT_FALSE(t.insert_blank_row(4));
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet(1).read().cell_input_text(0, 0), "= 'Sheet 1'!A1 + 1");
    EXPECT_EQ(sheet(1).read().cell_input_text(1, 0), "=SUM( 1 ; 2 )");
    EXPECT_EQ(sheet(1).read().cell_input_text(2, 0), "='Sheet 1'!A11*2");
    EXPECT_EQ(shown(sheet(1), 0, 0), "4");
    EXPECT_EQ(shown(sheet(1), 1, 0), "3");
    EXPECT_EQ(shown(sheet(1), 2, 0), "8");
}

// A rectangle of one cell of another sheet is that cell, alone or as an
// operand, as the same rectangle of the own sheet is.
TEST_F(Registries, AOneCellRangeOfAnotherSheetIsThatCell) {
    add_sheet();
    type(sheet(1), 0, 0, "1");
    type(sheet(1), 1, 0, "2");
    type(sheet(0), 2, 0, "7");
    const struct {
        const char* formula;
        const char* shown;
    } cases[] = {
        {"='Sheet 2'!A2:A2", "2"},
        {"=1+'Sheet 2'!A2:A2", "3"},
        {"='Sheet 2'!A2:A2*'Sheet 2'!A1:A1", "2"},
        {"=A3:A3", "7"},
    };
    for (const auto& c : cases) {
        type(sheet(0), 0, 3, c.formula);
        EXPECT_EQ(shown(sheet(0), 0, 3), c.shown) << c.formula;
    }
    // The cell read follows an edit of the other sheet.
    type(sheet(0), 0, 3, "='Sheet 2'!A2:A2");
    type(sheet(1), 1, 0, "5");
    EXPECT_EQ(shown(sheet(0), 0, 3), "5");
}

TEST_F(Registries, ResultsThatChangeNothingEndTheChain) {
    add_sheet();
    add_sheet();
    type(sheet(1), 0, 0, "=IF('Sheet 1'!A1>0,1,0)");
    type(sheet(2), 0, 0, "='Sheet 2'!A1+1");
    type(sheet(0), 0, 0, "2");
    EXPECT_EQ(shown(sheet(2), 0, 0), "2");
    const uint64_t last = sheet(2).read().recalc.recalc_generation;
    type(sheet(0), 0, 0, "3");
    EXPECT_EQ(shown(sheet(1), 0, 0), "1");
    EXPECT_EQ(sheet(2).read().recalc.recalc_generation, last) << "Sheet 2 shows what it showed";
}

TEST_F(Registries, ASheetReadByTwoOthersReachesBoth) {
    add_sheet();
    add_sheet();
    add_sheet();
    type(sheet(1), 0, 0, "='Sheet 1'!A1*2");
    type(sheet(2), 0, 0, "='Sheet 1'!A1*3");
    // The fourth reads both readers: it ends on their new values.
    type(sheet(3), 0, 0, "='Sheet 2'!A1+'Sheet 3'!A1");
    type(sheet(0), 0, 0, "4");
    EXPECT_EQ(shown(sheet(1), 0, 0), "8");
    EXPECT_EQ(shown(sheet(2), 0, 0), "12");
    EXPECT_EQ(shown(sheet(3), 0, 0), "20");
    type(sheet(0), 0, 0, "1");
    EXPECT_EQ(shown(sheet(3), 0, 0), "5");
}

TEST_F(Registries, SheetsReadingEachOtherAreCutWithTheCircularError) {
    add_sheet();
    type(sheet(0), 0, 0, "='Sheet 2'!A1+1");
    type(sheet(0), 0, 1, "=A1*2");
    // Closes the loop; settling returns (the test would hang otherwise).
    type(sheet(1), 0, 0, "='Sheet 1'!A1+1");
    EXPECT_EQ(shown(sheet(0), 0, 0), "#CIRCULAR");
    EXPECT_EQ(shown(sheet(1), 0, 0), "#CIRCULAR");
    EXPECT_EQ(shown(sheet(0), 0, 1), "#CIRCULAR") << "what reads a cut cell on its own sheet";
    EXPECT_TRUE(state().registries.cutting_loop);
    // The window still takes edits; breaking the loop brings values back.
    type(sheet(1), 1, 0, "5");
    EXPECT_EQ(shown(sheet(1), 1, 0), "5");
    type(sheet(1), 0, 0, "10");
    EXPECT_EQ(shown(sheet(0), 0, 0), "11");
    EXPECT_EQ(shown(sheet(0), 0, 1), "22");
    EXPECT_FALSE(state().registries.cutting_loop);
}

TEST_F(Registries, AggregatesOverADataViewSheetRunOnItsSource) {
    // The sheet's cached window holds a stale 1000 where the source has the
    // eight rows of n (summing to 117).
    stale_data_view({"1000", "x", "", "0"});
    type(sheet(0), 0, 0, "=SUM('My Data'!A2:A9)");
    type(sheet(0), 1, 0, "=COUNT('my data'!A1:A100)");
    type(sheet(0), 2, 0, "='My Data'!A2");
    EXPECT_EQ(shown(sheet(0), 0, 0), "117");
    EXPECT_EQ(shown(sheet(0), 1, 0), "7") << "the whole column in SQL: seven numbers, one NULL";
    EXPECT_EQ(shown(sheet(0), 2, 0), "1000") << "a single cell reads what the sheet shows";
}

// Conditional aggregates over another sheet that is a Data View run on its
// source over every row, as its own formulas' do, not over the rows its
// window holds (a stale 1000 here).
TEST_F(Registries, ConditionalAggregatesOverADataViewSheetRunOnItsSource) {
    stale_data_view({"1000", "apple", "", "8"});
    const struct {
        const char* formula;
        const char* want;
    } cases[] = {
        {"=SUMIF('My Data'!D2:D9,\">4\",'My Data'!A2:A9)", "102.5"},
        {"=COUNTIF('My Data'!A:A,\">2\")", "4"},
        {"=SUMIFS('My Data'!A2:A9,'My Data'!B2:B9,\"a*\")", "5"},
        {"=MAXIFS('My Data'!A:A,'My Data'!D:D,\"<5\")", "10"},
        {"=COUNTIFS('My Data'!B2:B9,\"apple\",'My Data'!D2:D9,\">1\")", "1"},
        {"=AVERAGEIF('My Data'!D2:D9,\"<=2\",'My Data'!A2:A9)", "2.25"},
    };
    uint64_t row = 0;
    for (const auto& c : cases) {
        type(sheet(0), row, 0, c.formula);
        EXPECT_EQ(shown(sheet(0), row, 0), c.want) << c.formula;
        ++row;
    }
}

// Another sheet's whole column, typed as Sheet2!A:A or 'My Data'!A:A: an
// in-memory sheet holding the Data View's column reads the same as the Data
// View, whose aggregates run in SQL over every row.
TEST_F(Registries, WholeColumnsOfOtherSheetsAnswerAlikeOnBothKindsOfSheet) {
    add_sheet();
    add_sheet();
    // Sheet2 holds the fixture's column n under its header, the blank where
    // the source has NULL.
    const char* n[] = {"n", "3", "1.5", "", "10", "-2", "4", "100", "0.5"};
    for (uint64_t r = 0; r < std::size(n); ++r)
        if (*n[r] != '\0') type(sheet(1), r, 0, n[r]);
    sheet(2).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.data.dataset = datatable::testing::dataset_over(datatable::testing::make_source(false), true);
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 1, "Sheet2", cx);
        a.rename_tab(0, 2, "My Data", cx);
    });
    dispatcher->run_until_parked();
    struct Case {
        const char* function;
        const char* want;
    } cases[] = {
        {"SUM", "117"}, {"COUNT", "7"}, {"AVERAGE", "16.7142857143"}, {"MAX", "100"}, {"MIN", "-2"},
        // The header in row 0 is a filled cell of both columns.
        {"COUNTA", "8"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        type(sheet(0), row, 0, std::string("=") + c.function + "(Sheet2!A:A)");
        type(sheet(0), row, 1, std::string("=") + c.function + "('My Data'!A:A)");
        EXPECT_EQ(shown(sheet(0), row, 0), c.want) << c.function << " over Sheet2!A:A";
        EXPECT_EQ(shown(sheet(0), row, 1), c.want) << c.function << " over 'My Data'!A:A";
        ++row;
    }
    // The formula keeps the text it was typed with.
    EXPECT_EQ(sheet(0).read().cell_input_text(0, 1), "=SUM('My Data'!A:A)");
    // The column runs to the other sheet's last used row, past any run of
    // blanks, and follows that sheet's edits.
    type(sheet(1), 400, 0, "1000");
    EXPECT_EQ(shown(sheet(0), 0, 0), "1117");
    type(sheet(0), 10, 0, "=SUM('sheet2'!A:A)-SUM(Sheet2!A1:A401)");
    EXPECT_EQ(shown(sheet(0), 10, 0), "0");
    type(sheet(0), 11, 0, "=INDEX(Sheet2!A:A,5)");
    EXPECT_EQ(shown(sheet(0), 11, 0), "10");
    type(sheet(0), 12, 0, "=SUMIF(Sheet2!A:A,\">3\")");
    EXPECT_EQ(shown(sheet(0), 12, 0), "1114");
    // Array arithmetic over the column reads as many rows (the header, a
    // text, compares above every number).
    type(sheet(0), 13, 0, "=SUMPRODUCT((Sheet2!A:A>3)*1)");
    EXPECT_EQ(shown(sheet(0), 13, 0), "5");
    // Rows a spill fills count as used rows of that sheet.
    type(sheet(1), 0, 2, "=SEQUENCE(600)");
    type(sheet(0), 15, 0, "=SUM(Sheet2!C:C)");
    EXPECT_EQ(shown(sheet(0), 15, 0), "180300") << "the spill runs past the last typed row";
    // A tab of that name does not exist: a broken reference, never 0.
    type(sheet(0), 16, 0, "=SUM(Nowhere!A:A)");
    EXPECT_EQ(shown(sheet(0), 16, 0), "#REF!");
    // Typed alone, the column reads as another sheet's bounded range does.
    type(sheet(0), 17, 0, "=Sheet2!A:A");
    type(sheet(0), 18, 0, "=Sheet2!A1:A3");
    EXPECT_NE(shown(sheet(0), 17, 0), "#PARSE!");
    EXPECT_EQ(shown(sheet(0), 17, 0), shown(sheet(0), 18, 0));
}

// One CSV file opened as a Data View and read whole into another sheet:
// aggregates over either, typed on a third sheet and on the sheets
// themselves, give the same answers. The columns of texts hold numbers, a
// number with spaces around it (a number to SUM, a text to COUNT), ISO
// dates and a time stamp (their day numbers and seconds), impossible and
// other dates that are texts, blanks and words.
TEST_F(Registries, AggregatesOverAFilesTextColumnsAnswerAsInMemory) {
    add_sheet();
    add_sheet();
    const auto csv = load_csv_twice(
        "vx-dv-texts",
        "id,n,d,k\n1,3,2024-01-01,0\n2, 4 ,2024-02-15,1\n3,,2024-03-01,2\n4,abc,,0\n5,1.5,2024-02-30,1\n"
        "6,-2,2023-12-31,2\n7,1e2,not a date,0\n8,+3,2024-01-01 10:00:00,1\n9,.5,1969-12-31,2\n"
        "10,TRUE,2024-1-5,0\n11,\"1,000\",01/02/2024,1\n12,5.,1900-01-01,2\n");
    ASSERT_TRUE(sheet(2).read().is_data_view());
    const std::string formulas[] = {
        "COUNT(@B2:B13)", "SUM(@B2:B13)", "AVERAGE(@B2:B13)", "MIN(@B2:B13)", "MAX(@B2:B13)", "COUNTA(@B2:B13)",
        "MEDIAN(@B2:B13)", "STDEV(@B2:B13)", "COUNT(@C2:C13)", "SUM(@C2:C13)", "AVERAGE(@C2:C13)", "MIN(@C:C)",
        "MAX(@C2:C13)", "COUNTA(@C:C)", "MEDIAN(@C2:C13)", "SUM(@B:B)", "COUNT(@B:B)", "SUM(@C:C)", "COUNT(@A:A)",
        "SUM(@A:A)",
    };
    uint64_t row = 0;
    for (const std::string& f : formulas) {
        type(sheet(0), row, 0, with_prefix(f, "mem!"));
        type(sheet(0), row, 1, with_prefix(f, "dv!"));
        EXPECT_EQ(shown(sheet(0), row, 1), shown(sheet(0), row, 0)) << with_prefix(f, "dv!");
        ++row;
    }
    // The conditional aggregates typed on each sheet over its own columns.
    const std::string own[] = {"SUMIF(D2:D13,\"1\",C2:C13)", "MAXIFS(C2:C13,D2:D13,\"2\")", "SUMIF(D:D,\"1\",B:B)",
                               "AVERAGEIF(D2:D13,\"<2\",C2:C13)", "COUNTIF(C2:C13,\">2024-01-01\")"};
    for (uint64_t i = 0; i < std::size(own); ++i) {
        type(sheet(1), i + 1, 6, "=" + own[i]);
        type(sheet(2), i + 1, 6, "=" + own[i]);
        EXPECT_EQ(shown(sheet(2), i + 1, 6), shown(sheet(1), i + 1, 6)) << own[i];
    }
    // The rules themselves, as the sheet in memory reads them.
    EXPECT_EQ(shown(sheet(0), 0, 0), "7") << "\" 4 \" and TRUE are texts to COUNT";
    EXPECT_EQ(shown(sheet(0), 1, 0), "115") << "\" 4 \" a number to SUM";
    EXPECT_EQ(shown(sheet(0), 9, 0), "1704156628") << "six dates and a time stamp";
    EXPECT_EQ(shown(sheet(0), 11, 0), "-25567") << "1900-01-01";
    EXPECT_EQ(shown(sheet(1), 2, 6), "19783") << "the latest date of the rows of 2";
}

// Aggregates typed on a third sheet over a file's columns answer alike
// whether the file is a Data View or read whole: a column of time stamps
// as people write them (a "T", a fraction of a second, "Z" or an offset,
// a leap second, white space after them) holds their seconds, and digits
// grouped by "_" are texts; in a Parquet file a column of flags holds no
// numbers, a FLOAT column holds the numbers its cells show, time stamps of
// nanoseconds hold their seconds and time stamps with a time zone count.
TEST_F(Registries, AggregatesOverTimeStampsFlagsAndFloatsAnswerAsInMemory) {
    add_sheet();
    add_sheet();
    const auto csv = load_csv_twice("vx-dv-stamps",
                                    "id,t,u\n1,2024-02-29T13:45:01,1_000\n2,2024-02-29 13:45:01.5,7\n"
                                    "3,2024-02-29T13:45:01Z,2_5.5\n4,2024-02-29T13:45:01+02:00,3\n"
                                    "5,2016-12-31 23:59:60,\n6,\"2024-02-29 13:45:01-05:30 \",\n"
                                    "7,2024-02-30 10:00:00,\n8,2024-02-29 13:45,\n");
    ASSERT_TRUE(sheet(2).read().is_data_view());
    struct Case {
        const char* formula;
        const char* want;  // as the sheet in memory shows it
    } cases[] = {
        {"MAX(@B2:B9)", "1709234101"}, {"MIN(@B:B)", "1483228799"},  {"SUM(@B2:B9)", "10029312904"},
        {"COUNT(@B:B)", "0"},           {"AVERAGE(@B2:B9)", "1671552150.67"}, {"SUM(@C2:C9)", "10"},
        {"COUNT(@C:C)", "2"},           {"AVERAGE(@C:C)", "5"},          {"MAX(@C2:C9)", "7"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        type(sheet(0), row, 0, with_prefix(c.formula, "mem!"));
        type(sheet(0), row, 1, with_prefix(c.formula, "dv!"));
        EXPECT_EQ(shown(sheet(0), row, 0), c.want) << with_prefix(c.formula, "mem!");
        EXPECT_EQ(shown(sheet(0), row, 1), c.want) << with_prefix(c.formula, "dv!");
        ++row;
    }

    const auto parquet = load_parquet_twice(
        "vx-dv-typed",
        "SELECT * FROM (VALUES (1, true, 1.5::FLOAT, TIMESTAMP_NS '2024-02-29 13:45:01.123456789', "
        "TIMESTAMPTZ '2024-02-29 13:45:01+00'), (2, false, 0.1::FLOAT, TIMESTAMP_NS '1969-12-31 23:59:59', NULL), "
        "(3, true, 0.2::FLOAT, NULL, TIMESTAMPTZ '2024-03-01 00:00:00+00'), (4, NULL, NULL, NULL, NULL)) "
        "t(id, flag, f, ns, tz)");
    ASSERT_TRUE(sheet(2).read().is_data_view());
    const Case typed[] = {
        {"SUM(@B:B)", "0"},   {"COUNT(@B2:B5)", "0"}, {"AVERAGE(@B:B)", "#DIV/0!"}, {"MAX(@B:B)", "0"},
        {"COUNTA(@B:B)", "4"}, {"SUM(@C:C)", "1.8"},   {"AVERAGE(@C2:C5)", "0.6"},   {"MIN(@C:C)", "0.1"},
        {"SUM(@C2:C3)-1.6", "0"}, {"SUM(@D:D)", "1709214300"}, {"AVERAGE(@D2:D5)", "854607150"},
        {"COUNTA(@E2:E5)", "2"}, {"COUNTIF(@E2:E5,\"<>x\")", "2"},
    };
    for (const Case& c : typed) {
        type(sheet(0), row, 0, with_prefix(c.formula, "mem!"));
        type(sheet(0), row, 1, with_prefix(c.formula, "dv!"));
        EXPECT_EQ(shown(sheet(0), row, 0), c.want) << with_prefix(c.formula, "mem!");
        EXPECT_EQ(shown(sheet(0), row, 1), c.want) << with_prefix(c.formula, "dv!");
        ++row;
    }
}

// The same CSV file as a Data View and read whole into another sheet, its
// columns of texts holding error literals ("#N/A"), numbers that are not
// finite ("1e400", "inf", "nan") and blanks: aggregates over the data rows,
// typed on a third sheet and on the sheets themselves, answer alike. SUM,
// AVERAGE, MIN and MAX and the targets of the conditional forms give the
// first error; MEDIAN, VAR and STDEV skip what is not finite; criteria test
// an infinity through the text the sheet shows ("#INF"); the multi-criteria
// forms read a blank target as 0.
TEST_F(Registries, ErrorsAndInfinitiesInAFilesTextColumnsAnswerAsInMemory) {
    add_sheet();
    add_sheet();
    const auto csv = load_csv_twice("vx-dv-errors",
                                    "id,n,m,k,v,t\n1,3,1e400,1,-3,inf\n2,#N/A,#DIV/0!,2,,3\n3,4,2,1,-4,nan\n"
                                    "4,5,-1e400,2,2,x\n5,6,nan,1,,-inf\n6,7,-inf,2,1,5\n");
    ASSERT_TRUE(sheet(2).read().is_data_view());
    struct Case {
        const char* formula;
        const char* want;  // as the sheet in memory shows it
    } cases[] = {
        {"SUM(@B2:B7)", "#N/A"},
        {"AVERAGE(@B2:B7)", "#N/A"},
        {"MIN(@B2:B7)", "#N/A"},
        {"MAX(@B2:B7)", "#N/A"},
        {"COUNT(@B2:B7)", "5"},
        {"COUNTA(@B2:B7)", "6"},
        {"MEDIAN(@B2:B7)", "5"},
        {"SUM(@C2:C7)", "#DIV/0!"},
        {"VAR(@C2:C7)", "#DIV/0!"},
        {"MEDIAN(@C2:C7)", "2"},
        {"SUMIF(@D2:D7,\"2\",@B2:B7)", "#N/A"},
        {"SUMIF(@D2:D7,\"1\",@B2:B7)", "13"},
        {"MAXIFS(@B2:B7,@D2:D7,\"2\")", "#N/A"},
        {"SUMIF(@B2:B7,\"#N/A\")", "#N/A"},
        {"COUNTIF(@B2:B7,\"#N/A\")", "1"},
        {"AVERAGEIFS(@E2:E7,@D2:D7,\"2\")", "1"},
        {"AVERAGEIF(@D2:D7,\"2\",@E2:E7)", "1.5"},
        {"MINIFS(@E2:E7,@D2:D7,\"1\")", "-4"},
        {"MAXIFS(@E2:E7,@D2:D7,\"1\")", "0"},
        {"COUNTIF(@F2:F7,\">0\")", "3"},
        {"COUNTIF(@F2:F7,\"#INF\")", "1"},
        {"COUNTIF(@F2:F7,\"<>5\")", "5"},
        {"COUNTIFS(@F2:F7,\"<1\")", "3"},
        {"MAX(@F2:F7)", "#INF"},
        {"MIN(@F2:F7)", "#-INF"},
        {"STDEV(@F2:F7)", "1.41421356237"},
        {"SUM(@F2:F7)", "#NUM!"},
    };
    uint64_t row = 0;
    for (const Case& c : cases) {
        type(sheet(0), row, 0, with_prefix(c.formula, "mem!"));
        type(sheet(0), row, 1, with_prefix(c.formula, "dv!"));
        type(sheet(1), row + 1, 7, with_prefix(c.formula, ""));
        type(sheet(2), row + 1, 7, with_prefix(c.formula, ""));
        EXPECT_EQ(shown(sheet(0), row, 0), c.want) << with_prefix(c.formula, "mem!");
        EXPECT_EQ(shown(sheet(0), row, 1), c.want) << with_prefix(c.formula, "dv!");
        EXPECT_EQ(shown(sheet(1), row + 1, 7), c.want) << c.formula << " on mem";
        EXPECT_EQ(shown(sheet(2), row + 1, 7), c.want) << c.formula << " on dv";
        ++row;
    }
}

// Formulas on another sheet over a Data View answer for the records it
// shows: sorted, the first rows hold other records; filtered, its columns
// hold fewer. Neither changes a text of the view, yet both reach the
// sheets that read it, as they reach the view's own formulas.
TEST_F(Registries, OtherSheetsFollowADataViewsSortAndFilter) {
    add_sheet();
    add_sheet();
    const auto csv = load_csv_twice("vx-dv-order", "id,region,amount\n1,North,10.25\n2,South,5\n3,North,\n4,East,2.5\n");
    ASSERT_TRUE(sheet(2).read().is_data_view());
    type(sheet(0), 0, 0, "=SUM(dv!C:C)");
    type(sheet(0), 1, 0, "=SUM(dv!C2:C3)");
    type(sheet(0), 2, 0, "=COUNTIFS(dv!B:B,\"North\")");
    EXPECT_EQ(shown(sheet(0), 0, 0), "17.75");
    EXPECT_EQ(shown(sheet(0), 1, 0), "15.25");
    EXPECT_EQ(shown(sheet(0), 2, 0), "2");
    // Ascending by amount: 2.5, 5, 10.25, then the blank.
    sheet(2).update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        t.sort_by_column(2, true);
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(shown(sheet(0), 0, 0), "17.75");
    EXPECT_EQ(shown(sheet(0), 1, 0), "7.5");
    // North unticked in the region's filter: 2.5 (East) and 5 (South) remain.
    sheet(2).update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        t.view.cursor = datatable::Cell{0, 1};
        t.view.selection_anchor.reset();
        t.create_filter();
        t.refill_filter_values(1);
        cx.notify();
    });
    dispatcher->run_until_parked();
    sheet(2).update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        datatable::filter_value_click(t, 1, "North", true);
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_FALSE(sheet(2).read().recalc.status_text);
    EXPECT_EQ(sheet(2).read().extent_info().data_rows, 2u);
    EXPECT_EQ(shown(sheet(0), 0, 0), "7.5");
    EXPECT_EQ(shown(sheet(0), 1, 0), "7.5");
    EXPECT_EQ(shown(sheet(0), 2, 0), "0");
}

TEST_F(Registries, TwoSheetsAddedInOneUpdateBothResolve) {
    capture();
    type(sheet(0), 0, 0, "='Sheet 3'!A1+1");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
    });
    dispatcher->run_until_parked();
    ASSERT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2", "Sheet 3"}));
    EXPECT_GE(count("skipped (already rebuilding)"), 1u);
    // The second tab's rebuild was kept and ran: the newest sheet has the
    // look-ups over every tab.
    ASSERT_TRUE(sheet(2).read().recalc.sheet_reader);
    EXPECT_EQ((*sheet(2).read().recalc.sheet_reader)("Sheet 1", 0, 0), "1");
    type(sheet(2), 0, 0, "41");
    EXPECT_EQ(shown(sheet(0), 0, 0), "42");
    EXPECT_FALSE(state().registries.rebuilding);
    EXPECT_FALSE(state().registries.pending);
}

// Edits anywhere in a sheet of 40,000 texts, typed one after another, reach
// the sheet that reads it, and so do their undos; a look-up the reader held
// before an edit still reads the sheet as it was then, and the cells beside
// each edit keep their texts on both sides (the whole-column sum).
TEST_F(Registries, EditsInALargeSheetReachItsReaderAndEarlierLookUpsKeepTheirSheet) {
    add_sheet();
    // Sheet 1: 4,000 rows of 10 numbers, cell (r, c) holding r * 10 + c.
    sheet(0).update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        for (uint64_t r = 0; r < 4000; ++r)
            for (uint64_t c = 0; c < 10; ++c) t.set_cell_text(r, c, std::to_string(r * 10 + c));
        cx.notify();
    });
    dispatcher->run_until_parked();
    struct Case {
        const char* ref;
        uint64_t row, col;
        const char* typed;
        const char* was;  // what the cell held before
    } cases[] = {
        {"A1", 0, 0, "100", "0"},
        {"J4000", 3999, 9, "7", "39999"},
        {"E2001", 2000, 4, "-3", "20004"},
        {"B2", 1, 1, "0", "11"},
        // Past the filled rows: a cell that had no text.
        {"A5000", 4999, 0, "11", ""},
        // The same cell again, after the reader's look-up moved on.
        {"A1", 0, 0, "5", "100"},
    };
    const std::string full_sum = "79984000";  // 10 * (0 + ... + 3999) + 4000 * 1
    type(sheet(1), 0, 1, "=SUM('Sheet 1'!B1:B4000)");
    for (size_t i = 0; i < std::size(cases); ++i)
        type(sheet(1), i, 0, std::string("='Sheet 1'!") + cases[i].ref + "*2");
    ASSERT_EQ(shown(sheet(1), 0, 1), full_sum);
    ASSERT_EQ(shown(sheet(1), 1, 0), "79998");

    auto twice = [](const char* text) { return std::to_string(2 * std::stol(*text ? text : "0")); };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string(c.ref) + " typed " + c.typed);
        const auto held = sheet(1).read().recalc.sheet_reader;
        type(sheet(0), c.row, c.col, c.typed);
        EXPECT_EQ(shown(sheet(1), i, 0), twice(c.typed));
        EXPECT_EQ((*held)("Sheet 1", static_cast<uint32_t>(c.row), static_cast<uint32_t>(c.col)), c.was);
        EXPECT_EQ((*sheet(1).read().recalc.sheet_reader)("Sheet 1", static_cast<uint32_t>(c.row),
                                                         static_cast<uint32_t>(c.col)),
                  c.typed);
        EXPECT_EQ(shown(sheet(1), 0, 1), i >= 3 ? "79983989" : full_sum) << "B2 alone left the column";
    }
    // Undone newest first, each undo reaches the reader too.
    for (size_t i = std::size(cases); i-- > 0;) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("undo of ") + c.ref + " typed " + c.typed);
        sheet(0).update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
            t.undo();
            cx.notify();
        });
        dispatcher->run_until_parked();
        EXPECT_EQ(sheet(0).read().cell_input_text(c.row, c.col), c.was);
        EXPECT_EQ(shown(sheet(1), i, 0), twice(c.was));
    }
    EXPECT_EQ(shown(sheet(1), 0, 0), "0");
    EXPECT_EQ(shown(sheet(1), 0, 1), full_sum);
}

TEST_F(Registries, ASecondCallInOneCycleIsSkippedAndRunAfterwards) {
    capture();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rebuild_sheet_registries(true, cx);
        a.rebuild_sheet_registries(true, cx);
        a.rebuild_sheet_registries(false, cx);
        EXPECT_EQ(a.registries.pending, std::optional<bool>(false)) << "a full rebuild outranks a re-evaluation";
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(count("rebuild_sheet_registries START"), 2u);
    EXPECT_EQ(count("skipped (already rebuilding)"), 2u);
    EXPECT_EQ(count("END (deferred reset)"), 2u);
    EXPECT_FALSE(state().registries.rebuilding);
}

TEST_F(Registries, EditsPropagateOncePerChangeOfTheCounter) {
    capture();
    type(sheet(0), 0, 0, "1");
    const size_t after_edit = count("edits_generation changed");
    EXPECT_EQ(after_edit, 1u);
    // Cursor moves and plain notifications cost nothing.
    sheet(0).update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        t.move_cursor(1, 0, false);
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(count("edits_generation changed"), after_edit);
    EXPECT_EQ(state().registries.seen_change_counters.at(sheet(0).id()), sheet(0).read().content.change_counter);
}

TEST_F(Registries, AWindowWithoutSheetsStillSetsAndResetsTheFlag) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].tabs.clear();
        a.rebuild_sheet_registries(false, cx);
        EXPECT_TRUE(a.registries.rebuilding);
    });
    dispatcher->run_until_parked();
    EXPECT_FALSE(state().registries.rebuilding);
}

}  // namespace
}  // namespace vantorix

namespace vantorix {
namespace {

// A block on one sheet reading a range of another: a row deleted inside
// that range rewrites the block's formula, and the block shows what the
// rewritten formula typed afresh shows, through Undo and Redo and the
// values typed into the range after.
TEST_F(Registries, ABlockReadingAnotherSheetFollowsItsRowEdits) {
    add_sheet();
    for (uint64_t r = 0; r < 5; ++r) type(sheet(0), r, 0, std::to_string(r + 1));
    type(sheet(1), 0, 3, "=SORT('Sheet 1'!A1:A4,1,-1)");
    const auto block = [&] {
        std::vector<std::string> got;
        for (uint64_t r = 0; r < 5; ++r) got.push_back(shown(sheet(1), r, 3));
        return got;
    };
    ASSERT_EQ(block(), (std::vector<std::string>{"4", "3", "2", "1", ""}));
    sheet(0).update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        ASSERT_FALSE(t.delete_rows_with_history({1}));
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet(1).read().cell_input_text(0, 3), "=SORT('Sheet 1'!A1:A3,1,-1)");
    EXPECT_EQ(block(), (std::vector<std::string>{"4", "3", "1", "", ""}));
    // Undo and Redo of the edited sheet's step take the other sheet's block along.
    for (int round = 0; round < 2; ++round) {
        sheet(0).update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            t.undo();
            cx.notify();
        });
        dispatcher->run_until_parked();
        EXPECT_EQ(block(), (std::vector<std::string>{"4", "3", "2", "1", ""})) << "undone, round " << round;
        sheet(0).update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            t.redo();
            cx.notify();
        });
        dispatcher->run_until_parked();
        EXPECT_EQ(block(), (std::vector<std::string>{"4", "3", "1", "", ""})) << "redone, round " << round;
    }
    // A value typed into the range read draws the block again too.
    type(sheet(0), 0, 0, "9");
    EXPECT_EQ(block(), (std::vector<std::string>{"9", "4", "3", "", ""}));
}

}  // namespace
}  // namespace vantorix
