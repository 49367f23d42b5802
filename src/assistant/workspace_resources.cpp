#include "src/assistant/workspace_resources.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "datatable/dataset/dataset.h"
#include "datatable/model/cell_texts.h"
#include "datatable/profile/table_profile.h"
#include "mcp/rpc/resources.h"
#include "platform/core/utf8.h"
#include "platform/json/writer.h"
#include "src/app/app_state.h"
#include "src/assistant/connection_tools.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/tool_sheet.h"

namespace vantorix {

namespace {

constexpr std::string_view kSheetPrefix = "vantorix://sheet/";
constexpr std::string_view kPlotsPart = "/plots/";
// The rows a preview shows at its head and at its tail.
constexpr uint64_t kPreviewEdge = 5;
constexpr uint64_t kSchemaRows = 1000;
constexpr uint64_t kProfileRows = 5000;
constexpr uint64_t kTopK = 3;

// A sheet's name as it stands in its URIs. Blanks are written %20; "%"
// and "/" are escaped too, so that the reader, which decodes every %XX
// and ends the name at the first "/", comes back to this very name.
std::string encode_name(std::string_view name) {
    std::string out;
    for (char c : name) {
        if (c == ' ') out += "%20";
        else if (c == '%') out += "%25";
        else if (c == '/') out += "%2F";
        else out.push_back(c);
    }
    return out;
}

std::optional<int> workspace_resources_hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// The two characters after a "%" as a byte: two hexadecimal digits, or "+"
// and one.
std::optional<char> percent_byte(char a, char b) {
    auto low = workspace_resources_hex_value(b);
    if (!low) return std::nullopt;
    if (a == '+') return static_cast<char>(*low);
    auto high = workspace_resources_hex_value(a);
    if (!high) return std::nullopt;
    return static_cast<char>(*high * 16 + *low);
}

// An unsigned 64-bit decimal with one optional leading "+".
std::optional<uint64_t> plot_id_number(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The first tab bearing the title (ASCII letters folded) decides: a tab of
// another kind hides a later sheet of the same title.
const Tab* sheet_tab_named(const Workspace& ws, std::string_view name) {
    const Tab* tab = tool_tab_named(ws, name);
    return tab && tab->sheet() ? tab : nullptr;
}

// Rows [first, end) of a sheet as cell texts: the stored text, else the
// data set's; a Data View's data rows fetched from its relation.
platform::Result<TextRows> sheet_rows_between(const DataTable& t, uint64_t first, uint64_t end) {
    const uint64_t cols = t.col_count();
    TextRows out(end > first ? end - first : 0, std::vector<std::string>(cols));
    if (out.empty() || cols == 0) return out;
    const datatable::Dataset* ds = t.data.dataset.get();
    if (ds && ds->lazy_source) {
        if (first == 0)
            for (uint64_t c = 0; c < cols; ++c) out[0][c] = datatable::dataset_cell_text(ds, 0, c);
        const uint64_t lo = std::max<uint64_t>(first, 1);
        if (lo < end) {
            const std::shared_ptr<datatable::LazySource>& source = ds->lazy_source;
            auto window = source->with_connection([&](duckdb_connection con) {
                return datatable::fetch_window_rows(con, *source, lo - 1, end - lo, datatable::WindowSelect{});
            });
            if (!window) return platform::Err(window.error().message);
            for (uint64_t i = 0; i < window->size() && lo + i < end; ++i) {
                datatable::TextRow& row = (*window)[i];
                row.resize(cols);
                out[lo + i - first] = std::move(row);
            }
        }
    } else if (ds) {
        for (uint64_t r = first; r < end; ++r)
            for (uint64_t c = 0; c < cols; ++c) out[r - first][c] = datatable::dataset_cell_text(ds, r, c);
    }
    const datatable::CellTextMap& texts = *t.content.cell_texts;
    for (uint64_t r = first; r < end; ++r)
        for (uint64_t c = 0; c < cols; ++c)
            if (auto it = texts.find(datatable::Cell{r, c}); it != texts.end()) out[r - first][c] = it->second;
    return out;
}

// A decoded name that is no UTF-8 matches no title; it is shown with each
// ill-formed sequence as U+FFFD, so the reply stays UTF-8.
std::string sheet_not_found(const std::string& decoded) {
    return "Sheet '" + platform::utf8_lossy(decoded) + "' not found";
}

std::string data_view_failure(const Tab& tab, const std::string& message) {
    return "Sheet '" + tab.name + "': its Data View data cannot be read: " + message;
}

mcp::ReplyResult preview(std::string_view uri, const Tab& tab) {
    const DataTable& t = tab.sheet()->read();
    const std::vector<std::string>& headers = t.view.column_names;
    const uint64_t total = sheet_row_total(t);
    auto head = tool_sheet_rows(t, std::min(total, kPreviewEdge));
    if (!head) return platform::Err(data_view_failure(tab, head.message()));
    std::string text = "**" + std::to_string(total) + " rows \u00d7 " + std::to_string(headers.size()) + " cols** (" +
                       tab.name + ")\n\n";
    text += range_to_markdown(headers, *head);
    if (total > 2 * kPreviewEdge) {
        auto tail = sheet_rows_between(t, total - kPreviewEdge, total);
        if (!tail) return platform::Err(data_view_failure(tab, tail.message()));
        text += "\n\u2026\n\n";
        text += range_to_markdown(headers, *tail);
    }
    return mcp::resource_contents(uri, "text/plain", std::move(text));
}

// The profile over the sheet's first `cap` rows, counting every row. A data
// set's row 0 is its header row, the column names themselves: profiled as a
// value it would make every numeric column mixed, so it is left out, as the
// data_schema and data_profile_sheet tools leave it out.
platform::Result<datatable::profile::TableProfile> capped_profile(const Tab& tab, uint64_t cap) {
    const DataTable& t = tab.sheet()->read();
    const bool header = t.data.dataset && !t.data.dataset->column_names.empty();
    auto rows = tool_sheet_rows(t, cap + (header ? 1 : 0));
    if (!rows) return platform::Err(data_view_failure(tab, rows.message()));
    uint64_t total = std::max<uint64_t>(sheet_row_total(t), rows->size());
    if (header && !rows->empty()) {
        rows->erase(rows->begin());
        --total;
    }
    datatable::profile::TableProfile p = datatable::profile::profile_columns(tool_column_names(t), *rows, cap, kTopK);
    p.n_rows = total;
    return p;
}

mcp::ReplyResult schema(std::string_view uri, const Tab& tab) {
    auto p = capped_profile(tab, kSchemaRows);
    if (!p) return platform::Err(p.message());
    json::Object out;
    out["sheet"] = tab.name;
    out["n_rows"] = static_cast<uint64_t>(p->n_rows);
    out["n_cols"] = static_cast<uint64_t>(p->n_cols);
    out["columns"] = column_schema_entries(std::move(p->columns));
    return mcp::resource_contents(uri, "text/plain", json::to_string(json::Value(std::move(out))));
}

mcp::ReplyResult profile(std::string_view uri, const Tab& tab) {
    auto p = capped_profile(tab, kProfileRows);
    if (!p) return platform::Err(p.message());
    return mcp::resource_contents(uri, "text/plain", profile_header_json(*p));
}

mcp::ReplyResult plot(const VantorApp& app, ui::App& ui_app, std::string_view uri, std::string_view name,
                      std::string_view id_text) {
    constexpr std::string_view kSvg = ".svg";
    if (id_text.size() >= kSvg.size() && id_text.substr(id_text.size() - kSvg.size()) == kSvg)
        id_text.remove_suffix(kSvg.size());
    auto id = plot_id_number(id_text);
    if (!id) return platform::Err("Invalid plot id in resource URI: " + std::string(uri));
    const std::string decoded = decode_resource_name(name);
    const Tab* tab = sheet_tab_named(app.workspace, decoded);
    if (!tab) return platform::Err(sheet_not_found(decoded));
    const DataTable& t = tab->sheet()->read();
    const datatable::EmbeddedPlot* placed = t.plots.find(*id);
    if (!placed) return platform::Err("Plot " + std::to_string(*id) + " not found");
    if (auto cached = t.plots.render_cache.find(*id); cached != t.plots.render_cache.end() && cached->second.svg)
        return mcp::resource_contents(uri, "image/svg+xml", *cached->second.svg);
    auto pixels = [](float size) -> uint32_t {
        if (!(size >= 1.0f)) return 1;
        if (size >= 4294967295.0f) return UINT32_MAX;
        return static_cast<uint32_t>(size);
    };
    auto svg = app.tool_plot_svg(t, *id, pixels(placed->width), pixels(placed->height), ui_app);
    if (!svg) return platform::Err(svg.message());
    return mcp::resource_contents(uri, "image/svg+xml", std::move(*svg));
}

mcp::ReplyResult sheet_resource(const VantorApp& app, ui::App& ui_app, std::string_view uri, std::string_view rest) {
    if (const size_t plots = rest.find(kPlotsPart); plots != std::string_view::npos)
        return plot(app, ui_app, uri, rest.substr(0, plots), rest.substr(plots + kPlotsPart.size()));
    const size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return platform::Err("Invalid resource URI: " + std::string(uri));
    const std::string decoded = decode_resource_name(rest.substr(0, slash));
    const std::string_view sub = rest.substr(slash + 1);
    const Tab* tab = sheet_tab_named(app.workspace, decoded);
    if (!tab) return platform::Err(sheet_not_found(decoded));
    if (sub == "preview") return preview(uri, *tab);
    if (sub == "profile") return profile(uri, *tab);
    if (sub == "schema") return schema(uri, *tab);
    return platform::Err("Unknown sheet sub-resource: " + std::string(sub) + " (expected preview / profile / schema)");
}

}  // namespace

json::Value list_workspace_resources(const Workspace& workspace) {
    json::Array entries;
    entries.push_back(mcp::resource_entry("vantorix://workspace", "Workspace",
                                     "List of every open sheet plus the active pointer.", "application/json"));
    entries.push_back(mcp::resource_entry("vantorix://selection", "Active selection",
                                     "Active sheet + cursor + selected range.", "application/json"));
    entries.push_back(mcp::resource_entry("vantorix://connections", "Warehouse connections",
                                     "Redacted listing of every persisted warehouse connection.", "application/json"));
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            if (!std::holds_alternative<tab_kind::Sheet>(tab.kind)) continue;
            const std::string base = std::string(kSheetPrefix) + encode_name(tab.name);
            entries.push_back(mcp::resource_entry(base + "/preview", tab.name + " preview",
                                             "Head/tail markdown preview of the sheet.", "text/markdown"));
            entries.push_back(mcp::resource_entry(base + "/profile", tab.name + " profile",
                                             "Full data_profile_sheet payload.", "application/json"));
            entries.push_back(mcp::resource_entry(base + "/schema", tab.name + " schema", "Inferred schema (data_schema).",
                                             "application/json"));
            for (const datatable::EmbeddedPlot& p : tab.sheet()->read().plots.list) {
                const std::string id = std::to_string(p.id);
                entries.push_back(mcp::resource_entry(
                    base + "/plots/" + id + ".svg", tab.name + " plot #" + id,
                    "Rendered SVG of the plot (reuses the same cache as the UI's 'Save to file' button).",
                    "image/svg+xml"));
            }
        }
    return json::Object{{"resources", std::move(entries)}};
}

std::string decode_resource_name(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size()) {
            if (auto byte = percent_byte(s[i + 1], s[i + 2])) {
                out.push_back(*byte);
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::string selection_resource_text(std::string_view title, const DataTable& sheet) {
    auto cell = [](const std::optional<datatable::Cell>& c) {
        return c ? json::Value(a1_cell_text(c->row, c->col)) : json::Value();
    };
    json::Object out;
    out["sheet"] = std::string(title);
    out["cursor"] = cell(sheet.view.cursor);
    out["selection"] = cell(sheet.view.selection_anchor);
    return json::to_string(json::Value(std::move(out)));
}

mcp::ReplyResult read_workspace_resource(const VantorApp& app, ui::App& ui_app, std::string_view uri) {
    const Workspace& ws = app.workspace;
    if (uri == "vantorix://connections")
        return mcp::resource_contents(uri, "text/plain", json::to_string(tool_connections_list(app.sql.connections)));
    if (uri == "vantorix://workspace") {
        const Tab* active = ws.active_tab();
        json::Object out;
        out["active"] = active ? active->name : std::string();
        out["sheets"] = workspace_resource_entries(ws);
        return mcp::resource_contents(uri, "text/plain", json::to_string(json::Value(std::move(out))));
    }
    if (uri == "vantorix://selection") {
        const Tab* active = ws.active_tab();
        if (active && active->sheet())
            return mcp::resource_contents(uri, "text/plain", selection_resource_text(active->name, active->sheet()->read()));
        json::Object out;
        out["sheet"] = active ? active->name : std::string();
        out["cursor"] = json::Value();
        out["selection"] = json::Value();
        return mcp::resource_contents(uri, "text/plain", json::to_string(json::Value(std::move(out))));
    }
    if (uri.size() >= kSheetPrefix.size() && uri.substr(0, kSheetPrefix.size()) == kSheetPrefix)
        return sheet_resource(app, ui_app, uri, uri.substr(kSheetPrefix.size()));
    return platform::Err("Unknown resource URI: " + std::string(uri));
}

}  // namespace vantorix
