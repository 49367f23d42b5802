// The formula worker: argument and result texts, calls by name, the
// deadline with its respawn and replay, several callers on one stuck
// worker, loads, and shutdown while a script runs.
#include "javascript/worker.h"

#include "javascript/tests/log_capture.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <chrono>
#include <fstream>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace javascript::worker {
namespace {

using namespace std::chrono_literals;
using javascript::testing::LogCapture;

// The entries of pick() pair by index with the expected texts in ResultsBecomeTexts, so change
// both together. `answer` is deliberately no function, for the test that calls it by name.
constexpr const char* kScript = R"JS(
function kind(v) { return typeof v + ':' + String(v) }
function pick(i) {
  return [2, 2.5, 1e15 - 1, 1e15, -0, 0.1 + 0.2, 1 / 0, -1 / 0, 0 / 0, true, false, null, undefined,
          [1], 'text', { a: 1 }, 1e-7, -7, 1e21, 123456789012345.6][i];
}
function DOUBLE(x) { return x * 2 }
function fails() { throw new TypeError('no') }
function spin() { for (;;) {} }
function deep(n) { return n ? deep(n - 1) + 1 : 0 }
var answer = 42;
)JS";

// load_source waits until the worker has run the script, so the functions are callable on return.
// A successful load is also what the worker remembers for replay after a respawn.
std::shared_ptr<FormulaWorker> loaded_worker(WorkerLimits limits = {}) {
    auto worker = FormulaWorker::create(limits);
    auto loaded = worker->load_source(kScript);
    EXPECT_TRUE(loaded.ok()) << (loaded ? "" : loaded.message());
    return worker;
}

TEST(FormulaWorker, ArgumentTextsBecomeNumbersBooleansOrStrings) {
    auto worker = loaded_worker();
    // argument_value looks for the mark first, then a finite number, then the four boolean
    // spellings. So 1e-400, which underflows to 0, is a number, while 1e400 is not finite and
    // stays a string. Only one mark is removed: ''x becomes 'x.
    const std::pair<const char*, const char*> cases[] = {
        {"3", "number:3"},       {"3.50", "number:3.5"},     {"-1e3", "number:-1000"},  {".5", "number:0.5"},
        {"+2", "number:2"},      {"5.", "number:5"},         {"1e-400", "number:0"},    {" 3", "string: 3"},
        {"1,000", "string:1,000"}, {"inf", "string:inf"},    {"NaN", "string:NaN"},     {"1e400", "string:1e400"},
        {"-Infinity", "string:-Infinity"}, {"0x1F", "string:0x1F"}, {"TRUE", "boolean:true"}, {"true", "boolean:true"},
        {"false", "boolean:false"}, {"FALSE", "boolean:false"}, {"True", "string:True"}, {"yes", "string:yes"},
        {"", "string:"},
        // A sheet's text, marked with a leading "'", is the string behind the mark.
        {"'00042", "string:00042"}, {"'TRUE", "string:TRUE"}, {"''x", "string:'x"}, {"'", "string:"},
    };
    for (const auto& [arg, want] : cases) EXPECT_EQ(worker->call("kind", {arg}), want) << "'" << arg << "'";
    worker->shutdown();
}

TEST(FormulaWorker, ResultsBecomeTexts) {
    auto worker = loaded_worker();
    // Whole numbers below 1e15 are printed as integers, which also drops the sign of -0; the rest
    // use fixed notation with the fewest digits that read back the same, so 1e-7 has no exponent.
    // An array has no text and fails the call, but a plain object reaches result_text already
    // turned into a string.
    const char* want[] = {
        "2",   "2.5", "999999999999999", "1000000000000000", "0",    "0.30000000000000004", "inf",
        "-inf", "NaN", "1",              "0",                "",     "",                    "#JS!",
        "text", "[object Object]",       "0.0000001",        "-7",   "1000000000000000000000",
        "123456789012345.6",
    };
    for (std::size_t i = 0; i < std::size(want); ++i) {
        EXPECT_EQ(worker->call("pick", {std::to_string(i)}), want[i]) << "case " << i;
    }
    EXPECT_EQ(worker->call("DOUBLE", {"21"}), "42");
    worker->shutdown();
}

TEST(FormulaWorker, FailedCallsGiveJsErrorAndLeaveTheWorkerAsItWas) {
    LogCapture log;
    auto worker = loaded_worker();
    EXPECT_EQ(worker->call("NOSUCH", {"1"}), "#JS!");
    EXPECT_EQ(worker->call("answer", {}), "#JS!");  // a number, not a function
    EXPECT_EQ(worker->call("fails", {}), "#JS!");
    // The engine stops a runaway recursion within the thread's stack.
    EXPECT_EQ(worker->call("deep", {"1000000"}), "#JS!");
    // The same context still answers after the overflow, so the engine recovered and no fresh
    // worker was needed.
    EXPECT_EQ(worker->call("deep", {"100"}), "100");
    // A script error is an answer like any other. Only a failed send, or an answer that is late or
    // never comes, leads to a respawn.
    EXPECT_EQ(worker->generation(), 0u);
    EXPECT_EQ(log.count("respawning"), 0u);
    worker->shutdown();
}

TEST(FormulaWorker, TheThreadCarriesItsShortSystemName) {
    auto worker = loaded_worker();
    int named = 0;
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* e = readdir(tasks)) {
            // A thread can end between the listing and this read; its file then yields no line and
            // is skipped. Linux keeps at most 15 characters of a thread name, and js-formula-wkr
            // has 14.
            std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
            std::string name;
            if (std::getline(comm, name) && name == "js-formula-wkr") ++named;
        }
        closedir(tasks);
    }
    EXPECT_GE(named, 1);  // an abandoned worker of another test may still be ending
    worker->shutdown();
}

TEST(FormulaWorker, AMissedDeadlineRespawnsOnceAndReloadsTheScript) {
    LogCapture log;
    auto worker = loaded_worker({.call_deadline = 300ms, .replay_deadline = 5000ms});
    // Taken before the call, because the respawn replaces the thread and thread_exit() would then
    // give the signal of the new one.
    const std::shared_ptr<ExitSignal> old_thread = worker->thread_exit();
    // The call gives up after 300 ms, but returns only once the replacement has started and the
    // script has been replayed, for which it waits up to 5 seconds more.
    EXPECT_EQ(worker->call("spin", {}), "#JS!");
    // The brackets of a log line hold the level and the target, so the message must not appear
    // directly after the opening one.
    EXPECT_EQ(log.count("[js-formula-worker wedged; respawning"), 0u);
    EXPECT_EQ(log.count("WARN  javascript::worker] js-formula-worker wedged; respawning"), 1u);
    EXPECT_EQ(worker->generation(), 1u);
    // The new worker has the script again.
    EXPECT_EQ(worker->call("DOUBLE", {"21"}), "42");
    // The stuck script was interrupted, so its thread ends.
    EXPECT_TRUE(old_thread->wait_for(10s));
    EXPECT_EQ(log.count("respawning"), 1u);
    worker->shutdown();
}

TEST(FormulaWorker, CallersWaitingOnOneStuckWorkerRespawnItOnce) {
    LogCapture log;
    auto worker = loaded_worker({.call_deadline = 1000ms, .replay_deadline = 5000ms});
    const std::shared_ptr<ExitSignal> old_thread = worker->thread_exit();
    // The latch makes the callers start together, so they all read generation 0. A late one could
    // read generation 1, get stuck on the new worker and cause a second respawn.
    std::latch start(3);
    std::vector<std::string> answers(3);
    std::vector<std::thread> callers;
    for (int i = 0; i < 3; ++i) {
        callers.emplace_back([&, i] {
            start.arrive_and_wait();
            // Each thread writes its own element and the vector is read only after the joins, so
            // no lock is needed.
            answers[i] = worker->call("spin", {});
        });
    }
    for (auto& t : callers) t.join();
    EXPECT_EQ(answers, std::vector<std::string>(3, "#JS!"));
    EXPECT_EQ(log.count("js-formula-worker wedged; respawning"), 1u);
    // The first caller to time out raises the generation from 0 to 1; the others arrive in
    // respawn() with 0, see the mismatch and leave the new worker alone.
    EXPECT_EQ(worker->generation(), 1u);
    EXPECT_EQ(worker->call("DOUBLE", {"2"}), "4");
    EXPECT_TRUE(old_thread->wait_for(10s));
    worker->shutdown();
}

TEST(FormulaWorker, LoadsAddToOneContext) {
    auto worker = FormulaWorker::create();
    ASSERT_TRUE(worker->load_source("function first() { return 'one' }").ok());
    // second() calls first() from the earlier load, which works only if both loads ran in one
    // context.
    ASSERT_TRUE(worker->load_source("function second() { return first() + ' two' }").ok());
    EXPECT_EQ(worker->call("first", {}), "one");
    EXPECT_EQ(worker->call("second", {}), "one two");

    auto syntax = worker->load_source("function (");
    ASSERT_FALSE(syntax.ok());
    // rfind with position 0 is a prefix test; the rest of the message is the engine's own wording.
    EXPECT_EQ(syntax.message().rfind("runtime error: SyntaxError", 0), 0u) << syntax.message();
    EXPECT_EQ(worker->load_source("throw new Error('top')").message(), "runtime error: Error: top");
    EXPECT_EQ(worker->call("second", {}), "one two");
    worker->shutdown();
}

TEST(FormulaWorker, AScriptThatNeverFinishesLoadingTimesOut) {
    auto worker = FormulaWorker::create();
    // A load that times out does not respawn the worker, so the script is still looping when
    // shutdown() is called.
    EXPECT_EQ(worker->load_source("for (;;) {}", 200ms).message(), "js worker timed out");
    worker->shutdown();  // returns: the script is interrupted
    EXPECT_TRUE(worker->thread_exit()->raised());
}

TEST(FormulaWorker, ShutdownReturnsWhileACallRunsAndStopsTheWorkerForGood) {
    LogCapture log;
    // The deadline is far longer than the test, so the caller cannot time out by itself and its
    // answer must come from the shutdown.
    auto worker = loaded_worker({.call_deadline = 60000ms, .replay_deadline = 5000ms});
    const std::shared_ptr<ExitSignal> thread = worker->thread_exit();
    std::string answer;
    std::thread caller([&] { answer = worker->call("spin", {}); });
    // If the call has not started by then, it finds the worker stopped and gives the same answer,
    // so a slow machine does not fail the test.
    std::this_thread::sleep_for(100ms);  // let the call start
    worker->shutdown();
    // shutdown() joins the thread before it returns, so the signal needs no waiting here.
    EXPECT_TRUE(thread->raised());
    caller.join();
    EXPECT_EQ(answer, "#JS!");
    // A stopped worker answers without starting another thread.
    EXPECT_EQ(worker->call("DOUBLE", {"1"}), "#JS!");
    EXPECT_EQ(worker->load_source("var x = 1").message(), "js worker disconnected");
    EXPECT_EQ(worker->generation(), 0u);
    EXPECT_EQ(log.count("respawning"), 0u);
}

TEST(FormulaWorker, TheHostForwardsCallsAndDroppingItLeavesTheWorker) {
    auto worker = loaded_worker();
    {
        std::shared_ptr<duck::JsFormulaHost> host = std::make_shared<JsFormulaHost>(worker);
        EXPECT_EQ(host->call("DOUBLE", {"4.5"}), "9");
    }
    // The host shares ownership of the worker; its end must neither stop the thread nor interrupt
    // it.
    EXPECT_EQ(worker->call("DOUBLE", {"5"}), "10");
    worker->shutdown();
}

TEST(ResultText, ArraysAndObjectsHaveNoText) {
    EXPECT_EQ(result_text(ScriptValue::array({})), std::nullopt);
    EXPECT_EQ(result_text(ScriptValue::object({})), std::nullopt);
    // This value still takes the integer path and the next one the fixed notation; the two forms
    // must look alike at the boundary.
    EXPECT_EQ(result_text(ScriptValue::number(-999999999999999.0)), "-999999999999999");
    EXPECT_EQ(result_text(ScriptValue::number(-1e15)), "-1000000000000000");
    // The smallest double has its digit 5 at the 324th decimal place: "0.", 323 zeros and the 5
    // make 326 characters, which must fit the buffer in result_text.
    EXPECT_EQ(result_text(ScriptValue::number(5e-324)).value().size(), 326u);
}

}  // namespace
}  // namespace javascript::worker
