/*
 * Turns A1 text into zero-based numbers. parse_a1 splits at the first digit, reads the front as a
 * base-26 number and the rest as decimal; parse_a1_range runs it on both sides of the colon and
 * puts the corners in order. A failure anywhere gives nullopt, so no partial result comes back.
 */
#include "javascript/a1.h"

#include "formula-vm/text.h"

#include <algorithm>

namespace javascript {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Appends one decimal or letter digit; false on a 64-bit overflow.
bool push_digit(std::uint64_t& n, std::uint64_t base, std::uint64_t digit) {
    // Tested before multiplying, because unsigned arithmetic would wrap silently.
    if (n > (UINT64_MAX - digit) / base) return false;
    n = n * base + digit;
    return true;
}

}  // namespace

std::optional<CellRef> parse_a1(std::string_view text) {
    text = vm::trim_unicode(text);
    std::size_t split = 0;
    while (split < text.size() && !is_digit(text[split])) ++split;
    if (split == 0 || split == text.size()) return std::nullopt;

    std::uint64_t col = 0;
    for (std::size_t i = 0; i < split; ++i) {
        char c = text[i];
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z') return std::nullopt;
        // A counts as 1 and Z as 26, with no zero digit: "AA" is 1 * 26 + 1 = 27, which ends as
        // column 26.
        if (!push_digit(col, 26, static_cast<std::uint64_t>(c - 64))) return std::nullopt;
    }
    std::uint64_t row = 0;
    for (std::size_t i = split; i < text.size(); ++i) {
        if (!is_digit(text[i])) return std::nullopt;
        if (!push_digit(row, 10, static_cast<std::uint64_t>(text[i] - '0'))) return std::nullopt;
    }
    // Rows are written from 1; "A0" would wrap in row - 1 below.
    if (row == 0) return std::nullopt;
    return CellRef{row - 1, col - 1};
}

std::optional<RangeRef> parse_a1_range(std::string_view text) {
    text = vm::trim_unicode(text);
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::optional<CellRef> a = parse_a1(text.substr(0, colon));
    const std::optional<CellRef> b = parse_a1(text.substr(colon + 1));
    if (!a || !b) return std::nullopt;
    // Subtracts the smaller from the larger and counts both ends: "B3:A1" gives 3 rows and 2
    // columns from cell (0, 0).
    const auto span = [](std::uint64_t x, std::uint64_t y) { return (x > y ? x - y : y - x) + 1; };
    return RangeRef{std::min(a->row, b->row), std::min(a->col, b->col), span(a->row, b->row), span(a->col, b->col)};
}

}  // namespace javascript
