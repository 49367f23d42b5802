#include "javascript/worker.h"

#include "formula-vm/text.h"
#include "formula-vm/vm.h"
#include "platform/core/log.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace javascript::worker {

namespace {

constexpr const char* kTarget = "javascript::worker";
constexpr std::size_t kStackBytes = std::size_t{2} << 20;

using Requests = platform::Receiver<WorkerRequest>;

// The context of a worker: console only, whose lines go nowhere since the
// thread's message slot stays empty. None when it cannot be built.
std::optional<JsContext> build_context() {
    platform::Result<JsContext, ScriptError> made = new_js_context();
    if (made) {
        JsContext context = std::move(made).value();
        platform::Result<void, ScriptError> console = register_console(context);
        if (console) return context;
        made = console.error();
    }
    VX_LOG_WARN(kTarget, "js-formula-worker: failed to init JsContext: {}", made.error().text());
    return std::nullopt;
}

using Answer = duck::JsFormulaHost::Answer;

Answer failed() { return Answer{kFailText, false}; }

Answer run_call(JsContext* context, const WorkerRequest::Call& call) {
    if (context == nullptr) return failed();
    std::vector<ScriptValue> args;
    args.reserve(call.args.size());
    for (const std::string& a : call.args) args.push_back(argument_value(a));
    platform::Result<ScriptValue, ScriptError> result = call_function(*context, call.name, args);
    if (!result) return failed();
    std::optional<std::string> text = result_text(*result);
    if (!text) return failed();
    // A string stays a text in the sheet: "00042" is not the number 42, and
    // "#1 seller" or "#FF8800" is no error for ISERROR or IFERROR to catch.
    // Only a string spelling one of the sheet's error values ("#N/A") reads
    // as that error, so a script can still answer one.
    const bool is_text = result->kind() == ScriptValueKind::Text && !vm::is_error_literal(*text) && *text != kFailText;
    return Answer{std::move(*text), is_text};
}

platform::Result<void> run_load(JsContext* context, const std::string& source) {
    if (context == nullptr) return platform::Err("JsContext not initialised");
    platform::Result<void, ScriptError> done = eval_source(*context, source);
    if (!done) return platform::Err(done.error().text());
    return platform::Ok();
}

// Serves one request at a time, in arrival order, until Shutdown or until
// no sender is left. Requests still queued then are dropped unanswered.
void formula_worker_loop(Requests requests, const std::shared_ptr<ScriptInterrupter>& interrupter) {
    std::optional<JsContext> context = build_context();
    if (context) context->attach_interrupter(interrupter);
    JsContext* js = context ? &*context : nullptr;
    for (;;) {
        platform::Received<WorkerRequest> next = requests.recv();
        if (!next.ok()) return;
        WorkerRequest& request = *next.value;
        if (auto* load = std::get_if<WorkerRequest::LoadSource>(&request.request)) {
            load->reply.send(run_load(js, load->source));
        } else if (auto* call = std::get_if<WorkerRequest::Call>(&request.request)) {
            // An answer nobody waits for any more is dropped.
            call->reply.send(run_call(js, *call));
        } else {
            return;
        }
    }
}

}  // namespace

Spawned spawn() {
    auto [sender, receiver] = platform::channel<WorkerRequest>();
    auto interrupter = std::make_shared<ScriptInterrupter>();
    auto held = std::make_shared<Requests>(std::move(receiver));
    platform::Result<NamedThread> thread =
        NamedThread::start("js-formula-wkr", kStackBytes, [held, interrupter] {
            Requests requests = std::move(*held);
            formula_worker_loop(std::move(requests), interrupter);
        });
    if (!thread) {
        std::fprintf(stderr, "failed to spawn js-formula-worker thread: %s\n", thread.message().c_str());
        std::abort();
    }
    return Spawned{std::move(sender), WorkerThread{std::move(thread).value(), std::move(interrupter)}};
}

ScriptValue argument_value(std::string_view text) {
    // The sheet's mark of a text: the string behind it, whatever it spells.
    if (!text.empty() && text.front() == '\'') return ScriptValue::text(std::string(text.substr(1)));
    // parse_decimal also reads inf and nan, which are not finite.
    if (std::optional<double> x = vm::parse_decimal(text); x && std::isfinite(*x)) return ScriptValue::number(*x);
    if (text == "true" || text == "TRUE") return ScriptValue::boolean(true);
    if (text == "false" || text == "FALSE") return ScriptValue::boolean(false);
    return ScriptValue::text(std::string(text));
}

std::optional<std::string> result_text(const ScriptValue& value) {
    switch (value.kind()) {
    case ScriptValueKind::Number: {
        const double x = value.as_number();
        if (std::isnan(x)) return "NaN";
        if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
        if (std::fabs(x) < 1e15 && x == std::trunc(x)) return std::to_string(static_cast<long long>(x));
        // Fixed notation, as few digits as read back to the same double.
        char buf[400];
        const std::to_chars_result r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
        return std::string(buf, r.ptr);
    }
    case ScriptValueKind::Text: return value.as_text();
    case ScriptValueKind::Bool: return std::string(value.as_bool() ? "1" : "0");
    case ScriptValueKind::Null: return std::string();
    case ScriptValueKind::Array:
    case ScriptValueKind::Object: return std::nullopt;
    }
    return std::nullopt;
}

// --- FormulaWorker -----------------------------------------------------------

FormulaWorker::FormulaWorker(Spawned spawned, WorkerLimits limits)
    : sender_(std::move(spawned.sender)), thread_(std::move(spawned.thread)), limits_(limits) {}

std::shared_ptr<FormulaWorker> FormulaWorker::create(WorkerLimits limits) {
    install_event_counter();
    return std::make_shared<FormulaWorker>(spawn(), limits);
}

FormulaWorker::~FormulaWorker() {
    // Nobody can be waiting on the thread any more; whatever it still runs
    // is abandoned work.
    if (!stopped_ && thread_.interrupter) thread_.interrupter->interrupt();
    thread_.thread.detach();
}

platform::Result<void> FormulaWorker::load_source(std::string source, std::chrono::milliseconds deadline) {
    RequestSender sender;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return platform::Err("js worker disconnected");
        sender = sender_;
    }
    auto [reply, answer] = platform::reply_channel<platform::Result<void>>();
    if (!sender.send(WorkerRequest{WorkerRequest::LoadSource{source, std::move(reply)}})) {
        return platform::Err("js worker disconnected");
    }
    platform::Received<platform::Result<void>> r = answer.recv_for(deadline);
    if (r.status == platform::RecvStatus::Timeout) return platform::Err("js worker timed out");
    if (!r.ok()) return platform::Err("js worker disconnected");
    if (!*r.value) return *r.value;
    std::lock_guard lock(mutex_);
    loaded_source_ = std::move(source);
    return platform::Ok();
}

std::string FormulaWorker::call(std::string_view name, const std::vector<std::string>& args) {
    return answer(name, args).text;
}

Answer FormulaWorker::answer(std::string_view name, const std::vector<std::string>& args) {
    RequestSender sender;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (stopped_) return failed();
        sender = sender_;
        generation = generation_;
    }
    auto [reply, answer] = platform::reply_channel<Answer>();
    if (!sender.send(WorkerRequest{WorkerRequest::Call{std::string(name), args, std::move(reply)}})) {
        respawn(generation);
        return failed();
    }
    // Time spent queued behind other requests counts.
    platform::Received<Answer> r = answer.recv_for(limits_.call_deadline);
    if (r.ok()) return std::move(*r.value);
    respawn(generation);
    return failed();
}

void FormulaWorker::respawn(std::uint64_t seen_generation) {
    std::optional<std::string> source;
    {
        std::lock_guard lock(mutex_);
        if (stopped_ || generation_ != seen_generation) return;
        VX_LOG_WARN(kTarget, "js-formula-worker wedged; respawning");
        Spawned fresh = spawn();
        // The old channel keeps only the copies of callers still waiting;
        // the old thread ends once they are gone and its script has stopped.
        sender_ = std::move(fresh.sender);
        if (thread_.interrupter) thread_.interrupter->interrupt();
        thread_.thread.detach();
        thread_ = std::move(fresh.thread);
        ++generation_;
        source = loaded_source_;
    }
    if (!source) return;
    RequestSender sender;
    {
        std::lock_guard lock(mutex_);
        sender = sender_;
    }
    auto [reply, answer] = platform::reply_channel<platform::Result<void>>();
    if (!sender.send(WorkerRequest{WorkerRequest::LoadSource{std::move(*source), std::move(reply)}})) return;
    (void)answer.recv_for(limits_.replay_deadline);  // the outcome is not needed
}

void FormulaWorker::shutdown() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    sender_.send(WorkerRequest{WorkerRequest::Shutdown{}});
    // A script that never returns would keep the join waiting.
    if (thread_.interrupter) thread_.interrupter->interrupt();
    thread_.thread.join();
    sender_ = RequestSender();
}

std::uint64_t FormulaWorker::generation() const {
    std::lock_guard lock(mutex_);
    return generation_;
}

std::shared_ptr<ExitSignal> FormulaWorker::thread_exit() const {
    std::lock_guard lock(mutex_);
    return thread_.thread.exit_signal();
}

}  // namespace javascript::worker
