// Scale entries and scale sections.
#include "plotdsl/parse/scale_reader.h"

#include <array>
#include <limits>
#include <utility>

#include "plotdsl/parse/toml_values.h"
#include "sheetcore/dates.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

// Hands back a copy of the string, so the result does not depend on the lifetime of the TOML tree.
// A key without text gives nullopt, which the option records keep as "not set".
std::optional<std::string> text_under(const toml::node& table, std::string_view key) {
    if (const std::string* text = toml_text(toml_child(&table, key))) return *text;
    return std::nullopt;
}

// Takes the fallback by value so that a caller can move a record's current default in and get the
// same string back when the key gives no text.
std::string text_under_or(const toml::node& table, std::string_view key, std::string fallback) {
    if (const std::string* text = toml_text(toml_child(&table, key))) return *text;
    return fallback;
}

// One end of a date axis's limits as its day number (days since
// 1970-01-01, the unit of the axis): a number as it is, a TOML date, a
// TOML date-time (its time of day as a fraction, seconds whole; an offset
// brings it to UTC) or a text in the form YYYY-MM-DD.
std::optional<double> date_limit(const toml::node& node) {
    // Tried first, so a plain number passes through unchanged, fractions included: 19000.5 stays
    // noon of day 19000.
    if (std::optional<double> number = toml_number(&node)) return number;
    // Shared by the date and date-time branches. When make_date yields no date the whole end
    // counts as absent.
    const auto day_number = [](const toml::date& d) -> std::optional<double> {
        const std::optional<sheetcore::CivilDate> date = sheetcore::make_date(d.year, d.month, d.day);
        if (!date) return std::nullopt;
        return static_cast<double>(sheetcore::days_since_epoch(*date));
    };
    if (const auto* date = node.as_date()) return day_number(date->get());
    if (const auto* stamp = node.as_date_time()) {
        const toml::date_time& dt = stamp->get();
        std::optional<double> day = day_number(dt.date);
        if (!day) return std::nullopt;
        // 1970-01-02T06:00:00 is day 1 plus 21600 seconds, which comes out as 1.25.
        double seconds = dt.time.hour * 3600.0 + dt.time.minute * 60.0 + dt.time.second;
        // A positive offset means local time is ahead of UTC, hence the subtraction. For
        // 1970-01-02T01:00:00+02:00 the seconds become 3600 - 7200 = -3600 and the result is about
        // 0.958, which is 23:00 on the day before; a negative count needs no special handling. A
        // stamp without an offset is taken as it stands.
        if (dt.offset) seconds -= dt.offset->minutes * 60.0;
        return *day + seconds / 86400.0;
    }
    if (const std::string* text = toml_text(&node)) {
        if (platform::Result<std::int32_t> day = sheetcore::parse_iso_date(*text)) return static_cast<double>(*day);
    }
    return std::nullopt;
}

// A date axis's limits: an array of exactly two ends that date_limit reads.
std::optional<NumberPair> date_limits(const toml::node* node) {
    // The exact size test has to come before the two get calls, whose results are dereferenced
    // unchecked.
    const toml::array* array = node ? node->as_array() : nullptr;
    if (!array || array->size() != 2) return std::nullopt;
    const std::optional<double> low = date_limit(*array->get(0));
    const std::optional<double> high = date_limit(*array->get(1));
    // One unreadable end discards both. The ends are kept in the order written; nothing is sorted
    // here.
    if (!low || !high) return std::nullopt;
    return NumberPair{*low, *high};
}

// Without a number the direction is 1; a number passes through saturating_direction to fit the
// int8.
std::int8_t direction_under(const toml::node& table) {
    auto n = toml_number(toml_child(&table, "direction"));
    return n ? saturating_direction(*n) : std::int8_t{1};
}

// A manual or categorical colour scale takes "palette", or "values" when
// "palette" gives no text.
std::vector<std::string> colour_list(const toml::node& table) {
    // An empty result is the only signal, so `palette = []` also moves on to "values".
    auto colours = read_text_list(table, "palette");
    if (colours.empty()) colours = read_text_list(table, "values");
    return colours;
}

// The caller passes a null type when the entry has no text under "type". Options are read from the
// same table, and only in the branches whose scale carries them.
std::optional<ScaleSpec> read_position_scale(bool is_x, const std::string* type,
                                             const toml::node& value) {
    // The x and y scales are distinct C++ types while is_x is known only at run time, so both
    // candidates are built and the matching one is wrapped in the common ScaleSpec.
    auto pick = [is_x](auto x, auto y) -> std::optional<ScaleSpec> {
        if (is_x) return ScaleSpec(std::move(x));
        return ScaleSpec(std::move(y));
    };
    // A missing type means continuous for a position scale. This branch also takes the null
    // pointer out of the way, so it must stay ahead of the dereference that follows.
    if (!type || *type == "continuous") {
        auto options = read_axis_options(value);
        return pick(scale::XContinuous{options}, scale::YContinuous{options});
    }
    const std::string& t = *type;
    // The transformed scales from here to "reverse" are built without options, so other keys in
    // the entry, such as "limits", have no effect on them.
    if (t == "log10" || t == "log") return pick(scale::XLog10{}, scale::YLog10{});
    if (t == "log2") return pick(scale::XLog2{}, scale::YLog2{});
    if (t == "ln") return pick(scale::XLn{}, scale::YLn{});
    if (t == "sqrt") return pick(scale::XSqrt{}, scale::YSqrt{});
    if (t == "reverse") return pick(scale::XReverse{}, scale::YReverse{});
    if (t == "discrete") {
        auto options = read_discrete_axis(value);
        return pick(scale::XDiscrete{options}, scale::YDiscrete{options});
    }
    if (t == "date" || t == "time" || t == "datetime") {
        auto options = read_date_axis_options(value);
        return pick(scale::XDate{options}, scale::YDate{options});
    }
    // An unknown word gives no scale at all; only a missing type falls back to continuous.
    return std::nullopt;
}

}  // namespace

std::vector<std::string> read_text_list(const toml::node& table, std::string_view key) {
    return toml_text_list(toml_child(&table, key));
}

std::optional<NumberPair> read_pair(const toml::node& table, std::string_view key) {
    return toml_pair(toml_child(&table, key));
}

AxisOptions read_axis_options(const toml::node& value) {
    AxisOptions options;
    if (!value.is_table()) return options;
    options.labels_format = text_under(value, "labels_format");
    options.labels_rotation = toml_angle(toml_child(&value, "labels_rotation"));
    options.breaks_by = toml_number(toml_child(&value, "breaks_by"));
    options.n_breaks = toml_count(toml_child(&value, "n_breaks"));
    options.limits = read_pair(value, "limits");
    // A readable "limits" pair wins, and "min" and "max" are then not looked at.
    if (!options.limits) {
        // "min" and "max" count only together.
        auto min = toml_number(toml_child(&value, "min"));
        auto max = toml_number(toml_child(&value, "max"));
        if (min && max) options.limits = NumberPair{*min, *max};
    }
    return options;
}

DateInterval parse_date_interval(std::string_view word) {
    // Entries must be lower case and free of outer spaces, because the word is folded before it is
    // compared. The array size must equal the number of rows: a larger one would add rows with
    // empty text, which an empty word would match.
    static constexpr std::array<std::pair<std::string_view, DateInterval>, 17> kWords{{
        {"d", DateInterval::Day},       {"day", DateInterval::Day},
        {"days", DateInterval::Day},    {"w", DateInterval::Week},
        {"wk", DateInterval::Week},     {"week", DateInterval::Week},
        {"weeks", DateInterval::Week},  {"mo", DateInterval::Month},
        {"month", DateInterval::Month}, {"months", DateInterval::Month},
        {"q", DateInterval::Quarter},   {"quarter", DateInterval::Quarter},
        {"quarters", DateInterval::Quarter}, {"y", DateInterval::Year},
        {"yr", DateInterval::Year},     {"year", DateInterval::Year},
        {"years", DateInterval::Year},
    }};
    // " Weeks " folds to "weeks" and gives Week. The whole word has to match, so "2 weeks" gives
    // None.
    const std::string folded = sheetcore::ascii_lowercase(sheetcore::trim(word));
    for (const auto& [text, interval] : kWords) {
        if (text == folded) return interval;
    }
    return DateInterval::None;
}

DateAxisOptions read_date_axis_options(const toml::node& value) {
    DateAxisOptions options;
    if (!value.is_table()) return options;
    options.labels_format = text_under(value, "labels_format");
    options.labels_rotation = toml_angle(toml_child(&value, "labels_rotation"));
    // An absent key leaves the record's default, while a key that is present always sets the
    // field: a number such as 7 gives None.
    if (const toml::node* breaks = toml_child(&value, "breaks_by")) {
        const std::string* word = toml_text(breaks);
        options.breaks_by = word ? parse_date_interval(*word) : DateInterval::None;
    }
    options.n_breaks = toml_count(toml_child(&value, "n_breaks"));
    options.limits = date_limits(toml_child(&value, "limits"));
    return options;
}

DiscreteAxisOptions read_discrete_axis(const toml::node& value) {
    DiscreteAxisOptions options;
    if (!value.is_table()) return options;
    options.labels_rotation = toml_angle(toml_child(&value, "labels_rotation"));
    const toml::node* limits = toml_child(&value, "limits");
    // The array test keeps "no limits" apart from "empty limits". `limits = []` stores an empty
    // list, whereas a value that is not an array leaves the default.
    if (limits && limits->is_array()) options.limits = toml_text_list(limits);
    return options;
}

BrewerOptions read_brewer(const toml::node& value) {
    BrewerOptions options;
    if (!value.is_table()) return options;
    if (const std::string* name = toml_text(toml_child(&value, "palette"))) {
        // An unrecognised name gives Set1, but a missing "palette" keeps the record's own default.
        options.palette = brewer_palette_from_name(*name).value_or(BrewerPalette::Set1);
    }
    options.direction = direction_under(value);
    return options;
}

ColourGradient read_colour_gradient(const toml::node& value) {
    ColourGradient colours;
    if (!value.is_table()) return colours;
    // The default is moved into the fallback argument and assigned back when the key has no text,
    // so it survives the round trip.
    colours.low = text_under_or(value, "low", std::move(colours.low));
    colours.high = text_under_or(value, "high", std::move(colours.high));
    return colours;
}

ColourSteps read_colour_steps(const toml::node& value) {
    ColourSteps steps;
    if (!value.is_table()) return steps;
    steps.low = text_under_or(value, "low", std::move(steps.low));
    steps.high = text_under_or(value, "high", std::move(steps.high));
    // Assigned only when a count was read; otherwise the default number of steps stays.
    if (auto n = toml_count(toml_child(&value, "n_breaks"))) steps.n_breaks = *n;
    return steps;
}

std::optional<ScaleSpec> read_scale(std::string_view aesthetic, const toml::node& value) {
    if (!value.is_table()) return std::nullopt;
    const std::string* type = toml_text(toml_child(&value, "type"));
    // Position scales branch off before the null check on the type, since they accept an entry
    // without one. Every other aesthetic needs it.
    if (aesthetic == "x" || aesthetic == "y") {
        return read_position_scale(aesthetic == "x", type, value);
    }
    if (!type) return std::nullopt;
    const std::string& t = *type;
    if (aesthetic == "fill") {
        if (t == "manual" || t == "categorical") return scale::FillManual{colour_list(value)};
        if (t == "brewer") return scale::FillBrewer{read_brewer(value)};
        if (t == "gradient") return scale::FillGradient{read_colour_gradient(value)};
        return std::nullopt;
    }
    if (aesthetic == "stroke") {
        if (t == "manual" || t == "categorical") return scale::StrokeManual{colour_list(value)};
        if (t == "brewer") return scale::StrokeBrewer{read_brewer(value)};
        if (t == "gradient") return scale::StrokeGradient{read_colour_gradient(value)};
        if (t == "viridis") return scale::StrokeViridis{direction_under(value)};
        return std::nullopt;
    }
    // Without a readable "range" the scale is still returned, with its pair absent.
    if (aesthetic == "size" && t == "continuous") return scale::SizeRange{read_pair(value, "range")};
    if (aesthetic == "alpha" && t == "continuous") return scale::AlphaRange{read_pair(value, "range")};
    return std::nullopt;
}

ExtraAxisSpec read_extra_axis(std::uint32_t index, const toml::node& value) {
    ExtraAxisSpec axis;
    // Set before the table test, so even an entry that is not a table keeps its number.
    axis.index = index;
    if (!value.is_table()) return axis;
    axis.label = text_under(value, "label");
    axis.position = text_under_or(value, "position", std::move(axis.position));
    axis.color = text_under(value, "color");
    axis.n_breaks = toml_count(toml_child(&value, "n_breaks"));
    axis.breaks_by = toml_number(toml_child(&value, "breaks_by"));
    axis.labels_format = text_under(value, "labels_format");
    axis.labels_rotation = toml_angle(toml_child(&value, "labels_rotation"));
    axis.hide = toml_bool(toml_child(&value, "hide")).value_or(false);
    axis.limits = read_pair(value, "limits");
    if (!axis.limits) {
        // Either end alone gives a half-open range.
        auto min = toml_number(toml_child(&value, "min"));
        auto max = toml_number(toml_child(&value, "max"));
        // `min = 0` alone gives {0, +inf} and `max = 10` alone gives {-inf, 10}, so code using
        // these limits must expect infinite ends. With neither key the limits stay absent. This
        // differs from read_axis_options, which needs both.
        if (min || max) {
            constexpr double inf = std::numeric_limits<double>::infinity();
            axis.limits = NumberPair{min.value_or(-inf), max.value_or(inf)};
        }
    }
    return axis;
}

}  // namespace plotdsl
