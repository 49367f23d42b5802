// Key scripts delivered through the window's key-down road into a real code
// editor (offscreen window): counts and prefixes, motions, operators,
// registers, put, macros, ".", undo grouping, the budget of replays and
// huge counts, and the switch between vim keys and a plain code input.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code-editor/code_editor.h"
#include "code-editor/tests/vim_fixture.h"
#include "platform/ui/window.h"

namespace code_editor {
namespace {

using vim_test::Case;
using vim_test::VimCases;
using vim_test::VimKeysTest;

TEST_F(VimCases, CountsAndPrefixes) {
    run({
        {"0 goes to the line start", "abc def", 5, "0", "abc def", 0},
        {"10j goes ten lines down", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl", 0, "10j", "a\nb\nc\nd\ne\nf\ng\nh\ni\nj\nk\nl", 20},
        {"2d3w deletes 23 words", "w1 w2 w3 w4 w5 w6 w7 w8 w9 w10 w11 w12 w13 w14 w15 w16 w17 w18 w19 w20 w21 w22 w23 w24", 0,
         "2d3w", "w24", 0},
        {"3dd deletes three lines", "a\nb\nc\nd", 0, "3dd", "d", 0, VimMode::Normal, "a\nb\nc", true},
        {"d Escape deletes nothing", "abc", 1, "d<escape>", "abc", 1},
        {"3rx replaces one character", "abc", 0, "3rx", "xbc", 0},
        {"r on an empty line changes nothing", "\nabc", 0, "rx", "\nabc", 0},
        {"Ctrl-S in Normal mode is handled and does nothing", "abc", 1, "<ctrl-s>", "abc", 1},
        {"5G and 5gg go to line 5's first non-blank", "a\nb\nc\nd\n  e\nf", 0, "5G", "a\nb\nc\nd\n  e\nf", 10},
        {"5gg", "a\nb\nc\nd\n  e\nf", 0, "5gg", "a\nb\nc\nd\n  e\nf", 10},
        {"a line number past the last line goes to the last line", "a\nb\n c", 0, "99G", "a\nb\n c", 5},
        {"G without a count in a text ending with a newline", "a\nb\n", 0, "G", "a\nb\n", 4},
        {"a digit after an operator extends the count", "a b c d e", 0, "d2w", "c d e", 0},
        {"the escape key drops a count", "a b c d", 0, "3<escape>w", "a b c d", 2},
    });
}

TEST_F(VimCases, Motions) {
    run({
        {"empty text", "", 0, "wbe$^%}{jkhlG", "", 0},
        {"h at a line start stays", "ab\ncd", 3, "h", "ab\ncd", 3},
        {"l on the last character stays", "ab\ncd", 1, "l", "ab\ncd", 1},
        {"l on an empty line stays", "a\n\nb", 2, "l", "a\n\nb", 2},
        {"j on the last line", "ab\ncd", 4, "j", "ab\ncd", 4},
        {"5k from the second line", "abc\ndef", 5, "5k", "abc\ndef", 1},
        {"column kept across a short line", "0123456789abc\nxyz\n0123456789abc", 10, "jj", "0123456789abc\nxyz\n0123456789abc", 28},
        {"another key forgets the column", "0123456789abc\nxyz\n0123456789abc", 10, "j0lj", "0123456789abc\nxyz\n0123456789abc", 19},
        {"w to the next line's first word past empty lines", "foo\n\n  bar", 0, "w", "foo\n\n  bar", 7},
        {"w stops at a full stop", "foo.bar", 0, "w", "foo.bar", 3},
        {"w on the last word goes to the last character", "foo bar", 4, "w", "foo bar", 6},
        {"b at 0 stays", "foo", 0, "b", "foo", 0},
        {"b to the previous word", "foo bar", 4, "b", "foo bar", 0},
        {"e on the last character stays", "foo", 2, "e", "foo", 2},
        {"e to a word end", "foo bar", 0, "e", "foo bar", 2},
        {"} without an empty line goes to the last character", "ab\ncd", 0, "}", "ab\ncd", 4},
        {"} to the next empty line", "ab\n\ncd", 0, "}", "ab\n\ncd", 3},
        {"{ without an empty line above goes to 0", "ab\ncd", 4, "{", "ab\ncd", 0},
        {"a line of spaces is no paragraph boundary", "ab\n  \ncd", 0, "}", "ab\n  \ncd", 7},
        {"% to the matching bracket on a later line", "x (a\nb) y", 0, "%", "x (a\nb) y", 6},
        {"% back from a closing bracket", "(a[b]c)", 6, "%", "(a[b]c)", 0},
        {"% with an unbalanced bracket stays", "x (a", 0, "%", "x (a", 0},
        {"$ on an empty line stays", "a\n\nb", 2, "$", "a\n\nb", 2},
        {"^ on a line of blanks goes to the line start", "a\n   \nb", 3, "^", "a\n   \nb", 2},
        {"$ goes to the last character", "abc\nd", 0, "$", "abc\nd", 2},
        {"f and ; find on the line", "a,b,c,d", 0, "2f,", "a,b,c,d", 3},
        {"5f, with fewer matches does nothing", "a,b,c,d", 0, "5f,", "a,b,c,d", 0},
        {"t then ; moves on", "x..x..x", 0, "tx;", "x..x..x", 5},
        {", reverses the last find", "a,b,c,d", 0, "f,;,", "a,b,c,d", 1},
        {"a find never crosses a line break", "ab\nx", 0, "fx", "ab\nx", 0},
        {"backspace moves left", "abc", 2, "<backspace>", "abc", 1},
    });
}

TEST_F(VimCases, ScrollKeysMoveByTheVisibleRows) {
    // The window is 400 px high: the input shows its rows; Ctrl-D moves
    // half of them, Ctrl-F all of them, Ctrl-U stops at the first line.
    std::string text;
    for (int i = 0; i < 200; ++i) text += "line\n";
    make(text, 0);
    const size_t rows = input().read().visible_row_count();
    ASSERT_GE(rows, 3u);
    keys("<ctrl-d>");
    EXPECT_EQ(cursor(), (rows / 2) * 5);
    keys("<ctrl-f>");
    EXPECT_EQ(cursor(), (rows / 2 + rows) * 5);
    keys("<ctrl-u><ctrl-u><ctrl-u><ctrl-u><ctrl-u><ctrl-u>");
    EXPECT_EQ(cursor(), 0u);

    // With fewer than three rows in view the base amount is 2: Ctrl-D moves
    // one line, Ctrl-F two.
    const float lh = input().read().line_height();
    win.resize({640, lh * 2.5f});
    win.draw();
    ASSERT_LT(input().read().visible_row_count(), 3u);
    keys("<ctrl-d>");
    EXPECT_EQ(cursor(), 5u);
    keys("<ctrl-f>");
    EXPECT_EQ(cursor(), 15u);
    keys("<ctrl-b>");
    EXPECT_EQ(cursor(), 5u);
}

TEST_F(VimCases, OperatorsAndEdits) {
    run({
        {"dw on the last word deletes to the text end", "foo bar", 4, "dw", "foo ", 3, VimMode::Normal, "bar"},
        {"dw on a line's last word takes the line break", "foo bar\n  baz", 4, "dw", "foo baz", 4, VimMode::Normal, "bar\n  "},
        {"de deletes through the last character", "foo bar", 4, "de", "foo ", 3, VimMode::Normal, "bar"},
        {"d$ keeps the newline", "abc\ndef", 1, "d$", "a\ndef", 0},
        {"D keeps the newline", "abc\ndef", 1, "D", "a\ndef", 0, VimMode::Normal, "bc"},
        {"d0 keeps the character under the cursor", "abcd", 2, "d0", "cd", 0, VimMode::Normal, "ab"},
        {"dl on a line's last character", "ab\nc", 1, "dl", "a\nc", 0},
        {"dh at a line start does nothing", "ab", 0, "yldh", "ab", 0, VimMode::Normal, "a"},
        {"cl on an empty line enters Insert and empties the register", "\nab", 0, "yjcl", "\nab", 0, VimMode::Insert, ""},
        {"3x with two characters left", "abcd", 2, "3x", "ab", 1, VimMode::Normal, "cd"},
        {"x on an empty line does nothing", "\nb", 0, "x", "\nb", 0},
        {"dd with a count past the end", "a\nb\nc", 2, "9dd", "a", 0, VimMode::Normal, "b\nc", true},
        {"dd on the last line", "a\n  b\nc", 6, "dd", "a\n  b", 4, VimMode::Normal, "c", true},
        {"dd on the only line", "only", 2, "dd", "", 0, VimMode::Normal, "only", true},
        {"dd on a middle line", "a\nb\n  c", 2, "dd", "a\n  c", 4},
        {"cc keeps an empty line", "a\n  bc\nd", 3, "cc", "a\n\nd", 2, VimMode::Insert, "  bc", true},
        {"yy keeps the text", "ab\n  cd", 4, "yy", "ab\n  cd", 5, VimMode::Normal, "  cd", true},
        {"J on the last line does nothing", "a\nb", 2, "J", "a\nb", 2},
        {"3J joins three lines", "a\n  b\nc\nd", 0, "3J", "a b c\nd", 3},
        {"joining an empty line", "\n  b", 0, "J", "b", 0},
        {"joining onto an empty line leaves a trailing space", "a\n\nb", 0, "J", "a \nb", 1},
        {"~ toggles and moves", "aB1", 0, "3~", "Ab1", 2},
        {"~ on the sharp s", "\xC3\x9F" "x", 0, "~", "SSx", 2},
        {"~ on a sharp s at the line end", "a\xC3\x9F", 1, "~", "aSS", 2},
        {"O on the first line", "ab", 1, "O", "\nab", 0, VimMode::Insert},
        {"o on the last line", "ab", 0, "o", "ab\n", 3, VimMode::Insert},
        {"s changes n characters", "abcd", 1, "2s", "ad", 1, VimMode::Insert, "bc"},
        {"C changes to the line end", "abcd\ne", 1, "C", "a\ne", 1, VimMode::Insert, "bcd"},
        {"d% takes both brackets", "x(a)y", 1, "d%", "xy", 1, VimMode::Normal, "(a)"},
        {"dt) and df)", "foo(bar)", 4, "dt)", "foo()", 4, VimMode::Normal, "bar"},
        {"df)", "foo(bar)", 4, "df)", "foo(", 3},
        {"dF( keeps the origin", "foo(bar)", 6, "dF(", "foor)", 3},
        {"dT( keeps the origin", "foo(bar)", 6, "dT(", "foo(r)", 4},
        {">> and << shift by the width", "a\nb", 0, "2>>", "    a\n    b", 4},
        {"<< outdents", "\t  a", 0, "<<", "a", 0},
        {"i, typing and Escape", "ab", 1, "ixy<escape>", "axyb", 2},
        {"a appends after the character", "ab", 0, "aZ<escape>", "aZb", 1},
        {"Escape at a line start stays", "ab", 0, "i<escape>", "ab", 0},
        {"A then I", "  ab", 3, "A!<escape>I-<escape>", "  -ab!", 2},
        {"marks jump and '' returns", "ab\ncd\nef", 4, "maggjj'a''", "ab\ncd\nef", 6},
        {"d'a deletes the lines between", "ab\ncd\nef", 0, "majjd'a", "", 0, VimMode::Normal, "ab\ncd\nef", true},
    });
}

// A letter with a combining accent, a thumb with its skin tone, two flags
// and a family joined by U+200D: each is one character to every command.
#define ACUTE_E "e\xCC\x81"
#define THUMB "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"
#define FLAG_FR "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7"
#define FLAG_DE "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"
#define FAMILY "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"

TEST_F(VimCases, NoCommandSplitsACharacter) {
    run({
        {"x takes a letter with its accent", ACUTE_E "b", 0, "x", "b", 0, VimMode::Normal, ACUTE_E},
        {"u after x gives the accented letter back", ACUTE_E "b", 0, "xu", ACUTE_E "b", 0},
        {"x takes an emoji with its skin tone", THUMB "a", 0, "x", "a", 0, VimMode::Normal, THUMB},
        {"x takes a family joined by U+200D", FAMILY "a", 0, "x", "a", 0, VimMode::Normal, FAMILY},
        {"l steps over a whole flag", FLAG_FR FLAG_DE, 0, "lx", FLAG_FR, 0, VimMode::Normal, FLAG_DE},
        {"2l counts whole characters", THUMB ACUTE_E "ab", 0, "2lx", THUMB ACUTE_E "b", 11},
        {"CJK letters are one character each", "\xE6\xBC\xA2\xE5\xAD\x97" "a", 0, "lx", "\xE6\xBC\xA2" "a", 3},
        {"$ lands on a last emoji's start", "ab" THUMB, 0, "$x", "ab", 1},
        {"r replaces the whole accented letter", "a" ACUTE_E "c", 1, "rx", "axc", 1},
        {"~ keeps the accent on the letter", ACUTE_E "x", 0, "~", "E\xCC\x81x", 3},
        {"dw takes a word whose last letter has an accent", "caf" ACUTE_E " bar", 0, "dw", "bar", 0, VimMode::Normal,
         "caf" ACUTE_E " "},
        {"diw takes the accent with the word", "x caf" ACUTE_E " y", 2, "diw", "x  y", 2},
        {"v d on an emoji deletes it whole", THUMB "a", 0, "vd", "a", 0, VimMode::Normal, THUMB},
        {"Escape steps back over a typed accented letter", "ab", 1, "i" ACUTE_E "<escape>", "a" ACUTE_E "b", 1},
        {"h from after a flag lands on its start", "a" FLAG_FR "b", 9, "hx", "ab", 1},
        {"a block's columns count whole characters", ACUTE_E "b\nab", 0, "<ctrl-v>jd", "b\nb", 0, VimMode::Normal,
         ACUTE_E "\na"},
        {"p of an accented letter lands on the letter", ACUTE_E "ab", 0, "xpx", "ab", 1, VimMode::Normal, ACUTE_E},
        {"p of an emoji lands on its start", "a" THUMB, 1, "yl0px", "a" THUMB, 1, VimMode::Normal, THUMB},
    });
}

TEST_F(VimKeysTest, ALongLineOfEmojiIsWalkedToItsEndsAndBack) {
    std::string line;
    for (int i = 0; i < 50000; ++i) line += THUMB;
    make(line + "\n" FLAG_FR, 0);
    keys("4294967295l");
    EXPECT_EQ(cursor(), line.size() - 8);
    keys("x");
    EXPECT_EQ(text(), line.substr(8) + "\n" FLAG_FR);
    keys("4294967295h");
    EXPECT_EQ(cursor(), 0u);
    keys("$4294967295b4294967295w");
    EXPECT_EQ(cursor(), text().size() - 8);  // the flag on the last line
}

TEST_F(VimCases, Put) {
    run({
        {"an empty register puts nothing", "ab", 0, "p", "ab", 0},
        {"linewise p on the last line", "ab\ncd", 3, "yyp", "ab\ncd\ncd", 6},
        {"linewise P on the first line", "ab\ncd", 3, "yykP", "cd\nab\ncd", 0},
        {"characterwise p before the newline", "ab\ncd", 1, "ylp", "abb\ncd", 2},
        {"characterwise p on a line's last character", "ab\ncd", 0, "yll" "p", "aba\ncd", 2},
        {"P before the character", "ab", 1, "yhP", "aab", 0},
        {"p on an empty line inserts at the next line's start", "x\n\ncd", 0, "yl" "jp", "x\n\nxcd", 3},
        {"the count before p is ignored", "ab", 0, "yl3p", "aab", 1},
        // A register of one empty line is a line like any other.
        {"yyp on an empty line adds an empty line", "a\n\nb", 2, "yyp", "a\n\n\nb", 3, VimMode::Normal, "", true},
        {"yyP on an empty line adds an empty line above", "a\n\nb", 2, "yyP", "a\n\n\nb", 2},
        {"ddp on an empty line moves it down", "a\n\nb", 2, "ddp", "a\nb\n", 4},
        {"dd then P on an empty line puts it back", "a\n\nb", 2, "ddP", "a\n\nb", 2},
        {"yyp on the empty line of an empty text", "", 0, "yyp", "\n", 1},
        {"cc keeps the old empty line for p", "a\n\nb", 2, "cc<escape>p", "a\n\n\nb", 3},
    });
}

TEST_F(VimKeysTest, BlockPutPadsShortLinesAndAddsNewLinesAsOneUndoStep) {
    make("abcdef\nab\na", 2);
    vim_mut().unnamed_register = Register{"X\nY\nZ\nW", false, true};
    keys("p");
    EXPECT_EQ(text(), "abcXdef\nab Y\na  Z\n   W");
    EXPECT_EQ(cursor(), 3u);
    keys("u");
    EXPECT_EQ(text(), "abcdef\nab\na");

    make("\nab", 0);
    vim_mut().unnamed_register = Register{"X\nY", false, true};
    keys("P");
    EXPECT_EQ(text(), "X\nYab");
    EXPECT_EQ(cursor(), 0u);
}

TEST_F(VimKeysTest, CharacterwiseTextEndingInANewlineLeavesTheCursorBeforeIt) {
    make("ab\ncd", 0);
    vim_mut().unnamed_register = Register{"xy\n", false, false};
    keys("p");
    EXPECT_EQ(text(), "axy\nb\ncd");
    EXPECT_EQ(cursor(), 2u);
}

TEST_F(VimKeysTest, OneUndoRestoresTheTextBeforeAJoinWithACount) {
    make("a\n b\n  c\nd", 0);
    keys("3J");
    EXPECT_EQ(text(), "a b c\nd");
    keys("u");
    EXPECT_EQ(text(), "a\n b\n  c\nd");
    keys("<ctrl-r>");
    EXPECT_EQ(text(), "a b c\nd");
}

// A register selected for a command that then ends without using it
// (cancelled, failed, or one that stores nothing) is not kept for the next
// yank: register a still holds "one" when it is put at the end.
TEST_F(VimCases, ARegisterSelectionEndsWithTheCommand) {
    const char* put_a = "yyG\"ap";
    const struct {
        const char* name;
        const char* between;
    } commands[] = {
        {"d then Escape", "\"ad<escape>"},
        {"a find that fails", "\"afz"},
        {"a mark", "\"ama"},
        {"g then Escape", "\"ag<escape>"},
        {"r then Escape", "\"ar<escape>"},
        {"a control key", "\"a<ctrl-e>"},
        {"Visual mode left with Escape", "v\"a<escape>"},
        {"Visual mode left with v", "v\"av"},
    };
    std::vector<vim_test::Case> cases;
    std::vector<std::string> scripts;
    for (const auto& c : commands) scripts.push_back(std::string("\"ayyj") + c.between + put_a);
    for (size_t i = 0; i < std::size(commands); ++i)
        cases.push_back({commands[i].name, "one\ntwo\nend", 0, scripts[i].c_str(), "one\ntwo\nend\none", 12});
    cases.push_back({">> stores nothing", "one\ntwo\nend", 0, "\"ayyj\"a>>yyG\"ap", "one\n    two\nend\none", 16});
    cases.push_back({"a repeat with no change to repeat", "one\ntwo\nend", 0, "\"ayyj\"a.yyG\"ap", "one\ntwo\nend\none", 12});
    cases.push_back({"a repeat of a change that stores nothing", "one\ntwo\nend", 0, "\"ayyj~\"a.yyG\"ap",
                     "one\nTWo\nend\none", 12});
    cases.push_back({"the selection still reaches its command", "one\ntwo\nend", 0, "\"ayyj\"a2yyG\"ap",
                     "one\ntwo\nend\ntwo\nend", 12});
    run(cases);
}

TEST_F(VimKeysTest, NamedAndUnnamedRegisters) {
    make("one\ntwo", 0);
    keys("\"ayy");
    EXPECT_EQ(vim().registers.at('a'), (Register{"one", true, false}));
    EXPECT_EQ(vim().unnamed_register, (Register{"one", true, false}));
    EXPECT_FALSE(vim().selected_register.has_value());
    keys("jp");
    EXPECT_EQ(text(), "one\ntwo\none");

    // An unset named register puts nothing and does not fall back.
    keys("\"bp");
    EXPECT_EQ(text(), "one\ntwo\none");

    // A and a are two registers.
    keys("gg\"Ayy");
    EXPECT_EQ(vim().registers.at('a').text, "one");
    EXPECT_EQ(vim().registers.at('A').text, "one");
    keys("j\"Ayy");
    EXPECT_EQ(vim().registers.at('a').text, "one");
    EXPECT_EQ(vim().registers.at('A').text, "two");

    // A double quote before a key that is no letter or digit selects nothing.
    for (const char* k : {"+", "*", "_"}) {
        keys(std::string("\"") + k + "yy");
        EXPECT_EQ(vim().registers.count(k[0]), 0u);
        EXPECT_EQ(vim().unnamed_register.text, "two");
    }

    // 3 then "ayy yanks three lines into a: the count survives the prefix.
    make("a\nb\nc\nd", 0);
    keys("3\"ayy");
    EXPECT_EQ(vim().registers.at('a').text, "a\nb\nc");
}

TEST_F(VimKeysTest, MacrosRecordPlayAndRepeat) {
    make("1\n2\n3\n4\n5\n6\n7\n8", 0);
    keys("qaddq");
    ASSERT_EQ(vim().macros.count('a'), 1u);
    EXPECT_EQ(vim().macros.at('a').size(), 2u);
    EXPECT_EQ(text(), "2\n3\n4\n5\n6\n7\n8");
    keys("@a");
    EXPECT_EQ(text(), "3\n4\n5\n6\n7\n8");
    keys("3@a");
    EXPECT_EQ(text(), "6\n7\n8");
    keys("@@");
    EXPECT_EQ(text(), "7\n8");
    // @ on an empty register does nothing.
    keys("@z");
    EXPECT_EQ(text(), "7\n8");
}

// A macro that undoes in its middle: the edit after its u is a step of its
// own, not part of the step just undone (nor of an older one), and a played
// macro with nothing else in the history does not bring the editor down.
TEST_F(VimCases, AnUndoInsideAMacroEndsItsStep) {
    run({
        {"played with an empty history, then u", "abcd", 0, "qaxuxqu@au", "abcd", 0},
        {"played with an empty history", "abcd", 0, "qaxuxqu@a", "bcd", 0},
        {"u after the macro takes back its last edit only", "abcdef", 0, "xqaxuxq@au", "cdef", 0},
        {"u then Ctrl-R inside a macro", "abc", 0, "qaxu<ctrl-r>xqu@au", "c", 0},
    });
}

TEST_F(VimKeysTest, ASelfPlayingMacroStopsAtTheNestingLimit) {
    make("", 0);
    // qa, then "ix", Escape, "@a", q: every level inserts one x.
    keys("qaix<escape>@aq");
    EXPECT_EQ(text(), "x");
    keys("@a");
    // The first level plays at depth 1, the 64th at depth 64.
    EXPECT_EQ(text(), std::string(1 + 64, 'x'));
    EXPECT_EQ(vim().replay_depth, 0u);
    EXPECT_EQ(vim().mode, VimMode::Normal);
}

TEST_F(VimKeysTest, ABranchingMacroStaysWithinTheReplayBudget) {
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "line\n";
    make(lines, 0);
    // Register a holds j@a@a: about 2^64 keys without a budget.
    vim_mut().macros['a'] = {};
    for (const char* k : {"j", "@", "a", "@", "a"}) {
        ui::Keystroke s;
        s.key = k;
        s.key_char = std::string(k);
        vim_mut().macros['a'].push_back(s);
    }
    keys("@a");
    EXPECT_LE(vim().replayed_keys, kVimReplayBudget);
    EXPECT_EQ(vim().replay_depth, 0u);
    EXPECT_EQ(cursor(), 300u * 5);  // it moved to the last line and stopped there
}

TEST_F(VimKeysTest, HugeCountsSaturateAndFinish) {
    make("abc\ndef\nghi", 0);
    keys("99999999999999999999");
    EXPECT_EQ(vim().count, kVimMaxCount);
    keys("<escape>");
    keys("4294967295x");
    EXPECT_EQ(text(), "\ndef\nghi");
    keys("4294967295j");
    EXPECT_EQ(cursor(), 5u);  // the last line
    keys("qajq");
    keys("gg4294967295@a");
    EXPECT_EQ(cursor(), 5u);
    EXPECT_LE(vim().replayed_keys, kVimReplayBudget);
    // An empty macro played a huge number of times ends too.
    keys("qbq4294967295@b");
    EXPECT_LE(vim().replayed_keys, kVimReplayBudget);
    keys("4294967295w4294967295b4294967295e4294967295}4294967295{4294967295~4294967295J4294967295dd");
    EXPECT_EQ(text(), "");

    // Every other count-driven command stops at the text's ends too.
    make("ab,cd,ef\ngh\nij", 3);
    keys("4294967295l4294967295h4294967295k4294967295G4294967295gg4294967295f,4294967295;4294967295,");
    EXPECT_EQ(text(), "ab,cd,ef\ngh\nij");
    EXPECT_EQ(cursor(), 12u);  // a line past the last is the last
    keys("gg4294967295>>4294967295<<4294967295rx");
    EXPECT_EQ(text(), "xb,cd,ef\ngh\nij");
    keys("4294967295s<escape>4294967295.");
    EXPECT_EQ(text(), "\ngh\nij");
    EXPECT_LE(vim().replayed_keys, kVimReplayBudget);
}

TEST_F(VimKeysTest, RepeatReplaysTheLastChange) {
    make("1\n2\n3\n4\n5\n6\n7", 0);
    keys("3dd.");
    EXPECT_EQ(text(), "7");

    // Escape leaves the cursor on the o, and "." inserts before it.
    make("", 0);
    keys("ihello<escape>.");
    EXPECT_EQ(text(), "hellhelloo");
    EXPECT_EQ(cursor(), 8u);
    EXPECT_EQ(vim().mode, VimMode::Normal);
    // One u undoes the whole repeated insert.
    keys("u");
    EXPECT_EQ(text(), "hello");

    // A count before "." is dropped.
    make("abcdef", 0);
    keys("x3.");
    EXPECT_EQ(text(), "cdef");

    // After u, "." repeats the change made before the undo.
    make("abcdef", 0);
    keys("xu.");
    EXPECT_EQ(text(), "bcdef");

    // A motion never becomes the last change.
    make("a b c d", 0);
    keys("xw.");
    EXPECT_EQ(text(), "  c d");
    EXPECT_EQ(vim().last_change.size(), 1u);
}

// After u and Ctrl-R the cursor rests on a character of its line, so the
// next command acts on that line, not on the next one.
TEST_F(VimCases, UndoAndRedoLeaveTheCursorOnACharacter) {
    run({
        {"u after A, then p puts after the last character", "ab\ncd", 0, "ylA!<escape>up", "aba\ncd", 2},
        {"u after A, then x deletes the last character", "ab\ncd", 0, "A!<escape>ux", "a\ncd", 0},
        {"Ctrl-R after $x", "ab\ncd", 0, "$xu<ctrl-r>", "a\ncd", 0},
        {"Ctrl-R after A", "ab\ncd", 0, "A!<escape>u<ctrl-r>", "ab!\ncd", 2},
        {"u after a change on an empty line stays on it", "a\n\nb", 2, "ix<escape>u", "a\n\nb", 2},
        {"u of a deleted last line", "ab\ncd", 3, "ddu", "ab\ncd", 3},
    });
}

// A caret or selection made outside the vim layer is Normal mode's cursor
// at the next key: a click past a line's end rests on its last character,
// and a selected find match is entered at its start.
TEST_F(VimKeysTest, ACursorMovedOutsideTheVimLayerKeepsTheNormalModeRule) {
    make("abc\ndef", 4);
    keys("yl");
    const ui::Bounds b = *win.bounds("code-editor");
    win.simulate_click({b.right() - 4, b.top() + 8});  // far right of the first line
    win.draw();
    ASSERT_EQ(input().read().text().substr(0, 3), "abc");
    keys("p");
    EXPECT_EQ(text(), "abcd\ndef");
    EXPECT_EQ(cursor(), 3u);

    // A find step selects its match; x then deletes the match's first letter.
    make("one two\nthree", 0);
    app.update(input(), [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.select({4, 7}, cx); });
    win.draw();
    keys("x");
    EXPECT_EQ(text(), "one wo\nthree");
    EXPECT_EQ(cursor(), 4u);
    // and cw changes the match, not what follows it.
    app.update(input(), [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.select({7, 12}, cx); });
    win.draw();
    keys("cw3<escape>");
    EXPECT_EQ(text(), "one wo\n3");
    // A selection made backwards is entered at its start too.
    make("one two", 0);
    app.update(input(), [](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.select({7, 4}, cx); });
    win.draw();
    keys("D");
    EXPECT_EQ(text(), "one ");
}

// "." types again what the Insert-mode keys typed: Backspace and Delete
// remove, Enter keeps the indentation, Tab indents, the arrows move.
TEST_F(VimCases, RepeatRetypesTheNamedKeysOfAnInsert) {
    run({
        {"a typing slip mended with Backspace", "x\ny", 0, "ihelx<backspace>lo<escape>j0.", "hellox\nhelloy", 11},
        {"Backspace before the insert's start", "ab\ncd", 1, "a<backspace>X<escape>j.", "aX\ncX", 4},
        {"Delete", "abc\nabc", 0, "i<delete>Z<escape>j0.", "Zbc\nZbc", 4},
        {"Enter keeps the indentation", "  x\n  y", 2, "A<enter>z<escape>j.", "  x\n  z\n  y\n  z", 14},
        {"Tab indents", "x\ny", 0, "i<tab><escape>j0.", "    x\n    y", 9},
        {"an arrow moves", "ab\nab", 0, "i<right>Z<escape>j0.", "aZb\naZb", 5},
    });
}

TEST_F(VimKeysTest, PlatformKeysAndInsertModeKeysReachTheInput) {
    make("abc", 1);
    const std::vector<ui::Keystroke> before_change = vim().last_change;
    keys("<super-x>");
    EXPECT_EQ(text(), "abc");
    EXPECT_EQ(vim().mode, VimMode::Normal);
    // Ctrl-S in Insert mode is not the vim layer's.
    keys("i");
    EXPECT_EQ(context(), "Input");
    keys("<ctrl-s>Z");
    EXPECT_EQ(text(), "aZbc");
    keys("<escape>");
    EXPECT_EQ(context(), "VimNormal");
    EXPECT_EQ(cursor(), 1u);
}

// Text typed in one stay in Insert mode undoes as one run, as the input
// undoes typing without vim keys; the command that entered Insert mode is a
// step of its own.
TEST_F(VimCases, OneUndoTakesBackTheTextTypedInInsertMode) {
    run({
        {"i then a word", "ab", 0, "ihello<escape>u", "ab", 0},
        {"a then a word", "ab", 0, "axyz<escape>u", "ab", 1},
        {"A then a word with a space", "ab", 0, "A cd ef<escape>u", "ab", 1},
        {"o: the typed line goes, the opened line stays", "ab", 0, "oxyz<escape>u", "ab\n", 3},
        {"o, then u twice", "ab", 0, "oxyz<escape>uu", "ab", 0},
        {"cw: the typed word goes, the deletion stays", "foo bar", 0, "cwbaz <escape>u", "bar", 0},
        {"Ctrl-R types the run again", "ab", 0, "ihello<escape>u<ctrl-r>", "helloab", 5},
        {"two stays in Insert mode are two steps", "", 0, "iab<escape>Icd<escape>u", "ab", 0},
    });
}

TEST_F(VimKeysTest, TextTypedRightAfterIBeforeTheNextFrameIsKept) {
    make("ab", 1);
    keys("ihello<escape>.", false);
    win.draw();
    EXPECT_EQ(text(), "ahellhelloob");
    EXPECT_EQ(vim().mode, VimMode::Normal);
    EXPECT_EQ(context(), "VimNormal");
}

// Named keys typed in the same burst, before the input's Insert-mode frame,
// edit as they would a frame later: nothing typed is lost or left unmended.
TEST_F(VimKeysTest, NamedKeysRightAfterEnteringInsertModeAreKept) {
    const struct {
        const char* text;
        size_t cursor;
        const char* keys;
        const char* want;
    } cases[] = {
        {"  ab", 2, "A<enter>cd<escape>", "  ab\n  cd"},
        {"ab", 0, "A<backspace>x<escape>", "ax"},
        {"ab", 0, "i<delete>x<escape>", "xb"},
        {"ab", 0, "i<right>x<escape>", "axb"},
        {"ab", 0, "I<tab><escape>", "    ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        make(c.text, c.cursor);
        keys(c.keys, false);
        win.draw();
        EXPECT_EQ(text(), c.want);
        EXPECT_EQ(vim().mode, VimMode::Normal);
    }
}

TEST_F(VimKeysTest, VimSwitchMakesAPlainInputAndResetsTheState) {
    make("abc", 0, false);
    EXPECT_EQ(context(), "Input");
    keys("xy");
    EXPECT_EQ(text(), "xyabc");
    app.update(editor, [](CodeEditor& e, ui::Context<CodeEditor>& cx) { e.set_vim_mode(true, cx); });
    win.draw();
    EXPECT_EQ(context(), "VimNormal");
    EXPECT_EQ(vim().mode, VimMode::Normal);
    keys("qayyq\"bylma");
    EXPECT_FALSE(vim().macros.empty());
    EXPECT_FALSE(vim().registers.empty());
    EXPECT_FALSE(vim().marks.empty());
    app.update(editor, [](CodeEditor& e, ui::Context<CodeEditor>& cx) {
        e.set_vim_mode(false, cx);
        e.set_vim_mode(true, cx);
    });
    win.draw();
    EXPECT_TRUE(vim().macros.empty());
    EXPECT_TRUE(vim().registers.empty());
    EXPECT_TRUE(vim().marks.empty());
    EXPECT_TRUE(vim().unnamed_register.text.empty());
    EXPECT_EQ(vim().shift_width, 4u);
}

TEST_F(VimKeysTest, ModeChangesAndTextChangesReachTheOwner) {
    make("abc", 0);
    keys("x");
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<editor_event::Changed>(events.back()));
    events.clear();
    keys("i");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<editor_event::ModeChanged>(events[0]));
    EXPECT_EQ(std::get<editor_event::ModeChanged>(events[0]).mode, VimMode::Insert);
    keys("<escape>");
    events.clear();
    keys("n");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<editor_event::FindNext>(events[0]));
    EXPECT_TRUE(std::get<editor_event::FindNext>(events[0]).forward);
    events.clear();
    keys("*");
    ASSERT_EQ(events.size(), 1u);
    ASSERT_TRUE(std::holds_alternative<editor_event::SearchWord>(events[0]));
    EXPECT_EQ(std::get<editor_event::SearchWord>(events[0]).word, "bc");
}

TEST_F(VimKeysTest, SearchKeysWithoutTheCommandLineOpenTheOwnersSearch) {
    make("abc", 0);
    vim_mut().command_line_enabled = false;
    keys("/");
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<editor_event::OpenSearch>(events[0]));
    events.clear();
    keys(":");
    EXPECT_TRUE(events.empty());
}

}  // namespace
}  // namespace code_editor
