// The editor-tolerant reader: reads the plot text being typed after every
// change, usually with a line half written. It never fails: it patches the
// unfinished line at the cursor, reads everything readable into a PlotSpec
// and reports what it could not read as diagnostics with byte spans, for the
// source editor to underline.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "plotdsl/model/plot_spec.h"
#include "plotdsl/parse/span_diagnostic.h"
#include "plotdsl/parse/toml_document.h"

namespace plotdsl {

struct CursorParseResult {
    PlotSpec spec;  // its own `diagnostics` stay empty on this path
    std::vector<SpanDiagnostic> diagnostics;
};

// Without a cursor the text is read as it is. With one, the cursor's line
// is closed first: an open string gets its closing quote, a line ending in
// "=" an empty string value.
CursorParseResult plot_parse_at_cursor(std::string_view text, std::optional<std::size_t> cursor);

// The plot read from an editor document, visiting the top-level keys and
// each layer's entries in document order (the later of two entries setting
// one field wins); `text` is the unpatched text the key searches run over.
PlotSpec read_document_tolerant(const TomlDocument& doc, std::string_view text,
                                std::vector<SpanDiagnostic>& diagnostics);

// The text `cursor`'s line is patched into (the text itself when nothing is
// added).
std::string patch_cursor_line(std::string_view text, std::size_t cursor);

}  // namespace plotdsl
