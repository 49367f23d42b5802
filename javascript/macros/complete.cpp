/*
 * Works out completions and hover text for a byte offset in a macro script by scanning the text,
 * without parsing it. complete_at finds the last `vantor.` before the cursor and chooses between
 * method names, call arguments and general words; the first two hand over to the general path when
 * the text does not fit them. Offsets are first moved to the start of a character, which the later
 * slicing relies on. The functions keep no state of their own; the only shared data is the
 * catalogue, which the service at the end reads under its lock.
 */
#include "javascript/macros/complete.h"

#include <algorithm>

#include "javascript/engine/char_class.h"
#include "platform/core/utf8.h"

namespace javascript::macros {

namespace {

using lsp_util::CompletionItem;
using lsp_util::CompletionKind;
using lsp_util::MarkupContent;

// The dot is included, so adding the size, 7, to an occurrence gives the start of the method name.
constexpr std::string_view kVantorDot = "vantor.";

// True for bytes 0x80 to 0xBF, which never start a UTF-8 character.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Clamps the offset to the text, then steps back to a character start. In a text holding only `é`
// (two bytes), 1 becomes 0 and 99 becomes 2. The end of the text is a boundary already and is not
// read.
size_t normalise(std::string_view t, size_t offset) {
    offset = std::min(offset, t.size());
    while (offset > 0 && offset < t.size() && continuation(static_cast<unsigned char>(t[offset]))) --offset;
    return offset;
}

// The character starting at byte i and its length (a malformed sequence
// reads as U+FFFD of one byte).
char32_t decode_at(std::string_view t, size_t i, size_t* len) {
    const auto [c, n] = platform::decode_utf8(t.substr(i));
    *len = n;
    return c;
}

// The character ending at i (i > 0) and where it starts.
char32_t decode_before(std::string_view t, size_t i, size_t* start) {
    // Goes back at most three bytes, since a UTF-8 character has at most four.
    size_t s = i - 1;
    while (s > 0 && continuation(static_cast<unsigned char>(t[s])) && i - s < 4) --s;
    size_t len = 0;
    const char32_t c = decode_at(t, s, &len);
    // The decoded character must end exactly at i. For `a` followed by a stray 0x80, the step back
    // reaches `a`, whose length 1 falls short, so the stray byte is returned by itself.
    if (s + len != i) {  // a broken sequence: the byte alone
        *start = i - 1;
        return static_cast<unsigned char>(t[i - 1]);
    }
    *start = s;
    return c;
}

// Leaves out `$`, unlike word_char, so `vantor.$` is sent to the general path.
bool member_char(char32_t c) { return c == '_' || is_letter_or_number(c); }
bool word_char(char32_t c) { return c == '_' || c == '$' || is_letter_or_number(c); }
// Works on bytes. No byte of a multi-byte character matches, so a backward walk stops right after
// such a character and never inside it.
bool ascii_word(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}
bool ascii_ident(char c) { return ascii_word(c) && c != '$'; }

// Changes ASCII letters only, so the byte length is kept and other characters still compare
// exactly.
std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// The prefix must already be in lower case; only the candidate is lowered here. An empty prefix
// matches every candidate.
bool matches(std::string_view candidate, const std::string& lower_prefix) {
    return lower(candidate).rfind(lower_prefix, 0) == 0;
}

// A double-quoted script string that reads back as `text`: a quote or a
// backslash in a sheet's name must not end the string early or vanish as
// an escape, which would name another sheet or break the line.
std::string js_string_literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

// Text edits over one range, whose positions are worked out once: every
// item of an answer replaces the same bytes.
class Edits {
public:
    // Offsets are bytes into `text`, which is needed only during construction.
    Edits(std::string_view text, size_t from, size_t to)
        : range_{lsp_util::offset_to_position(text, from), lsp_util::offset_to_position(text, to)} {}
    lsp_util::TextEdit operator()(std::string_view new_text) const { return {range_, std::string(new_text)}; }

private:
    lsp_util::Range range_;
};

// Whether the occurrence at `occ` stands in code: not inside a string or a
// comment that is still open there.
bool in_code(std::string_view t, size_t occ) {
    // The scan starts at the top of the text because whether a quote opens or closes depends on
    // all that precedes it.
    size_t i = 0;
    while (i < occ) {
        const char c = t[i];
        if (c == '"' || c == '\'' || c == '`') {
            // A backslash skips two bytes, so an escaped quote does not close the string. j may
            // step past the end, which the next test also catches.
            size_t j = i + 1;
            while (j < t.size() && t[j] != c) j += t[j] == '\\' ? 2 : 1;
            if (j >= occ) return false;
            i = j + 1;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            const size_t end = t.find('\n', i + 2);
            if (end == std::string_view::npos || end >= occ) return false;
            i = end + 1;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            const size_t end = t.find("*/", i + 2);
            if (end == std::string_view::npos || end + 2 > occ) return false;
            i = end + 2;
        } else {
            ++i;
        }
    }
    return true;
}

// Lets `vantor.get (` still resolve to `get`. The result is a view into the argument.
std::string_view trim_unicode(std::string_view s) {
    while (!s.empty()) {
        size_t len = 0;
        if (!is_white_space(decode_at(s, 0, &len))) break;
        s.remove_prefix(len);
    }
    while (!s.empty()) {
        size_t start = 0;
        if (!is_white_space(decode_before(s, s.size(), &start))) break;
        s.remove_suffix(s.size() - start);
    }
    return s;
}

// Replaces only the part of the word before the cursor; what follows it stays. With no word there,
// nothing is offered.
std::vector<CompletionItem> general_path(std::string_view text, size_t cursor) {
    size_t start = cursor;
    while (start > 0 && ascii_word(text[start - 1])) --start;
    const std::string_view word = text.substr(start, cursor - start);
    if (word.empty()) return {};
    const std::string prefix = lower(word);
    const Edits edit(text, start, cursor);
    std::vector<CompletionItem> out;
    // The typed prefix is searched for in the literal, not the reverse, so `van` matches and
    // `vantorx` does not.
    if (std::string_view("vantor").rfind(prefix, 0) == 0) {
        CompletionItem i;
        i.label = "vantor";
        i.kind = CompletionKind::Module;
        i.detail = "Vantor spreadsheet API";
        i.documentation = MarkupContent{MarkupContent::Kind::Markdown, object_summary()};
        i.text_edit = edit("vantor");
        out.push_back(std::move(i));
    }
    for (const NamedDoc& b : js_builtins()) {
        if (!matches(b.name, prefix)) continue;
        CompletionItem i;
        i.label = std::string(b.name);
        i.kind = CompletionKind::Module;
        i.detail = std::string(b.description);
        i.text_edit = edit(b.name);
        out.push_back(std::move(i));
    }
    for (const SignatureDoc& b : js_builtin_signatures()) {
        if (!matches(b.name, prefix)) continue;
        CompletionItem i;
        i.label = std::string(b.name);
        i.kind = CompletionKind::Function;
        i.detail = std::string(b.signature);
        i.documentation = MarkupContent{MarkupContent::Kind::PlainText, std::string(b.description)};
        i.text_edit = edit(b.name);
        out.push_back(std::move(i));
    }
    // The script's top-level functions, each once.
    std::vector<std::string_view> offered;
    size_t line_start = 0;
    while (line_start <= text.size()) {
        size_t end = text.find('\n', line_start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(line_start, end - line_start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        line_start = end + 1;
        // Indentation stands in for nesting: a function on a line that begins with a space or tab
        // is not taken as top-level.
        if (line.empty() || line[0] == ' ' || line[0] == '\t') {
            if (end == text.size()) break;
            continue;
        }
        while (!line.empty()) {
            size_t len = 0;
            if (!is_white_space(decode_at(line, 0, &len))) break;
            line.remove_prefix(len);
        }
        std::string_view rest;
        // 15 and 9 are the lengths of the two literals, including the final space, and must change
        // with them.
        if (line.rfind("async function ", 0) == 0) rest = line.substr(15);
        else if (line.rfind("function ", 0) == 0) rest = line.substr(9);
        else {
            if (end == text.size()) break;
            continue;
        }
        size_t n = 0;
        while (n < rest.size()) {
            size_t len = 0;
            if (!word_char(decode_at(rest, n, &len))) break;
            n += len;
        }
        const std::string_view name = rest.substr(0, n);
        // Skips names with a leading underscore, the word already typed in full, and repeats. With
        // `su` typed, `sum` is offered and `_sub` is not.
        if (!name.empty() && name[0] != '_' && name != word && matches(name, prefix) &&
            std::find(offered.begin(), offered.end(), name) == offered.end()) {
            offered.push_back(name);
            CompletionItem i;
            i.label = std::string(name);
            i.kind = CompletionKind::Function;
            i.text_edit = edit(name);
            out.push_back(std::move(i));
        }
        if (end == text.size()) break;
    }
    return out;
}

// Applies only while everything after the dot is one name. In `vantor.get + pa` the space ends it,
// and `pa` is completed as a general word.
std::vector<CompletionItem> member_path(std::string_view text, size_t occ, size_t cursor) {
    const size_t from = occ + kVantorDot.size();
    const std::string_view tail = text.substr(from, cursor - from);
    for (size_t i = 0; i < tail.size();) {
        size_t len = 0;
        if (!member_char(decode_at(tail, i, &len))) return general_path(text, cursor);
        i += len;
    }
    // In `myvantor.` the match is the tail of a longer name, not the API object.
    if (occ > 0) {
        size_t s = 0;
        if (member_char(decode_before(text, occ, &s))) return general_path(text, cursor);
    }
    // Right after the dot the prefix is empty, so every method is listed. The edit starts behind
    // the dot and leaves `vantor.` in place.
    const std::string prefix = lower(tail);
    const Edits edit(text, from, cursor);
    std::vector<CompletionItem> out;
    for (const ApiMethodDoc& m : api_docs()) {
        if (!matches(m.name, prefix)) continue;
        CompletionItem i;
        i.label = std::string(m.name);
        i.kind = CompletionKind::Method;
        i.detail = "vantor." + std::string(m.signature);
        i.documentation = MarkupContent{MarkupContent::Kind::Markdown, method_text(m)};
        i.text_edit = edit(m.name);
        out.push_back(std::move(i));
    }
    return out;
}

std::vector<CompletionItem> argument_path(std::string_view text, size_t occ, size_t paren, size_t cursor,
                                          const CompletionCatalogue& catalogue) {
    // Depth 1 is the call's own parenthesis, and only commas there count. In `vantor.set("a,b",
    // f(1, 2), ` the commas in the string and in `f` are passed over, which leaves index 2, the
    // `value` parameter.
    size_t index = 0;
    int depth = 1;
    char quote = 0;
    for (size_t i = paren + 1; i < cursor; ++i) {
        const char c = text[i];
        if (c == '\\') {
            ++i;
            continue;
        }
        if (quote) {
            // A line break ends a single- or double-quoted string but not a template string, so an
            // unclosed quote does not swallow the lines below.
            if (c == quote || (quote != '`' && c == '\n')) quote = 0;
            continue;
        }
        if (c == '"' || c == '\'' || c == '`') quote = c;
        else if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') {
            // The call has closed before the cursor, as in `vantor.get("S", "A1"); pa`, so its
            // arguments no longer matter.
            if (depth == 1) return general_path(text, cursor);
            --depth;
        } else if (c == ',' && depth == 1) ++index;
    }
    const size_t name_from = occ + kVantorDot.size();
    const ApiMethodDoc* method = api_method(trim_unicode(text.substr(name_from, paren - name_from)));
    // Covers unknown methods, surplus arguments and methods without parameters, such as
    // `vantor.sheets(`.
    if (!method || index >= method->params.size()) return {};
    const ApiParamDoc& param = method->params[index];

    // Steps by whole characters, so sheet and column names in other alphabets form a prefix too.
    size_t word_start = cursor;
    while (word_start > 0) {
        size_t s = 0;
        if (!word_char(decode_before(text, word_start, &s))) break;
        word_start = s;
    }
    const bool quoted = word_start > 0 && (text[word_start - 1] == '"' || text[word_start - 1] == '\'');
    const std::string prefix = lower(text.substr(word_start, cursor - word_start));
    std::vector<CompletionItem> out;
    if (param.sheet_name) {
        // The inserted literal brings its own quotes, so an opening quote already typed is
        // replaced with it: `"Sh` becomes `"Sheet1"`, not `""Sheet1"`.
        const Edits edit(text, quoted ? word_start - 1 : word_start, cursor);
        for (const std::string& name : catalogue.sheet_names) {
            if (!matches(name, prefix)) continue;
            CompletionItem i;
            i.label = "\"" + name + "\"";
            i.kind = CompletionKind::Value;
            i.detail = "sheet";
            i.text_edit = edit(js_string_literal(name));
            out.push_back(std::move(i));
        }
        return out;
    }
    if (param.sql) {
        // Here the quote is kept, because the words go inside the query string.
        const Edits edit(text, word_start, cursor);
        for (std::string_view k : sql_keywords()) {
            if (!matches(k, prefix)) continue;
            CompletionItem i;
            i.label = std::string(k);
            i.kind = CompletionKind::Keyword;
            i.text_edit = edit(k);
            out.push_back(std::move(i));
        }
        // Columns are offered only once a character is typed; before that the list holds keywords
        // alone. A column found in two tables appears twice, told apart by the table name in its
        // detail.
        if (prefix.empty()) return out;
        for (const CatalogueTable& t : catalogue.tables)
            for (const std::string& col : t.columns) {
                if (col.empty() || !matches(col, prefix)) continue;
                CompletionItem i;
                i.label = col;
                i.kind = CompletionKind::Field;
                i.detail = t.name;
                i.text_edit = edit(col);
                out.push_back(std::move(i));
            }
        return out;
    }
    // Any other parameter gets a single hint such as `ref: string`, whatever has been typed. It
    // sets no text edit.
    CompletionItem i;
    i.label = std::string(param.name);
    i.kind = CompletionKind::Variable;
    i.detail = std::string(param.name) + ": " + std::string(param.type);
    i.documentation = MarkupContent{MarkupContent::Kind::PlainText, std::string(param.doc)};
    out.push_back(std::move(i));
    return out;
}

// One Markdown list line per method, with no line break after the last. A null separator leaves
// the descriptions out.
std::string signature_lines(const char* sep_doc) {
    std::string out;
    bool first = true;
    for (const ApiMethodDoc& m : api_docs()) {
        if (!first) out += "\n";
        first = false;
        out += "- `vantor." + std::string(m.signature) + "`";
        if (sep_doc) out += std::string(sep_doc) + std::string(m.doc);
    }
    return out;
}

}  // namespace

std::vector<CompletionItem> complete_at(std::string_view text, size_t cursor, const CompletionCatalogue& catalogue) {
    cursor = normalise(text, cursor);
    const std::string_view before = text.substr(0, cursor);
    // The last occurrence wins, so in `vantor.set("S", "A1", vantor.cell(` the help is for `cell`.
    // It must lie wholly before the cursor.
    const size_t occ = before.rfind(kVantorDot);
    if (occ == std::string_view::npos || !in_code(text, occ)) return general_path(text, cursor);
    const size_t from = occ + kVantorDot.size();
    // A parenthesis after the dot means the name is finished and arguments have begun.
    const size_t paren = before.find('(', from);
    if (paren != std::string_view::npos) return argument_path(text, occ, paren, cursor, catalogue);
    return member_path(text, occ, cursor);
}

// Returns a half-open byte range, empty when no identifier touches the offset. In
// `vantor.getRange`, offset 9 gives 7 to 15.
std::pair<size_t, size_t> identifier_at(std::string_view text, size_t offset) {
    offset = normalise(text, offset);
    size_t s = offset, e = offset;
    while (s > 0 && ascii_ident(text[s - 1])) --s;
    while (e < text.size() && ascii_ident(text[e])) ++e;
    return {s, e};
}

std::optional<std::string> hover_at(std::string_view text, size_t offset) {
    offset = normalise(text, offset);
    size_t s = offset;
    while (s > 0 && ascii_ident(text[s - 1])) --s;
    const auto [is, ie] = identifier_at(text, offset);
    const std::string_view ident = text.substr(is, ie - is);
    // The size test comes first because s is unsigned, and subtracting 7 from a smaller value
    // would wrap round. An unknown method name falls through to the tests below.
    if (text.substr(0, s).size() >= kVantorDot.size() && text.substr(s - kVantorDot.size(), kVantorDot.size()) == kVantorDot)
        if (const ApiMethodDoc* m = api_method(ident)) return member_text(*m);
    if (ident == "vantor") return object_text();
    return std::nullopt;
}

// Judges the first character only. The dot, parenthesis and quotes count because member and
// argument completion begin at them; empty text does not.
bool is_completion_word_char(std::string_view inserted) {
    if (inserted.empty()) return false;
    size_t len = 0;
    const char32_t c = decode_at(inserted, 0, &len);
    return c == '_' || c == '.' || c == '(' || c == '"' || c == '\'' || is_letter_or_number(c);
}

// The short form for the completion list; member_text adds the signature and the parameters for
// hover.
std::string method_text(const ApiMethodDoc& m) {
    return std::string(m.doc) + "\n\n**Returns:** `" + std::string(m.returns) + "`";
}

std::string object_summary() {
    return "**vantor** \u2014 spreadsheet access object\n\n" + signature_lines(nullptr);
}

std::string member_text(const ApiMethodDoc& m) {
    std::string out = "### vantor." + std::string(m.name) + "\n\n```javascript\nvantor." + std::string(m.signature) +
                      "\n```\n\n" + std::string(m.doc) + "\n\n**Returns:** `" + std::string(m.returns) + "`";
    // Without parameters the heading is left out too, as for `activeSheet`.
    if (!m.params.empty()) {
        out += "\n\n**Parameters:**\n";
        for (size_t i = 0; i < m.params.size(); ++i) {
            if (i > 0) out += "\n";
            const ApiParamDoc& p = m.params[i];
            out += "- **" + std::string(p.name) + "** `" + std::string(p.type) + "` \u2014 " + std::string(p.doc);
        }
    }
    return out;
}

std::string object_text() {
    return "### vantor\n\nThe Vantor macro JS API global.\n\n**Methods:**\n" + signature_lines(" \u2014 ");
}

std::vector<CompletionItem> MacroLanguageService::completions(std::string_view text, size_t cursor) const {
    // Views taken during the work point into this copy, which lives until the return.
    const std::string copy(text);
    // Without a catalogue the static help still works; only sheet names and columns are absent.
    if (!catalogue_) return complete_at(copy, cursor, CompletionCatalogue{});
    // The whole completion runs under the shared lock, so other readers may run alongside while a
    // replace waits. The reference must not be kept beyond the callback.
    return catalogue_->read([&](const CompletionCatalogue& c) { return complete_at(copy, cursor, c); });
}

}  // namespace javascript::macros
