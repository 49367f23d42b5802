// The formula assist of the in-cell editor, driven as the editor drives
// it (the text and caret set, then the two updates): reference spans, the
// ghost text the edited cell shows, the completion mode, accepting a
// completion, and the word, call and argument helpers underneath.
#include "datatable/render/tests/grid_fixture.h"

#include "datatable/editing/autocomplete.h"
#include "datatable/editing/signature_help.h"
#include "datatable/editing/commit.h"
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <string>

namespace datatable {
namespace {

using testing::GridTest;

class FormulaAssistTest : public GridTest {
protected:
    // Opens the editor on C5 with the text and the caret at `caret`
    // (the end when npos).
    void edit(const std::string& text, size_t caret = std::string::npos) {
        change([&](DataTable& t) {
            t.view.cursor = Cell{4, 2};
            t.view.selection_anchor = Cell{4, 2};
            open_cell_editor(t, 4, 2, "");
            t.set_edit_text(text, caret == std::string::npos ? text.size() : caret);
        });
    }
    const FormulaAssist& assist() { return t().edit.assist; }
    std::optional<std::string> ghost() { return t().formula_ghost_text(); }
};

TEST_F(FormulaAssistTest, GhostTextAndModes) {
    struct Case {
        const char* text;
        size_t caret;
        std::optional<std::string> ghost;
        CompletionMode mode;
        size_t spans;
    };
    const size_t end = std::string::npos;
    const Case cases[] = {
        {"=", end, std::nullopt, CompletionMode::None, 0},
        {"=SUM(A1", end, ")", CompletionMode::Signature, 1},
        // The quoted "(" is counted neither for the ghost nor for the call
        // the caret is in: IF's signature.
        {"=IF(\"(\"", end, ")", CompletionMode::Signature, 0},
        {"=ROUND(IF(A1=\")\",1,2),", end, ")", CompletionMode::Signature, 1},
        {"=su", end, "MIFS(", CompletionMode::List, 0},
        // Inside a word or before ".": no list (the ghost completes the
        // word before the caret all the same).
        {"=SUM", 3, "MIFS(", CompletionMode::None, 0},
        {"=a.b", 2, "BS(", CompletionMode::None, 0},
        // A call just opened: signature help; the ghost is the missing ")".
        {"=SUM(", end, ")", CompletionMode::Signature, 0},
        {"=NOSUCHFN(", end, ")", CompletionMode::None, 0},
        {"=A1+B2:C3", end, std::nullopt, CompletionMode::None, 2},
        {"plain", end, std::nullopt, CompletionMode::None, 0},
        {"=1+zzz", end, std::nullopt, CompletionMode::None, 0},
        // A word inside a quoted text or sheet name is no function name.
        {"=\"a su", end, std::nullopt, CompletionMode::None, 0},
        {"='my su", end, std::nullopt, CompletionMode::None, 0},
        {"=\"a\"&su", end, "MIFS(", CompletionMode::List, 0},
    };
    for (const Case& c : cases) {
        edit(c.text, c.caret);
        EXPECT_EQ(assist().completion_mode, c.mode) << c.text;
        EXPECT_EQ(ghost(), c.ghost) << c.text;
        EXPECT_EQ(assist().reference_spans.size(), c.spans) << c.text;
    }
    // The update after one that chose Signature completes nothing: the
    // assist sees the mode the previous keystroke left.
    edit("=SUM(su");
    EXPECT_EQ(assist().completion_mode, CompletionMode::Signature);
    change([](DataTable& t) { t.set_edit_text("=SUM(sum", 8); });
    EXPECT_EQ(assist().completion_mode, CompletionMode::Signature);
    EXPECT_FALSE(assist().ghost_suffix);
    EXPECT_EQ(ghost(), ")");
    // The edited cell shows the buffer and then the ghost text.
    edit("=su");
    EXPECT_EQ(window->text("edit-ghost"), "MIFS(");
    change([](DataTable& t) { reset_edit_state(t); });
    EXPECT_EQ(assist().completion_mode, CompletionMode::None);
    EXPECT_TRUE(assist().reference_spans.empty());
    EXPECT_FALSE(has("edit-ghost"));
}

// Sheet names come before function names, matched without regard to case
// and completed in their own case; a name no longer than the prefix gives
// no sheet ghost.
TEST_F(FormulaAssistTest, SheetNames) {
    change([](DataTable& t) {
        t.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(
            std::vector<std::string>{"She", "Sheet2", "Überblick"});
    });
    edit("=she");
    EXPECT_EQ(ghost(), "et2!");
    edit("=1+SHEET");
    EXPECT_EQ(ghost(), "2!");
    edit("=üb");
    EXPECT_EQ(ghost(), "erblick'!");
    edit("=Sheet2");
    EXPECT_NE(ghost(), "!");
}

// A sheet name that reads back only in quotes is completed in quotes, so
// that the accepted formula reads that sheet: typed bare, Tab puts the
// opening quote before what was typed; after an opening quote the ghost
// closes it. Inside a double-quoted text nothing is completed.
TEST_F(FormulaAssistTest, SheetNamesThatNeedQuotesAreCompletedQuoted) {
    change([](DataTable& t) {
        t.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(
            std::vector<std::string>{"Sheet2", "My Data", "Q1 '24", "Überblick", "2024", "Contracts"});
    });
    struct Case {
        const char* typed;
        std::optional<std::string> ghost;
        const char* accepted;
    };
    const Case cases[] = {
        {"=1+she", "et2!", "=1+sheet2!"},
        {"=my", " Data'!", "='my Data'!"},
        {"=SUM('my d", "ata'!", "=SUM('my data'!"},
        {"='Q1 ''", "24'!", "='Q1 ''24'!"},
        {"=q1", " ''24'!", "='q1 ''24'!"},
        {"=1+üb", "erblick'!", "=1+'überblick'!"},
        {"=20", "24'!", "='2024'!"},
        {"='My Data'!A1+'s", "heet2'!", "='My Data'!A1+'sheet2'!"},
        {"=\"she", std::nullopt, "=\"she"},
        // Where no sheet name can start: a cell after "!", a corner after
        // ":", the rest of a dotted function name after ".".
        {"=Sheet2!s", std::nullopt, "=Sheet2!s"},
        {"=A1:sh", std::nullopt, "=A1:sh"},
        {"=STR.CON", "TAINS(", "=STR.CONTAINS("},
    };
    for (const Case& c : cases) {
        edit(c.typed);
        EXPECT_EQ(ghost(), c.ghost) << c.typed;
        change([](DataTable& t) { (void)t.accept_inline_suggestion(); });
        EXPECT_EQ(t().edit.edit_buffer, c.accepted) << c.typed;
        EXPECT_EQ(t().edit.edit_cursor, std::string_view(c.accepted).size()) << c.typed;
    }
    // What Tab accepted reads the sheet.
    for (const Case& c : cases) {
        if (!c.ghost) continue;
        auto tree = formula::parse(close_unbalanced_parens(std::string(c.accepted) + "A1").substr(1));
        EXPECT_TRUE(tree) << c.accepted << ": " << tree.message();
    }
}

TEST_F(FormulaAssistTest, AcceptingACompletion) {
    struct Case {
        const char* text;
        size_t caret;
        const char* after;
        uint64_t caret_after;
    };
    const Case cases[] = {
        {"", 0, "=SUM(", 5},
        {"=", 1, "=SUM(", 5},
        {"su", 2, "=SUM(", 5},
        {"=1+su", 5, "=1+SUM(", 7},
        {"=a.b", 4, "=SUM(", 5},
        {"=1+su+2", 5, "=1+SUM(+2", 7},
    };
    for (const Case& c : cases) {
        edit(c.text, c.caret);
        change([](DataTable& t) { t.accept_function_completion("SUM"); });
        EXPECT_EQ(t().edit.edit_buffer, c.after) << c.text;
        EXPECT_EQ(t().edit.edit_cursor, c.caret_after) << c.text;
        EXPECT_TRUE(t().edit.point_ready) << c.text;
        EXPECT_EQ(assist().completion_mode, CompletionMode::Signature) << c.text;
    }
}

// Tab takes the highlighted completion, else the ghost text, else commits.
TEST_F(FormulaAssistTest, TabAcceptsTheCompletionThenTheGhost) {
    edit("=su");
    change([](DataTable& t) {
        t.edit.assist.completion_index = 1;
        t.tab_key(false, 1280);
    });
    EXPECT_EQ(t().edit.edit_buffer, "=SUMPRODUCT(");
    EXPECT_EQ(t().edit.edit_mode, EditMode::Editing);
    // The ghost is computed once the signature help is gone.
    change([](DataTable& t) {
        t.edit.assist.sheet_names = std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"Qqqa"});
        t.set_edit_text("=1+q", 4);
        t.set_edit_text("=1+qq", 5);
    });
    EXPECT_EQ(assist().ghost_suffix, "qa!");
    change([](DataTable& t) { t.tab_key(false, 1280); });
    EXPECT_EQ(t().edit.edit_buffer, "=1+qqqa!");
    EXPECT_EQ(t().edit.edit_cursor, 8u);
    change([](DataTable& t) {
        t.set_edit_text("=1+2", 4);
        t.tab_key(false, 1280);
    });
    EXPECT_EQ(t().edit.edit_mode, EditMode::Idle);
    EXPECT_EQ(t().cell_input_text(4, 2), "=1+2");
    EXPECT_EQ(t().view.cursor, (Cell{4, 3}));
}

// Custom functions take part in the list and the signature, not the ghost.
TEST_F(FormulaAssistTest, CustomFunctions) {
    change([](DataTable& t) {
        t.edit.assist.custom_functions = std::make_shared<const std::vector<CustomFunction>>(
            std::vector<CustomFunction>{{"zed_total", "ZED_TOTAL(x)", "A macro function"}});
    });
    edit("=zed");
    EXPECT_EQ(assist().completion_mode, CompletionMode::List);
    EXPECT_EQ(ghost(), std::nullopt);
    ASSERT_TRUE(has("ac-item-0"));
    edit("=ZED_TOTAL(");
    EXPECT_EQ(assist().completion_mode, CompletionMode::Signature);
}

TEST(Autocomplete, WordAtCursor) {
    struct Case {
        const char* text;
        uint64_t caret;
        std::optional<std::string> word;
    };
    const Case cases[] = {
        {"=su", 3, "su"},       {"=1+su", 5, "su"},      {"=SUM(A1,b", 9, "b"},  {"=(x", 3, "x"},
        {"=12ab", 5, std::nullopt}, {"=A1:b", 5, std::nullopt}, {"=S!b", 4, std::nullopt},
        {"=\"ab", 4, std::nullopt}, {"=)x", 3, std::nullopt}, {"su", 2, std::nullopt},
        {"=", 1, ""},           {"=su", 0, ""},          {"=su", 99, "su"},       {"=a\xC2\xA0x", 5, "x"},
        {"=1+2ab", 6, std::nullopt},    {"=x.y_z", 6, "x.y_z"},
    };
    for (const Case& c : cases) {
        const auto w = autocomplete::word_at_cursor(c.text, c.caret);
        EXPECT_EQ(w ? std::optional<std::string>(std::string(*w)) : std::nullopt, c.word) << c.text << " @" << c.caret;
    }
}

TEST(Autocomplete, CallsAndArguments) {
    EXPECT_EQ(autocomplete::call_just_opened("=SUM(", 5), "SUM");
    EXPECT_EQ(autocomplete::call_just_opened("=(", 2), std::nullopt);
    EXPECT_EQ(autocomplete::call_just_opened("=SUM(1", 6), std::nullopt);
    EXPECT_EQ(autocomplete::enclosing_call_at("=IF(SUM(1,2),3", 14), "IF");
    EXPECT_EQ(autocomplete::enclosing_call_at("=IF(SUM(1,2", 11), "SUM");
    EXPECT_EQ(autocomplete::enclosing_call_at("=1+2", 4), std::nullopt);
    // Parentheses inside a quoted text or sheet name belong to no call.
    EXPECT_EQ(autocomplete::enclosing_call_at("=IF(A1=\"(\",B1,", 14), "IF");
    EXPECT_EQ(autocomplete::enclosing_call_at("=ROUND(IF(A1=\")\",1,2),", 22), "ROUND");
    EXPECT_EQ(autocomplete::enclosing_call_at("=SUM('Q1 (old)'!A1,", 19), "SUM");
    EXPECT_EQ(autocomplete::enclosing_call_at("=\"SUM(\"", 7), std::nullopt);
    EXPECT_EQ(autocomplete::enclosing_call_at("=SUM((1+2", 9), std::nullopt);
    struct Case {
        const char* text;
        uint64_t index, open;
    };
    const Case cases[] = {
        {"=SUM(", 0, 4},           {"=SUM(A1,", 1, 4},     {"=SUM(\"a,b\",", 1, 4},
        {"=SUM(IF(1,2),", 1, 4},   {"=IF(1,SUM(2,3", 1, 9}, {"=1,2", 0, 0},
        {"=SUM('Q1, Q2'!A1,", 1, 4}, {"=SUM('x)'!A1,B1,", 2, 4}, {"=IF(A1=\"(\",B1,", 2, 3},
    };
    for (const Case& c : cases) {
        const auto [index, open] = autocomplete::argument_index_at(c.text, std::string_view(c.text).size());
        EXPECT_EQ(index, c.index) << c.text;
        EXPECT_EQ(open, c.open) << c.text;
    }
    EXPECT_EQ(autocomplete::lookup_function("sum", nullptr).size(), 1u);
    EXPECT_EQ(autocomplete::completion_items("su", nullptr).front().name, "SUMIFS");
}

TEST(Autocomplete, TheFormulaEditorsQuestions) {
    const auto word = [](const char* text) {
        const auto w = autocomplete::word_at_cursor(text, std::string_view(text).size());
        return w ? std::optional<std::string>(std::string(*w)) : std::nullopt;
    };
    EXPECT_EQ(word("=SU"), "SU");
    EXPECT_EQ(word("=A1+VL"), "VL");
    EXPECT_EQ(word("=IF(A1>0;VL"), "VL");  // ";" separates arguments as "," does
    EXPECT_EQ(word("=("), "");
    EXPECT_EQ(word("=12AB"), std::nullopt);
    EXPECT_EQ(word("=B2:C"), std::nullopt);
    EXPECT_EQ(word("SU"), std::nullopt);

    EXPECT_EQ(autocomplete::call_just_opened("=sum(", 5), "sum");
    const auto sum = autocomplete::lookup_function("sum", nullptr);
    ASSERT_EQ(sum.size(), 1u);
    EXPECT_EQ(sum.front().name, "SUM");
    EXPECT_EQ(sum.front().signature.rfind("SUM(", 0), 0u);

    struct Case {
        const char* text;
        uint64_t active;
        bool next;
    };
    const Case cases[] = {
        {"=IF(A1>0,\"a,b\", ", 2, false},
        {"=ROUND(A1", 0, true},
        {"=ROUND(A1, 2", 1, false},
        {"=ROUND(A1,", 1, false},
        {"=ROUND(A1)", 0, false},
        {"=ROUND(", 0, true},
        {"=ROUND(SUM(1,2", 1, true},
        {"=AND(A1", 0, true},
        {"=ROUND('a,b'!A1", 0, true},
        {"=ROUND('a,b'!A1, 2", 1, false},
        {"=AND(A1,B1,C1", 2, true},
        // A ";" separates arguments as a comma does, outside quotes.
        {"=ROUND(A1;", 1, false},
        {"=ROUND(A1; 2", 1, false},
        {"=IF(A1>0;\"a;b\"; ", 2, false},
        {"=ROUND(\"a;b\"", 0, true},
        {"=NOSUCH(A1", 0, false},
        {"ROUND(A1", 0, false},
        {"=1+2", 0, false},
    };
    for (const Case& c : cases) {
        const uint64_t end = std::string_view(c.text).size();
        EXPECT_EQ(autocomplete::active_argument(c.text, end), c.active) << c.text;
        EXPECT_EQ(autocomplete::has_next_parameter(c.text, end), c.next) << c.text;
    }
    // With the caret back in the first argument, a written second one is
    // still there.
    EXPECT_FALSE(autocomplete::has_next_parameter("=ROUND(A1, 2)", 9));

    const std::vector<MacroFunctionDoc> macros{{"myFn", "myFn(a, b)", "Adds"}, {"other", "other()", ""}};
    EXPECT_TRUE(autocomplete::completion_items("qz", &macros).empty());
    EXPECT_EQ(autocomplete::completion_items("xl", &macros).front().name, "XLOOKUP");
    const auto mine = autocomplete::completion_items("MYF", &macros);
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine.front(), (autocomplete::CompletionItem{"myFn", "myFn(a, b)", "Adds", "Adds"}));
    const auto all = autocomplete::completion_items("", &macros);
    ASSERT_EQ(all.size(), 362u);
    EXPECT_EQ(all[360].name, "myFn");
    EXPECT_EQ(all[361].name, "other");
    // Macro functions have no parameters to Tab through.
    EXPECT_FALSE(autocomplete::has_next_parameter("=myFn(1", 7));
}

}  // namespace
}  // namespace datatable
