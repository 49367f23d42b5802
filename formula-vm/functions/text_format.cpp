#include "formula-vm/functions/text_format.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/functions/text.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "sheetcore/dates.h"
#include "sheetcore/format_value.h"
#include "sheetcore/numfmt.h"
#include "sheetcore/numfmt_ast.h"

#include <algorithm>
#include <charconv>

#include <cmath>

namespace functions::text {
namespace {

// TEXT under a code with date or time parts: the value, a serial number (of
// the 1900 system, as a cell's code shows it) or a date, time or date-time
// text, through the code's first section as a cell under that code shows it.
// None when the code has no date or time part.
std::optional<EvalResult> date_time_text(const LazyArgs& lazy, std::string_view code) {
    // The first section read as a cell reads it: escaped letters are text
    // ("0.0\h" shows an h, no hour), "mm" beside an hour or a second is
    // minutes, "[mm]" elapsed minutes, and "ss.000" the fraction of the
    // second.
    const sheetcore::ShownDateCode shown = sheetcore::read_shown_date_code(code);
    const sheetcore::FormatClass kind = sheetcore::classify_format_tokens(shown.tokens);
    if (kind == sheetcore::FormatClass::Plain || kind == sheetcore::FormatClass::Empty) return std::nullopt;
    EvalResult arg = eval_arg(lazy, 0);
    if (arg.is_err()) return arg;
    sheetcore::Value value;
    const auto number = to_number(arg.text);
    if (const double* x = std::get_if<double>(&number)) {
        // A serial before the system's first day has no date to show.
        if (!std::isfinite(*x) || *x < 0) return value_error();
        value = sheetcore::Value::number(*x);
    } else {
        const std::string_view t = vm::trim_unicode(arg.text);
        value = vm::parse_input(t);
        // A duration (the difference of two date-times) arrives as its ISO
        // text, "P1DT13H45M".
        if (!t.empty() && (t.front() == 'P' || (t.size() > 1 && t.front() == '-' && t[1] == 'P'))) {
            if (const auto seconds = sheetcore::parse_duration_text(t); seconds.ok()) {
                value = sheetcore::Value::duration(*seconds);
            }
        }
        if (!value.is_date() && !value.is_time() && !value.is_timestamp() &&
            value.kind() != sheetcore::Value::Duration)
            return value_error();
    }
    // A date under a time code is its midnight, and a date or date-time
    // under an elapsed code counts from the serial's day 0: both show as the
    // cell under that code shows the serial number (TEXT(A1,"0") writes that
    // serial too). Dates before the serial's day 0 keep their calendar form.
    if (value.is_date() || (value.is_timestamp() && shown.elapsed)) {
        double serial = 0;
        if (value.is_date()) {
            serial = sheetcore::date_serial(value.date_days());
        } else {
            const std::int64_t s = value.timestamp_seconds();
            const std::int64_t day = s / 86400 - (s % 86400 < 0 ? 1 : 0);
            serial = sheetcore::date_serial(day) + static_cast<double>(s - day * 86400) / 86400.0;
        }
        if (serial >= 0) value = sheetcore::Value::number(serial);
    }
    static const sheetcore::StringTable kNoTexts;
    std::string out;
    if (value.is_number()) {
        out = sheetcore::format_shown_serial(value.as_number(), shown, sheetcore::DateNames::english());
    } else {
        // Dates, whole-second date-times and durations have no fraction of
        // a second to show.
        out = sheetcore::format_value(value, shown.tokens, sheetcore::DateNames::english(), kNoTexts);
        std::replace(out.begin(), out.end(), sheetcore::kSubsecondMark, '0');
    }
    if (sheetcore::CellError::from_literal(out)) return value_error();
    return EvalResult::ok(std::move(out));
}

// A number code cut around its digits: the literal text before the first
// digit placeholder (0, # or ?) and after the last one (and the commas
// right after it), quotes and backslashes taken off, and the digits part
// between them, whose "," asks for grouping and whose characters after the
// "." are the decimals. A code without placeholders is all digits part.
struct NumberCode {
    std::string prefix;
    std::string_view digits;
    std::string suffix;
};

std::string code_literal(std::string_view text) {
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && !quoted && i + 1 < text.size()) {
            out.push_back(text[++i]);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

NumberCode read_number_code(std::string_view code) {
    std::size_t first = std::string_view::npos;
    std::size_t last = std::string_view::npos;
    bool quoted = false;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\\') {
            ++i;
            continue;
        }
        if (c == '0' || c == '#' || c == '?') {
            if (first == std::string_view::npos) first = i;
            last = i;
        }
    }
    if (first == std::string_view::npos) return NumberCode{{}, code, {}};
    // Commas right after the digits belong to them.
    while (last + 1 < code.size() && code[last + 1] == ',') ++last;
    return NumberCode{code_literal(code.substr(0, first)), code.substr(first, last - first + 1),
                      code_literal(code.substr(last + 1))};
}

// A number code's section as TEXT lays it out: its brackets taken off (a
// colour "[Red]", a condition "[>100]", a locale "[$-409]"), a currency
// bracket "[$€-407]" leaving its symbol, and the character after "\",
// "_" or "*" spelled as quoted text, as a cell shows it ("_)" a blank, "*x"
// nothing, "\%" a percent sign that does not scale). What is left outside
// quotes is the code's own: placeholders, point, commas and "%".
std::string number_section(std::string_view section) {
    std::string out;
    out.reserve(section.size());
    for (std::size_t i = 0; i < section.size(); ++i) {
        const char c = section[i];
        if (c == '"') {
            const std::size_t close = section.find('"', i + 1);
            const std::size_t end = close == std::string_view::npos ? section.size() : close + 1;
            out.append(section.substr(i, end - i));
            i = end - 1;
        } else if ((c == '\\' || c == '_' || c == '*') && i + 1 < section.size()) {
            out.push_back(c);
            out.push_back(section[++i]);
        } else if (const std::size_t len = sheetcore::numfmt_ast::literal_bracket_length(section, i); len > 0) {
            const std::string_view inner = section.substr(i + 1, len - 2);
            if (inner.front() == '$') {
                const std::string_view symbol = inner.substr(1, inner.find('-') - 1);
                if (!symbol.empty() && symbol.find('"') == std::string_view::npos) {
                    out.push_back('"');
                    out.append(symbol);
                    out.push_back('"');
                }
            }
            i += len - 1;
        } else {
            out.push_back(c);
        }
    }
    return sheetcore::numfmt_ast::with_escapes_quoted(out);
}

// Does the code hold a "%" outside its quoted text?
bool has_unquoted_percent(std::string_view code) {
    bool quoted = false;
    for (const char c : code) {
        if (c == '"') quoted = !quoted;
        else if (c == '%' && !quoted) return true;
    }
    return false;
}

// The least number of integer digits a number code asks for: its "0"
// placeholders before the ".", when that part holds only placeholders and
// commas ("0000", "#,##0"); 0 for any other code, whose literal characters
// between the digits are not laid out here.
std::size_t integer_zeros(std::string_view digits) {
    const std::string_view integer = digits.substr(0, digits.find('.'));
    std::size_t zeros = 0;
    for (const char c : integer) {
        if (c == '0') ++zeros;
        else if (c != '#' && c != '?' && c != ',') return 0;
    }
    return zeros;
}

bool is_placeholder(char c) { return c == '0' || c == '#' || c == '?'; }

// A number under a scientific code ("0.00E+00"): one integer digit, the
// code's decimal places, then the "E" as written, the exponent's sign ("+"
// shows it always, "-" only for a negative exponent) and at least as many
// exponent digits as the code has zeros there: 0.000012345 under
// "0.00E+00" is "1.23E-05", 12345 under "0.0E-0" is "1.2E4". None for a
// code without an exponent, or with other than one integer placeholder
// (engineering layouts such as "##0.0E+0" are not laid out here).
std::optional<std::string> scientific_text(double x, std::string_view digits) {
    std::size_t e = std::string_view::npos;
    for (std::size_t i = 0; i + 1 < digits.size(); ++i) {
        if ((digits[i] == 'E' || digits[i] == 'e') && (digits[i + 1] == '+' || digits[i + 1] == '-')) {
            e = i;
            break;
        }
    }
    if (e == std::string_view::npos) return std::nullopt;
    const std::string_view mantissa = digits.substr(0, e);
    const std::string_view exponent = digits.substr(e + 2);
    const std::size_t point = mantissa.find('.');
    const std::string_view integer = mantissa.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : mantissa.substr(point + 1);
    if (integer.size() != 1 || !is_placeholder(integer.front())) return std::nullopt;
    for (const char c : fraction) {
        if (!is_placeholder(c)) return std::nullopt;
    }
    for (const char c : exponent) {
        if (!is_placeholder(c)) return std::nullopt;
    }
    if (fraction.size() > kMaxDecimals) return std::nullopt;
    if (!std::isfinite(x)) return fixed_decimals(x, 0);
    // Rounded on the exact binary value, as the fixed-decimal writing is.
    std::string written(fraction.size() + 32, '\0');
    const auto r = std::to_chars(written.data(), written.data() + written.size(), x, std::chars_format::scientific,
                                 static_cast<int>(fraction.size()));
    written.resize(static_cast<std::size_t>(r.ptr - written.data()));
    const std::size_t mark = written.find('e');
    const int power = std::stoi(written.substr(mark + 1));
    std::string out = written.substr(0, mark);
    out.push_back(digits[e]);
    if (power < 0) out.push_back('-');
    else if (digits[e + 1] == '+') out.push_back('+');
    const std::string magnitude = std::to_string(power < 0 ? -power : power);
    std::size_t zeros = 0;
    for (const char c : exponent) zeros += c == '0' ? 1 : 0;
    if (magnitude.size() < zeros) out.append(zeros - magnitude.size(), '0');
    out += magnitude;
    return out;
}

// Leading zeros put in front of a written number's integer digits, after its
// sign, up to `zeros` digits: 7 under "000" is "007", -7 is "-007".
std::string pad_integer_digits(std::string written, std::size_t zeros) {
    const std::size_t start = !written.empty() && written.front() == '-' ? 1 : 0;
    std::size_t end = written.find('.', start);
    if (end == std::string::npos) end = written.size();
    for (std::size_t i = start; i < end; ++i) {
        if (written[i] < '0' || written[i] > '9') return written;  // NaN, inf
    }
    if (end - start < zeros) written.insert(start, zeros - (end - start), '0');
    return written;
}

// A number under a code's digits part written with its decimal places,
// leading zeros and grouping; empty when the code asks for more decimals
// than are written.
std::string fixed_text(double x, std::string_view digits) {
    const bool grouping = digits.find(',') != std::string_view::npos;
    const std::size_t point = digits.find('.');
    // The commas that close the digits ("0.00,") are no decimal places.
    const std::size_t digits_end = digits.find_last_not_of(',') + 1;
    const std::uint64_t decimals = point == std::string_view::npos || point >= digits_end ? 0 : digits_end - point - 1;
    if (decimals > kMaxDecimals) return {};
    std::string out = pad_integer_digits(fixed_decimals(x, decimals), integer_zeros(digits));
    return grouping ? group_thousands(out) : out;
}

EvalResult text_of(const LazyArgs& lazy) {
    {
        EvalResult format = eval_arg(lazy, 1);
        if (format.is_err()) return format;
        if (auto shown = date_time_text(lazy, vm::trim_unicode(format.text))) return std::move(*shown);
    }
    auto value = number_at(lazy, 0);
    // A date or date-time is its serial number under a number code.
    if (std::holds_alternative<std::string>(value)) {
        EvalResult arg = eval_arg(lazy, 0);
        if (auto serial = date_serial_of(arg.text); serial && arg.is_ok()) value = *serial;
    }
    if (const auto* e = std::get_if<std::string>(&value)) return EvalResult::err(*e);
    EvalResult format = eval_arg(lazy, 1);
    if (format.is_err()) return format;
    // A number shows through the code's first section: the sections after
    // a ";" are other layouts ("#,##0.00;(#,##0.00)"), not more decimals.
    const std::string section =
        number_section(vm::trim_unicode(sheetcore::split_format_sections(vm::trim_unicode(format.text)).front()));
    std::string_view core = vm::trim_unicode(section);
    // "General" writes the number as a cell without a code shows it.
    if (vm::ascii_iequal(core, "General")) {
        return EvalResult::ok(vm::value_to_text(sheetcore::Value::number(std::get<double>(value))));
    }
    const bool percent = !core.empty() && core.back() == '%';
    while (!core.empty() && core.back() == '%') core.remove_suffix(1);
    const NumberCode code = read_number_code(core);
    // A percent sign among the literal text ("0.0% share") scales as one at
    // the end does.
    double x = std::get<double>(value);
    if (percent || has_unquoted_percent(core)) x *= 100;
    std::string out;
    if (auto scientific = scientific_text(x, code.digits)) {
        out = std::move(*scientific);
    } else {
        out = fixed_text(x, code.digits);
        if (out.empty()) return value_error();
    }
    // The literal text around the digits ("$", " kg") goes around the
    // number, its sign before them: -5 under "$0.00" is "-$5.00".
    if (!code.prefix.empty() || !code.suffix.empty()) {
        const bool negative = !out.empty() && out.front() == '-';
        std::string written = negative ? "-" : "";
        written += code.prefix;
        written.append(out, negative ? 1 : 0, std::string::npos);
        written += code.suffix;
        out = std::move(written);
    }
    if (percent) out += '%';
    return EvalResult::ok(std::move(out));
}

// FIXED's and DOLLAR's decimal count: missing or unreadable is 2, negative
// counts are 0.
std::variant<std::uint64_t, EvalResult> decimals_at(const LazyArgs& lazy) {
    if (lazy.count < 2) return std::uint64_t{2};
    if (auto e = error_in(lazy, 1)) return std::move(*e);
    const auto d = count_arg(lazy, 1);
    const auto* n = std::get_if<std::uint64_t>(&d);
    if (n == nullptr) return std::uint64_t{2};
    if (*n > kMaxDecimals) return value_error();
    return *n;
}

EvalResult fixed(const std::vector<CallArg>& args, const EvalContext& ctx, const LazyArgs& lazy, bool dollar) {
    const auto value = number_at(lazy, 0);
    if (const auto* e = std::get_if<std::string>(&value)) return EvalResult::err(*e);
    const auto decimals = decimals_at(lazy);
    if (const auto* e = std::get_if<EvalResult>(&decimals)) return *e;
    std::string out = fixed_decimals(std::get<double>(value), std::get<std::uint64_t>(decimals));
    if (dollar) return EvalResult::ok("$" + out);
    const bool no_grouping = args.size() >= 3 && lookup::arg_is_true(args[2], ctx);
    return EvalResult::ok(no_grouping ? std::move(out) : group_thousands(out));
}

}  // namespace

std::string fixed_decimals(double x, std::uint64_t decimals) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    // The exact binary value rounded to nearest, ties to even, as printf's
    // "%.*f" writes it; the integer part of a double has at most 309
    // digits.
    std::string out(decimals + 330, '\0');
    const auto r = std::to_chars(out.data(), out.data() + out.size(), x, std::chars_format::fixed,
                                 static_cast<int>(decimals));
    out.resize(static_cast<std::size_t>(r.ptr - out.data()));
    return out;
}

std::string group_thousands(std::string_view written) {
    const std::size_t point = written.find('.');
    std::string_view integer = written.substr(0, point);
    const std::string_view rest = point == std::string_view::npos ? std::string_view() : written.substr(point);
    std::string out;
    if (!integer.empty() && integer.front() == '-') {
        out.push_back('-');
        integer.remove_prefix(1);
    }
    for (std::size_t i = 0; i < integer.size(); ++i) {
        if (i > 0 && (integer.size() - i) % 3 == 0) out.push_back(',');
        out.push_back(integer[i]);
    }
    out += rest;
    return out;
}

std::optional<EvalResult> number_text(std::string_view name, const std::vector<CallArg>& args,
                                      const EvalContext& ctx, const LazyArgs& lazy) {
    if (name == "TEXT") return text_of(lazy);
    if (name == "FIXED") return fixed(args, ctx, lazy, false);
    if (name == "DOLLAR") return fixed(args, ctx, lazy, true);
    return std::nullopt;
}

}  // namespace functions::text
