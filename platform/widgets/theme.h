// The widget theme: one global per application with the light or dark
// mode, the colour roles every widget paints with, the corner radius and
// the font size. `widget_root` wraps a window's content: it sets the
// window's rem size from the theme, paints the background and hosts the
// popup layer (context menus and other popups opened by code).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/color.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

namespace widgets {

enum class ThemeMode : unsigned char { Light, Dark };

// The colour roles. Surfaces come with the text colour painted on them.
struct ThemeColors {
    ui::Hsla background;
    ui::Hsla foreground;
    ui::Hsla muted;             // quiet surfaces (disabled controls, tracks)
    ui::Hsla muted_foreground;  // secondary text, hints, shortcuts
    ui::Hsla border;
    ui::Hsla input_border;
    ui::Hsla ring;  // the focus outline
    ui::Hsla accent;
    ui::Hsla accent_foreground;
    ui::Hsla primary;
    ui::Hsla primary_foreground;
    ui::Hsla secondary;  // button faces
    ui::Hsla secondary_hover;
    ui::Hsla secondary_foreground;
    ui::Hsla popover;
    ui::Hsla popover_foreground;
    ui::Hsla list_hover;
    ui::Hsla list_active;
    ui::Hsla tab_bar;
    ui::Hsla title_bar;
    ui::Hsla danger;
    ui::Hsla scrollbar_thumb;
    ui::Hsla switch_off;
    ui::Hsla switch_thumb;

    static ThemeColors light();
    static ThemeColors dark();
};

struct Theme {
    ThemeMode mode = ThemeMode::Light;
    ThemeColors colors = ThemeColors::light();
    // The base configurations each mode starts from.
    ThemeColors light_base = ThemeColors::light();
    ThemeColors dark_base = ThemeColors::dark();
    // The syntax-highlight theme code inputs use in this mode.
    std::string highlight_theme = "default-light";
    float radius = 6;      // px
    float font_size = 14;  // px, the rem size of themed windows
    std::string font_family = "Inter";
    std::string mono_font_family = "Source Code Pro";

    bool is_dark() const { return mode == ThemeMode::Dark; }
    // Takes the mode's base colours and highlight theme.
    void apply_mode(ThemeMode m);
};

// The colours of the program's own theme that the widgets take over.
struct ProgramColors {
    ui::Hsla bg_panel, bg_tab, border_subtle, text_primary, text_muted, accent;
    // bg_panel moved towards the middle lightness, opaque.
    ui::Hsla panel_tint;
};

// Overwrites the roles that follow the program's theme, so the widgets'
// surfaces, text and borders match its panels, text, tabs and accent:
//   accent                -> accent, ring (the focus outline), primary
//   text_primary          -> accent_foreground, foreground,
//                            popover_foreground, secondary_foreground
//   bg_panel              -> background, popover, muted
//   border_subtle         -> border, input_border, switch_off
//   bg_tab                -> tab_bar, title_bar
//   text_muted            -> muted_foreground
//   panel_tint            -> secondary_hover (the hover of button faces)
// The other roles (secondary, list hover and active, danger, scrollbar,
// switch thumb, primary_foreground) keep the mode's base values.
void take_program_colors(ThemeColors& colors, const ProgramColors& program);

// The application's theme; created with the light defaults on first use.
Theme& theme(ui::App& app);
// Changes the theme through `f` and tells the theme's observers.
void update_theme(ui::App& app, const std::function<void(Theme&)>& f);
void set_theme_mode(ui::App& app, ThemeMode mode);

// Popups opened by code (context menus, drop-downs), painted above the
// window's content by `widget_root`. One per window.
class PopupLayer {
public:
    using Build = std::function<ui::AnyElement(ui::Window&, ui::App&)>;
    // Opens (or replaces) the popup under `key`; later popups paint above.
    void open(std::string key, Build build);
    void close(const std::string& key);
    void close_all() { popups_.clear(); }
    bool is_open(const std::string& key) const;
    size_t size() const { return popups_.size(); }
    const std::vector<std::pair<std::string, Build>>& popups() const { return popups_; }

private:
    std::vector<std::pair<std::string, Build>> popups_;
};

// The window's popup layer (kept while `widget_root` renders every frame).
std::shared_ptr<PopupLayer> popup_layer(ui::Window& window);

// Opens or closes a popup of the window's layer and asks for a frame.
void open_popup(ui::Window& window, std::string key, PopupLayer::Build build);
void close_popup(ui::Window& window, const std::string& key);

// Wraps the content of a themed window. Element id "widget-root". The
// window's rem size is the theme's font size, or `rem_px` when given (a
// window that keeps its own unit whatever the theme's size).
ui::AnyElement widget_root(ui::Window& window, ui::App& app, ui::AnyElement content,
                           std::optional<float> rem_px = std::nullopt);

// An element that builds its tree from the app and window during layout,
// so builders need no app at hand. Widgets derive from it.
class Composite : public ui::Element {
public:
    ui::LayoutId request_layout(ui::FrameCx& cx) override;
    void prepaint(ui::FrameCx& cx, const ui::Bounds& bounds) override;
    void paint(ui::FrameCx& cx) override;
    void collect_text(std::string& out) const override;

protected:
    virtual ui::AnyElement build(ui::Window& window, ui::App& app) = 0;

private:
    ui::AnyElement built_;
};

}  // namespace widgets
