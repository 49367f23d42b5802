// The application's side of the websocket codec: client messages written
// byte for byte, server messages decoded from one payload, and the
// operations of an ApplyCells read in every form a server may write.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <set>
#include <string>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/client_msg_decode.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/server_msg_read.h"
#include "collab-protocol/tests/cbor_build.h"
#include "collab-protocol/tests/value_gen.h"

namespace collab {
namespace {

using namespace collab::testing::cbor_build;
namespace c = collab::client_msg;
namespace s = collab::server_msg;

// Builds a new decoder per call, since `decode_server_msg` expects offset 0 and a full nesting
// allowance. The decoder only views `payload`, so the bytes must stay alive until this returns, as
// a temporary argument does.
cbor::DecodeResult<ServerMsg> decode(const Bytes& payload) {
    cbor::Decoder reader(std::span<const uint8_t>(payload.data(), payload.size()));
    return decode_server_msg(reader);
}

// Folds both results into one string, so a table can list accepted and refused payloads side by
// side. Success gives the kind's name, as in "ok Pong", and says nothing about the fields; refusal
// gives the exact error text, so rewording a message breaks the tests here.
std::string outcome(const Bytes& payload) {
    auto r = decode(payload);
    if (!r) return r.error().message;
    return "ok " + std::string(wire_name(kind_of(*r)));
}

// Compares the writer's whole output, so key order and integer widths count as well as content:
// `kind` comes first and the fields follow in a fixed order. A change that a decoder would read
// equally well still fails here.
TEST(ClientMsgCbor, GoldenBytes) {
    // Ends right after the key `resume_seq`, so that a case can append either a number or null as
    // its value. The map head already counts five entries: the kind, the three begun here and
    // `text_state_vectors`, which the case must add itself.
    const Bytes hello_head = cat({map(5), t("kind"), t("Hello"), t("protocol"), u(1), t("doc_id"), kId, t("resume_seq")});
    // An absent optional is written as null and keeps its key, so a `Checkpoint` without a message
    // still has a map of two. Integers take their shortest form: 65536 no longer fits two bytes,
    // so it becomes 1A 00 01 00 00. A text update is an array of integers, not a byte string, so
    // {0, 24, 255} costs six bytes, 83 00 18 18 18 FF, because values from 24 to 255 need a head
    // byte and a value byte.
    struct Case {
        const char* what;
        ClientMsg msg;
        Bytes expected;
    } cases[] = {
        {"Ping", c::Ping{}, {0xA1, 0x64, 'k', 'i', 'n', 'd', 0x64, 'P', 'i', 'n', 'g'}},
        {"ListVersions", c::ListVersions{}, cat({map(1), t("kind"), t("ListVersions")})},
        {"Active false", c::Active{false}, cat({map(2), t("kind"), t("Active"), t("active"), {0xF4}})},
        {"Active true", c::Active{true}, cat({map(2), t("kind"), t("Active"), t("active"), {0xF5}})},
        {"Ack 0", c::Ack{0}, cat({map(2), t("kind"), t("Ack"), t("up_to"), {0x00}})},
        {"Ack 65536", c::Ack{65536}, cat({map(2), t("kind"), t("Ack"), t("up_to"), {0x1A, 0x00, 0x01, 0x00, 0x00}})},
        {"Checkpoint without a message", c::Checkpoint{},
         cat({map(2), t("kind"), t("Checkpoint"), t("message"), {0xF6}})},
        {"Checkpoint", c::Checkpoint{"v1"}, cat({map(2), t("kind"), t("Checkpoint"), t("message"), t("v1")})},
        {"Hello resuming at 7", c::Hello{1, id(), 7, {}}, cat({hello_head, {0x07}, t("text_state_vectors"), {0x80}})},
        {"Hello from the start", c::Hello{1, id(), std::nullopt, {}},
         cat({hello_head, {0xF6}, t("text_state_vectors"), {0x80}})},
        {"Hello with a paper", c::Hello{1, id(), 7, {{id(), {1, 200}}}},
         cat({hello_head, {0x07}, t("text_state_vectors"), arr(1), arr(2), kId, arr(2), u(1), u(200)})},
        {"empty CellEdit", c::CellEdit{}, cat({map(2), t("kind"), t("CellEdit"), t("ops"), {0x80}})},
        {"TextEdit", c::TextEdit{id(), {0, 24, 255}},
         cat({map(3), t("kind"), t("TextEdit"), t("paper"), kId, t("update"), {0x83, 0x00, 0x18, 0x18, 0x18, 0xFF}})},
        {"Presence None", c::Presence{focus::None{}}, cat({map(2), t("kind"), t("Presence"), t("focus"), t("None")})},
        {"GetVersionDiff", c::GetVersionDiff{24}, cat({map(2), t("kind"), t("GetVersionDiff"), t("id"), {0x18, 24}})},
        {"RestoreVersion", c::RestoreVersion{3}, cat({map(2), t("kind"), t("RestoreVersion"), t("id"), {0x03}})},
    };
    for (const auto& k : cases) EXPECT_EQ(c::serialize_cbor(k.msg), k.expected) << k.what;
    // The head built above is 57 bytes; the value of `resume_seq` adds 1, the key
    // `text_state_vectors` 19 and the empty array 1, which makes 78. Null and 7 both take one
    // byte, so the two sizes agree.
    EXPECT_EQ(c::serialize_cbor(c::Hello{1, id(), 7, {}}).size(), 78u);
    EXPECT_EQ(c::serialize_cbor(c::Hello{1, id(), std::nullopt, {}}).size(), 78u);

    // The operations of a CellEdit are DocOp's own bytes, in batch order.
    const DocOp a = doc_op::SheetRemove{id()};
    const DocOp b = doc_op::RowInsert{id(), 2, 3};
    Bytes ops;
    a.serialize_cbor(ops);
    b.serialize_cbor(ops);
    EXPECT_EQ(c::serialize_cbor(c::CellEdit{{a, b}}), cat({map(2), t("kind"), t("CellEdit"), t("ops"), arr(2), ops}));
}

TEST(DecodeServerMsg, EdgeCases) {
    // Positional keys count from the first field after the kind, so in `ApplyText` 0 is `paper`, 1
    // `origin` and 2 `update`. Likewise the array ["Pong", 1] has length 1, as the kind is not
    // counted. A unit variant's content may be an empty map but not null. Error codes have indexes
    // 0 to 7, so 8 is the first one refused. `neg(0)` encodes -1, which is not skipped like an
    // unknown key but refused by type. In the last case the head promises two entries and one is
    // there, so the input runs out.
    struct Case {
        const char* what;
        Bytes payload;
        const char* expected;
    } cases[] = {
        {"Pong with an extra entry", cat({map(2), t("kind"), t("Pong"), t("x"), u(1)}), "ok Pong"},
        {"Pong as an array", cat({arr(1), t("Pong")}), "ok Pong"},
        {"Pong with an element", cat({arr(2), t("Pong"), u(1)}), "invalid length 1, expected 0 elements in sequence"},
        {"pong", cat({map(1), t("kind"), t("pong")}),
         "unknown variant `pong`, expected one of `Snapshot`, `ApplyCells`, `ApplyText`, `Presence`, `PeerJoin`, "
         "`PeerLeave`, `Resync`, `Error`, `VersionList`, `VersionDiff`, `HistoryChanged`, `Pong`"},
        {"ApplyCells without seq", cat({map(1), t("kind"), t("ApplyCells")}), "missing field `seq`"},
        {"a text", t("Pong"), "invalid type: string \"Pong\", expected internally tagged enum ServerMsg"},
        {"ApplyText with a byte-string update",
         cat({map(4), t("kind"), t("ApplyText"), t("paper"), kId, t("origin"), kId, t("update"), b("ab")}),
         "invalid type: byte array, expected a sequence"},
        {"ApplyText", cat({map(4), t("kind"), t("ApplyText"), t("paper"), kId, t("origin"), kId, t("update"), arr(0)}),
         "ok ApplyText"},
        {"ApplyText keyed by position",
         cat({map(4), t("kind"), t("ApplyText"), u(0), kId, u(1), kId, u(2), arr(0)}), "ok ApplyText"},
        {"Resync keyed by bytes", cat({map(2), t("kind"), t("Resync"), b("reason"), t("SeqGap")}), "ok Resync"},
        {"Resync with reason {1: {}}", cat({map(2), t("kind"), t("Resync"), t("reason"), map(1), u(1), map(0)}),
         "ok Resync"},
        {"Resync with reason {SeqGap: null}", cat({map(2), t("kind"), t("Resync"), t("reason"), map(1), t("SeqGap"), kNull}),
         "invalid type: Option value, expected unit"},
        {"Error code by index 8", cat({map(3), t("kind"), t("Error"), t("code"), map(1), u(8), map(0), t("message"), t("m")}),
         "invalid value: integer `8`, expected variant index 0 <= i < 8"},
        {"a negative key", cat({map(2), t("kind"), t("PeerLeave"), neg(0), kId}),
         "invalid type: integer `-1`, expected field identifier"},
        {"the end of input", cat({map(2), t("kind"), t("Pong")}), "EOF while parsing a value"},
    };
    for (const auto& k : cases) EXPECT_EQ(outcome(k.payload), k.expected) << k.what;
}

// Every kind written by the server's encoder decodes to itself.
TEST(DecodeServerMsg, RandomMessagesRoundTrip) {
    testing::ValueGen gen(131);
    // Collects the variant indexes that were drawn. The check after the loop needs twelve
    // different ones, so a generator that stopped producing some kind could not leave it untested
    // unnoticed.
    std::set<size_t> kinds;
    for (int i = 0; i < 2000; ++i) {
        const ServerMsg m = gen.msg();
        kinds.insert(m.index());
        auto back = decode(cbor_encode(m));
        ASSERT_TRUE(back) << i << ": " << back.error().message;
        ASSERT_EQ(*back, m) << i << " (" << wire_name(kind_of(m)) << ")";
    }
    EXPECT_EQ(kinds.size(), 12u);
}

// ---------------------------------------------------------------------------
// The operations of an ApplyCells

Bytes apply_cells(std::initializer_list<Bytes> ops) {
    // `ops` is written last so that the operations can simply be appended after its array head.
    // The head takes its count from the list, so an element must be exactly one complete CBOR
    // item; with two items in one element, the last item would fall outside the array and go
    // unread.
    Bytes out = cat({map(4), t("kind"), t("ApplyCells"), t("seq"), u(1), t("origin"), kId, t("ops"), arr(ops.size())});
    for (const Bytes& op : ops) out.insert(out.end(), op.begin(), op.end());
    return out;
}

// `std::get` throws if the message is of another kind, so use this only for payloads whose kind is
// `ApplyCells`. A decoding error passes through unchanged, and the operations are copied out
// because `m` ends with the call.
cbor::DecodeResult<std::vector<DocOp>> ops_of(const Bytes& payload) {
    auto m = decode(payload);
    if (!m) return m.error();
    return std::get<s::ApplyCells>(*m).ops;
}

// Gives "ok" alone for an empty batch, or "ok" and the names in batch order, such as "ok
// SheetRemove". If one operation fails, the result is its error text alone, with no trace of those
// read before it.
std::string ops_outcome(const Bytes& payload) {
    auto ops = ops_of(payload);
    if (!ops) return ops.error().message;
    std::string out = "ok";
    for (const auto& op : *ops) out += " " + std::string(op.name());
    return out;
}

Bytes sheet_remove(const Bytes& sheet) { return cat({map(2), t("op"), t("SheetRemove"), t("sheet"), sheet}); }
// An element of `entries` may hold several key and value pairs, so the number of pairs can't be
// taken from the list and comes in as `n`; the tag is added to it here. `cell_set({base_rc}, 3)`
// passes one element with three pairs and writes a map of four.
Bytes cell_set(std::initializer_list<Bytes> entries, uint64_t n) {
    Bytes out = cat({map(n + 1), t("op"), t("CellSet")});
    for (const Bytes& e : entries) out.insert(out.end(), e.begin(), e.end());
    return out;
}
Bytes row_resize(const Bytes& height) {
    return cat({map(4), t("op"), t("RowResize"), t("sheet"), kId, t("row"), u(1), t("height"), height});
}
Bytes resource_set(const Bytes& bytes) {
    return cat({map(4), t("op"), t("ResourceSet"), t("name"), t("n"), t("mime"), t("m"), t("bytes"), bytes});
}
Bytes sheet_insert(const Bytes& kind) {
    return cat({map(5), t("op"), t("SheetInsert"), t("sheet"), kId, t("name"), t("S"), t("after"), kNull, t("kind"), kind});
}
Bytes range_clear(const Bytes& range) { return cat({map(3), t("op"), t("RangeClear"), t("sheet"), kId, t("range"), range}); }

// The value 1 in three float widths, to show that a whole number in float form is refused as a row
// whatever its width. `kHalf15` is 1.5, and `kDouble1e39` lies beyond the largest single, about
// 3.4e38, so it overflows when narrowed to a 32-bit size.
const Bytes kHalf1 = {0xF9, 0x3C, 0x00}, kSingle1 = {0xFA, 0x3F, 0x80, 0x00, 0x00},
            kDouble1 = {0xFB, 0x3F, 0xF0, 0, 0, 0, 0, 0, 0}, kHalf15 = {0xF9, 0x3E, 0x00},
            kDouble1e39 = {0xFB, 0x48, 0x07, 0x82, 0x87, 0xF4, 0x9C, 0x4A, 0x1D};

TEST(DecodeServerMsg, OperationsOfApplyCells) {
    const Bytes ops_as_map = cat({map(4), t("kind"), t("ApplyCells"), t("seq"), u(1), t("origin"), kId, t("ops"), map(0)});
    Bytes sixteen_ints = arr(16);
    for (int i = 0; i < 16; ++i) sixteen_ints = cat({sixteen_ints, u(i)});
    const Bytes base_rc = cat({t("sheet"), kId, t("row"), u(0), t("col"), u(0)});
    // A tag is judged as soon as it is met, so 99 followed by a valid tag reports the bad index,
    // not a duplicate. Field names are case-sensitive and unknown ones are skipped, which is why
    // `OP` ends as a missing `op`. The 28 operations have indexes 0 to 27; 16 is `SheetRemove`.
    // `CellSet` has positions 0 to 3, so key 4 is skipped, yet -1 is refused. A field given by
    // name and again by position counts as a duplicate. `row` goes up to 4294967295, and one more
    // is out of range.
    struct Case {
        const char* what;
        Bytes payload;
        const char* expected;
    } cases[] = {
        {"no operations", apply_cells({}), "ok"},
        {"ops as a map", ops_as_map, "invalid type: map, expected a sequence"},
        {"tag first", apply_cells({sheet_remove(kId)}), "ok SheetRemove"},
        {"tag last", apply_cells({cat({map(2), t("sheet"), kId, t("op"), t("SheetRemove")})}), "ok SheetRemove"},
        {"tag as bytes", apply_cells({cat({map(2), t("op"), b("SheetRemove"), t("sheet"), kId})}), "ok SheetRemove"},
        {"tag key as bytes", apply_cells({cat({map(2), b("op"), t("SheetRemove"), t("sheet"), kId})}), "ok SheetRemove"},
        {"tag key OP", apply_cells({cat({map(2), t("OP"), t("SheetRemove"), t("sheet"), kId})}), "missing field `op`"},
        {"two tags", apply_cells({cat({map(3), t("op"), t("SheetRemove"), t("op"), t("SheetRemove"), t("sheet"), kId})}),
         "duplicate field `op`"},
        {"99 before a second tag", apply_cells({cat({map(3), t("op"), u(99), t("op"), t("SheetRemove"), t("sheet"), kId})}),
         "invalid value: integer `99`, expected variant index 0 <= i < 28"},
        {"tag 0", apply_cells({cell_set({base_rc}, 3)}), "ok CellSet"},
        {"tag 0 as index", apply_cells({cat({map(4), t("op"), u(0), base_rc})}), "ok CellSet"},
        {"tag 27", apply_cells({cat({map(3), t("op"), u(27), t("from"), t("a"), t("to"), t("b")})}), "ok ResourceRename"},
        {"tag 28", apply_cells({cat({map(2), t("op"), u(28), t("sheet"), kId})}),
         "invalid value: integer `28`, expected variant index 0 <= i < 28"},
        {"tag -1", apply_cells({cat({map(2), t("op"), neg(0), t("sheet"), kId})}),
         "invalid type: integer `-1`, expected variant identifier"},
        {"tag sheetremove as bytes", apply_cells({cat({arr(2), b("sheetremove"), kId})}),
         "unknown variant `sheetremove`, expected one of `CellSet`, `RangeClear`, `StyleApply`, `NumberFormat`, "
         "`CondFormat`, `MergeCells`, `ColResize`, `RowResize`, `RowInsert`, `RowDelete`, `ColInsert`, `ColDelete`, "
         "`SortRange`, `FreezePanes`, `FilterSet`, `SheetInsert`, `SheetRemove`, `SheetRename`, `SheetReorder`, "
         "`SheetColor`, `PlotSet`, `PivotSet`, `PaperInsert`, `PaperRemove`, `PaperRename`, `ResourceSet`, "
         "`ResourceRemove`, `ResourceRename`"},
        {"a text element", apply_cells({t("SheetRemove")}),
         "invalid type: string \"SheetRemove\", expected internally tagged enum DocOp"},
        {"a null element", apply_cells({kNull}), "invalid type: Option value, expected internally tagged enum DocOp"},
        {"an empty array", apply_cells({arr(0)}), "missing field `op`"},
        {"[SheetRemove, bytes16]", apply_cells({cat({arr(2), t("SheetRemove"), kId})}), "ok SheetRemove"},
        {"[16, bytes16]", apply_cells({cat({arr(2), u(16), kId})}), "ok SheetRemove"},
        {"integer keys 0 to 2", apply_cells({cat({map(4), t("op"), t("CellSet"), u(0), kId, u(1), u(0), u(2), u(0)})}),
         "ok CellSet"},
        {"key 4 skipped",
         apply_cells({cat({map(5), t("op"), t("CellSet"), u(0), kId, u(1), u(0), u(2), u(0), u(4), t("x")})}),
         "ok CellSet"},
        {"a negative key", apply_cells({cat({map(3), t("op"), t("SheetRemove"), neg(0), u(1), t("sheet"), kId})}),
         "invalid type: integer `-1`, expected field identifier"},
        {"row by text and by 1", apply_cells({cell_set({base_rc, u(1), u(2)}, 4)}), "duplicate field `row`"},
        {"sheet key as bytes", apply_cells({cat({map(2), t("op"), t("SheetRemove"), b("sheet"), kId})}), "ok SheetRemove"},
        {"sheet as hyphenated text", apply_cells({sheet_remove(t("00010203-0405-0607-0809-0a0b0c0d0e0f"))}),
         "ok SheetRemove"},
        {"sheet as simple text", apply_cells({sheet_remove(t("000102030405060708090a0b0c0d0e0f"))}), "ok SheetRemove"},
        {"sheet of 15 bytes", apply_cells({sheet_remove(b(kIdBytes.substr(0, 15)))}),
         "UUID parsing failed: invalid length: expected 16 bytes, found 15"},
        {"sheet as 16 integers", apply_cells({sheet_remove(sixteen_ints)}),
         "invalid type: sequence, expected a formatted UUID string"},
        {"row 4294967295", apply_cells({cell_set({t("sheet"), kId, t("row"), u(4294967295u), t("col"), u(0)}, 3)}),
         "ok CellSet"},
        {"row 4294967296", apply_cells({cell_set({t("sheet"), kId, t("row"), u(4294967296u), t("col"), u(0)}, 3)}),
         "invalid value: integer `4294967296`, expected u32"},
        {"row -1", apply_cells({cell_set({t("sheet"), kId, t("row"), neg(0), t("col"), u(0)}, 3)}),
         "invalid value: integer `-1`, expected u32"},
        {"row half 1.0", apply_cells({cell_set({t("sheet"), kId, t("row"), kHalf1, t("col"), u(0)}, 3)}),
         "invalid type: floating point `1.0`, expected u32"},
        {"row single 1.0", apply_cells({cell_set({t("sheet"), kId, t("row"), kSingle1, t("col"), u(0)}, 3)}),
         "invalid type: floating point `1.0`, expected u32"},
        {"row double 1.0", apply_cells({cell_set({t("sheet"), kId, t("row"), kDouble1, t("col"), u(0)}, 3)}),
         "invalid type: floating point `1.0`, expected u32"},
        {"height 20", apply_cells({row_resize(u(20))}), "ok RowResize"},
        {"height half 1.5", apply_cells({row_resize(kHalf15)}), "ok RowResize"},
        {"height 1e39", apply_cells({row_resize(kDouble1e39)}), "ok RowResize"},
        {"merged 1",
         apply_cells({cat({map(4), t("op"), t("MergeCells"), t("sheet"), kId, t("range"), arr(4), u(0), u(0), u(1), u(1),
                           t("merged"), u(1)})}),
         "invalid type: integer `1`, expected a boolean"},
        {"name as bytes", apply_cells({cat({map(3), t("op"), t("SheetRename"), t("sheet"), kId, t("to"), b("Plan")})}),
         "ok SheetRename"},
        {"name as bytes with 0xFF",
         apply_cells({cat({map(3), t("op"), t("SheetRename"), t("sheet"), kId, t("to"), b("P\xFF")})}),
         "invalid value: byte array, expected a string"},
        {"bytes as bytes", apply_cells({resource_set(b("AB"))}), "ok ResourceSet"},
        {"bytes as text", apply_cells({resource_set(t("AB"))}), "ok ResourceSet"},
        {"bytes as integers", apply_cells({resource_set(cat({arr(2), u(0), u(255)}))}), "ok ResourceSet"},
        {"bytes [256]", apply_cells({resource_set(cat({arr(1), u(256)}))}), "invalid value: integer `256`, expected u8"},
        {"kind DataView", apply_cells({sheet_insert(t("DataView"))}), "ok SheetInsert"},
        {"kind {Grid: {}}", apply_cells({sheet_insert(cat({map(1), t("Grid"), map(0)}))}), "ok SheetInsert"},
        {"kind {0: {}}", apply_cells({sheet_insert(cat({map(1), u(0), map(0)}))}), "ok SheetInsert"},
        {"kind {Grid: null}", apply_cells({sheet_insert(cat({map(1), t("Grid"), kNull}))}),
         "invalid type: Option value, expected unit"},
        {"kind as bytes", apply_cells({sheet_insert(b("Grid"))}), "invalid type: byte array, expected string or map"},
        {"range by names", apply_cells({range_clear(cat({map(4), t("row0"), u(1), t("col0"), u(2), t("row1"), u(3),
                                                         t("col1"), u(4)}))}),
         "ok RangeClear"},
        {"range as bytes keys", apply_cells({range_clear(cat({map(4), b("row0"), u(1), b("col0"), u(2), b("row1"), u(3),
                                                              b("col1"), u(4)}))}),
         "ok RangeClear"},
        {"range by positions",
         apply_cells({range_clear(cat({map(4), u(0), u(1), u(1), u(2), u(2), u(3), u(3), u(4)}))}), "ok RangeClear"},
        {"range as an array", apply_cells({range_clear(cat({arr(4), u(1), u(2), u(3), u(4)}))}), "ok RangeClear"},
        {"range of three", apply_cells({range_clear(cat({arr(3), u(1), u(2), u(3)}))}),
         "invalid length 3, expected struct CellRange with 4 elements"},
        {"the third failing",
         apply_cells({sheet_remove(kId), sheet_remove(kId), cat({map(2), t("op"), t("SheetRemove"), t("sheet"), u(1)})}),
         "invalid type: integer `1`, expected a formatted UUID string"},
    };
    // The names alone would not show a row and a column read in the wrong places, so the checks
    // after this loop compare values too. Where the third element fails, the two good removals
    // before it don't save the batch.
    for (const auto& k : cases) EXPECT_EQ(ops_outcome(k.payload), k.expected) << k.what;

    // Returns a value, so it can't use gtest's ASSERT macros, which need a function returning
    // void. It records the failure instead and falls back to a default `DocOp`, so that an empty
    // or failed batch is never dereferenced.
    auto op = [](const Bytes& payload) {
        auto ops = ops_of(payload);
        EXPECT_TRUE(ops && ops->size() == 1) << (ops ? "" : ops.error().message);
        return ops && !ops->empty() ? ops->front() : DocOp();
    };
    // Compares the payloads with the first one, then hands that operation back so the caller can
    // check it against a literal: the forms could agree and still be read wrongly in the same way.
    // The list must not be empty, as its first element is dereferenced.
    auto all_same = [&](std::initializer_list<Bytes> payloads) {
        const DocOp first = op(*payloads.begin());
        for (const Bytes& p : payloads) EXPECT_EQ(op(p), first);
        return first;
    };
    // Covers the id as bytes, hyphenated text and plain hex text, the tag as name and as index 16,
    // and the tag before and after the field.
    EXPECT_EQ(all_same({apply_cells({sheet_remove(kId)}), apply_cells({cat({arr(2), u(16), kId})}),
                        apply_cells({sheet_remove(t("00010203-0405-0607-0809-0a0b0c0d0e0f"))}),
                        apply_cells({sheet_remove(t("000102030405060708090a0b0c0d0e0f"))}),
                        apply_cells({cat({map(2), t("sheet"), kId, t("op"), t("SheetRemove")})})}),
              DocOp(doc_op::SheetRemove{id()}));
    // The four numbers differ, so a swap of rows with columns or of the two corners would show.
    EXPECT_EQ(all_same({apply_cells({range_clear(cat({arr(4), u(1), u(2), u(3), u(4)}))}),
                        apply_cells({range_clear(cat({map(4), u(0), u(1), u(1), u(2), u(2), u(3), u(3), u(4)}))}),
                        apply_cells({range_clear(cat({map(4), t("row0"), u(1), t("col0"), u(2), t("row1"), u(3),
                                                      t("col1"), u(4)}))})}),
              DocOp(doc_op::RangeClear{id(), CellRange{1, 2, 3, 4}}));
    EXPECT_EQ(all_same({apply_cells({resource_set(b("AB"))}), apply_cells({resource_set(t("AB"))}),
                        apply_cells({resource_set(cat({arr(2), u(0x41), u(0x42)}))})}),
              DocOp(doc_op::ResourceSet{"n", "m", "AB"}));
    // Bytes 0 and 255 show that the content isn't held to text. The expected string needs its
    // explicit length 2, because without it the constructor would stop at the zero byte and give
    // an empty string.
    EXPECT_EQ(std::get<doc_op::ResourceSet>(op(apply_cells({resource_set(cat({arr(2), u(0), u(255)}))}))).bytes,
              std::string("\x00\xFF", 2));
    EXPECT_EQ(std::get<doc_op::RowResize>(op(apply_cells({row_resize(u(20))}))).height, 20.0f);
    EXPECT_EQ(std::get<doc_op::RowResize>(op(apply_cells({row_resize(kHalf15)}))).height, 1.5f);
    // 1e39 doesn't fit a 32-bit float; it is read as infinity and not refused.
    EXPECT_EQ(std::get<doc_op::RowResize>(op(apply_cells({row_resize(kDouble1e39)}))).height, INFINITY);
    EXPECT_EQ(std::get<doc_op::SheetInsert>(op(apply_cells({sheet_insert(cat({map(1), u(0), map(0)}))}))).kind,
              SheetKind::Grid);
    EXPECT_EQ(std::get<doc_op::SheetInsert>(op(apply_cells({sheet_insert(t("DataView"))}))).kind, SheetKind::DataView);
    EXPECT_EQ(std::get<doc_op::SheetRename>(op(apply_cells({cat({map(3), t("op"), t("SheetRename"), t("sheet"), kId,
                                                                t("to"), b("Plan")})}))).to,
              "Plan");
    // A CellSet by integer keys has no value.
    EXPECT_EQ(op(apply_cells({cat({map(4), t("op"), t("CellSet"), u(0), kId, u(1), u(0), u(2), u(0)})})),
              DocOp(doc_op::CellSet{id(), 0, 0, std::nullopt}));
}

// The optional fields given as null or as undefined are absent; in the
// array form their element must still be there.
TEST(DecodeServerMsg, OptionalOperationFieldsNullOrUndefined) {
    for (const Bytes& absent : {kNull, kUndefined}) {
        // Runs parallel to `expected` below: entry i here must decode to entry i there, and the
        // loop takes its bound from this array, so add to both at the same place. In `SheetInsert`
        // the absent `after` stands before `kind`, which shows that reading goes on correctly
        // behind it. The last entry is the positional form.
        const Bytes ops[] = {
            cat({map(5), t("op"), t("CellSet"), t("sheet"), kId, t("row"), u(0), t("col"), u(0), t("value"), absent}),
            cat({map(4), t("op"), t("CondFormat"), t("sheet"), kId, t("rule_id"), kId, t("rule"), absent}),
            cat({map(3), t("op"), t("FilterSet"), t("sheet"), kId, t("filter"), absent}),
            cat({map(5), t("op"), t("SheetInsert"), t("sheet"), kId, t("name"), t("S"), t("after"), absent, t("kind"),
                 t("Grid")}),
            cat({map(3), t("op"), t("SheetReorder"), t("sheet"), kId, t("after"), absent}),
            cat({map(3), t("op"), t("SheetColor"), t("sheet"), kId, t("color"), absent}),
            cat({map(4), t("op"), t("PlotSet"), t("plot"), kId, t("sheet"), kId, t("spec"), absent}),
            cat({map(4), t("op"), t("PivotSet"), t("pivot"), kId, t("sheet"), kId, t("spec"), absent}),
            cat({map(4), t("op"), t("PaperInsert"), t("paper"), kId, t("name"), t("P"), t("folder"), absent}),
            cat({arr(3), t("SheetColor"), kId, absent}),
        };
        const DocOp expected[] = {
            doc_op::CellSet{id(), 0, 0, std::nullopt},  doc_op::CondFormat{id(), id(), std::nullopt},
            doc_op::FilterSet{id(), std::nullopt},      doc_op::SheetInsert{id(), "S", std::nullopt, SheetKind::Grid},
            doc_op::SheetReorder{id(), std::nullopt},   doc_op::SheetColor{id(), std::nullopt},
            doc_op::PlotSet{id(), id(), std::nullopt},  doc_op::PivotSet{id(), id(), std::nullopt},
            doc_op::PaperInsert{id(), "P", std::nullopt}, doc_op::SheetColor{id(), std::nullopt},
        };
        for (size_t i = 0; i < std::size(ops); ++i) {
            auto got = ops_of(apply_cells({ops[i]}));
            ASSERT_TRUE(got) << i << ": " << got.error().message;
            EXPECT_EQ(got->at(0), expected[i]) << i;
        }
    }
    // The array holds the tag and the sheet only. The tag isn't counted, so the length is 1 where
    // the operation needs 2: leaving an element out is not the same as giving null.
    EXPECT_EQ(ops_outcome(apply_cells({cat({arr(2), t("SheetColor"), kId})})),
              "invalid length 1, expected struct variant DocOp::SheetColor with 2 elements");
}

// Column widths and row heights keep their 32 bits in both directions of
// the websocket, in the float form the writer found shortest: zeros of
// either sign, subnormals, the extremes, infinities, and NaNs with their
// sign and payload, quiet or signalling.
TEST(WireFloats, SizesKeepTheirBitsBothWays) {
    // A half keeps 10 of a single's 23 fraction bits, so a value in half's normal range, or a NaN,
    // fits only if its low 13 bits are zero. 0x477FE000 (65504) fits, while 0x477FF000 (65520) has
    // bit 12 set and needs a single. In the same way the NaN 0x7FC02000 fits and 0x7FC00001 does
    // not. 0x33800000 is 2^-24, the smallest subnormal half.
    const struct Case {
        std::uint32_t bits;
        std::uint8_t head;  // 0xF9 half, 0xFA single
    } cases[] = {
        {0x00000000u, 0xF9}, {0x80000000u, 0xF9}, {0x3F800000u, 0xF9}, {0x477FE000u, 0xF9},  // 0, -0, 1, 65504
        {0x477FF000u, 0xFA}, {0x7F7FFFFFu, 0xFA}, {0xFF7FFFFFu, 0xFA}, {0x3DCCCCCDu, 0xFA},  // past half, FLT_MAX, 0.1
        {0x33800000u, 0xF9}, {0x387FC000u, 0xF9}, {0x38800000u, 0xF9},  // half's subnormals and its least normal
        {0x00000001u, 0xFA}, {0x807FFFFFu, 0xFA}, {0x00800000u, 0xFA},  // single's subnormals and least normal
        {0x7F800000u, 0xF9}, {0xFF800000u, 0xF9},                       // infinities
        {0x7FC00000u, 0xF9}, {0xFFC00000u, 0xF9}, {0x7FC02000u, 0xF9},  // quiet NaNs, a payload that fits half
        {0x7F802000u, 0xF9}, {0xFFA00000u, 0xF9},                       // signalling NaNs in half
        {0x7FC00001u, 0xFA}, {0x7F800001u, 0xFA}, {0xFFFFFFFFu, 0xFA},  // payloads only single holds
    };
    // The key with its text head, used to find the value in the encoded message; the byte right
    // after it is the head of the float.
    const Bytes key = t("width");
    for (const Case& c : cases) {
        // A bit cast and not a conversion, so that the pattern becomes the float as it is.
        const float size = std::bit_cast<float>(c.bits);
        const Bytes sent = client_msg::serialize_cbor(client_msg::CellEdit{{doc_op::ColResize{id(), 3, size}}});
        const auto at = std::search(sent.begin(), sent.end(), key.begin(), key.end());
        ASSERT_NE(at, sent.end());
        EXPECT_EQ(*(at + static_cast<std::ptrdiff_t>(key.size())), c.head) << std::hex << c.bits;

        cbor::Decoder to_server(std::span<const uint8_t>(sent.data(), sent.size()));
        auto got = decode_client_msg(to_server);
        ASSERT_TRUE(got) << std::hex << c.bits << ": " << got.error().message;
        const DocOp& op = std::get<client_msg::CellEdit>(*got).ops.at(0);
        // Compares bits, since comparing floats would fail for a correct NaN and would pass for a
        // zero with the wrong sign.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<doc_op::ColResize>(op).width), c.bits)
            << "client to server, " << std::hex << c.bits;

        // Starts again from `size`, not from what was decoded above, so the two directions are
        // tested independently. The choice between half and single is checked only for the
        // client's writer.
        const Bytes back = cbor_encode(server_msg::ApplyCells{5, id(), {doc_op::RowResize{id(), 3, size}}});
        auto read = decode(back);
        ASSERT_TRUE(read) << std::hex << c.bits << ": " << read.error().message;
        const DocOp& echoed = std::get<server_msg::ApplyCells>(*read).ops.at(0);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(std::get<doc_op::RowResize>(echoed).height), c.bits)
            << "server to client, " << std::hex << c.bits;
    }
}

}  // namespace
}  // namespace collab
