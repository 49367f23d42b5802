// Documents opened into live sessions: one per document, read once, under
// the limit of 256, and failures that leave nothing behind.
#include <gtest/gtest.h>

#include <barrier>
#include <fstream>
#include <thread>

#include "collab-server/apply.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"

namespace collab {
namespace {

using namespace collab::testing;

// Documents are opened through get_or_open_session, which looks the id up in the catalog, loads
// the project file and registers a live session that later opens share. Tests put entries into the
// catalog directly, without a scan, and then check the returned session or error code against what
// the server still holds. Edits go to a session through apply_doc_ops and advance its sequence
// number.
struct Sessions : ::testing::Test {
    Home home;
    ServerState server{home.path, {}};

    // A catalogued project file at `rel`.
    Uuid add(const std::string& rel, const std::string& cell = "East") {
        const Uuid id{platform::random_uuid_v4()};
        write_project(home.path / rel, id.bytes, cell);
        server.catalog()->add(id, home.path / rel);
        return id;
    }
};

TEST_F(Sessions, ASecondOpenReturnsTheLiveSessionWithoutReadingTheFile) {
    // At Info level, so the line about the load must not be a mere debug line.
    LogLines log(platform::log::Level::Info);
    const Uuid id = add("plans/q3.vantor");
    auto first = server.get_or_open_session(id);
    ASSERT_TRUE(first);
    EXPECT_EQ(log.count(fmt::format("open: loaded document {} from 'plans/q3.vantor' (1 sheet(s))",
                                    platform::uuid_text(id.bytes))),
              1u);
    EXPECT_EQ((*first)->current_seq(), 0u);
    EXPECT_EQ((*first)->text_rev(), 0u);
    fs::remove(home.path / "plans/q3.vantor");  // a second read would fail now
    auto second = server.get_or_open_session(id);
    ASSERT_TRUE(second);
    // The arrow reaches the shared_ptr inside the result, so this compares the addresses of the
    // sessions themselves.
    EXPECT_EQ(first->get(), second->get());
    EXPECT_EQ(log.count("open: loaded"), 1u);
}

TEST_F(Sessions, ConcurrentOpensRegisterOneSession) {
    const Uuid id = add("a.vantor");
    constexpr int kOpeners = 8;
    std::vector<std::shared_ptr<DocSession>> got(kOpeners);
    // Holds the threads until all eight have arrived, so that their opens overlap.
    std::barrier start(kOpeners);
    std::vector<std::thread> threads;
    for (int i = 0; i < kOpeners; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            auto s = server.get_or_open_session(id);
            // Each thread writes its own slot of a vector sized beforehand, so no lock is needed.
            if (s) got[i] = *s;
        });
    for (std::thread& t : threads) t.join();
    for (const auto& s : got) EXPECT_EQ(s.get(), got[0].get());
    // Eight failed opens would also be equal to each other, as null pointers.
    EXPECT_NE(got[0], nullptr);
    EXPECT_EQ(server.live_sessions(), 1u);
}

TEST_F(Sessions, AtMost256DocumentsAreLive) {
    const Uuid first = add("first.vantor");
    const Uuid next = add("next.vantor");
    ASSERT_TRUE(server.get_or_open_session(first));
    // The other live documents, as a client's join registers them.
    for (int i = 0; i < 254; ++i)
        server.register_session(std::make_shared<DocSession>(Uuid{platform::random_uuid_v4()}, DocState{}));
    ASSERT_EQ(server.live_sessions(), 255u);
    auto opened = server.get_or_open_session(next);  // the 256th
    ASSERT_TRUE(opened);
    EXPECT_EQ(server.live_sessions(), 256u);

    // Catalogued with a valid file, so the limit is the one reason left to refuse it.
    const Uuid over = add("over.vantor");
    auto refused = server.get_or_open_session(over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), ErrorCode::TooLarge);
    EXPECT_EQ(server.session(over), nullptr);
    // The limit stops new sessions; a document already live still opens at 256.
    auto live = server.get_or_open_session(first);
    ASSERT_TRUE(live);
    EXPECT_EQ(server.live_sessions(), 256u);
}

TEST_F(Sessions, FailuresLeaveNothingBehind) {
    const Uuid broken{platform::random_uuid_v4()};
    std::ofstream(home.path / "broken.vantor") << "not a project";
    server.catalog()->add(broken, home.path / "broken.vantor");
    const Uuid outside{platform::random_uuid_v4()};
    // Inserted straight into the catalog with a path that climbs out of the home. The open must
    // answer as if the id were unknown.
    server.catalog()->with([&](Catalog& c) { c.insert({outside, "../elsewhere.vantor", std::nullopt}); });
    struct Case {
        const char* what;
        Uuid id;
        ErrorCode code;
    };
    // A catalogued file that cannot be read as a project is Internal, which tells it apart from
    // the two NotFound cases.
    for (const Case& c : {Case{"not catalogued", Uuid{platform::random_uuid_v4()}, ErrorCode::NotFound},
                          Case{"a refused path", outside, ErrorCode::NotFound},
                          Case{"a damaged file", broken, ErrorCode::Internal}}) {
        auto s = server.get_or_open_session(c.id);
        ASSERT_FALSE(s) << c.what;
        EXPECT_EQ(s.error(), c.code) << c.what;
        EXPECT_EQ(server.session(c.id), nullptr) << c.what;
    }
    EXPECT_EQ(server.live_sessions(), 0u);
}

TEST_F(Sessions, BatchesNumberTheSessionAndAHeldReferenceOutlivesADelete) {
    const Uuid id = add("a.vantor");
    auto s = server.get_or_open_session(id);
    ASSERT_TRUE(s);
    std::shared_ptr<DocSession> held = *s;
    const Uuid origin{platform::random_uuid_v4()};
    // Three batches of one op each, so the sequence number goes from 0 to 3: it counts batches.
    for (std::uint32_t row = 1; row <= 3; ++row) EXPECT_TRUE(apply_doc_ops(*held, origin, set_cell(row, 0, "v")).ok());
    EXPECT_EQ(held->current_seq(), 3u);
    ASSERT_TRUE(held->ops_since(0));
    EXPECT_EQ(held->ops_since(0)->size(), 3u);

    // The document deleted as the HTTP API does it.
    server.catalog()->with([&](Catalog& c) { c.remove(id); });
    // The catalog entry goes first. In the other order, an open between the two steps could load
    // the document again.
    server.remove_session(id);
    // The held pointer keeps the session alive after its removal, and it goes on numbering edits:
    // this one is 4.
    auto reply = apply_doc_ops(*held, origin, set_cell(4, 0, "w"));
    EXPECT_TRUE(reply.ok());
    EXPECT_EQ(held->current_seq(), 4u);
    // Neither a live session nor a catalog entry is left to open from.
    auto again = server.get_or_open_session(id);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), ErrorCode::NotFound);
}

}  // namespace
}  // namespace collab
