// A problem the editor-tolerant reader found in a plot text, with the byte
// span the source editor underlines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plotdsl {

// Stored as these numbers; the editor maps them to severities by value.
enum class SpanDiagnosticKind : std::uint8_t {
    SyntaxError = 0,           // the text is not valid TOML
    UnknownField = 1,          // a top-level key the language does not know
    MissingRequiredField = 3,  // a layer without a usable mark
    UnknownMarkType = 4,       // a layer whose mark names no mark kind
};

struct SpanDiagnostic {
    std::string message;
    std::size_t start = 0;  // first byte of the marked text
    std::size_t end = 0;    // one past its last byte
    SpanDiagnosticKind kind = SpanDiagnosticKind::SyntaxError;

    friend bool operator==(const SpanDiagnostic&, const SpanDiagnostic&) = default;
};

// Unknown fields are warnings (LSP severity 2), every other kind an error (1).
inline int lsp_severity(SpanDiagnosticKind kind) { return kind == SpanDiagnosticKind::UnknownField ? 2 : 1; }

}  // namespace plotdsl
