/*
 * Turns a writer failure into the sentence shown to users. The kind picks the text, and the
 * failure's detail and second range are put in where that text has room for them.
 */
#include "platform/xlsx/error.h"

namespace xlsx {

std::string xlsx_error_text(const XlsxError& e) {
    const std::string& d = e.detail;
    // There is no default case, so compilers that check switches over enums can point out a kind
    // that has no text yet.
    switch (e.kind) {
        case XlsxErrorKind::Parameter: return "Parameter error: '" + d + "'.";
        case XlsxErrorKind::RowColumnLimit:
            // The limits are written into the text, so `detail` is ignored here and in the other
            // kinds whose text names nothing.
            return "Row or column exceeds the allowed limits (1,048,576 x 16,384).";
        case XlsxErrorKind::RangeOrder:
            return "First row or column in range is greater than last row or column.";
        case XlsxErrorKind::SheetNameBlank: return "Worksheet name '" + d + "' cannot be blank.";
        case XlsxErrorKind::SheetNameLength:
            return "Worksheet name '" + d + "' exceeds the limit of 31 characters.";
        case XlsxErrorKind::SheetNameInUse:
            return "Worksheet name '" + d + "' has already been used in this workbook.";
        case XlsxErrorKind::SheetNameCharacter:
            // The doubled backslash is a C++ escape; users see a single one.
            return "Worksheet name '" + d + "' cannot contain invalid characters: '[ ] : * ? / \\'.";
        case XlsxErrorKind::SheetNameApostrophe:
            return "Worksheet name '" + d + "' cannot start or end with an apostrophe.";
        case XlsxErrorKind::StringLength: return "String exceeds the limit of 32,767 characters.";
        case XlsxErrorKind::UnknownSheet: return "Unknown Worksheet name or index '" + d + "'.";
        case XlsxErrorKind::MergeSingleCell: return "A merge range cannot be a single cell.";
        case XlsxErrorKind::MergeOverlap:
            // The order matters: `detail` is the range being added and `other` the one already
            // there. With A1:B2 and B2:C3 the text reads "Merge range A1:B2 overlaps with previous
            // merge range B2:C3."
            return "Merge range " + d + " overlaps with previous merge range " + e.other + ".";
        case XlsxErrorKind::UrlLength: return "URL string exceeds the limit of 2083 characters.";
        case XlsxErrorKind::UrlKind: return "Unknown/unsupported url type: '" + d + "'.";
        case XlsxErrorKind::ImageType: return "Unknown image type.";
        case XlsxErrorKind::ImageSize: return "Image with or height couldn't be read from file.";
        case XlsxErrorKind::Chart: return "Chart error: '" + d + "'.";
        case XlsxErrorKind::Sparkline: return "Sparkline error: '" + d + "'.";
        case XlsxErrorKind::DateRange: return "Date range error: '" + d + "'";
        case XlsxErrorKind::DateParse: return "Date parse error: '" + d + "'";
        case XlsxErrorKind::TableOverlap:
            return "Table range " + d + " overlaps with previous table range " + e.other + ".";
        case XlsxErrorKind::Table: return "Table error: '" + d + "'.";
        case XlsxErrorKind::TableNameInUse:
            return "Table name '" + d + "' has already been used in this workbook.";
        case XlsxErrorKind::ConditionalFormat: return "Conditional format error: '" + d + "'.";
        case XlsxErrorKind::DataValidation: return "Data validation error: '" + d + "'.";
        case XlsxErrorKind::MacroProjectName: return "VBA name error: '" + d + "'.";
        // The underlying error's text goes out as it is, without quotes or prefix, so an empty
        // detail gives an empty message.
        case XlsxErrorKind::Io: return d;
    }
    // Reached only by a value outside the enumerators, such as one cast from a number.
    return d;
}

}  // namespace xlsx
