// A conditional formatting rule: a range, the condition a cell must meet and
// the effect drawn on the cells that meet it. The one type of the sheet
// model (datatable/conditional) and of the project file's sheet records
// (projectdef/model); the JSON readers' descriptors live beside the project
// file's other records (projectdef/metadata/record_read.h) in this
// namespace, where the record reader finds them. Variant names are the
// names their JSON form is tagged with.
#pragma once

#include "formula/expr.h"
#include "sheetcore/color.h"

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace formula {

struct Condition {
    // The enumeration order is stored.
    enum class Kind : std::uint8_t {
        GreaterThan = 0, GreaterOrEqual = 1, LessThan = 2, LessOrEqual = 3, EqualToNumber = 4,
        NotEqualToNumber = 5, Between = 6, NotBetween = 7, TextEquals = 8, TextNotEquals = 9,
        TextContains = 10, TextNotContains = 11, TextStartsWith = 12, TextEndsWith = 13,
        IsBlank = 14, IsNotBlank = 15, IsError = 16, TopN = 17, BottomN = 18, AboveAverage = 19,
        BelowAverage = 20, Duplicate = 21, Unique = 22,
    };
    using enum Kind;

    Kind kind = Kind::IsNotBlank;
    double value = 0.0;   // the six number comparisons
    double lo = 0.0;      // Between, NotBetween
    double hi = 0.0;
    std::string text;     // the six text conditions
    std::uint32_t n = 0;  // TopN, BottomN
    bool percent = false;

    friend bool operator==(const Condition&, const Condition&) = default;
};

// Where a colour-scale stop or a data bar's end sits.
struct ScaleStop {
    enum class Kind : std::uint8_t { Min = 0, Max = 1, Percentile = 2, Percent = 3, Number = 4 };
    using enum Kind;

    Kind kind = Kind::Min;
    std::uint8_t amount = 0;  // Percentile, Percent
    double number = 0.0;      // Number

    friend bool operator==(const ScaleStop&, const ScaleStop&) = default;
};
// The sheet model's name for it.
using ScaleBound = ScaleStop;

// A rule's colour: components 0..1 as given, alpha included (a default one
// is opaque black). A colour that may be left out is optional.
using RuleColor = sheetcore::Rgba;

enum class IconSetKind : std::uint8_t { ThreeArrows = 0, ThreeTrafficLights = 1, FiveRating = 2 };

struct SolidEffect {
    std::optional<RuleColor> fill;
    std::optional<RuleColor> font_color;
    bool bold = false;
    bool italic = false;

    friend bool operator==(const SolidEffect&, const SolidEffect&) = default;
};

struct ColorScaleEffect {
    std::vector<std::pair<ScaleStop, RuleColor>> stops;

    friend bool operator==(const ColorScaleEffect&, const ColorScaleEffect&) = default;
};

struct DataBarEffect {
    RuleColor color;
    ScaleStop min;
    ScaleStop max{ScaleStop::Max};
    bool gradient = false;
    bool show_value = false;

    friend bool operator==(const DataBarEffect&, const DataBarEffect&) = default;
};

struct IconSetEffect {
    IconSetKind style = IconSetKind::ThreeArrows;

    friend bool operator==(const IconSetEffect&, const IconSetEffect&) = default;
};

// Solid (0), ColorScale (1), DataBar (2), IconSet (3).
using RuleEffect = std::variant<SolidEffect, ColorScaleEffect, DataBarEffect, IconSetEffect>;

struct ConditionalRule {
    std::uint32_t id = 0;  // the key of the sheet's statistics cache
    CellRange range;       // inclusive
    Condition condition;
    RuleEffect effect;
    bool stop_if_true = false;
    bool enabled = true;

    friend bool operator==(const ConditionalRule&, const ConditionalRule&) = default;
};

}  // namespace formula
