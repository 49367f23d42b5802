/*
 * Implements the native methods behind the script's `console` and `vantor` objects.
 * NativeBridge::invoke passes a script call to run_native, which picks the native by id; the
 * native converts its arguments and, except for cell, sends a MacroOp to the application. Natives
 * that write return once the op is sent, while those that read go through ask, which attaches a
 * reply channel and blocks the script's thread until the answer comes. A native that reports a
 * failure leaves an exception pending in the engine and returns undefined at once, and the engine
 * then throws it to the script.
 */
#include "javascript/engine/natives.h"

#include "formula-vm/text.h"
#include "javascript/a1.h"
#include "javascript/engine/js_value.h"
#include "javascript/macro_op.h"
#include "sheetcore/color.h"

#include <QJSManagedValue>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace javascript {

std::uint32_t NativeCall::count() const { return arguments.property(QStringLiteral("length")).toUInt(); }

// A missing argument reads as undefined, so a message call without arguments sends the text
// "undefined".
QJSValue NativeCall::arg(std::uint32_t i) const { return i < count() ? arguments.property(i) : QJSValue(); }

QJSValue NativeBridge::invoke(int id, const QJSValue& arguments) {
    return run_native(static_cast<NativeId>(id), NativeCall{engine_, arguments});
}

namespace {

// setRange reads at most this many rows and elements per row, whatever
// lengths the script objects report.
constexpr std::uint64_t kMaxRows = 1u << 20;
constexpr std::uint64_t kMaxRowElements = 16'384;
// getRange answers one entry per cell and builds one value per cell.
constexpr unsigned __int128 kMaxRangeCells = 10'000'000;

// An argument after ToString, in both encodings: the engine's for error
// messages that repeat it exactly, UTF-8 for the application.
struct TextArg {
    QString js;
    std::string utf8;
};

// None means that the argument's conversion threw and the exception is still pending. The caller
// must then return without further engine calls, so that the script receives that very exception.
std::optional<TextArg> text_arg(const NativeCall& call, std::uint32_t i) {
    std::optional<QString> s = js_to_string(call.engine, call.arg(i));
    if (!s) return std::nullopt;
    // Has to come before the move on the next line, which gives away the contents of s.
    std::string utf8 = to_utf8(*s);
    return TextArg{std::move(*s), std::move(utf8)};
}

std::optional<double> number_arg(const NativeCall& call, std::uint32_t i) {
    return js_to_number(call.engine, call.arg(i));
}

// Returns undefined so that a native can end with `return fail(...)`; the script sees the
// exception and not this value.
QJSValue fail(QJSEngine& engine, QJSValue::ErrorType kind, const QString& message) {
    engine.throwError(kind, message);
    return QJSValue();
}

QJSValue no_sender(QJSEngine& engine) {
    return fail(engine, QJSValue::GenericError, QStringLiteral("vantor: no op sender active"));
}

QJSValue channel_closed(QJSEngine& engine) {
    return fail(engine, QJSValue::GenericError, QStringLiteral("channel closed"));
}

QJSValue invalid_ref(QJSEngine& engine, const char* method, const QString& ref) {
    return fail(engine, QJSValue::TypeError,
                QStringLiteral("vantor.") + QLatin1String(method) + QStringLiteral(": invalid cell reference '") + ref +
                    QStringLiteral("'"));
}

// Truncation toward zero; NaN gives 0 and values beyond the range the
// largest value.
std::uint64_t truncate_u64(double x) {
    // The range is tested before the cast because converting a double that does not fit is
    // undefined behaviour. The bound is 2^64, as UINT64_MAX itself has no exact double. So 2.9
    // gives 2, -3 gives 0 and infinity gives UINT64_MAX.
    if (std::isnan(x) || x <= 0) return 0;
    if (x >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(x);
}

// Digits come out lowest first and are reversed at the end: 120 is collected as 0, 2, 1. The loop
// tests after its body so that 0 still yields one digit.
std::string decimal(unsigned __int128 n) {
    std::string out;
    do {
        out.push_back(static_cast<char>('0' + static_cast<int>(n % 10)));
        n /= 10;
    } while (n != 0);
    std::reverse(out.begin(), out.end());
    return out;
}

// A cell text as a script value: none gives null, a whole decimal or
// inf/nan number text a number, anything else a string.
QJSValue cell_value(const std::optional<std::string>& text) {
    if (!text) return QJSValue(QJSValue::NullValue);
    if (std::optional<double> x = vm::parse_decimal(*text)) return QJSValue(*x);
    return QJSValue(from_utf8(*text));
}

// The length that setRange reads of an array or array-like object: a
// number truncated toward zero, anything else (or a failed read) 0.
std::uint64_t length_of(QJSEngine& engine, const QJSValue& object) {
    const QJSManagedValue managed(object, &engine);
    const QJSValue length = managed.property(QStringLiteral("length"));
    // A length getter that throws makes the object count as empty, and clearing the error lets
    // setRange carry on.
    if (engine.hasError()) {
        engine.catchError();
        return 0;
    }
    // A length held as a string, such as "3", counts as 0 and is not converted.
    if (!length.isNumber()) return 0;
    return truncate_u64(length.toNumber());
}

std::uint8_t percent_of(double x) {
    // NaN needs its own exit, since clamp would let it through to a cast that has no defined
    // result.
    if (std::isnan(x)) return 0;
    // Values from 0 to 1 are fractions and larger ones percentages: 0.5 gives 50, 50 stays 50 and
    // 1 gives 100, but 1.5 gives 1. The clamp then brings negative and infinite values into 0 to
    // 100.
    if (x >= 0 && x <= 1) x *= 100;
    return static_cast<std::uint8_t>(std::clamp(x, 0.0, 100.0));
}

// Sends the request that `make` builds around a new reply channel and
// waits for the answer without a time limit. None, with the error thrown,
// when nothing could be sent or the request was dropped unanswered.
template <class T, class Make>
std::optional<T> ask(QJSEngine& engine, Make make) {
    // T may itself be an optional or a Result. The outer optional tells whether an answer came,
    // the inner type what it says: for get, an outer none is a failed request with its error
    // thrown, and an inner none is an answer without a text.
    auto [reply, answer] = platform::reply_channel<T>();
    if (!send_macro_op(make(std::move(reply)))) {
        no_sender(engine);
        return std::nullopt;
    }
    platform::Received<T> r = answer.recv();
    if (!r.ok()) {
        channel_closed(engine);
        return std::nullopt;
    }
    return std::move(r.value);
}

// --- The natives ------------------------------------------------------------

QJSValue console_write(const NativeCall& call) {
    QString line;
    const std::uint32_t n = call.count();
    for (std::uint32_t i = 0; i < n; ++i) {
        // The separator goes in before the conversion, so an argument that fails still leaves its
        // place: "a", a failing one and "b" give a and b with two spaces between them.
        if (i > 0) line += QLatin1Char(' ');
        if (std::optional<QString> s = js_to_string(call.engine, call.arg(i))) {
            line += *s;
        } else {
            call.engine.catchError();  // an unconvertible argument is an empty text
        }
    }
    // The result is dropped, so logging does not throw when nothing can be sent.
    send_macro_op(MacroOp{MacroOp::Log{to_utf8(line)}});
    return QJSValue();
}

QJSValue get(const NativeCall& call) {
    const std::optional<TextArg> sheet = text_arg(call, 0);
    if (!sheet) return QJSValue();
    const std::optional<TextArg> ref = text_arg(call, 1);
    if (!ref) return QJSValue();
    // The reference is parsed only after both conversions, so an exception from an argument's own
    // toString takes precedence over the invalid reference error.
    const std::optional<CellRef> cell = parse_a1(ref->utf8);
    if (!cell) return invalid_ref(call.engine, "get", ref->js);
    auto text = ask<std::optional<std::string>>(call.engine, [&](auto reply) {
        return MacroOp{MacroOp::Get{sheet->utf8, cell->row, cell->col, std::move(reply)}};
    });
    if (!text) return QJSValue();
    return cell_value(*text);
}

QJSValue set(const NativeCall& call) {
    const std::optional<TextArg> sheet = text_arg(call, 0);
    if (!sheet) return QJSValue();
    const std::optional<TextArg> ref = text_arg(call, 1);
    if (!ref) return QJSValue();
    // The value is converted before the reference is checked, so its toString runs even when the
    // reference turns out to be invalid. Numbers and booleans also travel as text.
    const std::optional<TextArg> value = text_arg(call, 2);
    if (!value) return QJSValue();
    const std::optional<CellRef> cell = parse_a1(ref->utf8);
    if (!cell) return invalid_ref(call.engine, "set", ref->js);
    if (!send_macro_op(MacroOp{MacroOp::Set{sheet->utf8, cell->row, cell->col, value->utf8}})) {
        return no_sender(call.engine);
    }
    return QJSValue();
}

QJSValue get_range(const NativeCall& call) {
    QJSEngine& engine = call.engine;
    const std::optional<TextArg> sheet = text_arg(call, 0);
    if (!sheet) return QJSValue();
    const std::optional<TextArg> text = text_arg(call, 1);
    if (!text) return QJSValue();
    const std::optional<RangeRef> range = parse_a1_range(text->utf8);
    if (!range) {
        return fail(engine, QJSValue::TypeError,
                    QStringLiteral("vantor.getRange: invalid range '") + text->js + QStringLiteral("'"));
    }
    // Widening before the multiplication keeps the product exact; in 64 bits, 2^32 rows by 2^32
    // columns would wrap to 0 and pass. The check comes before the request, so an oversized range
    // is not asked for at all.
    if (static_cast<unsigned __int128>(range->rows) * range->cols > kMaxRangeCells) {
        return fail(engine, QJSValue::RangeError, QStringLiteral("vantor.getRange: range too large"));
    }
    using Texts = std::vector<std::optional<std::string>>;
    const std::optional<Texts> answer = ask<Texts>(engine, [&](auto reply) {
        return MacroOp{MacroOp::GetRange{sheet->utf8, range->row, range->col, range->rows, range->cols,
                                         std::move(reply)}};
    });
    if (!answer) return QJSValue();
    const Texts& texts = *answer;
    // Both counts are at most kMaxRangeCells here.
    const auto rows = static_cast<quint32>(range->rows);
    const auto cols = static_cast<quint32>(range->cols);
    QJSValue out = engine.newArray(rows);
    for (quint32 i = 0; i < rows; ++i) {
        QJSValue row = engine.newArray(cols);
        for (quint32 j = 0; j < cols; ++j) {
            // Cells are answered row by row: with 3 columns, row 1 and column 2 is entry 1 * 3 + 2
            // = 5. An answer shorter than the range leaves null in the remaining cells.
            const std::size_t at = std::size_t{i} * cols + j;
            row.setProperty(j, at < texts.size() ? cell_value(texts[at]) : QJSValue(QJSValue::NullValue));
        }
        out.setProperty(i, row);
    }
    return out;
}

QJSValue set_range(const NativeCall& call) {
    QJSEngine& engine = call.engine;
    const std::optional<TextArg> sheet = text_arg(call, 0);
    if (!sheet) return QJSValue();
    const std::optional<TextArg> ref = text_arg(call, 1);
    if (!ref) return QJSValue();
    const std::optional<CellRef> cell = parse_a1(ref->utf8);
    if (!cell) return invalid_ref(engine, "setRange", ref->js);
    const QJSValue values = call.arg(2);
    // Array-like objects pass as well: {length: 1, 0: ["a"]} is a table of one row. A string does
    // not, though it has a length.
    if (!values.isObject()) {
        return fail(engine, QJSValue::TypeError, QStringLiteral("vantor.setRange: values must be an array of arrays"));
    }
    // The count is fixed here, so a getter that lengthens the table during the loop adds no rows.
    const std::uint64_t row_count = std::min(length_of(engine, values), kMaxRows);
    std::vector<std::vector<std::string>> rows;
    rows.reserve(static_cast<std::size_t>(row_count));
    std::size_t cols = 0;
    const QJSManagedValue table(values, &engine);
    for (std::uint64_t i = 0; i < row_count; ++i) {
        const QJSValue row = table.property(static_cast<quint32>(i));
        // Unlike a failed length read, a throwing row or element ends the call. Nothing has been
        // sent by then, so the sheet is not left half written.
        if (engine.hasError()) return QJSValue();
        if (!row.isObject()) {
            return fail(engine, QJSValue::TypeError, QStringLiteral("vantor.setRange: each row must be an array"));
        }
        const std::uint64_t n = std::min(length_of(engine, row), kMaxRowElements);
        std::vector<std::string>& texts = rows.emplace_back();
        texts.reserve(static_cast<std::size_t>(n));
        const QJSManagedValue items(row, &engine);
        for (std::uint64_t j = 0; j < n; ++j) {
            const QJSValue item = items.property(static_cast<quint32>(j));
            if (engine.hasError()) return QJSValue();
            std::optional<QString> text = js_to_string(engine, item);
            if (!text) return QJSValue();
            texts.push_back(to_utf8(*text));
        }
        // The widest row sets the width of the whole block.
        cols = std::max(cols, texts.size());
    }
    std::vector<std::string> flat;
    flat.reserve(rows.size() * cols);
    for (std::vector<std::string>& texts : rows) {
        for (std::string& t : texts) flat.push_back(std::move(t));
        // Pads short rows with empty texts, as the op carries one flat list with a single width:
        // [["a","b"],["c"]] is sent as a, b, c and an empty text, with 2 columns. Moving the
        // strings out leaves texts.size() unchanged, so the difference is still right here.
        flat.resize(flat.size() + (cols - texts.size()));
    }
    // An empty table is sent too, with 0 rows and 0 columns.
    if (!send_macro_op(MacroOp{MacroOp::SetRange{sheet->utf8, cell->row, cell->col, rows.size(), cols,
                                                 std::move(flat)}})) {
        return no_sender(engine);
    }
    return QJSValue();
}

QJSValue cell(const NativeCall& call) {
    const std::optional<double> row = number_arg(call, 0);
    if (!row) return QJSValue();
    const std::optional<double> col = number_arg(call, 1);
    if (!col) return QJSValue();
    // NaN passes, as comparisons with it are false, and truncate_u64 turns it into 0. A value such
    // as -0.5 is refused even though it would truncate to 0.
    if (*row < 0 || *col < 0) {
        return fail(call.engine, QJSValue::RangeError, QStringLiteral("vantor.cell: row and col must be non-negative"));
    }
    // The last row's number does not fit 64 bits.
    const unsigned __int128 row_number = static_cast<unsigned __int128>(truncate_u64(*row)) + 1;
    // Scripts count rows from 0 and references from 1, so row 4 ends in "5". A row held at
    // UINT64_MAX prints as 18446744073709551616.
    return QJSValue(from_utf8(sheetcore::column_letters(truncate_u64(*col)) + decimal(row_number)));
}

QJSValue run_sql(const NativeCall& call) {
    const std::optional<TextArg> query = text_arg(call, 0);
    if (!query) return QJSValue();
    const auto answer = ask<platform::Result<std::string>>(
        call.engine, [&](auto reply) { return MacroOp{MacroOp::RunSql{query->utf8, std::move(reply)}}; });
    if (!answer) return QJSValue();
    const platform::Result<std::string>& outcome = *answer;
    // Here the application did answer, but with an error, whose message reaches the script as a
    // plain Error. A missing answer was already thrown by ask.
    if (!outcome) return fail(call.engine, QJSValue::GenericError, from_utf8(outcome.message()));
    return QJSValue(from_utf8(*outcome));
}

QJSValue active_sheet(const NativeCall& call) {
    const auto name =
        ask<std::string>(call.engine, [](auto reply) { return MacroOp{MacroOp::ActiveSheet{std::move(reply)}}; });
    if (!name) return QJSValue();
    return QJSValue(from_utf8(*name));
}

QJSValue sheets(const NativeCall& call) {
    const auto answer = ask<std::vector<std::string>>(
        call.engine, [](auto reply) { return MacroOp{MacroOp::Sheets{std::move(reply)}}; });
    if (!answer) return QJSValue();
    const std::vector<std::string>& names = *answer;
    QJSValue out = call.engine.newArray(static_cast<quint32>(names.size()));
    for (std::size_t i = 0; i < names.size(); ++i) out.setProperty(static_cast<quint32>(i), from_utf8(names[i]));
    return out;
}

QJSValue selection(const NativeCall& call) {
    const auto answer = ask<std::optional<SelectionAnswer>>(
        call.engine, [](auto reply) { return MacroOp{MacroOp::Selection{std::move(reply)}}; });
    if (!answer) return QJSValue();
    const std::optional<SelectionAnswer>& at = *answer;
    // Null tells the script that there is no selection.
    if (!at) return QJSValue(QJSValue::NullValue);
    QJSValue out = call.engine.newArray(3);
    out.setProperty(0, from_utf8(at->sheet));
    // Script numbers are doubles, so row and column are exact up to 2^53.
    out.setProperty(1, static_cast<double>(at->row));
    out.setProperty(2, static_cast<double>(at->col));
    return out;
}

QJSValue set_selection(const NativeCall& call) {
    const std::optional<TextArg> sheet = text_arg(call, 0);
    if (!sheet) return QJSValue();
    const std::optional<double> row = number_arg(call, 1);
    if (!row) return QJSValue();
    const std::optional<double> col = number_arg(call, 2);
    if (!col) return QJSValue();
    // Tested before the sign, so negative infinity gets this message. NaN is refused here, while
    // cell takes it as 0.
    if (!std::isfinite(*row) || !std::isfinite(*col)) {
        return fail(call.engine, QJSValue::RangeError,
                    QStringLiteral("vantor.setSelection: row and col must be finite numbers"));
    }
    if (*row < 0 || *col < 0) {
        return fail(call.engine, QJSValue::RangeError,
                    QStringLiteral("vantor.setSelection: row and col must be non-negative"));
    }
    // A failed send is ignored, as in message and progress, whereas set and setRange throw for it.
    send_macro_op(MacroOp{MacroOp::SetSelection{sheet->utf8, truncate_u64(*row), truncate_u64(*col)}});
    return QJSValue();
}

QJSValue message(const NativeCall& call) {
    const std::optional<TextArg> text = text_arg(call, 0);
    if (!text) return QJSValue();
    send_macro_op(MacroOp{MacroOp::Message{text->utf8}});
    return QJSValue();
}

QJSValue progress(const NativeCall& call) {
    const std::optional<double> x = number_arg(call, 0);
    if (!x) return QJSValue();
    send_macro_op(MacroOp{MacroOp::Progress{percent_of(*x)}});
    return QJSValue();
}

}  // namespace

QJSValue run_native(NativeId id, const NativeCall& call) {
    switch (id) {
    case NativeId::ConsoleWrite: return console_write(call);
    case NativeId::Get: return get(call);
    case NativeId::Set: return set(call);
    case NativeId::GetRange: return get_range(call);
    case NativeId::SetRange: return set_range(call);
    case NativeId::Cell: return cell(call);
    case NativeId::RunSql: return run_sql(call);
    case NativeId::ActiveSheet: return active_sheet(call);
    case NativeId::Sheets: return sheets(call);
    case NativeId::Selection: return selection(call);
    case NativeId::SetSelection: return set_selection(call);
    case NativeId::Message: return message(call);
    case NativeId::Progress: return progress(call);
    }
    // Reached for an id that matches no case, since invoke casts whatever integer it is given; the
    // script then gets undefined.
    return QJSValue();
}

}  // namespace javascript
