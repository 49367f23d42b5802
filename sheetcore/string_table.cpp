// Interning with a per-table random hash seed, and compaction.
#include "sheetcore/string_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

namespace sheetcore {

namespace {

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    x ^= x >> 31;
    return x;
}

// Seeds come from a per-thread generator, itself seeded once per thread from
// the system's entropy source, so building many tables stays cheap.
std::uint64_t fresh_seed() {
    thread_local std::uint64_t state = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    state += 0x9e3779b97f4a7c15ULL;
    return mix(state);
}

}  // namespace

std::size_t StringTable::Hash::operator()(std::string_view text) const {
    std::uint64_t h = seed ^ (text.size() * 0x9e3779b97f4a7c15ULL);
    const char* p = text.data();
    std::size_t n = text.size();
    while (n >= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        h = mix(h ^ w) + 0x9e3779b97f4a7c15ULL;
        p += 8;
        n -= 8;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, p, n);
    return static_cast<std::size_t>(mix(h ^ tail ^ (static_cast<std::uint64_t>(n) << 56)));
}

StringTable::StringTable() : index_(0, Hash{fresh_seed()}) {}

std::uint32_t StringTable::intern(std::string_view text) {
    if (!index_.empty()) {
        auto it = index_.find(text);
        if (it != index_.end()) return it->second;
    }
    if (texts_.size() > UINT32_MAX) {
        std::fprintf(stderr, "StringTable::intern: more than 2^32 distinct texts\n");
        std::abort();
    }
    auto id = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(std::make_shared<const std::string>(text));
    index_.emplace(std::string_view(*texts_.back()), id);
    return id;
}

const std::string& StringTable::get(std::uint32_t id) const {
    if (id >= texts_.size()) {
        std::fprintf(stderr, "StringTable::get: id %u was never issued (table holds %zu texts)\n",
                     id, texts_.size());
        std::abort();
    }
    return *texts_[id];
}

std::optional<std::uint32_t> StringTable::find(std::string_view text) const {
    auto it = index_.find(text);
    if (it == index_.end()) return std::nullopt;
    return it->second;
}

StringTable::Compacted StringTable::compact(std::span<const std::uint32_t> live_ids) const {
    std::vector<bool> live(texts_.size(), false);
    for (std::uint32_t id : live_ids) {
        if (id < live.size()) live[id] = true;
    }
    Compacted out;
    out.remap.assign(texts_.size(), std::nullopt);
    for (std::size_t old_id = 0; old_id < texts_.size(); ++old_id) {
        if (!live[old_id]) continue;
        auto new_id = static_cast<std::uint32_t>(out.table.texts_.size());
        // The shared text object moves over as is: no copy of the bytes.
        out.table.texts_.push_back(texts_[old_id]);
        out.table.index_.emplace(std::string_view(*texts_[old_id]), new_id);
        out.remap[old_id] = new_id;
    }
    return out;
}

}  // namespace sheetcore
