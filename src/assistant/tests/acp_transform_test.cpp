// The assistant's transforms into new sheets and its binning, called
// through libcurl against the window's running server.
#include <gtest/gtest.h>

#include "src/assistant/transform_tools.h"
#include "src/assistant/tool_sheet.h"
#include "sheetcore/text_space.h"
#include "src/tests/acp_fixture.h"

namespace vantorix::testing {
namespace {

// Drives the assistant's tools through the fixture's call() and checks both the JSON reply and the
// sheets it leaves in the app. A test first adds source sheets with add_rows_sheet or sales, then
// calls ok or error, and reads results back with rows_of or tab_names, so the reply and the stored
// state are checked against each other.
class AssistantTransform : public AssistantFixture {
protected:
    // The server has to be running before a test body makes its first tool call, so it is started
    // here for each test.
    void SetUp() override { start_server(); }

    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros return without a value and so
    // can't be used in a function that returns one. A failed call or parse is recorded and the
    // test carries on; a reply that doesn't parse comes back as a default json::Value.
    json::Value ok(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_FALSE(a.error) << tool << " " << arguments << ": " << a.text;
        auto doc = json::parse(a.text);
        EXPECT_TRUE(doc.ok()) << a.text;
        return doc.ok() ? std::move(*doc) : json::Value();
    }
    // The counterpart of ok: the call must fail, and the raw message is returned for an exact or
    // partial comparison. If the call succeeds by mistake, the failure output shows the reply.
    std::string error(const std::string& tool, const std::string& arguments) {
        ToolAnswer a = call(tool, arguments);
        EXPECT_TRUE(a.error) << tool << " " << arguments << ": " << a.text;
        return a.text;
    }
    // The header is passed apart from the data rows, while the tools later see it as row 0.
    // Running the dispatcher until it parks lets work queued by the new sheet finish before a tool
    // call looks for it.
    void add_rows_sheet(const std::string& name, std::vector<std::string> header,
                        std::vector<std::vector<std::string>> rows) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.create_rows_sheet(name, header, rows, cx); });
        dispatcher->run_until_parked();
    }
    // Walks the panes in order and the tabs within them, so two snapshots compare equal only if
    // names, order and number of tabs all match. Tests use that to show that a call opened or
    // closed nothing.
    std::vector<std::string> tab_names() const {
        std::vector<std::string> out;
        for (const Pane& p : state().workspace.panes)
            for (const Tab& t : p.tabs) out.push_back(t.name);
        return out;
    }
    // A sheet's data rows as the tools read them, the header row left out.
    TextRows rows_of(const std::string& name) {
        // The lambda fills this by reference, so it must have run by the time with returns. The
        // ASSERT inside leaves just the lambda: if the sheet can't be read, the failure is
        // recorded and rows_of returns no rows.
        TextRows out;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            auto sheet = read_tool_sheet_columns(a, cx.app(), name);
            ASSERT_TRUE(sheet.ok()) << sheet.message();
            // Row 0 holds the column names, so copying starts one past the beginning. The ASSERT
            // above guards this, since the result has no rows to read when the lookup failed.
            out.assign(sheet->rows.begin() + 1, sheet->rows.end());
        });
        return out;
    }
    // The shared source sheet. Its last row repeats the second in full, id 3 has an empty amount,
    // and north occurs twice, which gives dedupe, fill and filter something to act on. Other tests
    // rely on its five rows and three columns, so a change here alters their expected counts.
    void sales() {
        add_rows_sheet("Sales", {"id", "region", "amount"},
                       {{"1", "north", "150"}, {"2", "south", "50"}, {"3", "north", ""}, {"4", "east", "300"},
                        {"2", "south", "50"}});
    }
};

// Runs the transforms one by one over the same two sheets and compares name, row count, columns
// and cells. Cases mix letter case in sheet names, as in "sales" or "regions", because the lookup
// ignores case.
TEST_F(AssistantTransform, EachTransformMakesItsSheet) {
    sales();
    add_rows_sheet("Regions", {"region", "manager"}, {{"north", "Ana"}, {"west", "Bo"}});
    struct Case {
        std::string tool;
        std::string arguments;
        std::string columns;
        TextRows rows;
    };
    // Empty cells reach the SQL as empty strings, not NULL: the derive case matches amount = ''
    // for id 3, and the filter needs NULLIF so that the cast meets NULL, whose comparison drops
    // the row. The apostrophe in O'Brien checks that a fill value survives being put into SQL. The
    // inner join drops south, east and west, and keeps the region column of both sides.
    const Case cases[] = {
        {"transform_filter", R"~({"sheet":"sales","predicate":"CAST(NULLIF(amount, '') AS DOUBLE) > 100"})~",
         R"~(["id","region","amount"])~", {{"1", "north", "150"}, {"4", "east", "300"}}},
        {"transform_select", R"~({"sheet":"Sales","columns":["amount",{"column":"region","as":"where"}]})~",
         R"~(["amount","where"])~", {{"150", "north"}, {"50", "south"}, {"", "north"}, {"300", "east"}, {"50", "south"}}},
        {"transform_dedupe", R"~({"sheet":"Sales","keys":["region"]})~", R"~(["id","region","amount"])~",
         {{"1", "north", "150"}, {"2", "south", "50"}, {"4", "east", "300"}}},
        {"transform_fillna", R"~({"sheet":"Sales","columns":["amount"],"value":"O'Brien"})~",
         R"~(["id","region","amount"])~",
         {{"1", "north", "150"}, {"2", "south", "50"}, {"3", "north", "O'Brien"}, {"4", "east", "300"}, {"2", "south", "50"}}},
        {"transform_fillna", R"~({"sheet":"Sales","value":"0"})~", R"~(["id","region","amount"])~",
         {{"1", "north", "150"}, {"2", "south", "50"}, {"3", "north", "0"}, {"4", "east", "300"}, {"2", "south", "50"}}},
        {"transform_derive", R"~({"sheet":"Sales","name":"big","expr":"CASE WHEN amount = '' THEN 'none' ELSE region END"})~",
         R"~(["id","region","amount","big"])~",
         {{"1", "north", "150", "north"}, {"2", "south", "50", "south"}, {"3", "north", "", "none"},
          {"4", "east", "300", "east"}, {"2", "south", "50", "south"}}},
        {"transform_union", R"~({"sheets":["Regions","regions"]})~", R"~(["region","manager"])~",
         {{"north", "Ana"}, {"west", "Bo"}, {"north", "Ana"}, {"west", "Bo"}}},
        {"transform_join", R"~({"left":"Sales","right":"Regions","on":"region","kind":"inner"})~",
         R"~(["id","region","amount","region","manager"])~",
         {{"1", "north", "150", "north", "Ana"}, {"3", "north", "", "north", "Ana"}}},
    };
    for (const Case& c : cases) {
        json::Value v = ok(c.tool, c.arguments);
        // With no new_sheet_name in the arguments, the result is named after its tool.
        const std::string name = c.tool + " result";
        EXPECT_EQ(v.find("name")->as_string(), name) << c.arguments;
        // The reported count leaves out the header row, as rows_of does, so both can be held
        // against the same expected rows.
        EXPECT_EQ(v.find("rows")->as_u64(), c.rows.size()) << c.arguments;
        EXPECT_EQ(json::to_string(*v.find("columns")), c.columns) << c.arguments;
        TextRows got = rows_of(name);
        // A dedupe keeps the sheet's order; a join's rows come in no
        // promised order.
        if (c.tool == "transform_join") std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.rows) << c.arguments;
        // Each result is closed again, so the next tool's name is free.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // Relies on the result having been opened as the active tab of the active pane;
            // otherwise this would close a source sheet. Without the close, the second
            // transform_fillna case would be named "transform_fillna result (2)" and fail the name
            // check.
            Pane& pane = a.workspace.panes[a.workspace.active_pane];
            a.close_tab(a.workspace.active_pane, pane.active, cx);
        });
        dispatcher->run_until_parked();
    }
    // The sources are as they were.
    EXPECT_EQ(rows_of("Sales").size(), 5u);
    // Id 3 is the row the fill cases changed in their results; its amount must still be empty in
    // the source.
    EXPECT_EQ(rows_of("Sales")[2], (std::vector<std::string>{"3", "north", ""}));
}

// A dedupe keeps each key's first row and the sheet's order of rows, also
// on a sheet large enough for DuckDB to sort and hash in parallel.
TEST_F(AssistantTransform, DedupeKeepsTheFirstRowOfEachKeyInSheetOrder) {
    std::vector<std::vector<std::string>> rows;
    // The first column runs 3, 4, 0, 1, 2 and repeats, so the order of first appearance differs
    // from sorted order and a sorted result would fail. The third column is the row's own index,
    // which shows which row of a group was kept: it must be 0 to 4.
    for (int i = 0; i < 200000; ++i) rows.push_back({std::to_string((i + 3) % 5), std::to_string(i % 997), std::to_string(i)});
    add_rows_sheet("Big", {"k", "g", "v"}, rows);
    json::Value keyed = ok("transform_dedupe", R"~({"sheet":"Big","keys":["k"]})~");
    EXPECT_EQ(rows_of(keyed.find("name")->as_string()),
              (TextRows{{"3", "0", "0"}, {"4", "1", "1"}, {"0", "2", "2"}, {"1", "3", "3"}, {"2", "4", "4"}}));
    EXPECT_EQ(json::to_string(*keyed.find("columns")), R"(["k","g","v"])");
    // Whole rows: the distinct (k, g) pairs in the order they first appear.
    json::Value whole = ok("transform_select", R"~({"sheet":"Big","columns":["k","g"],"new_sheet_name":"Pairs"})~");
    // The pairs sheet leaves out v, since v differs in each row and would make whole rows unique.
    // With no keys given, the dedupe compares whole rows.
    json::Value distinct = ok("transform_dedupe", R"~({"sheet":"Pairs"})~");
    const TextRows got = rows_of(distinct.find("name")->as_string());
    // 5 and 997 share no factor, so the pairs repeat after 5 * 997 = 4985 rows. The first 4985
    // rows are therefore all distinct and the result must be exactly those, which lets the loop
    // compute each expected row from its index.
    ASSERT_EQ(got.size(), 4985u);
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], (std::vector<std::string>{std::to_string((i + 3) % 5), std::to_string(i % 997)})) << i;
    EXPECT_EQ(whole.find("rows")->as_u64(), 200000u);
}

// A fill writes the value into empty cells and cells of spaces alone; every
// other cell keeps its text as it was, its spaces included.
TEST_F(AssistantTransform, FillTouchesOnlyEmptyCells) {
    // " 007" and "a b " carry spaces that trimming would lose, and "007" would also lose its zeros
    // if it were turned into a number. "   " and "" stand for the two kinds of cell that get
    // filled.
    add_rows_sheet("Codes", {"code", "note"}, {{" 007", "  "}, {"", "a b "}, {"   ", ""}, {"x", " y"}});
    // Shared by the next two calls: naming both columns and leaving columns out must give the same
    // result.
    const TextRows filled = {{" 007", "-"}, {"-", "a b "}, {"-", "-"}, {"x", " y"}};
    json::Value some = ok("transform_fillna", R"~({"sheet":"Codes","columns":["code","note"],"value":"-"})~");
    EXPECT_EQ(rows_of(some.find("name")->as_string()), filled);
    json::Value every = ok("transform_fillna", R"~({"sheet":"Codes","value":"-"})~");
    EXPECT_EQ(rows_of(every.find("name")->as_string()), filled);
    // With just note named, the empty and blank cells of code stay as they are, spaces included.
    json::Value one = ok("transform_fillna", R"~({"sheet":"Codes","columns":["note"],"value":"-"})~");
    EXPECT_EQ(rows_of(one.find("name")->as_string()),
              (TextRows{{" 007", "-"}, {"", "a b "}, {"   ", "-"}, {"x", " y"}}));
}

// Compares the whole reply as text, so the order of its fields counts too. The recipe holds the
// tool and its arguments.
TEST_F(AssistantTransform, ReplyNamesAndRecipe) {
    sales();
    json::Value v = ok("transform_filter", R"~({"sheet":"Sales","predicate":"region = 'north'"})~");
    EXPECT_EQ(json::to_string(v), R"~({"name":"transform_filter result","rows":2,"cols":3,"columns":["id","region",)~"
                                  R"~("amount"],"recipe":{"tool":"transform_filter","args":{"sheet":"Sales",)~"
                                  R"~("predicate":"region = 'north'"}}})~");
    // The first result is still open, so the same call again has to take the next free name.
    EXPECT_EQ(ok("transform_filter", R"~({"sheet":"Sales","predicate":"region = 'north'"})~").find("name")->as_string(),
              "transform_filter result (2)");
    // An exact clash takes a number; a name differing in case alone is free.
    EXPECT_EQ(ok("transform_filter", R"~({"sheet":"Sales","predicate":"1=1","new_sheet_name":"Sales"})~")
                  .find("name")->as_string(),
              "Sales (2)");
    EXPECT_EQ(ok("transform_filter", R"~({"sheet":"Sales","predicate":"1=1","new_sheet_name":"SALES"})~")
                  .find("name")->as_string(),
              "SALES");
    // Checks the tab itself, not just the name in the reply: exactly one tab carries the numbered
    // name.
    const std::vector<std::string> names = tab_names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "Sales (2)"), 1);
}

// A blank sheet name asked for counts as none: the result sheet takes the
// tool's own name, never an empty tab label.
TEST_F(AssistantTransform, ABlankNewSheetNameGivesTheToolsName) {
    // Both rounds leave their result open, so the second is expected to carry a number after the
    // tool's name. That is why the check below uses rfind at position 0, a test for a prefix,
    // instead of equality.
    sales();
    for (const char* blank : {"", "  "}) {
        const json::Value v = ok("transform_select", R"~({"sheet":"Sales","columns":["id"],"new_sheet_name":")~" +
                                                          std::string(blank) + R"~("})~");
        EXPECT_EQ(v.find("name")->as_string().rfind("transform_select result", 0), 0u) << json::to_string(v);
        // The reply must give the name the tab really got, and the new sheet must be the active
        // one.
        EXPECT_EQ(state().workspace.active_tab()->name, v.find("name")->as_string());
    }
    const std::vector<std::string> names = tab_names();
    EXPECT_EQ(std::count_if(names.begin(), names.end(), [](const std::string& n) { return sheetcore::trim(n).empty(); }),
              0);
}

TEST_F(AssistantTransform, DryRunChangesNothing) {
    sales();
    const auto before = tab_names();
    // Taken after sales(), since adding a sheet may itself change the flag; what matters is that
    // the dry run leaves it as it was.
    const bool dirty = state().project.dirty;
    // The predicate matches no row, yet the columns are still listed. The reply carries dry_run
    // where a real run gives the name, and the recipe leaves dry_run out.
    json::Value v = ok("transform_filter", R"~({"sheet":"Sales","predicate":"region = 'nowhere'","dry_run":true})~");
    EXPECT_EQ(json::to_string(v), R"~({"dry_run":true,"rows":0,"cols":3,"columns":["id","region","amount"],)~"
                                  R"~("recipe":{"tool":"transform_filter","args":{"sheet":"Sales","predicate":)~"
                                  R"~("region = 'nowhere'"}}})~");
    // Listing a sheet twice counts its rows twice: 5 + 5 = 10.
    EXPECT_EQ(ok("transform_union", R"~({"sheets":["Sales","Sales"],"dry_run":true})~").find("rows")->as_u64(), 10u);
    EXPECT_EQ(tab_names(), before);
    EXPECT_EQ(state().project.dirty, dirty);
}

// Double quotes in a sheet name must survive both the JSON arguments and the lookup, which ignores
// case here as well.
TEST_F(AssistantTransform, QuotedSheetNames) {
    add_rows_sheet("My \"best\" sheet", {"v"}, {{"1"}, {"2"}});
    EXPECT_EQ(ok("transform_filter", R"~({"sheet":"my \"BEST\" sheet","predicate":"v = '2'","dry_run":true})~")
                  .find("rows")->as_u64(),
              1u);
}

// Covers refusals made before any SQL runs, refusals by the database, and plain mistakes in names.
// The tabs are compared at the end, so a failed call must not leave a sheet behind.
TEST_F(AssistantTransform, RefusalsAndDatabaseErrors) {
    sales();
    const auto before = tab_names();
    const std::string semicolon = "Semicolons are not allowed in transform expressions (multi-statement)";
    EXPECT_EQ(error("transform_filter", R"~({"sheet":"Sales","predicate":"1=1; DROP TABLE Sales"})~"), semicolon);
    // The name is found inside a nested subquery, so the scan covers the whole expression and not
    // just its start.
    EXPECT_EQ(error("transform_derive", R"~({"sheet":"Sales","name":"x","expr":"(SELECT count(*) FROM read_csv('/etc/passwd'))"})~"),
              "SQL keyword `read_csv` is not allowed in transform expressions");
    EXPECT_EQ(error("transform_join", R"~({"left":"Sales","right":"Sales","on":"id","kind":"cross"})~"),
              "Unknown join kind: cross");
    // Past the word scan, the scratch database itself opens no file.
    const std::pair<std::string, std::string> escapes[] = {
        {R"~(EXISTS (SELECT 1 FROM \"read_csv\"('/etc/passwd')))~", "disabled"},
        {R"~(EXISTS (SELECT 1 FROM read_text('/etc/passwd')))~", "disabled"},
        {R"~(EXISTS (SELECT 1 FROM '/etc/passwd'))~", "does not exist"},
    };
    // These predicates get through the word scan, so the message comes from DuckDB. Just a
    // fragment is compared, as the rest of the wording belongs to the database: a file function
    // answers "disabled", while a path used as a table answers "does not exist".
    for (const auto& [predicate, reason] : escapes) {
        const std::string e =
            error("transform_filter", R"~({"sheet":"Sales","predicate":")~" + predicate + R"~("})~");
        EXPECT_NE(e.find(reason), std::string::npos) << predicate << ": " << e;
    }
    EXPECT_EQ(error("transform_filter", R"~({"sheet":"Nope","predicate":"1=1"})~"), "Sheet 'Nope' not found");
    // The database's own message is passed on, so the caller can see which column was wrong.
    EXPECT_NE(error("transform_derive", R"~({"sheet":"Sales","name":"x","expr":"no_such_column + 1"})~").find("no_such_column"),
              std::string::npos);
    EXPECT_EQ(tab_names(), before);
}

// Checks edges, the bucket of each row, counts and labels for the three strategies. A bucket
// includes its lower edge and excludes its upper one, except the last, which includes both.
TEST_F(AssistantTransform, BinStrategies) {
    // In v just 0, 5 and 10 can be binned; the empty cell, the text and the infinity can't. AB
    // holds five 1s and a single 2, for the quantile case.
    add_rows_sheet("Nums", {"label", "AB", "v"},
                   {{"a", "1", "0"}, {"b", "1", "5"}, {"c", "1", "10"}, {"d", "1", ""}, {"e", "2", "abc"}, {"f", "1", "inf"}});
    const auto before = tab_names();
    // bucket has one entry per row, header included, and 18446744073709551615, the largest
    // unsigned 64-bit value, marks a row in no bucket. Here 0 goes to bucket 0, and 5 and 10 to
    // bucket 1. n_missing is 4: the header, "", "abc" and "inf". The sheet name comes back as the
    // sheet spells it, not as it was asked for.
    json::Value v = ok("transform_bin", R"~({"sheet":"nums","column":"v","n":2})~");
    // The header row is a row without a number too.
    EXPECT_EQ(json::to_string(v),
              R"~({"edges":[0.0,5.0,10.0],"bucket":[18446744073709551615,0,1,1,18446744073709551615,)~"
              R"~(18446744073709551615,18446744073709551615],"counts":[1,2],"n_missing":4,"labels":)~"
              R"~(["[0.0000, 5.0000)","[5.0000, 10.0000]"],"sheet":"Nums","column":"v","recipe":{"tool":"transform_bin",)~"
              R"~("args":{"sheet":"Nums","column":"v","strategy":{"kind":"equal_width","n":2}}}})~");
    struct Case {
        std::string arguments;
        std::string edges, buckets, counts, labels;
    };
    // "C" addresses v by its column letter. With edges 0, 5, 5, 10 the middle bucket is empty by
    // definition, so 5 goes to bucket 2. With edges 1 and 6, the values 0 and 10 lie outside and
    // count as missing. The quantile edges of 1, 1, 1, 1, 1, 2 are 1 up to the last, so all six
    // values land in bucket 3. The final case shows that equal_width ignores an edges argument.
    const Case cases[] = {
        {R"~({"sheet":"Nums","column":"C","strategy":"edges","edges":[0,5,5,10]})~", "[0.0,5.0,5.0,10.0]",
         "[18446744073709551615,0,2,2,18446744073709551615,18446744073709551615,18446744073709551615]", "[1,0,2]",
         R"~(["[0.0000, 5.0000)","[5.0000, 5.0000)","[5.0000, 10.0000]"])~"},
        {R"~({"sheet":"Nums","column":"v","strategy":"edges","edges":[1,6]})~", "[1.0,6.0]",
         "[18446744073709551615,18446744073709551615,0,18446744073709551615,18446744073709551615,"
         "18446744073709551615,18446744073709551615]",
         "[1]", R"~(["[1.0000, 6.0000]"])~"},
        // A header named like letters is a header first.
        {R"~({"sheet":"Nums","column":"ab","strategy":"quantile","n":4})~", "[1.0,1.0,1.0,1.0,2.0]",
         "[18446744073709551615,3,3,3,3,3,3]", "[0,0,0,6]",
         R"~(["[1.0000, 1.0000)","[1.0000, 1.0000)","[1.0000, 1.0000)","[1.0000, 2.0000]"])~"},
        {R"~({"sheet":"Nums","column":"ab","strategy":"equal_width","n":10,"edges":[0]})~", "[1.0,1.1,1.2,1.3,1.4,1.5,1.6,1.7,1.8,1.9,2.0]",
         "[18446744073709551615,0,0,0,0,9,0]", "[5,0,0,0,0,0,0,0,0,1]", ""},
    };
    for (const Case& c : cases) {
        json::Value r = ok("transform_bin", c.arguments);
        EXPECT_EQ(json::to_string(*r.find("edges")), c.edges) << c.arguments;
        EXPECT_EQ(json::to_string(*r.find("bucket")), c.buckets) << c.arguments;
        EXPECT_EQ(json::to_string(*r.find("counts")), c.counts) << c.arguments;
        // An empty labels string means the case doesn't check them.
        if (!c.labels.empty()) EXPECT_EQ(json::to_string(*r.find("labels")), c.labels) << c.arguments;
    }
    // The recipe turns the flat arguments into one strategy object with a kind, and writes the
    // edges as doubles. The column stays "C" as given.
    EXPECT_EQ(json::to_string(*ok("transform_bin", R"~({"sheet":"Nums","column":"C","strategy":"edges","edges":[0,5,5,10]})~")
                                   .find("recipe")),
              R"~({"tool":"transform_bin","args":{"sheet":"Nums","column":"C","strategy":{"kind":"edges","edges":[0.0,5.0,5.0,10.0]}}})~");
    // Binning just answers; it opens no sheet.
    EXPECT_EQ(tab_names(), before);
}

// Equal-width edges are the points their labels show: 0 to 1 in ten
// buckets puts 0.3, 0.6 and 0.7 into the buckets labelled from them, where
// edges of i times the width (0.30000000000000004, 0.6000000000000001,
// 0.7000000000000001) put each into the bucket before; 1 shares the last.
// A span past the largest double still gives finite edges.
TEST_F(AssistantTransform, EqualWidthEdgesAreTheirLabels) {
    std::vector<std::vector<std::string>> rows;
    for (const char* v : {"0", "0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1"}) rows.push_back({v});
    add_rows_sheet("Tenths", {"v"}, rows);
    // Eleven values go into ten buckets: the last is shared by 0.9 and 1, hence its count of 2.
    // bucket has twelve entries because the header row comes first.
    json::Value v = ok("transform_bin", R"~({"sheet":"Tenths","column":"v","n":10})~");
    EXPECT_EQ(json::to_string(*v.find("edges")), "[0.0,0.1,0.2,0.3,0.4,0.5,0.6,0.7,0.8,0.9,1.0]");
    EXPECT_EQ(json::to_string(*v.find("bucket")), "[18446744073709551615,0,1,2,3,4,5,6,7,8,9,9]");
    EXPECT_EQ(json::to_string(*v.find("counts")), "[1,1,1,1,1,1,1,1,1,2]");
    EXPECT_EQ(v.find("labels")->as_array().at(3).as_string(), "[0.3000, 0.4000)");
    // 1e308 minus -1e308 is 2e308, which overflows a double to infinity, so a width taken from
    // that difference would spoil the edges. The four buckets are 5e307 wide: -1e308 falls in the
    // first, 0 in the third and 1e308 in the last.
    add_rows_sheet("Wide", {"v"}, {{"-1e308"}, {"1e308"}, {"0"}});
    v = ok("transform_bin", R"~({"sheet":"Wide","column":"v","n":4})~");
    EXPECT_EQ(json::to_string(*v.find("edges")), "[-1e308,-5e307,0.0,5e307,1e308]");
    EXPECT_EQ(json::to_string(*v.find("counts")), "[1,0,1,1]");
}

TEST_F(AssistantTransform, BinEqualValuesAndRefusals) {
    add_rows_sheet("Same", {"v", "w", "t"}, {{"3", "0.5", "x"}, {"3", "0.5", "y"}});
    // With equal values the result is a single bucket holding them all, even though its two edges
    // print the same.
    json::Value v = ok("transform_bin", R"~({"sheet":"Same","column":"v"})~");
    EXPECT_EQ(json::to_string(*v.find("edges")), "[3.0,3.0]");
    EXPECT_EQ(json::to_string(*v.find("counts")), "[2]");
    EXPECT_EQ(json::to_string(*v.find("labels")), R"~(["[3.0000, 3.0000]"])~");
    // The upper edge lies 2^-52 above 0.5. At 3, neighbouring doubles are 2^-51 apart, so the same
    // step would round back to 3, which agrees with the edges [3.0,3.0] above.
    EXPECT_EQ(json::to_string(*ok("transform_bin", R"~({"sheet":"Same","column":"w"})~").find("edges")),
              "[0.5,0.5000000000000002]");
    // Edges over a column without numbers: every row missing, no error.
    EXPECT_EQ(json::to_string(*ok("transform_bin", R"~({"sheet":"Same","column":"t","strategy":"edges","edges":[0,1]})~")
                                   .find("counts")),
              "[0]");
    struct Case {
        std::string arguments, message;
    };
    // One case per refusal, with the exact message. Edges [2,1] go down and are refused, whereas
    // equal neighbours such as 5, 5 are accepted in BinStrategies. Column t holds text alone, so
    // strategies that derive edges from the data have nothing to start from.
    const Case cases[] = {
        {R"~({"sheet":"Gone","column":"v"})~", "Sheet 'Gone' not found"},
        {R"~({"sheet":"Same","column":"n0pe"})~", "Column 'n0pe' not found"},
        {R"~({"sheet":"Same","column":"v","n":0})~", "EqualWidth needs n >= 1"},
        {R"~({"sheet":"Same","column":"v","strategy":"quantile","n":0})~", "Quantile needs n >= 1"},
        {R"~({"sheet":"Same","column":"v","strategy":"edges","edges":[1]})~", "Edges needs at least two edges"},
        {R"~({"sheet":"Same","column":"v","strategy":"edges","edges":[2,1]})~", "Edges must be non-decreasing"},
        {R"~({"sheet":"Same","column":"t"})~", "no finite values to bin"},
        {R"~({"sheet":"Same","column":"t","strategy":"quantile"})~", "no finite values to bin"},
    };
    for (const Case& c : cases) EXPECT_EQ(error("transform_bin", c.arguments), c.message) << c.arguments;
    // Without a sheet argument the tool takes the active tab. The new paper tab is now active and
    // is no table, so the call must fail instead of falling back to "Same".
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    EXPECT_EQ(error("transform_bin", R"~({"column":"v"})~"), "No active Table sheet");
}

// A bucket count far beyond any use is refused with a message; it is
// never allocated, and the window goes on answering.
TEST_F(AssistantTransform, AHugeBucketCountIsRefused) {
    add_rows_sheet("Values", {"v"}, {{"1"}, {"2"}, {"7"}});
    for (const char* strategy : {"equal_width", "quantile"}) {
        // The messages spell the strategy differently from the argument, so the expected prefix is
        // chosen here.
        const std::string name = std::string(strategy) == "quantile" ? "Quantile" : "EqualWidth";
        // The counts are one past the limit, a very large one, and the largest unsigned 64-bit
        // value, on which an n + 1 for the number of edges would wrap to 0.
        for (const char* n : {"10001", "1000000000000", "18446744073709551615"})
            EXPECT_EQ(error("transform_bin", std::string(R"({"column":"v","strategy":")") + strategy + R"(","n":)" + n + "}"),
                      name + " needs n <= 10000")
                << strategy << " " << n;
        // The limit itself is accepted, though the sheet has just three values: 10000 buckets come
        // back, most of them empty. As this follows the refusals, it also shows that the server
        // still answers.
        json::Value v = ok("transform_bin", std::string(R"({"column":"v","strategy":")") + strategy + R"(","n":10000})");
        const json::Value* counts = v.find("counts");
        ASSERT_TRUE(counts && counts->is_array()) << strategy;
        EXPECT_EQ(counts->as_array().size(), 10000u) << strategy;
    }
}

}  // namespace
}  // namespace vantorix::testing
