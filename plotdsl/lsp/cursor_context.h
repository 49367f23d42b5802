// What the plot source editor's cursor stands on, read from the raw text
// before it: the current line, the token being typed and the nearest table
// header above. The language service never parses the document to decide
// this, so every operation is one linear scan and can run on each keystroke.
// Offsets are UTF-8 byte offsets into the document text.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace plotdsl::lsp {

enum class SectionKind : std::uint8_t {
    TopLevel = 0,  // no table header above the cursor
    Plot = 1,      // [plot]
    Aes = 2,       // [aes] or [layer.aes]
    Layer = 3,     // [[layer]], with the layer's mark when one was found
    Scale = 4,     // a scale table, with its canonical name
    Other = 5,     // any other header
};

struct PlotSection {
    SectionKind kind = SectionKind::TopLevel;
    // Layer: the mark text (possibly empty) when a mark or type line was
    // found above the cursor. Scale: the canonical scale table name.
    std::optional<std::string> payload;

    friend bool operator==(const PlotSection&, const PlotSection&) = default;
};

// "plot", "aes", "layer", or "" for the other sections: the section name the
// key documentation is keyed by.
std::string_view section_doc_name(const PlotSection& section);

// The offset limited to the text and moved back to its character's start.
std::size_t clamp_cursor(std::string_view text, std::size_t offset);

// The cursor's line from its start to the cursor, trimmed at both ends.
std::string_view current_line(std::string_view text, std::size_t cursor);

// The text from the last delimiter before the cursor to the cursor. The
// double quote is no delimiter: `type = "po` gives `"po`.
std::string token_before(std::string_view text, std::size_t cursor);

// The line starts with `key = ` or `key=`, or is exactly `key =`.
bool line_has_key(std::string_view line, std::string_view key);

// The trimmed text before the line's first "="; none without "=" or when
// that text is empty.
std::optional<std::string_view> key_of_line(std::string_view line);

// The trimmed text after a leading `key = ` or `key=`; "" otherwise.
std::string_view value_after_key(std::string_view line, std::string_view key);

// The untrimmed texts before and after the first "="; none without "=" or
// for a header line.
std::optional<std::pair<std::string_view, std::string_view>> split_key_value(std::string_view line);

// The text without its leading and trailing double quotes.
std::string_view trim_quotes(std::string_view text);

PlotSection section_at(std::string_view text, std::size_t cursor);

// The eleven aesthetic keys x, y, fill, stroke, size, shape, alpha,
// linetype, label, weight, group.
bool is_aes_key(std::string_view key);

// A tooltip template line with a placeholder brace in it.
bool is_tooltip_line(std::string_view line);

}  // namespace plotdsl::lsp
