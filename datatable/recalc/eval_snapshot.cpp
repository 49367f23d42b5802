/*
 * Evaluates formulas, both for the cells of a recalculation and for a formula text that belongs to
 * no cell. A cell's formula is answered by a fixed result, by a compiled program on the machine,
 * or by the general path, which parses the text and calls functions by name. Reads of the own
 * sheet go to the merge anchor first, then look in the batch's results, the typed texts and the
 * Data View window, in that order. The general path passes cells around as texts, so a leading
 * apostrophe marks one that must stay a text when it is read back.
 */
#include "datatable/recalc/eval_snapshot.h"

#include "datatable/editing/array_call_args.h"
#include "datatable/model/spill.h"

#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/eval.h"
#include "formula-vm/machine.h"
#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"

#include <algorithm>
#include <cmath>

namespace datatable {

namespace {

// Keeps the order of the pairs; the function library and the Data View aggregators use different
// types for the same two fields.
std::vector<DataViewCriterion> data_view_criteria(const std::vector<functions::CriteriaPair>& pairs) {
    std::vector<DataViewCriterion> criteria;
    criteria.reserve(pairs.size());
    for (const functions::CriteriaPair& p : pairs) criteria.push_back({p.column, p.criterion});
    return criteria;
}

}  // namespace

// The dispatch used when the caller brings none. The criteria callbacks refer to g, which is sound
// because ctx does not outlive this call.
DispatchText library_dispatch(const formula::Expr& expr, const GeneralContext& g) {
    functions::EvalContext ctx;
    ctx.reader = g.reader;
    ctx.input_reader = g.input_reader;
    ctx.column_aggregates = g.aggregator;
    ctx.sheet_column_aggregates = g.sheet_aggregator;
    // Wrapped just when set: a lambda around an empty callback would look like a present one to
    // the library and throw when called.
    if (g.criteria_aggregator) {
        ctx.criteria_aggregates = [&g](std::string_view name, uint64_t target, uint64_t first, uint64_t last,
                                       const std::vector<functions::CriteriaPair>& pairs) {
            return g.criteria_aggregator(name, target, first, last, data_view_criteria(pairs));
        };
    }
    if (g.sheet_criteria_aggregator) {
        ctx.sheet_criteria_aggregates = [&g](std::string_view sheet, std::string_view name, uint64_t target,
                                             uint64_t first, uint64_t last,
                                             const std::vector<functions::CriteriaPair>& pairs) {
            return g.sheet_criteria_aggregator(sheet, name, target, first, last, data_view_criteria(pairs));
        };
    }
    ctx.data_rows = g.row_count;
    ctx.data_cols = g.used_cols;
    ctx.is_data_view = g.read_only_data_view;
    ctx.reader_quotes_texts = g.reader_quotes_texts;
    ctx.array_calls = general_array_expr;
    if (g.caller) ctx.caller = std::pair{g.caller->row, g.caller->col};
    functions::EvalResult r = functions::eval(expr, ctx);
    return DispatchText{r.is_ok(), std::move(r.text), r.quoted};
}

// The index of the first argument that can itself be the answer; the choices run from there to the
// last argument. IF(c, a, b) gives 1, so a and b are choices and the condition is not; IFERROR(a,
// b) gives 0. An IF with two arguments gives none, as one of its outcomes is not written as an
// argument.
std::optional<std::size_t> first_choice_argument(const formula::Expr::Call& call) {
    const std::string name = functions::dispatch_name(call.name);
    if (name == "IF" && call.args.size() == 3) return 1;
    if (name == "CHOOSE" && call.args.size() >= 2) return 1;
    if ((name == "IFERROR" || name == "IFNA") && call.args.size() == 2) return 0;
    return std::nullopt;
}

namespace {

// Whether a formula's answer is a text by the way it is made: a text
// literal, a call of a function that answers texts, a join with "&" of two
// such, or a pick (IF with both branches, IFERROR, IFNA, CHOOSE) whose every
// choice is one. Anything that may give something else (a join with a
// number) reads its answer back as typed input.
bool answers_text(const formula::Expr& e) {
    if (e.get_if<formula::Expr::Str>() != nullptr) return true;
    if (const auto* b = e.get_if<formula::Expr::Binary>()) {
        // Both sides must be texts: "a"&"b" qualifies, while "1"&2 does not, and its answer "12"
        // is read back as the number 12.
        return b->op == '&' && answers_text(*b->lhs) && answers_text(*b->rhs);
    }
    const auto* call = e.get_if<formula::Expr::Call>();
    if (call == nullptr) return false;
    if (functions::returns_text(call->name)) return true;
    const std::optional<std::size_t> first = first_choice_argument(*call);
    if (!first) return false;
    // One choice that is not surely a text is enough to answer false, and so is an argument that
    // holds no expression.
    for (std::size_t i = *first; i < call->args.size(); ++i) {
        const formula::Expr* arg = call->args[i].expr();
        if (arg == nullptr || !answers_text(*arg)) return false;
    }
    return true;
}

// evaluate_general, and whether the answer is a text: by the way it is made
// (answers_text), or as an answer that a lookup or reference fetched from a
// cell holding a text.
std::string run_general(std::string_view text, const GeneralContext& ctx, const GeneralDispatch& dispatch,
                        bool& text_result) {
    // Cleared before the early returns, so a caller's variable never keeps the flag of an earlier
    // formula.
    text_result = false;
    const std::string_view trimmed = vm::trim_unicode(text);
    // A formula that is just an error literal answers itself and needs no parsing.
    if (vm::is_error_literal(trimmed)) return std::string(trimmed);
    auto tree = formula::parse(text);
    if (!tree) return "#PARSE!";
    if (!dispatch) return "#NAME?";
    // Other sheets' whole columns end at those sheets' used rows.
    if (text.find('!') != std::string_view::npos) {
        formula::bound_sheet_columns(*tree, [&ctx](std::string_view sheet) -> uint64_t {
            return ctx.sheet_rows ? ctx.sheet_rows(sheet) : uint64_t{1000001};
        });
        if (ctx.sheet_exists) formula::break_missing_sheet_ranges(*tree, ctx.sheet_exists);
    }
    DispatchText out = dispatch(*tree, ctx);
    if (out.ok) {
        // Either sign is enough: the form of the expression, or the dispatch reporting that the
        // answer came quoted. Failed answers leave the flag false.
        text_result = answers_text(*tree) || out.quoted;
        return std::move(out.text);
    }
    // An error always leaves with exactly one leading "#" added where it was lacking: "VALUE!"
    // becomes "#VALUE!", and an empty error text becomes "#".
    if (!out.text.empty() && out.text.front() == '#') return std::move(out.text);
    return "#" + out.text;
}

}  // namespace

// Drops the text flag, so a caller of this form cannot tell the text "2.50" from the number;
// general_value calls run_general for that reason.
std::string evaluate_general(std::string_view text, const GeneralContext& ctx, const GeneralDispatch& dispatch) {
    bool text_result = false;
    return run_general(text, ctx, dispatch, text_result);
}

namespace {

// A cell inside a merged area stands for the area's anchor: with rows 0 to 1 and columns 0 to 1
// merged, (1, 1) becomes (0, 0). Lookups after this call must use the returned cell, since flags,
// texts and results are asked for at the anchor.
Cell redirect(const Snapshot& s, uint64_t row, uint64_t col) {
    if (s.merges && !s.merges->empty()) {
        if (const auto anchor = s.merges->anchor_of(row, col)) return Cell{anchor->first, anchor->second};
    }
    return Cell{row, col};
}

// Null stands for both a missing map and a missing key. The pointer leads into the map, so it is
// good just as long as the map keeps that entry.
template <class Map>
const typename Map::mapped_type* find_in(const Map* map, const Cell& cell) {
    if (map == nullptr) return nullptr;
    const auto it = map->find(cell);
    return it == map->end() ? nullptr : &it->second;
}

}  // namespace

// Flagged texts and results are taken whole, so "007" stays a text of three characters. Typed
// input is interpreted: "'007" loses its apostrophe and becomes the text "007", and anything else
// goes through parse_input.
Value other_sheet_machine_value(const OtherSheetCell& cell) {
    if (cell.kind != OtherSheetCell::Kind::Input) return Value::text(vm::intern(cell.text));
    const std::string_view text = cell.text;
    if (!text.empty() && text.front() == '\'') return Value::text(vm::intern(text.substr(1)));
    return vm::parse_input(text);
}

// Gives a text that reads back as the same value. A flagged "007" gets an apostrophe if it would
// count as flagged text; a result gets one just when it begins with an apostrophe or "=", so "=A1"
// becomes "'=A1" and is not taken for a formula. Typed input passes unchanged. The cell is taken
// by value so that its text can be moved out.
std::string other_sheet_general_text(OtherSheetCell cell) {
    switch (cell.kind) {
    case OtherSheetCell::Kind::Input: break;
    case OtherSheetCell::Kind::Flagged:
        if (reads_as_flagged_text(cell.text)) return "'" + cell.text;
        break;
    case OtherSheetCell::Kind::Result:
        if (!cell.text.empty() && (cell.text.front() == '\'' || cell.text.front() == '=')) return "'" + cell.text;
        break;
    }
    return std::move(cell.text);
}

std::string general_text_of(const Value& v) {
    // An infinity keeps the machine's "#INF" text: the aggregates over a
    // Data View's columns pass over it the same way.
    if (v.is_number() && std::isfinite(v.as_number())) return vm::number_to_text(v.as_number());
    if (v.kind() != Value::Timestamp) return vm::value_to_text(v);
    const std::int64_t seconds = v.timestamp_seconds();
    std::int64_t days = seconds / 86400;
    // Division truncates toward zero, but the day must be rounded down. For -1 second the quotient
    // is 0; stepping back gives day -1 and 86399 seconds into it, the last second of the day
    // before. Without the step of_day would wrap to a huge unsigned number.
    if (seconds % 86400 < 0) --days;
    const auto date = sheetcore::date_from_days(days);
    // A day count outside the calendar's range falls back to the machine's own text.
    if (!date) return vm::value_to_text(v);
    const auto of_day = static_cast<std::uint32_t>(seconds - days * 86400);
    return functions::datetime_text(sheetcore::NaiveDateTime{*date, of_day, 0});
}

// Prefers the marked reader, which knows what kind of cell it read; the plain reader's text can
// just be treated as typed input. Positions past 32 bits are turned away before the casts, which
// would otherwise wrap round to some other cell.
OtherSheetCell read_other_sheet_cell(const OtherSheetCellReader* marked, const OtherSheetReader* plain,
                                     std::string_view sheet, uint64_t row, uint64_t col) {
    if (row > UINT32_MAX || col > UINT32_MAX) return {};
    const auto r = static_cast<uint32_t>(row);
    const auto c = static_cast<uint32_t>(col);
    if (marked != nullptr && *marked) return (*marked)(sheet, r, c);
    if (plain != nullptr && *plain) return OtherSheetCell{(*plain)(sheet, r, c), OtherSheetCell::Kind::Input};
    return {};
}

// Looks in the running batch first and in the base values second, so a fresh result hides the
// older one. Each answer carries its own string table, because a text id has no meaning without
// the table it came from. Callers must test value: the base branch returns its table even when the
// cell was not found.
BatchResults::Found BatchResults::find(uint64_t row, uint64_t col) const {
    if (log != nullptr && log->watched != nullptr) {
        // Logged before the lookup, so reading a watched cell counts even when it has no result
        // yet. Repeated reads append repeated entries.
        if (auto w = log->watched->find(Cell{row, col}); w != log->watched->end()) log->hits.push_back(w->second);
    }
    if (results != nullptr && row <= UINT32_MAX && col <= UINT32_MAX) {
        if (const Value* v = results->find(static_cast<uint32_t>(row), static_cast<uint32_t>(col))) {
            return Found{v, strings};
        }
    }
    if (base != nullptr) return Found{find_in(base, Cell{row, col}), base_strings};
    return Found{};
}

namespace {

// Row 0 is the header when the window has one; other rows are counted from the first loaded row.
// With first at 101 and 50 rows, row 120 is index 19 and row 151 is outside. The test row >= first
// must come before the subtraction, which is unsigned. Null means the cell is not in the window,
// which includes columns past the end of a short row.
const std::string* window_text(const DataViewWindow& window, uint64_t row, uint64_t col) {
    const TextRow* line = nullptr;
    const uint64_t first = window.dataset ? window.dataset->first_window_row : window.first_row;
    const std::vector<TextRow>& rows = window.dataset ? window.dataset->rows : window.rows;
    if (row == 0 && window.header) {
        line = &*window.header;
    } else if (row >= first && row - first < rows.size()) {
        line = &rows[row - first];
    }
    if (line == nullptr || col >= line->size()) return nullptr;
    return &(*line)[col];
}

// The unmarked text for the input reader; no reader or a position past 32 bits gives an empty
// text.
std::string other_sheet_text(const Snapshot& s, std::string_view sheet, uint64_t row, uint64_t col) {
    if (!s.sheet_reader || !*s.sheet_reader || row > UINT32_MAX || col > UINT32_MAX) return {};
    return (*s.sheet_reader)(sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(col));
}

OtherSheetCell other_sheet_cell(const Snapshot& s, std::string_view sheet, uint64_t row, uint64_t col) {
    return read_other_sheet_cell(s.sheet_cells.get(), s.sheet_reader.get(), sheet, row, col);
}

// A literal typed with a leading apostrophe is stored as typed; formulas
// read the rest. A text value of a cell whose typed text does not begin
// with one (a formula's result) stays whole.
bool typed_with_apostrophe(const Snapshot& s, const Cell& p) {
    const std::string* typed = find_in(s.texts.get(), p);
    return typed != nullptr && !typed->empty() && typed->front() == '\'';
}

// Takes the apostrophe off a stored value when the cell was typed with one and is not flagged as
// text: typed "'abc" reads as abc, while a formula whose result is "'abc" keeps it. The tests on
// the value come first because they are cheap and settle most reads before the lookup in the typed
// texts.
Value own_stored_value(const Snapshot& s, const Cell& p, Value v) {
    if (!v.is_text()) return v;
    const std::string& t = vm::text_of(v.text_id());
    if (t.empty() || t.front() != '\'' || !typed_with_apostrophe(s, p)) return v;
    if (s.text_flags.any && s.text_flags.text_at(p.row, p.col)) return v;
    // Copied out first, so that intern is not handed a view of the string t refers to.
    const std::string rest = t.substr(1);
    return Value::text(vm::intern(rest));
}

// A batch result as the calling thread's machine sees it.
Value localize(const Value& v, const StringTable* result_strings) {
    // Text ids of a batch belong to result_strings, not to this thread's machine, so the text is
    // interned again here. A null table means the id is already one of this thread's. An id past
    // the end of the table reads as blank.
    if (!v.is_text() || result_strings == nullptr) return v;
    if (v.text_id() >= result_strings->size()) return Value::blank();
    return Value::text(vm::intern(result_strings->get(v.text_id())));
}

// The text reader's form of a batch result.
std::string result_text(const Value& v, const StringTable* result_strings) {
    // Truth values become "1" and "0" here. A text is looked up in the table it belongs to without
    // interning it, and an id past the table's end gives an empty text.
    switch (v.kind()) {
    case Value::Blank:
    case Value::Formula: return {};
    case Value::Bool: return v.as_bool() ? "1" : "0";
    case Value::Text:
        if (result_strings == nullptr) return vm::string_of(v.text_id());
        return v.text_id() < result_strings->size() ? result_strings->get(v.text_id()) : std::string();
    default: return general_text_of(v);
    }
}

// The callbacks refer to s, which must outlive the returned context. The readers copy the
// BatchResults object, but what its pointers lead to must stay alive as well. With value_reader
// set, cells are read as machine values and then turned into text; otherwise cell_text supplies
// them.
GeneralContext plain_context(const Snapshot& s, const BatchResults& results, bool value_reader) {
    GeneralContext ctx;
    // Whole columns of the general path cover the sheet's used rows, as the
    // machine's do.
    ctx.row_count = s.row_count;
    ctx.sheet_rows = s.other_sheet_rows;
    ctx.sheet_exists = s.other_sheet_exists;
    // Gives what was typed, never a result: for a formula cell that is the formula itself. Typed
    // texts come before the window's.
    ctx.input_reader = [&s](std::optional<std::string_view> sheet, uint64_t row, uint64_t col) {
        if (sheet) return other_sheet_text(s, *sheet, row, col);
        const Cell p = redirect(s, row, col);
        if (const std::string* t = find_in(s.texts.get(), p)) return *t;
        if (s.dataview_window) {
            if (const std::string* t = window_text(*s.dataview_window, p.row, p.col)) return *t;
        }
        return std::string();
    };
    if (s.sheet_sources && *s.sheet_sources) {
        // Asks for the sheet's source on each call and answers nullopt when the sheet has none.
        ctx.sheet_aggregator = [&s](std::string_view sheet, std::string_view name, uint64_t c, uint64_t f,
                                    uint64_t l) -> std::optional<std::string> {
            std::shared_ptr<LazySource> source = (*s.sheet_sources)(sheet);
            if (!source) return std::nullopt;
            return DataViewAggregator(std::move(source)).aggregate(name, c, f, l);
        };
        ctx.sheet_criteria_aggregator = [&s](std::string_view sheet, std::string_view name, uint64_t c, uint64_t f,
                                             uint64_t l, const std::vector<DataViewCriterion>& criteria)
            -> std::optional<std::string> {
            std::shared_ptr<LazySource> source = (*s.sheet_sources)(sheet);
            if (!source) return std::nullopt;
            return DataViewCriteriaAggregator(std::move(source)).aggregate_if(name, c, f, l, criteria);
        };
    }
    ctx.reader_quotes_texts = value_reader;
    if (value_reader) {
        // A Text goes to the by-name functions quoted, as the input reader
        // hands out a quoted literal: it stays a text however it reads
        // ("007" of a cell flagged as text), and never reads as a formula.
        ctx.reader = [&s, results](std::optional<std::string_view> sheet, uint64_t row, uint64_t col) {
            // Checked before the casts below, which would wrap a large row round to a small one.
            if (row > UINT32_MAX || col > UINT32_MAX) return std::string();
            const Value v = s.load_cell(sheet, static_cast<uint32_t>(row), static_cast<uint32_t>(col), results);
            if (v.is_text()) return "'" + vm::value_to_text(v);
            return general_text_of(v);
        };
    } else {
        ctx.reader = [&s, results](std::optional<std::string_view> sheet, uint64_t row, uint64_t col) {
            return s.cell_text(sheet, row, col, results);
        };
    }
    return ctx;
}

// One object for the whole program, so that general_value can choose between it and the snapshot's
// own dispatch by reference, without a copy.
const GeneralDispatch& library() {
    static const GeneralDispatch dispatch = library_dispatch;
    return dispatch;
}

// The general path's answer as a cell value: typed input read back, except
// that a text function's answer stays the text it is ("2.50" of FIXED is
// not the number 2.5), and that the truth values TRUE and FALSE (a literal,
// STR.CONTAINS) are the truth values the machine answers, not words that
// arithmetic refuses. A text that spells one (in quotes, a cell's text)
// stays a text.
Value general_value(const Snapshot& s, std::string_view text, const GeneralContext& ctx) {
    bool text_result = false;
    std::string out = run_general(text, ctx, s.general_dispatch ? *s.general_dispatch : library(), text_result);
    // Must stay ahead of the comparison with TRUE and FALSE, which sees just the characters and
    // would turn the text "TRUE" into a truth value.
    if (text_result) return Value::text(vm::intern(out));
    if (out == "TRUE" || out == "FALSE") return Value::boolean(out == "TRUE");
    return vm::parse_input(out);
}

}  // namespace

// The snapshot's own programs win over the shared store. Null means the formula has no program,
// and evaluate_snapshot then takes the general path.
const vm::Program* Snapshot::program_at(const Cell& cell) const {
    if (const vm::Program* p = find_in(programs.get(), cell)) return p;
    if (formula_store && cell.row <= UINT32_MAX && cell.col <= UINT32_MAX)
        return formula_store->get(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col));
    return nullptr;
}

Value Snapshot::load_cell(std::optional<std::string_view> sheet, uint32_t row, uint32_t col,
                          const BatchResults& results) const {
    if (sheet) return other_sheet_machine_value(other_sheet_cell(*this, *sheet, row, col));
    const Cell p = redirect(*this, row, col);
    // A result must be looked for before the typed text: for a formula cell that text is the
    // formula, not its value.
    if (const BatchResults::Found f = results.find(p.row, p.col); f.value)
        return own_stored_value(*this, p, localize(*f.value, f.strings));
    if (const std::string* t = find_in(texts.get(), p)) {
        // Asked before any parsing, so that "007" in a cell flagged as text does not become the
        // number 7. The window's texts below follow the same order.
        if (literal_reads_as_text(text_flags, p.row, p.col, *t))
            return Value::text(vm::intern(*t));
        if (!t->empty() && t->front() == '\'') return Value::text(vm::intern(std::string_view(*t).substr(1)));
        return vm::parse_input(*t);
    }
    if (dataview_window) {
        const std::string* t = window_text(*dataview_window, p.row, p.col);
        if (t == nullptr || t->empty()) return Value::blank();
        if (literal_reads_as_text(text_flags, p.row, p.col, *t))
            return Value::text(vm::intern(*t));
        if (t->front() == '\'') return Value::text(vm::intern(std::string_view(*t).substr(1)));
        return vm::parse_input(*t);
    }
    return Value::blank();
}

// The text counterpart of load_cell, with the same order of sources but no parsing: typed text
// comes back as it stands, apostrophe included. Whoever receives it has to interpret it.
std::string Snapshot::cell_text(std::optional<std::string_view> sheet, uint64_t row, uint64_t col,
                                const BatchResults& results) const {
    if (sheet) return other_sheet_general_text(other_sheet_cell(*this, *sheet, row, col));
    const Cell p = redirect(*this, row, col);
    if (const BatchResults::Found f = results.find(p.row, p.col); f.value) {
        std::string text = result_text(*f.value, f.strings);
        // A formula's text result keeps a leading apostrophe (or "=").
        if (f.value->is_text() && !text.empty() && (text.front() == '\'' || text.front() == '=') &&
            !typed_with_apostrophe(*this, p))
            return "'" + text;
        return text;
    }
    const std::string* t = find_in(texts.get(), p);
    if (t == nullptr && dataview_window) t = window_text(*dataview_window, p.row, p.col);
    if (t == nullptr) return {};
    // A flagged literal goes to the by-name functions as a quoted text.
    if (literal_reads_as_text(text_flags, p.row, p.col, *t)) return "'" + *t;
    return *t;
}

namespace {

// Installs a formula connection on this thread for a scope.
class InstalledConnection {
public:
    // Keeps just the pointer, so the connection must outlive this object. A null connection or an
    // unset callback is passed over.
    explicit InstalledConnection(const FormulaConnection* c) : c_(c) {
        if (c_ && c_->install) c_->install();
    }
    // Runs on each way out of the scope, exceptions included; copying is deleted so that one
    // install is matched by one remove.
    ~InstalledConnection() {
        if (c_ && c_->remove) c_->remove();
    }
    InstalledConnection(const InstalledConnection&) = delete;
    InstalledConnection& operator=(const InstalledConnection&) = delete;

private:
    const FormulaConnection* c_;
};

}  // namespace

namespace {

// Another sheet's cell for a formula outside a cell: marked where the
// workbook's marked reader is installed, else the text reader's typed input.
OtherSheetCell marked_other_sheet_cell(const SheetEvalInput& sheet, std::string_view name, uint64_t row, uint64_t col) {
    return read_other_sheet_cell(sheet.other_sheet_cells.get(), sheet.other_sheets.get(), name, row, col);
}

// One past the last row that has a typed text or a value: a lone cell in row 9 gives 10, and no
// cells give 0.
uint64_t used_row_end(const SheetTextReader& reader) {
    uint64_t end = 0;
    if (reader.cell_texts) {
        for (const auto& [cell, text] : *reader.cell_texts) end = std::max(end, cell.row + 1);
    }
    if (reader.cell_values) {
        for (const auto& [cell, value] : *reader.cell_values) end = std::max(end, cell.row + 1);
    }
    return end;
}

}  // namespace

std::string evaluate_formula_text(const SheetEvalInput& sheet, std::string_view text) {
    bool text_result = false;
    return evaluate_formula_text(sheet, text, text_result);
}

// Takes the formula with or without its leading "=". The callbacks built below refer to sheet,
// which works because they are used up before this function returns.
std::string evaluate_formula_text(const SheetEvalInput& sheet, std::string_view text, bool& text_result) {
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    // Both guards are named locals so that they last until run_general has finished; the script
    // host is released first and the connection after it.
    const InstalledConnection connection(sheet.connection.get());
    const JsHostScope js_host(sheet.js_host);
    GeneralContext ctx;
    ctx.reader = [&sheet](std::optional<std::string_view> name, uint64_t row, uint64_t col) {
        if (!name) {
            std::string t = sheet_text_reader(sheet.context, row, col);
            // A literal of a cell flagged as text goes to the by-name
            // functions quoted, as the recalculation's reader gives it.
            const TextFlags& flags = sheet.text_flags;
            // The flag concerns typed literals. A cell with an entry in cell_values is left
            // unquoted even when it is flagged.
            if (literal_reads_as_text(flags, row, col, t) &&
                !(sheet.context.cell_values && sheet.context.cell_values->contains(Cell{row, col})))
                return "'" + t;
            return t;
        }
        if (!sheet.other_sheets || !*sheet.other_sheets || row > UINT32_MAX || col > UINT32_MAX) return std::string();
        return other_sheet_general_text(marked_other_sheet_cell(sheet, *name, row, col));
    };
    // Copies the reader as it is at this moment, so ctx.reader has to be assigned first. Typed
    // text is preferred; cells without one, and other sheets, go through that copy.
    ctx.input_reader = [&sheet, reader = ctx.reader](std::optional<std::string_view> name, uint64_t row,
                                                      uint64_t col) {
        if (!name && sheet.context.cell_texts) {
            const auto it = sheet.context.cell_texts->find(Cell{row, col});
            if (it != sheet.context.cell_texts->end()) return it->second;
        }
        return reader(name, row, col);
    };
    ctx.sheet_rows = sheet.other_sheet_rows;
    ctx.sheet_exists = sheet.other_sheet_exists;
    const Dataset* dataset = sheet.context.dataset.get();
    if (dataset != nullptr && dataset->lazy_source) {
        // The callbacks share ownership of the source, so they do not depend on the dataset
        // pointer staying valid.
        const std::shared_ptr<LazySource> source = dataset->lazy_source;
        ctx.aggregator = [source](std::string_view name, uint64_t c, uint64_t f, uint64_t l) {
            return DataViewAggregator(source).aggregate(name, c, f, l);
        };
        ctx.criteria_aggregator = [source](std::string_view name, uint64_t c, uint64_t f, uint64_t l,
                                           const std::vector<DataViewCriterion>& criteria) {
            return DataViewCriteriaAggregator(source).aggregate_if(name, c, f, l, criteria);
        };
        ctx.row_count = dataset->total_rows;
        ctx.used_cols = sheet.used_cols;
        ctx.read_only_data_view = dataset->data_view;
    } else {
        // A used_rows of 0 counts as not given, and the extent is then worked out from the cells.
        ctx.row_count = sheet.used_rows > 0 ? sheet.used_rows : used_row_end(sheet.context);
    }
    return run_general(text, ctx, sheet.dispatch ? *sheet.dispatch : library(), text_result);
}

namespace recalc {

namespace {

// Whether the program reads another sheet that has a DuckDB source.
bool reads_sheet_source(const Snapshot& s, const vm::Program& program) {
    // Without named sheets or a source lookup there is nothing to ask; otherwise the search ends
    // at the first sheet that has a source.
    if (program.sheets.empty() || !s.sheet_sources || !*s.sheet_sources) return false;
    for (const std::string& sheet : program.sheets)
        if ((*s.sheet_sources)(sheet)) return true;
    return false;
}

}  // namespace

Value SnapshotReader::read_own_cell(uint32_t row, uint32_t col) const {
    // The hot read of the machine: without merges, one probe of the results.
    if (!snapshot_.merges || snapshot_.merges->empty()) {
        // A hit needs no redirect because there are no merges here. On a miss, or with merges,
        // load_cell does the full lookup, starting with the results again.
        if (const BatchResults::Found f = results_.find(row, col); f.value)
            return own_stored_value(snapshot_, Cell{row, col}, localize(*f.value, f.strings));
    }
    return snapshot_.load_cell(std::nullopt, row, col, results_);
}

// Answers nullopt when the cell has no typed text, which differs from a blank value. The choices
// below go from the most specific to the general: a fixed result, a sheet that uses no programs, a
// cell without a program, a program that needs the general path, and last the machine.
std::optional<Value> evaluate_snapshot(const Snapshot& s, uint32_t row, uint32_t col, const BatchResults& results) {
    const Cell cell{row, col};
    const std::string* text = find_in(s.texts.get(), cell);
    if (text == nullptr) return std::nullopt;
    if (!s.fixed_results.empty()) {
        // A fixed result replaces evaluation altogether. A quoted one stays a text; any other is
        // read as typed input, so "5" becomes the number 5.
        if (const std::string* fixed = find_in(&s.fixed_results, cell)) {
            if (const auto quoted = quoted_spill_text(*fixed)) return Value::text(vm::intern(*quoted));
            return vm::parse_input(*fixed);
        }
    }
    // Drops the first character, taken to be the "=". The empty case is separate because substr(1)
    // of an empty text throws.
    const std::string_view formula = text->empty() ? std::string_view() : std::string_view(*text).substr(1);

    if (s.general_only) {
        GeneralContext ctx = plain_context(s, results, false);
        if (s.aggregator) {
            // The aggregator is captured by value, so the callback does not lean on the snapshot
            // for it. The criteria form is set up just when this one is present too.
            ctx.aggregator = [agg = s.aggregator](std::string_view name, uint64_t c, uint64_t f, uint64_t l) {
                return agg->aggregate(name, c, f, l);
            };
            if (s.criteria_aggregator) {
                ctx.criteria_aggregator = [agg = s.criteria_aggregator](
                                              std::string_view name, uint64_t c, uint64_t f, uint64_t l,
                                              const std::vector<DataViewCriterion>& criteria) {
                    return agg->aggregate_if(name, c, f, l, criteria);
                };
            }
            ctx.row_count = s.row_count;
            ctx.used_cols = s.second_count;
            ctx.read_only_data_view = true;
        }
        ctx.caller = cell;
        return general_value(s, formula, ctx);
    }

    const vm::Program* program = s.program_at(cell);
    // The formula's own text is parsed on the spot, and cells are read through cell_text.
    if (program == nullptr) {
        GeneralContext ctx = plain_context(s, results, false);
        ctx.caller = cell;
        return general_value(s, formula, ctx);
    }

    // Has to be a named local that lives until vm::run returns, since it sets where whole columns
    // end for this evaluation.
    const vm::ColumnRowsScope rows(s.row_count);
    // The program's source is handed to the general path with the value reader, so texts arrive
    // quoted and numbers come from machine values. Sheets with a source go this way because
    // plain_context is where their aggregators are attached.
    if (program->general || reads_sheet_source(s, *program)) {
        GeneralContext ctx = plain_context(s, results, true);
        ctx.caller = cell;
        return general_value(s, program->source, ctx);
    }
    return vm::run(*program, SnapshotReader(s, results));
}

}  // namespace recalc
}  // namespace datatable
