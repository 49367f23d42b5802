// FormulaStore: the compiled programs of one sheet's formula cells, kept in
// slots addressed through an index by cell. Emptied slots are reused last in,
// first out, so slot numbers stay dense while formulas come and go.
#pragma once

#include "datatable/model/cells.h"
#include "formula-vm/program.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

namespace datatable {

// A formula cell as the store keys it.
struct FormulaKey {
    uint32_t row = 0;
    uint32_t col = 0;
    friend bool operator==(const FormulaKey&, const FormulaKey&) = default;
};
struct FormulaKeyHash {
    uint64_t seed = next_hash_seed();
    size_t operator()(const FormulaKey& k) const {
        uint64_t h = (static_cast<uint64_t>(k.row) << 32 | k.col) ^ seed;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<size_t>(h ^ (h >> 31));
    }
};

class FormulaStore {
public:
    // Stores the cell's program, replacing an earlier one in its slot.
    void insert(uint32_t row, uint32_t col, vm::Program program);
    // Forgets the cell's program; an unknown cell changes nothing.
    void remove(uint32_t row, uint32_t col);
    // The cell's program, if any; valid until the next insert or remove.
    const vm::Program* get(uint32_t row, uint32_t col) const;

    // Calls fn(row, col, program) for every stored program, in no defined
    // order.
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const auto& [key, slot] : index_) fn(key.row, key.col, *slots_[slot]);
    }

    size_t size() const { return index_.size(); }
    // Changes with every insert and remove, and differs between stores:
    // what was derived from a store holds while its version does.
    uint64_t version() const { return version_; }
    // Slot of a cell, for tests of slot reuse.
    std::optional<uint32_t> slot_of(uint32_t row, uint32_t col) const;
    size_t slot_count() const { return slots_.size(); }
    const std::vector<uint32_t>& free_slots() const { return free_; }

private:
    // Invariants: every index entry names a filled slot; every empty slot is
    // on the free list exactly once; the slot list never shrinks.
    std::vector<std::optional<vm::Program>> slots_;
    std::vector<uint32_t> free_;
    std::unordered_map<FormulaKey, uint32_t, FormulaKeyHash> index_;
    uint64_t version_ = next_version();

    static uint64_t next_version();
};

}  // namespace datatable
