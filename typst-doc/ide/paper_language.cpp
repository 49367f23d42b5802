/*
 * Answers the editor's completion, hover and definition requests by wrapping the plain offsets and
 * strings of the syntax service in protocol items. Each request first calls set_text on the shared
 * PaperLspState, so the syntax tree, the file map and the caller's text agree before an offset is
 * used. Offsets are bytes into that text, clamped to its length and turned into positions last.
 * The trigger test and expand_snippet use no state.
 */
#include "typst-doc/ide/paper_language.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

#include "typst-doc/ide/service.h"
#include "typst-doc/package_storage.h"

namespace typst_doc::ide {

namespace {

using lsp_util::CompletionKind;

struct OwnItem {
    const char* label;
    const char* insert;
    const char* description;
};
// Offered after the service's own items and with the same prefix test. Every `insert` here holds a
// `${1:…}` place, which is why paper_complete marks them all as snippets without looking.
constexpr OwnItem kOwnItems[] = {
    {"sheet", "sheet(\"${1:Sheet 0!A1:B5}\")",
     "Embed a live sheet range as a table (first row is the header; pass header: false to drop it)"},
    {"sheet (no header)", "sheet(\"${1:Sheet 0!A1:B5}\", header: false)", "Embed a sheet range as a table with no header row"},
    {"plot", "plot(\"${1:Sheet 0}\")", "Embed a live plot from a sheet"},
    {"cell", "cell(\"${1:Sheet 0!A1}\")", "Pull a single cell's value inline"},
};

CompletionKind kind_of(CompletionCategory c) {
    switch (c) {
        case CompletionCategory::Syntax: return CompletionKind::Keyword;
        case CompletionCategory::Function: return CompletionKind::Function;
        case CompletionCategory::Type: return CompletionKind::Class;
        case CompletionCategory::Param: return CompletionKind::Field;
        case CompletionCategory::Constant: return CompletionKind::Constant;
        case CompletionCategory::Path: return CompletionKind::File;
        case CompletionCategory::Package: return CompletionKind::Module;
        case CompletionCategory::Label: return CompletionKind::Reference;
        case CompletionCategory::Font: return CompletionKind::Text;
        case CompletionCategory::Symbol: return CompletionKind::EnumMember;
    }
    return CompletionKind::Constant;
}

// A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80. Both ends of
// the text count as boundaries.
bool boundary(std::string_view t, size_t i) {
    return i == 0 || i >= t.size() || (static_cast<unsigned char>(t[i]) & 0xC0) != 0x80;
}

// Bytes outside A to Z stay as they are, so multi-byte characters survive and the length does not
// change.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// `prefix` must already be lower case, since only the label is folded here. rfind with position 0
// tests the start of the label and does not search further.
bool passes(std::string_view label, const std::string& prefix) {
    return prefix.empty() || ascii_lower(label).rfind(prefix, 0) == 0;
}

// Needs a non-empty view. The lead byte gives the length: for C3 A9, 0xC3 >> 5 is 6, so n is 2,
// and (3 << 6) | 0x29 gives U+00E9. A bad lead byte, or a sequence cut short, yields the first
// byte's own value.
char32_t first_char(std::string_view t) {
    const unsigned char c = static_cast<unsigned char>(t[0]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    if (n > t.size()) n = 1;
    char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; k < n; ++k) v = (v << 6) | (static_cast<unsigned char>(t[k]) & 0x3F);
    return v;
}

// Unicode letters by the C library's UTF-8 tables, whatever the process's
// own locale is.
bool unicode_alphabetic(char32_t c) {
    // Made once, on the first call, and kept for the life of the process.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    if (!utf8) return true;  // without tables, every letter-like code point counts
    return iswalpha_l(static_cast<wint_t>(c), utf8) != 0;
}

}  // namespace

void PaperLspState::set_text(std::string_view text) {
    if (text == last_text) return;
    // The copy is taken before the world and the syntax are fed from it, and both must change
    // together with it, because the equality test above stands for all three.
    last_text.assign(text);
    world.set_main_text(last_text);
    syntax.set_text(last_text);
}

void PaperLspState::set_files(const std::vector<std::pair<std::string, SharedBytes>>& files) {
    // Clearing first makes a file that is no longer in the list disappear from the world.
    world.clear_files();
    for (const auto& [path, bytes] : files) world.insert_file(path, bytes);
}

std::vector<std::filesystem::path> default_package_folders() {
    const PackageStorageOptions o = package_options_from_environment();
    std::vector<std::filesystem::path> out;
    // A folder the options do not give is skipped, so the result can hold none, one or both.
    for (const std::optional<std::filesystem::path>& f : {o.local_folder(), o.cache_folder()})
        if (f) out.push_back(*f);
    return out;
}

std::vector<lsp_util::CompletionItem> paper_complete(PaperLspState& state, std::string_view text, size_t cursor) {
    state.set_text(text);
    cursor = std::min(cursor, text.size());
    std::vector<std::string> files;
    files.reserve(state.world.files().size());
    for (const auto& [path, bytes] : state.world.files()) files.push_back(path);
    const std::vector<std::filesystem::path>& folders = state.package_folders;
    // The lister is a callback so that the disk is read only when the cursor is in a package
    // import. It borrows `folders`, which outlives the call.
    std::optional<IdeCompletions> ide = complete(state.syntax, cursor, files, [&folders] { return folder_packages(folders); });
    if (!ide) return {};

    const size_t lo = std::min(ide->from, cursor);
    std::string prefix;
    // If either end would split a character, the prefix stays empty and every item passes. For
    // `#Im` the service starts at the `I`, the prefix is "im", and `image` and `import` remain.
    if (boundary(text, lo) && boundary(text, cursor)) {
        std::string_view p = text.substr(lo, cursor - lo);
        while (!p.empty() && p.front() == '#') p.remove_prefix(1);
        prefix = ascii_lower(p);
    }
    // The accepted item replaces the bytes from the service's start up to the cursor; text after
    // the cursor stays.
    const lsp_util::Range range{lsp_util::offset_to_position(text, ide->from), lsp_util::offset_to_position(text, cursor)};

    std::vector<lsp_util::CompletionItem> out;
    for (IdeCompletion& item : ide->items) {
        if (!passes(item.label, prefix)) continue;
        lsp_util::CompletionItem c;
        c.kind = kind_of(item.category);
        c.detail = std::move(item.detail);
        // Copies the label when there is no `apply`, so this must come before the label is moved
        // out below.
        std::string insert = item.apply ? std::move(*item.apply) : item.label;
        if (insert.find("${") != std::string::npos) c.insert_text_format = lsp_util::InsertTextFormat::Snippet;
        c.text_edit = lsp_util::TextEdit{range, std::move(insert)};
        c.label = std::move(item.label);
        out.push_back(std::move(c));
    }
    for (const OwnItem& own : kOwnItems) {
        if (!passes(own.label, prefix)) continue;
        lsp_util::CompletionItem c;
        c.label = own.label;
        c.kind = CompletionKind::Function;
        c.detail = own.description;
        c.text_edit = lsp_util::TextEdit{range, own.insert};
        c.insert_text_format = lsp_util::InsertTextFormat::Snippet;
        out.push_back(std::move(c));
    }
    return out;
}

bool paper_triggers_completion(std::string_view inserted) {
    if (inserted.empty()) return false;
    const char32_t c = first_char(inserted);
    if (c == '#' || c == '.' || c == '@') return true;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    // U+00AA is the lowest letter beyond ASCII, so smaller code points skip the locale lookup.
    return c >= 0xAA && unicode_alphabetic(c);
}

std::optional<lsp_util::Hover> paper_hover(PaperLspState& state, std::string_view text, size_t cursor) {
    state.set_text(text);
    std::optional<Tooltip> tip = tooltip(state.syntax, std::min(cursor, text.size()));
    if (!tip) return std::nullopt;
    lsp_util::Hover h;
    if (tip->kind == Tooltip::Kind::Code) {
        h.contents = {lsp_util::MarkupContent::Kind::Markdown, "```typst\n" + tip->text + "\n```"};
    } else {
        h.contents = {lsp_util::MarkupContent::Kind::PlainText, std::move(tip->text)};
    }
    return h;
}

std::vector<lsp_util::LocationLink> paper_definition(PaperLspState& state, std::string_view text, size_t cursor) {
    state.set_text(text);
    cursor = std::min(cursor, text.size());
    std::optional<std::pair<size_t, size_t>> target = definition(state.syntax, cursor);
    if (!target) return {};
    // Starts as an empty range at the cursor, then widens to the name there or, failing that, to
    // whatever leaf holds the cursor.
    lsp_util::Range origin{lsp_util::offset_to_position(text, cursor), lsp_util::offset_to_position(text, cursor)};
    if (const Leaf* leaf = name_leaf_at(state.syntax, cursor))
        origin = {lsp_util::offset_to_position(text, leaf->start), lsp_util::offset_to_position(text, leaf->end)};
    else if (const Leaf* any = state.syntax.leaf_at(cursor))
        origin = {lsp_util::offset_to_position(text, any->start), lsp_util::offset_to_position(text, any->end)};
    const lsp_util::Range t{lsp_util::offset_to_position(text, target->first), lsp_util::offset_to_position(text, target->second)};
    return {lsp_util::LocationLink{kPaperUri, t, t, origin}};
}

// `sheet("${1:Sheet 0!A1:B5}")` becomes `sheet("Sheet 0!A1:B5")` with first_place 7. When the
// snippet has no place, `*first_place` is left untouched, so the caller must set it beforehand.
std::string expand_snippet(std::string_view s, size_t* first_place) {
    std::string out;
    bool placed = false;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '{') {
            const size_t close = s.find('}', i + 2);
            if (close == std::string_view::npos) {
                // An unclosed `${` is not a place: the rest is copied as it stands.
                out.append(s.substr(i));
                break;
            }
            std::string_view inner = s.substr(i + 2, close - i - 2);
            if (!placed && first_place) *first_place = out.size();
            placed = true;
            // Splits at the first colon, so a default such as `A1:B5` keeps its own. Without a
            // colon, a word is kept, as in `${name}`, while `${}` and `${1}` leave nothing.
            const size_t colon = inner.find(':');
            if (colon != std::string_view::npos) out.append(inner.substr(colon + 1));
            else if (!inner.empty() && !(inner[0] >= '0' && inner[0] <= '9')) out.append(inner);
            i = close;
        } else if (s[i] == '$' && i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') {
            if (!placed && first_place) *first_place = out.size();
            placed = true;
            // Steps over the whole number, so `$12` is one place and not `$1` followed by a 2.
            ++i;
            while (i + 1 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '9') ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace typst_doc::ide
