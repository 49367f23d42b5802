// The Paper's preview road (debounce, prelude, background compile, the
// outcome stored in order), its export through the save dialog and Format
// Document.
#include "src/papers/paper_refresh.h"

#include <algorithm>
#include <cstdlib>

#include "datatable/model/embedded_plots.h"
#include "formula/references.h"

#include "src/app/app_state.h"
#include "src/app/app_windows.h"
#include "src/papers/typst_embed.h"
#include "src/plots/chart_export.h"
#include "src/query/data_files.h"
#include "src/query/file_dialog.h"
#include "typst-doc/page_raster.h"

namespace vantorix {

using typst_doc::PaperDiagnostic;
using typst_doc::Severity;

// Keeps one entry per SVG, so image i and error i both belong to page i. A page that fails to draw
// takes an empty image instead of being left out, which would shift the pages after it.
std::vector<ui::Image> paper_page_images(const std::vector<std::string>& svgs, std::vector<std::string>* errors) {
    std::vector<ui::Image> out;
    out.reserve(svgs.size());
    if (errors) errors->assign(svgs.size(), std::string());
    for (const std::string& svg : svgs) {
        platform::Result<typst_doc::PageRaster> raster = typst_doc::rasterize_page(svg, 2.0);
        if (!raster) {
            // out.size() is the index of the page in hand only until its image is appended, so the
            // message is stored first: when the third page fails, out holds two images and the
            // message lands at index 2.
            if (errors) (*errors)[out.size()] = raster.message();
            out.emplace_back();
            continue;
        }
        out.push_back(ui::Image::from_rgba(static_cast<int>(raster->width), static_cast<int>(raster->height), raster->rgba));
    }
    return out;
}

// Runs off the window's state, on the compiler and the job alone. Drawing the pages belongs to
// this job too, so a finished outcome needs no more rendering. A page that could not be drawn
// leaves the compile a success and shows up in image_errors, not among the diagnostics.
PaperCompileOutcome compile_paper_pages(typst_doc::PaperCompiler& compiler, PaperCompileJob job) {
    typst_doc::PaperWorld world = typst_doc::PaperWorld::make(std::move(job.document), job.sources, job.files);
    typst_doc::CompileOutput out = compiler.compile(world);
    PaperCompileOutcome outcome;
    if (!out.paper) {
        // The world is still needed after the compile, to turn the compiler's errors and warnings
        // into diagnostics. Errors go in before warnings.
        outcome.diagnostics = typst_doc::to_diagnostics(world, out.errors);
        std::vector<PaperDiagnostic> warnings = typst_doc::to_diagnostics(world, out.warnings);
        outcome.diagnostics.insert(outcome.diagnostics.end(), warnings.begin(), warnings.end());
        return outcome;
    }
    outcome.diagnostics = typst_doc::to_diagnostics(world, out.warnings);
    PaperPages pages;
    pages.svgs = out.paper->page_svgs;
    pages.images = paper_page_images(pages.svgs, &pages.image_errors);
    pages.document = out.paper;
    outcome.pages = std::move(pages);
    return outcome;
}

// The given Paper stays as it is: the page text goes into a new CompiledPaper. On failure the
// outcome's paper stays null and error holds the reason.
PaperPageTextOutcome make_paper_page_text(typst_doc::PaperCompiler& compiler, const typst_doc::CompiledPaper& paper) {
    typst_doc::PageTextOutput text = compiler.page_text(paper);
    PaperPageTextOutcome outcome;
    if (!text.pages) {
        outcome.error = std::move(text.error);
        return outcome;
    }
    outcome.paper = std::make_shared<const typst_doc::CompiledPaper>(typst_doc::with_page_text(paper, std::move(*text.pages)));
    return outcome;
}

// Warnings are passed over even when they come first, so a list of warnings alone gives nullopt.
std::optional<std::string> first_error_message(const std::vector<PaperDiagnostic>& diagnostics) {
    for (const PaperDiagnostic& d : diagnostics)
        if (d.severity == Severity::Error) return d.message;
    return std::nullopt;
}

std::string pdf_failure_detail(const std::vector<PaperDiagnostic>& diagnostics) {
    return first_error_message(diagnostics).value_or("Typst compile error");
}

namespace {

// While an editor exists its content is the Paper's text, and t.text counts only without one.
// Compiles, virtual files, name searches and formatting all read through here, so they see edits
// not yet saved.
std::string paper_text(const TypstTab& t) { return t.editor ? t.editor->read().text() : t.text; }

// The jobs own their inputs. The work is a named value, and each task is
// named before it is awaited: a temporary inside an awaited expression is
// destroyed twice by this compiler.
ui::Task<PaperCompileOutcome> window_compile(std::shared_ptr<typst_doc::PaperCompiler> compiler, PaperCompileJob job,
                                             ui::App& app) {
    // std::function needs a copyable callable, and captures are const inside this lambda; holding
    // the job by shared pointer meets the first and still lets the body move the job out. That
    // move empties it, so the work is good for one run. The captured compiler handle keeps the
    // compiler alive until the background work ends.
    std::function<PaperCompileOutcome()> work = [compiler, shared = std::make_shared<PaperCompileJob>(std::move(job))] {
        return compile_paper_pages(*compiler, std::move(*shared));
    };
    ui::Task<PaperCompileOutcome> task = app.background().spawn("compile_paper_pages", std::move(work));
    PaperCompileOutcome outcome = co_await task;
    co_return outcome;
}

ui::Task<typst_doc::PdfOutput> window_export_pdf(std::shared_ptr<typst_doc::PaperCompiler> compiler,
                                                 PaperCompileJob job, ui::App& app) {
    // Built like the work in window_compile, but the three parts of the job go straight to
    // export_pdf, with no PaperWorld made and no pages drawn here.
    std::function<typst_doc::PdfOutput()> work = [compiler, shared = std::make_shared<PaperCompileJob>(std::move(job))] {
        return compiler->export_pdf(std::move(shared->document), shared->sources, shared->files);
    };
    ui::Task<typst_doc::PdfOutput> task = app.background().spawn("export_paper_pdf", std::move(work));
    typst_doc::PdfOutput out = co_await task;
    co_return out;
}

// The editor's marks: error and warning underlines at the diagnostics'
// ranges inside the text.
void mark_diagnostics(const TypstTab& t, ui::App& app) {
    if (!t.editor) return;
    widgets::CodeHighlights marks;
    // The text may have been edited since the compile started, so ranges are clamped to its
    // present length. With 10 bytes, a range of 4 to 4 marks 4 to 5, 8 to 15 marks 8 to 10, and 12
    // to 15 shrinks to an empty mark at 10.
    const size_t length = t.editor->read().rope().size();
    for (const PaperDiagnostic& d : t.diagnostics) {
        if (!d.range) continue;
        const size_t start = std::min(d.range->first, length);
        const size_t end = std::min(std::max(d.range->second, start), length);
        ui::TextHighlight h;
        h.start = start;
        // An empty range still marks the character it stands before.
        h.end = end > start ? end : std::min(start + 1, length);
        const ui::Hsla colour = d.severity == Severity::Error ? ui::hsla(0, 0.85f, 0.55f, 1) : ui::hsla(40.0f / 360.0f, 0.9f, 0.5f, 1);
        h.underline = ui::Decoration{1.5f, colour, true};
        marks.push_back(h);
    }
    // The marks are handed over even when there are none, so a compile without ranged diagnostics
    // reaches the editor as well.
    t.editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_decorations("diagnostics", std::move(marks), icx);
    });
}

// What one preview compile carries from its start to its storing. The job is moved into the
// compile; the other fields stay behind, so that the outcome is matched with the text, prelude
// length and number it was started with, whatever the Paper holds by then.
struct PreviewRequest {
    PaperCompileJob job;
    std::vector<PaperDiagnostic> reference_warnings;
    std::string source;
    size_t prelude_length = 0;
    uint64_t compile = 0;
};

// Stores a finished compile in the Paper, unless a newer compile's outcome
// is shown already.
void store_preview(TypstTab& t, PreviewRequest& request, PaperCompileOutcome outcome) {
    // Say compiles 4 and 5 are both running. If 5 ends first, it clears compiling and is shown,
    // and 4 is then dropped because 4 < 5. If 4 ends first, it is shown while compiling stays
    // true, and 5 replaces it later. The flag is handled before the early return, apart from
    // whether the outcome is stored.
    if (request.compile == t.compile_counter) t.compiling = false;
    if (request.compile < t.shown_compile) return;
    t.shown_compile = request.compile;
    // The compiler saw the prelude and the text as one document, while the editor holds the text
    // alone. With a prelude of 120 bytes, a diagnostic at byte 130 belongs at byte 10 of the text.
    typst_doc::shift_by_prelude(outcome.diagnostics, request.prelude_length);
    std::vector<PaperDiagnostic> diagnostics = std::move(outcome.diagnostics);
    if (!outcome.pages) {
        t.error = first_error_message(diagnostics);
    } else {
        // Pages, images, document, source text and prelude length are replaced together, since
        // they describe the same compile. A failure touches none of them, so the older pages keep
        // the compiled_text and prelude_len they were made from.
        t.pages = std::move(outcome.pages->svgs);
        t.page_images = std::move(outcome.pages->images);
        t.page_image_errors = std::move(outcome.pages->image_errors);
        t.compiled = std::move(outcome.pages->document);
        t.compiled_text = std::move(request.source);
        t.prelude_len = request.prelude_length;
        ++t.compile_count;
        t.error.reset();
        t.context_menu.reset();
        // A press waiting for the old pages' text meant those pages.
        t.waiting_press.reset();
        t.page_text_task = {};
    }
    // The warnings from building the prelude join after the shift, so their ranges are left as
    // build_prelude gave them. They are added to failed compiles too.
    diagnostics.insert(diagnostics.end(), request.reference_warnings.begin(), request.reference_warnings.end());
    t.diagnostics = std::move(diagnostics);
}

// The Paper is held by a strong handle, so it lives until its outcome is stored; the window is
// held weakly and may close meanwhile. All inputs but the app are taken by value, because the
// coroutine outlives the call that started it.
ui::Task<void> finish_paper_preview(WeakApp self, ui::App& app, ui::Entity<TypstTab> paper, PreviewRequest request,
                                    std::function<ui::Task<PaperCompileOutcome>(PaperCompileJob, ui::App&)> compile) {
    ui::Task<PaperCompileOutcome> task = compile(std::move(request.job), app);
    PaperCompileOutcome outcome = co_await task;
    // The outcome is stored before the marks are made, since mark_diagnostics reads t.diagnostics.
    paper.update(app, [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
        store_preview(t, request, std::move(outcome));
        mark_diagnostics(t, app);
        pcx.notify();
    });
    self.update(app, [](VantorApp&, ui::Context<VantorApp>& cx) { cx.notify(); });
}

// A weak handle is held during the wait, so a pending refresh does not keep a Paper alive. The
// text is read when the timer ends, not when the refresh was scheduled, and so includes the edits
// made in between.
ui::Task<void> debounce_paper_refresh(WeakApp self, ui::App& app, ui::WeakEntity<TypstTab> paper, ui::Duration delay) {
    co_await app.foreground().timer(delay);
    std::optional<ui::Entity<TypstTab>> p = paper.upgrade();
    if (!p) co_return;
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_paper_preview(*p, cx); });
}

}  // namespace

// Covers closed tabs as well as the panes, so one Paper can include another that is not open. A
// tab "Intro" in folder "Drafts" becomes "Drafts/Intro.typ"; with no folder entry, or an empty
// one, it is "Intro.typ". The Paper being compiled is in the list too.
std::vector<std::pair<std::string, std::string>> VantorApp::paper_virtual_files() const {
    std::vector<std::pair<std::string, std::string>> out;
    const auto add = [&](const Tab& tab) {
        const ui::Entity<TypstTab>* paper = tab.paper();
        if (!paper) return;
        const auto folder = folders.tab_folders.find(tab.id);
        std::string path = folder != folders.tab_folders.end() && !folder->second.empty() ? folder->second + "/" : "";
        out.emplace_back(path + tab.name + ".typ", paper_text(paper->read()));
    };
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) add(tab);
    for (const Tab& tab : workspace.closed_tabs) add(tab);
    return out;
}

std::vector<std::pair<std::string, typst_doc::SharedBytes>> VantorApp::resource_files() const {
    std::vector<std::pair<std::string, typst_doc::SharedBytes>> out;
    for (const projectdef::ResourceRecord& r : project.kept.resources) {
        std::string path = "Resources/";
        if (!r.folder.empty()) path += r.folder + "/";
        // A resource without bytes is listed as an empty file, so its path still exists for the
        // compile and no null pointer is passed on.
        out.emplace_back(path + r.name, r.bytes ? r.bytes : std::make_shared<const std::string>());
    }
    return out;
}

// Builds the input for both preview and export. The text is read once, so the prelude and the
// document it precedes come from the same state. The three out parameters may be null; the export
// leaves them out.
PaperCompileJob VantorApp::paper_compile_job(const TypstTab& paper, const PlotThemeSetting& plot_theme,
                                             size_t* prelude_length, std::vector<std::string>* referenced,
                                             std::vector<PaperDiagnostic>* warnings) const {
    const std::string text = paper_text(paper);
    typst_embed::Prelude prelude = typst_embed::build_prelude(workspace, text, plot_theme);
    // The length must be read before the prelude is moved into the document below. It is the
    // offset in bytes at which the Paper's own text starts.
    if (prelude_length) *prelude_length = prelude.prelude.size();
    if (referenced) *referenced = std::move(prelude.referenced_sheets);
    if (warnings) *warnings = std::move(prelude.warnings);
    PaperCompileJob job;
    job.document = std::move(prelude.prelude);
    job.document += text;
    job.sources = paper_virtual_files();
    job.files = resource_files();
    return job;
}

// The Paper keeps the handle of its one pending refresh. A later schedule replaces the task stored
// by an earlier one, so the task is kept here and not detached.
void VantorApp::schedule_paper_refresh(const ui::Entity<TypstTab>& paper, ui::Context<VantorApp>& cx) {
    ui::Task<void> task = cx.app().foreground().spawn(
        debounce_paper_refresh(cx.weak_entity(), cx.app(), paper.downgrade(), papers.paper_services.debounce));
    paper.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>&) { t.refresh_task = std::move(task); });
}

// Everything the compile needs is gathered here, before any background work starts, so later edits
// cannot change a running job. The older pages and diagnostics stay in place until an outcome is
// stored.
void VantorApp::refresh_paper_preview(const ui::Entity<TypstTab>& paper, ui::Context<VantorApp>& cx) {
    PreviewRequest request;
    std::vector<std::string> referenced;
    request.job = paper_compile_job(paper.read(), *plot_theme_setting(cx.app()), &request.prelude_length, &referenced,
                                    &request.reference_warnings);
    request.source = paper_text(paper.read());
    paper.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
        t.compiling = true;
        t.error.reset();
        t.referenced_sheets = std::move(referenced);
        // Numbers rise in the order the jobs were built, so a higher number means newer input;
        // store_preview relies on this.
        request.compile = ++t.compile_counter;
        pcx.notify();
    });
    std::function<ui::Task<PaperCompileOutcome>(PaperCompileJob, ui::App&)> compile = papers.paper_services.compile;
    if (!compile) {
        std::shared_ptr<typst_doc::PaperCompiler> compiler = paper_compiler_handle();
        compile = [compiler](PaperCompileJob job, ui::App& app) { return window_compile(compiler, std::move(job), app); };
    }
    // Detached, unlike the debounce task: a new edit replaces refresh_task, and a compile already
    // under way must still run to its end and be stored.
    cx.app()
        .foreground()
        .spawn(finish_paper_preview(cx.weak_entity(), cx.app(), paper, std::move(request), std::move(compile)))
        .detach();
    cx.notify();
}

namespace {

// Each Paper of the window that `wanted` picks, refreshed once.
template <class Wanted>
void refresh_papers_where(VantorApp& app, Wanted wanted, ui::Context<VantorApp>& cx) {
    // Papers are gathered first and scheduled afterwards, so the panes are not walked while Papers
    // are being updated. The search in picked keeps a Paper shown in several tabs to one refresh.
    // Closed tabs are not visited.
    std::vector<ui::Entity<TypstTab>> picked;
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const ui::Entity<TypstTab>* paper = tab.paper())
                if (wanted(paper->read()) && std::find(picked.begin(), picked.end(), *paper) == picked.end())
                    picked.push_back(*paper);
    for (const ui::Entity<TypstTab>& paper : picked) app.schedule_paper_refresh(paper, cx);
}

// referenced_sheets is set when a refresh starts, not when its compile succeeds, so a Paper whose
// last compile failed still follows its sheets.
bool draws_from(const TypstTab& paper, const std::string& sheet_name) {
    const std::vector<std::string>& names = paper.referenced_sheets;
    return std::find(names.begin(), names.end(), sheet_name) != names.end();
}

// Whether one of the sheet's plots reads cells of the sheet named `name`: a
// data range, or a title's or label's placeholder, qualified by that name.
bool plots_read_sheet(const DataTable& sheet, const std::string& name) {
    // A trial rename serves as the test: a reference that changes when `name` is renamed must have
    // been qualified by it. The appended "!" makes the new name differ from the old, so a match
    // cannot go unnoticed. Returning nullopt offers no replacement, and the rewritten source is
    // not used.
    const std::string other = name + "!";
    for (const datatable::EmbeddedPlot& plot : sheet.plots.list) {
        bool reads = false;
        datatable::rewrite_plot_quoted_refs(plot.source, [&](const std::string& f) -> std::optional<std::string> {
            reads = reads || formula::rename_sheet_refs(f, name, other) != f;
            return std::nullopt;
        });
        if (reads) return true;
    }
    return false;
}

// The sheets of the panes, other than the one named `name`, whose plots
// read cells of that sheet; none while no pane shows a Paper, since only a
// Paper asks, and a sheet's every edit would read every plot's source.
std::vector<std::string> sheets_charting(const Workspace& workspace, const std::string& name) {
    // Looks one step away: sheets whose plots read `name` directly, not sheets reached through
    // those. The sheet itself is left out because callers test it with draws_from.
    std::vector<std::string> out;
    const auto shows_paper = [&] {
        for (const Pane& pane : workspace.panes)
            for (const Tab& tab : pane.tabs)
                if (tab.paper() != nullptr) return true;
        return false;
    };
    if (name.empty() || !shows_paper()) return out;
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet())
                if (tab.name != name && plots_read_sheet(sheet->read(), name)) out.push_back(tab.name);
    return out;
}

bool draws_from_any(const TypstTab& paper, const std::vector<std::string>& sheet_names) {
    return std::any_of(sheet_names.begin(), sheet_names.end(),
                       [&](const std::string& name) { return draws_from(paper, name); });
}

}  // namespace

// For example, a plot on sheet "Charts" reads cells of "Data", and a Paper embeds that plot. The
// Paper's referenced_sheets names "Charts" alone, so an edit of "Data" reaches it through the
// charting list.
void VantorApp::refresh_papers_using_sheet(const std::string& sheet_name, ui::Context<VantorApp>& cx) {
    // A Paper showing a plot whose data lie on this sheet follows it too,
    // as the plot's card on its own sheet does.
    const std::vector<std::string> charting = sheets_charting(workspace, sheet_name);
    refresh_papers_where(
        *this, [&](const TypstTab& paper) { return draws_from(paper, sheet_name) || draws_from_any(paper, charting); },
        cx);
}

void VantorApp::refresh_papers_naming_sheet(const std::string& sheet_name, ui::Context<VantorApp>& cx) {
    const std::vector<std::string> charting = sheets_charting(workspace, sheet_name);
    refresh_papers_where(
        *this,
        [&](const TypstTab& paper) {
            // The text search also catches Papers that mention the name without having drawn from
            // the sheet at their last refresh. It is a plain substring test, so "Sales" is found
            // in "Sales 2024" too; the cost of such a match is an extra refresh.
            return draws_from(paper, sheet_name) || draws_from_any(paper, charting) ||
                   paper_text(paper).find(sheet_name) != std::string::npos;
        },
        cx);
}

void VantorApp::refresh_papers_awaiting_sheet(const std::string& sheet_name, ui::Context<VantorApp>& cx) {
    refresh_papers_where(
        *this,
        [&](const TypstTab& paper) {
            // Picks the Papers that mention the name but did not draw from such a sheet at their
            // last refresh; those already drawing from it are left alone.
            return !draws_from(paper, sheet_name) && paper_text(paper).find(sheet_name) != std::string::npos;
        },
        cx);
}

void VantorApp::on_paper_text_changed(const ui::Entity<TypstTab>& paper, ui::Context<VantorApp>& cx) {
    // The window is notified on the change from unmodified to modified, not on each keystroke,
    // while the refresh is scheduled anew every time.
    if (!project.dirty) {
        project.dirty = true;
        cx.notify();
    }
    schedule_paper_refresh(paper, cx);
}

void VantorApp::export_active_paper(bool as_pdf, ui::Context<VantorApp>& cx) {
    const Tab* tab = workspace.active_tab();
    const ui::Entity<TypstTab>* paper = tab ? tab->paper() : nullptr;
    if (!paper) return;
    // Everything the file will hold is taken now: edits made while the
    // dialog is open do not reach it.
    PaperCompileJob job = paper_compile_job(paper->read(), *plot_theme_setting(cx.app()));
    ui::FileDialogOptions options;
    options.title = as_pdf ? "Export Paper as PDF" : "Export Paper as Typst";
    options.current_name = tab->name + (as_pdf ? ".pdf" : ".typ");
    const char* home = std::getenv("HOME");
    options.current_folder = home ? std::string(home) : std::string(".");
    WeakApp self = cx.weak_entity();
    ui::App* app = &cx.app();
    // `write` is copied into the dialog's callback and perhaps into the path prompt, and the
    // copies share this one job. Running it moves the job out, so the job serves a single save.
    auto shared_job = std::make_shared<PaperCompileJob>(std::move(job));
    const auto write = [self, app, as_pdf, shared_job](std::filesystem::path path) {
        app->foreground().spawn(run_paper_export(self, *app, as_pdf, std::move(*shared_job), std::move(path))).detach();
    };
    const bool shown = show_desktop_file_dialog(*app, true, options, [app, write](std::optional<std::filesystem::path> path) {
        // A cancel: nothing.
        if (!path || path->empty()) return;
        app->defer([write, path = *path] { write(path); });
    });
    if (shown) return;
    // No save dialog on this desktop (none at all, or no portal): the
    // window's path prompt asks, holding the name the dialog would offer.
    std::shared_ptr<AppWindow> entry = AppWindows::of(cx.app()).find(cx.weak_entity());
    show_open_path_prompt(entry ? entry->window : nullptr, cx);
    // The path prompt has other uses, each with its own field. Those fields are cleared so that
    // the answer goes to open_path_writes and not to a purpose left from before.
    path_prompt.open_path_saves.reset();
    path_prompt.open_path_chart.reset();
    path_prompt.open_path_serves = nullptr;
    path_prompt.open_path_writes = PromptedSave{options.title, options.current_name, write};
    // With HOME set to /home/me and a tab named "Intro", the PDF export suggests
    // /home/me/Intro.pdf.
    const std::string suggested = (std::filesystem::path(*options.current_folder) / options.current_name).string();
    path_prompt.open_path_input->update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
        t.set_text(suggested, tcx);
    });
    cx.notify();
}

// Takes the window as a weak handle because it may close during the compile. An error is then not
// reported, but a finished PDF is still written.
ui::Task<void> VantorApp::run_paper_export(WeakApp self, ui::App& app, bool as_pdf, PaperCompileJob job,
                                           std::filesystem::path path) {
    const auto report = [&](const char* title, std::string detail) {
        self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.notify_error(title, std::move(detail), cx); });
    };
    if (!as_pdf) {
        // The Typst export needs no compile: it writes the prelude and the text as one file. The
        // other Papers and the resources in the job are not written.
        if (std::optional<std::string> error = write_file_replacing(path, job.document)) report("Export failed", *error);
        co_return;
    }
    std::function<ui::Task<typst_doc::PdfOutput>(PaperCompileJob, ui::App&)> export_pdf;
    // The service and the compiler belong to the window, so they are fetched inside its update.
    // The function gets a default there when no service is set, which is why an empty one
    // afterwards means that the update did not run.
    self.update(app, [&](VantorApp& a, ui::Context<VantorApp>&) {
        export_pdf = a.papers.paper_services.export_pdf;
        if (!export_pdf) {
            std::shared_ptr<typst_doc::PaperCompiler> compiler = a.paper_compiler_handle();
            export_pdf = [compiler](PaperCompileJob j, ui::App& ap) { return window_export_pdf(compiler, std::move(j), ap); };
        }
    });
    if (!export_pdf) co_return;  // the window is gone
    ui::Task<typst_doc::PdfOutput> task = export_pdf(std::move(job), app);
    typst_doc::PdfOutput out = co_await task;
    // The path is not touched until a PDF exists, so a failed compile leaves a file already there
    // unchanged.
    if (!out.pdf) {
        report("PDF export failed", pdf_failure_detail(out.diagnostics));
        co_return;
    }
    if (std::optional<std::string> error = write_file_replacing(path, *out.pdf)) report("Export failed", *error);
}

void VantorApp::format_active_paper(ui::Context<VantorApp>& cx) {
    const Tab* tab = workspace.active_tab();
    const ui::Entity<TypstTab>* paper = tab ? tab->paper() : nullptr;
    if (!paper) {
        notify(NotificationKind::Warning, kFormatOnlyPapers, std::nullopt, cx);
        return;
    }
    const std::string text = paper_text(paper->read());
    // Runs directly in this call, not on the background executor, so the text cannot be edited
    // between reading it and replacing it.
    typst_doc::FormatOutput out = papers.paper_services.format ? papers.paper_services.format(text)
                                                        : paper_compiler_handle()->format(text, 2, 80);
    // Only a refusal of the source blames the text: a missing formatter or
    // a failed helper says what went wrong instead.
    switch (out.status) {
    case typst_doc::FormatStatus::Formatted: break;
    case typst_doc::FormatStatus::SyntaxErrors:
        notify(NotificationKind::Warning, kFormatSyntaxErrors, std::nullopt, cx);
        return;
    case typst_doc::FormatStatus::Unavailable:
        notify(NotificationKind::Warning, kFormatUnavailable, std::nullopt, cx);
        return;
    case typst_doc::FormatStatus::Failed:
        notify(NotificationKind::Error, kFormatFailed, out.text, cx);
        return;
    }
    // out.text holds the new source here, whereas for Failed it was the detail of the error.
    std::string& formatted = out.text;
    // Text that is already formatted causes no edit, so the project is not marked as modified and
    // no refresh is scheduled.
    if (formatted == text) return;
    // The handle is copied because `paper` points into the workspace's tab, and the updates below
    // should not depend on that pointer.
    const ui::Entity<TypstTab> target = *paper;
    if (std::optional<ui::Entity<widgets::CodeInput>> editor = target.read().editor) {
        // One edit through the editor, as if typed: the Paper follows it.
        editor->update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.replace_range(ui::ByteRange{0, i.rope().size()}, formatted, icx);
        });
    } else {
        // Without an editor no edit event follows, so the text is set directly and
        // on_paper_text_changed is called by hand to mark the project and schedule the refresh.
        target.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
            t.text = std::move(formatted);
            pcx.notify();
        });
        on_paper_text_changed(target, cx);
    }
    cx.notify();
}

}  // namespace vantorix
