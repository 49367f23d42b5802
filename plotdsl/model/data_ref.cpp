// Reading of sheet range references.
#include "plotdsl/model/data_ref.h"

#include <limits>

#include "sheetcore/color.h"

namespace plotdsl {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An unsigned decimal: an optional "+", then at least one digit, nothing
// else, fitting in 64 bits.
std::optional<std::uint64_t> parse_unsigned(std::string_view s) {
    // One sign at most is removed: "+7" reads as 7, "+" alone ends up empty and "++7" fails at the
    // second sign in the loop.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    constexpr std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tested before the multiplication, which would wrap. With max 18446744073709551615, a
        // value of 1844674407370955161 still takes a final 5 but not a 6.
        if (value > (max - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<CellAddress> parse_cell_address(std::string_view text) {
    std::string cell;
    cell.reserve(text.size());
    // Removing every "$" first lets "$B$3" and "B3" take the same path, to column 1 and row 2.
    for (char c : text) {
        if (c != '$') cell.push_back(c);
    }
    std::size_t letters = 0;
    while (letters < cell.size() && is_ascii_letter(cell[letters])) ++letters;
    if (letters == 0) return std::nullopt;
    auto col = sheetcore::column_index_from_letters(std::string_view(cell).substr(0, letters));
    if (!col) return std::nullopt;
    CellAddress corner;
    corner.col = *col;
    if (letters == cell.size()) return corner;
    auto row = parse_unsigned(std::string_view(cell).substr(letters));
    // Row 0 has to be refused here, since the unsigned subtraction below would wrap it to the
    // largest row.
    if (!row || *row == 0) return std::nullopt;
    corner.row = *row - 1;
    return corner;
}

std::optional<QuotedName> read_quoted_sheet_name(std::string_view text) {
    std::string name;
    // Starts past the opening quote without checking it. For 'a\'b' the name is a'b and end is 6;
    // a backslash before anything but a quote stays in the name.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' && i + 1 < text.size() && text[i + 1] == '\'') {
            name.push_back('\'');
            ++i;
            continue;
        }
        if (c == '\'') return QuotedName{std::move(name), i + 1};
        name.push_back(c);
    }
    return std::nullopt;
}

std::optional<DataRef> parse_sheet_range(std::string_view text) {
    std::optional<std::string> sheet;
    std::string_view range;
    if (!text.empty() && text.front() == '\'') {
        auto quoted = read_quoted_sheet_name(text);
        if (!quoted) return std::nullopt;
        std::size_t rest = quoted->end;
        // The separator after the closing quote is skipped whatever it is,
        // unless it starts a multi-byte character.
        if (rest < text.size()) {
            if (static_cast<unsigned char>(text[rest]) >= 0x80) return std::nullopt;
            ++rest;
        }
        if (rest >= text.size()) return std::nullopt;
        sheet = std::move(quoted->name);
        range = text.substr(rest);
    } else if (auto bang = text.find('!'); bang != std::string_view::npos) {
        // "!" is looked for before "|", so "a|b!A1:B2" names the sheet "a|b".
        sheet = std::string(text.substr(0, bang));
        range = text.substr(bang + 1);
    } else if (auto bar = text.find('|'); bar != std::string_view::npos) {
        sheet = std::string(text.substr(0, bar));
        range = text.substr(bar + 1);
    } else {
        range = text;
    }

    const auto colon = range.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    auto first = parse_cell_address(range.substr(0, colon));
    if (!first) return std::nullopt;
    // A second colon falls into this corner and fails there: "A1:B2:C3" leaves "B2:C3", whose row
    // text "2:C3" is not a number.
    auto second = parse_cell_address(range.substr(colon + 1));
    if (!second) return std::nullopt;
    // Refuses mixed forms such as "A1:B". DataRef::whole_columns looks at start_row alone and
    // relies on this.
    if (first->row.has_value() != second->row.has_value()) return std::nullopt;

    DataRef ref;
    ref.sheet = std::move(sheet);
    ref.start_col = first->col;
    ref.start_row = first->row;
    ref.end_col = second->col;
    ref.end_row = second->row;
    return ref;
}

}  // namespace plotdsl
