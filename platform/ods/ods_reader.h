// Reading an OpenDocument spreadsheet held in memory: the tables of
// content.xml with their visibility, the named ranges and expressions, the
// null date (1899-12-30 or 1904-01-01), and each table's cells. Formula
// cells come with their cached results only. Repeated rows and cells are
// expanded within the grid and the read's limits; repeats of empty cells
// cost nothing.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/spreadsheet_reader.h"
#include "platform/xlsx/zip_archive.h"

namespace ods {

inline constexpr std::string_view kMimeType = "application/vnd.oasis.opendocument.spreadsheet";

// Whether the archive's "mimetype" entry names a spreadsheet.
bool is_ods_package(const xlsx::ZipReader& archive);

class OdsReader final : public xlsx::SpreadsheetReader {
public:
    // Fails with "password-protected .ods workbooks are not supported" when
    // the manifest lists encrypted entries, otherwise "read_workbook: " and
    // the reason.
    static platform::Result<std::unique_ptr<OdsReader>> open(std::unique_ptr<xlsx::ZipReader> archive,
                                                             xlsx::ReadLimits limits = {});

    std::string_view format() const override { return "ods"; }
    const std::vector<xlsx::SheetEntry>& sheets() const override { return sheets_; }
    bool date1904() const override { return date1904_; }
    const std::vector<std::pair<std::string, std::string>>& defined_names() const override { return names_; }
    platform::Result<bool> for_each_cell(std::size_t index,
                                         const std::function<bool(xlsx::ReadCell&)>& visit) const override;
    xlsx::NumberFormatRef number_format(std::uint32_t style) const override;

    // The styles cells carry: dates and times are numbers of these styles.
    static constexpr std::uint32_t kGeneral = 0, kDate = 1, kTime = 2;

private:
    OdsReader() = default;

    std::unique_ptr<xlsx::ZipReader> zip_;
    xlsx::ReadLimits limits_;
    std::string content_;
    std::vector<xlsx::SheetEntry> sheets_;
    std::vector<std::pair<std::string, std::string>> names_;
    bool date1904_ = false;
};

// A cell range address of the format ("$'My Sheet'.$A$1:.$B$2") as a
// reference ("'My Sheet'!$A$1:$B$2"); the text as it is when it does not
// read.
std::string range_address_reference(std::string_view address);
// An expression of the format without its "of:=" and with its bracketed
// references as references ("[.A1]" gives "A1", "[$S.A1:.B2]" "S!A1:B2").
std::string expression_text(std::string_view expression);

}  // namespace ods
