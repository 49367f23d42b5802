/*
 * Runs the stat a layer asks for: the alternative held by the spec selects one function, which
 * computes a new frame from the layer's frame. Afterwards the input frame is consulted again, to
 * turn numeric results back into dates on the axes the stat has kept. The two visitors must cover
 * every alternative of the spec or the code does not compile, whereas the axis predicates answer
 * false for a kind they do not list.
 */
#include "plotdsl/stats/stat_apply.h"

#include <cmath>
#include <optional>
#include <variant>

#include "plotdsl/stats/bin.h"
#include "plotdsl/stats/bin2d.h"
#include "plotdsl/stats/boxplot.h"
#include "plotdsl/stats/counting.h"
#include "plotdsl/stats/curves.h"
#include "plotdsl/stats/density.h"
#include "plotdsl/stats/ecdf_qq.h"
#include "plotdsl/stats/kaplan_meier.h"
#include "plotdsl/stats/rolling.h"
#include "plotdsl/stats/smooth.h"
#include "plotdsl/stats/summary.h"

namespace plotdsl::stat {

namespace {

// The views refer to string literals, so they stay valid after the spec is gone. A name need not
// match its type: Ecdf answers "cumulative", and both reserved kinds answer "identity".
struct KindName {
    std::string_view operator()(const Function&) const { return "function"; }
    std::string_view operator()(const Reserved1&) const { return "identity"; }
    std::string_view operator()(const Identity&) const { return "identity"; }
    std::string_view operator()(const Count&) const { return "count"; }
    std::string_view operator()(const Bin&) const { return "bin"; }
    std::string_view operator()(const Density&) const { return "density"; }
    std::string_view operator()(const Smooth&) const { return "smooth"; }
    std::string_view operator()(const Boxplot&) const { return "boxplot"; }
    std::string_view operator()(const Summary&) const { return "summary"; }
    std::string_view operator()(const Violin&) const { return "violin"; }
    std::string_view operator()(const Ecdf&) const { return "cumulative"; }
    std::string_view operator()(const Qq&) const { return "qq"; }
    std::string_view operator()(const Unique&) const { return "unique"; }
    std::string_view operator()(const Sum&) const { return "sum"; }
    std::string_view operator()(const Percent&) const { return "percent"; }
    std::string_view operator()(const Rolling&) const { return "rolling"; }
    std::string_view operator()(const Reserved16&) const { return "identity"; }
    std::string_view operator()(const Ellipse&) const { return "ellipse"; }
    std::string_view operator()(const Bin2d&) const { return "bin2d"; }
    std::string_view operator()(const KaplanMeier&) const { return "kaplan_meier"; }
};

// One branch per kind; `frame` is the layer's frame, released by the
// caller once the result is made.
struct Compute {
    // Held by reference, so the frame must outlive the visit. A branch that returns it makes a
    // copy, which is why apply deals with the pass-through kinds beforehand; their branches remain
    // because std::visit needs a call for every alternative.
    const DataFrame& frame;
    DataFrame operator()(const Function& s) const { return function_curve(s, frame); }
    DataFrame operator()(const Reserved1&) const { return frame; }
    DataFrame operator()(const Identity&) const { return frame; }
    DataFrame operator()(const Count&) const { return count_rows(frame); }
    // Binning needs an "x"; without one the frame comes back unchanged.
    DataFrame operator()(const Bin& s) const { return frame.find("x") ? stat_bin(s.bins, frame) : frame; }
    DataFrame operator()(const Density&) const { return density_curve(frame); }
    DataFrame operator()(const Smooth& s) const { return smooth_fit(s, frame); }
    DataFrame operator()(const Boxplot&) const { return boxplot::compute(frame); }
    DataFrame operator()(const Summary& s) const { return summarize(s, frame); }
    DataFrame operator()(const Violin&) const { return violin_curves(frame); }
    DataFrame operator()(const Ecdf&) const { return cumulative(frame); }
    DataFrame operator()(const Qq&) const { return qq_points(frame); }
    DataFrame operator()(const Unique&) const { return unique_rows(frame); }
    DataFrame operator()(const Sum&) const { return sum_by_x(frame); }
    DataFrame operator()(const Percent&) const { return percent_labels(frame); }
    DataFrame operator()(const Rolling& s) const { return rolling_window(s, frame); }
    DataFrame operator()(const Reserved16&) const { return frame; }
    DataFrame operator()(const Ellipse& s) const { return confidence_ellipse(s, frame); }
    DataFrame operator()(const Bin2d& s) const { return bin_2d(s, frame); }
    DataFrame operator()(const KaplanMeier& s) const { return survival_curves(s, frame); }
};

// The kinds whose "x" comes out on the input's own x axis (bin centres,
// density grids, fitted and sorted x, group positions, passed-through x),
// and those whose "y" does as well.
bool keeps_x_axis(const StatSpec& spec) {
    // Listing a kind here promises that its "x" is still in the input's unit. If a stat put counts
    // in "x", a count of 3 would be turned into day number 3 whenever the input's "x" held dates.
    return std::holds_alternative<Bin>(spec) || std::holds_alternative<Density>(spec) ||
           std::holds_alternative<Smooth>(spec) || std::holds_alternative<Summary>(spec) ||
           std::holds_alternative<Boxplot>(spec) || std::holds_alternative<Ecdf>(spec) ||
           std::holds_alternative<Rolling>(spec) || std::holds_alternative<Bin2d>(spec) ||
           std::holds_alternative<Function>(spec) || std::holds_alternative<Ellipse>(spec);
}

// Other kinds keep the "y" their function made. Rolling, for one, gives plain numbers, and a sum
// or standard deviation of day numbers is not itself a day.
bool keeps_y_axis(const StatSpec& spec) {
    return std::holds_alternative<Bin2d>(spec) || std::holds_alternative<Ellipse>(spec);
}

// A date column of the input stays a date column in the result: the stats
// compute on day numbers and give numbers back, and the axis, which names
// the days of date columns only, would show 19.72K for 2024-01-01.
void keep_dates(const DataFrame& input, DataFrame& out, const char* name) {
    const DataColumn* in = input.find(name);
    const DataColumn* column = out.find(name);
    // The result is left alone unless the input column holds dates and the result has a column of
    // that name made of numbers. The null tests come before the uses of each pointer.
    if (!in || in->kind() != DataColumn::Kind::Date || !column || !column->numbers()) return;
    DataColumn::Dates days;
    days.reserve(column->size());
    // NaN becomes a missing date. Other values are kept unrounded, so a bin centre at 19723.5
    // stays halfway through its day.
    for (double v : *column->numbers()) days.push_back(std::isnan(v) ? std::nullopt : std::optional<double>(v));
    // The new column is complete before the insert, because `column` points into the frame being
    // changed and is not used after it.
    out.columns.insert(name, DataColumn{std::move(days)});
}

}  // namespace

std::string_view kind_name(const StatSpec& spec) { return std::visit(KindName{}, spec); }

DataFrame apply(const StatSpec& spec, DataFrame frame) {
    // The pass-through kinds hand the frame back without a copy.
    if (std::holds_alternative<Identity>(spec) || std::holds_alternative<Reserved1>(spec) ||
        std::holds_alternative<Reserved16>(spec)) {
        // Returning the by-value parameter moves it, so no column data is copied.
        return frame;
    }
    // The stat only reads `frame`, which must stay intact here: the date steps below look up the
    // kinds of its original columns.
    DataFrame out = std::visit(Compute{frame}, spec);
    if (keeps_x_axis(spec)) keep_dates(frame, out, "x");
    if (keeps_y_axis(spec)) keep_dates(frame, out, "y");
    return out;
}

}  // namespace plotdsl::stat
