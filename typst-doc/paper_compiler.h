// Compiling Papers: one long-lived Node helper process over the typst-ts
// binding receives a Paper world per compile and answers page SVGs, PDF
// bytes and diagnostics, which come back as byte ranges of the main text.
// The helper's workspace is an empty private folder, its only fonts are the
// binding's defaults and the blobs given here, and it has no network.
#pragma once

#include "typst-doc/package_storage.h"
#include "typst-doc/page_text.h"
#include "typst-doc/paper_world.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <variant>
#include <vector>

namespace typst_doc {

struct HelperOptions {
    std::filesystem::path node = "node";
    // The helper script and the node_modules folder holding the binding.
    std::filesystem::path script;
    std::filesystem::path module_dir;
    // Font files handed to the helper in this order, after the binding's
    // own 17 default faces. Static data: the views must outlive the compiler.
    std::vector<std::string_view> font_blobs;
    // Proxy the helper's HTTP client is pointed at, so that it reaches
    // nothing: packages come only from the storage's folders.
    std::string blocked_proxy = "http://127.0.0.1:9";
};

// The helper script and module folder of this build (scripts/setup installs
// the binding).
HelperOptions default_helper_options();

// A diagnostic as the helper reports it: in the main file or elsewhere,
// with zero-based line and code-point column positions.
struct HelperDiagnostic {
    std::string message;
    Severity severity = Severity::Error;
    bool in_main = false;
    struct Position {
        size_t line = 0, character = 0;
    };
    std::optional<std::pair<Position, Position>> range;
};

// A compiled paged document: the world it came from, its number (unique in
// the process), its pages as SVG documents and, once asked for
// (`PaperCompiler::page_text`), where each page's text and links stand.
struct CompiledPaper {
    PaperWorld world;
    uint64_t document = 0;
    std::vector<std::string> page_svgs;
    std::vector<PageText> page_text;
    bool has_page_text = false;
};

// A compiled paper's page text, or why it could not be read.
struct PageTextOutput {
    std::optional<std::vector<PageText>> pages;
    std::string error;
};

struct CompileOutput {
    std::shared_ptr<const CompiledPaper> paper;  // null after errors
    std::vector<HelperDiagnostic> errors;
    std::vector<HelperDiagnostic> warnings;
};

struct PdfOutput {
    std::optional<std::string> pdf;
    std::vector<PaperDiagnostic> diagnostics;  // the errors when pdf is absent
};

// What the last request cost: bytes written to the helper and the helper's
// own time for the compile.
struct HelperStats {
    uint64_t bytes_written = 0;
    double helper_compile_ms = 0;
};

// What the formatter made of a source: its formatted text; a refusal
// because the source holds syntax errors; no formatter installed; or a
// failure of the helper, whose reason is `text`.
enum class FormatStatus { Formatted, SyntaxErrors, Unavailable, Failed };
struct FormatOutput {
    FormatStatus status = FormatStatus::Failed;
    std::string text;
};

class PaperCompiler {
public:
    // The storage prepares the packages a world names before each compile;
    // without one, packages are whatever the folders hold.
    explicit PaperCompiler(HelperOptions options, const PaperPackageStorage* storage = nullptr);
    ~PaperCompiler();  // stops the helper and waits for it
    PaperCompiler(const PaperCompiler&) = delete;
    PaperCompiler& operator=(const PaperCompiler&) = delete;

    // Compiles for the preview: the pages, without their page text. A
    // helper that stopped or failed to start gives one error, "Paper
    // compiler stopped: ...", and the next compile starts a new helper.
    // Thread-safe; compiles run one at a time.
    CompileOutput compile(PaperWorld world);

    // Where the text and links of a compiled paper's pages stand: read from
    // the helper's copy of the document, or, when the helper no longer holds
    // it (newer compiles, a restart), from its world compiled again. As long
    // again as the pages took to make, so it is made only when a press on
    // the preview needs it. Thread-safe; waits for a compile in progress.
    PageTextOutput page_text(const CompiledPaper& paper);

    // Compiles the world of the three inputs and writes a PDF; warnings are
    // dropped.
    PdfOutput export_pdf(std::string main_text, const std::vector<std::pair<std::string, std::string>>& sources,
                         const std::vector<std::pair<std::string, SharedBytes>>& files);

    // Formats a Typst source with typstyle in the helper, `indent` spaces a
    // level and lines of at most `width` columns. Thread-safe: it waits
    // for a compile in progress.
    FormatOutput format(const std::string& text, int indent = 2, int width = 80);

    HelperStats last_stats() const;
    // The helper's process id, 0 when none runs.
    pid_t helper_pid() const;

private:
    struct Reply;
    struct Process;
    std::optional<std::string> prepare_packages(const PaperWorld& world,
                                                std::vector<HelperDiagnostic>& errors) const;
    enum class Output { Pages, Pdf, Text };
    // Under the lock.
    CompileOutput run(PaperWorld world, Output output, std::string* pdf_out);
    // One request and its reply; a broken pipe stops the helper.
    bool exchange(const std::string& header, const std::vector<const std::string*>& payload, uint64_t payload_size,
                  Reply& reply, std::string& error);
    bool ensure_started(std::string& error);
    void stop();

    HelperOptions options_;
    const PaperPackageStorage* storage_;
    mutable std::mutex mutex_;
    std::unique_ptr<Process> process_;
    HelperStats stats_;
};

// What a click on a preview page selects: nothing, a byte range of the main
// text, or a link.
struct PreviewSource {
    size_t start = 0, end = 0;
    friend bool operator==(const PreviewSource&, const PreviewSource&) = default;
};
using PreviewJump = std::variant<std::monostate, PreviewSource, PreviewUrl>;

// The paper with its page text.
CompiledPaper with_page_text(const CompiledPaper& paper, std::vector<PageText> pages);

// The point (x_pt, y_pt) of page `page` (`locate_in_source` over the
// document's page text): a link, the offset of the main text the word there
// came from, or nothing; nothing before the page text was made.
PreviewHit preview_jump(const CompiledPaper& paper, size_t page, float x_pt, float y_pt);
// The same widened to what the editor selects.
PreviewJump preview_source_range(const CompiledPaper& paper, size_t page, float x_pt, float y_pt);
// The let binding of the name at the point's source offset, as a range of
// the main text; none for a link, no offset, or anything but a bound name.
std::optional<PreviewSource> preview_definition(const CompiledPaper& paper, size_t page, float x_pt, float y_pt);
// A hit as the editor selects it: an offset of `main_text` widens to its
// syntax leaf (or the word of a leaf over 120 bytes); none and links stay.
PreviewJump widen_preview_hit(std::string_view main_text, const PreviewHit& hit);

// The helper's diagnostics as the Paper keeps them, in the same order: a
// range in the main file becomes a byte range of the world's main text; a
// range anywhere else is dropped, the message kept.
std::vector<PaperDiagnostic> to_diagnostics(const PaperWorld& world, const std::vector<HelperDiagnostic>& list);

// Moves compiler ranges from the joined text (prelude, then Paper) into the
// Paper's own text: (s, e) with s ≥ P becomes (s − P, max(e − P, 0)); a range
// starting inside the prelude is dropped, its message kept.
void shift_by_prelude(std::vector<PaperDiagnostic>& diagnostics, size_t prelude_length);

}  // namespace typst_doc
