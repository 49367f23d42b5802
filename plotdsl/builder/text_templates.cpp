/*
 * Reads cell references such as "Data!B2", fetches the cells from a DataSource, fills "{...}"
 * placeholders with their text, and breaks text into lines by counted characters. A reference is
 * split into sheet and cell address first, and the source is asked only when both steps succeed.
 * Template expansion uses the same reader, while line breaking touches no source. Nothing is kept
 * between calls.
 */
#include "plotdsl/builder/text_templates.h"

#include <cmath>
#include <cstdint>

#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/saturating.h"
#include "sheetcore/text_space.h"

namespace plotdsl {

namespace {

bool is_ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The sheet name is an owned string, but the cell part is a view into the caller's text and must
// not outlive it.
struct SplitReference {
    std::optional<std::string> sheet;
    std::string_view cell;
};

// The sheet prefix and the cell part of a trimmed reference; none when a
// quoted name is not closed or not followed by ":" or "!".
std::optional<SplitReference> split_sheet(std::string_view text) {
    if (!text.empty() && text.front() == '\'') {
        auto quoted = read_quoted_sheet_name(text);
        if (!quoted || quoted->end >= text.size()) return std::nullopt;
        const char separator = text[quoted->end];
        if (separator != ':' && separator != '!') return std::nullopt;
        return SplitReference{std::move(quoted->name), sheetcore::trim(text.substr(quoted->end + 1))};
    }
    // "!" is looked for before "|", and both before ":", so "A:B!C1" names sheet "A:B" and cell
    // "C1".
    std::size_t separator = text.find('!');
    if (separator == std::string_view::npos) separator = text.find('|');
    if (separator != std::string_view::npos && separator > 0 && is_ascii_letter(text.front())) {
        return SplitReference{std::string(text.substr(0, separator)),
                              sheetcore::trim(text.substr(separator + 1))};
    }
    if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
        return SplitReference{std::string(text.substr(0, colon)), sheetcore::trim(text.substr(colon + 1))};
    }
    return SplitReference{std::nullopt, text};
}

}  // namespace

// The cell reference reader of templates, also named `resolve_cell_placeholder`.
namespace {

struct NamedCell {
    std::optional<std::string> sheet;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
};

std::optional<NamedCell> named_cell(std::string_view reference) {
    auto split = split_sheet(sheetcore::trim(reference));
    if (!split) return std::nullopt;
    std::string cell;
    for (char c : split->cell) {
        if (c != '$') cell.push_back(c);
    }
    auto address = parse_cell_address(sheetcore::trim(cell));
    // An address without a row names no single cell and is refused.
    if (!address || !address->row) return std::nullopt;
    NamedCell out;
    if (split->sheet) out.sheet = std::string(*split->sheet);
    out.row = *address->row;
    out.col = address->col;
    return out;
}

}  // namespace

std::optional<std::string> resolve_cell_ref(std::string_view reference, const DataSource& source) {
    const std::optional<NamedCell> cell = named_cell(reference);
    if (!cell) return std::nullopt;
    return source.cell_text(cell->sheet, cell->row, cell->col);
}

// An outer none means only that the text is no reference; for a readable one the source's answer
// is passed on as it is.
std::optional<PlotCell> resolve_cell_value(std::string_view reference, const DataSource& source) {
    const std::optional<NamedCell> cell = named_cell(reference);
    if (!cell) return std::nullopt;
    return source.cell_value(cell->sheet, cell->row, cell->col);
}

namespace resolver {

std::string expand_template(std::string_view text, const DataSource& source) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        const bool doubled = i + 1 < text.size() && text[i + 1] == c;
        if (c == '}') {
            out.push_back('}');
            i += doubled ? 2 : 1;
            continue;
        }
        if (c != '{') {
            out.push_back(c);
            ++i;
            continue;
        }
        if (doubled) {
            out.push_back('{');
            i += 2;
            continue;
        }
        const std::size_t close = text.find_first_of("{}", i + 1);
        // Only this "{" is copied and the scan moves one character on, so a second "{" gets its
        // own chance: in "{x{B1}" the "{x" stays and "{B1}" is still looked up.
        if (close == std::string_view::npos || text[close] == '{') {
            out.push_back('{');
            ++i;
            continue;
        }
        // The cell's text goes straight to the output and is not scanned again, so braces inside
        // it stay as they are.
        if (auto cell = resolve_cell_ref(text.substr(i + 1, close - i - 1), source)) {
            out += *cell;
        } else {
            out.append(text.substr(i, close + 1 - i));
        }
        i = close + 1;
    }
    return out;
}

}  // namespace resolver

std::vector<std::string> wrap_words(std::string_view text, float font_size, float width) {
    // With a width of 100 and a font size of 12 this is 100 / 6.6, floored to 15 characters.
    const float quotient = std::floor(width / (font_size * 0.55f));
    // A negative or NaN quotient (and anything below one) gives one
    // character per line.
    const std::uint64_t capacity = quotient >= 1.0f ? saturating_count(quotient) : 1;

    std::vector<std::string> lines;
    std::string line;
    std::uint64_t line_length = 0;
    bool line_has_words = false;
    std::string_view rest = text;
    while (true) {
        rest = sheetcore::trim_start(rest);
        if (rest.empty()) break;
        std::size_t end = 0;
        std::uint64_t length = 0;  // in Unicode scalar values
        // trim_start and is_white_space have to agree on what white space is: the outer loop ends
        // only because each word takes at least one character off `rest`.
        while (end < rest.size()) {
            const auto [c, len] = sheetcore::decode_utf8(rest.substr(end));
            if (sheetcore::is_white_space(c)) break;
            end += len;
            ++length;
        }
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        // The 1 is the joining space. With a capacity of 10, "Total sales 2024" breaks after
        // "Total", as 5 + 1 + 5 is 11, while "sales 2024" is exactly 10 and fits.
        if (line_has_words && line_length + 1 + length <= capacity) {
            line.push_back(' ');
            line.append(word);
            line_length += 1 + length;
            continue;
        }
        if (line_has_words) lines.push_back(std::move(line));
        line.assign(word);
        line_length = length;
        line_has_words = true;
    }
    if (line_has_words) lines.push_back(std::move(line));
    if (lines.empty()) lines.emplace_back();
    return lines;
}

}  // namespace plotdsl
