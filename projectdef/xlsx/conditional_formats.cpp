/*
 * Translates one conditional rule into the worksheet's own form and adds it over a rectangle of
 * cells. The rule's effect decides the shape: a solid effect carries its colours and font flags
 * and takes its test from the rule's condition through solid_rule, while colour scales, data bars
 * and icon sets are built from the effect alone. Scales and bars pass their stops through
 * threshold, where an empty result means that the caller puts in the default for that position.
 * write_conditional_format is the step that touches the worksheet.
 */
#include "projectdef/xlsx/conditional_formats.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/xlsx/xml_text.h"
#include "projectdef/xlsx/cell_formats.h"

namespace projectdef {

namespace {

constexpr const char* kConditionalFormatsLog = "projectdef::xlsx";

using Threshold = xlsx::ConditionalFormat::Threshold;
using Type = xlsx::ConditionalFormat::Type;

std::uint32_t rgb(const RuleColor& c) { return rgb_from_floats(c.r, c.g, c.b); }

// The threshold of a stop; none keeps the default of its place.
std::optional<Threshold> threshold(const ScaleStop& stop) {
    switch (stop.kind) {
        case ScaleStop::Min: return Threshold{"min", std::nullopt};
        case ScaleStop::Max: return Threshold{"max", std::nullopt};
        case ScaleStop::Percentile:
        case ScaleStop::Percent:
            // Exactly 100 is still accepted. Returning nothing, rather than clamping, lets the
            // caller choose, because the fallback depends on which end or middle the stop stands
            // for.
            if (stop.amount > 100) {
                VX_LOG_WARN(kConditionalFormatsLog, "xlsx conditional format: a percent or percentile of {} is outside 0..100; "
                                        "the default threshold is kept", static_cast<unsigned>(stop.amount));
                return std::nullopt;
            }
            return Threshold{stop.kind == ScaleStop::Percent ? "percent" : "percentile",
                             static_cast<double>(stop.amount)};
        case ScaleStop::Number: return Threshold{"num", stop.number};
    }
    return std::nullopt;
}

// A text comparison's value as a formula string, unless it is empty or
// already in quotes.
std::string string_value(const std::string& text) {
    // The size test keeps a lone quote character from counting as both the opening and the closing
    // quote; it goes on to be escaped and wrapped.
    if (text.empty() || (text.size() >= 2 && text.front() == '"' && text.back() == '"')) return text;
    std::string out = "\"";
    for (char ch : text) {
        // A quote inside a formula string is written twice: the text a"b becomes "a""b" with its
        // outer quotes.
        if (ch == '"') out += '"';
        out += ch;
    }
    out += '"';
    return out;
}

std::string number(double x) {
    std::string out;
    xlsx::append_xml_number(out, x);
    return out;
}

// Sets the type and operands of `f` and leaves its colours and font flags alone. The switch has no
// default, so a condition kind added without a case here would leave `f` with the type it came in
// with.
void solid_rule(const Condition& c, xlsx::ConditionalFormat& f) {
    auto cell_is = [&](const char* op, std::vector<std::string> values) {
        f.type = Type::CellIs;
        f.op = op;
        f.values = std::move(values);
    };
    // These types carry the raw text in a field of their own, so it is not quoted as a formula
    // string the way TextEquals and TextNotEquals need.
    auto text_rule = [&](Type type) {
        f.type = type;
        f.text = c.text;
    };
    switch (c.kind) {
        case Condition::GreaterThan: cell_is("greaterThan", {number(c.value)}); break;
        case Condition::GreaterOrEqual: cell_is("greaterThanOrEqual", {number(c.value)}); break;
        case Condition::LessThan: cell_is("lessThan", {number(c.value)}); break;
        case Condition::LessOrEqual: cell_is("lessThanOrEqual", {number(c.value)}); break;
        case Condition::EqualToNumber: cell_is("equal", {number(c.value)}); break;
        case Condition::NotEqualToNumber: cell_is("notEqual", {number(c.value)}); break;
        case Condition::Between: cell_is("between", {number(c.lo), number(c.hi)}); break;
        case Condition::NotBetween: cell_is("notBetween", {number(c.lo), number(c.hi)}); break;
        case Condition::TextEquals: cell_is("equal", {string_value(c.text)}); break;
        case Condition::TextNotEquals: cell_is("notEqual", {string_value(c.text)}); break;
        case Condition::TextContains: text_rule(Type::ContainsText); break;
        case Condition::TextNotContains: text_rule(Type::NotContainsText); break;
        case Condition::TextStartsWith: text_rule(Type::BeginsWith); break;
        case Condition::TextEndsWith: text_rule(Type::EndsWith); break;
        case Condition::IsBlank: f.type = Type::Blanks; break;
        case Condition::IsNotBlank: f.type = Type::NoBlanks; break;
        case Condition::IsError: f.type = Type::Errors; break;
        case Condition::TopN:
        case Condition::BottomN:
            f.type = Type::Top10;
            // The rank is capped, so a rule for the top 70,000 is written as the top 65,535. The
            // same cap applies when the rank is a percentage.
            f.rank = std::min<std::uint32_t>(c.n, 65'535);
            f.percent = c.percent;
            f.bottom = c.kind == Condition::BottomN;
            break;
        case Condition::AboveAverage: f.type = Type::AboveAverage; break;
        case Condition::BelowAverage:
            // Both average rules share one type, and `above` tells them apart; the case before
            // this one relies on that field's default.
            f.type = Type::AboveAverage;
            f.above = false;
            break;
        case Condition::Duplicate: f.type = Type::Duplicates; break;
        case Condition::Unique: f.type = Type::Uniques; break;
    }
}

}  // namespace

std::optional<xlsx::ConditionalFormat> worksheet_conditional_format(const ConditionalRule& rule) {
    if (!rule.enabled) return std::nullopt;
    xlsx::ConditionalFormat f;
    if (const auto* solid = std::get_if<SolidEffect>(&rule.effect)) {
        // An unset colour is left out of the format rather than written as black.
        if (solid->fill) f.format.fill_color = rgb(*solid->fill);
        if (solid->font_color) f.format.font_color = rgb(*solid->font_color);
        f.format.bold = solid->bold;
        f.format.italic = solid->italic;
        solid_rule(rule.condition, f);
        return f;
    }
    if (const auto* scale = std::get_if<ColorScaleEffect>(&rule.effect)) {
        const std::size_t n = scale->stops.size();
        // Two or three stops also keep the index into defaults, which has three entries, within
        // bounds.
        if (n != 2 && n != 3) return std::nullopt;
        f.type = Type::ColorScale;
        // A Min or Max stop keeps its place's default: the lowest value, the
        // 50th percentile in the middle, the highest value.
        const Threshold defaults[3] = {{"min", std::nullopt},
                                       n == 3 ? Threshold{"percentile", 50.0} : Threshold{"max", std::nullopt},
                                       {"max", std::nullopt}};
        for (std::size_t i = 0; i < n; ++i) {
            const auto& [stop, color] = scale->stops[i];
            const Threshold& fallback = defaults[i];
            std::optional<Threshold> t;
            // Min and Max skip threshold altogether, so the position decides. With stops Min,
            // Percentile 120 and Max, the first and last take "min" and "max", and the rejected
            // 120 falls back to the 50th percentile.
            if (stop.kind != ScaleStop::Min && stop.kind != ScaleStop::Max) t = threshold(stop);
            f.thresholds.push_back(t.value_or(fallback));
            f.colors.push_back(rgb(color));
        }
        return f;
    }
    if (const auto* bar = std::get_if<DataBarEffect>(&rule.effect)) {
        f.type = Type::DataBar;
        std::optional<Threshold> lo, hi;
        // Only the contradictory kind is skipped, a Max at the lower end or a Min at the upper. A
        // Min at the lower end is written as an explicit "min", which is not the same as
        // "autoMin"; a percent of 120 there does end up as "autoMin".
        if (bar->min.kind != ScaleStop::Max) lo = threshold(bar->min);
        if (bar->max.kind != ScaleStop::Min) hi = threshold(bar->max);
        // An end left to the bar is its automatic one.
        f.thresholds = {lo.value_or(Threshold{"autoMin", std::nullopt}), hi.value_or(Threshold{"autoMax", std::nullopt})};
        f.colors = {rgb(bar->color)};
        f.show_value = bar->show_value;
        f.gradient = bar->gradient;
        return f;
    }
    // The effects handled above have all returned. std::get throws if the variant holds anything
    // but an icon set, so a new kind of effect needs its own branch before this line.
    const auto& icons = std::get<IconSetEffect>(rule.effect);
    f.type = Type::IconSet;
    switch (icons.style) {
        case IconSetKind::ThreeArrows: f.icon_set = "3Arrows"; break;
        case IconSetKind::ThreeTrafficLights: f.icon_set = "3TrafficLights1"; break;
        case IconSetKind::FiveRating: f.icon_set = "5Rating"; break;
    }
    return f;
}

platform::Result<void> write_conditional_format(xlsx::Worksheet& ws, const ConditionalRule& rule,
                                                std::uint64_t first_row, std::uint64_t first_col,
                                                std::uint64_t last_row, std::uint64_t last_col) {
    auto format = worksheet_conditional_format(rule);
    // A rule with no worksheet form counts as success, so a disabled rule does not stop the
    // caller; only a refusal by the worksheet is an error.
    if (!format) return {};
    if (auto r = ws.add_conditional_format(xlsx::CellRect{first_row, first_col, last_row, last_col},
                                           std::move(*format));
        !r) {
        return platform::Err("xlsx conditional format error: " + xlsx::xlsx_error_text(r.error()));
    }
    return {};
}

}  // namespace projectdef
