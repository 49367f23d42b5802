// The sign-in popover ("signin-popover"): the name and invite-link fields,
// the recent logins that Up and Down walk, the one line of explanation and
// the Connect button, with the state its connection check keeps. Signing
// in itself is `VantorApp::set_collab_server` (collab_session.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/text_input.h"
#include "projectdef/collab_history.h"
#include "projectdef/credentials.h"
#include "src/collab/modal_connect.h"

namespace vantorix {

class VantorApp;

inline constexpr std::string_view kSigninLinkPlaceholder = "vantor://host:port/#token";
inline constexpr std::string_view kSigninHistoryHint = "\u2191/\u2193 recent connections";

// The popover while it is open.
struct SignInDialog {
    // The saved logins, newest first, as read when the popover opened.
    std::vector<projectdef::CollabHistoryEntry> history;
    std::optional<size_t> history_index;
    // The line under the fields: a refusal, a failure or the trust prompt.
    std::optional<std::string> message;
    std::optional<PendingPin> pending_pin;
    ui::Entity<widgets::TextInput> name_input;
    ui::Entity<widgets::TextInput> link_input;
    // A connection check runs; Connect does nothing meanwhile.
    bool connecting = false;
    // The link field takes the keyboard focus at the next render.
    bool focus_link = true;
    // Numbers the openings, so that a check started from an earlier one
    // shows nothing in this one.
    std::uint64_t id = 0;
};

// What sign-in keeps in the window (`VantorApp::signin`).
struct SignInState {
    std::optional<SignInDialog> dialog;
    // Where the saved logins' tokens are kept; none: the desktop secret
    // store. Tests put an in-memory one here.
    std::shared_ptr<projectdef::Keyring> keyring;
    // The environment's USER and USERNAME; tests put their own here.
    std::function<const char*(const char*)> getenv;
    // Starts a worker thread for `job`; false when the system refuses one.
    std::function<bool(std::function<void()> job)> start_thread;
    // Openings so far.
    std::uint64_t opened = 0;
};

// The store `state` names, else the desktop one.
projectdef::Keyring& signin_keyring(SignInState& state);
// The default display name: USER, else USERNAME (each when set and
// valid text), else "Your name".
std::string default_display_name(const SignInState& state);

// The popover, or the empty element "signin-popover-empty" while it is
// closed.
ui::AnyElement render_signin_popover(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);

}  // namespace vantorix
