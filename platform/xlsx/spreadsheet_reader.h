// What every spreadsheet reader offers, whatever the file format: the
// sheets with their visibility, the date system, the defined names, and
// each sheet's cells with the number format of their style. The OOXML
// reader (`WorkbookReader`) is one; the legacy binary, binary OOXML and
// OpenDocument readers are the others. Cells are delivered with zero-based
// positions checked against the 1,048,576 x 16,384 grid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/zip_archive.h"

namespace xlsx {

inline constexpr std::uint32_t kGridRows = 1048576;
inline constexpr std::uint32_t kGridCols = 16384;

struct SheetEntry {
    std::string name;
    bool visible = true;  // false for hidden and very hidden sheets
    std::string part;     // the worksheet's part name inside the package (OOXML)
    // Listed by the workbook, but no relationship leads to its part: the
    // package is damaged, and reading the sheet fails rather than the
    // sheet going missing.
    bool unrelated = false;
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
    // A formula cell of a format whose formulas are not read as text: only
    // its cached result is in `value`.
    bool formula_kept_as_value = false;
    std::uint32_t style = 0;  // the reader's style index, for number_format
};

struct NumberFormatRef {
    std::uint32_t id = 0;
    std::string_view code;  // the custom code, empty for built-in formats
};

// Defaults for what one read may inflate.
struct ReadLimits {
    std::size_t max_part_bytes = std::size_t{1} << 30;  // one part (or stream) read
    std::size_t max_cells = std::size_t{200} << 20;     // cells of one sheet
    // The whole read's budget, shared with the archive (which charges the
    // bytes it inflates); the reader charges every cell and shared string.
    // None: a project read makes one sized for this machine.
    std::shared_ptr<ReadBudget> budget;
    // False: no budget at all, only the limits above (for measuring what
    // the budget costs).
    bool budgeted = true;
};

class SpreadsheetReader {
public:
    virtual ~SpreadsheetReader() = default;

    // "xlsx", "xls", "xlsb" or "ods".
    virtual std::string_view format() const = 0;
    virtual const std::vector<SheetEntry>& sheets() const = 0;
    virtual bool date1904() const = 0;
    // Defined names in workbook order: name (with "Sheet!" for a local
    // one), formula text.
    virtual const std::vector<std::pair<std::string, std::string>>& defined_names() const = 0;

    // The non-empty cells of sheet `index`, in document order. Fails with
    // "read_sheet: " and the reason.
    virtual platform::Result<std::vector<ReadCell>> read_cells(std::size_t index) const;
    // The same cells one at a time, without collecting them: `visit` gets
    // each (one object reused, so it takes what it keeps) and returns false
    // to stop. True when every cell was visited.
    virtual platform::Result<bool> for_each_cell(std::size_t index,
                                                 const std::function<bool(ReadCell&)>& visit) const = 0;
    // The number format of a cell's style (0, General, when unknown).
    virtual NumberFormatRef number_format(std::uint32_t style) const = 0;
    // Whether a cell's style marks its text as typed after an apostrophe
    // (the apostrophe is not in the text).
    virtual bool quote_prefix(std::uint32_t) const { return false; }
};

// The budget's charge for one more cell or shared string; false once the
// sheet's `max_cells` or the read's budget is passed.
inline bool take_cell(const ReadLimits& limits, std::size_t& count) {
    if (count >= limits.max_cells) return false;
    ++count;
    return !limits.budget || limits.budget->take_cells(1);
}

}  // namespace xlsx
