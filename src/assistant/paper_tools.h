// The assistant's Paper tools: list, read, write and create Papers, render
// one (a PNG or SVG page, or the whole PDF) and export one (its Typst text
// with the prelude, or a PDF). Renders and PDF exports compile on the
// background executor, each holding a handle on the window's compiler, and
// reply from there; every other outcome is replied at once.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "mcp/bridge/reply.h"
#include "mcp/bridge/request.h"
#include "platform/json/value.h"
#include "platform/ui/app.h"
#include "typst-doc/paper_compiler.h"
#include "typst-doc/paper_world.h"

namespace vantorix {

class VantorApp;

// The largest page a PNG render rasterises, in pixels at 2 pixels per point.
inline constexpr uint64_t kMaxRenderPixels = 100'000'000;

// [{"severity", "message", "start", "end"}] with `offset` taken off each
// range; a record without a range, or starting before the offset, has null
// positions, and an end before the offset becomes 0.
json::Value diagnostics_to_json(const std::vector<typst_doc::PaperDiagnostic>& diagnostics, uint64_t offset);

// What a render compiles and how it answers.
struct PaperRenderJob {
    std::optional<uint64_t> page;
    std::string source;  // the prelude, then the Paper's text
    std::vector<std::pair<std::string, std::string>> paper_files;
    std::vector<std::pair<std::string, typst_doc::SharedBytes>> resource_files;
    std::string format;  // "png", "svg" or "pdf"
    std::vector<typst_doc::PaperDiagnostic> prelude_diagnostics;
    std::optional<std::string> output_path;
    uint64_t prelude_length = 0;
    bool inline_bytes = true;
};

// The render's reply: {"format", "mime", "page_count", "byte_size",
// "diagnostics", then "path" or "write_error" with a path, "base64" when
// inline}, or {"ok": false, "diagnostics"} when the Paper does not compile,
// the page is out of range or cannot be rasterised. Never an error text.
json::Value render_paper(typst_doc::PaperCompiler& compiler, const PaperRenderJob& job);

mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::PaperList& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::PaperGetSource& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::PaperSetSource& k, ui::Context<VantorApp>& cx);
mcp::ReplyResult run_sheet_tool(VantorApp& app, mcp::BridgeRequest::PaperCreate& k, ui::Context<VantorApp>& cx);

// Replies at once, or hands the reply to the background compile.
void run_paper_tool(VantorApp& app, mcp::BridgeRequest::PaperRender& k, mcp::BridgeReplySender& reply,
                    ui::Context<VantorApp>& cx);
void run_paper_tool(VantorApp& app, mcp::BridgeRequest::PaperExport& k, mcp::BridgeReplySender& reply,
                    ui::Context<VantorApp>& cx);

}  // namespace vantorix
