// The application's named actions. Menus, key bindings and toolbar buttons
// send them by name; they are built from their name and a JSON value by the
// UI layer's registry and dispatched from the root element to the focused
// element and back, then to the application-wide handlers.
//
// Each owner lists its actions once, as an X-macro: the 143 `zorbel` actions
// here, `zorbel_shared::ToggleFileTree` below until the configuration
// component declares it, and the grid's two in datatable/grid_actions.h. The
// application registers all 146 explicitly when it creates its first window
// (a static library's static initialisers would be dropped by the linker).
// The full name is the action's identity.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/action.h"

namespace ui {
class App;
}

// X(Name, Payload): Payload is Unit (built from its name alone, whatever JSON
// comes with it) or CodeOnly (carries a text that only code creates).
#define VANTORIX_ZORBEL_ACTIONS(X) \
    /* Application and windows (10) */ \
    X(NewWindow, Unit) \
    X(HideApp, Unit) \
    X(QuitApp, Unit) \
    X(WindowMinimize, Unit) \
    X(WindowZoom, Unit) \
    X(OpenSettings, Unit) \
    X(OpenAbout, Unit) \
    X(OpenHelp, Unit) \
    X(ViewLicenses, Unit) \
    X(ToggleVimHelp, Unit) \
    /* Projects and files (9) */ \
    X(NewProject, Unit) \
    X(OpenProject, Unit) \
    X(OpenRecentProject, CodeOnly) \
    X(SaveProject, Unit) \
    X(SaveAs, Unit) \
    X(SaveAsEncrypted, Unit) \
    X(SaveAsToServer, Unit) \
    X(ConnectToServer, Unit) \
    X(PrintSheet, Unit) \
    /* Tabs (8) */ \
    X(NewTab, Unit) \
    X(NewSheet, Unit) \
    X(NewMacro, Unit) \
    X(OpenMacros, Unit) \
    X(NewPivot, Unit) \
    X(CloseTab, Unit) \
    X(NextTab, Unit) \
    X(PrevTab, Unit) \
    /* Papers and presentation (7) */ \
    X(NewTypstTab, Unit) \
    X(FormatDocument, Unit) \
    X(ExportPaperPdf, Unit) \
    X(ExportPaperTypst, Unit) \
    X(PresentNextSlide, Unit) \
    X(PresentPrevSlide, Unit) \
    X(ExitPresentation, Unit) \
    /* Themes (5) */ \
    X(ThemeDark, Unit) \
    X(ThemeLight, Unit) \
    X(SelectTheme, CodeOnly) \
    X(OpenThemePicker, Unit) \
    X(OpenPlotThemePicker, Unit) \
    /* Panels and view (6) */ \
    X(ToggleInspectorPanel, Unit) \
    X(ToggleVersionHistory, Unit) \
    X(ViewShowFormulas, Unit) \
    X(ViewFreezeRows, Unit) \
    X(ViewFreezeCols, Unit) \
    X(ViewUnfreeze, Unit) \
    /* Editing (11) */ \
    X(UndoAction, Unit) \
    X(RedoAction, Unit) \
    X(EditFind, Unit) \
    X(EditFindReplace, Unit) \
    X(EditGoTo, Unit) \
    X(EditPasteSpecial, Unit) \
    X(EditDeleteRow, Unit) \
    X(EditDeleteColumn, Unit) \
    X(ClearAll, Unit) \
    X(ClearContents, Unit) \
    X(ClearFormats, Unit) \
    /* Insert (8) */ \
    X(InsertRowAbove, Unit) \
    X(InsertRowBelow, Unit) \
    X(InsertColLeft, Unit) \
    X(InsertColRight, Unit) \
    X(InsertCellShiftDown, Unit) \
    X(InsertCellShiftRight, Unit) \
    X(InsertChart, Unit) \
    X(InsertHyperlink, Unit) \
    /* Rows, columns and merging (12) */ \
    X(HideRows, Unit) \
    X(HideCols, Unit) \
    X(UnhideRows, Unit) \
    X(UnhideCols, Unit) \
    X(FormatColWidth, Unit) \
    X(FormatRowHeight, Unit) \
    X(FormatAutoFitColWidth, Unit) \
    X(FormatAutoFitRowHeight, Unit) \
    X(MergeCells, Unit) \
    X(MergeHorizontally, Unit) \
    X(MergeVertically, Unit) \
    X(UnmergeCells, Unit) \
    /* Text style, alignment and borders (16) */ \
    X(FormatBold, Unit) \
    X(FormatItalic, Unit) \
    X(FormatUnderline, Unit) \
    X(FormatStrikethrough, Unit) \
    X(FormatWrapText, Unit) \
    X(FormatAlignLeft, Unit) \
    X(FormatAlignCenter, Unit) \
    X(FormatAlignRight, Unit) \
    X(FormatAlignTop, Unit) \
    X(FormatAlignMiddle, Unit) \
    X(FormatAlignBottom, Unit) \
    X(FormatBorderAll, Unit) \
    X(FormatBorderNone, Unit) \
    X(FormatBorderOuter, Unit) \
    X(FormatBorderBottom, Unit) \
    X(FormatBorderThickBottom, Unit) \
    /* Number formats (28) */ \
    X(FormatNumberAutomatic, Unit) \
    X(FormatNumberGeneral, Unit) \
    X(FormatNumberNumber, Unit) \
    X(FormatNumberInteger, Unit) \
    X(FormatNumberComma, Unit) \
    X(FormatNumberRawDecimal, Unit) \
    X(FormatNumberPercent, Unit) \
    X(FormatNumberScientific, Unit) \
    X(FormatNumberSignificantFigures, Unit) \
    X(FormatNumberCurrency, Unit) \
    X(FormatNumberCurrencyRounded, Unit) \
    X(FormatNumberAccounting, Unit) \
    X(FormatNumberFinancial, Unit) \
    X(FormatNumberDate, Unit) \
    X(FormatNumberTime, Unit) \
    X(FormatNumberDateTime, Unit) \
    X(FormatNumberDuration, Unit) \
    X(FormatNumberPlainText, Unit) \
    X(FormatNumberPValue, Unit) \
    X(FormatNumberFoldChange, Unit) \
    X(FormatNumberMeanSD, Unit) \
    X(FormatNumberCV, Unit) \
    X(FormatNumberColored, Unit) \
    X(FormatIncreaseDecimals, Unit) \
    X(FormatDecreaseDecimals, Unit) \
    X(FormatCustomNumber, Unit) \
    X(FormatCustomCurrency, Unit) \
    X(FormatCustomDateTime, Unit) \
    /* Data (9) */ \
    X(DataSortAsc, Unit) \
    X(DataSortDesc, Unit) \
    X(DataCreateFilter, Unit) \
    X(DataRemoveFilter, Unit) \
    X(DataRemoveDuplicates, Unit) \
    X(DataTrimWhitespace, Unit) \
    X(DataTextToColumns, Unit) \
    X(DataValidationModal, Unit) \
    X(OpenPowerAnalysis, Unit) \
    /* Conditional formatting (14) */ \
    X(DataConditionalFormatting, Unit) \
    X(DataConditionalFormattingManageRules, Unit) \
    X(DataConditionalFormattingGreaterThan, Unit) \
    X(DataConditionalFormattingLessThan, Unit) \
    X(DataConditionalFormattingBetween, Unit) \
    X(DataConditionalFormattingEqualTo, Unit) \
    X(DataConditionalFormattingTextContains, Unit) \
    X(DataConditionalFormattingTop10, Unit) \
    X(DataConditionalFormattingBottom10, Unit) \
    X(DataConditionalFormattingAboveAverage, Unit) \
    X(DataConditionalFormattingDataBar, Unit) \
    X(DataConditionalFormattingColorScale, Unit) \
    X(DataConditionalFormattingClearSelection, Unit) \
    X(DataConditionalFormattingClearSheet, Unit)

#define VANTORIX_ZORBEL_SHARED_ACTIONS(X) X(ToggleFileTree)

namespace zorbel {
#define VANTORIX_ZORBEL_ACTION_NAME(name, payload) inline constexpr const char* name = "zorbel::" #name;
VANTORIX_ZORBEL_ACTIONS(VANTORIX_ZORBEL_ACTION_NAME)
#undef VANTORIX_ZORBEL_ACTION_NAME
}  // namespace zorbel

namespace zorbel_shared {
#define VANTORIX_SHARED_ACTION_NAME(name) inline constexpr const char* name = "zorbel_shared::" #name;
VANTORIX_ZORBEL_SHARED_ACTIONS(VANTORIX_SHARED_ACTION_NAME)
#undef VANTORIX_SHARED_ACTION_NAME
}  // namespace zorbel_shared

namespace vantorix {

enum class ActionPayload : uint8_t { Unit = 0, CodeOnly = 1 };

// What the registry learns of one action. No action of the program has a
// JSON schema, a deprecated alias or a deprecation message.
struct ActionDescriptor {
    std::string_view name;
    ActionPayload payload = ActionPayload::Unit;
    // Present for the two payload actions only.
    std::optional<std::string_view> documentation;
};

// The 146 actions: the zorbel ones in declaration order, then
// zorbel_shared::ToggleFileTree, then the grid's two.
std::span<const ActionDescriptor> action_descriptors();
const ActionDescriptor* find_action_descriptor(std::string_view name);

// Enters every descriptor into the registry; stops at the first name that is
// already registered.
platform::Result<void> register_actions(ui::ActionRegistry& registry);
// Registers the actions once per application object; later calls (one per
// new window) find them there.
void ensure_actions_registered(ui::App& app);

// The two payload actions, created only in code: a theme id, and the
// absolute path of a recent project (compared byte for byte).
ui::Action select_theme_action(std::string theme_id);
ui::Action open_recent_project_action(std::string path);
// The text a payload action carries; none for any other action.
std::optional<std::string> action_text(const ui::Action& action);

// Element ids whose listeners handle actions.
inline constexpr const char* kAppRootId = "app-root";
inline constexpr const char* kPresentationOverlayId = "presentation-overlay";

// Where each action is handled. An action that has both a root-element
// listener and an application-wide handler runs once: through the root
// listener whenever the focus lies inside the main window.
struct ActionRoutes {
    // Every zorbel action but the six application-wide-only ones and the
    // three presentation ones, and ToggleFileTree: the 135 listeners of the
    // root element in the order the root view registers them.
    std::vector<std::string_view> root_element;
    std::vector<std::string_view> presentation_overlay;
    // In the order the launch step installs them.
    std::vector<std::string_view> app_wide;
    // Listeners the grid registers on its own element.
    std::vector<std::string_view> sheet_grid;
};
const ActionRoutes& action_routes();

}  // namespace vantorix
