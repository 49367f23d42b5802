// Attaching a freshly loaded server document to the window's session: a new
// generation (earlier tasks end), the sheets' and Papers' ids from their
// titles, the journal of the last session replayed, the edit sender started
// with it, and every sheet reporting its changes to one new link.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "src/collab/collab_link.h"

namespace ui {
template <class T>
class Context;
class App;
}

namespace datatable {
class DataTable;
}

namespace vantorix {

class VantorApp;

// What the attach takes from the signed-in session.
struct AttachAccess {
    // "https://" host:port, or host:port.
    std::string server;
    std::string token;
    std::string peer_id;
    bool can_edit = false;
};

// The server's base address: `server` itself when it begins with
// "https://", else "http://" before it.
std::string collab_base_url(const std::string& server);

// The signed-in session's part of an attach; none while the window is not
// signed in.
std::optional<AttachAccess> session_access(const VantorApp& app);

// Makes `table` report every change of its cells, rows, columns and sorts
// to `link` as operations naming `sheet`, and sets its view-only mark.
void connect_sheet(datatable::DataTable& table, std::shared_ptr<CollabLink> link, const Uuid& sheet, bool view_only);

// Without `access` only the generation grows. Otherwise the attach of
// `doc_id`, whose copy holds the server's state `base_seq`.
void attach_collab_session(VantorApp& app, const std::optional<AttachAccess>& access, std::string doc_id,
                           uint64_t base_seq, ui::Context<VantorApp>& cx);

// The window's close: the edit sender journals what is queued and stops;
// waits at most 2 s.
void stop_collab_edit_sender(const VantorApp& app);

}  // namespace vantorix
