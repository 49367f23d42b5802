/*
 * Turns tab names into worksheet names that are valid and unique. worksheet_names walks the tabs
 * in order, takes each base name from worksheet_base_name and adds a number until the lower-cased
 * result is new, so earlier tabs keep the plain name. Lengths count characters, not bytes.
 */
#include "projectdef/xlsx/sheet_names.h"

#include <unordered_set>

#include <fmt/format.h>

#include "formula-vm/text.h"
#include "sheetcore/text_space.h"

namespace projectdef {

namespace {

// Byte offsets of the first `n` characters of UTF-8 text.
std::string_view first_chars(std::string_view s, std::size_t n) {
    std::size_t i = 0;
    while (i < s.size() && n > 0) {
        // Steps over a whole character, so a cut never splits a multi-byte one.
        i += sheetcore::decode_utf8(s.substr(i)).second;
        --n;
    }
    return s.substr(0, i);
}

std::size_t char_count(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) i += sheetcore::decode_utf8(s.substr(i)).second;
    return n;
}

std::string_view trim_apostrophes(std::string_view s) {
    while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
    while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
    return s;
}

}  // namespace

std::string worksheet_base_name(std::string_view tab_name) {
    std::string name(tab_name);
    for (char& c : name) {
        if (c == '*' || c == '/' || c == ':' || c == '?' || c == '[' || c == '\\' || c == ']') c = '_';
    }
    std::string_view v = trim_apostrophes(name);
    // The cut can leave an inner apostrophe at the end, hence the second trim after it.
    v = first_chars(v, 31);
    while (!v.empty() && v.back() == '\'') v.remove_suffix(1);
    // Trimmed for the test only; outer spaces stay in the returned name.
    if (sheetcore::trim(v).empty()) return "Sheet";
    return std::string(v);
}

std::vector<std::string> worksheet_names(const std::vector<TabMeta>& tabs) {
    std::vector<std::string> names(tabs.size());
    std::unordered_set<std::string> used;
    for (std::size_t i = 0; i < tabs.size(); ++i) {
        const TabMeta& tab = tabs[i];
        if (tab.kind != TabMetaKind::SheetTab) continue;
        const std::string base = worksheet_base_name(tab.name);
        std::string candidate = base;
        for (unsigned n = 2; used.count(vm::unicode_lower(candidate)) != 0; ++n) {
            std::string suffix = fmt::format("~{}", n);
            // The suffix counts toward the 31: "~2" leaves 29 characters of the base, "~10" leaves
            // 28.
            std::size_t keep = 31 - std::min<std::size_t>(31, char_count(suffix));
            candidate = std::string(first_chars(base, keep)) + suffix;
        }
        used.insert(vm::unicode_lower(candidate));
        names[i] = std::move(candidate);
    }
    return names;
}

}  // namespace projectdef
