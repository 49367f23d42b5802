// The live link's events entering the window: `collab_event_pump`, a task on
// the UI thread that takes what the websocket transport reports, one event
// per update of the window, and applies it: the link up (its client id, its
// sender on the session and the link, the role's view-only notice) or down,
// the server's batches through `apply_remote_ops`, and the version-history
// panel's answers. Events of an earlier attach are dropped and end the pump.
#pragma once

#include <cstdint>

#include "platform/core/channel.h"
#include "src/collab/collab_link.h"
#include "src/collab/link_event.h"

namespace ui {
template <class T>
class Context;
}

namespace vantorix {

class VantorApp;

// What the attach hands to the pump.
struct EventPumpJob {
    platform::Receiver<LinkEvent> events;
    // The collaboration generation of the attach that started the pump.
    std::uint64_t generation = 0;
    // The transport's receiving end is the other side; copies of this
    // sender go to the session and its link while the link is up.
    platform::Sender<ClientMsg> outgoing;
};

// Applies one event to the window (on the UI thread, in an update of it);
// returns whether the window was redrawn. `outgoing` is the pump's sender.
bool handle_link_event(VantorApp& app, LinkEvent event, const platform::Sender<ClientMsg>& outgoing,
                       ui::Context<VantorApp>& cx);

// Starts the pump on the window's foreground executor and detaches it. It
// ends when its channel is closed and empty, when the window is gone, or at
// the first event after the window's generation moved on (dropped).
void spawn_collab_event_pump(ui::Context<VantorApp>& cx, EventPumpJob job);

}  // namespace vantorix
