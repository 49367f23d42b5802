// The second pass over a server message's buffered content: one field
// list per kind, read keyed or positionally, each field by its reader.
// The JSON first pass reads the tag from the text and buffers the rest
// with `buffer_json_value`; the CBOR first pass is the decoder's.
#include "collab-protocol/server_msg_read.h"

#include <array>
#include <string>
#include <utility>

#include "collab-protocol/buffered_records.h"
#include "collab-protocol/identifiers.h"
#include "collab-protocol/message_fields.h"
#include "collab-protocol/presence_read.h"
#include "platform/cbor/content_source.h"

namespace collab {
namespace {

using K = BufValue::Kind;
using platform::Err;
using namespace detail;

// Moves a reader's value into a field, or passes the error on and leaves the field as it was. T
// and U may differ as long as U can be assigned from T. It lets each case below name its reader
// and its target in one line.
template <class T, class U>
ReadResult<void> server_msg_read_store(ReadResult<T> r, U& out) {
    if (!r) return r.error();
    out = std::move(*r);
    return {};
}

// Field positions used as lists of required fields. Taking the first n makes fields 0 to n - 1
// required: first(2) is {0, 1}. Nine is the longest record here, VersionDiffDto, and asking
// first() for more than the array holds is undefined, so a longer record needs a longer array.
constexpr std::array<std::size_t, 9> kAll = {0, 1, 2, 3, 4, 5, 6, 7, 8};

// The order must match the pointer table in read_cell_change, since one index serves both.
constexpr std::array<std::string_view, 4> kCellChangeFields = {"sheet", "a1", "before", "after"};
constexpr std::array<std::string_view, 9> kDiffFields = {
    "cells", "formulas", "styles", "plots", "sheets_added", "sheets_removed", "data_sheets_changed", "summary",
    "cell_changes"};

ReadResult<CellChangeDto> read_cell_change(BufValue v) {
    CellChangeDto c;
    // Since the four fields are all texts, a table of targets replaces a switch: index 2 reads a
    // text into c.before. The pointers refer to the local c, so they are used only while this
    // function runs.
    std::string* fields[] = {&c.sheet, &c.a1, &c.before, &c.after};
    auto r = read_record(v, kCellChangeFields, "struct CellChangeDto", std::span(kAll).first(4),
                         [&](std::size_t i, BufValue x) { return server_msg_read_store(read_text(std::move(x)), *fields[i]); });
    if (!r) return r.error();
    return c;
}

ReadResult<VersionEntry> read_version_entry(BufValue v) {
    VersionEntry entry;
    // Positions 1 and 3, parent and author, are not listed: a map may omit them. The id, the
    // creation time and the message must be there.
    static constexpr std::size_t kRequired[] = {0, 2, 4};
    auto r = read_record(v, ident::kVersionEntryFields, "struct VersionEntry", kRequired,
                         [&](std::size_t i, BufValue x) -> ReadResult<void> {
                             switch (i) {
                                 case 0: return server_msg_read_store(read_u64(std::move(x)), entry.id);
                                 // The target is itself optional, so the whole optional is stored,
                                 // and a parent of 0 stays different from no parent.
                                 case 1: return server_msg_read_store(read_optional<std::uint64_t>(std::move(x), read_u64), entry.parent);
                                 case 2: return server_msg_read_store(read_text(std::move(x)), entry.created_at);
                                 case 3: return server_msg_read_store(read_optional_text(std::move(x)), entry.author);
                                 default: return server_msg_read_store(read_text(std::move(x)), entry.message);
                             }
                         });
    if (!r) return r.error();
    return entry;
}

// The message fields of each kind, in declaration order.
constexpr std::array<std::string_view, 3> kApplyCells = {"seq", "origin", "ops"};
// The positions in these tables are the indexes tested by the callbacks in from_content. They also
// set the order of the elements when a message comes as a sequence, so reordering one changes what
// is accepted.
constexpr std::array<std::string_view, 3> kApplyText = {"paper", "origin", "update"};
constexpr std::array<std::string_view, 1> kPresence = {"updates"};
constexpr std::array<std::string_view, 1> kPeerJoin = {"peer"};
constexpr std::array<std::string_view, 1> kPeerLeave = {"client_id"};
constexpr std::array<std::string_view, 1> kResync = {"reason"};
constexpr std::array<std::string_view, 2> kError = {"code", "message"};
constexpr std::array<std::string_view, 1> kVersionList = {"versions"};
constexpr std::array<std::string_view, 2> kVersionDiff = {"id", "diff"};

// A struct kind's fields: every field required.
template <class Read>
ReadResult<void> read_fields(ServerMsgKind kind, BufValue& content, std::span<const std::string_view> names,
                             Read read) {
    // The kind's name becomes part of the description passed to read_record. It is kept in a local
    // so that the text lives until that call returns.
    const std::string what = "struct variant ServerMsg::" + std::string(wire_name(kind));
    return read_record(content, names, what, std::span(kAll).first(names.size()), read);
}

// Builds a message of type M from its content. M starts with its default values, and the caller's
// callback gets it together with the field index and the value. It is wrapped as a ServerMsg only
// after the whole record has been read, so a failure half-way does not let a partly filled message
// out.
template <class M, class Read>
ReadResult<ServerMsg> server_msg_read_read_kind(ServerMsgKind kind, BufValue& content, std::span<const std::string_view> names,
                                Read read) {
    M m;
    auto r = read_fields(kind, content, names, [&](std::size_t i, BufValue v) { return read(m, i, std::move(v)); });
    if (!r) return r.error();
    return ServerMsg(std::move(m));
}

}  // namespace

// The index of the name in kErrorCodeNames is cast straight to the enum, so that table must list
// the names in the order of the ErrorCode values, starting at 0.
ReadResult<ErrorCode> deserialize_error_code(BufValue v) {
    auto i = read_unit_enum(std::move(v), ident::kErrorCodeNames);
    if (!i) return i.error();
    return static_cast<ErrorCode>(*i);
}

// Reads a whole list although it belongs to the type of one entry. The first entry that fails ends
// the list with its error, and the entries already read are dropped.
ReadResult<std::vector<VersionEntry>> VersionEntry::deserialize(BufValue v) {
    if (v.kind() != K::Seq) return Err(invalid_type(v, "a sequence"));
    std::vector<VersionEntry> out;
    reserve_for(out, v.size());
    for (BufValue& e : v.items()) {
        auto entry = read_version_entry(std::move(e));
        if (!entry) return entry.error();
        out.push_back(std::move(*entry));
    }
    return out;
}

ReadResult<VersionDiffDto> VersionDiffDto::deserialize(BufValue v) {
    VersionDiffDto d;
    // These seven pointers follow the first seven names of kDiffFields. Index 4, for example, is
    // "sheets_added" and writes d.sheets_added; a new count has to go into both places and moves
    // the limits tested below.
    std::uint32_t* counts[] = {&d.cells,        &d.formulas,       &d.styles, &d.plots, &d.sheets_added,
                               &d.sheets_removed, &d.data_sheets_changed};
    auto r = read_record(v, kDiffFields, "struct VersionDiffDto", kAll, [&](std::size_t i, BufValue x) -> ReadResult<void> {
        // Positions 0 to 6 are counts, 7 is the summary, and what remains is 8, the list of cell
        // changes.
        if (i < 7) return server_msg_read_store(read_u32(std::move(x)), *counts[i]);
        if (i == 7) return server_msg_read_store(read_text(std::move(x)), d.summary);
        if (x.kind() != K::Seq) return Err(invalid_type(x, "a sequence"));
        // Starting from an empty list means that running this step again would replace the changes
        // and not append to them.
        d.cell_changes.clear();
        reserve_for(d.cell_changes, x.size());
        for (BufValue& c : x.items()) {
            auto change = read_cell_change(std::move(c));
            if (!change) return change.error();
            d.cell_changes.push_back(std::move(*change));
        }
        return {};
    });
    if (!r) return r.error();
    return d;
}

// Picks the field table and the callback for the kind and builds the message. Both the JSON and
// the CBOR path end here, so the two formats share one set of rules about fields. The content is
// taken by value, and the readers move the parts out of it.
ReadResult<ServerMsg> server_msg::from_content(ServerMsgKind kind, BufValue content) {
    switch (kind) {
        case ServerMsgKind::Snapshot:
            // The case numbers follow kSnapshotFields, whose order has to stay base_seq, base_url,
            // base_expires, text_docs, peers. The last one falls to default, so a sixth field
            // would need a case of its own.
            return server_msg_read_read_kind<Snapshot>(kind, content, ident::kSnapshotFields,
                                       [](Snapshot& m, std::size_t i, BufValue v) -> ReadResult<void> {
                                           switch (i) {
                                               case 0: return server_msg_read_store(read_u64(std::move(v)), m.base_seq);
                                               case 1: return server_msg_read_store(read_text(std::move(v)), m.base_url);
                                               case 2: return server_msg_read_store(read_i64(std::move(v)), m.base_expires);
                                               case 3: return server_msg_read_store(read_id_bytes_list(std::move(v)), m.text_docs);
                                               default: return server_msg_read_store(PeerInfo::deserialize_list(std::move(v)), m.peers);
                                           }
                                       });
        case ServerMsgKind::ApplyCells:
            return server_msg_read_read_kind<ApplyCells>(kind, content, kApplyCells,
                                         [](ApplyCells& m, std::size_t i, BufValue v) -> ReadResult<void> {
                                             switch (i) {
                                                 case 0: return server_msg_read_store(read_u64(std::move(v)), m.seq);
                                                 case 1: return server_msg_read_store(read_id(std::move(v)), m.origin);
                                                 // The operations are read as a whole list. One that
                                                 // cannot be read fails the message, so a caller does
                                                 // not get a shortened ops list.
                                                 default: return server_msg_read_store(DocOp::deserialize_list(std::move(v)), m.ops);
                                             }
                                         });
        case ServerMsgKind::ApplyText:
            return server_msg_read_read_kind<ApplyText>(kind, content, kApplyText,
                                        [](ApplyText& m, std::size_t i, BufValue v) -> ReadResult<void> {
                                            switch (i) {
                                                case 0: return server_msg_read_store(read_id(std::move(v)), m.paper);
                                                case 1: return server_msg_read_store(read_id(std::move(v)), m.origin);
                                                // The update is read as a sequence of byte values,
                                                // matching how both writers send it.
                                                default: return server_msg_read_store(read_byte_seq(std::move(v)), m.update);
                                            }
                                        });
        case ServerMsgKind::Presence:
            // With a single field in the table the only index is 0, so the callback ignores it.
            // The other kinds with one field do the same.
            return server_msg_read_read_kind<Presence>(kind, content, kPresence, [](Presence& m, std::size_t, BufValue v) {
                return server_msg_read_store(deserialize_presence_updates(std::move(v)), m.updates);
            });
        case ServerMsgKind::PeerJoin:
            return server_msg_read_read_kind<PeerJoin>(kind, content, kPeerJoin, [](PeerJoin& m, std::size_t, BufValue v) {
                return server_msg_read_store(PeerInfo::deserialize(std::move(v)), m.peer);
            });
        case ServerMsgKind::PeerLeave:
            return server_msg_read_read_kind<PeerLeave>(kind, content, kPeerLeave, [](PeerLeave& m, std::size_t, BufValue v) {
                return server_msg_read_store(read_id(std::move(v)), m.client_id);
            });
        case ServerMsgKind::Resync:
            return server_msg_read_read_kind<Resync>(kind, content, kResync, [](Resync& m, std::size_t, BufValue v) {
                return server_msg_read_store(deserialize_resync_reason(std::move(v)), m.reason);
            });
        case ServerMsgKind::Error:
            return server_msg_read_read_kind<Error>(kind, content, kError, [](Error& m, std::size_t i, BufValue v) {
                if (i == 0) return server_msg_read_store(deserialize_error_code(std::move(v)), m.code);
                return server_msg_read_store(read_text(std::move(v)), m.message);
            });
        case ServerMsgKind::VersionList:
            return server_msg_read_read_kind<VersionList>(kind, content, kVersionList, [](VersionList& m, std::size_t, BufValue v) {
                return server_msg_read_store(VersionEntry::deserialize(std::move(v)), m.versions);
            });
        case ServerMsgKind::VersionDiff:
            return server_msg_read_read_kind<VersionDiff>(kind, content, kVersionDiff, [](VersionDiff& m, std::size_t i, BufValue v) {
                if (i == 0) return server_msg_read_store(read_u64(std::move(v)), m.id);
                return server_msg_read_store(VersionDiffDto::deserialize(std::move(v)), m.diff);
            });
        // Kinds without fields have no table. Their content still goes through read_unit_variant,
        // and its refusal fails the message.
        case ServerMsgKind::HistoryChanged:
            if (auto r = read_unit_variant(content); !r) return r.error();
            return ServerMsg(HistoryChanged{});
        case ServerMsgKind::Pong:
            if (auto r = read_unit_variant(content); !r) return r.error();
            return ServerMsg(Pong{});
    }
    // Reached only when kind holds a number that is not one of the enumerators handled above, as a
    // cast can produce. The switch has no default, which lets a compiler warn when a new kind
    // lacks a case.
    return Err(std::string("unknown ServerMsg kind"));
}

// Reads the tag directly from the text. The index found in variant_names is cast to the enum, so
// the names must be in the order of the ServerMsgKind values.
json::ParseResult<ServerMsgKind> server_msg::variant_from_json(json::TextReader& in) {
    auto i = cbor::read_variant_name_json(in, variant_names<ServerMsgKind>());
    if (!i) return i.error();
    return static_cast<ServerMsgKind>(*i);
}

// Reads one message from an object with a "kind" entry or from an array whose first element is the
// kind. The fields are buffered first and interpreted only at the end, because in an object the
// kind may come after them: {"seq": 7, "kind": ...} has to hold 7 until it is known which reader
// wants it. The reader is left just after the message, so a caller can go on with the next array
// element.
json::ParseResult<ServerMsg> server_msg::deserialize_json(json::TextReader& in) {
    // Looks at the next character without taking it, so that the branch chosen below can still
    // read the value from its start.
    auto c = in.peek();
    if (!c) return in.peek_error(json::reason::kEofValue);
    std::optional<ServerMsgKind> kind;
    std::vector<BufValue> nodes;
    std::string scratch;
    BufValue content;
    if (*c == '{') {
        if (auto r = in.begin_object(); !r) return r.error();
        while (true) {
            std::string_view key;
            bool escaped = false;
            auto more = in.next_key_view(scratch, key, escaped);
            if (!more) return more.error();
            if (!*more) break;
            if (key == "kind") {
                // A second "kind" is an error even if it repeats the first value, so the tag
                // cannot change half-way through.
                if (kind) return in.error(duplicate_field("kind"));
                if (auto r = in.object_colon(); !r) return r.error();
                auto k = variant_from_json(in);
                if (!k) return k.error();
                kind = *k;
                // The tag is not added to nodes, so the content holds just the message's own
                // fields.
                continue;
            }
            // An escaped key was decoded into scratch, which the next key may overwrite, so it is
            // copied. A plain key can be kept as a view of the input text, which has to outlive
            // the content.
            BufValue k = escaped ? BufValue::text(std::string(key)) : BufValue::text_ref(key);
            if (auto r = in.object_colon(); !r) return r.error();
            auto v = buffer_json_value(in);
            if (!v) return v.error().error;
            // Key and value go in side by side, so nodes always holds complete pairs when map_of
            // receives it: two fields make four nodes.
            nodes.push_back(std::move(k));
            nodes.push_back(std::move(*v));
        }
        if (auto r = in.end_object(); !r) return r.error();
        // Can be decided only after the closing brace, since the tag may be the last entry.
        if (!kind) return in.error(missing_field("kind"));
        content = BufValue::map_of(nodes);
    } else if (*c == '[') {
        if (auto r = in.begin_array(); !r) return r.error();
        auto first = in.next_element();
        if (!first) return first.error();
        // An empty array has no element to serve as the tag. It is closed first, so that broken
        // syntax is reported ahead of the missing kind.
        if (!*first) {
            if (auto r = in.end_array(); !r) return r.error();
            return in.error(missing_field("kind"));
        }
        // In the array form the tag must come first. The elements after it become the fields by
        // position: a tag followed by an id and a text gives a content sequence of two.
        auto k = variant_from_json(in);
        if (!k) return k.error();
        kind = *k;
        while (true) {
            auto more = in.next_element();
            if (!more) return more.error();
            if (!*more) break;
            auto v = buffer_json_value(in);
            if (!v) return v.error().error;
            nodes.push_back(std::move(*v));
        }
        if (auto r = in.end_array(); !r) return r.error();
        content = BufValue::seq_of(nodes);
    } else {
        // The value is read completely even though it cannot be a message: a syntax fault in it
        // then takes precedence, and the type error can describe what was found.
        auto v = buffer_json_value(in);
        if (!v) return v.error().error;
        return in.error(invalid_type(*v, "internally tagged enum ServerMsg"));
    }
    // Both branches that reach this point have set kind, so it can be dereferenced. A fault found
    // here carries only a text; in.error turns it into a parse error after the message has already
    // been read to its end.
    auto msg = from_content(*kind, std::move(content));
    if (!msg) return in.error(msg.error().message);
    return std::move(*msg);
}

// Reads the body of an operations reply, which must be one JSON array of messages. The messages
// are collected in the order of the array, and a fault in one of them fails the whole reply, so
// the caller does not receive the part read before it.
json::ParseResult<std::vector<ServerMsg>> read_ops_poll_reply(std::string_view body) {
    // 127 levels: the reader refuses the level that would use up its
    // allowance of 128.
    json::TextReader in(body, json::ReadOptions{127});
    auto c = in.peek();
    if (!c) return in.peek_error(json::reason::kEofValue);
    // Another kind of value is still read to its end, so that malformed JSON is reported as such
    // and only a well-formed value gets the type error.
    if (*c != '[') {
        auto v = buffer_json_value(in);
        if (!v) return v.error().error;
        return in.error(invalid_type(*v, "a sequence"));
    }
    if (auto r = in.begin_array(); !r) return r.error();
    std::vector<ServerMsg> out;
    while (true) {
        auto more = in.next_element();
        if (!more) return more.error();
        if (!*more) break;
        auto msg = server_msg::deserialize_json(in);
        if (!msg) return msg.error();
        out.push_back(std::move(*msg));
    }
    if (auto r = in.end_array(); !r) return r.error();
    // The list is handed out only once finish has accepted the end of the body; the closing
    // bracket alone is not enough.
    if (auto r = in.finish(); !r) return r.error();
    return out;
}

// The CBOR counterpart of deserialize_json: the decoder splits the item into a kind and its
// content, and from_content does the rest. Its failures carry only a text, so they are wrapped as
// semantic errors, while faults from the decoder itself are returned unchanged.
cbor::DecodeResult<ServerMsg> decode_server_msg(cbor::Decoder& in) {
    auto head = read_kind_and_content<ServerMsgKind>(in);
    if (!head) return head.error();
    // The content stays alive until the message owns its copies.
    auto msg = server_msg::from_content(head->first, detail::view_cbor(head->second));
    if (!msg) return cbor::DecodeError::semantic(msg.error().message);
    // The result type differs from that of msg, so the move has to be written out; returning *msg
    // plainly would copy the message.
    return std::move(*msg);
}

}  // namespace collab
