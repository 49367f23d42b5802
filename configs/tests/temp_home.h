// Test fixture: a private HOME for each test, with helpers for config.json
// and the theme folders, and the log lines written while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/log.h"

namespace configs::testing {

namespace fs = std::filesystem;

// Points HOME at a fresh temporary folder before each test and puts the old value back afterwards,
// so code that looks for settings under HOME never meets the real ones. SetUp also diverts the log
// into logs, and TearDown detaches it before deleting the folder. A derived fixture that overrides
// SetUp has to call this one first, because home is empty until then.
class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        const char* old = std::getenv("HOME");
        if (old) saved_home_ = old;
        // The process id keeps test programs running side by side apart. Leftovers under the same
        // name are removed before use.
        home = fs::temp_directory_path() /
               ("vx-home-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(home);
        fs::create_directories(home);
        ::setenv("HOME", home.c_str(), 1);
        // Tests assert that logs is empty, so records below a warning must not arrive.
        platform::log::set_level(platform::log::Level::Warn);
        platform::log::set_sink([this](std::string_view record) {
            // "[time LEVEL target] message\n" → "LEVEL target: message"
            std::string r(record);
            if (!r.empty() && r.back() == '\n') r.pop_back();
            const size_t space = r.find(' ');
            const size_t close = r.find("] ");
            if (space != std::string::npos && close != std::string::npos) {
                // The level is padded to five columns; one blank separates it here.
                std::string header = r.substr(space + 1, close - space - 1);
                // Drops the padding down to one blank: "WARN  x" has its double blank at 4 and its
                // next word at 6, so one character is erased.
                if (size_t pad = header.find("  "); pad != std::string::npos)
                    header.erase(pad, header.find_first_not_of(' ', pad) - pad - 1);
                r = header + ": " + r.substr(close + 2);
            }
            logs.push_back(r);
        });
    }
    void TearDown() override {
        // The sink captures this fixture, so it must be gone before the fixture is destroyed.
        platform::log::set_sink(nullptr);
        if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ec;
        // Access is restored first, as a test may have locked the folder and blocked its removal.
        // Errors go to ec, so a folder that was never made is no failure.
        fs::permissions(folder(), fs::perms::owner_all, ec);
        fs::remove_all(home, ec);
    }

    fs::path folder() const { return home / ".config" / "vantorix"; }
    fs::path config_path() const { return folder() / "config.json"; }

    void write_file(const fs::path& p, const std::string& text) const {
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    void write_config(const std::string& text) const { write_file(config_path(), text); }
    std::optional<std::string> read_file(const fs::path& p) const {
        // A missing file gives no value, while an empty file gives an empty text.
        if (!fs::exists(p)) return std::nullopt;
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::optional<std::string> read_config() const { return read_file(config_path()); }

    fs::path home;
    std::vector<std::string> logs;

private:
    std::optional<std::string> saved_home_;
};

}  // namespace configs::testing
