// The aggregate natives SUM, PRODUCT, AVERAGE, COUNT, COUNTA, MAX and MIN,
// and the contribution rule they share with LOGSUMEXP: which values of plain
// arguments and of range cells count as which numbers.
#pragma once

#include "formula-vm/native_impl/reading.h"

#include <optional>

namespace native_impl {

// The text rule of contribution: trimmed and read as a decimal number.
std::optional<double> contribution_of_text(const Value& v);

// Whether a value contributes to SUM, PRODUCT, AVERAGE, MAX and MIN, and its
// number in `out`; Blank, Formula, non-numeric text and errors do not
// (callers test errors first). A bool and an out-parameter keep the per-cell
// loop free of optional temporaries.
inline bool contribution(const Value& v, double& out) {
    switch (v.kind()) {
    case Value::Number: out = v.as_number(); return true;
    case Value::Bool: out = v.as_bool() ? 1.0 : 0.0; return true;
    case Value::Text: {
        const auto x = contribution_of_text(v);
        if (!x) return false;
        out = *x;
        return true;
    }
    case Value::Date: out = static_cast<double>(v.date_days()); return true;
    case Value::Time: out = static_cast<double>(v.time_ms()) / 86400000.0; return true;
    case Value::Timestamp: out = static_cast<double>(v.timestamp_seconds()); return true;
    case Value::Duration: out = static_cast<double>(v.duration_seconds()); return true;
    default: return false;
    }
}

// Walks every argument in order (plain values, rectangles, whole columns with
// the blank-run stop) and calls visit(value) for each; visit returns false to
// end the walk.
template <class Visit>
void for_each_argument_value(const vm::ArgList& args, const Program& program, const CellReader& reader,
                             Visit&& visit) {
    for (const Slot& slot : args) {
        if (slot.is_scalar()) {
            if (!visit(slot.value)) return;
            continue;
        }
        bool go_on = true;
        for_each_cell(slot, program, reader, ColumnScan::StopAtBlankRun,
                      [&](const Value& v, std::uint32_t, std::uint32_t) { return go_on = visit(v); });
        if (!go_on) return;
    }
}

}  // namespace native_impl
