// Scale and guide settings of a plot: ScaleSpec (axis transforms, axis
// options, colour palettes, size and opacity ranges), ExtraAxisSpec (the
// additional y axes y2, y3, ...) and the ColorBrewer palette names.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace plotdsl {

// Two numbers as written, normally lower then upper; nothing orders them.
using NumberPair = std::pair<double, double>;

struct AxisOptions {
    std::optional<std::string> labels_format;
    std::optional<float> labels_rotation;  // degrees as written
    std::optional<double> breaks_by;       // step between breaks
    std::optional<std::uint64_t> n_breaks;
    std::optional<NumberPair> limits;
    // Explicit breaks and labels, and a further setting: no document key
    // fills them, the readers leave them absent (the setting 0).
    std::optional<std::vector<double>> breaks;
    std::optional<std::vector<std::string>> labels;
    std::uint32_t reserved = 0;

    friend bool operator==(const AxisOptions&, const AxisOptions&) = default;
};

// A calendar step between date breaks; None also means "no interval".
enum class DateInterval : std::uint8_t { Day = 0, Week = 1, Month = 2, Quarter = 3, Year = 4, None = 5 };

struct DateAxisOptions {
    std::optional<std::string> labels_format;
    std::optional<float> labels_rotation;
    std::optional<DateInterval> breaks_by;
    std::optional<std::uint64_t> n_breaks;
    std::optional<NumberPair> limits;

    friend bool operator==(const DateAxisOptions&, const DateAxisOptions&) = default;
};

struct DiscreteAxisOptions {
    std::optional<float> labels_rotation;
    // The category order.
    std::optional<std::vector<std::string>> limits;
    // A further list that no document key fills.
    std::optional<std::vector<std::string>> labels;

    friend bool operator==(const DiscreteAxisOptions&, const DiscreteAxisOptions&) = default;
};

struct ColourGradient {
    std::string low = "#ffffff";
    std::string high = "#08306b";
    friend bool operator==(const ColourGradient&, const ColourGradient&) = default;
};

struct ColourSteps {
    std::string low = "#ffffff";
    std::string high = "#08306b";
    std::uint64_t n_breaks = 7;
    friend bool operator==(const ColourSteps&, const ColourSteps&) = default;
};

// The 35 ColorBrewer palettes; the values are the stored ids.
enum class BrewerPalette : std::uint8_t {
    Set1 = 0,
    Set2 = 1,
    Set3 = 2,
    Paired = 3,
    Dark2 = 4,
    Pastel1 = 5,
    Pastel2 = 6,
    Accent = 7,
    Blues = 8,
    Greens = 9,
    Reds = 10,
    Oranges = 11,
    Purples = 12,
    Greys = 13,
    BuGn = 14,
    BuPu = 15,
    GnBu = 16,
    OrRd = 17,
    PuBu = 18,
    PuBuGn = 19,
    PuRd = 20,
    RdPu = 21,
    YlGn = 22,
    YlGnBu = 23,
    YlOrBr = 24,
    YlOrRd = 25,
    BrBG = 26,
    PiYG = 27,
    PRGn = 28,
    PuOr = 29,
    RdBu = 30,
    RdGy = 31,
    RdYlBu = 32,
    RdYlGn = 33,
    Spectral = 34,
};

struct BrewerPaletteInfo {
    std::string_view name;
    std::span<const std::string_view> aliases;
    std::string_view description;
    BrewerPalette id;
};

// The palettes in search order (which differs from id order for a few).
std::span<const BrewerPaletteInfo> brewer_palettes();

// The palette whose name, or one of whose aliases, equals `name` exactly
// (case-sensitive), the first in search order.
std::optional<BrewerPalette> brewer_palette_from_name(std::string_view name);

const BrewerPaletteInfo& brewer_palette_info(BrewerPalette palette);

struct BrewerOptions {
    BrewerPalette palette = BrewerPalette::Set1;
    std::int8_t direction = 1;
    friend bool operator==(const BrewerOptions&, const BrewerOptions&) = default;
};

// The scale variants; the variant index of ScaleSpec is the stored tag.
namespace scale {
struct XDate { DateAxisOptions options; bool operator==(const XDate&) const = default; };  // 0
struct YDate { DateAxisOptions options; bool operator==(const YDate&) const = default; };  // 1
struct XContinuous { AxisOptions options; bool operator==(const XContinuous&) const = default; };  // 2
struct YContinuous { AxisOptions options; bool operator==(const YContinuous&) const = default; };  // 3
struct XDiscrete { DiscreteAxisOptions options; bool operator==(const XDiscrete&) const = default; };  // 4
struct YDiscrete { DiscreteAxisOptions options; bool operator==(const YDiscrete&) const = default; };  // 5
struct StrokeManual { std::vector<std::string> values; bool operator==(const StrokeManual&) const = default; };  // 6
struct StrokeBrewer { BrewerOptions options; bool operator==(const StrokeBrewer&) const = default; };  // 7
struct FillManual { std::vector<std::string> values; bool operator==(const FillManual&) const = default; };  // 8
struct FillBrewer { BrewerOptions options; bool operator==(const FillBrewer&) const = default; };  // 9
struct SizeRange { std::optional<NumberPair> range; bool operator==(const SizeRange&) const = default; };  // 10
struct AlphaRange { std::optional<NumberPair> range; bool operator==(const AlphaRange&) const = default; };  // 11
// Tags 12, 13 and 17 are produced by no document reader.
struct ShapeManual { std::vector<std::string> values; bool operator==(const ShapeManual&) const = default; };  // 12
struct LinetypeManual { std::vector<std::string> values; bool operator==(const LinetypeManual&) const = default; };  // 13
struct StrokeGradient { ColourGradient colours; bool operator==(const StrokeGradient&) const = default; };  // 14
struct StrokeViridis { std::int8_t direction = 1; bool operator==(const StrokeViridis&) const = default; };  // 15
struct FillGradient { ColourGradient colours; bool operator==(const FillGradient&) const = default; };  // 16
struct FillViridis { std::int8_t direction = 1; bool operator==(const FillViridis&) const = default; };  // 17
struct XLog10 { bool operator==(const XLog10&) const = default; };  // 18
struct YLog10 { bool operator==(const YLog10&) const = default; };  // 19
struct XLog2 { bool operator==(const XLog2&) const = default; };  // 20
struct YLog2 { bool operator==(const YLog2&) const = default; };  // 21
struct XLn { bool operator==(const XLn&) const = default; };  // 22
struct YLn { bool operator==(const YLn&) const = default; };  // 23
struct XReverse { bool operator==(const XReverse&) const = default; };  // 24
struct YReverse { bool operator==(const YReverse&) const = default; };  // 25
struct XSqrt { bool operator==(const XSqrt&) const = default; };  // 26
struct YSqrt { bool operator==(const YSqrt&) const = default; };  // 27
struct StrokeSteps { ColourSteps steps; bool operator==(const StrokeSteps&) const = default; };  // 28
struct FillSteps { ColourSteps steps; bool operator==(const FillSteps&) const = default; };  // 29
}  // namespace scale

using ScaleSpec =
    std::variant<scale::XDate, scale::YDate, scale::XContinuous, scale::YContinuous,
                 scale::XDiscrete, scale::YDiscrete, scale::StrokeManual, scale::StrokeBrewer,
                 scale::FillManual, scale::FillBrewer, scale::SizeRange, scale::AlphaRange,
                 scale::ShapeManual, scale::LinetypeManual, scale::StrokeGradient,
                 scale::StrokeViridis, scale::FillGradient, scale::FillViridis, scale::XLog10,
                 scale::YLog10, scale::XLog2, scale::YLog2, scale::XLn, scale::YLn,
                 scale::XReverse, scale::YReverse, scale::XSqrt, scale::YSqrt,
                 scale::StrokeSteps, scale::FillSteps>;

static_assert(std::variant_size_v<ScaleSpec> == 30);

// One additional y axis, from the scale entry yN (N >= 2).
struct ExtraAxisSpec {
    std::uint32_t index = 2;
    std::optional<std::string> label;
    std::string position = "right";  // taken as written
    std::optional<std::string> color;
    // Either end may be infinite when only "min" or only "max" was given.
    std::optional<NumberPair> limits;
    std::optional<std::uint64_t> n_breaks;
    std::optional<double> breaks_by;
    std::optional<std::string> labels_format;
    std::optional<float> labels_rotation;
    bool hide = false;

    friend bool operator==(const ExtraAxisSpec&, const ExtraAxisSpec&) = default;
};

}  // namespace plotdsl
