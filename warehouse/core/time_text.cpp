#include "warehouse/core/time_text.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <utility>

namespace warehouse {
namespace {

// The calendar range dates are written in, the years -262144 to 262143, as
// days since 1970-01-01.
constexpr int64_t kFirstDay = -96'465'658;  // -262144-01-01
constexpr int64_t kLastDay = 95'026'601;    // 262143-12-31

// Days since 1970-01-01 within the calendar range to a proleptic Gregorian
// (year, month, day), in unsigned 32-bit steps without a division by a
// variable (C. Neri and L. Schneider, "Euclidean affine functions and their
// application to calendar algorithms", 2022). The days are first moved by
// 660 eras of 400 years, so that every day of the range counts from 0.
void civil_from_days(int64_t unix_days, int64_t& y, unsigned& m, unsigned& d) {
    constexpr uint32_t kEras = 660;
    constexpr uint32_t kShiftDays = 719'468 + 146'097 * kEras;
    constexpr uint32_t kShiftYears = 400 * kEras;
    const uint32_t n = uint32_t(unix_days + kShiftDays);
    // The century, and the day within it.
    const uint32_t n1 = 4 * n + 3;
    const uint32_t century = n1 / 146'097;
    const uint32_t day_of_century = n1 % 146'097 / 4;
    // The year within the century, and the day within the year (from March).
    const uint64_t p2 = uint64_t(2'939'745) * (4 * day_of_century + 3);
    const uint32_t year_of_century = uint32_t(p2 >> 32);
    const uint32_t day_of_year = uint32_t(p2) / 2'939'745 / 4;
    // The month and the day, counted from March.
    const uint32_t n3 = 2141 * day_of_year + 197'913;
    const uint32_t month = n3 >> 16;
    const uint32_t day = (n3 & 0xFFFF) / 2141;
    // January and February belong to the next year.
    const uint32_t january_or_later = day_of_year >= 306;
    y = int64_t(100 * century + year_of_century + january_or_later) - int64_t(kShiftYears);
    m = january_or_later ? month - 12 : month;
    d = day + 1;
}

// The writers below put their text into a buffer on the stack and append
// it to `out` once: a timestamp is some thirty characters, each of which
// would otherwise be a checked append of its own.

constexpr char kTwoDigits[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// n < 100 as two digits at p; past them.
char* put_two_digits(char* p, unsigned n) {
    std::memcpy(p, kTwoDigits + 2 * n, 2);
    return p + 2;
}

// n as exactly `width` digits at p (n < 10^width); past them.
char* put_digits(char* p, uint64_t n, int width) {
    for (int i = width - 1; i >= 0; --i) {
        p[i] = char('0' + n % 10);
        n /= 10;
    }
    return p + width;
}

// The date of `unix_days` at p; past it, or null (nothing written) outside
// the calendar range. At most 14 characters.
char* put_date(char* p, int64_t unix_days) {
    if (unix_days < kFirstDay || unix_days > kLastDay) return nullptr;
    int64_t y;
    unsigned m, d;
    civil_from_days(unix_days, y, m, d);
    if (y < 0 || y > 9999) {
        // Outside 0..9999 the year carries its sign and at least 4 digits.
        *p++ = y < 0 ? '-' : '+';
        uint64_t a = uint64_t(y < 0 ? -y : y);
        p = put_digits(p, a, a >= 100000 ? 6 : a >= 10000 ? 5 : 4);
    } else {
        p = put_two_digits(p, unsigned(y / 100));
        p = put_two_digits(p, unsigned(y % 100));
    }
    *p++ = '-';
    p = put_two_digits(p, m);
    *p++ = '-';
    return put_two_digits(p, d);
}

// At most 10 characters.
// n < 10^6 as exactly six digits at p; past them.
char* put_six_digits(char* p, uint32_t n) {
    p = put_two_digits(p, n / 10'000);
    p = put_two_digits(p, n / 100 % 100);
    return put_two_digits(p, n % 100);
}

// At most 10 characters: the fraction of a second (0 <= nanos < 10^9) in
// three, six or nine digits, the fewest that hold it.
char* put_fraction(char* p, int64_t nanos) {
    if (nanos == 0) return p;
    *p++ = '.';
    const auto n = uint32_t(nanos);
    if (n % 1'000'000 == 0) {
        const uint32_t millis = n / 1'000'000;
        *p++ = char('0' + millis / 100);
        return put_two_digits(p, millis % 100);
    }
    if (n % 1000 == 0) return put_six_digits(p, n / 1000);
    *p++ = char('0' + n / 100'000'000);
    p = put_two_digits(p, n / 1'000'000 % 100);
    return put_six_digits(p, n % 1'000'000);
}

// At most 18 characters (0 <= nanos_of_day < 100 hours).
char* put_clock(char* p, int64_t nanos_of_day) {
    const auto secs = uint32_t(nanos_of_day / kNanosPerSecond);
    p = put_two_digits(p, secs / 3600 % 100);
    *p++ = ':';
    p = put_two_digits(p, secs / 60 % 60);
    *p++ = ':';
    p = put_two_digits(p, secs % 60);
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

namespace {

// The text of a minute's start up to its seconds, "2024-01-31T11:54:", as
// last written on this thread: a column of timestamps mostly has runs of
// them within one minute, whose date and clock are then written only once.
constexpr size_t kMinuteTextRoom = 24;  // at most 20 characters: "+262143-12-31T23:59:"
static_assert(kMinuteTextRoom <= kDatetimeChars);
struct MinuteText {
    int64_t minute = std::numeric_limits<int64_t>::min();
    size_t size = 0;
    char text[kMinuteTextRoom] = {};
};

// The library is linked in, never loaded later: its thread's copy is found
// without a call.
thread_local MinuteText last_minute __attribute__((tls_model("initial-exec")));

}  // namespace

char* put_datetime(char* p, int64_t unix_seconds, int64_t nanos) {
    MinuteText& last = last_minute;
    const int64_t minute = floor_div(unix_seconds, 60);
    if (minute != last.minute) {
        const int64_t days = floor_div(minute, 24 * 60);
        char* q = put_date(last.text, days);
        if (!q) return nullptr;
        const auto of_day = unsigned(minute - days * 24 * 60);
        *q++ = 'T';
        q = put_two_digits(q, of_day / 60);
        *q++ = ':';
        q = put_two_digits(q, of_day % 60);
        *q++ = ':';
        last.size = size_t(q - last.text);
        last.minute = minute;
    }
    // The room is copied whole, well within the text's own: a copy of a
    // fixed size is a few moves, where one of the prefix's own size took
    // longer than writing all the rest.
    std::memcpy(p, last.text, kMinuteTextRoom);
    p = put_two_digits(p + last.size, unsigned(unix_seconds - minute * 60));
    return put_fraction(p, nanos);
}

char* put_datetime_utc(char* p, int64_t unix_seconds, int64_t nanos) {
    p = put_datetime(p, unix_seconds, nanos);
    if (!p) return nullptr;
    std::memcpy(p, "+00:00", 6);
    return p + 6;
}

bool append_datetime(std::string& out, int64_t unix_seconds, int64_t nanos) {
    char buf[kDatetimeChars];
    const char* end = put_datetime(buf, unix_seconds, nanos);
    if (!end) return false;
    out.append(buf, size_t(end - buf));
    return true;
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Eight ASCII digits at p as their number; false when any of the bytes is
// no digit. The bytes are read as one little-endian word and combined in
// pairs, fours and eights.
bool read_eight_digits(const char* p, uint32_t& value) {
    if constexpr (std::endian::native != std::endian::little) {
        value = 0;
        for (int i = 0; i < 8; ++i) {
            if (!is_digit(p[i])) return false;
            value = value * 10 + uint32_t(p[i] - '0');
        }
        return true;
    }
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    uint64_t w;
    std::memcpy(&w, p, 8);
    // Every byte 0x30 to 0x39: its high half 3, and still 3 once 6 is added.
    // A sum that carries into the next byte comes from a byte of high half
    // F, which fails the first test already.
    constexpr uint64_t kHighHalves = kOnes * 0xF0;
    if (((w & kHighHalves) | (((w + kOnes * 0x06) & kHighHalves) >> 4)) != kOnes * 0x33) return false;
    w -= kOnes * '0';
    w = w * 10 + (w >> 8);  // each even byte: two digits
    constexpr uint64_t kPairs = 0x000000FF000000FFull;
    w = ((w & kPairs) * (100 + (1'000'000ull << 32)) + ((w >> 16) & kPairs) * (1 + (10'000ull << 32))) >> 32;
    value = uint32_t(w);
    return true;
}

// The form services send nearly always, "digits[.digits]" with at most 15
// whole digits, read in one pass, eight digits at a time where it can;
// false for any other text, which the general reading below decides on.
// Both give the same for this form.
bool read_plain_seconds(std::string_view text, EpochTime& t) {
    const size_t n = text.size();
    size_t i = 0;
    int64_t seconds = 0;
    uint32_t eight;
    while (i <= 8 && i + 8 <= n && read_eight_digits(text.data() + i, eight)) {
        seconds = seconds * 100'000'000 + eight;
        i += 8;
    }
    for (; i < n && i <= 15 && is_digit(text[i]); ++i) seconds = seconds * 10 + (text[i] - '0');
    if (i == 0 || i > 15) return false;
    int64_t nanos = 0;
    if (i < n) {
        if (text[i] != '.') return false;
        const size_t from = ++i;
        if (i + 8 <= n && read_eight_digits(text.data() + i, eight)) {
            nanos = eight;
            i += 8;
        }
        for (; i < n && is_digit(text[i]); ++i)
            if (i - from < 9) nanos = nanos * 10 + (text[i] - '0');
        if (i == from || i != n) return false;
        for (size_t k = i - from; k < 9; ++k) nanos *= 10;
    }
    t = {seconds, nanos};
    return true;
}

// 10^k for k = 0..19, the largest that 64 bits hold.
constexpr auto kPowersOfTen = [] {
    std::array<uint64_t, 20> p{};
    p[0] = 1;
    for (size_t k = 1; k < p.size(); ++k) p[k] = p[k - 1] * 10;
    return p;
}();

// `all` / 10^S as whole seconds and nanoseconds (the digits past the ninth
// after the point dropped), one function per S so that every division is
// by a constant.
template <size_t S>
EpochTime cut_at_digit(uint64_t all) {
    constexpr uint64_t unit = kPowersOfTen[S];
    const uint64_t rest = all % unit;
    if constexpr (S <= 9) return {int64_t(all / unit), int64_t(rest * kPowersOfTen[9 - S])};
    else return {int64_t(all / unit), int64_t(rest / kPowersOfTen[S - 9])};
}

constexpr auto kCutAtDigit = []<size_t... S>(std::index_sequence<S...>) {
    return std::array<EpochTime (*)(uint64_t), sizeof...(S)>{&cut_at_digit<S>...};
}(std::make_index_sequence<kPowersOfTen.size()>());

// The floating-point form, "digits[.digits](e|E)[+-]digits" with at most 19
// digits before the exponent and the point moved to within them (services
// write "1.7067020965E9"): every digit read into one integer, which the
// exponent cuts into seconds and fraction. False for any other text, which
// the general reading below decides on; both give the same for this form.
bool read_exponent_seconds(std::string_view text, EpochTime& t) {
    const size_t n = text.size();
    size_t i = 0;
    uint64_t all = 0;  // every digit, the point left out
    int digits = 0;
    int fraction = 0;
    for (; i < n && is_digit(text[i]); ++i, ++digits) all = all * 10 + uint64_t(text[i] - '0');
    if (digits == 0 || digits > 19) return false;
    if (i < n && text[i] == '.') {
        const size_t from = ++i;
        uint32_t eight;
        while (digits <= 11 && i + 8 <= n && read_eight_digits(text.data() + i, eight)) {
            all = all * 100'000'000 + eight;
            digits += 8;
            i += 8;
        }
        for (; i < n && is_digit(text[i]); ++i, ++digits) {
            if (digits == 19) return false;
            all = all * 10 + uint64_t(text[i] - '0');
        }
        fraction = int(i - from);
        if (fraction == 0) return false;
    }
    if (i + 1 >= n || (text[i] != 'e' && text[i] != 'E')) return false;
    ++i;
    const bool minus = text[i] == '-';
    if (text[i] == '+' || text[i] == '-') ++i;
    if (i == n || n - i > 2) return false;
    int exponent = 0;
    for (; i < n; ++i) {
        if (!is_digit(text[i])) return false;
        exponent = exponent * 10 + (text[i] - '0');
    }
    // all / 10^shift is the value; the whole seconds are its first
    // digits - shift digits, at most 15 of them.
    const int shift = fraction + (minus ? exponent : -exponent);
    if (shift < 0 || shift > 19 || digits - shift > 15) return false;
    t = kCutAtDigit[size_t(shift)](all);
    return true;
}

// Whole seconds and the fraction of any of the forms, without the sign.
std::optional<EpochTime> read_unsigned_seconds(std::string_view text) {
    EpochTime quick;
    // An exponent has at most two digits and a sign: its letter stands
    // among the last four bytes, and the plain form is not tried then.
    const size_t n = text.size();
    const auto letter_at = [&](size_t back) { return n >= back && (text[n - back] | 0x20) == 'e'; };
    const bool exponent_form = letter_at(2) || letter_at(3) || letter_at(4);
    if (exponent_form ? read_exponent_seconds(text, quick) : read_plain_seconds(text, quick)) return quick;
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
    // Digit k of the number written without its point; the point itself
    // stands before digit `split`. The digits of the whole seconds and the
    // nine of the fraction are laid out in one run, zeros where the number
    // has none (before its first digit, past its last), and read from there.
    const int64_t whole = int64_t(digits[0].size());
    const int64_t fraction = int64_t(digits[1].size());
    const int64_t split = whole + exponent;
    if (split > 15) return std::nullopt;  // beyond any calendar date
    const int64_t seconds_digits = std::max<int64_t>(split, 0);
    const int64_t start = std::min<int64_t>(split, 0);  // the digit at run[0]
    const int64_t end = start + seconds_digits + 9;     // past the run's last digit
    char run[24];
    std::memset(run, '0', sizeof run);
    if (const int64_t to = std::min(whole, end); to > 0) std::memcpy(run - start, digits[0].data(), size_t(to));
    if (const int64_t to = std::min(whole + fraction, end); to > whole)
        std::memcpy(run + (whole - start), digits[1].data(), size_t(to - whole));
    EpochTime t;
    for (int64_t k = 0; k < seconds_digits; ++k) t.seconds = t.seconds * 10 + (run[k] - '0');
    for (int64_t k = seconds_digits; k < seconds_digits + 9; ++k) t.nanos = t.nanos * 10 + (run[k] - '0');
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
