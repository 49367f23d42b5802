/*
 * Feeds hand-assembled instruction lists to vm::run, calls binary_operation and compare_values
 * directly, and checks the text that describe gives for the result. That text starts with a type
 * prefix such as N, B, T, E, D, Ts or Du, so a right number of the wrong type still fails. The
 * shorter programs go through run_code, which supplies an empty snapshot; the tests that read
 * cells build a snapshot of their own. Tests that call reset_strings do so before they create text
 * values or run a program.
 */
#include "formula-vm/machine.h"

#include "formula-vm/native.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using vm::CellError;
using vm::Instr;
using vm::Opcode;
using vm::Program;
using vm::Value;
using vmtest::describe;

// Leaves the sheet list empty, so a program that loads cells of another sheet has to fill sheets
// itself. The strings are addressed by position: push_string(0) reads the first entry.
Program program_of(std::vector<Instr> code, std::vector<std::string> strings = {}) {
    Program p;
    p.code = std::move(code);
    p.strings = std::move(strings);
    return p;
}

std::string run_code(std::vector<Instr> code, std::vector<std::string> strings = {}) {
    const vm::Snapshot empty;
    return describe(vm::run(program_of(std::move(code), std::move(strings)), empty));
}

// An empty program gives Blank, not an error, but a range or column left on top becomes #VALUE!,
// because a result has to be a scalar. After pushing 1 and 2 the answer is 2: slots left below the
// top are ignored.
TEST(Machine, ResultIsTheTopScalarOfTheStack) {
    EXPECT_EQ(run_code({}), "Blank");
    EXPECT_EQ(run_code({Instr::push_range(0, 0, 1, 1)}), "E:#VALUE!");
    EXPECT_EQ(run_code({Instr::push_column(0)}), "E:#VALUE!");
    EXPECT_EQ(run_code({Instr::push_number(1), Instr::push_number(2)}), "N:2");
    EXPECT_EQ(run_code({Instr::push_string(0)}, {"hi"}), "T:hi");
    EXPECT_EQ(run_code({Instr::push_bool(true)}), "B:TRUE");
}

// In the longest program Neg turns 5 into -5, the first Sub gives 1 - (-5) = 6, and the second Sub
// finds just that one slot, so its #VALUE! comes from the shortage and not from the numbers.
TEST(Machine, MissingAndNonScalarOperandsAreValueErrors) {
    EXPECT_EQ(run_code({Instr::simple(Opcode::Add)}), "E:#VALUE!");
    EXPECT_EQ(run_code({Instr::push_number(1), Instr::simple(Opcode::Mul)}), "E:#VALUE!");
    // Only one slot: the result is #VALUE! and the slot is consumed.
    EXPECT_EQ(run_code({Instr::push_number(1), Instr::push_number(5), Instr::simple(Opcode::Neg),
                        Instr::simple(Opcode::Sub), Instr::simple(Opcode::Sub)}),
              "E:#VALUE!");
    // Here both operands are present; the range is refused because it is no scalar.
    EXPECT_EQ(run_code({Instr::push_number(1), Instr::push_range(0, 0, 0, 1), Instr::simple(Opcode::Add)}),
              "E:#VALUE!");
    EXPECT_EQ(run_code({Instr::simple(Opcode::Neg)}), "E:#VALUE!");
    // binary_op carries its operator as a code point, and one without a rule gives #VALUE! even
    // for two good numbers. Percent is a unary opcode of its own.
    EXPECT_EQ(run_code({Instr::push_number(1), Instr::push_number(2), Instr::binary_op(U'%')}), "E:#VALUE!");
}

// The native table has 86 entries, so 86 is the first index past its end. The failure is an
// ordinary error value on the stack: Add passes it on, while a later push of 4 simply covers it.
TEST(Machine, NativeIndexOutOfRangePushesErrorAndContinues) {
    EXPECT_EQ(run_code({Instr::call_native(0, 86)}), "E:#ERROR!");
    EXPECT_EQ(run_code({Instr::call_native(0, 86), Instr::push_number(1), Instr::simple(Opcode::Add)}), "E:#ERROR!");
    EXPECT_EQ(run_code({Instr::call_native(0, 86), Instr::push_number(4)}), "N:4");
}

// With jump(1) at index 1 the count starts at index 2, so the target is 3, the end of the program,
// and the push of 2 is skipped. The stack is kept when a jump leaves the program, hence N:1.
TEST(Machine, JumpsAreRelativeToTheNextInstructionAndClamped) {
    // Jump over one push.
    EXPECT_EQ(run_code({Instr::push_number(1), Instr::jump(1), Instr::push_number(2)}), "N:1");
    // A target past the end ends the program.
    EXPECT_EQ(run_code({Instr::push_number(1), Instr::jump(100), Instr::push_number(2)}), "N:1");
}

// NaN counts as true although it is no usable number, and negative zero as false. Text is matched
// without regard to case but is not trimmed, so "0" is false and " 0" is true; arithmetic differs
// here, as it reads " 2 " as 2.
TEST(Machine, JumpIfFalseTruthTable) {
    vm::reset_strings();
    struct Case {
        Instr push;
        std::vector<std::string> strings;
        bool jumps;
    } cases[] = {
        {Instr::push_blank(), {}, true},
        {Instr::push_number(0), {}, true},
        {Instr::push_number(-0.0), {}, true},
        {Instr::push_number(std::nan("")), {}, false},
        {Instr::push_number(2), {}, false},
        {Instr::push_bool(false), {}, true},
        {Instr::push_bool(true), {}, false},
        {Instr::push_string(0), {""}, true},
        {Instr::push_string(0), {"0"}, true},
        {Instr::push_string(0), {"FaLsE"}, true},
        {Instr::push_string(0), {"no"}, false},
        {Instr::push_string(0), {" 0"}, false},
    };
    for (const Case& c : cases) {
        // The condition is at index 0 and the conditional jump at 1. Taken, it goes 2 past index
        // 2, to the push of 2 at index 4. Not taken, it pushes 1, and the jump at index 3 skips
        // index 4, so the result tells which branch ran.
        const std::string r = run_code({c.push, Instr::jump_if_false(2), Instr::push_number(1), Instr::jump(1),
                                        Instr::push_number(2)},
                                       c.strings);
        EXPECT_EQ(r, c.jumps ? "N:2" : "N:1") << static_cast<int>(c.push.op);
    }
    // An error is pushed back and takes the error jump (here the same offset).
    EXPECT_EQ(run_code({Instr::call_native(0, 45), Instr::jump_if_false(1), Instr::push_number(1)}), "E:#N/A");
    // A range condition becomes #VALUE!.
    EXPECT_EQ(run_code({Instr::push_range(0, 0, 1, 1), Instr::jump_if_false(1), Instr::push_number(1)}), "E:#VALUE!");
    // An empty stack too.
    EXPECT_EQ(run_code({Instr::jump_if_false(0)}), "E:#VALUE!");
}

// The operator is a char32_t because binary_operation takes a code point, as the binary_op
// instruction does.
struct OpCase {
    char32_t op;
    Value a;
    Value b;
    const char* expected;
};

// Errors win over arithmetic, the left one first: #N/A + #DIV/0! is #N/A. Blank counts as 0,
// boolean TRUE as 1 and text is trimmed and read as a number, so " 2 " + TRUE is 3. Results that
// are infinite or not real, such as 10^400 or the cube root of -8 by power, become #NUM!.
TEST(Machine, BinaryOperationsWithDateAndDurationRules) {
    vm::reset_strings();
    // 2^63, the first double past the signed 64-bit range. Twice that can't be a count of seconds,
    // so the timestamp row falls back to a plain number, 2^64.
    const double i64_edge = 9223372036854775808.0;
    // Numbers and durations move a date by whole days, cut toward zero: -1.5 days from 2024-01-01
    // gives 2023-12-31, where rounding down would give 2023-12-30, and -86399 seconds move it by
    // none. A factor on a duration is cut too: 60 s * 2.9 is 120 s. Pairs without a date rule use
    // raw counts, so date 10 * 2 is 20 and 1 plus a 60 second duration is 61. Two times add as
    // fractions of a day, 0.5 + 0.25 = 0.75.
    const OpCase cases[] = {
        {U'+', Value::number(1), Value::number(2), "N:3"},
        {U'/', Value::number(1), Value::number(0), "E:#DIV/0!"},
        {U'/', Value::number(0), Value::number(0), "E:#DIV/0!"},
        {U'^', Value::number(10), Value::number(400), "E:#NUM!"},
        {U'*', Value::number(1e308), Value::number(10), "E:#NUM!"},
        {U'^', Value::number(-8), Value::number(1.0 / 3.0), "E:#NUM!"},
        {U'+', Value::error(CellError::Na), Value::error(CellError::Div0), "E:#N/A"},
        {U'+', Value::number(1), Value::error(CellError::Div0), "E:#DIV/0!"},
        {U'+', Value::text(vm::intern(" 2 ")), Value::boolean(true), "N:3"},
        {U'+', Value::text(vm::intern("x")), Value::number(1), "E:#VALUE!"},
        {U'+', Value::blank(), Value::blank(), "N:0"},
        {U'+', Value::formula(1), Value::number(1), "E:#VALUE!"},
        // Dates and durations.
        {U'+', Value::date(19723), Value::number(1.9), "D:2024-01-02"},
        {U'-', Value::date(19723), Value::number(1), "D:2023-12-31"},
        {U'+', Value::number(-1.5), Value::date(19723), "D:2023-12-31"},
        {U'-', Value::date(19724), Value::date(19723), "Du:P1D"},
        {U'+', Value::date(19723), Value::duration(86400 * 2 + 5), "D:2024-01-03"},
        {U'-', Value::date(19723), Value::duration(-86399), "D:2024-01-01"},
        {U'+', Value::duration(86400), Value::date(19723), "D:2024-01-02"},
        {U'*', Value::date(10), Value::number(2), "N:20"},
        {U'+', Value::date(1), Value::date(2), "N:3"},
        {U'-', Value::number(5), Value::date(2), "N:3"},
        {U'+', Value::number(1e10), Value::date(0), "N:10000000000"},  // beyond i32: plain numbers
        {U'+', Value::time(43200000), Value::time(21600000), "N:0.75"},
        {U'+', Value::timestamp(0), Value::number(61.7), "Ts:1970-01-01T00:01:01Z"},
        {U'+', Value::number(60), Value::timestamp(0), "Ts:1970-01-01T00:01:00Z"},
        {U'-', Value::timestamp(100), Value::timestamp(40), "Du:PT1M"},
        // NOW()-TODAY(): a date is its midnight, so the difference is the
        // time of day, as the difference of two date-times is.
        {U'-', Value::timestamp(19723LL * 86400 + 3600), Value::date(19723), "Du:PT1H"},
        {U'-', Value::timestamp(19723LL * 86400 - 60), Value::date(19723), "Du:-PT1M"},
        {U'-', Value::date(19723), Value::timestamp(19723LL * 86400 + 60), "Du:-PT1M"},
        {U'-', Value::date(19724), Value::timestamp(19723LL * 86400 + 43200), "Du:PT12H"},
        {U'+', Value::timestamp(0), Value::duration(3600), "Ts:1970-01-01T01:00:00Z"},
        {U'+', Value::duration(30), Value::timestamp(0), "Ts:1970-01-01T00:00:30Z"},
        {U'*', Value::duration(60), Value::number(2.9), "Du:PT2M"},
        {U'*', Value::number(-2), Value::duration(60), "Du:-PT2M"},
        {U'+', Value::duration(60), Value::duration(30), "Du:PT1M30S"},
        {U'-', Value::duration(60), Value::duration(90), "Du:-PT30S"},
        {U'+', Value::number(1), Value::duration(60), "N:61"},
        {U'*', Value::duration(1), Value::number(std::nan("")), "Du:PT0S"},
        {U'+', Value::timestamp(0), Value::number(i64_edge * 2), "N:18446744073709551616"},
        {U'-', Value::duration(std::numeric_limits<std::int64_t>::min()), Value::duration(1),
         "Du:-P106751991167300DT15H30M8S"},
        {U'&', Value::number(1), Value::boolean(true), "T:1TRUE"},
        {U'&', Value::blank(), Value::date(0), "T:1970-01-01"},
        {U'&', Value::error(CellError::Ref), Value::number(1), "E:#REF!"},
    };
    for (const OpCase& c : cases) {
        // The cast to char is for the failure message and loses nothing, as the operators in the
        // table are ASCII.
        EXPECT_EQ(describe(vm::binary_operation(c.op, c.a, c.b)), c.expected)
            << describe(c.a) << " " << static_cast<char>(c.op) << " " << describe(c.b);
    }
    // Day counts saturate instead of wrapping.
    const Value far = vm::binary_operation(U'+', Value::date(2147483647), Value::number(5));
    // Must stop the test on failure, since date_days is read next and means something just for a
    // date. The day count is already the largest 32-bit value, so adding 5 leaves it there.
    ASSERT_TRUE(far.is_date());
    EXPECT_EQ(far.date_days(), 2147483647);
    const Value sat = vm::binary_operation(U'*', Value::duration(std::numeric_limits<std::int64_t>::max()),
                                           Value::number(3));
    // Three times the largest 64-bit count would overflow, so it stays at the maximum. The table's
    // row for the smallest duration minus one second checks the other end.
    EXPECT_EQ(sat.duration_seconds(), std::numeric_limits<std::int64_t>::max());
}

// Here the operator is a string, since several comparisons have two characters.
struct CmpCase {
    const char* op;
    Value a;
    Value b;
    const char* expected;
};

// Comparisons answer with the numbers 1 and 0, not with booleans. Only equality is tolerant: 0.1 +
// 0.2 lies slightly above 0.3, so "=" holds while "<=" does not. NaN makes both "=" and "<>"
// answer 0, so neither can be computed by negating the other.
TEST(Machine, ComparisonsWithToleranceAndTextOrder) {
    vm::reset_strings();
    // Interns while the table is being built, so reset_strings has to run before it.
    auto t = [](const char* s) { return Value::text(vm::intern(s)); };
    // Text is compared without regard to case, but a trailing space counts between two texts;
    // against a number the text is trimmed and read as one. Blank equals 0 but not FALSE. Day
    // 19727 equals the number 45296, because 19727 + 25569 = 45296, where 25569 is the serial
    // number of 1970-01-01; hence it does not equal 19727. Unknown operators such as "=<" answer 0
    // instead of an error.
    const CmpCase cases[] = {
        {"=", Value::number(0.1 + 0.2), Value::number(0.3), "N:1"},
        {"<=", Value::number(0.1 + 0.2), Value::number(0.3), "N:0"},
        {"<>", Value::number(0.1 + 0.2), Value::number(0.3), "N:0"},
        {"=", Value::number(1e20), Value::number(1e20 + 1e5), "N:0"},
        {"=", Value::number(std::nan("")), Value::number(std::nan("")), "N:0"},
        {"<>", Value::number(std::nan("")), Value::number(1), "N:0"},
        {"==", Value::number(2), Value::number(2), "N:1"},
        {"!=", Value::number(2), Value::number(3), "N:1"},
        {"=", t("abc"), t("ABC"), "N:1"},
        {"=", t("10"), Value::number(10), "N:1"},
        {"=", t(" 10 "), Value::number(10), "N:1"},
        {"<", t("a"), t("b"), "N:1"},
        {"<", t(""), t("a"), "N:1"},
        {"<", t("a"), t("ab"), "N:1"},
        {"=", t("a "), t("a"), "N:0"},
        {"=", Value::boolean(true), Value::number(1), "N:1"},
        {"=", Value::blank(), Value::boolean(false), "N:0"},
        {"=", Value::blank(), Value::number(0), "N:1"},
        {"=", Value::blank(), t(""), "N:1"},
        {"=", Value::date(19727), Value::number(19727), "N:0"},
        {"<", Value::date(19727), Value::date(19728), "N:1"},
        {"=", Value::date(19727), t("2024-01-05"), "N:1"},
        // Against numbers a date-time is its serial number (days since
        // 1899-12-30), a time or a duration its count of days.
        {"=", Value::date(19727), Value::number(45296), "N:1"},
        {">", Value::number(45297), Value::date(19727), "N:1"},
        {"=", Value::timestamp(0), Value::number(25569), "N:1"},
        {"<", Value::timestamp(43199), Value::number(25569.5), "N:1"},
        {"=", Value::time(43200000), Value::number(0.5), "N:1"},
        {">=", Value::duration(3600), Value::number(0), "N:1"},
        {"<", Value::duration(86399), Value::number(1), "N:1"},
        {"<", Value::duration(86400), Value::number(1), "N:0"},
        {"<", Value::duration(-1), Value::blank(), "N:1"},
        {"<", Value::date(19723), Value::timestamp(19723LL * 86400 + 1), "N:1"},
        {"=", Value::date(19723), Value::timestamp(19723LL * 86400), "N:1"},
        {"=", Value::error(CellError::Na), Value::error(CellError::Ref), "E:#N/A"},
        {"<", Value::number(1), Value::error(CellError::Ref), "E:#REF!"},
        {"<", Value::number(1), Value::number(2), "N:1"},
        {">=", Value::number(2), Value::number(2), "N:1"},
        {"=<", Value::number(1), Value::number(2), "N:0"},
        {"~", Value::number(1), Value::number(1), "N:0"},
    };
    for (const CmpCase& c : cases) {
        EXPECT_EQ(describe(vm::compare_values(c.op, c.a, c.b)), c.expected)
            << describe(c.a) << " " << c.op << " " << describe(c.b);
    }
}

TEST(Machine, NegAndPercent) {
    vm::reset_strings();
    EXPECT_EQ(run_code({Instr::push_number(0), Instr::simple(Opcode::Neg)}), "N:0");
    // Negative zero compares equal to zero, so the sign bit is checked to make sure that Neg of 0
    // leaves a positive one.
    const Value neg_zero = vm::run(program_of({Instr::push_number(0), Instr::simple(Opcode::Neg)}), vm::Snapshot());
    EXPECT_FALSE(std::signbit(neg_zero.as_number()));
    EXPECT_EQ(run_code({Instr::push_string(0), Instr::simple(Opcode::Neg)}, {"3"}), "N:-3");
    EXPECT_EQ(run_code({Instr::push_string(0), Instr::simple(Opcode::Percent)}, {"x"}), "E:#VALUE!");
    EXPECT_EQ(run_code({Instr::push_number(50), Instr::simple(Opcode::Percent)}), "N:0.5");
    // Even a range whose corners are the same cell is not turned into a scalar.
    EXPECT_EQ(run_code({Instr::push_range(0, 0, 0, 0), Instr::simple(Opcode::Neg)}), "E:#VALUE!");
}

TEST(Machine, LoadsCellsOfTheOwnAndOtherSheets) {
    vm::reset_strings();
    vm::Snapshot s;
    s.set_input(0, 0, "12");
    // The reader gets the sheet's name, which the machine looks up in Program::sheets, and returns
    // the cell as text: "12" then adds as a number and "#N/A" becomes an error value. The return
    // type has to be spelled out because the branches return a string and nullopt.
    s.set_sheet_reader([](std::string_view sheet, std::uint32_t row, std::uint32_t col) -> std::optional<std::string> {
        if (sheet == "Data" && row == 1 && col == 2) return std::string("12");
        if (sheet == "Data" && row == 0 && col == 0) return std::string("#N/A");
        return std::nullopt;
    });
    Program p;
    p.sheets = {"Data"};
    // The first operand of load_sheet_cell is an index into sheets, then come row and column, so
    // this adds A1 of the own sheet to row 1, column 2 of Data: 12 + 12. The later programs
    // replace just the code, so index 0 still means Data.
    p.code = {Instr::load_cell(0, 0), Instr::load_sheet_cell(0, 1, 2), Instr::simple(Opcode::Add)};
    EXPECT_EQ(describe(vm::run(p, s)), "N:24");
    p.code = {Instr::load_sheet_cell(0, 5, 5)};
    EXPECT_EQ(describe(vm::run(p, s)), "Blank");
    p.code = {Instr::load_sheet_cell(0, 0, 0)};
    EXPECT_EQ(describe(vm::run(p, s)), "E:#N/A");
    p.code = {Instr::load_cell(9, 9)};
    EXPECT_EQ(describe(vm::run(p, s)), "Blank");
}

// The 100 pushes come before the first Add, so all the values are on the stack at once. A slot
// lost or damaged while it grows would change the sum or leave an Add short of an operand.
TEST(Machine, DeepStacksGrowBeyondTheInlineSlots) {
    std::vector<Instr> code;
    for (int i = 0; i < 100; ++i) code.push_back(Instr::push_number(1));
    for (int i = 0; i < 99; ++i) code.push_back(Instr::simple(Opcode::Add));
    EXPECT_EQ(run_code(code), "N:100");
}

}  // namespace

namespace {

// The last argument of run shifts rows. Unshifted, the formula is 10 + 1 + 30 = 41; shifted by 2,
// the single read moves to A3 and gives 30 + 1 + 30 = 61, while the range stays at A1:A2.
TEST(Machine, RowShiftMovesRelativeCellReadsOnly) {
    vmtest::Sheet s;
    for (int r = 1; r <= 5; ++r) s.set("A" + std::to_string(r), std::to_string(r * 10));
    s.set("B1", "1");
    auto p = formula::compile("A1+$B$1+SUM(A1:A2)");
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(vmtest::describe(vm::run(*p, s.snapshot, 0)), "N:41");
    EXPECT_EQ(vmtest::describe(vm::run(*p, s.snapshot, 2)), "N:61");  // A3 + B1 + SUM(A1:A2)
    // A dollar sign before the row alone is enough to pin it: shifted by 3 this is A1 + A4 = 10 +
    // 40.
    auto q = formula::compile("A$1+A1");
    ASSERT_TRUE(q.ok());
    EXPECT_EQ(vmtest::describe(vm::run(*q, s.snapshot, 3)), "N:50");
}

}  // namespace
