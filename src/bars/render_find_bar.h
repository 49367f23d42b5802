// The find-and-replace card that floats over the active pane while the find
// bar is open: the search box with its options and steps, the counter, the
// replace row and, on a Data View sheet, why its search failed and the
// read-only notice with its "Load into memory" link. Rebuilt every frame from the find state; its
// listeners go through the root object's find operations.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "configs/theme.h"
#include "src/app/app_state.h"

namespace vantorix {

// What the card reads, gathered by the pane area each frame.
struct FindBarInputs {
    bool show_replace = false;
    // The active tab is a sheet in Data View mode.
    bool data_view_sheet = false;
    // The active tab is the error log or the licence notices.
    bool read_only_tab = false;
    std::optional<ui::Entity<widgets::TextInput>> search_input;
    std::optional<ui::Entity<widgets::TextInput>> replace_input;
    float text_size = 12;
    bool match_case = false;
    bool whole_cell = false;
    uint64_t match_count = 0;
    uint64_t current_index = 0;
    bool capped = false;
    // Why the sheet's background search found nothing: it failed.
    std::optional<std::string> search_error;
};

// The inputs for the active pane's active tab.
FindBarInputs find_bar_inputs(const VantorApp& state, float text_size);

// "3 of 17", "0 of 0", "1 of 1000+".
std::string find_counter_text(uint64_t match_count, uint64_t current_index, bool capped);

// The card "find-replace-card", positioned absolutely 8 px from the top and
// 12 px from the right of its parent, 340 px wide.
ui::AnyElement render_find_bar(const FindBarInputs& in, const configs::ResolvedTheme& theme, WeakApp app);

}  // namespace vantorix
