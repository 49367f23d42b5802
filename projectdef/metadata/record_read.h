// Reading the metadata document's records back: the declarations that the
// one record reader (platform/json/record.h) reads every per-sheet and
// project record by, from a parsed value (the project file) or from JSON
// text (a sheet's metadata sent by a collaborator).
//
//   auto styles = json::from_value<std::vector<CellStyleRecord>>(value);
//   auto rules = json::from_text<std::vector<ConditionalRule>>(text);
//
// The two sources differ in one point the readers rely on: a struct
// variant's data (Condition::Between, RuleEffect::DataBar ...) is taken as
// an object only from a parsed value, and as an object or an array of its
// values from text.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/json/record.h"
#include "projectdef/model/project.h"

// The conditional rules are the sheet model's type (formula/conditional_rule.h);
// the record reader finds their declarations in its namespace.
namespace formula {
const json::RecordDesc& json_record(const ConditionalRule*);
// Both booleans of a rule default to true.
ConditionalRule json_initial(const ConditionalRule*);
const json::EnumDesc& json_enum(const Condition*);
const json::EnumDesc& json_enum(const ScaleStop*);
const json::EnumDesc& json_enum(const RuleEffect*);
std::span<const std::string_view> json_variants(const IconSetKind*);
}  // namespace formula

// A rule colour: exactly four numbers ("an array of length 4"), as RgbaColor.
namespace sheetcore {
json::ParseResult<void> json_read(json::Source& in, Rgba& out);
}  // namespace sheetcore

namespace projectdef {

// Records.
const json::RecordDesc& json_record(const CellStyleRecord*);
const json::RecordDesc& json_record(const AxisStyleRecord*);
const json::RecordDesc& json_record(const CellTypeFlagRecord*);
const json::RecordDesc& json_record(const AxisTypeFlagRecord*);
const json::RecordDesc& json_record(const MergeRecord*);
const json::RecordDesc& json_record(const ArrayBlockRecord*);
const json::RecordDesc& json_record(const DerivedColumnRecord*);
const json::RecordDesc& json_record(const DataViewRecord*);
const json::RecordDesc& json_record(const RowHeightRecord*);
const json::RecordDesc& json_record(const HyperlinkRecord*);
const json::RecordDesc& json_record(const ExcelSheetExtras*);
const json::RecordDesc& json_record(const SheetFilterState*);
const json::RecordDesc& json_record(const TabMeta*);
const json::RecordDesc& json_record(const QueryOrigin*);
const json::RecordDesc& json_record(const CellEdit*);
const json::RecordDesc& json_record(const PlotRecord*);
const json::RecordDesc& json_record(const ValueField*);
const json::RecordDesc& json_record(const PivotFilter*);
const json::RecordDesc& json_record(const PivotConfig*);
const json::RecordDesc& json_record(const EmbeddedPivotRecord*);
// Project-level records.
const json::RecordDesc& json_record(const MacroRecord*);
// A macro without "enabled" is enabled and calls "run".
MacroRecord json_initial(const MacroRecord*);
const json::RecordDesc& json_record(const WarehouseConnection*);
const json::RecordDesc& json_record(const WarehouseSchemaCache*);
const json::RecordDesc& json_record(const DatabaseSchema*);
const json::RecordDesc& json_record(const TableSchema*);
const json::RecordDesc& json_record(const ColumnSchema*);
const json::RecordDesc& json_record(const QueryTabRecord*);
const json::RecordDesc& json_record(const PaperRecord*);
// Read with empty bytes; the package's part fills them.
const json::RecordDesc& json_record(const ResourceRecord*);
const json::RecordDesc& json_record(const FolderRecord*);

// Enumerations.
std::span<const std::string_view> json_variants(const TabMetaKind*);
std::span<const std::string_view> json_variants(const CellValueType*);
std::span<const std::string_view> json_variants(const BackendKind*);
std::span<const std::string_view> json_variants(const Aggregation*);   // "sum" ... "std_dev"
std::span<const std::string_view> json_variants(const PivotLayout*);  // "compact", "tabular"
// "manual", "on_open", or {"scheduled": {"cron": "..."}}.
const json::EnumDesc& json_enum(const MacroTrigger*);

// A colour: exactly four numbers ("an array of length 4").
json::ParseResult<void> json_read(json::Source& in, RgbaColor& out);
// A defined name: an array of exactly two texts, the name and the formula.
json::ParseResult<void> json_read(json::Source& in, DefinedName& out);

// Values of shared kinds, for fields whose C++ type belongs elsewhere.
// A cell range: four indexes ("a tuple of size 4").
json::ParseResult<void> read_cell_range(json::Source& in, CellRange& out);
json::ParseResult<void> read_optional_cell_range(json::Source& in, std::optional<CellRange>& out);
// RFC 3339 text with an offset, kept as the UTC instant ("an RFC 3339
// formatted date and time string"); null is none for the optional form.
json::ParseResult<void> read_utc_datetime(json::Source& in, UtcDateTime& out);
json::ParseResult<void> read_optional_utc_datetime(json::Source& in, std::optional<UtcDateTime>& out);
// Exactly 16 integers 0 to 255 ("an array of length 16").
json::ParseResult<void> read_bytes16(json::Source& in, std::array<std::uint8_t, 16>& out);
// A list of indexes.
json::ParseResult<void> read_index_list(json::Source& in, std::vector<std::uint64_t>& out);
// An object from column numbers in decimal ("2", never "02", "2.0" or
// "-1") to lists of texts; a column given twice keeps its later list.
json::ParseResult<void> read_column_value_map(json::Source& in,
                                              std::map<std::uint64_t, std::vector<std::string>>& out);
json::ParseResult<void> read_validation(json::Source& in, DataValidationRecord& out);

// A list of records read one at a time: an element that does not read is
// left out, the others kept, and the one left out is named in `dropped`
// ("record 2 of <what>: <reason>", counting from 1). A value that is no
// list reads as none and is named the same way ("<what>: <reason>").
template <class T, class Node>
std::vector<T> read_record_list(const Node& list, std::string_view what, std::vector<std::string>& dropped) {
    std::vector<T> kept;
    if (!list.is_array()) {
        if (list.is_null()) return kept;
        auto whole = json::from_tree<std::vector<T>>(list);
        if (whole) return std::move(*whole);
        dropped.push_back(std::string(what) + ": " + whole.message());
        return kept;
    }
    const auto& elements = [&]() -> const auto& {
        if constexpr (std::is_same_v<Node, json::Value>) return list.as_array();
        else return list.elements();
    }();
    kept.reserve(elements.size());
    std::size_t n = 0;
    for (const Node& element : elements) {
        ++n;
        auto record = json::from_tree<T>(element);
        if (record) kept.push_back(std::move(*record));
        else dropped.push_back("record " + std::to_string(n) + " of " + std::string(what) + ": " + record.message());
    }
    return kept;
}

// The sections of one sheet's metadata object that these records cover,
// each read on its own ("cell_styles" ... "merges", "conditional_rules",
// "excel", "filter_state", "query_origin", "sparkline_formulas",
// "overflow_cells", "array_blocks", "data_view"). A list section reads record by record: a record that
// does not read is dropped alone. The workbook extras read member by
// member, their links, validations, row heights and hidden columns record
// by record. Any other section that fails to read is dropped whole and
// leaves its empty default. Each one dropped is named in `dropped`
// ("record 2 of the merges: ...", "record 1 of the links: ..."); an
// absent or null section is no damage. The sparkline formulas read (and the
// cells the worksheet could not hold) are appended to `sparkline_formulas`.
// Says whether "conditional_rules" read (at least one rule, or a list with
// nothing dropped), since a sheet without them takes the rules of its
// worksheet part instead. The array blocks are whole only when the section
// is there and nothing of it was dropped.
struct SheetSectionsRead {
    bool conditional_rules = false;
    std::vector<std::string> dropped;
};
SheetSectionsRead read_sheet_sections(const json::Value& sheet_object, ProjectSheet& sheet,
                                      std::vector<CellEdit>& sparkline_formulas);
// The same over a buffered copy of the document, where a record that
// repeats one of its keys fails (and so does its section).
SheetSectionsRead read_sheet_sections(const json::Buffered& sheet_object, ProjectSheet& sheet,
                                      std::vector<CellEdit>& sparkline_formulas);

// The project's tab list from the value of "tabs": each element read on its
// own, the ones that fail skipped (and named in `dropped` when given).
// Callers use it only for a non-empty array and otherwise make one tab per
// workbook sheet.
std::vector<TabMeta> read_tab_list(const json::Value& tabs, std::vector<std::string>* dropped = nullptr);
std::vector<TabMeta> read_tab_list(const json::Buffered& tabs, std::vector<std::string>* dropped = nullptr);

// The member `key` of a buffered object, the last when it repeats (as a
// parse keeps it); null when absent or not an object.
const json::Buffered* find_member(const json::Buffered& object, std::string_view key);

}  // namespace projectdef
