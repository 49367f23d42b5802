// Switching a data set between its two modes: rows in memory become a Data
// View over a table of their own (with a private Parquet snapshot that lives
// as long as the source), and a Data View is read whole into memory under
// the load's caps.
#pragma once

#include "datatable/dataset/dataset.h"
#include "platform/core/result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace datatable {

// A Data View is brought into memory only up to this many data rows when
// there is no source file to measure, and only from a file of at most this
// many bytes.
inline constexpr uint64_t kMemoryRowCap = 1'000'000;
inline constexpr uint64_t kMemoryFileCap = 64ull * 1024 * 1024;

// Whether a first row names columns: every cell, trimmed, is non-empty, does
// not read as a number and differs from the other cells so trimmed.
bool is_header_row(const TextRow& row);

// How the first row of the rows to convert is taken: as a header when it
// reads as one (rows typed into a sheet), or as the header it is (a data
// set's own row of column names, a name such as 2020 included), unless a
// name is blank or given twice.
enum class FirstRow : uint8_t { Detect, Header };

// The in-memory set as a Data View over the table data_rw (every column
// VARCHAR), materialised, with a snapshot in the private temporary folder
// as its source path. Row 0 names the columns when it is a header (as
// `first_row` tells); otherwise the columns are named col1, col2, ... and
// every row is data, so grid row r shows rowid r - 1. The window holds the
// first 9,999 data rows. A set already in Data View mode comes back as it
// is.
platform::Result<Dataset> to_data_view(const Dataset& in, FirstRow first_row = FirstRow::Detect);

// A Data View's rows read whole, in the order it shows, as an in-memory set
// (header row first). Every row comes, those the row filter leaves out
// too: the sheet hides them again by its own filter. Refused past kMemoryFileCap bytes of source file or,
// without a file to measure, past kMemoryRowCap data rows. A set in memory
// comes back as it is. Each of `extra_columns` (a select-list item over the
// relation) is read in the same statement and comes as a further cell of
// every data row, after the row's own.
platform::Result<Dataset> to_memory(const Dataset& in, const std::vector<std::string>& extra_columns = {});

}  // namespace datatable
