// The offline edit journal and the edit sender: against the real server's
// edit route on 127.0.0.1 (port 0), and against a loopback server whose
// answers a test picks, with a clock whose pauses pass at once.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "collab-protocol/messages.h"
#include "collab-server/project_names.h"
#include "platform/json/reader.h"
#include "platform/core/log.h"
#include "src/collab/collab_tls.h"
#include "src/collab/edit_journal.h"
#include "src/collab/edit_sender.h"
#include "src/collab/tests/edit_test_server.h"
#include "src/collab/tests/real_server.h"

namespace vantorix {
namespace {

namespace fs = std::filesystem;
using collab::DocOp;
using collab_edit::EditSenderJob;
using collab_edit::Refusal;
using testing::EditRequest;
using testing::EditTestServer;

// Drives the edit sender from its queue to a loopback HTTP server and checks what arrives, what
// stays in the journal file and what comes back on the refusal channel. SenderRun ties these
// together: a test queues operations, then either closes the queue and runs the sender to its end,
// or starts it in the background and stops it through its control. Operations are told apart by
// row number, so request bodies, journal files and server feeds are reduced to row lists and
// compared with range. Home gives a test a fresh folder as HOME. The last tests exercise the
// journal file without a sender.
const std::string kPeer = "0f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0";
// Differs from kPeer so that the origin of a request shows whether it carries replayed edits or
// the window's own.
const std::string kReplay = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";

// The row is the operation's identity in these tests. The column stays 0, so row 3 appears as A4
// in the card texts.
DocOp cell(uint32_t row, const std::string& value = "v") {
    return collab::doc_op::CellSet{collab::sheet_id_for_name("Sales"), row, 0, value};
}

std::vector<DocOp> cells(uint32_t from, uint32_t n) {
    std::vector<DocOp> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(cell(from + i));
    return out;
}

// Read as binary so that broken UTF-8 and line ends compare byte for byte. A file that cannot be
// opened reads as an empty string.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The operations of one posted body, by their rows, and its origin.
struct Posted {
    std::string origin;
    std::vector<uint32_t> rows;
};
// A body that does not parse is recorded as a failure and gives an empty Posted, so the caller's
// own comparison still runs.
Posted posted(const EditRequest& r) {
    Posted p;
    auto value = json::parse(r.body);
    EXPECT_TRUE(value) << r.body.substr(0, 200);
    if (!value) return p;
    // Checked on the raw text, because looking members up in the parsed value does not show their
    // order.
    EXPECT_EQ(r.body.rfind("{\"origin\":", 0), 0u) << "origin before ops";
    p.origin = value->find("origin")->as_string();
    for (const json::Value& op : value->find("ops")->as_array()) p.rows.push_back(static_cast<uint32_t>(*op.find("row")->as_u64()));
    return p;
}

// std::get throws on another kind of operation, so this is for lists of CellSet alone; a stray
// operation of another kind fails the test that calls it.
std::vector<uint32_t> rows_of(const std::vector<DocOp>& ops) {
    std::vector<uint32_t> out;
    for (const DocOp& op : ops) out.push_back(std::get<collab::doc_op::CellSet>(op).row);
    return out;
}

// A missing file counts as an empty list, which lets a test poll before the first write. Tests
// that care whether the file is gone ask fs::exists instead. Polling also runs while the sender
// writes, so a half-written journal seen here is recorded as a failure.
std::vector<uint32_t> journal_rows(const fs::path& p) {
    if (!fs::exists(p)) return {};
    auto ops = collab::read_op_journal(read_text(p));
    EXPECT_TRUE(ops) << read_text(p).substr(0, 200);
    return ops ? rows_of(*ops) : std::vector<uint32_t>{};
}

// The second argument is a count, not an end: range(512, 88) is 512 to 599.
std::vector<uint32_t> range(uint32_t from, uint32_t n) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < n; ++i) out.push_back(from + i);
    return out;
}

// Virtual time: a pause passes at once and moves the clock to its end.
class FakeClock final : public collab_edit::SenderClock {
public:
    // Locked because a test's request handler may read the clock while the sender moves it.
    time_point now() override {
        std::lock_guard lock(mutex_);
        return now_;
    }
    // Time moves only when the sender would really have waited. Without a deadline there is no
    // moment to jump to, so the real clock's wait is used and blocks until the queue has something
    // to say.
    platform::Received<DocOp> next(platform::Receiver<DocOp>& queue, std::optional<time_point> deadline,
                                   const std::atomic<bool>& stopping) override {
        if (!deadline) return collab_edit::steady_clock()->next(queue, std::nullopt, stopping);
        auto r = queue.try_recv();
        // An operation or a closed queue is reported at once and leaves the clock alone; only an
        // empty queue goes on to the timeout.
        if (r.status != platform::RecvStatus::Empty) return r;
        sleep_until(*deadline, stopping);
        return {platform::RecvStatus::Timeout, std::nullopt};
    }
    void sleep_until(time_point deadline, const std::atomic<bool>&) override {
        std::lock_guard lock(mutex_);
        // A deadline already past leaves the time as it is, so the clock does not run backwards.
        if (deadline > now_) now_ = deadline;
    }
    double seconds() {
        // now_ starts at the epoch of time_point, so this is the sum of the pauses passed so far.
        return std::chrono::duration<double>(now() - time_point{}).count();
    }

private:
    std::mutex mutex_;
    time_point now_{};
};

// The folder name joins the process id and the running test's name, which keeps test processes
// running side by side apart. Two Homes in one test share the same folder, and the second empties
// it. It has to be built inside a running test, since current_test_info is null outside one.
struct Home {
    Home() : path(fs::temp_directory_path() / ("vx-journal-" + std::to_string(::getpid()) + "-" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(path);
        fs::create_directories(path);
        // Kept as an optional so that a HOME that was unset is unset again afterwards, not set to
        // an empty string.
        if (const char* h = std::getenv("HOME")) old = h;
        ::setenv("HOME", path.c_str(), 1);
    }
    ~Home() {
        if (old) ::setenv("HOME", old->c_str(), 1);
        else ::unsetenv("HOME");
        // The overload with an error code does not throw on a file system error, which matters in
        // a destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
    std::optional<std::string> old;
};

// A sender with its queue, journal and refusal channel, against `server`.
struct SenderRun {
    // Fills in the job but starts nothing, so a test can still replace its clock, token or URL.
    // Such changes must come before the job is moved into the sender.
    SenderRun(const std::string& server, std::vector<DocOp> replayed = {}) {
        auto [tx, rx] = platform::channel<DocOp>();
        queue = std::move(tx);
        auto [rtx, rrx] = platform::channel<Refusal>();
        refusals = std::move(rrx);
        journal = home.path / "journal" / "doc.json";
        job.queue = std::move(rx);
        job.server = server;
        job.journal = journal;
        job.peer_id = kPeer;
        job.edit_url = "http://" + server + "/files/12345678-9abc-4def-8123-456789abcdef/edit";
        job.token = "editor-token";
        job.replayed = std::move(replayed);
        job.replay_origin = kReplay;
        job.refusals = std::move(rtx);
        job.clock = clock;
    }
    // Runs the sender until its queue is closed and it has settled.
    void run_to_end() {
        // Assigning an empty Sender drops the handle and closes the queue; with the queue open the
        // sender would go on waiting for more. The job is moved away here, so one SenderRun runs
        // once.
        queue = platform::Sender<DocOp>();
        collab_edit::collab_edit_sender(std::move(job));
    }
    // Takes the reports out of the channel, so a second call returns just what has arrived since
    // the first.
    std::vector<Refusal> refused() {
        std::vector<Refusal> out;
        while (auto r = refusals.try_recv()) out.push_back(*r.value);
        return out;
    }
    // Declared first and therefore destroyed last: HOME and the folder outlast the queue, the
    // channel and the job.
    Home home;
    // Shared with the job, so a test can read the virtual time while the sender is running.
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
    platform::Sender<DocOp> queue;
    platform::Receiver<Refusal> refusals;
    fs::path journal;
    EditSenderJob job;
};

TEST(EditSender, ThirteenHundredOperationsGoAs512And512And276EachAfterThePreviousWasAnswered) {
    std::vector<EditRequest> seen;
    EditTestServer server([&](const EditRequest& r) {
        seen.push_back(r);
        return 200;
    });
    SenderRun run(server.host_port());
    // Everything is queued before the sender starts, so the chunk sizes follow from the count
    // alone: 1300 = 512 + 512 + 276.
    for (const DocOp& op : cells(0, 1300)) run.queue.send(op);
    run.run_to_end();
    ASSERT_EQ(seen.size(), 3u);
    const size_t sizes[] = {512, 512, 276};
    uint32_t row = 0;
    for (size_t i = 0; i < 3; ++i) {
        const Posted p = posted(seen[i]);
        EXPECT_EQ(p.origin, kPeer);
        EXPECT_EQ(seen[i].header("x-peer-id"), kPeer) << "origin equals the header";
        EXPECT_EQ(seen[i].header("authorization"), "Bearer editor-token");
        // row is 0, 512 and 1024 in turn, so a gap, a repeat or a swap between chunks shows here.
        EXPECT_EQ(p.rows, range(row, static_cast<uint32_t>(sizes[i])));
        row += static_cast<uint32_t>(sizes[i]);
    }
    EXPECT_FALSE(fs::exists(run.journal)) << "the journal goes with the last chunk";
}

// The journal holds the pending list whenever the server looks: the chunk
// in flight and everything after it, including what was queued meanwhile.
TEST(EditSender, TheJournalHoldsThePendingListAtEveryStep) {
    // The handler needs the run, but the run needs the server's address first. The pointer is
    // filled in before the sender starts, and so before the first request.
    SenderRun* current = nullptr;
    std::vector<std::vector<uint32_t>> journals;
    std::atomic<int> calls{0};
    EditTestServer server([&](const EditRequest&) {
        // Read before the answer goes out, so this is the file as it stands while the chunk is
        // still in flight.
        journals.push_back(journal_rows(current->journal));
        ++calls;
        if (calls == 1) current->queue.send(cell(2000));  // queued while a request is out
        if (calls == 2) current->queue.send(cell(2001));  // and while the chunk waits for its retry
        // Four requests follow: rows 0 to 599 give a first chunk of 512, then 88 rows plus 2000
        // are answered 503, the same chunk is sent again, and 2001 goes alone.
        return calls == 2 ? 503 : 200;
    });
    SenderRun run(server.host_port());
    current = &run;
    for (const DocOp& op : cells(0, 600)) run.queue.send(op);
    // The thread owns the job, while the test keeps the queue's sending end so that the handler
    // can add operations.
    EditSenderJob job = std::move(run.job);
    std::thread t([&] { collab_edit::collab_edit_sender(std::move(job)); });
    // Close once the last expected request has been answered.
    while (calls < 4) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Closing the queue is what lets the sender return; without it the join would not end.
    run.queue = platform::Sender<DocOp>();
    t.join();
    ASSERT_EQ(journals.size(), 4u);
    EXPECT_EQ(journals[0], range(0, 600)) << "first chunk in flight";
    // 600 rows less the 512 delivered leave 88, starting at row 512.
    std::vector<uint32_t> after_first = range(512, 88);
    after_first.push_back(2000);
    EXPECT_EQ(journals[1], after_first) << "a delivered chunk left the list and the file at once";
    after_first.push_back(2001);
    EXPECT_EQ(journals[2], after_first) << "taken during the pause";
    EXPECT_EQ(journals[3], (std::vector<uint32_t>{2001})) << "the retried chunk took 2000 along";
    EXPECT_FALSE(fs::exists(run.journal));
}

TEST(EditSender, ARefusedChunkIsDroppedTheNextSentAndTheRefusalReportedOnce) {
    std::vector<EditRequest> seen;
    EditTestServer server([&](const EditRequest& r) {
        seen.push_back(r);
        // seen already counts the current request, so the first two chunks, rows 0 to 1023, are
        // refused and the third starts at row 1024.
        return seen.size() <= 2 ? 409 : 200;
    });
    SenderRun run(server.host_port());
    platform::log::set_sink([](std::string_view) {});
    for (const DocOp& op : cells(0, 1300)) run.queue.send(op);
    run.run_to_end();
    platform::log::set_sink(nullptr);
    ASSERT_EQ(seen.size(), 3u) << "a refused chunk is not retried";
    EXPECT_EQ(posted(seen[2]).rows, range(1024, 276));
    const auto refused = run.refused();
    ASSERT_EQ(refused.size(), 1u) << "one report per attach";
    EXPECT_EQ(refused[0].status, 409);
    EXPECT_EQ(collab_edit::refusal_card_text(422),
              "Some of your changes were refused by the server (HTTP 422 Unprocessable Entity).");
    EXPECT_EQ(collab_edit::refusal_card_text(403),
              "Some of your changes were refused by the server (HTTP 403 Forbidden).");
    EXPECT_FALSE(fs::exists(run.journal)) << "refused chunks leave the journal too";
}

// A chunk the server answers 422 because of some of its operations goes
// again in halves, in order, until only those are refused: every other
// operation is delivered once, in order, and the refused ones are reported
// together, by name, once.
TEST(EditSender, AChunkAnswered422GoesAgainInHalvesAndOnlyTheOperationsTheServerRefusesAreLost) {
    // Two neighbouring rows and one apart, so the halving has to narrow down to single operations
    // in both halves of the twelve.
    const std::set<uint32_t> bad = {3, 4, 9};
    std::vector<uint32_t> applied;
    size_t requests = 0;
    EditTestServer server([&](const EditRequest& r) {
        ++requests;
        const Posted p = posted(r);
        // The whole chunk is checked before a row is applied, so a 422 leaves nothing behind. That
        // is what lets the halves be sent again without delivering an operation twice.
        for (uint32_t row : p.rows)
            if (bad.contains(row)) return 422;
        applied.insert(applied.end(), p.rows.begin(), p.rows.end());
        return 200;
    });
    SenderRun run(server.host_port());
    platform::log::set_sink([](std::string_view) {});
    for (const DocOp& op : cells(0, 12)) run.queue.send(op);
    run.run_to_end();
    platform::log::set_sink(nullptr);
    EXPECT_EQ(applied, (std::vector<uint32_t>{0, 1, 2, 5, 6, 7, 8, 10, 11}));
    // Halving twelve operations down to single ones makes a tree of 12 leaves and 11 inner nodes,
    // so even the worst case takes 23 requests.
    EXPECT_LE(requests, 2 * 12u - 1);
    const auto refused = run.refused();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, 422);
    std::vector<uint32_t> refused_rows;
    for (const auto& h : refused[0].refused) refused_rows.push_back(std::get<collab::doc_op::CellSet>(h.op).row);
    EXPECT_EQ(refused_rows, (std::vector<uint32_t>{3, 4, 9}));
    // The text counts rows from one, so rows 3, 4 and 9 are A4, A5 and A10. The lambda supplies
    // the sheet's name for its id.
    EXPECT_EQ(collab_edit::refused_detail_text(refused[0].refused, [](const collab::Uuid&) { return "Sales"; }),
              "CellSet A4 on Sales, CellSet A5 on Sales and CellSet A10 on Sales were refused by the server; the "
              "other changes sent with them reached it. What was refused stays in this window only.");
    EXPECT_FALSE(fs::exists(run.journal));
}

// A refusal after a delivered chunk is a card again (the one before may
// long be dismissed); refusals in a row are one card.
TEST(EditSender, ARefusalAfterADeliveredChunkIsReportedAgain) {
    const int answers[] = {404, 404, 200, 409, 200};
    std::vector<EditRequest> seen;
    EditTestServer server([&](const EditRequest& r) {
        seen.push_back(r);
        // Request n gets answer n. The min keeps a sixth request inside the array, so it fails the
        // count below and does not read past the end.
        return answers[std::min<size_t>(seen.size(), 5) - 1];
    });
    SenderRun run(server.host_port());
    platform::log::set_sink([](std::string_view) {});
    for (const DocOp& op : cells(0, 5 * 512)) run.queue.send(op);
    run.run_to_end();
    platform::log::set_sink(nullptr);
    ASSERT_EQ(seen.size(), 5u);
    const auto refused = run.refused();
    // The 200 in third place ends the first run of refusals, so the 409 after it opens a new
    // report.
    ASSERT_EQ(refused.size(), 2u) << "the run of two 404s, then the 409";
    EXPECT_EQ(refused[0].status, 404);
    EXPECT_EQ(refused[1].status, 409);
    EXPECT_FALSE(fs::exists(run.journal));
}

TEST(EditSender, FiveServerErrorsThenSuccessSendSixTimesWithGrowingPauses) {
    std::vector<double> at;
    SenderRun* current = nullptr;
    EditTestServer server([&](const EditRequest&) {
        // Virtual time advances by the sender's pauses alone, so the differences between requests
        // are exact and do not include the time the requests take.
        at.push_back(current->clock->seconds());
        return at.size() <= 5 ? 500 : 200;
    });
    SenderRun run(server.host_port());
    current = &run;
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view l) { lines.emplace_back(l); });
    run.queue.send(cell(0));
    run.run_to_end();
    // The sink holds a reference to lines, so it is removed before that vector goes out of scope.
    platform::log::set_sink(nullptr);
    ASSERT_EQ(at.size(), 6u);
    // The pause doubles from half a second and stops at 5 where doubling would give 8. Counted
    // from the first request, the others come at 0.5, 1.5, 3.5, 7.5 and 12.5 seconds.
    const double gaps[] = {0.5, 1, 2, 4, 5};
    for (size_t i = 0; i < 5; ++i) EXPECT_DOUBLE_EQ(at[i + 1] - at[i], gaps[i]) << "pause " << i;
    size_t failed = 0;
    for (const auto& l : lines) failed += l.find("collab: edit push failed: HTTP 500 Internal Server Error") != std::string::npos;
    EXPECT_EQ(failed, 5u);
}

// Which answers retry a chunk and which drop it.
TEST(EditSender, TimeoutsAndRateLimitsAreRetriedOtherClientErrorsDropTheChunk) {
    // 302 and 600 are neither a success nor a client error, and they count as retried. Among the
    // client errors listed, 408 and 429 alone are.
    struct Case {
        int status;
        bool retried;
    } cases[] = {{408, true}, {429, true}, {500, true}, {503, true}, {302, true}, {600, true},
                 {400, false}, {401, false}, {403, false}, {404, false}, {409, false}, {422, false}};
    platform::log::set_sink([](std::string_view) {});
    for (const Case& c : cases) {
        EXPECT_EQ(collab_edit::retried_status(c.status), c.retried) << c.status;
        int calls = 0;
        // The first call gets the status under test and later ones 200. A retried chunk therefore
        // settles after two calls, and a dropped one after the first.
        EditTestServer server([&](const EditRequest&) { return ++calls == 1 ? c.status : 200; });
        SenderRun run(server.host_port());
        run.queue.send(cell(0));
        run.run_to_end();
        EXPECT_EQ(calls, c.retried ? 2 : 1) << c.status;
        // A chunk that gets through on its retry is no refusal, so nothing is reported for it.
        EXPECT_EQ(run.refused().size(), c.retried ? 0u : 1u) << c.status;
    }
    platform::log::set_sink(nullptr);
}

TEST(EditSender, AServerThatIsDownKeepsTheListJournaledAndTheStopJournalsWhatIsQueued) {
    // A port nobody listens on: bound and closed again.
    std::string dead;
    {
        EditTestServer gone([](const EditRequest&) { return 200; });
        dead = gone.host_port();
    }
    SenderRun run(dead);
    // With the fake clock each pause would pass at once and the retries against the dead port
    // would spin without rest.
    run.job.clock = collab_edit::steady_clock();
    platform::log::set_sink([](std::string_view) {});
    for (const DocOp& op : cells(0, 3)) run.queue.send(op);
    auto control = collab_edit::start_edit_sender(std::move(run.job));
    while (journal_rows(run.journal).size() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Queued while the chunk waits for its retry: journaled at once.
    run.queue.send(cell(3));
    // Bounded to 400 polls of 5 ms, about two seconds, so a sender that does not journal the
    // operation fails the comparison below and does not hang the test.
    for (int i = 0; i < 400 && journal_rows(run.journal).size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(journal_rows(run.journal), range(0, 4));
    // Sent right before the stop, so the sender may not have taken it from the queue yet. It must
    // reach the journal either way.
    run.queue.send(cell(4));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_TRUE(control->stop_and_wait(std::chrono::seconds(2)));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    platform::log::set_sink(nullptr);
    EXPECT_EQ(journal_rows(run.journal), range(0, 5)) << "the close journals what is queued";
    struct stat st{};
    ASSERT_EQ(::stat(run.journal.c_str(), &st), 0);
    // The mask leaves the permission bits: the file, which holds document text, can be read and
    // written by its owner and nobody else.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(EditSender, ReplayedOperationsTravelInChunksOfTheirOwnUnderTheReplayOrigin) {
    std::vector<EditRequest> seen;
    EditTestServer server([&](const EditRequest& r) {
        seen.push_back(r);
        return 200;
    });
    // Five operations would fit one chunk, so the two requests below show that the origin divides
    // them and not the size.
    SenderRun run(server.host_port(), cells(0, 2));
    for (const DocOp& op : cells(10, 3)) run.queue.send(op);
    run.run_to_end();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(posted(seen[0]).origin, kReplay);
    EXPECT_EQ(posted(seen[0]).rows, range(0, 2));
    // The header names the connected peer even when the body's origin is the replay's.
    EXPECT_EQ(seen[0].header("x-peer-id"), kPeer);
    EXPECT_EQ(posted(seen[1]).origin, kPeer);
    EXPECT_EQ(posted(seen[1]).rows, range(10, 3));
}

// ---- the real server's edit route

// A sender whose HTTP client cannot be built (no usable TLS roots) tells
// the window once and keeps every edit journaled rather than dropping it.
TEST(EditSender, WithoutAnHttpClientTheEditsAreKeptJournaledAndToldOnce) {
    collab_tls::set_trust_roots_for_testing("not a certificate");
    SenderRun run("https://127.0.0.1:9");
    run.job.clock = collab_edit::steady_clock();
    run.job.edit_url = "https://127.0.0.1:9/files/12345678-9abc-4def-8123-456789abcdef/edit";
    platform::log::set_sink([](std::string_view) {});
    for (const DocOp& op : cells(0, 3)) run.queue.send(op);
    auto control = collab_edit::start_edit_sender(std::move(run.job));
    for (int i = 0; i < 400 && journal_rows(run.journal).size() < 3; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(journal_rows(run.journal), range(0, 3)) << "kept, not dropped";
    // Sent after the first three are journaled, to show that the sender goes on taking from the
    // queue although it has no client to send with.
    run.queue.send(cell(3));
    for (int i = 0; i < 400 && journal_rows(run.journal).size() < 4; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(journal_rows(run.journal), range(0, 4)) << "a later edit too";
    // Still running: the sender stays to journal later edits, and a stop is needed to end it.
    EXPECT_FALSE(control->ended());
    EXPECT_TRUE(control->stop_and_wait(std::chrono::seconds(2)));
    platform::log::set_sink(nullptr);
    collab_tls::set_trust_roots_for_testing("");
    const auto told = run.refused();
    ASSERT_EQ(told.size(), 1u) << "told once";
    EXPECT_EQ(collab_edit::no_client_card_text(told[0].failure),
              "Sending your edits to the server failed: the connection could not be set up (tls verifier: no usable "
              "root certificate). They are kept in the offline journal and sent once it can be.");
    EXPECT_EQ(journal_rows(run.journal), range(0, 4)) << "the close leaves them for the next open";
}

TEST(EditSenderOnTheServer, EveryOperationReachesTheFeedOnceInOrderAndTheJournalIsGone) {
    testing::RealServer real;
    SenderRun run(real.host_port(), cells(0, 4));
    for (const DocOp& op : cells(100, 1300)) run.queue.send(op);
    run.run_to_end();
    const auto feed = real.feed();
    ASSERT_EQ(feed.size(), 4u);
    std::vector<size_t> sizes;
    std::vector<uint32_t> rows;
    for (const auto& a : feed) {
        sizes.push_back(a.ops.size());
        // The batches are joined in feed order, so a single comparison catches a lost, repeated or
        // misplaced operation.
        for (uint32_t r : rows_of(a.ops)) rows.push_back(r);
    }
    // The four replayed operations travel first and apart, although they would have fitted in with
    // the 512 after them.
    EXPECT_EQ(sizes, (std::vector<size_t>{4, 512, 512, 276}));
    std::vector<uint32_t> expected = range(0, 4);
    for (uint32_t r : range(100, 1300)) expected.push_back(r);
    EXPECT_EQ(rows, expected);
    auto origin = collab::parse_uuid_text(kReplay);
    ASSERT_TRUE(origin);
    EXPECT_EQ(feed[0].origin, *origin) << "the replay comes back like a peer's";
    EXPECT_FALSE(fs::exists(run.journal));
}

// Edits of a sheet the server no longer holds (a peer removed it while
// this window was offline) are refused, and only they: the edits of the
// other sheets before and after them all arrive, in order.
TEST(EditSenderOnTheServer, EditsOfASheetAPeerRemovedAreRefusedWithoutTheOthers) {
    testing::RealServer real;
    SenderRun run(real.host_port());
    const collab::Uuid gone = collab::sheet_id_for_name("Gone");
    // The eight operations fit one chunk, so the refusal of the two in the middle first hits their
    // neighbours too. These arrive because the chunk is divided after the 422.
    for (const DocOp& op : cells(0, 3)) run.queue.send(op);
    for (uint32_t r = 0; r < 2; ++r) run.queue.send(collab::doc_op::CellSet{gone, r, 0, "lost"});
    for (const DocOp& op : cells(3, 3)) run.queue.send(op);
    platform::log::set_sink([](std::string_view) {});
    run.run_to_end();
    platform::log::set_sink(nullptr);
    std::vector<uint32_t> rows;
    for (const auto& a : real.feed()) {
        // The lost edits use rows 0 and 1, which the good ones use as well, so the row list alone
        // could not show that they stayed out.
        for (const DocOp& op : a.ops) EXPECT_NE(std::get<collab::doc_op::CellSet>(op).sheet, gone);
        for (uint32_t r : rows_of(a.ops)) rows.push_back(r);
    }
    EXPECT_EQ(rows, range(0, 6));
    const auto refused = run.refused();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, 422);
    EXPECT_FALSE(fs::exists(run.journal));
}

// A window closed right after its second chunk was delivered: the journal
// holds only the rest, and the next open sends only that, once.
TEST(EditSenderOnTheServer, ASenderStoppedAfterItsSecondChunkLeavesOnlyTheRestForTheNextOpen) {
    std::atomic<int> requests{0};
    // From the third request on the answer is 503, which keeps the third chunk waiting for a retry
    // until the test stops the sender.
    EditTestServer first([&](const EditRequest&) { return ++requests <= 2 ? 200 : 503; });
    SenderRun run(first.host_port());
    run.job.clock = collab_edit::steady_clock();
    platform::log::set_sink([](std::string_view) {});
    for (const DocOp& op : cells(0, 1300)) run.queue.send(op);
    auto control = collab_edit::start_edit_sender(std::move(run.job));
    // A chunk goes out after the one before it was answered, so the third request shows that the
    // second chunk is done with.
    for (int i = 0; i < 2000 && requests.load() < 3; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(requests.load(), 3);
    EXPECT_TRUE(control->stop_and_wait(std::chrono::seconds(2)));
    platform::log::set_sink(nullptr);
    // Two chunks of 512 are gone, which leaves 1300 - 1024 = 276 rows from 1024.
    EXPECT_EQ(journal_rows(run.journal), range(1024, 276));

    // Has to be read before next is built: both runs are in one test and so share one Home folder,
    // which the second run's constructor empties.
    auto replayed = collab::read_op_journal(read_text(run.journal));
    ASSERT_TRUE(replayed);
    testing::RealServer real;
    SenderRun next(real.host_port(), std::move(*replayed));
    // Nothing was queued in this run, so what reaches the server is the replay alone.
    next.run_to_end();
    const auto feed = real.feed();
    ASSERT_EQ(feed.size(), 1u);
    EXPECT_EQ(rows_of(feed[0].ops), range(1024, 276));
    auto origin = collab::parse_uuid_text(kReplay);
    ASSERT_TRUE(origin);
    EXPECT_EQ(feed[0].origin, *origin);
    EXPECT_FALSE(fs::exists(next.journal));
}

TEST(EditSenderOnTheServer, AViewersChunksAreRefusedOnceAndNothingReachesTheFeed) {
    testing::RealServer real;
    SenderRun run(real.host_port());
    run.job.token = "viewer-token";
    platform::log::set_sink([](std::string_view) {});
    // 600 rows make two chunks, 512 and 88. Both are refused with nothing delivered between them,
    // so one report comes out.
    for (const DocOp& op : cells(0, 600)) run.queue.send(op);
    run.run_to_end();
    platform::log::set_sink(nullptr);
    const auto refused = run.refused();
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].status, 403);
    EXPECT_TRUE(real.feed().empty());
    EXPECT_FALSE(fs::exists(run.journal));
}

// An operation the server would refuse stays out of every chunk, so the
// operations around it are all applied; each wake of the sender tells
// what it held back once, a replayed one apart from this window's own.
TEST(EditSenderOnTheServer, AnOperationOverTheServersLimitsIsHeldBackAndItsNeighboursAllArrive) {
    testing::RealServer real;
    const collab::Uuid sales = collab::sheet_id_for_name("Sales");
    std::vector<DocOp> replayed = cells(0, 2);
    // One byte over the limit. Row 5000 lies outside the other rows and is left out of sent_rows,
    // so its arrival would show.
    replayed.push_back(cell(5000, std::string(collab::kMaxCellTextBytes + 1, 'r')));
    SenderRun run(real.host_port(), std::move(replayed));
    std::vector<uint32_t> sent_rows = range(0, 2);
    for (uint32_t row = 100; row < 1400; ++row) {
        if (row == 700) {
            run.queue.send(cell(row, std::string(collab::kMaxCellTextBytes + 1, 'x')));
            continue;
        }
        // The bound itself is within the limit.
        run.queue.send(cell(row, row == 701 ? std::string(collab::kMaxCellTextBytes, 'y') : "v"));
        sent_rows.push_back(row);
    }
    // The second operation of this window over a limit. It waits in the queue together with row
    // 700, and the two are told in one report.
    run.queue.send(collab::doc_op::SheetRename{sales, std::string(collab::kMaxNameBytes + 1, 'n')});
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view l) { lines.emplace_back(l); });
    run.run_to_end();
    platform::log::set_sink(nullptr);

    std::vector<uint32_t> rows;
    for (const auto& batch : real.feed())
        for (const DocOp& op : batch.ops) {
            // Checked before the std::get below, which would throw on a rename.
            ASSERT_TRUE(std::holds_alternative<collab::doc_op::CellSet>(op)) << "the rename was held back";
            rows.push_back(std::get<collab::doc_op::CellSet>(op).row);
        }
    EXPECT_EQ(rows, sent_rows) << "every other operation reached the server, in order";
    const auto refused = run.refused();
    ASSERT_EQ(refused.size(), 2u);
    // A status of 0 means that no HTTP answer stands behind the report: the operation was held
    // back before sending.
    EXPECT_EQ(refused[0].status, 0);
    ASSERT_EQ(refused[0].held.size(), 1u);
    EXPECT_TRUE(refused[0].held[0].replayed);
    EXPECT_EQ(collab_edit::held_card_text(refused[0].held, "Sales"),
              "CellSet: A5001 on Sales was not sent to the server: its text is 65537 bytes, more than the 65536 the "
              "server takes. It was left out of the offline edits merged at this open.");
    ASSERT_EQ(refused[1].held.size(), 2u) << "what one wake held back is told together";
    EXPECT_FALSE(refused[1].held[0].replayed);
    // With several held back, the text describes the first and counts the rest, here the rename as
    // "1 more change".
    EXPECT_EQ(collab_edit::held_card_text(refused[1].held, "Sales"),
              "CellSet: A701 on Sales was not sent to the server: its text is 65537 bytes, more than the 65536 the "
              "server takes. The cell keeps it in this window only. 1 more change over the server's limits was not "
              "sent either.");
    // Given alone and without a sheet name, the rename gets its own wording, which names no cell.
    EXPECT_EQ(collab_edit::held_card_text({refused[1].held[1]}, ""),
              "SheetRename: the change was not sent to the server: the name is 257 bytes, more than the 256 the server "
              "takes. The change stays in this window only.");
    size_t rejected = 0;
    for (const auto& l : lines) rejected += l.find("collab: edit rejected") != std::string::npos;
    // Tells holding back from refusing: had a chunk with one of these operations gone out, the
    // server's refusal would have been logged.
    EXPECT_EQ(rejected, 0u) << "no chunk was refused";
    EXPECT_FALSE(fs::exists(run.journal)) << "a held-back operation is not kept in the journal";
}

// Long texts that add up to more than the server reads in one request go
// in shorter chunks, so every one of them arrives; an operation whose
// request alone would be too long is held back and told like the others.
TEST(EditSenderOnTheServer, ChunksKeepToTheServersBodyLimitAndAnOperationTooLongForAnyIsHeldBack) {
    testing::RealServer real;
    SenderRun run(real.host_port());
    // 512 of these texts are 2,560,000 bytes, over the 2,097,152 the server reads, so the limit on
    // bytes ends a chunk before the limit on operations does.
    const std::string text(5000, 'w');
    for (uint32_t row = 0; row < 600; ++row) {
        run.queue.send(cell(row, text));
        // The image's 600,000 bytes are below the body limit as they stand; it is their written
        // form in the request that passes it. Placed after row 300, it has to be left out from the
        // middle of the texts.
        if (row == 300)
            run.queue.send(collab::doc_op::ResourceSet{"logo.png", "image/png", std::string(600000, '\xff')});
    }
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view l) { lines.emplace_back(l); });
    run.run_to_end();
    platform::log::set_sink(nullptr);
    std::vector<uint32_t> rows;
    size_t batches = 0;
    for (const auto& batch : real.feed()) {
        ++batches;
        // rows_of throws on a ResourceSet, so this also fails the test if the image reached the
        // feed.
        for (uint32_t r : rows_of(batch.ops)) rows.push_back(r);
    }
    EXPECT_EQ(rows, range(0, 600)) << "every text arrived once, in order";
    EXPECT_GE(batches, 2u) << "512 such texts make a body longer than the server reads";
    size_t rejected = 0;
    for (const auto& l : lines) rejected += l.find("collab: edit rejected") != std::string::npos;
    EXPECT_EQ(rejected, 0u);
    const auto refused = run.refused();
    ASSERT_EQ(refused.size(), 1u);
    ASSERT_EQ(refused[0].held.size(), 1u);
    const std::string told = collab_edit::held_card_text(refused[0].held, "");
    // A prefix test. The number of bytes that follows is left open, so a change in how requests
    // are written does not break the test.
    EXPECT_EQ(told.rfind("ResourceSet: the change was not sent to the server: its request is ", 0), 0u) << told;
    EXPECT_NE(told.find(" bytes, more than the 2097152 the server takes."), std::string::npos) << told;
}

// ---- the journal's file

TEST(EditJournal, OneJournalPerServerAndDocumentAndNoneForAnIdThatIsNotOneName) {
    Home home;
    const auto a = collab_journal::journal_path("127.0.0.1:8788", "doc");
    const auto b = collab_journal::journal_path("https://127.0.0.1:8788", "doc");
    ASSERT_TRUE(a && b);
    // The two server texts differ just in the scheme, and that is enough to give them separate
    // folders.
    EXPECT_NE(*a, *b) << "two servers' journals stay apart";
    EXPECT_EQ(a->filename(), "doc.json");
    EXPECT_EQ(a->parent_path().parent_path(), home.path / ".config/vantorix/collab-journal");
    // Between the common folder and the document's file stands one folder per server, with a name
    // of 16 characters.
    EXPECT_EQ(a->parent_path().filename().string().size(), 16u);
    EXPECT_EQ(*a, *collab_journal::journal_path("127.0.0.1:8788", "doc")) << "stable";
    // Each of these would name no file, a folder, or a path through other folders. The backslash
    // is refused on this platform too, where it is an ordinary character in a name.
    for (const char* id : {"", ".", "..", "a/b", "../x", "a\\b"})
        EXPECT_FALSE(collab_journal::journal_path("s", id)) << id;
    // The length is given because a plain C string would end at the zero byte and test the
    // harmless name "a".
    EXPECT_FALSE(collab_journal::journal_path("s", std::string_view("a\0b", 3)));
}

TEST(EditJournal, HomeFallsBackToUserprofileThenToTheWorkingFolder) {
    // Puts HOME back at the end of the test; USERPROFILE is outside its care and is saved and
    // restored by hand.
    Home home;
    const char* profile = std::getenv("USERPROFILE");
    const std::optional<std::string> old = profile ? std::optional<std::string>(profile) : std::nullopt;
    ::unsetenv("HOME");
    ::setenv("USERPROFILE", "/profile", 1);
    EXPECT_EQ(collab_journal::collab_home(), fs::path("/profile"));
    ::unsetenv("USERPROFILE");
    EXPECT_EQ(collab_journal::collab_home(), fs::path("."));
    ::setenv("HOME", "", 1);
    // USERPROFILE is unset by now, so falling back would have given "."; the empty path shows that
    // a HOME set to nothing is used as it is.
    EXPECT_EQ(collab_journal::collab_home(), fs::path(""));
    if (old) ::setenv("USERPROFILE", old->c_str(), 1);
}

TEST(EditJournal, AJournalThatDoesNotReadBackQueuesNothingAndIsKeptAside) {
    const std::string op = R"({"op":"SheetRename","sheet":"6ba7b812-9dad-11d1-80b4-00c04fd430c8","to":"x"})";
    // The same members with "op" last: the reader must not depend on their order.
    const std::string late_op = R"({"sheet":"6ba7b812-9dad-11d1-80b4-00c04fd430c8","to":"x","op":"SheetRename"})";
    struct Case {
        std::string text;
        // One bad element or stray byte costs the whole list: three good operations followed by an
        // x give 0, not 3.
        size_t ops;
        bool bad;
    } cases[] = {
        {"[]", 0, false},
        {"[" + op + "," + op + "," + late_op + "]\n", 3, false},
        {" \t[" + op + "]\r\n", 1, false},
        {"[" + op + "," + op + "," + op + "]x", 0, true},
        {"[" + op + R"(,{"sheet":"6ba7b812-9dad-11d1-80b4-00c04fd430c8","to":"x"}])", 0, true},
        {"[" + op + R"(,{"op":"NoSuchOp"}])", 0, true},
        {"{}", 0, true},
        {"[\"\xff\"]", 0, true},
        {"", 0, true},
    };
    Home home;
    for (const Case& c : cases) {
        const fs::path p = home.path / "d.json";
        fs::remove(p);
        // A file left from the case before would take the plain .bad name and push this case's
        // journal on to .bad.2.
        fs::remove(home.path / "d.json.bad");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // read_journal opens the file.
        std::ofstream(p, std::ios::binary) << c.text;
        const auto replay = collab_journal::read_journal(p);
        EXPECT_EQ(replay.ops.size(), c.ops) << c.text;
        EXPECT_EQ(replay.set_aside.has_value(), c.bad) << c.text;
        if (c.bad) {
            EXPECT_FALSE(fs::exists(p)) << c.text;
            EXPECT_EQ(read_text(home.path / "d.json.bad"), c.text);
            EXPECT_EQ(*replay.set_aside, home.path / "d.json.bad");
        } else {
            EXPECT_EQ(read_text(p), c.text) << "a journal that reads back is left as it is";
        }
    }
    // A journal that does not exist is the normal first start: no operations, and nothing set
    // aside.
    EXPECT_TRUE(collab_journal::read_journal(home.path / "none.json").ops.empty());
    EXPECT_FALSE(collab_journal::read_journal(home.path / "none.json").set_aside);
    EXPECT_EQ(collab_journal::merged_card_text(50), "Merged 50 offline edit(s) from your last session.");
}

// A journal whose write was cut short gives back the operations that
// stand whole before the cut, in order, and is set aside all the same; a
// refused element before the cut still fails the whole journal.
TEST(EditJournal, AJournalCutShortGivesBackTheOperationsBeforeTheCut) {
    auto op = [](int row, const std::string& value) {
        return R"({"op":"CellSet","sheet":"6ba7b812-9dad-11d1-80b4-00c04fd430c8","row":)" + std::to_string(row) +
               R"(,"col":0,"value":")" + value + R"("})";
    };
    // The closing bracket is missing on purpose, so each case can add its own ending.
    const std::string two = "[" + op(0, "a") + "," + op(1, "b");
    // Ends in é (c3 a9), a quote and a brace. Taking three bytes off the end leaves c3 alone, half
    // a character. The cut inside a number stops at "row":2, where more digits might have
    // followed.
    const std::string third = op(2, "caf\xc3\xa9");
    struct Case {
        const char* name;
        std::string text;
        std::vector<uint32_t> rows;
        // True where the text just stops, false where an element was refused or text follows the
        // closed list. In those two cases the rows are empty although good operations came first.
        bool cut;
    } cases[] = {
        {"inside the third", two + "," + third.substr(0, 30), {0, 1}, true},
        {"after a comma", two + ",", {0, 1}, true},
        {"after an element", two, {0, 1}, true},
        {"inside a character", two + "," + third.substr(0, third.size() - 3), {0, 1}, true},
        {"inside a number", two + "," + third.substr(0, third.find(":2") + 1) + "2", {0, 1}, true},
        {"inside the first", "[" + op(0, "a").substr(0, 20), {}, true},
        {"after the bracket", "[", {}, true},
        {"a refused element before the cut", "[" + op(0, "a") + R"(,{"op":"NoSuchOp"},)" + op(2, "c").substr(0, 9),
         {}, false},
        {"a closed list with text after it", two + "]]", {}, false},
    };
    Home home;
    const fs::path p = home.path / "d.json";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(p);
        fs::remove(home.path / "d.json.bad");
        std::ofstream(p, std::ios::binary) << c.text;
        const auto replay = collab_journal::read_journal(p);
        std::vector<uint32_t> rows;
        for (const DocOp& o : replay.ops) rows.push_back(std::get<collab::doc_op::CellSet>(o).row);
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(replay.cut, c.cut);
        // Even a journal that gave back its first operations is moved away, so the text after them
        // is still there to look at.
        ASSERT_TRUE(replay.set_aside);
        EXPECT_FALSE(fs::exists(p));
        EXPECT_EQ(read_text(*replay.set_aside), c.text);
    }
    EXPECT_EQ(collab_journal::set_aside_card_text(home.path / "d.json.bad", true),
              "Offline edits from your last session were cut off; those before the cut were merged, and the journal "
              "was kept as " +
                  (home.path / "d.json.bad").string() + ".");
}

// A journal set aside earlier is never replaced by the next one that does
// not read back: each keeps its own name, and the card names the new one.
TEST(EditJournal, AJournalSetAsideEarlierKeepsItsTextWhenTheNextIsSetAsideToo) {
    Home home;
    const fs::path p = home.path / "d.json";
    // The first name has no number and the count begins at 2.
    const fs::path names[] = {home.path / "d.json.bad", home.path / "d.json.bad.2", home.path / "d.json.bad.3"};
    // Each fails for a different reason: an unknown operation, a byte that is not UTF-8, and text
    // that is no list.
    const std::string texts[] = {"[{\"op\":\"first\"}]", "[\"\xff second\"]", "third ["};
    for (size_t i = 0; i < std::size(texts); ++i) {
        std::ofstream(p, std::ios::binary) << texts[i];
        const auto replay = collab_journal::read_journal(p);
        EXPECT_TRUE(replay.ops.empty()) << i;
        ASSERT_TRUE(replay.set_aside) << i;
        EXPECT_EQ(*replay.set_aside, names[i]);
        EXPECT_FALSE(fs::exists(p)) << i;
        EXPECT_EQ(collab_journal::set_aside_card_text(*replay.set_aside),
                  "Offline edits from your last session could not be read; the journal was kept as " +
                      names[i].string() + ".");
    }
    // Read back after the last one was set aside, so a later move that overwrote an earlier file
    // would show here.
    for (size_t i = 0; i < std::size(texts); ++i) EXPECT_EQ(read_text(names[i]), texts[i]) << names[i];

    // A free name between taken ones is used first.
    fs::remove(names[1]);
    std::ofstream(p, std::ios::binary) << "x";
    const auto replay = collab_journal::read_journal(p);
    ASSERT_TRUE(replay.set_aside);
    // The lowest free name is taken, not the one after the highest, so the numbers do not tell the
    // order in which journals were set aside.
    EXPECT_EQ(*replay.set_aside, names[1]);
    EXPECT_EQ(read_text(names[1]), "x");
    EXPECT_EQ(read_text(names[2]), texts[2]);
}

TEST(EditJournal, WhatTheSenderWritesReadsBack) {
    const std::vector<DocOp> ops = cells(0, 3);
    const std::string text = collab_journal::journal_text(ops);
    // Holds for the whole text because the sheet, the values and the numbers in these operations
    // contain no white space themselves.
    EXPECT_EQ(text.find_first_of(" \n"), std::string::npos);
    EXPECT_EQ(text.rfind("[{\"op\":\"CellSet\"", 0), 0u);
    auto back = collab::read_op_journal(text);
    ASSERT_TRUE(back);
    // Compares whole operations and not just rows, so a changed sheet, column or value would show
    // too.
    EXPECT_EQ(*back, ops);
}

}  // namespace
}  // namespace vantorix
