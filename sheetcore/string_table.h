// StringTable: the append-only interning table behind every Text value.
// A Text value carries only a 32-bit id; the text lives once here, shared
// (atomically reference-counted) so other threads may keep a text they were
// handed. Ids are dense from 0 in first-intern order and stay valid for the
// table's life; unused texts go only by building a compacted table.
// Texts and the hash index sit in shared pages: a copy of a table costs its
// page pointers, and each side copies only the pages it then writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sheetcore/shared_pages.h"

namespace sheetcore {

using SharedText = std::shared_ptr<const std::string>;

class StringTable {
public:
    // Position i holds the text of id i.
    using TextList = SharedPages<SharedText, 10>;

    // An empty table with a freshly seeded hash.
    StringTable();

    // The id of `text`, appending it when absent. Texts compare byte by byte.
    std::uint32_t intern(std::string_view text);

    // Marks an entry of intern_all's ids whose text is still to be interned.
    static constexpr std::uint32_t kToIntern = UINT32_MAX;
    // For each i whose ids[i] is kToIntern, interns texts[i] and writes its id
    // there; other entries are left as they are. The table ends as intern()
    // for each of those texts in turn leaves it: the same ids in the same
    // first-seen order, the same texts, an index of the same size (its slots
    // may sit in another order). Many texts are hashed, told apart and added
    // side by side on the pool.
    void intern_all(std::span<const std::string_view> texts, std::span<std::uint32_t> ids);

    // The text of an id this table issued. Any other id is a programming
    // error and aborts: showing some unrelated text would be worse.
    const std::string& get(std::uint32_t id) const;

    // The id of `text` when it is interned; never appends.
    std::optional<std::uint32_t> find(std::string_view text) const;

    std::size_t size() const { return texts_.size(); }
    bool empty() const { return texts_.empty(); }

    const TextList& texts() const { return texts_; }

    struct Compacted;
    // A new table holding only the live ids' texts, in their old relative
    // order, and a remap with one entry per old id (the new id, or none).
    // Live ids the table never issued are ignored; duplicates are harmless.
    Compacted compact(std::span<const std::uint32_t> live_ids) const;

private:
    // An open-addressing slot: id + 1 (0 marks an empty slot) and the low 32
    // bits of the text's hash, which also give the slot's home, so growing
    // never hashes a text again.
    struct Slot {
        std::uint32_t id_plus_one = 0;
        std::uint32_t hash = 0;
    };

    std::uint32_t hash_of(std::string_view text) const;
    // The slot holding `text`, or the empty slot that ends its probe run.
    std::size_t probe(std::string_view text, std::uint32_t hash) const;
    void add(SharedText text, std::uint32_t hash, std::size_t slot);
    // Appends texts[firsts[k]] for each k (texts new to the table and
    // distinct, hashed as hashes[firsts[k]]) and builds the index anew.
    void add_all(std::span<const std::string_view> texts, const std::vector<std::uint32_t>& hashes,
                 const std::vector<std::uint32_t>& firsts);
    void grow();

    std::uint64_t seed_;
    TextList texts_;
    // Size zero or a power of two, at most three quarters full.
    SharedPages<Slot, 10> slots_;
};

struct StringTable::Compacted {
    StringTable table;
    std::vector<std::optional<std::uint32_t>> remap;
};

}  // namespace sheetcore
