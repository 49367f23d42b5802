// Creating and removing a sheet's filter, the column value lists, and what
// the column filter menu's own presses and clicks do to the filter model.
// After every change of the shown values the visible rows are rebuilt and
// the grid repaints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

// The values whose lower-cased form (full Unicode lower-casing) holds the
// lower-cased search text, in list order; every value without a search
// text or with an empty one.
std::vector<std::string> filter_values_matching(const std::vector<std::string>& values,
                                                std::optional<std::string_view> search);

// The popup's rectangle in window px (left, top, width, height).
struct FilterMenuBounds {
    float x = 0, y = 0, width = 0, height = 0;
};

// A press outside the popup (its right and bottom edges count as outside)
// closes it and empties its search text.
void filter_menu_outside_click(DataTable& sheet, const FilterMenuBounds& bounds, float x, float y);
// "Clear Filter": the column shows every value again; its list is refilled.
void filter_clear_click(DataTable& sheet, uint64_t col);
// A value row, with whether it was drawn ticked (shown): toggles it; with
// no value filter yet, unticking shows every other value.
void filter_value_click(DataTable& sheet, uint64_t col, const std::string& value, bool ticked);
// "Select All", with whether it was drawn fully selected: hides (or shows)
// every value matching the search text; shown with no search, the column
// has no value filter left when its list holds only some of its values.
void filter_select_all_click(DataTable& sheet, uint64_t col, bool all_selected, std::string_view search);

}  // namespace datatable
