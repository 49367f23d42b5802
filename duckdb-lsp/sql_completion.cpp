#include "duckdb-lsp/sql_completion.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "duckdb-lsp/sql_candidates.h"
#include "platform/core/ascii.h"

namespace duckdb_lsp {

namespace {

// The eighteen ASCII characters that end a word; every other character,
// non-ASCII ones included, belongs to one.
bool is_delimiter(unsigned char c) {
    switch (c) {
        case '\t': case '\n': case '\r': case ' ': case '!': case '\'': case '(': case ')': case '*':
        case '+': case ',': case '/': case ';': case '<': case '=': case '>': case '[': case ']':
            return true;
        default:
            return false;
    }
}

char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool has_prefix(std::string_view candidate, std::string_view prefix) {
    if (prefix.size() > candidate.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (upper(candidate[i]) != upper(prefix[i])) return false;
    return true;
}

bool same_name(std::string_view a, std::string_view b) { return a.size() == b.size() && has_prefix(a, b); }

// The byte length of the Unicode white-space character that ends `s`, 0 when
// it ends in something else.
size_t trailing_space(std::string_view s) {
    if (s.empty()) return 0;
    const unsigned char c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    auto ends = [&](std::string_view tail) { return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail; };
    if (ends("\xC2\x85") || ends("\xC2\xA0")) return 2;
    if (s.size() >= 3) {
        const unsigned char a = static_cast<unsigned char>(s[s.size() - 3]);
        const unsigned char b = static_cast<unsigned char>(s[s.size() - 2]);
        if (a == 0xE2 && b == 0x80 && ((c >= 0x80 && c <= 0x8A) || c == 0xA8 || c == 0xA9 || c == 0xAF)) return 3;
        if (ends("\xE1\x9A\x80") || ends("\xE2\x81\x9F") || ends("\xE3\x80\x80")) return 3;
    }
    return 0;
}

std::string_view trim_end(std::string_view s) {
    for (size_t n; (n = trailing_space(s)) != 0;) s.remove_suffix(n);
    return s;
}

enum class Position { General, Column, Table };

Position word_position(std::string_view text, size_t word_start) {
    if (word_start == 0) return Position::General;
    const std::string_view before = trim_end(text.substr(0, word_start));
    if (before.empty()) return Position::General;
    if (before.back() == ',') return Position::Column;
    // The last token that white space separates.
    size_t end = before.size(), start = end;
    while (start > 0 && trailing_space(before.substr(0, start)) == 0) {
        --start;
        while (start > 0 && (static_cast<unsigned char>(before[start]) & 0xC0) == 0x80) --start;
    }
    const std::string_view token = before.substr(start, end - start);
    for (std::string_view w : {"SELECT", "WHERE", "AND", "OR", "ON", "BY", "SET", "HAVING"})
        if (same_name(token, w)) return Position::Column;
    for (std::string_view w : {"FROM", "JOIN", "INTO", "VIEW", "TABLE", "UPDATE"})
        if (same_name(token, w)) return Position::Table;
    return Position::General;
}

int rank(CompletionKind k) {
    switch (k) {
        case CompletionKind::Field: return 0;
        case CompletionKind::Class: return 1;
        case CompletionKind::Function: return 3;
        default: return 4;
    }
}

std::string quoted_sheet(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

// A name between backticks, as BigQuery quotes one: a backtick or a
// backslash inside it after a backslash.
std::string backquoted(std::string_view name) {
    std::string out = "`";
    for (char c : name) {
        if (c == '`' || c == '\\') out += '\\';
        out += c;
    }
    return out + "`";
}

// Words that a name written without quotes cannot be: DuckDB's reserved
// keywords and those it keeps for types and functions (its own
// duckdb_keywords() lists both), where "order" or "from" ends the statement
// in a syntax error and "null", "true" or "false" reads as that value in
// every row; and the SQL value functions PostgreSQL reads in place of a
// column of the name ("user" is the session's role there). Lower case.
bool keyword_name(std::string_view name) {
    static constexpr std::string_view words[] = {
        "all", "analyse", "analyze", "and", "anti", "any", "array", "as", "asc", "asof", "asymmetric", "at",
        "authorization", "binary", "both", "by", "case", "cast", "check", "collate", "collation", "column",
        "concurrently", "constraint", "create", "cross", "current_catalog", "current_date", "current_role",
        "current_schema", "current_time", "current_timestamp", "current_user", "default", "deferrable", "desc",
        "describe", "distinct", "do", "else", "end", "except", "false", "fetch", "for", "foreign", "freeze", "from",
        "full", "glob", "group", "having", "ilike", "in", "initially", "inner", "intersect", "into", "is", "isnull",
        "join", "lambda", "lateral", "leading", "left", "like", "limit", "localtime", "localtimestamp", "natural",
        "not", "notnull", "null", "offset", "on", "only", "or", "order", "outer", "overlaps", "pivot",
        "pivot_longer", "pivot_wider", "placing", "positional", "primary", "qualify", "references", "returning",
        "right", "select", "semi", "session_user", "show", "similar", "some", "summarize", "symmetric", "table",
        "tablesample", "then", "to", "trailing", "true", "union", "unique", "unpack", "unpivot", "user", "using",
        "variadic", "verbose", "when", "where", "window", "with"};
    const std::string lower = platform::ascii_lowercase(name);
    return std::find(std::begin(words), std::end(words), lower) != std::end(words);
}

// Whether a name reads as one identifier without quotes: a letter, "_" or a
// non-ASCII character first, then those, digits and "$". Any other name (a
// blank, a quote, a hyphen, a leading digit) is inserted quoted, or the
// statement it lands in would not read.
bool plain_identifier(std::string_view name) {
    if (name.empty()) return false;
    for (size_t i = 0; i < name.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        const bool start = c == '_' || c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (start || (i > 0 && ((c >= '0' && c <= '9') || c == '$'))) continue;
        return false;
    }
    return true;
}

// Whether folding the ASCII letters of a name written without quotes, as
// the table's warehouse does, would change it.
bool folding_changes(std::string_view name, UnquotedCase folding) {
    for (char c : name) {
        if (folding == UnquotedCase::Lower && c >= 'A' && c <= 'Z') return true;
        if (folding == UnquotedCase::Upper && c >= 'a' && c <= 'z') return true;
    }
    return false;
}

// The text a column or table name of `table` is inserted as.
std::string inserted_name(std::string_view name, bool quote, const CatalogTable& table) {
    if (!quote && plain_identifier(name) && !keyword_name(name) && !folding_changes(name, table.unquoted_case))
        return std::string(name);
    return table.identifier_quote == '`' ? backquoted(name) : quoted_sheet(name);
}

// A qualifier written as a quoted identifier just before the full stop at
// `dot` (as completion inserts a sheet's name, blanks and all): where its
// opening quote stands and the name it spells, doubled quotes read as one.
// None when the text before the full stop is no such identifier standing
// at the start of a word.
std::optional<std::pair<size_t, std::string>> quoted_qualifier(std::string_view text, size_t dot) {
    if (dot < 2 || text[dot - 1] != '"') return std::nullopt;
    std::string reversed;
    size_t i = dot - 1;
    while (i > 0) {
        --i;
        if (text[i] != '"') {
            reversed += text[i];
            continue;
        }
        if (i > 0 && text[i - 1] == '"') {
            reversed += '"';
            --i;
            continue;
        }
        if (i > 0 && !is_delimiter(static_cast<unsigned char>(text[i - 1]))) return std::nullopt;
        return std::pair{i, std::string(reversed.rbegin(), reversed.rend())};
    }
    return std::nullopt;
}

std::string qualified(const CatalogTable& t, const CatalogColumn& c) {
    std::string out;
    out.reserve(t.name.size() + 1 + c.name.size());
    out += t.name;
    out += '.';
    out += c.name;
    return out;
}

// Every item of one request replaces the same range, but the columns of a
// dotted word replace the member only.
struct Range {
    lsp_util::Position start, end;
};
Range range_of(std::string_view text, size_t cursor, size_t replaced) {
    return {lsp_util::offset_to_position(text, cursor >= replaced ? cursor - replaced : 0),
            lsp_util::offset_to_position(text, cursor)};
}

SqlCompletionItem make(std::string label, CompletionKind kind, const Range& r, std::string new_text) {
    SqlCompletionItem item;
    item.label = std::move(label);
    item.kind = kind;
    item.text_edit = {r.start, r.end, std::move(new_text)};
    return item;
}

void add_functions(std::vector<SqlCompletionItem>& out, std::string_view prefix, const Range& r) {
    for (std::string_view f : SQL_FUNCTIONS)
        if (has_prefix(f, prefix)) out.push_back(make(std::string(f), CompletionKind::Function, r, std::string(f)));
}

}  // namespace

std::vector<SqlCompletionItem> complete_sql(const SqlCatalog& catalog, std::string_view text, size_t cursor) {
    std::shared_lock guard(catalog.lock);
    const std::vector<CatalogTable>& tables = catalog.tables;
    std::vector<SqlCompletionItem> out;

    cursor = std::min(cursor, text.size());
    while (cursor > 0 && cursor < text.size() && (static_cast<unsigned char>(text[cursor]) & 0xC0) == 0x80) --cursor;
    size_t start = cursor;
    while (start > 0 && !is_delimiter(static_cast<unsigned char>(text[start - 1]))) --start;
    const std::string_view word = text.substr(start, cursor - start);

    auto finish = [&]() {
        std::stable_sort(out.begin(), out.end(),
                         [](const SqlCompletionItem& a, const SqlCompletionItem& b) { return rank(a.kind) < rank(b.kind); });
        return std::move(out);
    };

    // The columns of the tables a dotted word's qualifier names; false when
    // it names none.
    auto dotted = [&](std::string_view qualifier, std::string_view member) {
        bool any = false;
        const Range r = range_of(text, cursor, member.size());
        for (const CatalogTable& t : tables) {
            if (!same_name(t.name, qualifier)) continue;
            any = true;
            for (const CatalogColumn& c : t.columns) {
                if (!has_prefix(c.name, member)) continue;
                SqlCompletionItem item = make(c.name, CompletionKind::Field, r, inserted_name(c.name, false, t));
                if (!c.data_type.empty()) item.detail = c.data_type;
                item.documentation = qualified(t, c);
                out.push_back(std::move(item));
            }
        }
        return any;
    };
    // A quoted qualifier: its full stop is the last one before the cursor
    // with no quote between them.
    if (const size_t dot = word.find_last_of(".\""); dot != std::string_view::npos && word[dot] == '.') {
        if (auto q = quoted_qualifier(text, start + dot))
            if (dotted(q->second, word.substr(dot + 1))) return finish();
    }
    if (const size_t dot = word.find('.'); dot != std::string_view::npos) {
        if (dotted(word.substr(0, dot), word.substr(dot + 1))) return finish();
    }

    const Range r = range_of(text, cursor, word.size());
    // A name begun with its opening quote: the names go on from what follows
    // it and come in quoted; no function or keyword is a quoted name.
    const bool opened = word.size() >= 1 && word[0] == '"' && word.find('"', 1) == std::string_view::npos;
    const std::string_view name_prefix = opened ? word.substr(1) : word;
    switch (word_position(text, start)) {
        case Position::Column: {
            // One item per distinct name (case counts), in order of first
            // occurrence, with the type of that occurrence and every place
            // the name occurs.
            struct Group {
                const CatalogColumn* first;
                const CatalogTable* table;  // of the first occurrence
                std::string documentation;
            };
            std::vector<Group> groups;
            std::unordered_map<std::string_view, size_t> by_name;
            for (const CatalogTable& t : tables)
                for (const CatalogColumn& c : t.columns) {
                    if (!has_prefix(c.name, name_prefix)) continue;
                    auto [it, fresh] = by_name.try_emplace(c.name, groups.size());
                    if (fresh) {
                        groups.push_back({&c, &t, qualified(t, c)});
                    } else {
                        std::string& doc = groups[it->second].documentation;
                        doc += ", ";
                        doc += t.name;
                        doc += '.';
                        doc += c.name;
                    }
                }
            for (Group& g : groups) {
                SqlCompletionItem item =
                    make(g.first->name, CompletionKind::Field, r, inserted_name(g.first->name, opened, *g.table));
                if (!g.first->data_type.empty()) item.detail = g.first->data_type;
                item.documentation = std::move(g.documentation);
                out.push_back(std::move(item));
            }
            if (!opened) add_functions(out, word, r);
            break;
        }
        case Position::Table:
            for (const CatalogTable& t : tables) {
                if (!has_prefix(t.name, name_prefix)) continue;
                SqlCompletionItem item =
                    make(t.name, CompletionKind::Class, r, inserted_name(t.name, t.is_sheet || opened, t));
                item.detail = !t.source.empty() ? t.source : !t.schema.empty() ? t.schema : std::string("sheet");
                out.push_back(std::move(item));
            }
            break;
        case Position::General:
            if (word.empty() || opened) break;
            for (std::string_view k : SQL_KEYWORDS)
                if (has_prefix(k, word)) out.push_back(make(std::string(k), CompletionKind::Keyword, r, std::string(k)));
            add_functions(out, word, r);
            break;
    }
    return finish();
}

bool sql_completion_trigger(std::string_view inserted) {
    if (inserted.empty()) return true;
    const unsigned char c = static_cast<unsigned char>(inserted[0]);
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
               c == '"' || c == ' ' || c == '\t';
    // Outside ASCII: letters and digits of every script count; white space,
    // the general punctuation block and the CJK symbols do not.
    if (trailing_space(inserted.substr(0, std::min<size_t>(inserted.size(), c >= 0xE0 ? 3 : 2))) != 0) return false;
    if (c == 0xC2 && inserted.size() > 1 && static_cast<unsigned char>(inserted[1]) < 0xC0) return false;  // U+0080–U+00BF
    if (c == 0xE2 && inserted.size() > 1 && static_cast<unsigned char>(inserted[1]) <= 0x81) return false;  // U+2000–U+207F
    if (c == 0xE3 && inserted.size() > 2 && static_cast<unsigned char>(inserted[1]) == 0x80) return false;  // U+3000–U+303F
    return true;
}

}  // namespace duckdb_lsp
