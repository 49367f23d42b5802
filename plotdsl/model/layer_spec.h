// LayerSpec: one layer of a plot (its mark, statistical transform, position
// adjustment, aesthetics, parameters and presentation settings), with the
// words of the plot language that name a stat, a position and an error kind.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "plotdsl/model/aes.h"
#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/mark_table.h"
#include "plotdsl/model/ordered_map.h"
#include "plotdsl/model/plot_value.h"

namespace plotdsl {

// How overlapping marks are arranged. The values are the stored tags; 4 and
// 6 are tags of the record that no document reader produces.
enum class PositionKind : std::uint8_t {
    Identity = 0,
    Stack = 1,
    Dodge = 2,
    Fill = 3,
    Jitter = 5,
};

struct Position {
    PositionKind kind = PositionKind::Identity;
    // Dodge: width (0.9 as read). Jitter: width and height (0.4 and 0).
    double width = 0.0;
    double height = 0.0;

    friend bool operator==(const Position&, const Position&) = default;
};

// "stack", "dodge", "fill", "jitter"; "identity" and every other text give
// Identity. Exact match.
Position parse_position(std::string_view word);

// The interval a summary draws.
enum class ErrorKind : std::uint8_t { Sd = 0, Se = 1, Ci = 2 };

// Trimmed of white space and ASCII lower-cased: "se", "stderr", "std_error",
// "standard_error" give Se; "ci", "conf", "confidence" give Ci; anything else
// gives Sd.
ErrorKind parse_error_kind(std::string_view text);

// The statistical transforms; the variant index is the stored tag.
namespace stat {
struct Function {
    std::string fun = "square";
    std::uint64_t n = 200;
    // The x range (low, high) sampled; absent: the range of the layer's x.
    // No document key sets it.
    std::optional<std::pair<double, double>> range = std::nullopt;
    friend bool operator==(const Function&, const Function&) = default;
};
// Tags 1 and 16: text-carrying transforms that no document reader produces.
struct Reserved1 {
    std::string text;
    friend bool operator==(const Reserved1&, const Reserved1&) = default;
};
struct Identity { friend bool operator==(const Identity&, const Identity&) = default; };
struct Count { friend bool operator==(const Count&, const Count&) = default; };
struct Bin {
    std::uint64_t bins = 30;
    friend bool operator==(const Bin&, const Bin&) = default;
};
struct Density { friend bool operator==(const Density&, const Density&) = default; };
struct Smooth {
    // Present for a loess fit: the span, 0.05 to 1.
    std::optional<double> loess_span;
    double level = 0.95;
    friend bool operator==(const Smooth&, const Smooth&) = default;
};
struct Boxplot { friend bool operator==(const Boxplot&, const Boxplot&) = default; };
struct Summary {
    double level = 0.95;
    ErrorKind error = ErrorKind::Sd;
    friend bool operator==(const Summary&, const Summary&) = default;
};
struct Violin { friend bool operator==(const Violin&, const Violin&) = default; };
struct Ecdf { friend bool operator==(const Ecdf&, const Ecdf&) = default; };
struct Qq { friend bool operator==(const Qq&, const Qq&) = default; };
struct Unique { friend bool operator==(const Unique&, const Unique&) = default; };
struct Sum { friend bool operator==(const Sum&, const Sum&) = default; };
struct Percent { friend bool operator==(const Percent&, const Percent&) = default; };
struct Rolling {
    std::string fun = "mean";
    std::uint64_t window = 7;
    std::uint64_t step = 1;  // not read by the stat
    // The fewest finite values a window needs for a result; no document key
    // sets it.
    std::uint64_t min_periods = 1;
    friend bool operator==(const Rolling&, const Rolling&) = default;
};
struct Reserved16 {
    std::string text;
    friend bool operator==(const Reserved16&, const Reserved16&) = default;
};
struct Ellipse {
    double level = 0.95;
    std::uint64_t segments = 100;
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
};
struct Bin2d {
    std::uint64_t bins_x = 30;
    std::uint64_t bins_y = 30;
    friend bool operator==(const Bin2d&, const Bin2d&) = default;
};
struct KaplanMeier {
    double level = 0.95;
    friend bool operator==(const KaplanMeier&, const KaplanMeier&) = default;
};
}  // namespace stat

using StatSpec =
    std::variant<stat::Function, stat::Reserved1, stat::Identity, stat::Count, stat::Bin,
                 stat::Density, stat::Smooth, stat::Boxplot, stat::Summary, stat::Violin,
                 stat::Ecdf, stat::Qq, stat::Unique, stat::Sum, stat::Percent, stat::Rolling,
                 stat::Reserved16, stat::Ellipse, stat::Bin2d, stat::KaplanMeier>;

// The transform a stat name selects, matched exactly as a whole text
// ("bin" or "stat_bin"); every unknown name gives Identity.
StatSpec parse_stat_name(std::string_view name);

// The transform a layer of the kind starts with.
StatSpec default_stat(MarkKind kind);

// The look of a mark under the pointer; an absent field takes the plot
// builder's default.
struct HoverStyle {
    std::optional<std::string> color;
    std::optional<std::string> fill;
    std::optional<float> size;
    std::optional<float> stroke_width;
    std::optional<float> opacity;  // 0 to 1
    friend bool operator==(const HoverStyle&, const HoverStyle&) = default;
};

using ParamMap = OrderedMap<std::string, PlotValue>;

struct LayerSpec {
    Position position;
    StatSpec stat = stat::Identity{};
    // The layer's own mappings; they take precedence over the plot's.
    AesMap aes;
    ParamMap params;
    std::optional<std::string> tooltip;
    std::optional<HoverStyle> hover;
    // The y axis the layer is drawn against: 1 the main one, n >= 2 the
    // additional axis yN.
    std::uint32_t y_axis = 1;
    // Document key "hide".
    bool hidden = false;
    // Whether the layer's data ranges start with a header row.
    bool header = false;
    // A further data source that no document key sets.
    std::optional<DataRef> data_source;
    MarkKind mark = MarkKind::Points;

    // A layer of the kind with every setting at its default.
    static LayerSpec for_mark(MarkKind kind);

    // The parameter stored under exactly this key, of whatever kind.
    const PlotValue* param(std::string_view key) const { return params.find(key); }
    // `first` when its lookup found a value (even one of the wrong kind),
    // else the parameter under `second`: a present first key hides the
    // second one.
    const PlotValue* param_or(const PlotValue* first, std::string_view second) const {
        return first ? first : param(second);
    }

    friend bool operator==(const LayerSpec&, const LayerSpec&) = default;
};

}  // namespace plotdsl
