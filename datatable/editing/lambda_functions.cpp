// MAP, BYROW, BYCOL and SCAN: a lambda applied to the cells of ranges, one
// result per application down one column.
#include "datatable/editing/array_functions_detail.h"

#include "datatable/data_table.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/array_call_args.h"
#include "datatable/editing/range_refs.h"
#include "datatable/recalc/eval_snapshot.h"
#include "formula-vm/functions/args.h"
#include "formula-vm/functions/eval.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"

#include <algorithm>
#include <functional>
#include <optional>

namespace datatable::array_detail {

namespace {

uint64_t text_row_bound(const DataTable& sheet) { return std::max(sheet.view.used_rows, sheet.text_row_end()); }

functions::EvalContext lambda_context(const DataTable& sheet) {
    functions::EvalContext ctx;
    const SheetTextReader own = sheet.text_reader();
    const TextFlags flags = TextFlags::of(sheet.format);
    const std::shared_ptr<const OtherSheetReader> others = sheet.recalc.sheet_reader;
    const std::shared_ptr<const OtherSheetCellReader> marked = sheet.recalc.sheet_cell_reader;
    ctx.reader = [own, flags, others, marked](std::optional<std::string_view> name, uint64_t row,
                                              uint64_t col) -> std::string {
        if (!name) {
            if (own.cell_values) {
                const auto v = own.cell_values->find(Cell{row, col});
                // A number whole, and a date-time as "2024-01-05 10:00:00",
                // the layout the by-name time functions read (HOUR, MINUTE),
                // as MAP hands both on.
                if (v != own.cell_values->end() && (v->second.is_number() || v->second.is_timestamp()))
                    return general_text_of(v->second);
            }
            std::string t = own(row, col);
            // A literal of a cell flagged as text reads quoted, as a text.
            if (literal_reads_as_text(flags, row, col, t) && !own.cell_values->contains(Cell{row, col}))
                return "'" + t;
            return t;
        }
        // Another sheet's cell as the by-name functions read it there: a
        // flagged literal or a text result quoted, as a text.
        return other_sheet_general_text(read_other_sheet_cell(marked.get(), others.get(), *name, row, col));
    };
    // The input as typed, for ISBLANK: a formula cell is not blank, even
    // one that shows an empty text.
    ctx.input_reader = [texts = own.cell_texts, reader = ctx.reader](std::optional<std::string_view> name,
                                                                     uint64_t row, uint64_t col) {
        if (!name && texts) {
            const auto it = texts->find(Cell{row, col});
            if (it != texts->end()) return it->second;
        }
        return reader(name, row, col);
    };
    const bool data_view = sheet.data.dataset && sheet.data.dataset->lazy_source;
    ctx.data_rows = data_view ? sheet.data.dataset->total_rows : text_row_bound(sheet);
    ctx.data_cols = sheet.view.used_cols;
    // A body's list readers take an array call or array arithmetic as its
    // block (=MAP(A1:A3, LAMBDA(x, SUM(SEQUENCE(x))))).
    ctx.array_calls = general_array_expr;
    return ctx;
}

// Whether a body's answer is a text by the way it is made: a text literal,
// a call of a function answering texts, a pick whose every choice is one, a
// parameter bound to a text kept as a text (a cell typed after "'", an
// accumulator that is one), and a join with "&": with `joins`, any join (a
// text on the machine, as SCAN's accumulator must stay: "0" & "0" is "00"),
// else a join of two such, as a formula's answer is read on the general path.
bool lambda_answers_text(const formula::Expr& e, const std::vector<functions::LambdaBinding>& bindings, bool joins) {
    if (e.get_if<formula::Expr::Str>() != nullptr) return true;
    if (const auto* b = e.get_if<formula::Expr::Binary>()) {
        return b->op == '&' && (joins || (lambda_answers_text(*b->lhs, bindings, joins) &&
                                          lambda_answers_text(*b->rhs, bindings, joins)));
    }
    if (const auto* n = e.get_if<formula::Expr::Name>()) {
        for (auto it = bindings.rbegin(); it != bindings.rend(); ++it)
            if (vm::ascii_iequal(it->name, n->text)) return it->text && std::holds_alternative<std::string>(it->value);
        return false;
    }
    const auto* call = e.get_if<formula::Expr::Call>();
    if (call == nullptr) return false;
    if (functions::returns_text(call->name)) return true;
    const std::optional<std::size_t> first = first_choice_argument(*call);
    if (!first) return false;
    for (std::size_t i = *first; i < call->args.size(); ++i) {
        const formula::Expr* arg = call->args[i].expr();
        if (arg == nullptr || !lambda_answers_text(*arg, bindings, joins)) return false;
    }
    return true;
}

// One application's answer: its text; whether it is a text whatever it
// spells, as the machine has it (`is_text`, what SCAN's next step reads),
// and as a formula's answer is read (`shown_as_text`: "007" from
// TEXT(x, "000") stays a text in the block, never the number 7).
struct LambdaAnswer {
    std::string text;
    bool is_text = false;
    bool shown_as_text = false;
};

// The body evaluated with the parameters of one application bound over the
// names of the lambdas it is nested in (`outer`), so an inner lambda's body
// reads the outer one's parameters and a parameter of the same name hides
// the outer one.
LambdaAnswer eval_lambda_body(functions::EvalContext& ctx, const std::vector<functions::LambdaBinding>& outer,
                              const formula::Expr& body, std::vector<functions::LambdaBinding> bindings) {
    ctx.bindings = outer;
    ctx.bindings.insert(ctx.bindings.end(), std::make_move_iterator(bindings.begin()),
                        std::make_move_iterator(bindings.end()));
    functions::EvalResult r = functions::eval(body, ctx);
    if (r.is_ok()) {
        const bool is_text = r.quoted || lambda_answers_text(body, ctx.bindings, true);
        const bool shown_as_text = r.quoted || lambda_answers_text(body, ctx.bindings, false);
        return {std::move(r.text), is_text, shown_as_text};
    }
    if (!r.text.empty() && r.text.front() == '#') return {std::move(r.text)};
    return {"#" + r.text};
}

// The texts of a range a lambda's parameter takes one by one, row by row,
// each with whether it is a text whatever it spells, as the machine reads
// the cell on its own sheet, this one or another: a literal of a cell
// flagged as text, a formula's text result, and a literal typed after "'"
// (given without it).
struct LambdaArguments {
    std::vector<std::string> texts;
    std::vector<bool> text;
};

LambdaArguments lambda_arguments(const DataTable& sheet, std::string_view range_text) {
    LambdaArguments out;
    auto [name, rest] = split_sheet_prefix(range_text);
    if (name) {
        std::optional<OtherSheetGrid> cells = read_other_sheet_grid(sheet, *name, rest);
        if (!cells) return out;
        for (auto& line : *cells) {
            for (OtherSheetCell& cell : line) {
                bool text = cell.kind != OtherSheetCell::Kind::Input;
                if (!text && !cell.text.empty() && cell.text.front() == '\'') {
                    cell.text.erase(0, 1);
                    text = true;
                }
                out.texts.push_back(std::move(cell.text));
                out.text.push_back(text);
            }
        }
        return out;
    }
    const TextFlags flags = TextFlags::of(sheet.format);
    const auto range = parse_range_ref(drop_absolute_marks(rest), std::max<uint64_t>(1, text_row_bound(sheet)));
    if (!range) {
        // An array call or arithmetic (=MAP(SORT(A1:A3), ...)): its block's
        // texts as its cells would hold them, a text after "'".
        std::optional<TextGrid> block = read_range_grid(sheet, range_text, true);
        out.texts = block ? flatten_rows(*block) : std::vector<std::string>{};
        out.text.assign(out.texts.size(), false);
        for (size_t i = 0; i < out.texts.size(); ++i) {
            if (const auto quoted = quoted_spill_text(out.texts[i])) {
                out.texts[i] = std::string(*quoted);
                out.text[i] = true;
            }
        }
        return out;
    }
    out.texts = flatten_rows(range_grid(sheet, range_text));
    out.text.assign(out.texts.size(), false);
    const CellValueMap& values = *sheet.content.cell_values;
    const CellTextMap& typed = *sheet.content.cell_texts;
    // range_grid reads the rectangle row by row from its top-left cell.
    const uint64_t width = range->col1 - range->col0 + 1;
    for (size_t i = 0; i < out.texts.size(); ++i) {
        std::string& t = out.texts[i];
        if (t.empty()) continue;
        const Cell cell{range->row0 + i / width, range->col0 + i % width};
        const auto typed_text = typed.find(cell);
        // Typed (or a data set's text) beginning with "'".
        const bool apostrophe = typed_text != typed.end()
                                    ? !typed_text->second.empty() && typed_text->second.front() == '\''
                                    : t.front() == '\'';
        if (const auto v = values.find(cell); v != values.end()) {
            if (v->second.is_number()) t = general_text_of(v->second);  // whole, as the by-name functions read it
            // A formula's text result is a text whatever it spells.
            if (!v->second.is_text()) continue;
            out.text[i] = true;
            if (typed_text != typed.end() && apostrophe && t.front() == '\'' && !flags.text_at(cell.row, cell.col))
                t.erase(0, 1);
            continue;
        }
        if (literal_reads_as_text(flags, cell.row, cell.col, t)) {
            out.text[i] = true;
        } else if (apostrophe && t.front() == '\'') {
            // Typed after "'": the rest, a text.
            t.erase(0, 1);
            out.text[i] = true;
        }
    }
    return out;
}

// Where the four functions read: the context their bodies run in, the rows
// a whole column of BYROW's and BYCOL's range reaches, the cells of an array
// argument, and SCAN's initial value evaluated.
struct LambdaSource {
    functions::EvalContext ctx;
    // The parameters of the lambdas the call is nested in, as bound where
    // it is evaluated; none for a call of its own cell.
    std::vector<functions::LambdaBinding> outer;
    uint64_t row_bound = 1;
    std::function<LambdaArguments(std::string_view)> arguments;
    std::function<std::string(const std::string&)> initial;
    // The results go into the sheet's block as they are: a text answer is
    // written as spilled_text_of writes it, so the block's cell reads it as
    // that text.
    bool spilled = false;

    std::string row_text(LambdaAnswer answer) const {
        return spilled && answer.shown_as_text ? spilled_text_of(std::move(answer.text)) : std::move(answer.text);
    }
};

LambdaSource sheet_source(DataTable& sheet, bool spilled) {
    LambdaSource out;
    out.spilled = spilled;
    out.ctx = lambda_context(sheet);
    out.row_bound = std::max<uint64_t>(1, text_row_bound(sheet));
    out.arguments = [&sheet](std::string_view text) { return lambda_arguments(sheet, text); };
    out.initial = [&sheet](const std::string& text) { return evaluate_on_sheet(sheet, text); };
    return out;
}

// An outer lambda's parameter bound to a range (BYROW's row), as that
// range; none for any other expression.
std::optional<formula::CallArg> bound_range_arg(const formula::Expr& e, const functions::EvalContext& ctx) {
    const auto* name = e.get_if<formula::Expr::Name>();
    if (name == nullptr) return std::nullopt;
    for (auto it = ctx.bindings.rbegin(); it != ctx.bindings.rend(); ++it) {
        if (!vm::ascii_iequal(it->name, name->text)) continue;
        const auto* r = std::get_if<functions::BindingRange>(&it->value);
        if (r == nullptr) return std::nullopt;
        if (r->sheet) return formula::CallArg(formula::SheetCellRange{*r->sheet, r->row0, r->col0, r->row1, r->col1});
        return formula::CallArg(formula::CellRange{r->row0, r->col0, r->row1, r->col1});
    }
    return std::nullopt;
}

// The general path's context as the source, when the call is another
// call's argument: ranges read as that path reads them, an inner array
// call or arithmetic as the block it would spill.
LambdaSource context_source(const functions::EvalContext& ctx) {
    LambdaSource out;
    out.ctx = ctx;
    out.outer = ctx.bindings;
    out.row_bound = std::max<uint64_t>(1, ctx.data_rows);
    out.arguments = [&ctx](std::string_view text) {
        LambdaArguments args;
        auto parsed = parse_in_scope(text, ctx);
        if (!parsed) return args;
        std::optional<formula::CallArg> arg = nested_range_arg(*parsed);
        if (!arg) arg = bound_range_arg(*parsed, ctx);
        if (arg) {
            std::vector<bool> quoted;
            args.texts = functions::arg_texts(*arg, ctx, quoted);
            args.text.assign(quoted.begin(), quoted.end());
            return args;
        }
        auto block = general_array_expr(*parsed, ctx);
        if (!block) return args;
        if (auto* grid = std::get_if<functions::ArrayGrid>(&*block)) args.texts = flatten_rows(*grid);
        args.text.assign(args.texts.size(), false);
        return args;
    };
    out.initial = [&ctx](const std::string& text) -> std::string {
        // As the sheet evaluates it: an error literal stays as it is.
        const std::string_view t = vm::trim_unicode(text);
        if (vm::is_error_literal(t)) return std::string(t);
        auto parsed = parse_in_scope(text, ctx);
        if (!parsed) return "#PARSE!";
        functions::EvalResult r = functions::eval(*parsed, ctx);
        if (r.is_ok() || (!r.text.empty() && r.text.front() == '#')) return std::move(r.text);
        return "#" + r.text;
    };
    return out;
}

functions::BindingRange rect(uint64_t r0, uint64_t c0, uint64_t r1, uint64_t c1) {
    return functions::BindingRange{std::nullopt, r0, c0, r1, c1};
}

GridOutcome by_row_or_col(LambdaSource& src, const grid_spec::LambdaCall& call) {
    if (call.params.size() != 1) return std::string("#CALC!: BYROW/BYCOL lambda must take one parameter");
    auto range = call.arrays.empty() ? std::nullopt
                                     : parse_range_ref(drop_absolute_marks(call.arrays.front()), src.row_bound);
    if (!range) return std::string("#REF!: could not parse range");
    const bool rows = call.kind == grid_spec::LambdaKind::ByRow;
    const uint64_t count = rows ? range->row1 - range->row0 : range->col1 - range->col0;
    if (count >= kMaxArrayCells) return std::string("#VALUE!");
    functions::EvalContext& ctx = src.ctx;
    TextGrid out;
    out.reserve(count + 1);
    for (uint64_t i = 0; i <= count; ++i) {
        const functions::BindingRange bound_to =
            rows ? rect(range->row0 + i, range->col0, range->row0 + i, range->col1)
                 : rect(range->row0, range->col0 + i, range->row1, range->col0 + i);
        out.push_back({src.row_text(eval_lambda_body(ctx, src.outer, call.body, {{call.params.front(), bound_to}}))});
    }
    return out;
}

// MAP(A:A, B:B, ...) over a table whose last cell in one column is blank:
// whole columns hold the same rows, so each is read as long as the longest,
// the rows below its last text being its empty cells.
void align_whole_columns(const std::vector<std::string>& arrays, std::vector<LambdaArguments>& lists) {
    std::vector<size_t> widths(arrays.size(), 0);
    size_t rows = 0;
    for (size_t j = 0; j < arrays.size(); ++j) {
        if (!is_own_whole_column(arrays[j])) continue;
        const auto range = parse_range_ref(drop_absolute_marks(split_sheet_prefix(arrays[j]).second), 1);
        if (!range) continue;
        widths[j] = range->col1 - range->col0 + 1;
        rows = std::max(rows, lists[j].texts.size() / widths[j]);
    }
    for (size_t j = 0; j < arrays.size(); ++j) {
        if (widths[j] == 0 || lists[j].texts.size() >= rows * widths[j]) continue;
        lists[j].texts.resize(rows * widths[j]);
        lists[j].text.resize(rows * widths[j], false);
    }
}

GridOutcome map(LambdaSource& src, const grid_spec::LambdaCall& call) {
    if (call.params.size() != call.arrays.size())
        return "#CALC!: MAP lambda takes " + std::to_string(call.params.size()) + " parameter(s) but " +
               std::to_string(call.arrays.size()) + " array(s) were given";
    std::vector<LambdaArguments> lists;
    for (const std::string& text : call.arrays) lists.push_back(src.arguments(text));
    align_whole_columns(call.arrays, lists);
    size_t n = lists.empty() ? 0 : lists.front().texts.size();
    for (const auto& l : lists) n = std::min(n, l.texts.size());
    if (n == 0) return std::string("#CALC!: MAP source range is empty");
    functions::EvalContext& ctx = src.ctx;
    TextGrid out;
    out.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        std::vector<functions::LambdaBinding> bindings;
        for (size_t j = 0; j < lists.size(); ++j)
            bindings.push_back({call.params[j], lists[j].texts[i], static_cast<bool>(lists[j].text[i])});
        out.push_back({src.row_text(eval_lambda_body(ctx, src.outer, call.body, std::move(bindings)))});
    }
    return out;
}

GridOutcome scan(LambdaSource& src, const grid_spec::LambdaCall& call) {
    if (call.params.size() != 2)
        return std::string("#CALC!: SCAN lambda must take two parameters (accumulator, value)");
    const LambdaArguments values =
        call.arrays.empty() ? LambdaArguments{} : src.arguments(call.arrays.front());
    if (values.texts.empty()) return std::string("#CALC!: SCAN source range is empty");
    // The accumulator keeps whether it is a text: "00" joined from two
    // zeros is no number 0 for the next step.
    LambdaAnswer acc{src.initial(call.initial.value_or("0"))};
    functions::EvalContext& ctx = src.ctx;
    TextGrid out;
    out.reserve(values.texts.size());
    for (size_t i = 0; i < values.texts.size(); ++i) {
        acc = eval_lambda_body(ctx, src.outer, call.body,
                               {{call.params[0], acc.text, acc.is_text},
                                {call.params[1], values.texts[i], static_cast<bool>(values.text[i])}});
        out.push_back({src.row_text(acc)});
    }
    return out;
}

GridOutcome eval_lambda(LambdaSource& src, const grid_spec::LambdaCall& call) {
    switch (call.kind) {
        case grid_spec::LambdaKind::ByRow:
        case grid_spec::LambdaKind::ByCol: return by_row_or_col(src, call);
        case grid_spec::LambdaKind::Map: return map(src, call);
        case grid_spec::LambdaKind::Scan: return scan(src, call);
    }
    return std::string("#CALC!");
}

}  // namespace

GridOutcome eval_lambda(DataTable& sheet, const grid_spec::LambdaCall& call, bool spilled) {
    LambdaSource src = sheet_source(sheet, spilled);
    return eval_lambda(src, call);
}

GridOutcome eval_lambda(const functions::EvalContext& ctx, const grid_spec::LambdaCall& call) {
    LambdaSource src = context_source(ctx);
    return eval_lambda(src, call);
}

}  // namespace datatable::array_detail
