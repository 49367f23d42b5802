// FormulaStore: the compiled programs of one sheet's formula cells, kept in
// slots addressed through an index by cell. Emptied slots are reused last in,
// first out, so slot numbers stay dense while formulas come and go.
//
// A copy of a store shares its contents: a recalculation job takes one as
// its program source instead of copying each program. The first insert or
// remove on a store whose contents another copy still holds detaches it,
// copying the index and the program handles, never the programs.
#pragma once

#include "datatable/model/cells.h"
#include "formula-vm/program.h"

#include <cstdint>
#include <memory>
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
    FormulaStore();
    // Copies share; there is no move, so a store moved from still holds
    // what it held.
    FormulaStore(const FormulaStore&) = default;
    FormulaStore& operator=(const FormulaStore&) = default;

    // Stores the cell's program, replacing an earlier one in its slot.
    void insert(uint32_t row, uint32_t col, vm::Program program);
    // Makes room for `n` programs, for a registration of many at once.
    void reserve(size_t n);
    // Forgets the cell's program; an unknown cell changes nothing.
    void remove(uint32_t row, uint32_t col);
    // The cell's program, if any; valid until the next insert or remove on
    // this store (a copy keeps its own programs alive).
    const vm::Program* get(uint32_t row, uint32_t col) const;

    // Calls fn(row, col, program) for every stored program, in no defined
    // order.
    template <class Fn>
    void for_each(Fn&& fn) const {
        for (const auto& [key, slot] : state_->index) fn(key.row, key.col, *state_->slots[slot]);
    }

    size_t size() const { return state_->index.size(); }
    // Changes with every insert and remove, and differs between stores:
    // what was derived from a store holds while its version does. A copy
    // has the version of what it shares.
    uint64_t version() const { return state_->version; }
    // Slot of a cell, for tests of slot reuse.
    std::optional<uint32_t> slot_of(uint32_t row, uint32_t col) const;
    size_t slot_count() const { return state_->slots.size(); }
    const std::vector<uint32_t>& free_slots() const { return state_->free; }

private:
    // Invariants: every index entry names a filled slot; every empty slot is
    // on the free list exactly once; the slot list never shrinks. Programs
    // are never changed in place, so copies may share them.
    struct State {
        std::vector<std::shared_ptr<const vm::Program>> slots;
        std::vector<uint32_t> free;
        std::unordered_map<FormulaKey, uint32_t, FormulaKeyHash> index;
        uint64_t version = 0;
    };
    std::shared_ptr<State> state_;

    // The state, made this store's own before a change.
    State& exclusive();
    static uint64_t next_version();
};

}  // namespace datatable
