// Copy fill down and right (Ctrl+D, Ctrl+R) and repeating the last step.
// Both check the read-only sheet first and write through write_texts.
#include "datatable/data_table.h"
#include "datatable/editing/validation.h"
#include "datatable/selection/selection.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/grid_samples.h"
#include "datatable/history/block_anchors.h"
#include "datatable/model/shown_rows.h"
#include "formula/references.h"
#include "formula/tokenizer.h"
#include "sheetcore/dates.h"

#include <algorithm>
#include <cmath>

namespace datatable {

namespace {

// A source's text for a target `by` rows and `across` columns away.
std::string moved_text(const std::string& source, int64_t by, int64_t across) {
    if (source.size() > 1 && source.front() == '=') return formula::shift_formula(source, by, across);
    return source;
}

// A fill's cells, with their old texts, as one Cells step through the
// write path; gives the written cells for the caller to recalculate. The
// formulas that draw a block are committed as typed afterwards, over the
// other cells recalculated, each with its own steps and recalculation (the
// caller joins the steps to the fill's); they are not among the cells given.
std::vector<Cell> write_fill_cells(DataTable& t, std::vector<CellUndoRecord> records) {
    if (records.empty()) return {};
    std::vector<CellWrite> writes;
    std::vector<CellWrite> blocks;
    std::vector<Cell> changed;
    writes.reserve(records.size());
    changed.reserve(records.size());
    std::vector<CellUndoRecord> kept;
    kept.reserve(records.size());
    std::vector<CellWrite> into_spills;
    // The blocks the fill's texts land in, named by the step as a typed
    // text names them: its Undo gives each its area back and draws it
    // again, a random one as it was drawn.
    AnchorMap landed_in_blocks;
    std::vector<RandomDraw> random_draws;
    for (CellUndoRecord& r : records) {
        if (r.text.size() > 1 && r.text.front() == '=' && commits_as_block(r.text)) {
            blocks.push_back(CellWrite{Cell{r.row, r.col}, r.text});
            continue;
        }
        const Cell cell{r.row, r.col};
        changed.push_back(cell);
        keep_random_draw(t, cell, random_draws);
        // A text landing on another array's spilled cell takes it out of
        // that spill, as typing there does; the anchor then finds its
        // block occupied.
        if (auto owner = t.spill.spill_anchors->find(cell); !r.text.empty() && owner != t.spill.spill_anchors->end()) {
            landed_in_blocks.emplace(cell, owner->second);
            into_spills.push_back(CellWrite{cell, r.text});
        } else {
            writes.push_back(CellWrite{cell, r.text});
        }
        kept.push_back(std::move(r));
    }
    if (!kept.empty()) {
        // An array anchor written over takes its block with it, as typing
        // over it does; its spilled cells would keep the old values.
        for (const CellWrite& w : writes)
            if (t.spill.formula_cache.count(w.cell)) t.clear_spill(w.cell.row, w.cell.col);
        t.write_texts(writes, true);
        for (const CellWrite& w : into_spills) t.set_cell_text(w.cell.row, w.cell.col, *w.text);
        HistoryEntry entry;
        entry.kind = HistoryKind::Cells;
        entry.cells = std::move(kept);
        entry.spill_cells = std::move(landed_in_blocks);
        entry.random_draws = std::move(random_draws);
        t.record(std::move(entry));
    }
    if (!blocks.empty()) {
        if (!changed.empty()) t.recalc_after_change(changed, false);
        commit_texts_as_typed(t, blocks);
    }
    return changed;
}

// The cells of the rectangle re-checked against their validation rules,
// as a typed text is: a refused literal is marked, a formula never is.
void recheck_fill_cells(DataTable& t, const formula::CellRange& checked) {
    if (editing_state(t).validation.rules->empty()) return;
    std::vector<Cell> cells;
    for (uint64_t row = checked.row0; row <= checked.row1; ++row)
        for (uint64_t col = checked.col0; col <= checked.col1; ++col)
            if (rule_of_cell(t, row, col)) cells.push_back(Cell{row, col});
    recheck_invalid_marks(t, cells);
}

}  // namespace

// Fills down (rows) or right: the first row (column) of the selection, or
// the one before a single-row (column) selection, into the rest. Only the
// rows the grid shows: a row hidden or filtered out inside the selection
// keeps its cells, and a one-row selection fills from the shown row above.
static std::vector<Cell> copy_fill(DataTable& t, bool down) {
    if (t.refuse_read_only()) return {};
    const auto grown = grown_selection_rect(t.view, *t.format.merges);
    if (!grown) return {};
    const sheetcore::CellRect& g = *grown;
    const ShownRows shown(t.view, down ? 0 : g.row0, g.row1);
    const uint64_t first = down ? g.row0 : g.col0;
    const uint64_t last = down ? g.row1 : g.col1;
    uint64_t source = first;
    uint64_t target0 = first + 1;
    if (first == last) {
        if (first == 0) return {};
        source = first - 1;
        if (down)
            while (source > 0 && !shown(source)) --source;
        if (down && !shown(source)) return {};
        target0 = first;
    }
    const uint64_t across0 = down ? g.col0 : g.row0;
    const uint64_t across1 = down ? g.col1 : g.row1;
    std::vector<CellUndoRecord> records;
    for (uint64_t a = across0; a <= across1; ++a) {
        if (!down && !shown(a)) continue;
        const Cell from = down ? Cell{source, a} : Cell{a, source};
        std::string text;
        if (auto it = t.content.cell_texts->find(from); it != t.content.cell_texts->end()) text = it->second;
        else text = dataset_cell_text(t.data.dataset.get(), from.row, from.col);
        for (uint64_t i = target0; i <= last; ++i) {
            if (down && !shown(i)) continue;
            const Cell to = down ? Cell{i, a} : Cell{a, i};
            std::optional<std::string> old;
            if (auto it = t.content.cell_texts->find(to); it != t.content.cell_texts->end()) old = it->second;
            const int64_t d = static_cast<int64_t>(i - source);
            std::string now = text.empty() ? std::string() : moved_text(text, down ? d : 0, down ? 0 : d);
            records.push_back(CellUndoRecord{to.row, to.col, std::move(old), std::move(now)});
        }
    }
    const formula::CellRange checked = down ? formula::CellRange{source, g.col0, last, g.col1}
                                            : formula::CellRange{g.row0, source, g.row1, last};
    const formula::CellRange from = down ? formula::CellRange{source, g.col0, source, g.col1}
                                         : formula::CellRange{g.row0, source, g.row1, source};
    const size_t steps = t.history.undo_stack.size();
    std::vector<Cell> changed = write_fill_cells(t, std::move(records));
    t.extend_validations_for_fill(from, checked);
    for (size_t i = steps + 1; i < t.history.undo_stack.size(); ++i) t.history.undo_stack[i].joined = true;
    recheck_fill_cells(t, checked);
    return changed;
}

std::vector<Cell> DataTable::fill_down_copy() { return copy_fill(*this, true); }

std::vector<Cell> DataTable::fill_right() { return copy_fill(*this, false); }

void DataTable::repeat_last_action() {
    if (history.undo_stack.empty()) return;
    if (refuse_read_only()) return;
    const HistoryEntry top = history.undo_stack.back();
    history.redo_stack.clear();
    if (top.kind == HistoryKind::Cells || top.kind == HistoryKind::SpillCells ||
        top.kind == HistoryKind::SpillGridCells) {
        // The cells' texts of the last command: its joined run of cell steps
        // (a fill or paste commits its block formulas as steps of their own),
        // a block's step giving its anchor's text alone.
        std::vector<CellUndoRecord> source;
        size_t first = history.undo_stack.size() - 1;
        while (first > 0 && history.undo_stack[first].joined) {
            const HistoryKind below = history.undo_stack[first - 1].kind;
            if (below != HistoryKind::Cells && below != HistoryKind::SpillCells &&
                below != HistoryKind::SpillGridCells && below != HistoryKind::Validations)
                break;
            --first;
        }
        for (size_t i = first; i < history.undo_stack.size(); ++i) {
            const HistoryEntry& step = history.undo_stack[i];
            if (step.kind == HistoryKind::Cells) source.insert(source.end(), step.cells.begin(), step.cells.end());
            else if (step.kind == HistoryKind::SpillCells && !step.cells.empty()) source.push_back(step.cells.front());
            else if (step.kind == HistoryKind::SpillGridCells)
                source.push_back(CellUndoRecord{step.anchor.row, step.anchor.col, std::nullopt, step.anchor_after});
        }
        if (!view.cursor || source.empty()) return;
        uint64_t min_row = source.front().row, min_col = source.front().col;
        for (const CellUndoRecord& r : source) {
            min_row = std::min(min_row, r.row);
            min_col = std::min(min_col, r.col);
        }
        std::vector<CellUndoRecord> records;
        for (const CellUndoRecord& r : source) {
            // Texts go as they were typed: formulas are not moved.
            const Cell to{r.row - min_row + view.cursor->row, r.col - min_col + view.cursor->col};
            std::optional<std::string> old;
            if (auto it = content.cell_texts->find(to); it != content.cell_texts->end()) old = it->second;
            records.push_back(CellUndoRecord{to.row, to.col, std::move(old), r.text});
        }
        const size_t steps = history.undo_stack.size();
        const std::vector<Cell> changed = write_fill_cells(*this, std::move(records));
        for (size_t i = steps + 1; i < history.undo_stack.size(); ++i) history.undo_stack[i].joined = true;
        recheck_invalid_marks(*this, changed);
        if (!changed.empty()) recalc_after_change(changed, false);
        return;
    }
    if (top.kind != HistoryKind::Style) return;
    // The recorded positions get their new ids again.
    HistoryEntry entry = top;
    entry.cell_styles_sides[0] = format.cell_styles;
    entry.row_styles_sides[0] = format.row_styles;
    entry.col_styles_sides[0] = format.col_styles;
    // The repeat changes styles alone: the step's type flags stay out of it,
    // so its undo never puts back the flags the repeated step began from.
    entry.cell_flags_sides = {};
    entry.row_flags_sides = {};
    entry.col_flags_sides = {};
    entry.flag_cells.clear();
    entry.flag_rows.clear();
    entry.flag_cols.clear();
    // Nor the row heights the repeated step fitted.
    entry.indexes.clear();
    entry.heights_before.clear();
    entry.heights_after.clear();
    auto cells = std::make_shared<CellStyleMap>(*format.cell_styles);
    for (StyleUndoCell& c : entry.style_cells) {
        const Cell cell{c.row, c.col};
        auto it = cells->find(cell);
        c.before = it == cells->end() ? 0 : it->second;
        if (c.after == 0) cells->erase(cell);
        else (*cells)[cell] = c.after;
    }
    auto axis = [](std::shared_ptr<const AxisStyleMap>& map, std::vector<StyleUndoAxis>& list) {
        auto copy = std::make_shared<AxisStyleMap>(*map);
        for (StyleUndoAxis& a : list) {
            auto it = copy->find(a.index);
            a.before = it == copy->end() ? 0 : it->second;
            if (a.after == 0) copy->erase(a.index);
            else (*copy)[a.index] = a.after;
        }
        map = std::move(copy);
    };
    format.cell_styles = std::move(cells);
    axis(format.row_styles, entry.style_rows);
    axis(format.col_styles, entry.style_cols);
    entry.cell_styles_sides[1] = format.cell_styles;
    entry.row_styles_sides[1] = format.row_styles;
    entry.col_styles_sides[1] = format.col_styles;
    entry.styles_before = format.style_sheet;
    if (top.styles_after) format.style_sheet = top.styles_after;
    entry.styles_after = format.style_sheet;
    ++content.render_generation;
    edit.modified = true;
    record(std::move(entry));
    host_->notify();
}

}  // namespace datatable

namespace datatable {

namespace {

// A fill's source cell for a target cell: the pattern repeats in every
// direction (the remainder taken non-negative).
uint64_t fills_pattern_index(uint64_t v, uint64_t first, uint64_t length) {
    return first + (v >= first ? (v - first) % length : (length - (first - v) % length) % length);
}

std::string number_text(double v) { return formula::number_literal_text(v, 1e15, "0"); }

// The grid-sampling formula of an anchor rewritten to give `n` values; none
// when the formula cannot be extended (a zero step, weighted samples).
std::optional<std::string> extended_sampling_formula(DataTable& t, GridFormula f, uint64_t n) {
    const std::string count = std::to_string(n);
    const std::string seed = f.seed ? ",seed=" + std::to_string(*f.seed) : std::string();
    auto joined = [](const std::vector<std::string>& parts) {
        std::string out;
        for (size_t i = 0; i < parts.size(); ++i) out += (i ? "," : "") + parts[i];
        return out;
    };
    if (f.name == "STEPS") {
        resolve_grid_params(t, f);
        const double start = f.numbers.empty() ? 0.0 : f.numbers[0];
        const double step = f.numbers.size() >= 3 ? f.numbers[2] : 1.0;
        if (step == 0 || !std::isfinite(start) || !std::isfinite(step)) return std::nullopt;
        const double stop = static_cast<double>(n - 1) * step + start;
        return "=SEQ.STEPS(" + number_text(start) + "," + number_text(stop) + "," + number_text(step) + ")";
    }
    if (f.name == "SAMPLE")
        return "=SAMPLE(" + f.range_text + "," + count + (f.replacement ? "" : ",FALSE") + seed + ")";
    if (f.name == "SAMPLE.WEIGHTED") return std::nullopt;
    const std::string prefix = f.name == "LOG" || f.name == "LINEAR" ? "=SEQ." + f.name : "=" + f.name;
    std::string params = joined(f.param_texts);
    return prefix + "(" + params + (params.empty() ? "" : ",") + count + seed + ")";
}

// The month `k` months after `d`, its day clamped to the month's length;
// none past the calendar.
std::optional<sheetcore::CivilDate> add_months(const sheetcore::CivilDate& d, int64_t k) {
    int64_t months = 0;
    if (__builtin_mul_overflow(static_cast<int64_t>(d.year), int64_t{12}, &months)) return std::nullopt;
    if (__builtin_add_overflow(months, static_cast<int64_t>(d.month) - 1, &months)) return std::nullopt;
    if (__builtin_add_overflow(months, k, &months)) return std::nullopt;
    int64_t year = months / 12, month = months % 12;
    if (month < 0) {
        month += 12;
        --year;
    }
    const uint32_t last = sheetcore::days_in_month(year, static_cast<uint32_t>(month + 1));
    return sheetcore::make_date(year, month + 1, std::min<uint32_t>(d.day, last));
}

// The ISO dates of a one-column source continued down to `last_row`: by
// days (the common difference, else the mean difference truncated, at
// least 1), months or years. Stops at the calendar's end; none when a
// source cell holds no ISO date.
std::optional<std::vector<CellUndoRecord>> date_series(const DataTable& t, const formula::CellRange& src,
                                                       uint64_t last_row) {
    std::vector<sheetcore::CivilDate> dates;
    std::vector<int64_t> days;
    for (uint64_t r = src.row0; r <= src.row1; ++r) {
        const std::string text = t.cell_input_text(r, src.col0);
        if (text.empty()) return std::nullopt;
        auto day = sheetcore::parse_iso_date(text);
        if (!day) return std::nullopt;
        auto date = sheetcore::date_from_days(*day);
        if (!date) return std::nullopt;
        days.push_back(*day);
        dates.push_back(*date);
    }
    enum class Step { Days, Months, Years } unit = Step::Days;
    int64_t step = 1;
    const size_t k = dates.size();
    if (k > 1) {
        bool monthly = true, yearly = true;
        // Month ends typed one month apart (01-31, 02-29, 03-31) are one
        // month apart from the first date, though not each from the one
        // before: the series continues from the first date either way.
        bool monthly_from_first = true, yearly_from_first = true;
        for (size_t i = 1; i < k; ++i) {
            const auto& b = dates[i];
            const auto month_on = add_months(dates[0], static_cast<int64_t>(i));
            monthly_from_first = monthly_from_first && month_on && *month_on == b;
            const int64_t year = int64_t{dates[0].year} + static_cast<int64_t>(i);
            const auto year_on = sheetcore::make_date(
                year, dates[0].month, std::min<uint32_t>(dates[0].day, sheetcore::days_in_month(year, dates[0].month)));
            yearly_from_first = yearly_from_first && year_on && *year_on == b;
        }
        for (size_t i = 1; i < k; ++i) {
            const auto& a = dates[i - 1];
            const auto& b = dates[i];
            const int64_t ma = int64_t{a.year} * 12 + a.month, mb = int64_t{b.year} * 12 + b.month;
            const auto next_month = add_months(a, 1);
            monthly = monthly && mb == ma + 1 && next_month && *next_month == b;
            const auto next_year = sheetcore::make_date(
                int64_t{a.year} + 1, a.month,
                std::min<uint32_t>(a.day, sheetcore::days_in_month(int64_t{a.year} + 1, a.month)));
            yearly = yearly && int64_t{b.year} == int64_t{a.year} + 1 && next_year && *next_year == b;
        }
        if (monthly || monthly_from_first) {
            unit = Step::Months;
        } else if (yearly || yearly_from_first) {
            unit = Step::Years;
        } else {
            bool equal = true;
            int64_t sum = 0;
            for (size_t i = 1; i < k; ++i) {
                const int64_t d = days[i] - days[i - 1];
                equal = equal && d == days[1] - days[0];
                sum += d;
            }
            step = equal ? days[1] - days[0] : sum / static_cast<int64_t>(k - 1);
            if (!equal && step == 0) step = 1;
        }
    }
    std::vector<CellUndoRecord> out;
    for (uint64_t r = src.row1 + 1; r <= last_row; ++r) {
        const int64_t m = static_cast<int64_t>(r - src.row0);
        std::optional<sheetcore::CivilDate> date;
        if (unit == Step::Months) {
            date = add_months(dates[0], m);
        } else if (unit == Step::Years) {
            int64_t year = 0;
            if (!__builtin_add_overflow(int64_t{dates[0].year}, m, &year))
                date = sheetcore::make_date(
                    year, dates[0].month,
                    std::min<uint32_t>(dates[0].day, sheetcore::days_in_month(year, dates[0].month)));
        } else {
            int64_t offset = 0, day = 0;
            if (!__builtin_mul_overflow(step, m, &offset) && !__builtin_add_overflow(days[0], offset, &day))
                date = sheetcore::date_from_days(day);
        }
        // The series ends where the calendar does.
        if (!date) break;
        std::optional<std::string> old;
        if (auto it = t.content.cell_texts->find(Cell{r, src.col0}); it != t.content.cell_texts->end())
            old = it->second;
        out.push_back(CellUndoRecord{r, src.col0, std::move(old),
                                     sheetcore::format_date(sheetcore::days_since_epoch(*date))});
    }
    return out;
}

}  // namespace

std::vector<Cell> DataTable::fill_series() {
    if (refuse_read_only()) return {};
    if (!pointer.fill_source || !view.cursor) return {};
    const formula::CellRange src = *pointer.fill_source;
    const auto grown = grown_selection_rect(view, *format.merges);
    if (!grown) return {};
    const formula::CellRange target{grown->row0, grown->col0, grown->row1, grown->col1};
    // Released where it started: nothing to fill, the source stays.
    if (target == src) return {};
    pointer.fill_source.reset();
    const uint64_t h = src.row1 - src.row0 + 1, w = src.col1 - src.col0 + 1;

    const bool column_extension = src.col0 == src.col1 && target.col0 == src.col0 && target.col1 == src.col0 &&
                                  target.row1 > src.row1;
    if (column_extension && !spill.formula_cache.empty()) {
        // 1. A sequence or sample spilling from the source grows to the
        // target's last row: its anchor takes the formula with the new
        // count, committed as typed (a block that would cover a text shows
        // "#SPILL!").
        std::optional<Cell> anchor;
        for (uint64_t r = src.row0; r <= src.row1 && !anchor; ++r)
            if (spill.formula_cache.count(Cell{r, src.col0})) anchor = Cell{r, src.col0};
        const bool anchor_in_source = anchor.has_value();
        for (uint64_t r = src.row0; r <= src.row1 && !anchor; ++r) {
            auto it = spill.spill_anchors->find(Cell{r, src.col0});
            if (it != spill.spill_anchors->end() && spill.formula_cache.count(it->second)) anchor = it->second;
        }
        if (anchor) {
            const std::string formula = spill.formula_cache.at(*anchor).formula;
            auto f = recognize_grid_sample(formula);
            if (f) {
                if (auto next = extended_sampling_formula(*this, std::move(*f), target.row1 - anchor->row + 1))
                    (void)enter_cell_text(*this, anchor->row, anchor->col, std::move(*next));
                // The commit recalculated the block.
                return {};
            }
            // Any other array formula in the source is repeated down as
            // the general fill repeats it (each copy committed as typed);
            // a source of spilled cells alone fills nothing.
            if (!anchor_in_source) return {};
        }
    }

    std::vector<CellUndoRecord> records;
    bool general = true;
    if (column_extension) {
        // 2. ISO dates continue down the column.
        if (auto series = date_series(*this, src, target.row1)) {
            records = std::move(*series);
            general = false;
        }
    }
    if (general) {
        // 3. The source block repeated over the target, formulas moved.
        for (uint64_t r = target.row0; r <= target.row1; ++r)
            for (uint64_t c = target.col0; c <= target.col1; ++c) {
                if (r >= src.row0 && r <= src.row1 && c >= src.col0 && c <= src.col1) continue;
                const uint64_t sr = fills_pattern_index(r, src.row0, h);
                const uint64_t sc = fills_pattern_index(c, src.col0, w);
                // What was typed: a spill's values are not copied as texts.
                // The numbers RANDOMARRAY left are the cells' own texts,
                // though its block lists them under its anchor.
                std::string text;
                if (auto owner = spill.spill_anchors->find(Cell{sr, sc}); owner == spill.spill_anchors->end()) {
                    text = cell_input_text(sr, sc);
                } else if (!spill.formula_cache.count(owner->second)) {
                    if (auto own = content.cell_texts->find(Cell{sr, sc}); own != content.cell_texts->end())
                        text = own->second;
                }
                std::optional<std::string> old;
                if (auto it = content.cell_texts->find(Cell{r, c}); it != content.cell_texts->end()) old = it->second;
                std::string now = text.empty() ? std::string()
                                               : moved_text(text, static_cast<int64_t>(r) - static_cast<int64_t>(sr),
                                                            static_cast<int64_t>(c) - static_cast<int64_t>(sc));
                records.push_back(CellUndoRecord{r, c, std::move(old), std::move(now)});
            }
    }
    // Rows hidden or filtered out inside the target keep their cells, as
    // Fill Down leaves them: the fill writes only what the grid shows.
    const ShownRows shown(view, target.row0, target.row1);
    std::erase_if(records, [&](const CellUndoRecord& rec) { return !shown(rec.row); });
    const size_t steps = history.undo_stack.size();
    std::vector<Cell> changed = write_fill_cells(*this, std::move(records));
    extend_validations_for_fill(src, target);
    if (general) {
        // The merged ranges anchored in the source repeat with the pattern.
        std::vector<sheetcore::MergeRange> anchored;
        for (const sheetcore::MergeRange& m : format.merges->ranges())
            if (m.row >= src.row0 && m.row <= src.row1 && m.col >= src.col0 && m.col <= src.col1)
                anchored.push_back(m);
        if (!anchored.empty()) {
            std::vector<sheetcore::MergeRange> repeated;
            for (uint64_t r = target.row0; r <= target.row1; ++r)
                for (uint64_t c = target.col0; c <= target.col1; ++c) {
                    if (r >= src.row0 && r <= src.row1 && c >= src.col0 && c <= src.col1) continue;
                    const uint64_t sr = fills_pattern_index(r, src.row0, h), sc = fills_pattern_index(c, src.col0, w);
                    for (const sheetcore::MergeRange& m : anchored)
                        if (m.row == sr && m.col == sc) repeated.push_back(sheetcore::MergeRange{r, c, m.row_span, m.col_span});
                }
            // A merged range the repeated ones cut into goes, as merging cells
            // takes the ranges it meets: merged ranges never overlap, in the
            // grid or in the saved workbook. The repeated ranges come in rows
            // ascending, none taller than the tallest source range, so those
            // that can meet a range start in a window of rows above its last.
            uint64_t tallest = 1;
            for (const sheetcore::MergeRange& m : anchored) tallest = std::max<uint64_t>(tallest, m.row_span);
            auto next = std::make_shared<sheetcore::MergeMap>(*format.merges);
            for (const sheetcore::MergeRange& old : format.merges->ranges()) {
                if (old.row >= src.row0 && old.row <= src.row1 && old.col >= src.col0 && old.col <= src.col1) continue;
                const uint64_t from = old.row >= tallest - 1 ? old.row - (tallest - 1) : 0;
                auto it = std::lower_bound(repeated.begin(), repeated.end(), from,
                                           [](const sheetcore::MergeRange& m, uint64_t row) { return m.row < row; });
                bool cut = false;
                for (; it != repeated.end() && it->row <= old.last_row() && !cut; ++it)
                    cut = *it != old && old.row <= it->last_row() && it->col <= old.last_col() && old.col <= it->last_col();
                if (cut) next->remove(old.row, old.col);
            }
            for (const sheetcore::MergeRange& m : repeated) next->add(m);
            HistoryEntry entry;
            entry.kind = HistoryKind::Merge;
            entry.merges_sides = {format.merges, next};
            mark_merge_readers(format.merges.get(), next.get());
            format.merges = std::move(next);
            ++content.render_generation;
            record(std::move(entry));
        }
    }
    // The fill's steps undo as one.
    for (size_t i = steps + 1; i < history.undo_stack.size(); ++i) history.undo_stack[i].joined = true;
    recheck_fill_cells(*this, target);
    return changed;
}

std::optional<std::vector<Cell>> DataTable::auto_fill_down() {
    if (refuse_read_only()) return std::nullopt;
    if (!view.cursor) return std::nullopt;
    const auto grown = grown_selection_rect(view, *format.merges);
    if (!grown || grown->col0 != grown->col1) return std::nullopt;
    const uint64_t col = grown->col0, r0 = grown->row0, r1 = grown->row1;
    auto has_data = [&](uint64_t r, uint64_t c) { return !cell_input_text(r, c).empty(); };
    std::optional<uint64_t> guide;
    if (col > 0 && has_data(r0, col - 1)) guide = col - 1;
    else if (has_data(r0, col + 1)) guide = col + 1;
    if (!guide) return std::nullopt;
    constexpr uint64_t kMaxRun = 1'000'000;
    uint64_t end = r0;
    while (end - r0 < kMaxRun && end < UINT64_MAX && has_data(end + 1, *guide)) ++end;
    // Filled only when there is room below the selection; a guide run that
    // ends at or above it declines, so Ctrl+D copies instead, and the texts
    // below are left as they are.
    if (r1 >= end) return std::nullopt;

    // The rest of an earlier, longer fill below the run is cleared; a row
    // hidden or filtered out there keeps its cell.
    std::vector<Cell> stale;
    uint64_t below = end + 1;
    while (below - end <= kMaxRun && below < UINT64_MAX && has_data(below, col)) ++below;
    const ShownRows shown(view, end + 1, below);
    for (uint64_t r = end + 1; r < below; ++r)
        if (shown(r)) stale.push_back(Cell{r, col});

    pointer.fill_source = formula::CellRange{r0, col, r1, col};
    view.selection_anchor = Cell{r0, col};
    view.cursor = Cell{end, col};
    const size_t steps = history.undo_stack.size();
    std::vector<Cell> changed = fill_series();
    if (changed.empty())
        for (uint64_t r = r0; r <= end; ++r) changed.push_back(Cell{r, col});

    if (!stale.empty()) {
        std::vector<CellUndoRecord> records;
        std::vector<CellWrite> writes;
        std::vector<RandomDraw> random_draws;
        for (const Cell& c : stale) {
            std::optional<std::string> old;
            if (auto it = content.cell_texts->find(c); it != content.cell_texts->end()) old = it->second;
            records.push_back(CellUndoRecord{c.row, c.col, std::move(old), std::string()});
            // A text of the rows loaded from a file is hidden by an empty
            // text, as Delete hides it; removing the entry would show it.
            const bool loaded = !dataset_cell_text(data.dataset.get(), c.row, c.col).empty();
            writes.push_back(CellWrite{c, loaded ? std::optional<std::string>(std::string()) : std::nullopt});
            // An array's anchor takes its block with it, as clearing it
            // does; its spilled cells would go on showing the old values.
            keep_random_draw(*this, c, random_draws);
            if (spill.formula_cache.count(c)) clear_spill(c.row, c.col);
            unregister_formula(c.row, c.col);
        }
        // Through the write path: the cell store and a shared workbook's
        // peers see the clearing.
        write_texts(writes, true);
        HistoryEntry entry;
        entry.kind = HistoryKind::Cells;
        entry.cells = std::move(records);
        entry.random_draws = std::move(random_draws);
        record(std::move(entry));
        changed.insert(changed.end(), stale.begin(), stale.end());
    }
    // One command: a single undo takes back the fill and the clearing.
    for (size_t i = steps + 1; i < history.undo_stack.size(); ++i) history.undo_stack[i].joined = true;
    return changed;
}

}  // namespace datatable
