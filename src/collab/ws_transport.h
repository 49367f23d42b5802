// The websocket transport of one attached document: a task on the shared
// runtime that keeps a live connection to the server's document, sends the
// session's messages (the greeting first, with the number of the last batch
// the window applied), and reports each message received and each
// connection going up or down as a `LinkEvent`. It reconnects after a lost
// connection and ends when the event channel's receiver is gone.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/channel.h"
#include "platform/core/result.h"
#include "src/core/workspace_runtime.h"
#include "src/collab/collab_link.h"
#include "src/collab/link_event.h"
#include "src/core/uuid.h"

namespace vantorix {

// What the attach hands to the transport.
struct TransportJob {
    // "https://host:port" for a TLS server, "host:port" otherwise.
    std::string server;
    std::string token;
    // This window's peer id, a lower-case hyphenated UUID.
    std::string peer_id;
    // The session's messages for the server; the transport is the receiver.
    platform::Receiver<ClientMsg> outgoing;
    // What happens on the link; the session's event pump is the receiver.
    platform::Sender<LinkEvent> events;
    Uuid doc_id{};
    // The number of the last batch the window applied, kept in step by the
    // session; each greeting asks the server to resume after it.
    std::shared_ptr<const std::atomic<std::uint64_t>> applied_seq;
    // The pause between the end of one attempt and the start of the next.
    std::chrono::milliseconds retry_pause{3000};
};

// Starts the transport on `runtime` and detaches it: it ends by itself,
// after sending a last `Disconnected`, once the event channel is closed.
//
// Each attempt: GET "/version" on the server (no token) for its "ws_port",
// then the upgrade to "/ws/doc/<id>" with "Authorization" and "x-peer-id",
// `Connected` with the answer's "x-client-id" and "x-role", the greeting,
// then the session's messages out and the server's binary frames in until
// either side ends. A failed attempt logs WARN "collab ws: " and its text;
// every attempt ends with `Disconnected`. Messages still in `outgoing` when
// a connection ends wait for the next one. A connection also ends, within
// a few milliseconds, once the event channel's receiver is gone, so a
// closed window leaves no peer behind on the server. Setting up (probe,
// connect, TLS, upgrade) is limited to 30 s a step; an established
// connection has no limit.
void spawn_collab_ws_transport(const SharedRuntime& runtime, TransportJob job);

// ---- the rules an attempt follows, each on its own for the tests

// Used when the version answer names no usable port.
inline constexpr std::uint16_t kDefaultWsPort = 8787;
// The largest server frame decoded; a larger one is read past and dropped.
inline constexpr std::size_t kMaxServerFrame = 4 * 1024 * 1024;

// The websocket port from the version answer's body: "ws_port" when it is a
// non-negative integer (its low 16 bits), otherwise kDefaultWsPort. Fails
// with "version probe: ..." when the body is not JSON.
platform::Result<std::uint16_t> ws_port_from_version(std::string_view body);

// The host of a server address: "https://" dropped, then the text before
// the last ':' when only ASCII digits (at least one) follow it, else the
// whole text ("[::1]:9000" gives "[::1]").
std::string ws_host(std::string_view server);

// Whether `value` may stand as an HTTP header value: no byte below 0x20
// but the tab, and no 0x7F.
bool is_header_value(std::string_view value);

}  // namespace vantorix
