/*
 * Writes server messages as compact JSON by appending to one string. serialize_json opens an
 * object, writes "kind", lets Fields add the entries of that kind through the same object writer,
 * and closes the object; the span overload wraps such objects in an array. key() and next() return
 * the string to which the value must be appended straight away. Since nested writers share that
 * string, an inner object or array has to be closed before the outer one goes on.
 */
#include "collab-protocol/server_msg_json.h"

#include <cstdint>

#include "collab-protocol/op_writers.h"

namespace collab {
namespace {

void append_i64(std::string& out, std::int64_t v) {
    // The sign is written by hand and the magnitude is taken in unsigned arithmetic. For -1 the
    // bits are all ones, so inverting gives 0 and adding 1 gives 1, written as "-1"; negating the
    // value as a signed number would overflow for the lowest one.
    if (v < 0) {
        out += '-';
        // The magnitude of the most negative value does not fit in i64.
        json_append_u64(out, ~static_cast<std::uint64_t>(v) + 1);
        return;
    }
    json_append_u64(out, static_cast<std::uint64_t>(v));
}

void server_msg_json_append_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The comma goes before each element but the first, so {1, 255} becomes [1,255] and an
        // empty vector becomes [].
        if (i) out += ',';
        json_append_u32(out, bytes[i]);
    }
    out += ']';
}

void append_version(std::string& out, const VersionEntry& v) {
    JsonObjectWriter w(out);
    json_append_u64(w.key("id"), v.id);
    // The key is written in both branches, so a reader sees an explicit null where there is no
    // parent, and a parent with id 0 stays distinct from it.
    if (v.parent)
        json_append_u64(w.key("parent"), *v.parent);
    else
        w.key("parent") += "null";
    json_append_string(w.key("created_at"), v.created_at);
    if (v.author)
        json_append_string(w.key("author"), *v.author);
    else
        w.key("author") += "null";
    json_append_string(w.key("message"), v.message);
    w.close();
}

void append_diff(std::string& out, const VersionDiffDto& d) {
    JsonObjectWriter w(out);
    json_append_u32(w.key("cells"), d.cells);
    json_append_u32(w.key("formulas"), d.formulas);
    json_append_u32(w.key("styles"), d.styles);
    json_append_u32(w.key("plots"), d.plots);
    json_append_u32(w.key("sheets_added"), d.sheets_added);
    json_append_u32(w.key("sheets_removed"), d.sheets_removed);
    json_append_u32(w.key("data_sheets_changed"), d.data_sheets_changed);
    json_append_string(w.key("summary"), d.summary);
    // The array is the last entry and stays open across the loop. It must be closed before w, or
    // the brackets would come out in the wrong order.
    JsonArrayWriter changes(w.key("cell_changes"));
    for (const CellChangeDto& c : d.cell_changes) {
        // Each change gets its own object inside the array, closed before next() is called for the
        // following one.
        JsonObjectWriter cw(changes.next());
        json_append_string(cw.key("sheet"), c.sheet);
        json_append_string(cw.key("a1"), c.a1);
        json_append_string(cw.key("before"), c.before);
        json_append_string(cw.key("after"), c.after);
        cw.close();
    }
    changes.close();
    w.close();
}

// Adds the entries of one message kind to an object that serialize_json has already opened. It
// holds the writer by reference and does not close it, so that the caller's "kind" entry and these
// fields end up in one object.
struct Fields {
    JsonObjectWriter& w;

    void operator()(const server_msg::Snapshot& m) {
        json_append_u64(w.key("base_seq"), m.base_seq);
        json_append_string(w.key("base_url"), m.base_url);
        append_i64(w.key("base_expires"), m.base_expires);
        JsonArrayWriter docs(w.key("text_docs"));
        // Each document is a two-element array, [id, [bytes]], with its brackets and comma written
        // by hand on the string from next().
        for (const auto& [paper, bytes] : m.text_docs) {
            std::string& out = docs.next();
            out += '[';
            json_append_id(out, paper);
            out += ',';
            server_msg_json_append_bytes(out, bytes);
            out += ']';
        }
        docs.close();
        JsonArrayWriter peers(w.key("peers"));
        for (const PeerInfo& p : m.peers) p.serialize_json(peers.next());
        peers.close();
    }
    void operator()(const server_msg::ApplyCells& m) {
        json_append_u64(w.key("seq"), m.seq);
        json_append_id(w.key("origin"), m.origin);
        JsonArrayWriter ops(w.key("ops"));
        // An operation is given the array writer, not the string, so it asks for its own place in
        // the array; calling next() here as well would be one call too many.
        for (const DocOp& op : m.ops) op.serialize_json(ops);
        ops.close();
    }
    void operator()(const server_msg::ApplyText& m) {
        json_append_id(w.key("paper"), m.paper);
        json_append_id(w.key("origin"), m.origin);
        server_msg_json_append_bytes(w.key("update"), m.update);
    }
    void operator()(const server_msg::Presence& m) {
        JsonArrayWriter updates(w.key("updates"));
        for (const auto& [peer, focus] : m.updates) {
            std::string& out = updates.next();
            out += '[';
            json_append_id(out, peer);
            out += ',';
            focus.serialize_json(out);
            out += ']';
        }
        updates.close();
    }
    void operator()(const server_msg::PeerJoin& m) { m.peer.serialize_json(w.key("peer")); }
    void operator()(const server_msg::PeerLeave& m) { json_append_id(w.key("client_id"), m.client_id); }
    void operator()(const server_msg::Resync& m) { json_append_string(w.key("reason"), wire_name(m.reason)); }
    void operator()(const server_msg::Error& m) {
        json_append_string(w.key("code"), wire_name(m.code));
        json_append_string(w.key("message"), m.message);
    }
    void operator()(const server_msg::VersionList& m) {
        JsonArrayWriter versions(w.key("versions"));
        for (const VersionEntry& v : m.versions) append_version(versions.next(), v);
        versions.close();
    }
    void operator()(const server_msg::VersionDiff& m) {
        json_append_u64(w.key("id"), m.id);
        append_diff(w.key("diff"), m.diff);
    }
    // Nothing to add: the object holds the kind alone.
    void operator()(const server_msg::HistoryChanged&) {}
    void operator()(const server_msg::Pong&) {}
};

}  // namespace

void serialize_json(const ServerMsg& message, std::string& out) {
    JsonObjectWriter w(out);
    // The kind goes in before the visit so that it is the first entry.
    json_append_string(w.key("kind"), wire_name(kind_of(message)));
    std::visit(Fields{w}, message);
    w.close();
}

void serialize_json(std::span<const ServerMsg> messages, std::string& out) {
    // Brackets are written even when the span is empty, giving "[]".
    JsonArrayWriter array(out);
    for (const ServerMsg& m : messages) serialize_json(m, array.next());
    array.close();
}

}  // namespace collab
