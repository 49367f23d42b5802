/*
 * Turns a list of peers into rows of avatar, name and current sheet, or into a single line of text
 * when the list is empty. It keeps no state: the caller passes peers, colours and sizes and gets
 * back a finished element. The rows use the same avatar function that other cards can call on its
 * own.
 */
#include "src/collab/render_peer_list.h"

namespace vantorix {

using ui::px;

// The radius is far beyond half of `size`, which yields a full circle, and shrinking is off so
// that a long name beside it can't squeeze it into an oval.
ui::Div peer_avatar(float size, ui::Hsla fill, std::string initial, float text_size, ui::Hsla letters) {
    ui::Div d = ui::div();
    d.size(px(size))
        .flex_shrink_0()
        .rounded(9999)
        .flex()
        .items_center()
        .justify_center()
        .bg(fill)
        .text_color(letters)
        .text_size(px(text_size))
        .child(std::move(initial));
    return d;
}

ui::AnyElement render_peer_list(const std::vector<ServerPeer>& peers, const PeerListStyle& style) {
    if (peers.empty())
        return ui::div()
            .id("peer-list-empty")
            .text_size(px(0.9f * style.text_size))
            .text_color(style.muted)
            .child("No one else is on this document.")
            .into_any();
    ui::Div list = ui::div();
    list.id("peer-list").flex_col().gap(px(6));
    size_t i = 0;
    for (const ServerPeer& peer : peers) {
        // Ids come from the position, so two peers with the same name still get distinct ones: the
        // first row is peer-row-0, with peer-row-0-name inside it.
        const std::string id = "peer-row-" + std::to_string(i++);
        ui::Div names = ui::div();
        names.flex_col().child(ui::div().id(id + "-name").child(peer.name));
        if (peer.sheet)
            names.child(ui::div()
                            .id(id + "-sheet")
                            .text_size(px(0.85f * style.text_size))
                            .text_color(style.muted)
                            .child("on " + *peer.sheet));
        ui::Div row = ui::div();
        row.id(id)
            .flex_row()
            .items_center()
            .gap(px(8))
            .child(peer_avatar(20, peer_color(style.colours, peer.color), peer_initial(peer.name),
                               0.85f * style.text_size, style.letters)
                       .id(id + "-avatar"))
            .child(std::move(names));
        list.child(std::move(row));
    }
    return std::move(list).into_any();
}

}  // namespace vantorix
