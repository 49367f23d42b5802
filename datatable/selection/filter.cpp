// The sheet's filter: creating it over the selection or the block under the
// cursor, removing it, each column's offered values, and the filter menu's
// mouse actions.
#include "datatable/selection/filter.h"

#include "datatable/data_table.h"
#include "formula-vm/text.h"
#include "platform/duckdb/duck.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

namespace datatable {

namespace {

// A Data View's rows, a data set's rows in memory, or one past the last
// row holding a text.
uint64_t filter_row_total(const DataTable& t) {
    if (t.is_data_view()) return t.data.dataset->total_rows;
    if (t.data.dataset) return t.data.dataset->rows.size();
    return std::max(t.view.used_rows, t.text_row_end());
}

constexpr uint64_t kFilterWalkRows = 1'000'000;
// The most distinct values a Data View's column offers, and the most bytes
// their texts take together (a column of long texts, each of megabytes,
// would otherwise bring gigabytes into the list).
constexpr uint64_t kDataViewFilterValues = 100'000;
constexpr uint64_t kDataViewFilterBytes = 32ull << 20;

ColumnFilter& filter_entry(DataTable& t, uint64_t col, std::shared_ptr<std::map<uint64_t, ColumnFilter>>& copy) {
    copy = std::make_shared<std::map<uint64_t, ColumnFilter>>(*t.filter.columns);
    return (*copy)[col];
}

// A Data View filters in its query, over all of its rows; a failure shows
// in the status text and leaves the rows as they were.
void refilter(DataTable& t) {
    if (t.is_data_view()) {
        const std::optional<std::string> before = t.data.dataset->lazy_source->row_filter();
        if (std::optional<std::string> failed = t.apply_data_view_filters()) t.recalc.status_text = std::move(failed);
        // The rows close up under the new filter: a row hidden by its place
        // would hide another record.
        if (t.is_data_view() && t.data.dataset->lazy_source->row_filter() != before)
            t.forget_row_places();
    }
    t.rebuild_visible_rows();
}

void after_filter_change(DataTable& t, std::shared_ptr<std::map<uint64_t, ColumnFilter>> columns) {
    t.filter.columns = std::move(columns);
    refilter(t);
    t.host().notify();
}

// A Data View's column offers the distinct texts of all its rows, as its
// cells show them (a NULL as the empty text), whatever the filters hide; a
// derived column the texts of its expression. Past kDataViewFilterValues
// values or kDataViewFilterBytes of text (the first value always) the list
// holds the first ones in order and is cut. Read in the background, they
// land while the source is still the sheet's. A failure is shown in the
// status text.
void refill_data_view_filter_values(DataTable& t, uint64_t col) {
    const std::shared_ptr<LazySource>& source = t.data.dataset->lazy_source;
    if (!source) return;
    std::optional<std::string> value = view_column_sql(*source, *t.data.derived_columns, col);
    if (!value) return;
    // The count of all the distinct values beside each tells a cut list
    // from a whole one. A NULL is the empty text, as the cell shows it: the
    // two are one value.
    const std::string sql = fmt::format(
        "SELECT vx_value, CAST(vx_all AS VARCHAR) FROM (SELECT vx_value, count(*) OVER () AS vx_all, "
        "row_number() OVER (ORDER BY vx_value) AS vx_at, sum(strlen(vx_value)) OVER (ORDER BY vx_value ROWS "
        "UNBOUNDED PRECEDING) AS vx_bytes FROM (SELECT DISTINCT COALESCE(CAST({} AS VARCHAR), '') AS vx_value "
        "FROM data) AS vx_distinct) AS vx_listed WHERE vx_at <= {} AND (vx_at = 1 OR vx_bytes <= {}) ORDER BY vx_value",
        *value, kDataViewFilterValues, kDataViewFilterBytes);
    t.host().spawn_background([source, col, sql]() -> SheetHost::UiStep {
        auto read = source->with_reading_connection(
            [&](duckdb_connection con) { return duck_exec::query_text_rows(con, sql); });
        return [source, col, read = std::move(read)](DataTable& sheet) {
            if (!sheet.data.dataset || sheet.data.dataset->lazy_source != source) return;
            if (!read) {
                sheet.recalc.status_text = "filter values: " + read.message();
                sheet.host().notify();
                return;
            }
            std::vector<std::string> values;
            values.reserve(read->size());
            uint64_t all = 0;
            for (const TextRow& row : *read) {
                values.push_back(row.empty() ? std::string() : row[0]);
                if (row.size() > 1) all = std::strtoull(row[1].c_str(), nullptr, 10);
            }
            const bool cut = all > values.size();
            std::sort(values.begin(), values.end());
            auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>(*sheet.filter.columns);
            (*columns)[col].values = std::move(values);
            (*columns)[col].values_cut = cut;
            sheet.filter.columns = std::move(columns);
            sheet.host().notify();
        };
    });
}

// Unticking a value of an unfiltered column (or clearing the values a
// search shows) lets every other value through; over a cut list that set
// would drop the values it does not hold, hiding their rows too. Such a
// change is refused with a message instead.
bool refuse_complement_of_cut_list(DataTable& t, const ColumnFilter& entry) {
    if (entry.chosen || !entry.values_cut) return false;
    t.recalc.status_text =
        "filter: the column has more distinct values than its list holds, too many to untick one; tick the values to "
        "keep instead";
    t.host().notify();
    return true;
}

}  // namespace

void DataTable::create_filter() {
    uint64_t col0 = 0, col1 = 0, header = 0, last = 0;
    if (view.cursor) {
        const Cell a = view.selection_anchor.value_or(*view.cursor);
        col0 = std::min(a.col, view.cursor->col);
        col1 = std::max(a.col, view.cursor->col);
        header = std::min(a.row, view.cursor->row);
        last = std::max(a.row, view.cursor->row);
    } else {
        const uint64_t n = col_count();
        col1 = n == 0 ? 0 : n - 1;
    }
    std::vector<uint64_t> cols;
    for (uint64_t c = col0; c <= col1; ++c) cols.push_back(c);
    if (header == last) {
        // The block below the header: rows while any filter column holds a
        // text, up to the first row where all are empty. A data set's
        // records in memory all belong to it: an empty cell there is a
        // missing value, not the table's end, and the walk's cap is no end
        // either.
        const uint64_t total = filter_row_total(*this);
        const uint64_t limit = std::min(header + kFilterWalkRows, total);
        if (data.dataset && !is_data_view() && total > header + 1) last = total - 1;
        for (uint64_t r = last + 1; r < limit; ++r) {
            const bool filled =
                std::any_of(cols.begin(), cols.end(), [&](uint64_t c) { return !cell_input_text(r, c).empty(); });
            if (!filled) break;
            last = r;
        }
    }
    filter.filter_enabled = true;
    filter.header_row = header;
    filter.data_end_row = last;
    filter.filter_cols = std::make_shared<const std::vector<uint64_t>>(std::move(cols));
    host_->notify();
}

void DataTable::remove_filter() {
    filter.filter_enabled = false;
    filter.header_row.reset();
    filter.data_end_row.reset();
    filter.filter_cols = std::make_shared<const std::vector<uint64_t>>();
    filter.columns = std::make_shared<const std::map<uint64_t, ColumnFilter>>();
    filter.filter_popup.reset();
    filter.filter_popup_query.clear();
    refilter(*this);
    host_->notify();
}

void DataTable::refill_filter_values(uint64_t col) {
    auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>(*filter.columns);
    ColumnFilter& entry = (*columns)[col];
    entry.values.clear();
    entry.values_cut = false;
    if (is_data_view()) {
        filter.columns = std::move(columns);
        refill_data_view_filter_values(*this, col);
        return;
    }
    // The texts the row test compares (a formula by its value), so every
    // listed value lets its own rows through.
    const SheetTextReader cells = text_reader();
    std::unordered_set<std::string> distinct;
    auto take = [&](uint64_t row) { distinct.insert(filter_text(cells, row, col)); };
    if (data.dataset) {
        // By grid row: a window that starts below row 0 skips the right row.
        const uint64_t first = data.dataset->first_window_row;
        for (uint64_t i = 0; i < data.dataset->rows.size(); ++i) {
            const uint64_t row = first + i;
            // The rows the row test looks at: below the header, through the
            // filter's last row.
            if (filter.header_row && row <= *filter.header_row) continue;
            if (filter.data_end_row && row > *filter.data_end_row) break;
            if (col >= data.dataset->rows[i].size() && !content.cell_texts->count(Cell{row, col})) continue;
            take(row);
        }
    } else {
        auto inside = [&](const Cell& cell) {
            if (cell.col != col) return false;
            if (filter.header_row && cell.row <= *filter.header_row) return false;
            return !filter.data_end_row || cell.row <= *filter.data_end_row;
        };
        uint64_t filled = 0;
        for (const auto& [cell, text] : *content.cell_texts)
            if (inside(cell)) {
                take(cell.row);
                ++filled;
            }
        for (const auto& [cell, value] : *content.cell_values)
            if (inside(cell) && !content.cell_texts->count(cell)) {
                take(cell.row);
                ++filled;
            }
        // A row of the range without a cell in the column is filtered by the
        // empty text: it is offered as "(blank)", or unticking any other
        // value would hide those rows with nothing to bring them back.
        if (filter.header_row && filter.data_end_row && *filter.data_end_row > *filter.header_row &&
            filled < *filter.data_end_row - *filter.header_row)
            distinct.insert(std::string());
    }
    entry.values.assign(std::make_move_iterator(distinct.begin()), std::make_move_iterator(distinct.end()));
    std::sort(entry.values.begin(), entry.values.end());
    filter.columns = std::move(columns);
}

void DataTable::collect_filter_values(uint64_t col) { refill_filter_values(col); }

std::vector<std::string> filter_values_matching(const std::vector<std::string>& values,
                                                std::optional<std::string_view> search) {
    if (!search || search->empty()) return values;
    const std::string needle = vm::unicode_lower(*search);
    std::vector<std::string> out;
    for (const std::string& v : values)
        if (vm::unicode_lower(v).find(needle) != std::string::npos) out.push_back(v);
    return out;
}

void filter_menu_outside_click(DataTable& sheet, const FilterMenuBounds& b, float x, float y) {
    const bool inside = x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
    if (inside) return;
    sheet.filter.filter_popup.reset();
    sheet.filter.filter_popup_query.clear();
    sheet.host().notify();
}

void filter_clear_click(DataTable& sheet, uint64_t col) {
    if (sheet.filter.columns->count(col)) {
        auto columns = std::make_shared<std::map<uint64_t, ColumnFilter>>(*sheet.filter.columns);
        (*columns)[col].chosen.reset();
        sheet.filter.columns = std::move(columns);
    }
    sheet.refill_filter_values(col);
    refilter(sheet);
    sheet.host().notify();
}

void filter_value_click(DataTable& sheet, uint64_t col, const std::string& value, bool ticked) {
    std::shared_ptr<std::map<uint64_t, ColumnFilter>> columns;
    ColumnFilter& entry = filter_entry(sheet, col, columns);
    if (ticked && refuse_complement_of_cut_list(sheet, entry)) return;
    if (entry.chosen) {
        if (ticked) entry.chosen->erase(value);
        else entry.chosen->insert(value);
    } else if (ticked) {
        entry.chosen.emplace(entry.values.begin(), entry.values.end());
        entry.chosen->erase(value);
    }
    after_filter_change(sheet, std::move(columns));
}

void filter_select_all_click(DataTable& sheet, uint64_t col, bool all_selected, std::string_view search) {
    std::shared_ptr<std::map<uint64_t, ColumnFilter>> columns;
    ColumnFilter& entry = filter_entry(sheet, col, columns);
    const std::vector<std::string> matching = filter_values_matching(entry.values, search);
    // Clearing every value needs none of the unlisted ones; clearing those a
    // search shows would keep them all.
    if (all_selected && matching.size() < entry.values.size() && refuse_complement_of_cut_list(sheet, entry)) return;
    if (entry.chosen) {
        for (const std::string& v : matching) {
            if (all_selected) entry.chosen->erase(v);
            else entry.chosen->insert(v);
        }
    } else if (all_selected) {
        entry.chosen.emplace(entry.values.begin(), entry.values.end());
        for (const std::string& v : matching) entry.chosen->erase(v);
    }
    // With no search, ticking "Select All" asks for every value of the
    // column: over a cut list a set of the listed values would keep the
    // rows of the unlisted ones hidden under a fully ticked list.
    if (!all_selected && search.empty() && entry.values_cut) entry.chosen.reset();
    after_filter_change(sheet, std::move(columns));
}

}  // namespace datatable
