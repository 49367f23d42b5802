/*
 * Runs the text functions whose names begin with STR., picked by exact name in str_function.
 * Arguments are read lazily from left to right, and the first one that fails ends the call with
 * its own error, so the later ones are not read. Starts, lengths and widths count characters, and
 * they are turned into byte offsets before a text is cut, while searching and comparing work
 * directly on the bytes.
 */
#include "formula-vm/functions/text_str.h"

#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/text.h"
#include "formula-vm/text.h"

namespace functions::text {
namespace {

// The most padding STR.PAD writes, in bytes, as on the machine: a width no
// text can reach fails instead of exhausting memory.
constexpr std::uint64_t kMaxPadBytes = std::uint64_t{1} << 28;

// The answer of a test is the text TRUE or FALSE, not a boolean value.
EvalResult text_str_truth(bool b) { return EvalResult::ok(b ? "TRUE" : "FALSE"); }

EvalResult sub(const LazyArgs& lazy, std::size_t argc) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    const auto start = number_at(lazy, 1);
    if (const auto* e = std::get_if<std::string>(&start)) return EvalResult::err(*e);
    const double s = std::get<double>(start);
    // The negated comparison also refuses NaN, which a plain s < 1 would let through. A start of 3
    // then skips two characters.
    if (!(s >= 1)) return value_error();
    const std::string_view text = t.text;
    const std::string_view rest = text.substr(vm::byte_offset_of_char(text, count_of(s) - 1));
    // Only a call of exactly three arguments takes a length.
    if (argc != 3) return EvalResult::ok(std::string(rest));
    const auto length = number_at(lazy, 2);
    if (const auto* e = std::get_if<std::string>(&length)) return EvalResult::err(*e);
    const double n = std::get<double>(length);
    if (n < 0) return value_error();
    // The length is measured from the cut, so its offset is taken in rest and not in the whole
    // text: start 2 and length 3 on "abcdef" give "bcd".
    return EvalResult::ok(std::string(rest.substr(0, vm::byte_offset_of_char(rest, count_of(n)))));
}

EvalResult pad(const LazyArgs& lazy, std::size_t argc) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    const auto width = number_at(lazy, 1);
    if (const auto* e = std::get_if<std::string>(&width)) return EvalResult::err(*e);
    const double w = std::get<double>(width);
    if (!(w >= 0)) return value_error();
    std::string side = "left";
    if (argc >= 3) {
        EvalResult s = text_arg(lazy, 2);
        if (s.is_err()) return s;
        side = vm::ascii_lower(s.text);
    }
    std::string fill = " ";
    if (argc >= 4) {
        EvalResult c = text_arg(lazy, 3);
        if (c.is_err()) return c;
        if (vm::char_count(c.text) > 1) return value_error();
        // An empty fill keeps the default space, so fill always holds exactly one character and
        // the division by fill.size() below cannot be by zero.
        if (!c.text.empty()) fill = std::move(c.text);
    }
    const std::uint64_t length = vm::char_count(t.text);
    const std::uint64_t target = count_of(w);
    // A text that is already wide enough comes back whole, never cut. The side word has not been
    // looked at yet, so an unknown one is refused only when padding is needed.
    if (length >= target) return t;
    const std::uint64_t d = target - length;
    std::uint64_t before = 0;
    // The side names where the fill goes. With "both" an odd remainder lands on the right: d = 5
    // writes 2 before and 3 after.
    if (side == "left") before = d;
    else if (side == "both") before = d / 2;
    else if (side != "right") return value_error();
    // Dividing the limit instead of multiplying d keeps the check itself from overflowing. A
    // three-byte fill allows 89478485 repeats.
    if (d > kMaxPadBytes / fill.size()) return value_error();
    std::string out;
    out.reserve(t.text.size() + d * fill.size());
    for (std::uint64_t i = 0; i < before; ++i) out += fill;
    out += t.text;
    for (std::uint64_t i = before; i < d; ++i) out += fill;
    return EvalResult::ok(std::move(out));
}

EvalResult replace_first(const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    EvalResult pattern = text_arg(lazy, 1);
    if (pattern.is_err()) return pattern;
    EvalResult replacement = text_arg(lazy, 2);
    if (replacement.is_err()) return replacement;
    // find would report an empty pattern at offset 0 and the replacement would be inserted at the
    // front, so the text is returned unchanged.
    if (pattern.text.empty()) return t;
    const std::size_t at = t.text.find(pattern.text);
    if (at == std::string::npos) return t;
    t.text.replace(at, pattern.text.size(), replacement.text);
    return t;
}

// STR.CONTAINS, STR.STARTS_WITH and STR.ENDS_WITH: exact byte comparisons.
EvalResult test(std::string_view name, const LazyArgs& lazy) {
    EvalResult t = text_arg(lazy, 0);
    if (t.is_err()) return t;
    EvalResult part = text_arg(lazy, 1);
    if (part.is_err()) return part;
    const std::string_view s = t.text;
    const std::string_view p = part.text;
    if (name == "STR.CONTAINS") return text_str_truth(s.find(p) != std::string_view::npos);
    // Besides giving the answer, this keeps s.size() - p.size() below from wrapping around. An
    // empty part passes all three tests.
    if (p.size() > s.size()) return text_str_truth(false);
    if (name == "STR.STARTS_WITH") return text_str_truth(s.substr(0, p.size()) == p);
    return text_str_truth(s.substr(s.size() - p.size()) == p);
}

}  // namespace

// Only STR.SUB and STR.PAD get the argument count, since they alone have optional arguments.
std::optional<EvalResult> str_function(std::string_view name, const std::vector<CallArg>& args,
                                       const LazyArgs& lazy) {
    if (name == "STR.TRIM") {
        EvalResult t = text_arg(lazy, 0);
        if (t.is_err()) return t;
        return EvalResult::ok(std::string(vm::trim_unicode(t.text)));
    }
    if (name == "STR.SUB") return sub(lazy, args.size());
    if (name == "STR.PAD") return pad(lazy, args.size());
    if (name == "STR.REPLACE") return replace_first(lazy);
    if (name == "STR.CONTAINS" || name == "STR.STARTS_WITH" || name == "STR.ENDS_WITH") return test(name, lazy);
    return std::nullopt;
}

}  // namespace functions::text
