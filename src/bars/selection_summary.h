// What the footer says about the active sheet: Sum, Avg and Count of the
// selected cells (three SQL aggregates for one column of a Data View, else a
// scan of the content up to 1,000,000 cells that hold something) and the active cell's date relative to
// today. Runs on the UI thread while the footer renders; `SummaryCache`
// keeps the last answer for as long as nothing it was computed from moves.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "src/core/sheet.h"

namespace vantorix {

// The scan stops before the cell after this many.
inline constexpr uint64_t kSummaryScanCap = 1'000'000;

struct SelectionSummary {
    bool has_sum = false;
    double sum = 0;
    bool has_avg = false;
    double avg = 0;
    // The selected cells that hold something (a text, a formula, a spilled
    // value), or the SQL count of the column's non-empty values.
    uint64_t count = 0;
    // The scan stopped at kSummaryScanCap cells that hold something.
    bool capped = false;

    friend bool operator==(const SelectionSummary&, const SelectionSummary&) = default;
};

// None without an active cell or when the selection, grown over merged
// ranges, is a single cell.
std::optional<SelectionSummary> compute_selection_summary(const datatable::DataTable& table);

// "Sum 6 · Avg 2 · Count 10"; the Count part is always there ("Count
// ≥1,000,000" when capped).
std::string selection_summary_text(const SelectionSummary& summary);

// A sum or an average: "1,234", "1,234.50", "3.1416", "—" for no finite
// number; never "-0".
std::string format_summary_number(double x);

// A cell text as a number: trimmed, optional sign, digits with an optional
// fraction and exponent; only finite values.
std::optional<double> parse_summary_number(std::string_view text);

// The three aggregate texts folded into a summary: a text that is empty,
// "#NUM!" or no finite number counts as absent.
SelectionSummary selection_summary_from_sql(const std::optional<std::string>& sum,
                                            const std::optional<std::string>& avg,
                                            const std::optional<std::string>& count);

// "today", "2 weeks ago", "in 1 months" for a date `d` days after today.
std::string relative_day_phrase(int64_t d);

// "Date 2024-03-05 · 2 weeks ago" or "Timestamp 2024-03-05 14:30:00 UTC"
// for a cell text; `today` is a day number (days since 1970-01-01).
std::optional<std::string> describe_date_text(std::string_view text, int64_t today);

// The active cell's date info (a formula's from the value it computed);
// none without an active cell.
std::optional<std::string> describe_cell_date(const datatable::DataTable& table, int64_t today);

// Today's day number in local time.
int64_t local_today();

// The last summary of a sheet with everything it was computed from; a
// frame whose inputs all match reuses it. A frame whose selection moved
// over unchanged content reads the cells it already classified: what each
// cell of the last rectangles holds (nothing, a number, something else) is
// kept, up to kSummaryCellsKept cells. After an edit of a sheet without a
// data set or derived columns only the cells of the map chunks the edit
// wrote are read again (the kept texts and values share the chunks nobody
// wrote since). The answer is the scan's own: the same cells, added in the
// same order.
inline constexpr uint64_t kSummaryCellsKept = 2 * kSummaryScanCap;

class SummaryCache {
public:
    const std::optional<SelectionSummary>& get(uint64_t sheet_id, const datatable::DataTable& table);

    // What the classified cells were read from, besides the texts and
    // values: a change here classifies them afresh.
    struct ContentKey {
        uint64_t sheet_id = 0;
        uint64_t window_generation = 0;
        uint64_t used_rows = 0, used_cols = 0;
        const void *store = nullptr, *spills = nullptr, *dataset = nullptr, *derived = nullptr;
        // The texts come from the cell store: a sheet without a data set or
        // derived columns, whose edits are followed chunk by chunk.
        bool from_store = false;

        friend bool operator==(const ContentKey&, const ContentKey&) = default;
    };

    // The cells of one rectangle as the scan reads them: +infinity for an
    // empty cell, NaN for one that holds something other than a number,
    // else its number.
    struct ClassifiedCells {
        std::optional<ContentKey> key;
        uint64_t change_counter = 0, values_generation = 0;
        // The maps the cells were read from, held so that a write copies
        // the chunk it lands in: a chunk whose first entry is still the
        // held one's is unchanged. Each text chunk's extent is kept where
        // the sheet keeps no extent of its texts (none else).
        std::shared_ptr<const datatable::CellTextMap> texts;
        std::shared_ptr<const datatable::CellValueMap> values;
        std::shared_ptr<const datatable::AnchorMap> spills;
        std::vector<std::pair<uint64_t, uint64_t>> chunk_extents;  // rows, columns
        uint64_t spill_rows = 0, spill_cols = 0;
        uint64_t extent_rows = 0, extent_cols = 0;
        uint64_t row0 = 0, col0 = 0, rows = 0, cols = 0;
        std::unique_ptr<double[]> cells;  // rows × cols, row by row
        // What each kept row adds, for a selection as wide as the kept
        // cells: filled and numeric cells, the sum of its numbers and of
        // their magnitudes, and whether every number is whole. Rows an
        // edit reached are added again (`known` false).
        struct RowTally {
            uint64_t count = 0, numbers = 0;
            double sum = 0, magnitude = 0;
            bool whole = true, known = false;
        };
        std::vector<RowTally> row_tallies;
    };

private:
    struct Key {
        uint64_t sheet_id = 0;
        std::optional<datatable::Cell> cursor, anchor;
        uint64_t change_counter = 0, window_generation = 0, values_generation = 0;
        const void *texts = nullptr, *values = nullptr, *merges = nullptr, *dataset = nullptr, *derived = nullptr;
        bool filter = false;
        uint64_t visible_rows_hash = 0;
        std::vector<formula::CellRange> extra_ranges;
        // The pivots' places and results (held, so that a new result never
        // takes an old one's address): a refresh gives a pivot a new one.
        std::vector<std::tuple<uint64_t, uint64_t, std::shared_ptr<const datatable::PivotState>>> pivots;

        friend bool operator==(const Key&, const Key&) = default;
    };
    static Key key_of(uint64_t sheet_id, const datatable::DataTable& table);

    std::optional<Key> key_;
    std::optional<SelectionSummary> summary_;
    ClassifiedCells classified_;
};

}  // namespace vantorix
