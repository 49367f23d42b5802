// Keystroke syntax, key contexts and their predicates, the action registry
// and the keymap's precedence rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/core/log.h"
#include "platform/ui/action.h"
#include "platform/ui/keystroke.h"

namespace ui {
namespace {

// The tests drive the parsers, the action registry and the keymap with literal strings and check
// the returned values. Parsers and builders hand back a result that tests false on failure and
// then carries a message, so a test asserts success before it reads a value. The KeymapTest
// fixture adds bindings through bind and asks about them through match, which flattens the answer
// to an action name, "pending" or an empty string. The order of the bind calls matters, because
// ties between bindings are settled by it.
TEST(Keystroke, ParsesAndPrintsTheBindingSyntax) {
    // The printed form is canonical, not an echo: cmd prints as ctrl, modifiers come out in a
    // fixed order ("shift-alt-ctrl-x" gives "ctrl-alt-shift-x"), and "A" turns into "a" without
    // gaining shift. In "ctrl--" the last dash is the key, whereas "ctrl-" has a modifier but no
    // key and fails. Function keys are accepted at f1 and f24 and refused at f0 and f25.
    struct Case {
        const char* text;
        const char* printed;  // nullptr: does not parse
    } cases[] = {
        {"cmd-shift-n", "ctrl-shift-n"}, {"ctrl-,", "ctrl-,"},     {"shift-tab", "shift-tab"},
        {"page_down", "pagedown"},      {"pageup", "pageup"},      {"ctrl-page_up", "ctrl-pageup"},
        {"alt-f24", "alt-f24"},         {"f1", "f1"},              {"ctrl--", "ctrl--"},
        {"-", "-"},                     {"ctrl-\\", "ctrl-\\"},    {"A", "a"},
        {"super-fn-left", "super-fn-left"}, {"shift-alt-ctrl-x", "ctrl-alt-shift-x"}, {"space", "space"},
        {"f25", nullptr},               {"f0", nullptr},           {"hyper-a", nullptr},
        {"ctrl-", nullptr},             {"ctrl-foo", nullptr},     {"", nullptr},
    };
    for (const Case& c : cases) {
        auto k = parse_keystroke(c.text);
        if (!c.printed) {
            EXPECT_FALSE(k) << c.text;
            if (!k) {
                // rfind with start position 0 can match at the front alone, so a result of 0 means
                // the message begins with the prefix.
                EXPECT_EQ(k.message().rfind("parse_keystroke: ", 0), 0u) << k.message();
            }
            continue;
        }
        ASSERT_TRUE(k) << c.text << ": " << k.message();
        EXPECT_EQ(keystroke_text(k->keystroke), c.printed) << c.text;
    }
    // Both spellings yield equal keystrokes, so this flag is what still tells that the text said
    // cmd; the keymap's clash rule depends on that difference.
    EXPECT_TRUE(parse_keystroke("cmd-q")->platform_modifier);
    EXPECT_FALSE(parse_keystroke("ctrl-q")->platform_modifier);
    EXPECT_TRUE(parse_keystroke("cmd-q")->keystroke.matches(parse_keystroke("ctrl-q")->keystroke));
}

TEST(Keystroke, SequencesSplitOnSpaces) {
    // The doubled space must not produce an empty stroke between the two real ones.
    auto ks = parse_keystrokes("ctrl-k  ctrl-s");
    ASSERT_TRUE(ks);
    ASSERT_EQ(ks->size(), 2u);
    EXPECT_EQ((*ks)[1].keystroke.key, "s");
    // A sequence without strokes is an error rather than an empty list, and one bad stroke fails
    // the whole sequence.
    EXPECT_FALSE(parse_keystrokes("   "));
    EXPECT_FALSE(parse_keystrokes("ctrl-k bogus-s"));
}

TEST(KeyContext, PredicatesOverTheContextStack) {
    KeyContext workspace = *KeyContext::parse("Workspace");
    KeyContext table = *KeyContext::parse("DataTable mode=edit");
    KeyContext input = *KeyContext::parse("Input");
    // Outermost context first, so an index in this vector is the depth that match_depth reports.
    // The vector holds plain pointers, so the three contexts must outlive it.
    std::vector<const KeyContext*> stack = {&workspace, &table, &input};
    // The expected depth is the deepest level at which the predicate holds. "!Input" fails at
    // depth 2, where the context is Input, and holds at 1. "DataTable > Input" needs DataTable
    // somewhere above Input, so it reports Input's depth, 2, and the reverse order finds nothing.
    struct Case {
        const char* pred;
        std::optional<size_t> depth;
    } cases[] = {
        {"Input", 2},
        {"DataTable", 1},
        {"Workspace", 0},
        {"Presentation", std::nullopt},
        {"!Input", 1},
        {"DataTable && mode == edit", 1},
        {"DataTable && mode != edit", std::nullopt},
        {"Input || DataTable", 2},
        {"DataTable > Input", 2},
        {"Input > DataTable", std::nullopt},
        {"(Workspace || Nothing) && !Input", 0},
    };
    for (const Case& c : cases) {
        auto p = KeyContextPredicate::parse(c.pred);
        ASSERT_TRUE(p) << c.pred << ": " << p.message();
        EXPECT_EQ(p->match_depth(stack), c.depth) << c.pred;
    }
    // In turn: nothing at all, a missing right operand, an unclosed parenthesis, two names without
    // an operator, and a comparison lacking its left or right side.
    for (const char* bad : {"", "a &&", "(a", "a b", "== x", "a == "}) {
        auto p = KeyContextPredicate::parse(bad);
        EXPECT_FALSE(p) << bad;
        if (!p) {
            EXPECT_EQ(p.message().rfind("key_context_predicate: ", 0), 0u);
        }
    }
    EXPECT_FALSE(KeyContext::parse(""));
    EXPECT_FALSE(KeyContext::parse("a=("));
}

TEST(ActionRegistry, BuildsActionsByNameFromJson) {
    ActionRegistry reg;
    ASSERT_TRUE(reg.add("zorbel::OpenSettings"));
    // The callback turns the JSON into the action's payload or refuses it with an error text,
    // which build then reports.
    ASSERT_TRUE(reg.add("editor::MoveBy", [](const nlohmann::json& j) -> platform::Result<nlohmann::json> {
        // The checks run in this order because indexing a const JSON object with an absent key is
        // undefined; contains has to succeed before j["lines"] is evaluated.
        if (!j.is_object() || !j.contains("lines") || !j["lines"].is_number_integer())
            return platform::Err("expected {\"lines\": integer}");
        return j;
    }));
    // A name can be registered once, and it needs a namespace part before "::".
    EXPECT_FALSE(reg.add("zorbel::OpenSettings"));
    EXPECT_FALSE(reg.add("NoNamespace"));

    auto a = reg.build_from_json("zorbel::OpenSettings");
    ASSERT_TRUE(a);
    EXPECT_EQ(*a, Action("zorbel::OpenSettings"));
    EXPECT_EQ(a->namespace_name(), "zorbel");
    // build_from_json takes two shapes: a bare name string, as above, or an object with "action"
    // and "payload".
    auto m = reg.build_from_json(nlohmann::json::parse(R"({"action": "editor::MoveBy", "payload": {"lines": 3}})"));
    ASSERT_TRUE(m) << m.message();
    EXPECT_EQ(m->payload()["lines"], 3);
    // Equality covers the payload as well as the name, so 3 and 4 lines are different actions.
    EXPECT_NE(*m, Action("editor::MoveBy", {{"lines", 4}}));
    EXPECT_EQ(*m, Action("editor::MoveBy", {{"lines", 3}}));

    EXPECT_FALSE(reg.build("zorbel::Nope"));
    auto bad = reg.build("editor::MoveBy", {{"lines", "x"}});
    ASSERT_FALSE(bad);
    // build puts the action name in front of the callback's own error text.
    EXPECT_EQ(bad.message(), "build_action: \"editor::MoveBy\": expected {\"lines\": integer}");
}

TEST(ActionRegistry, UnitActionsDiscardWhateverJsonComesWithThem) {
    ActionRegistry reg;
    ASSERT_TRUE(reg.add("zorbel::OpenSettings"));
    const nlohmann::json payloads[] = {nullptr, 5, "x", nlohmann::json::parse(R"({"x": 1})"),
                                       nlohmann::json::array({1, 2})};
    for (const nlohmann::json& p : payloads) {
        auto a = reg.build("zorbel::OpenSettings", p);
        ASSERT_TRUE(a) << p.dump() << ": " << a.message();
        EXPECT_EQ(*a, Action("zorbel::OpenSettings")) << p.dump();
        // The payload is dropped, not stored, which is why the action equals one made from the
        // name alone.
        EXPECT_TRUE(a->payload().is_null()) << p.dump();
    }
    auto j = reg.build_from_json(nlohmann::json::parse(R"({"action": "zorbel::OpenSettings", "payload": {"a": [1]}})"));
    ASSERT_TRUE(j) << j.message();
    EXPECT_EQ(*j, Action("zorbel::OpenSettings"));
}

TEST(ActionRegistry, CodeOnlyActionsRefuseEveryJsonValue) {
    ActionRegistry reg;
    ASSERT_TRUE(reg.add_code_only("zorbel::SelectTheme"));
    EXPECT_FALSE(reg.add("zorbel::SelectTheme")) << "one name, one registration";
    EXPECT_FALSE(reg.add_code_only("Bare"));
    EXPECT_TRUE(reg.contains("zorbel::SelectTheme"));
    // Even null is refused, although an action registered without a callback accepts it.
    for (const nlohmann::json& p : {nlohmann::json(nullptr), nlohmann::json("dark"), nlohmann::json(3)}) {
        auto a = reg.build("zorbel::SelectTheme", p);
        ASSERT_FALSE(a) << p.dump();
        EXPECT_EQ(a.message(), "zorbel::SelectTheme cannot be built from JSON");
    }
    auto j = reg.build_from_json("zorbel::SelectTheme");
    ASSERT_FALSE(j);
    EXPECT_EQ(j.message(), "zorbel::SelectTheme cannot be built from JSON");
}

class KeymapTest : public ::testing::Test {
protected:
    Keymap km;
    KeyContext workspace = *KeyContext::parse("Workspace");
    KeyContext table = *KeyContext::parse("DataTable");
    KeyContext input = *KeyContext::parse("Input");

    // Without ctx the binding has no predicate and applies in any context. ASSERT_TRUE returns
    // from this helper only, so a failed bind does not stop the calling test.
    void bind(const char* keys, const char* action, std::optional<std::string> ctx = std::nullopt) {
        auto b = KeyBinding::make(keys, Action(action), ctx);
        ASSERT_TRUE(b) << b.message();
        km.add(std::move(*b));
    }
    // The keys must be a valid sequence, as the parsed result is used directly. Just the keystroke
    // part is passed on, so a query does not tell cmd from ctrl.
    std::string match(const char* keys, std::vector<const KeyContext*> stack) {
        std::vector<Keystroke> ks;
        auto parsed = parse_keystrokes(keys);
        for (auto& p : *parsed) ks.push_back(p.keystroke);
        Keymap::Match m = km.match(ks, stack);
        if (m.kind == Keymap::Match::Kind::Pending) return "pending";
        return m.binding ? m.binding->action.name() : "";
    }
};

TEST_F(KeymapTest, CmdAndCtrlBindOnceAndCtrlWinsAClash) {
    std::vector<std::string> logged;
    // The sink captures logged by reference, so it has to be replaced before this function
    // returns.
    platform::log::set_sink([&](std::string_view line) { logged.emplace_back(line); });
    bind("cmd-s", "zorbel::SaveProject");
    bind("ctrl-s", "zorbel::SaveProject");
    bind("cmd-x", "zorbel::CutCmd");
    bind("ctrl-x", "zorbel::CutCtrl");
    bind("ctrl-y", "zorbel::RedoCtrl");
    bind("cmd-y", "zorbel::RedoCmd");
    // Six calls leave three bindings: the two for s agree and merge silently, while x and y clash
    // and log one line each. The clashes are added in opposite orders, and ctrl wins both times.
    EXPECT_EQ(km.bindings().size(), 3u);
    EXPECT_EQ(logged.size(), 2u);
    bind("cmd-x", "zorbel::CutCmd");  // the same clash again: not logged again
    EXPECT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("\"ctrl-x\" is bound to zorbel::CutCmd as cmd and to zorbel::CutCtrl as ctrl"),
              std::string::npos)
        << logged[0];
    EXPECT_EQ(match("ctrl-s", {}), "zorbel::SaveProject");
    EXPECT_EQ(match("ctrl-x", {}), "zorbel::CutCtrl");
    EXPECT_EQ(match("ctrl-y", {}), "zorbel::RedoCtrl");
    platform::log::set_sink(nullptr);
}

TEST_F(KeymapTest, DeepestContextWinsAndLaterBindingWinsATie) {
    bind("tab", "zorbel::Global");
    bind("tab", "datatable::TableTab", "DataTable");
    bind("tab", "input::Indent", "Input");
    bind("enter", "a::First", "DataTable");
    bind("enter", "a::Second", "DataTable");
    bind("escape", "a::Deep", "Input");
    bind("escape", "a::Shallow", "Workspace");
    EXPECT_EQ(match("tab", {&workspace}), "zorbel::Global");
    EXPECT_EQ(match("tab", {&workspace, &table}), "datatable::TableTab");
    EXPECT_EQ(match("tab", {&workspace, &table, &input}), "input::Indent");
    EXPECT_EQ(match("enter", {&workspace, &table}), "a::Second");
    // Depth decides before order.
    EXPECT_EQ(match("escape", {&workspace, &table, &input}), "a::Deep");
    // Modifiers must match exactly, so a binding for tab does not answer shift-tab.
    EXPECT_EQ(match("shift-tab", {&workspace, &table}), "");
}

TEST_F(KeymapTest, MultiStrokeBindingsPendOnTheirPrefix) {
    bind("ctrl-k ctrl-s", "a::SaveAll");
    bind("ctrl-k", "a::Kill", "Input");
    // The ctrl-k binding needs Input, which is absent from this stack, so just the longer sequence
    // is left and the keymap waits.
    EXPECT_EQ(match("ctrl-k", {&workspace}), "pending");
    EXPECT_EQ(match("ctrl-k ctrl-s", {&workspace}), "a::SaveAll");
    // Once the second stroke differs, the result is no match rather than pending.
    EXPECT_EQ(match("ctrl-k ctrl-x", {&workspace}), "");
    // A complete binding of the stroke itself is taken at once.
    EXPECT_EQ(match("ctrl-k", {&workspace, &input}), "a::Kill");
}

TEST_F(KeymapTest, DefaultTableStyleBindingsAddInOneCall) {
    std::vector<std::tuple<std::string, Action, std::optional<std::string>>> rows = {
        {"cmd-,", Action("zorbel::OpenSettings"), std::nullopt},
        {"ctrl-,", Action("zorbel::OpenSettings"), std::nullopt},
        {"pagedown", Action("zorbel::PresentNextSlide"), "Presentation"},
        {"shift-tab", Action("datatable::TableTabPrev"), "DataTable"},
    };
    ASSERT_TRUE(km.add_bindings(rows));
    // Four rows give three bindings, because "cmd-," and "ctrl-," name the same stroke and the
    // same action.
    EXPECT_EQ(km.bindings().size(), 3u);
    KeyContext pres = *KeyContext::parse("Presentation");
    EXPECT_EQ(match("page_down", {&pres}), "zorbel::PresentNextSlide");
    EXPECT_EQ(match("pagedown", {&table}), "");
    EXPECT_EQ(match("shift-tab", {&workspace, &table}), "datatable::TableTabPrev");
    auto bad = km.add_bindings({{"ctrl-bogus", Action("a::B"), std::nullopt}});
    EXPECT_FALSE(bad);
}

}  // namespace
}  // namespace ui
