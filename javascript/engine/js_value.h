// Inside the engine room only: the context's innards and the conversions
// between engine values, ScriptValues and UTF-8 texts.
#pragma once

#include "javascript/engine/context.h"
#include "javascript/script_value.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace javascript {

class NativeBridge;

struct ScriptInterrupter::EngineSlot {
    QJSEngine* engine = nullptr;
};

struct JsContext::Impl {
    // Declared first so that it is destroyed last: values below refer to it.
    std::unique_ptr<QJSEngine> engine;
    std::unique_ptr<NativeBridge> bridge;
    QJSValue define_property;  // Object.defineProperty as it was at creation
    QJSValue make_native;      // builds one native method (natives.cpp)
    ScriptInterrupter::EngineSlot slot;
    std::shared_ptr<ScriptInterrupter> interrupter;

    ~Impl();
};

// Caps of from_js_value: arrays nested deeper than kMaxArrayDepth become
// Null, and no more than kMaxArrayElements elements are converted in all
// (the rest are left out), so a cyclic or huge array costs bounded time,
// memory and stack.
inline constexpr unsigned kMaxArrayDepth = 64;
inline constexpr std::uint64_t kMaxArrayElements = 1u << 20;

QJSValue to_js_value(JsContext& context, const ScriptValue& value);
ScriptValue from_js_value(JsContext& context, const QJSValue& value);

// UTF-16 to UTF-8, a lone surrogate written as the six characters "\uD800"
// (upper-case hexadecimal) instead of the replacement character.
std::string to_utf8(const QString& text);
QString from_utf8(std::string_view text);

// The language's ToString and ToNumber. None when the conversion threw; the
// exception then stays pending in the engine, so that a native returning at
// once rethrows it to the script unchanged.
std::optional<QString> js_to_string(QJSEngine& engine, const QJSValue& value);
std::optional<double> js_to_number(QJSEngine& engine, const QJSValue& value);

// The engine's text of a thrown value: for an error object its name and,
// when its message is not blank, ": " and the trimmed message; for any other
// value its display form.
std::string error_text(const QJSValue& thrown);

// Takes the pending exception, if any, as a Runtime error.
std::optional<ScriptError> take_exception(QJSEngine& engine);

// Defines `key` on `target` through Object.defineProperty with the given
// attributes; the engine's error text when it refuses.
std::optional<std::string> define(JsContext& context, const QJSValue& target, const QJSValue& key,
                                  const QJSValue& value, bool writable, bool enumerable, bool configurable);

}  // namespace javascript
