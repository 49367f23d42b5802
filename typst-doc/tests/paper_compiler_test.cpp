// Compiles through the real Node helper over the binding that scripts/setup
// installs.
#include "typst-doc/page_raster.h"
#include "typst-doc/paper_compiler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace typst_doc {
namespace {

using Sources = std::vector<std::pair<std::string, std::string>>;
using Files = std::vector<std::pair<std::string, SharedBytes>>;

// Drives the Paper compiler through its real helper process and checks what comes back: errors and
// their byte ranges, pages, page text, PDF and formatted source. A typical test builds a world,
// keeps a copy, moves the world into compile and uses the copy to turn raw errors into ranges of
// the main text. Page text is a separate step: it is read from the helper and attached to the
// paper before a point on a page can lead back to the source. The PaperCompile tests share one
// compiler, while a test that kills a helper makes its own.
const std::vector<std::string>& inter_files() {
    static const std::vector<std::string> files = [] {
        std::vector<std::string> out;
        for (const char* name : {"Inter-Regular.otf", "Inter-Italic.otf", "Inter-Medium.otf", "Inter-MediumItalic.otf",
                                 "Inter-SemiBold.otf", "Inter-SemiBoldItalic.otf", "Inter-Bold.otf",
                                 "Inter-BoldItalic.otf"}) {
            std::ifstream in(std::string(VANTORIX_INTER_DIR) + "/" + name, std::ios::binary);
            out.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return out;
    }();
    return files;
}

// The font bytes come from a function-local static, so they are read from disk once however many
// compilers the tests make.
HelperOptions test_options() {
    HelperOptions options = default_helper_options();
    for (const std::string& f : inter_files()) options.font_blobs.push_back(f);
    return options;
}

// One compiler serves the whole suite, so the helper's start and font loading are not repeated for
// each test. What the helper holds carries over from one test to the next.
class PaperCompile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { compiler_ = new PaperCompiler(test_options()); }
    static void TearDownTestSuite() {
        delete compiler_;
        compiler_ = nullptr;
    }

    // Runs a whole compile and gives only its errors, already located. An empty result is how the
    // tables below recognise a text that compiles.
    static std::vector<PaperDiagnostic> errors_of(std::string main, const Sources& sources = {},
                                                  const Files& files = {}) {
        PaperWorld world = PaperWorld::make(std::move(main), sources, files);
        // Copied before the move, because locating the errors needs the world's main text again.
        const PaperWorld copy = world;
        return to_diagnostics(copy, compiler_->compile(std::move(world)).errors);
    }

    // The paper with the page text the helper reads for it.
    static CompiledPaper texted(const CompiledPaper& paper) {
        PageTextOutput text = compiler_->page_text(paper);
        EXPECT_TRUE(text.pages) << text.error;
        // A failed read has been reported by the EXPECT above; the empty list lets the calling
        // test go on without dereferencing nothing.
        return with_page_text(paper, text.pages.value_or(std::vector<PageText>{}));
    }

    static PaperCompiler* compiler_;
};
PaperCompiler* PaperCompile::compiler_ = nullptr;

// Each call makes a new shared string, so two calls with equal text still give two distinct
// owners.
SharedBytes bytes(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

// Much of the checking is done by the Typst texts themselves: an #assert.eq that does not hold
// becomes a compile error, so whether the text compiles tells whether the right file was read.
TEST_F(PaperCompile, WorldTable) {
    struct Case {
        const char* what;
        std::string main;
        Sources sources;
        Files files;
        bool compiles;
    } cases[] = {
        {"main.typ as a further source is ignored", "Hello", {{"main.typ", "#undefined-thing"}}, {}, true},
        {"the later of two resources at one path wins", "#assert.eq(read(\"data.txt\"), \"second\")", {},
         {{"data.txt", bytes("first")}, {"/data.txt", bytes("second")}}, true},
        {"../x is absent", "#read(\"x\")", {}, {{"../x", bytes("x")}}, false},
        {"a\\b is absent", "#read(\"a\\\\b\")", {}, {{"a\\b", bytes("x")}}, false},
        {"a leading / names the same file",
         "#assert.eq(read(\"/Resources/a.txt\"), read(\"Resources/a.txt\"))", {},
         {{"/Resources/a.txt", bytes("A")}}, true},
        {"an absolute path outside the world fails", "#read(\"/etc/hostname\")", {}, {}, false},
        {"leaving the root fails", "#read(\"../../../../etc/passwd\")", {}, {}, false},
        {"another Paper is included", "#include \"Folder/p.typ\"", {{"Folder/p.typ", "= Other"}}, {}, true},
    };
    for (const Case& c : cases) {
        const std::vector<PaperDiagnostic> errors = errors_of(c.main, c.sources, c.files);
        EXPECT_EQ(errors.empty(), c.compiles) << c.what << ": " << (errors.empty() ? "" : errors[0].message);
    }
}

// The texts put multi-byte characters and unusual line breaks before the error, where counting
// characters or only line feeds would give a wrong offset. In the first case "é" takes two bytes,
// so "foo" is at 9 to 12, although it is the ninth character counted from 1.
TEST_F(PaperCompile, ErrorRangesAreBytesOfTheMainText) {
    struct Case {
        std::string main;
        std::string target;
    } cases[] = {
        {"é line\n#foo more", "foo"},
        {"éé😀 #bar", "bar"},
        {"a\nb\nç ü\n  #baz", "baz"},
        // Typst's other line breaks: a line separator, a paragraph
        // separator, U+0085, a vertical tab, a form feed, a lone carriage
        // return and a carriage return with its line feed.
        {"a\xE2\x80\xA8" "b\n#foo", "foo"},
        {"u\xE2\x80\xA9v w #wub", "wub"},
        {"c\xC2\x85" "d #zed", "zed"},
        {"x\x0By #bar", "bar"},
        {"p\x0Cq\r\n\r\n#baz", "baz"},
        {"r\rs é #qux", "qux"},
    };
    for (const Case& c : cases) {
        const std::vector<PaperDiagnostic> errors = errors_of(c.main);
        ASSERT_EQ(errors.size(), 1u) << c.main;
        // The target is the bare name, since the reported range leaves out the "#" before it.
        const size_t at = c.main.find(c.target);
        EXPECT_EQ(errors[0].range, std::make_pair(at, at + c.target.size())) << c.main;
        EXPECT_EQ(errors[0].severity, Severity::Error);
    }
}

TEST_F(PaperCompile, ErrorInAnIncludedPaperHasNoRange) {
    const std::vector<PaperDiagnostic> errors =
        errors_of("Intro\n#include \"F/other.typ\"", {{"F/other.typ", "= Other\n#undefinedthing\n"}});
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].message, "unknown variable: undefinedthing");
    // The error lies in the included source, and a range always refers to the main text, so only
    // the message is left to show.
    EXPECT_FALSE(errors[0].range);
}

TEST_F(PaperCompile, RangeInsideThePreludeIsDropped) {
    // The prelude is 22 bytes long and the unknown name stands at 9 to 21, wholly inside it.
    const std::string prelude = "#let x = missing-name\n";
    std::vector<PaperDiagnostic> errors = errors_of(prelude + "Paper text");
    ASSERT_EQ(errors.size(), 1u);
    // The range has to exist first, otherwise its absence after the shift would prove nothing.
    ASSERT_TRUE(errors[0].range);
    // Moves ranges from the combined text to the Paper's own text. A range inside the prelude has
    // no place there and is dropped, while the error and its message stay.
    shift_by_prelude(errors, prelude.size());
    EXPECT_FALSE(errors[0].range);
    EXPECT_EQ(errors[0].message, "unknown variable: missing-name");
}

TEST_F(PaperCompile, SystemFontsAreNotSearched) {
    PaperWorld world = PaperWorld::of_main(
        "#text(font: \"DejaVu Serif\")[a] #text(font: \"Inter\")[b] #text(font: \"Libertinus Serif\")[c]");
    const PaperWorld copy = world;
    CompileOutput out = compiler_->compile(std::move(world));
    ASSERT_TRUE(out.paper);
    const std::vector<PaperDiagnostic> warnings = to_diagnostics(copy, out.warnings);
    // Exactly one warning: Inter comes from the blobs in the options and Libertinus Serif is found
    // without them, so only the first family is unknown.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, "unknown font family: dejavu serif");
    EXPECT_EQ(warnings[0].severity, Severity::Warning);
    const size_t at = copy.main_text().find("\"DejaVu Serif\"");
    // The range takes in the quotes: 12 characters of the name and 2 quotes make 14.
    EXPECT_EQ(warnings[0].range, std::make_pair(at, at + 14));
}

TEST_F(PaperCompile, PagesAreSvgDocumentsThatRasterise) {
    CompileOutput out = compiler_->compile(PaperWorld::of_main("#set page(width: 200pt, height: 100pt)\n"
                                                               "#rect(width: 100%, height: 100%, fill: black)\n"
                                                               "#pagebreak()\nTwo"));
    ASSERT_TRUE(out.paper);
    ASSERT_EQ(out.paper->page_svgs.size(), 2u);
    platform::Result<PageRaster> raster = rasterize_page(out.paper->page_svgs[0]);
    ASSERT_TRUE(raster) << raster.message();
    // Pages are drawn at 2 pixels per point, so 200pt by 100pt becomes 400 by 200.
    EXPECT_EQ(raster->width, 400u);
    EXPECT_EQ(raster->height, 200u);
    // The black rectangle fills the page inside its margins.
    const size_t mid = (static_cast<size_t>(raster->height / 2) * raster->width + raster->width / 2) * 4;
    // The length is passed explicitly because the expected pixel, opaque black, begins with zero
    // bytes that would otherwise end the string.
    EXPECT_EQ(raster->rgba.substr(mid, 4), std::string("\0\0\0\xff", 4));
    platform::Result<PageRaster> second = rasterize_page(out.paper->page_svgs[1]);
    ASSERT_TRUE(second);
    // The same offset fits the second page, which has the same size; its only word stands near the
    // top, so the middle is white.
    EXPECT_EQ(second->rgba.substr(mid, 4), std::string("\xff\xff\xff\xff", 4));
}

// Where a word stands on a compiled page, from the page text the helper
// reports: the page and the point in the middle of the `at`-th character
// of the `nth` occurrence of `needle` in the runs' text, in page order.
struct PagePoint {
    size_t page = 0;
    float x = 0, y = 0;
};
// Both counts start at 0. Matches are looked for within a single run, so a needle split over two
// runs is not found.
std::optional<PagePoint> point_of(const CompiledPaper& paper, std::string_view needle, size_t nth = 0, size_t at = 0) {
    for (size_t p = 0; p < paper.page_text.size(); ++p)
        for (const TextRun& run : paper.page_text[p].runs)
            for (size_t i = run.text.find(needle); i != std::string::npos; i = run.text.find(needle, i + 1)) {
                // Skips the first nth matches: with nth 1 the first match lowers it to 0 and the
                // second one is returned.
                if (nth-- > 0) continue;
                // Character index of byte i + at (the texts here are ASCII).
                const size_t c = i + at;
                // glyphs holds where each character starts as a fraction of the run's width, and
                // past the last one the run's end, 1, is used. With a run at x 10, width 100 and
                // fractions 0.2 and 0.3 the point is at 10 + 100 * 0.5 / 2 = 35.
                const float f0 = c < run.glyphs.size() ? run.glyphs[c] : 1.f;
                const float f1 = c + 1 < run.glyphs.size() ? run.glyphs[c + 1] : 1.f;
                return PagePoint{p, run.x + run.w * (f0 + f1) / 2, run.y + run.h / 2};
            }
    return std::nullopt;
}

TEST_F(PaperCompile, PageTextStandsWhereItsGlyphsArePainted) {
    CompileOutput out = compiler_->compile(PaperWorld::of_main(
        "#set page(width: 200pt, height: 120pt)\n= Title\nHello *world* and #link(\"https://example.com\")[a site].\n"
        "#pagebreak()\nSecond page"));
    ASSERT_TRUE(out.paper);
    const CompiledPaper paper = texted(*out.paper);
    ASSERT_EQ(paper.page_text.size(), 2u);
    std::string first, second;
    for (const TextRun& r : paper.page_text[0].runs) first += r.text;
    for (const TextRun& r : paper.page_text[1].runs) second += r.text;
    // Runs are joined without a separator, so the heading and the paragraph after it meet as
    // "TitleHello".
    EXPECT_EQ(first, "TitleHello world and a site.");
    EXPECT_EQ(second, "Second page");
    ASSERT_EQ(paper.page_text[0].links.size(), 1u);
    const LinkArea& link = paper.page_text[0].links[0];
    EXPECT_EQ(link.url, "https://example.com");

    platform::Result<PageRaster> raster = rasterize_page(out.paper->page_svgs[0]);
    ASSERT_TRUE(raster) << raster.message();
    // Reads only the red channel, which is enough for dark text on white. The cast matters where
    // char is signed, as values above 127 would then be negative and count as dark.
    auto dark = [&](uint32_t x, uint32_t y) {
        const char* px = raster->rgba.data() + (static_cast<size_t>(y) * raster->width + x) * 4;
        return static_cast<unsigned char>(px[0]) < 128;
    };
    // The slack widens the box on all four sides, in points.
    auto in_box = [](float x, float y, float bx, float by, float bw, float bh, float slack) {
        return x >= bx - slack && x <= bx + bw + slack && y >= by - slack && y <= by + bh + slack;
    };
    // Every run holds ink, and all ink lies in some run (at 2 px per point).
    std::vector<size_t> ink(paper.page_text[0].runs.size(), 0);
    size_t stray = 0;
    for (uint32_t y = 0; y < raster->height; ++y)
        for (uint32_t x = 0; x < raster->width; ++x) {
            if (!dark(x, y)) continue;
            bool held = false;
            for (size_t i = 0; i < ink.size(); ++i) {
                const TextRun& r = paper.page_text[0].runs[i];
                // Halving turns pixels back into points. The slack of one point admits glyph edges
                // that reach slightly outside their run's box.
                if (in_box(x / 2.f, y / 2.f, r.x, r.y, r.w, r.h, 1)) {
                    ++ink[i];
                    held = true;
                }
            }
            // Adds 1 for a dark pixel that no run holds, which would mean painted text missing
            // from the page text.
            stray += !held;
        }
    EXPECT_EQ(stray, 0u);
    for (size_t i = 0; i < ink.size(); ++i) {
        // A run of spaces paints nothing, so it is not expected to hold ink.
        if (paper.page_text[0].runs[i].text.find_first_not_of(' ') != std::string::npos) {
            EXPECT_GT(ink[i], 0u) << paper.page_text[0].runs[i].text;
        }
    }
    // The link's area covers the text it links.
    const std::optional<PagePoint> site = point_of(paper, "site");
    ASSERT_TRUE(site);
    // No slack here: the middle of the word's first letter must lie inside the link's area itself.
    EXPECT_TRUE(in_box(site->x, site->y, link.x, link.y, link.w, link.h, 0));
}

TEST_F(PaperCompile, APointOnAPageLeadsToWhereItsWordWasWritten) {
    const std::string text =
        "#set page(width: 260pt, height: 220pt)\n"
        "= Report\n"
        "Hello world, hello again.\n\n"
        "Hello there *friend*.\n"
        "#let who = [Ada]\n"
        "#let total = 42\n"
        "Greetings #who, the sum is #total.\n"
        "// Hello in a comment\n"
        "See #link(\"https://example.com\")[the site].\n";
    CompileOutput out = compiler_->compile(PaperWorld::of_main(text));
    ASSERT_TRUE(out.paper);
    const CompiledPaper paper = texted(*out.paper);
    // Offset in the source of the k-th occurrence, counted from 0. It counts hits in the text as
    // written, comments included, unlike point_of, which counts what is shown on the page.
    auto nth = [&](std::string_view what, size_t k) {
        size_t at = text.find(what);
        while (k-- > 0) at = text.find(what, at + 1);
        return at;
    };
    struct Case {
        const char* needle;
        size_t nth, at;
        std::optional<std::pair<size_t, size_t>> want;  // none: nothing there
        std::optional<size_t> definition_at;            // a definition holding this offset
    };
    // Occurrence 0 of "total" is in the #let and occurrence 1 is its use in the sentence; the page
    // shows 42 at the use.
    const size_t total_use = nth("total", 1);
    const Case cases[] = {
        {"Report", 0, 2, std::pair{nth("Report", 0), nth("Report", 0) + 6}, std::nullopt},
        {"Hello", 0, 0, std::pair{nth("Hello", 0), nth("Hello", 0) + 5}, std::nullopt},
        // The second "Hello" on the page is the second in the text; the one
        // in the comment is never shown.
        {"Hello", 1, 4, std::pair{nth("Hello", 1), nth("Hello", 1) + 5}, std::nullopt},
        {"hello", 0, 1, std::pair{nth("hello", 0), nth("hello", 0) + 5}, std::nullopt},
        {"friend", 0, 3, std::pair{nth("friend", 0), nth("friend", 0) + 6}, std::nullopt},
        // Text of a bound content block is where it was written.
        {"Ada", 0, 1, std::pair{nth("Ada", 0), nth("Ada", 0) + 3}, std::nullopt},
        // A bound number is shown by its name, whose binding is the definition.
        {"42", 0, 0, std::pair{total_use, total_use + 5}, nth("total", 0)},
        // White space names nothing.
        {"o w", 0, 1, std::nullopt, std::nullopt},
    };
    // Each case goes from a word on the page to a point, and from that point back to the range in
    // the source.
    for (const Case& c : cases) {
        const std::optional<PagePoint> p = point_of(paper, c.needle, c.nth, c.at);
        ASSERT_TRUE(p) << c.needle;
        const PreviewJump j = preview_source_range(paper, p->page, p->x, p->y);
        if (!c.want) {
            // The empty alternative of the variant means that the point leads nowhere.
            EXPECT_TRUE(std::holds_alternative<std::monostate>(j)) << c.needle;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PreviewSource>(j)) << c.needle;
        EXPECT_EQ(std::get<PreviewSource>(j), (PreviewSource{c.want->first, c.want->second})) << c.needle;
        const std::optional<PreviewSource> d = preview_definition(paper, p->page, p->x, p->y);
        // Only the bound number has a definition; text that leads directly to where it was written
        // has none.
        EXPECT_EQ(d.has_value(), c.definition_at.has_value()) << c.needle;
        if (d && c.definition_at) {
            // A definition's extent is not fixed exactly, only that its half-open range holds the
            // name being bound.
            EXPECT_LE(d->start, *c.definition_at) << c.needle;
            EXPECT_GT(d->end, *c.definition_at) << c.needle;
        }
    }
    // A link leads to its address; the margin and a page past the last
    // lead nowhere.
    const std::optional<PagePoint> site = point_of(paper, "site");
    ASSERT_TRUE(site);
    const PreviewJump link = preview_source_range(paper, site->page, site->x, site->y);
    ASSERT_TRUE(std::holds_alternative<PreviewUrl>(link));
    EXPECT_EQ(std::get<PreviewUrl>(link).url, "https://example.com");
    // Two points from the top left corner is still in the page margin.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(preview_source_range(paper, 0, 2, 2)));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(preview_source_range(paper, 1, site->x, site->y)));
    EXPECT_FALSE(preview_definition(paper, site->page, site->x, site->y));
}

// Every run and link of the pages, as text, to compare two readings.
std::string summary(const std::vector<PageText>& pages) {
    std::string out;
    for (const PageText& page : pages) {
        out += "page\n";
        for (const TextRun& r : page.runs) {
            out += r.text + " @" + std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
                   std::to_string(r.h) + " glyphs";
            for (const float g : r.glyphs) out += " " + std::to_string(g);
            out += "\n";
        }
        for (const LinkArea& l : page.links) out += "link " + l.url + " @" + std::to_string(l.x) + "\n";
    }
    return out;
}

// A compile leaves the page text out; it is read when asked for, alike
// from the helper's own copy of the document, after newer compiles pushed
// that copy out, from another helper, and after the helper was killed.
TEST_F(PaperCompile, PageTextIsMadeWhenAskedForAndAlikeHoweverItIsRead) {
    const std::string text = "#set page(width: 200pt, height: 120pt)\n= Title\nHello *world* and "
                             "#link(\"https://example.com\")[a site].\n#pagebreak()\nSecond page";
    CompileOutput out = compiler_->compile(PaperWorld::of_main(text));
    ASSERT_TRUE(out.paper);
    // The flag is separate from the list, so a paper whose text was never read can be told from
    // one that has been given its text.
    EXPECT_FALSE(out.paper->has_page_text);
    EXPECT_TRUE(out.paper->page_text.empty());
    // Without its page text a point names nothing.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(preview_source_range(*out.paper, 0, 30, 30)));

    const PageTextOutput held = compiler_->page_text(*out.paper);
    ASSERT_TRUE(held.pages) << held.error;
    ASSERT_EQ(held.pages->size(), 2u);
    EXPECT_NE(summary(*held.pages).find("Second page"), std::string::npos);
    EXPECT_NE(summary(*held.pages).find("link https://example.com"), std::string::npos);

    // Twelve further documents go through the same helper, more than it keeps, so the next reading
    // cannot use the document it held.
    for (int i = 0; i < 12; ++i) ASSERT_TRUE(compiler_->compile(PaperWorld::of_main("Other " + std::to_string(i))).paper);
    const PageTextOutput again = compiler_->page_text(*out.paper);
    ASSERT_TRUE(again.pages) << again.error;
    EXPECT_EQ(summary(*again.pages), summary(*held.pages));

    // A second compiler has its own helper, which has never seen this document; the compiled paper
    // alone has to be enough to read its text.
    PaperCompiler other(test_options());
    const PageTextOutput elsewhere = other.page_text(*out.paper);
    ASSERT_TRUE(elsewhere.pages) << elsewhere.error;
    EXPECT_EQ(summary(*elsewhere.pages), summary(*held.pages));
    // The other helper's own next document never answers for this one.
    CompileOutput mine = other.compile(PaperWorld::of_main("#set page(width: 200pt, height: 120pt)\nMine"));
    ASSERT_TRUE(mine.paper);
    // Documents made by different helpers must differ in this value, or one helper could answer
    // with its own document for another's paper.
    EXPECT_NE(mine.paper->document, out.paper->document);
    ::kill(other.helper_pid(), SIGKILL);
    // Reading page text gets over a killed helper within the same call, whereas a compile after a
    // kill gives one error first.
    const PageTextOutput restarted = other.page_text(*mine.paper);
    ASSERT_TRUE(restarted.pages) << restarted.error;
    ASSERT_EQ(restarted.pages->size(), 1u);
    EXPECT_NE(summary(*restarted.pages).find("Mine"), std::string::npos);

    // A paper that has its page text gives it back as it is.
    const CompiledPaper texted_paper = with_page_text(*out.paper, *held.pages);
    // This helper did not compile the paper, and the answer comes from the text already attached
    // to it.
    const PageTextOutput kept = other.page_text(texted_paper);
    ASSERT_TRUE(kept.pages);
    EXPECT_EQ(summary(*kept.pages), summary(*held.pages));
}

TEST_F(PaperCompile, PdfExport) {
    std::string main = "#set text(font: \"Inter\")\n";
    // A page break follows every page but the last, which gives ten pages and no empty one at the
    // end.
    for (int i = 0; i < 10; ++i) main += "Page " + std::to_string(i + 1) + (i < 9 ? "\n#pagebreak()\n" : "\n");
    PdfOutput out = compiler_->export_pdf(main, {}, {});
    ASSERT_TRUE(out.pdf);
    const std::string& pdf = *out.pdf;
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    // The search starts 32 bytes before the end, so only an end marker in the file's tail is
    // accepted.
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 32), std::string::npos);
    // The character after "/Page" may not be an "s", so that the "/Pages" nodes of the page tree
    // are not counted as pages.
    const std::regex page(R"(/Type\s*/Page[^s])");
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 10);
    // An entry of this name is present only when font data is embedded in the PDF.
    EXPECT_NE(pdf.find("/FontFile"), std::string::npos);
}

TEST_F(PaperCompile, ExportWithWarningsYieldsThePdf) {
    PdfOutput out = compiler_->export_pdf("#text(font: \"NoSuchFont\")[x]", {}, {});
    ASSERT_TRUE(out.pdf);
    // An unknown font is only a warning: it neither stops the export nor appears among its
    // diagnostics.
    EXPECT_TRUE(out.diagnostics.empty());
    PdfOutput failed = compiler_->export_pdf("#nope", {}, {});
    EXPECT_FALSE(failed.pdf);
    ASSERT_EQ(failed.diagnostics.size(), 1u);
    // The name after the "#" takes bytes 1 to 4, and the end is exclusive.
    EXPECT_EQ(failed.diagnostics[0].range, std::make_pair(size_t{1}, size_t{5}));
}

TEST_F(PaperCompile, UnchangedResourceCrossesThePipeOnce) {
    auto resource = bytes(std::string(200000, 'r'));
    // Captures resource by reference, so assigning new bytes below changes what the next run
    // compiles with.
    auto run = [&] {
        CompileOutput out = compiler_->compile(
            PaperWorld::make("#assert.eq(read(\"Resources/r.txt\").len(), 200000)", {}, {{"Resources/r.txt", resource}}));
        EXPECT_TRUE(out.paper) << (out.errors.empty() ? "" : out.errors[0].message);
        // Bytes sent to the helper for the compile just made.
        return compiler_->last_stats().bytes_written;
    };
    // The first compile carries all 200000 bytes. The second is held under 2000, which leaves room
    // for the request and the main text but not for the resource.
    EXPECT_GT(run(), 200000u);
    EXPECT_LT(run(), 2000u);
    // A changed resource is sent again.
    resource = bytes(std::string(200000, 's'));
    EXPECT_GT(run(), 200000u);
}

TEST(PaperHelper, CrashBecomesOneErrorAndTheNextCompileRestarts) {
    PaperCompiler compiler(test_options());
    ASSERT_TRUE(compiler.compile(PaperWorld::of_main("one")).paper);
    const pid_t first = compiler.helper_pid();
    ASSERT_GT(first, 0);
    ::kill(first, SIGKILL);
    CompileOutput out = compiler.compile(PaperWorld::of_main("two"));
    // The compile that meets the dead helper is not repeated silently: it gives one error without
    // a range, and only the next one gets a new process.
    EXPECT_FALSE(out.paper);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_TRUE(out.errors[0].message.starts_with("Paper compiler stopped: ")) << out.errors[0].message;
    EXPECT_FALSE(out.errors[0].range);
    EXPECT_TRUE(compiler.compile(PaperWorld::of_main("three")).paper);
    EXPECT_NE(compiler.helper_pid(), first);
}

TEST(PaperHelper, MissingNodeIsAStoppedCompiler) {
    HelperOptions options = test_options();
    // A program that cannot be started is reported in the same form as a helper that died, so
    // callers have one kind of failure to handle.
    options.node = "/nonexistent/node";
    PaperCompiler compiler(options);
    CompileOutput out = compiler.compile(PaperWorld::of_main("x"));
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_TRUE(out.errors[0].message.starts_with("Paper compiler stopped: ")) << out.errors[0].message;
}

TEST(PaperHelper, HelperIsReapedWhenTheCompilerEnds) {
    // Declared outside the block because the check needs the process id after the compiler is
    // destroyed.
    pid_t pid = 0;
    {
        PaperCompiler compiler(test_options());
        ASSERT_TRUE(compiler.compile(PaperWorld::of_main("x")).paper);
        pid = compiler.helper_pid();
    }
    int status = 0;
    // With WNOHANG a running child would give 0 and an ended one not yet waited for would give its
    // pid. Only -1 with ECHILD shows that the compiler has already waited for its helper.
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Format Document's formatter, typstyle in the same helper: two spaces a
// level, lines of at most 80 columns, a source with syntax errors refused.
TEST(PaperFormat, TypstyleFormatsWithIndentTwoAndWidthEightyAndRefusesBrokenSources) {
    PaperCompiler compiler(test_options());
    // The call is 136 characters on one line, well over 80, so the formatter has to break it into
    // one argument a line with a comma after the last.
    std::string long_call = "#let f(..args) = none\n#f(";
    // The std::string in the middle makes both additions concatenations; two literals could not be
    // added.
    for (int i = 0; i < 12; ++i) long_call += (i ? ", " : "") + std::string("argument") + std::to_string(i);
    long_call += ")\n";
    std::string long_formatted = "#let f(..args) = none\n#f(\n";
    for (int i = 0; i < 12; ++i) long_formatted += "  argument" + std::to_string(i) + ",\n";
    long_formatted += ")\n";
    struct Case {
        std::string text;
        FormatStatus status;
        std::string formatted;
    };
    // The second case is already formatted and must come back unchanged. The unclosed parenthesis
    // in "a(" lies inside a string, so it is no syntax error.
    const Case cases[] = {
        {"#let  x=1", FormatStatus::Formatted, "#let x = 1\n"},
        {"#let x = 1\n", FormatStatus::Formatted, "#let x = 1\n"},
        {"#{\nlet x = 1\n}", FormatStatus::Formatted, "#{\n  let x = 1\n}\n"},
        {"#set text(size:12pt)\n= Tïtle é\n", FormatStatus::Formatted, "#set text(size: 12pt)\n= Tïtle é\n"},
        {"#let s = \"a(\"", FormatStatus::Formatted, "#let s = \"a(\"\n"},
        {long_call, FormatStatus::Formatted, long_formatted},
        {"#f(", FormatStatus::SyntaxErrors, ""},
        {"= Hello\n#let x = (", FormatStatus::SyntaxErrors, ""},
        {"#[", FormatStatus::SyntaxErrors, ""},
        {"#f(\"a\")[b", FormatStatus::SyntaxErrors, ""},
    };
    for (const Case& c : cases) {
        const FormatOutput out = compiler.format(c.text);
        EXPECT_EQ(out.status, c.status) << c.text << ": " << out.text;
        // For a refused source only the status is fixed, not the text that comes with it.
        if (c.status == FormatStatus::Formatted) {
            EXPECT_EQ(out.text, c.formatted) << c.text;
        }
    }
    // The same helper compiles after formatting, and formats after a compile.
    EXPECT_TRUE(compiler.compile(PaperWorld::of_main("= After")).paper);
    // Formatting and compiling share one process, so neither may leave it in a state that spoils
    // the other.
    EXPECT_EQ(compiler.format("#let  y=2").text, "#let y = 2\n");
}

TEST(PaperFormat, ACrashedHelperFailsOnceAndTheNextFormatRestartsIt) {
    PaperCompiler compiler(test_options());
    ASSERT_EQ(compiler.format("#let  x=1").status, FormatStatus::Formatted);
    ::kill(compiler.helper_pid(), SIGKILL);
    const FormatOutput failed = compiler.format("#let  x=1");
    // Behaves as a compile does after a crash: the request that meets the dead helper fails with
    // the reason in text, and the following one starts a new process.
    EXPECT_EQ(failed.status, FormatStatus::Failed);
    EXPECT_TRUE(failed.text.starts_with("Paper compiler stopped: ")) << failed.text;
    EXPECT_EQ(compiler.format("#let  x=1").text, "#let x = 1\n");
}

TEST(PaperFormat, WithoutTypstyleInstalledTheFormatterIsUnavailable) {
    // A module folder holding the compiler binding alone.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("paper-format-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    HelperOptions options = test_options();
    // Only the folder holding the compiler binding is linked, so a lookup of the formatter in this
    // module folder finds nothing.
    std::filesystem::create_directory_symlink(options.module_dir / "@myriaddreamin", dir / "@myriaddreamin");
    options.module_dir = dir;
    PaperCompiler compiler(options);
    // Unavailable is a status of its own, apart from Failed: the helper runs and still compiles,
    // as the next check shows.
    EXPECT_EQ(compiler.format("#let  x=1").status, FormatStatus::Unavailable);
    EXPECT_TRUE(compiler.compile(PaperWorld::of_main("= Still compiles")).paper);
    // Removes the link itself and not the installed modules it points to, since remove_all does
    // not follow symbolic links.
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace typst_doc
