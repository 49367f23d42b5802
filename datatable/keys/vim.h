// Vim mode of the grid: the handler installed into the sheet's VimHandler
// slot and the state it keeps per sheet (modes, pending prefixes, counts,
// registers, marks, macros, the last change and the command line), the
// motions, the ":s" command's parsed form and the key reference the
// application shows. Every edit goes through the sheet's own operations,
// so it lands in the undo history as they record it.
#pragma once

#include "datatable/keys/key_state.h"
#include "datatable/model/cells.h"
#include "platform/core/vim_rewrite.h"
#include "platform/ui/events.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

enum class VimMode : uint8_t { Normal = 0, Insert = 1, Visual = 2, VisualLine = 3, VisualBlock = 4 };

// "NORMAL", "INSERT", "VISUAL", "V-LINE", "V-BLOCK".
std::string_view vim_mode_label(VimMode mode);

enum class VimOperator : uint8_t { Delete = 0, Change = 1, Yank = 2 };

enum class VimMotion : uint8_t {
    Left = 0,
    Right = 1,
    Up = 2,
    Down = 3,
    WordForward = 4,
    WordBack = 5,
    WordEnd = 6,
    RowStart = 7,
    RowEnd = 8,
    FirstFilled = 9,
    LastRow = 10,
    BlockDown = 11,
    BlockUp = 12,
    None = 13,
};

// h l k j w b e 0 $ ^ G } { to their motions; None for any other.
VimMotion vim_motion_for_char(char c);
// "left", "right", "up", "down" to their motions; None for any other.
VimMotion vim_motion_for_key(std::string_view key);
// Up, Down, LastRow, BlockDown and BlockUp act on whole rows.
bool vim_motion_is_row_wise(VimMotion m);

// The prefix waiting for its next key.
struct VimPending {
    enum class Kind : uint8_t { None, Operator, G, Replace, SetMark, JumpMark, Register, Record, Play, Z };
    Kind kind = Kind::None;
    VimOperator op = VimOperator::Delete;
};

// What "." repeats.
struct LastChange {
    enum class Kind : uint8_t { None, ClearCells, DeleteRows, Put, ReplaceChar, OperatorMotion, InsertText };
    Kind kind = Kind::None;
    uint64_t count = 0;
    VimMotion motion = VimMotion::None;
    VimOperator op = VimOperator::Delete;
    // ReplaceChar's character, InsertText's text.
    std::string text;
};

struct VimState {
    std::optional<uint64_t> count;
    std::string unnamed_register;
    std::map<char, std::string> named_registers;
    std::optional<std::string> last_search;
    bool last_search_forward = true;
    char command_prefix = ':';
    // The text typed after the prefix; none while the command line is closed.
    std::optional<std::string> command_line;
    // The macro being recorded: its register and the presses so far.
    std::optional<std::pair<char, std::vector<ui::Keystroke>>> recording;
    LastChange last_change;
    std::map<char, Cell> marks;
    std::map<char, std::vector<ui::Keystroke>> macros;
    uint64_t replay_depth = 0;
    // Keys fed so far by the playback running at depth 1.
    uint64_t replayed_keys = 0;
    std::optional<char> selected_register;
    std::optional<char> last_played;
    bool replaying = false;
    // The editor was opened by a vim command.
    bool vim_insert = false;
    // Undo steps when the key being handled began; and, while the Insert
    // mode of a change operator runs, those when it began: its clearing and
    // the edit's commit are one change once Escape leaves Insert mode.
    size_t key_steps = 0;
    std::optional<size_t> change_steps;
    VimMode mode = VimMode::Normal;
    VimPending pending;

    // Normal mode, nothing pending, no count, no register, command line
    // closed.
    void reset();
    // Stores a yanked or deleted text: into the selected register when one
    // is chosen (which is then consumed), and always into the unnamed one.
    void store_yank(const std::string& text);
};

// Nested playbacks stop at this depth.
inline constexpr uint64_t kVimMaxReplayDepth = 64;
// One top-level playback feeds at most this many keys, nested ones
// included; a macro replaying itself twice would otherwise run for ever.
inline constexpr uint64_t kVimReplayBudget = 100'000;

// The vim handler of one sheet.
class GridVim final : public VimHandler {
public:
    bool handle_key(DataTable& sheet, const ui::Keystroke& key) override;
    void insert_finished(DataTable& sheet, const std::optional<std::string>& inserted) override;

    VimState& state() { return state_; }
    const VimState& state() const { return state_; }

private:
    VimState state_;
};

// The mode of the sheet's vim handler; Normal without one.
VimMode vim_mode_of(const DataTable& sheet);
// Installs a vim handler into the sheet's slot when it has none; gives the
// sheet's handler when it is this one.
GridVim* install_grid_vim(DataTable& sheet);

// An ":s" or ":%s" command.
struct SubstituteCommand {
    std::string pattern;
    // In vim notation.
    std::string replacement;
    bool whole_sheet = false;
    bool global = false;
    bool ignore_case = false;
    friend bool operator==(const SubstituteCommand&, const SubstituteCommand&) = default;
};

// "s/pat/rep/flags" or "%s..." with any delimiter that is not a letter or
// digit of any script; none without a usable delimiter or pattern.
std::optional<SubstituteCommand> parse_substitute(std::string_view text);
using platform::vim_replacement_rewrite;

// The "Vim Keybindings" reference: sections of (keys, description) rows.
struct VimReferenceRow {
    std::string_view keys;
    std::string_view description;
};
struct VimReferenceSection {
    std::string_view title;
    std::vector<VimReferenceRow> rows;
};
const std::vector<VimReferenceSection>& vim_reference();

}  // namespace datatable
