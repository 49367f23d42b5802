// Recursive descent over the token list. Recursion only happens through a
// product operand, a unary sign or an exponent, and each of those raises the
// nesting depth, so the C++ stack used is bounded by kMaxNestingDepth.
// Loops build left-leaning chains (1+2+3...) without recursion.
#include "formula/parser.h"

#include "sheetcore/ascii.h"

#include <fmt/format.h>

namespace formula {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool all_letters(std::string_view s) {
    // An empty text is no column name, although the loop alone would accept it.
    if (s.empty()) return false;
    for (char c : s) {
        if (!is_letter(c)) return false;
    }
    return true;
}

// Case-insensitive (ASCII) comparison with an upper-case word.
bool equals_upper(std::string_view text, std::string_view upper) {
    // Only text is folded to upper case; the second argument must already be upper case or nothing
    // matches.
    if (text.size() != upper.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (sheetcore::ascii_upper(text[i]) != upper[i]) return false;
    }
    return true;
}

CellRange normalised(const Token& a, const Token& b) {
    // Orders the corners and drops the "$" anchors, which ranges do not keep: $B$3:A1 becomes the
    // rectangle of A1:B3.
    return CellRange{std::min(a.row, b.row), std::min(a.col, b.col), std::max(a.row, b.row),
                     std::max(a.col, b.col)};
}

// Every parsing function returns its node boxed (empty after a failure), so
// that handing a subtree up the precedence levels moves one pointer.
using Node = Box<Expr>;

// One method per precedence level, from loosest to tightest: comparison, concat, additive,
// multiplicative, operand, unary, power, primary. Each starts at pos_, consumes the tokens it uses
// and returns a Box. After a failure that Box is empty, so a caller must check failed_ before it
// uses a subtree. A Parser serves for one run, because it moves the texts out of the tokens.
class Parser {
public:
    explicit Parser(std::vector<Token>& tokens) : tokens_(tokens) {}

    ParseResult<Expr> run() {
        if (tokens_.empty()) return ParseError{std::nullopt, "Empty formula"};
        Node e = comparison();
        // A complete expression followed by further tokens is an error: in "1 2" the second number
        // is reported.
        if (!failed_ && pos_ < tokens_.size()) unexpected(&tokens_[pos_]);
        if (failed_) return std::move(error_);
        return std::move(*e);
    }

private:
    // Returns null past the end. The token list neither grows nor shrinks while parsing, so the
    // pointer stays valid when pos_ advances, though the token's text may have been moved out by
    // then.
    const Token* peek(std::size_t ahead = 0) const {
        std::size_t i = pos_ + ahead;
        return i < tokens_.size() ? &tokens_[i] : nullptr;
    }

    bool at(TokenKind kind, std::size_t ahead = 0) const {
        const Token* t = peek(ahead);
        return t && t->kind == kind;
    }

    // Whether the token at ahead is an error literal ("#REF!").
    bool is_error_literal(std::size_t ahead) const {
        const Token* t = peek(ahead);
        return t && t->kind == TokenKind::Ident && !t->text.empty() && t->text.front() == '#';
    }

    // True when the token after a candidate range argument ends the
    // argument: ")", "," or the end of the tokens.
    bool ends_argument(std::size_t ahead) const {
        const Token* t = peek(ahead);
        return !t || t->kind == TokenKind::RParen || t->kind == TokenKind::Comma;
    }

    // Only the first failure is kept, so the message names the original problem and not a
    // follow-up met while unwinding. The empty Node lets callers write return fail(...).
    Node fail(std::string message) {
        if (!failed_) {
            failed_ = true;
            error_ = ParseError{std::nullopt, std::move(message)};
        }
        return Node();
    }

    Node unexpected(const Token* token) { return fail("Unexpected token: " + token_debug_text(token)); }

    template <class A>
    static Node node(A&& alternative) {
        return Node(new Expr(std::forward<A>(alternative)));
    }

    // When the limit is reached the depth stays unchanged, so a caller that gets false must return
    // without calling leave(). After true, leave() has to follow, even when the nested parse
    // failed.
    bool enter() {
        if (depth_ + 1 > kMaxNestingDepth) {
            fail("Formula nesting too deep");
            return false;
        }
        ++depth_;
        return true;
    }

    void leave() { --depth_; }

    Node comparison() {
        Node lhs = concat();
        if (failed_) return Node();
        // An if and not a loop: comparisons do not chain. In 1=2=3 the second "=" stays unread and
        // is reported by whoever expected the expression to end there.
        if (at(TokenKind::Cmp)) {
            std::string op = std::move(tokens_[pos_++].text);
            Node rhs = concat();
            if (failed_) return Node();
            return node(Expr::Compare{std::move(op), std::move(lhs), std::move(rhs)});
        }
        return lhs;
    }

    Node concat() {
        Node lhs = additive();
        while (!failed_ && at(TokenKind::Ampersand)) {
            ++pos_;
            Node rhs = additive();
            if (failed_) return Node();
            // The tree so far becomes the left child, so a&b&c is read as (a&b)&c.
            lhs = node(Expr::Binary{'&', std::move(lhs), std::move(rhs)});
        }
        if (failed_) return Node();
        return lhs;
    }

    Node additive() {
        Node lhs = multiplicative();
        // Left-associative, as subtraction needs: 1-2-3 is built as (1-2)-3.
        while (!failed_ && (at(TokenKind::Plus) || at(TokenKind::Minus))) {
            char op = tokens_[pos_++].kind == TokenKind::Plus ? '+' : '-';
            Node rhs = multiplicative();
            if (failed_) return Node();
            lhs = node(Expr::Binary{op, std::move(lhs), std::move(rhs)});
        }
        if (failed_) return Node();
        return lhs;
    }

    Node multiplicative() {
        Node lhs = operand();
        while (!failed_ && (at(TokenKind::Star) || at(TokenKind::Slash))) {
            char op = tokens_[pos_++].kind == TokenKind::Star ? '*' : '/';
            Node rhs = operand();
            if (failed_) return Node();
            lhs = node(Expr::Binary{op, std::move(lhs), std::move(rhs)});
        }
        if (failed_) return Node();
        return lhs;
    }

    // One operand of the multiplicative level, one nesting level deeper.
    Node operand() {
        // Parentheses and call arguments come back through here, so each "(" around an expression
        // costs one level: the 1 in ((1)) is parsed at depth 3. Neighbouring operands do not add
        // up, since each leaves before the next enters; 1+2+3 stays at depth 1.
        if (!enter()) return Node();
        Node e = unary();
        leave();
        return e;
    }

    Node unary() {
        if (at(TokenKind::Plus) || at(TokenKind::Minus)) {
            // A plus sign leaves no node, so +A1 gives the same tree as A1. Signs nest by
            // recursion, hence the enter() for each one. The sign binds looser than "^": -2^2 is
            // the negation of 2^2.
            bool negate = tokens_[pos_++].kind == TokenKind::Minus;
            if (!enter()) return Node();
            Node e = unary();
            leave();
            if (failed_) return Node();
            if (negate) return node(Expr::Neg{std::move(e)});
            return e;
        }
        return power();
    }

    Node power() {
        Node base = primary();
        if (failed_) return Node();
        // At most one "%" is taken, and before the "^": 50%^2 squares 50%, while in 5%% the second
        // sign is an unexpected token.
        if (at(TokenKind::Percent)) {
            ++pos_;
            base = node(Expr::Percent{std::move(base)});
        }
        if (at(TokenKind::Caret)) {
            ++pos_;
            if (!enter()) return Node();
            // Reading the exponent with unary() allows a sign, as in 2^-1, and makes "^"
            // right-associative: 2^3^2 becomes 2^(3^2).
            Node exponent = unary();
            leave();
            if (failed_) return Node();
            return node(Expr::Binary{'^', std::move(base), std::move(exponent)});
        }
        return base;
    }

    Node primary() {
        const Token* t = peek();
        if (!t) return unexpected(nullptr);
        switch (t->kind) {
            case TokenKind::Number: ++pos_; return node(Expr::Number{t->number});
            case TokenKind::Str: ++pos_; return node(Expr::Str{std::move(tokens_[pos_ - 1].text)});
            case TokenKind::CellRef:
                // Both corners must be there before anything is consumed. Otherwise A1 is read as
                // a single cell and the ":" is left for the caller to reject.
                if (at(TokenKind::Colon, 1) && at(TokenKind::CellRef, 2)) {
                    CellRange r = normalised(*t, *peek(2));
                    pos_ += 3;
                    return node(r);
                }
                if (at(TokenKind::Colon, 1) && is_error_literal(2)) {
                    pos_ += 3;
                    // A range whose second corner is deleted becomes the error literal itself.
                    // pos_ has already passed three tokens, so pos_ - 1 is that literal.
                    return node(Expr::Name{std::move(tokens_[pos_ - 1].text)});
                }
                ++pos_;
                return node(Expr::CellRef{t->row, t->col, t->col_abs, t->row_abs});
            case TokenKind::Ident: return identifier();
            case TokenKind::QuotedIdent: {
                if (!at(TokenKind::Bang, 1)) {
                    return fail(fmt::format("Quoted identifier '{}' must be followed by '!'", t->text));
                }
                std::string sheet = std::move(tokens_[pos_].text);
                pos_ += 2;
                return sheet_reference(std::move(sheet), true);
            }
            case TokenKind::LParen: {
                ++pos_;
                // Starts again at the loosest level. Parentheses leave no node in the tree, but
                // they do matter around a call argument: F((A1:B2)) passes an expression holding a
                // range, F(A1:B2) a range argument.
                Node e = comparison();
                if (failed_) return Node();
                if (!expect_rparen()) return Node();
                return e;
            }
            default: return unexpected(t);
        }
    }

    // The column of an all-letter identifier, if it names one.
    static std::optional<std::uint64_t> column_of(const Token* t) {
        if (!t || t->kind != TokenKind::Ident || !all_letters(t->text)) return std::nullopt;
        auto col = column_letters_to_index(t->text);
        if (!col) return std::nullopt;
        return *col;
    }

    // An all-letter identifier, ":" and an all-letter identifier naming the
    // same column, starting ahead tokens from the position.
    std::optional<std::uint64_t> whole_column(std::size_t ahead) const {
        // Nothing is consumed here; on success callers skip the three tokens themselves. A:A gives
        // column 0, while A:B gives nothing because the two columns differ.
        if (!at(TokenKind::Colon, ahead + 1)) return std::nullopt;
        auto first = column_of(peek(ahead));
        if (!first) return std::nullopt;
        auto second = column_of(peek(ahead + 2));
        if (!second || *second != *first) return std::nullopt;
        return first;
    }

    // The order of the tests decides what a word means. A whole column and a sheet name come
    // before TRUE and FALSE, so TRUE!A1 is a cell on a sheet called TRUE. Parameters come last, so
    // a parameter name followed by "(" is read as a call.
    Node identifier() {
        const Token& t = tokens_[pos_];
        if (!t.text.empty() && t.text.front() == '#') {
            // An error literal: a name no binding holds, which evaluates
            // to that error. A range with a deleted corner ("#REF!:A9",
            // "A1:#REF!" is caught by the range reader) is that error too.
            std::string literal = std::move(tokens_[pos_].text);
            ++pos_;
            if (at(TokenKind::Colon, 0) && (at(TokenKind::CellRef, 1) || is_error_literal(1))) pos_ += 2;
            return node(Expr::Name{std::move(literal)});
        }
        if (auto col = whole_column(0)) {
            pos_ += 3;
            return node(Expr::Column{*col});
        }
        if (at(TokenKind::Bang, 1)) {
            std::string sheet = std::move(tokens_[pos_].text);
            pos_ += 2;
            return sheet_reference(std::move(sheet), false);
        }
        if (equals_upper(t.text, "TRUE") || equals_upper(t.text, "FALSE")) {
            ++pos_;
            return node(Expr::Bool{equals_upper(t.text, "TRUE")});
        }
        if (at(TokenKind::LParen, 1)) {
            std::string name = std::move(tokens_[pos_].text);
            pos_ += 2;
            // LAMBDA is recognised in any letter case and parsed apart, because its parameters
            // must be known before its body is read.
            if (equals_upper(name, "LAMBDA")) return lambda();
            return call(std::move(name));
        }
        // Parameters of enclosing lambdas count as well. The node keeps only the text as typed, so
        // it makes no difference here which scope matched.
        for (const auto& scope : scopes_) {
            for (const auto& param : scope) {
                if (equals_upper(t.text, param)) {
                    ++pos_;
                    return node(Expr::Name{std::move(tokens_[pos_ - 1].text)});
                }
            }
        }
        return fail(fmt::format("Unknown identifier '{}' (not a function)", t.text));
    }

    // After "name!": a cell, a range of two cells, or a whole column.
    Node sheet_reference(std::string sheet, bool quoted) {
        if (auto col = whole_column(0)) {
            pos_ += 3;
            // The column becomes a range over rows 0 to kSheetColumnLastRow, the form
            // is_sheet_column recognises. Sheet2!B:B has col0 and col1 equal to 1.
            return node(Expr::SheetRange{std::move(sheet), 0, *col, kSheetColumnLastRow, *col});
        }
        // A reference into another sheet's deleted part ("Sheet2!#REF!",
        // "Sheet2!#REF!:#REF!", "Sheet2!A1:#REF!") is that error.
        if (is_error_literal(0)) {
            std::string literal = std::move(tokens_[pos_].text);
            ++pos_;
            if (at(TokenKind::Colon, 0) && (at(TokenKind::CellRef, 1) || is_error_literal(1))) pos_ += 2;
            return node(Expr::Name{std::move(literal)});
        }
        const Token* t = peek();
        // This has to come before the plain cell case, which would take A1 alone and leave
        // ":#REF!" unread.
        if (t && t->kind == TokenKind::CellRef && at(TokenKind::Colon, 1) && is_error_literal(2)) {
            pos_ += 3;
            return node(Expr::Name{std::move(tokens_[pos_ - 1].text)});
        }
        if (!t || t->kind != TokenKind::CellRef) {
            return fail(quoted ? fmt::format("Expected cell reference after '{}'!", sheet)
                               : fmt::format("Expected cell reference after '{}!'", sheet));
        }
        if (at(TokenKind::Colon, 1) && at(TokenKind::CellRef, 2)) {
            CellRange r = normalised(*t, *peek(2));
            pos_ += 3;
            // Anchors are lost for a range, but the single cell below keeps them.
            return node(Expr::SheetRange{std::move(sheet), r.row0, r.col0, r.row1, r.col1});
        }
        ++pos_;
        return node(Expr::SheetCell{std::move(sheet), t->row, t->col, t->col_abs, t->row_abs});
    }

    bool expect_rparen() {
        const Token* t = peek();
        if (t && t->kind == TokenKind::RParen) {
            ++pos_;
            return true;
        }
        fail("Expected ')', got " + token_debug_text(t));
        return false;
    }

    // After "name(".
    Node call(std::string name) {
        Expr::Call call{std::move(name), {}};
        // Handled before the loop, which demands at least one argument: F() is a call with no
        // arguments.
        if (at(TokenKind::RParen)) {
            ++pos_;
            return node(std::move(call));
        }
        for (;;) {
            argument(call.args);
            if (failed_) return Node();
            if (!at(TokenKind::Comma)) break;
            // After a comma only ")" may follow without an argument, so F(1,) has one argument. In
            // F(1,,2) the second comma reaches primary() and is an unexpected token.
            ++pos_;
            if (at(TokenKind::RParen)) break;  // a trailing comma adds nothing
        }
        if (!expect_rparen()) return Node();
        return node(std::move(call));
    }

    // Tries the range forms first, by lookahead alone, and falls back to an ordinary expression.
    // Appends exactly one argument on success and none on failure.
    void argument(std::vector<CallArg>& args) {
        const Token* t = peek();
        if (t && (t->kind == TokenKind::Ident || t->kind == TokenKind::QuotedIdent) &&
            at(TokenKind::Bang, 1) && at(TokenKind::CellRef, 2) && at(TokenKind::Colon, 3) &&
            at(TokenKind::CellRef, 4)) {
            CellRange r = normalised(*peek(2), *peek(4));
            args.emplace_back(CallArg::SheetRange{std::move(tokens_[pos_].text), r.row0, r.col0, r.row1, r.col1});
            pos_ += 5;
            return;
        }
        if (t && (t->kind == TokenKind::Ident || t->kind == TokenKind::QuotedIdent) && at(TokenKind::Bang, 1)) {
            // The column starts two tokens in, after the name and "!", and takes three, so token 5
            // must end the argument. If an operator follows, the column is an operand and is left
            // to comparison().
            if (auto col = whole_column(2); col && ends_argument(5)) {
                args.emplace_back(CallArg::SheetRange{std::move(tokens_[pos_].text), 0, *col, kSheetColumnLastRow, *col});
                pos_ += 5;
                return;
            }
        }
        if (auto col = whole_column(0); col && ends_argument(3)) {
            args.emplace_back(CallArg::Column{*col});
            pos_ += 3;
            return;
        }
        // What follows the range decides its kind: SUM(A1:B2) gets a Range argument, while in
        // SUM(A1:B2*2) the "*" sends the whole text to comparison() and the argument is a Binary
        // expression.
        if (t && t->kind == TokenKind::CellRef && at(TokenKind::Colon, 1) && at(TokenKind::CellRef, 2) &&
            ends_argument(3)) {
            args.emplace_back(normalised(*t, *peek(2)));
            pos_ += 3;
            return;
        }
        Node e = comparison();
        if (failed_) return;
        args.emplace_back(std::move(e));
    }

    // After "LAMBDA(": parameters are the identifiers followed by a comma;
    // the first token that is not starts the body.
    Node lambda() {
        std::vector<std::string> params;
        std::vector<std::string> scope;
        // In LAMBDA(x, y, x+y) x and y are each followed by a comma and become parameters; the
        // next x is followed by "+", so the body starts there. The last identifier before ")" is
        // therefore always body: in LAMBDA(x) the x must be a parameter of an enclosing lambda, or
        // it is unknown.
        while (at(TokenKind::Ident) && at(TokenKind::Comma, 1)) {
            // The scope holds upper-case copies because equals_upper() folds only the formula's
            // side; params keeps the spelling as typed for the tree.
            scope.push_back(sheetcore::ascii_uppercase(tokens_[pos_].text));
            params.push_back(tokens_[pos_].text);
            pos_ += 2;
        }
        scopes_.push_back(std::move(scope));
        Node body = comparison();
        // Popped before the failure check, so scopes_ is balanced on every path and the parameters
        // end with the body.
        scopes_.pop_back();
        if (failed_) return Node();
        if (!expect_rparen()) return Node();
        return node(Expr::Lambda{std::move(params), std::move(body)});
    }

    // Borrowed from the caller and modified: texts are moved into the tree, so the list can't be
    // parsed a second time.
    std::vector<Token>& tokens_;
    std::size_t pos_ = 0;
    // Levels currently entered through enter(), never above kMaxNestingDepth.
    int depth_ = 0;
    bool failed_ = false;
    ParseError error_;
    // Upper-cased parameter names of the lambdas whose bodies are being parsed, innermost last.
    std::vector<std::vector<std::string>> scopes_;
};

}  // namespace

ParseResult<Expr> parse(std::string_view text) {
    // Per-thread scratch list of tokens: its capacity is reused from one
    // formula to the next (recalculation parses on several threads at once,
    // each with its own list). The parser takes the texts out of it.
    thread_local std::vector<Token> tokens;
    ParseError error;
    if (!tokenize_into(text, tokens, error)) return error;
    // The tree owns its strings, moved or copied from the tokens, so it does not depend on the
    // scratch list that the next call on this thread reuses.
    auto result = Parser(tokens).run();
    // Keep the scratch list small after an unusually long formula.
    if (tokens.capacity() > 4096) std::vector<Token>().swap(tokens);
    return result;
}

ParseResult<Expr> parse_tokens(const std::vector<Token>& tokens) {
    // The parser moves texts out of its tokens, so it works on a copy and the caller's list stays
    // intact.
    std::vector<Token> copy = tokens;
    return Parser(copy).run();
}

}  // namespace formula
