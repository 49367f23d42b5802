// The tree list: flattening, expansion kept by id, selection and rows.
#include "platform/widgets/tree.h"

#include <tuple>

#include "platform/ui/action.h"
#include "platform/ui/list.h"
#include "platform/widgets/theme.h"

namespace widgets {

namespace {

// Gathers ids at every depth, including items hidden under a collapsed parent. An id that occurs
// twice ends up in the set once.
void collect_ids(const std::vector<TreeItem>& items, std::unordered_set<std::string>& out) {
    for (const TreeItem& it : items) {
        out.insert(it.id);
        collect_ids(it.children, out);
    }
}

// Leaves are skipped because only an item with children can be open.
void collect_parents(const std::vector<TreeItem>& items, std::unordered_set<std::string>& out) {
    for (const TreeItem& it : items)
        if (!it.children.empty()) {
            out.insert(it.id);
            collect_parents(it.children, out);
        }
}

// Appends rows in pre-order, so an open item's first child is the very next row and its parent is
// the nearest earlier row one level up. expand_selected and collapse_selected rely on this order.
// With A > B > C and only A in `expanded`, the rows are A at depth 0 and B at depth 1.
void walk(const std::vector<TreeItem>& items, size_t depth, const std::unordered_set<std::string>& expanded,
          std::vector<TreeRow>& out) {
    for (const TreeItem& it : items) {
        // `expanded` may hold the id of an item without children, so the id alone does not make a
        // row open.
        const bool open = !it.children.empty() && expanded.count(it.id) != 0;
        out.push_back({it.id, it.label, it.icon, depth, !it.children.empty(), open});
        if (open) walk(it.children, depth + 1, expanded, out);
    }
}

}  // namespace

// Every TreeState constructor calls this, so it must be repeatable. An existing binding of
// tree::Expand, whoever added it, stands for the whole table and stops all five from being added.
void register_tree_bindings(ui::App& app) {
    ui::Keymap& km = app.keymap();
    for (const ui::KeyBinding& b : km.bindings())
        if (b.action.name() == "tree::Expand") return;
    const std::vector<std::tuple<std::string, ui::Action, std::optional<std::string>>> table = {
        {"up", ui::Action("ui::SelectUp"), "Tree"},
        {"down", ui::Action("ui::SelectDown"), "Tree"},
        {"right", ui::Action("tree::Expand"), "Tree"},
        {"left", ui::Action("tree::Collapse"), "Tree"},
        {"enter", ui::Action("ui::Confirm"), "Tree"},
    };
    (void)km.add_bindings(table);
}

TreeState::TreeState(ui::Context<TreeState>& cx, std::string id, std::vector<TreeItem> items)
    : id_(std::move(id)), focus_(cx.app().focus_handle()) {
    register_tree_bindings(cx.app());
    items_ = std::move(items);
    // An empty `before` set makes every id count as new, so each item's `expanded` flag is
    // honoured here. `known_` is filled only afterwards, ready for the next set_items.
    adopt_first_expansion(items_, {});
    collect_ids(items_, known_);
    flatten();
}

// Only adds to `expanded_`: a false flag never closes an item. Children are visited even under a
// closed parent, so their state is ready when it opens.
void TreeState::adopt_first_expansion(const std::vector<TreeItem>& items, const std::unordered_set<std::string>& before) {
    for (const TreeItem& it : items) {
        if (it.expanded && !before.count(it.id)) expanded_.insert(it.id);
        adopt_first_expansion(it.children, before);
    }
}

// Must run after each change to `items_` or `expanded_`. It invalidates references into `rows_`
// and row indices taken earlier.
void TreeState::flatten() {
    rows_.clear();
    walk(items_, 0, expanded_, rows_);
}

void TreeState::set_items(std::vector<TreeItem> items, ui::Context<TreeState>& cx) {
    items_ = std::move(items);
    std::unordered_set<std::string> ids;
    collect_ids(items_, ids);
    // Ids that are gone lose their expansion, so an id that returns in a later call starts again
    // from its item's flag.
    for (auto it = expanded_.begin(); it != expanded_.end();) it = ids.count(*it) ? std::next(it) : expanded_.erase(it);
    if (selected_ && !ids.count(*selected_)) selected_.reset();
    // `known_` must still hold the previous ids here; replacing it first would make no item look
    // new. If a and b were known and the new items are a and c, both flagged expanded, c opens
    // while a keeps the state it had.
    adopt_first_expansion(items_, known_);
    known_ = std::move(ids);
    flatten();
    cx.notify();
}

// Callers may pass an id that lives inside `rows_`, so `id` must not be used after flatten()
// clears that vector. Closing an item leaves its descendants' ids in `expanded_`, so reopening it
// brings back their open state.
void TreeState::set_expanded(const std::string& id, bool expanded, ui::Context<TreeState>& cx) {
    if (expanded) expanded_.insert(id);
    else expanded_.erase(id);
    flatten();
    cx.notify();
}

void TreeState::expand_all(ui::Context<TreeState>& cx) {
    collect_parents(items_, expanded_);
    flatten();
    cx.notify();
}

std::optional<size_t> TreeState::selected_index() const {
    if (!selected_) return std::nullopt;
    // Only visible rows are searched; if two share the id, the first one wins.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == *selected_) return i;
    return std::nullopt;
}

// The id is not checked against the items: an unknown or hidden one is stored, and
// selected_index() then finds nothing.
void TreeState::select(std::optional<std::string> id, ui::Context<TreeState>& cx) {
    selected_ = std::move(id);
    cx.notify();
}

void TreeState::move_selection(int delta, ui::Context<TreeState>& cx) {
    if (rows_.empty()) return;
    const std::optional<size_t> cur = selected_index();
    // Signed arithmetic lets -1 from row 0 go below zero before the clamp. With 5 rows, +1 from
    // row 4 gives 5, clamped back to 4. A selection hidden under a closed parent counts as none
    // and restarts at row 0.
    long i = cur ? static_cast<long>(*cur) + delta : 0;
    i = std::clamp(i, 0L, static_cast<long>(rows_.size()) - 1);
    select(rows_[static_cast<size_t>(i)].id, cx);
}

void TreeState::expand_selected(ui::Context<TreeState>& cx) {
    const std::optional<size_t> cur = selected_index();
    if (!cur) return;
    const TreeRow& r = rows_[*cur];
    if (!r.has_children) return;
    // The first press opens the row; a second press, now on an open row, steps to its first child,
    // which is the next row.
    if (!r.expanded) set_expanded(r.id, true, cx);
    else if (*cur + 1 < rows_.size()) select(rows_[*cur + 1].id, cx);
}

void TreeState::collapse_selected(ui::Context<TreeState>& cx) {
    const std::optional<size_t> cur = selected_index();
    if (!cur) return;
    const TreeRow& r = rows_[*cur];
    if (r.expanded) return set_expanded(r.id, false, cx);
    // Walks upwards from the row just above. With depths 0, 1, 2, 2 and the last row selected, row
    // 2 is passed over and row 1 is selected. A root at depth 0 matches nothing, so the selection
    // stays.
    for (size_t i = *cur; i-- > 0;)
        if (rows_[i].depth + 1 == r.depth) return select(rows_[i].id, cx);
}

ui::AnyElement TreeState::render(ui::Window& window, ui::Context<TreeState>& cx) {
    (void)window;
    ui::WeakEntity<TreeState> self = cx.weak_entity();
    // Adapts a handler on the state to an action listener. The handler only fills `cb` and
    // `click`; the callback is called after update() has returned, so it works on copies and may
    // change the tree's rows or its own registration.
    auto on = [self](auto f) {
        return [self, f](const ui::Action&, ui::Window& w, ui::App& app) {
            std::function<void(const TreeClick&, ui::Window&, ui::App&)> cb;
            std::optional<TreeClick> click;
            self.update(app, [&](TreeState& s, ui::Context<TreeState>& cx) { f(s, cx, cb, click); });
            if (cb && click) cb(*click, w, app);
        };
    };
    using Cb = std::function<void(const TreeClick&, ui::Window&, ui::App&)>;
    ui::Div list = ui::div()
                       .id(id_)
                       .flex_col()
                       .w_full()
                       .key_context("Tree")
                       .track_focus(focus_)
                       .on_action("ui::SelectUp", on([](TreeState& s, ui::Context<TreeState>& cx, Cb&, std::optional<TreeClick>&) { s.move_selection(-1, cx); }))
                       .on_action("ui::SelectDown", on([](TreeState& s, ui::Context<TreeState>& cx, Cb&, std::optional<TreeClick>&) { s.move_selection(1, cx); }))
                       .on_action("tree::Expand", on([](TreeState& s, ui::Context<TreeState>& cx, Cb&, std::optional<TreeClick>&) { s.expand_selected(cx); }))
                       .on_action("tree::Collapse", on([](TreeState& s, ui::Context<TreeState>& cx, Cb&, std::optional<TreeClick>&) { s.collapse_selected(cx); }))
                       .on_action("ui::Confirm", on([](TreeState& s, ui::Context<TreeState>&, Cb& cb, std::optional<TreeClick>& click) {
                           const std::optional<size_t> cur = s.selected_index();
                           if (!cur) return;
                           // The count of 1 makes enter look like a single click; it does not
                           // toggle the row.
                           click = TreeClick{s.rows_[*cur], *cur, 1};
                           cb = s.on_click_;
                       }));
    const std::optional<size_t> sel = selected_index();
    // Only the rows in view are built.
    ui::UniformList rows = ui::uniform_list(
        rows_.size(), [self, sel](size_t first, size_t last, ui::Window& w, ui::App& app) {
            std::vector<ui::AnyElement> out;
            const std::optional<ui::Entity<TreeState>> strong = self.upgrade();
            if (!strong) return out;
            const TreeState& s = strong->read();
            // The row count and `sel` were captured at render time, so the current size is checked
            // again before indexing.
            for (size_t i = first; i < last && i < s.rows_.size(); ++i) out.push_back(s.render_row(i, sel, self, w, app));
            return out;
        });
    rows.size_full().track_scroll(scroll_);
    list.size_full().child(std::move(rows));
    return std::move(list).into_any();
}

ui::AnyElement TreeState::render_row(size_t i, std::optional<size_t> sel, const ui::WeakEntity<TreeState>& self,
                                     ui::Window& window, ui::App& app) const {
    const ThemeColors& c = theme(app).colors;
    const TreeRow& r = rows_[i];
    // A row without children still gets the 16 px box with empty text, which keeps labels of one
    // depth aligned.
    ui::Div toggle = ui::div()
                         .id(ui::ElementId(id_ + "-toggle-", i))
                         .flex_none()
                         .w(ui::px(16))
                         .text_color(c.muted_foreground)
                         .child(ui::text(r.has_children ? (r.expanded ? "▾" : "▸") : ""));
    if (r.has_children)
        toggle.on_mouse_down(ui::MouseButton::Left, [self, id = r.id](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
            self.update(app, [&](TreeState& s, ui::Context<TreeState>& cx) { s.toggle(id, cx); });
            // Keeps the press from reaching the row's own listener, so the triangle toggles
            // without selecting, focusing or reporting a click.
            w.stop_propagation();
        });
    ui::Div row = ui::div()
                      .id(ui::ElementId(id_ + "-row-", i))
                      .flex_row()
                      .items_center()
                      .h(ui::px(kTreeRowHeight))
                      .pr(ui::px(6))
                      .whitespace_nowrap();
    // An empty `sel` equals no index. The selected row gets no hover style, so its colour stays
    // put under the pointer.
    if (sel == i) row.bg(c.list_active);
    else row.hover([h = c.list_hover](ui::StyleRefiner& s) { s.bg(h); });
    row.on_mouse_down(ui::MouseButton::Left, [self, i, focus = focus_](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
        w.focus(focus);
        std::function<void(const TreeClick&, ui::Window&, ui::App&)> f;
        std::optional<TreeClick> click;
        self.update(app, [&](TreeState& s, ui::Context<TreeState>& cx) {
            if (i >= s.rows_.size()) return;
            // Copied because toggle() rebuilds `rows_`. The reported row therefore shows the
            // expansion from before a double click.
            const TreeRow row = s.rows_[i];
            s.select(row.id, cx);
            // Exactly 2, so a third quick press does not toggle again. The callback still runs for
            // every press, with its count.
            if (e.click_count == 2 && row.has_children) s.toggle(row.id, cx);
            click = TreeClick{row, i, e.click_count};
            f = s.on_click_;
        });
        w.stop_propagation();
        if (f && click) f(*click, w, app);
    });
    // A custom renderer gets the row before gap and indentation are applied, so it has to indent
    // by `r.depth` itself.
    if (row_renderer_) {
        row_renderer_(i, r, row, std::move(toggle).into_any(), window, app);
        return std::move(row).into_any();
    }
    // Each level indents by 14 px after a 6 px margin: depth 2 starts at 34 px.
    row.gap(ui::px(4)).pl(ui::px(6 + 14.0f * static_cast<float>(r.depth))).child(std::move(toggle));
    if (!r.icon.empty()) row.child(ui::svg().path(r.icon).size(ui::px(14)).flex_none());
    // The zero minimum width lets the label shrink below its text width, so a long one is
    // truncated.
    row.child(ui::div().flex_1().min_w_0().truncate().child(ui::text(r.label)));
    return std::move(row).into_any();
}

}  // namespace widgets
