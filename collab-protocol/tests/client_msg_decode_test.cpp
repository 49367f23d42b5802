// Client frames read the way the server reads each binary websocket
// message: the bytes of one frame in, a message or the text of its first
// fault out.
#include "collab-protocol/client_msg_decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/tests/cbor_build.h"

namespace collab {
namespace {

using namespace collab::testing::cbor_build;

// Checks the client message decoder against hand-built CBOR frames, many of them malformed or in
// unusual forms. Each frame goes through the one decode call here, and a table row reduces the
// result to a short text, either the kind that was read or the fault's message. Several tests then
// look at decoded values, since that text says nothing about the fields. Operations are wrapped in
// a CellEdit first and judged by their own name. The frame builders take parts that are already
// encoded, so a row can put a wrong type into one field and keep the rest valid.
DecodeResult<ClientMsg> client_msg_decode_decode(const Bytes& frame) {
    // The span only views the frame, so the bytes must live until decoding returns. Callers pass
    // temporaries and read the message afterwards, which works only if the message owns its data.
    cbor::Decoder reader(std::span<const uint8_t>(frame.data(), frame.size()));
    return decode_client_msg(reader);
}

// "ok Kind" or the fault's text.
std::string client_msg_decode_outcome(const Bytes& frame) {
    auto r = client_msg_decode_decode(frame);
    if (!r) return r.error().message;
    // A success keeps just the kind's wire name, so a row that expects "ok Ack" does not prove the
    // value of up_to; that needs a separate check on the decoded message.
    return "ok " + std::string(wire_name(kind_of(*r)));
}

// One table row: a label printed when the row fails, the encoded input and the expected text.
// HelloFields gives an empty outcome a special meaning, while run() would compare it literally.
struct Case {
    const char* what;
    Bytes frame;
    std::string outcome;
};

// EXPECT_EQ is not fatal, so the remaining rows still run after one fails, and the label tells
// which row it was.
void run(std::span<const Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(client_msg_decode_outcome(c.frame), c.outcome) << c.what;
}

// Tail of the unknown-variant message. The comparison is exact, so adding, renaming or reordering
// a kind in the decoder means changing this text too.
const std::string kAllKinds =
    "one of `Hello`, `CellEdit`, `TextEdit`, `Presence`, `Active`, `Ack`, `Checkpoint`, `ListVersions`, "
    "`GetVersionDiff`, `RestoreVersion`, `Ping`";

// Encodes depth one-element arrays around the integer 0: 0x81 opens such an array and 0x00 is the
// innermost item. Depth 2 gives the bytes 81 81 00, and depth 0 the bare integer.
Bytes nested_arrays(size_t depth) {
    Bytes out;
    for (size_t i = 0; i < depth; ++i) out.push_back(0x81);
    out.push_back(0x00);
    return out;
}

// The kind decides how the other entries are read, yet it may stand anywhere in the map, so
// entries before it have to be held until it is known. In an array the first element is the kind
// and the rest are fields by position.
TEST(ClientFrame, FirstPassFindsTheKind) {
    // Key 0 does not name the kind, although it names the first field once the kind is known. A
    // tag is refused around the frame and around a field value, even one that Ping ignores, but is
    // accepted in front of the kind's value. The bignum is refused although its value, 5, would
    // fit 64 bits. A kind of 4097 bytes gets a message without the text, whereas the short `ping`
    // is quoted back.
    const Case cases[] = {
        {"kind last", cat({map(2), t("up_to"), u(5), t("kind"), t("Ack")}), "ok Ack"},
        {"kind as a byte-string key", cat({map(1), b("kind"), t("Ping")}), "ok Ping"},
        {"kind value as bytes", cat({map(1), t("kind"), b("Ping")}), "ok Ping"},
        {"two kinds", cat({map(2), t("kind"), t("Ping"), t("kind"), t("Ping")}), "duplicate field `kind`"},
        {"no kind", cat({map(1), t("up_to"), u(5)}), "missing field `kind`"},
        {"an empty array", arr(0), "missing field `kind`"},
        {"an empty indefinite array", cat({kIndefArr, kBreak}), "missing field `kind`"},
        {"kind under key 0", cat({map(1), u(0), t("Ping")}), "missing field `kind`"},
        {"[Ping]", cat({arr(1), t("Ping")}), "ok Ping"},
        {"[Ack, 5]", cat({arr(2), t("Ack"), u(5)}), "ok Ack"},
        {"a top-level text", t("Ping"), "invalid type: string \"Ping\", expected internally tagged enum ClientMsg"},
        {"a top-level integer", u(10), "invalid type: integer `10`, expected internally tagged enum ClientMsg"},
        {"a top-level null", kNull, "invalid type: Option value, expected internally tagged enum ClientMsg"},
        {"a top-level byte string", b("Ping"), "invalid type: byte array, expected internally tagged enum ClientMsg"},
        {"a top-level tagged map", cat({{0xD8, 0x20}, map(1), t("kind"), t("Ping")}),
         "invalid type: enum, expected internally tagged enum ClientMsg"},
        {"self-described frame", cat({{0xD9, 0xD9, 0xF7}, map(1), t("kind"), t("Ping")}),
         "invalid type: enum, expected internally tagged enum ClientMsg"},
        {"ping in lower case", cat({map(1), t("kind"), t("ping")}), "unknown variant `ping`, expected " + kAllKinds},
        {"the integer 10", cat({map(1), t("kind"), u(10)}), "invalid type: integer `10`, expected str or bytes"},
        {"kind behind tag 32", cat({map(1), t("kind"), {0xD8, 0x20}, t("Ping")}), "ok Ping"},
        {"a tag inside a field", cat({map(2), t("kind"), t("Ping"), t("x"), {0xC1}, u(0)}),
         "untagged and internally tagged enums do not support enum input"},
        {"a bignum that fits 64 bits", cat({map(2), t("kind"), t("Ack"), t("up_to"), {0xC2}, b("\x05")}),
         "invalid type: integer of 128 bits, expected a 64-bit integer"},
        {"a kind of 4097 bytes", cat({map(1), t("kind"), t(std::string(4097, 'P'))}),
         "invalid type: string, expected str or bytes"},
    };
    run(cases);
}

// CBOR lets maps, arrays and strings leave their length open and end with a break byte, 0xFF.
// Containers and keys may take this form here, but the value of `kind` must be one definite
// string.
TEST(ClientFrame, IndefiniteLengthsAtEveryLevel) {
    // 0x7F opens a text of open length, 0x62 and 0x63 are the heads of chunks of two and three
    // bytes, and 0xFF closes it, so the pieces join to "kind" here and "Hello" below.
    const Bytes kind_in_chunks = {0x7F, 0x62, 'k', 'i', 0x62, 'n', 'd', 0xFF};
    const Bytes hello_in_chunks = {0x7F, 0x63, 'H', 'e', 'l', 0x62, 'l', 'o', 0xFF};
    // The ordinary Hello is the counterpart to the chunked one: it gets past the kind and fails
    // only on a field left out. The CellEdit row needs four breaks, closing in turn the id's byte
    // string, the operation, the ops array and the frame. In the last row the map head is byte 0,
    // "kind" bytes 1 to 5, "Ping" 6 to 10, "x" 11 and 12, and 0x7F byte 13, so offset 14 is the
    // byte-string chunk inside the text.
    const Case cases[] = {
        {"indefinite map", cat({kIndefMap, t("kind"), t("Ack"), t("up_to"), u(5), kBreak}), "ok Ack"},
        {"indefinite array", cat({kIndefArr, t("Ack"), u(5), kBreak}), "ok Ack"},
        {"kind as a two-chunk key", cat({map(1), kind_in_chunks, t("Ping")}), "ok Ping"},
        {"Hello as a two-chunk value", cat({map(1), t("kind"), hello_in_chunks}),
         "invalid type: string, expected str or bytes"},
        {"Hello as an ordinary text", cat({map(3), t("kind"), t("Hello"), t("protocol"), u(1), t("doc_id"), kId}),
         "missing field `text_state_vectors`"},
        {"indefinite values inside a CellEdit",
         cat({kIndefMap, t("kind"), t("CellEdit"), t("ops"), kIndefArr, kIndefMap, t("op"), t("SheetRemove"),
              t("sheet"), {0x5F}, b(kIdBytes.substr(0, 8)), b(kIdBytes.substr(8)), kBreak, kBreak, kBreak, kBreak}),
         "ok CellEdit"},
        {"a chunk of another type", cat({map(2), t("kind"), t("Ping"), t("x"), {0x7F, 0x41, 'a', 0xFF}}),
         "a chunk of another type in an indefinite string at offset 14"},
    };
    run(cases);
}

// Ping has no field `x`, but the value is still walked, so nesting counts against the limit even
// in data that no field uses.
TEST(ClientFrame, NestingAllowance) {
    // The top-level map is the first of 256 levels.
    auto ping_with = [](size_t depth) { return cat({map(2), t("kind"), t("Ping"), t("x"), nested_arrays(depth)}); };
    // One map plus 255 arrays makes 256 levels, the most that is accepted; one more array fails.
    EXPECT_EQ(client_msg_decode_outcome(ping_with(255)), "ok Ping");
    EXPECT_EQ(client_msg_decode_outcome(ping_with(256)), "recursion limit exceeded");
    // The limit has its own error kind, so a caller can tell it from a syntax fault without
    // comparing text.
    EXPECT_EQ(client_msg_decode_decode(ping_with(256)).error().kind, DecodeError::Kind::RecursionLimit);
    // The same depth in the positional form counts alike.
    auto array_ping = [](size_t depth) {
        // One array around depth - 1 more gives depth arrays in total, so the limit falls at the
        // same numbers as above. The depth must be at least 1, because the unsigned subtraction
        // would wrap at 0.
        return cat({map(2), t("kind"), t("Ping"), t("x"), cat({arr(1), nested_arrays(depth - 1)})});
    };
    EXPECT_EQ(client_msg_decode_outcome(array_ping(255)), "ok Ping");
    EXPECT_EQ(client_msg_decode_outcome(array_ping(256)), "recursion limit exceeded");
}

// Integers keep their value whatever width they were written in, while floats are not turned into
// integers. A value that Ping ignores must still be well formed and in the range the decoder can
// hold.
TEST(ClientFrame, NumbersAndMalformedInput) {
    // 0x1B announces an eight-byte unsigned argument, so the number 1 takes nine bytes instead of
    // one. The shortest form is not required.
    const Bytes one_wide = {0x1B, 0, 0, 0, 0, 0, 0, 0, 1};
    // A CBOR negative integer stores n for the value -1 - n. With n = 2^63 - 1 this is -2^63, the
    // smallest int64_t; n = 2^63 in the next constant lands one below it.
    const Bytes min_i64 = {0x3B, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    const Bytes below_i64 = {0x3B, 0x80, 0, 0, 0, 0, 0, 0, 0};
    const Bytes ack = cat({map(2), t("kind"), t("Ack"), t("up_to"), u(5)});
    // In the UTF-8 row the map head and two five-byte texts fill bytes 0 to 10, so offset 11 is
    // the head of the bad key, not the bad byte itself. The cut row drops the last three of 17
    // bytes and so ends after "up_". The row with trailing bytes succeeds because reading stops
    // after the first complete item, and what follows is not looked at, not even a stray break.
    const Case cases[] = {
        {"half float 1.0", cat({map(2), t("kind"), t("Ack"), t("up_to"), {0xF9, 0x3C, 0x00}}),
         "invalid type: floating point `1.0`, expected u64"},
        {"1 with an 8-byte argument", cat({map(2), t("kind"), t("Ack"), t("up_to"), one_wide}), "ok Ack"},
        {"-2^63 buffers", cat({map(2), t("kind"), t("Ping"), t("x"), min_i64}), "ok Ping"},
        {"-2^63 as up_to", cat({map(2), t("kind"), t("Ack"), t("up_to"), min_i64}),
         "invalid value: integer `-9223372036854775808`, expected u64"},
        {"-2^63-1", cat({map(2), t("kind"), t("Ping"), t("x"), below_i64}),
         "invalid type: integer `-9223372036854775809`, expected i64"},
        {"simple value 16", cat({map(2), t("kind"), t("Ping"), t("x"), {0xF0}}),
         "invalid type: simple, expected known simple value"},
        {"a break where an item is due", cat({map(2), t("kind"), t("Ping"), t("x"), kBreak}),
         "invalid type: break, expected non-break"},
        {"a text key with invalid UTF-8", cat({map(2), t("kind"), t("Ping"), {0x62, 0xFF, 0xFE}, u(1)}),
         "invalid UTF-8 at offset 11"},
        {"an empty payload", {}, "EOF while parsing a value"},
        {"cut inside an item", Bytes(ack.begin(), ack.end() - 3), "EOF while parsing a value"},
        {"trailing bytes", cat({ack, {0xFF, 0x00, 0x1C}}), "ok Ack"},
    };
    run(cases);
    // The outcome text leaves out the error's kind, so it is checked directly: bad UTF-8 is a
    // syntax fault, while an empty frame further down is an end of input.
    EXPECT_EQ(client_msg_decode_decode({0x62, 0xFF, 0xFE}).error().kind, DecodeError::Kind::Syntax);
    // Shows that the nine-byte encoding was read as 1, not just that it was accepted.
    EXPECT_EQ(std::get<client_msg::Ack>(*client_msg_decode_decode(cat({map(2), t("kind"), t("Ack"), t("up_to"), one_wide}))).up_to, 1u);
    EXPECT_EQ(client_msg_decode_decode({}).error().kind, DecodeError::Kind::Eof);
}

// A Hello without resume_seq, which a map may leave out. Each parameter is an encoded item, so a
// test can pass another CBOR type for one field while the others stay valid.
Bytes hello(const Bytes& doc_id, const Bytes& vectors = arr(0), const Bytes& protocol = u(1)) {
    return cat({map(4), t("kind"), t("Hello"), t("protocol"), protocol, t("doc_id"), doc_id, t("text_state_vectors"),
                vectors});
}

// An id may be 16 raw bytes or a text with hyphens, without them, in braces or behind a lower-case
// urn prefix, but not an array of integers. Field names are case-sensitive, so `Protocol` is
// skipped and the real field counts as missing.
TEST(ClientFrame, HelloFields) {
    // Each vector entry is an exact pair of an id and an integer array, and a byte string does not
    // stand in for that array. By position nothing can be left out: three fields after Hello are
    // too few, and a null has to hold the place of resume_seq. The lengths in these messages do
    // not count the kind, so an array of 6 reports 5. The protocol stops at 65535, the largest
    // u16.
    const Case cases[] = {
        {"hyphenated id", hello(t("00010203-0405-0607-0809-0a0b0c0d0e0f")), "ok Hello"},
        {"simple id in capitals", hello(t("000102030405060708090A0B0C0D0E0F")), "ok Hello"},
        {"braced id", hello(t("{00010203-0405-0607-0809-0a0b0c0d0e0f}")), "ok Hello"},
        {"urn id", hello(t("urn:uuid:00010203-0405-0607-0809-0a0b0c0d0e0f")), "ok Hello"},
        {"16 bytes", hello(kId), "ok Hello"},
        {"URN in capitals", hello(t("URN:UUID:00010203-0405-0607-0809-0a0b0c0d0e0f")), ""},
        {"15 bytes", hello(b(kIdBytes.substr(0, 15))), "UUID parsing failed: invalid length: expected 16 bytes, found 15"},
        {"16 integers", hello(cat({arr(16), u(0), u(1), u(2), u(3), u(4), u(5), u(6), u(7), u(8), u(9), u(10), u(11),
                                   u(12), u(13), u(14), u(15)})),
         "invalid type: sequence, expected a formatted UUID string"},
        {"vectors [id, [1,2,3]]", hello(kId, cat({arr(1), arr(2), kId, arr(3), u(1), u(2), u(3)})), "ok Hello"},
        {"vectors [id, h'010203']", hello(kId, cat({arr(1), arr(2), kId, b("\x01\x02\x03")})),
         "invalid type: byte array, expected a sequence"},
        {"vectors [id]", hello(kId, cat({arr(1), arr(1), kId})), "invalid length 1, expected a tuple of size 2"},
        {"vectors [id, [1], 7]", hello(kId, cat({arr(1), arr(3), kId, arr(1), u(1), u(7)})),
         "invalid length 3, expected 2 elements in sequence"},
        {"protocol 65535", hello(kId, arr(0), u(65535)), "ok Hello"},
        {"protocol 65536", hello(kId, arr(0), u(65536)), "invalid value: integer `65536`, expected u16"},
        {"protocol -1", hello(kId, arr(0), neg(0)), "invalid value: integer `-1`, expected u16"},
        {"protocol 1.0", hello(kId, arr(0), {0xF9, 0x3C, 0x00}), "invalid type: floating point `1.0`, expected u16"},
        {"Protocol in capitals is no field",
         cat({map(3), t("kind"), t("Hello"), t("Protocol"), u(1), t("doc_id"), kId, t("text_state_vectors"), arr(0)}),
         "missing field `protocol`"},
        {"without resume_seq", hello(kId), "ok Hello"},
        {"three elements", cat({arr(4), t("Hello"), u(1), kId, u(3)}),
         "invalid length 3, expected struct variant ClientMsg::Hello with 4 elements"},
        {"four elements, the third null", cat({arr(5), t("Hello"), u(1), kId, kNull, arr(0)}), "ok Hello"},
        {"five elements", cat({arr(6), t("Hello"), u(1), kId, kNull, arr(0), u(0)}),
         "invalid length 5, expected 4 elements in sequence"},
    };
    for (const Case& c : cases) {
        // An empty outcome asks only for the common prefix, so the detailed wording for that id is
        // not fixed by the test. The exact comparison has to be skipped, since it would fail
        // against an empty string.
        if (c.outcome.empty()) {
            EXPECT_TRUE(client_msg_decode_outcome(c.frame).starts_with("UUID parsing failed: ")) << c.what << ": " << client_msg_decode_outcome(c.frame);
            continue;
        }
        EXPECT_EQ(client_msg_decode_outcome(c.frame), c.outcome) << c.what;
        // The accepted id forms all spell the same 16 bytes, so each must decode to id(). Testing
        // r first keeps a row that unexpectedly fails from being dereferenced.
        if (auto r = client_msg_decode_decode(c.frame); r && c.outcome == "ok Hello")
            EXPECT_EQ(std::get<client_msg::Hello>(*r).doc_id, id()) << c.what;
    }
    // Mixes the ways to name a field in one map, with `kind` in the middle: plain text, the byte
    // string "doc_id", and the integer 0 for the first field, which sets protocol to 2.
    auto full = client_msg_decode_decode(cat({map(5), t("text_state_vectors"), cat({arr(1), arr(2), kId, arr(2), u(1), u(255)}),
                            t("resume_seq"), u(9), t("kind"), t("Hello"), u(0), u(2), b("doc_id"), kId}));
    // Fatal, because the lines below dereference the result.
    ASSERT_TRUE(full) << full.error().message;
    const auto& h = std::get<client_msg::Hello>(*full);
    EXPECT_EQ(h.protocol, 2);
    EXPECT_EQ(h.resume_seq, 9u);
    // Fatal as well, because element 0 is read next.
    ASSERT_EQ(h.text_state_vectors.size(), 1u);
    EXPECT_EQ(h.text_state_vectors[0].second, (std::vector<uint8_t>{1, 255}));
    // These numbers are the positions that integer keys use, with resume_seq holding 2 although it
    // is optional. A name that matches no field gives kSkip, and the reader passes over such an
    // entry instead of failing.
    EXPECT_EQ(HelloField::from_name("protocol"), 0u);
    EXPECT_EQ(HelloField::from_bytes("text_state_vectors"), 3u);
    EXPECT_EQ(HelloField::from_name("PROTOCOL"), HelloField::kSkip);
}

// Once the kind is known, a field can be named by text, by bytes or by position, counted from 0
// without the kind. Unknown names and positions are skipped, but a key of a type that cannot name
// a field is an error, even after the needed fields have been read.
TEST(ClientFrame, MessageFields) {
    const Bytes ping = cat({map(1), t("kind"), t("Ping")});
    // Name and position lead to the same field, so up_to followed by key 0 is a duplicate. A null
    // also counts as a first occurrence, so Checkpoint cannot give null and then a text. Its
    // message may be missing from a map, but [Checkpoint] fails without the element. Extra map
    // entries pass, while an extra array element is refused, even for Ping. The update of a
    // TextEdit takes integers up to 255 and no byte string, unlike the bytes of a ResourceSet
    // further down.
    const Case cases[] = {
        {"Ping as a map", ping, "ok Ping"},
        {"Ping with a nested extra entry",
         cat({map(2), t("kind"), t("Ping"), t("x"), arr(2), cat({map(1), t("a"), arr(0)}), map(0)}), "ok Ping"},
        {"[Ping, 1]", cat({arr(2), t("Ping"), u(1)}), "invalid length 1, expected 0 elements in sequence"},
        {"ListVersions with entries", cat({map(2), t("kind"), t("ListVersions"), u(0), kTrue}), "ok ListVersions"},
        {"Ack up_to first", cat({map(2), t("up_to"), u(5), t("kind"), t("Ack")}), "ok Ack"},
        {"Ack with an extra key", cat({map(3), t("kind"), t("Ack"), t("up_to"), u(5), t("why"), map(0)}), "ok Ack"},
        {"Ack under key 0", cat({map(2), t("kind"), t("Ack"), u(0), u(5)}), "ok Ack"},
        {"Ack under key 1", cat({map(2), t("kind"), t("Ack"), u(1), u(5)}), "missing field `up_to`"},
        {"Ack twice", cat({map(3), t("kind"), t("Ack"), t("up_to"), u(5), t("up_to"), u(5)}),
         "duplicate field `up_to`"},
        {"Ack by name and by position", cat({map(3), t("kind"), t("Ack"), t("up_to"), u(5), u(0), u(6)}),
         "duplicate field `up_to`"},
        {"Ack with a negative key", cat({map(3), t("kind"), t("Ack"), t("up_to"), u(5), neg(0), u(1)}),
         "invalid type: integer `-1`, expected field identifier"},
        {"Ack with a boolean key", cat({map(3), t("kind"), t("Ack"), t("up_to"), u(5), kTrue, u(1)}),
         "invalid type: boolean `true`, expected field identifier"},
        {"Ack with an array key", cat({map(3), t("kind"), t("Ack"), t("up_to"), u(5), arr(0), u(1)}),
         "invalid type: sequence, expected field identifier"},
        {"Active 1", cat({map(2), t("kind"), t("Active"), t("active"), u(1)}),
         "invalid type: integer `1`, expected a boolean"},
        {"Active true", cat({map(2), t("kind"), t("Active"), t("active"), kTrue}), "ok Active"},
        {"Checkpoint without a message", cat({map(1), t("kind"), t("Checkpoint")}), "ok Checkpoint"},
        {"Checkpoint with null", cat({map(2), t("kind"), t("Checkpoint"), t("message"), kNull}), "ok Checkpoint"},
        {"Checkpoint with undefined", cat({map(2), t("kind"), t("Checkpoint"), t("message"), kUndefined}),
         "ok Checkpoint"},
        {"[Checkpoint]", cat({arr(1), t("Checkpoint")}),
         "invalid length 0, expected struct variant ClientMsg::Checkpoint with 1 element"},
        {"[Checkpoint, null]", cat({arr(2), t("Checkpoint"), kNull}), "ok Checkpoint"},
        {"[Checkpoint, null, 1]", cat({arr(3), t("Checkpoint"), kNull, u(1)}),
         "invalid length 2, expected 1 element in sequence"},
        {"Checkpoint null then a text",
         cat({map(3), t("kind"), t("Checkpoint"), t("message"), kNull, t("message"), t("x")}),
         "duplicate field `message`"},
        {"Checkpoint with invalid UTF-8 bytes", cat({map(2), t("kind"), t("Checkpoint"), t("message"), b("\xFF")}),
         "invalid value: byte array, expected a string"},
        {"TextEdit update as bytes", cat({map(3), t("kind"), t("TextEdit"), t("paper"), kId, t("update"), b("ab")}),
         "invalid type: byte array, expected a sequence"},
        {"TextEdit update as an array",
         cat({map(3), t("kind"), t("TextEdit"), t("paper"), kId, t("update"), arr(2), u(97), u(98)}), "ok TextEdit"},
        {"TextEdit update 256", cat({arr(3), t("TextEdit"), kId, arr(1), u(256)}),
         "invalid value: integer `256`, expected u8"},
        {"CellEdit with a map", cat({map(2), t("kind"), t("CellEdit"), t("ops"), map(0)}),
         "invalid type: map, expected a sequence"},
        {"CellEdit with one operation",
         cat({map(2), t("kind"), t("CellEdit"), t("ops"), map(2), t("op"), t("SheetRemove"), t("sheet"), kId}),
         "invalid type: map, expected a sequence"},
        {"CellEdit empty", cat({arr(2), t("CellEdit"), arr(0)}), "ok CellEdit"},
        {"GetVersionDiff", cat({arr(2), t("GetVersionDiff"), u(3)}), "ok GetVersionDiff"},
        {"RestoreVersion -1", cat({map(2), t("kind"), t("RestoreVersion"), t("id"), neg(0)}),
         "invalid value: integer `-1`, expected u64"},
    };
    run(cases);
    // 0 and 255 are the ends of the u8 range. Comparing the whole message covers the id, given
    // here as text, as well as the bytes.
    auto text_edit = client_msg_decode_decode(cat({arr(3), t("TextEdit"), t("00010203-0405-0607-0809-0a0b0c0d0e0f"), arr(2), u(0), u(255)}));
    ASSERT_TRUE(text_edit) << text_edit.error().message;
    EXPECT_EQ(*text_edit, ClientMsg(client_msg::TextEdit{id(), {0, 255}}));
    // The message stands before the kind and is written as bytes, so this also checks that a held
    // value still becomes a string once Checkpoint is known.
    auto checkpoint = client_msg_decode_decode(cat({map(2), t("message"), b("v1"), t("kind"), t("Checkpoint")}));
    ASSERT_TRUE(checkpoint);
    EXPECT_EQ(std::get<client_msg::Checkpoint>(*checkpoint).message, "v1");
    // Key 0 has to set up_to, not merely be accepted.
    EXPECT_EQ(*client_msg_decode_decode(cat({map(2), t("kind"), t("Ack"), u(0), u(5)})), ClientMsg(client_msg::Ack{5}));
}

// Takes an encoded focus, valid or not, so the tests can vary it without touching the rest of the
// frame.
Bytes presence(const Bytes& focus) { return cat({map(2), t("kind"), t("Presence"), t("focus"), focus}); }

// A focus is a bare name, as with None, or a map with exactly one entry, whose key is the
// variant's name or index and whose value is the body. Messages and operations differ: there the
// name sits among the fields.
TEST(ClientFrame, PresenceFocus) {
    // A Sheet body with just the fields it needs: cursor may be left out, editing may not.
    const Bytes sheet_body = cat({map(2), t("sheet"), kId, t("editing"), kFalse});
    // Index 0 takes the Sheet body and index 2 an empty one, and 3 is the first index out of
    // range. A bare 0 is refused, since an index counts only as a map key. None accepts an empty
    // map as its body but not null. An empty Sheet body lacks two fields and reports `sheet`, the
    // first of them. By position Paper needs all three elements, though the last may be null.
    const Case cases[] = {
        {"None", presence(t("None")), "ok Presence"},
        {"{None: {}}", presence(cat({map(1), t("None"), map(0)})), "ok Presence"},
        {"{None: null}", presence(cat({map(1), t("None"), kNull})), "invalid type: Option value, expected unit"},
        {"Sheet", presence(cat({map(1), t("Sheet"), sheet_body})), "ok Presence"},
        {"Sheet without editing", presence(cat({map(1), t("Sheet"), map(1), t("sheet"), kId})),
         "missing field `editing`"},
        {"Sheet without both", presence(cat({map(1), t("Sheet"), map(0)})), "missing field `sheet`"},
        {"two entries", presence(cat({map(2), t("Sheet"), sheet_body, t("Paper"), map(0)})),
         "invalid value: map, expected map with a single key"},
        {"the empty map", presence(map(0)), "invalid value: map, expected map with a single key"},
        {"{0: ...}", presence(cat({map(1), u(0), sheet_body})), "ok Presence"},
        {"{2: {}}", presence(cat({map(1), u(2), map(0)})), "ok Presence"},
        {"{3: {}}", presence(cat({map(1), u(3), map(0)})),
         "invalid value: integer `3`, expected variant index 0 <= i < 3"},
        {"the integer 0", presence(u(0)), "invalid type: integer `0`, expected string or map"},
        {"key -1 in the body", presence(cat({map(1), t("Sheet"), map(3), t("sheet"), kId, t("editing"), kFalse, neg(0), u(0)})),
         "invalid type: integer `-1`, expected field identifier"},
        {"cursor [3]", presence(cat({map(1), t("Sheet"), map(3), t("sheet"), kId, t("editing"), kFalse, t("cursor"),
                                     arr(1), u(3)})),
         "invalid length 1, expected a tuple of size 2"},
        {"caret as bytes", presence(cat({map(1), t("Paper"), map(2), t("paper"), kId, t("caret"), b("\x01")})),
         "invalid type: byte array, expected a sequence"},
        {"Paper [id, [1, 2]]", presence(cat({map(1), t("Paper"), arr(2), kId, arr(2), u(1), u(2)})),
         "invalid length 2, expected struct variant Focus::Paper with 3 elements"},
        {"Paper [id, [1, 2], null]", presence(cat({map(1), t("Paper"), arr(3), kId, arr(2), u(1), u(2), kNull})),
         "ok Presence"},
        {"editing twice", presence(cat({map(1), t("Sheet"), map(3), t("sheet"), kId, t("editing"), kFalse, t("editing"),
                                        kFalse})),
         "duplicate field `editing`"},
    };
    run(cases);
    auto sheet = client_msg_decode_decode(presence(cat({map(1), t("Sheet"), sheet_body})));
    ASSERT_TRUE(sheet);
    // Refers into `sheet`, which must outlive f. The alternative is asserted before std::get,
    // which would throw on a different one.
    const auto& f = std::get<client_msg::Presence>(*sheet).focus;
    ASSERT_TRUE(std::holds_alternative<focus::Sheet>(f.value));
    EXPECT_EQ(std::get<focus::Sheet>(f.value).sheet, id());
}

// --- operations inside a CellEdit --------------------------------------------

Bytes cell_edit(std::initializer_list<Bytes> ops) {
    // The array head carries the number of operations and their bytes follow back to back, so each
    // element must be exactly one CBOR item, or the head and the contents no longer match.
    Bytes out = cat({map(2), t("kind"), t("CellEdit"), t("ops"), arr(ops.size())});
    for (const Bytes& op : ops) out.insert(out.end(), op.begin(), op.end());
    return out;
}

// Returns a copy of the operations, because the decoded message ends with this function. std::get
// throws if the frame holds another kind, so a frame that decodes must be a CellEdit.
DecodeResult<std::vector<DocOp>> client_msg_decode_ops_of(const Bytes& frame) {
    auto r = client_msg_decode_decode(frame);
    if (!r) return r.error();
    return std::get<client_msg::CellEdit>(*r).ops;
}

// Does for one operation what client_msg_decode_outcome does for a message, giving the operation's
// name on success. The size is tested before element 0 is read, so an empty list yields a text
// instead of an out-of-range access.
std::string op_outcome(const Bytes& op) {
    auto r = client_msg_decode_ops_of(cell_edit({op}));
    if (!r) return r.error().message;
    return r->size() == 1 ? "ok " + std::string((*r)[0].name()) : "not one operation";
}

// The sheet comes in encoded, because the tests vary how the id is written.
Bytes client_msg_decode_sheet_remove(const Bytes& sheet) { return cat({map(2), t("op"), t("SheetRemove"), t("sheet"), sheet}); }
// n is the number of key and value pairs in extra, not the number of its items: sheet, row and col
// make six items and n = 3, and the head becomes map(4) to include `op`. With a wrong n the head
// would not match the contents.
Bytes client_msg_decode_cell_set(std::initializer_list<Bytes> extra, size_t n) {
    Bytes out = cat({map(n + 1), t("op"), t("CellSet")});
    for (const Bytes& e : extra) out.insert(out.end(), e.begin(), e.end());
    return out;
}
// Only the width varies, so the outcome shows how a float field treats each CBOR type.
Bytes col_resize(const Bytes& width) {
    return cat({map(4), t("op"), t("ColResize"), t("sheet"), kId, t("col"), u(1), t("width"), width});
}
// This `kind` is a field of the operation and says what sort of sheet is inserted; it is unrelated
// to the `kind` that names the message.
Bytes client_msg_decode_sheet_insert(const Bytes& kind) {
    return cat({map(5), t("op"), t("SheetInsert"), t("sheet"), kId, t("name"), t("S"), t("after"), kNull, t("kind"),
                kind});
}
// Only `bytes` varies, so a byte string, a text and an integer array can be compared within the
// same operation.
Bytes client_msg_decode_resource_set(const Bytes& bytes) {
    return cat({map(4), t("op"), t("ResourceSet"), t("name"), t("a.png"), t("mime"), t("image/png"), t("bytes"), bytes});
}
// The range is four integers by position and stays valid, which leaves perm as the part under
// test.
Bytes sort_range(const Bytes& perm) {
    return cat({map(4), t("op"), t("SortRange"), t("sheet"), kId, t("range"), arr(4), u(0), u(0), u(1), u(1), t("perm"),
                perm});
}

// An operation is tagged like a message, with `op` in place of `kind`, and treats keys and
// positions in the same way. Unlike `kind`, the tag may also be given as an integer index.
TEST(ClientFrame, OperationsAsCbor) {
    const std::string names_start = "unknown variant `cellset`, expected one of `CellSet`, `RangeClear`, ";
    // 1e39 as a 64-bit float, above the largest finite 32-bit float of about 3.4e38.
    const Bytes f64_1e39 = {0xFB, 0x48, 0x07, 0x82, 0x87, 0xF4, 0x9C, 0x4A, 0x1D};
    // Index 16 is SheetRemove, and 28 is the first one out of range. In the row with `op` twice
    // the second value, 99, is out of range too, but the repeated key is reported first. A CellSet
    // value may be missing from a map, while the positional form needs all four elements. A row
    // stops at 4294967295, the largest u32. A width may be an integer but not a text of digits.
    // The bytes of a ResourceSet take three forms, while perm refuses a byte string.
    const Case cases[] = {
        {"tag last", cat({map(2), t("sheet"), kId, t("op"), t("SheetRemove")}), "ok SheetRemove"},
        {"tag 16", cat({map(2), t("op"), u(16), t("sheet"), kId}), "ok SheetRemove"},
        {"tag as bytes", cat({map(2), t("op"), b("SheetRemove"), t("sheet"), kId}), "ok SheetRemove"},
        {"tag key as bytes", cat({map(2), b("op"), t("SheetRemove"), t("sheet"), kId}), "ok SheetRemove"},
        {"positional", cat({arr(2), t("SheetRemove"), kId}), "ok SheetRemove"},
        {"id in capitals", client_msg_decode_sheet_remove(t("000102030405060708090A0B0C0D0E0F")), "ok SheetRemove"},
        {"id braced", client_msg_decode_sheet_remove(t("{00010203-0405-0607-0809-0a0b0c0d0e0f}")), "ok SheetRemove"},
        {"id as urn", client_msg_decode_sheet_remove(t("urn:uuid:00010203-0405-0607-0809-0a0b0c0d0e0f")), "ok SheetRemove"},
        {"id of 15 bytes", client_msg_decode_sheet_remove(b(kIdBytes.substr(0, 15))),
         "UUID parsing failed: invalid length: expected 16 bytes, found 15"},
        {"id of 17 bytes", client_msg_decode_sheet_remove(b(kIdBytes + "x")),
         "UUID parsing failed: invalid length: expected 16 bytes, found 17"},
        {"tag 28", cat({map(2), t("op"), u(28), t("sheet"), kId}),
         "invalid value: integer `28`, expected variant index 0 <= i < 28"},
        {"tag -1", cat({map(2), t("op"), neg(0), t("sheet"), kId}), "invalid type: integer `-1`, expected variant identifier"},
        {"tag true", cat({map(2), t("op"), kTrue, t("sheet"), kId}), "invalid type: boolean `true`, expected variant identifier"},
        {"no op", cat({map(1), t("sheet"), kId}), "missing field `op`"},
        {"op twice", cat({map(3), t("op"), t("SheetRemove"), t("op"), u(99), t("sheet"), kId}), "duplicate field `op`"},
        {"an empty array", arr(0), "missing field `op`"},
        {"a text element", t("SheetRemove"), "invalid type: string \"SheetRemove\", expected internally tagged enum DocOp"},
        {"an integer element", u(5), "invalid type: integer `5`, expected internally tagged enum DocOp"},
        {"unknown key", cat({map(3), t("op"), t("SheetRemove"), t("origin"), cat({map(1), t("a"), map(0)}), t("sheet"), kId}),
         "ok SheetRemove"},
        {"integer key 9 in RowInsert",
         cat({map(5), t("op"), t("RowInsert"), u(0), kId, u(1), u(5), u(2), u(3), u(9), t("x")}), "ok RowInsert"},
        {"negative key", cat({map(3), t("op"), t("SheetRemove"), neg(0), u(1), t("sheet"), kId}),
         "invalid type: integer `-1`, expected field identifier"},
        {"float key", cat({map(3), t("op"), t("SheetRemove"), {0xF9, 0x3E, 0x00}, u(1), t("sheet"), kId}),
         "invalid type: floating point `1.5`, expected field identifier"},
        {"value left out", client_msg_decode_cell_set({t("sheet"), kId, t("row"), u(0), t("col"), u(0)}, 3), "ok CellSet"},
        {"value null", client_msg_decode_cell_set({t("sheet"), kId, t("row"), u(0), t("col"), u(0), t("value"), kNull}, 4), "ok CellSet"},
        {"value twice", client_msg_decode_cell_set({t("sheet"), kId, t("row"), u(0), t("col"), u(0), t("value"), kNull, t("value"), t("x")}, 5),
         "duplicate field `value`"},
        {"col missing", client_msg_decode_cell_set({t("sheet"), kId, t("row"), u(0)}, 2), "missing field `col`"},
        {"positional of 3", cat({arr(4), t("CellSet"), kId, u(0), u(0)}),
         "invalid length 3, expected struct variant DocOp::CellSet with 4 elements"},
        {"positional of 4 with null", cat({arr(5), t("CellSet"), kId, u(0), u(0), kNull}), "ok CellSet"},
        {"positional of 5", cat({arr(6), t("CellSet"), kId, u(0), u(0), kNull, u(1)}),
         "invalid length 5, expected 4 elements in sequence"},
        {"[SheetRemove]", cat({arr(1), t("SheetRemove")}),
         "invalid length 0, expected struct variant DocOp::SheetRemove with 1 element"},
        {"row 4294967295", client_msg_decode_cell_set({t("sheet"), kId, t("row"), u(4294967295u), t("col"), u(0)}, 3), "ok CellSet"},
        {"row 4294967296", client_msg_decode_cell_set({t("sheet"), kId, t("row"), u(4294967296u), t("col"), u(0)}, 3),
         "invalid value: integer `4294967296`, expected u32"},
        {"row -1", client_msg_decode_cell_set({t("sheet"), kId, t("row"), neg(0), t("col"), u(0)}, 3),
         "invalid value: integer `-1`, expected u32"},
        {"row 2.0", client_msg_decode_cell_set({t("sheet"), kId, t("row"), {0xF9, 0x40, 0x00}, t("col"), u(0)}, 3),
         "invalid type: floating point `2.0`, expected u32"},
        {"width 120", col_resize(u(120)), "ok ColResize"},
        {"width \"120\"", col_resize(t("120")), "invalid type: string \"120\", expected f32"},
        {"width 1e39", col_resize(f64_1e39), "ok ColResize"},
        {"merged 1",
         cat({map(4), t("op"), t("MergeCells"), t("sheet"), kId, t("range"), arr(4), u(0), u(0), u(1), u(1), t("merged"), u(1)}),
         "invalid type: integer `1`, expected a boolean"},
        {"name as bytes", cat({map(3), t("op"), t("SheetRename"), t("sheet"), kId, t("to"), b("Plan")}), "ok SheetRename"},
        {"name as invalid bytes", cat({map(3), t("op"), t("SheetRename"), t("sheet"), kId, t("to"), b("\xC3")}),
         "invalid value: byte array, expected a string"},
        {"bytes as bytes", client_msg_decode_resource_set(b("abc")), "ok ResourceSet"},
        {"bytes as text", client_msg_decode_resource_set(t("abc")), "ok ResourceSet"},
        {"bytes as integers", client_msg_decode_resource_set(cat({arr(3), u(97), u(98), u(99)})), "ok ResourceSet"},
        {"bytes [97, 256]", client_msg_decode_resource_set(cat({arr(2), u(97), u(256)})), "invalid value: integer `256`, expected u8"},
        {"bytes as a map", client_msg_decode_resource_set(map(0)), "invalid type: map, expected byte array"},
        {"perm []", sort_range(arr(0)), "ok SortRange"},
        {"perm as bytes", sort_range(b("\x01")), "invalid type: byte array, expected a sequence"},
        {"kind DataView", client_msg_decode_sheet_insert(t("DataView")), "ok SheetInsert"},
        {"kind {DataView: {}}", client_msg_decode_sheet_insert(cat({map(1), t("DataView"), map(0)})), "ok SheetInsert"},
        {"kind {1: {}}", client_msg_decode_sheet_insert(cat({map(1), u(1), map(0)})), "ok SheetInsert"},
        {"kind {DataView: null}", client_msg_decode_sheet_insert(cat({map(1), t("DataView"), kNull})),
         "invalid type: Option value, expected unit"},
        {"kind Sheet", client_msg_decode_sheet_insert(t("Sheet")), "unknown variant `Sheet`, expected `Grid` or `DataView`"},
        {"kind 1", client_msg_decode_sheet_insert(u(1)), "invalid type: integer `1`, expected string or map"},
        {"kind {}", client_msg_decode_sheet_insert(map(0)), "invalid value: map, expected map with a single key"},
    };
    // These rows hold single operations, not whole frames, so they go through op_outcome instead
    // of run().
    for (const Case& c : cases) EXPECT_EQ(op_outcome(c.frame), c.outcome) << c.what;

    // The full message lists the operation names at length, so only its start and its end are
    // compared.
    auto cellset = op_outcome(cat({map(2), t("op"), t("cellset"), t("sheet"), kId}));
    EXPECT_TRUE(cellset.starts_with(names_start)) << cellset;
    EXPECT_TRUE(cellset.ends_with("`ResourceRemove`, `ResourceRename`")) << cellset;

    // Forms that decode alike decode to the same operation.
    auto same = [](std::initializer_list<Bytes> forms) {
        // Holds the first form's operations as the reference for the others. ASSERT_TRUE leaves
        // only the lambda, so a form that fails to decode ends its own group and the later groups
        // still run.
        std::optional<std::vector<DocOp>> first;
        for (const Bytes& f : forms) {
            auto r = client_msg_decode_ops_of(cell_edit({f}));
            ASSERT_TRUE(r) << r.error().message;
            if (!first) first = *r;
            EXPECT_EQ(*r, *first);
        }
    };
    // Six spellings of one SheetRemove, covering the order of entries, the tag as an index, the
    // positional form and two text forms of the id.
    same({client_msg_decode_sheet_remove(kId), cat({map(2), t("sheet"), kId, t("op"), t("SheetRemove")}),
          cat({map(2), t("op"), u(16), t("sheet"), kId}), cat({arr(2), t("SheetRemove"), kId}),
          client_msg_decode_sheet_remove(t("00010203-0405-0607-0809-0a0b0c0d0e0f")), client_msg_decode_sheet_remove(t("urn:uuid:00010203-0405-0607-0809-0a0b0c0d0e0f"))});
    // Keys 0, 1 and 2 stand for sheet, at and count, so both maps must give the same three values.
    same({cat({map(4), t("op"), t("RowInsert"), u(0), kId, u(1), u(5), u(2), u(3)}),
          cat({map(4), t("op"), t("RowInsert"), t("sheet"), kId, t("at"), u(5), t("count"), u(3)})});
    // The text, the byte string and the integers 97, 98, 99 are the same three bytes.
    same({client_msg_decode_resource_set(b("abc")), client_msg_decode_resource_set(t("abc")), client_msg_decode_resource_set(cat({arr(3), u(97), u(98), u(99)}))});
    same({client_msg_decode_sheet_insert(t("DataView")), client_msg_decode_sheet_insert(cat({map(1), t("DataView"), map(0)})),
          client_msg_decode_sheet_insert(cat({map(1), u(1), map(0)}))});
    // The groups above compare forms only with each other; an expected value also catches a
    // mistake that they share.
    EXPECT_EQ((*client_msg_decode_ops_of(cell_edit({client_msg_decode_sheet_remove(kId)})))[0], DocOp(doc_op::SheetRemove{id()}));
    EXPECT_EQ(std::get<doc_op::ColResize>((*client_msg_decode_ops_of(cell_edit({col_resize(u(120))})))[0]).width, 120.0f);
    // A width too large for a float becomes infinity instead of an error.
    EXPECT_EQ(std::get<doc_op::ColResize>((*client_msg_decode_ops_of(cell_edit({col_resize(f64_1e39)})))[0]).width, INFINITY);
    EXPECT_EQ(std::get<doc_op::SheetInsert>((*client_msg_decode_ops_of(cell_edit({client_msg_decode_sheet_insert(t("DataView"))})))[0]).kind,
              SheetKind::DataView);

    // The second of three failing: its error alone.
    auto three = client_msg_decode_ops_of(cell_edit({client_msg_decode_sheet_remove(kId), cat({map(1), t("sheet"), kId}), client_msg_decode_sheet_remove(kId)}));
    ASSERT_FALSE(three);
    EXPECT_EQ(three.error().message, "missing field `op`");
    // An empty ops array is a valid edit with no operations.
    EXPECT_EQ(client_msg_decode_ops_of(cell_edit({}))->size(), 0u);
}

// The fuzzer's seeds are frames a client may send: every one reads.
TEST(ClientFrame, GoldenFramesRead) {
    // Counts the files read, since the loop alone would pass on an empty directory.
    size_t count = 0;
    // If the directory cannot be opened, the iterator throws and the test fails.
    for (const auto& entry : std::filesystem::directory_iterator(VANTORIX_COLLAB_FRAME_CORPUS)) {
        // Binary mode keeps line-ending bytes unchanged on platforms that translate them in text
        // mode.
        std::ifstream in(entry.path(), std::ios::binary);
        // The extra parentheses stop this line from being parsed as a function declaration.
        // Stream-buffer iterators deliver every byte, where formatted reading would skip
        // whitespace.
        const Bytes frame((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto r = client_msg_decode_decode(frame);
        // The error may be read only when r holds no message, which the conditional ensures. The
        // file name is printed because the iteration order is unspecified.
        EXPECT_TRUE(r) << entry.path().filename() << ": " << (r ? "" : r.error().message);
        ++count;
    }
    EXPECT_GE(count, 10u);
}

}  // namespace
}  // namespace collab
