// The cross-column findings of a quick-info run, computed in memory from the
// columns' texts: a scatter summary of two numeric columns, group statistics
// of a numeric column split by a text column, a contingency table of two
// text columns, a correlation matrix of several numeric columns, or a
// per-column summary table when nothing numeric can be related.
#pragma once

#include "datatable/profile/quick_info.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace datatable {

// NaN with fewer than two pairs or a constant side.
double pearson_of(std::span<const std::pair<double, double>> pairs);
// The Pearson coefficient of the average ranks of each side.
double spearman_of(std::span<const std::pair<double, double>> pairs);

// A column's texts read as numbers: none where the trimmed text is not a
// finite number.
using NumberColumn = std::vector<std::optional<double>>;
NumberColumn finite_numbers(const std::vector<std::string>& texts);

// The rows of two columns where both are finite numbers, in row order, up
// to the shorter column.
std::vector<std::pair<double, double>> complete_pairs(const NumberColumn& x, const NumberColumn& y);
std::vector<std::pair<double, double>> complete_pairs(const std::vector<std::string>& x,
                                                      const std::vector<std::string>& y);

// The contingency table's Markdown: a header with both labels and the kept
// column labels, the rule line, one line per kept row label.
std::string contingency_table(const std::string& row_label, const std::string& col_label,
                              const std::vector<std::string>& row_values, const std::vector<std::string>& col_values,
                              const std::function<uint64_t(const std::string&, const std::string&)>& count);

// The per-column summary table, from the column records alone.
QuickInfoSection::ColumnSummary column_summary(const std::vector<ColumnQuickInfo>& columns);

// Which sections the kinds of the columns call for. Both builders choose
// the same way.
enum class SectionChoice { None, GroupByFirst, GroupBySecond, Contingency, ScatterAndMatrix, Matrix, Summary };
// GroupByFirst: the first column holds the values, the second the groups;
// GroupBySecond: the other way round.
SectionChoice choose_sections(const std::vector<ColumnQuickInfo>& columns);

// A correlation matrix with every cell absent over the first twelve numeric
// columns, the labels of all others skipped in column order, and the
// positions of its columns among `columns`.
std::pair<QuickInfoSection::CorrelationMatrix, std::vector<size_t>> empty_matrix(
    const std::vector<ColumnQuickInfo>& columns);

// In memory; `values` holds each column's texts in the order of `columns`,
// read side by side: a text's place in its list is its row, so the lists of
// columns that start on different rows must be aligned by the caller (a
// header row given as an empty text).
std::vector<QuickInfoSection> build_quick_info_sections(const std::vector<ColumnQuickInfo>& columns,
                                                        const std::vector<std::vector<std::string>>& values);

}  // namespace datatable
