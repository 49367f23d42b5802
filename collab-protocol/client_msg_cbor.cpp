/*
 * Encodes a client message by writing a map head, the kind entry and then the fields, through the
 * visitor overload for the variant's alternative. The head states the entry count before any field
 * is written, so that count comes from a table which must agree with what the visitor emits.
 */
#include "collab-protocol/client_msg_cbor.h"

#include "collab-protocol/op_writers.h"

namespace collab::client_msg {
namespace {

using Out = std::vector<std::uint8_t>;

// Fields after "kind", by kind number.
constexpr std::uint8_t kFieldCount[] = {4, 1, 2, 1, 1, 1, 1, 0, 1, 1, 0};
// This checks the number of kinds, not the counts: adding a field to a Writer overload also means
// raising its entry in the table.
static_assert(std::size(kFieldCount) == std::variant_size_v<ClientMsg>);

void write_u64_entry(Out& out, std::string_view key, std::uint64_t v) {
    cbor_write_text(out, key);
    cbor_write_head(out, 0, v);
}

struct Writer {
    Out& out;

    void operator()(const Hello& m) const {
        write_u64_entry(out, "protocol", m.protocol);
        cbor_write_id_entry(out, "doc_id", m.doc_id);
        if (m.resume_seq) {
            write_u64_entry(out, "resume_seq", *m.resume_seq);
        } else {
            // An explicit null (0xF6) keeps the entry in place, so Hello has four fields with or
            // without a resume_seq.
            cbor_write_text(out, "resume_seq");
            out.push_back(0xF6);
        }
        cbor_write_id_bytes_list_entry(out, "text_state_vectors", m.text_state_vectors);
    }
    void operator()(const CellEdit& m) const {
        cbor_write_text(out, "ops");
        // Major type 4 is an array; its length goes first, so each operation must append exactly
        // one item.
        cbor_write_head(out, 4, m.ops.size());
        for (const DocOp& op : m.ops) op.serialize_cbor(out);
    }
    void operator()(const TextEdit& m) const {
        cbor_write_id_entry(out, "paper", m.paper);
        cbor_write_text(out, "update");
        cbor_write_byte_list(out, m.update);
    }
    void operator()(const Presence& m) const {
        cbor_write_text(out, "focus");
        m.focus.serialize_cbor(out);
    }
    void operator()(const Active& m) const {
        cbor_write_text(out, "active");
        out.push_back(m.active ? 0xF5 : 0xF4);
    }
    void operator()(const Ack& m) const { write_u64_entry(out, "up_to", m.up_to); }
    void operator()(const Checkpoint& m) const { cbor_write_opt_text_entry(out, "message", m.message); }
    void operator()(const ListVersions&) const {}
    void operator()(const GetVersionDiff& m) const { write_u64_entry(out, "id", m.id); }
    void operator()(const RestoreVersion& m) const { write_u64_entry(out, "id", m.id); }
    void operator()(const Ping&) const {}
};

}  // namespace

std::vector<std::uint8_t> serialize_cbor(const ClientMsg& msg) {
    Out out;
    // Major type 5 is a map and the 1 counts the kind entry: Hello gives 1 + 4 = 5 entries, Ping
    // just 1.
    cbor_write_head(out, 5, 1 + kFieldCount[msg.index()]);
    cbor_write_text(out, "kind");
    cbor_write_text(out, wire_name(kind_of(msg)));
    std::visit(Writer{out}, msg);
    return out;
}

}  // namespace collab::client_msg
