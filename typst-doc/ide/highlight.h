// What the Paper editor paints each stretch of a Typst text as: comments,
// keywords, strings, numbers, calls, named arguments, labels and references,
// math, headings, list markers, strong and emphasised text, read from the
// editor's own leaves of the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "typst-doc/ide/syntax.h"

namespace typst_doc::ide {

enum class HighlightKind : uint8_t {
    Comment,
    Keyword,
    Constant,  // true, false, none, auto, escapes
    String,
    Raw,
    Number,
    Function,  // a name called, or `#name` in markup
    Property,  // a named argument, or a field after `.`
    Label,     // <name> and @name
    Math,
    Heading,
    ListMarker,
    Strong,
    Emphasis,
};

struct HighlightSpan {
    size_t start = 0, end = 0;
    HighlightKind kind = HighlightKind::Comment;

    friend bool operator==(const HighlightSpan&, const HighlightSpan&) = default;
};

// The spans that meet [from, to), in text order, none overlapping; text
// that is painted plain has none. Strong and emphasised text and headings
// are read from the start of their paragraph, so a range that begins inside
// a `*…*` run still paints it strong.
std::vector<HighlightSpan> typst_highlights(const TypstSyntax& syntax, size_t from, size_t to);

}  // namespace typst_doc::ide
