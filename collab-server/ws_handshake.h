// The websocket upgrade of one connection: the request head read under the
// server's limits, the admission by document path and bearer token, and
// what an admitted upgrade hands its session.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "collab-protocol/doc_state.h"
#include "collab-server/identity.h"
#include "platform/core/result.h"

namespace collab {
class ServerState;
}

namespace collab::runtime {

using UpgradeRequest = boost::beast::http::request<boost::beast::http::string_body>;

// What an admitted upgrade request settles for its connection.
struct HandshakeInfo {
    Identity identity;
    Uuid doc_id;
    Uuid client_id;  // new for every connection, never taken from the request
    Role role = Role::Viewer;
};

// Filled by the admission, emptied by the session after the handshake.
struct HandshakeSlot {
    std::mutex mutex;
    std::optional<HandshakeInfo> info;

    std::optional<HandshakeInfo> take() {
        std::lock_guard lock(mutex);
        return std::exchange(info, std::nullopt);
    }
};

// The refusal of every upgrade request that is not admitted, whatever
// failed: status 401, no header fields, the body "unauthorized".
inline constexpr std::string_view kWsRefusal = "HTTP/1.1 401 Unauthorized\r\n\r\nunauthorized";

// The limits on reading an upgrade request's head.
inline constexpr std::size_t kHeadReadBytes = 4096;
inline constexpr std::size_t kHeadMaxReads = 512;
inline constexpr std::size_t kHeadMaxBytes = 65536;
inline constexpr std::size_t kHeadSlowReads = 64;  // past these, 128 bytes per read on average
inline constexpr std::size_t kHeadMinBytesPerRead = 128;
inline constexpr std::size_t kHeadMaxLines = 124;
// The longest "Sec-WebSocket-Key" answered: the base64 text of 16 bytes.
inline constexpr std::size_t kWsKeyMaxBytes = 24;

// Accounts for the reads of one head: whether the next read of `got`
// bytes keeps it within the limits.
class HeadBudget {
public:
    bool take(std::size_t got) {
        ++reads_;
        total_ += got;
        if (reads_ > kHeadMaxReads || total_ > kHeadMaxBytes) return false;
        return reads_ <= kHeadSlowReads || total_ >= kHeadMinBytesPerRead * reads_;
    }

private:
    std::size_t reads_ = 0;
    std::size_t total_ = 0;
};

// Whether `request` is a websocket upgrade this server answers: GET,
// HTTP/1.1 or later, "Connection" listing "upgrade", "Upgrade: websocket",
// version 13 and a key of at most 24 bytes. Anything else gets no answer
// at all.
bool is_websocket_upgrade(const UpgradeRequest& request);

// The admission of `request`: a path (before any "?") of "/ws/doc/" and a
// UUID in one of its four text forms, nothing trimmed, and a first
// "authorization" field of "Bearer " and a stored token. Both checks always
// run. On admission the slot holds the connection's `HandshakeInfo` with a
// new client id. Nothing is logged either way.
bool ws_handshake_callback(const ServerState& state, HandshakeSlot& slot, const UpgradeRequest& request);

}  // namespace collab::runtime
