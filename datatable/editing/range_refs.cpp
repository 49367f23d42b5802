// A1 range texts and the texts they cover.
#include "datatable/editing/range_refs.h"

#include "datatable/data_table.h"
#include "sheetcore/ascii.h"
#include "sheetcore/color.h"
#include "sheetcore/text_space.h"

#include <algorithm>
#include <cctype>

namespace datatable {

namespace {

// Turns A1 text into zero-based coordinates and reads the non-empty texts they cover. range_texts
// splits off the sheet name, chooses how many rows a whole column spans, has parse_range_ref build
// the rectangle and then walks it row by row, on this sheet or through the reader. Failures travel
// up as nullopt and end as an empty list. parse_range_ref refuses "$", so a caller that accepts
// anchored references has to pass the text through drop_absolute_marks first.
std::optional<uint64_t> parse_row_number(std::string_view digits) {
    const auto n = sheetcore::parse_ascii_u64(digits);
    if (!n || *n == 0) return std::nullopt;
    return *n - 1;
}

}  // namespace

std::pair<std::optional<std::string>, std::string> split_sheet_prefix(std::string_view text) {
    const std::string_view t = sheetcore::trim_ascii(text);
    // A quoted name doubles the quotes it holds ('Bob''s'): the sheet is Bob's.
    if (auto quoted = sheetcore::quoted_sheet_prefix(t)) return {std::move(quoted->first), std::string(quoted->second)};
    const size_t bang = t.find('!');
    if (bang == std::string_view::npos) return {std::nullopt, std::string(t)};
    std::string_view name = t.substr(0, bang);
    // A name that is a single quote is its own front and back; the size check keeps it whole,
    // since size() - 2 would wrap.
    if (name.size() > 1 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
    // Only the first "!" splits: "A!B!C1" gives the rest "B!C1", which parse_range_ref then
    // refuses.
    return {std::string(name), std::string(t.substr(bang + 1))};
}

std::optional<uint64_t> column_from_letters(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t n = 0;
    for (char c : text) {
        if (c < 'A' || c > 'Z') return std::nullopt;
        const uint64_t d = static_cast<uint64_t>(c - 'A' + 1);
        // Tests n * 26 + d against the 64-bit limit before multiplying, because afterwards the
        // product would already have wrapped.
        if (n > (UINT64_MAX - d) / 26) return std::nullopt;
        // A counts as 1, not 0, so "AA" differs from "A". "AB": 1, then 1 * 26 + 2 = 28, returned
        // as 27.
        n = n * 26 + d;
    }
    // The text is not empty and each letter adds at least 1, so n - 1 cannot go below zero.
    return n - 1;
}

std::optional<std::pair<uint64_t, uint64_t>> parse_cell_ref(std::string_view raw) {
    const std::string_view text = sheetcore::trim(raw);
    size_t digit = 0;
    while (digit < text.size() && !(text[digit] >= '0' && text[digit] <= '9')) ++digit;
    if (digit == text.size()) return std::nullopt;
    // A text that starts with a digit, such as "12", leaves no letters here, and
    // column_from_letters refuses the empty part.
    auto col = column_from_letters(text.substr(0, digit));
    if (!col) return std::nullopt;
    auto row = parse_row_number(text.substr(digit));
    if (!row) return std::nullopt;
    return std::pair{*row, *col};
}

std::optional<CellRange> parse_range_ref(std::string_view text, uint64_t row_bound) {
    std::string upper(sheetcore::trim_ascii(text));
    // std::toupper is undefined for negative values, which a plain char above 127 can be; hence
    // the cast through unsigned char.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const std::string_view t = upper;
    const size_t colon = t.find(':');
    if (colon == std::string_view::npos) {
        auto cell = parse_cell_ref(t);
        if (!cell) return std::nullopt;
        return CellRange{cell->first, cell->second, cell->first, cell->second};
    }
    const std::string_view left = t.substr(0, colon);
    const std::string_view right = t.substr(colon + 1);
    auto a = parse_cell_ref(left);
    auto b = parse_cell_ref(right);
    if (a && b) {
        // Corners may come in any order: "B3:A1" gives rows 0 to 2 and columns 0 to 1.
        return CellRange{std::min(a->first, b->first), std::min(a->second, b->second), std::max(a->first, b->first),
                         std::max(a->second, b->second)};
    }
    // One side is a cell and the other is not, as in "A1:B": neither a rectangle nor whole
    // columns.
    if (a || b) return std::nullopt;
    auto ca = column_from_letters(left);
    auto cb = column_from_letters(right);
    if (!ca || !cb) return std::nullopt;
    // "D:B" with a bound of 5 covers rows 0 to 4 and columns 1 to 3. A bound of 0 is handled apart
    // because 0 - 1 would wrap to a range of nearly 2^64 rows.
    return CellRange{0, std::min(*ca, *cb), row_bound == 0 ? 0 : row_bound - 1, std::max(*ca, *cb)};
}

namespace {

// One side of a range: a cell reference with its "$" marks dropped, or the
// side as written when it is not one ("$B" names no row and stays).
std::string range_refs_unmarked_cell(std::string_view side) {
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const std::string_view t = sheetcore::trim_ascii(side);
    size_t i = 0;
    if (i < t.size() && t[i] == '$') ++i;
    const size_t letters = i;
    while (i < t.size() && is_letter(t[i])) ++i;
    if (i == letters) return std::string(side);
    const size_t letters_end = i;
    if (i < t.size() && t[i] == '$') ++i;
    const size_t digits = i;
    while (i < t.size() && is_digit(t[i])) ++i;
    // Nothing may follow the row digits. A side that still carries a sheet prefix stops at its "!"
    // and stays as written, so the prefix has to be split off first.
    if (i == digits || i != t.size()) return std::string(side);
    return std::string(t.substr(letters, letters_end - letters)) + std::string(t.substr(digits));
}

}  // namespace

std::string drop_absolute_marks(std::string_view text) {
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return range_refs_unmarked_cell(text);
    return range_refs_unmarked_cell(text.substr(0, colon)) + ":" + range_refs_unmarked_cell(text.substr(colon + 1));
}

bool is_whole_column_text(std::string_view text) {
    const auto has_digit = [](std::string_view s) {
        return std::any_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos) return false;
    // Looks for digits only, so ":" alone passes too; parse_range_ref refuses it later.
    return !has_digit(text.substr(0, colon)) && !has_digit(text.substr(colon + 1));
}

std::vector<std::string> range_texts(const DataTable& sheet, std::string_view text,
                                     const OtherSheetReader* other_sheets) {
    auto [sheet_name, rest] = split_sheet_prefix(text);
    std::vector<std::string> out;
    if (!sheet_name) {
        const uint64_t bound = std::max(sheet.row_count(), sheet.text_row_end());
        auto range = parse_range_ref(rest, bound);
        if (!range) return out;
        for (uint64_t r = range->row0; r <= range->row1; ++r) {
            for (uint64_t c = range->col0; c <= range->col1; ++c) {
                std::string t = sheet.stored_value_text(r, c);
                // Empty cells leave no gap: with "x" in A1 and "y" in A3 the list is {"x", "y"},
                // so an index into it is not a row offset.
                if (!t.empty()) out.push_back(std::move(t));
                if (c == UINT64_MAX) break;
            }
            if (r == UINT64_MAX) break;
        }
        return out;
    }
    if (!other_sheets || !*other_sheets) return out;
    // Another sheet's whole column runs to that sheet's own extent, as the
    // array functions read it: ten million reads of mostly empty cells for
    // every value typed under a list of Lists!A:A, never.
    uint64_t bound = kOtherSheetRowBound;
    if (is_whole_column_text(rest) && sheet.recalc.other_sheet_rows) {
        bound = sheet.recalc.other_sheet_rows(*sheet_name);
        // parse_range_ref would turn a bound of 0 into row 0, so a sheet without rows has to
        // return before it.
        if (bound == 0) return out;
    }
    auto range = parse_range_ref(rest, bound);
    if (!range) return out;
    // The reader addresses cells with 32-bit rows and columns.
    const uint64_t row_end = std::min<uint64_t>(range->row1, UINT32_MAX);
    // The clamp keeps the casts below lossless. A range that starts past the limit reads nothing
    // instead of a wrapped address, and the 64-bit counters can step past the clamped ends without
    // wrapping.
    const uint64_t col_end = std::min<uint64_t>(range->col1, UINT32_MAX);
    for (uint64_t r = range->row0; r <= row_end; ++r) {
        for (uint64_t c = range->col0; c <= col_end; ++c) {
            std::string t = (*other_sheets)(*sheet_name, static_cast<uint32_t>(r), static_cast<uint32_t>(c));
            if (!t.empty()) out.push_back(std::move(t));
        }
    }
    return out;
}

std::vector<std::string> range_texts(const DataTable& sheet, std::string_view text) {
    return range_texts(sheet, text, sheet.recalc.sheet_reader.get());
}

}  // namespace datatable
