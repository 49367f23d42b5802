// The dialogs' member group of the root object (`VantorApp::dialogs`): each
// dialog or confirmation while it is open, drawn by the overlay layer and
// closed by its own buttons; opening or starting a project closes them all.
// The power dialog's place and drag outlive it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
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
    // The Text to Columns dialog while it is open (sheet_actions_data.cpp).
    std::optional<TextToColumnsState> text_to_columns;
    // The tab whose query waits for the unsaved-edits confirmation
    // (query_rerun.cpp).
    std::optional<RerunRequest> pending_rerun;
    // The project-password dialog and the encrypted-file prompt
    // (render_project_dialogs.cpp).
    std::optional<SavePasswordDialog> save_password_dialog;
    std::optional<DecryptPrompt> decrypt_prompt;
};

}  // namespace vantorix
