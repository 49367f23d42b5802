// The financial family: argument readers, closed forms and the rate solver.
#include "formula-vm/functions/financial.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "sheetcore/dates.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace functions::financial {
namespace {

constexpr double kFinancialNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kDaysPerYear = 365.0;

constexpr std::array<std::string_view, 11> kFinancialNames = {"FV",   "PV",   "NPV",  "IRR",  "PMT", "XNPV",
                                                     "XIRR", "IPMT", "PPMT", "NPER", "RATE"};

// Rate solver constants, shared by IRR, RATE and XIRR.
constexpr double kLowestGuess = -0.99;
constexpr int kNewtonSteps = 60;
constexpr double kValueTolerance = 1e-9;
constexpr double kStepTolerance = 1e-12;
constexpr double kScanStart = -0.999999;
constexpr double kScanStep = 0.01;
constexpr double kScanEnd = 10.0;
constexpr int kHalvings = 200;

using FinancialNumber = std::variant<double, std::string>;

DispatchOutcome failure(std::string text) { return DispatchOutcome::failure(std::move(text)); }

DispatchOutcome number_outcome(double x) {
    if (!std::isfinite(x)) return failure("#NUM!");
    return DispatchOutcome::answer(vm::number_to_text(x));
}

DispatchOutcome optional_outcome(const std::optional<double>& x) {
    return x ? number_outcome(*x) : failure("#NUM!");
}

// Reads the listed arguments in order into out; the first failure stops.
struct FinancialReader {
    const LazyArgs& lazy;
    std::optional<std::string> error;

    double required(std::size_t i) {
        if (error) return 0;
        FinancialNumber n = required_number(lazy, i);
        if (auto* e = std::get_if<std::string>(&n)) {
            error = std::move(*e);
            return 0;
        }
        return std::get<double>(n);
    }
    double optional(std::size_t i, double fallback) {
        if (error) return 0;
        FinancialNumber n = optional_number(lazy, i, fallback);
        if (auto* e = std::get_if<std::string>(&n)) {
            error = std::move(*e);
            return 0;
        }
        return std::get<double>(n);
    }
};

// The cash flows of arguments from to to; none (the call's "#NUM!") when one
// of them stands for more cells than a list holds.
std::optional<std::vector<double>> financial_numbers_of(const std::vector<CallArg>& args, std::size_t from,
                                                        std::size_t to, const EvalContext& ctx) {
    return collect_numbers(std::span<const CallArg>(args).subspan(from, to - from), ctx);
}

// The first error among the cells and results of the cash-flow arguments
// (an error cell, a failed expression, an error item of an array), none
// without one. A flow that is an error is the call's answer: left out, it
// would move every later flow one period (or one date) earlier and the
// answer would look sound.
std::optional<std::string> flow_error(std::span<const CallArg> args, const EvalContext& ctx) {
    std::optional<std::string> error;
    for (const CallArg& arg : args) {
        visit_cell_results(arg, ctx, [&](const EvalResult& r) {
            if (r.is_ok()) return true;
            error.emplace(r.text);
            return false;
        });
        if (error) {
            if (!error->starts_with('#')) *error = std::string("#").append(*error);
            break;
        }
    }
    return error;
}

// Whether the flows and dates, when both are lists of one length, have a
// number exactly where they have a date. The two lists are read apart (the
// numbers of one, the non-empty texts of the other), so a flow without its
// date and a date without its flow on other rows would otherwise pair every
// flow between them with the wrong date.
bool flows_meet_their_dates(const CallArg& values, const CallArg& dates, const EvalContext& ctx) {
    std::vector<bool> has_value;
    visit_cell_texts(values, ctx, [&](std::string t) {
        has_value.push_back(vm::parse_decimal(vm::trim_unicode(t)).has_value());
    });
    std::vector<bool> has_date;
    visit_cell_texts(dates, ctx, [&](std::string t) { has_date.push_back(!vm::trim_unicode(t).empty()); });
    return has_value.size() != has_date.size() || has_value == has_date;
}

// XNPV's and XIRR's flows (argument values) and day numbers (argument dates);
// the call's failure text instead when a list is past the limit ("#NUM!"), a
// flow or a date is an error (that error), a date is unreadable ("#VALUE!")
// or a flow and a date do not meet ("#NUM!", as for lists of different
// lengths). A date that is an error is no unreadable date: dates on a sheet
// the workbook lacks are a broken reference, and a failed expression would
// otherwise leave no dates at all, both shown as #NUM!.
struct DatedFlows {
    std::vector<double> values;
    std::vector<double> days;
};

std::variant<DatedFlows, std::string> dated_flows(const std::vector<CallArg>& args, std::size_t values,
                                                  std::size_t dates, const EvalContext& ctx) {
    auto numbers = collect_numbers(std::span<const CallArg>(args).subspan(values, 1), ctx);
    if (!numbers) return std::string("#NUM!");
    if (auto e = flow_error(std::span<const CallArg>(args).subspan(values, 1), ctx)) return std::move(*e);
    if (auto e = flow_error(std::span<const CallArg>(args).subspan(dates, 1), ctx)) return std::move(*e);
    auto days = date_numbers(args[dates], ctx);
    if (auto* e = std::get_if<std::string>(&days)) return std::move(*e);
    if (!flows_meet_their_dates(args[values], args[dates], ctx)) return std::string("#NUM!");
    return DatedFlows{std::move(*numbers), std::move(std::get<std::vector<double>>(days))};
}

// (1 + rate)^n and (1 + rate)^n - 1 where 1 + rate is positive, from
// l = n*log1p(rate): rounding 1 + rate drops a small rate's digits and g - 1
// cancels most of what is left (FV(1e-15,12,-100) came out 1332 instead of
// 1200, FV(1e-300,12,-100) 0). Near g = 1 the pair is exp(l) and expm1(l).
// Further out exp(l) would multiply the rounding of l by l itself, so that
// FV(1,70,-1), which is 2^70 - 1, showed 1180591620717405929472 for
// 1180591620717411303424 and a 30-year monthly annuity lost its 15th
// digit: there the power is pow of the rounded base, corrected by the power
// of the part the rounding dropped, and g - 1 is taken from it, which costs
// at most two bits. A base of 0 or below keeps pow, whose integral powers of
// it are exact.
struct Growth {
    double g = 1;
    double g_minus_1 = 0;
};

// The |l| up to which exp(l) and expm1(l) keep a double's digits.
constexpr double kExpReach = 0.5;

Growth growth(double rate, double n) {
    if (rate > -1) {
        const double l = n * std::log1p(rate);
        if (std::fabs(l) < kExpReach) return {std::exp(l), std::expm1(l)};
        // 1 + rate = base + lost exactly (the rounding error of a sum), so
        // (1 + rate)^n = base^n * (1 + lost/base)^n.
        const double base = 1 + rate;
        const double back = base - rate;
        const double lost = (1 - back) + (rate - (base - back));
        const double power = std::pow(base, n);
        // Without a lost part (an exact base) the power stands alone, so
        // that one past the largest double stays infinite, not inf * 0.
        const double g = lost == 0 ? power : std::fma(power, std::expm1(n * std::log1p(lost / base)), power);
        return {g, g - 1};
    }
    const double g = std::pow(1 + rate, n);
    return {g, g - 1};
}

// Discounting by 1 + rate over t periods, for the sums of NPV, IRR, XNPV
// and XIRR. 1 + rate rounds to the nearest double, which costs a rate of
// 0.005 its 14th digit and makes the discounted sum a staircase in the rate
// (steps of about 2^-52) that the solver cannot resolve any closer. The
// rounding's part is put back to first order, as
// (1 + rate)^-t = base^-t * (1 - t*lost/base); the next term is below
// (t*2^-53)^2.
struct Discount {
    double base = 1;
    double lost_share = 0;  // lost/base, with 1 + rate = base + lost exactly
};

Discount discount(double rate) {
    const double base = 1 + rate;
    const double back = base - rate;
    const double lost = (1 - back) + (rate - (base - back));
    return {base, base > 0 && std::isfinite(lost) ? lost / base : 0};
}

double discounted(double value, const Discount& d, double t) {
    const double p = value / std::pow(d.base, t);
    if (d.lost_share == 0 || !std::isfinite(p)) return p;
    return std::fma(-p * t, d.lost_share, p);
}

// The balance after k of nper payments, pv*(1+r)^k + P*(1+r*type)*((1+r)^k - 1)/r
// with P the payment, for -1 < r != 0. P*(1+r*type) is -(pv*g + fv)*r/(g - 1)
// (g = (1+r)^nper), so the balance is (pv*(g - (1+r)^k) - fv*((1+r)^k - 1)) / (g - 1),
// whatever the type: taken as it stands, the two terms grow like g and cancel
// down to the balance, so that IPMT(0.1,360,360,1000) came out -12.8 instead of
// -9.09 and IPMT(0.2,300,300,1000) 13743895347.2 instead of -33.33. Above a rate
// of 0 the parts are divided by g, so that none of them overflows.
double balance(double rate, double k, double nper, double pv, double fv) {
    const Growth done = growth(rate, k);
    if (rate > 0) {
        const Growth rest = growth(rate, k - nper);
        const Growth whole = growth(rate, -nper);
        // (1+r)^k - 1 over g, without overflowing when (1+r)^k does.
        const double paid_in = std::isfinite(done.g_minus_1) ? done.g_minus_1 * whole.g : rest.g - whole.g;
        return (-pv * rest.g_minus_1 - fv * paid_in) / -whole.g_minus_1;
    }
    const Growth rest = growth(rate, nper - k);
    const Growth whole = growth(rate, nper);
    return (pv * done.g * rest.g_minus_1 - fv * done.g_minus_1) / whole.g_minus_1;
}

double fv_of(double rate, double nper, double pmt, double pv, double type) {
    if (rate == 0) return -(pv + pmt * nper);
    const Growth g = growth(rate, nper);
    return -(pv * g.g + pmt * (1 + rate * type) * g.g_minus_1 / rate);
}

double pv_of(double rate, double nper, double pmt, double fv, double type) {
    if (rate == 0) return -(fv + pmt * nper);
    const Growth g = growth(rate, nper);
    if (!std::isfinite(g.g) && rate > -1) {
        // (1 + rate)^nper past the largest double: the same value over its
        // inverse, fv*(1+r)^-n + pmt*(1 + r*type)*(1 - (1+r)^-n)/r, which
        // stays finite (PV(0.05,100000,-100) is 2000, not #NUM!). A
        // falling rate gets there over a negative nper: PV(-0.5,-2000,-100)
        // is -200.
        const Growth q = growth(rate, -nper);
        return -(fv * q.g - pmt * (1 + rate * type) * q.g_minus_1 / rate);
    }
    return -(fv + pmt * (1 + rate * type) * g.g_minus_1 / rate) / g.g;
}

DispatchOutcome nper_of(double rate, double pmt, double pv, double fv, double type) {
    if (rate == 0) {
        if (pmt == 0) return failure("#DIV/0!");
        return number_outcome(-(pv + fv) / pmt);
    }
    // At -100% (and below) no number of periods turns pv into fv: (1 + rate)^n
    // is 0 or not a real number, and log1p(-1) would make the answer 0.
    if (rate <= -1) return failure("#NUM!");
    const double a = pmt * (1 + rate * type) / rate;
    const double x = (a - fv) / (pv + a);
    if (x <= 0) return failure("#NUM!");
    // ln x as log1p(x - 1), x - 1 written without the cancellation of
    // a - fv against pv + a, over ln(1 + rate) as log1p(rate): for a small
    // rate both logarithms are close to 0 and lose their digits otherwise.
    return number_outcome(std::log1p(-(fv + pv) / (pv + a)) / std::log1p(rate));
}

double npv_of(double rate, const std::vector<double>& values) {
    double sum = 0;
    const Discount d = discount(rate);
    for (std::size_t i = 0; i < values.size(); ++i) sum += discounted(values[i], d, static_cast<double>(i + 1));
    return sum;
}

// Whether the flows hold a payment and a receipt. Without both, every term of
// the discounted sum has one sign for all r > -1 and no rate makes it 0; the
// solver would otherwise report the guess for flows of zeros, or a rate run
// off towards infinity where the sum only tends to 0 (0, 100, 200).
bool has_both_signs(std::span<const double> values) {
    bool paid = false;
    bool received = false;
    for (const double v : values) {
        paid = paid || v < 0;
        received = received || v > 0;
    }
    return paid && received;
}

// The largest amount in magnitude: the scale of the sums the solver sets to 0.
double amount_scale(std::span<const double> amounts) {
    double scale = 0;
    for (const double a : amounts) scale = std::max(scale, std::fabs(a));
    return scale;
}

// The flows from the first one that is not 0. Leading zeros scale the
// discounted sum by a positive power of (1 + r) and so keep its roots, but
// they make it tend to 0 as r grows, which Newton's steps would chase to a
// rate in the billions (0, 100, -50 has the rate -0.5).
std::size_t leading_zeros(std::span<const double> values) {
    std::size_t k = 0;
    while (k < values.size() && values[k] == 0) ++k;
    return k;
}

double irr_value(std::span<const double> values, double r) {
    double sum = 0;
    const Discount d = discount(r);
    for (std::size_t i = 0; i < values.size(); ++i) sum += discounted(values[i], d, static_cast<double>(i));
    return sum;
}

DispatchOutcome compute(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                        const LazyArgs& lazy) {
    const std::size_t n = args.size();
    if (n == 0) return failure("#ARG!");
    FinancialReader read{lazy, std::nullopt};
    if (name == "FV") {
        const double rate = read.required(0), nper = read.required(1), pmt_ = read.required(2);
        const double pv = read.optional(3, 0), type = read.optional(4, 0);
        if (read.error) return failure(*read.error);
        return number_outcome(fv_of(rate, nper, pmt_, pv, type));
    }
    if (name == "PV") {
        if (n < 3) return failure("#ARG!");
        const double rate = read.required(0), nper = read.required(1), pmt_ = read.required(2);
        const double fv = read.optional(3, 0), type = read.optional(4, 0);
        if (read.error) return failure(*read.error);
        return number_outcome(pv_of(rate, nper, pmt_, fv, type));
    }
    if (name == "PMT") {
        if (n < 2) return failure("#ARG!");
        const double rate = read.required(0), nper = read.required(1), pv = read.required(2);
        const double fv = read.optional(3, 0), type = read.optional(4, 0);
        if (read.error) return failure(*read.error);
        return optional_outcome(pmt(rate, nper, pv, fv, type));
    }
    if (name == "IPMT" || name == "PPMT") {
        const double rate = read.required(0), per = read.required(1), nper = read.required(2), pv = read.required(3);
        const double fv = read.optional(4, 0), type = read.optional(5, 0);
        if (read.error) return failure(*read.error);
        const auto interest = ipmt(rate, per, nper, pv, fv, type);
        if (name == "IPMT") return optional_outcome(interest);
        const auto payment = pmt(rate, nper, pv, fv, type);
        if (!payment || !interest) return failure("#NUM!");
        return number_outcome(*payment - *interest);
    }
    if (name == "NPER") {
        const double rate = read.required(0), pmt_ = read.required(1), pv = read.required(2);
        const double fv = read.optional(3, 0), type = read.optional(4, 0);
        if (read.error) return failure(*read.error);
        return nper_of(rate, pmt_, pv, fv, type);
    }
    if (name == "RATE") {
        const double nper = read.required(0), pmt_ = read.required(1), pv = read.required(2);
        const double fv = read.optional(3, 0), type = read.optional(4, 0), guess = read.optional(5, 0.1);
        if (read.error) return failure(*read.error);
        return optional_outcome(rate_solve(nper, pmt_, pv, fv, type, guess));
    }
    if (name == "NPV") {
        if (n < 2) return failure("#ARG!");
        const double rate = read.required(0);
        if (read.error) return failure(*read.error);
        const auto values = financial_numbers_of(args, 1, n, ctx);
        if (!values) return failure("#NUM!");
        if (auto e = flow_error(std::span<const CallArg>(args).subspan(1), ctx)) return failure(std::move(*e));
        if (rate <= -1) return failure("#NUM!");
        return number_outcome(npv_of(rate, *values));
    }
    if (name == "IRR") {
        const auto values = financial_numbers_of(args, 0, 1, ctx);
        if (!values) return failure("#NUM!");
        if (auto e = flow_error(std::span<const CallArg>(args).subspan(0, 1), ctx)) return failure(std::move(*e));
        const double guess = read.optional(1, 0.1);
        if (read.error) return failure(*read.error);
        if (!has_both_signs(*values)) return failure("#NUM!");
        const auto flows = std::span<const double>(*values).subspan(leading_zeros(*values));
        return optional_outcome(solve_rate([&](double r) { return irr_value(flows, r); }, guess, amount_scale(flows)));
    }
    if (name == "XNPV") {
        if (n < 3) return failure("#ARG!");
        const double rate = read.required(0);
        if (read.error) return failure(*read.error);
        auto flows = dated_flows(args, 1, 2, ctx);
        if (auto* e = std::get_if<std::string>(&flows)) return failure(std::move(*e));
        const DatedFlows& f = std::get<DatedFlows>(flows);
        return optional_outcome(xnpv(f.values, f.days, rate));
    }
    if (name == "XIRR") {
        if (n < 2) return failure("#ARG!");
        auto flows = dated_flows(args, 0, 1, ctx);
        if (auto* e = std::get_if<std::string>(&flows)) return failure(std::move(*e));
        const double guess = read.optional(2, 0.1);
        if (read.error) return failure(*read.error);
        const DatedFlows& f = std::get<DatedFlows>(flows);
        return optional_outcome(xirr_solve(f.values, f.days, guess));
    }
    return DispatchOutcome::not_handled();
}

}  // namespace

FinancialNumber required_number(const LazyArgs& lazy, std::size_t i) {
    const EvalResult text = lazy_arg_text(lazy, i);
    if (text.is_err()) return text.text;
    return to_number(text.text);
}

FinancialNumber optional_number(const LazyArgs& lazy, std::size_t i, double fallback) {
    if (lazy.args == nullptr || i >= lazy.count || i >= lazy.args->size()) return fallback;
    const CallArg& arg = (*lazy.args)[i];
    // An expression keeps its failure; any argument that shows an error
    // literal (a referenced cell's error) passes it on as well.
    EvalResult r = arg.expr() != nullptr ? eval(*arg.expr(), *lazy.ctx) : EvalResult::ok(arg_text(arg, *lazy.ctx));
    const std::string_view trimmed = vm::trim_unicode(r.text);
    if (r.is_err() || vm::is_error_literal(trimmed)) return std::string(r.is_err() ? r.text : trimmed);
    if (trimmed.empty()) return fallback;
    return to_number(trimmed);
}

std::variant<DateNumber, std::string> date_number(std::string_view text) {
    const std::string_view t = vm::trim_unicode(text);
    if (auto d = sheetcore::parse_iso_date(t); d.ok()) return DateNumber{static_cast<double>(*d), true};
    if (const auto x = vm::parse_decimal(t)) return DateNumber{*x, false};
    return std::string("#VALUE!");
}

std::variant<std::vector<double>, std::string> date_numbers(const CallArg& arg, const EvalContext& ctx) {
    if (list_cells(arg, ctx) > kMaxListCells) return std::string("#NUM!");
    std::vector<double> days;
    bool any_iso = false;
    bool any_plain = false;
    for (const std::string& text : arg_cell_texts(arg, ctx)) {
        if (vm::trim_unicode(text).empty()) continue;
        auto d = date_number(text);
        if (auto* e = std::get_if<std::string>(&d)) return std::move(*e);
        const DateNumber& date = std::get<DateNumber>(d);
        (date.iso ? any_iso : any_plain) = true;
        days.push_back(date.days);
    }
    // An ISO date counts from 1970 and a plain number from nothing in
    // particular: a list of both would mix two origins.
    if (any_iso && any_plain) return std::string("#VALUE!");
    return days;
}

std::optional<double> pmt(double rate, double nper, double pv, double fv, double type) {
    if (nper == 0) return std::nullopt;
    if (rate == 0) return -(pv + fv) / nper;
    const Growth g = growth(rate, nper);
    if (!std::isfinite(g.g) && rate > -1) {
        // (1 + rate)^nper past the largest double: numerator and
        // denominator over it, (pv + fv*(1+r)^-n)*r / ((1 + r*type)*(1 - (1+r)^-n)),
        // so that PMT(0.05,1000000,1000) is -50, and PMT(-0.5,-2000,1000)
        // 500, not #NUM!.
        const Growth q = growth(rate, -nper);
        return -(pv + fv * q.g) * rate / ((1 + rate * type) * -q.g_minus_1);
    }
    return -(pv * g.g + fv) * rate / ((1 + rate * type) * g.g_minus_1);
}

std::optional<double> ipmt(double rate, double per, double nper, double pv, double fv, double type) {
    if (per < 1 || per > nper || nper == 0) return std::nullopt;
    if (rate == 0) return 0.0;
    const auto payment = pmt(rate, nper, pv, fv, type);
    if (!payment) return std::nullopt;
    double owed = 0;
    if (rate > -1 && std::isfinite(*payment)) {
        owed = balance(rate, per - 1, nper, pv, fv);
    } else {
        const Growth h = growth(rate, per - 1);
        owed = pv * h.g + *payment * (1 + rate * type) * h.g_minus_1 / rate;
    }
    const double interest = -rate * owed;
    if (type != 0) return per == 1 ? 0.0 : interest / (1 + rate);
    return interest;
}

namespace {

constexpr int kPolishSteps = 3;
// How much smaller a polishing step must leave |f|: a step that gains less
// is one among the rounding errors of the sum, not towards the root.
constexpr double kPolishGain = 4;
// A sum this small beside the largest amount is left as it is: what is left
// of it is the rounding of the amounts. Never above kPolishedAtMost.
constexpr double kPolishedEnough = 1e-14;
constexpr double kPolishedAtMost = 1e-12;
// A step this small beside the rate is left untaken: the rate already has
// the digits a double holds. Beside the rate itself, not beside 1: a monthly
// rate of 0.005 would otherwise keep an error in its 13th digit.
constexpr double kRateDigits = 1e-15;

// A rate the solver accepted, taken on to the digits the sum allows. The
// tolerance on the sum leaves the rate off by about 1e-9 over the slope, a
// difference a cell shows where the slope is small: IRR of -100, 230, -132
// from the guess 0.25 showed 0.20000000014 for the rate 0.2, and IRR of
// -1, 0, 0, 500 6.93700525895 for 6.93700525984. Newton steps go on while
// each leaves a sum several times smaller; the first that does not ends them,
// and so does a step below the rate's last digits or a sum down to the
// rounding of the amounts (scale the largest of them). That floor goes with
// the amounts: a fixed one left the rate of -0.002, 0, 0, 1 (the flows above
// over 500) at 6.93700525895.
double polished(const std::function<double(double)>& f, double r, double scale) {
    const double rounding = std::min(kPolishedAtMost, kPolishedEnough * scale);
    double v = f(r);
    for (int step = 0; step < kPolishSteps && std::isfinite(v) && std::fabs(v) >= rounding && v != 0; ++step) {
        const double h = (std::fabs(r) + 1) * 1e-6;
        const double slope = (f(r + h) - f(r - h)) / (2 * h);
        if (slope == 0 || !std::isfinite(slope)) break;
        const double next = r - v / slope;
        if (next < kScanStart || !std::isfinite(next)) break;
        if (std::fabs(next - r) <= kRateDigits * std::fabs(r)) break;
        const double w = f(next);
        if (!(std::fabs(w) * kPolishGain < std::fabs(v))) break;
        r = next;
        v = w;
    }
    return r;
}

// Whether a and b differ in sign or one of them is 0: a * b <= 0 without
// the product, which underflows to 0 for sums of very small amounts and made
// every step of the scan look like a sign change.
bool change_sign(double a, double b) { return (a <= 0 && b >= 0) || (a >= 0 && b <= 0); }

// The solver's phases; the rate found is polished by solve_rate.
std::optional<double> find_rate(const std::function<double(double)>& f, double guess, double scale) {
    const double tolerance = kValueTolerance * scale;
    double r = guess > kLowestGuess ? guess : kLowestGuess;
    for (int step = 0; step < kNewtonSteps; ++step) {
        const double v = f(r);
        if (!std::isfinite(v)) break;
        if (std::fabs(v) < tolerance) return r;
        const double h = (std::fabs(r) + 1) * 1e-6;
        const double slope = (f(r + h) - f(r - h)) / (2 * h);
        if (slope == 0 || !std::isfinite(slope)) break;
        const double next = r - v / slope;
        // Below the scan's lowest rate counts as leaving the domain: an
        // annuity paid at the start of each period without a future value
        // tends to 0 as r runs down to -1, and Newton's steps would settle
        // on that end instead of the rate.
        if (next < kScanStart || !std::isfinite(next)) break;
        if (std::fabs(next - r) < kStepTolerance) return next;
        r = next;
    }
    for (double lo = kScanStart; lo < kScanEnd;) {
        double hi = lo + kScanStep;
        double flo = f(lo);
        const double fhi = f(hi);
        if (std::isfinite(flo) && std::isfinite(fhi) && change_sign(flo, fhi)) {
            for (int i = 0; i < kHalvings; ++i) {
                const double mid = (lo + hi) / 2;
                const double fmid = f(mid);
                if (std::fabs(fmid) < tolerance || hi - lo < kStepTolerance) return mid;
                if (change_sign(flo, fmid)) {
                    hi = mid;
                } else {
                    lo = mid;
                    flo = fmid;
                }
            }
            return std::nullopt;
        }
        lo = hi;
    }
    return std::nullopt;
}

}  // namespace

std::optional<double> solve_rate(const std::function<double(double)>& f, double guess, double scale) {
    // The tolerances hold for sums of amounts of 1 or more; smaller amounts
    // make a smaller sum, and the same tolerance would take the guess itself
    // for the root (IRR of -1e-10, 2e-10 showed 0.1 for the rate 1).
    const double amounts = std::isfinite(scale) && scale > 0 ? scale : 1.0;
    const std::optional<double> r = find_rate(f, guess, std::min(1.0, amounts));
    if (!r) return std::nullopt;
    return polished(f, *r, amounts);
}

std::optional<double> rate_solve(double nper, double pmt, double pv, double fv, double type, double guess) {
    // Over no periods the rate does not enter the sum: there is no rate, or
    // every rate is one, and the solver would report the guess.
    if (nper == 0) return std::nullopt;
    // Over -n periods the sum times (1 + r)^n is the sum over n periods with
    // pv and fv changed places and pmt of the other sign: the same roots,
    // without the sum tending to 0 as r grows, which the solver took for a
    // root (RATE(-12,-100,1000) showed a rate of 125214995823).
    if (nper < 0) return rate_solve(-nper, -pmt, fv, pv, type, guess);
    // Over a positive number of periods paid at their end or start, the
    // three amounts enter f(r) with positive weights for every r > -1: when
    // none of them differs in sign from the others (all zero included) there
    // is no rate, only a sum that tends to 0 as r runs to -1 or to infinity.
    const double amounts[] = {pmt, pv, fv};
    if (nper > 0 && type >= 0 && type <= 1 && !has_both_signs(amounts)) return std::nullopt;
    auto f = [=](double r) {
        if (r == 0) return pv + pmt * nper + fv;
        const Growth g = growth(r, nper);
        if (!std::isfinite(g.g) && r > 0) {
            // (1 + r)^nper past the largest double: the sum over it, which
            // has the same sign and the same roots and stays finite, so that
            // a long annuity's rate is found (RATE(20000,-60,1000) is 0.06).
            const Growth q = growth(r, -nper);
            return pv - pmt * (1 + r * type) * q.g_minus_1 / r + fv * q.g;
        }
        return pv * g.g + pmt * (1 + r * type) * g.g_minus_1 / r + fv;
    };
    return solve_rate(f, guess, amount_scale(amounts));
}

std::optional<double> xnpv(std::span<const double> values, std::span<const double> days, double rate) {
    if (values.empty() || values.size() != days.size() || rate <= -1) return std::nullopt;
    const Discount d = discount(rate);
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += discounted(values[i], d, (days[i] - days[0]) / kDaysPerYear);
    }
    return sum;
}

std::optional<double> xirr_solve(std::span<const double> values, std::span<const double> days, double guess) {
    if (!has_both_signs(values)) return std::nullopt;
    if (values.size() == days.size()) {
        // Measured from the first flow that is not 0; see leading_zeros.
        const std::size_t k = leading_zeros(values);
        values = values.subspan(k);
        days = days.subspan(k);
    }
    return solve_rate([&](double r) { return xnpv(values, days, r).value_or(kFinancialNaN); }, guess,
                      amount_scale(values));
}

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy) {
    for (std::string_view n : kFinancialNames) {
        if (n == name) return compute(name, args, ctx, lazy);
    }
    return DispatchOutcome::not_handled();
}

}  // namespace functions::financial
