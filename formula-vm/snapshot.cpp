#include "formula-vm/snapshot.h"

#include "formula-vm/machine.h"

namespace vm {

void Snapshot::set_value(std::uint32_t row, std::uint32_t col, Value value) {
    std::vector<Value>& column = columns_[col];
    if (row >= column.size()) {
        if (value.is_blank()) return;
        column.resize(static_cast<std::size_t>(row) + 1);
    }
    column[row] = value;
}

void Snapshot::set_input(std::uint32_t row, std::uint32_t col, std::string_view text) {
    set_value(row, col, parse_input(text));
}

Value Snapshot::load_cell(std::optional<std::string_view> sheet, std::uint32_t row, std::uint32_t col) const {
    if (sheet) {
        if (!sheet_reader_) return Value::blank();
        const std::optional<std::string> text = sheet_reader_(*sheet, row, col);
        return text ? parse_input(*text) : Value::blank();
    }
    const auto it = columns_.find(col);
    if (it == columns_.end() || row >= it->second.size()) return Value::blank();
    return it->second[row];
}

std::optional<std::span<const Value>> Snapshot::column_values(std::uint32_t col) const {
    const auto it = columns_.find(col);
    if (it == columns_.end()) return std::span<const Value>();
    return std::span<const Value>(it->second);
}

platform::Result<Value> evaluate_snapshot(const Snapshot& snapshot, const Program& program) {
    if (program.general) {
        return platform::Err("evaluate_snapshot: the formula needs the general path, which is not available");
    }
    const ColumnRowsScope rows(snapshot.row_count());
    return run(program, snapshot);
}

}  // namespace vm
