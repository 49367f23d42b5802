// Random formulas over every native and operator: each compiles (or fails to
// parse) and evaluates to a value without faults, whatever the arguments.
#include "formula-vm/native.h"
#include "test_util.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

class Generator {
public:
    explicit Generator(unsigned seed) : rng_(seed) {}

    std::string expr(int depth) {
        const int pick = static_cast<int>(rng_() % (depth > 3 ? 5 : 11));
        switch (pick) {
        case 0: return std::to_string(static_cast<int>(rng_() % 21) - 5);
        case 1: return kLeaves[rng_() % (sizeof(kLeaves) / sizeof(kLeaves[0]))];
        case 2: return cell();
        case 3: return "\"" + std::string(kTexts[rng_() % (sizeof(kTexts) / sizeof(kTexts[0]))]) + "\"";
        case 4: return rng_() % 2 ? "TRUE" : "FALSE";
        case 5: return expr(depth + 1) + kOps[rng_() % (sizeof(kOps) / sizeof(kOps[0]))] + expr(depth + 1);
        case 6: return "-" + expr(depth + 1);
        case 7: return "(" + expr(depth + 1) + ")%";
        default: return call(depth + 1);
        }
    }

private:
    std::string cell() {
        return std::string(1, static_cast<char>('A' + rng_() % 4)) + std::to_string(1 + rng_() % 6);
    }
    std::string arg(int depth) {
        switch (rng_() % 5) {
        case 0: return cell() + ":" + std::string(1, static_cast<char>('A' + rng_() % 4)) + std::to_string(1 + rng_() % 6);
        case 1: return std::string(1, static_cast<char>('A' + rng_() % 4)) + ":" + std::string(1, static_cast<char>('A' + rng_() % 4));
        case 2: return "Other!A1:B3";
        default: return expr(depth);
        }
    }
    std::string call(int depth) {
        const auto& table = vm::native_table();
        std::string name;
        const unsigned k = rng_() % (table.size() + 3);
        if (k < table.size()) name = std::string(table[k].name);
        else name = k == table.size() ? "IF" : (k == table.size() + 1 ? "AND" : "OR");
        std::string out = name + "(";
        const int n = static_cast<int>(rng_() % 5);
        for (int i = 0; i < n; ++i) {
            if (i > 0) out += ",";
            out += arg(depth);
        }
        return out + ")";
    }

    static constexpr const char* kLeaves[] = {"0.5", "1e300", "NA()", "1/0", "A:A", "Other!B2", "Other!A1:B2"};
    static constexpr const char* kTexts[] = {"", "x", ">2", "<>a", "a*", "~*", "2024-01-01", "1e3", " 4 "};
    static constexpr const char* kOps[] = {"+", "-", "*", "/", "^", "&", "=", "<", ">=", "<>"};
    std::mt19937 rng_;
};

TEST(Smoke, RandomFormulasEvaluateWithoutFaults) {
    vmtest::Sheet s;
    s.set("A1", "1").set("A2", "x").set("A3", "#N/A").set("B1", "2024-01-01").set("B2", "-3.5");
    s.set("C1", "TRUE").value("C2", vm::Value::boolean(true)).value("D1", vm::Value::duration(60));
    s.value("D2", vm::Value::time(1000)).value("D3", vm::Value::timestamp(5));
    s.snapshot.set_sheet_reader([](std::string_view, std::uint32_t row, std::uint32_t col) -> std::optional<std::string> {
        if ((row + col) % 3 == 0) return std::nullopt;
        return std::to_string(row * 10 + col);
    });
    s.snapshot.set_row_count(50);
    Generator gen(2024);
    int compiled = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string f = gen.expr(0);
        auto p = formula::compile(f);
        if (!p.ok()) continue;
        ++compiled;
        if (p->general) continue;
        const vm::Value v = vm::run(*p, s.snapshot);
        (void)vmtest::describe(v);
    }
    EXPECT_GT(compiled, 1000);

    // The same kind of formulas inside a REDUCE run on the general path.
    int general = 0;
    for (int i = 0; i < 1000; ++i) {
        const std::string f = "REDUCE(" + gen.expr(1) + ",A1:B3,LAMBDA(a,v," + gen.expr(1) + "&a&v))";
        auto p = formula::compile(f);
        if (!p.ok()) continue;
        ASSERT_TRUE(p->general) << f;
        ++general;
        const auto v = vm::evaluate_snapshot(s.snapshot, *p);
        ASSERT_TRUE(v.ok()) << f;
        (void)vmtest::describe(*v);
    }
    EXPECT_GT(general, 500);
}

}  // namespace
