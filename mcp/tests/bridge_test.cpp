/*
 * Exercises the bounded channel that carries requests from the MCP server's coroutines to the
 * application, and the one-shot reply that travels back. Senders run as coroutines on an
 * io_context; the receiving end is polled, blocked on from a thread, or awaited by a ui::Task on a
 * test dispatcher. The tests cover waiting for room, the outcomes an exchange can have, and what
 * both sides see when the other end goes away. Several of them drive the loop by hand, so a
 * coroutine makes progress only when the loop is run, and the checks are placed between those
 * runs.
 */
#include "mcp/bridge/channel.h"
#include "mcp/bridge/exchange.h"
#include "mcp/bridge/ui_receive.h"
#include "mcp/tests/support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "support.h"

namespace {

using namespace std::chrono_literals;
using mcp::BridgeRequest;
namespace asio = boost::asio;

// A request's tag is the position of its kind in the variant, so inserting or reordering kinds
// shifts the numbers. The table fixes both the number and the name for tags 0 to 67.
TEST(BridgeKinds, TagsAndNamesInExecutorOrder) {
    using R = BridgeRequest;
    struct Row {
        size_t tag;
        // A default-constructed request of the kind under test; only its variant index is looked
        // at.
        R::Kind kind;
        std::string_view name;
    } rows[] = {
        {0, R::WorkspaceListSheets{}, "WorkspaceListSheets"},
        {1, R::WorkspaceCreateSheet{}, "WorkspaceCreateSheet"},
        {2, R::ResolveSheet{}, "ResolveSheet"},
        {3, R::DataSchema{}, "DataSchema"},
        {4, R::DataProfileSheet{}, "DataProfileSheet"},
        {5, R::DataProfileColumn{}, "DataProfileColumn"},
        {6, R::DataQuickInfo{}, "DataQuickInfo"},
        {7, R::DataPreview{}, "DataPreview"},
        {8, R::DataReadRange{}, "DataReadRange"},
        {9, R::DataGetCell{}, "DataGetCell"},
        {10, R::EditWriteCells{}, "EditWriteCells"},
        {11, R::DataEvaluateFormula{}, "DataEvaluateFormula"},
        {12, R::WorkspaceGetActiveContext{}, "WorkspaceGetActiveContext"},
        {13, R::SheetRunSql{}, "SheetRunSql"},
        {14, R::EditInsertRows{}, "EditInsertRows"},
        {15, R::EditDeleteRows{}, "EditDeleteRows"},
        {16, R::EditInsertCol{}, "EditInsertCol"},
        {17, R::EditDeleteCols{}, "EditDeleteCols"},
        {18, R::TransformSort{}, "TransformSort"},
        {19, R::EditClearRange{}, "EditClearRange"},
        {20, R::EditRenameColumn{}, "EditRenameColumn"},
        {21, R::EditSetColWidths{}, "EditSetColWidths"},
        {22, R::EditMergeCells{}, "EditMergeCells"},
        {23, R::EditUnmergeCells{}, "EditUnmergeCells"},
        {24, R::EditFormatRange{}, "EditFormatRange"},
        {25, R::EditSetValidation{}, "EditSetValidation"},
        {26, R::EditClearValidation{}, "EditClearValidation"},
        {27, R::DataListValidations{}, "DataListValidations"},
        {28, R::PlotList{}, "PlotList"},
        {29, R::PlotCreate{}, "PlotCreate"},
        {30, R::PlotUpdate{}, "PlotUpdate"},
        {31, R::PlotExport{}, "PlotExport"},
        {32, R::PlotRenderPreview{}, "PlotRenderPreview"},
        {33, R::PlotSuggest{}, "PlotSuggest"},
        {34, R::PlotDelete{}, "PlotDelete"},
        {35, R::PaperList{}, "PaperList"},
        {36, R::PaperGetSource{}, "PaperGetSource"},
        {37, R::PaperSetSource{}, "PaperSetSource"},
        {38, R::PaperCreate{}, "PaperCreate"},
        {39, R::PaperRender{}, "PaperRender"},
        {40, R::PaperExport{}, "PaperExport"},
        {41, R::ResourceList{}, "ResourceList"},
        {42, R::ResourceAdd{}, "ResourceAdd"},
        {43, R::ResourceRename{}, "ResourceRename"},
        {44, R::ResourceDelete{}, "ResourceDelete"},
        {45, R::McpResourcesList{}, "McpResourcesList"},
        {46, R::McpResourceRead{}, "McpResourceRead"},
        {47, R::StatRunSql{}, "StatRunSql"},
        {48, R::StatSummary{}, "StatSummary"},
        {49, R::StatCorrelate{}, "StatCorrelate"},
        {50, R::StatRegress{}, "StatRegress"},
        {51, R::StatTest{}, "StatTest"},
        {52, R::StatOutliers{}, "StatOutliers"},
        {53, R::TransformBin{}, "TransformBin"},
        {54, R::WorkspaceDuplicateSheet{}, "WorkspaceDuplicateSheet"},
        {55, R::WorkspaceDeleteSheet{}, "WorkspaceDeleteSheet"},
        {56, R::WorkspaceRenameSheet{}, "WorkspaceRenameSheet"},
        {57, R::WorkspaceImportFile{}, "WorkspaceImportFile"},
        {58, R::WorkspaceExportSheet{}, "WorkspaceExportSheet"},
        {59, R::TransformSql{}, "TransformSql"},
        {60, R::ConnectionsList{}, "ConnectionsList"},
        {61, R::ConnectionsListSchemas{}, "ConnectionsListSchemas"},
        {62, R::ConnectionsListTables{}, "ConnectionsListTables"},
        {63, R::ConnectionsRunSql{}, "ConnectionsRunSql"},
        {64, R::ConnectionsMaterialize{}, "ConnectionsMaterialize"},
        {65, R::ReportSnapshot{}, "ReportSnapshot"},
        {66, R::ReportSaveMacro{}, "ReportSaveMacro"},
        {67, R::StatSurvival{}, "StatSurvival"},
    };
    // Stops the test when a kind was added or removed without its row here, since the loop below
    // sees only the kinds that are listed.
    ASSERT_EQ(std::size(rows), mcp::kBridgeKinds);
    for (const Row& r : rows) {
        // index() comes from the variant's own order, while the next check reads the name lookup.
        // Checking both against one row catches the two drifting apart.
        EXPECT_EQ(r.kind.index(), r.tag) << r.name;
        EXPECT_EQ(mcp::bridge_kind_name(r.tag), r.name);
    }
    // 68 is one past the last tag; an unknown tag yields an empty name.
    EXPECT_EQ(mcp::bridge_kind_name(68), "");
}

// A channel and a reply wait on a test io_context, run on the test's thread.
using Loop = mcp::test::ChannelLoop;

// Sends one request from a coroutine on the loop; outcome[i] becomes 1 once
// it is queued, 0 when the send failed.
void spawn_send(Loop& loop, const mcp::BridgeSender& tx, std::vector<int>& outcome, int i) {
    // The coroutine starts when the loop runs, so outcome[i] keeps its initial value until then.
    // The channel end and the vector are captured by reference and must outlive the coroutine; the
    // index is captured by value because this function returns first.
    asio::co_spawn(loop.ioc, [&tx, &outcome, i]() -> asio::awaitable<void> {
        BridgeRequest request{BridgeRequest::WorkspaceListSheets{}, {}};
        // Suspends here while the channel is full, and resumes with true once the request is
        // queued or false once the receiver is gone.
        const bool queued = co_await tx.send(std::move(request));
        outcome[i] = queued ? 1 : 0;
    }, asio::detached);
}

// The default capacity is 64, so with 65 senders exactly one has to wait. A full channel must make
// it wait, not fail.
TEST(BridgeChannel, SixtyFiveSendersWaitForRoomWithoutFailing) {
    Loop loop;
    auto channel = mcp::bridge_channel(loop.gate);
    mcp::BridgeSender& tx = channel.first;
    mcp::BridgeReceiver& rx = channel.second;
    std::vector<int> outcome(65, -1);  // -1 waiting, 0 failed, 1 queued
    // Senders are started in index order, which makes number 64 the one that finds the channel
    // full.
    for (int i = 0; i < 65; ++i) spawn_send(loop, tx, outcome, i);
    loop.run();
    EXPECT_EQ(std::count(outcome.begin(), outcome.end(), 1), 64);
    // Still -1: the last sender is suspended, neither queued nor refused.
    EXPECT_EQ(outcome[64], -1);
    EXPECT_EQ(rx.queued(), 64u);

    // Taking one request makes room for the waiting sender, but its coroutine resumes only on the
    // next run of the loop. The queue then goes from 63 back to 64.
    ASSERT_TRUE(rx.try_recv().ok());
    loop.run();
    EXPECT_EQ(outcome[64], 1);
    EXPECT_EQ(rx.queued(), 64u);

    for (int i = 0; i < 64; ++i) ASSERT_TRUE(rx.try_recv().ok());
    // The sending end is still alive, so a drained channel reports Empty and not that it was
    // closed.
    EXPECT_EQ(rx.try_recv().status, platform::RecvStatus::Empty);
}

// With room for one request, sender 0 is queued and sender 1 waits. Destroying the receiver must
// wake sender 1 with a failure, and sender 2, which starts afterwards, must fail without waiting.
TEST(BridgeChannel, ClosingTheReceiverFailsWaitingAndLaterSenders) {
    Loop loop;
    auto channel = mcp::bridge_channel(loop.gate, 1);
    mcp::BridgeSender& tx = channel.first;
    mcp::BridgeReceiver& rx = channel.second;
    std::vector<int> outcome(3, -1);
    auto send = [&](int i) { spawn_send(loop, tx, outcome, i); };
    send(0);
    send(1);
    loop.run();
    // Index 2 is -1 because that sender has not been started yet, not because it is waiting.
    EXPECT_EQ(outcome, (std::vector<int>{1, -1, -1}));
    { auto gone = std::move(rx); }
    // The receiver was moved into a local that has just been destroyed, which closes the channel.
    // This run lets the suspended sender see it.
    loop.run();
    EXPECT_EQ(outcome[1], 0);
    send(2);
    loop.run();
    EXPECT_EQ(outcome[2], 0);
    EXPECT_FALSE(tx.connected());
}

// Takes one channel through the four ways an exchange can end: answered, reply dropped, deadline
// passed, receiver closed. Closing comes last because it cannot be undone on this channel.
TEST(BridgeExchange, AnswerDropAndDeadline) {
    Loop loop;
    auto channel = mcp::bridge_channel(loop.gate);
    mcp::BridgeSender& tx = channel.first;
    mcp::BridgeReceiver& rx = channel.second;
    // Empty while the exchange is pending. It is cleared before each new exchange, so a result
    // left over from the previous step cannot satisfy the checks.
    std::optional<mcp::Exchange> got;
    auto start = [&](std::chrono::nanoseconds limit) {
        got.reset();
        // The limit is captured by value because the coroutine can outlive this call; the result
        // and the sender are captured by reference and belong to the test.
        asio::co_spawn(loop.ioc, [&got, &tx, limit]() -> asio::awaitable<void> {
            BridgeRequest::Kind kind = BridgeRequest::ReportSnapshot{};
            got = co_await mcp::bridge_exchange(tx, std::move(kind), limit);
        }, asio::detached);
        // Leaves the exchange waiting for its answer with the request already in the channel,
        // ready for the try_recv() that follows.
        loop.run();
    };

    start(10s);
    auto r = rx.try_recv();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value->tag(), 65);
    // True means someone was still waiting for the answer. The coroutine picks it up on the next
    // run.
    EXPECT_TRUE(r.value->reply.send(json::Value("done")));
    loop.run();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, mcp::ExchangeStatus::Answered);
    // The first dereference reaches the reply, the second the value in it; a reply can also carry
    // an error.
    EXPECT_EQ(**got->reply, json::Value("done"));

    start(10s);
    { auto dropped = rx.try_recv(); }
    // The request was taken and destroyed unanswered. The waiting side must learn that at once and
    // not sit out its ten seconds.
    loop.run();
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, mcp::ExchangeStatus::Dropped);

    start(1ms);
    // Holding the request keeps its reply end alive, so the exchange below can end only by its
    // deadline and not as Dropped.
    auto late = rx.try_recv();
    ASSERT_TRUE(late.ok());
    // Sleeps well past the 1 ms limit, so the deadline has already expired when the loop runs
    // again.
    std::this_thread::sleep_for(5ms);
    // An io_context that has stopped returns from a run at once until it is restarted. run_for()
    // then bounds the wait, so a deadline that never fires fails the test and does not hang it.
    loop.ioc.restart();
    loop.ioc.run_for(1s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, mcp::ExchangeStatus::TimedOut);
    EXPECT_FALSE(late.value->reply.send(json::Value(1)));  // nobody waits any more

    { auto gone = std::move(rx); }
    // The receiver is gone, so the exchange finishes within this call and no further run is
    // needed.
    start(10s);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->status, mcp::ExchangeStatus::Closed);
}

// The answer is sent from a thread that does not run the loop, so it has to wake an io_context
// that is blocked waiting for work.
TEST(BridgeExchange, AnswerFromAnotherThreadWakesTheServerLoop) {
    Loop loop;
    auto channel = mcp::bridge_channel(loop.gate);
    mcp::BridgeSender& tx = channel.first;
    mcp::BridgeReceiver& rx = channel.second;
    // Blocks in recv() until the request arrives. A failed ASSERT here returns from the lambda
    // only, not from the test.
    std::thread app([&rx] {
        auto r = rx.recv();
        ASSERT_TRUE(r.ok());
        // Replies with an error. The exchange still counts as Answered: its status tells how the
        // exchange ended, and the reply tells whether the application succeeded.
        r.value->reply.send(platform::Err("Sheet 'x' not found"));
    });
    std::optional<mcp::Exchange> got;
    asio::co_spawn(loop.ioc, [&]() -> asio::awaitable<void> {
        BridgeRequest::Kind kind = BridgeRequest::PlotList{};
        got = co_await mcp::bridge_exchange(tx, std::move(kind), 10s);
    }, asio::detached);
    // Returns as soon as the coroutine has finished. The five-second bound is shorter than the
    // exchange's ten-second limit, so a lost wake-up shows as an empty result and not as a timeout
    // status.
    loop.ioc.run_for(5s);
    app.join();
    ASSERT_TRUE(got);
    ASSERT_EQ(got->status, mcp::ExchangeStatus::Answered);
    EXPECT_EQ(got->reply->message(), "Sheet 'x' not found");
}

// The application's request loop: a ui::Task awaiting the channel.
TEST(BridgeChannel, UiTaskTakesRequestsUntilTheSendersAreGone) {
    Loop loop;
    auto pair = mcp::bridge_channel(loop.gate);
    // Held in an optional so that the test can destroy the sender at a chosen moment while the
    // receiver lives on.
    std::optional<mcp::BridgeSender> tx(std::move(pair.first));
    mcp::BridgeReceiver rx = std::move(pair.second);
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::ForegroundExecutor fg(dispatcher);
    std::vector<uint8_t> seen;
    bool ended = false;
    // The task refers to the receiver and the counters by reference. They are declared before it
    // and so are destroyed after it.
    auto task = fg.spawn([&]() -> ui::Task<void> {
        while (auto request = co_await mcp::next_request(rx)) seen.push_back(request->tag());
        ended = true;
    });
    // Runs the task up to its first wait, so the requests below have to wake a loop that is
    // already asleep.
    dispatcher->run_until_parked();
    EXPECT_TRUE(seen.empty());

    auto send = [&](BridgeRequest::Kind kind) {
        // The lambda is mutable because the kind it holds by value is moved into the request.
        asio::co_spawn(loop.ioc, [&tx, kind]() mutable -> asio::awaitable<void> {
            BridgeRequest request{std::move(kind), {}};
            co_await tx->send(std::move(request));
        }, asio::detached);
        loop.run();
    };
    send(BridgeRequest::PlotList{});
    send(BridgeRequest::PaperList{});
    dispatcher->run_until_parked();
    // PlotList has tag 28 and PaperList tag 35; they arrive in the order they were sent.
    EXPECT_EQ(seen, (std::vector<uint8_t>{28, 35}));
    // An empty channel makes the loop wait. It must not end while a sender still exists.
    EXPECT_FALSE(ended);

    // Dropping the last sender makes next_request() yield nothing, which ends the task's while
    // loop.
    tx.reset();
    dispatcher->run_until_parked();
    EXPECT_TRUE(ended);
}

// Requests sent from the server's thread while the loop goes back to its
// wait: each is taken once, and the loop waits on until the senders are
// gone. A request that arrived just as the loop was going to sleep left
// behind a wake-up that resumed the loop later with nothing to take, and the
// loop ended as if the server had stopped.
TEST(BridgeChannel, UiTaskKeepsWaitingWhileTheServerThreadSends) {
    // Far more than the 64 requests the channel holds, so the sender keeps running into a full
    // channel and the receiver into an empty one, which repeats the race many times.
    constexpr int kRequests = 20000;
    asio::io_context ioc{1};
    // The gate is built by hand here because this io_context runs on a thread of its own, not on
    // the test's.
    auto gate = std::make_shared<mcp::LoopGate>(ioc);
    auto pair = mcp::bridge_channel(gate);
    std::optional<mcp::BridgeSender> tx(std::move(pair.first));
    mcp::BridgeReceiver rx = std::move(pair.second);
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::ForegroundExecutor fg(dispatcher);
    // Plain variables are enough for the count and the end flag, as the task that writes them is
    // driven by run_until_parked() on this thread. server_done crosses threads and is therefore
    // atomic.
    int seen = 0;
    bool ended = false;
    auto task = fg.spawn([&]() -> ui::Task<void> {
        while (auto request = co_await mcp::next_request(rx)) ++seen;
        ended = true;
    });
    // Parks the loop before the server thread exists, so the first request finds it asleep.
    dispatcher->run_until_parked();

    std::atomic<bool> server_done = false;
    std::thread server([&] {
        asio::co_spawn(ioc, [&]() -> asio::awaitable<void> {
            for (int i = 0; i < kRequests; ++i) {
                BridgeRequest request{BridgeRequest::PlotList{}, {}};
                // A failed send leaves the for loop and not the coroutine, so the sender below is
                // still dropped.
                if (!co_await tx->send(std::move(request))) break;
            }
            // Dropped on the server thread right after the last send, so the end of the channel
            // can race with the loop going to sleep just as a request can.
            tx.reset();
        }, asio::detached);
        // Returns once the coroutine is done and no work is left. Only then is the flag set, so a
        // true flag means that sending is over.
        ioc.run();
        server_done = true;
    });
    // Keeps taking requests while the server sends; without this the channel would fill up and the
    // sender would wait for good.
    while (!server_done) {
        dispatcher->run_until_parked();
        // A loop that ended early takes nothing more: closing the channel
        // lets a sender waiting for room fail instead of waiting forever.
        if (ended && rx) auto gone = std::move(rx);
    }
    // The io_context must have stopped running before the gate to it is closed.
    server.join();
    gate->close();
    // The server can finish with requests still queued, up to the channel's capacity. This last
    // run takes them and lets the loop see that the sender is gone, so the count is read only
    // afterwards.
    dispatcher->run_until_parked();
    // Fewer means a request was lost or the loop ended early; more means one was taken twice.
    EXPECT_EQ(seen, kRequests);
    EXPECT_TRUE(ended);
}

}  // namespace
