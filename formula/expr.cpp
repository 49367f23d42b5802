// Ownership of syntax trees: copying, comparing and destroying Expr nodes
// with an explicit work list, since a tree is as deep as a long flat sum.
#include "formula/expr.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "formula/text_writer.h"

namespace formula {

namespace {

// Names the kinds that can own boxed children; a Call counts even when it has no arguments.
// Copying, comparing and destroying skip the walk for all other kinds, so a new kind with children
// must be listed here or its children would be missed. The cast needs the ExprKind values to
// follow the order of the variant's alternatives.
bool has_child_slots(const Expr::Node& node) {
    switch (static_cast<ExprKind>(node.index())) {
        case ExprKind::Call:
        case ExprKind::Binary:
        case ExprKind::Compare:
        case ExprKind::Neg:
        case ExprKind::Percent:
        case ExprKind::Lambda: return true;
        default: return false;
    }
}

// Copies a node's own data and leaves an empty box where each child belongs. The copy constructor
// fills these boxes by position, so their number and order must match the source.
Expr::Node shallow_node(const Expr::Node& node) {
    switch (static_cast<ExprKind>(node.index())) {
        case ExprKind::Call: {
            const auto& call = std::get<Expr::Call>(node);
            Expr::Call copy;
            copy.name = call.name;
            copy.args.reserve(call.args.size());
            for (const auto& arg : call.args) {
                if (arg.kind() == CallArgKind::Expr) {
                    // Only expression arguments hold a subtree. They get an empty box in the same
                    // position, while ranges and columns are copied whole.
                    copy.args.emplace_back(Box<Expr>());
                } else {
                    copy.args.push_back(arg);
                }
            }
            return copy;
        }
        case ExprKind::Binary: return Expr::Binary{std::get<Expr::Binary>(node).op, {}, {}};
        case ExprKind::Compare: return Expr::Compare{std::get<Expr::Compare>(node).op, {}, {}};
        case ExprKind::Neg: return Expr::Neg{};
        case ExprKind::Percent: return Expr::Percent{};
        case ExprKind::Lambda: return Expr::Lambda{std::get<Expr::Lambda>(node).params, {}};
        default: return node;
    }
}

// Equality of two nodes apart from their children.
bool shallow_equal(const Expr& a, const Expr& b) {
    // The get calls below rely on this test: after it, both nodes hold the same alternative.
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case ExprKind::Number: {
            double x = a.get<Expr::Number>().value;
            double y = b.get<Expr::Number>().value;
            // NaN counts as equal to NaN, so a tree that contains one still equals its own copy.
            return x == y || (std::isnan(x) && std::isnan(y));
        }
        case ExprKind::Str: return a.get<Expr::Str>().text == b.get<Expr::Str>().text;
        case ExprKind::Bool: return a.get<Expr::Bool>().value == b.get<Expr::Bool>().value;
        case ExprKind::CellRef: {
            const auto& x = a.get<Expr::CellRef>();
            const auto& y = b.get<Expr::CellRef>();
            return x.row == y.row && x.col == y.col && x.col_abs == y.col_abs && x.row_abs == y.row_abs;
        }
        case ExprKind::Range: return a.get<Expr::Range>() == b.get<Expr::Range>();
        case ExprKind::SheetCell: {
            const auto& x = a.get<Expr::SheetCell>();
            const auto& y = b.get<Expr::SheetCell>();
            return x.sheet == y.sheet && x.row == y.row && x.col == y.col && x.col_abs == y.col_abs &&
                   x.row_abs == y.row_abs;
        }
        case ExprKind::SheetRange: return a.get<Expr::SheetRange>() == b.get<Expr::SheetRange>();
        case ExprKind::Call: {
            const auto& x = a.get<Expr::Call>();
            const auto& y = b.get<Expr::Call>();
            // Equal argument counts keep y.args[i] in bounds in the loop.
            if (x.name != y.name || x.args.size() != y.args.size()) return false;
            for (std::size_t i = 0; i < x.args.size(); ++i) {
                const CallArg& p = x.args[i];
                const CallArg& q = y.args[i];
                if (p.kind() != q.kind()) return false;
                switch (p.kind()) {
                    case CallArgKind::Expr:
                        // Only the presence of the expressions is compared. Their contents are
                        // left to the work list in operator==, since comparing them here would
                        // recurse with the depth of the tree.
                        if ((p.expr() == nullptr) != (q.expr() == nullptr)) return false;
                        break;
                    case CallArgKind::Range:
                        if (*p.get_if<CallArg::Range>() != *q.get_if<CallArg::Range>()) return false;
                        break;
                    case CallArgKind::SheetRange:
                        if (*p.get_if<CallArg::SheetRange>() != *q.get_if<CallArg::SheetRange>()) return false;
                        break;
                    case CallArgKind::Column:
                        if (*p.get_if<CallArg::Column>() != *q.get_if<CallArg::Column>()) return false;
                        break;
                }
            }
            return true;
        }
        case ExprKind::Binary: return a.get<Expr::Binary>().op == b.get<Expr::Binary>().op;
        case ExprKind::Compare: return a.get<Expr::Compare>().op == b.get<Expr::Compare>().op;
        case ExprKind::Neg:
        // These two carry nothing besides their operand, so the same kind is enough.
        case ExprKind::Percent: return true;
        case ExprKind::Column: return a.get<Expr::Column>() == b.get<Expr::Column>();
        case ExprKind::Lambda: return a.get<Expr::Lambda>().params == b.get<Expr::Lambda>().params;
        case ExprKind::Name: return a.get<Expr::Name>().text == b.get<Expr::Name>().text;
    }
    return false;
}

}  // namespace

Expr::Expr(ShallowTag, const Expr& other) : node(shallow_node(other.node)) {}

// Starts from a shallow copy and then fills its empty slots level by level. Since the delegated
// constructor has already finished, an exception in this body runs the destructor, which frees the
// part of the tree built so far.
Expr::Expr(const Expr& other) : Expr(ShallowTag{}, other) {
    if (!has_child_slots(node)) return;
    // Each pair is a source node and its shallow copy whose slots are still empty. The copies live
    // on the heap behind their boxes, so the pointers stay valid while the list grows.
    std::vector<std::pair<const Expr*, Expr*>> pending{{&other, this}};
    std::vector<const Expr*> sources;
    while (!pending.empty()) {
        // The pair is copied out, not bound by reference, because pop_back destroys the element.
        auto [src, dst] = pending.back();
        pending.pop_back();
        sources.clear();
        // The source's children are gathered first and then matched by position with the slots of
        // the copy, which works because for_each_child walks two nodes of the same shape in the
        // same order. A null child stays null.
        for_each_child(*src, [&](const Box<Expr>& child) { sources.push_back(child.get()); });
        std::size_t i = 0;
        for_each_child(*dst, [&](Box<Expr>& slot) {
            const Expr* from = sources[i++];
            if (!from) return;
            slot = Box<Expr>(new Expr(ShallowTag{}, *from));
            // Leaves are complete after the shallow copy. For -(1+2) the sum is queued, but 1 and
            // 2 are not.
            if (has_child_slots(from->node)) pending.emplace_back(from, slot.get());
        });
    }
}

Expr& Expr::operator=(const Expr& other) {
    if (this != &other) {
        // The copy is finished before this tree is touched. That keeps the assignment correct when
        // other is a subtree of this one, and leaves the tree unchanged if copying throws.
        Expr copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Expr& Expr::operator=(Expr&& other) noexcept {
    if (this != &other) {
        // Keep the old tree alive until the assignment is done: other may be
        // a subtree of it.
        Expr old(std::move(*this));
        // The former tree is freed when old goes out of scope, after the node has been taken over.
        node = std::move(other.node);
    }
    return *this;
}

// Children are released from their boxes before their parent is deleted. Each nested destructor
// call therefore finds empty slots and goes no deeper, whatever the depth of the tree.
Expr::~Expr() {
    if (!has_child_slots(node)) return;
    // Formulas are mostly shallow: the work list lives on the stack until it
    // outgrows a small array.
    Expr* local[32];
    std::size_t used = 0;
    std::vector<Expr*> spill;
    // The first 32 waiting nodes go into the array and the rest into the vector: a call with 40
    // expression arguments puts 8 there.
    auto push = [&](Expr* e) {
        if (used < std::size(local)) {
            local[used++] = e;
        } else {
            spill.push_back(e);
        }
    };
    auto detach = [&](Expr& e) {
        for_each_child(e, [&](Box<Expr>& child) {
            // After release the box no longer owns the child; the work list does, until the delete
            // below.
            if (child) push(child.release());
        });
    };
    detach(*this);
    for (;;) {
        Expr* e = nullptr;
        // The vector is drained before the array. It only receives nodes while the array is full,
        // so the newest node is taken first.
        if (!spill.empty()) {
            e = spill.back();
            spill.pop_back();
        } else if (used > 0) {
            e = local[--used];
        } else {
            break;
        }
        // This must come before the delete, or the node's boxes would destroy their subtrees
        // recursively.
        detach(*e);
        delete e;
    }
}

// Walks both trees in step and stops at the first difference. The order of the visits does not
// affect the result.
bool operator==(const Expr& a, const Expr& b) {
    std::vector<std::pair<const Expr*, const Expr*>> pending{{&a, &b}};
    std::vector<const Expr*> left;
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        // Besides comparing the data, this makes sure that both nodes have the same kind and, for
        // calls, matching arguments. The lookup left[i++] below depends on that to find a partner
        // for each child.
        if (!shallow_equal(*x, *y)) return false;
        if (!has_child_slots(x->node)) continue;
        left.clear();
        for_each_child(*x, [&](const Box<Expr>& child) { left.push_back(child.get()); });
        std::size_t i = 0;
        bool same = true;
        for_each_child(*y, [&](const Box<Expr>& child) {
            const Expr* l = left[i++];
            const Expr* r = child.get();
            if (!l || !r) {
                // A missing child equals only another missing child. The return leaves just the
                // lambda, so the outcome is carried out in same.
                same = same && l == r;
                return;
            }
            pending.emplace_back(l, r);
        });
        if (!same) return false;
    }
    return true;
}

// An Expr can hold call arguments and an argument can hold an Expr, so the expression sits behind
// a box.
CallArg::CallArg(formula::Expr expr) : node(Box<formula::Expr>(std::move(expr))) {}

// Compares a whole argument, including the contents of its expression, which shallow_equal leaves
// out.
bool operator==(const CallArg& a, const CallArg& b) {
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case CallArgKind::Expr: {
            const Expr* x = a.expr();
            const Expr* y = b.expr();
            // With at least one side null, this is true only when both are.
            if (!x || !y) return x == y;
            return *x == *y;
        }
        case CallArgKind::Range: return *a.get_if<CallArg::Range>() == *b.get_if<CallArg::Range>();
        case CallArgKind::SheetRange:
            return *a.get_if<CallArg::SheetRange>() == *b.get_if<CallArg::SheetRange>();
        case CallArgKind::Column: return *a.get_if<CallArg::Column>() == *b.get_if<CallArg::Column>();
    }
    return false;
}

std::string Expr::to_formula_text() const {
    std::string out;
    append_formula_text(out, *this);
    return out;
}

std::string CallArg::to_formula_text() const {
    std::string out;
    append_call_arg_text(out, *this);
    return out;
}

Box<Expr> make_box(Expr expr) { return Box<Expr>(std::move(expr)); }

// The make functions take their operands by value: a tree that is moved in changes owner, while
// one passed as a plain variable is copied node by node.
Expr make_binary(char op, Expr lhs, Expr rhs) {
    return Expr::Binary{op, make_box(std::move(lhs)), make_box(std::move(rhs))};
}

Expr make_compare(std::string op, Expr lhs, Expr rhs) {
    return Expr::Compare{std::move(op), make_box(std::move(lhs)), make_box(std::move(rhs))};
}

Expr make_neg(Expr operand) { return Expr::Neg{make_box(std::move(operand))}; }

Expr make_percent(Expr operand) { return Expr::Percent{make_box(std::move(operand))}; }

Expr make_lambda(std::vector<std::string> params, Expr body) {
    return Expr::Lambda{std::move(params), make_box(std::move(body))};
}

Expr make_call(std::string name, std::vector<CallArg> args) {
    return Expr::Call{std::move(name), std::move(args)};
}

// The results are string literals, so callers may keep the pointers. A value outside the
// enumeration gives "?".
const char* expr_kind_name(ExprKind kind) {
    switch (kind) {
        case ExprKind::Number: return "Number";
        case ExprKind::Str: return "Str";
        case ExprKind::Bool: return "Bool";
        case ExprKind::CellRef: return "CellRef";
        case ExprKind::Range: return "Range";
        case ExprKind::SheetCell: return "SheetCell";
        case ExprKind::SheetRange: return "SheetRange";
        case ExprKind::Call: return "Call";
        case ExprKind::Binary: return "Binary";
        case ExprKind::Compare: return "Compare";
        case ExprKind::Neg: return "Neg";
        case ExprKind::Percent: return "Percent";
        case ExprKind::Column: return "Column";
        case ExprKind::Lambda: return "Lambda";
        case ExprKind::Name: return "Name";
    }
    return "?";
}

// Shortens whole-column ranges on sheets to the rows in use, changing the tree in place. Other
// ranges keep their rows.
void bound_sheet_columns(Expr& root, const std::function<std::uint64_t(std::string_view sheet)>& used_rows) {
    auto bound = [&](SheetCellRange& r) {
        if (!is_sheet_column(r)) return;
        const std::uint64_t rows = used_rows(r.sheet);
        // row1 is the zero-based last row: 10 used rows give 9, and counts above the limit are cut
        // to it first. An empty sheet keeps row 0, which also avoids the unsigned wrap of 0 - 1.
        r.row1 = rows == 0 ? 0 : std::min(rows, kSheetColumnLastRow) - 1;
    };
    std::vector<Expr*> pending{&root};
    while (!pending.empty()) {
        Expr* e = pending.back();
        pending.pop_back();
        if (auto* r = e->get_if<Expr::SheetRange>()) bound(*r);
        if (auto* call = e->get_if<Expr::Call>()) {
            // A range given directly as an argument is stored in the CallArg and is not a child
            // expression, so the child walk below would not reach it.
            for (CallArg& arg : call->args) {
                if (auto* r = arg.get_if<CallArg::SheetRange>()) bound(*r);
            }
        }
        for_each_child(*e, [&](Box<Expr>& child) {
            if (child) pending.push_back(child.get());
        });
    }
}

// Puts the name #REF! in place of each sheet range whose sheet does not exist, both as a node and
// as a call argument. Single-cell references to sheets are left as they are.
void break_missing_sheet_ranges(Expr& root, const std::function<bool(std::string_view sheet)>& exists) {
    const auto broken = [] { return Expr(Expr::Name{"#REF!"}); };
    std::vector<Expr*> pending{&root};
    while (!pending.empty()) {
        Expr* e = pending.back();
        pending.pop_back();
        if (const auto* r = e->get_if<Expr::SheetRange>(); r != nullptr && !exists(r->sheet)) {
            *e = broken();
            // The assignment has replaced the node that r pointed into, and the new name has no
            // children to visit.
            continue;
        }
        if (auto* call = e->get_if<Expr::Call>()) {
            // Arguments are replaced in place, so the vector keeps its size and the loop stays
            // valid.
            for (CallArg& arg : call->args) {
                if (const auto* r = arg.get_if<CallArg::SheetRange>(); r != nullptr && !exists(r->sheet))
                    arg = CallArg(broken());
            }
        }
        // Children are queued only after the arguments have been replaced, so no waiting pointer
        // refers to a discarded one. New #REF! names are visited too, with nothing left to change
        // in them.
        for_each_child(*e, [&](Box<Expr>& child) {
            if (child) pending.push_back(child.get());
        });
    }
}

}  // namespace formula
