// Every road an operation or a message takes between a client and the
// server gives back the value it was given, for the values at the edges of
// what a cell, a name or a size can hold: texts with NUL and other control
// bytes, four-byte characters and 70,000 bytes, all 256 byte values, the
// largest row and column, negative zero, subnormal and largest floats, a
// permutation of 300,000 rows, and 64-bit counters at both ends. The roads:
// the client's frame read by the server, the server's frame read by the
// client, the server's JSON operations feed read by the client's poll, and
// the offline journal read back by the client.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/client_msg_decode.h"
#include "collab-protocol/doc_op.h"
#include "collab-protocol/op_writers.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-protocol/server_msg_json.h"
#include "collab-protocol/server_msg_read.h"

namespace collab {
namespace {

using namespace doc_op;

Uuid id_of(std::uint8_t seed) {
    Uuid id;
    for (std::size_t i = 0; i < 16; ++i) id.bytes[i] = static_cast<std::uint8_t>(seed * 17 + i * 29);
    return id;
}

std::string every_byte() {
    std::string s;
    for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
    return s;
}

std::vector<std::uint8_t> every_byte_list() {
    const std::string bytes = every_byte();
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Texts a user can put in a cell, a name or a plot: NUL, the escapes of
// JSON, C0 and C1 controls, DEL, line and paragraph separators, an emoji
// and a text longer than a CBOR head of two bytes holds.
std::vector<std::string> edge_texts() {
    return {
        "",
        std::string("a\0b\0", 4),
        "\"\\/\b\f\n\r\t\x01\x1f\x7f",
        "\xC2\x85\xC2\x9F\xC2\xA0",
        "\xE2\x80\xA8\xE2\x80\xA9\xEF\xBB\xBF",
        "\xF0\x9F\x98\x80 =SUM(A1:A3) \xF0\x9F\x87\xA9\xF0\x9F\x87\xAA",
        "=IF(A1>0,\"yes\",\"no\")",
        "TRUE",
        "#DIV/0!",
        "-0",
        "1.7976931348623157e308",
        std::string(70000, 'x'),
    };
}

std::vector<DocOp> edge_ops() {
    constexpr std::uint32_t kMax = std::numeric_limits<std::uint32_t>::max();
    const Uuid s = id_of(1);
    const Uuid t = id_of(2);
    std::vector<DocOp> ops;
    for (const std::string& text : edge_texts()) {
        ops.push_back(CellSet{s, kMax, kMax, text});
        ops.push_back(NumberFormat{s, CellRange{0, 0, kMax, kMax}, text});
        ops.push_back(StyleApply{s, CellRange{kMax, 0, 0, kMax}, text});
        ops.push_back(CondFormat{s, t, text});
        ops.push_back(FilterSet{s, text});
        ops.push_back(SheetInsert{s, text, t, SheetKind::DataView});
        ops.push_back(SheetRename{s, text});
        ops.push_back(PlotSet{t, s, text});
        ops.push_back(PivotSet{t, s, text});
        ops.push_back(PaperInsert{t, text, text});
        ops.push_back(PaperRename{t, text});
        ops.push_back(ResourceSet{text, text, text});
        ops.push_back(ResourceRemove{text});
        ops.push_back(ResourceRename{text, text});
    }
    const float sizes[] = {-0.0f,   0.0f,    std::numeric_limits<float>::denorm_min(),
                           1e-40f,  FLT_MIN, 5.9604645e-8f,
                           65504.f, 65520.f, 0.1f,
                           1e20f,   FLT_MAX, -FLT_MAX};
    for (float size : sizes) {
        ops.push_back(ColResize{s, kMax, size});
        ops.push_back(RowResize{s, 0, size});
    }
    std::vector<std::uint32_t> perm(300000);
    for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = static_cast<std::uint32_t>(perm.size() - 1 - i) * 14057u;
    perm.back() = kMax;
    ops.push_back(SortRange{s, CellRange{0, 0, 299999, 3}, perm});
    ops.push_back(SortRange{s, CellRange{}, {}});
    ops.push_back(CellSet{s, 0, 0, std::nullopt});
    ops.push_back(CondFormat{s, t, std::nullopt});
    ops.push_back(FilterSet{s, std::nullopt});
    ops.push_back(SheetInsert{s, "S", std::nullopt, SheetKind::Grid});
    ops.push_back(SheetReorder{s, std::nullopt});
    ops.push_back(SheetColor{s, kMax});
    ops.push_back(SheetColor{s, std::nullopt});
    ops.push_back(PaperInsert{t, "P", std::nullopt});
    ops.push_back(MergeCells{s, CellRange{kMax, kMax, kMax, kMax}, false});
    ops.push_back(FreezePanes{s, kMax, kMax});
    ops.push_back(RowInsert{s, kMax, kMax});
    ops.push_back(ColDelete{s, 0, kMax});
    ops.push_back(ResourceSet{"bytes", "application/octet-stream", every_byte()});
    ops.push_back(ResourceSet{"empty", "", ""});
    return ops;
}

ClientMsg client_frame_read(const ClientMsg& msg) {
    const std::vector<std::uint8_t> frame = client_msg::serialize_cbor(msg);
    cbor::Decoder in{std::span<const std::uint8_t>(frame)};
    auto read = decode_client_msg(in);
    EXPECT_TRUE(read) << read.error().message;
    return read ? *read : ClientMsg(client_msg::Ping{});
}

ServerMsg server_frame_read(const ServerMsg& msg) {
    const std::vector<std::uint8_t> frame = cbor_encode(msg);
    cbor::Decoder in{std::span<const std::uint8_t>(frame)};
    auto read = decode_server_msg(in);
    EXPECT_TRUE(read) << read.error().message;
    return read ? *read : ServerMsg(server_msg::Pong{});
}

std::vector<ServerMsg> poll_read(const std::vector<ServerMsg>& feed) {
    std::string text;
    serialize_json(std::span<const ServerMsg>(feed), text);
    auto read = read_ops_poll_reply(text);
    EXPECT_TRUE(read) << read.error().message;
    return read ? *read : std::vector<ServerMsg>{};
}

std::vector<DocOp> journal_read(const std::vector<DocOp>& ops) {
    std::string text;
    JsonArrayWriter array(text);
    for (const DocOp& op : ops) op.serialize_json(array);
    array.close();
    auto read = read_op_journal(text);
    EXPECT_TRUE(read) << read.error().error.message;
    return read ? *read : std::vector<DocOp>{};
}

TEST(CodecPaths, EveryOperationComesBackOnEveryRoad) {
    const std::vector<DocOp> ops = edge_ops();
    for (const DocOp& op : ops) {
        SCOPED_TRACE(std::string(op.name()) + " #" + std::to_string(&op - ops.data()));
        const ClientMsg edit = client_msg::CellEdit{{op}};
        EXPECT_TRUE(client_frame_read(edit) == edit);
        const ServerMsg applied = server_msg::ApplyCells{7, id_of(3), {op}};
        EXPECT_TRUE(server_frame_read(applied) == applied);
        EXPECT_TRUE(poll_read({applied}) == std::vector<ServerMsg>{applied});
        EXPECT_TRUE(journal_read({op}) == std::vector<DocOp>{op});
    }
    // The whole list at once, in order, on the roads that carry lists.
    std::vector<DocOp> small;
    for (const DocOp& op : ops)
        if (!std::holds_alternative<SortRange>(op) || std::get<SortRange>(op).perm.empty()) small.push_back(op);
    const ServerMsg batch = server_msg::ApplyCells{std::numeric_limits<std::uint64_t>::max(), id_of(4), small};
    EXPECT_TRUE(server_frame_read(batch) == batch);
    EXPECT_TRUE(poll_read({batch, batch}) == (std::vector<ServerMsg>{batch, batch}));
    EXPECT_TRUE(journal_read(small) == small);
}

TEST(CodecPaths, CountersAndTextsOfMessagesComeBack) {
    constexpr std::uint64_t kU64 = std::numeric_limits<std::uint64_t>::max();
    constexpr std::int64_t kI64Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t kI64Max = std::numeric_limits<std::int64_t>::max();
    const std::vector<ClientMsg> client = {
        client_msg::Hello{65535, id_of(5), kU64, {{id_of(6), {0, 23, 24, 255}}}},
        client_msg::Hello{0, id_of(5), std::nullopt, {}},
        client_msg::Ack{kU64},
        client_msg::GetVersionDiff{kU64},
        client_msg::RestoreVersion{0},
        client_msg::TextEdit{id_of(7), every_byte_list()},
        client_msg::Presence{Focus{focus::Sheet{id_of(8), CellPair{4294967295u, 0}, std::nullopt, true}}},
        client_msg::Presence{Focus{focus::Paper{id_of(9), {}, std::vector<std::uint8_t>{255, 0}}}},
    };
    std::vector<ServerMsg> server;
    for (const std::string& text : edge_texts()) {
        client_msg::Checkpoint checkpoint{text};
        EXPECT_TRUE(client_frame_read(checkpoint) == ClientMsg(checkpoint));
        server.push_back(server_msg::Error{ErrorCode::Conflict, text});
        server.push_back(server_msg::PeerJoin{PeerInfo{id_of(10), text, 255, Focus{focus::None{}}, false}});
        server.push_back(server_msg::VersionList{{VersionEntry{kU64, kU64 - 1, text, text, text},
                                                  VersionEntry{0, std::nullopt, text, std::nullopt, text}}});
        server.push_back(server_msg::VersionDiff{
            kU64, VersionDiffDto{4294967295u, 0, 1, 2, 3, 4, 5, text, {CellChangeDto{text, "XFD1048576", text, text}}}});
    }
    for (const ClientMsg& msg : client) EXPECT_TRUE(client_frame_read(msg) == msg) << wire_name(kind_of(msg));
    server.push_back(server_msg::Snapshot{kU64, "/files/x/blob", kI64Min, {{id_of(11), {1, 2, 3}}}, {}});
    server.push_back(server_msg::Snapshot{0, "", kI64Max, {}, {}});
    server.push_back(server_msg::ApplyText{id_of(12), id_of(13),
                                           every_byte_list()});
    for (const ServerMsg& msg : server) EXPECT_TRUE(server_frame_read(msg) == msg) << wire_name(kind_of(msg));
    EXPECT_TRUE(poll_read(server) == server);
}

// The seeds of the fuzzer of the client's reading are messages a server
// sends: every websocket payload decodes and every poll reply reads.
TEST(CodecPaths, ServerSeedsRead) {
    std::size_t frames = 0, replies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(VANTORIX_COLLAB_SERVER_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (entry.path().extension() == ".cbor") {
            cbor::Decoder reader(bytes);
            auto msg = decode_server_msg(reader);
            EXPECT_TRUE(msg) << entry.path().filename() << ": " << (msg ? "" : msg.error().message);
            ++frames;
        } else {
            auto reply = read_ops_poll_reply(bytes);
            EXPECT_TRUE(reply) << entry.path().filename() << ": " << (reply ? "" : reply.error().message);
            ++replies;
        }
    }
    EXPECT_GE(frames, 12u);
    EXPECT_GE(replies, 12u);
}

}  // namespace
}  // namespace collab
