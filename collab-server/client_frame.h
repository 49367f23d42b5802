// The receive side of a collaboration websocket, as far as frames go: one
// binary message in, the client message to dispatch or the Error to queue
// back. A bad message never ends the connection: the caller answers it and
// reads the next one. The decode error's text stays here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "collab-protocol/messages.h"

namespace collab {

// The largest binary message the server decodes.
inline constexpr std::size_t kMaxClientFrameBytes = 4194304;

using FrameOutcome = std::variant<ClientMsg, server_msg::Error>;

// A message over the limit is Error {TooLarge, "bad frame"}; one that does
// not decode is Error {Incompatible, "bad frame"}.
FrameOutcome read_client_frame(std::span<const std::uint8_t> payload);

// Gathers the fragments of one websocket message. Once a message passes the
// limit its bytes are dropped as they arrive (it is drained, never held),
// and its last fragment gives the TooLarge answer; the next message starts
// afresh.
class ClientFrameAssembler {
public:
    // Appends one fragment; after the last one of a message, its outcome.
    std::optional<FrameOutcome> push(std::span<const std::uint8_t> fragment, bool last);
    // The bytes held for the message under way.
    std::size_t held() const { return buffer_.size(); }

private:
    std::vector<std::uint8_t> buffer_;
    bool oversized_ = false;
};

}  // namespace collab
