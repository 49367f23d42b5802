/*
 * Computes the aggregates that reduce their arguments to one number: sums, products, means, counts
 * and extremes. Numeric ones run through a shared fold that stops at the first error value and
 * returns it as the result, while the counting ones walk on past errors. Arguments are popped
 * before the result is pushed, so the result takes their place on the stack. Data errors travel as
 * values on the stack, and the NativeResult parameter is left untouched.
 */
#include "formula-vm/native_impl/aggregate.h"

#include "formula-vm/native_impl/natives.h"
#include "formula-vm/text.h"

#include <cmath>
#include <utility>

namespace native_impl {

using vm::CellError;

// Surrounding whitespace is trimmed before parsing; none means the text does not read as a decimal
// number.
std::optional<double> contribution_of_text(const Value& v) {
    return vm::parse_decimal(vm::trim_unicode(vm::text_of(v.text_id())));
}

namespace {

// Folds every contribution in walking order; the first error ends the walk
// and becomes the result.
struct Fold {
    double acc = 0.0;
    // Counts contributing values only, which lets callers tell "no numbers" from a total that
    // happens to be 0.
    std::uint64_t count = 0;
    std::optional<Value> error;
};

// Leaves the argument list intact, so a caller can walk it a second time. The step runs before
// count is raised and thus sees the number of earlier contributions.
template <class Step>
Fold fold_list(const vm::ArgList& args, const Program& program, const CellReader& reader, double start,
               Step&& step) {
    Fold f;
    f.acc = start;
    for_each_argument_value(args, program, reader, [&](const Value& v) {
        if (v.is_error()) {
            f.error = v;
            return false;
        }
        double x = 0.0;
        if (contribution(v, x)) {
            step(f, x);
            ++f.count;
        }
        return true;
    });
    return f;
}

// For callers needing a single pass: the popped list is a temporary that lives until the fold
// returns.
template <class Step>
Fold fold_args(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader, double start,
               Step&& step) {
    return fold_list(vm::pop_args(stack, argc), program, reader, start, std::forward<Step>(step));
}

}  // namespace

void sum(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader) {
    const Fold f = fold_args(stack, argc, program, reader, 0.0, [](Fold& f, double x) { f.acc += x; });
    stack.push_value(f.error ? *f.error : Value::number(f.acc));
}

// The fold starts at 1, the neutral factor, so without the count check arguments holding no
// numbers would give 1 instead of 0.
void product(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
             const CellReader& reader) {
    const Fold f = fold_args(stack, argc, program, reader, 1.0, [](Fold& f, double x) { f.acc *= x; });
    if (f.error) stack.push_value(*f.error);
    else stack.push_value(Value::number(f.count > 0 ? f.acc : 0.0));
}

void average(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
             const CellReader& reader) {
    // Popped into a named list rather than through fold_args, because the overflow case below
    // walks it again.
    const vm::ArgList args = vm::pop_args(stack, argc);
    const Fold f = fold_list(args, program, reader, 0.0, [](Fold& f, double x) { f.acc += x; });
    if (f.error) return stack.push_value(*f.error);
    // Must come before the division: no contributing values gives a division error, not 0/0.
    if (f.count == 0) return stack.push_error(CellError::Div0);
    const double n = static_cast<double>(f.count);
    double mean = f.acc / n;
    // A sum past the largest double need not be a mean past it
    // (AVERAGE(1E308, 1E308) is 1E308): the arguments are read again and
    // each divided by the count before it is added.
    if (std::isinf(f.acc)) {
        // With two values of 1E308 the first total is infinite, but here 5E307 + 5E307 gives
        // 1E308. An argument that is itself infinite still yields a non-finite mean.
        mean = fold_list(args, program, reader, 0.0, [n](Fold& g, double x) { g.acc += x / n; }).acc;
    }
    stack.push_value(Value::number(mean));
}

namespace {

template <class Test>
void count_values(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader,
                  Test&& test) {
    const vm::ArgList args = vm::pop_args(stack, argc);
    std::uint64_t n = 0;
    for_each_argument_value(args, program, reader, [&](const Value& v) {
        if (test(v)) ++n;
        // Returning true for errors too keeps the walk going, so the test alone decides whether
        // they count.
        return true;
    });
    stack.push_value(Value::number(static_cast<double>(n)));
}

// The start value 0 is never compared: the first contribution replaces it, so the maximum of -5
// and -3 is -3, not 0. Without contributions the result is 0.
template <class Better>
void native_aggregate_extreme(vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader,
             Better&& better) {
    bool any = false;
    const Fold f = fold_args(stack, argc, program, reader, 0.0, [&](Fold& f, double x) {
        if (!any) {
            f.acc = x;
            // Comparisons with NaN are false, so a leading NaN would otherwise stay to the end.
            // The second condition lets the first real number displace it, and a later NaN never
            // wins: NaN then 3, or 3 then NaN, both give 3. Only all-NaN input yields NaN.
            any = true;
        } else if (better(x, f.acc) || (std::isnan(f.acc) && !std::isnan(x))) {
            f.acc = x;
        }
    });
    stack.push_value(f.error ? *f.error : Value::number(any ? f.acc : 0.0));
}

}  // namespace

// Tests the value's type alone, so text is not counted even when it reads as a number.
void count(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader) {
    count_values(stack, argc, program, reader, [](const Value& v) { return v.is_number() || v.is_bool(); });
}

// Errors count here, as they are not Blank.
void counta(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
            const CellReader& reader) {
    count_values(stack, argc, program, reader, [](const Value& v) { return !v.is_blank(); });
}

void max(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader) {
    native_aggregate_extreme(stack, argc, program, reader, [](double x, double cur) { return x > cur; });
}

void min(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program, const CellReader& reader) {
    native_aggregate_extreme(stack, argc, program, reader, [](double x, double cur) { return x < cur; });
}

}  // namespace native_impl
