// Finding the fill groups of a formula store and evaluating one.
#include "datatable/recalc/fill_group.h"

#include "formula-vm/machine.h"

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace datatable::fill_group {

namespace {

bool same_instr(const vm::Instr& a, const vm::Instr& b, uint32_t row_shift) {
    if (a.op != b.op || a.flag != b.flag || a.col_abs != b.col_abs || a.small != b.small || a.index != b.index ||
        a.cmp[0] != b.cmp[0] || a.cmp[1] != b.cmp[1] || a.col != b.col || a.row1 != b.row1 || a.col1 != b.col1) {
        return false;
    }
    const uint64_t want_row = a.op == vm::Opcode::LoadCell && !a.row_abs() ? uint64_t{a.row} + row_shift : a.row;
    if (b.row != want_row) return false;
    return std::memcmp(&a.number, &b.number, sizeof a.number) == 0;
}

struct Member {
    uint32_t row = 0;
    const vm::Program* program = nullptr;
};

// From this many formulas in a column their neighbours are compared on the
// pool.
constexpr size_t kSideBySideMembers = 32768;

}  // namespace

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

bool is_shifted_copy(const vm::Program& first, const vm::Program& member, uint32_t shift) {
    if (member.general || first.code.size() != member.code.size() || first.strings != member.strings ||
        first.sheets != member.sheets) {
        return false;
    }
    for (size_t i = 0; i < first.code.size(); ++i) {
        if (!same_instr(first.code[i], member.code[i], shift)) return false;
    }
    return true;
}

FillGroupMap find_groups(const FormulaStore& store) {
    std::map<uint32_t, std::vector<Member>> by_col;
    store.for_each([&](uint32_t row, uint32_t col, const vm::Program& program) {
        by_col[col].push_back(Member{row, &program});
    });
    FillGroupMap groups;
    for (auto& [col, members] : by_col) {
        // A store registered in sheet order lists each column's rows in
        // order already.
        const auto by_row = [](const Member& a, const Member& b) { return a.row < b.row; };
        if (!std::is_sorted(members.begin(), members.end(), by_row)) std::sort(members.begin(), members.end(), by_row);
        // Whether each member is scalar, and whether it carries on the run of
        // the one above it: the next row, a copy of it one row down. A copy
        // of a copy is a copy of the run's first moved down by the rows
        // between, so comparing neighbours finds the runs comparing each
        // with its run's first finds; a long column compares them side by
        // side.
        const size_t n = members.size();
        std::vector<uint8_t> scalar(n), carries(n);
        const auto mark = [&](size_t begin, size_t end) {
            for (size_t k = begin; k < end; ++k) {
                scalar[k] = is_scalar(*members[k].program) ? 1 : 0;
                carries[k] = k > 0 && members[k].row == members[k - 1].row + 1 && scalar[k] &&
                             is_shifted_copy(*members[k - 1].program, *members[k].program, 1);
            }
        };
        if (n >= kSideBySideMembers) {
            tbb::parallel_for(tbb::blocked_range<size_t>(0, n, 4096),
                              [&](const tbb::blocked_range<size_t>& r) { mark(r.begin(), r.end()); });
        } else {
            mark(0, n);
        }
        size_t i = 0;
        while (i < n) {
            const Member& first = members[i];
            if (!scalar[i]) {
                ++i;
                continue;
            }
            size_t end = i + 1;
            while (end < n && carries[end]) ++end;
            const auto count = static_cast<uint32_t>(end - i);
            if (count >= kMinRun) groups.emplace(Cell{first.row, col}, FillGroup{first.row, col, count, true});
            i = end;
        }
    }
    return groups;
}

void refresh(FillGroupMap& groups, uint64_t& found_for, const FormulaStore& store) {
    if (found_for == store.version()) return;
    groups = find_groups(store);
    found_for = store.version();
}

std::vector<MemberValue> evaluate(const FillGroup& group, const vm::Program& first, const vm::CellReader& reader,
                                  uint32_t first_member, uint32_t end_member) {
    std::vector<MemberValue> out;
    end_member = std::min(end_member, group.count);
    if (first_member >= end_member) return out;
    out.reserve(end_member - first_member);
    for (uint32_t j = first_member; j < end_member; ++j) {
        out.push_back(MemberValue{group.first_row + j, group.column, vm::run(first, reader, j)});
    }
    return out;
}

}  // namespace datatable::fill_group
