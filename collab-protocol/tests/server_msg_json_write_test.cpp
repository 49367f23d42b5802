// The JSON text of the server's messages, as the operations feed writes it.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "collab-protocol/op_writers.h"
#include "collab-protocol/server_msg_json.h"
#include "collab-protocol/server_msg_read.h"

namespace collab {
namespace {

// Fills all sixteen bytes alike, so the text form is easy to write by hand: a fill of 1 gives "01"
// sixteen times.
Uuid server_msg_json_write_id_of(std::uint8_t fill) {
    Uuid id;
    id.bytes.fill(fill);
    return id;
}

// The writer puts its text into a string given by the caller; a new empty one is used for each
// message, so the result is that message's text alone.
std::string server_msg_json_write_one(const ServerMsg& m) {
    std::string out;
    serialize_json(m, out);
    return out;
}

// Whole texts are compared, so key order, spacing and the form of each value are all fixed. A
// reader accepts keys in other orders, and reading back alone would not notice a change here.
TEST(ServerMsgJson, EachKindIsWrittenWithEveryKeyInOrder) {
    // The largest u64 has more digits than a double can hold exactly, so a writer going through
    // floating point would give other digits than 18446744073709551615.
    const std::uint64_t max = std::numeric_limits<std::uint64_t>::max();
    const std::string zero = "00000000-0000-0000-0000-000000000000";
    const std::string ones = "01010101-0101-0101-0101-010101010101";
    // Message and text are paired by hand. The rows show that an empty optional is written as null
    // and not left out, that pairs become arrays, and that focus None is a bare name while a Sheet
    // focus is an object with one key.
    struct Case {
        // For comparison with the text read back, a message must hold values that survive the
        // trip, such as finite numbers.
        ServerMsg message;
        std::string text;
    };
    // The limits are covered on both sides: the largest u64 and the smallest i64. "Zoë" is written
    // as its UTF-8 bytes, while quotes and line breaks inside a text are escaped.
    const Case cases[] = {
        {server_msg::Pong{}, R"({"kind":"Pong"})"},
        {server_msg::HistoryChanged{}, R"({"kind":"HistoryChanged"})"},
        {server_msg::PeerLeave{Uuid{}}, R"({"kind":"PeerLeave","client_id":")" + zero + R"("})"},
        {server_msg::ApplyText{server_msg_json_write_id_of(1), Uuid{}, {}},
         R"({"kind":"ApplyText","paper":")" + ones + R"(","origin":")" + zero + R"(","update":[]})"},
        {server_msg::ApplyText{Uuid{}, Uuid{}, {0, 255}},
         R"({"kind":"ApplyText","paper":")" + zero + R"(","origin":")" + zero + R"(","update":[0,255]})"},
        {server_msg::VersionList{{VersionEntry{3, std::nullopt, "2026-01-02", std::nullopt, "m"},
                                  VersionEntry{4, 3, "t", "ann", "say \"hi\"\n"}}},
         R"({"kind":"VersionList","versions":[{"id":3,"parent":null,"created_at":"2026-01-02","author":null,)"
         R"("message":"m"},{"id":4,"parent":3,"created_at":"t","author":"ann","message":"say \"hi\"\n"}]})"},
        {server_msg::Snapshot{max, "u", -5, {{server_msg_json_write_id_of(1), {7}}}, {PeerInfo{Uuid{}, "Zoë", 3, focus::None{}, true}}},
         R"({"kind":"Snapshot","base_seq":18446744073709551615,"base_url":"u","base_expires":-5,"text_docs":[[")" +
             ones + R"(",[7]]],"peers":[{"client_id":")" + zero +
             R"(","display_name":"Zoë","color":3,"focus":"None","active":true}]})"},
        {server_msg::Snapshot{0, "", std::numeric_limits<std::int64_t>::min(), {}, {}},
         R"({"kind":"Snapshot","base_seq":0,"base_url":"","base_expires":-9223372036854775808,"text_docs":[],)"
         R"("peers":[]})"},
        {server_msg::Presence{{{Uuid{}, focus::Sheet{server_msg_json_write_id_of(1), std::nullopt, CellPair{2, 5}, false}}}},
         R"({"kind":"Presence","updates":[[")" + zero + R"(",{"Sheet":{"sheet":")" + ones +
             R"(","cursor":null,"anchor":[2,5],"editing":false}}]]})"},
        {server_msg::Resync{ResyncReason::SeqGap}, R"({"kind":"Resync","reason":"SeqGap"})"},
        {server_msg::Error{ErrorCode::TooLarge, "big"}, R"({"kind":"Error","code":"TooLarge","message":"big"})"},
        {server_msg::VersionDiff{max, VersionDiffDto{1, 2, 3, 4, 5, 6, 7, "s", {{"Sales", "A1", "x", "y"}}}},
         R"({"kind":"VersionDiff","id":18446744073709551615,"diff":{"cells":1,"formulas":2,"styles":3,"plots":4,)"
         R"("sheets_added":5,"sheets_removed":6,"data_sheets_changed":7,"summary":"s","cell_changes":)"
         R"([{"sheet":"Sales","a1":"A1","before":"x","after":"y"}]}})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(server_msg_json_write_one(c.message), c.text);
        // The client reads back what the server writes.
        auto back = read_ops_poll_reply("[" + c.text + "]");
        // The reader wants a list, hence the brackets above. A failed read stops the test, since
        // the next lines use its result.
        ASSERT_TRUE(back) << c.text << ": " << back.error().message;
        ASSERT_EQ(back->size(), 1u) << c.text;
        // The whole message is compared, so a value lost or changed on the way back fails even if
        // the text matched.
        EXPECT_TRUE(back->front() == c.message) << c.text;
    }
}

// Builds the expected "ops" text with the operation writer itself, then checks that the message
// holds exactly that text.
TEST(ServerMsgJson, ApplyCellsWritesItsOperationsWithTheOperationWriter) {
    // JSON has no NaN or infinity, and these two widths make the writer find a finite replacement.
    // The quote in the cell text needs escaping.
    std::vector<DocOp> ops = {doc_op::CellSet{server_msg_json_write_id_of(1), 0, 1, std::string("a\"b")},
                              doc_op::ColResize{server_msg_json_write_id_of(1), 2, std::numeric_limits<float>::quiet_NaN()},
                              doc_op::RowResize{server_msg_json_write_id_of(1), 2, -std::numeric_limits<float>::infinity()}};
    std::string expected_ops;
    JsonArrayWriter array(expected_ops);
    for (const DocOp& op : ops) op.serialize_json(array);
    // Closing finishes the array text, so it must come before expected_ops is compared or joined
    // into the message.
    array.close();
    // The expected text comes from the writer too and would follow a change in it, so the
    // replacements are checked here on their own: NaN becomes 0.0.
    EXPECT_NE(expected_ops.find("0.0"), std::string::npos);
    // Negative infinity becomes the lowest finite float and keeps its sign.
    EXPECT_NE(expected_ops.find("-3.4028235e+38"), std::string::npos);

    // A second message without fields shows the comma between list elements.
    std::vector<ServerMsg> list = {server_msg::ApplyCells{7, server_msg_json_write_id_of(1), ops}, server_msg::Pong{}};
    std::string out;
    serialize_json(list, out);
    EXPECT_EQ(out, R"([{"kind":"ApplyCells","seq":7,"origin":"01010101-0101-0101-0101-010101010101","ops":)" +
                       expected_ops + R"(},{"kind":"Pong"}])");

    std::string none;
    // An empty list still gives brackets, which the reply reader takes as a list of no messages.
    serialize_json(std::span<const ServerMsg>{}, none);
    EXPECT_EQ(none, "[]");
}

}  // namespace
}  // namespace collab
