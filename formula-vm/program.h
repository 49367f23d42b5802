// A compiled formula: a flat list of fixed-size stack-machine instructions
// with the text constants and other-sheet names they refer to by index. A
// Program is immutable once compiled and shared read-only between threads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vm {

// One byte; the numbers are part of stored programs.
enum class Opcode : std::uint8_t {
    PushNumber = 0,
    PushBool = 1,
    PushBlank = 2,
    PushString = 3,
    LoadCell = 4,
    PushRange = 5,
    PushColumn = 6,
    LoadSheetCell = 7,
    PushSheetRange = 8,
    Add = 9,
    Sub = 10,
    Mul = 11,
    Div = 12,
    Pow = 13,
    Concat = 14,
    BinaryOp = 15,
    Compare = 16,
    Neg = 17,
    Percent = 18,
    CallByName = 19,
    CallNative = 20,
    JumpIfFalse = 21,
    Jump = 22,
};

inline constexpr std::size_t kOpcodeCount = 23;

// One instruction. Operands by opcode:
//   PushNumber      number
//   PushBool        flag
//   PushString      index (into Program::strings)
//   LoadCell        row, col, row_abs, col_abs ("$" anchors; the machine
//                   ignores them, fill groups read them)
//   PushRange       row, col, row1, col1
//   PushColumn      col
//   LoadSheetCell   sheet (into Program::sheets), row, col
//   PushSheetRange  sheet, row, col, row1, col1
//   BinaryOp        code_point (an operator character other than + - * / ^ &)
//   Compare         the operator text ("=", "==", "<>", "!=", "<", ">", "<=",
//                   ">="), held in place
//   CallByName      argc, index (the name as typed, in Program::strings)
//   CallNative      argc, index (into the native table)
//   JumpIfFalse     offset, counted from the instruction after the jump;
//                   error_offset, where an error condition goes
//   Jump            offset
struct Instr {
    Opcode op = Opcode::PushBlank;
    bool flag = false;     // PushBool value; LoadCell row_abs
    bool col_abs = false;  // LoadCell
    std::uint8_t small = 0;  // argc or sheet index
    std::uint16_t index = 0;
    char cmp[2] = {0, 0};  // Compare operator text, NUL-padded
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::uint32_t row1 = 0;
    union {
        std::uint32_t col1 = 0;
        // JumpIfFalse: where an error condition (an Error value, an empty
        // stack or a rectangle) goes once the error is pushed, counted like
        // offset. The compiler points it past the end of the IF, AND or OR,
        // so that the error is the whole call's one result.
        std::int32_t error_offset;
    };
    union {
        double number;
        std::int32_t offset;
        std::uint32_t code_point;
    };

    Instr() : number(0.0) {}

    bool row_abs() const { return flag; }
    std::uint8_t argc() const { return small; }
    std::uint8_t sheet() const { return small; }
    std::string_view compare_op() const {
        return std::string_view(cmp, cmp[1] != 0 ? 2 : (cmp[0] != 0 ? 1 : 0));
    }

    static Instr push_number(double x);
    static Instr push_bool(bool b);
    static Instr push_blank();
    static Instr push_string(std::uint16_t index);
    static Instr load_cell(std::uint32_t row, std::uint32_t col, bool row_abs = false, bool col_abs = false);
    static Instr push_range(std::uint32_t row0, std::uint32_t col0, std::uint32_t row1, std::uint32_t col1);
    static Instr push_column(std::uint32_t col);
    static Instr load_sheet_cell(std::uint8_t sheet, std::uint32_t row, std::uint32_t col);
    static Instr push_sheet_range(std::uint8_t sheet, std::uint32_t row0, std::uint32_t col0, std::uint32_t row1,
                                  std::uint32_t col1);
    static Instr simple(Opcode op);  // operators without operands
    static Instr binary_op(char32_t op);
    // Operator texts longer than two bytes cannot be held and compare false.
    static Instr compare(std::string_view op);
    static Instr call_by_name(std::uint8_t argc, std::uint16_t name_index);
    static Instr call_native(std::uint8_t argc, std::uint16_t native_index);
    // An error condition takes the same jump unless error_offset says
    // otherwise.
    static Instr jump_if_false(std::int32_t offset);
    static Instr jump_if_false(std::int32_t offset, std::int32_t error_offset);
    static Instr jump(std::int32_t offset);
};
static_assert(sizeof(Instr) <= 32, "instructions stay small fixed-size records");

struct Program {
    std::vector<Instr> code;
    std::vector<std::string> strings;  // PushString constants and CallByName names
    std::vector<std::string> sheets;   // other sheets, each name once
    std::string source;                // the formula after its "=", as typed
    bool general = false;              // evaluated on the general path instead
};

}  // namespace vm
