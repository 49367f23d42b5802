// CellMap: a flat open-addressing hash map keyed by a cell (row, col), the
// map behind evaluation snapshots and batch results. One probe sequence over
// packed 64-bit keys, so a cell read during recalculation costs one or two
// cache lines; seeded per map, so nothing can depend on its iteration order.
#pragma once

#include "datatable/model/cells.h"
#include "sheetcore/first_touch.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace datatable {

struct CellPos {
    uint32_t row = 0;
    uint32_t col = 0;
    friend bool operator==(const CellPos&, const CellPos&) = default;
};

inline uint64_t cell_key(uint32_t row, uint32_t col) { return static_cast<uint64_t>(row) << 32 | col; }
inline CellPos cell_of_key(uint64_t key) {
    return CellPos{static_cast<uint32_t>(key >> 32), static_cast<uint32_t>(key)};
}

template <class T>
class CellMap {
public:
    CellMap() = default;

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void reserve(size_t n) {
        size_t want = 16;
        while (want * 3 < n * 4 + 4) want <<= 1;  // load factor at most 3/4
        if (want > keys_.size()) rehash(want);
    }

    const T* find(uint32_t row, uint32_t col) const {
        if (size_ == 0) return nullptr;
        const uint64_t key = cell_key(row, col);
        const size_t mask = keys_.size() - 1;
        for (size_t i = slot_of(key) & mask;; i = (i + 1) & mask) {
            if (keys_[i] == key) return &values_[i];
            if (keys_[i] == kEmpty) return nullptr;
        }
    }
    const T* find(CellPos p) const { return find(p.row, p.col); }
    // Starts loading the place a find of the cell begins at, so that a run
    // of finds overlaps its memory waits; no effect on the contents.
    // Always inlined: GCC takes a call whose only effect is a prefetch for
    // one without effects and drops it before it would inline it.
    [[gnu::always_inline]] void prefetch(uint32_t row, uint32_t col) const {
        if (keys_.empty()) return;
        const size_t i = slot_of(cell_key(row, col)) & (keys_.size() - 1);
        __builtin_prefetch(&keys_[i]);
        __builtin_prefetch(&values_[i]);
    }
    bool contains(uint32_t row, uint32_t col) const { return find(row, col) != nullptr; }

    // Inserts or overwrites.
    void set(uint32_t row, uint32_t col, T value) {
        if ((size_ + 1) * 4 > keys_.size() * 3) rehash(keys_.empty() ? 16 : keys_.size() * 2);
        const uint64_t key = cell_key(row, col);
        const size_t mask = keys_.size() - 1;
        for (size_t i = slot_of(key) & mask;; i = (i + 1) & mask) {
            if (keys_[i] == key) {
                values_[i] = std::move(value);
                return;
            }
            if (keys_[i] == kEmpty) {
                keys_[i] = key;
                values_[i] = std::move(value);
                ++size_;
                return;
            }
        }
    }
    void set(CellPos p, T value) { set(p.row, p.col, std::move(value)); }

    // Inserts or overwrites from several threads at once: safe while the
    // threads set distinct cells, nobody reads, and the map was reserved for
    // every entry it will hold (no rehash may happen). Returns whether the
    // cell is new; the caller adds the new ones up and hands the total to
    // note_inserted once the threads are done.
    bool set_concurrent(uint32_t row, uint32_t col, T value) {
        const uint64_t key = cell_key(row, col);
        const size_t mask = keys_.size() - 1;
        for (size_t i = slot_of(key) & mask;; i = (i + 1) & mask) {
            std::atomic_ref<uint64_t> slot(keys_[i]);
            uint64_t seen = slot.load(std::memory_order_relaxed);
            if (seen == kEmpty && slot.compare_exchange_strong(seen, key, std::memory_order_relaxed)) {
                values_[i] = std::move(value);
                return true;
            }
            if (seen == key) {
                values_[i] = std::move(value);
                return false;
            }
        }
    }
    void note_inserted(size_t added) { size_ += added; }
    // Whether `more` new entries fit without a rehash.
    bool has_room_for(size_t more) const { return (size_ + more) * 4 <= keys_.size() * 3; }

    // Calls fn(CellPos, const T&) for every entry, in no defined order.
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] != kEmpty) fn(cell_of_key(keys_[i]), values_[i]);
        }
    }
    template <class Fn>
    void for_each_mut(Fn&& fn) {
        for (size_t i = 0; i < keys_.size(); ++i) {
            if (keys_[i] != kEmpty) fn(cell_of_key(keys_[i]), values_[i]);
        }
    }

private:
    // Row and column 0xFFFFFFFF together are never a cell of a sheet.
    static constexpr uint64_t kEmpty = ~0ull;

    size_t slot_of(uint64_t key) const {
        uint64_t h = key ^ seed_;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 31));
    }

    void rehash(size_t capacity) {
        // A large map's fresh room is first touched side by side.
        std::vector<uint64_t> old_keys = sheetcore::touched_vector<uint64_t>(capacity, kEmpty);
        std::vector<T> old_values = sheetcore::touched_vector<T>(capacity);
        old_keys.swap(keys_);
        old_values.swap(values_);
        const size_t mask = capacity - 1;
        for (size_t j = 0; j < old_keys.size(); ++j) {
            if (old_keys[j] == kEmpty) continue;
            size_t i = slot_of(old_keys[j]) & mask;
            while (keys_[i] != kEmpty) i = (i + 1) & mask;
            keys_[i] = old_keys[j];
            values_[i] = std::move(old_values[j]);
        }
    }

    std::vector<uint64_t> keys_;
    std::vector<T> values_;
    size_t size_ = 0;
    uint64_t seed_ = next_hash_seed();
};

}  // namespace datatable
