#include "javascript/macros/engine.h"

#include "platform/core/log.h"

#include <fmt/format.h>

#include <exception>
#include <new>
#include <utility>

namespace javascript::macros {

namespace {

constexpr const char* kLogTarget = "javascript::macros::engine";
constexpr std::size_t kStackBytes = 2u << 20;

// "5" for whole seconds, else the shortest decimal ("0.25").
std::string seconds_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) return std::to_string(d.count() / 1000);
    return fmt::format("{}", static_cast<double>(d.count()) / 1000.0);
}

void macro_watchdog(platform::Receiver<Signal> finished, OpSender ops, std::shared_ptr<ScriptInterrupter> run,
                    std::chrono::milliseconds limit) {
    const platform::Received<Signal> r = finished.recv_for(limit);
    if (r.status != platform::RecvStatus::Timeout) return;
    ops.send(MacroOp{MacroOp::Aborted{"macro timed out after " + seconds_text(limit) +
                                      " seconds (possible infinite loop)"}});
    // The user has been told; stopping the script lets the thread serve the
    // next run instead of being replaced.
    run->interrupt();
}

void completion_relay(platform::Receiver<Signal> done, platform::Sender<Signal> watchdog,
                      platform::Sender<Signal> pending) {
    if (!done.recv().ok()) return;
    watchdog.send(Signal{});
    pending.send(Signal{});
}

}  // namespace

const char* macro_run_error_text(MacroRunError) { return "Macro thread is dead and could not be restarted"; }

std::optional<MacroOp> run_in_macro_context(const OpSender& ops, const std::string& source,
                                            const std::shared_ptr<ScriptInterrupter>& interrupter) {
    platform::Result<JsContext, ScriptError> context = register_vantor_api(ops);
    if (!context) return std::nullopt;
    context->attach_interrupter(interrupter);
    platform::Result<void, ScriptError> evaluated = eval_source(*context, source);
    if (evaluated) return MacroOp{MacroOp::Done{}};
    return MacroOp{MacroOp::Aborted{evaluated.error().text()}};
}

void macro_thread_loop(platform::Receiver<MacroRequest> requests, const ScriptBody& body) {
    for (;;) {
        platform::Received<MacroRequest> next = requests.recv();
        if (!next.ok() || std::holds_alternative<MacroRequest::Stop>(next.value->request)) return;
        MacroRequest::RunScript run = std::get<MacroRequest::RunScript>(std::move(next.value->request));
        set_thread_op_sender(run.ops);
        std::optional<MacroOp> end;
        try {
            end = body(run.ops, run.source, run.interrupter);
        } catch (...) {
            // The engine failed under the script: the user is told which run
            // ended and why, the run counts as finished, and the thread ends
            // (its request channel closes, so the next run starts a new one).
            std::string what = "unknown error";
            try {
                throw;
            } catch (const std::bad_alloc&) {
                what = "out of memory";
            } catch (const std::exception& e) {
                what = e.what();
            } catch (...) {
            }
            VX_LOG_ERROR(kLogTarget, "macro '{}' failed inside the script engine: {}", run.name, what);
            if (!run.interrupter->requested())
                run.ops.send(MacroOp{MacroOp::Aborted{
                    fmt::format("Macro '{}' failed inside the script engine: {}", run.name, what)}});
            set_thread_op_sender({});
            // The requests close before the run counts as finished: a run
            // asked for at once must find this thread gone and start a new
            // one, not be queued here and dropped as the thread ends.
            requests = platform::Receiver<MacroRequest>();
            run.done.send(Signal{});
            return;
        }
        // An interrupted run was ended by whoever interrupted it (the
        // watchdog's time-out line); its own "Interrupted" would only repeat
        // that.
        if (end && !run.interrupter->requested()) run.ops.send(std::move(*end));
        set_thread_op_sender({});
        run.done.send(Signal{});
    }
}

MacroRunner::MacroRunner(MacroRunnerOptions options) : options_(std::move(options)) {
    body_ = options_.body ? options_.body : ScriptBody(run_in_macro_context);
}

platform::Result<std::unique_ptr<MacroRunner>> MacroRunner::spawn(MacroRunnerOptions options) {
    install_event_counter();
    std::unique_ptr<MacroRunner> runner(new MacroRunner(std::move(options)));
    auto [tx, rx] = platform::channel<MacroRequest>();
    platform::Result<NamedThread> thread = runner->start_macro_thread(std::move(rx));
    if (!thread) return platform::Err(thread.message());
    runner->request_tx_ = std::move(tx);
    runner->thread_ = std::move(*thread);
    return runner;
}

MacroRunner::~MacroRunner() {
    request_tx_.send(MacroRequest{MacroRequest::Stop{}});
    if (current_run_) current_run_->interrupt();
    for (Abandoned& a : abandoned_)
        if (a.interrupter) a.interrupter->interrupt();
    request_tx_ = {};
    pending_completion_.reset();
    auto finish = [this](NamedThread& t) {
        if (!t.joinable()) return;
        if (t.exit_signal()->wait_for(options_.stop_wait)) {
            t.join();
            return;
        }
        VX_LOG_WARN(kLogTarget, "vantor-macro thread did not stop within {}s; leaving it", seconds_text(options_.stop_wait));
        t.detach();
    };
    finish(thread_);
    for (Abandoned& a : abandoned_) finish(a.thread);
}

platform::Result<NamedThread> MacroRunner::start_thread(std::string name, std::function<void()> body) {
    if (options_.start_thread) return options_.start_thread(std::move(name), kStackBytes, std::move(body));
    return NamedThread::start(std::move(name), kStackBytes, std::move(body));
}

platform::Result<NamedThread> MacroRunner::start_macro_thread(platform::Receiver<MacroRequest> requests) {
    auto rx = std::make_shared<platform::Receiver<MacroRequest>>(std::move(requests));
    return start_thread("vantor-macro", [rx, body = body_]() mutable { macro_thread_loop(std::move(*rx), body); });
}

void MacroRunner::replace_unfinished_thread() {
    auto [tx, rx] = platform::channel<MacroRequest>();
    // The old thread's channel loses its last sender: the thread ends by
    // itself once its script returns.
    request_tx_ = std::move(tx);
    if (thread_.joinable()) abandoned_.push_back(Abandoned{std::move(thread_), current_run_});
    current_run_.reset();
    platform::Result<NamedThread> fresh = start_macro_thread(std::move(rx));
    if (!fresh) {
        VX_LOG_ERROR(kLogTarget, "failed to respawn macro thread: {}", fresh.message());
        return;
    }
    thread_ = std::move(*fresh);
}

void MacroRunner::reap_abandoned() {
    std::erase_if(abandoned_, [](Abandoned& a) {
        if (!a.thread.exit_signal() || !a.thread.exit_signal()->raised()) return false;
        a.thread.join();
        return true;
    });
}

platform::Result<OpReceiver, MacroRunError> MacroRunner::run_script(std::string source, std::string name) {
    reap_abandoned();
    if (pending_completion_) {
        const platform::Received<Signal> finished = pending_completion_->recv_for(options_.finish_grace);
        pending_completion_.reset();
        if (!finished.ok()) {
            VX_LOG_WARN(kLogTarget, "vantor-macro thread did not finish within {}s; respawning",
                        seconds_text(options_.time_limit));
            replace_unfinished_thread();
        }
    }

    auto [ops_tx, ops_rx] = platform::channel<MacroOp>();
    auto [pending_tx, pending_rx] = platform::channel<Signal>();
    auto [watchdog_tx, watchdog_rx] = platform::channel<Signal>();
    auto interrupter = std::make_shared<ScriptInterrupter>();

    // Without a watchdog the run simply has no time-out report.
    {
        auto rx = std::make_shared<platform::Receiver<Signal>>(std::move(watchdog_rx));
        platform::Result<NamedThread> watchdog =
            start_thread("vantor-macro-wd", [rx, ops = ops_tx, interrupter, limit = options_.time_limit] {
                macro_watchdog(std::move(*rx), ops, interrupter, limit);
            });
        if (watchdog) watchdog->detach();
    }

    auto [done_tx, done_rx] = platform::channel<Signal>();
    {
        auto rx = std::make_shared<platform::Receiver<Signal>>(std::move(done_rx));
        platform::Result<NamedThread> relay =
            start_thread("", [rx, watchdog = std::move(watchdog_tx), pending = std::move(pending_tx)] {
                completion_relay(std::move(*rx), watchdog, pending);
            });
        if (!relay) {
            // Without the relay the next run could not tell a finished run
            // from a stuck one; the run is refused as a dead thread would be.
            VX_LOG_ERROR(kLogTarget, "failed to spawn thread: {}", relay.message());
            return MacroRunError::Dead;
        }
        relay->detach();
    }

    const MacroRequest request{MacroRequest::RunScript{ops_tx, done_tx, std::move(source), interrupter, std::move(name)}};
    if (!request_tx_.send(request)) {
        VX_LOG_WARN(kLogTarget, "macro thread is dead; attempting to respawn");
        auto [tx, rx] = platform::channel<MacroRequest>();
        platform::Result<NamedThread> fresh = start_macro_thread(std::move(rx));
        if (!fresh) return MacroRunError::Dead;
        // Its request channel is closed, so the old thread has ended or is
        // ending.
        if (thread_.joinable()) thread_.join();
        thread_ = std::move(*fresh);
        request_tx_ = std::move(tx);
        if (!request_tx_.send(request)) return MacroRunError::Dead;
    }
    pending_completion_ = std::move(pending_rx);
    current_run_ = std::move(interrupter);
    return std::move(ops_rx);
}

void MacroRunner::stop_thread() { request_tx_.send(MacroRequest{MacroRequest::Stop{}}); }

std::shared_ptr<ExitSignal> MacroRunner::thread_exit() const {
    return thread_.joinable() ? thread_.exit_signal() : nullptr;
}

}  // namespace javascript::macros
