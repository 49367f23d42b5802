// The server's messages byte for byte as CBOR, the message set's kinds,
// fields and names, and 2,000 random messages read back by an independent
// decoder.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/tests/msg_dom.h"
#include "collab-protocol/tests/value_gen.h"

namespace collab {
namespace {

using testing::Dom;
using testing::ValueGen;
using Bytes = std::vector<std::uint8_t>;

// The long name matters: a unity batch merges the unnamed namespaces of its sources, so a helper
// with the same name and parameters in another test there would be a redefinition.
std::string server_msg_cbor_hex(const Bytes& b) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string s;
    for (std::uint8_t c : b) {
        if (!s.empty()) s += ' ';
        s += kHex[c >> 4];
        s += kHex[c & 15];
    }
    return s;
}

// Hex pieces and quoted texts: "a1 'kind' 64" puts the text head and the
// bytes of kind in place of 'kind'.
Bytes bytes_of(std::string_view spec) {
    // The input is expected to be well formed: hex in pairs of digits, each quote closed, and no
    // apostrophe inside a text. For example "a1 'kind' 64" yields a1 64 6b 69 6e 64 64, where the
    // first 64 is the head for four characters and the last is the literal pair.
    Bytes out;
    for (std::size_t i = 0; i < spec.size();) {
        const char c = spec[i];
        if (c == ' ') {
            ++i;
        } else if (c == '\'') {
            const std::size_t end = spec.find('\'', i + 1);
            const std::string_view text = spec.substr(i + 1, end - i - 1);
            // CBOR keeps a text length up to 23 in the head byte itself, 0x60 to 0x77. From 24 on,
            // 0x78 is followed by the length in one byte, so a quoted text here may have at most
            // 255 bytes.
            if (text.size() < 24) {
                out.push_back(static_cast<std::uint8_t>(0x60 + text.size()));
            } else {
                out.push_back(0x78);
                out.push_back(static_cast<std::uint8_t>(text.size()));
            }
            out.insert(out.end(), text.begin(), text.end());
            // Continues behind the closing quote; stopping on it would open a new text.
            i = end + 1;
        } else {
            out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(spec.substr(i, 2)), nullptr, 16)));
            i += 2;
        }
    }
    return out;
}

// Sixteen consecutive byte values starting at first, wrapping past 0xff to 0x00 through the cast.
Uuid server_msg_cbor_id_from(std::uint8_t first) {
    Uuid id;
    for (int i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(first + i);
    return id;
}
// AID below spells this id as CBOR, the head 50 and then bytes 00 to 0f, so the two must change
// together. It is a macro because only string literals join with their neighbours at compile time.
const Uuid A = server_msg_cbor_id_from(0x00);
#define AID "50 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f"

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Both definitions of the message set give the same twelve server kinds in
// this order, each with its fields in this order. The messages are built
// with designated initializers, which compile only when the members stand
// in that same order; the writer's keys must follow it too.
TEST(MessageSet, ServerKindsFieldsAndNamesInDeclarationOrder) {
    namespace s = server_msg;
    // One row per server kind, with fields listed without "kind", which the check adds in front.
    struct Kind {
        ServerMsg msg;
        const char* name;
        std::vector<std::string> fields;
    };
    // The rows stand in the order of the variant's alternatives, since the loop compares each
    // message's index with its row number. A new kind needs a row at its own position and a new
    // count in the assertions after the table.
    const Kind kinds[] = {
        {s::Snapshot{.base_seq = kMax64, .base_url = "u", .base_expires = -1, .text_docs = {}, .peers = {}},
         "Snapshot", {"base_seq", "base_url", "base_expires", "text_docs", "peers"}},
        {s::ApplyCells{.seq = 1, .origin = A, .ops = {}}, "ApplyCells", {"seq", "origin", "ops"}},
        {s::ApplyText{.paper = A, .origin = A, .update = {}}, "ApplyText", {"paper", "origin", "update"}},
        {s::Presence{.updates = {}}, "Presence", {"updates"}},
        {s::PeerJoin{.peer = {}}, "PeerJoin", {"peer"}},
        {s::PeerLeave{.client_id = A}, "PeerLeave", {"client_id"}},
        {s::Resync{.reason = ResyncReason::SeqGap}, "Resync", {"reason"}},
        {s::Error{.code = ErrorCode::Forbidden, .message = "viewer cannot edit"}, "Error", {"code", "message"}},
        {s::VersionList{.versions = {}}, "VersionList", {"versions"}},
        {s::VersionDiff{.id = 3, .diff = {}}, "VersionDiff", {"id", "diff"}},
        {s::HistoryChanged{}, "HistoryChanged", {}},
        {s::Pong{}, "Pong", {}},
    };
    // Both counts are needed: the first guards this table, the second the list of names, so a kind
    // added to the names alone is noticed as well.
    ASSERT_EQ(std::size(kinds), 12u);
    ASSERT_EQ(variant_names<ServerMsgKind>().size(), 12u);
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        const Kind& k = kinds[i];
        EXPECT_EQ(k.msg.index(), i) << k.name;
        EXPECT_EQ(wire_name(kind_of(k.msg)), k.name);
        // The head checked next works out as a1 for Pong, which has no fields, and a6 for Snapshot
        // with five. The sum holds while a map has at most 23 entries, the most that fit in its
        // head byte.
        const Bytes b = cbor_encode(k.msg);
        // Entry count 1 + fields, in the map's own head.
        EXPECT_EQ(b[0], 0xA1 + k.fields.size()) << k.name;
        const Dom d = Dom::from_cbor(b);
        // The comparison relies on Dom iterating in the order the keys were written. A tree that
        // sorted its keys would put base_expires before base_seq and fail on Snapshot.
        std::vector<std::string> keys;
        for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
        // The kind comes first in the map, ahead of every field.
        std::vector<std::string> expected{"kind"};
        expected.insert(expected.end(), k.fields.begin(), k.fields.end());
        EXPECT_EQ(keys, expected) << k.name;
        EXPECT_EQ(d["kind"], k.name);
    }
}

// The client's eleven kinds with their fields in declaration order and
// their widths (the client's writer comes with the client codec).
TEST(MessageSet, ClientKindsFieldsAndNamesInDeclarationOrder) {
    namespace c = client_msg;
    // The values are chosen for their types as well: brace initialization rejects a constant that
    // does not fit, so 65535 would no longer compile if protocol became an 8-bit field.
    const ClientMsg kinds[] = {
        c::Hello{.protocol = 65535, .doc_id = A, .resume_seq = kMax64, .text_state_vectors = {{A, {0, 255}}}},
        c::CellEdit{.ops = {doc_op::SheetRemove{A}}},
        c::TextEdit{.paper = A, .update = {1, 2}},
        c::Presence{.focus = focus::Paper{.paper = A, .caret = {1}, .sel_anchor = std::nullopt}},
        c::Active{.active = true},
        c::Ack{.up_to = kMax64},
        c::Checkpoint{.message = std::nullopt},
        c::ListVersions{},
        c::GetVersionDiff{.id = kMax64},
        c::RestoreVersion{.id = kMax64},
        c::Ping{},
    };
    const char* names[] = {"Hello", "CellEdit", "TextEdit", "Presence", "Active", "Ack",
                           "Checkpoint", "ListVersions", "GetVersionDiff", "RestoreVersion", "Ping"};
    // The loop uses one index for the messages, the names and the variant, so the counts are
    // asserted first; a mismatch ends the test before anything is read out of range.
    ASSERT_EQ(std::size(kinds), 11u);
    ASSERT_EQ(variant_names<ClientMsgKind>().size(), 11u);
    for (std::size_t i = 0; i < std::size(kinds); ++i) {
        EXPECT_EQ(kinds[i].index(), i) << names[i];
        EXPECT_EQ(wire_name(kind_of(kinds[i])), names[i]);
        EXPECT_EQ(variant_names<ClientMsgKind>()[i], names[i]);
    }
    // These pin the exact types, which the initializers above cannot do alone. An optional
    // converts its argument inside its constructor, so an optional of a 32-bit number would take
    // kMax64 without a narrowing error, and a wider type would also go unnoticed there.
    static_assert(std::is_same_v<decltype(c::Hello::protocol), std::uint16_t>);
    static_assert(std::is_same_v<decltype(c::Hello::resume_seq), std::optional<std::uint64_t>>);
    static_assert(std::is_same_v<decltype(c::Checkpoint::message), std::optional<std::string>>);
    static_assert(std::is_same_v<decltype(server_msg::Snapshot::base_expires), std::int64_t>);
    static_assert(std::is_same_v<decltype(PeerInfo::color), std::uint8_t>);
    static_assert(std::is_same_v<decltype(VersionDiffDto::data_sheets_changed), std::uint32_t>);
    static_assert(std::is_same_v<decltype(focus::Sheet::cursor), std::optional<std::pair<std::uint32_t, std::uint32_t>>>);
}

TEST(MessageSet, EnumerationsByName) {
    const char* codes[] = {"Incompatible", "Unauthorized", "Forbidden", "NotFound",
                           "RateLimited",  "TooLarge",     "Conflict",  "Internal"};
    // Asserted before the loop, which casts 0 to 7 to the enumeration. The casts also tie each
    // name to its numeric value, so reordering the enumerators fails even if all the names remain.
    ASSERT_EQ(variant_names<ErrorCode>().size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(wire_name(static_cast<ErrorCode>(i)), codes[i]);
        const Dom d = Dom::from_cbor(cbor_encode(server_msg::Error{static_cast<ErrorCode>(i), ""}));
        EXPECT_EQ(d["code"], codes[i]);
    }
    const char* reasons[] = {"BroadcastLag", "SeqGap", "ServerReloaded"};
    ASSERT_EQ(variant_names<ResyncReason>().size(), 3u);
    // Same scheme as for the error codes: each reason is checked by its name and then as the text
    // that stands in an encoded message.
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(wire_name(static_cast<ResyncReason>(i)), reasons[i]);
        const Dom d = Dom::from_cbor(cbor_encode(server_msg::Resync{static_cast<ResyncReason>(i)}));
        EXPECT_EQ(d["reason"], reasons[i]);
    }
}

// The records' fields in order, as built and as written.
TEST(MessageSet, RecordsKeepTheirFieldOrder) {
    // Only the keys are compared below, so the values are mere filling, but cell_changes needs at
    // least one entry because the test looks into its first element.
    const VersionDiffDto diff{.cells = 1, .formulas = 2, .styles = 3, .plots = 4, .sheets_added = 5,
                              .sheets_removed = 6, .data_sheets_changed = 7, .summary = "s",
                              .cell_changes = {CellChangeDto{.sheet = "Sheet1", .a1 = "B2", .before = "1", .after = "2"}}};
    const VersionEntry version{.id = 1, .parent = std::nullopt, .created_at = "t", .author = std::nullopt, .message = ""};
    const PeerInfo peer{.client_id = A, .display_name = "n", .color = 1,
                        .focus = focus::Sheet{.sheet = A, .cursor = std::nullopt, .anchor = CellPair{1, 2}, .editing = true},
                        .active = true};
    // Keys in the order the tree yields them, which is the order of writing.
    auto keys_of = [](const Dom& d) {
        std::vector<std::string> keys;
        for (auto it = d.begin(); it != d.end(); ++it) keys.push_back(it.key());
        return keys;
    };
    using Keys = std::vector<std::string>;
    // Held as a value, not a reference: the decoded tree it is taken from is a temporary that ends
    // with this statement.
    const Dom vd = Dom::from_cbor(cbor_encode(server_msg::VersionDiff{9, diff}))["diff"];
    EXPECT_EQ(keys_of(vd), (Keys{"cells", "formulas", "styles", "plots", "sheets_added", "sheets_removed",
                                 "data_sheets_changed", "summary", "cell_changes"}));
    EXPECT_EQ(keys_of(vd["cell_changes"][0]), (Keys{"sheet", "a1", "before", "after"}));
    const Dom vl = Dom::from_cbor(cbor_encode(server_msg::VersionList{{version}}))["versions"][0];
    EXPECT_EQ(keys_of(vl), (Keys{"id", "parent", "created_at", "author", "message"}));
    const Dom pj = Dom::from_cbor(cbor_encode(server_msg::PeerJoin{peer}))["peer"];
    EXPECT_EQ(keys_of(pj), (Keys{"client_id", "display_name", "color", "focus", "active"}));
    EXPECT_EQ(keys_of(pj["focus"]["Sheet"]), (Keys{"sheet", "cursor", "anchor", "editing"}));
    // An update is an array of two, the client id and then its focus, so [0][1] is the focus of
    // the first update and "Paper" the single key inside it.
    const Dom pp = Dom::from_cbor(cbor_encode(server_msg::Presence{{{A, focus::Paper{A, {}, std::nullopt}}}}));
    EXPECT_EQ(keys_of(pp["updates"][0][1]["Paper"]), (Keys{"paper", "caret", "sel_anchor"}));
}

// One expected encoding, with bytes in the notation of bytes_of, so plain hex and quoted texts may
// be mixed.
struct Golden {
    const char* what;
    ServerMsg msg;
    const char* bytes;
    std::size_t size = 0;  // checked when not 0
};

// This function and the next two each pair with a macro below: the function fixes all fields but
// one, and the macro spells the same message with a gap for the bytes of that field. A change to
// the fixed part must be made on both sides.
ServerMsg seq_msg(std::uint64_t seq) { return server_msg::ApplyCells{seq, A, {}}; }
// The expiry is signed, and CBOR writes a negative number n as -1 - n under its own head. So -1 is
// 20, -24 is 37, the last to fit in one byte, and -25 becomes 24 and is written 38 18. The minimum
// turns into 2^63 - 1, which is why its bytes start with 7f after the head.
ServerMsg expires_msg(std::int64_t e) { return server_msg::Snapshot{0, "", e, {}, {}}; }
// An update is written as an array of integers, not as a byte string, so its encoded length
// depends on the values: 0x17 takes one byte, 0x18 takes two, 18 18.
ServerMsg update_msg(Bytes update) { return server_msg::ApplyText{A, A, std::move(update)}; }
#define SEQ(x) "a4 'kind' 'ApplyCells' 'seq' " x " 'origin' " AID " 'ops' 80"
#define EXPIRES(x) "a6 'kind' 'Snapshot' 'base_seq' 00 'base_url' 60 'base_expires' " x " 'text_docs' 80 'peers' 80"
#define UPDATE(x) "a4 'kind' 'ApplyText' 'paper' " AID " 'origin' " AID " 'update' " x

TEST(ServerMsgCbor, GoldenBytes) {
    // The number cases sit on both sides of each change in width, because the writer must pick the
    // shortest form. Up to 23 the value is in the head, then 18 adds one byte, 19 two, 1a four and
    // 1b eight: 255 is 18 ff, 256 is 19 01 00, and 2^32 is the first to need 1b. The other rows
    // cover empty texts and lists, absent values written as f6 with their keys kept, and each form
    // of focus nested in a message.
    const Golden cases[] = {
        {"Pong", server_msg::Pong{}, "a1 64 6b 69 6e 64 64 50 6f 6e 67", 11},
        {"HistoryChanged", server_msg::HistoryChanged{}, "a1 64 6b 69 6e 64 6e 48 69 73 74 6f 72 79 43 68 61 6e 67 65 64", 21},
        {"Resync SeqGap", server_msg::Resync{ResyncReason::SeqGap},
         "a2 64 6b 69 6e 64 66 52 65 73 79 6e 63 66 72 65 61 73 6f 6e 66 53 65 71 47 61 70"},
        {"Resync others", server_msg::Resync{ResyncReason::ServerReloaded},
         "a2 'kind' 'Resync' 'reason' 'ServerReloaded'"},
        {"Error NotFound, empty", server_msg::Error{ErrorCode::NotFound, ""},
         "a3 'kind' 'Error' 'code' 'NotFound' 'message' 60", 35},
        {"PeerLeave", server_msg::PeerLeave{A}, "a2 'kind' 'PeerLeave' 'client_id' " AID, 43},
        {"u 23", seq_msg(23), SEQ("17")},
        {"u 24", seq_msg(24), SEQ("18 18")},
        {"u 255", seq_msg(255), SEQ("18 ff")},
        {"u 256", seq_msg(256), SEQ("19 01 00")},
        {"u 65535", seq_msg(65535), SEQ("19 ff ff")},
        {"u 65536", seq_msg(65536), SEQ("1a 00 01 00 00")},
        {"u 2^32-1", seq_msg(0xFFFFFFFFull), SEQ("1a ff ff ff ff")},
        {"u 2^32", seq_msg(0x100000000ull), SEQ("1b 00 00 00 01 00 00 00 00")},
        {"u 2^64-1", seq_msg(std::numeric_limits<std::uint64_t>::max()), SEQ("1b ff ff ff ff ff ff ff ff")},
        {"expires 0", expires_msg(0), EXPIRES("00")},
        {"expires -1", expires_msg(-1), EXPIRES("20")},
        {"expires -24", expires_msg(-24), EXPIRES("37")},
        {"expires -25", expires_msg(-25), EXPIRES("38 18")},
        {"expires -257", expires_msg(-257), EXPIRES("39 01 00")},
        {"expires 2^32", expires_msg(0x100000000ll), EXPIRES("1b 00 00 00 01 00 00 00 00")},
        {"expires min", expires_msg(std::numeric_limits<std::int64_t>::min()), EXPIRES("3b 7f ff ff ff ff ff ff ff")},
        {"byte 17", update_msg({0x17}), UPDATE("81 17")},
        {"byte 18", update_msg({0x18}), UPDATE("81 18 18")},
        {"byte ff", update_msg({0xFF}), UPDATE("81 18 ff")},
        {"bytes 0 24 255", update_msg({0, 24, 255}), UPDATE("83 00 18 18 18 ff")},
        {"empty update", update_msg({}), UPDATE("80")},
        {"empty updates", server_msg::Presence{}, "a2 'kind' 'Presence' 'updates' 80"},
        {"empty versions", server_msg::VersionList{}, "a2 'kind' 'VersionList' 'versions' 80"},
        {"version without parent and author", server_msg::VersionList{{VersionEntry{1, std::nullopt, "t", std::nullopt, ""}}},
         "a2 'kind' 'VersionList' 'versions' 81 a5 'id' 01 'parent' f6 'created_at' 't' 'author' f6 'message' 60"},
        {"version with parent and author", server_msg::VersionList{{VersionEntry{300, 24, "", "ann", "m"}}},
         "a2 'kind' 'VersionList' 'versions' 81 a5 'id' 19 01 2c 'parent' 18 18 'created_at' 60 'author' 'ann' "
         "'message' 'm'"},
        {"VersionDiff, empty changes", server_msg::VersionDiff{2, VersionDiffDto{0, 1, 23, 24, 0, 0, 0, "", {}}},
         "a3 'kind' 'VersionDiff' 'id' 02 'diff' a9 'cells' 00 'formulas' 01 'styles' 17 'plots' 18 18 "
         "'sheets_added' 00 'sheets_removed' 00 'data_sheets_changed' 00 'summary' 60 'cell_changes' 80"},
        {"é", server_msg::Error{ErrorCode::Internal, "\xC3\xA9"}, "a3 'kind' 'Error' 'code' 'Internal' 'message' 62 c3 a9"},
        {"color 200, focus None", server_msg::PeerJoin{PeerInfo{A, "", 200, focus::None{}, false}},
         "a2 'kind' 'PeerJoin' 'peer' a5 'client_id' " AID " 'display_name' 60 'color' 18 c8 'focus' 64 4e 6f 6e 65 "
         "'active' f4"},
        {"Sheet without cursor and anchor", server_msg::Presence{{{A, focus::Sheet{A, std::nullopt, std::nullopt, true}}}},
         "a2 'kind' 'Presence' 'updates' 81 82 " AID " a1 'Sheet' a4 'sheet' " AID
         " 'cursor' f6 'anchor' f6 'editing' f5"},
        {"Snapshot with a text doc", server_msg::Snapshot{7, "/files/x/blob", 0, {{A, {1, 200}}}, {}},
         "a6 'kind' 'Snapshot' 'base_seq' 07 'base_url' '/files/x/blob' 'base_expires' 00 'text_docs' 81 82 " AID
         " 82 01 18 c8 'peers' 80"},
    };
    for (const Golden& c : cases) {
        const Bytes b = cbor_encode(c.msg);
        // Both sides are turned into hex so that a failure prints readable bytes instead of two
        // lists of numbers.
        EXPECT_EQ(server_msg_cbor_hex(b), server_msg_cbor_hex(bytes_of(c.bytes))) << c.what;
        if (c.size) {
            EXPECT_EQ(b.size(), c.size) << c.what;
        }
        // The WebSocket entry point must give exactly the same bytes, with nothing added around
        // the message.
        EXPECT_EQ(ws_encode_cbor(c.msg), b) << c.what;
    }
}

// A writer failure cannot come from memory; if one is reported all the
// same, the program stops and says why.
TEST(ServerMsgCborDeathTest, AWriterFailureStopsTheProgram) {
    // The call runs in a child process, which has to die with this text on its error output;
    // returning normally would fail the test.
    EXPECT_DEATH(detail::cbor_encode_failed(), "fatal internal error: cbor encode");
}

TEST(ServerMsgCbor, ApplyCellsWritesEachOperationInOrder) {
    const DocOp ops[] = {doc_op::SheetRemove{A}, doc_op::ColInsert{A, 1, 2}};
    // The head ends in 82, an array of two, and the operations' own encodings are then appended.
    // This shows that they follow one another without any wrapper; the bytes inside an operation
    // are not what is tested here.
    Bytes expected = bytes_of("a4 'kind' 'ApplyCells' 'seq' 05 'origin' " AID " 'ops' 82");
    for (const DocOp& op : ops) op.serialize_cbor(expected);
    EXPECT_EQ(server_msg_cbor_hex(cbor_encode(server_msg::ApplyCells{5, A, {ops[0], ops[1]}})), server_msg_cbor_hex(expected));
}

TEST(ServerMsgCbor, EveryUuidTakesSeventeenBytes) {
    // The values are those most likely to expose a wrong form: 0x17 and 0x18 lie where an integer
    // grows from one byte to two, so an id written as an array would change its length between
    // them. 0x50 equals the head of the id itself and 0xF6 is the code for null.
    for (int fill : {0x00, 0x17, 0x18, 0x50, 0xF6, 0xFF}) {
        Uuid id;
        id.bytes.fill(static_cast<std::uint8_t>(fill));
        const Bytes b = cbor_encode(server_msg::PeerLeave{id});
        // The map head, 'kind', 'PeerLeave' and 'client_id' take 1 + 5 + 10 + 10 = 26 bytes, so
        // the id's head is at index 26 and its bytes fill 27 to 42. The size is asserted because
        // the reads after it depend on it.
        ASSERT_EQ(b.size(), 43u) << fill;
        EXPECT_EQ(b[26], 0x50);
        EXPECT_TRUE(std::equal(id.bytes.begin(), id.bytes.end(), b.begin() + 27));
        // Three ids in an ApplyText: 3 × 17 bytes whatever their value.
        EXPECT_EQ(cbor_encode(server_msg::ApplyText{id, id, {}}).size(),
                  bytes_of("a4 'kind' 'ApplyText' 'paper' 'origin' 'update' 80").size() + 2 * 17);
    }
}

// --- random messages, read back by an independent decoder -------------------

TEST(ServerMsgCbor, RandomMessagesReadBackFieldByField) {
    ValueGen gen(129);
    // Indexed by the variant's position, so its length must follow the number of server kinds.
    std::array<int, 12> seen{};
    for (int i = 0; i < 2000; ++i) {
        const ServerMsg m = gen.msg();
        ++seen[m.index()];
        const Bytes b = cbor_encode(m);
        // Strict: one data item and nothing after it.
        const Dom d = Dom::from_cbor(b, /*strict=*/true, /*allow_exceptions=*/false);
        // With exceptions off, malformed input comes back as a discarded value, so the failure can
        // name the message number instead of ending in a throw.
        ASSERT_FALSE(d.is_discarded()) << i;
        // The expected tree is built from the message itself, not from its bytes, so a mistake in
        // the writer cannot cancel itself out.
        ASSERT_TRUE(d == testing::to_dom(m)) << i << " " << wire_name(kind_of(m)) << "\n" << d.dump();
    }
    // Guards against a run that hardly meets some kind: an even spread of 2,000 over twelve kinds
    // would be about 166 each, which leaves room for chance above 100.
    for (int n : seen) EXPECT_GT(n, 100);
}

}  // namespace
}  // namespace collab

// The macros above are this file's own; a unity batch compiles other sources after it.
#undef UPDATE
#undef EXPIRES
#undef SEQ
#undef AID
