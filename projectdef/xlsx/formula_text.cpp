#include "projectdef/xlsx/formula_text.h"

#include <vector>

#include "formula/parser.h"
#include "platform/core/ascii.h"
#include "sheetcore/text_space.h"

namespace projectdef {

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
    if (!t.empty() && t.front() == '{') t.remove_prefix(1);
    if (!t.empty() && t.front() == '=') t.remove_prefix(1);
    // A closing brace is an array mark only when nothing in the formula
    // opened it: "=A1+{1;2}" and "={1,2,3}" end in an array constant.
    if (!t.empty() && t.back() == '}' && closes_unopened_brace(t)) t.remove_suffix(1);
    return t;
}

xlsx::Formula worksheet_formula(std::string_view stored) {
    std::string text(stored);
    std::string_view body = std::string_view(stored).substr(1);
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

bool is_sparkline_formula(std::string_view text) {
    std::string_view t = sheetcore::trim_start(text);
    if (t.empty() || t.front() != '=') return false;
    t = sheetcore::trim_start(t.substr(1));
    if (t.size() < 10 || !platform::ascii_iequals(t.substr(0, 9), "sparkline")) return false;
    t = sheetcore::trim_start(t.substr(9));
    return !t.empty() && t.front() == '(';
}

}  // namespace projectdef
