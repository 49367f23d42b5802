// The people on a shared document as a list of round avatars with names,
// drawn anew on every frame: in the collaboration status card and in the
// sharing card.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/element.h"
#include "src/collab/collab_presence.h"

namespace vantorix {

struct PeerListStyle {
    float text_size = 12;
    // The peer colours (never empty), the muted text, the avatar letters.
    std::vector<ui::Hsla> colours;
    ui::Hsla muted;
    ui::Hsla letters;
};

// "No one else is on this document." without peers; otherwise one row per
// peer in order ("peer-row-N"): a 20 px avatar in the peer's colour with
// the name's initial, the name and, for a peer on a sheet, "on " + its
// title.
ui::AnyElement render_peer_list(const std::vector<ServerPeer>& peers, const PeerListStyle& style);

// A round avatar of `size` px: the initial centred in `letters` on `fill`.
ui::Div peer_avatar(float size, ui::Hsla fill, std::string initial, float text_size, ui::Hsla letters);

}  // namespace vantorix
