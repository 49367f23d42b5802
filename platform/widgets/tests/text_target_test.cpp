// Find and replace's view of a text input and a code input, in an offscreen
// window: the search highlights as painted (the current match stronger),
// a single-line input scrolled to a match away from its caret, selecting
// and replacing through either kind, and a masked input that reads empty.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "platform/widgets/text_target.h"

namespace widgets {
namespace {

class TextTargetTest : public ::testing::Test {
protected:
    void make(TextInputOptions o = {}, ui::Size size = {300, 120}) {
        if (o.id.empty()) o.id = "input";
        input = app.new_entity<TextInput>([&](ui::Context<TextInput>& cx) { return TextInput(cx, o); });
        code = app.new_entity<CodeInput>([](ui::Context<CodeInput>& cx) { return CodeInput(cx, {}); });
        win = std::make_unique<ui::TestWindow>(app, size);
        win->set_root([this](ui::Window&, ui::App&) {
            return ui::div().size_full().p(ui::px(10)).child(ui::view(input)).into_any();
        });
        win->draw();
    }
    void set_text(const std::string& text) {
        app.update(input, [&](TextInput& t, ui::Context<TextInput>& cx) { t.set_text(text, cx); });
    }
    // The colour painted in the middle of the text between bytes a and b.
    ui::Rgba colour_between(size_t a, size_t b) {
        const ui::Bounds ca = caret_at(a), cb = caret_at(b);
        app.update(input, [&](TextInput& t, ui::Context<TextInput>& cx) { t.move_to(0, false, cx); });
        const ui::Image& img = win->draw();
        return img.pixel_rgba(static_cast<int>((ca.left() + cb.left()) / 2), static_cast<int>(ca.top() + 3));
    }
    ui::Bounds caret_at(size_t i) {
        app.update(input, [&](TextInput& t, ui::Context<TextInput>& cx) { t.move_to(i, false, cx); });
        win->draw();
        return *input.read().caret_bounds();
    }

    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    std::unique_ptr<ui::TestWindow> win;
    ui::Entity<TextInput> input;
    ui::Entity<CodeInput> code;
};

bool close(const ui::Rgba& c, const ui::Rgba& d) {
    return std::abs(c.r - d.r) < 0.08f && std::abs(c.g - d.g) < 0.08f && std::abs(c.b - d.b) < 0.08f;
}

TEST_F(TextTargetTest, ATextInputPaintsItsMatchesAndTheCurrentOneStronger) {
    make();
    set_text("abc xx abc yy abc");
    const ui::Rgba plain = colour_between(4, 6);
    const TextTarget target(input);
    target.set_search_highlights({{0, 3}, {7, 10}, {14, 17}}, 1, app);
    ASSERT_TRUE(target.has_search_highlights());
    EXPECT_EQ(input.read().active_search_highlight(), 1u);
    const ui::Rgba other = colour_between(0, 3), current = colour_between(7, 10), between = colour_between(4, 6);
    EXPECT_TRUE(close(between, plain));
    EXPECT_FALSE(close(other, plain));
    EXPECT_FALSE(close(current, plain));
    EXPECT_FALSE(close(current, other));
    EXPECT_TRUE(close(colour_between(14, 17), other));

    target.clear_search_highlights(app);
    EXPECT_FALSE(target.has_search_highlights());
    EXPECT_TRUE(close(colour_between(0, 3), plain));
}

TEST_F(TextTargetTest, ASingleLineInputScrollsToTheRevealedOffsetAwayFromItsCaret) {
    make({}, {160, 60});
    std::string text = "needle";
    for (int i = 0; i < 40; ++i) text += " filler";
    set_text(text);  // the caret at the end, scrolled there
    win->draw();
    const ui::Bounds box = win->bounds("input").value();
    EXPECT_GT(input.read().caret_bounds()->left(), box.left());

    // The match at the start, the caret left at the end of the text.
    app.update(input, [&](TextInput& t, ui::Context<TextInput>& cx) {
        t.set_search_highlights({{0, 6}}, 0, cx);
        t.scroll_to_offset(0, cx);
    });
    win->draw();
    // The caret at the text's end now lies past the box: the start is shown.
    EXPECT_GT(input.read().caret_bounds()->left(), box.right());
}

TEST_F(TextTargetTest, SelectRevealAndReplaceWorkOnBothKinds) {
    make();
    set_text("one two three");
    app.update(code, [](CodeInput& c, ui::Context<CodeInput>& cx) { c.set_text("one two three", cx); });
    for (const TextTarget& target : {TextTarget(input), TextTarget(code)}) {
        SCOPED_TRACE(target.text_input() ? "text input" : "code input");
        target.select_and_reveal({4, 7}, app);
        EXPECT_EQ(target.selection(), (ui::ByteRange{4, 7}));
        EXPECT_FALSE(target.selection_reversed());
        EXPECT_EQ(target.caret(), 7u);
        // Clamped to the text; an end before the start is the start.
        target.select_and_reveal({40, 2}, app);
        EXPECT_EQ(target.selection(), (ui::ByteRange{13, 13}));
        target.replace_range({4, 7}, "2", app);
        EXPECT_EQ(target.text(), "one 2 three");
        EXPECT_EQ(target.size(), 11u);
        target.set_search_highlights({{0, 3}}, 0, app);
        EXPECT_TRUE(target.has_search_highlights());
        target.set_search_highlights({}, 0, app);
        EXPECT_FALSE(target.has_search_highlights());
    }
    EXPECT_FALSE(TextTarget(input) == TextTarget(code));
    EXPECT_TRUE(TextTarget(input) == TextTarget(input));
}

TEST_F(TextTargetTest, AMaskedInputReadsAsAnEmptyText) {
    TextInputOptions o;
    o.kind = InputKind::Masked;
    make(o);
    set_text("secret");
    const TextTarget target(input);
    EXPECT_EQ(target.text(), "");
    EXPECT_EQ(target.size(), 0u);
}

}  // namespace
}  // namespace widgets
