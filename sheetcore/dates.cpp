// Civil-date arithmetic and date/time texts.
#include "sheetcore/dates.h"
#include "sheetcore/text_space.h"

#include "sheetcore/ascii.h"
#include "sheetcore/saturating.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cmath>
#include <limits>

namespace sheetcore {

namespace {

// Counts from 0000-03-01, so the leap day falls at the end of each counted year and month lengths
// follow one linear formula. Day 0 becomes 719468: era 4, day 135080 of the era, year 369 of the
// era, day 306 of the March-based year, month slot 10, hence January 1, 1970.
CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    // An era is 400 years or 146097 days. Division truncates toward zero, so negative inputs are
    // shifted first; this keeps doe within 0..146096 for dates before year 0.
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Takes out the leap days passed so far before dividing by 365, which gives a year of the era
    // in 0..399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Month slots start at March as 0; 153 is the number of days in five consecutive months from
    // March, and the same constant gives the first day of the slot on the next line.
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the counted year that began the March before, so the civil
    // year is one higher.
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilDate{static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m),
                     static_cast<std::uint32_t>(d)};
}

// Years 0..9999 print as four plain digits. Others carry a sign, as in "+10000-01-01" or
// "-0001-12-31"; the width of 5 in that format includes the sign.
void append_date(std::string& out, const CivilDate& d) {
    if (d.year >= 0 && d.year <= 9999) {
        fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}", d.year, d.month, d.day);
    } else {
        fmt::format_to(std::back_inserter(out), "{:+05}-{:02}-{:02}", d.year, d.month, d.day);
    }
}

// Rounds toward negative infinity, where C++ division rounds toward zero. With b = 86400, second
// -1 gives day -1 rather than day 0, so the time of day left over is 86399 and not negative.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

// These tie the year limits to the day limits: make_date checks years and date_from_days checks
// day numbers, and both must accept the same dates. Changing one pair of constants without the
// other stops the build.
static_assert(civil_day_number(kMinYear, 1, 1) == kMinDay);
static_assert(civil_day_number(kMaxYear, 12, 31) == kMaxDay);
static_assert(civil_day_number(1970, 1, 1) == 0);

// Month is checked before day because days_in_month is called with it. The arguments are 64-bit so
// that parsed numbers can be tested before they are narrowed.
std::optional<CivilDate> make_date(std::int64_t year, std::int64_t month, std::int64_t day) {
    if (year < kMinYear || year > kMaxYear) return std::nullopt;
    if (month < 1 || month > 12) return std::nullopt;
    if (day < 1 || day > days_in_month(year, static_cast<std::uint32_t>(month))) {
        return std::nullopt;
    }
    return CivilDate{static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month),
                     static_cast<std::uint32_t>(day)};
}

std::int32_t days_since_epoch(CivilDate date) {
    return static_cast<std::int32_t>(civil_day_number(date.year, date.month, date.day));
}

// Inverse of days_since_epoch within the supported range; the range test comes first, so
// civil_from_days never sees a day outside it.
std::optional<CivilDate> date_from_days(std::int64_t days) {
    if (days < kMinDay || days > kMaxDay) return std::nullopt;
    return civil_from_days(days);
}

// Treats the value as UTC and drops dt.nanos, so fractions and the extra second of a leap second
// are lost here.
std::int64_t seconds_since_epoch(const NaiveDateTime& dt) {
    return static_cast<std::int64_t>(days_since_epoch(dt.date)) * 86400 + dt.seconds;
}

// Uses floor division so that instants before 1970 get the right day: -1 becomes 1969-12-31 with
// 86399 seconds. The nanoseconds are zero, and a caller that wants to keep a fraction must put it
// back, as add_interval does.
std::optional<NaiveDateTime> datetime_from_seconds(std::int64_t seconds) {
    std::int64_t day = floor_div(seconds, 86400);
    auto date = date_from_days(day);
    if (!date) return std::nullopt;
    return NaiveDateTime{*date, static_cast<std::uint32_t>(seconds - day * 86400), 0};
}

std::string format_date(std::int64_t days) {
    auto date = date_from_days(days);
    // A day outside the supported range yields the spreadsheet error text instead of a date, so
    // callers get a printable string in either case.
    if (!date) return "#NUM!";
    std::string out;
    out.reserve(12);
    append_date(out, *date);
    return out;
}

// Milliseconds are cut off, not rounded: 45015250 prints as "12:30:15". Hours are not reduced
// modulo 24, so 86400000 prints as "24:00:00".
std::string format_time_of_day(std::uint32_t ms) {
    std::uint32_t hours = ms / 3600000;
    std::uint32_t minutes = (ms / 1000 % 3600) / 60;
    std::uint32_t seconds = ms / 1000 % 60;
    return fmt::format("{:02}:{:02}:{:02}", hours, minutes, seconds);
}

std::string format_timestamp(std::int64_t seconds) {
    std::int64_t day = floor_div(seconds, 86400);
    auto date = date_from_days(day);
    if (!date) return "#NUM!";
    // Lies in 0..86399 even for negative input because day was rounded down; second -1 prints as
    // "1969-12-31T23:59:59Z".
    std::int64_t sod = seconds - day * 86400;
    std::string out;
    out.reserve(24);
    append_date(out, *date);
    fmt::format_to(std::back_inserter(out), "T{:02}:{:02}:{:02}Z", sod / 3600, sod % 3600 / 60,
                   sod % 60);
    return out;
}

// Converts to the 1900-based spreadsheet serial, which counts a February 29, 1900 that never
// existed. Day -25509 (1900-02-28) gives 59 and day -25508 gives 61, so serial 60 is not produced.
// Day 0 gives 25569.
double date_serial(std::int64_t days) {
    // 1900-03-01 is day -25,508; earlier dates sit before the phantom leap day.
    return static_cast<double>(days >= -25508 ? days + 25569 : days + 25568);
}

// ---- Text helpers ----------------------------------------------------------

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

bool starts_with(std::string_view s, std::string_view prefix) {
    // substr clamps the length, so a text shorter than the prefix simply compares unequal.
    return s.substr(0, prefix.size()) == prefix;
}

}  // namespace


// ---- The layout matcher ------------------------------------------------------

namespace {

// The scanning and resolving functions below return an optional of this type in which an empty
// result means success. A test such as `if (auto e = ...)` is therefore the failure branch.
enum class LayoutError : std::uint8_t {
    OutOfRange,
    Impossible,
    NotEnough,
    Invalid,
    TooShort,
    TooLong,
    BadFormat,
};

const char* layout_message(LayoutError e) {
    switch (e) {
        case LayoutError::OutOfRange: return "input is out of range";
        case LayoutError::Impossible: return "no possible date and time matching input";
        case LayoutError::NotEnough: return "input is not enough for unique date and time";
        case LayoutError::Invalid: return "input contains invalid characters";
        case LayoutError::TooShort: return "premature end of input";
        case LayoutError::TooLong: return "trailing input";
        case LayoutError::BadFormat: return "bad or unsupported format string";
    }
    return "";
}

// The fields a layout has read so far. Each may be set once; setting it again
// to another value is a contradiction.
struct Fields {
    std::optional<std::int64_t> year;
    // Kept apart from the full year until resolve_date, which either picks a century for it or
    // checks it against the full year.
    std::optional<std::int64_t> year_mod_100;
    std::optional<std::int64_t> month;
    std::optional<std::int64_t> day;
    std::optional<std::int64_t> hour;
    std::optional<std::int64_t> minute;
    std::optional<std::int64_t> second;
    // Set by "%.f" alone, and only when the text really holds a fraction; an unset value differs
    // from zero in resolve_time.
    std::optional<std::int64_t> nanosecond;
};

// The range is tested before the contradiction, so month 13 is OutOfRange even if a month was
// already read. Repeating the same value is accepted.
std::optional<LayoutError> set_field(std::optional<std::int64_t>& field, std::int64_t value,
                                     std::int64_t lo, std::int64_t hi) {
    if (value < lo || value > hi) return LayoutError::OutOfRange;
    if (field && *field != value) return LayoutError::Impossible;
    field = value;
    return std::nullopt;
}

// Reads min..max ASCII digits from the front of `s`.
std::optional<LayoutError> scan_number(std::string_view& s, std::size_t min, std::size_t max,
                                       std::int64_t& out) {
    // Running out of text counts as TooShort, while a non-digit within the first `min` characters
    // counts as Invalid. On any error `s` and `out` are left as they were.
    if (s.size() < min) return LayoutError::TooShort;
    std::int64_t n = 0;
    std::size_t i = 0;
    for (; i < s.size() && i < max; ++i) {
        if (!is_ascii_digit(s[i])) {
            if (i < min) return LayoutError::Invalid;
            break;
        }
        const int digit = s[i] - '0';
        // Tests before multiplying, since signed overflow is undefined. It matters for signed
        // years, where the number of digits has no limit.
        if (n > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return LayoutError::OutOfRange;
        }
        n = n * 10 + digit;
    }
    s.remove_prefix(i);
    out = n;
    return std::nullopt;
}

// Nanoseconds of up to nine fraction digits; further digits are skipped.
std::optional<LayoutError> scan_fraction(std::string_view& s, std::int64_t& nanos) {
    const std::size_t before = s.size();
    std::int64_t v = 0;
    if (auto e = scan_number(s, 1, 9, v)) return e;
    // Indexed by the number of digits consumed: ".5" reads v = 5 from one digit and 5 * 100000000
    // gives 500000000 ns. Slot 0 only fills the table, as scan_number demands at least one digit.
    static constexpr std::int64_t scale[] = {1,         100000000, 10000000, 1000000, 100000,
                                             10000,     1000,      100,      10,      1};
    nanos = v * scale[before - s.size()];
    while (!s.empty() && is_ascii_digit(s.front())) s.remove_prefix(1);
    return std::nullopt;
}

// Entries must stay lower case, since scan_month_name lowers the input and not the table. Both
// tables share one index, month minus one.
constexpr std::array<std::string_view, 12> kMonthShort = {
    "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
// The rest of each full month name after its abbreviation.
constexpr std::array<std::string_view, 12> kMonthRest = {
    "uary", "ruary", "ch", "il", "", "e", "y", "ust", "tember", "ober", "ember", "ember"};

std::optional<LayoutError> scan_month_name(std::string_view& s, bool allow_long,
                                           std::int64_t& month) {
    if (s.size() < 3) return LayoutError::TooShort;
    std::size_t m = 0;
    for (; m < 12; ++m) {
        const std::string_view name = kMonthShort[m];
        if (ascii_lower(s[0]) == name[0] && ascii_lower(s[1]) == name[1] &&
            ascii_lower(s[2]) == name[2]) {
            break;
        }
    }
    if (m == 12) return LayoutError::Invalid;
    s.remove_prefix(3);
    // The long form is optional even when allowed, so "Mar" and "March" both match. A partial name
    // such as "Marc" consumes only "Mar" and leaves the "c" for the rest of the layout to reject.
    if (allow_long) {
        const std::string_view rest = kMonthRest[m];
        if (s.size() >= rest.size() && ascii_lowercase(s.substr(0, rest.size())) == rest) {
            s.remove_prefix(rest.size());
        }
    }
    month = static_cast<std::int64_t>(m) + 1;
    return std::nullopt;
}

// Classifies characters of the layout only; white space in the text is skipped by trim_start.
bool is_format_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Reads `s` through `layout` into `f`; the whole text must be consumed.
std::optional<LayoutError> match_layout(std::string_view s, std::string_view layout, Fields& f) {
    std::size_t i = 0;
    while (i < layout.size()) {
        const char c = layout[i];
        // A run of white space in the layout matches any amount in the text, including none, so
        // "%B %d, %Y" also reads "March 5,2024".
        if (is_format_space(c)) {
            while (i < layout.size() && is_format_space(layout[i])) ++i;
            s = trim_start(s);
            continue;
        }
        // Literal text must match exactly, including case: the "T" in a date-time layout does not
        // accept "t".
        if (c != '%') {
            std::size_t j = i;
            while (j < layout.size() && layout[j] != '%' && !is_format_space(layout[j])) ++j;
            const std::string_view literal = layout.substr(i, j - i);
            if (s.size() < literal.size()) return LayoutError::TooShort;
            if (!starts_with(s, literal)) return LayoutError::Invalid;
            s.remove_prefix(literal.size());
            i = j;
            continue;
        }
        // A "%" with nothing after it is a fault of the layout. Such faults surface only when
        // matching gets that far, so an earlier mismatch in the text is reported instead.
        if (i + 1 >= layout.size()) return LayoutError::BadFormat;
        const char spec = layout[i + 1];
        i += 2;
        std::optional<LayoutError> err;
        std::int64_t v = 0;
        switch (spec) {
            case 'Y': {
                s = trim_start(s);
                // With a sign the year may have any number of digits. Without one it stops after
                // four, so that digits following directly are left for the next field.
                if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
                    const bool negative = s.front() == '-';
                    s.remove_prefix(1);
                    if ((err = scan_number(s, 1, std::string_view::npos, v))) return err;
                    if (negative) v = -v;
                } else if ((err = scan_number(s, 1, 4, v))) {
                    return err;
                }
                // The 32-bit bounds are wider than the supported years; make_date applies the real
                // limits later.
                err = set_field(f.year, v, std::numeric_limits<std::int32_t>::min(),
                                std::numeric_limits<std::int32_t>::max());
                break;
            }
            // Takes up to two digits and picks no century here.
            case 'y':
                s = trim_start(s);
                if ((err = scan_number(s, 1, 2, v))) return err;
                err = set_field(f.year_mod_100, v, 0, 99);
                break;
            case 'm':
            case 'd':
            case 'H':
            case 'M':
            case 'S': {
                // One digit is enough and leading white space is skipped, so "2024-3-5" matches
                // "%Y-%m-%d" just as "2024-03-05" does.
                s = trim_start(s);
                if ((err = scan_number(s, 1, 2, v))) return err;
                switch (spec) {
                    case 'm': err = set_field(f.month, v, 1, 12); break;
                    case 'd': err = set_field(f.day, v, 1, 31); break;
                    case 'H': err = set_field(f.hour, v, 0, 23); break;
                    case 'M': err = set_field(f.minute, v, 0, 59); break;
                    // 60 is let through for leap seconds, which resolve_time then folds into
                    // second 59.
                    default: err = set_field(f.second, v, 0, 60); break;
                }
                break;
            }
            case 'b':
            case 'h':
            case 'B':
                // Only %B accepts the full month name; %b and %h stop after three letters, so
                // "March" leaves "ch" behind.
                if ((err = scan_month_name(s, spec == 'B', v))) return err;
                err = set_field(f.month, v, 1, 12);
                break;
            case '.':
                if (i >= layout.size() || layout[i] != 'f') return LayoutError::BadFormat;
                ++i;
                // The fraction is optional: without a point nothing is read and the field stays
                // unset. Once a point is there, at least one digit must follow.
                if (!s.empty() && s.front() == '.') {
                    s.remove_prefix(1);
                    if ((err = scan_fraction(s, v))) return err;
                    err = set_field(f.nanosecond, v, 0, 999999999);
                }
                break;
            case '%':
                if (s.empty()) return LayoutError::TooShort;
                if (s.front() != '%') return LayoutError::Invalid;
                s.remove_prefix(1);
                break;
            default: return LayoutError::BadFormat;
        }
        // Catches the set_field results of the cases above; scanning errors have already returned.
        if (err) return err;
    }
    // A layout must account for the whole text, which is what lets callers try layouts in turn
    // without accepting a mere prefix.
    if (!s.empty()) return LayoutError::TooLong;
    return std::nullopt;
}

std::optional<LayoutError> resolve_date(const Fields& f, CivilDate& out) {
    // Either %Y or %y may supply the year. When both were read, the last two digits must agree;
    // the double modulo keeps that comparison in 0..99 for negative years, so -1 compares as 99.
    std::optional<std::int64_t> year = f.year;
    if (!year && f.year_mod_100) {
        // A century-less year alone reads as 1970..2069.
        year = *f.year_mod_100 + (*f.year_mod_100 < 70 ? 2000 : 1900);
    } else if (year && f.year_mod_100 && ((*year % 100 + 100) % 100) != *f.year_mod_100) {
        return LayoutError::Impossible;
    }
    if (!year || !f.month || !f.day) return LayoutError::NotEnough;
    // Day and month have passed only their own ranges so far; combinations such as February 30 are
    // refused here.
    auto date = make_date(*year, *f.month, *f.day);
    if (!date) return LayoutError::OutOfRange;
    out = *date;
    return std::nullopt;
}

std::optional<LayoutError> resolve_time(const Fields& f, std::uint32_t& seconds,
                                        std::uint32_t& nanos) {
    // Hour and minute are required, while missing seconds count as zero.
    if (!f.hour || !f.minute) return LayoutError::NotEnough;
    std::int64_t second = f.second.value_or(0);
    std::int64_t nano = 0;
    if (second == 60) {
        // A leap second is the last second of the minute with 1e9 extra
        // nanoseconds.
        second = 59;
        nano = 1000000000;
    }
    if (f.nanosecond) {
        // A fraction needs seconds to belong to, so a layout that reads "%.f" without "%S" fails
        // when the text has one.
        if (!f.second) return LayoutError::NotEnough;
        nano += *f.nanosecond;
    }
    seconds = static_cast<std::uint32_t>(*f.hour * 3600 + *f.minute * 60 + second);
    // May reach 1999999999, because a leap second starts at 1000000000. Code that uses nanos must
    // not assume it is below one second.
    nanos = static_cast<std::uint32_t>(nano);
    return std::nullopt;
}

}  // namespace

// Works in two stages: match_layout collects the fields, then resolve_date checks that they form
// one real date. The error carries the fixed message for the stage that failed.
platform::Result<CivilDate> parse_date_with_layout(std::string_view text, std::string_view layout) {
    Fields f;
    CivilDate date;
    if (auto e = match_layout(text, layout, f)) return platform::Err(layout_message(*e));
    if (auto e = resolve_date(f, date)) return platform::Err(layout_message(*e));
    return date;
}

// Only the time members are filled; the date keeps its default, and date fields that the layout
// reads are not checked together.
platform::Result<NaiveDateTime> parse_time_with_layout(std::string_view text,
                                                       std::string_view layout) {
    Fields f;
    NaiveDateTime dt;
    if (auto e = match_layout(text, layout, f)) return platform::Err(layout_message(*e));
    if (auto e = resolve_time(f, dt.seconds, dt.nanos)) return platform::Err(layout_message(*e));
    return dt;
}

platform::Result<NaiveDateTime> parse_datetime_with_layout(std::string_view text,
                                                           std::string_view layout) {
    Fields f;
    NaiveDateTime dt;
    if (auto e = match_layout(text, layout, f)) return platform::Err(layout_message(*e));
    if (auto e = resolve_date(f, dt.date)) return platform::Err(layout_message(*e));
    if (auto e = resolve_time(f, dt.seconds, dt.nanos)) return platform::Err(layout_message(*e));
    return dt;
}

// ---- Typed parsers -------------------------------------------------------------

namespace {

// The year a typed year of two digits yy (its last two digits) stands for.
std::int64_t expand_two_digit_year(std::int64_t year) {
    // Only the last two digits count, whatever century the layout reading chose. The extra steps
    // bring negative years into 0..99, so -24 becomes 76.
    const std::int64_t yy = ((year % 100) + 100) % 100;
    // The turn is at 50: 49 gives 2049 and 50 gives 1950. It differs from resolve_date, which
    // turns at 70, so the typed parsers apply this on top of its result.
    return yy < 50 ? 2000 + yy : 1900 + yy;
}

// Whether the text ends in one or two digits after a "-" or "/" that is no
// sign of a year ("3/5/-24").
bool ends_in_short_year(std::string_view text) {
    const std::size_t sep = text.find_last_of("-/");
    if (sep == std::string_view::npos) return false;
    // With two separators in a row the last one is the sign of the year, and a signed year is
    // taken literally.
    if (sep > 0 && (text[sep - 1] == '-' || text[sep - 1] == '/')) return false;
    const std::string_view tail = text.substr(sep + 1);
    return !tail.empty() && tail.size() <= 2 && std::all_of(tail.begin(), tail.end(), is_ascii_digit);
}

}  // namespace

// The layout must put the year last, because the short-year test looks only at the end of the
// text. "3/5/24" under "%m/%d/%Y" first reads as year 24 and then becomes 2024. Under a year-first
// layout, "1824-03-05" would have its day mistaken for a short year.
platform::Result<CivilDate> parse_date_with_year_last(std::string_view text, std::string_view layout) {
    auto d = parse_date_with_layout(text, layout);
    if (!d || !ends_in_short_year(text)) return d;
    // A year's leap status is that of its last two digits in both centuries,
    // so the day stays valid.
    return *make_date(expand_two_digit_year(d->year), d->month, d->day);
}

// Tries forms from the least to the most ambiguous and returns days since 1970. Trailing white
// space is not removed, so it makes every form fail; callers trim first.
platform::Result<std::int32_t> parse_date(std::string_view text) {
    if (auto d = parse_date_with_layout(text, "%Y-%m-%d")) return days_since_epoch(*d);

    // Four bare digits mean January 1 of that year. The dereference relies on the supported range
    // covering years 0 to 9999.
    if (text.size() == 4 && std::all_of(text.begin(), text.end(), is_ascii_digit)) {
        const int year = (text[0] - '0') * 1000 + (text[1] - '0') * 100 + (text[2] - '0') * 10 +
                         (text[3] - '0');
        return days_since_epoch(*make_date(year, 1, 1));
    }

    const std::size_t sep = text.find_last_of("-/");
    if (sep != std::string_view::npos) {
        const std::string_view tail = text.substr(sep + 1);
        // One or two digits after the last separator settle the matter: this branch returns a date
        // or an error and never goes on to the %Y layouts, which would read "24" as the year 24.
        if (!tail.empty() && tail.size() <= 2 &&
            std::all_of(tail.begin(), tail.end(), is_ascii_digit)) {
            // Month-first comes before day-first. "3/4/24" is March 4, while "13/4/24" fails as a
            // month and is then read as 13 April.
            for (std::string_view layout :
                 {"%m/%d/%y", "%d/%m/%y", "%m-%d-%y", "%d-%m-%y", "%d-%b-%y"}) {
                auto d = parse_date_with_layout(text, layout);
                if (!d) continue;
                // Replaces the century that %y chose: 55 arrives as 2055 and leaves as 1955.
                auto date = make_date(expand_two_digit_year(d->year), d->month, d->day);
                if (date) return days_since_epoch(*date);
            }
            return platform::Err("could not parse " + quoted_text(text) +
                                 " as Date (2-digit year)");
        }
    }

    // The same month-first preference holds here: "03/04/2024" is March 4, and day-first is
    // reached only when the first reading fails.
    for (std::string_view layout : {"%m/%d/%Y", "%d/%m/%Y", "%m-%d-%Y", "%d-%m-%Y", "%d-%b-%Y",
                                    "%B %d, %Y", "%b %d, %Y"}) {
        if (auto d = parse_date_with_layout(text, layout)) return days_since_epoch(*d);
    }
    return platform::Err("could not parse " + quoted_text(text) + " as Date");
}

// Returns a spreadsheet serial, not days since 1970: "1970-01-01" gives 25569. Blank and
// unreadable texts both give no value, so the reason for a failure is lost.
std::optional<double> parse_date_value(std::string_view text) {
    text = trim(text);
    if (text.empty()) return std::nullopt;
    auto days = parse_date(text);
    if (!days) return std::nullopt;
    return date_serial(*days);
}

// Accepts only year-month-day order, unlike parse_date, and returns days since 1970. Month and day
// need no zero padding.
platform::Result<std::int32_t> parse_iso_date(std::string_view text) {
    auto d = parse_date_with_layout(trim(text), "%Y-%m-%d");
    if (!d) return d.error();
    return days_since_epoch(*d);
}

platform::Result<std::uint32_t> parse_time_of_day(std::string_view text) {
    text = trim(text);
    std::optional<platform::Error> last;
    // "%.f" may match nothing, so the first layout also reads times with whole seconds.
    for (std::string_view layout : {"%H:%M:%S%.f", "%H:%M:%S", "%H:%M"}) {
        auto t = parse_time_with_layout(text, layout);
        // "12:30:15.250" gives 45015 * 1000 + 250 = 45015250. Digits below a millisecond are
        // dropped. The largest result, from a leap second with a fraction, is 86400999 and fits in
        // 32 bits.
        if (t) return t->seconds * 1000u + t->nanos / 1000000u;
        last = t.error();
    }
    // Reports the error of the last layout tried, so "12:30:75" yields the "trailing input" of
    // "%H:%M". The list is not empty, hence `last` is set.
    return *last;
}

std::optional<double> time_of_day_fraction(std::string_view text) {
    auto ms = parse_time_of_day(text);
    if (!ms) return std::nullopt;
    // Noon is 0.5, the way spreadsheets store times as parts of a day.
    return static_cast<double>(*ms) / 86400000.0;
}

namespace {

// Exactly `n` ASCII digits at the front of s.
bool take_digits(std::string_view& s, std::size_t n, std::int64_t& out) {
    // Stricter than scan_number, which accepts a range of lengths: "3" is not a two-digit month
    // here. On failure `s` and `out` stay untouched.
    if (s.size() < n) return false;
    std::int64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (!is_ascii_digit(s[i])) return false;
        v = v * 10 + (s[i] - '0');
    }
    s.remove_prefix(n);
    out = v;
    return true;
}

bool take_char(std::string_view& s, char c) {
    if (s.empty() || s.front() != c) return false;
    s.remove_prefix(1);
    return true;
}

// RFC 3339: YYYY-MM-DD, T/t/space, HH:MM:SS, optional fraction, then Z/z or
// an offset +HH:MM / -HH:MM. The instant in UTC seconds.
std::optional<std::int64_t> parse_rfc3339(std::string_view s) {
    std::int64_t year, month, day, hour, minute, second;
    // The chain stops at the first failure, so the variables are read only after every one of them
    // has been assigned.
    if (!take_digits(s, 4, year) || !take_char(s, '-') || !take_digits(s, 2, month) ||
        !take_char(s, '-') || !take_digits(s, 2, day)) {
        return std::nullopt;
    }
    if (s.empty() || (s.front() != 'T' && s.front() != 't' && s.front() != ' ')) {
        return std::nullopt;
    }
    s.remove_prefix(1);
    if (!take_digits(s, 2, hour) || !take_char(s, ':') || !take_digits(s, 2, minute) ||
        !take_char(s, ':') || !take_digits(s, 2, second)) {
        return std::nullopt;
    }
    if (!s.empty() && s.front() == '.') {
        s.remove_prefix(1);
        std::int64_t nanos;
        // The fraction must be well formed, but its value is discarded because the result is in
        // whole seconds.
        if (scan_fraction(s, nanos)) return std::nullopt;
    }
    std::int64_t offset = 0;
    if (take_char(s, 'Z') || take_char(s, 'z')) {
        offset = 0;
    } else if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        const bool negative = s.front() == '-';
        s.remove_prefix(1);
        // ISO 8601's offsets: +hh:mm, +hhmm and +hh, the last as DuckDB
        // writes a TIMESTAMPTZ in a whole-hour zone ("2024-01-02 03:04:05+00").
        std::int64_t oh, om = 0;
        if (!take_digits(s, 2, oh)) return std::nullopt;
        // If text follows the offset hours, it must be minutes, with or without a colon. Nothing
        // after the hours leaves the minutes at zero.
        if (!s.empty()) {
            (void)take_char(s, ':');
            if (!take_digits(s, 2, om)) return std::nullopt;
        }
        if (oh > 23 || om > 59) return std::nullopt;
        offset = (oh * 60 + om) * 60 * (negative ? -1 : 1);
    } else {
        return std::nullopt;
    }
    if (!s.empty()) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
    auto date = make_date(year, month, day);
    if (!date) return std::nullopt;
    // A leap second is clamped to 59 so that it stays in its own minute. Month and day need no
    // test of their own, as make_date has checked them.
    const std::int64_t local = static_cast<std::int64_t>(days_since_epoch(*date)) * 86400 +
                               hour * 3600 + minute * 60 + std::min<std::int64_t>(second, 59);
    // The offset is how far local time runs ahead of UTC, so it is subtracted: 03:04:05+02:00 is
    // 01:04:05 UTC.
    const std::int64_t utc = local - offset;
    // The offset can push a date at the edge of the supported range beyond it; such an instant is
    // refused, because it could not be turned back into a date.
    if (!datetime_from_seconds(utc)) return std::nullopt;
    return utc;
}

}  // namespace

platform::Result<std::int64_t> parse_datetime_text(std::string_view text) {
    text = trim(text);
    // This form requires a zone and converts to UTC. Texts without one fall to the layouts below
    // and are taken as UTC already.
    if (auto utc = parse_rfc3339(text)) return *utc;
    for (std::string_view layout : {"%Y-%m-%dT%H:%M:%S%.f", "%Y-%m-%dT%H:%M:%S",
                                    "%Y-%m-%d %H:%M:%S%.f", "%Y-%m-%d %H:%M:%S",
                                    "%Y-%m-%d %H:%M", "%Y-%m-%dT%H:%M"}) {
        // seconds_since_epoch drops the nanoseconds, so fractions are accepted but not kept.
        if (auto dt = parse_datetime_with_layout(text, layout)) return seconds_since_epoch(*dt);
    }
    if (auto d = parse_date_with_layout(text, "%Y-%m-%d")) {
        return static_cast<std::int64_t>(days_since_epoch(*d)) * 86400;
    }
    return platform::Err("could not parse " + quoted_text(text) + " as ISO timestamp");
}

namespace {

// A decimal integer with an optional sign, within 64 bits.
std::optional<std::int64_t> read_int64(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    // Accumulate negatively so INT64_MIN reads.
    std::int64_t v = 0;
    for (char c : s) {
        if (!is_ascii_digit(c)) return std::nullopt;
        const int digit = c - '0';
        // Checks that v * 10 - digit stays in range before computing it. The division rounds
        // toward zero, which for this negative bound gives exactly the smallest v allowed.
        if (v < (std::numeric_limits<std::int64_t>::min() + digit) / 10) return std::nullopt;
        v = v * 10 - digit;
    }
    if (!negative) {
        // The magnitude of INT64_MIN has no positive counterpart, so 9223372036854775808 without a
        // minus is an overflow.
        if (v == std::numeric_limits<std::int64_t>::min()) return std::nullopt;
        v = -v;
    }
    return v;
}

// Digits with at most one point ("1.5", ".5", "5."), as a double.
std::optional<double> read_decimal(std::string_view s) {
    // The caller must pass only digits and points, as the result of strtod is not checked for
    // leftover characters.
    if (s.empty() || s == ".") return std::nullopt;
    if (std::count(s.begin(), s.end(), '.') > 1) return std::nullopt;
    return std::strtod(std::string(s).c_str(), nullptr);
}

std::optional<std::int64_t> checked_add(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    // The builtin reports overflow instead of running into undefined behaviour; callers turn an
    // empty result into a parse error or a refusal.
    if (__builtin_add_overflow(a, b, &r)) return std::nullopt;
    return r;
}

std::optional<std::int64_t> checked_mul(std::int64_t a, std::int64_t b) {
    std::int64_t r;
    if (__builtin_mul_overflow(a, b, &r)) return std::nullopt;
    return r;
}

// Cuts at a character boundary, so that a unit of several bytes is quoted whole and the message
// stays valid text. `at` starts at the offending character.
std::string unsupported_unit(std::string_view at) {
    return "unsupported unit " + std::string(at.substr(0, decode_utf8(at).second));
}

}  // namespace

// Returns signed whole seconds. The colon form is tried first, and when it does not fit or
// overflows, the text goes on to the ISO form, whose errors are then the ones reported.
platform::Result<std::int64_t> parse_duration_text(std::string_view text) {
    const std::string_view trimmed = trim(text);
    const std::string bad_text(trimmed);

    // Colon form: [-]H:M[:S], each part a signed integer.
    {
        std::string_view rest = trimmed;
        // This minus applies to the whole sum, not just to the hours: "-1:30" is -(3600 + 1800) =
        // -5400. Inner parts may have signs of their own, so "1:-30" is 1800.
        const bool negative = !rest.empty() && rest.front() == '-';
        if (negative) rest.remove_prefix(1);
        std::int64_t parts[3] = {0, 0, 0};
        std::size_t count = 0;
        bool ok = true;
        std::size_t start = 0;
        for (;;) {
            const std::size_t colon = rest.find(':', start);
            const std::string_view part = rest.substr(start, colon == std::string_view::npos
                                                                 ? std::string_view::npos
                                                                 : colon - start);
            auto v = read_int64(part);
            // Stops at a part that is no integer, which includes an empty one, and at a fourth
            // part before it could be written past the array.
            if (!v || count == 3) {
                ok = false;
                break;
            }
            parts[count++] = *v;
            if (colon == std::string_view::npos) break;
            start = colon + 1;
        }
        // A single number without a colon is not a duration here and goes on to the check for "P".
        if (ok && count >= 2) {
            auto h = checked_mul(parts[0], 3600);
            auto m = checked_mul(parts[1], 60);
            auto hm = h && m ? checked_add(*h, *m) : std::nullopt;
            auto total = hm ? checked_add(*hm, parts[2]) : std::nullopt;
            if (total) {
                if (!negative) return *total;
                if (auto neg = checked_mul(*total, -1)) return *neg;
            }
        }
    }

    // ISO form.
    std::string_view s = trimmed;
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s.front() != 'P') {
        return platform::Err("expected P prefix in " + quoted_text(trimmed));
    }
    s.remove_prefix(1);
    // The first "T" separates the parts, which is how "M" can mean minutes after it while the date
    // part refuses "M". Without a "T" the date part is the whole rest.
    const std::size_t t = s.find('T');
    const std::string_view date_part = s.substr(0, t);
    const std::string_view time_part =
        t == std::string_view::npos ? std::string_view() : s.substr(t + 1);

    std::int64_t total = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < date_part.size(); ++i) {
        const char c = date_part[i];
        // Signs are not digits, so one inside the date part ends up in the unsupported-unit error
        // rather than in read_int64.
        if (is_ascii_digit(c)) continue;
        std::int64_t per;
        if (c == 'D') {
            per = 86400;
        } else if (c == 'W') {
            per = 604800;
        } else {
            // Years and months are refused too; only days and weeks are converted to seconds.
            return platform::Err(unsupported_unit(date_part.substr(i)));
        }
        auto n = read_int64(date_part.substr(start, i - start));
        // A unit needs at least one digit before it. A valid text such as "P1W2D" adds up to
        // 604800 + 172800 = 777600.
        if (i == start || !n) return platform::Err(bad_text);
        auto add = checked_mul(*n, per);
        auto sum = add ? checked_add(total, *add) : std::nullopt;
        if (!sum) return platform::Err(bad_text);
        total = *sum;
        start = i + 1;
    }
    // Digits that no unit closes.
    if (start != date_part.size()) return platform::Err(bad_text);

    start = 0;
    for (std::size_t i = 0; i < time_part.size(); ++i) {
        const char c = time_part[i];
        // Points are allowed here but not in the date part; this filter also guarantees the input
        // that read_decimal relies on.
        if (is_ascii_digit(c) || c == '.') continue;
        double per;
        if (c == 'H') {
            per = 3600;
        } else if (c == 'M') {
            per = 60;
        } else if (c == 'S') {
            per = 1;
        } else {
            return platform::Err(unsupported_unit(time_part.substr(i)));
        }
        auto n = read_decimal(time_part.substr(start, i - start));
        if (!n) return platform::Err(bad_text);
        // Each component is cut to whole seconds on its own before it is added: "PT1.5M" gives 90
        // and "PT0.5S" gives 0. Huge products saturate, and checked_add then refuses a sum that
        // leaves the 64-bit range.
        auto sum = checked_add(total, saturating_trunc(*n * per));
        if (!sum) return platform::Err(bad_text);
        total = *sum;
        start = i + 1;
    }
    // Catches a number with no unit after it, as in "PT5".
    if (start != time_part.size()) return platform::Err(bad_text);

    if (!negative) return total;
    if (auto neg = checked_mul(total, -1)) return *neg;
    return platform::Err(bad_text);
}

// Blank text becomes an empty value rather than an error, whatever the kind. Date, Time and
// Interval have their own parsers; every other kind is read as a timestamp.
platform::Result<Value> parse_typed_value(std::string_view text, ColumnKind kind) {
    text = trim(text);
    if (text.empty()) return Value();
    switch (kind) {
        case ColumnKind::Date: {
            auto d = parse_date(text);
            if (!d) return d.error();
            return Value::date(*d);
        }
        case ColumnKind::Time: {
            auto t = parse_time_of_day(text);
            if (!t) return t.error();
            return Value::time(*t);
        }
        case ColumnKind::Interval: {
            auto d = parse_duration_text(text);
            if (!d) return d.error();
            return Value::duration(*d);
        }
        default: break;
    }
    if (auto ts = parse_datetime_text(text)) return Value::timestamp(*ts);
    // Lets a timestamp column accept the looser date forms, such as "3/5/24", as midnight of that
    // day. If this fails as well, the caller sees the date error, not the one from the timestamp
    // attempt.
    auto d = parse_date(text);
    if (!d) return d.error();
    return Value::timestamp(static_cast<std::int64_t>(*d) * 86400);
}

// The order of the tests carries meaning, as most are prefix tests that would catch longer names.
// Prefixes allow for parameters, so "decimal(10,2)" is Float. A name that matches nothing is Text.
ColumnKind ColumnKind::from_type_name(std::string_view type_name) {
    const std::string name = ascii_lowercase(type_name);
    auto starts = [&](std::initializer_list<std::string_view> prefixes) {
        for (std::string_view p : prefixes) {
            if (starts_with(name, p)) return true;
        }
        return false;
    };
    if (starts({"varchar", "text", "char", "string", "blob"})) return Text;
    if (starts({"bool"})) return Boolean;
    if (starts({"timestamptz"})) return TimestampTz;
    // Compared whole, since a prefix test would also catch "datetime", which has to reach the
    // timestamp test below.
    if (name == "date") return Date;
    if (name == "time") return Time;
    // Must come before the plain "timestamp" prefix, which would otherwise claim "timestamp with
    // time zone". "time with time zone" lands here too.
    if (name.find("with time zone") != std::string::npos ||
        name.find("with timezone") != std::string::npos) {
        return TimestampTz;
    }
    if (starts({"timestamp", "datetime"})) return Timestamp;
    // Must stay ahead of the integer test, because "interval" also starts with "int".
    if (starts({"interval"})) return Interval;
    if (starts({"float", "double", "real", "decimal", "numeric"})) return Float;
    if (starts({"int", "uint", "tinyint", "smallint", "bigint", "ubigint", "hugeint", "uhugeint"})) {
        return Integer;
    }
    return Text;
}

IntervalUnit IntervalUnit::parse(std::string_view word) {
    struct Entry {
        std::string_view word;
        Kind unit;
    };
    // Words must be lower case, as the input is lowered before an exact comparison. A bare "m" is
    // absent, so it gives None rather than a choice between minute and month.
    static constexpr Entry table[] = {
        {"s", Second},      {"sec", Second},     {"secs", Second},      {"second", Second},
        {"seconds", Second}, {"min", Minute},    {"mins", Minute},      {"minute", Minute},
        {"minutes", Minute}, {"h", Hour},        {"hr", Hour},          {"hrs", Hour},
        {"hour", Hour},     {"hours", Hour},     {"d", Day},            {"day", Day},
        {"days", Day},      {"w", Week},         {"wk", Week},          {"wks", Week},
        {"week", Week},     {"weeks", Week},     {"mo", Month},         {"mos", Month},
        {"mon", Month},     {"month", Month},    {"months", Month},     {"q", Quarter},
        {"qtr", Quarter},   {"qtrs", Quarter},   {"quarter", Quarter},  {"quarters", Quarter},
        {"y", Year},        {"yr", Year},        {"yrs", Year},         {"year", Year},
        {"years", Year},
    };
    const std::string lower = ascii_lowercase(trim(word));
    for (const Entry& e : table) {
        if (e.word == lower) return e.unit;
    }
    return None;
}

// Units of fixed length move the instant by seconds; month-based units move the calendar date and
// keep the time of day. Non-finite amounts, the None unit and results outside the supported range
// give no value.
std::optional<NaiveDateTime> add_interval(const NaiveDateTime& dt, IntervalUnit unit,
                                          double amount) {
    if (!std::isfinite(amount)) return std::nullopt;
    // Exactly one of these two becomes non-zero, and that decides which of the two paths below
    // runs.
    std::int64_t per_unit = 0;
    std::int64_t months_per_unit = 0;
    switch (unit) {
        case IntervalUnit::Second: per_unit = 1; break;
        case IntervalUnit::Minute: per_unit = 60; break;
        case IntervalUnit::Hour: per_unit = 3600; break;
        case IntervalUnit::Day: per_unit = 86400; break;
        case IntervalUnit::Week: per_unit = 604800; break;
        case IntervalUnit::Month: months_per_unit = 1; break;
        case IntervalUnit::Quarter: months_per_unit = 3; break;
        case IntervalUnit::Year: months_per_unit = 12; break;
        case IntervalUnit::None: return std::nullopt;
    }
    if (per_unit != 0) {
        // The largest 64-bit millisecond count, in seconds.
        constexpr double kMaxSeconds = 9223372036854775.0;
        // The product is truncated, not the amount, so fractions of larger units count: 1.5 days
        // is 129600 seconds, while 0.5 seconds is nothing.
        const double seconds = std::trunc(amount * static_cast<double>(per_unit));
        // Keeps the cast to a 64-bit integer defined and leaves ample room for adding the current
        // instant.
        if (std::fabs(seconds) > kMaxSeconds) return std::nullopt;
        auto moved = datetime_from_seconds(seconds_since_epoch(dt) +
                                           static_cast<std::int64_t>(seconds));
        if (!moved) return std::nullopt;
        // datetime_from_seconds returns zero nanoseconds, so the original fraction is carried
        // over.
        moved->nanos = dt.nanos;
        return moved;
    }
    // Here the amount is truncated before it is multiplied: 1.5 years moves 12 months, not 18.
    auto months = checked_mul(saturating_trunc(amount), months_per_unit);
    if (!months || *months > std::numeric_limits<std::int32_t>::max() ||
        *months < -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max())) {
        return std::nullopt;
    }
    if (*months == 0) return dt;
    // Counts months from January of year 0. One month after 2024-01-31 gives index 24289, hence
    // year 2024 and month 24289 - 24288 + 1 = 2.
    const std::int64_t index = static_cast<std::int64_t>(dt.date.year) * 12 +
                               (dt.date.month - 1) + *months;
    // Rounds down for negative indexes: -1 gives year -1 and month 12, where plain division would
    // give year 0.
    const std::int64_t year = index >= 0 ? index / 12 : (index - 11) / 12;
    const auto month = static_cast<std::uint32_t>(index - year * 12 + 1);
    if (year < kMinYear || year > kMaxYear) return std::nullopt;
    // Clamps to the end of a shorter month, so 2024-01-31 plus one month is 2024-02-29. Moving
    // back again gives January 29, so the step cannot always be undone.
    const std::uint32_t day = std::min(dt.date.day, days_in_month(year, month));
    NaiveDateTime out = dt;
    // Year, month and day have all been brought into range above, which the unchecked dereference
    // depends on.
    out.date = *make_date(year, month, day);
    return out;
}

}  // namespace sheetcore
