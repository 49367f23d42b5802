// Reading a workbook package held in memory: the sheets listed by the
// workbook part and its relationships, and each worksheet's cells with
// their values, formulas and number formats. Parts are inflated only when
// asked for, each bounded in size, and worksheets stream through XmlPull.
//
//   auto book = xlsx::WorkbookReader::open(bytes);
//   for (std::size_t i = 0; i < (*book)->sheets().size(); ++i)
//       auto cells = (*book)->read_cells(i);
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/spreadsheet_reader.h"
#include "platform/xlsx/styles_reader.h"
#include "platform/xlsx/zip_archive.h"

namespace xlsx {

class WorkbookReader final : public SpreadsheetReader {
public:
    // Fails with "read_workbook: " and the reason when the bytes are no zip
    // archive or hold no readable workbook part. The reader reads parts from
    // `package` as it is asked for them, so the bytes must outlive it.
    static platform::Result<std::unique_ptr<WorkbookReader>> open(std::string_view package,
                                                                  ReadLimits limits = {});
    // The same over an archive already open (whose bytes must outlive it).
    static platform::Result<std::unique_ptr<WorkbookReader>> open(std::unique_ptr<ZipReader> archive,
                                                                  ReadLimits limits = {});

    std::string_view format() const override { return "xlsx"; }
    const std::vector<SheetEntry>& sheets() const override { return sheets_; }
    bool date1904() const override { return date1904_; }
    const std::vector<std::pair<std::string, std::string>>& defined_names() const override { return names_; }
    using SpreadsheetReader::read_cells;
    platform::Result<bool> for_each_cell(std::size_t index,
                                         const std::function<bool(ReadCell&)>& visit) const override;
    NumberFormatRef number_format(std::uint32_t style) const override;
    bool quote_prefix(std::uint32_t style) const override;
    // The styles part as read when the workbook was opened.
    const StylesModel& styles() const { return styles_; }

    // A part's content, bounded by the limits; none when absent.
    platform::Result<std::optional<std::string>> part(std::string_view name) const;
    const ZipReader& archive() const { return *zip_; }

private:
    WorkbookReader() = default;
    platform::Result<void> load_styles(const std::string& part_name);
    platform::Result<void> load_shared_strings(const std::string& part_name);

    std::unique_ptr<ZipReader> zip_;
    ReadLimits limits_;
    std::vector<SheetEntry> sheets_;
    std::vector<std::pair<std::string, std::string>> names_;
    bool date1904_ = false;
    std::vector<std::string> shared_;
    StylesModel styles_;
};

// The part a relationship target names, resolved against the folder of the
// part that holds it ("xl/workbook.xml" + "worksheets/sheet1.xml" gives
// "xl/worksheets/sheet1.xml"; "/xl/x.xml" is taken from the root). None
// when the target leaves the package (".." above the root) or is external.
std::optional<std::string> resolve_part_target(std::string_view source_part, std::string_view target);
// "_xHHHH_" escapes of the file format decoded ("_x005F_" gives "_").
std::string decode_escaped_text(std::string_view text);
// A cell reference "AB12" as zero-based row and column.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_cell_name(std::string_view name);
// A reference as other programs' worksheets write it, zero-based: letters
// in any case (no "$"), then a row of 1 to 4,294,967,295; anything else, a
// column past 64 bits included, is none. The lenient form drops every "$"
// first.
std::optional<std::pair<std::uint32_t, std::uint64_t>> parse_cell_ref(std::string_view text);
std::optional<std::pair<std::uint32_t, std::uint64_t>> parse_cell_ref_lenient(std::string_view text);

// A part from this many bytes on has its rows read in pieces of about this
// size on several threads, and handed on in order.
inline constexpr std::size_t kPiecewiseSheetBytes = std::size_t{4} << 20;
inline constexpr std::size_t kSheetPieceBytes = std::size_t{1} << 20;

// One worksheet part, as for_each_cell reads it.
struct SheetPart {
    std::string_view xml;
    std::string_view sheet;                    // its name, for the errors
    const std::vector<std::string>* strings;  // the workbook's shared strings
    const ReadLimits* limits;
    std::size_t piecewise_from = kPiecewiseSheetBytes;
    std::size_t piece_bytes = kSheetPieceBytes;
    // Set when the part's bytes are still arriving into `xml` (its room):
    // its rows are read in pieces as they arrive, its head in the first
    // `arrived_head_bytes` (or all, where it is longer).
    const ArrivingBytes* arriving = nullptr;
    std::size_t arrived_head_bytes = std::size_t{64} << 10;
};

// The cells of a worksheet part, as for_each_cell visits them: exactly
// the cells, order, errors and visits of one pass over the whole part,
// however it is read. `visit` may be called on another thread than the
// caller's, one call after another.
platform::Result<bool> read_sheet_cells(const SheetPart& part, const std::function<bool(ReadCell&)>& visit);

}  // namespace xlsx
