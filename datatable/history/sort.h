// Sorting a sheet by a column: the key each row's text gives and the stable
// order over those keys, the one total order every sort uses. The sort
// itself (DataTable::sort_by_column) is in sort.cpp.
#pragma once

#include "datatable/model/cells.h"

#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

namespace datatable {

// The ranks of a sort key, in ascending order: numbers by value, then the
// texts that read as NaN, then dates and date-times by time, then texts by
// their bytes, then a formula's FALSE and TRUE, then its errors, all of one
// rank, as a desktop spreadsheet orders them. Blanks are placed apart (see
// sorted_rows).
enum class SortClass : uint8_t { Number = 0, NotANumber = 1, Time = 2, Text = 3, Logical = 4, Error = 5, Blank = 6 };

struct RowSortKey {
    SortClass cls = SortClass::Blank;
    // A number's value; a logical's 0 (FALSE) or 1 (TRUE).
    double number = 0.0;
    int64_t seconds = 0;
    // A date-time's fraction of its second in microseconds (the precision
    // DuckDB keeps, so that a Data View orders the same texts alike).
    int32_t micros = 0;
    // Views the text it was made from, which must outlive the key.
    std::string_view text;
};

// The key of a cell's text: a number when the whole text is a decimal
// literal (inf, infinity and nan included), else a date ("%Y-%m-%d") or a
// date-time, else a text; `as_text` (a cell flagged as text) skips the
// readings. The empty text is a blank.
RowSortKey sort_key_of(std::string_view text, bool as_text);

// Three-way comparison of two keys that are not blanks.
int compare_sort_keys(const RowSortKey& a, const RowSortKey& b);

// The indexes of `keys` in sorted order. Equal keys keep their order in
// both directions; a descending sort reverses the comparison. Blanks go
// last, except in a descending sort with `blanks_follow_direction`, where
// they go first.
std::vector<uint32_t> sorted_rows(const std::vector<RowSortKey>& keys, bool ascending, bool blanks_follow_direction);

// The rows a sort orders, first to last, and the end of the rows that
// hold content: the moved formulas' references to the rows that stay (above
// the first, or after the last and before the end: a heading, a total
// below a filter's block) keep their rows, and the others follow the moved
// formula as a fill moves them.
struct SortedRows {
    uint64_t first = 0;
    uint64_t last = std::numeric_limits<uint64_t>::max();
    uint64_t end = 0;
};

// Old row -> new row for the rows below the map's size; every other row
// stays where it is.
struct SortRowMap {
    std::vector<uint64_t> to;

    uint64_t operator()(uint64_t r) const { return r < to.size() ? to[r] : r; }
    Cell operator()(Cell c) const { return Cell{(*this)(c.row), c.col}; }
    bool moves(uint64_t r) const { return r < to.size() && to[r] != r; }
};

}  // namespace datatable
