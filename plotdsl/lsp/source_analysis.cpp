/*
 * Computes the editor's decorations in independent passes over the same text. Colour marks, inlay
 * hints and folds walk it through for_each_line and split lines with key_value, carrying the
 * current section, layer or mark down from the lines above; diagnostics are converted from the
 * reader's spans instead. Lines are judged one at a time without a full parse, so half-typed text
 * still gives results. source_decorations runs the four passes and bundles their lists.
 */
#include "plotdsl/lsp/source_analysis.h"

#include <algorithm>

#include "plotdsl/lsp/cursor_context.h"
#include "plotdsl/model/css_colors.h"
#include "plotdsl/model/form_catalogue.h"
#include "sheetcore/text_space.h"

namespace plotdsl::lsp {
namespace {

// The range from '\t' to '\r' takes in tab, line feed, vertical tab, form feed and carriage
// return.
bool is_ascii_white(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// sheetcore::trim with the ASCII ends stripped first: only an end byte
// beyond ASCII needs the Unicode decode (every line passes here three times
// per keystroke).
std::string_view lsp_trim(std::string_view s) {
    while (!s.empty() && is_ascii_white(s.front())) s.remove_prefix(1);
    while (!s.empty() && is_ascii_white(s.back())) s.remove_suffix(1);
    // The empty test must come first, since front() and back() need at least one character.
    if (s.empty() || (static_cast<unsigned char>(s.front()) < 0x80 && static_cast<unsigned char>(s.back()) < 0x80)) {
        return s;
    }
    return sheetcore::trim(s);
}

// A line as a view into the whole text: start and end are byte offsets there, with end before the
// line break, and index counts from 0.
struct Line {
    std::string_view text;  // without its line break
    std::size_t start = 0;
    std::size_t end = 0;
    std::uint32_t index = 0;
};

// The UTF-16 length of a line's text, as offset_to_position counts it.
std::uint32_t utf16_length(std::string_view line) {
    // The line is passed as a text of its own, so the character of its end position is its whole
    // length.
    return lsp_util::offset_to_position(line, line.size()).character;
}

// Lines split at "\n", a "\r" before it dropped; an empty rest after the
// final "\n" is no line.
template <class Fn>
void for_each_line(std::string_view text, Fn&& fn) {
    std::size_t start = 0;
    std::uint32_t index = 0;
    while (start < text.size()) {
        std::size_t nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        // For "a\r\nb" the first line is "a" with end 1 and the next starts at 3. A "\r" at the
        // end of an unterminated last line stays in the text, and end > start keeps an empty line
        // from looking at the byte before it.
        std::size_t content_end = end > start && text[end - 1] == '\r' && nl != std::string_view::npos ? end - 1 : end;
        fn(Line{text.substr(start, content_end - start), start, content_end, index++});
        // Without this break, npos + 1 would wrap to 0 and the walk would start over for ever.
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
}

std::size_t count_lines(std::string_view text) {
    std::size_t n = 0;
    for_each_line(text, [&](const Line&) { ++n; });
    return n;
}

struct KeyValue {
    std::string_view key;
    std::string_view value;  // trimmed
    std::size_t value_start = 0;
};

// Splits a line at its first '=', so later ones belong to the value. Headers and lines without '='
// give nothing; the views point into the line's text.
std::optional<KeyValue> key_value(const Line& line) {
    std::string_view trimmed = lsp_trim(line.text);
    if (trimmed.starts_with('[')) return std::nullopt;
    std::size_t eq = line.text.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    KeyValue kv;
    kv.key = lsp_trim(line.text.substr(0, eq));
    kv.value = lsp_trim(line.text.substr(eq + 1));
    // Only blanks lie between '=' and the value, so the first match is the value itself. With
    // `fill = "red"` starting at offset 20, '=' is at 5, the value at 7 and value_start is 27. An
    // empty value matches right after the '='.
    std::size_t at = line.text.find(kv.value, eq + 1);
    kv.value_start = line.start + (at == std::string_view::npos ? eq + 1 : at);
    return kv;
}

// Blanks around the name are accepted, as in "[[ layer ]]"; a single-bracket header or text after
// the closing brackets is not.
bool is_layer_header(std::string_view line) {
    std::string_view t = lsp_trim(line);
    return t.size() >= 4 && t.starts_with("[[") && t.ends_with("]]") && lsp_trim(t.substr(2, t.size() - 4)) == "layer";
}

// Single and double brackets give the same name: "[layer.aes]" becomes "layer.aes" and "[[layer]]"
// becomes "layer". Blanks inside the brackets are kept. Expects trimmed input.
std::string_view header_name(std::string_view trimmed) {
    while (!trimmed.empty() && (trimmed.front() == '[' || trimmed.front() == ']')) trimmed.remove_prefix(1);
    while (!trimmed.empty() && (trimmed.back() == '[' || trimmed.back() == ']')) trimmed.remove_suffix(1);
    return trimmed;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}


}  // namespace

// Expects the value without quotes or surrounding blanks; callers here strip the quotes first.
std::optional<std::uint32_t> parse_color_value(std::string_view value) {
    if (value.starts_with('#')) {
        std::string_view hex = value.substr(1);
        if (hex.size() != 3 && hex.size() != 6 && hex.size() != 8) return std::nullopt;
        std::uint32_t rgb = 0;
        // All digits are checked before any is combined, because the -1 for a bad digit would
        // corrupt the number. This covers the alpha digits too: "#ff0000zz" is refused although
        // its last two would be ignored.
        for (char c : hex) {
            if (hex_digit(c) < 0) return std::nullopt;
        }
        if (hex.size() == 3) {
            // Times 17 doubles a hex digit (10 becomes 170, or 0xAA), so "#fa0" gives 0xFFAA00.
            for (char c : hex) rgb = (rgb << 8) | static_cast<std::uint32_t>(hex_digit(c) * 17);
            return rgb;
        }
        for (char c : hex.substr(0, 6)) rgb = (rgb << 4) | static_cast<std::uint32_t>(hex_digit(c));
        return rgb;
    }
    return css_named_color(value);
}

// The spans must be offsets into this same text, as span_range turns them into positions here.
std::vector<Diagnostic> source_diagnostics(std::string_view text, std::span<const SpanDiagnostic> found) {
    std::vector<Diagnostic> out;
    out.reserve(found.size());
    for (const SpanDiagnostic& d : found) {
        out.push_back({span_range(text, d.start, d.end), lsp_severity(d.kind), std::string(kPlotLspSource), d.message});
    }
    if (out.size() < 2) return out;
    // Sorting comes first because the pass below compares each diagnostic only with the last one
    // kept. Stability leaves those with the same start in the reader's order.
    std::stable_sort(out.begin(), out.end(),
                     [](const Diagnostic& a, const Diagnostic& b) { return before(a.range.start, b.range.start); });
    std::vector<Diagnostic> unique;
    for (Diagnostic& d : out) {
        if (!unique.empty() && unique.back().range == d.range && unique.back().message == d.message) continue;
        unique.push_back(std::move(d));
    }
    return unique;
}

// Walks the lines with the last header's name as the section; keys above the first header have an
// empty section and so count as parameters.
std::vector<ColorMark> color_marks(std::string_view text) {
    std::vector<ColorMark> out;
    std::string_view section;
    for_each_line(text, [&](const Line& line) {
        std::string_view trimmed = lsp_trim(line.text);
        if (trimmed.starts_with('[')) {
            section = header_name(trimmed);
            return;
        }
        std::optional<KeyValue> kv = key_value(line);
        if (!kv) return;
        const bool color = is_color_param(kv->key);
        const bool aes = is_aes_key(kv->key);
        // The suffix test takes in nested tables, so a header ending in ".aes" counts whatever
        // stands before it.
        const bool aes_section = section == "aes" || section == "layer.aes" || section.ends_with(".aes");
        std::optional<ColorMarkKind> kind;
        std::uint32_t rgb = 0;
        std::optional<std::uint32_t> parsed;
        // Three cases, tested in this order. A colour aesthetic in a mapping section is marked by
        // whether its value parses as a colour; any other colour key is a parameter, with grey
        // when its value does not parse; a remaining aesthetic in a mapping section is a plain
        // mapping. Other keys get no mark.
        if (aes_section && color && aes) {
            parsed = parse_color_value(trim_quotes(kv->value));
            kind = parsed ? ColorMarkKind::MappingColor : ColorMarkKind::MappingNotColor;
            rgb = parsed.value_or(0);
        } else if (color) {
            kind = ColorMarkKind::ParamColor;
            rgb = parse_color_value(trim_quotes(kv->value)).value_or(0x808080);
        } else if (aes_section && aes) {
            kind = ColorMarkKind::Mapping;
        }
        if (!kind) return;
        out.push_back({*kind, rgb, kv->value_start, kv->value_start + kv->value.size()});
    });
    return out;
}

// The hint for a type line sits at character 0, the others at the end of their line. Layers count
// from 1; a type line above the first layer header is labelled with 0.
std::vector<InlayHint> inlay_hints(std::string_view text) {
    std::vector<InlayHint> out;
    unsigned layer = 0;
    std::optional<std::string> mark;
    for_each_line(text, [&](const Line& line) {
        if (is_layer_header(line.text)) {
            ++layer;
            // Forgets the previous layer's mark, so that size and width hints in this layer do not
            // depend on it.
            mark.reset();
            return;
        }
        std::optional<KeyValue> kv = key_value(line);
        if (!kv) return;
        if (kv->key == "type") {
            mark = std::string(trim_quotes(kv->value));
            out.push_back({Position{line.index, 0}, "← Layer " + std::to_string(layer) + ": " + *mark});
            return;
        }
        std::string_view label;
        static constexpr std::pair<std::string_view, std::string_view> kAlways[] = {
            {"se", "← show confidence band"},
            {"level", "← confidence level"},
            {"linewidth", "← line thickness"},
            {"bins", "← histogram bins"},
            {"xintercept", "← vertical reference line"},
            {"yintercept", "← horizontal reference line"},
            {"start_angle", "← start angle (°)"},
            {"window", "← rolling window size"},
            {"overlap", "← ridge height (× row spacing)"},
            {"inner_radius", "← donut hole (0–1)"},
            {"alpha", "← opacity"},
        };
        // The keys in the table are distinct, so at most one entry matches and the loop needs no
        // early exit.
        for (auto [key, text_label] : kAlways) {
            if (kv->key == key) label = text_label;
        }
        if (kv->key == "size" && mark && (*mark == "text" || *mark == "annotate" || *mark == "point")) {
            label = "← point/text size";
        }
        if (kv->key == "width") {
            // An unset mark means that no type line has been read since the last layer header, or
            // since the start of the text. With a mark outside the bar list, width gets no hint.
            if (!mark) {
                label = "← canvas width (px)";
            } else if (*mark == "bars" || *mark == "stacked_bars" || *mark == "histogram" || *mark == "waterfall") {
                label = "← bar width (0–1)";
            }
        }
        if (!label.empty()) out.push_back({Position{line.index, utf16_length(line.text)}, std::string(label)});
    });
    return out;
}

std::vector<LayerFold> layer_folds(std::string_view text) {
    const auto line_count = static_cast<std::uint32_t>(count_lines(text));
    std::vector<LayerFold> out;
    unsigned layer = 0;
    bool open = false;
    std::uint32_t start_line = 0;
    std::string mark;
    std::vector<std::string_view> keys;
    // Builds the collapsed text from the state gathered so far, such as "Layer 1: points  [x, y]",
    // so it must run before that state is cleared for the next layer.
    auto close = [&](std::uint32_t end_line) {
        std::string joined;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            if (i) joined += ", ";
            joined += keys[i];
        }
        out.push_back({"Layer " + std::to_string(layer) + ": " + mark + "  [" + joined + "]", start_line, end_line});
    };
    std::uint32_t index = 0;
    for_each_line(text, [&](const Line& line) {
        if (is_layer_header(line.text)) {
            if (open) close(index == 0 ? 0 : index - 1);
            ++layer;
            mark.clear();
            keys.clear();
            open = true;
            start_line = index;
        } else if (open) {
            // Headers other than a layer's do not end the block: key_value skips them, and the
            // aesthetics below them, as in "[layer.aes]", are still listed for the open layer.
            if (std::optional<KeyValue> kv = key_value(line)) {
                if (kv->key == "type") {
                    mark = std::string(trim_quotes(kv->value));
                } else if (is_aes_key(kv->key)) {
                    keys.push_back(kv->key);
                }
            }
        }
        ++index;
    });
    if (open) close(line_count);
    return out;
}

SourceDecorations source_decorations(std::string_view text, std::span<const SpanDiagnostic> found) {
    return {source_diagnostics(text, found), color_marks(text), inlay_hints(text), layer_folds(text)};
}

}  // namespace plotdsl::lsp
