// Matching keystrokes against binding strings, and menu labels.
#include "configs/binding.h"

#include <gtest/gtest.h>

#include <vector>

#include "configs/keybindings.h"
#include "platform/ui/keystroke.h"
#include "platform/widgets/popover.h"

namespace configs {
namespace {

// The modifiers stand in the order ctrl, shift, alt, the same as the matcher's arguments. {"s",
// true, false, true} is therefore Control+Alt+S, not Control+Shift+S.
struct Press {
    const char* key;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

TEST(BindingMatch, Table) {
    // A binding is cut at each plus sign. Modifiers may stand anywhere, "cmd" counts as Control
    // and "opt" as Alt, and the pressed modifiers have to agree exactly. Of several other tokens
    // the last is the key, so "a+ctrl+b" means Control+B. "ctrl++" leaves an empty key, which is
    // why the plus key has to be spelt "plus".
    struct Case {
        const char* binding;
        Press press;
        bool matches;
    } cases[] = {
        {"CTRL+S", {"s", true}, true},
        {"Ctrl+s", {"S", true}, true},
        {"ctrl+S", {"s", true}, true},
        {"ctrl+s", {"s", true, false, true}, false},  // Control+Alt+S
        {"ctrl+s", {"s"}, false},
        {"ctrl+s", {"s", true, true}, false},  // Control+Shift+S
        {"s", {"s", true}, false},
        {"s+ctrl", {"s", true}, true},
        {"cmd+c", {"c", true}, true},
        {"opt+x", {"x", false, false, true}, true},
        {"ctrl+plus", {"+", true}, true},
        {"ctrl++", {"+", true}, false},
        {"ctrl++", {"", true}, true},
        {"alt+equal", {"=", false, false, true}, true},
        {"alt+equals", {"=", false, false, true}, true},
        {"ctrl+minus", {"-", true}, true},
        {"ctrl + s", {"s", true}, false},
        // Spaces stay in the tokens: only the literal key text " s" matches.
        {"ctrl + s", {" s"}, true},
        {"shift+super+s", {"s", false, true}, true},
        {"a+ctrl+b", {"b", true}, true},
        {"shift+f8", {"F8", false, true}, true},
        {"del", {"delete"}, false},
        {"esc", {"escape"}, false},
        {"return", {"enter"}, false},
        // The page keys' two spellings are one key.
        {"ctrl+page_down", {"pagedown", true}, true},
        {"ctrl+page_up", {"pageup", true}, true},
        {"alt+pagedown", {"page_down", false, false, true}, true},
        {"ctrl+page_down", {"pageup", true}, false},
        {"caf\xC3\xA9", {"CAF\xC3\xA9"}, true},
        {"\xC3\xA9", {"\xC3\x89"}, false},  // no case folding beyond ASCII
    };
    for (const Case& c : cases) {
        const std::vector<std::string> list = {c.binding};
        EXPECT_EQ(keystroke_matches_binding(list, c.press.key, c.press.ctrl, c.press.shift, c.press.alt), c.matches)
            << c.binding << " vs " << c.press.key;
    }
}

TEST(BindingMatch, AnyBindingOfTheListAndNeverAnEmptyList) {
    EXPECT_FALSE(keystroke_matches_binding(std::vector<std::string>{}, "s", true, false, false));
    const std::vector<std::string> redo = {"cmd+shift+z", "ctrl+shift+z", "cmd+y", "ctrl+y"};
    EXPECT_TRUE(keystroke_matches_binding(redo, "y", true, false, false));
    EXPECT_TRUE(keystroke_matches_binding(redo, "z", true, true, false));
    // Each binding of Z in the list asks for Shift, so Control+Z alone matches none of them.
    EXPECT_FALSE(keystroke_matches_binding(redo, "z", true, false, false));
}

TEST(BindingMatch, DefaultTabKeysMatchWhatTheUiLayerReports) {
    const Keybindings k = Keybindings::for_preset(KeybindingPreset::Windows);
    // Reads the UI layer's own syntax, with hyphens between the parts. The result is dereferenced
    // unchecked, so the text has to be a valid keystroke.
    auto stroke = [](const char* text) { return ui::parse_keystroke(text)->keystroke; };
    EXPECT_TRUE(keystroke_matches_binding(k.global.next_tab, stroke("ctrl-pagedown")));
    EXPECT_TRUE(keystroke_matches_binding(k.global.prev_tab, stroke("ctrl-pageup")));
    EXPECT_TRUE(keystroke_matches_binding(k.table.select_page_down, stroke("shift-pagedown")));
    EXPECT_TRUE(keystroke_matches_binding(k.global.save, stroke("ctrl-s")));
    // The platform (super) modifier is not looked at.
    EXPECT_TRUE(keystroke_matches_binding(k.global.save, stroke("super-ctrl-s")));
    // "cmd" in a binding is read as Control, but a pressed super key does not stand in for
    // Control: without ctrl the save binding does not match.
    EXPECT_FALSE(keystroke_matches_binding(k.global.save, stroke("super-s")));
}

TEST(BindingLabel, Table) {
    // Only the first binding of the list is shown: {"", "ctrl+s"} has no label although its second
    // entry would give one. Modifiers come out as Ctrl, Alt, Shift whatever their order in the
    // binding, so "shift+alt+f9" reads "Alt+Shift+F9". Without a key, as in "ctrl+shift" or
    // "ctrl++", there is no label. "fx" is not a function key and keeps its spelling.
    struct Case {
        std::vector<std::string> list;
        std::optional<std::string> label;
    } cases[] = {
        {{"cmd+shift+s"}, "Ctrl+Shift+S"},
        {{"shift+alt+f9"}, "Alt+Shift+F9"},
        {{"ctrl+page_down"}, "Ctrl+PgDn"},
        {{"page_up"}, "PgUp"},
        {{"pageup"}, "PgUp"},
        {{"alt+equal"}, "Alt+="},
        {{"ctrl+plus"}, "Ctrl++"},
        {{"ctrl+minus"}, "Ctrl+-"},
        {{"ctrl+alt+enter"}, "Ctrl+Alt+Enter"},
        {{"cmd+\\"}, "Ctrl+\\"},
        {{"delete"}, "Del"},
        {{"F5"}, "F5"},
        {{"f12"}, "F12"},
        {{"fx"}, "fx"},
        {{"ctrl+home"}, "Ctrl+Home"},
        {{"ctrl+shift+right"}, "Ctrl+Shift+\xE2\x86\x92"},
        {{"ctrl+;"}, "Ctrl+;"},
        {{"RETURN"}, "Enter"},
        {{"ctrl + s"}, " s"},
        {{"ctrl+shift"}, std::nullopt},
        {{"ctrl++"}, std::nullopt},
        {{}, std::nullopt},
        {{"", "ctrl+s"}, std::nullopt},
        {{"   ", "ctrl+s"}, std::nullopt},
        {{"ctrl+s", "cmd+x"}, "Ctrl+S"},
    };
    // The failure message tests for the empty list first, because one case has no element 0 to
    // print.
    for (const Case& c : cases)
        EXPECT_EQ(binding_label(c.list), c.label) << (c.list.empty() ? "(empty)" : c.list[0]);
}

TEST(BindingLabel, ReadsLikeTheUiKeymapsShortcuts) {
    // The two binding syntaxes stay apart, but menus show them alike.
    struct Case {
        // The pair names the same keys with different separators and, for the page key, different
        // spellings: "page_down" here and "pagedown" in the keymap.
        const char* config_binding;
        const char* keymap_binding;
    } cases[] = {{"cmd+shift+s", "cmd-shift-s"}, {"ctrl+alt+enter", "ctrl-alt-enter"}, {"ctrl+page_down", "ctrl-pagedown"},
                 {"f4", "f4"}};
    for (const Case& c : cases)
        EXPECT_EQ(binding_label(std::vector<std::string>{c.config_binding}), widgets::shortcut_text(c.keymap_binding))
            << c.config_binding;
}

}  // namespace
}  // namespace configs
