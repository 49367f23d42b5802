// The native calling convention of the formula machine: stack slots (plain
// values, rectangles, whole columns and other-sheet rectangles), the cell
// reader natives read through, the per-thread whole-column row count, and the
// constant table of 86 natives sorted by name whose indices compiled
// programs carry.
#pragma once

#include "formula-vm/program.h"
#include "formula-vm/vm.h"

#include <array>
#include <cstring>
#include <type_traits>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vm {

// Rows and columns are 0-based and normalised (row0 <= row1, col0 <= col1 as
// the compiler emits them; a rectangle given otherwise holds no cells).
struct Rect {
    std::uint32_t row0 = 0;
    std::uint32_t col0 = 0;
    std::uint32_t row1 = 0;
    std::uint32_t col1 = 0;
};

enum class SlotKind : std::uint8_t { Scalar = 0, Range = 1, Column = 2, SheetRange = 3 };

// One entry of the machine's stack. Only CallNative consumes the three
// rectangle kinds; everything else treats them as "#VALUE!".
struct Slot {
    SlotKind kind = SlotKind::Scalar;
    std::uint8_t sheet = 0;  // SheetRange: index into Program::sheets
    union {
        Value value;
        Rect rect;  // Column: the column is rect.col0
    };

    Slot() : value() {}
    static Slot scalar(Value v) {
        Slot s;
        s.value = v;
        return s;
    }
    static Slot range(Rect r) {
        Slot s;
        s.kind = SlotKind::Range;
        s.rect = r;
        return s;
    }
    static Slot column(std::uint32_t col) {
        Slot s;
        s.kind = SlotKind::Column;
        s.rect = Rect{0, col, 0, col};
        return s;
    }
    static Slot sheet_range(std::uint8_t sheet, Rect r) {
        Slot s;
        s.kind = SlotKind::SheetRange;
        s.sheet = sheet;
        s.rect = r;
        return s;
    }

    bool is_scalar() const { return kind == SlotKind::Scalar; }
    std::uint32_t column_index() const { return rect.col0; }
};

// The machine's stack: room for 32 slots in place, growing on the heap only
// for deeper formulas. The in-place slots are left uninitialised: only the
// first size() are ever read.
class Stack {
public:
    Stack() = default;
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Slot& operator[](std::size_t i) { return data_[i]; }
    const Slot& operator[](std::size_t i) const { return data_[i]; }
    Slot& back() { return data_[size_ - 1]; }

    void push(const Slot& slot) {
        if (size_ == capacity_) grow();
        std::memcpy(static_cast<void*>(data_ + size_), &slot, sizeof(Slot));
        ++size_;
    }
    // Plain values are written field by field into their slot, so that the
    // machine's later narrow reads of kind and payload forward from these
    // stores instead of stalling on a wide copy.
    void push_value(Value v) {
        if (size_ == capacity_) grow();
        Slot& s = data_[size_++];
        s.kind = SlotKind::Scalar;
        s.sheet = 0;
        s.value = v;
    }
    void push_error(CellError e) { push_value(Value::error(e)); }
    void pop_discard() { --size_; }
    // Requires a non-empty stack.
    Slot pop() { return data_[--size_]; }
    void truncate(std::size_t n) {
        if (n < size_) size_ = n;
    }

private:
    static constexpr std::size_t kInline = 32;
    void grow();

    alignas(Slot) unsigned char inline_[kInline * sizeof(Slot)];
    std::unique_ptr<Slot[]> heap_;
    Slot* data_ = reinterpret_cast<Slot*>(inline_);
    std::size_t size_ = 0;
    std::size_t capacity_ = kInline;
};
static_assert(std::is_trivially_copyable_v<Slot>);

// Arguments taken off the stack in argument order; 16 fit in place.
class ArgList {
public:
    ArgList() = default;
    ArgList(const ArgList&) = delete;
    ArgList& operator=(const ArgList&) = delete;
    ArgList(ArgList&& other) noexcept { *this = std::move(other); }
    ArgList& operator=(ArgList&& other) noexcept {
        if (this == &other) return *this;
        size_ = other.size_;
        if (other.heap_) {
            heap_ = std::move(other.heap_);
            data_ = heap_.get();
        } else {
            heap_.reset();
            data_ = reinterpret_cast<Slot*>(inline_);
            std::memcpy(static_cast<void*>(inline_), other.inline_, size_ * sizeof(Slot));
        }
        other.size_ = 0;
        other.data_ = reinterpret_cast<Slot*>(other.inline_);
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Slot& operator[](std::size_t i) const { return data_[i]; }
    const Slot* begin() const { return data_; }
    const Slot* end() const { return data_ + size_; }

private:
    friend ArgList pop_args(Stack& stack, std::uint8_t argc);
    static constexpr std::size_t kInline = 16;
    alignas(Slot) unsigned char inline_[kInline * sizeof(Slot)];
    std::unique_ptr<Slot[]> heap_;
    Slot* data_ = reinterpret_cast<Slot*>(inline_);
    std::size_t size_ = 0;
};

// Removes the top argc slots and returns them in argument order; with fewer
// than argc slots on the stack, removes nothing and returns an empty list.
ArgList pop_args(Stack& stack, std::uint8_t argc);

// The engine's failure of a native call. The machine pushes the mapped cell
// error and drops the message.
struct FormulaError {
    enum class Kind : std::uint8_t { Div0, Ref, Name, Value, Num, Na, Parse, Circular, DataSource, Spill, Null, Other };
    Kind kind = Kind::Other;
    std::string message;

    CellError cell_error() const;
};

// Ok, or the failure a native reports instead of pushing a result.
struct NativeResult {
    std::optional<FormulaError> error;

    bool ok() const { return !error.has_value(); }
    static NativeResult success() { return {}; }
};

// The natives' view of cells. Without a sheet name the formula's own sheet;
// with one, that sheet's cell text read through the workbook's sheet reader
// and converted with parse_input.
class CellReader {
public:
    virtual ~CellReader() = default;
    virtual Value read_cell(std::optional<std::string_view> sheet, std::uint32_t row, std::uint32_t col) const = 0;

    // read_cell without a sheet name: the machine's LoadCell, kept apart so
    // the hottest read passes no optional.
    virtual Value read_own_cell(std::uint32_t row, std::uint32_t col) const {
        return read_cell(std::nullopt, row, col);
    }

    // The values of an own-sheet column from row 0, for readers that hold it
    // contiguously: entry r is exactly what read_cell gives for row r, and
    // every row past the end reads as Blank. None when the reader cannot
    // promise that (natives then read cell by cell).
    virtual std::optional<std::span<const Value>> column_values(std::uint32_t /*col*/) const {
        return std::nullopt;
    }

    // Another sheet's used rows (one past its last row holding anything),
    // where that sheet's whole columns end; none when the reader does not
    // know them (such a column then runs to row 1,000,000).
    virtual std::optional<std::uint64_t> sheet_rows(std::string_view /*sheet*/) const { return std::nullopt; }

    // Whether the workbook has a sheet of that name; a reader that cannot
    // tell answers true.
    virtual bool sheet_exists(std::string_view /*sheet*/) const { return true; }
};

// Rows a whole-column argument covers during the current run on this
// thread; 0 means unset (natives then scan up to row 1,000,000).
inline thread_local std::uint32_t CURRENT_COLUMN_ROWS = 0;

// Sets CURRENT_COLUMN_ROWS for a scope and restores the previous value on
// every way out of it.
class ColumnRowsScope {
public:
    explicit ColumnRowsScope(std::uint64_t rows)
        : previous_(CURRENT_COLUMN_ROWS) {
        CURRENT_COLUMN_ROWS = rows > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<std::uint32_t>(rows);
    }
    ~ColumnRowsScope() { CURRENT_COLUMN_ROWS = previous_; }
    ColumnRowsScope(const ColumnRowsScope&) = delete;
    ColumnRowsScope& operator=(const ColumnRowsScope&) = delete;

private:
    std::uint32_t previous_;
};

// Native signature: result, the machine's stack, the argument count, the
// running program (for Program::sheets) and the cell reader.
using NativeImpl = void (*)(NativeResult& result, Stack& stack, std::uint8_t argc, const Program& program,
                            const CellReader& reader);

struct NativeFn {
    std::string_view name;
    NativeImpl impl;
};

inline constexpr std::size_t kNativeCount = 86;

// Sorted by name in byte order; an entry's index is baked into programs.
const std::array<NativeFn, kNativeCount>& native_table();

// Index of an upper-case name in the table (binary search on bytes).
std::optional<std::uint16_t> find_native(std::string_view upper_name);

// --- Helpers of the convention ---------------------------------------------

// Removes all argc slots and pushes "#VALUE!" (a call with an argument count
// the native does not accept).
void wrong_arg_count(Stack& stack, std::uint8_t argc);

// The plain value of a slot, or "#VALUE!" for a rectangle or column.
inline Value scalar_or_value_error(const Slot& slot) {
    return slot.is_scalar() ? slot.value : Value::error(CellError::Value);
}

// The sheet a rectangle slot reads: none for the own sheet (also for a sheet
// index past the end of Program::sheets).
std::optional<std::string_view> slot_sheet(const Slot& slot, const Program& program);

}  // namespace vm
