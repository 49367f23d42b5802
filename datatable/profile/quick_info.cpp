// The Markdown report of a quick-info record.
#include "datatable/profile/quick_info.h"

#include <fmt/chrono.h>
#include <fmt/format.h>

#include <cmath>

namespace datatable {
namespace {

// Builds one Markdown string from a filled record. Each helper appends its block to the same
// `out`, so the order of the calls is the order of the text: title, then the sections, then the
// columns. The kind of a section is picked by `std::visit` over a set of lambdas joined in
// `Overloaded`. Floating-point figures pass through `fixed_decimals`, so NaN and infinities appear
// as words in the tables.
template <class... T>
struct Overloaded : T... {
    using T::operator()...;
};
// Lets `Overloaded{...}` deduce its bases from the lambdas given, whose types cannot be written
// out.
template <class... T>
Overloaded(T...) -> Overloaded<T...>;

void append_scatter(std::string& out, const QuickInfoSection::Scatter& s) {
    out += fmt::format("## Scatter — {} × {}\n\n", s.x, s.y);
    // Stays empty unless points were sampled: 5000 points kept of 12000 pairs give " (showing 5000
    // of 12000 points)", while n still reports 12000.
    std::string suffix;
    if (s.truncated) suffix = fmt::format(" (showing {} of {} points)", s.points.size(), s.n);
    out += fmt::format("- Pearson: {} · Spearman: {} · n: {}{}\n\n", fixed_decimals(s.pearson, 3),
                       fixed_decimals(s.spearman, 3), s.n, suffix);
}

void append_group_by(std::string& out, const QuickInfoSection::GroupBy& g) {
    out += fmt::format("## {} by {}\n\n", g.value_column, g.group_column);
    // Heading, separator and row format must keep the same seven cells; the mean and stddev of a
    // group are not printed.
    out += "| group | n | min | q25 | median | q75 | max |\n";
    out += "|---|---|---|---|---|---|---|\n";
    for (const GroupStats& s : g.groups) {
        out += fmt::format("| {} | {} | {} | {} | {} | {} | {} |\n", s.label, s.n, fixed_decimals(s.min, 3),
                           fixed_decimals(s.q25, 3), fixed_decimals(s.median, 3), fixed_decimals(s.q75, 3),
                           fixed_decimals(s.max, 3));
    }
    out += "\n";
}

// The bounds checks let a matrix be smaller than the name list or have short rows: such cells show
// a dash, like absent ones. A coefficient that is present but NaN prints "NaN".
std::string matrix_cell(const CorrelationCells& cells, size_t r, size_t c) {
    if (r >= cells.size() || c >= cells[r].size() || !cells[r][c]) return "—";
    return fixed_decimals(*cells[r][c], 2);
}

void append_matrix(std::string& out, const QuickInfoSection::CorrelationMatrix& m) {
    out += "## Correlation matrix\n\n";
    out += "Lower triangle = Pearson · upper triangle = Spearman\n\n";
    // The empty first cell heads the column of row names, so two names need three separators:
    // "|---|---|---|".
    out += "| | ";
    for (const std::string& name : m.names) out += name + " | ";
    out += "\n|---|";
    for (size_t i = 0; i < m.names.size(); ++i) out += "---|";
    out += "\n";
    for (size_t r = 0; r < m.names.size(); ++r) {
        out += "| " + m.names[r] + " | ";
        for (size_t c = 0; c < m.names.size(); ++c) {
            // Row 1, column 0 reads `pearson[1][0]`; row 0, column 1 reads `spearman[0][1]`. The
            // other half of each matrix is never read.
            if (c == r) out += "—";
            else if (c < r) out += matrix_cell(m.pearson, r, c);
            else out += matrix_cell(m.spearman, r, c);
            out += " | ";
        }
        out += "\n";
    }
    // The leading newline ends the table; without it the note would be read as another table row.
    if (!m.skipped.empty()) out += fmt::format("\n_Skipped {} non-numeric: {}_\n", m.skipped.size(), fmt::join(m.skipped, ", "));
    out += "\n";
}

void append_column(std::string& out, const ColumnQuickInfo& c) {
    out += fmt::format("## {} ({})\n\n", c.label, profile::kind_text(c.dtype));
    out += fmt::format("- rows: {} · null: {} · distinct: {}\n", c.n_total, c.n_null, c.n_distinct);
    if (c.numeric) {
        const profile::NumericSummary& s = *c.numeric;
        out += fmt::format("- min: {} · max: {} · mean: {} · stddev: {}\n", fixed_decimals(s.min, 3),
                           fixed_decimals(s.max, 3), fixed_decimals(s.mean, 3), fixed_decimals(s.stddev, 3));
        out += fmt::format("- p25: {} · p50: {} · p75: {} · p95: {}\n", fixed_decimals(s.q25, 3),
                           fixed_decimals(s.q50, 3), fixed_decimals(s.q75, 3), fixed_decimals(s.q95, 3));
    }
    // Numeric, boolean and date columns get no list even when `top` is filled.
    if (profile::is_categorical(c.dtype) && !c.top.empty()) {
        out += "- top:\n";
        for (size_t i = 0; i < c.top.size() && i < 5; ++i) {
            out += fmt::format("  - `{}` ({})\n", c.top[i].value, c.top[i].count);
        }
    }
    for (const QuickInfoNote& note : c.notes) out += fmt::format("- {} {}\n", note.warn ? "⚠" : "ℹ", note.text);
    out += "\n";
}

}  // namespace

// A small negative value keeps its sign after rounding: -0.0001 with 3 decimals gives "-0.000".
std::string fixed_decimals(double x, int decimals) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    return fmt::format("{:.{}f}", x, decimals);
}

std::optional<QuickInfoNote> more_than_half_null(uint64_t n_null, uint64_t n_total) {
    // Compared in whole numbers, so exactly half gives no note: 500 of 1000 stops here, while 501
    // of 1000 passes and prints as 50%. The zero test also guards the division below.
    if (n_total == 0 || n_total >= 2 * n_null) return std::nullopt;
    const double percent = static_cast<double>(n_null) * 100.0 / static_cast<double>(n_total);
    return QuickInfoNote{fmt::format("More than half null ({}/{} = {}%)", n_null, n_total, fixed_decimals(percent, 0)),
                         true};
}

std::chrono::sys_seconds quick_info_now() {
    return std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
}

std::string quick_info_report(const QuickInfo& info) {
    std::string out = "# Quick info\n\n";
    out += fmt::format("_Generated {:%Y-%m-%d %H:%M} UTC · {} rows · {} columns_\n\n", info.generated_at, info.rows,
                       info.columns.size());
    for (const QuickInfoSection& section : info.sections) {
        // There is no catch-all lambda, so a new alternative in the variant fails to compile until
        // it is handled here.
        std::visit(Overloaded{
                       [&](const QuickInfoSection::Scatter& s) { append_scatter(out, s); },
                       [&](const QuickInfoSection::GroupBy& g) { append_group_by(out, g); },
                       [&](const QuickInfoSection::Contingency& c) {
                           out += fmt::format("## Contingency — {} × {}\n\n", c.row_column, c.col_column);
                           // The table is already Markdown and goes in unchanged; the newline
                           // after it makes a blank line only if the table ends with its own.
                           out += c.table;
                           out += "\n";
                       },
                       [&](const QuickInfoSection::CorrelationMatrix& m) { append_matrix(out, m); },
                       [&](const QuickInfoSection::ColumnSummary& s) {
                           out += "## Per-column summary\n\n";
                           out += s.table;
                           out += "\n";
                       },
                   },
                   section.kind);
    }
    for (const ColumnQuickInfo& column : info.columns) append_column(out, column);
    return out;
}

}  // namespace datatable
