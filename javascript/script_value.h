// The values handed to a script function and taken back from it, and the
// error of the script layer. Plain data without engine types, so that
// callers outside the engine (the formula worker, the macro runner) pass
// values without touching the engine.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace javascript {

// The number is the kind's index in ScriptValue::value.
enum class ScriptValueKind : std::uint8_t { Number = 0, Text = 1, Bool = 2, Null = 3, Array = 4, Object = 5 };

struct ScriptValue;
using ScriptArray = std::vector<ScriptValue>;
// Key and value pairs, in order.
using ScriptObject = std::vector<std::pair<std::string, ScriptValue>>;

struct ScriptValue {
    std::variant<double, std::string, bool, std::monostate, ScriptArray, ScriptObject> value{std::monostate{}};

    static ScriptValue number(double x) { return ScriptValue{x}; }
    static ScriptValue text(std::string s) { return ScriptValue{std::move(s)}; }
    static ScriptValue boolean(bool b) { return ScriptValue{b}; }
    static ScriptValue null() { return ScriptValue{}; }
    static ScriptValue array(ScriptArray items) { return ScriptValue{std::move(items)}; }
    static ScriptValue object(ScriptObject pairs) { return ScriptValue{std::move(pairs)}; }

    ScriptValueKind kind() const { return static_cast<ScriptValueKind>(value.index()); }
    bool is_null() const { return kind() == ScriptValueKind::Null; }
    double as_number() const { return std::get<double>(value); }
    const std::string& as_text() const { return std::get<std::string>(value); }
    bool as_bool() const { return std::get<bool>(value); }
    const ScriptArray& as_array() const { return std::get<ScriptArray>(value); }
    const ScriptObject& as_object() const { return std::get<ScriptObject>(value); }

    friend bool operator==(const ScriptValue&, const ScriptValue&) = default;
};

enum class ScriptErrorKind : std::uint8_t {
    Runtime = 0,           // evaluation or a call failed; detail is the engine's error text
    FunctionNotFound = 1,  // detail is the function name
    EngineInit = 2,        // a context or one of its globals could not be built
};

struct ScriptError {
    ScriptErrorKind kind = ScriptErrorKind::Runtime;
    std::string detail;

    // "runtime error: ", "function not found: " or "engine init error: "
    // followed by the detail.
    std::string text() const;
};

}  // namespace javascript
