// DataRef: a rectangular range of sheet cells named in a plot document
// (A2:A100, Sheet1!A2:A100, 'My data'!A:A), and parse_sheet_range, the one
// reader of that text form. The plot readers, the plot builder, the plot
// editor and the assistant's plot tools all read references through it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plotdsl {

struct DataRef {
    // Absent when the reference names no sheet; may be empty ("!A1:B2").
    std::optional<std::string> sheet;
    // Zero-based: column A is 0, row 1 is 0. The corners stay as written, not
    // reordered. The rows are absent together, for a whole-column reference.
    std::uint64_t start_col = 0;
    std::optional<std::uint64_t> start_row;
    std::uint64_t end_col = 0;
    std::optional<std::uint64_t> end_row;

    bool whole_columns() const { return !start_row.has_value(); }

    friend bool operator==(const DataRef&, const DataRef&) = default;
};

// The reference a text spells, or none. Never fails otherwise: a text that is
// not a reference is simply not one (the document readers then take it as a
// literal). Grammar:
// - an optional sheet prefix: a name in single quotes (inside which \' stands
//   for one quote) followed by one separator byte, or the text before the
//   first "!" or, failing that, the first "|";
// - two corners separated by the first ":", each column letters (either
//   case) with an optional one-based row; "$" anywhere in a corner is
//   dropped; both corners have a row or neither has.
// Nothing is trimmed: a blank outside a quoted name makes the text no
// reference. A single cell (A1) is no reference.
std::optional<DataRef> parse_sheet_range(std::string_view text);

// One corner of a reference: column letters (either case) and an optional
// one-based row (an optional "+" before its digits), every "$" dropped,
// nothing else; stored zero-based. Absent for anything else, a row of 0 and
// numbers beyond 64 bits included.
struct CellAddress {
    std::uint64_t col = 0;
    std::optional<std::uint64_t> row;
    friend bool operator==(const CellAddress&, const CellAddress&) = default;
};
std::optional<CellAddress> parse_cell_address(std::string_view text);

// A sheet name in single quotes at the front of `text` (which begins with
// the opening quote), where \' stands for one quote: the name and the offset
// just past the closing quote, or none when the quote is never closed.
struct QuotedName {
    std::string name;
    std::size_t end = 0;
};
std::optional<QuotedName> read_quoted_sheet_name(std::string_view text);

}  // namespace plotdsl
