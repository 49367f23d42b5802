// The command line: every argument after the program's name is compared by
// its whole, exact text with the options below; an option's value is the
// next argument whatever it looks like, a repeated option replaces the
// earlier value, an option that takes a value and comes last is an error
// naming it (never an empty field a server would fill with its defaults),
// and anything else is ignored.
//
//   --debug  --server  --server-home V  --directory V (the same field)
//   --server-bind V  --server-http V  --server-tls-key V  --server-tls-cert V
//   --server-token-file V
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace vantorix {

struct LaunchOptions {
    bool debug = false;
    bool server = false;
    std::optional<std::string> server_home;
    std::optional<std::string> server_bind;
    std::optional<std::string> server_http;
    std::optional<std::string> server_tls_key;
    std::optional<std::string> server_tls_cert;
    std::optional<std::string> server_token_file;

    friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

// The arguments after the program's name; fails with
// "vantorix: option --server-bind needs a value" and the like.
platform::Result<LaunchOptions> parse_launch_options(std::span<const std::string> args);

// argv[1..] as texts; fails on the first argument that is not UTF-8.
platform::Result<std::vector<std::string>> arguments_as_text(int argc, char** argv);

// The process exit status for an argument that is not UTF-8.
inline constexpr int kExitBadArgument = 101;
// The process exit status for an option given without its value.
inline constexpr int kExitMissingValue = 2;

}  // namespace vantorix
