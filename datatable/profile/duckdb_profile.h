// Column profiles and cross-column sections of a Data View sheet computed by
// SQL on the sheet's connection: one single-row aggregate shared by every
// column asked for, then bounded row queries per column, so that no column is
// read into memory. A text column's values are read trimmed of white space,
// a blank one as no value, as the in-memory builder reads a sheet's texts.
// Every query fails softly: it only leaves what it would fill at its
// defaults, and the first failure of a column's own queries becomes a
// warning note of that column.
#pragma once

#include "datatable/dataset/dataset.h"
#include "datatable/profile/quick_info.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace datatable {

// One column whose kind is already known; `row_count` stands for n_total
// when the counts query fails.
profile::ColumnProfile profile_column_in_duckdb(LazySource& source, std::string_view table_name,
                                                std::string_view column_name, profile::ColumnKind kind,
                                                uint64_t row_count);

// The same choice of sections as in memory, every number computed in DuckDB.
std::vector<QuickInfoSection> quick_info_sections_in_duckdb(LazySource& source, std::string_view table_name,
                                                            const std::vector<ColumnQuickInfo>& columns);

// Group statistics of value column `value` split by column `group` (indices
// into `columns`); none when the query fails or gives no usable row.
std::optional<QuickInfoSection::GroupBy> group_stats_query(LazySource& source, std::string_view table_name,
                                                           const std::vector<ColumnQuickInfo>& columns, size_t value,
                                                           size_t group);

}  // namespace datatable
