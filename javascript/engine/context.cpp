#include "javascript/engine/context.h"

#include "javascript/engine/js_value.h"
#include "javascript/engine/natives.h"

#include <QCoreApplication>
#include <QJSManagedValue>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <mutex>
#include <span>

namespace javascript {

// --- Interrupting ------------------------------------------------------------

void ScriptInterrupter::interrupt() {
    std::lock_guard lock(mutex_);
    requested_ = true;
    if (engine_ && engine_->engine) engine_->engine->setInterrupted(true);
}

bool ScriptInterrupter::requested() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

// --- The context -------------------------------------------------------------

JsContext::Impl::~Impl() {
    // Nobody may interrupt an engine that is being destroyed.
    if (interrupter) {
        std::lock_guard lock(interrupter->mutex_);
        if (interrupter->engine_ == &slot) interrupter->engine_ = nullptr;
    }
    define_property = QJSValue();
    make_native = QJSValue();
    engine.reset();
    bridge.reset();
}

JsContext::JsContext(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
JsContext::JsContext(JsContext&&) noexcept = default;
JsContext& JsContext::operator=(JsContext&&) noexcept = default;
JsContext::~JsContext() = default;

void JsContext::attach_interrupter(std::shared_ptr<ScriptInterrupter> interrupter) {
    if (!interrupter || !impl_) return;
    std::lock_guard lock(interrupter->mutex_);
    interrupter->engine_ = &impl_->slot;
    if (interrupter->requested_) impl_->engine->setInterrupted(true);
    impl_->interrupter = std::move(interrupter);
}

namespace {

// Builds one native method as a script function that hands its arguments
// to the bridge. A method definition has no `prototype` and cannot be
// constructed, as a built-in method; its name and length are defined
// explicitly all the same.
constexpr const char* kMakeNative = R"JS((function (natives, define) {
  'use strict';
  return function (id, name, length) {
    const f = { [name]() { return natives.invoke(id, arguments); } }[name];
    define(f, 'name', name, false, false, true);
    define(f, 'length', length, false, false, true);
    return f;
  };
}))JS";

// Object.defineProperty with a descriptor written as a literal, so that no
// setter a script put on Object.prototype runs.
constexpr const char* kDefine = R"JS((function (defineProperty) {
  'use strict';
  return function (o, k, v, w, e, c) {
    defineProperty(o, k, { value: v, writable: w, enumerable: e, configurable: c });
  };
}))JS";

ScriptError init_error(std::string detail) { return ScriptError{ScriptErrorKind::EngineInit, std::move(detail)}; }

// The pending exception, or the interruption: an interrupted engine
// abandons the script without raising anything the script could see.
std::optional<ScriptError> failure(QJSEngine& engine) {
    if (std::optional<ScriptError> e = take_exception(engine)) return e;
    if (engine.isInterrupted()) return ScriptError{ScriptErrorKind::Runtime, "Error: Interrupted"};
    return std::nullopt;
}

// Events delivered on this thread, counted through Qt's notification hook
// (which lets every event go on as usual).
thread_local std::uint64_t t_delivered_events = 0;

bool count_delivered_event(void**) {
    ++t_delivered_events;
    return false;
}

}  // namespace

void install_event_counter() {
    static std::once_flag hooked;
    std::call_once(hooked, [] { QInternal::registerCallback(QInternal::EventNotifyCallback, count_delivered_event); });
}

namespace {

// Runs the promise reactions the script queued (the callbacks of `then`
// and `catch`). The engine hands them to the event queue of the thread it
// lives on, and the threads that run scripts have no event loop: without
// this they never ran, and whatever they wrote was lost although the run
// ended "Done.". One delivery pass leaves what its reactions queue to the
// next, so passes go on until one delivers nothing; an endless chain goes
// on until the engine is interrupted (the macro watchdog's time-out).
void run_queued_reactions(QJSEngine& engine) {
    install_event_counter();
    for (;;) {
        const std::uint64_t before = t_delivered_events;
        QCoreApplication::sendPostedEvents(nullptr, 0);
        if (t_delivered_events == before || engine.isInterrupted()) return;
    }
}

}  // namespace

platform::Result<JsContext, ScriptError> new_js_context() {
    if (QCoreApplication::instance() == nullptr) {
        return init_error("the JavaScript engine needs a Qt application object in the process");
    }
    auto impl = std::make_unique<JsContext::Impl>();
    impl->engine = std::make_unique<QJSEngine>();
    QJSEngine& engine = *impl->engine;
    impl->slot.engine = &engine;
    impl->bridge = std::make_unique<NativeBridge>(engine);
    QJSEngine::setObjectOwnership(impl->bridge.get(), QJSEngine::CppOwnership);
    const QJSValue natives = engine.newQObject(impl->bridge.get());

    const QJSValue define_maker = engine.evaluate(QString::fromLatin1(kDefine));
    if (define_maker.isError()) return init_error(error_text(define_maker));
    impl->define_property = define_maker.call({engine.evaluate(QStringLiteral("Object.defineProperty"))});
    impl->make_native = engine.evaluate(QString::fromLatin1(kMakeNative)).call({natives, impl->define_property});
    if (!impl->define_property.isCallable() || !impl->make_native.isCallable()) {
        return init_error(error_text(impl->make_native));
    }
    return JsContext(std::move(impl));
}

std::optional<std::string> define(JsContext& context, const QJSValue& target, const QJSValue& key,
                                  const QJSValue& value, bool writable, bool enumerable, bool configurable) {
    JsContext::Impl& impl = context.impl();
    QJSManagedValue fn(impl.define_property, impl.engine.get());
    fn.call({target, key, value, QJSValue(writable), QJSValue(enumerable), QJSValue(configurable)});
    if (std::optional<ScriptError> e = take_exception(*impl.engine)) return e->detail;
    return std::nullopt;
}

namespace {

struct MethodDef {
    NativeId id;
    const char* name;
    int length;
};

// Installs `methods` on a new plain object and the object as a read-only,
// hidden, permanent global.
std::optional<std::string> install_global(JsContext& context, const char* global_name,
                                          std::span<const MethodDef> methods) {
    JsContext::Impl& impl = context.impl();
    QJSEngine& engine = *impl.engine;
    QJSValue object = engine.newObject();
    for (const MethodDef& m : methods) {
        const QString name = QString::fromLatin1(m.name);
        QJSValue fn = impl.make_native.call({QJSValue(static_cast<int>(m.id)), QJSValue(name), QJSValue(m.length)});
        if (fn.isError()) return error_text(fn);
        if (auto e = define(context, object, QJSValue(name), fn, true, false, true)) return e;
    }
    return define(context, engine.globalObject(), QJSValue(QString::fromLatin1(global_name)), object, false, false,
                  false);
}

constexpr std::array<MethodDef, 4> kConsole{{
    {NativeId::ConsoleWrite, "log", 0},
    {NativeId::ConsoleWrite, "warn", 0},
    {NativeId::ConsoleWrite, "error", 0},
    {NativeId::ConsoleWrite, "info", 0},
}};

constexpr std::array<MethodDef, 12> kVantor{{
    {NativeId::Get, "get", 2},
    {NativeId::Set, "set", 3},
    {NativeId::GetRange, "getRange", 2},
    {NativeId::SetRange, "setRange", 3},
    {NativeId::Cell, "cell", 2},
    {NativeId::RunSql, "runSql", 1},
    {NativeId::ActiveSheet, "activeSheet", 0},
    {NativeId::Sheets, "sheets", 0},
    {NativeId::Selection, "selection", 0},
    {NativeId::SetSelection, "setSelection", 3},
    {NativeId::Message, "message", 1},
    {NativeId::Progress, "progress", 1},
}};

}  // namespace

platform::Result<void, ScriptError> register_console(JsContext& context) {
    if (std::optional<std::string> e = install_global(context, "console", kConsole)) return init_error(*e);
    return {};
}

platform::Result<JsContext, ScriptError> register_vantor_api(const OpSender& sender) {
    auto fail = [&sender](ScriptError error) -> platform::Result<JsContext, ScriptError> {
        sender.send(MacroOp{MacroOp::Aborted{error.text()}});
        return error;
    };
    platform::Result<JsContext, ScriptError> made = new_js_context();
    if (!made) return fail(made.error());
    JsContext context = std::move(made).value();
    if (std::optional<std::string> e = install_global(context, "vantor", kVantor)) return fail(init_error(*e));
    if (platform::Result<void, ScriptError> r = register_console(context); !r) return fail(r.error());
    return context;
}

platform::Result<void, ScriptError> eval_source(JsContext& context, std::string_view source) {
    QJSEngine& engine = *context.impl().engine;
    // The completion value may itself be an error object; only a stack
    // trace tells a thrown value apart.
    QStringList trace;
    const QJSValue result = engine.evaluate(from_utf8(source), QString(), 1, &trace);
    if (std::optional<ScriptError> e = failure(engine)) return *e;
    if (!trace.isEmpty()) return ScriptError{ScriptErrorKind::Runtime, error_text(result)};
    run_queued_reactions(engine);
    if (std::optional<ScriptError> e = failure(engine)) return *e;
    return {};
}

platform::Result<ScriptValue, ScriptError> call_function(JsContext& context, std::string_view name,
                                                         const std::vector<ScriptValue>& args) {
    QJSEngine& engine = *context.impl().engine;
    QJSValueList js_args;
    js_args.reserve(static_cast<qsizetype>(args.size()));
    for (const ScriptValue& a : args) js_args.push_back(to_js_value(context, a));

    const QJSManagedValue global(engine.globalObject(), &engine);
    const QJSValue fn = global.property(from_utf8(name));
    if (std::optional<ScriptError> e = failure(engine)) return *e;
    if (!fn.isCallable()) return ScriptError{ScriptErrorKind::FunctionNotFound, std::string(name)};

    const QJSManagedValue callee(fn, &engine);
    const QJSValue result = callee.callWithInstance(QJSValue(QJSValue::UndefinedValue), js_args);
    if (std::optional<ScriptError> e = failure(engine)) return *e;
    ScriptValue value = from_js_value(context, result);
    // What the call queued runs now, before the next request, as after the
    // script's own evaluation.
    run_queued_reactions(engine);
    if (std::optional<ScriptError> e = failure(engine)) return *e;
    return value;
}

// --- The Qt application object for programs without a window ---------------

struct EngineHostApp::State {
    int argc = 1;
    char name[9] = "vantorix";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
};

EngineHostApp::EngineHostApp() : state_(std::make_unique<State>()) {
    if (QCoreApplication::instance() == nullptr) {
        state_->app = std::make_unique<QCoreApplication>(state_->argc, state_->argv);
    }
}

EngineHostApp::~EngineHostApp() = default;

}  // namespace javascript
