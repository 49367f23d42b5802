/*
 * Reads dates and formatted numbers from text and writes dates by a percent pattern. A date is a
 * count of days since 1970-01-01, with the time of day as its fraction. parse_plot_date tries its
 * readers from the strict ISO form to bare times and the first match wins, so the order of the
 * steps and of the layout tables decides how a text is read. format_date_pattern derives its
 * fields from the same day count through the calendar helpers above it.
 */
#include "plotdsl/scale/plot_dates.h"

#include <array>
#include <charconv>
#include <cmath>

#include "plotdsl/data/data_column.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

// Slash dates that end in the year are month first: 03/04/2024 is the 4th of March.
constexpr std::string_view kDateLayouts[] = {"%Y-%m-%d", "%Y/%m/%d", "%m/%d/%Y",
                                             "%d-%b-%Y", "%d %b %Y", "%B %d, %Y"};
constexpr std::string_view kDateTimeLayouts[] = {
    "%Y-%m-%dT%H:%M:%S%.f", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M:%S%.f",
    "%Y-%m-%d %H:%M:%S",    "%Y-%m-%dT%H:%M",    "%Y-%m-%d %H:%M"};
constexpr std::string_view kTimeLayouts[] = {"%H:%M:%S", "%H:%M"};

// A day has 86400 seconds, so day 1 with 43200 seconds gives 1.5. The integer parameter leaves
// whole seconds only.
double day_and_seconds(std::int64_t day, std::int64_t seconds) {
    return static_cast<double>(day) + static_cast<double>(seconds) / 86400.0;
}

}  // namespace

// By far the most common date text in a sheet, read without the general
// layout matcher; parse_plot_date sends any other text (including invalid
// dates) down the general road, where it gets the answer it would have had.
// The three checks are marked unlikely: left unmarked, GCC takes the day
// count after them for cold code and compiles its divisions by constants as
// hardware divides, which made them most of a million dates' reading.
std::optional<double> parse_iso_date(std::string_view text) {
    // The length is tested first, which keeps every index below inside the text.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') [[unlikely]] return std::nullopt;
    // A character below '0' wraps around to a large digit.
    const auto digit = [&](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(text[i])) - '0'; };
    const unsigned y0 = digit(0), y1 = digit(1), y2 = digit(2), y3 = digit(3);
    const unsigned m0 = digit(5), m1 = digit(6), d0 = digit(8), d1 = digit(9);
    if (y0 > 9 || y1 > 9 || y2 > 9 || y3 > 9 || m0 > 9 || m1 > 9 || d0 > 9 || d1 > 9) [[unlikely]] {
        return std::nullopt;
    }
    // Four digits keep the year inside the calendar.
    const unsigned year = y0 * 1000 + y1 * 100 + y2 * 10 + y3;
    const unsigned month = m0 * 10 + m1;
    const unsigned day = d0 * 10 + d1;
    // The day is held against its own month, so 2023-02-29 is refused here.
    if (day < 1 || day > sheetcore::days_in_month(year, month)) [[unlikely]] return std::nullopt;
    return static_cast<double>(sheetcore::civil_day_number(year, month, day));
}

std::optional<double> parse_plot_date(std::string_view text) {
    // This runs before the trim, so an ISO date with spaces around it is left to the layouts
    // below.
    if (auto day = parse_iso_date(text)) return day;
    text = sheetcore::trim(text);
    for (std::string_view layout : kDateLayouts) {
        if (auto d = sheetcore::parse_date_with_layout(text, layout)) {
            return static_cast<double>(sheetcore::days_since_epoch(*d));
        }
    }
    for (std::string_view layout : kDateTimeLayouts) {
        if (auto dt = sheetcore::parse_datetime_with_layout(text, layout)) {
            return day_and_seconds(sheetcore::days_since_epoch(dt->date), dt->seconds);
        }
    }
    // What remains for the timestamp reader is its RFC 3339 form with a zone:
    // its zone-less forms are the layouts above, which have failed.
    if (auto utc = sheetcore::parse_datetime_text(text)) {
        // Division truncates towards zero, so an instant before 1970 can leave negative seconds.
        // One second before the epoch gives day 0 and -1 seconds, which the correction turns into
        // day -1 and 86399 seconds.
        std::int64_t day = *utc / 86400;
        std::int64_t seconds = *utc % 86400;
        if (seconds < 0) {
            seconds += 86400;
            day -= 1;
        }
        return day_and_seconds(day, seconds);
    }
    for (std::string_view layout : kTimeLayouts) {
        if (auto t = sheetcore::parse_time_with_layout(text, layout)) {
            // A time without a date falls on day 0: 06:00 gives 0.25.
            return static_cast<double>(t->seconds) / 86400.0;
        }
    }
    return std::nullopt;
}

namespace {

constexpr std::string_view kCurrencySigns[] = {"$", "\xC2\xA3", "\xC2\xA5", "\xE2\x82\xAC",
                                               "\xE2\x82\xB9"};

// Removes one leading sign and tells whether it did; s is unchanged otherwise. The signs differ in
// byte length, so the comparison and the removal both go by sign.size().
bool strip_currency(std::string_view& s) {
    for (std::string_view sign : kCurrencySigns) {
        if (s.substr(0, sign.size()) == sign) {
            s.remove_prefix(sign.size());
            return true;
        }
    }
    return false;
}

}  // namespace

// Peels the text from the outside in: spaces, parentheses, sign, currency, magnitude letter, then
// commas. The order matters, since each step looks only at the ends the earlier ones have left.
// For example, ($1,234.5K) loses its parentheses, the dollar sign and the K, reads as 1234.5 and
// becomes -1234500.
std::optional<double> parse_formatted_number(std::string_view text) {
    std::string_view s = sheetcore::trim(text);
    if (s.empty()) return std::nullopt;
    bool negative = false;
    // Parentheses mark a negative amount, as in accounting. A minus inside them sets the same flag
    // again rather than cancelling it, so (-5) is still -5.
    if (s.size() >= 2 && s.front() == '(' && s.back() == ')') {
        s = s.substr(1, s.size() - 2);
        negative = true;
    }
    if (!s.empty() && s.front() == '-') {
        negative = true;
        s.remove_prefix(1);
    } else if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
    }
    // Each successful call shortens s, so the loop ends; repeated signs all go.
    while (strip_currency(s)) {
    }
    double multiplier = 1;
    if (!s.empty()) {
        switch (s.back()) {
            case 'k': case 'K': multiplier = 1e3; break;
            case 'm': case 'M': multiplier = 1e6; break;
            case 'b': case 'B': multiplier = 1e9; break;
            case 't': case 'T': multiplier = 1e12; break;
            default: break;
        }
        // A multiplier other than 1 also serves as the mark that a letter was found and must be
        // removed.
        if (multiplier != 1) s.remove_suffix(1);
    }
    bool has_digit = false;
    std::string digits;
    digits.reserve(s.size());
    for (char c : s) {
        // Commas are dropped wherever they stand, without a check of the grouping: 1,23 reads as
        // 123.
        if (c == ',') continue;
        has_digit = has_digit || (c >= '0' && c <= '9');
        digits += c;
    }
    // Words without a digit, such as nan, stop here and never reach the literal reader.
    if (!has_digit) return std::nullopt;
    const std::optional<double> number = read_decimal_literal(digits);
    if (!number) return std::nullopt;
    const double value = multiplier * *number;
    return negative ? -value : value;
}

namespace {

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};
// The order must match weekday_from_monday, whose result is the index.
constexpr std::array<std::string_view, 7> kWeekdayNames = {
    "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};

// Rounds down where the built-in division rounds towards zero: -1 by 7 gives -1, not 0. With it
// floor_mod(-1, 7) is 6, so days and years before the epoch or year 0 land in the right week,
// century and era.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) { return a - floor_div(a, b) * b; }

std::int64_t day_number(std::int64_t year, std::uint32_t month, std::uint32_t day) {
    // Proleptic Gregorian day count (days since 1970-01-01).
    const std::int64_t y = year - (month <= 2);
    const std::int64_t era = floor_div(y, 400);
    const std::int64_t yoe = y - era * 400;
    // Months counted from March: March is 0 and February 11. The next line turns that into the
    // days before the month, 31 for April: (153 + 2) / 5.
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 400 years have 146097 days, and 719468 days lie between 1 March of year 0 and the epoch. For
    // 1970-01-01 the era is 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + doe - 719468;
}

// Monday 0 ... Sunday 6; 1970-01-01 was a Thursday.
std::int64_t weekday_from_monday(std::int64_t days) { return floor_mod(days + 3, 7); }

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// ISO 8601 week-numbering year and week.
void iso_week(std::int64_t year, std::int64_t days, std::int64_t& iso_year, std::int64_t& week) {
    const std::int64_t ordinal = days - day_number(year, 1, 1) + 1;  // 1-based
    const std::int64_t weekday = weekday_from_monday(days) + 1;      // 1..7
    // The week is numbered by its Thursday. Friday 2021-01-01 has ordinal 1 and weekday 5, so 6 /
    // 7 gives week 0, which the branch below turns into week 53 of 2020.
    week = (ordinal - weekday + 10) / 7;
    iso_year = year;
    auto weeks_in = [](std::int64_t y) {
        const std::int64_t jan1 = weekday_from_monday(day_number(y, 1, 1));
        // A year has 53 weeks when it begins on a Thursday, or on a Wednesday in a leap year.
        return (jan1 == 3 || (jan1 == 2 && is_leap(y))) ? 53 : 52;
    };
    if (week < 1) {
        iso_year = year - 1;
        week = weeks_in(iso_year);
    } else if (week > weeks_in(year)) {
        // The last days of December can belong to the next year: Monday 2024-12-30 computes as
        // week 53, but 2024 has only 52, so it is week 1 of 2025.
        iso_year = year + 1;
        week = 1;
    }
}

// Zero and Space hold the very character that number() writes as filler; None is only a mark and
// is never written.
enum class Pad : char { Zero = '0', Space = ' ', None = '-' };

void number(std::string& out, std::int64_t v, int width, Pad pad) {
    char buf[24];
    const bool negative = v < 0;
    // Negating as unsigned also works for the smallest 64-bit value, whose magnitude does not fit
    // the signed type.
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(v)
                                             : static_cast<std::uint64_t>(v);
    const std::size_t n = static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, magnitude).ptr - buf);
    if (negative) out += '-';
    // The width counts digits without the sign: -5 at width 2 gives -05.
    if (pad != Pad::None && n < static_cast<std::size_t>(width)) {
        out.append(static_cast<std::size_t>(width) - n, static_cast<char>(pad));
    }
    out.append(buf, n);
}

// %Y: at least four digits; years outside 0..9999 carry their sign.
void full_year(std::string& out, std::int64_t year, Pad pad) {
    // The sign is written here and the year made positive, so the padding covers four digits: -44
    // gives -0044.
    if (year > 9999) out += '+';
    if (year < 0) {
        out += '-';
        year = -year;
    }
    number(out, year, 4, pad);
}

}  // namespace

// Walks the pattern once, copying plain characters and expanding each percent field. An incomplete
// or unknown field fails the whole call, and the text built so far is dropped.
std::optional<std::string> format_date_pattern(const sheetcore::CivilDate& date,
                                               std::string_view pattern) {
    const std::int64_t year = date.year;
    const std::int64_t days = day_number(year, date.month, date.day);
    const std::int64_t yday = days - day_number(year, 1, 1);  // 0-based
    const std::int64_t monday0 = weekday_from_monday(days);
    const std::int64_t sunday0 = (monday0 + 1) % 7;
    const std::string_view month = kMonthNames[(date.month - 1) % 12];
    const std::string_view weekday = kWeekdayNames[static_cast<std::size_t>(monday0)];

    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c != '%') {
            out += c;
            continue;
        }
        if (++i >= pattern.size()) return std::nullopt;
        // A flag overrides the padding that the field's letter would use: for the 5th, %d gives
        // 05, %-d gives 5 and %_d a space and 5.
        std::optional<Pad> flag;
        if (pattern[i] == '-' || pattern[i] == '_' || pattern[i] == '0') {
            flag = pattern[i] == '-' ? Pad::None : pattern[i] == '_' ? Pad::Space : Pad::Zero;
            if (++i >= pattern.size()) return std::nullopt;
        }
        auto pad = [&](Pad fallback) { return flag.value_or(fallback); };
        switch (pattern[i]) {
            case 'Y': full_year(out, year, pad(Pad::Zero)); break;
            // Rounding down keeps century and two-digit year consistent before year 0: -44 splits
            // into -1 and 56, and -1 * 100 + 56 is -44 again.
            case 'C': number(out, floor_div(year, 100), 2, pad(Pad::Zero)); break;
            case 'y': number(out, floor_mod(year, 100), 2, pad(Pad::Zero)); break;
            case 'm': number(out, date.month, 2, pad(Pad::Zero)); break;
            case 'b':
            case 'h': out += month.substr(0, 3); break;
            case 'B': out += month; break;
            case 'd': number(out, date.day, 2, pad(Pad::Zero)); break;
            case 'e': number(out, date.day, 2, pad(Pad::Space)); break;
            case 'j': number(out, yday + 1, 3, pad(Pad::Zero)); break;
            case 'a': out += weekday.substr(0, 3); break;
            case 'A': out += weekday; break;
            case 'u': number(out, monday0 + 1, 1, pad(Pad::Zero)); break;
            case 'w': number(out, sunday0, 1, pad(Pad::Zero)); break;
            // Counts the Sundays up to this date, so days before the year's first Sunday are in
            // week 0; W does the same with Mondays. Monday 2024-01-01 gives U = 6 / 7 = 00 and W =
            // 7 / 7 = 01.
            case 'U': number(out, (yday + 7 - sunday0) / 7, 2, pad(Pad::Zero)); break;
            case 'W': number(out, (yday + 7 - monday0) / 7, 2, pad(Pad::Zero)); break;
            case 'G':
            case 'g':
            case 'V': {
                std::int64_t iso_year = 0;
                std::int64_t week = 0;
                // The ISO year can differ from the calendar year near New Year, so V belongs with
                // G or g and not with Y.
                iso_week(year, days, iso_year, week);
                if (pattern[i] == 'G') full_year(out, iso_year, pad(Pad::Zero));
                if (pattern[i] == 'g') number(out, floor_mod(iso_year, 100), 2, pad(Pad::Zero));
                if (pattern[i] == 'V') number(out, week, 2, pad(Pad::Zero));
                break;
            }
            case 'D':
            case 'x':
                // The composite fields D, x, F and v use fixed padding, so a flag before them is
                // accepted but changes nothing.
                number(out, date.month, 2, Pad::Zero);
                out += '/';
                number(out, date.day, 2, Pad::Zero);
                out += '/';
                number(out, floor_mod(year, 100), 2, Pad::Zero);
                break;
            case 'F':
                full_year(out, year, Pad::Zero);
                out += '-';
                number(out, date.month, 2, Pad::Zero);
                out += '-';
                number(out, date.day, 2, Pad::Zero);
                break;
            case 'v':
                number(out, date.day, 2, Pad::Space);
                out += '-';
                out += month.substr(0, 3);
                out += '-';
                full_year(out, year, Pad::Zero);
                break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case '%': out += '%'; break;
            default: return std::nullopt;
        }
    }
    return out;
}

}  // namespace plotdsl
