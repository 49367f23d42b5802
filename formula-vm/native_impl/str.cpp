// The STR. natives with implementations of their own: literal tests, the
// regular-expression natives (STR.DETECT, STR.EXTRACT, STR.REPLACE_REGEX),
// STR.REPLACE, STR.SUB, STR.PAD, STR.TITLE and STR.TRIM.
#include "formula-vm/functions/regex.h"
#include "formula-vm/native_impl/natives.h"
#include "formula-vm/native_impl/text_args.h"
#include "formula-vm/text.h"

#include <unicode/uchar.h>

#include <string>

namespace native_impl {

using vm::CellError;
using vm::CellReader;
using vm::Program;
using vm::Value;

namespace {

enum class Literal { Contains, StartsWith, EndsWith };

// Both operands are popped before either is checked, so every outcome past the count check leaves
// exactly one result in place of the two arguments. The comparison is on the UTF-8 bytes of the
// two texts, so case matters and no normalization is applied.
void literal_test(vm::Stack& stack, std::uint8_t argc, Literal test) {
    if (argc != 2 || stack.size() < 2) return vm::wrong_arg_count(stack, argc);
    // The last argument is on top of the stack, so the needle comes off before the text. The
    // checks below run in argument order, which makes the text's error win when both are errors.
    const Value b = vm::scalar_or_value_error(stack.pop());
    const Value a = vm::scalar_or_value_error(stack.pop());
    if (a.is_error()) return stack.push_value(a);
    if (b.is_error()) return stack.push_value(b);
    const std::string text = vm::value_to_text(a);
    const std::string needle = vm::value_to_text(b);
    const std::string_view t(text);
    bool hit = false;
    switch (test) {
    // An empty needle is found at position 0, and it is also a prefix and a suffix of any text, so
    // all three tests answer true for it.
    case Literal::Contains: hit = t.find(needle) != std::string_view::npos; break;
    case Literal::StartsWith: hit = t.starts_with(needle); break;
    case Literal::EndsWith: hit = t.ends_with(needle); break;
    }
    stack.push_value(Value::boolean(hit));
}

// Full case mapping of one character through the Unicode mappings.
std::string map_char(std::string_view ch, bool upper) {
    return upper ? vm::unicode_upper(ch) : vm::unicode_lower(ch);
}

}  // namespace

void str_contains(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    literal_test(stack, argc, Literal::Contains);
}

void str_starts_with(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    literal_test(stack, argc, Literal::StartsWith);
}

void str_ends_with(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    literal_test(stack, argc, Literal::EndsWith);
}

namespace {

// STR.DETECT and STR.EXTRACT: errors of text then pattern, then the pattern
// compiled for this call.
void regex_search(vm::Stack& stack, std::uint8_t argc, bool extract) {
    if (argc != 2 || stack.size() < 2) return vm::wrong_arg_count(stack, argc);
    // The pattern is on top, the text beneath it. Both must be off the stack before the first
    // return that pushes a result.
    const Value p = vm::scalar_or_value_error(stack.pop());
    const Value a = vm::scalar_or_value_error(stack.pop());
    if (a.is_error()) return stack.push_value(a);
    if (p.is_error()) return stack.push_value(p);
    const std::string text = vm::value_to_text(a);
    // Compilation takes a flag computed from this text, so the text is converted first. A cache of
    // compiled patterns would have to be keyed by that flag as well as by the pattern.
    const auto pattern = functions::Pattern::compile(vm::value_to_text(p), false, functions::is_ascii_text(text));
    // A pattern that does not compile is an error value, not a failed match.
    if (!pattern) return stack.push_error(CellError::Value);
    if (!extract) {
        const bool hit = pattern->matches(text);
        // gave_up() is asked after the search and before the result is used: a search that was
        // abandoned must not be reported as "no match".
        if (pattern->gave_up()) return stack.push_error(CellError::Value);
        return stack.push_value(Value::boolean(hit));
    }
    const auto match = pattern->first_match(text);
    if (pattern->gave_up()) return stack.push_error(CellError::Value);
    // No match gives Blank, while a match of zero length gives an empty text, so the two outcomes
    // stay distinct.
    stack.push_value(match ? text_value(*match) : Value::blank());
}

}  // namespace

void str_detect(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    regex_search(stack, argc, false);
}

void str_extract(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    regex_search(stack, argc, true);
}

// Replaces the first occurrence only, by literal search: "a-b-c" with "-" and "+" gives "a+b-c".
// Only the text argument passes its error on; an error in the pattern or the replacement is taken
// as its literal text by slot_text.
void str_replace(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 3 || stack.size() < 3) return vm::wrong_arg_count(stack, argc);
    const std::string replacement = slot_text(stack.pop());
    const std::string pattern = slot_text(stack.pop());
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    std::string text = vm::value_to_text(v);
    // find() reports an empty pattern at position 0, so without this test the replacement would be
    // put in front of the text. An empty pattern leaves the text as it is.
    if (!pattern.empty()) {
        const std::size_t hit = text.find(pattern);
        if (hit != std::string::npos) text.replace(hit, pattern.size(), replacement);
    }
    stack.push_value(text_value(text));
}

void str_replace_regex(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 3 || stack.size() < 3) return vm::wrong_arg_count(stack, argc);
    const Value r = vm::scalar_or_value_error(stack.pop());
    const Value p = vm::scalar_or_value_error(stack.pop());
    const Value a = vm::scalar_or_value_error(stack.pop());
    // The arguments came off in reverse, so this list restores their order: the text's error wins
    // over the pattern's, and the pattern's over the replacement's.
    for (const Value* v : {&a, &p, &r}) {
        if (v->is_error()) return stack.push_value(*v);
    }
    const std::string text = vm::value_to_text(a);
    const auto pattern = functions::Pattern::compile(vm::value_to_text(p), false, functions::is_ascii_text(text));
    if (!pattern) return stack.push_error(CellError::Value);
    const std::string out = pattern->replace_all(text, vm::value_to_text(r));
    // The output of an abandoned replacement may be incomplete, so it is dropped in favour of the
    // error.
    if (pattern->gave_up()) return stack.push_error(CellError::Value);
    stack.push_value(text_value(out));
}

void str_sub(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc < 2 || argc > 3 || stack.size() < argc) return vm::wrong_arg_count(stack, argc);
    // Without a third argument the length is the largest count, which means everything up to the
    // end of the text.
    std::uint64_t length = UINT64_MAX;
    if (argc == 3) {
        const auto n = vm::to_number(vm::scalar_or_value_error(stack.pop()));
        // An error in the length is answered before the text or start is looked at. Those two are
        // still on the stack and have to be discarded, or they would be left under the result.
        if (n.is_error()) {
            (void)vm::pop_args(stack, 2);
            return stack.push_value(n.error_value());
        }
        // A negative length becomes 0 here and gives an empty text, whereas MID answers a negative
        // count with an error.
        length = count_of(n.number);
    }
    const Value start_arg = vm::scalar_or_value_error(stack.pop());
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    const auto start = vm::to_number(start_arg);
    if (start.is_error()) return stack.push_value(start.error_value());
    // Written as a negation so that NaN is refused too. It also guarantees that count_of() is at
    // least 1 below, so subtracting 1 cannot wrap around.
    if (!(start.number >= 1)) return stack.push_error(CellError::Value);
    // A start of 2.7 and a length of 3 on "formula" truncate to skip 1, take 3, which gives "orm".
    stack.push_value(text_value(char_slice(vm::value_to_text(v), count_of(start.number) - 1, length)));
}

void str_pad(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc < 2 || argc > 4 || stack.size() < argc) return vm::wrong_arg_count(stack, argc);
    // The list is indexed in argument order: text, width, side, pad character. The pad character
    // is checked before the side, so its error wins over the side's.
    const vm::ArgList args = vm::pop_args(stack, argc);
    const Value v = vm::scalar_or_value_error(args[0]);
    if (v.is_error()) return stack.push_value(v);
    const auto width = vm::to_number(vm::scalar_or_value_error(args[1]));
    if (width.is_error()) return stack.push_value(width.error_value());
    // Refuses NaN as well as negative widths.
    if (!(width.number >= 0)) return stack.push_error(CellError::Value);
    const std::uint64_t w = count_of(width.number);
    std::string pad = " ";
    if (argc == 4) {
        const Value c = vm::scalar_or_value_error(args[3]);
        if (c.is_error()) return stack.push_value(c);
        const std::string t = vm::value_to_text(c);
        // The limit is one character, not one byte, so a multi-byte character is accepted. An
        // empty pad text keeps the default space, which also keeps pad.size() from being zero in
        // the division below.
        if (vm::char_count(t) > 1) return stack.push_error(CellError::Value);
        if (!t.empty()) pad = t;
    }
    std::string side = "left";
    if (argc >= 3) {
        const Value s = vm::scalar_or_value_error(args[2]);
        if (s.is_error()) return stack.push_value(s);
        side = vm::ascii_lower(vm::value_to_text(s));
        if (side != "left" && side != "right" && side != "both") return stack.push_error(CellError::Value);
    }
    const std::string text = vm::value_to_text(v);
    const std::uint64_t length = vm::char_count(text);
    // A text already as wide as asked is returned whole, never cut. Past this line w - length is
    // positive and cannot wrap.
    if (w <= length) return stack.push_value(text_value(text));
    const std::uint64_t n = w - length;
    // The result is as long as the width says; a width no text can reach
    // fails instead of exhausting memory.
    if (n > (std::uint64_t{1} << 28) / pad.size()) return stack.push_error(CellError::Value);
    // The side names where the padding goes, so "left" pushes the text to the right. For "both",
    // an odd remainder goes after the text: "abc" to width 8 has n = 5, with 2 before and 3 after.
    const std::uint64_t before = side == "left" ? n : (side == "right" ? 0 : n / 2);
    std::string out;
    // The check above bounds the padding to 2^28 bytes, so this product cannot overflow.
    out.reserve(text.size() + n * pad.size());
    for (std::uint64_t i = 0; i < before; ++i) out += pad;
    out += text;
    for (std::uint64_t i = before; i < n; ++i) out += pad;
    stack.push_value(text_value(out));
}

void str_title(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 1 || stack.empty()) return vm::wrong_arg_count(stack, argc);
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    const std::string text = vm::value_to_text(v);
    std::string out;
    out.reserve(text.size());
    // True while the previous character was alphabetic. It decides whether the next letter is
    // raised or lowered.
    bool in_word = false;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 1;
        const char32_t c = vm::decode_utf8(text, i, len);
        const std::string_view ch = std::string_view(text).substr(i, len);
        // Anything not alphabetic ends the word, including digits and apostrophes, so "don't 3rd"
        // becomes "Don'T 3Rd".
        if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) {
            // Each letter is mapped by itself, so mappings that depend on neighbouring letters
            // have no context here. The result can be longer than the input, which makes the
            // reserve above only a starting size.
            out += map_char(ch, !in_word);
            in_word = true;
        } else {
            out += ch;
            in_word = false;
        }
        i += len;
    }
    stack.push_value(text_value(out));
}

void str_trim(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 1 || stack.empty()) return vm::wrong_arg_count(stack, argc);
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    stack.push_value(text_value(vm::trim_unicode(vm::value_to_text(v))));
}

}  // namespace native_impl
