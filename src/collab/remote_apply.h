// Other collaborators' changes entering the window: the numbered batches of
// document operations the server distributes (`ApplyCells`), applied once
// each and in sequence order to the open shared sheets, tabs, Papers and
// resources, never this client's own echo (but for a cell a peer wrote
// while this client's later text for it was on its way), with the touched
// sheets recalculated once at the end. The websocket's event pump and the sync
// tick's poll hand their messages to the same function.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "collab-protocol/messages.h"
#include "src/core/sheet.h"
#include "src/core/uuid.h"

namespace vantorix {

class VantorApp;

// Where a list of server messages came from. A poll asks for the batches
// after the applied number, so an empty answer while a later batch is known
// means the missing ones cannot be had.
enum class RemoteSource : uint8_t { Live, Poll };

// Shown once when the batches can no longer be applied in order; the
// document's sheets then turn view-only.
inline constexpr std::string_view kOutOfSyncMessage =
    "This shared document is out of sync with the server \xE2\x80\x94 reopen it from the Server section of the file "
    "tree.";

// Shown once when the server says the document was deleted; the sheets
// then turn view-only, so nothing typed afterwards is taken for shared.
inline constexpr std::string_view kDeletedOnServerMessage =
    "This shared document was deleted on the server \xE2\x80\x94 your copy stays open in this window; save it to a "
    "file to keep it.";

// The document's end on the server: the card above, every shared sheet
// view-only, and no batch applied any more. Needs
// `VantorApp::collab_session`; without it nothing happens.
void put_deleted_on_server(VantorApp& app, ui::Context<VantorApp>& cx);

// Applies the `ApplyCells` batches of `messages` whose `seq` is exactly the
// applied number + 1, in list order; an own batch (its origin is the local
// peer id or the handshake's client id) only advances the number. A number
// at or below the applied one is dropped; the first gap stops the call and
// leaves the rest to the next poll. A `Snapshot` or `Resync` from the live
// link, or an empty poll while a later batch is known, puts the document
// out of sync; from then on nothing is applied until the next attach.
// Needs `VantorApp::collab_session`; without it nothing happens.
void apply_remote_ops(VantorApp& app, std::vector<collab::ServerMsg> messages, ui::Context<VantorApp>& cx,
                      RemoteSource source = RemoteSource::Live);

// One open shared sheet: its id in the shared document and its table.
struct SharedSheet {
    Uuid id;
    SheetHandle table;
};
// Every sheet tab whose table has a `collab_sheet_id`, in pane order and,
// within a pane, tab order (a sheet shown by two tabs appears twice; the
// first entry is the one found).
std::vector<SharedSheet> shared_sheet_tables(const VantorApp& app);
// The first entry with `id`, or null.
const SharedSheet* find_shared_sheet(const std::vector<SharedSheet>& index, const Uuid& id);

}  // namespace vantorix
