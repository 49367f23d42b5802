// Words of the canvas settings.
#include "plotdsl/model/plot_spec.h"

#include <array>
#include <utility>

namespace plotdsl {

namespace {

// Rows follow the numeric values of TitleAlign, because title_align_name uses the value as the row
// index: Center is 1, so "center" has to stay in row 1.
constexpr std::array<std::pair<std::string_view, TitleAlign>, 3> kAligns{{
    {"left", TitleAlign::Left},
    {"center", TitleAlign::Center},
    {"right", TitleAlign::Right},
}};

// Same index rule as kAligns: a position added in the middle of the enum needs its row at the same
// place here, or the later names shift.
constexpr std::array<std::pair<std::string_view, LegendPosition>, 6> kLegends{{
    {"auto", LegendPosition::Auto},
    {"right", LegendPosition::Right},
    {"left", LegendPosition::Left},
    {"top", LegendPosition::Top},
    {"bottom", LegendPosition::Bottom},
    {"none", LegendPosition::None},
}};

// Exact, case-sensitive match: "Left" or an empty word gives nullopt, not a default.
template <class Enum, std::size_t N>
std::optional<Enum> find_word(const std::array<std::pair<std::string_view, Enum>, N>& words,
                              std::string_view word) {
    for (const auto& [text, value] : words) {
        if (text == word) return value;
    }
    return std::nullopt;
}

}  // namespace

std::optional<TitleAlign> parse_title_align(std::string_view word) { return find_word(kAligns, word); }

std::optional<LegendPosition> parse_legend_position(std::string_view word) {
    return find_word(kLegends, word);
}

std::string_view title_align_name(TitleAlign align) {
    return kAligns[static_cast<std::size_t>(align)].first;
}

// The index is not checked, so `position` must be a declared enumerator.
std::string_view legend_position_name(LegendPosition position) {
    return kLegends[static_cast<std::size_t>(position)].first;
}

}  // namespace plotdsl
