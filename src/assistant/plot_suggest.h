// Plot suggestions for an assistant: up to five ready plot documents chosen
// from the kinds of a sheet's columns (a histogram, a scatter, a line over
// dates, summed bars and a boxplot per category), each with the sentence
// that says why.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/json/value.h"
#include "src/assistant/tool_records.h"

namespace vantorix {

// The first 500 rows of each column decide its kind; rows shorter than the
// header count as empty there.
inline constexpr uint64_t kSuggestRowScan = 500;

// At most `limit` suggestions {"rationale", "toml", "sheet"}, in the order
// histogram, scatter, line, bars, boxplot; none without a numeric column.
// Columns are referenced as whole columns (A:A); a name enters a title as
// a TOML basic string's content.
std::vector<json::Value> tool_plot_suggest(const std::string& sheet, const std::vector<std::string>& column_names,
                                           const TextRows& rows, uint64_t limit);

}  // namespace vantorix
