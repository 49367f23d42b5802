// PlotState: the plot editor's builder form over a plot document. It holds
// what the form edits (each layer's mark and aesthetic mappings, the axis
// labels) and the document text it was read from; plot_to_toml writes the
// form's fields back into that document, so that everything the form does
// not model (titles, scales, themes, parameters) survives a builder edit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plotdsl {

// One aesthetic mapping of a layer: its key ("x", "fill") and its text
// (a range such as "B2:B10", or a constant).
struct PlotMapping {
    std::string key;
    std::string value;
    friend bool operator==(const PlotMapping&, const PlotMapping&) = default;
};

struct PlotLayerState {
    std::string mark;
    std::vector<PlotMapping> mappings;
    friend bool operator==(const PlotLayerState&, const PlotLayerState&) = default;
};

// The layer index of the plot's appearance fields ("appearance.x_label").
inline constexpr std::int64_t kAppearanceLayer = -1;

struct PlotState {
    std::vector<PlotLayerState> layers;
    std::optional<std::string> x_label;
    std::optional<std::string> y_label;
    // The document the state was read from; empty for a new plot.
    std::string document;

    // The state of a plot text and its diagnostics: none when the text
    // parses; on a failure the state of an empty plot and the one
    // diagnostic "parse error: " with the reader's message.
    static std::pair<PlotState, std::vector<std::string>> from_toml(std::string_view text);

    // The text of a builder field: "aes.<key>" or "params.<name>" of a
    // layer, "appearance.x_label" / "appearance.y_label" at
    // kAppearanceLayer; "" for a field without a value.
    std::string field_text(std::int64_t layer, std::string_view path) const;
    // Sets an aesthetic mapping or an axis label; false (nothing changed)
    // for a layer out of range or a path the form does not hold.
    bool set_field(std::int64_t layer, std::string_view path, std::string value);

    friend bool operator==(const PlotState&, const PlotState&) = default;
};

// The state's document with the form's fields written into it: each
// layer's mark and mappings (kept in the layer's `aes` table when the
// mapping was there, else as the layer's own key), the axis labels in the
// `plot` table; layers past the form's are dropped.
std::string plot_to_toml(const PlotState& state);

}  // namespace plotdsl
