// CellStore: one sheet's cell texts held as Text values in a per-row layout.
// Each row is sparse (column-sorted pairs) until it is filled densely enough,
// then a contiguous run of values from its first column; the store owns the
// StringTable that every stored Text id points into.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "sheetcore/string_table.h"
#include "sheetcore/value.h"

namespace sheetcore {

struct CellRow {
    // Entries sorted by column, strictly increasing, one per column.
    struct Sparse {
        std::vector<std::pair<std::uint32_t, Value>> entries;
    };
    // cells[i] is column first_col + i; empty slots hold Blank.
    struct Dense {
        std::vector<Value> cells;
        std::uint32_t first_col = 0;
        // Non-blank slots in cells, so clearing needs no scan of the run.
        std::size_t filled = 0;
    };

    std::variant<Sparse, Dense> form;

    bool is_dense() const { return std::holds_alternative<Dense>(form); }
    // The value at a column, or null when the row holds nothing there (for a
    // dense row: outside its run).
    const Value* find(std::size_t col) const;
};

class CellStore {
public:
    // A sparse row turns dense once it holds more than this many cells...
    static constexpr std::size_t kMinDenseCells = 4;
    // ...that fill at least this share of its column span.
    static constexpr float kMinDenseFill = 0.25f;

    CellStore();

    // Interns `text` and stores its Text value at (row, col), replacing what
    // was there. Columns are stored as 32-bit indices: larger ones are
    // clamped to 2^32 - 1 here and by every lookup.
    void set_text(std::uint32_t row, std::size_t col, std::string_view text);

    // Empties (row, col); a row left with no non-blank cell is dropped.
    void clear_cell(std::uint32_t row, std::size_t col);

    // The text of a Text cell, borrowed from strings(); the empty text for an
    // absent row or cell, a blank slot, or any other kind of value.
    std::string_view text_at(std::uint32_t row, std::size_t col) const;

    // The stored value of a cell; Blank when there is none.
    Value value_at(std::uint32_t row, std::size_t col) const;

    const StringTable& strings() const { return strings_; }
    // The row's storage, or null when the row holds nothing.
    const CellRow* row(std::uint32_t row) const;
    std::size_t row_count() const { return rows_.size(); }

private:
    struct RowHash {
        std::uint64_t seed;
        std::size_t operator()(std::uint32_t row) const;
    };

    StringTable strings_;
    std::unordered_map<std::uint32_t, CellRow, RowHash> rows_;
};

}  // namespace sheetcore
