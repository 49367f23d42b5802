// Interning with a per-table random hash seed, and compaction.
#include "sheetcore/string_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include "sheetcore/bulk_index.h"
#include "sheetcore/first_touch.h"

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
std::uint64_t string_table_fresh_seed() {
    thread_local std::uint64_t state = [] {
        std::random_device device;
        return (static_cast<std::uint64_t>(device()) << 32) ^ device();
    }();
    state += 0x9e3779b97f4a7c15ULL;
    return mix(state);
}

}  // namespace

std::uint32_t StringTable::hash_of(std::string_view text) const {
    std::uint64_t h = seed_ ^ (text.size() * 0x9e3779b97f4a7c15ULL);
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
    if (n) std::memcpy(&tail, p, n);  // an empty view may hold no pointer at all
    return static_cast<std::uint32_t>(mix(h ^ tail ^ (static_cast<std::uint64_t>(n) << 56)));
}

StringTable::StringTable() : seed_(string_table_fresh_seed()) {}

std::size_t StringTable::probe(std::string_view text, std::uint32_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.id_plus_one == 0) return i;
        if (slot.hash == hash && *texts_[slot.id_plus_one - 1] == text) return i;
    }
}

void StringTable::grow() {
    // Slots carry their hash, so the new index is built from the old one.
    SharedPages<Slot, 10> old = std::move(slots_);
    if (old.size() >= (std::size_t{1} << 32)) {
        std::fprintf(stderr, "StringTable::intern: too many distinct texts for the index\n");
        std::abort();
    }
    slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
        if (s.id_plus_one == 0) continue;
        std::size_t i = s.hash & mask;
        while (slots_[i].id_plus_one != 0) i = (i + 1) & mask;
        slots_.mut(i) = s;
    }
}

void StringTable::add(SharedText text, std::uint32_t hash, std::size_t slot) {
    if (texts_.size() > UINT32_MAX) {
        std::fprintf(stderr, "StringTable::intern: more than 2^32 distinct texts\n");
        std::abort();
    }
    const auto id = static_cast<std::uint32_t>(texts_.size());
    texts_.push_back(std::move(text));
    slots_.mut(slot) = Slot{id + 1, hash};
}

std::uint32_t StringTable::intern(std::string_view text) {
    const std::uint32_t hash = hash_of(text);
    std::size_t slot = 0;
    if (!slots_.empty()) {
        slot = probe(text, hash);
        if (const std::uint32_t found = slots_[slot].id_plus_one) return found - 1;
    }
    // Load factor at most 3/4 keeps probe runs short.
    if ((texts_.size() + 1) * 4 > slots_.size() * 3) {
        grow();
        slot = probe(text, hash);
    }
    add(std::make_shared<const std::string>(text), hash, slot);
    return static_cast<std::uint32_t>(texts_.size() - 1);
}

void StringTable::intern_all(std::span<const std::string_view> texts, std::span<std::uint32_t> ids) {
    // Below this many texts, or new texts, they are interned one by one.
    constexpr std::size_t kSideBySide = 8192;
    const std::size_t n = texts.size();
    if (n < kSideBySide) {
        for (std::size_t i = 0; i < n; ++i)
            if (ids[i] == kToIntern) ids[i] = intern(texts[i]);
        return;
    }
    // The texts the table holds already take their ids; the others are
    // hashed for telling them apart.
    std::vector<std::uint32_t> hashes = touched_vector<std::uint32_t>(n);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i) {
            if (ids[i] != kToIntern) continue;
            hashes[i] = hash_of(texts[i]);
            if (slots_.empty()) continue;
            if (const std::uint32_t found = slots_[probe(texts[i], hashes[i])].id_plus_one) ids[i] = found - 1;
        }
    });
    const detail::FirstSeen seen = detail::first_seen(
        hashes, [&](std::size_t i) { return ids[i] == kToIntern; },
        [&](std::size_t a, std::size_t b) { return texts[a] == texts[b]; });
    // New texts take the ids after the held ones in first-seen order, as
    // interning them in turn would give.
    const std::size_t base = texts_.size();
    if (seen.firsts.size() < kSideBySide) {
        for (const std::uint32_t first : seen.firsts) intern(texts[first]);
    } else {
        add_all(texts, hashes, seen.firsts);
    }
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, n, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t i = r.begin(); i != r.end(); ++i)
            if (seen.kind[i] != detail::FirstSeen::kNotTaken) ids[i] = static_cast<std::uint32_t>(base + seen.kind[i]);
    });
}

void StringTable::add_all(std::span<const std::string_view> texts, const std::vector<std::uint32_t>& hashes,
                          const std::vector<std::uint32_t>& firsts) {
    const std::size_t base = texts_.size();
    const std::size_t count = firsts.size();
    if (base + count > std::size_t{UINT32_MAX} + 1) {
        std::fprintf(stderr, "StringTable::intern: more than 2^32 distinct texts\n");
        std::abort();
    }
    std::vector<SharedText> made = touched_vector<SharedText>(count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1024), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k)
            made[k] = std::make_shared<const std::string>(texts[firsts[k]]);
    });
    texts_.reserve(base + count);
    for (SharedText& text : made) texts_.push_back(std::move(text));
    // The index takes the size adding the texts one by one would grow it
    // to, and is filled anew from every id's hash.
    std::size_t slot_count = slots_.size();
    while (texts_.size() * 4 > slot_count * 3) slot_count = slot_count == 0 ? 16 : slot_count * 2;
    std::vector<std::uint32_t> hash_of_id = touched_vector<std::uint32_t>(texts_.size());
    const tbb::blocked_range<std::size_t> all_slots(0, slots_.size(), 4096);
    tbb::parallel_for(all_slots, [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t s = r.begin(); s != r.end(); ++s)
            if (const Slot& slot = slots_[s]; slot.id_plus_one != 0) hash_of_id[slot.id_plus_one - 1] = slot.hash;
    });
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 4096), [&](const tbb::blocked_range<std::size_t>& r) {
        for (std::size_t k = r.begin(); k != r.end(); ++k) hash_of_id[base + k] = hashes[firsts[k]];
    });
    slots_.assign(slot_count, Slot{});
    const std::size_t mask = slot_count - 1;
    detail::fill_probe_index(
        texts_.size(), slot_count, [&](std::size_t id) { return hash_of_id[id] & mask; },
        [&](std::size_t s) { return slots_[s].id_plus_one == 0; },
        [&](std::size_t s, std::size_t id) {
            slots_.mut(s) = Slot{static_cast<std::uint32_t>(id + 1), hash_of_id[id]};
        });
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
    if (slots_.empty()) return std::nullopt;
    const std::uint32_t found = slots_[probe(text, hash_of(text))].id_plus_one;
    if (found == 0) return std::nullopt;
    return found - 1;
}

StringTable::Compacted StringTable::compact(std::span<const std::uint32_t> live_ids) const {
    std::vector<bool> live(texts_.size(), false);
    for (std::uint32_t id : live_ids) {
        if (id < live.size()) live[id] = true;
    }
    Compacted out;
    out.remap.assign(texts_.size(), std::nullopt);
    StringTable& table = out.table;
    for (std::size_t old_id = 0; old_id < texts_.size(); ++old_id) {
        if (!live[old_id]) continue;
        const std::uint32_t hash = table.hash_of(*texts_[old_id]);
        if ((table.texts_.size() + 1) * 4 > table.slots_.size() * 3) table.grow();
        // The shared text object moves over as is: no copy of the bytes.
        // Texts of one table are distinct, so the probe ends on a free slot.
        table.add(texts_[old_id], hash, table.probe(*texts_[old_id], hash));
        out.remap[old_id] = static_cast<std::uint32_t>(table.texts_.size() - 1);
    }
    return out;
}

}  // namespace sheetcore
