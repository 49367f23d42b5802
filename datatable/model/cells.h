// Cell keys of the sheet model and the containers keyed by them. Every map
// and set hashes with a seed drawn when the container is created, so
// iteration order differs from run to run and nothing may come to rely on it.
#pragma once

#include "sheetcore/hash_seed.h"
#include "sheetcore/value.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace datatable {

// A cell: zero-based row and column.
struct Cell {
    uint64_t row = 0;
    uint64_t col = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
};

using sheetcore::next_hash_seed;

// Hash of cells, seeded at random per container.
struct CellHash {
    uint64_t seed = next_hash_seed();
    size_t operator()(const Cell& c) const {
        uint64_t h = seed ^ (c.row * 0x9E3779B97F4A7C15ull);
        h ^= c.col + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

using CellTextMap = std::unordered_map<Cell, std::string, CellHash>;
using CellValueMap = std::unordered_map<Cell, sheetcore::Value, CellHash>;
using CellSet = std::unordered_set<Cell, CellHash>;
// Spilled cell -> its anchor.
using AnchorMap = std::unordered_map<Cell, Cell, CellHash>;
template <class T>
using CellKeyed = std::unordered_map<Cell, T, CellHash>;

// The writable instance of a shared copy-on-write member: copied first when
// another holder (a snapshot, a reader, a background task) shares it, so the
// holders keep the state they were given. UI thread only.
template <class T>
T& make_exclusive(std::shared_ptr<const T>& shared) {
    if (!shared) {
        shared = std::make_shared<T>();
    } else if (shared.use_count() != 1) {
        shared = std::make_shared<T>(*shared);
    }
    // Every instance is created non-const (make_shared<T>), so writing
    // through it is sound once it is exclusive.
    return const_cast<T&>(*shared);
}

}  // namespace datatable
