// The action table, its registration and the handler routes.
#include "src/actions.h"

#include <algorithm>
#include <array>

#include "datatable/grid_actions.h"
#include "platform/core/log.h"
#include "platform/ui/app.h"

namespace vantorix {

namespace {

constexpr std::string_view kSelectThemeDoc = "Select a specific theme by id.";
constexpr std::string_view kOpenRecentProjectDoc =
    "Open a specific recent project by its absolute path. Dispatched from the\n"
    "File \u25b8 Open Recent submenu entries (the path is dynamic, so it rides on the\n"
    "action rather than being a unit action like `OpenProject`).";

// Matches the full name, prefix included. Being constexpr, it can be evaluated while the constant
// table below is built; names without a text get nullopt.
constexpr std::optional<std::string_view> documentation_of(std::string_view name) {
    if (name == "zorbel::SelectTheme") return kSelectThemeDoc;
    if (name == "zorbel::OpenRecentProject") return kOpenRecentProjectDoc;
    return std::nullopt;
}

// Turns one list entry into one table element: a name of SaveAs becomes "zorbel::SaveAs" by
// joining adjacent literals. The trailing comma lets the entries follow one another inside the
// initializer.
#define VANTORIX_ZORBEL_DESCRIPTOR(name, payload) \
    ActionDescriptor{"zorbel::" #name, ActionPayload::payload, documentation_of("zorbel::" #name)},
#define VANTORIX_SHARED_DESCRIPTOR(name) ActionDescriptor{"zorbel_shared::" #name, ActionPayload::Unit, std::nullopt},
#define VANTORIX_GRID_DESCRIPTOR(name) ActionDescriptor{"datatable::" #name, ActionPayload::Unit, std::nullopt},

// The order of the three lists is the order of registration, and the first element doubles as the
// marker that ensure_actions_registered looks for.
constexpr ActionDescriptor kDescriptors[] = {
    VANTORIX_ZORBEL_ACTIONS(VANTORIX_ZORBEL_DESCRIPTOR)
    VANTORIX_ZORBEL_SHARED_ACTIONS(VANTORIX_SHARED_DESCRIPTOR)
    VANTORIX_DATATABLE_ACTIONS(VANTORIX_GRID_DESCRIPTOR)
};

#undef VANTORIX_ZORBEL_DESCRIPTOR
#undef VANTORIX_SHARED_DESCRIPTOR
#undef VANTORIX_GRID_DESCRIPTOR

// Adding or removing an action in any of the three lists stops the build until this count is
// changed with it.
static_assert(std::size(kDescriptors) == 146, "the program declares 146 actions");

// Handled only by an application-wide handler.
constexpr std::array<std::string_view, 6> kAppWideOnly = {
    "zorbel::ThemeDark", "zorbel::ThemeLight", "zorbel::SelectTheme",
    "zorbel::HideApp",   "zorbel::QuitApp",    "zorbel::OpenAbout",
};

// build_routes sends these to the presentation overlay and keeps them off the root element.
constexpr std::array<std::string_view, 3> kPresentation = {
    "zorbel::PresentNextSlide",
    "zorbel::PresentPrevSlide",
    "zorbel::ExitPresentation",
};

// Includes the six names of kAppWideOnly; the other 13 are not held back from the root element's
// list. Keep the size in step with the entries: too large a number would leave empty names at the
// end, which build_routes would copy.
constexpr std::array<std::string_view, 19> kAppWide = {
    "zorbel::ThemeDark",       "zorbel::ThemeLight",      "zorbel::SelectTheme",     "zorbel::HideApp",
    "zorbel::QuitApp",         "zorbel::OpenSettings",    "zorbel::OpenAbout",       "zorbel::NewWindow",
    "zorbel::NewTab",          "zorbel::SaveProject",     "zorbel::SaveAs",          "zorbel::SaveAsEncrypted",
    "zorbel::SaveAsToServer",  "zorbel::CloseTab",        "zorbel::NewProject",      "zorbel::OpenProject",
    "zorbel::NewTypstTab",     "zorbel::ConnectToServer", "zorbel::OpenRecentProject",
};

template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

ActionRoutes build_routes() {
    ActionRoutes r;
    for (const ActionDescriptor& d : kDescriptors) {
        // The colons matter: "zorbel_shared::" names don't match this prefix, so the one shared
        // action that is routed is added by hand after the loop.
        if (!d.name.starts_with("zorbel::")) continue;
        if (listed(kPresentation, d.name)) r.presentation_overlay.push_back(d.name);
        else if (!listed(kAppWideOnly, d.name)) r.root_element.push_back(d.name);
    }
    r.root_element.push_back("zorbel_shared::ToggleFileTree");
    r.app_wide.assign(kAppWide.begin(), kAppWide.end());
    r.sheet_grid = {datatable::actions::TableTab, datatable::actions::TableTabPrev};
    return r;
}

}  // namespace

std::span<const ActionDescriptor> action_descriptors() { return kDescriptors; }

// The pointer refers to the static table, so it stays valid and must not be freed. An unknown name
// gives null.
const ActionDescriptor* find_action_descriptor(std::string_view name) {
    for (const ActionDescriptor& d : kDescriptors)
        if (d.name == name) return &d;
    return nullptr;
}

// Stops at the first refused name and returns that error; entries added before it are not taken
// back here.
platform::Result<void> register_actions(ui::ActionRegistry& registry) {
    for (const ActionDescriptor& d : kDescriptors) {
        auto added = d.payload == ActionPayload::CodeOnly ? registry.add_code_only(std::string(d.name))
                                                          : registry.add(std::string(d.name));
        if (!added) return added;
    }
    return platform::Ok();
}

void ensure_actions_registered(ui::App& app) {
    ui::ActionRegistry& registry = app.action_registry();
    // Finding the first name counts as finding the table, so repeated calls don't add names twice.
    if (registry.contains(kDescriptors[0].name)) return;
    if (auto r = register_actions(registry); !r) VX_LOG_ERROR("vantorix::actions", "[zorbel] {}", r.message());
}

ui::Action select_theme_action(std::string theme_id) { return ui::Action(zorbel::SelectTheme, std::move(theme_id)); }

ui::Action open_recent_project_action(std::string path) {
    return ui::Action(zorbel::OpenRecentProject, std::move(path));
}

// Gives the string carried by an action such as SelectTheme. An unknown name, an action not marked
// CodeOnly or a payload that isn't a string gives nullopt; the type is tested before the string is
// extracted.
std::optional<std::string> action_text(const ui::Action& action) {
    const ActionDescriptor* d = find_action_descriptor(action.name());
    if (!d || d->payload != ActionPayload::CodeOnly || !action.payload().is_string()) return std::nullopt;
    return action.payload().get<std::string>();
}

const ActionRoutes& action_routes() {
    // Built on the first call, with initialization that C++ makes thread-safe; later calls return
    // the same object.
    static const ActionRoutes routes = build_routes();
    return routes;
}

}  // namespace vantorix
