// Slot management of the formula store.
#include "datatable/model/formula_store.h"

#include <atomic>
#include <utility>

namespace datatable {

uint64_t FormulaStore::next_version() {
    // Process-wide, so that a new store never repeats an old one's version.
    static std::atomic<uint64_t> counter{1};
    return counter.fetch_add(1, std::memory_order_relaxed);
}

void FormulaStore::insert(uint32_t row, uint32_t col, vm::Program program) {
    version_ = next_version();
    auto it = index_.find(FormulaKey{row, col});
    if (it != index_.end()) {
        slots_[it->second] = std::move(program);
        return;
    }
    uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<uint32_t>(slots_.size());
        slots_.emplace_back();
    }
    slots_[slot] = std::move(program);
    index_.emplace(FormulaKey{row, col}, slot);
}

void FormulaStore::remove(uint32_t row, uint32_t col) {
    auto it = index_.find(FormulaKey{row, col});
    if (it == index_.end()) return;
    version_ = next_version();
    uint32_t slot = it->second;
    index_.erase(it);
    slots_[slot].reset();
    free_.push_back(slot);
}

const vm::Program* FormulaStore::get(uint32_t row, uint32_t col) const {
    auto it = index_.find(FormulaKey{row, col});
    if (it == index_.end()) return nullptr;
    const auto& slot = slots_[it->second];
    return slot ? &*slot : nullptr;
}

std::optional<uint32_t> FormulaStore::slot_of(uint32_t row, uint32_t col) const {
    auto it = index_.find(FormulaKey{row, col});
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

}  // namespace datatable
