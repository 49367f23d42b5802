// Pivot tables on sheets, the window's side: what a pivot reads from its
// source sheet (the snapshot, the rectangle cut out of it with its column
// names, which columns are numeric), the configuration the engine is given,
// how that rectangle follows rows and columns of its sheet, and the ids of
// new pivots. VantorApp's create, pick and refresh steps
// (pivot_tables.cpp) are built on these.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "datatable/data_table.h"
#include "formula/references.h"
#include "src/core/tabs.h"

namespace vantorix {

// A source sheet as texts: its column names and every grid row from row 0,
// all rows as wide as the widest (a formula cell gives its value's text).
struct PivotSnapshot {
    std::vector<std::string> column_names;
    std::vector<std::vector<std::string>> rows;
    // Why a Data View's rows, or a column it computes, could not be read;
    // the rows then hold only what was read.
    std::optional<std::string> failure;
};

// What the engine reads: column names and data rows, each row cut to them.
struct PivotInput {
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> rows;
};

// The sheet as the grid shows it: typed texts, formulas by their values,
// spilled values, an in-memory data set's rows, a Data View's every row read
// from its source with the columns it computes (their names over their
// texts).
PivotSnapshot pivot_source_snapshot(const datatable::DataTable& sheet);

// The rectangle the configuration's range names: its header row gives the
// names (a missing or empty one the column's letters), the rows below it up
// to the range's last row the data; trailing columns named by their letters
// with no data are dropped. When nothing is left although the snapshot has
// rows, the first row is the header and every later non-blank row data.
PivotInput cut_pivot_input(PivotSnapshot snapshot, const datatable::PivotConfig& config);

// Per column: at least one number and nothing else among the trimmed,
// non-empty values of its first 500 data rows.
std::vector<bool> numeric_columns(const PivotInput& input);

// How many times this process has read a sheet for a pivot (snapshot, cut
// and load). A refresh whose sheet and rectangle are as a refresh before
// read them groups the rows that one loaded and reads nothing.
uint64_t pivot_sheet_reads();

// How many source rows this process has written over a pivot's loaded rows
// after their sheet changed, instead of loading the whole rectangle again.
uint64_t pivot_rows_written_in_place();

// The configuration as computed: one "Count" of the first row field (else
// the first column field) when fields are placed but no value is.
datatable::PivotConfig effective_pivot_config(const datatable::PivotConfig& config);

// The rectangle of its source sheet a pivot reads: the header row and first
// column, and the last row and column when the range names them.
struct PivotSourceRect {
    uint64_t row_start = 0;
    uint64_t col_start = 0;
    std::optional<uint64_t> row_end;
    std::optional<uint64_t> col_end;
    static PivotSourceRect of(const datatable::PivotConfig& config);
    void put(datatable::PivotConfig& config) const;
    friend bool operator==(const PivotSourceRect&, const PivotSourceRect&) = default;
};

// The rectangle after rows or columns of its source sheet went or opened,
// as a range named in a formula follows: a row opened inside it (below the
// header, up to its last row) widens it, one opened above moves it down, a
// deleted row inside narrows it and a deleted header row hands its place to
// the next row. None when the edit moves nothing of it.
std::optional<PivotSourceRect> moved_pivot_source(const datatable::PivotConfig& config, const formula::AxisEdit& edit);

// A pivot's rectangle on both sides of a row or column step of its source
// sheet.
struct PivotSourceChange {
    std::string pivot_id;
    PivotSourceRect before;
    PivotSourceRect after;
};

// The sheet a pivot named `name` reads: the first sheet tab of that name in
// the panes, in pane and tab order, else among the closed tabs, which are
// still in the project (a project reopens its closed tabs closed, and a
// pivot over one is computed again from it). None when no tab holds it.
const SheetHandle* pivot_source_sheet(const Workspace& workspace, const std::string& name);

// A new pivot's id: nanoseconds since 1970-01-01 UTC in decimal (0 before
// it), larger than every id this process gave before.
std::string next_pivot_id();

// "Pivot Table n" for the smallest n from 1 that `taken` refuses.
template <class Taken>
std::string pivot_sheet_name(const Taken& taken) {
    for (uint64_t n = 1;; ++n) {
        std::string name = "Pivot Table " + std::to_string(n);
        if (!taken(name)) return name;
    }
}

}  // namespace vantorix
