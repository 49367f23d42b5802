// A Data View of `rows` records over an in-memory DuckDB relation of eight
// columns of mixed kinds: ids (1, 2, ...), doubles, a 300-byte VARCHAR, JSON,
// dates, sparkline payloads cycling through line, area, column and
// win/loss, a boolean and a second double. For the grid's "dataview" scene,
// its tests and bench/grid. `as_table` stores the rows (a view computes
// them on every read, for row counts a table would not fit in memory).
#pragma once

#include "datatable/dataset/dataset.h"

#include <memory>
#include <string>
#include <vector>

namespace datatable {

inline const std::vector<std::string>& mixed_column_names() {
    static const std::vector<std::string> names = {"id", "amount", "note", "meta", "day", "trend", "ok", "score"};
    return names;
}

// The relation's select over range(rows).
inline std::string mixed_select(uint64_t rows) {
    return "SELECT range + 1 AS id, range * 1.25 AS amount, "
           "left('note ' || range || ' ' || repeat('lorem ipsum dolor sit amet ', 12), 300) AS note, "
           "json_object('k', range, 'tag', 'a')::JSON AS meta, "
           "DATE '2020-01-01' + CAST(range % 3650 AS INTEGER) AS day, "
           "chr(57344) || 'SPK1|' || ['line', 'area', 'column', 'winloss'][range % 4 + 1] || '||' || "
           "CAST(range % 7 AS VARCHAR) || ',3,-1,4,1,-5,9,2,6' AS trend, "
           "range % 3 = 0 AS ok, CAST(range * 7919 % 1000 AS DOUBLE) / 10 AS score FROM range(" +
           std::to_string(rows) + ")";
}

inline std::shared_ptr<const Dataset> mixed_data_view(uint64_t rows, bool as_table) {
    auto session = duck_exec::Session::open_in_memory();
    if (!session) return nullptr;
    const std::string ddl = (as_table ? "CREATE TABLE data AS " : "CREATE VIEW data AS ") + mixed_select(rows);
    if (!duck_exec::run_batch(session->connection(), ddl)) return nullptr;
    const std::vector<std::string>& names = mixed_column_names();
    std::string select = "SELECT ";
    for (size_t i = 0; i < names.size(); ++i)
        select += (i ? ", " : "") + ("CAST(\"" + names[i] + "\" AS VARCHAR) AS \"" + names[i] + "\"");
    select += " FROM data";
    auto d = std::make_shared<Dataset>();
    d->name = "mixed";
    d->column_names = names;
    d->column_widths = {70, 90, 220, 180, 100, 130, 60, 80};
    d->column_types = {"BIGINT", "DOUBLE", "VARCHAR", "JSON", "DATE", "VARCHAR", "BOOLEAN", "DOUBLE"};
    d->total_rows = rows + 1;
    d->data_view = true;
    d->lazy_source = std::make_shared<LazySource>(select, names, std::move(*session), rows, false);
    d->rows = {d->lazy_source->header_names()};
    return d;
}

}  // namespace datatable
