// Server messages and presence records as nlohmann DOM values in their
// CBOR wire form (keys in declaration order, ids as 16-byte binaries, byte
// sequences as arrays of numbers): the structural oracle of the message
// writer tests and the peer of the message writer benchmark.
#pragma once

#include "collab-protocol/messages.h"
#include "collab-protocol/tests/op_dom.h"

namespace collab::testing {

// Builds the tree that stands for the CBOR form of a server message. The ServerMsg overload of
// to_dom writes the kind first, then visits the held alternative and adds its fields to the same
// object, handing peers, focuses, operations and version records to other to_dom overloads. Dom
// keeps keys in insertion order, so the order of the assignments is the order of the keys, and
// moving one changes the expected bytes. Sequences start from an explicit array because a default
// Dom is null, and an empty sequence would otherwise stay null instead of [].
inline Dom dom_bytes(const std::vector<std::uint8_t>& bytes) {
    Dom d = Dom::array();
    for (std::uint8_t b : bytes) d.push_back(b);
    return d;
}

// An absent pair becomes null, so the caller's key stays in the object; the pair (2, 5) becomes
// [2, 5].
inline Dom dom_pair(const std::optional<CellPair>& p) {
    if (!p) return nullptr;
    return Dom::array({p->first, p->second});
}

// A variant with fields becomes an object whose single key is the variant's name, as in {"Sheet":
// {...}}. The body is filled first and then moved in under that key.
inline Dom to_dom(const Focus& f) {
    if (const auto* s = std::get_if<focus::Sheet>(&f.value)) {
        Dom body = Dom::object();
        body["sheet"] = dom_id(s->sheet, true);
        body["cursor"] = dom_pair(s->cursor);
        body["anchor"] = dom_pair(s->anchor);
        body["editing"] = s->editing;
        Dom d = Dom::object();
        d["Sheet"] = std::move(body);
        return d;
    }
    if (const auto* p = std::get_if<focus::Paper>(&f.value)) {
        Dom body = Dom::object();
        body["paper"] = dom_id(p->paper, true);
        body["caret"] = dom_bytes(p->caret);
        // No anchor gives null and an anchor without bytes gives [], two values that must stay
        // distinct. Both arms are Dom so that the conditional has one type.
        body["sel_anchor"] = p->sel_anchor ? dom_bytes(*p->sel_anchor) : Dom(nullptr);
        Dom d = Dom::object();
        d["Paper"] = std::move(body);
        return d;
    }
    // A focus that holds neither a sheet nor a paper is a bare string, not an object with one key.
    return "None";
}

inline Dom to_dom(const PeerInfo& p) {
    Dom d = Dom::object();
    d["client_id"] = dom_id(p.client_id, true);
    d["display_name"] = p.display_name;
    d["color"] = p.color;
    d["focus"] = to_dom(p.focus);
    d["active"] = p.active;
    return d;
}

inline Dom to_dom(const VersionEntry& v) {
    Dom d = Dom::object();
    d["id"] = v.id;
    // An absent parent keeps its key with a null value; author below follows the same rule.
    d["parent"] = dom_opt(v.parent);
    d["created_at"] = v.created_at;
    d["author"] = dom_opt(v.author);
    d["message"] = v.message;
    return d;
}

inline Dom to_dom(const VersionDiffDto& v) {
    Dom d = Dom::object();
    d["cells"] = v.cells;
    d["formulas"] = v.formulas;
    d["styles"] = v.styles;
    d["plots"] = v.plots;
    d["sheets_added"] = v.sheets_added;
    d["sheets_removed"] = v.sheets_removed;
    d["data_sheets_changed"] = v.data_sheets_changed;
    d["summary"] = v.summary;
    Dom changes = Dom::array();
    for (const CellChangeDto& c : v.cell_changes) {
        Dom e = Dom::object();
        e["sheet"] = c.sheet;
        e["a1"] = c.a1;
        e["before"] = c.before;
        e["after"] = c.after;
        changes.push_back(std::move(e));
    }
    d["cell_changes"] = std::move(changes);
    return d;
}

inline Dom to_dom(const ServerMsg& msg) {
    Dom d = Dom::object();
    d["kind"] = std::string(wire_name(kind_of(msg)));
    // For each alternative the branches that do not match are discarded at compile time, so a
    // branch may name fields that other alternatives lack. There is no final else: an alternative
    // without a branch would give an object holding just the kind.
    std::visit(
        [&](const auto& m) {
            using M = std::decay_t<decltype(m)>;
            namespace s = server_msg;
            if constexpr (std::is_same_v<M, s::Snapshot>) {
                d["base_seq"] = m.base_seq;
                d["base_url"] = m.base_url;
                d["base_expires"] = m.base_expires;
                Dom docs = Dom::array();
                // A map entry is a two-element array, not an object member: an id with the bytes
                // {1, 200} becomes [id, [1, 200]].
                for (const auto& [id, bytes] : m.text_docs) docs.push_back(Dom::array({dom_id(id, true), dom_bytes(bytes)}));
                d["text_docs"] = std::move(docs);
                Dom peers = Dom::array();
                for (const PeerInfo& p : m.peers) peers.push_back(to_dom(p));
                d["peers"] = std::move(peers);
            } else if constexpr (std::is_same_v<M, s::ApplyCells>) {
                d["seq"] = m.seq;
                d["origin"] = dom_id(m.origin, true);
                Dom ops = Dom::array();
                // The true selects the CBOR form of the operation, to match the binary ids of the
                // message around it.
                for (const DocOp& op : m.ops) ops.push_back(to_dom(op, true));
                d["ops"] = std::move(ops);
            } else if constexpr (std::is_same_v<M, s::ApplyText>) {
                d["paper"] = dom_id(m.paper, true);
                d["origin"] = dom_id(m.origin, true);
                d["update"] = dom_bytes(m.update);
            } else if constexpr (std::is_same_v<M, s::Presence>) {
                Dom ups = Dom::array();
                for (const auto& [id, f] : m.updates) ups.push_back(Dom::array({dom_id(id, true), to_dom(f)}));
                d["updates"] = std::move(ups);
            } else if constexpr (std::is_same_v<M, s::PeerJoin>) {
                d["peer"] = to_dom(m.peer);
            } else if constexpr (std::is_same_v<M, s::PeerLeave>) {
                d["client_id"] = dom_id(m.client_id, true);
            } else if constexpr (std::is_same_v<M, s::Resync>) {
                d["reason"] = std::string(wire_name(m.reason));
            } else if constexpr (std::is_same_v<M, s::Error>) {
                d["code"] = std::string(wire_name(m.code));
                d["message"] = m.message;
            } else if constexpr (std::is_same_v<M, s::VersionList>) {
                Dom vs = Dom::array();
                for (const VersionEntry& v : m.versions) vs.push_back(to_dom(v));
                d["versions"] = std::move(vs);
            } else if constexpr (std::is_same_v<M, s::VersionDiff>) {
                d["id"] = m.id;
                d["diff"] = to_dom(m.diff);
            }
        },
        msg);
    return d;
}

}  // namespace collab::testing
