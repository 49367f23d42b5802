// Error literals and the display texts of values: format_number and
// format_duration, with date and time texts from the dates module.
#include "sheetcore/value.h"

#include <fmt/format.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "sheetcore/dates.h"

namespace sheetcore {

namespace {

constexpr std::array<std::string_view, CellError::count> kErrorLiterals = {
    "#DIV/0!", "#REF!", "#VALUE!", "#NAME?",     "#N/A",    "#NULL!",  "#NUM!",
    "#PARSE!", "#ARG!", "#CIRCULAR", "#DATASOURCE!", "#SPILL!", "#ERROR!",
};

// 10^n by repeated squaring, in double precision as the rounding test of
// format_number expects.
double power_of_ten(unsigned n) {
    double result = 1.0;
    double base = 10.0;
    while (n > 0) {
        if (n & 1u) result *= base;
        base *= base;
        n >>= 1;
    }
    return result;
}

}  // namespace

std::string_view CellError::literal() const {
    return kErrorLiterals[static_cast<std::size_t>(kind)];
}

std::optional<CellError> CellError::from_literal(std::string_view text) {
    // Other ("#ERROR!") is deliberately absent: it is shown but never read.
    for (std::size_t i = 0; i + 1 < kErrorLiterals.size(); ++i) {
        if (kErrorLiterals[i] == text) return CellError(static_cast<Kind>(i));
    }
    return std::nullopt;
}

std::string format_number(double x, unsigned digits) {
    if (std::isnan(x)) return "#NUM!";
    if (std::isinf(x)) return x > 0 ? "#INF" : "#-INF";
    if (x == 0.0) return "0";
    double p = power_of_ten(digits);
    if (std::round(x * p) / p == 0.0) return "0";
    double ax = std::fabs(x);
    if (x == std::trunc(x) && ax < 1e15) {
        return fmt::format("{}", static_cast<std::int64_t>(x));
    }
    unsigned decimals = digits;
    if (ax >= 1.0) {
        double n = std::floor(std::log10(ax)) + 1.0;
        decimals = n >= static_cast<double>(digits) ? 0u : digits - static_cast<unsigned>(n);
    }
    // fmt rounds the exact binary value, ties to the even digit.
    fmt::memory_buffer buf;
    fmt::format_to(std::back_inserter(buf), "{:.{}f}", x, decimals);
    std::size_t len = buf.size();
    std::string_view text(buf.data(), len);
    if (text.find('.') != std::string_view::npos) {
        while (len > 0 && buf[len - 1] == '0') --len;
        if (len > 0 && buf[len - 1] == '.') --len;
    }
    // A value that passed the zero test above can still round to zero at
    // these decimals (a tie broken the other way); never show "-0".
    if (len == 2 && buf[0] == '-' && buf[1] == '0') return "0";
    return std::string(buf.data(), len);
}

std::string format_duration(std::int64_t seconds) {
    std::string out;
    out.reserve(24);
    if (seconds < 0) out.push_back('-');
    out.push_back('P');
    // The magnitude of INT64_MIN does not fit in int64; unsigned holds it.
    std::uint64_t a = seconds < 0 ? 0 - static_cast<std::uint64_t>(seconds)
                                  : static_cast<std::uint64_t>(seconds);
    std::uint64_t days = a / 86400;
    bool wrote_days = a >= 86400;
    if (wrote_days) fmt::format_to(std::back_inserter(out), "{}D", days);
    std::uint64_t r = a % 86400;
    std::uint64_t hours = r / 3600;
    std::uint64_t minutes = (r % 3600) / 60;
    std::uint64_t secs = r % 60;
    if (hours == 0 && minutes == 0 && secs == 0 && wrote_days) return out;
    out.push_back('T');
    if (hours > 0) fmt::format_to(std::back_inserter(out), "{}H", hours);
    if (minutes > 0) fmt::format_to(std::back_inserter(out), "{}M", minutes);
    if (secs > 0 || (!wrote_days && hours == 0 && minutes == 0)) {
        fmt::format_to(std::back_inserter(out), "{}S", secs);
    }
    return out;
}

std::string Value::display(const StringTable::TextList& texts) const {
    switch (kind_) {
        case Kind::Blank:
        case Kind::Formula: return std::string();
        case Kind::Number: return format_number(number_, 12);
        case Kind::Bool: return bool_ ? "TRUE" : "FALSE";
        case Kind::Error: return std::string(CellError(error_).literal());
        case Kind::Text:
            if (u32_ >= texts.size()) {
                std::fprintf(stderr,
                             "Value::display: text id %u is not in the given table (%zu texts)\n",
                             u32_, texts.size());
                std::abort();
            }
            return *texts[u32_];
        case Kind::Date: return format_date(i32_);
        case Kind::Time: return format_time_of_day(u32_);
        case Kind::Timestamp: return format_timestamp(i64_);
        case Kind::Duration: return format_duration(i64_);
    }
    return std::string();
}

}  // namespace sheetcore
