// The window's side of a collaboration session, as far as the workspace
// needs it: the document operations that tab changes produce, and the link
// that carries each of them to the server by exactly one road: the edit
// sender's queue, which journals every operation and posts it, whether or
// not the realtime transport is up (the server publishes each posted batch
// to the live connections, so peers still see an edit at once). The
// transport carries only the session's other messages. The session client
// (transport, journal, the codec of the operations) owns the receiving ends
// of both queues.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <variant>
#include <vector>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/messages.h"
#include "platform/core/channel.h"
#include "src/core/uuid.h"

namespace vantorix {

namespace collab_edit {
class Control;
}

// The operations on a shared workbook are the collaboration protocol's;
// tab and resource changes send SheetInsert, SheetRemove, SheetReorder,
// SheetRename, PaperInsert, PaperRemove, PaperRename and the three resource
// operations.
using collab::DocOp;
using collab::SheetKind;
namespace doc_op = collab::doc_op;

// The messages of the realtime transport are the collaboration protocol's.
using collab::ClientMsg;
using collab::ServerMsg;
namespace client_msg = collab::client_msg;
namespace server_msg = collab::server_msg;

// Shared by the window and every sheet of the shared workbook; it lives as
// long as its last holder. Safe to use from any thread: the lock guards
// `live_sender` and the cells awaiting their echo, and both queues are unbounded, so no send ever blocks.
class CollabLink {
public:
    explicit CollabLink(platform::Sender<DocOp> edit_queue) : edit_queue_(std::move(edit_queue)) {}

    // One local operation onto the edit queue, in call order, never onto the
    // transport: an edit sent both ways would be applied twice, and one sent
    // either way would be reordered against the queued ones and kept out of
    // the journal. When the edit sender has ended the operation is dropped;
    // the first such drop of a link is logged. A ColResize or RowResize whose
    // size is not finite is dropped before the queue, with one warning each.
    void send_op(DocOp op);
    // A single session message (the greeting, presence, version requests)
    // for the transport; dropped when there is no transport or it refuses.
    // Returns whether the transport took it.
    bool send_msg(ClientMsg msg);

    // The session keeps the transport's sending end here while the realtime
    // link is up, and clears it when the link goes down.
    void set_live_sender(std::optional<platform::Sender<ClientMsg>> sender);
    bool live() const;

    // The cells this window wrote whose own batch the server has not handed
    // back yet, each with the number of such writes. Batches come back in
    // the server's order, so a peer's text applied to such a cell was
    // ordered before this window's last write of it, which the server keeps:
    // when that write comes back, the window shows its text again.
    void note_own_cell(const Uuid& sheet, uint32_t row, uint32_t col);
    // A peer's text was applied to the cell.
    void peer_wrote_cell(const Uuid& sheet, uint32_t row, uint32_t col);
    // One own write of the cell came back; true when it was the last one
    // and a peer's text was applied since: the echoed text is to be shown.
    bool own_cell_echoed(const Uuid& sheet, uint32_t row, uint32_t col);
    // The same for what an operation replaces whole: a sheet's metadata
    // document, a sheet's name, a floating plot's record. `send_op` notes
    // each one sent (by the sheet's or the plot's id); a peer's applied over
    // one this window sent was ordered before it, so when this window's
    // last one comes back, the window shows it again.
    enum class Whole : uint8_t { SheetMeta, SheetName, Plot };
    void peer_replaced(Whole kind, const Uuid& id);
    bool own_whole_echoed(Whole kind, const Uuid& id);
    // Floating plots the shared document is known to hold: those of a sheet
    // when it was connected, and each one whose record the server handed
    // back, a peer's or this window's own. A plot of a shared sheet outside
    // this set was made here and no peer has seen it yet, so a peer's record
    // under its id, ordered before this window's first one, is a chart of
    // its own that took the same number in another program.
    void note_known_plot(const Uuid& plot);
    bool plot_known(const Uuid& plot) const;
    // This window's plot under `plot` moved to another id: the writes of it
    // still on their way carry a record that is no longer this plot's, and
    // their echo shows nothing again.
    void disown_plot_writes(const Uuid& plot);
    // One own write of the plot came back; true when it was one of those
    // disowned: the server now holds that stale record under the id.
    bool stale_plot_echoed(const Uuid& plot);
    // A refused batch never comes back: no cell, whole record or move of a
    // sheet waits for it any more.
    void forget_own_cells();
    // One operation of this window's the server refused by itself (its
    // neighbours went through): what it was waiting for, its cell, whole
    // record or sheet move, waits no more, as if it had come back.
    void own_op_refused(const DocOp& op);

    // The shared sheets in the order the server holds them, followed batch
    // by batch in the server's order (own batches included), and this
    // window's SheetReorders that the server has not handed back yet. The
    // window moves its tab at once; a peer's move applied meanwhile was
    // ordered before this window's pending ones, so the tabs show an order
    // the server never had. Once every own move is back, the tabs take the
    // server's order.
    void set_server_sheet_order(std::vector<Uuid> order);
    // One operation of a batch the server applied, in its order.
    void follow_server_sheet_order(const DocOp& op, bool own);
    // The server's order when the tabs must take it (no own move pending
    // and a peer's move came between), once; none otherwise.
    std::optional<std::vector<Uuid>> settled_sheet_order();

private:
    platform::Sender<DocOp> edit_queue_;
    mutable std::mutex lock_;
    std::optional<platform::Sender<ClientMsg>> live_sender_;
    std::atomic<bool> drop_logged_{false};
    struct OwnCell {
        uint32_t writes = 0;
        bool overwritten = false;
        // The first `stale` of the writes carry a record since disowned.
        uint32_t stale = 0;
    };
    std::map<std::tuple<Uuid, uint32_t, uint32_t>, OwnCell> own_cells_;
    std::map<std::pair<Whole, Uuid>, OwnCell> own_wholes_;
    std::set<Uuid> known_plots_;
    std::vector<Uuid> server_sheet_order_;
    uint32_t own_moves_pending_ = 0;
    bool moves_crossed_ = false;
};

// The collaboration fields of a window. Without a session nothing is sent.
struct CollabState {
    bool in_session = false;
    std::optional<std::string> document_id;
    std::shared_ptr<CollabLink> link;
    // False for a view-only participant.
    bool can_edit = false;
    // True while operations received from the session are applied, so that
    // they are not sent back.
    bool applying_remote = false;
    // Paper name -> Paper id, with or without a session.
    std::unordered_map<std::string, Uuid> paper_ids;
    // The session's Paper texts, by Paper name.
    std::unordered_map<std::string, std::string> paper_texts;
    // The link each shared sheet was given, by sheet entity id; the sheet's
    // own id is DataTable::collab_sheet_id.
    std::unordered_map<uint64_t, std::shared_ptr<CollabLink>> sheet_links;
    // The attached document's edit sender, which the window's close asks to
    // journal what is queued and stop.
    std::shared_ptr<collab_edit::Control> edit_sender;

    bool has_document() const { return in_session && document_id && link; }
};

}  // namespace vantorix
