// The autosave loop on a runtime of its own thread, with a short interval,
// over real project files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <thread>

#include "collab-server/apply.h"
#include "collab-server/autosave.h"
#include "collab-server/tests/server_files.h"

namespace collab {
namespace {

using namespace collab::testing;
using namespace std::chrono_literals;
namespace asio = boost::asio;

constexpr auto kTick = 20ms;

// A runtime thread running one autosave loop until the fixture stops it.
struct Loop {
    asio::io_context io{1};
    asio::thread_pool pool{2};
    std::shared_ptr<runtime::TaskStop> stop = std::make_shared<runtime::TaskStop>();
    std::thread thread;

    void start(asio::awaitable<void> loop) {
        asio::co_spawn(io, std::move(loop), asio::detached);
        thread = std::thread([this] { io.run(); });
    }
    ~Loop() { finish(); }
    void finish() {
        if (!thread.joinable()) return;
        asio::post(io, [s = stop] { s->stop(); });
        thread.join();  // the loop ended, and with it the runtime's work
        pool.join();
    }
};

// Counts passes and what each saved, and waits for them.
struct Passes {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> saved;

    std::function<std::size_t()> around(ServerState& server) {
        return [this, &server] {
            const std::size_t n = server.save_dirty_sessions();
            std::lock_guard lock(mutex);
            saved.push_back(n);
            changed.notify_all();
            return n;
        };
    }
    // Waits for `more` passes after the ones seen so far; the totals.
    std::vector<std::size_t> after(std::size_t more) {
        std::unique_lock lock(mutex);
        const std::size_t want = saved.size() + more;
        changed.wait_for(lock, 20s, [&] { return saved.size() >= want; });
        return saved;
    }
    // Waits, for at most `passes` passes, until the passes from the
    // `from`-th on have saved something; the documents they saved. A busy
    // machine may run several passes between two looks, so every pass since
    // `from` counts, not only the last one seen.
    std::size_t saved_since(std::size_t from, int passes) {
        std::size_t total = 0;
        for (int i = 0; i < passes && total == 0; ++i) {
            const std::vector<std::size_t> seen = after(1);
            total = 0;
            for (std::size_t k = from; k < seen.size(); ++k) total += seen[k];
        }
        return total;
    }
};

struct Autosave : ::testing::Test {
    Home home;
    std::shared_ptr<ServerState> server = std::make_shared<ServerState>(home.path, IdentityMap{});
    const Uuid origin{platform::random_uuid_v4()};
    LogLines log{platform::log::Level::Debug};
    Passes passes;
    Loop loop;

    Uuid add(const std::string& rel) {
        const Uuid id{platform::random_uuid_v4()};
        write_project(home.path / rel, id.bytes);
        server->catalog()->add(id, home.path / rel);
        return id;
    }
    void start() { loop.start(runtime::autosave_passes(kTick, passes.around(*server), loop.pool, loop.stop)); }
};

TEST_F(Autosave, WithoutChangesNothingIsSavedOrLogged) {
    start();  // no live session at all
    for (std::size_t n : passes.after(3)) EXPECT_EQ(n, 0u);
    auto s = server->get_or_open_session(add("a.vantor"));
    ASSERT_TRUE(s);  // opened, never edited: seq and text revision stay 0
    for (std::size_t n : passes.after(3)) EXPECT_EQ(n, 0u);
    loop.finish();
    EXPECT_EQ(log.count("autosaved"), 0u);
    EXPECT_EQ(server->saved_mark((*s)->id()).seq, 0u);
}

TEST_F(Autosave, AnEditIsSavedOnceAtTheNextTick) {
    const Uuid id = add("a.vantor");
    auto s = *server->get_or_open_session(id);
    start();
    const std::size_t from = passes.after(1).size();
    ASSERT_TRUE(apply_doc_ops(*s, origin, set_cell(0, 0, "North")).ok());
    // It is written at a pass after the edit, once; the passes after it skip it.
    ASSERT_EQ(passes.saved_since(from, 200), 1u);
    const std::vector<std::size_t> later = passes.after(3);
    std::size_t total = 0;
    for (std::size_t i = from; i < later.size(); ++i) total += later[i];
    EXPECT_EQ(total, 1u);
    loop.finish();
    EXPECT_EQ(cell_of(home.path / "a.vantor", 0, 0), "North");
    EXPECT_EQ(log.count("DEBUG collab_server::runtime] autosaved 1 doc(s)"), 1u);
}

TEST_F(Autosave, APaperTextChangeAloneIsSaved) {
    const Uuid id = add("a.vantor");
    auto s = *server->get_or_open_session(id);
    start();
    const std::size_t from = passes.after(1).size();
    s->set_paper_text("Notes", "= Title");
    EXPECT_EQ(passes.saved_since(from, 200), 1u);
    loop.finish();
    EXPECT_EQ(server->saved_mark(id).text_rev, 1u);
}

// The real loop around the server's own pass.
TEST_F(Autosave, TheServerLoopWritesChangedDocuments) {
    const Uuid id = add("a.vantor");
    auto s = *server->get_or_open_session(id);
    ASSERT_TRUE(apply_doc_ops(*s, origin, set_cell(2, 0, "West")).ok());
    loop.start(runtime::autosave_loop(kTick, server, loop.pool, loop.stop));
    for (int i = 0; i < 1000 && server->saved_mark(id).seq == 0; ++i) std::this_thread::sleep_for(10ms);
    loop.finish();
    EXPECT_EQ(server->saved_mark(id).seq, 1u);
    EXPECT_EQ(cell_of(home.path / "a.vantor", 2, 0), "West");
}

// A file that cannot be written (a read-only folder; for root, who writes
// those, a folder in the file's place) is tried at every tick with one WARN
// for the whole run of failures, and saved once it can be.
TEST_F(Autosave, AnUnwritableFileWarnsOnceAndIsRetried) {
    const Uuid id = add("a.vantor");
    auto s = *server->get_or_open_session(id);
    ASSERT_TRUE(apply_doc_ops(*s, origin, set_cell(0, 0, "held")).ok());
    const fs::path file = home.path / "a.vantor";
    const bool root = ::geteuid() == 0;
    if (root) {
        fs::rename(file, home.path / "kept.vantor");
        fs::create_directories(file / "in-the-way");
    } else {
        fs::permissions(home.path, fs::perms::owner_read | fs::perms::owner_exec);
    }
    start();
    for (std::size_t n : passes.after(5)) EXPECT_EQ(n, 0u);
    EXPECT_EQ(log.count("WARN  collab_server::runtime] collab: could not save"), 1u);
    const std::size_t from = passes.after(0).size();
    if (root) {
        fs::remove_all(file);
        fs::rename(home.path / "kept.vantor", file);
    } else {
        fs::permissions(home.path, fs::perms::owner_all);
    }
    const std::size_t saved = passes.saved_since(from, 200);
    loop.finish();
    EXPECT_EQ(saved, 1u);
    EXPECT_EQ(log.count("could not save"), 1u);
    EXPECT_EQ(cell_of(file, 0, 0), "held");
}

// A pass longer than several intervals: the next ones follow it back to
// back, never two at once, and a pass that throws does not end the loop.
TEST_F(Autosave, PassesNeverOverlapAndAFailedPassIsDropped) {
    std::atomic<int> running{0}, most{0}, calls{0};
    std::mutex mutex;
    std::condition_variable done;
    auto pass = [&]() -> std::size_t {
        const int now = ++running;
        most = std::max(most.load(), now);
        const int call = ++calls;
        if (call == 2) std::this_thread::sleep_for(5 * kTick);
        --running;
        done.notify_all();
        if (call == 3) throw std::runtime_error("disk gone");
        return 0;
    };
    loop.start(runtime::autosave_passes(kTick, pass, loop.pool, loop.stop));
    {
        std::unique_lock lock(mutex);
        done.wait_for(lock, 20s, [&] { return calls >= 8; });
    }
    loop.finish();
    EXPECT_GE(calls.load(), 8);
    EXPECT_EQ(most.load(), 1);
}

// A task clears its wait after it woke; when the stop woke it, there is
// nothing left to cancel and the task must still end normally.
TEST(TaskStop, ClearingTheWaitOfAStoppedTaskIsQuiet) {
    runtime::TaskStop stop;
    int cancelled = 0;
    stop.on_stop([&] { ++cancelled; });
    stop.stop();
    EXPECT_EQ(cancelled, 1);
    EXPECT_NO_THROW(stop.on_stop({}));
    stop.on_stop([&] { ++cancelled; });
    EXPECT_EQ(cancelled, 2) << "a wait registered after the stop is cancelled at once";
}

}  // namespace
}  // namespace collab
