// The macro runner with short limits: runs in a row, time-outs with the
// interrupt and with a thread that ignores it, dead and unstartable threads,
// and the drop during an endless loop.
#include "javascript/macros/engine.h"
#include "javascript/tests/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace javascript::macros {
namespace {

using namespace std::chrono_literals;

// The run's messages as texts, up to and including its end message.
std::vector<std::string> until_end(OpReceiver& rx, std::chrono::milliseconds wait = 10s) {
    // The wait applies to each message, not to the whole run. A failed receive is added as a
    // marker text, so a run without an end message shows up as a mismatch in the caller's
    // comparison instead of a hang.
    std::vector<std::string> out;
    for (;;) {
        platform::Received<MacroOp> r = rx.recv_for(wait);
        if (!r.ok()) {
            out.push_back(r.status == platform::RecvStatus::Timeout ? "<timeout>" : "<disconnected>");
            return out;
        }
        if (auto* log = std::get_if<MacroOp::Log>(&r.value->op)) out.push_back("log " + log->text);
        else if (auto* a = std::get_if<MacroOp::Aborted>(&r.value->op)) {
            out.push_back("aborted " + a->error);
            // Returns without draining the channel, so a test can call again with the same
            // receiver to see whether anything follows the end message.
            return out;
        } else if (std::holds_alternative<MacroOp::Done>(r.value->op)) {
            out.push_back("done");
            return out;
        } else out.push_back("other");
    }
}

std::unique_ptr<MacroRunner> runner_with(MacroRunnerOptions options) {
    auto made = MacroRunner::spawn(std::move(options));
    // EXPECT rather than ASSERT, because a gtest ASSERT can only be used in a function returning
    // void.
    EXPECT_TRUE(made.ok());
    return std::move(made).value();
}

std::vector<std::string> run(MacroRunner& runner, std::string source) {
    auto rx = runner.run_script(std::move(source));
    EXPECT_TRUE(rx.ok());
    // A run that could not be started has no receiver to read; the marker matches none of the
    // expected lists.
    if (!rx) return {"<dead>"};
    return until_end(*rx);
}

// The end message for a limit of 300ms, which the runner writes in seconds. Tests that expect it
// must set that same time_limit.
constexpr const char* kTimeout300 = "aborted macro timed out after 0.3 seconds (possible infinite loop)";

TEST(MacroRunner, RunsInARowLogNothingAndKeepNoFunctions) {
    testing::LogCapture log;
    auto runner = runner_with({});
    EXPECT_EQ(run(*runner, "function f() { return 1 }\nconsole.log('first', f())"),
              (std::vector<std::string>{"log first 1", "done"}));
    // The second run must not see the f declared by the first, although both go through the same
    // runner.
    EXPECT_EQ(run(*runner, "console.log(typeof f)"), (std::vector<std::string>{"log undefined", "done"}));
    EXPECT_EQ(log.count("javascript::macros::engine"), 0u);
}

TEST(MacroRunner, ASyntaxErrorRunsNothing) {
    auto runner = runner_with({});
    // The first line is valid and would log if it ran. A single message in the result shows that
    // the whole source is parsed before any of it is executed.
    const std::vector<std::string> out = run(*runner, "console.log('never')\nfunction (");
    ASSERT_EQ(out.size(), 1u) << out[0];
    // rfind with position 0 is a prefix test; the rest of the text is the engine's own wording.
    EXPECT_EQ(out[0].rfind("aborted runtime error: SyntaxError", 0), 0u) << out[0];
}

TEST(MacroRunner, AnEndlessLoopTimesOutAndIsInterrupted) {
    testing::LogCapture log;
    MacroRunnerOptions options;
    options.time_limit = 300ms;
    options.finish_grace = 2s;  // the interrupted run's completion
    auto runner = runner_with(options);
    // Holding the pointer keeps the old signal alive, so a new thread's signal cannot reuse its
    // address and make the comparison below pass by accident.
    const std::shared_ptr<ExitSignal> first_thread = runner->thread_exit();
    EXPECT_EQ(run(*runner, "console.log('start'); for (;;) {}"),
              (std::vector<std::string>{"log start", kTimeout300}));
    // The interrupted thread finished its run: the next run uses it.
    EXPECT_EQ(run(*runner, "console.log('next')"), (std::vector<std::string>{"log next", "done"}));
    EXPECT_EQ(runner->thread_exit(), first_thread);
    EXPECT_EQ(log.count("javascript::macros::engine"), 0u);
}

TEST(MacroRunner, AThreadIgnoringTheInterruptIsReplacedOnce) {
    testing::LogCapture log;
    // The stuck body reads this by reference on the macro thread, so it is declared before the
    // runner and outlives it.
    std::atomic<bool> release{false};
    MacroRunnerOptions options;
    options.time_limit = 300ms;
    options.body = [&release](const OpSender& ops, const std::string& source,
                              const std::shared_ptr<ScriptInterrupter>& interrupter) -> std::optional<MacroOp> {
        // Only the source "stuck" ignores the interrupter; other sources take the normal path, so
        // the same runner can show that its new thread works.
        if (source != "stuck") return run_in_macro_context(ops, source, interrupter);
        while (!release) std::this_thread::sleep_for(5ms);
        return MacroOp{MacroOp::Done{}};
    };
    auto runner = runner_with(options);
    const std::shared_ptr<ExitSignal> stuck_thread = runner->thread_exit();
    EXPECT_EQ(run(*runner, "stuck"), (std::vector<std::string>{kTimeout300}));
    EXPECT_EQ(run(*runner, "console.log('fresh')"), (std::vector<std::string>{"log fresh", "done"}));
    EXPECT_NE(runner->thread_exit(), stuck_thread);
    // A third run on the replacement thread; the warning count of one below shows that it caused
    // no further respawn.
    EXPECT_EQ(run(*runner, "console.log('again')"), (std::vector<std::string>{"log again", "done"}));
    EXPECT_EQ(log.count("WARN  javascript::macros::engine] vantor-macro thread did not finish within 0.3s; respawning"),
              1u);
    // Must come before the reset, which joins the stuck thread: with release still false its loop
    // would not end and the join would hang.
    release = true;
    runner.reset();
    EXPECT_TRUE(stuck_thread->raised()) << "the replaced thread is joined when the runner goes";
}

TEST(MacroRunner, AScriptWithinTheLimitEndsDoneWithoutATimeOut) {
    MacroRunnerOptions options;
    options.time_limit = 1000ms;
    auto runner = runner_with(options);
    // Busy for 600 ms of the 1000 ms allowed, so the run ends by itself with about 400 ms to
    // spare.
    auto rx = runner->run_script("const end = Date.now() + 600; while (Date.now() < end) {}");
    ASSERT_TRUE(rx.ok());
    EXPECT_EQ(until_end(*rx), (std::vector<std::string>{"done"}));
    // Past the limit nothing more comes: the channel closes without a
    // time-out message.
    EXPECT_EQ(until_end(*rx, 3s), (std::vector<std::string>{"<disconnected>"}));
}

TEST(MacroRunner, AnEndedThreadIsReplacedAndTheRequestSentAgain) {
    testing::LogCapture log;
    auto runner = runner_with({});
    EXPECT_EQ(run(*runner, "console.log(1)"), (std::vector<std::string>{"log 1", "done"}));
    const std::shared_ptr<ExitSignal> old = runner->thread_exit();
    runner->stop_thread();
    // The old thread has to be gone before the next run; otherwise the request could still meet a
    // live thread and the respawn would not be tested.
    ASSERT_TRUE(old->wait_for(5s));
    EXPECT_EQ(run(*runner, "console.log(2)"), (std::vector<std::string>{"log 2", "done"}));
    EXPECT_EQ(log.count("WARN  javascript::macros::engine] macro thread is dead; attempting to respawn"), 1u);
    EXPECT_EQ(log.count("did not finish"), 0u);
}

TEST(MacroRunner, AThreadDyingInARunIsReplacedAtTheNextRun) {
    testing::LogCapture log;
    MacroRunnerOptions options;
    options.body = [](const OpSender& ops, const std::string& source,
                      const std::shared_ptr<ScriptInterrupter>& interrupter) -> std::optional<MacroOp> {
        // The exception leaves the body on the macro thread; its what() text, "gone", ends up in
        // both the abort message and the log.
        if (source == "die") throw std::runtime_error("gone");
        return run_in_macro_context(ops, source, interrupter);
    };
    auto runner = runner_with(options);
    // The second argument is the name shown in messages. The later run without one is reported as
    // 'script'.
    auto rx = runner->run_script("die", "Monthly totals");
    ASSERT_TRUE(rx.ok());
    // The user is told which run ended and why, at once, not by the
    // watchdog's time-out.
    EXPECT_EQ(until_end(*rx, 2s),
              (std::vector<std::string>{"aborted Macro 'Monthly totals' failed inside the script engine: gone"}));
    EXPECT_EQ(log.count("macro 'Monthly totals' failed inside the script engine: gone"), 1u);
    // The run counted as finished; its thread ended and is replaced.
    EXPECT_EQ(run(*runner, "console.log('after')"), (std::vector<std::string>{"log after", "done"}));
    // The replacement must come from the dead thread path, not from waiting for a run that seems
    // unfinished.
    EXPECT_EQ(log.count("did not finish"), 0u);
    // Out of memory in the engine is a message too.
    MacroRunnerOptions oom;
    oom.body = [](const OpSender&, const std::string&, const std::shared_ptr<ScriptInterrupter>&) -> std::optional<MacroOp> {
        // Reported as "out of memory" rather than with the exception's own what() text, which
        // differs between standard libraries.
        throw std::bad_alloc();
    };
    auto second = runner_with(oom);
    auto failed = second->run_script("x");
    ASSERT_TRUE(failed.ok());
    EXPECT_EQ(until_end(*failed, 2s),
              (std::vector<std::string>{"aborted Macro 'script' failed inside the script engine: out of memory"}));
}

TEST(MacroRunner, AThreadThatCannotBeRestartedFailsTheRun) {
    std::atomic<int> macro_starts{0};
    MacroRunnerOptions options;
    options.start_thread = [&macro_starts](std::string name, std::size_t stack,
                                           std::function<void()> body) -> platform::Result<NamedThread> {
        // The name is tested first, so only macro thread starts are counted. The first start reads
        // 0 and goes through; the respawn reads 1 and gets the error.
        if (name == "vantor-macro" && macro_starts++ > 0) return platform::Err("Resource temporarily unavailable");
        return NamedThread::start(std::move(name), stack, std::move(body));
    };
    auto runner = runner_with(options);
    runner->stop_thread();
    ASSERT_TRUE(runner->thread_exit()->wait_for(5s));
    auto rx = runner->run_script("console.log(1)");
    // The failure is run_script's own result, not an Aborted message, so there is no receiver to
    // read from.
    ASSERT_FALSE(rx.ok());
    EXPECT_EQ(std::string(macro_run_error_text(rx.error())), "Macro thread is dead and could not be restarted");
}

TEST(MacroRunner, DroppingDuringAnEndlessLoopStopsTheThread) {
    auto runner = runner_with({});
    // Taken before the reset, because the runner can no longer be asked for it afterwards.
    const std::shared_ptr<ExitSignal> thread = runner->thread_exit();
    auto rx = runner->run_script("console.log('looping'); for (;;) {}");
    ASSERT_TRUE(rx.ok());
    // Without this wait the runner could be dropped before the script starts, and the interrupt of
    // a running loop would go untested.
    ASSERT_TRUE(rx->recv_for(10s).ok());  // the loop has started
    runner.reset();
    // Checked without a wait: the reset returns only after the thread is joined, so the signal
    // must already be raised.
    EXPECT_TRUE(thread->raised()) << "interrupted and joined, not left running";
}

}  // namespace
}  // namespace javascript::macros
