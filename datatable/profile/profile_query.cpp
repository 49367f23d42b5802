// Profiling statements on a Data View's connection, results as texts.
#include "datatable/profile/profile_query.h"

#include "platform/duckdb/duck.h"

#include "formula-vm/vm.h"

#include <duckdb.h>
#include <fmt/format.h>

#include <cmath>
#include <optional>

namespace datatable::profile {
namespace {

struct ResultGuard {
    duckdb_result result{};
    ~ResultGuard() { duckdb_destroy_result(&result); }
};

struct PreparedGuard {
    duckdb_prepared_statement stmt = nullptr;
    ~PreparedGuard() {
        if (stmt) duckdb_destroy_prepare(&stmt);
    }
};

std::string c_text(const char* text) { return text ? std::string(text) : std::string(); }

std::string float_text(double x) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
    return vm::number_to_text(x);
}

std::string int128_text(duckdb_hugeint h) {
    const bool negative = h.upper < 0;
    unsigned __int128 magnitude = (static_cast<unsigned __int128>(static_cast<uint64_t>(h.upper)) << 64) | h.lower;
    if (negative) magnitude = ~magnitude + 1;
    std::string digits;
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    return negative ? "-" + digits : digits;
}

std::string value_text(duckdb_result& result, idx_t col, idx_t row) {
    if (duckdb_value_is_null(&result, col, row)) return {};
    switch (duckdb_column_type(&result, col)) {
        case DUCKDB_TYPE_BOOLEAN: return duckdb_value_boolean(&result, col, row) ? "true" : "false";
        case DUCKDB_TYPE_TINYINT:
        case DUCKDB_TYPE_SMALLINT:
        case DUCKDB_TYPE_INTEGER:
        case DUCKDB_TYPE_BIGINT: return fmt::format("{}", duckdb_value_int64(&result, col, row));
        case DUCKDB_TYPE_UTINYINT:
        case DUCKDB_TYPE_USMALLINT:
        case DUCKDB_TYPE_UINTEGER:
        case DUCKDB_TYPE_UBIGINT: return fmt::format("{}", duckdb_value_uint64(&result, col, row));
        case DUCKDB_TYPE_HUGEINT: return int128_text(duckdb_value_hugeint(&result, col, row));
        case DUCKDB_TYPE_FLOAT:
        case DUCKDB_TYPE_DOUBLE: return float_text(duckdb_value_double(&result, col, row));
        default: {
            char* text = duckdb_value_varchar(&result, col, row);
            std::string out = c_text(text);
            if (text) duckdb_free(text);
            return out;
        }
    }
}

// Prepares and runs one statement into `out`. A failure names the stage:
// "DESCRIBE failed: " or "Query prepare failed: " while preparing,
// "DESCRIBE execution failed: " or "Query execution failed: " while running,
// then DuckDB's message.
std::optional<std::string> run_statement(duckdb_connection con, const std::string& sql, std::string_view stage,
                                         ResultGuard& out) {
    const bool query = stage == "Query";
    PreparedGuard prepared;
    if (duckdb_prepare(con, sql.c_str(), &prepared.stmt) != DuckDBSuccess) {
        return fmt::format("{} {}failed: {}", stage, query ? "prepare " : "", c_text(duckdb_prepare_error(prepared.stmt)));
    }
    if (duckdb_execute_prepared(prepared.stmt, &out.result) != DuckDBSuccess) {
        return fmt::format("{} execution failed: {}", stage, c_text(duckdb_result_error(&out.result)));
    }
    return std::nullopt;
}

}  // namespace

platform::Result<QueryTextRows> query_text_rows(LazySource& source, std::string_view sql) {
    if (duck_exec::has_nul(sql)) return platform::Err("Query prepare failed: statement text contains a NUL byte");
    const std::string statement(sql);
    const std::string describe = "DESCRIBE (" + statement + ")";
    // An exception thrown while the lock is held releases it with the guard
    // and fails this call alone; the lock is never left unusable.
    return source.with_reading_connection([&](duckdb_connection con) -> platform::Result<QueryTextRows> {
        QueryTextRows out;
        {
            ResultGuard described;
            if (auto failed = run_statement(con, describe, "DESCRIBE", described)) return platform::Err(*failed);
            const idx_t rows = duckdb_row_count(&described.result);
            for (idx_t r = 0; r < rows; ++r) out.column_names.push_back(value_text(described.result, 0, r));
        }
        // Types the row reader has no text for are written by DuckDB in the
        // same run (a UUID column would throw the reader off).
        const std::string run = platform::duck::select_with_texts(con, statement, out.column_names.size()).value_or(statement);
        ResultGuard result;
        if (auto failed = run_statement(con, run, "Query", result)) return platform::Err(*failed);
        const idx_t columns = duckdb_column_count(&result.result);
        const idx_t rows = duckdb_row_count(&result.result);
        out.rows.reserve(rows);
        for (idx_t r = 0; r < rows; ++r) {
            std::vector<std::string> row;
            row.reserve(columns);
            for (idx_t c = 0; c < columns; ++c) row.push_back(value_text(result.result, c, r));
            out.rows.push_back(std::move(row));
        }
        return out;
    });
}

std::string_view profile_table_name(const LazySource& source) { return source.materialized() ? "data_rw" : "data"; }

}  // namespace datatable::profile
