// Aesthetic mappings: AesKey names an aesthetic channel (fifteen named
// channels and custom names), AesValue is what a channel is mapped to (a
// sheet range, a column name or a constant), AesMap the insertion-ordered
// map a plot and each layer hold.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/ordered_map.h"
#include "plotdsl/model/plot_value.h"

namespace plotdsl {

enum class AesChannel : std::uint8_t {
    X = 0,
    Y = 1,
    Fill = 2,
    Stroke = 3,
    Size = 4,
    Shape = 5,
    Alpha = 6,
    Linetype = 7,
    Label = 8,
    Weight = 9,
    Group = 10,
    Lon = 11,
    Lat = 12,
    FeatureId = 13,
    Value = 14,
    // Any other name ("xmin", "yend", "time", "color", ...), held as written.
    Custom = 15,
};

struct AesKey {
    AesChannel channel = AesChannel::Custom;
    // The name as written, for Custom only; empty for the named channels.
    std::string custom;

    AesKey() = default;
    AesKey(AesChannel named) : channel(named) {}
    static AesKey custom_name(std::string name) {
        AesKey key;
        key.custom = std::move(name);
        return key;
    }

    // The named channel's first accepted name, or the custom text.
    std::string_view name() const;
    // The layer data column that holds the channel's values: the same text,
    // owned (a custom key's text unchanged, no case folding or trimming).
    std::string column_name() const { return std::string(name()); }

    // Two keys are equal when they are the same named channel, or both
    // custom with equal text.
    friend bool operator==(const AesKey&, const AesKey&) = default;
};

// The key a document name selects. Exact and case-sensitive: "lng" and
// "longitude" select Lon, while "Lon" is a custom key. Cannot fail.
AesKey aes_key_from_name(std::string_view name);

// Mapped to data no plot language reader produces; a builder may treat it as
// the name of a column of the plot's data.
struct AesColumn {
    std::string name;
    friend bool operator==(const AesColumn&, const AesColumn&) = default;
};

// Index 0 Range, 1 Column, 2 Literal.
using AesValue = std::variant<DataRef, AesColumn, PlotValue>;

using AesMap = OrderedMap<AesKey, AesValue>;

}  // namespace plotdsl
