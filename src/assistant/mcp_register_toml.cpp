/*
 * Edits TOML text by byte ranges, leaving what an edit does not touch as it was. The Scanner
 * splits the text into statements that cover it end to end, sections_of groups them under their
 * headers, and the edit methods turn matching ones into cuts that apply_cuts splices into a new
 * string. Queries and edits scan text_ afresh, so offsets hold only until text_ is replaced. The
 * Scanner checks little itself and relies on TomlDocument::parse having passed the text through
 * toml++ first.
 */
#include "src/assistant/mcp_register_toml.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

#include <toml++/toml.h>

#include "platform/core/utf8.h"

namespace vantorix::mcp_register {

namespace {

// One statement of the text: a table header, a key/value statement (up to
// and with its line break) or a line holding only blanks or a comment.
struct Stmt {
    enum class Kind { Header, ArrayHeader, KeyValue, Other } kind = Kind::Other;
    // Half-open byte offsets into the scanned text; end is past the line break, or the text's size
    // when the last line has none.
    size_t begin = 0, end = 0;
    std::vector<std::string> path;  // the header's name or the key's parts
};

// Walks the text once with the cursor p_, which its helpers only move forward. It holds a view, so
// the text must outlive it; the statements own their paths and stay usable afterwards.
class Scanner {
public:
    explicit Scanner(std::string_view t) : t_(t) {}

    std::vector<Stmt> run() {
        std::vector<Stmt> out;
        // Each pass starts where the last one ended, so the statements leave no gaps: "a =
        // 1\n[b]\n" gives [0, 6) and [6, 10).
        while (p_ < t_.size()) {
            Stmt s;
            s.begin = p_;
            blanks();
            if (p_ >= t_.size() || t_[p_] == '\n' || t_[p_] == '\r' || t_[p_] == '#') {
                s.kind = Stmt::Kind::Other;
            } else if (t_[p_] == '[') {
                ++p_;
                s.kind = Stmt::Kind::Header;
                if (p_ < t_.size() && t_[p_] == '[') {
                    ++p_;
                    s.kind = Stmt::Kind::ArrayHeader;
                }
                s.path = key_path(']');
            } else {
                s.kind = Stmt::Kind::KeyValue;
                s.path = key_path('=');
                if (p_ < t_.size()) ++p_;  // "="
                value();
            }
            // Takes a comment after a header, and the line break that value() leaves in place.
            rest_of_line();
            s.end = p_;
            out.push_back(std::move(s));
        }
        return out;
    }

private:
    void blanks() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t')) ++p_;
    }
    void rest_of_line() {
        while (p_ < t_.size() && t_[p_] != '\n') ++p_;
        if (p_ < t_.size()) ++p_;
    }

    // Dotted key parts up to `stop` (not consumed for "=", consumed with
    // its second bracket for headers).
    std::vector<std::string> key_path(char stop) {
        std::vector<std::string> parts;
        // Blanks around dots are allowed and a quoted dot splits nothing: a . "b.c" = 1 yields the
        // parts a and b.c.
        for (;;) {
            blanks();
            if (p_ >= t_.size()) break;
            const char c = t_[p_];
            if (c == '"') parts.push_back(basic_string());
            else if (c == '\'') parts.push_back(literal_string());
            else {
                const size_t b = p_;
                while (p_ < t_.size() && (std::isalnum(static_cast<unsigned char>(t_[p_])) || t_[p_] == '_' || t_[p_] == '-'))
                    ++p_;
                parts.emplace_back(t_.substr(b, p_ - b));
            }
            blanks();
            if (p_ < t_.size() && t_[p_] == '.') {
                ++p_;
                continue;
            }
            break;
        }
        if (stop == ']')
            while (p_ < t_.size() && t_[p_] == ']') ++p_;
        return parts;
    }

    std::string basic_string() {
        ++p_;
        std::string out;
        while (p_ < t_.size() && t_[p_] != '"') {
            if (t_[p_] == '\\' && p_ + 1 < t_.size()) {
                const char e = t_[p_ + 1];
                p_ += 2;
                switch (e) {
                    case 'n': out += '\n'; break;
                    case 't': out += '\t'; break;
                    case 'r': out += '\r'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'u':
                    case 'U': {
                        const size_t n = e == 'u' ? 4 : 8;
                        const std::string hex(t_.substr(p_, n));
                        p_ += std::min(n, t_.size() - p_);
                        platform::append_utf8(out, static_cast<char32_t>(std::stoul(hex, nullptr, 16)));
                        break;
                    }
                    default: out += e;
                }
                continue;
            }
            out += t_[p_++];
        }
        if (p_ < t_.size()) ++p_;
        return out;
    }
    std::string literal_string() {
        ++p_;
        const size_t b = p_;
        while (p_ < t_.size() && t_[p_] != '\'') ++p_;
        std::string out(t_.substr(b, p_ - b));
        if (p_ < t_.size()) ++p_;
        return out;
    }

    // Skips a value: strings of all four kinds, nested arrays and inline
    // tables (with comments inside arrays), up to the end of its line.
    void value() {
        // Counts open brackets and braces, so a line break inside a nested array does not end the
        // value.
        int depth = 0;
        while (p_ < t_.size()) {
            const char c = t_[p_];
            if (c == '\n' && depth == 0) return;
            if (c == '"' || c == '\'') {
                // Strings are skipped whole, because a bracket, "#" or line break inside one must
                // not count.
                skip_string(c);
                continue;
            }
            // Passes over the comment so that a quote or bracket in it is not read as syntax.
            if (c == '#') {
                while (p_ < t_.size() && t_[p_] != '\n') ++p_;
                continue;
            }
            if (c == '[' || c == '{') ++depth;
            if ((c == ']' || c == '}') && depth > 0) --depth;
            ++p_;
        }
    }
    void skip_string(char q) {
        // Two quotes followed by something else are an empty one-line string; only three equal
        // quotes open a multi-line one.
        const bool multi = t_.substr(p_, 3) == std::string(3, q);
        p_ += multi ? 3 : 1;
        while (p_ < t_.size()) {
            // An escaped quote does not close a basic string. Literal strings have no escapes, so
            // 'C:\' ends at its second quote.
            if (q == '"' && t_[p_] == '\\') {
                p_ += 2;
                continue;
            }
            if (multi) {
                if (t_.substr(p_, 3) == std::string(3, q)) {
                    p_ += 3;
                    // Up to two more quotes belong to the string's content.
                    for (int i = 0; i < 2 && p_ < t_.size() && t_[p_] == q; ++i) ++p_;
                    return;
                }
            } else if (t_[p_] == q || t_[p_] == '\n') {
                if (t_[p_] == q) ++p_;
                return;
            }
            ++p_;
        }
    }

    std::string_view t_;
    size_t p_ = 0;
};

bool is_header(const Stmt& s) { return s.kind == Stmt::Kind::Header || s.kind == Stmt::Kind::ArrayHeader; }

bool path_is(const std::vector<std::string>& path, std::string_view a, std::string_view b) {
    return path.size() == 2 && path[0] == a && path[1] == b;
}
// Also true for the entry itself: for a and b, both [a.b] and [a.b.env] match, while [a] and
// [a.bc] do not.
bool path_under(const std::vector<std::string>& path, std::string_view a, std::string_view b) {
    return path.size() >= 2 && path[0] == a && path[1] == b;
}

// The statements of each section: [first, last) indexes, the section's
// header at `first` (the top-level items before the first header form
// section 0 without one).
struct Section {
    size_t first = 0, last = 0;
    // Points into the statement vector, which must outlive the section and not be resized.
    const Stmt* header = nullptr;
};

std::vector<Section> sections_of(const std::vector<Stmt>& st) {
    std::vector<Section> out{{0, 0, nullptr}};
    for (size_t i = 0; i < st.size(); ++i) {
        if (is_header(st[i])) {
            out.back().last = i;
            out.push_back({i, i, &st[i]});
        }
    }
    out.back().last = st.size();
    return out;
}

// The end of a section's own text: before the comments and blank lines
// that precede the next header (they belong to it).
size_t own_end(const std::vector<Stmt>& st, const Section& s) {
    // Never steps back over the header, so a section with one yields at least first + 1 and
    // callers can index the statement before the result. With [a], x = 1, a comment and [b] as
    // statements 0 to 3, section [a] has last 3 and own end 2.
    size_t j = s.last;
    while (j > s.first + (s.header ? 1 : 0) && st[j - 1].kind == Stmt::Kind::Other) --j;
    return j;
}

// Values go in as given, so they must already be TOML text, for example from quote().
std::string inline_table(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string out = "{ ";
    for (size_t i = 0; i < keys.size(); ++i) {
        if (i) out += ", ";
        out += keys[i].first + " = " + keys[i].second;
    }
    return out + " }";
}

std::string key_lines(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string out;
    for (const auto& [k, v] : keys) out += k + " = " + v + "\n";
    return out;
}

// Replaces bytes [begin, end) by with: equal offsets insert, an empty with deletes.
struct Cut {
    size_t begin, end;
    std::string with;
};

// Applies cuts given in increasing, non-overlapping order.
std::string apply_cuts(std::string_view text, const std::vector<Cut>& cuts) {
    std::string out;
    // Offsets refer to the old text throughout, so one cut's change in length does not shift the
    // next. "abcdef" with {1, 3, "X"} and {4, 4, "Y"} becomes "aXdYef".
    size_t at = 0;
    for (const Cut& c : cuts) {
        out.append(text.substr(at, c.begin - at));
        out += c.with;
        at = c.end;
    }
    out.append(text.substr(at));
    return out;
}

}  // namespace

// The parsed tree is thrown away: toml++ only judges the text, and the document keeps a copy of
// the original characters.
platform::Result<TomlDocument> TomlDocument::parse(std::string_view text) {
    try {
        (void)toml::parse(text);
    } catch (const toml::parse_error& error) {
        std::ostringstream message;
        message << error;
        return platform::Err(message.str());
    }
    return TomlDocument(std::string(text));
}

TomlDocument::Kind TomlDocument::top_level_kind(std::string_view name) const {
    const std::vector<Stmt> st = Scanner(text_).run();
    bool table = false;
    // A key/value statement is top-level only before the first header; after it the same name is a
    // key of some section.
    bool in_top = true;
    for (const Stmt& s : st) {
        if (is_header(s)) in_top = false;
        if (s.path.empty() || s.path[0] != name) continue;
        if (s.kind == Stmt::Kind::ArrayHeader && s.path.size() == 1) return Kind::Other;
        if (s.kind == Stmt::Kind::KeyValue && in_top) return Kind::Other;
        // [name.x] alone is enough to make name a table, even without a [name] header.
        if (s.kind == Stmt::Kind::Header) table = true;
    }
    return table ? Kind::Table : Kind::Missing;
}

// Collects cuts in one pass over the sections and changes text_ only at the end. The first
// [table.sub] header or matching statement inside [table] receives the new keys and sets placed;
// other matches are cut. Both names are compared with decoded key parts but written out as given,
// so they must be valid bare keys.
void TomlDocument::set_subtable(std::string_view table, std::string_view sub,
                                const std::vector<std::pair<std::string, std::string>>& keys) {
    const std::vector<Stmt> st = Scanner(text_).run();
    const std::vector<Section> secs = sections_of(st);
    std::vector<Cut> cuts;
    bool placed = false;
    for (const Section& sec : secs) {
        if (!sec.header) continue;
        const std::vector<std::string>& path = sec.header->path;
        if (sec.header->kind == Stmt::Kind::Header && path_is(path, table, sub) && !placed) {
            // The header line stays; the keys are the new ones.
            const size_t after = st[sec.first].end;
            // The header lacks a line break only when it ends the text; one is then added so the
            // first key does not land on the header's line.
            cuts.push_back({after, st[own_end(st, sec) - 1].end,
                            (text_[after - 1] == '\n' ? "" : "\n") + key_lines(keys)});
            if (own_end(st, sec) == sec.first + 1) cuts.back().begin = cuts.back().end = st[sec.first].end;
            placed = true;
        } else if (path_under(path, table, sub)) {
            // Sub-tables of the old entry go with it.
            const size_t e = own_end(st, sec);
            cuts.push_back({st[sec.first].begin, st[e - 1].end, ""});
        } else if (path.size() == 1 && path[0] == table && sec.header->kind == Stmt::Kind::Header) {
            // Dotted keys can spread the entry over several statements: of sub.a = 1 and sub.b =
            // 2, the first becomes the inline table and the second is cut.
            for (size_t i = sec.first + 1; i < sec.last; ++i) {
                const Stmt& s = st[i];
                if (s.kind != Stmt::Kind::KeyValue || s.path.empty() || s.path[0] != sub) continue;
                if (placed) {
                    cuts.push_back({s.begin, s.end, ""});
                    continue;
                }
                // Keeps the statement's indentation and line break.
                size_t key_at = s.begin;
                while (key_at < s.end && (text_[key_at] == ' ' || text_[key_at] == '\t')) ++key_at;
                // The cut covers the rest of the statement with its line break, which is why one
                // is written back.
                cuts.push_back({key_at, s.end, std::string(sub) + " = " + inline_table(keys) + "\n"});
                placed = true;
            }
        }
    }
    if (!placed) {
        // After the last section of the table, before the comments that
        // lead into the next header; or at the end.
        size_t at = text_.size();
        // Later matches overwrite earlier ones, so the last section whose name begins with table
        // wins. Sections cut above end at or before this point, so the insertion does not overlap
        // them.
        for (const Section& sec : secs)
            if (sec.header && !sec.header->path.empty() && sec.header->path[0] == table) at = st[own_end(st, sec) - 1].end;
        std::string block;
        // Finishes an unterminated last line, then adds a blank one. Putting k = 1 into a.b of
        // "[a]\nx = 1\n" has at = 10 and appends "\n[a.b]\nk = 1\n".
        if (at > 0 && text_[at - 1] != '\n') block += '\n';
        if (at > 0) block += '\n';
        block += "[" + std::string(table) + "." + std::string(sub) + "]\n" + key_lines(keys);
        // A section inserted before further text is set off by a blank line.
        if (at < text_.size() && text_[at] != '\n') block += '\n';
        cuts.push_back({at, at, block});
    }
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    text_ = apply_cuts(text_, cuts);
}

// Cuts every match and puts nothing in; a [table] header stays even when no keys are left under
// it.
bool TomlDocument::remove_subtable(std::string_view table, std::string_view sub) {
    const std::vector<Stmt> st = Scanner(text_).run();
    std::vector<Cut> cuts;
    for (const Section& sec : sections_of(st)) {
        if (!sec.header) continue;
        const std::vector<std::string>& path = sec.header->path;
        if (path_under(path, table, sub)) {
            cuts.push_back({st[sec.first].begin, st[own_end(st, sec) - 1].end, ""});
        } else if (path.size() == 1 && path[0] == table && sec.header->kind == Stmt::Kind::Header) {
            for (size_t i = sec.first + 1; i < sec.last; ++i)
                if (st[i].kind == Stmt::Kind::KeyValue && !st[i].path.empty() && st[i].path[0] == sub)
                    cuts.push_back({st[i].begin, st[i].end, ""});
        }
    }
    if (cuts.empty()) return false;
    std::sort(cuts.begin(), cuts.end(), [](const Cut& a, const Cut& b) { return a.begin < b.begin; });
    text_ = apply_cuts(text_, cuts);
    return true;
}

std::string TomlDocument::quote(std::string_view s) {
    std::string out = "\"";
    for (const char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

}  // namespace vantorix::mcp_register
