// The sheet object: construction, data-set installation and Data View paging.
#include "datatable/data_table.h"

#include "platform/core/log.h"
#include "sheetcore/color.h"

#include <algorithm>
#include <utility>

namespace datatable {

namespace {

constexpr const char* kLogTarget = "datatable";
constexpr uint64_t kPlainSheetRows = 100'000;
constexpr uint64_t kPlainSheetCols = 26;

uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

std::vector<uint64_t> iota_cols(uint64_t n) {
    std::vector<uint64_t> cols(n);
    for (uint64_t i = 0; i < n; ++i) cols[i] = i;
    return cols;
}

// The host of a sheet that lives in an entity of the UI layer.
class EntityHost final : public SheetHost {
public:
    EntityHost(ui::App& app, ui::WeakEntity<DataTable> self) : app_(&app), self_(std::move(self)) {}

    void notify() override { app_->notify(self_.id()); }

    void spawn_background(std::function<UiStep()> work) override {
        ui::App* app = app_;
        ui::WeakEntity<DataTable> self = self_;
        app->foreground()
            .spawn([app, self, work = std::move(work)]() mutable -> ui::Task<void> {
                UiStep step = co_await app->background().spawn(std::move(work));
                self.update(*app, [&](DataTable& sheet, ui::Context<DataTable>&) { step(sheet); });
            })
            .detach();
    }

private:
    ui::App* app_;
    ui::WeakEntity<DataTable> self_;
};

}  // namespace

bool window_serves(const Dataset& d, uint64_t row) {
    uint64_t s = d.first_window_row;
    uint64_t n = d.rows.size();
    bool holds_data = s == 0 ? n >= 2 : n >= 1;
    if (!holds_data || row < s) return false;
    // A window that reaches the end of the relation has nothing below it to
    // keep a margin for: fetching again would bring the same rows.
    if (s + n >= d.total_rows) return row < s + n;
    return row + kWindowKeepMargin < s + n;
}

uint64_t window_start_for(uint64_t row, uint64_t total_rows) {
    return std::min(saturating_sub(total_rows, kWindowRows), saturating_sub(row, kWindowLead));
}

WindowBounds window_bounds(uint64_t start, uint64_t total_rows) {
    if (start > 0) return {start - 1, std::min(saturating_sub(total_rows, start), kWindowRows)};
    return {0, std::min(saturating_sub(total_rows, 1), kWindowRows - 1)};
}

// What a window fetch captured when it started.
struct DataTable::WindowFetch {
    uint64_t generation = 0;
    std::shared_ptr<LazySource> source;
    std::string name;
    std::vector<std::string> column_names;
    std::vector<float> column_widths;
    uint64_t start = 0;
    uint64_t total_rows = 0;
};

DataTable DataTable::create(ui::Context<DataTable>& cx) {
    return DataTable(std::make_unique<EntityHost>(cx.app(), cx.weak_entity()));
}

DataTable::DataTable(std::unique_ptr<SheetHost> host)
    : cell_store(std::make_shared<sheetcore::CellStore>()),
      cell_texts(std::make_shared<CellTextMap>()),
      cell_values(std::make_shared<CellValueMap>()),
      formula_result_strings(std::make_shared<sheetcore::StringTable>()),
      spill_anchors(std::make_shared<AnchorMap>()),
      spill_keys(std::make_shared<CellSet>()),
      derived_columns(std::make_shared<DerivedColumns>()),
      search_hit_set(std::make_shared<CellSet>()),
      host_(std::move(host)) {
    for (uint64_t c = 0; c < kPlainSheetCols; ++c) column_names.push_back(sheetcore::column_letters(c));
    col_widths.assign(kPlainSheetCols, 80.0f);
    visible_cols = iota_cols(kPlainSheetCols);
}

void DataTable::load_dataset(std::shared_ptr<const Dataset> d) {
    if (!d) return;
    const bool lazy = d->lazy_source != nullptr;
    VX_LOG_DEBUG(kLogTarget, "[load_dataset] name={} total_rows={} cols={} is_lazy={}", d->name, d->total_rows,
                 d->column_names.size(), lazy);

    used_rows = d->total_rows;
    used_cols = d->column_names.size();
    column_names = d->column_names;
    col_widths = d->column_widths;
    dataset = std::move(d);

    // Cursor and editor.
    cursor.reset();
    selection_anchor.reset();
    cursor_view_row = 0;
    cursor_view_col = 0;
    scroll_offset[0] = 0.0f;
    edit_mode = 0;
    edit_buffer.clear();
    edit_cursor = 0;
    edit_anchor.reset();
    point_span.reset();
    ++editor_generation;
    caret_visible = false;

    ++change_counter;

    // Content. The cell store, spills, derived columns and hidden rows and
    // columns describe the old content too, so they go with it.
    cell_store = std::make_shared<sheetcore::CellStore>();
    cell_texts = std::make_shared<CellTextMap>();
    cell_values = std::make_shared<CellValueMap>();
    formula_result_strings = std::make_shared<sheetcore::StringTable>();
    text_rows_extent = 0;
    text_cols_extent = 0;
    spill_anchors = std::make_shared<AnchorMap>();
    spill_cells_by_anchor.clear();
    spill_keys = std::make_shared<CellSet>();
    formula_cache.clear();
    derived_columns = std::make_shared<DerivedColumns>();
    hidden_rows.clear();
    hidden_cols.clear();

    // Formulas.
    formulas = FormulaStore();
    precedents.clear();
    dependents.clear();
    volatile_cells.clear();
    large_range_formulas.clear();
    pending_recalc.clear();
    pending_solver_goals.clear();
    solver_goal_cells.clear();
    // Jobs and draws still running belong to the old content: a new
    // generation drops their results, and no token matches a late draw.
    ++recalc_generation;
    recalculating = 0;
    recalc_in_flight.clear();
    recalc_in_flight_job.reset();
    fill_groups.clear();
    refreshing_anchors.clear();
    sample_tokens.clear();
    resampling_cells.clear();
    status_text.reset();

    undo_stack.clear();
    redo_stack.clear();

    // Any fetch still running belongs to the previous data set.
    window_fetch_in_flight = false;
    pending_window_row.reset();
    ++window_generation;

    uint64_t list_count = exact_extent ? row_count() : std::max(used_rows, kPlainSheetRows);
    data_view_rows = RowListState{list_count};
    VX_LOG_DEBUG(kLogTarget, "[load_dataset] list_count={} is_lazy={}", list_count, lazy);
    row_heights.clear();
    row_offsets.clear();
    visible_rows.clear();
    visible_cols = iota_cols(used_cols);

    frozen_rows = 0;
    frozen_cols = 0;

    // view_only stays: it belongs to the collaboration link, which set it for
    // a view-only attachment, and a new data set does not change the access.
    read_only_notice = false;
    modified = false;

    search_hits.clear();
    search_hit_set = std::make_shared<CellSet>();
    current_hit = 0;
    search_truncated = false;

    if (lazy) ensure_rows_loaded(0);
    host_->notify();
}

void DataTable::ensure_rows_loaded(uint64_t row) {
    if (window_fetch_in_flight) {
        pending_window_row = row;
        return;
    }
    if (!dataset || !dataset->lazy_source) return;
    const Dataset& d = *dataset;
    if (window_serves(d, row)) return;

    WindowFetch fetch;
    fetch.generation = ++window_generation;
    fetch.source = d.lazy_source;
    fetch.name = d.name;
    fetch.column_names = d.column_names;
    fetch.column_widths = d.column_widths;
    fetch.total_rows = d.total_rows;
    fetch.start = window_start_for(row, d.total_rows);
    window_fetch_in_flight = true;

    host_->spawn_background([fetch = std::move(fetch)]() mutable -> SheetHost::UiStep {
        WindowBounds b = window_bounds(fetch.start, fetch.total_rows);
        std::vector<TextRow> rows = fetch_window_task(fetch.source, b.offset, b.limit);
        return [fetch = std::move(fetch), rows = std::move(rows)](DataTable& sheet) mutable {
            sheet.install_window(fetch, std::move(rows));
        };
    });
}

void DataTable::install_window(const WindowFetch& fetch, std::vector<TextRow> rows) {
    // A result for an older data set, sort or window is dropped; whoever
    // made it stale has already asked for the window it needs.
    if (fetch.generation != window_generation) return;
    if (!dataset || dataset->lazy_source != fetch.source) return;

    std::vector<TextRow> window;
    if (fetch.start == 0) {
        window.reserve(rows.size() + 1);
        window.push_back(dataset->lazy_source->header_names());
        for (TextRow& r : rows) window.push_back(std::move(r));
    } else {
        window = std::move(rows);
    }

    auto next = std::make_shared<Dataset>();
    next->name = fetch.name;
    next->column_names = fetch.column_names;
    next->column_widths = fetch.column_widths;
    next->rows = std::move(window);
    next->column_types = dataset->column_types;
    next->column_kinds = dataset->column_kinds;
    next->source_path = dataset->source_path;
    next->total_rows = fetch.total_rows;
    next->first_window_row = fetch.start;
    next->lazy_source = dataset->lazy_source;
    next->data_view = dataset->data_view;
    uint64_t window_rows = next->rows.size();
    dataset = std::move(next);
    window_fetch_in_flight = false;

    if (evaluate_derived_column) {
        uint64_t first = std::max<uint64_t>(fetch.start, 1);
        uint64_t count = std::max<uint64_t>(fetch.start == 0 ? saturating_sub(window_rows, 1) : window_rows, 1);
        // Copy the keys: a refresh may replace the map.
        std::vector<uint64_t> cols;
        for (const auto& [col, def] : *derived_columns) cols.push_back(col);
        for (uint64_t col : cols) {
            auto done = evaluate_derived_column(*this, col, first, count);
            if (!done) {
                VX_LOG_WARN(kLogTarget, "derived column at col={} failed to refresh for window [{}..+{}]: {}", col,
                            first, count, done.message());
            }
        }
    }
    host_->notify();

    if (pending_window_row) {
        uint64_t row = *pending_window_row;
        pending_window_row.reset();
        ensure_rows_loaded(row);
    }
}

void DataTable::restart_window() {
    if (!dataset || !dataset->lazy_source) return;
    // The held rows are in the old order: keep only the header row.
    auto cut = std::make_shared<Dataset>(*dataset);
    cut->rows.assign(1, dataset->lazy_source->header_names());
    cut->first_window_row = 0;
    dataset = std::move(cut);
    data_view_rows.scroll_y = 0.0f;
    window_fetch_in_flight = false;
    pending_window_row.reset();
    ++window_generation;
    ensure_rows_loaded(0);
}

uint64_t DataTable::row_count() const {
    uint64_t pivots = 0;  // bottom edge of embedded pivot tables
    for (const EmbeddedPivot& p : embedded_pivots) pivots = std::max(pivots, p.anchor_row + p.output_rows);
    if (exact_extent) return pivots;
    uint64_t rows = dataset ? used_rows : std::max(used_rows, kPlainSheetRows);
    return std::max(pivots, rows);
}

uint64_t DataTable::col_count() const {
    uint64_t pivots = 0;  // right edge of embedded pivot tables
    for (const EmbeddedPivot& p : embedded_pivots) pivots = std::max(pivots, p.anchor_col + p.output_cols);
    if (exact_extent) return pivots;
    uint64_t cols = dataset ? used_cols : std::max(used_cols, kPlainSheetCols);
    return std::max(pivots, cols);
}

uint64_t DataTable::row_extent() {
    if (!text_rows_extent) {
        uint64_t extent = 0;
        for (const auto& [cell, text] : *cell_texts) extent = std::max(extent, cell.row + 1);
        text_rows_extent = extent;
    }
    return std::max(used_rows, *text_rows_extent);
}

uint64_t DataTable::col_extent() {
    if (!text_cols_extent) {
        uint64_t extent = 0;
        for (const auto& [cell, text] : *cell_texts) extent = std::max(extent, cell.col + 1);
        text_cols_extent = extent;
    }
    return std::max(used_cols, *text_cols_extent);
}

SheetExtent DataTable::extent_info() const {
    SheetExtent e;
    if (dataset) {
        if (dataset->source_path) e.source_path = path_to_utf8(*dataset->source_path);
        e.data_rows = saturating_sub(dataset->total_rows, 1);
        e.columns = dataset->column_names.size();
        e.data_view = dataset->lazy_source != nullptr;
        return e;
    }
    for (const auto& [cell, text] : *cell_texts) {
        if (text.empty()) continue;
        e.data_rows = std::max(e.data_rows, cell.row + 1);
        e.columns = std::max(e.columns, cell.col + 1);
    }
    return e;
}

}  // namespace datatable
