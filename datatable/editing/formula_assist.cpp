// The formula assist of the in-cell editor: the references of the formula
// being typed, the ghost text after the caret (the rest of a sheet or
// function name, else the missing ")"), and which popup the caret asks for:
// the completion list of the word before it or the signature of the call
// around it.
#include "datatable/data_table.h"
#include "datatable/editing/autocomplete.h"
#include "datatable/editing/commit.h"

#include "formula-vm/functions/catalogue.h"
#include "formula-vm/text.h"
#include "formula/lsp.h"
#include "formula/references.h"
#include "platform/core/utf8.h"

#include <algorithm>

namespace datatable {

namespace {

bool is_formula_text(const std::string& t) { return !t.empty() && t.front() == '='; }

// The start of the UTF-8 character that ends at `at`.
size_t previous_char_start(std::string_view text, size_t at) {
    size_t s = at - 1;
    while (s > 0 && (static_cast<unsigned char>(text[s]) & 0xC0) == 0x80) --s;
    return s;
}

size_t count_chars(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// The bytes of `s` after its first `k` characters.
std::string_view after_chars(std::string_view s, size_t k) {
    size_t i = 0;
    while (i < s.size() && k > 0) {
        i += platform::decode_utf8(s.substr(i)).second;
        --k;
    }
    return s.substr(i);
}

// Where a single-quoted sheet name is open at `caret` (the byte of its
// quote), or that the caret stands in a double-quoted text; neither when
// it stands outside both. A doubled quote stands for one inside either.
struct OpenQuote {
    bool in_text = false;
    std::optional<size_t> name_at;
};

OpenQuote open_quote_at(std::string_view text, size_t caret) {
    OpenQuote q;
    for (size_t i = 1; i < caret; ++i) {
        const char c = text[i];
        if (q.in_text) {
            q.in_text = c != '"';
        } else if (q.name_at) {
            if (c != '\'') continue;
            if (i + 1 < caret && text[i + 1] == '\'') ++i;  // a doubled quote stays inside
            else q.name_at.reset();
        } else if (c == '"') {
            q.in_text = true;
        } else if (c == '\'') {
            q.name_at = i;
        }
    }
    return q;
}

// A name with every single quote doubled, as it stands between quotes.
std::string quote_doubled(std::string_view name) {
    std::string out;
    for (char c : name) {
        out += c;
        if (c == '\'') out += c;
    }
    return out;
}

// The first sheet name longer than `prefix` that starts with it, without
// regard to case.
const std::string* sheet_name_with_prefix(std::string_view prefix, const std::vector<std::string>& names) {
    const std::string lower_prefix = vm::unicode_lower(prefix);
    const size_t k = count_chars(prefix);
    for (const std::string& name : names) {
        if (count_chars(name) <= k) continue;
        if (vm::unicode_lower(name).starts_with(lower_prefix)) return &name;
    }
    return nullptr;
}

struct SheetGhost {
    std::string suffix;
    std::optional<size_t> quote_at;  // where accepting puts the opening quote
};

// The rest of the first sheet name that starts with the name being typed
// before the caret, where a name may start, followed by "!": after an
// opening quote the rest closes it ('My Da gives ta'!); typed bare, a name
// that reads back only quoted gets its opening quote before the typed part
// on accepting (My Da gives ta'! and 'My Data'!).
std::optional<SheetGhost> sheet_name_ghost(std::string_view text, size_t caret, const std::vector<std::string>& names) {
    if (caret == 0 || names.empty()) return std::nullopt;
    const OpenQuote quote = open_quote_at(text, caret);
    if (quote.in_text) return std::nullopt;
    if (quote.name_at) {
        if (!autocomplete::name_may_start_at(text, *quote.name_at)) return std::nullopt;
        std::string typed;
        for (size_t i = *quote.name_at + 1; i < caret; ++i) {
            typed += text[i];
            if (text[i] == '\'' && i + 1 < caret) ++i;  // a doubled quote stands for one
        }
        if (typed.empty()) return std::nullopt;
        const std::string* name = sheet_name_with_prefix(typed, names);
        if (!name) return std::nullopt;
        return SheetGhost{quote_doubled(after_chars(*name, count_chars(typed))) + "'!", std::nullopt};
    }
    size_t s = caret;
    while (s > 0) {
        const size_t p = previous_char_start(text, s);
        if (!autocomplete::is_name_code_point(platform::decode_utf8(text.substr(p, s - p)).first)) break;
        s = p;
    }
    const std::string_view prefix = text.substr(s, caret - s);
    // After "!" a cell follows, after ":" a range's corner, after "." the
    // rest of a dotted function name: no sheet name.
    if (prefix.empty() || !autocomplete::name_may_start_at(text, s)) return std::nullopt;
    const std::string* name = sheet_name_with_prefix(prefix, names);
    if (!name) return std::nullopt;
    const std::string_view rest = after_chars(*name, count_chars(prefix));
    if (formula::sheet_ref_name(*name) == *name) return SheetGhost{std::string(rest) + "!", std::nullopt};
    return SheetGhost{quote_doubled(rest) + "'!", s};
}

}  // namespace

void DataTable::update_formula_assist() {
    FormulaAssist& a = edit.assist;
    const std::string& text = edit.edit_buffer;
    a.ghost_quote_at.reset();
    if (!is_formula_text(text) || text.size() == 1) {
        a.reference_spans.clear();
        a.ghost_suffix.reset();
        return;
    }
    a.reference_spans = formula::lsp::reference_spans(std::string_view(text).substr(1));
    if (a.completion_mode == CompletionMode::Signature) {
        a.ghost_suffix.reset();
        return;
    }
    const size_t caret = static_cast<size_t>(std::min<uint64_t>(edit.edit_cursor, text.size()));
    if (a.sheet_names)
        if (auto ghost = sheet_name_ghost(text, caret, *a.sheet_names)) {
            a.ghost_suffix = std::move(ghost->suffix);
            a.ghost_quote_at = ghost->quote_at;
            return;
        }
    a.ghost_suffix.reset();
    const auto word = autocomplete::word_at_cursor(text, caret);
    if (!word || word->empty()) return;
    const auto matches = autocomplete::catalogue_prefix_matches(*word);
    if (!matches.empty() && matches.front()->name.size() > word->size())
        a.ghost_suffix = std::string(matches.front()->name.substr(word->size())) + "(";
}

void DataTable::update_completion_mode() {
    FormulaAssist& a = edit.assist;
    const std::string& text = edit.edit_buffer;
    const uint64_t caret = edit.edit_cursor;
    const std::vector<CustomFunction>* custom = a.custom_functions.get();
    if (const auto opened = autocomplete::call_just_opened(text, caret)) {
        a.completion_mode = autocomplete::lookup_function(*opened, custom).empty() ? CompletionMode::None
                                                                                  : CompletionMode::Signature;
        return;
    }
    if (const auto call = autocomplete::enclosing_call_at(text, caret))
        if (!autocomplete::lookup_function(*call, custom).empty()) {
            a.completion_mode = CompletionMode::Signature;
            return;
        }
    a.completion_index = 0;
    std::optional<std::string_view> word;
    if (caret >= text.size()) {
        word = autocomplete::word_at_cursor(text, text.size());
    } else {
        // A completion accepted there would write another name and "("
        // into the middle of what is typed.
        if (autocomplete::completion_lands_inside(text, caret)) {
            a.completion_mode = CompletionMode::None;
            return;
        }
        word = autocomplete::word_at_cursor(text, caret);
    }
    a.completion_mode = word && !word->empty() && !autocomplete::completion_items(*word, custom).empty()
                            ? CompletionMode::List
                            : CompletionMode::None;
}

void DataTable::accept_function_completion(std::string_view name) {
    std::string& text = edit.edit_buffer;
    const size_t c = static_cast<size_t>(std::min<uint64_t>(edit.edit_cursor, text.size()));
    size_t s = c;
    while (s > 0 && autocomplete::is_word_byte(text[s - 1])) --s;
    text.replace(s, c - s, std::string(name) + "(");
    uint64_t caret = s + name.size() + 1;
    if (s == 0 && !is_formula_text(text)) {
        text.insert(text.begin(), '=');
        ++caret;
    }
    edit.edit_cursor = caret;
    edit.point_ready = true;
    update_formula_assist();
    update_completion_mode();
}

void DataTable::set_edit_text(std::string text, uint64_t caret) {
    edit.edit_cursor = std::min<uint64_t>(caret, text.size());
    edit.edit_buffer = std::move(text);
    update_formula_assist();
    update_completion_mode();
}

std::optional<std::string> DataTable::formula_ghost_text() const {
    if (edit.assist.ghost_suffix) return edit.assist.ghost_suffix;
    const bool open = edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point;
    if (!open || edit.edit_cursor < edit.edit_buffer.size()) return std::nullopt;
    const std::string closed = close_unbalanced_parens(edit.edit_buffer);
    if (closed.size() <= edit.edit_buffer.size()) return std::nullopt;
    return closed.substr(edit.edit_buffer.size());
}

}  // namespace datatable
