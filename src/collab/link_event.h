// What the websocket transport of an attached document reports to the
// window: each decoded server message, and the link going up or down. The
// transport is the channel's only producer; the session's event pump on the
// UI thread its only consumer.
#pragma once

#include <string>
#include <variant>

#include "src/collab/collab_link.h"

namespace vantorix {

namespace link_event {
// One binary frame from the server, decoded; one event per frame, in
// arrival order.
struct Message {
    ServerMsg msg;
};
// The websocket handshake of an attempt succeeded (sent before the Hello):
// the client id the server gave this connection and whether its role may
// edit.
struct Connected {
    std::string client_id;
    bool can_edit = false;
};
// An attempt has ended, whatever the reason, including one that never
// connected.
struct Disconnected {};
}  // namespace link_event

using LinkEvent = std::variant<link_event::Message, link_event::Connected, link_event::Disconnected>;

}  // namespace vantorix
