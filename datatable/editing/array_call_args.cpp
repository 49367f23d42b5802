#include "datatable/editing/array_call_args.h"

#include "datatable/editing/array_arith.h"
#include "datatable/editing/array_functions.h"
#include "datatable/editing/array_functions_detail.h"
#include "datatable/editing/array_recognizer.h"
#include "datatable/recalc/grid_sampling.h"
#include "formula-vm/functions/args.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"
#include "sheetcore/value.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace datatable {

// An argument text parsed where the call stands: inside a lambda's body its
// parameters are names (the x of =MAP(A1:A3, LAMBDA(x, SUM(SEQUENCE(x))))),
// so the text is read as the body of a lambda taking them.
std::optional<formula::Expr> parse_in_scope(std::string_view text, const functions::EvalContext& ctx) {
    if (ctx.bindings.empty()) {
        auto parsed = formula::parse(text);
        if (!parsed) return std::nullopt;
        return std::move(*parsed);
    }
    std::vector<std::string> names;
    for (const functions::LambdaBinding& b : ctx.bindings) {
        const bool seen = std::any_of(names.begin(), names.end(),
                                      [&](const std::string& n) { return sheetcore::ascii_iequals(n, b.name); });
        if (!seen) names.push_back(b.name);
    }
    std::string wrapped = "LAMBDA(";
    for (const std::string& n : names) wrapped += n + ", ";
    wrapped += text;
    wrapped += ")";
    auto parsed = formula::parse(wrapped);
    if (!parsed) return std::nullopt;
    auto* lambda = (*parsed).get_if<formula::Expr::Lambda>();
    if (lambda == nullptr || lambda->body.get() == nullptr) return std::nullopt;
    return *lambda->body;
}

namespace {

using formula::CallArg;
using formula::CallArgKind;
using formula::Expr;

const char* const kNestedValue = "#VALUE!";

// An error text as the sheet shows it: with its "#".
std::string nested_error_text(std::string text) {
    if (text.empty() || text.front() != '#') text.insert(0, "#");
    return text;
}

// FILTER's include for one row of its source: each one-column range of the
// source's `n` rows, and each whole column, stands for its cell on row
// row0 + i. False when a range has another shape (the sheet's "#VALUE!").
bool nested_row_expr(Expr& e, uint64_t row0, uint64_t i, uint64_t n, bool& per_row);

bool nested_row_arg(CallArg& arg, uint64_t row0, uint64_t i, uint64_t n, bool& per_row) {
    if (Expr* e = arg.expr()) return nested_row_expr(*e, row0, i, n, per_row);
    Expr node;
    if (const auto* r = arg.get_if<CallArg::Range>()) node = Expr(*r);
    else if (const auto* r = arg.get_if<CallArg::SheetRange>()) node = Expr(*r);
    else if (const auto* c = arg.get_if<CallArg::Column>()) node = Expr(*c);
    if (!nested_row_expr(node, row0, i, n, per_row)) return false;
    arg = CallArg(std::move(node));
    return true;
}

bool nested_row_expr(Expr& e, uint64_t row0, uint64_t i, uint64_t n, bool& per_row) {
    if (const auto* r = e.get_if<Expr::Range>()) {
        if (r->col0 != r->col1 || r->row1 - r->row0 + 1 != n) return false;
        per_row = true;
        e = Expr(Expr::CellRef{r->row0 + i, r->col0, false, false});
        return true;
    }
    if (const auto* c = e.get_if<Expr::Column>()) {
        per_row = true;
        e = Expr(Expr::CellRef{row0 + i, c->col, false, false});
        return true;
    }
    if (const auto* r = e.get_if<Expr::SheetRange>()) {
        const bool column = formula::is_sheet_column(*r);
        if (r->col0 != r->col1 || (!column && r->row1 - r->row0 + 1 != n)) return false;
        per_row = true;
        e = Expr(Expr::SheetCell{r->sheet, (column ? row0 : r->row0) + i, r->col0, false, false});
        return true;
    }
    if (auto* call = e.get_if<Expr::Call>()) {
        for (CallArg& arg : call->args)
            if (!nested_row_arg(arg, row0, i, n, per_row)) return false;
        return true;
    }
    bool ok = true;
    formula::for_each_child(e, [&](auto& child) {
        if (ok && child.get() != nullptr) ok = nested_row_expr(*child.get(), row0, i, n, per_row);
    });
    return ok;
}

// A mask result as the sheet's FILTER reads a value: TRUE, or a number
// other than 0 (NaN included); texts and blanks are false.
bool nested_truthy(std::string_view text) {
    const std::string_view t = sheetcore::trim_ascii(text);
    if (sheetcore::ascii_iequals(t, "TRUE")) return true;
    if (const std::optional<double> x = sheetcore::parse_decimal(t)) return *x != 0.0 || std::isnan(*x);
    return false;
}


// The general path's context as the reshaping functions' inputs.
class NestedCallInputs final : public ArrayInputs {
public:
    explicit NestedCallInputs(const functions::EvalContext& ctx) : ctx_(ctx) {}

    std::optional<TextGrid> grid(std::string_view text) const override {
        auto parsed = parse_in_scope(text, ctx_);
        // A failed inner call, and anything that is no range, reads as no
        // rows, as it does when the sheet draws the block.
        if (!parsed) return TextGrid{};
        const std::optional<CallArg> arg = nested_range_arg((*parsed));
        if (!arg) {
            // An inner array call or arithmetic (=SORT(A1:A5*2) inside a sum).
            auto block = general_array_expr(*parsed, ctx_);
            if (block)
                if (auto* g = std::get_if<functions::ArrayGrid>(&*block)) return std::move(*g);
            return TextGrid{};
        }
        if (functions::list_cells(*arg, ctx_) > kMaxRangeCells) return std::nullopt;
        uint64_t width = 1;
        bool whole_column = arg->kind() == CallArgKind::Column;
        if (const auto* r = arg->get_if<CallArg::Range>()) width = r->col1 - r->col0 + 1;
        if (const auto* r = arg->get_if<CallArg::SheetRange>()) {
            width = r->col1 - r->col0 + 1;
            whole_column = formula::is_sheet_column(*r);
        }
        std::vector<std::string> texts = functions::arg_cell_texts(*arg, ctx_);
        TextGrid out;
        out.reserve(texts.size() / width + 1);
        for (size_t at = 0; at < texts.size(); at += width) {
            std::vector<std::string> row;
            row.reserve(width);
            for (size_t c = at; c < at + width && c < texts.size(); ++c) row.push_back(std::move(texts[c]));
            out.push_back(std::move(row));
        }
        // A whole column ends at its last row holding a text.
        if (whole_column) {
            while (!out.empty() &&
                   std::all_of(out.back().begin(), out.back().end(), [](const std::string& t) { return t.empty(); }))
                out.pop_back();
        }
        return out;
    }

    std::variant<double, std::string> number(const std::string& formula) const override {
        auto parsed = parse_in_scope(formula, ctx_);
        if (!parsed) return std::string("#PARSE!");
        const functions::EvalResult r = functions::eval((*parsed), ctx_);
        if (r.is_err()) return nested_error_text(r.text);
        const std::string_view t = sheetcore::trim_ascii(r.text);
        if (t.empty()) return 0.0;  // a blank cell, as arithmetic reads it
        if (const std::optional<double> x = sheetcore::parse_decimal(t)) return *x;
        if (t.front() == '#') return std::string(t);
        return std::string(kNestedValue);
    }

    std::variant<std::vector<bool>, std::string> mask(std::string_view source, std::string_view include_text,
                                                      uint64_t n) const override {
        uint64_t row0 = 0;
        if (auto src = formula::parse(source)) {
            if (const auto* r = (*src).get_if<Expr::Range>()) row0 = r->row0;
            else if (const auto* r = (*src).get_if<Expr::SheetRange>()) row0 = r->row0;
        }
        std::string_view include = sheetcore::trim_ascii(include_text);
        if (!include.empty() && include.front() == '=') include.remove_prefix(1);
        auto parsed = parse_in_scope(include, ctx_);
        if (!parsed) return std::string(kNestedValue);
        std::vector<bool> out(n, false);
        for (uint64_t i = 0; i < n; ++i) {
            Expr row_expr = (*parsed);
            bool per_row = false;
            if (!nested_row_expr(row_expr, row0, i, n, per_row)) return std::string(kNestedValue);
            const functions::EvalResult r = functions::eval(row_expr, ctx_);
            if (!per_row) {
                // One value for every row; its failure fails the call.
                if (r.is_err()) return nested_error_text(r.text);
                if (!r.text.empty() && r.text.front() == '#') return r.text;
                out.assign(n, nested_truthy(r.text));
                return out;
            }
            // A row whose test fails is left out, as an error value in an
            // array of tests is.
            out[i] = r.is_ok() && nested_truthy(r.text);
        }
        return out;
    }

private:
    const functions::EvalContext& ctx_;
};

// Arithmetic over ranges as a list reader's argument (=SUM(A1:A5*2),
// =MAX(ABS(A:A)), =SUM(SEQUENCE(5)*2)): the expression evaluated once per
// element, each range, whole column and array call standing for its k-th
// cell or text, as the same formula typed alone spills it.
class ElementwiseBlock {
public:
    ElementwiseBlock(const Expr& expr, const functions::EvalContext& ctx) : shape_(expr), ctx_(ctx) {}

    std::optional<std::variant<functions::ArrayGrid, std::string>> evaluate() {
        walk(shape_);
        if (leaves_.empty()) return std::nullopt;
        if (failure_) return std::move(*failure_);
        // An aggregate inside (the SUM of =SUM(A:A/SUM(A:A))) is one value
        // for every element: evaluated once.
        for (Expr* scalar : scalars_) {
            functions::EvalResult r = functions::eval(*scalar, ctx_);
            if (r.is_err()) return nested_error_text(std::move(r.text));
            *scalar = Expr(Expr::Str{std::move(r.text)});
        }
        const std::optional<uint64_t> n = element_count();
        if (!n) return std::string(kNestedValue);
        if (*n > functions::kMaxListCells) return std::string("#NUM!");
        functions::ArrayGrid out;
        out.reserve(*n);
        for (uint64_t k = 0; k < *n; ++k) {
            for (Leaf& leaf : leaves_) *leaf.node = leaf.element(k, first_row_);
            functions::EvalResult r = functions::eval(shape_, ctx_);
            if (r.is_ok()) {
                out.push_back({std::move(r.text)});
                continue;
            }
            std::string failed = nested_error_text(std::move(r.text));
            // An error cell read as an operand is that error, as the
            // sheet's arithmetic passes it on (=E1:E3*2 over =1/0 shows
            // "#DIV/0!"), not a text that is no number.
            if (failed == kNestedValue)
                if (std::optional<std::string> cell = error_element(k)) failed = std::move(*cell);
            out.push_back({std::move(failed)});
        }
        return out;
    }

private:
    // One array inside the expression: the node rewritten for each element.
    struct Leaf {
        Expr* node = nullptr;
        Expr original;                   // a range or another sheet's range
        std::optional<uint64_t> column;  // a whole column
        std::vector<std::string> texts;  // an array call's block
        bool block = false;

        Expr element(uint64_t k, uint64_t first_row) const {
            if (block) return Expr(Expr::Str{texts[k]});
            if (column) return Expr(Expr::CellRef{first_row + k, *column, false, false});
            if (const auto* r = original.get_if<Expr::Range>()) {
                const uint64_t width = r->col1 - r->col0 + 1;
                return Expr(Expr::CellRef{r->row0 + k / width, r->col0 + k % width, false, false});
            }
            const auto& r = original.get<Expr::SheetRange>();
            const uint64_t width = r.col1 - r.col0 + 1;
            return Expr(Expr::SheetCell{r.sheet, r.row0 + k / width, r.col0 + k % width, false, false});
        }
    };

    // The first array element at position k that holds an error literal.
    std::optional<std::string> error_element(uint64_t k) const {
        for (const Leaf& leaf : leaves_) {
            std::string text;
            if (leaf.block) {
                text = leaf.texts[k];
            } else {
                const Expr cell = leaf.element(k, first_row_);
                if (const auto* c = cell.get_if<Expr::CellRef>())
                    text = functions::cell_text(ctx_, std::nullopt, c->row, c->col);
                else if (const auto* c = cell.get_if<Expr::SheetCell>())
                    text = functions::cell_text(ctx_, std::string_view(c->sheet), c->row, c->col);
            }
            if (sheetcore::CellError::from_literal(text)) return text;
        }
        return std::nullopt;
    }

    // The range the innermost binding of that name holds (names match in
    // any ASCII case), none for a text or an unbound name.
    const functions::BindingRange* bound_range(std::string_view name) const {
        for (auto it = ctx_.bindings.rbegin(); it != ctx_.bindings.rend(); ++it) {
            if (!sheetcore::ascii_iequals(it->name, name)) continue;
            return std::get_if<functions::BindingRange>(&it->value);
        }
        return nullptr;
    }

    void add_cells(Expr& node) {
        Leaf leaf;
        leaf.node = &node;
        if (const auto* c = node.get_if<Expr::Column>()) leaf.column = c->col;
        else leaf.original = node;
        leaves_.push_back(std::move(leaf));
    }

    void walk(Expr& e) {
        if (e.get_if<Expr::Range>() != nullptr || e.get_if<Expr::SheetRange>() != nullptr ||
            e.get_if<Expr::Column>() != nullptr) {
            add_cells(e);
            return;
        }
        if (auto* call = e.get_if<Expr::Call>()) {
            walk_call(e, *call);
            return;
        }
        // A lambda parameter bound to a range (the r of
        // =BYROW(A1:C3, LAMBDA(r, SUM(r*2)))) stands for its cells.
        if (const auto* name = e.get_if<Expr::Name>()) {
            if (const functions::BindingRange* range = bound_range(name->text)) {
                Leaf leaf;
                leaf.node = &e;
                if (range->sheet)
                    leaf.original = Expr(Expr::SheetRange{*range->sheet, range->row0, range->col0, range->row1, range->col1});
                else
                    leaf.original = Expr(Expr::Range{range->row0, range->col0, range->row1, range->col1});
                leaves_.push_back(std::move(leaf));
            }
            return;
        }
        // A lambda's body reads its own parameters, not the elements.
        if (e.get_if<Expr::Lambda>() != nullptr) return;
        formula::for_each_child(e, [&](auto& child) {
            if (child.get() != nullptr) walk(*child.get());
        });
    }

    void walk_call(Expr& e, Expr::Call& call) {
        if (auto block = general_array_call(call, ctx_)) {
            Leaf leaf;
            leaf.node = &e;
            leaf.block = true;
            if (auto* failed = std::get_if<std::string>(&*block)) {
                if (!failure_) failure_ = std::move(*failed);
            } else {
                for (auto& row : std::get<functions::ArrayGrid>(*block))
                    for (std::string& t : row) leaf.texts.push_back(std::move(t));
            }
            leaves_.push_back(std::move(leaf));
            return;
        }
        const int kind = array_arith::function_class(call.name);
        if (kind == 0) {
            scalars_.push_back(&e);
            return;
        }
        // The choices of a pick stand for their own elements too:
        // =SUM(IF(A1:A5>2, A1:A5, 0)) adds the cells that pass.
        const std::string name = functions::dispatch_name(call.name);
        const bool per_element = kind == 1 || name == "IF" || name == "IFS" || name == "IFERROR" ||
                                 name == "IFNA" || name == "CHOOSE" || name == "SWITCH";
        for (CallArg& arg : call.args) {
            if (Expr* sub = arg.expr()) {
                walk(*sub);
                continue;
            }
            // A range written whole as an argument is the call's own,
            // except for the functions applied to each row of it
            // (=ROUND(A1:A5, 1)) and the picks.
            if (!per_element) continue;
            Expr node;
            if (const auto* r = arg.get_if<CallArg::Range>()) node = Expr(*r);
            else if (const auto* r = arg.get_if<CallArg::SheetRange>()) node = Expr(*r);
            else if (const auto* c = arg.get_if<CallArg::Column>()) node = Expr(*c);
            arg = CallArg(std::move(node));
            add_cells(*arg.expr());
        }
    }

    // The number of elements every array holds, none when two differ. Whole
    // columns stand for the rows between their first and last filled cell,
    // a header row left out, unless a bounded range sets the length.
    std::optional<uint64_t> element_count() {
        std::optional<uint64_t> n;
        bool bounded = false;
        std::vector<uint64_t> columns;
        for (const Leaf& leaf : leaves_) {
            if (leaf.column) {
                columns.push_back(*leaf.column);
                continue;
            }
            uint64_t count = leaf.texts.size();
            if (!leaf.block) {
                bounded = true;
                count = functions::list_cells(CallArg(range_of(leaf.original)), ctx_);
            }
            if (n && *n != count) return std::nullopt;
            n = count;
        }
        if (columns.empty()) return n;
        uint64_t first = 0;
        uint64_t rows = ctx_.data_rows;
        if (!bounded) {
            const ArrayBounds bounds = array_arith::whole_column_rows(columns, ctx_.data_rows, [&](uint64_t row, uint64_t col) {
                return row_kind(row, col);
            });
            first = bounds ? bounds->first : 0;
            rows = bounds ? bounds->second - bounds->first + 1 : 0;
        }
        if (n && *n != rows) return std::nullopt;
        first_row_ = first;
        return rows;
    }

    static CallArg range_of(const Expr& e) {
        if (const auto* r = e.get_if<Expr::Range>()) return CallArg(*r);
        return CallArg(e.get<Expr::SheetRange>());
    }

    // A cell as the rows rule of whole columns reads it, through the
    // general path's context.
    array_arith::RowKind row_kind(uint64_t row, uint64_t col) const {
        using array_arith::RowKind;
        const std::string t = functions::cell_text(ctx_, std::nullopt, row, col);
        if (t.empty()) return RowKind::Blank;
        const sheetcore::Value v = vm::parse_input(t);
        if (v.is_text()) return RowKind::Text;
        if (v.is_blank() || v.is_error() || v.is_formula()) return RowKind::Other;
        return RowKind::Numeric;
    }

    Expr shape_;
    const functions::EvalContext& ctx_;
    std::vector<Leaf> leaves_;
    std::vector<Expr*> scalars_;
    std::optional<std::string> failure_;
    uint64_t first_row_ = 0;
};
}  // namespace

// A source argument's node as the list readers take it: a range, another
// sheet's range, a whole column, or one cell as a range of one.
std::optional<CallArg> nested_range_arg(const Expr& e) {
    if (const auto* r = e.get_if<Expr::Range>()) return CallArg(*r);
    if (const auto* r = e.get_if<Expr::SheetRange>()) return CallArg(*r);
    if (const auto* c = e.get_if<Expr::Column>()) return CallArg(*c);
    if (const auto* c = e.get_if<Expr::CellRef>()) return CallArg(formula::CellRange{c->row, c->col, c->row, c->col});
    if (const auto* c = e.get_if<Expr::SheetCell>())
        return CallArg(formula::SheetCellRange{c->sheet, c->row, c->col, c->row, c->col});
    return std::nullopt;
}

std::optional<std::variant<functions::ArrayGrid, std::string>> general_array_call(const Expr::Call& call,
                                                                                 const functions::EvalContext& ctx) {
    const std::string name = functions::dispatch_name(call.name);
    const std::string formula = "=" + Expr(call).to_formula_text();
    std::optional<ArrayFunctionCall> spec;
    if (name == "MAP" || name == "BYROW" || name == "BYCOL" || name == "SCAN") {
        // Only with a lambda last; the recognizer says. The call as parsed
        // here, where the parameters of the lambdas around it are names.
        spec = recognize_lambda_call(call, formula);
    } else if (is_array_function_name(name)) {
        std::vector<std::string> texts;
        texts.reserve(call.args.size());
        for (const CallArg& arg : call.args) texts.push_back(arg.to_formula_text());
        spec = parse_grid_args(name, texts, formula);
    }
    if (!spec) return std::nullopt;
    const NestedCallInputs inputs(ctx);
    GridOutcome block = std::visit(
        [&](const auto& s) -> GridOutcome {
            using T = std::decay_t<decltype(s)>;
            if constexpr (std::is_same_v<T, grid_spec::LambdaCall>) return array_detail::eval_lambda(ctx, s);
            else if constexpr (std::is_same_v<T, grid_spec::RandArray>)
                return array_detail::eval_generated(inputs, s, nullptr);
            else if constexpr (std::is_same_v<T, grid_spec::Sequence> || std::is_same_v<T, grid_spec::Softmax> ||
                               std::is_same_v<T, grid_spec::SurvCurve> || std::is_same_v<T, grid_spec::SurvCumHaz> ||
                               std::is_same_v<T, grid_spec::SurvCif> || std::is_same_v<T, grid_spec::BayesBetaCurve>)
                return array_detail::eval_generated(inputs, s);
            else return std::move(*reshaped_grid(inputs, *spec));
        },
        spec->spec);
    if (auto* failed = std::get_if<std::string>(&block)) return nested_error_text(std::move(*failed));
    return std::move(std::get<TextGrid>(block));
}

}  // namespace datatable

namespace datatable {

std::optional<std::variant<functions::ArrayGrid, std::string>> general_array_expr(const Expr& expr,
                                                                                 const functions::EvalContext& ctx) {
    if (const auto* call = expr.get_if<Expr::Call>()) {
        if (auto block = general_array_call(*call, ctx)) return block;
        // An aggregate is one value, whatever it reads.
        if (array_arith::function_class(call->name) == 0) return std::nullopt;
    }
    return ElementwiseBlock(expr, ctx).evaluate();
}

}  // namespace datatable
