// The per-thread formula services: the thread's own DuckDB connection, the
// JavaScript host slot and the nesting counter behind resolve_cell_text.
#include "formula-vm/duck.h"
#include "formula-vm/functions/eval.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> rows_of(const duck::QueryTexts& r) {
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
    return r.ok() ? r.rows() : std::vector<std::string>{};
}

TEST(DuckQuery, FirstColumnAsTexts) {
    using Rows = std::vector<std::string>;
    EXPECT_EQ(rows_of(duck::query_text("SELECT CAST(NULL AS VARCHAR)")), Rows{""});
    EXPECT_EQ(rows_of(duck::query_text("SELECT CAST(1 AS VARCHAR)")), Rows{"1"});
    EXPECT_EQ(rows_of(duck::query_text("SELECT CAST(1 AS VARCHAR) WHERE false")), Rows{});
    // Only DuckDB answers these: its range table function and list functions.
    EXPECT_EQ(rows_of(duck::query_text("SELECT CAST(x AS VARCHAR), 'ignored' FROM range(3) t(x) ORDER BY x")),
              (Rows{"0", "1", "2"}));
    EXPECT_EQ(rows_of(duck::query_text("SELECT list_aggregate([3, 1, 2], 'max')::VARCHAR")), Rows{"3"});
    // Values that are not text are skipped; NULL still reads as "".
    EXPECT_EQ(rows_of(duck::query_text("SELECT x FROM (VALUES (1), (NULL)) t(x)")), Rows{""});
}

TEST(DuckQuery, FailuresAreTexts) {
    const auto placeholder = duck::query_text("SELECT CAST(? AS VARCHAR)");
    ASSERT_FALSE(placeholder.ok());
    EXPECT_NE(placeholder.error().find("parameters"), std::string::npos) << placeholder.error();
    const auto numbered = duck::query_text("SELECT CAST($1 AS VARCHAR)");
    EXPECT_FALSE(numbered.ok());
    const auto missing = duck::query_text("SELECT * FROM no_such_table_here");
    ASSERT_FALSE(missing.ok());
    EXPECT_NE(missing.error().find("no_such_table_here"), std::string::npos) << missing.error();
    const auto runtime = duck::query_text("SELECT CAST('x' AS INTEGER)::VARCHAR");
    EXPECT_FALSE(runtime.ok());
    // One statement per call.
    EXPECT_FALSE(duck::query_text("SELECT 1::VARCHAR; SELECT 2::VARCHAR").ok());
    // The connection survives its failures.
    EXPECT_EQ(rows_of(duck::query_text("SELECT 'ok'")), std::vector<std::string>{"ok"});
}

// Each thread has its own in-memory database: a table made on one thread is
// there for that thread's later queries and absent on another thread.
TEST(DuckQuery, EveryThreadHasItsOwnDatabase) {
    std::string other_thread_error;
    std::vector<std::string> own_rows;
    std::thread maker([&] {
        ASSERT_TRUE(duck::query_text("CREATE TABLE made_here AS SELECT 'mine' AS v").ok());
        own_rows = rows_of(duck::query_text("SELECT v FROM made_here"));
        std::thread other([&] {
            const auto r = duck::query_text("SELECT v FROM made_here");
            other_thread_error = r.ok() ? "visible" : r.error();
        });
        other.join();
    });
    maker.join();
    EXPECT_EQ(own_rows, std::vector<std::string>{"mine"});
    EXPECT_NE(other_thread_error.find("made_here"), std::string::npos) << other_thread_error;
    EXPECT_FALSE(duck::query_text("SELECT v FROM made_here").ok());
}

class EchoHost : public duck::JsFormulaHost {
public:
    explicit EchoHost(std::string tag) : tag_(std::move(tag)) {}
    std::string call(std::string_view name, const std::vector<std::string>& args) override {
        std::string out = tag_ + ":" + std::string(name);
        for (const auto& a : args) out += "," + a;
        return out;
    }

private:
    std::string tag_;
};

TEST(FormulaHost, SlotIsPerThread) {
    duck::set_formula_host(std::make_shared<EchoHost>("main"));
    bool other_saw_host = true;
    std::string other_answer;
    std::thread other([&] {
        other_saw_host = duck::formula_host() != nullptr;
        duck::set_formula_host(std::make_shared<EchoHost>("other"));
        other_answer = duck::formula_host()->call("f", {});
    });
    other.join();
    EXPECT_FALSE(other_saw_host);
    EXPECT_EQ(other_answer, "other:f");
    ASSERT_NE(duck::formula_host(), nullptr);
    EXPECT_EQ(duck::formula_host()->call("f", {"1"}), "main:f,1");
    duck::set_formula_host(nullptr);
    EXPECT_EQ(duck::formula_host(), nullptr);
}

// A host that empties the slot while it runs keeps running safely: the
// dispatcher holds it for the length of the call.
// Threads evaluating at once each reach their own host only.
TEST(FormulaHost, ConcurrentEvaluationsSeeTheirOwnHost) {
    std::vector<std::string> seen(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t) {
        threads.emplace_back([&, t] {
            duck::set_formula_host(std::make_shared<EchoHost>("t" + std::to_string(t)));
            functions::EvalContext ctx;
            for (int i = 0; i < 200; ++i) {
                const std::string r = functions::evaluate_formula("Fn(" + std::to_string(i) + ")", ctx);
                if (r != "t" + std::to_string(t) + ":Fn," + std::to_string(i)) {
                    seen[t] = r;
                    return;
                }
            }
            seen[t] = "ok";
        });
    }
    for (auto& th : threads) th.join();
    for (const std::string& s : seen) EXPECT_EQ(s, "ok");
    EXPECT_EQ(duck::formula_host(), nullptr);
}

class SelfRemovingHost : public duck::JsFormulaHost {
public:
    std::string call(std::string_view, const std::vector<std::string>&) override {
        duck::set_formula_host(nullptr);
        return tag_;
    }

private:
    std::string tag_ = "still here";
};

TEST(FormulaHost, ReplacingTheHostDuringACallIsSafe) {
    duck::set_formula_host(std::make_shared<SelfRemovingHost>());
    functions::EvalContext ctx;
    EXPECT_EQ(functions::evaluate_formula("MYFN()", ctx), "still here");
    EXPECT_EQ(duck::formula_host(), nullptr);
    EXPECT_EQ(functions::evaluate_formula("MYFN()", ctx), "#NAME?");
}

// Cells of column A by row, as raw input texts.
functions::EvalContext column_a(std::map<std::uint64_t, std::string> cells) {
    functions::EvalContext ctx;
    ctx.reader = [cells = std::move(cells)](std::optional<std::string_view>, std::uint64_t row,
                                            std::uint64_t col) -> std::string {
        if (col != 0) return std::string();
        const auto it = cells.find(row);
        return it == cells.end() ? std::string() : it->second;
    };
    return ctx;
}

TEST(ResolveCellText, RawInputToTheTextAFormulaSees) {
    const functions::EvalContext ctx = column_a({{0, "5"}});
    const struct {
        const char* raw;
        const char* seen;
    } cases[] = {
        {"", ""},           {"'=1+1", "=1+1"}, {"'", ""},          {"abc", "abc"},
        {"=", ""},          {"=1+", "#PARSE!"}, {"=1+2", "3"},     {"=A1*2", "10"},
        {"=1/0", "#DIV/0!"}, {" =1", " =1"},
    };
    for (const auto& c : cases) EXPECT_EQ(duck::resolve_cell_text(c.raw, ctx), c.seen) << c.raw;
    EXPECT_EQ(duck::formula_nesting(), 0u);
}

// A chain of formula cells A1 -> A2 -> ... : 64 nested evaluations are
// allowed, the 65th gives "#CIRCULAR", which flows back out as a text.
TEST(ResolveCellText, NestingStopsAtSixtyFour) {
    auto chain = [](std::uint64_t formulas) {
        std::map<std::uint64_t, std::string> cells;
        for (std::uint64_t r = 0; r < formulas; ++r) cells[r] = "=A" + std::to_string(r + 2);
        cells[formulas] = "7";
        return column_a(std::move(cells));
    };
    EXPECT_EQ(functions::evaluate_formula("A1", chain(64)), "7");
    EXPECT_EQ(functions::evaluate_formula("A1", chain(65)), "#CIRCULAR");
    // A two-cell cycle ends the same way, and the counter is back at 0; the
    // text is an ordinary value to the levels above it.
    const functions::EvalContext cycle = column_a({{0, "=A2"}, {1, "=A1"}});
    EXPECT_EQ(functions::evaluate_formula("A1", cycle), "#CIRCULAR");
    const functions::EvalContext arithmetic = column_a({{0, "=A2+1"}, {1, "=A1"}});
    EXPECT_EQ(functions::evaluate_formula("A1", arithmetic), "#VALUE!");
    EXPECT_EQ(functions::evaluate_formula("LEN(A1)", cycle), "#CIRCULAR");  // the error reaches LEN's result
    EXPECT_EQ(duck::formula_nesting(), 0u);
}

// The nesting counter belongs to the thread: deep chains evaluated on
// several threads at once do not add up.
TEST(ResolveCellText, NestingCounterIsPerThread) {
    std::map<std::uint64_t, std::string> cells;
    for (std::uint64_t r = 0; r < 60; ++r) cells[r] = "=A" + std::to_string(r + 2);
    cells[60] = "ok";
    const functions::EvalContext ctx = column_a(std::move(cells));
    std::atomic<int> good{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (functions::evaluate_formula("A1", ctx) == "ok" && duck::formula_nesting() == 0) ++good;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(good.load(), 80);
}

}  // namespace
