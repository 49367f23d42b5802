// The argument rules of the array functions whose result is a block written
// onto the grid: each function's parser checks the argument count, reads the
// literal options (flags, counts, orders, numbers) and keeps the array
// arguments as texts for the block evaluator. Also the row filter of UNIQUE
// with exactly_once and the formula texts of lambda-applying arguments.
#pragma once

#include "formula/expr.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace datatable {

namespace grid_spec {

struct Unique {
    std::string source;
    bool by_col = false;
    bool exactly_once = false;
};
struct Sort {
    std::string source;
    int32_t sort_index = 1;
    int32_t sort_order = 1;
    bool by_col = false;
    std::array<std::string, 2> formulas{};  // sort_index, sort_order, as in Sequence
};
struct SortKey {
    std::string by;
    int32_t order = 1;
    friend bool operator==(const SortKey&, const SortKey&) = default;
};
struct SortBy {
    std::string source;
    std::vector<SortKey> keys;
};
struct Filter {
    std::string source;
    std::string include;
    std::string if_empty;
};
// `formulas`: the size and number arguments written as formulas (a cell, an
// expression), by argument position, empty for a literal or a gap; each is
// evaluated against the sheet when the block is drawn, in place of the field.
struct Sequence {
    uint64_t rows = 1;
    uint64_t columns = 1;
    double start = 1.0;
    double step = 1.0;
    std::array<std::string, 4> formulas{};  // rows, columns, start, step
};
struct RandArray {
    uint64_t rows = 1;
    uint64_t columns = 1;
    double min = 0.0;
    double max = 1.0;
    bool whole_number = false;
    std::array<std::string, 4> formulas{};  // rows, columns, min, max
};
struct Expand {
    std::string source;
    uint64_t rows = 1;
    uint64_t columns = 1;
    std::string pad_with = "#N/A";
    std::array<std::string, 2> formulas{};  // rows, columns, as in Sequence
};
// TAKE and DROP.
struct Take {
    std::string source;
    int32_t rows = 0;
    int32_t columns = 0;
    bool drop = false;
    std::array<std::string, 2> formulas{};  // rows, columns, as in Sequence
};
// VSTACK and HSTACK.
struct Stack {
    std::vector<std::string> sources;
    bool horizontal = false;
};
struct Softmax {
    std::string source;
};
struct SurvCumHaz {
    std::string time;
    std::string event;
};
struct SurvCif {
    std::string time;
    std::string event;
    uint64_t cause = 1;
};
// SURV.CURVE and KM.CURVE.
struct SurvCurve {
    std::string time;
    std::string event;
};
struct BayesBetaCurve {
    double prior_alpha = 1.0;
    double prior_beta = 1.0;
    double successes = 0.0;
    double trials = 0.0;
    uint64_t points = 2;
};
enum class LambdaKind : uint8_t { Scan = 0, Map = 1, ByRow = 2, ByCol = 3 };
// MAP, BYROW, BYCOL and SCAN whose last argument is a LAMBDA.
struct LambdaCall {
    LambdaKind kind = LambdaKind::Map;
    std::vector<std::string> arrays;      // the array arguments as formula texts
    std::vector<std::string> params;      // the lambda's parameter names
    std::optional<std::string> initial;   // SCAN's initial value as formula text
    formula::Expr body;
};

}  // namespace grid_spec

// A recognised block formula (the array-valued functions' call record): its
// variant and the whole formula text.
struct GridFormulaSpec {
    std::variant<grid_spec::Unique, grid_spec::Sort, grid_spec::SortBy, grid_spec::Filter, grid_spec::Sequence,
                 grid_spec::RandArray, grid_spec::Expand, grid_spec::Take, grid_spec::Stack, grid_spec::Softmax,
                 grid_spec::SurvCumHaz, grid_spec::SurvCif, grid_spec::SurvCurve, grid_spec::BayesBetaCurve,
                 grid_spec::LambdaCall>
        spec;
    std::string formula;
};

// Literal readings of an argument text (each trimmed first).
bool arg_flag(std::string_view text);
std::optional<int32_t> arg_signed(std::string_view text);
std::optional<uint64_t> arg_count(std::string_view text);
std::optional<double> arg_number(std::string_view text);

// The parser of an upper-case function name (UNIQUE, SORT, SORTBY, FILTER,
// SEQUENCE, RANDARRAY, EXPAND, TAKE, DROP, VSTACK, HSTACK, SOFTMAX,
// SURV.CUMHAZ, SURV.CIF, SURV.CURVE, KM.CURVE, BAYES.BETA.CURVE) over the argument texts as cut at top-level
// commas; none when the arguments break the function's rules or the name is
// none of these.
std::optional<GridFormulaSpec> parse_grid_args(std::string_view upper_name, const std::vector<std::string>& args,
                                               std::string_view formula);

// An expression, or each of a list, written back as formula text.
std::string format_expr_text(const formula::Expr& expr);
std::vector<std::string> format_expr_texts(const std::vector<formula::Expr>& exprs);

// The rows that occur exactly once, in source order.
std::vector<std::vector<std::string>> unique_rows_exactly_once(
    const std::vector<std::vector<std::string>>& rows, const std::map<std::vector<std::string>, size_t>& counts);

}  // namespace datatable
