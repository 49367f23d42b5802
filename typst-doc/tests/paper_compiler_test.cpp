// Compiles through the real Node helper over the binding that scripts/setup
// installs.
#include "typst-doc/page_raster.h"
#include "typst-doc/paper_compiler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace typst_doc {
namespace {

using Sources = std::vector<std::pair<std::string, std::string>>;
using Files = std::vector<std::pair<std::string, SharedBytes>>;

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

HelperOptions test_options() {
    HelperOptions options = default_helper_options();
    for (const std::string& f : inter_files()) options.font_blobs.push_back(f);
    return options;
}

class PaperCompile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { compiler_ = new PaperCompiler(test_options()); }
    static void TearDownTestSuite() {
        delete compiler_;
        compiler_ = nullptr;
    }

    static std::vector<PaperDiagnostic> errors_of(std::string main, const Sources& sources = {},
                                                  const Files& files = {}) {
        PaperWorld world = PaperWorld::make(std::move(main), sources, files);
        const PaperWorld copy = world;
        return to_diagnostics(copy, compiler_->compile(std::move(world)).errors);
    }

    static PaperCompiler* compiler_;
};
PaperCompiler* PaperCompile::compiler_ = nullptr;

SharedBytes bytes(std::string s) { return std::make_shared<const std::string>(std::move(s)); }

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

TEST_F(PaperCompile, ErrorRangesAreBytesOfTheMainText) {
    struct Case {
        std::string main;
        std::string target;
    } cases[] = {
        {"é line\n#foo more", "foo"},
        {"éé😀 #bar", "bar"},
        {"a\nb\nç ü\n  #baz", "baz"},
    };
    for (const Case& c : cases) {
        const std::vector<PaperDiagnostic> errors = errors_of(c.main);
        ASSERT_EQ(errors.size(), 1u) << c.main;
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
    EXPECT_FALSE(errors[0].range);
}

TEST_F(PaperCompile, RangeInsideThePreludeIsDropped) {
    const std::string prelude = "#let x = missing-name\n";
    std::vector<PaperDiagnostic> errors = errors_of(prelude + "Paper text");
    ASSERT_EQ(errors.size(), 1u);
    ASSERT_TRUE(errors[0].range);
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
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].message, "unknown font family: dejavu serif");
    EXPECT_EQ(warnings[0].severity, Severity::Warning);
    const size_t at = copy.main_text().find("\"DejaVu Serif\"");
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
    EXPECT_EQ(raster->width, 400u);
    EXPECT_EQ(raster->height, 200u);
    // The black rectangle fills the page inside its margins.
    const size_t mid = (static_cast<size_t>(raster->height / 2) * raster->width + raster->width / 2) * 4;
    EXPECT_EQ(raster->rgba.substr(mid, 4), std::string("\0\0\0\xff", 4));
    platform::Result<PageRaster> second = rasterize_page(out.paper->page_svgs[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->rgba.substr(mid, 4), std::string("\xff\xff\xff\xff", 4));
}

TEST_F(PaperCompile, PdfExport) {
    std::string main = "#set text(font: \"Inter\")\n";
    for (int i = 0; i < 10; ++i) main += "Page " + std::to_string(i + 1) + (i < 9 ? "\n#pagebreak()\n" : "\n");
    PdfOutput out = compiler_->export_pdf(main, {}, {});
    ASSERT_TRUE(out.pdf);
    const std::string& pdf = *out.pdf;
    EXPECT_TRUE(pdf.starts_with("%PDF-"));
    EXPECT_NE(pdf.find("%%EOF", pdf.size() - 32), std::string::npos);
    const std::regex page(R"(/Type\s*/Page[^s])");
    EXPECT_EQ(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()), 10);
    EXPECT_NE(pdf.find("/FontFile"), std::string::npos);
}

TEST_F(PaperCompile, ExportWithWarningsYieldsThePdf) {
    PdfOutput out = compiler_->export_pdf("#text(font: \"NoSuchFont\")[x]", {}, {});
    ASSERT_TRUE(out.pdf);
    EXPECT_TRUE(out.diagnostics.empty());
    PdfOutput failed = compiler_->export_pdf("#nope", {}, {});
    EXPECT_FALSE(failed.pdf);
    ASSERT_EQ(failed.diagnostics.size(), 1u);
    EXPECT_EQ(failed.diagnostics[0].range, std::make_pair(size_t{1}, size_t{5}));
}

TEST_F(PaperCompile, UnchangedResourceCrossesThePipeOnce) {
    auto resource = bytes(std::string(200000, 'r'));
    auto run = [&] {
        CompileOutput out = compiler_->compile(
            PaperWorld::make("#assert.eq(read(\"Resources/r.txt\").len(), 200000)", {}, {{"Resources/r.txt", resource}}));
        EXPECT_TRUE(out.paper) << (out.errors.empty() ? "" : out.errors[0].message);
        return compiler_->last_stats().bytes_written;
    };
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
    EXPECT_FALSE(out.paper);
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_TRUE(out.errors[0].message.starts_with("Paper compiler stopped: ")) << out.errors[0].message;
    EXPECT_FALSE(out.errors[0].range);
    EXPECT_TRUE(compiler.compile(PaperWorld::of_main("three")).paper);
    EXPECT_NE(compiler.helper_pid(), first);
}

TEST(PaperHelper, MissingNodeIsAStoppedCompiler) {
    HelperOptions options = test_options();
    options.node = "/nonexistent/node";
    PaperCompiler compiler(options);
    CompileOutput out = compiler.compile(PaperWorld::of_main("x"));
    ASSERT_EQ(out.errors.size(), 1u);
    EXPECT_TRUE(out.errors[0].message.starts_with("Paper compiler stopped: ")) << out.errors[0].message;
}

TEST(PaperHelper, HelperIsReapedWhenTheCompilerEnds) {
    pid_t pid = 0;
    {
        PaperCompiler compiler(test_options());
        ASSERT_TRUE(compiler.compile(PaperWorld::of_main("x")).paper);
        pid = compiler.helper_pid();
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

// Format Document's formatter, typstyle in the same helper: two spaces a
// level, lines of at most 80 columns, a source with syntax errors refused.
TEST(PaperFormat, TypstyleFormatsWithIndentTwoAndWidthEightyAndRefusesBrokenSources) {
    PaperCompiler compiler(test_options());
    std::string long_call = "#let f(..args) = none\n#f(";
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
        if (c.status == FormatStatus::Formatted) {
            EXPECT_EQ(out.text, c.formatted) << c.text;
        }
    }
    // The same helper compiles after formatting, and formats after a compile.
    EXPECT_TRUE(compiler.compile(PaperWorld::of_main("= After")).paper);
    EXPECT_EQ(compiler.format("#let  y=2").text, "#let y = 2\n");
}

TEST(PaperFormat, ACrashedHelperFailsOnceAndTheNextFormatRestartsIt) {
    PaperCompiler compiler(test_options());
    ASSERT_EQ(compiler.format("#let  x=1").status, FormatStatus::Formatted);
    ::kill(compiler.helper_pid(), SIGKILL);
    const FormatOutput failed = compiler.format("#let  x=1");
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
    std::filesystem::create_directory_symlink(options.module_dir / "@myriaddreamin", dir / "@myriaddreamin");
    options.module_dir = dir;
    PaperCompiler compiler(options);
    EXPECT_EQ(compiler.format("#let  x=1").status, FormatStatus::Unavailable);
    EXPECT_TRUE(compiler.compile(PaperWorld::of_main("= Still compiles")).paper);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace typst_doc
