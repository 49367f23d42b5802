/*
 * Drives the sign-in popover from opening to a finished login. Connect reads the fields, hands a
 * connection check to a detached thread, and a spawned task waits on a oneshot channel for the
 * answer and applies it to the app. The popover's state lives in `collab_client.signin.dialog`,
 * which is empty while the popover is closed. Every opening takes a new id that travels with the
 * check, so a late failure cannot land in a popover opened since. Rendering builds the card from
 * the same state, and its mouse and key handlers lead back into the `VantorApp` methods here.
 */
#include "src/collab/signin_dialog.h"

#include <cstdlib>
#include <thread>

#include "platform/core/log.h"
#include "platform/core/utf8.h"
#include "projectdef/keyring/secret_service.h"
#include "src/app/app_state.h"
#include "src/collab/collab_tls.h"
#include "src/core/palette.h"
#include "src/core/uuid.h"

namespace vantorix {

using ui::px;

namespace {

// `state.getenv`, when set, replaces the process environment for both the default name and the
// join fields. `std::getenv` gives null for an unset variable, so callers must test the result.
const char* env_of(const SignInState& state, const char* name) {
    return state.getenv ? state.getenv(name) : std::getenv(name);
}

// Nobody joins the thread, so the job has to own everything it uses. `std::thread` reports that it
// could not start by throwing, which becomes false here.
bool signin_dialog_start_detached(std::function<void()> job) {
    try {
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

ui::Entity<widgets::TextInput> signin_input(ui::App& app, const char* id, std::string placeholder) {
    return app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& cx) {
        widgets::TextInputOptions o;
        o.id = id;
        o.placeholder = std::move(placeholder);
        return widgets::TextInput(cx, o);
    });
}

void set_input(ui::App& app, const ui::Entity<widgets::TextInput>& input, std::string text) {
    input.update(app, [&](widgets::TextInput& i, ui::Context<widgets::TextInput>& icx) { i.set_text(std::move(text), icx); });
}

// The untrusted-certificate answer: the prompt, and the pin that the next
// Connect to the same server saves.
void offer_certificate_trust(SignInDialog& dialog, std::string_view server, std::string fingerprint) {
    // The prompt is built first because the next statement moves the fingerprint away.
    dialog.message = trust_prompt(fingerprint);
    dialog.pending_pin = PendingPin{std::string(collab_tls::pin_key(server)), std::move(fingerprint)};
}

// The values as they stood when Connect was pressed. Editing the fields or stepping through the
// history during the check therefore does not change which login is saved and used.
struct JoinTicket {
    std::uint64_t dialog_id = 0;
    std::string display_name;
    std::string server;
    std::string token;
    std::string peer_id;
};

// Applies a connection check's outcome on the UI thread. A failure shows in
// the popover it was started from, and nowhere once that one closed; a
// success saves the login and signs in whatever became of the popover.
ui::Task<void> join_server_task(std::shared_ptr<ui::OneshotReceiver<ConnectionCheckResult>> answer, JoinTicket ticket,
                                WeakApp self, ui::App& app) {
    std::optional<ConnectionCheckResult> got = co_await std::move(*answer);
    // A closed answer fills in only the text, so this path relies on `ok` and `untrusted` being
    // false in a default result.
    ConnectionCheckResult result;
    if (got) result = std::move(*got);
    else result.text = std::string(kCheckFailed);
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        std::optional<SignInDialog>& dialog = s.collab_client.signin.dialog;
        // If popover 3 starts a check and is closed and reopened as popover 4, the ids differ: a
        // failure then leaves popover 4's message and `connecting` flag alone.
        const bool same_popover = dialog && dialog->id == ticket.dialog_id;
        if (!result.ok) {
            if (!same_popover) return;
            dialog->connecting = false;
            // For an untrusted certificate `result.text` carries the fingerprint, not a message to
            // show.
            if (result.untrusted) offer_certificate_trust(*dialog, ticket.server, std::move(result.text));
            else dialog->message = std::move(result.text);
            cx.notify();
            return;
        }
        projectdef::record_collab_login(signin_keyring(s.collab_client.signin),
                                        projectdef::CollabHistoryEntry{ticket.display_name, ticket.server, ticket.token});
        s.set_collab_server(SignIn{ticket.display_name, ticket.server, ticket.token, ticket.peer_id, result.can_edit},
                            std::move(result.files), cx);
        // A popover opened since the check began stays open, with whatever has been typed into it.
        if (same_popover) dialog.reset();
        cx.notify();
    });
}

}  // namespace

projectdef::Keyring& signin_keyring(SignInState& state) {
    if (state.keyring) return *state.keyring;
    // Constructed on the first call that finds no keyring in the state, then kept until the
    // program ends, so the returned reference stays valid.
    static projectdef::SecretServiceKeyring desktop;
    return desktop;
}

// USER wins over USERNAME. A value that is not valid UTF-8 is passed over like an unset one.
std::string default_display_name(const SignInState& state) {
    for (const char* name : {"USER", "USERNAME"})
        if (const char* value = env_of(state, name); value && platform::utf8_valid(value)) return value;
    return "Your name";
}

// Acts as a toggle: a call while the popover is open closes it.
void VantorApp::open_connect_dialog(ui::Context<VantorApp>& cx) {
    if (collab_client.signin.dialog) {
        close_connect_dialog(cx);
        return;
    }
    // The history is loaded anew at each opening, so a login recorded since the last one can
    // appear in it.
    SignInDialog dialog{
        .history = projectdef::load_collab_history(signin_keyring(collab_client.signin)),
        .name_input = signin_input(cx.app(), "signin-name", default_display_name(collab_client.signin)),
        .link_input = signin_input(cx.app(), "signin-link", std::string(kSigninLinkPlaceholder)),
        .id = ++collab_client.signin.opened,
    };
    collab_client.signin.dialog = std::move(dialog);
    cx.notify();
}

// This drops the pending pin along with the fields, so a certificate prompt can only be accepted
// while its popover is still open. A running check is not cancelled.
void VantorApp::close_connect_dialog(ui::Context<VantorApp>& cx) {
    collab_client.signin.dialog.reset();
    cx.notify();
}

void VantorApp::join_from_invite(ui::Context<VantorApp>& cx) {
    // The `connecting` test keeps Enter and the button from starting a second check while one is
    // running.
    if (!collab_client.signin.dialog || collab_client.signin.dialog->connecting) return;
    SignInDialog& dialog = *collab_client.signin.dialog;
    auto fields = read_join_fields(dialog.name_input.read().text(), dialog.link_input.read().text(), dialog.pending_pin,
                                   [this](const char* name) { return env_of(collab_client.signin, name); });
    // Returning here leaves the pending pin in place, so the user can correct a field and still
    // accept the certificate.
    if (!fields) {
        dialog.message = fields.message();
        cx.notify();
        return;
    }
    // The pending pin goes with this Connect: saved when it is for the
    // server the link names now, dropped otherwise.
    dialog.pending_pin.reset();
    if (fields->pin_to_save) collab_tls::save_cert_pins(fields->pin_to_save->server_key, fields->pin_to_save->fingerprint);
    dialog.connecting = true;
    dialog.message.reset();

    // Each attempt gets a fresh peer id, and the check and the later sign-in share it.
    JoinTicket ticket{dialog.id, fields->display_name, fields->server, fields->link.token, uuid_text(uuid_v4())};
    ConnectionCheckJob job = connection_check_job(fields->link, ticket.peer_id);
    auto [reply, answer] = ui::oneshot<ConnectionCheckResult>();
    // `std::function` requires a copyable callable; through the shared pointer all copies of the
    // job refer to one sender.
    auto sender = std::make_shared<ui::OneshotSender<ConnectionCheckResult>>(std::move(reply));
    const std::function<bool(std::function<void()>)> start =
        collab_client.signin.start_thread ? collab_client.signin.start_thread : std::function<bool(std::function<void()>)>(signin_dialog_start_detached);
    // When no thread starts, the sender goes with the job and the task
    // reads the closed answer as "Connection check failed.".
    (void)start([job = std::move(job), sender] { sender->send(connection_check_worker(job)); });
    // From here on only the job keeps the sender alive, so the channel closes when the job goes,
    // whether or not it sent an answer.
    sender.reset();
    auto receiver = std::make_shared<ui::OneshotReceiver<ConnectionCheckResult>>(std::move(answer));
    // The coroutine takes the receiver and the ticket by value, so they live in its own frame
    // after this lambda is gone.
    cx.spawn([receiver, ticket = std::move(ticket)](WeakApp self, ui::App& app) mutable {
          return join_server_task(receiver, std::move(ticket), self, app);
      }).detach();
    cx.notify();
}

// An empty `history_index` stands for the blank link before the first entry. With three entries,
// Up shows 0, 1, 2 and then stays; Down goes back over 1 and 0 to the blank link.
void VantorApp::step_signin_history(bool older, ui::Context<VantorApp>& cx) {
    if (!collab_client.signin.dialog || collab_client.signin.dialog->history.empty()) return;
    SignInDialog& d = *collab_client.signin.dialog;
    const size_t n = d.history.size();
    std::optional<size_t> next;
    if (older) {
        if (!d.history_index) next = 0;
        else if (*d.history_index + 1 < n) next = *d.history_index + 1;
        else return;
    } else {
        // Down before any Up does nothing, so a link typed by hand is not wiped.
        if (!d.history_index) return;
        if (*d.history_index == 0) {
            d.history_index.reset();
            // Only the link is cleared; the name field keeps the name of the entry shown last.
            set_input(cx.app(), d.link_input, "");
            cx.notify();
            return;
        }
        next = *d.history_index - 1;
    }
    d.history_index = next;
    const projectdef::CollabHistoryEntry& entry = d.history[*next];
    set_input(cx.app(), d.link_input, invite_link_text(entry.server, entry.token));
    set_input(cx.app(), d.name_input, entry.name);
    cx.notify();
}

ui::AnyElement render_signin_popover(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx) {
    if (!app.collab_client.signin.dialog) return ui::div().id("signin-popover-empty").into_any();
    SignInDialog& dialog = *app.collab_client.signin.dialog;
    // The flag is used up at once. Otherwise every redraw would pull the focus back to the link
    // and the name could not be edited.
    if (dialog.focus_link) {
        dialog.focus_link = false;
        window.focus(dialog.link_input.read().focus_handle());
    }
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    auto label = [&](const char* text) { return ui::div().text_size(px(12)).text_color(theme.text_muted).child(text); };

    ui::Div card = ui::div();
    card.id("signin-popover")
        .absolute()
        .top(px(40))
        .right(px(12))
        .w(px(380))
        .flex_col()
        .gap(px(8))
        .p(px(14))
        .rounded(8)
        .border(1)
        .border_color(theme.border_subtle)
        .bg(theme.bg_panel)
        .text_color(theme.text_primary)
        .text_size(px(13))
        .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.close_connect_dialog(scx); });
        })
        .on_key_down([self](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            const std::string& key = e.keystroke.key;
            // Other keys leave before propagation is stopped, so ordinary typing is not held up
            // here.
            if (key != "up" && key != "down" && key != "enter" && key != "escape") return;
            w.stop_propagation();
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& scx) {
                if (key == "up") s.step_signin_history(true, scx);
                else if (key == "down") s.step_signin_history(false, scx);
                else if (key == "enter") s.join_from_invite(scx);
                else s.close_connect_dialog(scx);
                scx.notify();
            });
        });
    card.child(ui::div().id("signin-title").text_size(px(15)).font_weight(600).child("Sign in to a server"))
        .child(label("Your name"))
        .child(ui::view(dialog.name_input))
        .child(label("Invite link"))
        .child(ui::view(dialog.link_input));
    if (!dialog.history.empty())
        card.child(ui::div().id("signin-hint").text_size(px(11)).text_color(theme.text_muted).child(std::string(kSigninHistoryHint)));
    if (dialog.message) {
        ui::Div message = ui::div();
        message.id("signin-message").flex_col().text_size(px(12)).text_color(theme.text_primary);
        std::string_view rest = *dialog.message;
        // Each line of the message becomes its own row: "a\nb" gives two. On the last line `nl` is
        // npos, and `substr` then takes all that remains.
        while (true) {
            const size_t nl = rest.find('\n');
            message.child(ui::div().child(std::string(rest.substr(0, nl))));
            if (nl == std::string_view::npos) break;
            rest.remove_prefix(nl + 1);
        }
        card.child(std::move(message));
    }
    // During a check only the label changes; the button still takes presses, and
    // `join_from_invite` ignores them.
    ui::Div connect = ui::div();
    connect.id("signin-connect")
        .cursor_pointer()
        .h(px(28))
        .padding_x(px(14))
        .flex()
        .items_center()
        .rounded(4)
        .bg(theme.accent)
        .text_color(ui::white())
        .child(dialog.connecting ? "Connecting\u2026" : "Connect")
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& scx) { s.join_from_invite(scx); });
        });
    card.child(ui::div().flex_row().justify_end().child(std::move(connect)));
    return std::move(card).into_any();
}

}  // namespace vantorix
