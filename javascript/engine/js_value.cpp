/*
 * Converts values between the script engine and the application's ScriptValue, along with the
 * UTF-8 and UTF-16 texts both directions rest on. Going in, to_js_value builds arrays and objects
 * recursively through define; coming out, convert walks the engine's value with one element budget
 * for the whole tree. Reading an engine value can run script code that throws: js_to_string and
 * js_to_number leave the exception pending for their caller, while convert clears it and
 * substitutes a value.
 */
#include "javascript/engine/js_value.h"

#include "formula-vm/text.h"

#include <QJSManagedValue>

#include <algorithm>

namespace javascript {

// --- Texts -------------------------------------------------------------------

std::string to_utf8(const QString& text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(static_cast<std::size_t>(text.size()));
    const char16_t* s = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            // The extra step of i skips the low half, which the next pass would otherwise write
            // out as a lone surrogate.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 0xF];
            continue;
        }
        vm::append_utf8(out, cp);
    }
    return out;
}

QString from_utf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// --- The language's conversions ------------------------------------------------

std::optional<QString> js_to_string(QJSEngine& engine, const QJSValue& value) {
    // Primitives other than symbols convert without running script code.
    if (value.isString() || value.isNumber() || value.isBool() || value.isNull() || value.isUndefined()) {
        return value.toString();
    }
    // An object's own toString or valueOf may run here; what it throws stays in the engine, where
    // hasError finds it.
    const QJSManagedValue managed(value, &engine);
    QString text = managed.toString();
    if (engine.hasError()) return std::nullopt;
    return text;
}

std::optional<double> js_to_number(QJSEngine& engine, const QJSValue& value) {
    if (value.isNumber() || value.isString() || value.isBool() || value.isNull() || value.isUndefined()) {
        return value.toNumber();
    }
    const QJSManagedValue managed(value, &engine);
    const double x = managed.toNumber();
    if (engine.hasError()) return std::nullopt;
    return x;
}

std::string error_text(const QJSValue& thrown) {
    if (!thrown.isError()) return to_utf8(thrown.toString());
    const QString name = thrown.property(QStringLiteral("name")).toString();
    const QString message = thrown.property(QStringLiteral("message")).toString().trimmed();
    return to_utf8(message.isEmpty() ? name : name + QStringLiteral(": ") + message);
}

std::optional<ScriptError> take_exception(QJSEngine& engine) {
    if (!engine.hasError()) return std::nullopt;
    // catchError also clears the exception, so a second call returns none until something throws
    // again.
    return ScriptError{ScriptErrorKind::Runtime, error_text(engine.catchError())};
}

// --- ScriptValue to the engine ---------------------------------------------

QJSValue to_js_value(JsContext& context, const ScriptValue& value) {
    QJSEngine& engine = *context.impl().engine;
    switch (value.kind()) {
    case ScriptValueKind::Number: return QJSValue(value.as_number());
    case ScriptValueKind::Text: return QJSValue(from_utf8(value.as_text()));
    case ScriptValueKind::Bool: return QJSValue(value.as_bool());
    case ScriptValueKind::Null: return QJSValue(QJSValue::NullValue);
    case ScriptValueKind::Array: {
        // Starts empty and grows as each index is defined, so an empty ScriptArray gives an empty
        // engine array.
        QJSValue array = engine.newArray(0);
        const ScriptArray& items = value.as_array();
        for (std::size_t i = 0; i < items.size(); ++i) {
            // A refused definition is skipped.
            (void)define(context, array, QJSValue(static_cast<double>(i)), to_js_value(context, items[i]), true,
                         true, true);
        }
        return array;
    }
    case ScriptValueKind::Object: {
        QJSValue object = engine.newObject();
        for (const auto& [key, item] : value.as_object()) {
            (void)define(context, object, QJSValue(from_utf8(key)), to_js_value(context, item), true, true, true);
        }
        return object;
    }
    }
    return QJSValue();
}

// --- The engine to ScriptValue ---------------------------------------------

namespace {

ScriptValue convert(QJSEngine& engine, const QJSValue& value, unsigned depth, std::uint64_t& budget) {
    if (value.isUndefined() || value.isNull()) return ScriptValue::null();
    if (value.isBool()) return ScriptValue::boolean(value.toBool());
    if (value.isString()) return ScriptValue::text(to_utf8(value.toString()));
    if (value.isNumber()) return ScriptValue::number(value.toNumber());
    if (value.isArray()) {
        // The outermost array has depth 0, so levels 0 to 63 are kept. This check is what ends the
        // recursion for an array that contains itself.
        if (depth >= kMaxArrayDepth) return ScriptValue::null();
        const QJSManagedValue array(value, &engine);
        const QJSValue length_value = array.property(QStringLiteral("length"));
        double length = 0;
        if (engine.hasError()) {
            // A failed read counts as length 0. Left pending, the exception would be taken for a
            // failure of the next element read.
            engine.catchError();
        } else {
            length = length_value.toNumber();
        }
        // NaN and negative lengths fail the comparison and give 0. The upper bound is the longest
        // array the language allows, so the index below fits quint32.
        std::uint64_t count = length > 0 ? static_cast<std::uint64_t>(std::min(length, 4294967295.0)) : 0;
        // Keeps the reserve small for a sparse array that reports a huge length.
        count = std::min(count, budget);
        ScriptArray items;
        items.reserve(static_cast<std::size_t>(count));
        // Nested arrays spend from the same budget, so it is tested on each pass: [[1,2],[3]] uses
        // 2 for the rows and 3 for the numbers.
        for (std::uint64_t i = 0; i < count && budget > 0; ++i) {
            --budget;
            QJSValue element = array.property(static_cast<quint32>(i));
            if (engine.hasError()) {
                engine.catchError();
                // A throwing element becomes Null instead of being dropped, so the later ones keep
                // their index.
                element = QJSValue();
            }
            items.push_back(convert(engine, element, depth + 1, budget));
        }
        return ScriptValue::array(std::move(items));
    }
    // What is left, such as plain objects and functions, comes out as its string form, not as a
    // ScriptValue object.
    const bool object = value.isObject();
    std::optional<QString> text = js_to_string(engine, value);
    if (!text) {
        engine.catchError();
        return ScriptValue::text(object ? "[object Object]" : "[unknown]");
    }
    return ScriptValue::text(to_utf8(*text));
}

}  // namespace

ScriptValue from_js_value(JsContext& context, const QJSValue& value) {
    std::uint64_t budget = kMaxArrayElements;
    return convert(*context.impl().engine, value, 0, budget);
}

}  // namespace javascript
