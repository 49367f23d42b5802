// The entry writers of collaboration records, one per field kind, in two
// encodings: compact JSON (the offline journal, the HTTP channel) and CBOR
// (the websocket). Each appends one key and its value to an open object or
// map straight into the caller's buffer; none builds a tree, allocates
// beyond the buffer's growth, or can fail. The value entries (`put_*`) do
// the same for an operation held as a JSON value (`DocOp::to_value`), the
// form the edit sender posts.
//
// JSON text: `"` and `\` escaped, 08 09 0A 0C 0D as \b \t \n \f \r, other
// bytes below 0x20 as \u00xx (lower-case hex), every other byte unchanged.
// A 32-bit float takes the fewest digits that read back to it: plain for a
// decimal exponent from -6 to 12 (100.0, 0.000001), else with a signed
// exponent (1e+20, 1e-7); zero is 0.0 or -0.0. A NaN is written as 0.0 and
// an infinity as ±3.4028235e+38 (the largest float), so every text reads
// back where a number is expected.
//
// JSON value: every entry appended at the end of the object, so the value
// prints its keys in the order of the text form. A 32-bit float is widened
// to 64 bits (0.1f prints as 0.10000000149011612) and a NaN or infinity is
// null, which the server refuses where it reads a width or height: the
// senders drop such a resize before building it.
//
// CBOR: definite lengths, the shortest head for every argument, ids as
// 16-byte strings, floats widened to 64 bits and written in the shortest of
// half, single and double precision that gives the same value back.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/message_fields.h"
#include "collab-protocol/message_set.h"
#include "collab-protocol/version_records.h"
#include "platform/json/value.h"

namespace collab {

// --- JSON --------------------------------------------------------------------

// An array being written: "[" at construction; each element is preceded by
// "," unless it is the first; `close` appends "]".
class JsonArrayWriter {
public:
    explicit JsonArrayWriter(std::string& out) : out_(out) { out_ += '['; }
    // Before an element: the separator unless it is the first.
    std::string& next() {
        if (has_element_) out_ += ',';
        has_element_ = true;
        return out_;
    }
    void close() { out_ += ']'; }
    std::string& out() { return out_; }

private:
    std::string& out_;
    bool has_element_ = false;
};

// An object being written: "{" at construction, "}" at `close`.
class JsonObjectWriter {
public:
    explicit JsonObjectWriter(std::string& out) : out_(out) { out_ += '{'; }
    // The key of the next entry, after "," unless it is the first; the
    // caller appends the value.
    std::string& key(std::string_view k);
    void close() { out_ += '}'; }
    std::string& out() { return out_; }

private:
    std::string& out_;
    bool has_entry_ = false;
};

void json_append_string(std::string& out, std::string_view s);
void json_append_u32(std::string& out, std::uint32_t v);
void json_append_u64(std::string& out, std::uint64_t v);
// The shortest text of a finite float; a NaN as 0.0, ±∞ as ±3.4028235e+38.
void json_append_f32(std::string& out, float v);
void json_append_id(std::string& out, const Uuid& id);

void write_u32_entry(JsonObjectWriter& w, std::string_view key, std::uint32_t v);
void write_uuid_entry(JsonObjectWriter& w, std::string_view key, const Uuid& id);
void write_string_entry(JsonObjectWriter& w, std::string_view key, std::string_view text);
void write_optional_text_entry(JsonObjectWriter& w, std::string_view key, const std::optional<std::string>& text);
void write_bool_entry(JsonObjectWriter& w, std::string_view key, bool v);
void write_f32_entry(JsonObjectWriter& w, std::string_view key, float v);
void write_range_entry(JsonObjectWriter& w, const CellRange& range);
void write_style_patch_entry(JsonObjectWriter& w, std::string_view patch);
void write_rule_entry(JsonObjectWriter& w, const std::optional<std::string>& rule);
void write_filter_entry(JsonObjectWriter& w, const std::optional<std::string>& filter);
void write_perm_entry(JsonObjectWriter& w, const std::vector<std::uint32_t>& perm);
void write_after_entry(JsonObjectWriter& w, const std::optional<Uuid>& after);
void write_sheet_kind_entry(JsonObjectWriter& w, SheetKind kind);
void write_color_entry(JsonObjectWriter& w, const std::optional<std::uint32_t>& color);
// The content of a resource: an array of the byte values.
void write_byte_array_entry(JsonObjectWriter& w, std::string_view key, std::string_view bytes);

// --- JSON value --------------------------------------------------------------

// "op": the operation's tag, as in the text form.
void put_op_entry(json::Object& o, std::string_view op_name);
void put_uuid_entry(json::Object& o, std::string_view key, const Uuid& id);
void put_u32_entry(json::Object& o, std::string_view key, std::uint32_t v);
// The float widened to 64 bits; null for a NaN or an infinity.
void put_f32_entry(json::Object& o, std::string_view key, float v);
void put_optional_text_entry(json::Object& o, std::string_view key, const std::optional<std::string>& text);
void put_after_entry(json::Object& o, const std::optional<Uuid>& after);
// The other field kinds of the operations, in the forms of the text entries.
void put_text_entry(json::Object& o, std::string_view key, std::string_view text);
void put_bool_entry(json::Object& o, std::string_view key, bool v);
void put_range_entry(json::Object& o, const CellRange& range);
void put_perm_entry(json::Object& o, const std::vector<std::uint32_t>& perm);
void put_sheet_kind_entry(json::Object& o, SheetKind kind);
void put_color_entry(json::Object& o, const std::optional<std::uint32_t>& color);
void put_byte_array_entry(json::Object& o, std::string_view key, std::string_view bytes);

// --- CBOR --------------------------------------------------------------------

using CborOut = std::vector<std::uint8_t>;

// A head of `major` (0 to 7) with its argument in the shortest form.
void cbor_write_head(CborOut& out, std::uint8_t major, std::uint64_t arg);
void cbor_write_text(CborOut& out, std::string_view text);
// A byte sequence as an array of byte values (0-23 in one byte, others as
// 18 and the byte), written in one pass.
void cbor_write_byte_list(CborOut& out, const std::vector<std::uint8_t>& bytes);
void cbor_write_f32(CborOut& out, float v);

void cbor_write_id_entry(CborOut& out, std::string_view key, const Uuid& id);
void cbor_write_u32_entry(CborOut& out, std::string_view key, std::uint32_t v);
void cbor_write_text_entry(CborOut& out, std::string_view key, std::string_view text);
void cbor_write_opt_text_entry(CborOut& out, std::string_view key, const std::optional<std::string>& text);
void cbor_write_f32_entry(CborOut& out, std::string_view key, float v);
// Pairs of an id and a byte payload carried as an array of integers.
void cbor_write_id_bytes_list_entry(CborOut& out, std::string_view key,
                                    const std::vector<std::pair<Uuid, std::vector<std::uint8_t>>>& list);
void cbor_write_range_entry(CborOut& out, const CellRange& range);
void cbor_write_after_entry(CborOut& out, const std::optional<Uuid>& after);
void cbor_write_color_entry(CborOut& out, const std::optional<std::uint32_t>& color);
void cbor_write_bytes_entry(CborOut& out, std::string_view bytes);
void cbor_write_sheet_kind_entry(CborOut& out, SheetKind kind);
void cbor_write_merged_entry(CborOut& out, bool merged);
void cbor_write_rule_entry(CborOut& out, const std::optional<std::string>& rule);
void cbor_write_style_patch_entry(CborOut& out, std::string_view patch);
void cbor_write_filter_entry(CborOut& out, const std::optional<std::string>& filter);
void cbor_write_perm_entry(CborOut& out, const std::vector<std::uint32_t>& perm);
void cbor_write_opt_u32_pair_entry(CborOut& out, std::string_view key,
                                   const std::optional<std::pair<std::uint32_t, std::uint32_t>>& pair);

}  // namespace collab
