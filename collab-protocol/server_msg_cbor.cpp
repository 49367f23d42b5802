/*
 * Encodes server messages as CBOR by appending to one byte vector. cbor_encode starts an empty
 * vector, serialize_cbor visits the message with ServerMsgCborWriter, and the overload for its
 * kind writes the map head, the "kind" entry and then the fields. Peers, focuses and operations
 * append themselves to the same vector, while version records use the overloads further down. Map
 * and array heads state their counts before the content, so the entries written afterwards must
 * match the stated number exactly.
 */
#include "collab-protocol/server_msg_cbor.h"

#include <cstdio>
#include <cstdlib>

#include "collab-protocol/op_writers.h"

namespace collab {

namespace {

using Out = std::vector<std::uint8_t>;

void write_key(Out& out, std::string_view key) { cbor_write_text(out, key); }

void server_msg_cbor_write_u64_entry(Out& out, std::string_view key, std::uint64_t v) {
    write_key(out, key);
    // Major type 0 is CBOR's unsigned integer, and the head alone carries the value: 5 is the
    // single byte 0x05.
    cbor_write_head(out, 0, v);
}

void write_i64_entry(Out& out, std::string_view key, std::int64_t v) {
    write_key(out, key);
    // CBOR stores a negative number n as major type 1 with the argument -1 - n, so -1 is written
    // with 0 and -500 with 499. This form cannot overflow: the lowest 64-bit value gives the
    // highest one.
    if (v >= 0)
        cbor_write_head(out, 0, static_cast<std::uint64_t>(v));
    else
        cbor_write_head(out, 1, static_cast<std::uint64_t>(-1 - v));
}

// The map head of 1 + `fields` entries and the "kind" entry.
void write_kind(Out& out, ServerMsgKind kind, std::uint64_t fields) {
    // The extra entry is "kind" itself. An Error passes 2 and gets a map head for 3 entries; a
    // wrong number would make a decoder stop early or take the bytes that follow as part of this
    // map.
    cbor_write_head(out, 5, 1 + fields);
    write_key(out, "kind");
    cbor_write_text(out, wire_name(kind));
}

// One overload per message kind. std::visit needs them all to return the same type, which is why
// each returns a bool, and a kind added to ServerMsg without an overload does not compile. A new
// field needs its entry here and a higher count in write_kind.
struct ServerMsgCborWriter {
    Out& out;

    bool operator()(const server_msg::Snapshot& m) const {
        write_kind(out, ServerMsgKind::Snapshot, 5);
        server_msg_cbor_write_u64_entry(out, "base_seq", m.base_seq);
        cbor_write_text_entry(out, "base_url", m.base_url);
        write_i64_entry(out, "base_expires", m.base_expires);
        cbor_write_id_bytes_list_entry(out, "text_docs", m.text_docs);
        write_key(out, "peers");
        // Major type 4 is an array head. It holds only the count, and the elements follow with no
        // separators, so each peer must append exactly one CBOR item.
        cbor_write_head(out, 4, m.peers.size());
        for (const PeerInfo& p : m.peers) p.serialize_cbor(out);
        return true;
    }
    bool operator()(const server_msg::ApplyCells& m) const {
        write_kind(out, ServerMsgKind::ApplyCells, 3);
        server_msg_cbor_write_u64_entry(out, "seq", m.seq);
        cbor_write_id_entry(out, "origin", m.origin);
        write_key(out, "ops");
        cbor_write_head(out, 4, m.ops.size());
        for (const DocOp& op : m.ops) op.serialize_cbor(out);
        return true;
    }
    bool operator()(const server_msg::ApplyText& m) const {
        write_kind(out, ServerMsgKind::ApplyText, 3);
        cbor_write_id_entry(out, "paper", m.paper);
        cbor_write_id_entry(out, "origin", m.origin);
        write_key(out, "update");
        cbor_write_byte_list(out, m.update);
        return true;
    }
    bool operator()(const server_msg::Presence& m) const {
        write_kind(out, ServerMsgKind::Presence, 1);
        write_key(out, "updates");
        cbor_write_head(out, 4, m.updates.size());
        for (const PresenceUpdate& u : m.updates) {
            // 0x82 opens an array of two items, the peer id and its focus. 0x50 then announces a
            // byte string of 16 bytes, so the id must supply exactly 16 or the focus after it
            // would be misread.
            out.push_back(0x82);
            out.push_back(0x50);
            out.insert(out.end(), u.first.bytes.begin(), u.first.bytes.end());
            u.second.serialize_cbor(out);
        }
        return true;
    }
    bool operator()(const server_msg::PeerJoin& m) const {
        write_kind(out, ServerMsgKind::PeerJoin, 1);
        write_key(out, "peer");
        m.peer.serialize_cbor(out);
        return true;
    }
    bool operator()(const server_msg::PeerLeave& m) const {
        write_kind(out, ServerMsgKind::PeerLeave, 1);
        cbor_write_id_entry(out, "client_id", m.client_id);
        return true;
    }
    bool operator()(const server_msg::Resync& m) const {
        write_kind(out, ServerMsgKind::Resync, 1);
        cbor_write_text_entry(out, "reason", wire_name(m.reason));
        return true;
    }
    bool operator()(const server_msg::Error& m) const {
        write_kind(out, ServerMsgKind::Error, 2);
        cbor_write_text_entry(out, "code", wire_name(m.code));
        cbor_write_text_entry(out, "message", m.message);
        return true;
    }
    bool operator()(const server_msg::VersionList& m) const {
        write_kind(out, ServerMsgKind::VersionList, 1);
        write_key(out, "versions");
        cbor_write_head(out, 4, m.versions.size());
        for (const VersionEntry& v : m.versions) serialize_cbor(v, out);
        return true;
    }
    bool operator()(const server_msg::VersionDiff& m) const {
        write_kind(out, ServerMsgKind::VersionDiff, 2);
        server_msg_cbor_write_u64_entry(out, "id", m.id);
        write_key(out, "diff");
        serialize_cbor(m.diff, out);
        return true;
    }
    // With no fields the map still has one entry, the kind.
    bool operator()(const server_msg::HistoryChanged&) const {
        write_kind(out, ServerMsgKind::HistoryChanged, 0);
        return true;
    }
    bool operator()(const server_msg::Pong&) const {
        write_kind(out, ServerMsgKind::Pong, 0);
        return true;
    }
};

}  // namespace

void serialize_cbor(const VersionEntry& v, std::vector<std::uint8_t>& out) {
    // 0xA5 is the head of a map with five entries. The count is fixed because an absent parent or
    // author is still written, as null; leaving one out would break the map.
    out.push_back(0xA5);
    server_msg_cbor_write_u64_entry(out, "id", v.id);
    write_key(out, "parent");
    // 0xF6 is CBOR null. It keeps a missing parent distinct from a parent whose id is 0, which is
    // the byte 0x00.
    if (v.parent)
        cbor_write_head(out, 0, *v.parent);
    else
        out.push_back(0xF6);
    cbor_write_text_entry(out, "created_at", v.created_at);
    cbor_write_opt_text_entry(out, "author", v.author);
    cbor_write_text_entry(out, "message", v.message);
}

void serialize_cbor(const VersionDiffDto& d, std::vector<std::uint8_t>& out) {
    // 0xA9 is a map of nine entries: seven counts, the summary and the list of cell changes.
    // Adding a field means raising this byte too.
    out.push_back(0xA9);
    cbor_write_u32_entry(out, "cells", d.cells);
    cbor_write_u32_entry(out, "formulas", d.formulas);
    cbor_write_u32_entry(out, "styles", d.styles);
    cbor_write_u32_entry(out, "plots", d.plots);
    cbor_write_u32_entry(out, "sheets_added", d.sheets_added);
    cbor_write_u32_entry(out, "sheets_removed", d.sheets_removed);
    cbor_write_u32_entry(out, "data_sheets_changed", d.data_sheets_changed);
    cbor_write_text_entry(out, "summary", d.summary);
    write_key(out, "cell_changes");
    cbor_write_head(out, 4, d.cell_changes.size());
    for (const CellChangeDto& c : d.cell_changes) serialize_cbor(c, out);
}

void serialize_cbor(const CellChangeDto& c, std::vector<std::uint8_t>& out) {
    // 0xA4 is a map of four entries, all of them text.
    out.push_back(0xA4);
    cbor_write_text_entry(out, "sheet", c.sheet);
    cbor_write_text_entry(out, "a1", c.a1);
    cbor_write_text_entry(out, "before", c.before);
    cbor_write_text_entry(out, "after", c.after);
}

bool serialize_cbor(const ServerMsg& msg, std::vector<std::uint8_t>& out) { return std::visit(ServerMsgCborWriter{out}, msg); }

void detail::cbor_encode_failed() {
    std::fputs("fatal internal error: cbor encode\n", stderr);
    // abort does not promise to flush open streams, so the message is pushed out first.
    std::fflush(stderr);
    std::abort();
}

std::vector<std::uint8_t> cbor_encode(const ServerMsg& msg) {
    std::vector<std::uint8_t> out;
    if (!serialize_cbor(msg, out)) detail::cbor_encode_failed();
    return out;
}

}  // namespace collab
