#include "formula/tokenizer.h"

#include <gtest/gtest.h>

namespace formula {
namespace {

TEST(Tokenizer, Smoke) {
    auto t = tokenize("SUM(A1:B2)");
    ASSERT_TRUE(t.ok());
    EXPECT_EQ(t->size(), 6u);
}

}  // namespace
}  // namespace formula
