// The evaluation snapshot natives and the machine read cells from: the own
// sheet's values in a map of columns with the sheet's row count, and the
// workbook's reader of other sheets' cell texts. evaluate_snapshot runs one
// program against it with the thread's whole-column row count set for the
// length of the run.
#pragma once

#include "formula-vm/native.h"
#include "formula-vm/program.h"
#include "platform/core/result.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vm {

// Another sheet's cell text, if that cell has one.
using SheetReader =
    std::function<std::optional<std::string>(std::string_view sheet, std::uint32_t row, std::uint32_t col)>;

class Snapshot final : public CellReader {
public:
    // Stores a value for a cell of the own sheet. Text ids must come from
    // the VM string table of the thread that evaluates (set_input interns
    // there).
    void set_value(std::uint32_t row, std::uint32_t col, Value value);
    // Stores parse_input of typed text, as a cell typed with that text.
    void set_input(std::uint32_t row, std::uint32_t col, std::string_view text);

    // Rows of the sheet's data; bounds whole-column arguments (0: unknown).
    void set_row_count(std::uint64_t rows) { row_count_ = rows; }
    std::uint64_t row_count() const { return row_count_; }

    void set_sheet_reader(SheetReader reader) { sheet_reader_ = std::move(reader); }

    // The own sheet's value at (row, col) without a sheet name; with one,
    // that sheet's cell text through the sheet reader as parse_input gives
    // it (no reader or no text: Blank).
    Value load_cell(std::optional<std::string_view> sheet, std::uint32_t row, std::uint32_t col) const;

    Value read_cell(std::optional<std::string_view> sheet, std::uint32_t row, std::uint32_t col) const override {
        return load_cell(sheet, row, col);
    }
    Value read_own_cell(std::uint32_t row, std::uint32_t col) const override {
        const std::vector<Value>* values = column(col);
        return values != nullptr && row < values->size() ? (*values)[row] : Value::blank();
    }
    std::optional<std::span<const Value>> column_values(std::uint32_t col) const override;

private:
    // Columns below kDirectColumns are found by index, the rest by hash.
    static constexpr std::uint32_t kDirectColumns = 1u << 14;
    const std::vector<Value>* column(std::uint32_t col) const;

    std::vector<std::vector<Value>> direct_;
    std::unordered_map<std::uint32_t, std::vector<Value>> far_;
    std::uint64_t row_count_ = 0;
    SheetReader sheet_reader_;
};

// Runs one program against the snapshot on this thread's VM string table,
// with CURRENT_COLUMN_ROWS set to the snapshot's row count (clamped to u32)
// for the run and restored afterwards. A program flagged general needs the
// general path, which this driver does not have.
platform::Result<Value> evaluate_snapshot(const Snapshot& snapshot, const Program& program);

}  // namespace vm
