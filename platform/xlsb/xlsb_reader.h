// Reading a binary OOXML workbook (the xlsb parts: workbook.bin, the shared
// strings, the styles and the worksheets, records of variable-length type
// and size) held in memory: the sheets with their visibility, the 1904
// flag, the defined names whose formulas are plain references, and each
// worksheet's cells. Formula cells come with their cached results only.
// Every record size, count and row or column number is checked against the
// part, the grid and the read's limits before anything is allocated.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/spreadsheet_reader.h"
#include "platform/xlsx/zip_archive.h"

namespace xlsb {

class XlsbReader final : public xlsx::SpreadsheetReader {
public:
    // Fails with "read_workbook: " and the reason.
    static platform::Result<std::unique_ptr<XlsbReader>> open(std::unique_ptr<xlsx::ZipReader> archive,
                                                              xlsx::ReadLimits limits = {});

    std::string_view format() const override { return "xlsb"; }
    const std::vector<xlsx::SheetEntry>& sheets() const override { return sheets_; }
    bool date1904() const override { return date1904_; }
    const std::vector<std::pair<std::string, std::string>>& defined_names() const override { return names_; }
    platform::Result<bool> for_each_cell(std::size_t index,
                                         const std::function<bool(xlsx::ReadCell&)>& visit) const override;
    xlsx::NumberFormatRef number_format(std::uint32_t style) const override;

private:
    XlsbReader() = default;
    platform::Result<std::optional<std::string>> part(std::string_view name) const;

    std::unique_ptr<xlsx::ZipReader> zip_;
    xlsx::ReadLimits limits_;
    std::vector<xlsx::SheetEntry> sheets_;
    std::vector<std::pair<std::string, std::string>> names_;
    bool date1904_ = false;
    std::vector<std::string> shared_;
    std::vector<std::uint16_t> xf_formats_;
    std::unordered_map<std::uint16_t, std::string> formats_;
};

// One record of a binary part: its type and data. `next` fails for a size
// or type field cut short or a size past the part.
class RecordReader {
public:
    explicit RecordReader(std::string_view part) : part_(part) {}
    platform::Result<bool> next(std::uint32_t& type, std::string_view& data);

private:
    std::string_view part_;
    std::size_t pos_ = 0;
};

}  // namespace xlsb
