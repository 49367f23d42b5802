// The action table, its registration and the handler routes.
#include "src/core/actions.h"

#include <algorithm>
#include <array>

#include "datatable/grid_actions.h"
#include "platform/core/log.h"
#include "platform/ui/app.h"

namespace vantorix {

namespace {

// This text and the next become the documentation of the two CodeOnly actions; the string views
// point at literals, so they stay valid for the whole run.
constexpr std::string_view kSelectThemeDoc = "Select a specific theme by id.";
constexpr std::string_view kOpenRecentProjectDoc =
    "Open a specific recent project by its absolute path. Dispatched from the\n"
    "File \u25b8 Open Recent submenu entries (the path is dynamic, so it rides on the\n"
    "action rather than being a unit action like `OpenProject`).";

// Must stay constexpr, because the constexpr table below calls it for each zorbel entry. It
// compares the full name, prefix included, and a name it does not know simply gets no
// documentation.
constexpr std::optional<std::string_view> documentation_of(std::string_view name) {
    if (name == "zorbel::SelectTheme") return kSelectThemeDoc;
    if (name == "zorbel::OpenRecentProject") return kOpenRecentProjectDoc;
    return std::nullopt;
}

// The name is turned into text and joined to the prefix, so X(SelectTheme, CodeOnly) becomes an
// entry named "zorbel::SelectTheme" with payload CodeOnly. The trailing comma lets the three lists
// follow each other inside one initialiser.
#define VANTORIX_ZORBEL_DESCRIPTOR(name, payload) \
    ActionDescriptor{"zorbel::" #name, ActionPayload::payload, documentation_of("zorbel::" #name)},
#define VANTORIX_SHARED_DESCRIPTOR(name) ActionDescriptor{"zorbel_shared::" #name, ActionPayload::Unit, std::nullopt},
#define VANTORIX_GRID_DESCRIPTOR(name) ActionDescriptor{"datatable::" #name, ActionPayload::Unit, std::nullopt},

// Built from the same X-macros as the name constants in the headers, so a name and its entry
// cannot drift apart. The order matters: ensure_actions_registered takes the first entry as its
// probe, and presentation_overlay is filled in this order.
constexpr ActionDescriptor kDescriptors[] = {
    VANTORIX_ZORBEL_ACTIONS(VANTORIX_ZORBEL_DESCRIPTOR)
    VANTORIX_ZORBEL_SHARED_ACTIONS(VANTORIX_SHARED_DESCRIPTOR)
    VANTORIX_DATATABLE_ACTIONS(VANTORIX_GRID_DESCRIPTOR)
};

#undef VANTORIX_ZORBEL_DESCRIPTOR
#undef VANTORIX_SHARED_DESCRIPTOR
#undef VANTORIX_GRID_DESCRIPTOR

// 143 zorbel actions, 1 shared and 2 of the grid. Adding or removing an action stops the build
// here until the count is changed, a reminder to update the route lists below as well.
static_assert(std::size(kDescriptors) == 146, "the program declares 146 actions");

// Handled only by an application-wide handler.
constexpr std::array<std::string_view, 6> kAppWideOnly = {
    "zorbel::ThemeDark", "zorbel::ThemeLight", "zorbel::SelectTheme",
    "zorbel::HideApp",   "zorbel::QuitApp",    "zorbel::OpenAbout",
};

// These names go to the overlay's route and are exempt from the check in build_routes that expects
// a root listener.
constexpr std::array<std::string_view, 3> kPresentation = {
    "zorbel::PresentNextSlide",
    "zorbel::PresentPrevSlide",
    "zorbel::ExitPresentation",
};

// The six names of kAppWideOnly appear here again; the other thirteen, such as "zorbel::NewTab",
// also have a root listener. The order is handed on unchanged as app_wide.
constexpr std::array<std::string_view, 19> kAppWide = {
    "zorbel::ThemeDark",       "zorbel::ThemeLight",      "zorbel::SelectTheme",     "zorbel::HideApp",
    "zorbel::QuitApp",         "zorbel::OpenSettings",    "zorbel::OpenAbout",       "zorbel::NewWindow",
    "zorbel::NewTab",          "zorbel::SaveProject",     "zorbel::SaveAs",          "zorbel::SaveAsEncrypted",
    "zorbel::SaveAsToServer",  "zorbel::CloseTab",        "zorbel::NewProject",      "zorbel::OpenProject",
    "zorbel::NewTypstTab",     "zorbel::ConnectToServer", "zorbel::OpenRecentProject",
};

// The root element's listeners in the order the root view registers them.
constexpr std::array<std::string_view, 135> kRootListenerOrder = {
    "zorbel::NewWindow", "zorbel::NewProject", "zorbel::OpenProject", "zorbel::OpenRecentProject", "zorbel::NewTab",
    "zorbel::SaveAsToServer", "zorbel::ConnectToServer", "zorbel::NewTypstTab", "zorbel::ExportPaperTypst",
    "zorbel::ExportPaperPdf", "zorbel::NewPivot", "zorbel::NewSheet", "zorbel::CloseTab", "zorbel::NextTab",
    "zorbel::PrevTab", "zorbel::ViewShowFormulas", "zorbel::ViewFreezeRows", "zorbel::ViewFreezeCols",
    "zorbel::ViewUnfreeze", "zorbel::WindowMinimize", "zorbel::WindowZoom", "zorbel::ToggleInspectorPanel",
    "zorbel::ToggleVersionHistory", "zorbel::ToggleVimHelp", "zorbel_shared::ToggleFileTree", "zorbel::UndoAction",
    "zorbel::RedoAction", "zorbel::SaveProject", "zorbel::SaveAs", "zorbel::SaveAsEncrypted", "zorbel::PrintSheet",
    "zorbel::InsertRowAbove", "zorbel::InsertRowBelow", "zorbel::InsertColLeft", "zorbel::InsertColRight",
    "zorbel::InsertCellShiftDown", "zorbel::InsertCellShiftRight", "zorbel::InsertChart", "zorbel::OpenSettings",
    "zorbel::OpenHelp", "zorbel::OpenThemePicker", "zorbel::OpenPlotThemePicker", "zorbel::OpenMacros",
    "zorbel::ViewLicenses", "zorbel::NewMacro", "zorbel::OpenPowerAnalysis", "zorbel::FormatDocument",
    "zorbel::FormatBold", "zorbel::FormatItalic", "zorbel::FormatUnderline", "zorbel::FormatStrikethrough",
    "zorbel::FormatAlignLeft", "zorbel::FormatAlignCenter", "zorbel::FormatAlignRight", "zorbel::FormatAlignTop",
    "zorbel::FormatAlignMiddle", "zorbel::FormatAlignBottom", "zorbel::FormatWrapText", "zorbel::MergeCells",
    "zorbel::MergeHorizontally", "zorbel::MergeVertically", "zorbel::UnmergeCells", "zorbel::FormatNumberGeneral",
    "zorbel::FormatNumberAutomatic", "zorbel::FormatNumberPlainText", "zorbel::FormatNumberInteger",
    "zorbel::FormatNumberNumber", "zorbel::FormatNumberComma", "zorbel::FormatNumberCurrency",
    "zorbel::FormatNumberCurrencyRounded", "zorbel::FormatNumberAccounting", "zorbel::FormatNumberFinancial",
    "zorbel::FormatNumberColored", "zorbel::FormatNumberPercent", "zorbel::FormatNumberDate",
    "zorbel::FormatNumberTime", "zorbel::FormatNumberDateTime", "zorbel::FormatNumberDuration",
    "zorbel::FormatNumberScientific", "zorbel::FormatNumberRawDecimal", "zorbel::FormatNumberSignificantFigures",
    "zorbel::FormatNumberPValue", "zorbel::FormatNumberFoldChange", "zorbel::FormatNumberMeanSD",
    "zorbel::FormatNumberCV", "zorbel::FormatCustomCurrency", "zorbel::FormatCustomDateTime",
    "zorbel::FormatCustomNumber", "zorbel::FormatIncreaseDecimals", "zorbel::FormatDecreaseDecimals",
    "zorbel::FormatBorderAll", "zorbel::FormatBorderOuter", "zorbel::FormatBorderBottom",
    "zorbel::FormatBorderThickBottom", "zorbel::FormatBorderNone", "zorbel::HideRows", "zorbel::UnhideRows",
    "zorbel::HideCols", "zorbel::UnhideCols", "zorbel::FormatRowHeight", "zorbel::FormatAutoFitRowHeight",
    "zorbel::FormatColWidth", "zorbel::FormatAutoFitColWidth", "zorbel::ClearContents", "zorbel::ClearFormats",
    "zorbel::ClearAll", "zorbel::EditDeleteRow", "zorbel::EditDeleteColumn", "zorbel::EditPasteSpecial",
    "zorbel::EditFind", "zorbel::EditFindReplace", "zorbel::EditGoTo", "zorbel::DataSortAsc",
    "zorbel::DataSortDesc", "zorbel::DataRemoveDuplicates", "zorbel::DataTrimWhitespace",
    "zorbel::DataCreateFilter", "zorbel::DataRemoveFilter", "zorbel::DataTextToColumns",
    "zorbel::DataValidationModal", "zorbel::DataConditionalFormattingGreaterThan",
    "zorbel::DataConditionalFormattingLessThan", "zorbel::DataConditionalFormattingBetween",
    "zorbel::DataConditionalFormattingEqualTo", "zorbel::DataConditionalFormattingTextContains",
    "zorbel::DataConditionalFormattingTop10", "zorbel::DataConditionalFormattingBottom10",
    "zorbel::DataConditionalFormattingAboveAverage", "zorbel::DataConditionalFormattingColorScale",
    "zorbel::DataConditionalFormattingDataBar", "zorbel::DataConditionalFormattingClearSheet",
    "zorbel::DataConditionalFormattingClearSelection", "zorbel::DataConditionalFormattingManageRules",
    "zorbel::DataConditionalFormatting", "zorbel::InsertHyperlink",
};

// N is deduced, so one helper serves the lists of 3, 6 and 135 names. It compares whole names in a
// linear scan, which is cheap enough because the routes are built once.
template <size_t N>
bool listed(const std::array<std::string_view, N>& list, std::string_view name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

ActionRoutes build_routes() {
    ActionRoutes r;
    for (const ActionDescriptor& d : kDescriptors) {
        // The colons matter: "zorbel_shared::ToggleFileTree" differs from the prefix at its
        // seventh character and is skipped, as are the datatable names.
        if (!d.name.starts_with("zorbel::")) continue;
        if (listed(kPresentation, d.name)) r.presentation_overlay.push_back(d.name);
    }
    r.root_element.assign(kRootListenerOrder.begin(), kRootListenerOrder.end());
    // A consistency check that changes no route: a zorbel action found in none of the three lists
    // is logged and start-up goes on. kAppWide is not consulted, so a new action that has only an
    // application-wide handler must be entered in kAppWideOnly too.
    for (const ActionDescriptor& d : kDescriptors)
        if (d.name.starts_with("zorbel::") && !listed(kPresentation, d.name) && !listed(kAppWideOnly, d.name) &&
            !listed(kRootListenerOrder, d.name))
            VX_LOG_ERROR("vantorix::actions", "action_routes: {} has no handler route", d.name);
    r.app_wide.assign(kAppWide.begin(), kAppWide.end());
    // The grid's two names come from its own header; the check above looks at zorbel names only
    // and does not cover them.
    r.sheet_grid = {datatable::actions::TableTab, datatable::actions::TableTabPrev};
    return r;
}

}  // namespace

// The span views a table with static storage, so callers may keep it.
std::span<const ActionDescriptor> action_descriptors() { return kDescriptors; }

// Needs the full name: "zorbel::NewTab" is found, "NewTab" gives null. The pointer leads into the
// static table, so it stays valid and must not be deleted.
const ActionDescriptor* find_action_descriptor(std::string_view name) {
    for (const ActionDescriptor& d : kDescriptors)
        if (d.name == name) return &d;
    return nullptr;
}

platform::Result<void> register_actions(ui::ActionRegistry& registry) {
    for (const ActionDescriptor& d : kDescriptors) {
        // The payload kind decides how the registry learns of the action: the two CodeOnly entries
        // take the first call, all others the second.
        auto added = d.payload == ActionPayload::CodeOnly ? registry.add_code_only(std::string(d.name))
                                                          : registry.add(std::string(d.name));
        // The first failure ends the loop and goes to the caller as it is; names entered before it
        // are not taken out here.
        if (!added) return added;
    }
    return platform::Ok();
}

void ensure_actions_registered(ui::App& app) {
    ui::ActionRegistry& registry = app.action_registry();
    // One name stands for the whole table: if the first entry, "zorbel::NewWindow", is there, the
    // registration has already run and is not repeated, which would fail on duplicate names.
    if (registry.contains(kDescriptors[0].name)) return;
    // A failure is logged and not reported to the caller, since this function returns nothing.
    if (auto r = register_actions(registry); !r) VX_LOG_ERROR("vantorix::actions", "[zorbel] {}", r.message());
}

// The constant zorbel::SelectTheme spells the same name as the table entry, which is how
// action_text later recognises the action and returns the id.
ui::Action select_theme_action(std::string theme_id) { return ui::Action(zorbel::SelectTheme, std::move(theme_id)); }

ui::Action open_recent_project_action(std::string path) {
    return ui::Action(zorbel::OpenRecentProject, std::move(path));
}

// Reads back what the two functions above put in. The action's name is looked up in the table
// first, so a text that came with a Unit action such as "zorbel::NewTab" is ignored.
std::optional<std::string> action_text(const ui::Action& action) {
    const ActionDescriptor* d = find_action_descriptor(action.name());
    // The order of the tests matters: an unknown name gives a null descriptor, which must be ruled
    // out before its payload kind is read, and the payload must be known to be a string before it
    // is taken as one.
    if (!d || d->payload != ActionPayload::CodeOnly || !action.payload().is_string()) return std::nullopt;
    return action.payload().get<std::string>();
}

const ActionRoutes& action_routes() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // good and a missing route is logged once, not at each call.
    static const ActionRoutes routes = build_routes();
    return routes;
}

}  // namespace vantorix
