/*
 * Builds the sharing card anew from the app's current state on every draw and turns its clicks
 * into changes of that state. `sharing_card_state` reduces the hosting and session fields to one
 * case, and `render_sharing_popover` switches on it to fill a card and a row of buttons. Handlers
 * outlive the draw, so they hold a weak handle and copies of values, change the app inside
 * `update`, and notify so that the next draw shows the result. The open card and its unfolded
 * address list are two flags in `app.hosting`, while the chosen address lives in the config.
 */
#include "src/app/render_sharing_popover.h"

#include "configs/config_global.h"
#include "configs/setting_values.h"
#include "formula-vm/text.h"
#include "icons/icon_name.h"
#include "src/app/app_state.h"
#include "src/collab/link_status.h"
#include "src/collab/render_collab_status.h"
#include "src/collab/render_peer_list.h"
#include "src/core/palette.h"

namespace vantorix {

using ui::px;

namespace {

// Saturation 0 with lightness 1 and alpha 1 is opaque white in every theme, unlike the other
// colours here, which come from the theme or the link status.
const ui::Hsla kRenderSharingPopoverWhite = ui::hsla(0, 0, 1, 1);

ui::Div render_sharing_popover_text_line(const std::string& id, std::string text, float size, ui::Hsla colour) {
    ui::Div d = ui::div();
    d.id(id).text_size(px(size)).text_color(colour).child(std::move(text));
    return d;
}

// The dot's colour and the words come from one `link_status` result, so they can't disagree within
// a draw. The radius is far larger than the 7 px box, which makes the dot a circle.
ui::Div status_line(const CollabSession& session, float text_size, const configs::ResolvedTheme& theme) {
    const LinkStatus status = link_status(session);
    ui::Div line = ui::div();
    line.id("sharing-status")
        .flex_row()
        .items_center()
        .gap(px(6))
        .child(ui::div().id("sharing-status-dot").size(px(7)).rounded(9999).bg(status.color))
        .child(render_sharing_popover_text_line("sharing-status-text", std::string(status.text), 0.9f * text_size, theme.text_muted));
    return line;
}

// Closes the card, then runs `then` in the same update.
std::function<void(ui::App&)> closing(WeakApp self, std::function<void(VantorApp&, ui::Context<VantorApp>&)> then) {
    return [self, then = std::move(then)](ui::App& a) {
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            // The flag is cleared before `then` runs, so an action that opens a dialog already
            // finds the card closed. The one notify after both covers the two changes.
            s.hosting.sharing_popover_open = false;
            then(s, cx);
            cx.notify();
        });
    };
}

}  // namespace

// The order of the tests is the precedence. With a hosted server and a session both present the
// answer is Hosting, so that case has to look at the session itself. Hosting guarantees a
// non-empty `hosted_server` and Connected a non-empty `collab_session`; the drawing code
// dereferences them on that promise.
SharingCardState sharing_card_state(const VantorApp& app) {
    if (app.hosting.hosting_starting) return SharingCardState::Starting;
    if (app.hosting.hosted_server) return SharingCardState::Hosting;
    if (app.collab_client.collab_session) return SharingCardState::Connected;
    return SharingCardState::Idle;
}

void pick_bind_address(VantorApp& app, const std::string& value, ui::Context<VantorApp>& cx) {
    configs::Config copy = configs::current_config(cx.app());
    if (copy.collab.server_bind_addr == value) return;
    copy.collab.server_bind_addr = value;
    // Installed before it is saved, so the new address is in force for the run whatever becomes of
    // the write.
    configs::install_config(cx.app(), copy);
    save_config_told(app, copy, cx);
}

ui::AnyElement render_sharing_popover(VantorApp& app, ui::Window&, ui::Context<VantorApp>& cx, float text_size) {
    const configs::ResolvedTheme theme = palette_of(cx.app()).theme;
    const configs::Config& config = configs::current_config(cx.app());
    const WeakApp self = cx.weak_entity();
    const std::vector<ui::Hsla> colours = distinct_peer_colors(theme);
    // Both sizes scale with the caller's text size: at 14 px, `small` is 12.6 px and `smaller`
    // 11.9 px.
    const float small = 0.9f * text_size, smaller = 0.85f * text_size;
    // Held as a string of its own, since the copy button's handler takes it along and copies the
    // link as it was when the card was drawn.
    const std::string link = configs::collab_invite_link(config);

    ui::Div card = ui::div();
    card.id("sharing-popover")
        .absolute()
        .bottom(px(30))
        .left(px(8))
        .w(px(320))
        .p(px(12))
        .flex_col()
        .gap(px(8))
        .bg(theme.surface)
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(8)
        .text_size(px(text_size))
        .text_color(theme.text_primary)
        .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
        .on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            // A press outside the card clears both flags, so after it the card opens again with
            // the address list folded.
            self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                s.hosting.sharing_popover_open = false;
                s.hosting.sharing_addr_list_open = false;
                acx.notify();
            });
        });
    // Appends to `card` at once, so each case calls it before adding its other lines to keep the
    // title on top.
    auto title = [&](const std::string& t) { card.child(ui::div().id("sharing-title").font_weight(600).child(t)); };
    // Filled by the cases but attached only after the switch, which keeps the buttons below
    // whatever lines a case adds. While the server is starting the row stays empty.
    ui::Div buttons = ui::div();
    buttons.id("sharing-buttons").flex_row().items_center().justify_between();

    switch (sharing_card_state(app)) {
        case SharingCardState::Starting:
            title("Sharing");
            card.child(render_sharing_popover_text_line("sharing-text", "Starting the sharing server\u2026", small, theme.text_muted));
            break;
        case SharingCardState::Hosting: {
            title("Sharing this folder");
            card.child(render_sharing_popover_text_line("sharing-folder", app.hosting.hosted_server->served_folder(), smaller, theme.text_muted));
            // Hosting doesn't imply a session. The null pointer stands for a window that has
            // joined no server, and the branches below tell that apart from a session on the own
            // server and one on another server.
            const CollabSession* session = app.collab_client.collab_session ? &*app.collab_client.collab_session : nullptr;
            if (!session) {
                card.child(render_sharing_popover_text_line("sharing-text", "This window isn't joined to its own server.", small, theme.text_muted));
            } else if (is_own_server(session->server, app.hosting.hosted_server->own_address())) {
                card.child(status_line(*session, text_size, theme));
                // Peers are listed only once the session has a document; until then a hint takes
                // the list's place.
                if (session->doc_id)
                    card.child(render_peer_list(other_peers(session->peers, session->peer_id),
                                                PeerListStyle{text_size, colours, theme.text_muted, kRenderSharingPopoverWhite}));
                else
                    card.child(render_sharing_popover_text_line("sharing-text", "Open a shared file to see who's on it.", small, theme.text_muted));
            } else {
                card.child(render_sharing_popover_text_line("sharing-text",
                                     "You're signed in to a different server \u2014 see the title-bar status.", small,
                                     theme.text_muted));
            }
            // An empty link leaves the button out, so its handler can't be reached without
            // something to copy.
            if (!link.empty())
                buttons.child(collab_button("sharing-copy-invite", "Copy invite link", false, theme, text_size,
                                            [self, link](ui::App& a) {
                                                // Doesn't go through `closing`, so the card stays
                                                // open after the link is copied.
                                                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                                                    copy_invite_link(s, link, acx);
                                                    acx.notify();
                                                });
                                            }));
            buttons.child(collab_button("sharing-stop", "Stop sharing", true, theme, text_size,
                                        closing(self, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                                            set_collab_server_enabled(s, false, acx);
                                        })));
            break;
        }
        case SharingCardState::Connected: {
            // A reference into the app's state, good for this draw only; the Disconnect handler
            // below reaches the app through `self` instead.
            const CollabSession& session = *app.collab_client.collab_session;
            title(session.can_edit ? "Connected" : "Connected \u2014 view only");
            card.child(render_sharing_popover_text_line("sharing-server", session.server, smaller, theme.text_muted));
            card.child(status_line(session, text_size, theme));
            if (session.doc_id)
                card.child(render_peer_list(other_peers(session.peers, session.peer_id),
                                            PeerListStyle{text_size, colours, theme.text_muted, kRenderSharingPopoverWhite}));
            else
                card.child(render_sharing_popover_text_line("sharing-text", "Open a shared file to collaborate.", small, theme.text_muted));
            // The growing spacer takes up the free width and pushes the lone Disconnect button to
            // the right edge.
            buttons.child(ui::div().flex_grow());
            buttons.child(collab_button("sharing-disconnect", "Disconnect", true, theme, text_size,
                                        closing(self, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                                            s.disconnect_collab(acx);
                                        })));
            break;
        }
        case SharingCardState::Idle: {
            title("Sharing");
            card.child(render_sharing_popover_text_line("sharing-text",
                                 "Host a folder of .vantor files so others can open and edit them with you \u2014 "
                                 "you'll pick the folder when sharing starts.",
                                 small, theme.text_muted));
            // A function set in `hosting_seams` replaces the system's address list. Either way the
            // addresses are fetched again on every draw of the idle card, so a changed network
            // shows up at the next one.
            const auto interfaces =
                app.hosting.hosting_seams.interfaces ? app.hosting.hosting_seams.interfaces() : list_interface_addresses();
            const std::vector<AddressOption> options = bind_address_options(interfaces, config.collab.server_bind_addr);
            // Trimmed, so blanks around the stored address don't keep it from matching an option
            // below.
            const std::string current(vm::trim_unicode(config.collab.server_bind_addr));
            // Stays empty when no option's value equals the trimmed setting; the trigger then
            // shows just its chevron. The first match wins.
            std::string current_label;
            for (const AddressOption& o : options)
                if (o.value == current) {
                    current_label = o.label;
                    break;
                }
            ui::Div trigger = ui::div();
            trigger.id("sharing-bind-addr")
                .flex_row()
                .items_center()
                .gap(px(4))
                .cursor_pointer()
                .text_size(px(small))
                .child(current_label)
                .child(icons::icon(icons::IconName::ChevronDown).size(px(12)))
                .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                    w.stop_propagation();
                    self.update(a, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                        // Flips the flag as it stands at the click, not as it was when drawn. The
                        // list itself appears or goes at the redraw that the notify asks for.
                        s.hosting.sharing_addr_list_open = !s.hosting.sharing_addr_list_open;
                        acx.notify();
                    });
                });
            ui::Div row = ui::div();
            row.id("sharing-bind-row")
                .flex_row()
                .items_center()
                .gap(px(8))
                .child(render_sharing_popover_text_line("sharing-share-on", "Share on", smaller, theme.text_muted))
                .child(std::move(trigger));
            card.child(std::move(row));
            if (app.hosting.sharing_addr_list_open) {
                ui::Div list = ui::div();
                list.id("sharing-addr-list").flex_col().gap(px(2));
                for (const AddressOption& o : options) {
                    ui::Div item = ui::div();
                    // The id is built from the address, so it stays the same for an address even
                    // when its place in the list changes.
                    item.id("sharing-addr-" + o.value)
                        .padding_x(px(6))
                        .padding_y(px(2))
                        .rounded(4)
                        .cursor_pointer()
                        .text_size(px(small))
                        .text_color(o.value == current ? theme.accent : theme.text_primary)
                        .hover([hover = theme.bg_tab](ui::StyleRefiner& r) { r.bg(hover); })
                        .child(o.label)
                        .on_mouse_down(ui::MouseButton::Left,
                                       [self, value = o.value](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                                           w.stop_propagation();
                                           self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
                                               // Picking the address already set returns early
                                               // without a save, and the list still folds.
                                               pick_bind_address(s, value, acx);
                                               s.hosting.sharing_addr_list_open = false;
                                               acx.notify();
                                           });
                                       });
                    list.child(std::move(item));
                }
                card.child(std::move(list));
            }
            // Connecting is offered only while the client side is enabled in the config; Start
            // Sharing doesn't depend on it.
            if (config.collab.client_enabled)
                buttons.child(collab_button("sharing-connect", "Connect to a server\u2026", false, theme, text_size,
                                            closing(self, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                                                s.open_connect_dialog(acx);
                                            })));
            buttons.child(collab_button("sharing-start", "Start Sharing\u2026", true, theme, text_size,
                                        closing(self, [](VantorApp& s, ui::Context<VantorApp>& acx) {
                                            set_collab_server_enabled(s, true, acx);
                                        })));
            break;
        }
    }
    card.child(std::move(buttons));

    // The anchor is stretched over its whole parent, so the card's 30 px from the bottom and 8 px
    // from the left are measured from the parent's edges.
    ui::Div anchor = ui::div();
    anchor.id("sharing-anchor").absolute().inset(px(0)).child(std::move(card));
    return std::move(anchor).into_any();
}

}  // namespace vantorix
