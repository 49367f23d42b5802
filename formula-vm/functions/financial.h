// The financial family of the general path: time value of money (FV, PV,
// PMT, IPMT, PPMT, NPER, RATE), discounted cash flows (NPV, IRR) and their
// dated forms (XNPV, XIRR). Money paid out is negative, money received
// positive; type 0 means payments at the end of each period, any other value
// enters as the factor (1 + rate * type). IRR, RATE and XIRR share one rate
// solver: Newton steps from the guess, then a bracket scan and bisection.
#pragma once

#include "formula-vm/functions/eval.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace functions::financial {

// Argument i through to_number: "#ARG!" when missing, "#VALUE!" for a text
// that is no number (an argument showing an error included).
std::variant<double, std::string> required_number(const LazyArgs& lazy, std::size_t i);

// Argument i, or the default when it is missing or blank after trimming;
// an argument that evaluates to an error gives that error text; otherwise
// to_number.
std::variant<double, std::string> optional_number(const LazyArgs& lazy, std::size_t i, double fallback);

// A date of a cash-flow list: an ISO "%Y-%m-%d" text as its day number since
// 1970-01-01, otherwise a decimal number taken as a day count as it stands.
struct DateNumber {
    double days = 0;
    bool iso = false;
};
std::variant<DateNumber, std::string> date_number(std::string_view text);

// The day numbers of a list-of-dates argument (its non-empty texts, blank
// cells dropped); "#VALUE!" for a text that is neither form, and for a list
// that mixes ISO dates with plain numbers, whose day counts would not share
// an origin.
std::variant<std::vector<double>, std::string> date_numbers(const CallArg& arg, const EvalContext& ctx);

// The payment per period; none ("#NUM!") for nper = 0.
std::optional<double> pmt(double rate, double nper, double pv, double fv, double type);

// The interest part of payment per; none for per outside [1, nper] or
// nper = 0.
std::optional<double> ipmt(double rate, double per, double nper, double pv, double fv, double type);

// The root r > -1 of f: Newton steps from the guess (raised to -0.99 when it
// is not above -0.99) with a central difference, then a scan from -0.999999
// in steps of 0.01 below 10 for a sign change, closed by bisection; none
// when no root is found. A Newton step below -0.999999 hands over to the scan,
// so a sum that only tends to 0 at r = -1 is not taken for a root. The rate
// found is taken on by Newton steps while each leaves |f| several times
// smaller, so that it is not left where |f| first fell below the tolerance.
// scale is the largest amount in f's sum: below 1 the tolerance on |f|
// shrinks with it, and the polishing goes on down to the rounding of amounts
// of that size, so that a sum of small amounts is solved as closely as the
// same sum in whole units.
std::optional<double> solve_rate(const std::function<double(double)>& f, double guess, double scale = 1);

// The rate per period of an annuity; none when no rate balances it (over
// nper > 0 with type 0 or 1: pmt, pv and fv without one of another sign) and
// for nper = 0, where the rate does not enter.
std::optional<double> rate_solve(double nper, double pmt, double pv, double fv, double type, double guess);

// The net present value of dated cash flows at the rate, the first date the
// reference; none for no values, a count of dates that differs, or
// rate <= -1.
std::optional<double> xnpv(std::span<const double> values, std::span<const double> days, double rate);

// The rate at which xnpv is 0; none for flows without both a payment and a
// receipt.
std::optional<double> xirr_solve(std::span<const double> values, std::span<const double> days, double guess);

// The family's entry: the eleven names above, every other name not handled.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy);

}  // namespace functions::financial
