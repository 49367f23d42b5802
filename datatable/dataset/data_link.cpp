// The Data View window geometry.
#include "datatable/dataset/data_link.h"

#include "platform/duckdb/duck.h"

#include <algorithm>
#include <utility>

namespace datatable {

namespace {

// Unsigned subtraction would wrap: 3 - 5 gives 0 here, not a huge row number.
uint64_t saturating_sub(uint64_t a, uint64_t b) { return a > b ? a - b : 0; }

}  // namespace

// Tells whether the rows already held can show `row`. Sheet row 0 is the header, so a window
// starting there needs a second row before it holds any data.
bool window_serves(const Dataset& d, uint64_t row) {
    uint64_t s = d.first_window_row;
    uint64_t n = d.rows.size();
    bool holds_data = s == 0 ? n >= 2 : n >= 1;
    if (!holds_data || row < s) return false;
    // A window that reaches the end of the relation has nothing below it to
    // keep a margin for: fetching again would bring the same rows.
    if (s + n >= d.total_rows) return row < s + n;
    return row + kWindowKeepMargin < s + n;
}

// Starts a little above `row`, but near the end slides back so that the window stays full. Both
// differences stop at 0, so a short relation starts at the header.
uint64_t window_start_for(uint64_t row, uint64_t total_rows) {
    return std::min(saturating_sub(total_rows, kWindowRows), saturating_sub(row, kWindowLead));
}

// Turns sheet rows into an offset and limit over the data, which lacks the header: start 100 reads
// from offset 99. From 0 the header takes one of the window's rows, so 11 total rows ask for at
// most 10.
WindowBounds window_bounds(uint64_t start, uint64_t total_rows) {
    if (start > 0) return {start - 1, std::min(saturating_sub(total_rows, start), kWindowRows)};
    return {0, std::min(saturating_sub(total_rows, 1), kWindowRows - 1)};
}

// The inner parentheses make the cast cover the whole expression, as in `a + b`.
std::string derived_select_item(std::string_view sql) { return "CAST((" + std::string(sql) + ") AS VARCHAR)"; }

std::string derived_failure_text(const WindowQueryError& error) {
    return std::string(error.at_prepare ? "derived column SQL failed to prepare: "
                                        : "derived column SQL failed to execute: ") +
           error.message + " -- sql: " + error.sql;
}

bool head_rows_serve(const Dataset& d, uint64_t frozen) {
    return d.first_window_row == 0 || frozen <= 1 || d.head_rows.size() >= frozen;
}

namespace {

// Tries the data and all derived columns in one query. If that fails, the data is read alone and
// then each derived column by itself, so one bad expression costs only its own column.
WindowLoad load_window_rows(duckdb_connection con, LazySource& source, uint64_t offset, uint64_t limit,
                            const std::vector<std::pair<uint64_t, std::string>>& derived) {
    {
        WindowLoad load;
        WindowSelect select;
        for (const auto& [col, sql] : derived) select.extra_columns.push_back(derived_select_item(sql));
        auto rows = fetch_window_rows(con, source, offset, limit, select);
        if (rows) {
            const size_t extras = derived.size();
            std::vector<std::vector<std::string>> texts(extras);
            for (auto& t : texts) t.reserve(rows->size());
            for (TextRow& row : *rows) {
                // The derived cells come last: with 5 cells and 2 extras, cells 3 and 4 move out
                // and the row shrinks to 3. Missing cells become empty text.
                const size_t data_cells = row.size() >= extras ? row.size() - extras : 0;
                for (size_t i = 0; i < extras; ++i)
                    texts[i].push_back(data_cells + i < row.size() ? std::move(row[data_cells + i]) : std::string());
                row.resize(data_cells);
            }
            load.rows = std::move(rows).value();
            for (size_t i = 0; i < extras; ++i) load.derived.emplace_back(derived[i].first, std::move(texts[i]));
            return load;
        }
        if (derived.empty()) {
            load.error = rows.error();
            return load;
        }
        auto plain = fetch_window_rows(con, source, offset, limit, WindowSelect{});
        if (!plain) {
            load.error = plain.error();
            return load;
        }
        load.rows = std::move(plain).value();
        for (const auto& [col, sql] : derived) {
            auto alone = fetch_window_rows(con, source, offset, limit, WindowSelect{false, {derived_select_item(sql)}});
            if (!alone) {
                // The error is stored for this column only; `load.error` stays unset.
                load.derived.emplace_back(col, platform::Err(derived_failure_text(alone.error())));
                continue;
            }
            std::vector<std::string> texts;
            texts.reserve(alone->size());
            for (TextRow& row : *alone) texts.push_back(row.empty() ? std::string() : std::move(row[0]));
            load.derived.emplace_back(col, std::move(texts));
        }
        return load;
    }
}

}  // namespace

WindowLoad load_window(LazySource& source, uint64_t offset, uint64_t limit,
                       const std::vector<std::pair<uint64_t, std::string>>& derived, uint64_t head) {
    return source.with_connection([&](duckdb_connection con) {
        WindowLoad load = load_window_rows(con, source, offset, limit, derived);
        if (load.error || head == 0) return load;
        auto rows = fetch_window_rows(con, source, 0, head, WindowSelect{});
        // A failed head read marks the whole load as failed, even though its window rows were
        // filled.
        if (!rows) load.error = rows.error();
        else load.head = std::move(rows).value();
        return load;
    });
}

// Source columns take the low indexes and win over a derived entry with the same one. Derived SQL
// is parenthesised so it keeps its meaning inside a larger expression.
std::optional<std::string> view_column_sql(const LazySource& source, const DerivedColumns& derived, uint64_t col) {
    if (col < source.column_count()) return platform::duck::quote_identifier(source.column_names()[col]);
    if (auto d = derived.find(col); d != derived.end()) return "(" + d->second.sql + ")";
    return std::nullopt;
}

}  // namespace datatable
