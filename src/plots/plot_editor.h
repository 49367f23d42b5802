// The plot editor's state in a window (`VantorApp::plot_editor`): the plot
// being edited, the texts waiting for the source editor, the builder form
// with its undo ring and form caches, the range pick a builder field waits
// for, and the sheet and column catalogue the plot language service offers.
// The operations are VantorApp's (plot_editor.cpp).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "code-editor/vim.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/scroll.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "platform/ui/executor.h"
#include "plotdsl/parse/plot_state.h"
#include "src/plots/plot_lsp_provider.h"

namespace vantorix {

class VantorApp;
// The builder's free-text field widget (a colour-or-range input); it lives
// in the bars room, which makes it through `PlotEditor::builder_input`.
class ColorOrRangeInput;

// A builder field's address: its `layer_idx` and full dotted key.
struct FieldAddress {
    uint64_t layer = 0;
    std::string key;
    friend auto operator<=>(const FieldAddress&, const FieldAddress&) = default;
};

// A builder text field kept between renders, with its subscriptions (text
// changes, Enter, range-pick requests).
struct BuilderInput {
    ui::Entity<ColorOrRangeInput> input;
    ui::Subscription text_events;
    ui::Subscription enter_events;
    ui::Subscription pick_events;
};

// A builder dropdown kept between renders: the effective value it was built
// for and its selection state with the confirm subscription.
struct BuilderSelect {
    std::string value;
    ui::Entity<widgets::SelectState> state;
    ui::Subscription confirm;
};

// One picker of the builder form (plot theme, map region, projection): its
// select, the (value, label) options it was built with and its confirm.
struct BuilderPicker {
    ui::Entity<widgets::SelectState> state;
    std::vector<std::pair<std::string, std::string>> options;
    ui::Subscription confirm;
};

// What the builder form asks of a free-text field's widget.
struct BuilderInputRequest {
    uint64_t layer = 0;
    std::string key;
    // The field's text, used when the input is made.
    std::string value;
    bool color_mode = false;
    bool range_mode = false;
    // Shown while the field is empty; used when the input is made.
    std::string placeholder;
    // A numeric parameter's steps (min, max, step).
    std::optional<std::array<double, 3>> numeric_range;
    // The field is the one a range pick is filling right now.
    bool picking = false;
};
using BuilderInputMaker =
    std::function<ui::AnyElement(VantorApp&, const BuilderInputRequest&, ui::Window&, ui::Context<VantorApp>&)>;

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

// A plot's context menu: the pane of its sheet, the plot and the press's
// window position, px.
struct PlotContextMenu {
    size_t pane = 0;
    uint64_t plot_id = 0;
    float x = 0, y = 0;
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
    // The Source editor's vim emulation, fed by `route_plot_vim_key` while
    // the code editors' vim setting is on. `vim_insert_before_frame`: Insert
    // mode began after the window's last frame, whose key context for the
    // editor still takes no text.
    code_editor::VimState plot_vim;
    bool vim_insert_before_frame = false;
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
    // The range picker's move by its title bar: the pointer's offset from
    // the picker's top-left corner at the press; none while not moving.
    std::optional<ui::Point> range_picker_grab;
    // Enter in the picker's text field confirms; made with the field.
    ui::Subscription range_picker_enter;
    // The active sheet's selection as range text when the pick opened or
    // last proposed it: a sheet change that leaves the selection as it was
    // proposes nothing, so typed text stays.
    std::optional<std::string> pick_last_selection;

    // The Export Chart dialog: the plot it exports while open, its card's
    // top-left corner (kept between openings; centred at the first), and
    // the pointer's offset from that corner while its title bar is held.
    std::optional<uint64_t> chart_export_plot;
    std::optional<ui::Point> chart_export_pos;
    std::optional<ui::Point> chart_export_drag;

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

    // ---- the panel (render_plot_form_editor.h)
    // 0 Builder, 1 Source; kept while the panel is closed.
    uint8_t plot_editor_mode = 0;
    // The MARKS area's height in Builder mode, px.
    float marks_height = 240;
    // A drag of the panel's left edge (its anchor is VantorApp's
    // `plot_editor_drag`) or of the MARKS divider is in progress; the
    // divider's anchor is (pointer y, `marks_height`) at the press.
    bool plot_editor_resizing = false;
    bool marks_resizing = false;
    std::optional<std::pair<float, float>> marks_drag;
    // The window's viewport height at the last render, which bounds the
    // MARKS area (0.6 of it, at most 500 px).
    float viewport_height = 800;
    // Builder text a picker regenerated; the next render loads it into the
    // source editor without reading it back.
    std::optional<std::string> pending_builder_source;
    ui::ScrollHandle builder_scroll;
    ui::ScrollHandle marks_scroll;
    // The panel of a figure that receives new marks.
    std::optional<size_t> active_subplot;
    // The builder's pickers, made lazily by the panel and dropped by their
    // confirms so that the next render shows the new choice.
    std::optional<BuilderPicker> plot_theme_select;
    std::optional<BuilderPicker> region_select;
    std::optional<BuilderPicker> projection_select;
    // The builder's field widgets by address: the free-text inputs, their
    // text states (whose texts a `form_reload` brings in step with the
    // builder) and the dropdowns. Moving or deleting a layer empties the
    // first two, so a field never keeps the text of a layer that moved away.
    std::map<FieldAddress, BuilderInput> builder_inputs;
    std::map<FieldAddress, ui::WeakEntity<widgets::TextInput>> builder_input_states;
    std::map<FieldAddress, BuilderSelect> builder_selects;
    // The builder field whose typed text was last refused (a numeric
    // parameter given a text that is not a number) and the note saying so,
    // which the panel shows with the warnings until that field takes a
    // value or the fields are made anew.
    std::optional<std::pair<FieldAddress, std::string>> field_note;
    // Makes a free-text field's widget; installed by the window (the bars
    // room). Without it a field shows its text only.
    BuilderInputMaker builder_input;
    // A plot's context menu, written by the change observer and drawn and
    // cleared or answered by the overlay layer; none while closed.
    std::optional<PlotContextMenu> plot_context_menu;

    // Records the builder state before a builder edit changes it; the 51st
    // entry drops the oldest.
    void push_undo();
    // Drops every builder text field, so the next render makes them anew
    // from the builder's values.
    void drop_builder_inputs();
    // Called before builder text replaces the Source editor's text. While
    // that text does not read, the builder holds an older state and the
    // text exists nowhere else: it becomes an undo step, so Undo brings the
    // typing back, and its parse error goes with it.
    void keep_unread_source();
};

// The plot's error (a parse error or the last render's) and its warnings
// (a refused field edit's note, then the notes of reading the builder), as
// the panel shows them.
std::optional<std::string> plot_error(const PlotEditor& e);
std::optional<std::string> plot_warnings(const PlotEditor& e);

// ---- the panel's handlers (plot_editor_handlers.cpp); each ends with a
// re-render.
// A mark card's click: one undo step, then a layer of `mark` (scale marks
// with "type" = "continuous") appended to the active panel of a figure (or
// panel 0; nothing for a panel that does not exist), or to the plot, which
// then gains the missing "scale_x" and "scale_y" (collapsed) unless the new
// layer is one; map marks give a plot or panel without map settings
// ("world", "auto"); the text regenerated and the builder scrolled to its end.
void add_mark_layer(VantorApp& app, const std::string& mark, ui::Context<VantorApp>& cx);
// A layer card's header buttons, for top-level layer i.
void toggle_layer(VantorApp& app, size_t i, ui::Context<VantorApp>& cx);
void move_layer_up(VantorApp& app, size_t i, ui::Context<VantorApp>& cx);
void move_layer_down(VantorApp& app, size_t i, ui::Context<VantorApp>& cx);
void toggle_layer_visibility(VantorApp& app, size_t i, ui::Context<VantorApp>& cx);
void delete_layer(VantorApp& app, size_t i, ui::Context<VantorApp>& cx);
void toggle_layer_header(VantorApp& app, size_t i, ui::Context<VantorApp>& cx);
void set_scale_label_format(VantorApp& app, size_t i, const std::string& format, ui::Context<VantorApp>& cx);
// The builder form's section buttons (plot_form_handlers.cpp). An added
// secondary y axis (one undo step) gets the next free number from 2 and
// starts collapsed; a column choice sets a figure's column count (no undo
// step); the conversion (one undo step) moves the plot's layers, titles
// and map settings into the first of two panels, laid out in two columns
// with no gap; an added panel (one undo step) becomes the active one.
void add_secondary_axis(VantorApp& app, ui::Context<VantorApp>& cx);
void set_layout_columns(VantorApp& app, uint32_t columns, ui::Context<VantorApp>& cx);
void convert_to_panels(VantorApp& app, ui::Context<VantorApp>& cx);
void add_panel(VantorApp& app, ui::Context<VantorApp>& cx);
// A secondary axis row's buttons: collapse and visibility by the row's
// position (ignored once the list no longer has it; collapsing leaves the
// text alone), deletion by the axis number with one undo step, moving the
// plot-level layers drawn against it to the primary axis.
void toggle_axis_expanded(VantorApp& app, size_t position, ui::Context<VantorApp>& cx);
void toggle_axis_hidden(VantorApp& app, size_t position, ui::Context<VantorApp>& cx);
void delete_secondary_axis(VantorApp& app, uint32_t axis, ui::Context<VantorApp>& cx);
// The pickers' confirms, given the confirmed label: one that matches no
// option changes nothing. Region resets the projection to "auto".
void confirm_plot_theme(VantorApp& app, const std::string& label, ui::Context<VantorApp>& cx);
void confirm_plot_region(VantorApp& app, const std::string& label, ui::Context<VantorApp>& cx);
void confirm_plot_projection(VantorApp& app, const std::string& label, ui::Context<VantorApp>& cx);
// A builder text field's change or Enter: the text written when it differs
// from the field's value, Enter recording an undo step first. A numeric
// parameter's text that is not a number, or a colour parameter's text that
// names no colour, is refused: nothing is written, the text stays in the
// field and `field_note` says, after the field's name, why.
void on_builder_input_event(VantorApp& app, uint64_t layer, const std::string& key, const std::string& text,
                            bool enter, ui::Context<VantorApp>& cx);
// A dropdown's confirmed choice written into its field; the dropdown is
// rebuilt at the next render.
void on_builder_select_confirm(VantorApp& app, uint64_t layer, const std::string& key, const std::string& choice,
                               ui::Context<VantorApp>& cx);

// A key pressed in a code input whose vim emulation is on, seen before the
// input: `vim` takes it first (a key it uses goes no further), the input's
// cursor follows the mode, and a search step or command line request it
// queued runs on that input through the find machinery.
void route_code_input_vim_key(VantorApp& app, code_editor::VimState& vim, bool& insert_before_frame,
                              const ui::Entity<widgets::CodeInput>& input, const ui::KeyDownEvent& ev,
                              ui::Window& window, ui::Context<VantorApp>& cx);
// A render's vim switch for a code input: its Normal-mode cursor on with the
// setting while `vim` is not in Insert mode; with the setting off, `vim`
// starts over.
void sync_code_input_vim(code_editor::VimState& vim, bool& insert_before_frame,
                         const ui::Entity<widgets::CodeInput>& input, bool vim_setting, ui::App& app);

// A key pressed inside the Source editor while the vim setting is on, seen
// before the editor: the vim emulation takes it first (a key it uses goes
// no further), the editor's Normal-mode cursor follows Insert mode, and
// the emulation's search steps and command lines (search, substitute, line
// jumps, clearing highlights, save) run through the find machinery on the
// Source editor.
void route_plot_vim_key(VantorApp& app, const ui::KeyDownEvent& ev, ui::Window& window, ui::Context<VantorApp>& cx);

// The range picker's Cancel, its close button and Escape: the picker
// closes, every sheet leaves pick mode, nothing is written.
void cancel_range_pick(VantorApp& app, ui::Context<VantorApp>& cx);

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
