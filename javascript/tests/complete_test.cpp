// The macro editor's completion and hover, as a table of what the user has
// typed (the cursor at "|") and what the editor is offered.
#include "javascript/macros/complete.h"
#include "javascript/tests/script_probe.h"

#include <gtest/gtest.h>

namespace javascript::macros {
namespace {

using lsp_util::CompletionItem;
using lsp_util::CompletionKind;

// Sample data for the tests below. The column selling stands in two tables and Sales also holds an
// empty name, which puts a repeat and a blank before the completer.
CompletionCatalogue catalogue() {
    CompletionCatalogue c;
    c.sheet_names = {"Sheet1", "Sales", "My Sheet", "Data"};
    c.tables = {{"Sheet1", {"selling", "Price"}}, {"Sales", {"Seller", "", "selling"}}};
    return c;
}

// The text with its "|" taken out, and the cursor there.
std::pair<std::string, size_t> at_bar(std::string typed) {
    // The position is a byte offset, so a letter of two UTF-8 bytes in front of the bar counts as
    // two.
    const size_t bar = typed.find('|');
    // Without a bar find gives npos and erase throws std::out_of_range, so each typed text needs
    // one.
    typed.erase(bar, 1);
    return {typed, bar};
}

std::vector<CompletionItem> complete(const std::string& typed) {
    const auto [text, cursor] = at_bar(typed);
    return complete_at(text, cursor, catalogue());
}

// Joins the labels in the order offered, so the tables check order and repeats too; an empty
// result stands for no items.
std::string listing(const std::vector<CompletionItem>& items) {
    std::string out;
    for (const CompletionItem& i : items) {
        if (!out.empty()) out += ",";
        out += i.label;
    }
    return out;
}

// Matching ignores case (GET finds get and getRange), and a vantor. inside a comment or a closed
// string does not open the method list.
TEST(MacroCompletion, WhatEachPlaceOffers) {
    struct Case {
        const char* typed;
        const char* want;
    };
    // The commas before the cursor choose the parameter, those inside a nested call or a string
    // left out: in vantor.getRange(f(1, 2), the cursor stands at the second one, range. Past the
    // last parameter nothing is offered. Script functions are offered when declared at the very
    // start of a line, once each, and not when the typed word already spells the name exactly;
    // Load still finds load.
    const Case cases[] = {
        {"|", ""},
        {"let x = 1; |", ""},
        {"vantor.|",
         "get,set,getRange,setRange,cell,runSql,activeSheet,sheets,selection,setSelection,message,progress"},
        {"vantor.GET|", "get,getRange"},
        {"vantor.xyz|", ""},
        {"myvantor.ge|", ""},
        {"x = \"vantor.\" + va|", "vantor"},
        {"// vantor.\npa|", "parseInt,parseFloat,parseInt,parseFloat"},
        {"/* vantor. ge|", ""},
        {"vantor.get(1); // vantor.\nvantor.s|", "set,setRange,sheets,selection,setSelection"},
        {"vantor.get(a); // vantor.ge|", ""},
        {"vantor.get(|", "\"Sheet1\",\"Sales\",\"My Sheet\",\"Data\""},
        {"vantor.get('Sh|", "\"Sheet1\""},
        {"vantor.get(\"My S|", "\"Sheet1\",\"Sales\""},
        {"vantor.get(\"Sheet1\", |", "ref"},
        {"vantor.get(\"Sheet1\", 'B|", "ref"},
        {"vantor.runSql(\"sel|", "SELECT,selling,Seller,selling"},
        {"vantor.activeSheet(|", ""},
        {"vantor.foo(|", ""},
        {"var v = vantor.get(\"A\", \"B1\") + Ma|", "Math,Math.abs,Math.floor,Math.ceil,Math.round,Math.max,Math.min,Math.sqrt,Math.pow"},
        {"vantor.getRange(f(1, 2), |", "range"},
        {"vantor.getRange(\"a,b\", |", "range"},
        {"vantor.set(\"S\", \"A1\", |", "value"},
        {"vantor.set(\"S\", \"A1\", 1, |", ""},
        {"function load() {}\nasync function save() {}\n  function inner() {}\nfunction _helper() {}\nlo|", "load"},
        {"function load() {}\nasync function save() {}\nsa|", "save"},
        {"function load() {}\nload|", ""},
        {"function load() {}\nLoad|", "load"},
        {"function inner() {}\n  function inner() {}\nfunction inner() {}\nin|", "instanceof,inner"},
        {"\tfunction tabbed() {}\nta|", ""},
        {"vantor.get(\"\u00e9|", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(listing(complete(c.typed)), c.want) << c.typed;
}

TEST(MacroCompletion, ItemsCarryTheirKindsDetailsAndEdits) {
    auto items = complete("vantor.|");
    // The size is asserted first because the lines below index into the list.
    ASSERT_EQ(items.size(), 12u);
    for (const CompletionItem& i : items) EXPECT_EQ(i.kind, CompletionKind::Method);
    EXPECT_EQ(items[0].detail, "vantor.get(sheet: string, ref: string): any");
    EXPECT_EQ(items[0].documentation->kind, lsp_util::MarkupContent::Kind::Markdown);
    EXPECT_EQ(items[0].documentation->value,
              "Get the value of a single cell. Returns the cell value or null if empty.\n\n**Returns:** `any | null`");

    // The quoted sheet replaces the typed quote and letters.
    items = complete("x;\n  vantor.get('Sh|");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, CompletionKind::Value);
    EXPECT_EQ(items[0].detail, "sheet");
    EXPECT_EQ(items[0].text_edit->new_text, "\"Sheet1\"");
    EXPECT_EQ(items[0].text_edit->range, (lsp_util::Range{{1, 13}, {1, 16}}));
    // After a space the word is not quoted: only the S is replaced.
    items = complete("vantor.get(\"My S|");
    // The opening quote is at column 11 and the S at 15, so the quote, My and the blank stay in
    // front of the inserted text.
    EXPECT_EQ(items[0].text_edit->range, (lsp_util::Range{{0, 15}, {0, 16}}));

    items = complete("vantor.get(\"Sheet1\", 'B|");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, CompletionKind::Variable);
    EXPECT_EQ(items[0].detail, "ref: string");
    EXPECT_EQ(items[0].documentation->value, "Cell reference, e.g. 'A1' or 'B3'.");
    // A parameter entry carries no edit of its own, unlike a sheet entry.
    EXPECT_FALSE(items[0].text_edit);

    items = complete("vantor.runSql(\"sel|");
    EXPECT_EQ(items[0].kind, CompletionKind::Keyword);
    EXPECT_FALSE(items[0].detail);
    // Columns follow the keyword in table order, and the detail names the sheet, which tells the
    // two selling entries apart.
    EXPECT_EQ(items[1].kind, CompletionKind::Field);
    EXPECT_EQ(items[1].detail, "Sheet1");
    EXPECT_EQ(items[2].detail, "Sales");

    // An empty SQL word gets every keyword and no columns.
    EXPECT_EQ(complete("vantor.runSql(\"|").size(), 45u);

    items = complete("pa|");
    // parseInt appears twice: item 0 is a Module entry, item 2 a Function entry whose detail is
    // the signature.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].kind, CompletionKind::Module);
    EXPECT_EQ(items[2].kind, CompletionKind::Function);
    EXPECT_EQ(items[2].detail, "parseInt(string, radix?)");

    items = complete("v|");
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].label, "vantor");
    EXPECT_EQ(items[0].kind, CompletionKind::Module);
    EXPECT_EQ(items[0].detail, "Vantor spreadsheet API");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(items[0].documentation->value.rfind("**vantor** \u2014 spreadsheet access object\n\n- `vantor.get(", 0), 0u);
}

// The sheet a completion inserts is the sheet the script then names: the
// inserted string, run as script, reads back as the name, whatever quotes,
// backslashes or letters the name holds; the label still shows it plain.
TEST(MacroCompletion, AnInsertedSheetNameReadsBackAsThatName) {
    CompletionCatalogue c;
    // In the last name, backslash n and backslash t would read back as a line break and a tab if
    // inserted unescaped.
    c.sheet_names = {"Plain", "Q\"4\" sales", "a\\b", "it's", "na\u00efve \u2713", "C:\\new\\table"};
    JsContext context = testing::bare_context();
    // The user has typed no quote, a single quote or a double quote; the inserted text brings its
    // own quotes in each case.
    for (const char* typed : {"vantor.get(", "vantor.get('", "vantor.setRange(\""}) {
        const std::string text = typed;
        const std::vector<CompletionItem> items = complete_at(text, text.size(), c);
        // Nothing of the name is typed yet, so each sheet is offered, and the index below relies
        // on catalogue order.
        ASSERT_EQ(items.size(), c.sheet_names.size()) << typed;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].label, "\"" + c.sheet_names[i] + "\"");
            ASSERT_TRUE(items[i].text_edit);
            // The inserted text must be a complete string literal, since it stands alone as the
            // return expression.
            EXPECT_EQ(testing::probe(context, "return " + items[i].text_edit->new_text + ";"), c.sheet_names[i])
                << typed << " inserts " << items[i].text_edit->new_text;
        }
    }
}

// Besides letters, digits and the underscore, the dot, the opening parenthesis and both quotes
// count, for a list can open right after them.
TEST(MacroCompletion, TheWordCharacterTest) {
    const std::pair<const char*, bool> cases[] = {
        {".", true}, {"(", true}, {"a", true}, {"Z", true}, {"7", true}, {"_", true}, {"\"", true}, {"'", true},
        {"\u00e9", true}, {" ", false}, {")", false}, {"", false}, {"$", false}, {";", false},
    };
    for (const auto& [typed, want] : cases) EXPECT_EQ(is_completion_word_char(typed), want) << typed;
}

// An unknown method, a built-in such as Math and the script's own functions give no hover. A
// cursor just behind the name still counts as on it.
TEST(MacroHover, TheObjectAndItsMethodsHaveHelpAndNothingElseDoes) {
    struct Case {
        const char* typed;
        const char* starts;  // nullptr: no hover
    };
    const Case cases[] = {
        {"van|tor.get(1)", "### vantor\n\nThe Vantor macro JS API global.\n\n**Methods:**\n- `vantor.get("},
        {"x = vantor.getR|ange(\"A\", \"A1:B2\")", "### vantor.getRange\n\n```javascript\nvantor.getRange("},
        {"vantor.activeSheet|()", "### vantor.activeSheet"},
        {"vantor.fo|o()", nullptr},
        {"Ma|th.abs(1)", nullptr},
        {"function load() {}\nlo|ad()", nullptr},
        {"|", nullptr},
    };
    for (const Case& c : cases) {
        const auto [text, cursor] = at_bar(c.typed);
        const std::optional<std::string> h = hover_at(text, cursor);
        if (!c.starts) {
            EXPECT_FALSE(h) << c.typed;
            continue;
        }
        ASSERT_TRUE(h) << c.typed;
        EXPECT_EQ(h->rfind(c.starts, 0), 0u) << *h;
    }
    // Position 9 lies inside the method name, which starts at 7.
    const std::string range = *hover_at("vantor.getRange", 9);
    EXPECT_NE(range.find("\n\n**Parameters:**\n- **sheet** `string` \u2014 Sheet name.\n- **range** `string` \u2014 "),
              std::string::npos)
        << range;
    // A method without parameters gets no Parameters section, and its text ends with the return
    // line, 21 characters long.
    const std::string active = *hover_at("vantor.activeSheet", 9);
    EXPECT_EQ(active.find("Parameters"), std::string::npos);
    EXPECT_EQ(active.substr(active.size() - 21), "**Returns:** `string`");
    // The result is a half-open pair of offsets: the word starts at 3, and the blank behind it is
    // at 7.
    EXPECT_EQ(identifier_at("ab cd_1 e", 4), (std::pair<size_t, size_t>{3, 7}));
    // Between two blanks there is no word, and the pair is empty at the cursor.
    EXPECT_EQ(identifier_at("a  b", 2), (std::pair<size_t, size_t>{2, 2}));
}

// The service shares the catalogue with its writer, so a replace shows in the next request without
// a new service.
TEST(MacroCompletion, TheServiceReadsTheCatalogueTheApplicationLastWrote) {
    auto shared = std::make_shared<SharedCatalogue>();
    const MacroLanguageService service(shared);
    // Position 11 is the end of the text; before the first replace there are no sheets to offer.
    EXPECT_TRUE(service.completions("vantor.get(", 11).empty());
    shared->replace(catalogue());
    EXPECT_EQ(service.completions("vantor.get(", 11).size(), 4u);
}

}  // namespace
}  // namespace javascript::macros
