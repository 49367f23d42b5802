// The workbook's own pivot tables read back as pivots on their sheets: for
// a workbook of another program, or one of ours whose metadata lists no
// pivots for a sheet. Read from the archive the reader holds; what does not
// resolve (a cache over a defined name or a table, a missing part) yields
// fewer records, never a failure.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/xlsx/workbook_reader.h"
#include "projectdef/model/project.h"

namespace projectdef {

struct NativePivots {
    // By the name of the sheet that holds the table.
    std::map<std::string, std::vector<EmbeddedPivotRecord>> by_sheet;
    // By the same name: value fields whose subtotal has no aggregation of
    // ours ("product", "var", ...), read as sums; each was warned of.
    std::map<std::string, std::uint64_t> read_as_sum;
};

// `sheets` are the workbook's worksheets with their parts; each part is
// read within `part_limit` bytes. Every record gets a new random id, its
// source range open downwards, the tabular layout and a closed panel.
NativePivots read_native_pivots(const xlsx::ZipReader& zip, const std::vector<xlsx::SheetEntry>& sheets,
                                std::size_t part_limit);

}  // namespace projectdef
