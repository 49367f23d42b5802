// A sheet's metadata as the application and the collaboration server
// exchange it: fifteen lists and values, written as one compact JSON object
// with its keys in a fixed order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/reader.h"
#include "projectdef/model/conditional_rule.h"
#include "projectdef/model/project.h"
#include "projectdef/model/sheet_records.h"

namespace projectdef::records {

struct SheetMetaSpec {
    std::vector<CellStyleRecord> cell_styles;
    std::vector<AxisStyleRecord> row_styles;
    std::vector<AxisStyleRecord> col_styles;
    std::vector<CellTypeFlagRecord> cell_type_flags;
    std::vector<AxisTypeFlagRecord> row_type_flags;
    std::vector<AxisTypeFlagRecord> col_type_flags;
    std::vector<MergeRecord> merges;
    std::vector<ConditionalRule> conditional_rules;
    std::vector<float> col_widths;
    std::uint64_t frozen_rows = 0;
    std::uint64_t frozen_cols = 0;
    std::vector<std::uint64_t> hidden_rows;
    std::optional<SheetFilterState> filter_state;
    std::vector<EmbeddedPivotRecord> embedded_pivots;
    ExcelSheetExtras excel;

    // The metadata members of a project sheet.
    static SheetMetaSpec of(const ProjectSheet& sheet);

    // The compact text: "cell_styles", "row_styles", "col_styles",
    // "cell_type_flags", "row_type_flags", "col_type_flags", "merges",
    // "conditional_rules", "col_widths", "frozen_rows", "frozen_cols",
    // "hidden_rows", "filter_state", "embedded_pivots", "excel". Writing
    // into memory cannot fail.
    std::string serialize_json() const;

    friend bool operator==(const SheetMetaSpec&, const SheetMetaSpec&) = default;
};

// The collaboration server's name for the same writer.
inline std::string encode_sheet_meta(const SheetMetaSpec& meta) { return meta.serialize_json(); }
// The text of a project sheet's own metadata.
std::string encode_sheet_meta(const ProjectSheet& sheet);

// A whole metadata text back: an object (keys in any order, each optional,
// unknown keys skipped, null only for "filter_state") or an array of the
// fifteen values in the writer's order, missing ones at its end taking
// their defaults; nothing but white space after it. The first error fails
// the whole text.
json::ParseResult<SheetMetaSpec> decode_sheet_meta(std::string_view text);

// Replaces the fifteen metadata members of `sheet` with copies of `meta`'s,
// the filter state's absence included; nothing else of the sheet changes.
void apply_sheet_meta(const SheetMetaSpec& meta, ProjectSheet& sheet);

}  // namespace projectdef::records
