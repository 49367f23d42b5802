/*
 * Answers CHOOSE, INDEX, MATCH, VLOOKUP, HLOOKUP and XLOOKUP from arguments on the VM stack. A
 * native checks its argument count, takes its slots, and turns a table argument into a rectangle
 * with table_rect; TableCells then reads the cells and LookupKey tests them against the lookup
 * value. Exact searches test cell by cell, while the approximate ones of MATCH and the table
 * lookups walk until a key passes the lookup value and so rely on sorted keys. Positions are
 * zero-based offsets inside the rectangle and become sheet coordinates only when a cell is read.
 * XLOOKUP leaves its binary and nearest-match searches to functions::lookup.
 */
#include "formula-vm/native_impl/lookup.h"

#include "formula-vm/functions/criteria.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/functions/lookup_order.h"
#include "formula-vm/functions/wildcard.h"
#include "formula-vm/native_impl/natives.h"
#include "formula-vm/native_impl/reading.h"
#include "formula-vm/text.h"

#include <cmath>
#include <limits>
#include <vector>

namespace vm {

// Pops a slot just when the call has four arguments. The flag is then on top of the stack, so this
// must run before the other arguments are taken. With three arguments the answer is false, meaning
// an approximate search.
bool pop_exact_flag(Stack& stack, std::uint8_t argc) {
    if (argc != 4 || stack.empty()) return false;
    const Slot s = stack.pop();
    // A range given as the flag turns into a text that is neither "false" nor "0", so the search
    // stays approximate.
    const std::string text = s.is_scalar() ? value_to_text(s.value) : std::string("#VALUE!");
    const std::string_view t = trim_unicode(text);
    return ascii_iequal(t, "false") || t == "0";
}

// Compares as numbers when both sides read as numbers, else as trimmed, lower-cased bytes. Against
// a numeric lookup of 9 the cell "10" is greater, although as text "10" sorts before "9".
bool key_greater(std::string_view cell_text, std::string_view lookup_text, bool lookup_numeric,
                 double lookup_number) {
    const std::string_view cell = trim_unicode(cell_text);
    if (lookup_numeric) {
        if (const auto x = parse_decimal(cell)) return *x > lookup_number;
    }
    return compare_bytes(unicode_lower(cell), unicode_lower(trim_unicode(lookup_text))) > 0;
}

}  // namespace vm

namespace native_impl {
namespace {

using vm::CellError;
using vm::Rect;

// Index conversion: to_number, truncated toward zero, NaN 0, saturating.
struct Index {
    std::int64_t value = 0;
    // When set, conversion failed and `value` is a mere 0 that must not be used.
    std::optional<Value> error;
};

Index to_index(const Value& v) {
    const vm::NumberOrError x = vm::to_number(v);
    if (x.is_error()) return {0, x.error_value()};
    const double t = std::trunc(x.number);
    if (std::isnan(t)) return {0, std::nullopt};
    // The cast is undefined outside the 64-bit range, so both ends are clamped. A value such as
    // 1e300 becomes the maximum and then fails the caller's bounds check.
    if (t >= 9223372036854775807.0) return {std::numeric_limits<std::int64_t>::max(), std::nullopt};
    if (t <= -9223372036854775808.0) return {std::numeric_limits<std::int64_t>::min(), std::nullopt};
    return {static_cast<std::int64_t>(t), std::nullopt};
}

// The rectangle of a table argument; none for a plain value. A whole column
// covers the row count, or rows 0 to 1,000,000 without one (no blank stop).
std::optional<Rect> table_rect(const Slot& s) {
    switch (s.kind) {
    case SlotKind::Scalar: return std::nullopt;
    case SlotKind::Column: {
        const std::uint32_t n = vm::CURRENT_COLUMN_ROWS;
        // Rows are inclusive: a count of 10 gives rows 0 to 9.
        return Rect{0, s.column_index(), n > 0 ? n - 1 : kColumnScanLastRow, s.column_index()};
    }
    case SlotKind::Range:
    case SlotKind::SheetRange: return s.rect;
    }
    return std::nullopt;
}

// The subtraction is done in 64 bits, so adding 1 cannot wrap to 0 for a full 32-bit span. Rows 5
// to 7 give 3, and reversed bounds give 0.
std::uint64_t height(const Rect& r) { return r.row1 < r.row0 ? 0 : std::uint64_t{r.row1} - r.row0 + 1; }
std::uint64_t width(const Rect& r) { return r.col1 < r.col0 ? 0 : std::uint64_t{r.col1} - r.col0 + 1; }

// Cells of one table argument, with the own sheet's column spans kept at hand.
class TableCells {
public:
    // Holds a reference to the reader and a view of the sheet name, so whatever they refer to must
    // outlive this object.
    TableCells(const Slot& slot, const Program& program, const CellReader& reader)
        : reader_(reader), sheet_(vm::slot_sheet(slot, program)) {}

    Value at(std::uint64_t row, std::uint64_t col) const {
        // Offsets are added in 64 bits and can pass the 32-bit limit. Without this test the casts
        // below would wrap around and read a cell near the top or left edge.
        if (row > 0xFFFFFFFFull || col > 0xFFFFFFFFull) return Value::blank();
        const auto r = static_cast<std::uint32_t>(row);
        const auto c = static_cast<std::uint32_t>(col);
        if (!sheet_) {
            // One column is remembered, so reading down it asks the reader for the span once. A
            // walk across a row changes column at each step and refreshes the cache each time.
            if (!cached_ || cached_col_ != c) {
                cached_ = true;
                cached_col_ = c;
                const auto span = reader_.column_values(c);
                has_span_ = span.has_value();
                // A bare pointer into the reader's storage: the column must not be changed or
                // reallocated while this object is in use.
                data_ = has_span_ ? span->data() : nullptr;
                size_ = has_span_ ? span->size() : 0;
            }
            // A stored column answers for all its rows, with Blank past its end; without a span
            // the read goes through read_cell.
            if (has_span_) return r < size_ ? data_[r] : Value::blank();
        }
        return reader_.read_cell(sheet_, r, c);
    }

    // The first k below count whose cell (row0 + k, col) passes the test,
    // walking the reader's stored column directly when it has one (rows past
    // its end are all Blank and tested once).
    template <class Test>
    std::optional<std::uint64_t> find_down(std::uint64_t row0, std::uint64_t col, std::uint64_t count,
                                           Test&& test) const {
        if (!sheet_ && col <= 0xFFFFFFFFull) {
            (void)at(0, col);  // fills the column cache
            if (has_span_) {
                // From row 2 of a column with 10 stored rows, 8 remain; with a count of 20 the
                // loop tests those 8 and leaves 12 to the blank test below.
                const std::uint64_t stored = row0 < size_ ? size_ - row0 : 0;
                const std::uint64_t n = stored < count ? stored : count;
                for (std::uint64_t k = 0; k < n; ++k) {
                    if (test(data_[row0 + k])) return k;
                }
                // The rows left over are all blank, so one test decides for all of them, and the
                // first one, at offset n, is the answer.
                if (n < count && test(Value::blank())) return n;
                return std::nullopt;
            }
        }
        // Other sheets, and columns without a span, are read cell by cell with the same result.
        for (std::uint64_t k = 0; k < count; ++k) {
            if (test(at(row0 + k, col))) return k;
        }
        return std::nullopt;
    }

private:
    const CellReader& reader_;
    std::optional<std::string_view> sheet_;
    // Mutable because at() is const yet fills the cache; two threads must therefore not read
    // through one object at the same time.
    mutable bool cached_ = false;
    mutable std::uint32_t cached_col_ = 0;
    mutable bool has_span_ = false;
    mutable const Value* data_ = nullptr;
    mutable std::size_t size_ = 0;
};

// The lookup value as text and number, with the tests of exact and
// approximate matching against cell values.
class LookupKey {
public:
    // Everything that depends on the key alone is prepared here, outside the cell loop. number_
    // has to be set before canonical_int_, which is true just for a key that has a number, so
    // exact() may read *number_ whenever canonical_int_ holds.
    explicit LookupKey(const Value& v) : pattern_(vm::value_to_text(v)) {
        const std::string& trimmed = pattern_.text();
        number_ = vm::parse_decimal(trimmed);
        wildcard_ = pattern_.has_wildcard();
        lower_ = vm::unicode_lower(trimmed);
        blank_match_ = exact_text("");
        canonical_int_ = number_ && is_canonical_integer(trimmed);
    }

    bool numeric() const { return number_.has_value(); }
    // Requires numeric() to be true; reading an empty optional is undefined.
    double number() const { return *number_; }

    // matches_lookup with the key as the pattern and the cell's text.
    bool exact(const Value& v) const {
        switch (v.kind()) {
        case Value::Blank:
        case Value::Formula: return blank_match_;
        case Value::Text: return exact_text(vm::text_of(v.text_id()));
        case Value::Number: {
            const double x = v.as_number();
            if (!wildcard_ && std::isfinite(x)) {
                // An integer of this size has one written form, so the key must have that form and
                // the same value. The keys "007" and "7.0" therefore do not match a cell holding
                // 7, while "7" does, and no text has to be built.
                if (x == std::trunc(x) && std::fabs(x) < 1e15) return canonical_int_ && x == *number_;
                // A finite number's text reads as a number: a key that does
                // not, or one far from x, cannot be that text.
                if (!number_ || std::fabs(x - *number_) > 2 * functions::number_text_margin(x)) return false;
            }
            // Left for wildcard keys, values that are not finite and numbers close to the key:
            // here the cell's written text decides.
            return exact_text(vm::value_to_text(v));
        }
        default: return exact_text(vm::value_to_text(v));
        }
    }

    // The number the cell's trimmed text reads as, if any.
    static std::optional<double> cell_number(const Value& v) {
        switch (v.kind()) {
        case Value::Number: return vm::number_text_value(v.as_number());
        case Value::Text: return vm::parse_decimal(vm::trim_unicode(vm::text_of(v.text_id())));
        default: return std::nullopt;  // blank, TRUE, literals and dates never read as numbers
        }
    }

    // Sign of (cell key order - lookup order) for the approximate modes:
    // numbers when the lookup is numeric and the cell reads as one, else the
    // lower-cased trimmed texts.
    int order(const Value& v, bool numeric_cells_first) const {
        // Callers pass false to compare as text even though the key is a number. A 2 means that
        // none of the three comparisons held, as happens with NaN; it is neither greater, smaller
        // nor equal.
        if (number_ && numeric_cells_first) {
            if (const auto x = cell_number(v)) return *x > *number_ ? 1 : (*x < *number_ ? -1 : (*x == *number_ ? 0 : 2));
        }
        // Also reached by a numeric key when the cell does not read as a number, so such a cell
        // still gets a place in the order.
        const std::string cell = vm::unicode_lower(vm::trim_unicode(cell_text(v)));
        const int c = vm::compare_bytes(cell, lower_);
        return c > 0 ? 1 : (c < 0 ? -1 : 0);
    }

private:
    static std::string cell_text(const Value& v) { return vm::value_to_text(v); }

    bool exact_text(std::string_view cell) const { return pattern_.matches(cell); }

    // Written as an integer below 10^15 is written: no sign for zero, no
    // leading zeros, no point or exponent.
    static bool is_canonical_integer(std::string_view t) {
        // Accepts "0", "42" and "-12"; rejects "", "-", "-0", "007", "+5" and "1e3". The limit of
        // 15 digits agrees with the 1e15 bound in exact().
        std::size_t i = t.size() > 0 && t[0] == '-' ? 1 : 0;
        const std::string_view digits = t.substr(i);
        if (digits.empty() || digits.size() > 15) return false;
        for (char c : digits) {
            if (c < '0' || c > '9') return false;
        }
        if (digits.size() > 1 && digits[0] == '0') return false;
        if (i == 1 && digits == "0") return false;
        return true;
    }

    functions::wildcard::LookupPattern pattern_;
    std::optional<double> number_;
    bool wildcard_ = false;
    std::string lower_;
    bool blank_match_ = false;
    bool canonical_int_ = false;
};

// Whether a cell holds no key for the approximate walks: blank, or a text
// of white space only (a formula's "" included).
bool empty_key(const Value& v) {
    // Formula cells count as empty too, as they do in exact().
    if (v.is_blank() || v.is_formula()) return true;
    return v.is_text() && vm::trim_unicode(vm::text_of(v.text_id())).empty();
}

// XLOOKUP's match_mode and search_mode: a plain value's trimmed text as a
// 32-bit integer, 0 when it is none (or the slot is a range), as the general
// path reads them.
std::int32_t mode_argument(const Slot& s) {
    if (!s.is_scalar()) return 0;
    return functions::lookup::read_i32(vm::trim_unicode(vm::value_to_text(s.value))).value_or(0);
}

}  // namespace

void choose(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc < 2 || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    const vm::ArgList args = vm::pop_args(stack, argc);
    if (!args[0].is_scalar()) return stack.push_error(CellError::Value);
    // Truncated, so 2.9 picks the second choice.
    const Index i = to_index(args[0].value);
    if (i.error) return stack.push_value(*i.error);
    // With three arguments there are two choices, so 1 and 2 are valid. Since args[0] is the index
    // itself, the number is used below as a subscript unchanged.
    if (i.value < 1 || i.value > static_cast<std::int64_t>(argc) - 1) return stack.push_error(CellError::Value);
    const Slot& chosen = args[static_cast<std::size_t>(i.value)];
    // A chosen range cannot be returned as one value and becomes #VALUE!. Errors in the choices
    // not taken have no effect.
    stack.push_value(vm::scalar_or_value_error(chosen));
}

void index(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
           const CellReader& reader) {
    if ((argc != 2 && argc != 3) || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    std::optional<Value> col_num;
    // Arguments come off the stack in reverse: column number, row number, array.
    if (argc == 3) col_num = vm::scalar_or_value_error(stack.pop());
    const Value row_num = vm::scalar_or_value_error(stack.pop());
    const Slot array = stack.pop();
    const auto rect = table_rect(array);
    // A plain value in place of the array is handed back as it is, before the row and column
    // numbers are examined, so errors in those do not show.
    if (!rect) return stack.push(array);
    const Index ri = to_index(row_num);
    if (ri.error) return stack.push_value(*ri.error);
    Index ci;
    if (col_num) {
        ci = to_index(*col_num);
        if (ci.error) return stack.push_value(*ci.error);
    }
    // Turns the one-based number into an unsigned offset. Zero and negative numbers wrap to huge
    // values, so the single test r < h (or c < w) rejects both ends.
    const auto r = static_cast<std::uint64_t>(ri.value) - 1;
    const auto c = static_cast<std::uint64_t>(ci.value) - 1;
    const std::uint64_t h = height(*rect);
    const std::uint64_t w = width(*rect);
    const TableCells cells(array, program, reader);
    if (argc == 2) {
        // With one number, a single row is indexed across and a single column down; a single cell
        // counts as a row. A block of several rows and columns needs both numbers and gives #REF!.
        if (rect->row0 == rect->row1) {
            if (r < w) return stack.push_value(cells.at(rect->row0, rect->col0 + r));
        } else if (w == 1) {
            if (r < h) return stack.push_value(cells.at(rect->row0 + r, rect->col0));
        }
        return stack.push_error(CellError::Ref);
    }
    if (r < h && c < w) return stack.push_value(cells.at(rect->row0 + r, rect->col0 + c));
    stack.push_error(CellError::Ref);
}

void match(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
           const CellReader& reader) {
    if ((argc != 2 && argc != 3) || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    std::int64_t type = 1;
    if (argc == 3) {
        const Slot t = stack.pop();
        if (t.is_scalar()) {
            const Index i = to_index(t.value);
            // A type that is a range or does not convert leaves the default 1. Conversion
            // truncates, so 0.5 becomes 0 and asks for an exact match.
            if (!i.error) type = i.value;
        }
    }
    const Slot array = stack.pop();
    const Value lookup = vm::scalar_or_value_error(stack.pop());
    const auto rect = table_rect(array);
    if (!rect) return stack.push_error(CellError::Value);
    const std::uint64_t h = height(*rect);
    const std::uint64_t w = width(*rect);
    // The keys must form one row or one column, since the answer is a single position.
    if (h > 1 && w > 1) return stack.push_error(CellError::Value);
    const LookupKey key(lookup);
    const TableCells cells(array, program, reader);
    // A single cell counts as a row, with a count of 1.
    const bool across = rect->row0 == rect->row1;
    const std::uint64_t count = across ? w : h;
    auto cell = [&](std::uint64_t k) {
        return across ? cells.at(rect->row0, rect->col0 + k) : cells.at(rect->row0 + k, rect->col0);
    };
    if (type == 0) {
        std::optional<std::uint64_t> found;
        if (across) {
            // A row crosses columns, so find_down, which works on one stored column, cannot be
            // used.
            for (std::uint64_t k = 0; k < count && !found; ++k) {
                if (key.exact(cell(k))) found = k;
            }
        } else {
            found = cells.find_down(rect->row0, rect->col0, count, [&](const Value& v) { return key.exact(v); });
        }
        if (!found) return stack.push_error(CellError::Na);
        // Offsets start at 0, the reported position at 1.
        return stack.push_value(Value::number(static_cast<double>(*found + 1)));
    }
    if (type != 1 && type != -1) return stack.push_error(CellError::Na);
    // An empty cell holds no key: it neither ends the walk nor is the answer.
    std::optional<std::uint64_t> last;
    // Expects ascending keys for type 1 and descending keys for type -1, as the first failing key
    // ends the walk. For 25, the keys 10, 20, 30 with type 1 stop at 30 and give position 2; the
    // keys 30, 20, 10 with type -1 stop at 20 and give position 1.
    for (std::uint64_t k = 0; k < count; ++k) {
        const Value v = cell(k);
        if (empty_key(v)) continue;
        bool pass = false;
        if (key.numeric()) {
            const auto x = LookupKey::cell_number(v);
            // With a numeric lookup, a cell that does not read as a number passes: it does not
            // stop the walk and can be the position returned.
            pass = !x || (type == 1 ? *x <= key.number() : *x >= key.number());
        } else {
            // The lookup is not a number, so every key, numbers included, is compared by its text.
            const int o = key.order(v, false);
            pass = type == 1 ? o <= 0 : o >= 0;
        }
        if (!pass) break;
        last = k;
    }
    if (!last) return stack.push_error(CellError::Na);
    stack.push_value(Value::number(static_cast<double>(*last + 1)));
}

namespace {

// VLOOKUP (vertical) and HLOOKUP: keys down the first column or across the
// first row, the result from the index-th column or row.
void native_lookup_table_lookup(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader,
                  bool vertical) {
    if ((argc != 3 && argc != 4) || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    // The flag lies on top of the stack when present, so it goes first; then the index, the table
    // and the lookup value follow.
    const bool exact = vm::pop_exact_flag(stack, argc);
    const Value index_value = vm::scalar_or_value_error(stack.pop());
    const Slot table = stack.pop();
    const Value lookup = vm::scalar_or_value_error(stack.pop());
    const auto rect = table_rect(table);
    if (!rect) return stack.push_error(CellError::Value);
    const Index i = to_index(index_value);
    if (i.error) return stack.push_value(*i.error);
    const std::uint64_t extent = vertical ? width(*rect) : height(*rect);
    // Tested before the search, so an index outside the table gives #REF! even when the key is not
    // found. The lower bound comes first because a negative value would turn huge in the cast.
    if (i.value < 1 || static_cast<std::uint64_t>(i.value) > extent) return stack.push_error(CellError::Ref);
    const LookupKey key(lookup);
    const TableCells cells(table, program, reader);
    const std::uint64_t count = vertical ? height(*rect) : width(*rect);
    // An index of 1 gives offset 0, the key column or row itself.
    const auto offset = static_cast<std::uint64_t>(i.value) - 1;
    auto key_cell = [&](std::uint64_t k) {
        return vertical ? cells.at(rect->row0 + k, rect->col0) : cells.at(rect->row0, rect->col0 + k);
    };
    auto result_cell = [&](std::uint64_t k) {
        return vertical ? cells.at(rect->row0 + k, rect->col0 + offset) : cells.at(rect->row0 + offset, rect->col0 + k);
    };
    if (exact) {
        std::optional<std::uint64_t> found;
        if (vertical) {
            // Several equal keys give the topmost one, since the search ends at the first hit.
            found = cells.find_down(rect->row0, rect->col0, count, [&](const Value& v) { return key.exact(v); });
        } else {
            for (std::uint64_t k = 0; k < count && !found; ++k) {
                if (key.exact(key_cell(k))) found = k;
            }
        }
        if (!found) return stack.push_error(CellError::Na);
        return stack.push_value(result_cell(*found));
    }
    // The last key before the first key greater than the lookup value; an
    // empty cell holds no key, so it neither ends the walk nor is the answer.
    std::optional<std::uint64_t> last;
    // Expects ascending keys: for 25 the keys 10, 20, 30 stop at 30, and the result comes from the
    // line of 20. If the very first key is already greater, nothing is found and the answer is
    // #N/A.
    for (std::uint64_t k = 0; k < count; ++k) {
        const Value v = key_cell(k);
        if (empty_key(v)) continue;
        // Just a definite "greater" ends the walk; the 2 for incomparable numbers does not. Unlike
        // in MATCH, a text cell met by a numeric lookup is compared as text and can end the walk.
        if (key.order(v, true) == 1) break;
        last = k;
    }
    if (!last) return stack.push_error(CellError::Na);
    stack.push_value(result_cell(*last));
}

}  // namespace

void vlookup(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
             const CellReader& reader) {
    native_lookup_table_lookup(stack, argc, program, reader, true);
}

void hlookup(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
             const CellReader& reader) {
    native_lookup_table_lookup(stack, argc, program, reader, false);
}

void xlookup(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
             const CellReader& reader) {
    if (argc < 3 || argc > 6 || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    const vm::ArgList args = vm::pop_args(stack, argc);
    if (!args[0].is_scalar()) return stack.push_error(CellError::Value);
    std::optional<Value> if_not_found;
    // A range given as the fallback is ignored, so a failed search then reports #N/A.
    if (argc >= 4 && args[3].is_scalar()) if_not_found = args[3].value;
    const auto lookup_rect = table_rect(args[1]);
    if (!lookup_rect || args[2].is_scalar()) return stack.push_error(CellError::Value);
    bool horizontal = false;
    // A single row is searched across, which includes a single cell. Otherwise the lookup range
    // must be exactly one column wide.
    if (lookup_rect->row0 == lookup_rect->row1) horizontal = true;
    else if (width(*lookup_rect) != 1) return stack.push_error(CellError::Value);
    // Of the return range just the first cell is used, and the found offset is added to it along
    // the direction of the search. A hit at offset 2 with a return range starting at C2 reads C4
    // for a vertical search.
    const Origin ret = origin_of(args[2]);
    const std::int32_t mode = argc >= 5 ? mode_argument(args[4]) : 0;
    const auto search = functions::lookup::xlookup_search_mode(argc >= 6 ? mode_argument(args[5]) : 1);
    // An unknown search mode fails the call at once, while an unknown match mode skips the search
    // below and ends like a key that was not found.
    if (!search) return stack.push_error(CellError::Value);
    const LookupKey key(args[0].value);
    const TableCells lookup_cells(args[1], program, reader);
    const TableCells return_cells(args[2], program, reader);
    const std::uint64_t count = horizontal ? width(*lookup_rect) : height(*lookup_rect);
    auto cell = [&](std::uint64_t k) {
        return horizontal ? lookup_cells.at(lookup_rect->row0, lookup_rect->col0 + k)
                          : lookup_cells.at(lookup_rect->row0 + k, lookup_rect->col0);
    };
    auto text_at = [&](std::uint64_t k) { return vm::value_to_text(cell(k)); };
    std::optional<std::uint64_t> found;
    if (functions::lookup::xlookup_known_match_mode(mode)) {
        const functions::lookup::OrderKey order(vm::value_to_text(args[0].value));
        // Modes 2 and -2 are the binary searches, which need sorted keys; -2 passes the flag for
        // descending order.
        if (*search == 2 || *search == -2) {
            // A wildcard pattern has no place in an ordering.
            if (mode == 2) return stack.push_error(CellError::Value);
            found = functions::lookup::binary_index(count, order, mode, *search == -2, text_at);
        } else {
            const bool reverse = *search == -1;
            if (reverse) {
                // The decrement sits in the condition, so the body sees count - 1 down to 0 and
                // the unsigned k is tested before it could wrap inside the loop. Going backward
                // makes the last of several equal keys win.
                for (std::uint64_t k = count; k-- > 0 && !found;) {
                    if (key.exact(cell(k))) found = k;
                }
            } else if (horizontal) {
                for (std::uint64_t k = 0; k < count && !found; ++k) {
                    if (key.exact(cell(k))) found = k;
                }
            } else {
                found = lookup_cells.find_down(lookup_rect->row0, lookup_rect->col0, count,
                                               [&](const Value& v) { return key.exact(v); });
            }
            // The nearest key is looked for only after the exact search failed, so an exact match
            // wins wherever it stands.
            if (!found && (mode == -1 || mode == 1)) {
                found = functions::lookup::nearest_index(count, order, mode == -1, reverse, text_at);
            }
        }
    }
    if (found) {
        const std::uint64_t k = *found;
        // The sum is made in 64 bits; a position past the 32-bit limit reads as Blank in
        // TableCells::at.
        return stack.push_value(horizontal ? return_cells.at(ret.row, std::uint64_t{ret.col} + k)
                                           : return_cells.at(std::uint64_t{ret.row} + k, ret.col));
    }
    // The fallback is pushed as given, even when it is an error or blank.
    if (if_not_found) return stack.push_value(*if_not_found);
    stack.push_error(CellError::Na);
}

}  // namespace native_impl
