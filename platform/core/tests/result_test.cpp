/*
 * Checks Result with a plain value, a move-only value, no value and an error type of its own, both
 * in how one is built and in how it is read.
 */
#include "platform/core/result.h"

#include <gtest/gtest.h>

#include <memory>

namespace platform {
namespace {

// Both returns convert implicitly: an Error selects the failed state, an int the value, so '7'
// gives 7.
Result<int> parse_digit(char c) {
    if (c < '0' || c > '9') return Err("parse_digit: not a digit");
    return c - '0';
}

TEST(Result, CarriesValueOrMessage) {
    auto good = parse_digit('7');
    ASSERT_TRUE(good.ok());
    EXPECT_EQ(*good, 7);
    auto bad = parse_digit('x');
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.message(), "parse_digit: not a digit");
    EXPECT_EQ(bad.value_or(-1), -1);
}

TEST(Result, HoldsMoveOnlyValues) {
    Result<std::unique_ptr<int>> r = std::make_unique<int>(5);
    // value() on an rvalue moves the pointer out; on an lvalue it yields a reference, from which a
    // unique_ptr cannot be copied.
    std::unique_ptr<int> p = std::move(r).value();
    EXPECT_EQ(*p, 5);
}

TEST(Result, VoidResult) {
    Result<void> ok = Ok();
    EXPECT_TRUE(ok.ok());
    Result<void> bad = Err("save: disk full");
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.message(), "save: disk full");
}

// The message member is what makes Result::message() available for this type; position is reached
// through error().
struct SpanError {
    std::size_t position;
    std::string message;
};

TEST(Result, CarriesAComponentsOwnError) {
    Result<int, SpanError> bad = SpanError{4, "parse: unexpected token"};
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().position, 4u);
    EXPECT_EQ(bad.message(), "parse: unexpected token");
    Result<void, SpanError> fine;
    EXPECT_TRUE(fine.ok());
}

}  // namespace
}  // namespace platform
