// The two mode conversions of a data set.
#include "datatable/dataset/mode_switch.h"

#include "platform/duckdb/duck.h"
#include "sheetcore/ascii.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

namespace datatable {

namespace {

using platform::Err;
using platform::duck::quote_identifier;
using platform::duck::quote_literal;

// Converts a data set between rows held in memory and a view over a DuckDB table, each time
// returning a changed copy and leaving the input as it was. to_data_view loads the rows as text
// through append_rows into a fresh in-memory session, writes a Parquet snapshot, and gives both
// session and snapshot to the LazySource that the result holds. to_memory goes the other way: it
// checks the size first, then fetches all rows through that source and drops it from the copy. In
// both results row 0 is the header and total_rows counts it, which is why the window has room for
// one data row less than kWindowRows.
constexpr uint64_t kWindowDataRows = kWindowRows - 1;

// Whether the whole text is a floating-point literal (a sign, digits,
// fraction and exponent, or inf and nan).
bool reads_as_number(std::string_view t) {
    // std::from_chars takes a leading "-" but no "+", so one "+" is cut off first.
    if (!t.empty() && t.front() == '+') t.remove_prefix(1);
    if (t.empty() || t.front() == '+') return false;
    double value = 0.0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    // The number must reach the end of the text: "12 kg" stops after 12 and doesn't count. Nor
    // does a value outside the range of double, such as 1e999.
    return ec == std::errc() && end == t.data() + t.size();
}

// Appends the data rows to data_rw, every cell as a text.
platform::Result<void> append_rows(duckdb_connection con, const std::vector<TextRow>& rows, size_t first) {
    duckdb_appender appender = nullptr;
    if (duckdb_appender_create(con, nullptr, "data_rw", &appender) != DuckDBSuccess) {
        // A failed creation can still leave an appender that carries the message, so it is read
        // and then destroyed on this path too.
        std::string e = appender ? duckdb_appender_error(appender) : "unknown error";
        duckdb_appender_destroy(&appender);
        return Err("Appender failed: " + e);
    }
    std::string failure;
    for (size_t r = first; r < rows.size() && failure.empty(); ++r) {
        // Appends one value per cell, so each row must be as wide as the table; to_data_view
        // checks that beforehand. Passing the length keeps a cell whole even if it holds a NUL
        // byte.
        for (const std::string& cell : rows[r]) duckdb_append_varchar_length(appender, cell.data(), cell.size());
        if (duckdb_appender_end_row(appender) != DuckDBSuccess)
            failure = "Appender row failed: " + std::string(duckdb_appender_error(appender));
    }
    // Appended rows may still be buffered, so an error in them can first show at the flush.
    if (failure.empty() && duckdb_appender_flush(appender) != DuckDBSuccess)
        failure = "Appender flush failed: " + std::string(duckdb_appender_error(appender));
    // Runs after success and failure alike. The error text belongs to the appender, so it has been
    // copied into `failure` by now.
    duckdb_appender_destroy(&appender);
    if (!failure.empty()) return Err(failure);
    return platform::Ok();
}

}  // namespace

namespace {

// Whether every cell of the row, trimmed, is non-empty, differs from the
// others so trimmed and, when `numbers_refused`, does not read as a number.
bool names_columns(const TextRow& row, bool numbers_refused) {
    if (row.empty()) return false;
    // Holds views into the row's own cells, which outlive the set. As the views are trimmed, "a"
    // and " a " count as the same name.
    std::set<std::string_view> seen;
    for (const std::string& cell : row) {
        const std::string_view t = sheetcore::trim_ascii(cell);
        if (t.empty() || (numbers_refused && reads_as_number(t)) || !seen.insert(t).second) return false;
    }
    return true;
}

}  // namespace

bool is_header_row(const TextRow& row) { return names_columns(row, true); }

platform::Result<Dataset> to_data_view(const Dataset& in, FirstRow first_row) {
    if (in.data_view) return in;
    const size_t columns = in.column_names.size();
    if (columns == 0) return Err("Cannot convert to DataView: sheet has no columns.");
    // A row of another width would put append_rows out of step with the table's columns, so all
    // rows are checked before any session is opened.
    for (size_t r = 0; r < in.rows.size(); ++r) {
        if (in.rows[r].size() != columns)
            return Err(fmt::format("Cannot convert to DataView: row {} has {} cells, expected {}.", r,
                                   in.rows[r].size(), columns));
    }
    const bool header = !in.rows.empty() && names_columns(in.rows[0], first_row == FirstRow::Detect);
    std::vector<std::string> names;
    if (header) {
        // The names are taken as written; trimming served only the test.
        names = in.rows[0];
    } else {
        for (size_t c = 0; c < columns; ++c) names.push_back(fmt::format("col{}", c + 1));
    }
    // The names become part of the SQL text below, so this check comes before the statements are
    // built.
    for (const std::string& n : names)
        if (duck_exec::has_nul(n)) return Err("Table creation failed: a column name holds a NUL byte");
    const size_t first = header ? 1 : 0;
    // Ten rows with a header give 9 data rows and a total of 10; ten without one give 10 and a
    // total of 11, as a row of made-up names is added.
    const uint64_t data_rows = in.rows.size() - std::min(in.rows.size(), first);

    auto session = duck_exec::Session::open_in_memory();
    if (!session) return Err("DuckDB init failed: " + session.message());
    duckdb_connection con = session->connection();
    std::string create = "CREATE TABLE data_rw (";
    std::string select = "SELECT ";
    for (size_t c = 0; c < columns; ++c) {
        create += (c ? ", " : "") + quote_identifier(names[c]) + " VARCHAR";
        select += (c ? ", " : "") + quote_identifier(names[c]);
    }
    // The source's SELECT reads the view `data`, while the rows themselves are stored in data_rw.
    create += "); CREATE VIEW data AS SELECT * FROM data_rw;";
    if (auto made = duck_exec::run_batch(con, create); !made) return Err("Table creation failed: " + made.message());
    if (auto appended = append_rows(con, in.rows, first); !appended) return Err(appended.message());

    // The snapshot: created exclusively in the private folder, owned by the
    // source, so it goes when the data set does.
    auto snapshot = TempFile::create("zorbel-", ".parquet");
    if (!snapshot) return Err("Failed to write temp parquet: " + snapshot.message());
    const std::string path = path_to_utf8(snapshot->path());
    if (auto copied = duck_exec::run_batch(con, "COPY data_rw TO " + quote_literal(path) + " (FORMAT PARQUET)"); !copied)
        return Err("Failed to write temp parquet: " + copied.message());
    // Sets owner-only access again once COPY has written to the path, whatever mode the file has
    // by then.
    if (::chmod(snapshot->path().c_str(), 0600) != 0)
        return Err(fmt::format("Failed to write temp parquet: {}: {}", path, std::strerror(errno)));

    // Asks DuckDB for the column types, so that they carry its own names; the second field of each
    // row is the type.
    auto described = duck_exec::query_text_rows(con, "DESCRIBE data_rw");
    if (!described) return Err("DESCRIBE failed: " + described.message());
    std::vector<std::string> types;
    for (const TextRow& row : *described) types.push_back(row.size() > 1 ? row[1] : std::string());

    // Starts from a copy, so fields not set below carry over from the input.
    Dataset out = in;
    out.column_names = names;
    out.rows.clear();
    out.rows.push_back(names);
    // out.rows already holds the header, so the loop ends at kWindowRows rows in all. The
    // remaining rows are reached through the source.
    for (size_t r = first; r < in.rows.size() && out.rows.size() <= kWindowDataRows; ++r) out.rows.push_back(in.rows[r]);
    out.column_types = types;
    out.column_kinds.clear();
    for (const std::string& t : types) out.column_kinds.push_back(ColumnKind::from_type_name(t));
    // Has to be read before the snapshot is moved into the source below, since the move leaves its
    // path empty.
    out.source_path = snapshot->path();
    out.total_rows = data_rows + 1;
    out.first_window_row = 0;
    out.data_view = true;
    // The session moves into the source here, so nothing after this line may use it.
    auto source = std::make_shared<LazySource>(select + " FROM data", names, std::move(*session), data_rows, true);
    source->adopt_temp_file(std::move(*snapshot));
    out.lazy_source = std::move(source);
    return out;
}

platform::Result<Dataset> to_memory(const Dataset& in, const std::vector<std::string>& extra_columns) {
    // Only a set with neither the view flag nor a source is already in memory; one that has a
    // source is read through it.
    if (!in.data_view && !in.lazy_source) return in;
    if (!in.lazy_source) return Err("DataView sheet has no LazySource \u2014 cannot convert.");
    // A file bounds what is read; without one, the row count does.
    std::error_code ec;
    std::optional<uint64_t> size;
    if (in.source_path) {
        const auto bytes = std::filesystem::file_size(*in.source_path, ec);
        // When the size can't be read, it stays unset and the row cap applies instead.
        if (!ec) size = bytes;
    }
    if (size) {
        // A file of exactly 64 MiB still passes; one byte more is refused.
        if (*size > kMemoryFileCap)
            return Err(fmt::format("File is {:.1f} GB \u2014 too large to load into memory (limit {} MB). Raise the "
                                   "threshold in Settings \u2192 Performance if you have sufficient RAM.",
                                   static_cast<double>(*size) / static_cast<double>(1ull << 30),
                                   kMemoryFileCap / (1024 * 1024)));
    } else {
        // With a row filter all data rows are counted, as the hidden ones are fetched too.
        // Otherwise total_rows includes the header, so one is taken off, with 0 kept from
        // wrapping.
        const uint64_t rows = in.lazy_source->row_filter() ? in.lazy_source->all_data_rows()
                              : in.total_rows == 0                ? 0
                                                                  : in.total_rows - 1;
        if (rows > kMemoryRowCap)
            return Err(fmt::format("Sheet has {} rows; loading into memory is capped at {} for safety. Filter the data "
                                   "first or keep DataView mode.",
                                   rows, kMemoryRowCap));
    }
    auto all = in.lazy_source->fetch_all_rows(false, extra_columns);
    if (!all) return Err(all.message());
    Dataset out = in;
    out.rows.clear();
    out.rows.reserve(all->size() + 1);
    // Row 0 holds the column names alone, with none for the extra columns, so data rows can be
    // wider than it.
    out.rows.push_back(in.lazy_source->header_names());
    for (TextRow& row : *all) out.rows.push_back(std::move(row));
    out.total_rows = out.rows.size();
    out.first_window_row = 0;
    // Lets go of the source in the copy only; the input set still has its own.
    out.lazy_source.reset();
    out.data_view = false;
    return out;
}

}  // namespace datatable
