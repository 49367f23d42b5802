/*
 * Reads TOML in one forward pass into a tree of entries that keep document order and byte offsets
 * instead of converted values. parse_toml_document moves the text into the document, and Parser
 * walks a view of it with one shared position: a key is read, its value is scanned for its end and
 * type, and the entry is placed under the table the last header opened. The first problem throws a
 * Failure, which parse_toml_document turns into the returned error. render_as_v goes the other way
 * and writes one item as TOML again, copying value text through the spans.
 */
#include "plotdsl/parse/toml_document.h"

#include <fmt/format.h>

namespace plotdsl {
namespace {

using Kind = TomlItem::Kind;

// Thrown by Parser::fail and caught in parse_toml_document. Throwing lets an error deep inside
// nested read_value calls leave without a result check at each level.
struct Failure {
    TomlSyntaxError error;
};

// The deepest nesting of arrays and inline tables read, as the strict TOML
// reader allows; each level is a call of read_value, so a text of a hundred
// thousand "[" would otherwise overflow the stack.
constexpr std::size_t kMaxNesting = 256;

// The ranges are spelled out so that the answer does not depend on the locale. Bytes of non-ASCII
// letters are refused, so such a key has to be quoted; a dot is refused too and ends a key part.
bool is_bare_key_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Serves one document for one run. s_ views doc.text, so the text must not change and the document
// must not move while run is working.
class Parser {
public:
    explicit Parser(TomlDocument& doc) : doc_(doc), s_(doc.text) {}

    // Each turn consumes one header, one key with its value, or one blank or comment line. The
    // current table is kept as a path and looked up again for each key, because adding entries can
    // reallocate the vectors and leave a stored pointer dangling.
    void run() {
        std::vector<std::string> current_path;
        bool current_is_array = false;
        while (pos_ < s_.size()) {
            skip_blank();
            if (at_line_end()) {
                end_line();
                continue;
            }
            if (peek() == '[') {
                std::size_t start = pos_;
                // The two brackets must touch. In "[ [a]]" the first bracket opens a plain header,
                // and read_key then fails on the second.
                bool array = s_.substr(pos_, 2) == "[[";
                pos_ += array ? 2 : 1;
                skip_blank();
                std::vector<std::string> path = read_key();
                const TomlSpan key_span = key_spans_.back();
                skip_blank();
                std::string_view close = array ? "]]" : "]";
                if (s_.substr(pos_, close.size()) != close) {
                    fail(fmt::format("expected `{}` to close the table header", close), pos_, pos_ + 1);
                }
                pos_ += close.size();
                TomlSpan span{start, pos_};
                open_header(path, array, span, key_span);
                current_path = std::move(path);
                current_is_array = array;
                skip_blank();
                end_of_line_or_fail();
                continue;
            }
            std::size_t key_start = pos_;
            std::vector<std::string> key = read_key();
            // Copied before the value is read: an inline table in the value calls read_key again,
            // which clears key_spans_.
            const TomlSpan key_span = key_spans_.back();
            skip_blank();
            // The span covers the key and the blanks after it: a line holding title "x" is marked
            // from 0 to 6.
            if (peek() != '=') fail("expected `=` after the key", key_start, pos_ == key_start ? pos_ + 1 : pos_);
            ++pos_;
            skip_blank();
            // The value is read before the table is looked up, so a syntax error in the value is
            // reported ahead of a duplicate key.
            TomlItem value = read_value();
            TomlItem& table = navigate_current(current_path, current_is_array);
            insert_dotted(table, key, std::move(value), key_start, key_span);
            skip_blank();
            end_of_line_or_fail();
        }
    }

private:
    // Gives a zero character past the end, so callers can compare without a bounds test. A zero
    // byte in the text looks the same, so loops that must stop at the end test pos_ themselves.
    char peek(std::size_t ahead = 0) const { return pos_ + ahead < s_.size() ? s_[pos_ + ahead] : '\0'; }

    // Clamps the span into the text, so callers may pass pos_ + 1 at the very end: in a text of 5
    // bytes, 5 to 6 becomes 5 to 5. An end before the start is raised to the start.
    [[noreturn]] void fail(std::string message, std::size_t start, std::size_t end) {
        start = std::min(start, s_.size());
        end = std::min(std::max(end, start), s_.size());
        throw Failure{{std::move(message), TomlSpan{start, end}}};
    }

    void skip_blank() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
    }

    // Consumes nothing. A comment counts as the line's end, while a carriage return counts only
    // when a line feed follows it.
    bool at_line_end() const {
        return pos_ >= s_.size() || s_[pos_] == '\n' || s_[pos_] == '#' ||
               (s_[pos_] == '\r' && peek(1) == '\n');
    }

    // Past a comment and the line break.
    void end_line() {
        if (pos_ < s_.size() && s_[pos_] == '#') {
            while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
        }
        // After a comment this finds nothing, since the skip above has already run over the
        // carriage return and stopped at the line feed.
        if (pos_ < s_.size() && s_[pos_] == '\r') ++pos_;
        if (pos_ < s_.size() && s_[pos_] == '\n') ++pos_;
    }

    void end_of_line_or_fail() {
        if (!at_line_end()) {
            std::size_t end = pos_;
            while (end < s_.size() && s_[end] != '\n') ++end;
            // Marks the rest of the line: in "a = 1 b = 2" the span starts at the b.
            fail("unexpected text after the value", pos_, end);
        }
        end_line();
    }

    // Skips blanks, line breaks and comments (inside arrays).
    void skip_space_and_comments() {
        while (pos_ < s_.size()) {
            char c = s_[pos_];
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
                ++pos_;
            } else if (c == '#') {
                while (pos_ < s_.size() && s_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    // Splits a dotted key into its parts and leaves one span for each in key_spans_. Blanks around
    // dots are allowed, so a . "b.c" gives the two parts a and b.c. A return means at least one
    // part was read, which is why callers may take back() of both lists.
    std::vector<std::string> read_key() {
        std::vector<std::string> parts;
        key_spans_.clear();
        while (true) {
            skip_blank();
            std::size_t start = pos_;
            char c = peek();
            if (c == '"' || c == '\'') {
                // Tested first because read_single_line_string would take the first two quotes as
                // an empty key and leave the third behind.
                if (s_.substr(pos_, 3) == "\"\"\"" || s_.substr(pos_, 3) == "'''") {
                    fail("a key cannot be a multi-line string", pos_, pos_ + 3);
                }
                parts.push_back(read_single_line_string(c));
            } else {
                while (pos_ < s_.size() && is_bare_key_char(s_[pos_])) ++pos_;
                // Also catches an empty part: in a..b the second part starts on a dot and has no
                // characters.
                if (pos_ == start) fail("expected a key", start, start + 1);
                parts.emplace_back(s_.substr(start, pos_ - start));
            }
            key_spans_.push_back({start, pos_});
            skip_blank();
            if (peek() != '.') return parts;
            ++pos_;
        }
    }

    // A "..." or '...' string on one line; returns its text with escapes
    // resolved (for keys).
    std::string read_single_line_string(char quote) {
        // Expects pos_ on the opening quote and leaves it after the closing one. The start is kept
        // so that an unterminated string is marked from its quote to the end of the line.
        std::size_t start = pos_++;
        std::string out;
        while (true) {
            if (pos_ >= s_.size() || s_[pos_] == '\n') fail("unterminated string", start, pos_);
            char c = s_[pos_++];
            if (c == quote) return out;
            // Only double-quoted strings have escapes; between single quotes a backslash is an
            // ordinary character.
            if (quote == '"' && c == '\\') {
                if (pos_ >= s_.size()) fail("unterminated string", start, pos_);
                char e = s_[pos_++];
                switch (e) {
                case 'n': out += '\n'; break;
                case 't': out += '\t'; break;
                case 'r': out += '\r'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case 'u': case 'U': {
                    std::size_t n = e == 'u' ? 4 : 8;
                    for (std::size_t i = 0; i < n; ++i) {
                        if (!std::isxdigit(static_cast<unsigned char>(peek()))) fail("invalid escape in string", pos_ - 2, pos_ + 1);
                        ++pos_;
                    }
                    // With n = 4, pos_ - 6 is the backslash, so the six characters of the escape
                    // are appended.
                    out.append(s_.substr(pos_ - n - 2, n + 2));  // kept as written; keys with \u are rare
                    break;
                }
                default:
                    fail("invalid escape in string", pos_ - 2, pos_);
                }
                continue;
            }
            out += c;
        }
    }

    // Finds the end without decoding anything, since the value's text is later cut from the
    // document by its span. Expects pos_ on the opening delimiter.
    void skip_multiline_string(std::string_view delim) {
        std::size_t start = pos_;
        pos_ += 3;
        while (true) {
            std::size_t at = s_.find(delim, pos_);
            if (at == std::string_view::npos) fail("unterminated multi-line string", start, s_.size());
            if (delim == "\"\"\"") {
                // A quote run preceded by an odd number of backslashes is escaped.
                std::size_t bs = 0;
                while (at - bs > pos_ && s_[at - bs - 1] == '\\') ++bs;
                if (bs % 2 == 1) {
                    // Steps over the escaped quote alone, so that the quotes behind it can still
                    // close the string: in \"""" the first quote is content and the next three are
                    // the delimiter.
                    pos_ = at + 1;
                    continue;
                }
            }
            pos_ = at + 3;
            // Up to two more quotes belong to the content.
            for (int i = 0; i < 2 && peek() == delim[0]; ++i) ++pos_;
            return;
        }
    }

    // Call this after the value has been consumed, because the span ends at the current position.
    TomlItem value_item(TomlValueType type, std::size_t start) {
        TomlItem item;
        item.kind = Kind::Value;
        item.type = type;
        item.span = TomlSpan{start, pos_};
        return item;
    }

    // Scans one value and leaves pos_ just past it. Values inside arrays and inline tables are
    // scanned by recursion for their syntax and extent, and their items are dropped: the outer
    // item holds the type and span of the whole.
    TomlItem read_value() {
        std::size_t start = pos_;
        char c = peek();
        // depth_ counts the levels already open, so the 256th nested bracket sees 255 and passes,
        // and the 257th sees 256 and fails. Scalars are not tested, as they open nothing further.
        if ((c == '[' || c == '{') && depth_ >= kMaxNesting) {
            fail(fmt::format("values nested more than {} levels deep", kMaxNesting), start, start + 1);
        }
        // Every return below closes the level opened here.
        struct Level {
            std::size_t& depth;
            explicit Level(std::size_t& d) : depth(d) { ++depth; }
            ~Level() { --depth; }
        } level(depth_);
        if (c == '"' || c == '\'') {
            std::string_view three = c == '"' ? "\"\"\"" : "'''";
            if (s_.substr(pos_, 3) == three) {
                skip_multiline_string(three);
            } else {
                // The resolved text is not needed here; the call checks the escapes and moves pos_
                // past the closing quote.
                read_single_line_string(c);
            }
            return value_item(TomlValueType::String, start);
        }
        if (c == '[') {
            ++pos_;
            while (true) {
                skip_space_and_comments();
                // Tested on each turn, also after a comma, so [1, 2,] is accepted. In [1,,2] the
                // second comma reaches read_value, which finds no value there.
                if (peek() == ']') break;
                // Must come before read_value, so that an array left open after its bracket or a
                // comma is marked from its bracket to the end of the text.
                if (pos_ >= s_.size()) fail("unterminated array", start, s_.size());
                read_value();
                skip_space_and_comments();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (peek() != ']') fail("expected `,` or `]` in the array", pos_, pos_ + 1);
            }
            ++pos_;
            return value_item(TomlValueType::Array, start);
        }
        if (c == '{') {
            ++pos_;
            skip_blank();
            std::vector<std::vector<std::string>> keys;
            if (peek() == '}') {
                ++pos_;
                return value_item(TomlValueType::InlineTable, start);
            }
            // Skips blanks but not line breaks, so an inline table has to stay on one line apart
            // from what its values span. After a comma a key must follow, so {a = 1,} fails.
            while (true) {
                skip_blank();
                std::size_t key_start = pos_;
                std::vector<std::string> key = read_key();
                // Keys are compared as whole lists of parts, so a.x and a.y can stand side by side
                // while a second a.x fails.
                for (const auto& k : keys) {
                    if (k == key) fail("duplicate key in the inline table", key_start, pos_);
                }
                keys.push_back(std::move(key));
                skip_blank();
                if (peek() != '=') fail("expected `=` after the key", pos_, pos_ + 1);
                ++pos_;
                skip_blank();
                read_value();
                skip_blank();
                if (peek() == ',') {
                    ++pos_;
                    continue;
                }
                if (peek() == '}') {
                    ++pos_;
                    return value_item(TomlValueType::InlineTable, start);
                }
                fail("expected `,` or `}` in the inline table", pos_, pos_ + 1);
            }
        }
        // A bare scalar: up to white space, a comment or a closing bracket.
        // Date-times may hold one blank between date and time.
        while (pos_ < s_.size()) {
            char d = s_[pos_];
            // Ten characters shaped like a date, then a blank and a digit, continue into the time.
            // A blank followed by anything else ends the word, so a comment after a date is left
            // alone.
            if (d == ' ' && pos_ - start == 10 && looks_like_date(s_.substr(start, 10)) &&
                std::isdigit(static_cast<unsigned char>(peek(1)))) {
                ++pos_;
                continue;
            }
            if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == '#' || d == ',' || d == ']' || d == '}') break;
            ++pos_;
        }
        std::string_view word = s_.substr(start, pos_ - start);
        // Reached when nothing stands where a value is due, as in "a =" or "a = # note".
        if (word.empty()) fail("expected a value", start, start + 1);
        if (word == "true" || word == "false") return value_item(TomlValueType::Boolean, start);
        if (looks_like_date(word) || looks_like_time(word)) return value_item(TomlValueType::DateTime, start);
        if (std::optional<TomlValueType> number = number_type(word)) return value_item(*number, start);
        fail(fmt::format("invalid value `{}`", word), start, pos_);
    }

    // Checks the shape, not whether month and day exist. The length test must come first, since it
    // keeps the indexes 4 and 7 in range.
    static bool looks_like_date(std::string_view w) {
        return w.size() >= 10 && std::isdigit(static_cast<unsigned char>(w[0])) && w[4] == '-' && w[7] == '-';
    }
    static bool looks_like_time(std::string_view w) {
        return w.size() >= 8 && std::isdigit(static_cast<unsigned char>(w[0])) && w[2] == ':' && w[5] == ':';
    }

    // Sorts a word by its characters and converts nothing: 1_000 is an integer, 1e-5 a float, and
    // 12px or a signed 0x1F is no number.
    static std::optional<TomlValueType> number_type(std::string_view w) {
        std::string_view body = w;
        if (!body.empty() && (body[0] == '+' || body[0] == '-')) body.remove_prefix(1);
        if (body == "inf" || body == "nan") return TomlValueType::Float;
        if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'o' || body[1] == 'b')) {
            if (body.size() != w.size()) return std::nullopt;  // no sign on prefixed integers
            for (char c : body.substr(2)) {
                if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '_') return std::nullopt;
            }
            return TomlValueType::Integer;
        }
        if (body.empty() || !std::isdigit(static_cast<unsigned char>(body[0]))) return std::nullopt;
        bool is_float = false;
        for (std::size_t i = 0; i < body.size(); ++i) {
            char c = body[i];
            if (std::isdigit(static_cast<unsigned char>(c)) || c == '_') continue;
            if (c == '.' || c == 'e' || c == 'E') {
                is_float = true;
                continue;
            }
            // Inside the body a sign may stand only right after the exponent letter: 1e-5 passes,
            // 1-5 does not.
            if ((c == '+' || c == '-') && i > 0 && (body[i - 1] == 'e' || body[i - 1] == 'E')) continue;
            return std::nullopt;
        }
        return is_float ? TomlValueType::Float : TomlValueType::Integer;
    }

    // A linear search that gives null when the key is absent. The pointer goes into the entries
    // vector, so the next insertion into that table may invalidate it.
    static TomlEntry* find(TomlItem& table, std::string_view key) {
        for (TomlEntry& e : table.entries) {
            if (e.key == key) return &e;
        }
        return nullptr;
    }

    // Has no span, and the implied mark lets one later header claim the table in open_header.
    static TomlItem implied_table() {
        TomlItem t;
        t.kind = Kind::Table;
        t.implied = true;
        return t;
    }

    // The table a path's prefix leads to, creating implied tables; an array
    // of tables leads into its last block.
    TomlItem& descend(TomlItem& from, const std::vector<std::string>& path, std::size_t count, TomlSpan at) {
        TomlItem* table = &from;
        for (std::size_t i = 0; i < count; ++i) {
            TomlEntry* e = find(*table, path[i]);
            if (!e) {
                table->entries.push_back({path[i], implied_table()});
                e = &table->entries.back();
            }
            if (e->item.kind == Kind::Value) fail(fmt::format("key `{}` already holds a value", path[i]), at.start, at.end);
            // After two [[layer]] headers, [layer.aes] lands in the second block. The list has a
            // last block because open_header adds one as soon as it creates the list.
            table = e->item.kind == Kind::Table ? &e->item : &e->item.tables.back();
        }
        return *table;
    }

    // A repeated [[name]] adds a block, and the list keeps the span of its first header. A plain
    // header may define a name once but can claim an implied table: [a.b] followed by [a] is
    // accepted, a second [a] is not.
    void open_header(const std::vector<std::string>& path, bool array, TomlSpan span, TomlSpan key_span) {
        TomlItem& parent = descend(doc_.root, path, path.size() - 1, span);
        TomlEntry* e = find(parent, path.back());
        TomlItem block;
        block.kind = Kind::Table;
        block.span = span;
        if (array) {
            if (!e) {
                TomlItem list;
                list.kind = Kind::ArrayOfTables;
                list.span = span;
                parent.entries.push_back({path.back(), std::move(list), key_span});
                e = &parent.entries.back();
            } else if (e->item.kind != Kind::ArrayOfTables) {
                fail(fmt::format("`{}` is already defined as a table or value", path.back()), span.start, span.end);
            }
            e->item.tables.push_back(std::move(block));
            return;
        }
        if (!e) {
            parent.entries.push_back({path.back(), std::move(block), key_span});
            return;
        }
        if (e->item.kind != Kind::Table || !e->item.implied) {
            fail(fmt::format("table `{}` is defined twice", path.back()), span.start, span.end);
        }
        // Entries already in the table stay. Clearing the mark makes a further header for it fail,
        // and stops dotted keys of the parent table from extending it.
        e->item.implied = false;
        e->item.span = span;
        e->key_span = key_span;
    }

    // Follows the path of the last header, which open_header has already created, so the entry is
    // there to be found. Before the first header the path is empty and keys go to the root.
    TomlItem& navigate_current(const std::vector<std::string>& path, bool array) {
        if (path.empty()) return doc_.root;
        TomlItem& parent = descend(doc_.root, path, path.size() - 1, {});
        TomlEntry* e = find(parent, path.back());
        return array ? e->item.tables.back() : e->item;
    }

    // Parts before the last create implied tables or enter existing ones, so aes.x and aes.y fill
    // one table aes. A name that holds a value or has its own header cannot be extended this way.
    void insert_dotted(TomlItem& table, const std::vector<std::string>& key, TomlItem value, std::size_t key_start,
                       TomlSpan key_span) {
        // Marks the key up to where its value starts: a repeated title = "b" is marked from 0 to
        // 8. Taken here because the value is moved away below.
        TomlSpan at{key_start, value.span ? value.span->start : key_start};
        TomlItem* target = &table;
        for (std::size_t i = 0; i + 1 < key.size(); ++i) {
            TomlEntry* e = find(*target, key[i]);
            if (!e) {
                target->entries.push_back({key[i], implied_table()});
                e = &target->entries.back();
            } else if (e->item.kind != Kind::Table || !e->item.implied) {
                fail(fmt::format("key `{}` is defined twice", key[i]), at.start, at.end);
            }
            target = &e->item;
        }
        if (find(*target, key.back())) fail(fmt::format("key `{}` is defined twice", key.back()), at.start, at.end);
        target->entries.push_back({key.back(), std::move(value), key_span});
    }

    TomlDocument& doc_;
    std::string_view s_;
    std::size_t pos_ = 0;
    // The arrays and inline tables read_value is inside.
    std::size_t depth_ = 0;
    // The spans of the parts of the key read last.
    std::vector<TomlSpan> key_spans_;
};

// Stored keys have lost their quotes, so they are quoted again; a key such as a.b then stays one
// part instead of becoming a path.
std::string quoted_key(std::string_view key) {
    std::string out = "\"";
    for (char c : key) {
        if (c == '"' || c == '\\') out += '\\';
        // A raw line break would end the one-line string, so it is written as an escape.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    out += '"';
    return out;
}

// Writes in two passes, plain values first: a key line written after a subtable's header would
// belong to that subtable. Within each pass document order is kept.
void render_table(const TomlDocument& doc, const TomlItem& table, const std::string& path, std::string& out) {
    for (const TomlEntry& e : table.entries) {
        if (e.item.kind != Kind::Value) continue;
        out += quoted_key(e.key);
        out += " = ";
        out += doc.value_text(e.item);
        out += '\n';
    }
    for (const TomlEntry& e : table.entries) {
        std::string sub = path + "." + quoted_key(e.key);
        if (e.item.kind == Kind::Table) {
            out += "[" + sub + "]\n";
            render_table(doc, e.item, sub, out);
        } else if (e.item.kind == Kind::ArrayOfTables) {
            // Each block's subtables are written before the next block's header, so that they
            // attach to the right block when read again.
            for (const TomlItem& t : e.item.tables) {
                out += "[[" + sub + "]]\n";
                render_table(doc, t, sub, out);
            }
        }
    }
}

}  // namespace

// The view points into this document's text and is good only while that text lives unchanged.
// Tables give an empty view.
std::string_view TomlDocument::value_text(const TomlItem& item) const {
    if (item.kind != TomlItem::Kind::Value || !item.span) return {};
    return std::string_view(text).substr(item.span->start, item.span->end - item.span->start);
}

std::variant<TomlDocument, TomlSyntaxError> parse_toml_document(std::string text) {
    TomlDocument doc;
    // Has to happen before Parser is built, as its constructor takes a view of doc.text.
    doc.text = std::move(text);
    try {
        Parser(doc).run();
    } catch (Failure& f) {
        return std::move(f.error);
    }
    // Entries hold offsets and not pointers, so they stay correct when the document is moved into
    // the result.
    return doc;
}

// A value 5 becomes the line v = 5, and a table holding x = 5 becomes [v] followed by "x" = 5. An
// array of two tables gives two [[v]] blocks.
std::string render_as_v(const TomlDocument& doc, const TomlItem& item) {
    std::string out;
    switch (item.kind) {
    case Kind::Value:
        out = "v = ";
        out += doc.value_text(item);
        out += '\n';
        break;
    case Kind::Table:
        out = "[v]\n";
        render_table(doc, item, "v", out);
        break;
    case Kind::ArrayOfTables:
        for (const TomlItem& t : item.tables) {
            out += "[[v]]\n";
            render_table(doc, t, "v", out);
        }
        break;
    }
    return out;
}

}  // namespace plotdsl
