// The array-formula recognizer.
#include "datatable/editing/array_recognizer.h"

#include "formula/parser.h"
#include "sheetcore/ascii.h"

#include <array>

namespace datatable {

namespace {

// Turns a formula's text into the call record of an array-valued function, or answers none so that
// the text counts as no such call. Two routes lead there. Calls ending in a lambda go through the
// full formula parser and are told by name and argument count; the other functions are found by
// scanning quotes and parentheses, and their argument texts go on to parse_grid_args. The lambda
// route is tried first, and its second half also takes a call that is already parsed. No state is
// kept between calls.
std::optional<ArrayFunctionCall> lambda_call(std::string_view text) {
    std::string_view body = text;
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    auto parsed = formula::parse(body);
    if (!parsed) return std::nullopt;
    const auto* call = parsed->get_if<formula::Expr::Call>();
    if (!call) return std::nullopt;
    return recognize_lambda_call(*call, std::string(text));
}

}  // namespace

std::optional<ArrayFunctionCall> recognize_lambda_call(const formula::Expr::Call& parsed, std::string text) {
    const formula::Expr::Call* call = &parsed;
    if (call->args.empty()) return std::nullopt;
    const std::string name = sheetcore::ascii_uppercase(call->name);
    const formula::Expr* last = call->args.back().expr();
    if (!last || !last->is<formula::Expr::Lambda>()) return std::nullopt;
    const size_t n = call->args.size();
    grid_spec::LambdaCall out;
    if ((name == "BYROW" || name == "BYCOL") && n == 2) {
        out.kind = name == "BYROW" ? grid_spec::LambdaKind::ByRow : grid_spec::LambdaKind::ByCol;
    } else if (name == "SCAN" && n == 3) {
        out.kind = grid_spec::LambdaKind::Scan;
    } else if (name == "MAP" && n >= 2) {
        out.kind = grid_spec::LambdaKind::Map;
    } else {
        return std::nullopt;
    }
    size_t first_array = 0;
    // SCAN's first argument is its starting value, not an array, so the arrays begin one later.
    if (out.kind == grid_spec::LambdaKind::Scan) {
        out.initial = call->args.front().to_formula_text();
        first_array = 1;
    }
    // Stops before the last argument, the lambda: =MAP(A1:A3,B1:B3,LAMBDA(...)) has n = 3 and
    // yields two arrays.
    for (size_t i = first_array; i + 1 < n; ++i) out.arrays.push_back(call->args[i].to_formula_text());
    const auto& lambda = last->get<formula::Expr::Lambda>();
    out.params = lambda.params;
    out.body = *lambda.body;
    return ArrayFunctionCall{std::move(out), std::move(text)};
}

// Compares exactly, so the name must already be in upper case, as split_call_text gives it. MAP,
// BYROW, BYCOL and SCAN are absent because lambda_call takes them.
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

std::optional<CallPieces> split_call_text(std::string_view text) {
    const std::string_view t = sheetcore::trim_ascii(text);
    if (t.empty() || t.front() != '=') return std::nullopt;
    const size_t open = t.find('(');
    if (open == std::string_view::npos) return std::nullopt;
    CallPieces out{sheetcore::ascii_uppercase(sheetcore::trim_ascii(t.substr(1, open - 1))), {}};
    // A doubled quote inside a literal closes and reopens it at once, so
    // toggling on every quote skips literals whole.
    int depth = 0;
    bool in_literal = false;
    size_t close = std::string_view::npos;
    for (size_t i = open; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"') in_literal = !in_literal;
        else if (in_literal) continue;
        else if (c == '(') ++depth;
        else if (c == ')' && --depth == 0) {
            close = i;
            break;
        }
    }
    // The scan stops where the first parenthesis closes, so =SORT(A1)+SORT(B1) is refused although
    // it ends in one. An unclosed call or literal leaves no position at all.
    if (close == std::string_view::npos || close + 1 != t.size()) return std::nullopt;
    const std::string_view args = t.substr(open + 1, close - open - 1);
    // Blank parentheses give no arguments; splitting them would give one empty piece.
    if (sheetcore::trim_ascii(args).empty()) return out;
    out.args = split_top_level_args(args);
    return out;
}

std::vector<std::string> split_top_level_args(std::string_view args) {
    std::vector<std::string> out;
    int level = 0;
    bool in_literal = false;
    size_t start = 0;
    for (size_t i = 0; i <= args.size(); ++i) {
        // Runs one step past the end to store the last piece; the end is tested first, so no
        // character is read there. A1,"x,y",SUM(B1,C1) gives three pieces.
        if (i == args.size() || (args[i] == ',' && level == 0 && !in_literal)) {
            out.emplace_back(sheetcore::trim_ascii(args.substr(start, i - start)));
            start = i + 1;
        } else if (args[i] == '"') {
            in_literal = !in_literal;
        } else if (!in_literal && args[i] == '(') {
            ++level;
        } else if (!in_literal && args[i] == ')') {
            --level;
        }
    }
    return out;
}

std::optional<ArrayFunctionCall> recognize_array_call(std::string_view text) {
    if (auto lambda = lambda_call(text)) return lambda;
    auto pieces = split_call_text(text);
    if (!pieces || !is_array_function_name(pieces->name)) return std::nullopt;
    return parse_grid_args(pieces->name, pieces->args, text);
}

}  // namespace datatable
