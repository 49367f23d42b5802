/*
 * Builds the program's menus as plain data: a list of menus whose entries are actions, separators
 * or nested submenus. The bindings, currency samples and recent projects are gathered into a
 * MenuInputs, and build_menu_variant passes them to one builder per menu, which adds or leaves out
 * entries by variant. Readers then find an entry by its index path or by its action name, and ask
 * it which action to dispatch. The menus for the platform are kept as an application global, which
 * has to be set before it can be read. Entries are values, so a changed binding or recent list
 * shows only after the menus are built again.
 */
#include "src/chrome/app_menus.h"

#include <algorithm>
#include <initializer_list>

#include "configs/binding.h"
#include "configs/config_global.h"
#include "platform/core/utf8.h"
#include "platform/ui/app.h"
#include "src/core/actions.h"
#include "src/bars/currency.h"

namespace vantorix {

namespace {

// Recent projects past the eighth get no entry; the list is cut, not scrolled.
constexpr std::size_t kMaxRecentEntries = 8;

MenuEntry separator() {
    MenuEntry e;
    e.kind = MenuEntry::Kind::Separator;
    return e;
}

// An empty list is valid input and is what entries without a binding pass.
std::optional<std::string> label_of(std::span<const std::string> bindings) { return configs::binding_label(bindings); }

// An entry whose key label is the label of a binding list (none when the
// list gives none).
MenuEntry item(std::string label, const char* action, std::span<const std::string> bindings = {},
               EditRole role = EditRole::None) {
    // `kind` is left at its default here, while separator() and submenu() set theirs. A role other
    // than None makes dispatched_action() return null, whatever action is given.
    MenuEntry e;
    e.label = std::move(label);
    e.action = ui::Action(action);
    e.key_label = label_of(bindings);
    e.role = role;
    return e;
}

// An entry with a fixed binding string.
MenuEntry fixed(std::string label, const char* action, std::string binding) {
    // The one-element array gives item() a span to read; the span is used only during that call,
    // so the local array lives long enough.
    const std::string list[] = {std::move(binding)};
    return item(std::move(label), action, list);
}

// A number-format entry: the key column shows a sample of the format.
MenuEntry sample(std::string label, const char* action, std::string sample_text) {
    // No bindings are passed, so the sample text takes a key column that would otherwise be empty.
    // The text is for display and binds no key.
    MenuEntry e = item(std::move(label), action);
    e.key_label = std::move(sample_text);
    return e;
}

MenuEntry submenu(std::string title, std::vector<MenuEntry> entries) {
    // The action stays at its default: a submenu has nothing of its own to dispatch, and searches
    // by action look at its entries instead.
    MenuEntry e;
    e.kind = MenuEntry::Kind::Submenu;
    e.label = std::move(title);
    e.entries = std::move(entries);
    return e;
}

// Keeps the order given, so the caller puts the projects it wants shown first at the front. With
// 11 paths the entries are for indexes 0 to 7.
std::vector<MenuEntry> recent_entries(std::span<const std::string> recent) {
    std::vector<MenuEntry> out;
    const std::size_t n = std::min(recent.size(), kMaxRecentEntries);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        MenuEntry e;
        // The label and the action treat the path differently. The label is just the last
        // component, or "Unknown" when that is not usable text; the action carries the whole path,
        // made valid UTF-8 by the lossy conversion.
        e.label = recent_project_label(recent[i]);
        e.action = open_recent_project_action(platform::utf8_lossy(recent[i]));
        out.push_back(std::move(e));
    }
    return out;
}

Menu file_menu(MenuVariant v, const MenuInputs& in) {
    const bool platform = v == MenuVariant::Platform;
    Menu m{"File", {}, false};
    auto& e = m.entries;
    e.push_back(item("New Project", zorbel::NewProject, in.global.new_));
    e.push_back(item("Open Project…", zorbel::OpenProject, in.global.open));
    // With no recent projects the submenu is left out, not shown empty. This moves the later
    // entries: index 2 is "Open Recent" when there are projects and a separator when there are
    // none, so an index path holds only for the menus it was made from.
    if (!in.recent_projects.empty()) e.push_back(submenu("Open Recent", recent_entries(in.recent_projects)));
    e.push_back(separator());
    e.push_back(item("New Window", zorbel::NewWindow));
    e.push_back(item("New Tab", zorbel::NewTab, in.global.new_tab));
    e.push_back(fixed("New Paper", zorbel::NewTypstTab, "cmd+shift+m"));
    e.push_back(separator());
    e.push_back(item("Save", zorbel::SaveProject, in.global.save));
    e.push_back(item("Save As…", zorbel::SaveAs, in.global.save_as));
    e.push_back(item("Save As Encrypted…", zorbel::SaveAsEncrypted));
    e.push_back(item("Save As to Server…", zorbel::SaveAsToServer));
    e.push_back(item("Connect to Server…", zorbel::ConnectToServer));
    e.push_back(separator());
    MenuEntry export_paper = submenu("Export Paper", {item("As Typst (.typ)…", zorbel::ExportPaperTypst),
                                                      item("As PDF…", zorbel::ExportPaperPdf)});
    // Only the menu drawn outside the Platform variant follows `paper_active`. The Platform
    // variant leaves `disabled` at its default, so its state does not depend on which tab was
    // active when it was built.
    if (!platform) export_paper.disabled = !in.paper_active;
    e.push_back(std::move(export_paper));
    e.push_back(separator());
    // The Platform variant has its Settings entry in the application menu instead.
    if (!platform) {
        e.push_back(item("Settings", zorbel::OpenSettings));
        e.push_back(separator());
    }
    e.push_back(item("Close Tab", zorbel::CloseTab, in.global.close_tab));
    return m;
}

Menu edit_menu(MenuVariant v, const MenuInputs& in) {
    Menu m{"Edit", {}, false};
    auto& e = m.entries;
    // The two variants offer Undo and Redo differently. Platform entries have an edit role, so
    // dispatched_action() gives null for them and they show no key label from the configuration;
    // the others have no role, dispatch their action and show the configured binding.
    if (v == MenuVariant::Platform) {
        e.push_back(item("Undo", zorbel::UndoAction, {}, EditRole::Undo));
        e.push_back(item("Redo", zorbel::RedoAction, {}, EditRole::Redo));
        e.push_back(separator());
        // These stand for the desktop's own commands and carry no action of
        // the program's: a choice of them dispatches nothing.
        e.push_back(item("Cut", zorbel::NewTab, {}, EditRole::Cut));
        e.push_back(item("Copy", zorbel::NewTab, {}, EditRole::Copy));
        e.push_back(item("Paste", zorbel::NewTab, {}, EditRole::Paste));
    } else {
        e.push_back(item("Undo", zorbel::UndoAction, in.global.undo));
        e.push_back(item("Redo", zorbel::RedoAction, in.global.redo));
        e.push_back(separator());
    }
    e.push_back(item("Paste Special (Values Only)", zorbel::EditPasteSpecial, in.table.paste_special));
    e.push_back(separator());
    if (v == MenuVariant::Platform) {
        // NewTab only fills the action argument here. A search by action name compares names and
        // ignores roles, so it could match this entry, but File comes earlier in the list and its
        // "New Tab" is found first.
        e.push_back(item("Select All", zorbel::NewTab, {}, EditRole::SelectAll));
        e.push_back(separator());
    }
    e.push_back(item("Find…", zorbel::EditFind, in.table.find));
    e.push_back(item("Find & Replace…", zorbel::EditFindReplace, in.table.find_replace));
    e.push_back(item("Go To…", zorbel::EditGoTo, in.table.goto_));
    e.push_back(separator());
    e.push_back(item("Delete Row", zorbel::EditDeleteRow));
    e.push_back(item("Delete Column", zorbel::EditDeleteColumn));
    return m;
}

// Takes no variant, so this menu is the same in both forms; only key labels and the two currency
// samples change with the inputs.
Menu format_menu(const MenuInputs& in) {
    Menu m{"Format", {}, false};
    auto& e = m.entries;
    // The samples are fixed text except for the two currency ones, which arrive ready made in the
    // inputs with the configured symbol in front.
    e.push_back(submenu("Number", {
                                      item("Automatic", zorbel::FormatNumberAutomatic),
                                      item("Text", zorbel::FormatNumberPlainText),
                                      separator(),
                                      sample("Integer", zorbel::FormatNumberInteger, "1,000"),
                                      sample("Number", zorbel::FormatNumberNumber, "1,000.12"),
                                      sample("Pos/Neg Color", zorbel::FormatNumberColored, "toggle"),
                                      sample("Scientific", zorbel::FormatNumberScientific, "1.01×10³"),
                                      sample("Percent", zorbel::FormatNumberPercent, "10.12%"),
                                      sample("Significant figures", zorbel::FormatNumberSignificantFigures, "1.23"),
                                      separator(),
                                      sample("Date", zorbel::FormatNumberDate, "9/26/2008"),
                                      sample("Time", zorbel::FormatNumberTime, "3:59:00 PM"),
                                      sample("Date & Time", zorbel::FormatNumberDateTime, "9/26/2008 15:59:00"),
                                      separator(),
                                      sample("Currency", zorbel::FormatNumberCurrency, in.currency_sample),
                                      sample("Currency (whole)", zorbel::FormatNumberCurrencyRounded,
                                             in.whole_currency_sample),
                                      separator(),
                                      item("Custom format…", zorbel::FormatCustomNumber),
                                  }));
    e.push_back(item("Increase Decimals", zorbel::FormatIncreaseDecimals));
    e.push_back(item("Decrease Decimals", zorbel::FormatDecreaseDecimals));
    e.push_back(separator());
    // This title is also the label of an entry in the Number submenu. The two do not clash, since
    // entries are found by action name or by index and not by label.
    e.push_back(submenu("Text", {
                                    item("Bold", zorbel::FormatBold, in.table.bold),
                                    item("Italic", zorbel::FormatItalic, in.table.italic),
                                    item("Underline", zorbel::FormatUnderline, in.table.underline),
                                    item("Strikethrough", zorbel::FormatStrikethrough, in.table.strikethrough),
                                }));
    e.push_back(separator());
    e.push_back(item("Align Left", zorbel::FormatAlignLeft, in.table.align_left));
    e.push_back(item("Align Center", zorbel::FormatAlignCenter, in.table.align_center));
    e.push_back(item("Align Right", zorbel::FormatAlignRight, in.table.align_right));
    e.push_back(separator());
    e.push_back(item("Align Top", zorbel::FormatAlignTop));
    e.push_back(item("Align Middle", zorbel::FormatAlignMiddle));
    e.push_back(item("Align Bottom", zorbel::FormatAlignBottom));
    e.push_back(separator());
    e.push_back(item("Wrap Text", zorbel::FormatWrapText));
    e.push_back(separator());
    e.push_back(submenu("Borders", {
                                       item("All Borders", zorbel::FormatBorderAll),
                                       item("Outer Border", zorbel::FormatBorderOuter),
                                       item("Bottom Border", zorbel::FormatBorderBottom),
                                       item("Thick Bottom Border", zorbel::FormatBorderThickBottom),
                                       item("No Borders", zorbel::FormatBorderNone),
                                   }));
    e.push_back(separator());
    e.push_back(submenu("Merge Cells", {
                                           item("Merge & Center", zorbel::MergeCells),
                                           item("Merge Horizontally", zorbel::MergeHorizontally),
                                           item("Merge Vertically", zorbel::MergeVertically),
                                       }));
    e.push_back(item("Unmerge Cells", zorbel::UnmergeCells));
    e.push_back(separator());
    e.push_back(submenu("Row", {
                                   item("Row Height…", zorbel::FormatRowHeight),
                                   item("AutoFit Row Height", zorbel::FormatAutoFitRowHeight),
                                   item("Hide Rows", zorbel::HideRows, in.table.hide_rows),
                                   item("Unhide Rows", zorbel::UnhideRows, in.table.unhide_rows),
                               }));
    e.push_back(submenu("Column", {
                                      item("Column Width…", zorbel::FormatColWidth),
                                      item("AutoFit Column Width", zorbel::FormatAutoFitColWidth),
                                      item("Hide Columns", zorbel::HideCols, in.table.hide_cols),
                                      item("Unhide Columns", zorbel::UnhideCols, in.table.unhide_cols),
                                  }));
    e.push_back(separator());
    e.push_back(submenu("Clear", {
                                     item("Clear All", zorbel::ClearAll),
                                     item("Clear Formats", zorbel::ClearFormats),
                                     item("Clear Contents", zorbel::ClearContents),
                                 }));
    return m;
}

Menu insert_menu() {
    Menu m{"Insert", {}, false};
    auto& e = m.entries;
    e.push_back(submenu("Cells", {item("Shift Cells Down", zorbel::InsertCellShiftDown),
                                  item("Shift Cells Right", zorbel::InsertCellShiftRight)}));
    e.push_back(submenu("Rows", {item("Insert Row Above", zorbel::InsertRowAbove),
                                 item("Insert Row Below", zorbel::InsertRowBelow)}));
    e.push_back(submenu("Columns", {item("Insert Column Left", zorbel::InsertColLeft),
                                    item("Insert Column Right", zorbel::InsertColRight)}));
    e.push_back(separator());
    e.push_back(item("Chart…", zorbel::InsertChart));
    e.push_back(separator());
    e.push_back(item("Sheet", zorbel::NewSheet));
    // Runs the same action as "New Paper" in the File menu. A search by action returns the first
    // match, and File is built before Insert, so the label found is "New Paper".
    e.push_back(item("Paper", zorbel::NewTypstTab));
    e.push_back(item("Pivot Table…", zorbel::NewPivot));
    e.push_back(separator());
    e.push_back(item("Hyperlink…", zorbel::InsertHyperlink));
    return m;
}

Menu data_menu() {
    Menu m{"Data", {}, false};
    auto& e = m.entries;
    e.push_back(item("Sort A → Z", zorbel::DataSortAsc));
    e.push_back(item("Sort Z → A", zorbel::DataSortDesc));
    e.push_back(separator());
    e.push_back(submenu("Data Cleanup", {item("Remove Duplicates", zorbel::DataRemoveDuplicates),
                                         item("Trim Whitespace", zorbel::DataTrimWhitespace)}));
    e.push_back(item("Text to Columns…", zorbel::DataTextToColumns));
    e.push_back(separator());
    // The deepest nesting in these menus: a submenu within a submenu. "Greater Than…" has the path
    // {5, 6, 0, 0} in the Platform variant: menu 5 is Data, its entry 6 is this one counting
    // separators, then the first rule group and its first rule.
    e.push_back(submenu(
        "Conditional Formatting",
        {
            submenu("Highlight Cells Rules",
                    {
                        item("Greater Than…", zorbel::DataConditionalFormattingGreaterThan),
                        item("Less Than…", zorbel::DataConditionalFormattingLessThan),
                        item("Between…", zorbel::DataConditionalFormattingBetween),
                        item("Equal To…", zorbel::DataConditionalFormattingEqualTo),
                        item("Text Contains…", zorbel::DataConditionalFormattingTextContains),
                    }),
            submenu("Top/Bottom Rules",
                    {
                        item("Top 10 Items", zorbel::DataConditionalFormattingTop10),
                        item("Bottom 10 Items", zorbel::DataConditionalFormattingBottom10),
                        item("Above Average", zorbel::DataConditionalFormattingAboveAverage),
                    }),
            item("Color Scale", zorbel::DataConditionalFormattingColorScale),
            item("Data Bar", zorbel::DataConditionalFormattingDataBar),
            separator(),
            item("Manage Rules…", zorbel::DataConditionalFormattingManageRules),
            submenu("Clear Rules", {item("From Selection", zorbel::DataConditionalFormattingClearSelection),
                                    item("From Entire Sheet", zorbel::DataConditionalFormattingClearSheet)}),
        }));
    e.push_back(separator());
    e.push_back(item("Data Validation…", zorbel::DataValidationModal));
    e.push_back(separator());
    e.push_back(item("Create Filter", zorbel::DataCreateFilter));
    e.push_back(item("Remove Filter", zorbel::DataRemoveFilter));
    return m;
}

Menu tools_menu() {
    return Menu{"Tools",
                {item("Macros…", zorbel::OpenMacros), item("New Macro", zorbel::NewMacro),
                 item("Power & Sample Size…", zorbel::OpenPowerAnalysis),
                 item("Format Typst Document", zorbel::FormatDocument)},
                false};
}

Menu view_menu(MenuVariant v, const MenuInputs& in) {
    const bool platform = v == MenuVariant::Platform;
    Menu m{"View", {}, false};
    auto& e = m.entries;
    // These bindings are fixed text and do not come from the configuration, so a change to the
    // keys that trigger the actions has to be made here as well. The Platform variant shows cmd
    // where the other shows ctrl.
    e.push_back(fixed("Toggle File Tree", zorbel_shared::ToggleFileTree, platform ? "cmd+\\" : "ctrl+\\"));
    e.push_back(fixed("Toggle Inspector Panel", zorbel::ToggleInspectorPanel,
                      platform ? "cmd+shift+p" : "ctrl+shift+p"));
    // Only the Platform variant has this entry, so the entries after it sit one index higher
    // there.
    if (platform) e.push_back(fixed("Toggle Version History", zorbel::ToggleVersionHistory, "cmd+shift+h"));
    e.push_back(item("Show Formulas", zorbel::ViewShowFormulas, in.table.toggle_formula_view));
    e.push_back(separator());
    e.push_back(item("Freeze Rows Above Cursor", zorbel::ViewFreezeRows));
    e.push_back(item("Freeze Columns Left of Cursor", zorbel::ViewFreezeCols));
    e.push_back(item("Unfreeze All", zorbel::ViewUnfreeze));
    e.push_back(separator());
    e.push_back(submenu("Theme", {
                                     item("Browse Themes…", zorbel::OpenThemePicker),
                                     item("Chart Theme…", zorbel::OpenPlotThemePicker),
                                     separator(),
                                     item("Dark (Default)", zorbel::ThemeDark),
                                     item("Light (Default)", zorbel::ThemeLight),
                                 }));
    return m;
}

Menu window_menu(const MenuInputs& in) {
    return Menu{"Window",
                {item("Minimize", zorbel::WindowMinimize), item("Zoom", zorbel::WindowZoom), separator(),
                 item("Next Tab", zorbel::NextTab, in.global.next_tab),
                 item("Previous Tab", zorbel::PrevTab, in.global.prev_tab)},
                false};
}

// "About Vantorix" appears once in each variant: in the application menu for Platform, and here
// for the other, which gets no application menu.
Menu help_menu(MenuVariant v) {
    if (v == MenuVariant::Platform)
        return Menu{"Help",
                    {item("Vantorix Help", zorbel::OpenHelp), item("Vim Keybindings", zorbel::ToggleVimHelp),
                     separator(), item("View Dependency Licenses", zorbel::ViewLicenses)},
                    false};
    return Menu{"Help",
                {item("Vantorix Help", zorbel::OpenHelp), separator(), item("About Vantorix", zorbel::OpenAbout),
                 separator(), item("View Dependency Licenses", zorbel::ViewLicenses)},
                false};
}

Menu application_menu() {
    return Menu{"Vantorix",
                {item("About Vantorix", zorbel::OpenAbout), separator(), item("Settings", zorbel::OpenSettings),
                 item("Select Theme", zorbel::OpenThemePicker), separator(), item("Hide Vantorix", zorbel::HideApp),
                 item("Quit Vantorix", zorbel::QuitApp)},
                false};
}

}  // namespace

// Tells a caller what to run for a chosen entry. Null means that nothing of the program's is to be
// dispatched: the entry is a separator, a submenu, or one with an edit role. The pointer refers to
// the entry's own member and is good only as long as the entry is. `disabled` does not affect the
// answer.
const ui::Action* MenuEntry::dispatched_action() const {
    if (kind != Kind::Action || role != EditRole::None) return nullptr;
    return &action;
}

// The digits match the fixed samples of "Number" and "Integer" in the Format menu, with the symbol
// put directly in front: "$" gives "$1,000.12" here and "$1,000" below. An empty symbol leaves the
// bare number.
std::string currency_sample(std::string_view symbol) { return std::string(symbol) + "1,000.12"; }
std::string whole_currency_sample(std::string_view symbol) { return std::string(symbol) + "1,000"; }

MenuInputs menu_inputs_from_config(ui::App& app, std::vector<std::string> recent_projects) {
    // A window drawn before the configuration is installed uses the defaults.
    const bool installed = app.has_global<configs::Config>();
    // Declared outside the `if` because `config` may refer to its contents until the end of the
    // function. It is filled exactly when no configuration is installed, so the dereference below
    // never meets an empty optional.
    std::optional<configs::Config> fallback;
    if (!installed) fallback = configs::Config::defaults();
    const configs::Config& config = installed ? configs::current_config(app) : *fallback;
    // Both samples are made from this one symbol, so they agree with each other.
    const std::string symbol = configured_currency_symbol(config.currency_locale);
    MenuInputs in;
    in.currency_sample = currency_sample(symbol);
    in.whole_currency_sample = whole_currency_sample(symbol);
    // The bindings are copied out, so the result does not depend on the configuration or the
    // fallback after this returns.
    in.global = config.keybindings.global;
    in.table = config.keybindings.table;
    in.recent_projects = std::move(recent_projects);
    return in;
}

// Trailing slashes are dropped before the last component is taken, so "/work/budget/" gives
// "budget" and not an empty name. The size check keeps a lone "/" whole, and its last component is
// then empty.
std::string recent_project_label(std::string_view path) {
    std::string_view p = path;
    while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
    // A path with no slash is its own last component.
    const auto slash = p.rfind('/');
    std::string_view last = slash == std::string_view::npos ? p : p.substr(slash + 1);
    // An empty path, "/", "." and ".." name no project that a user would recognise. Only the last
    // component has to be valid UTF-8; bad bytes in a parent directory do not matter.
    if (last.empty() || last == "." || last == ".." || !platform::utf8_valid(last)) return "Unknown";
    return std::string(last);
}

// The order here is the order of the menus and also fixes the first index of every path. The
// Platform variant has the application menu in front, so File is index 1 there and index 0
// otherwise.
std::vector<Menu> build_menu_variant(MenuVariant variant, const MenuInputs& in) {
    std::vector<Menu> menus;
    // Ten is the size of the Platform list; the other variant has nine.
    menus.reserve(10);
    if (variant == MenuVariant::Platform) menus.push_back(application_menu());
    menus.push_back(file_menu(variant, in));
    menus.push_back(edit_menu(variant, in));
    menus.push_back(format_menu(in));
    menus.push_back(insert_menu());
    menus.push_back(data_menu());
    menus.push_back(tools_menu());
    menus.push_back(view_menu(variant, in));
    menus.push_back(window_menu(in));
    menus.push_back(help_menu(variant));
    return menus;
}

std::vector<Menu> build_menus(std::string currency_sample_text, std::string whole_currency_sample_text,
                              const configs::GlobalKeybindings& global, const configs::TableKeybindings& table,
                              std::span<const std::string> recent_projects) {
    // `paper_active` keeps its default, which has no effect here because file_menu() reads it only
    // for the other variant.
    MenuInputs in;
    in.currency_sample = std::move(currency_sample_text);
    in.whole_currency_sample = std::move(whole_currency_sample_text);
    in.global = global;
    in.table = table;
    in.recent_projects.assign(recent_projects.begin(), recent_projects.end());
    return build_menu_variant(MenuVariant::Platform, in);
}

namespace {

// Searches depth first in menu order and returns the first match. A submenu is never the result
// itself, and separators are passed over. The pointer refers into `entries`, so it is valid only
// while that list stays alive and unchanged.
const MenuEntry* entry_for_action(const std::vector<MenuEntry>& entries, std::string_view name) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Submenu) {
            if (const MenuEntry* inner = entry_for_action(e.entries, name)) return inner;
        } else if (e.kind == MenuEntry::Kind::Action && e.action.name() == name) {
            return &e;
        }
    }
    return nullptr;
}

}  // namespace

// Gives a readable name for an action, first from the menus and otherwise from the action name
// itself, so an action with no menu entry still gets a label.
std::string command_label(std::string_view action_name) {
    // The labels do not depend on the key bindings or the currency.
    static const std::vector<Menu> menus = build_in_window_menus(MenuInputs{});
    for (const Menu& m : menus)
        if (const MenuEntry* e = entry_for_action(m.entries, action_name)) return e->label;
    // Fallback: drop everything up to the last "::" and split the rest into words. "a::HideRows"
    // becomes "Hide Rows".
    std::string_view bare = action_name;
    if (const size_t colons = bare.rfind("::"); colons != std::string_view::npos) bare.remove_prefix(colons + 2);
    std::string words;
    for (size_t i = 0; i < bare.size(); ++i) {
        const char c = bare[i];
        // A space goes only before a capital that follows something other than a capital, so a run
        // of capitals stays together: "OpenPDFFile" becomes "Open PDFFile". The test on `i` avoids
        // a leading space and keeps `i - 1` in range.
        if (i > 0 && c >= 'A' && c <= 'Z' && !(bare[i - 1] >= 'A' && bare[i - 1] <= 'Z')) words += ' ';
        words += c;
    }
    return words;
}

// The first index picks the menu and each later one an entry, going down through submenus;
// separators count as entries. At least two indexes are needed, because a menu alone is not an
// entry. The result may be a separator or a submenu, so callers check its kind or use
// dispatched_action().
const MenuEntry* menu_entry_at(std::span<const Menu> menus, std::span<const std::size_t> path) {
    if (path.size() < 2 || path[0] >= menus.size()) return nullptr;
    const std::vector<MenuEntry>* entries = &menus[path[0]].entries;
    const MenuEntry* entry = nullptr;
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!entries || path[i] >= entries->size()) return nullptr;
        entry = &(*entries)[path[i]];
        // Null marks an entry that cannot be entered. If the path goes on from there, the next
        // round returns null; if it ends there, the entry is the result. With {1, 2, 0} on the
        // Platform menus, entry 2 of File leads to the first recent project, or to null when it is
        // a separator.
        entries = entry->kind == MenuEntry::Kind::Submenu ? &entry->entries : nullptr;
    }
    return entry;
}

// Takes the list by value and moves it into the global, so a caller that is done with its menus
// can hand them over without a copy.
void set_platform_menus(ui::App& app, std::vector<Menu> menus) {
    app.set_global<PlatformMenus>(PlatformMenus{std::move(menus)});
}

const std::vector<Menu>* platform_menus(ui::App& app) {
    // Null means that no menus have been set yet, which differs from a list that was set empty.
    // The check comes first so that the global is read only once it exists.
    if (!app.has_global<PlatformMenus>()) return nullptr;
    // Points into the stored global and copies nothing; fetch it again after the menus are
    // replaced, along with any entry pointers taken from it.
    return &app.global<PlatformMenus>().menus;
}

}  // namespace vantorix
