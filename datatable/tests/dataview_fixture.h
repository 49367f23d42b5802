// A small Data View source for tests: eight rows in DuckDB (a DOUBLE column,
// a text column, a text column holding some numbers and a BIGINT column whose
// name holds a double quote) behind the loader's base query of text casts.
#pragma once

#include "datatable/dataset/dataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace datatable::testing {

// n DOUBLE, t VARCHAR, s VARCHAR holding some numbers, and a column whose
// name holds a double quote.
inline constexpr const char* kRows =
    "INSERT INTO src VALUES "
    "(3, 'apple', '5', 1), (1.5, 'Apple', 'x', 2), (NULL, 'b', '12', 3), (10, 'O''Brien', '', 4), "
    "(-2, '*', '7.5', 5), (4, '', NULL, 6), (100, NULL, '9', 7), (0.5, 'a*b', 'abc', 8)";

inline const std::vector<std::string> kNames = {"n", "t", "s", "q\"uote"};

inline std::string base_query(const std::vector<std::string>& names) {
    std::string select = "SELECT ";
    for (size_t i = 0; i < names.size(); ++i) {
        std::string q = "\"";
        for (char c : names[i]) q += c == '"' ? std::string("\"\"") : std::string(1, c);
        q += "\"";
        if (i) select += ", ";
        select += "CAST(" + q + " AS VARCHAR) AS " + q;
    }
    return select + " FROM data";
}

// materialized: the rows live in data_rw and data is a view over it;
// otherwise data is a view over another table.
inline std::shared_ptr<LazySource> make_source(bool materialized, std::vector<std::string> names = kNames) {
    auto session = duck_exec::Session::open_in_memory();
    EXPECT_TRUE(session.ok());
    std::string ddl = "CREATE TABLE src (n DOUBLE, t VARCHAR, s VARCHAR, \"q\"\"uote\" BIGINT); ";
    ddl += kRows;
    ddl += materialized ? "; CREATE TABLE data_rw AS SELECT * FROM src; CREATE VIEW data AS SELECT * FROM data_rw;"
                        : "; CREATE VIEW data AS SELECT * FROM src;";
    EXPECT_TRUE(duck_exec::run_batch(session->connection(), ddl).ok());
    return std::make_shared<LazySource>(base_query(names), std::move(names), std::move(*session), 8, materialized);
}

// A data set over the source, as a Data View or in Spreadsheet mode; its
// first window is fetched when a sheet loads it.
inline std::shared_ptr<Dataset> dataset_over(std::shared_ptr<LazySource> source, bool data_view) {
    auto d = std::make_shared<Dataset>();
    d->name = "fixture";
    d->column_names = source->column_names();
    d->column_widths.assign(d->column_names.size(), 120.0f);
    d->total_rows = source->total_data_rows() + 1;
    d->lazy_source = std::move(source);
    d->data_view = data_view;
    return d;
}

}  // namespace datatable::testing
