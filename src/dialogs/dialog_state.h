// The dialogs' member group of the root object (`VantorApp::dialogs`): each
// dialog or confirmation while it is open, drawn by the overlay layer and
// closed by its own buttons; opening or starting a project closes them all.
// The power dialog's place and drag outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/widgets/text_input.h"
#include "src/dialogs/modal_power.h"
#include "src/dialogs/query_rerun.h"
#include "src/dialogs/sheet_dialogs.h"

namespace vantorix {

// The "Merge Cells" confirmation: the pane whose sheet merges, the merge
// mode, and its centring.
struct MergeConfirmation {
    size_t pane = 0;
    uint8_t kind = 0;
    // 0 or 1 (center the merged text); 2 means none.
    uint8_t option = 2;
};

// The project-password dialog of "Save As with a password": the path the
// save panel chose and the two masked inputs, made when first drawn.
struct SavePasswordDialog {
    std::filesystem::path path;
    std::optional<ui::Entity<widgets::TextInput>> password;
    std::optional<ui::Entity<widgets::TextInput>> confirmation;
    std::vector<ui::Subscription> events;
};

// The password prompt of an encrypted file being opened.
struct DecryptPrompt {
    std::filesystem::path path;
    std::optional<ui::Entity<widgets::TextInput>> password;
    ui::Subscription events;
};

// The text inputs of a data dialog (a value, a second value, a format
// code, a delimiter), their subscriptions, and whether the first one still
// takes the keyboard focus (on the dialog's first frame). A dialog without
// an input gives the focus to its card (`card_focus`).
struct DialogInputs {
    std::optional<ui::Entity<widgets::TextInput>> first;
    std::optional<ui::Entity<widgets::TextInput>> second;
    std::vector<ui::Subscription> events;
    std::optional<ui::FocusHandle> card_focus;
    bool focus_pending = true;
};

// The quick conditional-format dialog while it is open: its rule kind, the
// range it covers, the chosen format preset, its value inputs (made on its
// first frame) and the sheet it opened for (entity id).
struct CfQuickDialogState {
    QuickRuleKind kind = QuickRuleKind::GreaterThan;
    CellRect target;
    uint8_t preset = 0;
    uint64_t sheet = 0;
    DialogInputs inputs;
};

struct DialogState {
    // The "Merge Cells" confirmation while it waits (render_merge_confirm.cpp).
    std::optional<MergeConfirmation> merge_confirmation;
    // The power dialog while it is open, and its place and drag, which
    // outlive it (modal_power.cpp).
    std::optional<PowerModalState> power_modal;
    PowerDrag power_drag;
    // The data-validation and Custom Format dialogs while they are open
    // (sheet_actions.cpp).
    std::optional<ValidationDialogState> validation_dialog;
    std::optional<CustomFormatDialog> custom_format_dialog;
    // The Custom Format dialog's top-left corner once its title row has
    // moved it (none: centred), and while the row is held, the pointer's
    // offset from that corner at the press (render_sheet_dialogs.cpp).
    std::optional<ui::Point> custom_format_pos;
    std::optional<ui::Point> custom_format_drag;
    // The Text to Columns dialog while it is open (sheet_actions_data.cpp).
    std::optional<TextToColumnsState> text_to_columns;
    // The tab whose query waits for the unsaved-edits confirmation
    // (query_rerun.cpp).
    std::optional<RerunRequest> pending_rerun;
    // The project-password dialog and the encrypted-file prompt
    // (render_project_dialogs.cpp).
    std::optional<SavePasswordDialog> save_password_dialog;
    std::optional<DecryptPrompt> decrypt_prompt;
    // The quick conditional-format dialog while it is open (absent: the
    // state's kind 10, no dialog), and the inputs of the other three data
    // dialogs: the validation values, the Custom Format code (made by its
    // opener) and Text to Columns' "Other:" delimiter (sheet_dialog_actions.cpp,
    // render_sheet_dialogs.cpp). At most one of the four is open.
    std::optional<CfQuickDialogState> cf_quick;
    DialogInputs validation_inputs;
    DialogInputs custom_format_inputs;
    DialogInputs text_to_columns_inputs;
    // The quick dialog's kind and target while it is open.
    std::optional<QuickRuleKind> cf_quick_kind() const {
        return cf_quick ? std::optional<QuickRuleKind>(cf_quick->kind) : std::nullopt;
    }
    CellRect cf_quick_target() const { return cf_quick ? cf_quick->target : CellRect{}; }
};

// Which size modal: Set Column Width or Set Row Height.
enum class SizeModalKind { ColumnWidth, RowHeight };

// The Set Column Width and Set Row Height modals' inputs as one member
// group of the root object (`VantorApp::size_dialogs`;
// actions/sheet_actions_view.cpp): an input is present exactly while its
// modal is open, and its Enter subscription lives as long as it.
struct SizeDialogInputs {
    std::optional<ui::Entity<widgets::TextInput>> col_width_input;
    std::optional<ui::Entity<widgets::TextInput>> row_height_input;
    ui::Subscription col_width_events;
    ui::Subscription row_height_events;

    std::optional<ui::Entity<widgets::TextInput>>& input(SizeModalKind kind) {
        return kind == SizeModalKind::ColumnWidth ? col_width_input : row_height_input;
    }
    ui::Subscription& events(SizeModalKind kind) {
        return kind == SizeModalKind::ColumnWidth ? col_width_events : row_height_events;
    }
};

}  // namespace vantorix
