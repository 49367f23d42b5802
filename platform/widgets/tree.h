// The tree list: items with ids and children, shown as flattened visible
// rows (a collapsed item hides its descendants). Expansion and the selected
// row are kept by item id, so a rebuild of the items keeps them for the ids
// that survive. A click on a row selects it and runs the click callback; a
// click on its disclosure triangle, or a double click, toggles it.
//
// Keys, in the context "Tree" while the tree has focus (a click gives it):
// up/down (`ui::SelectUp`, `ui::SelectDown`) move the selection over the
// visible rows, right (`tree::Expand`) and left (`tree::Collapse`) open and
// close the selected row (left on a closed row selects its parent), enter
// (`ui::Confirm`) reports the selected row as a click.
//
// Element ids, for a tree "t": "t", "t-row-<index>", "t-toggle-<index>".
//
// Only the rows in view are built (all rows are 24 px high), so a tree of
// thousands of rows costs a frame no more than the rows that show. A
// program may draw a row's content itself (`set_row_renderer`): it gets the
// row element, with the selection, hover, click and id already on it, and
// the disclosure triangle to place; it adds the children and any further
// listeners (right presses, drag sources, drop targets).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/scroll.h"
#include "platform/ui/window.h"

namespace widgets {

struct TreeItem {
    std::string id;
    std::string label;
    std::vector<TreeItem> children;
    std::string icon;  // asset path, optional
    // Whether the item starts expanded the first time its id is shown; an
    // id the tree showed before keeps the expansion it had.
    bool expanded = false;
};

struct TreeRow {
    std::string id;
    std::string label;
    std::string icon;
    size_t depth = 0;
    bool has_children = false;
    bool expanded = false;
};

// Adds the bindings of the context "Tree" to the app's keymap (once).
void register_tree_bindings(ui::App& app);

struct TreeClick {
    TreeRow row;
    size_t index = 0;
    int click_count = 1;
};

// Fills a row: the row's element (id, height, selection and click already
// set) and its disclosure triangle (empty for a row without children).
using TreeRowRenderer =
    std::function<void(size_t index, const TreeRow& row, ui::Div& element, ui::AnyElement toggle, ui::Window&, ui::App&)>;

inline constexpr float kTreeRowHeight = 24;

class TreeState {
public:
    TreeState(ui::Context<TreeState>& cx, std::string id, std::vector<TreeItem> items = {});

    // Replaces the items; expansion and selection stay for the ids that
    // are still there and are forgotten for the others.
    void set_items(std::vector<TreeItem> items, ui::Context<TreeState>& cx);
    const std::vector<TreeRow>& rows() const { return rows_; }
    bool is_expanded(const std::string& id) const { return expanded_.count(id) != 0; }
    void set_expanded(const std::string& id, bool expanded, ui::Context<TreeState>& cx);
    void toggle(const std::string& id, ui::Context<TreeState>& cx) { set_expanded(id, !is_expanded(id), cx); }
    void expand_all(ui::Context<TreeState>& cx);
    // The selected row's position among the visible rows (nullopt when none
    // is selected or it is hidden under a collapsed parent).
    std::optional<size_t> selected_index() const;
    const std::optional<std::string>& selected_id() const { return selected_; }
    void select(std::optional<std::string> id, ui::Context<TreeState>& cx);
    // Moves the selection by `delta` visible rows (the first row when none
    // is selected).
    void move_selection(int delta, ui::Context<TreeState>& cx);
    // Right and left on the selected row.
    void expand_selected(ui::Context<TreeState>& cx);
    void collapse_selected(ui::Context<TreeState>& cx);
    const ui::FocusHandle& focus_handle() const { return focus_; }
    void on_click(std::function<void(const TreeClick&, ui::Window&, ui::App&)> f) { on_click_ = std::move(f); }
    // Replaces the default row content (icon and label); none restores it.
    void set_row_renderer(TreeRowRenderer f) { row_renderer_ = std::move(f); }
    // The scroll position of the rows, kept across frames.
    const ui::ScrollHandle& scroll_handle() const { return scroll_; }

    ui::AnyElement render(ui::Window& window, ui::Context<TreeState>& cx);

private:
    void flatten();
    // Takes the first expansion of every item whose id is new to the tree.
    void adopt_first_expansion(const std::vector<TreeItem>& items, const std::unordered_set<std::string>& before);
    ui::AnyElement render_row(size_t i, std::optional<size_t> selected, const ui::WeakEntity<TreeState>& self,
                              ui::Window& window, ui::App& app) const;

    std::string id_;
    std::vector<TreeItem> items_;
    std::vector<TreeRow> rows_;
    std::unordered_set<std::string> expanded_;
    std::optional<std::string> selected_;
    std::function<void(const TreeClick&, ui::Window&, ui::App&)> on_click_;
    TreeRowRenderer row_renderer_;
    ui::FocusHandle focus_;
    ui::ScrollHandle scroll_;
    // The ids of the current items.
    std::unordered_set<std::string> known_;
};

}  // namespace widgets
