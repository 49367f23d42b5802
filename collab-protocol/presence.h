// Who is on a shared document and where each peer works: `PeerInfo` (one
// connected peer) and `Focus` (a cell selection on a sheet, a caret in a
// Paper, or nowhere), with their CBOR and JSON writers.
//
// CBOR: a PeerInfo is a map of 5 entries, a Sheet focus {"Sheet": map of 4},
// a Paper focus {"Paper": map of 3}, each with every entry written (null for
// an absent value); the None focus is the text "None" on its own. Ids are
// 16-byte strings; carets are arrays of byte values, never byte strings.
// JSON: the same shape, ids as lower-case hyphenated texts.
// The readers (presence_read.cpp) take them back from a buffered value made
// from either form.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "collab-protocol/message_fields.h"
#include "platform/core/result.h"

namespace collab {

class BufValue;

// A cell of a sheet as (row, column), both zero-based. The grid code that
// fills a cursor or anchor and every reader of one keep this order.
using CellPair = std::pair<std::uint32_t, std::uint32_t>;

namespace focus {
struct Sheet {
    Uuid sheet;
    std::optional<CellPair> cursor;
    std::optional<CellPair> anchor;
    bool editing = false;
    friend bool operator==(const Sheet&, const Sheet&) = default;
};
struct Paper {
    Uuid paper;
    std::vector<std::uint8_t> caret;  // opaque to the protocol
    std::optional<std::vector<std::uint8_t>> sel_anchor;
    friend bool operator==(const Paper&, const Paper&) = default;
};
struct None {
    friend bool operator==(const None&, const None&) = default;
};
}  // namespace focus

// The variants in wire order: Sheet 0, Paper 1, None 2.
struct Focus {
    std::variant<focus::Sheet, focus::Paper, focus::None> value{focus::None{}};

    Focus() = default;
    Focus(focus::Sheet s) : value(std::move(s)) {}  // NOLINT: implicit by design
    Focus(focus::Paper p) : value(std::move(p)) {}  // NOLINT: implicit by design
    Focus(focus::None n) : value(n) {}              // NOLINT: implicit by design

    void serialize_cbor(std::vector<std::uint8_t>& out) const;
    void serialize_json(std::string& out) const;
    // The value is consumed; the first fault in wire order is the result.
    static platform::Result<Focus> deserialize(BufValue v);
    // The same reader under the name the server's frame reader calls.
    static platform::Result<Focus> from_buffered(BufValue v);
    friend bool operator==(const Focus&, const Focus&) = default;
};

struct PeerInfo {
    Uuid client_id;
    std::string display_name;
    std::uint8_t color = 0;
    Focus focus;
    bool active = false;

    void serialize_cbor(std::vector<std::uint8_t>& out) const;
    void serialize_json(std::string& out) const;
    static platform::Result<PeerInfo> deserialize(BufValue v);
    // The peers of a Snapshot: a sequence; the first bad element fails it.
    static platform::Result<std::vector<PeerInfo>> deserialize_list(BufValue v);
    friend bool operator==(const PeerInfo&, const PeerInfo&) = default;
};

// One presence update: this client's focus is now this.
using PresenceUpdate = std::pair<Uuid, Focus>;

}  // namespace collab
