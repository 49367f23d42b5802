// The tree list: flattening, expansion kept by id, selection and rows.
#include "platform/widgets/tree.h"

#include "platform/widgets/theme.h"

namespace widgets {

namespace {

void collect_ids(const std::vector<TreeItem>& items, std::unordered_set<std::string>& out) {
    for (const TreeItem& it : items) {
        out.insert(it.id);
        collect_ids(it.children, out);
    }
}

void collect_parents(const std::vector<TreeItem>& items, std::unordered_set<std::string>& out) {
    for (const TreeItem& it : items)
        if (!it.children.empty()) {
            out.insert(it.id);
            collect_parents(it.children, out);
        }
}

void walk(const std::vector<TreeItem>& items, size_t depth, const std::unordered_set<std::string>& expanded,
          std::vector<TreeRow>& out) {
    for (const TreeItem& it : items) {
        const bool open = !it.children.empty() && expanded.count(it.id) != 0;
        out.push_back({it.id, it.label, it.icon, depth, !it.children.empty(), open});
        if (open) walk(it.children, depth + 1, expanded, out);
    }
}

}  // namespace

TreeState::TreeState(ui::Context<TreeState>& cx, std::string id, std::vector<TreeItem> items) : id_(std::move(id)) {
    (void)cx;
    items_ = std::move(items);
    flatten();
}

void TreeState::flatten() {
    rows_.clear();
    walk(items_, 0, expanded_, rows_);
}

void TreeState::set_items(std::vector<TreeItem> items, ui::Context<TreeState>& cx) {
    items_ = std::move(items);
    std::unordered_set<std::string> ids;
    collect_ids(items_, ids);
    for (auto it = expanded_.begin(); it != expanded_.end();) it = ids.count(*it) ? std::next(it) : expanded_.erase(it);
    if (selected_ && !ids.count(*selected_)) selected_.reset();
    flatten();
    cx.notify();
}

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
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == *selected_) return i;
    return std::nullopt;
}

void TreeState::select(std::optional<std::string> id, ui::Context<TreeState>& cx) {
    selected_ = std::move(id);
    cx.notify();
}

ui::AnyElement TreeState::render(ui::Window& window, ui::Context<TreeState>& cx) {
    (void)window;
    const Theme& t = theme(cx.app());
    const ThemeColors& c = t.colors;
    ui::WeakEntity<TreeState> self = cx.weak_entity();
    ui::Div list = ui::div().id(id_).flex_col().w_full();
    const std::optional<size_t> sel = selected_index();
    for (size_t i = 0; i < rows_.size(); ++i) {
        const TreeRow& r = rows_[i];
        ui::Div toggle = ui::div()
                             .id(ui::ElementId(id_ + "-toggle-", i))
                             .flex_none()
                             .w(ui::px(16))
                             .text_color(c.muted_foreground)
                             .child(ui::text(r.has_children ? (r.expanded ? "▾" : "▸") : ""));
        if (r.has_children)
            toggle.on_mouse_down(ui::MouseButton::Left, [self, id = r.id](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
                self.update(app, [&](TreeState& s, ui::Context<TreeState>& cx) { s.toggle(id, cx); });
                w.stop_propagation();
            });
        ui::Div row = ui::div()
                          .id(ui::ElementId(id_ + "-row-", i))
                          .flex_row()
                          .items_center()
                          .gap(ui::px(4))
                          .h(ui::px(24))
                          .pl(ui::px(6 + 14.0f * static_cast<float>(r.depth)))
                          .pr(ui::px(6))
                          .whitespace_nowrap()
                          .child(std::move(toggle));
        if (!r.icon.empty()) row.child(ui::svg().path(r.icon).size(ui::px(14)).flex_none());
        row.child(ui::div().flex_1().min_w_0().truncate().child(ui::text(r.label)));
        if (sel == i) row.bg(c.list_active);
        else row.hover([h = c.list_hover](ui::StyleRefiner& s) { s.bg(h); });
        row.on_mouse_down(ui::MouseButton::Left, [self, i](const ui::MouseDownEvent& e, ui::Window& w, ui::App& app) {
            std::function<void(const TreeClick&, ui::Window&, ui::App&)> f;
            std::optional<TreeClick> click;
            self.update(app, [&](TreeState& s, ui::Context<TreeState>& cx) {
                if (i >= s.rows_.size()) return;
                const TreeRow row = s.rows_[i];
                s.select(row.id, cx);
                if (e.click_count == 2 && row.has_children) s.toggle(row.id, cx);
                click = TreeClick{row, i, e.click_count};
                f = s.on_click_;
            });
            w.stop_propagation();
            if (f && click) f(*click, w, app);
        });
        list.child(std::move(row));
    }
    return std::move(list).into_any();
}

}  // namespace widgets
