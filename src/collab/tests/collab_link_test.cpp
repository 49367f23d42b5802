// The one road of a shared workbook's operations, over real queues whose
// receiving ends the tests hold or drop.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "platform/core/log.h"
#include "src/collab/collab_link.h"

namespace vantorix {
namespace {

// Pushes document operations and session messages through a CollabLink and reads back what came
// out of its edit channel and its optional live channel. Roads owns both receiving ends, so a test
// picks a situation by calling go_live, by assigning an empty receiver over one of them, or by
// clearing the live sender. drain then empties a channel without waiting, which turns order and
// count into plain vector checks. Two tests also swap the global log sink for a capturing one and
// reset it to nullptr before they look at the lines.
DocOp rename_op(const char* name) { return doc_op::SheetRename{Uuid{}, name}; }

// std::get throws when the operation is of another kind, so a wrong operation fails the test
// instead of being compared.
std::string name_of(const DocOp& op) { return std::get<doc_op::SheetRename>(op).to; }

// Takes what is queued at this moment and stops at the first empty try_recv. A second call
// therefore returns only what was sent in between.
template <class T>
std::vector<T> drain(platform::Receiver<T>& rx) {
    std::vector<T> out;
    while (auto r = rx.try_recv()) out.push_back(std::move(*r.value));
    return out;
}

// Starts without a transport: the edit queue is connected, while `live` is an empty receiver that
// drains to nothing until go_live replaces it.
struct Roads {
    Roads() {
        auto [etx, erx] = platform::channel<DocOp>();
        edits = std::move(erx);
        link = std::make_shared<CollabLink>(std::move(etx));
    }
    // Each call makes a fresh channel. The receiving end is stored before the link gets the
    // sender, so the link never holds a sender whose receiver is not yet in place.
    void go_live() {
        auto [ltx, lrx] = platform::channel<ClientMsg>();
        live = std::move(lrx);
        link->set_live_sender(std::move(ltx));
    }
    // Assigning an empty receiver over this one ends the edit queue from the link's point of view.
    platform::Receiver<DocOp> edits;
    platform::Receiver<ClientMsg> live;
    std::shared_ptr<CollabLink> link;
};

// The transport carries no operation: an edit on both roads would be applied
// twice, and one on either road would overtake the queued ones.
TEST(CollabLink, ALiveLinkStillSendsEveryOperationByTheEditQueueInCallOrder) {
    Roads r;
    r.go_live();
    r.link->send_op(rename_op("a"));
    r.link->send_op(rename_op("b"));
    const auto ops = drain(r.edits);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(name_of(ops[0]), "a");
    EXPECT_EQ(name_of(ops[1]), "b");
    // Other kinds of message may travel on the live channel, so the loop rejects the operation
    // kind alone and does not ask for an empty queue.
    for (const ClientMsg& m : drain(r.live))
        EXPECT_FALSE(std::holds_alternative<client_msg::CellEdit>(m)) << "an operation went to the transport";
}

TEST(CollabLink, WithoutALiveLinkOperationsGoToTheEditQueueInOrder) {
    Roads r;
    r.link->send_op(rename_op("a"));
    r.link->send_op(rename_op("b"));
    const auto ops = drain(r.edits);
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(name_of(ops[0]), "a");
    EXPECT_EQ(name_of(ops[1]), "b");
    EXPECT_FALSE(r.link->send_msg(client_msg::CellEdit{})) << "a session message without transport is dropped";
}

TEST(CollabLink, ALinkThatGoesLiveOrDownBetweenTwoOperationsKeepsThemInOrderOnTheEditQueue) {
    Roads r;
    r.link->send_op(rename_op("a"));
    r.go_live();
    r.link->send_op(rename_op("b"));
    // The receiver goes before the sender is cleared, as when a transport dies first and the link
    // hears of it afterwards. "b" was sent while live and "c" after the end, yet both follow "a"
    // on the same queue.
    r.live = platform::Receiver<ClientMsg>();  // the transport ended
    r.link->set_live_sender(std::nullopt);
    r.link->send_op(rename_op("c"));
    const auto ops = drain(r.edits);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(name_of(ops[0]), "a");
    EXPECT_EQ(name_of(ops[1]), "b");
    EXPECT_EQ(name_of(ops[2]), "c");
}

// The same when the transport's receiving end is still there: it gets
// nothing while it is live.
TEST(CollabLink, ALinkThatGoesLiveBetweenOperationsSendsTheTransportNone) {
    Roads r;
    r.link->send_op(rename_op("a"));
    r.go_live();
    r.link->send_op(rename_op("b"));
    EXPECT_TRUE(drain(r.live).empty());
    EXPECT_EQ(drain(r.edits).size(), 2u);
    // The live queue was drained just above, so the single message counted next can only be this
    // one.
    EXPECT_TRUE(r.link->send_msg(client_msg::CellEdit{})) << "other messages still go live";
    EXPECT_EQ(drain(r.live).size(), 1u);
}

TEST(CollabLink, WithTheEditQueueGoneOperationsAreDroppedAndLoggedOnce) {
    for (const bool live : {false, true}) {
        std::vector<std::string> lines;
        // The sink refers to `lines`, a local of this round, and must be taken out before the
        // round ends.
        platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
        Roads r;
        if (live) r.go_live();
        r.edits = platform::Receiver<DocOp>();
        r.link->send_op(rename_op("a"));
        r.link->send_op(rename_op("b"));
        platform::log::set_sink(nullptr);
        // Only lines with this text count, so unrelated logging does not matter. Two sends against
        // one ended queue must give 1.
        size_t dropped = 0;
        for (const std::string& l : lines)
            if (l.find("send_op: the edit sender has ended") != std::string::npos) ++dropped;
        EXPECT_EQ(dropped, 1u) << (live ? "live" : "not live");
        EXPECT_TRUE(drain(r.live).empty()) << "a dropped operation does not fall back to the transport";
    }
}

// A width or height that is not finite never leaves the window, on either
// road, and each such operation leaves one warning; every finite size goes.
TEST(CollabLink, AResizeOfANonFiniteSizeIsDroppedWithOneWarning) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        DocOp op;
        const char* warning;  // empty: the operation is sent
    } cases[] = {
        {doc_op::ColResize{Uuid{}, 3, nan}, "send_op: ColResize of column 3 dropped: its width nan is not finite"},
        {doc_op::ColResize{Uuid{}, 4, inf}, "send_op: ColResize of column 4 dropped: its width inf is not finite"},
        {doc_op::RowResize{Uuid{}, 7, -inf}, "send_op: RowResize of row 7 dropped: its height -inf is not finite"},
        {doc_op::RowResize{Uuid{}, 8, nan}, "send_op: RowResize of row 8 dropped: its height nan is not finite"},
        {doc_op::ColResize{Uuid{}, 3, 0.1f}, ""},
        {doc_op::ColResize{Uuid{}, 3, -0.0f}, ""},
        {doc_op::RowResize{Uuid{}, 7, std::numeric_limits<float>::max()}, ""},
        {rename_op("a"), ""},
    };
    for (const bool live : {true, false}) {
        for (const Case& c : cases) {
            std::vector<std::string> lines;
            platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
            // New channels for each case, so the counts start from zero and no earlier operation
            // is mistaken for this one.
            Roads r;
            if (live) r.go_live();
            r.link->send_op(c.op);
            platform::log::set_sink(nullptr);
            // Both roads are added up: 0 means the operation took neither, and 1 means it went out
            // once in total.
            const size_t sent = drain(r.live).size() + drain(r.edits).size();
            const std::string label = std::string(c.op.name()) + (live ? " (live)" : " (queued)");
            if (*c.warning) {
                EXPECT_EQ(sent, 0u) << label;
                // Asserted rather than expected, because the next checks index the first line.
                ASSERT_EQ(lines.size(), 1u) << label;
                EXPECT_NE(lines[0].find("WARN"), std::string::npos) << lines[0];
                EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
            } else {
                EXPECT_EQ(sent, 1u) << label;
                EXPECT_TRUE(lines.empty()) << label;
            }
        }
    }
}

}  // namespace
}  // namespace vantorix
