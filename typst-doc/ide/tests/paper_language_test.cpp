// The Paper editor's completion, trigger test, hover and definitions, as
// the editor receives them.
#include "typst-doc/ide/paper_language.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace typst_doc::ide {
namespace {

std::vector<std::string> labels(const std::vector<lsp_util::CompletionItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.label);
    return out;
}

// Puts the cursor at the end of the text, so each test string reads as what has been typed so far.
std::vector<lsp_util::CompletionItem> complete_end(PaperLspState& st, const std::string& text) {
    return paper_complete(st, text, text.size());
}

// The order matters: a test compares this list with the tail of the answer element by element.
const std::vector<std::string> kOwn = {"sheet", "sheet (no header)", "plot", "cell"};

TEST(PaperCompletion, HashShOffersItsItemsThenTheTwoSheetSnippets) {
    PaperLspState st;
    const std::string text = "= Report\n#sh";
    const auto items = complete_end(st, text);
    const auto l = labels(items);
    // Stops the test here on a short list, because the next line steps back two from the end.
    ASSERT_GE(l.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(l.end() - 2, l.end()), (std::vector<std::string>{"sheet", "sheet (no header)"}));
    // Everything before the two sheet snippets must begin with the typed letters. Writing the
    // bound as i + 2 keeps the unsigned size from wrapping.
    for (size_t i = 0; i + 2 < l.size(); ++i) {
        std::string lower = l[i];
        // Labels are lowered first, so an item whose name has capitals also counts as a match for
        // "sh".
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        EXPECT_EQ(lower.rfind("sh", 0), 0u) << l[i];
    }
    EXPECT_NE(std::find(l.begin(), l.end(), "show"), l.end());
    EXPECT_EQ(std::find(l.begin(), l.end(), "plot"), l.end());
    // Every item replaces the two letters after the number sign.
    for (const auto& i : items) {
        ASSERT_TRUE(i.text_edit);
        EXPECT_EQ(i.text_edit->range.start, (lsp_util::Position{1, 1}));
        EXPECT_EQ(i.text_edit->range.end, (lsp_util::Position{1, 3}));
    }
    // The plain sheet snippet comes second to last, with the header-less variant behind it.
    const auto& sheet = items[items.size() - 2];
    EXPECT_EQ(sheet.kind, lsp_util::CompletionKind::Function);
    EXPECT_EQ(sheet.insert_text_format, lsp_util::InsertTextFormat::Snippet);
    EXPECT_EQ(sheet.text_edit->new_text, "sheet(\"${1:Sheet 0!A1:B5}\")");
    EXPECT_EQ(items.back().text_edit->new_text, "sheet(\"${1:Sheet 0!A1:B5}\", header: false)");
    EXPECT_EQ(sheet.detail,
              "Embed a live sheet range as a table (first row is the header; pass header: false to drop it)");
}

TEST(PaperCompletion, AnEmptyPrefixOffersEverythingAndTheFourOwnItemsLast) {
    PaperLspState st;
    const auto items = complete_end(st, "Text #");
    const auto l = labels(items);
    ASSERT_GT(l.size(), 40u);
    EXPECT_EQ(std::vector<std::string>(l.end() - 4, l.end()), kOwn);
    // Snippet marking follows the inserted text.
    auto find = [&](const char* label) {
        // Returns a copy of the first item with that label, which has to be in the list.
        return *std::find_if(items.begin(), items.end(), [&](const auto& i) { return i.label == label; });
    };
    EXPECT_EQ(find("align").insert_text_format, lsp_util::InsertTextFormat::Snippet);
    EXPECT_EQ(find("align").kind, lsp_util::CompletionKind::Function);
    // An item that inserts plain text leaves the format unset instead of naming a plain format.
    EXPECT_FALSE(find("none").insert_text_format);
    EXPECT_EQ(find("none").kind, lsp_util::CompletionKind::Keyword);
    EXPECT_EQ(find("let").kind, lsp_util::CompletionKind::Keyword);
    EXPECT_EQ(find("str").kind, lsp_util::CompletionKind::Class);
}

TEST(PaperCompletion, PlacesWithoutACompletionAnswerNothingNotEvenTheOwnItems) {
    PaperLspState st;
    // In turn: an empty text, markup words, a field after a dot, a comment, and a string argument
    // that is not a path. The last three end in letters that might otherwise match something.
    for (const std::string text : {"", "plain words", "#x.fi", "// #sh", "#text(\"sh"}) {
        EXPECT_TRUE(complete_end(st, text).empty()) << text;
    }
}

TEST(PaperCompletion, NamesInCodeLetBindingsAndLabels) {
    PaperLspState st;
    // The cursor stands inside an open code block, where a name needs no number sign before it.
    // The function bound on the first line must be offered there.
    const std::string text = "#let total(a) = a\n#let rate = 2\n= Intro <intro>\n#{ to";
    auto l = labels(complete_end(st, text));
    EXPECT_NE(std::find(l.begin(), l.end(), "total"), l.end());
    const std::string at = "= Intro <intro>\nSee @in";
    l = labels(complete_end(st, at));
    // The label is offered without its angle brackets and comes before anything else that matches.
    EXPECT_EQ(l.front(), "intro");
}

TEST(PaperCompletion, AResourcePathIsOfferedOnceTheFilesArrive) {
    PaperLspState st;
    const std::string text = "#image(\"Res";
    // The same state is asked before and after set_files, so the empty first answer must not
    // stick.
    EXPECT_TRUE(labels(complete_end(st, text)).empty());
    st.set_files({{"Resources/logo.png", std::make_shared<const std::string>("png")},
                  {"Resources/Data/t.csv", std::make_shared<const std::string>("a,b")}});
    const auto items = complete_end(st, text);
    const auto l = labels(items);
    // The paths come back sorted by bytes, not in the order given: "D" sorts before "l".
    EXPECT_EQ(l, (std::vector<std::string>{"Resources/Data/t.csv", "Resources/logo.png"}));
    EXPECT_EQ(items[0].kind, lsp_util::CompletionKind::File);
    // The edit starts right after the opening quote, since #image(" is 8 characters long, and so
    // replaces the whole path typed so far.
    EXPECT_EQ(items[0].text_edit->range.start.character, 8u);
    // A path typed with a leading slash is matched from the root, and the slash stays in the
    // label.
    EXPECT_EQ(labels(complete_end(st, "#image(\"/Resources/l")), (std::vector<std::string>{"/Resources/logo.png"}));
}

TEST(PaperCompletion, AnImportOffersThePackagesOfTheFoldersAndDownloadsNothing) {
    namespace fs = std::filesystem;
    // The process id keeps test runs going on at the same time out of each other's folders.
    const fs::path root = fs::temp_directory_path() / ("paper-packages-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // cetz lies in both folders and must be listed once. "latest" is not a version and "bad name"
    // holds a space, so neither may appear.
    for (const char* d : {"local/preview/cetz/0.2.2", "local/mine/notes/1.0.0", "cache/preview/cetz/0.2.2",
                          "cache/preview/tablex/0.0.8", "cache/preview/tablex/latest", "cache/preview/bad name/0.1.0"})
        fs::create_directories(root / d);
    std::ofstream(root / "cache/preview/stray.txt") << "x";
    PaperLspState st;
    // The third folder does not exist, which must not disturb the listing of the other two.
    st.package_folders = {root / "local", root / "cache", root / "absent"};
    auto items = complete_end(st, "#import \"@");
    EXPECT_EQ(labels(items),
              (std::vector<std::string>{"@mine/notes:1.0.0", "@preview/cetz:0.2.2", "@preview/tablex:0.0.8"}));
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items[0].kind, lsp_util::CompletionKind::Module);
    // Character 9 is the at sign itself, after #import, a space and the quote, so the edit
    // replaces it along with the name.
    EXPECT_EQ(items[0].text_edit->range.start.character, 9u);
    EXPECT_EQ(labels(complete_end(st, "#import \"@preview/t")), (std::vector<std::string>{"@preview/tablex:0.0.8"}));
    // A file import and an import string not yet begun offer no packages.
    EXPECT_TRUE(complete_end(st, "#import \"chap").empty());
    EXPECT_TRUE(complete_end(st, "#import \"").empty());
    // Without folders there is nothing to list and nothing is fetched.
    PaperLspState none;
    EXPECT_TRUE(complete_end(none, "#import \"@pre").empty());
    fs::remove_all(root);
}

TEST(PaperCompletion, TheTriggerTestReadsTheFirstCharacter) {
    // Letters count beyond ASCII too: U+00E9 and U+00AA are letters, while U+00A7 is a symbol.
    // Digits, the underscore and an empty string do not trigger.
    const std::pair<const char*, bool> cases[] = {
        {"#", true}, {".", true}, {"@", true}, {"a", true},  {"Z", true},  {"\u00e9", true}, {"\u00aa", true},
        {"1", false}, {"_", false}, {"(", false}, {" ", false}, {"", false}, {"\"", false}, {"\u00a7", false},
    };
    for (const auto& [typed, want] : cases) EXPECT_EQ(paper_triggers_completion(typed), want) << typed;
}

TEST(PaperCompletion, ASecondRequestOnTheSameTextReadsNothingAgain) {
    PaperLspState st;
    std::string text;
    for (int i = 0; i < 500; ++i) text += "Line " + std::to_string(i) + "\n";
    text += "#sh";
    complete_end(st, text);
    // Both counters are taken after the first request, so any further reading by the three calls
    // below would show as a difference.
    const uint64_t lexed = st.syntax.lexed_bytes(), reparses = st.syntax.reparses();
    complete_end(st, text);
    paper_hover(st, text, 3);
    paper_definition(st, text, 3);
    EXPECT_EQ(st.syntax.lexed_bytes(), lexed);
    EXPECT_EQ(st.syntax.reparses(), reparses);
    EXPECT_EQ(st.world.main_text(), text);
}

TEST(PaperHover, CodeIsFencedAsTypstAndTextStaysPlain) {
    PaperLspState st;
    const std::string text = "#let rate = 0.2\n#rate and #text[x]";
    // Searching for "rate and" finds the use on the second line rather than the binding, and the 2
    // puts the cursor inside the name.
    auto h = paper_hover(st, text, text.find("rate and") + 2);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->contents.kind, lsp_util::MarkupContent::Kind::Markdown);
    EXPECT_EQ(h->contents.value, "```typst\nlet rate = 0.2\n```");
    EXPECT_FALSE(h->range);
    h = paper_hover(st, text, text.find("text") + 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->contents.kind, lsp_util::MarkupContent::Kind::PlainText);
    // rfind with position 0 tests for a prefix: the hover of a library function opens with its
    // signature.
    EXPECT_EQ(h->contents.value.rfind("text(", 0), 0u);
    EXPECT_FALSE(paper_hover(st, text, 0 + text.find("and") + 1));
}

TEST(PaperDefinition, ALetBoundNameLinksToItsBindingAndALibraryFunctionToNothing) {
    PaperLspState st;
    const std::string text = "#let total = 1\nSum: #total and #text[x]";
    // "total and" skips the binding on the first line and finds the use.
    const size_t use = text.find("total and");
    const auto links = paper_definition(st, text, use + 2);
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].target_uri, "buffer://paper.typ");
    EXPECT_EQ(links[0].target_range, (lsp_util::Range{{0, 5}, {0, 10}}));
    EXPECT_EQ(links[0].target_selection_range, links[0].target_range);
    EXPECT_EQ(links[0].origin_selection_range, (lsp_util::Range{{1, 6}, {1, 11}}));
    // At the name's end the cursor still names it.
    EXPECT_EQ(paper_definition(st, text, use + 5).size(), 1u);
    EXPECT_TRUE(paper_definition(st, text, text.find("text") + 1).empty());
    EXPECT_TRUE(paper_definition(st, text, text.find("Sum")).empty());
}

TEST(Snippets, PlacesBecomeTheirDefaults) {
    // Starts at a value the snippet cannot yield, so the check below proves that the call wrote
    // it.
    size_t place = 99;
    EXPECT_EQ(expand_snippet("sheet(\"${1:Sheet 0!A1:B5}\")", &place), "sheet(\"Sheet 0!A1:B5\")");
    // The first place begins after sheet(" and so at offset 7, counted in the expanded text.
    EXPECT_EQ(place, 7u);
    EXPECT_EQ(expand_snippet("align(${})"), "align()");
    EXPECT_EQ(expand_snippet("let ${name} = ${value}"), "let name = value");
    // A numbered place without a default expands to nothing, which leaves the two spaces around
    // it.
    EXPECT_EQ(expand_snippet("a $1 b"), "a  b");
}

}  // namespace
}  // namespace typst_doc::ide
