/*
 * Shows where the other peers of a session stand in a Paper, as coloured carets over its editor.
 * `paper_remote_carets` reduces the peers to plain values, and `paint_remote_carets` turns their
 * text offsets into points and draws them. Nothing is kept between the two, so a moved peer shows
 * only once the list is built again.
 */
#include "src/papers/remote_carets.h"

#include <algorithm>

#include "platform/ui/element.h"
#include "platform/ui/painter.h"
#include "platform/ui/text.h"
#include "platform/widgets/code_input.h"

namespace vantorix {

std::vector<RemoteCaret> paper_remote_carets(const CollabSession& session, const std::string& paper,
                                             const std::vector<ui::Hsla>& palette) {
    std::vector<RemoteCaret> out;
    if (palette.empty()) return out;
    for (const ServerPeer& peer : session.peers) {
        // The user's own entry is left out, recognised by the session's `peer_id` or, when set,
        // its `client_id`.
        if (peer.peer_id == session.peer_id || (session.client_id && peer.peer_id == *session.client_id)) continue;
        if (!peer.active || !peer.paper || peer.paper->paper != paper) continue;
        // Colours wrap around: with a palette of 8, colour 10 takes entry 2. A peer without an
        // anchor gets its caret as anchor, which means no selection.
        out.push_back(RemoteCaret{peer.name, palette[peer.color % palette.size()], peer.paper->caret,
                                  peer.paper->anchor.value_or(peer.paper->caret)});
    }
    return out;
}

void paint_remote_carets(const widgets::CodeInput& editor, ui::FrameCx& fx, const std::vector<RemoteCaret>& carets) {
    ui::Painter& painter = fx.painter();
    const float lh = editor.line_height();
    for (const RemoteCaret& c : carets) {
        const std::optional<ui::Point> at = editor.offset_position(c.caret);
        if (c.anchor != c.caret) {
            const std::optional<ui::Point> from = editor.offset_position(std::min(c.caret, c.anchor));
            const std::optional<ui::Point> to = editor.offset_position(std::max(c.caret, c.anchor));
            if (from && to && to->x != from->x) {
                // One box from the earlier position to the later one's x and
                // the bottom of its line.
                const float left = std::min(from->x, to->x), right = std::max(from->x, to->x);
                ui::Quad q;
                // From (40, 100) to (90, 120) with a line height of 20, the box starts at (40,
                // 100) and is 50 wide and 40 high.
                q.bounds = {{left, from->y}, {right - left, to->y + lh - from->y}};
                q.background = c.color.opacity(0.15f);
                painter.paint_quad(q);
            }
        }
        // Checked only now, since the selection above needs its own two positions.
        if (!at) continue;
        ui::Quad bar;
        bar.bounds = {*at, {2, lh}};
        bar.background = c.color;
        painter.paint_quad(bar);
        ui::TextRun run;
        run.color = ui::hsla(0, 0, 1, 1);
        run.len = c.name.size();
        const ui::ShapedLine name = fx.text_system().shape_line(c.name, 9, run);
        ui::Quad tag;
        // The tag stands on top of the bar; the 8 extra pixels leave 4 on each side of the name.
        tag.bounds = {{at->x, at->y - 13}, {name.width() + 8, 13}};
        tag.background = c.color;
        painter.paint_quad(tag);
        painter.paint_line(name, {at->x + 4, at->y - 13 + 1.5f}, 10);
    }
}

}  // namespace vantorix
