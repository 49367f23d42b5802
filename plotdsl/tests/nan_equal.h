// Comparing number lists in tests where NaN marks a missing value and must
// compare equal to NaN.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace plotdsl {

inline void expect_numbers(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        if (std::isnan(want[i])) {
            EXPECT_TRUE(std::isnan(got[i])) << "entry " << i << " is " << got[i];
        } else {
            EXPECT_EQ(got[i], want[i]) << "entry " << i;
        }
    }
}

}  // namespace plotdsl
