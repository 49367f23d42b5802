#include "formula-vm/functions/math.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/filters.h"
#include "formula-vm/functions/text.h"
#include "formula-vm/random.h"
#include "formula-vm/rounding.h"
#include "formula-vm/vm.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

namespace functions::math {
namespace {

EvalResult math_number(double x) {
    if (!std::isfinite(x)) return num_error();
    return EvalResult::ok(vm::number_to_text(x));
}

// A required number: "#ARG!" when missing, "#VALUE!" when no number.
struct Read {
    double value = 0;
    std::optional<EvalResult> failure;
};

Read required(const LazyArgs& lazy, std::size_t i) {
    auto x = number_at(lazy, i);
    if (auto* e = std::get_if<std::string>(&x)) return {0, EvalResult::err(std::move(*e))};
    return {std::get<double>(x), std::nullopt};
}

// An optional number: none when missing or not a number.
std::optional<double> optional(const LazyArgs& lazy, std::size_t i) {
    if (i >= lazy.count) return std::nullopt;
    const auto x = number_at(lazy, i);
    if (const double* v = std::get_if<double>(&x)) return *v;
    return std::nullopt;
}

// Truncated toward zero, saturating at 2^64 - 1; negative and NaN are 0.
std::uint64_t to_u64(double x) { return text::count_of(x); }

// The scale of a digits argument at i: none when missing or not a number.
vm::DecimalScale scale_at(const LazyArgs& lazy, std::size_t i) {
    const auto d = optional(lazy, i);
    return d ? vm::decimal_scale(*d) : vm::DecimalScale{};
}

// ROUND, ROUNDUP, ROUNDDOWN, TRUNC and FLOOR with digits: (x, f) -> result.
template <class Rounding>
EvalResult rounded(const LazyArgs& lazy, Rounding&& rounding) {
    const Read x = required(lazy, 0);
    if (x.failure) return *x.failure;
    return math_number(rounding(x.value, scale_at(lazy, 1)));
}

EvalResult math_unary(const LazyArgs& lazy, double (*f)(double)) {
    const Read x = required(lazy, 0);
    if (x.failure) return *x.failure;
    return math_number(f(x.value));
}

// The two-argument functions check their count before reading anything.
struct Two {
    double a = 0;
    double b = 0;
    std::optional<EvalResult> failure;
};

Two two(const LazyArgs& lazy) {
    if (lazy.count < 2) return {0, 0, arg_error()};
    const Read a = required(lazy, 0);
    if (a.failure) return {0, 0, a.failure};
    const Read b = required(lazy, 1);
    if (b.failure) return {0, 0, b.failure};
    return {a.value, b.value, std::nullopt};
}

// ln(x) / ln(base), each logarithm rounded, can miss an exact power by an
// ulp (LOG(1000) came out 2.9999999999999996, so INT(LOG(1000)) gave 2):
// bases 10 and 2 take their own logarithms, and a quotient next to a whole
// k whose power base^k is exactly x is that k.
double log_base(double x, double base) {
    if (base == 10) return std::log10(x);
    if (base == 2) return std::log2(x);
    const double r = std::log(x) / std::log(base);
    const double k = std::nearbyint(r);
    if (k != r && std::fabs(r - k) <= 4 * std::numeric_limits<double>::epsilon() * std::fabs(k) &&
        std::pow(base, k) == x) {
        return k;
    }
    return r;
}

EvalResult math_log_of(const LazyArgs& lazy) {
    const Read x = required(lazy, 0);
    if (x.failure) return *x.failure;
    const double base = optional(lazy, 1).value_or(10);
    if (base == 1 || x.value <= 0 || base <= 0) return num_error();
    return math_number(log_base(x.value, base));
}

EvalResult floor_of(const LazyArgs& lazy) {
    const Read x = required(lazy, 0);
    if (x.failure) return *x.failure;
    const auto digits = optional(lazy, 1);
    if (!digits) return math_number(std::floor(x.value));
    return math_number(vm::round_toward_zero(x.value, vm::decimal_scale(*digits)));
}

EvalResult ceiling(const LazyArgs& lazy) {
    const Read x = required(lazy, 0);
    if (x.failure) return *x.failure;
    const double s = optional(lazy, 1).value_or(1);
    if (s == 0) return EvalResult::ok("0");
    return math_number(vm::ceiling_to_multiple(x.value, s));
}

EvalResult even_odd(const LazyArgs& lazy, bool even) {
    const Read x = required(lazy, 0);
    if (x.failure) return *x.failure;
    if (x.value == 0) return EvalResult::ok(even ? "0" : "1");
    // From 2^53 on every double is an even whole number: x is its own EVEN,
    // and the nearest double to its ODD (the count below stopped at 2^63,
    // so EVEN(1E20) was 9223372036854775808).
    if (std::fabs(x.value) >= 0x1p53) return math_number(x.value);
    const std::int64_t c = truncate_to_i64(std::ceil(std::fabs(x.value)));
    // In doubles, so the largest count cannot overflow on its way up.
    const double r = even ? static_cast<double>(c) + static_cast<double>(c % 2) : static_cast<double>(c | 1);
    return math_number(std::copysign(1.0, x.value) * r);
}

using Whole128 = unsigned __int128;

// trunc(|x|) exactly, when it is below 2^128 (every double from 2^53 on is
// whole, so 1e20 is the integer it spells); none past that. NaN is 0.
std::optional<Whole128> whole_of(double x) {
    if (std::isnan(x)) return Whole128{0};
    const double t = std::trunc(std::fabs(x));
    if (!(t < 0x1p128)) return std::nullopt;
    if (t < 0x1p64) return Whole128{static_cast<std::uint64_t>(t)};
    int e = 0;
    const double mantissa = std::frexp(t, &e);  // t = mantissa 2^e, e > 64
    return Whole128{static_cast<std::uint64_t>(std::ldexp(mantissa, 64))} << (e - 64);
}

// A whole number held exactly, 64-bit limbs least significant first, for
// the products of FACT, COMBIN and PERMUT. A running product in doubles
// rounds at every factor and lands ulps off: FACT(100) showed
// 9.33262154439441E+157 for 9.33262154439442E+157 and COMBIN(57, 28) the
// whole number 15033633249770522 for 15033633249770520.
class ExactWhole {
public:
    void multiply(std::uint64_t f) {
        unsigned __int128 carry = 0;
        for (std::uint64_t& limb : limbs_) {
            const unsigned __int128 t = static_cast<unsigned __int128>(limb) * f + carry;
            limb = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint64_t>(carry));
    }

    // Multiplication by a factor below 2^128, as its two 64-bit halves.
    void multiply_wide(Whole128 f) {
        const auto high = static_cast<std::uint64_t>(f >> 64);
        if (high == 0) return multiply(static_cast<std::uint64_t>(f));
        ExactWhole upper = *this;
        upper.multiply(high);
        upper.limbs_.insert(upper.limbs_.begin(), 0);  // times 2^64
        multiply(static_cast<std::uint64_t>(f));
        add(upper);
    }

    // Division by a d that divides the number.
    void divide_exactly(std::uint64_t d) {
        unsigned __int128 rest = 0;
        for (std::size_t i = limbs_.size(); i-- > 0;) {
            const unsigned __int128 t = (rest << 64) | limbs_[i];
            limbs_[i] = static_cast<std::uint64_t>(t / d);
            rest = t % d;
        }
        while (limbs_.size() > 1 && limbs_.back() == 0) limbs_.pop_back();
    }

    // Past the largest double: every further factor keeps it there.
    bool overflows_double() const { return bits() > 1024; }

    // The nearest double, ties to even; infinity past the largest double.
    double to_double() const {
        const std::size_t length = bits();
        if (length <= 64) return static_cast<double>(limbs_[0]);
        // The top 64 bits, with any lower bit set folded into the lowest so
        // that a remainder past a tie still rounds up.
        const std::size_t shift = length - 64;
        std::uint64_t top = bits_at(shift);
        bool sticky = false;
        for (std::size_t i = 0; i < shift / 64 && !sticky; ++i) sticky = limbs_[i] != 0;
        if (!sticky && shift % 64 != 0) sticky = (limbs_[shift / 64] << (64 - shift % 64)) != 0;
        if (sticky) top |= 1;
        return std::ldexp(static_cast<double>(top), static_cast<int>(shift));
    }

private:
    void add(const ExactWhole& other) {
        if (other.limbs_.size() > limbs_.size()) limbs_.resize(other.limbs_.size(), 0);
        unsigned __int128 carry = 0;
        for (std::size_t i = 0; i < limbs_.size(); ++i) {
            const std::uint64_t o = i < other.limbs_.size() ? other.limbs_[i] : 0;
            const unsigned __int128 t = static_cast<unsigned __int128>(limbs_[i]) + o + carry;
            limbs_[i] = static_cast<std::uint64_t>(t);
            carry = t >> 64;
        }
        if (carry != 0) limbs_.push_back(static_cast<std::uint64_t>(carry));
    }

    std::size_t bits() const {
        return 64 * (limbs_.size() - 1) + (64 - static_cast<std::size_t>(std::countl_zero(limbs_.back())));
    }

    // The 64 bits from bit `from` up.
    std::uint64_t bits_at(std::size_t from) const {
        const std::size_t limb = from / 64;
        const unsigned offset = from % 64;
        std::uint64_t v = limbs_[limb] >> offset;
        if (offset != 0 && limb + 1 < limbs_.size()) v |= limbs_[limb + 1] << (64 - offset);
        return v;
    }

    std::vector<std::uint64_t> limbs_{1};
};

EvalResult fact(const LazyArgs& lazy) {
    const Read x = required(lazy, 0);
    if (x.failure) return *x.failure;
    if (x.value < 0) return num_error();
    const std::uint64_t n = to_u64(std::trunc(x.value));
    if (n >= 171) return num_error();
    ExactWhole p;
    for (std::uint64_t i = 2; i <= n; ++i) p.multiply(i);
    return math_number(p.to_double());
}

// COMBIN and PERMUT, exactly: after step i of COMBIN the number is C(n, i),
// so each division is exact. The product stops with "#NUM!" as soon as it
// is past the largest double, so a huge count ends at once. The counts are
// whole parts taken exactly up to 2^128 (#NUM! past that): a count cut to
// 64 bits stood in for larger ones, COMBIN(1E19, 2) being
// C(9223372036854775807, 2).
EvalResult combin_permut(const LazyArgs& lazy, bool combin) {
    const Two t = two(lazy);
    if (t.failure) return *t.failure;
    const double n_part = std::isnan(t.a) ? 0 : std::trunc(t.a);
    const double k_part = std::isnan(t.b) ? 0 : std::trunc(t.b);
    if (n_part < k_part || n_part < 0 || k_part < 0) return num_error();
    if (k_part == 0) return math_number(1);  // whatever the count n
    const auto n = whole_of(n_part);
    const auto k = whole_of(k_part);
    if (!n || !k) return num_error();
    ExactWhole v;
    if (combin) {
        const Whole128 m = std::min(*k, *n - *k);
        for (Whole128 i = 1; i <= m; ++i) {
            v.multiply_wide(*n - i + 1);
            v.divide_exactly(static_cast<std::uint64_t>(i));
            if (v.overflows_double()) return num_error();
        }
        return math_number(v.to_double());
    }
    for (Whole128 i = 0; i < *k; ++i) {
        v.multiply_wide(*n - i);
        if (v.overflows_double()) return num_error();
    }
    return math_number(v.to_double());
}

template <class Whole>
Whole gcd(Whole a, Whole b) {
    while (b != 0) {
        const Whole r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The nearest double, ties to even, as the exact products round theirs.
double whole_to_double(Whole128 v) {
    ExactWhole w;
    w.multiply_wide(v);
    return w.to_double();
}

// GCD of the whole parts taken exactly: a number past 2^64 no longer
// stands for the largest 64-bit count (GCD(1E20, 30) was 15, the divisor of
// 2^64 - 1, for 10). A part past 2^128 has no whole value here: "#NUM!".
// LCM keeps to 64 bits, so a part past 2^64 makes the multiple too large,
// unless a zero makes it 0.
EvalResult gcd_lcm(const std::vector<CallArg>& args, const EvalContext& ctx, bool lcm) {
    const auto numbers = collect_numbers(args, ctx);
    if (!numbers) return num_error();
    if (numbers->empty()) return arg_error();
    std::vector<Whole128> parts;
    parts.reserve(numbers->size());
    for (double x : *numbers) {
        const auto w = whole_of(x);
        if (!w) return num_error();
        parts.push_back(*w);
    }
    if (!lcm) {
        Whole128 acc = parts.front();
        for (std::size_t i = 1; i < parts.size(); ++i) acc = gcd(acc, parts[i]);
        return math_number(whole_to_double(acc));
    }
    for (Whole128 v : parts) {
        if (v == 0) return EvalResult::ok("0");
    }
    std::uint64_t acc = 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if ((parts[i] >> 64) != 0) return num_error();
        const auto v = static_cast<std::uint64_t>(parts[i]);
        if (i == 0) {
            acc = v;
            continue;
        }
        std::uint64_t next = 0;
        if (__builtin_mul_overflow(acc / gcd(acc, v), v, &next)) return num_error();
        acc = next;
    }
    return math_number(static_cast<double>(acc));
}

EvalResult randbetween(const LazyArgs& lazy) {
    const Two t = two(lazy);
    if (t.failure) return *t.failure;
    const std::int64_t low = truncate_to_i64(t.a);
    const std::int64_t high = truncate_to_i64(t.b);
    if (low > high) return num_error();
    return math_number(static_cast<double>(vm::random_between(low, high)));
}

EvalResult randnorm(const LazyArgs& lazy) {
    const double mean = optional(lazy, 0).value_or(0);
    const double sd = optional(lazy, 1).value_or(1);
    if (!(sd >= 0)) return value_error();
    // Box-Muller with u1 on [2^-52, 1), so its logarithm stays finite.
    constexpr double kLow = 0x1p-52;
    const double u1 = kLow + (1 - kLow) * vm::random_unit();
    const double u2 = vm::random_unit();
    const double z = std::sqrt(-2 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    return math_number(z * sd + mean);
}

double sign(double x) { return x > 0 ? 1 : (x < 0 ? -1 : 0); }
double int_of(double x) { return std::floor(x); }
double abs_of(double x) { return std::fabs(x); }
double sqrt_of(double x) { return x < 0 ? std::numeric_limits<double>::quiet_NaN() : std::sqrt(x); }
double ln_of(double x) { return !(x > 0) ? std::numeric_limits<double>::quiet_NaN() : std::log(x); }
double log10_of(double x) { return x <= 0 ? std::numeric_limits<double>::quiet_NaN() : std::log10(x); }
double degrees(double x) { return x * 57.29577951308232; }
double radians(double x) { return x * 0.017453292519943295; }

using Unary = double (*)(double);

struct UnaryName {
    std::string_view name;
    Unary f;
};

constexpr UnaryName kUnary[] = {
    {"ABS", abs_of},  {"INT", int_of},   {"SIGN", sign},        {"SQRT", sqrt_of},     {"EXP", [](double x) { return std::exp(x); }},
    {"LN", ln_of},    {"LOG10", log10_of}, {"COS", [](double x) { return std::cos(x); }},
    {"SIN", [](double x) { return std::sin(x); }},   {"TAN", [](double x) { return std::tan(x); }},
    {"ACOS", [](double x) { return std::acos(x); }}, {"ASIN", [](double x) { return std::asin(x); }},
    {"ATAN", [](double x) { return std::atan(x); }}, {"DEGREES", degrees}, {"RADIANS", radians},
};

}  // namespace

EvalResult dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                    const LazyArgs& lazy) {
    for (const UnaryName& u : kUnary) {
        if (u.name == name) return math_unary(lazy, u.f);
    }
    if (name == "LOG") return math_log_of(lazy);
    if (name == "PI") return EvalResult::ok("3.141592653589793");
    if (name == "POWER" || name == "POW" || name == "ATAN2" || name == "MOD" || name == "QUOTIENT" ||
        name == "MROUND") {
        const Two t = two(lazy);
        if (t.failure) return *t.failure;
        if (name == "ATAN2") return math_number(std::atan2(t.b, t.a));
        if (name == "MOD") {
            if (t.b == 0) return EvalResult::err("#DIV/0!");
            return math_number(vm::floored_mod(t.a, t.b));
        }
        if (name == "QUOTIENT") {
            if (t.b == 0) return EvalResult::err("#DIV/0!");
            return math_number(vm::truncated_quotient(t.a, t.b));
        }
        if (name == "MROUND") {
            if (t.b == 0) return EvalResult::ok("0");
            return math_number(vm::round_to_multiple(t.a, t.b));
        }
        return math_number(std::pow(t.a, t.b));
    }
    if (name == "ROUND") {
        return rounded(lazy, vm::round_half_away);
    }
    if (name == "ROUNDUP") {
        return rounded(lazy, vm::round_away);
    }
    if (name == "ROUNDDOWN") {
        return rounded(lazy, vm::round_toward_zero);
    }
    if (name == "TRUNC") return rounded(lazy, vm::truncate_digits);
    if (name == "FLOOR") return floor_of(lazy);
    if (name == "CEILING") return ceiling(lazy);
    if (name == "EVEN") return even_odd(lazy, true);
    if (name == "ODD") return even_odd(lazy, false);
    if (name == "FACT") return fact(lazy);
    if (name == "COMBIN") return combin_permut(lazy, true);
    if (name == "PERMUT") return combin_permut(lazy, false);
    if (name == "GCD") return gcd_lcm(args, ctx, false);
    if (name == "LCM") return gcd_lcm(args, ctx, true);
    if (name == "RAND") return math_number(vm::random_unit());
    if (name == "RANDBETWEEN") return randbetween(lazy);
    if (name == "RANDNORM") return randnorm(lazy);
    return EvalResult::err("#NAME?");
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy) {
    if (!filters::mathematics().contains(name)) return DispatchOutcome::not_handled();
    return DispatchOutcome::of(dispatch(name, args, ctx, lazy));
}

}  // namespace functions::math
