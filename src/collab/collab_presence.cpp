/*
 * Works out how the other participants are shown: their colours, their initials, and which of them
 * appear over the active tab. The functions keep no state and read only the theme or session
 * passed in. A palette from distinct_peer_colors is meant to be indexed through peer_color, which
 * wraps large indices.
 */
#include "src/collab/collab_presence.h"

#include <cmath>

#include "formula-vm/text.h"
#include "platform/core/utf8.h"

namespace vantorix {

std::vector<ui::Hsla> distinct_peer_colors(const configs::ResolvedTheme& theme) {
    const ui::Hsla a = theme.accent;
    std::vector<ui::Hsla> out;
    for (const ui::Hsla& c : theme.formula_refs) {
        // Hues are compared as plain numbers (0.99 and 0.01 are 0.98 apart),
        // and only differences below the limits count as close.
        const bool close =
            std::fabs(c.h - a.h) < 0.04f && std::fabs(c.s - a.s) < 0.2f && std::fabs(c.l - a.l) < 0.2f;
        if (!close) out.push_back(c);
    }
    // A hue of 0.7 becomes 1.2 and wraps to 0.2.
    if (out.empty()) out.push_back(ui::Hsla{std::fmod(a.h + 0.5f, 1.0f), a.s, a.l, a.a});
    return out;
}

ui::Hsla peer_color(const std::vector<ui::Hsla>& palette, uint8_t i) {
    return palette.empty() ? ui::Hsla{} : palette[i % palette.size()];
}

std::string peer_initial(std::string_view name) {
    if (name.empty()) return "?";
    const auto [ch, len] = platform::decode_utf8(name);
    (void)ch;
    // A decoded length of 0 still takes one byte.
    return vm::unicode_upper(name.substr(0, len == 0 ? 1 : len));
}

// The pointers refer into `session.peers` and dangle once that vector is changed.
std::vector<const ServerPeer*> visible_peers(const CollabSession& session, const std::optional<std::string>& active_tab) {
    std::vector<const ServerPeer*> out;
    for (const ServerPeer& p : session.peers) {
        if (p.peer_id == session.peer_id) continue;
        // With no active tab, only peers without a sheet remain.
        if (!p.sheet || (active_tab && *p.sheet == *active_tab)) out.push_back(&p);
    }
    return out;
}

size_t other_participants(const CollabSession& session) {
    size_t n = 0;
    for (const ServerPeer& p : session.peers) n += p.peer_id != session.peer_id;
    return n;
}

}  // namespace vantorix
