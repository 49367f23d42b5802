/*
 * Writes a peer and its focus as CBOR or JSON, using the entry writers of op_writers. PeerInfo
 * writes its own fields and calls on Focus for the value under "focus", and both append to the
 * caller's buffer. The two forms use the same keys in the same order, so a field added to one
 * needs its match in the other, and the CBOR map count must grow with it.
 */
#include "collab-protocol/presence.h"

#include "collab-protocol/op_writers.h"

namespace collab {

namespace {

void cbor_write_bool(std::vector<std::uint8_t>& out, bool v) { out.push_back(v ? 0xF5 : 0xF4); }

void json_append_byte_list(std::string& out, const std::vector<std::uint8_t>& bytes) {
    out += '[';
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        // The elements are already unsigned, so 0xFF prints as 255 without a cast.
        json_append_u32(out, bytes[i]);
    }
    out += ']';
}

void json_append_pair(std::string& out, const std::optional<CellPair>& pair) {
    // An absent pair is null; a present one is an array of two in stored order, matching
    // cbor_write_opt_u32_pair_entry.
    if (!pair) {
        out += "null";
        return;
    }
    out += '[';
    json_append_u32(out, pair->first);
    out += ',';
    json_append_u32(out, pair->second);
    out += ']';
}

}  // namespace

void Focus::serialize_cbor(std::vector<std::uint8_t>& out) const {
    if (const auto* s = std::get_if<focus::Sheet>(&value)) {
        // 0xA1 is a map of one entry, whose key names the variant and whose value is the map of
        // its fields.
        out.push_back(0xA1);
        cbor_write_text(out, "Sheet");
        // A map of four; the four entries below must match this count.
        out.push_back(0xA4);
        cbor_write_id_entry(out, "sheet", s->sheet);
        cbor_write_opt_u32_pair_entry(out, "cursor", s->cursor);
        cbor_write_opt_u32_pair_entry(out, "anchor", s->anchor);
        cbor_write_text(out, "editing");
        cbor_write_bool(out, s->editing);
    } else if (const auto* p = std::get_if<focus::Paper>(&value)) {
        out.push_back(0xA1);
        cbor_write_text(out, "Paper");
        out.push_back(0xA3);
        cbor_write_id_entry(out, "paper", p->paper);
        cbor_write_text(out, "caret");
        cbor_write_byte_list(out, p->caret);
        cbor_write_text(out, "sel_anchor");
        // A present but empty anchor is written as an empty array (0x80), which a reader can tell
        // from the null 0xF6.
        if (p->sel_anchor)
            cbor_write_byte_list(out, *p->sel_anchor);
        else
            out.push_back(0xF6);
    } else {
        cbor_write_text(out, "None");
    }
}

void Focus::serialize_json(std::string& out) const {
    if (const auto* s = std::get_if<focus::Sheet>(&value)) {
        // The outer object is written by hand, and `w` handles only the inner one. So w.close()
        // must come before the last '}'.
        out += "{\"Sheet\":";
        JsonObjectWriter w(out);
        write_uuid_entry(w, "sheet", s->sheet);
        json_append_pair(w.key("cursor"), s->cursor);
        json_append_pair(w.key("anchor"), s->anchor);
        write_bool_entry(w, "editing", s->editing);
        w.close();
        out += '}';
    } else if (const auto* p = std::get_if<focus::Paper>(&value)) {
        out += "{\"Paper\":";
        JsonObjectWriter w(out);
        write_uuid_entry(w, "paper", p->paper);
        // key() returns the buffer just after the colon, so the list lands as that key's value.
        json_append_byte_list(w.key("caret"), p->caret);
        if (p->sel_anchor)
            json_append_byte_list(w.key("sel_anchor"), *p->sel_anchor);
        else
            w.key("sel_anchor") += "null";
        w.close();
        out += '}';
    } else {
        out += "\"None\"";
    }
}

void PeerInfo::serialize_cbor(std::vector<std::uint8_t>& out) const {
    // A map of five. The focus counts as one entry, whatever its own size.
    out.push_back(0xA5);
    cbor_write_id_entry(out, "client_id", client_id);
    cbor_write_text_entry(out, "display_name", display_name);
    cbor_write_text(out, "color");
    // Major 0 is an unsigned integer: a color below 24 takes one byte, and 200 takes two, 18 C8.
    cbor_write_head(out, 0, color);
    cbor_write_text(out, "focus");
    focus.serialize_cbor(out);
    cbor_write_text(out, "active");
    cbor_write_bool(out, active);
}

void PeerInfo::serialize_json(std::string& out) const {
    JsonObjectWriter w(out);
    write_uuid_entry(w, "client_id", client_id);
    write_string_entry(w, "display_name", display_name);
    write_u32_entry(w, "color", color);
    // Focus writes just a value, an object or the text "None", so the key has to be in place
    // before the call.
    focus.serialize_json(w.key("focus"));
    write_bool_entry(w, "active", active);
    w.close();
}

}  // namespace collab
