// The cell and range readers of the pivot dialog.
#include "src/dialogs/modal_pivot.h"

#include "platform/core/ascii.h"
#include "sheetcore/color.h"
#include "sheetcore/text_space.h"

#include <algorithm>
#include <limits>

namespace vantorix::modal_pivot {

namespace {

struct CellRef {
    uint64_t row = 0, col = 0;
};

// Reads letters as the column, then digits as the row, and subtracts one from both: "AB12" gives
// column 1 * 26 + 2 = 28 and row 12, returned as row 11, column 27. The caller trims first, since
// a space anywhere fails.
std::optional<CellRef> parse_cell(std::string_view s) {
    constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
    size_t i = 0;
    uint64_t col = 0;  // bijective base 26, one more than the index
    while (i < s.size() && (platform::ascii_upper(s[i]) >= 'A' && platform::ascii_upper(s[i]) <= 'Z')) {
        const uint64_t digit = static_cast<uint64_t>(platform::ascii_upper(s[i]) - 'A' + 1);
        // Tested before multiplying, because unsigned overflow would wrap silently to a wrong
        // column; the row loop does the same with 10.
        if (col > (kMax - digit) / 26) return std::nullopt;
        col = col * 26 + digit;
        ++i;
    }
    if (i == 0 || i == s.size()) return std::nullopt;
    // Steps over one "+"; "A+" ends there and fails, and a second "+" fails as a non-digit.
    if (s[i] == '+' && ++i == s.size()) return std::nullopt;
    uint64_t row = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9') return std::nullopt;
        const uint64_t digit = static_cast<uint64_t>(s[i] - '0');
        if (row > (kMax - digit) / 10) return std::nullopt;
        row = row * 10 + digit;
    }
    // Row 0 has no zero-based index, and row - 1 would wrap. The column needs no such test, as one
    // letter already makes it at least 1.
    if (row == 0) return std::nullopt;
    return CellRef{row - 1, col - 1};
}

}  // namespace

std::optional<std::pair<uint64_t, uint64_t>> parse_cell_ref(std::string_view text) {
    const std::optional<CellRef> c = parse_cell(sheetcore::trim(text));
    if (!c) return std::nullopt;
    return std::pair<uint64_t, uint64_t>{c->row, c->col};
}

std::string range_sheet_name(std::string_view text) {
    // A quote inside the name is doubled or, as the range picks and plot
    // references write it, preceded by a backslash.
    if (auto quoted = sheetcore::quoted_sheet_prefix(text, true)) return std::move(quoted->first);
    // An unquoted name ends at the first "!", which is why range_sheet_part quotes names that hold
    // one.
    const size_t bang = text.find('!');
    return bang == std::string_view::npos ? std::string() : std::string(text.substr(0, bang));
}

std::string range_sheet_part(std::string_view name) {
    // Sales stays as it is, Q1!x becomes 'Q1!x', and a leading quote is doubled inside the quotes.
    // A quote further in, as in it's, needs no quoting.
    if (name.find('!') == std::string_view::npos && (name.empty() || name.front() != '\'')) return std::string(name);
    std::string quoted = "'";
    for (char c : name) {
        if (c == '\'') quoted += '\'';
        quoted += c;
    }
    return quoted + "'";
}

std::optional<SourceRange> parse_source_range(std::string_view text) {
    // The last "!" is taken because a quoted name may hold one too: 'a!b'!C3 leaves C3.
    if (const size_t bang = text.rfind('!'); bang != std::string_view::npos) text = text.substr(bang + 1);
    text = sheetcore::trim(text);
    const size_t colon = text.find(':');
    const std::optional<CellRef> a = parse_cell(sheetcore::trim(text.substr(0, colon)));
    if (!a) return std::nullopt;
    CellRef b = *a;
    if (colon != std::string_view::npos) {
        const std::optional<CellRef> second = parse_cell(sheetcore::trim(text.substr(colon + 1)));
        if (!second) return std::nullopt;
        b = *second;
    }
    // "C5:A2" gives rows 1 to 4 and columns 0 to 2; a single cell gives a range with equal
    // corners.
    return SourceRange{std::min(a->row, b.row), std::min(a->col, b.col), std::max(a->row, b.row),
                       std::max(a->col, b.col)};
}

}  // namespace vantorix::modal_pivot
