// UTC time stamps.
#include <gtest/gtest.h>

#include <regex>

#include "ui-components/text_helpers.h"

namespace ui_components {
namespace {

// Checks stamps for fixed second counts exactly, but only the shape of the wall clock's stamp,
// whose value differs from run to run.
TEST(UtcTimestamp, Cases) {
    struct Case {
        int64_t seconds;
        const char* text;
    };
    // 4107542400 passes the end of February 2100, a year without a leap day, while 951782400 falls
    // on the leap day of 2000.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00Z"},
        {-5, "1970-01-01T00:00:00Z"},
        {1709251199, "2024-02-29T23:59:59Z"},
        {4107542400, "2100-03-01T00:00:00Z"},
        {1772355907, "2026-03-01T09:05:07Z"},
        {951782400, "2000-02-29T00:00:00Z"},
    };
    for (const Case& c : cases) EXPECT_EQ(utc_timestamp(c.seconds), c.text) << c.seconds;
}

TEST(UtcTimestamp, TodayHasTheIsoForm) {
    EXPECT_TRUE(std::regex_match(today_utc(), std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)")));
}

}  // namespace
}  // namespace ui_components
