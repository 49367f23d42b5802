#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::log {
namespace {

TEST(Log, RecordFormat) {
    // 2026-01-02T03:04:05Z
    std::string r = format_record(1767323045, Level::Warn, "datatable::history", "[sheets] undo failed", false);
    EXPECT_EQ(r, "[2026-01-02T03:04:05Z WARN datatable::history] [sheets] undo failed");
}

TEST(Log, ContinuationLinesAreIndented) {
    std::string r = format_record(0, Level::Error, "t", "first\nsecond\nthird", false);
    EXPECT_EQ(r, "[1970-01-01T00:00:00Z ERROR t] first\n    second\n    third");
}

TEST(Log, ColourWrapsOnlyTheLevel) {
    std::string r = format_record(0, Level::Info, "t", "m", true);
    EXPECT_EQ(r, "[1970-01-01T00:00:00Z \x1b[32mINFO\x1b[0m t] m");
}

TEST(Log, LevelFiltersAndSinkReceivesWholeRecords) {
    std::string got;
    set_sink([&](std::string_view s) { got += s; });
    set_level(Level::Warn);
    VX_LOG_INFO("t", "hidden {}", 1);
    EXPECT_EQ(got, "");
    VX_LOG_WARN("t", "shown {}", 2);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), '[');
    EXPECT_NE(got.find(" WARN t] shown 2\n"), std::string::npos);
    set_level(Level::Debug);
    got.clear();
    VX_LOG_DEBUG("t", "debug");
    EXPECT_NE(got.find("DEBUG"), std::string::npos);
    set_sink({});
    set_level(Level::Warn);
}

}  // namespace
}  // namespace platform::log
