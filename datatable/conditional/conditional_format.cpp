// Conditional-format evaluation of one cell and the statistics of a rule's
// range, with the sheet's evaluation context.

#include "datatable/conditional/conditional_format.h"

#include "datatable/data_table.h"
#include "formula-vm/text.h"
#include "platform/core/log.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <span>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

namespace datatable {

namespace {

constexpr double kEpsilon = DBL_EPSILON;

bool conditional_format_contains(const formula::CellRange& r, uint64_t row, uint64_t col) {
    return row >= r.row0 && row <= r.row1 && col >= r.col0 && col <= r.col1;
}

bool compares_with_range(Condition::Kind k) {
    switch (k) {
        case Condition::TopN:
        case Condition::BottomN:
        case Condition::AboveAverage:
        case Condition::BelowAverage:
        case Condition::Duplicate:
        case Condition::Unique:
            return true;
        default:
            return false;
    }
}

// The k of TopN and BottomN over c numbers.
uint64_t rank_count(const Condition& c, uint64_t count) {
    double k = c.percent ? std::ceil((static_cast<double>(c.n) / 100.0) * static_cast<double>(count))
                         : static_cast<double>(c.n);
    return k < 1.0 ? 1 : static_cast<uint64_t>(k);
}

// A condition that reads the range's statistics does not hold while they
// are absent (a walk for them runs on the pool).
bool condition_holds(const Condition& c, std::string_view text, std::optional<double> x,
                     const std::function<const RangeStats*()>& stats) {
    const std::string_view trimmed = vm::trim_unicode(text);
    switch (c.kind) {
        case Condition::GreaterThan: return x && *x > c.value;
        case Condition::GreaterOrEqual: return x && *x >= c.value;
        case Condition::LessThan: return x && *x < c.value;
        case Condition::LessOrEqual: return x && *x <= c.value;
        case Condition::EqualToNumber: return x && std::abs(*x - c.value) < kEpsilon;
        case Condition::NotEqualToNumber: return !x || std::abs(*x - c.value) >= kEpsilon;
        // The bounds in either order, as a workbook may write them.
        case Condition::Between: return x && std::min(c.lo, c.hi) <= *x && *x <= std::max(c.lo, c.hi);
        case Condition::NotBetween: return x && (*x < std::min(c.lo, c.hi) || *x > std::max(c.lo, c.hi));
        case Condition::TextEquals: return text == c.text;
        case Condition::TextNotEquals: return text != c.text;
        case Condition::TextContains: return !c.text.empty() && text.find(c.text) != std::string_view::npos;
        case Condition::TextNotContains: return c.text.empty() || text.find(c.text) == std::string_view::npos;
        case Condition::TextStartsWith: return text.starts_with(c.text);
        case Condition::TextEndsWith: return text.ends_with(c.text);
        case Condition::IsBlank: return trimmed.empty();
        case Condition::IsNotBlank: return !trimmed.empty();
        case Condition::IsError: return !text.empty() && text.front() == '#';
        case Condition::TopN:
        case Condition::BottomN: {
            if (!x || !stats()) return false;
            const RangeStats& s = *stats();
            const uint64_t n = s.ranked;
            if (n == 0) return false;
            const uint64_t k = rank_count(c, n);
            if (c.kind == Condition::TopN) return *x >= s.numbers[k > n ? 0 : n - k];
            return *x <= s.numbers[std::min(k, n) - 1];
        }
        case Condition::AboveAverage:
        case Condition::BelowAverage: {
            if (!x || !stats()) return false;
            const RangeStats& s = *stats();
            if (s.ranked == 0) return false;
            return c.kind == Condition::AboveAverage ? *x > s.mean : *x < s.mean;
        }
        case Condition::Duplicate:
        case Condition::Unique: {
            if (text.empty() || !stats()) return false;
            const RangeStats& s = *stats();
            auto it = s.text_counts.find(std::string(text));
            if (it == s.text_counts.end()) return false;
            return c.kind == Condition::Duplicate ? it->second > 1 : it->second == 1;
        }
    }
    return false;
}

// The position of a bound over the range; none for a percentile over a
// range without numbers.
std::optional<double> bound_position(const ScaleBound& b, const RangeStats& s) {
    switch (b.kind) {
        case ScaleBound::Min: return s.min;
        case ScaleBound::Max: return s.max;
        case ScaleBound::Percentile: {
            if (s.ranked == 0) return std::nullopt;
            const double f = std::min(1.0, b.amount / 100.0) * static_cast<double>(s.ranked - 1);
            return s.numbers[static_cast<size_t>(std::round(f))];
        }
        case ScaleBound::Percent: return s.min + b.amount / 100.0 * (s.max - s.min);
        case ScaleBound::Number: return b.number;
    }
    return std::nullopt;
}

std::optional<RuleColor> scale_color(const ColorScaleEffect& scale, double x, const RangeStats& s) {
    std::vector<std::pair<double, RuleColor>> stops;
    for (const auto& [bound, color] : scale.stops) {
        if (auto p = bound_position(bound, s)) stops.emplace_back(*p, color);
    }
    if (stops.empty()) return std::nullopt;
    std::stable_sort(stops.begin(), stops.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    if (x <= stops.front().first) return stops.front().second;
    if (x >= stops.back().first) return stops.back().second;
    for (size_t i = 0; i + 1 < stops.size(); ++i) {
        const auto& [a, c1] = stops[i];
        const auto& [b, c2] = stops[i + 1];
        if (a <= x && x <= b) {
            const float t = static_cast<float>((x - a) / std::max(b - a, kEpsilon));
            return RuleColor{c1.r + t * (c2.r - c1.r), c1.g + t * (c2.g - c1.g), c1.b + t * (c2.b - c1.b),
                             c1.a + t * (c2.a - c1.a)};
        }
    }
    return stops.back().second;
}

ShownCell shown_cell(const SheetTextReader& shown, uint64_t row, uint64_t col) {
    return shown_cell_over(shown.cell_values.get(), shown.formula_result_strings.get(), shown.cell_texts.get(),
                           shown.dataset.get(), row, col);
}

// Ascending with every NaN last: a total order, so that sorting and
// searching the numbers stay well defined when a cell reads "nan".
bool number_before(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// The numbers in number_before's order. A walk of a large range gathers
// hundreds of thousands of them, which a comparison sort orders several
// times slower than this radix sort on the pool: each number's bits become
// a key whose unsigned order is the numbers' order (a negative number's
// bits all flipped, another's sign bit set), sorted eight bits at a time
// from the lowest, each pass split into blocks that count and then place
// their keys; the NaNs go last.
void sort_numbers(std::vector<double>& numbers) {
    constexpr size_t kFewNumbers = 16384;
    if (numbers.size() < kFewNumbers) {
        std::sort(numbers.begin(), numbers.end(), number_before);
        return;
    }
    const auto nan_begin = std::partition(numbers.begin(), numbers.end(), [](double x) { return !std::isnan(x); });
    const size_t n = static_cast<size_t>(nan_begin - numbers.begin());
    if (n < kFewNumbers) {
        std::sort(numbers.begin(), nan_begin);
        return;
    }
    constexpr uint64_t kSign = uint64_t{1} << 63;
    constexpr size_t kBlock = 65536;
    const size_t blocks = (n + kBlock - 1) / kBlock;
    std::vector<uint64_t> keys(n), spare(n);
    // Each block's count of each digit in each of the eight passes.
    std::vector<std::array<std::array<uint32_t, 256>, 8>> counts(blocks);
    const auto each_block = [&](auto&& f) {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, blocks, 1), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t b = r.begin(); b < r.end(); ++b) f(b, b * kBlock, std::min(n, (b + 1) * kBlock));
        });
    };
    tbb::this_task_arena::isolate([&] {
        each_block([&](size_t b, size_t from, size_t to) {
            auto& c = counts[b];
            for (auto& pass : c) pass.fill(0);
            for (size_t i = from; i < to; ++i) {
                uint64_t bits;
                std::memcpy(&bits, &numbers[i], sizeof bits);
                const uint64_t k = (bits & kSign) ? ~bits : bits | kSign;
                keys[i] = k;
                for (size_t p = 0; p < 8; ++p) ++c[p][(k >> (p * 8)) & 0xff];
            }
        });
        bool moved = false;
        for (size_t p = 0; p < 8; ++p) {
            const unsigned shift = static_cast<unsigned>(p * 8);
            // A digit the same in every key (the low bits of whole numbers,
            // the high ones of numbers of one sign and size) moves nothing.
            const size_t first_digit = (keys[0] >> shift) & 0xff;
            size_t with_first = 0;
            for (size_t b = 0; b < blocks; ++b) with_first += counts[b][p][first_digit];
            if (with_first == n) continue;
            // Each block counted again over the keys as the earlier passes
            // left them (the first counts hold for the order they came in).
            if (p > 0 && moved)
                each_block([&](size_t b, size_t from, size_t to) {
                    std::array<uint32_t, 256>& c = counts[b][p];
                    c.fill(0);
                    for (size_t i = from; i < to; ++i) ++c[(keys[i] >> shift) & 0xff];
                });
            moved = true;
            size_t at = 0;
            for (size_t d = 0; d < 256; ++d)
                for (size_t b = 0; b < blocks; ++b) {
                    const uint32_t here = counts[b][p][d];
                    counts[b][p][d] = static_cast<uint32_t>(at);
                    at += here;
                }
            each_block([&](size_t b, size_t from, size_t to) {
                std::array<uint32_t, 256>& c = counts[b][p];
                for (size_t i = from; i < to; ++i) spare[c[(keys[i] >> shift) & 0xff]++] = keys[i];
            });
            keys.swap(spare);
        }
        each_block([&](size_t, size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                const uint64_t bits = (keys[i] & kSign) ? keys[i] & ~kSign : ~keys[i];
                std::memcpy(&numbers[i], &bits, sizeof bits);
            }
        });
    });
}

// The numbers sorted; `sum` is that of the ranked ones.
void finish_stats(RangeStats& s) {
    s.count = s.numbers.size();
    s.ranked = static_cast<uint64_t>(
        std::partition_point(s.numbers.begin(), s.numbers.end(), [](double x) { return !std::isnan(x); }) -
        s.numbers.begin());
    if (s.ranked == 0) {
        s.min = s.max = s.mean = s.sum = 0.0;
        return;
    }
    s.min = s.numbers.front();
    s.max = s.numbers[s.ranked - 1];
    s.mean = s.sum / static_cast<double>(s.ranked);
}

// How many map entries walked in order cost about one lookup by cell.
constexpr double kLookupCost = 4.0;

// What a walk of a range reads: the range cut at the used extent, its area
// and the number of filled cells; none when the cut range is empty.
struct WalkExtent {
    uint64_t row1 = 0;
    uint64_t col1 = 0;
    double area = 0.0;
    double filled = 0.0;
    // A lookup costs several steps of a walk over the map.
    bool by_lookup() const { return area * kLookupCost <= filled; }
    // The walk's cost in steps over the map.
    double steps() const { return std::min(area * kLookupCost, filled); }
};

std::optional<WalkExtent> walk_extent(const formula::CellRange& range, const ConditionalEvalContext& ctx) {
    if (!(ctx.used_rows > 0 && ctx.used_cols > 0 && range.row0 <= range.row1 && range.col0 <= range.col1 &&
          range.row0 < ctx.used_rows && range.col0 < ctx.used_cols))
        return std::nullopt;
    WalkExtent e;
    e.row1 = std::min<uint64_t>(range.row1, ctx.used_rows - 1);
    e.col1 = std::min<uint64_t>(range.col1, ctx.used_cols - 1);
    e.area = static_cast<double>(e.row1 - range.row0 + 1) * static_cast<double>(e.col1 - range.col0 + 1);
    // The in-memory data set's cells, dense in their own block.
    const Dataset* d = ctx.shown.dataset.get();
    const uint64_t ds_rows = d ? d->rows.size() : 0;
    const uint64_t ds_cols = d ? d->column_names.size() : 0;
    const size_t texts = ctx.shown.cell_texts ? ctx.shown.cell_texts->size() : 0;
    const size_t values = ctx.shown.cell_values ? ctx.shown.cell_values->size() : 0;
    e.filled = static_cast<double>(texts) + static_cast<double>(values) +
               static_cast<double>(ds_rows) * static_cast<double>(ds_cols);
    return e;
}

RangeStats compute_stats(const formula::CellRange& range, const ConditionalEvalContext& ctx, bool with_texts) {
    RangeStats s;
    double sum = 0.0;
    const auto add_shown = [&](std::string_view text, std::optional<double> number) {
        if (number) {
            s.numbers.push_back(*number);
            if (!std::isnan(*number)) sum += *number;
        }
        if (with_texts && !text.empty()) ++s.text_counts[std::string(text)];
    };
    const auto add = [&](uint64_t row, uint64_t col) {
        if (col < ctx.data_view_columns) return;
        const ShownCell cell = shown_cell(ctx.shown, row, col);
        add_shown(cell.text, cell.number);
    };
    const CellValueMap* value_map = ctx.shown.cell_values.get();
    if (const std::optional<WalkExtent> extent = walk_extent(range, ctx)) {
        const uint64_t row1 = extent->row1;
        const uint64_t col1 = extent->col1;
        const Dataset* d = ctx.shown.dataset.get();
        const uint64_t ds_rows = d ? d->rows.size() : 0;
        const uint64_t ds_cols = d ? d->column_names.size() : 0;
        if (extent->by_lookup()) {
            for (uint64_t r = range.row0; r <= row1; ++r)
                for (uint64_t c = range.col0; c <= col1; ++c) add(r, c);
        } else {
            const formula::CellRange cut{range.row0, range.col0, row1, col1};
            const auto in_dataset = [&](const Cell& c) { return c.row < ds_rows && c.col < ds_cols; };
            if (ds_rows > range.row0 && ds_cols > range.col0) {
                for (uint64_t r = range.row0; r <= std::min(row1, ds_rows - 1); ++r)
                    for (uint64_t c = range.col0; c <= std::min(col1, ds_cols - 1); ++c) add(r, c);
            }
            // Each entry read where it stands; only a text a value shadows
            // is looked up again. Without text counts a large map is read
            // chunk by chunk on the pool, each chunk's numbers kept apart
            // and then added in the map's own order, so that the sum is the
            // one a walk in that order gives.
            if (ctx.shown.cell_texts && !with_texts && ctx.shown.cell_texts->size() >= kParallelWalkTexts) {
                const CellTextMap& map = *ctx.shown.cell_texts;
                const bool shadowed = value_map && !value_map->empty();
                std::vector<std::vector<double>> chunk_numbers(map.bucket_count());
                const auto walk_chunks = [&](size_t from, size_t to) {
                    for (size_t b = from; b < to; ++b) {
                        std::vector<double>& out = chunk_numbers[b];
                        for (auto it = map.begin(b), end = map.end(b); it != end; ++it) {
                            const Cell& cell = it->first;
                            if (!conditional_format_contains(cut, cell.row, cell.col) || in_dataset(cell)) continue;
                            if (cell.col < ctx.data_view_columns) continue;
                            const std::optional<double> x = shadowed && value_map->count(cell)
                                                                ? shown_cell(ctx.shown, cell.row, cell.col).number
                                                                : conditional_number(it->second);
                            if (x) out.push_back(*x);
                        }
                    }
                };
                // Isolated: the calling thread, which may hold the
                // statistics' lock, takes no other task while it waits.
                tbb::this_task_arena::isolate([&] {
                    tbb::parallel_for(tbb::blocked_range<size_t>(0, map.bucket_count(), 16),
                                      [&](const tbb::blocked_range<size_t>& r) { walk_chunks(r.begin(), r.end()); });
                });
                size_t total = s.numbers.size();
                for (const std::vector<double>& chunk : chunk_numbers) total += chunk.size();
                s.numbers.reserve(total);
                const size_t first = s.numbers.size();
                for (const std::vector<double>& chunk : chunk_numbers)
                    s.numbers.insert(s.numbers.end(), chunk.begin(), chunk.end());
                for (size_t i = first; i < s.numbers.size(); ++i)
                    if (!std::isnan(s.numbers[i])) sum += s.numbers[i];
            } else if (ctx.shown.cell_texts) {
                for (const auto& [cell, text] : *ctx.shown.cell_texts) {
                    if (!conditional_format_contains(cut, cell.row, cell.col) || in_dataset(cell)) continue;
                    if (value_map && !value_map->empty() && value_map->count(cell)) {
                        add(cell.row, cell.col);
                    } else if (cell.col >= ctx.data_view_columns) {
                        add_shown(text, conditional_number(text));
                    }
                }
            }
            if (value_map && ctx.shown.formula_result_strings) {
                for (const auto& [cell, value] : *value_map) {
                    if (!conditional_format_contains(cut, cell.row, cell.col) || in_dataset(cell)) continue;
                    if (ctx.shown.cell_texts && ctx.shown.cell_texts->count(cell)) continue;
                    add(cell.row, cell.col);
                }
            }
        }
    }
    sort_numbers(s.numbers);
    s.sum = sum;
    finish_stats(s);
    return s;
}

// Below this many numbers and texts a range is walked again: cheap, and the
// mean then comes from one sum in walk order.
constexpr size_t kMovedStatsFloor = 4096;

// Moves `entry` to the context's generation by the recorded text writes;
// false when they do not form an unbroken run from the entry's generation,
// or a change cannot be taken back exactly (then the caller walks afresh).
bool move_stats_forward(CachedRangeStats& entry, const ConditionalRule& rule, const ConditionalEvalContext& ctx) {
    if (!ctx.shown_changes || !entry.stats) return false;
    const RangeStats& old = *entry.stats;
    if (old.numbers.size() + old.text_counts.size() < kMovedStatsFloor) return false;
    const ShownChanges& log = *ctx.shown_changes;
    size_t first = 0;
    while (first < log.size() && !(log[first].from == entry.generation)) ++first;
    StatsGeneration at = entry.generation;
    size_t end = first;
    while (end < log.size() && log[end].from == at && !(at == ctx.generation)) at = log[end++].to;
    if (!(at == ctx.generation) || end == first) return false;
    size_t changed = 0;
    for (size_t i = first; i < end; ++i) changed += log[i].cells.size();
    if (changed * 16 > old.numbers.size() + old.text_counts.size()) return false;

    // Moved in a copy: a run that cannot be taken back exactly leaves the
    // entry as it was, which a pending walk shows meanwhile and which the
    // next frame tries to move again.
    auto moved = std::make_shared<RangeStats>(old);
    RangeStats& s = *moved;
    const auto finite = [](const std::optional<double>& x) { return !x || std::isfinite(*x); };
    std::vector<double> removed, added;
    for (size_t i = first; i < end; ++i) {
      for (const ShownCellChange& c : log[i].cells) {
        if (!conditional_format_contains(rule.range, c.cell.row, c.cell.col) || c.cell.col < ctx.data_view_columns) continue;
        if (!finite(c.before.number) || !finite(c.after.number)) return false;
        if (c.before.number) removed.push_back(*c.before.number);
        if (c.after.number) added.push_back(*c.after.number);
        if (entry.with_texts) {
            if (!c.after.text.empty()) ++s.text_counts[c.after.text];
            if (!c.before.text.empty()) {
                auto it = s.text_counts.find(c.before.text);
                if (it == s.text_counts.end()) return false;
                if (--it->second == 0) s.text_counts.erase(it);
            }
        }
      }
    }
    std::sort(removed.begin(), removed.end(), number_before);
    std::sort(added.begin(), added.end(), number_before);
    // A number written and taken away again within the run cancels out.
    {
        std::vector<double> only_removed, only_added;
        size_t r = 0, a = 0;
        while (r < removed.size() || a < added.size()) {
            if (a == added.size() || (r < removed.size() && removed[r] < added[a])) {
                only_removed.push_back(removed[r++]);
            } else if (r == removed.size() || added[a] < removed[r]) {
                only_added.push_back(added[a++]);
            } else {
                ++r;
                ++a;
            }
        }
        removed = std::move(only_removed);
        added = std::move(only_added);
    }
    for (double x : removed) s.sum -= x;
    for (double x : added) s.sum += x;
    if (removed.size() + added.size() <= 4) {
        // A few changes: in place, each a search and one move of the tail.
        for (double x : added)
            s.numbers.insert(std::upper_bound(s.numbers.begin(), s.numbers.end(), x, number_before), x);
        for (double x : removed) {
            auto it = std::lower_bound(s.numbers.begin(), s.numbers.end(), x, number_before);
            if (it == s.numbers.end() || *it != x) return false;
            s.numbers.erase(it);
        }
    } else {
        // Many: one merge pass over the numbers.
        std::vector<double> next;
        next.reserve(s.numbers.size() + added.size());
        size_t r = 0, a = 0;
        for (double x : s.numbers) {
            if (r < removed.size() && x == removed[r]) {
                ++r;
                continue;
            }
            while (a < added.size() && number_before(added[a], x)) next.push_back(added[a++]);
            next.push_back(x);
        }
        next.insert(next.end(), added.begin() + static_cast<ptrdiff_t>(a), added.end());
        if (r != removed.size()) return false;
        s.numbers = std::move(next);
    }
    finish_stats(s);
    entry.stats = std::move(moved);
    entry.generation = ctx.generation;
    return true;
}

}  // namespace

uint8_t conditional_icon(IconSetKind set, double x, double min, double max) {
    // The thresholds in percent of the way from min to max.
    static constexpr double kThree[] = {33, 67};
    static constexpr double kFive[] = {20, 40, 60, 80};
    const std::span<const double> cuts = set == IconSetKind::FiveRating ? std::span<const double>(kFive)
                                                                         : std::span<const double>(kThree);
    uint8_t icon = 0;
    for (double p : cuts)
        if (x >= min + p / 100.0 * (max - min)) ++icon;
    return icon;
}

std::optional<double> conditional_number(std::string_view text) { return vm::parse_decimal(vm::trim_unicode(text)); }

ShownCell shown_cell_over(const CellValueMap* values, const sheetcore::StringTable* strings,
                          const CellTextMap* texts, const Dataset* dataset, uint64_t row, uint64_t col) {
    if (values && strings) {
        auto v = values->find(Cell{row, col});
        if (v != values->end()) {
            ShownCell out{v->second.display(*strings), std::nullopt};
            out.number = v->second.is_number() ? std::optional<double>(v->second.as_number())
                                               : conditional_number(out.text);
            return out;
        }
    }
    ShownCell out;
    if (texts) {
        auto t = texts->find(Cell{row, col});
        out.text = t != texts->end() ? t->second : dataset_cell_text(dataset, row, col);
    } else {
        out.text = dataset_cell_text(dataset, row, col);
    }
    out.number = conditional_number(out.text);
    return out;
}

void record_shown_change(ConditionalState& state, ShownChange change) {
    // A list a context still holds is left to it and a new one begun, not
    // copied: a run of writes during one layout would copy it each time.
    // Statistics older than the new list are walked afresh.
    if (!state.shown_changes || state.shown_changes.use_count() != 1) {
        state.shown_changes = std::make_shared<ShownChanges>(ShownChanges{std::move(change)});
        return;
    }
    auto& log = const_cast<ShownChanges&>(*state.shown_changes);
    log.push_back(std::move(change));
    size_t cells = 0;
    for (const ShownChange& c : log) cells += c.cells.size();
    size_t drop = 0;
    while (drop < log.size() && (log.size() - drop > kShownChangesKept || cells > kShownCellsKept))
        cells -= log[drop++].cells.size();
    // Dropped in halves rather than one at a time, so that a long run of
    // writes does not move the whole list on every one.
    if (drop > 0) log.erase(log.begin(), log.begin() + static_cast<ptrdiff_t>(std::max(drop, log.size() / 2)));
}

namespace {

bool reads_texts(const ConditionalRule& rule) {
    return rule.condition.kind == Condition::Duplicate || rule.condition.kind == Condition::Unique;
}

bool reads_range(const ConditionalRule& rule, const CachedRangeStats& entry) {
    return entry.range == rule.range && entry.with_texts == reads_texts(rule);
}

// The slot of the statistics `rule` reads among those kept for its id,
// made when there is none. Slots no rule of the list with this id reads
// any more (a range moved by an edit, a rule taken away) go first, so an
// id keeps at most one slot per rule carrying it.
CachedRangeStats& rule_slot(std::vector<CachedRangeStats>& slots, const ConditionalRule& rule,
                            const ConditionalEvalContext& ctx) {
    const auto same = [&](const CachedRangeStats& e) {
        return reads_range(rule, e) && e.data_view_columns == ctx.data_view_columns;
    };
    if (auto it = std::find_if(slots.begin(), slots.end(), same); it != slots.end()) return *it;
    std::erase_if(slots, [&](const CachedRangeStats& e) {
        if (!ctx.rules || e.data_view_columns != ctx.data_view_columns) return true;
        return std::none_of(ctx.rules->begin(), ctx.rules->end(),
                            [&](const ConditionalRule& r) { return r.id == rule.id && reads_range(r, e); });
    });
    return slots.emplace_back(
        CachedRangeStats{nullptr, {}, rule.range, reads_texts(rule), ctx.data_view_columns, {}, {}});
}

}  // namespace

std::shared_ptr<const RangeStats> conditional_agg_cache_build(const ConditionalRule& rule,
                                                              const ConditionalEvalContext& context) {
    const bool with_texts = reads_texts(rule);
    if (!context.cache) return std::make_shared<RangeStats>(compute_stats(rule.range, context, with_texts));
    std::unique_lock<std::mutex> lock(context.cache->mutex);
    CachedRangeStats& entry = rule_slot(context.cache->entries[rule.id], rule, context);
    if (entry.stats && entry.generation == context.generation) return entry.stats;
    if (move_stats_forward(entry, rule, context)) return entry.stats;
    // A walk for this range already runs: its answer lands first, and the
    // frame after it moves or walks on from there.
    if (context.spawn_walk && (entry.pending || entry.failed == context.generation)) return entry.stats;
    const std::optional<WalkExtent> extent = walk_extent(rule.range, context);
    if (context.spawn_walk && extent && extent->steps() >= static_cast<double>(kParallelWalkTexts)) {
        entry.pending = context.generation;
        std::shared_ptr<const RangeStats> last = entry.stats;
        lock.unlock();
        // The walk reads its own copy of the context: the shared maps it
        // names are never written in place, and it takes no lock.
        ConditionalEvalContext walk = context;
        walk.cache.reset();
        walk.spawn_walk = nullptr;
        walk.rules.reset();
        walk.shown_changes.reset();
        context.spawn_walk([walk = std::move(walk), cache = context.cache, id = rule.id, range = rule.range,
                            with_texts]() -> ConditionalWalkLanding {
            std::shared_ptr<RangeStats> stats;
            std::string failure;
            try {
                stats = std::make_shared<RangeStats>(compute_stats(range, walk, with_texts));
            } catch (const std::exception& e) {
                failure = e.what();
            }
            return [cache, id, range, with_texts, generation = walk.generation,
                    data_view_columns = walk.data_view_columns, stats = std::move(stats),
                    failure = std::move(failure)](DataTable& sheet) {
                {
                    std::lock_guard<std::mutex> held(cache->mutex);
                    auto at = cache->entries.find(id);
                    if (at == cache->entries.end()) return;
                    // Stored only for the walk its slot still waits for: a
                    // changed rule or a walk begun in place since has its
                    // own answer.
                    auto slot = std::find_if(at->second.begin(), at->second.end(), [&](const CachedRangeStats& e) {
                        return e.range == range && e.with_texts == with_texts &&
                               e.data_view_columns == data_view_columns;
                    });
                    if (slot == at->second.end() || slot->pending != generation) return;
                    slot->pending.reset();
                    if (stats) {
                        slot->stats = stats;
                        slot->generation = generation;
                    } else {
                        slot->failed = generation;
                    }
                }
                if (!stats) {
                    VX_LOG_ERROR("datatable", "[conditional_agg_cache_build] walk of rule {} failed: {}", id, failure);
                    sheet.recalc.status_text = "conditional_agg_cache_build: " + failure;
                }
                sheet.host().notify();
            };
        });
        return last;
    }
    auto stats = std::make_shared<RangeStats>(compute_stats(rule.range, context, with_texts));
    // Computed here, the answer of a walk still on the pool is older.
    entry = CachedRangeStats{stats, context.generation, rule.range, with_texts, context.data_view_columns, {}, {}};
    return stats;
}

std::optional<ConditionalStyle> evaluate_conditional_rules(uint64_t row, uint64_t col, std::string_view text,
                                                           const ConditionalEvalContext& context) {
    if (!context.rules || context.rules->empty()) return std::nullopt;
    return evaluate_conditional_rules(row, col, text, conditional_number(text), context);
}

std::optional<ConditionalStyle> evaluate_conditional_rules(uint64_t row, uint64_t col, std::string_view text,
                                                           std::optional<double> x,
                                                           const ConditionalEvalContext& context) {
    if (!context.rules || context.rules->empty()) return std::nullopt;
    // A cell reading "nan" stands for no number: no comparison holds for it
    // and no scale, bar or icon shows on it.
    if (x && std::isnan(*x)) x.reset();
    const bool data_view_cell = col < context.data_view_columns;
    bool applied = false;
    ConditionalStyle style;
    for (const ConditionalRule& rule : *context.rules) {
        if (!rule.enabled || !conditional_format_contains(rule.range, row, col)) continue;
        if (data_view_cell && compares_with_range(rule.condition.kind)) continue;
        std::shared_ptr<const RangeStats> stats;
        bool asked = false;
        const std::function<const RangeStats*()> range_stats = [&]() -> const RangeStats* {
            if (!asked) {
                stats = conditional_agg_cache_build(rule, context);
                asked = true;
            }
            return stats.get();
        };
        // A rule whose statistics are still walked on the pool draws
        // nothing yet, and one that would stop the rules after it stops
        // them now: a cell shows no colour rather than another rule's.
        const auto waiting = [&] { return asked && !stats; };
        if (!condition_holds(rule.condition, text, x, range_stats)) {
            if (waiting() && rule.stop_if_true) break;
            continue;
        }
        if (const auto* solid = std::get_if<SolidEffect>(&rule.effect)) {
            applied = true;
            if (solid->fill) style.fill = solid->fill;
            if (solid->font_color) style.font_color = solid->font_color;
            style.bold = style.bold || solid->bold;
            style.italic = style.italic || solid->italic;
        } else if (const auto* scale = std::get_if<ColorScaleEffect>(&rule.effect)) {
            if (x && !data_view_cell && !scale->stops.empty()) {
                if (const RangeStats* s = range_stats()) {
                    if (auto color = scale_color(*scale, *x, *s)) style.fill = color;
                }
            }
            applied = applied || !waiting();
        } else if (const auto* bar = std::get_if<DataBarEffect>(&rule.effect)) {
            const RangeStats* s = x && !data_view_cell ? range_stats() : nullptr;
            if (s) {
                const double lo = bound_position(bar->min, *s).value_or(0.0);
                const double hi = bound_position(bar->max, *s).value_or(1.0);
                const double fraction = std::clamp((*x - lo) / std::max(hi - lo, kEpsilon), 0.0, 1.0);
                style.bar_fraction = static_cast<float>(fraction);
                style.bar_color = bar->color;
                style.bar_gradient = bar->gradient;
                style.bar_show_value = bar->show_value;
            }
            applied = applied || !waiting();
        } else if (const auto* icons = std::get_if<IconSetEffect>(&rule.effect)) {
            const RangeStats* s = x && !data_view_cell ? range_stats() : nullptr;
            if (s && s->ranked > 0) {
                style.icon_set = icons->style;
                style.icon = conditional_icon(icons->style, *x, s->min, s->max);
            }
            applied = true;
        } else {
            applied = true;
        }
        if (rule.stop_if_true) break;
    }
    if (!applied) return std::nullopt;
    return style;
}

std::optional<ShownChange> DataTable::begin_shown_change(const std::vector<Cell>& cells) const {
    if (conditional.conditional_rules->empty() || cells.size() > kShownChangeCells) return std::nullopt;
    ShownChange change;
    change.from = StatsGeneration{content.render_generation, content.values_generation};
    const Dataset* dataset = is_data_view() ? nullptr : data.dataset.get();
    // A cell named twice is one change.
    std::vector<Cell> unique = cells;
    std::sort(unique.begin(), unique.end(),
              [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
    unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
    change.cells.reserve(unique.size());
    for (const Cell& cell : unique) {
        change.cells.push_back(ShownCellChange{
            cell,
            shown_cell_over(content.cell_values.get(), content.formula_result_strings.get(), content.cell_texts.get(),
                            dataset, cell.row, cell.col),
            {}});
    }
    return change;
}

void DataTable::end_shown_change(ShownChange change) {
    change.to = StatsGeneration{content.render_generation, content.values_generation};
    const Dataset* dataset = is_data_view() ? nullptr : data.dataset.get();
    for (ShownCellChange& c : change.cells) {
        c.after = shown_cell_over(content.cell_values.get(), content.formula_result_strings.get(),
                                  content.cell_texts.get(), dataset, c.cell.row, c.cell.col);
    }
    record_shown_change(conditional, std::move(change));
}

ConditionalEvalContext DataTable::window_conditional_context() {
    ConditionalEvalContext ctx = conditional_context();
    // The context lives for one frame, while the sheet and its host do.
    SheetHost* host = host_.get();
    ctx.spawn_walk = [host](std::function<ConditionalWalkLanding()> work) {
        host->spawn_background([work = std::move(work)]() -> SheetHost::UiStep { return work(); });
    };
    return ctx;
}

ConditionalEvalContext DataTable::conditional_context() {
    ConditionalEvalContext ctx;
    ctx.rules = conditional.conditional_rules;
    ctx.cache = conditional.conditional_agg_cache;
    ctx.shown = text_reader();
    if (is_data_view()) {
        ctx.shown.dataset.reset();
        ctx.data_view_columns = data.dataset->lazy_source->column_count();
    }
    ctx.generation = StatsGeneration{content.render_generation, content.values_generation};
    ctx.shown_changes = conditional.shown_changes;
    ctx.used_rows = row_extent();
    ctx.used_cols = col_extent();
    return ctx;
}

}  // namespace datatable
