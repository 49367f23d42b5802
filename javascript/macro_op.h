// The messages a macro run sends to the application, and the per-thread
// slot through which script code sends them. Every scripting call that
// touches the workspace becomes one MacroOp on the run's unbounded channel;
// the application applies them on the UI thread in the order sent. The
// requests carry the sending end of a one-answer reply channel on which the
// script waits.
#pragma once

#include "platform/core/channel.h"
#include "platform/core/result.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace javascript {

// The number is the kind's index in MacroOp::op.
enum class MacroOpKind : std::uint8_t {
    Set = 0,
    SetRange = 1,
    Message = 2,
    Progress = 3,
    Log = 4,
    Aborted = 5,
    Done = 6,
    Get = 7,
    GetRange = 8,
    RunSql = 9,
    ActiveSheet = 10,
    Sheets = 11,
    Selection = 12,
    SetSelection = 13,
    // Sent by the application's own tools, never by a scripting call.
    ActivateSheet = 14,
    ExecSql = 15,
    Ask = 16,
};

// The answer to a selection request: zero-based row and column.
struct SelectionAnswer {
    std::string sheet;
    std::uint64_t row = 0;
    std::uint64_t col = 0;

    friend bool operator==(const SelectionAnswer&, const SelectionAnswer&) = default;
};

// Rows and columns are zero-based; texts are UTF-8. An empty sheet name
// stands for the active sheet.
struct MacroOp {
    struct Set {
        std::string sheet;
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        std::string value;
    };
    // `values` holds rows x cols texts, row by row, short rows padded with
    // empty texts.
    struct SetRange {
        std::string sheet;
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        std::uint64_t rows = 0;
        std::uint64_t cols = 0;
        std::vector<std::string> values;
    };
    struct Message {
        std::string text;
    };
    // 0 to 100.
    struct Progress {
        std::uint8_t percent = 0;
    };
    struct Log {
        std::string text;
    };
    struct Aborted {
        std::string error;
    };
    struct Done {};
    // Answered with the cell's text, or none.
    struct Get {
        std::string sheet;
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        platform::ReplySender<std::optional<std::string>> reply;
    };
    // Answered with rows x cols optional texts, row by row.
    struct GetRange {
        std::string sheet;
        std::uint64_t row = 0;
        std::uint64_t col = 0;
        std::uint64_t rows = 0;
        std::uint64_t cols = 0;
        platform::ReplySender<std::vector<std::optional<std::string>>> reply;
    };
    // Answered with the result text or an error text.
    struct RunSql {
        std::string query;
        platform::ReplySender<platform::Result<std::string>> reply;
    };
    struct ActiveSheet {
        platform::ReplySender<std::string> reply;
    };
    struct Sheets {
        platform::ReplySender<std::vector<std::string>> reply;
    };
    struct Selection {
        platform::ReplySender<std::optional<SelectionAnswer>> reply;
    };
    struct SetSelection {
        std::string sheet;
        std::uint64_t row = 0;
        std::uint64_t col = 0;
    };
    struct ActivateSheet {
        std::string name;
    };
    // Answered with nothing on success, or an error text.
    struct ExecSql {
        std::string sql;
        platform::ReplySender<platform::Result<void>> reply;
    };
    // Answered with the user's text, or none when cancelled.
    struct Ask {
        std::string prompt;
        platform::ReplySender<std::optional<std::string>> reply;
    };

    std::variant<Set, SetRange, Message, Progress, Log, Aborted, Done, Get, GetRange, RunSql, ActiveSheet, Sheets,
                 Selection, SetSelection, ActivateSheet, ExecSql, Ask>
        op;

    MacroOpKind kind() const { return static_cast<MacroOpKind>(op.index()); }
};

using OpSender = platform::Sender<MacroOp>;
using OpReceiver = platform::Receiver<MacroOp>;

// Fills this thread's message slot with `sender`, or empties it with an
// empty Sender; the sender it replaces is dropped. Every thread starts with
// an empty slot, and a sender left in it is released when the thread ends.
void set_thread_op_sender(OpSender sender);

// Hands `op` to the channel in this thread's slot. False, with the message
// (and any reply channel in it) dropped, when the slot is empty or the
// application's end is gone. Never blocks.
bool send_macro_op(MacroOp op);

}  // namespace javascript
