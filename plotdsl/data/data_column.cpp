/*
 * Reads texts as decimal numbers and turns a column of any stored kind into a list of numbers or
 * of optional texts. Filtering and facet levels both go through the text view and treat a missing
 * entry as the empty text, so a level taken from a column selects the rows it came from. The
 * number view sends texts through the literal reader, which refuses a text as a whole rather than
 * reading its leading part. Both views return new lists and leave the column unchanged.
 */
#include "plotdsl/data/data_column.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "plotdsl/draw/number_text.h"
#include "sheetcore/dates.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

std::size_t DataColumn::size() const {
    return std::visit([](const auto& v) { return v.size(); }, values);
}

DataColumn number_column(std::vector<double> values) { return DataColumn{std::move(values)}; }
DataColumn text_column(DataColumn::Texts values) { return DataColumn{std::move(values)}; }

namespace {

// Takes the sign off first and applies it to the result, so "-1.5e2" is parsed as 1.5e2 and
// returned as -150.
template <class Float>
std::optional<Float> read_literal(std::string_view text) {
    std::string_view body = text;
    bool negative = false;
    if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    constexpr Float kInf = std::numeric_limits<Float>::infinity();
    const std::string lower = sheetcore::ascii_lowercase(body);
    if (lower == "inf" || lower == "infinity") return negative ? -kInf : kInf;
    // The sign is dropped here: "-nan" and "nan" give the same value.
    if (lower == "nan") return std::numeric_limits<Float>::quiet_NaN();
    // from_chars takes no sign, so the literal's shape is checked here and
    // only digits, one point and an exponent reach it.
    if (body.empty() || !(std::isdigit(static_cast<unsigned char>(body.front())) || body.front() == '.')) {
        // An empty body, a second sign as in "+-5" and a leading space all end here.
        return std::nullopt;
    }
    Float value = 0;
    const auto [end, error] =
        std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Checked before the error code: on a range error from_chars still sets the end past the
    // literal, so "1e400x" is refused while "1e400" goes on. A lone "." matches nothing and is
    // refused here too.
    if (end != body.data() + body.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as infinity and underflow as zero, the nearest
        // values.
        std::size_t e = body.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && body.find('-', e) != std::string_view::npos;
        value = tiny ? Float(0) : kInf;
    } else if (error != std::errc()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

}  // namespace

std::optional<double> read_decimal_literal(std::string_view text) { return read_literal<double>(text); }

// Parsed straight to float, since going through double would round twice and could miss the
// nearest float.
std::optional<float> read_decimal_literal_f32(std::string_view text) { return read_literal<float>(text); }

void DataFrame::insert(std::string name, DataColumn column) {
    // The size is read before the column is moved from. Only a count of 0 is replaced: inserting
    // columns of 0, 3 and 5 entries leaves the count at 0, 3 and 3.
    if (row_count == 0) row_count = column.size();
    columns.insert(std::move(name), std::move(column));
}

DataFrame DataFrame::filter_by_text(std::string_view column, std::string_view level) const {
    const DataColumn* key = find(column);
    if (!key) return *this;
    std::vector<bool> keep;
    keep.reserve(key->size());
    for (const auto& text : key->to_strings()) keep.push_back(text ? *text == level : level.empty());

    DataFrame out;
    bool counted = false;
    for (const auto& [name, values] : columns) {
        DataColumn kept = std::visit(
            [&](const auto& entries) {
                // The same vector type as the source, so the result lands in the same variant
                // alternative and the column keeps its kind.
                std::decay_t<decltype(entries)> picked;
                // Columns may differ in length from the key column. With a key of 3 rows, a column
                // of 5 entries loses its last two whatever the level, and one of 2 entries is read
                // only to its end.
                const std::size_t n = std::min(entries.size(), keep.size());
                for (std::size_t i = 0; i < n; ++i) {
                    if (keep[i]) picked.push_back(entries[i]);
                }
                return DataColumn{std::move(picked)};
            },
            values.values);
        // A column that kept nothing leaves the count to the next one; when none keeps a row, the
        // count stays 0.
        if (!counted && kept.size() > 0) {
            out.row_count = kept.size();
            counted = true;
        }
        out.columns.insert(name, std::move(kept));
    }
    return out;
}

std::vector<std::string> facet_levels(const DataFrame& frame, const std::optional<std::string>& column) {
    const DataColumn* values = column ? frame.find(*column) : nullptr;
    if (!values || values->size() == 0) return {"All"};
    // Facet variables have few levels: a linear search per row is enough.
    std::vector<std::string> levels;
    for (const auto& text : values->to_strings()) {
        // The view points into the temporary list, which lives until the loop ends; emplace_back
        // copies the text, so the returned levels don't depend on it.
        const std::string_view level = text ? std::string_view(*text) : std::string_view();
        if (std::find(levels.begin(), levels.end(), level) == levels.end()) levels.emplace_back(level);
    }
    return levels;
}

std::vector<double> DataColumn::to_numbers() const {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    if (const auto* v = std::get_if<Numbers>(&values)) return *v;
    std::vector<double> out;
    out.reserve(size());
    if (const auto* v = std::get_if<Texts>(&values)) {
        for (const auto& t : *v) out.push_back(t ? read_decimal_literal(*t).value_or(kNaN) : kNaN);
    } else if (const auto* v = std::get_if<Bools>(&values)) {
        for (std::uint8_t b : *v) out.push_back(b == 0 ? 0.0 : b == 1 ? 1.0 : kNaN);
    } else if (const auto* v = std::get_if<Dates>(&values)) {
        for (const auto& d : *v) out.push_back(d.value_or(kNaN));
    }
    return out;
}

namespace {

// The calendar date of the whole days of a day number (cut towards zero,
// NaN as 0, saturating); absent outside the calendar.
std::optional<std::string> date_text(double day) {
    double whole = std::isnan(day) ? 0.0 : std::trunc(day);
    // The range is tested before the cast because converting a double that int64 can't hold is
    // undefined; infinities are turned away here as well.
    if (whole < -2147483648.0 || whole > 2147483647.0) return std::nullopt;
    const auto days = static_cast<std::int64_t>(whole);
    if (!sheetcore::date_from_days(days)) return std::nullopt;
    return sheetcore::format_date(days);
}

}  // namespace

DataColumn::Texts DataColumn::to_strings() const {
    Texts out;
    out.reserve(size());
    if (const auto* v = std::get_if<Numbers>(&values)) {
        // A NaN becomes the present text "NaN", not an absent entry, so filtering a number column
        // by the empty level doesn't select its NaN rows.
        for (double x : *v) out.push_back(shortest_decimal(x));
    } else if (const auto* v = std::get_if<Texts>(&values)) {
        return *v;
    } else if (const auto* v = std::get_if<Bools>(&values)) {
        for (std::uint8_t b : *v) {
            if (b == 1) {
                out.emplace_back("true");
            } else if (b == 0) {
                out.emplace_back("false");
            } else {
                out.emplace_back();
            }
        }
    } else if (const auto* v = std::get_if<Dates>(&values)) {
        for (const auto& d : *v) out.push_back(d ? date_text(*d) : std::nullopt);
    }
    return out;
}

}  // namespace plotdsl
