// Cell texts: the readers, the one operation that stores a typed text, the
// canonical text of typed Data View values and the visible-column list.
#include "datatable/model/cell_texts.h"

#include "datatable/data_table.h"
#include "datatable/dataset/kind_inference.h"
#include "sheetcore/color.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace datatable {

bool is_sparkline_payload(std::string_view text) {
    // U+E000 followed by "SPK1|".
    constexpr std::string_view kSparklinePrefix = "\xEE\x80\x80SPK1|";
    return text.substr(0, kSparklinePrefix.size()) == kSparklinePrefix;
}

namespace {

std::string two_digits(uint64_t n) { return n < 10 ? "0" + std::to_string(n) : std::to_string(n); }

// Days below this (about 5.9 million years) are never a date here.
constexpr int64_t kDateDayLimit = 2146764485;

// The order of the slash dates a column was loaded with, from the first
// 200 rows under its header: a date typed into a day-first column is read
// day first.
SlashDateOrder loaded_slash_date_order(const Dataset& d, uint64_t col, sheetcore::ColumnKind kind) {
    if (kind != sheetcore::ColumnKind::Date) return SlashDateOrder::Unknown;
    constexpr size_t kSampleRows = 200;
    std::vector<std::string_view> texts;
    for (size_t i = 0; i < d.rows.size() && texts.size() < kSampleRows; ++i) {
        if (d.first_window_row + i == 0) continue;  // the header row
        if (col < d.rows[i].size()) texts.push_back(d.rows[i][col]);
    }
    return slash_date_order(texts);
}

}  // namespace

std::string dataset_cell_text(const Dataset* d, uint64_t row, uint64_t col) {
    if (!d) return {};
    if (row == 0 && d->lazy_source) {
        const auto& names = d->lazy_source->header_names();
        return col < names.size() ? names[col] : std::string();
    }
    if (row < d->first_window_row) return {};
    uint64_t i = row - d->first_window_row;
    if (i >= d->rows.size()) return {};
    const TextRow& r = d->rows[i];
    return col < r.size() ? r[col] : std::string();
}

std::string frozen_row_text(const Dataset* d, uint64_t row, uint64_t col) {
    if (d && row < d->head_rows.size() && row > 0) {
        const TextRow& r = d->head_rows[row];
        return col < r.size() ? r[col] : std::string();
    }
    return dataset_cell_text(d, row, col);
}

std::string sheet_text_reader(const SheetTextReader& ctx, uint64_t row, uint64_t col) {
    const Cell cell{row, col};
    if (ctx.cell_values) {
        auto v = ctx.cell_values->find(cell);
        if (v != ctx.cell_values->end()) return v->second.display(*ctx.formula_result_strings);
    }
    if (ctx.cell_texts) {
        auto t = ctx.cell_texts->find(cell);
        if (t != ctx.cell_texts->end()) return t->second;
    }
    return dataset_cell_text(ctx.dataset.get(), row, col);
}

std::string SheetTextReader::operator()(uint64_t row, uint64_t col) const { return sheet_text_reader(*this, row, col); }

std::string format_date_text(const sheetcore::CivilDate& date) {
    return sheetcore::format_date(sheetcore::days_since_epoch(date));
}

std::string format_timestamp_text(const sheetcore::NaiveDateTime& datetime) {
    return sheetcore::format_timestamp(sheetcore::seconds_since_epoch(datetime));
}

std::string normalize_typed_text(const Dataset* dataset, uint64_t col, std::string text) {
    if (!dataset || col >= dataset->column_kinds.size()) return text;
    sheetcore::ColumnKind kind = dataset->column_kinds[col];
    if (kind.code() <= 3) return text;
    auto parsed = parse_typed_value_in_order(text, kind, loaded_slash_date_order(*dataset, col, kind));
    if (!parsed) return text;
    const sheetcore::Value& v = parsed.value();
    switch (v.kind()) {
        case sheetcore::Value::Date: {
            if (v.date_days() >= kDateDayLimit) return text;
            auto date = sheetcore::date_from_days(v.date_days());
            return date ? format_date_text(*date) : text;
        }
        case sheetcore::Value::Time: {
            uint64_t ms = v.time_ms();
            return two_digits(ms / 3'600'000) + ":" + two_digits((ms / 1000 % 3600) / 60) + ":" +
                   two_digits(ms / 1000 % 60);
        }
        case sheetcore::Value::Timestamp: {
            auto dt = sheetcore::datetime_from_seconds(v.timestamp_seconds());
            return dt ? format_timestamp_text(*dt) : text;
        }
        case sheetcore::Value::Duration: return sheetcore::format_duration(v.duration_seconds());
        default: return text;
    }
}

std::string column_label(uint64_t col) { return sheetcore::column_letters(col); }

// --- DataTable readers ---------------------------------------------------

std::string DataTable::cell_input_text(uint64_t row, uint64_t col) const {
    const Cell cell{row, col};
    if (auto t = content.cell_texts->find(cell); t != content.cell_texts->end()) return t->second;
    if (auto d = data.derived_columns->find(col); d != data.derived_columns->end()) {
        if (row == 0) return d->second.name;
        auto computed = d->second.texts.find(row);
        return computed != d->second.texts.end() ? computed->second : std::string();
    }
    if (spill.spill_anchors->count(cell)) {
        if (auto v = content.cell_values->find(cell); v != content.cell_values->end())
            return v->second.display(*content.formula_result_strings);
    }
    return dataset_cell_text(data.dataset.get(), row, col);
}

std::string DataTable::stored_value_text(uint64_t row, uint64_t col) const {
    if (auto v = content.cell_values->find(Cell{row, col}); v != content.cell_values->end()) {
        std::string text = v->second.display(*content.formula_result_strings);
        return is_sparkline_payload(text) ? std::string() : text;
    }
    // A typed text beginning with "=" is a formula still without its
    // result; a loaded data set's "=1+2" is the text it is.
    const Cell cell{row, col};
    const auto typed = content.cell_texts->find(cell);
    if (typed != content.cell_texts->end()) {
        const std::string& text = typed->second;
        return !text.empty() && text.front() == '=' ? std::string() : text;
    }
    return cell_input_text(row, col);
}

std::string DataTable::dataview_display_text(uint64_t row, uint64_t col) const {
    const Cell cell{row, col};
    if (spill.spill_anchors->count(cell)) {
        if (auto v = content.cell_values->find(cell); v != content.cell_values->end())
            return v->second.display(*content.formula_result_strings);
    }
    return dataset_cell_text(data.dataset.get(), row, col);
}

SheetTextReader DataTable::text_reader() const {
    return SheetTextReader{content.cell_values, content.formula_result_strings, content.cell_texts, data.dataset};
}

// --- storing texts -------------------------------------------------------

namespace {

// Before a write into a shared map: the last painted frame's hold is let go
// first, since the frame is done with it; other holders (snapshots, readers,
// background work) keep theirs and the write copies what it touches.
template <class T>
void release_frame_hold(const std::shared_ptr<const T>& map, GridFrame& frame) {
    if (map.use_count() > 1 && !frame.row_contexts.empty()) release_frame_row_maps(frame);
}

}  // namespace

CellTextMap& DataTable::texts_mut() {
    ++content.texts_generation;
    release_frame_hold(content.cell_texts, frame);
    return make_exclusive(content.cell_texts);
}
CellValueMap& DataTable::values_mut() {
    ++content.values_generation;
    release_frame_hold(content.cell_values, frame);
    return make_exclusive(content.cell_values);
}
sheetcore::StringTable& DataTable::result_strings_mut() {
    release_frame_hold(content.formula_result_strings, frame);
    return make_exclusive(content.formula_result_strings);
}

void DataTable::cover_text_extent(uint64_t end_row, uint64_t end_col) {
    if (content.text_rows_extent) content.text_rows_extent = std::max(*content.text_rows_extent, end_row);
    if (content.text_cols_extent) content.text_cols_extent = std::max(*content.text_cols_extent, end_col);
    // A sheet without a data set shows its rows down to its last text, as a
    // loaded one does: a paste reaching past the rows the grid has (100,000
    // at least) grows them, so the rows written there can be scrolled to and
    // selected.
    if (!data.dataset && !view.exact_extent && end_row > view.frozen_rows + body_row_count()) {
        view.used_rows = end_row;
        view.grid_rows.set_item_count(body_row_count());
    }
}

sheetcore::CellStore* DataTable::cell_store_mut(Cell cell) {
    // The cell store addresses rows and columns by 32 bits; a cell past that
    // would land on another cell, so its text stays in cell_texts alone.
    constexpr uint64_t kLimit = std::numeric_limits<uint32_t>::max();
    if (cell.row > kLimit || cell.col > kLimit) return nullptr;
    if (!content.cell_store) {
        content.cell_store = std::make_shared<sheetcore::CellStore>();
    } else if (content.cell_store.use_count() != 1) {
        content.cell_store = std::make_shared<sheetcore::CellStore>(*content.cell_store);
    }
    return content.cell_store.get();
}

void DataTable::store_text_in_cell_store(Cell cell, std::string_view text) {
    if (auto* store = cell_store_mut(cell)) store->set_text(static_cast<uint32_t>(cell.row), cell.col, text);
}

void DataTable::clear_cell_store_text(Cell cell) {
    if (auto* store = cell_store_mut(cell)) store->clear_cell(static_cast<uint32_t>(cell.row), cell.col);
}

void DataTable::set_cell_text(uint64_t row, uint64_t col, std::string text) {
    const Cell cell{row, col};
    // A user's text never sits silently inside a spill: the cell leaves it,
    // and the anchor's next evaluation finds the block occupied.
    // A spilled cell's write detaches it from its block, which changes more
    // than this cell: no step, and the statistics walk afresh.
    std::optional<ShownChange> shown;
    if (!spill.spill_anchors->count(cell)) shown = begin_shown_change({cell});
    if (!text.empty() && spill.spill_anchors->count(cell)) detach_spilled_cell(cell);

    cover_text_extent(row + 1, col + 1);
    ++content.change_counter;
    ++content.render_generation;
    texts_mut()[cell] = text;

    store_text_in_cell_store(cell, text);
    if (shown) end_shown_change(std::move(*shown));

    if (!reporting()) return;
    collab.change_listener(*collab.collab_sheet_id, static_cast<uint32_t>(row), static_cast<uint32_t>(col),
                           std::optional<std::string>(std::move(text)));
}

namespace {

// One past the last column the grid lists: the sheet's columns when its
// extent is exact, else its used columns and those holding a text.
uint64_t shown_col_end(DataTable& t) {
    if (t.view.exact_extent) return t.col_count();
    if (!t.content.text_cols_extent) t.content.text_cols_extent = t.text_col_end();
    return std::max(t.view.used_cols, *t.content.text_cols_extent);
}

}  // namespace

void DataTable::rebuild_visible_cols() {
    const uint64_t n = shown_col_end(*this);
    std::vector<uint64_t> hidden(view.hidden_cols.begin(), view.hidden_cols.end());
    std::sort(hidden.begin(), hidden.end());
    view.visible_cols = ColumnList::all_but(n, hidden);
    view.col_label_cache.reset();
}

void DataTable::continue_visible_cols() {
    const uint64_t n = shown_col_end(*this);
    // The columns already placed, listed or hidden, as [first, end) spans
    // in column order; the gaps between them below n are what is missing.
    std::vector<std::pair<uint64_t, uint64_t>> placed;
    placed.reserve(view.visible_cols.runs().size() + view.hidden_cols.size());
    for (const ColumnList::Run& r : view.visible_cols.runs()) placed.emplace_back(r.first, r.first + r.count);
    for (uint64_t h : view.hidden_cols) placed.emplace_back(h, h + 1);
    std::sort(placed.begin(), placed.end());
    ColumnList& list = view.visible_cols;
    const uint64_t before = list.size();
    uint64_t next = 0;
    for (const auto& [first, end] : placed) {
        if (first >= n) break;
        if (first > next) list.append(next, first - next);
        next = std::max(next, end);
    }
    if (next < n) list.append(next, n - next);
    if (list.size() != before) view.col_label_cache.reset();
}

}  // namespace datatable
