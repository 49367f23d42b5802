// Fill groups of a sheet: per column, the runs of consecutive formula rows
// whose programs are the run's first program with every relative row moved
// down by the member's distance from the first row, and use only scalar
// instructions. A recalculation evaluates such a run with the first program
// shifted row by row, and every member gets the value it would get alone.
#pragma once

#include "datatable/model/formula_store.h"
#include "datatable/recalc/eval_snapshot.h"
#include "formula-vm/native.h"

#include <vector>

namespace datatable::fill_group {

// Runs shorter than this are not worth a group.
inline constexpr uint32_t kMinRun = 16;

// Whether a program reads only single cells of its own sheet and calls
// only built-in functions: no ranges, whole columns, other sheets or calls
// by name, and not evaluated on the general path.
bool is_scalar(const vm::Program& program);

// Whether `member` is `first` with every relative cell read `shift` rows
// further down and everything else identical (constants, texts, sheets,
// operators, calls and jumps).
bool is_shifted_copy(const vm::Program& first, const vm::Program& member, uint32_t shift);

// Every run of at least kMinRun consecutive rows of one column holding
// scalar programs, each a shifted copy of the run's first; a run ends at the
// first cell that is not, which may start the next run. Keyed by first cell.
FillGroupMap find_groups(const FormulaStore& store);

// Finds the groups again when the store changed since they were found.
void refresh(FillGroupMap& groups, uint64_t& found_for, const FormulaStore& store);

struct MemberValue {
    uint32_t row = 0;
    uint32_t col = 0;
    Value value;
};

// Members first_member .. end_member - 1 of the group, in row order: the
// first member's program run with every relative row read shifted to the
// member's row (columns never shift). Text ids belong to the calling
// thread's VM string table.
std::vector<MemberValue> evaluate(const FillGroup& group, const vm::Program& first, const vm::CellReader& reader,
                                  uint32_t first_member, uint32_t end_member);
inline std::vector<MemberValue> evaluate(const FillGroup& group, const vm::Program& first,
                                         const vm::CellReader& reader) {
    return evaluate(group, first, reader, 0, group.count);
}

}  // namespace datatable::fill_group
