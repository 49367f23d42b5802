#include "formula-vm/functions/logical.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/text.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"

#include <array>
#include <cmath>

namespace functions::logical {
namespace {

constexpr std::array<std::string_view, 20> kLogicalNames = {
    "IF",    "IFS",     "SWITCH",  "AND",   "OR",   "XOR",      "NOT",    "IFERROR", "NA",     "EXACT",
    "VALUE", "ISBLANK", "ISERROR", "ISERR", "ISNA", "ISNUMBER", "ISTEXT", "ISODD",   "ISEVEN", "ISLOGICAL"};

// The functions whose answer is a truth value (TRUE or FALSE in a cell the
// machine fills), by their names after the STR. aliases.
constexpr std::array<std::string_view, 18> kTruthAnswers = {
    "AND",    "OR",       "XOR",        "NOT",         "EXACT",          "ISBLANK",
    "ISERROR", "ISERR",   "ISNA",       "ISNUMBER",    "ISTEXT",         "ISLOGICAL",
    "ISODD",  "ISEVEN",   "REGEXTEST",  "STR.CONTAINS", "STR.STARTS_WITH", "STR.ENDS_WITH"};

bool is_error_text(std::string_view t) { return !t.empty() && t.front() == '#'; }

DispatchOutcome answer(std::string t) { return DispatchOutcome::answer(std::move(t)); }
DispatchOutcome logical_failure(std::string t) { return DispatchOutcome::failure(std::move(t)); }
DispatchOutcome truth(bool b) { return answer(b ? "1" : "0"); }

// The text of argument i, or "" beyond the last.
std::string text_at(const std::vector<CallArg>& args, std::size_t i, const EvalContext& ctx) {
    return i < args.size() ? arg_text(args[i], ctx) : std::string();
}

// An argument's outcome handed on as the answer, marked quoted when it is a
// cell's text held as a text; a failure stays the failure, so a branch that
// fails is an error value however the formula's answer is read.
DispatchOutcome handed_on(EvalResult r) {
    if (r.is_err()) return logical_failure(std::move(r.text));
    DispatchOutcome out = answer(std::move(r.text));
    out.quoted = r.is_ok() && r.quoted;
    return out;
}

// Argument i's outcome. A text made as a text ("007", FIXED(A1, 2)) is
// handed on as one, so a branch picked by IF, IFS or SWITCH shows the text
// and not the number it spells.
EvalResult outcome_at(const std::vector<CallArg>& args, std::size_t i, const EvalContext& ctx) {
    if (i < args.size()) {
        if (const Expr* e = args[i].expr()) {
            EvalResult r = eval(*e, ctx);
            if (r.is_ok() && makes_text(*e)) r.quoted = true;
            return r;
        }
    }
    return EvalResult::ok(text_at(args, i, ctx));
}

// Whether an outcome is an error value. A text held as a text (a quoted
// literal, a text function's answer, a script function's string) is a text
// however it begins: "#1 seller" or "#FF8800" is nothing for IFERROR to
// catch.
bool is_error_outcome(const EvalResult& r) { return is_error_text(r.text) && !(r.is_ok() && r.quoted); }

DispatchOutcome if_of(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return logical_failure("#ARG!");
    std::string test = arg_text(args[0], ctx);
    if (is_error_text(test)) return logical_failure(std::move(test));
    return handed_on(outcome_at(args, is_truthy(test) ? 1 : 2, ctx));
}

DispatchOutcome ifs(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return logical_failure("#ARG!");
    for (std::size_t i = 0; i + 1 < args.size(); i += 2) {
        std::string test = arg_text(args[i], ctx);
        if (is_error_text(test)) return logical_failure(std::move(test));
        if (is_truthy(test)) return handed_on(outcome_at(args, i + 1, ctx));
    }
    return answer(std::string());
}

bool cases_equal(std::string_view a, std::string_view b) {
    const std::string_view x = vm::trim_unicode(a);
    const std::string_view y = vm::trim_unicode(b);
    if (vm::ascii_iequal(x, y)) return true;
    const auto p = vm::parse_decimal(x);
    const auto q = vm::parse_decimal(y);
    if (!p || !q) return false;
    const double scale = std::max({std::fabs(*p), std::fabs(*q), 1.0});
    return std::fabs(*p - *q) <= scale * 0x1p-52;
}

DispatchOutcome switch_of(const std::vector<CallArg>& args, const EvalContext& ctx, const LazyArgs& lazy) {
    if (args.size() < 3) return logical_failure("#ARG!");
    EvalResult expr = lazy_arg_text(lazy, 0);
    if (expr.is_err() || is_error_text(expr.text)) return logical_failure(std::move(expr.text));
    std::size_t i = 1;
    while (i + 1 < args.size()) {
        if (cases_equal(expr.text, arg_text(args[i], ctx))) return handed_on(outcome_at(args, i + 1, ctx));
        i += 2;
    }
    // One argument left over is the default.
    if (i + 1 == args.size()) return handed_on(outcome_at(args, i, ctx));
    return answer(std::string());
}

// AND, OR and XOR over the collected texts: an error text read from a cell
// is a true text, and an expression that fails adds nothing.
DispatchOutcome fold(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    const auto texts = text::collect_texts(args, ctx);
    if (!texts) return logical_failure("#NUM!");
    std::size_t trues = 0;
    for (const std::string& t : *texts) {
        if (is_truthy(t)) ++trues;
    }
    if (name == "AND") return truth(trues == texts->size());
    if (name == "OR") return truth(trues > 0);
    return truth(trues % 2 == 1);
}

DispatchOutcome isblank(const std::vector<CallArg>& args, const EvalContext& ctx) {
    const Expr* e = args.empty() ? nullptr : args[0].expr();
    // The cell's input as typed: a formula cell is not blank, even one that
    // shows an empty text.
    const CellTextReader& input = ctx.input_reader ? ctx.input_reader : ctx.reader;
    if (e == nullptr || !input) return truth(false);
    if (const auto* c = e->get_if<Expr::CellRef>()) return truth(input(std::nullopt, c->row, c->col).empty());
    if (const auto* c = e->get_if<Expr::SheetCell>()) {
        return truth(input(std::string_view(c->sheet), c->row, c->col).empty());
    }
    // A LAMBDA parameter that BYROW or BYCOL bound to one cell is that cell.
    if (const auto* n = e->get_if<Expr::Name>()) {
        for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
            if (!vm::ascii_iequal(it->name, n->text)) continue;
            const auto* r = std::get_if<BindingRange>(&it->value);
            if (r == nullptr || r->row0 != r->row1 || r->col0 != r->col1) return truth(false);
            const std::optional<std::string_view> sheet =
                r->sheet ? std::optional<std::string_view>(*r->sheet) : std::nullopt;
            return truth(input(sheet, r->row0, r->col0).empty());
        }
    }
    return truth(false);
}

// ISNUMBER and ISTEXT of an argument's text.
DispatchOutcome is_of_text(std::string_view name, const std::string& text) {
    if (name == "ISNUMBER") return truth(std::holds_alternative<double>(to_number(text)));
    // An error value (a failed argument, a cell showing #N/A) is no text,
    // as the machine's ISTEXT answers.
    const std::string_view t = vm::trim_unicode(text);
    return truth(!t.empty() && !vm::parse_decimal(t) && !vm::is_error_literal(t));
}

// Whether the argument is one cell that holds no text although its text
// does not read as a number: a date or a date and time, typed (2024-01-05)
// or a formula's answer. A reader that quotes every text cell tells it of
// the own sheet's cells; for the rest a date typed as such is recognised.
bool cell_holds_no_text(const CallArg& arg, const EvalContext& ctx) {
    const Expr* e = arg.expr();
    if (e == nullptr) return false;
    if (e->get_if<Expr::CellRef>() != nullptr && ctx.reader_quotes_texts) return true;
    const CellTextReader& input = ctx.input_reader ? ctx.input_reader : ctx.reader;
    if (!input) return false;
    std::string raw;
    if (const auto* c = e->get_if<Expr::CellRef>()) raw = input(std::nullopt, c->row, c->col);
    else if (const auto* c = e->get_if<Expr::SheetCell>()) raw = input(std::string_view(c->sheet), c->row, c->col);
    else return false;
    return !raw.empty() && raw.front() != '=' && raw.front() != '\'' && date_serial_of(raw).has_value();
}

bool answers_truth(std::string_view name) {
    const std::string upper = dispatch_name(name);
    for (std::string_view n : kTruthAnswers) {
        if (n == upper) return true;
    }
    return false;
}

// Whether an expression's answer is a truth value: the literals TRUE and
// FALSE, a logical function's successful answer, or a cell holding one. A
// comparison answers the numbers 1 and 0, as on the machine. The general
// path reads a formula's truth value as 1 or 0, so a cell tells it by the
// reader that shows it as TRUE or FALSE, or else by the formula it holds.
bool holds_truth_value(const Expr& e, const EvalContext& ctx, int depth) {
    if (e.get_if<Expr::Bool>() != nullptr) return true;
    if (const auto* call = e.get_if<Expr::Call>()) {
        if (!answers_truth(call->name)) return false;
        const EvalResult r = eval(e, ctx);
        return r.is_ok() && !is_error_text(r.text);
    }
    std::optional<std::string_view> sheet;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    if (const auto* c = e.get_if<Expr::CellRef>()) {
        row = c->row;
        col = c->col;
    } else if (const auto* c = e.get_if<Expr::SheetCell>()) {
        sheet = c->sheet;
        row = c->row;
        col = c->col;
    } else {
        return false;
    }
    if (!ctx.reader) return false;
    const std::string shown = ctx.reader(sheet, row, col);
    if (ctx.reader_quotes_texts) return shown == "TRUE" || shown == "FALSE";
    const CellTextReader& input = ctx.input_reader ? ctx.input_reader : ctx.reader;
    const std::string typed = input(sheet, row, col);
    if (depth >= 8 || typed.size() < 2 || typed.front() != '=' || is_error_text(cell_text(ctx, sheet, row, col)))
        return false;
    auto parsed = formula::parse(std::string_view(typed).substr(1));
    return parsed.ok() && holds_truth_value(parsed.value(), ctx, depth + 1);
}

DispatchOutcome odd_even(const std::string& text, bool odd) {
    const auto x = to_number(text);
    if (const auto* e = std::get_if<std::string>(&x)) return logical_failure(*e);
    const double t = std::trunc(std::get<double>(x));
    if (!std::isfinite(t) || std::fabs(t) > 0x1p63) return logical_failure("#NUM!");
    // 2^63 itself is even, like every double of that size.
    const bool is_odd = std::fabs(t) < 0x1p63 && (static_cast<std::int64_t>(t) & 1) != 0;
    return truth(is_odd == odd);
}

DispatchOutcome dispatch(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                         const LazyArgs& lazy) {
    if (name == "IF") return if_of(args, ctx);
    if (name == "IFS") return ifs(args, ctx);
    if (name == "SWITCH") return switch_of(args, ctx, lazy);
    if (name == "AND" || name == "OR" || name == "XOR") return fold(name, args, ctx);
    if (name == "NA") return logical_failure("#N/A");
    if (name == "ISBLANK") return isblank(args, ctx);
    if (name == "EXACT") {
        // An error value on either side is the answer, the first's first; a
        // text spelling an error compares as any text.
        if (args.size() < 2) return logical_failure("#ARG!");
        // Numbers compare as the texts the machine writes for them.
        EvalResult a = lazy_arg_text(lazy, 0);
        if (a.is_err()) return logical_failure(std::move(a.text));
        EvalResult b = lazy_arg_text(lazy, 1);
        if (b.is_err()) return logical_failure(std::move(b.text));
        return truth(shown_text(args[0], a, ctx) == shown_text(args[1], b, ctx));
    }
    if (name == "IFERROR") {
        if (args.size() < 2) return logical_failure("#ARG!");
        EvalResult first = outcome_at(args, 0, ctx);
        if (is_error_outcome(first)) return handed_on(outcome_at(args, 1, ctx));
        return handed_on(std::move(first));
    }
    if (args.empty()) return logical_failure("#ARG!");
    if (name == "ISLOGICAL") {
        // A range, a column or an omitted argument holds no truth value.
        const Expr* e = args[0].expr();
        return truth(e != nullptr && holds_truth_value(*e, ctx, 0));
    }
    if (name == "ISTEXT" || name == "ISNUMBER") {
        // A cell holding a quoted text (typed after "'", or a literal of a
        // cell flagged as text) is a text however it reads ("007").
        if (reads_quoted_text(args[0], ctx)) return truth(name == "ISTEXT");
        // A text function's answer is a text however it reads ("3" of FIXED).
        const Expr* e = args[0].expr();
        const auto* call = e == nullptr ? nullptr : e->get_if<Expr::Call>();
        if (call != nullptr && returns_text(call->name)) return truth(name == "ISTEXT" && eval(*e, ctx).is_ok());
        // So is a text that a lookup or reference fetched from a cell
        // holding a text.
        if (call != nullptr) {
            const EvalResult r = eval(*e, ctx);
            if (r.is_ok() && r.quoted) return truth(name == "ISTEXT");
            if (r.is_err()) return truth(false);
            return is_of_text(name, r.text);
        }
    }
    if (name == "ISERROR" || name == "ISERR" || name == "ISNA") {
        const EvalResult r = outcome_at(args, 0, ctx);
        const bool error = is_error_outcome(r);
        if (name == "ISERROR") return truth(error);
        // #N/A alone, and every error but #N/A.
        if (name == "ISNA") return truth(error && r.text == "#N/A");
        return truth(error && r.text != "#N/A");
    }
    // A date in a cell is a date, no text, though it reads as one.
    if (name == "ISTEXT" && cell_holds_no_text(args[0], ctx)) return truth(false);
    const std::string text = arg_text(args[0], ctx);
    if (name == "NOT") return truth(!is_truthy(text));
    if (name == "ISNUMBER" || name == "ISTEXT") return is_of_text(name, text);
    if (name == "VALUE") {
        const auto x = to_number(text);
        if (std::holds_alternative<std::string>(x)) {
            if (const auto serial = date_serial_of(text)) return answer(vm::number_to_text(*serial));
            return logical_failure("#VALUE!");
        }
        const double v = std::get<double>(x);
        if (!std::isfinite(v)) return logical_failure("#NUM!");
        return answer(vm::number_to_text(v));
    }
    return odd_even(text, name == "ISODD");
}

}  // namespace

DispatchOutcome entry(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx,
                      const LazyArgs& lazy) {
    if (name.size() < 2 || name.size() > 9) return DispatchOutcome::not_handled();
    for (std::string_view n : kLogicalNames) {
        if (n == name) return dispatch(name, args, ctx, lazy);
    }
    return DispatchOutcome::not_handled();
}

}  // namespace functions::logical
