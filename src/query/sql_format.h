// The SQL bar's formatter for local queries: reserved words in upper case,
// runs of white space folded to one blank, the main clauses of a statement
// on lines of their own, nested parentheses indented by two spaces and one
// line break after each statement. It changes only white space and the case
// of reserved words: quoted texts, quoted identifiers and comments come out
// byte for byte, and a result whose tokens differ from the input's (reserved
// words compared without case) is refused, so the query runs as typed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vantorix {

enum class SqlTokenKind : unsigned char {
    Word,         // identifiers and reserved words
    Number,
    String,       // '...' with '' inside
    QuotedIdent,  // "..." with "" inside
    LineComment,  // -- to the end of the line
    BlockComment, // /* ... */
    Punct,
};

struct SqlToken {
    SqlTokenKind kind;
    std::string text;
    friend bool operator==(const SqlToken&, const SqlToken&) = default;
};

// The tokens of `sql` without white space; an unterminated quote or comment
// runs to the end of the text.
std::vector<SqlToken> tokenize_sql(std::string_view sql);

// Whether `word` (any case) is a reserved word the formatter upper-cases.
bool is_sql_keyword(std::string_view word);

// The formatted text, or `sql` unchanged when formatting would change
// anything but white space and reserved-word case.
std::string format_sql(std::string_view sql);

}  // namespace vantorix
