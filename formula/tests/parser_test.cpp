#include "formula/parser.h"

#include <gtest/gtest.h>

namespace formula {
namespace {

TEST(Parser, Smoke) {
    auto e = parse("1+2*3");
    ASSERT_TRUE(e.ok()) << e.message();
    EXPECT_EQ(e->to_formula_text(), "(1 + (2 * 3))");
}

}  // namespace
}  // namespace formula
