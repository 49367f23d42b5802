// Live sheet data in Papers: references typed into a Paper resolved against
// sheets whose cells were typed in, and the prelude compiled by the real
// Paper compiler.
#include "src/dialogs/modal_pivot.h"
#include "src/tests/app_fixture.h"
#include "src/papers/typst_embed.h"
#include "src/plots/plot_render.h"

#include "datatable/dataset/dataset.h"
#include "datatable/dataset/temp_files.h"
#include "datatable/editing/commit.h"
#include "datatable/tests/dataview_fixture.h"
#include "typst-doc/page_raster.h"
#include "typst-doc/paper_compiler.h"

#include <fstream>

namespace vantorix {
namespace {

using typst_doc::PaperDiagnostic;
using typst_doc::Severity;
using typst_embed::build_prelude;

// A parsed range is zero-based and holds first row, first column, last row, last column, in that
// order. "Sheet 1!b2:D4" gives {1, 1, 3, 3}: lower-case letters count as columns and the sheet's
// name plays no part. The corners are put in order, so "C10 : a1" becomes rows 0 to 9 and columns
// 0 to 2, and the text before the last "!" may hold a "!" itself.
TEST(PivotSourceRange, Parses) {
    using modal_pivot::SourceRange;
    struct Case {
        const char* text;
        // No value means that the text must be refused: row 0, a missing row or column, an open or
        // third corner, and columns or rows too long to be held as numbers.
        std::optional<SourceRange> range;
    } cases[] = {
        {"A1", SourceRange{0, 0, 0, 0}},
        {"Sheet 1!b2:D4", SourceRange{1, 1, 3, 3}},
        {"x!y! C10 : a1 ", SourceRange{0, 0, 9, 2}},
        {"AA100", SourceRange{99, 26, 99, 26}},
        {"A0", std::nullopt},
        {"A", std::nullopt},
        {"12", std::nullopt},
        {"A1:", std::nullopt},
        {"A1:B2:C3", std::nullopt},
        {"AAAAAAAAAAAAAAAAAAAAA1", std::nullopt},
        {"A99999999999999999999999", std::nullopt},
    };
    // Comparing optionals checks both that a range came out and which one, so a refusal and a
    // wrong rectangle fail in the same way.
    for (const Case& c : cases) EXPECT_EQ(modal_pivot::parse_source_range(c.text), c.range) << c.text;
}

// Drives the real app: cells go in as typed text, the prelude is built from the live workspace,
// and prelude plus Paper text goes through the window's compiler. The usual order is type, let the
// dispatcher run until parked, then build the prelude, so that formula results are there to be
// read.
class LiveData : public testing::AppFixture {
protected:
    void SetUp() override {
        // The name is set directly rather than through rename_tab. References in the tests find
        // the sheet by this title, so it must be in place before a prelude is built.
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].name = "Sales"; });
    }
    const SheetHandle& sheet(size_t index = 0) const { return *tab(0, index).sheet(); }
    // Rows and columns are zero-based, so (1, 0) is A2. This does not run the dispatcher: a caller
    // that reads results afterwards must park it first.
    void type(size_t index, uint64_t row, uint64_t col, std::string text) {
        sheet(index).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            datatable::enter_cell_text(t, row, col, std::move(text));
        });
    }
    // rows × cols cells "r<row>c<col>" from A1.
    void fill(size_t index, uint64_t rows, uint64_t cols) {
        // All cells go in within one update. The names are zero-based too, so B2 holds "r1c1" and
        // C10 holds "r9c2".
        sheet(index).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < rows; ++r)
                for (uint64_t c = 0; c < cols; ++c)
                    datatable::enter_cell_text(t, r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
        });
        dispatcher->run_until_parked();
    }
    // Uses the app's current plot theme, the same one the plot tests hand to plot_svg, so the
    // pictures in the prelude can be compared byte for byte with ones drawn directly.
    typst_embed::Prelude prelude(std::string_view text) {
        return build_prelude(state().workspace, text, *plot_theme_setting(app));
    }

    // The window's own compiler (the bundled Inter faces, the package
    // storage), shared by the tests.
    typst_doc::PaperCompiler& compiler() {
        // Made from the first test that asks and then held by the static pointer, so it outlives
        // that test's app and later tests do not build another.
        static std::shared_ptr<typst_doc::PaperCompiler> shared;
        if (!shared) shared = with([](VantorApp& a, ui::Context<VantorApp>&) { return a.paper_compiler_handle(); });
        return *shared;
    }
    // Compiles prelude + text; the errors as the Paper shows them.
    std::vector<PaperDiagnostic> compile_errors(const typst_embed::Prelude& p, std::string_view text,
                                                       std::string* page_svg = nullptr) {
        typst_doc::PaperWorld world = typst_doc::PaperWorld::of_main(p.prelude + std::string(text));
        // compile takes the world by move, while turning errors into diagnostics needs the same
        // source text again, so a copy is kept from before the call.
        const typst_doc::PaperWorld copy = world;
        typst_doc::CompileOutput out = compiler().compile(std::move(world));
        // The caller's string is written only when a paper with at least one page came out;
        // otherwise it keeps what it held, which is why callers start with an empty one.
        if (out.paper && page_svg && !out.paper->page_svgs.empty()) *page_svg = out.paper->page_svgs[0];
        std::vector<PaperDiagnostic> errors = typst_doc::to_diagnostics(copy, out.errors);
        // The compiler counts positions from the start of the prelude. Shifting by its size makes
        // the ranges offsets into the Paper's own text, which the tests compare with text.find.
        typst_doc::shift_by_prelude(errors, p.prelude.size());
        return errors;
    }
};

// Returns the prelude's line for one sheet reference, without its line end, or an empty string
// when the reference has no entry. This relies on each entry taking one line, which holds because
// line feeds in cells are written as escapes.
std::string rows_of(const std::string& prelude, const std::string& key) {
    // The ": (" keeps a plot entry of the same key from matching, since a plot's value starts with
    // a quote instead.
    const std::string head = "  " + typst_doc::typst_string_literal(key) + ": (";
    const size_t at = prelude.find(head);
    if (at == std::string::npos) return "";
    return prelude.substr(at, prelude.find('\n', at) - at);
}

// Counts matches that do not overlap. The searched text must not be empty, because the search
// moves on by its length and would otherwise stay in place.
size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Two requests must give the same compiler object, and that object must know the Inter family:
// Typst reports an unknown font family as a warning, so an empty warning list shows that the face
// was found.
TEST_F(LiveData, WindowCompilerIsMadeOnceWithTheInterFaces) {
    auto first = with([](VantorApp& a, ui::Context<VantorApp>&) { return a.paper_compiler_handle(); });
    auto second = with([](VantorApp& a, ui::Context<VantorApp>&) { return a.paper_compiler_handle(); });
    EXPECT_EQ(first.get(), second.get());
    typst_doc::CompileOutput out =
        first->compile(typst_doc::PaperWorld::of_main("#text(font: \"Inter\", weight: \"semibold\")[Inter]"));
    ASSERT_TRUE(out.paper);
    // The streamed part is evaluated only when the expectation fails, so warnings[0] is not
    // touched while the list is empty. Later tests lean on the same behaviour.
    EXPECT_TRUE(out.warnings.empty()) << out.warnings[0].message;
}

// The scan wants the opening parenthesis right after the name, so "#sheet without" is not a call.
// With no calls found, not even the function definitions are written and the Paper compiles
// exactly as typed.
TEST_F(LiveData, NoReferenceGivesNothing) {
    const typst_embed::Prelude p = prelude("= Report\nNo live data here. #sheet without a call.");
    EXPECT_EQ(p.prelude, "");
    EXPECT_TRUE(p.referenced_sheets.empty());
    EXPECT_TRUE(p.warnings.empty());
}

TEST_F(LiveData, PreludeIsByteExact) {
    type(0, 0, 0, "Item");
    type(0, 0, 1, "Price");
    type(0, 1, 0, "Tea");
    // The formula's shown result, "3", must reach the prelude, not the formula's text.
    type(0, 1, 1, "=2*1.5");
    dispatcher->run_until_parked();
    const typst_embed::Prelude p = prelude("#sheet(\"Sales!A1:B2\")");
    // The exact layout matters: each cell and each row is followed by a comma, even the last,
    // because Typst reads a parenthesised single value without one as the value itself rather than
    // an array. The plots table is written although the text has no plot call.
    const std::string expected = std::string("#let __vantor_sheets = (\n"
                                             "  \"Sales!A1:B2\": ((\"Item\", \"Price\", ), (\"Tea\", \"3\", ), ),\n"
                                             ")\n"
                                             "#let __vantor_plots = (:)\n") +
                                 std::string(typst_embed::kPreludeFunctions) + "\n";
    EXPECT_EQ(p.prelude, expected);
    EXPECT_EQ(p.referenced_sheets, std::vector<std::string>{"Sales"});
    EXPECT_TRUE(p.warnings.empty());
    // Checks both ends of the function block as well, since comparing the prelude with the same
    // constant would not notice a change in it.
    EXPECT_TRUE(typst_embed::kPreludeFunctions.starts_with("\n#let sheet(reference, header: true) = {\n"));
    EXPECT_TRUE(typst_embed::kPreludeFunctions.ends_with("    [#rows.first().first()]\n  }\n}\n"));
    EXPECT_TRUE(compile_errors(p, "#sheet(\"Sales!A1:B2\")").empty());
}

TEST_F(LiveData, ReferencesAreKeyedAsWrittenAndNormalised) {
    fill(0, 10, 3);
    // Four calls give three entries. The quoted and the reversed form are keys of their own,
    // because the Typst function looks up the text as written, while the last call repeats the
    // first key and adds nothing.
    const typst_embed::Prelude p = prelude("#sheet(\"Sales!A1:C10\") #sheet( \"'Sales'!A1:C10\") #sheet(\"Sales!C10:A1\")"
                                           " #sheet(\"Sales!A1:C10\")");
    const std::string a = rows_of(p.prelude, "Sales!A1:C10");
    // The entry itself closes with ")," and no space before the line end, so only the ten rows
    // match.
    EXPECT_EQ(count(a, "), "), 10u);  // each row ends in "), "
    EXPECT_EQ(count(a, "\"r9c2\""), 1u);
    const std::string quoted = rows_of(p.prelude, "'Sales'!A1:C10");
    // Cutting at ": (" drops the key, which differs, and leaves the rows, which must be the same.
    EXPECT_EQ(quoted.substr(quoted.find(": (")), a.substr(a.find(": (")));
    const std::string reversed = rows_of(p.prelude, "Sales!C10:A1");
    EXPECT_EQ(reversed.substr(reversed.find(": (")), a.substr(a.find(": (")));
    EXPECT_EQ(count(p.prelude, "Sales!A1:C10\": "), 1u);
    // The sheet is listed once, although three differently written references lead to it.
    EXPECT_EQ(p.referenced_sheets, std::vector<std::string>{"Sales"});
    EXPECT_TRUE(p.warnings.empty());
}

// Reading goes by whole rows until at least 5000 cells are taken. At 7 columns, 714 rows make 4998
// cells, so one more row is read and the total is 5005; at 100 columns, 50 rows make exactly 5000.
// A warning is due only if rows or columns were left out.
TEST_F(LiveData, LargeRangesStopAtTheCellLimit) {
    fill(0, 720, 7);
    // Overlaps the first fill in its first 7 columns and writes the same texts there, so all 60
    // rows are filled over 100 columns.
    fill(0, 60, 100);
    struct Case {
        const char* reference;
        size_t rows;
        bool warned;
    } cases[] = {
        {"Sales!A1:CV60", 50, true},    // 100 columns × 60 rows
        {"Sales!A1:G720", 715, true},   // 7 columns: 5005 cells
        {"Sales!A1:CV30", 30, false},   // 3000 cells
        {"Sales!A1:G714", 714, false},  // 4998 cells
    };
    for (const Case& c : cases) {
        const std::string text = std::string("#sheet(\"") + c.reference + "\")";
        const typst_embed::Prelude p = prelude(text);
        EXPECT_EQ(count(rows_of(p.prelude, c.reference), "), "), c.rows) << c.reference;
        if (c.warned) {
            ASSERT_EQ(p.warnings.size(), 1u) << c.reference;
            EXPECT_EQ(p.warnings[0].message,
                      std::string("#sheet: range \"") + c.reference + "\" exceeds 5000 cells; truncated");
            // The call opens the text, so its warning covers bytes 0 to 6, the length of "#sheet"
            // without the parenthesis.
            EXPECT_EQ(p.warnings[0].range, std::make_pair(size_t{0}, size_t{6}));
            EXPECT_EQ(p.warnings[0].severity, Severity::Warning);
        } else {
            EXPECT_TRUE(p.warnings.empty()) << c.reference;
        }
    }
    // A row wider than the limit is cut at it.
    const typst_embed::Prelude wide = prelude("#sheet(\"Sales!A1:HZZ1\")");
    // Only the first 100 cells of the row hold text. The others are written as empty strings,
    // which still match once each, so the count is that of cells and not of filled cells.
    EXPECT_EQ(count(rows_of(wide.prelude, "Sales!A1:HZZ1"), "\", "), 5000u);
    ASSERT_EQ(wide.warnings.size(), 1u);
}

// B2:D4 spans nine cells, but only B2 is read. The entry keeps the whole reference as its key,
// since that is what the cell function looks up when the Paper is compiled.
TEST_F(LiveData, CellShowsTheTopLeftCorner) {
    fill(0, 5, 5);
    const typst_embed::Prelude p = prelude("Total: #cell(\"Sales!B2:D4\")");
    EXPECT_EQ(rows_of(p.prelude, "Sales!B2:D4"), "  \"Sales!B2:D4\": ((\"r1c1\", ), ),");
    EXPECT_TRUE(compile_errors(p, "Total: #cell(\"Sales!B2:D4\")").empty());
}

TEST_F(LiveData, WarningsAtTheirCalls) {
    // The sheet calls come first, then the plot calls, then the cell calls. Warnings are collected
    // in that order of kinds, so here the order of the list is also the order in the text.
    const std::string text =
        "#sheet(\"A1:B2\")\n#sheet(\"Sales!nope\")\n#sheet(\"Ghost!A1\")\n#sheet(\"Sales!AAAAAAAAAAAAAAAAA1\")\n"
        "#plot(\"Sales!0\") #plot(\"Sales!x\") #plot(\"Sales!-1\") #plot(\"Ghost\") #plot(\"Sales\") #plot(\"Sales!+2\")\n"
        "#cell(\"B2\") #cell(\"Sales!\") #cell(\"'Gho\\\"st'!A1\") #cell(\"Ghost!A1\")";
    const typst_embed::Prelude p = prelude(text);
    // The rows also fix which check speaks first: a missing sheet name before a bad range, and a
    // bad range before an unknown sheet. The Gho"st row shows a name unescaped when scanned, then
    // escaped again when quoted in the message.
    struct Expect {
        const char* call;  // the call the warning stands at, in text order
        const char* message;
    } expected[] = {
        {"#sheet(\"A1:B2\")", "#sheet: missing sheet name in \"A1:B2\""},
        {"#sheet(\"Sales!nope\")", "#sheet: bad range \"Sales!nope\""},
        {"#sheet(\"Ghost!A1\")", "#sheet: unknown sheet \"Ghost\""},
        {"#sheet(\"Sales!AAAA", "#sheet: bad range \"Sales!AAAAAAAAAAAAAAAAA1\""},
        {"#plot(\"Sales!0\")", "#plot: expected a plot number after '!' in \"Sales!0\""},
        {"#plot(\"Sales!x\")", "#plot: expected a plot number after '!' in \"Sales!x\""},
        {"#plot(\"Sales!-1\")", "#plot: expected a plot number after '!' in \"Sales!-1\""},
        {"#plot(\"Ghost\")", "#plot: unknown sheet \"Ghost\""},
        {"#plot(\"Sales\")", "#plot: no plot on sheet \"Sales\""},
        {"#plot(\"Sales!+2\")", "#plot: sheet \"Sales\" has no plot 2"},
        {"#cell(\"B2\")", "#cell: missing sheet name in \"B2\""},
        {"#cell(\"Sales!\")", "#cell: bad reference \"Sales!\""},
        {"#cell(\"'Gho", "#cell: unknown sheet \"Gho\\\"st\""},
        {"#cell(\"Ghost!A1\")", "#cell: unknown sheet \"Ghost\""},
    };
    // The counts must agree before the loop, which indexes both lists together.
    ASSERT_EQ(p.warnings.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        // Takes the first match, so each listed call must be long enough to be found nowhere
        // earlier: #plot("Sales") includes its closing quote and so does not match
        // #plot("Sales!0").
        const size_t at = text.find(expected[i].call);
        const size_t length = std::string_view(expected[i].call).starts_with("#sheet") ? 6 : 5;
        EXPECT_EQ(p.warnings[i].message, expected[i].message);
        EXPECT_EQ(p.warnings[i].range, std::make_pair(at, at + length)) << expected[i].message;
    }
    // "Sales" is listed although no call on it succeeds: #plot("Sales") finds the sheet before it
    // finds that there is no plot. "Ghost" is never found and so never listed.
    EXPECT_EQ(p.referenced_sheets, std::vector<std::string>{"Sales"});
}

// Plots placed on a sheet show in the Paper as the sheet draws them: a
// bare name is its first plot, "!" and a number the N-th in placement
// order; a plot that does not build warns with the plot's own message.
TEST_F(LiveData, PlotsOfASheetShowAsTheSheetDrawsThem) {
    // The points are (1, 1), (2, 4) and (3, 9), in A1:B3.
    for (uint64_t r = 0; r < 3; ++r) {
        type(0, r, 0, std::to_string(r + 1));
        type(0, r, 1, std::to_string((r + 1) * (r + 1)));
    }
    dispatcher->run_until_parked();
    const char* line = "[plot]\n[[layer]]\nmark = \"line\"\naes = { x = \"A1:A3\", y = \"B1:B3\" }\n";
    const char* points = "[plot]\n[[layer]]\nmark = \"points\"\naes = { x = \"A1:A3\", y = \"B1:B3\" }\n";
    // This source can be placed on the sheet but not drawn, which gives the third plot a render
    // failure of its own.
    const char* broken = "[plot]\n[[layer]]\nmark = \"no such mark\"\n";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Placement order is what the numbers in a reference count: 1 is the line, 2 the points, 3
        // the broken one.
        for (const char* text : {line, points, broken}) a.place_new_plot(sheet(), text, cx);
    });
    dispatcher->run_until_parked();
    const std::vector<datatable::EmbeddedPlot>& placed = sheet().read().plots.list;
    ASSERT_EQ(placed.size(), 3u);
    // One theme for all direct drawings. It has to be the one the prelude uses, or the pictures
    // would differ.
    const std::shared_ptr<const PlotThemeSetting> theme = plot_theme_setting(app);
    // Draws a placed plot without going through the prelude. The comparisons below need the
    // prelude to hold exactly these bytes, written as a Typst string.
    auto drawn = [&](size_t i) {
        platform::Result<SizedSvg> svg = plot_svg(sheet().read(), placed[i].id, *theme);
        EXPECT_TRUE(svg) << svg.message();
        return svg ? svg->svg : std::string();
    };
    // Kept for its message, which the prelude's warning must carry word for word after its own
    // prefix.
    const platform::Result<SizedSvg> failed = plot_svg(sheet().read(), placed[2].id, *theme);
    ASSERT_FALSE(failed);

    // The failing calls stand first, so a failure must not stop the later ones. In the last call
    // the spaces, quotes and plus sign are dropped when the plot is looked up, yet the key in the
    // prelude keeps them all.
    const std::string text =
        "#plot(\"Sales!4\") #plot(\"Sales!3\") #plot(\"Sales\") #plot(\"Sales!2\") #plot(\" 'Sales' ! +2 \")";
    const typst_embed::Prelude p = prelude(text);
    EXPECT_NE(p.prelude.find("  \"Sales\": " + typst_doc::typst_string_literal(drawn(0)) + ",\n"), std::string::npos);
    EXPECT_NE(p.prelude.find("  \"Sales!2\": " + typst_doc::typst_string_literal(drawn(1)) + ",\n"), std::string::npos);
    EXPECT_NE(p.prelude.find("  \" 'Sales' ! +2 \": " + typst_doc::typst_string_literal(drawn(1)) + ",\n"),
              std::string::npos);
    EXPECT_EQ(p.referenced_sheets, std::vector<std::string>{"Sales"});
    ASSERT_EQ(p.warnings.size(), 2u);
    EXPECT_EQ(p.warnings[0].message, "#plot: sheet \"Sales\" has no plot 4");
    // The range covers "#plot", five bytes from the "#".
    EXPECT_EQ(p.warnings[0].range, std::make_pair(text.find("#plot(\"Sales!4"), text.find("#plot(\"Sales!4") + 5));
    EXPECT_EQ(p.warnings[1].message, "#plot: render failed: " + failed.message());
    EXPECT_EQ(p.warnings[1].range, std::make_pair(text.find("#plot(\"Sales!3"), text.find("#plot(\"Sales!3") + 5));

    // The failing ones show their red notes, and the drawn plots compile
    // into the pages as pictures (the first of them on the first page).
    std::string svg;
    const std::vector<PaperDiagnostic> errors = compile_errors(p, text, &svg);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].message);
    // The red of the notes for the two failed calls. The "<image" below comes from a plot that was
    // drawn, so both outcomes must show on the first page.
    EXPECT_NE(svg.find("#ff4136"), std::string::npos);
    EXPECT_NE(svg.find("<image"), std::string::npos);
}

// A chart whose title and axis labels show header cells ("{Sales!A1}", as
// the plot editor writes them) keeps showing them after its sheet is
// renamed: the placeholders follow the rename as the data ranges do, in the
// chart and in the Paper that draws it; a brace written doubled stays text.
TEST_F(LiveData, AChartsLabelsFollowItsSheetsRenameIntoThePaper) {
    type(0, 0, 0, "Date");
    type(0, 0, 1, "Amount");
    for (uint64_t r = 1; r <= 3; ++r) {
        type(0, r, 0, std::to_string(r));
        type(0, r, 1, std::to_string(10 * r));
    }
    dispatcher->run_until_parked();
    // Covers a bare name, a quoted name with spaces inside the braces, doubled braces, a range
    // that names its sheet and one that does not.
    const std::string before =
        "[plot]\ntitle = \"Sum of {Sales!B1} {{Sales!B1}}\"\nx_label = \"{Sales!A1}\"\ny_label = \"{ 'Sales'!B1 }\"\n"
        "[[layer]]\nmark = \"line\"\naes = { x = \"Sales!A2:A4\", y = \"B2:B4\" }\n";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.place_new_plot(sheet(), before, cx); });
    dispatcher->run_until_parked();
    // Goes through the app's rename rather than setting the title, since rewriting the references
    // is the behaviour under test.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Sales 2024", cx); });
    dispatcher->run_until_parked();

    ASSERT_EQ(sheet().read().plots.list.size(), 1u);
    const std::string after = sheet().read().plots.list[0].source;
    // The new name holds a space, so it is written in quotes wherever it is put in, and the spaces
    // inside the y label's braces are gone. Within the doubled braces the old name must stay.
    for (const char* kept : {"title = \"Sum of {'Sales 2024'!B1} {{Sales!B1}}\"", "x_label = \"{'Sales 2024'!A1}\"",
                             "y_label = \"{'Sales 2024'!B1}\"", "x = \"'Sales 2024'!A2:A4\""})
        EXPECT_NE(after.find(kept), std::string::npos) << kept << " in\n" << after;
    const platform::Result<SizedSvg> svg = plot_svg(sheet().read(), sheet().read().plots.list[0].id, *plot_theme_setting(app));
    ASSERT_TRUE(svg) << svg.message();
    EXPECT_EQ(svg->svg.find("#REF!"), std::string::npos) << "a label lost its cell";
    // The single braces become the text of B1, "Amount", and the doubled pair is drawn as one
    // plain pair around the old name.
    EXPECT_NE(svg->svg.find("Sum of Amount {Sales!B1}"), std::string::npos);
    EXPECT_NE(svg->svg.find("Date"), std::string::npos);

    const typst_embed::Prelude p = prelude("#plot(\"Sales 2024\")");
    EXPECT_TRUE(p.warnings.empty());
    // The Paper finds the sheet under its new title and carries the same picture as the one drawn
    // directly.
    EXPECT_NE(p.prelude.find(typst_doc::typst_string_literal(svg->svg)), std::string::npos);
}

// Every reference failing, or only plots: the tables are empty
// dictionaries, so the Paper compiles and shows its red notes.
TEST_F(LiveData, FailingReferencesStillCompile) {
    // The first text leaves both tables empty. In the second "Sales" exists but has no plot, and
    // in the third one entry stands next to two failures, so a filled and an empty table appear
    // together.
    struct Case {
        const char* text;
    } cases[] = {
        {"= All failing\n#sheet(\"Ghost!A1:B2\")\n#cell(\"Ghost!A1\")\n#plot(\"Ghost\")"},
        {"Plots only: #plot(\"Sales\")"},
        {"One good, one bad: #sheet(\"Sales!A1\") #sheet(\"Ghost!A1\") #plot(\"Sales!1\")"},
    };
    // Fills A1 alone, so that the one good reference has a cell to show.
    fill(0, 1, 1);
    for (const Case& c : cases) {
        const typst_embed::Prelude p = prelude(c.text);
        // Failed calls still count as calls, so the tables and functions must be there; without
        // them the compiler would not know the names.
        EXPECT_FALSE(p.prelude.empty()) << c.text;
        std::string svg;
        const std::vector<PaperDiagnostic> errors = compile_errors(p, c.text, &svg);
        EXPECT_TRUE(errors.empty()) << c.text << ": " << (errors.empty() ? "" : errors[0].message);
        // The red notes: typst's red.
        EXPECT_NE(svg.find("#ff4136"), std::string::npos) << c.text;
    }
}

// A sparkline cell is drawn as a chart, with no text: its Paper cell is
// empty rather than the chart's coded description.
TEST_F(LiveData, SparklineCellsShowNoCodedText) {
    type(0, 0, 0, "1");
    type(0, 1, 0, "3");
    type(0, 2, 0, "2");
    // The chart cell stands in B1. Its place in the row must be kept as an empty string, or the
    // cells after it would move one column to the left.
    type(0, 0, 1, "=SPARKLINE(A1:A3)");
    type(0, 1, 1, "plain");
    dispatcher->run_until_parked();
    const typst_embed::Prelude p = prelude("#sheet(\"Sales!A1:B2\")");
    EXPECT_EQ(rows_of(p.prelude, "Sales!A1:B2"), "  \"Sales!A1:B2\": ((\"1\", \"\", ), (\"3\", \"plain\", ), ),");
}

TEST_F(LiveData, EscapedTextsComeOutUnchanged) {
    // Holds each character that matters inside a Typst string: a quote, a backslash, a line feed,
    // a tab and a carriage return.
    const std::string tricky = "say \"hi\" \\ back\nnext\tcol\rend";
    type(0, 0, 0, tricky);
    dispatcher->run_until_parked();
    // Lets Typst itself compare the stored cell with the original text, so escaping is judged
    // after it has been undone. The #cell call is needed because the bare table lookup is not
    // scanned, and without a call there would be no table.
    const std::string text = "#assert.eq(__vantor_sheets.at(\"Sales!A1\").first().first(), " +
                             typst_doc::typst_string_literal(tricky) + ")\n#cell(\"Sales!A1\")";
    const typst_embed::Prelude p = prelude(text);
    // The escapes are checked in the prelude too: a raw line feed there would break the rule of
    // one line per entry.
    ASSERT_NE(p.prelude.find("say \\\"hi\\\" \\\\ back\\nnext\\tcol\\rend"), std::string::npos);
    const std::vector<PaperDiagnostic> errors = compile_errors(p, text);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].message);
}

// What a new user does: a few cells typed into "Sheet 1" and
// #sheet("Sheet 1!A1:B2") in a Paper; the page shows the table at the top
// of the page and nothing below it.
TEST_F(LiveData, TypedCellsShowAsATableOnThePage) {
    // Replaces the title given in SetUp, so that the reference is resolved with a name that
    // contains a space and a digit.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].name = "Sheet 1"; });
    type(0, 0, 0, "Name");
    type(0, 0, 1, "Total");
    type(0, 1, 0, "North");
    type(0, 1, 1, "=40+2");
    dispatcher->run_until_parked();
    const std::string text = "#sheet(\"Sheet 1!A1:B2\")";
    const typst_embed::Prelude p = prelude(text);
    EXPECT_NE(rows_of(p.prelude, "Sheet 1!A1:B2").find("(\"North\", \"42\", )"), std::string::npos);
    std::string svg;
    ASSERT_TRUE(compile_errors(p, text, &svg).empty());
    platform::Result<typst_doc::PageRaster> page = typst_doc::rasterize_page(svg);
    ASSERT_TRUE(page) << page.message();
    // An A4 page is about 595.28 points wide, which at 2 pixels per point is 1190.55, rounded up
    // to 1191.
    EXPECT_EQ(page->width, 1191u);  // A4 at 2 pixels per point
    // Counts the dark, opaque pixels in the pixel rows from y0 up to but not including y1, over
    // the whole page width.
    auto dark_in = [&](uint32_t y0, uint32_t y1) {
        size_t dark = 0;
        for (uint32_t y = y0; y < y1; ++y)
            for (uint32_t x = 0; x < page->width; ++x) {
                const char* px = page->rgba.data() + (static_cast<size_t>(y) * page->width + x) * 4;
                // The casts matter where char is signed: a light value of 255 would read as -1 and
                // count as dark. Asking for high alpha leaves out transparent pixels, whose colour
                // may be zero.
                dark += static_cast<unsigned char>(px[0]) < 96 && static_cast<unsigned char>(px[3]) > 200;
            }
        return dark;
    };
    // Default margins are 2.5 cm (142 px at this scale); two rows of a
    // table fit in the next 100 px.
    EXPECT_GT(dark_in(140, 260), 500u);
    // From pixel row 400 to the foot of the page nothing may be drawn, so neither the prelude nor
    // the table may leave marks further down.
    EXPECT_EQ(dark_in(400, page->height), 0u);
}

TEST_F(LiveData, DataViewRangesComeFromTheSource) {
    auto dir = datatable::TempDir::create("paper-dataview-");
    ASSERT_TRUE(dir);
    const auto csv = dir->path() / "big.csv";
    {
        // The stream lives in its own block so that the file is flushed and closed before it is
        // loaded.
        std::ofstream out(csv);
        out << "n,label\n";
        for (int i = 0; i < 20000; ++i) out << i << ",row " << i << "\n";
    }
    auto loaded = datatable::load_file(csv, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    // The test is about rows outside the loaded window, so it stops here if the file was not
    // opened as a lazy source.
    ASSERT_TRUE(loaded->lazy_source);
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(*loaded));
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(dataset); });
    // Sheet row 1 is the header, so sheet row N shows the source's row N - 2 counted from zero.
    // A15001 therefore holds 14999.
    const typst_embed::Prelude p = prelude("#sheet(\"Sales!A1:B3\") #sheet(\"Sales!A15001:B15002\")");
    EXPECT_EQ(rows_of(p.prelude, "Sales!A1:B3"),
              "  \"Sales!A1:B3\": ((\"n\", \"label\", ), (\"0\", \"row 0\", ), (\"1\", \"row 1\", ), ),");
    EXPECT_EQ(rows_of(p.prelude, "Sales!A15001:B15002"),
              "  \"Sales!A15001:B15002\": ((\"14999\", \"row 14999\", ), (\"15000\", \"row 15000\", ), ),");
}

// A Data View whose rows fail when read (as a CSV with a malformed line
// below its first window does): the Paper's calls show their notes with the
// reason at each call, never a table of empty cells that passes for data.
TEST_F(LiveData, DataViewRowsThatCannotBeReadAreToldAtTheCall) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    // The view answers for n below 50 and raises an error when a later row is evaluated. Opening
    // it and reading its first rows work; only reads further down fail.
    ASSERT_TRUE(datatable::duck_exec::run_batch(
        session->connection(),
        "CREATE TABLE src AS SELECT range AS i FROM range(100); "
        "CREATE VIEW data AS SELECT CASE WHEN i < 50 THEN i ELSE CAST(error('malformed line') AS BIGINT) END AS n, "
        "'row ' || i AS label FROM src"));
    auto source = std::make_shared<datatable::LazySource>(datatable::testing::base_query({"n", "label"}),
                                                          std::vector<std::string>{"n", "label"}, std::move(*session),
                                                          100, false);
    std::shared_ptr<datatable::Dataset> dataset = datatable::testing::dataset_over(source, true);
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(dataset); });
    dispatcher->run_until_parked();

    // Rows 60 and 61 hold n = 58 and 59, and row 70 holds n = 68, all past the point of failure.
    // B70 asks only for the label, but its row is read with its n and fails as well.
    const std::string text =
        "#sheet(\"Sales!A1:B3\")\n#sheet(\"Sales!A60:B61\")\n#cell(\"Sales!B70\")\n#sheet(\"Sales!A1:B1\")";
    const typst_embed::Prelude p = prelude(text);
    // Only the two failing calls may warn. The last call asks for the header alone, which comes
    // from the column names without reading a row.
    ASSERT_EQ(p.warnings.size(), 2u);
    const size_t sheet_at = text.find("#sheet(\"Sales!A60");
    EXPECT_TRUE(p.warnings[0].message.starts_with("#sheet: cannot read \"Sales!A60:B61\": ")) << p.warnings[0].message;
    EXPECT_NE(p.warnings[0].message.find("malformed line"), std::string::npos) << p.warnings[0].message;
    EXPECT_EQ(p.warnings[0].range, std::make_pair(sheet_at, sheet_at + 6));
    EXPECT_EQ(p.warnings[0].severity, Severity::Warning);
    const size_t cell_at = text.find("#cell");
    EXPECT_TRUE(p.warnings[1].message.starts_with("#cell: cannot read \"Sales!B70\": ")) << p.warnings[1].message;
    EXPECT_EQ(p.warnings[1].range, std::make_pair(cell_at, cell_at + 5));
    // A failed reference must have no entry at all: an entry with empty cells would be drawn as a
    // table, while a missing key gives the red note.
    EXPECT_EQ(rows_of(p.prelude, "Sales!A60:B61"), "");
    EXPECT_EQ(rows_of(p.prelude, "Sales!B70"), "");
    // Rows that read well, and the header row (the view's own names), are
    // shown as ever.
    EXPECT_EQ(rows_of(p.prelude, "Sales!A1:B3"),
              "  \"Sales!A1:B3\": ((\"n\", \"label\", ), (\"0\", \"row 0\", ), (\"1\", \"row 1\", ), ),");
    EXPECT_EQ(rows_of(p.prelude, "Sales!A1:B1"), "  \"Sales!A1:B1\": ((\"n\", \"label\", ), ),");
    EXPECT_EQ(p.referenced_sheets, std::vector<std::string>{"Sales"});
    // The failed calls show their red notes; the document still compiles.
    const std::vector<PaperDiagnostic> errors = compile_errors(p, text);
    EXPECT_TRUE(errors.empty()) << (errors.empty() ? "" : errors[0].message);
}

// A formula typed right of a Data View's columns becomes a column the view
// computes: the Paper shows its name and its values as the grid does, for
// rows inside the grid's window and far below it.
TEST_F(LiveData, DataViewDerivedColumnsShowTheirNamesAndValues) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session.ok());
    ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE TABLE src AS SELECT range AS n FROM range(20000); "
                                                "CREATE VIEW data AS SELECT * FROM src"));
    auto source = std::make_shared<datatable::LazySource>(datatable::testing::base_query({"n"}),
                                                          std::vector<std::string>{"n"}, std::move(*session), 20000,
                                                          false);
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.load_dataset(datatable::testing::dataset_over(source, true));
    });
    dispatcher->run_until_parked();
    // Typed into B3, yet it defines the whole column: A1 stands for the column n of each row. So
    // B3 shows 1 * 3 + 0.5 = 3.5 and does not use the header in A1.
    type(0, 2, 1, "=A1*3+0.5");
    dispatcher->run_until_parked();
    // These checks make sure that the grid already shows the column's name and value before the
    // Paper is compared with it.
    ASSERT_EQ(sheet().read().data.derived_columns->count(1), 1u) << "the formula defines a derived column";
    ASSERT_EQ(sheet().read().cell_input_text(0, 1), "derived_b");
    ASSERT_EQ(sheet().read().cell_input_text(2, 1), "3.5");

    // The first range lies at the top, the other two far below it, where the computed values have
    // to be read from the source together with their rows.
    const typst_embed::Prelude p =
        prelude("#sheet(\"Sales!A1:B3\") #sheet(\"Sales!A15001:B15002\") #cell(\"Sales!B19000\")");
    EXPECT_TRUE(p.warnings.empty()) << p.warnings[0].message;
    // n * 3 + 0.5 for n = 0, 1; 14999, 15000; 18998.
    EXPECT_EQ(rows_of(p.prelude, "Sales!A1:B3"),
              "  \"Sales!A1:B3\": ((\"n\", \"derived_b\", ), (\"0\", \"0.5\", ), (\"1\", \"3.5\", ), ),");
    EXPECT_EQ(rows_of(p.prelude, "Sales!A15001:B15002"),
              "  \"Sales!A15001:B15002\": ((\"14999\", \"44997.5\", ), (\"15000\", \"45000.5\", ), ),");
    EXPECT_EQ(rows_of(p.prelude, "Sales!B19000"), "  \"Sales!B19000\": ((\"56994.5\", ), ),");
}

// A compile error stays where it was written when a cell the Paper shows
// holds a line break of Typst's other kinds (a line separator pasted from a
// word processor, a vertical tab, a form feed): the prelude carries the
// text as it is, and the compiler counts its lines.
TEST_F(LiveData, ErrorsKeepTheirPlaceAfterCellsWithOtherLineBreaks) {
    const char* breaks[] = {"\xE2\x80\xA8", "\xE2\x80\xA9", "\xC2\x85", "\x0B", "\x0C"};
    const std::string text = "#sheet(\"Sales!A1:B1\")\nSome text #nosuchthing here";
    const size_t at = text.find("nosuchthing");
    for (const char* b : breaks) {
        // Each round overwrites the same two cells: one break between words, then a cell made only
        // of breaks. Both stand in the prelude, before the text with the error.
        type(0, 0, 0, std::string("first") + b + "second");
        type(0, 0, 1, std::string(b) + b);
        dispatcher->run_until_parked();
        const typst_embed::Prelude p = prelude(text);
        const std::vector<PaperDiagnostic> errors = compile_errors(p, text);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].message, "unknown variable: nosuchthing");
        // The range must cover the 11 bytes of the unknown name, whichever break the cells hold. A
        // line counted differently in the prelude would move it.
        EXPECT_EQ(errors[0].range, std::make_pair(at, at + 11)) << platform::quoted_text(b);
    }
}

}  // namespace
}  // namespace vantorix
