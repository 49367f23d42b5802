// Test helpers: run a function body in a context and get back what it
// returned, or "threw Name: message" for an exception that escaped it.
#pragma once

#include "javascript/engine/context.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace javascript {

// How failed expectations show a value: Number 2.5, Text "x", [..].
inline void PrintTo(const ScriptValue& v, std::ostream* os) {
    switch (v.kind()) {
    case ScriptValueKind::Number: *os << "Number " << v.as_number(); return;
    case ScriptValueKind::Text: *os << "Text \"" << v.as_text() << "\""; return;
    case ScriptValueKind::Bool: *os << "Bool " << v.as_bool(); return;
    case ScriptValueKind::Null: *os << "Null"; return;
    case ScriptValueKind::Array:
        *os << "[";
        for (const ScriptValue& e : v.as_array()) {
            PrintTo(e, os);
            *os << ", ";
        }
        *os << "]";
        return;
    case ScriptValueKind::Object: *os << "Object of " << v.as_object().size(); return;
    }
}

}  // namespace javascript

namespace javascript::testing {

inline JsContext bare_context() {
    auto made = new_js_context();
    EXPECT_TRUE(made.ok()) << (made ? "" : made.error().text());
    JsContext context = std::move(made).value();
    EXPECT_TRUE(register_console(context).ok());
    return context;
}

// The body's return value as a text: strings as they are, numbers as the
// language writes them, anything else through JSON.
inline std::string probe(JsContext& context, const std::string& body) {
    const std::string source =
        "function __probe() { try { const r = (function () { " + body +
        " })(); return typeof r === 'string' ? r : typeof r === 'number' || r === undefined ? String(r) : JSON.stringify(r); }"
        " catch (e) { return 'threw ' + (e instanceof Error ? e.name + ': ' + e.message : String(e)); } }";
    auto loaded = eval_source(context, source);
    if (!loaded) return "load failed: " + loaded.error().text();
    auto result = call_function(context, "__probe", {});
    if (!result) return "call failed: " + result.error().text();
    if (result->kind() != ScriptValueKind::Text) return "<not text>";
    return result->as_text();
}

}  // namespace javascript::testing
