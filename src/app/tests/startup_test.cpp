// The start-up configuration under a private HOME with a fake gsettings on
// PATH that answers a fixed colour scheme and records that it was asked.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/log.h"
#include "src/app/startup.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;

// The environment and the log sink belong to the whole process, so tests of this fixture must run
// one after another within a process. SetUp swaps both for private ones and TearDown puts them
// back.
class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // A variable that is not set is skipped, because getenv then returns null and a
        // std::string cannot be built from null.
        for (const char* name : {"HOME", "PATH"})
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
        // The process id and the test name together keep test processes running side by side out
        // of each other's folders. A leftover of the same name is removed before the folders are
        // made.
        root_ = fs::temp_directory_path() / ("vx-startup-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        // PATH will hold only this folder, so a real gsettings on the machine is not found and a
        // test without the fake sees a missing program.
        fs::create_directories(root_ / "bin");
        ::setenv("HOME", (root_ / "home").c_str(), 1);
        ::setenv("PATH", (root_ / "bin").c_str(), 1);
        platform::log::set_level(platform::log::Level::Warn);
        // The sink holds `this`, so TearDown must clear it before the fixture is destroyed.
        platform::log::set_sink([this](std::string_view r) { logs.emplace_back(r); });
    }
    void TearDown() override {
        platform::log::set_sink(nullptr);
        ::unsetenv("HOME");
        // HOME was unset just before, so a HOME that did not exist at the start stays absent,
        // while saved values come back here.
        for (const auto& [k, v] : saved_) ::setenv(k.c_str(), v.c_str(), 1);
        fs::remove_all(root_);
    }

    // gsettings prints `answer` and exits with `status`; it notes each call.
    void fake_gsettings(const std::string& answer, int status = 0) {
        const fs::path script = root_ / "bin" / "gsettings";
        // The script appends its arguments as one line to `asked`, which times_asked() counts. The
        // unnamed stream closes at the end of this statement, so the script is complete before it
        // is run, and a second call replaces the earlier script.
        std::ofstream(script) << "#!/bin/sh\necho \"$@\" >> '" << (root_ / "asked").string() << "'\nprintf '%s' '"
                              << answer << "'\nexit " << status << "\n";
        // A file made by ofstream is not executable, and a script that cannot be started would
        // look like a missing gsettings.
        fs::permissions(script, fs::perms::owner_all);
    }
    int times_asked() const {
        // If gsettings was never run, the file does not exist, the first getline fails and the
        // count is 0.
        std::ifstream in(root_ / "asked");
        int n = 0;
        for (std::string line; std::getline(in, line);) {
            EXPECT_EQ(line, "get org.gnome.desktop.interface color-scheme");
            ++n;
        }
        return n;
    }
    fs::path config_path() const { return root_ / "home" / ".config" / "vantorix" / "config.json"; }
    void write_config(const std::string& text) const {
        // ofstream does not create folders, so the parents must exist first.
        fs::create_directories(config_path().parent_path());
        std::ofstream(config_path()) << text;
    }
    // Tells the mode from the lightness of the application background: below 0.5 is dark.
    static bool dark(const configs::Config& c) { return c.theme.bg_app.l < 0.5f; }
    // Counts records that hold the text anywhere, so whatever a record carries ahead of " configs]
    // " does not matter.
    size_t warnings_starting(const std::string& prefix) const {
        size_t n = 0;
        for (const std::string& r : logs)
            if (r.find(" configs] " + prefix) != std::string::npos) ++n;
        return n;
    }

    fs::path root_;
    std::vector<std::string> logs;

private:
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST_F(Startup, TheDesktopsAnswerPicksTheTheme) {
    const struct {
        const char* answer;
        int status;
        bool dark;
    } cases[] = {
        {"'prefer-dark'\n", 0, true},
        {"'default'\n", 0, false},
        {"'prefer-light'\n", 0, false},
        {"", 0, false},          // an empty answer is light
        {"  ''  \n", 0, false},  // so is one of blanks and quotes
        {"'DARK-ish'\n", 0, true},
        {"'prefer-dark'\n", 1, true},  // a failing program: unknown, dark
        {"'default'\n", 3, true},
    };
    // Each round rewrites the script. The last two cases show that the exit status outranks the
    // text: 'default' with status 3 still counts as dark.
    for (const auto& c : cases) {
        fake_gsettings(c.answer, c.status);
        EXPECT_EQ(desktop_prefers_dark(), c.dark) << c.answer << " status " << c.status;
    }
    fs::remove(root_ / "bin" / "gsettings");
    EXPECT_TRUE(desktop_prefers_dark()) << "a missing gsettings counts as dark";
}

TEST_F(Startup, AnswerTextIsTrimmedUnquotedAndLowerCased) {
    EXPECT_EQ(color_scheme_from_answer("'prefer-dark'\n"), ColorScheme::Dark);
    // The tab and spaces go first, then both layers of quotes, then the case, which leaves
    // prefer-dark.
    EXPECT_EQ(color_scheme_from_answer("\t''Prefer-Dark''  "), ColorScheme::Dark);
    EXPECT_EQ(color_scheme_from_answer("'default'"), ColorScheme::Light);
    EXPECT_EQ(color_scheme_from_answer("''"), ColorScheme::Light);
    // The byte 0xFF never occurs in UTF-8. It stands between "da" and "rk", so the word dark is
    // not found and the answer is light.
    EXPECT_EQ(color_scheme_from_answer("da\xffrk"), ColorScheme::Light) << "invalid bytes break the word";
}

TEST_F(Startup, AMissingFileGivesTheDefaultsInTheDesktopsMode) {
    fake_gsettings("'default'\n");
    const configs::Config c = startup_config();
    EXPECT_EQ(times_asked(), 1);
    EXPECT_FALSE(dark(c));
    EXPECT_TRUE(c.auto_save_enabled);
    EXPECT_TRUE(logs.empty());
}

TEST_F(Startup, OneKeyInTheFileChangesOnlyThatKey) {
    fake_gsettings("'prefer-dark'\n");
    write_config(R"({"auto_save_enabled": false})");
    configs::Config c = startup_config();
    EXPECT_FALSE(c.auto_save_enabled);
    EXPECT_TRUE(dark(c));
    // The expected value is built by hand from the defaults and compared as a whole, so a change
    // to any other compared key fails the test.
    configs::Config want = configs::Config::defaults();
    want.auto_save_enabled = false;
    want.apply_system_theme(true);
    EXPECT_EQ(c, want);
    EXPECT_TRUE(logs.empty());
}

TEST_F(Startup, AFileThatIsNotJsonWarnsOnceAndStillAsksTheDesktop) {
    fake_gsettings("'default'\n");
    write_config("{ not json");
    const configs::Config c = startup_config();
    EXPECT_EQ(warnings_starting("[zorbel] Failed to parse config "), 1u);
    // Together with the line above, this proves that the one record logged is the parse warning.
    EXPECT_EQ(logs.size(), 1u);
    EXPECT_EQ(times_asked(), 1);
    EXPECT_FALSE(dark(c));
}

TEST_F(Startup, AValueOfTheWrongTypeGivesThePlainDefaultsWithoutAsking) {
    fake_gsettings("'default'\n");
    // This is valid JSON with a string in place of a boolean, so it passes the parser and fails at
    // the later deserializing step.
    write_config(R"({"auto_save_enabled": "yes"})");
    const configs::Config c = startup_config();
    EXPECT_EQ(warnings_starting("[zorbel] Failed to deserialize merged config: "), 1u);
    EXPECT_EQ(times_asked(), 0);
    EXPECT_EQ(c, configs::Config::defaults());
}

TEST_F(Startup, AFolderInTheFilesPlaceIsAReadFailure) {
    fake_gsettings("'prefer-dark'\n");
    // Makes a folder named config.json. The path exists but cannot be read as a file, which warns,
    // unlike a missing file, which stays quiet.
    fs::create_directories(config_path());
    const configs::Config c = startup_config();
    EXPECT_EQ(warnings_starting("[zorbel] Failed to read config "), 1u);
    EXPECT_EQ(times_asked(), 1);
    EXPECT_TRUE(dark(c));
}

TEST_F(Startup, WithoutHomeNothingIsReadOrAsked) {
    // The fake stays on PATH, so a count of 0 comes from the missing HOME and not from a missing
    // program.
    fake_gsettings("'default'\n");
    ::unsetenv("HOME");
    const configs::Config c = startup_config();
    EXPECT_EQ(times_asked(), 0);
    EXPECT_EQ(c, configs::Config::defaults());
    EXPECT_TRUE(logs.empty());
}

TEST_F(Startup, RegistrationsFollowTheSwitches) {
    configs::Config c = configs::Config::defaults();
    sync_assistant_registrations(c);
    EXPECT_TRUE(logs.empty()) << "every switch off: each entry is removed, quietly";
    EXPECT_TRUE(fs::is_empty(root_ / "home")) << "a disabled client's missing file is not made";
    // Two clients are switched on, and the port set below must show up in both of their files.
    c.ai.mcp_clients.claude_code = true;
    c.ai.mcp_clients.kiro = true;
    c.ai.mcp_port = 4000;
    sync_assistant_registrations(c);
    EXPECT_TRUE(logs.empty());
    EXPECT_EQ(assistant_server_address(c), "http://127.0.0.1:4000/mcp");
    for (const fs::path& p : {root_ / "home" / ".claude.json", root_ / "home" / ".kiro" / "settings" / "mcp.json"}) {
        std::ifstream in(p);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find("\"vantorix\""), std::string::npos) << p;
        EXPECT_NE(text.find("http://127.0.0.1:4000/mcp"), std::string::npos) << p;
    }
    // The client whose switch stayed off still gets no folder.
    EXPECT_FALSE(fs::exists(root_ / "home" / ".codex"));
    c.ai.mcp_clients.kiro = false;
    sync_assistant_registrations(c);
    std::ifstream in(root_ / "home" / ".kiro" / "settings" / "mcp.json");
    const std::string kiro((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file itself stays, with an empty server object.
    EXPECT_EQ(kiro, "{\n  \"mcpServers\": {}\n}") << "switched off: the entry is gone";
}

}  // namespace
}  // namespace vantorix
