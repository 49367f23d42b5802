// The local-query formatter. It only rewrites the gaps between tokens that
// already held white space (a gap without white space stays empty, so "E'..'"
// or "a.b" are never pulled apart; only a comma always gets a blank after
// it) and the case of reserved words.
#include "src/query/sql_format.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantorix {

namespace {

// Bytes from 0x80 up count as word characters, so a UTF-8 name such as "größe" stays one token
// instead of being cut inside a letter. The parameter is unsigned because std::isalnum is
// undefined for negative values other than EOF.
bool word_char(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// Reserved words only: upper-casing an unreserved word that names a column
// would change the result's column name.
constexpr std::array kKeywords = {
    "ALL",      "AND",      "ANY",       "AS",      "ASC",       "BETWEEN",   "BY",     "CASE",   "CAST",
    "CREATE",   "CROSS",    "DELETE",    "DESC",    "DESCRIBE",  "DISTINCT",  "DROP",   "ELSE",   "END",
    "EXCEPT",   "EXISTS",   "FALSE",     "FROM",    "FULL",      "GROUP",     "HAVING", "ILIKE",  "IN",
    "INNER",    "INSERT",   "INTERSECT", "INTO",    "IS",        "JOIN",      "LEFT",   "LIKE",   "LIMIT",
    "NOT",      "NULL",     "OFFSET",    "ON",      "OR",        "ORDER",     "OUTER",  "OVER",   "PARTITION",
    "QUALIFY",  "RIGHT",    "SELECT",    "SET",     "TABLE",     "THEN",      "TRUE",   "UNION",  "UPDATE",
    "USING",    "VALUES",   "WHEN",      "WHERE",   "WINDOW",    "WITH",
};

// Words that start a clause on a line of its own.
constexpr std::array kClauseWords = {"FROM",  "WHERE", "GROUP",     "ORDER", "HAVING", "LIMIT",   "UNION",
                                     "EXCEPT", "INTERSECT", "QUALIFY", "WINDOW", "JOIN",  "LEFT",  "RIGHT",
                                     "INNER", "FULL",  "CROSS"};

std::string upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Compares by content, since one side is a string_view, but does not fold case: the caller passes
// a word already in upper case, or "from" would miss "FROM".
bool in_list(const auto& list, std::string_view upper_word) {
    return std::any_of(list.begin(), list.end(), [&](const char* k) { return upper_word == k; });
}

// A token with whether white space (and a line break) preceded it.
struct Lexed {
    SqlToken token;
    bool space_before = false;
};

// Cuts the text into tokens in one pass. The order of the branches matters: comments are tried
// before operators, or "--" would come out as two minus signs, and E'...' before plain words, or
// the E would part from its quote. Every byte that is not white space lands in some token, which
// is what lets format_sql rebuild the statement from them.
std::vector<Lexed> lex(std::string_view s) {
    std::vector<Lexed> out;
    size_t i = 0;
    bool space = false;
    auto push = [&](SqlTokenKind kind, size_t start) {
        // Takes the text from `start` up to the current `i`, so a branch moves `i` past its token
        // before it calls this.
        out.push_back({{kind, std::string(s.substr(start, i - start))}, space});
        space = false;
    };
    // Multi-character operators, longest first.
    static constexpr std::array kOps = {"->>", "<=", ">=", "<>", "!=", "::", "||", "->", "**", "//", "==", "=>"};
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const size_t start = i;
        if (std::isspace(c)) {
            space = true;
            ++i;
        } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
            while (i < s.size() && s[i] != '\n') ++i;
            push(SqlTokenKind::LineComment, start);
        } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
            const size_t end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
            push(SqlTokenKind::BlockComment, start);
        } else if (c == '\'' || c == '"') {
            ++i;
            for (;;) {
                if (i >= s.size()) break;
                if (static_cast<unsigned char>(s[i]) == c) {
                    // A doubled quote is content, not the end: 'it''s' is one token of seven
                    // characters, kept with both inner quotes.
                    if (i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            push(c == '\'' ? SqlTokenKind::String : SqlTokenKind::QuotedIdent, start);
        } else if ((c == 'E' || c == 'e') && i + 1 < s.size() && s[i + 1] == '\'') {
            // An escape string: a backslash takes the character after it
            // (E'it\'s' is one text), '' stands for one quote.
            i += 2;
            while (i < s.size()) {
                if (s[i] == '\\') {
                    i += 2;
                } else if (s[i] == '\'') {
                    if (i + 1 < s.size() && s[i + 1] == '\'') {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                } else {
                    ++i;
                }
            }
            // A backslash as the very last byte steps `i` one past the end; this brings it back to
            // the text's size.
            i = std::min(i, s.size());
            push(SqlTokenKind::String, start);
        } else if (c == '$' && (i + 1 < s.size()) && (s[i + 1] == '$' || std::isalpha(static_cast<unsigned char>(s[i + 1])))) {
            // $tag$ ... $tag$ quoting; a bare $name is a word.
            size_t j = i + 1;
            while (j < s.size() && (std::isalnum(static_cast<unsigned char>(s[j])) || s[j] == '_')) ++j;
            if (j < s.size() && s[j] == '$') {
                // The tag includes both dollar signs ("$fn$", or "$$" when it is empty), and the
                // search starts behind the opening one, so that the opening tag is not taken for
                // its own end.
                const std::string_view tag = s.substr(i, j - i + 1);
                const size_t end = s.find(tag, j + 1);
                i = end == std::string_view::npos ? s.size() : end + tag.size();
                push(SqlTokenKind::String, start);
            } else {
                i = j;
                push(SqlTokenKind::Word, start);
            }
        } else if (std::isdigit(c) || (c == '.' && i + 1 < s.size() && std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
            while (i < s.size()) {
                const unsigned char d = static_cast<unsigned char>(s[i]);
                // A sign belongs to the number only right after an e or E: "1.5e-3" is one token,
                // while "1-3" gives three. Reading s[i - 1] is valid because the first character
                // is a digit or a dot and has been passed by then.
                if (std::isalnum(d) || d == '.' || d == '_') ++i;
                else if ((d == '+' || d == '-') && (s[i - 1] == 'e' || s[i - 1] == 'E')) ++i;
                else break;
            }
            push(SqlTokenKind::Number, start);
        } else if (word_char(c)) {
            while (i < s.size() && word_char(static_cast<unsigned char>(s[i]))) ++i;
            push(SqlTokenKind::Word, start);
        } else {
            // A character that begins none of the listed operators becomes a token of its own, one
            // byte long.
            size_t len = 1;
            for (const char* op : kOps)
                if (s.substr(i, std::char_traits<char>::length(op)) == op) {
                    len = std::char_traits<char>::length(op);
                    break;
                }
            i += len;
            push(SqlTokenKind::Punct, start);
        }
    }
    return out;
}

// Tokens equal but for the case of reserved words.
bool same_tokens(const std::vector<SqlToken>& a, const std::vector<SqlToken>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].kind != b[i].kind) return false;
        if (a[i].text == b[i].text) continue;
        if (a[i].kind != SqlTokenKind::Word || upper(a[i].text) != upper(b[i].text) || !is_sql_keyword(a[i].text))
            return false;
    }
    return true;
}

}  // namespace

std::vector<SqlToken> tokenize_sql(std::string_view sql) {
    std::vector<SqlToken> out;
    for (Lexed& l : lex(sql)) out.push_back(std::move(l.token));
    return out;
}

bool is_sql_keyword(std::string_view word) { return in_list(kKeywords, upper(word)); }

// Rebuilds the text token by token, choosing the gap before each one from its neighbours and the
// parenthesis depth. "select a from (select b from t)" becomes "SELECT a", then "FROM (SELECT b",
// then "  FROM t)" on three lines: the inner FROM stands at depth 1 and gets two blanks.
std::string format_sql(std::string_view sql) {
    const std::vector<Lexed> tokens = lex(sql);
    std::string out;
    int depth = 0;
    bool after_join_word = false;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const SqlToken& t = tokens[i].token;
        const SqlToken* prev = i > 0 ? &tokens[i - 1].token : nullptr;
        std::string text = t.text;
        const std::string up = t.kind == SqlTokenKind::Word ? upper(t.text) : std::string();
        const bool keyword = t.kind == SqlTokenKind::Word && in_list(kKeywords, up);
        // An alias after AS or a name after "." keeps its case: it is a name.
        const bool name_position = prev && ((prev->kind == SqlTokenKind::Word && upper(prev->text) == "AS") ||
                                            prev->text == ".");
        if (keyword && !name_position) text = up;

        if (prev) {
            std::string gap;
            // `depth` already counts the previous token here. A semicolon inside a quoted text
            // cannot match, because that token's text includes its quotes.
            const bool prev_statement_end = prev->text == ";" && depth == 0;
            if (prev->kind == SqlTokenKind::LineComment || prev_statement_end) {
                // The line break after a line comment is required, not layout: on the same line
                // the next token would become part of the comment.
                gap = "\n";
            } else if (prev->kind == SqlTokenKind::Punct && prev->text == "," && t.text != ")") {
                // A blank after a comma can never join two tokens.
                gap = " ";
            } else if (tokens[i].space_before) {
                // A clause word breaks the line unless it stands as a name or is the JOIN of a
                // phrase already begun, so "LEFT OUTER JOIN" stays together. LEFT and RIGHT also
                // need a word after them, which keeps the functions left(...) and right(...) in
                // their line.
                const bool clause = keyword && !name_position && in_list(kClauseWords, up) &&
                                    !(after_join_word && up == "JOIN") &&
                                    (up != "LEFT" && up != "RIGHT" ||
                                     (i + 1 < tokens.size() && tokens[i + 1].token.kind == SqlTokenKind::Word));
                if (clause) gap = "\n" + std::string(static_cast<size_t>(2 * depth), ' ');
                else if (t.text == "," || t.text == ")" || t.text == ";" || prev->text == "(") gap = "";
                else gap = " ";
            }
            out += gap;
        }
        out += text;
        if (t.kind == SqlTokenKind::Punct && t.text == "(") ++depth;
        // Stops at zero, so a stray ")" cannot make the depth negative and turn the indent's
        // size_t cast into a huge count.
        if (t.kind == SqlTokenKind::Punct && t.text == ")" && depth > 0) --depth;
        after_join_word = keyword && (up == "LEFT" || up == "RIGHT" || up == "INNER" || up == "FULL" ||
                                      up == "CROSS" || up == "OUTER");
    }
    // The last guard: the output is cut into tokens again, and if a changed gap joined, split or
    // altered any token, the input is returned as it was typed.
    if (!same_tokens(tokenize_sql(sql), tokenize_sql(out))) return std::string(sql);
    return out;
}

}  // namespace vantorix
