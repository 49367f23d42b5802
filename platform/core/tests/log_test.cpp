/*
 * Tests the record format and the colour rule by direct calls with fixed times and a made-up
 * environment, and the level filter through a sink that collects the output. Level and sink are
 * shared by the whole process, so the last test, whose sink refers to a local string, must remove
 * it before returning.
 */
#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::log {
namespace {

TEST(Log, RecordFormat) {
    // 2026-01-02T03:04:05Z
    std::string r = format_record(1767323045, Level::Warn, "datatable::history", "[sheets] undo failed", false);
    EXPECT_EQ(r, "[2026-01-02T03:04:05Z WARN  datatable::history] [sheets] undo failed");
}

// Each newline inside the message is followed by four spaces, so three lines get two indents. The
// result has no final newline.
TEST(Log, ContinuationLinesAreIndented) {
    std::string r = format_record(0, Level::Error, "t", "first\nsecond\nthird", false);
    EXPECT_EQ(r, "[1970-01-01T00:00:00Z ERROR t] first\n    second\n    third");
}

// The padding belongs to the coloured span: WARN and INFO have their fifth column before the reset
// code, while the brackets, time and target stay outside it.
TEST(Log, ColourWrapsOnlyThePaddedLevel) {
    const struct {
        Level level;
        const char* record;
    } cases[] = {
        {Level::Error, "[1970-01-01T00:00:00Z \x1b[1;31mERROR\x1b[0m t] m"},
        {Level::Warn, "[1970-01-01T00:00:00Z \x1b[33mWARN \x1b[0m t] m"},
        {Level::Info, "[1970-01-01T00:00:00Z \x1b[32mINFO \x1b[0m t] m"},
        {Level::Debug, "[1970-01-01T00:00:00Z \x1b[34mDEBUG\x1b[0m t] m"},
        {Level::Trace, "[1970-01-01T00:00:00Z \x1b[36mTRACE\x1b[0m t] m"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_record(0, c.level, "t", "m", true), c.record) << level_name(c.level);
    EXPECT_EQ(format_record(0, Level::Info, "t", "m", false), "[1970-01-01T00:00:00Z INFO  t] m");
}

TEST(Log, ColourRuleAppliesItsStepsInOrder) {
    // env lists the variables that are set; a name not listed counts as unset. Rows with two
    // variables pin the precedence: CLICOLOR=0 with CLICOLOR_FORCE=1 gives colour, because the
    // force is looked at first.
    struct Case {
        std::vector<std::pair<const char*, const char*>> env;
        bool terminal;
        bool color;
    };
    const Case cases[] = {
        {{}, true, false},                                         // a terminal alone says nothing
        {{{"TERM", "xterm"}}, true, true},
        {{{"TERM", "dumb"}}, true, false},
        {{{"TERM", "xterm"}}, false, false},                       // redirected
        {{{"CLICOLOR_FORCE", "1"}}, false, true},                  // forced, even redirected
        {{{"CLICOLOR_FORCE", ""}}, false, false},                  // empty does not force
        {{{"NO_COLOR", "1"}, {"CLICOLOR_FORCE", "1"}}, true, false},
        {{{"NO_COLOR", ""}, {"TERM", "xterm"}}, true, true},       // empty NO_COLOR is unset
        {{{"CLICOLOR", "0"}, {"TERM", "xterm"}}, true, false},
        {{{"CLICOLOR", "0"}, {"CLICOLOR_FORCE", "1"}}, true, true},
        {{{"CLICOLOR", "1"}}, true, true},
        {{{"CLICOLOR", "1"}}, false, false},
        {{{"TERM", "dumb"}, {"CI", ""}}, true, true},              // CI set, even empty
        {{{"CI", "true"}}, false, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // Null for an unlisted name keeps unset apart from set but empty, which the row with an
        // empty CI depends on.
        auto getenv = [&](const char* name) -> const char* {
            for (const auto& [k, v] : c.env)
                if (std::string_view(k) == name) return v;
            return nullptr;
        };
        EXPECT_EQ(color_enabled(getenv, c.terminal), c.color) << "case " << i;
    }
}

TEST(Log, LevelFiltersAndSinkReceivesWholeRecords) {
    std::string got;
    set_sink([&](std::string_view s) { got += s; });
    set_level(Level::Warn);
    // Info is 2 and the level Warn is 1, so logf returns before formatting and the sink is not
    // called.
    VX_LOG_INFO("t", "hidden {}", 1);
    EXPECT_EQ(got, "");
    VX_LOG_WARN("t", "shown {}", 2);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), '[');
    // Two spaces follow WARN, one from padding to five columns and one as separator. The newline
    // shows that the sink gets the record as written.
    EXPECT_NE(got.find(" WARN  t] shown 2\n"), std::string::npos);
    set_level(Level::Debug);
    // Cleared so that the search below can only match the new record.
    got.clear();
    VX_LOG_DEBUG("t", "debug");
    EXPECT_NE(got.find("DEBUG"), std::string::npos);
    set_sink({});
    set_level(Level::Warn);
}

}  // namespace
}  // namespace platform::log
