// What a collaboration server lists: its files (with the caller's role,
// told by the reply's "x-your-role") and its folders, read on a worker
// thread with a 5-second limit per request. The window applies a listing
// only while the sign-in it was started for is current.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"

namespace vantorix {

// One served document: an object with these keys in any order (others
// ignored) or an array of the three strings in this order.
struct ServerFile {
    std::string doc_id;
    std::string path;  // "/"-separated, relative to the served folder
    std::string name;

    friend bool operator==(const ServerFile&, const ServerFile&) = default;
};

// The reply body as a list in the server's order. Errors start with
// "file list: " and name the entry at fault.
platform::Result<std::vector<ServerFile>> parse_server_files(std::string_view body);

// A JSON array of strings with only white space around it; none otherwise.
std::optional<std::vector<std::string>> parse_server_folders(std::string_view body);

// False only for exactly "viewer"; a value with anything but tab and
// visible ASCII counts as absent.
bool role_can_edit(const std::optional<std::string>& your_role);

// The limit of the connection check and of each listing request.
inline constexpr std::chrono::milliseconds kListingTimeout{5'000};

struct ListingJob {
    std::string server;
    std::string token;
    std::string peer_id;
    // The window's collaboration generation when the refresh started.
    std::uint64_t generation = 0;
};

struct ListingResult {
    std::vector<ServerFile> files;
    bool can_edit = true;
    std::vector<std::string> folders;
    std::uint64_t generation = 0;
};

// The two requests, blocking: none when the file list fails in any way
// (whatever the status, only an array of files counts); a failed folder list
// is an empty one. Silent.
std::optional<ListingResult> list_server_worker(const ListingJob& job);

// Whether a listing may still be applied: it was started under the
// generation that is current now.
inline bool listing_is_current(const ListingResult& result, std::uint64_t current_generation) {
    return result.generation == current_generation;
}

// The two headers every listing request carries.
std::vector<std::string> bearer_headers(std::string_view token, std::string_view peer_id);

}  // namespace vantorix
