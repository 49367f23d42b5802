// The window's macros: the project's script and the functions it declares,
// the macro runner with the run the macro panel follows (its message
// channel, the pump task, the output lines and a pending question), and the
// JavaScript formula worker that the sheets' formulas call.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "code-editor/code_editor.h"
#include "javascript/macros/api_docs.h"
#include "javascript/macros/discovery.h"
#include "javascript/macros/engine.h"
#include "javascript/worker.h"
#include "platform/core/channel.h"
#include "platform/ui/app.h"
#include "platform/ui/list.h"
#include "datatable/editing/signature_help.h"
#include "platform/widgets/code_input.h"

namespace vantorix {

// A question of the running macro, answered by the macro panel: OK sends an
// empty text, Cancel no text.
struct MacroQuestion {
    std::string prompt;
    platform::ReplySender<std::optional<std::string>> reply;
};

struct MacroState {
    // The text of the project's macros.js, held once for the whole window.
    std::string source;
    // discover(source), replaced whole whenever the source may have changed.
    std::vector<javascript::macros::MacroFunction> discovered;
    std::unique_ptr<javascript::macros::MacroRunner> runner;

    // The run the panel follows: its messages, the running flag, the
    // panel's OUTPUT lines and the task that applies the messages.
    std::optional<javascript::OpReceiver> ops_rx;
    bool running = false;
    std::vector<std::string> output;
    std::optional<MacroQuestion> question;
    ui::Task<void> pump_task;
    // One pass of the pump every period, about one frame.
    std::chrono::milliseconds pump_period{16};
    // The tab id of the sheet the window last drew as its active tab. Run
    // is pressed in the Macros tab, so while that tab is active a script's
    // "active sheet" is this one.
    std::optional<uint64_t> last_active_sheet_tab;

    // The functions as the sheets' formula completion offers them: one
    // shared list, handed to every open sheet at each publication.
    std::shared_ptr<const std::vector<datatable::MacroFunctionDoc>> published;

    // The sheets and their columns that the script editor's completion
    // offers, replaced whole whenever a Macros tab is made.
    std::shared_ptr<javascript::macros::SharedCatalogue> catalogue =
        std::make_shared<javascript::macros::SharedCatalogue>();

    // The script editor over the source, made when the first Macros tab
    // opens and shown by every Macros tab, so no tab's copy of the script
    // can overwrite another's; its edits become the source. The editor
    // carries the vim layer; `script_input` is its text input. Its font
    // size, vim keys and monospace family are the settings at the moment it
    // was made.
    std::optional<ui::Entity<code_editor::CodeEditor>> script_editor;
    ui::Subscription script_editor_events;
    std::optional<ui::Entity<widgets::CodeInput>> script_input;
    std::string script_font_family = "Source Code Pro";
    ui::Subscription script_events;
    // The OUTPUT lines as a virtual list, so that a run that logged
    // millions of lines draws only those in view; it follows the end while
    // the end was shown. `output_followed` is the number of lines the last
    // frame listed.
    mutable std::optional<ui::ListState> output_list;
    mutable size_t output_followed = 0;

    // Present while a script is loaded for formulas; every sheet's
    // JsFormulaHost shares it.
    std::shared_ptr<javascript::worker::FormulaWorker> formula_worker;
    // How long loading a script may keep the UI thread waiting.
    std::chrono::milliseconds load_wait{5000};
    // Why the last load of a non-blank script failed (the worker's error
    // text); none after a load that succeeded or a blank script. While set
    // no worker runs, and formulas do not know the script's functions.
    std::optional<std::string> formula_load_error;

    MacroState() = default;
    MacroState(MacroState&&) = default;
    MacroState& operator=(MacroState&&) = default;
    // Stops a present formula worker before its reference goes.
    ~MacroState();
};

// Why formulas cannot call the script's functions, after the message
// "Load macros for formulas: …": the worker's error, with a hint for a
// top-level vantor call; none while the script is loaded or blank.
std::optional<std::string> formula_load_error_detail(const MacroState& m);

}  // namespace vantorix
