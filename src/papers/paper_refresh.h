// A Paper's preview kept in step with its text, and its export and
// formatting: what a compile is handed (the joined text, the project's other
// Papers and its resources), what it answers (pages as SVG texts with their
// images, or diagnostics), and the window's services behind them, which
// tests replace with fakes.
//
// The road: an edit (or a change of a sheet the Paper draws from) schedules
// a refresh 350 ms later; the refresh builds the prelude, takes the next
// compile number of the Paper and hands the job to the background; the
// outcome is stored only when no newer compile's outcome is shown already,
// and "Compiling…" ends when the newest compile ends. A failed compile keeps
// the last good pages.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/image.h"
#include "typst-doc/paper_compiler.h"
#include "typst-doc/paper_world.h"

namespace vantorix {

// What a compile or an export works on, captured when it was asked for.
struct PaperCompileJob {
    // The prelude followed directly by the Paper's text.
    std::string document;
    // Every Paper of the project by virtual path ("folder/name.typ").
    std::vector<std::pair<std::string, std::string>> sources;
    // Every resource by virtual path ("Resources/…").
    std::vector<std::pair<std::string, typst_doc::SharedBytes>> files;
};

struct PaperPages {
    std::vector<std::string> svgs;
    // One per page, in page order; an empty image for a page that could
    // not be drawn, whose reason stands at the same place in `image_errors`
    // (empty for a page that was drawn).
    std::vector<ui::Image> images;
    std::vector<std::string> image_errors;
    std::shared_ptr<const typst_doc::CompiledPaper> document;
};

// Success: pages, with the warnings as diagnostics. Failure: no pages, the
// errors (and any warnings) as diagnostics. Ranges are byte ranges of the
// joined text.
struct PaperCompileOutcome {
    std::optional<PaperPages> pages;
    std::vector<typst_doc::PaperDiagnostic> diagnostics;
};

// A compiled Paper with its page text, or why the text could not be read.
struct PaperPageTextOutcome {
    std::shared_ptr<const typst_doc::CompiledPaper> paper;
    std::string error;
};

struct PaperServices {
    // The preview's compile; empty: the window's compiler on the background
    // executor (compile_paper_pages).
    std::function<ui::Task<PaperCompileOutcome>(PaperCompileJob, ui::App&)> compile;
    // The page text of a compiled Paper, made on the first press on its
    // preview; empty: the window's compiler on the background executor
    // (make_paper_page_text).
    std::function<ui::Task<PaperPageTextOutcome>(std::shared_ptr<const typst_doc::CompiledPaper>, ui::App&)> page_text;
    // The PDF export's compile; empty: the window's compiler on the
    // background executor.
    std::function<ui::Task<typst_doc::PdfOutput>(PaperCompileJob, ui::App&)> export_pdf;
    // Format Document's formatter (indent 2, width 80); empty: typstyle in
    // the window's compiler helper.
    std::function<typst_doc::FormatOutput(const std::string&)> format;
    // How long after the last change a refresh starts.
    ui::Duration debounce = std::chrono::milliseconds(350);
};

// The pages' SVG texts drawn at 2 pixels per point; with `errors`, the
// reason a page could not be drawn at its place (empty where it was).
std::vector<ui::Image> paper_page_images(const std::vector<std::string>& svgs,
                                         std::vector<std::string>* errors = nullptr);

// The background job of a preview: the world of the job compiled, its
// pages drawn.
PaperCompileOutcome compile_paper_pages(typst_doc::PaperCompiler& compiler, PaperCompileJob job);

// The background job of a first press on the preview: the document's page
// text read by the compiler, the document copied with it.
PaperPageTextOutcome make_paper_page_text(typst_doc::PaperCompiler& compiler, const typst_doc::CompiledPaper& paper);

// The message of the first error, else none.
std::optional<std::string> first_error_message(const std::vector<typst_doc::PaperDiagnostic>& diagnostics);

// The detail of a failed PDF export: the first error's message, else
// "Typst compile error".
std::string pdf_failure_detail(const std::vector<typst_doc::PaperDiagnostic>& diagnostics);

inline constexpr const char* kFormatOnlyPapers = "Format Document is only available for Typst papers.";
inline constexpr const char* kFormatUnavailable = "Format Document is not available in this build.";
inline constexpr const char* kFormatFailed = "Format Document failed";
inline constexpr const char* kFormatSyntaxErrors = "Can't format \u2014 the document has syntax errors. Fix them and try again.";

}  // namespace vantorix
