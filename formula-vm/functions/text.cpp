// The character, case and joining functions of the text family.
#include "formula-vm/functions/text.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/filters.h"
#include "formula-vm/functions/text_format.h"
#include "formula-vm/functions/text_regex.h"
#include "formula-vm/functions/text_search.h"
#include "formula-vm/functions/text_str.h"
#include "formula-vm/text.h"

#include <unicode/uchar.h>

#include <array>
#include <cmath>
#include <optional>

namespace functions::text {
namespace {

// REPT refuses results of this many code points or more.
constexpr std::uint64_t kReptLimit = 32768;

struct NameRule {
    std::string_view name;
    std::size_t least_args;  // below this: "#ARG!" before anything is read
};

constexpr std::array<NameRule, 36> kTextNames = {{
    {"LEN", 0},         {"LEFT", 0},         {"RIGHT", 0},      {"MID", 3},          {"REPLACE", 4},
    {"REPT", 2},        {"CHAR", 0},         {"CODE", 0},       {"UPPER", 0},        {"LOWER", 0},
    {"PROPER", 0},      {"TRIM", 0},         {"CLEAN", 0},      {"CONCAT", 0},       {"CONCATENATE", 0},
    {"TEXTJOIN", 3},    {"FIND", 2},         {"SEARCH", 2},     {"SUBSTITUTE", 3},   {"TEXTBEFORE", 2},
    {"TEXTAFTER", 2},   {"STR.TRIM", 0},     {"STR.SUB", 0},    {"STR.PAD", 0},      {"STR.REPLACE", 0},
    {"STR.CONTAINS", 0}, {"STR.STARTS_WITH", 0}, {"STR.ENDS_WITH", 0}, {"REGEXTEST", 2}, {"REGEXEXTRACT", 2},
    {"REGEXREPLACE", 3}, {"TEXT", 2},        {"FIXED", 0},      {"DOLLAR", 0},       {"STR.TITLE", 0},
    {"STR.EXTRACT", 2},
}};

const NameRule* find_rule(std::string_view name) {
    for (const NameRule& rule : kTextNames) {
        if (rule.name == name) return &rule;
    }
    return nullptr;
}

// The code points of a text as (byte offset, byte length) steps.
template <class Visit>
void for_each_char(std::string_view text, Visit&& visit) {
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 1;
        const char32_t cp = vm::decode_utf8(text, i, len);
        if (len == 0) len = 1;
        visit(cp, text.substr(i, len));
        i += len;
    }
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

EvalResult len(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    return EvalResult::ok(std::to_string(vm::char_count(t.text)));
}

// LEFT and RIGHT: the count's error wins over the text's, as on the
// machine; a count that is no number is "#VALUE!", a missing one 1.
EvalResult left_right(const LazyArgs& lazy, bool left) {
    EvalResult t = text_arg(lazy, 0);
    double n = 1;
    if (lazy.count >= 2) {
        const auto x = number_at(lazy, 1);
        if (const auto* e = std::get_if<std::string>(&x)) return EvalResult::err(*e);
        n = std::get<double>(x);
    }
    if (t.is_err()) return t;
    if (n < 0) return value_error();
    const std::uint64_t count = count_of(n);
    const std::string_view s = t.text;
    if (left) return EvalResult::ok(std::string(s.substr(0, vm::byte_offset_of_char(s, count))));
    const std::uint64_t total = vm::char_count(s);
    if (count >= total) return EvalResult::ok(std::string(s));
    return EvalResult::ok(std::string(s.substr(vm::byte_offset_of_char(s, total - count))));
}

// MID's and REPLACE's start and length: "#VALUE!" when unreadable, a start
// below 1 (NaN included) or a negative length.
struct Span {
    std::uint64_t skip = 0;
    std::uint64_t count = 0;
    std::optional<EvalResult> failure;
};

// The start is judged before the length is read, as on the machine.
Span read_span(const LazyArgs& lazy) {
    const auto start = number_at(lazy, 1);
    if (const auto* e = std::get_if<std::string>(&start)) return {0, 0, EvalResult::err(*e)};
    const double s = std::get<double>(start);
    if (!(s >= 1)) return {0, 0, value_error()};
    const auto count = number_at(lazy, 2);
    if (const auto* e = std::get_if<std::string>(&count)) return {0, 0, EvalResult::err(*e)};
    const double c = std::get<double>(count);
    if (c < 0) return {0, 0, value_error()};
    return {count_of(s) - 1, count_of(c), std::nullopt};
}

EvalResult mid(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    const Span span = read_span(lazy);
    if (span.failure) return *span.failure;
    const std::string_view s = t.text;
    const std::string_view rest = s.substr(vm::byte_offset_of_char(s, span.skip));
    return EvalResult::ok(std::string(rest.substr(0, vm::byte_offset_of_char(rest, span.count))));
}

EvalResult replace(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    const Span span = read_span(lazy);
    if (span.failure) return *span.failure;
    EvalResult new_text = text_arg(lazy, 3);
    if (new_text.is_err()) return new_text;
    const std::string_view s = t.text;
    const std::size_t head = vm::byte_offset_of_char(s, span.skip);
    const std::size_t tail = vm::byte_offset_of_char(s, saturating_add(span.skip, span.count));
    std::string out(s.substr(0, head));
    out += new_text.text;
    out += s.substr(tail);
    return EvalResult::ok(std::move(out));
}

EvalResult rept(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    const auto x = number_at(lazy, 1);
    if (const auto* e = std::get_if<std::string>(&x)) return EvalResult::err(*e);
    const double n = std::get<double>(x);
    if (!std::isfinite(n) || n < 0) return value_error();
    const std::uint64_t times = count_of(n);
    const std::uint64_t chars = vm::char_count(t.text);
    std::uint64_t total = 0;
    if (__builtin_mul_overflow(chars, times, &total) || total >= kReptLimit) return value_error();
    std::string out;
    if (chars == 0) return EvalResult::ok(std::move(out));
    out.reserve(t.text.size() * times);
    for (std::uint64_t i = 0; i < times; ++i) out += t.text;
    return EvalResult::ok(std::move(out));
}

EvalResult char_of(const LazyArgs& lazy) {
    const auto x = number_at(lazy, 0);
    if (const auto* e = std::get_if<std::string>(&x)) return EvalResult::err(*e);
    const double n = std::get<double>(x);
    const std::uint64_t cp = !(n > 0) ? 0 : (n >= 4294967295.0 ? 4294967295u : static_cast<std::uint64_t>(n));
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return value_error();
    std::string out;
    if (cp == 0) {
        out.push_back('\0');
    } else {
        vm::append_utf8(out, static_cast<char32_t>(cp));
    }
    return EvalResult::ok(std::move(out));
}

EvalResult code(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    if (t.text.empty()) return value_error();
    std::size_t n = 1;
    const char32_t cp = vm::decode_utf8(t.text, 0, n);
    return EvalResult::ok(std::to_string(static_cast<std::uint32_t>(cp)));
}

// One code point converted on its own (its full mapping may be several
// characters); a byte that is no valid sequence is kept as it is.
std::string convert_char(char32_t cp, std::string_view bytes, bool upper) {
    if (cp == 0xFFFD && bytes != "\xEF\xBF\xBD") return std::string(bytes);
    return upper ? vm::unicode_upper(bytes) : vm::unicode_lower(bytes);
}

EvalResult proper(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    std::string out;
    out.reserve(t.text.size());
    bool word_start = true;
    for_each_char(t.text, [&](char32_t cp, std::string_view bytes) {
        if (vm::is_white_space(cp) || cp == U'\'' || cp == U'-') {
            out += bytes;
            word_start = true;
            return;
        }
        out += convert_char(cp, bytes, word_start);
        word_start = false;
    });
    return EvalResult::ok(std::move(out));
}

// STR.TITLE, as on the machine: a letter (the Unicode Alphabetic property)
// after anything but a letter is upper-cased, a letter after a letter
// lower-cased, and every other character (a digit too) ends the word:
// "ab1cd" gives "Ab1Cd" where PROPER gives "Ab1cd".
EvalResult title(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    std::string out;
    out.reserve(t.text.size());
    bool in_word = false;
    for_each_char(t.text, [&](char32_t cp, std::string_view bytes) {
        if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC)) {
            out += convert_char(cp, bytes, !in_word);
            in_word = true;
            return;
        }
        out += bytes;
        in_word = false;
    });
    return EvalResult::ok(std::move(out));
}

EvalResult trim(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    std::string out;
    bool pending_space = false;
    for_each_char(t.text, [&](char32_t cp, std::string_view bytes) {
        if (vm::is_white_space(cp)) {
            pending_space = !out.empty();
            return;
        }
        if (pending_space) out.push_back(' ');
        pending_space = false;
        out += bytes;
    });
    return EvalResult::ok(std::move(out));
}

EvalResult clean(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    std::string out;
    out.reserve(t.text.size());
    for_each_char(t.text, [&](char32_t cp, std::string_view bytes) {
        if (cp <= 31 || (cp >= 127 && cp <= 159)) return;
        out += bytes;
    });
    return EvalResult::ok(std::move(out));
}

// An error met while joining, as the call's failure.
EvalResult join_failure(std::string text) {
    if (text.empty() || text.front() != '#') text.insert(0, "#");
    return EvalResult::err(std::move(text));
}

// CONCAT and CONCATENATE: the first error among the arguments, in argument
// and reading order, is the answer, as on the machine.
EvalResult concat(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (beyond_list_limit(args, ctx)) return num_error();
    std::string out;
    std::optional<EvalResult> failure;
    for (const CallArg& arg : args) {
        visit_cell_results(arg, ctx, [&](EvalResult r) {
            if (r.is_err()) {
                failure = join_failure(std::move(r.text));
                return false;
            }
            out += r.text;
            return true;
        });
        if (failure) return std::move(*failure);
    }
    return EvalResult::ok(std::move(out));
}

// TEXTJOIN's items of one argument, handed to `take` one at a time until it
// returns false: range cells row by row, a whole column over the known row
// count only, an array call or array arithmetic its block's texts, any other
// argument (a bound name too) its result. An error value (a failed
// expression, a cell or block item holding one) comes as Err.
template <class Take>
void textjoin_items(const CallArg& arg, const EvalContext& ctx, Take&& take) {
    if (const auto* c = arg.get_if<CallArg::Column>()) {
        for (std::uint64_t row = 0; row < ctx.data_rows; ++row) {
            EvalResult r = cell_result(ctx, std::nullopt, row, c->col);
            if (!r.quoted && vm::is_error_literal(r.text)) r = EvalResult::err(std::string(vm::trim_unicode(r.text)));
            else if (!r.quoted && ctx.reader_quotes_texts) r.text = number_as_shown(std::move(r.text));
            if (!take(std::move(r))) return;
        }
        return;
    }
    visit_cell_results(arg, ctx, take);
}

// The items are joined as they are read; none is held. The first error
// value among them is the answer.
EvalResult textjoin(const std::vector<CallArg>& args, const EvalContext& ctx, const LazyArgs& lazy) {
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (list_cells(args[i], ctx) > kMaxListCells) return num_error();
    }
    EvalResult delimiter = text_arg(lazy, 0);
    if (delimiter.is_err()) return delimiter;
    EvalResult flag = text_arg(lazy, 1);
    if (flag.is_err()) return flag;
    const std::string_view f = vm::trim_unicode(flag.text);
    const bool ignore_empty = !(f == "0" || vm::ascii_iequal(f, "false"));
    std::string out;
    bool first = true;
    std::optional<EvalResult> failure;
    auto take = [&](EvalResult item) {
        if (item.is_err()) {
            failure = join_failure(std::move(item.text));
            return false;
        }
        if (ignore_empty && vm::trim_unicode(item.text).empty()) return true;
        if (!first) out += delimiter.text;
        out += item.text;
        first = false;
        return true;
    };
    for (std::size_t i = 2; i < args.size() && !failure; ++i) textjoin_items(args[i], ctx, take);
    if (failure) return std::move(*failure);
    return EvalResult::ok(std::move(out));
}

}  // namespace

std::optional<EvalResult> error_in(const LazyArgs& lazy, std::size_t i) {
    if (i >= lazy.count) return std::nullopt;
    EvalResult r = eval_arg(lazy, i);
    if (r.is_err()) return r;
    return std::nullopt;
}

EvalResult text_arg(const LazyArgs& lazy, std::size_t i) {
    EvalResult r = eval_arg(lazy, i);
    if (r.is_ok() && lazy.args != nullptr && i < lazy.args->size()) r.text = shown_text((*lazy.args)[i], r, *lazy.ctx);
    return r;
}

std::uint64_t count_of(double x) {
    if (!(x > 0)) return 0;
    if (x >= 18446744073709551615.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(x);
}

std::variant<std::uint64_t, std::string> count_arg(const LazyArgs& lazy, std::size_t i) {
    auto x = number_at(lazy, i);
    if (auto* e = std::get_if<std::string>(&x)) return std::move(*e);
    return count_of(std::get<double>(x));
}

std::variant<std::int64_t, std::string> int_arg(const LazyArgs& lazy, std::size_t i) {
    auto x = number_at(lazy, i);
    if (auto* e = std::get_if<std::string>(&x)) return std::move(*e);
    return truncate_to_i64(std::get<double>(x));
}

std::variant<bool, std::string> switch_arg(const LazyArgs& lazy, std::size_t i) {
    auto x = number_at(lazy, i);
    if (auto* e = std::get_if<std::string>(&x)) return std::move(*e);
    return std::get<double>(x) != 0;
}

std::optional<std::vector<std::string>> collect_texts(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (beyond_list_limit(args, ctx)) return std::nullopt;
    std::vector<std::string> out;
    for (const CallArg& arg : args) {
        // Ranges, whole columns (with the open scan when the row count is
        // unknown) and names bound to ranges are read cell by cell, any
        // other expression as its successful result.
        visit_cell_texts(arg, ctx, [&](std::string t) {
            if (!t.empty()) out.push_back(std::move(t));
        });
    }
    return out;
}

EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy) {
    const NameRule* rule = find_rule(name);
    if (rule == nullptr) return EvalResult::err("#NAME?");
    if (args.size() < rule->least_args) return arg_error();
    if (name == "LEN") return len(lazy);
    if (name == "LEFT") return left_right(lazy, true);
    if (name == "RIGHT") return left_right(lazy, false);
    if (name == "MID") return mid(lazy);
    if (name == "REPLACE") return replace(lazy);
    if (name == "REPT") return rept(lazy);
    if (name == "CHAR") return char_of(lazy);
    if (name == "CODE") return code(lazy);
    if (name == "UPPER" || name == "LOWER") {
        EvalResult t = text_arg(lazy, 0);
        if (t.is_err()) return t;
        return EvalResult::ok(name == "UPPER" ? vm::unicode_upper(t.text) : vm::unicode_lower(t.text));
    }
    if (name == "PROPER") return proper(lazy);
    if (name == "STR.TITLE") return title(lazy);

    if (name == "TRIM") return trim(lazy);
    if (name == "CLEAN") return clean(lazy);
    if (name == "CONCAT" || name == "CONCATENATE") return concat(args, ctx);
    if (name == "TEXTJOIN") return textjoin(args, ctx, lazy);
    if (auto r = search(name, lazy)) return std::move(*r);
    if (auto r = str_function(name, args, lazy)) return std::move(*r);
    if (auto r = regex_function(name, lazy)) return std::move(*r);
    if (auto r = number_text(name, args, ctx, lazy)) return std::move(*r);
    return EvalResult::err("#NAME?");
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy) {
    if (!filters::text().contains(name)) return DispatchOutcome::not_handled();
    return DispatchOutcome::of(dispatch(name, args, ctx, lazy));
}

}  // namespace functions::text
