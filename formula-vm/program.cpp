/*
 * Builds the instructions of a compiled formula, one per call: each starts as a default Instr,
 * then gets its opcode and the operands that go with it, while other fields keep their defaults.
 * Some operands share storage: number, offset and code_point lie in one union, col1 and
 * error_offset in another. The opcode therefore decides which member may be read, and must be set
 * to match the operand written.
 */
#include "formula-vm/program.h"

namespace vm {

Instr Instr::push_number(double x) {
    Instr i;
    i.op = Opcode::PushNumber;
    i.number = x;
    return i;
}

Instr Instr::push_bool(bool b) {
    Instr i;
    i.op = Opcode::PushBool;
    i.flag = b;
    return i;
}

Instr Instr::push_blank() { return simple(Opcode::PushBlank); }

Instr Instr::push_string(std::uint16_t index) {
    Instr i;
    i.op = Opcode::PushString;
    i.index = index;
    return i;
}

Instr Instr::load_cell(std::uint32_t row, std::uint32_t col, bool row_abs, bool col_abs) {
    Instr i;
    i.op = Opcode::LoadCell;
    i.row = row;
    i.col = col;
    // The flag field holds the row anchor here and the Boolean in PushBool.
    i.flag = row_abs;
    i.col_abs = col_abs;
    return i;
}

Instr Instr::push_range(std::uint32_t row0, std::uint32_t col0, std::uint32_t row1, std::uint32_t col1) {
    Instr i;
    i.op = Opcode::PushRange;
    i.row = row0;
    i.col = col0;
    i.row1 = row1;
    i.col1 = col1;
    return i;
}

Instr Instr::push_column(std::uint32_t col) {
    Instr i;
    i.op = Opcode::PushColumn;
    i.col = col;
    return i;
}

Instr Instr::load_sheet_cell(std::uint8_t sheet, std::uint32_t row, std::uint32_t col) {
    Instr i;
    i.op = Opcode::LoadSheetCell;
    i.small = sheet;
    i.row = row;
    i.col = col;
    return i;
}

Instr Instr::push_sheet_range(std::uint8_t sheet, std::uint32_t row0, std::uint32_t col0, std::uint32_t row1,
                              std::uint32_t col1) {
    // Takes the corners from push_range, then overwrites the opcode.
    Instr i = push_range(row0, col0, row1, col1);
    i.op = Opcode::PushSheetRange;
    i.small = sheet;
    return i;
}

Instr Instr::simple(Opcode op) {
    Instr i;
    i.op = op;
    return i;
}

Instr Instr::binary_op(char32_t op) {
    Instr i;
    i.op = Opcode::BinaryOp;
    i.code_point = static_cast<std::uint32_t>(op);
    return i;
}

Instr Instr::compare(std::string_view op) {
    Instr i;
    i.op = Opcode::Compare;
    if (op.size() <= 2) {
        // A one-character operator leaves the second byte 0, which is how compare_op() knows its
        // length: "<" reads back as one character, "<=" as two.
        for (std::size_t k = 0; k < op.size(); ++k) i.cmp[k] = op[k];
    } else {
        i.cmp[0] = '?';
        i.cmp[1] = '?';
    }
    return i;
}

Instr Instr::call_by_name(std::uint8_t argc, std::uint16_t name_index) {
    Instr i;
    i.op = Opcode::CallByName;
    i.small = argc;
    i.index = name_index;
    return i;
}

Instr Instr::call_native(std::uint8_t argc, std::uint16_t native_index) {
    Instr i;
    i.op = Opcode::CallNative;
    i.small = argc;
    i.index = native_index;
    return i;
}

// Sends an error condition to the same target as false.
Instr Instr::jump_if_false(std::int32_t offset) { return jump_if_false(offset, offset); }

Instr Instr::jump_if_false(std::int32_t offset, std::int32_t error_offset) {
    Instr i;
    i.op = Opcode::JumpIfFalse;
    i.offset = offset;
    i.error_offset = error_offset;
    return i;
}

Instr Instr::jump(std::int32_t offset) {
    Instr i;
    i.op = Opcode::Jump;
    i.offset = offset;
    return i;
}

}  // namespace vm
