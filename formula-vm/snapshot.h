// The evaluation snapshot natives and the machine read cells from: the own
// sheet's values in a map of columns with the sheet's row count, and the
// workbook's reader of other sheets' cell texts. evaluate_snapshot runs one
// program against it, on the machine or (for programs flagged general) on the
// general path, with the thread's whole-column row count set for the length
// of the run.
#pragma once

#include "formula-vm/functions/eval.h"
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
    const SheetReader& sheet_reader() const { return sheet_reader_; }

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

// What a Data View sheet adds to a general-path evaluation: its two
// aggregate sources and how many leading columns live in its table.
struct DataViewSources {
    functions::ColumnAggregateSource column_aggregates;
    functions::CriteriaAggregateSource criteria_aggregates;
    std::uint64_t data_cols = 0;
};

// The raw input text the general path reads for a snapshot value: numbers
// in their round-trip form, texts that would read as a formula or as an
// apostrophe escape behind an apostrophe, timestamps as "%Y-%m-%d %H:%M:%S",
// everything else as value_to_text writes it.
std::string snapshot_cell_text(const Value& value);

// Runs one program against the snapshot on this thread's VM string table,
// with CURRENT_COLUMN_ROWS set to the snapshot's row count (clamped to u32)
// for the run and restored afterwards. A program flagged general is parsed
// again from its source and evaluated on the general path, whole columns
// covering the snapshot's row count; its result text becomes a value through
// parse_input. With data_view the evaluation is a Data View sheet's.
platform::Result<Value> evaluate_snapshot(const Snapshot& snapshot, const Program& program,
                                          const DataViewSources* data_view = nullptr);

}  // namespace vm
