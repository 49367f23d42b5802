// The window's side of input methods: events and queries in UTF-16 units
// turned into byte-offset calls on the focused input's handler.
#include "platform/ui/input_method.h"

#include <algorithm>
#include <memory>

#include "platform/ui/text.h"
#include "platform/ui/window.h"

namespace ui {

namespace {

// The text without the composition, and where a byte offset of the full
// text falls in it.
struct Committed {
    std::string text;
    ByteRange marked;  // empty when there is none
    // With marked {3, 7}, byte 2 stays 2, byte 5 inside the composition becomes 3, and byte 9
    // becomes 5.
    size_t map(size_t byte) const {
        if (byte <= marked.start) return byte;
        if (byte >= marked.end) return byte - (marked.end - marked.start);
        return marked.start;
    }
};

Committed committed_text(const InputState& s) {
    Committed c;
    // An empty or out-of-range composition is ignored: the text stays whole and `marked` stays {0,
    // 0}, which makes map() return its argument.
    if (s.marked && s.marked->start < s.marked->end && s.marked->end <= s.text.size()) {
        c.marked = *s.marked;
        c.text = s.text.substr(0, s.marked->start) + s.text.substr(s.marked->end);
    } else c.text = s.text;
    return c;
}

}  // namespace

ByteRange byte_range_of_utf16(std::string_view text, Utf16Range r) {
    const Utf16Offsets offs(text);
    const size_t a = offs.to_utf8_after(r.start);
    // A reversed range collapses to an empty one at its start.
    return {a, std::max(a, offs.to_utf8_after(r.end))};
}

Utf16Range utf16_range_of_bytes(std::string_view text, ByteRange r) {
    const Utf16Offsets offs(text);
    return {offs.to_utf16(std::min(r.start, text.size())), offs.to_utf16(std::min(r.end, text.size()))};
}

std::string text_for_utf16_range(std::string_view text, Utf16Range r, Utf16Range* adjusted) {
    const ByteRange b = byte_range_of_utf16(text, r);
    // The range can differ from the request: in "a😀", units {0, 2} end inside the pair, so the
    // text is all 5 bytes and `adjusted` is {0, 3}.
    if (adjusted) *adjusted = utf16_range_of_bytes(text, b);
    return std::string(text.substr(b.start, b.end - b.start));
}

void detail::apply_input_method(InputHandler& handler, const InputMethodEdit& e, Window& window, App& app) {
    InputHandler* h = &handler;
    Window& w = window;
    std::optional<InputState> state = h->input_state(w, app);
    if (!state) {
        // A handler that only takes text.
        if (!e.commit.empty()) h->insert_text(e.commit, w, app);
        // Called for an empty pre-edit too, since that is how such a handler learns that the
        // composition ended.
        h->set_marked_text(e.preedit, w, app);
        return;
    }
    const bool had_marked = state->marked.has_value();
    bool committed = false;
    if (e.replacement_start != 0 || e.replacement_length != 0) {
        // The range is relative to the caret in the text without the
        // composition: drop the composition, then count from the caret.
        if (had_marked) {
            h->replace_text(state->marked, "", w, app);
            // Removing the composition changed the text and perhaps the caret, so the offsets
            // below need a fresh state.
            state = h->input_state(w, app);
            if (!state) return;
        }
        const Utf16Offsets offs(state->text);
        const long caret = static_cast<long>(offs.to_utf16(state->cursor));
        const long len = static_cast<long>(offs.utf16_len());
        // Clamped to the text: with the caret at 2 in 6 units, start -5 and length 3 give units 0
        // to 3. A negative length counts as 0.
        const long a = std::clamp(caret + e.replacement_start, 0L, len);
        const long b = std::clamp(a + std::max(0L, e.replacement_length), a, len);
        const ByteRange r{offs.to_utf8_after(static_cast<size_t>(a)), offs.to_utf8_after(static_cast<size_t>(b))};
        // Runs for an empty commit as well, which deletes the range.
        h->replace_text(r, e.commit, w, app);
        committed = true;
    } else if (!e.commit.empty()) {
        h->replace_text(std::nullopt, e.commit, w, app);
        // A commit already ends the composition, so this flag keeps the last branch below from
        // clearing it a second time.
        committed = true;
    }
    if (!e.preedit.empty()) {
        std::optional<size_t> caret;
        if (e.preedit_caret) {
            const Utf16Offsets offs(e.preedit);
            // The caret counts units of the pre-edit alone, not of the whole text; a negative one
            // goes to its start.
            caret = offs.to_utf8_after(static_cast<size_t>(std::max(0L, *e.preedit_caret)));
        }
        h->replace_and_mark_text(std::nullopt, e.preedit, caret, w, app);
    } else if (had_marked && !committed) {
        // The input method dropped its composition: its text goes.
        h->replace_and_mark_text(std::nullopt, "", std::nullopt, w, app);
    }
}

InputMethodAnswer detail::answer_input_method(InputHandler& handler, Window& w, App& app) {
    InputHandler* h = &handler;
    InputMethodAnswer a;
    a.enabled = true;
    a.hints = h->input_hints(w, app);
    a.cursor_rectangle = h->caret_bounds(w, app);
    std::optional<InputState> state = h->input_state(w, app);
    // A masked input still reports its hints and caret rectangle, set above, but leaves text and
    // offsets at their defaults.
    if (!state || a.hints.hidden_text) return a;
    const Committed c = committed_text(*state);
    const Utf16Offsets offs(c.text);
    // An end inside the composition moves to where the composition began. The clamp keeps a
    // handler's offset past the end from breaking substr below.
    const size_t cursor = std::min(c.map(state->cursor), c.text.size());
    const size_t anchor = std::min(c.map(state->anchor), c.text.size());
    a.cursor = static_cast<long>(offs.to_utf16(cursor));
    a.anchor = static_cast<long>(offs.to_utf16(anchor));
    // The anchor may lie on either side of the cursor: in "hello", cursor 4 and anchor 1 select
    // "ell".
    a.selected_text = c.text.substr(std::min(cursor, anchor), std::max(cursor, anchor) - std::min(cursor, anchor));
    a.surrounding_text = c.text;
    return a;
}

}  // namespace ui
