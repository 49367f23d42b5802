// The native side of the methods of `console` and `vantor`. Script code
// reaches them through small script functions (one per method, each given
// its name and length) that pass their `arguments` object to
// NativeBridge::invoke with the method's number.
#pragma once

#include <QJSEngine>
#include <QJSValue>
#include <QObject>

#include <cstdint>

namespace javascript {

enum class NativeId : int {
    ConsoleWrite = 0,
    Get,
    Set,
    GetRange,
    SetRange,
    Cell,
    RunSql,
    ActiveSheet,
    Sheets,
    Selection,
    SetSelection,
    Message,
    Progress,
};

// The arguments of one native call. A missing argument is undefined.
struct NativeCall {
    QJSEngine& engine;
    const QJSValue& arguments;

    std::uint32_t count() const;
    QJSValue arg(std::uint32_t i) const;
};

// Runs the native with the given number. A native that fails leaves an
// exception pending in the engine, which the script then sees thrown.
QJSValue run_native(NativeId id, const NativeCall& call);

class NativeBridge final : public QObject {
    Q_OBJECT
public:
    explicit NativeBridge(QJSEngine& engine) : engine_(engine) {}

    Q_INVOKABLE QJSValue invoke(int id, const QJSValue& arguments);

private:
    QJSEngine& engine_;
};

}  // namespace javascript
