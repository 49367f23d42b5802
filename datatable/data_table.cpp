// The sheet object: construction, data-set installation and Data View paging.
#include "datatable/data_table.h"

#include "datatable/selection/search.h"
#include "configs/config_global.h"
#include "platform/ui/clipboard.h"

#include "datatable/dataset/mode_switch.h"
#include "platform/duckdb/duck.h"

#include "datatable/editing/array_functions.h"
#include "datatable/editing/commit.h"
#include "datatable/model/chunk_writes.h"
#include "datatable/recalc/eval_snapshot.h"
#include "formula/references.h"

#include "platform/core/log.h"
#include "sheetcore/color.h"


#include <algorithm>
#include <cmath>
#include <utility>

namespace datatable {

namespace {

constexpr const char* kLogTarget = "datatable";
constexpr uint64_t kPlainSheetRows = 100'000;
constexpr uint64_t kPlainSheetCols = 26;

uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

// A copy of a Data View's data set whose window is its header row alone, at
// row 0: the window's rows, which the caller drops, are not copied.
std::shared_ptr<Dataset> header_only_copy(const Dataset& d) {
    auto cut = std::make_shared<Dataset>();
    cut->name = d.name;
    cut->column_names = d.column_names;
    cut->column_widths = d.column_widths;
    cut->rows.assign(1, d.lazy_source->header_names());
    cut->column_types = d.column_types;
    cut->column_kinds = d.column_kinds;
    cut->source_path = d.source_path;
    cut->total_rows = d.total_rows;
    cut->first_window_row = 0;
    cut->head_rows = d.head_rows;
    cut->lazy_source = d.lazy_source;
    cut->data_view = d.data_view;
    cut->widths_pending = d.widths_pending;
    return cut;
}

ColumnList iota_cols(uint64_t n) { return ColumnList::range(0, n); }

// The host of a sheet that lives in an entity of the UI layer.
class EntityHost final : public SheetHost {
public:
    EntityHost(ui::App& app, ui::WeakEntity<DataTable> self) : app_(&app), self_(std::move(self)) {}

    void notify() override { app_->notify(self_.id()); }

    void request(SheetRequest request) override { app_->emit<SheetRequest>(self_.id(), std::move(request)); }

    void structure_edited(const formula::AxisEdit& edit, bool reported) override {
        request(sheet_request::StructureEdited{edit, reported});
    }
    void structure_step(std::weak_ptr<const StructureSnapshot> step, bool recorded) override {
        request(sheet_request::StructureStep{std::move(step), recorded});
    }

    bool write_clipboard(const ui::ClipboardItem& item) override { return ui::write_to_clipboard(item); }
    std::optional<ui::ClipboardItem> read_clipboard() override { return ui::read_from_clipboard(); }

    void spawn_background(std::function<UiStep()> work) override {
        ui::App* app = app_;
        ui::WeakEntity<DataTable> self = self_;
        app->foreground()
            .spawn([app, self, work = std::move(work)]() mutable -> ui::Task<void> {
                // Work that threw comes back without a step; the executor has
                // reported it.
                UiStep step = co_await app->background().spawn("sheet work", std::move(work));
                if (!step) co_return;
                self.update(*app, [&](DataTable& sheet, ui::Context<DataTable>&) { step(sheet); });
            })
            .detach();
    }

    void post_after(ui::Duration delay, UiStep step) override {
        ui::App* app = app_;
        ui::WeakEntity<DataTable> self = self_;
        app->dispatcher().post_after(delay, [app, self, step = std::move(step)] {
            self.update(*app, [&](DataTable& sheet, ui::Context<DataTable>&) { step(sheet); });
        });
    }

private:
    ui::App* app_;
    ui::WeakEntity<DataTable> self_;
};

}  // namespace

// What a window fetch captured when it started.
struct DataTable::WindowFetch {
    uint64_t generation = 0;
    std::shared_ptr<LazySource> source;
    std::string name;
    std::vector<std::string> column_names;
    std::vector<float> column_widths;
    uint64_t start = 0;
    uint64_t total_rows = 0;
    // The derived columns computed with the rows: grid column and SQL.
    std::vector<std::pair<uint64_t, std::string>> derived;
    // Data rows read for the frozen rows above a window that starts below
    // them (Dataset::head_rows).
    uint64_t head = 0;
    // The row asked for, and the source's copy epoch when it was.
    uint64_t row = 0;
    uint64_t copy_epoch = 0;
};

namespace {

// The keys of a sheet in the window follow the settings: the key bindings
// and the vim switch as the configuration holds them when a key is pressed.
// The application outlives its entities.
GridKeyConfigProvider settings_key_config(ui::App& app) {
    auto held = std::make_shared<std::shared_ptr<const GridKeyConfig>>();
    return [&app, held]() -> std::shared_ptr<const GridKeyConfig> {
        if (!app.has_global<configs::Config>()) return default_grid_key_config();
        const configs::Config& c = configs::current_config(app);
        if (!*held || (*held)->vim_mode != c.spreadsheet_vim_mode || !((*held)->bindings == c.keybindings))
            *held = std::make_shared<const GridKeyConfig>(GridKeyConfig{c.keybindings, c.spreadsheet_vim_mode});
        return *held;
    };
}

}  // namespace

DataTable DataTable::create(ui::Context<DataTable>& cx) {
    DataTable sheet(std::make_unique<EntityHost>(cx.app(), cx.weak_entity()));
    sheet.frame.focus_handle = cx.app().focus_handle();
    sheet.frame.weak_self = cx.weak_entity();
    sheet.keys.config = settings_key_config(cx.app());
    return sheet;
}

DataTable::DataTable(std::unique_ptr<SheetHost> host) : host_(std::move(host)) {
    for (uint64_t c = 0; c < kPlainSheetCols; ++c) view.column_names.push_back(sheetcore::column_letters(c));
    view.col_widths.assign(kPlainSheetCols, 80.0f);
    view.visible_cols = iota_cols(kPlainSheetCols);
    install_array_functions(*this);
}

void DataTable::load_dataset(std::shared_ptr<const Dataset> d) {
    if (!d) return;
    const bool lazy = d->lazy_source != nullptr;
    VX_LOG_DEBUG(kLogTarget, "[load_dataset] name={} total_rows={} cols={} is_lazy={}", d->name, d->total_rows,
                 d->column_names.size(), lazy);

    view.used_rows = d->total_rows;
    view.used_cols = d->column_names.size();
    view.column_names = d->column_names;
    view.col_widths = d->column_widths;
    data.dataset = std::move(d);

    // Cursor and editor.
    view.cursor.reset();
    view.selection_anchor.reset();
    view.cursor_view_row = 0;
    view.cursor_view_col = 0;
    view.scroll_offset[0] = 0.0f;
    // The editor closes without storing, whatever its mode.
    reset_edit_state(*this);
    edit.edit_mode = EditMode::Idle;
    edit.caret_visible = false;
    // The last copy's cells belong to the old content.
    pointer.copy_marquee.reset();

    ++content.change_counter;

    // Content. The cell store, spills, derived columns and hidden rows and
    // columns describe the old content too, so they go with it.
    content.cell_store = std::make_shared<sheetcore::CellStore>();
    content.cell_texts = std::make_shared<CellTextMap>();
    content.cell_values = std::make_shared<CellValueMap>();
    content.formula_result_strings = std::make_shared<sheetcore::StringTable>();
    content.text_rows_extent = 0;
    content.text_cols_extent = 0;
    spill.spill_anchors = std::make_shared<AnchorMap>();
    spill.spill_cells_by_anchor.clear();
    spill.spill_keys = std::make_shared<CellSet>();
    spill.formula_cache.clear();
    spill.cleared_spill_anchors.clear();
    data.derived_columns = std::make_shared<DerivedColumns>();
    view.hidden_rows.clear();
    view.hidden_cols.clear();
    // The autofilter named the old rows and columns: the new data shows in
    // full, without buttons. A project load installs its saved filter after
    // the data set; a mode switch keeps the filter (install_converted).
    filter = SheetAutoFilter{};

    // Styles belong to the old grid and go. Merges and hyperlinks stay, as
    // the validation rules do: a project load installs its data set first
    // and then replaces them from its records.
    format.cell_styles = std::make_shared<CellStyleMap>();
    format.row_styles = std::make_shared<AxisStyleMap>();
    format.col_styles = std::make_shared<AxisStyleMap>();
    format.style_sheet = std::make_shared<sheetcore::StyleSheet>();
    format.cell_type_flags = std::make_shared<CellFlagMap>();
    format.row_type_flags = std::make_shared<AxisFlagMap>();
    format.col_type_flags = std::make_shared<AxisFlagMap>();

    // Formulas.
    graph.formulas = FormulaStore();
    graph.precedents.clear();
    graph.dependents.clear();
    graph.shape = dag::next_shape();
    graph.volatile_cells.clear();
    graph.large_range_formulas.clear();
    recalc.pending_recalc.clear();
    recalc.pending_solver_goals.clear();
    graph.solver_goal_cells.clear();
    drop_running_work();
    recalc.fill_groups.clear();
    recalc.status_text.reset();

    history.undo_stack.clear();
    history.redo_stack.clear();

    // Any fetch still running belongs to the previous data set.
    data.window_fetch_in_flight = false;
    data.pending_window_row.reset();
    data.failed_window_start.reset();
    ++data.window_generation;

    view.row_heights.clear();
    view.visible_rows.clear();
    view.row_order.clear();
    view.visible_cols = iota_cols(view.used_cols);
    view.col_label_cache.reset();
    view.frozen_rows = 0;
    view.frozen_cols = 0;
    uint64_t list_count = body_row_count();
    view.data_view_rows = ui::RowListState(list_count, view.row_height);
    VX_LOG_DEBUG(kLogTarget, "[load_dataset] list_count={} is_lazy={}", list_count, lazy);
    // Gestures, header selections and the context menu belong to the old
    // content.
    pointer = GridPointer{};

    // view_only stays: it belongs to the collaboration link, which set it for
    // a view-only attachment, and a new data set does not change the access.
    edit.read_only_notice = false;
    edit.modified = false;

    search.search_hits.clear();
    search.search_hit_set = std::make_shared<CellSet>();
    search.current_hit = 0;
    search.search_truncated = false;

    if (lazy) ensure_rows_loaded(0);
    if (lazy) count_data_view_rows();
    host_->notify();
}

void DataTable::count_data_view_rows() {
    if (!data.dataset || !data.dataset->lazy_source) return;
    // The widths of a data set loaded with its first window's alone are
    // measured over the rows after it by the same job, before the count.
    const bool measure_widths = data.dataset->widths_pending;
    const bool count = !data.dataset->lazy_source->row_count_exact();
    if (!measure_widths && !count) return;
    std::shared_ptr<LazySource> source = data.dataset->lazy_source;
    host_->spawn_background([source, measure_widths, count]() mutable -> SheetHost::UiStep {
        std::optional<platform::Result<std::vector<uint64_t>>> longest;
        if (measure_widths) {
            longest = source->longest_texts(kWidthScanRows);
            if (!*longest) {
                // Beside the copy into data_rw, as the count: once more after it.
                VX_LOG_WARN(kLogTarget, "[count_data_view_rows] {}; measuring again after the copy",
                            longest->message());
                source->wait_for_copy();
                longest = source->longest_texts(kWidthScanRows);
            }
        }
        std::optional<platform::Result<uint64_t>> counted;
        if (count) {
            counted = source->count_rows();
            if (!*counted) {
                // Beside the copy into data_rw the count shares the copy's
                // memory cap and may run out of it: once more after the copy.
                VX_LOG_WARN(kLogTarget, "[count_data_view_rows] {}; counting again after the copy",
                            counted->message());
                source->wait_for_copy();
                counted = source->count_rows();
            }
        }
        return [source = std::move(source), longest = std::move(longest),
                counted = std::move(counted)](DataTable& sheet) {
            // A count for another data set, or under a filter changed since,
            // is not this sheet's; the newer request brings its own.
            if (!sheet.data.dataset || sheet.data.dataset->lazy_source != source) return;
            // Widths by the relation's columns, while the sheet's columns
            // are still those.
            if (longest && *longest && (*longest)->size() == sheet.data.dataset->column_widths.size()) {
                // Columns the user has not resized since the load widen.
                auto next = std::make_shared<Dataset>(*sheet.data.dataset);
                widen_to_longest(next->column_widths, **longest);
                next->widths_pending = false;
                const std::vector<float>& before = sheet.data.dataset->column_widths;
                for (size_t c = 0; c < sheet.view.col_widths.size() && c < before.size(); ++c) {
                    if (sheet.view.col_widths[c] == before[c]) sheet.view.col_widths[c] = next->column_widths[c];
                }
                sheet.data.dataset = std::move(next);
                sheet.host_->notify();
            } else if (longest && !*longest) {
                VX_LOG_WARN(kLogTarget, "[count_data_view_rows] {}", longest->message());
                sheet.recalc.status_text = longest->message();
                sheet.host_->notify();
            }
            if (!counted) return;
            if (!*counted) {
                VX_LOG_WARN(kLogTarget, "[count_data_view_rows] {}", counted->message());
                sheet.recalc.status_text = counted->message();
                sheet.host_->notify();
                return;
            }
            if (!source->row_count_exact()) return;
            sheet.land_row_count(source);
        };
    });
}

void DataTable::land_row_count(const std::shared_ptr<LazySource>& source) {
    if (!data.dataset || data.dataset->lazy_source != source) return;
    const uint64_t total = source->total_data_rows() + 1;
    auto next = std::make_shared<Dataset>(*data.dataset);
    next->total_rows = total;
    data.dataset = std::move(next);
    view.used_rows = total;
    view.data_view_rows.set_item_count(body_row_count());
    // Ctrl+End before the count went to the estimate's last row: a cursor
    // past the counted end comes back to the last row, and its rows are read
    // (the window read past the end held none, and nothing else asks again).
    if (view.cursor && view.cursor_view_row >= view.frozen_rows + body_row_count()) {
        select_cell(view.cursor_view_row, view.cursor_view_col, false);
        view.scroll_to_cursor_pending = true;
    }
    // Windows read past the estimate's end may be asked for again.
    data.failed_window_start.reset();
    if (view.cursor) ensure_rows_loaded(view.cursor->row);
    // Whole columns of the formulas end at the last row now known.
    if (graph.formulas.size() > 0) rebuild_formulas();
    host_->notify();
}

void DataTable::ensure_rows_loaded(uint64_t row) {
    if (data.window_fetch_in_flight) {
        data.pending_window_row = row;
        return;
    }
    if (!data.dataset || !data.dataset->lazy_source) return;
    const Dataset& d = *data.dataset;
    if (window_serves(d, row) && head_rows_serve(d, view.frozen_rows)) return;
    // A window whose statement failed is not sent again for the same view.
    if (data.failed_window_start == window_start_for(row, d.total_rows)) return;

    WindowFetch fetch;
    fetch.generation = ++data.window_generation;
    fetch.source = d.lazy_source;
    fetch.name = d.name;
    fetch.column_names = d.column_names;
    fetch.column_widths = d.column_widths;
    fetch.total_rows = d.total_rows;
    fetch.start = window_start_for(row, d.total_rows);
    // The frozen rows keep their own records: below row 0 the window does
    // not hold them, so they come with it.
    if (fetch.start > 0 && view.frozen_rows > 1) fetch.head = std::min(view.frozen_rows, d.total_rows) - 1;
    for (const auto& [col, def] : *data.derived_columns) fetch.derived.emplace_back(col, def.sql);
    fetch.row = row;
    fetch.copy_epoch = d.lazy_source->copy_epoch();
    data.window_fetch_in_flight = true;

    host_->spawn_background([fetch = std::move(fetch)]() mutable -> SheetHost::UiStep {
        WindowBounds b = window_bounds(fetch.start, fetch.total_rows);
        WindowLoad load = load_window(*fetch.source, b.offset, b.limit, fetch.derived, fetch.head);
        return [fetch = std::move(fetch), load = std::move(load)](DataTable& sheet) mutable {
            sheet.install_window(fetch, std::move(load));
        };
    });
}

void DataTable::install_window(const WindowFetch& fetch, WindowLoad load) {
    // A result for an older data set, sort or window is dropped; whoever
    // made it stale has already asked for the window it needs.
    if (fetch.generation != data.window_generation) return;
    if (!data.dataset || data.dataset->lazy_source != fetch.source) return;

    if (fetch.copy_epoch != fetch.source->copy_epoch()) {
        // Read from the view before the switch to data_rw: asked for again
        // over the table.
        data.window_fetch_in_flight = false;
        ++data.window_generation;
        uint64_t row = data.pending_window_row.value_or(fetch.row);
        data.pending_window_row.reset();
        ensure_rows_loaded(row);
        return;
    }

    if (load.error) {
        // The held window stays; this one is not asked for again until the
        // view, its sort or its filter changes.
        VX_LOG_WARN(kLogTarget, "[fetch_window] window at row {} failed: {} -- sql: {}", fetch.start,
                    load.error->message, load.error->sql);
        recalc.status_text = "fetch_window: " + load.error->message;
        data.failed_window_start = fetch.start;
        data.window_fetch_in_flight = false;
        recalc_after_reorder();
        host_->notify();
        if (data.pending_window_row) {
            uint64_t row = *data.pending_window_row;
            data.pending_window_row.reset();
            ensure_rows_loaded(row);
        }
        return;
    }
    std::vector<TextRow> rows = std::move(load.rows);
    // A short window before the count has landed ends the rows.
    const WindowBounds asked = window_bounds(fetch.start, fetch.total_rows);
    if (fetch.source->settle_count_at_window_end(asked.offset, asked.limit, rows.size()))
        land_row_count(fetch.source);
    // A window read past the rows' end while they are still an estimate
    // holds none: it is not asked for again (every frame would, for as long
    // as the count takes) until the count lands, which is asked for again
    // in case it failed.
    if (rows.empty() && fetch.start > 0 && !fetch.source->row_count_exact() &&
        data.failed_window_start != fetch.start) {
        data.failed_window_start = fetch.start;
        count_data_view_rows();
    }

    std::vector<TextRow> window;
    if (fetch.start == 0) {
        window.reserve(rows.size() + 1);
        window.push_back(data.dataset->lazy_source->header_names());
        for (TextRow& r : rows) window.push_back(std::move(r));
    } else {
        window = std::move(rows);
    }

    auto next = std::make_shared<Dataset>();
    next->name = fetch.name;
    next->column_names = fetch.column_names;
    // The widths measured after the load may have landed while the window
    // was read.
    next->column_widths = data.dataset->column_widths.size() == fetch.column_widths.size()
                              ? data.dataset->column_widths
                              : fetch.column_widths;
    next->rows = std::move(window);
    next->column_types = data.dataset->column_types;
    next->column_kinds = data.dataset->column_kinds;
    next->source_path = data.dataset->source_path;
    // The count may have landed while the window was read.
    next->total_rows = data.dataset->total_rows;
    next->first_window_row = fetch.start;
    if (fetch.start > 0 && !load.head.empty()) {
        next->head_rows.reserve(load.head.size() + 1);
        next->head_rows.push_back(data.dataset->lazy_source->header_names());
        for (TextRow& r : load.head) next->head_rows.push_back(std::move(r));
    }
    next->lazy_source = data.dataset->lazy_source;
    next->data_view = data.dataset->data_view;
    data.dataset = std::move(next);
    data.window_fetch_in_flight = false;

    install_derived_window(fetch.start, fetch.derived, std::move(load.derived));
    recalc_after_reorder();
    host_->notify();

    if (data.pending_window_row) {
        uint64_t row = *data.pending_window_row;
        data.pending_window_row.reset();
        ensure_rows_loaded(row);
    }
}

namespace {

// The WHERE text of a Data View's active column filters over `source`
// (none without one): a cell's text as the view shows it is chosen, a NULL
// standing for the empty text. A filter on a derived column tests its
// expression, which the query computes for every row as the column shows
// it.
platform::Result<std::optional<std::string>> data_view_filter_condition(const SheetAutoFilter& filter,
                                                                        const LazySource& source,
                                                                        const DerivedColumns& derived) {
    std::string condition;
    for (const auto& [col, column] : *filter.columns) {
        if (!column.chosen) continue;
        std::optional<std::string> read = view_column_sql(source, derived, col);
        if (!read) continue;
        const std::string& value = *read;
        if (!condition.empty()) condition += " AND ";
        if (column.chosen->empty()) {
            condition += "FALSE";
            continue;
        }
        // A cell's text is chosen, a NULL standing for the empty text. The
        // column's cast to text stands alone, which DuckDB drops for a
        // text column and then hands to the file reader as a filter of its
        // own; NULL is asked for apart.
        const bool with_null = column.chosen->count(std::string()) > 0;
        condition += (with_null ? "(CAST(" : "CAST(") + value + " AS VARCHAR) IN (";
        bool first = true;
        for (const std::string& text : *column.chosen) {
            if (duck_exec::has_nul(text)) return platform::Err("a filter text holds a NUL byte");
            condition += (first ? "" : ", ") + platform::duck::quote_literal(text);
            first = false;
        }
        condition += with_null ? ") OR " + value + " IS NULL)" : ")";
    }
    if (condition.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(condition));
}

// Whether a data row (its cells as the view shows them) passes the column
// filters a Data View applies in its query: a filter on one of the
// source's `columns` reads the row's cell there, one on a derived column
// its text at row[columns + k], k being the column's place in
// `derived_cols`.
bool view_filter_keeps(const SheetAutoFilter& filter, const TextRow& row, uint64_t columns,
                       const std::vector<uint64_t>& derived_cols) {
    for (const auto& [col, column] : *filter.columns) {
        if (!column.chosen) continue;
        uint64_t at = col;
        if (col >= columns) {
            auto d = std::find(derived_cols.begin(), derived_cols.end(), col);
            if (d == derived_cols.end()) continue;
            at = columns + static_cast<uint64_t>(d - derived_cols.begin());
        }
        if (!filter_allows(column, at < row.size() ? std::string_view(row[at]) : std::string_view())) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> DataTable::apply_data_view_filters() {
    if (!is_data_view()) return std::nullopt;
    const std::shared_ptr<LazySource>& source = data.dataset->lazy_source;
    auto condition = data_view_filter_condition(filter, *source, *data.derived_columns);
    if (!condition) return "apply_data_view_filters: " + condition.message();
    std::optional<std::string> wanted = std::move(condition).value();
    if (wanted == source->row_filter()) return std::nullopt;
    if (auto set = source->set_row_filter(std::move(wanted), false); !set) return set.message();
    // The held rows are the old filter's: the window starts again below.
    auto counted = header_only_copy(*data.dataset);
    counted->total_rows = source->total_data_rows() + 1;
    data.dataset = std::move(counted);
    view.used_rows = data.dataset->total_rows;
    view.visible_rows.clear();
    restart_window();
    view.data_view_rows.set_item_count(body_row_count());
    count_data_view_rows();
    host_->notify();
    return std::nullopt;
}

void DataTable::recalc_after_reorder() {
    if (!data.recalc_on_window) return;
    data.recalc_on_window = false;
    if (graph.formulas.size() > 0) rebuild_formulas();
}

void DataTable::restart_window() {
    if (!data.dataset || !data.dataset->lazy_source) return;
    // The held rows are in the old order: keep only the header row.
    data.dataset = header_only_copy(*data.dataset);
    view.data_view_rows.scroll_to({});
    data.window_fetch_in_flight = false;
    data.pending_window_row.reset();
    data.failed_window_start.reset();
    ++data.window_generation;
    ensure_rows_loaded(0);
}

void DataTable::forget_row_places() {
    search.search_hits.clear();
    search.search_hit_set = std::make_shared<CellSet>();
    search.current_hit = 0;
    search.search_truncated = false;
    ++search.search_generation;
    if (search.sql_search) search.sql_search->supersede(search.search_generation);
    if (view.hidden_rows.empty()) return;
    view.hidden_rows.clear();
    edit.meta_changed = true;
    rebuild_visible_rows();
}

uint64_t DataTable::row_count() const {
    uint64_t pivots = 0;  // bottom edge of embedded pivot tables
    for (const EmbeddedPivot& p : view.embedded_pivots) pivots = std::max(pivots, p.anchor_row + p.output_rows);
    if (view.exact_extent) return pivots;
    uint64_t rows = data.dataset ? view.used_rows : std::max(view.used_rows, kPlainSheetRows);
    return std::max(pivots, rows);
}

uint64_t DataTable::body_row_count() const {
    const uint64_t rows = view.exact_extent ? row_count() : std::max(row_count(), kPlainSheetRows);
    return saturating_sub(rows, view.frozen_rows);
}

uint64_t DataTable::col_count() const {
    uint64_t pivots = 0;  // right edge of embedded pivot tables
    for (const EmbeddedPivot& p : view.embedded_pivots) pivots = std::max(pivots, p.anchor_col + p.output_cols);
    if (view.exact_extent) return pivots;
    uint64_t cols = data.dataset ? view.used_cols : std::max(view.used_cols, kPlainSheetCols);
    return std::max(pivots, cols);
}

uint64_t DataTable::text_row_end() const {
    if (content.text_rows_extent) return *content.text_rows_extent;
    return cells_end(*content.cell_texts, [](const Cell& c) { return c.row; });
}

uint64_t DataTable::text_col_end() const {
    if (content.text_cols_extent) return *content.text_cols_extent;
    return cells_end(*content.cell_texts, [](const Cell& c) { return c.col; });
}

uint64_t DataTable::row_extent() {
    if (!content.text_rows_extent) content.text_rows_extent = text_row_end();
    return std::max(view.used_rows, *content.text_rows_extent);
}

uint64_t DataTable::col_extent() {
    if (!content.text_cols_extent) content.text_cols_extent = text_col_end();
    return std::max(view.used_cols, *content.text_cols_extent);
}

SheetExtent DataTable::extent_info() const {
    SheetExtent e;
    if (data.dataset) {
        if (data.dataset->source_path) e.source_path = path_to_utf8(*data.dataset->source_path);
        e.data_rows = saturating_sub(data.dataset->total_rows, 1);
        e.columns = data.dataset->column_names.size();
        e.data_view = data.dataset->lazy_source != nullptr;
        e.rows_estimated = e.data_view && !data.dataset->lazy_source->row_count_exact();
        return e;
    }
    for (const auto& [cell, text] : *content.cell_texts) {
        if (text.empty()) continue;
        e.data_rows = std::max(e.data_rows, cell.row + 1);
        e.columns = std::max(e.columns, cell.col + 1);
    }
    return e;
}

// --- the mode switch ---------------------------------------------------------

std::vector<TextRow> DataTable::shown_rows(std::vector<TextRow> rows, bool header_row,
                                           const std::vector<uint64_t>& placed_at) {
    // Grid row r of the sheet lands on row placed_at[r]; rows past the list
    // follow the last row of `rows` in their order.
    const uint64_t listed_end = rows.size();
    const auto place = [&](uint64_t r) -> uint64_t {
        if (placed_at.empty()) return r;
        return r < placed_at.size() ? placed_at[r] : listed_end + (r - placed_at.size());
    };
    size_t width = 0;
    for (const TextRow& r : rows) width = std::max(width, r.size());
    for (const auto& [cell, text] : *content.cell_texts) {
        if (place(cell.row) >= rows.size()) rows.resize(place(cell.row) + 1);
        width = std::max<size_t>(width, cell.col + 1);
    }
    for (const auto& [cell, value] : *content.cell_values) {
        if (place(cell.row) >= rows.size()) rows.resize(place(cell.row) + 1);
        width = std::max<size_t>(width, cell.col + 1);
    }
    for (size_t r = 0; r < rows.size(); ++r) {
        // A column past the data set's is named by its letters.
        if (header_row && r == 0)
            for (size_t c = rows[0].size(); c < width; ++c) rows[0].push_back(column_label(c));
        rows[r].resize(width);
    }
    // A computed number (a formula's, a block's) goes whole, in the shortest
    // text that reads back to it: the twelve digits the cell shows would
    // become the stored value (=1/3 came back from a Data View as
    // 0.333333333333). A typed number stays as it was typed.
    auto fold = [&](const Cell& cell) {
        if (header_row && cell.row == 0 && !content.cell_texts->count(cell)) return;
        const auto typed = content.cell_texts->find(cell);
        const bool computed = typed == content.cell_texts->end() || (!typed->second.empty() && typed->second.front() == '=');
        const auto v = content.cell_values->find(cell);
        const bool number = computed && v != content.cell_values->end() && v->second.is_number() &&
                            std::isfinite(v->second.as_number());
        rows[place(cell.row)][cell.col] = number ? general_text_of(v->second) : stored_value_text(cell.row, cell.col);
    };
    for (const auto& [cell, text] : *content.cell_texts) fold(cell);
    for (const auto& [cell, value] : *content.cell_values) fold(cell);
    return rows;
}

namespace {

// The sheet's widths for `columns` columns: its own, then `extra` where it
// has none, then 80 px.
std::vector<float> carried_widths(std::vector<float> own, const std::vector<float>& extra, size_t columns) {
    if (own.size() > columns) own.resize(columns);
    while (own.size() < columns) own.push_back(own.size() < extra.size() ? extra[own.size()] : 80.0f);
    return own;
}

}  // namespace

void DataTable::install_converted(Dataset converted, const ModeSwitchOptions& options, bool same_grid,
                                  formula::AxisEdit rows_moved) {
    // Where every cell keeps its grid position, its style (fill, font,
    // borders, number format) stays on it.
    const SheetFormat kept = format;
    // The same rows in the other mode: their filter stays on them and
    // takes effect at once.
    SheetAutoFilter kept_filter = filter;
    const bool from_view = is_data_view();
    std::optional<std::string> filter_failed;
    // Rows that moved (a row of column names put above them) are no longer
    // the ones the filter's header and last row name, and a Data View would
    // test the old header row as data: the filter goes, marks and all.
    if (converted.lazy_source && !same_grid) kept_filter = SheetAutoFilter{};
    if (converted.lazy_source) {
        // Into a Data View: the query filters, so the first window read is
        // already the filtered one; the rows held are the unfiltered ones.
        // The rows it leaves out leave the grid only when it does filter.
        bool filtered = false;
        auto condition = data_view_filter_condition(kept_filter, *converted.lazy_source, DerivedColumns{});
        if (!condition) {
            filter_failed = condition.message();
        } else if (*condition) {
            if (auto set = converted.lazy_source->set_row_filter(std::move(condition).value(), true); !set) {
                filter_failed = set.message();
            } else {
                converted.rows.resize(std::min<size_t>(converted.rows.size(), 1));
                converted.total_rows = converted.lazy_source->total_data_rows() + 1;
                filtered = true;
            }
        }
        if (!filtered) rows_moved.indexes.clear();
    } else if (from_view && kept_filter.header_row) {
        // A Data View filters every row below the header: so does the sheet.
        kept_filter.data_end_row = std::max(*kept_filter.header_row, saturating_sub(converted.total_rows, 1));
    }
    if (!options.keep_layout) {
        load_dataset(std::make_shared<const Dataset>(std::move(converted)));
    } else {
        converted.column_widths =
            carried_widths(view.col_widths, converted.column_widths, converted.column_names.size());
        auto heights = view.row_heights;
        load_dataset(std::make_shared<const Dataset>(std::move(converted)));
        view.row_heights = std::move(heights);
        rebuild_row_offsets();
    }
    filter = std::move(kept_filter);
    if (same_grid) {
        format.style_sheet = kept.style_sheet;
        format.cell_styles = kept.cell_styles;
        format.row_styles = kept.row_styles;
        format.col_styles = kept.col_styles;
    }
    // A row's styles, height, links and conditional formats go where its
    // data went.
    if (!rows_moved.indexes.empty()) move_row_layout(rows_moved);
    // In memory the filter hides its rows at once.
    if (!is_data_view()) rebuild_visible_rows();
    if (filter_failed) recalc.status_text = "Column filter not applied: " + *filter_failed;
    host_->notify();
}

std::optional<std::string> DataTable::convert_to_data_view(const ModeSwitchOptions& options) {
    if (data.dataset && data.dataset->data_view) return std::nullopt;
    Dataset in;
    if (data.dataset) {
        in = *data.dataset;
        in.rows = shown_rows(data.dataset->rows, true);
        in.column_names = in.rows.empty() ? std::vector<std::string>{} : in.rows[0];
        in.total_rows = in.rows.size();
    } else {
        in.name = options.name.empty() ? std::string("Sheet") : options.name;
        in.rows = shown_rows({}, false);
        const size_t width = in.rows.empty() ? 0 : in.rows[0].size();
        for (size_t c = 0; c < width; ++c) in.column_names.push_back(column_label(c));
        // Lettered columns: the letters are the header row, so no data row
        // is taken for one.
        if (options.lettered_columns && width > 0) in.rows.insert(in.rows.begin(), in.column_names);
        in.column_widths.assign(width, 120.0f);
        for (size_t c = 0; c < width && c < view.col_widths.size(); ++c) in.column_widths[c] = view.col_widths[c];
        in.total_rows = in.rows.size();
    }
    in.column_widths.resize(in.column_names.size(), 120.0f);
    // The grid keeps its rows where the first row shown names the columns
    // and no row of letters was put above it.
    const bool lettered = !data.dataset && options.lettered_columns;
    const std::optional<TextRow> first_row = in.rows.empty() || lettered ? std::nullopt : std::optional(in.rows[0]);
    // A data set's first row is its header row, whatever its names read
    // as: a year such as 2020 still names a column, so its rows stay where
    // they are and the names are not summed as data.
    auto converted = to_data_view(in, data.dataset ? FirstRow::Header : FirstRow::Detect);
    if (!converted) return converted.message();
    const bool same_grid = first_row && converted->column_names == *first_row;
    // The view's query leaves out the rows the filter hides, so the rows it
    // shows close up: row r of the grid is the r-th one it keeps.
    formula::AxisEdit narrowed{true, false, {}};
    if (same_grid && filter.filter_enabled) {
        const uint64_t columns = converted->column_names.size();
        for (uint64_t r = 1; r < in.rows.size(); ++r)
            if (!view_filter_keeps(filter, in.rows[r], columns, {})) narrowed.indexes.push_back(r);
    }
    install_converted(std::move(*converted), options, same_grid, std::move(narrowed));
    return std::nullopt;
}

std::optional<std::string> DataTable::convert_to_spreadsheet(const ModeSwitchOptions& options) {
    if (!data.dataset || !data.dataset->data_view) return std::nullopt;
    const bool view_filtered = data.dataset->lazy_source && data.dataset->lazy_source->row_filter();
    // A derived column's texts exist only for the window in view: they are
    // read for every row in the statement that reads the rows, so that
    // each row keeps its values, the rows the view's filter left out too.
    std::vector<uint64_t> derived_cols;
    std::vector<std::string> derived_items;
    for (const auto& [col, def] : *data.derived_columns) {
        derived_cols.push_back(col);
        derived_items.push_back(derived_select_item(def.sql));
    }
    auto converted = to_memory(*data.dataset, derived_items);
    if (!converted) return derived_items.empty() ? converted.message() : "convert_to_spreadsheet: " + converted.message();
    // Every row comes into memory, those the view's filter left out too,
    // back between the rows it showed: as if inserted there, so what the
    // sheet holds by the view's grid rows (styles, heights, typed cells,
    // formulas and the references to them) goes with the row the view
    // showed there.
    const uint64_t columns = data.dataset->lazy_source->column_count();
    std::vector<std::vector<std::string>> derived_texts(derived_items.size());
    formula::AxisEdit regrown{true, true, {}};
    for (uint64_t r = 1; r < converted->rows.size(); ++r) {
        TextRow& row = converted->rows[r];
        if (view_filtered && !view_filter_keeps(filter, row, columns, derived_cols))
            regrown.indexes.push_back(r - regrown.indexes.size());
        const size_t own = row.size() >= derived_items.size() ? row.size() - derived_items.size() : 0;
        for (size_t i = 0; i < derived_items.size(); ++i)
            derived_texts[i].push_back(own + i < row.size() ? std::move(row[own + i]) : std::string());
        row.resize(own);
    }
    const auto place = [&](uint64_t r) -> uint64_t { return regrown.map(r).value_or(r); };
    std::vector<uint64_t> placed_at;
    if (!regrown.indexes.empty())
        for (uint64_t r = 0; r + regrown.indexes.size() < converted->rows.size(); ++r) placed_at.push_back(place(r));
    // The formulas typed into the view's cells stay formulas, each reading
    // the rows it read before. A derived column comes as its values on
    // every row, a block (an array result) as the values it drew.
    std::vector<CellWrite> formulas;
    for (const auto& [cell, text] : *content.cell_texts) {
        if (text.size() < 2 || text.front() != '=') continue;
        if (data.derived_columns->count(cell.col) || spill.formula_cache.count(cell) || commits_as_block(text))
            continue;
        std::string moved = regrown.indexes.empty() ? text : formula::moved_by_axis_edit(text, regrown).value_or(text);
        formulas.push_back(CellWrite{Cell{place(cell.row), cell.col}, std::move(moved)});
    }
    converted->rows = shown_rows(std::move(converted->rows), true, placed_at);
    for (size_t i = 0; i < derived_cols.size(); ++i) {
        const uint64_t col = derived_cols[i];
        std::vector<std::string>& texts = derived_texts[i];
        if (converted->rows.size() < texts.size() + 1) converted->rows.resize(texts.size() + 1);
        for (size_t r = 0; r < converted->rows.size(); ++r) {
            TextRow& row = converted->rows[r];
            while (row.size() <= col) row.push_back(r == 0 ? column_label(row.size()) : std::string());
        }
        const std::string& name = data.derived_columns->at(col).name;
        if (!name.empty()) converted->rows[0][col] = name;
        for (size_t k = 0; k < texts.size(); ++k) converted->rows[k + 1][col] = std::move(texts[k]);
    }
    converted->column_names = converted->rows.empty() ? converted->column_names : converted->rows[0];
    converted->column_widths.resize(converted->column_names.size(), 120.0f);
    converted->column_types.clear();
    converted->column_kinds.clear();
    converted->source_path.reset();
    converted->total_rows = converted->rows.size();
    install_converted(std::move(*converted), options, true, regrown);
    if (!formulas.empty()) {
        write_texts(formulas, false);
        refresh_formula_cache();
        // A filter on a formula's column reads its value.
        if (filter.filter_enabled) rebuild_visible_rows();
    }
    // Other sheets' references to the view's rows follow them as well.
    if (!regrown.indexes.empty()) {
        host_->structure_edited(regrown, false);
        rows_regrown_ = true;
    }
    return std::nullopt;
}

std::optional<std::string> DataTable::switch_mode(const ModeSwitchOptions& options) {
    const bool leaving = is_data_view();
    // The conversion installs a fresh sheet, history included: the stacks
    // are kept aside and the sheet as it was becomes their newest step.
    History kept = std::move(history);
    history = History{};
    auto before = take_structure();
    // The registrations moved out with the snapshot; the conversion reads
    // the values they computed.
    rows_regrown_ = false;
    auto failed = leaving ? convert_to_spreadsheet(options) : convert_to_data_view(options);
    if (failed) {
        swap_structure(*before);
        installed_waiting_.clear();
        history = std::move(kept);
        return failed;
    }
    history = std::move(kept);
    std::weak_ptr<const StructureSnapshot> step = before;
    HistoryEntry entry;
    entry.kind = HistoryKind::ModeSwitch;
    entry.structure = std::move(before);
    record(std::move(entry));
    // What other sheets' references followed goes back and again with it.
    if (rows_regrown_) host_->structure_step(std::move(step), true);
    rows_regrown_ = false;
    edit.modified = true;
    host_->notify();
    return std::nullopt;
}

void DataTable::after_dataset_swap() {
    view.cursor.reset();
    view.selection_anchor.reset();
    view.cursor_view_row = 0;
    view.cursor_view_col = 0;
    reset_edit_state(*this);
    edit.edit_mode = EditMode::Idle;
    pointer.copy_marquee.reset();
    data.window_fetch_in_flight = false;
    data.pending_window_row.reset();
    data.failed_window_start.reset();
    ++data.window_generation;
    view.col_label_cache.reset();
    view.data_view_rows = ui::RowListState(body_row_count(), view.row_height);
    if (data.dataset && data.dataset->lazy_source) ensure_rows_loaded(0);
}

std::optional<std::string> DataTable::load_into_memory() {
    if (!data.dataset) return std::string("No dataset loaded");
    if (!data.dataset->data_view) return std::nullopt;
    if (!data.dataset->lazy_source) return std::string("Dataset has no DuckDB source");
    return convert_to_spreadsheet();
}

}  // namespace datatable
