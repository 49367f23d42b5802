#include "warehouse/core/time_text.h"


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

// The writers below put their text into a buffer on the stack and append
// it to `out` once: a timestamp is some thirty characters, each of which
// would otherwise be a checked append of its own.

// n as exactly `width` digits at p (n < 10^width); past them.
char* put_digits(char* p, uint64_t n, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + n % 10);
        n /= 10;
    }
    return p + width;
}

// The date of `unix_days` at p; past it, or null (nothing of use written)
// outside the calendar range. At most 14 characters.
char* put_date(char* p, int64_t unix_days) {
    // Beyond this the day count itself is far outside the calendar range.
    if (unix_days < -100'000'000'000 || unix_days > 100'000'000'000) return nullptr;
    int64_t y;
    unsigned m, d;
    civil_from_days(unix_days, y, m, d);
    if (y < kMinYear || y > kMaxYear) return nullptr;
    if (y < 0 || y > 9999) {
        // Outside 0..9999 the year carries its sign and at least 4 digits.
        *p++ = y < 0 ? '-' : '+';
        uint64_t a = uint64_t(y < 0 ? -y : y);
        p = put_digits(p, a, a >= 100000 ? 6 : a >= 10000 ? 5 : 4);
    } else {
        p = put_digits(p, uint64_t(y), 4);
    }
    *p++ = '-';
    p = put_digits(p, m, 2);
    *p++ = '-';
    return put_digits(p, d, 2);
}

// At most 10 characters.
char* put_fraction(char* p, int64_t nanos) {
    if (nanos == 0) return p;
    *p++ = '.';
    if (nanos % 1'000'000 == 0) return put_digits(p, uint64_t(nanos / 1'000'000), 3);
    if (nanos % 1000 == 0) return put_digits(p, uint64_t(nanos / 1000), 6);
    return put_digits(p, uint64_t(nanos), 9);
}

// At most 18 characters.
char* put_clock(char* p, int64_t nanos_of_day) {
    int64_t secs = nanos_of_day / kNanosPerSecond;
    p = put_digits(p, uint64_t(secs / 3600), 2);
    *p++ = ':';
    p = put_digits(p, uint64_t(secs / 60 % 60), 2);
    *p++ = ':';
    p = put_digits(p, uint64_t(secs % 60), 2);
    return put_fraction(p, nanos_of_day % kNanosPerSecond);
}

}  // namespace

void append_digits(std::string& out, uint64_t n, int width) {
    char buf[20];
    out.append(buf, size_t(put_digits(buf, n, width) - buf));
}

int64_t floor_div(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

bool append_date(std::string& out, int64_t unix_days) {
    char buf[16];
    char* end = put_date(buf, unix_days);
    if (!end) return false;
    out.append(buf, size_t(end - buf));
    return true;
}

void append_fraction(std::string& out, int64_t nanos) {
    char buf[16];
    out.append(buf, size_t(put_fraction(buf, nanos) - buf));
}

void append_clock(std::string& out, int64_t nanos_of_day) {
    char buf[24];
    out.append(buf, size_t(put_clock(buf, nanos_of_day) - buf));
}

bool append_datetime(std::string& out, int64_t unix_seconds, int64_t nanos) {
    int64_t days = floor_div(unix_seconds, kSecondsPerDay);
    char buf[40];
    char* p = put_date(buf, days);
    if (!p) return false;
    *p++ = 'T';
    p = put_clock(p, (unix_seconds - days * kSecondsPerDay) * kNanosPerSecond + nanos);
    out.append(buf, size_t(p - buf));
    return true;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The form services send nearly always, "digits[.digits]" with at most 15
// whole digits, read in one pass; false for any other text, which the
// general reading below decides on. Both give the same for this form.
bool read_plain_seconds(std::string_view text, EpochTime& t) {
    size_t i = 0;
    int64_t seconds = 0;
    for (; i < text.size() && i <= 15 && is_digit(text[i]); ++i) seconds = seconds * 10 + (text[i] - '0');
    if (i == 0 || i > 15) return false;
    int64_t nanos = 0;
    if (i < text.size()) {
        if (text[i] != '.') return false;
        const size_t from = ++i;
        for (; i < text.size() && is_digit(text[i]); ++i)
            if (i - from < 9) nanos = nanos * 10 + (text[i] - '0');
        if (i == from || i != text.size()) return false;
        for (size_t k = i - from; k < 9; ++k) nanos *= 10;
    }
    t = {seconds, nanos};
    return true;
}

// Whole seconds and the fraction of any of the forms, without the sign.
std::optional<EpochTime> read_unsigned_seconds(std::string_view text) {
    EpochTime plain;
    if (read_plain_seconds(text, plain)) return plain;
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
    return t;
}

}  // namespace

std::optional<EpochTime> parse_decimal_seconds(std::string_view text) {
    bool negative = !text.empty() && text[0] == '-';
    if (negative) text.remove_prefix(1);
    auto read = read_unsigned_seconds(text);
    if (!read) return std::nullopt;
    EpochTime t = *read;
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
