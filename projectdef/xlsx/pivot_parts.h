// Pivot tables on sheets written as the workbook's own pivot tables, so
// that other programs show them over the same source range: a pivot cache
// with no records that refreshes on open, and a pivot table at the pivot's
// anchor. The metadata keeps the full configuration, which is what our
// reader restores; these parts are read back only from a workbook without
// it (pivot_read.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projectdef/model/project.h"

namespace projectdef {

struct PivotDataFieldSpec {
    std::string name;  // as stored, possibly empty
    std::uint64_t field_index = 0;
    Aggregation aggregation = Aggregation::Sum;
};

// One exported pivot table.
struct PivotPartSpec {
    std::string source_sheet;         // the source tab's worksheet name
    std::string source_ref;           // "A2:C101": no "$", no sheet name
    std::vector<std::string> fields;  // one per source column
    std::vector<std::uint64_t> row_fields;
    std::vector<std::uint64_t> col_fields;
    std::vector<PivotDataFieldSpec> data_fields;
    std::uint32_t number = 0;           // from 1 over the exported pivots
    std::uint32_t target_position = 0;  // of the pivot's worksheet
    std::uint32_t anchor_row = 0;
    std::uint32_t anchor_col = 0;
    bool show_row_totals = true;
    bool show_col_totals = true;
};

// The pivots of the project's sheets that resolve (the source sheet is a
// sheet tab, its grid holds the start row, the last column is not before
// the first). Those that do not are left out in silence; a pivot whose
// table would lie past the worksheet's limits is left out with a warning.
std::vector<PivotPartSpec> build_pivot_part_specs(const Project& project);

// The subtotal name of an aggregation ("sum", "count", "stdDev", ...).
std::string_view pivot_subtotal_name(Aggregation aggregation);

// The largest n of `Id="rId<n>` in a relationships part, or 0.
std::uint64_t largest_relationship_id(std::string_view rels);

// A worksheet's relationships part (or none) with its pivot tables' added,
// ids from above the part's largest and at least rId51.
std::string add_pivot_table_relationships(const std::optional<std::string>& existing,
                                          const std::vector<std::uint32_t>& numbers);

// The patches of the workbook's own parts; a part without the closing tag
// they insert before comes back unchanged. `first_cache_rel` is the id of
// the first cache's workbook relationship.
std::string patch_content_types(std::string text, const std::vector<PivotPartSpec>& specs);
std::string patch_workbook(std::string text, const std::vector<PivotPartSpec>& specs, std::uint64_t first_cache_rel);
std::string patch_workbook_rels(std::string text, const std::vector<PivotPartSpec>& specs,
                                std::uint64_t first_cache_rel);

// The five parts of one pivot, in their writing order: (name, text).
std::vector<std::pair<std::string, std::string>> pivot_parts(const PivotPartSpec& spec);

}  // namespace projectdef
