// The A1 readers of the assistant server: column letters, cell references
// and ranges as assistants write them (B3, A2:C10, A:C, 2:5), read into
// zero-based unsigned 64-bit coordinates. Both sides of the bridge use them:
// the tool call dispatcher for column letters, the application's executor
// for every cell, range and column argument.
//
// The notation has no sheet prefix and no "$" markers; letters may come in
// any case (full Unicode upper-casing, so "ß1" reads as SS1). A text that
// does not follow the rules yields nothing: the caller words the error.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace mcp::a1 {

// The open end of a whole-column range (its last row) or a whole-row range
// (its last column).
inline constexpr uint64_t kOpenEnd = std::numeric_limits<uint64_t>::max();

struct CellPos {
    uint64_t row = 0;
    uint64_t col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

// Corners in the order row0, col0, row1, col1 with row0 <= row1 and
// col0 <= col1.
struct CellRange {
    uint64_t row0 = 0;
    uint64_t col0 = 0;
    uint64_t row1 = 0;
    uint64_t col1 = 0;
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// 1 to 7 letters A-Z after upper-casing, as a bijective base-26 number minus
// one (A 0, Z 25, AA 26, XFD 16383). The text is not trimmed.
std::optional<uint64_t> col_from_letters(std::string_view text);

// Letters then a decimal row number of at least 1, after trimming Unicode
// white space.
std::optional<CellPos> parse_cell(std::string_view text);

// A cell, two cells around a colon (spaces allowed there), whole columns
// (A:C) or whole rows (2:5); corners normalised.
std::optional<CellRange> parse_range(std::string_view text);

}  // namespace mcp::a1
