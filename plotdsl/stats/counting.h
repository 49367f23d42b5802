// The stats that count or relabel rows without fitting anything: count
// (rows per x category), sum (y per x category with counts and shares),
// percent (each row's share of the total as a label) and unique (the first
// row of each x value).
#pragma once

#include "plotdsl/data/data_column.h"

namespace plotdsl::stat {

// The category text of each entry of an x column, absent where the entry is
// missing. A blank cell in a column of numbers is held as NaN, which the
// text view writes as "NaN": it is a missing entry all the same, not a
// category. A zero is one category whatever its sign: -0 files under "0".
// The counting stats and the violin stat group by these.
DataColumn::Texts category_keys(const DataColumn& x);

// "x" (Text: each key once, "(NA)" for a missing entry, a blank among
// numbers included) and "count", keys in order of first appearance;
// unchanged without "x".
DataFrame count_rows(const DataFrame& frame);

// "x" (Text: the key, the empty text for a missing entry, a blank among
// numbers included), "y" (the sum of
// the numbers among its y: a blank or a text adds nothing, as in a sheet's
// SUM, and a key with no number at all sums to NaN; infinite as soon as one
// y is), "n" (its rows) and "prop" (n over all rows); unchanged without "x"
// or "y".
DataFrame sum_by_x(const DataFrame& frame);

// The frame with a Text column "label": each row's share of the finite
// total of "y" (else "count") as "12.5%", missing for a non-finite value or
// a total of 0; unchanged without either column.
DataFrame percent_labels(const DataFrame& frame);

// The rows whose key enters first: the x text, or the row number in
// decimal where there is none (a blank among numbers has none); every
// column keeps its kind.
DataFrame unique_rows(const DataFrame& frame);

}  // namespace plotdsl::stat
