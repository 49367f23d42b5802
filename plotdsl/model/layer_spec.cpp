// Layer defaults and the stat, position and error-kind words.
#include "plotdsl/model/layer_spec.h"

#include <array>
#include <utility>

#include "sheetcore/text_space.h"

namespace plotdsl {

// The match is exact, without the trimming and lower-casing that parse_error_kind does, so "Dodge"
// or " dodge" falls through to Identity with width and height 0.
Position parse_position(std::string_view word) {
    if (word == "stack") return {PositionKind::Stack};
    if (word == "dodge") return {PositionKind::Dodge, 0.9};
    if (word == "fill") return {PositionKind::Fill};
    if (word == "jitter") return {PositionKind::Jitter, 0.4, 0.0};
    return {};
}

// Trimming and lower-casing come before the comparisons, so " StdErr " becomes "stderr" and gives
// Se. "sd" has no test of its own: it reaches the final return, as an empty or unknown text does.
ErrorKind parse_error_kind(std::string_view text) {
    const std::string word = sheetcore::ascii_lowercase(sheetcore::trim(text));
    if (word == "se" || word == "stderr" || word == "std_error" || word == "standard_error") {
        return ErrorKind::Se;
    }
    if (word == "ci" || word == "conf" || word == "confidence") return ErrorKind::Ci;
    return ErrorKind::Sd;
}

StatSpec parse_stat_name(std::string_view name) {
    // Each transform answers to its own name and to "stat_" + name (Ecdf and
    // KaplanMeier have further aliases).
    static const std::array<std::pair<std::string_view, StatSpec>, 35> kNames{{
        {"function", stat::Function{}},
        {"stat_function", stat::Function{}},
        {"identity", stat::Identity{}},
        {"stat_identity", stat::Identity{}},
        {"count", stat::Count{}},
        {"stat_count", stat::Count{}},
        {"bin", stat::Bin{}},
        {"stat_bin", stat::Bin{}},
        {"density", stat::Density{}},
        {"stat_density", stat::Density{}},
        {"smooth", stat::Smooth{}},
        {"stat_smooth", stat::Smooth{}},
        {"boxplot", stat::Boxplot{}},
        {"stat_boxplot", stat::Boxplot{}},
        {"summary", stat::Summary{}},
        {"stat_summary", stat::Summary{}},
        {"violin", stat::Violin{}},
        {"stat_violin", stat::Violin{}},
        {"ecdf", stat::Ecdf{}},
        {"stat_ecdf", stat::Ecdf{}},
        {"cumulative", stat::Ecdf{}},
        {"qq", stat::Qq{}},
        {"stat_qq", stat::Qq{}},
        {"unique", stat::Unique{}},
        {"stat_unique", stat::Unique{}},
        {"sum", stat::Sum{}},
        {"stat_sum", stat::Sum{}},
        {"percent", stat::Percent{}},
        {"stat_percent", stat::Percent{}},
        {"rolling", stat::Rolling{}},
        {"stat_rolling", stat::Rolling{}},
        {"ellipse", stat::Ellipse{}},
        {"stat_ellipse", stat::Ellipse{}},
        {"bin2d", stat::Bin2d{}},
        {"stat_bin2d", stat::Bin2d{}},
    }};
    // Returns a copy of the table's entry, so the transform starts with its struct's defaults:
    // "stat_bin" gives Bin with 30 bins. The array size must equal the number of entries written:
    // a slot left over would hold an empty name and Function, the variant's first alternative, and
    // an empty `name` would then match it instead of reaching Identity.
    for (const auto& [text, spec] : kNames) {
        if (text == name) return spec;
    }
    if (name == "km" || name == "survival" || name == "kaplan_meier" || name == "stat_survival") {
        return stat::KaplanMeier{};
    }
    return stat::Identity{};
}

StatSpec default_stat(MarkKind kind) {
    switch (kind) {
        case MarkKind::Density: return stat::Density{};
        case MarkKind::Boxplot: return stat::Boxplot{};
        case MarkKind::Smooth: return stat::Smooth{};
        case MarkKind::Errorbar:
        case MarkKind::Pointrange:
        case MarkKind::Crossbar: return stat::Summary{};
        case MarkKind::Survival: return stat::KaplanMeier{};
        // Histogram and Violin also end here, though Bin and Violin transforms exist. A kind added
        // to the enum silently gets Identity until it has a case of its own.
        default: return stat::Identity{};
    }
}

LayerSpec LayerSpec::for_mark(MarkKind kind) {
    LayerSpec layer;
    layer.mark = kind;
    layer.stat = default_stat(kind);
    // Only Beeswarm starts with a header row. The settings not assigned here come from LayerSpec's
    // member initializers, such as y_axis 1 and the Identity position.
    layer.header = kind == MarkKind::Beeswarm;
    return layer;
}

}  // namespace plotdsl
