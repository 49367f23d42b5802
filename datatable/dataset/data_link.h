// A sheet's link to its data set: the Data View window geometry (which
// window serves a row, where the next one starts, what it queries), the
// derived columns computed over the data set's relation, and the member
// group of DataTable that holds the installed data set and its paging.
#pragma once

#include "datatable/dataset/dataset.h"
#include "platform/core/result.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace datatable {

class DataTable;

// Window geometry of a Data View: 10,000 grid rows, served while the row
// plus 2,500 lies inside, a new one starting 5,000 rows above the request.
inline constexpr uint64_t kWindowKeepMargin = 2'500;
inline constexpr uint64_t kWindowLead = 5'000;

// Whether the data set's current window serves grid row `row`.
bool window_serves(const Dataset& dataset, uint64_t row);
// The first grid row of the window fetched for `row` out of `total_rows`.
uint64_t window_start_for(uint64_t row, uint64_t total_rows);
// The query bounds of the window starting at grid row `start`.
struct WindowBounds {
    uint64_t offset = 0;
    uint64_t limit = 0;
    friend bool operator==(const WindowBounds&, const WindowBounds&) = default;
};
WindowBounds window_bounds(uint64_t start, uint64_t total_rows);

// A column whose values are computed through SQL over the sheet's relation.
struct DerivedColumn {
    std::string formula;
    // Shown in grid row 0.
    std::string name;
    // The computed texts of the rows evaluated so far, by grid row.
    std::unordered_map<uint64_t, std::string> texts;
};
using DerivedColumns = std::map<uint64_t, DerivedColumn>;

// DataTable::data: the installed data set (none in a plain Spreadsheet) and
// the state of its window fetches; the derived columns over its relation.
struct DatasetLink {
    std::shared_ptr<const Dataset> dataset;
    bool window_fetch_in_flight = false;
    // Bumped by every fetch started and every installed data set; a fetch
    // result carrying another value is stale and dropped.
    uint64_t window_generation = 0;
    // The latest row asked for while a fetch was in flight.
    std::optional<uint64_t> pending_window_row;

    std::shared_ptr<const DerivedColumns> derived_columns = std::make_shared<DerivedColumns>();
    // Recomputes one derived column for `count` grid rows from `first_row`
    // through SQL; installed by the derived-column code.
    std::function<platform::Result<void>(DataTable&, uint64_t col, uint64_t first_row, uint64_t count)>
        evaluate_derived_column;
};

}  // namespace datatable
