// StringTable: the append-only interning table behind every Text value.
// A Text value carries only a 32-bit id; the text lives once here, shared
// (atomically reference-counted) so other threads may keep a text they were
// handed. Ids are dense from 0 in first-intern order and stay valid for the
// table's life; unused texts go only by building a compacted table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sheetcore {

using SharedText = std::shared_ptr<const std::string>;

class StringTable {
public:
    // An empty table with a freshly seeded hash.
    StringTable();

    // The id of `text`, appending it when absent. Texts compare byte by byte.
    std::uint32_t intern(std::string_view text);

    // The text of an id this table issued. Any other id is a programming
    // error and aborts: showing some unrelated text would be worse.
    const std::string& get(std::uint32_t id) const;

    // The id of `text` when it is interned; never appends.
    std::optional<std::uint32_t> find(std::string_view text) const;

    std::size_t size() const { return texts_.size(); }
    bool empty() const { return texts_.empty(); }

    // Position i holds the text of id i.
    const std::vector<SharedText>& texts() const { return texts_; }

    struct Compacted;
    // A new table holding only the live ids' texts, in their old relative
    // order, and a remap with one entry per old id (the new id, or none).
    // Live ids the table never issued are ignored; duplicates are harmless.
    Compacted compact(std::span<const std::uint32_t> live_ids) const;

private:
    struct Hash {
        std::uint64_t seed;
        std::size_t operator()(std::string_view text) const;
    };

    std::vector<SharedText> texts_;
    // Keys view the shared text objects of texts_, so each distinct text is
    // stored once.
    std::unordered_map<std::string_view, std::uint32_t, Hash> index_;
};

struct StringTable::Compacted {
    StringTable table;
    std::vector<std::optional<std::uint32_t>> remap;
};

}  // namespace sheetcore
