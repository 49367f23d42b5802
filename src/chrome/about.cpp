// The About window.
#include "src/chrome/about.h"

#include <fmt/format.h>

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/widgets/button.h"
#include "src/app/app_state.h"

namespace vantorix {

// The strings are made from the build macros on the first call and live until the program ends, so
// a caller may keep the reference.
const BuildInfo& build_info() {
    static const BuildInfo info{VANTORIX_VERSION, VANTORIX_BUILD_NUMBER, VANTORIX_BUILD_DATE, VANTORIX_MAKER_URL};
    return info;
}

AboutWindow::AboutWindow(ui::Context<AboutWindow>& cx, std::shared_ptr<ui::Desktop> desktop)
    : focus_(cx.app().focus_handle()), desktop_(std::move(desktop)) {}

ui::AnyElement AboutWindow::render(ui::Window& window, ui::Context<AboutWindow>& cx) {
    using ui::px;
    ui::App& app = cx.app();
    const bool have_config = app.has_global<configs::Config>();
    // The theme is a copy, so the hover handler below can hold its own after this call returns.
    // Without a configuration the window still draws, with the default theme and a base size of
    // 12.
    const configs::ResolvedTheme theme = have_config ? configs::current_config(app).theme : configs::default_resolved_theme();
    const float base = have_config ? configs::current_config(app).typography.font_size : 12.0f;
    // Focus is asked for on the first render alone; asking again on a redraw would pull it back
    // after it had moved elsewhere. The root element tracks the same handle, which brings key
    // presses to its Escape handler.
    if (!focus_requested) {
        focus_requested = true;
        window.focus(focus_);
    }
    // The mouse handlers outlive this call, so they hold a weak handle and do not keep the view
    // alive.
    const ui::WeakEntity<AboutWindow> self = cx.weak_entity();
    const BuildInfo& info = build_info();

    ui::Div close = ui::div();
    close.id("about-close")
        .size(px(26))
        .flex()
        .items_center()
        .justify_center()
        .rounded(4)
        .cursor_pointer()
        .hover([theme](ui::StyleRefiner& r) { r.bg(theme.bg_tab); })
        .child(icons::icon(icons::IconName::X).size(px(13)).text_color(theme.text_muted));
    widgets::make_clickable(close, window, "about-close", [](ui::Window& w, ui::App&) { w.request_close(); });

    std::shared_ptr<ui::Desktop> desktop = desktop_;
    ui::Div link = ui::div();
    // Text sizes scale with the base size: at 12 the link is 10.2 px and the title 19.2 px.
    link.id("about-link")
        .text_size(px(base * 0.85f))
        .text_color(theme.accent)
        .cursor_pointer()
        .child(info.maker_url)
        .on_mouse_down(ui::MouseButton::Left, [desktop, url = info.maker_url](const ui::MouseDownEvent&, ui::Window& w,
                                                                              ui::App&) {
            // Without this the press would go on to the root's handler and arm a drag.
            w.stop_propagation();
            // Only web addresses leave for the browser.
            if (desktop) (void)ui::open_url(*desktop, url, {"http", "https"});
        });

    ui::Div root = ui::div();
    root.id("about-root")
        .key_context("AboutWindow")
        .track_focus(focus_)
        .size_full()
        .relative()
        .flex_col()
        .items_center()
        .justify_center()
        .gap(px(6))
        .bg(theme.bg_panel)
        .text_color(theme.text_primary)
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](AboutWindow& s, ui::Context<AboutWindow>&) { s.should_move = true; });
        })
        .on_mouse_up(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            self.update(a, [](AboutWindow& s, ui::Context<AboutWindow>&) { s.should_move = false; });
        })
        .on_mouse_up_out(ui::MouseButton::Left, [self](const ui::MouseUpEvent&, ui::Window&, ui::App& a) {
            // A release outside the root disarms the drag too; otherwise the next motion over the
            // window would start a move with no button held.
            self.update(a, [](AboutWindow& s, ui::Context<AboutWindow>&) { s.should_move = false; });
        })
        .on_mouse_move([self](const ui::MouseMoveEvent&, ui::Window& w, ui::App& a) {
            // The flag is read and cleared in one update, so a press starts at most one move, on
            // the first motion after it. `move` stays false if the update does not run.
            bool move = false;
            self.update(a, [&](AboutWindow& s, ui::Context<AboutWindow>&) {
                move = s.should_move;
                s.should_move = false;
            });
            if (move) w.start_move();
        })
        .on_key_down([](const ui::KeyDownEvent& e, ui::Window& w, ui::App&) {
            // Escape counts only with no modifier held: shift+escape leaves the window open.
            if (e.keystroke.key == "escape" && !e.keystroke.modifiers.any()) w.request_close();
        })
        .child(ui::div().id("about-title").text_size(px(base * 1.6f)).font_weight(700).child("Vantorix"))
        .child(ui::div().id("about-maker").text_size(px(base * 0.85f)).text_color(theme.text_muted).child("by Vantorix"))
        .child(ui::div()
                   .id("about-version")
                   .text_size(px(base * 0.85f))
                   .child(fmt::format("Version {} ({})", info.version, info.build_number)))
        .child(ui::div()
                   .id("about-built")
                   .text_size(px(base * 0.8f))
                   .text_color(theme.text_muted)
                   .child(fmt::format("Built {}", info.build_date)))
        .child(std::move(link))
        // The press that clicks the button goes no further, so it starts
        // no drag.
        .child(ui::div()
                   .absolute()
                   .top(px(8))
                   .right(px(8))
                   .on_mouse_down(ui::MouseButton::Left,
                                  [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) { w.stop_propagation(); })
                   .child(std::move(close)));
    return std::move(root).into_any();
}

void open_about(ui::App& app, VantorApp& main, const AboutOpener& opener, std::shared_ptr<ui::Desktop> desktop) {
    // A window the user or the window manager closed counts as none.
    if (main.chrome.about_window && !main.chrome.about_window->closed()) {
        main.chrome.about_window->activate();
        return;
    }
    // Dropping the closed window first means that a failed opening below leaves the slot empty,
    // and the next call tries again.
    main.chrome.about_window.reset();
    ui::WindowOptions options;
    options.title = "About Vantorix";
    options.size = {360, 260};
    options.frameless = true;
    options.centered = true;
    std::unique_ptr<ui::Window> window = opener ? opener(app, options) : ui::open_window(app, options);
    if (!window) return;
    if (!desktop) desktop = std::shared_ptr<ui::Desktop>(ui::system_desktop());
    // The builder captures `desktop` by reference and moves it into the view, so it has to run
    // before this function returns.
    auto view = app.new_entity<AboutWindow>(
        [&](ui::Context<AboutWindow>& cx) { return AboutWindow(cx, std::move(desktop)); });
    window->set_root_view(view);
    window->activate();
    // From here `main` shares ownership of the window, and the check at the top finds it on the
    // next call.
    main.chrome.about_window = std::shared_ptr<ui::Window>(std::move(window));
}

}  // namespace vantorix
