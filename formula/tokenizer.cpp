// The formula tokenizer: one pass over the bytes of the text with at most two
// bytes of look-ahead. Character classes are ASCII-only, so the scan works on
// UTF-8 bytes directly; characters outside ASCII are allowed only inside
// strings and quoted names, which are copied byte for byte.
#include "formula/tokenizer.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "sheetcore/color.h"
#include "sheetcore/value.h"

namespace formula {

namespace {

// Plain range tests do not depend on the C locale, and bytes of 0x80 and up fail them whether char
// is signed or not, so no part of a multi-byte UTF-8 character counts as a letter or digit.
bool tokenizer_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool tokenizer_is_digit(char c) { return c >= '0' && c <= '9'; }

// The UTF-8 character starting at text[i], for error messages. A malformed
// sequence stands for U+FFFD so that messages stay valid UTF-8.
std::string_view character_at(std::string_view text, std::size_t i) {
    // The UTF-8 encoding of U+FFFD. It has static storage, so the returned view stays valid after
    // the call; the other returns point into text itself.
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    unsigned char lead = static_cast<unsigned char>(text[i]);
    std::size_t len = 0;
    if (lead < 0x80) return text.substr(i, 1);
    // The lead byte fixes the length. 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could
    // only start overlong forms, and 0xF5 and up would pass U+10FFFF, so all of them end in the
    // replacement.
    if (lead >= 0xC2 && lead <= 0xDF) len = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) len = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) len = 4;
    else return kReplacement;
    // A sequence cut off by the end of the text. Past this check text[i + k] is in range for every
    // k below len.
    if (i + len > text.size()) return kReplacement;
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char c = static_cast<unsigned char>(text[i + k]);
        if ((c & 0xC0) != 0x80) return kReplacement;
    }
    // len is at least 2 here, so this byte exists. The four tests below narrow its range for the
    // lead bytes where a well-formed continuation byte is not enough.
    unsigned char second = static_cast<unsigned char>(text[i + 1]);
    // Overlong forms, surrogates and code points above U+10FFFF.
    if (lead == 0xE0 && second < 0xA0) return kReplacement;
    if (lead == 0xED && second >= 0xA0) return kReplacement;
    if (lead == 0xF0 && second < 0x90) return kReplacement;
    if (lead == 0xF4 && second >= 0x90) return kReplacement;
    return text.substr(i, len);
}

// Tokenizer errors carry only a message; the optional first field stays empty.
ParseError error(std::string message) { return ParseError{std::nullopt, std::move(message)}; }

// Reads a decimal literal (digits, at most one point, optional exponent).
// A literal too large for a double reads as infinity, one too small as zero.
double convert_decimal(std::string_view run) {
    // from_chars ignores the locale, so the decimal point is "." everywhere. It takes the forms
    // number() lets through, including "5." and ".5".
    double value = 0.0;
    auto [ptr, ec] = std::from_chars(run.data(), run.data() + run.size(), value);
    if (ec == std::errc() && ptr == run.data() + run.size()) return value;
    // Out of range: decide between overflow and underflow from the decimal
    // magnitude of the mantissa plus the exponent.
    std::size_t i = 0;
    // The power of ten of the first non-zero digit: 2 for "123.4", -3 for "0.001" (two zeros after
    // the point, then -(2 + 1)).
    long long magnitude = 0;
    bool seen_point = false;
    bool seen_nonzero = false;
    long long leading_fraction_zeros = 0;
    long long integer_digits = 0;
    for (; i < run.size() && (tokenizer_is_digit(run[i]) || run[i] == '.'); ++i) {
        char c = run[i];
        if (c == '.') {
            seen_point = true;
            continue;
        }
        if (!seen_nonzero && c == '0') {
            if (seen_point) ++leading_fraction_zeros;
            continue;
        }
        if (!seen_nonzero) {
            seen_nonzero = true;
            if (seen_point) magnitude = -(leading_fraction_zeros + 1);
        }
        // Leading zeros were skipped above, so "0012" counts two digits and gets magnitude 1.
        if (!seen_point) ++integer_digits;
    }
    // A mantissa of zeros is zero whatever its exponent says, so "0e999" must not reach the
    // overflow decision.
    if (!seen_nonzero) return 0.0;
    if (integer_digits > 0) magnitude = integer_digits - 1;
    long long exponent = 0;
    if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < run.size() && (run[i] == '+' || run[i] == '-')) negative = run[i++] == '-';
        for (; i < run.size() && tokenizer_is_digit(run[i]); ++i) {
            // Digits past this bound are read but no longer added. The exponent stays below 10^10,
            // so neither it nor the sum below can overflow a long long.
            if (exponent < 1'000'000'000) exponent = exponent * 10 + (run[i] - '0');
        }
        if (negative) exponent = -exponent;
    }
    // The sign alone decides, since only values far from 1 get here: "1e400" gives 0 + 400 and
    // infinity, "0.001e-400" gives -3 - 400 and zero.
    return magnitude + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
}

// Shortest round-trip digits of a finite non-zero |value| and the decimal
// exponent of the first digit: value = 0.d1d2... * 10^(exponent + 1).
void shortest_digits(double value, std::string& digits, int& exponent) {
    // Ample room: the shortest scientific form of a double has at most 17 significant digits
    // besides the point and the exponent.
    char buf[64];
    // Without a precision argument to_chars writes the fewest digits that read back as the same
    // double. 125 comes out as "1.25e+02", which the code below splits into digits "125" and
    // exponent 2.
    auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific);
    std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
    std::size_t e = sci.find('e');
    digits.clear();
    for (std::size_t k = 0; k < e; ++k) {
        if (sci[k] != '.') digits.push_back(sci[k]);
    }
    exponent = 0;
    // from_chars accepts a leading "-" but not a "+", so a plus sign is stepped over and a minus
    // sign is left in.
    std::from_chars(sci.data() + e + (sci[e + 1] == '+' ? 2 : 1), sci.data() + sci.size(), exponent);
}

// Places the decimal point without ever using an exponent, padding with zeros on either side.
// Digits "125" give "0.00125" for exponent -3 (point -2), "1.25" for 0, "125" for 2 and "12500"
// for 4. The sign is up to the caller, and whole numbers get no ".0".
void append_positional(std::string& out, const std::string& digits, int exponent) {
    int n = static_cast<int>(digits.size());
    int point = exponent + 1;  // digits before the decimal point
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(point - n), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out.push_back('.');
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
}

// Debug form of a number, which always shows that it is floating point: 3 prints as "3.0".
// Magnitudes from 1e-4 up to but not including 1e16 are positional, others use an exponent.
void append_number_debug(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    // signbit also sees the sign of negative zero, which prints as "-0.0". NaN has returned
    // already, so its sign is never shown.
    if (std::signbit(value)) out.push_back('-');
    if (std::isinf(value)) {
        out += "inf";
        return;
    }
    if (value == 0.0) {
        out += "0.0";
        return;
    }
    double magnitude = std::fabs(value);
    std::string digits;
    int exponent = 0;
    shortest_digits(magnitude, digits, exponent);
    if (magnitude >= 1e-4 && magnitude < 1e16) {
        std::size_t before = out.size();
        append_positional(out, digits, exponent);
        // The search starts at this number's own text, as out may already hold a point from
        // something written earlier.
        if (out.find('.', before) == std::string::npos) out += ".0";
        return;
    }
    out.push_back(digits[0]);
    if (digits.size() > 1) {
        out.push_back('.');
        out.append(digits, 1, std::string::npos);
    }
    // The exponent is written as a plain integer, without "+" or zero padding: "1e16", "2.5e-7".
    fmt::format_to(std::back_inserter(out), "e{}", exponent);
}

void append_quoted_debug(std::string& out, std::string_view text) {
    out.push_back('"');
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    fmt::format_to(std::back_inserter(out), "\\u{{{:x}}}", c);
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
}

// The reverse of Lexer::quoted: a quote inside the text is written twice, so a"b between double
// quotes becomes "a""b".
void append_doubling(std::string& out, std::string_view text, char quote) {
    out.push_back(quote);
    for (char c : text) {
        out.push_back(c);
        if (c == quote) out.push_back(quote);
    }
    out.push_back(quote);
}

// The scanner shared by both entry points. next() produces one token with
// its byte span, or reports the end of the text, or fails.
class Lexer {
public:
    // Keeps a view, not a copy, so the text must outlive the lexer.
    explicit Lexer(std::string_view text) : text_(text) {}

    // start and end describe a token only after Token. After End the token is left as the caller
    // passed it, and after Error the message is waiting in take_error().
    enum class Step { Token, End, Error };

    // Skips blanks, then lets the first byte choose the scanner. Each scanner starts with pos_ on
    // that byte and leaves it just past the token, so the span is the half-open range [start, end)
    // and excludes the blanks before it.
    Step next(Token& token, std::size_t& start, std::size_t& end) {
        const std::size_t n = text_.size();
        while (pos_ < n && (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\n')) ++pos_;
        if (pos_ >= n) return Step::End;
        start = pos_;
        char c = text_[pos_];
        Step step = Step::Token;
        switch (c) {
            case '!': punct(token, TokenKind::Bang); break;
            // Both argument separators give the same token, so the difference is lost: "1;2" is
            // written back as "1,2".
            case ',':
            case ';': punct(token, TokenKind::Comma); break;
            case ':': punct(token, TokenKind::Colon); break;
            case '+': punct(token, TokenKind::Plus); break;
            case '-': punct(token, TokenKind::Minus); break;
            case '*': punct(token, TokenKind::Star); break;
            case '/': punct(token, TokenKind::Slash); break;
            case '(': punct(token, TokenKind::LParen); break;
            case ')': punct(token, TokenKind::RParen); break;
            case '%': punct(token, TokenKind::Percent); break;
            case '&': punct(token, TokenKind::Ampersand); break;
            case '^': punct(token, TokenKind::Caret); break;
            // "=" never joins with what follows, so "==" is two tokens. "<" pairs with ">" or "=",
            // but ">" pairs only with "=", so "><" is also two tokens.
            case '=': cmp(token, 1); break;
            case '<': cmp(token, pos_ + 1 < n && (text_[pos_ + 1] == '>' || text_[pos_ + 1] == '=') ? 2 : 1); break;
            case '>': cmp(token, pos_ + 1 < n && text_[pos_ + 1] == '=' ? 2 : 1); break;
            case '"': string(token); break;
            case '\'': step = quoted_name(token); break;
            case '$': step = anchored_reference(token); break;
            case '#': step = error_literal(token); break;
            default:
                // A leading point goes to number(), so ".5" is a number while a lone "." is
                // reported there as a bad one.
                if (tokenizer_is_digit(c) || c == '.') {
                    step = number(token);
                } else if (tokenizer_is_letter(c)) {
                    step = word(token);
                } else {
                    return fail(fmt::format("Unexpected character '{}'", character_at(text_, pos_)));
                }
        }
        end = pos_;
        return step;
    }

    // Moves the message out, so call it once, after next() has returned Error.
    ParseError take_error() { return std::move(error_); }

private:
    // Stores the message and returns Error, so a scanner can leave with a single "return
    // fail(...)".
    Step fail(std::string message) {
        error_ = error(std::move(message));
        return Step::Error;
    }

    // Resets every field, not just those the new kind uses. tokenize_with_spans passes the same
    // token again after moving from it, and stale text or flags would otherwise carry over into
    // the next one.
    void set(Token& token, TokenKind kind) {
        token.kind = kind;
        token.col_abs = token.row_abs = false;
        token.number = 0.0;
        token.row = token.col = 0;
        token.text.clear();
    }

    void punct(Token& token, TokenKind kind) {
        set(token, kind);
        ++pos_;
    }

    // One token kind serves all six comparison operators; the text tells them apart.
    void cmp(Token& token, std::size_t len) {
        set(token, TokenKind::Cmp);
        token.text.assign(text_.substr(pos_, len));
        pos_ += len;
    }

    // Text between quote characters; a doubled quote stands for one quote.
    // Returns false when the text ends before the closing quote.
    bool quoted(std::string& out, char quote) {
        const std::size_t n = text_.size();
        ++pos_;  // opening quote
        for (;;) {
            // memchr jumps to the next quote, so the text between quotes is copied in whole runs
            // instead of byte by byte. At the end of the text it is not called and counts as
            // finding nothing.
            const void* hit = pos_ < n ? std::memchr(text_.data() + pos_, quote, n - pos_) : nullptr;
            if (!hit) {
                out.append(text_.substr(pos_));
                pos_ = n;
                return false;
            }
            std::size_t q = static_cast<std::size_t>(static_cast<const char*>(hit) - text_.data());
            out.append(text_.substr(pos_, q - pos_));
            // With "a""b" the first hit adds a, sees a second quote behind it, adds one quote and
            // resumes after the pair; the next hit adds b and ends the token, giving a"b. A quote
            // as the last byte of the text always closes.
            if (q + 1 < n && text_[q + 1] == quote) {
                out.push_back(quote);
                pos_ = q + 2;
                continue;
            }
            pos_ = q + 1;
            return true;
        }
    }

    void string(Token& token) {
        set(token, TokenKind::Str);
        quoted(token.text, '"');  // an unclosed string runs to the end
    }

    Step quoted_name(Token& token) {
        set(token, TokenKind::QuotedIdent);
        // Unlike a string, a quoted name has to be closed. An empty pair of quotes is accepted and
        // gives an empty name.
        if (!quoted(token.text, '\'')) return fail("Unterminated single-quoted identifier");
        return Step::Token;
    }

    // Digits at pos_ as a row number (at least one digit is there).
    Step row_number(std::uint64_t& row) {
        // Converts the 1-based number in the text to the 0-based row kept in tokens: "12" gives
        // 11. row is written only on success.
        const std::size_t n = text_.size();
        std::uint64_t value = 0;
        bool overflow = false;
        for (; pos_ < n && tokenizer_is_digit(text_[pos_]); ++pos_) {
            std::uint64_t digit = static_cast<std::uint64_t>(text_[pos_] - '0');
            // Tests before multiplying, because unsigned arithmetic would wrap silently: value *
            // 10 + digit fits exactly when value is at most (max - digit) / 10. After an overflow
            // the loop still consumes the remaining digits.
            if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
            if (!overflow) value = value * 10 + digit;
        }
        if (overflow) return fail("Bad row number");
        // Rejecting zero also keeps the subtraction below from wrapping round to the largest row.
        if (value == 0) return fail("Row numbers start at 1");
        row = value - 1;
        return Step::Token;
    }

    // Turns a failed letter lookup into a parse error that quotes the letters. col is left alone
    // on failure.
    Step column(std::string_view letters, std::uint64_t& col) {
        auto index = sheetcore::column_index_from_letters(letters);
        if (!index) return fail(fmt::format("Bad column reference '{}'", letters));
        col = *index;
        return Step::Token;
    }

    // A leading "$" can only begin a cell reference: letters, an optional second "$", then digits.
    // "$B$3" gives row 2 with both flags set. There is no fallback to a name, so any other shape
    // is an error.
    Step anchored_reference(Token& token) {
        const std::size_t n = text_.size();
        ++pos_;  // "$"
        if (pos_ >= n || !tokenizer_is_letter(text_[pos_])) {
            if (pos_ < n && tokenizer_is_digit(text_[pos_])) return fail("Bare '$1' style reference is invalid");
            return fail("Expected column letter after '$'");
        }
        std::size_t letters_start = pos_;
        while (pos_ < n && tokenizer_is_letter(text_[pos_])) ++pos_;
        std::uint64_t col = 0;
        // The parts are read into locals, and the token is filled in only once both column and row
        // are known to be good.
        if (column(text_.substr(letters_start, pos_ - letters_start), col) == Step::Error) return Step::Error;
        bool row_abs = false;
        if (pos_ < n && text_[pos_] == '$') {
            row_abs = true;
            ++pos_;
        }
        // The row is required, so a column alone such as "$A" fails here. The message depends on
        // whether a second "$" was read.
        if (pos_ >= n || !tokenizer_is_digit(text_[pos_])) {
            return fail(row_abs ? "Expected row number after '$'"
                                : "Expected row number after column in '$' reference");
        }
        std::uint64_t row = 0;
        if (row_number(row) == Step::Error) return Step::Error;
        set(token, TokenKind::CellRef);
        token.row = row;
        token.col = col;
        token.col_abs = true;
        token.row_abs = row_abs;
        return Step::Token;
    }

    // A run of digits and at most one point, then an optional exponent
    // (e or E, an optional sign, at least one digit) when the run holds a
    // digit.
    Step number(Token& token) {
        const std::size_t n = text_.size();
        std::size_t start = pos_;
        bool point = false;
        bool digit = false;
        // A second point ends the run rather than failing, so "1.2.3" reads as 1.2 followed by .3.
        for (; pos_ < n; ++pos_) {
            char c = text_[pos_];
            if (tokenizer_is_digit(c)) {
                digit = true;
            } else if (c == '.' && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (!digit) return fail(fmt::format("Bad number: {}", text_.substr(start, pos_ - start)));
        // The exponent is looked at through k first, and pos_ moves only once a digit is found.
        // "2e+3" is a single number, 2000, while in "2e" the number stops at 2 and the "e" becomes
        // the next token.
        if (pos_ < n && (text_[pos_] == 'e' || text_[pos_] == 'E')) {
            std::size_t k = pos_ + 1;
            if (k < n && (text_[k] == '+' || text_[k] == '-')) ++k;
            if (k < n && tokenizer_is_digit(text_[k])) {
                pos_ = k;
                while (pos_ < n && tokenizer_is_digit(text_[pos_])) ++pos_;
            }
        }
        set(token, TokenKind::Number);
        token.number = convert_decimal(text_.substr(start, pos_ - start));
        return Step::Token;
    }

    // Reads a name, a function name or a cell reference that starts with a letter. A run of
    // letters alone may be a column, so what follows it decides; a run holding "_" or "." is
    // always a name.
    Step word(Token& token) {
        const std::size_t n = text_.size();
        std::size_t start = pos_;
        bool all_letters = true;
        while (pos_ < n) {
            char c = text_[pos_];
            if (tokenizer_is_letter(c)) {
                ++pos_;
            } else if (c == '_') {
                all_letters = false;
                ++pos_;
            } else if (c == '.') {
                // A point belongs to the word only before a letter or "_", or as the last byte of
                // the text. "STDEV.S" is one word, but "A.5" splits into A and the number .5.
                if (pos_ + 1 == n || tokenizer_is_letter(text_[pos_ + 1]) || text_[pos_ + 1] == '_') {
                    all_letters = false;
                    ++pos_;
                } else {
                    break;
                }
            } else if (tokenizer_is_digit(c) && !all_letters) {
                ++pos_;
            } else {
                break;
            }
        }
        std::string_view word = text_.substr(start, pos_ - start);
        // Returning at the end of the text also makes the reads of text_[pos_] below valid.
        if (!all_letters || pos_ == n) return ident(token, word);
        // A relative column with an absolute row, as in "B$3". If no digit follows the "$", the
        // word becomes a name and the "$" starts the next token.
        if (text_[pos_] == '$' && pos_ + 1 < n && tokenizer_is_digit(text_[pos_ + 1])) {
            ++pos_;
            std::uint64_t row = 0;
            std::uint64_t col = 0;
            // The row is read before the column is checked, so when both are bad the row error is
            // the one reported.
            if (row_number(row) == Step::Error || column(word, col) == Step::Error) return Step::Error;
            set(token, TokenKind::CellRef);
            token.row = row;
            token.col = col;
            token.row_abs = true;
            return Step::Token;
        }
        if (tokenizer_is_digit(text_[pos_])) {
            std::size_t digits_start = pos_;
            std::size_t k = pos_;
            while (k < n && tokenizer_is_digit(text_[k])) ++k;
            // Letters and digits directly before "(" or "!" are a function or sheet name: "LOG10("
            // gives the name LOG10, but "LOG10+1" starts with a cell reference. A blank in between
            // also makes it a reference, which needs_blank_between relies on.
            if (k < n && (text_[k] == '(' || text_[k] == '!')) {
                pos_ = k;
                return ident(token, text_.substr(start, k - start));
            }
            // Letters, digits and "_" on to a "!": a sheet's name that is no
            // cell reference ("rows100k!E2", as a tab named from a file).
            std::size_t m = k;
            while (m < n && (tokenizer_is_letter(text_[m]) || tokenizer_is_digit(text_[m]) || text_[m] == '_')) ++m;
            if (m > k && m < n && text_[m] == '!') {
                pos_ = m;
                return ident(token, text_.substr(start, m - start));
            }
            // Neither look-ahead found a name, so the digits are a row after all: "B12" gives row
            // 11 with both flags clear.
            pos_ = digits_start;
            std::uint64_t row = 0;
            std::uint64_t col = 0;
            if (row_number(row) == Step::Error || column(word, col) == Step::Error) return Step::Error;
            set(token, TokenKind::CellRef);
            token.row = row;
            token.col = col;
            return Step::Token;
        }
        return ident(token, word);
    }

    // An error value written into a formula ("=#REF!+B1", as a deleted
    // reference leaves it): an Ident token holding the literal's own spelling.
    Step error_literal(Token& token) {
        // The match ignores case but the token takes the literal's own spelling, so "#ref!" comes
        // back as "#REF!". The two have the same length, so the size also advances pos_ correctly.
        auto literal = error_literal_at(text_, pos_);
        if (!literal) return fail(fmt::format("Unexpected character '{}'", character_at(text_, pos_)));
        pos_ += literal->size();
        return ident(token, *literal);
    }

    Step ident(Token& token, std::string_view text) {
        set(token, TokenKind::Ident);
        token.text.assign(text);
        return Step::Token;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // Meaningful only after next() has returned Error.
    ParseError error_;
};

}  // namespace

// Finds the longest error literal that starts at text[i], ignoring ASCII case in the text. i must
// not exceed text.size(), or the subtraction of the two would wrap.
std::optional<std::string_view> error_literal_at(std::string_view text, std::size_t i) {
    std::optional<std::string_view> best;
    // Codes are tried from 0 until one is unknown, so they have to be contiguous: a literal behind
    // a gap would never be found.
    for (std::uint8_t code = 0;; ++code) {
        auto error = sheetcore::CellError::from_code(code);
        if (!error) break;
        if (*error == sheetcore::CellError::Other) continue;
        std::string_view e = error->literal();
        // Skips literals that do not fit in the rest of the text or cannot beat the current match.
        // Preferring the longer one keeps a literal that is a prefix of another from cutting it
        // short.
        if (text.size() - i < e.size() || (best && best->size() >= e.size())) continue;
        bool same = true;
        for (std::size_t k = 0; k < e.size() && same; ++k) {
            char c = text[i + k];
            // Only the text is folded to upper case; the literal is compared exactly as spelled.
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
            same = c == e[k];
        }
        if (same) best = e;
    }
    return best;
}

const char* token_kind_name(TokenKind kind) {
    switch (kind) {
        case TokenKind::Number: return "Number";
        case TokenKind::Str: return "Str";
        case TokenKind::CellRef: return "CellRef";
        case TokenKind::Ident: return "Ident";
        case TokenKind::QuotedIdent: return "QuotedIdent";
        case TokenKind::Bang: return "Bang";
        case TokenKind::Colon: return "Colon";
        case TokenKind::Comma: return "Comma";
        case TokenKind::Plus: return "Plus";
        case TokenKind::Minus: return "Minus";
        case TokenKind::Star: return "Star";
        case TokenKind::Slash: return "Slash";
        case TokenKind::LParen: return "LParen";
        case TokenKind::RParen: return "RParen";
        case TokenKind::Percent: return "Percent";
        case TokenKind::Ampersand: return "Ampersand";
        case TokenKind::Caret: return "Caret";
        case TokenKind::Cmp: return "Cmp";
    }
    // Reached only by a value that has no case above.
    return "?";
}

Token Token::make_number(double value) {
    Token t;
    t.kind = TokenKind::Number;
    t.number = value;
    return t;
}

Token Token::make_str(std::string text) {
    Token t;
    t.kind = TokenKind::Str;
    t.text = std::move(text);
    return t;
}

// row is 0-based, as append_token_text adds 1 when writing it. Mind the order: row comes before
// col, but the column's flag comes before the row's.
Token Token::make_cell_ref(std::uint64_t row, std::uint64_t col, bool col_abs, bool row_abs) {
    Token t;
    t.kind = TokenKind::CellRef;
    t.row = row;
    t.col = col;
    t.col_abs = col_abs;
    t.row_abs = row_abs;
    return t;
}

Token Token::make_ident(std::string text) {
    Token t;
    t.kind = TokenKind::Ident;
    t.text = std::move(text);
    return t;
}

Token Token::make_quoted_ident(std::string text) {
    Token t;
    t.kind = TokenKind::QuotedIdent;
    t.text = std::move(text);
    return t;
}

// op is stored unchecked and written back verbatim, so it should be an operator the lexer
// produces, such as "<=".
Token Token::make_cmp(std::string op) {
    Token t;
    t.kind = TokenKind::Cmp;
    t.text = std::move(op);
    return t;
}

// For kinds that carry no value, such as Plus or Bang.
Token Token::make(TokenKind kind) {
    Token t;
    t.kind = kind;
    return t;
}

// Compares only the fields that the kind uses, so leftovers in other fields do not make two tokens
// differ. Spans are not part of a token and play no role.
bool operator==(const Token& a, const Token& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case TokenKind::Number:
            // Literals never read as NaN; compare bit patterns so that the
            // comparison is total anyway.
            return a.number == b.number || (std::isnan(a.number) && std::isnan(b.number));
        case TokenKind::CellRef:
            return a.row == b.row && a.col == b.col && a.col_abs == b.col_abs && a.row_abs == b.row_abs;
        case TokenKind::Str:
        case TokenKind::Ident:
        case TokenKind::QuotedIdent:
        case TokenKind::Cmp:
            return a.text == b.text;
        // Punctuation carries no value, so equal kinds are enough.
        default:
            return true;
    }
}

// Fills a vector the caller can reuse from one formula to the next. On failure it returns false,
// sets error and leaves the tokens read before the bad spot in the list; on success error is not
// touched.
bool tokenize_into(std::string_view text, std::vector<Token>& tokens, ParseError& error) {
    tokens.clear();
    Lexer lexer(text);
    std::size_t start = 0;
    std::size_t end = 0;
    for (;;) {
        // Tokens are scanned in place at the end of the list.
        Token& token = tokens.emplace_back();
        switch (lexer.next(token, start, end)) {
            case Lexer::Step::Token: break;
            // The entry added for this round was never filled, so it has to go before returning,
            // here and on an error.
            case Lexer::Step::End: tokens.pop_back(); return true;
            case Lexer::Step::Error:
                tokens.pop_back();
                error = lexer.take_error();
                return false;
        }
    }
}

ParseResult<std::vector<Token>> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    // Formulas average a token per three or four bytes.
    tokens.reserve(text.size() / 3 + 2);
    ParseError error;
    // On an error the tokens read so far are dropped, unlike in tokenize_into.
    if (!tokenize_into(text, tokens, error)) return error;
    return tokens;
}

ParseResult<std::vector<SpannedToken>> tokenize_with_spans(std::string_view text) {
    std::vector<SpannedToken> tokens;
    tokens.reserve(text.size() / 3 + 2);
    Lexer lexer(text);
    // One object serves every round. Its token is moved into the list and then reset by the
    // lexer's set() when the next one is scanned.
    SpannedToken spanned;
    for (;;) {
        switch (lexer.next(spanned.token, spanned.start, spanned.end)) {
            case Lexer::Step::Token: tokens.push_back(std::move(spanned)); break;
            case Lexer::Step::End: return tokens;
            case Lexer::Step::Error: return lexer.take_error();
        }
    }
}

// Writes a number as a literal without ever using an exponent. Whole numbers below integer_limit
// print in full; the rest print their shortest round-trip digits, padded with zeros where needed.
// The limit must not exceed 2^64, or the integer cast below would be undefined.
std::string number_literal_text(double value, double integer_limit, std::string_view nan_text) {
    std::string out;
    if (std::isnan(value)) return std::string(nan_text);
    // Negative zero is written without its sign, as plain "0".
    if (std::signbit(value) && value != 0.0) out.push_back('-');
    double magnitude = std::fabs(value);
    if (std::isinf(magnitude)) {
        // 10^309 is the shortest power of ten that reads as infinity.
        out.push_back('1');
        // 310 characters in all. convert_decimal finds a magnitude of 309 for them and returns
        // infinity, so the value survives being written and read again.
        out.append(309, '0');
        return out;
    }
    if (magnitude < integer_limit && magnitude == std::floor(magnitude)) {
        fmt::format_to(std::back_inserter(out), "{}", static_cast<std::uint64_t>(magnitude));
        return out;
    }
    std::string digits;
    int exponent = 0;
    shortest_digits(magnitude, digits, exponent);
    append_positional(out, digits, exponent);
    return out;
}

// Writes one token in a form the lexer reads back, normalised along the way: every separator
// becomes ",", and a string that was never closed gets its closing quote.
void append_token_text(std::string& out, const Token& token) {
    switch (token.kind) {
        // A NaN has no numeric literal, so it is written as an error value, which reads back as an
        // Ident rather than a Number.
        case TokenKind::Number: out += number_literal_text(token.number, 1e15, "#NUM!"); break;
        case TokenKind::Str: append_doubling(out, token.text, '"'); break;
        case TokenKind::CellRef:
            if (token.col_abs) out.push_back('$');
            out += sheetcore::column_letters(token.col);
            if (token.row_abs) out.push_back('$');
            // row + 1 never overflows: rows come from row numbers >= 1.
            fmt::format_to(std::back_inserter(out), "{}", token.row + 1);
            break;
        case TokenKind::Ident:
        case TokenKind::Cmp: out += token.text; break;
        case TokenKind::QuotedIdent: append_doubling(out, token.text, '\''); break;
        case TokenKind::Bang: out.push_back('!'); break;
        case TokenKind::Colon: out.push_back(':'); break;
        case TokenKind::Comma: out.push_back(','); break;
        case TokenKind::Plus: out.push_back('+'); break;
        case TokenKind::Minus: out.push_back('-'); break;
        case TokenKind::Star: out.push_back('*'); break;
        case TokenKind::Slash: out.push_back('/'); break;
        case TokenKind::LParen: out.push_back('('); break;
        case TokenKind::RParen: out.push_back(')'); break;
        case TokenKind::Percent: out.push_back('%'); break;
        case TokenKind::Ampersand: out.push_back('&'); break;
        case TokenKind::Caret: out.push_back('^'); break;
    }
}

// Tells whether two neighbouring tokens would read differently if written without a gap. The name
// A and the number 5 would become the cell A5, a reference LOG10 before "(" a function name, "<"
// and ">" the single operator "<>", and two adjacent strings one string with a doubled quote
// inside.
bool needs_blank_between(TokenKind prev, char prev_last, TokenKind next, char next_first) {
    // "." and "$" count as well, since they occur inside numbers, names and references.
    auto word_char = [](char c) { return tokenizer_is_letter(c) || tokenizer_is_digit(c) || c == '_' || c == '.' || c == '$'; };
    return (word_char(prev_last) && word_char(next_first)) ||
           (prev == TokenKind::CellRef && (next == TokenKind::LParen || next == TokenKind::Bang)) ||
           (prev == TokenKind::Cmp && next == TokenKind::Cmp) ||
           (prev == TokenKind::Str && next == TokenKind::Str) ||
           (prev == TokenKind::QuotedIdent && next == TokenKind::QuotedIdent);
}

// Rebuilds formula text with blanks only where leaving them out would change the tokens, so the
// original spacing is not kept: "A1 ; 2" becomes "A1,2".
std::string tokens_to_text(const std::vector<Token>& tokens) {
    std::string out;
    std::string piece;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // Each token is written to a scratch string first, because its first character is needed
        // to decide on the blank before it is appended.
        piece.clear();
        append_token_text(piece, tokens[i]);
        if (i > 0 && !out.empty() && needs_blank_between(tokens[i - 1].kind, out.back(), tokens[i].kind, piece.front())) {
            out.push_back(' ');
        }
        out += piece;
    }
    return out;
}

std::string token_to_text(const Token& token) {
    std::string out;
    append_token_text(out, token);
    return out;
}

// Gives the kind's name, followed by the value for kinds that have one: Number(1.0), Ident("SUM"),
// or just Plus.
std::string token_debug_text(const Token& token) {
    std::string out = token_kind_name(token.kind);
    switch (token.kind) {
        case TokenKind::Number:
            out.push_back('(');
            append_number_debug(out, token.number);
            out.push_back(')');
            break;
        case TokenKind::Str:
        case TokenKind::Ident:
        case TokenKind::QuotedIdent:
        case TokenKind::Cmp:
            out.push_back('(');
            append_quoted_debug(out, token.text);
            out.push_back(')');
            break;
        case TokenKind::CellRef:
            // Row and column print as stored, so the row is one less than in the formula. The
            // flags follow as true or false, the column's first.
            fmt::format_to(std::back_inserter(out), "({}, {}, {}, {})", token.row, token.col,
                           token.col_abs, token.row_abs);
            break;
        default: break;
    }
    return out;
}

// Accepts a null pointer for "no token", so callers can print an absent token without a check of
// their own.
std::string token_debug_text(const Token* token) {
    if (!token) return "None";
    return "Some(" + token_debug_text(*token) + ")";
}

// The same conversion and message as Lexer::column, for callers that have the letters without a
// formula around them.
ParseResult<std::uint64_t> column_letters_to_index(std::string_view letters) {
    auto index = sheetcore::column_index_from_letters(letters);
    if (!index) return error(fmt::format("Bad column reference '{}'", letters));
    return static_cast<std::uint64_t>(*index);
}

}  // namespace formula
