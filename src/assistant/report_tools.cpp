#include "src/assistant/report_tools.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "datatable/profile/table_profile.h"
#include "platform/core/atomic_write.h"
#include "src/app/app_state.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/tool_sheet.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using mcp::ReplyResult;
namespace profile = datatable::profile;

// The profile looks at the leading rows only; the preview shows five.
constexpr size_t kReportProfileRows = 5000;
constexpr size_t kReportTopK = 3;
constexpr size_t kReportPreviewRows = 5;
// Every plot is drawn afresh at one size, whatever its box on the sheet.
constexpr uint32_t kReportPlotWidth = 700;
constexpr uint32_t kReportPlotHeight = 450;

std::string join(const std::vector<std::string>& texts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += separator;
        out += texts[i];
    }
    return out;
}

const DataTable* sheet_titled(const Workspace& ws, const std::string& title) {
    const Tab* tab = tool_tab_named(ws, title);
    return tab && tab->sheet() ? &tab->sheet()->read() : nullptr;
}

// The bytes of the UTF-8 character that starts at `i`: its lead byte and
// the continuation bytes after it.
size_t utf8_length_at(std::string_view text, size_t i) {
    size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    return n;
}

}  // namespace

std::string macro_identifier(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                          c == '$';
        out += kept ? static_cast<char>(c) : '_';
        i += c < 0x80 ? 1 : utf8_length_at(name, i);
    }
    // A reserved word is no function name: "function delete() {" would stop
    // the whole script, every other macro with it, at its first run.
    static constexpr std::string_view kReserved[] = {
        "await",    "break",   "case",      "catch",   "class",    "const",      "continue", "debugger",
        "default",  "delete",  "do",        "else",    "enum",     "export",     "extends",  "false",
        "finally",  "for",     "function",  "if",      "implements", "import",   "in",       "instanceof",
        "interface", "let",    "new",       "null",    "package",  "private",    "protected", "public",
        "return",   "static",  "super",     "switch",  "this",     "throw",      "true",     "try",
        "typeof",   "var",     "void",      "while",   "with",     "yield"};
    if (out.empty() || (out[0] >= '0' && out[0] <= '9') ||
        std::find(std::begin(kReserved), std::end(kReserved), out) != std::end(kReserved))
        out.insert(out.begin(), '_');
    return out;
}

ReplyResult run_sheet_tool(VantorApp& app, R::ReportSnapshot& k, ui::Context<VantorApp>& cx) {
    auto sheet = read_tool_sheet_columns(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    const std::vector<std::string>& headers = sheet->column_names;
    const TextRows& rows = sheet->rows;
    std::string md = "# " + sheet->sheet + "\n\n";
    md += std::to_string(rows.size()) + " rows \u00d7 " + std::to_string(headers.size()) + " cols\n\n";

    // A loaded sheet's row 0 shows its column names: profiled as a value it
    // would make every numeric column mixed, so the profile starts below it.
    const DataTable* table = sheet_titled(app.workspace, sheet->sheet);
    const bool header_row = table && table->data.dataset && !table->data.dataset->column_names.empty();
    const size_t skip = header_row && !rows.empty() ? 1 : 0;
    const size_t profiled_rows = std::min(rows.size() - skip, kReportProfileRows);
    const TextRows sample(rows.begin() + static_cast<std::ptrdiff_t>(skip),
                          rows.begin() + static_cast<std::ptrdiff_t>(skip + profiled_rows));
    const profile::TableProfile p = profile::profile_columns(headers, sample, kReportProfileRows, kReportTopK);
    TextRows schema;
    for (const profile::ColumnProfile& c : p.columns)
        schema.push_back({c.name, std::string(profile::kind_text(c.dtype)), std::to_string(c.n_total),
                          std::to_string(c.n_null), std::to_string(c.n_distinct), join(c.samples, ", ")});
    md += "## Schema\n\n";
    md += range_to_markdown({"column", "type", "n", "n_null", "n_distinct", "samples"}, schema);
    md += "\n";

    md += "\n## Preview\n\n";
    const TextRows preview(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(std::min(rows.size(), kReportPreviewRows)));
    md += range_to_markdown(headers, preview);

    if (k.include_plots && table && !table->plots.list.empty()) {
        md += "\n## Plots\n\n";
        for (const datatable::EmbeddedPlot& plot : table->plots.list) {
            md += "### Plot " + std::to_string(plot.id) + "\n\n";
            auto svg = app.tool_plot_svg(*table, plot.id, kReportPlotWidth, kReportPlotHeight, cx.app());
            md += svg ? *svg + "\n\n" : std::string("_(render failed)_\n\n");
        }
    }

    if (k.path) {
        // Never half-replaces the file: a failed write keeps the old one.
        if (auto written = platform::write_file_atomic(*k.path, md); !written)
            return platform::Err("Failed to write '" + *k.path + "': " + written.message());
    }
    json::Object out;
    out["sheet"] = sheet->sheet;
    out["markdown"] = std::move(md);
    out["path"] = k.path ? json::Value(*k.path) : json::Value();
    return json::Value(std::move(out));
}

ReplyResult run_sheet_tool(VantorApp& app, R::ReportSaveMacro& k, ui::Context<VantorApp>& cx) {
    const std::string identifier = macro_identifier(k.name);
    const std::string function = "function " + identifier + "() {\n" + k.js_body + "\n}\n";
    std::string& source = app.macros.source;
    source = source.empty() ? function : source + "\n\n" + function;
    // An open editor holds its own copy, which its next edit would write
    // over the source: it takes the new script now.
    if (app.macros.script_input && app.macros.script_input->read().text() != source) {
        const std::string text = source;
        app.macros.script_input->update(cx.app(), [&](widgets::CodeInput& input, ui::Context<widgets::CodeInput>& icx) {
            input.set_text(text, icx);
        });
    }
    std::vector<projectdef::MacroRecord>& records = app.project.kept.macros;
    projectdef::MacroRecord record;
    record.name = k.name;
    record.description = k.description;
    record.trigger = projectdef::MacroTrigger{};
    record.enabled = true;
    record.function = identifier;
    records.push_back(std::move(record));
    // The new function and record are unsaved work: closing asks first.
    app.project.dirty = true;
    cx.notify();
    json::Object out;
    out["name"] = k.name;
    out["function"] = identifier;
    out["macro_index"] = static_cast<uint64_t>(records.size() - 1);
    return json::Value(std::move(out));
}

}  // namespace vantorix
