// Shared helpers of the stat tests: a frame's column names in order, a
// column's numbers and texts, and near comparisons of number lists.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "plotdsl/data/data_column.h"

namespace plotdsl::testing {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
inline constexpr double kInf = std::numeric_limits<double>::infinity();

inline std::vector<std::string> column_names(const DataFrame& f) {
    std::vector<std::string> names;
    for (const auto& [name, column] : f.columns) names.push_back(name);
    return names;
}

// An absent column is recorded as a failure and gives an empty list. The check is EXPECT because
// fatal gtest assertions need a function returning void.
inline std::vector<double> numbers(const DataFrame& f, const char* name) {
    const DataColumn* c = f.find(name);
    EXPECT_TRUE(c) << "no column " << name;
    return c ? c->to_numbers() : std::vector<double>{};
}

inline DataColumn::Texts texts(const DataFrame& f, const char* name) {
    const DataColumn* c = f.find(name);
    EXPECT_TRUE(c) << "no column " << name;
    return c ? c->to_strings() : DataColumn::Texts{};
}

// A null pointer stands for a missing entry and is tested before a string is built from it: {"a",
// nullptr} gives "a" and nullopt.
inline DataColumn::Texts texts_of(std::initializer_list<const char*> items) {
    DataColumn::Texts out;
    for (const char* s : items) out.push_back(s ? std::optional<std::string>(s) : std::nullopt);
    return out;
}

// NaN matches NaN, infinities match exactly, other entries within `tol`.
inline void expect_near(const std::vector<double>& got, const std::vector<double>& want, double tol,
                        const std::string& what = "") {
    // Stops the loop from indexing past the shorter list. It leaves only this helper, so the
    // calling test goes on.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) {
        // The wanted value picks the comparison. NaN needs its own branch because no distance to
        // it is ever within a tolerance.
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << what << " entry " << i << " is " << got[i];
        } else if (std::isinf(want[i])) {
            // The difference of two equal infinities is NaN, so they are compared directly, sign
            // included.
            EXPECT_EQ(got[i], want[i]) << what << " entry " << i;
        } else {
            EXPECT_NEAR(got[i], want[i], tol) << what << " entry " << i;
        }
    }
}

}  // namespace plotdsl::testing
