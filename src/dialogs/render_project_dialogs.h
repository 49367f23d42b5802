// The project's overlay dialogs: the project-password dialog of "Save As
// with a password" ("save-pw-backdrop", "save-pw-card", the masked
// "Password" and "Confirm Password" inputs, "save-pw-cancel",
// "save-pw-save"), the encrypted-file prompt ("decrypt-backdrop",
// "decrypt-card", "decrypt-cancel", "decrypt-open") and the title bar's
// project drop-down ("proj-new", "proj-open", "proj-save", "proj-save-as",
// "recent-<index>").
#pragma once

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

ui::AnyElement render_encrypt_modal(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);
ui::AnyElement render_decrypt_modal(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);
ui::AnyElement render_project_dropdown(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
