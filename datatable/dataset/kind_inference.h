// Column kinds for data read entirely as text: each column's kind is guessed
// from its name and the shapes of a sample of its cell texts, and a column
// gets a kind only when all its non-empty samples agree.
#pragma once

#include "platform/core/result.h"
#include "sheetcore/dates.h"

#include <string>
#include <string_view>
#include <vector>

namespace datatable {

// One kind per name, in order (empty without names). The data rows are
// those of `rows` from `first_row` on (the rows before, a header, are not
// looked at). Rows may be shorter than the name list. Date-like names
// sample the first 20 data rows, others the first 200. Yields only Text to
// TimestampTz, never Interval.
std::vector<sheetcore::ColumnKind> infer_column_kinds(const std::vector<std::string>& names,
                                                      const std::vector<std::vector<std::string>>& rows,
                                                      size_t first_row = 0);

// How a column writes its slash dates a/b/y.
enum class SlashDateOrder { Unknown, MonthFirst, DayFirst };

// The order of the slash dates among a column's texts, told by the shapes
// the kinds are told by: day first when some can be read only day first
// (a at least 13, b at most 12) and none only month first, month first the
// other way round, Unknown when neither or both occur.
SlashDateOrder slash_date_order(const std::vector<std::string_view>& texts);

// `text` read as a value of `kind`, as sheetcore::parse_typed_value reads
// it, except that in a Date column whose slash dates are day first a slash
// date both of whose first parts are at most 12 is read day first
// (05/06/2024 is the 5th of June there, as 31/01/2024 beside it says).
platform::Result<sheetcore::Value> parse_typed_value_in_order(std::string_view text, sheetcore::ColumnKind kind,
                                                              SlashDateOrder order);

}  // namespace datatable
