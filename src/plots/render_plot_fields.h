// The plot builder's field rows and layer cards: one labelled row per
// field with the control its name calls for (a switch, a row of buttons, a
// dropdown or a free-text field), and the card of a top-level layer with
// its header buttons, its aesthetic and parameter rows, the axis-scale
// label-format chips and the header-row pill.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "plotdsl/parse/plot_state.h"
#include "src/app/app_state.h"

namespace vantorix {

// The control a field's name calls for.
enum class FieldControl : unsigned char { Text, Switch, Buttons, Dropdown };
struct FieldChoices {
    FieldControl control = FieldControl::Text;
    std::span<const std::string_view> choices;
};
// Looks the key up with "aes." or "params." stripped (exact, case-sensitive).
FieldChoices field_choices(std::string_view key);

// The label-format chips of an axis-scale card: (stored value, chip text).
std::span<const std::pair<std::string_view, std::string_view>> scale_label_formats();

// (name, value) per name: the first aes pair of that name (`from_aes`),
// else the first params pair; "" without a match or a layer.
std::vector<std::pair<std::string, std::string>> layer_field_rows(const plotdsl::LayerState* layer,
                                                                   std::span<const std::string_view> names,
                                                                   bool from_aes);
// The mark's further parameters that are not optional aesthetics, without
// "labels_format" on an axis-scale card and "stroke_width" for a mark with
// a stroke aesthetic, with their values from params.
std::vector<std::pair<std::string, std::string>> extra_param_names(const plotdsl::LayerState* layer);

// The occurrence suffix of layer i among the layers of its mark: "" for the
// first or only one, then " ²", " ³", " ⁴", and " ⁿ" from the fifth on.
std::string occurrence_suffix(const std::vector<plotdsl::LayerState>& layers, size_t i);

// Whether a layer of this mark (a leading "geom_" dropped) may skip a
// header row of its ranges.
bool mark_has_header_option(std::string_view mark);

// One field row: the label in a 60 px column, the control after it.
ui::AnyElement render_param_field(VantorApp& app, uint64_t layer_idx, const std::string& key, const std::string& label,
                                  const std::string& value, const std::string& default_value, bool range_mode,
                                  bool picking, ui::Window& window, ui::Context<VantorApp>& cx);

// The card of top-level layer i ("layer-header-<i>" and, expanded, its rows).
ui::AnyElement render_layer_fields(VantorApp& app, size_t i, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
