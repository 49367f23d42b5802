// Civil-date arithmetic and date/time texts.
#include "sheetcore/dates.h"

#include <fmt/format.h>

namespace sheetcore {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date, for any year that
// fits comfortably in 64-bit arithmetic (400-year eras).
constexpr std::int64_t days_from_civil(std::int64_t y, std::uint32_t m, std::uint32_t d) {
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = m > 2 ? m - 3 : m + 9;
    const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

CivilDate civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t d = doy - (153 * mp + 2) / 5 + 1;
    const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
    const std::int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
    return CivilDate{static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m),
                     static_cast<std::uint32_t>(d)};
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

void append_date(std::string& out, const CivilDate& d) {
    if (d.year >= 0 && d.year <= 9999) {
        fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}", d.year, d.month, d.day);
    } else {
        fmt::format_to(std::back_inserter(out), "{:+05}-{:02}-{:02}", d.year, d.month, d.day);
    }
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

}  // namespace

static_assert(days_from_civil(kMinYear, 1, 1) == kMinDay);
static_assert(days_from_civil(kMaxYear, 12, 31) == kMaxDay);
static_assert(days_from_civil(1970, 1, 1) == 0);

std::uint32_t days_in_month(std::int64_t year, std::uint32_t month) {
    static constexpr std::uint32_t lengths[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && is_leap(year)) return 29;
    return lengths[month - 1];
}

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
    return static_cast<std::int32_t>(days_from_civil(date.year, date.month, date.day));
}

std::optional<CivilDate> date_from_days(std::int64_t days) {
    if (days < kMinDay || days > kMaxDay) return std::nullopt;
    return civil_from_days(days);
}

std::int64_t seconds_since_epoch(const NaiveDateTime& dt) {
    return static_cast<std::int64_t>(days_since_epoch(dt.date)) * 86400 + dt.seconds;
}

std::optional<NaiveDateTime> datetime_from_seconds(std::int64_t seconds) {
    std::int64_t day = floor_div(seconds, 86400);
    auto date = date_from_days(day);
    if (!date) return std::nullopt;
    return NaiveDateTime{*date, static_cast<std::uint32_t>(seconds - day * 86400), 0};
}

std::string format_date(std::int64_t days) {
    auto date = date_from_days(days);
    if (!date) return "#NUM!";
    std::string out;
    out.reserve(12);
    append_date(out, *date);
    return out;
}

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
    std::int64_t sod = seconds - day * 86400;
    std::string out;
    out.reserve(24);
    append_date(out, *date);
    fmt::format_to(std::back_inserter(out), "T{:02}:{:02}:{:02}Z", sod / 3600, sod % 3600 / 60,
                   sod % 60);
    return out;
}

double date_serial(std::int64_t days) {
    // 1900-03-01 is day -25,508; earlier dates sit before the phantom leap day.
    return static_cast<double>(days >= -25508 ? days + 25569 : days + 25568);
}

}  // namespace sheetcore
