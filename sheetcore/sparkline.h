// Sparklines: the kind names, the options language ("key=value" parts
// separated by ";"), the reading of a series of values and the payload text a
// cell keeps as its value. The payload starts with the private-use marker
// U+E000, by which the grid recognises it:
//   U+E000 "SPK1|" kind "|" options "|" values
// All pure functions.
#pragma once

#include "platform/core/result.h"
#include "sheetcore/color.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sheetcore {

// The marker that begins every sparkline payload (U+E000 in UTF-8).
inline constexpr std::string_view kSparklineMarker = "\xEE\x80\x80";

struct SparklineKind {
    // Stored values; None means the text named no kind.
    enum Kind : std::uint8_t { Line = 0, Column = 1, WinLoss = 2, Area = 3, None = 4 };

    Kind kind = Line;

    constexpr SparklineKind() = default;
    constexpr SparklineKind(Kind k) : kind(k) {}
    constexpr operator Kind() const { return kind; }

    // Trimmed and ASCII lower-cased: "" and "line"; "bar", "bars", "col",
    // "column"; "winloss", "win/loss", "win-loss"; "area"; else None.
    static SparklineKind parse(std::string_view text);
    // The name written into payloads: "line", "bars", "winloss", "area"
    // ("" for None).
    std::string_view name() const;
};

struct SparklineOptions {
    std::optional<double> ymin;  // finite
    std::optional<double> ymax;  // finite
    std::optional<Rgba> color;
    std::optional<Rgba> negcolor;
    bool minmax = false;
    bool first = false;
    bool last = false;

    friend bool operator==(const SparklineOptions&, const SparklineOptions&) = default;
};

// Applies the parts of `text` left to right into `options`. The first
// failing part stops the reading with its message (parts before it stay
// applied; the caller discards the record then).
platform::Result<void> parse_sparkline_options(std::string_view text, SparklineOptions& options);

// The text cut at every `separator`; each part, untrimmed, is kept when it
// reads as a finite decimal number, anything else is a gap (none).
std::vector<std::optional<double>> parse_sparkline_values(std::string_view text, char separator);

struct SparklineSpec {
    // The payload text of a sparkline.
    static std::string from_args(SparklineKind kind, const std::vector<std::optional<double>>& values,
                                 const SparklineOptions& options);
};

// "#rrggbbaa" in lower-case hex; components above 1 are 255, negative ones 0,
// others round(component x 255) half away from zero.
std::string sparkline_color_text(const Rgba& color);

}  // namespace sheetcore
