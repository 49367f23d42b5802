// Failures of the workbook writer: a kind and the names, ranges or details
// it reports, and the message text users see. The texts are written so that
// they name no other program: "Row or column exceeds the allowed limits
// (1,048,576 x 16,384).", "String exceeds the limit of 32,767 characters.".
#pragma once

#include <cstdint>
#include <string>

namespace xlsx {

enum class XlsxErrorKind : std::uint8_t {
    Parameter = 0,              // detail
    RowColumnLimit = 1,
    RangeOrder = 2,
    SheetNameBlank = 3,         // name
    SheetNameLength = 4,        // name
    SheetNameInUse = 5,         // name
    SheetNameCharacter = 6,     // name
    SheetNameApostrophe = 7,    // name
    StringLength = 8,
    UnknownSheet = 9,           // name or index
    MergeSingleCell = 10,
    MergeOverlap = 11,          // range, other range
    UrlLength = 12,
    UrlKind = 13,               // link
    ImageType = 14,
    ImageSize = 15,
    Chart = 16,                 // detail
    Sparkline = 17,             // detail
    DateRange = 18,             // detail
    DateParse = 19,             // detail
    TableOverlap = 20,          // range, other range
    Table = 21,                 // detail
    TableNameInUse = 22,        // name
    ConditionalFormat = 23,     // detail
    DataValidation = 24,        // detail
    MacroProjectName = 25,      // name
    Io = 26,                    // the underlying error's own text
};

struct XlsxError {
    XlsxErrorKind kind = XlsxErrorKind::Parameter;
    std::string detail;  // the name, range, link, index or detail the kind reports
    std::string other;   // the second range of the overlap kinds

    friend bool operator==(const XlsxError&, const XlsxError&) = default;
};

// The message of a failure, as callers put it after their own prefix
// ("xlsx write error: " + xlsx_error_text(e)).
std::string xlsx_error_text(const XlsxError& error);

}  // namespace xlsx
