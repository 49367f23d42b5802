// The websocket plane on a loopback port, met by Beast websocket clients
// sending the codec's CBOR frames: admission, joining and Hello, edits
// reaching every peer, the relay and the frame sender, the listener over
// plain TCP and TLS, keep-alive and the stand-in session of a document
// that does not open. Every answer is compared with the exact CBOR of the
// message it stands for.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <bit>
#include <fstream>
#include <thread>

#include "collab-protocol/client_msg_cbor.h"
#include "collab-protocol/op_writers.h"
#include "collab-protocol/server_msg_cbor.h"
#include "collab-server/broadcast_relay.h"
#include "collab-server/client_frame.h"
#include "collab-server/project_names.h"
#include "collab-server/scan.h"
#include "collab-server/session.h"
#include "collab-server/tests/http_support.h"
#include "collab-server/tests/ws_plane.h"
#include "collab-server/tests/tls_fixture.h"
#include "collab-server/tls_config.h"
#include "collab-server/ws_serve.h"
#include "platform/core/uuid.h"

namespace collab {
namespace {

using namespace collab::testing;
namespace asio = boost::asio;
namespace ssl = asio::ssl;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using Bytes = std::vector<std::uint8_t>;

constexpr const char* kEditor = "e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0e0";
constexpr const char* kViewer = "7777777777777777777777777777777777777777777777777777777777777777";
constexpr const char* kHost = "h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0h0";

IdentityMap usual_identities() {
    IdentityMap ids;
    ids[kEditor] = Identity{"u-e", "erin", Role::Editor};
    ids[kViewer] = Identity{"u-v", "vic", Role::Viewer};
    ids[kHost] = Identity{"u-h", "hal", Role::Host};
    return ids;
}

// The websocket plane of one server on 127.0.0.1, port 0, on one thread.
struct Plane : WsPlane {
    explicit Plane(IdentityMap ids = usual_identities(), std::optional<tls::ServerTlsConfig> tls = std::nullopt,
                   std::chrono::milliseconds tls_limit = runtime::kWsTlsHandshakeLimit,
                   tcp::endpoint addr = {asio::ip::address_v4::loopback(), 0})
        : WsPlane(std::move(ids), std::move(tls), tls_limit, addr) {}

    // The raw answer to `bytes`, up to the end of the connection or of the
    // 101's header block.
    std::string ask(const std::string& bytes) const {
        asio::io_context c;
        tcp::socket s(c);
        s.connect({asio::ip::address_v4::loopback(), port()});
        asio::write(s, asio::buffer(bytes));
        std::string answer;
        boost::system::error_code ec;
        asio::read_until(s, asio::dynamic_buffer(answer), "\r\n\r\n", ec);
        if (answer.rfind("HTTP/1.1 101", 0) != 0) asio::read(s, asio::dynamic_buffer(answer), ec);
        return answer;
    }
    std::string upgrade(const std::string& path, const std::string& fields) const {
        return ask("GET " + path + " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n" + fields + "\r\n");
    }
};

// A websocket client of one token.
struct Client : WsClient {
    Client(std::uint16_t port, const std::string& token, const Uuid& doc) : WsClient(port, token, doc) {}
};

Bytes cbor(const ServerMsg& m) { return cbor_encode(m); }

ClientMsg hello(const Uuid& doc, std::optional<std::uint64_t> resume = std::nullopt, std::uint16_t protocol = 1) {
    client_msg::Hello h;
    h.protocol = protocol;
    h.doc_id = doc;
    h.resume_seq = resume;
    return h;
}

std::string snapshot_url(const Uuid& doc) { return "/files/" + platform::uuid_text(doc.bytes) + "/blob"; }

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// ---------------------------------------------------------------- handshake

TEST(WsHandshake, OneDocumentInEveryTextFormAndOnlyExactPathsAndTokens) {
    Plane p;
    ASSERT_NE(p.port(), 0);
    const std::string id = platform::uuid_text(p.doc.bytes);
    std::string upper = id, bare;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (char c : id)
        if (c != '-') bare += c;
    const std::string editor = std::string(kEditor);
    const auto auth = [](const std::string& value) { return "Authorization: " + value + "\r\n"; };
    const std::string good = auth("Bearer " + editor);
    const struct Case {
        std::string path, fields;
        bool admitted;
    } cases[] = {
        {"/ws/doc/" + id, good, true},
        {"/ws/doc/" + upper, good, true},
        {"/ws/doc/{" + id + "}", good, true},
        {"/ws/doc/urn:uuid:" + id, good, true},
        {"/ws/doc/" + bare, good, true},
        {"/ws/doc/" + id + "?x=1&y=/", good, true},
        {"/ws/doc/" + id, good + auth("Bearer nonsense"), true},  // only the first field counts
        {"/ws/doc/" + id + "/", good, false},
        {"/WS/DOC/" + id, good, false},
        {"/ws/doc/", good, false},
        {"/ws/doc" + id, good, false},
        {"/ws/docx" + id, good, false},
        {"/ws/doc/%7B" + id + "%7D", good, false},
        {"/ws/doc/" + id, "", false},
        {"/ws/doc/" + id, auth("bearer " + editor), false},
        {"/ws/doc/" + id, auth("Bearer  " + editor), false},
        {"/ws/doc/" + id, auth("Bearer"), false},
        {"/ws/doc/" + id, auth("Bearer " + editor + "\x7F"), false},
        {"/ws/doc/" + id, auth("Bearer " + editor + "\x80"), false},
        {"/ws/doc/" + id, auth("Bearer " + editor.substr(1)), false},
        {"/ws/doc/" + id, auth("Bearer " + editor + "0"), false},
        {"/ws/doc/" + id, auth("Bearer nonsense") + good, false},
    };
    for (const Case& c : cases) {
        const std::string answer = p.upgrade(c.path, c.fields);
        if (c.admitted)
            EXPECT_EQ(answer.rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << c.path << " | " << c.fields;
        else
            EXPECT_EQ(answer, std::string(runtime::kWsRefusal)) << c.path << " | " << c.fields;
    }
    // Every admitted form names the one document.
    Client a(p.port(), kEditor, p.doc);
    a.send(hello(p.doc));
    EXPECT_EQ(a.next(), cbor(server_msg::Snapshot{0, snapshot_url(p.doc), 0, {}, {}}));
    EXPECT_EQ(p.server->live_sessions(), 1u);
    // A bad path with a good token and a good path with a bad token: the
    // same bytes.
    EXPECT_EQ(p.upgrade("/ws/doc/x", good), p.upgrade("/ws/doc/" + id, auth("Bearer x")));
}

TEST(WsHandshake, TheAnswerNamesTheClientAndItsRoleAfterTheUpgradeFields) {
    Plane p;
    const std::string path = "/ws/doc/" + platform::uuid_text(p.doc.bytes);
    const std::string answer =
        lower(p.upgrade(path, std::string("Authorization: Bearer ") + kViewer + "\r\nx-client-id: mine\r\n"));
    std::vector<std::size_t> at;
    for (const char* name : {"\r\nconnection: ", "\r\nupgrade: ", "\r\nsec-websocket-accept: ", "\r\nx-client-id: ",
                             "\r\nx-role: viewer\r\n"}) {
        at.push_back(answer.find(name));
        EXPECT_NE(at.back(), std::string::npos) << name << "\n" << answer;
    }
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << answer;
    EXPECT_EQ(answer.find("x-client-id: mine"), std::string::npos);

    Client a(p.port(), kEditor, p.doc), b(p.port(), kEditor, p.doc), h(p.port(), kHost, p.doc);
    for (const Client* c : {&a, &b}) {
        EXPECT_EQ(c->client_id.size(), 36u);
        EXPECT_EQ(c->client_id, platform::uuid_text(c->id().bytes));  // lower case, hyphenated
        EXPECT_EQ(c->client_id[14], '4');                             // version 4
        EXPECT_EQ(c->role, "editor");
    }
    EXPECT_NE(a.client_id, b.client_id);
    EXPECT_EQ(h.role, "host");
}

TEST(WsHandshake, AnEmptyTokenMapRefusesEveryone) {
    Plane p{IdentityMap{}};
    const std::string path = "/ws/doc/" + platform::uuid_text(p.doc.bytes);
    EXPECT_EQ(p.upgrade(path, std::string("Authorization: Bearer ") + kEditor + "\r\n"), std::string(runtime::kWsRefusal));
    EXPECT_EQ(p.upgrade(path, "Authorization: Bearer \r\n"), std::string(runtime::kWsRefusal));
}

TEST(WsHandshake, HeadsOutsideTheRulesGetNoAnswerAtAll) {
    Plane p;
    const std::string head = "GET /ws/doc/" + platform::uuid_text(p.doc.bytes) +
                             " HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
                             "Authorization: Bearer " + std::string(kEditor) + "\r\n";
    const std::string plain_get = "GET /ws/doc/" + platform::uuid_text(p.doc.bytes) + " HTTP/1.1\r\nHost: x\r\n" +
                                  "Authorization: Bearer " + std::string(kEditor) + "\r\n\r\n";
    // A masked websocket frame (a Ping message) right behind the request.
    const std::string early_frame = head + "\r\n" + std::string("\x82\x80\x00\x00\x00\x00", 6);
    EXPECT_EQ(p.ask(plain_get), "");
    EXPECT_EQ(p.ask(early_frame), "");
    EXPECT_EQ(p.ask(head + "X-Pad: " + std::string(70'000, 'a') + "\r\n\r\n"), "");
    // A key longer than the base64 of 16 bytes: no answer either, not the
    // websocket layer's own 400.
    std::string long_key = head;
    long_key.replace(long_key.find("dGhlIHNhbXBsZSBub25jZQ=="), 24, "dGhlIHNhbXBsZSBub25jZQ==AAAA");
    EXPECT_EQ(p.ask(long_key + "\r\n"), "");
    // "Host" is no condition of the upgrade: without it, the 101.
    std::string no_host = head;
    no_host.erase(no_host.find("Host: x\r\n"), 9);
    EXPECT_EQ(p.ask(no_host + "\r\n").rfind("HTTP/1.1 101 Switching Protocols\r\n", 0), 0u) << p.ask(no_host + "\r\n");

    // The same head in 65 pieces of 100 bytes: cut off at the 65th read.
    std::string slow = head;
    while (slow.size() < 65 * 100) slow += "X-Pad: aaaaaaaaaaaaaaaa\r\n";
    asio::io_context c;
    tcp::socket s(c);
    s.connect({asio::ip::address_v4::loopback(), p.port()});
    s.set_option(tcp::no_delay(true));
    boost::system::error_code ec;
    for (std::size_t i = 0; i < 65 && !ec; ++i) {
        asio::write(s, asio::buffer(slow.data() + i * 100, 100), ec);
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    asio::write(s, asio::buffer(std::string("\r\n")), ec);
    std::string answer;
    asio::read(s, asio::dynamic_buffer(answer), ec);
    EXPECT_EQ(answer, "");
    // A good head in pieces is still served.
    EXPECT_EQ(p.upgrade("/ws/doc/" + platform::uuid_text(p.doc.bytes), std::string("Authorization: Bearer ") + kEditor + "\r\n")
                  .rfind("HTTP/1.1 101", 0),
              0u);
}

// ------------------------------------------------------------------ joining

TEST(WsJoining, HelloGetsASnapshotOrTheMissedBatches) {
    LogLines log;
    Plane p;
    Client c(p.port(), kEditor, p.doc);
    const std::string url = snapshot_url(p.doc);
    c.send(hello(p.doc));
    EXPECT_EQ(c.next(), cbor(server_msg::Snapshot{0, url, 0, {}, {}}));
    EXPECT_EQ(log.count("' snapshot at seq 0"), 1u);

    c.send(client_msg::CellEdit{set_cell(1, 0, "North")});
    const Bytes first = cbor(server_msg::ApplyCells{1, c.id(), set_cell(1, 0, "North")});
    EXPECT_EQ(c.next(), first);

    // At the current number: nothing, and the DEBUG line says 0.
    c.send(hello(p.doc, 1));
    c.expect_nothing_more();
    EXPECT_EQ(log.count("doc " + platform::uuid_text(p.doc.bytes) + ": 'erin' resume from 1 → 0 op(s)"), 1u);
    // From 0: the one batch. Above the current number: a snapshot.
    c.send(hello(p.doc, 0));
    EXPECT_EQ(c.next(), first);
    c.send(hello(p.doc, 2));
    EXPECT_EQ(c.next(), cbor(server_msg::Snapshot{1, url, 0, {}, {}}));

    // Once the log has dropped batch 2, resuming from 0 needs a snapshot;
    // from 1 the log still reaches.
    for (std::size_t i = 0; i < DocSession::kLogEntries; ++i) ASSERT_TRUE(apply_doc_ops(*p.live(), c.id(), {}).ok());
    const Bytes last = cbor(server_msg::ApplyCells{DocSession::kLogEntries + 1, c.id(), {}});
    while (c.next() != last) {
    }
    c.send(hello(p.doc, 0));
    EXPECT_EQ(c.next(), cbor(server_msg::Snapshot{DocSession::kLogEntries + 1, url, 0, {}, {}}));
    c.send(hello(p.doc, 1));
    EXPECT_EQ(c.next(), cbor(server_msg::ApplyCells{2, c.id(), {}}));
}

TEST(WsJoining, AWrongProtocolIsAnsweredBeforeTheEnd) {
    LogLines log;
    Plane p;
    Client c(p.port(), kEditor, p.doc);
    // Everything queued before the answer is written first.
    for (int i = 0; i < 200; ++i) c.send(client_msg::Ping{});
    c.send(hello(p.doc, std::nullopt, 2));
    for (int i = 0; i < 200; ++i) ASSERT_EQ(c.next(), cbor(server_msg::Pong{}));
    EXPECT_EQ(c.next(), cbor(server_msg::Error{ErrorCode::Incompatible, "protocol mismatch"}));
    boost::beast::flat_buffer b;
    boost::system::error_code ec;
    ASSERT_TRUE(c.read_within(b, ec)) << "the connection is still open";
    EXPECT_TRUE(ec);
    EXPECT_TRUE(eventually([&] { return log.count("disconnect: 'erin' ← doc ") == 1; }));
}

TEST(WsJoining, FramesOverTheLimitOrUndecodableAreAnsweredAndTheConnectionGoesOn) {
    Plane p;
    Client c(p.port(), kEditor, p.doc);
    // A CellEdit of exactly 4 MiB decodes (and is refused by the engine for
    // its long text); one byte more does not reach the decoder.
    const auto edit_of = [](std::size_t text) {
        return collab::client_msg::serialize_cbor(client_msg::CellEdit{set_cell(0, 0, std::string(text, 'x'))});
    };
    const std::size_t base = edit_of(100'000).size() - 100'000;
    const Bytes exact = edit_of(kMaxClientFrameBytes - base);
    ASSERT_EQ(exact.size(), kMaxClientFrameBytes);
    c.send_bytes(exact);
    EXPECT_EQ(c.next(), cbor(server_msg::Error{ErrorCode::TooLarge, "rejected"}));
    c.send_bytes(edit_of(kMaxClientFrameBytes - base + 1));
    EXPECT_EQ(c.next(), cbor(server_msg::Error{ErrorCode::TooLarge, "bad frame"}));
    c.send_bytes({0xFF, 0x00, 0x13});
    EXPECT_EQ(c.next(), cbor(server_msg::Error{ErrorCode::Incompatible, "bad frame"}));
    // A text frame is not read. (The websocket layer itself closes a text
    // frame that is not UTF-8, as RFC 6455 asks, so a CBOR message cannot
    // travel as one.)
    c.ws.text(true);
    c.ws.write(asio::buffer(std::string("{\"kind\":\"Ping\"}")));
    c.ws.binary(true);
    c.expect_nothing_more();
}

TEST(WsJoining, AClientWithoutHelloGetsBroadcastsAndPongs) {
    Plane p;
    Client quiet(p.port(), kViewer, p.doc), author(p.port(), kEditor, p.doc);
    for (Client* c : {&quiet, &author}) c->expect_nothing_more();  // joined: the upgrade's answer comes first
    author.send(client_msg::CellEdit{set_cell(1, 0, "x")});
    const Bytes applied = cbor(server_msg::ApplyCells{1, author.id(), set_cell(1, 0, "x")});
    EXPECT_EQ(author.next(), applied);
    EXPECT_EQ(quiet.next(), applied);
    quiet.expect_nothing_more();
}

TEST(WsJoining, AnUnknownDocumentJoinsOneEmptySessionAndCountsItsPeers) {
    LogLines log;
    Plane p;
    const Uuid unknown{platform::random_uuid_v4()};
    const std::string id = platform::uuid_text(unknown.bytes);
    Client a(p.port(), kEditor, unknown);
    a.send(hello(unknown));
    EXPECT_EQ(a.next(), cbor(server_msg::Snapshot{0, snapshot_url(unknown), 0, {}, {}}));
    EXPECT_EQ(log.count("connect: 'erin' (role editor) → doc " + id + " [1 peer(s)]"), 1u);
    Client b(p.port(), kViewer, unknown);
    b.expect_nothing_more();
    EXPECT_EQ(log.count("connect: 'vic' (role viewer) → doc " + id + " [2 peer(s)]"), 1u);
    ASSERT_TRUE(p.server->session(unknown));
    EXPECT_TRUE(p.server->session(unknown)->placeholder());
}

// Anyone with a token can make a stand-in by naming an id no file has; as
// many stand-ins as the server opens documents still leave every document
// of the served folder free to open.
TEST(WsJoining, StandInsForUnknownIdsNeverKeepADocumentFromOpening) {
    Plane p;
    std::vector<std::unique_ptr<Client>> strangers;
    for (std::size_t i = 0; i < ServerState::kMaxSessions; ++i)
        strangers.push_back(std::make_unique<Client>(p.port(), kViewer, Uuid{platform::random_uuid_v4()}));
    for (auto& c : strangers) c->expect_nothing_more();  // each joined its stand-in
    ASSERT_EQ(p.server->live_sessions(), ServerState::kMaxSessions);
    Client editor(p.port(), kEditor, p.doc);
    editor.send(hello(p.doc));
    EXPECT_EQ(editor.next(), cbor(server_msg::Snapshot{0, snapshot_url(p.doc), 0, {}, {}}));
    ASSERT_TRUE(p.live());
    EXPECT_FALSE(p.live()->placeholder());
    editor.send(client_msg::CellEdit{set_cell(1, 0, "kept")});
    EXPECT_EQ(editor.next(), cbor(server_msg::ApplyCells{1, editor.id(), set_cell(1, 0, "kept")}));
}

// -------------------------------------------------------------------- edits

TEST(WsEdits, ABatchReturnsToEveryClientWithItsAuthorAsOrigin) {
    LogLines log;
    Plane p;
    Client author(p.port(), kEditor, p.doc), peer(p.port(), kViewer, p.doc), host(p.port(), kHost, p.doc);
    for (Client* c : {&author, &peer, &host}) c->expect_nothing_more();  // joined
    const std::string id = platform::uuid_text(p.doc.bytes);
    author.send(client_msg::CellEdit{set_cell(1, 0, "North")});
    const Bytes one = cbor(server_msg::ApplyCells{1, author.id(), set_cell(1, 0, "North")});
    for (Client* c : {&author, &peer, &host}) EXPECT_EQ(c->next(), one);
    EXPECT_EQ(log.count("doc " + id + ": 'erin' applied 1 op(s) → seq 1"), 1u);

    // A host edits like an editor; an empty batch takes a number too.
    host.send(client_msg::CellEdit{set_cell(2, 0, "South")});
    host.send(client_msg::CellEdit{{}});
    const Bytes two = cbor(server_msg::ApplyCells{2, host.id(), set_cell(2, 0, "South")});
    const Bytes three = cbor(server_msg::ApplyCells{3, host.id(), {}});
    for (Client* c : {&author, &peer, &host}) {
        EXPECT_EQ(c->next(), two);
        EXPECT_EQ(c->next(), three);
        c->expect_nothing_more();
    }
    EXPECT_EQ(log.count("doc " + id + ": 'hal' applied 0 op(s) → seq 3"), 1u);

    // An edit through the HTTP route's call reaches every websocket client.
    const Uuid http_origin{platform::random_uuid_v4()};
    std::thread([&] { ASSERT_TRUE(apply_doc_ops(*p.live(), http_origin, set_cell(3, 0, "West")).ok()); }).join();
    for (Client* c : {&author, &peer, &host})
        EXPECT_EQ(c->next(), cbor(server_msg::ApplyCells{4, http_origin, set_cell(3, 0, "West")}));
}

// A width or height at a float's edges passes through the server as its
// author sent it: every client gets the batch with the same 32 bits.
TEST(WsEdits, SizesAtTheEdgesOfAFloatReachEveryClientBitForBit) {
    Plane p;
    Client author(p.port(), kEditor, p.doc), peer(p.port(), kViewer, p.doc);
    for (Client* c : {&author, &peer}) c->expect_nothing_more();  // joined
    const Uuid sales = sheet_id_for_name("Sales");
    // -0, the least subnormal, infinity, a quiet NaN with a payload, a
    // signalling one, and payloads only single precision holds.
    const std::uint32_t bits[] = {0x80000000u, 0x00000001u, 0x7F800000u, 0x7FC02000u,
                                  0x7F802000u, 0x7FC00001u, 0xFFFFFFFFu};
    std::vector<DocOp> ops;
    for (std::uint32_t i = 0; i < std::size(bits); ++i) {
        ops.push_back(doc_op::ColResize{sales, i, std::bit_cast<float>(bits[i])});
        ops.push_back(doc_op::RowResize{sales, i, std::bit_cast<float>(bits[i])});
    }
    author.send(client_msg::CellEdit{ops});
    const Bytes batch = cbor(server_msg::ApplyCells{1, author.id(), ops});
    for (Client* c : {&author, &peer}) EXPECT_EQ(c->next(), batch);
}

TEST(WsEdits, RefusedBatchesChangeNothingAndAreAnsweredToTheirAuthor) {
    LogLines log;
    Plane p;
    Client viewer(p.port(), kViewer, p.doc), editor(p.port(), kEditor, p.doc);
    const std::string id = platform::uuid_text(p.doc.bytes);

    viewer.send(client_msg::CellEdit{set_cell(1, 0, "no")});
    EXPECT_EQ(viewer.next(), cbor(server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"}));
    EXPECT_EQ(log.count("doc " + id + ": 'vic' edit rejected (viewer)"), 1u);

    std::vector<DocOp> too_many;
    for (std::uint32_t i = 0; i < 1025; ++i) too_many.push_back(set_cell(i, 0, "x").front());
    editor.send(client_msg::CellEdit{too_many});
    EXPECT_EQ(editor.next(), cbor(server_msg::Error{ErrorCode::TooLarge, "rejected"}));
    EXPECT_EQ(log.count("doc " + id + ": 'erin' edit rejected (TooLarge)"), 1u);

    std::vector<DocOp> half_bad = set_cell(1, 0, "first");
    half_bad.push_back(doc_op::CellSet{sheet_id_for_name("Nowhere"), 0, 0, "second"});
    editor.send(client_msg::CellEdit{half_bad});
    EXPECT_EQ(editor.next(), cbor(server_msg::Error{ErrorCode::NotFound, "rejected"}));
    EXPECT_EQ(p.live()->current_seq(), 0u);
    bool first_applied = false;
    p.live()->with_state([&](const DocState& s) {
        for (const SheetState& sheet : s.sheets)
            if (sheet.name == "Sales" && sheet.cells->get(CellKey{1, 0})) first_applied = true;
    });
    EXPECT_FALSE(first_applied);
    // Nobody else heard of any of it.
    viewer.expect_nothing_more();
    editor.expect_nothing_more();
}

TEST(WsEdits, TextEditsAreRefusedForViewersAndUnknownPapersAndWaitForTheTextJob) {
    LogLines log;
    Plane p;
    const Uuid paper = paper_id_for_name("Notes");
    Client viewer(p.port(), kViewer, p.doc), editor(p.port(), kEditor, p.doc);
    editor.expect_nothing_more();  // joined
    p.live()->with_state([&](DocState& s) { s.papers.push_back(PaperEntry{"Notes", std::nullopt, paper}); });
    viewer.send(client_msg::TextEdit{paper, {1, 2, 3}});
    EXPECT_EQ(viewer.next(), cbor(server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"}));
    editor.send(client_msg::TextEdit{Uuid{platform::random_uuid_v4()}, {1}});
    editor.send(client_msg::TextEdit{paper, {1, 2, 3}});
    editor.expect_nothing_more();
    viewer.expect_nothing_more();
    const std::string id = platform::uuid_text(p.doc.bytes);
    EXPECT_EQ(log.count("doc " + id + ": 'erin' text update rejected (Incompatible)"), 1u);
    EXPECT_EQ(log.count("text update"), 1u);
}

// A text update merged into the Paper's shared text reaches every client,
// its author included, with the author's exact bytes; what the text refuses
// reaches nobody.
TEST(WsEdits, TextEditsAreMergedAndBroadcastAsTheyWereSent) {
    LogLines log;
    Plane p;
    const Uuid paper = paper_id_for_name("Notes");
    Client editor(p.port(), kEditor, p.doc), viewer(p.port(), kViewer, p.doc);
    // Both joined before the first edit: the upgrade's answer comes before
    // the connection subscribes to the document's broadcasts.
    for (Client* c : {&editor, &viewer}) c->expect_nothing_more();
    p.live()->with_state([&](DocState& s) { s.papers.push_back(PaperEntry{"Notes", std::nullopt, paper}); });
    crdt::TextDoc author(1);
    const Bytes hi = author.insert(0, u"hi 😀");
    editor.send(client_msg::TextEdit{paper, hi});
    for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), cbor(server_msg::ApplyText{paper, editor.id(), hi}));
    EXPECT_EQ(p.live()->paper_text("Notes"), "hi 😀");
    EXPECT_EQ(p.live()->text_rev(), 1u);
    const std::string id = platform::uuid_text(p.doc.bytes);
    EXPECT_EQ(log.count("doc " + id + ": 'erin' text update for 'Notes'"), 1u);
    // An empty update changes nothing and is still broadcast.
    editor.send(client_msg::TextEdit{paper, {}});
    for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), cbor(server_msg::ApplyText{paper, editor.id(), {}}));
    EXPECT_EQ(p.live()->text_rev(), 1u);
    // One byte over 1 MiB: refused by its length, heard by nobody.
    editor.send(client_msg::TextEdit{paper, Bytes(1'048'577, 0)});
    editor.expect_nothing_more();
    viewer.expect_nothing_more();
    EXPECT_EQ(log.count("doc " + id + ": 'erin' text update rejected (TooLarge)"), 1u);
    // A cell edit right behind a text edit waits for the text job: its
    // ApplyCells comes after the ApplyText.
    crdt::TextDoc big(2);
    const Bytes long_text = big.insert(0, std::u16string(1'000'000, u'x'));
    editor.send(client_msg::TextEdit{paper, long_text});
    editor.send(client_msg::CellEdit{set_cell(1, 0, "after")});
    EXPECT_EQ(editor.next(), cbor(server_msg::ApplyText{paper, editor.id(), long_text}));
    EXPECT_EQ(editor.next(), cbor(server_msg::ApplyCells{1, editor.id(), set_cell(1, 0, "after")}));
    EXPECT_EQ(p.live()->paper_text("Notes")->size(), 1'000'000u + std::string("hi 😀").size());
    EXPECT_EQ(p.live()->text_rev(), 2u);
}

TEST(WsEdits, VersionRequestsFollowTheRolesAndARestoreOfAnUnknownVersionFails) {
    Plane p;
    Client viewer(p.port(), kViewer, p.doc), editor(p.port(), kEditor, p.doc);
    const Bytes refused = cbor(server_msg::Error{ErrorCode::Forbidden, "viewer cannot edit"});
    viewer.send(client_msg::Checkpoint{});
    EXPECT_EQ(viewer.next(), refused);
    viewer.send(client_msg::RestoreVersion{1});
    EXPECT_EQ(viewer.next(), refused);
    viewer.send(client_msg::ListVersions{});
    EXPECT_EQ(viewer.next(), cbor(server_msg::VersionList{}));
    viewer.send(client_msg::GetVersionDiff{1});
    EXPECT_EQ(viewer.next(), cbor(server_msg::Error{ErrorCode::NotFound, "version diff failed"}));
    viewer.expect_nothing_more();
    editor.send(client_msg::RestoreVersion{99});
    EXPECT_EQ(editor.next(), cbor(server_msg::Error{ErrorCode::NotFound, "restore failed"}));
    editor.expect_nothing_more();
}

// ------------------------------------------------------- relay and sender

TEST(WsRelay, AHeldRelayGetsOneResyncThenTheNewestRingfulWhileOthersGetAll) {
    Plane p;
    Client others(p.port(), kEditor, p.doc);
    others.expect_nothing_more();
    std::shared_ptr<runtime::RelayHold> hold = runtime::hold_next_relay();
    Client held(p.port(), kViewer, p.doc);
    held.send(hello(p.doc));  // answered by the session, not the relay
    EXPECT_EQ(held.next(), cbor(server_msg::Snapshot{0, snapshot_url(p.doc), 0, {}, {}}));
    const Uuid origin{platform::random_uuid_v4()};
    for (int chunk = 0; chunk < 3; ++chunk) {
        for (int i = 0; i < 500; ++i) ASSERT_TRUE(apply_doc_ops(*p.live(), origin, {}).ok());
        for (int i = 1; i <= 500; ++i)
            ASSERT_EQ(others.next(), cbor(server_msg::ApplyCells{static_cast<std::uint64_t>(chunk * 500 + i), origin, {}}));
    }
    hold->release();
    EXPECT_EQ(held.next(), cbor(server_msg::Resync{ResyncReason::BroadcastLag}));
    for (std::uint64_t seq = 1500 - 1024 + 1; seq <= 1500; ++seq)
        ASSERT_EQ(held.next(), cbor(server_msg::ApplyCells{seq, origin, {}}));
    held.expect_nothing_more();
}

TEST(WsRelay, OnlyWhatIsPublishedAfterJoiningArrivesAndEachMessageIsOneBinaryMessage) {
    Plane p;
    Client first(p.port(), kEditor, p.doc);
    first.expect_nothing_more();
    const Uuid origin{platform::random_uuid_v4()};
    ASSERT_TRUE(apply_doc_ops(*p.live(), origin, set_cell(1, 0, "before")).ok());
    EXPECT_EQ(first.next(), cbor(server_msg::ApplyCells{1, origin, set_cell(1, 0, "before")}));
    Client late(p.port(), kEditor, p.doc);
    late.expect_nothing_more();

    // A (the session's), B (the relay's), C (the session's).
    late.send(client_msg::Ping{});
    EXPECT_EQ(late.next(), cbor(server_msg::Pong{}));
    ASSERT_TRUE(apply_doc_ops(*p.live(), origin, {}).ok());
    EXPECT_EQ(late.next(), cbor(server_msg::ApplyCells{2, origin, {}}));
    late.send(client_msg::Ping{});
    EXPECT_EQ(late.next(), cbor(server_msg::Pong{}));

    // A large ApplyCells: one message of exactly its encoding.
    std::vector<DocOp> big;
    for (std::uint32_t r = 0; r < 200; ++r) big.push_back(set_cell(r, 0, std::string(10'000, 'a' + r % 26)).front());
    late.send(client_msg::CellEdit{big});
    const Bytes want = cbor(server_msg::ApplyCells{3, late.id(), big});
    ASSERT_GT(want.size(), 2'000'000u);
    EXPECT_EQ(late.next(), want);
    EXPECT_EQ(first.next(), cbor(server_msg::ApplyCells{2, origin, {}}));
    EXPECT_EQ(first.next(), want);
}

// A client that asks for more than it reads (here a resume of the whole op
// log per Hello, never read) is given up once what waits for it passes the
// server's bound; the document and its other clients go on.
TEST(WsRelay, AClientThatDoesNotReadWhatItAsksForIsGivenUp) {
    LogLines log;
    Plane p;
    p.server->set_ws_backlog_limit(std::size_t{1} << 20);
    Client editor(p.port(), kEditor, p.doc), greedy(p.port(), kViewer, p.doc);
    for (Client* c : {&editor, &greedy}) c->expect_nothing_more();  // joined
    const Uuid origin{platform::random_uuid_v4()};
    // 900 kB in all stays under the bound even when the server has written
    // none of it to the sockets yet (a busy machine), so neither client is
    // given up before it asks for more.
    for (std::uint32_t r = 0; r < 20; ++r)
        ASSERT_TRUE(apply_doc_ops(*p.live(), origin, set_cell(r, 0, std::string(45'000, 'a'))).ok());
    for (std::uint32_t r = 0; r < 20; ++r) ASSERT_FALSE(editor.next().empty());
    // About 0.9 MB of answers per Hello, 36 MB asked for and none of it read.
    boost::system::error_code ec;
    for (int i = 0; i < 40 && !ec; ++i) greedy.ws.write(asio::buffer(client_msg::serialize_cbor(hello(p.doc, 0))), ec);
    EXPECT_TRUE(eventually([&] { return log.count("disconnect: 'vic' ← doc ") == 1; }));
    EXPECT_TRUE(eventually([&] { return p.live()->subscribers() == 1; }));
    editor.send(client_msg::CellEdit{set_cell(30, 0, "on")});
    EXPECT_EQ(editor.next(), cbor(server_msg::ApplyCells{21, editor.id(), set_cell(30, 0, "on")}));
}

// ----------------------------------------------------------------- listener

TEST(WsListener, ATakenAddressEndsServingWithTheBindErrorAndNoReport) {
    Plane first;
    ASSERT_NE(first.port(), 0);
    Plane second{usual_identities(), std::nullopt, runtime::kWsTlsHandshakeLimit,
                 tcp::endpoint{asio::ip::address_v4::loopback(), first.port()}};
    EXPECT_FALSE(second.bound);
    ASSERT_TRUE(eventually([&] { return second.ended.has_value(); }));
    ASSERT_FALSE(*second.ended);
    EXPECT_EQ(second.ended->message(), "Address already in use");
}

TEST(WsListener, NoLineHoldsThePeersAddress) {
    LogLines log;
    std::uint16_t client_port = 0;
    {
        Plane p;
        Client c(p.port(), kEditor, p.doc);
        client_port = c.ws.next_layer().local_endpoint().port();
        c.send(hello(p.doc));
        (void)c.next();
        (void)p.upgrade("/ws/doc/x", "");
        c.ws.close(websocket::close_code::normal);
        EXPECT_TRUE(eventually([&] { return log.count("disconnect: 'erin'") == 1; }));
    }
    EXPECT_GT(log.count("connect: 'erin'"), 0u);
    EXPECT_EQ(log.count(":" + std::to_string(client_port)), 0u);
    EXPECT_EQ(log.count("127.0.0.1"), 0u);
}

struct TlsFiles {
    Home dir{"-tls"};
    tls::ServerTlsConfig config;
    TlsFiles() {
        const CertAndKey made = make_cert_and_key(KeyKind::P256);
        std::ofstream(dir.path / "cert.pem") << made.cert_pem;
        std::ofstream(dir.path / "key.pem") << made.key_pkcs8_pem;
        config = *tls::load_tls_config(dir.path / "cert.pem", dir.path / "key.pem");
    }
};

TEST(WsListener, OverTlsFailedHandshakesEndWithOneLineAndStartNoSession) {
    LogLines log;
    TlsFiles files;
    Plane p{usual_identities(), files.config, std::chrono::milliseconds(400)};
    {  // connects and closes at once
        asio::io_context c;
        tcp::socket s(c);
        s.connect({asio::ip::address_v4::loopback(), p.port()});
    }
    EXPECT_TRUE(eventually([&] { return log.count("collab connection ended: ") == 1; }));
    EXPECT_EQ(log.count("collab connection ended: tls handshake: tls handshake eof"), 1u);

    // A plain websocket client on the TLS port starts no session.
    EXPECT_EQ(p.upgrade("/ws/doc/" + platform::uuid_text(p.doc.bytes), std::string("Authorization: Bearer ") + kEditor + "\r\n"),
              "");
    EXPECT_TRUE(eventually([&] { return log.count("collab connection ended: tls handshake: ") == 2; }));
    EXPECT_EQ(log.count("connect: "), 0u);

    // A stalled handshake holds nobody else up, and ends at the limit.
    asio::io_context c;
    tcp::socket stalled(c);
    stalled.connect({asio::ip::address_v4::loopback(), p.port()});
    ssl::context client_tls(ssl::context::tls_client);
    client_tls.set_verify_mode(ssl::verify_none);
    websocket::stream<ssl::stream<tcp::socket>> ws(c, client_tls);
    boost::beast::get_lowest_layer(ws).connect({asio::ip::address_v4::loopback(), p.port()});
    ws.next_layer().handshake(ssl::stream_base::client);
    ws.set_option(websocket::stream_base::decorator([](websocket::request_type& r) {
        r.set(boost::beast::http::field::authorization, std::string("Bearer ") + kEditor);
    }));
    ws.handshake("127.0.0.1", "/ws/doc/" + platform::uuid_text(p.doc.bytes));
    ws.binary(true);
    ws.write(asio::buffer(collab::client_msg::serialize_cbor(client_msg::Ping{})));
    boost::beast::flat_buffer got;
    ws.read(got);
    EXPECT_EQ(boost::beast::buffers_to_string(got.cdata()), std::string(reinterpret_cast<const char*>(cbor(server_msg::Pong{}).data()),
                                                                       cbor(server_msg::Pong{}).size()));
    EXPECT_TRUE(eventually([&] { return log.count("collab connection ended: tls handshake: timed out") == 1; }));
    std::array<char, 16> byte{};
    boost::system::error_code ec;
    stalled.read_some(asio::buffer(byte), ec);
    EXPECT_TRUE(ec);  // closed by the server
}

// --------------------------------------------------------------- keep-alive

TEST(WsKeepAlive, PingIsAnsweredInOrderAndPresenceActivityAndAcksReachNobody) {
    LogLines log;
    Plane p;
    Client viewer(p.port(), kViewer, p.doc), other(p.port(), kEditor, p.doc);
    for (int i = 0; i < 3; ++i) viewer.send(client_msg::Ping{});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(viewer.next(), cbor(server_msg::Pong{}));
    const std::size_t lines = log.lines.size();
    viewer.send(client_msg::Presence{});
    viewer.send(client_msg::Active{true});
    viewer.send(client_msg::Ack{999});
    viewer.expect_nothing_more();
    other.expect_nothing_more();
    EXPECT_EQ(log.lines.size(), lines);
    // A websocket Ping frame is answered by the websocket layer with its
    // payload, and by no message.
    std::string pong;
    viewer.ws.control_callback([&](websocket::frame_type kind, boost::beast::string_view payload) {
        if (kind == websocket::frame_type::pong) pong = std::string(payload);
    });
    viewer.ws.ping("are you there");
    viewer.expect_nothing_more();
    EXPECT_EQ(pong, "are you there");
    // {"kind": "Presence", "focus": 5}: a focus that is no Focus.
    viewer.send_bytes({0xA2, 0x64, 'k', 'i', 'n', 'd', 0x68, 'P', 'r', 'e', 's', 'e', 'n', 'c', 'e', 0x65, 'f', 'o', 'c',
                       'u', 's', 0x05});
    EXPECT_EQ(viewer.next(), cbor(server_msg::Error{ErrorCode::Incompatible, "bad frame"}));
    viewer.expect_nothing_more();
}

// -------------------------------------------------------------- placeholder

TEST(WsPlaceholder, AStandInForAFileThatDoesNotOpenIsNeverSavedAndLeavesWithItsLastConnection) {
    LogLines log;
    Plane p;
    const fs::path file = p.home.path / "a.vantor";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a project";
    const std::string stored = "not a project";
    {
        Client c(p.port(), kEditor, p.doc);
        c.send(client_msg::CellEdit{{doc_op::SheetInsert{sheet_id_for_name("New"), "New", std::nullopt, SheetKind::Grid}}});
        EXPECT_EQ(c.next(), cbor(server_msg::ApplyCells{1, c.id(),
                                                        {doc_op::SheetInsert{sheet_id_for_name("New"), "New", std::nullopt,
                                                                             SheetKind::Grid}}}));
        ASSERT_TRUE(p.live());
        EXPECT_TRUE(p.live()->placeholder());
        EXPECT_EQ(p.server->save_dirty_sessions(), 0u);
        EXPECT_EQ(p.server->save_dirty_sessions(true), 0u);
        EXPECT_FALSE(DocSession::to_project(*p.server, p.doc));
        std::ifstream in(file, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), stored);
        EXPECT_EQ(log.count("collab: document " + platform::uuid_text(p.doc.bytes) +
                            " could not be opened; its live session is not saved"),
                  1u);
        c.ws.close(websocket::close_code::normal);
    }
    EXPECT_TRUE(eventually([&] { return !p.live(); }));
    write_project(file, p.doc.bytes, "Back");
    Client again(p.port(), kEditor, p.doc);
    again.expect_nothing_more();
    ASSERT_TRUE(p.live());
    EXPECT_FALSE(p.live()->placeholder());
    EXPECT_EQ(p.live()->state_copy().sheets.size(), 1u);
}

// Two editors on one document, one inserting rows while the other types:
// after the server's last save and a new start over the same folder, the
// document opens with both clients' work.
TEST(WsEdits, TwoEditorsWorkSurvivesTheSaveAndARestart) {
    Plane p;
    Client a(p.port(), kEditor, p.doc), b(p.port(), kHost, p.doc);
    for (Client* c : {&a, &b}) c->expect_nothing_more();
    const Uuid sales = sheet_id_for_name("Sales");
    const Bytes first = cbor(server_msg::ApplyCells{1, a.id(), set_cell(3, 1, "from a")});
    a.send(client_msg::CellEdit{set_cell(3, 1, "from a")});
    for (Client* c : {&a, &b}) EXPECT_EQ(c->next(), first);
    const Bytes second = cbor(server_msg::ApplyCells{2, b.id(), {doc_op::RowInsert{sales, 0, 2}}});
    b.send(client_msg::CellEdit{{doc_op::RowInsert{sales, 0, 2}}});
    for (Client* c : {&a, &b}) EXPECT_EQ(c->next(), second);
    const Bytes third = cbor(server_msg::ApplyCells{3, b.id(), set_cell(0, 0, "from b")});
    b.send(client_msg::CellEdit{set_cell(0, 0, "from b")});
    for (Client* c : {&a, &b}) EXPECT_EQ(c->next(), third);
    const DocState live = p.live()->state_copy();
    EXPECT_EQ(p.server->save_dirty_sessions(true), 1u);

    ServerState again(p.home.path, usual_identities());
    catalog::scan(again);
    auto reopened = again.get_or_open_session(p.doc);
    ASSERT_TRUE(reopened);
    // The extents are the loader's own; the contents are the clients'.
    const DocState back = (*reopened)->state_copy();
    ASSERT_EQ(back.sheets.size(), 1u);
    EXPECT_EQ(*back.sheets[0].cells, *live.sheets.at(0).cells);
    EXPECT_EQ(cell_of(p.file, 0, 0), "from b");
    EXPECT_EQ(cell_of(p.file, 2, 0), "East");
    EXPECT_EQ(cell_of(p.file, 5, 1), "from a");
}

// An HTTP client meets the same document while a websocket peer holds its
// stand-in: nothing it sends may vanish into the stand-in, and once the
// file opens again its edit reaches the file and the peer is sent to it.
// ----------------------------------------------------------------- deletion
// A document deleted over HTTP while peers have it open, by its own route
// or with its folder: every peer hears it, and what they send afterwards
// is refused instead of applied to a session that is never saved.
TEST(WsDeletion, PeersOfADeletedDocumentAreToldAndTheirLaterEditsAreRefused) {
    struct Case {
        const char* what;
        bool folder;
    } cases[] = {{"the file", false}, {"its folder", true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Plane p;
        const Uuid doc{platform::random_uuid_v4()};
        const std::string id = platform::uuid_text(doc.bytes);
        fs::create_directories(p.home.path / "team");
        const fs::path file = p.home.path / "team" / "b.vantor";
        write_project(file, doc.bytes);
        p.server->catalog()->add(doc, file);
        Client editor(p.port(), kEditor, doc), viewer(p.port(), kViewer, doc);
        for (Client* c : {&editor, &viewer}) c->expect_nothing_more();
        editor.send(client_msg::CellEdit{set_cell(1, 0, "North")});
        const Bytes north = cbor(server_msg::ApplyCells{1, editor.id(), set_cell(1, 0, "North")});
        for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), north);

        HttpServer http(p.server);
        collab::testing::Client curl;
        const std::vector<std::string> auth = {std::string("Authorization: Bearer ") + kEditor};
        const std::string route = k.folder ? "/folders?path=team" : "/files/" + id;
        ASSERT_EQ(curl.request("DELETE", http.url(route), std::nullopt, auth).status, 204);
        const Bytes told = cbor(server_msg::Error{ErrorCode::NotFound, "document deleted"});
        for (Client* c : {&editor, &viewer}) EXPECT_EQ(c->next(), told);

        // Typing on: refused to its author, heard by nobody, stored nowhere.
        editor.send(client_msg::CellEdit{set_cell(2, 0, "South")});
        EXPECT_EQ(editor.next(), told);
        editor.send(client_msg::TextEdit{Uuid{platform::random_uuid_v4()}, {1}});
        EXPECT_EQ(editor.next(), told);
        for (Client* c : {&editor, &viewer}) c->expect_nothing_more();
        EXPECT_FALSE(p.server->session(doc));
        EXPECT_FALSE(fs::exists(file));
        const std::string edit = R"({"origin":")" + id + R"(","ops":[]})";
        std::vector<std::string> posting = auth;
        posting.push_back("Content-Type: application/json");
        EXPECT_EQ(curl.request("POST", http.url("/files/" + id + "/edit"), edit, posting).status, 404);
        EXPECT_FALSE(fs::exists(file));
    }
}

TEST(WsPlaceholder, HttpWorkNeverLandsInAStandInAndTheRepairedFileTakesItsPlace) {
    Plane p;
    const fs::path file = p.home.path / "a.vantor";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "not a project";
    Client peer(p.port(), kEditor, p.doc);
    peer.expect_nothing_more();
    ASSERT_TRUE(p.live() && p.live()->placeholder());

    HttpServer http(p.server);
    collab::testing::Client curl;
    const std::string doc = platform::uuid_text(p.doc.bytes);
    const std::string sales = [] {
        std::string out;
        json_append_id(out, sheet_id_for_name("Sales"));
        return out;
    }();
    const std::string edit = R"({"origin":")" + doc + R"(","ops":[{"op":"CellSet","sheet":)" + sales +
                             R"(,"row":0,"col":0,"value":"West"}]})";
    const std::vector<std::string> headers = {std::string("Authorization: Bearer ") + kEditor,
                                              "Content-Type: application/json"};
    const std::string text = R"({"paper":"Notes","sv":"","update":"AQ=="})";
    struct Case {
        std::string method, path;
        std::optional<std::string> body;
        long status;
    } broken[] = {
        {"POST", "/files/" + doc + "/edit", edit, 404},
        {"GET", "/files/" + doc + "/ops", std::nullopt, 404},
        {"GET", "/files/" + doc + "/blob", std::nullopt, 404},
        {"POST", "/files/" + doc + "/text", text, 422},
    };
    for (const Case& c : broken)
        EXPECT_EQ(curl.request(c.method, http.url(c.path), c.body, headers).status, c.status) << c.path;
    EXPECT_EQ(p.live()->current_seq(), 0u);
    EXPECT_EQ(bytes_of(file), "not a project");

    // The host puts the file back: the next request opens it.
    write_project(file, p.doc.bytes, "East");
    const HttpReply applied = curl.request("POST", http.url("/files/" + doc + "/edit"), edit, headers);
    EXPECT_EQ(applied.status, 200);
    EXPECT_EQ(applied.body, R"({"seq":1})");
    EXPECT_EQ(peer.next(), cbor(server_msg::Resync{ResyncReason::ServerReloaded}));
    ASSERT_TRUE(p.live());
    EXPECT_FALSE(p.live()->placeholder());
    EXPECT_EQ(p.server->save_dirty_sessions(), 1u);
    EXPECT_EQ(cell_of(file, 0, 0), "West");

    // A peer joining now works on the file's document.
    Client again(p.port(), kEditor, p.doc);
    again.send(hello(p.doc, 0));
    EXPECT_EQ(again.next(), cbor(server_msg::ApplyCells{1, p.doc, set_cell(0, 0, "West")}));
}

}  // namespace
}  // namespace collab
