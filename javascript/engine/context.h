// A JavaScript engine context owned by one thread, and the operations the
// rest of the component runs in it: building the macro context (with the
// `vantor` scripting object and `console`) or a bare one, evaluating a
// classic script, and calling a named global function with ScriptValues.
// The engine's own types never leave this room.
#pragma once

#include "javascript/macro_op.h"
#include "javascript/script_value.h"
#include "platform/core/result.h"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace javascript {

// Stops the script running in one context from another thread. Once
// interrupted, everything the context runs fails at once ("Error:
// Interrupted"); the request sticks, also when it comes before the context
// has its engine. Safe to call from any thread, before or after the
// context is gone.
class ScriptInterrupter {
public:
    void interrupt();
    bool requested() const;

private:
    friend class JsContext;
    struct EngineSlot;
    mutable std::mutex mutex_;
    bool requested_ = false;
    EngineSlot* engine_ = nullptr;  // while the context lives
};

// One engine context: its global object, heap and interpreter state. Used
// only by the thread that created it; dropping it releases everything the
// scripts in it made.
class JsContext {
public:
    struct Impl;

    explicit JsContext(std::unique_ptr<Impl> impl);
    JsContext(JsContext&&) noexcept;
    JsContext& operator=(JsContext&&) noexcept;
    ~JsContext();

    Impl& impl() { return *impl_; }

    // Registers this context's engine with `interrupter`, applying a request
    // already made.
    void attach_interrupter(std::shared_ptr<ScriptInterrupter> interrupter);

private:
    std::unique_ptr<Impl> impl_;
};

// Lets the threads that run scripts tell when the promise callbacks they
// queued have all run. Done once per process; the starters of script
// threads call it on the thread that owns the Qt application object, before
// the first such thread starts, as nothing may touch the hook while events
// are being delivered elsewhere.
void install_event_counter();

// A new context with the language's standard built-ins and nothing else.
// EngineInit when the engine cannot start (see EngineHostApp).
platform::Result<JsContext, ScriptError> new_js_context();

// Defines the read-only global `console` with log, warn, error and info,
// which send each line as MacroOp::Log through the thread's slot.
platform::Result<void, ScriptError> register_console(JsContext& context);

// The context of one macro run: a new context with `vantor` and `console`.
// On failure MacroOp::Aborted with the error's text has already been sent
// through `sender` (a failed send is ignored).
platform::Result<JsContext, ScriptError> register_vantor_api(const OpSender& sender);

// Evaluates `source` as a classic script in the global scope; its
// completion value is dropped. Top-level function and var declarations
// become properties of the global object.
platform::Result<void, ScriptError> eval_source(JsContext& context, std::string_view source);

// Calls the global function `name` with `this` undefined. FunctionNotFound
// when the global is missing or not callable; Runtime when reading it or
// the call throws.
platform::Result<ScriptValue, ScriptError> call_function(JsContext& context, std::string_view name,
                                                         const std::vector<ScriptValue>& args);

// The engine refuses to start without a Qt application object in the
// process. The desktop application has one; programs without a window
// (tests, benchmarks, the headless server) keep one of these alive on their
// main thread for as long as they run scripts. At most one at a time.
class EngineHostApp {
public:
    EngineHostApp();
    ~EngineHostApp();
    EngineHostApp(const EngineHostApp&) = delete;
    EngineHostApp& operator=(const EngineHostApp&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace javascript
