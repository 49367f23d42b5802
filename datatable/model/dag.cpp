// Dependency graph: reference expansion, volatile detection, solver goals,
// the level ordering, and the registration of formulas in a sheet.
#include "datatable/model/dag.h"

#include "datatable/data_table.h"
#include "datatable/model/chunk_writes.h"
#include "datatable/model/dag_register.h"
#include "formula-vm/compiler.h"
#include "formula/parser.h"
#include "formula/tokenizer.h"
#include "platform/core/log.h"
#include "sheetcore/ascii.h"
#include "sheetcore/first_touch.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <optional>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

namespace datatable {

namespace {

constexpr uint64_t kUnbounded = std::numeric_limits<uint64_t>::max();

// Rows × columns of a reference, saturating; 1 along a reversed side.
uint64_t ref_area(const FormulaRef& r) {
    uint64_t rows = r.row1 >= r.row0 ? r.row1 - r.row0 + 1 : 1;
    uint64_t cols = r.col1 >= r.col0 ? r.col1 - r.col0 + 1 : 1;
    if (r.row1 == kUnbounded && r.row0 == 0) return kUnbounded;
    if (rows != 0 && cols > kUnbounded / rows) return kUnbounded;
    uint64_t area = rows * cols;
    return area == 0 ? kUnbounded : area;
}

// Whether expand_ref_cells lists the reference's cells (it is neither a
// whole column, nor reversed, nor larger than kMaxExpandedCells).
bool expands_cell_by_cell(const FormulaRef& ref) {
    if (ref.row1 == kUnbounded) return false;
    if (ref.row1 < ref.row0 || ref.col1 < ref.col0) return false;
    return ref_area(ref) <= dag::kMaxExpandedCells;
}

bool ref_contains(const FormulaRef& r, Cell c) {
    return r.row0 <= c.row && c.row <= r.row1 && r.col0 <= c.col && c.col <= r.col1;
}

// Cell -> position in the ordered set, open addressing with linear probing
// over a power-of-two table at most half full. Node-based maps spend most of
// an ordering of a million cells on cache misses; this keeps one probe
// sequence in one or two cache lines.
class SetIndex {
public:
    explicit SetIndex(const std::vector<Cell>& cells) {
        size_t cap = 16;
        while (cap < cells.size() * 2) cap <<= 1;
        mask_ = cap - 1;
        slots_.assign(cap, Slot{});
        for (uint32_t i = 0; i < cells.size(); ++i) {
            if (i + kLookahead < cells.size()) prefetch(cells[i + kLookahead]);
            size_t s = hash_(cells[i]) & mask_;
            while (slots_[s].index != kEmpty) s = (s + 1) & mask_;
            slots_[s] = Slot{cells[i], i};
        }
    }

    // Starts loading the cache line a later find or insert of `c` starts at;
    // a run of independent lookups then overlaps its memory waits.
    // Always inlined, as DenseCellMap::prefetch is, or the call is dropped.
    [[gnu::always_inline]] void prefetch(Cell c) const { __builtin_prefetch(&slots_[hash_(c) & mask_]); }
    static constexpr size_t kLookahead = 16;

    // The position of the cell, or kEmpty when it is not in the set.
    uint32_t find(Cell c) const {
        size_t s = hash_(c) & mask_;
        while (true) {
            const Slot& slot = slots_[s];
            if (slot.index == kEmpty || slot.cell == c) return slot.index;
            s = (s + 1) & mask_;
        }
    }

    static constexpr uint32_t kEmpty = std::numeric_limits<uint32_t>::max();

private:
    // The key sits in the slot so that a lookup touches one cache line.
    struct Slot {
        Cell cell;
        uint32_t index = kEmpty;
    };
    // Sets are mostly listed in sheet order: neighbouring cells then probe
    // neighbouring places.
    RowRunHash hash_;
    size_t mask_ = 0;
    sheetcore::FilledArray<Slot> slots_;
};

// Each column's first and last row among the cells of a set: a cell
// outside its column's rows is no member, known without a lookup. A filled
// run reading plain inputs beside it then orders without probing the set's
// index once. Columns from kBoundedCols on are not kept and always looked
// up.
class SetColumnRows {
public:
    static constexpr uint64_t kBoundedCols = uint64_t{1} << 14;

    explicit SetColumnRows(std::span<const Cell> cells) {
        for (const Cell& c : cells) {
            if (c.col >= kBoundedCols) continue;
            if (c.col >= rows_.size()) rows_.resize(c.col + 1);
            Rows& r = rows_[c.col];
            r.first = std::min(r.first, c.row);
            r.last = std::max(r.last, c.row);
        }
    }

    // False only when no cell of the set can be `c`.
    bool may_hold(Cell c) const {
        if (c.col >= kBoundedCols) return true;
        if (c.col >= rows_.size()) return false;
        const Rows& r = rows_[c.col];
        return r.first <= c.row && c.row <= r.last;
    }

private:
    // A column without cells has first > last.
    struct Rows {
        uint64_t first = std::numeric_limits<uint64_t>::max();
        uint64_t last = 0;
    };
    std::vector<Rows> rows_;
};

// Whether the set lists the precedents' cells, all of them, in the order
// they lie in its array (a full refresh of a sheet registered in sheet
// order): each cell's references are then at its own position.
bool lists_every_precedent_in_order(const PrecedentMap& precedents, std::span<const Cell> set) {
    if (set.size() != precedents.size()) return false;
    auto entry = precedents.begin();
    for (const Cell& c : set) {
        if (!(entry->first == c)) return false;
        ++entry;
    }
    return true;
}

// The edges between the cells of one ordered set, as index lists: the set's
// cells in set order, each cell's in-degree, and its dependents (in the
// order the edges were made) in one flat array.
struct SetGraph {
    std::vector<Cell> cells;
    std::vector<uint32_t> in_degree;
    std::vector<uint32_t> dep_begin;  // cells.size() + 1 offsets into deps
    std::vector<uint32_t> deps;
};

// From this many cells on, a set's edges are found block by block on the
// pool, in blocks of this many cells.
constexpr uint64_t kParallelGraphCells = 65536;
constexpr uint64_t kGraphBlockCells = 16384;

SetGraph build_graph(const PrecedentMap& precedents, std::span<const Cell> set) {
    SetGraph g;
    const uint64_t n = set.size();
    g.cells.assign(set.begin(), set.end());

    // The index is built only once a cell has to be looked up in it.
    std::optional<SetIndex> built;
    const auto index = [&]() -> const SetIndex& {
        if (!built) built.emplace(g.cells);
        return *built;
    };
    const SetColumnRows column_rows(g.cells);

    // (precedent, dependent) pairs in the order they are found. A reference
    // covering its own cell gives the edge X -> X: X never becomes free, so
    // it and everything reading it end up cyclic instead of evaluating
    // against their own previous value.
    //
    // Cells of small references are first listed and then looked up with
    // prefetching ahead; cells found by scanning the set are listed already
    // resolved, so the edges keep the order of the references.
    struct Probe {
        Cell cell;
        uint32_t x = 0;
        uint32_t p = SetIndex::kEmpty;  // resolved precedent, or look `cell` up
    };
    // Each cell's references, looked up in sheet order: the precedents map
    // was mostly filled in sheet order, so its nodes are then walked with
    // far fewer cache misses than in the set's order. The edges are still
    // made in the set's order below.
    std::vector<const std::vector<FormulaRef>*> refs_of(g.cells.size(), nullptr);
    if (lists_every_precedent_in_order(precedents, set)) {
        auto entry = precedents.begin();
        for (size_t x = 0; x < n; ++x, ++entry) refs_of[x] = &entry->second;
    } else if (n * 2 >= precedents.size()) {
        // Most of the registered formulas (a full refresh): one walk over
        // the precedents' array, each entry placed by its cell's position.
        const auto first = precedents.begin();
        const size_t count = precedents.size();
        for (size_t i = 0; i < count; ++i) {
            if (i + SetIndex::kLookahead < count) index().prefetch((first + (i + SetIndex::kLookahead))->first);
            const auto& [cell, refs] = *(first + i);
            const uint32_t x = index().find(cell);
            if (x != SetIndex::kEmpty) refs_of[x] = &refs;
        }
    } else {
        std::vector<uint32_t> by_position(g.cells.size());
        for (uint32_t x = 0; x < by_position.size(); ++x) by_position[x] = x;
        std::sort(by_position.begin(), by_position.end(), [&](uint32_t a, uint32_t b) {
            const Cell& ca = g.cells[a];
            const Cell& cb = g.cells[b];
            return ca.row != cb.row ? ca.row < cb.row : ca.col < cb.col;
        });
        for (uint32_t x : by_position) {
            auto it = precedents.find(g.cells[x]);
            if (it != precedents.end()) refs_of[x] = &it->second;
        }
    }
    // The probes of the set's cells [begin, end), in set order.
    const auto collect = [&](uint32_t begin, uint32_t end, std::vector<Probe>& probes) {
        for (uint32_t x = begin; x < end; ++x) {
            // Each formula's references lie in an allocation of their own:
            // loaded ahead, so that their memory waits overlap.
            if (x + SetIndex::kLookahead < end && refs_of[x + SetIndex::kLookahead] != nullptr &&
                !refs_of[x + SetIndex::kLookahead]->empty())
                __builtin_prefetch(refs_of[x + SetIndex::kLookahead]->data());
            if (refs_of[x] == nullptr) continue;
            for (const FormulaRef& ref : *refs_of[x]) {
                if (ref.sheet) continue;
                if (ref.row1 == kUnbounded || ref_area(ref) > n) {
                    for (uint32_t p = 0; p < g.cells.size(); ++p)
                        if (ref_contains(ref, g.cells[p])) probes.push_back(Probe{Cell{}, x, p});
                    continue;
                }
                // A covered cell that cannot be in the set gives no edge.
                for (uint64_t r = ref.row0; r <= ref.row1; ++r)
                    for (uint64_t c = ref.col0; c <= ref.col1; ++c)
                        if (column_rows.may_hold(Cell{r, c})) probes.push_back(Probe{Cell{r, c}, x});
            }
        }
    };
    // The probes' edges, in the probes' order, with `found` (the set's
    // index, or none when every probe is resolved).
    const auto resolve = [](const std::vector<Probe>& probes, const SetIndex* found,
                            std::vector<std::pair<uint32_t, uint32_t>>& edges) {
        for (size_t i = 0; i < probes.size(); ++i) {
            if (found && i + SetIndex::kLookahead < probes.size() && probes[i + SetIndex::kLookahead].p == SetIndex::kEmpty)
                found->prefetch(probes[i + SetIndex::kLookahead].cell);
            const Probe& probe = probes[i];
            const uint32_t p = probe.p != SetIndex::kEmpty ? probe.p : found->find(probe.cell);
            if (p != SetIndex::kEmpty) edges.emplace_back(p, probe.x);
        }
    };
    const auto unresolved = [](const std::vector<Probe>& probes) {
        return std::any_of(probes.begin(), probes.end(), [](const Probe& p) { return p.p == SetIndex::kEmpty; });
    };
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    if (n < kParallelGraphCells) {
        std::vector<Probe> probes;
        probes.reserve(n);
        collect(0, static_cast<uint32_t>(n), probes);
        const SetIndex* found = unresolved(probes) ? &index() : nullptr;
        edges.reserve(probes.size());
        resolve(probes, found, edges);
    } else {
        // A large set's cells are walked block by block on the pool, each
        // block's probes and edges kept apart and joined in block order, as
        // one walk in set order makes them. The index, when some probe
        // needs it, is built once between the two.
        const size_t blocks = (n + kGraphBlockCells - 1) / kGraphBlockCells;
        std::vector<std::vector<Probe>> probes(blocks);
        const auto each_block = [&](const auto& body) {
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks, 1), [&](const tbb::blocked_range<size_t>& r) {
                    for (size_t b = r.begin(); b != r.end(); ++b) body(b);
                });
            });
        };
        each_block([&](size_t b) {
            collect(static_cast<uint32_t>(b * kGraphBlockCells),
                    static_cast<uint32_t>(std::min<uint64_t>(n, (b + 1) * kGraphBlockCells)), probes[b]);
        });
        const SetIndex* found = std::any_of(probes.begin(), probes.end(), unresolved) ? &index() : nullptr;
        std::vector<std::vector<std::pair<uint32_t, uint32_t>>> parts(blocks);
        each_block([&](size_t b) {
            resolve(probes[b], found, parts[b]);
            std::vector<Probe>().swap(probes[b]);
        });
        size_t total = 0;
        for (const auto& part : parts) total += part.size();
        edges.reserve(total);
        for (const auto& part : parts) edges.insert(edges.end(), part.begin(), part.end());
    }

    g.in_degree.assign(n, 0);
    g.dep_begin.assign(n + 1, 0);
    for (const auto& [p, x] : edges) {
        ++g.in_degree[x];
        ++g.dep_begin[p + 1];
    }
    for (uint64_t i = 0; i < n; ++i) g.dep_begin[i + 1] += g.dep_begin[i];
    g.deps.resize(edges.size());
    std::vector<uint32_t> fill(g.dep_begin.begin(), g.dep_begin.end() - 1);
    for (const auto& [p, x] : edges) g.deps[fill[p]++] = x;
    return g;
}

std::vector<Cell> never_freed(const SetGraph& g) {
    std::vector<Cell> out;
    for (uint32_t i = 0; i < g.cells.size(); ++i)
        if (g.in_degree[i] != 0) out.push_back(g.cells[i]);
    return out;
}

bool fits_formula_store(Cell c) {
    return c.row <= std::numeric_limits<uint32_t>::max() && c.col <= std::numeric_limits<uint32_t>::max();
}

const char* cell_error_variant_name(sheetcore::CellError e) {
    static constexpr const char* kNames[] = {"Div0", "Ref",      "Value",      "Name",  "Na",
                                             "Null", "Num",      "Parse",      "Arg",   "Circular",
                                             "DataSource", "Spill", "Other"};
    return kNames[e.code()];
}

}  // namespace

SolveKind solve_kind_from_name(std::string_view name) {
    if (name.empty()) return SolveKind::None;
    if (sheetcore::ascii_iequals(name, "SOLVE")) return SolveKind::Solve;
    if (sheetcore::ascii_iequals(name, "MINIMIZE")) return SolveKind::Minimize;
    if (sheetcore::ascii_iequals(name, "MAXIMIZE")) return SolveKind::Maximize;
    return SolveKind::None;
}

// Whether the text spells SOLVE, MINIMIZE or MAXIMIZE anywhere (ASCII case
// ignored). A goal's outermost call name must appear in its text, so every
// other text is no goal without being parsed: the walk and the job builder
// ask this of every formula they meet.
bool mentions_goal_name(std::string_view text) {
    static constexpr std::string_view kNames[] = {"SOLVE", "MINIMIZE", "MAXIMIZE"};
    for (size_t i = 0; i < text.size(); ++i) {
        char c = sheetcore::ascii_upper(text[i]);
        if (c != 'S' && c != 'M') continue;
        for (std::string_view name : kNames) {
            if (name.front() != c || text.size() - i < name.size()) continue;
            if (sheetcore::ascii_iequals(text.substr(i, name.size()), name)) return true;
        }
    }
    return false;
}

SolveKind solver_goal_kind(std::string_view text) {
    if (!text.empty() && text.front() == '=') text.remove_prefix(1);
    if (!mentions_goal_name(text)) return SolveKind::None;
    auto tree = formula::parse(text);
    if (!tree) return SolveKind::None;
    const auto* call = tree->get_if<formula::Expr::Call>();
    if (!call) return SolveKind::None;
    return solve_kind_from_name(call->name);
}

bool contains_nested_goal(const formula::Expr& tree) {
    // An explicit stack: a tree is as deep as its formula is long.
    std::vector<const formula::Expr*> stack;
    auto push_children = [&](const formula::Expr& e) {
        if (e.kind() == formula::ExprKind::Lambda) return;
        formula::for_each_child(e, [&](const formula::Box<formula::Expr>& child) { stack.push_back(child.get()); });
    };
    push_children(tree);
    while (!stack.empty()) {
        const formula::Expr* e = stack.back();
        stack.pop_back();
        if (const auto* call = e->get_if<formula::Expr::Call>()) {
            if (solve_kind_from_name(call->name) != SolveKind::None) return true;
        }
        push_children(*e);
    }
    return false;
}

namespace dag {

const std::array<std::string_view, 7>& volatile_calls() {
    // INDIRECT and OFFSET read cells their references do not name, so they
    // record no dependency and are evaluated anew at every recalculation.
    static constexpr std::array<std::string_view, 7> kCalls = {"RAND(",     "NOW(",     "TODAY(",   "RANDBETWEEN(",
                                                               "RANDNORM(", "INDIRECT(", "OFFSET("};
    return kCalls;
}

std::vector<Cell> expand_ref_cells(const FormulaRef& ref) {
    if (ref.row1 == kUnbounded) return {};
    if (ref.row1 < ref.row0 || ref.col1 < ref.col0) return {};
    uint64_t area = ref_area(ref);
    if (area > kMaxExpandedCells) return {};
    std::vector<Cell> cells;
    cells.reserve(area);
    for (uint64_t r = ref.row0; r <= ref.row1; ++r)
        for (uint64_t c = ref.col0; c <= ref.col1; ++c) cells.push_back(Cell{r, c});
    return cells;
}

bool mentions_call(std::string_view text, std::span<const std::string_view> calls, bool whole_names) {
    // Every call has its parenthesis: a text without one (most formulas of
    // a large sheet) is decided without folding a copy.
    if (text.find('(') == std::string_view::npos) return false;
    // Bytes inside literals (their quotes included) become NUL, which no
    // entry contains, so a match lies wholly outside literals.
    std::string folded(text);
    bool inside = false;
    for (size_t i = 0; i < folded.size(); ++i) {
        char c = folded[i];
        if (!inside) {
            if (c == '"') {
                inside = true;
                folded[i] = '\0';
            } else {
                folded[i] = sheetcore::ascii_upper(c);
            }
            continue;
        }
        folded[i] = '\0';
        if (c != '"') continue;
        if (i + 1 < folded.size() && text[i + 1] == '"') {
            folded[++i] = '\0';  // an escaped quote: the literal goes on
        } else {
            inside = false;
        }
    }
    auto name_char = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    };
    for (std::string_view call : calls)
        for (size_t at = folded.find(call); at != std::string::npos; at = folded.find(call, at + 1))
            if (!whole_names || at == 0 || !name_char(folded[at - 1])) return true;
    return false;
}

bool mentions_volatile(std::string_view text) { return mentions_call(text, volatile_calls(), false); }

RecalcOrder full_order(const PrecedentMap& precedents, const CellSet& cells) {
    const std::vector<Cell> list(cells.begin(), cells.end());
    return full_order(precedents, std::span<const Cell>(list));
}

RecalcOrder full_order(const PrecedentMap& precedents, std::span<const Cell> cells) {
    SetGraph g = build_graph(precedents, cells);
    RecalcOrder out;
    std::vector<uint32_t> queue;
    queue.reserve(g.cells.size());
    for (uint32_t i = 0; i < g.cells.size(); ++i)
        if (g.in_degree[i] == 0) queue.push_back(i);
    size_t placed = 0;
    std::vector<uint32_t> next;
    while (!queue.empty()) {
        next.clear();
        std::vector<Cell> level;
        level.reserve(queue.size());
        for (uint32_t i : queue) {
            level.push_back(g.cells[i]);
            for (uint32_t e = g.dep_begin[i]; e < g.dep_begin[i + 1]; ++e) {
                uint32_t d = g.deps[e];
                if (--g.in_degree[d] == 0) next.push_back(d);
            }
        }
        placed += level.size();
        out.levels.push_back(std::move(level));
        std::swap(queue, next);
    }
    if (placed < g.cells.size()) out.cyclic = never_freed(g);
    return out;
}

uint64_t next_shape() {
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

RecalcOrder full_order_cached(const PrecedentMap& precedents, uint64_t shape, std::span<const Cell> cells,
                              OrderCache& cache) {
    // The same cells in the same order as last time: the walk that marked
    // them found them the same way, over the same graph.
    if (cache.valid && cache.shape == shape && cache.cells.size() == cells.size() &&
        std::equal(cells.begin(), cells.end(), cache.cells.begin()))
        return cache.order;
    // The set as marks by position; a cell that is no registered formula
    // leaves the set without marks and the ordering uncached.
    std::vector<uint64_t> marks((precedents.size() + 63) / 64, 0);
    bool marked = true;
    // A set listed in the precedents' own order finds each cell at its
    // position there without a lookup.
    size_t next = 0;
    for (const Cell& c : cells) {
        size_t p = next;
        if (p >= precedents.size() || !((precedents.begin() + static_cast<std::ptrdiff_t>(p))->first == c)) {
            auto it = precedents.find(c);
            if (it == precedents.end()) {
                marked = false;
                break;
            }
            p = static_cast<size_t>(it - precedents.begin());
        }
        next = p + 1;
        marks[p / 64] |= uint64_t{1} << (p % 64);
    }
    if (marked && cache.valid && cache.shape == shape && cache.count == cells.size() && cache.marks == marks) {
        cache.cells.assign(cells.begin(), cells.end());
        return cache.order;
    }
    RecalcOrder order = full_order(precedents, cells);
    cache.valid = marked;
    if (marked) {
        cache.shape = shape;
        cache.count = cells.size();
        cache.marks = std::move(marks);
        cache.cells.assign(cells.begin(), cells.end());
        cache.order = order;
    } else {
        cache.marks.clear();
        cache.cells.clear();
        cache.order = RecalcOrder{};
    }
    return order;
}

RecalcOrder full_order_cached(const PrecedentMap& precedents, uint64_t shape, const CellSet& cells,
                              OrderCache& cache) {
    const std::vector<Cell> list(cells.begin(), cells.end());
    return full_order_cached(precedents, shape, std::span<const Cell>(list), cache);
}

AffectedOrder affected_order(const PrecedentMap& precedents, const CellSet& cells) {
    const std::vector<Cell> list(cells.begin(), cells.end());
    SetGraph g = build_graph(precedents, list);
    AffectedOrder out;
    std::vector<uint32_t> queue;
    queue.reserve(g.cells.size());
    for (uint32_t i = 0; i < g.cells.size(); ++i)
        if (g.in_degree[i] == 0) queue.push_back(i);
    for (size_t head = 0; head < queue.size(); ++head) {
        uint32_t i = queue[head];
        out.order.push_back(g.cells[i]);
        for (uint32_t e = g.dep_begin[i]; e < g.dep_begin[i + 1]; ++e) {
            uint32_t d = g.deps[e];
            if (--g.in_degree[d] == 0) queue.push_back(d);
        }
    }
    if (out.order.size() < g.cells.size()) out.cyclic = never_freed(g);
    return out;
}

namespace {

template <class Visited>
std::vector<Cell> large_range_readers(Cell cell, const Visited& visited, const PrecedentMap& precedents,
                                      const CellSet& large_range_formulas) {
    std::vector<Cell> out;
    for (const Cell& f : large_range_formulas) {
        if (visited.count(f)) continue;
        auto it = precedents.find(f);
        if (it == precedents.end()) continue;
        for (const FormulaRef& ref : it->second) {
            if (!ref.sheet && ref_contains(ref, cell)) {
                out.push_back(f);
                break;
            }
        }
    }
    return out;
}

}  // namespace

std::vector<Cell> large_range_dependents(Cell cell, const CellSet& visited, const PrecedentMap& precedents,
                                         const CellSet& large_range_formulas) {
    return large_range_readers(cell, visited, precedents, large_range_formulas);
}

std::vector<Cell> large_range_dependents(Cell cell, const FlatCellSet& visited, const PrecedentMap& precedents,
                                         const CellSet& large_range_formulas) {
    return large_range_readers(cell, visited, precedents, large_range_formulas);
}

}  // namespace dag

// --- registration in the sheet -------------------------------------------

void DataTable::drop_precedent_edges(Cell cell) {
    auto it = graph.precedents.find(cell);
    if (it == graph.precedents.end()) return;
    for (const FormulaRef& ref : it->second) {
        if (ref.sheet) continue;
        for (const Cell& covered : dag::expand_ref_cells(ref)) {
            auto dep = graph.dependents.find(covered);
            if (dep == graph.dependents.end()) continue;
            dep->second.erase(cell);
            if (dep->second.empty()) graph.dependents.erase(dep);
        }
    }
    graph.precedents.erase(it);
}

namespace {

// A formula's marks, as install_references finds them in its text.
constexpr uint8_t kGoalMark = 1;
constexpr uint8_t kVolatileMark = 2;

// What install_references records for a cell new to the graph whose marks
// are known, leaving its references to the caller: the readers of each covered cell,
// then the large-range, goal and volatile marks, in that order.
// Readers and marks go separately: the readers of one formula touch only
// the dependents, the marks only the three sets.
void add_cell_readers(DependentMap& dependents, Cell cell, const std::vector<FormulaRef>& refs) {
    for (const FormulaRef& ref : refs) {
        if (ref.sheet || !expands_cell_by_cell(ref)) continue;
        for (uint64_t r = ref.row0; r <= ref.row1; ++r)
            for (uint64_t c = ref.col0; c <= ref.col1; ++c) dependents[Cell{r, c}].add(cell);
    }
}

void add_marks(FormulaGraph& graph, Cell cell, const std::vector<FormulaRef>& refs, uint8_t marks) {
    const bool large = std::any_of(refs.begin(), refs.end(),
                                   [](const FormulaRef& ref) { return !ref.sheet && !expands_cell_by_cell(ref); });
    if (large) graph.large_range_formulas.insert(cell);
    if (marks & kGoalMark) graph.solver_goal_cells.insert(cell);
    if (marks & kVolatileMark) graph.volatile_cells.insert(cell);
}

void add_readers(FormulaGraph& graph, Cell cell, const std::vector<FormulaRef>& refs, uint8_t marks) {
    add_cell_readers(graph.dependents, cell, refs);
    add_marks(graph, cell, refs, marks);
}

// The graph's half of what set_formula records for a cell once its
// references are known: the readers of each covered cell, the large-range,
// goal and volatile marks and the references. In a fresh graph the cell has
// no earlier entries to drop or unmark.
void install_references(FormulaGraph& graph, Cell cell, std::string_view text, std::vector<FormulaRef> refs,
                        bool fresh) {
    const bool goal = solver_goal_kind(text) != SolveKind::None;
    const bool volatile_text = dag::mentions_volatile(text);
    add_readers(graph, cell, refs, (goal ? kGoalMark : 0) | (volatile_text ? kVolatileMark : 0));
    graph.precedents[cell] = std::move(refs);
    if (fresh) return;
    if (!goal) graph.solver_goal_cells.erase(cell);
    if (!volatile_text) graph.volatile_cells.erase(cell);
}

// The one debug line of a formula that does not compile.
void log_compile_error(Cell cell, const vm::FormulaError& error) {
    VX_LOG_DEBUG("datatable::dag", "formula compile error at ({}, {}): {} [kind={}]", cell.row, cell.col,
                 error.message, cell_error_variant_name(error.cell_error()));
}

// The program's half: compiled from `body` and stored, or the cell's
// program forgotten when it does not compile.
void install_program(FormulaGraph& graph, Cell cell, std::string_view body, bool fresh) {
    // The store keys cells by 32 bits: a cell past that would take another
    // cell's slot, so it keeps its graph entries and gets no program.
    if (!fits_formula_store(cell)) return;
    const auto row = static_cast<uint32_t>(cell.row), col = static_cast<uint32_t>(cell.col);
    auto compiled = formula::compile(body);
    if (compiled) {
        graph.formulas.insert(row, col, std::move(compiled).value());
        return;
    }
    log_compile_error(cell, compiled.error());
    if (!fresh) graph.formulas.remove(row, col);
}

// Everything set_formula records for a cell once its references are known.
void install_formula(FormulaGraph& graph, Cell cell, std::string_view text, std::string_view body,
                     std::vector<FormulaRef> refs, bool fresh) {
    install_references(graph, cell, text, std::move(refs), fresh);
    install_program(graph, cell, body, fresh);
}

// A cell reference's row that a program's instruction can hold, also one
// row further down.
constexpr uint64_t kLastShiftableRow = std::numeric_limits<uint32_t>::max() - 1;

// Whether a formula's tokens are only cell references of its own sheet,
// literals, operators and parentheses: no names, calls, ranges or other
// sheets. Such a formula's references are its cell tokens, and its
// program depends on its rows only through the cells it loads.
bool is_plain_arithmetic(const std::vector<formula::Token>& tokens) {
    using formula::TokenKind;
    for (const formula::Token& t : tokens) {
        switch (t.kind) {
            case TokenKind::CellRef:
                if (t.row > kLastShiftableRow || t.col > std::numeric_limits<uint32_t>::max()) return false;
                break;
            case TokenKind::Number:
            case TokenKind::Str:
            case TokenKind::Plus:
            case TokenKind::Minus:
            case TokenKind::Star:
            case TokenKind::Slash:
            case TokenKind::LParen:
            case TokenKind::RParen:
            case TokenKind::Percent:
            case TokenKind::Ampersand:
            case TokenKind::Caret:
            case TokenKind::Cmp: break;
            default: return false;
        }
    }
    return true;
}

// Whether `below` is `above` filled down `rows` rows: the same tokens, with
// every cell reference whose row has no "$" that many rows further down.
bool is_filled_down(const std::vector<formula::Token>& above, const std::vector<formula::Token>& below,
                    uint64_t rows) {
    if (above.size() != below.size()) return false;
    for (size_t i = 0; i < above.size(); ++i) {
        const formula::Token& a = above[i];
        const formula::Token& b = below[i];
        if (a.kind != b.kind) return false;
        if (a.kind != formula::TokenKind::CellRef) {
            if (!(a == b)) return false;
            continue;
        }
        if (a.col != b.col || a.col_abs != b.col_abs || a.row_abs != b.row_abs) return false;
        if (b.row != (a.row_abs ? a.row : a.row + rows)) return false;
    }
    return true;
}

// Whether a program holds only the instructions plain arithmetic compiles
// to, so that moving its relative cell loads down some rows gives the
// program of the formula filled down as far.
bool is_movable_program(const vm::Program& program) {
    if (program.general || !program.sheets.empty()) return false;
    for (const vm::Instr& in : program.code) {
        switch (in.op) {
            case vm::Opcode::PushNumber:
            case vm::Opcode::PushBool:
            case vm::Opcode::PushBlank:
            case vm::Opcode::PushString:
            case vm::Opcode::LoadCell:
            case vm::Opcode::Add:
            case vm::Opcode::Sub:
            case vm::Opcode::Mul:
            case vm::Opcode::Div:
            case vm::Opcode::Pow:
            case vm::Opcode::Concat:
            case vm::Opcode::BinaryOp:
            case vm::Opcode::Compare:
            case vm::Opcode::Neg:
            case vm::Opcode::Percent: break;
            default: return false;
        }
    }
    return true;
}

}  // namespace

void DataTable::set_formula(uint64_t row, uint64_t col, std::string_view text) {
    const Cell cell{row, col};
    graph.shape = dag::next_shape();
    drop_precedent_edges(cell);
    graph.large_range_formulas.erase(cell);

    std::string_view body = text.substr(text.empty() || text.front() != '=' ? 0 : 1);
    install_formula(graph, cell, text, body, formula::value_references(body), false);
}

namespace dag {

namespace {

// What the first, parallel pass of a registration made of one formula.
enum class Prepared : uint8_t {
    // Not plain arithmetic: compiled and its references found in the pass
    // in sheet order, as set_formula would.
    Later,
    // Plain arithmetic with its program made.
    Program,
    // Plain arithmetic whose cell the store cannot key: references only.
    NoProgram,
    // Plain arithmetic whose text does not compile: the pass in sheet
    // order compiles it again for its debug line.
    CompileError,
};

// Formulas per task of the first pass. Each task starts without a formula
// above: its first formula of a column is compiled rather than moved down,
// which gives the same program.
constexpr size_t kRegisterChunk = 1024;

// From this many formulas on, the readers of a registration are gathered on
// the worker pool rather than added one by one.
constexpr size_t kPoolReadersFormulas = 2048;

// Every formula's readers, into an empty `dependents`, as adding each
// formula's covered cells in sheet order (add_cell_readers) gives them:
// the cells in the order they were first covered, each cell's readers in
// the order they cover it, a reader covering it twice in a row kept once.
// Each covering is listed with its place in that order, the list is sorted
// by cell and place on the pool, and each cell's run of it becomes its
// entry; the entries go in by the place of their first covering. False,
// with nothing added, when the coverings are too many to number in 32 bits.
bool add_readers_on_pool(DependentMap& dependents, const std::vector<std::pair<Cell, std::vector<FormulaRef>>>& entries) {
    const size_t n = entries.size();
    // Where each formula's coverings start.
    sheetcore::FilledArray<uint64_t> first;
    first.assign(n + 1, 0);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t i = span.begin(); i != span.end(); ++i) {
            uint64_t count = 0;
            for (const FormulaRef& ref : entries[i].second)
                if (!ref.sheet && expands_cell_by_cell(ref)) count += ref_area(ref);
            first[i + 1] = count;
        }
    });
    for (size_t i = 0; i < n; ++i) first[i + 1] += first[i];
    const uint64_t total = first[n];
    if (total >= std::numeric_limits<uint32_t>::max()) return false;

    struct Covering {
        Cell cell;
        uint32_t reader = 0;  // the formula's place in `entries`
        uint32_t place = 0;   // the covering's place in sheet order
    };
    sheetcore::FilledArray<Covering> coverings;
    coverings.assign(total, Covering{});
    tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t i = span.begin(); i != span.end(); ++i) {
            auto place = static_cast<uint32_t>(first[i]);
            for (const FormulaRef& ref : entries[i].second) {
                if (ref.sheet || !expands_cell_by_cell(ref)) continue;
                for (uint64_t r = ref.row0; r <= ref.row1; ++r)
                    for (uint64_t c = ref.col0; c <= ref.col1; ++c, ++place)
                        coverings[place] = Covering{Cell{r, c}, static_cast<uint32_t>(i), place};
            }
        }
    });
    tbb::parallel_sort(coverings.begin(), coverings.end(), [](const Covering& a, const Covering& b) {
        if (a.cell.row != b.cell.row) return a.cell.row < b.cell.row;
        if (a.cell.col != b.cell.col) return a.cell.col < b.cell.col;
        return a.place < b.place;
    });
    // Each cell's run starts at its first covering: the runs' starts by
    // the place of that covering give the entries' order.
    constexpr uint32_t kNoRun = std::numeric_limits<uint32_t>::max();
    sheetcore::FilledArray<uint32_t> run_at;
    run_at.assign(total, kNoRun);
    tbb::parallel_for(tbb::blocked_range<size_t>(0, total, 8192), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t k = span.begin(); k != span.end(); ++k)
            if (k == 0 || !(coverings[k].cell == coverings[k - 1].cell)) run_at[coverings[k].place] = static_cast<uint32_t>(k);
    });
    std::vector<uint32_t> runs;
    sheetcore::reserve_touched(runs, total);
    for (uint32_t k : run_at)
        if (k != kNoRun) runs.push_back(k);
    run_at.release();

    auto cells = sheetcore::touched_vector<DependentMap::value_type>(runs.size());
    tbb::parallel_for(tbb::blocked_range<size_t>(0, runs.size(), 4096), [&](const tbb::blocked_range<size_t>& span) {
        for (size_t q = span.begin(); q != span.end(); ++q) {
            const Cell cell = coverings[runs[q]].cell;
            cells[q].first = cell;
            ReaderList& readers = cells[q].second;
            for (size_t k = runs[q]; k < total && coverings[k].cell == cell; ++k) readers.add(entries[coverings[k].reader].first);
        }
    });
    coverings.release();
    dependents.assign_unique(std::move(cells), in_ranges_on_pool);
    return true;
}

}  // namespace

void register_in_sheet_order(FormulaGraph& graph, const std::vector<std::pair<Cell, const std::string*>>& formulas) {
    graph.shape = next_shape();
    const size_t n = formulas.size();
    // First pass, in parallel over runs of formulas: each formula's goal and
    // volatile marks (read from its text alone), and each plain-arithmetic
    // formula's references (its cell tokens, in text order) and program.
    // Within a run, per column, the plain formula registered last: its row,
    // its tokens, and its program's place when that program can be moved
    // down. A formula equal to it filled down by the rows between them (a
    // filled-down run, or every other row of a column) takes that program
    // with its relative loads moved down as many rows instead of being
    // compiled again, which is what compiling its own text gives.
    static constexpr size_t kNoProgram = std::numeric_limits<size_t>::max();
    std::vector<Prepared> kind(n, Prepared::Later);
    std::vector<uint8_t> marks(n, 0);
    // Every formula's precedents entry at its own place, in sheet order: the
    // plain ones filled here, the others in the second pass. The map takes
    // them all at once, as adding them one by one in this order would.
    auto entries = sheetcore::touched_vector<std::pair<Cell, std::vector<FormulaRef>>>(n);
    // Every formula's program at its own place, in one block per run of
    // formulas made by the run's own task.
    const size_t runs = (n + kRegisterChunk - 1) / kRegisterChunk;
    std::vector<std::vector<vm::Program>> run_programs(runs);
    const auto program_at = [&](size_t i) -> vm::Program& { return run_programs[i / kRegisterChunk][i % kRegisterChunk]; };
    const auto prepare = [&](size_t run) {
        const size_t first = run * kRegisterChunk, last = std::min(n, first + kRegisterChunk);
        struct Above {
            uint64_t row = 0;
            std::vector<formula::Token> tokens;
            size_t program = kNoProgram;
        };
        std::unordered_map<uint64_t, Above> above_of;
        run_programs[run].resize(last - first);
        std::vector<formula::Token> tokens;
        formula::ParseError error;
        for (size_t i = first; i < last; ++i) {
            const auto& [cell, text] = formulas[i];
            entries[i].first = cell;
            marks[i] = static_cast<uint8_t>((solver_goal_kind(*text) != SolveKind::None ? kGoalMark : 0) |
                                            (mentions_volatile(*text) ? kVolatileMark : 0));
            std::string_view body = std::string_view(*text).substr(text->empty() || text->front() != '=' ? 0 : 1);
            if (!formula::tokenize_into(body, tokens, error) || !is_plain_arithmetic(tokens)) continue;
            // Sized first: a million formulas growing their lists one
            // reference at a time are millions of allocations.
            std::vector<FormulaRef>& refs = entries[i].second;
            refs.reserve(static_cast<size_t>(std::count_if(tokens.begin(), tokens.end(), [](const formula::Token& t) {
                return t.kind == formula::TokenKind::CellRef;
            })));
            for (const formula::Token& t : tokens)
                if (t.kind == formula::TokenKind::CellRef) refs.push_back(FormulaRef{std::nullopt, t.row, t.col, t.row, t.col});
            // The store keys cells by 32 bits: a cell past that keeps its
            // graph entries and gets no program.
            kind[i] = Prepared::NoProgram;
            if (fits_formula_store(cell)) {
                auto up = above_of.find(cell.col);
                if (up != above_of.end() && up->second.program != kNoProgram && up->second.row < cell.row &&
                    is_filled_down(up->second.tokens, tokens, cell.row - up->second.row)) {
                    const uint64_t rows = cell.row - up->second.row;
                    vm::Program& moved = program_at(i);
                    moved = program_at(up->second.program);
                    // Each relative load lands on its token's row, which
                    // is_plain_arithmetic found to fit 32 bits.
                    for (vm::Instr& in : moved.code)
                        if (in.op == vm::Opcode::LoadCell && !in.row_abs()) in.row += static_cast<uint32_t>(rows);
                    moved.source.assign(body);
                    kind[i] = Prepared::Program;
                } else if (auto compiled = formula::compile(body)) {
                    program_at(i) = std::move(compiled).value();
                    kind[i] = Prepared::Program;
                } else {
                    kind[i] = Prepared::CompileError;
                }
            }
            Above& here = above_of[cell.col];
            here.row = cell.row;
            std::swap(here.tokens, tokens);
            here.program = kind[i] == Prepared::Program && is_movable_program(program_at(i)) ? i : kNoProgram;
        }
    };
    if (runs == 1) {
        prepare(0);
    } else {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, runs, 1), [&](const tbb::blocked_range<size_t>& span) {
            for (size_t run = span.begin(); run != span.end(); ++run) prepare(run);
        });
    }

    // Room for the readers before the first is added: each plain formula's
    // cells (repeats counted) and one for every other formula, at most two a
    // formula. A run reading two cells a row then fills the readers' array
    // and index without moving them once.
    // A large registration into an empty graph gathers its readers on the
    // pool once every formula's references are known.
    const bool pool_readers = n >= kPoolReadersFormulas && graph.dependents.empty();
    if (!pool_readers) {
        size_t readers = 0;
        for (size_t i = 0; i < n; ++i) readers += kind[i] == Prepared::Later ? 1 : entries[i].second.size();
        graph.dependents.reserve(std::min(readers, 2 * n));
    }

    // Second pass, in sheet order: the other formulas compiled and their
    // references found, and every formula's readers and marks. The index
    // places the readers of formulas further on go to are prefetched while
    // this one's are added.
    std::vector<FormulaKey> keys;
    keys.reserve(n);
    // The programs kept of each run, closed up at its start.
    std::vector<size_t> kept_of_run(runs, 0);
    const auto keep = [&](size_t i, Cell cell) {
        keys.push_back(FormulaKey{static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col)});
        const size_t run = i / kRegisterChunk;
        vm::Program& place = run_programs[run][kept_of_run[run]++];
        if (&place != &program_at(i)) place = std::move(program_at(i));
    };
    // A large registration whose formulas are all plain arithmetic with
    // their programs made has nothing left to compile, log or mark (plain
    // arithmetic calls nothing and reads no range): its keys are written on
    // the pool and its programs stay where they are.
    const bool side_by_side =
        pool_readers && all_on_pool(n, [&](size_t i) { return kind[i] == Prepared::Program; });
    if (side_by_side) {
        keys.resize(n);
        in_ranges_on_pool(n, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                const Cell cell = formulas[i].first;
                keys[i] = FormulaKey{static_cast<uint32_t>(cell.row), static_cast<uint32_t>(cell.col)};
            }
        });
        for (size_t run = 0; run < runs; ++run) kept_of_run[run] = run_programs[run].size();
    }
    constexpr size_t kAhead = 16;
    for (size_t i = 0; !side_by_side && i < n; ++i) {
        if (!pool_readers && i + kAhead < n) {
            for (const FormulaRef& ref : entries[i + kAhead].second)
                if (!ref.sheet && ref.row0 == ref.row1 && ref.col0 == ref.col1)
                    graph.dependents.prefetch(Cell{ref.row0, ref.col0});
        }
        const auto& [cell, text] = formulas[i];
        std::string_view body = std::string_view(*text).substr(text->empty() || text->front() != '=' ? 0 : 1);
        switch (kind[i]) {
            case Prepared::Later:
                if (fits_formula_store(cell)) {
                    if (auto compiled = formula::compile(body)) {
                        program_at(i) = std::move(compiled).value();
                        keep(i, cell);
                    } else {
                        log_compile_error(cell, compiled.error());
                    }
                }
                entries[i].second = formula::value_references(body);
                break;
            case Prepared::Program: keep(i, cell); break;
            case Prepared::CompileError: log_compile_error(cell, formula::compile(body).error()); break;
            case Prepared::NoProgram: break;
        }
        if (pool_readers) {
            add_marks(graph, cell, entries[i].second, marks[i]);
        } else {
            add_readers(graph, cell, entries[i].second, marks[i]);
        }
    }
    // The readers touch nothing the loop above wrote, so adding them all
    // after it gives what adding each formula's within it gives.
    if (pool_readers && !add_readers_on_pool(graph.dependents, entries)) {
        for (size_t i = 0; i < n; ++i) add_cell_readers(graph.dependents, entries[i].first, entries[i].second);
    }
    // Each cell comes once: a large registration's index is filled on the
    // pool.
    if (pool_readers) {
        graph.precedents.assign_unique(std::move(entries), in_ranges_on_pool);
    } else {
        graph.precedents.assign_distinct(std::move(entries));
    }
    for (size_t run = 0; run < runs; ++run) run_programs[run].resize(kept_of_run[run]);
    graph.formulas.insert_all(keys, std::move(run_programs));
}

}  // namespace dag

void DataTable::unregister_formula(uint64_t row, uint64_t col) {
    const Cell cell{row, col};
    recalc.pending_recalc.erase(cell);
    // Every registered formula has its precedents entry (set_formula), so
    // a cell without one has nothing more to forget.
    if (!graph.precedents.count(cell)) return;
    graph.shape = dag::next_shape();
    drop_precedent_edges(cell);
    graph.large_range_formulas.erase(cell);
    graph.volatile_cells.erase(cell);
    graph.solver_goal_cells.erase(cell);
    if (fits_formula_store(cell)) graph.formulas.remove(static_cast<uint32_t>(row), static_cast<uint32_t>(col));
}

void DataTable::dependent_solver_cells(Cell start) {
    std::vector<Cell> work{start};
    auto mark = [&](Cell f) {
        if (!recalc.pending_recalc.insert(f).second) return;
        if (!graph.solver_goal_cells.empty()) {
            auto text = content.cell_texts->find(f);
            if (text != content.cell_texts->end() && solver_goal_kind(text->second) != SolveKind::None)
                recalc.pending_solver_goals.insert(f);
        }
        work.push_back(f);
    };
    // Copied out before visiting: marking never changes the graph, but keep
    // the walk independent of the set it reads. One buffer for the whole
    // walk, so visiting a cell allocates nothing.
    std::vector<Cell> readers;
    while (!work.empty()) {
        Cell c = work.back();
        work.pop_back();
        auto dep = graph.dependents.find(c);
        if (dep != graph.dependents.end()) {
            readers.assign(dep->second.begin(), dep->second.end());
            for (const Cell& f : readers) mark(f);
        }
        if (graph.large_range_formulas.empty()) continue;
        for (const Cell& f :
             dag::large_range_dependents(c, recalc.pending_recalc, graph.precedents, graph.large_range_formulas))
            mark(f);
    }
}

}  // namespace datatable
