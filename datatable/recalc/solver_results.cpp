// Solver goals: the decision layout and body of a goal, the background solve
// over a copy of the sheet's texts, and the landing of its result at the
// anchor and in the body beside it.
#include "datatable/recalc/solver_results.h"

#include "datatable/data_table.h"
#include "datatable/editing/array_call_args.h"
#include "datatable/recalc/eval_snapshot.h"
#include "formula-vm/functions/solve.h"
#include "formula-vm/functions/solve/goal_seek.h"
#include "formula-vm/functions/solve/result.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <unordered_set>

namespace datatable {

namespace {

constexpr const char* kSolverResultsSolverKind = "SOLVER";

// Cells of a reference argument: a cell counts 1, a range its rows × columns
// (0 along a reversed or unbounded side).
uint64_t reference_cells(const formula::CallArg& arg) {
    auto area = [](const formula::CellRange& r) -> uint64_t {
        if (r.row1 < r.row0 || r.col1 < r.col0) return 0;
        const uint64_t rows = r.row1 - r.row0 + 1;
        const uint64_t cols = r.col1 - r.col0 + 1;
        if (rows == 0 || cols == 0 || rows > UINT64_MAX / cols) return 0;
        return rows * cols;
    };
    if (const auto* r = arg.get_if<formula::CallArg::Range>()) return area(*r);
    const formula::Expr* e = arg.expr();
    if (!e) return 0;
    if (e->is<formula::Expr::CellRef>()) return 1;
    if (const auto* r = e->get_if<formula::Expr::Range>()) return area(*r);
    return 0;
}

// A result text that begins with "#" and holds no space is an error literal.
// The solver's own failure words name no error value of a cell: a model
// whose constraints cannot all be met shows "#INFEASIBLE!" (a text, which the
// error card explains) rather than "#ERROR!", the error of a failed query,
// and a solve met inside another shows the circular error.
sheetcore::Value scalar_value(sheetcore::StringTable& strings, std::string_view text) {
    if (text == "#INFEASIBLE!" || text == "#CANCELLED!") return sheetcore::Value::text(strings.intern(text));
    if (text == "#CIRCULAR!") return sheetcore::Value::error(sheetcore::CellError::Circular);
    if (!text.empty() && text.front() == '#' && text.find(' ') == std::string_view::npos) {
        auto error = sheetcore::CellError::from_literal(text);
        return sheetcore::Value::error(error ? *error : sheetcore::CellError(sheetcore::CellError::Other));
    }
    if (auto number = sheetcore::parse_decimal(text)) return sheetcore::Value::number(*number);
    return sheetcore::Value::text(strings.intern(text));
}

// The background solve's reader: the own sheet from the snapshot and, for a
// cell the snapshot lacks, from the rows of the sheet's data set; another
// sheet through the workbook's readers. Data sets and the other sheets'
// copies are shared and never change under the task, so the model reads
// them as the same formulas do when they recalculate.
functions::CellTextReader solver_reader(std::shared_ptr<const functions::solve::SolverSnapshot> snapshot,
                                        std::shared_ptr<const Dataset> dataset,
                                        std::shared_ptr<const OtherSheetCellReader> marked,
                                        std::shared_ptr<const OtherSheetReader> plain) {
    return [snapshot = std::move(snapshot), dataset = std::move(dataset), marked = std::move(marked),
            plain = std::move(plain)](std::optional<std::string_view> sheet, uint64_t row, uint64_t col) {
        if (sheet) return other_sheet_general_text(read_other_sheet_cell(marked.get(), plain.get(), *sheet, row, col));
        if (const std::string* text = snapshot->find(std::nullopt, row, col)) return *text;
        return dataset_cell_text(dataset.get(), row, col);
    };
}

// A cell's value as the solver's readers take it: Bool as "1" and "0",
// which they read as numbers, a finite number in the shortest text that
// reads back to it (the grid's display keeps 12 digits and shows 1e-13 as
// 0), anything else as the grid shows it.
std::string snapshot_value_text(const sheetcore::Value& value, const sheetcore::StringTable& strings) {
    switch (value.kind()) {
        case sheetcore::Value::Bool: return value.as_bool() ? "1" : "0";
        case sheetcore::Value::Number:
            if (std::isfinite(value.as_number())) return vm::number_to_text(value.as_number());
            break;
        case sheetcore::Value::Blank: return std::string();
        default: break;
    }
    return value.display(strings);
}

// The cells whose values a goal's solve varies: the decision cells of a
// MINIMIZE or MAXIMIZE, the variable cell of a SOLVE; none for a goal the
// solver refuses before it searches.
std::vector<Cell> goal_decision_cells(const DataTable& t, const formula::Expr::Call& call) {
    std::vector<Cell> cells;
    auto cell_ref = [](const formula::CallArg& arg) -> const formula::Expr::CellRef* {
        const formula::Expr* e = arg.expr();
        return e ? e->get_if<formula::Expr::CellRef>() : nullptr;
    };
    if (solve_kind_from_name(call.name) == SolveKind::Solve) {
        if (call.args.size() == 2) {
            const auto* ref = cell_ref(call.args[0]);
            const auto text = ref ? t.content.cell_texts->find(Cell{ref->row, ref->col}) : t.content.cell_texts->end();
            if (text == t.content.cell_texts->end()) return cells;
            if (const auto variable = functions::solve::default_variable_cell(text->second))
                cells.push_back(Cell{variable->row, variable->col});
        } else if (call.args.size() > 2) {
            if (const auto* ref = cell_ref(call.args[2])) cells.push_back(Cell{ref->row, ref->col});
        }
        return cells;
    }
    if (call.args.size() < 2 || reference_cells(call.args[1]) > functions::solve::kMaxModelCells) return cells;
    for (const auto& c : functions::solve::arg_cells(call.args[1]).value_or(functions::solve::CellList{}))
        cells.push_back(Cell{c.row, c.col});
    return cells;
}

// One block a formula spilled whose formula the goal's decision cells reach.
struct TrialBlock {
    Cell anchor;
    formula::Expr formula;
};

// A block as the general path spills it at one trial point, or none.
using TrialGrid = std::optional<std::variant<functions::ArrayGrid, std::string>>;

// The blocks evaluated at the last trial point, keyed by anchor; the point
// is the decision cells' trial texts. A solve with more decision cells than
// kMaxCachedDecisionCells evaluates a block at every read instead.
struct TrialBlockCache {
    std::mutex mutex;
    std::vector<std::string> point;
    CellKeyed<std::shared_ptr<const TrialGrid>> grids;
};
constexpr size_t kMaxCachedDecisionCells = 256;

// Blocks evaluated inside one another on this thread: a bound on the
// nesting, which a sheet's own blocks never reach.
thread_local int tl_trial_block_depth = 0;
constexpr int kMaxTrialBlockDepth = 64;

// The source of the spilled cells that a goal's solve must evaluate anew at
// every trial point: the blocks (anchor and spilled cells) of the array
// formulas that read the decision cells, directly or through other formulas
// and blocks. Every other spilled cell keeps the value the sheet shows,
// which no trial point changes. Empty when no such block exists.
functions::BlockCellSource trial_block_source(const DataTable& t, const formula::Expr::Call& call) {
    const std::vector<Cell> decision = goal_decision_cells(t, call);
    if (decision.empty() || t.spill.spill_anchors->empty()) return {};
    CellKeyed<std::vector<Cell>> bodies;
    for (const auto& [cell, anchor] : *t.spill.spill_anchors) bodies[anchor].push_back(cell);

    auto blocks = std::make_shared<CellKeyed<std::shared_ptr<const TrialBlock>>>();
    CellSet visited;
    std::vector<Cell> work(decision.begin(), decision.end());
    std::vector<Cell> readers;
    auto visit = [&](Cell f) {
        if (!visited.insert(f).second) return;
        work.push_back(f);
        const auto cached = t.spill.formula_cache.find(f);
        const auto body = bodies.find(f);
        const auto text = t.content.cell_texts->find(f);
        if (cached == t.spill.formula_cache.end() || cached->second.kind == kSolverResultsSolverKind ||
            body == bodies.end() || text == t.content.cell_texts->end() || text->second.size() < 2 ||
            text->second.front() != '=')
            return;
        auto parsed = formula::parse(std::string_view(text->second).substr(1));
        if (!parsed) return;
        auto block = std::make_shared<const TrialBlock>(TrialBlock{f, std::move(*parsed)});
        (*blocks)[f] = block;
        for (const Cell& c : body->second) {
            (*blocks)[c] = block;
            // The block's own readers read its spilled cells.
            if (visited.insert(c).second) work.push_back(c);
        }
    };
    while (!work.empty()) {
        const Cell c = work.back();
        work.pop_back();
        if (auto dep = t.graph.dependents.find(c); dep != t.graph.dependents.end()) {
            readers.assign(dep->second.begin(), dep->second.end());
            for (const Cell& f : readers) visit(f);
        }
        if (t.graph.large_range_formulas.empty()) continue;
        for (const Cell& f : dag::large_range_dependents(c, visited, t.graph.precedents, t.graph.large_range_formulas))
            visit(f);
    }
    if (blocks->empty()) return {};
    auto cache = std::make_shared<TrialBlockCache>();
    return [blocks, cache, decision](uint64_t row, uint64_t col,
                                     const functions::EvalContext& ctx) -> std::optional<std::string> {
        const auto found = blocks->find(Cell{row, col});
        if (found == blocks->end() || !ctx.array_calls) return std::nullopt;
        const TrialBlock& block = *found->second;
        if (tl_trial_block_depth >= kMaxTrialBlockDepth) return std::string("#CIRCULAR");
        // A block is evaluated once per trial point, not once per cell read:
        // =SUM(C2:C2001) over a block of 2,000 cells would otherwise evaluate
        // it 2,000 times. The trial point is what the decision cells read.
        const bool cached = decision.size() <= kMaxCachedDecisionCells;
        std::vector<std::string> point;
        std::shared_ptr<const TrialGrid> grid;
        if (cached) {
            point.reserve(decision.size());
            for (const Cell& d : decision) point.push_back(ctx.reader ? ctx.reader(std::nullopt, d.row, d.col) : "");
            const std::lock_guard lock(cache->mutex);
            if (cache->point != point) {
                cache->point = point;
                cache->grids.clear();
            }
            if (auto it = cache->grids.find(block.anchor); it != cache->grids.end()) grid = it->second;
        }
        if (!grid) {
            // The block's formula is evaluated at its own anchor, where ROW()
            // and COLUMN() answer as they do in the sheet.
            functions::EvalContext at_anchor = ctx;
            at_anchor.caller = std::make_pair(block.anchor.row, block.anchor.col);
            ++tl_trial_block_depth;
            grid = std::make_shared<const TrialGrid>(ctx.array_calls(block.formula, at_anchor));
            --tl_trial_block_depth;
            if (cached) {
                const std::lock_guard lock(cache->mutex);
                if (cache->point == point) cache->grids[block.anchor] = grid;
            }
        }
        // A formula the general path cannot spill reads as the sheet shows it.
        if (!*grid) return std::nullopt;
        if (const auto* failed = std::get_if<std::string>(&**grid)) return *failed;
        const auto& rows = std::get<functions::ArrayGrid>(**grid);
        const uint64_t r = row - block.anchor.row;
        const uint64_t c = col - block.anchor.col;
        // A block that shrinks at the trial point leaves the cell empty.
        if (r >= rows.size() || c >= rows[r].size()) return std::string();
        return rows[r][c];
    };
}

}  // namespace

std::shared_ptr<const functions::solve::SolverSnapshot> solver_snapshot(const DataTable& t) {
    auto snapshot = std::make_shared<functions::solve::SolverSnapshot>();
    const sheetcore::StringTable& strings = *t.content.formula_result_strings;
    const SpillState& spill = t.spill;
    std::unordered_set<Cell, CellHash> taken;
    for (const auto& [cell, text] : *t.content.cell_texts) {
        taken.insert(cell);
        // Another goal is read as the value it landed, as the sheet's own
        // formulas read it; its formula would only be refused as a solve
        // inside this one. The anchor of a spilled block likewise: its
        // formula (=SEQUENCE(3), =B2:B4*2) has no one value to evaluate to;
        // a block the decision cells reach is evaluated anew at each trial
        // point instead (trial_block_source).
        if (solver_goal_kind(text) != SolveKind::None || spill.formula_cache.count(cell)) {
            const auto value = t.content.cell_values->find(cell);
            if (value != t.content.cell_values->end() && value->second.kind() != sheetcore::Value::Blank) {
                snapshot->insert(std::nullopt, cell.row, cell.col, snapshot_value_text(value->second, strings));
                continue;
            }
        }
        snapshot->insert(std::nullopt, cell.row, cell.col, text);
    }
    // Every computed or spilled value of a cell without a text.
    for (const auto& [cell, value] : *t.content.cell_values) {
        if (taken.count(cell)) continue;
        snapshot->insert(std::nullopt, cell.row, cell.col, snapshot_value_text(value, strings));
    }
    return snapshot;
}

void DataTable::run_solver_goal(Cell goal) {
    if (!content.cell_texts->count(goal)) return;
    (void)start_solve(goal);
    host_->notify();
}

DecisionCells solver_decision_cells_count(std::string_view formula_text) {
    if (!formula_text.empty() && formula_text.front() == '=') formula_text.remove_prefix(1);
    auto tree = formula::parse(formula_text);
    if (!tree) return {};
    const auto* call = tree->get_if<formula::Expr::Call>();
    if (!call) return {};
    const SolveKind kind = solve_kind_from_name(call->name);
    if (kind != SolveKind::Minimize && kind != SolveKind::Maximize) return {};
    if (call->args.size() < 2) return {};
    const uint64_t count = reference_cells(call->args[1]);
    if (count == 0) return {};
    if (call->args.size() <= 4) return {DecisionLayout::Down, count};
    const formula::Expr* fifth = call->args[4].expr();
    const auto* literal = fifth ? fifth->get_if<formula::Expr::Str>() : nullptr;
    if (!literal) return {};
    if (sheetcore::ascii_iequals(literal->text, "right")) return {DecisionLayout::Right, count};
    if (sheetcore::ascii_iequals(literal->text, "down")) return {DecisionLayout::Down, count};
    return {};
}

std::vector<Cell> solver_body_cells(Cell anchor, bool right, uint64_t n) {
    std::vector<Cell> cells;
    cells.reserve(n);
    for (uint64_t i = 1; i <= n; ++i)
        cells.push_back(right ? Cell{anchor.row, anchor.col + i} : Cell{anchor.row + i, anchor.col});
    return cells;
}

bool DataTable::solver_body_blocked(Cell anchor, const std::vector<Cell>& body) const {
    for (const Cell& cell : body) {
        auto owner = spill.spill_anchors->find(cell);
        const bool own = owner != spill.spill_anchors->end() && owner->second == anchor;
        if (own) continue;
        if (owner != spill.spill_anchors->end()) return true;
        auto text = content.cell_texts->find(cell);
        if (text != content.cell_texts->end() && !text->second.empty()) return true;
        if (spill.formula_cache.count(cell)) return true;
    }
    return false;
}

void DataTable::drop_solver_block(Cell anchor) {
    if (spill.formula_cache.erase(anchor)) clear_spilled_cells(anchor.row, anchor.col);
}

void DataTable::cancel_solve(Cell anchor) {
    auto pending = recalc.pending_solves.find(anchor);
    if (pending == recalc.pending_solves.end()) return;
    pending->second->store(true);
    if (auto task = recalc.cell_tasks.find(anchor); task != recalc.cell_tasks.end() && task->second == pending->second)
        recalc.cell_tasks.erase(task);
    recalc.pending_solves.erase(pending);
    recalc.solving_cells.erase(anchor);
}

bool DataTable::start_solve(Cell anchor) {
    auto text = content.cell_texts->find(anchor);
    if (text == content.cell_texts->end() || solver_goal_kind(text->second) == SolveKind::None) return false;
    std::string formula = text->second;
    // One leading "=" goes; a goal text without it reads the same.
    std::string_view body = formula;
    if (!body.empty() && body.front() == '=') body.remove_prefix(1);
    auto parsed = formula::parse(body);
    if (!parsed) return false;
    const auto* call = parsed->get_if<formula::Expr::Call>();
    if (!call) return false;

    const DecisionCells layout = solver_decision_cells_count(formula);
    // A decision range the solver refuses for its size spills nothing, and
    // its body (a range as large as B1:B1048576) is never listed.
    const uint64_t body_count = layout.count <= functions::solve::kMaxModelCells ? layout.count : 0;
    if (solver_body_blocked(anchor, solver_body_cells(anchor, layout.layout == DecisionLayout::Right, body_count))) {
        cancel_solve(anchor);
        drop_solver_block(anchor);
        values_mut()[anchor] = sheetcore::Value::error(sheetcore::CellError::Spill);
        recalc.pending_solver_goals.erase(anchor);
        host_->notify();
        return false;
    }

    // The previous solve of the anchor is superseded: it stops early, and
    // its result no longer lands (its token left pending_solves).
    cancel_solve(anchor);
    if (auto task = recalc.cell_tasks.find(anchor); task != recalc.cell_tasks.end()) task->second->store(true);
    SolveToken token = std::make_shared<std::atomic<bool>>(false);
    recalc.pending_solves[anchor] = token;
    recalc.cell_tasks[anchor] = token;
    recalc.solving_cells.insert(anchor);
    recalc.pending_solver_goals.erase(anchor);

    // The solve reads a copy of the sheet as it is now; the task never
    // sees the live maps.
    functions::CellTextReader reader =
        solver_reader(solver_snapshot(*this), data.dataset, recalc.sheet_cell_reader, recalc.sheet_reader);
    // Whole columns run to the sheet's last row, as in its recalculation,
    // rather than stopping at a run of empty cells.
    const uint64_t rows = data.dataset ? std::max(data.dataset->total_rows, row_extent()) : row_extent();
    functions::BlockCellSource trial_blocks = trial_block_source(*this, *call);
    auto work = std::make_shared<formula::Expr::Call>(*call);
    host_->spawn_background([work, reader = std::move(reader), trial_blocks = std::move(trial_blocks), rows, anchor,
                             formula = std::move(formula), token]() -> SheetHost::UiStep {
        std::string result;
        if (token->load()) {
            result = "#CANCELLED!";
        } else {
            functions::EvalContext ctx;
            ctx.reader = reader;
            // Array arithmetic and array calls inside other calls
            // (=SUM((B2:B9-E1*A2:A9)^2)) evaluate as they do in the sheet.
            ctx.array_calls = general_array_expr;
            ctx.trial_block_cells = trial_blocks;
            ctx.data_rows = rows;
            ctx.caller = std::make_pair(anchor.row, anchor.col);
            result = functions::solve::evaluate(functions::dispatch_name(work->name), work->args, ctx, token).text;
        }
        return [anchor, formula, token, result = std::move(result)](DataTable& sheet) {
            sheet.apply_solver_result(anchor, formula, token, result);
        };
    });
    host_->notify();
    return true;
}

std::vector<Cell> DataTable::install_solver_block(Cell anchor, const std::string& formula, double objective,
                                                  const std::vector<double>& values) {
    const bool right = solver_decision_cells_count(formula).layout == DecisionLayout::Right;
    const std::vector<Cell> body = solver_body_cells(anchor, right, values.size());
    CellTextMap* texts = nullptr;
    for (const Cell& cell : body) {
        if (!content.cell_texts->count(cell)) continue;
        if (!texts) texts = &texts_mut();
        texts->erase(cell);
        clear_cell_store_text(cell);
    }
    CellValueMap& shown = values_mut();
    shown[anchor] = sheetcore::Value::number(objective);
    for (size_t i = 0; i < body.size(); ++i) {
        shown[body[i]] = sheetcore::Value::number(values[i]);
        assign_spill_cell(body[i], anchor);
    }
    rebuild_spill_keys();
    const uint64_t k = body.size();
    const uint64_t rows = right ? 1 : k + 1;
    const uint64_t cols = right ? k + 1 : 1;
    view.used_rows = std::max(view.used_rows, anchor.row + rows);
    view.used_cols = std::max(view.used_cols, anchor.col + cols);
    cover_text_extent(anchor.row + rows, anchor.col + cols);
    spill.formula_cache[anchor] = FormulaCacheEntry{
        formula, sheetcore::shortest_decimal(objective), kSolverResultsSolverKind, anchor.row + rows, anchor.col, cols,
        false};
    return body;
}

void restore_solver_results(DataTable& sheet) {
    std::vector<Cell> goals;
    for (const auto& [cell, text] : *sheet.content.cell_texts) {
        if (solver_goal_kind(text) != SolveKind::None) goals.push_back(cell);
    }
    std::sort(goals.begin(), goals.end(), [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    for (const Cell& anchor : goals) {
        const std::string formula = sheet.content.cell_texts->at(anchor);
        // A goal saved without a result (never solved, or its result
        // cleared) waits to be solved, as it did in the saved sheet.
        const auto value = sheet.content.cell_values->find(anchor);
        const bool landed = value != sheet.content.cell_values->end() && !value->second.is_blank() &&
                            !(value->second.is_text() &&
                              sheet.content.formula_result_strings->get(value->second.text_id()).empty());
        if (!landed) {
            sheet.recalc.pending_solver_goals.insert(anchor);
            continue;
        }
        const SolveKind kind = solver_goal_kind(formula);
        if (kind != SolveKind::Minimize && kind != SolveKind::Maximize) continue;
        // The objective as loaded: a number, or the number text a file's
        // cached result gives; anything else is a failure the goal showed.
        std::optional<double> objective;
        if (value->second.is_number()) objective = value->second.as_number();
        else if (value->second.is_text())
            objective = sheetcore::parse_decimal(sheet.content.formula_result_strings->get(value->second.text_id()));
        if (!objective || !std::isfinite(*objective)) continue;
        const DecisionCells layout = solver_decision_cells_count(formula);
        std::vector<double> values;
        std::vector<Cell> body;
        if (layout.layout != DecisionLayout::NotApplicable && layout.count <= functions::solve::kMaxModelCells) {
            body = solver_body_cells(anchor, layout.layout == DecisionLayout::Right, layout.count);
            values.reserve(body.size());
            for (const Cell& cell : body) {
                if (sheet.spill.spill_anchors->count(cell) || sheet.spill.formula_cache.count(cell)) break;
                const auto text = sheet.content.cell_texts->find(cell);
                if (text == sheet.content.cell_texts->end()) break;
                const auto number = sheetcore::parse_decimal(text->second);
                if (!number || !std::isfinite(*number)) break;
                values.push_back(*number);
            }
        }
        // An objective whose decision values did not come back is half a
        // result: the goal waits to be solved again.
        if (body.empty() || values.size() != body.size()) {
            sheet.recalc.pending_solver_goals.insert(anchor);
            continue;
        }
        (void)sheet.install_solver_block(anchor, formula, *objective, values);
    }
}

void DataTable::start_pending_solves() {
    std::vector<Cell> goals(recalc.pending_solver_goals.begin(), recalc.pending_solver_goals.end());
    std::sort(goals.begin(), goals.end(), [](Cell a, Cell b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    for (const Cell& goal : goals) (void)start_solve(goal);
}

void DataTable::apply_solver_result(Cell anchor, const std::string& formula, const SolveToken& token,
                                    std::string_view result) {
    // Only the anchor's newest solve lands: a superseded or cancelled one
    // (its token no longer the one in pending_solves) writes nothing, so a
    // late old result never overwrites a newer one.
    auto pending = recalc.pending_solves.find(anchor);
    const bool own = pending != recalc.pending_solves.end() && pending->second == token;
    if (!own) {
        host_->notify();
        return;
    }
    recalc.pending_solves.erase(pending);
    recalc.solving_cells.erase(anchor);
    if (auto task = recalc.cell_tasks.find(anchor); task != recalc.cell_tasks.end() && task->second == token)
        recalc.cell_tasks.erase(task);
    auto text = content.cell_texts->find(anchor);
    if (token->load() || text == content.cell_texts->end() || text->second != formula) {
        host_->notify();
        return;
    }

    // A cell the model reads was changed while the solve ran on its copy of
    // the sheet (the change marked the goal unsolved again): the result
    // lands, but it answers the model as it was, so the goal stays unsolved
    // and what reads it stays faint until it is solved again.
    const bool model_changed = recalc.pending_solver_goals.count(anchor) > 0;
    std::optional<functions::solve::SolverResult> vector = functions::solve::parse_solver_result(result);
    ++content.change_counter;
    ++content.render_generation;
    drop_solver_block(anchor);
    std::vector<Cell> changed{anchor};
    if (!vector) {
        values_mut()[anchor] = scalar_value(result_strings_mut(), result);
    } else {
        const bool right = solver_decision_cells_count(formula).layout == DecisionLayout::Right;
        const std::vector<Cell> body = solver_body_cells(anchor, right, vector->values.size());
        // A body cell the user wrote into (or another block took) meanwhile
        // is never written over: the anchor shows the conflict instead.
        if (solver_body_blocked(anchor, body)) {
            values_mut()[anchor] = sheetcore::Value::error(sheetcore::CellError::Spill);
        } else {
            install_solver_block(anchor, formula, vector->objective, vector->values);
            changed.insert(changed.end(), body.begin(), body.end());
        }
    }
    // The readers of the anchor and of its body follow the result; the goal
    // itself is solved and waits no longer, unless its model changed
    // meanwhile.
    recalc_after_change(changed, true);
    if (model_changed) {
        recalc.pending_solver_goals.insert(anchor);
    } else {
        recalc.pending_solver_goals.erase(anchor);
    }
    host_->notify();
}

}  // namespace datatable
