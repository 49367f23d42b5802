// The spreadsheet text natives: CONCAT, EXACT, LEFT, RIGHT, MID, LEN, LOWER,
// UPPER, TRIM and SUBSTITUTE (also run under their STR. names). Characters are
// Unicode scalar values of the UTF-8 text; failures are error values.
#include "formula-vm/native_impl/natives.h"
#include "formula-vm/native_impl/reading.h"
#include "formula-vm/native_impl/text_args.h"
#include "formula-vm/text.h"

#include <string>
#include <vector>

namespace native_impl {

using vm::CellError;

namespace {

// Appends the text of every cell of a range or column argument; the first
// Error cell is returned instead.
std::optional<Value> append_cells(std::string& out, const Slot& slot, const Program& program,
                                  const CellReader& reader) {
    std::optional<Value> error;
    // On a whole column with no row count, the walk ends at the 64th blank cell in a row, so text
    // below such a gap is not joined.
    for_each_cell(slot, program, reader, ColumnScan::StopAtBlankRun, [&](const Value& v, std::uint32_t, std::uint32_t) {
        if (v.is_error()) {
            // The value is copied because the reference is only good during the visit. Returning
            // false ends the walk, so this is the first error in reading order; the text gathered
            // so far stays in out, and the caller abandons it.
            error = v;
            return false;
        }
        if (!v.is_blank()) out += vm::value_to_text(v);
        return true;
    });
    return error;
}

}  // namespace

// Joins the arguments from left to right, with ranges read row by row: a 2 by 2 range holding a, b
// over c, d adds "abcd". The first error met in that order is the result.
void concat(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader) {
    const vm::ArgList args = vm::pop_args(stack, argc);
    // A list of another size than argc means the stack did not hold all the arguments.
    if (args.size() != argc) return stack.push_error(CellError::Value);
    std::string out;
    for (const Slot& slot : args) {
        if (slot.is_scalar()) {
            if (slot.value.is_error()) return stack.push_value(slot.value);
            out += vm::value_to_text(slot.value);
            continue;
        }
        if (const auto error = append_cells(out, slot, program, reader)) return stack.push_value(*error);
    }
    stack.push_value(text_value(out));
}

// EXACT: an error value on either side is the answer (the first's wins); a
// text spelling an error is compared as any text.
void exact(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 2 || stack.size() < 2) return vm::wrong_arg_count(stack, argc);
    const Value b = vm::scalar_or_value_error(stack.pop());
    const Value a = vm::scalar_or_value_error(stack.pop());
    if (a.is_error()) return stack.push_value(a);
    if (b.is_error()) return stack.push_value(b);
    // The texts are compared byte for byte, so case counts but the value's type does not: a number
    // equals a text that spells it the same way.
    stack.push_value(Value::boolean(vm::value_to_text(a) == vm::value_to_text(b)));
}

namespace {

// LEFT and RIGHT: the count first (its error wins), then the text; a
// negative count is "#VALUE!".
void native_text_left_right(vm::Stack& stack, std::uint8_t argc, bool left) {
    if (argc < 1 || argc > 2 || stack.size() < argc) return vm::wrong_arg_count(stack, argc);
    // With the count left out, one character is taken.
    std::uint64_t count = 1;
    bool negative = false;
    if (argc == 2) {
        const auto n = vm::to_number(vm::scalar_or_value_error(stack.pop()));
        if (n.is_error()) {
            // The text is still on the stack at this point and must go, so that the error is the
            // only thing left in place of the arguments.
            stack.pop_discard();
            return stack.push_value(n.error_value());
        }
        // The sign is remembered here because count_of() turns a negative number into 0. The
        // failure is raised only after the text is checked, so an error in the text wins over a
        // negative count. Even -0.5 is negative, though it would truncate to 0.
        negative = n.number < 0;
        count = count_of(n.number);
    }
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    if (negative) return stack.push_error(CellError::Value);
    const std::string text = vm::value_to_text(v);
    if (left) return stack.push_value(text_value(std::string_view(text).substr(0, vm::byte_offset_of_char(text, count))));
    const std::uint64_t length = vm::char_count(text);
    // RIGHT is done by skipping from the front: 3 characters of "formula" have length 7 and skip
    // 4, leaving "ula". A count at or above the length skips nothing; subtracting in that case
    // would wrap around.
    const std::uint64_t skip = count >= length ? 0 : length - count;
    stack.push_value(text_value(std::string_view(text).substr(vm::byte_offset_of_char(text, skip))));
}

}  // namespace

void left(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_text_left_right(stack, argc, true);
}

void right(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_text_left_right(stack, argc, false);
}

void mid(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 3 || stack.size() < 3) return vm::wrong_arg_count(stack, argc);
    const Value count_arg = vm::scalar_or_value_error(stack.pop());
    const Value start_arg = vm::scalar_or_value_error(stack.pop());
    const Value v = vm::scalar_or_value_error(stack.pop());
    // Errors are answered in argument order: text, start, count. This differs from LEFT and RIGHT,
    // where an error in the count comes first.
    if (v.is_error()) return stack.push_value(v);
    const auto start = vm::to_number(start_arg);
    if (start.is_error()) return stack.push_value(start.error_value());
    // Refuses NaN along with anything below 1, and so keeps the subtraction of 1 below from
    // wrapping around.
    if (!(start.number >= 1)) return stack.push_error(CellError::Value);
    const auto n = vm::to_number(count_arg);
    if (n.is_error()) return stack.push_value(n.error_value());
    if (n.number < 0) return stack.push_error(CellError::Value);
    // The start counts from 1 and the slice from 0: start 3 and count 2 on "formula" skip 2
    // characters and give "rm". A count of 0 gives an empty text.
    stack.push_value(text_value(char_slice(vm::value_to_text(v), count_of(start.number) - 1, count_of(n.number))));
}

void len(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 1 || stack.empty()) return vm::wrong_arg_count(stack, argc);
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    // Counts characters, not bytes: a precomposed "é" is two bytes and counts 1, while "e"
    // followed by a combining accent counts 2.
    stack.push_value(Value::number(static_cast<double>(vm::char_count(vm::value_to_text(v)))));
}

namespace {

// Shared frame of the natives that turn one text into another. The function f sees only converted
// text, as an error value is returned before it is called, and its result is interned by
// text_value.
template <class F>
void map_text(vm::Stack& stack, std::uint8_t argc, F&& f) {
    if (argc != 1 || stack.empty()) return vm::wrong_arg_count(stack, argc);
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    stack.push_value(text_value(f(vm::value_to_text(v))));
}

}  // namespace

void lower(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    map_text(stack, argc, [](const std::string& t) { return vm::unicode_lower(t); });
}

void upper(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    map_text(stack, argc, [](const std::string& t) { return vm::unicode_upper(t); });
}

void trim(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    map_text(stack, argc, [](const std::string& t) {
        std::string out;
        std::size_t i = 0;
        // Set when white space has been passed since the last character written. The space is
        // written only once another character follows, so trailing white space never reaches the
        // output.
        bool pending_space = false;
        while (i < t.size()) {
            std::size_t len = 1;
            const char32_t c = vm::decode_utf8(t, i, len);
            if (vm::is_white_space(c)) {
                // Nothing has been written yet while out is empty, so leading white space is
                // dropped. A run of any length sets the same flag and comes out as one plain
                // space: "  a   b " gives "a b".
                pending_space = !out.empty();
            } else {
                if (pending_space) out.push_back(' ');
                pending_space = false;
                // Copies all len bytes of the character, keeping multi-byte sequences whole.
                out.append(t, i, len);
            }
            i += len;
        }
        return out;
    });
}

void substitute(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 3 || stack.size() < 3) return vm::wrong_arg_count(stack, argc);
    // An error value in any argument is the answer, the text's first.
    const Value new_arg = vm::scalar_or_value_error(stack.pop());
    // Arguments come off last to first; the checks below put them back in argument order.
    const Value old_arg = vm::scalar_or_value_error(stack.pop());
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    if (old_arg.is_error()) return stack.push_value(old_arg);
    if (new_arg.is_error()) return stack.push_value(new_arg);
    const std::string replacement = vm::value_to_text(new_arg);
    const std::string old = vm::value_to_text(old_arg);
    const std::string text = vm::value_to_text(v);
    // An empty search text would be found at every position without moving at forward, and the
    // loop below would never end.
    if (old.empty()) return stack.push_value(text_value(text));
    std::string out;
    std::size_t at = 0;
    while (true) {
        const std::size_t hit = text.find(old, at);
        if (hit == std::string::npos) break;
        out.append(text, at, hit - at);
        out += replacement;
        // The search resumes behind the match in the original text, so matches do not overlap and
        // the replacement is never searched itself: "aaa" with "aa" replaced by "b" gives "ba".
        at = hit + old.size();
    }
    // Adds what follows the last match, or the whole text if there was none.
    out.append(text, at, std::string::npos);
    stack.push_value(text_value(out));
}

}  // namespace native_impl
