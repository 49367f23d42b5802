// A document state written back into a freshly opened project file: the
// server's changes are applied, everything else stays as stored, and a
// saved and reopened file agrees.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "collab-protocol/doc_state.h"
#include "collab-protocol/engine.h"
#include "collab-server/project_names.h"
#include "collab-server/session.h"
#include "platform/core/log.h"
#include "projectdef/open.h"
#include "projectdef/records/sheet_meta.h"
#include "projectdef/save.h"
#include "projectdef/xlsx/tests/fixtures.h"

namespace collab {
namespace {

namespace fs = std::filesystem;
using projectdef::CellEdit;
using projectdef::PlotRecord;
using projectdef::Project;
using projectdef::ProjectSheet;
using projectdef::TabMeta;
using projectdef::TabMetaKind;

}  // namespace
}  // namespace collab

namespace projectdef {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stand in DefinedName's
// own namespace. Moved into collab it would not be found, and a failed comparison of defined names
// would lose its readable "name = formula" output.
void PrintTo(const DefinedName& d, std::ostream* os) { *os << d.name << " = " << d.formula; }
}  // namespace projectdef

namespace collab {
namespace {

// A folder of the running test's own.
struct Folder {
    // The process id keeps test processes that run side by side apart, the test's name keeps the
    // tests of one process apart. current_test_info() is null outside a running test, so a Folder
    // may be made inside a test body or as a fixture member, but not as a global.
    Folder()
        : path(fs::temp_directory_path() / ("vx-collab-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::create_directories(path);
    }
    // The overload with an error code reports a failed removal without throwing; an exception
    // leaving a destructor would end the whole test run.
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// Every WARN line written while it lives.
struct RebuildLog {
    // The sink keeps a pointer to this object, so the object must stay where it was built for as
    // long as the sink is set.
    RebuildLog() {
        platform::log::set_sink([this](std::string_view l) { lines.emplace_back(l); });
    }
    // Takes the sink out before `lines` is destroyed. An empty sink is put in, not the one that
    // was set before, so keep just one of these alive at a time.
    ~RebuildLog() { platform::log::set_sink({}); }
    // Searches for a part of a line, so a test can name the words it cares about without the
    // prefix or the rest of the message.
    bool has(std::string_view part) const {
        for (const std::string& l : lines)
            if (l.find(part) != std::string::npos) return true;
        return false;
    }
    std::vector<std::string> lines;
};

ProjectSheet grid_sheet(std::vector<std::string> columns, std::vector<std::vector<std::string>> rows) {
    ProjectSheet s;
    s.column_names = std::move(columns);
    s.rows = std::move(rows);
    // Counted from the sheet's own list, because `columns` has been moved from by now. Each column
    // gets width 90, which differs from the 80 that a new sheet's columns have, so kept and
    // default widths can be told apart.
    s.col_widths.assign(s.column_names.size(), 90.0f);
    return s;
}

std::vector<std::string> tab_names_of(const Project& p) {
    std::vector<std::string> out;
    for (const TabMeta& t : p.tabs) out.push_back(t.name);
    return out;
}

// Id and source are the two values that vary; position and size are the same for all plots, so a
// failed comparison points at one of those two.
PlotRecord plot(std::uint64_t id, std::string source) {
    return PlotRecord{id, std::move(source), 1, 1, 0.0f, 0.0f, 400.0f, 300.0f, 0, std::nullopt};
}

// The stored project: Sales, Costs, a macros tab, and the Data View Data.
Project stored_project() {
    Project p;
    p.name = "Shop";
    ProjectSheet sales = grid_sheet({"Region", "Amount", "Month", "Note"}, {{"East", "10", "Jan", "a"}, {"West", "20", "Feb", ""}});
    // The origin, the frozen row, the merge and the plot are here so that a test can see whether a
    // rename or a metadata text keeps or drops them.
    sales.query_origin = projectdef::QueryOrigin{7, "select * from t", {}, {}};
    sales.frozen_rows = 1;
    sales.merges = {{0, 0, 1, 2}};
    sales.plots = {plot(5, "mark = \"point\"")};
    ProjectSheet costs = grid_sheet({"Item", "Cost"}, {{"Rent", "100"}});
    ProjectSheet data = grid_sheet({"x"}, {{"1"}, {"2"}});
    // The query text is what sets this sheet apart from Sales and Costs: its rows and plots are
    // expected to come back from the stored file whatever the state says about them.
    data.query_sql = "select 1 as x";
    data.plots = {plot(9, "data plot")};
    p.sheets = {sales, costs, data};
    // The third value of a sheet tab is its index in `sheets`. The Macros tab stands between Costs
    // and Data, so Data is tab 3 but sheet 2, and code that mixes up the two numbers fails in the
    // tests below.
    p.tabs = {TabMeta{"Sales", TabMetaKind::SheetTab, 0, false, ""}, TabMeta{"Costs", TabMetaKind::SheetTab, 1, false, ""},
              TabMeta{"Macros", TabMetaKind::MacrosTab, 0, false, ""}, TabMeta{"Data", TabMetaKind::SheetTab, 2, false, ""}};
    // 0.3, true and "docs" differ from the 0.5, false and empty text of a plain new Paper, so a
    // record that was made anew instead of kept shows up.
    p.papers = {projectdef::PaperRecord{"Report", "= Report", 0.3f, true, "docs"}};
    projectdef::ResourceRecord logo;
    logo.name = "logo.png";
    logo.folder = "img";
    logo.mime = "image/png";
    logo.bytes = std::make_shared<const std::string>("PNGDATA");
    // Has to match the content: "PNGDATA" is 7 bytes long.
    logo.size = 7;
    p.resources = {logo};
    return p;
}

// Gives each test its own folder with a freshly saved shop.vantor. The usual path is state(),
// which reads that file into a DocState, then a change to the state, then rebuilt() or
// round_trip(). The first applies the state to a newly opened project and shows the result in
// memory; the second also saves and reopens it, which shows what the file format keeps.
// shop.vantor itself is not written by either, so a test can open it again for comparison.
class Rebuild : public ::testing::Test {
protected:
    void SetUp() override {
        file = folder.path / "shop.vantor";
        auto saved = projectdef::project_save(stored_project(), file, std::nullopt, std::nullopt);
        // A fatal failure in SetUp keeps the test body from running, so no test works on a file
        // that was not written.
        ASSERT_TRUE(saved) << saved.message();
    }
    Project open(const fs::path& f) const {
        auto p = projectdef::project_open(f.string(), std::nullopt);
        // ASSERT_TRUE can't be used in a function that returns a value. The failure is recorded
        // here and an empty project goes back, so the caller continues without reading a missing
        // result.
        EXPECT_TRUE(p) << (p ? "" : p.message());
        return p ? std::move(*p) : Project{};
    }
    DocState state() const { return DocState::from_project(open(file)); }
    // The stored file brought in line with `s`.
    Project rebuilt(DocState s) const {
        // Opened anew for each call, so the state meets the stored values and not a project that
        // an earlier call has changed.
        Project p = open(file);
        DocState::apply_to_project(std::move(s), p);
        return p;
    }
    // Rebuilt, saved under a new name and opened again.
    Project round_trip(DocState s) const {
        Project p = rebuilt(std::move(s));
        // A second name leaves shop.vantor as stored. Another round trip in the same test
        // overwrites this one, which is fine because open() has already returned its project by
        // then.
        const fs::path again = folder.path / "again.vantor";
        auto saved = projectdef::project_save(p, again, std::nullopt, std::nullopt);
        EXPECT_TRUE(saved) << saved.message();
        return open(again);
    }
    // Looks a sheet up by the name it has in the state now, so after a rename use the new name.
    // The pointer leads into s.sheets and is dead once a sheet is added or removed; it is null
    // when no sheet has the name.
    static SheetState* find(DocState& s, std::string_view name) {
        for (SheetState& sheet : s.sheets)
            if (sheet.name == name) return &sheet;
        return nullptr;
    }
    static std::vector<std::string> tab_names(const Project& p) {
        // Tabs of every kind are listed, so Macros stands among the sheets and its place is
        // checked too.
        std::vector<std::string> out;
        for (const TabMeta& t : p.tabs) out.push_back(t.name);
        return out;
    }
    static const ProjectSheet& sheet(const Project& p, std::string_view name) {
        // A ProjectSheet has its name on its tab, so the way to a sheet leads through the tab's
        // index. That also makes each lookup a check of the index: at() throws when it points past
        // the sheets. The reference is valid as long as `p` is.
        for (const TabMeta& t : p.tabs)
            if (t.kind == TabMetaKind::SheetTab && t.name == name) return p.sheets.at(t.sheet_index);
        throw std::runtime_error("no sheet " + std::string(name));
    }

    // Built with the fixture, before SetUp sets `file`, and removed with everything in it when the
    // test ends.
    Folder folder;
    fs::path file;
};

// Stays in memory on purpose: whatever differs here was changed by applying the state, not by
// saving.
TEST_F(Rebuild, UnchangedStateKeepsTheProject) {
    Project before = open(file);
    Project after = rebuilt(state());
    EXPECT_EQ(tab_names(after), tab_names(before));
    ASSERT_EQ(after.sheets.size(), 3u);
    EXPECT_EQ(sheet(after, "Sales").merges, sheet(before, "Sales").merges);
    EXPECT_EQ(sheet(after, "Sales").plots, sheet(before, "Sales").plots);
    EXPECT_EQ(after.papers, before.papers);
    EXPECT_EQ(after.resources, before.resources);
    // Compared as a whole record, where Sales is compared by some of its members: nothing at all
    // of a Data View may change.
    EXPECT_EQ(sheet(after, "Data"), sheet(before, "Data"));
}

TEST_F(Rebuild, RenamedSheetKeepsItsPlaceAndMembers) {
    DocState s = state();
    // Just the name changes; the sheet's id, cells and metadata text stay as they were read.
    find(s, "Sales")->name = "Revenue";
    Project p = round_trip(std::move(s));
    EXPECT_EQ(tab_names(p), (std::vector<std::string>{"Revenue", "Costs", "Macros", "Data"}));
    const ProjectSheet& revenue = sheet(p, "Revenue");
    // Index 0 shows that the stored sheet was renamed in place. Had it been removed and appended
    // again, its tab would point at another index.
    EXPECT_EQ(p.tabs[0].sheet_index, 0u);
    ASSERT_TRUE(revenue.query_origin);
    EXPECT_EQ(revenue.query_origin->sql, "select * from t");
    EXPECT_EQ(revenue.column_names, (std::vector<std::string>{"Region", "Amount", "Month", "Note"}));
    EXPECT_EQ(revenue.frozen_rows, 1u);
    EXPECT_EQ(revenue.merges, (std::vector<projectdef::MergeRecord>{{0, 0, 1, 2}}));
    ASSERT_EQ(revenue.plots.size(), 1u);
    EXPECT_EQ(revenue.plots[0].id, 5u);
}

// The defined names are only in the stored file: a sheet renamed on the
// server takes their references and their sheet scope along, so that the
// names still read the renamed sheet's cells when the file is opened again.
TEST_F(Rebuild, RenamedSheetTakesTheDefinedNamesAlong) {
    {
        Project p = open(file);
        // Each name tries one rule: a constant without a reference, a quoted reference, a name
        // scoped to the sheet, a lower-case reference beside one to another sheet, another sheet's
        // own name, and a sheet name that merely begins with "Sales". The last two must not
        // change.
        p.defined_names = {{"Rate", "0.05"},
                           {"Regions", "'Sales'!$A$1:$A$2"},
                           {"Sales!Local", "Sales!$B$1"},
                           {"Both", "SUM(sales!B1:B2)+Costs!B1"},
                           {"Costs!Own", "Costs!$A$1"},
                           {"Salesman", "Salesman!A1"}};
        ASSERT_TRUE(projectdef::project_save(p, file, std::nullopt, std::nullopt));
    }
    struct Case {
        std::string to;
        std::vector<projectdef::DefinedName> want;
    };
    // Revenue needs no quotes, so 'Sales'!$A$1 becomes Revenue!$A$1. Q1 '24 has a space and an
    // apostrophe, so a reference puts it in quotes and doubles the apostrophe: 'Q1 ''24'!$A$1. The
    // scope in front of a defined name is no reference and takes the sheet's name bare, as in Q1
    // '24!Local.
    const std::vector<Case> cases = {
        {"Revenue",
         {{"Rate", "0.05"},
          {"Regions", "Revenue!$A$1:$A$2"},
          {"Revenue!Local", "Revenue!$B$1"},
          {"Both", "SUM(Revenue!B1:B2)+Costs!B1"},
          {"Costs!Own", "Costs!$A$1"},
          {"Salesman", "Salesman!A1"}}},
        {"Q1 '24",
         {{"Rate", "0.05"},
          {"Regions", "'Q1 ''24'!$A$1:$A$2"},
          {"Q1 '24!Local", "'Q1 ''24'!$B$1"},
          {"Both", "SUM('Q1 ''24'!B1:B2)+Costs!B1"},
          {"Costs!Own", "Costs!$A$1"},
          {"Salesman", "Salesman!A1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        DocState s = state();
        find(s, "Sales")->name = c.to;
        Project p = round_trip(std::move(s));
        EXPECT_EQ(p.defined_names, c.want);
        EXPECT_EQ(sheet(p, c.to).frozen_rows, 1u);
    }
    // Without a rename the names stay byte for byte.
    Project same = round_trip(state());
    // The quotes of 'Sales'! and the lower case of sales! would both be lost if the formulas were
    // written anew without need.
    EXPECT_EQ(same.defined_names, open(file).defined_names);
}

// The state holds two sheets that could claim the stored Sales: the renamed one, now Revenue, and
// a new one that is called Sales. The name decides. The new sheet takes over the stored one, and
// Revenue, which finds no stored sheet of its name, is appended with default columns.
TEST_F(Rebuild, RenameOntoATakenNameAppendsADefaultSheet) {
    DocState s = state();
    find(s, "Sales")->name = "Revenue";
    // Without a text of its own the new sheet keeps a new sheet's metadata.
    find(s, "Revenue")->meta.reset();
    SheetState taken;
    taken.name = "Sales";
    // Made from another text, so that this sheet does not share an id with the one that was called
    // Sales before.
    taken.id = sheet_id_for_name("Sales (new)");
    taken.meta = "{}";
    taken.cells.write()[{0, 0}] = "fresh";
    s.sheets.push_back(taken);
    Project p = rebuilt(std::move(s));
    ASSERT_EQ(p.sheets.size(), 4u);
    const ProjectSheet& revenue = sheet(p, "Revenue");
    EXPECT_EQ(revenue.column_names, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(revenue.col_widths, (std::vector<float>{80.0f, 80.0f, 80.0f, 80.0f}));
    // Compares addresses: after the three stored sheets at 0 to 2, the appended one has to be
    // number 3.
    EXPECT_EQ(&revenue, &p.sheets[3]);
    // The stored Sales took the server sheet named Sales.
    const ProjectSheet& sales = sheet(p, "Sales");
    // The stored grid stays beneath, with its column names; the server's "fresh" is laid over it
    // as an edit of cell 0,0.
    EXPECT_EQ(sales.column_names.front(), "Region");
    ASSERT_FALSE(sales.cell_edits.empty());
    EXPECT_EQ(sales.cell_edits.front().value, "fresh");
    // The metadata text "{}" holds no merges, so the stored one goes.
    EXPECT_TRUE(sales.merges.empty());
}

TEST_F(Rebuild, InsertedSheetMovesToTheServersPosition) {
    DocState s = state();
    SheetState added;
    added.name = "Summary";
    added.id = sheet_id_for_name("Summary");
    added.meta = projectdef::records::encode_sheet_meta(ProjectSheet{});
    // The state's order is now Sales, Summary, Costs, Data. It knows nothing of the Macros tab.
    s.sheets.insert(s.sheets.begin() + 1, added);
    // Appended to the sheets, its tab moved to the server's place.
    Project p = rebuilt(s);
    // Sheet tabs held the places 0, 1 and 3, and the appended one adds place 4. The server's four
    // names fill these in order: Sales 0, Summary 1, Costs 3, Data 4. Macros keeps place 2, which
    // is why Costs now stands behind it.
    EXPECT_EQ(tab_names(p), (std::vector<std::string>{"Sales", "Summary", "Macros", "Costs", "Data"}));
    // Stored sheets keep their indexes 0 to 2, so the new one is number 3 although its tab is
    // second.
    EXPECT_EQ(p.tabs[1].sheet_index, 3u);
    // Saved, each tab still shows its own sheet.
    Project q = round_trip(std::move(s));
    EXPECT_EQ(tab_names(q), tab_names(p));
    EXPECT_EQ(sheet(q, "Summary").column_names, (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_EQ(sheet(q, "Costs").column_names, (std::vector<std::string>{"Item", "Cost"}));
    EXPECT_EQ(sheet(q, "Data").query_sql, "select 1 as x");
}

TEST_F(Rebuild, RemovedSheetGoesWithItsTabWhileTheDataViewStays) {
    DocState s = state();
    std::erase_if(s.sheets, [](const SheetState& x) { return x.name == "Costs"; });
    Project before = open(file);
    Project p = round_trip(std::move(s));
    EXPECT_EQ(tab_names(p), (std::vector<std::string>{"Sales", "Macros", "Data"}));
    ASSERT_EQ(p.sheets.size(), 2u);
    // Data was sheet 2 and moves up to 1 when Costs goes. A tab left at 2 would point past the two
    // sheets that remain.
    EXPECT_EQ(p.tabs[2].sheet_index, 1u);
    EXPECT_EQ(sheet(p, "Data").rows, sheet(before, "Data").rows);
    EXPECT_EQ(sheet(p, "Data").query_sql, "select 1 as x");
    EXPECT_EQ(sheet(p, "Data").plots, sheet(before, "Data").plots);
}

// The server holds no data of a Data View: renamed there, the stored sheet
// takes the new name and keeps its query, its rows and its plots.
TEST_F(Rebuild, RenamedDataViewKeepsItsDataUnderTheNewName) {
    DocState s = state();
    find(s, "Data")->name = "Numbers";
    Project before = open(file);
    Project p = round_trip(std::move(s));
    EXPECT_EQ(tab_names(p), (std::vector<std::string>{"Sales", "Costs", "Macros", "Numbers"}));
    // Still three sheets: the stored one was renamed, not dropped and replaced by an empty one.
    ASSERT_EQ(p.sheets.size(), 3u);
    const ProjectSheet& numbers = sheet(p, "Numbers");
    EXPECT_EQ(numbers.query_sql, "select 1 as x");
    EXPECT_EQ(numbers.rows, sheet(before, "Data").rows);
    EXPECT_EQ(numbers.plots, sheet(before, "Data").plots);
}

TEST_F(Rebuild, CellsAndVisibleExtent) {
    DocState s = state();
    SheetState& costs = *find(s, "Costs");
    costs.cells.write().clear();
    costs.cells.write()[{10, 3}] = "x";
    ProjectSheet four = grid_sheet({"A", "B", "C", "D"}, {});
    Project stored = open(file);
    Project p = rebuilt(std::move(s));
    const ProjectSheet& c = sheet(p, "Costs");
    // Costs has two column names: the cell widens the columns to four.
    EXPECT_EQ(c.visible_rows, (std::vector<std::uint64_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    EXPECT_EQ(c.visible_cols, (std::vector<std::uint64_t>{0, 1, 2, 3}));
    // Costs stores "Rent" at 0,0 and "100" at 0,1. The state has neither, which gives two empty
    // records, and the cell at 10,3 is the third. The records come in order of row and column.
    ASSERT_EQ(c.cell_edits.size(), 3u);
    // The stored grid texts the server cleared come back as empty records.
    EXPECT_EQ(c.cell_edits[0].row, 0u);
    EXPECT_EQ(c.cell_edits[0].value, "");
    EXPECT_FALSE(c.cell_edits[0].value_type);
    EXPECT_EQ(c.cell_edits[2].row, 10u);
    EXPECT_EQ(c.cell_edits[2].col, 3u);
    EXPECT_EQ(c.cell_edits[2].value, "x");
    EXPECT_FALSE(c.cell_edits[2].cached_value);
    // The stored rows are not rewritten. That is why a cleared cell needs an empty record over it;
    // without one, "Rent" would show again.
    EXPECT_EQ(c.rows, sheet(stored, "Costs").rows);

    DocState empty = state();
    find(empty, "Costs")->cells.write().clear();
    Project q = rebuilt(std::move(empty));
    // With no cells there is no row to show, but the two named columns still count.
    EXPECT_TRUE(sheet(q, "Costs").visible_rows.empty());
    EXPECT_EQ(sheet(q, "Costs").visible_cols, (std::vector<std::uint64_t>{0, 1}));
}

// A peer's batch that carries cells far down and far right through row and
// column inserts, as a client sends it: the save records those cells and
// lists no display order up to them (a list up to row 4294967290 would be
// 34 GB), and the file reopens with them.
TEST_F(Rebuild, CellsFarDownAndRightSaveWithoutAListUpToThem) {
    DocState s = state();
    const Uuid costs = find(s, "Costs")->id;
    // Five below 4294967295, the largest 32-bit number, so it still fits a cell key while a list
    // of all rows up to it would not fit in memory.
    const std::uint32_t far = 4294967290u;
    const std::vector<DocOp> batch = {
        doc_op::RowInsert{costs, 1, 4294967295u},
        doc_op::ColInsert{costs, 2, 4294967295u},
        doc_op::CellSet{costs, far, 0, "down"},
        doc_op::CellSet{costs, 0, far, "right"},
    };
    ASSERT_FALSE(apply_ops(s, batch).refused);
    Project p = round_trip(std::move(s));
    const ProjectSheet& c = sheet(p, "Costs");
    // Both lists end at the grid's usual size. The two far cells lie beyond it and are carried by
    // their own records alone.
    EXPECT_EQ(c.visible_rows.size(), projectdef::kGridRows);
    EXPECT_EQ(c.visible_cols.size(), projectdef::kGridCols);
    DocState back = DocState::from_project(std::move(p));
    const SheetState& again = *find(back, "Costs");
    // Read from the reopened file, so the far positions have passed through saving without being
    // cut or moved.
    EXPECT_EQ(again.cells->at(CellKey{far, 0}), "down");
    EXPECT_EQ(again.cells->at(CellKey{0, far}), "right");
    EXPECT_EQ(again.cells->at(CellKey{0, 0}), "Rent");
}

// Texts that begin with "=", stored as a window's texts are (edits marked as
// texts, which the file keeps as grid texts), reach the session as a window
// holds them, after an apostrophe, so no window and no later open takes
// them for formulas; formulas stay bare.
TEST_F(Rebuild, TextsThatBeginWithAnEqualsSignStayTexts) {
    // Leaves the cached value unset, as for a cell that has not been calculated.
    const auto edit = [](std::uint64_t row, std::uint64_t col, std::string value, projectdef::CellValueType type) {
        CellEdit e;
        e.row = row;
        e.col = col;
        e.value = std::move(value);
        e.value_type = type;
        return e;
    };
    using projectdef::CellValueType;
    // The grid has a single row, so the edits at rows 1 and 2 lie below it and the file has to
    // make room for them.
    ProjectSheet notes = grid_sheet({"A", "B"}, {{"plain"}});
    // Text or Formula is what tells "=SUM(A1)" here from "=1+2" in the next line; both begin with
    // the same sign.
    notes.cell_edits = {edit(1, 0, "=SUM(A1)", CellValueType::Text), edit(1, 1, "==== notes", CellValueType::Text),
                        edit(2, 1, "=1+2", CellValueType::Formula)};
    Project stored;
    stored.name = "Notes";
    stored.sheets = {notes};
    stored.tabs = {TabMeta{"Notes", TabMetaKind::SheetTab, 0, false, ""}};
    const fs::path path = folder.path / "notes.vantor";
    ASSERT_TRUE(projectdef::project_save(stored, path, std::nullopt, std::nullopt));

    const std::vector<std::pair<CellKey, std::string>> expected = {
        {{0, 0}, "plain"}, {{1, 0}, "'=SUM(A1)"}, {{1, 1}, "'==== notes"}, {{2, 1}, "=1+2"}};
    DocState s = DocState::from_project(open(path));
    for (const auto& [key, text] : expected) EXPECT_EQ(s.sheets[0].cells->at(key), text);

    // A peer's text beside them, then the session's save and a reopen.
    const std::vector<DocOp> batch = {doc_op::CellSet{s.sheets[0].id, 3, 0, "'=typed"}};
    ASSERT_FALSE(apply_ops(s, batch).refused);
    // The state is applied to the project as the file holds it. `stored` still has the texts as
    // marked edits and would not show what becomes of them after a save.
    Project p = open(path);
    DocState::apply_to_project(std::move(s), p);
    const fs::path again = folder.path / "notes-again.vantor";
    ASSERT_TRUE(projectdef::project_save(p, again, std::nullopt, std::nullopt));
    DocState back = DocState::from_project(open(again));
    for (const auto& [key, text] : expected) EXPECT_EQ(back.sheets[0].cells->at(key), text);
    EXPECT_EQ(back.sheets[0].cells->at(CellKey{3, 0}), "'=typed");
    // The four expected cells and the typed one. A larger number would mean that the save had left
    // behind cells nobody wrote.
    EXPECT_EQ(back.sheets[0].cells->size(), 5u);
}

TEST_F(Rebuild, ClearedCellsStayClearedAfterSaveAndReopen) {
    DocState s = state();
    SheetState& sales = *find(s, "Sales");
    // The count of 1 proves that "East" was there. Without it the test would also pass if the cell
    // had never been read.
    ASSERT_EQ(sales.cells.write().erase(CellKey{0, 0}), 1u);
    sales.cells.write()[{1, 3}] = "new note";
    Project p = round_trip(std::move(s));
    DocState again = DocState::from_project(std::move(p));
    const SheetState& back = *find(again, "Sales");
    // The cell must be absent, not present with an empty text: the empty record that hides the
    // stored value reads back as no cell.
    EXPECT_FALSE(back.cells->contains(CellKey{0, 0}));
    EXPECT_EQ(back.cells->at(CellKey{1, 3}), "new note");
    // The neighbour in the same row shows that clearing one cell does not clear the row.
    EXPECT_EQ(back.cells->at(CellKey{0, 1}), "10");
}

TEST_F(Rebuild, MetadataTexts) {
    DocState s = state();
    // A readable text without settings is taken at its word: everything it leaves out goes back to
    // the default, so the stored frozen row and merge disappear.
    find(s, "Sales")->meta = "{}";
    Project p = rebuilt(std::move(s));
    const ProjectSheet& sales = sheet(p, "Sales");
    EXPECT_EQ(projectdef::records::SheetMetaSpec::of(sales), projectdef::records::SheetMetaSpec{});

    RebuildLog log;
    DocState bad = state();
    // Valid JSON, but a negative count can't be read as a number of rows. Unlike "{}", a text that
    // fails to decode changes nothing: the stored frozen row and merge stay, and a log line names
    // the sheet and the reason.
    find(bad, "Sales")->meta = R"({"frozen_rows":-1})";
    Project q = rebuilt(std::move(bad));
    EXPECT_EQ(sheet(q, "Sales").frozen_rows, 1u);
    EXPECT_EQ(sheet(q, "Sales").merges.size(), 1u);
    EXPECT_TRUE(log.has("collab: undecodable sheet meta for Sales: invalid value: integer `-1`, expected usize"));
}

TEST_F(Rebuild, PlotsByIdOrphansAndUndecodableTexts) {
    DocState s = state();
    const Uuid sales = find(s, "Sales")->id;
    // Put in out of order, to show that the result does not depend on the order in which plots
    // arrive.
    for (std::uint64_t id : {12u, 3u, 7u})
        s.plots.write().insert_or_assign(plot_key(sales, id), SheetObjectEntry{sales, encode_plot_record(plot(id, "p"))});
    // No sheet of the state has this id, so the plot has no sheet to be written to.
    s.plots.write().insert_or_assign(plot_key(sheet_id_for_name("Gone"), 1),
                             SheetObjectEntry{sheet_id_for_name("Gone"), encode_plot_record(plot(1, "orphan"))});
    // The stored plot 5's text no longer reads.
    s.plots.write().at(plot_key(sales, 5)).spec = R"({"id":5})";
    // A new plot whose text never read has nothing to fall back on.
    s.plots.write().insert_or_assign(plot_key(sales, 40), SheetObjectEntry{sales, "{"});
    // The Data View's plots stay as stored even when the state changes them.
    const Uuid data = find(s, "Data")->id;
    s.plots.write().at(plot_key(data, 9)).spec = encode_plot_record(plot(9, "changed"));

    RebuildLog log;
    Project p = round_trip(std::move(s));
    std::vector<std::uint64_t> ids;
    for (const PlotRecord& r : sheet(p, "Sales").plots) ids.push_back(r.id);
    // Ordered by id: 3, 7 and 12 are new, 5 is the stored one. Plot 40 is missing because its text
    // could not be read and the file has no earlier version of it, and the orphan did not land
    // here either.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{3, 5, 7, 12}));
    // Place 1 is plot 5, with the source from the stored file in place of the unreadable text.
    EXPECT_EQ(sheet(p, "Sales").plots[1].source, "mark = \"point\"");
    EXPECT_TRUE(log.has("collab: undecodable plot on Sales: missing field `source`"));
    EXPECT_TRUE(log.has("; the stored plot is kept"));
    EXPECT_TRUE(log.has("; dropped"));
    ASSERT_EQ(sheet(p, "Data").plots.size(), 1u);
    EXPECT_EQ(sheet(p, "Data").plots[0].source, "data plot");
}

TEST_F(Rebuild, Papers) {
    DocState none = state();
    // The state decides which Papers exist, so an empty list removes the stored one as well.
    none.papers.clear();
    EXPECT_TRUE(rebuilt(std::move(none)).papers.empty());

    DocState s = state();
    // The entry keeps its id under the new name, and the stored source, the 0.3, the true and the
    // folder are expected to follow it.
    s.papers[0].name = "Annual report";
    s.papers.push_back(PaperEntry{"Draft", std::string("notes"), paper_id_for_name("Draft")});
    Project p = round_trip(std::move(s));
    ASSERT_EQ(p.papers.size(), 2u);
    EXPECT_EQ(p.papers[0], (projectdef::PaperRecord{"Annual report", "= Report", 0.3f, true, "docs"}));
    // A Paper without a stored record starts with an empty source, 0.5 and false; its folder comes
    // from the entry.
    EXPECT_EQ(p.papers[1], (projectdef::PaperRecord{"Draft", "", 0.5f, false, "notes"}));
}

TEST_F(Rebuild, Resources) {
    DocState same = state();
    // This general type says nothing about the content, so it does not replace the stored
    // image/png. A specific type such as image/x-png, tried further down, does.
    same.resources[0].mime = "application/octet-stream";
    Project kept = rebuilt(std::move(same));
    ASSERT_EQ(kept.resources.size(), 1u);
    EXPECT_EQ(kept.resources[0].mime, "image/png");
    EXPECT_EQ(kept.resources[0].folder, "img");

    DocState added = state();
    added.resources[0].mime = "image/x-png";
    added.resources.push_back(ResourceEntry{"data.csv", "text/csv", std::make_shared<const std::string>("a,b\n")});
    Project p = round_trip(std::move(added));
    ASSERT_EQ(p.resources.size(), 2u);
    EXPECT_EQ(p.resources[0].folder, "img");
    EXPECT_EQ(p.resources[0].mime, "image/x-png");
    EXPECT_EQ(p.resources[1].name, "data.csv");
    // The entry names no folder, and there is no stored resource to take one from.
    EXPECT_EQ(p.resources[1].folder, "");
    // Three characters and the line break.
    EXPECT_EQ(p.resources[1].size, 4u);
    ASSERT_TRUE(p.resources[1].bytes);
    EXPECT_EQ(*p.resources[1].bytes, "a,b\n");
}

// A resource renamed in the session stays in its folder, where the Papers
// that show it look for it; a resource of other content that takes a
// removed one's place does not take its folder.
TEST_F(Rebuild, RenamedResourceStaysInItsFolder) {
    struct Case {
        const char* what;
        std::vector<DocOp> batch;
        std::vector<std::pair<std::string, std::string>> want;  // name, folder
    };
    // The renamed cases keep the bytes of logo.png and with them its folder, even after two
    // renames. In the last case logo.png is gone and photo.png has other bytes, so it gets no
    // folder although it is again the one resource. The pairs are compared in order.
    const std::vector<Case> cases = {
        {"renamed", {doc_op::ResourceRename{"logo.png", "brand.png"}}, {{"brand.png", "img"}}},
        {"renamed beside a new one",
         {doc_op::ResourceSet{"data.csv", "text/csv", "a,b\n"}, doc_op::ResourceRename{"logo.png", "brand.png"}},
         {{"brand.png", "img"}, {"data.csv", ""}}},
        {"renamed twice", {doc_op::ResourceRename{"logo.png", "a.png"}, doc_op::ResourceRename{"a.png", "b.png"}},
         {{"b.png", "img"}}},
        {"removed, other content added",
         {doc_op::ResourceRemove{"logo.png"}, doc_op::ResourceSet{"photo.png", "image/png", "OTHER"}},
         {{"photo.png", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DocState s = state();
        // Checked first, because after a refused operation the comparison below would say nothing
        // about renaming.
        ASSERT_FALSE(apply_ops(s, c.batch).refused);
        Project p = round_trip(std::move(s));
        std::vector<std::pair<std::string, std::string>> got;
        for (const projectdef::ResourceRecord& r : p.resources) got.emplace_back(r.name, r.folder);
        EXPECT_EQ(got, c.want);
    }
    DocState s = state();
    ASSERT_FALSE(apply_ops(s, {doc_op::ResourceRename{"logo.png", "brand.png"}}).refused);
    Project p = round_trip(std::move(s));
    ASSERT_EQ(p.resources.size(), 1u);
    // The path by which a Paper reaches the resource is made of folder and name. If the folder
    // were lost, the path would change by more than the rename.
    EXPECT_EQ(p.resources[0].typst_path(), "/Resources/img/brand.png");
    ASSERT_TRUE(p.resources[0].bytes);
    EXPECT_EQ(*p.resources[0].bytes, "PNGDATA");
    EXPECT_EQ(p.resources[0].mime, "image/png");
}

// Data goes too: a Data View's content is left alone, but whether the sheet exists is still for
// the state to decide. Tabs that show no sheet are not the state's concern and stay.
TEST_F(Rebuild, NoSheetsLeavesOnlyOtherTabs) {
    DocState s = state();
    s.sheets.clear();
    Project p = rebuilt(std::move(s));
    EXPECT_TRUE(p.sheets.empty());
    EXPECT_EQ(tab_names(p), (std::vector<std::string>{"Macros"}));
}

TEST_F(Rebuild, RecordsPast32BitsAreKeptAsStored) {
    // No worksheet holds such a row, so the record is put in by hand.
    Project opened = open(file);
    // Sheet 1 is Costs. The row is 4294967301; cut to 32 bits it would become 5.
    opened.sheets[1].cell_edits.push_back(CellEdit{(1ull << 32) + 5, 0, "far", std::nullopt, std::nullopt});
    DocState s = DocState::from_project(opened);
    // Checks for that cut: the record must be left out of the state, not appear in row 5.
    EXPECT_FALSE(find(s, "Costs")->cells->contains(CellKey{5, 0}));
    DocState::apply_to_project(std::move(s), opened);
    const ProjectSheet& costs = sheet(opened, "Costs");
    // Applied to the same project in memory. The record is no cell of the state, but it must not
    // be taken for one the server has cleared, so it stays in the list.
    ASSERT_FALSE(costs.cell_edits.empty());
    EXPECT_EQ(costs.cell_edits.back().row, (1ull << 32) + 5);
    EXPECT_EQ(costs.cell_edits.back().value, "far");
}

// The whole road: a session opened from the served file, changed as the
// operation engine would, turned back into a project, saved and reopened.
TEST_F(Rebuild, SessionChangesSurviveSaveAndReopen) {
    const Uuid doc{projectdef::random_uuid_v4()};
    ServerState server(folder.path, {});
    server.catalog()->add(doc, file);
    auto session = server.get_or_open_session(doc);
    ASSERT_TRUE(session);
    auto same = server.get_or_open_session(doc);
    ASSERT_TRUE(same);
    // Compares the pointers: opening a document twice gives one session, so both users change the
    // same state.
    EXPECT_EQ(session->get(), same->get());
    // This id was never added to the catalogue, so there is no file to open.
    EXPECT_FALSE(server.get_or_open_session(Uuid{}));

    (*session)->with_state([](DocState& s) {
        // The reference leads into s.sheets. All work on it comes before the erase and the insert
        // further down, because both move the list's elements and would leave it pointing at
        // another sheet or at nothing.
        SheetState& sales = *find(s, "Sales");
        sales.name = "Revenue";
        sales.cells.write()[{2, 0}] = "North";
        sales.cells.write().erase(CellKey{1, 0});
        // Starts from a default sheet, so the text describes complete metadata with no frozen
        // rows. It replaces the stored metadata as a whole, which is why the frozen row of Sales
        // is gone at the end.
        projectdef::ProjectSheet meta;
        meta.frozen_cols = 2;
        meta.col_widths = {120.0f};
        sales.meta = projectdef::records::encode_sheet_meta(meta);
        s.plots.write().insert_or_assign(plot_key(sales.id, 8), SheetObjectEntry{sales.id, encode_plot_record(plot(8, "new"))});
        std::erase_if(s.sheets, [](const SheetState& x) { return x.name == "Costs"; });
        SheetState fresh;
        fresh.name = "Fresh";
        fresh.id = sheet_id_for_name("Fresh");
        fresh.meta = "{}";
        fresh.cells.write()[{0, 0}] = "=1+1";
        s.sheets.insert(s.sheets.begin(), fresh);
        // The entry carries no source. The text is given to the session separately, after the
        // Paper is in the state.
        s.papers.push_back(PaperEntry{"Memo", std::nullopt, paper_id_for_name("Memo")});
        s.resources.push_back(ResourceEntry{"notes.txt", "text/plain", std::make_shared<const std::string>("hello")});
    });
    (*session)->set_paper_text("Memo", "= Memo");

    // Brings the two parts together: the changed state goes into the project from the stored file,
    // and the session's Paper text becomes the source of Memo.
    auto project = (*session)->to_project();
    ASSERT_TRUE(project) << project.message();
    const fs::path saved = folder.path / "saved.vantor";
    ASSERT_TRUE(projectdef::project_save(*project, saved, std::nullopt, std::nullopt));
    // Without Costs the sheet tabs are left with places 0 and 2 around Macros, and the new sheet
    // adds place 3. The server's order Fresh, Revenue, Data fills them, so Revenue ends up behind
    // Macros.
    Project p = open(saved);

    // The sheet tabs follow the server's order in the slots sheet tabs held.
    EXPECT_EQ(tab_names(p), (std::vector<std::string>{"Fresh", "Macros", "Revenue", "Data"}));
    const ProjectSheet& revenue = sheet(p, "Revenue");
    EXPECT_EQ(revenue.frozen_cols, 2u);
    EXPECT_EQ(revenue.frozen_rows, 0u);
    EXPECT_EQ(revenue.col_widths, (std::vector<float>{120.0f}));
    // The stored plot 5 and the new plot 8, in order of their ids. The sheet was renamed, yet both
    // are found under its new name.
    ASSERT_EQ(revenue.plots.size(), 2u);
    EXPECT_EQ(revenue.plots[1].source, "new");
    DocState back = DocState::from_project(p);
    const SheetState& r = *find(back, "Revenue");
    EXPECT_EQ(r.cells->at(CellKey{2, 0}), "North");
    EXPECT_FALSE(r.cells->contains(CellKey{1, 0}));
    // A cell nobody touched, still there beside the added and the erased one.
    EXPECT_EQ(r.cells->at(CellKey{0, 0}), "East");
    EXPECT_EQ(find(back, "Fresh")->cells->at(CellKey{0, 0}), "=1+1");
    EXPECT_FALSE(find(back, "Costs"));
    ASSERT_EQ(p.papers.size(), 2u);
    EXPECT_EQ(p.papers[1].name, "Memo");
    // Comes from the text set on the session, since the state's entry had none.
    EXPECT_EQ(p.papers[1].source, "= Memo");
    ASSERT_EQ(p.resources.size(), 2u);
    EXPECT_EQ(p.resources[1].name, "notes.txt");
}

// A project with every record away from its defaults, shared as it is and
// written back: each sheet comes back record by record as the stored file
// had it, whatever its name, its texts or the number of its sheets.
TEST(RebuildWholeProject, EveryRecordOfEverySheetSurvivesTheTrip) {
    Folder folder;
    Project p = projectdef::testing::every_setting_project();
    // Both sheets live (a query's rows are the Data View tests' ground).
    p.sheets[0].query_sql.reset();
    // A sheet that reads from a query would be left as stored, and the comparison would pass
    // without testing anything.
    p.sheets[0].query_source_sheet.reset();
    // Texts a user types: leading zeros, a formula-looking text, a text
    // that reads as a number in another locale, non-ASCII, control bytes
    // and a very long one.
    ProjectSheet texts;
    texts.column_names = {"A", "B", "C"};
    texts.col_widths = {80.0f, 80.0f, 80.0f};
    // The last text has 200,000 characters, far more than the 32,767 that Excel allows in one
    // cell.
    texts.rows = {{"007", "1,5", "Zürich — 東京 🙂"}, {"", "tab\there", std::string(200000, 'x')}};
    // The stored result fits the formula: A1 is the text 007, so joining a dash gives 007-. Read
    // as a number, A1 would lose its zeros.
    texts.cell_edits.push_back(CellEdit{2, 0, "=A1&\"-\"", "007-", projectdef::CellValueType::Formula});
    texts.cell_edits.push_back(CellEdit{2, 1, "=not a formula", std::nullopt, projectdef::CellValueType::Text});
    p.sheets.push_back(texts);
    // Index 2, because the two sheets of the fixture come first.
    p.tabs.push_back(TabMeta{"Überblick — 月", TabMetaKind::SheetTab, 2, false, ""});
    // An empty sheet and many more.
    for (int i = 0; i < 40; ++i) {
        ProjectSheet blank;
        blank.column_names = {"A"};
        blank.col_widths = {80.0f};
        // Every second sheet has one cell, holding its own number: S1 holds 1, S2 is empty. If two
        // sheets were exchanged, their contents would no longer fit their names.
        if (i % 2 == 1) blank.rows = {{std::to_string(i)}};
        p.sheets.push_back(blank);
        // Read after the push, so the size less one is the sheet just added: S0 is number 3, after
        // the fixture's two sheets and the one with the texts.
        p.tabs.push_back(TabMeta{"S" + std::to_string(i), TabMetaKind::SheetTab, p.sheets.size() - 1, false, ""});
    }
    const fs::path file = folder.path / "every.vantor";
    ASSERT_TRUE(projectdef::project_save(p, file, std::nullopt, std::nullopt));
    auto open = [](const fs::path& f) {
        auto opened = projectdef::project_open(f.string(), std::nullopt);
        EXPECT_TRUE(opened) << (opened ? "" : opened.message());
        return opened ? std::move(*opened) : Project{};
    };
    // The measure is the file as it reads back, not `p`: what the first save itself writes in
    // another form must not count as a loss of the trip.
    const Project stored = open(file);
    Project rebuilt = open(file);
    // The state comes from an opening of its own, so it shares nothing with the project it is
    // written into.
    DocState::apply_to_project(DocState::from_project(open(file)), rebuilt);
    const fs::path again_file = folder.path / "again.vantor";
    ASSERT_TRUE(projectdef::project_save(rebuilt, again_file, std::nullopt, std::nullopt));
    const Project again = open(again_file);

    // Fatal when it fails, because the loop below uses one index for both projects and both
    // states.
    ASSERT_EQ(again.sheets.size(), stored.sheets.size());
    EXPECT_EQ(tab_names_of(again), tab_names_of(stored));
    const DocState before = DocState::from_project(stored);
    const DocState after = DocState::from_project(again);
    for (std::size_t i = 0; i < stored.sheets.size(); ++i) {
        SCOPED_TRACE(before.sheets[i].name);
        const ProjectSheet& want = stored.sheets[i];
        const ProjectSheet& got = again.sheets[i];
        EXPECT_EQ(after.sheets[i].name, before.sheets[i].name);
        // The handles are dereferenced, so the cells themselves are compared. This also covers the
        // typed texts, whether the file keeps them as grid texts or as edits.
        EXPECT_EQ(*after.sheets[i].cells, *before.sheets[i].cells);
        EXPECT_EQ(after.sheets[i].meta, before.sheets[i].meta);
        EXPECT_EQ(got.column_names, want.column_names);
        EXPECT_EQ(got.cell_styles, want.cell_styles);
        EXPECT_EQ(got.row_styles, want.row_styles);
        EXPECT_EQ(got.col_styles, want.col_styles);
        EXPECT_EQ(got.cell_type_flags, want.cell_type_flags);
        EXPECT_EQ(got.row_type_flags, want.row_type_flags);
        EXPECT_EQ(got.col_type_flags, want.col_type_flags);
        EXPECT_EQ(got.merges, want.merges);
        EXPECT_EQ(got.conditional_rules, want.conditional_rules);
        EXPECT_EQ(got.col_widths, want.col_widths);
        EXPECT_EQ(got.frozen_rows, want.frozen_rows);
        EXPECT_EQ(got.frozen_cols, want.frozen_cols);
        EXPECT_EQ(got.hidden_rows, want.hidden_rows);
        EXPECT_EQ(got.filter_state, want.filter_state);
        EXPECT_EQ(got.embedded_pivots, want.embedded_pivots);
        EXPECT_EQ(got.excel, want.excel);
        EXPECT_EQ(got.plots, want.plots);
        EXPECT_EQ(got.query_origin, want.query_origin);
        EXPECT_EQ(got.array_blocks, want.array_blocks);
        EXPECT_EQ(got.cursor_row, want.cursor_row);
        EXPECT_EQ(got.cursor_col, want.cursor_col);
        EXPECT_EQ(got.h_scroll, want.h_scroll);
        EXPECT_EQ(got.first_visible_row, want.first_visible_row);
        EXPECT_EQ(got.data_view, want.data_view);
        EXPECT_EQ(got.first_row_names, want.first_row_names);
        for (const CellEdit& e : want.cell_edits) {
            // Other edits may come back as grid texts and then have no record to find; the
            // comparison of cells above has checked their values.
            if (e.value_type != projectdef::CellValueType::Formula) continue;
            // Looked up by row and column, since the list may hold other records or another order
            // after the trip.
            auto same = std::find_if(got.cell_edits.begin(), got.cell_edits.end(),
                                     [&](const CellEdit& g) { return g.row == e.row && g.col == e.col; });
            // Has to stop the test here, as the next line reads through the iterator.
            ASSERT_NE(same, got.cell_edits.end()) << e.value;
            EXPECT_EQ(same->value, e.value);
        }
    }
    EXPECT_EQ(again.papers, stored.papers);
    EXPECT_EQ(again.resources, stored.resources);
    EXPECT_EQ(again.active_sheet, stored.active_sheet);
}

}  // namespace
}  // namespace collab
