// The JavaScript formula worker: one background thread that keeps a context
// into which the project's macro script is loaded, and serves the formula
// calls of every sheet one at a time. A call waits for its answer up to a
// deadline; a worker that misses one is taken for wedged: its script is
// interrupted, and a fresh thread takes its place with the script loaded
// again. Every failure on this path answers "#JS!".
#pragma once

#include "formula-vm/duck.h"
#include "javascript/engine/context.h"
#include "javascript/named_thread.h"
#include "javascript/script_value.h"
#include "platform/core/channel.h"
#include "platform/core/result.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace javascript::worker {

// The answer to every failed formula call.
inline constexpr const char* kFailText = "#JS!";

struct WorkerRequest {
    // Answered with success or the text of the JavaScript error.
    struct LoadSource {
        std::string source;
        platform::ReplySender<platform::Result<void>> reply;
    };
    // Answered with the result text and whether the function answered a
    // string.
    struct Call {
        std::string name;
        std::vector<std::string> args;
        platform::ReplySender<duck::JsFormulaHost::Answer> reply;
    };
    struct Shutdown {};

    std::variant<LoadSource, Call, Shutdown> request;
};

using RequestSender = platform::Sender<WorkerRequest>;

// One worker thread as its owner holds it.
struct WorkerThread {
    NamedThread thread;
    // Stops the script the thread is running, now and for good.
    std::shared_ptr<ScriptInterrupter> interrupter;
};

struct Spawned {
    RequestSender sender;
    WorkerThread thread;
};

// Starts a worker thread ("js-formula-wkr" to the system, 2 MiB of stack)
// with a new request channel. A thread that cannot be created ends the
// process with "failed to spawn js-formula-worker thread: " and the
// system's message.
Spawned spawn();

// Argument texts become numbers (a plain decimal number whose value is
// finite), booleans ("true", "TRUE", "false", "FALSE") or strings. A text
// marked with a leading "'" (a sheet's text, whatever it spells) is the
// string after the mark.
ScriptValue argument_value(std::string_view text);

// The text of a call's result: integers below 10^15 without a point, other
// numbers in their shortest round-trip form without exponent ("NaN", "inf",
// "-inf"), strings as they are, "1" and "0" for booleans, "" for null;
// arrays and objects have no text and give none.
std::optional<std::string> result_text(const ScriptValue& value);

// How long a call waits for its answer, and the replay of the script into a
// respawned worker.
struct WorkerLimits {
    std::chrono::milliseconds call_deadline{5000};
    std::chrono::milliseconds replay_deadline{5000};
};

// The shared worker state: the application holds one reference and every
// JsFormulaHost another. One mutex guards the fields; nobody holds it while
// waiting for an answer, except shutdown.
class FormulaWorker {
public:
    explicit FormulaWorker(Spawned spawned, WorkerLimits limits = {});
    // Starts a worker thread and builds the state around it.
    static std::shared_ptr<FormulaWorker> create(WorkerLimits limits = {});
    // The sender goes and the thread is let go; its script is interrupted
    // unless shutdown already stopped it.
    ~FormulaWorker();
    FormulaWorker(const FormulaWorker&) = delete;
    FormulaWorker& operator=(const FormulaWorker&) = delete;

    // Evaluates `source` in the worker's context and, on success, keeps it
    // as the source replayed after a respawn. Errors: the text of the
    // JavaScript error, "JsContext not initialised", "js worker
    // disconnected", or "js worker timed out" when no answer came within
    // `deadline`.
    platform::Result<void> load_source(std::string source,
                                       std::chrono::milliseconds deadline = std::chrono::milliseconds(5000));

    // The named global function's result text, or "#JS!". Never fails; may
    // block for the deadline and a respawn.
    std::string call(std::string_view name, const std::vector<std::string>& args);
    // The same with the result's kind: a string the function returned is a
    // text ("#JS!" never is).
    duck::JsFormulaHost::Answer answer(std::string_view name, const std::vector<std::string>& args);

    // Replaces the worker thread if `seen_generation` is still current.
    void respawn(std::uint64_t seen_generation);

    // Stops the worker thread (interrupting a running script) and waits for
    // its end. Calls afterwards answer "#JS!" without starting a new one.
    void shutdown();

    std::uint64_t generation() const;
    // The current thread's exit signal, for watching an abandoned thread end.
    std::shared_ptr<ExitSignal> thread_exit() const;

private:
    mutable std::mutex mutex_;
    RequestSender sender_;
    std::optional<std::string> loaded_source_;
    WorkerThread thread_;
    std::uint64_t generation_ = 0;
    bool stopped_ = false;
    const WorkerLimits limits_;
};

// The host a sheet holds: forwards every call to its worker. Dropping it
// never stops the worker.
class JsFormulaHost final : public duck::JsFormulaHost {
public:
    explicit JsFormulaHost(std::shared_ptr<FormulaWorker> worker) : worker_(std::move(worker)) {}
    std::string call(std::string_view name, const std::vector<std::string>& args) override {
        return worker_->call(name, args);
    }
    Answer answer(std::string_view name, const std::vector<std::string>& args) override {
        return worker_->answer(name, args);
    }

private:
    std::shared_ptr<FormulaWorker> worker_;
};

}  // namespace javascript::worker
