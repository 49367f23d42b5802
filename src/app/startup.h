// The program entry's steps before the UI starts: the logger's level, the
// configuration with the desktop's colour scheme, and the assistant
// registrations. Everything here runs on the main thread before any window.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "configs/config.h"
#include "platform/core/log.h"
#include "src/app/launch_options.h"

namespace vantorix {

// Desktop: WARN, INFO with --debug. Server: INFO, DEBUG with --debug.
platform::log::Level log_level_for(const LaunchOptions& options);

// What a child process printed and how it ended.
struct CommandOutput {
    bool ran = false;       // started and waited for
    bool exited_ok = false; // exited with status 0 (not ended by a signal)
    std::string out, err;
};
// Runs `program` (looked up on PATH) with `args`, both outputs captured and
// read together, and waits for it.
CommandOutput run_captured(const std::string& program, const std::vector<std::string>& args);

enum class ColorScheme : unsigned char { Dark, Light, Unknown };
// gsettings's answer: blanks and then single quotes removed at both ends,
// lower case; empty is light, anything containing "dark" dark, else light.
ColorScheme color_scheme_from_answer(std::string_view output);
// Asks `gsettings get org.gnome.desktop.interface color-scheme`; a program
// that cannot run or fails leaves the answer unknown, which counts as dark.
bool desktop_prefers_dark();

// The configuration the UI starts with: config.json over the defaults and,
// when it came from the file road, the theme of the desktop's colour
// scheme (the fallback to the plain defaults asks nothing).
configs::Config startup_config();
// As `startup_config`, with why a config.json that is there could not be
// used (its settings are then not in force), for the first window to tell.
struct StartupConfig {
    configs::Config config;
    std::optional<std::string> problem;
};
StartupConfig load_startup_config();

// "http://127.0.0.1:{mcp_port}/mcp".
std::string assistant_server_address(const configs::Config& config);
// For each assistant in kind order: its switch on registers the program,
// off unregisters it; failures are logged at WARN and the loop goes on.
void sync_assistant_registrations(const configs::Config& config);

}  // namespace vantorix
