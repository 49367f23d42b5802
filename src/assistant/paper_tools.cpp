/*
 * Answers the assistant's requests about Papers, the workspace tabs that hold Typst text. Simple
 * requests read or change the workspace directly and return their reply. Renders and exports first
 * gather what they need into a job on the calling thread; one that needs the compiler then moves,
 * with the reply sender and a compiler handle, into a background task that does not touch the
 * workspace. An Err answers a request that cannot be served, while a Paper that fails to compile
 * or render gets a normal reply with ok false and diagnostics.
 */
#include "src/assistant/paper_tools.h"

#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/core/atomic_write.h"
#include "platform/json/writer.h"
#include "plotdsl/draw/png_encoder.h"
#include "projectdef/metadata/text_forms.h"
#include "src/app/app_state.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/transform_tools.h"
#include "typst-doc/page_raster.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using mcp::ReplyResult;
using platform::Err;
using typst_doc::PaperDiagnostic;

// The name goes through the JSON writer, so it appears quoted and with special characters escaped.
std::string no_paper_message(const std::string& name) {
    return "No paper named " + json::to_string(json::Value(name));
}

// The first Paper tab of exactly that name.
std::optional<ui::Entity<TypstTab>> paper_named(const Workspace& ws, const std::string& name) {
    for (const Pane& pane : ws.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.paper() && tab.name == name) return *tab.paper();
    return std::nullopt;
}

// A failed compile's answer; the diagnostics are positions in the Paper's
// own text already (paper_diagnostics) or have none.
json::Value failure_reply(const std::vector<PaperDiagnostic>& diagnostics) {
    json::Object out;
    out["ok"] = false;
    out["diagnostics"] = diagnostics_to_json(diagnostics, 0);
    return json::Value(std::move(out));
}

// What the Paper's refresh shows of a compile: the compiler's diagnostics
// moved into the Paper's own text (none for a place in the prelude), then
// the live data's warnings, which are positions there already. Without the
// latter a Paper naming a sheet that is not open fails with the compiler's
// "unknown variable: sheet" and nothing to say which name missed.
std::vector<PaperDiagnostic> paper_diagnostics(std::vector<PaperDiagnostic> compiler, uint64_t prelude_length,
                                               const std::vector<PaperDiagnostic>& live_data) {
    // Shifting comes before appending: the live data's positions already refer to the Paper's text
    // and would otherwise be moved a second time.
    typst_doc::shift_by_prelude(compiler, prelude_length);
    compiler.insert(compiler.end(), live_data.begin(), live_data.end());
    return compiler;
}

// For failures that belong to no place in the text; diagnostics_to_json gives them null positions.
PaperDiagnostic error_without_range(std::string message) {
    return PaperDiagnostic{std::nullopt, std::move(message), typst_doc::Severity::Error};
}

// A length attribute of the SVG's root element in points ("595.5pt", or a
// bare number).
std::optional<double> root_length(std::string_view svg, std::string_view attribute) {
    const size_t root = svg.find("<svg");
    if (root == std::string_view::npos) return std::nullopt;
    const size_t end = svg.find('>', root);
    // Only the root tag is searched, so a width on an inner element cannot be picked up.
    const std::string_view head = svg.substr(root, end == std::string_view::npos ? std::string_view::npos : end - root);
    // The leading space keeps width from matching the end of a longer name such as stroke-width.
    const std::string key = " " + std::string(attribute) + "=\"";
    const size_t at = head.find(key);
    if (at == std::string_view::npos) return std::nullopt;
    const std::string value(head.substr(at + key.size(), head.find('"', at + key.size()) - at - key.size()));
    char* stop = nullptr;
    // strtod stops at the unit, so "595.5pt" reads as 595.5. No digits at all, an infinity or a
    // NaN count as no length.
    const double v = std::strtod(value.c_str(), &stop);
    if (stop == value.c_str() || !std::isfinite(v)) return std::nullopt;
    return v;
}

// A page's pixel size at 2 pixels per point, each side at least 1.
std::optional<std::pair<uint64_t, uint64_t>> page_pixels(std::string_view svg) {
    auto w = root_length(svg, "width");
    auto h = root_length(svg, "height");
    if (!w || !h || *w < 0 || *h < 0) return std::nullopt;
    // 595.5 points become 1191 pixels, and a zero length still gives 1. The cap is applied before
    // llround so that its argument stays within the integer range.
    auto px = [](double pt) { return std::max<uint64_t>(1, static_cast<uint64_t>(std::llround(std::min(pt * 2.0, 1e12)))); };
    return std::make_pair(px(*w), px(*h));
}

// The PNG of one page, or the failure's diagnostic text.
platform::Result<std::string> page_png(const std::string& svg) {
    // Checked before rasterising, so a page over the limit is refused without drawing it. A page
    // of 595.5 by 842 points makes 1191 * 1684 = 2,005,644 pixels, far below the limit.
    if (auto pixels = page_pixels(svg); pixels && pixels->first * pixels->second > kMaxRenderPixels)
        return Err("PNG encode failed: page too large to rasterise");
    auto raster = typst_doc::rasterize_page(svg, 2.0);
    if (!raster) return Err("PNG encode failed: " + raster.message());
    auto png = plotdsl::encode_png(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(raster->rgba.data()), raster->rgba.size()),
        raster->width, raster->height);
    if (!png) return Err("PNG encode failed: " + png.message());
    return std::string(png->begin(), png->end());
}

// Everything a background PDF export needs, held by value. run_paper_tool fills it by position, so
// the order of the fields matters.
struct ExportJob {
    std::string source;
    std::vector<std::pair<std::string, std::string>> paper_files;
    std::vector<std::pair<std::string, typst_doc::SharedBytes>> resource_files;
    std::string output_path;
    uint64_t prelude_length = 0;
    std::vector<PaperDiagnostic> prelude_diagnostics;
};

ReplyResult export_pdf(typst_doc::PaperCompiler& compiler, const ExportJob& job) {
    typst_doc::PdfOutput out = compiler.export_pdf(job.source, job.paper_files, job.resource_files);
    // A Paper that does not compile is an ordinary reply with diagnostics; only a failed write
    // below becomes an Err.
    if (!out.pdf)
        return failure_reply(paper_diagnostics(std::move(out.diagnostics), job.prelude_length, job.prelude_diagnostics));
    if (auto written = platform::write_file_atomic(job.output_path, *out.pdf); !written)
        return Err("Write failed: " + written.message());
    return json::Value(json::Object{{"path", job.output_path}});
}

}  // namespace

json::Value diagnostics_to_json(const std::vector<PaperDiagnostic>& diagnostics, uint64_t offset) {
    json::Array out;
    for (const PaperDiagnostic& d : diagnostics) {
        json::Object entry;
        entry["severity"] = d.severity == typst_doc::Severity::Warning ? "warning" : "error";
        entry["message"] = d.message;
        // With offset 10, a range of 12 to 15 becomes 2 to 5, and one of 8 to 12 gets null
        // positions. The start is compared first because the subtraction is unsigned and would
        // wrap. Callers here pass 0, their ranges having been shifted already.
        if (d.range && d.range->first >= offset) {
            entry["start"] = static_cast<uint64_t>(d.range->first - offset);
            entry["end"] = static_cast<uint64_t>(d.range->second >= offset ? d.range->second - offset : 0);
        } else {
            entry["start"] = json::Value();
            entry["end"] = json::Value();
        }
        out.emplace_back(std::move(entry));
    }
    return json::Value(std::move(out));
}

// Compiles first whatever the format, since the page count and the warnings come from that result.
// A PDF is then exported from the same source and files, while SVG and PNG take one page of the
// compiled Paper.
json::Value render_paper(typst_doc::PaperCompiler& compiler, const PaperRenderJob& job) {
    typst_doc::PaperWorld world = typst_doc::PaperWorld::make(job.source, job.paper_files, job.resource_files);
    typst_doc::CompileOutput compiled = compiler.compile(world);
    if (!compiled.paper)
        return failure_reply(
            paper_diagnostics(typst_doc::to_diagnostics(world, compiled.errors), job.prelude_length, job.prelude_diagnostics));
    // A reference into compiled, which must therefore stay alive until the reply is built.
    const std::vector<std::string>& pages = compiled.paper->page_svgs;
    std::string bytes, mime;
    if (job.format == "pdf") {
        typst_doc::PdfOutput pdf = compiler.export_pdf(job.source, job.paper_files, job.resource_files);
        if (!pdf.pdf)
            return failure_reply(paper_diagnostics(std::move(pdf.diagnostics), job.prelude_length, job.prelude_diagnostics));
        bytes = std::move(*pdf.pdf);
        mime = "application/pdf";
    } else {
        // Pages count from 0 and the first is the default; a PDF ignores the number. A document of
        // 3 pages accepts 0 to 2, and one without pages refuses even 0.
        const uint64_t page = job.page.value_or(0);
        if (page >= pages.size())
            return failure_reply({error_without_range("page " + std::to_string(page) + " out of range (document has " +
                                                      std::to_string(pages.size()) + " pages)")});
        if (job.format == "svg") {
            bytes = pages[page];
            mime = "image/svg+xml";
        } else {
            // Any format other than pdf and svg ends up here; run_paper_tool has turned unknown
            // names away before.
            auto png = page_png(pages[page]);
            if (!png) return failure_reply({error_without_range(png.message())});
            bytes = std::move(*png);
            mime = "image/png";
        }
    }
    json::Object out;
    out["format"] = job.format;
    out["mime"] = mime;
    out["page_count"] = static_cast<uint64_t>(pages.size());
    // Counts the raw bytes, not the longer base64 text.
    out["byte_size"] = static_cast<uint64_t>(bytes.size());
    out["diagnostics"] = diagnostics_to_json(
        paper_diagnostics(typst_doc::to_diagnostics(world, compiled.warnings), job.prelude_length, job.prelude_diagnostics),
        0);
    // A failed write does not fail the render: the reply still carries the rest, with write_error
    // in place of path.
    if (job.output_path) {
        if (auto written = platform::write_file_atomic(*job.output_path, bytes); !written)
            out["write_error"] = written.message();
        else
            out["path"] = *job.output_path;
    }
    if (job.inline_bytes) out["base64"] = projectdef::base64_encode(bytes);
    return json::Value(std::move(out));
}

ReplyResult run_sheet_tool(VantorApp& app, R::PaperList&, ui::Context<VantorApp>&) {
    return json::Value(paper_entries(app.workspace));
}

ReplyResult run_sheet_tool(VantorApp& app, R::PaperGetSource& k, ui::Context<VantorApp>&) {
    auto source = find_paper_source(app.workspace, k.name);
    if (!source) return Err(no_paper_message(k.name));
    return json::Value(json::Object{{"source", *source}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::PaperSetSource& k, ui::Context<VantorApp>& cx) {
    auto paper = paper_named(app.workspace, k.name);
    if (!paper) return Err(no_paper_message(k.name));
    // With an editor open the change must go through it, as the editor holds its own copy of the
    // text. The range from 0 to the rope's size replaces the whole of it.
    if (std::optional<ui::Entity<widgets::CodeInput>> editor = paper->read().editor) {
        // One edit through the editor, as if typed: the Paper follows it.
        editor->update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.replace_range(ui::ByteRange{0, i.rope().size()}, k.source, icx);
        });
    } else {
        paper->update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
            t.text = k.source;
            pcx.notify();
        });
        // No editor reports this change, so the follow-up on the new text is started by hand.
        app.on_paper_text_changed(*paper, cx);
    }
    cx.notify();
    return json::Value(json::Object{{"ok", true}});
}

// Settles the name first, because the tab, the name index, the document id and the reply all use
// it. The reply returns the final name, which can differ from the one asked for.
ReplyResult run_sheet_tool(VantorApp& app, R::PaperCreate& k, ui::Context<VantorApp>& cx) {
    std::string name(trim_unicode(k.name.value_or("")));
    // The counter advances only when no usable name was given; a name of blanks alone counts as
    // none.
    if (name.empty()) name = "Paper " + std::to_string(app.workspace.paper_counter++);
    // Papers are found by name, and a shared document knows each by an id
    // made from it: a second Paper of a taken name would take the first
    // one's id, and the assistant's next paper_set_source would write over
    // the first one's text.
    name = unique_exact_tab_name(app.workspace, name);
    const std::string folder = k.folder ? folder_text(*k.folder) : std::string();
    // A folder not yet known is added first, so that the tab's entry below refers to an existing
    // one.
    if (!folder.empty() && !paper_folder_exists(app.folders.folders, folder))
        app.folders.folders.push_back(FolderRecord{folder, true});
    const std::string source = k.source.value_or("");
    auto paper = cx.app().new_entity<TypstTab>(TypstTab::create);
    // The text is set before the tab exists; the call that announces it waits until the Paper has
    // its tab and id.
    paper.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>&) { t.text = source; });
    Tab tab;
    tab.kind = tab_kind::Paper{paper};
    tab.name = name;
    tab.id = app.workspace.take_tab_id();
    tab.category = TabCategory::Paper;
    // Kept aside because tab is moved into the pane below, while the folder entry still needs the
    // id.
    const uint64_t id = tab.id;
    app.workspace.tab_names.insert(name, id);
    Pane& pane = app.workspace.panes[app.workspace.active_pane];
    pane.tabs.push_back(std::move(tab));
    // Taken after the push, so it is the index of the new tab, which becomes the active one.
    pane.active = pane.tabs.size() - 1;
    if (!folder.empty()) app.folders.tab_folders[id] = folder;
    app.project.dirty = true;
    app.refresh_file_tree(cx);
    // Derived from the name, so it must come after the name was made unique. The id is recorded
    // and the insert sent before any text change is announced for this Paper.
    const Uuid paper_id = paper_id_for_name(name);
    app.collab.paper_ids[name] = paper_id;
    app.send_doc_op(doc_op::PaperInsert{paper_id, name, std::nullopt});
    if (!source.empty()) app.on_paper_text_changed(paper, cx);
    cx.notify();
    return json::Value(json::Object{{"name", name}});
}

void run_paper_tool(VantorApp& app, R::PaperRender& k, mcp::BridgeReplySender& reply, ui::Context<VantorApp>& cx) {
    auto paper = paper_named(app.workspace, k.name);
    if (!paper) {
        reply.send(Err(no_paper_message(k.name)));
        return;
    }
    // Refused here, before any compile job is built, because render_paper treats a format it does
    // not know as PNG.
    if (k.format != "png" && k.format != "svg" && k.format != "pdf") {
        reply.send(Err("Unknown format " + k.format));
        return;
    }
    PaperRenderJob job;
    // A local size_t for the call to fill, copied afterwards into the job's uint64_t field.
    size_t prelude_length = 0;
    // Reads the Paper and the theme setting now, on the calling thread; the background task sees
    // only the resulting job.
    PaperCompileJob compile = app.paper_compile_job(paper->read(), *plot_theme_setting(cx.app()), &prelude_length,
                                                    nullptr, &job.prelude_diagnostics);
    job.page = k.page;
    job.source = std::move(compile.document);
    job.paper_files = std::move(compile.sources);
    job.resource_files = std::move(compile.files);
    job.format = k.format;
    job.output_path = k.path;
    job.prelude_length = prelude_length;
    job.inline_bytes = k.inline_image;
    // The task holds the compiler, so the helper outlives the window until
    // the render ends.
    auto compiler = app.paper_compiler_handle();
    // The task runs on after this function returns, so it must own the sender. From here on reply
    // is moved from and must not be used.
    auto sender = std::make_shared<mcp::BridgeReplySender>(std::move(reply));
    cx.app()
        .background()
        .spawn("paper_render", [compiler, sender, job = std::move(job)] { sender->send(render_paper(*compiler, job)); })
        .detach();
}

void run_paper_tool(VantorApp& app, R::PaperExport& k, mcp::BridgeReplySender& reply, ui::Context<VantorApp>& cx) {
    auto paper = paper_named(app.workspace, k.name);
    if (!paper) {
        reply.send(Err(no_paper_message(k.name)));
        return;
    }
    if (k.format != "typ" && k.format != "pdf") {
        reply.send(Err("Unknown export format " + k.format + " (expected 'typ' or 'pdf')"));
        return;
    }
    size_t prelude_length = 0;
    std::vector<PaperDiagnostic> prelude_diagnostics;
    PaperCompileJob compile =
        app.paper_compile_job(paper->read(), *plot_theme_setting(cx.app()), &prelude_length, nullptr, &prelude_diagnostics);
    // The Typst text needs no compiler: the document, prelude included, is written and answered at
    // once, even if it would not compile.
    if (k.format == "typ") {
        if (auto written = platform::write_file_atomic(k.path, compile.document); !written)
            reply.send(Err("Write failed: " + written.message()));
        else
            reply.send(json::Value(json::Object{{"path", k.path}}));
        return;
    }
    // The compile result and the diagnostics are moved, not copied, so neither may be read after
    // this. The path is copied, since k belongs to the caller.
    ExportJob job{std::move(compile.document), std::move(compile.sources), std::move(compile.files), k.path,
                  prelude_length, std::move(prelude_diagnostics)};
    auto compiler = app.paper_compiler_handle();
    auto sender = std::make_shared<mcp::BridgeReplySender>(std::move(reply));
    cx.app()
        .background()
        .spawn("paper_export", [compiler, sender, job = std::move(job)] { sender->send(export_pdf(*compiler, job)); })
        .detach();
}

}  // namespace vantorix
