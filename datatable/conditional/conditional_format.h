// Conditional formatting of a sheet: the ordered rules (a range, the
// condition a cell must meet, the effect drawn on it), the evaluation the
// painter asks for each cell, and the statistics of a rule's range that the
// comparing conditions, colour scales and data bars read, cached per rule
// until the shown texts or values change. The DataTable member group
// `conditional`. The rules themselves are the project file's records too
// (formula/conditional_rule.h).
#pragma once

#include "datatable/model/cell_texts.h"
#include "formula/conditional_rule.h"
#include "formula/expr.h"
#include "sheetcore/color.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace json {
class Writer;
}

namespace datatable {

class DataTable;

// The rule and its parts are one type with the project file's records
// (formula/conditional_rule.h).
using formula::ColorScaleEffect;
using formula::Condition;
using formula::ConditionalRule;
using formula::DataBarEffect;
using formula::IconSetEffect;
using formula::IconSetKind;
using formula::RuleColor;
using formula::RuleEffect;
using formula::ScaleBound;
using formula::SolidEffect;
// The name the sheet metadata's writers use for a scale bound.
using ScaleValue = ScaleBound;

// A scale bound's JSON form in the sheet metadata, compact (scale_value.cpp).
void serialize(json::Writer& out, const ScaleBound& bound);

using ConditionalRules = std::vector<ConditionalRule>;

// What the applying rules do to a cell.
struct ConditionalStyle {
    std::optional<RuleColor> fill;
    std::optional<RuleColor> font_color;
    RuleColor bar_color;
    float bar_fraction = 0.0f;  // 0 to 1
    bool bar_gradient = false;
    // Absent when no data bar applies; else the bar rule's show_value.
    std::optional<bool> bar_show_value;
    bool bold = false;
    bool italic = false;
    // Absent when no icon set applies; else the set, and the cell's icon in
    // it from 0, the lowest (conditional_icon).
    std::optional<IconSetKind> icon_set;
    uint8_t icon = 0;
    friend bool operator==(const ConditionalStyle&, const ConditionalStyle&) = default;
};

// The statistics of one rule's range over the texts the cells show. The
// text counts are taken only for the rules that read them (Duplicate,
// Unique).
// A cell reading "nan" (a missing value some programs write) is in the
// numbers, after all the others, but ranks nowhere: the ranks, scales, bars
// and icons, min, max, sum and mean read the `ranked` numbers before it.
struct RangeStats {
    std::vector<double> numbers;  // ascending, NaN after every number
    std::unordered_map<std::string, uint32_t> text_counts;
    double min = 0.0;
    double max = 0.0;
    double mean = 0.0;
    double sum = 0.0;
    uint64_t count = 0;
    uint64_t ranked = 0;  // the numbers that are not NaN
};

// The state the statistics were computed at: the text generation
// (render_generation) and the values generation, which moves whenever a
// computed value is written.
struct StatsGeneration {
    uint64_t texts = 0;
    uint64_t values = 0;
    friend bool operator==(const StatsGeneration&, const StatsGeneration&) = default;
};

// The text a cell shows and the number it stands for (a numeric value
// directly, else the text read as a number).
struct ShownCell {
    std::string text;
    std::optional<double> number;
};

// What one cell showed before and after a write.
struct ShownCellChange {
    Cell cell;
    ShownCell before;
    ShownCell after;
};

// One write while rules exist (a typed text, the values a recalculation
// applied): what its cells showed before and after it, and the generations
// around it. A cached statistic moves forward by an unbroken run of these
// instead of a new walk of its range; any other change moves a generation
// without a step, and the next statistic is computed afresh.
struct ShownChange {
    StatsGeneration from;
    StatsGeneration to;
    std::vector<ShownCellChange> cells;
};
using ShownChanges = std::vector<ShownChange>;

// The most recent steps kept, and at most so many cells in them; older
// statistics are computed afresh. A write of more cells than
// kShownChangeCells records no step.
inline constexpr size_t kShownChangesKept = 1024;
inline constexpr size_t kShownCellsKept = 65536;
inline constexpr size_t kShownChangeCells = 4096;

// From this many cells to read a walk of a range is split over the pool,
// and a window's frame leaves it to the background.
inline constexpr size_t kParallelWalkTexts = 65536;

// One rule's statistics with what they were computed for.
struct CachedRangeStats {
    std::shared_ptr<RangeStats> stats;
    StatsGeneration generation;
    formula::CellRange range;
    bool with_texts = false;
    uint64_t data_view_columns = 0;
    // The generation a walk on the pool is computing these statistics for
    // (absent when none runs); `stats` meanwhile hold the last answer, or
    // nothing before the first one.
    std::optional<StatsGeneration> pending;
    // The generation whose walk on the pool failed: not walked there again
    // until the generation moves.
    std::optional<StatsGeneration> failed;
};

// Rule id -> the statistics of the range each rule with that id reads, and
// the generation they were computed at; the lock is held for a whole
// lookup-or-compute. Ids are not always unique: a project's rules written
// without ids all read as id 0, and each such rule keeps its own slot.
struct ConditionalAggCache {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::vector<CachedRangeStats>> entries;
};

// DataTable::conditional: the rules, replaced whole on every change, the
// cache of their statistics and the recent text writes (kept only while
// there are rules; a new list is begun when a context still holds it).
struct ConditionalState {
    std::shared_ptr<const ConditionalRules> conditional_rules = std::make_shared<ConditionalRules>();
    std::shared_ptr<ConditionalAggCache> conditional_agg_cache = std::make_shared<ConditionalAggCache>();
    std::shared_ptr<const ShownChanges> shown_changes;
};

// Appends a step, keeping the most recent kShownChangesKept steps and
// kShownCellsKept cells; a list that is shared is left as it is and a new
// one begun with the step.
void record_shown_change(ConditionalState& state, ShownChange change);

// What a walk on the pool hands back: the step that stores its statistics,
// run with the sheet on the UI thread.
using ConditionalWalkLanding = std::function<void(DataTable&)>;
using ConditionalWalkSpawn = std::function<void(std::function<ConditionalWalkLanding()>)>;

// What every evaluation of one layout reads (DataTable::conditional_context).
struct ConditionalEvalContext {
    std::shared_ptr<const ConditionalRules> rules;
    std::shared_ptr<ConditionalAggCache> cache;
    // The shown text of a cell: its computed value, else its text, else an
    // in-memory data set's cell. A Data View's loaded window is not read.
    SheetTextReader shown;
    StatsGeneration generation;
    // The text writes since earlier generations (may be null).
    std::shared_ptr<const ShownChanges> shown_changes;
    // The walk of a range stops at the used extent.
    uint64_t used_rows = 0;
    uint64_t used_cols = 0;
    // A Data View's data columns (0 otherwise): their cells get no range
    // statistics until those come from SQL, so the comparing conditions,
    // colour scales and data bars leave them alone.
    uint64_t data_view_columns = 0;
    // Set for a window's frame only (DataTable::window_conditional_context):
    // a fresh walk of a large range then runs through it off the UI thread,
    // and the frame shows the rule's last statistics, or none of its
    // colours before the first ones land. Without it every walk runs here.
    ConditionalWalkSpawn spawn_walk;
};

// What a cell shows over the given maps (any may be null): its computed
// value, else its text, else the data set's cell.
ShownCell shown_cell_over(const CellValueMap* values, const sheetcore::StringTable* strings,
                          const CellTextMap* texts, const Dataset* dataset, uint64_t row, uint64_t col);

// The number a shown text stands for: the whole text, trimmed of Unicode
// white space, as a decimal (inf, infinity and nan accepted).
std::optional<double> conditional_number(std::string_view text);

// The icon of the number x in a set over a range from min to max: the
// range is cut at the set's thresholds, a third and two thirds of the way
// for three icons, each fifth for five, and x gets one icon more for every
// threshold it reaches (a range of one number gives every cell the top
// icon).
uint8_t conditional_icon(IconSetKind set, double x, double min, double max);

// The style of the rules that apply to the cell showing `text` (absent when
// none applies), rules taken in order until one with stop_if_true applies.
// The cell's number is the text read as one.
std::optional<ConditionalStyle> evaluate_conditional_rules(uint64_t row, uint64_t col, std::string_view text,
                                                           const ConditionalEvalContext& context);
// The same for a cell whose number is given: a computed number is its
// value whole, as the range's statistics hold it, never the shorter text
// it is shown as (a formula's 1/3 shows twelve digits).
std::optional<ConditionalStyle> evaluate_conditional_rules(uint64_t row, uint64_t col, std::string_view text,
                                                           std::optional<double> number,
                                                           const ConditionalEvalContext& context);

// The statistics of the rule's range: from the cache when computed at the
// context's generation, else moved forward by the text writes since the
// cached generation when they form an unbroken run and the range is large,
// else computed now (over the filled cells only when the range, cut at the
// used extent, is larger than they are) and stored. With the context's
// spawn_walk a walk of at least kParallelWalkTexts cells runs on the pool
// instead: the answer is then the rule's last statistics while it runs, or
// null before there are any (the rule's effect waits for them).
// Shared, so that a frame's cells read one instance.
std::shared_ptr<const RangeStats> conditional_agg_cache_build(const ConditionalRule& rule,
                                                              const ConditionalEvalContext& context);

}  // namespace datatable
