/*
 * Turns times and event texts into the rows of survival curves. survival_curves fills one context
 * with the inputs and the critical value, splits the rows by stroke text and runs compute on each
 * group. compute has biostat estimate the steps, appends them through push_step and then adds the
 * censor marks itself. The groups share the context's output vectors, each of which must grow by
 * one entry per row, since together they become the columns of one frame.
 */
#include "plotdsl/stats/kaplan_meier.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <unordered_map>

#include "biostat/estimators.h"
#include "plotdsl/stats/quantiles.h"
#include "sheetcore/ascii.h"
#include "sheetcore/text_space.h"

namespace plotdsl::stat {

namespace kaplan_meier {

bool is_event_text(std::string_view text) {
    const std::string word = sheetcore::ascii_lowercase(sheetcore::trim(text));
    if (word == "yes" || word == "true" || word == "dead" || word == "death" || word == "event") return true;
    const std::optional<double> number = read_decimal_literal(word);
    // NaN differs from 0 and so counts as an event here, which is why survival_curves clears the
    // NaN cells of a number column before any group is computed.
    return number && *number != 0.0;
}

void push_step(SurvivalCurveContext& ctx, const std::optional<std::string>& label, double t, double s, double se) {
    double low, high;
    if (std::isfinite(se) && std::isfinite(s) && s > 0.0) {
        // The band is symmetric on the log scale, so its lower end cannot fall below 0. With s =
        // 0.5, se = 0.1 and z = 1.96 the exponent is 0.392, giving about 0.338 and 0.740.
        low = std::min(1.0, s * std::exp(-ctx.z * se / s));
        high = std::min(1.0, s * std::exp(ctx.z * se / s));
    } else {
        // A survival of 0 lands here, since se / s would divide by zero, and gets a band of no
        // width; a NaN survival passes to both bounds.
        low = high = std::isnan(s) ? s : std::clamp(s, 0.0, 1.0);
    }
    ctx.x.push_back(t);
    ctx.y.push_back(s);
    ctx.ymin.push_back(low);
    ctx.ymax.push_back(high);
    ctx.is_censor.push_back(0.0);
    ctx.stroke.push_back(label);
}

void compute(SurvivalCurveContext& ctx, std::span<const std::size_t> rows, const std::optional<std::string>& label) {
    std::vector<double> times;
    std::vector<char> flags;
    for (std::size_t r : rows) {
        // Row numbers come from the stroke column, which may be longer than "time".
        if (r >= ctx.time.size()) continue;
        const double t = ctx.time[r];
        if (!std::isfinite(t) || t < 0.0) continue;
        times.push_back(t);
        // Pushed together with the time, so flags[i] belongs to times[i] even after rows are
        // skipped; a missing event is stored as censored.
        flags.push_back(r < ctx.event.size() && ctx.event[r] && is_event_text(*ctx.event[r]));
    }
    if (times.empty()) return;
    // The estimator takes a span of bool, which std::vector<bool> cannot supply because it packs
    // its bits, so the flags are copied into a plain array that outlives the call.
    const auto events = std::make_unique<bool[]>(flags.size());
    for (std::size_t i = 0; i < flags.size(); ++i) events[i] = flags[i] != 0;
    const auto steps = biostat::kaplan_meier(times, std::span<const bool>(events.get(), flags.size()));
    if (!steps) return;
    for (const biostat::KmPoint& step : *steps) push_step(ctx, label, step.time, step.survival, step.std_err);

    const double tmax = *std::max_element(times.begin(), times.end());
    // Carries the last level on flat when observation goes on after the last step: with the last
    // step at 5 and the longest time at 8, one more row is added at 8.
    if (!steps->empty() && tmax > steps->back().time) {
        push_step(ctx, label, tmax, steps->back().survival, steps->back().std_err);
    }
    std::vector<double> censored;
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!flags[i]) censored.push_back(times[i]);
    }
    std::sort(censored.begin(), censored.end());
    // unique removes adjacent duplicates only, so it depends on the sort just before.
    censored.erase(std::unique(censored.begin(), censored.end()), censored.end());
    for (double t : censored) {
        // The survival of the last step at or before t; 1 before the first.
        const auto after = std::upper_bound(steps->begin(), steps->end(), t,
                                            [](double v, const biostat::KmPoint& step) { return v < step.time; });
        // The search relies on steps in ascending time. With steps at 2 and 5, a time censored at
        // 5 takes the level of the step at 5, and one censored at 1 takes 1.0.
        const double s = after == steps->begin() ? 1.0 : std::prev(after)->survival;
        ctx.x.push_back(t);
        ctx.y.push_back(s);
        // A mark has no band of its own, so both bounds equal s.
        ctx.ymin.push_back(s);
        ctx.ymax.push_back(s);
        ctx.is_censor.push_back(1.0);
        ctx.stroke.push_back(label);
    }
}

}  // namespace kaplan_meier

DataFrame survival_curves(const KaplanMeier& spec, const DataFrame& frame) {
    const DataColumn* time = frame.find("time");
    const DataColumn* event = frame.find("event");
    if (!time || !event) return frame;
    kaplan_meier::SurvivalCurveContext ctx;
    ctx.time = time->to_numbers();
    ctx.event = event->to_strings();
    // A number column holds its blank cells as NaN, which its text view
    // writes as "NaN", a number not 0 and so an event: a patient without a
    // status would count as a death. Those entries are missing, as a blank
    // cell of a text column is, and count as no event.
    if (const DataColumn::Numbers* numbers = event->numbers()) {
        for (std::size_t i = 0; i < numbers->size() && i < ctx.event.size(); ++i) {
            if (std::isnan((*numbers)[i])) ctx.event[i].reset();
        }
    }
    ctx.z = band_critical_value(spec.level);
    if (ctx.time.empty() || ctx.time.size() != ctx.event.size()) return frame;

    const DataColumn* stroke = frame.find("stroke");
    if (!stroke) {
        std::vector<std::size_t> rows(ctx.time.size());
        for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = i;
        kaplan_meier::compute(ctx, rows, std::nullopt);
    } else {
        const DataColumn::Texts strokes = stroke->to_strings();
        std::vector<std::string> keys;
        std::vector<std::vector<std::size_t>> groups;
        std::unordered_map<std::string, std::size_t> index;
        for (std::size_t i = 0; i < strokes.size(); ++i) {
            const std::string key = strokes[i] ? *strokes[i] : std::string();
            // An unseen key gets the next group number, so groups keep the order in which their
            // texts first appear. Missing strokes share the group of the empty text and are
            // labelled with it.
            const auto [it, fresh] = index.try_emplace(key, keys.size());
            if (fresh) {
                keys.push_back(key);
                groups.emplace_back();
            }
            groups[it->second].push_back(i);
        }
        for (std::size_t g = 0; g < groups.size(); ++g) kaplan_meier::compute(ctx, groups[g], keys[g]);
    }
    // Tested before the moves below, which empty these vectors.
    if (ctx.x.empty()) return frame;
    DataFrame out;
    out.row_count = ctx.x.size();
    out.insert("x", number_column(std::move(ctx.x)));
    out.insert("y", number_column(std::move(ctx.y)));
    out.insert("ymin", number_column(std::move(ctx.ymin)));
    out.insert("ymax", number_column(std::move(ctx.ymax)));
    out.insert("is_censor", number_column(std::move(ctx.is_censor)));
    // push_step and compute append a label even without a stroke column; those are all missing and
    // are dropped here.
    if (stroke) out.insert("stroke", text_column(std::move(ctx.stroke)));
    return out;
}

}  // namespace plotdsl::stat
