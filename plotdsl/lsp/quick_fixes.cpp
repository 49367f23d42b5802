/*
 * Turns the reader's diagnostics into editor fixes. For each diagnostic that overlaps the request,
 * plot_code_actions calls fix_for, which picks a repair by the diagnostic's kind and returns
 * nothing when none fits. Both rename repairs go through closest_match, which compares words by
 * code points, while the missing-field repair inserts a template under a layer header. Spans index
 * the cached text, so they must pass the boundary check before fix_for cuts that text.
 */
#include "plotdsl/lsp/quick_fixes.h"

#include <algorithm>
#include <array>

#include "platform/core/utf8.h"
#include "plotdsl/lsp/cursor_context.h"
#include "plotdsl/model/mark_table.h"
#include "sheetcore/text_space.h"

namespace plotdsl::lsp {
namespace {

// Order matters: closest_match keeps the earlier of two equally near keys. The size must equal the
// number of entries, since a larger one would add empty names that match very short words.
constexpr std::array<std::string_view, 48> kKnownKeys{
    "type", "stat", "position", "tooltip", "hover_color", "hover_fill", "hover_size", "hover_stroke_width",
    "hover_opacity", "x", "y", "fill", "stroke", "text_color", "size", "shape", "alpha", "linetype", "label",
    "weight", "group", "title", "subtitle", "x_label", "y_label", "width", "height", "background",
    "font_family", "font_size", "title_align", "bins", "linewidth", "se", "level", "method", "yintercept",
    "xintercept", "intercept", "slope", "hjust", "vjust", "angle", "window", "palette", "direction",
    "labels_format", "labels_rotation"};

// Decoding first makes one wrong accented letter cost one edit instead of one per byte. The loop
// needs a length of at least one from each decode to come to an end.
std::u32string code_points(std::string_view s) {
    std::u32string out;
    while (!s.empty()) {
        auto [c, len] = platform::decode_utf8(s);
        out.push_back(c);
        s.remove_prefix(len);
    }
    return out;
}

// Edit distance kept in a single row: after round i, row[j] is the distance between the first i
// code points of a and the first j of b. A swap of neighbours counts as two edits, so "aplha" is 2
// away from "alpha".
std::size_t levenshtein(const std::u32string& a, const std::u32string& b) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diag = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Saves the previous round's value before it is overwritten; it becomes the diagonal
            // for the next column.
            std::size_t up = row[j];
            row[j] = a[i - 1] == b[j - 1] ? diag : 1 + std::min({row[j - 1], up, diag});
            diag = up;
        }
    }
    return row[b.size()];
}

// The end of the text counts as a boundary and is tested before text[at] is read. In "é" (two
// bytes) offsets 0 and 2 pass and 1 fails.
bool on_boundary(std::string_view text, std::size_t at) {
    return at <= text.size() && (at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80);
}

CodeAction replace_span(std::string title, Range range, std::string new_text) {
    CodeAction action;
    action.title = std::move(title);
    action.edits.push_back({range, std::move(new_text)});
    return action;
}

std::optional<CodeAction> fix_for(const SpanDiagnostic& d, std::string_view cached, Range span) {
    std::string_view spanned = cached.substr(d.start, d.end - d.start);
    switch (d.kind) {
    case SpanDiagnosticKind::UnknownField: {
        std::optional<std::string_view> key = closest_match(sheetcore::trim(spanned), kKnownKeys, 2);
        if (!key) return std::nullopt;
        return replace_span("Rename to `" + std::string(*key) + "`", span, std::string(*key));
    }
    case SpanDiagnosticKind::UnknownMarkType: {
        std::vector<std::string_view> marks;
        for (const MarkSpec& spec : mark_table()) marks.push_back(spec.name());
        std::optional<std::string_view> mark = closest_match(trim_quotes(spanned), marks, 3);
        if (!mark) return std::nullopt;
        // Quotes are stripped for the comparison and written back here, so the replacement is a
        // quoted string whether or not the span had quotes.
        return replace_span("Replace with `" + std::string(*mark) + "`", span, "\"" + std::string(*mark) + "\"");
    }
    case SpanDiagnosticKind::MissingRequiredField: {
        // The header the span starts on counts too: a layer without a mark
        // is reported over a "[[layer]]" header, and searching only before
        // the span would pass the layer by (or find none at all for the
        // document's first layer).
        std::size_t header = cached.substr(0, d.end).rfind("[[layer]]");
        if (header == std::string_view::npos) return std::nullopt;
        // The insertion goes at the start of the line after the header. For "[[layer]]\nx = 1" the
        // break is at 9 and the edit at 10; a header without a line break after it gets no fix.
        std::size_t nl = cached.find('\n', header);
        if (nl == std::string_view::npos) return std::nullopt;
        Range at = span_range(cached, nl + 1, nl + 1);
        return replace_span("Add required layer fields", at, "type = \"points\"\nx = \"\"\ny = \"\"\n");
    }
    default:
        return std::nullopt;
    }
}

}  // namespace

std::span<const std::string_view> known_key_list() { return kKnownKeys; }

std::optional<std::string_view> closest_match(std::string_view word, std::span<const std::string_view> candidates,
                                              std::size_t max_distance) {
    std::u32string w = code_points(word);
    std::optional<std::string_view> best;
    std::size_t best_distance = 0;
    for (std::string_view c : candidates) {
        std::size_t d = levenshtein(w, code_points(c));
        if (d > max_distance) continue;
        // The strict comparison keeps the earlier candidate on a tie. The result views the
        // candidate's own characters, so these must outlive it.
        if (!best || d < best_distance) {
            best = c;
            best_distance = d;
        }
    }
    return best;
}

std::vector<CodeAction> plot_code_actions(std::string_view current, std::size_t start, std::size_t end,
                                          std::string_view cached, std::span<const SpanDiagnostic> diagnostics) {
    Range request = span_range(current, start, end);
    std::vector<CodeAction> out;
    for (const SpanDiagnostic& d : diagnostics) {
        // The order check also keeps the unsigned length d.end - d.start in fix_for from wrapping.
        if (d.start > d.end || !on_boundary(cached, d.start) || !on_boundary(cached, d.end)) continue;
        Range span = span_range(cached, d.start, d.end);
        // Compared as line and character positions, because the two sides come from different
        // texts. A cursor at character 4 of a span covering 0 to 4 only touches it and gets
        // nothing; at 2 it gets the fix.
        if (!(before(request.start, span.end) && before(span.start, request.end))) continue;
        if (std::optional<CodeAction> fix = fix_for(d, cached, span)) out.push_back(std::move(*fix));
    }
    return out;
}

}  // namespace plotdsl::lsp
