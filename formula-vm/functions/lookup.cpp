// The lookup functions of the general path. Searches are linear walks over
// a vector of cells (a rectangle's first row when it has one row, else its
// first column), each cell read and evaluated when it is compared; the
// approximate walks do not assume sorted data and stop at the first element
// past the lookup value. XLOOKUP's binary search modes are the exception:
// they bisect, over a total order in which numbers come before NaN, NaN
// before texts and empty cells after everything.
#include "formula-vm/functions/lookup.h"

#include "formula-vm/duck.h"
#include "formula-vm/functions/args.h"
#include "formula-vm/functions/conditional.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/filters.h"
#include "formula-vm/functions/lookup_order.h"
#include "formula-vm/functions/rank.h"
#include "formula-vm/functions/reference.h"
#include "formula-vm/functions/wildcard.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

namespace functions::lookup {
namespace {


// A rectangle of the formula's own sheet, or of the sheet a range names
// (the parser normalises corners). The sheet name points into the call's
// argument, which outlives the search.
struct Rect {
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t row1 = 0;
    std::uint64_t col1 = 0;
    std::optional<std::string_view> sheet;

    std::uint64_t rows() const { return row1 - row0 + 1; }
    std::uint64_t cols() const { return col1 - col0 + 1; }
};

// A range of the own sheet or of another one: a lookup over Sheet2!A1:B9
// reads that sheet's cells, as the stack machine's lookups do, so a formula
// answers alike whichever path evaluates it.
std::optional<Rect> range_rect(const CallArg& arg) {
    if (const auto* r = arg.get_if<CallArg::Range>()) return Rect{r->row0, r->col0, r->row1, r->col1, std::nullopt};
    if (const auto* r = arg.get_if<CallArg::SheetRange>()) {
        // A whole column the recalculation did not bound to that sheet's used
        // rows ends where an own column's open scan ends (row 1,000,000).
        const std::uint64_t row1 = formula::is_sheet_column(*r) ? std::min<std::uint64_t>(r->row1, 1000000) : r->row1;
        return Rect{r->row0, r->col0, row1, r->col1, std::string_view(r->sheet)};
    }
    return std::nullopt;
}

// A range, or a whole column as the lookups take it: rows 0 to
// max(row count, 1) - 1, so only row 0 when the row count is unknown.
std::optional<Rect> lookup_rect(const CallArg& arg, const EvalContext& ctx) {
    if (const auto* c = arg.get_if<CallArg::Column>()) {
        const std::uint64_t rows = ctx.data_rows > 0 ? ctx.data_rows : 1;
        return Rect{0, c->col, rows - 1, c->col, std::nullopt};
    }
    return range_rect(arg);
}

// The cells a search walks: across a single-row rectangle, else down its
// first column.
struct Vector {
    Rect rect;
    bool horizontal = false;

    std::uint64_t size() const { return horizontal ? rect.cols() : rect.rows(); }
    std::string at(std::uint64_t i, const EvalContext& ctx) const {
        return horizontal ? cell_text(ctx, rect.sheet, rect.row0, rect.col0 + i)
                          : cell_text(ctx, rect.sheet, rect.row0 + i, rect.col0);
    }
    // Element i's text, read once, and whether the cell holds a text typed
    // after an apostrophe ('007): a text whatever digits it spells.
    struct Element {
        std::string text;
        bool quoted = false;
    };
    Element element(std::uint64_t i, const EvalContext& ctx) const {
        if (!ctx.reader) return {};
        const std::uint64_t row = horizontal ? rect.row0 : rect.row0 + i;
        const std::uint64_t col = horizontal ? rect.col0 + i : rect.col0;
        const std::string raw = ctx.reader(rect.sheet, row, col);
        return {duck::resolve_cell_text(raw, ctx, std::pair{row, col}), !raw.empty() && raw.front() == '\''};
    }
    // Element i as the function's answer.
    EvalResult result(std::uint64_t i, const EvalContext& ctx) const {
        return horizontal ? cell_result(ctx, rect.sheet, rect.row0, rect.col0 + i)
                          : cell_result(ctx, rect.sheet, rect.row0 + i, rect.col0);
    }
};

Vector vector_of(const Rect& r) { return Vector{r, r.row0 == r.row1}; }

// The cell a position of a search maps to in a result rectangle: along its
// rows when it has several, else along its columns, clamped to the last.
EvalResult mapped_cell(const Rect& r, std::uint64_t i, const EvalContext& ctx) {
    if (r.rows() > 1) return cell_result(ctx, r.sheet, r.row0 + std::min(i, r.rows() - 1), r.col0);
    return cell_result(ctx, r.sheet, r.row0, r.col0 + std::min(i, r.cols() - 1));
}

// The lookup value and its comparisons with an element's text.
class Key {
public:
    // `text_value`: the lookup value is a text in quotes or a cell's text
    // typed after an apostrophe; it equals a number only when it spells it
    // as the number is written ("7", not "007" or "7.0").
    Key(std::string text, bool text_value) : text_(std::move(text)), order_(text_), pattern_(text_) {
        if (pattern_.has_wildcard() || !order_.numeric()) return;
        std::string shown = shown_number(order_.number());
        if (!text_value || shown == vm::trim_unicode(text_)) shown_ = std::move(shown);
    }

    const OrderKey& order_key() const { return order_; }

    // Exact matching: wildcards when the lookup text has an unescaped one,
    // else equality ignoring ASCII case. A number looked up among numbers
    // equals one that shows the same 15 significant digits, as on the stack
    // machine: =MATCH(0.1+0.2,A1:A3,0) finds a 0.3 typed into a cell. A
    // `text_element` (typed after an apostrophe) is compared as a text:
    // 7 does not find the code '007, nor 2134 the postal code '02134.
    bool equals(std::string_view element, bool text_element = false) const {
        if (shown_ && !text_element) {
            if (const auto x = vm::parse_decimal(vm::trim_unicode(element))) return shown_number(*x) == *shown_;
        }
        return pattern_.matches(element);
    }

    // The element against the lookup value (OrderKey::order).
    int order(std::string_view element) const { return order_.order(element); }

private:
    static std::string shown_number(double x) { return vm::value_to_text(vm::Value::number(x)); }

    std::string text_;
    OrderKey order_;
    wildcard::LookupPattern pattern_;
    std::optional<std::string> shown_;  // the lookup number's 15-digit text
};

// The lookup value of a call: its text, and whether it is a text in
// quotes or a cell's text typed after an apostrophe.
Key lookup_key(const CallArg& arg, const EvalContext& ctx) {
    const Expr* e = arg.expr();
    const bool text_value = (e != nullptr && e->get_if<Expr::Str>() != nullptr) || reads_quoted_text(arg, ctx);
    return Key(arg_text(arg, ctx), text_value);
}

std::optional<std::uint64_t> exact_index(const Vector& v, const Key& key, const EvalContext& ctx) {
    const std::uint64_t n = v.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        const Vector::Element e = v.element(i, ctx);
        if (key.equals(e.text, e.quoted)) return i;
    }
    return std::nullopt;
}

std::optional<std::uint64_t> exact_index_reverse(const Vector& v, const Key& key, const EvalContext& ctx) {
    for (std::uint64_t i = v.size(); i-- > 0;) {
        const Vector::Element e = v.element(i, ctx);
        if (key.equals(e.text, e.quoted)) return i;
    }
    return std::nullopt;
}

// The approximate walk: direction 1 for ascending data (stop at the first
// element greater than the lookup value), -1 for descending (the first
// smaller one); the answer is the last element before that stop. An empty
// cell (blank, or only white space) holds no key: it neither stops the walk
// nor is the answer, so a table drawn past its last row, as A2:B500 over 40
// rows, answers from its last key and not from an empty row below it. None
// when the first key is already past the lookup value, or there is no key.
std::optional<std::uint64_t> approximate_index(const Vector& v, const Key& key, int direction,
                                               const EvalContext& ctx) {
    std::optional<std::uint64_t> found;
    const std::uint64_t n = v.size();
    for (std::uint64_t i = 0; i < n; ++i) {
        const std::string cell = v.at(i, ctx);
        if (vm::trim_unicode(cell).empty()) continue;
        if (key.order(cell) * direction > 0) return found;
        found = i;
    }
    return found;
}

// LOOKUP's approximate walk over the elements of the lookup value's kind
// only (numbers for a number, other non-empty texts for a text): the last
// such element before the first one past the value. None when there is no
// element of that kind at or below it.
std::optional<std::uint64_t> same_kind_index(const Vector& v, const Key& key, const EvalContext& ctx) {
    const bool numeric = key.order_key().numeric();
    std::optional<std::uint64_t> found;
    for (std::uint64_t i = 0; i < v.size(); ++i) {
        const std::string cell = v.at(i, ctx);
        const std::string_view t = vm::trim_unicode(cell);
        if (t.empty() || vm::parse_decimal(t).has_value() != numeric) continue;
        if (key.order(cell) > 0) break;
        found = i;
    }
    return found;
}

EvalResult position(std::optional<std::uint64_t> index) {
    if (!index) return EvalResult::err("#N/A");
    return EvalResult::ok(std::to_string(*index + 1));
}

EvalResult match(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return arg_error();
    const Key key = lookup_key(args[0], ctx);
    const auto rect = lookup_rect(args[1], ctx);
    if (!rect) return arg_error();
    std::int32_t type = 1;
    if (args.size() >= 3) type = read_i32(vm::trim_unicode(arg_text(args[2], ctx))).value_or(1);
    const Vector v = vector_of(*rect);
    switch (type) {
    case 1: return position(approximate_index(v, key, 1, ctx));
    case -1: return position(approximate_index(v, key, -1, ctx));
    case 0: return position(exact_index(v, key, ctx));
    default: return arg_error();
    }
}

// A whole column is indexed as the stack machine indexes it: rows 0 to the
// sheet's row count, or to row 1,000,000 when the count is unknown.
std::optional<Rect> index_rect(const CallArg& arg, const EvalContext& ctx) {
    if (const auto* c = arg.get_if<CallArg::Column>()) {
        const std::uint64_t rows = ctx.data_rows > 0 ? ctx.data_rows : 1000001;
        return Rect{0, c->col, rows - 1, c->col, std::nullopt};
    }
    return range_rect(arg);
}

EvalResult index(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return arg_error();
    const auto rect = index_rect(args[0], ctx);
    if (!rect) return arg_error();
    const EvalResult row_arg = position_arg(args[1], ctx);
    if (row_arg.is_err()) return row_arg;
    const std::int64_t row_num = read_i64(vm::trim_unicode(row_arg.text)).value_or(0);
    std::int64_t col_num = rect->rows() > 1 ? 1 : 0;
    if (args.size() >= 3) {
        const EvalResult col_arg = position_arg(args[2], ctx);
        if (col_arg.is_err()) return col_arg;
        col_num = read_i64(vm::trim_unicode(col_arg.text)).value_or(0);
    }
    if (row_num < 0 || col_num < 0) return EvalResult::err("#REF!");
    const std::uint64_t row_offset = row_num == 0 ? 0 : static_cast<std::uint64_t>(row_num) - 1;
    const std::uint64_t col_offset = col_num == 0 ? 0 : static_cast<std::uint64_t>(col_num) - 1;
    if (row_offset >= rect->rows() || col_offset >= rect->cols()) return EvalResult::err("#REF!");
    return cell_result(ctx, rect->sheet, rect->row0 + row_offset, rect->col0 + col_offset);
}

EvalResult lookup_vector(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return arg_error();
    const Key key = lookup_key(args[0], ctx);
    const auto rect = range_rect(args[1]);
    if (!rect) return arg_error();
    const std::optional<Rect> result = args.size() >= 3 ? range_rect(args[2]) : std::nullopt;
    const Vector v = vector_of(*rect);
    const auto k = same_kind_index(v, key, ctx);
    if (!k) return EvalResult::err("#N/A");
    if (!result) return v.result(*k, ctx);
    return mapped_cell(*result, *k, ctx);
}

EvalResult table_lookup(const std::vector<CallArg>& args, const EvalContext& ctx, bool vertical) {
    if (args.size() < 3) return arg_error();
    const Key key = lookup_key(args[0], ctx);
    const auto rect = lookup_rect(args[1], ctx);
    if (!rect) return arg_error();
    const EvalResult idx_arg = position_arg(args[2], ctx);
    if (idx_arg.is_err()) return idx_arg;
    const std::uint64_t idx = read_unsigned(vm::trim_unicode(idx_arg.text)).value_or(1);
    bool exact = false;
    if (args.size() >= 4) {
        const std::string flag = arg_text(args[3], ctx);
        const std::string_view t = vm::trim_unicode(flag);
        exact = t == "0" || vm::ascii_iequal(t, "false");
    }
    if (idx == 0 || idx > (vertical ? rect->cols() : rect->rows())) return EvalResult::err("#REF!");
    // The keys: down the first column (VLOOKUP) or across the first row.
    const Vector keys{vertical ? Rect{rect->row0, rect->col0, rect->row1, rect->col0, rect->sheet}
                               : Rect{rect->row0, rect->col0, rect->row0, rect->col1, rect->sheet},
                      !vertical};
    const auto k = exact ? exact_index(keys, key, ctx) : approximate_index(keys, key, 1, ctx);
    if (!k) return EvalResult::err("#N/A");
    if (vertical) return cell_result(ctx, rect->sheet, rect->row0 + *k, rect->col0 + idx - 1);
    return cell_result(ctx, rect->sheet, rect->row0 + idx - 1, rect->col0 + *k);
}

EvalResult xlookup(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 3) return arg_error();
    const Key key = lookup_key(args[0], ctx);
    const auto lookup = lookup_rect(args[1], ctx);
    const auto result = lookup_rect(args[2], ctx);
    if (!lookup || !result) return arg_error();
    std::optional<std::string> if_not_found;
    if (args.size() >= 4) if_not_found = arg_text(args[3], ctx);
    const std::int32_t mode = args.size() >= 5 ? arg_to_i32_or_zero(args[4], ctx) : 0;
    const auto search = xlookup_search_mode(args.size() >= 6 ? arg_to_i32_or_zero(args[5], ctx) : 1);
    if (!search) return value_error();

    const Vector v = vector_of(*lookup);
    auto text_at = [&](std::uint64_t i) { return v.at(i, ctx); };
    std::optional<std::uint64_t> found;
    if (xlookup_known_match_mode(mode)) {
        if (*search == 2 || *search == -2) {
            // A wildcard pattern has no place in an ordering.
            if (mode == 2) return value_error();
            found = binary_index(v.size(), key.order_key(), mode, *search == -2, text_at);
        } else {
            const bool reverse = *search == -1;
            found = reverse ? exact_index_reverse(v, key, ctx) : exact_index(v, key, ctx);
            if (!found && (mode == -1 || mode == 1)) {
                found = nearest_index(v.size(), key.order_key(), mode == -1, reverse, text_at);
            }
        }
    }
    if (found) return mapped_cell(*result, *found, ctx);
    if (if_not_found) return EvalResult::ok(std::move(*if_not_found));
    return EvalResult::err("#N/A");
}

EvalResult choose(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return arg_error();
    const EvalResult index_arg = position_arg(args[0], ctx);
    if (index_arg.is_err()) return index_arg;
    const std::string_view t = vm::trim_unicode(index_arg.text);
    if (t.empty()) return value_error();
    const auto idx = read_unsigned(t);
    if (!idx || *idx == 0 || *idx >= args.size()) return value_error();
    // Only the chosen value is evaluated, and its outcome is kept.
    const CallArg& chosen = args[*idx];
    if (const Expr* e = chosen.expr()) return eval(*e, ctx);
    if (const auto* r = chosen.get_if<CallArg::Range>()) return cell_result(ctx, std::nullopt, r->row0, r->col0);
    return EvalResult::ok(arg_text(chosen, ctx));
}

template <class Int>
std::optional<Int> read_digits(std::string_view text, bool allow_minus) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) return std::nullopt;
    } else if (!text.empty() && text.front() == '-' && !allow_minus) {
        return std::nullopt;
    }
    if (text.empty() || text == "-") return std::nullopt;
    Int value{};
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<std::uint64_t> read_unsigned(std::string_view text) { return read_digits<std::uint64_t>(text, false); }
std::optional<std::int64_t> read_i64(std::string_view text) { return read_digits<std::int64_t>(text, true); }
std::optional<std::int32_t> read_i32(std::string_view text) { return read_digits<std::int32_t>(text, true); }

EvalResult position_arg(const CallArg& arg, const EvalContext& ctx) {
    EvalResult r = arg.expr() != nullptr ? eval(*arg.expr(), ctx) : EvalResult::ok(arg_text(arg, ctx));
    if (r.is_err()) return r;
    const std::string_view t = vm::trim_unicode(r.text);
    if (vm::is_error_literal(t) || t == "#ARG!" || t == "#ERROR!") return EvalResult::err(std::string(t));
    return r;
}

bool arg_is_true(const CallArg& arg, const EvalContext& ctx) {
    const std::string text = arg_text(arg, ctx);
    const std::string_view t = vm::trim_unicode(text);
    return t == "1" || vm::ascii_iequal(t, "true");
}

std::int32_t arg_to_i32_or_zero(const CallArg& arg, const EvalContext& ctx) {
    return read_i32(vm::trim_unicode(arg_text(arg, ctx))).value_or(0);
}

std::variant<double, std::string> text_to_optional_number(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    if (t.empty()) return 0.0;
    if (t.front() == '#') return std::string(t);
    if (const auto x = vm::parse_decimal(t)) return *x;
    return std::string("#VALUE!");
}

std::string real_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    if (x == 0 && std::signbit(x)) return "-0";
    return vm::number_to_text(x);
}

namespace {

// The range a LAMBDA parameter stands for when BYROW or BYCOL bound it to
// cells; none for any other argument.
std::optional<CallArg> bound_range(const CallArg& arg, const EvalContext& ctx) {
    const Expr* e = arg.expr();
    const auto* n = e != nullptr ? e->get_if<Expr::Name>() : nullptr;
    if (n == nullptr) return std::nullopt;
    for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
        if (!vm::ascii_iequal(it->name, n->text)) continue;
        const auto* r = std::get_if<BindingRange>(&it->value);
        if (r == nullptr) return std::nullopt;
        if (r->sheet) return CallArg(CallArg::SheetRange{*r->sheet, r->row0, r->col0, r->row1, r->col1});
        return CallArg(CallArg::Range{r->row0, r->col0, r->row1, r->col1});
    }
    return std::nullopt;
}

// Whether the answer may come without argument i: CHOOSE's values and
// XLOOKUP's if_not_found are read only when picked.
bool read_only_when_picked(std::string_view name, std::size_t i) {
    return (name == "CHOOSE" && i > 0) || (name == "XLOOKUP" && i == 3);
}

EvalResult dispatch_args(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                         const LazyArgs& lazy) {
    // A range or cell lost to a deleted row or column is the answer "#REF!",
    // as a sum over it shows: read as an expression it would count as 0
    // (SUMPRODUCT), skip its numbers (LARGE, RANK) or leave SUMIF adding the
    // criteria range in place of the sum range that went.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (deleted_reference(args[i]) && !read_only_when_picked(name, i)) return EvalResult::err("#REF!");
    }
    if (auto r = reference(name, args, ctx, lazy)) return std::move(*r);
    if (auto r = conditional(name, args, ctx)) return std::move(*r);
    if (auto r = rank(name, args, ctx)) return std::move(*r);
    if (name == "MATCH") return match(args, ctx);
    if (name == "INDEX") return index(args, ctx);
    if (name == "LOOKUP") return lookup_vector(args, ctx);
    if (name == "VLOOKUP") return table_lookup(args, ctx, true);
    if (name == "HLOOKUP") return table_lookup(args, ctx, false);
    if (name == "XLOOKUP") return xlookup(args, ctx);
    if (name == "CHOOSE") return choose(args, ctx);
    return EvalResult::err("#NAME?");
}

}  // namespace

EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy) {
    // A parameter bound to cells reaches every function of the family as the
    // range it stands for, as if the range had been written there.
    if (!ctx.bindings.empty()) {
        std::optional<std::vector<CallArg>> resolved;
        for (std::size_t i = 0; i < args.size(); ++i) {
            std::optional<CallArg> range = bound_range(args[i], ctx);
            if (!range) continue;
            if (!resolved) resolved = args;
            (*resolved)[i] = std::move(*range);
        }
        if (resolved) {
            const LazyArgs resolved_lazy{&*resolved, lazy.count, lazy.ctx};
            return dispatch_args(name, *resolved, ctx, resolved_lazy);
        }
    }
    return dispatch_args(name, args, ctx, lazy);
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy) {
    if (!filters::lookup().contains(name)) return DispatchOutcome::not_handled();
    return DispatchOutcome::of(dispatch(name, args, ctx, lazy));
}

}  // namespace functions::lookup
