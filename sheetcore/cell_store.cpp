// Row storage of the cell store: sparse/dense layout, promotion and removal.
#include "sheetcore/cell_store.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_sort.h>

#include <algorithm>
#include <atomic>
#include <limits>
#include <random>

#include "sheetcore/bulk_index.h"
#include "sheetcore/first_touch.h"
#include "sheetcore/text_number.h"

namespace sheetcore {

namespace {

constexpr std::uint32_t clamp_col(std::size_t col) {
    constexpr std::size_t max = std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(col > max ? max : col);
}

using Entries = std::vector<std::pair<std::uint32_t, Value>>;

Entries::iterator lower_bound_col(Entries& entries, std::uint32_t col) {
    return std::lower_bound(entries.begin(), entries.end(), col,
                            [](const auto& e, std::uint32_t c) { return e.first < c; });
}

Entries::const_iterator lower_bound_col(const Entries& entries, std::uint32_t col) {
    return std::lower_bound(entries.begin(), entries.end(), col,
                            [](const auto& e, std::uint32_t c) { return e.first < c; });
}

// Turns a sparse row dense when it holds at least kMinDenseCells entries that
// fill a quarter of their span (single precision, 0.25 inclusive).
void maybe_promote(CellRow& row) {
    auto& entries = std::get<CellRow::Sparse>(row.form).entries;
    if (entries.size() < CellStore::kMinDenseCells) return;
    const std::uint32_t first = entries.front().first;
    const std::uint64_t span = static_cast<std::uint64_t>(entries.back().first) - first + 1;
    const float fill = static_cast<float>(entries.size()) / static_cast<float>(span);
    if (!(fill >= CellStore::kMinDenseFill)) return;
    CellRow::Dense dense;
    dense.first_col = first;
    dense.cells.assign(static_cast<std::size_t>(span), Value());
    for (const auto& [col, value] : entries) dense.cells[col - first] = value;
    dense.filled = entries.size();
    row.form = std::move(dense);
}

std::uint64_t fresh_seed() {
    thread_local std::uint64_t state = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    state += 0x9e3779b97f4a7c15ULL;
    return state;
}

}  // namespace

const Value* CellRow::find(std::size_t col_in) const {
    const std::uint32_t col = clamp_col(col_in);
    if (const auto* sparse = std::get_if<Sparse>(&form)) {
        auto it = lower_bound_col(sparse->entries, col);
        if (it == sparse->entries.end() || it->first != col) return nullptr;
        return &it->second;
    }
    const auto& dense = std::get<Dense>(form);
    if (col < dense.first_col) return nullptr;
    const std::size_t i = col - dense.first_col;
    if (i >= dense.cells.size()) return nullptr;
    return &dense.cells[i];
}

namespace detail {

std::uint64_t RowMap::hash(std::uint32_t key) const {
    std::uint64_t x = seed_ ^ key;
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

std::size_t RowMap::find_slot(std::uint32_t key) const {
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = home(key);
    while (slots_[i].index != kEmpty && slots_[i].key != key) i = (i + 1) & mask;
    return i;
}

CellRow* RowMap::find(std::uint32_t key) {
    if (rows_.empty()) return nullptr;
    const Slot& slot = slots_[find_slot(key)];
    return slot.index == kEmpty ? nullptr : &rows_.mut(slot.index);
}

const CellRow* RowMap::find(std::uint32_t key) const {
    if (rows_.empty()) return nullptr;
    const Slot& slot = slots_[find_slot(key)];
    return slot.index == kEmpty ? nullptr : &rows_[slot.index];
}

void RowMap::rehash(std::size_t slot_count) {
    slots_.assign(slot_count, Slot{});
    for (std::size_t i = 0; i < keys_.size(); ++i)
        slots_.mut(find_slot(keys_[i])) = Slot{keys_[i], static_cast<std::uint32_t>(i)};
}

void RowMap::grow() { rehash(slots_.empty() ? 16 : slots_.size() * 2); }

void RowMap::reserve(std::size_t n) {
    std::size_t want = 16;
    while (want * 3 < n * 4) want *= 2;
    if (want <= slots_.size()) return;
    rehash(want);
    rows_.reserve(n);
    keys_.reserve(n);
}

std::vector<std::uint32_t> RowMap::get_or_insert_all(std::span<const std::uint32_t> keys) {
    // Below this many keys, or new rows, the rows are found or made one by one.
    constexpr std::size_t kSideBySide = 8192;
    const std::size_t n = keys.size();
    std::vector<std::uint32_t> at = touched_vector<std::uint32_t>(n, kEmpty);
    if (n < kSideBySide) {
        for (std::size_t i = 0; i < n; ++i) get_or_insert(keys[i]);
        for (std::size_t i = 0; i < n; ++i) at[i] = slots_[find_slot(keys[i])].index;
        return at;
    }
    std::vector<std::uint32_t> hashes = touched_vector<std::uint32_t>(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            if (!rows_.empty()) at[i] = slots_[find_slot(keys[i])].index;
            if (at[i] == kEmpty) hashes[i] = static_cast<std::uint32_t>(hash(keys[i]));
        }
    });
    const FirstSeen seen = first_seen(
        hashes, [&](std::size_t i) { return at[i] == kEmpty; },
        [&](std::size_t a, std::size_t b) { return keys[a] == keys[b]; });
    const std::size_t base = rows_.size();
    if (seen.firsts.size() < kSideBySide) {
        for (const std::uint32_t first : seen.firsts) get_or_insert(keys[first]);
    } else {
        rows_.reserve(base + seen.firsts.size());
        keys_.reserve(base + seen.firsts.size());
        for (const std::uint32_t first : seen.firsts) {
            rows_.push_back(CellRow{});
            keys_.push_back(keys[first]);
        }
        // The index takes the size making the rows one by one would grow it
        // to, and is filled anew.
        std::size_t slot_count = slots_.size();
        while (rows_.size() * 4 > slot_count * 3) slot_count = slot_count == 0 ? 16 : slot_count * 2;
        slots_.assign(slot_count, Slot{});
        fill_probe_index(
            rows_.size(), slot_count, [&](std::size_t i) { return home(keys_[i]); },
            [&](std::size_t s) { return slots_[s].index == kEmpty; },
            [&](std::size_t s, std::size_t i) { slots_.mut(s) = Slot{keys_[i], static_cast<std::uint32_t>(i)}; });
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            if (seen.kind[i] != FirstSeen::kNotTaken) at[i] = static_cast<std::uint32_t>(base + seen.kind[i]);
    });
    return at;
}

CellRow& RowMap::get_or_insert(std::uint32_t key) {
    // One probe finds the row or the slot a new row takes.
    std::size_t slot = 0;
    if (!slots_.empty()) {
        slot = find_slot(key);
        if (slots_[slot].index != kEmpty) return rows_.mut(slots_[slot].index);
    }
    // Load factor at most 3/4 keeps probe runs short.
    if ((rows_.size() + 1) * 4 > slots_.size() * 3) {
        grow();
        slot = find_slot(key);
    }
    slots_.mut(slot) = Slot{key, static_cast<std::uint32_t>(rows_.size())};
    rows_.push_back(CellRow{});
    keys_.push_back(key);
    return rows_.mut(rows_.size() - 1);
}

void RowMap::erase(std::uint32_t key) {
    if (rows_.empty()) return;
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = find_slot(key);
    if (slots_[i].index == kEmpty) return;
    const std::uint32_t index = slots_[i].index;

    // Backward-shift deletion: pull later entries of the probe run into the
    // hole unless their home lies cyclically in (hole, j].
    slots_.mut(i) = Slot{};
    for (std::size_t j = (i + 1) & mask; slots_[j].index != kEmpty; j = (j + 1) & mask) {
        const std::size_t k = home(slots_[j].key);
        const bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
        if (stays) continue;
        slots_.mut(i) = slots_[j];
        slots_.mut(j) = Slot{};
        i = j;
    }

    // Keep rows_ contiguous: the last row takes the removed row's place.
    const auto last = static_cast<std::uint32_t>(rows_.size() - 1);
    if (index != last) {
        CellRow& hole = rows_.mut(index);
        hole = std::move(rows_.mut(last));
        keys_.mut(index) = keys_[last];
        slots_.mut(find_slot(keys_[index])).index = index;
    }
    rows_.pop_back();
    keys_.pop_back();
}

RowMap RowMap::moved(std::vector<std::uint32_t> keys, const std::vector<std::uint32_t>& dropped) const {
    RowMap out(seed_);
    out.rows_ = rows_;
    // Dropped positions go from the back, each filled by the last row left,
    // so only the pages of holes and of the tail are copied.
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
        const std::size_t hole = *it;
        const std::size_t last = out.rows_.size() - 1;
        if (hole != last) {
            CellRow& into = out.rows_.mut(hole);
            into = std::move(out.rows_.mut(last));
            keys[hole] = keys[last];
        }
        out.rows_.pop_back();
        keys.pop_back();
    }
    out.keys_.reserve(keys.size());
    for (std::uint32_t key : keys) out.keys_.push_back(key);
    std::size_t want = 16;
    while (want * 3 < keys.size() * 4) want *= 2;
    out.slots_.assign(want, Slot{});
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const std::size_t slot = out.find_slot(keys[i]);
        if (out.slots_[slot].index != kEmpty) {
            // Two rows sent to one row number: the later one wins, as if
            // each row had been written in turn.
            RowMap each(seed_);
            for (std::size_t j = 0; j < keys.size(); ++j) each.get_or_insert(keys[j]) = out.rows_[j];
            return each;
        }
        out.slots_.mut(slot) = Slot{keys[i], static_cast<std::uint32_t>(i)};
    }
    return out;
}

}  // namespace detail

CellStore::CellStore() : rows_(fresh_seed()) {}

std::uint32_t CellStore::intern(std::string_view text) {
    const std::uint32_t id = strings_.intern(text);
    if (id == readings_.size()) readings_.push_back(text_number_reading(text));
    return id;
}

void CellStore::set_text(std::uint32_t row_index, std::size_t col_in, std::string_view text) {
    put(row_index, clamp_col(col_in), Value::text(intern(text)));
}

void CellStore::set_text(std::uint32_t row_index, std::size_t col_in, std::string_view text, std::uint32_t known_id) {
    // The table is append-only and holds each text once, so the id whose
    // text is `text` is the id interning would return.
    const bool known = known_id < strings_.size() && strings_.get(known_id) == text;
    put(row_index, clamp_col(col_in), Value::text(known ? known_id : intern(text)));
}

void CellStore::put(std::uint32_t row_index, std::uint32_t col, Value value) {
    put_in_row(rows_.get_or_insert(row_index), col, value);  // a new row starts sparse and empty
}

std::uint32_t CellStore::intern_text(std::string_view text) { return intern(text); }

void CellStore::put_block_texts(std::uint32_t first_row, std::uint32_t first_col, std::uint32_t rows,
                                std::uint32_t cols, std::span<const std::uint32_t> ids) {
    const auto row_has_text = [&](std::uint32_t r) {
        const std::span<const std::uint32_t> row = ids.subspan(static_cast<std::size_t>(r) * cols, cols);
        return std::any_of(row.begin(), row.end(), [](std::uint32_t id) { return id != kNoText; });
    };
    // Every row is made before any is taken: making one may move the others.
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (row_has_text(r)) rows_.get_or_insert(first_row + r);
    }
    std::vector<CellRow*> at(rows, nullptr);
    for (std::uint32_t r = 0; r < rows; ++r) {
        if (row_has_text(r)) at[r] = rows_.find(first_row + r);
    }
    // Each row is its own: the rows are filled side by side.
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, rows, 1024), [&](const tbb::blocked_range<std::uint32_t>& span) {
        for (std::uint32_t r = span.begin(); r != span.end(); ++r) {
            if (!at[r]) continue;
            for (std::uint32_t c = 0; c < cols; ++c) {
                const std::uint32_t id = ids[static_cast<std::size_t>(r) * cols + c];
                if (id != kNoText) put_in_row(*at[r], first_col + c, Value::text(id));
            }
        }
    });
}

void CellStore::put_texts(std::span<const PlacedText> cells) {
    // Below this many cells the writes stay one after another.
    constexpr std::size_t kSideBySide = 8192;
    const std::size_t n = cells.size();
    if (n < kSideBySide) {
        for (const PlacedText& c : cells) set_text(c.row, c.col, c.text, c.known_id);
        return;
    }
    // The known ids are checked side by side (the table is only read), the
    // rest interned as one after another would intern them.
    std::vector<std::uint32_t> ids = touched_vector<std::uint32_t>(n);
    std::vector<std::string_view> texts = touched_vector<std::string_view>(n);
    std::vector<std::uint32_t> keys = touched_vector<std::uint32_t>(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& span) {
        for (std::size_t i = span.begin(); i != span.end(); ++i) {
            const PlacedText& c = cells[i];
            const bool known = c.known_id < strings_.size() && strings_.get(c.known_id) == c.text;
            ids[i] = known ? c.known_id : StringTable::kToIntern;
            texts[i] = c.text;
            keys[i] = c.row;
        }
    });
    const std::size_t held_texts = strings_.size();
    strings_.intern_all(texts, ids);
    add_readings(held_texts);
    // Every row is found or made before any is written: making one may move
    // the others. The rows the store lacks are made in order, as the writes
    // one by one make them.
    const std::vector<std::uint32_t> at = rows_.get_or_insert_all(keys);
    // The rows are written side by side in runs of whole pages, a run's
    // cells in their order, so each row takes its cells as one by one.
    const std::size_t pages = (rows_.size() + detail::RowMap::kRowPage - 1) / detail::RowMap::kRowPage;
    const std::size_t run = detail::RowMap::kRowPage * std::max<std::size_t>(16, (pages + 1023) / 1024);
    const detail::Buckets by_run = detail::bucket_order(
        n, (rows_.size() + run - 1) / run, [&](std::size_t i) { return at[i] / run; },
        [](std::size_t) { return true; });
    tbb::parallel_for(std::size_t{0}, by_run.starts.size() - 1, [&](std::size_t r) {
        for (std::size_t k = by_run.starts[r]; k != by_run.starts[r + 1]; ++k) {
            const std::uint32_t i = by_run.order[k];
            put_in_row(rows_.row_at(at[i]), clamp_col(cells[i].col), Value::text(ids[i]));
        }
    });
}

void CellStore::add_readings(std::size_t from_id) {
    const std::size_t count = strings_.size() - from_id;
    std::vector<double> read = touched_vector<double>(count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1024), [&](const tbb::blocked_range<std::size_t>& span) {
        for (std::size_t k = span.begin(); k != span.end(); ++k)
            read[k] = text_number_reading(strings_.get(from_id + k));
    });
    readings_.reserve(strings_.size());
    for (const double reading : read) readings_.push_back(reading);
}

void CellStore::put_in_row(CellRow& row, std::uint32_t col, Value value) {
    if (auto* dense = std::get_if<CellRow::Dense>(&row.form)) {
        // Dense rows only grow: front growth rebuilds the run, end growth
        // appends to it, and density is never checked again.
        auto& cells = dense->cells;
        const std::uint32_t f = dense->first_col;
        if (col < f) {
            std::vector<Value> grown;
            grown.reserve(cells.size() + (f - col));
            grown.push_back(value);
            grown.resize(f - col, Value());
            grown.insert(grown.end(), cells.begin(), cells.end());
            cells = std::move(grown);
            dense->first_col = col;
            ++dense->filled;
        } else if (col - f < cells.size()) {
            Value& slot = cells[col - f];
            if (slot.is_blank()) ++dense->filled;
            slot = value;
        } else {
            cells.resize(col - f, Value());
            cells.push_back(value);
            ++dense->filled;
        }
        return;
    }

    auto& entries = std::get<CellRow::Sparse>(row.form).entries;
    auto it = lower_bound_col(entries, col);
    if (it != entries.end() && it->first == col) {
        it->second = value;
    } else {
        entries.insert(it, {col, value});
    }
    maybe_promote(row);
}

Value CellStore::clear_cell(std::uint32_t row_index, std::size_t col_in) {
    CellRow* row_ptr = rows_.find(row_index);
    if (row_ptr == nullptr) return Value();
    const std::uint32_t col = clamp_col(col_in);
    CellRow& row = *row_ptr;
    Value held;
    bool empty;
    if (auto* sparse = std::get_if<CellRow::Sparse>(&row.form)) {
        auto it = lower_bound_col(sparse->entries, col);
        if (it != sparse->entries.end() && it->first == col) {
            held = it->second;
            sparse->entries.erase(it);
        }
        empty = sparse->entries.empty();
    } else {
        auto& dense = std::get<CellRow::Dense>(row.form);
        if (col >= dense.first_col && col - dense.first_col < dense.cells.size()) {
            Value& slot = dense.cells[col - dense.first_col];
            if (!slot.is_blank()) {
                held = slot;
                slot = Value();
                --dense.filled;
            }
        }
        empty = dense.filled == 0;
    }
    if (empty) rows_.erase(row_index);
    return held;
}

std::string_view CellStore::text_at(std::uint32_t row_index, std::size_t col) const {
    const CellRow* r = row(row_index);
    if (r == nullptr) return {};
    const Value* v = r->find(col);
    if (v == nullptr || !v->is_text()) return {};
    return strings_.get(v->text_id());
}

Value CellStore::value_at(std::uint32_t row_index, std::size_t col) const {
    const CellRow* r = row(row_index);
    if (r == nullptr) return Value();
    const Value* v = r->find(col);
    return v == nullptr ? Value() : *v;
}

const CellRow* CellStore::row(std::uint32_t row_index) const {
    return rows_.find(row_index);
}

}  // namespace sheetcore
