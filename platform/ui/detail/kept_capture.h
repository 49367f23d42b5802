// Private to the UI layer: what a kept subtree's prepaint registered while
// it was drawn for the first time (kept.cpp fills it through FrameCx), in
// the subtree's own clips, to be registered again each frame at its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/ui/element.h"

namespace ui::detail {

struct KeptCapture {
    struct Record {
        std::string id;
        // Bounds in window coordinates at capture; `clip` holds the
        // subtree's own clips only (the frame's clip is applied on replay).
        ElementRecord record;
        // The record's hitbox in `hitboxes`, for the paint pass's
        // occlusion check, or -1.
        int hitbox = -1;
    };
    struct Hitbox {
        Bounds bounds;  // clipped by the subtree's own clips
        const Element* element = nullptr;
        const Listeners* listeners = nullptr;
        std::optional<Cursor> cursor;
        const ElementId* id = nullptr;
        bool occludes = false;
    };
    std::vector<Record> records;
    std::vector<Hitbox> hitboxes;
    // Set when the subtree registered what cannot be replayed (a dispatch
    // node, an input handler, a deferred element).
    bool failed = false;

    // The hitbox index handed out while capturing: never a frame's, and
    // answered as hovered (the occlusion check runs again on replay).
    static constexpr size_t kCapturedHitbox = static_cast<size_t>(-2);
};

}  // namespace ui::detail
