// The entry writers of a sheet's metadata object: each appends one key
// with its whole value to the object under construction. Keys, their order
// and the value forms are the wire form shared by the application and the
// collaboration server, so both write through these functions.
//
// Optional members of a record are left out when absent (never written as
// null or false) unless the record's form says otherwise; an empty list is
// "[]". Floats that are not finite are written as 0.0 (a column width as
// 80.0), the values the project file's writer uses, so that every text
// reads back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "projectdef/model/conditional_rule.h"
#include "projectdef/model/sheet_records.h"
#include "projectdef/records/writer.h"

namespace projectdef::records {

// Names and tests the project file's writer shares.
const char* aggregation_name(Aggregation a);      // "sum" ... "std_dev"
const char* condition_name(Condition::Kind kind);  // "GreaterThan" ... "Unique"
const char* icon_set_name(IconSetKind kind);       // "ThreeArrows" ...
// All four components equal 0 (negative zero counts as zero, a NaN
// component as one that is set): a cell style leaves its border colour out.
bool color_is_zero(const RgbaColor& c);

// Values.
void write_color(std::string& out, const RgbaColor& c);
void write_color(std::string& out, const RuleColor& c);  // the same four numbers
void write_range(std::string& out, const CellRange& r);
void write_scale_bound(std::string& out, const ScaleStop& s);
void write_condition(std::string& out, const Condition& c);
void write_rule_effect(std::string& out, const RuleEffect& e);
// A whole `PivotConfig` object, twelve keys, no key of its own.
void serialize_json(std::string& out, const PivotConfig& config);
// The same as a text of its own (the collaboration client sends each
// embedded pivot's configuration so), in a buffer of 128 bytes to start.
std::string serialize_json(const PivotConfig& config);
// The arrays of rule and validation objects, without a key.
void serialize_json(std::string& out, const std::vector<ConditionalRule>& rules);
void serialize_json(std::string& out, const std::vector<DataValidationRecord>& validations);

// Entries.
void write_index_list_entry(ObjectWriter& w, std::string_view key, const std::vector<std::uint64_t>& list);
void write_col_widths_entry(ObjectWriter& w, const std::vector<float>& widths);
void write_optional_color_entry(ObjectWriter& w, std::string_view key, const std::optional<RgbaColor>& color);
void write_optional_color_entry(ObjectWriter& w, std::string_view key, const std::optional<RuleColor>& color);
void write_optional_index_entry(ObjectWriter& w, std::string_view key, const std::optional<std::uint64_t>& v);
void write_flags_entry(ObjectWriter& w, std::uint8_t flags);
void write_layout_entry(ObjectWriter& w, PivotLayout layout);
void write_cell_styles_entry(ObjectWriter& w, const std::vector<CellStyleRecord>& styles);
// `key`: "row_styles" or "col_styles".
void write_axis_styles_entry(ObjectWriter& w, std::string_view key, const std::vector<AxisStyleRecord>& styles);
void write_cell_type_flags_entry(ObjectWriter& w, const std::vector<CellTypeFlagRecord>& flags);
// `key`: "row_type_flags" or "col_type_flags".
void write_axis_type_flags_entry(ObjectWriter& w, std::string_view key, const std::vector<AxisTypeFlagRecord>& flags);
void write_merges_entry(ObjectWriter& w, const std::vector<MergeRecord>& merges);
void write_conditional_rules_entry(ObjectWriter& w, const std::vector<ConditionalRule>& rules);
// The server's name for the same writer.
inline void encode_conditional_rules(ObjectWriter& w, const std::vector<ConditionalRule>& rules) {
    write_conditional_rules_entry(w, rules);
}
// null when the sheet has no filter; the "columns" entries in ascending
// column order, so one state always gives the same text.
void write_filter_state_entry(ObjectWriter& w, const std::optional<SheetFilterState>& state);
void write_embedded_pivots_entry(ObjectWriter& w, const std::vector<EmbeddedPivotRecord>& pivots);
// Each of its six members only when it carries something; "{}" otherwise.
void write_excel_entry(ObjectWriter& w, const ExcelSheetExtras& extras);
// The server's names for the same writers.
inline void encode_filter_state(ObjectWriter& w, const std::optional<SheetFilterState>& state) {
    write_filter_state_entry(w, state);
}
inline void encode_embedded_pivots(ObjectWriter& w, const std::vector<EmbeddedPivotRecord>& pivots) {
    write_embedded_pivots_entry(w, pivots);
}
inline void encode_excel_extras(ObjectWriter& w, const ExcelSheetExtras& extras) { write_excel_entry(w, extras); }

}  // namespace projectdef::records
