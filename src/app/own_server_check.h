// The host's check of its own fresh server before it joins it: GET
// "/files" with the host token, at most 10 attempts 300 ms apart, each
// client limited to 2 s.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "src/collab/server_listing.h"

namespace vantorix {

struct OwnServerCheckJob {
    std::string files_url;
    std::string token;
    std::string peer_id;
    std::string server;
    // The fingerprint of the server's own certificate, when it speaks TLS:
    // the only one the check pins.
    std::optional<std::string> own_fingerprint;
};

struct OwnServerCheck {
    bool ok = false;
    std::vector<ServerFile> files;
    std::string error;
};

// Success with the file list; or the last error: the client's text, "HTTP
// 500 Internal Server Error", the listing's parse error (after one try), or
// the verifier's text for a certificate that is not the server's own.
OwnServerCheck own_server_check_worker(const OwnServerCheckJob& job);

}  // namespace vantorix
