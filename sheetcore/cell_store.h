// CellStore: one sheet's cell texts held as Text values in a per-row layout.
// Each row is sparse (column-sorted pairs) until it is filled densely enough,
// then a contiguous run of values from its first column; the store owns the
// StringTable that every stored Text id points into, and beside it what each
// of its texts reads as a number (text_number_reading), read once when the
// text is first stored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "sheetcore/shared_pages.h"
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

namespace detail {

// Row number to CellRow: rows live contiguously in position order and an
// open-addressing index (linear probing, randomly seeded hash) maps row
// numbers to positions. Removing a row moves the last row into its place, so
// pointers to rows stay valid only until the next insertion or removal.
// Rows, row numbers and index sit in shared pages: copies of a map share
// them, and a write copies only the page it lands in.
class RowMap {
public:
    explicit RowMap(std::uint64_t seed) : seed_(seed) {}

    // The writable find makes the row's page this map's own.
    CellRow* find(std::uint32_t key);
    const CellRow* find(std::uint32_t key) const;
    // The row of `key`, inserting an empty sparse row when absent.
    CellRow& get_or_insert(std::uint32_t key);
    // The position of the row of each of `keys`, making the rows this map
    // lacks as get_or_insert for each key in turn would: in the order the
    // keys first name them, the index as large. Many keys are looked up and
    // told apart side by side, and many new rows indexed side by side.
    std::vector<std::uint32_t> get_or_insert_all(std::span<const std::uint32_t> keys);
    // The row at a position, its page made this map's own (copied when a
    // copy shares it). Rows of different pages of kRowPage rows may be
    // taken and written side by side.
    CellRow& row_at(std::size_t position) { return rows_.mut(position); }
    static constexpr std::size_t kRowPage = SharedPages<CellRow, 8>::kPageSize;
    void erase(std::uint32_t key);
    std::size_t size() const { return rows_.size(); }
    // Room for `n` rows without growing.
    void reserve(std::size_t n);
    // f(key, row) for every row, in position order.
    template <class F>
    void for_each(F&& f) const {
        for (std::size_t i = 0; i < rows_.size(); ++i) f(keys_[i], rows_[i]);
    }
    // A map whose rows sit under the row numbers `moved_to` gives (none
    // drops a row), sharing the rows themselves with this one.
    template <class F>
    RowMap with_keys_moved(F&& moved_to) const {
        std::vector<std::uint32_t> keys(rows_.size());
        std::vector<std::uint32_t> dropped;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (auto to = moved_to(keys_[i])) keys[i] = *to;
            else dropped.push_back(static_cast<std::uint32_t>(i));
        }
        return moved(std::move(keys), dropped);
    }

private:
    struct Slot {
        std::uint32_t key = 0;
        std::uint32_t index = kEmpty;  // position in rows_
    };
    static constexpr std::uint32_t kEmpty = UINT32_MAX;

    // The key's hash; its low bits are the key's home slot.
    std::uint64_t hash(std::uint32_t key) const;
    std::size_t home(std::uint32_t key) const { return static_cast<std::size_t>(hash(key)) & (slots_.size() - 1); }
    std::size_t find_slot(std::uint32_t key) const;  // index of key's slot or of an empty one
    void grow();
    void rehash(std::size_t slot_count);
    // This map's rows under `keys` (one per position), without the
    // positions in `dropped` (increasing).
    RowMap moved(std::vector<std::uint32_t> keys, const std::vector<std::uint32_t>& dropped) const;

    std::uint64_t seed_;
    SharedPages<Slot, 10> slots_;  // size is zero or a power of two
    SharedPages<CellRow, 8> rows_;
    SharedPages<std::uint32_t, 12> keys_;  // keys_[i] is the row number of rows_[i]
};

}  // namespace detail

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
    // The same, using `known_id` without looking the text up when this
    // store's table holds `text` under it (an id the store gave for it
    // earlier, kept by an undo step); any other id is ignored.
    void set_text(std::uint32_t row, std::size_t col, std::string_view text, std::uint32_t known_id);

    // The id of `text` in strings(), interned when it is new; with
    // put_block_texts, the texts of a block written at once.
    std::uint32_t intern_text(std::string_view text);
    // Stores Text values in the block of `rows` rows from first_row and
    // `cols` columns from first_col: ids[r * cols + c] (an id intern_text
    // gave) at row first_row + r, column first_col + c, replacing what was
    // there; kNoText leaves a cell as it is. The block's rows are found or
    // made one after another, then filled side by side.
    static constexpr std::uint32_t kNoText = std::numeric_limits<std::uint32_t>::max();
    void put_block_texts(std::uint32_t first_row, std::uint32_t first_col, std::uint32_t rows, std::uint32_t cols,
                         std::span<const std::uint32_t> ids);
    // Text values at many cells, leaving the store as set_text(row, col,
    // text, known_id) for each in turn would: the texts are interned in
    // that order and the rows found or made in it, then each row's cells
    // are written, rows side by side.
    struct PlacedText {
        std::uint32_t row = 0;
        std::size_t col = 0;
        std::string_view text;
        std::uint32_t known_id = kNoText;
    };
    void put_texts(std::span<const PlacedText> cells);
    // Empties (row, col) and returns what it held (Blank when nothing); a
    // row left with no non-blank cell is dropped.
    Value clear_cell(std::uint32_t row, std::size_t col);

    // The text of a Text cell, borrowed from strings(); the empty text for an
    // absent row or cell, a blank slot, or any other kind of value.
    std::string_view text_at(std::uint32_t row, std::size_t col) const;

    // The stored value of a cell; Blank when there is none.
    Value value_at(std::uint32_t row, std::size_t col) const;

    const StringTable& strings() const { return strings_; }

    // What each text of strings() reads as a number (text_number_reading),
    // position i for id i: a scan that adds cells up reads these, one
    // double a cell, and never the texts themselves.
    using TextReadings = SharedPages<double, 10>;
    const TextReadings& text_readings() const { return readings_; }
    // The reading of a Text value's id; NaN for an id this store never gave.
    double text_reading(std::uint32_t id) const {
        return id < readings_.size() ? readings_[id] : std::numeric_limits<double>::quiet_NaN();
    }

    // A copy whose rows sit where `moved_to` puts them (none drops a row),
    // cells and strings unchanged and shared with this store: a row
    // deletion, insertion or sort costs its row numbers, not its cells.
    // `moved_to` must not send two rows to one (if it does, the row later
    // in this store's order wins).
    template <class F>
    CellStore with_rows_moved(F&& moved_to) const {
        return CellStore(strings_, readings_, rows_.with_keys_moved(std::forward<F>(moved_to)));
    }
    // The row's storage, or null when the row holds nothing. Valid until the
    // next write or clear.
    const CellRow* row(std::uint32_t row) const;
    std::size_t row_count() const { return rows_.size(); }
    // f(row number, row) for every row, in the store's own order: the order
    // the rows were first written in, as removals left it.
    template <class F>
    void for_each_row(F&& f) const {
        rows_.for_each(std::forward<F>(f));
    }

private:
    CellStore(StringTable strings, TextReadings readings, detail::RowMap rows)
        : strings_(std::move(strings)), readings_(std::move(readings)), rows_(std::move(rows)) {}
    void put(std::uint32_t row, std::uint32_t col, Value value);
    static void put_in_row(CellRow& row, std::uint32_t col, Value value);
    // Interns `text`, reading a text new to the table.
    std::uint32_t intern(std::string_view text);
    // Reads the texts of strings() from `from_id` on, side by side.
    void add_readings(std::size_t from_id);

    StringTable strings_;
    // One entry per id of strings_: only intern() adds to either.
    TextReadings readings_;
    detail::RowMap rows_;
};

}  // namespace sheetcore
