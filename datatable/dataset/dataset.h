// A sheet's data: the Dataset record (rows as texts, columns, widths, DuckDB
// types and kinds, origin) and, for a Data View, its LazySource: the data
// set's own in-memory DuckDB database holding the view `data` (and, once
// materialised, the table `data_rw`), from which rows are read on demand.
// Also the loading of CSV, JSON, JSON Lines and Parquet files into a data set
// and the statements that run on a source.
#pragma once

#include "datatable/dataset/duck_exec.h"
#include "datatable/dataset/temp_files.h"
#include "platform/core/result.h"
#include "sheetcore/dates.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace datatable {

using sheetcore::ColumnKind;

// The sort the user chose for a Data View.
struct SortSpec {
    std::string column;
    bool ascending = true;
    // A text column: the texts that read as numbers come first, by value,
    // then the others by their text (the order of a sort in memory).
    bool numbers_first = false;

    friend bool operator==(const SortSpec&, const SortSpec&) = default;
};

// The size summary of a sheet, for the status bar and the mode switch.
struct SheetExtent {
    std::optional<std::string> source_path;
    uint64_t data_rows = 0;
    uint64_t columns = 0;
    bool data_view = false;
    // data_rows is a Data View's estimate until its rows are counted.
    bool rows_estimated = false;

    friend bool operator==(const SheetExtent&, const SheetExtent&) = default;
};

// Copies the relation into the writable table `data_rw` and re-creates the
// view `data` over it, in one transaction, so that a failure leaves the view
// over the source as it was.
inline constexpr const char* kMaterializeBatch =
    "BEGIN TRANSACTION; CREATE TABLE data_rw AS SELECT * FROM data; "
    "DROP VIEW data; CREATE VIEW data AS SELECT * FROM data_rw; COMMIT;";

// Runs kMaterializeBatch on `con` (under its owner's connection lock) with
// DuckDB's memory capped by the column count and its threads capped, and
// once more without the caps when the capped copy fails; the settings come
// back as they were either way. `op` heads the WARN of a retry.
platform::Result<void> copy_into_data_rw(duckdb_connection con, size_t column_count, std::string_view op);

// Rows of a Data View window and constants of its geometry.
inline constexpr uint64_t kWindowRows = 10'000;

// The DuckDB side of a Data View data set. Every use of the connection holds
// the connection lock for the whole statement or fetch; the sort has a lock
// of its own. Lives as long as the last data set or task holding it; its
// database and its temporary files go with it.
class LazySource {
public:
    // `column_names` are the relation's own names, which statements use;
    // `header_names` are the texts of the header row when they differ (a file
    // read without a header shows "col1", "col2", ...).
    LazySource(std::string base_query, std::vector<std::string> column_names, duck_exec::Session session,
               uint64_t total_data_rows, bool materialized, std::vector<std::string> header_names = {});
    LazySource(const LazySource&) = delete;
    LazySource& operator=(const LazySource&) = delete;
    // Stops a background copy still running and waits for it.
    ~LazySource();

    // A select over `data` yielding the data rows in stored order, one
    // VARCHAR column per data-set column, each aliased by its own name.
    const std::string& base_query() const { return base_query_; }
    const std::vector<std::string>& column_names() const { return column_names_; }
    const std::vector<std::string>& header_names() const {
        return header_names_.empty() ? column_names_ : header_names_;
    }
    uint64_t column_count() const { return column_names_.size(); }
    // The data rows the source yields: all of them, or those passing the
    // row filter while one is set. Until the rows are counted, the
    // estimate the source was opened with (row_count_exact says which).
    uint64_t total_data_rows() const;
    bool row_count_exact() const;
    // The data rows of the relation, the row filter aside (an estimate
    // until counted, as total_data_rows).
    uint64_t all_data_rows() const;
    // Marks the row count as an estimate, to be counted later (count_rows).
    // For the loader, before the source is shared.
    void set_estimated_rows(uint64_t estimate);
    // Counts the rows the source yields now, row filter included, on a
    // further connection, so that window reads go on meanwhile. The count
    // becomes total_data_rows() (exact) unless the row filter changed while
    // it ran.
    platform::Result<uint64_t> count_rows();
    // Each column's longest text (in characters) over the relation's first
    // `row_limit` rows, row filter aside, on a further connection like the
    // count: the widths a data set loaded with its first window's alone
    // widen to.
    platform::Result<std::vector<uint64_t>> longest_texts(uint64_t row_limit);
    // total_data_rows() once exact, counting first when it is not.
    platform::Result<uint64_t> exact_data_rows();
    // A window read from data row `offset` that gave fewer rows than it
    // asked for (and at least one) ends the rows: while the count is an
    // estimate, offset + rows becomes the exact count. True when it did.
    bool settle_count_at_window_end(uint64_t offset, uint64_t asked, uint64_t rows);

    // The data lives in `data_rw` (rows have a stable rowid).
    bool materialized() const { return materialized_.load(); }

    std::optional<SortSpec> sort() const;
    void set_sort(std::optional<SortSpec> sort);

    // The base query, reading `data_rw` while materialised, restricted by
    // the row filter: the base every positional statement reads. The copy
    // may land between two reads of materialized(): a statement built of
    // several parts takes materialized() once and hands it to each.
    std::string source_query() const { return source_query(materialized()); }
    std::string source_query(bool materialized) const;

    // Restricts the rows to those the condition holds for (a WHERE text
    // over the relation's columns; none lifts it) and counts them again.
    // Without `count_now` the condition is only checked (prepared) and the
    // count stands for the unfiltered one until count_rows runs. On failure
    // the filter is as it was.
    platform::Result<void> set_row_filter(std::optional<std::string> condition, bool count_now = true);
    std::optional<std::string> row_filter() const;

    // A window statement bound ahead on the source's own connection: the
    // check of a condition set without `count_now` binds the first window
    // under it where it can, so that reading that window binds nothing
    // more. The next window read takes it, and runs it only when it is
    // the statement that read would bind on the same connection.
    struct PrimedWindow;
    void keep_primed_window(std::shared_ptr<PrimedWindow> primed) const;
    std::shared_ptr<PrimedWindow> take_primed_window() const;

    // " ORDER BY data."<column>" ASC|DESC" (data_rw and ", rowid" while
    // materialised) or the empty text without a sort.
    std::string order_by_clause() const { return order_by_clause(materialized()); }
    std::string order_by_clause(bool materialized) const;
    // A sorted view has no rowid to order its ties by: `query` (reading
    // " FROM data", a WHERE after it allowed) over the view's rows
    // numbered in scan order, followed by the ORDER BY that ends in that
    // number, so that a part of the rows cut by LIMIT and OFFSET is the one
    // the windows show. None for a materialised or unsorted source, or a
    // query of another shape.
    std::optional<std::string> in_view_order(std::string_view query) const;

    // Runs a statement text (one or several) under the connection lock.
    platform::Result<void> execute_batch(std::string_view sql);

    // Every data row in the current order, without the header row; with
    // `filtered` only those the row filter lets through. Each of
    // `extra_columns` (a select-list item over the relation's columns) adds
    // its text after the row's own cells, read in the same statement so it
    // lines up with its row; they need a base query that projects the
    // relation.
    platform::Result<std::vector<TextRow>> fetch_all_rows(bool filtered = true,
                                                          const std::vector<std::string>& extra_columns = {});

    // Runs `fn(duckdb_connection)` under the connection lock; for the code
    // that writes edits through to `data_rw`, aggregates and searches.
    template <class Fn>
    auto with_connection(Fn&& fn) {
        std::lock_guard<std::mutex> lock(connection_mutex_);
        return fn(session_.connection());
    }

    // Runs `fn(duckdb_connection)`, which returns a platform::Result, for
    // statements that read the relation and write nothing: aggregates,
    // searches, summaries, pivots, quick info. As with_connection, except
    // while `data` is still a view over CSV files alone: DuckDB fails
    // fatally on a malformed byte below the rows read so far when a
    // statement reads some of a CSV's columns, and such a failure
    // invalidates its database, after which every window, filter and sort
    // would fail. Those reads run on a database of their own that defines
    // the view alike; a failed read drops it and the next defines it again.
    // A failure to set it up comes back as fn's error with that message.
    template <class Fn>
    auto with_reading_connection(Fn&& fn) -> decltype(fn(duckdb_connection{})) {
        using Out = decltype(fn(duckdb_connection{}));
        if (!materialized()) {
            std::lock_guard<std::mutex> lock(apart_mutex_);
            platform::Result<duck_exec::Session*> apart = reading_apart();
            if (!apart) return Out(std::remove_cvref_t<decltype(std::declval<Out>().error())>{apart.message()});
            if (*apart) {
                Out result = fn((*apart)->connection());
                if (!result) drop_reading_apart();
                // The copy into data_rw may have landed while fn ran: a read
                // that then named data_rw failed on the database apart,
                // which has no such table, and is run again where it is.
                if (result || !materialized()) return result;
            }
        }
        return with_connection(std::forward<Fn>(fn));
    }

    // The statement that defined `data` over CSV files alone (a CREATE VIEW
    // data …), so that with_reading_connection can define it apart; set by
    // the loaders once the load is done. Without it reads stay on the data
    // set's connection.
    void set_csv_view(std::string statement);
    // That statement as it stands (padding may have changed it since the
    // load); empty for a source that is no view over a CSV file.
    std::string csv_view();

    // Interrupts the statement running on the connection (and on the
    // database a read runs on apart), from any thread and without the
    // connection lock (DuckDB allows that); the statement fails. A caller
    // must know which statement it interrupts.
    void interrupt();

    // Marks the data as copied into `data_rw`; call under with_connection.
    void set_materialized() { materialized_.store(true); }

    // Keeps a temporary file alive exactly as long as this source.
    void adopt_temp_file(TempFile file);

    // For a CSV read without padding: makes, on the data set's connection,
    // the reader over the same file that pads short lines with empty cells;
    // none when there is none. Set before the copy starts.
    using PaddedReader = std::function<std::optional<std::string>(duckdb_connection)>;
    void set_padded_reader(PaddedReader make);
    // When `message` is DuckDB's about a line with fewer or more cells than
    // the file's columns, while the rows are not yet copied: defines `data`
    // again (once) over the padded reader, where it gives the same columns.
    // True when `data` is padded, so that the failed reading may be tried
    // again.
    bool pad_short_lines(std::string_view message);

    // Copies the relation into `data_rw` in the background, on a second
    // connection to the same database, under the load's memory and thread
    // caps and in scan order, so every row keeps its position. Reads use
    // `data` meanwhile. When the copy has committed, under the connection
    // lock, `data` is re-created over `data_rw`, the materialised flag is
    // set and copy_epoch raised. A failed copy leaves `data` the view and
    // the flag unset, and logs a WARN. `before_switch` runs on the copying
    // thread after a successful copy, before the switch.
    void start_background_copy(std::function<void()> before_switch = {});
    // Returns once no background copy runs. Not under the connection lock:
    // the copy's switch takes it.
    void wait_for_copy();
    bool copy_running() const;
    // Raised by the switch to `data_rw`: a window read before it is stale.
    uint64_t copy_epoch() const { return copy_epoch_.load(); }

private:
    void run_background_copy(std::function<void()> before_switch);

    const std::string base_query_;
    const std::vector<std::string> column_names_;
    const std::vector<std::string> header_names_;
    std::atomic<bool> materialized_;

    mutable std::mutex sort_mutex_;
    std::optional<SortSpec> sort_;
    // Under sort_mutex_ as well: the rows of the relation, the row filter
    // and the rows passing it, whether the count in force is exact, and the
    // filter's generation (raised by every change of the filter).
    uint64_t total_data_rows_ = 0;
    std::optional<std::string> row_filter_;
    uint64_t filtered_rows_ = 0;
    bool total_exact_ = true;
    bool filtered_exact_ = true;
    uint64_t filter_generation_ = 0;

    // Declared before the session so that the files outlive the database
    // that may still read them while it closes.
    std::vector<TempFile> temp_files_;
    std::mutex connection_mutex_;
    duck_exec::Session session_;
    // Declared after the session, whose connection it was bound on, so
    // that it goes first.
    mutable std::mutex primed_mutex_;
    mutable std::shared_ptr<PrimedWindow> primed_window_;

    // The database reads run on while `data` is a view over CSV files
    // (with_reading_connection). Under apart_mutex_, which is taken before
    // connection_mutex_; the pointer is also under apart_handle_mutex_ so
    // that interrupt can reach it while a read holds apart_mutex_.
    platform::Result<duck_exec::Session*> reading_apart();
    void drop_reading_apart();
    std::mutex apart_mutex_;
    mutable std::mutex apart_handle_mutex_;
    std::shared_ptr<duck_exec::Session> apart_;
    // csv_view_ as read once per definition of `data` (view_generation_ is
    // raised where it changes).
    std::string apart_view_;
    bool apart_checked_ = false;
    uint64_t apart_generation_ = 0;
    std::atomic<uint64_t> view_generation_{0};

    // Under connection_mutex_: the padded reader's maker until it is tried,
    // whether `data` reads through it, and set_csv_view's statement.
    PaddedReader padded_reader_;
    bool padded_ = false;
    std::string csv_view_;

    // The background copy: whether it runs, its connection (to interrupt
    // it when the source goes) and its thread.
    mutable std::mutex copy_mutex_;
    std::condition_variable copy_cv_;
    bool copy_running_ = false;
    bool closing_ = false;
    duckdb_connection copy_con_ = nullptr;
    std::atomic<uint64_t> copy_epoch_{0};
    std::thread copy_thread_;
};

// One sheet's data. Immutable once shared; changes build a new one.
struct Dataset {
    std::string name;
    // The headings the sheet takes over, one per column.
    std::vector<std::string> column_names;
    std::vector<float> column_widths;
    // Entry i is sheet row first_window_row + i; sheet row 0 is the header.
    std::vector<TextRow> rows;
    std::vector<std::string> column_types;
    std::vector<ColumnKind> column_kinds;
    std::optional<std::filesystem::path> source_path;
    // Data rows plus one for the header row.
    uint64_t total_rows = 0;
    uint64_t first_window_row = 0;
    // Sheet rows 0 .. n - 1 (the header row first) while the window starts
    // below them, so that frozen rows show their own records wherever the
    // view is scrolled; fetched with every window, empty while the window
    // starts at row 0.
    std::vector<TextRow> head_rows;
    std::shared_ptr<LazySource> lazy_source;
    bool data_view = false;
    // The widths fit the first window's rows; the longest texts of the rows
    // after it (up to kWidthScanRows) are measured once the sheet holds the
    // data set, and widen the columns when they land.
    bool widths_pending = false;

    // A data set of texts: widths 120, no types or kinds, no source.
    static Dataset from_rows(std::string name, std::vector<std::string> header, std::vector<TextRow> data_rows);
};

// Loads a CSV, JSON, JSONL/NDJSON or Parquet file (chosen by extension) into
// a fresh in-memory database. Files of at most `threshold` bytes load whole
// (Spreadsheet mode); larger ones become a Data View with its first window.
// A Parquet file's last columns, named in `dropped` in their order, are
// left out of the view (a file whose last columns they are not fails), for
// a file whose columns the sheet computes itself.
platform::Result<Dataset> load_file(const std::filesystem::path& path, uint64_t threshold,
                                    const std::vector<std::string>& dropped = {});

// The format option DuckDB's JSON readers take for a file, after the path
// (", format='...'", or nothing for its own detection): a JSON Lines file
// (`lines`) is read line by line. A file that begins with a UTF-8 byte
// order mark, as Windows programs write JSON, is read past the mark: an
// array of records as an array (detection took the marked array for one
// value and showed the whole file in a single cell), and a JSON Lines file
// as consecutive values (read line by line, the mark refused the file).
std::string json_format_option(const std::filesystem::path& path, bool lines);

// The second half of a load, for callers that created the view `data`
// themselves. Takes the session over: it ends inside the data set's source
// in DataView mode and is closed otherwise.
// A Data View's source is given `padded` (LazySource::set_padded_reader).
platform::Result<Dataset> load_file_materialize(const std::filesystem::path& path, duck_exec::Session session,
                                                uint64_t threshold, bool has_header, bool allow_materialize,
                                                LazySource::PaddedReader padded = {});

// The rows of one window: `limit` rows from data row `offset` in the
// source's current order. Every failure gives an empty list.
std::vector<TextRow> fetch_window_task(const std::shared_ptr<LazySource>& source, uint64_t offset,
                                       uint64_t limit);

// Why a window statement failed: DuckDB's message, whether preparing it
// failed (else running or reading it), and the statement itself.
struct WindowQueryError {
    std::string message;
    bool at_prepare = false;
    std::string sql;
};

// What a window statement selects: the data set's columns (as the base
// query casts them), then each of `extra_columns`, SQL expressions over the
// relation's own typed columns, as further cells of every row. Without
// `with_rows` only the extra columns. Every row of the result is the same
// record in the same position as in the plain window.
struct WindowSelect {
    bool with_rows = true;
    std::vector<std::string> extra_columns;
};

// `limit` rows from data row `offset` in the source's current order (its
// sort, row filter and rowid tie-breaker), selecting what `select` asks
// for. The caller holds the source's connection lock (with_connection).
platform::Result<std::vector<TextRow>, WindowQueryError> fetch_window_rows(duckdb_connection con,
                                                                           const LazySource& source,
                                                                           uint64_t offset, uint64_t limit,
                                                                           const WindowSelect& select);

// The width in pixels of each column over the texts of `rows` and the column
// letters: characters × 7 + 24, within 48 and 320.
std::vector<float> column_widths_for(size_t columns, const std::vector<TextRow>& rows, size_t sample_rows);

// The rows a file's longest texts are looked for in when it opens.
inline constexpr uint64_t kWidthScanRows = 100'000;

// The longest text (in characters) of each of the text columns `names` of
// the relation `select` over its first `row_limit` rows: one aggregate
// query, `max(length(...))` of every column. 0 for a column of NULLs.
platform::Result<std::vector<uint64_t>> longest_column_texts(duckdb_connection con, std::string_view select,
                                                             const std::vector<std::string>& names,
                                                             uint64_t row_limit);

// Each width raised to fit its column's longest text by the rule of
// column_widths_for (characters × 7 + 24, within 48 and 320); none is
// narrowed.
void widen_to_longest(std::vector<float>& widths, const std::vector<uint64_t>& longest);

// `sql` with every unquoted "FROM data" (not followed by an identifier
// character) read as "FROM data_rw".
std::string read_from_data_rw(std::string_view sql);

// The path as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace datatable
