// The macro runner: the handle of the long-lived macro thread "vantor-macro"
// that runs the project's script, one run at a time, each in a fresh macro
// context whose `vantor` and `console` calls travel to the application as
// MacroOp messages on a channel made for that run.
//
// Per run a watchdog ("vantor-macro-wd") ends the run for the user after the
// time limit with a time-out message and then interrupts the script, and an
// unnamed relay passes the run's completion to the watchdog and to the next
// run. The next run replaces a thread that never signalled completion; a
// thread found ended when a request is sent is replaced and the request sent
// again. Dropping the runner stops the thread, interrupting a running
// script, and waits (bounded) for every macro thread it started to end.
//
// The runner itself is used by one thread only (the UI thread); everything
// else goes through channels.
#pragma once

#include "javascript/engine/context.h"
#include "javascript/macro_op.h"
#include "javascript/named_thread.h"
#include "platform/core/channel.h"
#include "platform/core/result.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace javascript::macros {

// A signal without content.
struct Signal {};

struct MacroRequest {
    // Evaluates the whole script in a new macro context.
    struct RunScript {
        OpSender ops;
        // Signalled once the run is over, whatever its outcome.
        platform::Sender<Signal> done;
        std::string source;
        // Stops this run's script (the watchdog and the runner's drop use it).
        std::shared_ptr<ScriptInterrupter> interrupter;
        // What the user calls the run, for its failure message.
        std::string name = "script";
    };
    // Ends the thread.
    struct Stop {};

    std::variant<RunScript, Stop> request;
};

enum class MacroRunError { Dead };

// "Macro thread is dead and could not be restarted".
const char* macro_run_error_text(MacroRunError error);

// Runs one script on the macro thread and gives the run's end message
// (Done or Aborted), or none when the end was already reported.
using ScriptBody = std::function<std::optional<MacroOp>(const OpSender& ops, const std::string& source,
                                                        const std::shared_ptr<ScriptInterrupter>& interrupter)>;
// Starts a thread as NamedThread::start does.
using ThreadStarter =
    std::function<platform::Result<NamedThread>(std::string name, std::size_t stack_bytes, std::function<void()>)>;

// The script in a fresh context with `vantor` and `console`: Done, Aborted
// with "runtime error: ...", or none after the context could not be built
// (register_vantor_api has sent "engine init error: ..." then).
std::optional<MacroOp> run_in_macro_context(const OpSender& ops, const std::string& source,
                                            const std::shared_ptr<ScriptInterrupter>& interrupter);

struct MacroRunnerOptions {
    // A run still going after this is ended for the user.
    std::chrono::milliseconds time_limit{5000};
    // How long the next run waits for the previous run's completion signal,
    // which the relay passes on just after the run's end message: without
    // it, a Run pressed right after "Done." would replace a healthy thread.
    std::chrono::milliseconds finish_grace{50};
    // How long the drop waits for each macro thread after interrupting it.
    std::chrono::milliseconds stop_wait{2000};
    // Empty: run_in_macro_context.
    ScriptBody body;
    // Empty: NamedThread::start.
    ThreadStarter start_thread;
};

// The body of every macro thread: serves RunScript requests one at a time
// until Stop or until the request channel has no sender left. A body that
// throws ends the thread without signalling the run's completion.
void macro_thread_loop(platform::Receiver<MacroRequest> requests, const ScriptBody& body);

class MacroRunner {
public:
    // A runner with a new macro thread; fails with the system's message when
    // the thread cannot be started.
    static platform::Result<std::unique_ptr<MacroRunner>> spawn(MacroRunnerOptions options = {});
    ~MacroRunner();
    MacroRunner(const MacroRunner&) = delete;
    MacroRunner& operator=(const MacroRunner&) = delete;

    // Starts a run of `source` and gives the receiving end of its MacroOp
    // channel. Must not be called while the previous run is still followed
    // by the application. `name` names the run in its messages: a failure
    // inside the engine ends it with "Macro '<name>' failed inside the
    // script engine: <what>".
    platform::Result<OpReceiver, MacroRunError> run_script(std::string source, std::string name = "script");

    // Asks the current macro thread to end after the requests before it.
    void stop_thread();
    // The current macro thread's exit signal; none without a thread.
    std::shared_ptr<ExitSignal> thread_exit() const;

private:
    explicit MacroRunner(MacroRunnerOptions options);
    platform::Result<NamedThread> start_macro_thread(platform::Receiver<MacroRequest> requests);
    platform::Result<NamedThread> start_thread(std::string name, std::function<void()> body);
    void replace_unfinished_thread();
    // Joins the replaced threads that have ended since.
    void reap_abandoned();

    struct Abandoned {
        NamedThread thread;
        std::shared_ptr<ScriptInterrupter> interrupter;
        // What the user calls the run, for its failure message.
        std::string name = "script";
    };

    MacroRunnerOptions options_;
    ScriptBody body_;
    platform::Sender<MacroRequest> request_tx_;
    std::optional<platform::Receiver<Signal>> pending_completion_;
    NamedThread thread_;
    // The interrupter of the last run sent to the current thread.
    std::shared_ptr<ScriptInterrupter> current_run_;
    // Threads replaced while still running a script; interrupted and joined
    // when the runner goes.
    std::vector<Abandoned> abandoned_;
};

}  // namespace javascript::macros
