#include "src/assistant/profile_tools.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "datatable/profile/profile.h"
#include "datatable/profile/quick_info.h"
#include "datatable/profile/table_profile.h"
#include "src/app/app_state.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/tool_sheet.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using mcp::ReplyResult;
namespace profile = datatable::profile;

// The most columns data_quick_info reports unless told which.
constexpr size_t kQuickInfoColumns = 12;

struct ProfiledSheet {
    std::vector<std::string> names;
    TextRows rows;
    // Every row of the sheet, the header row of a data set not counted,
    // however many of them `rows` holds.
    uint64_t total = 0;
};

// The sheet's column names and its first `max_rows` rows of texts: a Data
// View's from its relation (its loaded window is only what the grid shows),
// any other sheet's as the grid reads them. A data set's row 0 is its
// header row, the column names themselves: profiled as a value it would
// make every numeric column mixed, so it is left out.
platform::Result<ProfiledSheet> read_sheet(const VantorApp& app, ui::App&, const mcp::OptText& name,
                                           uint64_t max_rows = std::numeric_limits<uint64_t>::max()) {
    auto sheet = app.find_tool_sheet(name);
    if (!sheet) return platform::Err(plain_sheet_not_found_message(name));
    ProfiledSheet out;
    const DataTable& t = sheet->read();
    out.names = tool_column_names(t);
    const bool header = t.data.dataset && !t.data.dataset->column_names.empty();
    const bool whole = max_rows == std::numeric_limits<uint64_t>::max();
    // A formula cell is profiled by the value it computed, as the computing
    // tools read it.
    auto rows = tool_sheet_rows(t, whole ? max_rows : max_rows + (header ? 1 : 0));
    if (!rows) return platform::Err("Sheet '" + name.value_or("") + "': its Data View data cannot be read: " + rows.message());
    out.rows = std::move(*rows);
    // A column typed right of the sheet's own ones (AC1 of a typed sheet of
    // 26 columns, a header over formulas beside a data set's) is listed by
    // the grid and read by the computing tools: it is profiled with them.
    add_typed_columns(t, out.names, out.rows, FormulaText::Value);
    out.total = sheet_row_total(t);
    if (header && !out.rows.empty()) {
        out.rows.erase(out.rows.begin());
        out.total = out.total > 0 ? out.total - 1 : 0;
    }
    return out;
}

// The table profile over the rows that decide the kinds (`sample`, at
// least 1), counting every row of the sheet.
platform::Result<profile::TableProfile> sheet_profile(const VantorApp& app, ui::App& ui_app, const mcp::OptText& name,
                                                      uint64_t sample, uint64_t top_k) {
    sample = std::max<uint64_t>(sample, 1);
    auto sheet = read_sheet(app, ui_app, name, sample);
    if (!sheet) return platform::Err(sheet.message());
    profile::TableProfile p = profile::profile_columns(sheet->names, sheet->rows, sample, std::max<uint64_t>(top_k, 1));
    p.n_rows = sheet->total;
    return p;
}

}  // namespace

ReplyResult run_sheet_tool(VantorApp& app, R::DataSchema& k, ui::Context<VantorApp>& cx) {
    auto profiled = sheet_profile(app, cx.app(), k.sheet, k.sample, 3);
    if (!profiled) return platform::Err(profiled.message());
    profile::TableProfile& p = *profiled;
    json::Object out;
    out["n_rows"] = p.n_rows;
    out["n_cols"] = p.n_cols;
    out["n_cols_reported"] = p.n_cols_reported;
    out["truncated"] = p.truncated;
    out["columns"] = column_schema_entries(std::move(p.columns));
    return json::Value(std::move(out));
}

ReplyResult run_sheet_tool(VantorApp& app, R::DataProfileSheet& k, ui::Context<VantorApp>& cx) {
    auto profiled = sheet_profile(app, cx.app(), k.sheet, k.sample, k.top_k);
    if (!profiled) return platform::Err(profiled.message());
    return table_profile_json(*profiled);
}

ReplyResult run_sheet_tool(VantorApp& app, R::DataProfileColumn& k, ui::Context<VantorApp>& cx) {
    auto found = app.find_tool_sheet(k.sheet);
    if (!found) return platform::Err(plain_sheet_not_found_message(k.sheet));
    auto sheet = read_sheet(app, cx.app(), k.sheet);
    if (!sheet) return platform::Err(sheet.message());
    // The names of the columns profiled, typed ones right of the sheet's
    // own included.
    const std::vector<std::string>& names = sheet->names;
    auto index = resolve_column_reference(k.column, names);
    // The profile carries the column's name: letters past the named
    // columns name none.
    if (!index || *index >= names.size()) return platform::Err("Column '" + k.column + "' not found");
    const std::string name = names[*index];
    std::vector<std::string> values = column_texts_at(sheet->rows, *index);
    profile::ColumnProfile p = profile::profile_column_values(name, values, std::max<uint64_t>(k.top_k, 1),
                                                              std::max<size_t>(values.size(), 1));
    json::Value out = column_profile_json(p);
    if (profile::is_numeric(p.dtype)) out.as_object()["sparkline"] = profile::text_histogram(parse_float_texts(values));
    return out;
}

ReplyResult run_sheet_tool(VantorApp& app, R::DataQuickInfo& k, ui::Context<VantorApp>& cx) {
    auto sheet = app.find_tool_sheet(k.sheet);
    if (!sheet) return platform::Err(plain_sheet_not_found_message(k.sheet));
    const std::vector<std::string> names = tool_column_names(sheet->read());
    std::vector<uint64_t> columns;
    for (const std::string& reference : k.columns) {
        auto index = resolve_column_reference(reference, names);
        if (!index) return platform::Err(index.message());
        columns.push_back(*index);
    }
    if (k.columns.empty())
        for (uint64_t c = 0; c < std::min(kQuickInfoColumns, names.size()); ++c) columns.push_back(c);
    if (columns.empty()) return platform::Err("Sheet has no columns");
    datatable::QuickInfo info = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        return t.is_data_view() ? datatable::profile_columns_in_duckdb(t, columns)
                                : datatable::profile_columns_in_memory(t, columns);
    });
    return json::Value(datatable::quick_info_report(info));
}

}  // namespace vantorix
