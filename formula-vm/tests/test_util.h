// Test helpers: a snapshot filled from typed cell texts, formulas compiled and
// evaluated against it, and values described with their kind for compact
// expectations ("N:4", "T:abc", "E:#N/A", "B:TRUE", "D:2024-01-01", "Blank").
#pragma once

#include "formula-vm/compiler.h"
#include "formula-vm/machine.h"
#include "formula-vm/snapshot.h"
#include "formula-vm/vm.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vmtest {

inline std::string describe(const vm::Value& v) {
    switch (v.kind()) {
    case vm::Value::Blank: return "Blank";
    case vm::Value::Number: return "N:" + vm::value_to_text(v);
    case vm::Value::Bool: return "B:" + vm::value_to_text(v);
    case vm::Value::Error: return "E:" + vm::value_to_text(v);
    case vm::Value::Text: return "T:" + vm::value_to_text(v);
    case vm::Value::Formula: return "F";
    case vm::Value::Date: return "D:" + vm::value_to_text(v);
    case vm::Value::Time: return "Tm:" + vm::value_to_text(v);
    case vm::Value::Timestamp: return "Ts:" + vm::value_to_text(v);
    case vm::Value::Duration: return "Du:" + vm::value_to_text(v);
    }
    return "?";
}

// "A1" style address to (row, col).
inline std::pair<std::uint32_t, std::uint32_t> address(std::string_view a1) {
    std::uint32_t col = 0;
    std::size_t i = 0;
    while (i < a1.size() && a1[i] >= 'A' && a1[i] <= 'Z') {
        col = col * 26 + static_cast<std::uint32_t>(a1[i] - 'A' + 1);
        ++i;
    }
    std::uint32_t row = 0;
    for (; i < a1.size(); ++i) row = row * 10 + static_cast<std::uint32_t>(a1[i] - '0');
    return {row - 1, col - 1};
}

struct Sheet {
    vm::Snapshot snapshot;

    Sheet() { vm::reset_strings(); }

    // Cells as typed: "A1=12", "B2=abc"; a text after "=" goes through
    // parse_input like typed input.
    Sheet& set(std::string_view a1, std::string_view typed) {
        const auto [r, c] = address(a1);
        snapshot.set_input(r, c, typed);
        return *this;
    }
    Sheet& value(std::string_view a1, vm::Value v) {
        const auto [r, c] = address(a1);
        snapshot.set_value(r, c, v);
        return *this;
    }

    vm::Value eval(std::string_view formula) {
        auto program = formula::compile(formula);
        if (!program.ok()) {
            ADD_FAILURE() << "compile failed for " << formula << ": " << program.error().message;
            return vm::Value::blank();
        }
        auto result = vm::evaluate_snapshot(snapshot, program.value());
        if (!result.ok()) {
            ADD_FAILURE() << "evaluation failed for " << formula << ": " << result.message();
            return vm::Value::blank();
        }
        return *result;
    }

    std::string show(std::string_view formula) { return describe(eval(formula)); }
};

}  // namespace vmtest
