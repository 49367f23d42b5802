// The pivot editor panel's selection as one member group of the root object
// (`VantorApp::pivot_editor`): the pivot it edits, its selected chip and the
// filter popup of a filter chip, and the field list's search.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/widgets/text_input.h"

namespace vantorix {

// The filter popup of a pivot field's chip while it is open (`active`): the
// search typed into it, the values it lists (computed when it opened) and
// the index of its filter in the pivot's filters, with that filter's field.
struct PivotFilterSearch {
    bool active = false;
    std::string text;
    std::vector<std::string> values;
    size_t filter = 0;
    std::string field;
};

struct PivotEditorState {
    // The id of the pivot the editor shows, on the active sheet; none while
    // no pivot was picked (set by a pivot's click in the sheet observer).
    std::optional<std::string> pivot_editor_target;
    // The selected field chip, an index into the editor's chip list; none
    // while no chip is selected.
    std::optional<size_t> pivot_editor_chip;
    // The filter chips' popup (actions/pivot_filter.h); inactive while closed.
    PivotFilterSearch pivot_filter_search;
    // The field list's search text (panes/render_pivot_editor.h), "" for
    // every field.
    std::string pivot_field_search;
    // Its borderless input "pivot-search-box", made by the panel's first
    // render, with the input's change subscription.
    std::optional<ui::Entity<widgets::TextInput>> pivot_field_search_input;
    ui::Subscription pivot_field_search_events;
};

}  // namespace vantorix
