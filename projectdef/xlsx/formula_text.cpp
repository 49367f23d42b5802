/*
 * Rewrites and inspects formula text on its way to a worksheet. worksheet_formula prefixes lambda
 * parameters through the parsed tree, strips the equals sign and array braces, and then settles
 * the prefixes of newer functions. rename_sheets_in_formula works on tokens instead, so that
 * everything outside the renamed qualifiers keeps its spelling. Text that cannot be parsed or
 * tokenized is carried on as it stands rather than reported.
 */
#include "projectdef/xlsx/formula_text.h"

#include <vector>

#include "formula/parser.h"
#include "formula/references.h"
#include "formula/tokenizer.h"
#include "platform/core/ascii.h"
#include "sheetcore/text_space.h"

namespace projectdef {

// Changes the tree in place: in LAMBDA(x,x+1) the parameter and its use both become _xlpm.x, so
// they still match. Name nodes are prefixed even when no lambda is found, so the caller must drop
// the tree if this returns false. A second call would prefix again.
bool prefix_lambda_names(formula::Expr& root) {
    using formula::Expr;
    bool lambda = false;
    // Trees can be as deep as their text is long: walk with a stack.
    std::vector<Expr*> stack{&root};
    while (!stack.empty()) {
        Expr* e = stack.back();
        stack.pop_back();
        if (auto* l = e->get_if<Expr::Lambda>()) {
            lambda = true;
            for (std::string& p : l->params) p.insert(0, "_xlpm.");
        } else if (auto* n = e->get_if<Expr::Name>()) {
            n->text.insert(0, "_xlpm.");
        }
        formula::for_each_child(*e, [&](formula::Box<Expr>& child) { stack.push_back(child.get()); });
    }
    return lambda;
}

namespace {

// Whether the text closes more braces than it opens, strings left aside.
bool closes_unopened_brace(std::string_view t) {
    int depth = 0;
    bool in_string = false;
    for (char c : t) {
        // A doubled quote inside a string flips the flag twice and so leaves it unchanged.
        if (c == '"') in_string = !in_string;
        if (in_string) continue;
        if (c == '{') ++depth;
        if (c == '}' && --depth < 0) return true;
    }
    return false;
}

}  // namespace

std::string_view without_formula_marks(std::string_view text) {
    std::string_view t = text;
    // The opening brace has to go first, or it would pair with the closing one. "{=SUM(A1:A3)}"
    // becomes "SUM(A1:A3)}", whose brace is now unopened and is removed. The result is a view into
    // the argument, which must outlive it.
    if (!t.empty() && t.front() == '{') t.remove_prefix(1);
    if (!t.empty() && t.front() == '=') t.remove_prefix(1);
    // A closing brace is an array mark only when nothing in the formula
    // opened it: "=A1+{1;2}" and "={1,2,3}" end in an array constant.
    if (!t.empty() && t.back() == '}' && closes_unopened_brace(t)) t.remove_suffix(1);
    return t;
}

xlsx::Formula worksheet_formula(std::string_view stored) {
    std::string text(stored);
    // The stored text must not be empty, since substr(1) would throw.
    std::string_view body = std::string_view(stored).substr(1);
    // A cheap search that spares other formulas the parse. The word may only be part of a string;
    // then no lambda is found and the stored spelling is kept.
    if (platform::ascii_uppercase(body).find("LAMBDA") != std::string::npos) {
        auto tree = formula::parse(body);
        if (tree.ok()) {
            formula::Expr expr = std::move(tree).value();
            if (prefix_lambda_names(expr)) text = "=" + expr.to_formula_text();
        }
    }
    std::string_view t = without_formula_marks(text);
    if (t.find("_xlfn.") != std::string_view::npos) return xlsx::Formula::unchanged(t);
    return xlsx::Formula::with_future_prefixes(t);
}

std::string rename_sheets_in_formula(std::string_view text, const SheetRenames& renames) {
    using formula::TokenKind;
    if (renames.empty() || text.empty() || text.front() != '=') return std::string(text);
    const std::string_view body = text.substr(1);
    if (body.find_first_of("!'") == std::string_view::npos) return std::string(text);
    auto tokens = formula::tokenize_with_spans(body);
    if (!tokens) return std::string(text);
    const std::vector<formula::SpannedToken>& ts = *tokens;
    std::string out = "=";
    std::size_t copied = 0;
    for (std::size_t i = 0; i + 1 < ts.size(); ++i) {
        const formula::Token& t = ts[i].token;
        const TokenKind next = ts[i + 1].token.kind;
        const bool quoted = t.kind == TokenKind::QuotedIdent;
        // The qualifier forms of a reference: Name!A1, 'Name'!A1 and
        // 'Name':A1 (the first sheet of a 3-D range).
        const bool qualifier = (t.kind == TokenKind::Ident || quoted) &&
                               (next == TokenKind::Bang || (quoted && next == TokenKind::Colon));
        if (!qualifier) continue;
        const std::string* to = nullptr;
        for (const auto& [from, written] : renames)
            if (platform::ascii_iequals(t.text, from)) {
                to = &written;
                break;
            }
        if (to == nullptr) continue;
        // Spans are offsets into body, without the equals sign. Renaming Old to New in "=Old!A1+1"
        // copies nothing, writes the new name and sets copied to 3; the tail "!A1+1" is added
        // after the loop.
        out.append(body.substr(copied, ts[i].start - copied));
        out += next == TokenKind::Bang ? formula::sheet_ref_name(*to)
                                       : formula::token_to_text(formula::Token::make_quoted_ident(*to));
        copied = ts[i].end;
    }
    // A replaced token ends past offset 0, so zero means that nothing was renamed.
    if (copied == 0) return std::string(text);
    out.append(body.substr(copied));
    return out;
}

bool is_sparkline_formula(std::string_view text) {
    std::string_view t = sheetcore::trim_start(text);
    if (t.empty() || t.front() != '=') return false;
    t = sheetcore::trim_start(t.substr(1));
    // Ten characters are the nine of the name and at least one more for the parenthesis. "=
    // Sparkline (A1:A5)" passes, while "=sparklines(A1)" fails because an "s" follows the name.
    if (t.size() < 10 || !platform::ascii_iequals(t.substr(0, 9), "sparkline")) return false;
    t = sheetcore::trim_start(t.substr(9));
    return !t.empty() && t.front() == '(';
}

}  // namespace projectdef
