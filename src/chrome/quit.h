// Ending the application and closing windows without losing work. Every
// window guards its own root object: closing a further window asks about
// its unsaved changes; quitting, or closing the main window, asks for every
// window with changes, the main window first, and any Cancel stops it.
// "Save" must succeed before anything closes: a failed save keeps the
// window open with the save's card. A request while that window's prompt
// shows is ignored.
#pragma once

#include "platform/ui/window.h"
#include "src/app/app_state.h"

namespace vantorix {

enum class PromptReason : unsigned char { Quit, Close };

// The prompt with "Save", "Don't Save" and "Cancel" (answers 0, 1, 2).
ui::PromptRequest unsaved_changes_prompt(PromptReason reason);

// zorbel::QuitApp, bound to the main window's root object: without it the
// application quits at once.
void quit_app_handler(ui::App& app, const WeakApp& main_state);

// Every window's close request (the window manager, "win-close"): true lets
// the window close.
bool window_close_handler(ui::Window& window, ui::App& app);

// Closes every window without asking; the last one to close ends the
// event loop. While a save of any window is still being written (a Save,
// Save As or auto-save the window already counts as done), the quit waits
// for it: the program's end would drop a write not yet started.
void quit_application(ui::App& app);

// A window's save has ended (`written` when the file holds it): a quit that
// waited for the saves goes on once none is left, unless one of them
// failed, which keeps the program open with that save's card.
void save_ended_for_quit(ui::App& app, bool written);

}  // namespace vantorix
