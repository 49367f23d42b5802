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

FormulaStore::FormulaStore() : state_(std::make_shared<State>()) { state_->version = next_version(); }

FormulaStore::State& FormulaStore::exclusive() {
    if (state_.use_count() > 1) {
        state_ = std::make_shared<State>(*state_);
    } else {
        // Pairs with the release of the last other holder (a job finishing
        // on another thread), so its reads happened before these writes.
        std::atomic_thread_fence(std::memory_order_acquire);
    }
    return *state_;
}

void FormulaStore::insert(uint32_t row, uint32_t col, vm::Program program) {
    State& st = exclusive();
    st.version = next_version();
    auto shared = std::make_shared<const vm::Program>(std::move(program));
    auto it = st.index.find(FormulaKey{row, col});
    if (it != st.index.end()) {
        st.slots[it->second] = std::move(shared);
        return;
    }
    uint32_t slot;
    if (!st.free.empty()) {
        slot = st.free.back();
        st.free.pop_back();
    } else {
        slot = static_cast<uint32_t>(st.slots.size());
        st.slots.emplace_back();
    }
    st.slots[slot] = std::move(shared);
    st.index.emplace(FormulaKey{row, col}, slot);
}

void FormulaStore::reserve(size_t n) {
    State& st = exclusive();
    st.slots.reserve(n);
    st.index.reserve(n);
}

void FormulaStore::remove(uint32_t row, uint32_t col) {
    if (state_->index.find(FormulaKey{row, col}) == state_->index.end()) return;
    State& st = exclusive();
    auto it = st.index.find(FormulaKey{row, col});
    st.version = next_version();
    uint32_t slot = it->second;
    st.index.erase(it);
    st.slots[slot].reset();
    st.free.push_back(slot);
}

const vm::Program* FormulaStore::get(uint32_t row, uint32_t col) const {
    auto it = state_->index.find(FormulaKey{row, col});
    if (it == state_->index.end()) return nullptr;
    return state_->slots[it->second].get();
}

std::optional<uint32_t> FormulaStore::slot_of(uint32_t row, uint32_t col) const {
    auto it = state_->index.find(FormulaKey{row, col});
    if (it == state_->index.end()) return std::nullopt;
    return it->second;
}

}  // namespace datatable
