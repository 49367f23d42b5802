#include "datatable/editing/array_call_args.h"

#include "datatable/editing/array_functions.h"
#include "datatable/editing/array_functions_detail.h"
#include "datatable/recalc/grid_sampling.h"
#include "formula-vm/functions/args.h"
#include "formula/parser.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

#include <algorithm>
#include <cmath>

namespace datatable {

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
        auto parsed = formula::parse(text);
        // A failed inner call, and anything that is no range, reads as no
        // rows, as it does when the sheet draws the block.
        if (!parsed) return TextGrid{};
        if (const auto* call = (*parsed).get_if<Expr::Call>()) {
            auto block = general_array_call(*call, ctx_);
            if (block)
                if (auto* g = std::get_if<functions::ArrayGrid>(&*block)) return std::move(*g);
            return TextGrid{};
        }
        const std::optional<CallArg> arg = nested_range_arg((*parsed));
        if (!arg) return TextGrid{};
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
        auto parsed = formula::parse(formula);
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
        auto parsed = formula::parse(include);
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

}  // namespace

std::optional<std::variant<functions::ArrayGrid, std::string>> general_array_call(const Expr::Call& call,
                                                                                 const functions::EvalContext& ctx) {
    const std::string name = functions::dispatch_name(call.name);
    if (!is_array_function_name(name)) return std::nullopt;
    std::vector<std::string> texts;
    texts.reserve(call.args.size());
    for (const CallArg& arg : call.args) texts.push_back(arg.to_formula_text());
    const std::optional<GridFormulaSpec> spec = parse_grid_args(name, texts, "=" + Expr(call).to_formula_text());
    if (!spec) return std::nullopt;
    const NestedCallInputs inputs(ctx);
    std::optional<GridOutcome> block = reshaped_grid(inputs, *spec);
    if (const auto* sequence = std::get_if<grid_spec::Sequence>(&spec->spec)) {
        block = array_detail::sequence_grid(*sequence,
                                            [&inputs](const std::string& formula) { return inputs.number(formula); });
    }
    if (!block) return std::nullopt;
    if (auto* failed = std::get_if<std::string>(&*block)) return nested_error_text(std::move(*failed));
    return std::move(std::get<TextGrid>(*block));
}

}  // namespace datatable
