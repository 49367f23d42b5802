// CSV and TSV text opened as a project: one sheet whose first record names
// the columns and whose further records are rows of cell texts, every cell
// kept as the text found in the file.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "projectdef/model/project.h"

namespace projectdef {

// The file's records in order, their quote characters kept. A line feed
// outside quotes ends a record (one carriage return before it is dropped);
// a lone carriage return is not a line break; an empty line is an empty
// record, but a final line feed adds none.
std::vector<std::string> csv_split_records(std::string_view text);

// One record's fields, quoting removed: `""` inside quotes is one quote, a
// quote may open mid-field, nothing is trimmed. An empty record is one empty
// field.
std::vector<std::string> csv_split_fields(std::string_view record, char delimiter);

// The delimiter of the first ten records: ',' or tab, whichever is counted
// more often (a tie goes to tab), unless ';' is counted at least as often.
// Only characters outside quotes are counted.
char csv_choose_delimiter(const std::vector<std::string>& records);

// The file at `path` as a one-sheet project named after its stem. Failures:
// "Cannot read CSV file: <reason>", "CSV file is not valid UTF-8: <where>".
// A file named .tsv whose first ten records hold a tab is split at tabs;
// every other file at the delimiter `csv_choose_delimiter` tells. An empty
// file gives `Project::single_sheet`. One leading UTF-8 byte-order
// mark is dropped, as the data-file loader drops it.
platform::Result<Project> csv_project_read(std::string_view path);

}  // namespace projectdef
