// A Paper's preview, export and Format Document as the user meets them in
// the window, with a fake compiler whose answers the test gives in any
// order: the debounce on the fake clock, out-of-order compiles, diagnostics
// moved out of the prelude, a failure keeping the pages, sheets refreshing
// only the Papers that use them, exports captured at the command and
// written whole, and the Format Document cards.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "configs/config_global.h"
#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/model/pivots.h"
#include "sheetcore/style_change.h"
#include "datatable/selection/selection.h"
#include "src/dialogs/modal_pivot.h"
#include "src/papers/paper_refresh.h"
#include "src/papers/render_paper_view.h"
#include "src/panes/render_file_tree.h"
#include "src/query/data_files.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using typst_doc::PaperDiagnostic;
using typst_doc::Severity;
using namespace std::chrono_literals;

// Compiles and PDF exports that wait until the test answers them.
struct FakePaperCompiler {
    // One compile in flight. `answer` holds a sender until the test replies and is empty
    // afterwards, which is how a job answered already is told from an open one.
    struct Pending {
        PaperCompileJob job;
        std::optional<ui::OneshotSender<PaperCompileOutcome>> answer;
    };
    // In the order the compiles were started, so index 0 is the oldest. Tests answer by index and
    // thereby choose the order in which results arrive.
    std::vector<Pending> compiles;
    std::vector<PaperCompileJob> pdf_jobs;
    // Returned for each PDF export until a test puts another one here.
    typst_doc::PdfOutput pdf_answer;

    // The receiver is taken by value so that it lives in the coroutine's own frame while
    // suspended. If the channel ends without an answer, the result is an empty outcome.
    static ui::Task<PaperCompileOutcome> wait(ui::OneshotReceiver<PaperCompileOutcome> rx) {
        std::optional<PaperCompileOutcome> got = co_await rx;
        co_return got ? std::move(*got) : PaperCompileOutcome{};
    }
    // Finishes without waiting, unlike a compile. The argument is by value, so the coroutine keeps
    // its own copy of the answer.
    static ui::Task<typst_doc::PdfOutput> answer_pdf(typst_doc::PdfOutput out) { co_return out; }

    // The two services capture `this`, so the object has to stay alive and in place for as long as
    // the app may call them.
    void install(PaperServices& s) {
        s.compile = [this](PaperCompileJob job, ui::App&) {
            auto [tx, rx] = ui::oneshot<PaperCompileOutcome>();
            // The sender is stored for the test and the receiver goes to the waiting task, so the
            // Paper counts as compiling until the test sends.
            compiles.push_back(Pending{std::move(job), std::move(tx)});
            return wait(std::move(rx));
        };
        s.export_pdf = [this](PaperCompileJob job, ui::App&) {
            // Recorded so that a test can tell from the count whether an export got as far as
            // compiling.
            pdf_jobs.push_back(std::move(job));
            return answer_pdf(pdf_answer);
        };
    }
};

// A successful compile. With no SVGs, `pages` is still set, to an empty list; that differs from
// failure(), which leaves it unset.
PaperCompileOutcome pages_outcome(std::vector<std::string> svgs, std::vector<PaperDiagnostic> warnings = {}) {
    PaperCompileOutcome o;
    PaperPages p;
    // The image count is taken from `svgs` before the next line moves that vector away; in the
    // other order it could be zero. Each page gets a small non-empty image, so the preview lays
    // out a page element for it.
    p.images.assign(svgs.size(), ui::Image(20, 30));
    p.svgs = std::move(svgs);
    o.pages = std::move(p);
    o.diagnostics = std::move(warnings);
    return o;
}

// Leaving `pages` unset is what makes this a failed compile, whatever the severity of its
// messages.
PaperCompileOutcome failure(std::vector<PaperDiagnostic> diagnostics) {
    PaperCompileOutcome o;
    o.diagnostics = std::move(diagnostics);
    return o;
}

// A save dialog that answers when the test says so.
struct LaterDesktop final : ui::Desktop {
    // The options of each dialog so far, so tests can check the offered name and folder and how
    // many dialogs were opened.
    std::vector<ui::FileDialogOptions> asked;
    FilesFn pending;
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
    // Keeps the callback instead of calling it, which leaves the dialog open while a test goes on
    // typing. A second request would replace a callback still waiting.
    void file_dialog(bool, const ui::FileDialogOptions& options, FilesFn done) override {
        asked.push_back(options);
        pending = std::move(done);
    }
    // Answers the waiting dialog with one path, or with nothing when no path is given. Does
    // nothing if no dialog is waiting.
    void answer(std::optional<std::string> path) {
        // The callback is taken out and the slot cleared before the call, so a dialog opened from
        // within the callback keeps its own slot.
        FilesFn done = std::move(pending);
        pending = nullptr;
        if (!done) return;
        if (path) done(std::vector<std::string>{*path});
        else done(std::nullopt);
    }
};

// Opened as binary so that bytes compare exactly. A file that cannot be opened reads as an empty
// string.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A window whose Papers compile through the fake and whose save dialogs wait for the test, so both
// can be answered at a chosen moment.
class PaperRefresh : public testing::WindowFixture {
protected:
    void SetUp() override {
        // Comes first because the lines below use the fixture's app.
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
        // The global holds a pointer to this fixture's member. A test that installs another
        // desktop has to put this one back before its own goes away.
        app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
        // Installed before a test opens its first Paper, so that Paper's first preview already
        // goes to the fake.
        with([&](VantorApp& a, ui::Context<VantorApp>&) { compiler.install(a.papers.paper_services); });
    }

    // A new Paper shown with its text, its first compile answered with no
    // pages and no messages; the compiles start counting after it.
    ui::Entity<TypstTab> new_paper(const std::string& text) {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
        // The draw shows the new tab, which gives type_over an editor to click.
        draw();
        const Pane& pane = state().workspace.panes[state().workspace.active_pane];
        ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
        type_over(paper, text);
        // Lets the 350 ms wait after the typed text run out, so the refresh it scheduled happens
        // here and not in the middle of the test.
        dispatcher->advance_clock(350ms);
        draw();
        answer_all(pages_outcome({}));
        // Cleared after the answers, so index 0 is the first compile that the test itself causes.
        compiler.compiles.clear();
        return paper;
    }
    // The editor focused by a click, its text selected and typed over.
    void type_over(const ui::Entity<TypstTab>& paper, const std::string& text) {
        // Simulated input goes to whatever has the focus, so the editor is clicked first.
        click("typst-editor-input");
        const ui::Entity<widgets::CodeInput> editor = *paper.read().editor;
        editor.update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            // Selects from 0 to the end of the text, so the input below replaces the old text
            // instead of adding to it.
            i.select(widgets::CodeSelection{0, i.rope().size()}, icx);
        });
        win().simulate_input(text);
        draw();
    }
    void type(const std::string& text) {
        win().simulate_input(text);
        draw();
    }
    // Sends the outcome for compile k and draws, so the checks that follow see its effect on the
    // Paper and the window.
    void answer(size_t k, PaperCompileOutcome outcome) {
        // A failed ASSERT leaves this helper and not the test that called it; it still keeps the
        // lines below from indexing past the end.
        ASSERT_LT(k, compiler.compiles.size());
        ASSERT_TRUE(compiler.compiles[k].answer);
        compiler.compiles[k].answer->send(std::move(outcome));
        // Marks the job as answered, so answer_all passes over it and a second answer fails the
        // assertion above.
        compiler.compiles[k].answer.reset();
        draw();
    }
    // The size is read again on each pass, so a compile started by a draw inside answer() is
    // answered too.
    void answer_all(const PaperCompileOutcome& outcome) {
        for (size_t k = 0; k < compiler.compiles.size(); ++k)
            if (compiler.compiles[k].answer) answer(k, outcome);
    }
    // Null when there is no card. The pointer leads into the notification list, so it is read
    // again after each step that may add or clear cards.
    const Notification* last_card() {
        return state().notices.notifications.empty() ? nullptr : &state().notices.notifications.back();
    }

    FakePaperCompiler compiler;
    LaterDesktop desktop;
};

// The timeline: "b" at 0 ms, "c" at 300, no compile yet at 600, and one at 650, which is 350 after
// "c". Had the second edit not restarted the wait, a compile would show at 350.
TEST_F(PaperRefresh, ARefreshStarts350MsAfterTheLastEditAndAnotherEditRestartsTheWait) {
    const ui::Entity<TypstTab> paper = new_paper("= A");
    type("b");
    dispatcher->advance_clock(300ms);
    draw();
    EXPECT_TRUE(compiler.compiles.empty());
    type("c");
    dispatcher->advance_clock(300ms);
    draw();
    // 600 ms after the first edit but just 300 after the second.
    EXPECT_TRUE(compiler.compiles.empty()) << "the second edit restarted the wait";
    dispatcher->advance_clock(50ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    // "= A" with "b" and "c" typed at its end; the one compile holds both edits.
    EXPECT_EQ(compiler.compiles[0].job.document, "= Abc") << "no references: no prelude";
    EXPECT_TRUE(paper.read().compiling);
    EXPECT_EQ(win().text("typst-compiling"), std::optional<std::string>("Compiling\u2026"));
    // Editing the Paper's text also marks the project as having unsaved changes.
    EXPECT_TRUE(state().project.dirty);
}

// Compiles may finish in another order than they started. A result is shown if it is newer than
// what is on screen, even while a still newer one is running, and is dropped if it is older.
TEST_F(PaperRefresh, AnOlderCompileFinishingLastNeverReplacesNewerPages) {
    const ui::Entity<TypstTab> paper = new_paper("one");
    // The count so far, since new_paper has already stored one successful compile.
    const uint64_t generation = paper.read().compile_count;
    // Both edits get their full 350 ms, so each starts its own compile and neither is answered
    // yet.
    for (const char* edit : {"x", "y"}) {
        type(edit);
        dispatcher->advance_clock(350ms);
        draw();
    }
    ASSERT_EQ(compiler.compiles.size(), 2u);
    // The newer answers first: its pages show and "Compiling…" ends.
    answer(1, pages_outcome({"<svg>new1</svg>", "<svg>new2</svg>"}));
    EXPECT_FALSE(paper.read().compiling);
    // The older compile now fails, after the newer has succeeded. Neither its error nor its
    // missing pages may touch what is shown.
    answer(0, failure({PaperDiagnostic{std::nullopt, "old error", Severity::Error}}));
    EXPECT_EQ(paper.read().pages, (std::vector<std::string>{"<svg>new1</svg>", "<svg>new2</svg>"}));
    EXPECT_FALSE(paper.read().error) << "the stale failure is dropped";
    EXPECT_EQ(paper.read().compile_count, generation + 1) << "one stored success";
    // The second page of the newer result is laid out, so the preview follows the stored pages.
    EXPECT_TRUE(win().bounds("typst-page-1"));

    // In order the other way round: the first is shown, "Compiling…" stays
    // until the newest ends.
    for (const char* edit : {"z", "w"}) {
        type(edit);
        dispatcher->advance_clock(350ms);
        draw();
    }
    // Indices go on from the first half, as the list was not cleared: 2 is the edit "z" and 3 is
    // "w".
    ASSERT_EQ(compiler.compiles.size(), 4u);
    answer(2, pages_outcome({"<svg>a</svg>"}));
    EXPECT_EQ(paper.read().pages, std::vector<std::string>{"<svg>a</svg>"});
    // The result for "z" is shown, yet the Paper still waits for "w", so the label has to stay.
    EXPECT_TRUE(paper.read().compiling);
    answer(3, pages_outcome({"<svg>b</svg>"}));
    EXPECT_EQ(paper.read().pages, std::vector<std::string>{"<svg>b</svg>"});
    EXPECT_FALSE(paper.read().compiling);
}

// The compiler sees the prelude followed by the Paper's text, so its byte ranges count from the
// start of the prelude. They have to be shifted back before they can mark a place in the editor.
TEST_F(PaperRefresh, DiagnosticsMoveOutOfThePreludeAndAFailureKeepsTheLastPages) {
    const ui::Entity<TypstTab> paper = new_paper("");
    type("Total: #cell(\"Sheet 1!A1\")");
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    const std::string source = "Total: #cell(\"Sheet 1!A1\")";
    const std::string& document = compiler.compiles[0].job.document;
    ASSERT_TRUE(document.ends_with(source));
    // L is the length of the prelude: what is left of the document once the Paper's own text is
    // taken off its end.
    const size_t L = document.size() - source.size();
    ASSERT_GT(L, 10u) << "the reference made a prelude";
    EXPECT_EQ(paper.read().referenced_sheets, std::vector<std::string>{"Sheet 1"});
    answer(0, pages_outcome({"<svg>p1</svg>", "<svg>p2</svg>"}));

    // A space at the end is enough to start another compile. The references stay the same, so the
    // prelude still has length L and the ranges below are right for this document.
    type(" ");
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 2u);
    // Three ranges around the border: L-5 to L+3 starts inside the prelude, L+2 to L+6 lies in the
    // text and becomes 2 to 6, and L+1 to L-2 starts in the text but ends before it.
    answer(1, failure({
                  PaperDiagnostic{std::make_pair(L - 5, L + 3), "in the prelude", Severity::Warning},
                  PaperDiagnostic{std::make_pair(L + 2, L + 6), "unknown variable", Severity::Error},
                  PaperDiagnostic{std::make_pair(L + 1, L - 2), "end below", Severity::Error},
              }));
    const TypstTab& t = paper.read();
    // The entries checked are the first three; the comparison leaves room for more after them.
    ASSERT_GE(t.diagnostics.size(), 3u);
    EXPECT_FALSE(t.diagnostics[0].range) << "a range starting in the prelude is dropped";
    EXPECT_EQ(t.diagnostics[0].message, "in the prelude");
    EXPECT_EQ(t.diagnostics[1].range, std::make_optional(std::make_pair<size_t, size_t>(2, 6)));
    // The start L+1 becomes 1, while the end L-2 would be negative and is held at 0 instead of
    // wrapping round to a huge unsigned number.
    EXPECT_EQ(t.diagnostics[2].range, std::make_optional(std::make_pair<size_t, size_t>(1, 0)));
    // The warning at index 0 is passed over; the message shown comes from the first diagnostic of
    // severity Error.
    EXPECT_EQ(t.error, std::optional<std::string>("unknown variable")) << "the first error";
    EXPECT_EQ(t.pages, (std::vector<std::string>{"<svg>p1</svg>", "<svg>p2</svg>"})) << "the last good pages stay";
    EXPECT_TRUE(win().bounds("typst-page-0"));
    EXPECT_EQ(win().text("typst-compile-error"), std::optional<std::string>("unknown variable"));
    // Marks in the editor only for the ranges inside the text.
    const auto& decorations = t.editor->read().decorations();
    ASSERT_TRUE(decorations.contains("diagnostics"));
    // Two of the three diagnostics kept a range; the one from the prelude has no place in the
    // editor and gets no mark.
    EXPECT_EQ(decorations.at("diagnostics").size(), 2u);
    EXPECT_EQ(decorations.at("diagnostics")[0].start, 2u);

    // A failure with warnings only leaves no error text; a success clears it.
    type(" ");
    dispatcher->advance_clock(350ms);
    draw();
    // Without pages this is still a failed compile, but a warning is not shown as the reason, and
    // the earlier error text goes.
    answer(2, failure({PaperDiagnostic{std::nullopt, "just a warning", Severity::Warning}}));
    EXPECT_FALSE(paper.read().error);
    type(" ");
    dispatcher->advance_clock(350ms);
    draw();
    // A success replaces the old pages, where the failures before it kept them.
    answer(3, pages_outcome({"<svg>p3</svg>"}));
    EXPECT_FALSE(paper.read().error);
    EXPECT_EQ(paper.read().pages, std::vector<std::string>{"<svg>p3</svg>"});
}

// Two Papers are open and one names the sheet. Exactly one compile after the edit shows that the
// other was left alone.
TEST_F(PaperRefresh, ASheetEditRefreshesOnlyThePapersDrawingFromIt) {
    const ui::Entity<TypstTab> uses = new_paper("#cell(\"Sheet 1!A1\")");
    const ui::Entity<TypstTab> other = new_paper("no data here");
    EXPECT_EQ(uses.read().referenced_sheets, std::vector<std::string>{"Sheet 1"});
    const SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        // enter_cell_text gives back something that tests true when the entry is refused, so a
        // false result means that the value was taken.
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "42"));
        scx.notify();
    });
    // The draw lets the app notice the changed sheet, which starts the wait; the clock is moved on
    // after that.
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    EXPECT_TRUE(compiler.compiles[0].job.document.ends_with("#cell(\"Sheet 1!A1\")"));
    // The cell's value travels in the prelude, while the Paper's own text still just names the
    // cell.
    EXPECT_NE(compiler.compiles[0].job.document.find("42"), std::string::npos) << "the prelude holds the new value";
    EXPECT_FALSE(other.read().compiling);
}

// A Paper drawing from a sheet whose formulas read another sheet: an edit of
// the other sheet reaches the Paper with the formula's new value.
TEST_F(PaperRefresh, AnEditOfASheetThatTheDrawnSheetsFormulasReadReachesThePaper) {
    // Adds a second sheet whose formula reads the first: 20 × 2 + 0.5 = 40.5 to begin with and
    // 1000 × 2 + 0.5 = 2000.5 after the edit.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    ASSERT_EQ(state().workspace.panes[0].tabs.size(), 2u);
    const std::string data_name = state().workspace.panes[0].tabs[0].name;
    const std::string summary_name = state().workspace.panes[0].tabs[1].name;
    const SheetHandle data = *state().workspace.panes[0].tabs[0].sheet();
    const SheetHandle summary = *state().workspace.panes[0].tabs[1].sheet();
    data.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "20"));
        scx.notify();
    });
    draw();
    summary.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        // The sheet's name stands in quotes in the formula because it contains a space.
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "='" + data_name + "'!A1*2+0.5"));
        scx.notify();
    });
    draw();
    // Lets the queued work settle, so the Paper is made against a formula already worked out and
    // later refreshes come from the edit.
    dispatcher->run_until_parked();
    draw();
    const ui::Entity<TypstTab> paper = new_paper("#cell(\"" + summary_name + "!A1\")");
    // The Paper lists the sheet it names and not the one behind the formula, so the edit below has
    // to reach it through the formula's sheet.
    EXPECT_EQ(paper.read().referenced_sheets, std::vector<std::string>{summary_name});
    data.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "1000"));
        scx.notify();
    });
    draw();
    dispatcher->run_until_parked();
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    // Looks at the newest compile and not at an exact count; what matters is that the last
    // document holds the new result.
    ASSERT_FALSE(compiler.compiles.empty());
    EXPECT_NE(compiler.compiles.back().job.document.find("\"2000.5\""), std::string::npos)
        << compiler.compiles.back().job.document.substr(0, 200);
}

// A Paper showing a chart whose data lie on another sheet: an edit of that
// sheet reaches the Paper's picture of the chart, as it reaches the chart's
// card; a Paper drawing nothing from either sheet is left alone.
TEST_F(PaperRefresh, AnEditOfTheSheetAChartReadsRedrawsThePapersChart) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    ASSERT_EQ(state().workspace.panes[0].tabs.size(), 2u);
    const std::string data_name = state().workspace.panes[0].tabs[0].name;
    const std::string chart_name = state().workspace.panes[0].tabs[1].name;
    const SheetHandle data = *state().workspace.panes[0].tabs[0].sheet();
    const SheetHandle charts = *state().workspace.panes[0].tabs[1].sheet();
    // Fills A1:A3 with 1, 2, 3 and B1:B3 with scale × n²: 1, 4, 9 for scale 1 and 1000, 4000, 9000
    // for scale 1000.
    const auto fill = [&](int scale) {
        data.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
            for (uint64_t r = 0; r < 3; ++r) {
                EXPECT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r + 1)));
                EXPECT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(scale * (r + 1) * (r + 1))));
            }
            scx.notify();
        });
        draw();
        // Work set off by the edit is finished before the picture is taken or compared.
        dispatcher->run_until_parked();
        draw();
    };
    fill(1);
    const std::string q = "'" + data_name + "'";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The plot is placed on the second sheet while both of its columns come from the first,
        // which is the case under test.
        a.place_new_plot(charts,
                         "[plot]\n[[layer]]\nmark = \"line\"\naes = { x = \"" + q + "!A1:A3\", y = \"" + q + "!B1:B3\" }\n",
                         cx);
    });
    draw();
    const ui::Entity<TypstTab> paper = new_paper("#plot(\"" + chart_name + "\")");
    const ui::Entity<TypstTab> other = new_paper("no data here");
    // As with formulas, the list names the chart's sheet alone; the refresh below has to come from
    // the data that the chart reads.
    EXPECT_EQ(paper.read().referenced_sheets, std::vector<std::string>{chart_name});
    // Draws the chart as it stands now, in the theme from the settings, and escapes it as a Typst
    // string. The result can then be searched for in a compiled document.
    const auto drawn = [&] {
        const datatable::EmbeddedPlot& plot = charts.read().plots.list.at(0);
        platform::Result<SizedSvg> svg = plot_svg(charts.read(), plot.id, *plot_theme_setting(app));
        EXPECT_TRUE(svg) << svg.message();
        return svg ? typst_doc::typst_string_literal(svg->svg) : std::string();
    };
    // Taken before the data change, to be compared with the picture afterwards.
    const std::string before = drawn();

    fill(1000);
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u) << "one Paper follows the chart's data";
    const std::string after = drawn();
    // Guards the check below: if both pictures were equal, finding `after` in the document would
    // prove nothing.
    EXPECT_NE(after, before);
    EXPECT_NE(compiler.compiles[0].job.document.find(after), std::string::npos) << "the chart as its data now are";
    EXPECT_FALSE(other.read().compiling);
    // Leaves no compile open before the next step. The list is not cleared, so the next compile
    // has index 1.
    answer_all(pages_outcome({}));

    // The data's sheet closed: the Paper no longer shows the chart as it was.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, 0, cx); });
    draw();
    dispatcher->run_until_parked();
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 2u) << "the Paper follows the closed sheet";
    // With its data gone, the chart can no longer be drawn as before, and the old picture must not
    // linger in the document.
    EXPECT_EQ(compiler.compiles[1].job.document.find(after), std::string::npos);
    EXPECT_FALSE(other.read().compiling);
}

// A number format changes what a cell shows and nothing it holds: the
// Paper drawing from the sheet shows the cell as the grid now does, and
// again after the format is undone.
TEST_F(PaperRefresh, ANumberFormatOrItsUndoRefreshesThePapersDrawingFromTheSheet) {
    const SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        // A1 holds 0.125 and B1 twice that. A1 alone gets the number format, so B1 stays "0.25" in
        // both steps and shows that no value changed.
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "0.125"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 1, "=A1*2"));
        scx.notify();
    });
    draw();
    const ui::Entity<TypstTab> paper = new_paper("#sheet(\"Sheet 1!A1:B1\", header: false)");
    // Making the Paper has activated its tab. The format and undo actions work on the active tab,
    // so the sheet is brought back to the front.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    draw();
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        // The format applies at the cursor, here A1.
        datatable::place_cursor(t.view, datatable::Cell{0, 0});
        scx.notify();
    });
    draw();
    // For each action, the row expected in the prelude: 0.125 as a percentage reads "12.50%", and
    // the undo brings back "0.125".
    const struct {
        const char* action;
        const char* row;
    } steps[] = {
        {"zorbel::FormatNumberPercent", "((\"12.50%\", \"0.25\", ), )"},
        {"zorbel::UndoAction", "((\"0.125\", \"0.25\", ), )"},
    };
    for (const auto& step : steps) {
        win().dispatch_action(ui::Action(step.action));
        draw();
        dispatcher->advance_clock(350ms);
        draw();
        ASSERT_EQ(compiler.compiles.size(), 1u) << step.action;
        EXPECT_NE(compiler.compiles[0].job.document.find(step.row), std::string::npos)
            << step.action << "\n" << compiler.compiles[0].job.document.substr(0, 120);
        answer_all(pages_outcome({}));
        // Cleared, so the count of one and index 0 hold for the next step too.
        compiler.compiles.clear();
    }
}

// A Data View's sort or filter changes which rows its ranges hold: the
// Paper drawing from it shows the rows the grid now shows.
TEST_F(PaperRefresh, ADataViewsSortOrFilterRefreshesThePapersDrawingFromIt) {
    // A folder of the test's own for the CSV file that the sheet is loaded from.
    testing::TestFolder folder("paper-data-view-");
    const auto csv = folder.path / "n.csv";
    {
        std::ofstream out(csv);
        out << "n\n";
        // Values 0 to 49 below the header "n", in rising order, so a descending sort changes the
        // first rows.
        for (int i = 0; i < 50; ++i) out << i << "\n";
    }
    auto loaded = datatable::load_file(csv, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    // Makes sure the file was opened as a lazily read source; an ordinary sheet would not exercise
    // the Data View's sorting and filtering.
    ASSERT_TRUE(loaded->lazy_source);
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(*loaded));
    const SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
    sheet.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        t.load_dataset(dataset);
        scx.notify();
    });
    draw();
    dispatcher->run_until_parked();
    draw();
    // A1:A3 covers the header and the first two rows as displayed, so a change of row order shows
    // in the Paper.
    new_paper("#sheet(\"Sheet 1!A1:A3\")");
    const struct {
        const char* what;
        std::function<void(datatable::DataTable&)> change;
        // The steps build on each other. The sort puts 49 and 48 first; the filter then keeps 7
        // and 30 while the descending order still holds, hence 30 before 7.
        const char* rows;
    } steps[] = {
        {"sort", [](datatable::DataTable& t) { t.sort_by_column(0, false); }, "((\"n\", ), (\"49\", ), (\"48\", ), )"},
        {"filter",
         [](datatable::DataTable& t) {
             auto columns = std::make_shared<std::map<uint64_t, datatable::ColumnFilter>>();
             (*columns)[0].chosen = std::set<std::string>{"7", "30"};
             t.filter.columns = columns;
             // No value means that the filter was applied without an error.
             EXPECT_EQ(t.apply_data_view_filters(), std::nullopt);
         },
         "((\"n\", ), (\"30\", ), (\"7\", ), )"},
    };
    for (const auto& step : steps) {
        sheet.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
            step.change(t);
            scx.notify();
        });
        draw();
        // The sort or filter may finish in queued work, so that is run before the clock is moved
        // to the refresh.
        dispatcher->run_until_parked();
        dispatcher->advance_clock(350ms);
        draw();
        ASSERT_EQ(compiler.compiles.size(), 1u) << step.what;
        EXPECT_NE(compiler.compiles[0].job.document.find(step.rows), std::string::npos)
            << step.what << "\n" << compiler.compiles[0].job.document.substr(0, 120);
        answer_all(pages_outcome({}));
        compiler.compiles.clear();
    }
}

// A Paper may name a sheet before it exists: once a tab of that name
// holds data, the Paper shows it.
TEST_F(PaperRefresh, ASheetMadeAfterThePaperNamedItReachesThePaper) {
    const ui::Entity<TypstTab> paper = new_paper("#cell(\"Sheet 2!A1\")");
    // A name that matches no sheet is not listed, so the later refresh cannot rest on this list
    // alone.
    ASSERT_TRUE(paper.read().referenced_sheets.empty());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    // The test depends on the new tab getting just the name that the Paper wrote down.
    ASSERT_EQ(state().workspace.panes[0].tabs.back().name, "Sheet 2");
    const SheetHandle sheet = *state().workspace.panes[0].tabs.back().sheet();
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "hello"));
        scx.notify();
    });
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    // Creating the sheet and filling it may each lead to a refresh, so the newest compile is the
    // one checked.
    ASSERT_FALSE(compiler.compiles.empty());
    // The entry as the prelude holds it: the reference as written, then its rows, here one row
    // with one cell.
    EXPECT_NE(compiler.compiles.back().job.document.find("\"Sheet 2!A1\": ((\"hello\", ), ),"), std::string::npos)
        << compiler.compiles.back().job.document.substr(0, 120);
    // Now that the name is found, the sheet is listed as one the Paper draws from.
    EXPECT_EQ(paper.read().referenced_sheets, std::vector<std::string>{"Sheet 2"});
}

// A sheet renamed or closed changes what the Papers' references find: a
// Paper that drew from it shows its references failing, one written for
// the new name shows the sheet's data, and later edits reach it.
TEST_F(PaperRefresh, RenamingOrClosingASheetRefreshesThePapersNamingIt) {
    const SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "42"));
        scx.notify();
    });
    draw();
    // Two Papers for one sheet: the first uses its present name, the second the name it is about
    // to get.
    const ui::Entity<TypstTab> old_name = new_paper("#cell(\"Sheet 1!A1\")");
    const ui::Entity<TypstTab> new_name = new_paper("#cell(\"Sales!A1\")");
    ASSERT_EQ(old_name.read().referenced_sheets, std::vector<std::string>{"Sheet 1"});
    ASSERT_TRUE(new_name.read().referenced_sheets.empty());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Sales", cx); });
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    // Both are refreshed by the rename, one because its reference stops working and the other
    // because its reference starts to.
    ASSERT_EQ(compiler.compiles.size(), 2u);
    for (const auto& c : compiler.compiles) {
        const bool sales = c.job.document.ends_with("#cell(\"Sales!A1\")");
        // Compares two truths: the document holds the value 42 exactly when it belongs to the
        // Paper naming "Sales".
        EXPECT_EQ(c.job.document.find("(\"42\", )") != std::string::npos, sales) << c.job.document;
    }
    EXPECT_TRUE(old_name.read().referenced_sheets.empty());
    EXPECT_EQ(new_name.read().referenced_sheets, std::vector<std::string>{"Sales"});
    answer_all(pages_outcome({}));
    compiler.compiles.clear();

    // An edit under the new name reaches the Paper that names it.
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "43"));
        scx.notify();
    });
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    // One compile this time; the Paper still naming "Sheet 1" no longer matches a sheet and is not
    // refreshed.
    ASSERT_EQ(compiler.compiles.size(), 1u);
    EXPECT_NE(compiler.compiles[0].job.document.find("(\"43\", )"), std::string::npos);
    answer_all(pages_outcome({}));
    compiler.compiles.clear();

    // Closed, the sheet is unknown to references.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(0, 0, cx); });
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    // The value must be gone from the document even though the closed sheet still holds it.
    EXPECT_EQ(compiler.compiles[0].job.document.find("43"), std::string::npos);
    EXPECT_TRUE(new_name.read().referenced_sheets.empty());
    answer_all(pages_outcome({}));
    compiler.compiles.clear();

    // Opened again from the project tree, it is found again.
    ASSERT_EQ(state().workspace.closed_tabs.size(), 1u);
    // A click on the tree row for the first closed tab; the number in the row id matches its place
    // in closed_tabs.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { on_file_tree_row_click(a, "hidden-0", nullptr, cx); });
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    EXPECT_NE(compiler.compiles[0].job.document.find("(\"43\", )"), std::string::npos);
    // The link is restored along with the data, so later edits would find this Paper again.
    EXPECT_EQ(new_name.read().referenced_sheets, std::vector<std::string>{"Sales"});
}

// A pivot's block shows in a Paper as its sheet shows it, and a change of
// its source that the pivot follows reaches the Paper too.
TEST_F(PaperRefresh, APivotShowsAsItsSheetShowsIt) {
    const SheetHandle data = *state().workspace.panes[0].tabs[0].sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    // Source rows: North has 10 and 5, South has 7, so the sums are 15 and 7.
    const char* cells[4][2] = {{"Region", "Amount"}, {"North", "10"}, {"South", "7"}, {"North", "5"}};
    data.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        for (uint64_t r = 0; r < 4; ++r)
            for (uint64_t c = 0; c < 2; ++c) EXPECT_FALSE(datatable::enter_cell_text(t, r, c, cells[r][c]));
        scx.notify();
    });
    draw();
    // Goes through the dialog's own state and create call, as a user would, and puts the pivot on
    // a sheet of its own.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        a.pivot_dialog.insert_to = modal_pivot::InsertTo::NewSheet;
        a.pivot_dialog.range_text = "Data!A1:B4";
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    draw();
    // Creating the pivot leaves its new sheet active, which is how the test gets hold of it.
    const SheetHandle pivot_sheet = *state().active_sheet();
    ASSERT_EQ(state().workspace.panes[0].tabs[1].name, "Pivot Table 1");
    const std::string id = pivot_sheet.read().view.embedded_pivots.at(0).id;
    // Groups by Region and sums Amount. The on_pivot_edit call after it tells the app of the
    // change, as an edit in the window would.
    pivot_sheet.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
        datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum of Amount"}};
        t.update_pivot(id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    draw();
    const datatable::EmbeddedPivot& pivot = pivot_sheet.read().view.embedded_pivots.at(0);
    // Makes sure that the pivot is worked out before the Paper is compared with it.
    ASSERT_EQ(datatable::pivot_cell_text(pivot, 1, 0), "North");

    new_paper("#sheet(\"Pivot Table 1!A1:B4\")");
    // The rows as the grid draws the block.
    std::string rows = "((";
    // Writes the four rows by two columns as the prelude writes a range: cells quoted and each
    // followed by a comma, rows in brackets. Positions outside the block count as empty text.
    for (uint64_t r = 0; r < 4; ++r) {
        if (r) rows += "), (";
        for (uint64_t c = 0; c < 2; ++c)
            rows += typst_doc::typst_string_literal(datatable::pivot_cell_text(pivot, r, c).value_or("")) + ", ";
    }
    rows += "), ),";
    // 10 + 5 for North; without this check an empty pivot would match an empty range.
    EXPECT_NE(rows.find("\"15\""), std::string::npos) << rows;
    const ui::Entity<TypstTab> paper = *state().workspace.panes[0].tabs.back().paper();
    // Asks for a refresh directly, as new_paper has cleared the compile whose document this test
    // wants to see. No waiting time is needed here.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_paper_preview(paper, cx); });
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    EXPECT_NE(compiler.compiles[0].job.document.find("\"Pivot Table 1!A1:B4\": " + rows), std::string::npos)
        << compiler.compiles[0].job.document.substr(0, 200);
    answer_all(pages_outcome({}));
    compiler.compiles.clear();

    // The source changes; the pivot follows and so does the Paper.
    data.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        // Row 3, column 1 is North's second amount: 5 becomes 50 and the sum 10 + 50 = 60.
        EXPECT_FALSE(datatable::enter_cell_text(t, 3, 1, "50"));
        scx.notify();
    });
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_FALSE(compiler.compiles.empty());
    // The new sum has passed from the source through the pivot into the Paper, without the pivot
    // itself being edited.
    EXPECT_NE(compiler.compiles.back().job.document.find("(\"North\", \"60\", )"), std::string::npos)
        << compiler.compiles.back().job.document.substr(0, 200);
}

// A pivot's value cell under a number format asking for six decimals
// shows in a Paper with the value's own digits, as the grid shows it: an
// average of 16/3 reads 5.333333, not its four-decimal text padded.
TEST_F(PaperRefresh, APivotValueUnderANumberFormatKeepsItsDigits) {
    const SheetHandle data = *state().workspace.panes[0].tabs[0].sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    // Three rows for one region: (10 + 1 + 5) / 3 = 16 / 3, a value with endless decimals.
    const char* cells[4][2] = {{"Region", "Amount"}, {"North", "10"}, {"North", "1"}, {"North", "5"}};
    data.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        for (uint64_t r = 0; r < 4; ++r)
            for (uint64_t c = 0; c < 2; ++c) EXPECT_FALSE(datatable::enter_cell_text(t, r, c, cells[r][c]));
        scx.notify();
    });
    draw();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        a.pivot_dialog.insert_to = modal_pivot::InsertTo::NewSheet;
        a.pivot_dialog.range_text = "Data!A1:B4";
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    draw();
    const SheetHandle pivot_sheet = *state().active_sheet();
    const std::string id = pivot_sheet.read().view.embedded_pivots.at(0).id;
    pivot_sheet.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
        datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        c.value_fields = {{"Amount", datatable::PivotAggregation::Average, "AVG of Amount"}};
        t.update_pivot(id, c);
        // Selects row 1, column 1, the pivot's first value cell, so the six-decimal format below
        // applies to it.
        t.select_cell(1, 1, false);
        t.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                std::make_shared<const std::string>("0.000000")),
                              false);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    draw();
    // The pivot's own text has four decimals. Formatting that text instead of the value would give
    // 5.333300, which the check below would catch.
    ASSERT_EQ(datatable::pivot_cell_text(pivot_sheet.read().view.embedded_pivots.at(0), 1, 1), "5.3333");

    // A2:B2 is the pivot's second row, the one at index 1 above: the region and its average.
    const ui::Entity<TypstTab> paper = new_paper("#sheet(\"Pivot Table 1!A2:B2\")");
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_paper_preview(paper, cx); });
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    EXPECT_NE(compiler.compiles[0].job.document.find("\"Pivot Table 1!A2:B2\": ((\"North\", \"5.333333\", ), ),"),
              std::string::npos)
        << compiler.compiles[0].job.document.substr(0, 300);
    answer_all(pages_outcome({}));
}

// Another plot theme in the settings redraws the plots a Paper shows.
TEST_F(PaperRefresh, AnotherPlotThemeRedrawsThePapersPlots) {
    const SheetHandle sheet = *state().workspace.panes[0].tabs[0].sheet();
    sheet.update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        for (uint64_t r = 0; r < 3; ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r + 1)));
            // Heights 0, 1 and 4, so the line has a shape to draw.
            EXPECT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r * r)));
        }
        scx.notify();
    });
    draw();
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.place_new_plot(sheet, "[plot]\n[[layer]]\nmark = \"line\"\naes = { x = \"A1:A3\", y = \"B1:B3\" }\n", cx);
    });
    draw();
    const ui::Entity<TypstTab> paper = new_paper("#plot(\"Sheet 1\")");
    // new_paper cleared its first compile, so another is asked for to get a document in the
    // present theme.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_paper_preview(paper, cx); });
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    // A copy, because the list it comes from is cleared before the comparison.
    const std::string light = compiler.compiles[0].job.document;
    // The chart travels in the document as SVG; without one, comparing the two documents would say
    // nothing about the plot.
    ASSERT_NE(light.find("<svg"), std::string::npos);
    answer_all(pages_outcome({}));
    compiler.compiles.clear();

    // A change of settings and of nothing else: neither the Paper's text nor the sheet is touched,
    // so the refresh has to come from the theme.
    configs::change_config(app, [](configs::Config& c) { c.set_plot_theme("vantor_dark"); });
    draw();
    dispatcher->advance_clock(350ms);
    draw();
    ASSERT_EQ(compiler.compiles.size(), 1u);
    // The text is the same in both, so a different document means that the plot was drawn anew.
    EXPECT_NE(compiler.compiles[0].job.document, light);
    EXPECT_NE(compiler.compiles[0].job.document.find("<svg"), std::string::npos);
}

// What is exported is fixed when the command is given, and the file is replaced as a whole. The
// second part checks what a failed export tells the user.
TEST_F(PaperRefresh, ExportTakesItsInputsAtTheCommandAndWritesThemWhole) {
    testing::TestFolder folder("paper-export-");
    ::setenv("HOME", folder.path.c_str(), 1);
    const ui::Entity<TypstTab> paper = new_paper("Sum #cell(\"Sheet 1!A1\")");
    win().dispatch_action(ui::Action("zorbel::ExportPaperTypst"));
    draw();
    ASSERT_EQ(desktop.asked.size(), 1u);
    EXPECT_EQ(desktop.asked[0].current_name, "Paper 1.typ");
    EXPECT_EQ(desktop.asked[0].current_folder, folder.path.string());
    // Typed after the command but before the dialog is answered, so it must not show up in the
    // file.
    type(" typed while the dialog is open");
    const std::filesystem::path out = folder.path / "out.typ";
    { std::ofstream(out) << "an older, much longer file that the export replaces whole"; }
    desktop.answer(out.string());
    draw();
    const std::string written = read_file(out);
    // Ends with the text as it was at the command; the prelude stands before it, so the file
    // starts differently.
    EXPECT_TRUE(written.ends_with("Sum #cell(\"Sheet 1!A1\")")) << written;
    EXPECT_NE(written.find("#let cell(reference)"), std::string::npos) << "the prelude comes first";
    EXPECT_EQ(written.find("typed while"), std::string::npos);
    size_t files = 0;
    // Counts what is in the folder: out.typ alone, so a helper file used in writing would be
    // noticed.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder.path)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
    EXPECT_EQ(last_card(), nullptr) << "a successful export says nothing";

    // PDF: the compile's bytes, or the first error, else "Typst compile error".
    const struct {
        std::optional<std::string> pdf;
        std::vector<PaperDiagnostic> diagnostics;
        const char* title;
        const char* detail;
    } cases[] = {
        {"%PDF-1.7 bytes", {}, nullptr, nullptr},
        {std::nullopt, {{std::nullopt, "only a warning", Severity::Warning}}, "PDF export failed", "Typst compile error"},
        {std::nullopt,
         {{std::nullopt, "a warning", Severity::Warning}, {std::nullopt, "unclosed delimiter", Severity::Error}},
         "PDF export failed",
         "unclosed delimiter"},
    };
    // The three cases: bytes are written as they are; a failure with just a warning gives the
    // general text; a failure with a warning and an error gives the error's message.
    for (const auto& c : cases) {
        // Cards of the case before are removed, so last_card() speaks of this one.
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.notices.notifications.clear();
            cx.notify();
        });
        compiler.pdf_answer = typst_doc::PdfOutput{c.pdf, c.diagnostics};
        const std::filesystem::path pdf = folder.path / "out.pdf";
        // The first case leaves out.pdf behind. Without removing it, the later check that a failed
        // export writes no file could not hold.
        std::filesystem::remove(pdf);
        click("typst-export-main");
        EXPECT_EQ(desktop.asked.back().current_name, "Paper 1.pdf");
        // The path is given even where the compile fails, so the failure comes from the compiler
        // and not from a missing answer.
        desktop.answer(pdf.string());
        draw();
        if (c.pdf) {
            EXPECT_EQ(read_file(pdf), *c.pdf);
            EXPECT_EQ(last_card(), nullptr);
        } else {
            EXPECT_FALSE(std::filesystem::exists(pdf));
            ASSERT_NE(last_card(), nullptr);
            EXPECT_EQ(last_card()->message, c.title);
            EXPECT_EQ(last_card()->detail, std::optional<std::string>(c.detail));
        }
    }
    // A folder that does not exist: the system's reason.
    click("typst-export-chevron");
    click("typst-export-typ");
    // Checked while the dialog is still waiting for its answer.
    EXPECT_FALSE(win().bounds("typst-export-menu")) << "the menu closes before the dialog";
    desktop.answer((folder.path / "missing" / "x.typ").string());
    draw();
    ASSERT_NE(last_card(), nullptr);
    EXPECT_EQ(last_card()->message, "Export failed");
    // The card passes on the system's own words, so the user learns that the folder is missing.
    EXPECT_NE(last_card()->detail->find("No such file or directory"), std::string::npos);
}

// Exporting over a file that is a link, or that the user keeps private:
// the link still leads to the new file, and the file keeps its own
// permissions, as a save in place would.
TEST_F(PaperRefresh, ExportOverALinkOrAPrivateFileKeepsThem) {
    testing::TestFolder folder("paper-export-link-");
    ::setenv("HOME", folder.path.c_str(), 1);
    new_paper("Linked");
    // The real file lies in a folder of its own, so the count of files further down is not mixed
    // up with the link beside it.
    const std::filesystem::path shared = folder.path / "shared";
    std::filesystem::create_directories(shared);
    const std::filesystem::path target = shared / "report.typ";
    { std::ofstream(target) << "old"; }
    // Readable and writable by the owner alone, which a newly made file would usually not be.
    std::filesystem::permissions(target, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const std::filesystem::path link = folder.path / "report.typ";
    std::filesystem::create_symlink(target, link);

    win().dispatch_action(ui::Action("zorbel::ExportPaperTypst"));
    draw();
    // The user picks the link and not the file behind it.
    desktop.answer(link.string());
    draw();
    EXPECT_EQ(last_card(), nullptr);
    // Replacing the path by a new file would turn the link into an ordinary file and leave the old
    // report behind it unchanged.
    ASSERT_TRUE(std::filesystem::is_symlink(link)) << "the link was replaced by a copy";
    EXPECT_TRUE(read_file(target).ends_with("Linked")) << read_file(target);
    EXPECT_EQ(std::filesystem::status(target).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << "a private file became readable by others";
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(shared)) ++files;
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";

    // A folder that refuses writing: the path and the system's reason.
    const std::filesystem::path locked = folder.path / "locked";
    std::filesystem::create_directories(locked);
    // The folder can be listed and entered but no file can be made in it.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // For a user such as root the permissions do not forbid writing, so this part is skipped there
    // instead of failing.
    if (::access(locked.c_str(), W_OK) != 0) {
        win().dispatch_action(ui::Action("zorbel::ExportPaperTypst"));
        draw();
        desktop.answer((locked / "x.typ").string());
        draw();
        ASSERT_NE(last_card(), nullptr);
        EXPECT_EQ(last_card()->message, "Export failed");
        EXPECT_EQ(last_card()->detail, (locked / "x.typ").string() + ": Permission denied");
    }
    // Gives the owner full rights again, so the test folder can be removed at the end.
    std::filesystem::permissions(locked, std::filesystem::perms::owner_all);
}

// A desktop without a save dialog (no portal answers, or no desktop at all):
// Export as PDF and Export as Typst ask through the window's path prompt,
// which offers the file the dialog would, and write there; a folder typed
// takes the offered name, and a cancel writes nothing.
TEST_F(PaperRefresh, ExportWithoutASaveDialogAsksInTheWindow) {
    struct NoDialog final : ui::Desktop {
        std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
        std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
        platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
        // Answers at once with no files, as a desktop does that has no dialog to show.
        void file_dialog(bool, const ui::FileDialogOptions&, FilesFn done) override { done(std::nullopt); }
    } no_portal;
    testing::TestFolder folder("paper-export-prompt-");
    ::setenv("HOME", folder.path.c_str(), 1);
    new_paper("Total #cell(\"Sheet 1!A1\")");
    // Set once; all the PDF exports in this test return these bytes.
    compiler.pdf_answer = typst_doc::PdfOutput{std::string("%PDF-1.7 whole"), {}};
    // Starts an export from the toolbar: PDF by the main button, Typst by the chevron and its menu
    // entry.
    const auto start_export = [&](bool pdf) {
        if (pdf) {
            click("typst-export-main");
        } else {
            click("typst-export-chevron");
            click("typst-export-typ");
        }
        // The dialog's empty answer is handled in queued work; running it brings up the window's
        // own prompt.
        dispatcher->run_until_parked();
        draw();
    };
    // Without text, Enter accepts the path on offer. With text, the offered path is first selected
    // as a whole, so the typed one replaces it.
    const auto submit = [&](std::optional<std::string> typed) {
        if (typed) {
            click("open-path-input");
            win().simulate_keystrokes("ctrl-a");
            win().simulate_input(*typed);
        }
        win().simulate_keystrokes("enter");
        dispatcher->run_until_parked();
        draw();
    };
    const std::filesystem::path sub = folder.path / "reports";
    // The folder exists before the prompt is answered with it, so the path is known to mean a
    // folder and not a new file name.
    std::filesystem::create_directories(sub);
    const struct {
        // Null stands for having no desktop at all; the other value is a desktop whose dialog
        // gives nothing. Both have to end in the same prompt.
        ui::Desktop* desktop;
        bool pdf;
        std::optional<std::string> typed;  // none: the offered path as it stands
        std::filesystem::path written;
    } cases[] = {
        {&no_portal, true, std::nullopt, folder.path / "Paper 1.pdf"},
        {nullptr, true, (folder.path / "q3.pdf").string(), folder.path / "q3.pdf"},
        {&no_portal, false, sub.string(), sub / "Paper 1.typ"},
        {nullptr, false, std::nullopt, folder.path / "Paper 1.typ"},
    };
    // The third case types just the folder "reports", so the offered name is added to it and the
    // file becomes reports/Paper 1.typ. The others use the offered path or a full path of their
    // own.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.string() + (c.desktop ? ", no portal" : ", no desktop"));
        app.set_global<DesktopGlobal>(DesktopGlobal{c.desktop});
        start_export(c.pdf);
        ASSERT_TRUE(state().path_prompt.open_path_input) << "the export asks where the file goes";
        EXPECT_EQ(win().text("open-path-title"), c.pdf ? "Export Paper as PDF" : "Export Paper as Typst");
        EXPECT_EQ(win().text("open-path-ok"), "Export");
        // The prompt starts from the home folder set above and the Paper's name, with the ending
        // that fits the export.
        EXPECT_EQ(state().path_prompt.open_path_input->read().text(),
                  (folder.path / (c.pdf ? "Paper 1.pdf" : "Paper 1.typ")).string());
        submit(c.typed);
        EXPECT_FALSE(state().path_prompt.open_path_input);
        EXPECT_EQ(last_card(), nullptr);
        ASSERT_TRUE(std::filesystem::exists(c.written));
        const std::string bytes = read_file(c.written);
        if (c.pdf) EXPECT_EQ(bytes, "%PDF-1.7 whole");
        else EXPECT_TRUE(bytes.ends_with("Total #cell(\"Sheet 1!A1\")")) << bytes;
        // Removed so that a file from one case cannot satisfy a later check; the cancel below
        // expects no "Paper 1.pdf", which the first case wrote.
        std::filesystem::remove(c.written);
    }
    // A cancel: nothing is compiled or written, and no card.
    const size_t pdfs = compiler.pdf_jobs.size();
    app.set_global<DesktopGlobal>(DesktopGlobal{&no_portal});
    start_export(true);
    ASSERT_TRUE(state().path_prompt.open_path_input);
    click("open-path-cancel");
    dispatcher->run_until_parked();
    draw();
    EXPECT_FALSE(state().path_prompt.open_path_input);
    // The path is asked for before the compile, so a cancel costs no compile.
    EXPECT_EQ(compiler.pdf_jobs.size(), pdfs);
    EXPECT_FALSE(std::filesystem::exists(folder.path / "Paper 1.pdf"));
    EXPECT_EQ(last_card(), nullptr);
    // The global still points to `no_portal`, which is local to this test; the fixture's desktop
    // is put back before that object goes away.
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
}

TEST_F(PaperRefresh, ExportWithASheetActiveAsksNothingAndHomeUnsetStartsInTheCurrentFolder) {
    // No Paper has been opened yet and the active tab is a sheet, so there is nothing to export
    // and no dialog may open.
    win().dispatch_action(ui::Action("zorbel::ExportPaperPdf"));
    draw();
    EXPECT_TRUE(desktop.asked.empty());
    EXPECT_EQ(last_card(), nullptr);
    // Copied into a string, because the pointer from getenv need not stay valid once the
    // environment changes.
    const std::optional<std::string> home = std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt;
    ::unsetenv("HOME");
    new_paper("x");
    win().dispatch_action(ui::Action("zorbel::ExportPaperPdf"));
    draw();
    // Put back before the first ASSERT below, so a failing check cannot leave the variable unset
    // for the tests that follow.
    if (home) ::setenv("HOME", home->c_str(), 1);
    ASSERT_EQ(desktop.asked.size(), 1u);
    // Without a home folder the dialog starts in the folder the program runs in.
    EXPECT_EQ(desktop.asked[0].current_folder, ".");
    desktop.answer(std::nullopt);
    draw();
    EXPECT_TRUE(compiler.pdf_jobs.empty()) << "a cancelled dialog ends the export";
}

// The command has several outcomes, each with its own message or with none. The text changes when
// the formatter returns another text and stays as it was in the other cases.
TEST_F(PaperRefresh, FormatDocumentSaysWhatHappened) {
    // A sheet tab, then an empty pane.
    win().dispatch_action(ui::Action("zorbel::FormatDocument"));
    draw();
    ASSERT_NE(last_card(), nullptr);
    EXPECT_EQ(last_card()->message, kFormatOnlyPapers);
    EXPECT_EQ(last_card()->kind, NotificationKind::Warning);
    // Clears the first card and closes the one open tab, so the second try meets a pane without
    // tabs.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notices.notifications.clear();
        a.close_tab(0, 0, cx);
    });
    draw();
    ASSERT_TRUE(state().workspace.panes[0].tabs.empty());
    win().dispatch_action(ui::Action("zorbel::FormatDocument"));
    draw();
    ASSERT_NE(last_card(), nullptr);
    // The same message as for a sheet: in both cases no Paper is active.
    EXPECT_EQ(last_card()->message, kFormatOnlyPapers);

    // Without a formatter, or with one that fails, the text is not blamed.
    const ui::Entity<TypstTab> paper = new_paper("#let  x=1");
    using typst_doc::FormatOutput;
    using typst_doc::FormatStatus;
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // Reports that there is no formatter, which is a warning and not an error in the text.
        a.papers.paper_services.format = [](const std::string&) { return FormatOutput{FormatStatus::Unavailable, ""}; };
    });
    win().dispatch_action(ui::Action("zorbel::FormatDocument"));
    draw();
    EXPECT_EQ(last_card()->message, kFormatUnavailable);
    EXPECT_EQ(last_card()->kind, NotificationKind::Warning);
    EXPECT_EQ(paper.read().text, "#let  x=1");
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // A formatter that exists but breaks down; its message has to reach the card's detail
        // unchanged.
        a.papers.paper_services.format = [](const std::string&) {
            return FormatOutput{FormatStatus::Failed, "Paper compiler stopped: the helper closed its pipe"};
        };
    });
    win().dispatch_action(ui::Action("zorbel::FormatDocument"));
    draw();
    EXPECT_EQ(last_card()->message, kFormatFailed);
    EXPECT_EQ(last_card()->kind, NotificationKind::Error);
    EXPECT_EQ(last_card()->detail, "Paper compiler stopped: the helper closed its pipe");
    EXPECT_EQ(paper.read().text, "#let  x=1");

    // With a formatter: a refusal keeps the text; the same text changes and
    // says nothing; a new text replaces the editor's in one edit.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notices.notifications.clear();
        a.papers.paper_services.format = [](const std::string& text) {
            if (text.find('(') != std::string::npos && text.find(')') == std::string::npos)
                return FormatOutput{FormatStatus::SyntaxErrors, ""};
            return FormatOutput{FormatStatus::Formatted, "#let x = 1\n"};
        };
        cx.notify();
    });
    // Has "(" and no ")", so the formatter refuses it and the text has to stay.
    type_over(paper, "#f(");
    win().dispatch_action(ui::Action("zorbel::FormatDocument"));
    draw();
    EXPECT_EQ(last_card()->message, kFormatSyntaxErrors);
    EXPECT_EQ(paper.read().text, "#f(");
    type_over(paper, "#let  x=1");
    // Without this the syntax card would still be the last one, and the check for silence below
    // would fail.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    win().dispatch_action(ui::Action("zorbel::FormatDocument"));
    draw();
    EXPECT_EQ(paper.read().text, "#let x = 1\n");
    // Both copies are checked: the Paper's text follows the editor through its change event, so
    // they have to agree.
    EXPECT_EQ(paper.read().editor->read().text(), "#let x = 1\n");
    EXPECT_EQ(last_card(), nullptr);
    // The new text came in as an edit, so the user can take it back.
    EXPECT_TRUE(paper.read().editor->read().can_undo());
    // The formatter returns the text that is there already; neither a change nor a card is
    // expected.
    win().dispatch_action(ui::Action("zorbel::FormatDocument"));
    draw();
    EXPECT_EQ(last_card(), nullptr) << "already formatted: nothing to say";
}

// The window's own compiler, as a new user's first Paper meets it.
class PaperRealCompile : public testing::WindowFixture {};

// Runs without the fake, so it covers the way from the editor through the compiler to the drawn
// page.
TEST_F(PaperRealCompile, ANewPapersTextBecomesAPreviewPageDrawnAtTwoPixelsPerPoint) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    draw();
    const Pane& pane = state().workspace.panes[state().workspace.active_pane];
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("= Hello\n\nA first paragraph.", icx);
    });
    dispatcher->advance_clock(350ms);
    // The real compile finishes in its own time. The loop draws until it is done, and the limit of
    // 20 keeps a stuck compile from hanging the test.
    for (int k = 0; k < 20 && paper.read().compiling; ++k) draw();
    // One more draw, so that the pages which have just arrived are laid out before their bounds
    // are asked for.
    draw();
    ASSERT_FALSE(paper.read().compiling);
    EXPECT_FALSE(paper.read().error) << *paper.read().error;
    ASSERT_EQ(paper.read().pages.size(), 1u);
    ASSERT_EQ(paper.read().page_images.size(), 1u);
    // A4 is about 595.28 points wide, and twice that is about 1191 pixels; the tolerance of 2
    // allows for rounding.
    EXPECT_NEAR(paper.read().page_images[0].width(), 1191, 2) << "A4 at 2 px/pt";
    EXPECT_TRUE(win().bounds("typst-page-0"));

    // A syntax error keeps the page and says where, in the Paper's own text.
    paper.read().editor->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_text("= Hello\n#let x = (", icx);
    });
    dispatcher->advance_clock(350ms);
    for (int k = 0; k < 20 && paper.read().compiling; ++k) draw();
    ASSERT_TRUE(paper.read().error);
    // The page from the good text is still there beside the error.
    EXPECT_EQ(paper.read().pages.size(), 1u);
    ASSERT_FALSE(paper.read().diagnostics.empty());
    ASSERT_TRUE(paper.read().diagnostics[0].range);
    // "= Hello" and its line break take 8 bytes, so a range in the second line starts at 8 or
    // later. A position still counted from somewhere else would not mark the faulty line.
    EXPECT_GE(paper.read().diagnostics[0].range->first, 8u);
}

// A page too tall to draw at preview size (a page of automatic height
// holding a long list) is not left blank without a word: the preview says
// why on the page, and the next page that can be drawn shows again.
TEST_F(PaperRealCompile, APageTooLargeToDrawSaysSoOnThePreview) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    draw();
    const Pane& pane = state().workspace.panes[state().workspace.active_pane];
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    // Sets the text, waits out the delay and draws until the compile ends. Its ASSERTs leave this
    // lambda alone, so the test carries on with its own checks after a failure.
    const auto compile = [&](const std::string& text) {
        paper.read().editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_text(text, icx);
        });
        dispatcher->advance_clock(350ms);
        for (int k = 0; k < 40 && paper.read().compiling; ++k) draw();
        draw();
        ASSERT_FALSE(paper.read().compiling);
        ASSERT_FALSE(paper.read().error) << *paper.read().error;
    };
    // 900 lines on a page that grows with its content make one very tall page instead of many
    // ordinary ones.
    compile("#set page(height: auto)\n#for i in range(900) [Line #i \\\n]");
    ASSERT_EQ(paper.read().pages.size(), 1u);
    // The compile succeeds and the page counts, but its image is empty; the reason stands at the
    // same index in page_image_errors.
    ASSERT_TRUE(paper.read().page_images.at(0).empty());
    ASSERT_EQ(paper.read().page_image_errors.size(), 1u);
    EXPECT_NE(paper.read().page_image_errors[0].find("too large to draw"), std::string::npos)
        << paper.read().page_image_errors[0];
    // A page without an image still has its place in the preview, and the note is drawn inside it.
    EXPECT_TRUE(win().bounds("typst-page-0"));
    EXPECT_TRUE(win().bounds("typst-page-note-0")) << "the page says why it is empty";

    compile("#set page(height: auto)\nShort enough.");
    ASSERT_EQ(paper.read().page_images.size(), 1u);
    EXPECT_FALSE(paper.read().page_images[0].empty());
    // The note belongs to the earlier result and must go once the page can be drawn.
    EXPECT_FALSE(win().bounds("typst-page-note-0"));
}

// Format Document with the window's own formatter, from the Edit menu's
// action on a Paper a user typed into.
TEST_F(PaperRealCompile, FormatDocumentReformatsThePaperWithTheWindowsFormatter) {
    widgets::register_input_bindings(app);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    draw();
    const Pane& pane = state().workspace.panes[state().workspace.active_pane];
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    // Replaces the editor's text directly; the draw lets the change reach the Paper before the
    // formatter reads it.
    auto set = [&](const std::string& text) {
        paper.read().editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_text(text, icx);
        });
        draw();
    };
    // Old cards are cleared first, so card() tells what this run said, with an empty string for
    // silence.
    auto format = [&] {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        win().dispatch_action(ui::Action("zorbel::FormatDocument"));
        draw();
    };
    auto card = [&]() -> std::string {
        return state().notices.notifications.empty() ? "" : state().notices.notifications.back().message;
    };

    set("= Report\n#let total=sum(1,2)\n#{\nlet y=3\n}");
    format();
    EXPECT_EQ(card(), "");
    // Spaces are put round "=" and after the comma, the line inside the block is indented by two,
    // and a line break is added at the end.
    const std::string formatted = "= Report\n#let total = sum(1, 2)\n#{\n  let y = 3\n}\n";
    EXPECT_EQ(paper.read().editor->read().text(), formatted);
    EXPECT_EQ(paper.read().text, formatted);
    // The whole change can be undone in the editor, as with an edit typed by hand.
    EXPECT_TRUE(paper.read().editor->read().can_undo());

    // Already in the formatter's form: nothing changes, nothing is said.
    format();
    EXPECT_EQ(card(), "");
    // Formatting its own result changes nothing, so repeated commands do not keep moving the text.
    EXPECT_EQ(paper.read().editor->read().text(), formatted);

    // An unclosed delimiter: the syntax warning, the text kept.
    set("#let x = (1,");
    format();
    EXPECT_EQ(card(), kFormatSyntaxErrors);
    // The text stays exactly as typed, without the line break that a successful run would add.
    EXPECT_EQ(paper.read().editor->read().text(), "#let x = (1,");
}

}  // namespace
}  // namespace vantorix
