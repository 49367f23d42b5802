// The quick-info record the assistant's first look at a sheet is built in:
// one profile per requested column with its notes, the cross-column findings
// (scatter, group statistics, contingency table, correlation matrix,
// per-column summary) and the Markdown report made from it. Two builders
// fill it: from the cells of a Spreadsheet sheet, and with SQL on the
// connection of a Data View sheet. The record lives for one request.
#pragma once

#include "datatable/profile/profile.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace datatable {

class DataTable;

struct QuickInfoNote {
    std::string text;
    bool warn = false;  // the warning marker instead of the information one
};

// One profiled column: its profile, the label the report shows and its notes.
struct ColumnQuickInfo : profile::ColumnProfile {
    std::string label;
    std::vector<QuickInfoNote> notes;
};

struct GroupStats {
    std::string label;
    double min = 0.0;
    double q25 = 0.0;
    double median = 0.0;
    double q75 = 0.0;
    double max = 0.0;
    uint64_t n = 0;
    double mean = 0.0;
    double stddev = 0.0;
};

// A correlation matrix cell is absent where no coefficient was computed.
using CorrelationCells = std::vector<std::vector<std::optional<double>>>;

struct QuickInfoSection {
    struct Scatter {
        std::string x;
        std::string y;
        std::vector<std::pair<double, double>> points;  // at most 5,000
        double pearson = 0.0;                            // NaN when undefined
        double spearman = 0.0;
        uint64_t n = 0;  // complete pairs
        bool truncated = false;  // points hold a sample of the pairs
    };
    struct GroupBy {
        std::string value_column;
        std::string group_column;
        std::vector<GroupStats> groups;  // at most 10
    };
    struct Contingency {
        std::string row_column;
        std::string col_column;
        std::string table;  // Markdown
    };
    struct CorrelationMatrix {
        std::vector<std::string> names;  // at most 12
        CorrelationCells pearson;
        CorrelationCells spearman;
        std::vector<std::string> skipped;
    };
    struct ColumnSummary {
        std::string table;  // Markdown
    };

    std::variant<Scatter, GroupBy, Contingency, CorrelationMatrix, ColumnSummary> kind;
};

struct QuickInfo {
    std::vector<ColumnQuickInfo> columns;      // in the order requested
    std::vector<QuickInfoSection> sections;    // in the order found
    uint64_t rows = 0;                         // what each builder counts
    std::chrono::sys_seconds generated_at{};  // UTC, when the run finished
};

// At most this many scatter points; more complete pairs are sampled.
inline constexpr uint64_t kScatterPoints = 5'000;
// Correlation matrices take at most this many numeric columns.
inline constexpr size_t kMatrixColumns = 12;

// The report: title, heading line, each section, then each column. Texts
// are inserted unescaped. Cannot fail.
std::string quick_info_report(const QuickInfo& info);

// A float with exactly `decimals` decimals, ties to even on the exact binary
// value; "NaN", "inf" and "-inf" otherwise.
std::string fixed_decimals(double x, int decimals);

// "More than half null (600/1000 = 60%)", a warning, when more than half of
// the values are empty; none otherwise.
std::optional<QuickInfoNote> more_than_half_null(uint64_t n_null, uint64_t n_total);

// The current time as the record keeps it.
std::chrono::sys_seconds quick_info_now();

// The quick info of a Spreadsheet sheet from the texts it shows: formula
// cells contribute their results, a sparkline counts as empty, and each
// column decides on its own whether row 0 is its header. `columns` are
// zero-based indices, at least one.
QuickInfo profile_columns_in_memory(DataTable& table, const std::vector<uint64_t>& columns);

// The quick info of a Data View sheet through SQL on its connection; no
// column is read into memory. Without a DuckDB source: no columns and no
// sections. Never fails: a failed query leaves what it would fill at its
// defaults.
QuickInfo profile_columns_in_duckdb(const DataTable& table, const std::vector<uint64_t>& columns);

}  // namespace datatable
