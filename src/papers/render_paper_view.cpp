// The Paper view: toolbar, editor, divider and preview.
#include "src/papers/render_paper_view.h"

#include "src/papers/typst_lsp_provider.h"

#include <algorithm>

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "src/papers/paper_tab_handlers.h"
#include "src/papers/remote_carets.h"
#include "src/core/palette.h"
#include "platform/ui/window.h"

namespace vantorix {

using ui::px;

// Builds the element tree of a Paper tab and makes the editor entity that the tree embeds.
// Handlers that touch the Paper hold weak handles, upgrade them at press time and change state
// through updates that notify, after which the tree is built afresh from the TypstTab's fields.
// ensure_paper_editor wires the editor once per Paper: its edits flow into the Paper's text and on
// to the app, and the language service and first preview are deferred. insert_paper_snippet calls
// it before writing, so a snippet press also works on a Paper without an editor. In the preview, a
// page's index ties together its image, element id, error note and context menu.
const PaperSnippet kPaperSnippets[14] = {
    {"typst-heading", "H", "= Heading\n"},
    {"typst-bold", "B", "*bold*"},
    {"typst-italic", "I", "_italic_"},
    {"typst-strike", "S\u0336", "#strike[text]"},
    {"typst-list", "\u2022", "- item\n"},
    {"typst-numlist", "1.", "+ item\n"},
    {"typst-math", "\u2211", "$ x^2 $"},
    {"typst-link", "Link", "#link(\"https://example.com\")[link]"},
    {"typst-code", "</>", "```\ncode\n```\n"},
    {"typst-quote", "Quote", "#quote(block: true)[Quote]\n"},
    {"typst-pagebreak", "Page", "#pagebreak()\n"},
    {"typst-cell", "Cell", "#cell(\"Sheet 0!A1\")"},
    {"typst-sheet", "Sheet", "#sheet(\"Sheet 0!A1:B5\")\n"},
    {"typst-plot", "Plot", "#plot(\"Sheet 1!1\")\n"},
};

void ensure_paper_editor(const ui::Entity<TypstTab>& paper, ui::App& app, const WeakApp& self) {
    // The stored editor marks the set-up as done. A second run would replace the editor under the
    // user's hands and subscribe to its events again.
    if (paper.read().editor) return;
    // The code editors' text size, vim keys and monospace family, read once
    // when the editor is made.
    float font_size = widgets::CodeInputOptions{}.font_size;
    bool vim = false;
    std::string family = paper.read().editor_font_family;
    // Without a global Config the values above stand: the CodeInputOptions size, vim keys off and
    // the family already stored in the Paper.
    if (app.has_global<configs::Config>()) {
        const configs::Config& config = configs::current_config(app);
        font_size = config.typography.editor_font_size;
        vim = config.code_editor_vim_mode;
        family = config.theme.mono_font_family;
    }
    // A copy, so building the new entity does not depend on a reference into the Paper.
    const std::string text = paper.read().text;
    ui::Entity<code_editor::CodeEditor> code = app.new_entity<code_editor::CodeEditor>(
        [&](ui::Context<code_editor::CodeEditor>& ecx) {
            return code_editor::CodeEditor(ecx, "typst", text, font_size, "typst-editor-input", family);
        });
    // Vim mode is set in a separate update because the constructor call takes the size, id and
    // family but no vim flag.
    code.update(app, [vim](code_editor::CodeEditor& e, ui::Context<code_editor::CodeEditor>& ecx) { e.set_vim_mode(vim, ecx); });
    // The CodeEditor holds an inner CodeInput. The Paper keeps both: the input for its text,
    // selection and overlay, the outer editor for its own events and as the view that is shown.
    ui::Entity<widgets::CodeInput> editor = code.read().input;
    // A newly opened Paper starts with its caret at offset 0, whatever position construction left.
    editor.update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(0, icx); });
    // The closures below are kept by the editor and its subscriptions, which the Paper in turn
    // holds. A strong handle in them would be a cycle that keeps the Paper alive.
    ui::WeakEntity<TypstTab> weak = paper.downgrade();
    // Other writers' carets on this Paper, over the text as laid out.
    editor.update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        // The painter looks up the session, the tab and the theme while painting instead of
        // capturing them, so a joined session, a renamed tab or a new theme shows at the next
        // paint without setting the painter again.
        i.set_overlay_painter(
            [self, weak](const widgets::CodeInput& in, ui::FrameCx& fx) {
                std::optional<ui::Entity<VantorApp>> s = self.upgrade();
                std::optional<ui::Entity<TypstTab>> p = weak.upgrade();
                // Outside a shared session, or once the app or the Paper is gone, there are no
                // remote carets to draw.
                if (!s || !p || !s->read().collab_client.collab_session) return;
                const VantorApp& state = s->read();
                // Peers are matched by the Paper's name, which belongs to the Tab and not to the
                // TypstTab, so the tab is found by comparing entity ids across the panes.
                for (const Pane& pane : state.workspace.panes)
                    for (const Tab& tab : pane.tabs)
                        if (const ui::Entity<TypstTab>* e = tab.paper(); e && e->id() == p->id()) {
                            const std::vector<ui::Hsla> colours = distinct_peer_colors(palette_of(fx.app()).theme);
                            paint_remote_carets(in, fx, paper_remote_carets(*state.collab_client.collab_session, tab.name, colours));
                            // Leaves the painter at the first matching tab, so the carets are
                            // painted once even if a second tab holds the same Paper.
                            return;
                        }
            },
            icx);
    });
    // The handles, the font family and both subscriptions are stored in one update, so the next
    // render finds either none of them or the full set.
    paper.update(app, [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
        t.editor = editor;
        t.code_editor = code;
        t.editor_font_family = family;
        // The subscription lives in the Paper. Its handler captures the App by reference, so the
        // App has to outlive it.
        t.code_editor_events = app.subscribe<code_editor::CodeEditorEvent>(
            code.id(), [self, editor, &app](const code_editor::CodeEditorEvent& e) {
                self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_code_editor_event(editor, e, cx); });
            });
        // An edit takes two steps: the Paper first copies the editor's text, then the app is told.
        // Each step is its own update, so the app is not called while the Paper is being updated.
        t.editor_events = app.subscribe<widgets::CodeInputChanged>(editor.id(), [weak, self, &app](const widgets::CodeInputChanged&) {
            std::optional<ui::Entity<TypstTab>> p = weak.upgrade();
            if (!p) return;
            p->update(app, [&](TypstTab& tt, ui::Context<TypstTab>& tcx) {
                if (tt.editor) tt.text = tt.editor->read().text();
                tcx.notify();
            });
            // Has to follow the copy above: by now the Paper's text holds the edit, so what the
            // app derives from it is not one keystroke behind.
            self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_paper_text_changed(*p, cx); });
        });
        pcx.notify();
    });
    // The language service and the first preview of a Paper shown for the
    // first time, once the frame that made its editor is done.
    app.defer([self, weak, &app] {
        // The tab may have been closed between the frame and this deferred call; then there is
        // nothing to attach or compile.
        std::optional<ui::Entity<TypstTab>> p = weak.upgrade();
        if (!p) return;
        self.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            typst_lsp_provider::attach(a, *p, cx.app());
            a.refresh_paper_preview(*p, cx);
        });
    });
}

void insert_paper_snippet(VantorApp& app, const ui::Entity<TypstTab>& paper, size_t pane, std::string_view snippet,
                          ui::Context<VantorApp>& cx) {
    // The pane index was captured when the toolbar was rendered. If panes have gone since, an
    // index past the end changes nothing.
    if (pane >= app.workspace.panes.size()) return;
    // The Paper whose toolbar was pressed, wherever the focus was.
    app.workspace.active_pane = pane;
    // Returns at once if the Paper has its editor already; otherwise the snippet goes into a new
    // one, at offset 0.
    ensure_paper_editor(paper, cx.app(), cx.weak_entity());
    // Held by value, since the edit below raises a change whose handler updates this same Paper.
    const std::optional<ui::Entity<widgets::CodeInput>> editor = paper.read().editor;
    if (!editor) return;
    editor->update(cx.app(), [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        // With nothing selected the range is empty and the snippet is plainly inserted. With bytes
        // 3 to 7 selected, the Bold button replaces those four bytes by the six of "*bold*"; the
        // selected text is not wrapped.
        const ui::ByteRange sel = i.selection().range();
        i.replace_range(sel, snippet, icx);
    });
    cx.notify();
}

void toggle_paper_view(const ui::Entity<TypstTab>& paper, bool editor, ui::App& app) {
    paper.update(app, [editor](TypstTab& t, ui::Context<TypstTab>& pcx) {
        // A reference to the pressed button's own flag, so the rule below is written once for both
        // buttons.
        bool& mine = editor ? t.show_editor : t.show_preview;
        const bool other = editor ? t.show_preview : t.show_editor;
        // A hidden pane may be shown at once; a shown one may go if the other stays. With the
        // editor shown and the preview hidden, pressing "Editor" has mine true and other false, so
        // nothing flips and the body is not left empty.
        if (!mine || other) mine = !mine;
        pcx.notify();
    });
}

namespace {

// The common look of the toolbar's buttons, returned by value so that callers can add children, a
// handler or another text colour. The buttons do not shrink, so a narrow pane does not squeeze
// their labels.
ui::Div tool_button(std::string id, float text_size, const configs::ResolvedTheme& theme) {
    ui::Div b = ui::div();
    b.id(std::move(id))
        .h(px(22))
        .padding_x(px(6))
        .rounded(4)
        .flex()
        .flex_row()
        .items_center()
        .justify_center()
        .gap(px(4))
        .flex_shrink_0()
        .cursor_pointer()
        .text_size(px(text_size))
        .text_color(theme.text_primary)
        .hover([c = theme.border_subtle](ui::StyleRefiner& r) { r.bg(c); });
    return b;
}

// A fixed 1 by 16 px line that does not shrink; without that a crowded row could squeeze it to
// nothing.
ui::AnyElement separator(const configs::ResolvedTheme& theme) {
    return ui::div().w(px(1)).h(px(16)).margin_x(px(2)).flex_shrink_0().bg(theme.border_subtle).into_any();
}

// Carries the look and the label and no handler; both menus add their own mouse-down handler to
// the returned element.
ui::Div menu_item(const char* id, const char* label, const configs::ResolvedTheme& theme) {
    ui::Div d = ui::div();
    d.id(id)
        .padding_y(px(5))
        .padding_x(px(8))
        .margin_x(px(4))
        .rounded(4)
        .cursor_pointer()
        .hover([c = theme.border_subtle](ui::StyleRefiner& r) { r.bg(c); })
        .child(label);
    return d;
}

// Shared by the two menus and the preview pages, so they seem to float at the same height: two
// black shadows at 10 %, a wide one 10 px down and a tighter one 4 px down.
std::vector<ui::BoxShadow> menu_shadows() {
    return {ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}};
}

// The preview menu inside its page, at the pressed point: an entry for
// each target the press found.
ui::AnyElement render_preview_menu(const PreviewContextMenu& m, const ui::WeakEntity<TypstTab>& weak,
                                   const WeakApp& self, const configs::ResolvedTheme& theme, float text_size) {
    ui::Div menu = ui::div();
    // m.x and m.y are fractions of the page: 0.25 becomes left 25 %. They resolve against the page
    // because the caller makes the page a relative box and adds the menu as its child.
    menu.id("typst-preview-ctx-menu")
        .absolute()
        .left(ui::percent(m.x * 100.0f))
        .top(ui::percent(m.y * 100.0f))
        .min_w(px(170))
        .bg(theme.bg_panel)
        .border(1)
        .border_color(theme.border_subtle)
        .padding_y(px(4))
        .shadow(menu_shadows())
        .occlude()
        .text_size(px(text_size))
        .text_color(theme.text_primary)
        .on_mouse_down_out([weak](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
            if (std::optional<ui::Entity<TypstTab>> p = weak.upgrade()) close_context_menu(*p, a);
        });
    // One builder for both jump entries; `definition` picks which of the menu's two targets the
    // press goes to.
    auto jump = [&](const char* id, const char* label, bool definition) {
        return menu_item(id, label, theme)
            .on_mouse_down(ui::MouseButton::Left, [weak, definition](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                // The menu lies inside the page element, whose own left press jumps to the source
                // under the pointer. Stopping here keeps the choice of an entry from counting as a
                // press on the page too.
                w.stop_propagation();
                if (std::optional<ui::Entity<TypstTab>> p = weak.upgrade()) jump_to_menu_target(*p, definition, a, &w);
            });
    };
    if (m.source_range) menu.child(jump("typst-ctx-source", "Jump to Source", false));
    if (m.definition_range) menu.child(jump("typst-ctx-definition", "Jump to Definition", true));
    if (m.link)
        menu.child(menu_item("typst-ctx-link", "Open Link", theme)
                       .on_mouse_down(ui::MouseButton::Left, [weak, self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                           w.stop_propagation();
                           if (std::optional<ui::Entity<TypstTab>> p = weak.upgrade()) open_menu_link(*p, a, self);
                       }));
    return menu.into_any();
}

}  // namespace

// Builds the whole tab, toolbar above body, and not just the bar. It reads the Paper and makes no
// editor: with neither editor handle set, the editor pane is drawn empty. Children are added in
// the order they appear on screen.
ui::AnyElement render_typst_toolbar(const VantorApp&, const ui::Entity<TypstTab>& paper, size_t pane,
                                    const WeakApp& self, const configs::ResolvedTheme& theme, float text_size) {
    const TypstTab& t = paper.read();
    // The padding below is given in rem: 0.75 × 16 = 12 px.
    const float rem = 16;
    ui::WeakEntity<TypstTab> weak = paper.downgrade();

    ui::Div bar = ui::div();
    bar.id("typst-toolbar")
        .flex_row()
        .flex_shrink_0()
        .items_center()
        .h(px(36))
        .padding_x(px(0.75f * rem))
        .gap(px(2))
        .bg(theme.bg_panel)
        .border_b(1)
        .border_color(theme.border_subtle);
    // Separators after the strike, numbered list, quote and page-break buttons.
    for (size_t k = 0; k < std::size(kPaperSnippets); ++k) {
        const PaperSnippet& s = kPaperSnippets[k];
        ui::Div b = tool_button(s.id, text_size, theme);
        // The handler owns a copy of the snippet's text and the pane index as of this render;
        // insert_paper_snippet checks that index again when the press comes.
        b.child(s.label).on_mouse_down(
            ui::MouseButton::Left, [self, weak, pane, text = std::string(s.text)](const ui::MouseDownEvent&, ui::Window& w,
                                                                                 ui::App& a) {
                w.stop_propagation();
                std::optional<ui::Entity<TypstTab>> p = weak.upgrade();
                if (!p) return;
                self.update(a, [&](VantorApp& s2, ui::Context<VantorApp>& cx) { insert_paper_snippet(s2, *p, pane, text, cx); });
            });
        bar.child(std::move(b));
        // Positions in kPaperSnippets counted from 0, which split the 14 buttons into groups of 4,
        // 2, 4, 1 and 3. Adding or moving a snippet shifts them, so these numbers change along
        // with the array.
        if (k == 3 || k == 5 || k == 9 || k == 10) bar.child(separator(theme));
    }
    // An empty element that takes the free width and pushes the toggles, "Present" and the export
    // button to the right edge.
    bar.child(ui::div().flex_1());
    for (const bool editor : {true, false}) {
        // The eye shows the pane's present state, not what a press would do: open while the pane
        // is visible, struck out while it is hidden.
        const bool shown = editor ? t.show_editor : t.show_preview;
        ui::Div b = tool_button(editor ? "typst-toggle-editor" : "typst-toggle-preview", text_size, theme);
        b.child(icons::icon(shown ? icons::IconName::Eye : icons::IconName::EyeOff).size(px(13)).text_color(theme.text_muted))
            .child(editor ? "Editor" : "Preview")
            .on_mouse_down(ui::MouseButton::Left, [weak, editor](const ui::MouseDownEvent&, ui::Window&, ui::App& a) {
                if (std::optional<ui::Entity<TypstTab>> p = weak.upgrade()) toggle_paper_view(*p, editor, a);
            });
        bar.child(std::move(b));
    }
    bar.child(separator(theme));
    {
        // Looks at the compiled pages and not at page_images, so a page that could not be drawn
        // for the preview still counts as something to present.
        const bool pages = !t.pages.empty();
        const ui::Hsla c = pages ? theme.text_primary : theme.text_primary.with_alpha(0.4f);
        ui::Div b = tool_button("typst-present", text_size, theme);
        b.text_color(c).child(icons::icon(icons::IconName::CirclePlay).size(px(13)).text_color(c)).child("Present");
        // Without pages there is nothing to present: dimmed and inert.
        if (pages)
            b.on_mouse_down(ui::MouseButton::Left, [self, weak](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                std::optional<ui::Entity<TypstTab>> p = weak.upgrade();
                if (!p) return;
                self.update(a, [&](VantorApp& s, ui::Context<VantorApp>& cx) { s.start_presentation(*p, &w, cx); });
            });
        bar.child(std::move(b));
    }
    bar.child(separator(theme));
    // This label comes and goes beside the controls while the preview keeps showing the pages it
    // has.
    if (t.compiling)
        bar.child(ui::div()
                      .id("typst-compiling")
                      .ml(px(4))
                      .text_size(px(0.9f * text_size))
                      .text_color(theme.text_muted)
                      .child("Compiling\u2026"));

    // Relative, so the absolutely placed menu below hangs from this box; its top of 28 px clears
    // the 22 px buttons.
    ui::Div exp = ui::div();
    exp.id("typst-export").relative().flex_row().items_center().ml(px(4)).border(1).border_color(theme.border_subtle).rounded(4);
    // Dispatches the same action as the menu's "Save as PDF…" entry, so both ways start the same
    // export.
    exp.child(tool_button("typst-export-main", text_size, theme)
                  .text_color(theme.text_muted)
                  .child(icons::icon(icons::IconName::Download).size(px(14)).text_color(theme.text_muted))
                  .child("Export as PDF")
                  .on_mouse_down(ui::MouseButton::Left, [](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
                      w.dispatch_action(ui::Action("zorbel::ExportPaperPdf"));
                  }));
    // The chevron opens the menu and closes an open one.
    exp.child(tool_button("typst-export-chevron", text_size, theme)
                  .child(icons::icon(icons::IconName::ChevronDown).size(px(12)).text_color(theme.text_muted))
                  .on_mouse_down(ui::MouseButton::Left, [weak](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                      w.stop_propagation();
                      if (std::optional<ui::Entity<TypstTab>> p = weak.upgrade()) toggle_export_menu(*p, a);
                  }));
    if (t.export_menu_open) {
        // `action` is captured as a bare pointer. That holds because both calls below pass string
        // literals, which outlive the handler; a temporary string would not.
        auto item = [&](const char* id, const char* label, const char* action) {
            return menu_item(id, label, theme).on_mouse_down(
                ui::MouseButton::Left, [weak, action](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
                    w.stop_propagation();
                    // The menu closes before the action is dispatched, so a save dialog opened by
                    // the action does not leave it standing behind.
                    weak.update(a, [](TypstTab& tt, ui::Context<TypstTab>& pcx) {
                        tt.export_menu_open = false;
                        pcx.notify();
                    });
                    w.dispatch_action(ui::Action(action));
                });
        };
        // An outside press closes the menu, except on the chevron: closing it here as well would
        // make the chevron's toggle find it closed and open it again.
        exp.child(ui::div()
                      .id("typst-export-menu")
                      .absolute()
                      .top(px(28))
                      .right(px(0))
                      .min_w(px(180))
                      .bg(theme.bg_panel)
                      .border(1)
                      .border_color(theme.border_subtle)
                      .padding_y(px(4))
                      .shadow(menu_shadows())
                      .occlude()
                      .text_size(px(text_size))
                      .text_color(theme.text_primary)
                      .on_mouse_down_out([weak](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
                          // A press on the chevron is the chevron's own.
                          if (auto c = w.bounds("typst-export-chevron"); c && c->contains(e.position)) return;
                          if (std::optional<ui::Entity<TypstTab>> p = weak.upgrade()) close_export_menu(*p, a);
                      })
                      .child(item("typst-export-pdf", "Save as PDF\u2026", "zorbel::ExportPaperPdf"))
                      .child(item("typst-export-typ", "Save as Typst (.typ)\u2026", "zorbel::ExportPaperTypst")));
    }
    bar.child(std::move(exp));

    // The body: editor, divider, preview.
    ui::Div body = ui::div();
    // A minimum height of 0 lets the body become smaller than its content, so long pages scroll
    // inside the preview instead of stretching the view.
    body.id("typst-body").flex_row().flex_1().min_h(px(0));
    const bool both = t.show_editor && t.show_preview;
    if (t.show_editor) {
        const float ratio = drawn_split_ratio(t.split_ratio);
        ui::Div ed = ui::div();
        ed.id("typst-editor-pane").h_full().min_w(px(160)).overflow_hidden().flex_col();
        // Beside a preview the editor takes a fixed share, a ratio of 0.5 giving 50 %, and the
        // preview fills the rest. Alone it grows to the full width and the ratio is not used.
        if (both) ed.w(ui::percent(ratio * 100.0f)).flex_shrink_0();
        else ed.flex_1();
        // The full code editor is preferred and is given the Paper's font family; the bare input
        // is the fallback when just that handle is set.
        if (t.code_editor)
            ed.child(ui::div().flex_1().min_h(px(0)).font_family(t.editor_font_family).child(ui::view(*t.code_editor)));
        else if (t.editor)
            ed.child(ui::div().flex_1().min_h(px(0)).child(ui::view(*t.editor)));
        body.child(std::move(ed));
    }
    if (both) {
        ui::Div divider = ui::div();
        divider.id("typst-split-divider").w(px(4)).h_full().flex_shrink_0().cursor(ui::Cursor::ResizeLeftRight);
        // Coloured for as long as a drag is stored in the Paper, so the divider stays marked even
        // when the pointer leaves its 4 px.
        if (t.divider_drag) divider.bg(theme.accent);
        divider.on_mouse_down(ui::MouseButton::Left, [weak](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            // Hands over the pointer's x at the press as the starting point of the drag.
            if (std::optional<ui::Entity<TypstTab>> p = weak.upgrade()) begin_divider_drag(*p, e.position.x, a);
        });
        body.child(std::move(divider));
    }
    if (t.show_preview) {
        ui::Div pv = ui::div();
        pv.id("typst-preview").flex_1().h_full().min_w(px(160)).bg(theme.bg_app).overflow_hidden().flex_col();
        // The error box is added above the pages and does not replace them: after a failed compile
        // the pages kept from before stay visible under the message.
        if (t.error)
            pv.child(ui::div()
                         .flex_col()
                         .flex_shrink_0()
                         .gap(px(4))
                         .child(ui::div()
                                    .id("typst-compile-error")
                                    .w_full()
                                    .p(px(10))
                                    .rounded(4)
                                    .bg(ui::hsla(0, 0.5263f, 0.1490f, 1))
                                    .text_color(ui::hsla(0, 1, 0.7706f, 1))
                                    .text_size(px(0.9f * text_size))
                                    .child(*t.error)));
        if (!t.page_images.empty()) {
            // The last good pages, one under the other at one pixel per
            // point, scrolled as one column.
            ui::Div pages = ui::div();
            // The scroll position is kept in the Paper's preview_scroll, so rebuilding these
            // elements after a compile does not send the reader back to the top.
            pages.id("typst-pages").flex_1().min_h(px(0)).flex_col().items_center().gap(px(12)).p(px(12))
                .overflow_y_scroll().track_scroll(t.preview_scroll);
            for (size_t k = 0; k < t.page_images.size(); ++k) {
                const ui::Image& image = t.page_images[k];
                // Images hold two pixels per point, so half their size is the page in points: 1190
                // px gives 595. A page without an image gets 595 by 842, an A4 sheet, and so keeps
                // its place in the column.
                const float w = image.empty() ? 595.0f : static_cast<float>(image.width()) / 2.0f;
                const float h = image.empty() ? 842.0f : static_cast<float>(image.height()) / 2.0f;
                ui::Div page = ui::div();
                page.id("typst-page-" + std::to_string(k)).w(px(w)).h(px(h)).flex_shrink_0().bg(ui::hsla(0, 0, 1, 1))
                    .shadow(menu_shadows());
                // Three cases: an image fills the page; an empty image with a reason shows the
                // reason; one without stays a blank sheet. The index check allows for a list of
                // reasons shorter than the list of images.
                if (!image.empty()) {
                    page.child(ui::img(image).size_full());
                } else if (k < t.page_image_errors.size() && !t.page_image_errors[k].empty()) {
                    page.child(ui::div()
                                   .id("typst-page-note-" + std::to_string(k))
                                   .p(px(24))
                                   .text_color(ui::hsla(0, 0, 0.35f, 1))
                                   .text_size(px(text_size))
                                   .child("This page cannot be shown in the preview (" + t.page_image_errors[k] +
                                          "); Export as PDF includes it."));
                }
                // A left press leads back to the source that stands there, a
                // right press opens the preview menu at the pointer.
                page.relative();
                // The page's bounds are looked up by its id at the press, because scrolling or
                // resizing may have moved it since this render. Without bounds or a living Paper
                // the press is ignored.
                page.on_mouse_down(ui::MouseButton::Left,
                                   [weak, k, self](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
                                       const std::optional<ui::Bounds> b = w.bounds("typst-page-" + std::to_string(k));
                                       std::optional<ui::Entity<TypstTab>> p = weak.upgrade();
                                       if (!b || !p) return;
                                       // The press is used up here when press_on_page reports that
                                       // it acted; otherwise it travels on to handlers further
                                       // out.
                                       if (press_on_page(*p, k, *b, e.position, a, &w, self)) w.stop_propagation();
                                   });
                page.on_mouse_down(ui::MouseButton::Right,
                                   [weak, k, self](const ui::MouseDownEvent& e, ui::Window& w, ui::App& a) {
                                       const std::optional<ui::Bounds> b = w.bounds("typst-page-" + std::to_string(k));
                                       std::optional<ui::Entity<TypstTab>> p = weak.upgrade();
                                       if (!b || !p) return;
                                       if (open_preview_menu_at(*p, k, *b, e.position, a, self)) w.stop_propagation();
                                   });
                // The menu becomes a child of the page it was opened on, so it scrolls along with
                // that page. If a later compile leaves fewer pages and the index matches none, the
                // menu is not drawn.
                if (t.context_menu && t.context_menu->page == k)
                    page.child(render_preview_menu(*t.context_menu, weak, self, theme, text_size));
                pages.child(std::move(page));
            }
            pv.child(std::move(pages));
        } else if (!t.error) {
            // Reached with neither pages nor an error, such as in a new Paper, so the pane says
            // what it waits for. With an error and no pages the message above stands alone.
            pv.items_center().justify_center().child(ui::div()
                                                         .id("typst-preview-label")
                                                         .text_size(px(text_size))
                                                         .text_color(theme.text_muted)
                                                         .child(t.compiling ? "Compiling\u2026" : "Start typing to preview"));
        }
        body.child(std::move(pv));
    }
    return ui::div()
        .id("typst-view")
        .flex_col()
        .flex_1()
        .min_h(px(0))
        .child(std::move(bar))
        .child(std::move(body))
        .into_any();
}

}  // namespace vantorix
