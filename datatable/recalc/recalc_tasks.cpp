// Recalculation after a change and the background tasks around it: which
// cells a change puts into a job, how a job is assembled, how its outcome
// and a drawn sample come back into the sheet, and the full refresh.
//
// Results are merged, never swapped in whole: an applied job writes only
// its own cells (texts re-interned into the sheet's table), so anything
// written meanwhile by another path stays. Staleness is decided by
// recalc_generation; the cells of a job that went stale are carried into
// the next one through recalc_in_flight.
#include "datatable/recalc/recalc_tasks.h"

#include "datatable/data_table.h"
#include "datatable/dataset/dv_aggregate.h"
#include "datatable/editing/commit.h"
#include "datatable/model/chunk_writes.h"
#include "datatable/model/dag_register.h"
#include "datatable/recalc/cycle_context.h"
#include "datatable/recalc/fill_group.h"
#include "formula-vm/vm.h"
#include "formula/parser.h"
#include "sheetcore/ascii.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

namespace datatable {

namespace {

bool recalc_tasks_is_formula_text(std::string_view text) { return text.size() > 1 && text.front() == '='; }

// Whether the formula store can key the cell (32 bits a side).
bool recalc_tasks_fits_formula_store(Cell c) { return c.row <= UINT32_MAX && c.col <= UINT32_MAX; }
// Whether `holds(entry, counted)` is true of every entry of a chunked map;
// `holds` only reads and adds what it counts to `counted`. A large map is
// walked as gather_in_map_order walks it, each range of chunks counting on
// its own and all of them stopping soon after the first entry that fails.
template <class Map, class Holds>
bool holds_for_every_entry(const Map& map, size_t& counted, Holds&& holds) {
    if (map.size() < kParallelWalkEntries) {
        for (const auto& entry : map)
            if (!holds(entry, counted)) return false;
        return true;
    }
    std::atomic<bool> failed{false};
    std::atomic<size_t> total{0};
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, map.bucket_count(), 16), [&](const tbb::blocked_range<size_t>& r) {
            size_t n = 0;
            for (size_t b = r.begin(); b < r.end(); ++b) {
                if (failed.load(std::memory_order_relaxed)) return;
                for (auto it = map.begin(b), end = map.end(b); it != end; ++it) {
                    if (holds(*it, n)) continue;
                    failed.store(true, std::memory_order_relaxed);
                    return;
                }
            }
            total.fetch_add(n, std::memory_order_relaxed);
        });
    });
    counted += total.load();
    return !failed.load();
}

}  // namespace

std::optional<double> parse_number_text(std::string_view text) {
    if (text.empty()) return std::nullopt;
    bool negative = false;
    std::string_view body = text;
    if (body.front() == '+' || body.front() == '-') {
        negative = body.front() == '-';
        body.remove_prefix(1);
    }
    if (body.empty()) return std::nullopt;
    if (sheetcore::ascii_iequals(body, "inf") || sheetcore::ascii_iequals(body, "infinity"))
        return negative ? -HUGE_VAL : HUGE_VAL;
    if (sheetcore::ascii_iequals(body, "nan")) return negative ? -std::nan("") : std::nan("");
    // Digits, an optional point with digits on at least one side, an
    // optional exponent.
    size_t i = 0, digits = 0;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        ++i;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        size_t exp_digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++exp_digits;
        if (exp_digits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    double value = std::strtod(std::string(text).c_str(), nullptr);
    return value;
}

// --- result texts ------------------------------------------------------------

std::vector<sheetcore::Value> DataTable::texts_to_values(const std::vector<std::string>& texts) {
    std::vector<sheetcore::Value> out;
    out.reserve(texts.size());
    for (const std::string& t : texts) {
        if (t.empty()) {
            out.push_back(sheetcore::Value::blank());
        } else if (auto n = parse_number_text(t)) {
            out.push_back(sheetcore::Value::number(*n));
        } else {
            out.push_back(sheetcore::Value::text(result_strings_mut().intern(t)));
        }
    }
    return out;
}

namespace {

// From this many saved results on, storing them writes the value map chunk
// by chunk on the pool.
constexpr size_t kParallelStoreCells = 65536;

}  // namespace

sheetcore::Value DataTable::cached_anchor_value(const FormulaCacheEntry& entry) {
    if (entry.display_text) return sheetcore::Value::text(result_strings_mut().intern(entry.display));
    // A text block's first text written after "'" is the text after it, as
    // its spilled cells read theirs.
    if (const auto quoted = quoted_spill_text(entry.display))
        return sheetcore::Value::text(result_strings_mut().intern(*quoted));
    sheetcore::Value value = vm::parse_input(entry.display);
    if (value.is_text()) value = sheetcore::Value::text(result_strings_mut().intern(vm::text_of(value.text_id())));
    return value;
}

sheetcore::Value DataTable::result_text_value(Cell cell, std::string_view text) {
    auto cached = spill.formula_cache.find(cell);
    if (cached != spill.formula_cache.end() && !text.empty() && text.front() == '#') {
        // An anchor keeps showing its block's first value over a failure.
        return cached_anchor_value(cached->second);
    }
    if (!text.empty() && text.front() == '#' && text.substr(1).find_first_of(" :") == std::string_view::npos) {
        auto error = sheetcore::CellError::from_literal(text);
        return sheetcore::Value::error(error ? *error : sheetcore::CellError(sheetcore::CellError::Other));
    }
    return sheetcore::Value::text(result_strings_mut().intern(text));
}

void DataTable::store_result_text(uint64_t row, uint64_t col, std::string_view text) {
    const Cell cell{row, col};
    const sheetcore::Value value = result_text_value(cell, text);
    values_mut()[cell] = value;
}

void DataTable::store_result_texts(const std::vector<std::pair<Cell, std::string>>& results) {
    const size_t n = results.size();
    if (n < kParallelStoreCells) {
        for (const auto& [cell, text] : results) store_result_text(cell.row, cell.col, text);
        return;
    }
    // The texts become values as storing them one by one makes them: error
    // literals are read on the pool, and the other texts interned together
    // in the list's order, so that each new result string gets the number
    // that storing them in turn gives it. A failure shown by an array anchor
    // (its block's first value) takes the one-by-one path for the whole list.
    // The values are then written chunk by chunk of the map on the pool,
    // each chunk's cells in the list's order (the last result for a cell
    // holds).
    std::vector<sheetcore::Value> landed(n);
    std::vector<std::string_view> texts(n);
    std::vector<uint32_t> ids(n, 0);
    std::vector<uint8_t> is_text(n, 0);
    std::atomic<bool> anchor_failure = false;
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
                const auto& [cell, text] = results[i];
                if (!text.empty() && text.front() == '#') {
                    if (spill.formula_cache.count(cell)) {
                        anchor_failure.store(true, std::memory_order_relaxed);
                        return;
                    }
                    if (std::string_view(text).substr(1).find_first_of(" :") == std::string_view::npos) {
                        auto error = sheetcore::CellError::from_literal(text);
                        landed[i] = sheetcore::Value::error(error ? *error : sheetcore::CellError(sheetcore::CellError::Other));
                        continue;
                    }
                }
                texts[i] = text;
                ids[i] = sheetcore::StringTable::kToIntern;
                is_text[i] = 1;
            }
        });
    });
    if (anchor_failure.load()) {
        for (size_t i = 0; i < n; ++i) landed[i] = result_text_value(results[i].first, results[i].second);
    } else {
        result_strings_mut().intern_all(texts, ids);
        in_ranges_on_pool(n, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                if (is_text[i]) landed[i] = sheetcore::Value::text(ids[i]);
        });
    }
    CellValueMap& values = values_mut();
    const CellValueMap::ChunkGroups groups =
        values.group_by_chunk(n, [&](size_t i) { return std::optional<Cell>(results[i].first); });
    write_by_chunk(values, groups, [&](CellValueMap::Chunk& chunk, size_t i) {
        return chunk.insert_or_assign(results[i].first, landed[i]).second;
    });
}

// --- assembling a job ----------------------------------------------------------

namespace {

// The cells of `cyclic` that a reference of `cell` covers, each once, in
// the list's order.
std::vector<size_t> recalc_tasks_cyclic_reads(const PrecedentMap& precedents, const Cell& cell,
                                             const std::vector<Cell>& cyclic,
                                             const CellKeyed<size_t>& index) {
    std::vector<size_t> out;
    auto p = precedents.find(cell);
    if (p == precedents.end()) return out;
    for (const FormulaRef& r : p->second) {
        if (r.sheet || r.row1 < r.row0 || r.col1 < r.col0) continue;
        const uint64_t rows = r.row1 - r.row0, cols = r.col1 - r.col0;
        // A small rectangle is walked cell by cell, a large one tested
        // against every cyclic cell.
        if (rows < cyclic.size() && cols < cyclic.size() && (rows + 1) * (cols + 1) <= cyclic.size()) {
            for (uint64_t row = r.row0; row <= r.row1; ++row)
                for (uint64_t col = r.col0; col <= r.col1; ++col)
                    if (auto it = index.find(Cell{row, col}); it != index.end()) out.push_back(it->second);
        } else {
            for (size_t i = 0; i < cyclic.size(); ++i) {
                const Cell& c = cyclic[i];
                if (r.row0 <= c.row && c.row <= r.row1 && r.col0 <= c.col && c.col <= r.col1) out.push_back(i);
            }
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Whether each cyclic cell lies on a cycle (a formula reading its own cell
// included), rather than only reading one: the strongly connected parts of
// the cells' reads among themselves, found without recursion.
std::vector<uint8_t> recalc_tasks_on_a_cycle(const std::vector<std::vector<size_t>>& reads) {
    const size_t n = reads.size();
    constexpr size_t kUnseen = SIZE_MAX;
    std::vector<size_t> order(n, kUnseen), low(n, 0);
    std::vector<uint8_t> on_stack(n, 0), member(n, 0);
    std::vector<size_t> stack;
    std::vector<std::pair<size_t, size_t>> walk;  // cell, next read to follow
    size_t counter = 0;
    for (size_t root = 0; root < n; ++root) {
        if (order[root] != kUnseen) continue;
        walk.emplace_back(root, 0);
        order[root] = low[root] = counter++;
        stack.push_back(root);
        on_stack[root] = 1;
        while (!walk.empty()) {
            auto& [v, next] = walk.back();
            if (next < reads[v].size()) {
                const size_t w = reads[v][next++];
                if (w == v) {
                    member[v] = 1;
                } else if (order[w] == kUnseen) {
                    order[w] = low[w] = counter++;
                    stack.push_back(w);
                    on_stack[w] = 1;
                    walk.emplace_back(w, 0);
                } else if (on_stack[w]) {
                    low[v] = std::min(low[v], order[w]);
                }
                continue;
            }
            const size_t done = v;
            walk.pop_back();
            if (!walk.empty()) low[walk.back().first] = std::min(low[walk.back().first], low[done]);
            if (low[done] != order[done]) continue;
            size_t size = 0, w = kUnseen;
            const size_t top = stack.size();
            do {
                w = stack[top - ++size];
            } while (w != done);
            for (size_t k = top - size; k < top; ++k) {
                on_stack[stack[k]] = 0;
                if (size > 1) member[stack[k]] = 1;
            }
            stack.resize(top - size);
        }
    }
    return member;
}

// A grid anchor on a cycle shows its block's first value after every
// recalculation, and a formula typed later to read it reads that value. So
// that a job ordered together with the cycle ends the same, the anchor
// takes its first value in the job (it is in `fixed_results`), and the
// cells that read the cycle only through such anchors evaluate after it, in
// levels of their own. The other members of a cycle and whatever reads one
// of them stay "#CIRCULAR". Nothing changes for a cycle without an anchor.
void recalc_tasks_free_anchor_readers(const PrecedentMap& precedents, const CellKeyed<std::string>& fixed,
                                      std::vector<Cell>& batch, std::vector<std::vector<Cell>>& levels,
                                      std::vector<Cell>& cyclic) {
    if (fixed.empty() || cyclic.empty()) return;
    if (std::none_of(cyclic.begin(), cyclic.end(), [&](const Cell& c) { return fixed.count(c) > 0; })) return;
    const size_t n = cyclic.size();
    CellKeyed<size_t> index;
    index.reserve(n);
    for (size_t i = 0; i < n; ++i) index.emplace(cyclic[i], i);
    std::vector<std::vector<size_t>> reads(n);
    for (size_t i = 0; i < n; ++i) reads[i] = recalc_tasks_cyclic_reads(precedents, cyclic[i], cyclic, index);
    const std::vector<uint8_t> member = recalc_tasks_on_a_cycle(reads);

    // Levels over the cells that leave the cycle: an anchor on it first,
    // then each reader one past the highest level it reads. A cell reading
    // a member that is no anchor, or a cell kept, is kept.
    constexpr size_t kKept = SIZE_MAX, kOpen = SIZE_MAX - 1;
    std::vector<size_t> level(n, kOpen);
    for (size_t i = 0; i < n; ++i)
        if (member[i]) level[i] = fixed.count(cyclic[i]) ? 0 : kKept;
    // The readers that are no members form no cycle among themselves: each
    // pass settles every reader whose reads are settled.
    bool progress = true;
    while (progress) {
        progress = false;
        for (size_t i = 0; i < n; ++i) {
            if (level[i] != kOpen) continue;
            size_t at = 0;
            bool open = false;
            for (size_t w : reads[i]) {
                if (level[w] == kKept) {
                    at = kKept;
                    break;
                }
                if (level[w] == kOpen) open = true;
                else at = std::max(at, level[w] + 1);
            }
            if (at != kKept && open) continue;
            level[i] = at;
            progress = true;
        }
    }
    std::vector<std::vector<Cell>> freed;
    std::vector<Cell> kept;
    for (size_t i = 0; i < n; ++i) {
        if (level[i] == kKept || level[i] == kOpen) {
            kept.push_back(cyclic[i]);
            continue;
        }
        if (freed.size() <= level[i]) freed.resize(level[i] + 1);
        freed[level[i]].push_back(cyclic[i]);
    }
    for (std::vector<Cell>& l : freed) {
        if (l.empty()) continue;
        batch.insert(batch.end(), l.begin(), l.end());
        levels.push_back(std::move(l));
    }
    cyclic = std::move(kept);
}

namespace {

// Spreads `reached` from the cells in `work` to every formula reading them,
// directly or through other formulas, that `admits` lets in; a formula is
// followed once, when it is added.
template <class Set, class Admits>
void reach_readers(const FormulaGraph& graph, std::vector<Cell> work, Set& reached, Admits admits) {
    std::vector<Cell> readers;
    while (!work.empty()) {
        const Cell c = work.back();
        work.pop_back();
        readers.clear();
        if (auto dep = graph.dependents.find(c); dep != graph.dependents.end())
            readers.assign(dep->second.begin(), dep->second.end());
        if (!graph.large_range_formulas.empty()) {
            for (const Cell& f : dag::large_range_dependents(c, reached, graph.precedents, graph.large_range_formulas))
                readers.push_back(f);
        }
        for (const Cell& f : readers)
            if (admits(f) && reached.insert(f).second) work.push_back(f);
    }
}

}  // namespace

// INDIRECT and OFFSET read cells that their references do not name, so
// the graph holds no edge from what they read and the ordering may put
// such a formula beside, or before, a formula of the same job that it
// reads: it would then read that formula's value from before the change
// and stay one edit behind. Such formulas, with every formula of the job
// that reads them directly or through others, therefore evaluate after the
// rest of the job, each part in its own order. Nothing the first part
// holds reads the second (whatever reads the second is in it), so every
// ordering edge still runs forward. One of them reading another is
// settled by the run, which evaluates them in the order of what they read
// (`Snapshot::dynamic_cells`, the set given back).
CellSet recalc_tasks_dynamic_reads_last(const FormulaGraph& graph, const CellTextMap& texts, std::vector<Cell>& batch,
                                        std::vector<std::vector<Cell>>& levels) {
    if (graph.volatile_cells.empty() || levels.empty()) return {};
    static constexpr std::array<std::string_view, 2> kDynamicReads = {"INDIRECT(", "OFFSET("};
    std::vector<Cell> work;
    for (const Cell& c : graph.volatile_cells) {
        auto text = texts.find(c);
        if (text != texts.end() && dag::mentions_call(text->second, kDynamicReads, true)) work.push_back(c);
    }
    if (work.empty()) return {};
    const CellSet in_job(batch.begin(), batch.end());
    CellSet late;
    std::erase_if(work, [&](const Cell& c) { return !in_job.count(c); });
    if (work.empty()) return {};
    late.insert(work.begin(), work.end());
    reach_readers(graph, std::move(work), late, [&](const Cell& f) { return in_job.count(f) > 0; });
    if (late.size() == in_job.size()) return late;
    std::vector<std::vector<Cell>> first, second;
    for (std::vector<Cell>& level : levels) {
        std::vector<Cell> early_part, late_part;
        for (const Cell& c : level) (late.count(c) ? late_part : early_part).push_back(c);
        if (!early_part.empty()) first.push_back(std::move(early_part));
        if (!late_part.empty()) second.push_back(std::move(late_part));
    }
    levels = std::move(first);
    for (std::vector<Cell>& level : second) levels.push_back(std::move(level));
    batch.clear();
    for (const std::vector<Cell>& level : levels) batch.insert(batch.end(), level.begin(), level.end());
    return late;
}

}  // namespace

Snapshot DataTable::build_recalc_job(std::vector<Cell> batch_cells, std::vector<std::vector<Cell>> levels,
                                     std::vector<Cell> cycle_cells, bool seed_from_prior) {
    Snapshot s;
    // The store's programs are shared, not copied: the job holds the store
    // as it is now, and the next change of a formula detaches the sheet's.
    s.formula_store = std::make_shared<const FormulaStore>(graph.formulas);
    // An anchor reads as its block's first value; a text one after "'", as
    // a text block's cell holds it, so that "001" stays no number 1.
    for (const auto& [anchor, entry] : spill.formula_cache)
        s.fixed_results.emplace(anchor, entry.display_text ? "'" + entry.display : entry.display);
    CellSet dynamic = recalc_tasks_dynamic_reads_last(graph, *content.cell_texts, batch_cells, levels);
    if (!dynamic.empty()) s.dynamic_cells = std::make_shared<const CellSet>(std::move(dynamic));
    recalc_tasks_free_anchor_readers(graph.precedents, s.fixed_results, batch_cells, levels, cycle_cells);
    s.batch_cells = std::move(batch_cells);
    s.levels = std::move(levels);
    s.cycle_cells = std::move(cycle_cells);
    fill_group::refresh(recalc.fill_groups, recalc.fill_groups_of, graph.formulas);
    s.fill_groups = std::make_shared<FillGroupMap>(recalc.fill_groups);
    s.fill_groups_current = true;
    s.texts = content.cell_texts;
    s.text_flags = TextFlags::of(format);
    s.values = content.cell_values;
    s.merges = format.merges;
    s.strings = content.formula_result_strings;
    s.prior_values = seed_from_prior ? spilled_values() : std::make_shared<CellValueMap>();
    s.sheet_reader = recalc.sheet_reader;
    s.sheet_cells = recalc.sheet_cell_reader;
    s.sheet_sources = recalc.sheet_source_lookup;
    s.other_sheet_rows = recalc.other_sheet_rows;
    s.other_sheet_exists = recalc.other_sheet_exists;
    if (data.dataset) {
        // The installed window itself, shared: a new window installs a new
        // data set and leaves this one as it is.
        auto window = std::make_shared<DataViewWindow>();
        window->dataset = data.dataset;
        s.dataview_window = std::move(window);
        if (data.dataset->lazy_source) {
            // A derived column's aggregates are its expression's over every
            // row, as the footer's summary of it is.
            std::map<uint64_t, std::string> derived_sql;
            for (const auto& [col, column] : *data.derived_columns) derived_sql.emplace(col, column.sql);
            s.aggregator = std::make_shared<DataViewAggregator>(data.dataset->lazy_source, derived_sql);
            s.criteria_aggregator =
                std::make_shared<DataViewCriteriaAggregator>(data.dataset->lazy_source, std::move(derived_sql));
        }
        // Rows typed below the data set's own rows belong to its columns.
        s.row_count = std::max(data.dataset->total_rows, row_extent());
        s.general_only = data.dataset->lazy_source && data.dataset->data_view;
    } else {
        s.row_count = row_extent();
    }
    s.second_count = view.used_cols;
    s.duck_connection = recalc.duck_connection;
    s.general_dispatch = recalc.general_dispatch;
    s.js_host = recalc.js_formula_host;
    s.data_view = is_data_view();
    s.seed_from_prior = seed_from_prior;
    return s;
}

std::shared_ptr<CellValueMap> DataTable::spilled_values() const {
    auto prior = std::make_shared<CellValueMap>();
    for (const auto& [cell, anchor] : *spill.spill_anchors) {
        auto v = content.cell_values->find(cell);
        if (v != content.cell_values->end()) prior->emplace(cell, v->second);
    }
    // A goal's value is its last solve's result; without it in the seed its
    // readers would read the goal's formula text and show #VALUE!.
    for (const Cell& goal : graph.solver_goal_cells) {
        auto v = content.cell_values->find(goal);
        if (v != content.cell_values->end()) prior->emplace(goal, v->second);
    }
    return prior;
}

namespace {

// The formula cells outside `cells` that show "#CIRCULAR", and then every
// grid anchor outside it; none when no cell outside shows the error. Drops
// the hinted cells that no longer show it.
std::vector<Cell> recalc_tasks_cycle_context(DataTable& sheet, const FlatCellSet& cells) {
    const FormulaGraph& graph = sheet.graph;
    RecalcState& recalc = sheet.recalc;
    const CellValueMap& values = *sheet.content.cell_values;
    std::vector<Cell> around;
    for (auto it = recalc.circular_cells.begin(); it != recalc.circular_cells.end();) {
        auto v = values.find(*it);
        const bool circular = graph.precedents.count(*it) && v != values.end() && v->second.is_error() &&
                              v->second.as_error() == sheetcore::CellError::Circular;
        if (!circular) {
            it = recalc.circular_cells.erase(it);
            continue;
        }
        if (!cells.contains(*it)) around.push_back(*it);
        ++it;
    }
    if (around.empty()) return around;
    // A grid anchor on a cycle shows its first value, not the error, and
    // still closes the cycle.
    for (const auto& [anchor, entry] : sheet.spill.formula_cache) {
        if (graph.precedents.count(anchor) && !cells.contains(anchor) && !recalc.circular_cells.count(anchor))
            around.push_back(anchor);
    }
    return around;
}

}  // namespace

void reread_cycle_hint(DataTable& sheet) {
    CellSet& hint = sheet.recalc.circular_cells;
    hint.clear();
    const auto circular = gather_in_map_order<Cell>(
        *sheet.content.cell_values, [](const CellValueMap::value_type& entry, std::vector<Cell>& out) {
            const sheetcore::Value& v = entry.second;
            if (v.is_error() && v.as_error() == sheetcore::CellError::Circular) out.push_back(entry.first);
        });
    hint.insert(circular.begin(), circular.end());
}

std::optional<Snapshot> job_beside_cycles(DataTable& sheet, const FlatCellSet& cells) {
    if (sheet.recalc.circular_cells.empty()) return std::nullopt;
    const std::vector<Cell> around = recalc_tasks_cycle_context(sheet, cells);
    if (around.empty()) return std::nullopt;
    // Ordered together with the cycles outside the set, a cell of the set
    // that reads one is caught in it; the cells brought in only for that
    // keep their values.
    std::vector<Cell> all(cells.cells().begin(), cells.cells().end());
    all.insert(all.end(), around.begin(), around.end());
    // The same cells beside the same cycles come again with every edit of
    // an input: their ordering is the last one.
    RecalcOrder order = dag::full_order_cached(sheet.graph.precedents, sheet.graph.shape, std::span<const Cell>(all),
                                               sheet.recalc.order_cache);
    std::vector<Cell> batch;
    batch.reserve(all.size());
    for (const auto& level : order.levels) batch.insert(batch.end(), level.begin(), level.end());
    Snapshot job = sheet.build_recalc_job(std::move(batch), std::move(order.levels), std::move(order.cyclic), false);
    auto outside = [&](const Cell& c) { return !cells.contains(c); };
    std::erase_if(job.batch_cells, outside);
    std::erase_if(job.cycle_cells, outside);
    for (std::vector<Cell>& level : job.levels) std::erase_if(level, outside);
    std::erase_if(job.levels, [](const std::vector<Cell>& level) { return level.empty(); });
    return job;
}

Snapshot DataTable::recalculate_all() {
    const bool goals = !graph.solver_goal_cells.empty();
    auto is_goal = [&](const Cell& c) {
        if (!goals) return false;
        auto t = content.cell_texts->find(c);
        return t != content.cell_texts->end() && solver_goal_kind(t->second) != SolveKind::None;
    };
    auto order_and_build = [&](const FlatCellSet& cells) {
        if (std::optional<Snapshot> job = job_beside_cycles(*this, cells)) return std::move(*job);
        // Edits of inputs reach the same set over the same graph again and
        // again: their ordering is the last one.
        RecalcOrder order = dag::full_order_cached(graph.precedents, graph.shape, cells.cells(), recalc.order_cache);
        std::vector<Cell> batch;
        batch.reserve(cells.size());
        for (const auto& level : order.levels) batch.insert(batch.end(), level.begin(), level.end());
        return build_recalc_job(std::move(batch), std::move(order.levels), std::move(order.cyclic), false);
    };
    // The common case, one change and nothing else waiting: the pending set
    // is the job's set as it stands, and is not copied.
    if (graph.volatile_cells.empty() && recalc.recalc_in_flight.empty() && !recalc.recalc_in_flight_job) {
        const std::span<const Cell> pending = recalc.pending_recalc.cells();
        const auto plain = [&](const Cell& c) { return graph.precedents.count(c) && !is_goal(c); };
        bool all = true;
        if (pending.size() >= kParallelWalkEntries) {
            // A whole sheet's formulas are checked on the pool.
            all = all_on_pool(pending.size(), [&](size_t i) { return plain(pending[i]); });
        } else {
            all = std::all_of(pending.begin(), pending.end(), plain);
        }
        if (all) return order_and_build(recalc.pending_recalc);
    }
    FlatCellSet waiting;
    waiting.reserve(recalc.pending_recalc.size() + graph.volatile_cells.size() + recalc.recalc_in_flight.size());
    for (const Cell& c : recalc.pending_recalc)
        if (graph.precedents.count(c) && !is_goal(c)) waiting.insert(c);
    for (const Cell& c : graph.volatile_cells)
        if (!is_goal(c)) waiting.insert(c);
    // A volatile formula takes a new value in every job, so what reads it,
    // directly or through other formulas, evaluates with it. A reader that
    // is pending already had its own readers marked with it.
    reach_readers(graph, std::vector<Cell>(graph.volatile_cells.begin(), graph.volatile_cells.end()), waiting,
                  [&](const Cell& f) { return graph.precedents.count(f) && !is_goal(f); });
    // A stale job's cells: the ones still holding a formula evaluate again;
    // the others were unregistered, and whoever did so wrote their value.
    for (const Cell& c : recalc.recalc_in_flight)
        if (graph.precedents.count(c) && !is_goal(c)) waiting.insert(c);
    if (recalc.recalc_in_flight_job) {
        for (const Cell& c : *recalc.recalc_in_flight_job)
            if (graph.precedents.count(c) && !is_goal(c)) waiting.insert(c);
    }

    return order_and_build(waiting);
}

// --- the recalculation task ------------------------------------------------------

namespace {

// Whether a landing result leaves the cell showing what it showed. Texts
// are interned in the sheet's table, so equal ids are equal texts; NaN
// counts as unchanged, or a NaN result would keep its readers running.
bool same_shown_value(const sheetcore::Value& a, const sheetcore::Value& b) {
    if (a == b) return true;
    return a.is_number() && b.is_number() && std::isnan(a.as_number()) && std::isnan(b.as_number());
}

// Jobs of at least this many cells write their results chunk by chunk of
// the value map on the pool; smaller ones cell by cell.
constexpr size_t kParallelApplyCells = 65536;

// A large job's results written into `values` as the loop over the job's
// cells writes them: a cell without a formula any more is left alone, one
// without a result loses its value, any other takes its result unless it
// already shows the same. What each cell gets is found on the pool; its
// texts are interned in the job's order, so every id is the one the loop
// gives; then each chunk's cells, in the job's order, are written by one
// task. Whether any value changed.
bool recalc_tasks_apply_by_chunk(CellValueMap& values, sheetcore::StringTable& strings, const PrecedentMap& precedents,
                                 const recalc::RecalcResult& outcome, const std::vector<Cell>& job_cells,
                                 CellSet& circular_cells) {
    const recalc::RunValues& result = *outcome.values;
    const size_t n = job_cells.size();
    enum class Landing : uint8_t { Keep, Erase, Write };
    std::vector<Landing> landing(n, Landing::Keep);
    std::vector<sheetcore::Value> landed(n);
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i != r.end(); ++i) {
                const Cell& c = job_cells[i];
                if (!precedents.count(c)) continue;
                auto v = result.find(c);
                if (v == result.end()) {
                    landing[i] = Landing::Erase;
                } else {
                    landing[i] = Landing::Write;
                    landed[i] = v->second;
                }
            }
        });
    });
    for (size_t i = 0; i < n; ++i) {
        if (landing[i] != Landing::Write) continue;
        if (landed[i].is_text())
            landed[i] = sheetcore::Value::text(strings.intern(outcome.strings.get(landed[i].text_id())));
        else if (landed[i].is_error() && landed[i].as_error() == sheetcore::CellError::Circular)
            circular_cells.insert(job_cells[i]);
    }
    // The job's cells grouped by chunk, each group in the job's order.
    const CellValueMap::ChunkGroups groups = values.group_by_chunk(n, [&](size_t i) {
        return landing[i] == Landing::Keep ? std::nullopt : std::optional<Cell>(job_cells[i]);
    });
    const std::vector<size_t>& starts = groups.starts;
    const std::vector<size_t>& order = groups.order;
    constexpr size_t kChunks = CellValueMap::kChunks;
    values.prepare_chunk_writes();
    std::atomic<bool> changed{false};
    std::atomic<std::ptrdiff_t> grown{0};
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, kChunks, 8), [&](const tbb::blocked_range<size_t>& r) {
            bool any = false;
            std::ptrdiff_t added = 0;
            for (size_t b = r.begin(); b != r.end(); ++b) {
                if (starts[b] == starts[b + 1]) continue;
                CellValueMap::Chunk& chunk = values.chunk_for_write(b);
                for (size_t k = starts[b]; k != starts[b + 1]; ++k) {
                    const size_t i = order[k];
                    const Cell& c = job_cells[i];
                    if (landing[i] == Landing::Erase) {
                        if (chunk.erase(c) > 0) {
                            any = true;
                            --added;
                        }
                        continue;
                    }
                    auto [old, inserted] = chunk.try_emplace(c, landed[i]);
                    if (inserted) {
                        any = true;
                        ++added;
                    } else if (!same_shown_value(old->second, landed[i])) {
                        old->second = landed[i];
                        any = true;
                    }
                }
            }
            if (any) changed.store(true, std::memory_order_relaxed);
            grown.fetch_add(added, std::memory_order_relaxed);
        });
    });
    values.add_to_size(grown.load());
    return changed.load();
}

}  // namespace

namespace {

// What a run that threw says, for the user.
std::string recalc_tasks_failure_text() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        return "out of memory";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

// A job waiting for the pool. The sheet holds it as its job in flight; the
// task only looks at it. Every later job starts with a new generation and
// replaces it, which drops its snapshot at once: a job whose result would
// be dropped never runs, and the maps it shared are the sheet's own again
// (each commit of a burst typed in one turn would otherwise leave its
// snapshot behind, and the next write copy what it shares).
struct QueuedJob {
    std::vector<Cell> cells;
    std::shared_ptr<Snapshot> job;  // taken by the task when it starts
};

}  // namespace

void DataTable::start_recalc_task(Snapshot job) {
    const uint64_t generation = recalc.recalc_generation;
    auto cells = std::make_shared<std::vector<Cell>>(job.batch_cells);
    cells->insert(cells->end(), job.cycle_cells.begin(), job.cycle_cells.end());
    auto queued = std::make_shared<QueuedJob>();
    queued->cells = *cells;
    queued->job = std::make_shared<Snapshot>(std::move(job));
    // The new job holds every carried cell that still has a formula.
    recalc.recalc_in_flight.clear();
    recalc.recalc_in_flight_job = std::shared_ptr<const std::vector<Cell>>(queued, &queued->cells);
    std::weak_ptr<QueuedJob> waiting = queued;
    host_->spawn_background([waiting, cells, generation]() -> SheetHost::UiStep {
        std::shared_ptr<Snapshot> holder;
        if (std::shared_ptr<QueuedJob> q = waiting.lock()) holder = std::move(q->job);
        if (!holder) return [](DataTable&) {};
        std::shared_ptr<recalc::RecalcResult> outcome;
        try {
            outcome = std::make_shared<recalc::RecalcResult>(recalc::run(*holder));
        } catch (...) {
            // The cells must not go on showing their old values as current.
            std::string message = recalc_tasks_failure_text();
            holder.reset();
            return [cells, generation, message = std::move(message)](DataTable& sheet) {
                sheet.fail_recalc_job(generation, *cells, message);
            };
        }
        outcome->values->drop_seed(*cells);
        // Released here as soon as the run is done, so the sheet's maps are
        // exclusive again when the result lands and applying it copies
        // nothing.
        holder.reset();
        return [outcome, cells, generation](DataTable& sheet) {
            sheet.apply_recalc_result(generation, *cells, std::move(*outcome));
        };
    });
}

void DataTable::fail_recalc_job(uint64_t generation, const std::vector<Cell>& job_cells, const std::string& message) {
    // A newer job carries these cells and evaluates them again.
    if (generation != recalc.recalc_generation) return;
    std::optional<ShownChange> shown = begin_shown_change(job_cells);
    CellValueMap& values = values_mut();
    bool changed = false;
    for (const Cell& c : job_cells) {
        if (!graph.precedents.count(c)) continue;
        values[c] = sheetcore::Value::error(sheetcore::CellError::Other);
        changed = true;
    }
    if (changed) ++recalc.results_counter;
    if (shown) end_shown_change(std::move(*shown));
    // Still waiting: the next job takes them again.
    recalc.recalc_in_flight_job.reset();
    for (const Cell& c : job_cells)
        if (graph.precedents.count(c)) recalc.recalc_in_flight.insert(c);
    recalc.recalculating = false;
    host_->request(SheetRequest{sheet_request::Notify{"Recalculation failed: " + message, true}});
    if (recalc.refresh_plots) recalc.refresh_plots(*this);
    host_->notify();
}

void DataTable::run_recalc_now(Snapshot job) {
    const uint64_t generation = recalc.recalc_generation;
    std::vector<Cell> job_cells = job.batch_cells;
    job_cells.insert(job_cells.end(), job.cycle_cells.begin(), job.cycle_cells.end());
    std::optional<recalc::RecalcResult> outcome;
    try {
        outcome.emplace(recalc::run(job));
    } catch (...) {
        std::string message = recalc_tasks_failure_text();
        job = Snapshot{};
        fail_recalc_job(generation, job_cells, message);
        return;
    }
    // Released before the merge, so the sheet's maps are exclusive again.
    outcome->values->drop_seed(job_cells);
    job = Snapshot{};
    apply_recalc_result(generation, job_cells, std::move(*outcome));
}

void DataTable::apply_recalc_result(uint64_t generation, const std::vector<Cell>& job_cells,
                                    recalc::RecalcResult outcome) {
    // A newer job has started since; it carries these cells and applies them.
    if (generation != recalc.recalc_generation) return;

    // The applied values are one step for the conditional statistics; the
    // anchors' first values below are not part of it.
    std::optional<ShownChange> shown = begin_shown_change(job_cells);
    CellValueMap& values = values_mut();
    sheetcore::StringTable& strings = result_strings_mut();
    const recalc::RunValues& result = *outcome.values;
    // Every job still in flight is older and superseded by this one.
    recalc.recalc_in_flight.clear();
    recalc.recalc_in_flight_job.reset();
    bool changed = false;
    if (job_cells.size() >= kParallelApplyCells) {
        changed = recalc_tasks_apply_by_chunk(values, strings, graph.precedents, outcome, job_cells,
                                              recalc.circular_cells);
    } else {
        // The lookups of the cells further on are started ahead, so that their
        // memory waits overlap.
        constexpr size_t kAhead = 16;
        for (size_t i = 0; i < job_cells.size(); ++i) {
            if (i + kAhead < job_cells.size()) {
                graph.precedents.prefetch(job_cells[i + kAhead]);
                result.prefetch(job_cells[i + kAhead]);
            }
            const Cell& c = job_cells[i];
            // A cell whose formula went away meanwhile keeps what its remover
            // wrote.
            if (!graph.precedents.count(c)) continue;
            auto v = result.find(c);
            if (v == result.end()) {
                changed |= values.erase(c) > 0;
                continue;
            }
            sheetcore::Value value = v->second;
            if (value.is_text()) value = sheetcore::Value::text(strings.intern(outcome.strings.get(value.text_id())));
            if (value.is_error() && value.as_error() == sheetcore::CellError::Circular) recalc.circular_cells.insert(c);
            auto [old, inserted] = values.try_emplace(c, value);
            if (inserted) {
                changed = true;
            } else if (!same_shown_value(old->second, value)) {
                old->second = value;
                changed = true;
            }
        }
    }
    if (changed) ++recalc.results_counter;
    if (shown) end_shown_change(std::move(*shown));
    force_grid_anchors_to_first_value();
    recalc.recalculating = false;
    if (recalc.refresh_plots) recalc.refresh_plots(*this);
    host_->notify();
}

// --- recalculation after a change -------------------------------------------------

void DataTable::hold_back_goal(Cell cell) {
    auto text = content.cell_texts->find(cell);
    if (text == content.cell_texts->end() || !recalc_tasks_is_formula_text(text->second)) return;
    const std::string_view formula = text->second;
    if (solver_goal_kind(formula) != SolveKind::None) {
        // A goal runs when the solver is asked to, never here.
        recalc.pending_solver_goals.insert(cell);
        recalc.pending_recalc.erase(cell);
        return;
    }
    if (mentions_goal_name(formula)) {
        auto parsed = formula::parse(formula.substr(1));
        if (parsed && contains_nested_goal(*parsed)) {
            values_mut()[cell] = sheetcore::Value::error(sheetcore::CellError::Other);
            recalc.pending_recalc.erase(cell);
        }
    }
    recalc.pending_solver_goals.erase(cell);
}

void DataTable::recalc_after_change(const std::vector<Cell>& cells, bool anchor_first) {
    bool registered = false;
    if (!cells.empty()) {
        uint64_t row0 = UINT64_MAX, row1 = 0, col0 = UINT64_MAX, col1 = 0;
        for (size_t i = 0; i < cells.size(); ++i) {
            const Cell& c = cells[i];
            row0 = std::min(row0, c.row);
            row1 = std::max(row1, c.row);
            col0 = std::min(col0, c.col);
            col1 = std::max(col1, c.col);
            if (anchor_first && i > 0) continue;
            auto text = content.cell_texts->find(c);
            if (text != content.cell_texts->end() && recalc_tasks_is_formula_text(text->second)) {
                const std::string formula = text->second;
                set_formula(c.row, c.col, formula);
                recalc.pending_recalc.insert(c);
                registered = true;
                auto cached = spill.formula_cache.find(c);
                if (cached != spill.formula_cache.end()) {
                    if (!(recalc.recalculating &&
                          (cached->second.display_text || vm::parse_input(cached->second.display).is_text())))
                        values_mut()[c] = cached_anchor_value(cached->second);
                }
            } else {
                unregister_formula(c.row, c.col);
                // The cell's old formula result would otherwise shadow its
                // new text in every reader; a spilled cell's value is the
                // block's and stays.
                if (!spill.spill_anchors->count(c) && content.cell_values->count(c)) values_mut().erase(c);
                recalc.pending_solver_goals.erase(c);
            }
        }
        fill_group::refresh(recalc.fill_groups, recalc.fill_groups_of, graph.formulas);
        // A changed cell may be one a refused block was waiting for.
        note_freed_cells(row0, col0, row1, col1);
        // One changed cell (a commit) finds its readers through the
        // dependents index; a block scans for the formulas reading its
        // rectangle. Both give the same readers.
        if (cells.size() == 1) {
            dependent_solver_cells(cells.front());
        } else {
            mark_range_dependents(row0, col0, row1, col1);
        }
        // A read of a merged block's covered cell reads its anchor, so the
        // readers of the whole block follow a changed anchor.
        if (!format.merges->empty()) {
            for (const Cell& c : cells) {
                const std::optional<sheetcore::MergeRange> block = format.merges->merge_at(c.row, c.col);
                if (block && block->row == c.row && block->col == c.col) {
                    mark_range_dependents(block->row, block->col, block->last_row(), block->last_col());
                }
            }
        }
        if (registered) {
            for (size_t i = 0; i < (anchor_first ? 1 : cells.size()); ++i) hold_back_goal(cells[i]);
        }

        if (anchor_first) {
            auto cached = spill.formula_cache.find(cells.front());
            if (cached != spill.formula_cache.end()) {
                const Cell a = cells.front();
                const FormulaCacheEntry& e = cached->second;
                uint64_t end_row = e.end_row == 0 ? 1 : e.end_row;
                uint64_t ncols = e.ncols == 0 ? 1 : e.ncols;
                mark_range_dependents(a.row, std::min(a.col, e.col), std::max(a.row, end_row - 1), e.col + ncols - 1);
            }
        }
    }

    // The grid anchors the change reached, in dependency order.
    std::vector<Cell> refresh;
    {
        CellSet anchors;
        // A sheet without grid anchors has none to look for among the
        // waiting cells.
        if (!spill.formula_cache.empty()) {
            std::vector<Cell> waiting;
            for (const Cell& c : recalc.pending_recalc) {
                if (spill.formula_cache.count(c)) waiting.push_back(c);
            }
            // The changed cells are matched against the few waiting anchors
            // in one pass: a block of a million cells is never hashed into
            // a set of its own.
            if (!waiting.empty()) {
                CellSet changed_anchors;
                const CellSet candidates(waiting.begin(), waiting.end());
                for (const Cell& c : cells) {
                    if (candidates.count(c)) changed_anchors.insert(c);
                }
                for (const Cell& c : waiting) {
                    if (!changed_anchors.count(c)) anchors.insert(c);
                }
            }
        }
        if (!anchors.empty()) {
            AffectedOrder order = dag::affected_order(graph.precedents, anchors);
            refresh = std::move(order.order);
            refresh.insert(refresh.end(), order.cyclic.begin(), order.cyclic.end());
        }
    }

    compact_result_strings();

    ++recalc.recalc_generation;
    Snapshot job = recalculate_all();
    recalc.pending_recalc.clear();
    recalc.recalculating = true;
    host_->notify();

    const bool has_cells = !job.batch_cells.empty() || !job.cycle_cells.empty();
    if (has_cells && !refresh.empty()) {
        // The anchors draw from what this change computes: evaluate in this
        // turn, then redraw them in order over the new values.
        run_recalc_now(std::move(job));
        for (const Cell& a : refresh) refresh_cached_formula(a.row, a.col);
        force_grid_anchors_to_first_value();
        // A redrawn block may have started a background job of its own.
        if (!recalc.recalc_in_flight_job) recalc.recalculating = false;
        redraw_unblocked_anchors();
        if (recalc.refresh_plots) recalc.refresh_plots(*this);
        host_->notify();
        return;
    }

    for (const Cell& a : refresh) refresh_cached_formula(a.row, a.col);
    if (has_cells) {
        start_recalc_task(std::move(job));
        redraw_unblocked_anchors();
        return;
    }
    recalc.recalculating = false;
    redraw_unblocked_anchors();
    if (recalc.refresh_plots) recalc.refresh_plots(*this);
}

// --- the full refresh ------------------------------------------------------------

bool DataTable::registration_matches_texts() const {
    // Registering a formula derives all it leaves in the graph from its
    // cell and text alone, and stores the text as its program's source: a
    // graph the last full refresh built, untouched since, whose programs
    // are the current formula texts, one for each, is the graph registering
    // them again would build.
    if (graph.shape != recalc.registered_shape) return false;
    // The very texts it registered, not written since.
    const std::shared_ptr<const CellTextMap> registered = recalc.registered_texts.lock();
    if (registered && registered == content.cell_texts &&
        recalc.registered_texts_generation == content.texts_generation)
        return true;
    size_t count = 0;
    const bool each = holds_for_every_entry(*content.cell_texts, count, [&](const auto& entry, size_t& formulas) {
        const auto& [cell, text] = entry;
        if (!recalc_tasks_is_formula_text(text)) return true;
        ++formulas;
        if (!recalc_tasks_fits_formula_store(cell)) return false;
        const vm::Program* program =
            graph.formulas.get(static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col));
        return program != nullptr && std::string_view(program->source) == std::string_view(text).substr(1);
    });
    return each && count == graph.precedents.size() && count == graph.formulas.size();
}

Snapshot DataTable::register_every_formula() {
    if (registration_matches_texts()) {
        // Nothing to register again: every formula is queued as it stands,
        // over the same graph, so the last ordering of them all holds.
        recalc.registered_texts = content.cell_texts;
        recalc.registered_texts_generation = content.texts_generation;
        recalc.pending_recalc.reserve(graph.precedents.size());
        for (const auto& [cell, refs] : graph.precedents) recalc.pending_recalc.insert(cell);
        return finish_registration();
    }
    // An array formula whose block a clearing took out whole stays out of
    // the graph, showing nothing, until it is typed or undone again (typing
    // registers it anew).
    CellSet left_cleared;
    for (const Cell& anchor : spill.cleared_spill_anchors) {
        if (graph.precedents.count(anchor)) continue;
        auto text = content.cell_texts->find(anchor);
        if (text != content.cell_texts->end() && commits_as_block(text->second)) left_cleared.insert(anchor);
    }
    // Everything derived from the texts goes and is built again from them,
    // the same way an edit registers a formula.
    graph.formulas = FormulaStore();
    graph.precedents.clear();
    graph.dependents.clear();
    graph.shape = dag::next_shape();
    graph.volatile_cells.clear();
    graph.large_range_formulas.clear();
    graph.solver_goal_cells.clear();
    // Registered in sheet order: the graph's arrays then lie in the order
    // the ordering and the fill groups walk them.
    std::vector<std::pair<Cell, const std::string*>> formulas =
        gather_in_map_order<std::pair<Cell, const std::string*>>(*content.cell_texts, [](const auto& entry, auto& out) {
            if (recalc_tasks_is_formula_text(entry.second)) out.emplace_back(entry.first, &entry.second);
        });
    if (!left_cleared.empty())
        std::erase_if(formulas, [&](const auto& entry) { return left_cleared.count(entry.first) > 0; });
    // Each cell once, so the order is the same whoever sorts which part.
    tbb::parallel_sort(formulas.begin(), formulas.end(), [](const auto& a, const auto& b) {
        return a.first.row != b.first.row ? a.first.row < b.first.row : a.first.col < b.first.col;
    });
    // The precedents come as one array, their index sized for them.
    graph.formulas.reserve(formulas.size());
    dag::register_in_sheet_order(graph, formulas);
    // Every formula is pending; a set with nothing pending yet takes them
    // all at once.
    if (recalc.pending_recalc.empty() && formulas.size() >= kParallelWalkEntries) {
        std::vector<Cell> cells(formulas.size());
        in_ranges_on_pool(formulas.size(), [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) cells[i] = formulas[i].first;
        });
        recalc.pending_recalc.assign_unique(std::move(cells), in_ranges_on_pool);
    } else {
        recalc.pending_recalc.reserve(recalc.pending_recalc.size() + formulas.size());
        for (const auto& [cell, text] : formulas) recalc.pending_recalc.insert(cell);
    }
    recalc.registered_shape = graph.shape;
    recalc.registered_texts = content.cell_texts;
    recalc.registered_texts_generation = content.texts_generation;
    return finish_registration();
}

Snapshot DataTable::finish_registration() {
    // Values of cells that are neither formulas nor spilled are leftovers of
    // an earlier state; readers would take them over the cells' texts.
    const std::vector<Cell> stale =
        gather_in_map_order<Cell>(*content.cell_values, [&](const auto& entry, std::vector<Cell>& out) {
            if (!graph.precedents.count(entry.first) && !spill.spill_anchors->count(entry.first)) out.push_back(entry.first);
        });
    if (!stale.empty()) {
        CellValueMap& values = values_mut();
        for (const Cell& c : stale) values.erase(c);
    }
    fill_group::refresh(recalc.fill_groups, recalc.fill_groups_of, graph.formulas);
    ensure_spill_index();
    rebuild_spill_keys();

    // Every job still running was built over the texts as they were; a new
    // generation drops its result.
    ++recalc.recalc_generation;
    Snapshot job = recalculate_all();
    // Seeded with the spilled values only, so every formula is evaluated
    // afresh while the blocks stay.
    job.prior_values = spilled_values();
    job.seed_from_prior = true;
    recalc.pending_recalc.clear();
    return job;
}

void DataTable::rebuild_formulas() {
    Snapshot job = register_every_formula();
    recalc.recalculating = true;
    host_->notify();
    if (job.batch_cells.empty() && job.cycle_cells.empty()) {
        recalc.recalculating = false;
        if (recalc.refresh_plots) recalc.refresh_plots(*this);
        return;
    }
    start_recalc_task(std::move(job));
}

void DataTable::refresh_formula_cache() {
    Snapshot job = register_every_formula();
    if (job.batch_cells.empty() && job.cycle_cells.empty()) {
        recalc.recalculating = false;
        recalc.recalc_in_flight.clear();
        recalc.recalc_in_flight_job.reset();
        redraw_unblocked_anchors();
        if (recalc.refresh_plots) recalc.refresh_plots(*this);
        return;
    }
    // Evaluated and applied in this turn: whoever refreshed reads the new
    // values on return.
    run_recalc_now(std::move(job));
    redraw_unblocked_anchors();
}

std::vector<Cell> DataTable::sheet_reader_cells(const std::function<bool(std::string_view sheet)>& reads) const {
    std::vector<Cell> cells;
    for (const auto& [cell, refs] : graph.precedents) {
        const bool other = std::any_of(refs.begin(), refs.end(), [&](const FormulaRef& r) {
            return r.sheet.has_value() && (!reads || reads(*r.sheet));
        });
        if (other) cells.push_back(cell);
    }
    return cells;
}

void DataTable::recalc_sheet_readers(const std::function<bool(std::string_view sheet)>& reads) {
    // The formulas naming another sheet, then everything reading them.
    bool any = false;
    std::vector<Cell> blocks;
    for (const Cell& cell : sheet_reader_cells(reads)) {
        auto text = content.cell_texts->find(cell);
        if (text == content.cell_texts->end()) continue;
        // A goal naming the other sheet (=SOLVE(B1, Rates!B2)) is not
        // evaluated here, but what it last landed may no longer answer it.
        if (solver_goal_kind(text->second) != SolveKind::None) {
            recalc.pending_solver_goals.insert(cell);
            continue;
        }
        recalc.pending_recalc.insert(cell);
        if (spill.formula_cache.count(cell) || spill.blocked_anchors.count(cell)) blocks.push_back(cell);
        any = true;
    }
    // A block reading another sheet is drawn again over what that sheet
    // holds now, its readers evaluating after it.
    for (const Cell& a : blocks) {
        recalc.pending_recalc.erase(a);
        refresh_cached_formula(a.row, a.col);
    }
    if (!blocks.empty()) any = !recalc.pending_recalc.empty();
    // A sheet reading no other sheet keeps the job it may have running.
    if (!any) return;
    std::vector<Cell> readers(recalc.pending_recalc.begin(), recalc.pending_recalc.end());
    for (const Cell& c : readers) dependent_solver_cells(c);

    ++recalc.recalc_generation;
    Snapshot job = recalculate_all();
    recalc.pending_recalc.clear();
    recalc.recalculating = true;
    host_->notify();
    if (job.batch_cells.empty() && job.cycle_cells.empty()) {
        recalc.recalculating = false;
        return;
    }
    start_recalc_task(std::move(job));
}

void DataTable::cut_sheet_readers(const std::function<bool(std::string_view sheet)>& reads) {
    const std::vector<Cell> cut = sheet_reader_cells(reads);
    if (cut.empty()) return;
    const sheetcore::Value circular = sheetcore::Value::error(sheetcore::CellError::Circular);
    bool changed = false;
    CellValueMap& values = values_mut();
    for (const Cell& c : cut) {
        auto [old, inserted] = values.try_emplace(c, circular);
        if (!inserted) {
            if (old->second == circular) continue;
            old->second = circular;
        }
        changed = true;
    }
    if (!changed) return;
    ++recalc.results_counter;
    // Only what reads the cut cells evaluates again; the cut cells keep the
    // error until an edit starts the chain afresh.
    for (const Cell& c : cut) dependent_solver_cells(c);
    for (const Cell& c : cut) recalc.pending_recalc.erase(c);
    host_->notify();
    if (recalc.pending_recalc.empty()) return;
    ++recalc.recalc_generation;
    Snapshot job = recalculate_all();
    recalc.pending_recalc.clear();
    if (job.batch_cells.empty() && job.cycle_cells.empty()) return;
    recalc.recalculating = true;
    start_recalc_task(std::move(job));
}

// --- the sample task ---------------------------------------------------------------

DataTable::SampleDraw DataTable::column_sample_draw(std::shared_ptr<LazySource> source, uint64_t column,
                                                    uint64_t count, bool with_replacement,
                                                    std::optional<uint64_t> seed) {
    return [source = std::move(source), column, count, with_replacement, seed]() -> SampleOutcome {
        if (!source) return std::string("#REF!: sample has no data source");
        return sample_column_sql(*source, column, count, with_replacement, seed);
    };
}

void DataTable::start_sample_task(Cell anchor, GridFormula formula, SampleDraw draw, bool resampling) {
    const uint64_t token = ++recalc.sample_token_counter;
    recalc.sample_tokens[anchor] = token;
    recalc.status_text = resampling ? "Resampling\u2026" : "Sampling\u2026";
    if (resampling) {
        recalc.resampling_cells.insert(anchor);
        host_->notify();
    }
    auto producer = std::make_shared<GridFormula>(std::move(formula));
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    if (auto old = recalc.cell_tasks.find(anchor); old != recalc.cell_tasks.end()) old->second->store(true);
    recalc.cell_tasks[anchor] = cancelled;
    recalc.cells_awaiting_result.insert(anchor);
    host_->spawn_background([draw = std::move(draw), producer, anchor, token, resampling,
                             cancelled]() -> SheetHost::UiStep {
        // A draw cancelled before it began never runs its statement.
        auto outcome = std::make_shared<SampleOutcome>(cancelled->load() ? SampleOutcome(std::string("#CANCELLED"))
                                                                         : draw());
        return [outcome, producer, anchor, token, resampling, cancelled](DataTable& sheet) {
            sheet.recalc.status_text.reset();
            if (resampling) sheet.recalc.resampling_cells.erase(anchor);
            if (auto task = sheet.recalc.cell_tasks.find(anchor);
                task != sheet.recalc.cell_tasks.end() && task->second == cancelled) {
                sheet.recalc.cell_tasks.erase(task);
                sheet.recalc.cells_awaiting_result.erase(anchor);
            }
            if (cancelled->load()) {
                sheet.host_->notify();
                return;
            }
            // A late draw: the anchor was retyped, cleared or drawn again
            // since. Its block belongs to whatever holds the anchor now.
            auto expected = sheet.recalc.sample_tokens.find(anchor);
            auto text = sheet.content.cell_texts->find(anchor);
            const bool current = expected != sheet.recalc.sample_tokens.end() && expected->second == token &&
                                 text != sheet.content.cell_texts->end() && text->second == producer->source;
            if (!current) {
                sheet.host_->notify();
                return;
            }
            sheet.recalc.sample_tokens.erase(expected);
            if (const std::string* error = std::get_if<std::string>(outcome.get())) {
                if (!resampling) {
                    sheet.store_result_text(anchor.row, anchor.col, *error);
                } else if (!error->empty() && error->front() == '#' && error->find(' ') == std::string::npos) {
                    auto e = sheetcore::CellError::from_literal(*error);
                    sheet.values_mut()[anchor] =
                        sheetcore::Value::error(e ? *e : sheetcore::CellError(sheetcore::CellError::Other));
                } else {
                    sheet.values_mut()[anchor] = sheetcore::Value::text(sheet.result_strings_mut().intern(*error));
                }
            } else {
                const auto& texts = std::get<std::vector<std::string>>(*outcome);
                std::vector<sheetcore::Value> values = sheet.texts_to_values(texts);
                // The commit or redraw that started the draw owns the undo
                // step; the block landing later adds none.
                const bool was_redrawing = sheet.spill.redrawing;
                sheet.spill.redrawing = true;
                sheet.write_array_result(anchor.row, anchor.col, *producer, std::move(values));
                sheet.spill.redrawing = was_redrawing;
                if (!resampling) {
                    sheet.set_formula(anchor.row, anchor.col, producer->source);
                    fill_group::refresh(sheet.recalc.fill_groups, sheet.recalc.fill_groups_of, sheet.graph.formulas);
                }
                sheet.view.grid_rows.set_item_count(sheet.body_row_count());
            }
            sheet.recalc_after_change(sheet.spill_block_cells(anchor.row, anchor.col), true);
            sheet.host_->notify();
        };
    });
}

}  // namespace datatable
