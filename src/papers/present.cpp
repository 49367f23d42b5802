// The presentation overlay's drawing and its three operations.
#include "src/papers/present.h"

#include <algorithm>
#include <string>

#include "icons/icon_name.h"
#include "src/core/actions.h"

namespace vantorix::present {

using ui::px;

namespace {

size_t page_count(const Presentation& p) { return p.paper.read().pages.size(); }

using Op = void (*)(VantorApp&, ui::Window&, ui::Context<VantorApp>&);

// The keys stay with the overlay after a press on it.
void keep_keys(const VantorApp& s, ui::Window& w) {
    // A press that ran `exit_presentation` leaves no presentation here, so this does nothing and
    // the focus handed back to the earlier element stands. An unset focus handle is skipped too.
    if (s.papers.presentation && s.papers.presentation->focus) w.focus(s.papers.presentation->focus);
}

// A left press that runs `op` and goes no further (a button's press never
// also advances the slide).
ui::Listener<ui::MouseDownEvent> press(WeakApp app, Op op) {
    // The weak handle and the plain function pointer are captured by value, because the listener
    // runs long after this call has returned. An `op` must therefore be a lambda without captures;
    // it gets its state through its arguments.
    return [app, op](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        // The buttons sit inside the overlay, whose own left press steps forward. Without this,
        // Previous on slide index 3 would go to 2 and straight back to 3.
        w.stop_propagation();
        app.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            op(s, w, cx);
            keep_keys(s, w);
        });
    };
}

// `enabled` changes only the look: a dimmed icon, no pointer cursor, no hover. The caller attaches
// the listener either way, so a press on a dimmed button is still swallowed instead of reaching
// the overlay, and the bounds checks in `next_slide` and `prev_slide` make it a no-op.
ui::Div step_button(const char* id, icons::IconName icon, bool enabled) {
    ui::Div b = ui::div();
    b.id(id).w(px(34)).h(px(34)).rounded(4).flex().items_center().justify_center().flex_shrink_0().child(
        icons::icon(icon).size(px(18)).text_color(ui::hsla(0, 0, 1, enabled ? 1.0f : 0.25f)));
    if (enabled) b.cursor_pointer().hover([](ui::StyleRefiner& r) { r.bg(ui::hsla(0, 0, 1, 0.12f)); });
    return b;
}

}  // namespace

std::optional<ui::Div> render_presentation_controls(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.papers.presentation) return std::nullopt;
    const Presentation& p = *app.papers.presentation;
    const TypstTab& paper = p.paper.read();
    const size_t n = paper.pages.size();
    // This has to come before the clamp below, where `n - 1` on an unsigned zero would wrap to a
    // huge index.
    if (n == 0) return std::nullopt;
    // Only the drawn index is clamped; the stored one is left alone. With `slide_index` 7 and a
    // recompile down to 4 pages, `i` is 3 and the counter reads "4 / 4".
    const size_t i = std::min<size_t>(p.slide_index, n - 1);
    const WeakApp self = cx.weak_entity();

    ui::Div overlay = ui::div();
    overlay.id(kPresentationOverlayId)
        .absolute()
        .inset(px(0))
        .bg(ui::hsla(0, 0, 0, 1))
        .flex()
        .items_center()
        .justify_center()
        // Presses stop here: nothing under the slides hears them.
        .occlude()
        .key_context("Presentation");
    if (p.focus) overlay.track_focus(p.focus);
    // The slides hold the keyboard: a key bound to stepping, to leaving or
    // to quitting goes on to its binding; any other stops here, so that the
    // window's own keys (a new sheet or Paper, a chart, the find bar, the
    // next tab) change nothing unseen under the slides, and the find bar
    // does not take the keys away from them.
    overlay.on_key_down([](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
        // Only the single keystroke is matched, against the contexts now in focus. Anything short
        // of a complete match, such as a key with no binding, falls through to the stop at the
        // end.
        const ui::Keymap::Match m = a.keymap().match({e.keystroke}, w.context_stack());
        if (m.kind == ui::Keymap::Match::Kind::Complete && m.binding) {
            // The actions are compared by their full registered names. An action renamed elsewhere
            // but not here would have its key swallowed while presenting, and a new presentation
            // action needs an entry here as well.
            const std::string& action = m.binding->action.name();
            if (action == "zorbel::PresentNextSlide" || action == "zorbel::PresentPrevSlide" ||
                action == "zorbel::ExitPresentation" || action == "zorbel::QuitApp")
                return;
        }
        w.stop_propagation();
    });
    // A press anywhere else on the overlay advances.
    overlay.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
        // On the last slide `next_slide` does nothing, so clicking through never ends the
        // presentation. The focus is renewed even then.
        self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& acx) {
            next_slide(s, acx);
            keep_keys(s, w);
        });
    });
    // Images and errors are separate lists that may be shorter than `pages`, so each is checked
    // against its own size. A page with neither draws just the black background and the controls.
    if (i < paper.page_images.size() && !paper.page_images[i].empty())
        overlay.child(ui::div().id("present-slide").size_full().child(
            ui::img(paper.page_images[i]).size_full().object_fit(ui::ObjectFit::Contain)));
    else if (i < paper.page_image_errors.size() && !paper.page_image_errors[i].empty())
        overlay.child(ui::div()
                          .id("present-slide-note")
                          .p(px(48))
                          .text_size(px(16))
                          .text_color(ui::hsla(0, 0, 0.75f, 1))
                          .child("This page cannot be shown (" + paper.page_image_errors[i] + ")."));

    ui::Div pill = ui::div();
    pill.id("present-controls")
        .flex_row()
        .items_center()
        .gap(px(4))
        .bg(ui::hsla(0, 0, 0, 0.45f))
        .rounded(6)
        .padding_x(px(8))
        .padding_y(px(4));
    // Both buttons are dimmed by the clamped index, so they agree with the counter: with 5 pages,
    // Previous is dim at `i` 0 and Next at `i` 4.
    pill.child(step_button("present-prev", icons::IconName::ChevronLeft, i > 0)
                   .on_mouse_down(ui::MouseButton::Left, press(self, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                       prev_slide(s, cx);
                   })));
    pill.child(ui::div()
                   .id("present-counter")
                   .padding_x(px(12))
                   .text_size(px(13))
                   .text_color(ui::hsla(0, 0, 1, 0.85f))
                   .child(std::to_string(i + 1) + " / " + std::to_string(n)));
    pill.child(step_button("present-next", icons::IconName::ChevronRight, i + 1 < n)
                   .on_mouse_down(ui::MouseButton::Left, press(self, [](VantorApp& s, ui::Window&, ui::Context<VantorApp>& cx) {
                       next_slide(s, cx);
                   })));
    // The bar spans the full width only to centre the pill. Neither has a press listener, so a
    // press beside the buttons, the counter included, goes on to the overlay and advances.
    overlay.child(ui::div()
                      .id("present-bar")
                      .absolute()
                      .bottom(px(20))
                      .left(px(0))
                      .right(px(0))
                      .flex_row()
                      .justify_center()
                      .child(std::move(pill)));

    overlay.child(ui::div()
                      .id("present-exit")
                      .absolute()
                      .top(px(20))
                      .right(px(20))
                      .w(px(34))
                      .h(px(34))
                      .rounded(4)
                      .flex()
                      .items_center()
                      .justify_center()
                      .bg(ui::hsla(0, 0, 0, 0.35f))
                      .cursor_pointer()
                      .hover([](ui::StyleRefiner& r) { r.bg(ui::hsla(0, 0, 1, 0.18f)); })
                      .child(icons::icon(icons::IconName::X).size(px(18)).text_color(ui::hsla(0, 0, 1, 0.6f)))
                      .on_mouse_down(ui::MouseButton::Left,
                                     press(self, [](VantorApp& s, ui::Window& w, ui::Context<VantorApp>& cx) {
                                         exit_presentation(s, &w, cx);
                                     })));
    return overlay;
}

// The count is taken at the step, not from the last frame. No pages gives a `last` of 0, and an
// index already past the end after a shorter compile does not move either.
void next_slide(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.papers.presentation) return;
    const size_t n = page_count(*app.papers.presentation);
    const uint64_t last = n > 0 ? n - 1 : 0;
    if (app.papers.presentation->slide_index >= last) return;
    ++app.papers.presentation->slide_index;
    cx.notify();
}

// The zero check also guards the unsigned index, which would wrap on the decrement.
void prev_slide(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.papers.presentation || app.papers.presentation->slide_index == 0) return;
    --app.papers.presentation->slide_index;
    cx.notify();
}

// The presentation is moved into a local first, so its focus handle outlives the state being
// cleared. The `reset` is needed because a moved-from optional still holds a value. A second call
// finds nothing and returns without a redraw.
void exit_presentation(VantorApp& app, ui::Window* window, ui::Context<VantorApp>& cx) {
    std::optional<Presentation> taken = std::move(app.papers.presentation);
    app.papers.presentation.reset();
    if (!taken) return;
    // The call is a toggle, so the window's present state is checked: if the user has already left
    // full screen, toggling would enter it again.
    if (taken->entered_fullscreen && window && window->state().fullscreen) window->toggle_fullscreen();
    // The overlay's focus goes with it; without this the keys typed next
    // would reach nothing until a click.
    if (window && taken->focus_before != 0 && taken->focus.contains_focused(*window))
        window->focus(ui::FocusHandle(taken->focus_before));
    cx.notify();
}

}  // namespace vantorix::present
