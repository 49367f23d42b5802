#include "src/bars/selection_summary.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <ctime>
#include <memory>
#include <limits>
#include <system_error>
#include <tuple>
#include <vector>

#include <fmt/format.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include "datatable/dataset/dv_aggregate.h"
#include "datatable/render/format.h"
#include "datatable/selection/selection.h"
#include "platform/core/ascii.h"
#include "sheetcore/cell_store.h"
#include "sheetcore/dates.h"
#include "sheetcore/text_number.h"
#include "src/bars/currency.h"
#include "src/core/sheet_extent.h"

namespace vantorix {

namespace {

using datatable::DataTable;
using datatable::render::group_thousands;

// Digits of a non-negative whole number below 2^63, grouped.
std::string grouped(uint64_t n) { return format_thousands(n); }

// The rows and columns past which every cell is empty: a data set's
// extent, the typed texts and the spilled cells.
std::pair<uint64_t, uint64_t> content_extent(const DataTable& table) {
    uint64_t rows = 0, cols = 0;
    if (table.data.dataset) {
        rows = table.view.used_rows;
        cols = table.view.used_cols;
    }
    widen_to_typed_cells(table, rows, cols);
    return {rows, cols};
}

// A finite ax of 1,000 or more as the footer writes it: the shortest digits
// that read back as ax, rounded to hundredths (halves away from zero, on
// those digits), grouped. The hundredths are padded to two only while the
// text stays within the 15 significant digits every double holds, so a sum
// past 10^15 never shows digits it does not have (3000000000000001 is
// "3,000,000,000,000,001", not a made-up ".28"). From 10^21 on, where the
// fixed form is mostly zeros standing for nothing, the shortest digits come
// in exponent form.
std::string summary_digits(double ax) {
    if (ax >= 1e21) return fmt::format("{}", ax);
    char buf[32];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, ax, std::chars_format::fixed);
    if (ec != std::errc()) return "\u2014";
    const std::string_view text(buf, static_cast<size_t>(end - buf));
    const size_t point = text.find('.');
    std::string digits(text.substr(0, point));
    std::string frac(point == std::string_view::npos ? std::string_view() : text.substr(point + 1));
    if (frac.size() > 2) {
        const bool up = frac[2] >= '5';
        frac.resize(2);
        // Carry the rounding through the hundredths into the integer part.
        std::string all = digits + frac;
        for (size_t i = all.size(); up && i-- > 0;) {
            if (all[i] == '9') {
                all[i] = '0';
                if (i == 0) all.insert(all.begin(), '1');
            } else {
                ++all[i];
                break;
            }
        }
        digits = all.substr(0, all.size() - 2);
        frac = all.substr(all.size() - 2);
    }
    while (frac.size() < 2 && digits.size() + frac.size() < 15) frac.push_back('0');
    return group_thousands(frac.empty() ? digits : digits + "." + frac);
}

// A cell's reading in the scan: its number, or one of these. A cell text
// reads as the cell store reads it (sheetcore::text_number_reading), so the
// store's kept readings are the scan's own.
constexpr double kEmptyCell = sheetcore::kEmptyTextReading;
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
// Marks a formula cell a bulk read left for the caller's thread: no cell
// reads as minus infinity otherwise.
constexpr double kFormulaCell = sheetcore::kFormulaTextReading;

// f(i) for every i in [begin, end) on several threads, `grain` of them at
// least to a task. The calling thread (the UI's) takes no unrelated work of
// the pool while it waits for the last of them.
template <class F>
void summary_in_parallel(uint64_t begin, uint64_t end, uint64_t grain, F&& f) {
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<uint64_t>(begin, end, std::max<uint64_t>(grain, 1)),
                          [&](const tbb::blocked_range<uint64_t>& range) {
                              for (uint64_t i = range.begin(); i != range.end(); ++i) f(i);
                          });
    });
}

// How the scan reads a cell: kEmptyCell, kNotANumber or the number it
// holds. A formula counts with what it computed, the number the grid
// shows, not with its source; only formula cells pay for the value lookup.
class CellReader {
public:
    explicit CellReader(const DataTable& table)
        : table_(table),
          store_(*table.content.cell_store),
          // A sheet without a data set or derived columns shows, outside
          // spilled cells, exactly the texts its cell store mirrors:
          // reading them there (borrowed, row by row) is many times faster
          // than the text map's lookups and copies, and gives the same
          // texts.
          from_store_(!table.data.dataset && table.data.derived_columns->empty()),
          spilled_(*table.spill.spill_anchors) {}

    double operator()(uint64_t row, uint64_t col) const {
        if (from_store_ && row <= std::numeric_limits<uint32_t>::max() &&
            col <= std::numeric_limits<uint32_t>::max() &&
            (spilled_.empty() || !spilled_.count(datatable::Cell{row, col}))) {
            const sheetcore::Value v = store_.value_at(static_cast<uint32_t>(row), col);
            if (!v.is_text()) return kEmptyCell;
            const double x = store_.text_reading(v.text_id());
            return x == kFormulaCell ? formula_cell(row, col) : x;
        }
        return classify(row, col, table_.cell_input_text(row, col));
    }

    // Whether store_row() reads the cells of `r` as operator() does: every
    // text of the rectangle is in the cell store and no cell is spilled.
    bool reads_rows(const sheetcore::CellRect& r) const {
        return store_alone() && r.row1 <= std::numeric_limits<uint32_t>::max() &&
               r.col1 <= std::numeric_limits<uint32_t>::max();
    }
    // Every cell's text comes from the cell store (none is spilled).
    bool store_alone() const { return from_store_ && spilled_.empty(); }

    // The cells col0 ..= col1 of one row into out, straight from the row's
    // storage in the cell store, formula cells as kFormulaCell (their values
    // are for formula_cell() on the table's thread). Only where reads_rows()
    // holds; safe on several threads at once.
    void store_row(uint64_t row, uint64_t col0, uint64_t col1, double* out) const {
        std::fill(out, out + (col1 - col0 + 1), kEmptyCell);
        const sheetcore::CellRow* r = store_.row(static_cast<uint32_t>(row));
        if (r == nullptr) return;
        // Each text's reading was kept when the text was stored: one double
        // a cell, the texts themselves never touched.
        const auto put = [&](uint64_t col, const sheetcore::Value& v) {
            if (v.is_text()) out[col - col0] = store_.text_reading(v.text_id());
        };
        if (const auto* dense = std::get_if<sheetcore::CellRow::Dense>(&r->form)) {
            const uint64_t first = dense->first_col, last = first + dense->cells.size();
            for (uint64_t col = std::max(col0, first); col <= col1 && col < last; ++col)
                put(col, dense->cells[col - first]);
        } else {
            const auto& entries = std::get<sheetcore::CellRow::Sparse>(r->form).entries;
            auto it = std::lower_bound(entries.begin(), entries.end(), col0,
                                       [](const auto& e, uint64_t col) { return e.first < col; });
            for (; it != entries.end() && it->first <= col1; ++it) put(it->first, it->second);
        }
    }

    // The cells col0 ..= col1 of one row into out, as operator() reads them.
    void read_row(uint64_t row, uint64_t col0, uint64_t col1, double* out) const {
        if (!reads_rows(sheetcore::CellRect{row, col0, row, col1})) {
            for (uint64_t col = col0; col <= col1; ++col) out[col - col0] = (*this)(row, col);
            return;
        }
        store_row(row, col0, col1, out);
        for (uint64_t col = col0; col <= col1; ++col)
            if (out[col - col0] == kFormulaCell) out[col - col0] = formula_cell(row, col);
    }

    // A formula cell's computed value as the scan reads it: a number as it
    // stands (the grid shows twelve significant digits of it; the sum
    // takes every one, as it does of the same number typed), anything else
    // by the text it shows.
    double formula_cell(uint64_t row, uint64_t col) const {
        if (const std::optional<double> x = computed_number(row, col)) return *x;
        const std::optional<double> x = parse_summary_number(table_.stored_value_text(row, col));
        return x ? *x : kNotANumber;
    }

private:
    std::optional<double> computed_number(uint64_t row, uint64_t col) const {
        const auto v = table_.content.cell_values->find(datatable::Cell{row, col});
        if (v == table_.content.cell_values->end() || !v->second.is_number()) return std::nullopt;
        const double x = v->second.as_number();
        return std::isfinite(x) ? x : kNotANumber;
    }

    double classify(uint64_t row, uint64_t col, std::string_view text) const {
        if (text.empty()) return kEmptyCell;
        if (text.front() == '=') return formula_cell(row, col);
        // A spilled cell holds what its formula computed.
        if (!spilled_.empty() && spilled_.count(datatable::Cell{row, col}))
            if (const std::optional<double> x = computed_number(row, col)) return *x;
        return sheetcore::text_number_reading(text);
    }

    const DataTable& table_;
    const sheetcore::CellStore& store_;
    const bool from_store_;
    const datatable::AnchorMap& spilled_;
};

// Sum, Avg and Count of cells added in the scan's order: only the cells
// that hold something count, and the count stops at kSummaryScanCap.
struct Tally {
    SelectionSummary s;
    double sum = 0;
    uint64_t numbers = 0;

    // False once the cap is passed: nothing after it counts.
    bool add(double cell) {
        if (cell == kEmptyCell) return true;
        if (s.count >= kSummaryScanCap) {
            s.capped = true;
            return false;
        }
        ++s.count;
        if (!std::isnan(cell)) {
            sum += cell;
            ++numbers;
        }
        return true;
    }
    // The cells of one row, left to right, as add() each; false once the
    // cap is passed. No cell before the cap can pass it, so those are
    // added without the test.
    bool add_row(const double* cells, size_t n) {
        size_t i = 0;
        while (i < n) {
            const uint64_t room = kSummaryScanCap - s.count;
            if (room == 0) {
                for (; i < n; ++i)
                    if (cells[i] != kEmptyCell) {
                        s.capped = true;
                        return false;
                    }
                return true;
            }
            const size_t stop = n - i > room ? i + static_cast<size_t>(room) : n;
            for (; i < stop; ++i) {
                const double cell = cells[i];
                if (cell == kEmptyCell) continue;
                ++s.count;
                if (!std::isnan(cell)) {
                    sum += cell;
                    ++numbers;
                }
            }
        }
        return true;
    }
    SelectionSummary done() {
        if (numbers > 0) {
            s.has_sum = s.has_avg = true;
            s.sum = sum;
            s.avg = sum / static_cast<double>(numbers);
        }
        return s;
    }
};

// The rectangle cut to the content, none when they do not meet.
std::optional<sheetcore::CellRect> within(sheetcore::CellRect r, uint64_t rows, uint64_t cols) {
    if (rows == 0 || cols == 0 || r.row0 >= rows || r.col0 >= cols) return std::nullopt;
    r.row1 = std::min(r.row1, rows - 1);
    r.col1 = std::min(r.col1, cols - 1);
    return r;
}

// Every cell of `r` the sheet shows, row by row (the rows a filter shows,
// in their order), handed to `cell(row, col)` until it returns false.
template <class F>
void visit_shown(const DataTable& table, const sheetcore::CellRect& r, F&& cell) {
    const auto visit_row = [&](uint64_t row) {
        for (uint64_t col = r.col0; col <= r.col1; ++col)
            if (!cell(row, col)) return false;
        return true;
    };
    const std::vector<uint64_t>& visible = table.view.visible_rows;
    if (table.filter.filter_enabled && !visible.empty()) {
        for (const uint64_t row : visible)
            if (row >= r.row0 && row <= r.row1 && !visit_row(row)) return;
        // Past its end the list goes on row by row: the rows below the
        // filter's range (a total under the table, say) show, and count.
        for (uint64_t row = std::max(r.row0, visible.back() + 1); row <= r.row1; ++row)
            if (!visit_row(row)) return;
    } else {
        for (uint64_t row = r.row0; row <= r.row1; ++row)
            if (!visit_row(row)) break;
    }
}

// Below this every sum of whole numbers whose magnitudes add up to less is
// exact in any order, so sums of parts add up to the very sum the scan's
// cell-by-cell order gives.
constexpr double kExactWholeSums = 4503599627370496.0;  // 2^52

// What a run of classified cells adds: filled and numeric cells, the sum
// of its numbers (in order) and of their magnitudes, whether every number
// is whole.
struct SummaryPart {
    uint64_t count = 0, numbers = 0;
    double sum = 0, magnitude = 0;
    bool whole = true;

    // Added in locals: the parts of several threads sit side by side, and
    // a write per cell into them would bounce their cache lines between
    // the threads.
    void add(const double* cells, size_t n) {
        uint64_t c = count, k = numbers;
        double t = sum, m = magnitude;
        bool w = whole;
        for (size_t i = 0; i < n; ++i) {
            const double cell = cells[i];
            if (cell == kEmptyCell) continue;
            ++c;
            if (std::isnan(cell)) continue;
            ++k;
            t += cell;
            m += std::fabs(cell);
            w = w && std::trunc(cell) == cell;
        }
        count = c, numbers = k, sum = t, magnitude = m, whole = w;
    }
};

// The rows the bulk scan classifies at once, in cells, and the cells one
// thread takes of them.
constexpr uint64_t kSummaryBlockCells = uint64_t{1} << 20;
constexpr uint64_t kSummarySliceCells = uint64_t{1} << 16;

// The scan of an unfiltered rectangle of a sheet whose cells come from its
// cell store: blocks of rows classified in parallel slices, straight from
// the rows' storage. While every number so far is whole and their
// magnitudes stay below kExactWholeSums, a block adds its slices' sums
// (each exact, so the total is the one the cell-by-cell order gives);
// else, and where the cap falls, its cells are added one by one in order.
SelectionSummary scan_rows_in_bulk(const CellReader& read, const sheetcore::CellRect& r) {
    const uint64_t width = r.col1 - r.col0 + 1;
    const uint64_t block_rows = std::max<uint64_t>(1, kSummaryBlockCells / width);
    const uint64_t slice_rows = std::max<uint64_t>(1, kSummarySliceCells / width);
    std::unique_ptr<double[]> cells;
    uint64_t cells_held = 0;
    Tally tally;
    bool exact = true;
    double magnitude = 0;
    // Adds a block's parts when their sums are exact and the cap is not
    // reached; false, adding nothing, otherwise.
    const auto take_exact = [&](const std::vector<SummaryPart>& parts) {
        SummaryPart block;
        for (const SummaryPart& part : parts) {
            block.count += part.count;
            block.numbers += part.numbers;
            block.sum += part.sum;
            block.magnitude += part.magnitude;
            block.whole = block.whole && part.whole;
        }
        if (!block.whole || magnitude + block.magnitude >= kExactWholeSums ||
            tally.s.count + block.count > kSummaryScanCap)
            return false;
        tally.s.count += block.count;
        tally.numbers += block.numbers;
        tally.sum += block.sum;
        magnitude += block.magnitude;
        return true;
    };
    for (uint64_t b0 = r.row0;; b0 += block_rows) {
        const uint64_t rows = std::min(block_rows, r.row1 - b0 + 1);
        const size_t slices = static_cast<size_t>((rows + slice_rows - 1) / slice_rows);
        // While the sums are exact, each slice adds its rows as it reads
        // them, one row's cells at a time and nothing kept: the usual
        // selection of whole numbers never writes (nor faults in) a block
        // of cells. The first formula cell or fraction stops every slice,
        // and the block is read again below.
        if (exact) {
            std::vector<SummaryPart> parts(slices);
            std::atomic<bool> stopped{false};
            summary_in_parallel(0, slices, 1, [&](size_t s) {
                const uint64_t first = s * slice_rows, last = std::min(rows, first + slice_rows);
                std::vector<double> row(static_cast<size_t>(width));
                SummaryPart& part = parts[s];
                for (uint64_t i = first; i < last; ++i) {
                    if (stopped.load(std::memory_order_relaxed)) return;
                    read.store_row(b0 + i, r.col0, r.col1, row.data());
                    if (std::find(row.begin(), row.end(), kFormulaCell) != row.end()) {
                        stopped.store(true, std::memory_order_relaxed);
                        return;
                    }
                    part.add(row.data(), row.size());
                    if (!part.whole) {
                        stopped.store(true, std::memory_order_relaxed);
                        return;
                    }
                }
            });
            if (!stopped.load() && take_exact(parts)) {
                if (rows == r.row1 - b0 + 1) break;
                continue;
            }
        }
        // Left unset: each slice writes its own rows, on its own thread.
        if (cells_held < rows * width) {
            cells_held = rows * width;
            cells = std::make_unique_for_overwrite<double[]>(cells_held);
        }
        std::vector<SummaryPart> parts(slices);
        std::vector<char> formulas(slices, 0);
        summary_in_parallel(0, slices, 1, [&](size_t s) {
            const uint64_t first = s * slice_rows, last = std::min(rows, first + slice_rows);
            double* out = cells.get() + first * width;
            for (uint64_t i = first; i < last; ++i) read.store_row(b0 + i, r.col0, r.col1, out + (i - first) * width);
            const size_t n = static_cast<size_t>((last - first) * width);
            formulas[s] = std::find(out, out + n, kFormulaCell) != out + n;
            if (!formulas[s]) parts[s].add(out, n);
        });
        // Formula cells read their values here, on the table's own thread.
        for (size_t s = 0; s < slices; ++s) {
            if (!formulas[s]) continue;
            const uint64_t first = s * slice_rows, last = std::min(rows, first + slice_rows);
            for (uint64_t i = first; i < last; ++i)
                for (uint64_t c = 0; c < width; ++c)
                    if (double& cell = cells[i * width + c]; cell == kFormulaCell)
                        cell = read.formula_cell(b0 + i, r.col0 + c);
            parts[s].add(cells.get() + first * width, static_cast<size_t>((last - first) * width));
        }
        if (!exact || !take_exact(parts)) {
            exact = false;
            for (uint64_t i = 0; i < rows; ++i)
                if (!tally.add_row(cells.get() + i * width, static_cast<size_t>(width))) return tally.done();
        }
        if (rows == r.row1 - b0 + 1) break;
    }
    return tally.done();
}

// `r` already cut to the content.
SelectionSummary scan_within(const DataTable& table, const sheetcore::CellRect& r) {
    const CellReader read(table);
    const bool filtered = table.filter.filter_enabled && !table.view.visible_rows.empty();
    if (!filtered && r.col1 - r.col0 < kSummaryBlockCells && read.reads_rows(r)) return scan_rows_in_bulk(read, r);
    Tally tally;
    visit_shown(table, r, [&](uint64_t row, uint64_t col) { return tally.add(read(row, col)); });
    return tally.done();
}

SelectionSummary scan(const DataTable& table, const sheetcore::CellRect& r) {
    // A sheet whose cells all come from its cell store is cut to the texts'
    // kept extent (past it every cell is empty), without a walk over them.
    const std::optional<uint64_t>& text_rows = table.content.text_rows_extent;
    const std::optional<uint64_t>& text_cols = table.content.text_cols_extent;
    if (text_rows && text_cols && CellReader(table).store_alone()) {
        const std::optional<sheetcore::CellRect> cut = within(r, *text_rows, *text_cols);
        return cut ? scan_within(table, *cut) : SelectionSummary{};
    }
    const auto [rows, cols] = content_extent(table);
    const std::optional<sheetcore::CellRect> cut = within(r, rows, cols);
    return cut ? scan_within(table, *cut) : SelectionSummary{};
}

uint64_t area(const sheetcore::CellRect& r) { return (r.row1 - r.row0 + 1) * (r.col1 - r.col0 + 1); }

// The scan over the cells `kept` classified, classifying those of `r` it
// does not hold yet: kept grows to the rectangle around both when that
// adds no more than the new rectangle would, else it moves to `r`; a
// rectangle of more than kSummaryCellsKept cells is scanned as it is.
// Chunk `i` of `now` is the held one's: both empty, or the same first
// entry (a write into a held chunk copies it first).
template <class Map>
bool same_chunk(const Map& held, const Map& now, size_t i) {
    const auto first = now.begin(i), last = now.end(i);
    const auto before = held.begin(i), before_end = held.end(i);
    return first == last ? before == before_end : before != before_end && &*before == &*first;
}

std::pair<uint64_t, uint64_t> chunk_extent(const datatable::CellTextMap& texts, size_t i) {
    uint64_t rows = 0, cols = 0;
    for (auto it = texts.begin(i), end = texts.end(i); it != end; ++it) {
        rows = std::max(rows, it->first.row + 1);
        cols = std::max(cols, it->first.col + 1);
    }
    return {rows, cols};
}

// The sheet's own extent of its texts, where it keeps one: past it every
// cell is empty (it may reach further than the last text, never less).
std::optional<std::pair<uint64_t, uint64_t>> kept_text_extent(const DataTable& table) {
    const std::optional<uint64_t>& rows = table.content.text_rows_extent;
    const std::optional<uint64_t>& cols = table.content.text_cols_extent;
    if (!rows || !cols) return std::nullopt;
    return std::pair{*rows, *cols};
}

// The extent of the kept cells: the spilled cells' and the texts', from
// the sheet's kept extent when the chunks' own were not walked.
void settle_extent(SummaryCache::ClassifiedCells& kept, const DataTable& table) {
    kept.extent_rows = kept.spill_rows;
    kept.extent_cols = kept.spill_cols;
    if (kept.chunk_extents.empty()) {
        if (const auto texts = kept_text_extent(table)) {
            kept.extent_rows = std::max(kept.extent_rows, texts->first);
            kept.extent_cols = std::max(kept.extent_cols, texts->second);
        }
        return;
    }
    for (const auto& [rows, cols] : kept.chunk_extents) {
        kept.extent_rows = std::max(kept.extent_rows, rows);
        kept.extent_cols = std::max(kept.extent_cols, cols);
    }
}

// Everything read afresh: no cell kept, the extent found again.
void classify_afresh(const DataTable& table, SummaryCache::ClassifiedCells& kept, const SummaryCache::ContentKey& key) {
    kept = SummaryCache::ClassifiedCells{};
    kept.key = key;
    kept.change_counter = table.content.change_counter;
    kept.values_generation = table.content.values_generation;
    if (!key.from_store) {
        std::tie(kept.extent_rows, kept.extent_cols) = content_extent(table);
        return;
    }
    kept.texts = table.content.cell_texts;
    kept.values = table.content.cell_values;
    kept.spills = table.spill.spill_anchors;
    for (const auto& [cell, anchor] : *kept.spills) {
        kept.spill_rows = std::max(kept.spill_rows, cell.row + 1);
        kept.spill_cols = std::max(kept.spill_cols, cell.col + 1);
    }
    // Without the sheet's kept extent, each chunk's is found (the chunks
    // walked on several threads at once) and kept for the edits that
    // follow: a walk over every text, tens of milliseconds for millions.
    if (!kept_text_extent(table)) {
        const datatable::CellTextMap& texts = *kept.texts;
        kept.chunk_extents.resize(texts.bucket_count());
        summary_in_parallel(0, texts.bucket_count(), 16,
                            [&](size_t i) { kept.chunk_extents[i] = chunk_extent(texts, i); });
    }
    settle_extent(kept, table);
}

// Follows an edit: the cells of the text and value chunks written since
// the held maps are classified again. False when too much moved for that
// to pay (the caller classifies afresh).
bool follow_edits(const DataTable& table, SummaryCache::ClassifiedCells& kept) {
    if (!table.content.cell_texts || !table.content.cell_values || !kept.texts || !kept.values) return false;
    // Kept without its chunks' extents, the cells follow the sheet's kept
    // extent, or are classified afresh once it is gone.
    if (kept.chunk_extents.empty() && !kept_text_extent(table)) return false;
    const datatable::CellTextMap& texts = *table.content.cell_texts;
    const datatable::CellValueMap& values = *table.content.cell_values;
    const size_t chunks = texts.bucket_count();
    std::vector<size_t> texts_moved, values_moved;
    for (size_t i = 0; i < chunks; ++i) {
        if (!same_chunk(*kept.texts, texts, i)) texts_moved.push_back(i);
        if (!same_chunk(*kept.values, values, i)) values_moved.push_back(i);
    }
    if (texts_moved.size() + values_moved.size() > chunks / 8) return false;
    std::vector<datatable::Cell> cells;
    for (const size_t i : texts_moved) {
        for (auto it = kept.texts->begin(i), end = kept.texts->end(i); it != end; ++it) cells.push_back(it->first);
        for (auto it = texts.begin(i), end = texts.end(i); it != end; ++it) cells.push_back(it->first);
        if (!kept.chunk_extents.empty()) kept.chunk_extents[i] = chunk_extent(texts, i);
    }
    for (const size_t i : values_moved) {
        for (auto it = kept.values->begin(i), end = kept.values->end(i); it != end; ++it) cells.push_back(it->first);
        for (auto it = values.begin(i), end = values.end(i); it != end; ++it) cells.push_back(it->first);
    }
    const CellReader read(table);
    for (const datatable::Cell& c : cells)
        if (kept.rows > 0 && c.row >= kept.row0 && c.row < kept.row0 + kept.rows && c.col >= kept.col0 &&
            c.col < kept.col0 + kept.cols)
        {
            kept.cells[(c.row - kept.row0) * kept.cols + (c.col - kept.col0)] = read(c.row, c.col);
            if (c.row - kept.row0 < kept.row_tallies.size()) kept.row_tallies[c.row - kept.row0].known = false;
        }
    settle_extent(kept, table);
    kept.texts = table.content.cell_texts;
    kept.values = table.content.cell_values;
    kept.change_counter = table.content.change_counter;
    kept.values_generation = table.content.values_generation;
    return true;
}

// The summary of `r`, as wide as the kept cells, from the kept rows' own
// tallies: none when some number on its rows is not whole, the magnitudes
// reach kExactWholeSums, or the cap would stop the scan (the caller adds
// the cells in order then).
std::optional<SelectionSummary> whole_rows_sum(SummaryCache::ClassifiedCells& kept, const sheetcore::CellRect& r) {
    if (r.col0 != kept.col0 || r.col1 + 1 != kept.col0 + kept.cols) return std::nullopt;
    if (kept.row_tallies.size() != kept.rows) kept.row_tallies.assign(kept.rows, {});
    // The rows not tallied yet, on several threads at once: each row's
    // tally is its own.
    const uint64_t grain = std::max<uint64_t>(1, kSummarySliceCells / std::max<uint64_t>(kept.cols, 1));
    summary_in_parallel(r.row0, r.row1 + 1, grain, [&](uint64_t row) {
        SummaryCache::ClassifiedCells::RowTally& t = kept.row_tallies[row - kept.row0];
        if (t.known) return;
        SummaryPart part;
        part.add(kept.cells.get() + (row - kept.row0) * kept.cols, static_cast<size_t>(kept.cols));
        t = {part.count, part.numbers, part.sum, part.magnitude, part.whole, true};
    });
    uint64_t count = 0, numbers = 0;
    double sum = 0, magnitude = 0;
    for (uint64_t row = r.row0; row <= r.row1; ++row) {
        const SummaryCache::ClassifiedCells::RowTally& t = kept.row_tallies[row - kept.row0];
        if (!t.whole) return std::nullopt;
        count += t.count;
        numbers += t.numbers;
        sum += t.sum;
        magnitude += t.magnitude;
        if (magnitude >= kExactWholeSums || count > kSummaryScanCap) return std::nullopt;
    }
    Tally tally;
    tally.s.count = count;
    tally.sum = sum;
    tally.numbers = numbers;
    return tally.done();
}

SelectionSummary scan_kept(const DataTable& table, const sheetcore::CellRect& r, SummaryCache::ClassifiedCells& kept,
                           const SummaryCache::ContentKey& key) {
    if (kept.key != key) {
        classify_afresh(table, kept, key);
    } else if (kept.change_counter != table.content.change_counter ||
               kept.values_generation != table.content.values_generation || kept.texts != table.content.cell_texts ||
               kept.values != table.content.cell_values) {
        if (!key.from_store || !follow_edits(table, kept)) classify_afresh(table, kept, key);
    }
    const std::optional<sheetcore::CellRect> cut = within(r, kept.extent_rows, kept.extent_cols);
    if (!cut) return SelectionSummary{};
    const uint64_t h = cut->row1 - cut->row0 + 1, w = cut->col1 - cut->col0 + 1;
    if (h > kSummaryCellsKept || w > kSummaryCellsKept || h * w > kSummaryCellsKept) return scan_within(table, *cut);
    const bool held = kept.rows > 0 && cut->row0 >= kept.row0 && cut->row1 < kept.row0 + kept.rows &&
                      cut->col0 >= kept.col0 && cut->col1 < kept.col0 + kept.cols;
    if (!held) {
        sheetcore::CellRect next = *cut;
        if (kept.rows > 0) {
            const sheetcore::CellRect old{kept.row0, kept.col0, kept.row0 + kept.rows - 1, kept.col0 + kept.cols - 1};
            const sheetcore::CellRect both{std::min(old.row0, cut->row0), std::min(old.col0, cut->col0),
                                           std::max(old.row1, cut->row1), std::max(old.col1, cut->col1)};
            const uint64_t bh = both.row1 - both.row0 + 1, bw = both.col1 - both.col0 + 1;
            if (bh <= kSummaryCellsKept && bw <= kSummaryCellsKept && bh * bw <= kSummaryCellsKept &&
                bh * bw <= area(old) + h * w)
                next = both;
        }
        const uint64_t rows = next.row1 - next.row0 + 1, cols = next.col1 - next.col0 + 1;
        // Left unset: every cell of every row is written below, the new
        // rows' and the copied ones' on several threads, so that their pages
        // are first touched there too.
        std::unique_ptr<double[]> cells = std::make_unique_for_overwrite<double[]>(rows * cols);
        const CellReader read(table);
        // The kept cells are copied only into a rectangle that holds all
        // their columns; otherwise every row is read afresh.
        const bool keeps_old = kept.rows > 0 && next.col0 <= kept.col0 && kept.col0 + kept.cols - 1 <= next.col1;
        const auto old_row = [&](uint64_t row) {
            return keeps_old && row >= kept.row0 && row < kept.row0 + kept.rows;
        };
        // The rows new to the kept cells read from the cell store's rows,
        // and the kept columns of the others copied, on several threads at
        // once; formula cells and the columns beside the kept ones below,
        // on this one.
        const bool bulk = read.reads_rows(next) && cols < kSummaryBlockCells;
        std::vector<char> formulas(rows, 0);
        const uint64_t grain = std::max<uint64_t>(1, kSummarySliceCells / cols);
        summary_in_parallel(next.row0, next.row1 + 1, grain, [&](uint64_t row) {
            double* out = cells.get() + (row - next.row0) * cols;
            if (old_row(row)) {
                std::copy_n(kept.cells.get() + (row - kept.row0) * kept.cols, kept.cols, out + (kept.col0 - next.col0));
            } else if (bulk) {
                read.store_row(row, next.col0, next.col1, out);
                formulas[row - next.row0] = std::find(out, out + cols, kFormulaCell) != out + cols;
            }
        });
        for (uint64_t row = next.row0; row <= next.row1; ++row) {
            double* out = cells.get() + (row - next.row0) * cols;
            if (!old_row(row)) {
                if (!bulk) read.read_row(row, next.col0, next.col1, out);
                else if (formulas[row - next.row0])
                    for (uint64_t c = 0; c < cols; ++c)
                        if (out[c] == kFormulaCell) out[c] = read.formula_cell(row, next.col0 + c);
                continue;
            }
            const uint64_t kept_end = kept.col0 + kept.cols;
            if (next.col0 < kept.col0) read.read_row(row, next.col0, kept.col0 - 1, out);
            if (next.col1 >= kept_end) read.read_row(row, kept_end, next.col1, out + (kept_end - next.col0));
        }
        kept.cells = std::move(cells);
        kept.row_tallies.clear();
        kept.row0 = next.row0;
        kept.col0 = next.col0;
        kept.rows = rows;
        kept.cols = cols;
    }
    Tally tally;
    if (table.filter.filter_enabled && !table.view.visible_rows.empty()) {
        visit_shown(table, *cut, [&](uint64_t row, uint64_t col) {
            return tally.add(kept.cells[(row - kept.row0) * kept.cols + (col - kept.col0)]);
        });
        return tally.done();
    }
    if (std::optional<SelectionSummary> whole = whole_rows_sum(kept, *cut)) return *whole;
    // Every row of the rectangle in order, as visit_shown walks them.
    const size_t width = static_cast<size_t>(cut->col1 - cut->col0 + 1);
    for (uint64_t row = cut->row0; row <= cut->row1; ++row)
        if (!tally.add_row(kept.cells.get() + (row - kept.row0) * kept.cols + (cut->col0 - kept.col0), width)) break;
    return tally.done();
}

// The most columns of a Data View selection SQL sums, one statement each.
constexpr uint64_t kSummarySqlColumns = 64;

// Three aggregates of each selected Data View column over the data rows
// the rectangle shows, in the order the sheet shows them; none when the
// sheet or the selection is not one for SQL, or SQL cannot answer.
std::optional<SelectionSummary> pushdown(const DataTable& table, const sheetcore::CellRect& r) {
    if (!table.is_data_view() || r.col1 - r.col0 >= kSummarySqlColumns) return std::nullopt;
    // A Data View filters in its query: its grid rows are the records the
    // filter keeps, which SQL sums as they stand (the scan would see the
    // loaded window alone). Rows hidden besides are the scan's to skip.
    if (table.filter.filter_enabled && !table.view.visible_rows.empty()) return std::nullopt;
    for (const auto& entry : *table.content.cell_texts) {
        const datatable::Cell& c = entry.first;
        if (c.row >= r.row0 && c.row <= r.row1 && c.col >= r.col0 && c.col <= r.col1) return std::nullopt;
    }
    datatable::LazySource& source = *table.data.dataset->lazy_source;
    const uint64_t first = r.row0 > 0 ? r.row0 - 1 : 0, last = r.row1 > 0 ? r.row1 - 1 : 0;
    // One statement reads the three. A formula typed right of the data is
    // a column DuckDB computes for every record: summed there too, not
    // over the rows the window happens to hold.
    const datatable::DerivedColumns& derived = *table.data.derived_columns;
    const auto summarize_one = [&](uint64_t col) -> std::optional<datatable::ColumnSummary> {
        std::optional<datatable::ColumnSummary> column;
        if (const auto d = derived.find(col); col >= source.column_count() && d != derived.end())
            column = datatable::summarize_derived_column(source, d->second.sql, first, last);
        else
            column = datatable::summarize_column(source, col, first, last);
        if (!column || column->sum.starts_with("#") || column->count_a.starts_with("#")) return std::nullopt;
        return column;
    };
    if (r.col0 == r.col1) {
        const std::optional<datatable::ColumnSummary> column = summarize_one(r.col0);
        if (!column) return std::nullopt;
        SelectionSummary s = selection_summary_from_sql(column->sum, column->avg, column->count_a);
        // The column's sums read its numbers only: a column without a number
        // (AVG over none) shows its Count alone, as the scan of text cells does.
        if (!s.has_avg) s.has_sum = false;
        return s;
    }
    // Several columns: each column's figures, added up. Every column must
    // answer, or the scan takes the whole selection.
    SelectionSummary s;
    double sum = 0;
    uint64_t numbers = 0;
    for (uint64_t col = r.col0; col <= r.col1; ++col) {
        const std::optional<datatable::ColumnSummary> column = summarize_one(col);
        if (!column) return std::nullopt;
        const SelectionSummary part = selection_summary_from_sql(column->sum, column->avg, column->count_a);
        s.count = part.count > std::numeric_limits<uint64_t>::max() - s.count ? std::numeric_limits<uint64_t>::max()
                                                                              : s.count + part.count;
        if (column->numbers == 0) continue;
        if (!part.has_sum) return std::nullopt;
        sum += part.sum;
        numbers += column->numbers;
    }
    if (numbers > 0) {
        s.has_sum = s.has_avg = true;
        s.sum = sum;
        s.avg = sum / static_cast<double>(numbers);
    }
    return s;
}

// The summary of a rectangle a pivot's block reaches: the cells as the
// scan reads them, an empty one inside a block as the pivot shows it (its
// numbers whole, its labels and headers as texts); none when no block
// meets the rectangle.
std::optional<SelectionSummary> pivot_tally(const DataTable& table, const sheetcore::CellRect& r) {
    // Whether a block meets the rectangle is asked first: the content's
    // extent is a walk over every typed cell, which a sheet without a
    // pivot in the selection need not pay on every frame.
    bool meets = false;
    uint64_t rows = 0, cols = 0;
    for (const datatable::EmbeddedPivot& p : table.view.embedded_pivots) {
        if (p.output_rows == 0 || p.output_cols == 0) continue;
        const uint64_t last_row = p.anchor_row + p.output_rows - 1, last_col = p.anchor_col + p.output_cols - 1;
        meets = meets || (p.anchor_row <= r.row1 && r.row0 <= last_row && p.anchor_col <= r.col1 && r.col0 <= last_col);
        rows = std::max(rows, last_row + 1);
        cols = std::max(cols, last_col + 1);
    }
    if (!meets) return std::nullopt;
    const auto [content_rows, content_cols] = content_extent(table);
    rows = std::max(rows, content_rows);
    cols = std::max(cols, content_cols);
    const std::optional<sheetcore::CellRect> cut = within(r, rows, cols);
    if (!cut) return SelectionSummary{};
    const CellReader read(table);
    Tally tally;
    visit_shown(table, *cut, [&](uint64_t row, uint64_t col) {
        double cell = read(row, col);
        if (cell == kEmptyCell)
            if (const auto shown = datatable::pivot_cell_shown(table.view.embedded_pivots, row, col)) {
                if (shown->number) cell = *shown->number;
                else if (!shown->text.empty()) cell = kNotANumber;
            }
        return tally.add(cell);
    });
    return tally.done();
}

std::optional<double> finite_number(const std::optional<std::string>& text) {
    if (!text || text->empty() || *text == "#NUM!") return std::nullopt;
    return parse_summary_number(*text);
}

}  // namespace

std::optional<double> parse_summary_number(std::string_view text) { return sheetcore::parse_plain_number(text); }

namespace {

// The summary of a selection of several ranges (those added by Shift+F8,
// then the cursor's): each selected cell once, the ranges in the order
// they were added, a cell an earlier range holds skipped; none when they
// cover a single cell together.
std::optional<SelectionSummary> ranges_tally(const DataTable& table, const std::vector<sheetcore::CellRect>& rects) {
    const auto holds = [](const sheetcore::CellRect& r, uint64_t row, uint64_t col) {
        return row >= r.row0 && row <= r.row1 && col >= r.col0 && col <= r.col1;
    };
    std::optional<std::pair<uint64_t, uint64_t>> only;
    bool several = false;
    for (const sheetcore::CellRect& r : rects) {
        if (r.row0 != r.row1 || r.col0 != r.col1 || (only && *only != std::pair{r.row0, r.col0})) several = true;
        only = std::pair{r.row0, r.col0};
    }
    if (!several) return std::nullopt;
    auto [rows, cols] = content_extent(table);
    for (const datatable::EmbeddedPivot& p : table.view.embedded_pivots) {
        if (p.output_rows == 0 || p.output_cols == 0) continue;
        rows = std::max(rows, p.anchor_row + p.output_rows);
        cols = std::max(cols, p.anchor_col + p.output_cols);
    }
    const CellReader read(table);
    Tally tally;
    bool going = true;
    for (size_t i = 0; i < rects.size() && going; ++i) {
        const std::optional<sheetcore::CellRect> cut = within(rects[i], rows, cols);
        if (!cut) continue;
        visit_shown(table, *cut, [&](uint64_t row, uint64_t col) {
            for (size_t j = 0; j < i; ++j)
                if (holds(rects[j], row, col)) return true;
            double cell = read(row, col);
            if (cell == kEmptyCell)
                if (const auto shown = datatable::pivot_cell_shown(table.view.embedded_pivots, row, col)) {
                    if (shown->number) cell = *shown->number;
                    else if (!shown->text.empty()) cell = kNotANumber;
                }
            going = tally.add(cell);
            return going;
        });
    }
    return tally.done();
}

// The summary with `scan_with(rect)` for a selection the scan answers.
template <class Scan>
std::optional<SelectionSummary> summarize(const DataTable& table, Scan&& scan_with) {
    if (!table.view.cursor) return std::nullopt;
    if (!table.view.extra_ranges.empty())
        return ranges_tally(table, datatable::formatted_selection_rects(table.view, *table.format.merges));
    const std::optional<sheetcore::CellRect> rect = datatable::grown_selection_rect(table.view, *table.format.merges);
    if (!rect || (rect->row0 == rect->row1 && rect->col0 == rect->col1)) return std::nullopt;
    // A selection that is one merged cell is one cell to the user too.
    if (const std::optional<sheetcore::MergeRange> m = table.format.merges->merge_at(rect->row0, rect->col0))
        if (m->row == rect->row0 && m->col == rect->col0 && m->last_row() == rect->row1 && m->last_col() == rect->col1)
            return std::nullopt;
    if (std::optional<SelectionSummary> s = pushdown(table, *rect)) return s;
    if (std::optional<SelectionSummary> s = pivot_tally(table, *rect)) return s;
    return scan_with(*rect);
}

}  // namespace

std::optional<SelectionSummary> compute_selection_summary(const DataTable& table) {
    return summarize(table, [&](const sheetcore::CellRect& r) { return scan(table, r); });
}

std::string format_summary_number(double x) {
    if (!std::isfinite(x)) return "\u2014";
    const bool negative = x < 0;
    const double ax = std::fabs(x);
    if (x == std::trunc(x) && ax < 1e15) {
        const uint64_t n = static_cast<uint64_t>(ax);
        return (negative && n != 0 ? "-" : "") + grouped(n);
    }
    if (ax >= 1000) return (negative ? "-" : "") + summary_digits(ax);
    std::string text = fmt::format("{:.4f}", x);
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
    // A value that rounds to nothing is 0, whatever its sign.
    if (text == "-0") return "0";
    return text;
}

std::string selection_summary_text(const SelectionSummary& s) {
    std::string out;
    if (s.has_sum) out += "Sum " + format_summary_number(s.sum) + " \u00b7 ";
    if (s.has_avg) out += "Avg " + format_summary_number(s.avg) + " \u00b7 ";
    out += s.capped ? "Count \u2265" : "Count ";
    out += grouped(s.count);
    return out;
}

SelectionSummary selection_summary_from_sql(const std::optional<std::string>& sum, const std::optional<std::string>& avg,
                                            const std::optional<std::string>& count) {
    SelectionSummary s;
    if (const std::optional<double> x = finite_number(sum)) s.has_sum = true, s.sum = *x;
    if (const std::optional<double> x = finite_number(avg)) s.has_avg = true, s.avg = *x;
    if (const std::optional<double> n = count ? parse_summary_number(*count) : std::nullopt) {
        if (*n >= 18446744073709551615.0) s.count = std::numeric_limits<uint64_t>::max();
        else if (*n > 0) s.count = static_cast<uint64_t>(*n);
    }
    return s;
}

std::string relative_day_phrase(int64_t d) {
    if (d == 0) return "today";
    if (d == -1) return "yesterday";
    if (d == 1) return "tomorrow";
    if (d >= 2 && d <= 6) return fmt::format("in {} days", d);
    if (d >= -6 && d <= -2) return fmt::format("{} days ago", -d);
    if (d >= 7 && d <= 13) return "in 1 week";
    if (d >= 14 && d <= 30) return fmt::format("in {} weeks", d / 7);
    if (d >= -13 && d <= -7) return "1 week ago";
    if (d >= -30 && d <= -14) return fmt::format("{} weeks ago", -d / 7);
    if (d >= 31 && d <= 365) return fmt::format("in {} months", d / 30);
    if (d >= -365 && d <= -31) return fmt::format("{} months ago", -d / 30);
    if (d >= 366) return fmt::format("in {} years", d / 365);
    return fmt::format("{} years ago", -d / 365);
}

std::optional<std::string> describe_date_text(std::string_view text, int64_t today) {
    text = platform::trim_ascii(text);
    if (text.empty()) return std::nullopt;
    if (const auto day = sheetcore::parse_iso_date(text))
        return "Date " + sheetcore::format_date(*day) + " \u00b7 " + relative_day_phrase(int64_t(*day) - today);
    if (const auto seconds = sheetcore::parse_datetime_text(text)) {
        const std::optional<sheetcore::NaiveDateTime> dt = sheetcore::datetime_from_seconds(*seconds);
        if (!dt) return std::nullopt;
        const uint32_t s = dt->seconds;
        return fmt::format("Timestamp {} {:02}:{:02}:{:02} UTC", sheetcore::format_date(sheetcore::days_since_epoch(dt->date)),
                           s / 3600, s / 60 % 60, s % 60);
    }
    return std::nullopt;
}

std::optional<std::string> describe_cell_date(const DataTable& table, int64_t today) {
    if (!table.view.cursor) return std::nullopt;
    const uint64_t row = table.view.cursor->row, col = table.view.cursor->col;
    std::string text = table.cell_input_text(row, col);
    // A formula is described by the value it computed, the one the grid
    // shows, as the summary adds it.
    if (text.starts_with('=')) text = table.stored_value_text(row, col);
    return describe_date_text(text, today);
}

int64_t local_today() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::optional<sheetcore::CivilDate> date =
        sheetcore::make_date(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return date ? sheetcore::days_since_epoch(*date) : 0;
}

SummaryCache::Key SummaryCache::key_of(uint64_t sheet_id, const DataTable& t) {
    Key k;
    k.sheet_id = sheet_id;
    k.cursor = t.view.cursor;
    k.anchor = t.view.selection_anchor;
    k.change_counter = t.content.change_counter;
    k.window_generation = t.data.window_generation;
    k.values_generation = t.content.values_generation;
    k.texts = t.content.cell_texts.get();
    k.values = t.content.cell_values.get();
    k.merges = t.format.merges.get();
    k.dataset = t.data.dataset.get();
    k.derived = t.data.derived_columns.get();
    k.filter = t.filter.filter_enabled;
    if (k.filter) {
        // FNV-1a over the visible rows: a filter change rebuilds them.
        uint64_t h = 1469598103934665603ull ^ t.view.visible_rows.size();
        for (const uint64_t row : t.view.visible_rows) h = (h ^ row) * 1099511628211ull;
        k.visible_rows_hash = h;
    }
    k.extra_ranges = t.view.extra_ranges;
    for (const datatable::EmbeddedPivot& p : t.view.embedded_pivots) k.pivots.emplace_back(p.anchor_row, p.anchor_col, p.state);
    return k;
}

const std::optional<SelectionSummary>& SummaryCache::get(uint64_t sheet_id, const DataTable& table) {
    Key k = key_of(sheet_id, table);
    if (!key_ || !(*key_ == k)) {
        const ContentKey content{sheet_id,
                                 table.data.window_generation,
                                 table.view.used_rows,
                                 table.view.used_cols,
                                 table.content.cell_store.get(),
                                 table.spill.spill_anchors.get(),
                                 table.data.dataset.get(),
                                 table.data.derived_columns.get(),
                                 !table.data.dataset && table.data.derived_columns->empty()};
        bool scanned = false;
        summary_ = summarize(table, [&](const sheetcore::CellRect& r) {
            scanned = true;
            return scan_kept(table, r, classified_, content);
        });
        // Nothing scanned (one cell, a Data View's column): the cells and
        // the maps they were read from are let go, so that no write copies
        // a chunk for them and a closed sheet's maps are not kept alive.
        if (!scanned) classified_ = ClassifiedCells{};
        key_ = std::move(k);
    }
    return summary_;
}

}  // namespace vantorix
