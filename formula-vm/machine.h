// The stack machine that runs a compiled Program: one dispatch loop over the
// fixed-size instructions, arithmetic with the date and duration rules,
// tolerant comparisons, jumps and native calls. Every data problem becomes an
// error value; a run never fails.
#pragma once

#include "formula-vm/native.h"
#include "formula-vm/program.h"

namespace vm {

// Runs a program that is not flagged general against the reader's cells and
// yields the value on top of the stack when the code ends: Blank for an empty
// stack, "#VALUE!" for a rectangle or column slot. Text ids live in this
// thread's VM string table.
//
// row_shift is added to the row of every LoadCell without a "$" row anchor:
// one program then serves a filled-down run of equivalent formulas, member j
// running with shift j. Ranges and columns are never shifted.
Value run(const Program& program, const CellReader& reader, std::uint32_t row_shift = 0);

// The operator semantics, shared with constant folding and the natives.
Value binary_operation(char32_t op, const Value& a, const Value& b);
Value compare_values(std::string_view op, const Value& a, const Value& b);
bool numbers_equal(double x, double y);  // relative tolerance 2^-52

// The truth value of JumpIfFalse and NOT for a non-error value.
bool is_truthy(const Value& v);

}  // namespace vm
