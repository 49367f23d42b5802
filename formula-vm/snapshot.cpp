/*
 * Keeps cell values column by column and evaluates a program against them. The machine reads the
 * stored values themselves, while the general path gets them as input text through the reader
 * built in evaluate_snapshot and returns text that is parsed into a value. Pointers and spans
 * handed out point into the stored columns, so no cell may be set while one is in use.
 */
#include "formula-vm/snapshot.h"

#include "formula-vm/functions/date_args.h"
#include "formula-vm/machine.h"

namespace vm {

const std::vector<Value>* Snapshot::column(std::uint32_t col) const {
    if (col < kDirectColumns) return col < direct_.size() ? &direct_[col] : nullptr;
    const auto it = far_.find(col);
    return it == far_.end() ? nullptr : &it->second;
}

void Snapshot::set_value(std::uint32_t row, std::uint32_t col, Value value) {
    // Growth comes before the reference is taken, since resizing direct_ can move its columns. A
    // value in column 5 of an empty snapshot makes six columns; column 16384 and those after it
    // live in far_, where the entry appears on first use.
    if (col < kDirectColumns && col >= direct_.size()) direct_.resize(static_cast<std::size_t>(col) + 1);
    std::vector<Value>& column = col < kDirectColumns ? direct_[col] : far_[col];
    if (row >= column.size()) {
        // A blank past the column's end already reads as blank and needs no storage. Within the
        // end it is stored, to replace the old value.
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
    // A column with nothing stored is an empty span, not nullopt. A span can also be shorter than
    // the row count.
    if (values == nullptr) return std::span<const Value>();
    return std::span<const Value>(*values);
}

std::string snapshot_cell_text(const Value& value) {
    switch (value.kind()) {
    case Value::Blank:
    case Value::Formula: return std::string();
    case Value::Number: return number_to_text(value.as_number());
    case Value::Text: {
        const std::string& t = text_of(value.text_id());
        // The text =1+1 goes out as '=1+1 and so stays text instead of being evaluated.
        if (!t.empty() && (t.front() == '=' || t.front() == '\'')) return "'" + t;
        return t;
    }
    case Value::Timestamp: {
        // Written as typed ("%Y-%m-%d %H:%M:%S"), which the date readers of
        // the general path take and parse_input reads back as the same value;
        // the display form's trailing zone letter is no date-time to them.
        if (const auto dt = sheetcore::datetime_from_seconds(value.timestamp_seconds())) {
            return functions::datetime_text(*dt);
        }
        return value_to_text(value);
    }
    default: return value_to_text(value);
    }
}

platform::Result<Value> evaluate_snapshot(const Snapshot& snapshot, const Program& program,
                                          const DataViewSources* data_view) {
    // Must stay a named local ahead of the branch: both paths run inside its lifetime.
    const ColumnRowsScope rows(snapshot.row_count());
    if (!program.general) return run(program, snapshot);
    functions::EvalContext ctx;
    ctx.reader = [&snapshot](std::optional<std::string_view> sheet, std::uint64_t row,
                             std::uint64_t col) -> std::string {
        // Tested before narrowing, because row 4294967296 would wrap to 0 and read the first row.
        if (row > 0xFFFFFFFFull || col > 0xFFFFFFFFull) return std::string();
        const auto r = static_cast<std::uint32_t>(row);
        const auto c = static_cast<std::uint32_t>(col);
        if (!sheet) return snapshot_cell_text(snapshot.read_own_cell(r, c));
        if (!snapshot.sheet_reader()) return std::string();
        return snapshot.sheet_reader()(*sheet, r, c).value_or(std::string());
    };
    ctx.data_rows = snapshot.row_count();
    if (data_view != nullptr) {
        ctx.column_aggregates = data_view->column_aggregates;
        ctx.criteria_aggregates = data_view->criteria_aggregates;
        ctx.data_cols = data_view->data_cols;
        ctx.is_data_view = true;
    }
    return parse_input(functions::evaluate_formula(program.source, ctx));
}

}  // namespace vm
