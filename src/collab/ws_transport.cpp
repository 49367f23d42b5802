#include "src/collab/ws_transport.h"

namespace vantorix {

// Until the live connection is built the link is never up: the session
// follows the server through its operations poll alone.
void spawn_collab_ws_transport(const SharedRuntime&, TransportJob job) {
    (void)job.events.send(link_event::Disconnected{});
}

}  // namespace vantorix
