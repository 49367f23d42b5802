// Subtrees kept between frames. A subtree built once and drawn again (a
// row the grid hands back unchanged) keeps its computed layout and the
// paint commands it recorded: while its key, the text style it inherits,
// the rem size, the window's scale and the size it is offered stay the
// same, it is laid out as one leaf of its recorded size, its element
// records and hitboxes are registered again at its new place, and its
// paint is replayed shifted there. Anything else (the first frame, another
// size) lays it out, prepaints and paints it afresh and records it again.
//
// A subtree holding anything that follows more than what it was built from
// (state styles, focus, key contexts, scrolling, views, lists, animations,
// canvases with a prepaint callback, deferred elements; see
// `FrameCx::mark_volatile`) is drawn afresh every frame.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/element.h"

namespace ui {

class KeptSubtree {
public:
    KeptSubtree(std::string key, AnyElement child);
    ~KeptSubtree();
    KeptSubtree(const KeptSubtree&) = delete;
    KeptSubtree& operator=(const KeptSubtree&) = delete;

    const std::string& key() const { return key_; }
    // Frames that laid it out and painted it afresh, and frames drawn from
    // what it kept.
    uint64_t fresh_frames() const;
    uint64_t kept_frames() const;
    // Whether it is drawn afresh every frame (it holds a volatile element).
    bool drawn_afresh() const;

    struct State;

private:
    friend class KeptElement;
    std::string key_;
    std::unique_ptr<State> s_;
};

// This frame's element for `subtree`; the frames after may draw the same
// subtree again.
AnyElement kept(std::shared_ptr<KeptSubtree> subtree);

// The element for `slot` this frame: the subtree it holds while its key is
// `key`, else a new one from `build()`, kept in `slot`.
template <class Build>
AnyElement kept(std::shared_ptr<KeptSubtree>& slot, std::string_view key, Build&& build) {
    if (!slot || slot->key() != key) slot = std::make_shared<KeptSubtree>(std::string(key), build());
    return kept(slot);
}

}  // namespace ui
