// The bearer token of the application's assistant server: 32 random bytes
// from the system's generator as base64url without padding (43 letters),
// kept in a file of its own that only the user may read (mode 0600), so that
// an assistant the user registered can present it and no other local
// process can.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/core/result.h"

namespace mcp {

inline constexpr size_t kTokenBytes = 32;

// A fresh token; fails only when the system has no random bytes to give.
platform::Result<std::string> new_server_token();

// Whether `text` has the form new_server_token gives.
bool well_formed_token(std::string_view text);

// The token kept in `file` (a trailing line feed is ignored). A missing
// file, one that is no token, not the user's own or readable by others
// (the token may be known) gets a fresh token, written with mode 0600 (its
// folder made when missing). Failures name the operation
// and the path ("server token: ...").
platform::Result<std::string> load_or_create_token(const std::filesystem::path& file);

// Replaces the token in `file` with a fresh one and gives it.
platform::Result<std::string> regenerate_token(const std::filesystem::path& file);

}  // namespace mcp
