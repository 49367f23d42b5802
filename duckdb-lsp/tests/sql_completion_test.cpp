/*
 * Runs SQL completion on short statements over a small in-memory catalogue and compares the
 * labels, the inserted texts and the ranges they replace. The Shop fixture fills the catalogue
 * anew for each test, and a test that needs other names swaps the whole set through replace before
 * its first request. Requests mostly go through at_end; the test of odd cursor offsets calls
 * complete_sql itself. Expected results depend on order: columns or tables as the catalogue lists
 * them, then functions, then keywords. The last two tests need no catalogue and check the typing
 * trigger and the ends of the fixed candidate lists.
 */
#include "duckdb-lsp/sql_completion.h"

#include <gtest/gtest.h>

#include "duckdb-lsp/sql_candidates.h"

namespace duckdb_lsp {
namespace {

// Leaves unquoted_case at AsWritten and identifier_quote at the double quote; a test of a folding
// or backtick warehouse sets those fields on the result. The schema comes last, after the sheet
// flag, so a table with a schema but no source must spell out both arguments before it.
CatalogTable table(std::string name, std::vector<CatalogColumn> cols, std::string source = "", bool sheet = false,
                   std::string schema = "") {
    CatalogTable t;
    t.name = std::move(name);
    t.columns = std::move(cols);
    t.source = std::move(source);
    t.is_sheet = sheet;
    t.schema = std::move(schema);
    return t;
}

// orders (id, customer_id) from a warehouse, the sheet Sales (id, region).
struct Shop : ::testing::Test {
    SqlCatalog catalog;
    Shop() {
        // The order matters: orders comes first, so its "integer" is the type shown for the id
        // column that both tables have, and its columns precede region.
        catalog.replace({table("orders", {{"id", "integer"}, {"customer_id", "integer"}}, "", false, "public"),
                         table("Sales", {{"id", "BIGINT"}, {"region", "VARCHAR"}}, "", true)});
    }
    // The cursor is a byte offset, so text.size() stands after the last character even when the
    // text holds multi-byte ones.
    std::vector<SqlCompletionItem> at_end(std::string_view text) { return complete_sql(catalog, text, text.size()); }
};

// Keeps the order of the items, so comparing the result with a list checks the ranking as well as
// the content.
std::vector<std::string> labels(const std::vector<SqlCompletionItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
}

size_t count_kind(const std::vector<SqlCompletionItem>& items, CompletionKind k) {
    size_t n = 0;
    for (const auto& i : items) n += i.kind == k;
    return n;
}

TEST_F(Shop, ColumnPositionGroupsByNameThenEveryFunction) {
    // These reach the column position in different ways: after a listed word in either case
    // (SELECT, AND), or after a comma, with or without a blank behind it. The word under the
    // cursor is empty in all four, and an empty prefix matches every candidate.
    for (std::string_view text : {"SELECT ", "select id, ", "SELECT a FROM orders WHERE x = 1 AND ", "SELECT a,b,"}) {
        auto items = at_end(text);
        // The catalogue has four columns, but the two named id share one item, which leaves 3. The
        // 237 is the declared size of SQL_FUNCTIONS and has to change along with it.
        ASSERT_EQ(items.size(), 3u + 237u) << text;
        EXPECT_EQ(labels(items)[0], "id");
        EXPECT_EQ(labels(items)[1], "customer_id");
        EXPECT_EQ(labels(items)[2], "region");
        EXPECT_EQ(items[0].documentation, std::optional<std::string>("orders.id, Sales.id"));
        EXPECT_EQ(items[0].detail, std::optional<std::string>("integer")) << "the first occurrence's type";
        EXPECT_EQ(items[0].kind, CompletionKind::Field);
        EXPECT_EQ(count_kind(items, CompletionKind::Keyword), 0u) << text;
        EXPECT_EQ(count_kind(items, CompletionKind::Class), 0u) << text;
        EXPECT_EQ(items[3].label, "COUNT(");
        EXPECT_EQ(items.back().label, "TS_RANK_CD(");
    }
}

TEST_F(Shop, Positions) {
    // A word at offset 0 is in the general position, so "co" gives functions and then keywords, by
    // rank. After "a = " or "count(" the last token is in neither word list, and an empty word in
    // the general position offers nothing. In "public.or" the qualifier is compared with table
    // names, not schemas, so the whole dotted word becomes the table prefix and matches none.
    const struct {
        const char* text;
        std::vector<std::string> want;
    } cases[] = {
        {"SELECT * FROM ", {"orders", "Sales"}},
        {"SELECT * FROM or", {"orders"}},
        {"select * from OR", {"orders"}},
        {"co", {"COUNT(", "COUNT(DISTINCT ", "CORR(", "COVAR_POP(", "COALESCE(", "CONCAT(", "COS(", "CONCAT_WS(",
                "COPY", "COMMIT"}},
        {"sel", {"SELECT"}},
        {"SELECT a FROM t WHERE a = ", {}},
        {"SELECT count(", {}},
        {"", {}},
        {"SELECT * FROM public.or", {}},
        {"SELECT nosuch.x", {}},
        {"SELECT orders.cu", {"customer_id"}},
        {"SELECT orders.", {"id", "customer_id"}},
        {"SELECT * FROM t JOIN S", {"Sales"}},
        {"UPDATE ", {"orders", "Sales"}},
    };
    for (const auto& c : cases) EXPECT_EQ(labels(at_end(c.text)), c.want) << '"' << c.text << '"';
}

TEST_F(Shop, TableItemsQuoteSheetsOnlyAndNameTheirSource) {
    // Two tables share the name orders on purpose: tables are not merged by name as columns are,
    // so both are offered, told apart by their source. The last two have no source, which makes
    // the detail fall back to the schema and then to "sheet".
    catalog.replace({table("orders", {}, "pg"), table("orders", {}, "wh"), table("He said \"hi\"", {}, "", true),
                     table("plain", {}), table("events", {}, "", false, "analytics")});
    auto items = at_end("SELECT * FROM ");
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0].detail, std::optional<std::string>("pg"));
    EXPECT_EQ(items[1].detail, std::optional<std::string>("wh"));
    EXPECT_EQ(items[0].text_edit.new_text, "orders");
    // A sheet's name is quoted even when it would read bare; here the quotes inside it are doubled
    // too.
    EXPECT_EQ(items[2].text_edit.new_text, "\"He said \"\"hi\"\"\"");
    EXPECT_EQ(items[2].detail, std::optional<std::string>("sheet"));
    EXPECT_EQ(items[3].detail, std::optional<std::string>("sheet")) << "neither source nor schema";
    EXPECT_EQ(items[4].detail, std::optional<std::string>("analytics"));
    EXPECT_EQ(items[0].kind, CompletionKind::Class);
}

TEST_F(Shop, DottedWordReplacesTheMemberOnly) {
    const std::string text = "SELECT\n  orders.cu";
    auto items = at_end(text);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text_edit.new_text, "customer_id");
    EXPECT_EQ(items[0].text_edit.start, (lsp_util::Position{1, 9}));
    EXPECT_EQ(items[0].text_edit.end, (lsp_util::Position{1, 11}));
    EXPECT_EQ(items[0].documentation, std::optional<std::string>("orders.customer_id"));

    // A plain word replaces itself whole, counted in UTF-16 units.
    auto word = at_end("SELECT é, re");
    ASSERT_FALSE(word.empty());
    EXPECT_EQ(word[0].label, "region");
    // The é takes two bytes but one UTF-16 unit, so "re" starts at byte 11 and at character 10.
    EXPECT_EQ(word[0].text_edit.start, (lsp_util::Position{0, 10}));
    EXPECT_EQ(word[0].text_edit.end, (lsp_util::Position{0, 12}));
}

// Names that are not plain identifiers (a blank, a hyphen, a quote, a
// leading digit) go in quoted, wherever they are completed; a quoted name
// before a full stop, as a sheet's is inserted, still offers its columns;
// and a name begun with its opening quote completes from what follows it.
TEST_F(Shop, NamesThatNeedQuotesAreInsertedQuoted) {
    catalog.replace({table("order items", {{"unit price", "REAL"}, {"qty", "INTEGER"}}, "lite"),
                     table("orders", {{"2nd", ""}, {"customer-id", ""}, {"région", ""}, {"_x$1", ""}}, "lite"),
                     table("Sales 2024", {{"Order Date", "DATE"}, {"region", "VARCHAR"}}, "", true),
                     table("He said \"hi\"", {{"say \"x\"", ""}}, "", true)});
    struct Case {
        const char* text;
        std::vector<std::pair<std::string, std::string>> want;  // label, inserted text
        // An opening quote counts, as the inserted text brings its own: "Sa with its quote is 3.
        // So does each byte of é, which makes "ré" 3 as well. After a full stop the count covers
        // the member alone, 0 when nothing is typed yet.
        size_t replaced;  // bytes before the cursor that the items replace
    };
    // A blank ends a word, so in "Sales 2024".Or the word under the cursor is just 2024".Or, and
    // the qualifier is found by reading back from the full stop to its opening quote. Doubled
    // quotes on the way are read as one, which lets the He said "hi" sheet match.
    const Case cases[] = {
        {"SELECT * FROM ord",
         {{"order items", "\"order items\""}, {"orders", "orders"}}, 3},
        {"SELECT * FROM \"Sa", {{"Sales 2024", "\"Sales 2024\""}}, 3},
        {"SELECT * FROM \"or", {{"order items", "\"order items\""}, {"orders", "\"orders\""}}, 3},
        {"SELECT un", {{"unit price", "\"unit price\""}, {"UNNEST(", "UNNEST("}}, 2},
        {"SELECT a, 2", {{"2nd", "\"2nd\""}}, 1},
        {"SELECT cu", {{"customer-id", "\"customer-id\""}}, 2},
        {"SELECT ré", {{"région", "région"}}, 3},
        {"SELECT _", {{"_x$1", "_x$1"}}, 1},
        {"SELECT \"Or", {{"Order Date", "\"Order Date\""}}, 3},
        {"SELECT \"re", {{"region", "\"region\""}}, 3},
        {"SELECT orders.cu", {{"customer-id", "\"customer-id\""}}, 2},
        {"SELECT \"orders\".2", {{"2nd", "\"2nd\""}}, 1},
        {"SELECT \"Sales 2024\".Or", {{"Order Date", "\"Order Date\""}}, 2},
        {"SELECT \"Sales 2024\".", {{"Order Date", "\"Order Date\""}, {"region", "region"}}, 0},
        {"SELECT x FROM t WHERE \"order items\".u", {{"unit price", "\"unit price\""}}, 1},
        {"SELECT \"He said \"\"hi\"\"\".", {{"say \"x\"", "\"say \"\"x\"\"\""}}, 0},
        {"SELECT \"nosuch thing\".x", {}, 0},
        {"SELECT \"co", {}, 0},
    };
    for (const Case& c : cases) {
        const std::string_view text = c.text;
        auto items = at_end(text);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& i : items) {
            // Functions that share the prefix may follow the columns, so the comparison stops
            // after as many items as the case lists.
            if (got.size() == c.want.size()) break;
            got.emplace_back(i.label, i.text_edit.new_text);
        }
        EXPECT_EQ(got, c.want) << text;
        // With nothing wanted, the loop above stops at once and got stays empty whatever came
        // back, so the items themselves are checked here.
        if (c.want.empty()) {
            EXPECT_TRUE(items.empty()) << text;
            continue;
        }
        const auto start = lsp_util::offset_to_position(text, text.size() - c.replaced);
        // Covers all returned items, including those beyond the listed ones, since one request
        // replaces one range.
        for (const auto& i : items) EXPECT_EQ(i.text_edit.start, start) << text << " / " << i.label;
    }
    EXPECT_EQ(count_kind(at_end("SELECT \"re"), CompletionKind::Function), 0u) << "no function is a quoted name";
}

// A warehouse that folds names written without quotes (PostgreSQL to lower
// case, Snowflake to upper case) gets the names that folding would change
// quoted; the others, sheets' columns among them, stay as they are.
TEST_F(Shop, NamesTheWarehouseWouldFoldAreInsertedQuoted) {
    // Orders and orders differ in case alone and both match "Or"; the table listed first is the
    // one the cases read at index 0. Lower-case folding would change Orders and createdAt, but not
    // id or total.
    CatalogTable pg = table("Orders", {{"createdAt", ""}, {"id", ""}}, "pg");
    pg.unquoted_case = UnquotedCase::Lower;
    CatalogTable pg_plain = table("orders", {{"total", ""}}, "pg");
    pg_plain.unquoted_case = UnquotedCase::Lower;
    CatalogTable sf = table("EVENTS", {{"ID", ""}, {"mixedCase", ""}}, "sf");
    sf.unquoted_case = UnquotedCase::Upper;
    catalog.replace({pg, pg_plain, sf, table("Sheet", {{"Total", ""}}, "", true),
                     table("Lite", {{"Amount", ""}}, "lite")});
    // A qualifier matches without regard to case, so "Orders.i" searches both tables, and just the
    // first has an id. For "to", total and the sheet's Total are separate items because grouping
    // respects case, and the warehouse's comes first.
    const struct {
        const char* text;
        const char* label;
        const char* inserted;
    } cases[] = {
        {"SELECT * FROM Or", "Orders", "\"Orders\""},
        {"SELECT * FROM EV", "EVENTS", "EVENTS"},
        {"SELECT * FROM Li", "Lite", "Lite"},
        {"SELECT cr", "createdAt", "\"createdAt\""},
        {"SELECT Orders.i", "id", "id"},
        {"SELECT \"Orders\".c", "createdAt", "\"createdAt\""},
        {"SELECT EVENTS.I", "ID", "ID"},
        {"SELECT mi", "mixedCase", "\"mixedCase\""},
        {"SELECT Am", "Amount", "Amount"},
        {"SELECT \"Sheet\".T", "Total", "Total"},
        {"SELECT to", "total", "total"},
    };
    for (const auto& c : cases) {
        auto items = at_end(c.text);
        ASSERT_FALSE(items.empty()) << c.text;
        EXPECT_EQ(items[0].label, c.label) << c.text;
        EXPECT_EQ(items[0].text_edit.new_text, c.inserted) << c.text;
    }
}

// A name that is a keyword is no name without quotes: "order" or "from"
// bare ends the statement in a syntax error, and "null", "true" or "false"
// read as those values in every row (PostgreSQL reads "user" as the
// session's role). Such names of sheets' columns and of warehouse tables
// and their columns come in quoted, in BigQuery between backticks (a
// double-quoted text is a string there); a word that only contains a
// keyword stays bare.
TEST_F(Shop, NamesThatAreKeywordsAreInsertedQuoted) {
    CatalogTable pg = table("select", {{"user", ""}, {"ordered", ""}}, "pg");
    pg.unquoted_case = UnquotedCase::Lower;
    CatalogTable bq = table("Group", {{"my col", ""}, {"Order", ""}, {"rows", ""}}, "bq");
    // Changes the mark alone, not the decision to quote: "my col" is quoted for its blank and
    // Group and Order as keywords, while rows stays bare.
    bq.identifier_quote = '`';
    catalog.replace({table("Sheet", {{"order", "VARCHAR"}, {"Null", "BIGINT"}, {"true", ""}, {"fromage", ""}}, "", true),
                     pg, bq, table("lite", {{"left", ""}, {"Year", ""}}, "lite")});
    // The keyword check lowers the name first, so Null counts as null, and it compares whole
    // names, so fromage and ordered pass. For "ord" three columns match: order, ordered and Order;
    // the sheet's order is first in the catalogue. Typing "ordere" leaves ordered alone.
    const struct {
        const char* text;
        const char* label;
        const char* inserted;
    } cases[] = {
        {"SELECT ord", "order", "\"order\""},
        {"SELECT Nu", "Null", "\"Null\""},
        {"SELECT tr", "true", "\"true\""},
        {"SELECT fr", "fromage", "fromage"},
        {"SELECT \"Sheet\".o", "order", "\"order\""},
        {"SELECT * FROM sel", "select", "\"select\""},
        {"SELECT us", "user", "\"user\""},
        {"SELECT ordere", "ordered", "ordered"},
        {"SELECT * FROM Gr", "Group", "`Group`"},
        {"SELECT my", "my col", "`my col`"},
        {"SELECT Group.O", "Order", "`Order`"},
        {"SELECT ro", "rows", "rows"},
        {"SELECT le", "left", "\"left\""},
        {"SELECT Ye", "Year", "Year"},
    };
    for (const auto& c : cases) {
        auto items = at_end(c.text);
        ASSERT_FALSE(items.empty()) << c.text;
        EXPECT_EQ(items[0].label, c.label) << c.text;
        EXPECT_EQ(items[0].text_edit.new_text, c.inserted) << c.text;
    }
}

TEST_F(Shop, ColumnsDifferingInCaseStayApart) {
    // The prefix "i" matches either case, but names are grouped by exact spelling: Id stands
    // alone, while the id of a and the id of b share one item. That item keeps the type from a,
    // where the name occurs first.
    catalog.replace({table("a", {{"Id", "text"}, {"id", "int"}}), table("b", {{"id", "bigint"}})});
    auto items = at_end("SELECT i");
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items[0].label, "Id");
    EXPECT_EQ(items[1].label, "id");
    EXPECT_EQ(items[1].detail, std::optional<std::string>("int"));
    EXPECT_EQ(items[1].documentation, std::optional<std::string>("a.id, b.id"));
    EXPECT_EQ(items[2].label, "IFNULL(") << "then the functions, in list order";
}

TEST_F(Shop, CursorInsideACharacterOrPastTheEnd) {
    const std::string text = "SELECT * FROM or\xC3\xA9";
    // An offset past the end is cut back to the text's 18 bytes, so the word is the whole "oré".
    EXPECT_EQ(labels(complete_sql(catalog, text, 1000)), std::vector<std::string>{}) << "oré names no table";
    // The cursor in the middle of é moves back before it.
    EXPECT_EQ(labels(complete_sql(catalog, text, text.size() - 1)), std::vector<std::string>{"orders"});
}

TEST_F(Shop, UnlimitedCatalogueKeepsCatalogueOrder) {
    std::vector<CatalogTable> many;
    for (int i = 0; i < 300; ++i) many.push_back(table("t" + std::to_string(i), {}));
    catalog.replace(std::move(many));
    // The token before the word decides the position, so FROM needs no SELECT ahead of it.
    auto items = at_end("FROM t");
    ASSERT_EQ(items.size(), 300u);
    // In alphabetical order t99 would come last; t299 shows that the sort by kind keeps items of
    // equal rank in catalogue order.
    EXPECT_EQ(items[299].label, "t299");
}

TEST(SqlCompletionTrigger, FirstCharacterOfTheInsertion) {
    // The first character decides, so ")x" asks for nothing although a letter follows. A blank and
    // a tab count but a line break does not. Outside ASCII, é passes as a letter, while the
    // no-break space (C2 A0) and the em dash (E2 80 94) are turned down.
    const struct {
        const char* inserted;
        bool want;
    } cases[] = {{"", true},   {"a", true},  {"Z", true},  {"7", true},   {"_", true},  {".", true},
                 {" ", true},  {"\t", true}, {"\"", true}, {"é", true},   {"(", false}, {",", false},
                 {"=", false}, {"\n", false}, {")x", false}, {"\xC2\xA0", false}, {"\xE2\x80\x94", false}};
    for (const auto& c : cases) EXPECT_EQ(sql_completion_trigger(c.inserted), c.want) << '"' << c.inserted << '"';
}

// The array types fix the sizes, and an initialiser with too few entries would still compile,
// leaving empty strings at the end. Checking the last entry of both lists catches that.
TEST(SqlCandidates, ListSizesAndEnds) {
    EXPECT_EQ(SQL_KEYWORDS.front(), "SELECT");
    EXPECT_EQ(SQL_KEYWORDS.back(), "SESSION_USER");
    EXPECT_EQ(SQL_FUNCTIONS.front(), "COUNT(");
    EXPECT_EQ(SQL_FUNCTIONS.back(), "TS_RANK_CD(");
}

}  // namespace
}  // namespace duckdb_lsp
