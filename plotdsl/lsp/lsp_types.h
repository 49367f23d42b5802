// The records the plot language service answers with, shaped like those of
// the Language Server Protocol: ranges are lines and UTF-16 characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lsp-util/position.h"

namespace plotdsl::lsp {

using lsp_util::Position;

// Whether `a` comes before `b` in the document.
inline bool before(Position a, Position b) {
    return a.line < b.line || (a.line == b.line && a.character < b.character);
}

struct Range {
    Position start;
    Position end;
    friend bool operator==(const Range&, const Range&) = default;
};

// The range of the byte span [start, end) of a text.
Range span_range(std::string_view text, std::size_t start, std::size_t end);

struct TextEdit {
    Range range;
    std::string new_text;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

// LSP completion item kinds used by the service.
enum class CompletionKind : std::uint8_t {
    Field = 5,
    Value = 12,
    Keyword = 14,
    Color = 16,
    Reference = 18,
    EnumMember = 20,
};

enum class InsertTextFormat : std::uint8_t { PlainText = 1, Snippet = 2 };

struct CompletionItem {
    std::string label;
    std::optional<std::string> detail;
    CompletionKind kind = CompletionKind::Field;
    // Markdown.
    std::optional<std::string> documentation;
    TextEdit edit;
    std::optional<InsertTextFormat> insert_text_format;
    friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

struct Hover {
    std::string markdown;
    Range range;
    friend bool operator==(const Hover&, const Hover&) = default;
};

// The document URI the quick fixes' edits name.
inline constexpr std::string_view kPlotDocumentUri = "file:///plot.toml";

// A quick fix: kind "quickfix", one edit of the plot document.
struct CodeAction {
    std::string title;
    std::string kind = "quickfix";
    std::string uri{kPlotDocumentUri};
    std::vector<TextEdit> edits;
    friend bool operator==(const CodeAction&, const CodeAction&) = default;
};

}  // namespace plotdsl::lsp
