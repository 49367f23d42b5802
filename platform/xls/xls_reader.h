// Reading a legacy binary workbook (BIFF8 records in the "Workbook" stream
// of a compound file) held in memory: the sheets listed in the globals with
// their visibility, the 1904 flag, the defined names whose formulas are
// plain references, the shared strings, the number formats of the cell
// formats, and each worksheet's cells. Formula cells come with their cached
// results only. Every record length and count is checked against the
// stream and the read's limits before anything is allocated.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/result.h"
#include "platform/xlsx/spreadsheet_reader.h"

namespace xls {

class XlsReader final : public xlsx::SpreadsheetReader {
public:
    // `stream` is the "Workbook" stream, read whole. Fails with
    // "password-protected .xls workbooks are not supported" for a FILEPASS
    // record, otherwise "read_workbook: " and the reason.
    static platform::Result<std::unique_ptr<XlsReader>> open(std::string stream, xlsx::ReadLimits limits = {});

    std::string_view format() const override { return "xls"; }
    const std::vector<xlsx::SheetEntry>& sheets() const override { return sheets_; }
    bool date1904() const override { return date1904_; }
    const std::vector<std::pair<std::string, std::string>>& defined_names() const override { return names_; }
    platform::Result<bool> for_each_cell(std::size_t index,
                                         const std::function<bool(xlsx::ReadCell&)>& visit) const override;
    xlsx::NumberFormatRef number_format(std::uint32_t style) const override;

private:
    XlsReader() = default;

    std::string stream_;
    xlsx::ReadLimits limits_;
    std::vector<xlsx::SheetEntry> sheets_;
    std::vector<std::uint32_t> sheet_offsets_;  // of each sheet's BOF record
    std::vector<std::pair<std::string, std::string>> names_;
    bool date1904_ = false;
    std::vector<std::string> shared_;
    std::vector<std::uint16_t> xf_formats_;  // number format id of each cell format
    std::unordered_map<std::uint16_t, std::string> formats_;
};

// A record's data spread over the record and the CONTINUE records after
// it, read as one: `texts` read characters, whose option byte is repeated
// at the start of every continuation they cross.
class ContinuedData {
public:
    explicit ContinuedData(std::vector<std::string_view> pieces) : pieces_(std::move(pieces)) {}
    bool read_bytes(std::size_t n, std::string* out);
    template <class T>
    bool read(T& out) {
        std::string raw;
        if (!read_bytes(sizeof(T), &raw)) return false;
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t{static_cast<unsigned char>(raw[i])} << (8 * i);
        out = static_cast<T>(v);
        return true;
    }
    // A string of `chars` characters after its option byte (`high`: two
    // bytes a character), as UTF-8.
    bool read_chars(std::size_t chars, bool high, std::string& out);
    // Bytes left in all pieces.
    std::size_t left() const;

private:
    std::vector<std::string_view> pieces_;
    std::size_t piece_ = 0, pos_ = 0;
};

}  // namespace xls
