#include "projectdef/sheet/sheet_record.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <optional>
#include <unordered_set>

#include <cerrno>
#include <cmath>
#include <fstream>
#include <limits>
#include <type_traits>
#include <variant>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "datatable/dataset/temp_files.h"
#include "datatable/editing/array_functions.h"
#include "datatable/editing/array_restore.h"
#include "datatable/editing/validation.h"
#include "datatable/model/chunk_writes.h"
#include "datatable/model/dag.h"
#include "datatable/recalc/solver_results.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "projectdef/metadata/cell_text.h"
#include "projectdef/sheet/style_records.h"
#include "sheetcore/cell_store.h"
#include "sheetcore/first_touch.h"

namespace projectdef {
namespace {

// A pivot's configuration between the sheet's form and the record's; the
// fields are the same, the enumerations keep their stored numbers.
PivotConfig record_config(const datatable::PivotConfig& c) {
    PivotConfig out;
    out.source_sheet = c.source_sheet;
    out.row_fields = c.row_fields;
    out.col_fields = c.col_fields;
    for (const datatable::PivotValueField& v : c.value_fields)
        out.value_fields.push_back(ValueField{v.source_col, static_cast<Aggregation>(v.aggregation), v.display_name});
    for (const datatable::PivotFieldFilter& f : c.filters) out.filters.push_back(PivotFilter{f.field, f.include, f.active});
    out.show_row_totals = c.show_row_totals;
    out.show_col_totals = c.show_col_totals;
    out.source_row_start = c.source_row_start;
    out.source_col_start = c.source_col_start;
    out.source_row_end = c.source_row_end;
    out.source_col_end = c.source_col_end;
    out.layout = c.layout == 1 ? PivotLayout::Tabular : PivotLayout::Compact;
    return out;
}

datatable::PivotConfig sheet_config(const PivotConfig& c) {
    datatable::PivotConfig out;
    out.source_sheet = c.source_sheet;
    out.row_fields = c.row_fields;
    out.col_fields = c.col_fields;
    for (const ValueField& v : c.value_fields)
        out.value_fields.push_back(
            datatable::PivotValueField{v.source_col, static_cast<datatable::PivotAggregation>(v.aggregation), v.display_name});
    for (const PivotFilter& f : c.filters) out.filters.push_back(datatable::PivotFieldFilter{f.field, f.include, f.active});
    out.show_row_totals = c.show_row_totals;
    out.show_col_totals = c.show_col_totals;
    out.source_row_start = c.source_row_start;
    out.source_col_start = c.source_col_start;
    out.source_row_end = c.source_row_end;
    out.source_col_end = c.source_col_end;
    out.layout = static_cast<uint8_t>(c.layout);
    return out;
}

constexpr std::string_view kSheetRecordLog = "Vantorix::app_project";
constexpr std::size_t kMinColumns = 26;
constexpr float kDefaultWidth = 80.0f;
constexpr float kPointsPerPixel = 0.75f;

template <class Set>
std::vector<std::uint64_t> sorted_list(const Set& set) {
    std::vector<std::uint64_t> out(set.begin(), set.end());
    std::sort(out.begin(), out.end());
    return out;
}

// Whether the sheet takes a text for a formula: a lone "=" is the text "="
// (formulas read it so), kept as a row text and marked as a text.
bool is_formula(std::string_view text) { return text.size() > 1 && text.front() == '='; }

}  // namespace

// The sheet's formats, merges, links, rules, filter and window extras into
// `snap`: what the whole snapshot and its metadata half share.
static void take_format_and_filter(const datatable::DataTable& sheet, const CollectOptions& options,
                                   SheetSnapshot& snap) {
    const datatable::SheetFormat& format = sheet.format;
    snap.style_sheet = format.style_sheet;
    snap.cell_styles = format.cell_styles;
    snap.row_styles = format.row_styles;
    snap.col_styles = format.col_styles;
    snap.cell_type_flags = format.cell_type_flags;
    snap.row_type_flags = format.row_type_flags;
    snap.col_type_flags = format.col_type_flags;
    snap.merges = format.merges;
    snap.hyperlinks = sheet.links.hyperlinks;
    snap.validations = datatable::editing_state(sheet).validation.rules;
    snap.conditional_rules = sheet.conditional.conditional_rules;

    const datatable::SheetAutoFilter& filter = sheet.filter;
    if (filter.filter_enabled && filter.header_row) {
        SheetFilterState state;
        state.header_row = *filter.header_row;
        state.data_end_row = filter.data_end_row.value_or(0);
        state.filter_cols = *filter.filter_cols;
        for (const auto& [col, column] : *filter.columns) {
            if (column.chosen) state.columns[col] = std::vector<std::string>(column.chosen->begin(), column.chosen->end());
        }
        snap.filter_state = std::move(state);
    }
    if (const ExcelSheetExtras* window = options.window_extras) {
        snap.tab_color = window->tab_color;
        snap.autofilter = window->autofilter;
    }
    if (options.window_pivots) snap.window_pivots = *options.window_pivots;
}

// A Data View's sort and derived columns; none when it has neither, so
// that its sheet object stays as a file without them has it.
static std::optional<DataViewRecord> data_view_record(const datatable::DataTable& sheet) {
    DataViewRecord record;
    if (std::optional<datatable::SortSpec> sort = sheet.data.dataset->lazy_source->sort()) {
        record.sort_column = sort->column;
        record.sort_ascending = sort->ascending;
        record.sort_numbers_first = sort->numbers_first;
    }
    for (const auto& [col, column] : *sheet.data.derived_columns)
        record.derived_columns.push_back(DerivedColumnRecord{col, column.name, column.formula});
    if (!record.sort_column && record.derived_columns.empty()) return std::nullopt;
    return record;
}

platform::Result<SheetSnapshot> take_sheet_snapshot(const datatable::DataTable& sheet, const CollectOptions& options) {
    SheetSnapshot snap;
    const datatable::SheetView& view = sheet.view;
    // A Data View's relation is the data; without it a project would keep
    // one window of rows.
    if (sheet.is_data_view()) {
        auto bytes = sheet.export_parquet();
        if (!bytes) return platform::Err(fmt::format("export_parquet: sheet {}: {}", options.sheet_name, bytes.message()));
        snap.parquet_data = std::move(*bytes);
        snap.data_view = data_view_record(sheet);
    }
    // The data set's rows held in memory (row 0 its header) under the
    // sheet's texts; a Data View's only while they are its first rows,
    // the rows its file opens from should the Parquet data not load.
    if (sheet.data.dataset && sheet.data.dataset->first_window_row == 0) snap.dataset = sheet.data.dataset;
    snap.first_row_names = sheet.data.first_row_names || (sheet.data.dataset && !sheet.data.dataset->data_view);
    snap.cell_texts = sheet.content.cell_texts;
    snap.cell_values = sheet.content.cell_values;
    snap.spill_anchors = sheet.spill.spill_anchors;
    snap.result_strings = sheet.content.formula_result_strings;

    snap.column_names = view.column_names;
    snap.col_widths = view.col_widths;
    snap.visible_rows = view.visible_rows;
    // The columns up to the last one out of place (a worksheet's worth at
    // least): a cell far right must not cost a number per column up to it.
    // The reader continues a list of a worksheet's worth or more to the
    // sheet's columns; a shorter one is the whole order.
    snap.visible_cols = view.visible_cols.leading_entries(kGridCols);
    snap.hidden_rows = sorted_list(view.hidden_rows);
    snap.hidden_cols = sorted_list(view.hidden_cols);
    snap.row_heights.assign(view.row_heights.begin(), view.row_heights.end());
    snap.frozen_rows = view.frozen_rows;
    snap.frozen_cols = view.frozen_cols;
    snap.h_scroll = view.scroll_offset[0];
    snap.cursor = view.cursor;
    snap.embedded_pivots = view.embedded_pivots;
    snap.plots = sheet.plots.list;
    for (const auto& [anchor, entry] : sheet.spill.formula_cache) {
        const std::uint64_t rows = entry.end_row > anchor.row ? entry.end_row - anchor.row : 1;
        const std::uint64_t cols = std::max<std::uint64_t>(entry.ncols, 1);
        if (rows > 1 || cols > 1) snap.array_blocks.push_back(ArrayBlockRecord{anchor.row, anchor.col, rows, cols});
    }

    take_format_and_filter(sheet, options, snap);
    return snap;
}

namespace {

// The 1900-system serial of a date, time or date-time result; none for
// other values and for dates before 1900-01-01, which the system cannot hold.
std::optional<CachedSerial> cached_serial_of(const sheetcore::Value& v) {
    const auto day_serial = [](std::int64_t days) -> std::optional<double> {
        const double serial = static_cast<double>(days) + (days < -25508 ? 25568.0 : 25569.0);
        if (serial < 1.0) return std::nullopt;
        return serial;
    };
    if (v.is_time()) return CachedSerial{v.time_ms() / 86'400'000.0, 21};
    if (v.is_date()) {
        if (auto s = day_serial(v.date_days())) return CachedSerial{*s, 14};
        return std::nullopt;
    }
    if (v.is_timestamp()) {
        const std::int64_t seconds = v.timestamp_seconds();
        const std::int64_t days = seconds >= 0 ? seconds / 86'400 : -((-seconds + 86'399) / 86'400);
        if (auto s = day_serial(days)) return CachedSerial{*s + static_cast<double>(seconds - days * 86'400) / 86'400.0, 22};
    }
    return std::nullopt;
}

// Marks each row text that begins with "=" but is no formula's (a loaded
// file's "=1+2", a text a block showed) with an edit of type Text, so that
// neither a file nor a restore takes it for a formula. The edits stay in
// sheet order.
void mark_formula_like_row_texts(ProjectSheet& out) {
    const auto before = [](const CellEdit& a, const CellEdit& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
    std::vector<CellEdit> texts;
    auto edit = out.cell_edits.cbegin();
    for (std::uint64_t r = 0; r < out.rows.size(); ++r) {
        const std::vector<std::string>& row = out.rows[r];
        for (std::uint64_t c = 0; c < row.size(); ++c) {
            if (row[c].empty() || row[c].front() != '=') continue;
            const CellEdit here{r, c, {}, std::nullopt, std::nullopt};
            while (edit != out.cell_edits.cend() && before(*edit, here)) ++edit;
            if (edit != out.cell_edits.cend() && edit->row == r && edit->col == c) continue;
            texts.push_back(CellEdit{r, c, row[c], std::nullopt, CellValueType::Text});
        }
    }
    if (texts.empty()) return;
    const std::ptrdiff_t formulas = static_cast<std::ptrdiff_t>(out.cell_edits.size());
    out.cell_edits.insert(out.cell_edits.end(), std::make_move_iterator(texts.begin()), std::make_move_iterator(texts.end()));
    std::inplace_merge(out.cell_edits.begin(), out.cell_edits.begin() + formulas, out.cell_edits.end(), before);
}

bool cell_before(const CellEdit& a, const CellEdit& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; }

bool in_grid(datatable::Cell cell) { return cell.row < kGridRows && cell.col < kGridCols; }

// A cell past the grid as the edit that keeps it: a formula with the value
// it shows, as a grid cell's formula edit has, any other text as it stands.
CellEdit far_cell_edit(datatable::Cell cell, const std::string& text, const SheetSnapshot& snap) {
    if (!is_formula(text)) return CellEdit{cell.row, cell.col, text, std::nullopt, std::nullopt};
    CellEdit edit{cell.row, cell.col, text, std::nullopt, CellValueType::Formula};
    if (auto v = snap.cell_values->find(cell); v != snap.cell_values->end()) {
        std::string shown = v->second.display(*snap.result_strings);
        if (datatable::is_sparkline_payload(shown)) shown.clear();
        const bool number = v->second.is_number() && std::isfinite(v->second.as_number());
        edit.cached_value = number ? exact_number_text(v->second.as_number()) : std::move(shown);
        edit.cached_is_text = v->second.is_text();
        edit.cached_serial = cached_serial_of(v->second);
    }
    return edit;
}

}  // namespace

ProjectSheet sheet_record_from_snapshot(const SheetSnapshot& snap) {
    ProjectSheet out;
    out.column_names = snap.column_names;
    out.parquet_data = snap.parquet_data;
    out.data_view = snap.data_view;
    out.first_row_names = snap.first_row_names && !snap.data_view;
    if (snap.dataset) out.rows = snap.dataset->rows;

    // Texts by position; a formula's row text is the value it shows.
    std::vector<std::pair<datatable::Cell, const std::string*>> cells;
    cells.reserve(snap.cell_texts->size());
    for (const auto& [cell, text] : *snap.cell_texts) {
        if (!text.empty()) cells.emplace_back(cell, &text);
    }
    std::sort(cells.begin(), cells.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
    std::uint64_t grid_rows = 0;
    for (const auto& [cell, text] : cells)
        if (in_grid(cell)) grid_rows = std::max<std::uint64_t>(grid_rows, cell.row + 1);
    if (out.rows.size() < grid_rows) out.rows.resize(grid_rows);
    for (const auto& [cell, text] : cells) {
        if (!in_grid(cell)) {
            out.cell_edits.push_back(far_cell_edit(cell, *text, snap));
            continue;
        }
        auto& row = out.rows[cell.row];
        if (row.size() <= cell.col) row.resize(cell.col + 1);
        if (is_formula(*text)) {
            std::string shown;
            bool text_result = false;
            std::optional<double> number_result;
            std::optional<CachedSerial> serial;
            if (auto v = snap.cell_values->find(cell); v != snap.cell_values->end()) {
                shown = v->second.display(*snap.result_strings);
                text_result = v->second.is_text();
                if (v->second.is_number() && std::isfinite(v->second.as_number())) number_result = v->second.as_number();
                serial = cached_serial_of(v->second);
                if (datatable::is_sparkline_payload(shown)) shown.clear();
            }
            row[cell.col] = shown;
            // The result as a workbook stores it: a number to its last digit.
            std::string cached = number_result ? exact_number_text(*number_result) : std::move(shown);
            out.cell_edits.push_back(CellEdit{cell.row, cell.col, *text, std::move(cached), CellValueType::Formula});
            out.cell_edits.back().cached_is_text = text_result;
            out.cell_edits.back().cached_serial = serial;
        } else {
            row[cell.col] = *text;
        }
    }

    // The cells of an array formula's block that hold a value and no text
    // (a sample's draw, array arithmetic) are saved as the values they show,
    // so that a load finds the block's draw where it stood; a solver goal's
    // decision values, which nothing but a new solve draws again, as the
    // numbers they are to the last digit (restore_solver_results takes them
    // back as the goal's block). Other blocks are drawn again by their
    // formulas.
    std::vector<CellEdit> far_values;
    if (snap.spill_anchors) {
        enum class Saved : std::uint8_t { No, Shown, Exact };
        std::unordered_map<datatable::Cell, Saved, datatable::CellHash> saved_anchor;
        const auto how_saved = [&](datatable::Cell a) {
            auto [it, fresh] = saved_anchor.try_emplace(a, Saved::No);
            if (fresh) {
                auto text = snap.cell_texts->find(a);
                if (text != snap.cell_texts->end()) {
                    if (datatable::is_array_anchor_text(text->second)) it->second = Saved::Shown;
                    else if (datatable::solver_goal_kind(text->second) != datatable::SolveKind::None) it->second = Saved::Exact;
                }
            }
            return it->second;
        };
        for (const auto& [cell, anchor] : *snap.spill_anchors) {
            const Saved how = how_saved(anchor);
            if (how == Saved::No) continue;
            auto value = snap.cell_values->find(cell);
            if (value == snap.cell_values->end()) continue;
            if (auto text = snap.cell_texts->find(cell); text != snap.cell_texts->end() && !text->second.empty()) continue;
            const bool exact = how == Saved::Exact && value->second.is_number() && std::isfinite(value->second.as_number());
            std::string shown = exact ? exact_number_text(value->second.as_number()) : value->second.display(*snap.result_strings);
            if (shown.empty()) continue;
            if (!in_grid(cell)) {
                // A shown text beginning with "=" stays a text, as in the grid.
                std::optional<CellValueType> type;
                if (is_formula(shown)) type = CellValueType::Text;
                far_values.push_back(CellEdit{cell.row, cell.col, std::move(shown), std::nullopt, type});
                continue;
            }
            if (out.rows.size() <= cell.row) out.rows.resize(cell.row + 1);
            auto& row = out.rows[cell.row];
            if (row.size() <= cell.col) row.resize(cell.col + 1);
            row[cell.col] = std::move(shown);
        }
    }

    // A block's values past the grid join the edits, which stay in sheet order.
    if (!far_values.empty()) {
        std::sort(far_values.begin(), far_values.end(), cell_before);
        const auto formulas = static_cast<std::ptrdiff_t>(out.cell_edits.size());
        out.cell_edits.insert(out.cell_edits.end(), std::make_move_iterator(far_values.begin()),
                              std::make_move_iterator(far_values.end()));
        std::inplace_merge(out.cell_edits.begin(), out.cell_edits.begin() + formulas, out.cell_edits.end(), cell_before);
    }
    mark_formula_like_row_texts(out);

    // The blocks of the array formulas, so that a load gives each anchor
    // exactly its own cells back. Kept (and whole) only when the sheet holds
    // array formulas; another formula's block (a solver's) is left out.
    for (const auto& [cell, text] : cells) {
        if (!datatable::is_array_anchor_text(*text)) continue;
        out.array_blocks_complete = true;
        break;
    }
    if (out.array_blocks_complete) {
        for (const ArrayBlockRecord& b : snap.array_blocks) {
            auto text = snap.cell_texts->find(datatable::Cell{b.row, b.col});
            if (text != snap.cell_texts->end() && datatable::is_array_anchor_text(text->second))
                out.array_blocks.push_back(b);
        }
        std::sort(out.array_blocks.begin(), out.array_blocks.end(),
                  [](const ArrayBlockRecord& a, const ArrayBlockRecord& b) {
                      return a.row != b.row ? a.row < b.row : a.col < b.col;
                  });
    }

    out.visible_rows = snap.visible_rows;
    out.visible_cols = snap.visible_cols;
    out.hidden_rows = snap.hidden_rows;
    out.col_widths = snap.col_widths;
    out.frozen_rows = snap.frozen_rows;
    out.frozen_cols = snap.frozen_cols;
    out.h_scroll = snap.h_scroll;
    if (snap.cursor) {
        out.cursor_row = snap.cursor->row;
        out.cursor_col = snap.cursor->col;
    }

    const sheetcore::StyleSheet& styles = *snap.style_sheet;
    out.cell_styles = cell_style_records(styles, *snap.cell_styles);
    out.row_styles = axis_style_records(styles, *snap.row_styles);
    out.col_styles = axis_style_records(styles, *snap.col_styles);
    out.cell_type_flags = cell_type_flag_records(*snap.cell_type_flags);
    out.row_type_flags = axis_type_flag_records(*snap.row_type_flags);
    out.col_type_flags = axis_type_flag_records(*snap.col_type_flags);
    for (const sheetcore::MergeRange& m : snap.merges->ranges())
        out.merges.push_back(MergeRecord{m.row, m.col, m.row_span, m.col_span});
    std::sort(out.merges.begin(), out.merges.end(), [](const MergeRecord& a, const MergeRecord& b) {
        return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    out.filter_state = snap.filter_state;

    // The sheet's own features win over what the file held when opened.
    ExcelSheetExtras& extras = out.excel;
    extras.tab_color = snap.tab_color;
    extras.autofilter = snap.autofilter;
    std::vector<std::pair<std::uint64_t, float>> heights = snap.row_heights;
    std::sort(heights.begin(), heights.end());
    for (const auto& [row, px] : heights) extras.row_heights.push_back(RowHeightRecord{row, px * kPointsPerPixel});
    extras.hidden_cols = snap.hidden_cols;
    std::vector<std::pair<datatable::Cell, const datatable::Hyperlink*>> links;
    for (const auto& [cell, link] : *snap.hyperlinks) links.emplace_back(cell, &link);
    std::sort(links.begin(), links.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
    for (const auto& [cell, link] : links)
        extras.hyperlinks.push_back(HyperlinkRecord{cell.row, cell.col, link->target, link->tooltip});
    extras.validations = *snap.validations;

    out.conditional_rules = *snap.conditional_rules;
    for (const datatable::EmbeddedPlot& p : snap.plots)
        out.plots.push_back(PlotRecord{p.id, p.source, p.anchor_row, p.anchor_col, p.offset_x, p.offset_y, p.width,
                                       p.height, p.z_order, p.theme_id});
    for (std::size_t i = 0; i < snap.embedded_pivots.size(); ++i) {
        EmbeddedPivotRecord pivot;
        // A pivot the sheet knows by id is saved as the sheet holds it (made
        // or edited in this session); else as the window kept it.
        if (const datatable::EmbeddedPivot& own = snap.embedded_pivots[i]; !own.id.empty()) {
            pivot.id = own.id;
            pivot.source_sheet = own.source_sheet;
            pivot.config = record_config(own.config);
            pivot.panel_open = own.panel_open;
        } else if (i < snap.window_pivots.size()) {
            pivot = snap.window_pivots[i];
        }
        pivot.anchor_row = snap.embedded_pivots[i].anchor_row;
        pivot.anchor_col = snap.embedded_pivots[i].anchor_col;
        out.embedded_pivots.push_back(std::move(pivot));
    }
    return out;
}

platform::Result<ProjectSheet> collect_sheet_record(const datatable::DataTable& sheet, const CollectOptions& options) {
    auto snap = take_sheet_snapshot(sheet, options);
    if (!snap) return platform::Err(snap.message());
    return sheet_record_from_snapshot(*snap);
}

namespace {

// The display order of the columns as a record lists them; a column listed
// twice (in a file written by hand or damaged) shows once, at its first
// place, rather than as two columns that are one.
std::vector<std::uint64_t> display_columns(const std::vector<std::uint64_t>& listed, std::string_view sheet_name) {
    std::vector<std::uint64_t> out;
    out.reserve(listed.size());
    std::unordered_set<std::uint64_t> seen;
    for (std::uint64_t c : listed)
        if (seen.insert(c).second) out.push_back(c);
    if (out.size() != listed.size())
        VX_LOG_WARN(kSheetRecordLog, "sheet {}: {} entries of the column order repeat a column; left out", sheet_name,
                    listed.size() - out.size());
    return out;
}

// The rows a sheet's row lists can name: a worksheet's rows, the record's
// rows and edits, and a data set's rows. A row past all of them is none the
// file wrote, and the display order would cost an entry per row up to it.
std::uint64_t restorable_rows(const datatable::DataTable& sheet, const ProjectSheet& record) {
    std::uint64_t rows = std::max<std::uint64_t>(kGridRows, record.rows.size());
    for (const CellEdit& e : record.cell_edits) rows = std::max<std::uint64_t>(rows, e.row + 1);
    if (sheet.data.dataset) rows = std::max<std::uint64_t>(rows, sheet.data.dataset->total_rows);
    return rows;
}

// The hidden rows and everything after the cells: styles, flags, merges,
// validations, links, heights, frozen panes, cursor, scroll and filter.
void restore_view_and_metadata(datatable::DataTable& sheet, const ProjectSheet& record, const RestoreOptions& options) {
    datatable::SheetView& view = sheet.view;
    const std::uint64_t row_limit = restorable_rows(sheet, record);
    view.hidden_cols = {record.excel.hidden_cols.begin(), record.excel.hidden_cols.end()};
    // Hidden rows: as stored, else those the visible rows leave out. Under
    // an autofilter the visible rows also leave out the rows it filters,
    // which would stay hidden once it is cleared: the filter shows them.
    view.hidden_rows.clear();
    if (!record.hidden_rows.empty()) {
        std::size_t past = 0;
        for (std::uint64_t r : record.hidden_rows) {
            if (r < row_limit) view.hidden_rows.insert(r);
            else ++past;
        }
        if (past != 0)
            VX_LOG_WARN(kSheetRecordLog, "sheet {}: {} hidden rows lie past the sheet; left out", options.sheet_name, past);
    } else if (!record.visible_rows.empty() && !record.filter_state) {
        const std::unordered_set<std::uint64_t> shown(record.visible_rows.begin(), record.visible_rows.end());
        for (std::uint64_t r = 0; r < record.rows.size(); ++r) {
            if (!shown.contains(r)) view.hidden_rows.insert(r);
        }
    }

    // Rows moved out of their data order: the visible rows in their order,
    // then the rows they leave out, so the same rows show in the same order.
    // The order is a permutation: a row listed twice shows once, and a row
    // past the sheet's rows and the list is left out.
    view.row_order.clear();
    if (!std::is_sorted(record.visible_rows.begin(), record.visible_rows.end())) {
        const std::uint64_t limit = std::max<std::uint64_t>(row_limit, record.visible_rows.size());
        std::vector<bool> listed;
        std::size_t left_out = 0;
        for (std::uint64_t r : record.visible_rows) {
            if (r >= limit || (r < listed.size() && listed[r])) {
                ++left_out;
                continue;
            }
            if (r >= listed.size()) listed.resize(r + 1, false);
            listed[r] = true;
            view.row_order.push_back(r);
        }
        if (left_out != 0)
            VX_LOG_WARN(kSheetRecordLog, "sheet {}: {} entries of the row order repeat a row or lie past the sheet; left out",
                        options.sheet_name, left_out);
        for (std::uint64_t r = 0; r < listed.size(); ++r)
            if (!listed[r]) view.row_order.push_back(r);
    }

    // Metadata.
    if (!record.cell_styles.empty() || !record.row_styles.empty() || !record.col_styles.empty()) {
        StyleMaps maps = style_maps_from_records(record.cell_styles, record.row_styles, record.col_styles,
                                                 options.sheet_name);
        sheet.format.cell_styles = std::make_shared<const datatable::CellStyleMap>(std::move(maps.cells));
        sheet.format.row_styles = std::make_shared<const datatable::AxisStyleMap>(std::move(maps.rows));
        sheet.format.col_styles = std::make_shared<const datatable::AxisStyleMap>(std::move(maps.cols));
        sheet.format.style_sheet = std::make_shared<sheetcore::StyleSheet>(std::move(maps.style_sheet));
    }
    if (options.foreign_workbook) {
        const sheetcore::StyleSheet& styles = *sheet.format.style_sheet;
        auto is_text_style = [&](std::uint16_t id) {
            const sheetcore::Style* style = styles.style(id);
            return style && *styles.number_format(style->number_format) == "@";
        };
        datatable::AxisFlagMap rows, cols;
        for (const auto& [r, id] : *sheet.format.row_styles)
            if (is_text_style(id)) rows[r] = 1;
        for (const auto& [c, id] : *sheet.format.col_styles)
            if (is_text_style(id)) cols[c] = 1;
        datatable::CellFlagMap cells;
        for (const auto& [cell, id] : *sheet.format.cell_styles) {
            if (is_text_style(id)) {
                cells[cell] = 1;
            } else if (rows.contains(cell.row) || cols.contains(cell.col)) {
                cells[cell] = 0;
            }
        }
        sheet.format.cell_type_flags = std::make_shared<const datatable::CellFlagMap>(std::move(cells));
        sheet.format.row_type_flags = std::make_shared<const datatable::AxisFlagMap>(std::move(rows));
        sheet.format.col_type_flags = std::make_shared<const datatable::AxisFlagMap>(std::move(cols));
    } else if (!record.cell_type_flags.empty() || !record.row_type_flags.empty() || !record.col_type_flags.empty()) {
        sheet.format.cell_type_flags =
            std::make_shared<const datatable::CellFlagMap>(cell_type_flags_from_records(record.cell_type_flags));
        sheet.format.row_type_flags =
            std::make_shared<const datatable::AxisFlagMap>(axis_type_flags_from_records(record.row_type_flags));
        sheet.format.col_type_flags =
            std::make_shared<const datatable::AxisFlagMap>(axis_type_flags_from_records(record.col_type_flags));
    }
    if (!record.merges.empty()) {
        std::vector<sheetcore::MergeRecord> merges;
        for (const MergeRecord& m : record.merges) merges.push_back(sheetcore::MergeRecord{m.row, m.col, m.row_span, m.col_span});
        (void)sheet.load_merges(merges);
    }
    if (!record.excel.validations.empty()) datatable::set_validation_rules(sheet, record.excel.validations);
    if (!record.excel.hyperlinks.empty()) {
        std::vector<datatable::HyperlinkRecord> links;
        for (const HyperlinkRecord& h : record.excel.hyperlinks) links.push_back({h.row, h.col, h.target, h.tooltip});
        sheet.load_hyperlinks(links);
    }
    if (!record.embedded_pivots.empty()) {
        view.embedded_pivots.clear();
        for (const EmbeddedPivotRecord& p : record.embedded_pivots) {
            datatable::EmbeddedPivot pivot{p.anchor_row, p.anchor_col, 0, 0};
            pivot.id = p.id;
            pivot.source_sheet = p.source_sheet;
            pivot.config = sheet_config(p.config);
            pivot.panel_open = p.panel_open;
            view.embedded_pivots.push_back(std::move(pivot));
        }
    }
    if (!record.plots.empty()) {
        sheet.plots.list.clear();
        sheet.plots.render_cache.clear();
        uint64_t largest = 0;
        for (const PlotRecord& p : record.plots) {
            datatable::EmbeddedPlot plot;
            plot.id = p.id;
            plot.source = p.source;
            plot.anchor_row = p.anchor_row;
            plot.anchor_col = p.anchor_col;
            plot.offset_x = p.offset_x;
            plot.offset_y = p.offset_y;
            plot.width = p.width_px;
            plot.height = p.height_px;
            plot.z_order = p.z_order;
            plot.theme_id = p.theme_id;
            largest = std::max(largest, p.id);
            sheet.plots.list.push_back(std::move(plot));
        }
        // Plots made after the load take ids past every loaded one.
        datatable::raise_plot_id_counter(largest);
    }
    if (!record.conditional_rules.empty()) {
        sheet.conditional.conditional_rules = std::make_shared<const datatable::ConditionalRules>(record.conditional_rules);
    }
    std::unordered_map<std::uint64_t, float> heights;
    for (const RowHeightRecord& h : record.excel.row_heights) {
        // A row of no height is hidden, as a workbook writes a hidden row:
        // it can be shown again, where a row one pixel high could not.
        if (h.points == 0.0f) {
            if (h.row < row_limit) view.hidden_rows.insert(h.row);
            continue;
        }
        heights[h.row] = h.points / kPointsPerPixel;
    }
    if (!heights.empty()) sheet.replace_row_heights(std::move(heights));

    // View.
    sheet.apply_freeze(record.frozen_rows, record.frozen_cols);
    view.scroll_offset[0] = record.h_scroll;
    if (record.cursor_row && record.cursor_col) {
        view.cursor = datatable::Cell{*record.cursor_row, *record.cursor_col};
    } else {
        view.cursor = datatable::Cell{0, 0};
    }
    view.selection_anchor = view.cursor;
    if (record.filter_state) {
        datatable::SheetAutoFilter& filter = sheet.filter;
        filter.filter_enabled = true;
        filter.header_row = record.filter_state->header_row;
        filter.data_end_row = record.filter_state->data_end_row;
        filter.filter_cols = std::make_shared<const std::vector<std::uint64_t>>(record.filter_state->filter_cols);
        auto columns = std::make_shared<std::map<std::uint64_t, datatable::ColumnFilter>>();
        for (const auto& [col, kept] : record.filter_state->columns)
            (*columns)[col].chosen = std::set<std::string>(kept.begin(), kept.end());
        filter.columns = std::move(columns);
    }
    sheet.rebuild_visible_rows();
}

// The record's array blocks for the restore. A block that cannot be one
// (no cells, ending past the largest cell number, more cells than the
// largest range a formula reads, a second one for its anchor, or at a cell
// holding no array formula) is left out with a warning, and the list is
// then not whole: the anchor it named is sized as in a file without
// blocks.
datatable::SavedArrayBlocks saved_array_blocks(const datatable::DataTable& sheet, const ProjectSheet& record,
                                               std::string_view sheet_name) {
    datatable::SavedArrayBlocks saved;
    saved.complete = record.array_blocks_complete;
    constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
    for (const ArrayBlockRecord& b : record.array_blocks) {
        const datatable::Cell anchor{b.row, b.col};
        const char* fault = nullptr;
        if (b.rows == 0 || b.cols == 0) {
            fault = "it has no cells";
        } else if (b.rows > kLast - b.row || b.cols > kLast - b.col) {
            fault = "it ends past the sheet";
        } else if (b.rows > datatable::kMaxRangeCells / b.cols) {
            fault = "it is larger than any block a formula draws";
        } else if (saved.blocks.contains(anchor)) {
            fault = "its anchor has another block";
        } else if (auto text = sheet.content.cell_texts->find(anchor);
                   text == sheet.content.cell_texts->end() || !datatable::is_array_anchor_text(text->second)) {
            fault = "its anchor holds no array formula";
        }
        if (fault) {
            VX_LOG_WARN(kSheetRecordLog, "sheet {}: the array block at {} ({} x {}) is ignored: {}", sheet_name,
                        fmt::format("{}{}", datatable::column_label(b.col), b.row + 1), b.rows, b.cols, fault);
            saved.complete = false;
            continue;
        }
        saved.blocks[anchor] = datatable::FormulaCacheEntry{"", "", "", b.row + b.rows, b.col, b.cols, false};
    }
    return saved;
}

// Sheets of at least this many texts write them on the pool.
constexpr std::size_t kParallelTextCells = 65536;

// Texts of distinct cells written into `texts` as one after another would
// write them, each chunk of the map's in the given order by one task.
void write_texts_by_chunk(datatable::CellTextMap& texts,
                          const std::vector<std::pair<datatable::Cell, const std::string*>>& entries) {
    const datatable::CellTextMap::ChunkGroups groups =
        texts.group_by_chunk(entries.size(), [&](std::size_t i) { return std::optional(entries[i].first); });
    datatable::write_by_chunk(texts, groups, [&](datatable::CellTextMap::Chunk& chunk, std::size_t i) {
        const auto& [cell, text] = entries[i];
        return chunk.try_emplace(cell, *text).second;
    });
}

}  // namespace

void restore_sheet_rows(datatable::DataTable& sheet, const ProjectSheet& record, const RestoreOptions& options) {
    datatable::SheetView& view = sheet.view;
    sheet.data.first_row_names = record.first_row_names;

    // Columns and widths.
    view.column_names = record.column_names;
    while (view.column_names.size() < kMinColumns) view.column_names.push_back(datatable::column_label(view.column_names.size()));
    view.visible_cols = display_columns(record.visible_cols, options.sheet_name);
    if (view.visible_cols.empty()) {
        for (std::uint64_t c = 0; c < kMinColumns; ++c) view.visible_cols.push_back(c);
    }
    // Every listed column gets its width entry, up to a worksheet's columns:
    // past them a column without an entry is as wide as a padded one, and a
    // cell far right must not cost a width per column up to it.
    std::size_t widths = view.column_names.size();
    if (!record.visible_cols.empty()) {
        const std::uint64_t listed = *std::max_element(record.visible_cols.begin(), record.visible_cols.end()) + 1;
        widths = std::max<std::size_t>(widths, std::min(listed, kGridCols));
    }
    view.col_widths = record.col_widths;
    if (view.col_widths.size() < widths) view.col_widths.resize(widths, kDefaultWidth);

    restore_view_and_metadata(sheet, record, options);
    // Texts, then the formulas over them, gathered into one map and
    // installed at once; a formula's row text is the value it shows until
    // it is recalculated.
    datatable::CellTextMap texts;
    std::size_t filled = record.cell_edits.size();
    for (const auto& row : record.rows)
        for (const std::string& text : row) filled += !text.empty();
    texts.reserve(filled);
    // Room for a result per edit (a workbook's edits are its formulas),
    // its pages touched side by side, so that a million results are not
    // moved again and again as the list grows.
    std::vector<std::pair<datatable::Cell, std::string>> results;
    sheetcore::reserve_touched(results, record.cell_edits.size());
    for (const CellEdit& edit : record.cell_edits) {
        if (is_formula(edit.value) && edit.row < record.rows.size() && edit.col < record.rows[edit.row].size()) {
            const std::string& shown = record.rows[edit.row][edit.col];
            if (!shown.empty() && shown != edit.value) {
                results.emplace_back(datatable::Cell{edit.row, edit.col}, shown);
            }
        }
    }
    // Edits in sheet order, each cell once (as a file gives them), are
    // merged with the rows so that every cell's text is written once;
    // any other list is laid over the rows edit by edit, the last one
    // for a cell holding.
    const auto before = [](const CellEdit& a, const CellEdit& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
    const bool in_order = std::adjacent_find(record.cell_edits.begin(), record.cell_edits.end(),
                                             [&](const CellEdit& a, const CellEdit& b) { return !before(a, b); }) ==
                          record.cell_edits.end();
    auto edit = record.cell_edits.begin();
    const auto edits_end = in_order ? record.cell_edits.end() : record.cell_edits.begin();
    // The rows and columns the texts reach, known from this pass when every
    // cell is written once (the recalculation after it asks for them).
    std::uint64_t end_row = 0, end_col = 0;
    // The array formulas' anchors, met in sheet order when every cell is
    // written once, so that restoring their blocks need not walk the texts.
    datatable::KnownArrayAnchors known_anchors;
    // A large sheet's texts, each cell once, are gathered first and then
    // written chunk by chunk of the map on the pool.
    const bool by_chunk = in_order && filled >= kParallelTextCells;
    std::vector<std::pair<datatable::Cell, const std::string*>> gathered;
    if (by_chunk) gathered.reserve(filled);
    const auto put = [&](std::uint64_t r, std::uint64_t c, const std::string& text) {
        if (by_chunk) {
            gathered.emplace_back(datatable::Cell{r, c}, &text);
        } else {
            texts.try_emplace(datatable::Cell{r, c}, text);
        }
        end_row = std::max(end_row, r + 1);
        end_col = std::max(end_col, c + 1);
        if (in_order && is_formula(text) && datatable::is_array_anchor_text(text))
            known_anchors.cells.push_back(datatable::Cell{r, c});
    };
    // A row text the sheet would take for a formula is a text: a loaded
    // data set's "=1+2", or the value a formula's block showed; formulas are
    // the record's edits. So is an edit marked as a text. It comes back as a
    // user types such a text, after an apostrophe, so that it shows and
    // reads as the text it was.
    std::deque<std::string> quoted;
    const auto put_edit = [&](const CellEdit& e) {
        if (e.value.empty()) return;
        if (e.value_type == CellValueType::Text && e.value.front() == '=') {
            put(e.row, e.col, quoted.emplace_back("'" + e.value));
        } else {
            put(e.row, e.col, e.value);
        }
    };
    const auto put_row_text = [&](std::uint64_t r, std::uint64_t c, const std::string& text) {
        if (!text.empty() && text.front() == '=') {
            put(r, c, quoted.emplace_back("'" + text));
        } else {
            put(r, c, text);
        }
    };
    for (std::uint64_t r = 0; r < record.rows.size(); ++r) {
        const std::vector<std::string>& row = record.rows[r];
        for (std::uint64_t c = 0; c < row.size(); ++c) {
            for (; edit != edits_end && edit->row == r && edit->col < c; ++edit) put_edit(*edit);
            if (edit != edits_end && edit->row == r && edit->col == c) {
                put_edit(*edit++);
            } else if (!row[c].empty()) {
                put_row_text(r, c, row[c]);
            }
        }
        for (; edit != edits_end && edit->row == r; ++edit) put_edit(*edit);
    }
    for (; edit != edits_end; ++edit) put_edit(*edit);
    if (by_chunk) write_texts_by_chunk(texts, gathered);
    if (!in_order) {
        for (const CellEdit& e : record.cell_edits) {
            if (e.value.empty()) {
                texts.erase(datatable::Cell{e.row, e.col});
            } else {
                const bool text = e.value_type == CellValueType::Text && e.value.front() == '=';
                texts[datatable::Cell{e.row, e.col}] = text ? "'" + e.value : e.value;
            }
        }
    }
    datatable::CellContent& content = sheet.content;
    content.cell_texts = std::make_shared<const datatable::CellTextMap>(std::move(texts));
    if (in_order) {
        content.text_rows_extent = end_row;
        content.text_cols_extent = end_col;
    } else {
        content.text_rows_extent.reset();
        content.text_cols_extent.reset();
    }
    // A workbook reaching past the plain grid's rows (more than 100,000)
    // keeps them reachable: the cursor, the scrollbar and whole-column
    // selections go down to its last row.
    view.used_rows = std::max(view.used_rows, sheet.text_row_end());
    view.used_cols = std::max(view.used_cols, sheet.text_col_end());
    ++content.change_counter;
    ++content.render_generation;
    // A value map with nothing in it yet is replaced by one with room for
    // every saved result, so that none of its parts is rebuilt as it fills.
    if (!results.empty() && (!content.cell_values || content.cell_values->empty())) {
        auto values = std::make_shared<datatable::CellValueMap>();
        values->reserve(results.size());
        content.cell_values = std::move(values);
    }
    sheet.store_result_texts(results);
    sheet.rebuild_cell_store();
    if (record.visible_cols.size() >= kGridCols) sheet.continue_visible_cols();

    sheet.rebuild_visible_rows();
    // The saved blocks of array formulas become their blocks again, saved
    // random draws included, before the formulas over them are evaluated.
    // Only an array anchor's saved value is read back. With each cell
    // edited once, the anchors met while writing the texts are all there is.
    datatable::CellKeyed<std::string> saved_values;
    const auto sheet_order = [](datatable::Cell a, datatable::Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; };
    for (auto& [cell, shown] : results) {
        bool anchor = false;
        if (in_order) {
            anchor = std::binary_search(known_anchors.cells.begin(), known_anchors.cells.end(), cell, sheet_order);
        } else {
            auto text = content.cell_texts->find(cell);
            anchor = text != content.cell_texts->end() && datatable::is_array_anchor_text(text->second);
        }
        if (anchor) saved_values.emplace(cell, std::move(shown));
    }
    const datatable::SavedArrayBlocks saved_blocks = saved_array_blocks(sheet, record, options.sheet_name);
    if (in_order) {
        known_anchors.last_text_row = end_row > 0 ? end_row - 1 : 0;
        known_anchors.last_text_col = end_col > 0 ? end_col - 1 : 0;
        datatable::restore_array_results(sheet, saved_values, saved_blocks, known_anchors);
    } else {
        datatable::restore_array_results(sheet, saved_values, saved_blocks);
    }
    datatable::restore_solver_results(sheet);
    sheet.refresh_formula_cache();
}

// The columns of a Data View's Parquet data that hold its derived columns'
// values: the sheet computes them again from their formulas.
static std::vector<std::string> derived_column_names(const ProjectSheet& record) {
    std::vector<std::string> names;
    if (record.data_view)
        for (const DerivedColumnRecord& d : record.data_view->derived_columns) names.push_back(d.name);
    return names;
}

static platform::Result<void> restore_embedded_data(datatable::DataTable& sheet, const ProjectSheet& record,
                                                    const std::vector<std::string>& derived_names) {
    auto file = datatable::TempFile::create("embedded-", ".parquet");
    if (!file) return platform::Err("create temp: " + file.message());
    {
        std::ofstream out(file->path(), std::ios::binary | std::ios::trunc);
        out.write(record.parquet_data->data(), static_cast<std::streamsize>(record.parquet_data->size()));
        out.close();
        if (!out) return platform::Err("write temp: " + platform::os_error_text(errno));
    }
    // Only a Data View writes its data set as Parquet: it opens as one
    // again, reading the file where it lies rather than all of it into
    // memory.
    auto loaded = datatable::load_file(file->path(), 0, derived_names);
    if (!loaded) return platform::Err("load_file failed: " + loaded.message());
    // A data set that still reads its file keeps it; one read whole lets
    // it go now.
    if (loaded->lazy_source) loaded->lazy_source->adopt_temp_file(std::move(*file));
    sheet.load_dataset(std::make_shared<const datatable::Dataset>(std::move(*loaded)));
    return platform::Ok();
}

// A reopened Data View's derived columns, defined again from their formulas
// over the restored data, and its sort. What cannot come back is logged and
// shown in the sheet's status, never dropped in silence; the sheet stays as
// unmodified as it opened.
static void restore_data_view(datatable::DataTable& sheet, const DataViewRecord& record, bool derived_apart,
                              std::string_view sheet_name) {
    const std::shared_ptr<datatable::LazySource>& source = sheet.data.dataset->lazy_source;
    if (!source) return;
    std::vector<std::string> lost;
    const bool was_modified = sheet.edit.modified;
    const std::vector<std::string>& names = source->column_names();
    const auto has_column = [&](const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    const auto not_restored = [&](const DerivedColumnRecord& d, std::string_view why) {
        lost.push_back(fmt::format("derived column {} ({}) not restored: {}", d.name, d.formula, why));
    };
    std::vector<const DerivedColumnRecord*> pending;
    for (const DerivedColumnRecord& d : record.derived_columns) {
        if (!derived_apart) {
            not_restored(d, has_column(d.name) ? "kept as its saved values" : "the saved data has no such column");
            continue;
        }
        if (d.col < source->column_count()) {
            not_restored(d, "its column holds data");
            continue;
        }
        pending.push_back(&d);
    }
    // A column may read one right of it, typed before it: a definition
    // reading a column still to come waits for it, pass by pass.
    while (!pending.empty()) {
        std::vector<std::pair<const DerivedColumnRecord*, std::string>> waiting;
        bool progress = false;
        for (const DerivedColumnRecord* d : pending) {
            auto defined = sheet.materialize_derived_column(d->col, d->formula, d->name);
            if (defined) {
                progress = true;
                continue;
            }
            const auto* missing = std::get_if<datatable::DerivedColumnError::ColumnNotFound>(&defined.error().kind);
            const bool to_come = missing && missing->index != d->col &&
                                 std::any_of(pending.begin(), pending.end(),
                                             [&](const DerivedColumnRecord* o) { return o->col == missing->index; });
            if (to_come) waiting.emplace_back(d, defined.error().display());
            else not_restored(*d, defined.error().display());
        }
        pending.clear();
        for (auto& [d, why] : waiting) {
            if (progress) pending.push_back(d);
            else not_restored(*d, why);
        }
    }
    sheet.edit.modified = was_modified;
    if (record.sort_column) {
        if (has_column(*record.sort_column)) {
            source->set_sort(datatable::SortSpec{*record.sort_column, record.sort_ascending, record.sort_numbers_first});
            sheet.restart_window();
        } else {
            lost.push_back(fmt::format("sort by {} not restored: the data has no such column", *record.sort_column));
        }
    }
    if (lost.empty()) return;
    std::string text = fmt::format("Open: sheet {}: ", sheet_name);
    for (size_t i = 0; i < lost.size(); ++i) text += (i ? "; " : "") + lost[i];
    VX_LOG_WARN(kSheetRecordLog, "{}", text);
    if (sheet.recalc.status_text) text = *sheet.recalc.status_text + "; " + text;
    sheet.recalc.status_text = std::move(text);
}

// What a reopened Data View holds of its own beside its data: the formulas
// typed over or beside its columns, with the values they showed until they
// are recalculated, and the texts typed right of its columns. Its rows come
// from its data and its derived columns from their definitions.
static void restore_data_view_texts(datatable::DataTable& sheet, const ProjectSheet& record) {
    const std::shared_ptr<datatable::LazySource>& source = sheet.data.dataset->lazy_source;
    if (!source) return;
    const std::uint64_t data_cols = source->column_count();
    std::unordered_set<std::uint64_t> derived;
    if (record.data_view)
        for (const DerivedColumnRecord& d : record.data_view->derived_columns) derived.insert(d.col);
    // Over what the restored view holds already.
    datatable::CellTextMap texts = sheet.content.cell_texts ? *sheet.content.cell_texts : datatable::CellTextMap{};
    const std::size_t held = texts.size();
    std::vector<std::pair<datatable::Cell, std::string>> results;
    std::unordered_set<datatable::Cell, datatable::CellHash> edited;
    const auto row_text = [&](std::uint64_t r, std::uint64_t c) -> const std::string* {
        if (r >= record.rows.size() || c >= record.rows[r].size() || record.rows[r][c].empty()) return nullptr;
        return &record.rows[r][c];
    };
    for (const CellEdit& e : record.cell_edits) {
        const datatable::Cell cell{e.row, e.col};
        edited.insert(cell);
        if (e.value.empty() || derived.contains(e.col)) continue;
        if (e.value_type == CellValueType::Text && e.value.front() == '=') {
            if (e.col >= data_cols) texts.insert_or_assign(cell, "'" + e.value);
        } else if (is_formula(e.value)) {
            texts.insert_or_assign(cell, e.value);
            if (const std::string* shown = row_text(e.row, e.col); shown && *shown != e.value)
                results.emplace_back(cell, *shown);
        } else if (e.col >= data_cols) {
            texts.insert_or_assign(cell, e.value);
        }
    }
    for (std::uint64_t r = 0; r < record.rows.size(); ++r)
        for (std::uint64_t c = data_cols; c < record.rows[r].size(); ++c) {
            const std::string* text = row_text(r, c);
            if (text == nullptr || derived.contains(c) || edited.contains(datatable::Cell{r, c})) continue;
            texts.try_emplace(datatable::Cell{r, c}, text->front() == '=' ? "'" + *text : *text);
        }
    if (texts.size() == held && results.empty()) return;
    datatable::CellContent& content = sheet.content;
    content.cell_texts = std::make_shared<const datatable::CellTextMap>(std::move(texts));
    content.text_rows_extent.reset();
    content.text_cols_extent.reset();
    sheet.view.used_rows = std::max(sheet.view.used_rows, sheet.text_row_end());
    sheet.view.used_cols = std::max(sheet.view.used_cols, sheet.text_col_end());
    ++content.change_counter;
    ++content.render_generation;
    sheet.store_result_texts(results);
    sheet.rebuild_cell_store();
    sheet.refresh_formula_cache();
}

void restore_sheet(datatable::DataTable& sheet, const ProjectSheet& record, const RestoreOptions& options) {
    if (record.parquet_data) {
        // The derived columns' values are columns of the data; a file where
        // they are not opens with its data as written.
        const std::vector<std::string> derived_names = derived_column_names(record);
        auto restored = restore_embedded_data(sheet, record, derived_names);
        const bool derived_apart = restored || derived_names.empty();
        if (!restored && !derived_names.empty()) restored = restore_embedded_data(sheet, record, {});
        if (restored) {
            // The data set brings the columns and rows; the layout and the
            // metadata are the record's.
            if (!record.col_widths.empty()) {
                sheet.view.col_widths = record.col_widths;
                if (sheet.view.col_widths.size() < sheet.view.column_names.size())
                    sheet.view.col_widths.resize(sheet.view.column_names.size(), kDefaultWidth);
            }
            if (!record.visible_cols.empty()) sheet.view.visible_cols = display_columns(record.visible_cols, options.sheet_name);
            restore_view_and_metadata(sheet, record, options);
            if (record.visible_cols.size() >= kGridCols) sheet.continue_visible_cols();
            if (record.data_view) restore_data_view(sheet, *record.data_view, derived_apart, options.sheet_name);
            // A Data View filters in its query: the restored column filters
            // take effect only once that query has them, after the derived
            // columns they may filter by are defined again.
            if (record.filter_state) {
                if (std::optional<std::string> failed = sheet.apply_data_view_filters()) {
                    VX_LOG_WARN(kSheetRecordLog, "sheet {}: {}", options.sheet_name, *failed);
                    if (sheet.recalc.status_text) *failed = *sheet.recalc.status_text + "; " + *failed;
                    sheet.recalc.status_text = std::move(failed);
                }
            }
            restore_data_view_texts(sheet, record);
            sheet.rebuild_visible_rows();
            return;
        }
        VX_LOG_WARN(kSheetRecordLog, "Failed to load embedded parquet for sheet {}: {}. Falling back to row data.",
                    options.sheet_name, restored.message());
    }
    restore_sheet_rows(sheet, record, options);
}

}  // namespace projectdef

namespace projectdef {

records::SheetMetaSpec sheet_meta_spec(const datatable::DataTable& sheet, const CollectOptions& options) {
    // The snapshot's metadata half: no texts, values or data set, so that
    // neither the rows nor a Data View's relation are written.
    SheetSnapshot snap;
    const datatable::SheetView& view = sheet.view;
    snap.cell_texts = std::make_shared<const datatable::CellTextMap>();
    snap.cell_values = std::make_shared<const datatable::CellValueMap>();
    snap.result_strings = sheet.content.formula_result_strings;
    snap.col_widths = view.col_widths;
    snap.hidden_rows = sorted_list(view.hidden_rows);
    snap.hidden_cols = sorted_list(view.hidden_cols);
    snap.row_heights.assign(view.row_heights.begin(), view.row_heights.end());
    snap.frozen_rows = view.frozen_rows;
    snap.frozen_cols = view.frozen_cols;
    snap.embedded_pivots = view.embedded_pivots;
    take_format_and_filter(sheet, options, snap);
    return records::SheetMetaSpec::of(sheet_record_from_snapshot(snap));
}

PivotConfig pivot_config_record(const datatable::PivotConfig& config) { return record_config(config); }

void install_sheet_meta(datatable::DataTable& sheet, const records::SheetMetaSpec& meta, std::string_view sheet_name) {
    StyleMaps maps = style_maps_from_records(meta.cell_styles, meta.row_styles, meta.col_styles, sheet_name);
    sheet.set_style_maps(std::move(maps.cells), std::move(maps.rows), std::move(maps.cols),
                         std::move(maps.style_sheet));
    sheet.set_type_flags(cell_type_flags_from_records(meta.cell_type_flags),
                         axis_type_flags_from_records(meta.row_type_flags),
                         axis_type_flags_from_records(meta.col_type_flags));
    auto merges = std::make_shared<sheetcore::MergeMap>();
    for (const MergeRecord& m : meta.merges) merges->add(sheetcore::MergeRange{m.row, m.col, m.row_span, m.col_span});
    sheet.format.merges = std::move(merges);
    sheet.install_conditional_rules(std::make_shared<const datatable::ConditionalRules>(meta.conditional_rules));
    datatable::set_validation_rules(sheet, meta.excel.validations);
    std::vector<datatable::HyperlinkRecord> links;
    for (const HyperlinkRecord& h : meta.excel.hyperlinks) links.push_back({h.row, h.col, h.target, h.tooltip});
    sheet.load_hyperlinks(links);
    std::vector<datatable::EmbeddedPivotRecord> pivots;
    for (const EmbeddedPivotRecord& p : meta.embedded_pivots)
        pivots.push_back(datatable::EmbeddedPivotRecord{p.id, p.anchor_row, p.anchor_col, p.source_sheet,
                                                        sheet_config(p.config), p.panel_open});
    sheet.set_embedded_pivots(pivots);
    std::optional<datatable::SheetFilterState> filter;
    if (meta.filter_state)
        filter = datatable::SheetFilterState{meta.filter_state->header_row, meta.filter_state->data_end_row,
                                             meta.filter_state->filter_cols, meta.filter_state->columns};
    // A hidden row far past the sheet (a peer's damaged document) would
    // cost a display entry per row up to it; the rows the sheet can hold
    // are a worksheet's, its own extent's and its data set's.
    std::uint64_t row_limit = std::max<std::uint64_t>(kGridRows, sheet.row_extent());
    if (sheet.data.dataset) row_limit = std::max<std::uint64_t>(row_limit, sheet.data.dataset->total_rows);
    std::vector<std::uint64_t> hidden_rows;
    hidden_rows.reserve(meta.hidden_rows.size());
    for (std::uint64_t r : meta.hidden_rows)
        if (r < row_limit) hidden_rows.push_back(r);
    if (hidden_rows.size() != meta.hidden_rows.size())
        VX_LOG_WARN(kSheetRecordLog, "sheet {}: {} hidden rows lie past the sheet; left out", sheet_name,
                    meta.hidden_rows.size() - hidden_rows.size());
    sheet.apply_sheet_layout(meta.col_widths, meta.frozen_rows, meta.frozen_cols, hidden_rows, filter);
}

}  // namespace projectdef
