// The vim layer over a code input: the vim state record with its registers,
// macros and the change that "." repeats, the key entry (macro recording,
// repeat, change recording) and the key dispatcher with counts, prefixes,
// motions, operators and put. The code editor holds one `VimState`; other
// editors over a code input hold their own and feed it keys the same way.
//
// Text changes go only through the input's `replace_range`; each top-level
// key is one edit group of the input, so one u undoes one vim command
// however many replacements it made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/events.h"
#include "platform/widgets/code_input.h"

namespace code_editor {

enum class VimMode : uint8_t { Normal = 0, Insert = 1, Visual = 2, VisualLine = 3, VisualBlock = 4 };
// 3 stands for no operator where an operator byte may be absent.
enum class Operator : uint8_t { Delete = 0, Change = 1, Yank = 2 };
inline constexpr uint8_t kNoOperator = 3;
enum class FindKind : uint8_t { FindForward = 0, FindBackward = 1, TillForward = 2, TillBackward = 3 };
FindKind reversed(FindKind k);

enum class PendingTag : uint8_t {
    GPrefix = 1,
    ReplaceChar = 2,
    OperatorPending = 3,
    FindChar = 4,
    TextObject = 5,
    IndentPending = 6,
    SetMark = 7,
    GotoMark = 8,
    RecordMacro = 9,
    PlayMacro = 10,
    SelectRegister = 11,
};
struct PendingKey {
    PendingTag tag = PendingTag::GPrefix;
    uint8_t a = 0, b = 0;
    friend bool operator==(const PendingKey&, const PendingKey&) = default;
};

struct Register {
    std::string text;
    bool linewise = false;
    bool blockwise = false;
    friend bool operator==(const Register&, const Register&) = default;
};

struct SearchRequest {
    enum class Kind : uint8_t { OpenSearch, FindNext, FindPrevious, SearchWord } kind = Kind::OpenSearch;
    std::string word;
    bool forward = true;
};

struct ExCommand {
    enum class Kind : uint8_t { Search, ClearHighlight, GotoLine, Write, Substitute } kind = Kind::Write;
    std::string pattern, replacement;
    bool forward = true;
    uint64_t line = 0, first_line = 0, last_line = 0;
    bool global = false, ignore_case = false;
};

// A pending block insert of the block mode: applied when Insert mode ends.
struct BlockInsert {
    size_t first_line = 0, line_count = 0, column = 0, start = 0;
    uint8_t kind = 2;  // 0 at the column, 1 at each line's end, 2 none
};

// Counts saturate here instead of wrapping.
inline constexpr uint64_t kVimMaxCount = 4'294'967'295;
// Nested replays stop at this depth (a macro that plays itself).
inline constexpr uint64_t kVimMaxReplayDepth = 64;
// One top-level replay (".", @, @@ with its count) feeds at most this many
// keys, nested replays included; then it stops quietly.
inline constexpr uint64_t kVimReplayBudget = 100'000;

struct VimState {
    std::optional<uint64_t> count;
    std::optional<size_t> last_jump;
    std::optional<uint64_t> preferred_column;
    Register unnamed_register;
    std::vector<ui::Keystroke> change_keys;
    std::string change_snapshot;
    std::vector<ui::Keystroke> last_change;
    std::optional<std::string> command_line;
    char command_prompt = ':';
    std::optional<std::pair<char, std::vector<ui::Keystroke>>> recording;
    std::optional<SearchRequest> search_request;
    std::optional<ExCommand> ex_request;
    std::optional<std::pair<FindKind, char32_t>> last_find;
    std::optional<BlockInsert> block_insert;
    std::optional<std::tuple<size_t, size_t, VimMode>> last_visual;
    std::map<char, size_t> marks;
    std::map<char, std::vector<ui::Keystroke>> macros;
    std::map<char, Register> registers;
    size_t visual_anchor = 0;
    size_t visual_head = 0;
    size_t shift_width = 4;
    uint64_t replay_depth = 0;
    std::optional<char> last_macro;
    std::optional<char> selected_register;
    bool tracking_change = false;
    bool change_repeatable = false;
    bool block_to_line_end = false;
    bool keep_preferred_column = false;
    bool command_line_enabled = true;
    VimMode mode = VimMode::Normal;
    std::optional<PendingKey> pending;
    // Keys fed by the current top-level replay, against `kVimReplayBudget`.
    uint64_t replayed_keys = 0;
    // Where the last key left the cursor in Normal mode (none after a key that
    // left a selection or another mode): a cursor found elsewhere at the next
    // key was moved by someone else (a click, a find step selecting its match).
    std::optional<size_t> normal_cursor;

    // The initial state, keeping `shift_width` and `command_line_enabled`.
    void reset();
    // The key entry: macro recording, ".", change recording, then the
    // dispatcher. Returns whether the key was handled (a handled key must
    // not reach the input).
    bool handle_key(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key);
    // Feeds recorded keys to the dispatcher; typed text of unhandled keys in
    // Insert mode is inserted at the cursor.
    void replay_keys(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const std::vector<ui::Keystroke>& keys);
};

// The dispatcher: one command per key, or a prefix waiting for the next.
bool vim_handle_key(VimState& s, ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key);

// A copy of the input's text and its cursor (the selection's moving end).
std::pair<std::string, size_t> vim_editor_snapshot(const ui::Entity<widgets::CodeInput>& input);

// The input's own action for a named key of Insert mode ("input::Backspace"
// for Backspace, "input::Enter" for Enter, ...), none for other keys.
std::optional<std::string_view> vim_insert_mode_action(const ui::Keystroke& key);
// Types an Insert-mode key into the input as the input's own key handling
// would: its text, or its named key's action. For keys that arrive before
// the input's Insert-mode frame, which its bindings do not reach yet.
// Returns whether the key did something.
bool vim_type_into_input(ui::App& app, const ui::Entity<widgets::CodeInput>& input, const ui::Keystroke& key);

}  // namespace code_editor
