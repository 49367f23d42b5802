// The syntax tree of a formula: Expr nodes and the CallArg arguments of
// calls. The compiler, constant folding and the general evaluation path walk
// it; Expr::to_formula_text prints it back as formula text.
//
// Walking: switch on kind() (or std::visit the node) and read the alternative
// with get<T>() / get_if<T>(). Children are owned through Box, a deep-copying
// pointer that is never empty in a finished tree.
//
// A tree can be as deep as its formula is long (a flat sum of n terms is a
// left-leaning chain of n nodes), so copying, comparing, printing and
// destroying a tree never recurse on the C++ stack.
#pragma once

#include <cassert>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace formula {

// An owning pointer with value semantics: copying a Box copies the pointee.
// Empty only after a move or while a tree is being built.
template <class T>
class Box {
public:
    Box() = default;
    explicit Box(T value) : ptr_(new T(std::move(value))) {}
    explicit Box(T* adopt) : ptr_(adopt) {}
    Box(const Box& other) : ptr_(other.ptr_ ? new T(*other.ptr_) : nullptr) {}
    Box(Box&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    Box& operator=(const Box& other) {
        if (this != &other) {
            Box copy(other);
            std::swap(ptr_, copy.ptr_);
        }
        return *this;
    }
    Box& operator=(Box&& other) noexcept {
        if (this != &other) {
            Box old(std::move(*this));
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }
    ~Box() { delete ptr_; }

    T& operator*() { assert(ptr_); return *ptr_; }
    const T& operator*() const { assert(ptr_); return *ptr_; }
    T* operator->() { assert(ptr_); return ptr_; }
    const T* operator->() const { assert(ptr_); return ptr_; }
    T* get() { return ptr_; }
    const T* get() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

    // Gives up ownership; the Box is empty afterwards.
    T* release() { return std::exchange(ptr_, nullptr); }

private:
    T* ptr_ = nullptr;
};

// A rectangle of the own sheet, normalised: row0 <= row1, col0 <= col1.
// Ranges keep no "$" anchors.
struct CellRange {
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t row1 = 0;
    std::uint64_t col1 = 0;

    friend bool operator==(const CellRange&, const CellRange&) = default;
};

// A rectangle of another sheet, normalised as CellRange. The sheet name is
// as written, without quotes.
struct SheetCellRange {
    std::string sheet;
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t row1 = 0;
    std::uint64_t col1 = 0;

    friend bool operator==(const SheetCellRange&, const SheetCellRange&) = default;
};

// The last row of another sheet's whole column (Sheet2!A:A, 'My Data'!B:B):
// such a column is the SheetCellRange of rows 0 to this row, and its readers
// stop at that sheet's used rows.
inline constexpr std::uint64_t kSheetColumnLastRow = 0xFFFFFFFFu;

// Whether the range is another sheet's whole column.
inline bool is_sheet_column(const SheetCellRange& r) {
    return r.row0 == 0 && r.row1 == kSheetColumnLastRow && r.col0 == r.col1;
}

// A whole column of the own sheet (A:A), zero-based.
struct WholeColumn {
    std::uint64_t col = 0;

    friend bool operator==(const WholeColumn&, const WholeColumn&) = default;
};

struct Expr;

// CallArg variants in their fixed order.
enum class CallArgKind : std::uint8_t {
    Expr = 0,        // any expression
    Range = 1,       // a bare range written as the whole argument
    SheetRange = 2,  // a bare other-sheet range written as the whole argument
    Column = 3,      // a bare whole column written as the whole argument
};

// One argument of a call. A range, other-sheet range or whole column written
// directly as an argument is a range argument; the same text inside a larger
// expression is an Expr operand. The evaluators depend on this split.
struct CallArg {
    using Range = CellRange;
    using SheetRange = SheetCellRange;
    using Column = WholeColumn;
    using Node = std::variant<Box<formula::Expr>, Range, SheetRange, Column>;

    Node node;

    CallArg() = default;
    CallArg(formula::Expr expr);
    CallArg(Box<formula::Expr> expr) : node(std::move(expr)) {}
    CallArg(Range range) : node(range) {}
    CallArg(SheetRange range) : node(std::move(range)) {}
    CallArg(Column column) : node(column) {}

    CallArgKind kind() const { return static_cast<CallArgKind>(node.index()); }
    // The expression of a CallArgKind::Expr argument, else null.
    formula::Expr* expr() {
        auto* box = std::get_if<0>(&node);
        return box ? box->get() : nullptr;
    }
    const formula::Expr* expr() const {
        auto* box = std::get_if<0>(&node);
        return box ? box->get() : nullptr;
    }
    template <class T>
    const T* get_if() const { return std::get_if<T>(&node); }
    template <class T>
    T* get_if() { return std::get_if<T>(&node); }

    // The argument as formula text (an expression argument that is itself a
    // range or column node comes out in parentheses, so that it reads back
    // as an expression and not as a range argument).
    std::string to_formula_text() const;

    friend bool operator==(const CallArg& a, const CallArg& b);
};

// Expr variants in their fixed order; the number is the variant's index.
enum class ExprKind : std::uint8_t {
    Number = 0,
    Str = 1,
    Bool = 2,
    CellRef = 3,
    Range = 4,
    SheetCell = 5,
    SheetRange = 6,
    Call = 7,
    Binary = 8,
    Compare = 9,
    Neg = 10,
    Percent = 11,
    Column = 12,
    Lambda = 13,
    Name = 14,
};

struct Expr {
    struct Number {
        double value = 0.0;
    };
    struct Str {
        std::string text;
    };
    struct Bool {
        bool value = false;
    };
    // A single cell keeps its anchors.
    struct CellRef {
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        bool col_abs = false;
        bool row_abs = false;
    };
    using Range = CellRange;
    struct SheetCell {
        std::string sheet;
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        bool col_abs = false;
        bool row_abs = false;
    };
    using SheetRange = SheetCellRange;
    // name exactly as typed (case kept); unknown names are the evaluator's
    // concern.
    struct Call {
        std::string name;
        std::vector<CallArg> args;
    };
    // op is one of + - * / ^ &
    struct Binary {
        char op = '+';
        Box<Expr> lhs;
        Box<Expr> rhs;
    };
    // op is one of = <> < <= > >=
    struct Compare {
        std::string op;
        Box<Expr> lhs;
        Box<Expr> rhs;
    };
    struct Neg {
        Box<Expr> operand;
    };
    struct Percent {
        Box<Expr> operand;
    };
    using Column = WholeColumn;
    // Parameters as typed; they are matched case-insensitively.
    struct Lambda {
        std::vector<std::string> params;
        Box<Expr> body;
    };
    // A use of a LAMBDA parameter, text as typed.
    struct Name {
        std::string text;
    };

    using Node = std::variant<Number, Str, Bool, CellRef, Range, SheetCell, SheetRange, Call,
                              Binary, Compare, Neg, Percent, Column, Lambda, Name>;

    Node node;

    // The number 0.
    Expr();
    Expr(Node n) : node(std::move(n)) {}
    template <class A>
        requires(!std::is_same_v<std::decay_t<A>, Expr> &&
                 !std::is_same_v<std::decay_t<A>, Node> &&
                 std::is_constructible_v<Node, A &&>)
    Expr(A&& alternative) : node(std::forward<A>(alternative)) {}
    Expr(const Expr& other);
    Expr(Expr&& other) noexcept = default;
    Expr& operator=(const Expr& other);
    Expr& operator=(Expr&& other) noexcept;
    ~Expr();

    ExprKind kind() const { return static_cast<ExprKind>(node.index()); }
    template <class T>
    bool is() const { return std::holds_alternative<T>(node); }
    template <class T>
    T& get() { return std::get<T>(node); }
    template <class T>
    const T& get() const { return std::get<T>(node); }
    template <class T>
    T* get_if() { return std::get_if<T>(&node); }
    template <class T>
    const T* get_if() const { return std::get_if<T>(&node); }

    // The tree as formula text (without a leading "="), every operator node
    // in parentheses: 1+2*3 gives (1 + (2 * 3)). Parsing the text gives an
    // equal tree. A tree too deep for that form to stay within the parser's
    // nesting limit is written with only the parentheses it needs.
    std::string to_formula_text() const;

    friend bool operator==(const Expr& a, const Expr& b);

private:
    struct ShallowTag {};
    // Copies the node of other with every child Box left empty.
    Expr(ShallowTag, const Expr& other);
    friend struct ExprAccess;
};

inline Expr::Expr() : node(Number{}) {}

// Calls f on the Box of every direct sub-expression of expr, in text order:
// lhs then rhs, the operand, the body, the expression arguments of a call
// (range and column arguments hold none). E is Expr or const Expr.
template <class E, class F>
    requires std::is_same_v<std::remove_const_t<E>, Expr>
void for_each_child(E& expr, F&& f) {
    auto& node = expr.node;
    switch (static_cast<ExprKind>(node.index())) {
        case ExprKind::Call:
            for (auto& arg : std::get<Expr::Call>(node).args) {
                if (auto* box = std::get_if<0>(&arg.node)) f(*box);
            }
            break;
        case ExprKind::Binary: {
            auto& b = std::get<Expr::Binary>(node);
            f(b.lhs);
            f(b.rhs);
            break;
        }
        case ExprKind::Compare: {
            auto& c = std::get<Expr::Compare>(node);
            f(c.lhs);
            f(c.rhs);
            break;
        }
        case ExprKind::Neg: f(std::get<Expr::Neg>(node).operand); break;
        case ExprKind::Percent: f(std::get<Expr::Percent>(node).operand); break;
        case ExprKind::Lambda: f(std::get<Expr::Lambda>(node).body); break;
        default: break;
    }
}

// Leaf and node builders, for tests and for code that rewrites trees.
Box<Expr> make_box(Expr expr);
Expr make_binary(char op, Expr lhs, Expr rhs);
Expr make_compare(std::string op, Expr lhs, Expr rhs);
Expr make_neg(Expr operand);
Expr make_percent(Expr operand);
Expr make_lambda(std::vector<std::string> params, Expr body);
Expr make_call(std::string name, std::vector<CallArg> args);

const char* expr_kind_name(ExprKind kind);

// Ends every other sheet's whole column in the tree (Sheet2!A:A, as a
// SheetRange or a range argument) at that sheet's last used row:
// used_rows(sheet) is one past it, 0 for an empty sheet (whose column then
// covers row 0 alone). Walks without recursion.
void bound_sheet_columns(Expr& root, const std::function<std::uint64_t(std::string_view sheet)>& used_rows);

// Turns every range of the tree on a sheet for which exists(sheet) is false
// (Nope!A1:B9, as a SheetRange or a range argument) into the broken
// reference "#REF!", which the functions take as a reference to deleted
// cells. Walks without recursion.
void break_missing_sheet_ranges(Expr& root, const std::function<bool(std::string_view sheet)>& exists);

}  // namespace formula
