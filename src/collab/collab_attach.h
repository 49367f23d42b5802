// Attaching a freshly loaded server document to the window's session: a new
// generation (earlier tasks end), the sheets' and Papers' ids from their
// titles (a renamed sheet's from the server), the journal of the last session replayed, the edit sender started
// with it, and every sheet reporting its changes to one new link.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "src/collab/collab_link.h"

namespace ui {
template <class T>
class Context;
template <class T>
class Entity;
class App;
}

namespace datatable {
class DataTable;
}

namespace vantorix {

class VantorApp;

// The server's base address: `server` itself when it begins with
// "https://", else "http://" before it.
std::string collab_base_url(const std::string& server);

// Makes `table` report every change of its cells, rows, columns and sorts
// to `link` as operations naming `sheet`, and sets its view-only mark.
void connect_sheet(datatable::DataTable& table, std::shared_ptr<CollabLink> link, const Uuid& sheet, bool view_only);

// What a download told of renamed sheets and Papers: pairs of the id of a
// title and the id the server holds that sheet or Paper under.
struct HeldNameIds {
    std::vector<std::pair<Uuid, Uuid>> sheets;
    std::vector<std::pair<Uuid, Uuid>> papers;
};

// After the load of a server copy: a new collaboration generation; without
// a session nothing else. Otherwise the session's document becomes
// `doc_id`, whose copy holds the server's state `base_seq`. A sheet or
// Paper takes the id of its title, or the id `held` gives for that one (the
// server keeps a renamed sheet's or Paper's id).
void attach_collab_session(VantorApp& app, std::string doc_id, uint64_t base_seq, ui::Context<VantorApp>& cx,
                           const HeldNameIds& held = {});

// The window's close: its edit senders (the current document's, and those
// of earlier documents still delivering) journal what is queued and stop;
// waits at most 2 s for each.
void stop_collab_edit_sender(const VantorApp& app);

// After the close of `closing`: when its senders left edits in its
// document's journal, each of `others` whose own sender writes that journal
// shows the warning card that they wait for the document's next open.
void tell_edits_left_at_close(const VantorApp& closing, const std::vector<ui::Entity<VantorApp>>& others, ui::App& app);

}  // namespace vantorix
