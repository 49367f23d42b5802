// The action table: registration, building from JSON, the payload actions,
// the handler routes, and dispatch to the root element's listeners and the
// application-wide handlers.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "platform/ui/action.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "platform/widgets/tree.h"
#include "src/core/actions.h"
#include "src/actions/app_actions.h"
#include "src/tests/app_fixture.h"

namespace vantorix {
namespace {

using ActionsTest = testing::AppFixture;

// The fixture has already registered the application's actions, so the registry is full before the
// body starts. The total and the three prefix counts must agree: 143 + 1 + 2 = 146, which leaves
// no room for a name with a fourth prefix. Adding an action changes the total and one of the
// counts.
TEST_F(ActionsTest, EveryActionIsRegisteredOnceWithoutClashingWithTheWidgets) {
    AppHandle second = new_app_state(app);  // a second window registers nothing again
    const std::vector<std::string> names = app.action_registry().names();
    ASSERT_EQ(names.size(), 146u);
    size_t zorbel = 0, shared = 0, grid = 0;
    for (const std::string& n : names) {
        // Each test adds 0 or 1. The prefixes don't overlap: "zorbel_shared::" has an underscore
        // where "zorbel::" has its first colon, so a shared name is not counted twice.
        zorbel += n.starts_with("zorbel::");
        shared += n.starts_with("zorbel_shared::");
        grid += n.starts_with("datatable::");
    }
    EXPECT_EQ(zorbel, 143u);
    EXPECT_EQ(shared, 1u);
    EXPECT_EQ(grid, 2u);
    EXPECT_TRUE(app.action_registry().contains("zorbel_shared::ToggleFileTree"));
    EXPECT_TRUE(app.action_registry().contains("datatable::TableTabPrev"));
    EXPECT_FALSE(register_actions(app.action_registry())) << "a name is registered once";

    // The names were copied before this point, so the set holds none that these calls might add. A
    // binding in the keymap that carries one of the application's own action names fails the loop
    // below.
    widgets::register_code_input_bindings(app);
    widgets::register_select_bindings(app);
    widgets::register_tree_bindings(app);
    std::set<std::string> ours(names.begin(), names.end());
    for (const ui::KeyBinding& b : app.keymap().bindings()) EXPECT_FALSE(ours.count(b.action.name())) << b.action.name();
}

TEST_F(ActionsTest, UnitActionsAreBuiltFromTheirNameWhateverJsonComes) {
    const ui::ActionRegistry& reg = app.action_registry();
    // Null, an empty object, an object with an unknown key and a bare number: a unit action
    // ignores its payload, so all four must build and compare equal.
    const nlohmann::json payloads[] = {nullptr, nlohmann::json::object(), nlohmann::json::parse(R"({"x": 1})"), 3};
    std::vector<ui::Action> built;
    for (const nlohmann::json& p : payloads) {
        auto a = reg.build("zorbel::FormatBold", p);
        ASSERT_TRUE(a) << p.dump() << ": " << a.message();
        built.push_back(*a);
    }
    for (const ui::Action& a : built) EXPECT_EQ(a, built[0]);
    EXPECT_EQ(built[0], ui::Action(zorbel::FormatBold));
    EXPECT_NE(built[0], ui::Action(zorbel::FormatItalic));
    // The envelope form names the action and its payload in one object; the array payload is
    // ignored like the others.
    auto from_json = reg.build_from_json(nlohmann::json::parse(R"({"action": "zorbel::FormatBold", "payload": [1]})"));
    ASSERT_TRUE(from_json);
    EXPECT_EQ(*from_json, built[0]);
}

TEST_F(ActionsTest, ThePayloadActionsAreMadeOnlyInCode) {
    const ui::ActionRegistry& reg = app.action_registry();
    for (const char* name : {"zorbel::SelectTheme", "zorbel::OpenRecentProject"}) {
        // Even a string, the shape a path or theme id would have, is refused, and the message
        // names the action.
        for (const nlohmann::json& p : {nlohmann::json(nullptr), nlohmann::json("/a/b"), nlohmann::json::object()}) {
            auto a = reg.build(name, p);
            ASSERT_FALSE(a) << name;
            EXPECT_EQ(a.message(), std::string(name) + " cannot be built from JSON");
        }
    }
    // Paths differing only in letter case or a trailing slash. They are compared as exact text,
    // without normalising, so of the nine pairs only the three on the diagonal are equal.
    const ui::Action paths[] = {open_recent_project_action("/a/b"), open_recent_project_action("/a/B"),
                                open_recent_project_action("/a/b/")};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) EXPECT_EQ(paths[i] == paths[j], i == j) << i << " " << j;
    // Built separately from the same text, so equality comes from the value and not from sharing
    // one object.
    EXPECT_EQ(paths[0], open_recent_project_action("/a/b"));
    // The same name without a path is a different action: the payload takes part in the
    // comparison.
    EXPECT_NE(paths[0], ui::Action(zorbel::OpenRecentProject));
    EXPECT_NE(paths[0], ui::Action(zorbel::OpenProject));
    EXPECT_EQ(action_text(paths[2]), std::optional<std::string>("/a/b/"));
    // A copy owns its path: it outlives the value it was made from.
    auto original = std::make_unique<ui::Action>(open_recent_project_action("/home/u/p.vantor"));
    const ui::Action copy = *original;
    original.reset();
    EXPECT_EQ(action_text(copy), std::optional<std::string>("/home/u/p.vantor"));
    EXPECT_EQ(action_text(select_theme_action("nord")), std::optional<std::string>("nord"));
    // A unit action carries no text, so the result is empty rather than an empty string.
    EXPECT_FALSE(action_text(ui::Action(zorbel::FormatBold)));

    EXPECT_EQ(find_action_descriptor("zorbel::SelectTheme")->documentation,
              std::optional<std::string_view>("Select a specific theme by id."));
    EXPECT_EQ(find_action_descriptor("zorbel::OpenRecentProject")->documentation,
              std::optional<std::string_view>(
                  "Open a specific recent project by its absolute path. Dispatched from the\n"
                  "File \u25b8 Open Recent submenu entries (the path is dynamic, so it rides on the\n"
                  "action rather than being a unit action like `OpenProject`)."));
    // With the two descriptors checked above, a count of 2 means that no other action has
    // documentation.
    size_t documented = 0;
    for (const ActionDescriptor& d : action_descriptors()) documented += d.documentation.has_value();
    EXPECT_EQ(documented, 2u);
}

TEST_F(ActionsTest, TheHandlerTableRoutesEveryAction) {
    const ActionRoutes& r = action_routes();
    // The four lists hold 135 + 3 + 19 + 2 = 159 entries for 146 actions; the surplus of 13 is the
    // overlap counted below.
    EXPECT_EQ(r.root_element.size(), 135u);
    EXPECT_EQ(r.presentation_overlay.size(), 3u);
    EXPECT_EQ(r.app_wide.size(), 19u);
    EXPECT_EQ(r.sheet_grid.size(), 2u);
    const std::vector<std::string_view> app_wide = {
        "zorbel::ThemeDark",      "zorbel::ThemeLight",     "zorbel::SelectTheme",     "zorbel::HideApp",
        "zorbel::QuitApp",        "zorbel::OpenSettings",   "zorbel::OpenAbout",       "zorbel::NewWindow",
        "zorbel::NewTab",         "zorbel::SaveProject",    "zorbel::SaveAs",          "zorbel::SaveAsEncrypted",
        "zorbel::SaveAsToServer", "zorbel::CloseTab",       "zorbel::NewProject",      "zorbel::OpenProject",
        "zorbel::NewTypstTab",    "zorbel::ConnectToServer", "zorbel::OpenRecentProject",
    };
    // Vectors compare element by element, so the order of the table is fixed here as well as its
    // content.
    EXPECT_EQ(r.app_wide, app_wide);
    EXPECT_EQ(r.presentation_overlay, (std::vector<std::string_view>{"zorbel::PresentNextSlide",
                                                                      "zorbel::PresentPrevSlide",
                                                                      "zorbel::ExitPresentation"}));
    EXPECT_EQ(r.sheet_grid, (std::vector<std::string_view>{"datatable::TableTab", "datatable::TableTabPrev"}));

    // Every action has exactly one home, except the thirteen application-wide
    // actions that the root element also handles.
    std::multiset<std::string_view> homes;
    // A multiset keeps repeated names, so count() gives the number of lists an action stands in.
    for (const auto* list : {&r.root_element, &r.presentation_overlay, &r.app_wide, &r.sheet_grid})
        homes.insert(list->begin(), list->end());
    size_t twice = 0;
    for (const ActionDescriptor& d : action_descriptors()) {
        const size_t n = homes.count(d.name);
        EXPECT_GE(n, 1u) << d.name;
        twice += n == 2;
    }
    EXPECT_EQ(twice, 13u);
    // It is in the application-wide list above, so a single home means that the root element does
    // not handle it.
    EXPECT_EQ(homes.count("zorbel::OpenAbout"), 1u);
    EXPECT_EQ(r.root_element.back(), "zorbel::InsertHyperlink");
}

TEST_F(ActionsTest, TheFrameActsOnlyOnItsOwnActionInTheBubblingPass) {
    ActionBody body = app_action_body(zorbel::NewSheet);
    ASSERT_TRUE(body);
    // Two refusals, each with one condition wrong: first the capture pass, then an action other
    // than the frame's own. The tab list afterwards shows that the body did not run.
    EXPECT_FALSE(run_app_action(ui::Action(zorbel::NewSheet), zorbel::NewSheet, ui::DispatchPhase::Capture,
                                window.downgrade(), app, body));
    EXPECT_FALSE(run_app_action(ui::Action(zorbel::NewTab), zorbel::NewSheet, ui::DispatchPhase::Bubble,
                                window.downgrade(), app, body));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1"}));
    EXPECT_TRUE(run_app_action(ui::Action(zorbel::NewSheet), zorbel::NewSheet, ui::DispatchPhase::Bubble,
                               window.downgrade(), app, body));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2"}));

    // The weak handle is taken while the state lives; once the strong one is dropped it no longer
    // resolves, and the frame reports the action as not handled.
    WeakApp gone = window.downgrade();
    window = AppHandle();
    EXPECT_FALSE(run_app_action(ui::Action(zorbel::NewSheet), zorbel::NewSheet, ui::DispatchPhase::Bubble, gone, app,
                                body));
}

class ActionDispatch : public testing::AppFixture {
protected:
    void SetUp() override { ui::ensure_platform(); }
};

TEST_F(ActionDispatch, ARootListenerRunsOnceAndTheGlobalHandlerNot) {
    // Both routes are in place for the same actions. If one NewTab ran through both, a further
    // sheet would show in the tab list below.
    auto globals = install_app_wide_handlers(app, window.downgrade());
    ui::TestWindow win(app, {800, 600});
    WeakApp weak = window.downgrade();
    // The root closure captures only the weak handle, so the window's content does not keep the
    // application state alive.
    win.set_root([weak](ui::Window&, ui::App&) {
        ui::Div root = ui::div();
        root.id(kAppRootId).size_full();
        attach_root_action_listeners(root, weak);
        return root.into_any();
    });
    // The root closure attaches the listeners while the tree is built, so the window is drawn
    // before anything is dispatched.
    win.draw();
    win.dispatch_action(ui::Action(zorbel::NewTab));
    win.dispatch_action(ui::Action(zorbel::NewTypstTab));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 1", "Sheet 2", "Paper 1"}));
    // Paper 1, the newest tab, is active, so one step back gives Sheet 2. Two steps forward pass
    // Paper 1 and wrap round to Sheet 1, which CloseTab then closes.
    win.dispatch_action(ui::Action(zorbel::PrevTab));
    EXPECT_EQ(active()->name, "Sheet 2");
    win.dispatch_action(ui::Action(zorbel::NextTab));
    win.dispatch_action(ui::Action(zorbel::NextTab));
    EXPECT_EQ(active()->name, "Sheet 1");
    win.dispatch_action(ui::Action(zorbel::CloseTab));
    EXPECT_EQ(names(0), (std::vector<std::string>{"Sheet 2", "Paper 1"}));
    EXPECT_EQ(closed_names(), (std::vector<std::string>{"Sheet 1"}));

    // Without the root element's listener the global handler takes it.
    EXPECT_TRUE(app.dispatch_global_action(ui::Action(zorbel::NewTab)));
    // Sheet 1 is closed by now, yet its number is not reused: the new sheet becomes Sheet 3.
    EXPECT_EQ(names(0).back(), "Sheet 3");
}

TEST_F(ActionDispatch, GlobalHandlersDoNothingOnceTheLaunchWindowIsGone) {
    auto globals = install_app_wide_handlers(app, window.downgrade());
    window = AppHandle();
    // Made after the launch window's state is dropped, this one must not be taken as a substitute
    // target.
    AppHandle other = new_app_state(app);
    app.dispatch_global_action(ui::Action(zorbel::NewTab));
    app.dispatch_global_action(ui::Action(zorbel::CloseTab));
    // The tab count alone would not be enough: a NewTab and a CloseTab that both reached this
    // window would bring it back to 1. The closed tab left behind would give them away.
    EXPECT_EQ(other.read().workspace.tab_count(), 1u);
    EXPECT_TRUE(other.read().workspace.closed_tabs.empty());
}

}  // namespace
}  // namespace vantorix
