// The aggregate natives SUM, PRODUCT, AVERAGE, COUNT, COUNTA, MAX and MIN,
// and the contribution rule they share with LOGSUMEXP: which values of plain
// arguments and of range cells count as which numbers.
#pragma once

#include "formula-vm/native_impl/reading.h"

#include <optional>

namespace native_impl {

// The number a value contributes to SUM, PRODUCT, AVERAGE, MAX and MIN; none
// for Blank, Formula, non-numeric text and errors (callers test errors
// first).
std::optional<double> contribution(const Value& v);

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
