#include "formula-vm/functions/conditional.h"

#include "formula-vm/functions/args.h"
#include "formula-vm/functions/criteria.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/lookup.h"
#include "formula-vm/text.h"

#include <fmt/format.h>

#include <algorithm>

namespace functions::lookup {
namespace {

// A rectangle the criteria are tested on (or whose cells are added): a cell
// of the own sheet, a range, another sheet's range, or a whole column.
struct ConditionalArea {
    std::optional<std::string_view> sheet;
    std::uint64_t row0 = 0;
    std::uint64_t col0 = 0;
    std::uint64_t rows = 1;
    std::uint64_t cols = 1;
    // A whole column (A:A) or another sheet's (Sheet2!A:A): any two of them
    // have the same shape, however many of their rows hold cells.
    bool whole_column = false;

    bool same_shape(const ConditionalArea& o) const {
        if (whole_column && o.whole_column) return true;
        return rows == o.rows && cols == o.cols;
    }
    std::string text_at(const EvalContext& ctx, std::uint64_t r, std::uint64_t c) const {
        return cell_text(ctx, sheet, row0 + r, col0 + c);
    }
};

// The rows of an own whole column: the sheet's row count, or without one
// the rows up to its last text before 64 empty cells in a row (row
// 1,000,000 at most), as the numeric readers scan it.
std::uint64_t whole_column_rows(std::uint64_t col, const EvalContext& ctx) {
    if (ctx.data_rows > 0) return ctx.data_rows;
    constexpr std::uint64_t kLastRow = 1000000;
    constexpr std::uint64_t kEmptyRunStop = 64;
    std::uint64_t rows = 0;
    std::uint64_t empty_run = 0;
    for (std::uint64_t r = 0; r <= kLastRow && empty_run < kEmptyRunStop; ++r) {
        if (cell_text(ctx, std::nullopt, r, col).empty()) {
            ++empty_run;
        } else {
            empty_run = 0;
            rows = r + 1;
        }
    }
    return rows;
}

std::optional<std::uint64_t> own_column(const CallArg& arg) {
    if (const auto* c = arg.get_if<CallArg::Column>()) return c->col;
    if (const Expr* e = arg.expr()) {
        if (const auto* c = e->get_if<Expr::Column>()) return c->col;
    }
    return std::nullopt;
}

// A whole column is tested as the stack machine tests it: its rows from
// the first, to the sheet's row count.
std::optional<ConditionalArea> criteria_area(const CallArg& arg, const EvalContext& ctx) {
    if (const auto* r = arg.get_if<CallArg::Range>()) {
        return ConditionalArea{std::nullopt, r->row0, r->col0, r->row1 - r->row0 + 1, r->col1 - r->col0 + 1};
    }
    if (const auto* r = arg.get_if<CallArg::SheetRange>()) {
        // Another sheet's whole column the recalculation did not bound to
        // that sheet's used rows ends at row 1,000,000.
        if (formula::is_sheet_column(*r)) {
            return ConditionalArea{std::string_view(r->sheet), 0, r->col0, 1000001, 1, true};
        }
        return ConditionalArea{std::string_view(r->sheet), r->row0, r->col0, r->row1 - r->row0 + 1, r->col1 - r->col0 + 1};
    }
    if (const auto col = own_column(arg)) return ConditionalArea{std::nullopt, 0, *col, whole_column_rows(*col, ctx), 1, true};
    if (const Expr* e = arg.expr()) {
        if (const auto* c = e->get_if<Expr::CellRef>()) return ConditionalArea{std::nullopt, c->row, c->col, 1, 1};
    }
    return std::nullopt;
}

// A single cell of another sheet written as the argument (Sheet2!B1).
const Expr::SheetCell* other_sheet_cell(const CallArg& arg) {
    const Expr* e = arg.expr();
    return e != nullptr ? e->get_if<Expr::SheetCell>() : nullptr;
}

// A name: an argument that may stand for cells although it is no rectangle
// here.
bool names_cells(const CallArg& arg) {
    const Expr* e = arg.expr();
    return e != nullptr && e->get_if<Expr::Name>() != nullptr;
}

std::optional<double> number_in(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)); }

// Every offset of the shape, row by row.
template <class Visit>
void for_each_offset(const ConditionalArea& shape, Visit&& visit) {
    for (std::uint64_t r = 0; r < shape.rows; ++r) {
        for (std::uint64_t c = 0; c < shape.cols; ++c) visit(r, c);
    }
}

EvalResult conditional_integer(std::uint64_t n) { return EvalResult::ok(fmt::format("{}", n)); }

// SUMIF, AVERAGEIF and COUNTIF.
EvalResult single(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return arg_error();
    const auto range = criteria_area(args[0], ctx);
    if (!range) return arg_error();
    const Criterion criterion(arg_text(args[1], ctx));
    // The cells added sit at the matching cell's offset from the third
    // argument's corner, whatever its size. A value there (a number, a text,
    // a computed result) is no range to add from: "#VALUE!".
    ConditionalArea added = *range;
    if (name != "COUNTIF" && args.size() >= 3) {
        if (const auto a = criteria_area(args[2], ctx)) {
            added = *a;
        } else if (const auto* cell = other_sheet_cell(args[2])) {
            // Another sheet's cell is the corner the added cells hang from,
            // as an own cell is.
            added = ConditionalArea{std::string_view(cell->sheet), cell->row, cell->col, 1, 1};
        } else if (!names_cells(args[2])) {
            return value_error();
        }
    }
    std::uint64_t matches = 0;
    std::uint64_t numbers = 0;
    double sum = 0;
    for_each_offset(*range, [&](std::uint64_t r, std::uint64_t c) {
        if (!criterion.matches_text(range->text_at(ctx, r, c))) return;
        ++matches;
        if (name == "COUNTIF") return;
        if (const auto x = number_in(added.text_at(ctx, r, c))) {
            sum += *x;
            ++numbers;
        }
    });
    if (name == "COUNTIF") return conditional_integer(matches);
    if (name == "SUMIF") return EvalResult::ok(real_text(sum));
    if (numbers == 0) return EvalResult::err("#DIV/0!");
    return EvalResult::ok(real_text(sum / static_cast<double>(numbers)));
}

struct Pair {
    ConditionalArea area;
    Criterion criterion;
};

// The (range, criteria) pairs from argument `first` on, as long as a criteria
// argument exists; a range without one is ignored. Each range must be a
// criteria rectangle of the given shape.
std::variant<std::vector<Pair>, EvalResult> pairs_from(const std::vector<CallArg>& args, std::size_t first,
                                                       const ConditionalArea& shape, const EvalContext& ctx) {
    std::vector<Pair> pairs;
    for (std::size_t i = first; i + 1 < args.size(); i += 2) {
        const auto area = criteria_area(args[i], ctx);
        if (!area) return arg_error();
        if (!area->same_shape(shape)) return value_error();
        pairs.push_back(Pair{*area, Criterion(arg_text(args[i + 1], ctx))});
    }
    return pairs;
}

// The offsets a multi-condition call walks: the first range's shape, or,
// when its ranges are whole columns, the longest of them (columns of two
// sheets hold different numbers of rows).
ConditionalArea walked_shape(const ConditionalArea& first, const std::vector<Pair>& pairs) {
    ConditionalArea walk = first;
    if (!walk.whole_column) return walk;
    for (const Pair& p : pairs) walk.rows = std::max(walk.rows, p.area.rows);
    return walk;
}

bool all_match(const std::vector<Pair>& pairs, const EvalContext& ctx, std::uint64_t r, std::uint64_t c) {
    for (const Pair& p : pairs) {
        if (!p.criterion.matches_text(p.area.text_at(ctx, r, c))) return false;
    }
    return true;
}

// SUMIFS, AVERAGEIFS, MINIFS and MAXIFS.
EvalResult multiple(std::string_view name, const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 3) return arg_error();
    const auto target = criteria_area(args[0], ctx);
    if (!target) return arg_error();
    auto read = pairs_from(args, 1, *target, ctx);
    if (auto* e = std::get_if<EvalResult>(&read)) return std::move(*e);
    const auto& pairs = std::get<std::vector<Pair>>(read);
    double sum = 0;
    std::uint64_t numbers = 0;
    std::optional<double> extreme;
    const bool minimum = name == "MINIFS";
    for_each_offset(walked_shape(*target, pairs), [&](std::uint64_t r, std::uint64_t c) {
        if (!all_match(pairs, ctx, r, c)) return;
        const auto x = number_in(target->text_at(ctx, r, c));
        if (!x) return;
        sum += *x;
        ++numbers;
        if (!extreme || (minimum ? *x < *extreme : *x > *extreme)) extreme = *x;
    });
    if (name == "SUMIFS") return EvalResult::ok(real_text(sum));
    if (name == "AVERAGEIFS") {
        if (numbers == 0) return EvalResult::err("#DIV/0!");
        return EvalResult::ok(real_text(sum / static_cast<double>(numbers)));
    }
    return EvalResult::ok(real_text(extreme.value_or(0.0)));
}

EvalResult countifs(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.size() < 2) return arg_error();
    const auto shape = criteria_area(args[0], ctx);
    if (!shape) return arg_error();
    auto read = pairs_from(args, 0, *shape, ctx);
    if (auto* e = std::get_if<EvalResult>(&read)) return std::move(*e);
    const auto& pairs = std::get<std::vector<Pair>>(read);
    std::uint64_t n = 0;
    for_each_offset(walked_shape(*shape, pairs), [&](std::uint64_t r, std::uint64_t c) {
        if (all_match(pairs, ctx, r, c)) ++n;
    });
    return conditional_integer(n);
}

EvalResult countblank(const std::vector<CallArg>& args, const EvalContext& ctx) {
    const auto* r = args.empty() ? nullptr : args[0].get_if<CallArg::Range>();
    if (r == nullptr) return arg_error();
    const ConditionalArea area{std::nullopt, r->row0, r->col0, r->row1 - r->row0 + 1, r->col1 - r->col0 + 1};
    std::uint64_t n = 0;
    for_each_offset(area, [&](std::uint64_t row, std::uint64_t col) {
        if (vm::trim_unicode(area.text_at(ctx, row, col)).empty()) ++n;
    });
    return conditional_integer(n);
}

// The rectangles inside an expression's operators and call arguments (a
// range written as a whole call argument is that call's own), each with the
// node that holds it.
std::vector<Expr*> ranges_in(Expr& root) {
    std::vector<Expr*> found;
    std::vector<Expr*> work{&root};
    while (!work.empty()) {
        Expr* e = work.back();
        work.pop_back();
        if (e->get_if<Expr::Range>() != nullptr || e->get_if<Expr::SheetRange>() != nullptr) {
            found.push_back(e);
        } else if (auto* b = e->get_if<Expr::Binary>()) {
            work.push_back(b->rhs.get());
            work.push_back(b->lhs.get());
        } else if (auto* c = e->get_if<Expr::Compare>()) {
            work.push_back(c->rhs.get());
            work.push_back(c->lhs.get());
        } else if (auto* n = e->get_if<Expr::Neg>()) {
            work.push_back(n->operand.get());
        } else if (auto* p = e->get_if<Expr::Percent>()) {
            work.push_back(p->operand.get());
        } else if (auto* call = e->get_if<Expr::Call>()) {
            for (CallArg& a : call->args) {
                if (auto* box = std::get_if<0>(&a.node)) work.push_back(box->get());
            }
        }
    }
    return found;
}

std::uint64_t cells_of(const Expr& e) {
    const auto area = [](std::uint64_t r0, std::uint64_t c0, std::uint64_t r1, std::uint64_t c1) {
        return (r1 - r0 + 1) * (c1 - c0 + 1);
    };
    if (const auto* r = e.get_if<Expr::Range>()) return area(r->row0, r->col0, r->row1, r->col1);
    const auto& r = e.get<Expr::SheetRange>();
    return area(r.row0, r.col0, r.row1, r.col1);
}

// The cell at reading-order position k of a rectangle node, as a cell node.
Expr cell_at(const Expr& e, std::uint64_t k) {
    if (const auto* r = e.get_if<Expr::Range>()) {
        const std::uint64_t width = r->col1 - r->col0 + 1;
        return Expr::CellRef{r->row0 + k / width, r->col0 + k % width};
    }
    const auto& r = e.get<Expr::SheetRange>();
    const std::uint64_t width = r.col1 - r.col0 + 1;
    return Expr::SheetCell{r.sheet, r.row0 + k / width, r.col0 + k % width};
}

// An expression over rectangles of one size evaluated element by element:
// at position k every rectangle stands for its k-th cell. None when the
// expression holds no rectangle; "#VALUE!" for rectangles of two sizes.
std::optional<std::variant<std::vector<std::string>, std::string>> element_texts(const Expr& expr,
                                                                                  const EvalContext& ctx) {
    Expr shape = expr;
    const std::vector<Expr*> ranges = ranges_in(shape);
    if (ranges.empty()) return std::nullopt;
    const std::uint64_t n = cells_of(*ranges.front());
    for (const Expr* r : ranges) {
        if (cells_of(*r) != n) return std::string("#VALUE!");
    }
    if (n > kMaxListCells) return std::string("#NUM!");
    std::vector<Expr> originals;
    originals.reserve(ranges.size());
    for (const Expr* r : ranges) originals.push_back(*r);
    std::vector<std::string> out;
    out.reserve(n);
    for (std::uint64_t k = 0; k < n; ++k) {
        for (std::size_t i = 0; i < ranges.size(); ++i) *ranges[i] = cell_at(originals[i], k);
        EvalResult v = eval(shape, ctx);
        if (v.is_err()) return std::move(v.text);
        out.push_back(std::move(v.text));
    }
    return out;
}

// Whether the expression reads a range or cell lost to a deleted row or
// column anywhere inside it, as in (#REF!>15)*B1:B9.
bool holds_deleted_reference(const Expr& e) {
    if (const auto* n = e.get_if<Expr::Name>()) return n->text == "#REF!";
    bool found = false;
    formula::for_each_child(e, [&](const auto& child) { found = found || holds_deleted_reference(*child); });
    return found;
}

// One SUMPRODUCT list: its entries in reading order, or the first entry's
// failure.
std::variant<std::vector<double>, std::string> product_list(const CallArg& arg, const EvalContext& ctx) {
    std::vector<double> out;
    std::optional<std::string> failure;
    auto take = [&](std::string_view text) {
        if (failure) return;
        auto x = text_to_optional_number(text);
        if (auto* e = std::get_if<std::string>(&x)) failure = std::move(*e);
        else out.push_back(std::get<double>(x));
    };
    auto rect = [&](std::optional<std::string_view> sheet, std::uint64_t r0, std::uint64_t c0, std::uint64_t r1,
                    std::uint64_t c1) {
        for (std::uint64_t r = r0; r <= r1 && !failure; ++r) {
            for (std::uint64_t c = c0; c <= c1 && !failure; ++c) take(cell_text(ctx, sheet, r, c));
        }
    };
    if (const auto* r = arg.get_if<CallArg::Range>()) {
        rect(std::nullopt, r->row0, r->col0, r->row1, r->col1);
    } else if (const auto* r = arg.get_if<CallArg::SheetRange>()) {
        rect(std::string_view(r->sheet), r->row0, r->col0, r->row1, r->col1);
    } else if (const auto* c = arg.get_if<CallArg::Column>()) {
        for (std::uint64_t row = 0; row < ctx.data_rows && !failure; ++row) take(cell_text(ctx, std::nullopt, row, c->col));
    } else if (auto block = array_call_texts(arg, ctx)) {
        // An array call (=SUMPRODUCT(UNIQUE(A1:A5), …)) is the list of the
        // block it would spill, not its one top-left entry.
        if (auto* e = std::get_if<std::string>(&*block)) return std::move(*e);
        for (const std::string& t : std::get<std::vector<std::string>>(*block)) take(t);
    } else if (auto elements = element_texts(*arg.expr(), ctx)) {
        if (auto* e = std::get_if<std::string>(&*elements)) return std::move(*e);
        for (const std::string& t : std::get<std::vector<std::string>>(*elements)) take(t);
    } else {
        const EvalResult v = eval(*arg.expr(), ctx);
        // A failed expression counts as 0, except that a deleted reference
        // in it shows as such instead of a sum over nothing.
        if (v.is_err() && holds_deleted_reference(*arg.expr())) return std::string("#REF!");
        take(v.is_ok() ? std::string_view(v.text) : std::string_view());
    }
    if (failure) return std::move(*failure);
    return out;
}

// Cells a SUMPRODUCT list holds: a rectangle's area, a whole column's row
// count, one entry for an expression.
std::uint64_t product_list_cells(const CallArg& arg, const EvalContext& ctx) {
    if (arg.get_if<CallArg::Column>() != nullptr) return ctx.data_rows;
    if (arg.expr() != nullptr) return 1;
    return list_cells(arg, ctx);
}

EvalResult sumproduct(const std::vector<CallArg>& args, const EvalContext& ctx) {
    if (args.empty()) return arg_error();
    for (const CallArg& arg : args) {
        if (product_list_cells(arg, ctx) > kMaxListCells) return num_error();
    }
    std::vector<std::vector<double>> lists;
    lists.reserve(args.size());
    for (const CallArg& arg : args) {
        auto list = product_list(arg, ctx);
        if (auto* e = std::get_if<std::string>(&list)) return EvalResult::err(std::move(*e));
        lists.push_back(std::move(std::get<std::vector<double>>(list)));
    }
    const std::size_t n = lists.front().size();
    for (const auto& l : lists) {
        if (l.size() != n) return value_error();
    }
    double sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double product = 1;
        for (const auto& l : lists) product *= l[i];
        sum += product;
    }
    return EvalResult::ok(real_text(sum));
}

}  // namespace

std::optional<EvalResult> conditional(std::string_view name, const std::vector<CallArg>& args,
                                      const EvalContext& ctx) {
    if (name == "SUMIF" || name == "AVERAGEIF" || name == "COUNTIF") return single(name, args, ctx);
    if (name == "SUMIFS" || name == "AVERAGEIFS" || name == "MINIFS" || name == "MAXIFS") {
        return multiple(name, args, ctx);
    }
    if (name == "COUNTIFS") return countifs(args, ctx);
    if (name == "COUNTBLANK") return countblank(args, ctx);
    if (name == "SUMPRODUCT") return sumproduct(args, ctx);
    return std::nullopt;
}

}  // namespace functions::lookup
