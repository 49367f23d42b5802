// Key scripts for the second half of the vim layer, typed into a real code
// editor: finds, text objects and marks, the Visual, VisualLine and
// VisualBlock modes with their commands, gv, and the command line with the
// requests it hands to the owner.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "code-editor/ex_apply.h"
#include "code-editor/tests/vim_fixture.h"
#include "code-editor/vim_ex.h"

namespace code_editor {
namespace {

using vim_test::Case;
using vim_test::VimCases;
using vim_test::VimKeysTest;

// A row gives a label, the starting text, the starting byte offset and the keys, then the expected
// text and cursor; some rows add the expected mode and the text left in the register. In "f(a,
// (b), c)" the brackets open at 1 and 5 and close at 7 and 11, so di( from offset 2 empties 2 to
// 11 while from offset 6 it empties just the b.
TEST_F(VimCases, FindsTextObjectsAndJumps) {
    // The quote row has its quotes at 0, 2, 6 and 8. They pair up from the line start, so offset 4
    // lies in no pair and di" takes the next one, leaving the cursor on its closing quote at 7.
    run({
        {"2f, goes to the second comma", "a,b,c,d", 0, "2f,", "a,b,c,d", 3},
        {"5f, finds too few and stays", "a,b,c,d", 0, "5f,", "a,b,c,d", 0},
        {"; after t moves on", "x..x..x", 0, "tx;", "x..x..x", 5},
        {"a find never crosses a line break", "ab\ncd", 0, "fc", "ab\ncd", 0},
        {"dt) deletes bar", "foo(bar)", 4, "dt)", "foo()", 4, VimMode::Normal, "bar"},
        {"df) takes the bracket too", "foo(bar)", 4, "df)", "foo(", 3, VimMode::Normal, "bar)"},
        {"dF( from r", "foo(bar)", 6, "dF(", "foor)", 3, VimMode::Normal, "(ba"},
        {"dT( from r", "foo(bar)", 6, "dT(", "foo(r)", 4, VimMode::Normal, "ba"},
        {"di( on the closing bracket", "(abc)", 4, "di(", "()", 1},
        {"da( on the closing bracket", "(abc)", 4, "da(", "", 0},
        {"ci( on () inserts between", "()", 0, "ci(", "()", 1, VimMode::Insert},
        {"di( from a takes the outer pair", "f(a, (b), c)", 2, "di(", "f()", 2},
        {"di( from b takes the inner pair", "f(a, (b), c)", 6, "di(", "f(a, (), c)", 6},
        {"di\" between two strings takes the second", "\"a\" + \"b\"", 4, "di\"", "\"a\" + \"\"", 7},
        {"daw on f takes the space after", "foo bar", 0, "daw", "bar", 0},
        {"daw on r takes the space before", "foo bar", 6, "daw", "foo", 2},
        {"an unknown object does nothing", "foo bar", 0, "dis", "foo bar", 0},
        {"'' before any jump does nothing", "abc\ndef", 5, "''", "abc\ndef", 5},
        {"gv with nothing to reselect", "abc", 1, "gv", "abc", 1},
        {"gg", "  a\nb", 4, "gg", "  a\nb", 2},
        {"1gg", "  a\nb", 4, "1gg", "  a\nb", 2},
        {"99gg goes to the last line", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 0, "99gg", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10", 18},
        {"r keeps the line", "abc", 1, "rZ", "aZc", 1},
        {">> shifts count lines", "a\nb\nc", 0, "2>>", "    a\n    b\nc", 4},
    });
}

// Marks are plain byte offsets that edits do not shift. The mark is set at 4, on the t of two; the
// inserted line then moves the text under it, and offset 4 becomes the n of one.
TEST_F(VimKeysTest, MarksAreOffsetsAndTwoQuotesJumpBack) {
    make("one\ntwo\nthree", 4);
    keys("ma");
    keys("ggOxx<escape>");
    ASSERT_EQ(text(), "xx\none\ntwo\nthree");
    // The quote form goes to the first non-blank of the mark's line, so offset 4 leads to 3, the o
    // of one.
    keys("'a");
    EXPECT_EQ(cursor(), 3u) << "the stored offset 4 now lies in the line one";
    // Escape had left the cursor at 1, and that offset was stored as the jump origin by 'a. Two
    // quotes go to the start of its line, 0, and store 3 in turn, which is why the next pair comes
    // back to 3.
    keys("''");
    EXPECT_EQ(cursor(), 0u);
    keys("''");
    EXPECT_EQ(cursor(), 3u);
}

TEST_F(VimKeysTest, AStoredOffsetInsideACharacterMovesToItsStart) {
    make("abcdef", 2);
    // The mark is stored at 2, and the selection that follows is remembered with anchor 2 and head
    // 3. Both are looked at again after the text has been exchanged.
    keys("ma");
    keys("vl<escape>");
    // The text changes under the mark and the last selection: offset 2 now
    // falls inside the two bytes of é.
    app.update(input(), [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.set_text("aéxyz", cx); });
    win.draw();
    // In "aéxyz" the é takes bytes 1 and 2, so the backquote jump to offset 2 is moved back to 1.
    keys("0`a");
    EXPECT_EQ(cursor(), 1u);
    keys("gv");
    EXPECT_EQ(vim().mode, VimMode::Visual);
    // The anchor 2 moves to 1 as the mark did, while the head 3 is already the start of x. The
    // head's character belongs to the selection, hence the shown range 1 to 4.
    EXPECT_EQ(vim().visual_anchor, 1u);
    EXPECT_EQ(vim().visual_head, 3u);
    EXPECT_EQ(input().read().selection().range(), (ui::ByteRange{1, 4}));
}

// The character under the head is part of a Visual selection. On an empty line that character is
// the line break, so vd there removes the break and pulls the next line up.
TEST_F(VimCases, VisualAndVisualLineCommands) {
    // Visual p does not store the text it replaces, which is why the second vp in "a b c" puts the
    // same a again. A linewise register holds its text without the final break, so one put over
    // the t of two gives "onewo" and the cursor ends on the e at 6.
    run({
        {"v on an empty line then d joins it", "\nabc", 0, "vd", "abc", 0},
        {"v on the last character", "abc", 2, "vd", "ab", 1},
        {"vlly yanks three characters", "abcdef", 1, "vlly", "abcdef", 1, VimMode::Normal, "bcd"},
        {"vd on one character", "abc", 1, "vd", "ac", 1},
        {"o swaps the ends", "abcdef", 2, "vlohd", "aef", 1},
        {"Vd deletes whole lines", "a\nb\nc", 2, "Vjd", "a", 0, VimMode::Normal, "b\nc", true},
        {"c enters Insert", "abc", 0, "vlc", "c", 0, VimMode::Insert},
        {"r over two lines keeps the break", "ab\ncd", 1, "vjrx", "ax\nxx", 1},
        {"Visual p with a linewise register puts no newline", "one\ntwo", 0, "yyjvp", "one\nonewo", 6},
        {"VisualLine p replaces lines by lines", "one\ntwo\nend", 0, "yyjVp", "one\none\nend", 6},
        {"p twice puts the same text", "a b c", 0, "ylwvpwvp", "a a a", 4, VimMode::Normal, "a"},
        {"p from an unset register deletes", "abc", 0, "vl\"qp", "c", 0},
        {"VisualLine u lowers whole lines", "AB\nCD", 1, "Vju", "ab\ncd", 0},
        {"~ toggles", "aB", 0, "vl~", "Ab", 0},
        {"> indents the whole line, empty lines stay", "ab\n\ncd", 0, "vjj>", "    ab\n\n    cd", 4},
        {"< outdents", "    ab", 5, "v<", "ab", 0},
        {"J inside one line joins with the next", "ab\ncd\nef", 0, "vlJ", "ab cd\nef", 2},
        {"J over three lines", "ab\ncd\nef", 0, "vjjJ", "ab cd ef", 5},
        {"viw selects the word", "foo bar", 5, "viwd", "foo ", 3},
        {"vi( selects inside", "(abc)", 2, "vi(d", "()", 1},
        // An empty object selects nothing: the closing delimiter stays out
        // of the selection, so the brackets and quotes stay paired.
        {"vi( inside () keeps the selection", "f() x", 1, "vi(y", "f() x", 1, VimMode::Normal, "("},
        {"vi( inside () then Escape", "f() x", 1, "vi(<escape>", "f() x", 1},
        {"vi\" inside empty quotes", "a \"\" b", 2, "vi\"y", "a \"\" b", 2, VimMode::Normal, "\""},
        {"vi{ inside {} then c", "{}", 0, "vi{c", "}", 0, VimMode::Insert},
        {"Escape leaves Visual", "abc", 1, "vl<escape>", "abc", 2},
        {"v again leaves Visual", "abc", 0, "vlv", "abc", 1},
        {"G moves the head", "a\nb\nc", 0, "vGd", "", 0},
    });
}

TEST_F(VimKeysTest, VisualSelectionIsShownAndGvRestoresTheOneBeforeTheLastExit) {
    make("abcdef\nxyz", 1);
    keys("vll");
    EXPECT_EQ(vim().mode, VimMode::Visual);
    EXPECT_EQ(input().read().selection().range(), (ui::ByteRange{1, 4}));
    EXPECT_EQ(context(), "VimNormal") << "the input types nothing in the visual modes";
    keys("<escape>");
    EXPECT_TRUE(input().read().selection().empty());
    keys("gv");
    EXPECT_EQ(input().read().selection().range(), (ui::ByteRange{1, 4}));
    // Changing from Visual to VisualLine keeps the two ends and widens what is shown to the whole
    // line, 0 to 6, without its break.
    keys("V");
    EXPECT_EQ(input().read().selection().range(), (ui::ByteRange{0, 6}));
    // Escape stores the VisualLine selection. The following vj covers 0 to 8, and r turns seven
    // characters into q but keeps the break; r itself stores no selection, so gv finds the
    // VisualLine one.
    keys("<escape>0vjrq");
    EXPECT_EQ(text(), "qqqqqq\nqyz");
    keys("gv");
    EXPECT_EQ(vim().mode, VimMode::VisualLine) << "r left the last selection as it was";
}

// Columns are counted in characters, so a block over é and x deletes one character on both lines
// although é has two bytes. A line too short to reach the left column contributes an empty range.
TEST_F(VimCases, VisualBlockCommands) {
    // In the first row the block's column is 2. The line "a" has one character and is skipped,
    // while the others get XY at their own column 2. A typed line break makes the repetition stop
    // at the first line.
    run({
        {"block insert skips a short line", "abcd\na\nabcd\nabcd", 2, "<ctrl-v>3jIXY<escape>", "abXYcd\na\nabXYcd\nabXYcd", 3},
        {"a typed newline leaves the other lines", "abcd\nabcd", 2, "<ctrl-v>jIX<enter>Y<escape>", "abX\nYcd\nabcd", 4},
        {"r over two lines keeps the break", "abc\nabc", 0, "<ctrl-v>jlrx", "xxc\nxxc", 0},
        {"$ then j reaches every line end", "ab\nabcd\nabcdef", 0, "<ctrl-v>$jjd", "\n\n", 0},
        {"$ then h cancels it", "ab\nabcd\nabcdef", 0, "<ctrl-v>$hjjd", "b\nbcd\nbcdef", 0},
        {"the sharp s grows only its own range", "ßa\nßa", 0, "<ctrl-v>jlU", "SSA\nSSA", 0},
        {"yank keeps an empty range as an empty line", "abc\n\nabc", 1, "<ctrl-v>jjy", "abc\n\nabc", 1, VimMode::Normal,
         "b\n\nb"},
        {"d deletes the rectangle", "abcd\nabcd", 1, "<ctrl-v>jld", "ad\nad", 1},
        {"c changes every line", "abcd\nabcd", 1, "<ctrl-v>jlcX<escape>", "aXd\naXd", 1},
        {"A after $ appends at each end", "ab\nabcd", 0, "<ctrl-v>j$AX<escape>", "abX\nabcdX", 2},
        {"A past a short first line", "a\nabcd", 0, "<ctrl-v>jllAX<escape>", "aX\nabcXd", 1},
        {"columns count characters", "éa\nxa", 0, "<ctrl-v>jd", "a\na", 0},
        {"Ctrl-V leaves the mode", "abc", 0, "<ctrl-v>l<ctrl-v>", "abc", 1},
        {"v turns the block into a Visual selection", "ab\ncd", 0, "<ctrl-v>jvd", "d", 0},
    });
}

TEST_F(VimKeysTest, BlockHighlightFollowsTheHeadAndEndsWithTheMode) {
    make("abc\nabc\nabc", 0);
    keys("<ctrl-v>jl");
    EXPECT_EQ(vim().mode, VimMode::VisualBlock);
    EXPECT_EQ(input().read().block_highlights(), (std::vector<ui::ByteRange>{{0, 2}, {4, 6}}));
    // Swapping the ends moves the cursor to the other corner, and the rectangle stays the same
    // because it is built from the smaller and larger line and column.
    keys("o");
    EXPECT_EQ(cursor(), 0u);
    EXPECT_EQ(input().read().block_highlights(), (std::vector<ui::ByteRange>{{0, 2}, {4, 6}}));
    keys("<escape>");
    EXPECT_TRUE(input().read().block_highlights().empty());
    keys("gv");
    EXPECT_EQ(vim().mode, VimMode::VisualBlock);
    keys("d");
    EXPECT_EQ(text(), "c\nc\nabc");
    keys("u");
    EXPECT_EQ(text(), "abc\nabc\nabc") << "one u undoes the whole block";
}

// ---- The command line

class ExKeys : public VimKeysTest {
protected:
    // Types every character as text (the script syntax would read "<,'>").
    void type(std::string_view s) {
        for (size_t i = 0; i < s.size();) {
            const auto c = static_cast<unsigned char>(s[i]);
            // The length of a character is read from its lead byte: below 0x80 one byte, 110 in
            // front two, 1110 three, otherwise four. This relies on the string being valid UTF-8.
            const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : 4;
            win.simulate_input(s.substr(i, len));
            i += len;
        }
        win.draw();
    }
    // The last command request among the recorded events wins, so a test that makes two requests
    // clears the events in between.
    std::optional<ExCommand> request() const {
        std::optional<ExCommand> x;
        for (const CodeEditorEvent& e : events)
            if (const auto* c = std::get_if<ExCommand>(&e)) x = *c;
        return x;
    }
    // The lines are three bytes long with their break, so the default cursor 6 is the start of
    // line index 2, the l2 that the rows without an address refer to.
    std::optional<ExCommand> run(std::string_view prompt_and_text, size_t cursor = 6) {
        make("l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9", cursor);
        type(prompt_and_text);
        keys("<enter>");
        EXPECT_FALSE(vim().command_line.has_value());
        return request();
    }
};

TEST_F(ExKeys, CommandsAndRanges) {
    using K = ExCommand::Kind;
    // A row without a kind expects no request. GotoLine counts lines from 1, while the first and
    // last lines of a substitution count from 0.
    struct Row {
        const char* typed;
        std::optional<K> kind;
        uint64_t line = 0, first = 0, last = 0;
        const char* pattern = "";
        const char* replacement = "";
        bool global = false;
    };
    const Row rows[] = {
        {":5", K::GotoLine, 5},
        {":0", K::GotoLine, 1},
        {":1", K::GotoLine, 1},
        {":+5", K::GotoLine, 5},
        {":-5", std::nullopt},
        {":$", std::nullopt},
        {":.", std::nullopt},
        {":3,5", std::nullopt},
        {":%s/a/b/g", K::Substitute, 0, 0, 9, "a", "b", true},
        {":s/a/b/", K::Substitute, 0, 2, 2, "a", "b"},
        {":'<,'>s/x/y/", K::Substitute, 0, 2, 2, "x", "y"},
        {":.,.+2s/a/b/", K::Substitute, 0, 2, 4, "a", "b"},
        {":$-1,$s/a/b/", K::Substitute, 0, 8, 9, "a", "b"},
        {":5,3s/a/b/", K::Substitute, 0, 2, 4, "a", "b"},
        {":0s/a/b/", K::Substitute, 0, 0, 0, "a", "b"},
        {":s#a/b#c#", K::Substitute, 0, 2, 2, "a/b", "c"},
        {":s/a\\/b/c/", K::Substitute, 0, 2, 2, "a/b", "c"},
        {":s/a\\.b/c/", K::Substitute, 0, 2, 2, "a\\.b", "c"},
        {":s/a/b/g/x", K::Substitute, 0, 2, 2, "a", "b", true},
        {":s/a", K::Substitute, 0, 2, 2, "a", ""},
        {":sa/b/", std::nullopt},
        {":s//b/", std::nullopt},
        {":s", std::nullopt},
        {":3 s/a/b/", std::nullopt},
        {":q", std::nullopt},
        {":  w  ", K::Write},
        {":write", K::Write},
        {":nohl", K::ClearHighlight},
        {"/  ab", K::Search, 0, 0, 0, "  ab"},
        {"?ab", K::Search, 0, 0, 0, "ab"},
        {"/", std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.typed);
        const std::optional<ExCommand> x = run(r.typed);
        // A mismatch must stop here, since the checks below read both optionals.
        ASSERT_EQ(x.has_value(), r.kind.has_value());
        if (!x) continue;
        EXPECT_EQ(x->kind, *r.kind);
        if (x->kind == K::GotoLine) EXPECT_EQ(x->line, r.line);
        if (x->kind == K::Substitute) {
            EXPECT_EQ(x->first_line, r.first);
            EXPECT_EQ(x->last_line, r.last);
            EXPECT_EQ(x->global, r.global);
            EXPECT_EQ(x->replacement, r.replacement);
        }
        if (x->kind == K::Substitute || x->kind == K::Search) EXPECT_EQ(x->pattern, r.pattern);
        if (x->kind == K::Search) EXPECT_EQ(x->forward, r.typed[0] == '/');
    }
    // Offset 24 is in line index 8, so .+2 would be 10 and is held at the last line, 9.
    const std::optional<ExCommand> clamped = run(":.,.+2s/a/b/", 24);
    ASSERT_TRUE(clamped);
    EXPECT_EQ(clamped->first_line, 8u);
    EXPECT_EQ(clamped->last_line, 9u);
}

TEST_F(ExKeys, AVisualColonRangesOverTheSelection) {
    // Offset 6 is in line index 2 and vj extends to index 3, the two lines the request must name.
    make("l0\nl1\nl2\nl3\nl4", 6);
    keys("vj");
    type(":");
    EXPECT_EQ(vim().mode, VimMode::Normal);
    ASSERT_EQ(vim().command_line, std::optional<std::string>("'<,'>"));
    type("s/l/L/i");
    keys("<enter>");
    ASSERT_TRUE(request());
    EXPECT_EQ(request()->first_line, 2u);
    EXPECT_EQ(request()->last_line, 3u);
    EXPECT_TRUE(request()->ignore_case);
    events.clear();
    keys("gg");
    type(":'<,'>s/x/y/");
    keys("<enter>");
    ASSERT_TRUE(request());
    EXPECT_EQ(request()->first_line, 2u) << "the last selection, not the cursor line";
}

TEST_F(ExKeys, EditingTheLine) {
    make("abc", 0);
    type(":aé");
    keys("<backspace>");
    EXPECT_EQ(vim().command_line, std::optional<std::string>("a")) << "the two bytes of é go at once";
    keys("<ctrl-w>");
    type("b");
    EXPECT_EQ(vim().command_line, std::optional<std::string>("ab")) << "Control keys are swallowed";
    keys("<backspace><backspace>");
    EXPECT_EQ(vim().command_line, std::optional<std::string>(""));
    // Backspace on an empty command line closes it, whereas the one that removed the last
    // character left it open and empty.
    keys("<backspace>");
    EXPECT_FALSE(vim().command_line.has_value());
    type(":x");
    keys("<escape>");
    EXPECT_FALSE(vim().command_line.has_value());
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(vim().mode, VimMode::Normal);
}

// The owner's side: what the Paper and macros tabs do with the requests.
TEST_F(ExKeys, AnOwnerSubstitutesInOneUndoStepAndRefusesABadPattern) {
    make("ab1\nab2\nab3", 0);
    type(":%s/(a)(b)/\\2\\1/g");
    keys("<enter>");
    ASSERT_TRUE(request());
    // The owner applies the request itself; the result holds the number of replacements, one for
    // each of the three lines here.
    auto done = apply_substitute(app, input(), *request());
    ASSERT_TRUE(done) << done.message();
    EXPECT_EQ(*done, 3u);
    win.draw();
    EXPECT_EQ(text(), "ba1\nba2\nba3");
    keys("u");
    EXPECT_EQ(text(), "ab1\nab2\nab3") << "one u undoes the whole substitution";

    events.clear();
    // An unclosed bracket is no valid pattern, so the call must return an error and leave the text
    // alone.
    type(":s/[/x/");
    keys("<enter>");
    ASSERT_TRUE(request());
    auto bad = apply_substitute(app, input(), *request());
    ASSERT_FALSE(bad);
    EXPECT_TRUE(bad.message().starts_with("substitute: ")) << bad.message();
    EXPECT_EQ(text(), "ab1\nab2\nab3");

    events.clear();
    type(":99");
    keys("<enter>");
    ASSERT_TRUE(request());
    apply_goto_line(app, input(), request()->line);
    EXPECT_EQ(cursor(), 8u) << "past the last line: the last line";
}

// An unescaped & and \0 both mean the whole match, and \& is a plain &. Both \n and \r give a line
// break, $1 has no special meaning, and a lone final backslash is doubled so that it stays
// literal.
TEST(VimReplacement, TranslatesToTheRewriteSyntax) {
    const std::pair<const char*, const char*> cases[] = {
        {"&", "\\0"},   {"\\0", "\\0"}, {"\\3", "\\3"}, {"\\&", "&"}, {"\\\\", "\\\\"},
        {"a\\nb", "a\nb"}, {"a\\rb", "a\nb"}, {"\\t", "\t"}, {"$1", "$1"},   {"x\\", "x\\\\"},
    };
    for (const auto& [vim, rewrite] : cases) EXPECT_EQ(vim_replacement_rewrite(vim), rewrite) << vim;
}

TEST(ExAddress, OffsetsClampAndOverflowsFail) {
    // There is no selection, the current line is 3 and the last line is 9. Results are held within
    // 0 to 9, so .-100 gives 0 and $+1 gives 9, but a number too large to read is an error and is
    // not clamped.
    const ExAddressContext cx{false, 0, 0, 3, 9};
    EXPECT_EQ(vim_parse_ex_address("+", cx), 4u);
    EXPECT_EQ(vim_parse_ex_address("-", cx), 2u);
    EXPECT_EQ(vim_parse_ex_address(".-100", cx), 0u);
    EXPECT_EQ(vim_parse_ex_address("$+1", cx), 9u);
    EXPECT_EQ(vim_parse_ex_address("'>", cx), 3u);
    EXPECT_EQ(vim_parse_ex_address("+-2", cx), 1u);
    EXPECT_FALSE(vim_parse_ex_address("99999999999999999999", cx));
    EXPECT_FALSE(vim_parse_ex_address(".+99999999999999999999", cx));
    EXPECT_FALSE(vim_parse_ex_address(".++", cx));
    EXPECT_FALSE(vim_parse_ex_address("x", cx));
    EXPECT_FALSE(vim_parse_ex_range("1,2,3", cx));
}

}  // namespace
}  // namespace code_editor
