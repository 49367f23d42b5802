// The one replacement between two texts, and the hosted server's folder.
#include "src/collab/text_change_span.h"

#include <algorithm>

#include "configs/setting_values.h"
#include "sheetcore/text_space.h"

namespace vantorix {

namespace {

// The end of the text counts as a boundary; inside it, only a UTF-8 continuation byte (10xxxxxx)
// does not.
bool is_boundary(std::string_view s, size_t i) {
    return i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80;
}

}  // namespace

std::optional<TextSpan> text_change_span(std::string_view old_text, std::string_view new_text) {
    if (old_text == new_text) return std::nullopt;
    const size_t n = std::min(old_text.size(), new_text.size());
    // Both texts must agree on the boundary: "é" (C3 A9) to "è" (C3 A8) shares one byte, so p
    // backs up from 1 to 0.
    size_t p = 0;
    while (p < n && old_text[p] == new_text[p]) ++p;
    while (p > 0 && !(is_boundary(old_text, p) && is_boundary(new_text, p))) --p;
    // Capping the suffix at n - p keeps it off the prefix: "aa" to "aaa" has p = 2, s = 0 and
    // gives {2, 2, "a"}.
    size_t s = 0;
    while (s < n - p && old_text[old_text.size() - 1 - s] == new_text[new_text.size() - 1 - s]) ++s;
    while (s > 0 && !(is_boundary(old_text, old_text.size() - s) && is_boundary(new_text, new_text.size() - s))) --s;
    return TextSpan{p, old_text.size() - s, std::string(new_text.substr(p, new_text.size() - s - p))};
}

std::filesystem::path effective_server_home(std::string_view configured) {
    const std::string_view t = sheetcore::trim(configured);
    if (t.empty()) return configs::collab_server_home_dir();
    return std::filesystem::path(std::string(t));
}

}  // namespace vantorix
