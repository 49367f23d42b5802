// format-gallery: draws the format bar's pickers and the shared widgets
// offscreen in the light default theme and writes one PNG per scene: the
// fill colour picker, the border picker with its custom colour open, the
// notification cards (one expanded) and the colour-or-range input with its
// palette open.
//
//   format-gallery OUT_DIR
#include <cstdio>
#include <filesystem>
#include <string>

#include "configs/config.h"
#include "configs/config_global.h"
#include "icons/icon_assets.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "src/app/app_state.h"
#include "ui-components/format_bar/borders.h"
#include "src/bars/color_or_range_input.h"
#include "ui-components/format_bar/colors.h"
#include "src/chrome/notification_cards.h"

namespace {

using namespace vantorix;
using namespace ui_components;
using ui::px;

// Draws a fixed series of scenes through one shared window, each replacing the window's root and
// saved under its own name. Setup comes first, since the scenes rely on the installed assets,
// bindings and config. A scene that cannot be saved is reported on stderr and the rest are still
// drawn; the exit code is then 1, while a wrong argument count gives 2 before anything is set up.
bool save(const ui::Image& img, const std::filesystem::path& dir, const char* scene) {
    auto saved = img.save_png((dir / (std::string(scene) + ".png")).string());
    if (!saved) std::fprintf(stderr, "format-gallery: %s\n", saved.message().c_str());
    return static_cast<bool>(saved);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: format-gallery OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::error_code ec;
    // A directory that already exists sets no error, so a rerun writes into the same place.
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        std::fprintf(stderr, "format-gallery: cannot create %s: %s\n", argv[1], ec.message().c_str());
        return 1;
    }
    ui::ensure_platform();
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app(dispatcher);
    icons::IconAssets::install(app.assets());
    widgets::register_input_bindings(app);
    configs::Config config = configs::Config::defaults();
    config.apply_system_theme(false);
    // Copied after the system theme is applied, so that the scenes are drawn in the same colours
    // as the installed config.
    const configs::ResolvedTheme theme = config.theme;
    configs::install_config(app, config);
    auto hooks = std::make_shared<FormatBarHooks>();
    bool ok = true;

    ui::TestWindow win(app, {520, 560});
    auto scene = [&](const char* name, std::function<ui::AnyElement()> content) {
        // The window holds this builder after the scene call returns, so content, a parameter of
        // that call, is captured by value; the theme belongs to main and can stay a reference.
        win.set_root([&, content](ui::Window&, ui::App&) {
            return ui::div()
                .size_full()
                .bg(theme.bg_app)
                .text_color(theme.text_primary)
                .text_size(px(12))
                .pl(px(120))
                .pt(px(20))
                .child(content())
                .into_any();
        });
        // Runs the work queued so far, so that the picture shows the settled state.
        dispatcher->run_until_parked();
        // save stands left of the &&, so it runs even after an earlier scene has failed.
        ok = save(win.draw(), dir, name) && ok;
    };
    // A tinted 24 px square takes the place of the toolbar button, and its relative box is what
    // the popup is laid out in.
    auto trigger = [&](ui::AnyElement popup) {
        return ui::div()
            .relative()
            .flex_col()
            .w(px(24))
            .child(ui::div().w(px(24)).h(px(24)).rounded(4).bg(theme.accent.opacity(0.2f)))
            .child(std::move(popup))
            .into_any();
    };
    scene("color_picker", [&] { return trigger(render_color_picker("fcp", ColorPickerTarget::Fill, hooks, theme)); });
    scene("border_picker", [&] {
        return trigger(render_border_picker(hooks, sheetcore::Rgba{0, 0, 0, 1}, sheetcore::BorderLineStyle::Medium, true, theme));
    });

    AppHandle state = new_app_state(app);
    state.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.notify(NotificationKind::Success, "Saved project.vx", std::nullopt, cx);
        a.notify(NotificationKind::Warning, "3 rows were skipped", std::nullopt, cx);
        a.notify(NotificationKind::Error, "Query failed: no such table", std::string("Catalog Error: Table with name t does not exist!"), cx);
        // The error is the one notice given a detail, so it is the one with something to expand.
        a.toggle_notification_detail(a.notices.notifications.back().id, cx);
    });
    // The 400 px box and the scene's 120 px left padding fill the 520 px width exactly; in height,
    // 20 + 320 = 340 of 360.
    win.resize({520, 360});
    scene("notification_cards", [&] {
        return ui::div()
            .relative()
            .w(px(400))
            .h(px(320))
            .child(render_notification_cards(state.read(), state.downgrade(), theme, 12))
            .into_any();
    });

    // Made before the colour input, whose constructor takes this entity.
    auto text = app.new_entity<widgets::TextInput>(
        [](ui::Context<widgets::TextInput>& cx) { return widgets::TextInput(cx, widgets::TextInputOptions{}); });
    auto input = app.new_entity<ColorOrRangeInput>([&](ui::Context<ColorOrRangeInput>& cx) {
        return ColorOrRangeInput(cx, text,
                                 {"gallery-cr", "", {"#4c72b0", "#222222", "#666666", "#dddddd", "#ffffff", "#ffffff"},
                                  {"#4c72b0", "#dd8452", "#55a868"}, true, true});
    });
    input.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
        // The value is the second colour of the three-colour list passed above.
        in.set_value("#dd8452", cx);
        in.set_palette_open(true, cx);
    });
    win.resize({520, 420});
    scene("color_or_range", [&] { return ui::div().w(px(240)).child(ui::view(input)).into_any(); });
    return ok ? 0 : 1;
}
