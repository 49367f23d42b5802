// ui-gallery: a live window showing the UI layer's elements: a small grid
// of bordered cells with an elided label and a corner mark, a card with a
// shadow and tinted icons, a dashed box, opacity steps, an image and a
// monospace command line. The grid takes the keyboard: Tab and Shift-Tab
// (bindings in its "DataTable" context) and the arrow keys move the cursor,
// a click puts it on a cell, a right click opens a context menu that a
// press elsewhere or Escape closes. The window is frameless: its title bar
// is drawn here (a press moves the window; minimise, maximise and close
// buttons) and its edges resize it. Below the swatch sits a text input;
// the capture shows it with an input-method composition underlined.
//
//   ui-gallery [--out FILE.png] [--raster]
//
// With --out the program captures its first frames into FILE.png and exits.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/core/log.h"
#include "platform/ui/action.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/overlay.h"
#include "platform/ui/window.h"
#include "platform/widgets/text_input.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// Builds an element tree from one `Gallery` entity and shows it in a window. Input handlers change
// the entity's fields and call `notify`, and `render` makes the whole tree afresh from those
// fields, so no element holds state of its own here. `main` sets up the platform, the app, the key
// bindings and the entities in that order, then either hands over to the event loop or pumps it
// while a coroutine composes text, waits for frames and saves a picture. The swatch image is drawn
// beforehand through a separate app on a test dispatcher.
const char* kFunnel =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M2 3h20l-8 9v7l-4 2v-9z" fill="black"/></svg>)";
const char* kCheck =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 12l5 5L20 6" fill="none" stroke="black" stroke-width="3"/></svg>)";
const char* kCross =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M5 5l14 14M19 5L5 19" stroke="black" stroke-width="3"/></svg>)";

// Style calls here take `Hsla`, so packed values such as 0x2563eb are converted in this one place;
// the result can still be thinned, as `accent.opacity(0.7f)` does.
Hsla hex(uint32_t rgb_value) { return rgb(rgb_value).to_hsla(); }

// An aggregate: `main` fills it by position, so a field added or moved here must be matched in
// that initialiser.
struct Gallery {
    Image swatch;
    // The same handle that `main` focuses at start; the grid tracks it in `render`, which puts the
    // grid on the focus path for keys and actions.
    FocusHandle focus;
    // Zero-based and kept within rows 0 to 4 and columns 0 to 2. The row numbers on screen are one
    // higher, so the starting cell (2, 1) is in the row labelled 3.
    int cur_r = 2, cur_c = 1;
    // Where the last right press landed, which is where the menu opens; `nullopt` means no menu is
    // shown.
    std::optional<Point> menu;
    Entity<widgets::TextInput> input;

    // Columns wrap into the neighbouring row, while rows stop at the ends. From (1, 2), `move(0,
    // 1)` makes column 3, which becomes 0 with `dr` raised to 1, giving (2, 0). From the last cell
    // (4, 2) the row is clamped, so the cursor goes to (4, 0). One wrap is applied per call, so
    // `dc` must stay within -3 to 3.
    void move(int dr, int dc) {
        cur_c += dc;
        if (cur_c > 2) cur_c = 0, ++dr;
        if (cur_c < 0) cur_c = 2, --dr;
        cur_r = std::clamp(cur_r + dr, 0, 4);
    }

    // The custom title bar: a press on it moves the window; its buttons
    // minimise, maximise or restore, and close.
    static AnyElement title_bar() {
        // `act` is a plain function pointer, so the lambdas passed in below must not capture
        // anything; each gets its window as the argument.
        auto button = [](const char* id, const char* glyph, void (*act)(Window&)) {
            return div()
                .id(id)
                .size(px(24))
                .rounded(4)
                .bg(hex(0x374151))
                .flex()
                .items_center()
                .justify_center()
                .cursor_pointer()
                .hover([](StyleRefiner& r) { r.bg(hex(0x4b5563)); })
                .on_mouse_down(MouseButton::Left,
                               [act](const MouseDownEvent&, Window& w, App&) {
                                   // The button sits inside the title bar, whose own left-press
                                   // handler starts a window move. Stopping the event here keeps a
                                   // press on a button from also dragging or maximising the
                                   // window.
                                   w.stop_propagation();
                                   act(w);
                               })
                .child(glyph);
        };
        return div()
            .id("title")
            .flex_row()
            .items_center()
            .gap(px(6))
            .h(px(36))
            .padding_x(px(12))
            .bg(hex(0x1f2937))
            .text_color(white())
            .font_bold()
            .on_mouse_down(MouseButton::Left, [](const MouseDownEvent& e, Window& w, App&) {
                // The second press of a double click toggles the maximised state instead of
                // starting another move.
                if (e.click_count == 2) w.toggle_maximize();
                else w.start_move();
            })
            .child(div().mr_auto().child("Vantorix UI gallery"))
            .child(button("title-minimize", "\u2013", [](Window& w) { w.minimize(); }))
            .child(button("title-maximize", "\u25a1", [](Window& w) { w.toggle_maximize(); }))
            .child(button("title-close", "\u00d7", [](Window& w) { w.request_close(); }))
            .into_any();
    }

    AnyElement render(Window&, Context<Gallery>& cx) {
        WeakEntity<Gallery> self = cx.weak_entity();
        // Adapts a handler of the form `f(gallery, event)` to the element callback signature. The
        // event type is left generic, so one adapter serves actions, keys and mouse presses. The
        // weak handle and `f` are captured by value because the callbacks run after `render` has
        // returned. `notify` follows each handler, even one that changed nothing, such as an
        // unused key.
        auto on = [self](auto f) {
            return [self, f](const auto& event, Window&, App& app) {
                self.update(app, [&](Gallery& g, Context<Gallery>& c) {
                    f(g, event);
                    c.notify();
                });
            };
        };
        const Hsla grid_line = hex(0xd0d4da), header_bg = hex(0xe8eaee), accent = hex(0x2563eb);

        // The grid: a header row and five rows of three cells.
        Div grid = div();
        // The width is the sum of a row's parts: a 32 px number column and three 80 px cells, 32 +
        // 3 * 80 = 272. Header and body rows repeat those widths and forbid shrinking, so the
        // columns line up; change them together.
        grid.id("grid").flex_col().self_start().w(px(272)).bg(white()).border(1).border_color(grid_line);
        // The context and the two action names are matched as text against the bindings added in
        // `main`, so a rename has to be made in both places.
        grid.track_focus(focus)
            .key_context("DataTable")
            .on_action("datatable::TableTab", on([](Gallery& g, const Action&) { g.move(0, 1); }))
            .on_action("datatable::TableTabPrev", on([](Gallery& g, const Action&) { g.move(0, -1); }))
            .on_key_down(on([](Gallery& g, const KeyDownEvent& e) {
                // Unlike Tab, the left and right arrows stop at the row's edge: the column tests
                // keep `move` from wrapping. Up and down need no test because `move` clamps the
                // row.
                const std::string& k = e.keystroke.key;
                if (k == "up") g.move(-1, 0);
                else if (k == "down") g.move(1, 0);
                else if (k == "left" && g.cur_c > 0) g.move(0, -1);
                else if (k == "right" && g.cur_c < 2) g.move(0, 1);
                else if (k == "escape") g.menu.reset();
            }));
        Div header = div();
        header.flex_row().h(px(22)).bg(header_bg).border_b(1).border_color(grid_line);
        header.child(div().w(px(32)).flex_shrink_0().border_r(1).border_color(grid_line));
        const char* letters[] = {"A", "B", "C"};
        for (int c = 0; c < 3; ++c)
            header.child(div()
                             .id(ElementId("col-header-", static_cast<uint64_t>(c)))
                             .w(px(80))
                             .flex_shrink_0()
                             .flex_row()
                             .items_center()
                             .justify_center()
                             .border_r(1)
                             .border_color(grid_line)
                             .child(letters[c]));
        grid.child(std::move(header));
        const char* texts[5][3] = {{"Region", "Sales", "Share"},
                                   {"North", "1 204", "31 %"},
                                   {"South and the far south-west", "988", "25 %"},
                                   {"East", "1 530", "39 %"},
                                   {"West", "=SUM(B2:B5)", "#DIV/0!"}};
        for (int r = 0; r < 5; ++r) {
            Div row = div();
            // Shades the odd indexes, 1 and 3, which are the rows labelled 2 and 4.
            row.flex_row().h(px(22)).border_b(1).border_color(grid_line).when(r % 2 == 1, [](Div& d) {
                d.bg(hex(0xf7f8fa));
            });
            row.child(div()
                          .w(px(32))
                          .flex_shrink_0()
                          .flex_row()
                          .items_center()
                          .justify_end()
                          .padding_x(px(6))
                          .bg(header_bg)
                          .border_r(1)
                          .border_color(grid_line)
                          .child(std::to_string(r + 1)));
            for (int c = 0; c < 3; ++c) {
                Div cell = div();
                // Packs both coordinates into one number so that each cell has its own id: the row
                // goes in the upper 32 bits and the column in the lower. Cell (2, 1) gets 2 * 2^32
                // + 1 = 8589934593.
                cell.id(ElementId("cell-", static_cast<uint64_t>(r) << 32 | static_cast<uint64_t>(c)))
                    .relative()
                    .w(px(80))
                    .flex_shrink_0()
                    .flex_row()
                    .items_center()
                    .padding_x(rems(0.5))
                    .border_r(1)
                    .border_color(grid_line)
                    .when(c > 0 && r > 0, [](Div& d) { d.justify_end(); })
                    .child(div().min_w_0().truncate().child(texts[r][c]));
                // `render` compares each cell with the cursor, so moving it needs only new `cur_r`
                // and `cur_c` values and a repaint.
                if (r == cur_r && c == cur_c) cell.bg(hex(0xdbeafe)).border(2).border_color(accent);
                // `r` and `c` are captured by value: the loop variables are gone by the time a
                // press arrives.
                cell.on_mouse_down(MouseButton::Left, on([r, c](Gallery& g, const MouseDownEvent&) {
                    g.cur_r = r, g.cur_c = c;
                    g.menu.reset();
                }));
                // A right press moves the cursor as well, so the menu opens for the cell under the
                // pointer. The stored position is read back by `anchored()` at the end of
                // `render`.
                cell.on_mouse_down(MouseButton::Right, on([r, c](Gallery& g, const MouseDownEvent& e) {
                    g.cur_r = r, g.cur_c = c;
                    g.menu = e.position;
                }));
                // The last cell, the one showing "#DIV/0!", is marked as an error with red text
                // and a corner triangle. The canvas is absolute and fills the cell, which is
                // `relative()`, so it takes no room from the label.
                if (r == 4 && c == 2) {
                    cell.text_color(hex(0xdc2626));
                    cell.child(canvas([](const Bounds& b, Painter& p) {
                                   Path tri;
                                   // A right triangle with 6 px legs along the top and left edges,
                                   // its right angle in the cell's top left corner.
                                   tri.move_to(b.origin).line_to({b.left() + 6, b.top()}).line_to({b.left(), b.top() + 6}).close();
                                   p.fill_path(tri, hex(0xdc2626));
                               })
                                   .absolute()
                                   .top(px(0))
                                   .left(px(0))
                                   .size_full());
                }
                row.child(std::move(cell));
            }
            grid.child(std::move(row));
        }

        // The card.
        Div icons = div();
        icons.flex_row().gap(px(8)).items_center();
        // The icon sources are drawn in black; the colour seen comes from `text_color`, so one
        // source can serve several tints.
        icons.child(svg().data("funnel", kFunnel).size(px(16)).text_color(accent));
        icons.child(svg().data("check", kCheck).size(px(16)).text_color(hex(0x16a34a)));
        icons.child(svg().data("cross", kCross).size(px(16)).text_color(hex(0xdc2626)));
        Div card = div();
        card.id("card")
            .flex_col()
            .gap(px(8))
            .p(px(12))
            .bg(white())
            .rounded(8)
            .shadow(BoxShadow{hsla(0, 0, 0, 0.25f), {0, 2}, 8, 0})
            .child(div().font_bold().child("Card with a shadow"))
            .child(std::move(icons));

        Div fades = div();
        fades.id("fades").flex_row().gap(px(8));
        const float steps[] = {1.0f, 0.6f, 0.3f};
        for (int i = 0; i < 3; ++i)
            fades.child(div().id(ElementId("fade-", static_cast<uint64_t>(i))).size(px(24)).rounded(4).bg(accent).opacity(steps[i]));

        // Takes the width the grid leaves. At the starting width of 640 that is 640 - 2 * 12
        // padding - 12 gap - 272 = 332 px.
        Div right = div();
        right.flex_col()
            .flex_1()
            .min_w_0()
            .gap(px(12))
            .child(std::move(card))
            .child(div().id("dashed").p(px(8)).border(1).border_color(hex(0x6b7280)).border_dashed().child("Dashed border"))
            .child(std::move(fades))
            .child(img(swatch).id("swatch").w(px(96)).h(px(24)).rounded(4))
            .child(div().id("input-slot").w(px(220)).child(view(input)));

        // Pinned to the root's bottom edge outside the column flow, so it lies over the lowest 20
        // px of the content instead of pushing it up.
        Div vim = div();
        vim.id("vim-bar")
            .absolute()
            .left(px(0))
            .right(px(0))
            .bottom(px(0))
            .h(px(20))
            .flex_row()
            .items_center()
            .gap(px(1))
            .padding_x(px(6))
            .border_t(1)
            .border_color(grid_line)
            .bg(hex(0xf9fafb))
            .font_family("monospace")
            .text_size(px(11))
            .child(":set number")
            .child(div().w(px(6)).h(px(13)).bg(accent.opacity(0.7f)));

        Div root = div();
        root.id("root")
            .relative()
            .flex_col()
            .size_full()
            .bg(hex(0xf4f5f7))
            .text_size(px(13))
            .text_color(hex(0x111827))
            .child(title_bar())
            .child(div().flex_row().flex_1().gap(px(12)).p(px(12)).child(std::move(grid)).child(std::move(right)))
            .child(std::move(vim));
        // The menu is part of the tree only while `menu` is set; clearing the field and repainting
        // is what closes it.
        if (menu) {
            Div items = div();
            items.id("context-menu")
                .occlude()
                .flex_col()
                .w(px(140))
                .padding_y(px(4))
                .bg(white())
                .rounded(6)
                .border(1)
                .border_color(grid_line)
                .shadow(BoxShadow{hsla(0, 0, 0, 0.2f), {0, 2}, 8, 0})
                .on_mouse_down_out(on([](Gallery& g, const MouseDownEvent&) { g.menu.reset(); }));
            // All the items share one handler, which clears `menu`; the label plays no part in it.
            for (const char* label : {"Cut", "Copy", "Paste", "Insert row above", "Delete row"})
                items.child(div()
                                .h(px(22))
                                .flex_row()
                                .items_center()
                                .padding_x(px(10))
                                .cursor_pointer()
                                .hover([accent](StyleRefiner& st) { st.bg(accent.opacity(0.12f)); })
                                .on_mouse_down(MouseButton::Left, on([](Gallery& g, const MouseDownEvent&) { g.menu.reset(); }))
                                .child(label));
            // Anchored at the press position but kept 8 px inside the window, so a press near an
            // edge still shows the whole menu where it fits. Deferring it puts it over the grid
            // and the bar.
            root.child(deferred(anchored().position(*menu).snap_to_window_with_margin(8).child(std::move(items))));
        }
        return root.into_any();
    }
};

// The dispatcher is static and so outlives the local app and window. The window is declared after
// the app it uses and is therefore destroyed first.
Image make_swatch() {
    // A horizontal hue ramp, drawn offscreen with the layer itself.
    static std::shared_ptr<TestDispatcher> d = std::make_shared<TestDispatcher>();
    App app(d);
    TestWindow w(app, {96, 24});
    w.set_root([](Window&, App&) {
        Div row = div();
        row.flex_row().size_full();
        // Twelve equal blocks across 96 px are 8 px each. The hue runs from 0 to 11/12, stopping
        // short of 1, which would be the first block's red again.
        for (int i = 0; i < 12; ++i) row.child(div().flex_1().bg(hsla(i / 12.0f, 0.7f, 0.55f, 1)));
        return row.into_any();
    });
    return w.draw();
}

}  // namespace

int main(int argc, char** argv) {
    std::string out;
    bool raster = false;
    for (int i = 1; i < argc; ++i) {
        // `--out` takes the next argument whatever it is, even `--raster`. As the last argument it
        // has no value and is ignored, like unknown arguments, and the gallery then runs
        // interactively.
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strcmp(argv[i], "--raster") == 0) raster = true;
    }
    // Comes before the dispatcher is made, because `make_qt_dispatcher` needs a Qt application
    // object to exist.
    ensure_platform();
    App app(make_qt_dispatcher(2));
    Image swatch = make_swatch();
    WindowOptions options;
    options.title = "Vantorix UI gallery";
    options.size = {640, 400};
    options.force_raster = raster;
    options.frameless = true;
    options.min_size = Size{480, 320};
    std::unique_ptr<Window> window = open_window(app, options);
    // Both bindings are limited to the grid's key context, so they do not apply while focus is
    // outside the grid, for example in the text input.
    app.keymap().add(*KeyBinding::make("tab", Action("datatable::TableTab"), "DataTable"));
    app.keymap().add(*KeyBinding::make("shift-tab", Action("datatable::TableTabPrev"), "DataTable"));
    FocusHandle grid_focus = app.focus_handle();
    widgets::TextInputOptions input_options;
    input_options.placeholder = "Type here";
    input_options.id = "text-input";
    Entity<widgets::TextInput> input = app.new_entity<widgets::TextInput>(
        [&](Context<widgets::TextInput>& cx) { return widgets::TextInput(cx, input_options); });
    Entity<Gallery> gallery = app.new_entity<Gallery>(
        [&](Context<Gallery>&) { return Gallery{swatch, grid_focus, 2, 1, std::nullopt, input}; });
    window->set_root_view(gallery);
    // Focus starts on the grid, so the arrow keys and Tab work before anything has been clicked.
    window->focus(grid_focus);
    std::printf("ui-gallery: painting through %s\n", window_uses_opengl(*window) ? "OpenGL" : "the raster fallback");

    // Without an output file this is the whole run; everything below serves the capture.
    if (out.empty()) return run_event_loop();

    bool finished = false;
    int status = 0;
    // The handle must be kept, since dropping it cancels the task. The body starts only once the
    // loop below is pumped. It captures locals by reference, which holds because `capture` is
    // declared after them and so is destroyed before them on every return.
    Task<void> capture = app.foreground().spawn([&]() -> Task<void> {
        // The text input takes focus and an input method composes in it.
        app.update(input, [](widgets::TextInput& t, Context<widgets::TextInput>& cx) { t.set_text("Total: ", cx); });
        window->focus(input.read().focus_handle());
        // Suspends the coroutine so that the loop can run and paint with the input focused before
        // composition starts.
        co_await app.foreground().timer(100ms);
        InputMethodEdit compose;
        // (A romanised composition: the capture's system may have no CJK font.)
        compose.preedit = "sum";
        // Puts the caret after the last of the three letters in "sum".
        compose.preedit_caret = 3;
        window->dispatch_input_method(compose);
        // Gives the loop time to paint the composition; the capture would otherwise be taken
        // before it had a chance to appear.
        co_await app.foreground().timer(200ms);
        Image shot = capture_window(*window);
        auto saved = shot.save_png(out);
        if (!saved) {
            std::fprintf(stderr, "%s\n", saved.message().c_str());
            // A failed save still goes on to set `finished`, so the program ends at once with
            // status 1 instead of waiting for the time limit.
            status = 1;
        }
        finished = true;
    });
    // The two timers add up to 300 ms, so 20 s is only an upper bound for a capture that never
    // completes. Returning here drops `capture`, which cancels the unfinished coroutine.
    if (!pump_events_until([&] { return finished; }, 20s)) {
        std::fprintf(stderr, "ui-gallery: no frame was captured\n");
        return 1;
    }
    return status;
}
