// Sequences and random samples that fill a column below their cell:
// SEQ.LINEAR, SEQ.LOG, SEQ.STEPS, the fifteen SAMPLE.<distribution> draws,
// SAMPLE (a resample of a range) and SAMPLE.WEIGHTED. The recognizers turn
// a formula text into a GridFormula; the draws turn it into values or the
// anchor's error text; the commit and the anchors' redraw write the values
// as a one-column value spill.
#pragma once

#include "datatable/model/cells.h"
#include "datatable/model/spill.h"
#include "sheetcore/value.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace datatable {

class DataTable;

// The most values one sequence or sample may have.
inline constexpr uint64_t kMaxSampleValues = 1'000'000;

std::optional<GridFormula> parse_seq_formula(std::string_view text);
std::optional<GridFormula> parse_sample_formula(std::string_view text);
std::optional<GridFormula> parse_sample_distribution_formula(std::string_view text);
std::optional<GridFormula> parse_sample_weighted_formula(std::string_view text);

// Removes the first "seed=N" argument and gives N; a value that is no
// number leaves the arguments alone.
std::optional<uint64_t> sampling_seed(std::vector<std::string>& args);

// The number of values `count_text` asks for (1 when empty or unreadable).
uint64_t resolve_sample_count(DataTable& sheet, std::string_view count_text);
// Each parameter's number: a literal, else its text evaluated on the sheet.
void resolve_grid_params(DataTable& sheet, GridFormula& formula);

using DrawOutcome = std::variant<std::vector<double>, std::string>;
using SampleTexts = std::variant<std::vector<std::string>, std::string>;

// A sequence or a distribution draw of n values.
DrawOutcome draw_grid_values(const GridFormula& formula, uint64_t n);
// "#CIRCULAR: ..." when a sampled range meets the block the anchor fills.
std::optional<std::string> check_sample_spill_overlap(const DataTable& sheet, uint64_t row, uint64_t col,
                                                      std::string_view range_text, uint64_t n);
// SAMPLE from the grid.
SampleTexts sample_range_values(DataTable& sheet, const GridFormula& formula, uint64_t n);
std::vector<std::string> split_weighted_ranges(std::string_view range_text);
std::vector<double> parse_weights(const std::vector<std::string>& texts);
SampleTexts weighted_sample(const std::vector<std::string>& values, const std::vector<double>& weights, uint64_t n,
                            std::optional<uint64_t> seed);

// Evaluates a recognised formula against the sheet: the block's values or
// the anchor's error text.
std::variant<std::vector<sheetcore::Value>, std::string> evaluate_grid_sample(DataTable& sheet, uint64_t row,
                                                                               uint64_t col, GridFormula& formula);

// A RANDOMARRAY size argument: a plain count, else a small arithmetic text
// evaluated in DuckDB (only digits, blanks and "%()*+-./" reach SQL); 1 when
// it cannot be read.
uint64_t count_argument_value(std::string_view text);

// Any of the four recognizers, in their order.
std::optional<GridFormula> recognize_grid_sample(std::string_view text);

// The commit of a text starting with one of the prefixes "=RANDOMARRAY(",
// "=SEQ.", "=SAMPLE.WEIGHTED(", "=SAMPLE." and "=SAMPLE(": true when it was
// taken (stored, drawn or shown as an error). RANDOMARRAY looks at the text
// as typed, the others at the text with its parentheses closed.
bool commit_grid_sample(DataTable& sheet, uint64_t row, uint64_t col, const std::string& typed,
                        const std::string& closed);

// Draws a sampling anchor again: true when its block was written, false
// when it shows an error text (its old block removed); none when the text
// is no sampling formula.
std::optional<bool> redraw_grid_sample(DataTable& sheet, uint64_t row, uint64_t col);

}  // namespace datatable
