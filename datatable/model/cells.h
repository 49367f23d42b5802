// Cell keys of the sheet model and the containers keyed by them. Every map
// and set hashes with a seed drawn when the container is created, so
// iteration order differs from run to run and nothing may come to rely on it.
#pragma once

#include "sheetcore/hash_seed.h"
#include "sheetcore/value.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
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

// Hash of the formula graph's flat containers (open addressing, linear
// probing): the cells of one column within one run of 16 rows share a home
// run of 16 places, in row order, so that entries added or read in sheet
// order touch neighbouring places instead of a cache line each. The runs
// themselves are spread by the seeded mix. Those containers iterate in the
// order entries were added, never in hash order.
struct RowRunHash {
    uint64_t seed = next_hash_seed();
    size_t operator()(const Cell& c) const {
        uint64_t h = seed ^ ((c.row >> 4) * 0x9E3779B97F4A7C15ull);
        h ^= c.col + 0x632BE59BD9B4E019ull + (h << 6) + (h >> 2);
        h ^= h >> 31;
        h *= 0xBF58476D1CE4E5B9ull;
        h ^= h >> 29;
        return static_cast<size_t>(h << 4 | (c.row & 15));
    }
};

// A cell-keyed hash map in copy-on-write chunks: the cells fall by their
// 32 x 32 tile into one of 1,024 chunks, each an unordered_map shared
// between copies of the map. Copying the map shares every chunk; a write
// copies only the chunk it lands in when another copy still holds it. So a
// reader that keeps a copy (a snapshot, a background task, a registry)
// costs the writer one chunk per touched tile, never the whole map.
// Writers and their copies on other threads are safe as with any
// copy-on-write member: a copy is never written through once shared.
template <class T>
class ChunkedCellMap {
public:
    using key_type = Cell;
    using mapped_type = T;
    using Chunk = std::unordered_map<Cell, T, CellHash>;
    using value_type = typename Chunk::value_type;
    using size_type = size_t;

    static constexpr size_t kChunkBits = 10;
    static constexpr size_t kChunks = size_t{1} << kChunkBits;
    static constexpr unsigned kTileBits = 5;

    template <bool Const>
    class Iter {
    public:
        using Map = std::conditional_t<Const, const ChunkedCellMap, ChunkedCellMap>;
        using Inner = std::conditional_t<Const, typename Chunk::const_iterator, typename Chunk::iterator>;
        using iterator_category = std::forward_iterator_tag;
        using value_type = typename Chunk::value_type;
        using difference_type = std::ptrdiff_t;
        using reference = std::conditional_t<Const, const value_type&, value_type&>;
        using pointer = std::conditional_t<Const, const value_type*, value_type*>;

        Iter() = default;
        // A writable iterator reads as a read-only one.
        template <bool C = Const, class = std::enable_if_t<C>>
        Iter(const Iter<false>& other) : map_(other.map_), chunk_(other.chunk_), it_(other.it_) {}

        reference operator*() const { return *it_; }
        pointer operator->() const { return &*it_; }
        Iter& operator++() {
            ++it_;
            if (it_ == map_->template chunk_end<Const>(chunk_)) settle(chunk_ + 1);
            return *this;
        }
        Iter operator++(int) {
            Iter before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const Iter& a, const Iter& b) {
            return a.chunk_ == b.chunk_ && (a.chunk_ == kChunks || a.it_ == b.it_);
        }

    private:
        friend class ChunkedCellMap;
        template <bool>
        friend class Iter;
        Iter(Map* map, size_t chunk, Inner it) : map_(map), chunk_(chunk), it_(it) {}
        // The first entry at or after chunk `from`; a writable iterator makes
        // each chunk it enters the map's own first.
        void settle(size_t from) {
            for (chunk_ = from; chunk_ < map_->chunks_.size(); ++chunk_) {
                if (!map_->chunks_[chunk_] || map_->chunks_[chunk_]->empty()) continue;
                if constexpr (!Const) map_->own(chunk_);
                it_ = map_->template chunk_begin<Const>(chunk_);
                return;
            }
            chunk_ = kChunks;
            it_ = Inner();
        }

        Map* map_ = nullptr;
        size_t chunk_ = 0;
        Inner it_{};
    };
    using iterator = Iter<false>;
    using const_iterator = Iter<true>;

    ChunkedCellMap() = default;
    ChunkedCellMap(std::initializer_list<value_type> entries) {
        for (const value_type& e : entries) insert_or_assign(e.first, e.second);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    const_iterator begin() const {
        const_iterator it(this, 0, {});
        it.settle(0);
        return it;
    }
    const_iterator end() const { return const_iterator(this, kChunks, {}); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    iterator begin() {
        iterator it(this, 0, {});
        it.settle(0);
        return it;
    }
    iterator end() { return iterator(this, kChunks, {}); }

    // The chunks as buckets, for scans split over threads: bucket b is chunk
    // b, read-only.
    size_t bucket_count() const { return kChunks; }
    typename Chunk::const_iterator begin(size_t bucket) const { return chunk_or_empty(bucket).begin(); }
    typename Chunk::const_iterator end(size_t bucket) const { return chunk_or_empty(bucket).end(); }

    const_iterator find(const Cell& cell) const {
        if (size_ == 0) return end();
        const size_t i = chunk_of(cell);
        const Chunk* c = chunks_[i].get();
        if (!c) return end();
        auto it = c->find(cell);
        return it == c->end() ? end() : const_iterator(this, i, it);
    }
    iterator find(const Cell& cell) {
        if (size_ == 0) return end();
        const size_t i = chunk_of(cell);
        if (!chunks_[i] || !chunks_[i]->count(cell)) return end();
        Chunk& c = own(i);
        return iterator(this, i, c.find(cell));
    }
    size_t count(const Cell& cell) const { return find(cell) != end() ? 1 : 0; }
    bool contains(const Cell& cell) const { return count(cell) != 0; }

    const T& at(const Cell& cell) const {
        auto it = find(cell);
        if (it == end()) throw std::out_of_range("ChunkedCellMap::at");
        return it->second;
    }
    T& at(const Cell& cell) {
        auto it = find(cell);
        if (it == end()) throw std::out_of_range("ChunkedCellMap::at");
        return it->second;
    }

    T& operator[](const Cell& cell) {
        Chunk& c = own(chunk_of(cell));
        const size_t before = c.size();
        T& v = c[cell];
        size_ += c.size() - before;
        return v;
    }

    template <class... Args>
    std::pair<iterator, bool> try_emplace(const Cell& cell, Args&&... args) {
        const size_t i = chunk_of(cell);
        Chunk& c = own(i);
        auto [it, inserted] = c.try_emplace(cell, std::forward<Args>(args)...);
        size_ += inserted ? 1 : 0;
        return {iterator(this, i, it), inserted};
    }
    template <class V>
    std::pair<iterator, bool> insert_or_assign(const Cell& cell, V&& value) {
        const size_t i = chunk_of(cell);
        Chunk& c = own(i);
        auto [it, inserted] = c.insert_or_assign(cell, std::forward<V>(value));
        size_ += inserted ? 1 : 0;
        return {iterator(this, i, it), inserted};
    }
    template <class V>
    std::pair<iterator, bool> emplace(const Cell& cell, V&& value) {
        return try_emplace(cell, std::forward<V>(value));
    }
    std::pair<iterator, bool> insert(const value_type& entry) { return try_emplace(entry.first, entry.second); }
    std::pair<iterator, bool> insert(value_type&& entry) { return try_emplace(entry.first, std::move(entry.second)); }
    template <class It>
    void insert(It first, It last) {
        for (; first != last; ++first) try_emplace(first->first, first->second);
    }

    size_t erase(const Cell& cell) {
        const size_t i = chunk_of(cell);
        if (chunks_.empty() || !chunks_[i] || !chunks_[i]->count(cell)) return 0;
        own(i).erase(cell);
        --size_;
        return 1;
    }
    iterator erase(iterator pos) {
        iterator next(this, pos.chunk_, chunks_[pos.chunk_]->erase(pos.it_));
        --size_;
        if (next.it_ == chunks_[pos.chunk_]->end()) next.settle(pos.chunk_ + 1);
        return next;
    }
    iterator erase(const_iterator pos) { return erase(find(pos->first)); }

    void clear() {
        chunks_.clear();
        size_ = 0;
    }

    // Writing many cells on several threads at once: the cells grouped by
    // chunk (group_by_chunk), and, after prepare_chunk_writes(), each chunk
    // made this map's own for writing (chunk_for_write). One thread at a
    // time writes a chunk; different chunks may be written side by side.
    // The entries such writes add or erase are counted in afterwards, on
    // one thread, with add_to_size.
    void prepare_chunk_writes() {
        if (chunks_.empty()) chunks_.resize(kChunks);
    }
    Chunk& chunk_for_write(size_t i) { return own(i); }
    void add_to_size(std::ptrdiff_t delta) { size_ = static_cast<size_t>(static_cast<std::ptrdiff_t>(size_) + delta); }
    // Positions 0 to n - 1 whose cell_at(i) is a cell (std::nullopt leaves
    // a position out), grouped by chunk: chunk b's positions, increasing,
    // are order[starts[b]] to order[starts[b + 1] - 1].
    struct ChunkGroups {
        std::vector<size_t> order;
        std::vector<size_t> starts;
    };
    template <class CellAt>
    ChunkGroups group_by_chunk(size_t n, CellAt&& cell_at) const {
        ChunkGroups groups;
        groups.starts.assign(kChunks + 1, 0);
        std::vector<uint32_t> chunk(n, kChunks);
        for (size_t i = 0; i < n; ++i) {
            const auto cell = cell_at(i);
            if (!cell) continue;
            chunk[i] = static_cast<uint32_t>(chunk_of(*cell));
            ++groups.starts[chunk[i] + 1];
        }
        for (size_t b = 0; b < kChunks; ++b) groups.starts[b + 1] += groups.starts[b];
        groups.order.resize(groups.starts[kChunks]);
        std::vector<size_t> next(groups.starts.begin(), groups.starts.end() - 1);
        for (size_t i = 0; i < n; ++i)
            if (chunk[i] != kChunks) groups.order[next[chunk[i]]++] = i;
        return groups;
    }
    // Room for `n` entries spread evenly over the chunks.
    void reserve(size_t n) { reserve_per_chunk_ = n / kChunks + (n % kChunks ? 1 : 0); }
    void swap(ChunkedCellMap& other) noexcept {
        chunks_.swap(other.chunks_);
        std::swap(size_, other.size_);
        std::swap(seed_, other.seed_);
        std::swap(reserve_per_chunk_, other.reserve_per_chunk_);
    }

    friend bool operator==(const ChunkedCellMap& a, const ChunkedCellMap& b) {
        if (a.size() != b.size()) return false;
        for (const auto& [cell, v] : a) {
            auto it = b.find(cell);
            if (it == b.end() || !(it->second == v)) return false;
        }
        return true;
    }

private:
    size_t chunk_of(const Cell& cell) const {
        uint64_t h = seed_ ^ ((cell.row >> kTileBits) * 0x9E3779B97F4A7C15ull) ^ (cell.col >> kTileBits);
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<size_t>((h ^ (h >> 31)) & (kChunks - 1));
    }
    const Chunk& chunk_or_empty(size_t i) const {
        static const Chunk kEmptyChunk;
        return i < chunks_.size() && chunks_[i] ? *chunks_[i] : kEmptyChunk;
    }
    // Chunk `i`, created, or copied when another map still shares it.
    Chunk& own(size_t i) {
        if (chunks_.empty()) chunks_.resize(kChunks);
        std::shared_ptr<Chunk>& c = chunks_[i];
        if (!c) {
            c = std::make_shared<Chunk>();
            if (reserve_per_chunk_) c->reserve(reserve_per_chunk_);
        } else if (c.use_count() != 1) {
            c = std::make_shared<Chunk>(*c);
        }
        return *c;
    }
    template <bool Const>
    auto chunk_begin(size_t i) const {
        if constexpr (Const) return static_cast<const Chunk&>(*chunks_[i]).begin();
        else return chunks_[i]->begin();
    }
    template <bool Const>
    auto chunk_end(size_t i) const {
        if constexpr (Const) return static_cast<const Chunk&>(*chunks_[i]).end();
        else return chunks_[i]->end();
    }

    std::vector<std::shared_ptr<Chunk>> chunks_;  // empty, or kChunks entries
    size_t size_ = 0;
    uint64_t seed_ = next_hash_seed();
    size_t reserve_per_chunk_ = 0;
};

// A sheet's typed texts and computed values: shared with snapshots,
// readers and background work, so they copy on write by chunk.
using CellTextMap = ChunkedCellMap<std::string>;
using CellValueMap = ChunkedCellMap<sheetcore::Value>;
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
