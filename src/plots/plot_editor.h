// The plot editor's state in a window (`VantorApp::plot_editor`): the plot
// being edited, the texts waiting for the source editor, the builder form
// with its undo ring and form caches, the range pick a builder field waits
// for, and the sheet and column catalogue the plot language service offers.
// The operations are VantorApp's (plot_editor.cpp).
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ui/app.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/text_input.h"
#include "platform/ui/executor.h"
#include "plotdsl/parse/plot_state.h"
#include "src/plots/plot_lsp_provider.h"

namespace vantorix {

class VantorApp;

// A sheet tab's name and its data set's column names, for completions.
struct SheetColumns {
    std::string sheet;
    std::vector<std::string> columns;
    friend bool operator==(const SheetColumns&, const SheetColumns&) = default;
};
using SheetColumnCatalogue = std::vector<SheetColumns>;

// The layer index of a builder field outside the layers (the appearance
// fields such as "appearance.x_label"): the plot's field address.
inline constexpr size_t kAppearanceFieldLayer = static_cast<size_t>(-1);
// A title keystroke reaches the plot once typing pauses this long.
inline constexpr std::chrono::milliseconds kTitleCommitDelay{300};

// The builder field a range pick fills: its dotted key ("aes.x",
// "params.bins") and layer index.
struct PickTarget {
    std::string key;
    size_t layer = 0;
    friend bool operator==(const PickTarget&, const PickTarget&) = default;
};

struct PlotEditor {
    // At most this many earlier builder states are kept.
    static constexpr size_t kUndoLimit = 50;

    // (pane index, plot id); none before the editor is first opened, and
    // kept when the panel closes.
    std::optional<std::pair<size_t, uint64_t>> active_plot;
    // Taken by the panel into its source editor at its next render; stands
    // in for the source editor while that does not exist.
    std::optional<std::string> pending_source;
    // A second text for the source editor, queued by the sheet-change
    // observer (live axis labels); cleared when a plot is opened.
    std::optional<std::string> queued_source;
    // The builder form re-reads its fields from `builder` at its next render.
    bool form_reload = false;
    // The error of the edited plot's render after the last commit.
    std::optional<std::string> render_error;
    plotdsl::PlotState builder;
    // The diagnostics of reading `builder` from the plot text, joined by "; ".
    std::optional<std::string> parse_note;
    // Earlier builder states as plot text, oldest first.
    std::deque<std::string> undo_ring;
    // The Source tab's editor, created by the panel with the plot language
    // providers, and its change subscription (on_plot_source_change).
    std::optional<ui::Entity<widgets::CodeInput>> source_input;
    ui::Subscription source_events;
    // Set just before builder-generated text is loaded into the source
    // editor; the change it causes refreshes the decorations only.
    bool suppress_source_event = false;

    // The form caches: field inputs and values kept between renders, three
    // optional inputs (title, x label, y label) and the mark choices.
    struct FormCaches {
        std::unordered_map<std::string, ui::Entity<widgets::TextInput>> field_inputs;
        std::unordered_map<std::string, std::string> field_values;
        std::unordered_map<std::string, bool> expanded_sections;
        std::optional<std::vector<std::string>> mark_choices;
    } form;
    std::optional<ui::Entity<widgets::TextInput>> title_input;
    std::optional<ui::Entity<widgets::TextInput>> x_label_input;
    std::optional<ui::Entity<widgets::TextInput>> y_label_input;

    // The range pick: the field it fills, the picker's text field and the
    // text that field starts from (taken at its next render), the picker's
    // state (0: closed) and its top-left corner in the window.
    std::optional<PickTarget> pick_target;
    std::optional<ui::Entity<widgets::TextInput>> range_picker_input;
    std::optional<std::string> pick_pending_text;
    uint32_t range_picker_state = 0;
    float range_picker_x = 300;
    float range_picker_y = 220;

    // Raised by chart insertion: the builder's scroll area goes to its
    // bottom at its next layout; the panel clears it.
    bool scroll_builder_to_bottom = false;

    // The state the source editor's language providers share with the
    // change handling: the last read, its text, the decorations and the
    // workbook's sheets and columns.
    PlotLspHandle lsp = std::make_shared<PlotLspState>();

    // Recompiles the Papers that embed the named sheet after a commit; the
    // Paper refresh fills it, and without it no Paper follows.
    std::function<void(VantorApp&, const std::string& sheet_name, ui::Context<VantorApp>&)> refresh_papers;

    // Title edits so far; the pending commit acts only while it is still
    // the newest one's.
    uint64_t builder_edit_generation = 0;
    // The pending commit of the last title edit; replacing it cancels the
    // one before.
    std::optional<ui::Task<void>> builder_commit_task;

    // Records the builder state before a builder edit changes it; the 51st
    // entry drops the oldest.
    void push_undo();
};

// The source editor's change: the text is read again (tolerantly, at the
// cursor), its diagnostics, colour marks, hints and layer folds go to the
// editor, and unless builder-generated text caused it, the text is
// committed to the plot and the builder state rebuilt from it. While the
// text does not parse the builder keeps its last state and `parse_note`
// says why; layers keep their expanded and visible flags by (mark, number).
void on_plot_source_change(VantorApp& app, ui::Context<VantorApp>& cx);

// Loads builder-generated text into the source editor (or into
// `pending_source` while there is none) without rebuilding the builder.
void load_builder_source(VantorApp& app, std::string text, ui::Context<VantorApp>& cx);

// The builder form's switch: its new state written into the field as
// "true" or "false", then a redraw.
void builder_switch_clicked(VantorApp& app, size_t layer, const std::string& key, bool on,
                            ui::Context<VantorApp>& cx);
// The builder form's button group: the choice at the first selected
// position written into the field, then a redraw; nothing for an empty
// selection or a position past the choices.
void builder_button_clicked(VantorApp& app, size_t layer, const std::string& key,
                            const std::vector<std::string>& choices, const std::vector<size_t>& selected,
                            ui::Context<VantorApp>& cx);

}  // namespace vantorix
