// The pivot editor side panel ("pivot-editor-panel"): the selected pivot's
// anchor and "Clear all", its Rows, Columns, Values and Filters slots with
// one chip per field (each a drag source, each slot a drop target), the
// value chips' aggregation menu, the filter chips with their value popup,
// the three TOTALS switches, and on the right the source's fields with
// their type badges, the search box and the close control. Every change is
// one Pivot undo step on the sheet holding the pivot and recomputes it at
// once; handlers edit the configuration as the panel last drew it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>

#include "datatable/model/pivots.h"
#include "pivottable/pivot_slots.h"
#include "platform/ui/element.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"

namespace vantorix {

// The panel's full width; drawn at `progress` times it, its two columns
// (220 and 160 px) clipped at the panel's edge.
inline constexpr float kPivotEditorWidth = 380;

// The pivot the editor shows: the first sheet tab (panes in order, tabs in
// order) holding a pivot with the editor's id, with copies of what the
// panel reads. None without an id or such a pivot.
struct EditedPivot {
    SheetHandle sheet;
    std::string id;
    std::string source_sheet;
    uint64_t anchor_row = 0, anchor_col = 0;
    datatable::PivotConfig config;
    std::shared_ptr<const datatable::PivotState> state;
};
std::optional<EditedPivot> find_edited_pivot(const VantorApp& app);

// "'Sales'!B5": the source sheet's name (never the holding sheet's) with
// the anchor cell.
std::string pivot_anchor_text(const std::string& source_sheet, uint64_t anchor_row, uint64_t anchor_col);

// What one render gives the configuration handlers: the configuration as
// drawn, the pivot's id and its sheet (both present: attached).
struct PivotEditTarget {
    datatable::PivotConfig snapshot;
    std::optional<std::string> id;
    std::optional<SheetHandle> sheet;
    bool attached() const { return id && sheet; }
};

// The handlers' changes of a configuration, as the panel's presses and
// drops make them.
// A drop on `slot`: the item leaves its origin, then Rows and Columns
// append the field unless they hold it, Filters a new inactive filter
// unless one is on the field, Values always a new "SUM of" field.
void pivot_drop_on_slot(datatable::PivotConfig& config, const pivottable::PivotFieldDrag& drag, pivottable::PivotSlot slot);
// The open filter popup (`popup`) through that drop, `filters_before` the
// filters it was made over and `after` the configuration it made: the popup
// moves up when a filter before it left, follows its own filter to the end
// of the slot, and closes when its filter left the slot.
void follow_filter_popup(PivotFilterSearch& popup, const pivottable::PivotFieldDrag& drag, pivottable::PivotSlot slot,
                         size_t filters_before, const datatable::PivotConfig& after);
// Every entry of Rows (Columns) equal to the one at `index`.
void pivot_remove_chip(datatable::PivotConfig& config, pivottable::PivotSlot slot, size_t index);
// The value field at `index` gets `aggregation` and the display name of
// its label, " of " and its column.
void pivot_set_aggregation(datatable::PivotConfig& config, size_t index, datatable::PivotAggregation aggregation);

// Stores the configuration on the target's sheet (one Pivot undo step, also
// when unchanged) and recomputes the pivot; nothing for a target that is
// not attached.
void write_back_pivot(VantorApp& app, const PivotEditTarget& target, datatable::PivotConfig config,
                      ui::Context<VantorApp>& cx);

// Opens or closes the editor: the target progress 1 or 0, reached by the
// side panels' easing, which a new call replaces. Closing it closes an open
// filter popup.
void set_pivot_editor_open(VantorApp& app, bool open, ui::Context<VantorApp>& cx);

// A section's header row ("Rows" …) and an empty slot's dashed placeholder.
ui::AnyElement pivot_section_label(const char* text, const configs::ResolvedTheme& th);
ui::AnyElement pivot_slot_placeholder(const char* text, const configs::ResolvedTheme& th);

// The chip of filter `i` ("filter-chip-i": its field, "(n)" while active,
// the caret, "filter-chip-rm-i") and, when `open`, its value popup: the
// search text, "(Select all)", the `values` the search leaves (at most
// 176 px, then scrolling; "(blank)" for the empty text) or "No matches" /
// "No values", "Clear filter" and "Done".
ui::AnyElement render_pivot_filter_chip(size_t i, const datatable::PivotFieldFilter& filter, bool open,
                                        const std::string& search, const std::vector<std::string>& values,
                                        const PivotEditTarget& target, const WeakApp& self, const Palette& p);

// The panel, `progress` × 380 px wide; "No pivot selected" without a pivot.
ui::AnyElement render_pivot_editor(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, const Palette& p);

}  // namespace vantorix
