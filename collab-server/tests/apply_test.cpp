// Batches applied to a live session: numbered, logged, broadcast in order,
// refused without a trace, and replayed for clients that catch up.
#include <gtest/gtest.h>

#include <semaphore>
#include <thread>

#include "collab-server/apply.h"
#include "collab-server/session.h"

namespace collab {
namespace {

using namespace doc_op;

// Fills each byte with `n`, so the same number gives an equal id wherever a test writes it and
// different numbers give different ids. The numbers 20 and 21 are the document's two Papers, and
// 99 is used for a sheet that does not exist.
Uuid id_of(std::uint8_t n) {
    Uuid id;
    id.bytes.fill(n);
    return id;
}
const Uuid G = id_of(1);
const Uuid D = id_of(2);
const Uuid ORIGIN = id_of(7);

// The grid is put in first, and the tests below rely on that when they read its cells through
// `sheets[0]`. Both Papers have an entry here but no text; a test that needs open texts sets them
// on the session.
DocState grid_doc() {
    DocState d;
    d.sheets.push_back(SheetState::create(G, "Grid", SheetKind::Grid));
    d.sheets.push_back(SheetState::create(D, "Data", SheetKind::DataView));
    d.papers.push_back(PaperEntry{"Report", std::nullopt, id_of(20)});
    d.papers.push_back(PaperEntry{"Notes", std::nullopt, id_of(21)});
    return d;
}

// A batch that writes a single cell in column 0 of the grid. Calling it again with the same row
// builds an equal batch, which is how tests compare what was broadcast or replayed with what was
// sent.
std::vector<DocOp> one_cell(std::uint32_t row, std::string text = "x") { return {CellSet{G, row, 0, std::move(text)}}; }

// `std::get` throws if a message is not an ApplyCells, so this also fails a test whose log holds
// another kind of message.
std::vector<std::uint64_t> seqs(const std::vector<ServerMsg>& msgs) {
    std::vector<std::uint64_t> out;
    for (const ServerMsg& m : msgs) out.push_back(std::get<server_msg::ApplyCells>(m).seq);
    return out;
}

TEST(ApplyDocOps, NumbersLogsAndBroadcastsAnAdmittedBatch) {
    DocSession session(id_of(9), grid_doc());
    EXPECT_EQ(session.current_seq(), 0u);
    EXPECT_EQ(session.text_rev(), 0u);
    // Subscribed before the first batch, so that both batches below are waiting in the receiver
    // when it is read.
    auto rx = session.subscribe();

    auto a = apply_doc_ops(session, ORIGIN, one_cell(3));
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.seq, 1u);
    // A batch without operations still uses up a number, takes a place in the log and is
    // broadcast. Receivers can therefore count on numbers without gaps.
    auto empty = apply_doc_ops(session, ORIGIN, {});
    ASSERT_TRUE(empty.ok()) << "the empty batch is admitted";
    EXPECT_EQ(empty.seq, 2u);

    auto first = rx.try_recv();
    ASSERT_TRUE(first.ok());
    const auto& m = std::get<server_msg::ApplyCells>(*first.value);
    EXPECT_EQ(m.seq, 1u);
    EXPECT_EQ(m.origin, ORIGIN);
    EXPECT_EQ(m.ops, one_cell(3));
    auto second = rx.try_recv();
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(std::get<server_msg::ApplyCells>(*second.value).ops.empty());
    EXPECT_EQ(session.state_copy().sheets[0].cells->at({3, 0}), "x");
    EXPECT_EQ(seqs(*session.ops_since(0)), (std::vector<std::uint64_t>{1, 2}));
}

TEST(ApplyDocOps, ARefusedBatchLeavesNoTrace) {
    // Most of the longer batches put valid operations before the refused one. If operations took
    // effect as they were checked, the overwritten, removed or new cells of the first two would
    // show up in the comparison with `before`. Rows and columns count from 0, so column 256 is the
    // 257th. The sort's order {0, 0, 1} names 0 twice and is therefore no permutation.
    struct Case {
        const char* what;
        std::vector<DocOp> batch;
        ErrorCode code;
    } cases[] = {
        {"1025 operations", std::vector<DocOp>(1025, DocOp(CellSet{G, 0, 0, "v"})), ErrorCode::TooLarge},
        {"a limit", {CellSet{G, 0, 0, std::string(65537, 'x')}}, ErrorCode::TooLarge},
        {"a third operation on a missing sheet",
         {CellSet{G, 1, 1, "x"}, PaperRename{id_of(20), "Moved"}, CellSet{id_of(99), 0, 0, "y"}}, ErrorCode::NotFound},
        {"a third cell text past the last row",
         {CellSet{G, 0, 0, "over"}, CellSet{G, 0, 0, std::nullopt}, CellSet{G, 100000, 0, "y"}}, ErrorCode::NotFound},
        {"a third cell text past the last column",
         {CellSet{G, 5, 5, "new"}, CellSet{G, 0, 0, "over"}, CellSet{G, 0, 256, "y"}}, ErrorCode::NotFound},
        {"a third cell text on a missing sheet",
         {CellSet{G, 0, 0, std::nullopt}, CellSet{G, 6, 0, "new"}, CellSet{id_of(99), 0, 0, "y"}}, ErrorCode::NotFound},
        {"a third cell text on a Data View",
         {CellSet{G, 0, 0, "over"}, CellSet{G, 7, 1, "new"}, CellSet{D, 0, 0, "y"}}, ErrorCode::Forbidden},
        {"a Data View", {SheetRemove{D}}, ErrorCode::Forbidden},
        {"a sort", {SortRange{G, CellRange{0, 0, 2, 0}, {0, 0, 1}}}, ErrorCode::Conflict},
    };
    for (const Case& c : cases) {
        DocSession session(id_of(9), grid_doc());
        // Gives the session something to lose: a cell at row 0, column 0 that several cases
        // overwrite or clear, number 1 and one log entry. The checks for 1 below thus mean that
        // the refused batch added nothing.
        ASSERT_TRUE(apply_doc_ops(session, ORIGIN, one_cell(0, "kept")).ok());
        session.set_paper_text("Report", "= Report");
        // The deep copy matters because `state_copy` may share its cells with the live session. A
        // shared store would change along with the session, and the comparison below would hold
        // even after a partial write.
        const DocState before = session.state_copy().deep_copy();
        const std::uint64_t rev = session.text_rev();
        // Subscribed after the admitted batch, so an empty receiver at the end can only mean that
        // the refused one sent nothing.
        auto rx = session.subscribe();

        auto r = apply_doc_ops(session, ORIGIN, c.batch);
        ASSERT_FALSE(r.ok()) << c.what;
        EXPECT_EQ(*r.error, c.code) << c.what;
        EXPECT_EQ(session.state_copy(), before) << c.what;
        EXPECT_EQ(session.current_seq(), 1u) << c.what;
        EXPECT_EQ(session.ops_since(0)->size(), 1u) << c.what;
        EXPECT_EQ(session.paper_text("Report"), "= Report") << c.what;
        EXPECT_EQ(session.text_rev(), rev) << c.what;
        EXPECT_EQ(rx.try_recv().status, platform::BroadcastStatus::Empty) << c.what << ": nothing broadcast";
    }
}

TEST(ApplyDocOps, AnEarlierCopyOfTheDocumentKeepsItsCellsWhenBatchesChangeThem) {
    DocSession session(id_of(9), grid_doc());
    ASSERT_TRUE(apply_doc_ops(session, ORIGIN, {CellSet{G, 0, 0, "a"}, CellSet{G, 70, 70, "far"}}).ok());
    const DocState snapshot = session.state_copy();
    // An independent record of the cells. Comparing `snapshot` only with another sharing copy
    // could miss a write that reached both.
    const DocState expected = snapshot.deep_copy();

    // One batch with the three kinds of cell change: an overwrite, a removal and a new cell. Two
    // cells minus one plus one leaves the size of 2 checked below.
    ASSERT_TRUE(apply_doc_ops(session, ORIGIN, {CellSet{G, 0, 0, "b"}, CellSet{G, 70, 70, std::nullopt},
                                                CellSet{G, 1, 1, "c"}}).ok());
    EXPECT_EQ(snapshot, expected) << "the copy shares nothing the batch wrote";
    const DocState now = session.state_copy();
    EXPECT_EQ(now.sheets[0].cells->at({0, 0}), "b");
    EXPECT_FALSE(now.sheets[0].cells->contains({70, 70}));
    EXPECT_EQ(now.sheets[0].cells->at({1, 1}), "c");
    EXPECT_EQ(now.sheets[0].cells->size(), 2u);
}

// Nobody subscribes here, so the broadcast has no receiver; that must not turn an admitted batch
// into a failure or keep it out of the log.
TEST(ApplyDocOps, WithoutReceiversTheBatchIsStillCommitted) {
    DocSession session(id_of(9), grid_doc());
    auto r = apply_doc_ops(session, ORIGIN, one_cell(1));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.seq, 1u);
    EXPECT_EQ(session.ops_since(0)->size(), 1u);
    EXPECT_EQ(session.state_copy().sheets[0].cells->size(), 1u);
}

// Operations name a Paper by id while open texts are looked up by name, so a batch that renames
// has to carry each text from the old name to the new one.
TEST(ApplyDocOps, PaperTextsMoveWithTheirPapers) {
    struct Case {
        const char* what;
        std::vector<DocOp> batch;
        // A name left out of this map must have no open text after the batch, not merely an empty
        // one.
        std::map<std::string, std::string> texts;  // after the batch
        // The text revision moves by one for a whole batch, not once per rename: the swap through
        // a third name takes three renames and still steps by 1. It stays put when no open text
        // moves, as when a newly inserted Paper takes the name "Report".
        std::uint64_t rev_step;
    } cases[] = {
        {"a rename moves the open text", {PaperRename{id_of(20), "Annual"}},
         {{"Annual", "report text"}, {"Notes", "notes text"}}, 1},
        {"a removal drops it", {PaperRemove{id_of(20)}}, {{"Notes", "notes text"}}, 1},
        {"a rename onto an open name replaces that text", {PaperRename{id_of(20), "Notes"}},
         {{"Notes", "report text"}}, 1},
        {"an insert and a rename in one batch move nothing",
         {PaperInsert{id_of(22), "Draft", std::nullopt}, PaperRename{id_of(22), "Report"}},
         {{"Report", "report text"}, {"Notes", "notes text"}}, 0},
        {"a Paper without an open text is skipped", {PaperRename{id_of(21), "Other"}, PaperRename{id_of(20), "R2"}},
         {{"R2", "report text"}, {"Other", "notes text"}}, 1},
        {"a Paper renamed twice takes its text to the last name",
         {PaperRename{id_of(20), "Draft"}, PaperRename{id_of(20), "Annual"}},
         {{"Annual", "report text"}, {"Notes", "notes text"}}, 1},
        {"two Papers swapping names through a third keep their own texts",
         {PaperRename{id_of(20), "Other"}, PaperRename{id_of(21), "Report"}, PaperRename{id_of(20), "Notes"}},
         {{"Notes", "report text"}, {"Report", "notes text"}}, 1},
        {"a Paper renamed, then removed, leaves no text under its new name",
         {PaperRename{id_of(20), "Draft"}, PaperRemove{id_of(20)}}, {{"Notes", "notes text"}}, 1},
    };
    for (const Case& c : cases) {
        DocSession session(id_of(9), grid_doc());
        session.set_paper_text("Report", "report text");
        session.set_paper_text("Notes", "notes text");
        const std::uint64_t rev = session.text_rev();
        ASSERT_TRUE(apply_doc_ops(session, ORIGIN, c.batch).ok()) << c.what;
        // Lists each name the cases use, including passing ones such as "Draft", so that a text
        // left behind under an old name is found. A case with a new name needs it added here.
        for (const char* name : {"Report", "Notes", "Annual", "Other", "R2", "Draft"}) {
            auto want = c.texts.find(name);
            EXPECT_EQ(session.paper_text(name), want == c.texts.end() ? std::nullopt : std::optional(want->second))
                << c.what << ": " << name;
        }
        EXPECT_EQ(session.text_rev(), rev + c.rev_step) << c.what;
    }
}

TEST(ApplyDocOps, TheLogKeepsTheNewest4096Batches) {
    DocSession session(id_of(9), grid_doc());
    // Rows repeat after 100, which keeps the document small while the log grows past its limit.
    for (std::uint32_t i = 0; i < 5000; ++i) ASSERT_TRUE(apply_doc_ops(session, ORIGIN, one_cell(i % 100)).ok());
    EXPECT_EQ(session.current_seq(), 5000u);
    // 5000 - 4096 = 904, so batches 905 to 5000 are kept. A client at 904 needs 905 next and can
    // be served; one at 903 needs 904, which has been dropped.
    auto all = session.ops_since(904);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4096u);
    EXPECT_EQ(seqs(*all).front(), 905u);
    EXPECT_EQ(seqs(*all).back(), 5000u);
    EXPECT_FALSE(session.ops_since(903)) << "batch 904 is gone: a snapshot is needed";
}

TEST(OpsSince, GapEmptyAndInOrder) {
    DocSession fresh(id_of(9), grid_doc());
    ASSERT_TRUE(fresh.ops_since(0));
    EXPECT_TRUE(fresh.ops_since(0)->empty());
    // A client of an earlier session holds a number this one has not reached.
    EXPECT_FALSE(fresh.ops_since(1));

    DocSession session(id_of(9), grid_doc());
    for (std::uint32_t i = 0; i < 5; ++i) ASSERT_TRUE(apply_doc_ops(session, ORIGIN, one_cell(i)).ok());
    // An empty list and no list mean different things: at 5 of 5 the client is up to date, while
    // at 6 it claims a number the session has not given out and cannot be caught up from the log.
    struct Case {
        std::uint64_t since;
        std::optional<std::vector<std::uint64_t>> seqs;
    } cases[] = {
        {0, std::vector<std::uint64_t>{1, 2, 3, 4, 5}},
        {3, std::vector<std::uint64_t>{4, 5}},
        {5, std::vector<std::uint64_t>{}},
        {6, std::nullopt},
        {1000, std::nullopt},
    };
    for (const Case& c : cases) {
        auto r = session.ops_since(c.since);
        ASSERT_EQ(r.has_value(), c.seqs.has_value()) << c.since;
        if (r) {
            EXPECT_EQ(seqs(*r), *c.seqs) << c.since;
        }
    }
    auto replay = session.ops_since(3);
    // Numbers start at 1 but the loop's rows at 0, so the first batch after 3 is number 4, which
    // wrote row 3.
    EXPECT_EQ(std::get<server_msg::ApplyCells>(replay->front()).ops, one_cell(3));
}

TEST(ApplyDocOps, ASubscriberTooFarBehindIsToldItsLag) {
    DocSession session(id_of(9), grid_doc());
    auto rx = session.subscribe();
    // Nothing is read while 1025 batches go out, one more than the receiver can fall behind. The
    // oldest is lost, the first read reports `missed` as 1, and reading then goes on from number
    // 2.
    for (std::uint32_t i = 0; i < 1025; ++i) ASSERT_TRUE(apply_doc_ops(session, ORIGIN, one_cell(0)).ok());
    auto r = rx.try_recv();
    ASSERT_EQ(r.status, platform::BroadcastStatus::Lagged);
    EXPECT_EQ(r.missed, 1u);
    r = rx.try_recv();
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::get<server_msg::ApplyCells>(*r.value).seq, 2u);
}

// 16 threads apply 10,000 batches to one session. Each batch writes one
// value into two cells of its thread's row, so a checkpoint that saw only
// part of a batch would find the two cells different. A subscriber reads
// every ApplyCells; the writers hold back while it is more than 1000 behind,
// so the ring never overflows and it must see 1..N without a gap.
TEST(ApplyDocOps, ConcurrentBatchesAreAppliedAndBroadcastInOrder) {
    constexpr int kThreads = 16;
    constexpr int kBatches = 10000;
    DocSession session(id_of(9), grid_doc());
    auto rx = session.subscribe();
    // Each writer takes a permit before its batch and the subscriber gives one back after each
    // read, so at most 1000 batches are unread, below the 1024 at which a receiver starts to lag.
    // The template argument is the maximum count and must cover these 1000 plus the `kBatches`
    // released on failure.
    std::counting_semaphore<1 << 20> room(1000);
    std::atomic<bool> lost{false};

    // Needs no lock: only the subscriber writes it, and the main thread reads it after the join.
    std::vector<std::uint64_t> seen;
    std::thread subscriber([&] {
        while (seen.size() < kBatches) {
            auto r = rx.recv();
            if (!r.ok()) {
                // Lagged or closed: let the writers finish instead of
                // waiting for room forever.
                lost = true;
                // Enough permits for all batches still to come, so that no writer stays blocked in
                // `acquire` and the joins below return.
                room.release(kBatches);
                return;
            }
            seen.push_back(std::get<server_msg::ApplyCells>(*r.value).seq);
            room.release();
        }
    });
    std::atomic<bool> done{false};
    std::atomic<int> torn{0};
    std::atomic<int> checkpoints{0};
    std::thread checkpointer([&] {
        while (!done.load()) {
            const DocState snap = session.state_copy();
            const CellStore& cells = *snap.sheets[0].cells;
            for (std::uint32_t t = 0; t < kThreads; ++t) {
                const std::string* a = cells.get({t, 0});
                const std::string* b = cells.get({t, 1});
                // Torn means that one cell exists without the other, or that both exist with
                // different texts. Once the first test is false, a non-null `a` implies a non-null
                // `b`, so both can be dereferenced.
                if ((a == nullptr) != (b == nullptr) || (a && *a != *b)) ++torn;
            }
            ++checkpoints;
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            const auto row = static_cast<std::uint32_t>(t);
            // Steps of 16 from a different start share out 0 to 9999 without overlap: thread 3
            // takes 3, 19, 35 and so on, 625 batches for each thread.
            for (int i = t; i < kBatches; i += kThreads) {
                room.acquire();
                const std::string v = std::to_string(i);
                auto r = apply_doc_ops(session, id_of(static_cast<std::uint8_t>(t)),
                                       {CellSet{G, row, 0, v}, CellSet{G, row, 1, v}});
                ASSERT_TRUE(r.ok());
            }
        });
    }
    // The order matters: the subscriber can finish only once the writers have sent everything, and
    // `done` is set after both so that the checkpointer keeps looking during all the writes.
    for (auto& w : writers) w.join();
    subscriber.join();
    done = true;
    checkpointer.join();

    ASSERT_FALSE(lost.load()) << "the subscriber lagged or was closed";
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(kBatches));
    for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], i + 1) << "in order, no gap";
    EXPECT_EQ(session.current_seq(), static_cast<std::uint64_t>(kBatches));
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GT(checkpoints.load(), 0);
    EXPECT_EQ(session.ops_since(kBatches - 4096)->size(), 4096u);
}

}  // namespace
}  // namespace collab
