// The array-valued functions: reading ranges as text grids, the row
// operations and the dispatch of a recognised call to its procedure.
#include "datatable/editing/array_functions.h"

#include "datatable/data_table.h"
#include "datatable/editing/array_arith.h"
#include "datatable/editing/array_recognizer.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/grid_samples.h"
#include "datatable/editing/array_functions_detail.h"
#include "datatable/editing/range_refs.h"
#include "datatable/recalc/eval_snapshot.h"
#include "formula/parser.h"
#include "sheetcore/ascii.h"
#include "sheetcore/decimal_text.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <unordered_map>

namespace datatable {

namespace {

// Rows of a range from which reading it is split over the worker pool.
constexpr size_t array_functions_kParallelRead = 16384;


// Rows × columns of a rectangle, none beyond `limit`.
std::optional<uint64_t> rect_cells(const CellRange& r, uint64_t limit) {
    const uint64_t rows = r.row1 - r.row0;
    const uint64_t cols = r.col1 - r.col0;
    if (rows >= limit || cols >= limit) return std::nullopt;
    const uint64_t n = (rows + 1) * (cols + 1);
    return n > limit ? std::nullopt : std::optional<uint64_t>(n);
}

// The key of one text under the sort order: its class (0 a number, 1 NaN,
// 2 any other text) and its number.
struct SortKeyText {
    uint8_t cls = 2;
    double number = 0.0;
    std::string_view text;
};

SortKeyText sort_key_of(std::string_view t) {
    SortKeyText k;
    k.text = t;
    if (auto n = sheetcore::parse_decimal(t)) {
        k.cls = std::isnan(*n) ? 1 : 0;
        k.number = *n;
    }
    return k;
}

int compare_keys(const SortKeyText& a, const SortKeyText& b) {
    if (a.cls != b.cls) return a.cls < b.cls ? -1 : 1;
    if (a.cls == 0) return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
    if (a.cls == 1) return 0;
    const int c = a.text.compare(b.text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// Orders row numbers by precomputed keys, stably.
std::vector<size_t> stable_order(size_t n, const std::vector<std::vector<SortKeyText>>& keys,
                                 const std::vector<int32_t>& orders) {
    std::vector<size_t> idx(n);
    std::iota(idx.begin(), idx.end(), size_t{0});
    std::stable_sort(idx.begin(), idx.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = compare_keys(keys[k][a], keys[k][b]);
            if (orders[k] < 0) c = -c;
            if (c != 0) return c < 0;
        }
        return false;
    });
    return idx;
}

TextGrid permuted(TextGrid& rows, const std::vector<size_t>& order) {
    TextGrid out;
    out.reserve(rows.size());
    for (size_t i : order) out.push_back(std::move(rows[i]));
    return out;
}

// A row's hash from its texts' hashes, mixed so that its low bits spread
// over a table of any power-of-two size.
uint64_t row_hash(const std::vector<std::string>& row) {
    uint64_t h = row.size();
    for (const std::string& t : row) h = (h ^ std::hash<std::string>{}(t)) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 32);
}

// The positions of the rows UNIQUE keeps, in the order of their first
// appearance: every distinct row once, or with `exactly_once` only the rows
// that appear once.
//
// The rows are grouped by their 64-bit hashes first, all steps side by side
// where the rows are many: the hashes are made, the rows are sorted by the
// hash's top bits into parts small enough for the cache (in row order within
// each part), each part finds every row's first equal in a table of its
// own, and then each row is compared with that first row. Should two
// different rows share a hash, the grouping runs again comparing the rows
// themselves.
std::vector<size_t> unique_row_positions(const TextGrid& rows, bool exactly_once) {
    const size_t n = rows.size();
    if (n == 0) return {};
    const bool parallel = n >= array_functions_kParallelRead;
    const auto for_each = [&](size_t count, size_t grain, auto&& body) {
        if (!parallel) return body(size_t{0}, count);
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, count, grain),
                              [&](const tbb::blocked_range<size_t>& r) { body(r.begin(), r.end()); });
        });
    };
    std::vector<uint64_t> hashes(n);
    for_each(n, 16384, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) hashes[i] = row_hash(rows[i]);
    });

    // The parts: rows sorted by the hash's top bits, stably.
    const unsigned part_bits = std::min(10u, static_cast<unsigned>(std::bit_width(n / 4096 + 1)));
    const size_t parts = size_t{1} << part_bits;
    const auto part_of = [&](size_t i) { return part_bits == 0 ? size_t{0} : hashes[i] >> (64 - part_bits); };
    std::vector<size_t> part_begin(parts + 1, 0);
    for (size_t i = 0; i < n; ++i) ++part_begin[part_of(i) + 1];
    for (size_t p = 0; p < parts; ++p) part_begin[p + 1] += part_begin[p];
    std::vector<size_t> order(n);
    {
        std::vector<size_t> head(part_begin.begin(), part_begin.end() - 1);
        for (size_t i = 0; i < n; ++i) order[head[part_of(i)]++] = i;
    }

    // first_of[i]: the first row equal to row i (by hash, or by the rows
    // themselves); count_at[f]: how many rows have f as their first.
    std::vector<size_t> first_of(n);
    std::vector<size_t> count_at(n, 0);
    const auto group_parts = [&](bool compare_rows) {
        for_each(parts, 1, [&](size_t p0, size_t p1) {
            std::vector<size_t> places;
            for (size_t p = p0; p < p1; ++p) {
                const size_t size = part_begin[p + 1] - part_begin[p];
                if (size == 0) continue;
                const size_t capacity = std::bit_ceil(size * 2);
                const size_t mask = capacity - 1;
                // A place holds 1 + the first row of a group (0: empty).
                places.assign(capacity, 0);
                for (size_t k = part_begin[p]; k < part_begin[p + 1]; ++k) {
                    const size_t i = order[k];
                    for (size_t at = hashes[i] & mask;; at = (at + 1) & mask) {
                        const size_t held = places[at];
                        if (held == 0) {
                            places[at] = i + 1;
                            first_of[i] = i;
                            count_at[i] = 1;
                            break;
                        }
                        const size_t f = held - 1;
                        if (hashes[f] == hashes[i] && (!compare_rows || rows[f] == rows[i])) {
                            first_of[i] = f;
                            ++count_at[f];
                            break;
                        }
                    }
                }
            }
        });
    };
    group_parts(false);
    std::atomic<bool> collision{false};
    for_each(n, 16384, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end && !collision.load(std::memory_order_relaxed); ++i) {
            if (first_of[i] != i && rows[first_of[i]] != rows[i]) collision.store(true, std::memory_order_relaxed);
        }
    });
    if (collision.load()) group_parts(true);

    std::vector<size_t> kept;
    for (size_t i = 0; i < n; ++i) {
        if (first_of[i] == i && (!exactly_once || count_at[i] == 1)) kept.push_back(i);
    }
    return kept;
}

bool truthy(const sheetcore::Value& v) {
    if (v.is_bool()) return v.as_bool();
    if (v.is_number()) return v.as_number() != 0.0;  // NaN is true
    return false;
}

// An argument written as a text literal ("none", "say ""no""") is the text
// it spells: the enclosing quotes dropped, each doubled quote one, and for a
// block's cell (`in` spills its texts) written so that it reads as that text
// ("007" no number). Any other argument text is kept as written.
std::string literal_text(const ArrayInputs& in, std::string_view t) {
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return std::string(t);
    std::string out;
    out.reserve(t.size() - 2);
    const std::string_view inner = t.substr(1, t.size() - 2);
    for (size_t i = 0; i < inner.size(); ++i) {
        out.push_back(inner[i]);
        if (inner[i] == '"' && i + 1 < inner.size() && inner[i + 1] == '"') ++i;
    }
    return in.spills_texts() ? spilled_text_of(std::move(out)) : out;
}

using grid_spec::Expand;
using grid_spec::Filter;
using grid_spec::Sort;
using grid_spec::SortBy;
using grid_spec::Stack;
using grid_spec::Take;
using grid_spec::Unique;

const char* const kCalc = "#CALC!";
const char* const kValue = "#VALUE!";

// Frees a large grid's rows side by side (a million rows' buffers take a
// thread tens of milliseconds to give back).
void release_rows(TextGrid rows) {
    if (rows.size() < array_functions_kParallelRead) return;
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, rows.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i < r.end(); ++i) std::vector<std::string>().swap(rows[i]);
        });
    });
}

GridOutcome eval_unique(const ArrayInputs& in, const Unique& u) {
    auto grid = in.grid(u.source);
    if (!grid) return std::string(kValue);
    if (grid->empty()) return std::string(kCalc);
    if (!u.by_col) {
        // The kept rows move out of the grid read for this call.
        TextGrid out;
        const std::vector<size_t> kept = unique_row_positions(*grid, u.exactly_once);
        out.reserve(kept.size());
        for (size_t i : kept) out.push_back(std::move((*grid)[i]));
        release_rows(std::move(*grid));
        return out;
    }
    return transpose_rows(unique_rows(transpose_rows(*grid), u.exactly_once));
}

GridOutcome eval_sort(const ArrayInputs& in, const Sort& s) {
    auto grid = in.grid(s.source);
    if (!grid) return std::string(kValue);
    if (grid->empty()) return std::string(kCalc);
    if (!s.by_col) {
        if (s.sort_index < 1 || static_cast<uint64_t>(s.sort_index) > grid->front().size()) return std::string(kValue);
        return sort_rows(std::move(*grid), s.sort_index, s.sort_order);
    }
    if (s.sort_index < 1 || static_cast<uint64_t>(s.sort_index) > grid->size()) return std::string(kValue);
    return transpose_rows(sort_rows(transpose_rows(*grid), s.sort_index, s.sort_order));
}

GridOutcome eval_sort_by(const ArrayInputs& in, const SortBy& s) {
    auto grid = in.grid(s.source);
    if (!grid) return std::string(kValue);
    if (grid->empty()) return std::string(kCalc);
    std::vector<TextGrid> columns;
    for (const grid_spec::SortKey& key : s.keys) {
        auto column = in.grid(key.by);
        if (!column) return std::string(kValue);
        columns.push_back(std::move(*column));
    }
    // =SORTBY(A:A, B:B) over a table whose last key (or last sorted cell) is
    // blank: both columns hold the same rows, the shorter one's last rows
    // being empty.
    if (is_own_whole_column(s.source)) {
        size_t rows = grid->size();
        for (size_t k = 0; k < columns.size(); ++k)
            if (is_own_whole_column(s.keys[k].by)) rows = std::max(rows, columns[k].size());
        pad_rows(*grid, rows, grid->front().size());
        for (size_t k = 0; k < columns.size(); ++k)
            if (is_own_whole_column(s.keys[k].by)) pad_rows(columns[k], rows, 1);
    }
    std::vector<SortKeyColumn> keys;
    for (size_t i = 0; i < s.keys.size(); ++i) {
        const grid_spec::SortKey& key = s.keys[i];
        TextGrid* column = &columns[i];
        if (column->size() != grid->size()) return std::string(kValue);
        SortKeyColumn k;
        k.order = key.order;
        k.texts.reserve(column->size());
        for (auto& row : *column) k.texts.push_back(row.empty() ? std::string() : std::move(row.front()));
        keys.push_back(std::move(k));
    }
    return sort_rows_by(std::move(*grid), keys);
}

GridOutcome eval_filter(const ArrayInputs& in, const Filter& f) {
    auto grid = in.grid(f.source);
    if (!grid) return std::string(kValue);
    const uint64_t n = grid->size();
    if (n == 0) return std::string(kCalc);
    auto flags = in.mask(f.source, f.include, n);
    if (auto* failed = std::get_if<std::string>(&flags)) return std::move(*failed);
    const std::vector<bool>& mask = std::get<std::vector<bool>>(flags);
    TextGrid kept = keep_masked_rows(std::move(*grid), mask);
    if (!kept.empty()) return kept;
    const std::string_view if_empty = sheetcore::trim_ascii(f.if_empty);
    if (if_empty.empty()) return std::string(kCalc);
    return TextGrid{{literal_text(in, if_empty)}};
}

GridOutcome eval_expand(const ArrayInputs& in, const Expand& e) {
    if (e.columns != 0 && e.rows > kMaxArrayCells / e.columns) return std::string(kValue);
    auto grid = in.grid(e.source);
    if (!grid) return std::string(kValue);
    const uint64_t n = grid->size();
    const uint64_t w = n == 0 ? 0 : grid->front().size();
    if (e.rows < n || e.columns < w) return std::string(kValue);
    TextGrid out(e.rows, std::vector<std::string>(e.columns, literal_text(in, sheetcore::trim_ascii(e.pad_with))));
    for (uint64_t r = 0; r < n; ++r) {
        for (uint64_t c = 0; c < w && c < (*grid)[r].size(); ++c) out[r][c] = std::move((*grid)[r][c]);
    }
    return out;
}

GridOutcome eval_take(const ArrayInputs& in, const Take& t) {
    auto grid = in.grid(t.source);
    if (!grid) return std::string(kValue);
    const uint64_t n = grid->size();
    if (n == 0) return std::string(kCalc);
    const uint64_t w = grid->front().size();
    const auto span_of = [&](int32_t count, uint64_t len, bool rows_axis) -> std::pair<uint64_t, uint64_t> {
        const uint64_t k = count < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(count)) : static_cast<uint64_t>(count);
        if (count == 0) return rows_axis && !t.drop ? std::pair<uint64_t, uint64_t>{0, 0} : std::pair{uint64_t{0}, len};
        if (!t.drop) return count > 0 ? std::pair{uint64_t{0}, std::min(k, len)} : std::pair{len - std::min(k, len), len};
        return count > 0 ? std::pair{std::min(k, len), len} : std::pair{uint64_t{0}, len > k ? len - k : 0};
    };
    const auto [r0, r1] = span_of(t.rows, n, true);
    const auto [c0, c1] = span_of(t.columns, w, false);
    TextGrid out;
    for (uint64_t r = r0; r < r1; ++r) {
        auto& row = (*grid)[r];
        std::vector<std::string> cut;
        for (uint64_t c = c0; c < c1 && c < row.size(); ++c) cut.push_back(std::move(row[c]));
        out.push_back(std::move(cut));
    }
    if (t.drop && (out.empty() || out.front().empty())) return std::string(kCalc);
    return out;
}

GridOutcome eval_stack(const ArrayInputs& in, const Stack& s) {
    std::vector<TextGrid> grids;
    uint64_t cells = 0;
    for (const std::string& text : s.sources) {
        auto grid = in.grid(text);
        if (!grid) return std::string(kValue);
        for (const auto& row : *grid) cells += row.size();
        if (cells > kMaxRangeCells) return std::string(kValue);
        grids.push_back(std::move(*grid));
    }
    TextGrid out;
    if (!s.horizontal) {
        uint64_t w = 0;
        for (const TextGrid& g : grids)
            if (!g.empty()) w = std::max<uint64_t>(w, g.front().size());
        for (TextGrid& g : grids) {
            for (auto& row : g) {
                row.resize(w, "#N/A");
                out.push_back(std::move(row));
            }
        }
        if (out.empty()) return std::string(kCalc);
        return out;
    }
    uint64_t h = 0;
    for (const TextGrid& g : grids) h = std::max<uint64_t>(h, g.size());
    if (h == 0) return std::string(kCalc);
    // Whole columns side by side are as long as each other: the rows below
    // a shorter one's last text are its empty cells, not missing ones.
    size_t whole_rows = 0;
    for (size_t i = 0; i < grids.size(); ++i)
        if (is_own_whole_column(s.sources[i])) whole_rows = std::max(whole_rows, grids[i].size());
    for (size_t i = 0; i < grids.size(); ++i)
        if (is_own_whole_column(s.sources[i]) && !grids[i].empty())
            pad_rows(grids[i], whole_rows, grids[i].front().size());
    out.assign(h, {});
    for (TextGrid& g : grids) {
        const uint64_t w = g.empty() ? 0 : g.front().size();
        for (uint64_t r = 0; r < h; ++r) {
            if (r < g.size()) {
                for (auto& t : g[r]) out[r].push_back(std::move(t));
            } else {
                out[r].insert(out[r].end(), w, "#N/A");
            }
        }
    }
    return out;
}

}  // namespace

// --- reading ranges ------------------------------------------------------------

namespace {

// Whether a cell's stored Text is a text that a spilled copy of it must keep
// as one: a formula's text result (or any Text not typed after "'", whose
// stored text already carries its apostrophe).
bool keeps_text_when_spilled(const CellTextMap& texts, const Cell& cell) {
    const auto typed = texts.find(cell);
    return typed == texts.end() || typed->second.empty() || typed->second.front() != '\'';
}

// A cell as the array functions read it: what it shows, except that a
// computed number or date-time reads whole, never in the twelve digits its
// cell shows. For a block's own cells (`spilled`), a text result is written
// so that the spilled cell reads it as that text (spilled_text_of): "007"
// from =TEXT(7, "000") stays "007", never the number 7.
std::string range_cell_text(const DataTable& sheet, uint64_t row, uint64_t col, bool spilled) {
    const auto v = sheet.content.cell_values->find(Cell{row, col});
    if (v != sheet.content.cell_values->end() && !v->second.is_text()) return general_text_of(v->second);
    std::string text = sheet.stored_value_text(row, col);
    if (spilled && v != sheet.content.cell_values->end() && keeps_text_when_spilled(*sheet.content.cell_texts, v->first))
        return spilled_text_of(std::move(text));
    return text;
}

// A large rectangle of a sheet without a data set or derived columns, read
// as range_cell_text reads each cell, but map by map: every chunk of the
// texts and then of the values (a value wins over a text) is walked once,
// chunks side by side, each entry inside the rectangle written to its place.
// Only where the rectangle holds a good part of the maps' cells; false
// (nothing read) otherwise. `out` holds one row per rectangle row.
bool read_own_rectangle_in_bulk(const DataTable& sheet, uint64_t row0, uint64_t row1, uint64_t col0, uint64_t col1,
                                bool spilled, TextGrid& out) {
    if (sheet.data.dataset || !sheet.data.derived_columns->empty()) return false;
    const CellTextMap& texts = *sheet.content.cell_texts;
    const CellValueMap& values = *sheet.content.cell_values;
    const uint64_t width = col1 - col0 + 1;
    const uint64_t cells = out.size() * width;
    if (cells < array_functions_kParallelRead || 2 * cells < texts.size() + values.size()) return false;
    const auto inside = [&](const Cell& c) { return c.row >= row0 && c.row <= row1 && c.col >= col0 && c.col <= col1; };
    tbb::this_task_arena::isolate([&] {
        tbb::parallel_for(tbb::blocked_range<size_t>(0, out.size(), 16384), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t i = r.begin(); i < r.end(); ++i) out[i].resize(width);
        });
        // A typed text beginning with "=" is a formula still without its
        // result, which reads empty.
        tbb::parallel_for(tbb::blocked_range<size_t>(0, texts.bucket_count()), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t b = r.begin(); b < r.end(); ++b) {
                for (auto it = texts.begin(b); it != texts.end(b); ++it) {
                    const std::string& text = it->second;
                    if (inside(it->first) && !(!text.empty() && text.front() == '='))
                        out[it->first.row - row0][it->first.col - col0] = text;
                }
            }
        });
        tbb::parallel_for(tbb::blocked_range<size_t>(0, values.bucket_count()), [&](const tbb::blocked_range<size_t>& r) {
            for (size_t b = r.begin(); b < r.end(); ++b) {
                for (auto it = values.begin(b); it != values.end(b); ++it) {
                    if (!inside(it->first)) continue;
                    // As range_cell_text reads one cell.
                    std::string text = it->second.is_text()
                                           ? it->second.display(*sheet.content.formula_result_strings)
                                           : general_text_of(it->second);
                    if (is_sparkline_payload(text)) text.clear();
                    if (spilled && it->second.is_text() && keeps_text_when_spilled(texts, it->first))
                        text = spilled_text_of(std::move(text));
                    out[it->first.row - row0][it->first.col - col0] = std::move(text);
                }
            }
        });
    });
    return true;
}

// An argument that is itself a call of an array function (the UNIQUE of
// =SORT(UNIQUE(A:A))) or array arithmetic (the A:A*2 of =SORT(A:A*2)) reads
// as the block that formula would spill, each value as a cell holding it
// reads; one that fails, and any other text, reads as no rows. The inner
// formula only reads the sheet and interns texts into its result table, as
// the outer call does.
TextGrid nested_call_grid(const DataTable& sheet, std::string_view text, bool spilled) {
    const std::string_view t = sheetcore::trim_ascii(text);
    if (t.empty()) return {};
    const std::string formula = "=" + std::string(t);
    DataTable& reading = const_cast<DataTable&>(sheet);
    if (auto call = recognize_array_call(formula)) {
        GridOutcome inner = array_function_grid(reading, 0, *call, spilled);
        if (auto* grid = std::get_if<TextGrid>(&inner)) return std::move(*grid);
        return {};
    }
    auto expr = array_arith::parse_formula(formula);
    if (!expr) return {};
    const ArrayValue inner = array_arith::evaluate(*expr, reading, array_arith::whole_column_bounds(*expr, reading));
    if (inner.kind != ArrayValue::Kind::Array) return {};
    TextGrid out;
    out.reserve(inner.values.size());
    for (const sheetcore::Value& v : inner.values) {
        if (!v.is_text()) {
            out.push_back({general_text_of(v)});
            continue;
        }
        std::string t = v.display(*sheet.content.formula_result_strings);
        out.push_back({spilled ? spilled_text_of(std::move(t)) : std::move(t)});
    }
    return out;
}

}  // namespace

std::optional<TextGrid> read_range_grid(const DataTable& sheet, std::string_view text, bool spilled) {
    auto [name, marked] = split_sheet_prefix(text);
    // A range reads the same cells with or without its "$" marks.
    const std::string rest = drop_absolute_marks(marked);
    TextGrid out;
    if (!name) {
        const uint64_t bound = std::max(sheet.row_count(), sheet.text_row_end());
        auto range = parse_range_ref(rest, bound);
        if (!range) return nested_call_grid(sheet, marked, spilled);
        if (!rect_cells(*range, kMaxRangeCells)) return std::nullopt;
        uint64_t row1 = range->row1;
        // A whole column of a sheet without a data set ends at the last row
        // holding a text or a value: nothing below it can read as a text.
        if (is_whole_column_text(rest) && !sheet.data.dataset) {
            uint64_t end = sheet.text_row_end();
            for (const auto& [cell, value] : *sheet.content.cell_values) end = std::max(end, cell.row + 1);
            if (end == 0) return out;
            row1 = std::min(row1, end - 1);
        }
        const uint64_t row0 = range->row0;
        const uint64_t col0 = range->col0;
        const uint64_t col1 = range->col1;
        out.resize(row1 - row0 + 1);
        const auto read_rows = [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i) {
                std::vector<std::string>& row = out[i];
                row.reserve(col1 - col0 + 1);
                for (uint64_t c = col0; c <= col1; ++c) row.push_back(range_cell_text(sheet, row0 + i, c, spilled));
            }
        };
        // The sheet's own maps are only read here, so a large range is read
        // map by map or in row slices side by side; a data set's rows are
        // read in order.
        const bool in_bulk = read_own_rectangle_in_bulk(sheet, row0, row1, col0, col1, spilled, out);
        if (!in_bulk && out.size() >= array_functions_kParallelRead && !sheet.data.dataset) {
            tbb::this_task_arena::isolate([&] {
                tbb::parallel_for(tbb::blocked_range<size_t>(0, out.size(), 4096),
                                  [&](const tbb::blocked_range<size_t>& r) { read_rows(r.begin(), r.end()); });
            });
        } else if (!in_bulk) {
            read_rows(0, out.size());
        }
        if (is_whole_column_text(rest)) {
            while (!out.empty() &&
                   std::all_of(out.back().begin(), out.back().end(), [](const std::string& t) { return t.empty(); }))
                out.pop_back();
        }
        return out;
    }
    auto cells = read_other_sheet_grid(sheet, *name, rest);
    if (!cells) return std::nullopt;
    out.reserve(cells->size());
    for (auto& line : *cells) {
        std::vector<std::string> row;
        row.reserve(line.size());
        for (OtherSheetCell& cell : line) {
            // A formula's text result there stays that text in a block
            // spilled from it; a literal formatted as text goes in as it is,
            // as the same block over it on its own sheet takes it.
            if (spilled && cell.kind == OtherSheetCell::Kind::Result) row.push_back(spilled_text_of(std::move(cell.text)));
            else row.push_back(std::move(cell.text));
        }
        out.push_back(std::move(row));
    }
    return out;
}

std::optional<OtherSheetGrid> read_other_sheet_grid(const DataTable& sheet, std::string_view name,
                                                    std::string_view range_text) {
    OtherSheetGrid out;
    const OtherSheetCellReader* marked = sheet.recalc.sheet_cell_reader.get();
    const OtherSheetReader* plain = sheet.recalc.sheet_reader.get();
    if ((!marked || !*marked) && (!plain || !*plain)) return out;
    const std::string rest = drop_absolute_marks(range_text);
    // Another sheet's whole column runs to that sheet's own extent, never to
    // the ten million rows a bound would give it.
    uint64_t bound = kOtherSheetRowBound;
    if (is_whole_column_text(rest)) {
        if (!sheet.recalc.other_sheet_rows) return out;
        bound = sheet.recalc.other_sheet_rows(name);
        if (bound == 0) return out;
    }
    auto range = parse_range_ref(rest, bound);
    if (!range) return out;
    if (!rect_cells(*range, kMaxRangeCells) || range->row1 > UINT32_MAX || range->col1 > UINT32_MAX)
        return std::nullopt;
    out.reserve(range->row1 - range->row0 + 1);
    for (uint64_t r = range->row0; r <= range->row1; ++r) {
        std::vector<OtherSheetCell> row;
        row.reserve(range->col1 - range->col0 + 1);
        for (uint64_t c = range->col0; c <= range->col1; ++c)
            row.push_back(read_other_sheet_cell(marked, plain, name, r, c));
        out.push_back(std::move(row));
    }
    return out;
}

TextGrid range_grid(const DataTable& sheet, std::string_view text) {
    auto grid = read_range_grid(sheet, text, false);
    return grid ? std::move(*grid) : TextGrid{};
}

bool is_own_whole_column(std::string_view text) {
    auto [name, rest] = split_sheet_prefix(text);
    return !name && is_whole_column_text(drop_absolute_marks(rest));
}

void pad_rows(TextGrid& grid, size_t rows, size_t width) {
    if (grid.size() < rows) grid.resize(rows, std::vector<std::string>(width));
}

std::vector<std::string> flatten_rows(const TextGrid& grid) {
    std::vector<std::string> out;
    for (const auto& row : grid) out.insert(out.end(), row.begin(), row.end());
    return out;
}

TextGrid transpose_rows(const TextGrid& grid) {
    size_t width = 0;
    for (const auto& row : grid) width = std::max(width, row.size());
    TextGrid out(width);
    for (size_t j = 0; j < width; ++j) {
        out[j].reserve(grid.size());
        for (const auto& row : grid) out[j].push_back(j < row.size() ? row[j] : std::string());
    }
    return out;
}

// --- row operations ------------------------------------------------------------

int compare_sort_texts(std::string_view a, std::string_view b) { return compare_keys(sort_key_of(a), sort_key_of(b)); }

TextGrid unique_rows(const TextGrid& rows, bool exactly_once) {
    TextGrid out;
    for (size_t i : unique_row_positions(rows, exactly_once)) out.push_back(rows[i]);
    return out;
}

TextGrid sort_rows(TextGrid rows, int32_t sort_index, int32_t sort_order) {
    const size_t key_at = sort_index < 1 ? 0 : static_cast<size_t>(sort_index - 1);
    static const std::string kEmpty;
    // One key: each row's key sorted beside its row number, so that a
    // comparison reads two neighbouring records instead of two keys found
    // through the row numbers.
    struct KeyedRow {
        SortKeyText key;
        size_t row;
    };
    const size_t n = rows.size();
    std::vector<KeyedRow> keyed(n);
    const auto key_rows = [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            keyed[i] = KeyedRow{sort_key_of(key_at < rows[i].size() ? rows[i][key_at] : kEmpty), i};
    };
    const bool descending = sort_order < 0;
    // Rows of equal keys keep their order: the row number breaks the tie,
    // so that a sort side by side gives the stable order.
    const auto before = [descending](const KeyedRow& a, const KeyedRow& b) {
        const int c = descending ? compare_keys(b.key, a.key) : compare_keys(a.key, b.key);
        return c != 0 ? c < 0 : a.row < b.row;
    };
    if (n >= array_functions_kParallelRead) {
        tbb::this_task_arena::isolate([&] {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 16384),
                              [&](const tbb::blocked_range<size_t>& r) { key_rows(r.begin(), r.end()); });
            tbb::parallel_sort(keyed.begin(), keyed.end(), before);
        });
    } else {
        key_rows(0, n);
        std::sort(keyed.begin(), keyed.end(), before);
    }
    std::vector<size_t> order;
    order.reserve(keyed.size());
    for (const KeyedRow& k : keyed) order.push_back(k.row);
    return permuted(rows, order);
}

TextGrid sort_rows_by(TextGrid rows, const std::vector<SortKeyColumn>& key_columns) {
    std::vector<std::vector<SortKeyText>> keys;
    std::vector<int32_t> orders;
    for (const SortKeyColumn& k : key_columns) {
        std::vector<SortKeyText> column;
        column.reserve(k.texts.size());
        for (const std::string& t : k.texts) column.push_back(sort_key_of(t));
        column.resize(rows.size());
        keys.push_back(std::move(column));
        orders.push_back(k.order);
    }
    return permuted(rows, stable_order(rows.size(), keys, orders));
}

TextGrid keep_masked_rows(TextGrid rows, const std::vector<bool>& mask) {
    TextGrid out;
    for (size_t i = 0; i < rows.size() && i < mask.size(); ++i)
        if (mask[i]) out.push_back(std::move(rows[i]));
    return out;
}

// --- dispatch ------------------------------------------------------------------

namespace {

// Two 32-bit options written as formulas (=TAKE(A:A, B1), =SORT(A:C, B1))
// evaluated against the sheet into their fields: cut toward zero and kept
// within 32 bits. The text to show when one fails.
std::optional<std::string> evaluate_options(const ArrayInputs& in, const std::array<std::string, 2>& formulas,
                                            int32_t& first, int32_t& second) {
    for (size_t i = 0; i < formulas.size(); ++i) {
        if (formulas[i].empty()) continue;
        const std::variant<double, std::string> v = in.number(formulas[i]);
        if (const auto* failed = std::get_if<std::string>(&v)) return *failed;
        const double x = std::get<double>(v);
        if (!std::isfinite(x)) return std::string(kValue);
        (i == 0 ? first : second) = static_cast<int32_t>(std::clamp(std::trunc(x), -2147483648.0, 2147483647.0));
    }
    return std::nullopt;
}

GridOutcome take_with_counts(const ArrayInputs& in, Take t) {
    if (auto failed = evaluate_options(in, t.formulas, t.rows, t.columns)) return std::move(*failed);
    return eval_take(in, t);
}

GridOutcome expand_with_sizes(const ArrayInputs& in, Expand e) {
    int32_t sizes[2] = {0, 0};
    if (auto failed = evaluate_options(in, e.formulas, sizes[0], sizes[1])) return std::move(*failed);
    for (size_t i = 0; i < 2; ++i) {
        if (e.formulas[i].empty()) continue;
        if (sizes[i] < 0) return std::string(kValue);
        if (i == 0) e.rows = static_cast<uint64_t>(sizes[0]);
        else e.columns = std::max<uint64_t>(static_cast<uint64_t>(sizes[1]), 1);  // 0 counts as 1
    }
    return eval_expand(in, e);
}

GridOutcome sort_with_options(const ArrayInputs& in, Sort s) {
    if (auto failed = evaluate_options(in, s.formulas, s.sort_index, s.sort_order)) return std::move(*failed);
    return eval_sort(in, s);
}

// The sheet as the array functions' inputs when a block is drawn.
class SheetInputs final : public ArrayInputs {
public:
    // `spilled`: the texts read go into the block as they are (reshaping).
    SheetInputs(DataTable& sheet, bool spilled) : sheet_(sheet), spilled_(spilled) {}
    std::optional<TextGrid> grid(std::string_view text) const override {
        return read_range_grid(sheet_, text, spilled_);
    }
    bool spills_texts() const override { return spilled_; }
    std::variant<double, std::string> number(const std::string& formula) const override {
        return array_detail::evaluated_arg(sheet_, formula);
    }
    std::variant<std::vector<bool>, std::string> mask(std::string_view source, std::string_view include_text,
                                                      uint64_t n) const override {
        DataTable& sheet = sheet_;
        uint64_t row0 = 0;
        {
            auto [prefix, rest] = split_sheet_prefix(source);
            const uint64_t bound = std::max(sheet.row_count(), sheet.text_row_end());
            if (auto r = parse_range_ref(drop_absolute_marks(rest), bound)) row0 = r->row0;
        }
        std::string_view include = sheetcore::trim_ascii(include_text);
        if (!include.empty() && include.front() == '=') include.remove_prefix(1);
        auto expr = formula::parse(include);
        if (!expr) return std::string(kValue);
        const ArrayValue mask_value = array_arith::evaluate(*expr, sheet, ArrayBounds{{row0, row0 + n - 1}});
        std::vector<bool> mask(n, false);
        switch (mask_value.kind) {
            case ArrayValue::Kind::Error: return mask_value.value.display(*sheet.content.formula_result_strings);
            case ArrayValue::Kind::Scalar:
                // A single error value fails the call like an Error result.
                if (mask_value.value.is_error()) return mask_value.value.display(*sheet.content.formula_result_strings);
                mask.assign(n, truthy(mask_value.value));
                break;
            case ArrayValue::Kind::Array:
                if (mask_value.values.size() != n) return std::string(kValue);
                for (uint64_t i = 0; i < n; ++i) mask[i] = truthy(mask_value.values[i]);
                break;
        }
        return mask;
    }

private:
    DataTable& sheet_;
    bool spilled_ = false;
};

}  // namespace

std::optional<GridOutcome> reshaped_grid(const ArrayInputs& in, const ArrayFunctionCall& call) {
    return std::visit(
        [&](const auto& spec) -> std::optional<GridOutcome> {
            using T = std::decay_t<decltype(spec)>;
            if constexpr (std::is_same_v<T, Unique>) return eval_unique(in, spec);
            else if constexpr (std::is_same_v<T, Sort>) return sort_with_options(in, spec);
            else if constexpr (std::is_same_v<T, SortBy>) return eval_sort_by(in, spec);
            else if constexpr (std::is_same_v<T, Filter>) return eval_filter(in, spec);
            else if constexpr (std::is_same_v<T, Expand>) return expand_with_sizes(in, spec);
            else if constexpr (std::is_same_v<T, Take>) return take_with_counts(in, spec);
            else if constexpr (std::is_same_v<T, Stack>) return eval_stack(in, spec);
            else return std::nullopt;
        },
        call.spec);
}

namespace {
std::vector<std::string_view> call_ranges(const ArrayFunctionCall& call);
}  // namespace

GridOutcome array_function_grid(DataTable& sheet, uint64_t row, const ArrayFunctionCall& call, bool spilled) {
    (void)row;
    // A range on a sheet the workbook lacks is a broken reference, as in
    // every other function: one #REF! at the anchor, never a block of them.
    if (sheet.recalc.other_sheet_exists) {
        for (std::string_view text : call_ranges(call)) {
            const auto [name, rest] = split_sheet_prefix(text);
            if (name && !sheet.recalc.other_sheet_exists(*name)) return std::string("#REF!");
        }
    }
    const SheetInputs inputs(sheet, false);
    if (auto reshaped = reshaped_grid(SheetInputs(sheet, spilled), call)) return std::move(*reshaped);
    return std::visit(
        [&](const auto& spec) -> GridOutcome {
            using T = std::decay_t<decltype(spec)>;
            if constexpr (std::is_same_v<T, grid_spec::LambdaCall>) return array_detail::eval_lambda(sheet, spec, spilled);
            else if constexpr (std::is_same_v<T, grid_spec::RandArray>)
                return array_detail::eval_generated(inputs, spec, sheet.recalc.duck_connection);
            else if constexpr (std::is_same_v<T, Unique> || std::is_same_v<T, Sort> || std::is_same_v<T, SortBy> ||
                               std::is_same_v<T, Filter> || std::is_same_v<T, Expand> || std::is_same_v<T, Take> ||
                               std::is_same_v<T, Stack>)
                return std::string(kValue);  // answered above
            else return array_detail::eval_generated(inputs, spec);
        },
        call.spec);
}

namespace {

// The range texts a call reads its cells from (a nested call's text among
// them reads as no range).
std::vector<std::string_view> call_ranges(const ArrayFunctionCall& call) {
    std::vector<std::string_view> out;
    std::visit(
        [&](const auto& fields) {
            using T = std::decay_t<decltype(fields)>;
            if constexpr (std::is_same_v<T, Unique> || std::is_same_v<T, Sort> || std::is_same_v<T, Filter> ||
                          std::is_same_v<T, Expand> || std::is_same_v<T, Take> ||
                          std::is_same_v<T, grid_spec::Softmax>) {
                out.push_back(fields.source);
            } else if constexpr (std::is_same_v<T, SortBy>) {
                out.push_back(fields.source);
                for (const grid_spec::SortKey& key : fields.keys) out.push_back(key.by);
            } else if constexpr (std::is_same_v<T, Stack>) {
                out.insert(out.end(), fields.sources.begin(), fields.sources.end());
            } else if constexpr (std::is_same_v<T, grid_spec::LambdaCall>) {
                out.insert(out.end(), fields.arrays.begin(), fields.arrays.end());
            } else if constexpr (std::is_same_v<T, grid_spec::SurvCurve> || std::is_same_v<T, grid_spec::SurvCumHaz> ||
                                 std::is_same_v<T, grid_spec::SurvCif>) {
                out.push_back(fields.time);
                out.push_back(fields.event);
            }
        },
        call.spec);
    return out;
}

// Whether a call reads a cell of the block its grid would spill into from
// the anchor (row, col): its results would be read back as its inputs.
bool reads_own_block(const DataTable& sheet, const ArrayFunctionCall& call, uint64_t row, uint64_t col,
                     const TextGrid& grid) {
    size_t width = 0;
    for (const auto& line : grid) width = std::max(width, line.size());
    if (grid.empty() || width == 0) return false;
    const uint64_t last_row = row + std::min<uint64_t>(grid.size() - 1, UINT64_MAX - row);
    const uint64_t last_col = col + std::min<uint64_t>(width - 1, UINT64_MAX - col);
    const uint64_t bound = std::max(sheet.row_count(), sheet.text_row_end());
    for (std::string_view text : call_ranges(call)) {
        auto [name, rest] = split_sheet_prefix(text);
        if (name) continue;
        const auto r = parse_range_ref(drop_absolute_marks(rest), std::max<uint64_t>(bound, 1));
        if (r && r->col0 <= last_col && col <= r->col1 && r->row0 <= last_row && row <= r->row1) return true;
    }
    return false;
}

// The walk of block_feeds_its_inputs over the block the grid would spill
// into and every cell, range and column of this sheet the formula reads
// (its source, FILTER's condition, SORTBY's keys, a lambda's body).
bool block_feeds_call_ranges(const DataTable& sheet, const ArrayFunctionCall& call, uint64_t row, uint64_t col,
                             const TextGrid& grid) {
    size_t width = 0;
    for (const auto& line : grid) width = std::max(width, line.size());
    if (grid.empty() || width == 0 || (grid.size() == 1 && width == 1)) return false;
    const BlockRect block{row, col, row + std::min<uint64_t>(grid.size() - 1, UINT64_MAX - row),
                          col + std::min<uint64_t>(width - 1, UINT64_MAX - col)};
    return block_feeds_its_inputs(sheet, block, formula_reads(call.formula));
}

}  // namespace

std::optional<std::string> eval_array_function(DataTable& sheet, uint64_t row, uint64_t col, ArrayFunctionCall call) {
    std::string formula = call.formula;
    GridOutcome outcome = array_function_grid(sheet, row, call, true);
    if (auto* error = std::get_if<std::string>(&outcome)) return std::move(*error);
    if (reads_own_block(sheet, call, row, col, std::get<TextGrid>(outcome)) ||
        block_feeds_call_ranges(sheet, call, row, col, std::get<TextGrid>(outcome)))
        return std::string("#CIRCULAR: formula references its own spill range");
    return sheet.apply_spill(row, col, std::move(formula), std::move(std::get<TextGrid>(outcome)), false);
}

std::optional<bool> redraw_array_function(DataTable& sheet, uint64_t row, uint64_t col) {
    auto text = sheet.content.cell_texts->find(Cell{row, col});
    if (text == sheet.content.cell_texts->end()) return std::nullopt;
    const std::string formula = text->second;
    auto call = recognize_array_call(formula);
    if (!call) return std::nullopt;
    auto error = eval_array_function(sheet, row, col, std::move(*call));
    if (!error) return true;
    // A failed redraw leaves no stale block behind its error. The anchor
    // stays an anchor of a one-cell block showing the error, so the next
    // change that reaches it draws the block again.
    sheet.show_block_error(row, col, formula, *error, "DYN_ARRAY", false);
    return false;
}

std::optional<bool> redraw_grid_anchor(DataTable& sheet, Cell anchor) {
    if (auto drawn = redraw_array_arith(sheet, anchor.row, anchor.col)) return drawn;
    if (auto drawn = redraw_grid_sample(sheet, anchor.row, anchor.col)) return drawn;
    return redraw_array_function(sheet, anchor.row, anchor.col);
}

void install_array_functions(DataTable& sheet) {
    editing_state(sheet).eval_array_function = [](DataTable& t, uint64_t row, uint64_t col,
                                                  const ArrayFunctionCall& call) {
        return eval_array_function(t, row, col, call);
    };
    sheet.recalc.redraw_grid_formula = redraw_grid_anchor;
}

}  // namespace datatable
