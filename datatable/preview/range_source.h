// A Data View of `rows` numbered rows (one column "n") over an in-memory
// DuckDB view, for the grid's preview scenes and benchmarks.
#pragma once

#include "datatable/dataset/dataset.h"

#include <memory>
#include <string>

namespace datatable {

inline std::shared_ptr<const Dataset> range_data_view(uint64_t rows) {
    auto session = duck_exec::Session::open_in_memory();
    if (!session) return nullptr;
    const std::string ddl = "CREATE VIEW data AS SELECT range AS n FROM range(" + std::to_string(rows) + ")";
    if (!duck_exec::run_batch(session->connection(), ddl)) return nullptr;
    auto d = std::make_shared<Dataset>();
    d->name = "range";
    d->column_names = {"n"};
    d->column_widths = {120.0f};
    d->total_rows = rows + 1;
    d->data_view = true;
    d->lazy_source = std::make_shared<LazySource>("SELECT CAST(\"n\" AS VARCHAR) AS \"n\" FROM data",
                                                  std::vector<std::string>{"n"}, std::move(*session), rows, false);
    d->rows = {d->lazy_source->header_names()};
    return d;
}

}  // namespace datatable
