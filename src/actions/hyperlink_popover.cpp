// The hyperlink popover: its card, its buttons and keys, and the link
// opener every watched sheet follows its links through.
#include "src/actions/hyperlink_popover.h"

#include "configs/config.h"
#include "datatable/editing/commit.h"
#include "datatable/model/hyperlinks.h"
#include "platform/core/ascii.h"
#include "platform/widgets/button.h"
#include "platform/widgets/text_input.h"
#include "src/actions/sheet_action_frame.h"
#include "src/app/app_windows.h"
#include "src/core/theme_in_force.h"
#include "src/dialogs/dialog_card.h"
#include "src/query/data_files.h"

namespace vantorix {

using datatable::DataTable;
using ui::px;

std::string normalized_link_target(std::string_view typed) {
    const std::string_view link = platform::trim_ascii(typed);
    if (link.empty()) return {};
    if (link.starts_with("#") || link.find("://") != std::string_view::npos || link.starts_with("mailto:"))
        return std::string(link);
    return "https://" + std::string(link);
}

namespace {

// The popover's cell on the active sheet, while it is open and a sheet is
// active.
std::optional<SheetHandle> popover_sheet(const VantorApp& app) {
    if (!app.requests.hyperlink_popover) return std::nullopt;
    return app.active_sheet();
}

std::optional<std::string> stored_target(const DataTable& t, datatable::Cell cell) {
    const auto it = t.links.hyperlinks->find(cell);
    if (it == t.links.hyperlinks->end()) return std::nullopt;
    return it->second.target;
}

bool blank(std::string_view s) { return platform::trim_ascii(s).empty(); }

// Stores the cell's target as one undo step holding the old and the new
// map, as the sheet's own link edits do; nothing when it links there. An
// edited link keeps its tooltip: the popover has no field for it.
void store_link(DataTable& t, datatable::Cell cell, std::string target) {
    const auto it = t.links.hyperlinks->find(cell);
    if (it != t.links.hyperlinks->end() && it->second.target == target) return;
    std::optional<std::string> tooltip;
    if (it != t.links.hyperlinks->end()) tooltip = it->second.tooltip;
    auto next = std::make_shared<datatable::HyperlinkMap>(*t.links.hyperlinks);
    (*next)[cell] = datatable::Hyperlink{std::move(target), std::move(tooltip)};
    datatable::HistoryEntry entry;
    entry.kind = datatable::HistoryKind::CellLinks;
    entry.links_before = t.links.hyperlinks;
    entry.links_after = next;
    t.links.hyperlinks = std::move(next);
    t.record(std::move(entry));
    t.edit.modified = true;
}

// Follows links through the window's desktop and prompt as they are when a
// link is followed: the desktop global may arrive after the sheet.
class WindowLinkOpener final : public datatable::LinkOpener {
public:
    WindowLinkOpener(WeakApp app, ui::App& ui_app) : app_(std::move(app)), ui_app_(&ui_app) {}

    void open(const std::string& url) override {
        if (auto opener = desktop_opener()) opener->open(url);
    }
    void confirm_open(const std::string& target) override {
        if (auto opener = desktop_opener()) opener->confirm_open(target);
    }

private:
    std::shared_ptr<datatable::LinkOpener> desktop_opener() {
        ui::Desktop* desktop = ui_app_->has_global<DesktopGlobal>() ? ui_app_->global<DesktopGlobal>().desktop : nullptr;
        if (!desktop) return nullptr;
        datatable::DesktopLinkServices services;
        // The desktop outlives every window; the handle does not own it.
        services.desktop = std::shared_ptr<ui::Desktop>(std::shared_ptr<void>(), desktop);
        services.foreground = &ui_app_->foreground();
        WeakApp app = app_;
        ui::App* ui_app = ui_app_;
        services.prompt = [app, ui_app](ui::PromptRequest request) {
            if (std::shared_ptr<AppWindow> entry = AppWindows::of(*ui_app).find(app); entry && entry->window)
                return entry->window->prompt(std::move(request));
            // No window to ask in: the answer is no.
            auto [tx, rx] = ui::oneshot<size_t>();
            return std::move(rx);
        };
        services.report = [app, ui_app](const std::string& message) {
            // A link followed from the popover fails while the window's
            // state is being updated: the card waits for that update to end
            // instead of updating it again inside it.
            ui_app->defer([app, ui_app, message] {
                app.update(*ui_app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
                    a.notify_error("Could not open the link", message, cx);
                });
            });
        };
        return datatable::desktop_link_opener(std::move(services));
    }

    WeakApp app_;
    ui::App* ui_app_;
};

ui::Entity<widgets::TextInput> make_input(ui::Context<VantorApp>& cx, const char* id, const char* placeholder,
                                          const std::string& text) {
    return cx.app().new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& icx) {
        widgets::TextInputOptions o;
        o.id = id;
        o.placeholder = placeholder;
        widgets::TextInput field(icx, o);
        field.set_text(text, icx);
        return field;
    });
}

}  // namespace

void install_sheet_link_opener(const SheetHandle& sheet, ui::Context<VantorApp>& cx) {
    auto opener = std::make_shared<WindowLinkOpener>(cx.weak_entity(), cx.app());
    sheet.update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) {
        if (!t.links.opener) t.links.opener = std::move(opener);
    });
}

void VantorApp::close_hyperlink_popover(ui::Context<VantorApp>& cx) {
    const bool was_open = requests.hyperlink_popover.has_value();
    requests.hyperlink_popover.reset();
    actions.hyperlink_inputs.reset();
    // The keys go back to the grid the popover took them from.
    if (was_open) focus_active_sheet = true;
    cx.notify();
}

void VantorApp::apply_hyperlink_popover(ui::Context<VantorApp>& cx) {
    if (!requests.hyperlink_popover) return;
    const datatable::Cell cell = *requests.hyperlink_popover;
    const std::string typed = actions.hyperlink_inputs ? actions.hyperlink_inputs->link.read().text() : std::string();
    const std::string display = actions.hyperlink_inputs ? actions.hyperlink_inputs->display.read().text() : std::string();
    std::optional<std::string> refused;
    if (std::optional<SheetHandle> sheet = popover_sheet(*this)) {
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            // A view-only shared sheet takes neither the link nor the
            // cell's text: the popover opens there to read and follow
            // links, but applying it changes nothing.
            if (refuse_view_only(t)) return;
            const std::string target = normalized_link_target(typed);
            if (target.empty()) {
                t.remove_hyperlink(cell.row, cell.col);
            } else {
                store_link(t, cell, target);
                // The cell shows the display text; else it keeps a text it
                // has; an empty cell shows the link as typed.
                const std::string current = t.cell_input_text(cell.row, cell.col);
                const std::string text =
                    !blank(display) ? display : !current.empty() ? current : std::string(platform::trim_ascii(typed));
                if (text != current) refused = datatable::enter_cell_text(t, cell.row, cell.col, text);
            }
            scx.notify();
        });
    }
    close_hyperlink_popover(cx);
    if (refused) notify(NotificationKind::Warning, "Insert link: " + *refused, std::nullopt, cx);
}

void VantorApp::remove_popover_link(ui::Context<VantorApp>& cx) {
    if (requests.hyperlink_popover)
        if (std::optional<SheetHandle> sheet = popover_sheet(*this)) {
            const datatable::Cell cell = *requests.hyperlink_popover;
            sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
                if (refuse_view_only(t)) return;
                t.remove_hyperlink(cell.row, cell.col);
                scx.notify();
            });
        }
    close_hyperlink_popover(cx);
}

void VantorApp::follow_popover_link(const std::string& target, ui::Context<VantorApp>& cx) {
    // The one road of followed links: "#" references inside the project,
    // web and mail links to the desktop, anything else only once confirmed.
    if (std::optional<SheetHandle> sheet = popover_sheet(*this)) {
        install_sheet_link_opener(*sheet, cx);
        sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.follow_hyperlink(target);
            scx.notify();
        });
    }
    close_hyperlink_popover(cx);
}

std::optional<ui::AnyElement> render_hyperlink_popover(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    if (!app.requests.hyperlink_popover) return std::nullopt;
    const std::optional<SheetHandle> sheet = popover_sheet(app);
    if (!sheet) return std::nullopt;
    const datatable::Cell cell = *app.requests.hyperlink_popover;
    const std::optional<std::string> stored = stored_target(sheet->read(), cell);
    if (!app.actions.hyperlink_inputs || !(app.actions.hyperlink_inputs->cell == cell)) {
        VantorApp::HyperlinkInputs inputs{cell,
                                          make_input(cx, "hl-display", "Display text (optional)",
                                                     sheet->read().cell_input_text(cell.row, cell.col)),
                                          make_input(cx, "hl-link", "https://\u2026  or  #Sheet2!A1",
                                                     stored.value_or("")),
                                          {}};
        for (const ui::Entity<widgets::TextInput>* input : {&inputs.display, &inputs.link})
            inputs.enter_events.push_back(cx.subscribe<widgets::InputEnter>(
                *input, [](VantorApp& a, const widgets::InputEnter&, ui::Context<VantorApp>& acx) {
                    a.apply_hyperlink_popover(acx);
                }));
        window.focus(inputs.link.read().focus_handle());
        app.actions.hyperlink_inputs = std::move(inputs);
    }
    const configs::ResolvedTheme theme = theme_of(cx.app());
    const WeakApp self = cx.weak_entity();

    ui::Div panel = dialog_card(theme, "hl-popover", 340);
    panel.on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        const std::string& key = e.keystroke.key;
        if (key != "enter" && key != "escape") return;
        w.stop_propagation();
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
            if (key == "enter") s.apply_hyperlink_popover(acx);
            else s.close_hyperlink_popover(acx);
        });
    });
    const auto label = [&](const char* text) {
        return ui::div().text_size(px(12)).text_color(theme.text_muted).child(text);
    };
    panel.child(ui::div().id("hl-title").text_size(px(15)).child(stored ? "Edit link" : "Insert link"))
        .child(label("Text to display"))
        .child(ui::view(app.actions.hyperlink_inputs->display))
        .child(label("Link"))
        .child(ui::view(app.actions.hyperlink_inputs->link));
    if (stored) {
        ui::Div line = ui::div();
        line.id("hl-open-existing")
            .flex_row()
            .gap(px(6))
            .text_size(px(12))
            .cursor_pointer()
            .text_color(theme.accent)
            .child(ui::div().flex_shrink_0().child("Open"))
            .child(ui::div().overflow_hidden().child(*stored))
            .on_mouse_down(ui::MouseButton::Left, [self, target = *stored](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                w.stop_propagation();
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) { s.follow_popover_link(target, acx); });
            });
        panel.child(std::move(line));
    }
    ui::Div remove = dialog_button(theme, "hl-remove", "Remove", false);
    remove.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.remove_popover_link(acx); });
    });
    ui::Div ok = dialog_button(theme, "hl-ok", "OK", true);
    ok.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        w.stop_propagation();
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) { s.apply_hyperlink_popover(acx); });
    });
    panel.child(dialog_button_row(std::move(remove), std::move(ok)));
    return dialog_backdrop("hl-popover-backdrop").child(std::move(panel)).into_any();
}

}  // namespace vantorix
