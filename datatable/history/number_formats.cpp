// Number formats and the text flag over the selection, Clear Formats, the
// wholesale type-flag install, and the number-format action table.
#include "datatable/history/number_formats.h"

#include "datatable/data_table.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/selection.h"

#include <algorithm>
#include <array>
#include <memory>
#include <set>

namespace datatable {

namespace {

using sheetcore::StyleChange;
using K = StyleChange::Kind;

// Both views point at string literals, which live as long as the program, so nothing here owns or
// copies text.
struct ActionCode {
    std::string_view action;
    std::string_view code;
};

// The array size must be kept in step with the rows: more rows than 19 do not compile, and fewer
// leave empty entries at the end that an empty action name would match. Actions that need a
// currency symbol or that change something other than the code are handled in
// number_format_command before this table is searched.
constexpr std::array<ActionCode, 19> kFixedCodes = {{
    {"zorbel::FormatNumberAutomatic", "General"},
    {"zorbel::FormatNumberGeneral", "General"},
    {"zorbel::FormatNumberNumber", "#,##0.00"},
    {"zorbel::FormatNumberInteger", "#,##0"},
    {"zorbel::FormatNumberComma", "#,##0.00"},
    {"zorbel::FormatNumberRawDecimal", "0.00"},
    {"zorbel::FormatNumberPercent", "0.00%"},
    {"zorbel::FormatNumberScientific", "0.00E+00"},
    {"zorbel::FormatNumberFinancial", "#,##0.00_);(#,##0.00)"},
    {"zorbel::FormatNumberDate", "M/D/YYYY"},
    {"zorbel::FormatNumberTime", "h:mm:ss AM/PM"},
    {"zorbel::FormatNumberDateTime", "M/D/YYYY h:mm:ss"},
    {"zorbel::FormatNumberDuration", "[h]:mm:ss"},
    {"zorbel::FormatNumberPlainText", "@"},
    {"zorbel::FormatNumberPValue", "@PValue"},
    {"zorbel::FormatNumberFoldChange", "@FoldChange"},
    {"zorbel::FormatNumberMeanSD", "@MeanSD"},
    {"zorbel::FormatNumberSignificantFigures", "@SigFig"},
    {"zorbel::FormatNumberCV", "@CV"},
}};

StyleChange code_change(std::string code) {
    return StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(std::move(code)));
}

// Keeps a missing entry apart from a stored 0. For the type flags the two differ: a missing entry
// lets a cell follow its row or column, while 0 says explicitly that it is not text.
template <class Map, class Key>
std::optional<uint8_t> entry_of(const Map& map, const Key& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    return it->second;
}

// The counterpart of entry_of: no value removes the entry, and a 0 is stored like any other value.
template <class Map, class Key>
void store_flag(Map& map, const Key& key, std::optional<uint8_t> value) {
    if (value) map[key] = *value;
    else map.erase(key);
}

// Style ids work the other way round from flags: 0 means no style of its own, so it is never
// stored and the entry goes.
template <class Map, class Key>
void store_id(Map& map, const Key& key, uint16_t id) {
    if (id == 0) map.erase(key);
    else map[key] = id;
}

}  // namespace

std::string currency_symbol_in_code(std::string_view symbol) {
    // Letters in front of the digits would read as date and time codes
    // ("MX$" as a month, "HK$" as an hour) or drop out of the shown text
    // ("kr", "CA$"): such a symbol goes in quotes, the signs alone do not.
    const bool letters = std::any_of(symbol.begin(), symbol.end(), [](char c) {
        // Only ASCII letters count. The bytes of a sign such as € in UTF-8 fall outside both
        // ranges, so it stays unquoted.
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
    });
    if (!letters) return std::string(symbol);
    return "\"" + std::string(symbol) + "\"";
}

// "$" gives $#,##0.00, while "kr" gives "kr"#,##0.00 with the quotes as part of the code.
std::string currency_format_code(std::string_view symbol) { return currency_symbol_in_code(symbol) + "#,##0.00"; }

std::string currency_rounded_format_code(std::string_view symbol) { return currency_symbol_in_code(symbol) + "#,##0"; }

// Four sections split by semicolons, in the usual spreadsheet syntax: positive, negative, zero and
// text. The "* " fills the cell with spaces between symbol and digits, and "_(" and "_)" leave the
// width of a parenthesis, so positive numbers line up with negative ones in parentheses. Zero
// shows as a dash.
std::string accounting_format_code(std::string_view symbol) {
    const std::string s(symbol);
    return "_(" + s + "* #,##0.00_);_(" + s + "* (#,##0.00);_(" + s + "* \"-\"??_);_(@_)";
}

// Names must match exactly, and an unknown one gives no value. The second field of the result is
// true for Plain Text alone. The currency symbol matters only to the two currency actions and the
// accounting one.
std::optional<NumberFormatCommand> number_format_command(std::string_view action, std::string_view currency_symbol) {
    if (action == "zorbel::FormatNumberColored") return NumberFormatCommand{StyleChange::plain(K::ColorNumbers), false};
    if (action == "zorbel::FormatNumberCurrency")
        return NumberFormatCommand{code_change(currency_format_code(currency_symbol)), false};
    if (action == "zorbel::FormatNumberCurrencyRounded")
        return NumberFormatCommand{code_change(currency_rounded_format_code(currency_symbol)), false};
    if (action == "zorbel::FormatNumberAccounting")
        return NumberFormatCommand{code_change(accounting_format_code(currency_symbol)), false};
    for (const ActionCode& a : kFixedCodes)
        if (a.action == action)
            return NumberFormatCommand{code_change(std::string(a.code)), action == "zorbel::FormatNumberPlainText"};
    return std::nullopt;
}

// Works in two halves that share one undo step: apply_style_to_selection records the style change,
// then the text flags are changed and added to that same history entry. With text set, the
// selection is flagged as text; otherwise the flag is taken away.
void DataTable::apply_number_format(StyleChange change, bool text) {
    // An open edit is committed before the undo depth is read below, so a step recorded by the
    // commit cannot be mistaken for the style step.
    if (edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point) commit_edit(*this);
    const auto grown = grown_selection_rect(view, *format.merges);
    if (!grown) return;
    const sheetcore::CellRect rect = *grown;
    // The style half is the formatting command's own step; a refused change
    // (the style sheet full) records nothing and leaves the flags alone.
    const size_t depth = history.undo_stack.size();
    apply_style_to_selection(std::move(change));
    if (history.undo_stack.size() == depth) return;
    // This refers to an element inside the undo stack, so nothing may push or pop there while it
    // is in use. The code writes to it for the last time before the recalculation.
    HistoryEntry& entry = history.undo_stack.back();

    // Taken before the flag maps are swapped, since reread_text_flags finds the changed cells by
    // comparing this with the state afterwards.
    const TextFlags flags_before = TextFlags::of(format);
    const std::optional<uint8_t> flag = text ? std::optional<uint8_t>(1) : std::nullopt;
    // Working copies: each is installed further down only if its list of changes has entries, so
    // an untouched map keeps its old pointer.
    auto cells = std::make_shared<CellFlagMap>(*format.cell_type_flags);
    auto rows = std::make_shared<AxisFlagMap>(*format.row_type_flags);
    auto cols = std::make_shared<AxisFlagMap>(*format.col_type_flags);
    // If both whole columns and whole rows are marked as selected, the columns win.
    if (pointer.whole_cols_selected || pointer.whole_rows_selected) {
        const bool by_cols = pointer.whole_cols_selected;
        const uint64_t first = by_cols ? rect.col0 : rect.row0, last = by_cols ? rect.col1 : rect.row1;
        // The cells' explicit not-text overrides inside go first, so the
        // whole row or column reads as its own flag says.
        std::vector<Cell> overrides;
        for (const auto& [cell, value] : *cells) {
            const uint64_t i = by_cols ? cell.col : cell.row;
            if (value == 0 && first <= i && i <= last) overrides.push_back(cell);
        }
        // Sorted by row and column, so the undo list does not depend on the order in which the map
        // is walked.
        std::sort(overrides.begin(), overrides.end(),
                  [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        for (const Cell& cell : overrides) {
            cells->erase(cell);
            entry.flag_cells.push_back(FlagUndoCell{cell.row, cell.col, uint8_t{0}, std::nullopt});
        }
        AxisFlagMap& axis = by_cols ? *cols : *rows;
        auto& list = by_cols ? entry.flag_cols : entry.flag_rows;
        for (uint64_t i = first; i <= last; ++i) {
            const auto before = entry_of(axis, i);
            // An index that already has the wanted flag is left out of the undo list.
            if (before == flag) continue;
            store_flag(axis, i, flag);
            list.push_back(FlagUndoAxis{i, before, flag});
        }
    } else {
        // Every range of the selection, as the style half took them.
        const std::vector<sheetcore::CellRect> rects = formatted_selection_rects(view, *format.merges);
        CellSet done;
        for (const sheetcore::CellRect& part : rects) {
            for (uint64_t r = part.row0; r <= part.row1; ++r)
                for (uint64_t c = part.col0; c <= part.col1; ++c) {
                    // A single range cannot hold a cell twice, so the set is filled only when
                    // there are several.
                    if (rects.size() > 1 && !done.insert(Cell{r, c}).second) continue;
                    std::optional<uint8_t> after = flag;
                    // Taking the flag away from a cell in a text row or column needs a stored 0,
                    // because without an entry the cell would be text again. The row's flag is
                    // asked before the column's: if column 3 has flag 1 and row 5 has none, cell
                    // (5, 3) gets 0; if row 5 has its own 0, the cell's entry is simply removed.
                    if (!text) {
                        auto inherited = entry_of(*rows, r);
                        if (!inherited) inherited = entry_of(*cols, c);
                        if (inherited && (*inherited & 1)) after = uint8_t{0};
                    }
                    const auto before = entry_of(*cells, Cell{r, c});
                    if (before == after) continue;
                    store_flag(*cells, Cell{r, c}, after);
                    entry.flag_cells.push_back(FlagUndoCell{r, c, before, after});
                }
        }
    }
    // The pair of old and new maps is stored before the move, which leaves the local pointer null.
    // The same order holds for rows and columns below.
    if (!entry.flag_cells.empty()) {
        entry.cell_flags_sides = {format.cell_type_flags, cells};
        format.cell_type_flags = std::move(cells);
    }
    if (!entry.flag_rows.empty()) {
        entry.row_flags_sides = {format.row_type_flags, rows};
        format.row_type_flags = std::move(rows);
    }
    if (!entry.flag_cols.empty()) {
        entry.col_flags_sides = {format.col_type_flags, cols};
        format.col_type_flags = std::move(cols);
    }
    ++content.render_generation;
    // Formulas reading a literal that turned text (or stopped being text)
    // read it anew.
    if (std::vector<Cell> reread = reread_text_flags(*this, flags_before); !reread.empty())
        recalc_after_change(reread, false);
    host_->notify();
}

// First lists each change with its old and new id, reading only the old maps, then applies the
// lists to copies and records everything as one step. The one way it can fail comes before any
// style has been replaced.
void DataTable::clear_formats() {
    const auto grown = grown_selection_rect(view, *format.merges);
    if (!grown) return;
    const sheetcore::CellRect rect = *grown;
    HistoryEntry entry;
    entry.kind = HistoryKind::Style;
    entry.styles_before = format.style_sheet;
    // These pointers keep the old maps alive for the history entry, and the reference to the
    // cells' own styles below stays valid for the same reason.
    const auto before_cells = format.cell_styles;
    const auto before_rows = format.row_styles;
    const auto before_cols = format.col_styles;
    const CellStyleMap& own = *format.cell_styles;

    // Lists the cells that have an own style and pass the test, each with 0 as its new id, which
    // store_id later turns into a removal. It walks the map and not the area, so whole columns
    // cost no more than the styled cells there are.
    auto own_entries_where = [&](auto inside) {
        std::vector<StyleUndoCell> out;
        for (const auto& [cell, id] : own)
            if (inside(cell)) out.push_back(StyleUndoCell{cell.row, cell.col, id, 0});
        std::sort(out.begin(), out.end(), [](const StyleUndoCell& a, const StyleUndoCell& b) {
            return a.row != b.row ? a.row < b.row : a.col < b.col;
        });
        return out;
    };
    if (pointer.whole_cols_selected || pointer.whole_rows_selected) {
        const bool by_cols = pointer.whole_cols_selected;
        const AxisStyleMap& axis = by_cols ? *format.col_styles : *format.row_styles;
        auto& list = by_cols ? entry.style_cols : entry.style_rows;
        const uint64_t first = by_cols ? rect.col0 : rect.row0, last = by_cols ? rect.col1 : rect.row1;
        // Only indexes with a style are listed. With whole columns selected, the styles of rows
        // crossing them stay.
        for (uint64_t i = first; i <= last; ++i)
            if (auto it = axis.find(i); it != axis.end()) list.push_back(StyleUndoAxis{i, it->second, 0});
        entry.style_cells = own_entries_where([&](const Cell& c) {
            const uint64_t i = by_cols ? c.col : c.row;
            return first <= i && i <= last;
        });
    } else {
        // Every range of the selection is cleared, a cell in two once.
        const std::vector<sheetcore::CellRect> rects = formatted_selection_rects(view, *format.merges);
        // Collected once up front, so the cell loop can ask a small set whether a cell lies on a
        // styled row or column.
        std::set<uint64_t> styled_rows, styled_cols;
        for (const sheetcore::CellRect& part : rects) {
            for (uint64_t r = part.row0; r <= part.row1; ++r)
                if (format.row_styles->count(r)) styled_rows.insert(r);
            for (uint64_t c = part.col0; c <= part.col1; ++c)
                if (format.col_styles->count(c)) styled_cols.insert(c);
        }
        // A cell over a styled row or column keeps an id of its own: the
        // default style, so it no longer shows the row's or column's look.
        std::optional<uint16_t> plain;
        // The default style is looked up only if a styled row or column crosses the selection;
        // otherwise plain stays empty and cells just lose their entries.
        if (!styled_rows.empty() || !styled_cols.empty()) {
            auto copy = std::make_shared<sheetcore::StyleSheet>(format.style_sheet ? *format.style_sheet
                                                                                    : sheetcore::StyleSheet{});
            auto id = copy->intern(sheetcore::Style{});
            if (!id) {
                // Returns before the style sheet or a map has been replaced, so a refusal leaves
                // only the notice and no history step.
                edit.style_notice = id.message();
                host_->notify();
                return;
            }
            plain = *id;
            format.style_sheet = std::move(copy);
        }
        CellSet done;
        for (const sheetcore::CellRect& part : rects) {
            for (uint64_t r = part.row0; r <= part.row1; ++r)
                for (uint64_t c = part.col0; c <= part.col1; ++c) {
                    if (rects.size() > 1 && !done.insert(Cell{r, c}).second) continue;
                    auto it = own.find(Cell{r, c});
                    const uint16_t old = it == own.end() ? 0 : it->second;
                    // Say row 4 is styled and cells (4, 2) and (5, 2) both have id 7. The first
                    // changes from 7 to the plain id, the second from 7 to 0. An unstyled cell (5,
                    // 3) goes from 0 to 0 and is not listed.
                    const uint16_t now = plain && (styled_rows.count(r) || styled_cols.count(c)) ? *plain : 0;
                    if (old != now) entry.style_cells.push_back(StyleUndoCell{r, c, old, now});
                }
        }
    }
    if (!entry.style_cells.empty()) {
        auto cells = std::make_shared<CellStyleMap>(*format.cell_styles);
        for (const StyleUndoCell& c : entry.style_cells) store_id(*cells, Cell{c.row, c.col}, c.after);
        format.cell_styles = std::move(cells);
    }
    // Takes the map pointer by reference so it can swap in the changed copy; with an empty list
    // the old map stays shared.
    auto apply_axis = [](std::shared_ptr<const AxisStyleMap>& map, const std::vector<StyleUndoAxis>& list) {
        if (list.empty()) return;
        auto copy = std::make_shared<AxisStyleMap>(*map);
        for (const StyleUndoAxis& a : list) store_id(*copy, a.index, a.after);
        map = std::move(copy);
    };
    apply_axis(format.row_styles, entry.style_rows);
    apply_axis(format.col_styles, entry.style_cols);
    entry.cell_styles_sides = {before_cells, format.cell_styles};
    entry.row_styles_sides = {before_rows, format.row_styles};
    entry.col_styles_sides = {before_cols, format.col_styles};
    // Read at the end, because interning the default style may have replaced the sheet since
    // styles_before was taken.
    entry.styles_after = format.style_sheet;
    record(std::move(entry));
    edit.modified = true;
    ++content.render_generation;
    host_->notify();
}

// Replaces all three flag maps at once, without an undo step and without notifying the host. The
// earlier flags are captured first, so that formulas reading a literal whose meaning changed are
// recalculated.
void DataTable::set_type_flags(CellFlagMap cells, AxisFlagMap rows, AxisFlagMap cols) {
    const TextFlags before = TextFlags::of(format);
    format.cell_type_flags = std::make_shared<const CellFlagMap>(std::move(cells));
    format.row_type_flags = std::make_shared<const AxisFlagMap>(std::move(rows));
    format.col_type_flags = std::make_shared<const AxisFlagMap>(std::move(cols));
    if (std::vector<Cell> reread = reread_text_flags(*this, before); !reread.empty()) recalc_after_change(reread, false);
}

// Call it after the new flags are in place, with the flags from before the change. It only finds
// the cells that now read differently; recalculating them is left to the caller.
std::vector<Cell> reread_text_flags(DataTable& sheet, const TextFlags& before) {
    const TextFlags after = TextFlags::of(sheet.format);
    std::vector<Cell> cells = text_flag_changes(*sheet.content.cell_texts, before, after);
    // The data set's rows in memory hold literals too.
    if (const Dataset* d = sheet.data.dataset.get()) {
        // The first loaded row is passed along because the records are indexed from the start of
        // the loaded window, not from the top of the sheet.
        std::vector<Cell> rows = text_flag_changes(d->rows, d->first_window_row, *sheet.content.cell_texts, before, after);
        if (!rows.empty()) {
            cells.insert(cells.end(), rows.begin(), rows.end());
            // The two lists are joined end to end, so they are sorted again into one order by row
            // and column.
            std::sort(cells.begin(), cells.end(),
                      [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
        }
    }
    // Raised once for the whole change, and not at all when no literal reads differently.
    if (!cells.empty()) ++sheet.content.change_counter;
    return cells;
}

}  // namespace datatable
