/*
 * Reads a sheet tab into rows of cell texts with matching column names, and turns one of those
 * columns into numbers. A read first picks the tab, then layers the grid: data set texts at the
 * bottom, stored texts over them, computed values over the formulas. Names are built separately
 * and then widened together with the rows by the columns typed further right, so names must be
 * complete before that step. Data sets with a lazy source are queried through their connection,
 * while others are read cell by cell. Number columns are taken from the finished rows, and the
 * sheet itself is only read.
 */
#include "src/assistant/tool_sheet.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <utility>

#include <fmt/format.h>

#include "datatable/dataset/data_link.h"
#include "datatable/dataset/dataset.h"
#include "datatable/model/cell_texts.h"
#include "mcp/a1.h"
#include "platform/core/ascii.h"
#include "sheetcore/decimal_text.h"
#include "src/app/app_state.h"

namespace vantorix {

namespace {

// The tab a tool's name decides, of any kind; the active tab without one.
const Tab* named_tab(const Workspace& ws, const std::optional<std::string>& name) {
    if (!name) {
        // Both stored indices are checked against the current sizes, so a stale active pane or
        // tab, or a window without tabs, gives null.
        if (ws.active_pane >= ws.panes.size()) return nullptr;
        const Pane& pane = ws.panes[ws.active_pane];
        return pane.active < pane.tabs.size() ? &pane.tabs[pane.active] : nullptr;
    }
    // No filter is passed, so a tab that is no sheet can come back; the caller has to test for
    // that.
    return tool_tab_named(ws, *name);
}

// A lone "=" is ordinary text and is kept as typed.
bool is_formula_text(const std::string& text) { return text.size() > 1 && text.front() == '='; }

// A number a formula computed, in digits that read back as the same
// double: the grid's twelve significant digits made =1/3 0.333333333333 and
// =1E-300/3 0 for every statistic, query and transform. Whole numbers are
// written exactly (a cast to BIGINT reads 2^60 as itself), the others in
// their shortest digits, positionally between 1e-6 and 1e21.
std::string computed_number_text(double x) {
    const double magnitude = std::fabs(x);
    // Zero takes this branch too, although it lies below the 1e-6 bound of the next one. 2^60
    // gives 1152921504606846976, with no exponent and no rounding.
    if (magnitude < 1e21 && x == std::trunc(x)) return fmt::format("{:.0f}", x);
    if (magnitude >= 1e-6 && magnitude < 1e21) return sheetcore::shortest_decimal(x);
    // Left for tiny fractions and magnitudes from 1e21 up, where positional digits would grow
    // long: 2.5e-7 becomes "2.5e-07".
    return fmt::format("{}", x);
}

// What a formula or spilled cell shows: its computed value, or the empty
// text while it has none.
std::string computed_cell_text(const DataTable& t, const datatable::Cell& cell) {
    auto v = t.content.cell_values->find(cell);
    if (v == t.content.cell_values->end()) return std::string();
    if (v->second.is_number() && std::isfinite(v->second.as_number()))
        return computed_number_text(v->second.as_number());
    // Texts, other kinds of value and numbers that are not finite end here; text results are
    // looked up in the sheet's own string table for formula results.
    return cell_value_text(v->second, *t.content.formula_result_strings);
}

}  // namespace

std::optional<TabPosition> tool_tab_position(const Workspace& ws, std::string_view name,
                                             bool (*counts)(const Tab&)) {
    std::optional<TabPosition> folded;
    for (size_t p = 0; p < ws.panes.size(); ++p)
        for (size_t i = 0; i < ws.panes[p].tabs.size(); ++i) {
            const Tab& tab = ws.panes[p].tabs[i];
            // The filter runs before both comparisons, so a tab it rejects can neither match nor
            // hide a later one.
            if (counts && !counts(tab)) continue;
            if (tab.name == name) return TabPosition{p, i};
            // Remembers only the first case-blind match and keeps searching, as an exact title may
            // still follow. With tabs "SALES" and "Sales", asking for "Sales" records the first
            // and then returns the second.
            if (!folded && ascii_iequals(tab.name, name)) folded = TabPosition{p, i};
        }
    return folded;
}

const Tab* tool_tab_named(const Workspace& ws, std::string_view name, bool (*counts)(const Tab&)) {
    auto at = tool_tab_position(ws, name, counts);
    // The pointer leads into the workspace's own tab list, so it must not be kept across a change
    // to the tabs.
    return at ? &ws.panes[at->pane].tabs[at->index] : nullptr;
}

uint64_t sheet_row_total(const DataTable& t) {
    // Without columns there is nothing to show, so the used row count is ignored.
    if (t.col_count() == 0) return 0;
    return std::max(t.view.used_rows, t.text_row_end());
}

std::vector<std::string> tool_column_names(const DataTable& t) {
    std::vector<std::string> names = t.view.column_names;
    // A Data View's derived columns by the names its first row shows; any
    // other column the grid shows past the names (a typed sheet's 27th,
    // after a column was inserted) by its letters, so that it is profiled.
    for (uint64_t c = names.size(), shown = tool_col_count(t); c < shown; ++c) {
        auto d = t.data.derived_columns->find(c);
        names.push_back(d != t.data.derived_columns->end() ? d->second.name : datatable::column_label(c));
    }
    const datatable::Dataset* ds = t.data.dataset.get();
    if (!ds) return names;
    const datatable::CellTextMap& texts = *t.content.cell_texts;
    // The names given so far, in lower case.
    std::unordered_set<std::string> taken;
    for (uint64_t c = 0; c < names.size(); ++c) {
        // A text stored in row 0 replaces the data set's header even when it is empty; the column
        // then keeps the sheet's own name.
        auto stored = texts.find(datatable::Cell{0, c});
        std::string header = stored != texts.end() ? stored->second : datatable::dataset_cell_text(ds, 0, c);
        // With sheet names A, B, C and headers "Id", "ID" and an empty text, the result is Id, B,
        // C: "ID" folds to the already taken "id", and the empty header is passed over.
        if (!header.empty() && !taken.contains(platform::ascii_lowercase(header))) names[c] = std::move(header);
        taken.insert(platform::ascii_lowercase(names[c]));
    }
    return names;
}

uint64_t tool_col_count(const DataTable& t) {
    const datatable::DerivedColumns& derived = *t.data.derived_columns;
    const uint64_t cols = t.col_count();
    if (derived.empty() || !t.data.dataset || !t.data.dataset->lazy_source) return cols;
    // The map is ordered by column, so its last key is the rightmost derived column. Five own
    // columns and a derived one at index 7 give 8, with the gap between them counted.
    return std::max(cols, derived.rbegin()->first + 1);
}

uint64_t listed_col_count(const DataTable& t) {
    const uint64_t cols = tool_col_count(t);
    return t.view.exact_extent ? cols : std::max(cols, t.text_col_end());
}

platform::Result<std::vector<DerivedColumnTexts>> derived_column_texts(const DataTable& t, uint64_t first,
                                                                       uint64_t count, uint64_t c0, uint64_t ncols) {
    std::vector<DerivedColumnTexts> out;
    const datatable::Dataset* ds = t.data.dataset.get();
    // A zero count must leave here, because the header step below writes to element 0 of each text
    // list.
    if (!ds || !ds->lazy_source || count == 0) return out;
    datatable::WindowSelect select{false, {}};
    for (const auto& [col, d] : *t.data.derived_columns) {
        // The lower bound is tested first, since the unsigned subtraction would wrap for a column
        // left of c0.
        if (col < c0 || col - c0 >= ncols) continue;
        DerivedColumnTexts column{col, std::vector<std::string>(count)};
        if (first == 0) column.texts[0] = d.name;
        out.push_back(std::move(column));
        // Select items are added in the same order as the output columns, which lets result column
        // j fill output column j below.
        select.extra_columns.push_back(datatable::derived_select_item(d.sql));
    }
    // Grid row 0 is the header, so grid row r is relation row r - 1. For first 0 and count 5, four
    // rows are fetched from offset 0 into places 1 to 4; for first 10, five rows from offset 9
    // into places 0 to 4.
    const uint64_t lo = std::max<uint64_t>(first, 1), end = first + count;
    if (out.empty() || lo >= end) return out;
    const std::shared_ptr<datatable::LazySource>& source = ds->lazy_source;
    auto rows = source->with_connection(
        [&](duckdb_connection con) { return datatable::fetch_window_rows(con, *source, lo - 1, end - lo, select); });
    if (!rows) return platform::Err(datatable::derived_failure_text(rows.error()));
    // The relation may return fewer rows than asked; the places left over keep their empty texts.
    for (uint64_t i = 0; i < rows->size() && lo + i < end; ++i)
        for (size_t j = 0; j < out.size() && j < (*rows)[i].size(); ++j)
            out[j].texts[lo + i - first] = std::move((*rows)[i][j]);
    return out;
}

platform::Result<TextRows> tool_sheet_rows(const DataTable& t, uint64_t max_rows, FormulaText formulas) {
    const uint64_t cols = t.col_count();
    if (cols == 0 || max_rows == 0) return TextRows{};
    const datatable::Dataset* ds = t.data.dataset.get();
    TextRows out;
    if (ds && ds->lazy_source) {
        // The header row, then every data row of the relation: the window
        // kept in memory is only what the grid shows.
        const std::shared_ptr<datatable::LazySource>& source = ds->lazy_source;
        std::vector<datatable::TextRow> data;
        // The largest value means no limit and reads everything. Any other limit counts the header
        // as one row, so a limit of 1 runs no query and 100 fetches 99 data rows.
        if (max_rows == std::numeric_limits<uint64_t>::max()) {
            auto all = source->fetch_all_rows();
            if (!all) return platform::Err(all.message());
            data = std::move(*all);
        } else if (max_rows > 1) {
            auto window = source->with_connection([&](duckdb_connection con) {
                return datatable::fetch_window_rows(con, *source, 0, max_rows - 1, datatable::WindowSelect{});
            });
            if (!window) return platform::Err(window.error().message);
            data = std::move(*window);
        }
        out.reserve(data.size() + 1);
        std::vector<std::string> header(cols);
        for (uint64_t c = 0; c < cols; ++c) header[c] = datatable::dataset_cell_text(ds, 0, c);
        out.push_back(std::move(header));
        for (datatable::TextRow& row : data) {
            row.resize(cols);
            out.push_back(std::move(row));
        }
        // Texts typed below the data need rows of their own: 11 rows read and a text in row index
        // 14 extend the result to 15, unless the limit is lower. Rows are only ever added here.
        const uint64_t extent = std::min(sheet_row_total(t), max_rows);
        if (out.size() < extent) out.resize(extent, std::vector<std::string>(cols));
        // The derived columns right of the data, computed for the same rows.
        if (const uint64_t shown = tool_col_count(t); shown > cols) {
            auto derived = derived_column_texts(t, 0, out.size(), cols, shown - cols);
            if (!derived) return platform::Err(derived.message());
            // Rows are widened before the copy because a derived column's index lies at or beyond
            // the old width.
            for (auto& row : out) row.resize(shown);
            for (DerivedColumnTexts& column : *derived)
                for (uint64_t r = 0; r < out.size(); ++r) out[r][column.col] = std::move(column.texts[r]);
        }
    } else {
        const uint64_t rows = std::min(sheet_row_total(t), max_rows);
        out.assign(rows, std::vector<std::string>(cols));
        if (ds)
            for (uint64_t r = 0; r < rows; ++r)
                for (uint64_t c = 0; c < cols; ++c) out[r][c] = datatable::dataset_cell_text(ds, r, c);
    }
    // Stored texts win over the data set's.
    const datatable::CellTextMap& texts = *t.content.cell_texts;
    // Cells at or past the sheet's own column count are skipped, so a derived column keeps its
    // computed texts. Typed columns further right are left to add_typed_columns.
    for (const auto& [cell, text] : texts)
        if (cell.row < out.size() && cell.col < cols) out[cell.row][cell.col] = text;
    if (formulas == FormulaText::Entered) return out;
    // A formula's text is no value of its column: a statistic, a query or a
    // report over "=A2*21" would miss the 42 the grid shows.
    for (const auto& [cell, text] : texts)
        if (cell.row < out.size() && cell.col < cols && is_formula_text(text))
            out[cell.row][cell.col] = computed_cell_text(t, cell);
    // Spilled cells have no text of their own, so the pass over stored texts misses them. A cell
    // that does hold a text keeps it.
    for (const datatable::Cell& cell : *t.spill.spill_keys)
        if (cell.row < out.size() && cell.col < cols && !texts.contains(cell))
            out[cell.row][cell.col] = computed_cell_text(t, cell);
    return out;
}

void add_typed_columns(const DataTable& t, std::vector<std::string>& names, TextRows& rows, FormulaText formulas) {
    // The names must already cover the derived columns, as tool_column_names makes them do;
    // otherwise those columns would be named and filled a second time here.
    const uint64_t first = names.size();
    const uint64_t end = t.text_col_end();
    if (end <= first) return;
    const datatable::CellTextMap& texts = *t.content.cell_texts;
    const bool header_row = t.data.dataset != nullptr;
    std::unordered_set<std::string> taken;
    for (const std::string& n : names) taken.insert(platform::ascii_lowercase(n));
    for (uint64_t c = first; c < end; ++c) {
        std::string name = datatable::column_label(c);
        // With three names and "Total" typed in E1 of a loaded sheet, D is added under its letter
        // and E as "Total". An empty or already used header text falls back to letters.
        if (auto typed = texts.find(datatable::Cell{0, c}); header_row && typed != texts.end() && !typed->second.empty() &&
                                                           !taken.contains(platform::ascii_lowercase(typed->second)))
            name = typed->second;
        taken.insert(platform::ascii_lowercase(name));
        names.push_back(std::move(name));
    }
    // Every row must reach the new width before the texts are written, as they are placed by
    // column index without a further check.
    for (auto& row : rows)
        if (row.size() < end) row.resize(end);
    for (const auto& [cell, text] : texts) {
        // Rows may have been cut by the caller's limit, so texts below the last one read are
        // dropped.
        if (cell.col < first || cell.row >= rows.size()) continue;
        rows[cell.row][cell.col] =
            formulas == FormulaText::Value && is_formula_text(text) ? computed_cell_text(t, cell) : text;
    }
}

platform::Result<ToolSheetData> read_tool_sheet_columns(const VantorApp& app, ui::App&,
                                                        const std::optional<std::string>& name, uint64_t max_rows,
                                                        FormulaText formulas) {
    const Tab* tab = named_tab(app.workspace, name);
    // A tab of another kind fails just like a missing one, and the message repeats the name as it
    // was passed.
    if (!tab || !tab->sheet())
        return platform::Err(name ? "Sheet '" + *name + "' not found" : std::string("No active Table sheet"));
    const DataTable& t = tab->sheet()->read();
    auto rows = tool_sheet_rows(t, max_rows, formulas);
    if (!rows) return platform::Err("Sheet '" + tab->name + "': its Data View data cannot be read: " + rows.message());
    std::vector<std::string> names = tool_column_names(t);
    add_typed_columns(t, names, *rows, formulas);
    return ToolSheetData{tab->name, std::move(names), std::move(*rows), t.data.dataset != nullptr};
}

platform::Result<uint64_t> resolve_column_reference(std::string_view reference,
                                                    const std::vector<std::string>& column_names) {
    // Names are tried before letters: with headers Qty, C, Price, the reference "c" gives 1, not
    // the 2 its letter stands for.
    for (uint64_t i = 0; i < column_names.size(); ++i)
        if (ascii_iequals(column_names[i], reference)) return i;
    // Column letters are ASCII letters as typed: col_from_letters upper-cases
    // by Unicode first, which would read "ß" as SS.
    const bool ascii_letters = !reference.empty() && std::all_of(reference.begin(), reference.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (ascii_letters)
        if (auto letters = mcp::a1::col_from_letters(reference)) return *letters;
    return platform::Err("Column '" + std::string(reference) + "' not found");
}

platform::Result<std::vector<double>> tool_column_values(const std::vector<std::string>& column_names,
                                                         const TextRows& rows, const std::string& column) {
    auto index = resolve_column_reference(column, column_names);
    if (!index) return platform::Err(index.message());
    std::vector<double> out;
    out.reserve(rows.size());
    // One number goes out per row, so positions still line up with the rows and with other
    // columns. An index past the last header is no error here: each row too short for it yields
    // NaN.
    for (const auto& row : rows)
        out.push_back(*index < row.size() ? parse_float_text(row[*index]).value_or(std::nan("")) : std::nan(""));
    return out;
}

platform::Result<std::vector<double>> tool_column_values(const ToolSheetData& sheet, const std::string& column) {
    auto values = tool_column_values(sheet.column_names, sheet.rows, column);
    // The header's place is blanked, not removed, which keeps the row positions: "2020", "5", "7"
    // become NaN, 5, 7. The emptiness test covers a read limited to zero rows.
    if (values && sheet.header_row && !values->empty()) values->front() = std::nan("");
    return values;
}

}  // namespace vantorix
