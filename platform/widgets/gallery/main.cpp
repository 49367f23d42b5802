// widgets-gallery: renders one scene per widget of the library in a live
// themed window and writes each scene as a PNG: buttons and a switch, an
// open select, a context menu, a tree with a selected row, a resizable
// panel pair, a settings view, a text view and a code input with its
// gutter and a selection.
//
//   widgets-gallery OUT_DIR [--raster]
//
// Writes OUT_DIR/<scene>.png for every scene and exits.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/button.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/popover.h"
#include "platform/widgets/resizable.h"
#include "platform/widgets/select.h"
#include "platform/widgets/settings_view.h"
#include "platform/widgets/text_view.h"
#include "platform/widgets/theme.h"
#include "platform/widgets/tree.h"

namespace {

using namespace ui;
using namespace std::chrono_literals;

// Each name serves twice: content() compares against it to choose what to build, and main() uses
// it as the PNG's file name. A name without a branch in content() falls to the last else, as
// "context_menu" does on purpose.
constexpr const char* kScenes[] = {"theme", "select", "context_menu", "tree", "resizable", "settings", "text_view", "code_input"};

// What the root callback and the capture coroutine in main() share. The entities live through the
// whole run, so state set on them before or during one scene is still there in the next; `current`
// is the index into kScenes that the next build of the root shows.
struct Scenes {
    Entity<widgets::SelectState> select;
    Entity<widgets::TreeState> tree;
    Entity<widgets::CodeInput> code;
    size_t current = 0;

    AnyElement content(Window&, App& app) const {
        const widgets::ThemeColors& c = widgets::theme(app).colors;
        // A std::string, so the comparisons below compare characters and not the addresses of
        // literals.
        const std::string scene = kScenes[current];
        Div box = div();
        box.id("scene").flex_col().size_full().p(px(16)).gap(px(12)).text_color(c.foreground);
        if (scene == "theme") {
            Div row = div();
            row.id("button-row").flex_row().gap(px(8)).items_center();
            row.child(widgets::button("ok", "OK").primary().into_any());
            row.child(widgets::button("cancel", "Cancel").into_any());
            row.child(widgets::button("delete", "Delete").danger().into_any());
            box.child(std::move(row));
            box.child(widgets::button_group("align").add("Left").add("Centre").add("Right").selected({1}).into_any());
            box.child(widgets::switch_toggle("wrap").checked(true).label("Wrap lines").into_any());
        } else if (scene == "select") {
            box.child(div().w(px(180)).child(view(select)));
        } else if (scene == "tree") {
            box.child(div().w(px(240)).h(px(200)).child(view(tree)));
        } else if (scene == "resizable") {
            box.child(div().flex_1().child(widgets::h_resizable("panels")
                                               .panel(div().id("left-panel").size_full().bg(c.muted), 160)
                                               .panel(div().id("right-panel").size_full().bg(c.background), 0)
                                               .into_any()));
        } else if (scene == "settings") {
            auto sw = [](const char* id, bool on) {
                // Returns a builder that makes the switch when it is called, not the switch
                // itself. It captures `id` as a bare pointer, which stays valid because the
                // callers pass string literals.
                return [id, on](Window&, App&) { return widgets::switch_toggle(id).checked(on).into_any(); };
            };
            std::vector<widgets::SettingPage> pages;
            pages.push_back({"Editor", "How text is edited.",
                             {{"Display", {{"Line numbers", "Show a gutter", sw("numbers", true)}}},
                              {"Typing", {{"Auto-close brackets", "", sw("brackets", false)}}}},
                             true});
            pages.push_back({"Appearance", "Colours and fonts.", {{"Theme", {{"Dark mode", "", sw("dark", false)}}}}});
            // Sets the padding of 16 from above back to 0, so the settings view fills the scene to
            // its edges.
            box.p(px(0)).child(widgets::settings_view("settings", std::move(pages)).into_any());
        } else if (scene == "text_view") {
            box.child(div().flex_1().border(1).border_color(c.border).child(
                widgets::text_view("log", "SELECT region, sum(sales)\n  FROM orders\n GROUP BY region;\n\n4 rows in 2 ms")
                    .monospace()
                    .into_any()));
        } else if (scene == "code_input") {
            box.child(div().flex_1().border(1).border_color(c.border).child(view(code)));
        } else {
            // Reached by "context_menu": this is only the backdrop, and main() opens the menu
            // itself over it.
            box.child(div().child("Right-click for a menu"));
        }
        return box.into_any();
    }
};

// Builds a new menu on each call, with empty actions since nothing is clicked here. The submenu is
// filled first because it is moved into its parent.
widgets::ContextMenu sample_menu() {
    widgets::ContextMenu more;
    more.item("Insert row above", {}).item("Insert row below", {});
    widgets::ContextMenu m;
    m.item("Cut", {}, "ctrl-x")
        .item("Copy", {}, "ctrl-c")
        .disabled_item("Paste", "ctrl-v")
        .separator()
        .submenu("Insert", std::move(more))
        .checked_item("Show grid", true, {});
    return m;
}

}  // namespace

// Sets up the app, the entities and the window, then pumps events while a coroutine captures the
// scenes one by one. Exits with 2 when no directory is given, 1 when the directory cannot be made,
// an image cannot be saved or time runs out, and 0 otherwise.
int main(int argc, char** argv) {
    std::string out_dir;
    bool raster = false;
    // The flag may stand before or after the directory; of several other arguments the last one is
    // used.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--raster") == 0) raster = true;
        else out_dir = argv[i];
    }
    if (out_dir.empty()) {
        std::fprintf(stderr, "usage: widgets-gallery OUT_DIR [--raster]\n");
        return 2;
    }
    std::error_code ec;
    // With the error_code overload a failure is reported below instead of thrown, and a directory
    // that already exists is no error.
    std::filesystem::create_directories(out_dir, ec);
    if (ec) {
        std::fprintf(stderr, "widgets-gallery: cannot create %s: %s\n", out_dir.c_str(), ec.message().c_str());
        return 1;
    }

    ensure_platform();
    App app(make_qt_dispatcher(2));
    widgets::register_select_bindings(app);
    widgets::register_tree_bindings(app);
    widgets::register_code_input_bindings(app);

    Scenes scenes;
    scenes.select = app.new_entity<widgets::SelectState>([](Context<widgets::SelectState>& cx) {
        return widgets::SelectState(cx, "format", {{"csv", "CSV"}, {"parquet", "Parquet"}, {"json", "JSON", true}, {"xlsx", "Excel"}}, 1);
    });
    scenes.tree = app.new_entity<widgets::TreeState>([](Context<widgets::TreeState>& cx) {
        // Children are passed by value and default to none, so calls can nest to write the tree in
        // its own shape. The ids spell out the path to the item, which is how one is selected
        // further down.
        auto leaf = [](const char* id, const char* label, std::vector<widgets::TreeItem> children = {}) {
            widgets::TreeItem t;
            t.id = id;
            t.label = label;
            t.children = std::move(children);
            return t;
        };
        std::vector<widgets::TreeItem> items = {
            leaf("db", "sales.duckdb",
                 {leaf("db/orders", "orders", {leaf("db/orders/id", "id"), leaf("db/orders/region", "region")}),
                  leaf("db/customers", "customers")}),
            leaf("files", "Files", {leaf("files/q1", "q1.csv"), leaf("files/q2", "q2.csv")})};
        return widgets::TreeState(cx, "tree", std::move(items));
    });
    scenes.code = app.new_entity<widgets::CodeInput>([](Context<widgets::CodeInput>& cx) {
        // Only the id is set; the defaults give the visible gutter and the font size of 13.
        widgets::CodeInputOptions o;
        o.id = "code";
        return widgets::CodeInput(cx, o);
    });
    app.update(scenes.tree, [](widgets::TreeState& t, Context<widgets::TreeState>& cx) {
        // The selected row lies two levels below "db", so its ancestors are expanded for it to
        // show in the shot.
        t.expand_all(cx);
        t.select(std::string("db/orders/region"), cx);
    });
    app.update(scenes.code, [](widgets::CodeInput& ci, Context<widgets::CodeInput>& cx) {
        ci.set_text("SELECT region,\n       sum(sales) AS total\n  FROM orders\n GROUP BY region\n ORDER BY total DESC;\n", cx);
        // Comes after set_text, which puts the cursor back at the start. "SELECT " takes bytes 0
        // to 6, so anchor 7 and head 13 cover the six bytes of "region" and leave the cursor
        // behind it.
        ci.select({7, 13}, cx);
    });

    WindowOptions options;
    options.title = "Vantorix widgets gallery";
    options.size = {480, 320};
    options.force_raster = raster;
    std::unique_ptr<Window> window = open_window(app, options);
    // Holds `scenes` by reference, so each build of the root reads the `current` of that moment.
    // `scenes` is declared before the window and therefore outlives it.
    window->set_root([&scenes](Window& w, App& a) { return widgets::widget_root(w, a, scenes.content(w, a)); });

    bool finished = false;
    int status = 0;
    // Works on main()'s locals by reference, which stay alive because main() waits in
    // pump_events_until below while this runs.
    Task<void> capture = app.foreground().spawn([&]() -> Task<void> {
        for (size_t i = 0; i < std::size(kScenes); ++i) {
            scenes.current = i;
            const std::string scene = kScenes[i];
            if (scene == "select")
                app.update(scenes.select, [](widgets::SelectState& s, Context<widgets::SelectState>& cx) { s.open(cx); });
            // The menu belongs to the window and not to the scene's content, so it is opened here
            // and closed again after the shot; otherwise it would cover the scenes that follow.
            // The select is opened and closed around its shot for the same reason.
            if (scene == "context_menu") widgets::open_context_menu(*window, {40, 60}, sample_menu());
            // Focus is not taken back afterwards, which is harmless only while "code_input" stays
            // the last scene.
            if (scene == "code_input") window->focus(scenes.code.read().focus_handle());
            // `current` is a plain field and changing it notifies nobody, so the repaint is asked
            // for explicitly.
            window->refresh();
            // Suspends so that the event loop can paint the new scene before it is captured. Eight
            // scenes at 150 ms make 1.2 s of waiting, far within the 30 s limit below.
            co_await app.foreground().timer(150ms);
            Image shot = capture_window(*window);
            auto saved = shot.save_png((std::filesystem::path(out_dir) / (scene + ".png")).string());
            if (!saved) {
                std::fprintf(stderr, "%s\n", saved.message().c_str());
                // A failed save is remembered for the exit code, and the remaining scenes are
                // still captured.
                status = 1;
            }
            if (scene == "select")
                app.update(scenes.select, [](widgets::SelectState& s, Context<widgets::SelectState>& cx) { s.close(cx); });
            if (scene == "context_menu") widgets::close_context_menu(*window);
        }
        finished = true;
    });
    // Runs the event loop until the coroutine has passed its last scene or 30 s are over. On a
    // timeout the images already written stay in the directory.
    if (!pump_events_until([&] { return finished; }, 30s)) {
        std::fprintf(stderr, "widgets-gallery: the scenes were not all captured\n");
        return 1;
    }
    return status;
}
