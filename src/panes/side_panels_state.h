// What the inspector and the vim help card keep across frames: the scroll
// positions of their bodies and the inspector's prepared value texts, each
// under the key of the value it was made from.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/ui/scroll.h"

namespace vantorix {

// A value shown by the inspector: the pinned sheet's entity, the cell, and a
// hash of the raw value text.
struct InspectorValueKey {
    uint64_t sheet = 0;
    uint64_t row = 0;
    uint64_t col = 0;
    uint64_t hash = 0;
    friend bool operator==(const InspectorValueKey&, const InspectorValueKey&) = default;
};

// A prepared text under the key of the value it shows.
struct InspectorText {
    InspectorValueKey key;
    std::string text;
};

}  // namespace vantorix
