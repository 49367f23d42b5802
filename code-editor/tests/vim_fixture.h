// The fixture of the vim key tests: a real code editor in an offscreen
// window, keys typed through the window's key-down road, and tables of key
// scripts with the text, cursor and mode they must leave.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "code-editor/code_editor.h"
#include "platform/ui/window.h"

namespace code_editor::vim_test {

class VimKeysTest : public ::testing::Test {
protected:
    void SetUp() override { widgets::register_code_input_bindings(app); }

    void make(std::string_view text, size_t cursor = 0, bool vim = true) {
        editor = app.new_entity<CodeEditor>([&](ui::Context<CodeEditor>& cx) { return CodeEditor(cx, "javascript", text, 13); });
        subs.push_back(app.subscribe<CodeEditorEvent>(editor.id(), [this](const CodeEditorEvent& e) { events.push_back(e); }));
        app.update(editor, [&](CodeEditor& e, ui::Context<CodeEditor>& cx) { e.set_vim_mode(vim, cx); });
        win.set_root([this](ui::Window&, ui::App&) { return ui::div().size_full().child(ui::view(editor)).into_any(); });
        win.draw();
        win.focus(input().read().focus_handle());
        set_cursor(cursor);
        win.draw();
        events.clear();
    }
    void set_cursor(size_t at) {
        app.update(input(), [&](widgets::CodeInput& c, ui::Context<widgets::CodeInput>& cx) { c.set_cursor(at, cx); });
    }
    const ui::Entity<widgets::CodeInput>& input() const { return editor.read().input; }
    const VimState& vim() const { return editor.read().vim; }
    VimState& vim_mut() {
        return app.update(editor, [](CodeEditor& e, ui::Context<CodeEditor>&) -> VimState& { return e.vim; });
    }
    std::string text() const { return input().read().text(); }
    size_t cursor() const { return input().read().cursor(); }
    std::string context() {
        return input().read().vim_normal() ? "VimNormal" : "Input";
    }

    // Keys, each followed by a frame unless `frames` is off (a burst that
    // arrives before the window draws again). Plain characters are typed; <name> is a named key or a chord of
    // the binding syntax (<escape>, <enter>, <ctrl-r>, <super-q>).
    void keys(std::string_view script, bool frames = true) {
        for (size_t i = 0; i < script.size();) {
            if (script[i] == '<') {
                const size_t close = script.find('>', i);
                if (close != std::string_view::npos && close > i + 1) {
                    ASSERT_TRUE(win.simulate_keystrokes(script.substr(i + 1, close - i - 1))) << script;
                    if (frames) win.draw();
                    i = close + 1;
                    continue;
                }
            }
            const auto c = static_cast<unsigned char>(script[i]);
            const size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : 4;
            win.simulate_input(script.substr(i, len));
            if (frames) win.draw();
            i += len;
        }
        win.draw();
    }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {640, 400}};
    ui::Entity<CodeEditor> editor;
    std::vector<ui::Subscription> subs;
    std::vector<CodeEditorEvent> events;
};

struct Case {
    const char* name;
    const char* text;
    size_t cursor;
    const char* keys;
    const char* want_text;
    size_t want_cursor;
    VimMode want_mode = VimMode::Normal;
    const char* want_unnamed = nullptr;  // nullptr: not checked
    bool unnamed_linewise = false;
};

class VimCases : public VimKeysTest {
public:
    void run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            make(c.text, c.cursor);
            keys(c.keys);
            EXPECT_EQ(text(), c.want_text);
            EXPECT_EQ(cursor(), c.want_cursor);
            EXPECT_EQ(vim().mode, c.want_mode);
            EXPECT_FALSE(vim().pending.has_value());
            if (c.want_unnamed) {
                EXPECT_EQ(vim().unnamed_register.text, c.want_unnamed);
                EXPECT_EQ(vim().unnamed_register.linewise, c.unnamed_linewise);
            }
        }
    }
};

}  // namespace code_editor::vim_test
