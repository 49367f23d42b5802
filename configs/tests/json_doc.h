// Test helper: a JSON text as a Value; a text that does not parse fails the
// test and gives null.
#pragma once

#include <gtest/gtest.h>

#include <string_view>

#include "platform/json/reader.h"

namespace configs::testing {

inline json::Value doc(std::string_view text) {
    auto r = json::parse(text);
    EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().message);
    return r ? *r : json::Value();
}

}  // namespace configs::testing
