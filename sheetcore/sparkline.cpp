// Sparkline kinds, options, value series and payload text.
#include "sheetcore/sparkline.h"

#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"
#include "sheetcore/text_space.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <cmath>

namespace sheetcore {

namespace {

std::string in_quotes(std::string_view text) { return fmt::format("\"{}\"", text); }

// Cuts `text` at every `sep`, calling `visit` with each part (empty ones
// included) until it returns false.
template <class Fn>
bool for_each_part(std::string_view text, char sep, Fn&& visit) {
    // Each pass either returns or drops at least the separator, so the loop ends. Empty text still
    // gets one visit, and a trailing separator yields a last empty part: "a;b;" visits "a", "b"
    // and "".
    while (true) {
        const std::size_t at = text.find(sep);
        // With no separator left, `at` is npos and substr takes the whole rest, so the last part
        // needs no case of its own. Visiting before the npos test lets a false on that last part
        // be reported too.
        if (!visit(text.substr(0, at))) return false;
        if (at == std::string_view::npos) return true;
        text.remove_prefix(at + 1);
    }
}

std::optional<double> finite_number(std::string_view text) {
    const std::optional<double> v = parse_decimal(text);
    // Infinity and NaN count as no number here, which keeps ymin and ymax finite and turns such
    // series parts into gaps.
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::uint8_t color_byte(float component) {
    if (component > 1.0f) return 255;
    // Written as a negated test so that NaN, which fails every comparison, also ends as 0 instead
    // of reaching the integer cast below, where it would be undefined. 0.5 passes both tests and
    // gives 127.5, rounded to 128.
    if (!(component > 0.0f)) return 0;
    const double scaled = std::round(static_cast<double>(component) * 255.0);
    return static_cast<std::uint8_t>(scaled > 255.0 ? 255.0 : scaled);
}

// Flags are only ever switched on, so "markers=first;markers=last" sets both. An unknown name
// stops the reading, while flags set by the names before it stay set.
platform::Result<void> apply_markers(std::string_view value, SparklineOptions& options) {
    std::string bad;
    for_each_part(value, ',', [&](std::string_view raw) {
        const std::string_view item = trim(raw);
        if (item.empty()) return true;
        const std::string lower = ascii_lowercase(item);
        if (lower == "min" || lower == "max" || lower == "minmax") options.minmax = true;
        else if (lower == "first") options.first = true;
        else if (lower == "last") options.last = true;
        else {
            bad = lower;
            return false;
        }
        return true;
    });
    // Blank items were skipped above, so a non-empty `bad` is enough to tell that a name was
    // rejected.
    if (!bad.empty()) return platform::Err("bad marker " + in_quotes(bad));
    return platform::Ok();
}

platform::Result<void> apply_option(std::string_view part, SparklineOptions& options) {
    // Only the first '=' divides key from value; any later one belongs to the value. " YMin = 2"
    // gives the key "ymin" and the value "2".
    const std::size_t eq = part.find('=');
    if (eq == std::string_view::npos) return platform::Err("option " + in_quotes(part) + " is not key=value");
    const std::string key = ascii_lowercase(trim(part.substr(0, eq)));
    const std::string_view value = trim(part.substr(eq + 1));
    if (key == "ymin" || key == "ymax") {
        const std::optional<double> v = finite_number(value);
        // The value is checked before the assignment, so a bad one leaves the field as it was. A
        // repeated key overwrites: "ymin=1;ymin=2" ends with 2.
        if (!v) return platform::Err("bad " + key + " " + in_quotes(value));
        (key == "ymin" ? options.ymin : options.ymax) = *v;
        return platform::Ok();
    }
    if (key == "color" || key == "negcolor") {
        const std::optional<Rgba> c = Color::parse(value);
        if (!c) return platform::Err("bad " + key + " " + in_quotes(value));
        (key == "color" ? options.color : options.negcolor) = *c;
        return platform::Ok();
    }
    if (key == "markers") return apply_markers(value, options);
    return platform::Err("unknown option " + in_quotes(key));
}

}  // namespace

SparklineKind SparklineKind::parse(std::string_view text) {
    const std::string t = ascii_lowercase(trim(text));
    if (t.empty() || t == "line") return Line;
    if (t == "bar" || t == "bars" || t == "col" || t == "column") return Column;
    if (t == "winloss" || t == "win/loss" || t == "win-loss") return WinLoss;
    if (t == "area") return Area;
    return None;
}

// Each non-empty name is one that parse() maps back to the same kind, so the two must change
// together. The empty name of None would be read back as Line.
std::string_view SparklineKind::name() const {
    switch (kind) {
    case Line: return "line";
    case Column: return "bars";
    case WinLoss: return "winloss";
    case Area: return "area";
    case None: break;
    }
    return "";
}

platform::Result<void> parse_sparkline_options(std::string_view text, SparklineOptions& options) {
    platform::Result<void> outcome = platform::Ok();
    for_each_part(text, ';', [&](std::string_view raw) {
        const std::string_view part = trim(raw);
        if (part.empty()) return true;
        outcome = apply_option(part, options);
        // Returning false on an error ends the walk with that error still in `outcome`. Blank
        // parts never touch it, so "" and ";;" succeed and change nothing.
        return outcome.ok();
    });
    return outcome;
}

std::vector<std::optional<double>> parse_sparkline_values(std::string_view text, char separator) {
    std::vector<std::optional<double>> values;
    for_each_part(text, separator, [&](std::string_view part) {
        // Every part adds exactly one entry, so positions in the series are kept: "1,,x,2" cut at
        // ',' gives 1, gap, gap, 2. Empty text gives a single gap, not an empty vector.
        values.push_back(finite_number(part));
        return true;
    });
    return values;
}

std::string sparkline_color_text(const Rgba& color) {
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", color_byte(color.r), color_byte(color.g), color_byte(color.b),
                       color_byte(color.a));
}

std::string SparklineSpec::from_args(SparklineKind kind, const std::vector<std::optional<double>>& values,
                                     const SparklineOptions& options) {
    // Parts are added in a fixed order, so equal options give the same text whatever order they
    // were read in.
    std::vector<std::string> parts;
    if (options.color) parts.push_back("color=" + sparkline_color_text(*options.color));
    if (options.negcolor) parts.push_back("negcolor=" + sparkline_color_text(*options.negcolor));
    // Without this test, options with no marker set would write a bare "markers=".
    if (options.minmax || options.first || options.last) {
        std::vector<std::string_view> markers;
        if (options.minmax) markers.push_back("minmax");
        if (options.first) markers.push_back("first");
        if (options.last) markers.push_back("last");
        parts.push_back(fmt::format("markers={}", fmt::join(markers, ",")));
    }
    if (options.ymin) parts.push_back("ymin=" + shortest_decimal(*options.ymin));
    if (options.ymax) parts.push_back("ymax=" + shortest_decimal(*options.ymax));

    std::string out(kSparklineMarker);
    out += "SPK1|";
    out += kind.name();
    out += '|';
    // With no options the field is empty but both bars remain, so the values still follow the
    // third '|'.
    out += fmt::format("{}", fmt::join(parts, ";"));
    out += '|';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ',';
        // A gap writes nothing between its commas. Column with minmax set and the values 1, gap, 3
        // gives, after the marker, "SPK1|bars|markers=minmax|1,,3".
        if (values[i]) out += shortest_decimal(*values[i]);
    }
    return out;
}

}  // namespace sheetcore
