// Reading the cells of range arguments for natives: rectangles row-major,
// whole columns up to the thread's row count or, without one, up to row
// 1,000,000 with the aggregates' stop at the 64th consecutive blank cell; and
// addressing a cell by its offset from a slot's origin.
#pragma once

#include "formula-vm/native.h"

#include <cstdint>

namespace native_impl {

using vm::CellReader;
using vm::Program;
using vm::Slot;
using vm::SlotKind;
using vm::Value;

// Last row a whole column reaches when no row count is set.
inline constexpr std::uint32_t kColumnScanLastRow = 1000000;
// Consecutive blank cells that end a whole-column scan without a row count.
inline constexpr std::uint32_t kBlankRunStop = 64;

enum class ColumnScan {
    // Without a row count: skip blank cells and stop at the 64th in a row.
    StopAtBlankRun,
    // Without a row count: every row 0 to 1,000,000 (lookups).
    EveryRow,
};

// Visits the cells of a Range, SheetRange or Column slot in reading order as
// visit(value, row, col); a visit returning false ends the walk. A Scalar
// slot visits nothing (callers decide what a plain value means).
template <class Visit>
void for_each_cell(const Slot& slot, const Program& program, const CellReader& reader, ColumnScan scan,
                   Visit&& visit) {
    if (slot.kind == SlotKind::Scalar) return;
    if (slot.kind == SlotKind::Column) {
        const std::uint32_t col = slot.column_index();
        const std::uint32_t n = vm::CURRENT_COLUMN_ROWS;
        const auto span = reader.column_values(col);
        static const Value kBlank;
        // Values are handed on by reference into the reader's storage where
        // it has one, so the hot loops copy no cells.
        auto visit_row = [&](std::uint32_t r) -> bool {
            if (span) return visit(r < span->size() ? (*span)[r] : kBlank, r, col);
            const Value v = reader.read_own_cell(r, col);
            return visit(v, r, col);
        };
        auto is_blank_row = [&](std::uint32_t r) -> bool {
            if (span) return r >= span->size() || (*span)[r].is_blank();
            return reader.read_own_cell(r, col).is_blank();
        };
        if (n > 0) {
            for (std::uint32_t r = 0; r < n; ++r) {
                if (!visit_row(r)) return;
            }
            return;
        }
        std::uint32_t blank_run = 0;
        for (std::uint32_t r = 0; r <= kColumnScanLastRow; ++r) {
            if (scan == ColumnScan::StopAtBlankRun && is_blank_row(r)) {
                if (++blank_run >= kBlankRunStop) return;
                continue;
            }
            blank_run = 0;
            if (!visit_row(r)) return;
        }
        return;
    }
    const vm::Rect& rc = slot.rect;
    if (rc.row0 > rc.row1 || rc.col0 > rc.col1) return;
    const auto sheet = vm::slot_sheet(slot, program);
    if (!sheet && rc.col0 == rc.col1) {
        if (const auto span = reader.column_values(rc.col0)) {
            static const Value kBlank;
            for (std::uint64_t r = rc.row0; r <= rc.row1; ++r) {
                if (!visit(r < span->size() ? (*span)[r] : kBlank, static_cast<std::uint32_t>(r), rc.col0)) return;
            }
            return;
        }
    }
    for (std::uint64_t r = rc.row0; r <= rc.row1; ++r) {
        for (std::uint64_t c = rc.col0; c <= rc.col1; ++c) {
            const auto row = static_cast<std::uint32_t>(r);
            const auto col = static_cast<std::uint32_t>(c);
            const Value v = reader.read_cell(sheet, row, col);
            if (!visit(v, row, col)) return;
        }
    }
}

// Row and column of a slot's origin: a rectangle's first corner, row 0 of a
// whole column, and the sheet's first cell for a plain value.
struct Origin {
    std::uint32_t row = 0;
    std::uint32_t col = 0;
};

inline Origin origin_of(const Slot& slot) {
    switch (slot.kind) {
    case SlotKind::Range:
    case SlotKind::SheetRange: return {slot.rect.row0, slot.rect.col0};
    case SlotKind::Column: return {0, slot.column_index()};
    case SlotKind::Scalar: break;
    }
    return {0, 0};
}

// The cell at offset (dr, dc) from the slot's origin, on the slot's sheet;
// the slot's size plays no part. Offsets that leave the u32 grid read Blank.
inline Value cell_at_offset(const Slot& slot, const Program& program, const CellReader& reader, std::uint64_t dr,
                            std::uint64_t dc) {
    const Origin o = origin_of(slot);
    const std::uint64_t r = o.row + dr;
    const std::uint64_t c = o.col + dc;
    if (r > 0xFFFFFFFFull || c > 0xFFFFFFFFull) return Value::blank();
    return reader.read_cell(vm::slot_sheet(slot, program), static_cast<std::uint32_t>(r),
                            static_cast<std::uint32_t>(c));
}

}  // namespace native_impl
