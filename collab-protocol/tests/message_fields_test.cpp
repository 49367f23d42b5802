// The fields of collaboration messages read from CBOR and JSON fixtures.
#include "collab-protocol/message_fields.h"

#include <gtest/gtest.h>

#include <deque>

#include <nlohmann/json.hpp>

#include "collab-protocol/buffered_records.h"
#include "collab-protocol/doc_op.h"
#include "collab-protocol/presence_read.h"
#include "collab-protocol/server_msg_read.h"
#include "collab-protocol/server_peer.h"

namespace collab {
namespace {

using Bytes = std::vector<uint8_t>;
using NJson = nlohmann::json;

// The view does not own the bytes, so the vector has to outlive the decoder that reads through it.
std::string_view view(const Bytes& b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

// Buffered values as the CBOR decoder gives them.
BufValue cbor_content(const Bytes& bytes) {
    cbor::Decoder d(view(bytes));
    auto v = d.buffer_cbor_item();
    EXPECT_TRUE(v) << v.error().message;
    return v ? from_cbor(*v) : BufValue();
}
// Takes fixtures that a JSON value can express. Forms it cannot express, such as a number as a map
// key or the CBOR undefined value, are passed to the overload above as raw bytes.
BufValue cbor_content(const NJson& j) { return cbor_content(NJson::to_cbor(j)); }

// Buffered values as JSON text gives them.
BufValue json_content(const std::string& text) {
    // The value refers into its text, so the texts are kept for the test.
    static std::deque<std::string> texts;
    ::json::TextReader reader(texts.emplace_back(text));
    // Adding at the end of a deque leaves its earlier strings in place, so values from earlier
    // calls keep valid references. A vector could move the strings as it grows.
    auto v = buffer_json_value(reader);
    EXPECT_TRUE(v) << text;
    return v ? std::move(*v) : BufValue();
}

// Gives "ok" for any success and drops the value, so a test that cares about the value has to
// dereference the result itself.
template <class T>
std::string message_fields_outcome(const platform::Result<T>& r) {
    return r ? "ok" : r.error().message;
}

// Builds a CBOR map of two entries by hand: 0xA2 opens the map, "a" maps to 1, and 0x64 starts the
// four-letter key "kind", whose value is the given raw bytes. For example, {0x0B} gives {"a": 1,
// "kind": 11}. The argument must be exactly one CBOR item, or the map is malformed.
Bytes with_kind(const Bytes& kind_value) {
    Bytes out = {0xA2, 0x61, 'a', 0x01, 0x64, 'k', 'i', 'n', 'd'};
    out.reserve(out.size() + kind_value.size());
    for (uint8_t b : kind_value) out.push_back(b);
    return out;
}

// Runs the first pass over a message and gives the kind's name, or the error message if the pass
// fails. The enumerator's value is the index into the name table, so the table has to stay in the
// order of the enumeration.
std::string server_kind(const Bytes& message) {
    cbor::Decoder d(view(message));
    auto head = read_kind_and_content<ServerMsgKind>(d);
    if (!head) return head.error().message;
    return std::string(variant_names<ServerMsgKind>()[static_cast<size_t>(head->first)]);
}

// The kind may be a text or a byte string and need not be the first entry. The error texts are
// compared whole, so a change in the order of the listed kinds shows up here as well.
TEST(CollabFields, MessageKindFromCbor) {
    // 0x79 announces a text with a two-byte length, here 0x1001, which is 4097. The number of
    // letters added below must match it.
    Bytes long_text = {0x79, 0x10, 0x01};  // a text of 4097 bytes
    long_text.insert(long_text.end(), 4097, 'P');
    const std::string all =
        "expected one of `Snapshot`, `ApplyCells`, `ApplyText`, `Presence`, `PeerJoin`, `PeerLeave`, `Resync`, "
        "`Error`, `VersionList`, `VersionDiff`, `HistoryChanged`, `Pong`";
    // 0xD8 0x20 is a semantic tag in front of the text, and it is skipped. The byte 0xFF is not
    // valid UTF-8 and shows in the message as the replacement character, EF BF BD. Texts of
    // indefinite length and the one of 4097 bytes are refused by type, so their content is not
    // quoted. In the last case the message is itself an array, with the kind as its first item.
    struct Case {
        const char* what;
        Bytes message;
        std::string outcome;
    } cases[] = {
        {"text", NJson::to_cbor({{"a", 1}, {"kind", "Pong"}}), "Pong"},
        {"bytes", with_kind({0x44, 'P', 'o', 'n', 'g'}), "Pong"},
        {"after a semantic tag", with_kind({0xD8, 0x20, 0x64, 'P', 'o', 'n', 'g'}), "Pong"},
        {"lower case", with_kind({0x64, 'p', 'o', 'n', 'g'}), "unknown variant `pong`, " + all},
        {"invalid UTF-8 bytes", with_kind({0x42, 0xFF, 'P'}), "unknown variant `\xEF\xBF\xBDP`, " + all},
        {"a number", with_kind({0x0B}), "invalid type: integer `11`, expected str or bytes"},
        {"an indefinite text", with_kind({0x7F, 0x62, 'P', 'o', 0x62, 'n', 'g', 0xFF}),
         "invalid type: string, expected str or bytes"},
        {"a text of 4097 bytes", with_kind(long_text), "invalid type: string, expected str or bytes"},
        {"an array", NJson::to_cbor(NJson::array({"Pong"})), "Pong"},
    };
    for (const Case& c : cases) EXPECT_EQ(server_kind(c.message), c.outcome) << c.what;

    // The client's messages go through the same first pass.
    const Bytes hello_bytes = NJson::to_cbor({{"kind", "Hello"}, {"protocol", 1}});
    // The decoder reads through a view, so the encoded message is kept in a named variable instead
    // of a temporary that would be gone after this statement.
    cbor::Decoder d(view(hello_bytes));
    auto hello = read_kind_and_content<ClientMsgKind>(d);
    ASSERT_TRUE(hello) << hello.error().message;
    EXPECT_EQ(hello->first, ClientMsgKind::Hello);
    // Entry 0 is the protocol although the message also has a kind: the first pass takes the kind
    // out and leaves only the other fields in the buffered content.
    EXPECT_EQ(*detail::read_u16(from_cbor(hello->second.entries().at(0).second)), 1u);
}

// Covers both ways a tag is read. From JSON text it has to be a name, and errors carry a position;
// from a buffered value it may also be an index, and errors carry none.
TEST(CollabFields, TagValuesFromJsonText) {
    auto kind = [](std::string_view text) -> std::string {
        ::json::TextReader reader(text);
        // Reads the bare tag value with no message around it, so the columns count from the start
        // of the given text.
        auto k = server_msg::variant_from_json(reader);
        return k ? std::string(variant_names<ServerMsgKind>()[static_cast<size_t>(*k)]) : k.error().message;
    };
    EXPECT_EQ(kind(R"("Pong")"), "Pong");
    EXPECT_EQ(kind("11"), "invalid type: integer `11`, expected variant identifier at line 1 column 2");
    EXPECT_EQ(kind("  "), "EOF while parsing a value at line 1 column 2");
    EXPECT_EQ(kind("[]"), "invalid type: sequence, expected variant identifier at line 1 column 1");

    // Whole JSON values: the tag anywhere, the rest buffered.
    ::json::TextReader reply(R"({"seq": 4, "kind": "Resync", "reason": {"SeqGap": null}})");
    // The kind stands between two other fields, so seq is read before the message type is known.
    // The reason is written as a map from its name to null, which has to give the same value as
    // the bare name.
    auto resync = server_msg::deserialize_json(reply);
    ASSERT_TRUE(resync) << resync.error().message;
    EXPECT_EQ(std::get<server_msg::Resync>(*resync).reason, ResyncReason::SeqGap);
    // A journal's operations: the tag a name, anywhere in the object.
    auto op_outcome = [](std::string_view text) -> std::string {
        // The text is wrapped as a journal of one operation, which shifts the columns by one: the
        // lone "5" is reported at column 2. An empty object or array still counts as one element,
        // so front() has something to return on success.
        auto ops = read_op_journal("[" + std::string(text) + "]");
        return ops ? std::string(ops->front().name()) : ops.error().error.message;
    };
    // The array form has no field names: the operation's name comes first and its fields follow in
    // a fixed order.
    EXPECT_EQ(op_outcome(R"(["SortRange", "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0", {"row0":0,"col0":0,"row1":2,"col1":0}, [2, 0, 1]])"),
              "SortRange");
    // In a journal the number 12 is refused, while the buffered reader tested below takes the same
    // number as SortRange.
    EXPECT_EQ(op_outcome(R"({"op": 12, "perm": []})"),
              "invalid type: integer `12`, expected variant identifier at line 1 column 10");
    EXPECT_EQ(op_outcome(R"({"perm": []})"), "missing field `op` at line 1 column 13");
    EXPECT_EQ(op_outcome(R"({"op": "FilterSet", "op": "FilterSet"})"), "duplicate field `op` at line 1 column 25");
    EXPECT_EQ(op_outcome("[]"), "missing field `op` at line 1 column 3");
    EXPECT_EQ(op_outcome("5"), "invalid type: integer `5`, expected internally tagged enum DocOp at line 1 column 2");

    // Inside a buffered message the number picks the operation.
    auto tag = [](BufValue v) { return DocOp::variant_from_buffered(std::move(v)); };
    // The index counts from 0 in the order of the operation names, so 12 is the thirteenth,
    // SortRange. The valid range is 0 to 27. 28 fails as a value out of range, but -1 already
    // fails as the wrong type.
    EXPECT_EQ(*tag(cbor_content(NJson(12))), DocOpKind::SortRange);
    EXPECT_EQ(*tag(cbor_content(NJson("SheetInsert"))), DocOpKind::SheetInsert);
    EXPECT_EQ(*tag(cbor_content(Bytes{0x49, 'F', 'i', 'l', 't', 'e', 'r', 'S', 'e', 't'})), DocOpKind::FilterSet);
    EXPECT_EQ(message_fields_outcome(tag(cbor_content(NJson(28)))), "invalid value: integer `28`, expected variant index 0 <= i < 28");
    EXPECT_EQ(message_fields_outcome(tag(cbor_content(NJson(-1)))), "invalid type: integer `-1`, expected variant identifier");
}

// An enumeration without data is written as its bare name or as a map with one entry from the name
// to an empty value. The three readers tested here share these forms.
TEST(CollabFields, UnitEnumerations) {
    // What counts as empty depends on the source: null from JSON is accepted, null from CBOR is
    // refused as an Option, and an empty map passes as the unit value. An index is accepted only
    // as the key of a map, so {1: {}} gives DataView while a bare 1 fails. A byte string is
    // refused here, although an operation's tag may be one.
    struct Case {
        const char* what;
        BufValue item;
        std::string outcome;
    } cases[] = {
        {"name", cbor_content(NJson("DataView")), "DataView"},
        {"map to an empty map", cbor_content(NJson({{"Grid", NJson::object()}})), "Grid"},
        {"map to null in JSON", json_content(R"({"Grid": null})"), "Grid"},
        {"map to null in CBOR", cbor_content(NJson({{"Grid", nullptr}})), "invalid type: Option value, expected unit"},
        {"map to 1", cbor_content(NJson({{"Grid", 1}})), "invalid type: integer `1`, expected unit"},
        {"empty map", cbor_content(NJson::object()), "invalid value: map, expected map with a single key"},
        {"two entries", json_content(R"({"Grid": null, "DataView": null})"),
         "invalid value: map, expected map with a single key"},
        {"number", cbor_content(NJson(1)), "invalid type: integer `1`, expected string or map"},
        {"bytes", cbor_content(Bytes{0x44, 'G', 'r', 'i', 'd'}), "invalid type: byte array, expected string or map"},
        {"lower case", cbor_content(NJson("grid")), "unknown variant `grid`, expected `Grid` or `DataView`"},
        {"number key", cbor_content(Bytes{0xA1, 0x01, 0xA0}), "DataView"},
    };
    for (const Case& c : cases) {
        // The reader is given a clone, so the entry in the table stays whole.
        auto k = read_sheet_kind(c.item.clone());
        EXPECT_EQ(k ? std::string(variant_names<SheetKind>()[static_cast<size_t>(*k)]) : k.error().message, c.outcome)
            << c.what;
    }
    // The raw bytes are the map {1: {}}, and index 1 is SeqGap. There are three reasons, so the
    // index 3 in the next check is the first one out of range.
    EXPECT_EQ(*deserialize_resync_reason(cbor_content(Bytes{0xA1, 0x01, 0xA0})), ResyncReason::SeqGap);
    EXPECT_EQ(message_fields_outcome(deserialize_resync_reason(cbor_content(Bytes{0xA1, 0x03, 0xA0}))),
              "invalid value: integer `3`, expected variant index 0 <= i < 3");
    // Index 7 is the last valid one of eight, so the key passes and the error comes from the null
    // it maps to. The check with 8 below has an acceptable value and fails on the key.
    EXPECT_EQ(message_fields_outcome(deserialize_error_code(cbor_content(Bytes{0xA1, 0x07, 0xF6}))),
              "invalid type: Option value, expected unit");
    const std::string internal = R"({"Internal": {}})", too_large = R"("TooLarge")";
    EXPECT_EQ(*deserialize_error_code(json_content(internal)), ErrorCode::Internal);
    EXPECT_EQ(*deserialize_error_code(json_content(too_large)), ErrorCode::TooLarge);
    EXPECT_EQ(message_fields_outcome(deserialize_error_code(cbor_content(Bytes{0xA1, 0x08, 0xA0}))),
              "invalid value: integer `8`, expected variant index 0 <= i < 8");
}

// The bytes and the text below are the same id and have to be changed together. The text gives the
// bytes in order, two hex digits each, with no swapping inside the groups.
const Bytes kId = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78, 0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};
const std::string kIdText = "0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0";

// The binary wrapper makes the encoder write a CBOR byte string. A plain vector of bytes would
// become an array of numbers, which the id reader refuses.
NJson id_bytes() { return NJson::binary(std::vector<uint8_t>(kId.begin(), kId.end())); }

// The same id arrives as 16 raw bytes in CBOR and as text in JSON, and both have to give equal
// values. The bytes paired with it are a list of numbers in either format.
TEST(CollabFields, IdsAndPairLists) {
    // The outer array is the list and the inner one a single pair of an id and its bytes.
    auto from_bytes = detail::read_id_bytes_list(cbor_content(NJson::array({NJson::array({id_bytes(), {1, 2, 3}})})));
    auto from_text = detail::read_id_bytes_list(json_content(R"([[")" + kIdText + R"(", [1, 2, 3]]])"));
    ASSERT_TRUE(from_bytes) << from_bytes.error().message;
    ASSERT_TRUE(from_text) << from_text.error().message;
    EXPECT_EQ(*from_bytes, *from_text);
    EXPECT_EQ(from_bytes->at(0).first.bytes, (std::array<uint8_t, 16>{0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                                                       0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0}));
    EXPECT_EQ(from_bytes->at(0).second, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_TRUE(detail::read_id_bytes_list(cbor_content(NJson::array()))->empty());
    // A pair with no bytes is valid and gives an empty vector; it is neither dropped nor refused.
    EXPECT_TRUE(detail::read_id_bytes_list(cbor_content(NJson::array({NJson::array({id_bytes(), NJson::array()})})))->at(0).second.empty());

    // Too many and too few items in a pair are worded differently: three items give "2 elements in
    // sequence", one or none "a tuple of size 2". The second item must be a list, so a byte string
    // is refused there, while for the id 16 numbers are refused and a byte string is right. The
    // position in the malformed text counts from 1: its last character, the g, is at 36.
    struct Case {
        const char* what;
        BufValue item;
        std::string outcome;
    } cases[] = {
        {"three items", cbor_content(NJson::array({NJson::array({id_bytes(), {1}, 7})})),
         "invalid length 3, expected 2 elements in sequence"},
        {"one item", cbor_content(NJson::array({NJson::array({id_bytes()})})),
         "invalid length 1, expected a tuple of size 2"},
        {"no item", cbor_content(NJson::array({NJson::array()})), "invalid length 0, expected a tuple of size 2"},
        {"not a pair", cbor_content(NJson::array({5})), "invalid type: integer `5`, expected a tuple of size 2"},
        {"bytes as a byte string", cbor_content(NJson::array({NJson::array({id_bytes(), NJson::binary({1, 2, 3})})})),
         "invalid type: byte array, expected a sequence"},
        {"a byte of 256", cbor_content(NJson::array({NJson::array({id_bytes(), {1, 256}})})),
         "invalid value: integer `256`, expected u8"},
        {"a byte of 1.5", cbor_content(NJson::array({NJson::array({id_bytes(), {1.5}})})),
         "invalid type: floating point `1.5`, expected u8"},
        {"not a list", cbor_content(NJson::object()), "invalid type: map, expected a sequence"},
        {"15 bytes", cbor_content(NJson::array({NJson::array({NJson::binary(std::vector<uint8_t>(15, 1)), {1}})})),
         "UUID parsing failed: invalid length: expected 16 bytes, found 15"},
        {"16 numbers", cbor_content(NJson::array({NJson::array({NJson::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), {1}})})),
         "invalid type: sequence, expected a formatted UUID string"},
        {"malformed text", json_content(R"([["0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1fg", [1]]])"),
         "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `g` at 36"},
    };
    for (const Case& c : cases) EXPECT_EQ(message_fields_outcome(detail::read_id_bytes_list(c.item.clone())), c.outcome) << c.what;

    // The forms are 36, 32, 38 and 45 characters long, the four lengths the parser names in its
    // error. Hex digits may be in either case.
    const std::string forms[] = {kIdText, "0F1E2D3C4B5A69788796A5B4C3D2E1F0", "{" + kIdText + "}", "urn:uuid:" + kIdText};
    for (const std::string& f : forms) {
        auto id = parse_uuid_text(f);
        ASSERT_TRUE(id) << f;
        EXPECT_EQ(*id, from_bytes->at(0).first) << f;
    }
    // The prefix, unlike the hex digits, is matched by case, so the upper-case form is refused
    // although its length is right.
    EXPECT_FALSE(parse_uuid_text("URN:UUID:" + kIdText));
    EXPECT_EQ(*read_id(cbor_content(id_bytes())), *read_id(json_content('"' + kIdText + '"')));
    EXPECT_EQ(message_fields_outcome(read_id(cbor_content(NJson(5)))), "invalid type: integer `5`, expected a formatted UUID string");
    EXPECT_EQ(*detail::read_byte_seq(cbor_content(NJson::array({0, 255}))), (std::vector<uint8_t>{0, 255}));
    // This is the largest 64-bit unsigned value, which would not survive a detour through a signed
    // integer or a double.
    EXPECT_EQ(*detail::read_u64(cbor_content(NJson(18446744073709551615ull))), 18446744073709551615ull);
    EXPECT_EQ(message_fields_outcome(detail::read_u64(cbor_content(NJson(-1)))), "invalid value: integer `-1`, expected u64");
    EXPECT_EQ(parse_uuid_text("0f1e").message(),
              "UUID parsing failed: invalid length: expected 32, 36, 38 or 45 characters, found 4");
}

// Numbers are checked for type first and then for range: a float is an "invalid type" even when it
// is whole, like 1.0, while an integer outside the range is an "invalid value".
TEST(CollabFields, NumbersAndOptionalTexts) {
    EXPECT_EQ(*read_u32_list(cbor_content(NJson::array({2, 0, 1}))), (std::vector<uint32_t>{2, 0, 1}));
    EXPECT_EQ(*read_u32_list(json_content("[4294967295]")), (std::vector<uint32_t>{4294967295u}));
    // The readers run while the table is being built, because they return different types, and
    // each row keeps only the outcome as text. The limits are tested from both sides: 65535 fits a
    // u16 and 65536 does not.
    struct Case {
        const char* what;
        std::string result;
        std::string outcome;
    } cases[] = {
        {"perm -1", message_fields_outcome(read_u32_list(cbor_content(NJson::array({-1})))), "invalid value: integer `-1`, expected u32"},
        {"perm 2^32", message_fields_outcome(read_u32_list(cbor_content(NJson::array({4294967296ull})))),
         "invalid value: integer `4294967296`, expected u32"},
        {"perm 1.5", message_fields_outcome(read_u32_list(cbor_content(NJson::array({1.5})))),
         "invalid type: floating point `1.5`, expected u32"},
        {"perm text", message_fields_outcome(read_u32_list(json_content(R"(["1"])"))), "invalid type: string \"1\", expected u32"},
        {"protocol 65535", message_fields_outcome(detail::read_u16(cbor_content(NJson(65535)))), "ok"},
        {"protocol 65536", message_fields_outcome(detail::read_u16(cbor_content(NJson(65536)))),
         "invalid value: integer `65536`, expected u16"},
        {"protocol -1", message_fields_outcome(detail::read_u16(cbor_content(NJson(-1)))), "invalid value: integer `-1`, expected u16"},
        {"protocol 1.0", message_fields_outcome(detail::read_u16(cbor_content(NJson(1.0)))),
         "invalid type: floating point `1.0`, expected u16"},
        {"filter 5", message_fields_outcome(read_optional_text(cbor_content(NJson(5)))), "invalid type: integer `5`, expected a string"},
        {"filter bad bytes", message_fields_outcome(read_optional_text(cbor_content(Bytes{0x41, 0xFF}))),
         "invalid value: byte array, expected a string"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.result, c.outcome) << c.what;
    // 0xF6 is null and 0xF7 is undefined in CBOR, and both mean that there is no text. The star
    // takes the optional out of the result, so reading nothing is a success here and not an error.
    EXPECT_EQ(*read_optional_text(cbor_content(Bytes{0xF6})), std::nullopt);
    EXPECT_EQ(*read_optional_text(cbor_content(Bytes{0xF7})), std::nullopt);
    EXPECT_EQ(*read_optional_text(json_content("null")), std::nullopt);
    // A byte string is accepted as text if it is valid UTF-8; the single byte 0xFF in the table
    // above is not.
    EXPECT_EQ(*read_optional_text(cbor_content(Bytes{0x42, 'a', 'b'})), "ab");
    EXPECT_EQ(*read_optional_text(json_content(R"("x > 1")")), "x > 1");
}

TEST(CollabFields, PeerAndPresenceListsFailOnTheirFirstBadElement) {
    // The same object is used as the good element in both lists below, so a failure there can only
    // come from the element beside it.
    const NJson peer = {{"client_id", NJson::binary(std::vector<uint8_t>(16, 7))}, {"display_name", "Ann"}, {"color", 3},
                       {"focus", "None"}, {"active", true}};
    auto peers = PeerInfo::deserialize_list(cbor_content(NJson::array({peer, peer})));
    ASSERT_TRUE(peers) << peers.error().message;
    EXPECT_EQ(peers->at(1).display_name, "Ann");
    // The good peer in front of the bad element does not save the list: the result is the error
    // alone, with no partial list.
    EXPECT_EQ(message_fields_outcome(PeerInfo::deserialize_list(cbor_content(NJson::array({peer, "x"})))),
              "invalid type: string \"x\", expected struct PeerInfo");
    EXPECT_EQ(message_fields_outcome(PeerInfo::deserialize_list(cbor_content(NJson(1)))), "invalid type: integer `1`, expected a sequence");
    // Each text is a list holding one pair of an id and a focus. An absent focus has to be spelled
    // as the name "None", since null is refused.
    const std::string one = R"([[")" + kIdText + R"(", "None"]])", null_focus = R"([[")" + kIdText + R"(", null]])",
                      short_pair = R"([[")" + kIdText + R"("]])";
    auto updates = deserialize_presence_updates(json_content(one));
    ASSERT_TRUE(updates) << updates.error().message;
    EXPECT_EQ(updates->at(0).first, *parse_uuid_text(kIdText));
    EXPECT_EQ(message_fields_outcome(deserialize_presence_updates(json_content(null_focus))),
              "invalid type: null, expected string or map");
    EXPECT_EQ(message_fields_outcome(deserialize_presence_updates(json_content(short_pair))),
              "invalid length 1, expected a tuple of size 2");
}

// Server peers are read straight from JSON text and not from a buffered value, so their errors end
// with a line and column.
TEST(CollabFields, ServerPeerFields) {
    // The first peer is an object: the unknown field "extra" is skipped and the fields left out
    // become empty. The second is an array, where position alone decides, so its fifth item is
    // null to leave the cursor empty and the sixth fills the last field.
    auto peers = read_server_peers(
        R"([{"peer_id":"p","name":"Ann","color":255,"cursor":[4,7],"extra":{}},["q","Bo",3,"Sheet1",null,[1,2]]])");
    ASSERT_TRUE(peers) << peers.error().message;
    EXPECT_EQ(peers->at(0), (ServerPeer{"p", "Ann", 255, std::nullopt, std::pair<uint32_t, uint32_t>{4, 7}, std::nullopt}));
    EXPECT_EQ(peers->at(1), (ServerPeer{"q", "Bo", 3, "Sheet1", std::nullopt, std::pair<uint32_t, uint32_t>{1, 2}}));
    // A number that does not fit is reported at its last character: 256 starts at column 36 and is
    // refused at 38, -1 at 37. A missing field is noticed only at the closing brace, column 27. An
    // object may leave out the optional fields, but the array form needs all six, so three items
    // are refused.
    struct Case {
        std::string text;
        std::string outcome;
    } cases[] = {
        {R"([{"peer_id":"p","name":"A","color":256}])", "invalid value: integer `256`, expected u8 at line 1 column 38"},
        {R"([{"peer_id":"p","name":"A","color":-1}])", "invalid value: integer `-1`, expected u8 at line 1 column 37"},
        {R"([{"peer_id":"p","name":"A","color":3.0}])",
         "invalid type: floating point `3.0`, expected u8 at line 1 column 38"},
        {R"([{"peer_id":"p","name":"A","color":"3"}])", "invalid type: string \"3\", expected u8 at line 1 column 38"},
        {R"([{"peer_id":"p","name":"A","color":1,"cursor":[4]}])",
         "invalid length 1, expected a tuple of size 2 at line 1 column 49"},
        {R"([{"peer_id":"p","name":"A","color":1,"cursor":[4,7,9]}])", "trailing characters at line 1 column 52"},
        {R"([{"peer_id":"p","name":"A","color":1,"cursor":{}}])",
         "invalid type: map, expected a tuple of size 2 at line 1 column 46"},
        {R"([{"peer_id":"p","name":"A","color":1,"cursor":null,"sheet":nul}])", "expected ident at line 1 column 63"},
        {R"([{"peer_id":"p","name":"A"}])", "missing field `color` at line 1 column 27"},
        {R"([["p","A",1]])", "invalid length 3, expected struct ServerPeer with 6 elements at line 1 column 12"},
    };
    for (const Case& c : cases) {
        auto r = read_server_peers(c.text);
        EXPECT_EQ(r ? "ok" : r.error().message, c.outcome) << c.text;
    }
}

}  // namespace
}  // namespace collab
