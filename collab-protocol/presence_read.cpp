/*
 * Turns buffered values into presence records: focuses, peers, lists of peers, lists of updates
 * and resync reasons. The record readers hand read_record a table of field names and a callback
 * that gets a position in that table, so the order of the names and the order of the cases must
 * agree. Focuses and resync reasons go through read_enum, which yields an index and an optional
 * content; for a focus the index picks the reader. Values are moved down from reader to reader,
 * and a failure returns at once, so a caller gets a whole record or an error, not a partly filled
 * one.
 */
#include "collab-protocol/presence_read.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>

#include "collab-protocol/buffered_records.h"
#include "collab-protocol/identifiers.h"

namespace collab {

namespace {

using K = BufValue::Kind;
using platform::Err;
using namespace detail;

// The kind is checked first so that a map or a number is reported as a wrong type. The callback
// then sees the element index: [3, 7] gives first = 3 and second = 7, and an element that read_u32
// refuses ends the pair with that element's error.
ReadResult<CellPair> read_cell_pair(BufValue v) {
    if (v.kind() != K::Seq) return Err(invalid_type(v, "a tuple of size 2"));
    CellPair pair;
    auto r = read_exact_seq(v, 2, "a tuple of size 2", [&](std::size_t i, BufValue e) -> ReadResult<void> {
        auto n = read_u32(std::move(e));
        if (!n) return n.error();
        (i == 0 ? pair.first : pair.second) = *n;
        return {};
    });
    if (!r) return r.error();
    return pair;
}

// A name's position here is both the case number in read_sheet and the number used in
// kSheetRequired, so reordering the names means changing both.
constexpr std::array<std::string_view, 4> kSheetFields = {"sheet", "cursor", "anchor", "editing"};
constexpr std::array<std::string_view, 3> kPaperFields = {"paper", "caret", "sel_anchor"};
constexpr std::array<std::string_view, 5> kPeerFields = {"client_id", "display_name", "color", "focus", "active"};
// The fields a map must name; `cursor`, `anchor` and `sel_anchor` may be
// left out.
constexpr std::size_t kSheetRequired[] = {0, 3};
constexpr std::size_t kPaperRequired[] = {0, 1};
constexpr std::size_t kPeerRequired[] = {0, 1, 2, 3, 4};

ReadResult<focus::Sheet> read_sheet(BufValue v) {
    focus::Sheet s;
    auto r = read_record(
        v, kSheetFields, "struct variant Focus::Sheet", kSheetRequired,
        [&](std::size_t i, BufValue e) -> ReadResult<void> {
            switch (i) {
                case 0: {
                    auto id = read_id(std::move(e));
                    if (!id) return id.error();
                    s.sheet = *id;
                    return {};
                }
                // The two cells share one reader and the index picks the target: 1 fills cursor, 2
                // fills anchor.
                case 1:
                case 2: {
                    auto p = read_optional<CellPair>(std::move(e), read_cell_pair);
                    if (!p) return p.error();
                    (i == 1 ? s.cursor : s.anchor) = *p;
                    return {};
                }
                // Position 3 is the one that lands here. A fifth name in the table would also be
                // read as a bool into editing unless it got its own case.
                default: {
                    auto b = read_bool(std::move(e));
                    if (!b) return b.error();
                    s.editing = *b;
                    return {};
                }
            }
        });
    if (!r) return r.error();
    return s;
}

ReadResult<focus::Paper> read_paper(BufValue v) {
    focus::Paper p;
    auto r = read_record(
        v, kPaperFields, "struct variant Focus::Paper", kPaperRequired,
        [&](std::size_t i, BufValue e) -> ReadResult<void> {
            if (i == 0) {
                auto id = read_id(std::move(e));
                if (!id) return id.error();
                p.paper = *id;
            } else if (i == 1) {
                auto c = read_byte_seq(std::move(e));
                if (!c) return c.error();
                p.caret = std::move(*c);
            } else {
                auto a = read_optional<std::vector<std::uint8_t>>(std::move(e), read_byte_seq);
                if (!a) return a.error();
                p.sel_anchor = std::move(*a);
            }
            return {};
        });
    if (!r) return r.error();
    return p;
}

template <class T>
ReadResult<T> read_struct_variant(std::optional<BufValue>& content, ReadResult<T> (*read)(BufValue)) {
    // The content is empty when the variant name came alone, so a bare "Sheet" fails here instead
    // of giving a sheet with default fields.
    if (!content) return Err("invalid type: unit variant, expected struct variant");
    // Checked before the record reader runs, so that a number or text in place of the fields is
    // reported against "struct variant".
    if (content->kind() != K::Map && content->kind() != K::Seq) return Err(invalid_type(*content, "struct variant"));
    return read(std::move(*content));
}

}  // namespace

ReadResult<Focus> Focus::deserialize(BufValue v) {
    auto e = read_enum(v, ident::kFocusNames);
    if (!e) return e.error();
    // The names refer into e, which lets the content be moved out without a copy; e must stay in
    // scope while they are used.
    auto& [index, content] = *e;
    if (index == 0) {
        auto s = read_struct_variant(content, read_sheet);
        if (!s) return s.error();
        return Focus(std::move(*s));
    }
    if (index == 1) {
        auto p = read_struct_variant(content, read_paper);
        if (!p) return p.error();
        return Focus(std::move(*p));
    }
    // Each index other than 0 and 1 ends here. A new name in kFocusNames would be read as None
    // unless it gets a branch above.
    auto u = read_unit_content(content);
    if (!u) return u.error();
    return Focus(focus::None{});
}

ReadResult<Focus> Focus::from_buffered(BufValue v) { return deserialize(std::move(v)); }

ReadResult<PeerInfo> PeerInfo::deserialize(BufValue v) {
    PeerInfo peer;
    auto r = read_record(
        v, kPeerFields, "struct PeerInfo", kPeerRequired,
        [&](std::size_t i, BufValue e) -> ReadResult<void> {
            switch (i) {
                case 0: {
                    auto id = read_id(std::move(e));
                    if (!id) return id.error();
                    peer.client_id = *id;
                    return {};
                }
                case 1: {
                    auto t = read_text(std::move(e));
                    if (!t) return t.error();
                    peer.display_name = std::move(*t);
                    return {};
                }
                case 2: {
                    auto c = read_u8(std::move(e));
                    if (!c) return c.error();
                    peer.color = *c;
                    return {};
                }
                case 3: {
                    // A fault inside the nested focus becomes the fault of the peer, with its text
                    // unchanged.
                    auto f = Focus::deserialize(std::move(e));
                    if (!f) return f.error();
                    peer.focus = std::move(*f);
                    return {};
                }
                default: {
                    auto b = read_bool(std::move(e));
                    if (!b) return b.error();
                    peer.active = *b;
                    return {};
                }
            }
        });
    if (!r) return r.error();
    return peer;
}

ReadResult<std::vector<PeerInfo>> PeerInfo::deserialize_list(BufValue v) {
    if (v.kind() != K::Seq) return Err(invalid_type(v, "a sequence"));
    std::vector<PeerInfo> out;
    reserve_for(out, v.size());
    // The elements are moved out of v, which this function owns. One bad peer fails the list, and
    // those already read are dropped with out.
    for (BufValue& e : v.items()) {
        auto p = PeerInfo::deserialize(std::move(e));
        if (!p) return p.error();
        out.push_back(std::move(*p));
    }
    return out;
}

ReadResult<std::vector<PresenceUpdate>> deserialize_presence_updates(BufValue v) {
    if (v.kind() != K::Seq) return Err(invalid_type(v, "a sequence"));
    std::vector<PresenceUpdate> out;
    reserve_for(out, v.size());
    for (BufValue& e : v.items()) {
        // An update is a pair of peer id and focus. A map in its place is refused here as a wrong
        // type, before read_exact_seq looks at the elements.
        if (e.kind() != K::Seq) return Err(invalid_type(e, "a tuple of size 2"));
        PresenceUpdate update;
        auto r = read_exact_seq(e, 2, "a tuple of size 2", [&](std::size_t i, BufValue x) -> ReadResult<void> {
            if (i == 0) {
                auto id = read_id(std::move(x));
                if (!id) return id.error();
                update.first = *id;
                return {};
            }
            auto f = Focus::deserialize(std::move(x));
            if (!f) return f.error();
            update.second = std::move(*f);
            return {};
        });
        if (!r) return r.error();
        out.push_back(std::move(update));
    }
    return out;
}

ReadResult<ResyncReason> deserialize_resync_reason(BufValue v) {
    auto e = read_enum(v, ident::kResyncReasonNames);
    if (!e) return e.error();
    auto u = read_unit_content(e->second);
    if (!u) return u.error();
    // The cast takes the index in kResyncReasonNames as the enumerator's value, so that table must
    // keep the order of ResyncReason.
    return static_cast<ResyncReason>(e->first);
}

}  // namespace collab
