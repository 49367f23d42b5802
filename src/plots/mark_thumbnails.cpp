// The mark pictures: demo plots, their data and the per-thread cache.
#include "src/plots/mark_thumbnails.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>
#include <variant>
#include <vector>

#include "configs/plot_params.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/draw/rasterize.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/parse/toml_parser.h"
#include "src/plots/plot_render.h"

namespace vantorix::mark_thumbnails {

namespace {

// Used both as the plot's layout size and, cast to whole pixels, as the size of the raster image.
// Fractions would be cut off by that cast, so keep both values whole.
constexpr float kWidth = 132.0f;
constexpr float kHeight = 80.0f;

// ---- demo data: numeric columns first (A, B, …), then at most one text
// column; row r of a column is its value at index r.

struct DemoData {
    // One inner vector for each column, counted from A. The columns need not be equally long;
    // DemoSource gives empty cells past a column's end.
    std::vector<std::vector<double>> numbers;
    // The text column comes right after the numbers: with two numeric columns it is C, with one it
    // is B. The ranges in the demo sources depend on this.
    std::vector<std::string> texts;
};

class DemoSource final : public plotdsl::DataSource {
public:
    explicit DemoSource(DemoData data) : data_(std::move(data)) {}
    // Rows and columns count from 0 and the sheet name is ignored. A range may be longer than its
    // data: the histogram demo reads A1:A150 over 114 values, and the remaining 36 cells are
    // empty.
    plotdsl::PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row,
                                 std::uint64_t col) const override {
        if (col < data_.numbers.size()) {
            const std::vector<double>& c = data_.numbers[col];
            if (row < c.size()) return plotdsl::PlotCell(c[row]);
            return {};
        }
        if (col == data_.numbers.size() && row < data_.texts.size()) return plotdsl::PlotCell(data_.texts[row]);
        return {};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        // Goes through cell_value so that text and value always agree. Numbers are printed with
        // %g, up to six significant digits without trailing zeros, and an empty cell has no text
        // at all.
        const plotdsl::PlotCell v = cell_value(sheet, row, col);
        if (const double* n = v.number()) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", *n);
            return std::string(buf);
        }
        if (const std::string* t = v.text()) return *t;
        return std::nullopt;
    }

private:
    DemoData data_;
};

// Both ends are included: iota(1, 10) gives ten values, matching a range of A1:A10. A start above
// the end gives an empty column.
std::vector<double> iota(int from, int to) {
    std::vector<double> v;
    for (int i = from; i <= to; ++i) v.push_back(i);
    return v;
}

// `n` values of a bell over [lo, hi] that reach both ends, in a shuffled
// but fixed order.
std::vector<double> spread(size_t n, double lo, double hi, size_t step) {
    std::vector<double> v(n);
    for (size_t i = 0; i < n; ++i) {
        // Runs evenly from 0 to 1 over the values; a single value takes the middle, which also
        // avoids dividing by zero.
        const double u = n > 1 ? static_cast<double>(i) / static_cast<double>(n - 1) : 0.5;
        const double d = 2 * u - 1;  // -1 … 1, denser towards 0 below
        // Squares the distance from the middle but keeps its sign, which pulls values inwards and
        // leaves the ends in place. For u = 0.75, d is 0.5 and t is 0.625; for u = 0 and u = 1, t
        // stays 0 and 1.
        const double t = 0.5 + 0.5 * (d < 0 ? -d * d : d * d);
        // The step must share no factor with n, otherwise some slots are written twice and others
        // stay 0. With n = 10 and step 3 the slots run 0, 3, 6, 9, 2, 5, 8, 1, 4, 7.
        v[(i * step) % n] = lo + (hi - lo) * t;
    }
    return v;
}

// Maps the smallest value to lo and the largest to hi, linearly between them. The input must not
// be empty, since both extremes are dereferenced; if the values are all equal they become lo.
std::vector<double> rescaled(std::vector<double> v, double lo, double hi) {
    const auto [mn, mx] = std::minmax_element(v.begin(), v.end());
    // Copied out because mn and mx point into v, which the loop overwrites.
    const double a = *mn, b = *mx;
    for (double& x : v) x = b > a ? lo + (hi - lo) * (x - a) / (b - a) : lo;
    return v;
}

DemoData wave() {
    DemoData d;
    d.numbers.push_back(iota(1, 10));
    std::vector<double> b;
    // One full period over the ten rows, kept within 0 to 100: row 2 gives about 97.6, row 5 gives
    // 50 and row 8 about 2.4.
    for (double a : d.numbers[0]) b.push_back(std::sin(a * std::numbers::pi / 5) * 50 + 50);
    d.numbers.push_back(std::move(b));
    return d;
}

// A straight line through eight points. The two axis-scale demos draw it on log10 axes, so the
// factor has to stay positive; 1.5 gives values from 1.5 to 12.
DemoData ramp(double factor) {
    DemoData d;
    d.numbers.push_back(iota(1, 8));
    std::vector<double> b;
    for (double a : d.numbers[0]) b.push_back(factor * a);
    d.numbers.push_back(std::move(b));
    return d;
}

DemoData table(std::vector<std::vector<double>> numbers, std::vector<std::string> texts = {}) {
    return DemoData{std::move(numbers), std::move(texts)};
}

// The three lists must be equally long, as NetworkSource finds the targets by adding the number of
// weights to the row. With ten weights the sources take slots 0 to 9 and the targets 10 to 19.
DemoData network(std::vector<double> weights, std::vector<std::string> sources, std::vector<std::string> targets) {
    // A and B zeros, C the weights; the sources (D) and then the targets
    // (E) are kept one after the other in `texts` (see NetworkSource).
    DemoData d;
    d.numbers.push_back(std::vector<double>(weights.size(), 0.0));
    d.numbers.push_back(std::vector<double>(weights.size(), 0.0));
    d.numbers.push_back(std::move(weights));
    d.texts = std::move(sources);
    d.texts.insert(d.texts.end(), targets.begin(), targets.end());
    return d;
}

// The network kind: A and B zeros, C the weights, D the sources, E the
// targets (the two text columns kept one after the other in `texts`).
class NetworkSource final : public plotdsl::DataSource {
public:
    explicit NetworkSource(DemoData data) : data_(std::move(data)) {}
    plotdsl::PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row,
                                 std::uint64_t col) const override {
        // Column A has as many entries as there are weights, so its length is the row count for
        // all five columns.
        const size_t n = data_.numbers.empty() ? 0 : data_.numbers[0].size();
        if (col < 3) return row < n ? plotdsl::PlotCell(data_.numbers[col][row]) : plotdsl::PlotCell();
        // Column 3 starts at slot 0 and column 4 at slot n: with n = 10, row 2 of column 4 is slot
        // 12. There is no separate check against the length of texts, which relies on network
        // having been given equal lists.
        if ((col == 3 || col == 4) && row < n) return plotdsl::PlotCell(data_.texts[(col - 3) * n + row]);
        return {};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view> sheet, std::uint64_t row,
                                         std::uint64_t col) const override {
        const plotdsl::PlotCell v = cell_value(sheet, row, col);
        if (const std::string* t = v.text()) return *t;
        // Unlike DemoSource this writes six decimals, so a weight of 8 reads "8.000000".
        if (const double* x = v.number()) return std::to_string(*x);
        return std::nullopt;
    }

private:
    DemoData data_;
};

struct Demo {
    // The plot's TOML text, a view of a string literal that lasts for the whole program, which is
    // why demo_source can hand it out. Its cell ranges must fit the columns that data returns.
    std::string_view source;
    // A plain function pointer, so the lambdas in the table cannot capture anything. The data is
    // made anew on each call and is not held between drawings.
    DemoData (*data)();
    // Selects NetworkSource, for demos that need two text columns; DemoSource offers just one.
    bool network = false;
};

// With the values below, three groups of three whose means are 4, 7 and 10. The error bar, point
// range and crossbar demos share both columns.
const std::vector<double> kGroups3 = {1, 1, 1, 2, 2, 2, 3, 3, 3};
const std::vector<double> kSpread3 = {3, 4, 5, 6, 8, 7, 9, 11, 10};
// The four price columns go row by row: in each row the high is at least the open and the close,
// and the low is at most either. Seven rows rise and five fall, so both directions appear in the
// picture. Candlestick and OHLC share them, so an edit alters both.
const std::vector<double> kOpen = {100, 105, 102, 108, 104, 112, 109, 115, 111, 118, 114, 120};
const std::vector<double> kHigh = {109, 113, 110, 116, 112, 118, 117, 122, 119, 125, 122, 128};
const std::vector<double> kLow = {97, 102, 99, 104, 101, 108, 106, 111, 108, 114, 110, 116};
const std::vector<double> kClose = {106, 102, 109, 104, 112, 109, 116, 111, 119, 114, 121, 126};

// Five groups of ten, each group's values spread over its own range.
DemoData grouped(const std::array<std::pair<double, double>, 5>& ranges) {
    DemoData d;
    std::vector<double> a, b;
    for (size_t g = 0; g < ranges.size(); ++g) {
        // Ten values and a step of 3 have no common factor, as spread needs. Group 1 fills the
        // first ten rows, group 2 the next ten, up to row 50, which is where the demo ranges end.
        const std::vector<double> v = spread(10, ranges[g].first, ranges[g].second, 3);
        for (double x : v) {
            a.push_back(static_cast<double>(g + 1));
            b.push_back(x);
        }
    }
    d.numbers = {std::move(a), std::move(b)};
    return d;
}

// The table is built on the first call and then shared by all threads; the language guarantees
// that this happens once. It never changes afterwards, so iterators and views into it remain
// valid. Keys are main mark names, so alternative names have to pass through demo_key first.
const std::map<std::string_view, Demo>& demos() {
    static const std::map<std::string_view, Demo> kDemos = {
        {"line",
         {"[plot]\nx = \"A1:A10\"\ny = \"B1:B10\"\n\n[[layer]]\nmark = \"line\"\n[layer.params]\nstroke_width = 2\n"
          "smooth = true\n",
          [] { return wave(); }}},
        {"area",
         {"[plot]\nx = \"A1:A10\"\ny = \"B1:B10\"\n\n[[layer]]\nmark = \"area\"\n[layer.params]\nalpha = 0.6\n",
          [] { return wave(); }}},
        {"spline",
         {"[plot]\nx = \"A1:A10\"\ny = \"B1:B10\"\n\n[[layer]]\nmark = \"spline\"\n[layer.params]\nlinewidth = 2\n",
          [] { return wave(); }}},
        {"vline",
         {"[plot]\nx = \"A1:A10\"\ny = \"B1:B10\"\n\n[[layer]]\nmark = \"line\"\n\n[[layer]]\nmark = \"vline\"\n"
          "[layer.params]\nxintercept = 5\ncolor = \"#e31a1c\"\nlinewidth = 1\n",
          [] { return wave(); }}},
        {"highlight",
         {"[plot]\nx = \"A1:A10\"\ny = \"B1:B10\"\n\n[[layer]]\nmark = \"line\"\n\n[[layer]]\nmark = \"highlight\"\n"
          "[layer.params]\nxmin = 3\nxmax = 6\nalpha = 0.2\n",
          [] { return wave(); }}},
        {"hline",
         {"[plot]\nx = \"A1:A8\"\ny = \"B1:B8\"\n\n[[layer]]\nmark = \"points\"\n\n[[layer]]\nmark = \"hline\"\n"
          "[layer.params]\nyintercept = 7\ncolor = \"#e31a1c\"\nlinewidth = 1\n",
          [] { return ramp(1.2); }}},
        {"scale_x",
         {"[plot]\nx = \"A1:A8\"\ny = \"B1:B8\"\n\n[[layer]]\nmark = \"points\"\n\n[[layer]]\nmark = \"scale_x\"\n"
          "[layer.params]\ntrans = \"log10\"\n",
          [] { return ramp(1.5); }}},
        {"scale_y",
         {"[plot]\nx = \"A1:A8\"\ny = \"B1:B8\"\n\n[[layer]]\nmark = \"points\"\n\n[[layer]]\nmark = \"scale_y\"\n"
          "[layer.params]\ntrans = \"log10\"\n",
          [] { return ramp(2); }}},
        {"chord",
         {"[[layer]]\nmark = \"chord\"\n[layer.aes]\nsource = \"D1:D10\"\ntarget = \"E1:E10\"\nvalue = \"C1:C10\"\n"
          "[layer.params]\nbundle = 0.5\n",
          [] {
              // Ten weights, ten sources and ten targets, as the ranges C1:C10, D1:D10 and E1:E10
              // require. A name may occur on both sides, which makes it one node with links in and
              // out.
              return network({8, 6, 7, 5, 9, 4, 3, 2, 3, 2},
                             {"Design", "Design", "Engineering", "Product", "Sales", "Marketing", "Support", "Support",
                              "Marketing", "Engineering"},
                             {"Engineering", "Product", "Product", "Sales", "Marketing", "Product", "Sales",
                              "Engineering", "Design", "Sales"});
          },
          true}},
        {"sankey",
         {"[[layer]]\nmark = \"sankey\"\n[layer.aes]\nsource = \"D1:D11\"\ntarget = \"E1:E11\"\nvalue = \"C1:C11\"\n",
          [] {
              // The flows balance at the middle stage: Arabica receives 55 + 14 + 1 = 70 and
              // passes on 25 + 30 + 15 = 70, while Robusta receives and passes on 50. Keep that
              // when changing a weight, or a middle node will have unequal sides.
              return network({55, 10, 30, 14, 1, 10, 25, 30, 15, 10, 40},
                             {"Brazil", "Brazil", "Vietnam", "Colombia", "Indonesia", "Indonesia", "Arabica",
                              "Arabica", "Arabica", "Robusta", "Robusta"},
                             {"Arabica", "Robusta", "Robusta", "Arabica", "Arabica", "Robusta", "Espresso",
                              "Filter/Drip", "Specialty", "Espresso", "Instant"});
          },
          true}},
        {"bars",
         {"[plot]\nx = \"A1:A7\"\ny = \"B1:B7\"\n\n[[layer]]\nmark = \"bars\"\n[layer.params]\nalpha = 0.9\n",
          [] { return table({iota(1, 7), {42, 68, 35, 91, 57, 74, 48}}); }}},
        {"histogram",
         {"[plot]\nx = \"A1:A150\"\n\n[coord_cartesian]\nylim = [0, 22]\n\n[[layer]]\nmark = \"histogram\"\n"
          "[layer.params]\nbins = 18\ngap = 1\nfill = \"#4c8ecd\"\nalpha = 0.85\n",
          [] { return table({spread(114, 20, 82, 37)}); }}},
        {"points",
         {"[plot]\nx = \"A1:A10\"\ny = \"B1:B10\"\n\n[[layer]]\nmark = \"points\"\n[layer.params]\nsize = 5\n",
          [] { return table({iota(1, 10), {3, 7, 2, 9, 4, 11, 6, 8, 5, 13}}); }}},
        {"contour",
         {"[plot]\n\n[[layer]]\nmark = \"contour\"\n[layer.aes]\nx = \"A1:A169\"\ny = \"B1:B169\"\nz = \"C1:C169\"\n"
          "[layer.params]\nlevels = 8\nlinewidth = 1.2\n",
          [] {
              std::vector<double> a, b, c;
              // A full 13 by 13 grid, 169 rows, with its centre at (7, 7).
              for (int i = 1; i <= 13; ++i)
                  for (int j = 1; j <= 13; ++j) {
                      const double dx = i - 7, dy = j - 7;
                      // A tilted elliptic hill: symmetric about its peak.
                      a.push_back(i);
                      b.push_back(j);
                      // The dx * dy term makes the tilt: three steps along both axes in the same
                      // direction give exp(-27/24), about 0.32, but in opposite directions
                      // exp(-9/24), about 0.69. The hill is therefore longer along the falling
                      // diagonal.
                      c.push_back(std::exp(-(dx * dx + dy * dy + dx * dy) / 24.0));
                  }
              // The peak is already 1; rescaling lowers the two furthest corners from about 0.01
              // to exactly 0, so the levels cover the full range.
              return table({std::move(a), std::move(b), rescaled(std::move(c), 0, 1)});
          }}},
        {"heatmap",
         {"[plot]\n\n[[layer]]\nmark = \"heatmap\"\n[layer.aes]\nx = \"A1:A25\"\ny = \"B1:B25\"\nfill = \"C1:C25\"\n",
          [] {
              std::vector<double> a, b;
              for (int i = 1; i <= 5; ++i)
                  for (int j = 1; j <= 5; ++j) {
                      a.push_back(i);
                      b.push_back(j);
                  }
              // The values follow the loops above, with B running fastest, so each five numbers
              // are one value of A. The 13th number, 100, lands on (3, 3), and the rest fall off
              // evenly around it.
              return table({std::move(a), std::move(b),
                            {7, 19, 26, 19, 7, 19, 51, 72, 51, 19, 26, 72, 100, 72, 26, 19, 51, 72, 51, 19, 7, 19, 26,
                             19, 7}});
          }}},
        {"hex",
         {"[plot]\nx = \"A1:A48\"\ny = \"B1:B48\"\n\n[[layer]]\nmark = \"hex\"\n[layer.params]\nbins = 6\n"
          "background = false\n",
          [] {
              // Eight centres with six offsets each give the 48 rows the source reads. The offsets
              // stay within 0.25 of a centre, so the points form tight clusters and not an even
              // scatter.
              static constexpr std::pair<double, double> kCentres[8] = {{2.5, 3.0}, {6.0, 9.0}, {9.5, 4.5}, {5.5, 2.5},
                                                                        {3.5, 7.0}, {7.5, 6.5}, {4.5, 5.0}, {8.0, 8.0}};
              static constexpr std::pair<double, double> kOffsets[6] = {{-0.25, -0.2}, {0.25, 0.2}, {0.0, 0.1},
                                                                        {-0.15, 0.0}, {0.15, -0.1}, {0.05, 0.15}};
              std::vector<double> a, b;
              for (const auto& [cx, cy] : kCentres)
                  for (const auto& [dx, dy] : kOffsets) {
                      a.push_back(cx + dx);
                      b.push_back(cy + dy);
                  }
              return table({std::move(a), std::move(b)});
          }}},
        {"tile",
         {"[plot]\n\n[[layer]]\nmark = \"tile\"\n[layer.aes]\nx = \"A1:A9\"\ny = \"B1:B9\"\nfill = \"C1:C9\"\n",
          [] {
              // Here A runs fastest and B changes every three rows, the reverse of the heatmap
              // demo; the fill values are listed in that order.
              return table({{1, 2, 3, 1, 2, 3, 1, 2, 3}, {1, 1, 1, 2, 2, 2, 3, 3, 3}, {10, 50, 90, 30, 70, 20, 60, 40, 80}});
          }}},
        {"beeswarm",
         {"[plot]\nx = \"B1:B48\"\ny = \"A1:A48\"\n\n[[layer]]\nmark = \"beeswarm\"\nfill = \"B1:B48\"\nheader = false\n"
          "[layer.params]\nsize = 2.5\nspacing = 1.0\n",
          [] {
              std::vector<double> a;
              std::vector<std::string> groups;
              for (int g = 0; g < 3; ++g) {
                  // Sixteen values per group, each group 8 higher than the one before: 24.1 to
                  // 63.9, then 32.1 to 71.9, then 40.1 to 79.9. The step of 5 shares no factor
                  // with 16.
                  const std::vector<double> v = spread(16, 24.1 + 8 * g, 63.9 + 8 * g, 5);
                  a.insert(a.end(), v.begin(), v.end());
                  // Added in the same round as the values, so that row r of the text column names
                  // the group of row r of the numbers.
                  groups.insert(groups.end(), 16, "G" + std::to_string(g + 1));
              }
              return table({std::move(a)}, std::move(groups));
          }}},
        {"stacked_bars",
         {"[plot]\nx = \"A1:A12\"\ny = \"B1:B12\"\n\n[[layer]]\nmark = \"stacked_bars\"\nfill = \"C1:C12\"\n",
          [] {
              // Three rows for each of four bars, in the order A, B, C; the stacks reach 60, 85,
              // 85 and 90.
              return table({{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4}, {30, 20, 10, 45, 25, 15, 35, 30, 20, 50, 15, 25}},
                           {"A", "B", "C", "A", "B", "C", "A", "B", "C", "A", "B", "C"});
          }}},
        {"dumbbell",
         {"[plot]\n\n[[layer]]\nmark = \"dumbbell\"\n[layer.aes]\nx = \"C1:C8\"\nxmin = \"A1:A8\"\nxmax = \"B1:B8\"\n"
          "[layer.params]\nsize = 6\n",
          [] { return table({{20, 30, 15, 35, 25, 40, 18, 32}, {45, 55, 40, 65, 50, 70, 48, 60}, iota(1, 8)}); }}},
        {"waterfall",
         {"[plot]\nx = \"A1:A10\"\ny = \"B1:B10\"\n\n[[layer]]\nmark = \"waterfall\"\n",
          [] { return table({iota(1, 10), {120, 35, -18, 42, -12, 28, -8, 55, -22, 220}}); }}},
        {"boxplot",
         {"[plot]\nx = \"A1:A50\"\ny = \"B1:B50\"\n\n[[layer]]\nmark = \"boxplot\"\nstat = \"boxplot\"\n"
          "[layer.params]\nalpha = 0.7\n",
          [] { return grouped({{{21, 29}, {36, 58}, {30, 74}, {66, 74}, {32, 52}}}); }}},
        {"density",
         {"[plot]\nx = \"A1:A30\"\n\n[[layer]]\nmark = \"density\"\nstat = \"density\"\n[layer.params]\n"
          "fill = \"#4c8ecd\"\nstroke = \"#2c5f8a\"\nalpha = 0.6\n",
          [] {
              // Two bunches of fifteen, around 28 and 68; the second is the first moved up by 40,
              // so the curve has two equal humps.
              return table({{22, 24, 25, 26, 27, 27, 28, 28, 28, 29, 30, 30, 31, 32, 34,
                             62, 64, 65, 66, 67, 67, 68, 68, 68, 69, 70, 70, 71, 72, 74}});
          }}},
        {"dist",
         {"[plot]\n\n[aes]\nx = \"A1:A21\"\ny = \"B1:B21\"\n\n[[layer]]\nmark = \"dist\"\n[layer.params]\n"
          "ci_low = 0.025\nci_high = 0.975\nshow_mean = true\nfill = \"#4c8ecd\"\nalpha = 0.6\n",
          [] {
              std::vector<double> a;
              // Computed from a whole counter, not by adding 0.05 repeatedly, so rounding errors
              // do not pile up and there are exactly 21 rows to match the heights. The peak of 1
              // is the twelfth height, at x = 0.55.
              for (int i = 0; i <= 20; ++i) a.push_back(i * 0.05);
              return table({std::move(a),
                            {0, 0.0002, 0.0009, 0.0039, 0.0142, 0.0439, 0.1146, 0.2487, 0.4578, 0.7066, 0.9162, 1,
                             0.9162, 0.7066, 0.4578, 0.2487, 0.1146, 0.0439, 0.0142, 0.0039, 0.0009}});
          }}},
        {"ridgeline",
         {"[plot]\nx = \"A1:A120\"\ny = \"B1:B120\"\n\n[[layer]]\nmark = \"ridgeline\"\nfill = \"B1:B120\"\n"
          "[layer.params]\nbins = 16\noverlap = 1.7\nalpha = 0.85\n",
          [] {
              std::vector<double> a;
              std::vector<std::string> groups;
              for (int k = 1; k <= 5; ++k) {
                  // Each ridge spans 4.08 and starts 1.5 after the previous one, so neighbours
                  // overlap: the first runs from 0.96 to 5.04, the second from 2.46 to 6.54.
                  const double lo = 0.96 + 1.5 * (k - 1), hi = 5.04 + 1.5 * (k - 1);
                  // Five groups of 24 fill the 120 rows of the source; the step of 7 has no factor
                  // in common with 24.
                  const std::vector<double> v = spread(24, lo, hi, 7);
                  a.insert(a.end(), v.begin(), v.end());
                  groups.insert(groups.end(), 24, "R" + std::to_string(k));
              }
              return table({std::move(a)}, std::move(groups));
          }}},
        {"violin",
         {"[plot]\nx = \"A1:A50\"\ny = \"B1:B50\"\n\n[[layer]]\nmark = \"violin\"\n[layer.params]\ncolor = \"#333333\"\n"
          "stroke_width = 1.0\nalpha = 0.7\nscale = \"area\"\nshow_quantiles = true\nshow_box = true\n",
          [] { return grouped({{{27, 33}, {36, 60}, {20, 44}, {18, 62}, {40, 68}}}); }}},
        {"errorbar",
         {"[plot]\nx = \"A1:A9\"\ny = \"B1:B9\"\n\n[[layer]]\nmark = \"errorbar\"\n[layer.params]\nerror = \"se\"\n",
          [] { return table({kGroups3, kSpread3}); }}},
        {"pointrange",
         {"[plot]\nx = \"A1:A9\"\ny = \"B1:B9\"\n\n[[layer]]\nmark = \"pointrange\"\n[layer.params]\nerror = \"ci\"\n"
          "level = 0.95\n",
          [] { return table({kGroups3, kSpread3}); }}},
        {"crossbar",
         {"[plot]\nx = \"A1:A9\"\ny = \"B1:B9\"\n\n[[layer]]\nmark = \"crossbar\"\n[layer.params]\nfill = \"#aed6f1\"\n",
          [] { return table({kGroups3, kSpread3}); }}},
        {"linerange",
         {"[plot]\nx = \"A1:A18\"\ny = \"B1:B18\"\n\n[[layer]]\nmark = \"linerange\"\nstat = \"summary\"\n"
          "[layer.params]\nerror = \"sd\"\nlinewidth = 3\n",
          [] {
              // Each group is a middle value with one value the same distance below and above, so
              // its sample standard deviation is that distance: 3, 4, 5 has mean 4 and deviation
              // 1, and 3.5, 5, 6.5 has mean 5 and deviation 1.5.
              return table({{1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 6, 6, 6},
                            {3, 4, 5, 5.5, 6.5, 7.5, 3.5, 5, 6.5, 7, 8, 9, 5, 6.5, 8, 8.5, 9.5, 10.5}});
          }}},
        {"ribbon",
         {"[plot]\nx = \"A1:A10\"\n\n[[layer]]\nmark = \"ribbon\"\n[layer.aes]\nymin = \"B1:B10\"\nymax = \"C1:C10\"\n"
          "[layer.params]\nalpha = 0.3\n",
          [] {
              // The upper edge is 20 above the lower one in every row, which gives a band of
              // constant height.
              return table({iota(1, 10), {30, 35, 40, 38, 45, 50, 48, 55, 52, 60}, {50, 55, 60, 58, 65, 70, 68, 75, 72, 80}});
          }}},
        {"smooth",
         {"[plot]\nx = \"A1:A15\"\ny = \"B1:B15\"\n\n[[layer]]\nmark = \"smooth\"\n[layer.params]\nmethod = \"lm\"\n"
          "se = true\ncolor = \"#e31a1c\"\n",
          [] {
              return table({iota(1, 15), {0.8, 2.4, 2, 4, 3.4, 4, 5.6, 5, 6.8, 5.5, 7.8, 6.8, 9, 8.4, 10.2}});
          }}},
        {"candlestick",
         {"[plot]\nx = \"A1:A12\"\n\n[[layer]]\nmark = \"candlestick\"\n[layer.aes]\nopen = \"B1:B12\"\n"
          "high = \"C1:C12\"\nlow = \"D1:D12\"\nclose = \"E1:E12\"\n",
          [] { return table({iota(1, 12), kOpen, kHigh, kLow, kClose}); }}},
        {"ohlc",
         {"[plot]\nx = \"A1:A12\"\n\n[[layer]]\nmark = \"ohlc\"\n[layer.aes]\nopen = \"B1:B12\"\nhigh = \"C1:C12\"\n"
          "low = \"D1:D12\"\nclose = \"E1:E12\"\n",
          [] { return table({iota(1, 12), kOpen, kHigh, kLow, kClose}); }}},
        {"survival",
         {"[plot]\ntitle = \"Survival\"\n\n[[layer]]\nmark = \"survival\"\n[layer.aes]\ntime = \"A1:A24\"\n"
          "event = \"B1:B24\"\n[layer.params]\nse = true\n",
          [] {
              // Times in rising order with their event flags, 24 of each. Six flags are 0, which
              // in survival analysis marks a censored time: the curve does not step down there.
              return table({{2, 4, 5, 7, 8, 9, 11, 13, 14, 16, 18, 19, 21, 23, 25, 27, 29, 31, 34, 37, 40, 44, 48, 52},
                            {1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 0, 1, 1, 1, 0, 1, 1}});
          }}},
        {"treemap",
         {"[plot]\n\n[[layer]]\nmark = \"treemap\"\n[layer.aes]\nvalue = \"A1:A8\"\nlabel = \"B1:B8\"\n",
          [] {
              // A single numeric column puts the labels in B, as the source expects.
              return table({{2.87, 1.58, 0.653, 0.272, 0.267, 0.22, 0.218, 0.13}},
                           {"Mgnify", "ESMAtlas", "OpenProteinSet", "BFD", "AlphaFoldDB", "NCBI", "STRING", "UniProtKB"});
          }}},
        {"pie",
         {"[plot]\n\n[[layer]]\nmark = \"pie\"\n[layer.aes]\nvalue = \"A1:A5\"\nlabel = \"B1:B5\"\n",
          [] { return table({{42, 27, 16, 9, 6}}, {"Search", "Direct", "Social", "Referral", "Email"}); }}},
        {"doughnut",
         {"[plot]\n\n[[layer]]\nmark = \"doughnut\"\n[layer.aes]\nvalue = \"A1:A5\"\nlabel = \"B1:B5\"\n"
          "[layer.params]\ninner_radius = 0.5\n",
          [] { return table({{42, 27, 16, 9, 6}}, {"Search", "Direct", "Social", "Referral", "Email"}); }}},
        {"geo_points",
         {"coord_geo = { region = \"world\", projection = \"equirectangular\" }\n\n[[layer]]\nmark = \"geo_region\"\n\n"
          "[[layer]]\nmark = \"geo_points\"\n[layer.aes]\nlon = \"A1:A8\"\nlat = \"B1:B8\"\n[layer.params]\nsize = 4\n"
          "fill = \"#e34a33\"\n",
          [] {
              // Longitudes come first and latitudes second, the reverse of the usual spoken order;
              // west and south are negative. The first point is 74 west, 40.7 north.
              return table({{-74, -0.1, 139.7, 151.2, -46.6, 31.2, 37.6, 18.4},
                            {40.7, 51.5, 35.7, -33.9, -23.5, 30, 55.8, -33.9}});
          }}},
        {"geo_choropleth",
         {"coord_geo = { region = \"world\", projection = \"equirectangular\" }\n\n[[layer]]\nmark = \"geo_choropleth\"\n"
          "feature_id = \"B1:B8\"\nvalue = \"A1:A8\"\n",
          [] {
              // The numbers take column A and the names B, which is why the source reads
              // feature_id from the second column.
              return table({{12, 30, 48, 22, 60, 18, 40, 8}},
                           {"United States of America", "Brazil", "China", "Russia", "India", "Australia", "Canada",
                            "Egypt"});
          }}},
        {"bump",
         {"[plot]\nlegend = \"none\"\n\n[[layer]]\nmark = \"bump\"\n[layer.aes]\nx = \"A1:A42\"\ny = \"B1:B42\"\n"
          "stroke = \"C1:C42\"\n[layer.params]\nline_width = 2\npoint_size = 4\nshow_labels = \"right\"\n",
          [] {
              // Each x ranks the six series 1 to 6; the order shifts a
              // little from one x to the next.
              static constexpr int kShift[7] = {0, 0, 1, 1, 2, 4, 5};
              static constexpr const char* kNames[6] = {"Alpha", "Beta", "Gamma", "Delta", "Epsilon", "Zeta"};
              std::vector<double> a, b;
              std::vector<std::string> c;
              for (int s = 0; s < 6; ++s)
                  for (int x = 0; x < 7; ++x) {
                      a.push_back(x + 1);
                      // Adding the same shift to all six series and wrapping at 6 keeps the ranks
                      // of one x a permutation of 1 to 6, without ties. For the third x the shift
                      // is 1: the last series goes from rank 6 to (5 + 1) % 6 + 1 = 1, and the
                      // others move down by one.
                      b.push_back((s + kShift[x]) % 6 + 1);
                      c.push_back(kNames[s]);
                  }
              return table({std::move(a), std::move(b)}, std::move(c));
          }}},
        {"stream",
         {"[plot]\nx = \"A1:A50\"\n\n[[layer]]\nmark = \"stream\"\n[layer.aes]\ny = \"B1:B50\"\nfill = \"C1:C50\"\n",
          [] {
              std::vector<double> a, b;
              std::vector<std::string> c;
              for (int s = 0; s < 5; ++s)
                  for (int x = 1; x <= 10; ++x) {
                      a.push_back(x);
                      b.push_back(std::sin(0.55 * x + 1.3 * s) + 0.4 * std::cos(0.9 * x * (s + 1)));
                      c.push_back(std::string(1, static_cast<char>('A' + s)));
                  }
              // The sines and cosines above go below zero, and a stacked layer needs a thickness,
              // so the column is moved to the range 1 to 27 as a whole. The series keep their
              // proportions to each other.
              return table({std::move(a), rescaled(std::move(b), 1, 27)}, std::move(c));
          }}},
        {"abline",
         {"[plot]\n\n[coord_cartesian]\nxlim = [0, 8]\nylim = [0, 12]\n\n[[layer]]\nmark = \"abline\"\n"
          "[layer.params]\nslope = 1\nintercept = 0\ncolor = \"#aaaaaa\"\nlinetype = \"dashed\"\n\n[[layer]]\n"
          "mark = \"abline\"\n[layer.params]\nslope = 1.5\nintercept = 0\ncolor = \"#e31a1c\"\nlinewidth = 2\n",
          [] { return DemoData{}; }}},
        {"annotate",
         {"[plot]\nx = \"A1:A1\"\ny = \"B1:B1\"\n\n[coord_cartesian]\nxlim = [0, 6]\nylim = [0, 10]\n\n[[layer]]\n"
          "mark = \"points\"\n[layer.params]\nsize = 7\n\n[[layer]]\nmark = \"annotate\"\n[layer.params]\nx = 1.8\n"
          "y = 8.2\nlabel = \"Note\"\nsize = 11\narrow = true\narrow_x = 4\narrow_y = 6.6\ncurve = true\n",
          [] { return table({{4}, {6.6}}); }}},
        {"label",
         {"[plot]\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[[layer]]\nmark = \"points\"\n[layer.params]\nsize = 5\n\n[[layer]]\n"
          "mark = \"label\"\n[layer.aes]\nlabel = \"C1:C5\"\n[layer.params]\nsize = 9\nbackground = \"#ffffffcc\"\n"
          "padding = 3\n",
          [] { return table({{1, 3, 5, 7, 9}, {2, 6, 4, 8, 5}}, {"Alpha", "Beta", "Gamma", "Delta", "Epsilon"}); }}},
        {"segment",
         {"[plot]\n\n[[layer]]\nmark = \"segment\"\n[layer.aes]\nx = \"A1:A5\"\ny = \"B1:B5\"\nxend = \"C1:C5\"\n"
          "yend = \"D1:D5\"\n",
          [] { return table({{1, 2, 3, 4, 5}, {1, 3, 2, 5, 4}, {2, 3, 4, 5, 6}, {3, 1, 5, 2, 6}}); }}},
        {"text",
         {"[plot]\nx = \"A1:A5\"\ny = \"B1:B5\"\n\n[[layer]]\nmark = \"text\"\n[layer.aes]\nlabel = \"C1:C5\"\n"
          "[layer.params]\nsize = 11\n",
          [] { return table({{1, 3, 5, 7, 9}, {2, 6, 4, 8, 5}}, {"Min", "High", "Mid", "Peak", "Avg"}); }}},
    };
    return kDemos;
}

// Turns alternative names into keys of the demo table. Any other name is returned as it came, so
// an unknown mark shows up as a failed lookup in demos().
std::string_view demo_key(std::string_view mark) {
    if (mark == "ridge" || mark == "joyplot") return "ridgeline";
    if (mark == "stacked" || mark == "stacked_bar") return "stacked_bars";
    if (mark == "distribution") return "dist";
    if (mark == "chord_diagram" || mark == "circular_network") return "chord";
    if (mark == "donut") return "doughnut";
    return mark;
}

// Marks whose picture consists of words. For these, draw leaves out both the label settings and
// the removal of texts, which would otherwise empty the picture.
bool keeps_texts(std::string_view mark) { return mark == "text" || mark == "label" || mark == "annotate"; }

// The list without its text primitives, groups keeping their place.
std::vector<plotdsl::Primitive> without_texts(const std::vector<plotdsl::Primitive>& list) {
    std::vector<plotdsl::Primitive> out;
    for (const plotdsl::Primitive& p : list) {
        if (std::holds_alternative<plotdsl::prim::Text>(p)) continue;
        // Texts can sit at any depth, so groups are filtered recursively. The group is copied
        // whole first to keep its other fields, then gets the filtered children; one left without
        // children still stays in the list.
        if (const auto* g = std::get_if<plotdsl::prim::Group>(&p)) {
            plotdsl::prim::Group copy = *g;
            copy.children = without_texts(g->children);
            out.emplace_back(std::move(copy));
            continue;
        }
        out.push_back(p);
    }
    return out;
}

// Points and labels are never cut off at the panel's edge.
void unclip_points_and_texts(std::vector<plotdsl::Primitive>& list) {
    // Changes the list in place and descends into groups. Primitives of other kinds, such as lines
    // and areas, keep their clip.
    for (plotdsl::Primitive& p : list) {
        if (auto* c = std::get_if<plotdsl::prim::Circle>(&p)) c->clip.reset();
        else if (auto* t = std::get_if<plotdsl::prim::Text>(&p)) t->clip.reset();
        else if (auto* rows = std::get_if<plotdsl::prim::MarkerRows>(&p)) rows->clip.reset();
        else if (auto* g = std::get_if<plotdsl::prim::Group>(&p)) unclip_points_and_texts(g->children);
    }
}

// Parses the demo's source, replaces its look and size by those of a thumbnail, builds it over the
// demo data, removes texts where they are not the point, and rasterises the resulting SVG. No
// demo, a failed parse or a failed build all end in no picture rather than an error.
std::optional<ui::Image> draw(std::string_view mark, const configs::ResolvedPlotTheme& theme) {
    const auto it = demos().find(demo_key(mark));
    if (it == demos().end()) return std::nullopt;
    plotdsl::PlotParseResult parsed = plotdsl::plot_parse(it->second.source);
    if (!parsed) return std::nullopt;
    plotdsl::PlotSpec spec = std::move(*parsed);
    const bool dark = theme.appearance == configs::Appearance::Dark;
    // The built-in theme of the same appearance is the base, and the parameters of the resolved
    // theme are laid over it. Earlier overrides are cleared first, so the colours come from the
    // given theme alone.
    spec.theme = dark ? "vantor_dark" : "vantor_light";
    spec.theme_overrides.clear();
    plotdsl::ParamMap params;
    configs::add_theme_params(params, theme);
    for (const auto& [key, value] : params) spec.theme_overrides.insert_or_assign(key, value);
    spec.width = kWidth;
    spec.height = kHeight;
    // No title block: the four texts of the settings go.
    spec.title.reset();
    spec.subtitle.reset();
    spec.x_label.reset();
    spec.y_label.reset();
    // Set after parsing, so it wins over whatever the demo's source says; the same holds for the
    // insets and the hidden axes below.
    spec.legend = plotdsl::LegendPosition::None;
    spec.frame_insets = {5.0f, 5.0f, 5.0f, 5.0f};
    spec.hide_x_axis = true;
    spec.hide_y_axis = true;
    if (!keeps_texts(mark))
        for (plotdsl::LayerSpec& layer : spec.layers) {
            // These go in before the build because removing texts later does not move the shapes
            // already laid out. They are set on all layers, whatever the mark.
            layer.params.insert("label_size", plotdsl::PlotValue(1.0));
            layer.params.insert("node_pad", plotdsl::PlotValue(2.0));
            layer.params.insert("show_labels", plotdsl::PlotValue(false));
        }
    // The two sources are different types, so each branch builds with its own temporary, which
    // lives until plot_build has returned. The lambda lets the result be initialised in one step.
    platform::Result<plotdsl::BuiltPlot> built = [&]() -> platform::Result<plotdsl::BuiltPlot> {
        if (it->second.network) return plotdsl::plot_build(spec, NetworkSource(it->second.data()));
        return plotdsl::plot_build(spec, DemoSource(it->second.data()));
    }();
    if (!built) return std::nullopt;
    if (!keeps_texts(mark)) {
        std::vector<plotdsl::Primitive> bare = without_texts(built->primitives);
        // If fewer than two primitives would be left, the unfiltered list stays, texts included: a
        // plot made mostly of texts would otherwise turn into a nearly blank picture.
        if (bare.size() >= 2) built->primitives = std::move(bare);
    }
    // Runs on the list that is finally drawn, after the choice between the filtered and the full
    // one.
    unclip_points_and_texts(built->primitives);
    const std::string svg = plotdsl::plot_to_svg(*built);
    return rasterize_plot_svg(svg, static_cast<uint32_t>(kWidth), static_cast<uint32_t>(kHeight));
}

}  // namespace

// The user's plot theme is used when it is as dark or light as the app; otherwise the built-in
// theme that suits the app takes its place. A light plot theme in a dark app gives "vantor_dark".
// The name travels with the theme because render uses it as part of its cache key.
ThumbnailTheme thumbnail_theme(const configs::Config& config, bool app_is_dark) {
    const bool theme_dark = config.plot_theme.appearance == configs::Appearance::Dark;
    if (theme_dark == app_is_dark) return {config.plot_theme_id, config.plot_theme};
    const std::string name = app_is_dark ? "vantor_dark" : "vantor_light";
    return {name, configs::builtin_plot_theme(name, config.custom_themes)};
}

// Accepts alternative names as well. The view points to a string literal, so it can be kept for as
// long as needed.
std::optional<std::string_view> demo_source(std::string_view mark) {
    const auto it = demos().find(demo_key(mark));
    if (it == demos().end()) return std::nullopt;
    return it->second.source;
}

std::optional<ui::Image> render(std::string_view mark, std::string_view theme_name,
                                const configs::ResolvedPlotTheme& theme) {
    // One cache per thread, never evicted; an absent picture is remembered
    // too, so a kind without one is not tried again.
    thread_local std::map<std::pair<std::string, std::string>, std::optional<ui::Image>, std::less<>> cache;
    // Theme colours are not part of the key, so two themes that differ must come with different
    // names, or the picture drawn first is returned for both. The mark is stored as asked for:
    // "donut" and "doughnut" get separate entries.
    std::pair<std::string, std::string> key{std::string(mark), std::string(theme_name)};
    // A found entry is returned even when it holds no picture; it is the presence of the key that
    // counts.
    if (const auto it = cache.find(key); it != cache.end()) return it->second;
    std::optional<ui::Image> picture = draw(mark, theme);
    cache.emplace(std::move(key), picture);
    return picture;
}

}  // namespace vantorix::mark_thumbnails
