// A Paper tab's language service and press handlers as the user meets
// them: completion while typing Typst (with the live-data snippets), a
// resource's path offered after it is added, the preview's menus, the
// divider and presses on the pages.
#include <gtest/gtest.h>

#include "configs/config_global.h"
#include "src/papers/paper_tab_handlers.h"
#include "src/papers/remote_carets.h"
#include "src/papers/render_paper_view.h"
#include "src/chrome/component_theme.h"
#include "src/core/palette.h"
#include "src/tests/window_fixture.h"
#include "datatable/editing/commit.h"
#include "typst-doc/paper_compiler.h"
#include "platform/widgets/theme.h"

namespace vantorix {
namespace {

// Stands in for the desktop and notes each address it is asked to launch. The colour scheme and
// gsettings queries answer with no value, and a file dialog request drops its callback, so code
// waiting for chosen files would get no answer from it.
struct LinkDesktop final : ui::Desktop {
    std::vector<std::string> launched;
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    // Launching succeeds for whatever address arrives, so an address absent from the list was
    // turned away before it reached the desktop.
    platform::Result<void> launch_url(const std::string& url) override {
        launched.push_back(url);
        return platform::Ok();
    }
    void file_dialog(bool, const ui::FileDialogOptions&, FilesFn) override {}
};

// Every compile succeeds with one page.
ui::Task<PaperCompileOutcome> one_page(PaperCompileJob, ui::App&) {
    PaperCompileOutcome o;
    PaperPages p;
    p.svgs = {"<svg/>"};
    // One image goes with the one SVG, so a test can tell that this result was stored by finding
    // exactly one page image in the tab.
    p.images = {ui::Image(20, 30)};
    o.pages = std::move(p);
    co_return o;
}

class PaperTab : public testing::WindowFixture {
protected:
    // The base set-up runs first because the application reached through with() belongs to it. The
    // compile service is replaced before any Paper is opened, so tests of this fixture get the
    // one-page result unless they install another service themselves.
    void SetUp() override {
        WindowFixture::SetUp();
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.papers.paper_services.compile = one_page; });
    }
    // Opens a Paper through the same action the application dispatches and returns a handle to it.
    // The handle refers to the live entity, so a later read() sees the state of that moment. The
    // active tab has to be a Paper here, since the result is dereferenced unchecked.
    ui::Entity<TypstTab> new_paper() {
        win().dispatch_action(ui::Action(zorbel::NewTypstTab));
        draw();
        draw();
        return *state().workspace.active_tab()->paper();
    }
    ui::Entity<widgets::CodeInput> editor(const ui::Entity<TypstTab>& p) { return *p.read().editor; }
    // Appends text as a user would. The click gives the editor the focus but also puts the caret
    // under the pointer, so the caret is moved to the end before the input. Calling it with "=
    // Sales\n#" and then "sh" therefore leaves "= Sales\n#sh".
    void type(const ui::Entity<TypstTab>& p, const std::string& text) {
        click("typst-editor-input");
        editor(p).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_cursor(i.text().size(), icx);
        });
        win().simulate_input(text);
        draw();
    }
    // Collects the labels of the completion popup in the order they are listed. No popup and a
    // popup without items both give an empty vector, so callers check the size before they index
    // into it.
    std::vector<std::string> offered(const ui::Entity<TypstTab>& p) {
        std::vector<std::string> out;
        if (const auto& c = editor(p).read().completions())
            for (const widgets::CompletionItem& i : c->items) out.push_back(i.label);
        return out;
    }
    // Writes the menu straight into the tab's state, past the press that would normally open it.
    // Tests that look at the painted menu draw a frame afterwards.
    void set_menu(const ui::Entity<TypstTab>& p, PreviewContextMenu m) {
        p.update(app, [&](TypstTab& t, ui::Context<TypstTab>&) { t.context_menu = m; });
    }
};

TEST_F(PaperTab, AFreshTabIsEmptyWithBothPanesAndNothingOpen) {
    const ui::Entity<TypstTab> p = new_paper();
    const TypstTab& t = p.read();
    EXPECT_EQ(editor(p).read().text(), "");
    EXPECT_TRUE(t.show_editor && t.show_preview);
    EXPECT_EQ(t.split_ratio, 0.5f);
    EXPECT_FALSE(t.export_menu_open);
    EXPECT_FALSE(t.context_menu);
    EXPECT_FALSE(t.error);
    EXPECT_TRUE(t.lsp);
}

TEST_F(PaperTab, TypedTypstIsPaintedByItsSyntaxInTheColoursOfTheTheme) {
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "= Notes\n#let total = 3 // sum\nThe *key* idea");
    const std::string text = editor(p).read().text();
    ASSERT_EQ(text, "= Notes\n#let total = 3 // sum\nThe *key* idea");
    // Finds the highlight over the first character of the first occurrence of a token. Ranges are
    // half open, and when several cover that character the last one listed wins. A token must
    // therefore occur first where it is meant: "3 " finds the number after the equals sign.
    auto look = [&](std::string_view token) {
        std::optional<ui::TextHighlight> found;
        const size_t at = text.find(token);
        for (const ui::TextHighlight& h : editor(p).read().highlights_for({0, text.size()}))
            if (h.start <= at && at < h.end) found = h;
        return found;
    };
    const std::optional<ui::TextHighlight> keyword = look("let"), comment = look("// sum"), number = look("3 "),
                                           heading = look("Notes"), strong = look("key"), plain = look("idea");
    ASSERT_TRUE(keyword && comment && number && heading && strong);
    EXPECT_FALSE(plain);
    EXPECT_EQ(heading->font_weight, 700);
    EXPECT_EQ(strong->font_weight, 700);
    EXPECT_NE(keyword->color, comment->color);
    EXPECT_NE(keyword->color, number->color);

    // A dark theme picked while the Paper is open repaints its words in
    // the dark theme's colours.
    const bool was_dark = widgets::theme(app).is_dark();
    configs::Config next = configs::current_config(app);
    // Flipping whatever theme is current, rather than asking for the dark one, makes sure the
    // theme really changes whichever one the test started with.
    next.apply_system_theme(!was_dark);
    configs::install_config(app, std::move(next));
    // Installing the settings and applying the component theme are separate steps. The widget
    // theme is read again below to confirm that the change arrived before any colour is judged.
    apply_component_theme(app);
    draw();
    ASSERT_NE(widgets::theme(app).is_dark(), was_dark);
    const std::optional<ui::TextHighlight> after = look("let");
    ASSERT_TRUE(after && after->color && keyword->color);
    // The expected lightness follows the new theme: when the test started light, the page is now
    // dark and the keyword has to be lighter than 0.5; when it started dark, the keyword has to be
    // at most 0.5.
    EXPECT_EQ(after->color->l > 0.5f, !was_dark) << "keywords stand out from the page they are painted on";
}

TEST_F(PaperTab, TypingHashShOffersTheSheetSnippetsAndConfirmingInsertsOne) {
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "= Sales\n#");
    std::vector<std::string> items = offered(p);
    ASSERT_GE(items.size(), 4u);
    // Compared from the end of the list, because the snippets come after whatever the language
    // service itself offers for a bare "#". The size check above keeps end() - 4 inside the
    // vector.
    EXPECT_EQ(std::vector<std::string>(items.end() - 4, items.end()),
              (std::vector<std::string>{"sheet", "sheet (no header)", "plot", "cell"}));
    type(p, "sh");
    items = offered(p);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(items.end() - 2, items.end()),
              (std::vector<std::string>{"sheet", "sheet (no header)"}));
    EXPECT_EQ(std::find(items.begin(), items.end(), "plot"), items.end());
    // Down to "sheet", then Enter.
    const size_t sheet = items.size() - 2;
    editor(p).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.select_completion(static_cast<int>(sheet), icx);
    });
    win().simulate_keystrokes("enter");
    draw();
    // Confirming replaces the typed prefix instead of adding to it: the "sh" is gone, and the hash
    // typed before it is kept once.
    EXPECT_EQ(editor(p).read().text(), "= Sales\n#sheet(\"Sheet 0!A1:B5\")");
}

// F12 in the Paper editor selects the binding of the let-bound name at the
// caret; on a standard function, or outside any name, nothing moves.
TEST_F(PaperTab, F12SelectsTheBindingOfTheNameAtTheCaret) {
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "#let total = 1\nSum: #total and #text[x]");
    // Closes a completion popup that typing may have left open, so the F12 presses below meet the
    // plain editor.
    win().simulate_keystrokes("escape");
    draw();
    const std::string text = editor(p).read().text();
    // The binding of total covers bytes 5 to 10. Searching for "total and" skips it and finds the
    // use at 21, so the first two carets stand at 23 and 26. The last two cases expect an empty
    // range at the caret itself, which means that the caret stayed where it was put.
    const struct {
        size_t caret;
        ui::ByteRange selected;
    } cases[] = {
        {text.find("total and") + 2, {5, 10}},   // inside the use
        {text.find("total and") + 5, {5, 10}},   // just past its end
        {text.find("text[") + 1, {text.find("text[") + 1, text.find("text[") + 1}},
        {text.find("Sum"), {text.find("Sum"), text.find("Sum")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caret);
        editor(p).update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.set_cursor(c.caret, icx);
        });
        win().simulate_keystrokes("f12");
        draw();
        EXPECT_EQ(editor(p).read().selection().range(), c.selected);
        EXPECT_EQ(editor(p).read().text(), text) << "F12 types nothing";
    }
}

TEST_F(PaperTab, AnAddedResourceIsOfferedInAnImagePath) {
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "#image(\"/Resources/");
    // Other offers, or none, are fine at this point; the check just rules out that the name
    // already leads the list before the resource exists.
    EXPECT_TRUE(offered(p).empty() || offered(p).front() != "/Resources/logo.png");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_resource("logo.png", "png bytes", cx); });
    draw();
    // One more character makes the editor ask for completions again, now with the resource in
    // place, and narrows the path to names that begin with it.
    type(p, "l");
    const std::vector<std::string> items = offered(p);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), "/Resources/logo.png");
}

TEST_F(PaperTab, TheMenusAndTheDividerFollowTheirPresses) {
    const ui::Entity<TypstTab> p = new_paper();
    toggle_export_menu(p, app);
    EXPECT_TRUE(p.read().export_menu_open);
    toggle_export_menu(p, app);
    EXPECT_FALSE(p.read().export_menu_open);
    toggle_export_menu(p, app);
    close_export_menu(p, app);
    EXPECT_FALSE(p.read().export_menu_open);

    // A ratio other than the default 0.5 shows that the drag records the tab's own ratio and not a
    // constant.
    p.update(app, [](TypstTab& t, ui::Context<TypstTab>&) { t.split_ratio = 0.3f; });
    begin_divider_drag(p, 412, app);
    ASSERT_TRUE(p.read().divider_drag);
    EXPECT_EQ(p.read().divider_drag->grab_x, 412);
    EXPECT_EQ(p.read().divider_drag->grab_ratio, 0.3f);
    // The ratio used for drawing is the stored one held between 0.2 and 0.8: 0.1 is drawn as 0.2
    // and 0.95 as 0.8, while 0.5 passes unchanged. Exact comparison works because the result is
    // either a limit or the input itself.
    const std::pair<float, float> ratios[] = {{0.1f, 0.2f}, {0.95f, 0.8f}, {0.5f, 0.5f}, {0.2f, 0.2f}};
    for (const auto& [stored, drawn] : ratios) EXPECT_EQ(drawn_split_ratio(stored), drawn) << stored;

    set_menu(p, PreviewContextMenu{});
    close_context_menu(p, app);
    EXPECT_FALSE(p.read().context_menu);
}

TEST_F(PaperTab, JumpsClampTheirRangesToTheTextAsItIsNow) {
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "hello");
    struct Case {
        std::pair<size_t, size_t> range;
        bool definition;
        widgets::CodeSelection want;
    };
    // The text is five bytes long. Both ends are first limited to 5 and the end is then not
    // allowed before the start, so {2, 99} becomes {2, 5} and {4, 1} collapses to {4, 4}.
    const Case cases[] = {
        {{1, 3}, false, {1, 3}},
        {{2, 99}, false, {2, 5}},   // past the end: up to the end
        {{4, 1}, true, {4, 4}},     // end before start: the caret at the start
        {{10, 12}, false, {5, 5}},  // wholly past the end: the caret at the end
    };
    for (const Case& c : cases) {
        // Just one of the two ranges is filled, the one that the flag passed to the jump selects.
        // Reading the wrong field would find no range and leave the selection unlike the expected
        // one.
        PreviewContextMenu m;
        (c.definition ? m.definition_range : m.source_range) = c.range;
        set_menu(p, m);
        jump_to_menu_target(p, c.definition, app);
        draw();
        // The menu closes for every case, also where the jump ends in a bare caret instead of a
        // selection.
        EXPECT_FALSE(p.read().context_menu);
        EXPECT_EQ(editor(p).read().selection(), c.want) << c.range.first << "," << c.range.second;
    }
}

TEST_F(PaperTab, PressesOnAPageArePassedOnOnlyInsideAPageWithASize) {
    // Given as origin and size, so the page spans x from 100 to 300 and y from 50 to 450.
    const ui::Bounds page{{100, 50}, {200, 400}};
    struct Case {
        ui::Bounds page;
        ui::Point at;
        std::optional<std::pair<float, float>> want;
    };
    // A press becomes its distance from the page's origin divided by the page's size: (200, 250)
    // gives 100 / 200 and 200 / 400, so one half each. Both far edges still count as inside, hence
    // 1.0, while one pixel beyond gives nothing. A page without width or height has no fraction to
    // give, since the division would be by zero.
    const Case cases[] = {
        {page, {200, 250}, std::pair{0.5f, 0.5f}},
        {page, {300, 450}, std::pair{1.0f, 1.0f}},  // the right and bottom edges
        {page, {100, 50}, std::pair{0.0f, 0.0f}},
        {page, {301, 250}, std::nullopt},
        {page, {99, 250}, std::nullopt},
        {ui::Bounds{{0, 0}, {0, 400}}, {0, 10}, std::nullopt},  // no width
        {ui::Bounds{{0, 0}, {200, 0}}, {10, 0}, std::nullopt},  // no height
    };
    for (const Case& c : cases) EXPECT_EQ(page_press_fractions(c.page, c.at), c.want) << c.at.x << "," << c.at.y;
    const ui::Entity<TypstTab> p = new_paper();
    // The result tells whether the press fell on a page that has a size. It does not promise that
    // anything was selected: no text has been typed into this Paper.
    EXPECT_TRUE(press_on_page(p, 0, page, {300, 450}, app));
    EXPECT_FALSE(press_on_page(p, 0, ui::Bounds{{0, 0}, {0, 10}}, {0, 5}, app));
}

TEST_F(PaperTab, ASuccessfulCompileClosesTheContextMenu) {
    const ui::Entity<TypstTab> p = new_paper();
    set_menu(p, PreviewContextMenu{std::pair<size_t, size_t>{0, 1}, std::nullopt, std::nullopt, 0, 0.5f, 0.5f});
    type(p, "= New");
    // Moves the test clock past the pause that follows typing, so the compile starts without real
    // waiting; the frame drawn next takes in its result.
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    draw();
    EXPECT_FALSE(p.read().context_menu);
    EXPECT_EQ(p.read().page_images.size(), 1u);
}

TEST_F(PaperTab, TheToolbarsTogglesNeverHideBothPanes) {
    const ui::Entity<TypstTab> p = new_paper();
    // Reads both flags afresh at each call, editor first and preview second, so one helper serves
    // after every click.
    auto shown = [&] { return std::pair{p.read().show_editor, p.read().show_preview}; };
    click("typst-toggle-preview");
    draw();
    EXPECT_EQ(shown(), (std::pair{true, false}));
    EXPECT_FALSE(win().bounds("typst-preview"));
    // With the preview hidden, "Editor" changes nothing.
    click("typst-toggle-editor");
    draw();
    EXPECT_EQ(shown(), (std::pair{true, false}));
    EXPECT_TRUE(win().bounds("typst-editor-input"));
    // The preview has to come back before the editor can be hidden. From there the mirrored rule
    // is tried: with the editor hidden, the preview's toggle has no effect.
    click("typst-toggle-preview");
    draw();
    click("typst-toggle-editor");
    draw();
    EXPECT_EQ(shown(), (std::pair{false, true}));
    click("typst-toggle-preview");
    draw();
    EXPECT_EQ(shown(), (std::pair{false, true}));
    EXPECT_TRUE(win().bounds("typst-preview"));
}

TEST_F(PaperTab, TheChevronOpensAndClosesTheExportMenuAndAPressOutsideClosesIt) {
    new_paper();
    const ui::Entity<TypstTab> p = *state().workspace.active_tab()->paper();
    click("typst-export-chevron");
    draw();
    EXPECT_TRUE(p.read().export_menu_open);
    EXPECT_TRUE(win().bounds("typst-export-menu"));
    // While the menu is open, its chevron lies outside it. The press must count once: if it closed
    // the menu as an outside press and then toggled it as well, the menu would be open again.
    click("typst-export-chevron");
    draw();
    EXPECT_FALSE(p.read().export_menu_open);
    click("typst-export-chevron");
    draw();
    // The editor has no part in the menu, so this click stands for any press elsewhere. The flag
    // and the painted bounds are both checked, since a cleared flag alone would not show that the
    // menu left the window.
    click("typst-editor-input");
    draw();
    EXPECT_FALSE(p.read().export_menu_open);
    EXPECT_FALSE(win().bounds("typst-export-menu"));
}

TEST_F(PaperTab, TheDividerPressRecordsThePointerAndTheRatio) {
    const ui::Entity<TypstTab> p = new_paper();
    const ui::Point at = centre("typst-split-divider");
    // Press and release are sent separately, because the drag record exists just between the two
    // and a whole click would already have removed it.
    win().dispatch_mouse_down(ui::MouseDownEvent{at, ui::MouseButton::Left, {}, 1});
    draw();
    ASSERT_TRUE(p.read().divider_drag);
    EXPECT_EQ(p.read().divider_drag->grab_ratio, 0.5f);
    EXPECT_EQ(p.read().divider_drag->grab_x, at.x);
    win().dispatch_mouse_up(ui::MouseUpEvent{at, ui::MouseButton::Left, {}, 1});
    draw();
    EXPECT_FALSE(p.read().divider_drag);
}

TEST_F(PaperTab, TheEditorTakesTheSettingsOfTheMomentItIsMade) {
    // The configuration is kept in a local so that it can be changed and installed a second time
    // below. The first installation has to come before the Paper is opened, since the editor reads
    // these values when it is made.
    configs::Config c = configs::Config::defaults();
    c.typography.editor_font_size = 19;
    c.theme.mono_font_family = "Test Mono";
    c.code_editor_vim_mode = true;
    configs::install_config(app, c);
    const ui::Entity<TypstTab> p = new_paper();
    ASSERT_TRUE(p.read().code_editor);
    EXPECT_EQ(editor(p).read().options().font_size, 19);
    EXPECT_EQ(p.read().editor_font_family, "Test Mono");
    EXPECT_EQ(editor(p).read().options().font_family, "Test Mono") << "the text is drawn in it";
    EXPECT_TRUE(p.read().code_editor->read().vim_enabled());
    click("typst-editor-input");
    // In vim mode the first key, "i", enters insert mode and is not text, which is why the editor
    // ends up with "#sh". A frame after every key lets the mode and the completions follow the
    // typing.
    for (const char k : std::string("i#sh")) {
        win().simulate_input(std::string(1, k));
        draw();
    }
    EXPECT_EQ(editor(p).read().text(), "#sh");
    const std::vector<std::string> items = offered(p);
    ASSERT_GE(items.size(), 2u);
    EXPECT_EQ(items.back(), "sheet (no header)");
    // A later change of the settings leaves the open editor as it was.
    c.typography.editor_font_size = 11;
    c.code_editor_vim_mode = false;
    configs::install_config(app, c);
    draw();
    EXPECT_EQ(editor(p).read().options().font_size, 19);
    EXPECT_TRUE(p.read().code_editor->read().vim_enabled());
}

TEST_F(PaperTab, ATenthIsDrawnAsAFifthAndTheFileTreeMakesTheSameTravelGoFurther) {
    const ui::Entity<TypstTab> p = new_paper();
    p.update(app, [](TypstTab& t, ui::Context<TypstTab>& pcx) {
        // The stored ratio lies under the smallest drawn one, so the pane takes a fifth of the
        // body although the tab still holds a tenth.
        t.split_ratio = 0.1f;
        pcx.notify();
    });
    draw();
    EXPECT_NEAR(bounds("typst-editor-pane").width() / bounds("typst-body").width(), 0.2f, 0.01f);

    // 100 px of travel moves the ratio by 100 / the width beside the tree.
    auto travel = [&](bool tree) {
        // Shows or hides the file tree, drags the divider 100 px to the right and returns how far
        // the ratio moved. In a window 1000 px wide that is 0.1, and beside a tree of 200 px it is
        // 100 / 800 = 0.125.
        with([tree](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.side_panels.show_file_tree = tree;
            cx.notify();
        });
        // Both runs start from the middle. Without this the second drag would begin where the
        // first one ended and could run into a limit of the ratio.
        p.update(app, [](TypstTab& t, ui::Context<TypstTab>& pcx) {
            t.split_ratio = 0.5f;
            pcx.notify();
        });
        draw();
        // Looked up after the frame above, because the tree shifts the divider and an older
        // position would miss it.
        const ui::Point a = centre("typst-split-divider");
        press(a);
        move_to({a.x + 100, a.y});
        release({a.x + 100, a.y});
        return p.read().split_ratio - 0.5f;
    };
    const float without = travel(false);
    const float with_tree = travel(true);
    const float width = win().viewport_size().width;
    EXPECT_NEAR(without, 100 / width, 1e-4);
    EXPECT_NEAR(with_tree, 100 / (width - state().side_panels.file_tree_width), 1e-4);
    EXPECT_GT(with_tree, without);
}

TEST_F(PaperTab, APressOnAPageAfterAnEditLeavesTheEditorAlone) {
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "= Title");
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    draw();
    ASSERT_TRUE(win().bounds("typst-page-0"));
    // The clock is not advanced after this edit, so no new compile runs and the pages still show
    // the earlier text. Positions on them no longer fit the editor's text, and a jump could select
    // the wrong bytes.
    type(p, " more");
    ASSERT_NE(editor(p).read().text(), p.read().compiled_text);
    // A selection that matches no word, so that a jump would be noticed.
    editor(p).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.select(widgets::CodeSelection{2, 4}, icx);
    });
    click("typst-page-0");
    EXPECT_EQ(editor(p).read().selection(), (widgets::CodeSelection{2, 4}));
    EXPECT_EQ(editor(p).read().text(), "= Title more");
}

TEST_F(PaperTab, ThePreviewMenuHoldsOnlyTheTargetsThatDiffer) {
    using Range = std::optional<std::pair<size_t, size_t>>;
    struct Case {
        Range source, definition;
        std::optional<std::string> link;
        bool menu;
        Range want_source, want_definition;
    };
    // Both ranges start at 2 and differ in their end alone, so a comparison of starts would
    // wrongly take them for the same target.
    const std::pair<size_t, size_t> a{2, 5}, b{2, 7};
    const Case cases[] = {
        {a, a, std::nullopt, true, a, std::nullopt},  // the same range: only "Jump to Source"
        {a, b, std::nullopt, true, a, b},             // a different end keeps both
        {std::nullopt, b, std::nullopt, true, std::nullopt, b},
        {std::nullopt, std::nullopt, "https://x.org", true, std::nullopt, std::nullopt},
        {std::nullopt, std::nullopt, std::nullopt, false, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        // Without a source, a definition or a link there is nothing to offer, and the result is no
        // menu at all rather than an empty one. A definition equal to the source is left out,
        // since both entries would jump to the same place.
        const std::optional<PreviewContextMenu> m = preview_menu_for(c.source, c.definition, c.link, 1, 0.25f, 0.5f);
        ASSERT_EQ(m.has_value(), c.menu);
        if (!m) continue;
        EXPECT_EQ(m->source_range, c.want_source);
        EXPECT_EQ(m->definition_range, c.want_definition);
        EXPECT_EQ(m->link, c.link);
        EXPECT_EQ(m->page, 1u);
    }
}

TEST_F(PaperTab, ThePreviewMenuShowsItsEntriesAtThePressedPointAndEachDoesItsWork) {
    LinkDesktop desktop;
    // Installed before any link is pressed. The global holds a plain pointer and the test keeps
    // ownership of the object, which lets it read the launched addresses directly.
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "= Title here");
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    draw();
    ASSERT_TRUE(win().bounds("typst-page-0"));

    // A definition equal to the source: only "Jump to Source", at the point.
    set_menu(p, *preview_menu_for(std::pair<size_t, size_t>{2, 7}, std::pair<size_t, size_t>{2, 7}, std::nullopt, 0,
                                  0.25f, 0.5f));
    draw();
    const ui::Bounds page = bounds("typst-page-0"), menu = bounds("typst-preview-ctx-menu");
    // The menu keeps its place as fractions of the page instead of window pixels. On a page 400 px
    // wide, 0.25 puts its left edge 100 px from the page's left edge.
    EXPECT_NEAR(menu.origin.x, page.origin.x + 0.25f * page.width(), 1);
    EXPECT_NEAR(menu.origin.y, page.origin.y + 0.5f * page.height(), 1);
    EXPECT_GE(menu.width(), 170);
    EXPECT_TRUE(win().bounds("typst-ctx-source"));
    EXPECT_FALSE(win().bounds("typst-ctx-definition"));
    EXPECT_FALSE(win().bounds("typst-ctx-link"));
    click("typst-ctx-source");
    EXPECT_FALSE(p.read().context_menu);
    EXPECT_FALSE(win().bounds("typst-preview-ctx-menu"));
    // Bytes 2 to 7 of "= Title here" are the word "Title", without the heading's mark and the
    // space after it.
    EXPECT_EQ(editor(p).read().selection(), (widgets::CodeSelection{2, 7}));

    // A link: only "Open Link", through the allow-list; a refused address
    // is named on a warning card.
    struct Case {
        std::string url;
        bool opened;
    };
    const Case cases[] = {{"https://example.org/a", true}, {"mailto:a@b.org", true}, {"file:///etc/passwd", false},
                          {"javascript:alert(1)", false}};
    for (const Case& c : cases) {
        // Launched addresses and notices add up over the cases, so each case compares with the
        // counts taken just before its own press.
        const size_t launched = desktop.launched.size(), cards = state().notices.notifications.size();
        set_menu(p, *preview_menu_for(std::nullopt, std::nullopt, c.url, 0, 0.1f, 0.1f));
        draw();
        EXPECT_FALSE(win().bounds("typst-ctx-source"));
        EXPECT_FALSE(win().bounds("typst-ctx-definition"));
        ASSERT_TRUE(win().bounds("typst-ctx-link")) << c.url;
        click("typst-ctx-link");
        EXPECT_FALSE(p.read().context_menu);
        EXPECT_EQ(desktop.launched.size(), launched + (c.opened ? 1 : 0)) << c.url;
        // The two outcomes exclude each other: an opened link adds one launch and no card, a
        // refused one adds one card and no launch. Here https and mailto pass, while file and
        // javascript do not.
        if (c.opened) {
            EXPECT_EQ(desktop.launched.back(), c.url);
            EXPECT_EQ(state().notices.notifications.size(), cards);
        } else {
            ASSERT_EQ(state().notices.notifications.size(), cards + 1) << c.url;
            const Notification& card = state().notices.notifications.back();
            EXPECT_EQ(card.kind, NotificationKind::Warning);
            EXPECT_EQ(card.message, "Open Link: \"" + c.url + "\" was not opened");
        }
    }

    // A press of either button outside closes an open menu; a right press
    // on a page whose text was edited since the compile means nothing.
    for (const ui::MouseButton button : {ui::MouseButton::Left, ui::MouseButton::Right}) {
        // Set again for each button, because the press of the round before has closed it.
        set_menu(p, *preview_menu_for(std::pair<size_t, size_t>{0, 1}, std::nullopt, std::nullopt, 0, 0.5f, 0.5f));
        draw();
        const ui::Point at = centre("typst-editor-input");
        press(at, button);
        release(at, button);
        EXPECT_FALSE(p.read().context_menu);
    }
    type(p, "!");
    set_menu(p, *preview_menu_for(std::pair<size_t, size_t>{0, 1}, std::nullopt, std::nullopt, 0, 0.5f, 0.5f));
    const ui::Bounds pg = bounds("typst-page-0");
    // A true result means that the press lay on the page, not that a menu was opened. The edit
    // above made the page stale, so the menu set by hand is still there afterwards with its range
    // {0, 1}. Five pixels left of the page the answer is false.
    EXPECT_TRUE(open_preview_menu_at(p, 0, pg, {pg.origin.x + 5, pg.origin.y + 5}, app));
    EXPECT_FALSE(open_preview_menu_at(p, 0, pg, {pg.origin.x - 5, pg.origin.y + 5}, app));
    ASSERT_TRUE(p.read().context_menu);
    EXPECT_EQ(p.read().context_menu->source_range, (std::pair<size_t, size_t>{0, 1}));
}

// A compile whose one 200 × 100 pt page is a document of the job's text.
ui::Task<PaperCompileOutcome> one_document(PaperCompileJob job, ui::App&) {
    PaperCompileOutcome o;
    PaperPages p;
    p.svgs = {"<svg/>"};
    // The image has two pixels for each point of the page, the ratio that turns its width back
    // into points.
    p.images = {ui::Image(400, 200)};
    auto document = std::make_shared<typst_doc::CompiledPaper>();
    // The document carries the very source it was compiled from, because a place on the page can
    // be led back to a place in the text just against that source.
    document->world = typst_doc::PaperWorld::of_main(job.document);
    document->page_svgs = p.svgs;
    p.document = document;
    o.pages = std::move(p);
    co_return o;
}

// Page text made 100 ms after it is asked for: "Hello world" in one run
// from (10, 10), 10 pt a character, 12 pt high; or a failure.
struct SlowPageText {
    // Counts the requests that were started, so a test can tell one shared request from several.
    int asked = 0;
    // Looked at when the wait is over, not when the request begins.
    bool fail = false;
};
ui::Task<PaperPageTextOutcome> slow_page_text(std::shared_ptr<SlowPageText> fake,
                                              std::shared_ptr<const typst_doc::CompiledPaper> document, ui::App& app) {
    // Counted ahead of the wait, so the request shows at once while its result is still pending.
    // The shared pointers are taken by value, which keeps the fake and the document alive in the
    // coroutine until it resumes.
    ++fake->asked;
    // Runs on the test's clock: the text arrives when a test advances the time by 100 ms, and
    // until then presses have to wait.
    co_await app.foreground().timer(std::chrono::milliseconds(100));
    PaperPageTextOutcome out;
    if (fake->fail) {
        out.error = "the helper went away";
        co_return out;
    }
    typst_doc::TextRun run{10, 10, 110, 12, "Hello world", {}};
    // Each entry is the left edge of a character as a fraction of the run's width. Character 8
    // starts at 8 / 11 of 110 pt, which is 80 pt into the run and 90 pt from the page's left edge.
    for (int i = 0; i < 11; ++i) run.glyphs.push_back(static_cast<float>(i) / 11);
    // The document is shared and const, so the page text goes into a new document made from it and
    // the one passed in stays as it was.
    out.paper = std::make_shared<const typst_doc::CompiledPaper>(typst_doc::with_page_text(*document, std::vector<typst_doc::PageText>{typst_doc::PageText{{run}, {}}}));
    co_return out;
}

// The first press on a compile's pages waits for their page text, made off
// the UI thread once; the newest press waiting is the one carried out; a
// compile stored meanwhile drops it; a failure is shown and the next press
// asks again.
TEST_F(PaperTab, TheFirstPressOnNewPagesWaitsForTheirTextAndTheNewestPressIsCarriedOut) {
    auto fake = std::make_shared<SlowPageText>();
    with([&](VantorApp& a, ui::Context<VantorApp>&) {
        a.papers.paper_services.compile = one_document;
        a.papers.paper_services.page_text = [fake](std::shared_ptr<const typst_doc::CompiledPaper> d, ui::App& ap) {
            return slow_page_text(fake, std::move(d), ap);
        };
        // Shorter than the 20 ms steps used below, so each of those steps is enough to start a
        // compile, yet too short to finish a page text that takes 100 ms.
        a.papers.paper_services.debounce = std::chrono::milliseconds(10);
    });
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "Hello world");
    win().simulate_keystrokes("escape");
    dispatcher->advance_clock(std::chrono::milliseconds(20));
    draw();
    ASSERT_TRUE(p.read().compiled);
    ASSERT_EQ(p.read().compiled_text, "Hello world");
    EXPECT_FALSE(p.read().compiled->has_page_text) << "a compile makes no page text";
    // The middle of character `c` of the run, in the window.
    auto at = [&](size_t c) {
        const ui::Bounds page = bounds("typst-page-0");
        // Points become window pixels through the drawn size of the page. Character 8 has its
        // middle at 10 + 80 + 5 = 95 pt of the 200, and 16 pt is half-way down a line that runs
        // from 10 to 22.
        return ui::Point{page.origin.x + (10 + 10 * static_cast<float>(c) + 5) * page.width() / 200,
                         page.origin.y + 16 * page.height() / 100};
    };
    auto selected = [&] { return editor(p).read().selection(); };
    // With the caret at the start, a press that is still waiting leaves {0, 0} and one that was
    // carried out shows as a selected word.
    editor(p).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(0, icx); });

    win().simulate_click(at(8));  // "world"
    draw();
    EXPECT_EQ(fake->asked, 1);
    EXPECT_EQ(selected(), (widgets::CodeSelection{0, 0})) << "waiting for the page text";
    // Replaces the waiting press instead of queuing behind it. If both were kept, "world" could be
    // the word selected in the end.
    win().simulate_click(at(1));  // "Hello", the newest
    draw();
    EXPECT_EQ(fake->asked, 1) << "made once";
    // The clock has stood still since the first press, so this completes the one request both
    // presses share.
    dispatcher->advance_clock(std::chrono::milliseconds(100));
    draw();
    EXPECT_TRUE(p.read().compiled->has_page_text);
    EXPECT_EQ(selected(), (widgets::CodeSelection{0, 5}));
    // From now on a press acts at once.
    win().simulate_click(at(8));
    draw();
    EXPECT_EQ(selected(), (widgets::CodeSelection{6, 11}));
    EXPECT_EQ(fake->asked, 1);

    // New pages: a right press waits; a compile stored meanwhile drops it.
    type(p, "!");
    win().simulate_keystrokes("escape");
    dispatcher->advance_clock(std::chrono::milliseconds(20));
    draw();
    ASSERT_EQ(p.read().compiled_text, "Hello world!");
    press(at(1), ui::MouseButton::Right);
    release(at(1), ui::MouseButton::Right);
    EXPECT_EQ(fake->asked, 2);
    EXPECT_FALSE(p.read().context_menu);
    type(p, "?");
    win().simulate_keystrokes("escape");
    dispatcher->advance_clock(std::chrono::milliseconds(20));
    draw();
    ASSERT_EQ(p.read().compiled_text, "Hello world!?");
    // Long enough for the request of the earlier pages to finish after the new compile was stored.
    // Its result must neither open the menu nor be attached to the new document, which the two
    // checks below confirm.
    dispatcher->advance_clock(std::chrono::milliseconds(200));
    draw();
    EXPECT_FALSE(p.read().context_menu) << "the press meant pages that are gone";
    EXPECT_FALSE(p.read().compiled->has_page_text);
    // The new document has no page text of its own, so this press starts the third request
    // although the second has long been answered.
    press(at(1), ui::MouseButton::Right);
    release(at(1), ui::MouseButton::Right);
    EXPECT_EQ(fake->asked, 3);
    dispatcher->advance_clock(std::chrono::milliseconds(100));
    draw();
    ASSERT_TRUE(p.read().context_menu);
    EXPECT_EQ(p.read().context_menu->source_range, (std::pair<size_t, size_t>{0, 5}));
    EXPECT_TRUE(win().bounds("typst-ctx-source"));

    // A failure reaches the user; the next press asks again.
    fake->fail = true;
    // The edit leads to a new compile without page text. On the previous pages the press would act
    // at once and never reach the failing service.
    type(p, ".");
    win().simulate_keystrokes("escape");
    dispatcher->advance_clock(std::chrono::milliseconds(20));
    draw();
    // Typing left the caret at the end; it goes back to the start so that the dropped press can be
    // told from a jump.
    editor(p).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(0, icx); });
    win().simulate_click(at(1));
    dispatcher->advance_clock(std::chrono::milliseconds(100));
    draw();
    EXPECT_EQ(fake->asked, 4);
    EXPECT_EQ(selected(), (widgets::CodeSelection{0, 0}));
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message, "Preview: the text of the pages could not be read");
    fake->fail = false;
    // No compile happened in between, so a failure is not remembered against the document: the
    // same pages ask again and this time the press is carried out.
    win().simulate_click(at(1));
    dispatcher->advance_clock(std::chrono::milliseconds(100));
    draw();
    EXPECT_EQ(fake->asked, 5);
    EXPECT_EQ(selected(), (widgets::CodeSelection{0, 5}));
}

// The preview of a Paper compiled by the window's own compiler, as a user
// meets it: text typed into the editor, the page drawn, presses on it.
class PaperPreview : public testing::WindowFixture {
protected:
    // Opens a Paper, types the text and waits for its pages. This fixture installs no compile
    // service, so the real compiler's result is what the tests see; they compare compiled_text
    // with their text before relying on the pages.
    ui::Entity<TypstTab> paper_with(const std::string& text) {
        win().dispatch_action(ui::Action(zorbel::NewTypstTab));
        draw();
        draw();
        const ui::Entity<TypstTab> p = *state().workspace.active_tab()->paper();
        click("typst-editor-input");
        win().simulate_input(text);
        win().simulate_keystrokes("escape");
        draw();
        compile(p);
        return p;
    }
    // Passes the pause after typing, then draws until the compile has finished, at most 40 frames
    // so that a stuck compile cannot hang the test. The last frame lays out the new pages, whose
    // bounds are read next.
    void compile(const ui::Entity<TypstTab>& p) {
        dispatcher->advance_clock(std::chrono::milliseconds(400));
        for (int k = 0; k < 40 && p.read().compiling; ++k) draw();
        draw();
    }
    // Gives the editor's state for reading; changes go through update() on the entity.
    const widgets::CodeInput& editor(const ui::Entity<TypstTab>& p) { return p.read().editor->read(); }
    // The window point in the middle of the `at`-th character of the
    // `nth` occurrence of `needle` on the first page, as the page is drawn.
    ui::Point on_page(const ui::Entity<TypstTab>& p, std::string_view needle, size_t nth = 0, size_t at = 0) {
        const ui::Bounds page = bounds("typst-page-0");
        const TypstTab& t = p.read();
        // A helper that returns a value cannot use the fatal assertions of the test library, so it
        // records the failure and returns the page's origin instead of reading absent pages.
        EXPECT_TRUE(t.compiled && !t.page_images.empty());
        if (!t.compiled || t.page_images.empty()) return page.origin;
        // The test reads the page text for itself: the tab makes its own on
        // the first press.
        std::shared_ptr<typst_doc::PaperCompiler> compiler;
        with([&](VantorApp& a, ui::Context<VantorApp>&) { compiler = a.paper_compiler_handle(); });
        const typst_doc::PageTextOutput text = compiler->page_text(*t.compiled);
        EXPECT_TRUE(text.pages && !text.pages->empty()) << text.error;
        if (!text.pages || text.pages->empty()) return page.origin;
        // Halving the image's pixel width gives the page's width in points. A page of 240 pt has
        // an image 480 px wide, and if it is drawn 360 px wide the scale is 1.5.
        const float scale = page.width() / (static_cast<float>(t.page_images[0].width()) / 2);
        for (const typst_doc::TextRun& run : (*text.pages)[0].runs)
            for (size_t i = run.text.find(needle); i != std::string::npos; i = run.text.find(needle, i + 1)) {
                // Counts down over all runs of the page, not within each one. A needle has to lie
                // inside a single run, since text that continues in the next run is not joined.
                if (nth-- > 0) continue;
                const size_t c = i + at;
                // The middle of a character lies half-way between its own left edge and that of
                // the next one. The last character has no next one and uses 1, the right edge of
                // the run: a left edge of 0.9 gives 0.95 of the width.
                const float f0 = c < run.glyphs.size() ? run.glyphs[c] : 1.f;
                const float f1 = c + 1 < run.glyphs.size() ? run.glyphs[c + 1] : 1.f;
                return {page.origin.x + (run.x + run.w * (f0 + f1) / 2) * scale,
                        page.origin.y + (run.y + run.h / 2) * scale};
            }
        ADD_FAILURE() << "no \"" << needle << "\" on the page";
        return page.origin;
    }
    void select(const ui::Entity<TypstTab>& p, size_t start, size_t end) {
        p.read().editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.select(widgets::CodeSelection{start, end}, icx);
        });
        draw();
    }
};

TEST_F(PaperPreview, AClickOnAWordSelectsWhereItWasWrittenAndALinkOpens) {
    LinkDesktop desktop;
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    const std::string text =
        "#set page(width: 240pt, height: 200pt)\n= Report\nHello world, hello again.\n\nHello there *friend*.\n"
        "#let who = [Ada]\nGreetings #who.\nSee #link(\"https://example.com\")[the site].";
    const ui::Entity<TypstTab> p = paper_with(text);
    ASSERT_EQ(editor(p).text(), text);
    ASSERT_EQ(p.read().compiled_text, text);
    ASSERT_TRUE(win().bounds("typst-page-0"));
    // Gives the byte offset of the k-th occurrence, counted from zero and respecting case, so
    // "hello" does not count as "Hello". The wanted occurrence must exist, as the search has no
    // answer for a missing one.
    auto nth = [&](std::string_view what, size_t k) {
        size_t at = text.find(what);
        while (k-- > 0) at = text.find(what, at + 1);
        return at;
    };
    const struct {
        const char* needle;
        size_t nth, at;
        size_t start, length;
    } cases[] = {
        {"Report", 0, 3, nth("Report", 0), 6},
        {"Hello", 0, 1, nth("Hello", 0), 5},
        {"Hello", 1, 2, nth("Hello", 1), 5},  // the second paragraph's, not the first
        {"friend", 0, 0, nth("friend", 0), 6},
        {"Ada", 0, 2, nth("Ada", 0), 3},  // shown by #who, written in its binding
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.needle) + " " + std::to_string(c.nth));
        // Clears the word selected by the previous case, so a click without effect cannot pass on
        // what that case left behind.
        select(p, 0, 0);
        win().simulate_click(on_page(p, c.needle, c.nth, c.at));
        draw();
        EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{c.start, c.start + c.length}));
        EXPECT_EQ(editor(p).text(), text);
    }
    // The editor has the focus after a jump: typing replaces the selection.
    win().simulate_input("Summary");
    draw();
    EXPECT_EQ(editor(p).text().substr(nth("Ada", 0), 7), "Summary");
    // Undoing brings the text back to the one that was compiled. The presses below depend on it,
    // because on stale pages they would be ignored.
    win().simulate_keystrokes("ctrl-z");
    draw();
    ASSERT_EQ(editor(p).text(), text);

    // A link opens through the desktop; the margin and white space select
    // nothing.
    select(p, 1, 3);
    win().simulate_click(on_page(p, "site"));
    draw();
    ASSERT_EQ(desktop.launched.size(), 1u);
    EXPECT_EQ(desktop.launched[0], "https://example.com");
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{1, 3}));
    const ui::Bounds page = bounds("typst-page-0");
    win().simulate_click({page.origin.x + 3, page.origin.y + 3});
    draw();
    // One character into "o w" is the space between "Hello" and "world".
    win().simulate_click(on_page(p, "o w", 0, 1));
    draw();
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{1, 3}));
}

TEST_F(PaperPreview, TheMenuJumpsToTheSourceAndToTheDefinition) {
    const std::string text = "#set page(width: 240pt, height: 160pt)\n#let total = 42\nThe sum is #total.";
    const ui::Entity<TypstTab> p = paper_with(text);
    ASSERT_EQ(p.read().compiled_text, text);
    // The name occurs twice in the source, first in its binding and last where it is shown.
    const size_t use = text.rfind("total"), binding = text.find("total");
    auto right_click = [&](ui::Point at) {
        press(at, ui::MouseButton::Right);
        release(at, ui::MouseButton::Right);
    };

    // On the shown number: its name there, and the binding of that name.
    right_click(on_page(p, "42"));
    ASSERT_TRUE(win().bounds("typst-preview-ctx-menu"));
    EXPECT_TRUE(win().bounds("typst-ctx-source"));
    ASSERT_TRUE(win().bounds("typst-ctx-definition"));
    EXPECT_FALSE(win().bounds("typst-ctx-link"));
    click("typst-ctx-definition");
    EXPECT_FALSE(win().bounds("typst-preview-ctx-menu"));
    // The checks ask that the range covers the start of the bound name and ends before the use.
    // They leave open whether just the name or more of the binding is selected.
    const widgets::CodeSelection def = editor(p).selection();
    EXPECT_LE(def.range().start, binding);
    EXPECT_GT(def.range().end, binding);
    EXPECT_LT(def.range().end, use);

    right_click(on_page(p, "42"));
    click("typst-ctx-source");
    // Five bytes are the name itself; the hash in front of it is not part of the selection.
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{use, use + 5}));

    // On plain text: only "Jump to Source", which selects the word.
    right_click(on_page(p, "sum", 0, 1));
    ASSERT_TRUE(win().bounds("typst-preview-ctx-menu"));
    EXPECT_TRUE(win().bounds("typst-ctx-source"));
    EXPECT_FALSE(win().bounds("typst-ctx-definition"));
    click("typst-ctx-source");
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{text.find("sum"), text.find("sum") + 3}));

    // A right press on the margin finds nothing: an open menu closes.
    right_click(on_page(p, "42"));
    ASSERT_TRUE(p.read().context_menu);
    const ui::Bounds page = bounds("typst-page-0");
    right_click({page.origin.x + page.width() - 3, page.origin.y + page.height() - 3});
    EXPECT_FALSE(p.read().context_menu);
}

TEST_F(PaperPreview, ThePreludesTextAndAStalePreviewLeadNowhere) {
    // The Paper refers to the sheet by this name in "Sales!A1", so the tab is renamed and its cell
    // filled before the Paper is compiled.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].name = "Sales"; });
    state().workspace.panes[0].tabs[0].sheet()->update(app, [](DataTable& t, ui::Context<DataTable>&) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "Northwind"));
    });
    // Lets the work queued by the cell edit finish before the Paper is made, so that the compile
    // meets the new value.
    dispatcher->run_until_parked();
    const std::string text = "#set page(width: 240pt, height: 160pt)\nTop region: #cell(\"Sales!A1\")";
    const ui::Entity<TypstTab> p = paper_with(text);
    ASSERT_EQ(p.read().compiled_text, text);
    // The compiler is given the prelude followed by the Paper's text, whereas compiled_text holds
    // the Paper's text alone. Without a prelude the rest of this test would not reach the case it
    // is about.
    ASSERT_GT(p.read().prelude_len, 0u);

    // The cell's value stands in the prelude, ahead of the Paper's text:
    // neither button does anything there.
    select(p, 2, 4);
    const ui::Point value = on_page(p, "Northwind", 0, 3);
    win().simulate_click(value);
    draw();
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{2, 4}));
    press(value, ui::MouseButton::Right);
    release(value, ui::MouseButton::Right);
    EXPECT_FALSE(p.read().context_menu);
    EXPECT_FALSE(win().bounds("typst-preview-ctx-menu"));
    // The Paper's own words still lead to themselves, as the syntax leaf
    // that holds them (markup text runs on to the colon).
    win().simulate_click(on_page(p, "region"));
    draw();
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{text.find("region"), text.find("region") + 7}));

    // After an edit the pages are stale until the next compile: presses of
    // either button do nothing, then the new compile leads again.
    const ui::Point top = on_page(p, "Top", 0, 1);
    click("typst-editor-input");
    p.read().editor->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.text().size(), icx);
    });
    win().simulate_input(" more");
    draw();
    ASSERT_NE(editor(p).text(), p.read().compiled_text);
    // Typing moved the caret, so a known selection is set again before the presses that should
    // leave it alone.
    select(p, 2, 4);
    win().simulate_click(top);
    draw();
    press(top, ui::MouseButton::Right);
    release(top, ui::MouseButton::Right);
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{2, 4}));
    EXPECT_FALSE(p.read().context_menu);
    compile(p);
    ASSERT_EQ(p.read().compiled_text, editor(p).text());
    win().simulate_click(on_page(p, "Top", 0, 1));
    draw();
    EXPECT_EQ(editor(p).selection(), (widgets::CodeSelection{text.find("Top"), text.find("Top") + 3}));
}

TEST_F(PaperTab, CaretsShowOnlyForActivePeersOnThisPaper) {
    const ui::Entity<TypstTab> p = new_paper();
    type(p, "= Title\nsecond line\nthird line");
    // Peers name the Paper they are on by its tab name, so the matching entries below take the
    // name from the tab itself.
    const std::string name = state().workspace.active_tab()->name;
    using Caret = ServerPeer::PaperCaret;
    // Six peers, each differing in what decides about a caret: activity, the Paper's name, the
    // window's own id and whether a Paper caret is present. Two of them are left, Ann and Eve. The
    // number after the sheet is the index of the peer's colour.
    std::vector<ServerPeer> peers = {
        {"p-ann", "Ann", std::nullopt, 1, Caret{name, 12, 9}, true},       // shown, with a selection
        {"p-bob", "Bob", std::nullopt, 2, Caret{name, 3, std::nullopt}, false},  // idle
        {"p-cy", "Cy", std::nullopt, 3, Caret{"Other", 3, std::nullopt}, true},  // another Paper
        {"p-me", "Me", std::nullopt, 4, Caret{name, 3, std::nullopt}, true},     // this window
        {"p-dee", "Dee", "Sheet1", 5, std::nullopt, true},                     // on a sheet
        {"p-eve", "Eve", std::nullopt, 6, Caret{name, 25, std::nullopt}, true},  // shown, no selection
    };
    with([&](VantorApp& s, ui::Context<VantorApp>& cx) {
        CollabSession session;
        session.peer_id = "p-me";
        session.peers = peers;
        s.collab_client.collab_session = std::move(session);
        cx.notify();
    });
    draw();
    const std::vector<ui::Hsla> colours = distinct_peer_colors(palette_of(app).theme);
    const std::vector<RemoteCaret> carets = paper_remote_carets(*state().collab_client.collab_session, name, colours);
    ASSERT_EQ(carets.size(), 2u);
    EXPECT_EQ(carets[0].name, "Ann");
    EXPECT_EQ(carets[0].caret, 12u);
    EXPECT_EQ(carets[0].anchor, 9u);
    // The index wraps round at the end of the palette, so a peer numbered beyond it still gets a
    // colour.
    EXPECT_EQ(carets[0].color, colours[1 % colours.size()]);
    EXPECT_EQ(carets[1].name, "Eve");
    // Without a selection the anchor falls on the caret itself, so the range is empty.
    EXPECT_EQ(carets[1].anchor, 25u);
    // With no colours there is nothing to wrap the index by, and the result is an empty list.
    EXPECT_TRUE(paper_remote_carets(*state().collab_client.collab_session, name, {}).empty());

    // Painted over the editor: the bar at each shown caret, none at Bob's.
    editor(p).update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(0, icx); });
    draw();
    const float lh = editor(p).read().line_height();
    // Samples a pixel inside the bar: one to the right of the character's left edge and half a
    // line below its top. The offset must have a position in the drawn editor, since the result is
    // dereferenced.
    auto bar_pixel = [&](size_t offset) {
        const ui::Point at = *editor(p).read().offset_position(offset);
        return pixel(static_cast<int>(at.x) + 1, static_cast<int>(at.y + lh / 2));
    };
    EXPECT_EQ(bar_pixel(12), hex(carets[0].color));
    EXPECT_EQ(bar_pixel(25), hex(carets[1].color));
    // Bob's colour has index 2. He is idle, so the pixel at his offset must not have that colour.
    EXPECT_NE(bar_pixel(3), hex(colours[2 % colours.size()]));
    // The name tag stands on the caret's top: its colour just above it.
    const ui::Point eve = *editor(p).read().offset_position(25);
    // Offset 25 is on the third line, so twelve pixels above its top there is still room inside
    // the editor for the tag.
    EXPECT_EQ(pixel(static_cast<int>(eve.x) + 1, static_cast<int>(eve.y) - 12), hex(carets[1].color));

    // Signed out: no carets.
    with([](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.collab_client.collab_session.reset();
        cx.notify();
    });
    draw();
    // The list made earlier is a copy and outlives the session, so its colour can still be
    // compared with the repainted pixel.
    EXPECT_NE(bar_pixel(25), hex(carets[1].color));
}

}  // namespace
}  // namespace vantorix
