// Finding the fill groups of a formula store.
#include "datatable/recalc/fill_group.h"

#include <algorithm>
#include <map>
#include <vector>

namespace datatable::fill_group {

bool is_scalar(const vm::Program& program) {
    if (program.general) return false;
    for (const vm::Instr& in : program.code) {
        switch (in.op) {
        case vm::Opcode::PushRange:
        case vm::Opcode::PushColumn:
        case vm::Opcode::LoadSheetCell:
        case vm::Opcode::PushSheetRange:
        case vm::Opcode::CallByName: return false;
        default: break;
        }
    }
    return true;
}

FillGroupMap find_groups(const FormulaStore& store) {
    std::map<uint32_t, std::vector<uint32_t>> rows_by_col;
    store.for_each([&](uint32_t row, uint32_t col, const vm::Program& program) {
        if (is_scalar(program)) rows_by_col[col].push_back(row);
    });
    FillGroupMap groups;
    for (auto& [col, rows] : rows_by_col) {
        std::sort(rows.begin(), rows.end());
        size_t start = 0;
        for (size_t i = 1; i <= rows.size(); ++i) {
            if (i < rows.size() && rows[i] == rows[i - 1] + 1) continue;
            const uint32_t count = static_cast<uint32_t>(i - start);
            if (count >= kMinRun) groups.emplace(Cell{rows[start], col}, FillGroup{rows[start], col, count, true});
            start = i;
        }
    }
    return groups;
}

}  // namespace datatable::fill_group
