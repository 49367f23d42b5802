// Cross-column sections of the in-memory quick info.
#include "datatable/profile/quick_sections.h"

#include "analytics/correlate.h"
#include "formula-vm/text.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <unordered_map>

namespace datatable {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A text that reads as an infinity or NaN counts as missing, just like one that does not parse.
// Otherwise a single such cell would turn the sums it enters into NaN.
std::optional<double> finite_number(std::string_view text) {
    auto x = vm::parse_decimal(vm::trim_unicode(text));
    if (!x || !std::isfinite(*x)) return std::nullopt;
    return x;
}

// Labels by count, highest first; among equal counts in byte order, as the
// top values and as a Data View's SQL orders them, so that both builders
// keep and show the same labels.
template <class Counts>
std::vector<std::string> most_frequent(const Counts& counts, const std::vector<std::string>& seen, size_t keep) {
    // The counts cover every label in `seen`, since at() throws on one it lacks. Labels are
    // distinct, so the byte-order tie-break leaves no order open: with b:2, a:2, c:5 and keep 2
    // the result is c, a.
    std::vector<std::string> labels = seen;
    std::sort(labels.begin(), labels.end(), [&](const std::string& a, const std::string& b) {
        const auto na = counts.at(a), nb = counts.at(b);
        return na != nb ? na > nb : a < b;
    });
    if (labels.size() > keep) labels.resize(keep);
    return labels;
}

// The rows that count are those where both texts are finite numbers; n is their number, even when
// fewer points are kept for drawing.
QuickInfoSection::Scatter scatter_section(const ColumnQuickInfo& a, const ColumnQuickInfo& b,
                                          const std::vector<std::string>& x, const std::vector<std::string>& y) {
    QuickInfoSection::Scatter s;
    s.x = a.label;
    s.y = b.label;
    std::vector<std::pair<double, double>> pairs = complete_pairs(x, y);
    s.n = pairs.size();
    // Both coefficients are taken here, over every pair, because the code below either moves
    // `pairs` away or keeps only a sample of it.
    s.pearson = pearson_of(pairs);
    s.spearman = spearman_of(pairs);
    if (pairs.size() <= kScatterPoints) {
        s.points = std::move(pairs);
        return s;
    }
    // Reservoir sample: slot j of the first 5,000 is replaced by pair i with
    // probability 5,000 / (i + 1).
    s.truncated = true;
    s.points.assign(pairs.begin(), pairs.begin() + kScatterPoints);
    // Seeded afresh on each call, so the points of a large scatter may differ between runs while n
    // and the coefficients stay the same.
    std::mt19937_64 random{std::random_device{}()};
    for (uint64_t i = kScatterPoints; i < pairs.size(); ++i) {
        // The range includes i itself: the first pair past the limit, i = 5,000, draws from 0 to
        // 5,000 and enters in 5,000 of 5,001 cases. A draw at or above the limit drops the pair.
        const uint64_t j = std::uniform_int_distribution<uint64_t>(0, i)(random);
        if (j < kScatterPoints) s.points[j] = pairs[i];
    }
    return s;
}

// Value and group are matched by index, so both lists must start on the same sheet row. A row with
// a blank group or without a finite number is skipped before its group is created, which means
// every group holds at least one number.
QuickInfoSection::GroupBy group_section(const ColumnQuickInfo& value_column, const ColumnQuickInfo& group_column,
                                        const std::vector<std::string>& values,
                                        const std::vector<std::string>& groups) {
    std::unordered_map<std::string, std::vector<double>> by_group;
    std::vector<std::string> seen;
    const size_t n = std::min(values.size(), groups.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string_view g = vm::trim_unicode(groups[i]);
        if (g.empty()) continue;
        const auto x = finite_number(values[i]);
        if (!x) continue;
        // try_emplace leaves an existing group's numbers alone and reports through `fresh` whether
        // the label is new, so `seen` gets each label once.
        auto [it, fresh] = by_group.try_emplace(std::string(g));
        if (fresh) seen.push_back(it->first);
        it->second.push_back(*x);
    }
    // Equal sizes in byte order, as a Data View's SQL orders its groups.
    std::sort(seen.begin(), seen.end(), [&](const std::string& a, const std::string& b) {
        const size_t na = by_group.at(a).size(), nb = by_group.at(b).size();
        return na != nb ? na > nb : a < b;
    });
    // Cut only after sorting, so that the ten largest groups stay rather than the first ten met.
    if (seen.size() > 10) seen.resize(10);
    QuickInfoSection::GroupBy out;
    out.value_column = value_column.label;
    out.group_column = group_column.label;
    for (const std::string& label : seen) {
        std::vector<double>& xs = by_group.at(label);
        // Ascending order lets front() and back() serve as minimum and maximum; neither is read
        // from an empty list, as no group is empty.
        std::sort(xs.begin(), xs.end());
        GroupStats g;
        g.label = label;
        g.n = xs.size();
        g.mean = profile::mean_of(xs);
        // The sample deviation divides by n - 1, so a group of one number keeps the value
        // GroupStats starts with.
        if (xs.size() > 1) g.stddev = profile::sample_stddev(xs, g.mean);
        g.min = xs.front();
        g.max = xs.back();
        g.q25 = profile::interpolated_quantile(xs, 0.25);
        g.median = profile::interpolated_quantile(xs, 0.5);
        g.q75 = profile::interpolated_quantile(xs, 0.75);
        out.groups.push_back(std::move(g));
    }
    return out;
}

// Counts each label of both sides and each combination in one pass over the aligned rows. A row
// with a blank on either side is left out of all three counts, so the ranking of labels rests on
// the same rows as the cells. At most ten labels a side are shown; the rows of the others appear
// in no cell.
QuickInfoSection::Contingency contingency_section(const ColumnQuickInfo& a, const ColumnQuickInfo& b,
                                                  const std::vector<std::string>& x,
                                                  const std::vector<std::string>& y) {
    std::unordered_map<std::string, uint64_t> row_counts, col_counts;
    std::map<std::pair<std::string, std::string>, uint64_t> pair_counts;
    std::vector<std::string> rows_seen, cols_seen;
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const std::string_view r = vm::trim_unicode(x[i]);
        const std::string_view c = vm::trim_unicode(y[i]);
        if (r.empty() || c.empty()) continue;
        // `ri` is used until the end of the loop body; it stays valid because no further insertion
        // into row_counts happens before then.
        auto [ri, new_row] = row_counts.try_emplace(std::string(r), 0);
        if (new_row) rows_seen.push_back(ri->first);
        ++ri->second;
        auto [ci, new_col] = col_counts.try_emplace(std::string(c), 0);
        if (new_col) cols_seen.push_back(ci->first);
        ++ci->second;
        ++pair_counts[{ri->first, ci->first}];
    }
    QuickInfoSection::Contingency out;
    out.row_column = a.label;
    out.col_column = b.label;
    out.table = contingency_table(a.label, b.label, most_frequent(row_counts, rows_seen, 10),
                                  most_frequent(col_counts, cols_seen, 10),
                                  [&](const std::string& r, const std::string& c) {
                                      // Two kept labels may never share a row, and then the
                                      // combination has no entry and counts 0. find() is used so
                                      // that the lookup adds none.
                                      auto it = pair_counts.find({r, c});
                                      return it == pair_counts.end() ? uint64_t{0} : it->second;
                                  });
    return out;
}

// Fills the cells above the diagonal and mirrors each one. The diagonal stays absent, as does a
// cell whose two columns share fewer than two complete rows or have no finite coefficient.
QuickInfoSection::CorrelationMatrix matrix_section(const std::vector<ColumnQuickInfo>& columns,
                                                   const std::vector<std::vector<std::string>>& values) {
    // `picked` translates a matrix position into a position in `columns` and `values`; the two
    // differ as soon as a column is skipped.
    auto [m, picked] = empty_matrix(columns);
    const size_t k = picked.size();
    // Each column's texts are read as numbers once, not once per pair.
    std::vector<std::vector<std::optional<double>>> numbers;
    numbers.reserve(k);
    // A column without a list of texts gets no numbers, so its cells stay absent and the other
    // columns keep their places.
    for (size_t i : picked) numbers.push_back(i < values.size() ? finite_numbers(values[i]) : NumberColumn{});
    for (size_t r = 0; r < k; ++r) {
        for (size_t c = r + 1; c < k; ++c) {
            // Rows are dropped for each pair of columns separately: a gap in b costs the pairs
            // with b that row, while a and c still use it.
            const auto pairs = complete_pairs(numbers[r], numbers[c]);
            if (pairs.size() < 2) continue;
            // Both coefficients are symmetric in their two columns.
            if (double p = pearson_of(pairs); std::isfinite(p)) m.pearson[r][c] = m.pearson[c][r] = p;
            // An undefined coefficient leaves the cell absent instead of storing NaN in it.
            if (double s = spearman_of(pairs); std::isfinite(s)) m.spearman[r][c] = m.spearman[c][r] = s;
        }
    }
    return m;
}

}  // namespace

// Copies the two sides, rescales each on its own, then sums squares and products of the deviations
// from the means.
double pearson_of(std::span<const std::pair<double, double>> pairs) {
    if (pairs.size() < 2) return kNaN;
    std::vector<double> xs, ys;
    xs.reserve(pairs.size());
    ys.reserve(pairs.size());
    for (const auto& [x, y] : pairs) {
        xs.push_back(x);
        ys.push_back(y);
    }
    // The coefficient does not change with the scale of either side: each is
    // taken in units of a power of two near its largest magnitude (exact),
    // so that the squares of numbers near 1e-300 do not underflow to 0 and
    // leave the coefficient undefined.
    for (std::vector<double>* side : {&xs, &ys}) {
        double largest = 0.0;
        for (const double v : *side) largest = std::max(largest, std::fabs(v));
        int exponent = 0;
        // frexp writes the largest magnitude as a fraction in [0.5, 1) times a power of two. For
        // 12 that is 0.75 × 2^4, so the scale is 1/16 and 12 becomes 0.75. A side of zeros gives
        // exponent 0 and scale 1.
        std::frexp(largest, &exponent);
        // The clamp keeps the scale finite: the smallest subnormal has exponent -1073, and 2^1073
        // would overflow to infinity. With 2^1000 that number becomes 2^-74, whose square is still
        // far from underflow.
        const double scale = std::ldexp(1.0, -std::clamp(exponent, -1000, 1000));
        for (double& v : *side) v *= scale;
    }
    // A side of equal numbers has them as its mean, so that it has no
    // spread and the coefficient is undefined.
    const double mx = profile::mean_of(xs), my = profile::mean_of(ys);
    double sxx = 0.0, syy = 0.0, sxy = 0.0;
    for (size_t i = 0; i < xs.size(); ++i) {
        const double x = xs[i], y = ys[i];
        sxx += (x - mx) * (x - mx);
        syy += (y - my) * (y - my);
        sxy += (x - mx) * (y - my);
    }
    // Tested before dividing, since a side without spread would make the quotient 0/0.
    if (sxx == 0.0 || syy == 0.0) return kNaN;
    return sxy / (std::sqrt(sxx) * std::sqrt(syy));
}

// Working on ranks makes only the order of the values matter: x = 1, 2, 3 with y = 1, 10, 1000
// gives 1. Tied values share the mean of their places, so 1, 2, 2, 3 ranks as 1, 2.5, 2.5, 4.
double spearman_of(std::span<const std::pair<double, double>> pairs) {
    if (pairs.size() < 2) return kNaN;
    std::vector<double> xs, ys;
    xs.reserve(pairs.size());
    ys.reserve(pairs.size());
    for (const auto& [x, y] : pairs) {
        xs.push_back(x);
        ys.push_back(y);
    }
    const std::vector<double> rx = analytics::average_ranks(xs);
    const std::vector<double> ry = analytics::average_ranks(ys);
    std::vector<std::pair<double, double>> ranks;
    ranks.reserve(pairs.size());
    // Ranks are joined by index, which relies on average_ranks answering in input order, one rank
    // per value.
    for (size_t i = 0; i < pairs.size(); ++i) ranks.emplace_back(rx[i], ry[i]);
    return pearson_of(ranks);
}

// Keeps one entry per text, an empty optional for what is no number, so that an index still names
// the row. Dropping entries here would shift later rows against the other column.
NumberColumn finite_numbers(const std::vector<std::string>& texts) {
    NumberColumn out;
    out.reserve(texts.size());
    for (const std::string& t : texts) out.push_back(finite_number(t));
    return out;
}

// For x = 1, none, 3 and y = 4, 5 only (1, 4) remains: the second row lacks x and the third lies
// past the end of y.
std::vector<std::pair<double, double>> complete_pairs(const NumberColumn& x, const NumberColumn& y) {
    std::vector<std::pair<double, double>> out;
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        if (x[i] && y[i]) out.emplace_back(*x[i], *y[i]);
    }
    return out;
}

// Parses both columns on every call; a caller that pairs one column several times does better to
// parse once and use the overload above.
std::vector<std::pair<double, double>> complete_pairs(const std::vector<std::string>& x,
                                                      const std::vector<std::string>& y) {
    return complete_pairs(finite_numbers(x), finite_numbers(y));
}

// Asks `count` once for each kept row and column label, row by row, and writes cells in the order
// of the two label lists.
std::string contingency_table(const std::string& row_label, const std::string& col_label,
                              const std::vector<std::string>& row_values, const std::vector<std::string>& col_values,
                              const std::function<uint64_t(const std::string&, const std::string&)>& count) {
    std::string t = "| " + row_label + " \\ " + col_label + " |";
    for (const std::string& c : col_values) t += " " + c + " |";
    // The first rule cell belongs to the column of row labels, and each column label adds one
    // more, so two labels give |---|---|---| and match the header line.
    t += "\n|---|";
    for (size_t i = 0; i < col_values.size(); ++i) t += "---|";
    t += "\n";
    for (const std::string& r : row_values) {
        t += "| " + r + " |";
        for (const std::string& c : col_values) t += fmt::format(" {} |", count(r, c));
        t += "\n";
    }
    return t;
}

QuickInfoSection::ColumnSummary column_summary(const std::vector<ColumnQuickInfo>& columns) {
    QuickInfoSection::ColumnSummary s;
    s.table = "| column | dtype | mean | median | missing % |\n|---|---|---|---|---|\n";
    for (const ColumnQuickInfo& c : columns) {
        // A dash stands in when the record has no numeric summary; the presence of the summary
        // decides, not the column's kind.
        const std::string mean = c.numeric ? fixed_decimals(c.numeric->mean, 3) : "—";
        const std::string median = c.numeric ? fixed_decimals(c.numeric->q50, 3) : "—";
        // A column without rows shows a dash, which also avoids dividing by zero. One missing of
        // eight gives 12.5%.
        const std::string missing =
            c.n_total == 0 ? "—"
                           : fixed_decimals(static_cast<double>(c.n_null) * 100.0 / static_cast<double>(c.n_total), 1) +
                                 "%";
        s.table += fmt::format("| {} | {} | {} | {} | {} |\n", c.label, profile::kind_text(c.dtype), mean, median,
                               missing);
    }
    return s;
}

// Two columns are matched by their exact pair of kinds, and a kind that is neither numeric nor
// categorical, on either side, yields no section. From three columns on only the number of numeric
// ones matters: one gives the summary, two or more the matrix.
SectionChoice choose_sections(const std::vector<ColumnQuickInfo>& columns) {
    using profile::is_categorical;
    using profile::is_numeric;
    if (columns.size() < 2) return SectionChoice::None;
    if (columns.size() == 2) {
        const profile::ColumnKind a = columns[0].dtype, b = columns[1].dtype;
        if (is_numeric(a) && is_categorical(b)) return SectionChoice::GroupByFirst;
        if (is_categorical(a) && is_numeric(b)) return SectionChoice::GroupBySecond;
        if (is_categorical(a) && is_categorical(b)) return SectionChoice::Contingency;
        if (is_numeric(a) && is_numeric(b)) return SectionChoice::ScatterAndMatrix;
        return SectionChoice::None;
    }
    const auto numeric = std::count_if(columns.begin(), columns.end(),
                                       [](const ColumnQuickInfo& c) { return profile::is_numeric(c.dtype); });
    return numeric < 2 ? SectionChoice::Summary : SectionChoice::Matrix;
}

// Names and picked positions grow together, so entry i of both describes matrix row i. A numeric
// column beyond the limit lands in `skipped` beside the non-numeric ones.
std::pair<QuickInfoSection::CorrelationMatrix, std::vector<size_t>> empty_matrix(
    const std::vector<ColumnQuickInfo>& columns) {
    QuickInfoSection::CorrelationMatrix m;
    std::vector<size_t> picked;
    for (size_t i = 0; i < columns.size(); ++i) {
        if (profile::is_numeric(columns[i].dtype) && picked.size() < kMatrixColumns) {
            picked.push_back(i);
            m.names.push_back(columns[i].label);
        } else {
            m.skipped.push_back(columns[i].label);
        }
    }
    // Value-initialised optionals are empty, so a cell nobody fills reads as absent and not as a
    // coefficient of 0.
    m.pearson.assign(picked.size(), std::vector<std::optional<double>>(picked.size()));
    m.spearman = m.pearson;
    return {std::move(m), std::move(picked)};
}

std::vector<QuickInfoSection> build_quick_info_sections(const std::vector<ColumnQuickInfo>& columns,
                                                        const std::vector<std::vector<std::string>>& values) {
    // Static because the lambda below returns a reference, which must not point to a temporary. A
    // column without texts then reads as an empty list.
    static const std::vector<std::string> kNone;
    auto texts = [&](size_t i) -> const std::vector<std::string>& { return i < values.size() ? values[i] : kNone; };
    std::vector<QuickInfoSection> out;
    switch (choose_sections(columns)) {
        case SectionChoice::None: break;
        case SectionChoice::GroupByFirst:
            out.push_back({group_section(columns[0], columns[1], texts(0), texts(1))});
            break;
        case SectionChoice::GroupBySecond:
            // group_section expects the numeric column first, so the columns and their texts are
            // swapped together.
            out.push_back({group_section(columns[1], columns[0], texts(1), texts(0))});
            break;
        case SectionChoice::Contingency:
            out.push_back({contingency_section(columns[0], columns[1], texts(0), texts(1))});
            break;
        case SectionChoice::ScatterAndMatrix:
            out.push_back({scatter_section(columns[0], columns[1], texts(0), texts(1))});
            // For two numeric columns the matrix follows the scatter and has two rows and two
            // columns.
            out.push_back({matrix_section(columns, values)});
            break;
        case SectionChoice::Matrix: out.push_back({matrix_section(columns, values)}); break;
        case SectionChoice::Summary: out.push_back({column_summary(columns)}); break;
    }
    return out;
}

}  // namespace datatable
