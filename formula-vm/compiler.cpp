#include "formula-vm/compiler.h"

#include "formula-vm/functions/array_class.h"
#include "formula-vm/machine.h"
#include "formula/parser.h"
#include "sheetcore/ascii.h"
#include "sheetcore/value.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace formula {
namespace {

using vm::Instr;
using vm::Opcode;
using vm::Program;

constexpr double kEpsilon = 2.220446049250313e-16;

std::uint32_t to_u32(std::uint64_t v) {
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(v);
}

bool is_literal(const Expr& e) { return e.is<Expr::Number>() || e.is<Expr::Str>() || e.is<Expr::Bool>(); }

// A Bool or number literal held by a CallArg::Expr, as a number.
bool literal_number_arg(const CallArg& arg, double& out) {
    const Expr* e = arg.expr();
    if (e == nullptr) return false;
    if (const auto* n = e->get_if<Expr::Number>()) {
        out = n->value;
        return true;
    }
    if (const auto* b = e->get_if<Expr::Bool>()) {
        out = b->value ? 1.0 : 0.0;
        return true;
    }
    return false;
}

// A literal's text as the machine's "&" writes it (a number with 15
// significant digits), so that a folded join answers what the join would;
// none for a number that is not finite, which is left to the machine.
std::optional<std::string> literal_text(const Expr& e) {
    if (const auto* n = e.get_if<Expr::Number>()) {
        if (!std::isfinite(n->value)) return std::nullopt;
        return sheetcore::format_number(n->value, 15);
    }
    if (const auto* b = e.get_if<Expr::Bool>()) return b->value ? "TRUE" : "FALSE";
    return e.get<Expr::Str>().text;
}

// Literal comparison exactly as the machine compares two numbers; none for
// an operator text the folder leaves alone.
std::optional<bool> fold_compare(std::string_view op, double x, double y) {
    const bool eq = std::fabs(x - y) < std::fmax(std::fmax(std::fabs(x), std::fabs(y)), 1.0) * kEpsilon;
    if (op == "=" || op == "==") return eq;
    if (op == "<>" || op == "!=") return !std::isnan(x) && !std::isnan(y) && !eq;
    if (op == "<") return x < y;
    if (op == ">") return x > y;
    if (op == "<=") return x <= y;
    if (op == ">=") return x >= y;
    return std::nullopt;
}

std::optional<double> fold_arithmetic(char op, double x, double y) {
    double r = 0.0;
    switch (op) {
    case '+': r = x + y; break;
    case '-': r = x - y; break;
    case '*': r = x * y; break;
    case '/':
        if (y == 0.0) return std::nullopt;
        r = x / y;
        break;
    case '^': r = std::pow(x, y); break;
    default: return std::nullopt;
    }
    if (!std::isfinite(r)) return std::nullopt;
    return r;
}

void fold_node(Expr& e);

void fold_call(Expr& e) {
    auto& call = e.get<Expr::Call>();
    for (CallArg& arg : call.args) {
        if (Expr* sub = arg.expr()) fold_node(*sub);
    }
    const std::string name = sheetcore::ascii_uppercase(call.name);
    const std::size_t n = call.args.size();
    if (name == "IF" && (n == 2 || n == 3)) {
        double c = 0.0;
        if (!literal_number_arg(call.args[0], c)) return;
        const bool truth = c != 0.0;  // NaN counts as true
        if (!truth && n == 2) {
            e = Expr(Expr::Bool{false});
            return;
        }
        const CallArg& chosen = call.args[truth ? 1 : 2];
        const Expr* picked = chosen.expr();
        if (picked == nullptr) return;
        Expr replacement = *picked;
        e = std::move(replacement);
        return;
    }
    std::vector<double> values;
    values.reserve(n);
    for (const CallArg& arg : call.args) {
        double x = 0.0;
        if (!literal_number_arg(arg, x)) return;
        values.push_back(x);
    }
    if (name == "AND" || name == "OR") {
        bool any_true = false;
        bool any_false = false;
        for (double x : values) {
            if (x == 0.0) any_false = true;
            else any_true = true;
        }
        e = Expr(Expr::Bool{name == "AND" ? !any_false : any_true});
        return;
    }
    if (name == "SUM") {
        double s = 0.0;
        for (double x : values) s += x;
        e = Expr(Expr::Number{s});
    } else if (name == "PRODUCT") {
        double p = 1.0;
        for (double x : values) p *= x;
        e = Expr(Expr::Number{values.empty() ? 0.0 : p});
    } else if (name == "MIN" || name == "MAX") {
        const bool is_max = name == "MAX";
        double best = 0.0;
        bool any = false;
        for (double x : values) {
            if (!any) {
                best = x;
                any = true;
            } else if ((is_max ? x > best : x < best) || (std::isnan(best) && !std::isnan(x))) {
                best = x;
            }
        }
        e = Expr(Expr::Number{best});
    } else if (name == "AVERAGE" && !values.empty()) {
        const double n = static_cast<double>(values.size());
        double s = 0.0;
        for (double x : values) s += x;
        double mean = s / n;
        // As the native: a sum past the largest double is taken again with
        // each value divided by the count first.
        if (std::isinf(s)) {
            mean = 0.0;
            for (double x : values) mean += x / n;
        }
        e = Expr(Expr::Number{mean});
    }
}

// Folds one node whose children are already folded.
void fold_here(Expr& e) {
    switch (e.kind()) {
    case ExprKind::Compare: {
        auto& c = e.get<Expr::Compare>();
        const auto* l = c.lhs->get_if<Expr::Number>();
        const auto* r = c.rhs->get_if<Expr::Number>();
        if (l == nullptr || r == nullptr) return;
        if (const auto result = fold_compare(c.op, l->value, r->value)) e = Expr(Expr::Number{*result ? 1.0 : 0.0});
        return;
    }
    case ExprKind::Neg: {
        if (const auto* n = e.get<Expr::Neg>().operand->get_if<Expr::Number>()) e = Expr(Expr::Number{-n->value});
        return;
    }
    case ExprKind::Percent: {
        if (const auto* n = e.get<Expr::Percent>().operand->get_if<Expr::Number>()) {
            e = Expr(Expr::Number{n->value / 100.0});
        }
        return;
    }
    case ExprKind::Binary: {
        auto& b = e.get<Expr::Binary>();
        if (b.op == '&') {
            if (is_literal(*b.lhs) && is_literal(*b.rhs)) {
                const std::optional<std::string> l = literal_text(*b.lhs), r = literal_text(*b.rhs);
                if (l && r) e = Expr(Expr::Str{*l + *r});
            }
            return;
        }
        const auto* l = b.lhs->get_if<Expr::Number>();
        const auto* r = b.rhs->get_if<Expr::Number>();
        if (l == nullptr || r == nullptr) return;
        if (const auto v = fold_arithmetic(b.op, l->value, r->value)) e = Expr(Expr::Number{*v});
        return;
    }
    case ExprKind::Call:
        fold_call(e);
        return;
    default:
        return;
    }
}

void fold_node(Expr& e) {
    // Left-leaning operator chains (long flat sums) are walked with an
    // explicit list instead of recursion, so the C++ stack stays shallow.
    std::vector<Expr*> spine;
    Expr* cur = &e;
    while (auto* b = cur->get_if<Expr::Binary>()) {
        spine.push_back(cur);
        cur = b->lhs.get();
    }
    switch (cur->kind()) {
    case ExprKind::Lambda: fold_node(*cur->get<Expr::Lambda>().body); break;
    case ExprKind::Compare: {
        auto& c = cur->get<Expr::Compare>();
        fold_node(*c.lhs);
        fold_node(*c.rhs);
        fold_here(*cur);
        break;
    }
    case ExprKind::Neg: fold_node(*cur->get<Expr::Neg>().operand); fold_here(*cur); break;
    case ExprKind::Percent: fold_node(*cur->get<Expr::Percent>().operand); fold_here(*cur); break;
    case ExprKind::Call: fold_here(*cur); break;
    default: break;
    }
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        fold_node(*(*it)->get<Expr::Binary>().rhs);
        fold_here(**it);
    }
}

// Index of a name in a list, appending it when absent.
std::size_t index_of(std::vector<std::string>& list, std::string_view name) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (list[i] == name) return i;
    }
    list.emplace_back(name);
    return list.size() - 1;
}

// Marks a program whose operands would not fit their widths (more than 256
// other sheets, 65,536 constants or 255 arguments): the CallByName flags it
// for the general path, which has no such limits, instead of emitting a
// wrapped index.
void emit_overflow(Program& program) { program.code.push_back(Instr::call_by_name(0, 0)); }

bool sheet_index(Program& program, std::string_view sheet, std::uint8_t& out) {
    const std::size_t i = index_of(program.sheets, sheet);
    if (i > 0xFF) {
        program.sheets.pop_back();
        emit_overflow(program);
        return false;
    }
    out = static_cast<std::uint8_t>(i);
    return true;
}

void emit_sheet_rect(Program& program, std::string_view sheet, std::uint64_t r0, std::uint64_t c0, std::uint64_t r1,
                     std::uint64_t c1) {
    std::uint8_t s = 0;
    if (!sheet_index(program, sheet, s)) return;
    program.code.push_back(Instr::push_sheet_range(s, to_u32(r0), to_u32(c0), to_u32(r1), to_u32(c1)));
}

// Arguments of these natives that name a range: a single cell written there
// is a one-cell range with that cell as its origin, not a plain value.
bool is_range_position(std::string_view name, std::size_t i) {
    if (name == "COUNTIF") return i == 0;
    if (name == "SUMIF" || name == "AVERAGEIF") return i == 0 || i == 2;
    if (name == "COUNTIFS") return i % 2 == 0;
    if (name == "SUMIFS" || name == "AVERAGEIFS" || name == "MAXIFS" || name == "MINIFS") return i == 0 || i % 2 == 1;
    if (name == "MATCH" || name == "VLOOKUP" || name == "HLOOKUP") return i == 1;
    if (name == "XLOOKUP") return i == 1 || i == 2;
    return false;
}

void emit_range_arg(const CallArg& arg, Program& program) {
    if (const Expr* e = arg.expr()) {
        if (const auto* c = e->get_if<Expr::CellRef>()) {
            const std::uint32_t r = to_u32(c->row);
            const std::uint32_t col = to_u32(c->col);
            program.code.push_back(Instr::push_range(r, col, r, col));
            return;
        }
        if (const auto* c = e->get_if<Expr::SheetCell>()) {
            emit_sheet_rect(program, c->sheet, c->row, c->col, c->row, c->col);
            return;
        }
    }
    if (const auto* sr = arg.get_if<CallArg::SheetRange>()) {
        emit_sheet_rect(program, sr->sheet, sr->row0, sr->col0, sr->row1, sr->col1);
        return;
    }
    emit_arg(arg, program);
}

// Longer forms of native names that the natives refuse as a wrong count
// while the by-name functions of the same names take them: CEILING with a
// significance, FLOOR and TRUNC with digits, SUBSTITUTE with an occurrence.
// Such a call goes by name, so that it answers typed alone as it does inside
// a formula that runs by name anyway.
bool runs_by_name(std::string_view name, std::size_t argc) {
    if (name == "CEILING" || name == "FLOOR" || name == "TRUNC") return argc == 2;
    if (name == "SUBSTITUTE") return argc == 4;
    return false;
}

void emit_call(const Expr::Call& call, Program& program) {
    const std::string name = sheetcore::ascii_uppercase(call.name);
    const std::size_t n = call.args.size();
    // A range given to AND or OR stands for its cells, which the jumps of
    // the machine cannot test one by one: such a call goes by name, where
    // every cell of the range is read.
    const bool reads_range = std::any_of(call.args.begin(), call.args.end(), [](const CallArg& a) {
        const Expr* e = a.expr();
        if (e == nullptr) return true;
        const ExprKind k = e->kind();
        return k == ExprKind::Range || k == ExprKind::SheetRange || k == ExprKind::Column;
    });
    if ((name == "AND" || name == "OR") && n >= 1 && !reads_range) {
        emit_and_or(name == "AND", call.args, program);
        return;
    }
    if (name == "IF" && (n == 2 || n == 3)) {
        emit_if(call.args, program);
        return;
    }
    const auto native = runs_by_name(name, n) ? std::nullopt : vm::find_native(name);
    for (std::size_t i = 0; i < n; ++i) {
        if (native && is_range_position(name, i)) emit_range_arg(call.args[i], program);
        else emit_arg(call.args[i], program);
    }
    if (n > 0xFF) {
        emit_overflow(program);
        return;
    }
    const auto argc = static_cast<std::uint8_t>(n);
    if (native) {
        program.code.push_back(Instr::call_native(argc, *native));
        return;
    }
    const std::size_t idx = index_of(program.strings, call.name);
    if (idx > 0xFFFF) {
        program.strings.pop_back();
        emit_overflow(program);
        return;
    }
    program.code.push_back(Instr::call_by_name(argc, static_cast<std::uint16_t>(idx)));
}

std::uint16_t string_constant(Program& program, std::string_view text, bool& fits) {
    fits = program.strings.size() <= 0xFFFF;
    if (!fits) return 0;
    program.strings.emplace_back(text);
    return static_cast<std::uint16_t>(program.strings.size() - 1);
}

void emit_one(const Expr& e, Program& program);

}  // namespace

void fold_constants(Expr& expr) { fold_node(expr); }

void emit(const Expr& expr, Program& program) {
    std::vector<const Expr*> spine;
    const Expr* cur = &expr;
    while (const auto* b = cur->get_if<Expr::Binary>()) {
        spine.push_back(cur);
        cur = b->lhs.get();
    }
    emit_one(*cur, program);
    for (auto it = spine.rbegin(); it != spine.rend(); ++it) {
        const auto& b = (*it)->get<Expr::Binary>();
        emit(*b.rhs, program);
        switch (b.op) {
        case '+': program.code.push_back(Instr::simple(Opcode::Add)); break;
        case '-': program.code.push_back(Instr::simple(Opcode::Sub)); break;
        case '*': program.code.push_back(Instr::simple(Opcode::Mul)); break;
        case '/': program.code.push_back(Instr::simple(Opcode::Div)); break;
        case '^': program.code.push_back(Instr::simple(Opcode::Pow)); break;
        case '&': program.code.push_back(Instr::simple(Opcode::Concat)); break;
        default:
            program.code.push_back(Instr::binary_op(static_cast<char32_t>(static_cast<unsigned char>(b.op))));
            break;
        }
    }
}

namespace {

void emit_one(const Expr& e, Program& program) {
    switch (e.kind()) {
    case ExprKind::Number: program.code.push_back(Instr::push_number(e.get<Expr::Number>().value)); return;
    case ExprKind::Str: {
        bool fits = true;
        const std::uint16_t i = string_constant(program, e.get<Expr::Str>().text, fits);
        if (fits) program.code.push_back(Instr::push_string(i));
        else emit_overflow(program);
        return;
    }
    case ExprKind::Bool: program.code.push_back(Instr::push_bool(e.get<Expr::Bool>().value)); return;
    case ExprKind::CellRef: {
        const auto& c = e.get<Expr::CellRef>();
        program.code.push_back(Instr::load_cell(to_u32(c.row), to_u32(c.col), c.row_abs, c.col_abs));
        return;
    }
    case ExprKind::Range: {
        const auto& r = e.get<Expr::Range>();
        program.code.push_back(Instr::push_range(to_u32(r.row0), to_u32(r.col0), to_u32(r.row1), to_u32(r.col1)));
        return;
    }
    case ExprKind::SheetCell: {
        const auto& c = e.get<Expr::SheetCell>();
        std::uint8_t s = 0;
        if (sheet_index(program, c.sheet, s)) {
            program.code.push_back(Instr::load_sheet_cell(s, to_u32(c.row), to_u32(c.col)));
        }
        return;
    }
    case ExprKind::SheetRange: {
        // A rectangle of one cell is that cell, as in a call's argument
        // (='Data'!B3:B3 shows B3). A larger one is a slot of its own, so
        // that an operator sees a non-scalar operand ("#VALUE!") rather
        // than taking an enclosing operand.
        const auto& r = e.get<Expr::SheetRange>();
        if (r.row0 == r.row1 && r.col0 == r.col1) {
            std::uint8_t s = 0;
            if (sheet_index(program, r.sheet, s)) {
                program.code.push_back(Instr::load_sheet_cell(s, to_u32(r.row0), to_u32(r.col0)));
            }
            return;
        }
        emit_sheet_rect(program, r.sheet, r.row0, r.col0, r.row1, r.col1);
        return;
    }
    case ExprKind::Call: emit_call(e.get<Expr::Call>(), program); return;
    case ExprKind::Binary: emit(e, program); return;
    case ExprKind::Compare: {
        const auto& c = e.get<Expr::Compare>();
        emit(*c.lhs, program);
        emit(*c.rhs, program);
        program.code.push_back(Instr::compare(c.op));
        return;
    }
    case ExprKind::Neg:
        emit(*e.get<Expr::Neg>().operand, program);
        program.code.push_back(Instr::simple(Opcode::Neg));
        return;
    case ExprKind::Percent:
        emit(*e.get<Expr::Percent>().operand, program);
        program.code.push_back(Instr::simple(Opcode::Percent));
        return;
    case ExprKind::Column:
        program.code.push_back(Instr::push_column(to_u32(e.get<Expr::Column>().col)));
        return;
    case ExprKind::Lambda:
    case ExprKind::Name:
        program.code.push_back(Instr::push_blank());
        return;
    }
}

}  // namespace

void emit_arg(const CallArg& arg, Program& program) {
    switch (arg.kind()) {
    case CallArgKind::Expr: emit(*arg.expr(), program); return;
    case CallArgKind::Range: {
        const auto& r = *arg.get_if<CallArg::Range>();
        program.code.push_back(Instr::push_range(to_u32(r.row0), to_u32(r.col0), to_u32(r.row1), to_u32(r.col1)));
        return;
    }
    case CallArgKind::Column:
        program.code.push_back(Instr::push_column(to_u32(arg.get_if<CallArg::Column>()->col)));
        return;
    case CallArgKind::SheetRange: {
        const auto& r = *arg.get_if<CallArg::SheetRange>();
        if (r.row0 == r.row1 && r.col0 == r.col1) {
            std::uint8_t s = 0;
            if (sheet_index(program, r.sheet, s)) {
                program.code.push_back(Instr::load_sheet_cell(s, to_u32(r.row0), to_u32(r.col0)));
            }
            return;
        }
        emit_sheet_rect(program, r.sheet, r.row0, r.col0, r.row1, r.col1);
        return;
    }
    }
}

namespace {

std::int32_t rel(std::size_t target, std::size_t jump_at) {
    return static_cast<std::int32_t>(static_cast<std::int64_t>(target) - static_cast<std::int64_t>(jump_at) - 1);
}

void patch_jump(Program& program, std::size_t at, std::int32_t offset) {
    Instr& in = program.code[at];
    // Recorded positions are always jumps; anything else is a compiler fault.
    assert(in.op == Opcode::Jump || in.op == Opcode::JumpIfFalse);
    in.offset = offset;
}

}  // namespace

void emit_if(const std::vector<CallArg>& args, Program& program) {
    emit_arg(args[0], program);
    const std::size_t a = program.code.size();
    program.code.push_back(Instr::jump_if_false(0, 0));
    emit_arg(args[1], program);
    const std::size_t b = program.code.size();
    program.code.push_back(Instr::jump(0));
    patch_jump(program, a, rel(b + 1, a));
    if (args.size() > 2) emit_arg(args[2], program);
    else program.code.push_back(Instr::push_blank());
    const std::size_t end = program.code.size();
    patch_jump(program, b, rel(end, b));
    program.code[a].error_offset = rel(end, a);
}

void emit_and_or(bool is_and, const std::vector<CallArg>& args, Program& program) {
    std::vector<std::size_t> conditions;  // every JumpIfFalse
    std::vector<std::size_t> exits;       // jumps to the deciding value
    for (const CallArg& arg : args) {
        emit_arg(arg, program);
        conditions.push_back(program.code.size());
        if (is_and) {
            exits.push_back(program.code.size());
            program.code.push_back(Instr::jump_if_false(0, 0));
        } else {
            program.code.push_back(Instr::jump_if_false(1, 1));
            exits.push_back(program.code.size());
            program.code.push_back(Instr::jump(0));
        }
    }
    program.code.push_back(Instr::push_bool(is_and));
    program.code.push_back(Instr::jump(1));
    const std::size_t decided = program.code.size();
    program.code.push_back(Instr::push_bool(!is_and));
    const std::size_t end = program.code.size();
    for (std::size_t at : exits) patch_jump(program, at, rel(decided, at));
    for (std::size_t at : conditions) program.code[at].error_offset = rel(end, at);
}

bool ast_needs_general_path(const Expr& expr) {
    // Each pending node with whether it lies inside a call's expression
    // argument, and whether it is that whole argument. A range under an
    // operator there is arithmetic the list readers take element by element
    // (=SUM(A1:A5*2)), which the machine has no slot for; a range that is
    // the whole argument, parenthesized, is the machine's range.
    struct Pending {
        const Expr* e;
        bool in_argument;
        bool whole_argument;
    };
    std::vector<Pending> pending;
    pending.push_back({&expr, false, false});
    while (!pending.empty()) {
        const Pending p = pending.back();
        pending.pop_back();
        const Expr* e = p.e;
        switch (e->kind()) {
        case ExprKind::Lambda:
        case ExprKind::Name: return true;
        case ExprKind::Range:
        case ExprKind::SheetRange:
        case ExprKind::Column:
            if (p.in_argument && !p.whole_argument) return true;
            break;
        case ExprKind::Binary:
            pending.push_back({e->get<Expr::Binary>().lhs.get(), p.in_argument, false});
            pending.push_back({e->get<Expr::Binary>().rhs.get(), p.in_argument, false});
            break;
        case ExprKind::Compare:
            pending.push_back({e->get<Expr::Compare>().lhs.get(), p.in_argument, false});
            pending.push_back({e->get<Expr::Compare>().rhs.get(), p.in_argument, false});
            break;
        case ExprKind::Neg: pending.push_back({e->get<Expr::Neg>().operand.get(), p.in_argument, false}); break;
        case ExprKind::Percent:
            pending.push_back({e->get<Expr::Percent>().operand.get(), p.in_argument, false});
            break;
        case ExprKind::Call: {
            const auto& call = e->get<Expr::Call>();
            // A function applied to each cell of a range (the ABS of
            // =MAX(ABS(A1:A5))) is array arithmetic as well.
            const bool element_wise = p.in_argument && functions::array_function_class(call.name) == 1;
            for (const CallArg& arg : call.args) {
                if (const Expr* sub = arg.expr()) pending.push_back({sub, true, !element_wise});
                else if (element_wise) return true;
            }
            break;
        }
        default: break;
        }
    }
    return false;
}

CompileResult compile(std::string_view text) {
    auto parsed = parse(text);
    if (!parsed.ok()) return vm::FormulaError{vm::FormulaError::Kind::Parse, parsed.error().message};
    Expr tree = std::move(parsed).value();
    fold_constants(tree);
    Program program;
    program.source = std::string(text);
    emit(tree, program);
    bool by_name = false;
    for (const Instr& in : program.code) {
        if (in.op == Opcode::CallByName) {
            by_name = true;
            break;
        }
    }
    program.general = by_name || ast_needs_general_path(tree);
    return program;
}

}  // namespace formula
