// Lexical analysis of formula text: the token kinds of the formula language,
// the two tokenizer entry points (plain and with byte spans), the writer that
// turns one token back into formula text, and the error type that the
// tokenizer and the parser share.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "platform/core/result.h"

namespace formula {

// Why a formula text could not be tokenized or parsed. The tokenizer and the
// parser tell every failure by its message alone; position stays empty.
struct ParseError {
    std::optional<std::uint64_t> position;
    std::string message;

    friend bool operator==(const ParseError&, const ParseError&) = default;
};

// A value of the formula front end, or the ParseError saying why there is
// none.
template <class T>
using ParseResult = platform::Result<T, ParseError>;

// Token kinds; the numbering is fixed and the names appear in error messages.
enum class TokenKind : std::uint8_t {
    Number = 0,       // number: the literal's value
    Str = 1,          // text: the string without its quotes
    CellRef = 2,      // row, col, col_abs, row_abs
    Ident = 3,        // text as typed
    QuotedIdent = 4,  // text: the name without its quotes
    Bang = 5,         // !
    Colon = 6,        // :
    Comma = 7,        // , and ;
    Plus = 8,
    Minus = 9,
    Star = 10,
    Slash = 11,
    LParen = 12,
    RParen = 13,
    Percent = 14,
    Ampersand = 15,
    Caret = 16,
    Cmp = 17,  // text: one of = <> < <= > >=
};

// The variant name of a kind: "Number", "CellRef", "RParen", ...
const char* token_kind_name(TokenKind kind);

// One token. Only the fields of its kind are meaningful; the others keep
// their defaults so that two equal tokens compare equal.
struct Token {
    TokenKind kind = TokenKind::Number;
    bool col_abs = false;  // CellRef: "$" before the column letters
    bool row_abs = false;  // CellRef: "$" before the row number
    double number = 0.0;   // Number
    std::uint64_t row = 0; // CellRef, zero-based (A1 is row 0)
    std::uint64_t col = 0; // CellRef, zero-based (A1 is column 0)
    std::string text;      // Str, Ident, QuotedIdent, Cmp

    static Token make_number(double value);
    static Token make_str(std::string text);
    static Token make_cell_ref(std::uint64_t row, std::uint64_t col, bool col_abs, bool row_abs);
    static Token make_ident(std::string text);
    static Token make_quoted_ident(std::string text);
    static Token make_cmp(std::string op);
    // A token without payload (Bang ... Caret).
    static Token make(TokenKind kind);

    bool is(TokenKind k) const { return kind == k; }

    friend bool operator==(const Token& a, const Token& b);
};

// A token and the byte range [start, end) of the text it came from.
struct SpannedToken {
    Token token;
    std::size_t start = 0;
    std::size_t end = 0;

    friend bool operator==(const SpannedToken&, const SpannedToken&) = default;
};

// The tokens of a formula text (without its leading "="), in text order; an
// empty or all-blank text gives an empty list. The first lexical error stops.
ParseResult<std::vector<Token>> tokenize(std::string_view text);

// As tokenize, into a list the caller keeps (its capacity is reused);
// returns false and sets error on failure.
bool tokenize_into(std::string_view text, std::vector<Token>& tokens, ParseError& error);

// As tokenize, with the UTF-8 byte span of every token.
ParseResult<std::vector<SpannedToken>> tokenize_with_spans(std::string_view text);

// One token as formula text: numbers in their shortest positional form,
// strings and quoted names quoted with their quotes doubled, references with
// their anchors. Never fails.
std::string token_to_text(const Token& token);
void append_token_text(std::string& out, const Token& token);

// Whether two neighbouring tokens, written as prev_last (the last character
// of the previous token's text) and next_first, need a blank between them to
// read back as the same two tokens: 1 and E5 would read as the number 1E5,
// LOG10 and "(" as a call of LOG10, two strings as one with a quote inside.
bool needs_blank_between(TokenKind prev, char prev_last, TokenKind next, char next_first);

// Tokens written back as formula text, without blanks except where
// needs_blank_between asks for one. Tokenizing the result gives the tokens.
std::string tokens_to_text(const std::vector<Token>& tokens);

// The error literal ("#REF!", "#N/A", ...) that starts at byte i of text,
// matched without regard to case and returned in its own spelling; none
// when no literal starts there. "#ERROR!" is shown but never read.
std::optional<std::string_view> error_literal_at(std::string_view text, std::size_t i);

// A token in the form error messages show it: RParen, Number(2.0),
// Ident("SUM"), CellRef(0, 1, false, true).
std::string token_debug_text(const Token& token);
// "Some(<debug text>)" for a token, "None" for none.
std::string token_debug_text(const Token* token);

// Column letters (either case) to a zero-based index, or the error
// "Bad column reference '<letters>'".
ParseResult<std::uint64_t> column_letters_to_index(std::string_view letters);

// Number texts of the formula language, shared by the token and tree writers.
// Positional decimal, never an exponent: integral values below
// integer_limit in full, anything else in the shortest form that reads back
// as the same double. An infinity comes out as a literal that overflows to
// it when read back; NaN has no literal and gives nan_text.
std::string number_literal_text(double value, double integer_limit, std::string_view nan_text);

}  // namespace formula
