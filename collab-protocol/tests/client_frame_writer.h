// A client message as one CBOR frame, put together from the project's own
// writers (entry writers, DocOp::serialize_cbor, Focus::serialize_cbor) in
// the form the client sends: a map, "kind" first, every field by name in
// declaration order, absent values as null.
#pragma once

#include <cstdint>
#include <vector>

#include "collab-protocol/messages.h"
#include "collab-protocol/op_writers.h"

namespace collab::testing {

// Encodes one client message into a single CBOR map. The map head comes first and needs the number
// of entries, so the count is looked up by the variant's index before any field is written. The
// "kind" entry follows, and then the branch for the alternative that m holds appends its fields to
// the same buffer. An alternative with no branch, such as Ping, ends after "kind".
inline std::vector<std::uint8_t> write_client_frame(const ClientMsg& m) {
    namespace c = collab::client_msg;
    CborOut out;
    // Fields per alternative in variant order, without "kind": Hello has 4, so its head announces
    // 5 entries. A new or moved alternative needs its number in the matching place, or the head
    // and the entries written below disagree.
    static constexpr std::uint8_t kFieldCount[] = {4, 1, 2, 1, 1, 1, 1, 0, 1, 1, 0};
    cbor_write_head(out, 5, 1 + kFieldCount[m.index()]);
    cbor_write_text(out, "kind");
    cbor_write_text(out, wire_name(kind_of(m)));
    auto u64_entry = [&](std::string_view key, std::uint64_t v) {
        cbor_write_text(out, key);
        cbor_write_head(out, 0, v);
    };
    if (const auto* h = std::get_if<c::Hello>(&m)) {
        u64_entry("protocol", h->protocol);
        cbor_write_id_entry(out, "doc_id", h->doc_id);
        if (h->resume_seq) {
            u64_entry("resume_seq", *h->resume_seq);
        } else {
            // The head has already counted this entry, so an absent value is written as null
            // instead of being left out.
            cbor_write_text(out, "resume_seq");
            out.push_back(0xF6);
        }
        cbor_write_id_bytes_list_entry(out, "text_state_vectors", h->text_state_vectors);
    } else if (const auto* e = std::get_if<c::CellEdit>(&m)) {
        cbor_write_text(out, "ops");
        cbor_write_head(out, 4, e->ops.size());
        for (const DocOp& op : e->ops) op.serialize_cbor(out);
    } else if (const auto* t = std::get_if<c::TextEdit>(&m)) {
        cbor_write_id_entry(out, "paper", t->paper);
        cbor_write_text(out, "update");
        cbor_write_byte_list(out, t->update);
    } else if (const auto* p = std::get_if<c::Presence>(&m)) {
        cbor_write_text(out, "focus");
        p->focus.serialize_cbor(out);
    } else if (const auto* a = std::get_if<c::Active>(&m)) {
        cbor_write_text(out, "active");
        // CBOR true and false are the single bytes 0xF5 and 0xF4.
        out.push_back(a->active ? 0xF5 : 0xF4);
    } else if (const auto* k = std::get_if<c::Ack>(&m)) {
        u64_entry("up_to", k->up_to);
    } else if (const auto* cp = std::get_if<c::Checkpoint>(&m)) {
        cbor_write_opt_text_entry(out, "message", cp->message);
    } else if (const auto* g = std::get_if<c::GetVersionDiff>(&m)) {
        u64_entry("id", g->id);
    } else if (const auto* r = std::get_if<c::RestoreVersion>(&m)) {
        u64_entry("id", r->id);
    }
    return out;
}

}  // namespace collab::testing
