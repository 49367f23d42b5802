/*
 * Pins down the table of natives, the way arguments leave the stack and the scope that sets
 * CURRENT_COLUMN_ROWS. Programs refer to natives by their position in the table, so the order is
 * part of the program format: a name inserted in the middle shifts the indices after it. The same
 * order serves find_native, which maps a name to that position.
 */
#include "formula-vm/native.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(NativeTable, HasTheFixedSortedOrder) {
    const std::vector<std::string> expected = {
        "ABS", "AVERAGE", "AVERAGEIF", "AVERAGEIFS", "CEILING", "CHOOSE", "CONCAT", "CONCATENATE", "COUNT",
        "COUNTA", "COUNTIF", "COUNTIFS", "DATE", "DATEADD", "DATEVALUE", "DAY", "DAYS", "EDATE", "EOMONTH",
        "EXACT", "EXP", "FLOOR", "HLOOKUP", "IFERROR", "INDEX", "INT", "ISBLANK", "ISERROR", "ISLOGICAL",
        "ISNUMBER", "ISTEXT", "LEFT", "LEN", "LN", "LOG10", "LOGSUMEXP", "LOWER", "MATCH", "MAX", "MAXIFS",
        "MID", "MIN", "MINIFS", "MOD", "MONTH", "NA", "NOT", "NOW", "POWER", "PRODUCT", "RAND", "RANDBETWEEN",
        "RIGHT", "ROUND", "SIGN", "SQRT", "STR.CONTAINS", "STR.DETECT", "STR.ENDS_WITH", "STR.EXTRACT",
        "STR.LEFT", "STR.LENGTH", "STR.LOWER", "STR.PAD", "STR.REPLACE", "STR.REPLACE_ALL", "STR.REPLACE_REGEX",
        "STR.RIGHT", "STR.SQUISH", "STR.STARTS_WITH", "STR.SUB", "STR.TITLE", "STR.TRIM", "STR.UPPER",
        "SUBSTITUTE", "SUM", "SUMIF", "SUMIFS", "TODAY", "TRIM", "TRUNC", "UPPER", "VLOOKUP", "WEEKDAY",
        "XLOOKUP", "YEAR",
    };
    const auto& table = vm::native_table();
    // Both sizes have to be asserted before the loop, because it indexes expected with positions
    // of the table.
    ASSERT_EQ(table.size(), 86u);
    ASSERT_EQ(expected.size(), 86u);
    for (std::size_t i = 0; i < table.size(); ++i) {
        EXPECT_EQ(table[i].name, expected[i]) << i;
        EXPECT_NE(table[i].impl, nullptr) << i;
        if (i > 0) {
            EXPECT_LT(table[i - 1].name, table[i].name) << i;  // byte order, for the binary search
        }
    }
    // Spot checks of indices the programs carry.
    EXPECT_EQ(vm::find_native("SUM"), 75);
    EXPECT_EQ(vm::find_native("ABS"), 0);
    EXPECT_EQ(vm::find_native("YEAR"), 85);
    EXPECT_EQ(vm::find_native("STR.LOWER"), 62);
    EXPECT_EQ(vm::find_native("VLOOKUP"), 82);
    for (std::size_t i = 0; i < table.size(); ++i) EXPECT_EQ(vm::find_native(table[i].name), i);
    // IF and AND are not natives, so a caller has to be ready for an empty result even for a
    // well-known function name.
    EXPECT_EQ(vm::find_native("IF"), std::nullopt);
    EXPECT_EQ(vm::find_native("AND"), std::nullopt);
    EXPECT_EQ(vm::find_native("sum"), std::nullopt);  // callers upper-case first
    EXPECT_EQ(vm::find_native("SUMX"), std::nullopt);
    EXPECT_EQ(vm::find_native(""), std::nullopt);
}

TEST(NativeTable, SharedImplementations) {
    const auto& t = vm::native_table();
    // Dereferences the lookup unchecked, so it may be used just with names that are in the table.
    auto impl = [&](const char* name) { return t[*vm::find_native(name)].impl; };
    EXPECT_EQ(impl("FLOOR"), impl("INT"));
    // Guards the check above: it would also pass if the entries all pointed to one function.
    EXPECT_NE(impl("FLOOR"), impl("CEILING"));
}

TEST(PopArgs, TakesTheTopSlotsInArgumentOrder) {
    vm::Stack stack;
    for (int i = 1; i <= 5; ++i) stack.push_value(vm::Value::number(i));
    // Takes 3, 4 and 5 and returns them in the order they were pushed, so args[0] is the deepest
    // of the three and not the old top.
    const vm::ArgList args = vm::pop_args(stack, 3);
    ASSERT_EQ(args.size(), 3u);
    EXPECT_EQ(args[0].value.as_number(), 3);
    EXPECT_EQ(args[2].value.as_number(), 5);
    EXPECT_EQ(stack.size(), 2u);

    // A shortage is reported by an empty list and leaves the stack as it was, so the two remaining
    // slots are still there for the caller to deal with.
    const vm::ArgList none = vm::pop_args(stack, 3);  // only 2 slots: nothing removed
    EXPECT_TRUE(none.empty());
    EXPECT_EQ(stack.size(), 2u);
}

TEST(PopArgs, MoreThanSixteenArguments) {
    vm::Stack stack;
    for (int i = 0; i < 40; ++i) stack.push_value(vm::Value::number(i));
    const vm::ArgList args = vm::pop_args(stack, 40);
    ASSERT_EQ(args.size(), 40u);
    // The last value pushed is still the last argument, so a long list keeps its order as well as
    // its length.
    EXPECT_EQ(args[39].value.as_number(), 39);
    EXPECT_TRUE(stack.empty());
}

TEST(ColumnRowsScope, RestoresThePreviousValueOnEveryExit) {
    // A value other than 0, so that restoring it can be told apart from resetting to zero.
    vm::CURRENT_COLUMN_ROWS = 7;
    {
        // 2^40 doesn't fit in 32 bits and its low 32 bits are zero, so a plain narrowing would
        // store 0. The scope stores the largest 32-bit value instead.
        const vm::ColumnRowsScope scope(1ull << 40);
        EXPECT_EQ(vm::CURRENT_COLUMN_ROWS, 0xFFFFFFFFu);
    }
    EXPECT_EQ(vm::CURRENT_COLUMN_ROWS, 7u);
    auto early = [](bool leave) {
        // The destructor does the restoring, so a return from the middle of the function needs no
        // code of its own.
        const vm::ColumnRowsScope scope(100);
        if (leave) return 1;
        return 2;
    };
    EXPECT_EQ(early(true), 1);
    EXPECT_EQ(vm::CURRENT_COLUMN_ROWS, 7u);
    // The variable outlives the test, so it is set to 0 to keep the 7 from reaching later tests in
    // the same process.
    vm::CURRENT_COLUMN_ROWS = 0;
}

}  // namespace
