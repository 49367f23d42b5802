// The default key-binding table.
#include "src/actions/default_keys.h"

#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/action.h"
#include "platform/ui/app.h"

namespace vantorix {

namespace {

// Rows with this context apply only in the grid, so Tab keeps its usual meaning in other places.
constexpr std::string_view kTable = "DataTable";
constexpr std::string_view kPresentation = "Presentation";

// A row without a context applies wherever the focus is, so plain keys such as space or enter
// appear only with a context; bound globally, they would be taken from typing.
constexpr DefaultBinding kBindings[] = {
    {"cmd-q", "zorbel::QuitApp", std::nullopt},
    {"cmd-h", "zorbel::HideApp", std::nullopt},
    {"cmd-shift-n", "zorbel::NewWindow", std::nullopt},
    {"cmd-shift-m", "zorbel::NewTypstTab", std::nullopt},
    {"ctrl-shift-m", "zorbel::NewTypstTab", std::nullopt},
    {"cmd-s", "zorbel::SaveProject", std::nullopt},
    {"ctrl-s", "zorbel::SaveProject", std::nullopt},
    {"cmd-,", "zorbel::OpenSettings", std::nullopt},
    {"ctrl-,", "zorbel::OpenSettings", std::nullopt},
    {"cmd-\\", "zorbel_shared::ToggleFileTree", std::nullopt},
    {"ctrl-\\", "zorbel_shared::ToggleFileTree", std::nullopt},
    {"cmd-t", "zorbel_shared::ToggleFileTree", std::nullopt},
    {"ctrl-t", "zorbel_shared::ToggleFileTree", std::nullopt},
    {"cmd-shift-p", "zorbel::ToggleInspectorPanel", std::nullopt},
    {"ctrl-shift-p", "zorbel::ToggleInspectorPanel", std::nullopt},
    {"cmd-shift-h", "zorbel::ToggleVersionHistory", std::nullopt},
    {"ctrl-shift-h", "zorbel::ToggleVersionHistory", std::nullopt},
    {"cmd-shift-c", "zorbel::InsertChart", std::nullopt},
    {"ctrl-shift-c", "zorbel::InsertChart", std::nullopt},
    {"tab", "datatable::TableTab", kTable},
    {"shift-tab", "datatable::TableTabPrev", kTable},
    {"space", "zorbel::PresentNextSlide", kPresentation},
    {"right", "zorbel::PresentNextSlide", kPresentation},
    {"down", "zorbel::PresentNextSlide", kPresentation},
    {"pagedown", "zorbel::PresentNextSlide", kPresentation},
    {"enter", "zorbel::PresentNextSlide", kPresentation},
    {"left", "zorbel::PresentPrevSlide", kPresentation},
    {"up", "zorbel::PresentPrevSlide", kPresentation},
    {"pageup", "zorbel::PresentPrevSlide", kPresentation},
    {"backspace", "zorbel::PresentPrevSlide", kPresentation},
    {"escape", "zorbel::ExitPresentation", kPresentation},
};
// Fails the build when a row is added or removed without updating the count, which the header
// states as well.
static_assert(std::size(kBindings) == 31, "the program binds 31 default keys");

}  // namespace

// The span views an array that lives for the whole run, so callers may keep it.
std::span<const DefaultBinding> default_bindings() { return kBindings; }

// Copies the table into owned strings and hands the keymap's result back unchanged, so the caller
// has to deal with a failure.
platform::Result<void> bind_default_keys(ui::App& app) {
    std::vector<std::tuple<std::string, ui::Action, std::optional<std::string>>> table;
    table.reserve(std::size(kBindings));
    // A missing context is passed on as nullopt and not as an empty string, which keeps
    // "everywhere" distinct from a named context.
    for (const DefaultBinding& b : kBindings)
        table.emplace_back(std::string(b.keystroke), ui::Action(std::string(b.action)),
                           b.context ? std::optional<std::string>(std::string(*b.context)) : std::nullopt);
    // All rows go in with one call, in table order.
    return app.keymap().add_bindings(table);
}

}  // namespace vantorix
