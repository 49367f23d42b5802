// Loading a delimited text file with the CSV import dialog's choices: the
// delimiter, whether the first row is a header and how many lines to skip.
// Every column is read as text, with DuckDB's strict mode off.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/dataset/dataset.h"
#include "platform/core/result.h"

namespace datatable {

// The background job of one import.
struct CsvLoadJob {
    std::filesystem::path path;
    // Files larger than this become Data View sheets.
    uint64_t threshold = 0;
    // One Unicode scalar value.
    char32_t delimiter = U',';
    uint32_t skip_rows = 0;
    bool header = true;
};

// The read_csv statement that creates the view `data`. The path and the
// delimiter are SQL literals (a "'" doubled); a NUL delimiter is refused
// with "load_csv_with_options: the delimiter cannot be NUL".
platform::Result<std::string> csv_view_statement(std::string_view utf8_path, char32_t delimiter, uint32_t skip_rows,
                                                 bool header);

// For a query over the same file as a sheet: the reader of a CSV view
// statement as `LazySource::csv_view` holds it ("CREATE VIEW data AS
// SELECT * FROM <reader>(<path>, <options>)"), with the same dialect,
// skipped lines, header and padding, its columns named `names` (the
// sheet's header row; none keeps the reader's names) and each column typed
// by DuckDB's detection instead of read as text. None for a statement of
// another form.
std::optional<std::string> typed_csv_reader(std::string_view view_statement, const std::vector<std::string>& names);

// Opens a fresh in-memory database, creates the view and hands it to
// load_file_materialize. A file refused for a line longer than DuckDB's
// default is read once more allowing longer lines. Fails with "DuckDB init
// failed: …" or "Failed to load CSV: …" (DuckDB's message), or the loader's
// own text.
platform::Result<Dataset> load_csv_with_options(const CsvLoadJob& job);

}  // namespace datatable
