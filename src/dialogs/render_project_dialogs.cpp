// The project's overlay dialogs: the project-password dialog, the
// encrypted-file prompt and the title bar's project drop-down.
#include "src/dialogs/render_project_dialogs.h"

#include "configs/config_global.h"
#include "platform/core/utf8.h"
#include "platform/widgets/button.h"
#include "projectdef/recent.h"
#include "src/app/app_state.h"
#include "src/core/palette.h"
#include "src/dialogs/dialog_card.h"

namespace vantorix {

namespace {

using ui::px;

// Builds two password cards and the project menu anew on every call, from state kept in VantorApp.
// The password inputs are the exception: they are made on the first call, kept in the dialog's own
// state and reused, so typed text outlives a redraw. Button clicks reach the app through a weak
// handle, while Enter comes through a subscription on the input; both end in the same VantorApp
// methods. The two password functions dereference their dialog state at once, so it has to be set
// before they are called.
ui::Entity<widgets::TextInput> masked_input(ui::App& app, const char* id, const char* placeholder) {
    return app.new_entity<widgets::TextInput>([id, placeholder](ui::Context<widgets::TextInput>& cx) {
        widgets::TextInputOptions o;
        o.kind = widgets::InputKind::Masked;
        o.id = id;
        o.placeholder = placeholder;
        return widgets::TextInput(cx, o);
    });
}

// Gives the look alone; callers attach the click with make_clickable.
ui::Div render_project_dialogs_button(const configs::ResolvedTheme& theme, const std::string& id, std::string label, bool primary) {
    return dialog_button(theme, id, std::move(label), primary, DialogButtonLook::TallForm);
}

// Stacks a small muted caption over the input and takes over the element passed in.
ui::Div labeled_field(const std::string& label, ui::AnyElement input, const configs::ResolvedTheme& theme) {
    ui::Div f = ui::div();
    f.flex_col().gap(px(4)).child(ui::div().text_size(px(12)).text_color(theme.text_muted).child(label)).child(std::move(input));
    return f;
}

}  // namespace

// Needs state.dialogs.save_password_dialog to be set. Writes to that state as well as reading it,
// since the inputs are created here on the first call.
ui::AnyElement render_encrypt_modal(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    SavePasswordDialog& dialog = *state.dialogs.save_password_dialog;
    ui::App& app = cx.app();
    const configs::ResolvedTheme theme = palette_of(app).theme;
    const WeakApp self = cx.weak_entity();
    // One handler serves both inputs, so Enter in either field submits. It captures nothing and
    // looks the dialog up again, because the dialog may have closed by the time the event arrives.
    auto enter = [](VantorApp& s, const widgets::InputEnter&, ui::Context<VantorApp>& scx) {
        if (!s.dialogs.save_password_dialog) return;
        const auto& d = *s.dialogs.save_password_dialog;
        // Compared where they live; confirm_encrypted_save checks again.
        static const std::string empty;
        // Both branches are existing strings, so the password is bound by reference; a literal in
        // place of the static would force a temporary copy.
        const std::string& pw = d.password ? d.password->read().text() : empty;
        const std::string& confirm = d.confirmation ? d.confirmation->read().text() : empty;
        // Enter on unfinished input does nothing: "abc" against "abd" leaves the dialog as it is.
        // The Save button skips this test and goes straight to confirm_encrypted_save.
        if (!pw.empty() && pw == confirm) s.confirm_encrypted_save(scx);
    };
    // Made once and then reused; a new input on each redraw would lose what was typed and add
    // another subscription.
    if (!dialog.password) {
        dialog.password = masked_input(app, "save-pw-input", "Password");
        dialog.events.push_back(cx.subscribe<widgets::InputEnter>(*dialog.password, enter));
    }
    if (!dialog.confirmation) {
        dialog.confirmation = masked_input(app, "save-pw-confirm", "Confirm Password");
        dialog.events.push_back(cx.subscribe<widgets::InputEnter>(*dialog.confirmation, enter));
    }
    // Shared by the Cancel button and the modal's own dismissal below, so both leave through
    // close_save_password_dialog.
    auto close = [self](ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.close_save_password_dialog(scx); });
    };

    ui::Div card = dialog_card(theme, "save-pw-card", 420, 18);
    card.child(ui::div().id("save-pw-title").text_size(px(15)).child("Encrypt Project"))
        .child(ui::div().text_color(theme.text_muted).child(
            "Enter a password to encrypt the project. You will need this password to open the file later."))
        .child(ui::div().id("save-pw-path").text_size(px(11)).text_color(theme.text_muted).child(
            platform::utf8_lossy(dialog.path.string())))
        .child(labeled_field("Password", ui::into_any(ui::view(*dialog.password)), theme))
        .child(labeled_field("Confirm Password", ui::into_any(ui::view(*dialog.confirmation)), theme));
    // The warning depends on the project having at least one SQL connection; without any, the card
    // goes straight from the inputs to the buttons.
    if (!state.sql.connections.empty()) {
        ui::Div note = ui::div();
        note.id("save-pw-note")
            .flex_col()
            .gap(px(2))
            .p(px(8))
            .rounded(4)
            .bg(theme.accent.opacity(0.12f))
            .child(ui::div().text_size(px(12)).child("Warehouse credentials will be embedded"))
            .child(ui::div().text_size(px(11)).text_color(theme.text_muted).child(
                "Anyone with this password can connect to your data warehouses."));
        card.child(std::move(note));
    }
    ui::Div cancel = render_project_dialogs_button(theme, "save-pw-cancel", "Cancel", false);
    // Copies the closure, as it is needed once more for the modal at the end.
    widgets::make_clickable(cancel, window, "save-pw-cancel", [close](ui::Window&, ui::App& a) { close(a); });
    ui::Div save = render_project_dialogs_button(theme, "save-pw-save", "Save", true);
    widgets::make_clickable(save, window, "save-pw-save", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.confirm_encrypted_save(scx); });
    });
    card.child(dialog_button_row(std::move(cancel), std::move(save)));
    return dialog_modal("save-pw-backdrop", std::move(card), close).into_any();
}

// Needs state.dialogs.decrypt_prompt to be set. Enter and the Open button both run
// submit_decrypt_prompt, with no check of the text here.
ui::AnyElement render_decrypt_modal(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    DecryptPrompt& prompt = *state.dialogs.decrypt_prompt;
    ui::App& app = cx.app();
    const configs::ResolvedTheme theme = palette_of(app).theme;
    const WeakApp self = cx.weak_entity();
    // Runs on the prompt's first frame. Keeping the focus call inside this block matters: asked
    // for on every redraw, the focus would jump back to the input whenever the user moved to a
    // button.
    if (!prompt.password) {
        prompt.password = masked_input(app, "decrypt-input", "Password");
        prompt.events = cx.subscribe<widgets::InputEnter>(
            *prompt.password,
            [](VantorApp& s, const widgets::InputEnter&, ui::Context<VantorApp>& scx) { s.submit_decrypt_prompt(scx); });
        window.focus(prompt.password->read().focus_handle());
    }
    auto close = [self](ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.close_decrypt_prompt(scx); });
    };
    ui::Div card = dialog_card(theme, "decrypt-card", 420, 18);
    card.child(ui::div().id("decrypt-title").text_size(px(15)).child("Open Encrypted File"))
        .child(ui::div().text_color(theme.text_muted).child("This file is encrypted. Enter the password to open it."))
        .child(ui::view(*prompt.password));
    ui::Div cancel = render_project_dialogs_button(theme, "decrypt-cancel", "Cancel", false);
    widgets::make_clickable(cancel, window, "decrypt-cancel", [close](ui::Window&, ui::App& a) { close(a); });
    ui::Div open = render_project_dialogs_button(theme, "decrypt-open", "Open", true);
    widgets::make_clickable(open, window, "decrypt-open", [self](ui::Window&, ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.submit_decrypt_prompt(scx); });
    });
    card.child(dialog_button_row(std::move(cancel), std::move(open)));
    return dialog_modal("decrypt-backdrop", std::move(card), close).into_any();
}

// Draws the menu without testing chrome.project_dropdown_open; the rows and a press outside merely
// clear that flag, and the caller decides whether to draw.
ui::AnyElement render_project_dropdown(VantorApp& state, ui::Window& window, ui::Context<VantorApp>& cx) {
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    ui::Div menu = ui::div();
    // Centres the menu across the window: 130 is half of its 260 width, so a 1000 wide viewport
    // puts it from 370 to 630. Change both numbers together.
    menu.id("project-dropdown")
        .absolute()
        .top(px(34))
        .left(px(window.viewport_size().width / 2 - 130))
        .w(px(260))
        .flex_col()
        .p(px(4))
        .rounded(6)
        .border(1)
        .border_color(theme.border_subtle)
        .bg(theme.bg_panel)
        .text_color(theme.text_primary)
        .text_size(px(13))
        .on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) {
                s.chrome.project_dropdown_open = false;
                scx.notify();
            });
        });
    // Adds a row to the menu as it is called, so the order of the calls below is the order on
    // screen. It captures this call's locals by reference and must not outlive the function; the
    // click handler inside copies what it needs.
    auto item = [&](const std::string& id, std::string label, std::function<void(VantorApp&, ui::Window&, ui::Context<VantorApp>&)> run) {
        ui::Div row = ui::div();
        row.id(id)
            .padding_x(px(10))
            .padding_y(px(6))
            .rounded(4)
            .cursor_pointer()
            .whitespace_nowrap()
            .overflow_hidden()
            .truncate()
            .hover([theme](ui::StyleRefiner& r) { r.bg(theme.text_muted.opacity(0.1f)); })
            .child(std::move(label));
        widgets::make_clickable(row, window, id, [self, run](ui::Window& w, ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                // The flag is cleared before the action runs, so the action already sees the menu
                // as closed.
                s.chrome.project_dropdown_open = false;
                run(s, w, scx);
                scx.notify();
            });
        });
        menu.child(std::move(row));
    };
    // New, open and the recent files replace the current project, so they hand their action to
    // confirm_unsaved_changes instead of running it here. The two save rows have nothing to ask
    // and act directly.
    item("proj-new", "New Project", [](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& scx) {
        s.confirm_unsaved_changes(project_action::NewProject{}, &w, scx);
    });
    item("proj-open", "Open Project\u2026", [](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& scx) {
        s.confirm_unsaved_changes(project_action::OpenDialog{}, &w, scx);
    });
    // Detached because the returned task has no owner here; the save goes on after the click
    // handler returns.
    item("proj-save", "Save Project", [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) { s.do_save_task(scx).detach(); });
    item("proj-save-as", "Save Project As\u2026",
         [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& scx) { s.open_save_panel(false, scx); });
    const std::vector<projectdef::RecentEntry> recent = projectdef::recent_entries(state.project.recent_projects);
    // The separator line belongs to the recent list, so an empty list adds neither.
    if (!recent.empty()) {
        menu.child(ui::div().h(px(1)).mt(px(4)).mb(px(4)).bg(theme.border_subtle));
        for (size_t i = 0; i < recent.size(); ++i) {
            // A copy for the click handler, which runs when the local list of entries is gone.
            std::filesystem::path path = recent[i].path;
            item("recent-" + std::to_string(i), recent[i].label, [path](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& scx) {
                s.confirm_unsaved_changes(project_action::OpenPath{path}, &w, scx);
            });
        }
    }
    return std::move(menu).into_any();
}

}  // namespace vantorix
