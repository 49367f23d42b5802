// A sheet view's formatting and cell-type markers as the record lists of a
// sheet's metadata, and back. The view keeps a style sheet with three maps
// from cells, rows and columns to style ids, and three maps to flag bytes;
// the project file and the collaboration client carry six plain record
// lists. Both directions are pure: they read their input and build new
// values for the caller to install.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "datatable/model/sheet_format.h"
#include "platform/core/result.h"
#include "projectdef/model/sheet_records.h"
#include "sheetcore/style.h"

namespace projectdef {

// The font colour a record carries for "no colour of its own"; a record
// font colour exactly equal to it is dropped on loading.
inline constexpr RgbaColor kDefaultRecordFontColor{0.7f, 0.7f, 0.7f, 1.0f};

// The style fields of one record (and a cell record's comment) as a style
// id of `sheet`, creating the style and its font, fill, border and number
// format when no equal one exists. Fails only when one of the sheet's lists
// is full.
platform::Result<std::uint16_t> intern_style_record(sheetcore::StyleSheet& sheet, const StyleFields& fields,
                                                    const std::optional<std::string>& comment);

struct StyleMaps {
    datatable::CellStyleMap cells;
    datatable::AxisStyleMap rows;
    datatable::AxisStyleMap cols;
    sheetcore::StyleSheet style_sheet;
};

// Cell records first, then row records, then column records, each in list
// order (a later record for the same key wins); ids in order of first
// appearance, records with equal style fields sharing one. Once the style
// sheet is full, the remaining records get no style and one warning names
// `sheet_name`.
StyleMaps style_maps_from_records(std::span<const CellStyleRecord> cells, std::span<const AxisStyleRecord> rows,
                                  std::span<const AxisStyleRecord> cols, std::string_view sheet_name);

datatable::CellFlagMap cell_type_flags_from_records(std::span<const CellTypeFlagRecord> records);
datatable::AxisFlagMap axis_type_flags_from_records(std::span<const AxisTypeFlagRecord> records);

// One record per map entry; none for a style id of 0 or past the style
// sheet.
std::optional<CellStyleRecord> cell_style_record(const sheetcore::StyleSheet& sheet, datatable::Cell cell,
                                                 std::uint16_t id);
std::optional<AxisStyleRecord> axis_style_record(const sheetcore::StyleSheet& sheet, std::uint64_t index,
                                                 std::uint16_t id);

// The record lists, sorted by key so that equal sheets give equal lists.
std::vector<CellStyleRecord> cell_style_records(const sheetcore::StyleSheet& sheet,
                                                const datatable::CellStyleMap& map);
enum class StyleAxis : std::uint8_t { Rows = 0, Cols = 1 };
std::vector<AxisStyleRecord> axis_style_records(const datatable::SheetFormat& format, StyleAxis axis);
std::vector<AxisStyleRecord> axis_style_records(const sheetcore::StyleSheet& sheet,
                                                const datatable::AxisStyleMap& map);

// Sorted by key. An entry at a row or column that does not fit in 32 bits
// is left out (never narrowed onto another cell).
std::vector<CellTypeFlagRecord> cell_type_flag_records(const datatable::CellFlagMap& map);
std::vector<AxisTypeFlagRecord> axis_type_flag_records(const datatable::AxisFlagMap& map);

// The record names of the style enumerations.
std::string_view align_name(std::uint8_t align);
std::string_view vertical_align_name(std::uint8_t align);
std::string_view border_line_name(sheetcore::BorderLineStyle style);

}  // namespace projectdef
