#include "formula-vm/snapshot.h"

#include "formula-vm/machine.h"

namespace vm {

const std::vector<Value>* Snapshot::column(std::uint32_t col) const {
    if (col < kDirectColumns) return col < direct_.size() ? &direct_[col] : nullptr;
    const auto it = far_.find(col);
    return it == far_.end() ? nullptr : &it->second;
}

void Snapshot::set_value(std::uint32_t row, std::uint32_t col, Value value) {
    if (col < kDirectColumns && col >= direct_.size()) direct_.resize(static_cast<std::size_t>(col) + 1);
    std::vector<Value>& column = col < kDirectColumns ? direct_[col] : far_[col];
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
    const std::vector<Value>* values = column(col);
    if (values == nullptr || row >= values->size()) return Value::blank();
    return (*values)[row];
}

std::optional<std::span<const Value>> Snapshot::column_values(std::uint32_t col) const {
    const std::vector<Value>* values = column(col);
    if (values == nullptr) return std::span<const Value>();
    return std::span<const Value>(*values);
}

platform::Result<Value> evaluate_snapshot(const Snapshot& snapshot, const Program& program) {
    if (program.general) {
        return platform::Err("evaluate_snapshot: the formula needs the general path, which is not available");
    }
    const ColumnRowsScope rows(snapshot.row_count());
    return run(program, snapshot);
}

}  // namespace vm
