// The executor of assistant requests: one BridgeRequest in, one reply out,
// on the UI thread inside an update of the window. The workspace, sheet
// reading and cell writing tools run here, the profiling and sheet edit
// tools through their own modules; every other kind answers that it is not
// available yet.
#include <algorithm>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "datatable/dataset/dataset.h"
#include "datatable/model/cell_texts.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/commit.h"
#include "mcp/a1.h"
#include "mcp/bridge/request.h"
#include "platform/core/log.h"
#include "sheetcore/text_space.h"
#include "src/app/app_state.h"
#include "src/assistant/connection_tools.h"
#include "src/assistant/paper_tools.h"
#include "src/assistant/profile_tools.h"
#include "src/assistant/report_tools.h"
#include "src/assistant/resource_tools.h"
#include "src/assistant/sheet_edit_tools.h"
#include "src/assistant/sheet_sql.h"
#include "src/assistant/sheet_tools.h"
#include "src/assistant/stat_tools.h"
#include "src/assistant/tool_records.h"
#include "src/assistant/tool_sheet.h"
#include "src/assistant/transform_tools.h"
#include "src/assistant/workspace_resources.h"

namespace vantorix {

namespace {

using mcp::BridgeRequest;
using mcp::OptText;
using mcp::ReplyResult;
using R = BridgeRequest;

// The most rows one read returns, and the most one Data View fetch asks for.
constexpr uint64_t kReadRowCap = 2000;
// The position of a name is the value of `request.tag()` for its kind, so the order here must
// follow the order of the kinds in BridgeRequest. A new kind needs its name at the matching place.
constexpr std::string_view kToolNames[] = {
    "workspace_list_sheets", "workspace_create_sheet", "resolve_sheet", "data_schema", "data_profile_sheet",
    "data_profile_column", "data_quick_info", "data_preview", "data_read_range", "data_get_cell",
    "edit_write_cells", "edit_evaluate_formula", "workspace_get_active_context", "run_sql", "edit_insert_rows",
    "edit_delete_rows", "edit_insert_col", "edit_delete_cols", "transform_sort", "edit_clear_range",
    "edit_rename_column", "edit_set_col_widths", "edit_merge_cells", "edit_unmerge_cells", "edit_format_range",
    "edit_set_validation", "edit_clear_validation", "data_list_validations", "plot_list", "plot_create",
    "plot_update", "plot_export", "plot_render_preview", "plot_suggest", "plot_delete", "paper_list",
    "paper_get_source", "paper_set_source", "paper_create", "paper_render", "paper_export", "resource_list",
    "resource_add", "resource_rename", "resource_delete", "resources/list", "resources/read", "stat_run_sql",
    "stat_summary", "stat_correlate", "stat_regress", "stat_test", "stat_outliers", "transform_bin",
    "workspace_duplicate_sheet", "workspace_delete_sheet", "workspace_rename_sheet", "workspace_import_file",
    "workspace_export_sheet", "transform_sql", "connections_list", "connections_list_schemas",
    "connections_list_tables", "connections_run_sql", "connections_materialize", "report_snapshot",
    "report_save_macro", "stat_survival",
};
// Only the count is checked: a missing or extra name stops the build, while two swapped names
// compile and put the wrong tool in the failure messages.
static_assert(std::size(kToolNames) == mcp::kBridgeKinds);

// The plot tools run in the plots' own module.
template <class K>
constexpr bool kIsPlotTool = std::is_same_v<K, R::PlotList> || std::is_same_v<K, R::PlotCreate> ||
                             std::is_same_v<K, R::PlotUpdate> || std::is_same_v<K, R::PlotExport> ||
                             std::is_same_v<K, R::PlotRenderPreview> || std::is_same_v<K, R::PlotSuggest> ||
                             std::is_same_v<K, R::PlotDelete>;

// Answers of this executor go out through here, except those of the plot, paper and connection
// query tools, which send their own.
void reply(BridgeRequest& request, ReplyResult result) { request.reply.send(std::move(result)); }
// Returns nothing, like `reply`, so that a handler can refuse and leave in one statement: `return
// fail(...)`.
void fail(BridgeRequest& request, std::string message) { reply(request, platform::Err(std::move(message))); }

// The computed value's text of a cell, when the sheet holds one.
std::optional<std::string> computed_text(const DataTable& t, uint64_t row, uint64_t col) {
    // The key is the cell's grid row and column, the same coordinates that `cell_texts` uses, so a
    // caller working in a window must add the window's start first.
    auto v = t.content.cell_values->find(datatable::Cell{row, col});
    if (v == t.content.cell_values->end()) return std::nullopt;
    return cell_value_text(v->second, *t.content.formula_result_strings);
}

// Given to `workspace_entries` to measure each listed sheet, with the app argument ignored. The
// two counts are the ones data_preview and data_read_range take as their bounds, so listing and
// reading agree.
SheetSize sheet_size(const SheetHandle& sheet, ui::App&) {
    const DataTable& t = sheet.read();
    return SheetSize{sheet_row_total(t), listed_col_count(t)};
}

// The texts of grid rows [first, first + count) and columns [c0, c0 + ncols)
// as `read_columns` gives them, reading only those rows: stored texts over
// the data set's rows. A Data View's rows outside its loaded window come
// from its source, fetched here at most kReadRowCap rows at a time; its
// derived columns are computed by DuckDB for the rows read, as the grid
// shows them; a derived column DuckDB cannot compute fails the read.
platform::Result<TextRows> read_window(const DataTable& t, uint64_t first, uint64_t count, uint64_t c0,
                                       uint64_t ncols) {
    // The result has its full size from the start, filled with empty strings. Cells that no later
    // step fills stay empty, and callers may index any row below `count` and any column below
    // `ncols`.
    TextRows out(count, std::vector<std::string>(ncols));
    if (count == 0 || ncols == 0) return out;
    // Derived columns are computed first, so that a failure ends the read before the source is
    // asked for rows. Their texts are put in place further down, once the data set's rows are in.
    auto derived = derived_column_texts(t, first, count, c0, ncols);
    if (!derived) return platform::Err(derived.message());
    const uint64_t end = first + count;
    const datatable::Dataset* ds = t.data.dataset.get();
    // Takes grid rows, not positions in `out`; the shift by `first` happens inside. The rows [r0,
    // r1) must lie within [first, end).
    auto fill_from_dataset = [&](uint64_t r0, uint64_t r1) {
        for (uint64_t r = r0; r < r1; ++r)
            for (uint64_t c = 0; c < ncols; ++c) out[r - first][c] = datatable::dataset_cell_text(ds, r, c0 + c);
    };
    // Grid row 0 of a Data View is read from the data set itself, and the source's rows begin at
    // grid row 1. Reading rows 0 to 4 therefore takes row 0 here and then asks the source for 4
    // rows from its position 0.
    if (ds && ds->lazy_source) {
        if (first == 0) fill_from_dataset(0, 1);
        const uint64_t lo = std::max<uint64_t>(first, 1);
        const uint64_t loaded_end = ds->first_window_row + ds->rows.size();
        // The loaded window serves the read only when it covers all of it. With grid rows 1 to 500
        // loaded, a read of rows 400 to 599 goes to the source for all 200 rows. When only row 0
        // was asked for, `lo` equals `end` and the loop below does nothing.
        if (lo < end && lo >= ds->first_window_row && end <= loaded_end) {
            fill_from_dataset(lo, end);
        } else {
            // A span of 4500 rows would be fetched as 2000, 2000 and 500. `start` is below `end`
            // inside the loop, so the unsigned subtraction for the limit cannot wrap.
            for (uint64_t start = lo; start < end; start += kReadRowCap) {
                const uint64_t limit = std::min(kReadRowCap, end - start);
                // The rows are used as soon as the call returns, so the update on the UI thread
                // waits for the source here. `start - 1` turns the grid row into the source's row.
                std::vector<datatable::TextRow> rows = datatable::fetch_window_task(ds->lazy_source, start - 1, limit);
                // The source may return fewer rows, or rows with fewer columns, than asked: those
                // cells stay empty. Rows beyond the limit are ignored, which keeps the writes
                // inside `out`.
                for (uint64_t i = 0; i < rows.size() && i < limit; ++i)
                    for (uint64_t c = 0; c < ncols; ++c)
                        if (c0 + c < rows[i].size()) out[start + i - first][c] = std::move(rows[i][c0 + c]);
            }
        }
    } else if (ds) {
        fill_from_dataset(first, end);
    }
    // The order of the layers decides which text wins: derived columns replace the data set's
    // text, and the stored texts below replace both. This loop relies on each column lying in the
    // window and holding `count` texts.
    for (DerivedColumnTexts& column : *derived)
        for (uint64_t r = 0; r < count; ++r) out[r][column.col - c0] = std::move(column.texts[r]);
    const datatable::CellTextMap& texts = *t.content.cell_texts;
    // Takes the shorter of two ways to the same result. A window of 10 rows by 5 columns makes 50
    // lookups even in a sheet with 100000 stored texts; one of 2000 by 20 in a sheet with 300
    // texts walks those 300 instead of making 40000 lookups.
    if (count * ncols <= texts.size()) {
        for (uint64_t r = 0; r < count; ++r)
            for (uint64_t c = 0; c < ncols; ++c)
                if (auto it = texts.find(datatable::Cell{first + r, c0 + c}); it != texts.end()) out[r][c] = it->second;
    } else {
        // The test `cell.col >= c0` must come before the subtraction: the columns are unsigned,
        // and a cell left of the window would otherwise wrap to a huge number.
        for (const auto& [cell, text] : texts)
            if (cell.row >= first && cell.row < end && cell.col >= c0 && cell.col - c0 < ncols)
                out[cell.row - first][cell.col - c0] = text;
    }
    return out;
}

// The names over the grid's columns [0, n): the sheet's column names, a
// derived column's name, else the column's letters. A typed sheet names
// its first 26 columns; one inserted among them pushes the last past the
// names, where it still needs its header: without it the Markdown table
// drops that column and the CSV's rows are longer than its header.
std::vector<std::string> window_column_names(const DataTable& t, uint64_t n) {
    // Copies no more than `n` names and no more than there are, so a sheet with fewer names than
    // columns does not read past the end.
    std::vector<std::string> names(t.view.column_names.begin(),
                                   t.view.column_names.begin() + std::min<uint64_t>(n, t.view.column_names.size()));
    // Adds names until there are exactly `n`. With 26 names and `n` = 27, only column 26 comes
    // here, and it gets its derived name or, failing that, its letters.
    for (uint64_t c = names.size(); c < n; ++c) {
        auto d = t.data.derived_columns->find(c);
        names.push_back(d != t.data.derived_columns->end() ? d->second.name : datatable::column_label(c));
    }
    return names;
}

// With `values`, formula texts of the window become their computed values
// where the sheet holds one.
void show_values(const DataTable& t, TextRows& rows, uint64_t first, uint64_t c0) {
    // `first` and `c0` must be the values the rows were read with, since they turn positions in
    // `rows` back into grid cells. A shifted pair would put another cell's result in place of the
    // formula.
    for (uint64_t r = 0; r < rows.size(); ++r)
        for (uint64_t c = 0; c < rows[r].size(); ++c) {
            std::string& text = rows[r][c];
            // Only texts beginning with '=' are looked up. A formula without a computed value
            // keeps its own text, so the reader sees the formula and not a blank.
            if (text.empty() || text.front() != '=') continue;
            if (auto value = computed_text(t, first + r, c0 + c)) text = std::move(*value);
        }
}

}  // namespace

// Reads through the sheet's own `cell_input_text`, one cell at a time, where `read_window` layers
// the texts itself and fetches from a source. The rows are [first, end) and the columns [0, n); an
// `end` at or below `first` gives an empty list.
std::vector<std::vector<std::string>> grid_cell_texts(const DataTable& sheet, uint64_t first, uint64_t end,
                                                      uint64_t n) {
    std::vector<std::vector<std::string>> out;
    for (uint64_t r = first; r < end; ++r) {
        std::vector<std::string> row;
        row.reserve(n);
        for (uint64_t c = 0; c < n; ++c) row.push_back(sheet.cell_input_text(r, c));
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<SheetHandle> VantorApp::find_tool_sheet(const std::optional<std::string>& name) const {
    // Without a name the active sheet is meant. With a name that matches no sheet the result is
    // empty and never the active sheet, so a mistyped name cannot redirect a tool; the callers
    // turn the empty result into their own message.
    if (!name) return active_sheet();
    // A tab of another kind bearing the name does not end the search.
    const Tab* tab = tool_tab_named(workspace, *name, [](const Tab& t) { return t.sheet() != nullptr; });
    if (!tab) return std::nullopt;
    return *tab->sheet();
}

void VantorApp::create_rows_sheet(const std::string& name, std::vector<std::string> columns,
                                  std::vector<std::vector<std::string>> rows, ui::Context<VantorApp>& cx) {
    // The columns and rows are moved into a data set that is const from then on and shared with
    // the sheet by pointer, so the rows are not copied when it is loaded below.
    auto dataset = std::make_shared<const datatable::Dataset>(
        datatable::Dataset::from_rows(name, std::move(columns), std::move(rows)));
    SheetHandle sheet = append_sheet_tab(name, cx);
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        t.load_dataset(dataset);
        // Cleared after the load, so that filling the new sheet does not count as an edit by the
        // user.
        t.edit.modified = false;
    });
    // Taken once the rows are in: the mark records the loaded state as the one to compare later
    // changes with. Taken before the load, it would describe the sheet while it was still empty.
    project.saved_change_counters[sheet.id()] = sheet.read().save_mark();
    Pane& pane = workspace.panes[workspace.active_pane];
    // Relies on `append_sheet_tab` having put the new tab last in the active pane. The formula
    // bars are synced only after this, so that they follow the new active tab.
    pane.active = pane.tabs.size() - 1;
    // The sheet itself counts as unmodified, but the project has gained a tab and so differs from
    // its saved state.
    project.dirty = true;
    sync_fx_bars(cx);
    rebuild_sheet_registries(false, cx);
    refresh_file_tree(cx);
}

// A tool that throws (out of memory, a failing library call) answers with
// the failure and the window goes on: thrown out of the request loop's
// task, the exception would end the application and the user's unsaved
// work with it.
void VantorApp::execute_bridge_request(mcp::BridgeRequest request, ui::Context<VantorApp>& cx) try {
    ui::App& app = cx.app();
    // The visitor is instantiated once per kind, and `if constexpr` keeps only the matching
    // branch, so a branch may use fields that other kinds lack. `k` is a non-const reference into
    // the request. A `return` inside ends the visitor after the tool has answered.
    std::visit(
        [&](auto& k) {
            using K = std::decay_t<decltype(k)>;
            if constexpr (std::is_same_v<K, R::WorkspaceListSheets>) {
                const Tab* active = workspace.active_tab();
                reply(request, json::Value(workspace_entries(workspace, active ? active->name : std::string(), app,
                                                             sheet_size)));
            } else if constexpr (std::is_same_v<K, R::WorkspaceGetActiveContext>) {
                // The active tab may be absent or of another kind. Its name is reported whenever
                // there is a tab, while cursor and selection keep their default values unless the
                // tab is a sheet.
                const Tab* active = workspace.active_tab();
                json::Object out;
                out["sheet"] = active ? active->name : std::string();
                json::Value cursor, selection;
                if (active && active->sheet()) {
                    const DataTable& t = active->sheet()->read();
                    // `selection` carries only the anchor, the cursor being the opposite corner:
                    // an anchor at B2 with the cursor at D5 gives selection "B2" and cursor "D5".
                    // An anchor on the cursor's own cell is one selected cell and is not reported.
                    if (t.view.cursor) {
                        cursor = a1_cell_text(t.view.cursor->row, t.view.cursor->col);
                        if (t.view.selection_anchor && !(*t.view.selection_anchor == *t.view.cursor))
                            selection = a1_cell_text(t.view.selection_anchor->row, t.view.selection_anchor->col);
                    }
                }
                out["cursor"] = std::move(cursor);
                out["selection"] = std::move(selection);
                reply(request, json::Value(std::move(out)));
            } else if constexpr (std::is_same_v<K, R::WorkspaceCreateSheet>) {
                std::string wanted;
                if (k.name) {
                    wanted = *k.name;
                } else {
                    // The counter moves on with each unnamed sheet, even if the name it gives is
                    // then changed to be unique.
                    wanted = "Sheet " + std::to_string(++workspace.sheet_counter);
                }
                // The final name may differ from the one asked for, so the reply returns it; the
                // assistant must use that one in later requests.
                std::string name = workspace.unique_name_ignoring_ascii_case(wanted);
                append_sheet_tab(name, cx);
                Pane& pane = workspace.panes[workspace.active_pane];
                // A sheet created without `activate` is still appended and registered, but the
                // pane's active tab and the focus stay where the user left them.
                if (k.activate) {
                    pane.active = pane.tabs.size() - 1;
                    focus_active_sheet = true;
                    sync_fx_bars(cx);
                }
                rebuild_sheet_registries(false, cx);
                refresh_file_tree(cx);
                cx.notify();
                reply(request, json::Value(json::Object{{"name", name}, {"active", k.activate}}));
            } else if constexpr (std::is_same_v<K, R::ResolveSheet>) {
                auto sheet = find_tool_sheet(k.sheet);
                if (!sheet) return fail(request, sheet_not_found_message(k.sheet));
                std::string name;
                // Goes from the sheet back to its tab, because the request may have named no sheet
                // at all. The first tab holding the same sheet gives the name; once it is set, the
                // later tabs no longer match.
                for (const Pane& pane : workspace.panes)
                    for (const Tab& tab : pane.tabs)
                        if (name.empty() && tab.sheet() && *tab.sheet() == *sheet) name = tab.name;
                reply(request, json::Value(json::Object{{"name", name}, {"type", "Table"}}));
            } else if constexpr (std::is_same_v<K, R::SheetRunSql>) {
                fail(request, "run_sql is not supported for sheet '" + k.sheet + "'");
            } else if constexpr (std::is_same_v<K, R::McpResourcesList>) {
                reply(request, list_workspace_resources(workspace));
            } else if constexpr (std::is_same_v<K, R::McpResourceRead>) {
                reply(request, read_workspace_resource(*this, app, k.uri));
            } else if constexpr (std::is_same_v<K, R::DataPreview>) {
                auto sheet = find_tool_sheet(k.sheet);
                if (!sheet) return fail(request, plain_sheet_not_found_message(k.sheet));
                const DataTable& t = sheet->read();
                const uint64_t total = sheet_row_total(t);
                const uint64_t cols = listed_col_count(t);
                const std::vector<std::string> names = window_column_names(t, cols);
                // A request for 0 rows is read as 1, so the head has a row whenever the sheet has
                // one.
                const uint64_t asked = std::max<uint64_t>(k.n, 1);
                // A preview holds at most kReadRowCap rows: with a tail, the
                // head and the tail share them.
                uint64_t n = std::min(asked, kReadRowCap);
                // With 5000 rows and 1500 asked for, head and tail would need 3000, so each gets
                // 1000. With 900 asked for they need 1800, and `n` stays. With 2500 rows and 1500
                // asked for there is no tail to share with, and the head keeps 1500. Testing `n <
                // total` first keeps `total - n` from wrapping.
                if (n < total && n < total - n && 2 * n > kReadRowCap) n = kReadRowCap / 2;
                std::string text = "**" + std::to_string(total) + " rows \u00d7 " + std::to_string(names.size()) +
                                   " cols**\n\n### Head\n\n";
                auto head = read_window(t, 0, std::min(n, total), 0, cols);
                if (!head) return fail(request, "data_preview: " + head.message());
                text += range_to_markdown(names, *head);
                // A tail is shown only if at least one row lies between it and the head, so no row
                // appears twice. With `n` = 10, a sheet of 21 rows shows rows 0 to 9 and 11 to 20;
                // a sheet of 20 shows the head and the note below.
                if (n < total && n < total - n) {
                    auto tail = read_window(t, total - n, n, 0, cols);
                    if (!tail) return fail(request, "data_preview: " + tail.message());
                    text += "\n### Tail\n\n";
                    text += range_to_markdown(names, *tail);
                } else if (n < total) {
                    text += "\n_(only " + std::to_string(total) + " rows total)_\n";
                }
                // `n` is below `asked` only if the cap or the sharing cut it. When the whole sheet
                // fits, as with 5000 asked for and 1000 rows present, nothing was withheld and the
                // note is left out.
                if (n < asked && n < total)
                    text += "\n_(truncated: true \u2014 n = " + std::to_string(asked) + " is over the limit of " +
                            std::to_string(kReadRowCap) + " rows a preview holds; showing " + std::to_string(n) +
                            (n < total - n ? " rows of the head and of the tail" : " rows") +
                            " \u2014 use data_read_range with offset to page)_\n";
                reply(request, json::Value(std::move(text)));
            } else if constexpr (std::is_same_v<K, R::DataReadRange>) {
                auto sheet = find_tool_sheet(k.sheet);
                if (!sheet) return fail(request, sheet_not_found_message(k.sheet));
                const DataTable& t = sheet->read();
                const uint64_t total = sheet_row_total(t);
                const uint64_t cols = listed_col_count(t);
                // All bounds are half-open and start as the whole sheet, from which a range then
                // narrows them. The offset counts from the range's first row and leaves the end
                // where it is.
                uint64_t c0 = 0, end_col = cols, first_row = k.offset, end_row = total;
                if (!ascii_iequals(k.range, "all")) {
                    auto range = mcp::a1::parse_range(k.range);
                    if (!range) return fail(request, "Invalid range: '" + k.range + "'");
                    c0 = range->col0;
                    // The parsed ends are inclusive, hence the 1 added, and an open end means the
                    // sheet's own last column or row. A range parsed as columns 1 to 3 and rows 1
                    // to 9, with offset 3, reads columns [1, 4) and rows [4, 10) of a sheet large
                    // enough to hold them.
                    end_col = range->col1 == mcp::a1::kOpenEnd ? cols : std::min(range->col1 + 1, cols);
                    end_row = range->row1 == mcp::a1::kOpenEnd ? total : std::min(range->row1 + 1, total);
                    // The sum stops at the largest value instead of wrapping. A huge offset
                    // therefore gives an empty window and not rows from the top of the sheet.
                    first_row = range->row0 > UINT64_MAX - k.offset ? UINT64_MAX : k.offset + range->row0;
                }
                // A range that starts beyond the sheet's end, or an offset past the range, gives a
                // size of 0 here. The plain subtraction would wrap to an enormous one.
                const uint64_t ncols = end_col > c0 ? end_col - c0 : 0;
                const uint64_t rows_in_window = end_row > first_row ? end_row - first_row : 0;
                const uint64_t taken = std::min(rows_in_window, kReadRowCap);
                auto window = read_window(t, first_row, taken, c0, ncols);
                if (!window) return fail(request, "data_read_range: " + window.message());
                TextRows rows = std::move(*window);
                // Must run before the rows are formatted. Without `values` the formulas are
                // returned as they are stored.
                if (k.values) show_values(t, rows, first_row, c0);
                std::vector<std::string> header;
                const std::vector<std::string> names = window_column_names(t, cols);
                for (uint64_t c = c0; c < end_col && c < names.size(); ++c) header.push_back(names[c]);
                std::string note;
                // Tests the size of the window before the cap, so exactly 2000 rows bring no note.
                // The number in the text is written out and has to change together with
                // kReadRowCap.
                if (rows_in_window > kReadRowCap)
                    note = " (truncated: showing 2000 of " + std::to_string(rows_in_window) +
                           " rows \u2014 use a narrower range, offset, or stat_run_sql for aggregates)";
                std::string text;
                switch (k.format) {
                    case mcp::OutputFormat::Markdown:
                        text = range_to_markdown(header, rows);
                        if (!note.empty()) text += "\n" + note;
                        break;
                    case mcp::OutputFormat::Csv:
                        text = range_to_csv(header, rows) + note;
                        break;
                    case mcp::OutputFormat::Json:
                        text = range_to_json(rows) + note;
                        break;
                }
                reply(request, json::Value(std::move(text)));
            } else if constexpr (std::is_same_v<K, R::DataGetCell>) {
                auto sheet = find_tool_sheet(k.sheet);
                if (!sheet) return fail(request, sheet_not_found_message(k.sheet));
                auto cell = mcp::a1::parse_cell(k.cell);
                if (!cell) return fail(request, "Invalid cell address: '" + k.cell + "'");
                const DataTable& t = sheet->read();
                // A window of one cell goes through the same layers as a range read, so both tools
                // report the same stored text. Its size of 1 by 1 makes the access to [0][0] below
                // valid.
                auto one = read_window(t, cell->row, 1, cell->col, 1);
                if (!one) return fail(request, "data_get_cell: " + one.message());
                std::string raw = std::move((*one)[0][0]);
                // A cell without a computed value, such as a plain literal, reports its stored
                // text in both fields.
                std::string evaluated = computed_text(t, cell->row, cell->col).value_or(raw);
                reply(request, json::Value(json::Object{{"raw", raw}, {"evaluated", evaluated}}));
            } else if constexpr (std::is_same_v<K, R::EditWriteCells>) {
                // A named sheet that does not exist is refused, never
                // replaced by the active one.
                auto sheet = find_tool_sheet(k.sheet);
                if (!sheet) {
                    fail(request, sheet_not_found_message(k.sheet));
                    cx.notify();
                    return;
                }
                json::Array results, rejected;
                // Items the server could not read are answered in their
                // place among the others, never dropped unseen.
                size_t next_reject = 0;
                // Merges two lists by item number, both expected in ascending order. If items 0
                // and 2 were readable and item 1 was not, the rejection of 1 is added just before
                // item 2 is handled. `next_reject` only moves forward, so each rejection is
                // reported once.
                auto reject_items_before = [&](uint64_t item) {
                    for (; next_reject < k.rejected.size() && k.rejected[next_reject].item < item; ++next_reject) {
                        const mcp::CellWriteReject& r = k.rejected[next_reject];
                        json::Object entry;
                        entry["item"] = r.item;
                        if (r.cell) entry["cell"] = *r.cell;
                        entry["error"] = r.reason;
                        rejected.emplace_back(std::move(entry));
                    }
                };
                // All cells are entered in one update of the sheet. A refused cell is recorded and
                // the loop goes on, so a batch can be written in part, and the reply tells which
                // cells were.
                sheet->update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                    for (mcp::CellWriteInput& entry : k.cells) {
                        // Comes before the checks that can skip this cell, so that the rejections
                        // stay in the order of the request.
                        reject_items_before(entry.item);
                        auto cell = mcp::a1::parse_cell(entry.cell);
                        if (!cell) {
                            rejected.emplace_back(json::Object{
                                {"cell", entry.cell},
                                {"error", "edit_write_cells: '" + entry.cell + "' is not a cell address"}});
                            continue;
                        }
                        if (cell->row > kStorableLimit || cell->col > kStorableLimit) {
                            rejected.emplace_back(json::Object{
                                {"cell", entry.cell},
                                {"error", "edit_write_cells: " + entry.cell + " lies beyond the last row or column a sheet can hold"}});
                            continue;
                        }
                        if (t.edit.view_only) {
                            rejected.emplace_back(
                                json::Object{{"cell", entry.cell}, {"error", view_only_refusal("edit_write_cells")}});
                            continue;
                        }
                        // A literal refused by a Data View's data column
                        // raises the sheet's read-only notice (kept for the
                        // window's card).
                        const bool notice_before = t.edit.read_only_notice;
                        // The notice is lowered so that, if it is up after the call, this very
                        // cell raised it. Left up from earlier, it would make a successful write
                        // look refused.
                        t.edit.read_only_notice = false;
                        auto refused = datatable::enter_cell_text(t, cell->row, cell->col, entry.value);
                        const bool read_only = t.edit.read_only_notice;
                        // Puts back a notice that was already up and keeps a new one; otherwise a
                        // later successful cell would wipe the notice the window still has to
                        // show.
                        t.edit.read_only_notice = notice_before || read_only;
                        // A refusal comes in two forms: a message returned by `enter_cell_text`,
                        // or only the raised notice, for which the Data View message is used.
                        if (refused || read_only) {
                            rejected.emplace_back(
                                json::Object{{"cell", entry.cell}, {"error", refused ? *refused : data_view_refusal("edit_write_cells")}});
                            continue;
                        }
                        results.emplace_back(json::Object{{"cell", entry.cell}, {"raw", entry.value}});
                    }
                });
                // Reports the unreadable items that follow the last cell, and all of them when no
                // cell was readable.
                reject_items_before(UINT64_MAX);
                // Formulas are rebuilt once for the whole batch, after the update that wrote the
                // cells has ended, and before the reply, so that a read which follows finds the
                // new results.
                rebuild_formulas_update(*sheet, app);
                json::Object out;
                // The count has to be read before the next line moves the list away.
                out["written"] = static_cast<uint64_t>(results.size());
                out["results"] = std::move(results);
                if (!rejected.empty()) out["rejected"] = std::move(rejected);
                reply(request, json::Value(std::move(out)));
                cx.notify();
            } else if constexpr (std::is_same_v<K, R::DataEvaluateFormula>) {
                auto sheet = find_tool_sheet(k.sheet);
                if (!sheet) return fail(request, sheet_not_found_message(k.sheet));
                std::string text;
                sheet->update(app, [&](DataTable& t, ui::Context<DataTable>&) { text = datatable::evaluate_formula_on_sheet(t, k.formula); });
                // A formula whose result is a block (SEQUENCE, SORT, FILTER,
                // array arithmetic over a range) is computed only as a block
                // written into cells; evaluated here as one value it comes
                // back as #NAME? or #VALUE!, as if the function were unknown.
                const std::string trimmed(sheetcore::trim(k.formula));
                // Formulas are accepted with or without the leading '=', but the block check takes
                // the text as it would be entered in a cell: "SORT(A1:A9)" is checked as
                // "=SORT(A1:A9)".
                const std::string entered = !trimmed.empty() && trimmed.front() == '=' ? trimmed : "=" + trimmed;
                // Both conditions are needed. An error text alone can be the formula's true result
                // and is then returned as it is, and a block formula that did give another text is
                // not refused.
                if ((text == "#NAME?" || text == "#VALUE!") && datatable::commits_as_block(entered))
                    return fail(request, "edit_evaluate_formula: " + entered +
                                             " gives a block of cells, which one result cannot show; write it into a "
                                             "cell with edit_write_cells and read its block with data_read_range");
                reply(request, json::Value(std::move(text)));
            } else if constexpr (std::is_same_v<K, R::StatRunSql>) {
                auto result = run_sheet_sql(*this, app, k.sheets, k.sql);
                if (!result) return fail(request, result.message());
                // The whole result opens as a "Temp n" sheet, as from the SQL
                // bar; the reply carries the rows up to the limit.
                build_result_sheet(*result, k.sql, std::nullopt, cx);
                cx.notify();
                reply(request, format_sql_tool_result(std::move(*result), k.sheets, k.sql, k.limit, k.format));
            } else if constexpr (kIsPlotTool<K>) {
                // The whole request is handed over, because the plots' module picks the kind and
                // sends the answer itself.
                execute_plot_request(request, cx);
            } else if constexpr (std::is_same_v<K, R::PaperRender> || std::is_same_v<K, R::PaperExport>) {
                run_paper_tool(*this, k, request.reply, cx);
            } else if constexpr (std::is_same_v<K, R::ConnectionsList>) {
                reply(request, tool_connections_list(sql.connections));
            } else if constexpr (std::is_same_v<K, R::ConnectionsListSchemas>) {
                const WarehouseConnection* c = find_connection(sql.connections, k.connection);
                if (!c) return fail(request, "Connection '" + k.connection + "' not found");
                reply(request, tool_connections_list_schemas(*c));
            } else if constexpr (std::is_same_v<K, R::ConnectionsListTables>) {
                const WarehouseConnection* c = find_connection(sql.connections, k.connection);
                if (!c) return fail(request, "Connection '" + k.connection + "' not found");
                reply(request, tool_connections_list_tables(*c, k.glob));
            } else if constexpr (std::is_same_v<K, R::ConnectionsRunSql> || std::is_same_v<K, R::ConnectionsMaterialize>) {
                // The reply comes when the warehouse query has ended.
                run_connection_query(*this, k, request.reply, cx);
            } else if constexpr (requires { run_sheet_tool(*this, k, cx); }) {
                // Taken by each kind not named above that has a matching `run_sheet_tool`
                // overload. A new sheet tool needs only that overload, declared in a header
                // included here; without it the request falls through to the refusal below and the
                // build gives no warning.
                reply(request, run_sheet_tool(*this, k, cx));
            } else {
                fail(request, std::string(kToolNames[request.tag()]) + " is not available yet");
            }
        },
        request.kind);
} catch (...) {
    // The parameters of a function remain usable in the handler of its function try block, while
    // its locals are gone. That is why `request` can still name the tool and carry the answer.
    const std::string what = ui::detail::current_exception_text();
    const std::string_view tool = kToolNames[request.tag()];
    VX_LOG_ERROR("Vantorix::acp", "[mcp] {} failed: {}", tool, what);
    // Sent only when the tool had not answered yet.
    fail(request, std::string(tool) + ": " + what);
}

void rebuild_formulas_update(const SheetHandle& sheet, ui::App& app) {
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.rebuild_formulas(); });
}

}  // namespace vantorix
