// The lookup family on the general path: MATCH's three types over sorted
// and unsorted data, INDEX offsets, LOOKUP's result vector, exact and
// approximate VLOOKUP and HLOOKUP, XLOOKUP's match and search modes,
// CHOOSE's lazy choice, and the integer and truth readers.
#include "family_fixture.h"
#include "formula-vm/functions/lookup.h"

#include "formula-vm/functions/args.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;

TEST(LookupFamily, MatchTypesWalkWithoutAssumingOrder) {
    Book book;
    book.set("A1", "a").set("A2", "c").set("A3", "b");                  // unsorted texts
    book.set("B1", "7").set("B2", "8").set("B3", "9");                  // ascending numbers
    book.set("C1", "1").set("C2", "3").set("C3", "7");                  // then three blanks
    book.set("D1", "apple").set("D2", "bob").set("D3", "ball");
    book.set("E1", "30").set("E2", "20").set("E3", "10");               // descending
    book.set("F1", "x").set("G1", "y").set("H1", "z");                  // one row
    book.set("I1", "b*");
    book.set("B1", "9", "Other").set("B2", "8", "Other");
    const Case cases[] = {
        {"MATCH(\"b\", A1:A3, 1)", "Ok:1"},  // stops at "c", the first greater element
        {"MATCH(\"b\", A1:A3, 0)", "Ok:3"},
        {"MATCH(5, B1:B3, 1)", "Err:#N/A"},
        {"MATCH(10, B1:B3, 1)", "Ok:3"},
        {"MATCH(8, B1:B3)", "Ok:2"},
        {"MATCH(9, C1:C6, 1)", "Ok:3"},  // blanks hold no key: the last key, 7
        {"MATCH(5, C1:C6, 1)", "Ok:2"},
        {"MATCH(\"B*\", D1:D3, 0)", "Ok:2"},
        {"MATCH(\"b~*\", I1:I1, 0)", "Err:#N/A"},  // no unescaped wildcard: plain equality
        {"MATCH(\"b*\", I1:I1, 0)", "Ok:1"},
        {"MATCH(\"b~*\", D1:D3, 0)", "Err:#N/A"},
        {"MATCH(25, E1:E3, -1)", "Ok:1"},
        {"MATCH(10, E1:E3, -1)", "Ok:3"},
        {"MATCH(35, E1:E3, -1)", "Err:#N/A"},
        {"MATCH(8, B1:B3, \"x\")", "Ok:2"},  // an unreadable type is 1
        {"MATCH(8, B1:B3, 2)", "Err:#ARG!"},
        {"MATCH(8, B1:B3, -2)", "Err:#ARG!"},
        {"MATCH(\"y\", F1:H1, 0)", "Ok:2"},    // one row: searched across
        {"MATCH(\"c\", A1:C3, 0)", "Ok:2"},    // several rows: the first column only
        {"MATCH(\"3\", A1:C3, 0)", "Err:#N/A"},
        {"MATCH(8, Other!B1:B3, 0)", "Ok:2"},  // another sheet's cells
        {"MATCH(8, Other!A1:A3, 0)", "Err:#N/A"},
        {"MATCH(8, 8)", "Err:#ARG!"},
        {"MATCH(8)", "Err:#ARG!"},
        {"MATCH(7, B:B, 0)", "Ok:1"},          // unknown row count: row 0 only
        {"MATCH(8, B:B, 0)", "Err:#N/A"},
    };
    expect_all(cases, book.context());
    EXPECT_EQ(run("MATCH(9, B:B, 0)", book.context(3)), "Ok:3");
}

TEST(LookupFamily, IndexOffsets) {
    Book book;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 5; ++c) book.at(r, c, std::string(1, static_cast<char>('a' + r * 5 + c)));
    }
    book.set("C2", "o6", "Other");
    const Case cases[] = {
        {"INDEX(A1:C3, 0, 0)", "Ok:a"},
        {"INDEX(A1:C3, 1, 1)", "Ok:a"},
        {"INDEX(A1:C3, 2, 3)", "Ok:h"},
        {"INDEX(A1:C3, 3)", "Ok:k"},
        {"INDEX(A1:C3, -1)", "Err:#REF!"},
        {"INDEX(A1:C3, 1, -1)", "Err:#REF!"},
        {"INDEX(A1:C3, 4)", "Err:#REF!"},
        {"INDEX(A1:C3, 1, 4)", "Err:#REF!"},
        {"INDEX(A1:C3, \"2.5\")", "Ok:a"},  // a fraction does not read: row 0
        {"INDEX(A1:E1, 3)", "Err:#REF!"},   // two arguments: always the first column
        {"INDEX(A1:E1, 1, 3)", "Ok:c"},
        {"INDEX(A:A, 1)", "Ok:a"},  // a whole column, as the stack machine indexes it
        {"INDEX(B:B, 3)", "Ok:l"},
        {"INDEX(B:B, 1, 2)", "Err:#REF!"},
        {"INDEX(Other!A1:C3, 2, 3)", "Ok:o6"},  // another sheet's cells
        {"INDEX(Other!A1:C3, 4)", "Err:#REF!"},
        {"INDEX(A1:C3)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(LookupFamily, LookupClampsIntoTheResultVector) {
    Book book;
    book.set("A1", "1").set("A2", "5").set("A3", "9");
    book.set("B1", "one").set("B2", "five");
    book.set("C1", "x").set("D1", "y").set("E1", "z");
    const Case cases[] = {
        {"LOOKUP(6, A1:A3)", "Ok:5"},
        {"LOOKUP(6, A1:A3, B1:B2)", "Ok:five"},
        {"LOOKUP(10, A1:A3, B1:B2)", "Ok:five"},  // index clamped to the last cell
        {"LOOKUP(5, A1:A3, C1:E1)", "Ok:y"},      // a one-row result runs across
        {"LOOKUP(0, A1:A3)", "Err:#N/A"},
        {"LOOKUP(6, A1:A3, 7)", "Ok:5"},          // not a range: from the lookup vector
        {"LOOKUP(6, A:A)", "Err:#ARG!"},
        {"LOOKUP(6)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(LookupFamily, VlookupAndHlookupOnSortedAndUnsortedKeys) {
    Book book;
    // Sorted keys with their names.
    book.set("A1", "10").set("B1", "ten").set("A2", "20").set("B2", "twenty").set("A3", "30").set("B3", "thirty");
    // Unsorted keys: the approximate walk stops at the first greater key.
    book.set("D1", "10").set("E1", "a").set("D2", "40").set("E2", "b").set("D3", "20").set("E3", "c");
    // A horizontal table.
    book.set("G1", "1").set("H1", "2").set("I1", "3").set("G2", "x").set("H2", "y").set("I2", "z");
    const Case cases[] = {
        {"VLOOKUP(25, A1:B3, 2)", "Ok:twenty"},
        {"VLOOKUP(30, A1:B3, 2)", "Ok:thirty"},
        {"VLOOKUP(99, A1:B3, 2, TRUE)", "Ok:thirty"},
        {"VLOOKUP(5, A1:B3, 2)", "Err:#N/A"},
        {"VLOOKUP(25, A1:B3, 2, FALSE)", "Err:#N/A"},
        {"VLOOKUP(20, A1:B3, 2, FALSE)", "Ok:twenty"},
        {"VLOOKUP(20, A1:B3, 2, \"false\")", "Ok:twenty"},
        {"VLOOKUP(20, A1:B3, 2, 0)", "Ok:twenty"},
        {"VLOOKUP(25, A1:B3, 2, \"no\")", "Ok:twenty"},  // any other flag is approximate
        {"VLOOKUP(25, D1:E3, 2)", "Ok:a"},              // stops at 40
        {"VLOOKUP(45, D1:E3, 2)", "Ok:c"},              // no key greater: the last row
        {"VLOOKUP(20, D1:E3, 2, FALSE)", "Ok:c"},
        {"VLOOKUP(20, A1:B3, \"abc\")", "Ok:20"},        // unreadable index: the key column
        {"VLOOKUP(20, A1:B3, 0)", "Err:#REF!"},
        {"VLOOKUP(20, A1:B3, 3)", "Err:#REF!"},
        {"VLOOKUP(20, A1:B3, -1)", "Ok:20"},
        {"VLOOKUP(20, A1:B3)", "Err:#ARG!"},
        {"VLOOKUP(20, 5, 1)", "Err:#ARG!"},
        {"HLOOKUP(2, G1:I2, 2)", "Ok:y"},
        {"HLOOKUP(2.5, G1:I2, 2)", "Ok:y"},
        {"HLOOKUP(\"3\", G1:I2, 2, FALSE)", "Ok:z"},
        {"HLOOKUP(2, G1:I2, 3)", "Err:#REF!"},
        {"HLOOKUP(0, G1:I2, 1)", "Err:#N/A"},
    };
    expect_all(cases, book.context());
}

TEST(LookupFamily, XlookupMatchModes) {
    Book book;
    book.set("A1", "10").set("A2", "20").set("A3", "30").set("A4", "3");
    book.set("B1", "b10").set("B2", "b20").set("B3", "b30").set("B4", "b3");
    book.set("C1", "apple").set("C2", "banana").set("C3", "cherry");
    book.set("D1", "r1").set("D2", "r2");
    const Case cases[] = {
        {"XLOOKUP(20, A1:A3, B1:B3)", "Ok:b20"},
        {"XLOOKUP(3, A1:A4, D1:D2)", "Ok:r2"},  // position clamped into a shorter return range
        {"XLOOKUP(25, A1:A3, B1:B3, \"none\", -1)", "Ok:b20"},
        {"XLOOKUP(25, A1:A3, B1:B3, \"none\", 1)", "Ok:b30"},
        {"XLOOKUP(35, A1:A3, B1:B3, \"none\", 1)", "Ok:none"},
        {"XLOOKUP(5, A1:A3, B1:B3, \"none\", -1)", "Ok:none"},
        {"XLOOKUP(25, A1:A3, B1:B3)", "Err:#N/A"},
        {"XLOOKUP(25, A1:A3, B1:B3, \"\")", "Ok:"},  // an empty if_not_found is an answer
        {"XLOOKUP(\"b*\", C1:C3, B1:B3, \"none\", 2)", "Ok:b20"},  // wildcard mode
        {"XLOOKUP(\"*rr*\", C1:C3, B1:B3, \"none\", 2)", "Ok:b30"},
        {"XLOOKUP(\"bz\", C1:C3, B1:B3, \"none\", -1)", "Ok:b20"},  // textual next smaller
        {"XLOOKUP(\"bz\", C1:C3, B1:B3, \"none\", 1)", "Ok:b30"},
        {"XLOOKUP(20, A1:A3, B1:B3, \"none\", 3)", "Ok:none"},  // no such mode: not found
        {"XLOOKUP(20, A1:A3)", "Err:#ARG!"},
        {"XLOOKUP(20, A1:A3, 5)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(LookupFamily, XlookupSearchModes) {
    Book book;
    // Duplicated keys to tell first-to-last from last-to-first.
    book.set("A1", "1").set("A2", "2").set("A3", "2").set("A4", "3");
    book.set("B1", "first").set("B2", "second").set("B3", "third").set("B4", "fourth");
    // Sorted data for bisection, ascending and descending, with texts after
    // the numbers as the total order puts them.
    book.set("C1", "10").set("C2", "20").set("C3", "30").set("C4", "40").set("C5", "apple").set("C6", "pear");
    book.set("D1", "40").set("D2", "30").set("D3", "20").set("D4", "10");
    book.set("E1", "e1").set("E2", "e2").set("E3", "e3").set("E4", "e4").set("E5", "e5").set("E6", "e6");
    const Case cases[] = {
        {"XLOOKUP(2, A1:A4, B1:B4, \"none\", 0, 1)", "Ok:second"},
        {"XLOOKUP(2, A1:A4, B1:B4, \"none\", 0, -1)", "Ok:third"},
        {"XLOOKUP(2.5, A1:A4, B1:B4, \"none\", -1, 1)", "Ok:second"},  // among equal candidates the first
        {"XLOOKUP(2.5, A1:A4, B1:B4, \"none\", -1, -1)", "Ok:third"},  // searching back: the last
        {"XLOOKUP(30, C1:C6, E1:E6, \"none\", 0, 2)", "Ok:e3"},
        {"XLOOKUP(25, C1:C6, E1:E6, \"none\", 0, 2)", "Ok:none"},
        {"XLOOKUP(25, C1:C6, E1:E6, \"none\", -1, 2)", "Ok:e2"},
        {"XLOOKUP(25, C1:C6, E1:E6, \"none\", 1, 2)", "Ok:e3"},
        {"XLOOKUP(5, C1:C6, E1:E6, \"none\", -1, 2)", "Ok:none"},
        {"XLOOKUP(45, C1:C6, E1:E6, \"none\", 1, 2)", "Ok:e5"},  // texts come after all numbers
        {"XLOOKUP(\"PEAR\", C1:C6, E1:E6, \"none\", 0, 2)", "Ok:e6"},
        {"XLOOKUP(\"b\", C1:C6, E1:E6, \"none\", -1, 2)", "Ok:e5"},
        {"XLOOKUP(25, D1:D4, E1:E4, \"none\", -1, -2)", "Ok:e3"},
        {"XLOOKUP(25, D1:D4, E1:E4, \"none\", 1, -2)", "Ok:e2"},
        {"XLOOKUP(10, D1:D4, E1:E4, \"none\", 0, -2)", "Ok:e4"},
        {"XLOOKUP(50, D1:D4, E1:E4, \"none\", 1, -2)", "Ok:none"},
        {"XLOOKUP(\"a*\", C1:C6, E1:E6, \"none\", 2, 2)", "Err:#VALUE!"},
        {"XLOOKUP(2, A1:A4, B1:B4, \"none\", 0, 3)", "Err:#VALUE!"},
    };
    expect_all(cases, book.context());
}

TEST(LookupFamily, XlookupBisectsMixedCellsWithoutFault) {
    // NaN, infinities, texts and blanks in any order: the total order keeps
    // every comparison consistent, so the search ends with some answer.
    Book book;
    const char* cells[] = {"nan", "x", "", "-inf", "3", "NaN", "inf", "b", "1", ""};
    for (int i = 0; i < 10; ++i) book.at(static_cast<std::uint64_t>(i), 0, cells[i]);
    for (const char* key : {"3", "nan", "q", "-inf", "0"}) {
        for (const char* search : {"2", "-2"}) {
            for (const char* mode : {"0", "-1", "1"}) {
                const std::string f = std::string("XLOOKUP(\"") + key + "\", A1:A10, A1:A10, \"none\", " + mode +
                                      ", " + search + ")";
                EXPECT_EQ(run(f, book.context()).rfind("Ok:", 0), 0u) << f;
            }
        }
    }
    Book sorted;
    const char* ordered[] = {"-inf", "1", "3", "inf", "nan", "b", "x"};
    for (int i = 0; i < 7; ++i) sorted.at(static_cast<std::uint64_t>(i), 0, ordered[i]);
    const Case cases[] = {
        {"XLOOKUP(\"nan\", A1:A7, A1:A7, \"none\", 0, 2)", "Ok:nan"},
        {"XLOOKUP(2, A1:A7, A1:A7, \"none\", 1, 2)", "Ok:3"},
        {"XLOOKUP(\"c\", A1:A7, A1:A7, \"none\", -1, 2)", "Ok:b"},
        {"XLOOKUP(\"a\", A1:A7, A1:A7, \"none\", -1, 2)", "Ok:nan"},
    };
    expect_all(cases, sorted.context());
}

TEST(LookupFamily, ChooseEvaluatesOnlyTheChosenValue) {
    Book book;
    book.set("A1", "=1/0");
    const Case cases[] = {
        {"CHOOSE(2, \"a\", \"b\", \"c\")", "Ok:b"},
        {"CHOOSE(\" 3 \", \"a\", \"b\", \"c\")", "Ok:c"},
        {"CHOOSE(4, \"a\", \"b\", \"c\")", "Err:#VALUE!"},
        {"CHOOSE(0, \"a\", \"b\")", "Err:#VALUE!"},
        {"CHOOSE(\"\", \"a\")", "Err:#VALUE!"},
        {"CHOOSE(1.5, \"a\", \"b\")", "Err:#VALUE!"},
        {"CHOOSE(-1, \"a\", \"b\")", "Err:#VALUE!"},
        {"CHOOSE(1, \"a\", 1/0)", "Ok:a"},
        {"CHOOSE(2, \"a\", 1/0)", "Err:#DIV/0!"},
        {"CHOOSE(2, \"a\", A1)", "Ok:#DIV/0!"},  // a cell showing an error is a text
        {"CHOOSE(1)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(LookupFamily, NestedByNameFormulasReadRangeCells) {
    Book book;
    book.set("A1", "Alice").set("B1", "2024-03-05").set("A2", "Bob").set("B2", "=DATE(2024, 1, 31)");
    book.set("A3", "'=carol").set("B3", "45000");
    book.set("D1", "b");
    const Case cases[] = {
        {"INDEX(A1:B3, MATCH(\"bob\", A1:A3, 0), 2)", "Ok:2024-01-31"},
        {"VLOOKUP(D1 & \"ob\", A1:B3, 2, FALSE)", "Ok:2024-01-31"},
        {"VLOOKUP(\"=carol\", A1:B3, 2, FALSE)", "Ok:45000"},
        {"XLOOKUP(UPPER(\"alice\"), A1:A3, B1:B3)", "Ok:2024-03-05"},
        {"LEN(INDEX(A1:A3, 3))", "Ok:6"},
        {"YEAR(VLOOKUP(\"alice\", A1:B3, 2, FALSE))", "Ok:2024"},
        {"EDATE(INDEX(B1:B3, 2), 1)", "Ok:2024-02-29"},
        {"MONTH(CHOOSE(2, \"x\", B3))", "Ok:3"},
    };
    expect_all(cases, book.context());
}

TEST(LookupFamily, Readers) {
    using functions::lookup::read_i32;
    using functions::lookup::read_i64;
    using functions::lookup::read_unsigned;
    EXPECT_EQ(read_unsigned("+42"), 42u);
    EXPECT_EQ(read_unsigned("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"", "+", "-1", "18446744073709551616", "1.0", "1e2", "1 2", "+-1", "x"}) {
        EXPECT_FALSE(read_unsigned(bad)) << bad;
    }
    EXPECT_EQ(read_i64("-9223372036854775808"), INT64_MIN);
    EXPECT_FALSE(read_i64("9223372036854775808"));
    EXPECT_EQ(read_i32("-1"), -1);
    EXPECT_EQ(read_i32("+7"), 7);
    EXPECT_FALSE(read_i32("2147483648"));
    EXPECT_FALSE(read_i32("-"));

    using functions::lookup::text_to_optional_number;
    EXPECT_EQ(std::get<double>(text_to_optional_number("  ")), 0.0);
    EXPECT_EQ(std::get<double>(text_to_optional_number(" 2.5 ")), 2.5);
    EXPECT_EQ(std::get<std::string>(text_to_optional_number(" #N/A ")), "#N/A");
    EXPECT_EQ(std::get<std::string>(text_to_optional_number("abc")), "#VALUE!");

    Book book;
    const auto ctx = book.context();
    auto truth = [&](const char* formula) {
        auto parsed = formula::parse(formula);
        return functions::lookup::arg_is_true(parsed.value().get<formula::Expr::Call>().args[0], ctx);
    };
    for (const char* yes : {"F(1)", "F(\"true\")", "F(TRUE)", "F(\" True \")"}) EXPECT_TRUE(truth(yes)) << yes;
    for (const char* no : {"F(2)", "F(\"yes\")", "F(\"\")", "F(-1)"}) EXPECT_FALSE(truth(no)) << no;
}

// The cells a formula reads, in order, as A1 addresses.
std::vector<std::string> cells_read(const Book& book, std::string_view formula, std::uint64_t rows = 0) {
    auto reads = std::make_shared<std::vector<std::string>>();
    functions::EvalContext ctx = book.context(rows);
    auto inner = ctx.reader;
    ctx.reader = [inner, reads](std::optional<std::string_view> sheet, std::uint64_t row, std::uint64_t col) {
        reads->push_back(std::string(1, static_cast<char>('A' + col)) + std::to_string(row + 1));
        return inner(sheet, row, col);
    };
    run(formula, ctx);
    return *reads;
}

TEST(LookupFamily, ReadsOnlyWhatTheAnswerNeeds) {
    Book book;
    book.set("A1", "1").set("A2", "2").set("A3", "3").set("B1", "x").set("B2", "y").set("B3", "z");
    using V = std::vector<std::string>;
    EXPECT_EQ(cells_read(book, "MATCH(2, A1:A3, 2)"), V{});  // an unknown type reads no cell
    EXPECT_EQ(cells_read(book, "MATCH(2, A1:A3, 0)"), (V{"A1", "A2"}));
    EXPECT_EQ(cells_read(book, "MATCH(2, A1:A3, 1)"), (V{"A1", "A2", "A3"}));
    EXPECT_EQ(cells_read(book, "VLOOKUP(2, A1:B3, 3)"), V{});  // index beyond the table
    EXPECT_EQ(cells_read(book, "VLOOKUP(2, A1:B3, 2, FALSE)"), (V{"A1", "A2", "B2"}));
    EXPECT_EQ(cells_read(book, "CHOOSE(2, A1, B1, A3)"), V{"B1"});
    EXPECT_EQ(cells_read(book, "INDEX(A1:B3, 3, 2)"), V{"B3"});
    EXPECT_EQ(cells_read(book, "MID(A1, A2)"), V{});  // too few arguments: nothing evaluated
    EXPECT_EQ(cells_read(book, "LEFT(A1, B1)"), (V{"A1", "B1"}));
    EXPECT_EQ(cells_read(book, "DATEDIF(A1, A2, B3)"), (V{"B3", "A1", "A2"}));  // the unit first
}

// The numeric list reader the families share: ranges row by row, texts
// that are no plain decimal numbers skipped, and the open whole-column
// scan that ends at the 64th empty cell in a row.
TEST(LookupFamily, NumericListReader) {
    Book book;
    book.set("A1", "1").set("B1", "x").set("A2", "3");
    book.set("C1", " 12 ").set("C2", "1,000").set("C3", "12%").set("C4", "inf").set("C5", "TRUE").set("C6", "#N/A");
    for (int r = 0; r < 10; ++r) book.at(static_cast<std::uint64_t>(r), 3, std::to_string(r));
    book.at(10 + 63, 3, "73");
    auto numbers = [&](const char* formula, std::uint64_t rows = 0) {
        auto parsed = formula::parse(formula);
        return functions::arg_numbers(parsed.value().get<formula::Expr::Call>().args, book.context(rows));
    };
    EXPECT_EQ(numbers("F(A1:B2)"), (std::vector<double>{1, 3}));
    const auto c = numbers("F(C1:C6)");
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0], 12);
    EXPECT_TRUE(std::isinf(c[1]));
    EXPECT_EQ(numbers("F(D:D)").size(), 11u);  // 63 blanks do not end the scan
    Book gap = book;
    gap.cells.erase({std::string(), 73, 3});
    gap.at(10 + 64, 3, "74");
    auto gap_numbers = functions::arg_numbers(formula::parse("F(D:D)").value().get<formula::Expr::Call>().args,
                                              gap.context());
    EXPECT_EQ(gap_numbers.size(), 10u);  // 64 blanks do
    EXPECT_EQ(numbers("F(D:D)", 3).size(), 3u);
}

}  // namespace
