// Pivot tables on sheets: the "Create pivot table" dialog's Create and its
// two picks, the recomputation of one pivot from its source sheet, and what
// that reads (the source snapshot, the rectangle, the numeric columns).
#include "src/dialogs/pivot_tables.h"

#include "datatable/dataset/data_link.h"
#include "datatable/recalc/eval_snapshot.h"
#include "pivottable/pivot_engine.h"
#include "platform/core/ascii.h"
#include "platform/duckdb/duck.h"
#include "src/app/app_state.h"
#include "src/core/sheet_extent.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace vantorix {

using datatable::Cell;
using datatable::DataTable;
using datatable::PivotConfig;

namespace {

// A computed cell's value as the pivot reads it: a number whole (the
// shortest text that reads back to it, not the twelve digits the cell
// shows, so that sums and averages keep their last digits), anything else
// as the cell shows it, without sparkline payloads.
std::string computed_text(const DataTable& t, const Cell& cell) {
    const auto v = t.content.cell_values->find(cell);
    if (v != t.content.cell_values->end() && v->second.is_number() && std::isfinite(v->second.as_number()))
        return datatable::general_text_of(v->second);
    return t.stored_value_text(cell.row, cell.col);
}

// The text a typed cell gives the pivot: a formula's value, and a text typed
// after "'" the rest, as the cell shows it and formulas read it (a cell
// formatted as text keeps the apostrophe it shows).
std::string shown_text(const DataTable& t, const datatable::TextFlags& flags, const Cell& cell, const std::string& text) {
    if (!text.empty() && text.front() == '\'' && !datatable::literal_reads_as_text(flags, cell.row, cell.col, text))
        return text.substr(1);
    if (text.empty() || text.front() != '=') return text;
    return computed_text(t, cell);
}

bool is_number(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return false;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // "inf" and "nan" read as doubles here but are texts to the sums.
    return ec == std::errc() && end == s.data() + s.size() && std::isfinite(v);
}

std::string_view pivot_tables_trimmed(std::string_view s) {
    const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

// Whether two results lay out the same block with the same texts and
// numbers.
bool same_pivot_output(const datatable::PivotState& a, const datatable::PivotState& b) {
    return a.fields == b.fields && a.value_names == b.value_names && a.row_field_names == b.row_field_names &&
           a.row_keys == b.row_keys && a.col_keys == b.col_keys && a.grand_totals == b.grand_totals &&
           a.cell_values == b.cell_values && a.row_totals == b.row_totals && a.col_totals == b.col_totals &&
           a.layout == b.layout && a.error == b.error;
}

// The first row of the snapshot as the header, every later row with a text
// as data: where the configured rectangle leaves nothing.
PivotInput first_row_header(PivotSnapshot& snapshot) {
    PivotInput in;
    std::vector<std::string> header = snapshot.rows.front();
    while (!header.empty() && header.back().empty()) header.pop_back();
    for (size_t c = 0; c < header.size(); ++c) in.names.push_back(header[c].empty() ? datatable::column_label(c) : header[c]);
    for (size_t r = 1; r < snapshot.rows.size(); ++r) {
        std::vector<std::string>& row = snapshot.rows[r];
        if (std::any_of(row.begin(), row.end(), [](const std::string& s) { return !s.empty(); }))
            in.rows.push_back(std::move(row));
    }
    return in;
}

}  // namespace

PivotSnapshot pivot_source_snapshot(const DataTable& t) {
    PivotSnapshot snap;
    snap.column_names = t.view.column_names;
    const datatable::Dataset* ds = t.data.dataset.get();
    uint64_t rows = 0, cols = t.view.column_names.size();
    std::vector<datatable::TextRow> fetched;  // a Data View's data rows
    // The columns a Data View computes from its own (formulas typed right
    // of them), each with every row's text.
    std::vector<std::pair<uint64_t, std::vector<std::string>>> derived;
    if (ds && ds->lazy_source) {
        // Every row: counted first while the sheet still shows an estimate.
        auto data_rows = ds->lazy_source->exact_data_rows();
        uint64_t limit = data_rows ? *data_rows : (ds->total_rows > 0 ? ds->total_rows - 1 : 0);
        std::vector<std::pair<uint64_t, std::string>> asked;
        for (const auto& [col, def] : *t.data.derived_columns) asked.emplace_back(col, def.sql);
        datatable::WindowLoad load =
            limit > 0 ? datatable::load_window(*ds->lazy_source, 0, limit, asked) : datatable::WindowLoad{};
        if (load.error) snap.failure = "Pivot: the Data View's rows cannot be read: " + load.error->message;
        fetched = std::move(load.rows);
        rows = fetched.size() + 1;
        cols = std::max<uint64_t>(cols, ds->lazy_source->header_names().size());
        for (const auto& r : fetched) cols = std::max<uint64_t>(cols, r.size());
        for (auto& [col, texts] : load.derived) {
            if (!texts) {
                if (!snap.failure) {
                    const auto def = t.data.derived_columns->find(col);
                    snap.failure = "Pivot: the column " +
                                   (def != t.data.derived_columns->end() ? def->second.name : datatable::column_label(col)) +
                                   " cannot be computed: " + texts.message();
                }
                continue;
            }
            cols = std::max<uint64_t>(cols, col + 1);
            derived.emplace_back(col, std::move(texts).value());
        }
    } else if (ds) {
        rows = ds->first_window_row + ds->rows.size();
        for (const auto& r : ds->rows) cols = std::max<uint64_t>(cols, r.size());
    }
    widen_to_typed_cells(t, rows, cols);
    snap.rows.assign(rows, std::vector<std::string>(cols));
    if (ds && ds->lazy_source) {
        const auto& names = ds->lazy_source->header_names();
        std::copy(names.begin(), names.end(), snap.rows[0].begin());
        for (size_t i = 0; i < fetched.size(); ++i)
            for (size_t c = 0; c < fetched[i].size(); ++c) snap.rows[i + 1][c] = std::move(fetched[i][c]);
        for (auto& [col, texts] : derived) {
            snap.rows[0][col] = t.data.derived_columns->at(col).name;
            for (size_t i = 0; i < texts.size() && i + 1 < snap.rows.size(); ++i) snap.rows[i + 1][col] = std::move(texts[i]);
        }
    } else if (ds) {
        for (size_t i = 0; i < ds->rows.size(); ++i)
            std::copy(ds->rows[i].begin(), ds->rows[i].end(), snap.rows[ds->first_window_row + i].begin());
    }
    const datatable::TextFlags flags = datatable::TextFlags::of(t.format);
    for (const auto& [cell, text] : *t.content.cell_texts) snap.rows[cell.row][cell.col] = shown_text(t, flags, cell, text);
    for (const auto& [cell, anchor] : *t.spill.spill_anchors) {
        std::string& slot = snap.rows[cell.row][cell.col];
        if (slot.empty()) slot = computed_text(t, cell);
    }
    return snap;
}

PivotInput cut_pivot_input(PivotSnapshot snapshot, const PivotConfig& config) {
    PivotInput in;
    if (snapshot.rows.empty()) {
        // Nothing typed yet: a range's own columns, named by their letters,
        // else every column the sheet shows.
        if (config.source_col_end && config.source_col_start <= *config.source_col_end)
            for (uint64_t c = config.source_col_start; c <= *config.source_col_end; ++c)
                in.names.push_back(datatable::column_label(c));
        else
            in.names = snapshot.column_names;
        return in;
    }
    const uint64_t header = config.source_row_start;
    uint64_t last = snapshot.rows.size() - 1;
    if (config.source_row_end) last = std::min(last, *config.source_row_end);
    if (header <= last) {
        const std::vector<std::string>& head = snapshot.rows[header];
        uint64_t last_col = head.empty() ? 0 : head.size() - 1;
        if (config.source_col_end) last_col = std::min(last_col, *config.source_col_end);
        std::vector<uint64_t> cols;
        for (uint64_t c = config.source_col_start; c <= last_col; ++c) {
            cols.push_back(c);
            in.names.push_back(c < head.size() && !head[c].empty() ? head[c] : datatable::column_label(c));
        }
        // Trailing columns the sheet merely has, named by their letters and
        // holding nothing, are not fields.
        const auto blank_column = [&](uint64_t c) {
            for (uint64_t r = header + 1; r <= last; ++r)
                if (c < snapshot.rows[r].size() && !snapshot.rows[r][c].empty()) return false;
            return true;
        };
        while (!cols.empty() && in.names.back() == datatable::column_label(cols.back()) && blank_column(cols.back())) {
            cols.pop_back();
            in.names.pop_back();
        }
        if (!cols.empty()) {
            // The snapshot is this call's own: each row is cut in place and
            // moves (the columns are consecutive, from config.source_col_start).
            const uint64_t first = cols.front();
            in.rows.reserve(last - header);
            for (uint64_t r = header + 1; r <= last; ++r) {
                std::vector<std::string>& row = snapshot.rows[r];
                row.erase(row.begin(), row.begin() + static_cast<ptrdiff_t>(std::min<uint64_t>(first, row.size())));
                row.resize(cols.size());
                in.rows.push_back(std::move(row));
            }
            return in;
        }
        in.names.clear();
    }
    return first_row_header(snapshot);
}

std::vector<bool> numeric_columns(const PivotInput& input) {
    std::vector<bool> out;
    const size_t sample = std::min<size_t>(input.rows.size(), 500);
    for (size_t c = 0; c < input.names.size(); ++c) {
        bool any = false, bad = false;
        for (size_t r = 0; r < sample && !bad; ++r) {
            if (c >= input.rows[r].size()) continue;
            const std::string_view v = pivot_tables_trimmed(input.rows[r][c]);
            if (v.empty()) continue;
            if (is_number(v)) any = true;
            else bad = true;
        }
        out.push_back(any && !bad);
    }
    return out;
}

PivotConfig effective_pivot_config(const PivotConfig& config) {
    PivotConfig c = config;
    if (c.value_fields.empty() && (!c.row_fields.empty() || !c.col_fields.empty())) {
        const std::string& source = !c.row_fields.empty() ? c.row_fields.front() : c.col_fields.front();
        c.value_fields.push_back(datatable::PivotValueField{source, datatable::PivotAggregation::Count, "Count"});
    }
    return c;
}

PivotSourceRect PivotSourceRect::of(const PivotConfig& config) {
    return PivotSourceRect{config.source_row_start, config.source_col_start, config.source_row_end,
                           config.source_col_end};
}

void PivotSourceRect::put(PivotConfig& config) const {
    config.source_row_start = row_start;
    config.source_col_start = col_start;
    config.source_row_end = row_end;
    config.source_col_end = col_end;
}

std::optional<PivotSourceRect> moved_pivot_source(const PivotConfig& config, const formula::AxisEdit& edit) {
    const std::set<uint64_t> indexes(edit.indexes.begin(), edit.indexes.end());
    // Deleted indexes below `i` (or at or below it).
    const auto deleted_below = [&](uint64_t i, bool at_too) {
        return static_cast<uint64_t>(std::distance(indexes.begin(), at_too ? indexes.upper_bound(i) : indexes.lower_bound(i)));
    };
    // A first index that went is taken by the next one left; a last one by
    // the one before it, never above the first.
    const auto first = [&](uint64_t i) { return edit.map(i).value_or(i - deleted_below(i, false)); };
    const auto last = [&](uint64_t i, uint64_t start) -> uint64_t {
        if (const std::optional<uint64_t> to = edit.map(i)) return *to;
        const uint64_t gone = deleted_below(i, true);
        return gone > i || i - gone < start ? start : i - gone;
    };
    PivotSourceRect rect = PivotSourceRect::of(config);
    uint64_t& start = edit.rows ? rect.row_start : rect.col_start;
    std::optional<uint64_t>& end = edit.rows ? rect.row_end : rect.col_end;
    start = first(start);
    if (end) end = last(*end, start);
    if (rect == PivotSourceRect::of(config)) return std::nullopt;
    return rect;
}

const SheetHandle* pivot_source_sheet(const Workspace& workspace, const std::string& name) {
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.sheet() && tab.name == name) return tab.sheet();
    for (const Tab& tab : workspace.closed_tabs)
        if (tab.sheet() && tab.name == name) return tab.sheet();
    return nullptr;
}

std::string next_pivot_id() {
    // Two pivots made within one clock tick (or after the clock stepped
    // back) must still get distinct ids: each id is above the last one.
    static std::atomic<uint64_t> lowest_free{0};
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    uint64_t id = ns > 0 ? static_cast<uint64_t>(ns) : 0;
    uint64_t floor = lowest_free.load();
    while (!lowest_free.compare_exchange_weak(floor, std::max(id, floor) + 1)) {
    }
    id = std::max(id, floor);
    return std::to_string(id);
}

namespace {

// A pivot computed on a Data View's own connection, with the field names and
// the first rows its numeric columns are judged by.
struct ViewPivot {
    PivotInput sample;
    std::optional<platform::Result<datatable::PivotState>> computed;
};

// The first rows of the Data Views pivots were last grouped over, newest
// last: a field moved in the editor groups again without reading them
// again, until the view's rows, filter or order change (which change its
// query). An entry whose source has closed matches nothing.
struct ViewSample {
    std::weak_ptr<const datatable::LazySource> source;
    std::string query;
    uint64_t rows = 0;
    std::vector<datatable::TextRow> first_rows;
};

struct ViewSamples {
    static constexpr size_t kLimit = 4;
    std::mutex lock;
    std::vector<ViewSample> entries;
};

ViewSamples& view_samples() {
    static ViewSamples* samples = new ViewSamples;  // outlives every window
    return *samples;
}

// The first `rows` rows of `source` as it shows them.
std::vector<datatable::TextRow> first_view_rows(const std::shared_ptr<datatable::LazySource>& source, uint64_t rows) {
    const bool materialized = source->materialized();
    const std::string query = source->source_query(materialized) + source->order_by_clause(materialized);
    ViewSamples& samples = view_samples();
    {
        std::lock_guard<std::mutex> guard(samples.lock);
        for (auto it = samples.entries.begin(); it != samples.entries.end(); ++it)
            if (it->source.lock() == source && it->query == query && it->rows == rows) {
                std::rotate(it, it + 1, samples.entries.end());
                return samples.entries.back().first_rows;
            }
    }
    std::vector<datatable::TextRow> read = datatable::fetch_window_task(source, 0, rows);
    if (read.empty()) return read;  // the read failed: the next refresh tries again
    std::lock_guard<std::mutex> guard(samples.lock);
    std::erase_if(samples.entries, [](const ViewSample& e) { return e.source.expired(); });
    if (samples.entries.size() >= ViewSamples::kLimit) samples.entries.erase(samples.entries.begin());
    samples.entries.push_back({source, query, rows, read});
    return read;
}

// A Data View read as it stands (no typed texts, spills or derived columns
// over it) whose header row is the pivot's: the grouping query runs over the
// data set's relation on its connection, its rows cut to the configured
// rectangle, instead of over every row copied out as text. None for any
// other source, which the snapshot serves.
std::optional<ViewPivot> pivot_over_data_view(const DataTable& t, const PivotConfig& config) {
    const datatable::Dataset* ds = t.data.dataset.get();
    if (!ds || !ds->lazy_source || !t.content.cell_texts->empty() || !t.spill.spill_anchors->empty() ||
        !t.data.derived_columns->empty() || config.source_row_start != 0)
        return std::nullopt;
    const std::shared_ptr<datatable::LazySource>& source = ds->lazy_source;
    const std::vector<std::string>& columns = source->column_names();
    const std::vector<std::string>& headers = source->header_names();
    if (config.source_col_start >= columns.size()) return std::nullopt;
    const uint64_t last_col = std::min<uint64_t>(columns.size() - 1, config.source_col_end.value_or(columns.size() - 1));
    const platform::Result<uint64_t> total = source->exact_data_rows();
    if (!total) return std::nullopt;
    // Display rows 1 .. source_row_end are data rows 0 .. source_row_end - 1.
    const uint64_t rows = config.source_row_end ? std::min(*total, *config.source_row_end) : *total;
    if (rows == 0) return std::nullopt;

    ViewPivot out;
    std::string items;
    for (uint64_t c = config.source_col_start; c <= last_col; ++c) {
        std::string name = c < headers.size() && !headers[c].empty() ? headers[c] : datatable::column_label(c);
        if (!items.empty()) items += ", ";
        // Every column as the texts the sheet shows, an empty cell as the
        // empty text: the engine groups, counts and filters blanks as it
        // does for a sheet's own texts, never as NULL.
        items += "COALESCE(CAST(" + platform::duck::quote_identifier(columns[c]) + " AS VARCHAR), '') AS " +
                 platform::duck::quote_identifier(name);
        out.sample.names.push_back(std::move(name));
    }
    const bool materialized = source->materialized();
    std::string rows_sql = source->source_query(materialized);
    if (rows < *total) {
        // The first rows as the grid shows them: a sorted view's ties in
        // their file order, which DuckDB's sort alone does not keep.
        const std::string limit = " LIMIT " + std::to_string(rows);
        if (std::optional<std::string> in_order = source->in_view_order(rows_sql)) rows_sql = *in_order + limit;
        else rows_sql += source->order_by_clause(materialized) + limit;
    }
    const std::string relation = "(SELECT " + items + " FROM (" + rows_sql + ") _vx_rows) _vx_src";
    out.computed = source->with_reading_connection([&](duckdb_connection con) {
        return pivottable::pivot_compute_over(con, relation, effective_pivot_config(config), out.sample.names);
    });
    for (datatable::TextRow& row : first_view_rows(source, std::min<uint64_t>(rows, 500))) {
        std::vector<std::string> cut;
        for (uint64_t c = config.source_col_start; c <= last_col; ++c)
            cut.push_back(c < row.size() ? std::move(row[c]) : std::string());
        out.sample.rows.push_back(std::move(cut));
    }
    return out;
}

}  // namespace

namespace {

std::atomic<uint64_t> rows_written_in_place{0};

// A rectangle of a sheet's content read once and loaded, with the content's
// shared maps it was read from. Holding them means any later write to the
// sheet copies its map first (the maps are copy-on-write), so the entry
// matches only while the sheet holds exactly what was read, and a map no
// other holder shares any more belongs to content that changed or closed.
struct HeldPivotSource {
    std::shared_ptr<const datatable::CellTextMap> texts;
    std::shared_ptr<const datatable::CellValueMap> values;
    std::shared_ptr<const sheetcore::StringTable> result_strings;
    std::shared_ptr<const datatable::AnchorMap> spill_anchors;
    std::shared_ptr<const datatable::DerivedColumns> derived_columns;
    std::shared_ptr<const datatable::Dataset> dataset;
    std::vector<std::string> column_names;
    // The sheet read, only to find this entry again when that sheet changed;
    // never read through.
    const DataTable* table = nullptr;
    // The rectangle cut from them.
    uint64_t row_start = 0, col_start = 0;
    std::optional<uint64_t> row_end, col_end;

    std::vector<std::string> names;
    std::vector<bool> numeric;
    pivottable::PivotSource source;

    HeldPivotSource(const DataTable& t, const PivotConfig& c, PivotInput input)
        : texts(t.content.cell_texts),
          values(t.content.cell_values),
          result_strings(t.content.formula_result_strings),
          spill_anchors(t.spill.spill_anchors),
          derived_columns(t.data.derived_columns),
          dataset(t.data.dataset),
          column_names(t.view.column_names),
          table(&t),
          row_start(c.source_row_start),
          col_start(c.source_col_start),
          row_end(c.source_row_end),
          col_end(c.source_col_end),
          names(input.names),
          numeric(numeric_columns(input)),
          source(std::move(input.names), std::move(input.rows)) {}

    // Whether this entry read the same rectangle of `t` under the same
    // names, before `t` changed.
    bool read_before(const DataTable& t, const PivotConfig& c, const PivotInput& input) const {
        return table == &t && row_start == c.source_row_start && col_start == c.source_col_start &&
               row_end == c.source_row_end && col_end == c.source_col_end && names == input.names;
    }
    // Takes the sheet as it is now, `input` cut from it: the loaded rows
    // that changed are written over, the rest stay.
    void reread(const DataTable& t, PivotInput input) {
        texts = t.content.cell_texts;
        values = t.content.cell_values;
        result_strings = t.content.formula_result_strings;
        spill_anchors = t.spill.spill_anchors;
        derived_columns = t.data.derived_columns;
        dataset = t.data.dataset;
        column_names = t.view.column_names;
        numeric = numeric_columns(input);
        if (const std::optional<size_t> written = source.replace_rows(input.rows))
            rows_written_in_place += *written;
    }

    bool matches(const DataTable& t, const PivotConfig& c) const {
        return texts == t.content.cell_texts && values == t.content.cell_values &&
               result_strings == t.content.formula_result_strings && spill_anchors == t.spill.spill_anchors &&
               derived_columns == t.data.derived_columns && dataset == t.data.dataset &&
               column_names == t.view.column_names && row_start == c.source_row_start &&
               col_start == c.source_col_start && row_end == c.source_row_end && col_end == c.source_col_end;
    }
    // Whether only this entry still holds what it read.
    bool outlived() const {
        return texts.use_count() == 1 || values.use_count() == 1 || result_strings.use_count() == 1 ||
               spill_anchors.use_count() == 1 || derived_columns.use_count() == 1 ||
               (dataset && dataset.use_count() == 1);
    }
};

// The pivot sources kept loaded, newest last. They are matched by the maps
// they hold, which no other content shares, so windows need no entries of
// their own; the lock covers the entries and the grouping on them.
struct HeldPivotSources {
    static constexpr size_t kLimit = 4;
    std::mutex lock;
    std::vector<std::unique_ptr<HeldPivotSource>> entries;
};

std::atomic<uint64_t> sheet_reads{0};

HeldPivotSources& held_pivot_sources() {
    static HeldPivotSources* held = new HeldPivotSources;  // outlives every window
    return *held;
}

// A pivot computed from an ordinary sheet (or a Data View under typed
// texts), with the source's names and numeric columns. While the sheet and
// the rectangle are as a refresh before read them, the rows it loaded are
// grouped again and nothing is read from the sheet; otherwise the sheet is
// read afresh and held in place of the oldest entry. A Data View's rows come
// from its source, whose order and filter can change under the same maps:
// they are read each time and never held.
platform::Result<datatable::PivotState> compute_from_sheet(const DataTable& t, const PivotConfig& config,
                                                           PivotInput& input, std::vector<bool>& numeric) {
    if (t.data.dataset && t.data.dataset->lazy_source) {
        ++sheet_reads;
        PivotSnapshot snapshot = pivot_source_snapshot(t);
        const std::optional<std::string> failure = std::move(snapshot.failure);
        input = cut_pivot_input(std::move(snapshot), config);
        numeric = numeric_columns(input);
        // Rows the view could not give would pass for rows it does not hold.
        if (failure) return platform::Err(*failure);
        return pivottable::pivot_compute(effective_pivot_config(config), input.names, input.rows);
    }
    HeldPivotSources& held = held_pivot_sources();
    std::lock_guard<std::mutex> guard(held.lock);
    auto it = std::find_if(held.entries.begin(), held.entries.end(),
                           [&](const std::unique_ptr<HeldPivotSource>& e) { return e->matches(t, config); });
    if (it == held.entries.end()) {
        ++sheet_reads;
        PivotInput read = cut_pivot_input(pivot_source_snapshot(t), config);
        // The same rectangle of this sheet read before it changed: its
        // loaded rows are brought up to date where they differ.
        it = std::find_if(held.entries.begin(), held.entries.end(),
                          [&](const std::unique_ptr<HeldPivotSource>& e) { return e->read_before(t, config, read); });
        if (it != held.entries.end()) {
            (*it)->reread(t, std::move(read));
        } else {
            if (held.entries.size() >= HeldPivotSources::kLimit) held.entries.erase(held.entries.begin());
            held.entries.push_back(std::make_unique<HeldPivotSource>(t, config, std::move(read)));
            it = held.entries.end() - 1;
        }
    }
    std::rotate(it, it + 1, held.entries.end());
    // The entry in use holds the sheet's own maps; the others may hold
    // content that changed or closed.
    std::erase_if(held.entries, [](const std::unique_ptr<HeldPivotSource>& e) { return e->outlived(); });
    HeldPivotSource& entry = *held.entries.back();
    input.names = entry.names;
    numeric = entry.numeric;
    return entry.source.compute(effective_pivot_config(config));
}

}  // namespace

uint64_t pivot_sheet_reads() { return sheet_reads.load(); }

uint64_t pivot_rows_written_in_place() { return rows_written_in_place.load(); }

// ---- the dialog ----------------------------------------------------------

void VantorApp::open_pivot_dialog(ui::Context<VantorApp>& cx) {
    pivot_dialog.open = true;
    pivot_dialog.insert_to = modal_pivot::InsertTo::NewSheet;
    cx.notify();
}

void VantorApp::create_pivot_from_dialog(ui::Context<VantorApp>& cx) {
    modal_pivot::PivotDialogState& d = pivot_dialog;
    const bool existing = d.insert_to == modal_pivot::InsertTo::ExistingSheet;
    const std::pair<uint64_t, uint64_t> anchor = existing && d.anchor ? *d.anchor : std::pair<uint64_t, uint64_t>{0, 0};
    const std::string range_text = !d.picked_range.empty() ? d.picked_range : d.range_text;
    const std::optional<modal_pivot::SourceRange> range = modal_pivot::parse_source_range(range_text);
    // The sheet the range names: the dialog's, else the range's own prefix,
    // else the sheet that was active when Create was pressed.
    std::string source = d.source_sheet;
    if (source.empty()) {
        if (range_text.find('!') != std::string::npos) source = modal_pivot::range_sheet_name(range_text);
        else if (const Tab* t = workspace.active_tab(); t && t->sheet()) source = t->name;
    }

    d.open = false;
    d.insert_to = modal_pivot::InsertTo::NewSheet;
    d.anchor_field.reset();
    d.used_area.reset();
    d.picked_range.clear();
    d.anchor_picking = false;
    d.picked_anchor.reset();

    if (!existing) {
        add_sheet_tab(cx);
        Pane& pane = workspace.panes[workspace.active_pane];
        Tab& tab = pane.tabs[pane.active];
        if (const SheetHandle* sheet = tab.sheet())
            sheet->update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.view.exact_extent = true; });
        // Formulas and SQL find sheets by name without regard to case: a
        // tab named "pivot table 1" holds the number as much as one named
        // "Pivot Table 1" does. The new sheet's own first name does not.
        const uint64_t new_id = tab.id;
        const std::string name = pivot_sheet_name([&](const std::string& n) {
            return workspace.any_tab(
                [&](const Tab& t) { return t.id != new_id && platform::ascii_iequals(t.name, n); });
        });
        tab.name = name;
        workspace.tab_names.rename(tab.id, name);
        rebuild_sheet_registries(false, cx);
        refresh_file_tree(cx);
        // The session announced the sheet under its first name; its peers
        // learn the one it keeps, as from any rename.
        if (const SheetHandle* sheet = tab.sheet())
            if (const auto sid = sheet->read().collab.collab_sheet_id; sid && collab.sheet_links.count(sheet->id()))
                send_doc_op(doc_op::SheetRename{*sid, name});
    }

    const Tab* target_tab = workspace.active_tab();
    if (!target_tab || !target_tab->sheet()) {
        cx.notify();
        return;
    }
    const SheetHandle target = *target_tab->sheet();
    const std::string id = next_pivot_id();
    PivotConfig config;
    config.source_sheet = source;
    config.show_row_totals = true;
    config.show_col_totals = true;
    config.layout = 1;  // tabular: one label column per row field, headed by its name
    if (range) {
        config.source_row_start = range->row0;
        config.source_col_start = range->col0;
        config.source_row_end = range->row1;
        config.source_col_end = range->col1;
    }
    std::optional<std::string> refused;
    target.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        refused = t.add_pivot(id, anchor.first, anchor.second, source, config);
    });
    if (refused) {
        notify(NotificationKind::Error, *refused, std::nullopt, cx);
        cx.notify();
        return;
    }
    refresh_pivot(target, id, source, cx);
    target.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        for (datatable::EmbeddedPivot& p : t.view.embedded_pivots)
            if (p.id == id) p.panel_open = true;
        t.pointer.selected_pivot_id = id;
        // The new pivot opens in the pivot editor, as a pivot the sheet asks
        // to edit does.
        t.requests.pivot_edit_request = id;
        scx.notify();
    });
    project.dirty = true;
    cx.notify();
}

void VantorApp::start_pivot_range_pick(ui::Context<VantorApp>& cx) {
    if (const Tab* t = workspace.active_tab(); t && t->sheet())
        t->sheet()->update(cx.app(), [](DataTable& s, ui::Context<DataTable>& scx) {
            s.edit.edit_mode = datatable::EditMode::Picking;
            scx.notify();
        });
    pivot_dialog.range_picking = true;
    pivot_dialog.open = false;
    pivot_dialog.picked_range.clear();
    cx.notify();
}

void VantorApp::begin_pivot_anchor_pick(ui::Context<VantorApp>& cx) {
    if (const Tab* t = workspace.active_tab(); t && t->sheet())
        t->sheet()->update(cx.app(), [](DataTable& sheet, ui::Context<DataTable>& scx) {
            sheet.edit.edit_mode = datatable::EditMode::Picking;
            scx.notify();
        });
    pivot_dialog.anchor_picking = true;
    pivot_dialog.open = false;
    pivot_dialog.picked_anchor.reset();
    pivot_dialog.applied_anchor.reset();
    cx.notify();
}

bool start_pivot_anchor_pick(const WeakApp& app, ui::App& ui_app) {
    return app.update(ui_app, [](VantorApp& s, ui::Context<VantorApp>& cx) { s.begin_pivot_anchor_pick(cx); });
}

// ---- computing -----------------------------------------------------------

void VantorApp::refresh_pivot(const SheetHandle& target, const std::string& pivot_id, const std::string& source_sheet,
                              ui::Context<VantorApp>& cx) {
    const SheetHandle* source = pivot_source_sheet(workspace, source_sheet);
    if (!source) return;
    const DataTable& held = target.read();
    const datatable::EmbeddedPivot* pivot = datatable::pivot_find_by_name(held.view.embedded_pivots, pivot_id);
    if (!pivot) return;
    const PivotConfig config = pivot->config;
    const std::optional<std::string> failed_before = pivot->state ? pivot->state->error : std::nullopt;
    // The editor's open filter popup lists one filter's values: once the
    // configuration no longer holds that filter at its place (an Undo, a
    // collaborator's edit), it closes rather than show under another chip.
    if (PivotFilterSearch& popup = pivot_editor.pivot_filter_search;
        popup.active && pivot_editor.pivot_editor_target == pivot_id &&
        (popup.filter >= config.filters.size() || config.filters[popup.filter].field != popup.field))
        popup = PivotFilterSearch{};

    PivotInput input;
    std::optional<platform::Result<datatable::PivotState>> over;
    if (std::optional<ViewPivot> view = pivot_over_data_view(source->read(), config)) {
        input = std::move(view->sample);
        over = std::move(view->computed);
    }
    std::vector<bool> numeric;
    if (over) numeric = numeric_columns(input);
    else over = compute_from_sheet(source->read(), config, input, numeric);
    platform::Result<datatable::PivotState>& computed = *over;
    auto state = std::make_shared<datatable::PivotState>();
    if (computed) *state = std::move(*computed);
    else state->error = computed.message();
    state->fields = input.names;
    state->row_field_names = config.row_fields;
    state->numeric_columns = std::move(numeric);
    state->layout = config.layout;

    target.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        // Formulas and charts on other sheets read the block as the sheet
        // shows it: a block that now shows other keys or numbers moves the
        // sheet's results, so that its readers answer anew. One that shows
        // the same leaves them be (a pivot and a formula reading it, each
        // over the other's sheet, settle).
        const datatable::EmbeddedPivot* before = datatable::pivot_find_by_name(t.view.embedded_pivots, pivot_id);
        if (before && !same_pivot_output(*before->state, *state)) ++t.recalc.results_counter;
        t.set_pivot_state(pivot_id, std::move(state));
        if (t.view.exact_extent) {
            t.rebuild_visible_rows();
            t.rebuild_visible_cols();
        }
        t.row_list().set_item_count(t.body_row_count());
        scx.notify();
    });
    // A failure is told once, when it first shows (the block keeps saying
    // it); refreshes failing alike after every source edit add no card.
    if (!computed && failed_before != computed.message())
        notify(NotificationKind::Error, "Pivot refresh failed: " + computed.message(), std::nullopt, cx);
    // The Papers drawing from the pivot's sheet show its new block.
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (tab.sheet() && *tab.sheet() == target) {
                refresh_papers_using_sheet(tab.name, cx);
                return;
            }
}

void VantorApp::on_pivot_edit(const std::string& pivot_id, ui::Context<VantorApp>& cx) {
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) {
            const SheetHandle* sheet = tab.sheet();
            if (!sheet) continue;
            const datatable::EmbeddedPivot* p = datatable::pivot_find_by_name(sheet->read().view.embedded_pivots, pivot_id);
            if (!p) continue;
            const SheetHandle held = *sheet;
            const std::string source = p->source_sheet;
            refresh_pivot(held, pivot_id, source, cx);
            return;
        }
}

}  // namespace vantorix
