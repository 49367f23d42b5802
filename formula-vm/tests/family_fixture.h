// A small workbook of raw cell texts for the function-family tests: cells
// set by A1 address (on the own sheet or a named one), a context over them
// with or without a known row count, and formulas evaluated on the general
// path, shown as "Ok:text" or "Err:text".
#pragma once

#include "formula-vm/functions/eval.h"
#include "test_util.h"
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>

namespace familytest {

struct Book {
    std::map<std::tuple<std::string, std::uint64_t, std::uint64_t>, std::string> cells;

    Book& set(std::string_view a1, std::string text, std::string sheet = "") {
        const auto [r, c] = vmtest::address(a1);
        cells[{std::move(sheet), r, c}] = std::move(text);
        return *this;
    }
    Book& at(std::uint64_t row, std::uint64_t col, std::string text) {
        cells[{std::string(), row, col}] = std::move(text);
        return *this;
    }
    functions::EvalContext context(std::uint64_t data_rows = 0) const {
        functions::EvalContext ctx;
        ctx.reader = [this](std::optional<std::string_view> sheet, std::uint64_t row,
                            std::uint64_t col) -> std::string {
            const auto it = cells.find({sheet ? std::string(*sheet) : std::string(), row, col});
            return it == cells.end() ? std::string() : it->second;
        };
        ctx.data_rows = data_rows;
        return ctx;
    }
};

inline std::string run(std::string_view formula, const functions::EvalContext& ctx) {
    auto parsed = formula::parse(formula);
    if (!parsed.ok()) return "Parse:" + parsed.error().message;
    const functions::EvalResult r = functions::eval(parsed.value(), ctx);
    return (r.is_ok() ? "Ok:" : "Err:") + r.text;
}

// The number a formula answers; fails the test for any other outcome.
inline double number(std::string_view formula, const functions::EvalContext& ctx) {
    const std::string r = run(formula, ctx);
    EXPECT_EQ(r.rfind("Ok:", 0), 0u) << formula << " gave " << r;
    return r.rfind("Ok:", 0) == 0 ? std::strtod(r.c_str() + 3, nullptr) : std::nan("");
}

struct Case {
    const char* formula;
    const char* expected;
};

template <std::size_t N>
void expect_all(const Case (&cases)[N], const functions::EvalContext& ctx) {
    for (const Case& c : cases) EXPECT_EQ(run(c.formula, ctx), c.expected) << c.formula;
}

}  // namespace familytest
