// BAYES.* by name: the argument order of each model and the field picked.
#include "formula-vm/functions/bayes.h"

#include "analytics/posterior.h"
#include "formula-vm/functions/stat_args.h"

#include <cstdint>

namespace functions::bayes {
namespace {

enum class Model : std::uint8_t { Beta, Normal, Poisson };
// Mode is answered only by beta(); pick() has no branch for it.
enum class Field : std::uint8_t { Mean, Mode, Lower, Upper };

struct Name {
    std::string_view name;
    Model model;
    Field field;
};

// Names are upper case and compared exactly. Only the beta model has a Mode row: a Mode row for
// another model would reach pick() and be answered with the mean.
constexpr Name kBayesNames[] = {
    {"BAYES.BETA.MEAN", Model::Beta, Field::Mean},       {"BAYES.BETA.MODE", Model::Beta, Field::Mode},
    {"BAYES.BETA.LO", Model::Beta, Field::Lower},        {"BAYES.BETA.HI", Model::Beta, Field::Upper},
    {"BAYES.NORMAL.MEAN", Model::Normal, Field::Mean},   {"BAYES.NORMAL.LO", Model::Normal, Field::Lower},
    {"BAYES.NORMAL.HI", Model::Normal, Field::Upper},    {"BAYES.POISSON.MEAN", Model::Poisson, Field::Mean},
    {"BAYES.POISSON.LO", Model::Poisson, Field::Lower},  {"BAYES.POISSON.HI", Model::Poisson, Field::Upper},
};

// Reads the arguments in their model's order; the first failure stops.
class Reader {
public:
    // Keeps references to the arguments and the context, so a Reader must not outlive the call
    // that made it.
    Reader(const std::vector<CallArg>& args, const EvalContext& ctx) : args_(args), ctx_(ctx) {}

    double number(std::size_t i) {
        if (failure_) return 0;
        return take(number_argument_at(args_, i, ctx_));
    }
    double level(std::size_t i) {
        if (failure_) return 0;
        return take(level_argument(args_, i, ctx_));
    }
    // A missing argument is passed on as a null pointer, leaving finite_numbers to decide the
    // outcome. On failure the empty list is only a placeholder, as 0 is for the numbers.
    std::vector<double> data(std::size_t i) {
        if (failure_) return {};
        auto r = finite_numbers(i < args_.size() ? &args_[i] : nullptr, ctx_);
        if (auto* e = std::get_if<std::string>(&r)) {
            failure_ = std::move(*e);
            return {};
        }
        return std::move(std::get<std::vector<double>>(r));
    }
    const std::optional<std::string>& failure() const { return failure_; }

private:
    // The 0 returned on failure looks like a real value, so callers must check failure() before
    // computing with anything they read.
    double take(std::variant<double, std::string> r) {
        if (auto* e = std::get_if<std::string>(&r)) {
            failure_ = std::move(*e);
            return 0;
        }
        return std::get<double>(r);
    }

    const std::vector<CallArg>& args_;
    const EvalContext& ctx_;
    // Empty while every read has succeeded. It is set at most once, since later reads return
    // early, and so keeps the error of the earliest failing argument.
    std::optional<std::string> failure_;
};

// Turns a failed computation into its error text, otherwise picks one number. Any field other than
// Lower or Upper falls through to the mean.
template <class T>
DispatchOutcome pick(const analytics::PosteriorResult<T>& r, Field field) {
    if (!r) return DispatchOutcome::failure(std::string(analytics::failure_text(r.error())));
    if (field == Field::Lower) return number_outcome(r->lower);
    if (field == Field::Upper) return number_outcome(r->upper);
    return number_outcome(r->mean);
}

// Each argument is read in its own statement because C++ leaves the evaluation order of call
// arguments unspecified. With arguments 1 and 3 both bad, the error reported is that of argument
// 1.
DispatchOutcome beta(Reader& in, Field field) {
    const double prior_a = in.number(0);
    const double prior_b = in.number(1);
    const double successes = in.number(2);
    const double trials = in.number(3);
    const double level = in.level(4);
    if (in.failure()) return DispatchOutcome::failure(*in.failure());
    auto r = analytics::beta_proportion_interval(prior_a, prior_b, successes, trials, level);
    // A failed result goes through pick() even for Mode, so its own error text is kept. Past this
    // line the computation succeeded, and an absent mode becomes "#NUM!".
    if (field != Field::Mode || !r) return pick(r, field);
    if (!r->mode) return DispatchOutcome::failure("#NUM!");
    return number_outcome(*r->mode);
}

// The sheet order is prior mean, prior variance, data, known variance, level, while the posterior
// function takes the data first; keep the two orders apart when editing.
DispatchOutcome normal(Reader& in, Field field) {
    const double prior_mean = in.number(0);
    const double prior_var = in.number(1);
    const std::vector<double> data = in.data(2);
    const double known_var = in.number(3);
    const double level = in.level(4);
    if (in.failure()) return DispatchOutcome::failure(*in.failure());
    return pick(analytics::normal_normal_posterior(data, prior_mean, prior_var, known_var, level), field);
}

// With no known variance to read, the level is argument 3 here, not 4 as in the other two models.
DispatchOutcome poisson(Reader& in, Field field) {
    const double prior_shape = in.number(0);
    const double prior_rate = in.number(1);
    const std::vector<double> counts = in.data(2);
    const double level = in.level(3);
    if (in.failure()) return DispatchOutcome::failure(*in.failure());
    return pick(analytics::gamma_poisson_posterior(counts, prior_shape, prior_rate, level), field);
}

}  // namespace

// An unknown name, including one such as "BAYES.BETA.MEDIAN" that passes the prefix test, is
// reported as not handled rather than as a failure. The name must arrive in upper case:
// "bayes.beta.mean" is not handled either.
DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (name.size() < 6 || !name.starts_with("BAYES.")) return DispatchOutcome::not_handled();
    for (const Name& n : kBayesNames) {
        if (n.name != name) continue;
        // Made afresh for each call, so a failure never carries over to the next.
        Reader in(args, ctx);
        switch (n.model) {
        case Model::Beta: return beta(in, n.field);
        case Model::Normal: return normal(in, n.field);
        case Model::Poisson: return poisson(in, n.field);
        }
    }
    return DispatchOutcome::not_handled();
}

}  // namespace functions::bayes
