// The window's collaboration client as one member group of the root object
// (`VantorApp::collab_client`), beside the document link's fields
// (`VantorApp::collab`, collab_link.h): the sign-in and its popover, the
// generation that retires stale work, the Papers the server changed, the
// sync tick's counters and the status popover.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "src/collab/collab_presence.h"
#include "src/collab/signin_dialog.h"

namespace vantorix {

struct CollabClientState {
    // The sign-in to a collaboration server, while the window has one
    // (`VantorApp::set_collab_server` makes it, a disconnect removes it).
    std::optional<CollabSession> collab_session;
    // Grows with every sign-in, attach and disconnect; collaboration work
    // started under another value stops and its answers are dropped.
    uint64_t collab_generation = 0;
    // Papers whose shared text the server changed, by title, each listed
    // once; the next frame takes the list and refreshes their editors
    // (paper_text_sync.h).
    std::vector<std::string> remote_paper_updates;
    // The sign-in popover and its seams (signin_dialog.h).
    SignInState signin;
    // The sync tick's calls, across sessions, and the server listing
    // refreshes it started (collab_sync_tick.cpp); both only grow.
    uint64_t collab_sync_ticks = 0;
    uint64_t collab_listing_refreshes = 0;
    // The collaboration status popover, opened by the local avatar; closed
    // by a project's open.
    bool collab_status_open = false;
};

}  // namespace vantorix
