// The pivot dialog's reading of its source range. The dialog itself comes
// with the pivot tables; Papers read their references with the same parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vantorix::modal_pivot {

// A rectangle of zero-based rows and columns, first ≤ last both ways.
struct SourceRange {
    uint64_t row0 = 0, col0 = 0, row1 = 0, col1 = 0;
    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// Everything up to the last "!" is dropped and the rest trimmed; then one
// cell in A1 form (letters in either case, a row from 1) or two joined by
// ":" (each side trimmed), corners in any order. None otherwise, and for a
// column or row past what 64 bits hold.
std::optional<SourceRange> parse_source_range(std::string_view text);

}  // namespace vantorix::modal_pivot
