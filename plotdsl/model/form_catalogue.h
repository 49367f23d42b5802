// The plot builder form's catalogue: which fields a mark's card shows, what
// each field is called, the text a new parameter field starts with, the
// numeric range and step of numeric parameters, and which parameters take a
// colour. Pure lookups on exact, case-sensitive key texts; unknown keys get
// a fixed answer.
#pragma once

#include <optional>
#include <span>
#include <string_view>

namespace plotdsl {

// The four field lists of a mark, borrowed from the mark table or from
// fixed lists: required aesthetics, optional aesthetics, extra fields (shown
// with the aesthetics) and parameters.
struct MarkFields {
    std::span<const std::string_view> required;
    std::span<const std::string_view> optional;
    std::span<const std::string_view> extra;
    std::span<const std::string_view> params;
};

// "scale_x" / "scale_y" give the axis-scale fields; a leading "geom_" is
// dropped; an unknown name gets x and y required and fill, stroke, size and
// alpha as aesthetics and parameters.
MarkFields mark_fields(std::string_view mark);

// The field label of a parameter key ("Param" for unknown keys).
std::string_view param_label(std::string_view key);
// The label for the key on a layer of the mark: a few pairs have their own.
std::string_view param_label_for_mark(std::string_view mark, std::string_view key);
// The label of an aesthetic row ("Field" for unknown keys).
std::string_view aes_label(std::string_view mark, std::string_view key);

// The text a new parameter field starts with: the value the plot is drawn
// with when the parameter is left out, or "" when there is none.
std::string_view param_default(std::string_view mark, std::string_view key);

struct ParamRange {
    double min;
    double max;
    double step;
    friend bool operator==(const ParamRange&, const ParamRange&) = default;
};
// The slider range of a numeric parameter; none for every other key.
std::optional<ParamRange> param_range(std::string_view key);

// Whether the parameter takes a colour (the field gets a colour swatch).
bool is_color_param(std::string_view key);

}  // namespace plotdsl
