// The Language Server Protocol's answer types as the application's language
// services give them to its editors: completion items, hovers and
// definition links, with positions in lines and UTF-16 columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lsp-util/position.h"

namespace lsp_util {

struct Range {
    Position start;
    Position end;
    friend bool operator==(const Range&, const Range&) = default;
};

// Completion item kinds, by their protocol numbers.
enum class CompletionKind : uint8_t {
    Text = 1,
    Method = 2,
    Function = 3,
    Field = 5,
    Variable = 6,
    Class = 7,
    Module = 9,
    Value = 12,
    Keyword = 14,
    File = 17,
    Reference = 18,
    EnumMember = 20,
    Constant = 21,
};

enum class InsertTextFormat : uint8_t { PlainText = 1, Snippet = 2 };

struct MarkupContent {
    enum class Kind : uint8_t { PlainText, Markdown } kind = Kind::PlainText;
    std::string value;
    friend bool operator==(const MarkupContent&, const MarkupContent&) = default;
};

struct TextEdit {
    Range range;
    std::string new_text;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

struct CompletionItem {
    std::string label;
    std::optional<CompletionKind> kind;
    std::optional<std::string> detail;
    std::optional<MarkupContent> documentation;
    std::optional<TextEdit> text_edit;
    std::optional<InsertTextFormat> insert_text_format;
    friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

struct Hover {
    MarkupContent contents;
    std::optional<Range> range;
};

struct LocationLink {
    std::string target_uri;
    Range target_range;
    Range target_selection_range;
    std::optional<Range> origin_selection_range;
};

}  // namespace lsp_util
