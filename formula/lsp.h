// Editor support for formulas being typed in the formula bar or a cell:
// coloured reference spans, highlighting segments, the call and argument at
// the cursor (signature help), and whether the cursor may take a reference
// by clicking or arrow keys. Every function copes with unfinished formulas.
// Offsets are UTF-8 byte offsets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace formula::lsp {

// A cell or range reference in the text, with its corners normalised (a
// single cell has equal corners) and the colour slot it is shown in.
struct ReferenceSpan {
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t row1 = 0;
    std::uint64_t col1 = 0;
    std::uint32_t color = 0;

    friend bool operator==(const ReferenceSpan&, const ReferenceSpan&) = default;
};

enum class HighlightKind : std::uint8_t {
    Equals = 0,     // the leading "="
    Function = 1,   // an identifier directly followed by "("
    Plain = 2,      // operators, punctuation, other identifiers, blanks
    Literal = 3,    // numbers, strings, quoted sheet names
    Tail = 4,       // text after the last token, or all of it when it does not tokenize
    Reference = 5,  // a reference; color holds its slot
};

// One highlighted piece of the whole formula text (offsets include the "=").
struct HighlightSegment {
    HighlightKind kind = HighlightKind::Plain;
    std::uint32_t color = 0;  // meaningful for Reference only
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const HighlightSegment&, const HighlightSegment&) = default;
};

// The outermost call open at the cursor.
struct CallContext {
    std::size_t arg_start = 0;  // just after the "(" or "," that opened the current argument
    std::size_t arg_end = 0;    // the end of the text
    std::string name;           // upper case
    std::size_t arg_index = 0;  // zero-based
    std::size_t depth = 0;      // calls open at the cursor

    friend bool operator==(const CallContext&, const CallContext&) = default;
};

// References of the formula text after its "=", in text order; empty when
// the text does not tokenize. References in one argument of the outermost
// call share its colour slot; outside calls each reference gets the next
// slot.
std::vector<ReferenceSpan> reference_spans(std::string_view text);

// Highlighting of the whole formula text, "=" included; empty when the text
// is empty or does not start with "=".
std::vector<HighlightSegment> reference_colors(std::string_view text);

// The call context at a byte offset of the text after "=" (the formula bar
// passes its cursor minus one); none when no call is open there or the text
// does not tokenize.
std::optional<CallContext> call_context_at(std::string_view text, std::size_t cursor);

// True when the cursor of the whole formula text stands where a reference
// may be inserted: after an operator, "(", "," or ";", or a comparison.
bool accepts_reference_at(std::string_view text, std::size_t cursor);

}  // namespace formula::lsp
