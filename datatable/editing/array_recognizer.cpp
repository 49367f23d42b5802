// The array-formula recognizer.
#include "datatable/editing/array_recognizer.h"

#include "formula/parser.h"
#include "sheetcore/ascii.h"

#include <array>

namespace datatable {

namespace {

std::optional<ArrayCallText> lambda_call(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    auto parsed = formula::parse(body);
    if (!parsed) return std::nullopt;
    const auto* call = parsed->get_if<formula::Expr::Call>();
    if (!call || call->args.empty()) return std::nullopt;
    const std::string name = sheetcore::ascii_uppercase(call->name);
    const formula::Expr* last = call->args.back().expr();
    if (!last || !last->is<formula::Expr::Lambda>()) return std::nullopt;
    const size_t n = call->args.size();
    const bool counts = ((name == "BYROW" || name == "BYCOL") && n == 2) || (name == "SCAN" && n == 3) ||
                        (name == "MAP" && n >= 2);
    if (!counts) return std::nullopt;
    ArrayCallText out{name, {}, std::string(text), true};
    for (const formula::CallArg& arg : call->args) out.args.push_back(arg.to_formula_text());
    return out;
}

}  // namespace

bool is_array_function_name(std::string_view upper_name) {
    static constexpr std::array<std::string_view, 17> kNames{
        "UNIQUE", "SORT",     "SORTBY",      "FILTER",   "SEQUENCE",   "RANDARRAY", "EXPAND",
        "TAKE",   "DROP",     "VSTACK",      "HSTACK",   "SOFTMAX",    "SURV.CUMHAZ", "SURV.CIF",
        "SURV.CURVE", "KM.CURVE", "BAYES.BETA.CURVE"};
    for (std::string_view n : kNames) {
        if (n == upper_name) return true;
    }
    return false;
}

std::optional<ArrayCallText> recognize_array_call(std::string_view text) {
    if (auto lambda = lambda_call(text)) return lambda;
    const std::string_view t = sheetcore::trim_ascii(text);
    if (t.empty() || t.front() != '=') return std::nullopt;
    const size_t open = t.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    const std::string name = sheetcore::ascii_uppercase(sheetcore::trim_ascii(t.substr(1, open - 1)));
    if (!is_array_function_name(name)) return std::nullopt;
    int depth = 0;
    size_t close = std::string_view::npos;
    for (size_t i = open; i < t.size(); ++i) {
        if (t[i] == '(') ++depth;
        else if (t[i] == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    // The call must be the whole formula: anything after its ")" makes it an
    // ordinary formula.
    if (close == std::string_view::npos || close + 1 != t.size()) return std::nullopt;
    ArrayCallText out{name, {}, std::string(text), false};
    const std::string_view args = t.substr(open + 1, close - open - 1);
    if (!sheetcore::trim_ascii(args).empty()) {
        int level = 0;
        size_t start = 0;
        for (size_t i = 0; i <= args.size(); ++i) {
            if (i == args.size() || (args[i] == ',' && level == 0)) {
                out.args.emplace_back(sheetcore::trim_ascii(args.substr(start, i - start)));
                start = i + 1;
            } else if (args[i] == '(') {
                ++level;
            } else if (args[i] == ')') {
                --level;
            }
        }
    }
    return out;
}

}  // namespace datatable
