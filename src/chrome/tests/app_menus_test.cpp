// The application's menus in both variants, the recent-project entries, the
// key labels and the currency samples, and the currency and number texts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "configs/config.h"
#include "configs/config_global.h"
#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "src/core/actions.h"
#include "src/chrome/app_menus.h"
#include "src/actions/app_actions.h"
#include "src/bars/currency.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

// The process's locale is read once: these tests run with LANG alone.
class GermanLocale : public ::testing::Environment {
public:
    void SetUp() override {
        // Each of these would otherwise win over LANG: with LANGUAGE=fr_CH in the shell the system
        // locale would be "fr-CH", and the tests that expect "€" would see "Fr".
        for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) ::unsetenv(name);
        ::setenv("LANG", "de_DE.UTF-8", 1);
    }
};
// Registered while statics are initialised, before any test runs; GoogleTest owns the object and
// deletes it. The variable exists only to make that call. The change to the environment holds for
// the whole process, so other tests linked into the same program see it too.
[[maybe_unused]] ::testing::Environment* const kGermanLocale = ::testing::AddGlobalTestEnvironment(new GermanLocale);

using Kind = MenuEntry::Kind;

// The samples are fixed texts in dollars, so tests built on these inputs do not depend on the
// locale set above. No recent projects are given and no paper is active; a test that needs either
// sets it on its own copy.
MenuInputs default_inputs() {
    MenuInputs in;
    in.currency_sample = "$1,000.12";
    in.whole_currency_sample = "$1,000";
    const configs::Config config = configs::Config::defaults();
    in.global = config.keybindings.global;
    in.table = config.keybindings.table;
    return in;
}

// Passes on everything but `paper_active`, which build_menus does not take: the platform's menus
// cannot depend on the active tab.
std::vector<Menu> platform_variant(const MenuInputs& in) {
    return build_menus(in.currency_sample, in.whole_currency_sample, in.global, in.table, in.recent_projects);
}

std::vector<std::string> titles(const std::vector<Menu>& menus) {
    std::vector<std::string> out;
    for (const Menu& m : menus) out.push_back(m.title);
    return out;
}

// Labels of a list of entries, a separator written "-".
std::vector<std::string> labels(const std::vector<MenuEntry>& entries) {
    std::vector<std::string> out;
    for (const MenuEntry& e : entries) out.push_back(e.kind == Kind::Separator ? "-" : e.label);
    return out;
}

// Throws instead of returning null, so a missing menu fails the test with its title rather than
// crashing it. The result refers into `menus`, which must outlive it.
const Menu& menu_titled(const std::vector<Menu>& menus, std::string_view title) {
    for (const Menu& m : menus)
        if (m.title == title) return m;
    throw std::runtime_error("no menu " + std::string(title));
}

// Searches this one level and does not descend, so an entry of a submenu is found by first looking
// up the submenu and then passing its entries. Separators are skipped, and with equal labels the
// first one wins. The reference lives only as long as `entries`.
const MenuEntry& entry_labelled(const std::vector<MenuEntry>& entries, std::string_view label) {
    for (const MenuEntry& e : entries)
        if (e.kind != Kind::Separator && e.label == label) return e;
    throw std::runtime_error("no entry " + std::string(label));
}

// Visits a parent before its children, at any depth. Separators and submenus are passed to `f` as
// well, so callers that mean only actions test the kind themselves.
template <class F>
void each_entry(const std::vector<MenuEntry>& entries, const F& f) {
    for (const MenuEntry& e : entries) {
        f(e);
        each_entry(e.entries, f);
    }
}

TEST(Menus, EachVariantHasItsMenusInOrder) {
    const MenuInputs in = default_inputs();
    EXPECT_EQ(titles(platform_variant(in)), (std::vector<std::string>{"Vantorix", "File", "Edit", "Format", "Insert",
                                                                        "Data", "Tools", "View", "Window", "Help"}));
    EXPECT_EQ(titles(build_in_window_menus(in)), (std::vector<std::string>{"File", "Edit", "Format", "Insert", "Data",
                                                                             "Tools", "View", "Window", "Help"}));
    const std::vector<Menu> platform = platform_variant(in);
    // Settings and About sit in this leading menu on the platform; the window's variant has no
    // such menu and offers them under File and Help instead.
    EXPECT_EQ(labels(platform[0].entries),
              (std::vector<std::string>{"About Vantorix", "-", "Settings", "Select Theme", "-", "Hide Vantorix",
                                        "Quit Vantorix"}));
}

TEST(Menus, FourMenusAreTheSameInBothVariants) {
    MenuInputs in = default_inputs();
    in.recent_projects = {"/home/u/a.vxp"};
    // Menus are matched by title because the leading "Vantorix" menu shifts the platform's list by
    // one: Format is at index 3 there and at index 2 in the window.
    const std::vector<Menu> platform = platform_variant(in);
    const std::vector<Menu> window = build_in_window_menus(in);
    for (std::string_view title : {"Format", "Insert", "Data", "Tools", "Window"})
        EXPECT_EQ(menu_titled(platform, title), menu_titled(window, title)) << title;
}

TEST(Menus, FileAndEditDifferBetweenTheVariants) {
    // Without recent projects File has no "Open Recent" entry, so the lists below go from "Open
    // Project…" straight to a separator.
    const MenuInputs in = default_inputs();
    const std::vector<Menu> platform = platform_variant(in);
    const std::vector<Menu> window = build_in_window_menus(in);
    EXPECT_EQ(labels(menu_titled(platform, "File").entries),
              (std::vector<std::string>{"New Project", "Open Project…", "-", "New Window", "New Tab", "New Paper", "-",
                                        "Save", "Save As…", "Save As Encrypted…", "Save As to Server…",
                                        "Connect to Server…", "-", "Export Paper", "-", "Close Tab"}));
    // The same list as the platform's but for "Settings" and one more separator before "Close
    // Tab".
    EXPECT_EQ(labels(menu_titled(window, "File").entries),
              (std::vector<std::string>{"New Project", "Open Project…", "-", "New Window", "New Tab", "New Paper", "-",
                                        "Save", "Save As…", "Save As Encrypted…", "Save As to Server…",
                                        "Connect to Server…", "-", "Export Paper", "-", "Settings", "-", "Close Tab"}));
    EXPECT_EQ(labels(menu_titled(platform, "Edit").entries),
              (std::vector<std::string>{"Undo", "Redo", "-", "Cut", "Copy", "Paste", "Paste Special (Values Only)",
                                        "-", "Select All", "-", "Find…", "Find & Replace…", "Go To…", "-",
                                        "Delete Row", "Delete Column"}));
    // Cut, Copy, Paste and Select All are absent here, while Undo and Redo stay as ordinary
    // actions. The separator that stood before Select All goes with it, so no two separators meet.
    EXPECT_EQ(labels(menu_titled(window, "Edit").entries),
              (std::vector<std::string>{"Undo", "Redo", "-", "Paste Special (Values Only)", "-", "Find…",
                                        "Find & Replace…", "Go To…", "-", "Delete Row", "Delete Column"}));
    // Only the platform's View menu has this entry; at the same index the window shows "Show
    // Formulas".
    EXPECT_EQ(labels(menu_titled(platform, "View").entries)[2], "Toggle Version History");
    EXPECT_EQ(labels(menu_titled(window, "View").entries),
              (std::vector<std::string>{"Toggle File Tree", "Toggle Inspector Panel", "Show Formulas", "-",
                                        "Freeze Rows Above Cursor", "Freeze Columns Left of Cursor", "Unfreeze All",
                                        "-", "Theme"}));
    EXPECT_EQ(labels(menu_titled(platform, "Help").entries),
              (std::vector<std::string>{"Vantorix Help", "Vim Keybindings", "-", "View Dependency Licenses"}));
    EXPECT_EQ(labels(menu_titled(window, "Help").entries),
              (std::vector<std::string>{"Vantorix Help", "-", "About Vantorix", "-", "View Dependency Licenses"}));

    // Undo and Redo show their keys only in the window; the desktop's
    // variant leaves them to their roles.
    EXPECT_FALSE(entry_labelled(menu_titled(platform, "Edit").entries, "Undo").key_label);
    EXPECT_EQ(entry_labelled(menu_titled(window, "Edit").entries, "Undo").key_label, "Ctrl+Z");
    EXPECT_EQ(entry_labelled(menu_titled(window, "Edit").entries, "Redo").key_label, "Ctrl+Shift+Z");
    // These entries have no edit role, so the platform's variant carries their key labels too, and
    // both variants must show the same text.
    for (const char* view : {"Toggle File Tree", "Toggle Inspector Panel"})
        EXPECT_EQ(entry_labelled(menu_titled(platform, "View").entries, view).key_label,
                  entry_labelled(menu_titled(window, "View").entries, view).key_label);
    EXPECT_EQ(entry_labelled(menu_titled(window, "View").entries, "Toggle File Tree").key_label, "Ctrl+\\");
}

TEST(Menus, EditRoleEntriesDispatchNothing) {
    const std::vector<Menu> platform = platform_variant(default_inputs());
    const Menu& edit = menu_titled(platform, "Edit");
    // The full set of labels that carry a role. For these the role alone is handed on, and
    // dispatched_action() gives null although the entry still names an action.
    const std::map<std::string, EditRole> roles = {{"Undo", EditRole::Undo},   {"Redo", EditRole::Redo},
                                                   {"Cut", EditRole::Cut},     {"Copy", EditRole::Copy},
                                                   {"Paste", EditRole::Paste}, {"Select All", EditRole::SelectAll}};
    for (const auto& [label, role] : roles) {
        const MenuEntry& e = entry_labelled(edit.entries, label);
        EXPECT_EQ(e.role, role) << label;
        EXPECT_EQ(e.dispatched_action(), nullptr) << label;
    }
    // The counterexample in the same menu: pasting values only has no role, so it must dispatch
    // its own action.
    const MenuEntry& special = entry_labelled(edit.entries, "Paste Special (Values Only)");
    ASSERT_NE(special.dispatched_action(), nullptr);
    EXPECT_EQ(special.dispatched_action()->name(), zorbel::EditPasteSpecial);
    // The window's variant has no roles: every action entry dispatches.
    for (const Menu& m : build_in_window_menus(default_inputs()))
        each_entry(m.entries, [](const MenuEntry& e) {
            // Submenus and separators have nothing to dispatch and are passed over.
            if (e.kind == Kind::Action) EXPECT_NE(e.dispatched_action(), nullptr) << e.label;
        });
}

TEST(Menus, EveryEntryNamesARegisteredActionAndThePlatformOneIsAllEnabled) {
    MenuInputs in = default_inputs();
    // One recent path makes the "Open Recent" submenu appear, so that its entry is checked along
    // with the fixed ones.
    in.recent_projects = {"/p/a.vxp"};
    size_t actions = 0;
    for (const Menu& m : platform_variant(in)) {
        EXPECT_FALSE(m.disabled);
        each_entry(m.entries, [&](const MenuEntry& e) {
            EXPECT_FALSE(e.disabled) << e.label;
            EXPECT_FALSE(e.checked) << e.label;
            // Key labels belong to actions alone; a separator or submenu must have none, and the
            // checks that follow do not concern them.
            if (e.kind != Kind::Action) {
                EXPECT_FALSE(e.key_label) << e.label;
                return;
            }
            ++actions;
            // Asks for `action.name()` and not dispatched_action(), which is null for the role
            // entries: those must name a registered action as well.
            EXPECT_NE(find_action_descriptor(e.action.name()), nullptr) << e.action.name();
        });
    }
    // A lower bound, not the exact count. It catches a walk that no longer reaches the submenus,
    // in which case the checks above would pass over few entries and prove little.
    EXPECT_GT(actions, 120u);
}

TEST(Menus, ExportPaperIsDisabledInTheWindowUnlessAPaperIsActive) {
    MenuInputs in = default_inputs();
    // The return type is deduced as a plain value, so the entry is copied out. That matters
    // because the callers pass temporary menus, and a reference into them would dangle once the
    // statement ends.
    const auto export_paper = [](const std::vector<Menu>& menus) {
        return entry_labelled(menu_titled(menus, "File").entries, "Export Paper");
    };
    EXPECT_TRUE(export_paper(build_in_window_menus(in)).disabled);
    // Still enabled with no paper active, since the platform's menus are built without that fact.
    EXPECT_FALSE(export_paper(platform_variant(in)).disabled);
    in.paper_active = true;
    EXPECT_FALSE(export_paper(build_in_window_menus(in)).disabled);
    // No other submenu of the window is ever disabled.
    for (const Menu& m : build_in_window_menus(default_inputs()))
        each_entry(m.entries, [](const MenuEntry& e) {
            if (e.kind == Kind::Submenu && e.label != "Export Paper") EXPECT_FALSE(e.disabled) << e.label;
        });
}

TEST(Menus, OpenRecentListsTheFirstEightPathsWithTheirPaths) {
    MenuInputs in = default_inputs();
    // With an empty list the submenu is left out altogether rather than shown empty: index 2 is
    // the separator that otherwise follows "Open Recent".
    for (const auto& menus : {platform_variant(in), build_in_window_menus(in)}) {
        const Menu& file = menu_titled(menus, "File");
        EXPECT_EQ(file.entries[1].label, "Open Project…");
        EXPECT_EQ(file.entries[2].kind, Kind::Separator);
    }
    // Twelve paths, p0 to p11, against a limit of eight: the entries must be p0 to p7 in the given
    // order, with p8 to p11 dropped.
    for (int i = 0; i < 12; ++i) in.recent_projects.push_back("/home/u/p" + std::to_string(i) + ".vxp");
    for (const auto& menus : {platform_variant(in), build_in_window_menus(in)}) {
        const MenuEntry& recent = menu_titled(menus, "File").entries[2];
        ASSERT_EQ(recent.kind, Kind::Submenu);
        EXPECT_EQ(recent.label, "Open Recent");
        ASSERT_EQ(recent.entries.size(), 8u);
        for (size_t i = 0; i < 8; ++i) {
            EXPECT_EQ(recent.entries[i].label, "p" + std::to_string(i) + ".vxp");
            EXPECT_FALSE(recent.entries[i].key_label);
            EXPECT_EQ(recent.entries[i].action.name(), zorbel::OpenRecentProject);
            // The label shows just the file name, while the action carries the full path, so two
            // projects with equal names in different folders still open correctly.
            EXPECT_EQ(action_text(recent.entries[i].action), in.recent_projects[i]);
        }
    }
}

TEST(Menus, RecentLabelsFallBackToUnknownAndKeepThePath) {
    struct Case {
        std::string path, label, payload;
    };
    // A path whose last part is empty, "." or ".." has no file name and is labelled "Unknown", as
    // is a name that is not valid UTF-8. The payload replaces each bad byte by U+FFFD, written EF
    // BF BD, and otherwise keeps the path. A bad byte in a folder's name changes the payload but
    // not the label.
    const std::vector<Case> cases = {
        {"/home/u/Sales 2024.vxp", "Sales 2024.vxp", "/home/u/Sales 2024.vxp"},
        {"/home/u/Überblick.vxp", "Überblick.vxp", "/home/u/Überblick.vxp"},
        {"/", "Unknown", "/"},
        {"/home/u/..", "Unknown", "/home/u/.."},
        {"/home/u/.", "Unknown", "/home/u/."},
        {"", "Unknown", ""},
        {"/home/u/bad\xff.vxp", "Unknown", "/home/u/bad\xEF\xBF\xBD.vxp"},
        {"/home/\xff/ok.vxp", "ok.vxp", "/home/\xEF\xBF\xBD/ok.vxp"},
    };
    MenuInputs in = default_inputs();
    for (const Case& c : cases) in.recent_projects.push_back(c.path);
    // The cases number exactly the eight that the submenu shows, so each has an entry at its own
    // index. A ninth would be cut off here, and the loop over `cases` would then read past the
    // submenu's entries.
    in.recent_projects.resize(8);
    const std::vector<Menu> menus = build_in_window_menus(in);
    const MenuEntry& recent = menu_titled(menus, "File").entries[2];
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(recent_project_label(cases[i].path), cases[i].label) << i;
        EXPECT_EQ(recent.entries[i].label, cases[i].label) << i;
        EXPECT_EQ(action_text(recent.entries[i].action), cases[i].payload) << i;
    }
}

TEST(Menus, KeyLabelsComeFromTheFirstBindingOnly) {
    MenuInputs in = default_inputs();
    in.global.save = {"ctrl+alt+s", "ctrl+s"};
    in.global.open = {};
    // A blank first binding counts as the first one: it gives no label, and "ctrl+n" behind it is
    // not used instead. The empty string for `find` below does the same.
    in.global.new_tab = {"   ", "ctrl+n"};
    // "cmd" is shown as "Ctrl", so the label expected below is "Ctrl+B".
    in.table.bold = {"cmd+b"};
    in.table.find = {"", "ctrl+f"};
    const std::vector<Menu> menus = build_in_window_menus(in);
    const Menu& file = menu_titled(menus, "File");
    EXPECT_EQ(entry_labelled(file.entries, "Save").key_label, "Ctrl+Alt+S");
    EXPECT_FALSE(entry_labelled(file.entries, "Open Project…").key_label);
    EXPECT_FALSE(entry_labelled(file.entries, "New Tab").key_label);
    // Bindings the test did not touch keep the labels of the default configuration, which also
    // shows that a blank or missing key affects only its own entry.
    EXPECT_EQ(entry_labelled(file.entries, "New Paper").key_label, "Ctrl+Shift+M");
    EXPECT_EQ(entry_labelled(file.entries, "Close Tab").key_label, "Ctrl+W");
    EXPECT_FALSE(entry_labelled(file.entries, "New Window").key_label);
    EXPECT_FALSE(entry_labelled(menu_titled(menus, "Edit").entries, "Find…").key_label);
    const MenuEntry& text = entry_labelled(menu_titled(menus, "Format").entries, "Text");
    EXPECT_EQ(entry_labelled(text.entries, "Bold").key_label, "Ctrl+B");
    EXPECT_EQ(entry_labelled(menu_titled(menus, "Window").entries, "Next Tab").key_label, "Ctrl+PgDn");
}

TEST(Menus, NumberFormatsShowSamplesAndTheCurrencyOfTheLocale) {
    MenuInputs in = default_inputs();
    // A Swiss tag gives "Fr", which differs from both the dollar texts of default_inputs() and the
    // "€" of the test process, so the two currency samples below can only come from these inputs.
    const std::string symbol = currency_for_locale(std::string_view("de-CH"));
    in.currency_sample = currency_sample(symbol);
    in.whole_currency_sample = whole_currency_sample(symbol);
    const std::vector<Menu> menus = build_in_window_menus(in);
    // A path of indices: the menu first, then an entry at each level. Format is menu 2 in the
    // window's variant, and Number is its first entry.
    const std::vector<size_t> number_path = {2, 0};
    const MenuEntry* number = menu_entry_at(menus, number_path);
    ASSERT_NE(number, nullptr);
    ASSERT_EQ(number->label, "Number");
    const std::map<std::string, std::string> samples = {
        {"Integer", "1,000"},          {"Number", "1,000.12"},      {"Pos/Neg Color", "toggle"},
        {"Scientific", "1.01×10³"},    {"Percent", "10.12%"},       {"Significant figures", "1.23"},
        {"Date", "9/26/2008"},         {"Time", "3:59:00 PM"},      {"Date & Time", "9/26/2008 15:59:00"},
        {"Currency", "Fr1,000.12"},    {"Currency (whole)", "Fr1,000"},
    };
    // Number formats show a sample of their output in the place of a key label; "Automatic" has no
    // fixed look and so shows none.
    for (const auto& [label, text] : samples) EXPECT_EQ(entry_labelled(number->entries, label).key_label, text);
    EXPECT_FALSE(entry_labelled(number->entries, "Automatic").key_label);
    const std::vector<size_t> percent_path = {2, 0, 7};
    ASSERT_NE(menu_entry_at(menus, percent_path), nullptr);
    EXPECT_EQ(menu_entry_at(menus, percent_path)->action.name(), zorbel::FormatNumberPercent);
    const std::vector<size_t> increase = {2, 1};
    EXPECT_EQ(menu_entry_at(menus, increase)->label, "Increase Decimals");
    // Paths that name no entry: an empty one, a menu alone, a menu past the end, an entry past the
    // end, and a step below "Increase Decimals", which has no entries of its own. Each must give
    // null.
    for (const std::vector<size_t>& bad : std::vector<std::vector<size_t>>{{}, {2}, {9, 0}, {2, 99}, {2, 1, 0}})
        EXPECT_EQ(menu_entry_at(menus, bad), nullptr);
}

TEST(Menus, TheLaunchInputsFollowTheConfiguredLocale) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    configs::Config config = configs::Config::defaults();
    config.currency_locale = "de-AT";
    config.keybindings.global.close_tab = {"ctrl+f4"};
    configs::install_config(app, config);
    // Built from the installed configuration: "de-AT" yields the euro samples, and the changed
    // close_tab binding must arrive in the inputs unaltered.
    MenuInputs in = menu_inputs_from_config(app, {"/x/y.vxp"});
    EXPECT_EQ(in.currency_sample, "€1,000.12");
    EXPECT_EQ(in.whole_currency_sample, "€1,000");
    EXPECT_EQ(in.global.close_tab, std::vector<std::string>{"ctrl+f4"});
    EXPECT_EQ(in.recent_projects, std::vector<std::string>{"/x/y.vxp"});
    // An empty setting matches no locale; it does not fall back to the
    // system locale.
    configs::change_config(app, [](configs::Config& c) { c.currency_locale = ""; });
    EXPECT_EQ(menu_inputs_from_config(app, {}).currency_sample, "$1,000.12");

    // Null until the menus have been set for this application; the build uses the inputs read
    // before the setting was emptied.
    EXPECT_EQ(platform_menus(app), nullptr);
    set_platform_menus(app, build_menus(in.currency_sample, in.whole_currency_sample, in.global, in.table,
                                        in.recent_projects));
    ASSERT_NE(platform_menus(app), nullptr);
    EXPECT_EQ(platform_menus(app)->front().title, "Vantorix");
}

TEST(Menus, AWindowWithoutConfigurationUsesTheDefaults) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    // No configuration was installed, so there is no currency setting at all. That case does use
    // the system locale, unlike an empty setting, which gives "$".
    const MenuInputs in = menu_inputs_from_config(app, {});
    EXPECT_EQ(in.currency_sample, "€1,000.12");  // the system locale, German here
    EXPECT_EQ(in.global, configs::Config::defaults().keybindings.global);
}

TEST(Currency, TheLongestMatchingTagWins) {
    // "fr" alone gives "€", but "fr-CA" and "fr-CH" have longer matches of their own and give
    // "CA$" and "Fr". An unknown or empty tag ends at "$", and so does "DE-de", because matching
    // respects case.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"en-US", "$"},  {"en-GB", "£"},  {"de-DE", "€"},   {"de-AT", "€"},  {"de-CH", "Fr"},  {"fr-CH", "Fr"},
        {"fr-CA", "CA$"}, {"fr", "€"},    {"it-CH", "Fr"},  {"ja-JP", "¥"},  {"zh-CN", "¥"},   {"zh-HK", "HK$"},
        {"en-IN", "₹"},  {"hi-IN", "₹"},  {"es-MX", "MX$"}, {"es-ES", "€"},  {"es-AR", "$"},   {"pt-BR", "R$"},
        {"pt-PT", "€"},  {"ko-KR", "₩"},  {"sv-SE", "kr"},  {"nb-NO", "kr"}, {"da-DK", "kr"},  {"en-ZA", "R"},
        {"en-NZ", "NZ$"}, {"en-SG", "S$"}, {"en-AU", "A$"}, {"xx-YY", "$"},  {"", "$"},        {"DE-de", "$"},
    };
    for (const auto& [locale, symbol] : cases) EXPECT_EQ(currency_for_locale(std::string_view(locale)), symbol) << locale;
}

TEST(Currency, TheSystemLocaleComesFromTheFirstSetVariable) {
    using Env = std::map<std::string, std::string>;
    const auto from = [](const Env& env) {
        // Replaces getenv with a lookup in the map: null means unset, while an empty string means
        // set but empty. The pointer refers into `env`, which lives until the call has returned.
        return locale_from_environment([&env](const char* name) -> const char* {
            auto it = env.find(name);
            return it == env.end() ? nullptr : it->second.c_str();
        });
    };
    // The encoding after the dot is dropped and the underscore becomes a hyphen, which is the form
    // the currency table is matched against.
    EXPECT_EQ(from({{"LANG", "de_DE.UTF-8"}}), "de-DE");
    EXPECT_EQ(currency_format_code(currency_for_locale(std::string_view(from({{"LANG", "de_DE.UTF-8"}})))),
              "€#,##0.00");
    EXPECT_EQ(from({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", "en_GB.UTF-8"}}), "en-GB");
    // A variable that is set but empty is passed over like an unset one: LC_ALL gives nothing
    // here, so LC_MESSAGES decides before LANG.
    EXPECT_EQ(from({{"LANG", "de_DE.UTF-8"}, {"LC_ALL", ""}, {"LC_MESSAGES", "ja_JP"}}), "ja-JP");
    EXPECT_EQ(from({{"LANGUAGE", "fr_CH"}, {"LANG", "de_DE.UTF-8"}}), "fr-CH");
    EXPECT_EQ(from({}), "en-US");
    // Nothing remains once the encoding is cut off, so the result is the same as with no variable
    // set.
    EXPECT_EQ(from({{"LANG", ".UTF-8"}}), "en-US");
    // "C" is passed on as it is, not replaced by "en-US"; it matches no currency tag and reaches
    // "$" that way.
    EXPECT_EQ(from({{"LANG", "C"}}), "C");
    EXPECT_EQ(currency_for_locale(std::string_view("C")), "$");
}

TEST(Currency, FormatCodesAndThousands) {
    EXPECT_EQ(currency_format_code("$"), "$#,##0.00");
    // A symbol with letters is quoted so that a format code takes them as literal text; a bare "$"
    // needs no quotes.
    EXPECT_EQ(currency_format_code("CA$"), "\"CA$\"#,##0.00");
    // The cases sit on both sides of the first comma, 999 and 1,000, and end with the largest
    // 64-bit value, whose 20 digits make a leading group of two and six groups of three.
    const std::vector<std::pair<uint64_t, std::string>> cases = {
        {0, "0"},           {7, "7"},
        {999, "999"},       {1000, "1,000"},
        {12345, "12,345"},  {1000000, "1,000,000"},
        {1234567, "1,234,567"}, {18446744073709551615ull, "18,446,744,073,709,551,615"},
    };
    for (const auto& [n, text] : cases) EXPECT_EQ(format_thousands(n), text) << n;
}

// Gives the tests a window whose root element has the application's id and its action listeners,
// so that a dispatched action takes the route through the root to the active sheet. The listeners
// hold the application window weakly. The first frame is drawn in SetUp, before any action is
// dispatched.
class CurrencyFormats : public testing::AppFixture {
protected:
    void SetUp() override {
        ui::ensure_platform();
        configs::install_config(app, configs::Config::defaults());
        WeakApp weak = window.downgrade();
        win.set_root([weak](ui::Window&, ui::App&) {
            ui::Div root = ui::div();
            root.id(kAppRootId).size_full();
            attach_root_action_listeners(root, weak);
            return root.into_any();
        });
        win.draw();
    }
    // An absent value follows the system locale, "€" in this process; an empty string is a setting
    // that matches nothing and gives "$". Tests must keep the two apart.
    void set_locale(std::optional<std::string> locale) {
        configs::change_config(app, [&](configs::Config& c) { c.currency_locale = locale; });
    }
    // Selects B2:C3 of the active sheet.
    void select_block() {
        active()->sheet()->update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>&) {
            // Rows and columns count from zero, the row first: {1, 1} is B2. Anchor and cursor are
            // opposite corners, so the selection covers four cells.
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{2, 2};
        });
    }
    // Follows the cell's style to its number format and returns the code stored for it in the
    // style sheet, not the displayed text. A cell without a style of its own reads as "General".
    std::string code_at(uint64_t row, uint64_t col) const {
        const datatable::DataTable& t = active()->sheet()->read();
        return *t.format.style_sheet->number_format(t.cell_style(row, col).number_format);
    }
    ui::TestWindow win{app, {800, 600}};
};

TEST_F(CurrencyFormats, TheThreeActionsFormatTheSelectionInTheConfiguredCurrency) {
    struct Case {
        std::optional<std::string> locale;
        std::string currency, rounded, accounting;
    };
    // The symbol is quoted in the currency and rounded codes when it has letters, as in "Fr" and
    // "CA$", but stands unquoted in the accounting code. The first case has no setting and so
    // takes "€" from the German system locale.
    const std::vector<Case> cases = {
        {std::nullopt, "€#,##0.00", "€#,##0", "_(€* #,##0.00_);_(€* (#,##0.00);_(€* \"-\"??_);_(@_)"},
        {"en-GB", "£#,##0.00", "£#,##0", "_(£* #,##0.00_);_(£* (#,##0.00);_(£* \"-\"??_);_(@_)"},
        {"de-CH", "\"Fr\"#,##0.00", "\"Fr\"#,##0", "_(Fr* #,##0.00_);_(Fr* (#,##0.00);_(Fr* \"-\"??_);_(@_)"},
        {"fr-CA", "\"CA$\"#,##0.00", "\"CA$\"#,##0", "_(CA$* #,##0.00_);_(CA$* (#,##0.00);_(CA$* \"-\"??_);_(@_)"},
        {"zh-HK", "\"HK$\"#,##0.00", "\"HK$\"#,##0", "_(HK$* #,##0.00_);_(HK$* (#,##0.00);_(HK$* \"-\"??_);_(@_)"},
        {"de-AT", "€#,##0.00", "€#,##0", "_(€* #,##0.00_);_(€* (#,##0.00);_(€* \"-\"??_);_(@_)"},
        {"ja-JP", "¥#,##0.00", "¥#,##0", "_(¥* #,##0.00_);_(¥* (#,##0.00);_(¥* \"-\"??_);_(@_)"},
        // An empty or unknown setting is "$", whatever the system locale.
        {"", "$#,##0.00", "$#,##0", "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
        {"xx-YY", "$#,##0.00", "$#,##0", "_($* #,##0.00_);_($* (#,##0.00);_($* \"-\"??_);_(@_)"},
    };
    select_block();
    for (const Case& c : cases) {
        set_locale(c.locale);
        const std::string name = c.locale.value_or("(absent)");
        // Each action formats all four cells and replaces the code set before it. The three codes
        // of a case differ, so an action that did nothing would leave the previous code and fail
        // its check; the checks are spread over the corners B2, C3, C2 and B3.
        win.dispatch_action(ui::Action(zorbel::FormatNumberCurrency));
        EXPECT_EQ(code_at(1, 1), c.currency) << name;
        EXPECT_EQ(code_at(2, 2), c.currency) << name;
        win.dispatch_action(ui::Action(zorbel::FormatNumberCurrencyRounded));
        EXPECT_EQ(code_at(1, 2), c.rounded) << name;
        win.dispatch_action(ui::Action(zorbel::FormatNumberAccounting));
        EXPECT_EQ(code_at(2, 1), c.accounting) << name;
    }
    // Outside the selection nothing changed; no card was raised.
    EXPECT_EQ(code_at(0, 0), "General");
    EXPECT_EQ(code_at(3, 3), "General");
    EXPECT_TRUE(state().notices.notifications.empty());
}

// Every currency of the table, applied to typed amounts: the cell shows the
// symbol in front of the grouped amount, also where the symbol holds
// letters that a format code would otherwise read as date or time codes.
TEST_F(CurrencyFormats, EachCurrencyShowsItsSymbolBeforeTheAmountInTheCell) {
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "$"},  {"de", "\u20AC"}, {"en-GB", "\u00A3"}, {"ja", "\u00A5"}, {"en-CA", "CA$"},
        {"en-AU", "A$"}, {"de-CH", "Fr"},   {"zh", "\u00A5"},    {"hi", "\u20B9"}, {"es-MX", "MX$"},
        {"pt-BR", "R$"}, {"ko", "\u20A9"}, {"sv", "kr"},         {"nb", "kr"},      {"da", "kr"},
        {"en-SG", "S$"}, {"zh-HK", "HK$"},  {"en-NZ", "NZ$"},     {"en-ZA", "R"},
    };
    // The handle is kept so that the sheet can be read again after each action.
    const SheetHandle s = *active()->sheet();
    // The amounts cover a grouped value, a negative one, one that rounds up and zero. They are
    // typed once and keep their values; only the format changes from one currency to the next.
    type(s, 1, 1, "1234.5");
    type(s, 2, 1, "-1234.5");
    type(s, 1, 2, "1234.75");
    type(s, 2, 2, "0");
    select_block();
    for (const auto& [locale, symbol] : cases) {
        SCOPED_TRACE(locale);
        set_locale(std::string(locale));
        win.dispatch_action(ui::Action(zorbel::FormatNumberCurrency));
        const datatable::DataTable& t = s.read();
        const std::string sym(symbol);
        EXPECT_EQ(t.styled_cell(1, 1), sym + "1,234.50");
        // The minus sign stands before the symbol, as in "-Fr1,234.50", not between the symbol and
        // the digits.
        EXPECT_EQ(t.styled_cell(2, 1), "-" + sym + "1,234.50");
        EXPECT_EQ(t.styled_cell(2, 2), sym + "0.00");
        win.dispatch_action(ui::Action(zorbel::FormatNumberCurrencyRounded));
        // 1234.75 without decimals rounds to 1,235; cutting the decimals off would give 1,234. The
        // sheet is read anew because the second action has changed the formats since `t` was
        // taken.
        EXPECT_EQ(s.read().styled_cell(1, 2), sym + "1,235");
    }
}

TEST_F(CurrencyFormats, APaperTabIsLeftAlone) {
    // The new paper becomes the active tab, which the next check confirms; the sheet in the first
    // tab stays open behind it.
    add_paper();
    ASSERT_NE(active()->paper(), nullptr);
    win.dispatch_action(ui::Action(zorbel::FormatNumberCurrency));
    EXPECT_TRUE(state().notices.notifications.empty());
    // The action must not fall through to a sheet that is not active: the first tab's sheet still
    // has no cell styles at all, and the user is shown no notice.
    EXPECT_EQ(tab(0, 0).sheet()->read().format.cell_styles->size(), 0u);
}

}  // namespace
}  // namespace vantorix
