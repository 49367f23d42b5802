// The settings view: a navigation column (190 px wide at first, resizable)
// listing the pages (a page with two or more groups lists its groups under
// its entry) and the selected page: its title and description, then its
// groups, each a titled frame of rows. A row shows its title and optional
// help on the left and its control on the right, or, laid out vertically,
// the control below across the row. The selected page is kept per window
// under the view's id.
//
// Element ids, for a view "s": "s", "s-nav", "s-nav-<page>",
// "s-nav-<page>-<group>", "s-page", "s-title", "s-description",
// "s-group-<group>", "s-row-<group>-<row>".
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/widgets/popover.h"
#include "platform/widgets/theme.h"

namespace widgets {

inline constexpr float kSettingsNavWidth = 190;

enum class RowLayout : unsigned char { Horizontal, Vertical };

struct SettingRow {
    std::string title;
    std::string help;
    ContentBuilder control;  // built each frame
    RowLayout layout = RowLayout::Horizontal;
};

struct SettingGroup {
    std::string title;
    std::vector<SettingRow> rows;
};

struct SettingPage {
    std::string title;
    std::string description;
    std::vector<SettingGroup> groups;
    // The page shown first (the first page when none carries it).
    bool default_open = false;
};

class SettingsView : public Composite {
public:
    SettingsView(std::string id, std::vector<SettingPage> pages) : id_(std::move(id)), pages_(std::move(pages)) {}
    SettingsView(SettingsView&&) = default;
    ui::AnyElement into_any() { return std::make_unique<SettingsView>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    std::string id_;
    std::vector<SettingPage> pages_;
};

inline SettingsView settings_view(std::string id, std::vector<SettingPage> pages) {
    return SettingsView(std::move(id), std::move(pages));
}

// The page a settings view shows in this window; selecting one asks for a
// frame.
size_t settings_page(ui::Window& window, const std::string& id);
void select_settings_page(ui::Window& window, const std::string& id, size_t page);

}  // namespace widgets
