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
#include "platform/xlsx/styles_reader.h"
#include "platform/xlsx/zip_archive.h"

namespace xlsx {

struct SheetEntry {
    std::string name;
    bool visible = true;  // false for hidden and very hidden sheets
    std::string part;     // the worksheet's part name inside the package
};

struct ReadValue {
    enum class Kind : std::uint8_t { Empty, Number, Text, Bool, Error };
    Kind kind = Kind::Empty;
    double number = 0.0;
    std::string text;  // a text, or an error as the cell shows it ("#DIV/0!")
    bool boolean = false;
};

struct ReadCell {
    std::uint32_t row = 0;  // zero-based
    std::uint32_t col = 0;
    ReadValue value;
    // The formula without "=", or empty. A cell of a shared-formula block
    // other than its first carries the first cell's text and position, to
    // be shifted by the distance to it.
    std::string formula;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> shared_from;
    std::uint32_t style = 0;  // index into the style part's cell formats
};

struct NumberFormatRef {
    std::uint32_t id = 0;
    std::string_view code;  // the custom code, empty for built-in formats
};

// Defaults for what one read may inflate.
struct ReadLimits {
    std::size_t max_part_bytes = std::size_t{1} << 30;  // one part inflated
    std::size_t max_cells = std::size_t{200} << 20;     // cells of one sheet
    // The whole read's budget, shared with the archive (which charges the
    // bytes it inflates); the reader charges every cell and shared string.
    // None: a project read makes one sized for this machine.
    std::shared_ptr<ReadBudget> budget;
    // False: no budget at all, only the limits above (for measuring what
    // the budget costs).
    bool budgeted = true;
};

class WorkbookReader {
public:
    // Fails with "read_workbook: " and the reason when the bytes are no zip
    // archive or hold no readable workbook part. The reader reads parts from
    // `package` as it is asked for them, so the bytes must outlive it.
    static platform::Result<std::unique_ptr<WorkbookReader>> open(std::string_view package,
                                                                  ReadLimits limits = {});
    // The same over an archive already open (whose bytes must outlive it).
    static platform::Result<std::unique_ptr<WorkbookReader>> open(std::unique_ptr<ZipReader> archive,
                                                                  ReadLimits limits = {});

    const std::vector<SheetEntry>& sheets() const { return sheets_; }
    bool date1904() const { return date1904_; }
    // Defined names in workbook order: name (with "Sheet!" for a local
    // one), formula text.
    const std::vector<std::pair<std::string, std::string>>& defined_names() const { return names_; }

    // The non-empty cells of sheet `index`, in document order. Fails with
    // "read_sheet: " and the reason.
    platform::Result<std::vector<ReadCell>> read_cells(std::size_t index) const;
    // The same cells one at a time, without collecting them: `visit` gets
    // each (one object reused, so it takes what it keeps) and returns false
    // to stop. True when every cell was visited.
    platform::Result<bool> for_each_cell(std::size_t index, const std::function<bool(ReadCell&)>& visit) const;
    // The number format of a cell's style (0, General, when unknown).
    NumberFormatRef number_format(std::uint32_t style) const;
    // The styles part as read when the workbook was opened.
    const StylesModel& styles() const { return styles_; }

    // A part's content, bounded by the limits; none when absent.
    platform::Result<std::optional<std::string>> part(std::string_view name) const;
    const ZipReader& archive() const { return *zip_; }

private:
    WorkbookReader() = default;
    platform::Result<void> load_styles();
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

}  // namespace xlsx
