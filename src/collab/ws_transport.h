// The websocket transport of one attached document: a task on the shared
// runtime that keeps a live connection to the server's document, sends the
// session's messages (the greeting first, with the number of the last batch
// the window applied), and reports each message received and each
// connection going up or down as a `LinkEvent`. It reconnects after a lost
// connection and ends when the event channel's receiver is gone.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/core/channel.h"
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
};

// Starts the transport on `runtime` and detaches it: it ends by itself,
// after sending a last `Disconnected`, once the event channel is closed.
void spawn_collab_ws_transport(const SharedRuntime& runtime, TransportJob job);

}  // namespace vantorix
