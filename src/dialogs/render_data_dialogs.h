// The overlay dialogs of opening data files: the CSV import dialog "Import
// CSV" ("Tab Name", the four delimiters, "First row is header", "Skip
// rows", "csv-cancel", "csv-load") and the in-window path prompt
// ("open-path-input", "open-path-ok") that Ctrl+O shows when the desktop
// has no file dialog.
#pragma once

#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace vantorix {

class VantorApp;

ui::AnyElement render_csv_import_modal(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);
ui::AnyElement render_open_path_prompt(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
