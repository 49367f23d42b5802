#include "plotdsl/lsp/cursor_context.h"

#include <array>

#include "sheetcore/text_space.h"

namespace plotdsl::lsp {
namespace {

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

bool is_token_delimiter(char c) {
    switch (c) {
    case '\t': case '\n': case '\f': case '\r': case ' ':
    case '#': case ',': case ':': case '=': case '[': case '{':
        return true;
    default:
        return false;
    }
}

// Strips every "[" and "]" at both ends (and nothing else).
std::string_view strip_brackets(std::string_view s) {
    while (!s.empty() && (s.front() == '[' || s.front() == ']')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == '[' || s.back() == ']')) s.remove_suffix(1);
    return s;
}

// The rest after `word = ` or `word=` at the start of the line, if any.
std::optional<std::string_view> rest_after(std::string_view line, std::string_view word) {
    if (!line.starts_with(word)) return std::nullopt;
    std::string_view rest = line.substr(word.size());
    if (rest.starts_with(" = ")) return rest.substr(3);
    if (rest.starts_with("=")) return rest.substr(1);
    return std::nullopt;
}

std::string canonical_scale(std::string_view rest) {
    if (rest == "y") return "scale_y_continuous";
    if (rest == "fill") return "scale_fill_manual";
    if (rest == "stroke") return "scale_stroke_manual";
    if (rest == "size") return "scale_size";
    if (rest == "alpha") return "scale_alpha";
    return "scale_x_continuous";
}

// Calls fn(line) for each line of text[0, end) from the last upward, with a
// trailing "\r" removed; stops when fn returns true.
template <class Fn>
void for_lines_upward(std::string_view text, Fn&& fn) {
    std::size_t end = text.size();
    while (true) {
        std::size_t nl = end == 0 ? std::string_view::npos : text.rfind('\n', end - 1);
        std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (fn(line)) return;
        if (nl == std::string_view::npos) return;
        end = nl;
    }
}

}  // namespace

std::string_view section_doc_name(const PlotSection& section) {
    switch (section.kind) {
    case SectionKind::Plot: return "plot";
    case SectionKind::Aes: return "aes";
    case SectionKind::Layer: return "layer";
    default: return "";
    }
}

std::size_t clamp_cursor(std::string_view text, std::size_t offset) {
    std::size_t at = std::min(offset, text.size());
    while (at > 0 && at < text.size() && is_continuation(static_cast<unsigned char>(text[at]))) --at;
    return at;
}

std::string_view current_line(std::string_view text, std::size_t cursor) {
    cursor = std::min(cursor, text.size());
    std::size_t nl = cursor == 0 ? std::string_view::npos : text.rfind('\n', cursor - 1);
    std::size_t start = nl == std::string_view::npos ? 0 : nl + 1;
    return sheetcore::trim(text.substr(start, cursor - start));
}

std::string token_before(std::string_view text, std::size_t cursor) {
    cursor = std::min(cursor, text.size());
    std::size_t start = cursor;
    while (start > 0 && !is_token_delimiter(text[start - 1])) --start;
    return std::string(text.substr(start, cursor - start));
}

bool line_has_key(std::string_view line, std::string_view key) {
    if (!line.starts_with(key)) return false;
    std::string_view rest = line.substr(key.size());
    return rest.starts_with(" = ") || rest.starts_with("=") || rest == " =";
}

std::optional<std::string_view> key_of_line(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = sheetcore::trim(line.substr(0, eq));
    if (key.empty()) return std::nullopt;
    return key;
}

std::string_view value_after_key(std::string_view line, std::string_view key) {
    std::optional<std::string_view> rest = rest_after(line, key);
    return rest ? sheetcore::trim(*rest) : std::string_view{};
}

std::optional<std::pair<std::string_view, std::string_view>> split_key_value(std::string_view line) {
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    if (sheetcore::trim(line).starts_with('[')) return std::nullopt;
    return std::pair{line.substr(0, eq), line.substr(eq + 1)};
}

std::string_view trim_quotes(std::string_view text) {
    while (!text.empty() && text.front() == '"') text.remove_prefix(1);
    while (!text.empty() && text.back() == '"') text.remove_suffix(1);
    return text;
}

PlotSection section_at(std::string_view text, std::size_t cursor) {
    std::string_view before = text.substr(0, std::min(cursor, text.size()));
    std::optional<std::string_view> header;
    for_lines_upward(before, [&](std::string_view line) {
        std::string_view trimmed = sheetcore::trim(line);
        if (!trimmed.starts_with('[')) return false;
        header = trimmed;
        return true;
    });
    if (!header) return {};
    std::string_view name = strip_brackets(*header);
    if (header->starts_with("[[")) {
        if (name != "layer") return {SectionKind::Other, std::nullopt};
        std::optional<std::string> mark;
        for_lines_upward(before, [&](std::string_view line) {
            std::string_view trimmed = sheetcore::trim(line);
            if (trimmed.starts_with("[[")) return true;
            std::optional<std::string_view> rest = rest_after(trimmed, "mark");
            if (!rest || rest->empty()) rest = rest_after(trimmed, "type");
            if (!rest || rest->empty()) return false;
            mark = std::string(trim_quotes(sheetcore::trim(*rest)));
            return true;
        });
        return {SectionKind::Layer, std::move(mark)};
    }
    if (name == "plot") return {SectionKind::Plot, std::nullopt};
    if (name == "aes" || name == "layer.aes") return {SectionKind::Aes, std::nullopt};
    if (name.starts_with("scale.")) return {SectionKind::Scale, canonical_scale(name.substr(6))};
    if (name.starts_with("scale_")) return {SectionKind::Scale, std::string(name)};
    return {SectionKind::Other, std::nullopt};
}

bool is_aes_key(std::string_view key) {
    static constexpr std::array<std::string_view, 11> kKeys{
        "x", "y", "fill", "stroke", "size", "shape", "alpha", "linetype", "label", "weight", "group"};
    for (std::string_view k : kKeys) {
        if (k == key) return true;
    }
    return false;
}

bool is_tooltip_line(std::string_view line) {
    return line.starts_with("tooltip") && line.find('{') != std::string_view::npos;
}

}  // namespace plotdsl::lsp
