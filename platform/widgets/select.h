// The select: a trigger showing the selected choice and a drop-down list of
// the choices. Its state is an entity whose choices and selected position
// may be replaced between frames; confirming a choice emits `SelectConfirm`
// with its value. Keys are bindings of the context "Select":
// up/down `ui::SelectUp`/`ui::SelectDown`, enter `ui::Confirm`, escape
// `ui::Cancel`.
//
// A long list scrolls within 300 px and keeps the highlighted row in view.
//
// Element ids, for a select with id "s": "s" (the trigger), "s-menu" (the
// open list) and "s-item-<index>".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/scroll.h"
#include "platform/ui/window.h"

namespace widgets {

struct SelectItem {
    std::string value;
    std::string label;  // shown; the value when empty
    bool disabled = false;
};

struct SelectConfirm {
    std::string value;
    size_t index = 0;
};
// The list closed by Escape or a press outside it, without a choice.
struct SelectCancel {};

// Adds the bindings of the context "Select" to the app's keymap (once).
void register_select_bindings(ui::App& app);

class SelectState {
public:
    SelectState(ui::Context<SelectState>& cx, std::string id, std::vector<SelectItem> items = {},
                std::optional<size_t> selected = std::nullopt);

    const std::string& id() const { return id_; }
    const std::vector<SelectItem>& items() const { return items_; }
    std::optional<size_t> selected_index() const { return selected_; }
    // The selected choice's value ("" without one).
    std::string selected_value() const;
    bool is_open() const { return open_; }
    // The row the keys move over while open.
    std::optional<size_t> highlighted() const { return highlighted_; }
    const ui::FocusHandle& focus_handle() const { return focus_; }

    // Replaces the choices and the selected position (nullopt, or a position
    // past the end, selects nothing). An open list stays open.
    void set_items(std::vector<SelectItem> items, std::optional<size_t> selected, ui::Context<SelectState>& cx);
    void set_selected_index(std::optional<size_t> index, ui::Context<SelectState>& cx);
    // Selects the first choice with this value; false when there is none.
    bool set_selected_value(std::string_view value, ui::Context<SelectState>& cx);
    void set_placeholder(std::string text) { placeholder_ = std::move(text); }

    void open(ui::Context<SelectState>& cx);
    void close(ui::Context<SelectState>& cx);
    // Moves the highlight by one enabled row (opens a closed list).
    void select_up(ui::Context<SelectState>& cx);
    void select_down(ui::Context<SelectState>& cx);
    // Selects the highlighted row, emits `SelectConfirm` and closes; a closed
    // list opens instead.
    void confirm(ui::Context<SelectState>& cx);
    // Chooses row `index` (an enabled one) as a click on it does.
    void choose(size_t index, ui::Context<SelectState>& cx);
    // Closes without a choice (emits `SelectCancel`).
    void cancel(ui::Context<SelectState>& cx);

    ui::AnyElement render(ui::Window& window, ui::Context<SelectState>& cx);

private:
    std::optional<size_t> step(std::optional<size_t> from, int dir) const;
    bool enabled(size_t i) const { return i < items_.size() && !items_[i].disabled; }

    std::string id_;
    std::vector<SelectItem> items_;
    std::optional<size_t> selected_;
    std::optional<size_t> highlighted_;
    std::string placeholder_ = "Select…";
    bool open_ = false;
    ui::FocusHandle focus_;
    ui::ScrollHandle scroll_;  // the open list's
    std::optional<size_t> revealed_;  // the highlight last scrolled into view
};

}  // namespace widgets
