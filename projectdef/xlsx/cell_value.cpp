/*
 * Decides whether a cell's text can be written as a typed value by converting it and then
 * comparing the reader's text for that value with the original. classify_cell_text picks the
 * converters to try from the stored type, or from the text itself when no type settles it. A
 * converter that fails or does not match exactly yields nothing, and the cell ends up as text.
 */
#include "projectdef/xlsx/cell_value.h"

#include <charconv>
#include <cmath>

#include "projectdef/metadata/cell_text.h"
#include "sheetcore/dates.h"

namespace projectdef {

namespace {

std::optional<double> parse_float(std::string_view text) {
    double v = 0.0;
    auto res = std::from_chars(text.data(), text.data() + text.size(), v);
    // The whole text must be consumed, so "12abc" fails. from_chars also accepts "inf" and "nan",
    // which the finiteness test turns away.
    if (res.ec != std::errc() || res.ptr != text.data() + text.size() || !std::isfinite(v)) return std::nullopt;
    return v;
}

std::optional<CellKind> as_bool(std::string_view text) {
    if (text == "true" || text == "false") {
        CellKind k;
        k.kind = CellKind::Bool;
        k.boolean = text == "true";
        return k;
    }
    return std::nullopt;
}

std::optional<CellKind> as_number(std::string_view text) {
    auto v = parse_float(text);
    // "1.5" and "1.50" parse to the same double, which has one text, so at most one of the two
    // spellings can become a number.
    if (!v || exact_number_text(*v) != text) return std::nullopt;
    CellKind k;
    k.kind = CellKind::Number;
    k.number = *v;
    return k;
}

// The 1900-system serial of an ISO date, when it is at least 1.
std::optional<double> date_serial_of(std::string_view text) {
    auto days = sheetcore::parse_iso_date(text);
    if (!days) return std::nullopt;
    double d = *days;
    // Days count from 1970-01-01, serial 25569. The 1900 system has a serial 60 for a 29 February
    // 1900 that never existed, so earlier dates shift by one: day -25508 (1 March 1900) gives 61,
    // day -25509 gives 59.
    double serial = d + (d < -25508 ? 25568.0 : 25569.0);
    if (serial < 1.0) return std::nullopt;
    return serial;
}

std::optional<CellKind> as_serial(std::string_view text) {
    std::optional<double> serial;
    std::uint16_t id = 0;
    if (text.size() == 10 && text[4] == '-' && text[7] == '-') {
        serial = date_serial_of(text);
        id = 14;
    } else if (text.size() > 15 && text[4] == '-' && text[7] == '-' && (text[10] == 'T' || text[10] == ' ')) {
        auto date = date_serial_of(text.substr(0, 10));
        auto ms = sheetcore::parse_time_of_day(text.substr(11));
        // The time is a fraction of a day: noon is 43,200,000 ms and adds 0.5. Both halves must
        // parse, or the text stays a string.
        if (date && ms) serial = *date + *ms / 86'400'000.0;
        id = 22;
    } else if ((text.size() == 8 && text[2] == ':' && text[5] == ':') || (text.size() == 5 && text[2] == ':')) {
        if (auto ms = sheetcore::parse_time_of_day(text)) serial = *ms / 86'400'000.0;
        id = 21;
    }
    if (!serial || serial_to_cell_text(*serial) != text) return std::nullopt;
    CellKind k;
    k.kind = CellKind::Serial;
    k.number = *serial;
    k.format_id = id;
    return k;
}

}  // namespace

CellKind classify_cell_text(std::string_view text, std::optional<CellValueType> type) {
    if (text.empty()) return CellKind::text();
    // A stored type other than Formula is binding: "12" typed as Bool becomes text, not a number.
    // Formula results and untyped cells fall through to the guesses below.
    if (type && *type != CellValueType::Formula) {
        std::optional<CellKind> k;
        if (*type == CellValueType::Number) k = as_number(text);
        if (*type == CellValueType::Bool) k = as_bool(text);
        return k.value_or(CellKind::text());
    }
    if (auto k = as_bool(text)) return *k;
    if (!((text[0] >= '0' && text[0] <= '9') || text[0] == '-')) return CellKind::text();
    if (auto k = as_number(text)) return *k;
    if (auto k = as_serial(text)) return *k;
    return CellKind::text();
}

bool reads_back(std::string_view text, double value, bool date_format) {
    return (date_format ? serial_to_cell_text(value) : exact_number_text(value)) == text;
}

}  // namespace projectdef
