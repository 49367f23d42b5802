// MergeMap: the merged cell ranges of one sheet. Merge and unmerge, row and
// column insertion, the clipboard, keyboard navigation and painting ask it
// which cells are merged, which cell anchors a merge and how far a rectangle
// must grow so that it never cuts a merged range.
//
// Two hash indexes answer every question about a cell in one or two lookups:
// `anchors` (anchor cell -> its range) and `covered` (every cell of a range,
// the anchor included -> the anchor). A range of more than
// kLargeRangeCells cells gets no per-cell entries; it is kept in a short
// list of large ranges that lookups check after the per-cell index, with the
// same answers as if its cells were indexed one by one.
#pragma once

#include "platform/core/result.h"
#include "sheetcore/hash_seed.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sheetcore {

// A merged range: its anchor (top-left cell, zero-based) and its spans. It
// covers rows row .. row + row_span - 1 and columns col .. col + col_span - 1.
// The saved and exchanged form ("merges" of the sheet metadata) holds the
// same four numbers.
struct MergeRange {
    std::size_t row = 0;
    std::size_t col = 0;
    std::size_t row_span = 0;
    std::size_t col_span = 0;

    std::size_t last_row() const { return row + row_span - 1; }
    std::size_t last_col() const { return col + col_span - 1; }
    bool contains(std::size_t r, std::size_t c) const {
        return r >= row && c >= col && r - row < row_span && c - col < col_span;
    }

    friend bool operator==(const MergeRange&, const MergeRange&) = default;
};
using MergeRecord = MergeRange;

// An inclusive rectangle of cells.
struct CellRect {
    std::size_t row0 = 0;
    std::size_t col0 = 0;
    std::size_t row1 = 0;
    std::size_t col1 = 0;

    friend bool operator==(const CellRect&, const CellRect&) = default;
};

namespace detail {
// Hash of a cell packed as row << 32 | col, seeded per container.
struct PackedCellHash {
    std::uint64_t seed = next_hash_seed();
    std::size_t operator()(std::uint64_t k) const {
        std::uint64_t h = k ^ seed;
        h = (h ^ (h >> 30)) * 0xBF58476D1CE4E5B9ull;
        h = (h ^ (h >> 27)) * 0x94D049BB133111EBull;
        return static_cast<std::size_t>(h ^ (h >> 31));
    }
};
}  // namespace detail

class MergeMap {
public:
    // The last row and column a cell can have (the cell store's limit).
    static constexpr std::size_t kLastIndex = UINT32_MAX;
    // Ranges of more cells than this are kept in the large-range list.
    static constexpr std::size_t kLargeRangeCells = 1'000'000;

    // Registers a range: every covered cell points to its anchor, replacing
    // an earlier entry (an older overlapping range stays in `anchors`), and
    // a range with the same anchor is replaced. A span of 0, or a range past
    // kLastIndex, changes nothing.
    void add(const MergeRange& range);
    // Removes the range anchored at the cell, with the covered entry of
    // every cell of it (whichever anchor that entry points to). A cell that
    // anchors nothing changes nothing.
    void remove(std::size_t row, std::size_t col);

    // A cell hidden under a merge: covered, and not an anchor.
    bool is_merged(std::size_t row, std::size_t col) const;
    std::optional<std::pair<std::size_t, std::size_t>> anchor_of(std::size_t row, std::size_t col) const;
    std::optional<MergeRange> merge_at(std::size_t row, std::size_t col) const;

    // The smallest rectangle holding `rect` that no stored range overlaps
    // without lying inside it.
    CellRect expand_to_merges(CellRect rect) const;

    // A copy with a row (column) inserted at index i: ranges at or past i
    // move by one, a range the new row falls strictly inside grows by one;
    // a row inserted directly below a range leaves it as it is.
    MergeMap shift_for_row_insert(std::size_t i) const;
    MergeMap shift_for_col_insert(std::size_t i) const;

    // Whether a saved or received record may be added: spans of at least 1
    // and no cell past kLastIndex. The message names the record.
    static platform::Result<void> check_record(const MergeRecord& record);
    // A map of the records that pass check_record, added in order; the
    // failure of every other one is appended to `refused`.
    static MergeMap from_records(std::span<const MergeRecord> records, std::vector<std::string>* refused = nullptr);

    // The stored ranges, in the index's (unspecified) order.
    std::vector<MergeRange> ranges() const;
    bool empty() const { return anchors_.empty(); }
    std::size_t size() const { return anchors_.size(); }
    // Per-cell entries held, for tests of the large-range list.
    std::size_t covered_entries() const { return covered_.size(); }

private:
    using KeyHash = detail::PackedCellHash;
    // A covered entry remembers when it was written, so that a large range
    // added later wins over it and one added earlier does not.
    struct Cover {
        std::uint64_t anchor = 0;
        std::uint64_t added = 0;
    };
    // A large range covers its rectangle less the holes that removals of
    // overlapping ranges cut into it after it was added.
    struct LargeRange {
        MergeRange range;
        std::uint64_t added = 0;
        std::vector<CellRect> holes;
    };

    static std::uint64_t key(std::size_t row, std::size_t col) { return std::uint64_t{row} << 32 | col; }
    std::optional<std::uint64_t> covering_anchor(std::size_t row, std::size_t col) const;
    MergeMap shift_for_insert(std::size_t i, bool rows) const;
    void clear_cells(const MergeRange& range);

    // Invariant: every range in anchors_ has each of its cells either in
    // covered_ pointing to its anchor or in a large_ entry of its own, unless
    // a later add re-pointed the cell or a later remove cleared it.
    std::unordered_map<std::uint64_t, MergeRange, KeyHash> anchors_;
    std::unordered_map<std::uint64_t, Cover, KeyHash> covered_;
    std::vector<LargeRange> large_;
    std::uint64_t next_added_ = 1;
    // Set once an add re-pointed a covered cell. Until then a cell is
    // covered by one range at most, so a covered cell whose entry names
    // another cell is no anchor, and is_merged needs no second lookup.
    bool overlapped_ = false;
};

}  // namespace sheetcore
