// Server messages read from the operations-poll reply: the keyed and
// positional forms, the tag read from the text, every field form, the
// version records, and a reply that fails as a whole.
#include <gtest/gtest.h>

#include <string>

#include "collab-protocol/server_msg_read.h"

namespace collab {
namespace {

// The literal carries its own JSON quotes, so a mark in a test text stands for the whole string
// token. Writing "$U" inside quotes in a case would give broken JSON.
constexpr const char* kU = "\"0b6f9a57-3c1e-4b5e-9a43-2f2f0e6f7a11\"";
// The same sixteen bytes as kU, in capitals and without hyphens. The two must change together,
// because one test reads a message with each and expects equal results.
constexpr const char* kUCaps = "\"0B6F9A573C1E4B5E9A432F2F0E6F7A11\"";
// A cell range in its keyed form, with four different numbers. It is an object rather than a
// string, so $R stands where a range value is expected.
constexpr const char* kServerMsgJsonR = "{\"row0\":1,\"col0\":2,\"row1\":3,\"col1\":4}";

// Takes the text by value and edits that copy, so callers can pass literals. A text without marks
// comes back unchanged.
std::string server_msg_json_with(std::string text) {
    // Each search starts again at the front after a replacement. The loop ends because no value
    // contains its own mark, and the replaced length of 2 means a new mark must also be two
    // characters long.
    for (auto [mark, value] : {std::pair{"$U", kU}, std::pair{"$C", kUCaps}, std::pair{"$R", kServerMsgJsonR}})
        for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark)) text.replace(at, 2, value);
    return text;
}

// "ok <kind> ..." for each message of the reply, or the failure's reason.
std::string reply_outcome(const std::string& body) {
    // Marks are expanded here, so callers hand over the unexpanded text and failure output can
    // show the short form.
    auto msgs = read_ops_poll_reply(server_msg_json_with(body));
    // The tables compare this bare reason; the ASSERT lines further down print the error's message
    // instead.
    if (!msgs) return msgs.error().reason;
    std::string out = "ok";
    // Only kinds and their order reach the outcome. A field read into the wrong place would still
    // give "ok ApplyCells", so field values need a test that opens the message.
    for (const auto& m : *msgs) out += " " + std::string(wire_name(kind_of(m)));
    return out;
}

// The reader takes a sequence of messages, so a single one is wrapped in brackets first.
// one("[11]") therefore reads "[[11]]", a positional message whose tag is 11.
std::string one(const std::string& msg) { return reply_outcome("[" + msg + "]"); }

// The text lists all twelve kinds in a fixed order, so adding, renaming or moving a kind changes
// it. It is used for "pong" in small letters, which shows that kinds are matched with regard to
// case.
const char* const kUnknownPong =
    "unknown variant `pong`, expected one of `Snapshot`, `ApplyCells`, `ApplyText`, `Presence`, `PeerJoin`, "
    "`PeerLeave`, `Resync`, `Error`, `VersionList`, `VersionDiff`, `HistoryChanged`, `Pong`";

// Each row is a reply of one message. Lengths in positional failures count what follows the tag:
// ["ApplyCells", 7, $U] has length 2, and with [] and 1 added it has length 4, against the 3
// fields expected. Too few elements and too many give different wordings.
TEST(ServerMsgJson, EdgeCases) {
    // The rows also fix which failure wins. A repeated key is refused before its second value is
    // looked at, so "seq": 1, "seq": "x" is a duplicate and not a type failure. Missing fields are
    // reported only after the entries are read, and the first one in field order is named, so
    // "ops" alone gives `seq`.
    struct Case {
        // Numbers fail in two ways: -1 for a u64 is an integer out of range, an "invalid value",
        // while 7.0 is another kind of number, an "invalid type". 9223372036854775808 is one more
        // than the largest i64, so base_expires refuses it although it would fit a u64.
        const char* msg;
        // Names without data, such as SeqGap and NotFound, may also come as a map with one key
        // whose value is null or {}. A payload of 1 or a second key is refused.
        const char* expected;
    } cases[] = {
        {R"({"kind": "Pong"})", "ok Pong"},
        {R"({"seq": 3, "kind": "Pong", "x": {"y": [1, [2]]}})", "ok Pong"},
        {R"(["Pong"])", "ok Pong"},
        {R"(["Pong", 1])", "invalid length 1, expected 0 elements in sequence"},
        {R"(["HistoryChanged"])", "ok HistoryChanged"},
        {R"({"origin": $U, "ops": [], "kind": "ApplyCells", "seq": 7})", "ok ApplyCells"},
        {R"(["ApplyCells", 7, $U, []])", "ok ApplyCells"},
        {R"(["ApplyCells", 7, $U])", "invalid length 2, expected struct variant ServerMsg::ApplyCells with 3 elements"},
        {R"(["ApplyCells", 7, $U, [], 1])", "invalid length 4, expected 3 elements in sequence"},
        {R"({"kind": "ApplyCells", "ops": []})", "missing field `seq`"},
        {R"({"kind": "ApplyCells"})", "missing field `seq`"},
        {R"({"kind": "ApplyCells", "seq": 1, "seq": 1, "origin": $U, "ops": []})", "duplicate field `seq`"},
        {R"({"kind": "ApplyCells", "seq": 1, "seq": "x", "origin": $U, "ops": []})", "duplicate field `seq`"},
        {R"({"kind": "ApplyCells", "seq": 1, "origin": $U, "ops": {}})", "invalid type: map, expected a sequence"},
        {R"({"kind": "PeerLeave", "note": {"a": [[1], [2, {"b": null}]]}, "client_id": $U})", "ok PeerLeave"},
        {R"({"note": "n", "kind": "Error", "code": "NotFound", "message": "gone"})", "ok Error"},
        {R"({})", "missing field `kind`"},
        {R"([])", "missing field `kind`"},
        {R"({"kind": "Pong", "kind": "Pong"})", "duplicate field `kind`"},
        {R"({"kind": "pong"})", kUnknownPong},
        {R"({"kind": 11})", "invalid type: integer `11`, expected variant identifier"},
        {R"([11])", "invalid type: integer `11`, expected variant identifier"},
        {R"("Pong")", "invalid type: string \"Pong\", expected internally tagged enum ServerMsg"},
        {R"(11)", "invalid type: integer `11`, expected internally tagged enum ServerMsg"},
        {R"({"kind": "Snapshot", "base_seq": 0, "base_url": "u", "base_expires": -1, "text_docs": [], "peers": []})",
         "ok Snapshot"},
        {R"({"kind": "Snapshot", "base_seq": 0, "base_url": "u", "base_expires": 9223372036854775808,
             "text_docs": [], "peers": []})",
         "invalid value: integer `9223372036854775808`, expected i64"},
        {R"({"kind": "Snapshot", "base_seq": 0, "base_url": "u", "base_expires": 0, "text_docs": [[$U, [1]]]})",
         "missing field `peers`"},
        {R"({"kind": "Snapshot", "base_seq": 0, "base_url": 1})", "invalid type: integer `1`, expected a string"},
        {R"({"kind": "ApplyCells", "seq": -1, "origin": $U, "ops": []})", "invalid value: integer `-1`, expected u64"},
        {R"({"kind": "ApplyCells", "seq": 7.0, "origin": $U, "ops": []})",
         "invalid type: floating point `7.0`, expected u64"},
        {R"({"kind": "ApplyText", "paper": $U, "origin": $U, "update": [0, 255]})", "ok ApplyText"},
        {R"({"kind": "ApplyText", "paper": $U, "origin": $U, "update": [256]})",
         "invalid value: integer `256`, expected u8"},
        {R"({"kind": "ApplyText", "paper": $U, "origin": $U, "update": "AB"})",
         "invalid type: string \"AB\", expected a sequence"},
        {R"({"kind": "PeerLeave", "client_id": "nope"})", "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` followed by "
         "[0-9a-fA-F-], found `n` at 1"},
        {R"({"kind": "Resync", "reason": "SeqGap"})", "ok Resync"},
        {R"({"kind": "Resync", "reason": {"SeqGap": null}})", "ok Resync"},
        {R"(["Resync"])", "invalid length 0, expected struct variant ServerMsg::Resync with 1 element"},
        {R"({"kind": "Error", "code": {"NotFound": {}}, "message": "m"})", "ok Error"},
        {R"({"kind": "Error", "code": {"NotFound": 1}, "message": "m"})", "invalid type: integer `1`, expected unit"},
        {R"({"kind": "Error", "code": {"NotFound": null, "Internal": null}, "message": "m"})",
         "invalid value: map, expected map with a single key"},
        {R"({"kind": "Error", "code": 3, "message": "m"})", "invalid type: integer `3`, expected string or map"},
        {R"({"kind": "Presence", "updates": [[$U, "None"]]})", "ok Presence"},
        {R"({"kind": "VersionList", "versions": []})", "ok VersionList"},
        // A failing operation fails its message.
        {R"({"kind": "ApplyCells", "seq": 1, "origin": $U, "ops": [{"op": "RangeClear", "sheet": $U}]})",
         "missing field `range`"},
        {R"({"kind": "ApplyCells", "seq": 1, "origin": $U, "ops": [{"op": "RangeClear", "sheet": $U, "range": $R}]})",
         "ok ApplyCells"},
    };
    // The case's own text is added to the output, since the rows share one loop and the
    // assertion's line would not tell them apart.
    for (const auto& c : cases) EXPECT_EQ(one(c.msg), c.expected) << c.msg;
}

// The outcome strings used above show kinds only, so this test opens the messages and checks the
// values that arrived.
TEST(ServerMsgJson, FieldsArriveWhateverTheirOrderOrForm) {
    // The kind stands third here, after origin and ops. Those two have to be kept until the kind
    // tells what they mean, which a reader expecting the tag first could not do.
    auto keyed = read_ops_poll_reply(server_msg_json_with(R"([{"origin": $U, "ops": [], "kind": "ApplyCells", "seq": 7}])"));
    // The positional form has a fixed order of tag, seq, origin and ops. It uses the capital id,
    // so the comparison below covers the form of the message and of the id at once.
    auto positional = read_ops_poll_reply(server_msg_json_with(R"([["ApplyCells", 7, $C, []]])"));
    // Both results are checked before they are dereferenced, and a failure ends the test here.
    ASSERT_TRUE(keyed && positional);
    // std::get throws when the message holds another kind, so this also checks that the tag chose
    // ApplyCells.
    const auto& cells = std::get<server_msg::ApplyCells>(keyed->at(0));
    EXPECT_EQ(cells.seq, 7u);
    EXPECT_TRUE(cells.ops.empty());
    // The first and last byte come from "0b" and "11" in kU. Together they show that the hyphens
    // take up no byte and that the digits are paired from the front.
    EXPECT_EQ(cells.origin.bytes[0], 0x0B);
    EXPECT_EQ(cells.origin.bytes[15], 0x11);
    // The capital simple form is the same id.
    EXPECT_EQ(keyed->at(0), positional->at(0));

    // 0 and 255 are the ends of a byte's range; 256 is refused in the table above.
    auto text = read_ops_poll_reply(server_msg_json_with(R"([{"kind": "ApplyText", "paper": $U, "origin": $U, "update": [0, 255]}])"));
    ASSERT_TRUE(text);
    EXPECT_EQ(std::get<server_msg::ApplyText>(text->at(0)).update, (ByteList{0, 255}));
    // One reason in two spellings and two message forms: a name inside a keyed message, and a map
    // with an empty payload inside a positional one.
    auto a = read_ops_poll_reply(R"([{"kind": "Resync", "reason": "SeqGap"}, ["Resync", {"SeqGap": {}}]])");
    ASSERT_TRUE(a);
    EXPECT_EQ(a->at(0), a->at(1));
    EXPECT_EQ(std::get<server_msg::Resync>(a->at(0)).reason, ResyncReason::SeqGap);
    // In a raw literal "u\n" is a backslash and an n, so turning it into a line break is the work
    // of the JSON reader.
    auto snap = read_ops_poll_reply(server_msg_json_with(
        R"([{"kind": "Snapshot", "base_seq": 4, "base_url": "u\n", "base_expires": -1, "text_docs": [[$U, [1, 2]]], "peers": []}])"));
    ASSERT_TRUE(snap);
    const auto& s = std::get<server_msg::Snapshot>(snap->at(0));
    // The field is signed, so a negative number must arrive with its value and not be refused or
    // wrapped.
    EXPECT_EQ(s.base_expires, -1);
    // The expected literal is an ordinary one, so it is two characters long: u and a newline.
    EXPECT_EQ(s.base_url, "u\n");
    // The size is asserted before the first element is used, because indexing an empty vector is
    // undefined.
    ASSERT_EQ(s.text_docs.size(), 1u);
    EXPECT_EQ(s.text_docs[0].second, (std::vector<std::uint8_t>{1, 2}));
}

// The reader gives either the full list or an error, so a caller never has to deal with the
// messages read before a failure. The check with rfind(text, 0) is a test for a prefix, as the
// full message goes on to list every kind.
TEST(ServerMsgJson, AReplyIsTakenWholeOrNotAtAll) {
    EXPECT_EQ(reply_outcome("[]"), "ok");
    // Blanks and line ends around and inside the array are allowed, while other text after it is
    // not, as the "x" case below shows.
    EXPECT_EQ(reply_outcome(" [ ] \n"), "ok");
    EXPECT_EQ(reply_outcome(R"([{"kind": "Pong"}, ["HistoryChanged"], {"kind": "Pong"}])"), "ok Pong HistoryChanged Pong");
    // The second of three fails: nothing of the reply is given back.
    EXPECT_EQ(reply_outcome(R"([{"kind": "Pong"}, {"kind": "Nope"}, {"kind": "Pong"}])").rfind("unknown variant `Nope`", 0),
              0u);
    // "seq" is no field of Pong and would be skipped, but a key without a value is broken JSON and
    // still fails the reply.
    EXPECT_FALSE(read_ops_poll_reply(R"([{"kind": "Pong"}, {"kind": "Pong", "seq"}, {"kind": "Pong"}])"));
    // A lone message is not taken as a list of one; the outer brackets are required.
    EXPECT_EQ(reply_outcome(R"({"kind": "Pong"})"), "invalid type: map, expected a sequence");
    EXPECT_EQ(reply_outcome(R"([{"kind": "Pong"}] x)"), "trailing characters");
    // A reply cut off after a complete message fails too, so a short read is not mistaken for a
    // shorter list.
    EXPECT_EQ(reply_outcome(R"([{"kind": "Pong"})"), "EOF while parsing a list");
    EXPECT_EQ(reply_outcome(""), "EOF while parsing a value");
}

// The limit counts open arrays and objects together, also inside a field the message does not
// have.
TEST(ServerMsgJson, RepliesNestAtMost127Levels) {
    // The reply's array, the message's object, then arrays inside "note".
    auto nested = [](int levels) {
        // Two levels are used up by the reply and the message. nested(127) therefore puts 125
        // brackets into "note" and passes, and nested(128) puts 126 there and fails.
        const int inner = levels - 2;
        // The count is handed to std::string as an unsigned size, so levels must be at least 2; a
        // negative count would turn into a huge length.
        return "[{\"kind\": \"Pong\", \"note\": " + std::string(inner, '[') + std::string(inner, ']') + "}]";
    };
    EXPECT_EQ(reply_outcome(nested(127)), "ok Pong");
    EXPECT_EQ(reply_outcome(nested(128)), "recursion limit exceeded");
}

TEST(ServerMsgJson, VersionRecords) {
    // The seven counters hold seven different numbers, so two fields swapped in either form would
    // break the comparison with the positional record.
    constexpr const char* kDiff =
        R"({"cells": 1, "formulas": 2, "styles": 3, "plots": 4, "sheets_added": 5, "sheets_removed": 6,
            "data_sheets_changed": 7, "summary": "s", "cell_changes": [{"sheet": "S", "a1": "A1", "before": "", "after": "x"}]})";
    // The text has no marks and goes to the reader directly. The first piece is made a std::string
    // because two plain literals cannot be joined with +.
    auto diff = read_ops_poll_reply(std::string(R"([{"kind": "VersionDiff", "id": 3, "diff": )") + kDiff + "}]");
    ASSERT_TRUE(diff) << diff.error().message;
    const auto& d = std::get<server_msg::VersionDiff>(diff->at(0)).diff;
    EXPECT_EQ(d.data_sheets_changed, 7u);
    ASSERT_EQ(d.cell_changes.size(), 1u);
    EXPECT_EQ(d.cell_changes[0].after, "x");
    // Three levels are positional at once: the message, the diff and the cell change inside it,
    // each in the order of its fields.
    auto positional = read_ops_poll_reply(
        R"([["VersionDiff", 3, [1, 2, 3, 4, 5, 6, 7, "s", [["S", "A1", "", "x"]]]]])");
    ASSERT_TRUE(positional);
    EXPECT_EQ(diff->at(0), positional->at(0));

    // Each row is the "diff" member alone; the loop puts the kind and the id in front. The last
    // row's 4294967296 is one more than a u32 holds, and the array of 8 lacks its ninth element,
    // the cell changes.
    struct Case {
        const char* field;
        const char* expected;
    } cases[] = {
        {R"("diff": {"cells": 1, "formulas": 2, "styles": 3, "plots": 4, "sheets_added": 5, "sheets_removed": 6,
             "data_sheets_changed": 7, "cell_changes": []})",
         "missing field `summary`"},
        {R"("diff": {"cells": 1, "formulas": 2, "styles": 3, "plots": 4, "sheets_added": 5, "sheets_removed": 6,
             "data_sheets_changed": 7, "summary": "s"})",
         "missing field `cell_changes`"},
        {R"("diff": {"formulas": 2, "cells": 1, "cells": 1})", "duplicate field `cells`"},
        {R"("diff": [1, 2, 3, 4, 5, 6, 7, "s"])", "invalid length 8, expected struct VersionDiffDto with 9 elements"},
        {R"("diff": "d")", "invalid type: string \"d\", expected struct VersionDiffDto"},
        {R"("diff": [1, 2, 3, 4, 5, 6, 7, "s", [{"sheet": "S", "a1": "A1", "before": ""}]])", "missing field `after`"},
        {R"("diff": [1, 2, 3, 4, 5, 6, 7, "s", [7]])", "invalid type: integer `7`, expected struct CellChangeDto"},
        {R"("diff": [4294967296, 2, 3, 4, 5, 6, 7, "s", []])", "invalid value: integer `4294967296`, expected u32"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(one(std::string(R"({"kind": "VersionDiff", "id": 3, )") + c.field + "}"), c.expected) << c.field;

    // Four spellings of an entry: optional keys left out, optional keys null, all keys with an
    // unknown one added, and the positional form.
    auto versions = read_ops_poll_reply(R"([{"kind": "VersionList", "versions": [
        {"id": 1, "created_at": "t", "message": "m"},
        {"id": 2, "parent": null, "created_at": "t", "author": null, "message": "m"},
        {"id": 3, "parent": 2, "created_at": "t", "author": "a", "message": "m", "extra": [1]},
        [4, 3, "t", "a", "m"]]}])");
    ASSERT_TRUE(versions) << versions.error().message;
    const auto& list = std::get<server_msg::VersionList>(versions->at(0)).versions;
    ASSERT_EQ(list.size(), 4u);
    // A missing key and a null both give an empty optional, so later code cannot tell them apart.
    EXPECT_FALSE(list[0].parent || list[0].author || list[1].parent || list[1].author);
    EXPECT_EQ(list[2].parent, 2u);
    EXPECT_EQ(list[2].author, "a");
    EXPECT_EQ(list[3], (VersionEntry{4, 3, "t", "a", "m"}));
    // Only parent and author may be left out, and only in the keyed form. A positional entry must
    // hold all five elements with null for an absent one, so four elements and six both fail.
    struct EntryCase {
        const char* entries;
        const char* expected;
    } entry_cases[] = {
        {R"([{"parent": 1, "author": "a"}])", "missing field `id`"},
        {R"([{"id": 1, "message": "m"}])", "missing field `created_at`"},
        {R"([{"id": 1, "created_at": "t"}])", "missing field `message`"},
        {R"([{"id": 1, "id": 2}])", "duplicate field `id`"},
        {R"([[1, null, "t", null]])", "invalid length 4, expected struct VersionEntry with 5 elements"},
        {R"([[1, null, "t", null, "m", 0]])", "invalid length 6, expected 5 elements in sequence"},
        {R"([true])", "invalid type: boolean `true`, expected struct VersionEntry"},
        {R"({})", "invalid type: map, expected a sequence"},
        {R"([{"id": -2, "created_at": "t", "message": "m"}])", "invalid value: integer `-2`, expected u64"},
    };
    for (const auto& c : entry_cases)
        EXPECT_EQ(one(std::string(R"({"kind": "VersionList", "versions": )") + c.entries + "}"), c.expected)
            << c.entries;
}

// Where a tag comes from decides what it may be: a message's kind and a
// journal's op are names only; an op inside a message read from JSON may
// be an index.
TEST(ServerMsgJson, TagsBySource) {
    // Reads the text as a journal, whose failure wraps the reader's error one level deeper, hence
    // error().error. front() needs at least one operation, so each text given to it must hold one.
    auto journal = [](const std::string& text) -> std::string {
        auto ops = read_op_journal(server_msg_json_with(text));
        if (!ops) return ops.error().error.reason;
        return "ok " + std::string(ops->front().name());
    };
    // Places the operations in an ApplyCells message, so they pass through the same reader as a
    // real reply. A success shows only the message's kind, not which operation was read.
    auto poll_ops = [](const std::string& ops) {
        return reply_outcome(R"([{"kind": "ApplyCells", "seq": 1, "origin": $U, "ops": )" + ops + "}]");
    };
    // The results are computed while the table is built, before the loop compares them. Operations
    // have indices 0 to 27, so 27 is the last one taken and 28 the first refused, and the same
    // index 1 that passes in a poll fails in a journal.
    struct Case {
        const char* source;
        std::string got;
        const char* expected;
    } cases[] = {
        {"message kind, name", one(R"({"kind": "Pong"})"), "ok Pong"},
        {"message kind, index", one(R"({"kind": 11})"), "invalid type: integer `11`, expected variant identifier"},
        {"message kind, positional index", one(R"([11])"), "invalid type: integer `11`, expected variant identifier"},
        {"poll op, name", poll_ops(R"([{"op": "RangeClear", "sheet": $U, "range": $R}])"), "ok ApplyCells"},
        {"poll op, index 1", poll_ops(R"([{"op": 1, "sheet": $U, "range": $R}])"), "ok ApplyCells"},
        {"poll op, index 27", poll_ops(R"([[27, "a", "b"]])"), "ok ApplyCells"},
        {"poll op, index 28", poll_ops(R"([{"op": 28}])"),
         "invalid value: integer `28`, expected variant index 0 <= i < 28"},
        {"journal op, name", journal(R"([{"op": "RangeClear", "sheet": $U, "range": $R}])"), "ok RangeClear"},
        {"journal op, index", journal(R"([{"op": 1, "sheet": $U, "range": $R}])"),
         "invalid type: integer `1`, expected variant identifier"},
        {"journal op, positional index", journal(R"([[1, $U, $R]])"),
         "invalid type: integer `1`, expected variant identifier"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.source;
}

}  // namespace
}  // namespace collab
