// Data sets and their DuckDB sources: loading files, reading rows as texts,
// statements and window fetches on a source.
#include "datatable/dataset/dataset.h"
#include "datatable/dataset/data_link.h"
#include "datatable/dataset/reader_path.h"

#include "datatable/dataset/kind_inference.h"
#include "datatable/dataset/text_table.h"
#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "platform/duckdb/duck.h"
#include "sheetcore/ascii.h"
#include "sheetcore/color.h"

#include <fmt/format.h>

#include <tbb/task_arena.h>
#include <tbb/task_group.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cwctype>
#include <fstream>
#include <limits>
#include <locale.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace datatable {

namespace {

constexpr const char* kLogTarget = "datatable::dataset";
constexpr uint64_t kMaterializeLimit = 1'073'741'824;  // 1 GiB
constexpr uint64_t kProbeRows = 10'000;
constexpr uint64_t kFirstWindowDataRows = 9'999;
// DuckDB's buffer memory while a file is copied into data_rw: a base and an
// allowance per column (a table of a few hundred text columns needs about a
// gigabyte), and the most threads the copy runs on. More threads load little
// faster and hold more rows in flight.
constexpr uint64_t kCopyMemoryBaseMb = 256;
constexpr uint64_t kCopyMemoryPerColumnMb = 4;
constexpr uint64_t kCopyMaxThreads = 8;

using duck_exec::read_setting;
using duck_exec::restore_setting;
using duck_exec::swap_setting;
using platform::duck::quote_identifier;
using platform::duck::quote_literal;

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when invalid.
size_t utf8_sequence(std::string_view s, size_t i, char32_t& cp) {
    auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        len = 2, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4, cp = b0 & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}


// Full Unicode lower-casing through the C library's UTF-8 locale tables.
std::string unicode_lower(std::string_view s) {
    static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    std::string out;
    char32_t cp = 0;
    for (size_t i = 0; i < s.size();) {
        size_t n = utf8_sequence(s, i, cp);
        if (n == 0) return std::string(s);  // callers pass valid UTF-8 only
        char32_t lower = cp;
        if (cp < 0x80) {
            if (cp >= 'A' && cp <= 'Z') lower = cp - 'A' + 'a';
        } else if (utf8) {
            lower = static_cast<char32_t>(towlower_l(static_cast<wint_t>(cp), utf8));
        }
        platform::append_utf8(out, lower);
        i += n;
    }
    return out;
}

size_t char_count(std::string_view s) { return text_chars(s); }

// The extension of the final path component, lower-cased; none for "..",
// for a name whose only point is its first character, for a name without a
// point and for an extension that is not valid UTF-8.
std::optional<std::string> file_extension(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name == "..") return std::nullopt;
    size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return std::nullopt;
    std::string ext = name.substr(dot + 1);
    if (!platform::utf8_valid(ext)) return std::nullopt;
    return unicode_lower(ext);
}

std::string dataset_name(const std::filesystem::path& path) {
    std::string name = path.filename().string();
    if (name.empty() || !platform::utf8_valid(name)) return "dataset";
    return name;
}

bool is_identifier_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           (static_cast<unsigned char>(c) >= 0x80);
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

// The statement that defines the view `data` when it reads nothing of its
// database but files (the database holds no table and no other view), so
// that a database of its own can define it alike; none otherwise.
std::optional<std::string> self_contained_view(duckdb_connection con) {
    auto rows = duck_exec::query_text_rows(
        con,
        "SELECT sql, CAST((SELECT count(*) FROM duckdb_tables() WHERE database_name = current_database()) + "
        "(SELECT count(*) FROM duckdb_views() WHERE database_name = current_database() AND NOT internal AND "
        "view_name <> 'data') AS VARCHAR) FROM duckdb_views() WHERE database_name = current_database() AND "
        "schema_name = current_schema() AND view_name = 'data' AND NOT internal");
    if (!rows || rows->size() != 1 || rows->front().size() != 2) return std::nullopt;
    const TextRow& row = rows->front();
    if (row[0].rfind("CREATE VIEW", 0) != 0 || row[1] != "0") return std::nullopt;
    return row[0];
}

// Runs a scan of the whole relation (`scan`, given a connection) where a
// fatal error of DuckDB cannot reach the data set's database: such an error
// (malformed input below the rows read so far can raise one) invalidates
// its database, and every later window, filter and sort would fail. While
// `data` is a view over files alone it is defined again in a database of
// its own for the scan; rows already copied into data_rw (the data set's
// own, edits included) are scanned on a further connection to `own`. The
// scan's result comes back as it is; a failure to set it up is headed by
// `op`.
template <class Fn>
auto scan_apart(LazySource& source, const duck_exec::Session& own, std::string_view op, Fn&& scan)
    -> decltype(scan(duckdb_connection{})) {
    const auto failed = [&](const std::string& message) { return platform::Err(std::string(op) + message); };
    std::optional<std::string> view = source.with_connection([&](duckdb_connection con) -> std::optional<std::string> {
        if (source.materialized()) return std::nullopt;
        return self_contained_view(con);
    });
    if (view) {
        auto apart = duck_exec::Session::open_in_memory();
        if (!apart) return failed(apart.message());
        if (auto defined = duck_exec::run_batch(apart->connection(), *view); !defined) return failed(defined.message());
        return scan(apart->connection());
    }
    auto con = own.connect_another();
    if (!con) return failed(con.message());
    auto result = scan(*con);
    duckdb_connection done = *con;
    duckdb_disconnect(&done);
    return result;
}

// The first window under `query` (the source's query with a new row
// filter) bound ahead for the read that follows; none where that read would
// not run it or DuckDB refuses it (defined with the window reads below).
std::shared_ptr<LazySource::PrimedWindow> dataset_prime_window(duckdb_connection con, const LazySource& source,
                                                               const std::string& query, uint64_t limit);

}  // namespace

// ---------------------------------------------------------------------------
// LazySource

LazySource::LazySource(std::string base_query, std::vector<std::string> column_names, duck_exec::Session session,
                       uint64_t total_data_rows, bool materialized, std::vector<std::string> header_names)
    : base_query_(std::move(base_query)),
      column_names_(std::move(column_names)),
      header_names_(std::move(header_names)),
      materialized_(materialized),
      total_data_rows_(total_data_rows),
      session_(std::move(session)) {}

std::optional<SortSpec> LazySource::sort() const {
    std::lock_guard<std::mutex> lock(sort_mutex_);
    return sort_;
}

void LazySource::set_sort(std::optional<SortSpec> sort) {
    std::lock_guard<std::mutex> lock(sort_mutex_);
    sort_ = std::move(sort);
}

std::string LazySource::source_query(bool materialized) const {
    std::string query = materialized ? read_from_data_rw(base_query_) : base_query_;
    if (auto condition = row_filter()) query += " WHERE " + *condition;
    return query;
}

uint64_t LazySource::total_data_rows() const {
    std::lock_guard<std::mutex> lock(sort_mutex_);
    return row_filter_ ? filtered_rows_ : total_data_rows_;
}

uint64_t LazySource::all_data_rows() const {
    std::lock_guard<std::mutex> lock(sort_mutex_);
    return total_data_rows_;
}

bool LazySource::row_count_exact() const {
    std::lock_guard<std::mutex> lock(sort_mutex_);
    return row_filter_ ? filtered_exact_ : total_exact_;
}

void LazySource::set_estimated_rows(uint64_t estimate) {
    std::lock_guard<std::mutex> lock(sort_mutex_);
    total_data_rows_ = estimate;
    total_exact_ = false;
}

platform::Result<duck_exec::Session*> LazySource::reading_apart() {
    const uint64_t generation = view_generation_.load();
    if (!apart_checked_ || apart_generation_ != generation) {
        drop_reading_apart();
        apart_view_ = with_connection([&](duckdb_connection) { return materialized() ? std::string() : csv_view_; });
        apart_checked_ = true;
        apart_generation_ = generation;
    }
    if (apart_view_.empty() || materialized()) {
        if (apart_) drop_reading_apart();
        return static_cast<duck_exec::Session*>(nullptr);
    }
    if (apart_) return apart_.get();
    auto opened = duck_exec::Session::open_in_memory();
    if (!opened) return platform::Err(opened.message());
    if (auto defined = duck_exec::run_batch(opened->connection(), apart_view_); !defined)
        return platform::Err(defined.message());
    auto session = std::make_shared<duck_exec::Session>(std::move(opened).value());
    std::lock_guard<std::mutex> lock(apart_handle_mutex_);
    apart_ = session;
    return session.get();
}

void LazySource::drop_reading_apart() {
    std::shared_ptr<duck_exec::Session> gone;
    std::lock_guard<std::mutex> lock(apart_handle_mutex_);
    gone = std::move(apart_);
}

void LazySource::set_csv_view(std::string statement) {
    {
        std::lock_guard<std::mutex> lock(connection_mutex_);
        csv_view_ = std::move(statement);
    }
    view_generation_.fetch_add(1);
}

std::string LazySource::csv_view() {
    std::lock_guard<std::mutex> lock(connection_mutex_);
    return csv_view_;
}

void LazySource::interrupt() {
    duckdb_interrupt(session_.connection());
    std::shared_ptr<duck_exec::Session> apart;
    {
        std::lock_guard<std::mutex> lock(apart_handle_mutex_);
        apart = apart_;
    }
    if (apart) duckdb_interrupt(apart->connection());
}

void LazySource::set_padded_reader(PaddedReader make) {
    std::lock_guard<std::mutex> lock(connection_mutex_);
    padded_reader_ = std::move(make);
}

bool LazySource::pad_short_lines(std::string_view message) {
    // DuckDB's words for a line whose cells are not the columns' number.
    if (message.find("Expected Number of Columns") == std::string_view::npos) return false;
    std::lock_guard<std::mutex> lock(connection_mutex_);
    if (padded_) return true;
    if (!padded_reader_ || materialized()) return false;
    const PaddedReader make = std::move(padded_reader_);
    padded_reader_ = nullptr;  // tried once
    duckdb_connection con = session_.connection();
    const std::optional<std::string> reader = make(con);
    if (!reader) return false;
    if (!duck_exec::run_batch(con, "BEGIN TRANSACTION; CREATE OR REPLACE VIEW data AS SELECT * FROM " + *reader))
        return (void)duck_exec::run_batch(con, "ROLLBACK"), false;
    // Every statement names the columns the view had: the padded reading
    // stands in only where it has the same.
    auto bound = duck_exec::Prepared::prepare(con, "SELECT * FROM data LIMIT 0");
    if (!bound || bound->column_names() != column_names_ || !duck_exec::run_batch(con, "COMMIT")) {
        (void)duck_exec::run_batch(con, "ROLLBACK");
        return false;
    }
    VX_LOG_WARN(kLogTarget, "[load_file] a line past the sniffed sample has another number of cells, reading the "
                            "file padded: {}", message);
    padded_ = true;
    if (!csv_view_.empty()) csv_view_ = "CREATE VIEW data AS SELECT * FROM " + *reader;
    view_generation_.fetch_add(1);
    return true;
}

platform::Result<uint64_t> LazySource::count_rows() {
    std::optional<std::string> condition;
    uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> lock(sort_mutex_);
        condition = row_filter_;
        generation = filter_generation_;
    }
    // `data` is the view over the file or, once copied, over data_rw: the
    // same rows either way.
    std::string sql = "SELECT CAST(count(*) AS BIGINT) FROM data";
    if (condition) sql += " WHERE " + *condition;
    const auto counting = [&](duckdb_connection con) -> platform::Result<int64_t> {
        auto prepared = duck_exec::Prepared::prepare(con, sql);
        if (!prepared) return platform::Err("count_rows: " + prepared.message());
        auto counted = prepared->first_int64();
        if (!counted) return platform::Err("count_rows: " + counted.message());
        return counted;
    };
    auto count = scan_apart(*this, session_, "count_rows: ", counting);
    if (!count && pad_short_lines(count.message())) count = scan_apart(*this, session_, "count_rows: ", counting);
    if (!count) return count.error();
    const uint64_t rows = static_cast<uint64_t>(std::max<int64_t>(*count, 0));
    std::lock_guard<std::mutex> lock(sort_mutex_);
    if (generation == filter_generation_) {
        if (row_filter_) {
            filtered_rows_ = rows;
            filtered_exact_ = true;
        } else {
            total_data_rows_ = rows;
            total_exact_ = true;
        }
    }
    return rows;
}

platform::Result<std::vector<uint64_t>> LazySource::longest_texts(uint64_t row_limit) {
    const auto measuring = [&](duckdb_connection con) {
        return longest_column_texts(con, base_query_, column_names_, row_limit);
    };
    auto longest = scan_apart(*this, session_, "Column widths: ", measuring);
    if (!longest && pad_short_lines(longest.message())) longest = scan_apart(*this, session_, "Column widths: ", measuring);
    return longest;
}

bool LazySource::settle_count_at_window_end(uint64_t offset, uint64_t asked, uint64_t rows) {
    if (rows == 0 || rows >= asked) return false;
    std::lock_guard<std::mutex> lock(sort_mutex_);
    if (row_filter_ ? filtered_exact_ : total_exact_) return false;
    if (row_filter_) {
        filtered_rows_ = offset + rows;
        filtered_exact_ = true;
    } else {
        total_data_rows_ = offset + rows;
        total_exact_ = true;
    }
    return true;
}

platform::Result<uint64_t> LazySource::exact_data_rows() {
    if (row_count_exact()) return total_data_rows();
    return count_rows();
}

std::optional<std::string> LazySource::row_filter() const {
    std::lock_guard<std::mutex> lock(sort_mutex_);
    return row_filter_;
}

platform::Result<void> LazySource::set_row_filter(std::optional<std::string> condition, bool count_now) {
    uint64_t count = 0;
    if (condition) {
        const std::string base = materialized() ? read_from_data_rw(base_query_) : base_query_;
        const std::string sql = "SELECT CAST(count(*) AS VARCHAR) FROM (" + base + " WHERE " + *condition +
                                ") AS vx_filtered";
        auto rows = with_connection([&](duckdb_connection con) -> platform::Result<std::vector<TextRow>> {
            if (!count_now) {
                // Binding a statement checks the condition without reading
                // a row: the first window's where the window read that
                // follows can run it, the count's otherwise (whose message
                // a refused condition reports).
                if (!materialized() && !sort()) {
                    uint64_t all = 0;
                    {
                        std::lock_guard<std::mutex> lock(sort_mutex_);
                        all = total_data_rows_;
                    }
                    const uint64_t limit = window_bounds(0, all + 1).limit;
                    if (auto primed = dataset_prime_window(con, *this, base + " WHERE " + *condition, limit)) {
                        keep_primed_window(std::move(primed));
                        return std::vector<TextRow>{};
                    }
                }
                auto prepared = duck_exec::Prepared::prepare(con, sql);
                if (!prepared) return platform::Err(prepared.message());
                return std::vector<TextRow>{};
            }
            return duck_exec::query_text_rows(con, sql);
        });
        if (!rows) return platform::Err("set_row_filter: " + rows.message());
        if (count_now) {
            if (rows->empty() || rows->front().empty()) return platform::Err("set_row_filter: no count came back");
            count = std::strtoull(rows->front()[0].c_str(), nullptr, 10);
        }
    }
    std::lock_guard<std::mutex> lock(sort_mutex_);
    ++filter_generation_;
    row_filter_ = std::move(condition);
    // Without a filter the relation's own count (or its estimate) is in
    // force again; an uncounted filter stands for at most as many rows.
    filtered_rows_ = count_now ? count : total_data_rows_;
    filtered_exact_ = count_now;
    return platform::Ok();
}

namespace {

// One key of an ORDER BY. NULLs sort last unless `nulls_first`.
struct OrderKey {
    std::string expr;
    bool ascending = true;
    bool nulls_first = false;
};

// The ORDER BY text over sort keys and an optional tie-breaker. `reversed`
// gives the exact reverse order (every key and the tie-breaker flipped,
// NULLs with them).
std::string order_by_keys(const std::vector<OrderKey>& keys, bool reversed, std::string_view tie) {
    std::string out = " ORDER BY ";
    for (size_t i = 0; i < keys.size(); ++i) {
        const OrderKey& k = keys[i];
        const bool ascending = reversed ? !k.ascending : k.ascending;
        const bool nulls_first = reversed ? !k.nulls_first : k.nulls_first;
        if (i) out += ", ";
        out += k.expr;
        out += ascending ? " ASC" : " DESC";
        if (nulls_first) out += " NULLS FIRST";
        else if (reversed) out += " NULLS LAST";
    }
    if (!tie.empty()) {
        out += ", ";
        out += tie;
        if (reversed) out += " DESC";
    }
    return out;
}

// The keys of a sort over a column expression. A text column with
// numbers_first ranks its texts as a sort in memory does: the whole texts
// that are decimal literals (no white space around them) by value, then the
// dates and date-times (starting with their year's digits and a "-") by
// time, then
// the other texts byte by byte, and the blanks (NULL or empty) last;
// descending is the exact reverse, blanks first. After the rank come the
// value, the time (for texts that are no number) and the text. The time is
// the instant in microseconds: a date-time written with an offset from UTC
// ("+02:00", "+0200" or "+02" after its seconds) is that much earlier, as in
// memory; DuckDB's cast to TIMESTAMP alone would drop the offset.
std::vector<OrderKey> sort_keys(const SortSpec& spec, const std::string& column) {
    // Blanks go last in an ascending sort and first in a descending one, as
    // in memory and as a text column's: a typed column's NULLs alike.
    const bool nulls_first = !spec.ascending;
    if (!spec.numbers_first) return {{column, spec.ascending, nulls_first}};
    // The keys read the column's text, whatever its type.
    const std::string text = "CAST(" + column + " AS VARCHAR)";
    const std::string number = "TRY_CAST(" + text + " AS DOUBLE)";
    const std::string time = "TRY_CAST(" + text + " AS TIMESTAMP)";
    const std::string blank = "(" + text + " IS NULL OR " + text + " = '')";
    // The whole text a decimal literal, as memory reads one: DuckDB's cast
    // alone also takes white space around it, "_" between digits.
    const std::string is_number =
        "regexp_full_match(" + text +
        ", '[+-]?((([0-9]+[.]?[0-9]*)|([.][0-9]+))([eE][+-]?[0-9]+)?|[iI][nN][fF]([iI][nN][iI][tT][yY])?|[nN][aA][nN])')";
    // As memory reads a date: its parts joined by "-" (DuckDB also takes
    // "2024/01/05" and "2024 01 05"), and no hour 24 (DuckDB's next
    // midnight).
    const std::string is_time = "(length(" + text + ") >= 8 AND regexp_matches(" + text +
                                ", '^[0-9]+-') AND NOT regexp_matches(" + text + ", '^[0-9]+-[0-9]+-[0-9]+[Tt ]24') AND " +
                                time + " IS NOT NULL)";
    const std::string rank = "CASE WHEN " + blank + " THEN 4 WHEN " + is_number + " THEN CASE WHEN isnan(" + number +
                             ") THEN 1 ELSE 0 END WHEN " + is_time + " THEN 2 ELSE 3 END";
    // The offset as memory reads it after the seconds: +hh:mm, +hhmm or +hh
    // (as DuckDB and PostgreSQL write a zoned time stamp, "+02").
    const std::string offset_part = "regexp_extract(" + text + ", '([+-])([0-9]{2}):?([0-9]{2})?$', ";
    const std::string offset_seconds =
        "CASE WHEN regexp_matches(" + text + ", ':[0-9]{2}(\\.[0-9]+)?[+-][0-9]{2}(:?[0-9]{2})?$') THEN (CASE WHEN " +
        offset_part + "1) = '-' THEN -1 ELSE 1 END) * (CAST(" + offset_part + "2) AS BIGINT) * 3600 + COALESCE(TRY_CAST(" +
        offset_part + "3) AS BIGINT), 0) * 60) ELSE 0 END";
    // Each key holds only for its own rank ("epoch" is a TIMESTAMP to
    // DuckDB, "1_000" a DOUBLE, both texts in memory). Only the other texts
    // are ordered by their text: equal numbers ("1" and "1.0"), NaNs, equal
    // instants and blanks tie, and the tie-breaker keeps their order, as in
    // memory.
    const std::string by_number = "CASE WHEN " + is_number + " THEN " + number + " END";
    const std::string by_time =
        "CASE WHEN " + rank + " = 2 THEN epoch_us(" + time + ") - " + offset_seconds + " * 1000000 END";
    const std::string by_text = "CASE WHEN " + rank + " = 3 THEN " + text + " END";
    return {{rank, spec.ascending, false},
            {by_number, spec.ascending, nulls_first},
            {by_time, spec.ascending, nulls_first},
            {by_text, spec.ascending, nulls_first}};
}

std::string order_by_text(const SortSpec& spec, const std::string& column, bool reversed, std::string_view tie) {
    return order_by_keys(sort_keys(spec, column), reversed, tie);
}

// The ORDER BY text of a sort. Qualified by the relation: the base query
// aliases each text cast with the column's own name, and an unqualified name
// would sort those texts instead of the typed column. Ties of a materialised
// source follow rowid.
std::string order_by_for(const std::optional<SortSpec>& spec, bool materialized, bool reversed) {
    if (!spec) return {};
    const char* relation = materialized ? "data_rw" : "data";
    return order_by_text(*spec, std::string(relation) + "." + quote_identifier(spec->column), reversed,
                         materialized ? "rowid" : "");
}

constexpr uint64_t kTopNHeapRows = 250'000;

// Lowers DuckDB's thread count to at most `most`; returns the previous
// setting to restore, or none when it was not changed.
std::optional<std::string> cap_threads(duckdb_connection con, uint64_t most) {
    std::optional<std::string> current = read_setting(con, "threads");
    if (!current) return std::nullopt;
    char* end = nullptr;
    unsigned long long threads = std::strtoull(current->c_str(), &end, 10);
    if (end == current->c_str() || threads <= most) return std::nullopt;
    return swap_setting(con, "threads", std::to_string(most));
}

// Adds "top_n" to the connection's disabled optimizers; returns the previous
// setting to restore, or none when it could not be changed.
std::optional<std::string> disable_top_n(duckdb_connection con) {
    std::optional<std::string> previous = read_setting(con, "disabled_optimizers");
    if (!previous) return std::nullopt;
    return swap_setting(con, "disabled_optimizers", previous->empty() ? "top_n" : *previous + ",top_n");
}

// True when `text` holds an unquoted '*'.
bool has_unquoted_star(std::string_view text) {
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '*') {
            return true;
        }
    }
    return false;
}

// The names of the columns of a table or view, lower-cased (DuckDB matches
// names without regard to ASCII case).
std::optional<std::vector<std::string>> relation_columns(duckdb_connection con, std::string_view relation) {
    auto rows = duck_exec::query_text_rows(
        con, "SELECT column_name FROM duckdb_columns() WHERE database_name = current_database() AND "
             "schema_name = current_schema() AND table_name = " +
                 quote_literal(relation));
    if (!rows) return std::nullopt;
    std::vector<std::string> names;
    names.reserve(rows->size());
    for (TextRow& row : *rows) {
        if (row.empty()) continue;
        names.push_back(sheetcore::ascii_lowercase(row[0]));
    }
    return names;
}

// The select list of a window statement: the base query's own list
// ("SELECT ..." without its FROM) and the extra columns after it, or the
// extra columns alone.
std::string window_select_list(std::string base_list, const WindowSelect& select) {
    std::string list = select.with_rows ? std::move(base_list) : std::string("SELECT ");
    for (size_t i = 0; i < select.extra_columns.size(); ++i) {
        if (select.with_rows || i) list += ", ";
        list += select.extra_columns[i];
    }
    return list;
}

// The source query with its select list rewritten for `select`: the base
// query must be a projection ending in "FROM data" (data_rw while
// materialised); the row filter's WHERE follows as in source_query.
std::optional<std::string> window_source_query(const LazySource& source, bool materialized,
                                               const WindowSelect& select) {
    std::string query = source.source_query(materialized);
    if (select.with_rows && select.extra_columns.empty()) return query;
    const std::string base = materialized ? read_from_data_rw(source.base_query()) : source.base_query();
    const std::string tail = materialized ? " FROM data_rw" : " FROM data";
    if (base.rfind("SELECT ", 0) != 0 || base.size() < tail.size() ||
        base.compare(base.size() - tail.size(), tail.size(), tail) != 0 || query.rfind(base, 0) != 0) {
        return std::nullopt;
    }
    return window_select_list(base.substr(0, base.size() - tail.size()), select) + tail + query.substr(base.size());
}

// The name the view's rows are numbered under: the first of vx_row,
// vx_row_2, ... that names none of its columns.
template <class Taken>
std::string unused_row_id(const Taken& taken) {
    std::string id = "vx_row";
    for (int n = 2; taken(id); ++n) id = fmt::format("vx_row_{}", n);
    return id;
}

// The view's rows numbered in scan order, which DuckDB keeps, under the
// name `data` again.
std::string numbered_data(const std::string& quoted_id) {
    return fmt::format("(SELECT *, row_number() OVER () AS {} FROM data) AS data", quoted_id);
}

// A sorted window read in two steps, so that no sort holds whole rows:
// the first sorts only the key and a row identity and keeps the window's
// identities, the second reads the rows of those identities alone. The
// identity of a row of data_rw is its rowid; a view has none, so its rows
// are numbered in scan order, which DuckDB keeps (insertion order is
// preserved), and the number breaks ties. The row filter applies in the
// first step, after the numbering, so that a filtered view's ties keep
// their scan order too (DuckDB's sort alone keeps none, and windows read
// apart would then repeat some rows and miss others). Applies to a base
// query that is a projection of the relation (ending in "FROM data"); none
// otherwise, and none while a column of the relation has the identity's
// name.
std::optional<std::string> narrow_sort_window_sql(duckdb_connection con, const LazySource& source,
                                                  const SortSpec& sort, bool materialized, bool reversed,
                                                  uint64_t limit, uint64_t offset, const WindowSelect& select) {
    const std::string base = materialized ? read_from_data_rw(source.base_query()) : source.base_query();
    const std::string query = source.source_query(materialized);
    const std::string relation = materialized ? "data_rw" : "data";
    const std::string tail = " FROM " + relation;
    if (base.rfind("SELECT ", 0) != 0 || base.size() < tail.size() ||
        base.compare(base.size() - tail.size(), tail.size(), tail) != 0 || query.rfind(base, 0) != 0) {
        return std::nullopt;
    }
    // " WHERE <the row filter>", or nothing.
    const std::string where = query.substr(base.size());
    const std::string base_list = base.substr(0, base.size() - tail.size());
    const std::string select_list = window_select_list(base_list, select);
    auto columns = relation_columns(con, relation);
    if (!columns) return std::nullopt;
    const auto taken = [&](const std::string& name) {
        return std::find(columns->begin(), columns->end(), name) != columns->end();
    };
    const std::string key = relation + "." + quote_identifier(sort.column);

    if (materialized) {
        if (taken("rowid")) return std::nullopt;  // rowid would name that column
        return fmt::format(
            "WITH vx_window AS (SELECT rowid AS vx_row FROM data_rw{}{} LIMIT {} OFFSET {}) "
            "{} FROM data_rw WHERE rowid IN (SELECT vx_row FROM vx_window){}",
            where, order_by_text(sort, key, reversed, "rowid"), limit, offset, select_list,
            order_by_text(sort, key, false, "rowid"));
    }
    // The numbered relation adds a column to the rows a star would select.
    if (has_unquoted_star(base_list)) return std::nullopt;
    const std::string quoted_id = quote_identifier(unused_row_id(taken));
    const std::string numbered = numbered_data(quoted_id);
    if (!where.empty()) {
        return fmt::format(
            "WITH vx_window AS (SELECT {} AS vx_row FROM {}{}{} LIMIT {} OFFSET {}) "
            "{} FROM {} WHERE {} IN (SELECT vx_row FROM vx_window){}",
            quoted_id, numbered, where, order_by_text(sort, key, reversed, quoted_id), limit, offset, select_list,
            numbered, quoted_id, order_by_text(sort, key, false, quoted_id));
    }
    return fmt::format(
        "WITH vx_window AS (SELECT vx_row FROM (SELECT {} AS vx_key, row_number() OVER () AS vx_row FROM data) "
        "AS vx_keys{} LIMIT {} OFFSET {}) "
        "{} FROM {} WHERE {} IN (SELECT vx_row FROM vx_window){}",
        key, order_by_text(sort, "vx_key", reversed, "vx_row"), limit, offset, select_list, numbered, quoted_id,
        order_by_text(sort, key, false, quoted_id));
}

}  // namespace

std::string LazySource::order_by_clause(bool materialized) const { return order_by_for(sort(), materialized, false); }

std::optional<std::string> LazySource::in_view_order(std::string_view query) const {
    const std::optional<SortSpec> spec = sort();
    if (!spec || materialized()) return std::nullopt;
    // The first " FROM data" outside quotes: a quoted name or a filter's
    // text may hold those words too.
    constexpr std::string_view kFrom = " FROM data";
    size_t at = std::string_view::npos;
    char quote = 0;
    for (size_t i = 0; i < query.size() && at == std::string_view::npos; ++i) {
        const char c = query[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (query.compare(i, kFrom.size(), kFrom) == 0 &&
                   (i + kFrom.size() == query.size() || !is_identifier_char(query[i + kFrom.size()]))) {
            at = i;
        }
    }
    if (at == std::string_view::npos) return std::nullopt;
    const std::string_view rest = query.substr(at + kFrom.size());
    if (!rest.empty() && rest.rfind(" WHERE ", 0) != 0) return std::nullopt;
    // The number is no column of the rows read: a star leaves it out.
    std::string list(query.substr(0, at));
    const bool star = list == "SELECT *";
    if (!star && has_unquoted_star(list)) return std::nullopt;
    const auto taken = [&](const std::string& name) {
        return std::any_of(column_names_.begin(), column_names_.end(),
                           [&](const std::string& c) { return sheetcore::ascii_lowercase(c) == name; });
    };
    const std::string quoted_id = quote_identifier(unused_row_id(taken));
    if (star) list += " EXCLUDE (" + quoted_id + ")";
    return fmt::format("{} FROM {}{}{}", list, numbered_data(quoted_id), rest,
                       order_by_text(*spec, "data." + quote_identifier(spec->column), false, quoted_id));
}

platform::Result<void> LazySource::execute_batch(std::string_view sql) {
    auto done = with_connection([&](duckdb_connection con) { return duck_exec::run_batch(con, sql); });
    if (!done) return platform::Err(fmt::format("execute_batch failed: {} -- sql: {}", done.message(), sql));
    return platform::Ok();
}

platform::Result<std::vector<TextRow>> LazySource::fetch_all_rows(bool filtered,
                                                                  const std::vector<std::string>& extra_columns) {
    std::lock_guard<std::mutex> lock(connection_mutex_);
    std::string base = materialized() ? read_from_data_rw(base_query_) : base_query_;
    if (!extra_columns.empty()) {
        const std::string tail = materialized() ? " FROM data_rw" : " FROM data";
        if (base.rfind("SELECT ", 0) != 0 || base.size() < tail.size() ||
            base.compare(base.size() - tail.size(), tail.size(), tail) != 0)
            return platform::Err("fetch_all_rows: the base query is not a projection of the relation");
        base = window_select_list(base.substr(0, base.size() - tail.size()), WindowSelect{true, extra_columns}) + tail;
    }
    if (filtered)
        if (auto condition = row_filter()) base += " WHERE " + *condition;
    // A sorted view's ties in the order its windows show them.
    std::optional<std::string> in_order = in_view_order(base);
    std::string sql = in_order ? std::move(*in_order) : base + order_by_clause();
    return duck_exec::query_text_rows(session_.connection(), sql);
}

void LazySource::adopt_temp_file(TempFile file) {
    std::lock_guard<std::mutex> lock(connection_mutex_);
    temp_files_.push_back(std::move(file));
}

namespace {

// The text DuckDB's CAST(x AS VARCHAR) gives a DOUBLE: the shortest digits
// that read back as x, fixed-point for decimal exponents -5 to 15 (with
// ".0" when whole), otherwise d.ddde±XX; "inf", "-inf", "nan", "-nan".
void dataset_double_text(double x, std::string& out) {
    out.clear();
    if (std::isnan(x)) {
        out = std::signbit(x) ? "-nan" : "nan";
        return;
    }
    if (std::isinf(x)) {
        out = x < 0 ? "-inf" : "inf";
        return;
    }
    char buf[40];
    const auto written = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(written.ptr - buf));
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    // sci is d[.ddd]e±XX.
    const size_t e = sci.find('e');
    char digits[24];
    size_t n = 0;
    digits[n++] = sci[0];
    for (size_t i = 2; i < e; ++i) digits[n++] = sci[i];
    int exponent = 0;
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
    const int point = exponent + 1;  // digits before the decimal point
    const std::string_view all(digits, n);
    if (point > -4 && point <= 16) {
        if (point <= 0) {
            out += "0.";
            out.append(static_cast<size_t>(-point), '0');
            out += all;
        } else if (static_cast<size_t>(point) < n) {
            out += all.substr(0, static_cast<size_t>(point));
            out += '.';
            out += all.substr(static_cast<size_t>(point));
        } else {
            out += all;
            out.append(static_cast<size_t>(point) - n, '0');
            out += ".0";
        }
        return;
    }
    out += all[0];
    if (n > 1) {
        out += '.';
        out += all.substr(1);
    }
    out += exponent < 0 ? "e-" : "e+";
    const int magnitude = std::abs(exponent);
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
}

// The column types whose values the windows read as they are and write
// DuckDB's own texts for (its cast to VARCHAR costs more): numbers, flags,
// dates and timestamps of microseconds.
bool dataset_reads_typed(duckdb_type id) {
    switch (id) {
    case DUCKDB_TYPE_DOUBLE:
    case DUCKDB_TYPE_BOOLEAN:
    case DUCKDB_TYPE_TINYINT:
    case DUCKDB_TYPE_SMALLINT:
    case DUCKDB_TYPE_INTEGER:
    case DUCKDB_TYPE_BIGINT:
    case DUCKDB_TYPE_UTINYINT:
    case DUCKDB_TYPE_USMALLINT:
    case DUCKDB_TYPE_UINTEGER:
    case DUCKDB_TYPE_UBIGINT:
    case DUCKDB_TYPE_DATE:
    case DUCKDB_TYPE_TIMESTAMP: return true;
    default: return false;
    }
}

bool dataset_reads_typed_name(std::string_view type) {
    static constexpr std::string_view kTypes[] = {"DOUBLE",   "BOOLEAN",  "TINYINT", "SMALLINT",
                                                  "INTEGER",  "BIGINT",   "UTINYINT", "USMALLINT",
                                                  "UINTEGER", "UBIGINT",  "DATE",     "TIMESTAMP"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

// `value` in decimal with at least `width` digits, zeros in front.
void dataset_append_padded(std::string& out, uint64_t value, size_t width) {
    char buf[24];
    const auto written = std::to_chars(buf, buf + sizeof buf, value);
    const size_t digits = static_cast<size_t>(written.ptr - buf);
    if (digits < width) out.append(width - digits, '0');
    out.append(buf, digits);
}

// DuckDB's text for the day `days` after 1970-01-01 (proleptic Gregorian):
// YYYY-MM-DD with a year of at least four digits; a year before 1 is
// counted back from 1 BC (year 0 is 1 BC) and " (BC)" follows the date.
void dataset_append_date(std::string& out, int64_t days) {
    // Days to civil date over 400-year eras from 0000-03-01.
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    const bool bc = year <= 0;
    dataset_append_padded(out, static_cast<uint64_t>(bc ? 1 - year : year), 4);
    out += '-';
    dataset_append_padded(out, static_cast<uint64_t>(month), 2);
    out += '-';
    dataset_append_padded(out, static_cast<uint64_t>(day), 2);
    if (bc) out += " (BC)";
}

// DuckDB's text for a TIMESTAMP of `micros` microseconds after the epoch:
// the date as above, a space, HH:MM:SS and, when the second has a
// fraction, a point and its microseconds without trailing zeros.
void dataset_append_timestamp(std::string& out, int64_t micros) {
    constexpr int64_t kDay = 86'400'000'000;
    int64_t days = micros / kDay;
    int64_t in_day = micros % kDay;
    if (in_day < 0) {
        --days;
        in_day += kDay;
    }
    dataset_append_date(out, days);
    out += ' ';
    const auto of_day = static_cast<uint64_t>(in_day);
    dataset_append_padded(out, of_day / 3'600'000'000, 2);
    out += ':';
    dataset_append_padded(out, of_day / 60'000'000 % 60, 2);
    out += ':';
    dataset_append_padded(out, of_day / 1'000'000 % 60, 2);
    uint64_t fraction = of_day % 1'000'000;
    if (fraction == 0) return;
    size_t width = 6;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --width;
    }
    out += '.';
    dataset_append_padded(out, fraction, width);
}

// DuckDB's text for a date's days or a timestamp's microseconds: the
// type's largest value is "infinity" and its negation "-infinity"; others
// are written by `write`.
template <class T>
void dataset_temporal_text(T value, std::string& out, void (*write)(std::string&, int64_t)) {
    out.clear();
    if (value == std::numeric_limits<T>::max()) out = "infinity";
    else if (value == -std::numeric_limits<T>::max()) out = "-infinity";
    else write(out, value);
}

// DuckDB's text for row `r` of a vector of one of those types.
void dataset_typed_text(duckdb_type id, const void* data, uint64_t r, std::string& out) {
    char buf[24];
    const auto put = [&](auto value) {
        const auto written = std::to_chars(buf, buf + sizeof buf, value);
        out.assign(buf, written.ptr);
    };
    switch (id) {
    case DUCKDB_TYPE_DOUBLE: dataset_double_text(static_cast<const double*>(data)[r], out); return;
    case DUCKDB_TYPE_BOOLEAN: out = static_cast<const bool*>(data)[r] ? "true" : "false"; return;
    case DUCKDB_TYPE_TINYINT: put(static_cast<int>(static_cast<const int8_t*>(data)[r])); return;
    case DUCKDB_TYPE_SMALLINT: put(static_cast<const int16_t*>(data)[r]); return;
    case DUCKDB_TYPE_INTEGER: put(static_cast<const int32_t*>(data)[r]); return;
    case DUCKDB_TYPE_BIGINT: put(static_cast<const int64_t*>(data)[r]); return;
    case DUCKDB_TYPE_UTINYINT: put(static_cast<unsigned>(static_cast<const uint8_t*>(data)[r])); return;
    case DUCKDB_TYPE_USMALLINT: put(static_cast<const uint16_t*>(data)[r]); return;
    case DUCKDB_TYPE_UINTEGER: put(static_cast<const uint32_t*>(data)[r]); return;
    case DUCKDB_TYPE_UBIGINT: put(static_cast<const uint64_t*>(data)[r]); return;
    case DUCKDB_TYPE_DATE:
        dataset_temporal_text(static_cast<const duckdb_date*>(data)[r].days, out, dataset_append_date);
        return;
    case DUCKDB_TYPE_TIMESTAMP:
        dataset_temporal_text(static_cast<const duckdb_timestamp*>(data)[r].micros, out, dataset_append_timestamp);
        return;
    default: out.clear(); return;
    }
}

// A prepared statement whose every column is a plain text (VARCHAR without
// an alias): every CSV's rows, or a relation's rows cast to text. With
// `typed`, columns of the types dataset_reads_typed names may stand beside
// them: they are read as values and turned into DuckDB's own texts for them
// here, which costs less than DuckDB's cast.
class PlainTexts {
public:
    // None when the statement cannot be prepared, has no columns, or has a
    // column of another type: the caller then goes the general way.
    // With `declined`, a statement declined for its column types leaves
    // there the type of each of its columns (DUCKDB_TYPE_INVALID for an
    // aliased one).
    static std::optional<PlainTexts> prepare(duckdb_connection con, const std::string& sql, bool typed = false,
                                             std::vector<duckdb_type>* declined = nullptr) {
        PlainTexts p;
        if (duck_exec::has_nul(sql) || duckdb_prepare(con, sql.c_str(), &p.stmt_) != DuckDBSuccess) return std::nullopt;
        const idx_t n = duckdb_prepared_statement_column_count(p.stmt_);
        if (n == 0) return std::nullopt;
        bool all_plain = true;
        for (idx_t i = 0; i < n; ++i) {
            duckdb_logical_type type = duckdb_prepared_statement_column_logical_type(p.stmt_, i);
            if (!type) return std::nullopt;
            char* alias = duckdb_logical_type_get_alias(type);
            const bool aliased = alias != nullptr;
            if (alias) duckdb_free(alias);
            const duckdb_type id = aliased ? DUCKDB_TYPE_INVALID : duckdb_get_type_id(type);
            duckdb_destroy_logical_type(&type);
            all_plain = all_plain && (id == DUCKDB_TYPE_VARCHAR || (typed && dataset_reads_typed(id)));
            p.types_.push_back(id);
        }
        if (!all_plain) {
            if (declined) *declined = std::move(p.types_);
            return std::nullopt;
        }
        for (idx_t i = 0; i < n; ++i) {
            const char* name = duckdb_prepared_statement_column_name(p.stmt_, i);
            p.names.emplace_back(name ? name : "");
            if (name) duckdb_free(const_cast<char*>(name));
        }
        return p;
    }

    PlainTexts(PlainTexts&& other) noexcept
        : names(std::move(other.names)), types_(std::move(other.types_)),
          stmt_(std::exchange(other.stmt_, nullptr)) {}
    PlainTexts& operator=(PlainTexts&&) = delete;
    ~PlainTexts() {
        if (stmt_) duckdb_destroy_prepare(&stmt_);
    }

    // Runs the statement: its first `keep` rows as texts (a NULL as the
    // empty text), and in `longest` each column's longest text in
    // characters over every row, as DuckDB's length counts them (code
    // points). The result is read whole; its rows are made here and each
    // chunk's texts written into them on the worker pool (writing the
    // numbers' texts of a window one chunk after another costs a good part
    // of DuckDB's reading of it).
    platform::Result<std::vector<TextRow>> read(uint64_t keep, std::vector<uint64_t>& longest) {
        duckdb_result result{};
        if (duckdb_execute_prepared(stmt_, &result) != DuckDBSuccess) {
            const char* error = duckdb_result_error(&result);
            std::string message = error ? error : "unknown error";
            duckdb_destroy_result(&result);
            return platform::Err(std::move(message));
        }
        const size_t columns = names.size();
        // A statement DuckDB bound again (its relation was defined anew)
        // may read other types than it was checked for.
        bool same_types = duckdb_column_count(&result) == columns;
        for (size_t c = 0; same_types && c < columns; ++c) same_types = duckdb_column_type(&result, c) == types_[c];
        if (!same_types) {
            duckdb_destroy_result(&result);
            return platform::Err(std::string("the statement's column types changed since it was bound"));
        }
        // A finished result knows its rows: each chunk's go to their place,
        // made on this thread, whose heap a window's rows return to.
        const uint64_t total = duckdb_row_count(&result);
        std::vector<TextRow> rows(std::min(total, keep), TextRow(columns));
        longest.assign(columns, 0);
        std::mutex longest_lock;
        const auto convert = [&](duckdb_data_chunk chunk, uint64_t first) {
            const uint64_t n = duckdb_data_chunk_get_size(chunk);
            // This chunk's rows kept as texts: those still under `keep`.
            const uint64_t in_window = std::min<uint64_t>(n, rows.size() > first ? rows.size() - first : 0);
            std::vector<uint64_t> most(columns, 0);
            for (size_t c = 0; c < columns; ++c) {
                duckdb_vector vec = duckdb_data_chunk_get_vector(chunk, c);
                uint64_t* validity = duckdb_vector_get_validity(vec);
                if (types_[c] != DUCKDB_TYPE_VARCHAR) {
                    const void* values = duckdb_vector_get_data(vec);
                    std::string past;  // a text below the kept rows, measured only
                    for (uint64_t r = 0; r < n; ++r) {
                        if (validity && !duckdb_validity_row_is_valid(validity, r)) continue;
                        std::string& text = r < in_window ? rows[first + r][c] : past;
                        dataset_typed_text(types_[c], values, r, text);
                        most[c] = std::max<uint64_t>(most[c], text.size());  // ASCII
                    }
                    continue;
                }
                auto* data = static_cast<duckdb_string_t*>(duckdb_vector_get_data(vec));
                for (uint64_t r = 0; r < n; ++r) {
                    if (validity && !duckdb_validity_row_is_valid(validity, r)) continue;
                    duckdb_string_t* text = &data[r];
                    const uint32_t bytes = duckdb_string_t_length(*text);
                    const char* chars = duckdb_string_t_data(text);
                    if (r < in_window) rows[first + r][c].assign(chars, bytes);
                    // No text has more characters than bytes.
                    if (bytes > most[c]) most[c] = std::max<uint64_t>(most[c], char_count(std::string_view(chars, bytes)));
                }
            }
            duckdb_destroy_data_chunk(&chunk);
            const std::lock_guard<std::mutex> hold(longest_lock);
            for (size_t c = 0; c < columns; ++c) longest[c] = std::max(longest[c], most[c]);
        };
        // The chunks of a finished result are copies that stay readable
        // until the result goes, so each converts while the next is fetched.
        // The caller may hold the source's connection lock: isolated, its
        // wait runs none of the pool's other work, which might take it.
        uint64_t fetched = 0;
        tbb::this_task_arena::isolate([&] {
            tbb::task_group group;
            while (duckdb_data_chunk chunk = duckdb_fetch_chunk(result)) {
                const uint64_t first = fetched;
                fetched += duckdb_data_chunk_get_size(chunk);
                group.run([&convert, chunk, first] { convert(chunk, first); });
            }
            group.wait();
        });
        duckdb_destroy_result(&result);
        if (fetched != total) return platform::Err(std::string("the result held other rows than it counted"));
        return rows;
    }

    // Each column's type (VARCHAR or one read as values).
    const std::vector<duckdb_type>& column_types() const { return types_; }

    std::vector<std::string> names;

private:
    PlainTexts() = default;
    std::vector<duckdb_type> types_;  // per column: VARCHAR or a type read as values
    duckdb_prepared_statement stmt_ = nullptr;
};

// The base query's item for a relation column: its text under its own name.
std::string dataset_text_item(const std::string& name) {
    return "CAST(" + quote_identifier(name) + " AS VARCHAR) AS " + quote_identifier(name);
}

// The items of a statement PlainTexts reads with `typed`: the columns of
// the types it reads as values bare, the others as in the base query.
std::vector<std::string> dataset_typed_items(const std::vector<std::string>& names,
                                             const std::vector<std::string>& types) {
    std::vector<std::string> items;
    items.reserve(names.size());
    for (size_t c = 0; c < names.size(); ++c)
        items.push_back(c < types.size() && dataset_reads_typed_name(types[c]) ? quote_identifier(names[c])
                                                                              : dataset_text_item(names[c]));
    return items;
}

// The column types the last windows of a few sources were read with, so
// that the next window of the same source binds its statement once. An
// entry gone stale (another source at a freed source's address, with the
// same base query) costs no wrong text: the statement built from it is
// checked again and, declined, teaches the types afresh.
struct DatasetWindowTypes {
    const LazySource* source = nullptr;
    std::string base;
    std::vector<duckdb_type> types;
};
constexpr size_t kWindowTypesKept = 16;
std::mutex g_dataset_window_types_mutex;
std::vector<DatasetWindowTypes> g_dataset_window_types;  // the newest last

std::optional<std::vector<duckdb_type>> dataset_known_window_types(const LazySource& source, const std::string& base) {
    const std::lock_guard<std::mutex> hold(g_dataset_window_types_mutex);
    for (const DatasetWindowTypes& known : g_dataset_window_types)
        if (known.source == &source && known.base == base) return known.types;
    return std::nullopt;
}

void dataset_remember_window_types(const LazySource& source, const std::string& base, std::vector<duckdb_type> types) {
    const std::lock_guard<std::mutex> hold(g_dataset_window_types_mutex);
    auto& kept = g_dataset_window_types;
    kept.erase(std::remove_if(kept.begin(), kept.end(),
                              [&](const DatasetWindowTypes& k) { return k.source == &source && k.base == base; }),
               kept.end());
    if (kept.size() >= kWindowTypesKept) kept.erase(kept.begin());
    kept.push_back({&source, base, std::move(types)});
}

// The select list's items and the rest of the statement that reads the
// window of `limit` rows from `offset` over `query` (the source's query,
// its row filter included) as dataset_typed_window does; none unless the
// source's base query is the loader's own projection of `data`.
struct DatasetTypedWindowSql {
    std::vector<std::string> items;  // each column cast as in the base query
    std::string base;                // the base query
    std::string rest;                // " FROM data… LIMIT … OFFSET …"
};

std::optional<DatasetTypedWindowSql> dataset_typed_window_sql(const LazySource& source, const std::string& query,
                                                              uint64_t limit, uint64_t offset) {
    const std::vector<std::string>& names = source.column_names();
    if (names.empty()) return std::nullopt;
    DatasetTypedWindowSql sql;
    sql.items.reserve(names.size());
    for (const std::string& n : names) sql.items.push_back(dataset_text_item(n));
    sql.base = "SELECT " + join(sql.items, ", ") + " FROM data";
    if (source.base_query() != sql.base || query.rfind(sql.base, 0) != 0) return std::nullopt;
    sql.rest = fmt::format(" FROM data{} LIMIT {} OFFSET {}", query.substr(sql.base.size()), limit, offset);
    return sql;
}

// Binds that window's statement, its columns bare where each is a text or
// of a type PlainTexts reads as values (no bind beyond the window's own
// then), otherwise those of other types cast as in the base query; none
// where the statements decline or fail.
std::optional<PlainTexts> dataset_bind_typed_window(duckdb_connection con, const LazySource& source,
                                                    const DatasetTypedWindowSql& sql) {
    const std::vector<std::string>& names = source.column_names();
    // Each column bare where its type is known to be read as it is (every
    // column while no type is known), cast as in the base query otherwise.
    const auto statement = [&](const std::optional<std::vector<duckdb_type>>& types) {
        std::vector<std::string> list;
        list.reserve(names.size());
        for (size_t c = 0; c < names.size(); ++c) {
            const bool as_is = !types || (*types)[c] == DUCKDB_TYPE_VARCHAR || dataset_reads_typed((*types)[c]);
            list.push_back(as_is ? quote_identifier(names[c]) : sql.items[c]);
        }
        return "SELECT " + join(list, ", ") + sql.rest;
    };
    std::optional<std::vector<duckdb_type>> known = dataset_known_window_types(source, sql.base);
    if (known && known->size() != names.size()) known.reset();
    // A relation with nothing to read as values keeps DuckDB's cast.
    if (known && std::none_of(known->begin(), known->end(), dataset_reads_typed)) return std::nullopt;
    std::vector<duckdb_type> declined;
    std::optional<PlainTexts> plain = PlainTexts::prepare(con, statement(known), true, &declined);
    if (!plain) {
        if (declined.size() != names.size()) return std::nullopt;
        dataset_remember_window_types(source, sql.base, declined);
        // Worth a second statement only while some column is read as values.
        if (std::none_of(declined.begin(), declined.end(), dataset_reads_typed)) return std::nullopt;
        auto mixed = PlainTexts::prepare(con, statement(declined), true);
        if (!mixed) return std::nullopt;
        plain.emplace(std::move(*mixed));
    } else if (!known) {
        dataset_remember_window_types(source, sql.base, plain->column_types());
    }
    return plain;
}

}  // namespace

// A window's statement bound ahead: the connection it was bound on and the
// rest of its text, which names its rows.
struct LazySource::PrimedWindow {
    duckdb_connection connection = nullptr;
    std::string rest;
    PlainTexts statement;
};

void LazySource::keep_primed_window(std::shared_ptr<PrimedWindow> primed) const {
    std::lock_guard<std::mutex> lock(primed_mutex_);
    primed_window_ = std::move(primed);
}

std::shared_ptr<LazySource::PrimedWindow> LazySource::take_primed_window() const {
    std::lock_guard<std::mutex> lock(primed_mutex_);
    return std::move(primed_window_);
}

namespace {

std::shared_ptr<LazySource::PrimedWindow> dataset_prime_window(duckdb_connection con, const LazySource& source,
                                                               const std::string& query, uint64_t limit) {
    auto sql = dataset_typed_window_sql(source, query, limit, 0);
    if (!sql) return nullptr;
    auto bound = dataset_bind_typed_window(con, source, *sql);
    if (!bound) return nullptr;
    return std::make_shared<LazySource::PrimedWindow>(
        LazySource::PrimedWindow{con, std::move(sql->rest), std::move(*bound)});
}

// The window of `limit` rows from `offset` of a source whose base query is
// the loader's own projection of the view `data` (unsorted, its row filter
// included), read by PlainTexts through the statement bound ahead for it
// or one bound here. None for any other source, and where the statements
// decline or fail: the caller then reads the window through DuckDB's casts.
std::optional<std::vector<TextRow>> dataset_typed_window(duckdb_connection con, const LazySource& source,
                                                         uint64_t limit, uint64_t offset) {
    // Taken by every read, so that one bound for another goes unused.
    std::shared_ptr<LazySource::PrimedWindow> primed = source.take_primed_window();
    // Only asked while the rows are not yet copied.
    auto sql = dataset_typed_window_sql(source, source.source_query(false), limit, offset);
    if (!sql) return std::nullopt;
    std::optional<PlainTexts> bound;
    if (primed && primed->connection == con && primed->rest == sql->rest) bound.emplace(std::move(primed->statement));
    primed.reset();
    if (!bound) {
        std::optional<PlainTexts> fresh = dataset_bind_typed_window(con, source, *sql);
        if (!fresh) return std::nullopt;
        bound.emplace(std::move(*fresh));
    }
    std::vector<uint64_t> unused;
    auto rows = bound->read(limit, unused);
    if (!rows) return std::nullopt;
    return std::move(rows).value();
}

}  // namespace

std::vector<TextRow> fetch_window_task(const std::shared_ptr<LazySource>& source, uint64_t offset,
                                       uint64_t limit) {
    if (!source || limit == 0) return {};
    auto rows = source->with_connection(
        [&](duckdb_connection con) { return fetch_window_rows(con, *source, offset, limit, WindowSelect{}); });
    return rows ? std::move(rows).value() : std::vector<TextRow>{};
}

platform::Result<std::vector<TextRow>, WindowQueryError> fetch_window_rows(duckdb_connection con,
                                                                           const LazySource& source,
                                                                           uint64_t offset, uint64_t limit,
                                                                           const WindowSelect& select) {
    using Rows = platform::Result<std::vector<TextRow>, WindowQueryError>;
    const auto run = [&](const std::string& sql) -> Rows {
        auto prepared = duck_exec::Prepared::prepare(con, sql);
        if (!prepared) return WindowQueryError{prepared.message(), true, sql};
        auto rows = prepared->text_rows();
        if (!rows) return WindowQueryError{rows.message(), false, sql};
        return std::move(rows).value();
    };
    const std::optional<SortSpec> sort = source.sort();
    const bool materialized = source.materialized();
    const uint64_t n = source.total_data_rows();
    const std::optional<std::string> query = window_source_query(source, materialized, select);
    if (!query) {
        return WindowQueryError{"fetch_window_rows: the base query is not a projection of the relation", true,
                                source.source_query()};
    }
    if (!sort) {
        // Numbers, flags and dates of the loader's own projection come as
        // values, turned into DuckDB's texts here; should that fail,
        // DuckDB's cast reads the window (and reports a failure of its own).
        if (!materialized && select.with_rows && select.extra_columns.empty()) {
            if (auto rows = dataset_typed_window(con, source, limit, offset)) return std::move(*rows);
        }
        return run(fmt::format("{} LIMIT {} OFFSET {}", *query, limit, offset));
    }
    // A sorted window deep in the relation is read from the other end:
    // DuckDB keeps offset + limit rows in its top-N heap, so the far end
    // of a large sorted table would otherwise hold nearly all of it in
    // memory. With the tie-breaker the reverse order is exact; a view
    // source read in one statement has none, so the order of its ties
    // is DuckDB's choice either way.
    bool reversed = false;
    uint64_t window_limit = limit;
    uint64_t window_offset = offset;
    uint64_t heap_rows = offset + limit;
    if (offset < n) {
        uint64_t count = std::min(limit, n - offset);
        uint64_t from_end = n - offset - count;
        window_limit = count;
        heap_rows = offset + count;
        if (from_end < offset) {
            window_offset = from_end;
            reversed = true;
            heap_rows = from_end + count;
        }
    }
    // Past a few hundred thousand rows DuckDB's top-N heap costs more
    // time and memory than its full sort, which can also spill.
    std::optional<std::string> restore_optimizers;
    if (heap_rows > kTopNHeapRows) restore_optimizers = disable_top_n(con);
    std::optional<std::string> narrow =
        narrow_sort_window_sql(con, source, *sort, materialized, reversed, window_limit, window_offset, select);
    // The narrow form lists the window in the forward order already.
    const bool reverse_rows = reversed && !narrow;
    std::string sql = narrow ? std::move(*narrow)
                             : fmt::format("{}{} LIMIT {} OFFSET {}", *query,
                                           order_by_for(sort, materialized, reversed), window_limit, window_offset);
    Rows rows = run(sql);
    if (restore_optimizers) restore_setting(con, "disabled_optimizers", restore_optimizers);
    if (rows && reverse_rows) std::reverse(rows->begin(), rows->end());
    return rows;
}

// ---------------------------------------------------------------------------
// Dataset

Dataset Dataset::from_rows(std::string name, std::vector<std::string> header, std::vector<TextRow> data_rows) {
    Dataset d;
    d.name = std::move(name);
    d.column_names = header;
    d.column_widths.assign(header.size(), 120.0f);
    d.rows.reserve(data_rows.size() + 1);
    d.rows.push_back(std::move(header));
    for (auto& row : data_rows) d.rows.push_back(std::move(row));
    d.total_rows = d.rows.size();
    return d;
}

namespace {

float width_for_chars(uint64_t chars) {
    const double width = static_cast<double>(chars) * 7.0 + 24.0;
    return static_cast<float>(std::clamp(width, 48.0, 320.0));
}

}  // namespace

std::vector<float> column_widths_for(size_t columns, const std::vector<TextRow>& rows, size_t sample_rows) {
    std::vector<float> widths;
    widths.reserve(columns);
    size_t sample = std::min(sample_rows, rows.size());
    for (size_t c = 0; c < columns; ++c) {
        size_t longest = char_count(sheetcore::column_letters(c));
        for (size_t r = 0; r < sample; ++r) {
            if (c < rows[r].size()) longest = std::max(longest, char_count(rows[r][c]));
        }
        widths.push_back(width_for_chars(longest));
    }
    return widths;
}

platform::Result<std::vector<uint64_t>> longest_column_texts(duckdb_connection con, std::string_view select,
                                                             const std::vector<std::string>& names,
                                                             uint64_t row_limit) {
    if (names.empty()) return std::vector<uint64_t>{};
    // The reader hands texts only: each maximum comes back as one.
    std::vector<std::string> items;
    items.reserve(names.size());
    for (const std::string& n : names)
        items.push_back("CAST(COALESCE(max(length(" + quote_identifier(n) + ")), 0) AS VARCHAR)");
    const std::string sql = fmt::format("SELECT {} FROM ({} LIMIT {})", join(items, ", "), select, row_limit);
    auto rows = duck_exec::query_text_rows(con, sql);
    if (!rows) return platform::Err("Column widths: " + rows.message());
    if (rows->size() != 1 || (*rows)[0].size() != names.size())
        return platform::Err(std::string("Column widths: the length query gave no row"));
    std::vector<uint64_t> longest;
    longest.reserve(names.size());
    for (const std::string& text : (*rows)[0]) {
        uint64_t n = 0;
        std::from_chars(text.data(), text.data() + text.size(), n);
        longest.push_back(n);
    }
    return longest;
}

void widen_to_longest(std::vector<float>& widths, const std::vector<uint64_t>& longest) {
    for (size_t c = 0; c < widths.size() && c < longest.size(); ++c)
        widths[c] = std::max(widths[c], width_for_chars(longest[c]));
}

std::string read_from_data_rw(std::string_view sql) {
    constexpr std::string_view kFrom = "FROM data";
    std::string out;
    out.reserve(sql.size() + 8);
    char quote = 0;
    for (size_t i = 0; i < sql.size(); ++i) {
        char c = sql[i];
        if (quote) {
            if (c == quote) quote = 0;  // a doubled quote re-opens at once
            out += c;
            continue;
        }
        if (c == '\'' || c == '"') {
            quote = c;
            out += c;
            continue;
        }
        bool at_word_start = i == 0 || !is_identifier_char(sql[i - 1]);
        if (at_word_start && sql.compare(i, kFrom.size(), kFrom) == 0 &&
            (i + kFrom.size() == sql.size() || !is_identifier_char(sql[i + kFrom.size()]))) {
            out += "FROM data_rw";
            i += kFrom.size() - 1;
            continue;
        }
        out += c;
    }
    return out;
}

std::string path_to_utf8(const std::filesystem::path& path) {
    std::string_view raw = path.native();
    std::string out;
    out.reserve(raw.size());
    char32_t cp = 0;
    for (size_t i = 0; i < raw.size();) {
        size_t n = utf8_sequence(raw, i, cp);
        if (n == 0) {
            out += "\xEF\xBF\xBD";  // U+FFFD
            ++i;
        } else {
            out.append(raw.substr(i, n));
            i += n;
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// Loading

namespace {

// For a file that begins with a UTF-16 byte order mark (FF FE little-endian,
// FE FF big-endian): whether it is big-endian; none for any other file.
std::optional<bool> utf16_byte_order(const std::filesystem::path& path) {
    char mark[2] = {};
    std::ifstream in(path, std::ios::binary);
    if (!in.read(mark, 2)) return std::nullopt;
    if (mark[0] == '\xFF' && mark[1] == '\xFE') return false;
    if (mark[0] == '\xFE' && mark[1] == '\xFF') return true;
    return std::nullopt;
}

// A private UTF-8 copy of the UTF-16 text file at `path`, its mark left
// out, decoded a piece at a time.
platform::Result<TempFile> utf8_copy_of_utf16(const std::filesystem::path& path, bool big_endian,
                                              std::string_view suffix) {
    auto copy = TempFile::create("load-", suffix);
    if (!copy) return platform::Err(copy.message());
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(copy->path(), std::ios::binary | std::ios::trunc);
    if (!in || !out) return platform::Err("the UTF-16 text could not be read into UTF-8");
    in.seekg(2);
    std::string pending;
    std::string buffer(size_t{1} << 20, '\0');
    std::string utf8;
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        if (in.bad()) return platform::Err("the UTF-16 text could not be read into UTF-8");
        const bool last = got < buffer.size();
        pending.append(buffer, 0, got);
        utf8.clear();
        const size_t taken = platform::append_utf16_as_utf8(utf8, pending, big_endian, last);
        pending.erase(0, taken);
        if (!out.write(utf8.data(), static_cast<std::streamsize>(utf8.size())))
            return platform::Err("the UTF-16 text could not be read into UTF-8: the copy could not be written");
        if (last) break;
    }
    out.close();
    if (!out) return platform::Err("the UTF-16 text could not be read into UTF-8: the copy could not be written");
    return std::move(copy).value();
}

}  // namespace

platform::Result<std::optional<TempFile>> reader_path(const std::filesystem::path& path, std::string_view suffix,
                                                      std::string& utf8_path) {
    // DuckDB's text readers take UTF-8 alone: a text file in UTF-16 (as
    // Windows programs save "Unicode" text) is read through a UTF-8 copy.
    if (suffix != ".parquet") {
        if (std::optional<bool> big_endian = utf16_byte_order(path)) {
            auto copy = utf8_copy_of_utf16(path, *big_endian, suffix);
            if (!copy) return platform::Err(copy.message());
            utf8_path = path_to_utf8(copy->path());
            return std::optional<TempFile>(std::move(copy).value());
        }
    }
    utf8_path = path_to_utf8(path);
    if (utf8_path.find_first_of("*?[") == std::string::npos && utf8_path.find("://") == std::string::npos &&
        utf8_path.rfind('~', 0) != 0)
        return std::optional<TempFile>();
    auto made = TempFile::link_to(path, "load-", suffix);
    if (!made) return platform::Err(made.message());
    std::optional<TempFile> link(std::move(made).value());
    utf8_path = path_to_utf8(link->path());
    return link;
}

std::optional<SniffedCsvReader> sniffed_csv_reader(duckdb_connection con, std::string_view reader,
                                                   const std::string& quoted_path, std::string_view options,
                                                   bool choices_given) {
    // A CSV has no comments: left to itself the sniffer takes "#" for a
    // comment mark once a sampled line begins with one, and the reading
    // then drops such lines and cuts every field at its "#".
    const std::string sniffed_options = std::string(options) + ", comment=''";
    // One row per column, each with the dialect: the file is sniffed once.
    auto rows = duck_exec::query_text_rows(
        con, fmt::format("SELECT Delimiter, Quote, Escape, NewLineDelimiter, Comment, CAST(SkipRows AS VARCHAR), "
                         "CAST(HasHeader AS VARCHAR), unnest(list_transform(Columns, c -> c.name)) "
                         "FROM sniff_csv({}, {})",
                         quoted_path, sniffed_options));
    if (!rows || rows->empty()) return std::nullopt;
    const TextRow& first = rows->front();
    if (first.size() != 8 || first[0].empty() || first[5].empty() || (first[6] != "true" && first[6] != "false"))
        return std::nullopt;
    // The sniffer names a character it did not find "(empty)".
    const auto found_char = [](const std::string& text) { return text == "(empty)" ? std::string() : text; };
    const auto option = [&](const std::string& text) { return quote_literal(found_char(text)); };
    std::vector<std::string> names;
    names.reserve(rows->size());
    for (const TextRow& row : *rows) {
        if (row.size() != 8 || row[7].empty()) return std::nullopt;
        names.push_back(row[7]);
    }
    std::string quote = found_char(first[1]);
    std::string escape = found_char(first[2]);
    std::vector<std::string> strict_names;
    // Without strict mode the sniffer finds no escape where a quote is
    // doubled (or backslashed) inside a quoted field; the strict sniffer
    // finds it on a well-formed sample, with the names as that escape reads
    // them. A file it refuses keeps the escape found without it.
    const std::string_view kLoose = "strict_mode=false";
    if (!quote.empty() && escape.empty() && options.find(kLoose) != std::string_view::npos) {
        std::string strict(sniffed_options);
        strict.replace(strict.find(kLoose), kLoose.size(), "strict_mode=true");
        auto again = duck_exec::query_text_rows(
            con, fmt::format("SELECT Delimiter, Quote, Escape, CAST(SkipRows AS VARCHAR), CAST(HasHeader AS VARCHAR), "
                             "unnest(list_transform(Columns, c -> c.name)) FROM sniff_csv({}, {})",
                             quoted_path, strict));
        // Only the escape may differ from the dialect found without it.
        const bool same = again && again->size() == names.size() &&
                          std::all_of(again->begin(), again->end(), [&](const TextRow& row) {
                              return row.size() == 6 && row[0] == first[0] && found_char(row[1]) == quote &&
                                     !found_char(row[2]).empty() && row[2] == again->front()[2] &&
                                     row[3] == first[5] && row[4] == first[6] && !row[5].empty();
                          });
        if (same) {
            escape = found_char(again->front()[2]);
            for (const TextRow& row : *again) strict_names.push_back(row[5]);
        }
    }
    // A sample with no quoted field says nothing of the lines past it: the
    // file is read with the double quote, doubled inside a quoted field, as
    // a CSV writer quotes, so that a quoted field far below the sample keeps
    // its commas and line breaks. Where that reading refuses a stray quote,
    // the file is read as the sniffer found it, with no quote. A padded
    // reading keeps to what the sniffer found: padded, a stray quote would
    // take every line after it into one cell without failing.
    const bool quote_assumed =
        quote.empty() && escape.empty() && options.find("null_padding") == std::string_view::npos;
    if (quote_assumed) quote = escape = "\"";
    std::vector<std::string> columns;
    columns.reserve(names.size());
    const auto name_columns = [&](const std::vector<std::string>& of) {
        columns.clear();
        for (const std::string& n : of) columns.push_back(quote_literal(n) + ": 'VARCHAR'");
    };
    name_columns(names);
    const auto written = [&](const std::string& q, const std::string& esc) {
        std::string told(options);
        // A reading with an escape does not pad: past the sample a stray
        // quote would run on over the lines after it into one padded row,
        // where a line of the wrong length fails that reading and the file is
        // read again without the escape.
        const std::string_view kPadding = ", null_padding=true";
        const size_t padding = told.find(kPadding);
        if (padding != std::string::npos && !esc.empty()) told.erase(padding, kPadding.size());
        std::string found = fmt::format("auto_detect=false, quote={}, escape={}, new_line={}, comment={}",
                                        quote_literal(q), quote_literal(esc), option(first[3]), option(first[4]));
        if (!choices_given) found += fmt::format(", delim={}, skip={}, header={}", option(first[0]), first[5], first[6]);
        // DuckDB's parallel scan refuses to pad once it meets a line break
        // inside a quoted field, so a padded reading with a quote is one scan.
        if (padding != std::string::npos && esc.empty() && !q.empty()) found += ", parallel=false";
        return fmt::format("{}({}, {}, {}, columns={{{}}})", reader, quoted_path, told, found, join(columns, ", "));
    };
    SniffedCsvReader out;
    out.skip_rows = std::strtoull(first[5].c_str(), nullptr, 10);
    out.has_header = first[6] == "true";
    out.width = names.size();
    if (!escape.empty()) out.without_escape = written(quote_assumed ? std::string() : quote, "");
    if (!strict_names.empty()) name_columns(strict_names);
    out.reader = written(quote, escape);
    return out;
}

namespace {

// The reader over the CSV at `quoted_path` that pads short lines, as
// file_csv_reader takes it for a file its plain sniff would cut: without an
// escape where the padded sniff finds one, since a reading with an escape
// does not pad.
LazySource::PaddedReader padded_csv_reader(const std::string& quoted_path, std::string options) {
    return [quoted_path, options = std::move(options)](duckdb_connection con) -> std::optional<std::string> {
        std::optional<SniffedCsvReader> padded =
            sniffed_csv_reader(con, "read_csv_auto", quoted_path, options + ", null_padding=true", false);
        if (!padded) return std::nullopt;
        return padded->without_escape.empty() ? padded->reader : padded->without_escape;
    };
}

}  // namespace

uint64_t longer_line_size(const std::filesystem::path& path) {
    std::error_code ec;
    const uint64_t size = std::filesystem::file_size(path, ec);
    const uint64_t longest = ec ? kLongestLineSize : std::min(size + 1, kLongestLineSize);
    return longest > kDuckDefaultLineSize ? longest : 0;
}

std::optional<SniffedCsvReader> file_csv_reader(duckdb_connection con, const std::string& quoted_path,
                                                std::string_view options) {
    std::optional<SniffedCsvReader> plain = sniffed_csv_reader(con, "read_csv_auto", quoted_path, options, false);
    // A header, no rows skipped and more than one column: every line is
    // read as it is.
    if (!plain || (plain->skip_rows == 0 && plain->has_header && plain->width > 1)) return plain;
    // Without padding the sniffer takes the lines before the longest as
    // rows to skip, the header as a row, or, where short lines are many,
    // each whole line as one cell; padded, short lines get empty cells
    // instead. The padded reading is taken only where it keeps more of the
    // file (fewer lines skipped, a header, or more columns over the same
    // lines) and is at least as wide as the lines the plain sniff kept,
    // whose width is the longest line's, so that no cell is cut.
    std::optional<SniffedCsvReader> padded =
        sniffed_csv_reader(con, "read_csv_auto", quoted_path, std::string(options) + ", null_padding=true", false);
    if (!padded || padded->width < plain->width) return plain;
    const bool same_lines = padded->skip_rows == plain->skip_rows && padded->has_header == plain->has_header;
    const bool keeps_more = padded->skip_rows < plain->skip_rows ||
                            (padded->skip_rows == plain->skip_rows && padded->has_header && !plain->has_header) ||
                            (same_lines && padded->width > plain->width);
    return keeps_more ? padded : plain;
}

platform::Result<Dataset> reload_csv_through(const std::filesystem::path& path, const std::string& statement,
                                             uint64_t threshold, bool has_header, std::string_view op) {
    auto session = duck_exec::Session::open_in_memory();
    if (!session) return platform::Err("DuckDB init failed: " + session.message());
    VX_LOG_DEBUG(kLogTarget, "[load_file] executing: {}", statement);
    if (auto done = duck_exec::run_batch(session->connection(), statement); !done)
        return platform::Err(std::string(op) + done.message());
    return load_file_materialize(path, std::move(session).value(), threshold, has_header, true);
}

namespace {

// The columns of a Parquet file left once its last columns, `dropped` in
// order, are taken away. DuckDB reads a name the file repeats with a suffix
// ("derived_d_1"), so a dropped column whose name a data column has too is
// matched as such; a file whose last columns are not these fails.
platform::Result<std::vector<std::string>> parquet_columns_before(duckdb_connection con, const std::string& quoted_path,
                                                                  const std::vector<std::string>& dropped) {
    auto described = duck_exec::query_text_rows(con, "DESCRIBE SELECT * FROM read_parquet(" + quoted_path + ")");
    if (!described) return platform::Err(described.message());
    std::vector<std::string> names;
    for (const TextRow& row : *described) names.push_back(row.empty() ? std::string() : row[0]);
    const auto read_as = [](std::string_view read, std::string_view written) {
        if (read == written) return true;
        if (read.size() <= written.size() + 1 || !read.starts_with(written) || read[written.size()] != '_') return false;
        const std::string_view suffix = read.substr(written.size() + 1);
        return std::all_of(suffix.begin(), suffix.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    bool last = names.size() > dropped.size();
    const size_t first = last ? names.size() - dropped.size() : 0;
    for (size_t i = 0; last && i < dropped.size(); ++i) last = read_as(names[first + i], dropped[i]);
    if (!last) {
        std::string listed;
        for (const std::string& name : dropped) listed += (listed.empty() ? "" : ", ") + name;
        return platform::Err("the file's last columns are not " + listed);
    }
    names.resize(first);
    return names;
}

// A JSON reading keeps a column typed as DuckDB detects it only where the
// type holds every value exactly as written: whole numbers in BIGINT's
// range, flags and strings. Any other column is read as the text of each
// value, as a CSV's are: a DOUBLE column kept 17 digits (123456789012345678
// became 1.2345678901234568e+17), a number past BIGINT's range refused the
// whole file, a column of mixed values showed its strings in JSON quotes,
// and objects and arrays came in DuckDB's struct notation instead of their
// JSON text.
bool json_type_kept(std::string_view type) { return type == "BIGINT" || type == "BOOLEAN" || type == "VARCHAR"; }

// The view over a JSON file (`quoted_path`, an SQL literal) with the
// columns the detecting reader found in `con`'s view `data`, each kept or
// read as text as json_type_kept says, or every one as text with
// `all_text`. None when the detected columns cannot be read or each one
// already reads as it would.
// A column is named by its key only where DuckDB kept the key as its name:
// a key it renamed ("A" beside "a" as "A_1", an empty key as "C0") would
// read as no value at all, so such a file keeps the detected reading.
std::optional<std::string> json_text_view(duckdb_connection con, const std::string& quoted_path,
                                          const std::string& format, bool all_text) {
    auto described = duck_exec::query_text_rows(con, "DESCRIBE data");
    if (!described || described->empty()) return std::nullopt;
    // The keys of the records the detection looked at (its sample).
    auto keys = duck_exec::query_text_rows(
        con, "SELECT DISTINCT CAST(k AS VARCHAR) FROM (SELECT unnest(json_keys(json)) AS k FROM (SELECT json FROM "
             "read_json_objects(" + quoted_path + format + ") LIMIT 20480))");
    if (!keys) return std::nullopt;
    std::vector<std::string> written;
    for (const TextRow& key : *keys)
        if (!key.empty()) written.push_back(key[0]);
    std::string columns;
    bool changed = false;
    for (const TextRow& row : *described) {
        if (row.size() < 2) return std::nullopt;
        if (std::find(written.begin(), written.end(), row[0]) == written.end()) return std::nullopt;
        const bool kept = !all_text && json_type_kept(row[1]);
        changed = changed || (row[1] != "VARCHAR" && !kept);
        columns += (columns.empty() ? "" : ", ") + quote_literal(row[0]) + ": " +
                   quote_literal(kept ? row[1] : std::string("VARCHAR"));
    }
    if (!changed) return std::nullopt;
    return "CREATE OR REPLACE VIEW data AS SELECT * FROM read_json(" + quoted_path + format + ", columns={" +
           columns + "})";
}

}  // namespace

std::string json_format_option(const std::filesystem::path& path, bool lines) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    std::string head(4096, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        in.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(in ? head.size() : static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    }
    if (!head.starts_with(kByteOrderMark)) return lines ? ", format='newline_delimited'" : "";
    if (lines) return ", format='unstructured'";
    const size_t first = head.find_first_not_of(" \t\r\n", kByteOrderMark.size());
    return first != std::string::npos && head[first] == '[' ? ", format='array'" : "";
}

namespace {

// `max_line_size` 0 reads a CSV with DuckDB's own longest line.
platform::Result<Dataset> load_file_as_read(const std::filesystem::path& path, uint64_t threshold,
                                            const std::vector<std::string>& dropped, uint64_t max_line_size) {
    std::optional<std::string> ext = file_extension(path);
    std::string shown = ext.value_or("");
    if (shown != "csv" && shown != "json" && shown != "jsonl" && shown != "ndjson" && shown != "parquet") {
        VX_LOG_WARN(kLogTarget, "[load_file] rejected unsupported extension: .{}", shown);
        return platform::Err("Unsupported file type: ." + shown);
    }
    if (duck_exec::has_nul(path.native())) {
        return platform::Err("Failed to load file: the path contains a NUL byte");
    }

    auto session = duck_exec::Session::open_in_memory();
    if (!session) return platform::Err("DuckDB init failed: " + session.message());
    VX_LOG_DEBUG(kLogTarget, "[load_file] DuckDB connection opened");

    std::string utf8_path;
    auto linked = reader_path(path, "." + shown, utf8_path);
    if (!linked) return platform::Err("Failed to load file: " + linked.message());
    std::optional<TempFile> link = std::move(linked).value();
    // An empty file has no column to show; DuckDB's readers name one of
    // their own ("column0", "json"), which would then be saved as the
    // file's header.
    if (shown != "parquet" && holds_no_values(link ? link->path() : path, shown != "csv")) {
        VX_LOG_ERROR(kLogTarget, "[load_file] no columns detected");
        return platform::Err("File contains no columns");
    }
    std::string quoted = quote_literal(utf8_path);
    std::string statement;
    // For a CSV read with the quote as its escape: the view without it.
    std::string fallback;
    // For a CSV read without padding: the padded reader, made only once a
    // line past the sniffed sample proves shorter or longer than the rest.
    LazySource::PaddedReader padded;
    // For a JSON file: how its reader takes it (json_format_option).
    std::string json_format;
    if (shown == "csv") {
        std::string options(kFileCsvOptions);
        if (max_line_size > 0) options += fmt::format(", max_line_size={}", max_line_size);
        std::optional<SniffedCsvReader> reader = file_csv_reader(session->connection(), quoted, options);
        statement = "CREATE VIEW data AS SELECT * FROM " +
                    (reader ? reader->reader : fmt::format("read_csv_auto({}, {})", quoted, options));
        if (reader && !reader->without_escape.empty())
            fallback = "CREATE VIEW data AS SELECT * FROM " + reader->without_escape;
        if (reader && reader->reader.find("null_padding") == std::string::npos)
            padded = padded_csv_reader(quoted, options);
    } else if (shown == "json" || shown == "jsonl" || shown == "ndjson") {
        json_format = json_format_option(path, shown != "json");
        statement = "CREATE VIEW data AS SELECT * FROM read_json_auto(" + quoted + json_format + ")";
    } else {
        std::string columns = "*";
        if (!dropped.empty()) {
            auto kept = parquet_columns_before(session->connection(), quoted, dropped);
            if (!kept) return platform::Err("Failed to load file: " + kept.message());
            columns.clear();
            for (const std::string& name : *kept) columns += (columns.empty() ? "" : ", ") + quote_identifier(name);
        }
        statement = "CREATE VIEW data AS SELECT " + columns + " FROM read_parquet(" + quoted + ")";
    }
    VX_LOG_DEBUG(kLogTarget, "[load_file] executing: {}", statement);
    if (auto done = duck_exec::run_batch(session->connection(), statement); !done) {
        return platform::Err("Failed to load file: " + done.message());
    }
    VX_LOG_DEBUG(kLogTarget, "[load_file] view created OK");
    const bool json = shown == "json" || shown == "jsonl" || shown == "ndjson";
    if (json) {
        if (std::optional<std::string> texts = json_text_view(session->connection(), quoted, json_format, false)) {
            VX_LOG_DEBUG(kLogTarget, "[load_file] executing: {}", *texts);
            // Refused, the view keeps the detected types.
            if (auto done = duck_exec::run_batch(session->connection(), *texts); !done)
                VX_LOG_WARN(kLogTarget, "[load_file] JSON columns as text refused: {}", done.message());
        }
    }
    auto loaded = load_file_materialize(path, std::move(session).value(), threshold, true, shown != "parquet", padded);
    // A JSON file whose whole numbers outgrow BIGINT past the detected
    // sample is read again with every column as text.
    if (!loaded && json) {
        auto again = duck_exec::Session::open_in_memory();
        if (again && duck_exec::run_batch(again->connection(), statement)) {
            if (std::optional<std::string> texts = json_text_view(again->connection(), quoted, json_format, true)) {
                VX_LOG_WARN(kLogTarget, "[load_file] reading the JSON file with its columns as text: {}",
                            loaded.message());
                auto reread = reload_csv_through(path, statement + "; " + *texts, threshold, true,
                                                 "Failed to load file: ");
                if (reread) loaded = std::move(reread);
            }
        }
    }
    std::string used = statement;
    // A file read whole that has a line of another length past the sniffed
    // sample is read again padded.
    if (!loaded && padded && loaded.message().find("Expected Number of Columns") != std::string::npos) {
        auto again = duck_exec::Session::open_in_memory();
        std::optional<std::string> reader = again ? padded(again->connection()) : std::nullopt;
        if (reader) {
            VX_LOG_WARN(kLogTarget, "[load_file] a line past the sniffed sample has another number of cells, reading "
                                    "the file padded: {}", loaded.message());
            auto reread = reload_csv_through(path, "CREATE VIEW data AS SELECT * FROM " + *reader, threshold, true,
                                             "Failed to load file: ");
            if (reread) loaded = std::move(reread), used = "CREATE VIEW data AS SELECT * FROM " + *reader;
        }
    }
    // Stray quotes that the doubled-quote reading refuses are read as
    // DuckDB reads them without an escape.
    if (!loaded && !fallback.empty()) {
        VX_LOG_WARN(kLogTarget, "[load_file] reading with the quote as escape failed, reading without: {}",
                    loaded.message());
        loaded = reload_csv_through(path, fallback, threshold, true, "Failed to load file: ");
        used = fallback;
    }
    if (loaded && shown == "csv" && loaded->lazy_source) loaded->lazy_source->set_csv_view(used);
    // A Data View over the file keeps reading through the link.
    if (loaded && link && loaded->lazy_source) loaded->lazy_source->adopt_temp_file(std::move(*link));
    return loaded;
}

}  // namespace

std::string not_utf8_message(const std::string& message, const std::filesystem::path& path) {
    // DuckDB's words for such a byte, in its CSV and its JSON readers.
    if (message.find("Invalid unicode") == std::string::npos && message.find("invalid UTF-8") == std::string::npos)
        return message;
    std::ifstream in(path, std::ios::binary);
    if (!in) return message;
    uint64_t line = 1;
    std::string chunk;
    std::string buffer(size_t{1} << 20, '\0');
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<size_t>(in.gcount());
        const bool last = got < buffer.size();
        chunk.append(buffer, 0, got);
        size_t i = 0;
        while (i < chunk.size()) {
            const auto byte = static_cast<unsigned char>(chunk[i]);
            if (byte < 0x80) {
                line += byte == '\n';
                ++i;
                continue;
            }
            // A sequence cut by the chunk's end is read with the next one.
            if (!last && chunk.size() - i < 4) break;
            const auto [cp, length] = platform::decode_utf8(std::string_view(chunk).substr(i));
            if (cp == 0xFFFD && length == 1) {
                // The start of the failure's text (the loader's step, e.g.
                // "Failed to load CSV: ") is kept.
                const size_t duck = message.find("Invalid Input Error: ");
                const std::string step = duck == std::string::npos ? std::string() : message.substr(0, duck);
                return fmt::format("{}the file is not UTF-8 text: line {} holds the byte 0x{:02X}, which UTF-8 does "
                                   "not allow there. Save the file as UTF-8 (or UTF-16) and open it again",
                                   step, line, byte);
            }
            i += length;
        }
        chunk.erase(0, i);
        if (last) break;
    }
    return message;
}

bool holds_no_values(const std::filesystem::path& path, bool json, uint64_t skipped_lines) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string buffer(size_t{64} << 10, '\0');
    // What stands between the white space: nothing, or for JSON an array's
    // brackets with nothing inside.
    std::string shown;
    bool first = true;
    // A line ends at "\n", "\r\n" or a lone "\r"; a "\n" right after a
    // "\r" ends no second line.
    bool after_cr = false;
    for (;;) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        std::string_view got(buffer.data(), static_cast<size_t>(in.gcount()));
        if (first && got.starts_with("\xEF\xBB\xBF")) got.remove_prefix(3);
        first = false;
        for (char c : got) {
            if (skipped_lines > 0) {
                if (c == '\r' || (c == '\n' && !after_cr)) --skipped_lines;
                after_cr = c == '\r';
                continue;
            }
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
            shown += c;
            if (!json || shown.size() > 2 || (shown != "[" && shown != "[]")) return false;
        }
        if (got.size() < buffer.size() && !in) break;
    }
    return shown.empty() || shown == "[]";
}

platform::Result<Dataset> load_file(const std::filesystem::path& path, uint64_t threshold,
                                    const std::vector<std::string>& dropped) {
    VX_LOG_DEBUG(kLogTarget, "[load_file] starting: {}", path_to_utf8(path));
    auto loaded = load_file_as_read(path, threshold, dropped, 0);
    // A field longer than DuckDB's default line (a long text, a geometry)
    // is read again allowing a line as long as the file, up to a bound, as
    // the CSV dialog reads it.
    if (!loaded && file_extension(path) == "csv" && loaded.message().find(kLineTooLong) != std::string::npos) {
        if (const uint64_t longest = longer_line_size(path)) {
            VX_LOG_WARN(kLogTarget, "[load_file] a line is longer than the reader's default, reading again with "
                                    "lines of up to {} bytes", longest);
            loaded = load_file_as_read(path, threshold, dropped, longest);
        }
    }
    if (!loaded) return platform::Err(not_utf8_message(loaded.message(), path));
    return loaded;
}

namespace {

// Runs a copy statement under the load's caps, and once more without them
// when the capped run fails; the settings come back as they were.
platform::Result<void> run_capped_copy(duckdb_connection con, size_t column_count, std::string_view op,
                                       const char* batch, const std::function<bool()>& stopped = {}) {
    // The copy holds the new table uncompressed until its commit compresses
    // it. Under the cap DuckDB spills those rows to the data set's private
    // folder instead of keeping the whole uncompressed table in memory. The
    // cap is lifted right after, so that no later statement fails for want
    // of memory.
    const std::string cap = fmt::format("{}MB", kCopyMemoryBaseMb + kCopyMemoryPerColumnMb * column_count);
    std::optional<std::string> previous_limit = swap_setting(con, "memory_limit", cap);
    std::optional<std::string> previous_threads = cap_threads(con, kCopyMaxThreads);
    auto done = duck_exec::run_batch(con, batch);
    if (!done) (void)duck_exec::run_batch(con, "ROLLBACK");
    restore_setting(con, "threads", previous_threads);
    restore_setting(con, "memory_limit", previous_limit);
    // A copy interrupted because its source goes is not tried again.
    if (!done && previous_limit && !(stopped && stopped())) {
        VX_LOG_WARN(kLogTarget, "{} materialization under the {} cap failed, retrying without it: {}", op, cap,
                    done.message());
        done = duck_exec::run_batch(con, batch);
        if (!done) (void)duck_exec::run_batch(con, "ROLLBACK");
    }
    return done;
}

// The rows of a text file of `size` bytes estimated from its first rows:
// the file's size over their bytes (each cell and its separator, the line
// end), never fewer than were read.
uint64_t estimated_rows(uint64_t size, const std::vector<TextRow>& first_rows) {
    uint64_t bytes = 0;
    for (const TextRow& row : first_rows) {
        bytes += 1;
        for (const std::string& cell : row) bytes += cell.size() + 1;
    }
    if (bytes == 0 || size == std::numeric_limits<uint64_t>::max()) return first_rows.size();
    const double rows = static_cast<double>(size) / static_cast<double>(bytes) * static_cast<double>(first_rows.size());
    return std::max<uint64_t>(static_cast<uint64_t>(rows), first_rows.size());
}

}  // namespace

platform::Result<void> copy_into_data_rw(duckdb_connection con, size_t column_count, std::string_view op) {
    return run_capped_copy(con, column_count, op, kMaterializeBatch);
}

LazySource::~LazySource() {
    {
        std::lock_guard<std::mutex> lock(copy_mutex_);
        closing_ = true;
        if (copy_con_) duckdb_interrupt(copy_con_);
    }
    if (copy_thread_.joinable()) copy_thread_.join();
}

void LazySource::start_background_copy(std::function<void()> before_switch) {
    std::lock_guard<std::mutex> lock(copy_mutex_);
    if (copy_running_ || copy_thread_.joinable() || materialized()) return;
    copy_running_ = true;
    copy_thread_ = std::thread(
        [this, before_switch = std::move(before_switch)]() mutable { run_background_copy(std::move(before_switch)); });
}

void LazySource::wait_for_copy() {
    std::unique_lock<std::mutex> lock(copy_mutex_);
    copy_cv_.wait(lock, [&] { return !copy_running_; });
}

bool LazySource::copy_running() const {
    std::lock_guard<std::mutex> lock(copy_mutex_);
    return copy_running_;
}

void LazySource::run_background_copy(std::function<void()> before_switch) {
    platform::Result<void> copied = platform::Ok();
    auto con = session_.connect_another();
    if (!con) {
        copied = platform::Err(con.message());
    } else {
        {
            std::lock_guard<std::mutex> lock(copy_mutex_);
            copy_con_ = *con;
        }
        const auto closing = [this] {
            std::lock_guard<std::mutex> lock(copy_mutex_);
            return closing_;
        };
        copied = run_capped_copy(*con, column_names_.size(), "[load_file]", "CREATE TABLE data_rw AS SELECT * FROM data",
                                 closing);
        if (!copied && !closing() && pad_short_lines(copied.message()))
            copied = run_capped_copy(*con, column_names_.size(), "[load_file]",
                                     "CREATE TABLE data_rw AS SELECT * FROM data", closing);
        {
            std::lock_guard<std::mutex> lock(copy_mutex_);
            copy_con_ = nullptr;
        }
        if (copied && before_switch) before_switch();
        if (copied && closing()) copied = platform::Err("the source is closing");
        if (copied) {
            copied = with_connection([&](duckdb_connection own) -> platform::Result<void> {
                auto done = duck_exec::run_batch(
                    own, "BEGIN TRANSACTION; DROP VIEW data; CREATE VIEW data AS SELECT * FROM data_rw; COMMIT;");
                if (!done) {
                    (void)duck_exec::run_batch(own, "ROLLBACK");
                    return done;
                }
                set_materialized();
                copy_epoch_.fetch_add(1);
                return platform::Ok();
            });
            // Reads go to data_rw now: the database they ran on apart goes.
            if (copied) {
                std::lock_guard<std::mutex> lock(apart_mutex_);
                drop_reading_apart();
            }
            // The first edit copies again; the half-done table must not
            // stand in its way.
            if (!copied) (void)duck_exec::run_batch(*con, "DROP TABLE IF EXISTS data_rw");
        }
        duckdb_connection done_con = *con;
        duckdb_disconnect(&done_con);
    }
    std::lock_guard<std::mutex> lock(copy_mutex_);
    if (!copied && !closing_) {
        VX_LOG_WARN(kLogTarget, "[load_file] background copy into data_rw failed, reads stay on the view: {}",
                    copied.message());
    }
    copy_running_ = false;
    copy_cv_.notify_all();
}

namespace {


// What a Parquet file's footer tells the first window: the row count, and
// for the columns whose text is as long as it gets at the ends of their
// range (integers, dates, flags) the longest text over the row groups that
// hold the rows a file's widths look at (kWidthScanRows), from the groups'
// exact minimum and maximum; 0 for every other column and where a group has
// no exact statistics for it. None when the footer cannot be read.
struct DatasetParquetFooter {
    uint64_t rows = 0;
    std::vector<uint64_t> longest;
};

bool dataset_text_ends_at_range_ends(std::string_view type) {
    static constexpr std::string_view kTypes[] = {"TINYINT",  "SMALLINT", "INTEGER",   "BIGINT",    "HUGEINT",
                                                  "UTINYINT", "USMALLINT", "UINTEGER", "UBIGINT",   "UHUGEINT",
                                                  "DATE",     "BOOLEAN"};
    return std::find(std::begin(kTypes), std::end(kTypes), type) != std::end(kTypes);
}

std::optional<DatasetParquetFooter> dataset_parquet_footer(duckdb_connection con, const std::string& utf8_path,
                                                           const std::vector<std::string>& names,
                                                           const std::vector<std::string>& types) {
    auto entries = duck_exec::query_text_rows(
        con,
        "SELECT CAST(row_group_id AS VARCHAR), CAST(row_group_num_rows AS VARCHAR), path_in_schema, "
        "CAST(stats_min_value AS VARCHAR), CAST(stats_max_value AS VARCHAR), "
        "CAST(COALESCE(min_is_exact AND max_is_exact, false) AS VARCHAR) FROM parquet_metadata(" +
            quote_literal(utf8_path) + ") ORDER BY row_group_id, column_id");
    if (!entries || entries->empty()) return std::nullopt;
    DatasetParquetFooter footer;
    footer.longest.assign(names.size(), 0);
    // Per column: still measurable, and the entries seen in the current group.
    std::vector<bool> measurable(names.size());
    for (size_t c = 0; c < names.size(); ++c) measurable[c] = c < types.size() && dataset_text_ends_at_range_ends(types[c]);
    std::vector<int> seen(names.size(), 0);
    std::string group;
    bool in_scan = true;
    const auto close_group = [&] {
        for (size_t c = 0; c < names.size(); ++c) {
            if (in_scan && seen[c] != 1) measurable[c] = false;
            seen[c] = 0;
        }
    };
    for (const TextRow& e : *entries) {
        if (e.size() < 6 || e[0].empty() || e[1].empty()) return std::nullopt;
        if (e[0] != group) {
            if (!group.empty()) close_group();
            // Groups are read in order: one starting at or past the scanned
            // rows adds only to the count.
            in_scan = footer.rows < kWidthScanRows;
            uint64_t n = 0;
            const auto [end, ec] = std::from_chars(e[1].data(), e[1].data() + e[1].size(), n);
            if (ec != std::errc{} || end != e[1].data() + e[1].size()) return std::nullopt;
            footer.rows += n;
            group = e[0];
        }
        if (!in_scan) continue;
        for (size_t c = 0; c < names.size(); ++c) {
            if (!measurable[c] || e[2] != names[c]) continue;
            ++seen[c];
            if (e[5] != "true") {
                measurable[c] = false;
                continue;
            }
            footer.longest[c] = std::max<uint64_t>(footer.longest[c], std::max(char_count(e[3]), char_count(e[4])));
        }
    }
    close_group();
    for (size_t c = 0; c < names.size(); ++c)
        if (!measurable[c]) footer.longest[c] = 0;
    return footer;
}

}  // namespace

platform::Result<Dataset> load_file_materialize(const std::filesystem::path& path, duck_exec::Session session,
                                                uint64_t threshold, bool has_header, bool allow_materialize,
                                                LazySource::PaddedReader padded) {
    duckdb_connection con = session.connection();

    // Columns as binding the first rows' statement finds them. A relation
    // of plain text columns alone (every CSV) needs nothing more: that
    // statement reads the first window and its widths at once, so that the
    // file is bound and its first rows read once. DESCRIBE names only the
    // types binding does not (nested and aliased ones).
    std::optional<PlainTexts> plain =
        PlainTexts::prepare(con, fmt::format("SELECT * FROM data LIMIT {}", kProbeRows));
    std::vector<std::string> names;
    std::vector<std::string> types;
    if (plain) {
        names = plain->names;
        types.assign(names.size(), "VARCHAR");
    } else {
        auto star = duck_exec::Prepared::prepare(con, fmt::format("SELECT * FROM data LIMIT {}", kProbeRows));
        if (!star) return platform::Err("DESCRIBE failed: " + star.message());
        names = star->column_names();
        types = star->column_type_names();
    }
    const bool all_named = !names.empty() && types.size() == names.size() &&
                           std::none_of(types.begin(), types.end(), [](const std::string& t) { return t.empty(); });
    const bool all_text = all_named && std::all_of(types.begin(), types.end(),
                                                   [](const std::string& t) { return t == "VARCHAR"; });
    if (!all_named) {
        types.clear();
        names.clear();
        auto describe = duck_exec::Prepared::prepare(con, "DESCRIBE data");
        if (!describe) return platform::Err("DESCRIBE failed: " + describe.message());
        auto described = describe->text_rows();
        if (!described) return platform::Err("Column query failed: " + described.message());
        for (TextRow& row : *described) {
            // DESCRIBE never gives a NULL name; an empty one is still a name.
            if (row.size() < 2) continue;
            names.push_back(std::move(row[0]));
            types.push_back(std::move(row[1]));
        }
    }
    VX_LOG_DEBUG(kLogTarget, "[load_file] columns detected: {}", join(names, ", "));
    if (names.empty()) {
        VX_LOG_ERROR(kLogTarget, "[load_file] no columns detected");
        return platform::Err("File contains no columns");
    }

    // Every column read as text under its own name, so statements over the
    // base query can still name the columns.
    std::vector<std::string> items;
    items.reserve(names.size());
    for (const std::string& n : names) items.push_back(dataset_text_item(n));
    std::string select = "SELECT " + join(items, ", ") + " FROM data";
    std::vector<std::string> header = names;
    if (!has_header) {
        for (size_t i = 0; i < header.size(); ++i) header[i] = fmt::format("col{}", i + 1);
    }

    Dataset d;
    d.name = dataset_name(path);
    for (size_t i = 0; i < header.size(); ++i) d.column_names.push_back(sheetcore::column_letters(i));
    d.column_types = types;
    d.source_path = path;

    std::error_code ec;
    uint64_t size = std::filesystem::file_size(path, ec);
    if (ec) size = std::numeric_limits<uint64_t>::max();

    auto map_kinds = [&] {
        std::vector<ColumnKind> kinds;
        kinds.reserve(types.size());
        for (const std::string& t : types) kinds.push_back(ColumnKind::from_type_name(t));
        return kinds;
    };

    if (size <= threshold) {
        VX_LOG_DEBUG(kLogTarget, "[load_file] file_size={} \u2264 threshold={} \u2192 Spreadsheet mode", size, threshold);
        plain.reset();  // only its columns were wanted
        // The rows are read in bulk behind the header row, each column's
        // longest text measured on the way.
        auto table = read_text_table(con, select, header);
        if (!table) return table.error();
        VX_LOG_DEBUG(kLogTarget, "[load_file] Spreadsheet: loaded {} data rows", table->rows.size() - 1);
        bool all_text = std::all_of(types.begin(), types.end(),
                                    [](const std::string& t) { return sheetcore::ascii_iequals(t, "VARCHAR"); });
        d.column_kinds = all_text ? infer_column_kinds(header, table->rows, 1) : map_kinds();
        d.rows = std::move(table->rows);
        // Every row is at hand: the widths fit the longest texts of all.
        d.column_widths = column_widths_for(header.size(), d.rows, 1);
        widen_to_longest(d.column_widths, table->longest);
        d.total_rows = d.rows.size();
        // Every row is read: the sheet need not wait for the database to close.
        duck_exec::close_later(std::move(session));
        return d;
    }

    VX_LOG_DEBUG(kLogTarget, "[load_file] file_size={} > threshold={} \u2192 DataView mode", size, threshold);
    // The first window comes from the view; the copy into data_rw follows
    // in the background once the source exists.
    const bool materialized = false;
    const bool copy_behind = allow_materialize && size <= kMaterializeLimit;

    // The first window comes before any count: the rows are counted in the
    // background (LazySource::count_rows) while the sheet shows the
    // estimate.
    VX_LOG_DEBUG(kLogTarget, "[load_file] probing up to {} rows\u2026", kProbeRows);
    // A relation of plain texts reads the first window in one statement,
    // the first rows as texts and each column's longest text over them;
    // further down a column may hold longer texts (ids that grow), which the
    // sheet measures after it shows the window (Dataset::widths_pending).
    // Should that statement fail, the first window is read on its own and
    // the widths' bounded scan beside it, which then fails alone. Other
    // relations always go that way: DuckDB finds the longest of the texts
    // cast from other types faster than it hands those texts over.
    //
    // A local Parquet file's footer holds its row count and the statistics
    // that widen its integer, date and flag columns past the first window;
    // its other columns fit the first window's texts. No rows are scanned
    // for widths then (the scan costs several first windows). The footer is
    // read beside the first window on a connection of its own (on the data
    // set's, after it, when no other can be made). (A path DuckDB would read
    // as a pattern or a URL is not asked.)
    const std::string utf8_path = path_to_utf8(path);
    const bool footer_readable = file_extension(path) == std::optional<std::string>("parquet") &&
                                 utf8_path.find_first_of("*?[") == std::string::npos &&
                                 utf8_path.find("://") == std::string::npos && utf8_path.rfind('~', 0) != 0;
    std::optional<std::optional<DatasetParquetFooter>> footer_beside;
    std::thread footer_read;
    if (footer_readable) {
        if (auto other = session.connect_another()) {
            footer_read = std::thread([&footer_beside, &utf8_path, &names, &types, other = *other]() mutable {
                footer_beside = dataset_parquet_footer(other, utf8_path, names, types);
                duckdb_disconnect(&other);
            });
        }
    }
    struct Joined {
        std::thread& thread;
        ~Joined() {
            if (thread.joinable()) thread.join();
        }
    } footer_joined{footer_read};
    std::vector<uint64_t> longest;
    platform::Result<std::vector<TextRow>> probe = platform::Err("no probe");
    if (plain && all_text) probe = plain->read(kProbeRows, longest);
    plain.reset();
    const bool measured = probe.ok();
    // Otherwise the widths' scan runs beside the first window on a
    // connection of its own (on the data set's, after it, when no other can
    // be made), and is joined on every way out.
    std::optional<platform::Result<std::vector<uint64_t>>> scanned;
    std::thread width_scan;
    if (!measured && !footer_readable) {
        if (auto other = session.connect_another()) {
            width_scan = std::thread([&scanned, &select, &names, other = *other]() mutable {
                scanned = longest_column_texts(other, select, names, kWidthScanRows);
                duckdb_disconnect(&other);
            });
        }
    }
    Joined joined{width_scan};
    // Numbers, flags and dates come as values and are turned into DuckDB's
    // texts for them here; should that statement fail, the texts come from
    // DuckDB's cast as for every other column.
    if (!measured && !all_text && std::any_of(types.begin(), types.end(), dataset_reads_typed_name)) {
        if (auto typed = PlainTexts::prepare(
                con, fmt::format("SELECT {} FROM data LIMIT {}", join(dataset_typed_items(names, types), ", "),
                                 kProbeRows),
                true)) {
            std::vector<uint64_t> unused;  // the widths look at the kept rows
            auto read = typed->read(kProbeRows, unused);
            if (read) probe = std::move(read);
        }
    }
    if (!measured && !probe) {
        auto prepared = duck_exec::Prepared::prepare(
            con, all_text ? fmt::format("SELECT * FROM data LIMIT {}", kProbeRows)
                          : fmt::format("{} LIMIT {}", select, kProbeRows));
        if (!prepared) return platform::Err("Data query failed: " + prepared.message());
        probe = prepared->text_rows();
    }
    if (!probe) return platform::Err("Row fetch failed: " + probe.message());
    VX_LOG_DEBUG(kLogTarget, "[load_file] probe returned {} rows", probe->size());
    const bool rows_after_probe = probe->size() >= kProbeRows;

    // Fewer rows than asked for are all of them. Otherwise a Parquet file's
    // footer holds its row count; any other file's size over the bytes of
    // the probed rows gives the estimate.
    uint64_t total_data_rows = probe->size();
    bool exact = probe->size() < kProbeRows;
    std::optional<DatasetParquetFooter> footer;
    if (!exact && footer_readable) {
        if (footer_read.joinable()) footer_read.join();
        footer = footer_beside ? std::move(*footer_beside) : dataset_parquet_footer(con, utf8_path, names, types);
    }
    if (footer) {
        total_data_rows = std::max<uint64_t>(footer->rows, probe->size());
        exact = true;
    }
    if (!exact) total_data_rows = estimated_rows(size, *probe);
    VX_LOG_DEBUG(kLogTarget, "[load_file] DataView: total_data_rows={} ({})", total_data_rows,
                 exact ? "exact" : "estimated");

    if (probe->size() > kFirstWindowDataRows) probe->resize(kFirstWindowDataRows);
    d.rows.reserve(probe->size() + 1);
    d.rows.push_back(header);
    for (TextRow& row : *probe) d.rows.push_back(std::move(row));
    d.column_widths = column_widths_for(header.size(), d.rows, d.rows.size());
    // The longest texts over the bounded scan widen the columns; past a
    // full first window that scan comes after the load.
    if (measured) {
        widen_to_longest(d.column_widths, longest);
        d.widths_pending = rows_after_probe;
    } else if (footer) {
        widen_to_longest(d.column_widths, footer->longest);
    } else if (!footer_readable || rows_after_probe) {
        // (A Parquet file the first window holds whole has its widths.)
        if (width_scan.joinable()) width_scan.join();
        if (!scanned) scanned = longest_column_texts(con, select, names, kWidthScanRows);
        if (*scanned) {
            widen_to_longest(d.column_widths, **scanned);
        } else {
            VX_LOG_WARN(kLogTarget, "[load_file] {}", scanned->message());
        }
    }
    d.column_kinds = map_kinds();
    d.total_rows = total_data_rows + 1;
    d.first_window_row = 0;
    d.data_view = true;
    // Statements name the relation's columns; only the header row shows the
    // generated names of a file read without a header.
    std::vector<std::string> shown = has_header ? std::vector<std::string>{} : header;
    d.lazy_source = std::make_shared<LazySource>(select, names, std::move(session), total_data_rows, materialized,
                                                 std::move(shown));
    if (!exact) d.lazy_source->set_estimated_rows(total_data_rows);
    if (padded) d.lazy_source->set_padded_reader(std::move(padded));
    if (copy_behind) {
        VX_LOG_DEBUG(kLogTarget, "[load_file] materializing source into native table in the background\u2026");
        d.lazy_source->start_background_copy();
    }
    return d;
}

}  // namespace datatable
