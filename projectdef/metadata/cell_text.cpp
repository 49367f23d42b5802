/*
 * Turns numbers, date serials, number formats and imported cells into the project's texts.
 * imported_cell_text picks the text by the cell's variant type; serials go to serial_to_cell_text,
 * which falls back to canonical_number_text where it can show no date. The date system of imported
 * serials is a per-thread flag, so a DateSystemScope must be alive on the same thread while a 1904
 * workbook's cells are converted.
 */
#include "projectdef/metadata/cell_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>

#include <fmt/format.h>

#include "sheetcore/dates.h"
#include "sheetcore/decimal_text.h"
#include "sheetcore/numfmt_ast.h"

namespace projectdef {

namespace {

// The caller passes whole values below 1e15 in magnitude, which fit a long long exactly. Zero is
// handled apart because the cast would lose its sign: -1e-10 rounds to -0.0 and gives "-0".
std::string integer_text(double h) {
    if (h == 0.0) return std::signbit(h) ? "-0" : "0";
    char buffer[24];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<long long>(h));
    return std::string(buffer, end);
}

// Hours wrap at 24, so 86400 gives "00:00:00"; 45296 gives "12:34:56".
std::string time_text(long long s) {
    const long long parts[3] = {s / 3600 % 24, s % 3600 / 60, s % 60};
    std::string out = "00:00:00";
    for (int i = 0; i < 3; ++i) {
        out[static_cast<std::size_t>(i * 3)] = static_cast<char>('0' + parts[i] / 10);
        out[static_cast<std::size_t>(i * 3 + 1)] = static_cast<char>('0' + parts[i] % 10);
    }
    return out;
}

}  // namespace

std::string canonical_number_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "Inf" : "-Inf";
    const double h = std::round(x);  // halves away from zero
    // 2.9999999995 is 5e-10 away from 3 and becomes "3". Zero also leaves here, so log10 below
    // never sees it.
    if (std::fabs(h) < 1e15 && std::fabs(x - h) <= std::fabs(x) * 1e-9 + 1e-9) return integer_text(h);
    // m is the decimal exponent and p the number of decimals that leaves 15 significant digits:
    // 1234.5678 has m = 3 and p = 11. The clamps keep the power of ten finite for extreme
    // magnitudes.
    int m = static_cast<int>(std::floor(std::log10(std::fabs(x))));
    m = std::clamp(m, -300, 300);
    const int p = std::clamp(14 - m, -300, 300);
    double t = 1.0;
    for (int i = 0; i < std::abs(p); ++i) t *= 10.0;
    if (p < 0) t = 1.0 / t;
    const double rounded = std::round(x * t) / t;
    const int decimals = std::max(p, 0);
    // Fixed notation with `decimals` digits, correctly rounded: at most 309
    // integer digits, the point and 300 decimals.
    char buffer[640];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, rounded, std::chars_format::fixed, decimals);
    std::string out = ec == std::errc() ? std::string(buffer, end) : fmt::format("{:.{}f}", rounded, decimals);
    // Zeros are cut only behind a point; without this test 1e20 would lose the zeros that make up
    // its size.
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        if (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

std::string exact_number_text(double x) {
    std::string text = canonical_number_text(x);
    if (!std::isfinite(x)) return text;
    // Comparing bits instead of values also tells -0.0 from 0.0, which compare equal as doubles.
    const std::optional<double> back = sheetcore::parse_decimal(text);
    if (back && std::bit_cast<std::uint64_t>(*back) == std::bit_cast<std::uint64_t>(x)) return text;
    return sheetcore::shortest_decimal(x);
}

std::string serial_to_cell_text(double v, bool date1904) {
    // A serial below 1 has no day part: 0.5 is 43200 seconds, "12:00:00".
    if (v >= 0.0 && v < 1.0) return time_text(std::llround(v * 86400.0));
    const double d = std::trunc(v);
    const double f = v - d;
    if (!std::isfinite(d)) return canonical_number_text(v);
    double days;
    if (date1904) {
        // Days are counted from 1970-01-01, which is serial 24107 of the 1904 system.
        days = d - 24107.0;
    } else {
        if (v == 60.0) return canonical_number_text(v);
        // Serial 1 gives -25567, 1 January 1900, and serial 61 gives -25508, 1 March. Serials
        // before the phantom day need the extra 1.
        days = d - 25569.0 + (d < 61.0 ? 1.0 : 0.0);
    }
    const bool timed = std::fabs(f) >= 1e-9;
    // For a negative serial trunc goes towards zero and the size of the fraction is the time:
    // -1.25 is day -1 at 06:00:00.
    long long s = timed ? std::llround(std::fabs(f) * 86400.0) : 0;
    // A time within half a second of midnight is the next day's midnight:
    // 23:59:59.9999 on 29 February is 1 March 00:00:00, never the 29th's.
    if (s >= 86400) {
        s %= 86400;
        if (v > 0) days += 1.0;
    }
    // Years 1 to 9999 have a four-digit text.
    constexpr double kFirstDay = -719162.0;  // 0001-01-01
    constexpr double kLastDay = 2932896.0;   // 9999-12-31
    // Tested before the cast below, which needs a value that fits an int64.
    if (days < kFirstDay || days > kLastDay) return canonical_number_text(v);
    std::string out = sheetcore::format_date(static_cast<std::int64_t>(days));
    if (!timed) return out;
    out += 'T';
    out += time_text(s);
    return out;
}

bool builtin_number_format_is_date(std::uint16_t id) { return (id >= 14 && id <= 22) || id == 45 || id == 47; }

namespace {

// Whether the code shows an elapsed time: a bracket holding one letter h, m
// or s, repeated ("[h]", "[hh]", "[mm]"), outside quoted text.
bool shows_elapsed_time(std::string_view code) {
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (quoted) {
            continue;
        } else if (c == '\\') {
            ++i;
        } else if (c == '[' && i + 1 < code.size()) {
            // Setting bit 0x20 folds upper case to lower. "[mm]" passes; "[magenta]" does not,
            // because its run of m ends at an a and not at the closing bracket.
            const char letter = static_cast<char>(code[i + 1] | 0x20);
            if (letter != 'h' && letter != 'm' && letter != 's') continue;
            std::size_t j = i + 1;
            while (j < code.size() && static_cast<char>(code[j] | 0x20) == letter) ++j;
            if (j < code.size() && code[j] == ']') return true;
        }
    }
    return false;
}

}  // namespace

bool number_format_is_date(std::string_view code) {
    // Asked first, since an elapsed code holds time letters as well.
    if (shows_elapsed_time(code)) return false;
    // A letter after a backslash, "_" or "*" is shown as itself ("0.0\h"
    // shows hours as a unit, "#,##0\ \k\m" kilometres): no date part.
    const std::string shown = sheetcore::numfmt_ast::with_escapes_quoted(code);
    switch (sheetcore::classify_format_tokens(sheetcore::numfmt_ast::parse(shown))) {
        case sheetcore::FormatClass::Date:
        case sheetcore::FormatClass::Time:
        case sheetcore::FormatClass::DateTime: return true;
        default: return false;
    }
}

namespace {

// Per thread: two workbooks read on two threads each keep their own.
thread_local bool t_date1904 = false;

}  // namespace

// Scopes nest: each puts back the value it found, not a fixed false.
DateSystemScope::DateSystemScope(bool date1904) : previous_(t_date1904) { t_date1904 = date1904; }
DateSystemScope::~DateSystemScope() { t_date1904 = previous_; }
bool reading_date1904() { return t_date1904; }

std::string imported_cell_text(const WorkbookCell& cell) {
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t i) const { return fmt::format("{}", i); }
        std::string operator()(double d) const { return canonical_number_text(d); }
        std::string operator()(const std::string& s) const { return s; }
        std::string operator()(bool b) const { return b ? "true" : "false"; }
        std::string operator()(const WorkbookSerial& s) const { return serial_to_cell_text(s.value, t_date1904); }
        std::string operator()(const WorkbookIsoDateTime& t) const { return t.text; }
        std::string operator()(const WorkbookIsoDuration& t) const { return t.text; }
        std::string operator()(WorkbookError e) const {
            // In the order of WorkbookError, whose value is the index: Ref is 5 and gives "#REF!".
            static constexpr const char* kTexts[] = {"#DIV/0!", "#N/A",  "#NAME?",  "#NULL!",
                                                     "#NUM!",   "#REF!", "#VALUE!", "#GETTING_DATA"};
            return kTexts[static_cast<int>(e)];
        }
    };
    return std::visit(Visitor{}, cell);
}

}  // namespace projectdef
