// Elementary mathematics natives (ABS ... TRUNC, MOD, POWER, ROUND, the
// random natives and LOGSUMEXP) and the information natives (IFERROR, the IS
// tests, NA, NOT).
#include "formula-vm/machine.h"
#include "formula-vm/native_impl/aggregate.h"
#include "formula-vm/native_impl/natives.h"
#include "formula-vm/random.h"
#include "formula-vm/rounding.h"

#include <cmath>
#include <limits>

namespace native_impl {

using vm::CellError;
using vm::NumberOrError;

namespace {

// The unary numeric template: one plain argument, errors passed on, then the
// function's result (a finite number or its domain error).
template <class F>
void native_math_unary(vm::Stack& stack, std::uint8_t argc, F&& f) {
    // The stack depth is tested as well as argc, so a call with too few slots never reaches pop().
    if (argc != 1 || stack.empty()) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    // The error test comes before to_number, so an error argument reaches the caller unchanged
    // instead of going through number conversion.
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) {
        stack.push_value(v);
        return;
    }
    const NumberOrError x = vm::to_number(v);
    stack.push_value(x.is_error() ? x.error_value() : f(x.number));
}

Value num(double x) { return Value::number(x); }
Value native_math_err(CellError e) { return Value::error(e); }

// The two-argument template of MOD and POWER.
template <class F>
void native_math_binary(vm::Stack& stack, std::uint8_t argc, F&& f) {
    if (argc != 2 || stack.size() < 2) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    // The last argument lies on top, so b is popped before a. Both leave the stack before any
    // early return, so each path consumes exactly two slots and pushes one result.
    const Value b = vm::scalar_or_value_error(stack.pop());
    const Value a = vm::scalar_or_value_error(stack.pop());
    // Precedence is fixed by the order of these tests: an error in a, an error in b, then a failed
    // conversion of a, then of b. An error value in b therefore wins over text in a that does not
    // convert.
    if (a.is_error()) return stack.push_value(a);
    if (b.is_error()) return stack.push_value(b);
    const NumberOrError x = vm::to_number(a);
    if (x.is_error()) return stack.push_value(x.error_value());
    const NumberOrError y = vm::to_number(b);
    if (y.is_error()) return stack.push_value(y.error_value());
    stack.push_value(f(x.number, y.number));
}

// Converts a double to a 64-bit integer without the undefined behaviour of casting an out-of-range
// value. NaN is handled first because it fails both range comparisons and would otherwise reach
// the cast.
std::int64_t to_i64_saturating(double x) {
    if (std::isnan(x)) return 0;
    // As a double this literal rounds up to 2^63, so >= also catches 2^63 itself, which does not
    // fit. The next double below it is 2^63 - 1024 and casts cleanly.
    if (x >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
    if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

// 10^|n| by repeated squaring, divided by for a negative n.
vm::DecimalScale power_of_ten(std::int64_t n) {
    // Adding 1 before negating keeps the smallest int64 from overflowing. For n = -3: -(-2) = 2,
    // plus 1 gives 3.
    std::uint64_t e = n < 0 ? static_cast<std::uint64_t>(-(n + 1)) + 1 : static_cast<std::uint64_t>(n);
    double base = 10.0;
    double result = 1.0;
    // For e = 5 (binary 101) result becomes 10, base goes through 100 to 10000, and the last bit
    // gives 100000. The squaring after the last bit may overflow to infinity, but that base is
    // never used.
    while (e > 0) {
        if (e & 1) result *= base;
        base *= base;
        e >>= 1;
    }
    // The factor stays a power of ten with a separate divide flag, since 100 is exact as a double
    // and 0.01 is not. The narrowing to int loses nothing because round clamps n to the int range
    // first.
    return {result, n < 0, static_cast<int>(n)};
}

}  // namespace

void abs(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return num(std::fabs(x)); });
}

void ceiling(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return num(std::ceil(x)); });
}

// The std:: prefix matters here: inside native_impl a plain exp would name this native, not the
// library function. Overflow, as for an argument of 710, becomes a Num error, while very negative
// arguments underflow to 0 and are returned.
void exp(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) {
        const double r = std::exp(x);
        return std::isfinite(r) ? num(r) : native_math_err(CellError::Num);
    });
}

// Rounds toward negative infinity, so -2.5 gives -3 where trunc gives -2.
void round_down(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return num(std::floor(x)); });
}

void ln(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return x <= 0 ? native_math_err(CellError::Num) : num(std::log(x)); });
}

void log10(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return x <= 0 ? native_math_err(CellError::Num) : num(std::log10(x)); });
}

void sign(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return num(x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0)); });
}

void sqrt(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return x < 0 ? native_math_err(CellError::Num) : num(std::sqrt(x)); });
}

void trunc(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_unary(stack, argc, [](double x) { return num(std::trunc(x)); });
}

void mod(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_binary(stack, argc, [](double a, double b) {
        if (b == 0) return native_math_err(CellError::Div0);
        // A remainder that is not finite is "#NUM!", as the by-name MOD writes it.
        const double r = vm::floored_mod(a, b);
        return std::isfinite(r) ? num(r) : native_math_err(CellError::Num);
    });
}

void power(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    native_math_binary(stack, argc, [](double a, double b) {
        // Tested before pow, whose infinite result for 0 to a negative power would otherwise be
        // reported as Num instead of Div0.
        if (a == 0 && b < 0) return native_math_err(CellError::Div0);
        const double r = std::pow(a, b);
        // This also catches NaN, such as a negative base with a fractional exponent.
        return std::isfinite(r) ? num(r) : native_math_err(CellError::Num);
    });
}

void round(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if ((argc != 1 && argc != 2) || stack.size() < argc) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    vm::DecimalScale f;
    if (argc == 2) {
        // The digit count is on top, so its error is answered before the number is looked at,
        // unlike the two-argument template, where the first argument's error wins. The number's
        // slot must still be popped to keep the stack balanced.
        const NumberOrError digits = vm::to_number(vm::scalar_or_value_error(stack.pop()));
        if (digits.is_error()) {
            (void)stack.pop();
            stack.push_value(digits.error_value());
            return;
        }
        // Fractional digit counts are cut toward zero: 2.9 becomes 2 and -1.5 becomes -1. NaN
        // counts as 0 digits, and the clamp keeps the cast defined.
        double d = std::trunc(digits.number);
        std::int64_t n = 0;
        if (!std::isnan(d)) {
            if (d > 2147483647.0) d = 2147483647.0;
            if (d < -2147483648.0) d = -2147483648.0;
            n = static_cast<std::int64_t>(d);
        }
        // Digits of 2 and -2 both give the factor 100; only the divide flag differs.
        f = power_of_ten(n);
    }
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    const NumberOrError x = vm::to_number(v);
    if (x.is_error()) return stack.push_value(x.error_value());
    stack.push_value(num(vm::round_half_away(x.number, f)));
}

// Accepts any argument count and discards the arguments, so there is no wrong-count error here.
void rand(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    (void)vm::pop_args(stack, argc);
    stack.push_value(num(vm::random_unit()));
}

void randbetween(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 2 || stack.size() < 2) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    const Value high = vm::scalar_or_value_error(stack.pop());
    const Value low = vm::scalar_or_value_error(stack.pop());
    const NumberOrError lo_n = vm::to_number(low);
    if (lo_n.is_error()) return stack.push_value(lo_n.error_value());
    const NumberOrError hi_n = vm::to_number(high);
    if (hi_n.is_error()) return stack.push_value(hi_n.error_value());
    // The bounds shrink inward to whole numbers: 1.2 and 3.8 become 2 and 3. Bounds of 1.2 and 1.8
    // become 2 and 1, an empty interval, which the next test answers with Num.
    const std::int64_t lo = to_i64_saturating(std::ceil(lo_n.number));
    const std::int64_t hi = to_i64_saturating(std::floor(hi_n.number));
    if (hi < lo) return stack.push_error(CellError::Num);
    const std::int64_t value = vm::random_between(lo, hi);
    stack.push_value(num(static_cast<double>(value)));
}

// Walks the arguments twice, first for the maximum m and any error, then for the sum of exp(x -
// m). Shifting by m avoids overflow: for 1000 and 1000, exp(1000) is infinite, but the shifted sum
// is 2 and the result is 1000 + log(2), about 1000.693.
void logsumexp(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program& program,
               const CellReader& reader) {
    const vm::ArgList args = vm::pop_args(stack, argc);
    std::uint64_t n = 0;
    double m = -HUGE_VAL;
    std::optional<Value> error;
    for_each_argument_value(args, program, reader, [&](const Value& v) {
        if (v.is_error()) {
            error = v;
            return false;
        }
        double x = 0.0;
        if (contribution(v, x)) {
            ++n;
            if (x > m) m = x;
        }
        return true;
    });
    if (error) return stack.push_value(*error);
    if (n == 0) return stack.push_error(CellError::Div0);
    // An infinite maximum is answered directly, because x - m could then be infinity minus
    // infinity, which is NaN.
    if (!std::isfinite(m)) return stack.push_value(num(m));
    double s = 0.0;
    for_each_argument_value(args, program, reader, [&](const Value& v) {
        double x = 0.0;
        // Errors need no test in this pass, since the first one has already returned on them. The
        // maximum itself adds exp(0) = 1, so the logarithm below never sees zero.
        if (contribution(v, x)) s += std::exp(x - m);
        return true;
    });
    stack.push_value(num(m + std::log(s)));
}

// --- Information ---------------------------------------------------------------

void iferror(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 2 || stack.size() < 2) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    const Value fallback = vm::scalar_or_value_error(stack.pop());
    // Kept as a Slot rather than reduced to a scalar, so a non-scalar argument can be told apart
    // and a good value is pushed back as it was. Non-scalars take the fallback just as errors do.
    const Slot value = stack.pop();
    if (value.is_scalar() && !value.value.is_error()) stack.push(value);
    else stack.push_value(fallback);
}

namespace {

// Errors are not passed on here: the test sees them like other scalars and the answer is a
// boolean. A non-scalar slot gets range_answer without its cells being read.
template <class Test>
void is_test(vm::Stack& stack, std::uint8_t argc, bool range_answer, Test&& test) {
    if (argc != 1 || stack.empty()) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    const Slot s = stack.pop();
    stack.push_value(Value::boolean(s.is_scalar() ? test(s.value) : range_answer));
}

}  // namespace

void isblank(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    is_test(stack, argc, false, [](const Value& v) { return v.is_blank(); });
}

// The one test that answers true for a non-scalar argument, matching iferror, which replaces such
// an argument with the fallback.
void iserror(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    is_test(stack, argc, true, [](const Value& v) { return v.is_error(); });
}

void islogical(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    is_test(stack, argc, false, [](const Value& v) { return v.is_bool(); });
}

// Looks at the type the value already has; text that would convert to a number still answers
// false.
void isnumber(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    is_test(stack, argc, false, [](const Value& v) { return v.is_number(); });
}

void istext(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    is_test(stack, argc, false, [](const Value& v) { return v.is_text(); });
}

void na(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    (void)vm::pop_args(stack, argc);
    stack.push_error(CellError::Na);
}

// The trailing underscore is needed because not is an operator token in C++. Errors are returned
// before the truth test, so they are never negated into a boolean.
void not_(vm::NativeResult&, vm::Stack& stack, std::uint8_t argc, const Program&, const CellReader&) {
    if (argc != 1 || stack.empty()) {
        vm::wrong_arg_count(stack, argc);
        return;
    }
    const Value v = vm::scalar_or_value_error(stack.pop());
    if (v.is_error()) return stack.push_value(v);
    stack.push_value(Value::boolean(!vm::is_truthy(v)));
}

}  // namespace native_impl
