// The tree writer. Both forms are produced by one loop over an explicit task
// stack, so that a tree as deep as a long flat sum prints without recursion.
#include "formula/text_writer.h"

#include <fmt/format.h>

#include <algorithm>

#include "formula/parser.h"
#include "formula/tokenizer.h"
#include "sheetcore/color.h"

namespace formula {

namespace {

// Tests ASCII only, so a sheet name with an accented letter is not bare and gets quotes.
bool text_writer_is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Binding strength of a node in the minimal form, loosest first. A node
// printed where a stronger one is required gets parentheses.
enum Level : int {
    // As a requirement this means none: no level is lower, so the minimal form adds no
    // parentheses.
    kCompare = 0,
    kConcat = 1,
    kAdditive = 2,
    kMultiplicative = 3,
    kUnary = 4,
    kPower = 5,
    kPercent = 6,
    // As a requirement this puts parentheses around every operator node, since those all rank
    // lower.
    kPrimary = 7,
};

int level_of(const Expr& e) {
    switch (e.kind()) {
        case ExprKind::Compare: return kCompare;
        case ExprKind::Binary:
            switch (e.get<Expr::Binary>().op) {
                case '&': return kConcat;
                case '+':
                case '-': return kAdditive;
                case '*':
                case '/': return kMultiplicative;
                case '^': return kPower;
                default: return kCompare;  // unknown operators: always parenthesised
            }
        case ExprKind::Neg: return kUnary;
        case ExprKind::Percent: return kPercent;
        default: return kPrimary;
    }
}

// These nodes print exactly like the range and column arguments of a call, so write_arg needs
// parentheses to keep the two apart.
bool is_range_like(const Expr* e) {
    if (!e) return false;
    ExprKind k = e->kind();
    return k == ExprKind::Range || k == ExprKind::SheetRange || k == ExprKind::Column;
}

// The deepest nesting the parser meets when it reads the fully
// parenthesised text of the tree: the depth at which each node's primary
// (its parenthesis, call or literal) is parsed, the root being at 1.
int full_form_depth(const Expr& root) {
    int deepest = 0;
    // Pairs of node and depth on an explicit stack, so a very deep tree cannot exhaust the call
    // stack here either. For A1+B1 the root is at 1 and both cells at 2, which gives 2.
    std::vector<std::pair<const Expr*, int>> pending{{&root, 1}};
    while (!pending.empty()) {
        auto [e, d] = pending.back();
        pending.pop_back();
        if (!e) continue;
        deepest = std::max(deepest, d);
        // The result is exact only up to the limit. Callers just compare it with the limit, so the
        // rest of a deeper tree need not be visited.
        if (deepest > kMaxNestingDepth) return deepest;
        switch (e->kind()) {
            case ExprKind::Binary: {
                const auto& b = e->get<Expr::Binary>();
                pending.emplace_back(b.lhs.get(), d + 1);
                // An exponent counts one level more than its base: 2*3 comes to 2, but 2^3 comes
                // to 3.
                pending.emplace_back(b.rhs.get(), b.op == '^' ? d + 2 : d + 1);
                break;
            }
            case ExprKind::Compare: {
                const auto& c = e->get<Expr::Compare>();
                pending.emplace_back(c.lhs.get(), d + 1);
                pending.emplace_back(c.rhs.get(), d + 1);
                break;
            }
            case ExprKind::Neg: pending.emplace_back(e->get<Expr::Neg>().operand.get(), d + 2); break;
            case ExprKind::Percent: pending.emplace_back(e->get<Expr::Percent>().operand.get(), d + 1); break;
            case ExprKind::Lambda: pending.emplace_back(e->get<Expr::Lambda>().body.get(), d + 1); break;
            case ExprKind::Call:
                for (const auto& arg : e->get<Expr::Call>().args) {
                    // Null for plain range and column arguments, which hold no node and add no
                    // depth.
                    const Expr* x = arg.expr();
                    // A range node as an argument is written in parentheses.
                    if (x) pending.emplace_back(x, is_range_like(x) ? d + 2 : d + 1);
                }
                break;
            default: break;
        }
    }
    return deepest;
}

// Turns zero-based indices into A1 notation: row 2, column 1 with both flags set gives $B$3.
void append_cell(std::string& out, std::uint64_t row, std::uint64_t col, bool col_abs, bool row_abs) {
    if (col_abs) out.push_back('$');
    out += sheetcore::column_letters(col);
    if (row_abs) out.push_back('$');
    fmt::format_to(std::back_inserter(out), "{}", row + 1);
}

// Writes the corners as stored, without sorting them, and without "$" because a range keeps no
// flags.
void append_range(std::string& out, const CellRange& r) {
    append_cell(out, r.row0, r.col0, false, false);
    out.push_back(':');
    append_cell(out, r.row1, r.col1, false, false);
}

void append_column(std::string& out, std::uint64_t col) {
    std::string letters = sheetcore::column_letters(col);
    out += letters;
    out.push_back(':');
    out += letters;
}

void append_sheet_range(std::string& out, const SheetCellRange& r) {
    append_sheet_name(out, r.sheet);
    out.push_back('!');
    // A whole column on a named sheet shares its type with ordinary ranges. It has to be caught
    // first, or it would be printed with row numbers.
    if (is_sheet_column(r)) {
        append_column(out, r.col0);
        return;
    }
    append_range(out, CellRange{r.row0, r.col0, r.row1, r.col1});
}

// The type decides what ptr points to: an Expr for Node, a CallArg for Arg, nothing for Text. The
// casts in drain rely on this pairing.
struct Task {
    enum Type : unsigned char { Node, Arg, Text };
    Type type;
    int required;  // Node: the weakest level printed without parentheses
    const void* ptr;
    // Only a view, so it must refer to a literal or to a string inside the tree, which stays alive
    // until the stack is empty.
    std::string_view text;
};

// Mixes two ways of writing. Appending to out_ takes effect at once, while text() and node() only
// push work that runs after the current step. An opening part is therefore appended directly, and
// whatever follows a child must be pushed before that child.
class Writer {
public:
    Writer(std::string& out, bool full) : out_(out), full_(full) {}

    void run(const Expr& root) {
        // With the loosest requirement the minimal form has no outer parentheses; the full form
        // still wraps an operator at the root.
        node(&root, kCompare);
        drain();
    }

    void run(const CallArg& arg) {
        tasks_.push_back(Task{Task::Arg, 0, &arg, {}});
        drain();
    }

private:
    void text(std::string_view t) { tasks_.push_back(Task{Task::Text, 0, nullptr, t}); }
    void node(const Expr* e, int required) { tasks_.push_back(Task{Task::Node, required, e, {}}); }

    void drain() {
        while (!tasks_.empty()) {
            // Copied before the pop, because writing a node pushes more tasks and may move the
            // storage of the vector.
            Task t = tasks_.back();
            tasks_.pop_back();
            switch (t.type) {
                case Task::Text: out_ += t.text; break;
                case Task::Arg: write_arg(*static_cast<const CallArg*>(t.ptr)); break;
                case Task::Node: write_node(static_cast<const Expr*>(t.ptr), t.required); break;
            }
        }
    }

    void write_arg(const CallArg& arg) {
        switch (arg.kind()) {
            case CallArgKind::Expr: {
                const Expr* e = arg.expr();
                if (is_range_like(e)) {
                    out_.push_back('(');
                    // Pushed before the node, so it is written after all of the node's text.
                    text(")");
                }
                node(e, kCompare);
                break;
            }
            case CallArgKind::Range: append_range(out_, *arg.get_if<CallArg::Range>()); break;
            case CallArgKind::SheetRange: append_sheet_range(out_, *arg.get_if<CallArg::SheetRange>()); break;
            case CallArgKind::Column: append_column(out_, arg.get_if<CallArg::Column>()->col); break;
        }
    }

    // Tasks run last-pushed first, so the parts of a node are pushed in
    // reverse text order.
    void write_node(const Expr* e, int required) {
        // A missing child prints nothing, just as full_form_depth skips it.
        if (!e) return;
        switch (e->kind()) {
            case ExprKind::Number: out_ += expr_number_text(e->get<Expr::Number>().value); return;
            case ExprKind::Str: {
                const std::string& s = e->get<Expr::Str>().text;
                out_.push_back('"');
                for (char c : s) {
                    out_.push_back(c);
                    if (c == '"') out_.push_back('"');
                }
                out_.push_back('"');
                return;
            }
            case ExprKind::Bool: out_ += e->get<Expr::Bool>().value ? "TRUE" : "FALSE"; return;
            case ExprKind::CellRef: {
                const auto& c = e->get<Expr::CellRef>();
                append_cell(out_, c.row, c.col, c.col_abs, c.row_abs);
                return;
            }
            case ExprKind::Range: append_range(out_, e->get<Expr::Range>()); return;
            case ExprKind::SheetCell: {
                const auto& c = e->get<Expr::SheetCell>();
                append_sheet_name(out_, c.sheet);
                out_.push_back('!');
                append_cell(out_, c.row, c.col, c.col_abs, c.row_abs);
                return;
            }
            case ExprKind::SheetRange: append_sheet_range(out_, e->get<Expr::SheetRange>()); return;
            case ExprKind::Column: append_column(out_, e->get<Expr::Column>().col); return;
            case ExprKind::Name: out_ += e->get<Expr::Name>().text; return;
            case ExprKind::Call: {
                const auto& call = e->get<Expr::Call>();
                out_ += call.name;
                out_.push_back('(');
                text(")");
                // For SUM(A1, B1) the stack receives ")", B1, ", " and A1, and gives them back in
                // text order. Testing before the decrement keeps the unsigned index from wrapping,
                // and a call without arguments prints just "()".
                for (std::size_t i = call.args.size(); i-- > 0;) {
                    tasks_.push_back(Task{Task::Arg, 0, &call.args[i], {}});
                    if (i > 0) text(", ");
                }
                return;
            }
            case ExprKind::Lambda: {
                const auto& lambda = e->get<Expr::Lambda>();
                out_ += "LAMBDA(";
                // Parameters hold no nodes and can be written at once. Each takes a comma after it
                // because the body always follows: LAMBDA(x, x + 1).
                for (const auto& p : lambda.params) {
                    out_ += p;
                    out_ += ", ";
                }
                text(")");
                node(lambda.body.get(), kCompare);
                return;
            }
            case ExprKind::Binary:
            case ExprKind::Compare:
            case ExprKind::Neg:
            case ExprKind::Percent: break;
        }
        int level = level_of(*e);
        // Only operator nodes get this far. For (A1+B1)*2 the minimal form wraps the sum, as level
        // 2 is below the required 3, and gives (A1 + B1) * 2; the full form gives ((A1 + B1) * 2).
        bool wrap = full_ || level < required;
        if (wrap) {
            out_.push_back('(');
            text(")");
        }
        switch (e->kind()) {
            case ExprKind::Binary: {
                const auto& b = e->get<Expr::Binary>();
                int lhs = kCompare;
                int rhs = kCompare;
                switch (level) {
                    case kConcat: lhs = kConcat; rhs = kAdditive; break;
                    // The right side must bind more tightly than the left, which keeps the
                    // grouping of equal operators: (a-b)-c prints as a - b - c, but a-(b-c) keeps
                    // its parentheses. Concatenation and multiplication follow the same pattern.
                    case kAdditive: lhs = kAdditive; rhs = kMultiplicative; break;
                    case kMultiplicative: lhs = kMultiplicative; rhs = kUnary; break;
                    // Here the right side is the looser one: 2^(3^2) prints as 2 ^ 3 ^ 2, while
                    // (2^3)^2 and (-2)^2 keep the parentheses round the base. A negative exponent
                    // needs none.
                    case kPower: lhs = kPercent; rhs = kUnary; break;
                    default: lhs = rhs = kPrimary; break;
                }
                node(b.rhs.get(), rhs);
                // The operator is viewed in place: the tree outlives the tasks.
                text(" ");
                text(std::string_view(&b.op, 1));
                text(" ");
                node(b.lhs.get(), lhs);
                break;
            }
            case ExprKind::Compare: {
                const auto& c = e->get<Expr::Compare>();
                // Both sides ask for more than a comparison, so a comparison nested on either side
                // is wrapped, as in (a = b) = c.
                node(c.rhs.get(), kConcat);
                text(" ");
                text(c.op);
                text(" ");
                node(c.lhs.get(), kConcat);
                break;
            }
            case ExprKind::Neg:
                node(e->get<Expr::Neg>().operand.get(), kUnary);
                // Comes out before the operand although it stands after node(), which only pushed
                // the operand.
                out_.push_back('-');
                break;
            case ExprKind::Percent:
                text("%");
                // Even a percent inside a percent is wrapped, giving (5%)%.
                node(e->get<Expr::Percent>().operand.get(), kPrimary);
                break;
            default: break;
        }
    }

    std::string& out_;
    // Fixed for the whole run, so one text never mixes the two forms.
    bool full_;
    // Holds pointers into the tree, which must not change while run is working.
    std::vector<Task> tasks_;
};

}  // namespace

std::string expr_number_text(double value) { return number_literal_text(value, 1e16, "#NUM!"); }

bool is_bare_sheet_name(std::string_view sheet) {
    // An empty name is not bare and is written as two quotes.
    if (sheet.empty() || !text_writer_is_letter(sheet[0])) return false;
    for (char c : sheet) {
        if (!text_writer_is_letter(c) && !is_digit(c) && c != '_') return false;
    }
    // Read as the tokenizer reads a word before "!": letters, then either
    // the end, or "_" after which anything goes, or one run of digits that
    // must end the name (Sheet1); letters after such digits would make a cell
    // reference (A1B).
    std::size_t i = 0;
    while (i < sheet.size() && text_writer_is_letter(sheet[i])) ++i;
    if (i == sheet.size() || sheet[i] == '_') return true;
    while (i < sheet.size() && is_digit(sheet[i])) ++i;
    // Something left after the digits means quotes: Sheet1 is bare, but Q1_2024 stops at the
    // underscore and is quoted.
    return i == sheet.size();
}

void append_sheet_name(std::string& out, std::string_view sheet) {
    if (is_bare_sheet_name(sheet)) {
        out += sheet;
        return;
    }
    out.push_back('\'');
    for (char c : sheet) {
        out.push_back(c);
        // An apostrophe inside the name is doubled so that it does not close the quotes: Bob's
        // becomes 'Bob''s'.
        if (c == '\'') out.push_back('\'');
    }
    out.push_back('\'');
}

void append_formula_text(std::string& out, const Expr& expr) {
    // The full form adds a level of parentheses for each operator, so a flat sum with enough terms
    // would nest beyond what the parser accepts. Such a tree is written in the minimal form, where
    // the same sum needs no parentheses.
    bool full = full_form_depth(expr) <= kMaxNestingDepth;
    Writer(out, full).run(expr);
}

void append_call_arg_text(std::string& out, const CallArg& arg) {
    bool full = true;
    // The extra level accounts for the call around the argument. An argument without an expression
    // has no operators to wrap, so the default makes no difference to its text.
    if (const Expr* e = arg.expr()) full = full_form_depth(*e) + 1 <= kMaxNestingDepth;
    Writer(out, full).run(arg);
}

}  // namespace formula
