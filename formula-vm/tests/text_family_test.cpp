// The text family on the general path: least argument counts, code-point
// positions and lengths, the count readers' defaults and failures, Unicode
// case mapping, PROPER's word starts, TRIM and CLEAN, and the flattening of
// CONCAT and TEXTJOIN over ranges, whole columns and failed arguments.
#include "family_fixture.h"
#include "formula-vm/functions/text.h"

#include <gtest/gtest.h>

namespace {

using familytest::Book;
using familytest::Case;
using familytest::expect_all;
using familytest::run;
using functions::CallArg;

TEST(TextFamily, CharacterFunctions) {
    Book book;
    book.set("A1", "#N/A").set("A2", "=1/0").set("A3", "a\xC3\xB1" "b");
    const Case cases[] = {
        {"LEN(\"a\xC3\xB1" "b\")", "Ok:3"},
        {"LEN(\"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD\")", "Ok:2"},  // one emoji of two code points
        {"LEN(A1)", "Err:#N/A"},                                 // an error is the result
        {"LEN(A2)", "Err:#DIV/0!"},
        {"LEN(1/0)", "Err:#DIV/0!"},
        {"LEN(\"#N/A\")", "Ok:4"},                               // a quoted text is no error
        {"LEN()", "Err:#ARG!"},
        {"LEFT(\"abc\")", "Ok:a"},
        {"LEFT(\"abc\", \"x\")", "Err:#VALUE!"},  // as on the machine
        {"LEFT(\"abc\", -1)", "Err:#VALUE!"},
        {"LEFT(\"abc\", 2.9)", "Ok:ab"},
        {"LEFT(A3, 2)", "Ok:a\xC3\xB1"},
        {"RIGHT(\"abc\", 10)", "Ok:abc"},
        {"RIGHT(A3, 2)", "Ok:\xC3\xB1" "b"},
        {"RIGHT(\"abc\", 0)", "Ok:"},
        {"MID(\"abcdef\", 2, 3)", "Ok:bcd"},
        {"MID(\"abc\", 0, 1)", "Err:#VALUE!"},
        {"MID(\"abc\", 5, 2)", "Ok:"},
        {"MID(\"abc\", 1, -1)", "Err:#VALUE!"},
        {"MID(\"abc\", \"x\", 1)", "Err:#VALUE!"},
        {"MID(\"abc\", 2)", "Err:#ARG!"},
        {"MID(A3, 2, 1)", "Ok:\xC3\xB1"},
        {"REPLACE(\"abcdef\", 2, 3, \"X\")", "Ok:aXef"},
        {"REPLACE(\"abc\", 10, 1, \"X\")", "Ok:abcX"},
        {"REPLACE(\"abc\", 1, 1e300, \"X\")", "Ok:X"},
        {"REPLACE(\"abc\", 0, 1, \"X\")", "Err:#VALUE!"},
        {"REPLACE(\"abc\", 1, 1)", "Err:#ARG!"},
        {"REPT(\"ab\", 3)", "Ok:ababab"},
        {"REPT(\"ab\", 2.9)", "Ok:abab"},
        {"REPT(\"ab\", 16384)", "Err:#VALUE!"},
        {"REPT(\"ab\", -1)", "Err:#VALUE!"},
        {"REPT(\"ab\", \"inf\")", "Err:#VALUE!"},
        {"REPT(\"ab\", \"nan\")", "Err:#VALUE!"},
        {"REPT(\"\", 1e18)", "Ok:"},
        {"REPT(\"ab\")", "Err:#ARG!"},
        {"CHAR(65)", "Ok:A"},
        {"CHAR(233)", "Ok:\xC3\xA9"},
        {"CHAR(55296)", "Err:#VALUE!"},
        {"CHAR(1114112)", "Err:#VALUE!"},
        {"CHAR(\"x\")", "Err:#VALUE!"},
        {"CHAR(65.9)", "Ok:A"},
        {"CODE(\"\")", "Err:#VALUE!"},
        {"CODE(\"\xC3\xA9t\xC3\xA9\")", "Ok:233"},
        {"CODE(\"A\")", "Ok:65"},
        {"CODE()", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
    EXPECT_EQ(run("CHAR(-5)", book.context()), std::string("Ok:") + '\0');
    EXPECT_EQ(run("LEN(REPT(\"ab\", 16383))", book.context()), "Ok:32766");
}

TEST(TextFamily, CaseAndCleaning) {
    Book book;
    const Case cases[] = {
        {"UPPER(\"stra\xC3\x9F" "e\")", "Ok:STRASSE"},
        {"LOWER(\"\xCE\x9F\xCE\xA3\")", "Ok:\xCE\xBF\xCF\x82"},                  // word-final sigma
        {"LOWER(\"\xCE\xA3\xCE\x9F\")", "Ok:\xCF\x83\xCE\xBF"},                  // elsewhere
        {"PROPER(\"HELLO wORLD\")", "Ok:Hello World"},
        {"PROPER(\"hello2world\")", "Ok:Hello2world"},
        {"PROPER(\"don't\")", "Ok:Don'T"},
        {"PROPER(\"jean-luc o'neil\")", "Ok:Jean-Luc O'Neil"},
        {"PROPER(\"\xC3\x9F" "x\")", "Ok:SSx"},
        {"PROPER(\"\xC3\xA9" "COLE\")", "Ok:\xC3\x89" "cole"},
        {"TRIM(\"  a   b  \")", "Ok:a b"},
        {"TRIM(\"\xC2\xA0\")", "Ok:"},
        {"TRIM(\"a\xE2\x80\x83\tb\")", "Ok:a b"},
        {"CLEAN(\"a\tb\xC2\x85" "c\xC2\xA0" "d\")", "Ok:abc\xC2\xA0" "d"},
        {"STR.TITLE(\"ab cd\")", "Ok:Ab Cd"},  // the STR. names reach the same functions
        {"STR.LENGTH(\"abc\")", "Ok:3"},
    };
    expect_all(cases, book.context());
}

TEST(TextFamily, ConcatFlattensRangesRowByRow) {
    Book book;
    book.set("A1", "a").set("B1", "b").set("A2", "c").set("B2", "d");
    book.set("C1", "x").set("C2", "").set("C3", "=1/0").set("C4", "y");
    book.set("A1", "s1", "Other").set("B1", "s2", "Other");
    const Case cases[] = {
        {"CONCAT(A1:B2)", "Ok:abcd"},
        {"CONCATENATE(A1:B2, \"-\", 1)", "Ok:abcd-1"},
        {"CONCAT(1/0, \"x\")", "Err:#DIV/0!"},  // the first error is the answer, as on the machine
        {"CONCAT(C1:C4)", "Err:#DIV/0!"},
        {"CONCAT(Other!A1:B1)", "Ok:s1s2"},
        {"CONCAT()", "Ok:"},
        {"CONCAT(UPPER(A1), LOWER(\"Q\"), LEFT(B2, 1))", "Ok:Aqd"},
    };
    expect_all(cases, book.context());
}

TEST(TextFamily, WholeColumnsAndBoundNames) {
    // Values end at row 10; with an unknown row count the scan reads rows 0
    // to 73 and stops at the 64th empty cell in a row.
    Book book;
    for (int r = 0; r < 10; ++r) book.at(static_cast<std::uint64_t>(r), 0, std::to_string(r));
    book.at(73, 0, "late");
    book.at(74 + 64, 0, "beyond");
    EXPECT_EQ(run("CONCAT(A:A)", book.context()), "Ok:0123456789late");
    EXPECT_EQ(run("CONCAT(A:A)", book.context(3)), "Ok:012");
    // TEXTJOIN reads a whole column only over a known row count.
    EXPECT_EQ(run("TEXTJOIN(\",\", TRUE, A:A)", book.context()), "Ok:");
    EXPECT_EQ(run("TEXTJOIN(\",\", TRUE, A:A)", book.context(3)), "Ok:0,1,2");

    // A LAMBDA parameter bound to a range is read as that range by CONCAT;
    // the later of two bindings of the same name counts.
    functions::EvalContext ctx = book.context();
    ctx.bindings.push_back({"data", functions::BindingRange{std::nullopt, 0, 0, 1, 0}});
    ctx.bindings.push_back({"DATA", functions::BindingRange{std::nullopt, 2, 0, 3, 0}});
    ctx.bindings.push_back({"word", std::string("w")});
    // Names outside a LAMBDA do not parse, so the calls are built directly.
    using formula::Expr;
    auto name = [](const char* text) { return CallArg(Expr(Expr::Name{text})); };
    auto text = [](const char* t) { return CallArg(Expr(Expr::Str{t})); };
    auto call = [&](const char* fn, std::vector<CallArg> args) {
        const functions::EvalResult r = functions::eval(formula::make_call(fn, std::move(args)), ctx);
        return (r.is_ok() ? "Ok:" : "Err:") + r.text;
    };
    EXPECT_EQ(call("CONCAT", {name("data"), name("word")}), "Ok:23w");
    // TEXTJOIN reads a range binding as that range too.
    EXPECT_EQ(call("TEXTJOIN", {text("-"), text("1"), name("word"), name("data"), text("z")}), "Ok:w-2-3-z");
}

TEST(TextFamily, TextjoinDelimitersAndEmpties) {
    Book book;
    book.set("A1", "a").set("B1", "").set("A2", " ").set("B2", "b");
    const Case cases[] = {
        {"TEXTJOIN(\"-\", TRUE, \"a\", \"\", \"b\")", "Ok:a-b"},
        {"TEXTJOIN(\"-\", FALSE, \"a\", \"\", \"b\")", "Ok:a--b"},
        {"TEXTJOIN(\"-\", \"no\", \"a\", \" \", \"b\")", "Ok:a-b"},
        {"TEXTJOIN(\"-\", \"\", \"a\", \" \", \"b\")", "Ok:a-b"},
        {"TEXTJOIN(\"-\", 0, \"a\", \" \", \"b\")", "Ok:a- -b"},
        {"TEXTJOIN(\", \", TRUE, A1:B2)", "Ok:a, b"},
        {"TEXTJOIN(\"/\", FALSE, A1:B2)", "Ok:a// /b"},
        {"TEXTJOIN(\"/\", FALSE, \"x\", 1/0, \"y\")", "Err:#DIV/0!"},  // an error is the answer
        {"TEXTJOIN(\"-\", TRUE)", "Err:#ARG!"},
    };
    expect_all(cases, book.context());
}

TEST(TextFamily, ArgumentReaders) {
    Book book;
    auto parsed = formula::parse("F(\"-3\", \"2.9\", \"nan\", \"1e300\", \"x\", \"true\")");
    const auto& args = parsed.value().get<formula::Expr::Call>().args;
    const functions::EvalContext ctx = book.context();
    const functions::LazyArgs lazy{&args, args.size(), &ctx};
    using functions::text::count_arg;
    using functions::text::int_arg;
    using functions::text::switch_arg;
    EXPECT_EQ(std::get<std::uint64_t>(count_arg(lazy, 0)), 0u);
    EXPECT_EQ(std::get<std::uint64_t>(count_arg(lazy, 1)), 2u);
    EXPECT_EQ(std::get<std::uint64_t>(count_arg(lazy, 2)), 0u);
    EXPECT_EQ(std::get<std::uint64_t>(count_arg(lazy, 3)), UINT64_MAX);
    EXPECT_EQ(std::get<std::string>(count_arg(lazy, 4)), "#VALUE!");
    EXPECT_EQ(std::get<std::string>(count_arg(lazy, 6)), "#ARG!");
    EXPECT_EQ(std::get<std::int64_t>(int_arg(lazy, 0)), -3);
    EXPECT_EQ(std::get<std::int64_t>(int_arg(lazy, 2)), 0);
    EXPECT_EQ(std::get<std::int64_t>(int_arg(lazy, 3)), INT64_MAX);
    EXPECT_TRUE(std::get<bool>(switch_arg(lazy, 2)));
    EXPECT_TRUE(std::get<bool>(switch_arg(lazy, 5)));
    EXPECT_EQ(std::get<std::string>(switch_arg(lazy, 4)), "#VALUE!");
}

}  // namespace
