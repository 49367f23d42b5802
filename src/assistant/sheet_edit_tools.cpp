#include "src/assistant/sheet_edit_tools.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "configs/config.h"
#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/render/text_measure.h"
#include "mcp/a1.h"
#include "mcp/cell_style.h"
#include "src/app/app_state.h"
#include "src/assistant/tool_sheet.h"

namespace vantorix {

namespace {

using R = mcp::BridgeRequest;
using datatable::Cell;

// The cell store addresses rows and columns by 32 bits.
constexpr uint64_t kStorable = 0xFFFF'FFFFull;
// The font sizes, in points, the format bar's size input accepts.
constexpr double kMinFontSize = 1.0;
constexpr double kMaxFontSize = 400.0;

ReplyResult failure(std::string message) { return platform::Err(std::move(message)); }

// The sheet a tool names; the failure reply when there is none.
platform::Result<SheetHandle> tool_sheet(const VantorApp& app, const mcp::OptText& name) {
    auto sheet = app.find_tool_sheet(name);
    if (!sheet) return platform::Err(sheet_not_found_message(name));
    return *sheet;
}

// Why a sheet refuses every edit of `tool`, raising the notice the window
// shows for it; none when it accepts edits. View-only access refuses every
// change; a Data View refuses what changes its data or its cells' layout
// (`data_view_refuses`), while sorting, widths and formats apply to it.
std::optional<std::string> refusal(DataTable& t, std::string_view tool, bool data_view_refuses) {
    if (t.edit.view_only) {
        t.edit.view_only_notice = true;
        return view_only_refusal(tool);
    }
    if (data_view_refuses && t.is_data_view()) {
        t.edit.read_only_notice = true;
        return data_view_refusal(tool);
    }
    return std::nullopt;
}

// The cell the window's in-cell editor is open on, while the user types
// into it; none when no edit is open.
std::optional<Cell> open_edit_cell(const DataTable& t) {
    if (t.edit.edit_mode != datatable::EditMode::Editing && t.edit.edit_mode != datatable::EditMode::Point)
        return std::nullopt;
    const datatable::SheetEditState& state = datatable::editing_state(t);
    return Cell{state.edit_row, state.edit_col};
}

// Why `tool` may not move the cell the user is editing: the editor stays on
// its place, so the user's text would be committed into whatever cell moved
// there, over its contents. None when no edit is open or `moves` says the
// edited cell stays where it is.
template <class Moves>
std::optional<std::string> open_edit_refusal(const DataTable& t, std::string_view tool, Moves&& moves) {
    const std::optional<Cell> edited = open_edit_cell(t);
    if (!edited || !moves(*edited)) return std::nullopt;
    return std::string(tool) + ": cell " + a1_cell_text(edited->row, edited->col) +
           " is being edited in the window; its edit must be committed or cancelled before cells move under it";
}

// A single-cell selection at (row, col), the cursor and the anchor on it.
void select_cell(DataTable& t, uint64_t row, uint64_t col) {
    t.view.cursor = Cell{row, col};
    t.view.selection_anchor = Cell{row, col};
}

// The range as the selection: anchor at its first cell, cursor at its last
// cell within the sheet's rows and the columns the grid lists (at least
// one of each).
// A range with both ends named reaches as far as the grid shows cells, as
// a selection the user drags there would: cut at the rows in use, A1:A10
// on a sheet of four rows formatted or merged A1:A4 and answered A1:A10.
// Whole columns and whole rows stop at the rows and columns in use.
// `drop_extra` also drops the other ranges of a multi-range selection.
void select_range(DataTable& t, const mcp::a1::CellRange& r, bool drop_extra) {
    const uint64_t used_rows = std::max<uint64_t>(sheet_row_total(t), 1);
    const uint64_t used_cols = std::max<uint64_t>(listed_col_count(t), 1);
    const uint64_t last_row =
        (r.row1 == mcp::a1::kOpenEnd ? used_rows : std::max(used_rows, t.row_count())) - 1;
    const uint64_t last_col = used_cols - 1;
    t.view.selection_anchor = Cell{r.row0, r.col0};
    t.view.cursor = Cell{std::max(r.row0, std::min(r.row1, last_row)), std::max(r.col0, std::min(r.col1, last_col))};
    t.pointer.whole_rows_selected = false;
    t.pointer.whole_cols_selected = false;
    if (drop_extra) t.view.extra_ranges.clear();
}

// Runs `op` over the selection's main range alone: the ranges the user
// added to the selection with Ctrl stay selected but untouched, since the
// clear and style operations act on every range of a selection and the
// tool names only its own.
template <class Op>
void on_main_range_only(DataTable& t, Op&& op) {
    std::vector<formula::CellRange> kept = std::exchange(t.view.extra_ranges, {});
    op();
    t.view.extra_ranges = std::move(kept);
}

// A range text, with "all" (any case) for the whole sheet when allowed.
std::optional<mcp::a1::CellRange> read_range(const DataTable& t, const std::string& text, bool all_allowed) {
    if (all_allowed && ascii_iequals(text, "all")) {
        const uint64_t rows = std::max<uint64_t>(sheet_row_total(t), 1);
        const uint64_t cols = std::max<uint64_t>(listed_col_count(t), 1);
        return mcp::a1::CellRange{0, 0, rows - 1, cols - 1};
    }
    return mcp::a1::parse_range(text);
}

std::string invalid_range(const std::string& text) { return "Invalid range: '" + text + "'"; }

// A range reaching past the last row or column a cell can have (an open end
// aside): a change there would answer success and store nothing, or a rule
// no cell can meet.
std::optional<std::string> beyond_sheet(std::string_view tool, const mcp::a1::CellRange& r, const std::string& text) {
    const auto past = [](uint64_t at) { return at != mcp::a1::kOpenEnd && at > kStorableLimit; };
    if (past(r.row0) || past(r.col0) || past(r.row1) || past(r.col1))
        return std::string(tool) + ": " + text + " lies beyond the last row or column a sheet can hold";
    return std::nullopt;
}

}  // namespace

// ---- the sheet-update steps

uint64_t insert_rows_update(DataTable& t, uint64_t n, uint64_t r) {
    const uint64_t col = t.view.cursor ? t.view.cursor->col : 0;
    for (uint64_t i = 0; i < n; ++i) {
        // Every insertion records its step: none recorded, none made.
        const uint64_t revision = t.history.revision;
        if (r > 0) {
            // Each row goes below the one inserted before it, where the
            // insertion left the cursor: while rows are hidden the sheet
            // inserts into its display order, and the data row after the
            // previous new one need not show below it.
            if (i == 0) select_cell(t, r - 1, col);
            else select_cell(t, t.view.cursor->row, t.view.cursor->col);
            t.insert_row_below();
        } else {
            select_cell(t, 0, col);
            t.insert_row_above();
        }
        if (t.history.revision == revision) return i;
    }
    return n;
}

bool insert_col_update(DataTable& t, uint64_t c) {
    const uint64_t revision = t.history.revision;
    select_cell(t, t.view.cursor ? t.view.cursor->row : 0, c);
    t.insert_col_right();
    return t.history.revision != revision;
}

void sort_update(DataTable& t, uint64_t col, bool ascending) { t.sort_by_column(col, ascending); }

void rename_column_update(DataTable& t, uint64_t i, std::string text) {
    if (t.edit.view_only) {
        t.edit.view_only_notice = true;
        return;
    }
    if (i >= t.view.column_names.size()) return;
    // A sheet of a data set shows its columns' names in its first row,
    // where the new name is entered as typed there.
    if (t.data.dataset && i < t.data.dataset->column_names.size()) (void)datatable::enter_cell_text(t, 0, i, text);
    t.view.column_names[i] = std::move(text);
    t.edit.modified = true;
    t.edit.meta_changed = true;
}

void format_range_update(DataTable& t, const mcp::a1::CellRange& range, std::vector<sheetcore::StyleChange> changes) {
    select_range(t, range, false);
    t.edit.style_notice.reset();
    on_main_range_only(t, [&] {
        for (sheetcore::StyleChange& change : changes) {
            t.apply_style_to_selection(std::move(change));
            if (t.edit.style_notice) return;
        }
    });
}

void set_col_widths_update(DataTable& t, uint64_t first, uint64_t last, std::optional<float> width,
                           datatable::render::TextMetrics* metrics, const std::string& font_family) {
    if (width || !metrics) {
        std::vector<uint64_t> cols;
        for (uint64_t c = first; c <= last; ++c) cols.push_back(c);
        if (width) t.set_col_widths(cols, std::clamp(*width, 20.0f, 800.0f));
    } else {
        select_range(t, mcp::a1::CellRange{0, first, 0, last}, true);
        t.autofit_col_widths(*metrics, font_family);
    }
    t.edit.meta_changed = true;
}

// ---- rows and columns

ReplyResult run_sheet_tool(VantorApp& app, R::EditInsertRows& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    const uint64_t count = std::max<uint64_t>(k.count, 1);
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_insert_rows", true)) return no;
        if (auto no = open_edit_refusal(t, "edit_insert_rows", [&](Cell c) { return c.row >= k.after_row; })) return no;
        // Every used row below the insertion moves down by `count`: the
        // rows must stay addressable, and each row is one command.
        const uint64_t last = std::max(sheet_row_total(t), k.after_row);
        if (count > kInsertRowLimit || last + count > kStorable)
            return "edit_insert_rows: count " + std::to_string(count) + " exceeds what the sheet can hold";
        // A sheet of a data set's records inserts rows only into its display
        // order, while rows are hidden or filtered out.
        if (const uint64_t made = insert_rows_update(t, count, k.after_row); made < count)
            return "edit_insert_rows: the sheet inserted " + std::to_string(made) + " of " + std::to_string(count) +
                   " rows after row " + std::to_string(k.after_row) +
                   (t.data.dataset ? " (its rows are a data set's records, which take new rows only while rows are "
                                     "hidden or filtered out)"
                                   : "");
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"inserted", count}, {"after_row", k.after_row}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditDeleteRows& k, ui::Context<VantorApp>& cx) {
    if (k.row_end < k.row_start)
        return failure("Invalid row range: row_end (" + std::to_string(k.row_end) + ") < row_start (" +
                       std::to_string(k.row_start) + ")");
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_delete_rows", true)) return no;
        const uint64_t first = k.row_start == 0 ? 0 : k.row_start - 1;
        const uint64_t last = k.row_end == 0 ? 0 : k.row_end - 1;
        // Rows past the last used one hold nothing to delete.
        const uint64_t used = sheet_row_total(t);
        if (first >= used) return std::nullopt;
        if (auto no = open_edit_refusal(t, "edit_delete_rows", [&](Cell c) { return c.row >= first; })) return no;
        const uint64_t col = t.view.cursor ? t.view.cursor->col : 0;
        // Bottom up, so the rows still to go keep their numbers; the rows
        // of the ranges the user added to the selection are not the tool's.
        std::optional<std::string> no;
        on_main_range_only(t, [&] {
            for (uint64_t r = std::min(last, used - 1) + 1; r-- > first && !no;) {
                select_cell(t, r, col);
                no = t.delete_selected_rows();
            }
        });
        return no;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(
        json::Object{{"deleted_rows", std::to_string(k.row_start) + ":" + std::to_string(k.row_end)}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditInsertCol& k, ui::Context<VantorApp>& cx) {
    auto col = mcp::a1::col_from_letters(k.after_col);
    if (!col) return failure("Invalid column letter: '" + k.after_col + "'");
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_insert_col", true)) return no;
        if (auto no = open_edit_refusal(t, "edit_insert_col", [&](Cell c) { return c.col > *col; })) return no;
        if (std::max(t.col_count(), *col + 1) + 1 > kStorable)
            return "edit_insert_col: the sheet holds no more columns";
        if (!insert_col_update(t, *col)) return "edit_insert_col: the sheet inserted no column after " + k.after_col;
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"inserted_after", k.after_col}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditDeleteCols& k, ui::Context<VantorApp>& cx) {
    auto first = mcp::a1::col_from_letters(k.col_start);
    if (!first) return failure("Invalid column letter: '" + k.col_start + "'");
    auto last = mcp::a1::col_from_letters(k.col_end);
    if (!last) return failure("Invalid column letter: '" + k.col_end + "'");
    if (*last < *first)
        return failure("Invalid column range: col_end ('" + k.col_end + "') < col_start ('" + k.col_start + "')");
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_delete_cols", true)) return no;
        // Columns past the ones the grid lists hold nothing to delete.
        const uint64_t shown = listed_col_count(t);
        if (*first >= shown) return std::nullopt;
        if (auto no = open_edit_refusal(t, "edit_delete_cols", [&](Cell c) { return c.col >= *first; })) return no;
        const uint64_t row = t.view.cursor ? t.view.cursor->row : 0;
        std::optional<std::string> no;
        on_main_range_only(t, [&] {
            for (uint64_t c = std::min(*last, shown - 1) + 1; c-- > *first && !no;) {
                select_cell(t, row, c);
                no = t.delete_selected_cols();
            }
        });
        return no;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"deleted_cols", k.col_start + ":" + k.col_end}});
}

// ---- order, contents, headers, widths, merges and formats

ReplyResult run_sheet_tool(VantorApp& app, R::TransformSort& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    const DataTable& view = sheet->read();
    auto col = resolve_column_reference(k.column, tool_column_names(view));
    if (!col) return failure(col.message());
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "transform_sort", false)) return no;
        if (auto no = open_edit_refusal(t, "transform_sort", [](Cell) { return true; })) return no;
        sort_update(t, *col, k.ascending);
        // A sort that would split a merge or an array result changes
        // nothing and says why.
        if (t.edit.sort_notice) return "transform_sort: " + *t.edit.sort_notice;
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"sorted_by", k.column}, {"ascending", k.ascending}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditClearRange& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto range = read_range(sheet->read(), k.range, true);
    if (!range) return failure(invalid_range(k.range));
    if (auto far = beyond_sheet("edit_clear_range", *range, k.range)) return failure(std::move(*far));
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_clear_range", true)) return no;
        select_range(t, *range, false);
        on_main_range_only(t, [&] { t.clear_selection_contents(); });
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"cleared", k.range}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditRenameColumn& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto col = resolve_column_reference(k.column, tool_column_names(sheet->read()));
    if (!col) return failure(col.message());
    // Letters past the named columns name no header to rename.
    if (*col >= sheet->read().view.column_names.size()) return failure("Column '" + k.column + "' not found");
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        // A Data View's headers are its relation's column names.
        if (auto no = refusal(t, "edit_rename_column", true)) return no;
        rename_column_update(t, *col, k.new_name);
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"renamed", k.column}, {"new_name", k.new_name}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditSetColWidths& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    const uint64_t cols = listed_col_count(sheet->read());
    if (k.first_column >= cols)
        return failure("Column out of range: sheet has " + std::to_string(cols) + " column(s)");
    const uint64_t last = std::min(k.last_column, cols - 1);
    std::vector<uint64_t> listed;
    // Measuring needs the window's text system: only auto-fit asks for it.
    std::optional<datatable::render::UiTextMetrics> metrics;
    if (!k.width) metrics.emplace(cx.app().text_system());
    for (uint64_t c = k.first_column; c <= last; ++c) listed.push_back(c);
    const std::optional<std::string> family = configs::current_config(cx.app()).typography.font_family;
    std::vector<float> widths;
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_set_col_widths", false)) return no;
        set_col_widths_update(t, k.first_column, last, k.width, metrics ? &*metrics : nullptr, family.value_or(""));
        widths = column_widths_or_default(listed, t.view.col_widths);
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    json::Array out;
    for (float w : widths) out.push_back(float_or_null(w));
    return json::Value(json::Object{{"cols", static_cast<uint64_t>(listed.size())}, {"widths", std::move(out)}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditMergeCells& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto range = mcp::a1::parse_range(k.range);
    if (!range) return failure(invalid_range(k.range));
    if (auto far = beyond_sheet("edit_merge_cells", *range, k.range)) return failure(std::move(*far));
    const datatable::MergeMode mode = k.mode == mcp::MergeMode::Across     ? datatable::MergeMode::Horizontal
                                      : k.mode == mcp::MergeMode::Vertical ? datatable::MergeMode::Vertical
                                                                           : datatable::MergeMode::All;
    ReplyResult out = json::Value();
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        if (auto no = refusal(t, "edit_merge_cells", true)) {
            out = failure(std::move(*no));
            return;
        }
        select_range(t, *range, true);
        if (t.merge_selection(mode, k.center)) {
            out = json::Value(json::Object{{"merged", k.range}});
            return;
        }
        const bool would_discard = t.format.pending_merge.has_value();
        t.format.pending_merge.reset();
        if (!would_discard) {
            out = failure("Merge refused: range partially overlaps an existing merge or a formula spill range.");
        } else if (!k.force) {
            out = failure("Merge would discard contents of non-origin cells. Clear them first, or pass force:true to discard.");
        } else {
            t.merge_selection_confirmed(mode, k.center);
            out = json::Value(json::Object{{"merged", k.range}, {"note", "non-origin cell contents were discarded"}});
        }
    });
    cx.notify();
    return out;
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditUnmergeCells& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto range = mcp::a1::parse_range(k.range);
    if (!range) return failure(invalid_range(k.range));
    if (auto far = beyond_sheet("edit_unmerge_cells", *range, k.range)) return failure(std::move(*far));
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_unmerge_cells", true)) return no;
        select_range(t, *range, true);
        t.unmerge_selection();
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"unmerged", k.range}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditFormatRange& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto range = read_range(sheet->read(), k.range, true);
    if (!range) return failure(invalid_range(k.range));
    if (auto far = beyond_sheet("edit_format_range", *range, k.range)) return failure(std::move(*far));
    // The sizes the format bar takes: 0 or a negative size leaves the text
    // unreadable, and a size past a float's range is stored as infinity.
    if (const json::Value* size = k.arguments.find("font_size"); size && size->is_number()) {
        const double points = size->as_double();
        if (!(points >= kMinFontSize && points <= kMaxFontSize))
            return failure("edit_format_range: font_size must be from 1 to 400 points");
    }
    std::vector<sheetcore::StyleChange> changes = mcp::style_changes_from_json(k.arguments);
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_format_range", false)) return no;
        format_range_update(t, *range, std::move(changes));
        // A change past the style sheet's limit changes nothing, and the
        // changes after it are not tried.
        if (t.edit.style_notice) return "edit_format_range: " + *t.edit.style_notice;
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"formatted", k.range}});
}

// ---- validation rules

platform::Result<datatable::ValidationRule> validation_rule_from_args(const json::Value& arguments,
                                                                      const formula::CellRange& range) {
    static constexpr std::string_view kKinds[] = {"list", "whole", "decimal", "date", "time", "textLength"};
    auto text_of = [&](std::string_view key) -> std::optional<std::string> {
        const json::Value* v = arguments.find(key);
        if (!v || !v->is_string()) return std::nullopt;
        return v->as_string();
    };
    const std::string kind = text_of("kind").value_or("");
    if (std::find(std::begin(kKinds), std::end(kKinds), kind) == std::end(kKinds)) {
        std::string names;
        for (std::string_view k : kKinds) names += (names.empty() ? "" : ", ") + std::string(k);
        return platform::Err("Invalid kind '" + kind + "'. Expected one of: " + names);
    }
    datatable::ValidationRule rule;
    rule.range = range;
    rule.kind = kind;
    rule.formula1 = text_of("formula1");
    if (kind == "list") {
        std::vector<std::string> items;
        if (const json::Value* v = arguments.find("items"); v && v->is_array())
            for (const json::Value& item : v->as_array())
                if (item.is_string()) items.push_back(item.as_string());
        // Only blank items would make a dropdown with nothing to choose.
        if (std::all_of(items.begin(), items.end(), [](const std::string& i) { return trim_unicode(i).empty(); }))
            items.clear();
        if (!items.empty()) {
            std::string literal = "\"";
            for (size_t i = 0; i < items.size(); ++i) {
                if (items[i].find_first_of(",\"") != std::string::npos)
                    return platform::Err("List item '" + items[i] +
                                         "' contains a comma or quote, which literal lists can't represent. Write "
                                         "the items to cells and pass a range in formula1 instead.");
                literal += (i ? "," : "") + items[i];
            }
            rule.formula1 = literal + "\"";
        }
        if (!rule.formula1 || trim_unicode(*rule.formula1).empty())
            return platform::Err("List rules need `items` or a `formula1` range reference.");
    }
    if (auto style = text_of("error_style"); style && (*style == "warning" || *style == "information"))
        rule.error_style = *style;
    rule.operator_ = text_of("operator");
    rule.formula2 = text_of("formula2");
    if (const json::Value* v = arguments.find("allow_blank"); v && v->is_bool()) rule.allow_blank = v->as_bool();
    if (const json::Value* v = arguments.find("hide_dropdown"); v && v->is_bool()) rule.hide_dropdown = v->as_bool();
    return rule;
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditSetValidation& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto range = mcp::a1::parse_range(k.range);
    if (!range) return failure(invalid_range(k.range));
    if (auto far = beyond_sheet("edit_set_validation", *range, k.range)) return failure(std::move(*far));
    const DataTable& view = sheet->read();
    formula::CellRange rect{range->row0, range->col0, range->row1, range->col1};
    if (range->row1 == mcp::a1::kOpenEnd)
        rect.row1 = std::max(std::max<uint64_t>(sheet_row_total(view), 1) - 1, rect.row0);
    if (range->col1 == mcp::a1::kOpenEnd)
        rect.col1 = std::max(std::max<uint64_t>(view.col_count(), 1) - 1, rect.col0);
    auto rule = validation_rule_from_args(k.arguments, rect);
    if (!rule) return failure(rule.message());
    const std::string kind = rule->kind;
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_set_validation", false)) return no;
        rule->id = datatable::add_validation_rule(t, std::move(*rule));
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"id", static_cast<uint64_t>(rule->id)},
                                    {"range", range_a1_text(rect.row0, rect.col0, rect.row1, rect.col1)},
                                    {"kind", kind}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::EditClearValidation& k, ui::Context<VantorApp>& cx) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    auto range = mcp::a1::parse_range(k.range);
    if (!range) return failure(invalid_range(k.range));
    if (auto far = beyond_sheet("edit_clear_validation", *range, k.range)) return failure(std::move(*far));
    uint64_t removed = 0;
    auto refused = sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) -> std::optional<std::string> {
        if (auto no = refusal(t, "edit_clear_validation", false)) return no;
        const size_t before = datatable::editing_state(t).validation.rules->size();
        // Open ends stay open: a whole column reaches every row.
        t.clear_validations_in_selection(formula::CellRange{range->row0, range->col0, range->row1, range->col1});
        removed = before - datatable::editing_state(t).validation.rules->size();
        return std::nullopt;
    });
    cx.notify();
    if (refused) return failure(std::move(*refused));
    return json::Value(json::Object{{"removed_rules", removed}});
}

ReplyResult run_sheet_tool(VantorApp& app, R::DataListValidations& k, ui::Context<VantorApp>&) {
    auto sheet = tool_sheet(app, k.sheet);
    if (!sheet) return failure(sheet.message());
    json::Array rules;
    for (const datatable::ValidationRule& rule : *datatable::editing_state(sheet->read()).validation.rules)
        rules.push_back(validation_rule_entry(sheet->read(), rule));
    return json::Value(json::Object{{"rules", std::move(rules)}});
}

}  // namespace vantorix
