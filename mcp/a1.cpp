// A1 readers. Each works on one upper-cased copy of its input; ASCII text
// is upper-cased in place, anything else goes through ICU's full case
// mapping (root locale), which may change the length ("ß" becomes "SS").
#include "mcp/a1.h"

#include <algorithm>
#include <string>

#include "mcp/docs/unicode_upper.h"
#include "sheetcore/text_space.h"

namespace mcp::a1 {
namespace {

std::optional<std::string> upper(std::string_view s) { return docs::checked_unicode_upper(s); }

bool is_upper_letter(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool all_upper_letters(std::string_view s) { return std::all_of(s.begin(), s.end(), is_upper_letter); }
bool all_digits(std::string_view s) { return std::all_of(s.begin(), s.end(), is_digit); }

// Column letters already upper-cased.
std::optional<uint64_t> letters_value(std::string_view s) {
    if (s.empty() || s.size() > 7 || !all_upper_letters(s)) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) v = v * 26 + static_cast<uint64_t>(c - 'A' + 1);
    return v - 1;
}

// ASCII digits only, as an unsigned 64-bit number; nothing on overflow.
std::optional<uint64_t> decimal(std::string_view s) {
    if (s.empty() || !all_digits(s)) return std::nullopt;
    uint64_t v = 0;
    for (char c : s) {
        const auto d = static_cast<uint64_t>(c - '0');
        if (v > (kOpenEnd - d) / 10) return std::nullopt;
        v = v * 10 + d;
    }
    return v;
}

// A cell reference whose text is already trimmed and upper-cased.
std::optional<CellPos> cell_from_upper(std::string_view s) {
    const auto digit = std::find_if(s.begin(), s.end(), is_digit);
    if (digit == s.end()) return std::nullopt;
    const size_t at = static_cast<size_t>(digit - s.begin());
    auto col = letters_value(s.substr(0, at));
    if (!col) return std::nullopt;
    auto row = decimal(s.substr(at));
    if (!row || *row == 0) return std::nullopt;
    return CellPos{*row - 1, *col};
}

}  // namespace

std::optional<uint64_t> col_from_letters(std::string_view text) {
    auto up = upper(text);
    if (!up) return std::nullopt;
    return letters_value(*up);
}

std::optional<CellPos> parse_cell(std::string_view text) {
    auto up = upper(sheetcore::trim(text));
    if (!up) return std::nullopt;
    return cell_from_upper(*up);
}

std::optional<CellRange> parse_range(std::string_view text) {
    auto whole = upper(sheetcore::trim(text));
    if (!whole) return std::nullopt;
    const std::string_view s = *whole;
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos) {
        auto c = cell_from_upper(s);
        if (!c) return std::nullopt;
        return CellRange{c->row, c->col, c->row, c->col};
    }
    const std::string_view left = s.substr(0, colon);
    const std::string_view right = s.substr(colon + 1);

    if (!left.empty() && !right.empty() && all_upper_letters(left) && all_upper_letters(right)) {
        auto a = letters_value(left);
        auto b = letters_value(right);
        if (!a || !b) return std::nullopt;
        return CellRange{0, std::min(*a, *b), kOpenEnd, std::max(*a, *b)};
    }
    if (all_digits(left) && all_digits(right)) {
        auto a = decimal(left);
        if (!a || *a == 0) return std::nullopt;
        auto b = decimal(right);
        if (!b || *b == 0) return std::nullopt;
        return CellRange{std::min(*a, *b) - 1, 0, std::max(*a, *b) - 1, kOpenEnd};
    }
    // Two cell references; each is trimmed again, so blanks around the
    // colon are allowed here only.
    auto a = cell_from_upper(sheetcore::trim(left));
    auto b = cell_from_upper(sheetcore::trim(right));
    if (!a || !b) return std::nullopt;
    return CellRange{std::min(a->row, b->row), std::min(a->col, b->col), std::max(a->row, b->row),
                     std::max(a->col, b->col)};
}

}  // namespace mcp::a1
