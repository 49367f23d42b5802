/*
 * Turns a stream of XML events into conditional rules relative to the data origin. A
 * conditionalFormatting start sets the block's ranges, a cfRule start opens a pending rule, and
 * the child elements and formula text fill it until finish passes it to convert. Events must come
 * in document order, since children are attached to whichever rule is pending. A rule that convert
 * does not support yields nothing and uses no id. The dxf table is held by reference, so it must
 * outlive the reader.
 */
#include "projectdef/xlsx/read_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/core/utf8.h"
#include "platform/xlsx/workbook_reader.h"
#include "sheetcore/color.h"

namespace projectdef {

namespace {

RuleColor read_rules_rgba(std::string_view text) { return sheetcore::hex_to_rgba(text); }

std::string_view trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Trimmed, then every leading and trailing double quote removed.
std::string unquoted(std::string_view s) {
    s = trim(s);
    while (!s.empty() && s.front() == '"') s.remove_prefix(1);
    while (!s.empty() && s.back() == '"') s.remove_suffix(1);
    return std::string(s);
}

// A string formula's text: within its one pair of double quotes, a quote
// doubled stands for one ("12""" is 12"). A formula not written so is
// read as before, every leading and trailing quote removed.
std::string string_formula_text(std::string_view s) {
    s = trim(s);
    // A lone quote is both first and last character, so the length test is needed before the outer
    // pair is cut off. It goes to unquoted, which gives an empty text.
    if (s.size() < 2 || s.front() != '"' || s.back() != '"') return unquoted(s);
    const std::string_view inner = s.substr(1, s.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < inner.size(); ++i) {
        out += inner[i];
        // Skips the second quote of a doubled pair, the first being already copied. A single quote
        // inside stays: "5" pipe" gives 5" pipe.
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return out;
}

// Reads the whole text as a number or gives none, so "5%" and "A1" fail. The "+" is removed by
// hand because from_chars does not accept one.
std::optional<double> decimal(std::string_view s) {
    if (s.empty()) return std::nullopt;
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// The same whole-text rule for unsigned integers: "+12" gives 12, while "-1", "1.5" and a value
// past 64 bits give none.
std::optional<std::uint64_t> digits(std::string_view s) {
    if (s.starts_with('+')) s.remove_prefix(1);
    std::uint64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

// Fits a scale stop's amount into a byte: 300 gives 255, -4 gives 0 and 50.9 is cut to 50. NaN is
// handled first because clamp would let it through and casting it to an integer is undefined.
std::uint8_t clamped_amount(std::optional<double> v, std::uint8_t fallback) {
    if (!v) return fallback;
    if (std::isnan(*v)) return 0;
    return static_cast<std::uint8_t>(std::clamp(*v, 0.0, 255.0));
}

// An attribute's value; one that is not UTF-8 text reads as empty, since a
// rule's texts go on into the project's metadata, which is UTF-8.
std::optional<std::string> text_attr(const xlsx::XmlPull& pull, std::string_view name) {
    std::optional<std::string> v = pull.attr(name);
    if (v && !platform::utf8_valid(*v)) v->clear();
    return v;
}

}  // namespace

std::optional<CellRange> sqref_first_range(std::string_view sqref, const DataOrigin& origin) {
    sqref = trim(sqref);
    const std::size_t blank = sqref.find_first_of(" \t\r\n");
    // Without a blank, find_first_of gives npos and substr takes the whole text, so a sqref of one
    // range needs no case of its own.
    std::string_view token = sqref.substr(0, blank);
    if (token.empty()) return std::nullopt;
    const std::size_t colon = token.find(':');
    auto a = xlsx::parse_cell_ref_lenient(token.substr(0, colon));
    // A single cell serves as both corners: "C5" becomes a range of one cell.
    auto b = colon == std::string_view::npos ? a : xlsx::parse_cell_ref_lenient(token.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    // Corners may come in any order: "C5:B2" gives the same range as "B2:C5".
    const std::uint64_t r0 = std::min<std::uint64_t>(a->first, b->first), r1 = std::max<std::uint64_t>(a->first, b->first);
    const std::uint64_t c0 = std::min(a->second, b->second), c1 = std::max(a->second, b->second);
    // With a header the first data row lies one below the origin's row, so a range that starts on
    // the header row is refused. The test also keeps the unsigned subtractions that follow from
    // wrapping.
    const std::uint64_t R = origin.row_offset + (origin.header ? 1 : 0), C = origin.col_offset;
    if (r0 < R || c0 < C) return std::nullopt;
    return CellRange{r0 - R, c0 - C, r1 - R, c1 - C};
}

void ConditionalFormatReader::on_start(const xlsx::XmlPull& pull, std::string_view local) {
    const bool empty = pull.empty_element();
    if (local == "conditionalFormatting") {
        auto sqref = text_attr(pull, "sqref");
        // If the first range is unusable the block stays unset, and the cfRule branch then drops
        // its rules, even when a later range would fit.
        block_ = sqref ? sqref_first_range(*sqref, origin_) : std::nullopt;
        more_ranges_.clear();
        if (block_) {
            std::string_view rest = trim(*sqref);
            rest.remove_prefix(std::min(rest.size(), rest.find_first_of(" \t\r\n")));
            // Each round reads the first range of what is left and then cuts it off; for the last
            // range npos is limited to the remaining size, which ends the loop. A range that does
            // not parse or starts before the origin is skipped alone.
            while (!(rest = trim(rest)).empty()) {
                if (auto range = sqref_first_range(rest, origin_)) more_ranges_.push_back(*range);
                rest.remove_prefix(std::min(rest.size(), rest.find_first_of(" \t\r\n")));
            }
        }
        return;
    }
    if (local == "cfRule") {
        // Clears any earlier rule first, so that children of a rule skipped for lack of a block
        // cannot attach to it.
        pending_.reset();
        if (!block_) return;
        Pending p;
        p.type = text_attr(pull, "type").value_or("");
        p.op = text_attr(pull, "operator");
        // Decoded like every other value: "R&amp;D" is R&D.
        p.text = text_attr(pull, "text");
        if (auto d = text_attr(pull, "dxfId")) p.dxf = digits(*d);
        if (auto r = text_attr(pull, "rank")) {
            auto v = digits(*r);
            // A rank that is missing, unreadable or too large for 32 bits leaves the default of
            // 10.
            if (v && *v <= std::numeric_limits<std::uint32_t>::max()) p.rank = static_cast<std::uint32_t>(*v);
        }
        // A missing attribute is nullopt and equals neither literal. So percent, bottom and
        // stopIfTrue are off unless "1" is written, and aboveAverage is on unless "0" is.
        p.percent = text_attr(pull, "percent") == std::optional<std::string>("1");
        p.bottom = text_attr(pull, "bottom") == std::optional<std::string>("1");
        p.above = text_attr(pull, "aboveAverage") != std::optional<std::string>("0");
        p.stop_if_true = text_attr(pull, "stopIfTrue") == std::optional<std::string>("1");
        p.range = *block_;
        pending_ = std::move(p);
        // An empty cfRule has no children to wait for. If an end event follows as well, finish
        // finds nothing pending and does nothing.
        if (empty) finish();
        return;
    }
    if (!pending_) return;
    if (local == "cfvo") {
        Cfvo c;
        c.type = text_attr(pull, "type").value_or("");
        // A value that is no number, such as a cell reference, stays none, and the stop's own
        // fallback applies in convert.
        if (auto v = text_attr(pull, "val")) c.value = decimal(trim(*v));
        pending_->cfvos.push_back(std::move(c));
    } else if (local == "color") {
        if (auto rgb = text_attr(pull, "rgb")) pending_->colors.push_back(read_rules_rgba(*rgb));
    } else if (local == "dataBar") {
        pending_->show_value = text_attr(pull, "showValue") != std::optional<std::string>("0");
    } else if (local == "iconSet") {
        pending_->icon_set = text_attr(pull, "iconSet").value_or("3Arrows");
    } else if (local == "formula") {
        // An empty formula element still adds an entry, so a second formula keeps index 1, where
        // convert looks for the upper bound. Only a non-empty one opens for text.
        pending_->formulas.emplace_back();
        pending_->in_formula = !empty;
    }
}

void ConditionalFormatReader::on_end(std::string_view local) {
    if (local == "conditionalFormatting") {
        block_.reset();
        more_ranges_.clear();
    }
    else if (local == "cfRule") finish();
    else if (local == "formula" && pending_) pending_->in_formula = false;
}

// Appends rather than assigns, so a formula whose text arrives in several events is joined: "1"
// then "0" gives "10".
void ConditionalFormatReader::on_text(const std::string& text) {
    // Text that is not UTF-8 is left out, as text that does not decode is.
    if (pending_ && pending_->in_formula && !pending_->formulas.empty() && platform::utf8_valid(text))
        pending_->formulas.back() += text;
}

void ConditionalFormatReader::finish() {
    if (!pending_) return;
    if (auto rule = convert(*pending_)) {
        // A fill, font or weight by the cell's own value applies to every
        // range of the block alike. A rule that compares a cell with its
        // range (ranks, averages, duplicates, scales, bars, icons) keeps to
        // the first range: its statistics are one range's.
        using K = Condition::Kind;
        const K kind = rule->condition.kind;
        // Ranks, averages, duplicates and uniques also carry a SolidEffect, so the effect type
        // alone does not tell them apart and the kinds are excluded by name.
        const bool own_value = std::holds_alternative<SolidEffect>(rule->effect) && kind != K::TopN &&
                               kind != K::BottomN && kind != K::AboveAverage && kind != K::BelowAverage &&
                               kind != K::Duplicate && kind != K::Unique;
        // Copied rather than moved because the loop below still reads the rule. The copies follow
        // it directly with the next ids: for "B2:C5 E2:E5" the first rule becomes 1 and 2, and the
        // next rule starts at 3.
        rules_.push_back(*rule);
        if (own_value)
            for (const CellRange& range : more_ranges_) {
                ConditionalRule copy = *rule;
                copy.id = next_id_++;
                copy.range = range;
                rules_.push_back(std::move(copy));
            }
    }
    pending_.reset();
}

std::optional<ConditionalRule> ConditionalFormatReader::convert(Pending& p) {
    // Other types, "min" among them, keep the default ScaleStop. Only a percentile without a
    // usable value falls back to 50; percent and num fall back to 0.
    auto stop = [](const Cfvo& c) {
        ScaleStop s;
        if (c.type == "max") s.kind = ScaleStop::Max;
        else if (c.type == "percentile") {
            s.kind = ScaleStop::Percentile;
            s.amount = clamped_amount(c.value, 50);
        } else if (c.type == "percent") {
            s.kind = ScaleStop::Percent;
            s.amount = clamped_amount(c.value, 0);
        } else if (c.type == "num") {
            s.kind = ScaleStop::Number;
            s.number = c.value.value_or(0.0);
        }
        return s;
    };
    // A dxf index that is missing or past the end of the table gives an effect without colours,
    // and the rule is still kept.
    auto solid = [&]() {
        SolidEffect e;
        if (p.dxf && *p.dxf < dxfs_.size()) {
            const xlsx::DxfEntry& d = dxfs_[*p.dxf];
            if (d.fill) e.fill = read_rules_rgba(*d.fill);
            if (d.font_color) e.font_color = read_rules_rgba(*d.font_color);
            e.bold = d.bold;
            e.italic = d.italic;
        }
        return e;
    };
    // The attribute wins whenever it is present, even when empty; the first formula is used only
    // when there is no attribute.
    auto rule_text = [&]() -> std::optional<std::string> {
        if (p.text) return *p.text;
        if (!p.formulas.empty()) return unquoted(p.formulas.front());
        return std::nullopt;
    };

    Condition c;
    RuleEffect effect = SolidEffect{};
    const std::string& t = p.type;
    if (t == "cellIs") {
        if (p.formulas.empty() || !p.op) return std::nullopt;
        const std::string& op = *p.op;
        // The first formula decides between number and text: 5 compares as a number, while "5" in
        // quotes does not parse as one and compares as text. Text supports only equal and
        // notEqual; other operators drop the rule.
        if (auto x = decimal(trim(p.formulas.front()))) {
            c.value = *x;
            if (op == "equal") c.kind = Condition::EqualToNumber;
            else if (op == "notEqual") c.kind = Condition::NotEqualToNumber;
            else if (op == "greaterThan") c.kind = Condition::GreaterThan;
            else if (op == "greaterThanOrEqual") c.kind = Condition::GreaterOrEqual;
            else if (op == "lessThan") c.kind = Condition::LessThan;
            else if (op == "lessThanOrEqual") c.kind = Condition::LessOrEqual;
            else if (op == "between" || op == "notBetween") {
                c.kind = op == "between" ? Condition::Between : Condition::NotBetween;
                // Ranges use lo and hi, so value goes back to zero. A missing or non-numeric
                // second bound repeats the first: between 5 alone tests 5 to 5.
                c.value = 0.0;
                c.lo = *x;
                std::optional<double> hi = p.formulas.size() > 1 ? decimal(trim(p.formulas[1])) : std::nullopt;
                c.hi = hi.value_or(*x);
            } else {
                return std::nullopt;
            }
        } else {
            c.text = string_formula_text(p.formulas.front());
            if (op == "equal") c.kind = Condition::TextEquals;
            else if (op == "notEqual") c.kind = Condition::TextNotEquals;
            else return std::nullopt;
        }
        effect = solid();
    } else if (t == "top10") {
        c.kind = p.bottom ? Condition::BottomN : Condition::TopN;
        c.n = p.rank;
        c.percent = p.percent;
        effect = solid();
    } else if (t == "containsText" || t == "notContainsText" || t == "beginsWith" || t == "endsWith") {
        auto text = rule_text();
        if (!text) return std::nullopt;
        c.kind = t == "containsText"      ? Condition::TextContains
                 : t == "notContainsText" ? Condition::TextNotContains
                 : t == "beginsWith"      ? Condition::TextStartsWith
                                          : Condition::TextEndsWith;
        c.text = std::move(*text);
        effect = solid();
    } else if (t == "containsBlanks" || t == "notContainsBlanks" || t == "containsErrors" || t == "aboveAverage" ||
               t == "duplicateValues" || t == "uniqueValues") {
        // aboveAverage is the one type not named in this chain; it falls through to the last two
        // cases, where the above flag picks the side.
        c.kind = t == "containsBlanks"      ? Condition::IsBlank
                 : t == "notContainsBlanks" ? Condition::IsNotBlank
                 : t == "containsErrors"    ? Condition::IsError
                 : t == "duplicateValues"   ? Condition::Duplicate
                 : t == "uniqueValues"      ? Condition::Unique
                 : p.above                  ? Condition::AboveAverage
                                            : Condition::BelowAverage;
        effect = solid();
    } else if (t == "dataBar") {
        // Bars, scales and icons have no test of their own, so their condition is simply that the
        // cell is not blank.
        c.kind = Condition::IsNotBlank;
        DataBarEffect bar;
        bar.color = p.colors.empty() ? RuleColor{0.3f, 0.5f, 0.8f, 1.0f} : p.colors.front();
        // The first cfvo is the lower end and the second the upper; a missing one becomes the
        // plain minimum or maximum of its end.
        bar.min = p.cfvos.empty() ? ScaleStop{ScaleStop::Min} : stop(p.cfvos[0]);
        bar.max = p.cfvos.size() < 2 ? ScaleStop{ScaleStop::Max} : stop(p.cfvos[1]);
        bar.gradient = false;
        bar.show_value = p.show_value;
        effect = bar;
    } else if (t == "colorScale") {
        c.kind = Condition::IsNotBlank;
        // Stops and colours are paired by position and the surplus of the longer list is ignored:
        // three cfvos with two colours give two stops. Fewer than two pairs make no scale.
        const std::size_t n = std::min(p.cfvos.size(), p.colors.size());
        if (n < 2) return std::nullopt;
        ColorScaleEffect scale;
        for (std::size_t i = 0; i < n; ++i) scale.stops.emplace_back(stop(p.cfvos[i]), p.colors[i]);
        effect = std::move(scale);
    } else if (t == "iconSet") {
        c.kind = Condition::IsNotBlank;
        const std::string name = p.icon_set.value_or("3Arrows");
        IconSetEffect icons;
        if (name == "3TrafficLights1" || name == "3TrafficLights2") icons.style = IconSetKind::ThreeTrafficLights;
        else if (name.starts_with('5')) icons.style = IconSetKind::FiveRating;
        effect = icons;
    } else {
        return std::nullopt;
    }
    ConditionalRule rule;
    // The id is taken only after every early return, so dropped rules leave no gaps in the
    // numbering.
    rule.id = next_id_++;
    rule.range = p.range;
    rule.condition = std::move(c);
    rule.effect = std::move(effect);
    rule.stop_if_true = p.stop_if_true;
    rule.enabled = true;
    return rule;
}

}  // namespace projectdef
