// The file name a DuckDB reader is handed for a path chosen by the user.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "datatable/dataset/dataset.h"
#include "datatable/dataset/temp_files.h"
#include "platform/core/result.h"
#include "platform/duckdb/duck.h"

namespace datatable {

// The text a DuckDB reader is given for `path` (in `utf8_path`). DuckDB's
// readers expand glob patterns, "~" and URL schemes in a file name; such a
// name is read through a private link (ending in `suffix`), returned so
// that the caller keeps it while the file is read, so that exactly the
// chosen file is loaded. A text file (any suffix but ".parquet") that begins
// with a UTF-16 byte order mark is read through a private UTF-8 copy
// instead, also returned, since DuckDB's readers take UTF-8 alone.
platform::Result<std::optional<TempFile>> reader_path(const std::filesystem::path& path, std::string_view suffix,
                                                      std::string& utf8_path);

// A load's failure `message` in the user's words when DuckDB refused the
// file at `path` for a byte that is not UTF-8 (a file in Latin-1 or another
// legacy encoding): the loader's step it begins with ("Failed to load
// CSV: ") and where the first such byte stands, by line. Any other message
// comes back as it is.
std::string not_utf8_message(const std::string& message, const std::filesystem::path& path);

// The text file at `path` holds nothing but white space (after a UTF-8
// byte order mark), or for `json` an empty array: it has no column. The
// first `skipped_lines` lines (a CSV's lines skipped before its header)
// count as nothing.
bool holds_no_values(const std::filesystem::path& path, bool json, uint64_t skipped_lines = 0);

// A CSV reader with the dialect DuckDB's sniffer found written out.
struct SniffedCsvReader {
    // The reader over the file.
    std::string reader;
    // When `reader` has an escape (the quote itself, so that a doubled
    // quote inside a quoted field reads as one, or a backslash), the same
    // reader with no escape, for a file whose stray quotes past the
    // sniffed sample that reading refuses. Empty otherwise.
    std::string without_escape;
    // What the sniff found: the lines skipped before the header or the
    // first row, whether the first line kept names the columns, and the
    // number of columns.
    uint64_t skip_rows = 0;
    bool has_header = false;
    size_t width = 0;
};

// `reader` ("read_csv" or "read_csv_auto") over the CSV at `quoted_path`
// (an SQL literal) with `options` (e.g. "all_varchar=1, strict_mode=false")
// and what DuckDB's sniffer finds under them written out after: quote,
// escape, line end, the column names (each read as text), no comment mark
// (a "#" is text, never the start of a comment) and,
// unless `choices_given` says `options` fix them already, the delimiter,
// the rows skipped and the header. Where the sniffer finds a quote and no
// escape, as it does without strict mode, the strict sniffer's escape and
// names are taken when it finds the same dialect with an escape. Options
// that pad short lines (", null_padding=true") pad the sniff and the reading
// without an escape only, which reads a file with a quote in one scan:
// DuckDB's parallel scan refuses to pad once it meets a line break inside a
// quoted field.
// Binding it sniffs nothing, where every statement over a detecting reader
// sniffs the file again. None when the sniff fails or finds no columns; the
// caller then reads with detection, which reports the failure in its own
// words.
std::optional<SniffedCsvReader> sniffed_csv_reader(duckdb_connection con, std::string_view reader,
                                                   const std::string& quoted_path, std::string_view options,
                                                   bool choices_given);

// The options `load_file` reads a CSV with.
inline constexpr std::string_view kFileCsvOptions = "all_varchar=1, strict_mode=false";

// DuckDB's words for a line past its reader's longest, and its default
// longest line in bytes.
inline constexpr std::string_view kLineTooLong = "Maximum line size of";
inline constexpr uint64_t kDuckDefaultLineSize = 2'000'000;
// The longest line a file is read again with: DuckDB sizes its buffers by it.
inline constexpr uint64_t kLongestLineSize = uint64_t{64} << 20;

// The longest line a CSV refused for a line past DuckDB's default is read
// again with: as long as the file, up to kLongestLineSize; 0 when that is
// no longer than the default (reading again would change nothing).
uint64_t longer_line_size(const std::filesystem::path& path);

// The reader `load_file` opens the CSV at `quoted_path` through: the
// sniffed reader under `kFileCsvOptions`, in parallel and without padding.
// Where that sniff skips lines, finds no header or one column, the file is
// sniffed again padding short lines with empty cells, and that reader is
// taken when it keeps more of the file (fewer lines skipped, a header, or
// more columns) with no fewer columns. None when the first sniff fails, as
// for `sniffed_csv_reader`.
// `options` replaces kFileCsvOptions (a file read again with longer lines).
std::optional<SniffedCsvReader> file_csv_reader(duckdb_connection con, const std::string& quoted_path,
                                                std::string_view options = kFileCsvOptions);

// Loads the file at `path` (a CSV, or a JSON file read with its columns as
// text) once more on a fresh database through the view `statement` (a
// CREATE VIEW data …), as `load_file_materialize` does; for a file that its
// first reading refused. Failures start with `op` (e.g.
// "Failed to load file: ") for the view, else are the loader's own.
platform::Result<Dataset> reload_csv_through(const std::filesystem::path& path, const std::string& statement,
                                             uint64_t threshold, bool has_header, std::string_view op);

}  // namespace datatable
