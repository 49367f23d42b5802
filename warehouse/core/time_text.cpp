#include "warehouse/core/time_text.h"

#include <fmt/format.h>

namespace warehouse {
namespace {

// The calendar range dates are written in.
constexpr int64_t kMinYear = -262144, kMaxYear = 262143;

// Days since 1970-01-01 to a proleptic Gregorian (year, month, day).
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = yoe + era * 400;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    d = unsigned(doy - (153 * mp + 2) / 5 + 1);
    m = unsigned(mp < 10 ? mp + 3 : mp - 9);
    y += (m <= 2);
}

}  // namespace

void append_digits(std::string& out, uint64_t n, int width) {
    char buf[20];
    for (int i = width - 1; i >= 0; --i) {
        buf[i] = char('0' + n % 10);
        n /= 10;
    }
    out.append(buf, size_t(width));
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool append_date(std::string& out, int64_t unix_days) {
    // Beyond this the day count itself is far outside the calendar range.
    if (unix_days < -100'000'000'000 || unix_days > 100'000'000'000) return false;
    int64_t y;
    unsigned m, d;
    civil_from_days(unix_days, y, m, d);
    if (y < kMinYear || y > kMaxYear) return false;
    if (y < 0 || y > 9999) {
        // Outside 0..9999 the year carries its sign and at least 4 digits.
        out += y < 0 ? '-' : '+';
        uint64_t a = uint64_t(y < 0 ? -y : y);
        if (a >= 10000) fmt::format_to(std::back_inserter(out), "{}", a);
        else append_digits(out, a, 4);
    } else {
        append_digits(out, uint64_t(y), 4);
    }
    out += '-';
    append_digits(out, m, 2);
    out += '-';
    append_digits(out, d, 2);
    return true;
}

void append_fraction(std::string& out, int64_t nanos) {
    if (nanos == 0) return;
    out += '.';
    if (nanos % 1'000'000 == 0) append_digits(out, uint64_t(nanos / 1'000'000), 3);
    else if (nanos % 1000 == 0) append_digits(out, uint64_t(nanos / 1000), 6);
    else append_digits(out, uint64_t(nanos), 9);
}

void append_clock(std::string& out, int64_t nanos_of_day) {
    int64_t secs = nanos_of_day / kNanosPerSecond;
    append_digits(out, uint64_t(secs / 3600), 2);
    out += ':';
    append_digits(out, uint64_t(secs / 60 % 60), 2);
    out += ':';
    append_digits(out, uint64_t(secs % 60), 2);
    append_fraction(out, nanos_of_day % kNanosPerSecond);
}

bool append_datetime(std::string& out, int64_t unix_seconds, int64_t nanos) {
    int64_t days = floor_div(unix_seconds, kSecondsPerDay);
    if (!append_date(out, days)) return false;
    out += 'T';
    append_clock(out, (unix_seconds - days * kSecondsPerDay) * kNanosPerSecond + nanos);
    return true;
}

std::optional<EpochTime> parse_decimal_seconds(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    std::string_view digits[2];  // before and after the point
    size_t i = 0;
    for (int part = 0; part < 2; ++part) {
        size_t from = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        digits[part] = text.substr(from, i - from);
        if (digits[part].empty()) return std::nullopt;
        if (part == 1 || i == text.size() || text[i] != '.') break;
        ++i;
    }
    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool minus = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        if (i == text.size()) return std::nullopt;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9' || exponent > 1000) return std::nullopt;
            exponent = exponent * 10 + (text[i] - '0');
        }
        if (minus) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    // Digit k of the whole number written without its point; the point
    // itself stands before digit `split`.
    const int64_t whole = int64_t(digits[0].size());
    const int64_t split = whole + exponent;
    if (split > 15) return std::nullopt;  // beyond any calendar date
    auto digit = [&](int64_t k) -> int64_t {
        if (k < 0) return 0;
        if (k < whole) return digits[0][size_t(k)] - '0';
        k -= whole;
        return k < int64_t(digits[1].size()) ? digits[1][size_t(k)] - '0' : 0;
    };
    EpochTime t;
    for (int64_t k = 0; k < split; ++k) t.seconds = t.seconds * 10 + digit(k);
    for (int64_t k = split; k < split + 9; ++k) t.nanos = t.nanos * 10 + digit(k);
    if (negative) {
        t.seconds = -t.seconds;
        if (t.nanos > 0) {
            t.seconds -= 1;
            t.nanos = kNanosPerSecond - t.nanos;
        }
    }
    return t;
}

void append_utc_offset(std::string& out, int64_t minutes) {
    out += minutes < 0 ? '-' : '+';
    uint64_t a = uint64_t(minutes < 0 ? -minutes : minutes);
    append_digits(out, a / 60, 2);
    out += ':';
    append_digits(out, a % 60, 2);
}

}  // namespace warehouse
