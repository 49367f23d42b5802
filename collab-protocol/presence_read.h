// The presence records read back from buffered values (made from a CBOR
// frame or from JSON text): `PeerInfo::deserialize`, `Focus::deserialize`
// (also `Focus::from_buffered`), `PeerInfo::deserialize_list` (the peers of
// Snapshot), the presence updates, and `ResyncReason`. Each reader consumes
// its value and gives the record or the text of the first fault in wire
// order.
//
// A PeerInfo is a map by names (text or bytes) or positions (0-4), unknown
// keys skipped, all five fields required; or a sequence of exactly 5. A
// Focus is the bare text "None", or a one-entry map from the variant (name,
// bytes or 0-2) to its fields: Sheet {sheet, cursor, anchor, editing},
// Paper {paper, caret, sel_anchor}, None (unit or an empty map; JSON null
// is unit, CBOR null is not). Cells are (row, column) pairs of u32; carets
// are sequences of byte values, never byte strings.
#pragma once

#include <vector>

#include "collab-protocol/buffered.h"
#include "collab-protocol/presence.h"
#include "collab-protocol/value_readers.h"

namespace collab {

ReadResult<std::vector<PresenceUpdate>> deserialize_presence_updates(BufValue v);
ReadResult<ResyncReason> deserialize_resync_reason(BufValue v);

}  // namespace collab
