/*
 * Builds the status card afresh from the app's current session on each call and answers the
 * presses on it. The render call first derives the theme, peer colours, invite link and link
 * status, then stacks header, status line, people and buttons into one element. Its handlers run
 * after the call has returned, so they reach the app through a weak handle, change its state and
 * ask for a redraw. What must outlast a draw lives elsewhere: the open flag in `collab_client`,
 * the closing press in the window.
 */
#include "src/collab/render_collab_status.h"

#include "configs/config_global.h"
#include "configs/setting_values.h"
#include "src/app/app_state.h"
#include "src/collab/link_status.h"
#include "src/collab/render_peer_list.h"
#include "src/core/palette.h"

namespace vantorix {

using ui::px;

namespace {

const ui::Hsla kWhite = ui::hsla(0, 0, 1, 1);

std::vector<ui::BoxShadow> large_shadow() {
    return {ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}};
}

}  // namespace

ui::Div collab_button(const std::string& id, const std::string& label, bool primary,
                      const configs::ResolvedTheme& theme, float text_size, std::function<void(ui::App&)> pressed) {
    ui::Div b = ui::div();
    b.id(id)
        .padding_x(px(12))
        .padding_y(px(3))
        .rounded(5)
        .text_size(px(text_size))
        .cursor_pointer()
        .active([](ui::StyleRefiner& r) { r.opacity(0.8f); });
    if (primary) {
        b.bg(theme.accent).text_color(kWhite).hover([](ui::StyleRefiner& r) { r.opacity(0.9f); });
    } else {
        // Copied out of the theme because the hover callback can run after the `theme` reference
        // has ended.
        const ui::Hsla hover = theme.bg_tab;
        b.border(1).border_color(theme.border_subtle).text_color(theme.text_primary).hover([hover](ui::StyleRefiner& r) {
            r.bg(hover);
        });
    }
    b.on_mouse_down(ui::MouseButton::Left, [pressed = std::move(pressed)](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        // Keeps the press from travelling on to the handlers around the button.
        w.stop_propagation();
        pressed(a);
    });
    b.child(label);
    return b;
}

// Copies whatever it is given and reports success, so the caller must rule out an empty link
// first; the status card does that by leaving the button out.
void copy_invite_link(VantorApp& app, const std::string& link, ui::Context<VantorApp>& cx) {
    ui::write_to_clipboard(ui::ClipboardItem{link, std::nullopt, std::nullopt});
    app.notify(NotificationKind::Success, "Invite link copied", std::nullopt, cx);
}

// The state is keyed, so later calls on the same window return the same object, and the default is
// built when the key is first used. That lets the card record a press here and other code read it
// after the card is gone.
std::shared_ptr<StatusCardPress> status_card_press(ui::Window& window) {
    return window.keyed_state<StatusCardPress>("collab-status-press", [] { return StatusCardPress{}; });
}

ui::AnyElement render_collab_status_popover(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float text_size) {
    // The session is dereferenced unchecked: the caller must make sure there is one before drawing
    // the card.
    const CollabSession& session = *app.collab_client.collab_session;
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const WeakApp self = cx.weak_entity();
    const std::vector<ui::Hsla> colours = distinct_peer_colors(theme);
    std::optional<std::string> own_key;
    // `own_key` stays empty unless the app is hosting a server. The configured invite link is
    // handed over only when the session's server is that own server; otherwise an empty string
    // goes in instead.
    if (app.hosting.hosted_server) own_key = app.hosting.hosted_server->own_address();
    const std::string link =
        status_invite_link(session.server, session.token, own_key,
                           is_own_server(session.server, own_key)
                               ? configs::collab_invite_link(configs::current_config(cx.app()))
                               : std::string());
    const LinkStatus status = link_status(session);

    ui::Div card = ui::div();
    card.id("collab-status-popover")
        .absolute()
        .top(px(44))
        .right(px(8))
        .w(px(320))
        .p(px(14))
        .flex_col()
        .gap(px(10))
        .bg(theme.surface)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(8)
        .shadow(large_shadow())
        .text_size(px(text_size))
        .text_color(theme.text_primary)
        .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_mouse_down_out([self, press = status_card_press(window)](const ui::MouseDownEvent& e, ui::Window&, ui::App& a) {
            press->closed_at = e.position;
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                s.collab_client.collab_status_open = false;
                acx.notify();
            });
        });

    ui::Div who = ui::div();
    who.flex_col()
        .child(ui::div().id("collab-status-name").child(session.display_name))
        .child(ui::div()
                   .id("collab-status-server")
                   .text_size(px(0.85f * text_size))
                   .text_color(theme.text_muted)
                   .child(session.server));
    ui::Div header = ui::div();
    header.flex_row()
        .items_center()
        .gap(px(8))
        .child(peer_avatar(26, peer_color(colours, session.color_index), peer_initial(session.display_name), text_size,
                           kWhite)
                   .id("collab-status-avatar"))
        .child(std::move(who));
    card.child(std::move(header));

    ui::Div line = ui::div();
    line.flex_row()
        .items_center()
        .gap(px(6))
        .child(ui::div().id("collab-status-dot").size(px(7)).rounded(9999).bg(status.color))
        .child(ui::div()
                   .id("collab-status-text")
                   .text_size(px(0.9f * text_size))
                   .text_color(theme.text_muted)
                   .child(std::string(status.text)));
    card.child(std::move(line));

    if (!session.doc_id) {
        card.child(ui::div()
                       .id("collab-status-no-doc")
                       .text_size(px(0.9f * text_size))
                       .text_color(theme.text_muted)
                       .child("Open a shared file to collaborate."));
    } else {
        // The own peer id is passed along to leave this user out, who already stands in the
        // header.
        card.child(render_peer_list(other_peers(session.peers, session.peer_id),
                                    PeerListStyle{text_size, colours, theme.text_muted, kWhite}));
    }

    ui::Div buttons = ui::div();
    // With the link button left out, Disconnect is the sole child and sits at the left, since
    // space is shared out only between two or more.
    buttons.id("collab-status-buttons").flex_row().items_center().justify_between();
    if (!link.empty())
        buttons.child(collab_button("collab-copy-invite", "Copy invite link", false, theme, text_size, [self, link](ui::App& a) {
            self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                copy_invite_link(s, link, acx);
                acx.notify();
            });
        }));
    buttons.child(collab_button("collab-disconnect", "Disconnect", true, theme, text_size, [self](ui::App& a) {
        self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
            // The flag goes down before the session does, so no later draw finds the card open
            // without a session to read.
            s.collab_client.collab_status_open = false;
            s.disconnect_collab(acx);
            acx.notify();
        });
    }));
    card.child(std::move(buttons));

    // Covers its whole parent, so that the card's top and right offsets are measured from the
    // parent's edges.
    ui::Div anchor = ui::div();
    anchor.id("collab-status-anchor").absolute().inset(px(0)).child(std::move(card));
    return std::move(anchor).into_any();
}

}  // namespace vantorix
