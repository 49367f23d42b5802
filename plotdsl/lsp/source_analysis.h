// What the plot source editor draws over the text besides the text itself,
// recomputed from the whole text at every change: the reader's diagnostics
// as LSP records, colour marks on colour values and mappings, inline hints
// that explain parameters ("← opacity"), and one foldable block per layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "plotdsl/lsp/lsp_types.h"
#include "plotdsl/parse/span_diagnostic.h"

namespace plotdsl::lsp {

inline constexpr std::string_view kPlotLspSource = "plot-lsp";

struct Diagnostic {
    Range range;
    int severity = 1;  // LSP: 1 error, 2 warning
    std::string source{kPlotLspSource};
    std::string message;
    friend bool operator==(const Diagnostic&, const Diagnostic&) = default;
};

enum class ColorMarkKind : std::uint32_t {
    MappingNotColor = 0,  // a colour aesthetic mapped to something else (data)
    MappingColor = 1,     // a colour aesthetic given a colour constant
    ParamColor = 2,       // a colour parameter (grey when not a colour)
    Mapping = 3,          // a non-colour aesthetic mapping
};

struct ColorMark {
    ColorMarkKind kind = ColorMarkKind::ParamColor;
    std::uint32_t color = 0;  // 0xRRGGBB; no meaning for kinds 0 and 3
    std::size_t start = 0;    // the value as written, quotes included
    std::size_t end = 0;
    friend bool operator==(const ColorMark&, const ColorMark&) = default;
};

struct InlayHint {
    Position position;
    std::string label;  // shown with a space before it
    friend bool operator==(const InlayHint&, const InlayHint&) = default;
};

struct LayerFold {
    std::string collapsed_text;
    std::uint32_t start_line = 0;
    // The block's last line; the text's last block ends at the line count.
    std::uint32_t end_line = 0;
    friend bool operator==(const LayerFold&, const LayerFold&) = default;
};

struct SourceDecorations {
    std::vector<Diagnostic> diagnostics;
    std::vector<ColorMark> colors;
    std::vector<InlayHint> hints;
    std::vector<LayerFold> folds;
    friend bool operator==(const SourceDecorations&, const SourceDecorations&) = default;
};

// The reader's diagnostics over `text`, ordered by start (stable), the
// same range and message listed once.
std::vector<Diagnostic> source_diagnostics(std::string_view text, std::span<const SpanDiagnostic> found);
std::vector<ColorMark> color_marks(std::string_view text);
std::vector<InlayHint> inlay_hints(std::string_view text);
std::vector<LayerFold> layer_folds(std::string_view text);

SourceDecorations source_decorations(std::string_view text, std::span<const SpanDiagnostic> found);

// A colour value: #rgb, #rrggbb, #rrggbbaa (alpha ignored) or a CSS name
// (exact, lower case).
std::optional<std::uint32_t> parse_color_value(std::string_view value);

}  // namespace plotdsl::lsp
