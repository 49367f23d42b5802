// The plot editor in an offscreen window: Ctrl+Shift+C on a selection
// draws the plot card with its picture and the panel; the panel's close
// button and a field's Pick work by mouse.
#include <gtest/gtest.h>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/model/plot_records.h"
#include "datatable/render/plot_ids.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/text_input.h"
#include "src/plots/plot_lsp_provider.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

class PlotEditorWindowTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
    }
    SheetHandle sheet() { return *state().workspace.panes[0].tabs[0].sheet(); }
};

TEST_F(PlotEditorWindowTest, InsertChartShowsTheCardAndThePanel) {
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 1; r <= 9; ++r) {
            ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r)));
            ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, std::to_string(r * r)));
        }
        t.view.selection_anchor = datatable::Cell{1, 1};
        t.view.cursor = datatable::Cell{9, 2};
    });
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.focus_active_sheet = true; });
    draw();
    // The action Ctrl+Shift+C is bound to, as the root element hears it.
    win().dispatch_action(ui::Action(zorbel::InsertChart));
    settle_slides();
    ASSERT_EQ(sheet().read().plots.list.size(), 1u);
    const uint64_t id = sheet().read().plots.list[0].id;
    const ui::Bounds card = bounds(datatable::render::plot_card_id(id, sheet().read().plots.refresh_count));
    EXPECT_EQ(card.size.width, 600);
    EXPECT_EQ(card.size.height, 400);
    EXPECT_TRUE(win().bounds(datatable::render::plot_element_id(id) + "-picture"));
    const ui::Bounds panel = bounds("plot-editor-panel");
    EXPECT_EQ(panel.size.width, 380);
    EXPECT_TRUE(win().bounds("bldr-cr-0-aes-x"));
    // The sheet moved the card left of the panel: its export button shows,
    // and its menu opens beside it.
    const ui::Bounds button = bounds(datatable::render::plot_export_id(id));
    EXPECT_LE(button.origin.x + button.size.width, panel.origin.x);
    click(datatable::render::plot_export_id(id));
    for (std::string_view label : datatable::render::kPlotExportLabels) {
        const ui::Bounds item = bounds(datatable::render::plot_export_item_id(id, label));
        EXPECT_LE(item.origin.x + item.size.width, panel.origin.x) << label;
    }

    // The layer's rows lie below the plot's own rows: scrolled into view.
    {
        ui::ScrollHandle h = state().plot_editor.builder_scroll;
        const auto in_view = [&] {
            const std::optional<ui::Bounds> b = win().bounds("bldr-cr-0-aes-y-pick");
            const ui::Bounds area = bounds("plot-builder-scroll");
            return b && b->origin.y >= area.origin.y && b->origin.y + b->size.height <= area.origin.y + area.size.height;
        };
        for (int k = 0; k < 40 && !in_view(); ++k) {
            h.scroll_by({0, 60});
            draw();
        }
        ASSERT_TRUE(in_view());
    }
    click("bldr-cr-0-aes-y-pick");
    ASSERT_TRUE(win().bounds("range-picker-modal"));
    EXPECT_EQ(bounds("range-picker-modal").origin.x, 300);
    EXPECT_EQ(bounds("range-picker-modal").origin.y, 220);
    EXPECT_TRUE(sheet().read().plots.range_pick_active);

    click("plot-editor-close");
    settle_slides();
    EXPECT_FALSE(win().bounds("plot-editor-panel"));
    EXPECT_FALSE(win().bounds("range-picker-modal"));
    EXPECT_FALSE(sheet().read().plots.range_pick_active);
}

TEST(PlotLspProviders, CompletionTriggers) {
    for (std::string_view typed : {"7", "]", "\"", "'", ")", "}"}) EXPECT_FALSE(plot_completion_trigger(typed)) << typed;
    for (std::string_view typed : {"", "=", "a", "[", "\n", " "}) EXPECT_TRUE(plot_completion_trigger(typed)) << typed;
}

TEST(PlotLspProviders, RequestsShareOneCachedText) {
    PlotLspState state;
    const std::string text = "[[layer]]\nbins = 20\n";
    ASSERT_TRUE(plot_hover_text(state, text, 12));
    const char* cached = state.text.data();
    ASSERT_TRUE(plot_hover_text(state, text, 12));
    EXPECT_EQ(state.text.data(), cached);  // unchanged text: not copied again
    // Past the end: answered at the end.
    std::optional<widgets::CompletionState> list = plot_completion_state(state, "[plot]\nti", 500);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->items.size(), 2u);
    EXPECT_EQ(list->replace.start, 7u);
    EXPECT_EQ(list->replace.end, 9u);
    EXPECT_EQ(list->items[0].insert_text, "title = \"\"");
    EXPECT_EQ(expand_snippet("width = ${1:0.9}"), "width = 0.9");
    EXPECT_EQ(expand_snippet("tooltip = \"${1:{x}, {y}}\""), "tooltip = \"{x}, {y}\"");
    EXPECT_EQ(expand_snippet("group = \"${1:}\""), "group = \"\"");
}

// The Source editor of the panel over a plot inserted from B2:C10.
class PlotSourceWindowTest : public PlotEditorWindowTest {
protected:
    void SetUp() override {
        PlotEditorWindowTest::SetUp();
        widgets::register_code_input_bindings(app);
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 1; r <= 9; ++r) {
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r)));
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, std::to_string(r * r)));
            }
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{9, 2};
        });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
        settle_slides();
        ASSERT_TRUE(state().plot_editor.source_input);
        // The panel opens on the Builder; the text is on the Source tab.
        click("plot-tab-source");
    }
    const PlotEditor& editor() { return state().plot_editor; }
    const widgets::CodeInput& input() { return editor().source_input->read(); }
    // The text as if the user replaced the whole source, the cursor at its end.
    void edit_to(const std::string& text) {
        editor().source_input->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
            i.replace_range({0, i.rope().size()}, text, icx);
        });
        draw();
    }
    std::string plot_source() { return sheet().read().plots.list.at(0).source; }
    void install_config_of(bool vim) {
        configs::Config c = configs::Config::defaults();
        c.code_editor_vim_mode = vim;
        configs::install_config(app, std::move(c));
    }
    // The builder's layers without its axis-scale entries.
    std::vector<const plotdsl::LayerState*> layers() {
        std::vector<const plotdsl::LayerState*> out;
        for (const plotdsl::LayerState& l : editor().builder.layers)
            if (l.mark != "scale_x" && l.mark != "scale_y") out.push_back(&l);
        return out;
    }
};

// The plot's TOML text is painted by its syntax as the chart inserted it
// and as the user types into it: table names, keys, strings and numbers
// each in a colour of its kind.
TEST_F(PlotSourceWindowTest, TheSourceIsPaintedByItsTomlSyntax) {
    auto colour = [&](std::string_view token, size_t after = 0) {
        const std::string text = input().text();
        std::optional<ui::Hsla> c;
        const size_t at = text.find(token, after);
        EXPECT_NE(at, std::string::npos) << token << " in " << text;
        for (const ui::TextHighlight& h : input().highlights_for({0, text.size()}))
            if (h.start <= at && at < h.end) c = h.color;
        return c;
    };
    ASSERT_NE(input().text().find("[[layer]]"), std::string::npos) << input().text();
    const std::optional<ui::Hsla> table = colour("layer]]");
    ASSERT_TRUE(table) << "the inserted chart's text is painted";

    click("plot-source-input");
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.rope().size(), icx);
    });
    win().simulate_input("\n[[layer]]\nalpha = 0.5\nlabel = \"mine\"\n");
    draw();
    const size_t typed = input().text().rfind("alpha");
    const std::optional<ui::Hsla> key = colour("alpha", typed), number = colour("0.5", typed),
                                  string = colour("\"mine\"", typed);
    ASSERT_TRUE(key && number && string);
    EXPECT_EQ(colour("label", typed), key);
    EXPECT_NE(*key, *table);
    EXPECT_NE(*number, *string);
    EXPECT_NE(*key, *string);
}

TEST_F(PlotSourceWindowTest, TypingAQuotedMarkOffersItsCompletions) {
    edit_to("[[layer]]\n");
    click("plot-source-input");
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.rope().size(), icx);
    });
    win().simulate_input("type = \"po");
    draw();
    EXPECT_EQ(input().text(), "[[layer]]\ntype = \"po");
    // The list opens once the typing has rested for the delay.
    EXPECT_FALSE(input().completions());
    dispatcher->advance_clock(widgets::kCompletionDelay);
    draw();
    ASSERT_TRUE(input().completions());
    std::vector<std::string> labels;
    for (const widgets::CompletionItem& item : input().completions()->items) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"\"points\"", "\"pointrange\""}));
    // The highlighted mark's documentation shows beside the list, without
    // its Markdown markers.
    EXPECT_EQ(win().text("code-completion-docs"),
              "points markScatter plot: draw one point per observation.Params: size, fill, stroke, alpha, shape.");
    // Confirming replaces what was typed, the quote included.
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.confirm_completion(icx);
    });
    draw();
    EXPECT_EQ(input().text(), "[[layer]]\ntype = \"points\"");
}

TEST_F(PlotSourceWindowTest, LayerBlocksFoldFromTheGutterAndStayFoldedThroughEdits) {
    edit_to("[[layer]]\ntype = \"line\"\nx = \"B2:B10\"\n[[layer]]\ntype = \"bars\"\ny = \"C2:C10\"\n");
    ASSERT_EQ(input().fold_regions().size(), 2u);
    const std::optional<ui::Bounds> marker = input().fold_marker_bounds(3);
    ASSERT_TRUE(marker);
    win().simulate_click({marker->left() + marker->width() / 2, marker->top() + marker->height() / 2});
    draw();
    ASSERT_EQ(input().folded_regions().size(), 1u);
    EXPECT_EQ(input().folded_regions()[0].collapsed_text, "Layer 2: bars  [y]");
    EXPECT_TRUE(input().line_hidden(4));
    EXPECT_TRUE(input().line_hidden(5));
    EXPECT_FALSE(input().line_hidden(3));

    // A line typed into the first layer moves the folded block down a line;
    // the new regions keep it folded, and the plot still takes the text.
    click("plot-source-input");
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.rope().line_end(1), icx);
    });
    win().simulate_input("\nalpha = 0.5");
    draw();
    ASSERT_EQ(input().folded_regions().size(), 1u);
    EXPECT_EQ(input().folded_regions()[0].start_line, 4u);
    EXPECT_EQ(input().folded_regions()[0].collapsed_text, "Layer 2: bars  [y]");
    EXPECT_TRUE(input().line_hidden(5));
    EXPECT_EQ(plot_source(), input().text());

    // Ctrl+Shift+] on the block's first line opens it.
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.rope().line_start(4), icx);
    });
    ASSERT_TRUE(win().simulate_keystrokes("ctrl-shift-]"));
    draw();
    EXPECT_TRUE(input().folded_regions().empty());
}

TEST_F(PlotSourceWindowTest, AMisspeltKeyIsUnderlinedAsAWarning) {
    const std::string text = "titel = \"Sales\"\n[[layer]]\ntype = \"line\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n";
    edit_to(text);
    ASSERT_EQ(editor().lsp->decorations.diagnostics.size(), 1u);
    const plotdsl::lsp::Diagnostic& d = editor().lsp->decorations.diagnostics[0];
    EXPECT_EQ(d.severity, 2);
    EXPECT_EQ(d.source, "plot-lsp");
    EXPECT_EQ(d.message, "Unknown field `titel` in `[top level]`");
    const auto& underlines = input().decorations().at("diagnostics");
    ASSERT_EQ(underlines.size(), 1u);
    EXPECT_EQ(text.substr(underlines[0].start, underlines[0].end - underlines[0].start), "titel");
    ASSERT_TRUE(underlines[0].underline);
    EXPECT_TRUE(underlines[0].underline->wavy);
    // The quick fix under the cursor renames the key, and only the key.
    EXPECT_TRUE(input().code_actions({text.find("Sales"), text.find("Sales")}).empty());
    std::vector<std::pair<size_t, widgets::CodeAction>> fixes = input().code_actions({2, 2});
    ASSERT_EQ(fixes.size(), 1u);
    EXPECT_EQ(fixes[0].second.title, "Rename to `title`");
    editor().source_input->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        EXPECT_TRUE(i.perform_code_action(fixes[0].first, fixes[0].second, icx));
    });
    draw();
    EXPECT_EQ(input().text(), "title = \"Sales\"\n[[layer]]\ntype = \"line\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n");

    // Ctrl+. applies the fix under the cursor.
    edit_to(text);
    click("plot-source-input");
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(2, icx); });
    ASSERT_TRUE(win().simulate_keystrokes("ctrl-."));
    draw();
    EXPECT_TRUE(input().text().starts_with("title = \"Sales\""));
}

TEST_F(PlotSourceWindowTest, HoverShowsTheBuiltInDocumentation) {
    const std::string text = "[[layer]]\ntype = \"histogram\"\nbins = 20\n";
    edit_to(text);
    editor().source_input->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.request_hover(text.find("bins") + 1, icx);
    });
    ASSERT_TRUE(input().hover());
    EXPECT_TRUE(input().hover()->text.starts_with("**bins**")) << input().hover()->text;
}

TEST_F(PlotSourceWindowTest, SourceEditsCommitAndRebuildTheBuilder) {
    edit_to("[[layer]]\ntype = \"line\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n");
    EXPECT_EQ(plot_source(), input().text());
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0]->mark, "line");
    EXPECT_FALSE(editor().parse_note);
    // Hints, folds and colour marks reach the editor.
    EXPECT_FALSE(input().inline_hints().empty());
    ASSERT_EQ(input().fold_regions().size(), 1u);
    EXPECT_EQ(input().fold_regions()[0].collapsed_text, "Layer 1: line  [x, y]");

    // A syntax error keeps the builder and says why; the text is still
    // committed.
    edit_to("[[layer]]\ntype = \"line\"\nx = = 3\n");
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0]->mark, "line");
    ASSERT_TRUE(editor().parse_note);
    EXPECT_TRUE(editor().parse_note->starts_with("parse error")) << *editor().parse_note;
    EXPECT_EQ(plot_source(), input().text());
    // Its repair rebuilds the builder and clears the message.
    edit_to("[[layer]]\ntype = \"bars\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n");
    EXPECT_FALSE(editor().parse_note);
    ASSERT_EQ(layers().size(), 1u);
    EXPECT_EQ(layers()[0]->mark, "bars");
}

TEST_F(PlotSourceWindowTest, LayerFlagsFollowTheirMarkAndNumber) {
    const std::string two_bars =
        "[[layer]]\ntype = \"bars\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n"
        "[[layer]]\ntype = \"bars\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n";
    edit_to(two_bars);
    ASSERT_EQ(layers().size(), 2u);
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        size_t bars = 0;
        for (plotdsl::LayerState& l : a.plot_editor.builder.layers)
            if (l.mark == "bars" && bars++ == 1) l.expanded = false;
    });
    // A line layer inserted before them: the second bars layer stays folded.
    edit_to("[[layer]]\ntype = \"line\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n" + two_bars);
    ASSERT_EQ(layers().size(), 3u);
    EXPECT_EQ(layers()[0]->mark, "line");
    EXPECT_TRUE(layers()[0]->expanded);
    EXPECT_TRUE(layers()[1]->expanded);
    EXPECT_FALSE(layers()[2]->expanded);
}

TEST_F(PlotSourceWindowTest, BuilderTextIsNotReadBack) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.builder.layers.at(0).expanded = false;
        a.plot_editor.builder.y_label = "Revenue";
        a.regenerate_source_from_builder(cx);
    });
    draw();
    EXPECT_FALSE(editor().suppress_source_event);
    EXPECT_NE(input().text().find("y_label = \"Revenue\""), std::string::npos);
    // The builder state was kept, not rebuilt from its own output.
    EXPECT_FALSE(editor().builder.layers.at(0).expanded);
    EXPECT_EQ(plot_source(), input().text());
    EXPECT_EQ(editor().lsp->text, input().text());
}

// With the code editors' vim keys on, every key in the Source editor goes to
// its vim emulation first: Normal-mode keys edit without typing, "i" and
// escape switch the editor's Normal-mode cursor, and a ":" command line
// shows under the editor while it is typed and runs on Enter.
TEST_F(PlotSourceWindowTest, VimKeysDriveTheSourceEditor) {
    install_config_of(true);
    edit_to("[[layer]]\ntype = \"line\"\n");
    click("plot-source-input");
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) { i.set_cursor(0, icx); });
    draw();
    ASSERT_TRUE(win().bounds("plot-source-vim"));
    EXPECT_TRUE(input().vim_normal());
    const auto type = [&](std::string_view keys) {
        for (char k : keys) {
            win().simulate_input(std::string(1, k));
            draw();
        }
    };
    const auto stroke = [&](const char* chord) {
        EXPECT_TRUE(win().simulate_keystrokes(chord)) << chord;
        draw();
    };
    // x deletes under the cursor; the editor itself types nothing.
    type("x");
    EXPECT_EQ(input().text(), "[layer]]\ntype = \"line\"\n");
    // i: Insert mode, typed text goes in; escape: Normal mode again.
    type("i");
    EXPECT_FALSE(input().vim_normal());
    EXPECT_EQ(state().plot_editor.plot_vim.mode, code_editor::VimMode::Insert);
    EXPECT_EQ(win().text("footer-vim-mode").value_or(""), "INSERT");
    type("[");
    EXPECT_EQ(input().text(), "[[layer]]\ntype = \"line\"\n");
    stroke("escape");
    EXPECT_TRUE(input().vim_normal());
    EXPECT_EQ(win().text("footer-vim-mode").value_or(""), "NORMAL");
    EXPECT_FALSE(win().bounds("vim-command-line"));
    // The command line shows what is typed after ":", then runs on Enter:
    // a line jump, then a substitution on that line, committed to the plot.
    type(":2");
    EXPECT_EQ(win().text("vim-command-line-text").value_or(""), ":2");
    ASSERT_TRUE(win().bounds("vim-command-line-caret"));
    stroke("enter");
    EXPECT_FALSE(win().bounds("vim-command-line"));
    EXPECT_EQ(input().cursor(), std::string("[[layer]]\n").size());
    type(":s/line/points/");
    EXPECT_EQ(win().text("vim-command-line-text").value_or(""), ":s/line/points/");
    stroke("enter");
    EXPECT_EQ(input().text(), "[[layer]]\ntype = \"points\"\n");
    EXPECT_EQ(plot_source(), "[[layer]]\ntype = \"points\"\n");

    // With the setting off again the keys reach the editor directly.
    install_config_of(false);
    draw();
    EXPECT_FALSE(win().bounds("plot-source-vim"));
    EXPECT_FALSE(input().vim_normal());
    type("x");
    EXPECT_NE(input().text().find('x'), std::string::npos);
}

// A panel removed in the Source while it was the active one: the last
// panel left becomes active, and a mark card adds its layer there.
TEST_F(PlotSourceWindowTest, RemovingTheActivePanelInTheSourceLeavesAPanelActive) {
    const std::string panel = "[[subplot]]\n[[subplot.layer]]\nmark = \"points\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n\n";
    edit_to("[layout]\nncol = 3\n\n" + panel + panel + panel);
    ASSERT_EQ(editor().builder.subplots.size(), 3u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.active_subplot = 2;
        cx.notify();
    });
    edit_to("[layout]\nncol = 2\n\n" + panel + panel);
    ASSERT_EQ(editor().builder.subplots.size(), 2u);
    EXPECT_EQ(editor().active_subplot, 1u);
    click("plot-tab-builder");
    EXPECT_EQ(win().text("marks-note").value_or(""), "Adding marks to Panel 2");
    click("mark-picker-line");
    draw();
    EXPECT_EQ(editor().builder.subplots[1].layers.back().mark, "line");
    EXPECT_NE(plot_source().find("mark = \"line\""), std::string::npos);
    // A single plot again: no panel is active.
    edit_to("[[layer]]\nmark = \"points\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n");
    EXPECT_FALSE(editor().active_subplot);
}

TEST_F(PlotSourceWindowTest, TheSheetsColumnsAreOffered) {
    // A sheet holding a data set; opening the plot takes the columns.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    auto data = std::make_shared<datatable::Dataset>(datatable::Dataset::from_rows("d", {"Year", "Sales"}, {{"1", "2"}}));
    state().workspace.panes[0].tabs[1].sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(data); });
    const uint64_t id = sheet().read().plots.list.at(0).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, id, cx); });
    draw();
    ASSERT_EQ(editor().lsp->sheets.size(), 1u);
    EXPECT_EQ(editor().lsp->sheets[0].columns, (std::vector<std::string>{"Year", "Sales"}));
    edit_to("[aes]\nx = ");
    std::optional<widgets::CompletionState> list =
        plot_completion_state(*editor().lsp, input().text(), input().text().size());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->items.size(), 3u);
    EXPECT_EQ(list->items[0].kind, 18);  // the sheet's first column
    EXPECT_EQ(list->items[2].label, list->items[0].label.substr(0, list->items[0].label.size() - 4) + ".Sales");
    EXPECT_EQ(list->items[2].detail, "B");
}

// Two plots placed on the sheet with pictures, as cards over the grid.
class PlotCardsTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            a = datatable::add_plot(t, "", 2, 2, 300, 200);
            b = datatable::add_plot(t, "", 4, 3, 300, 200);
            for (uint64_t id : {a, b}) {
                datatable::PlotRender r;
                r.picture = ui::Image(300, 200);
                r.hover_regions = {{10, 10, 50, 50, 7}};
                t.plots.render_cache[id] = r;
            }
        });
        draw();
    }
    SheetHandle sheet() { return *state().workspace.panes[0].tabs[0].sheet(); }
    const DataTable& t() { return sheet().read(); }
    std::string card(uint64_t id) { return datatable::render::plot_card_id(id, t().plots.refresh_count); }
    ui::Point at_card(uint64_t id, float dx, float dy) {
        const ui::Bounds c = bounds(card(id));
        return {c.origin.x + dx, c.origin.y + dy};
    }
    uint64_t a = 0, b = 0;
};

TEST_F(PlotCardsTest, PressesSelectMoveOpenAndDrawTheSelectedLast) {
    // b, later in the list, overlaps a's lower right and lies above it.
    press(at_card(a, 290, 190));
    EXPECT_EQ(t().pointer.selected_plot, b);
    release(at_card(a, 290, 190));
    press(at_card(a, 20, 20));
    EXPECT_EQ(t().pointer.selected_plot, a);
    EXPECT_EQ(t().pointer.plot_drag.mode, 0) << "a press starts a move";
    release(at_card(a, 20, 20));
    EXPECT_EQ(t().pointer.plot_drag.mode, datatable::kNoPlotDrag);
    // Selected, a is drawn last: the same overlap is a's now.
    press(at_card(a, 290, 190));
    EXPECT_EQ(t().pointer.selected_plot, a) << "the selected card lies on top";
    release(at_card(a, 290, 190));
    // Dragging the card by its body moves it with the pointer.
    const datatable::EmbeddedPlot before = *t().plots.find(a);
    const ui::Point from = at_card(a, 30, 30);
    press(from);
    move_to({from.x + 100, from.y + 60});
    release({from.x + 100, from.y + 60});
    const datatable::PlotOrigin moved = datatable::plot_origin(t(), *t().plots.find(a));
    const datatable::PlotOrigin was = datatable::plot_origin(t(), before);
    EXPECT_FLOAT_EQ(moved.x, was.x + 100);
    EXPECT_FLOAT_EQ(moved.y, was.y + 60);
    // Eight accent handles on the selected card only.
    for (const std::string& h : datatable::render::plot_handle_ids(a)) EXPECT_TRUE(win().bounds(h)) << h;
    EXPECT_FALSE(win().bounds(datatable::render::plot_handle_ids(b)[0]));
    EXPECT_EQ(win().style(card(a))->border_widths.top, 2);

    // A double press asks to open the plot and starts no drag.
    const ui::Point p = at_card(a, 40, 150);
    press(p);
    release(p);
    win().dispatch_mouse_down(ui::MouseDownEvent{p, ui::MouseButton::Left, {}, 2});
    EXPECT_EQ(t().pointer.plot_drag.mode, datatable::kNoPlotDrag);
    draw();
    EXPECT_FALSE(t().plots.open_request) << "the window took the request";
    EXPECT_TRUE(state().side_panels.plot_editor.open);
}

TEST_F(PlotCardsTest, WithAnExportMenuOpenAPressOnAnotherCardOnlyClosesIt) {
    click(datatable::render::plot_export_id(a));
    ASSERT_EQ(t().pointer.plot_export_menu, a);
    EXPECT_TRUE(win().bounds(datatable::render::plot_export_menu_id(a)));
    press(at_card(b, 250, 180));
    EXPECT_FALSE(t().pointer.plot_export_menu);
    EXPECT_NE(t().pointer.selected_plot, b);
    EXPECT_EQ(t().pointer.plot_drag.mode, datatable::kNoPlotDrag);
    release(at_card(b, 250, 180));
    // Choosing an item leaves the export request and closes the menu.
    click(datatable::render::plot_export_id(a));
    sheet().update(app, [](DataTable&, ui::Context<DataTable>&) {});
    const std::string item = datatable::render::plot_export_item_id(a, "Export as PNG");
    win().dispatch_mouse_down(ui::MouseDownEvent{centre(item), ui::MouseButton::Left, {}, 1});
    EXPECT_FALSE(t().pointer.plot_export_menu);
}

TEST_F(PlotCardsTest, HandlesResizeAndNarrowCardsHaveZeroWideEdges) {
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        s.pointer.selected_plot = a;
        s.plots.find(a)->width = 16;
    });
    draw();
    const auto ids = datatable::render::plot_handle_ids(a);
    EXPECT_EQ(bounds(ids[4]).size.width, 0) << "-h-n";
    EXPECT_EQ(bounds(ids[5]).size.width, 0) << "-h-s";
    EXPECT_EQ(bounds(ids[0]).size.width, 8) << "corners stay";
    EXPECT_EQ(win().style(ids[0])->cursor, ui::Cursor::ResizeUpLeftDownRight);
    EXPECT_EQ(win().style(ids[1])->cursor, ui::Cursor::ResizeUpRightDownLeft);
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) { s.plots.find(a)->width = 300; });
    draw();
    // The bottom-right handle dragged by (40, 30).
    const ui::Point h = centre(ids[3]);
    press(h);
    EXPECT_EQ(t().pointer.plot_drag.mode, 7);
    move_to({h.x + 40, h.y + 30});
    EXPECT_EQ(t().plots.find(a)->width, 340);
    EXPECT_EQ(t().plots.find(a)->height, 230);
    release({h.x + 40, h.y + 30});
    draw();
    EXPECT_FALSE(t().pointer.plot_resized) << "the frame rendered the plot at its new size";
}

TEST_F(PlotCardsTest, AFrozenColumnsCardKeepsItsXAndLeavingClearsItsHover) {
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        s.view.frozen_cols = 3;
        s.plots.find(b)->anchor_col = 5;
    });
    draw();
    const float ax = bounds(card(a)).origin.x, bx = bounds(card(b)).origin.x;
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) { s.view.scroll_offset[0] = 50; });
    draw();
    EXPECT_EQ(bounds(card(a)).origin.x, ax);
    EXPECT_EQ(bounds(card(b)).origin.x, bx - 50);

    win().simulate_mouse_move(at_card(a, 20, 20));
    draw();
    ASSERT_TRUE(t().pointer.plot_hover.count(a));
    EXPECT_EQ(t().pointer.plot_hover.at(a), 7u);
    win().simulate_mouse_move(at_card(a, 70, 15));
    draw();
    EXPECT_EQ(t().pointer.plot_hover.at(a), std::nullopt);
    const ui::Bounds c = bounds(card(a));
    win().simulate_mouse_move({c.origin.x + c.size.width + 400, c.origin.y + c.size.height + 300});
    draw();
    EXPECT_FALSE(t().pointer.plot_hover.count(a)) << "leaving the card clears its hover region";
}

TEST_F(PlotCardsTest, ACardLiesOnItsCellAndADragLandsItOnTheCellUnderThePointer) {
    const auto cell_id = [](uint64_t row, uint64_t col) { return "e" + std::to_string((row << 32) | col); };
    // The default row height, and a taller one that makes the header row
    // taller with it.
    for (const float row_height : {20.0f, 30.0f}) {
        SCOPED_TRACE(row_height);
        sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) {
            s.view.row_height = row_height;
            s.rebuild_row_offsets();
            datatable::EmbeddedPlot& p = *s.plots.find(a);
            p.anchor_row = 2;
            p.anchor_col = 2;
            p.offset_x = p.offset_y = 0;
            s.pointer.selected_plot.reset();
        });
        draw();
        draw();
        const ui::Bounds c3 = bounds(cell_id(2, 2));
        EXPECT_EQ(bounds(card(a)).origin, c3.origin) << "the card on C3";

        // Pressed 5 px inside its top-left corner and let go 5 px inside
        // F8's: the card's corner is on F8's.
        const ui::Point from = at_card(a, 5, 5);
        const ui::Bounds f8 = bounds(cell_id(7, 5));
        const ui::Point to{f8.origin.x + 5, f8.origin.y + 5};
        press(from);
        move_to({(from.x + to.x) / 2, (from.y + to.y) / 2});
        move_to(to);
        release(to);
        const datatable::EmbeddedPlot& moved = *t().plots.find(a);
        EXPECT_EQ(moved.anchor_row, 7u);
        EXPECT_EQ(moved.anchor_col, 5u);
        EXPECT_FLOAT_EQ(moved.offset_x, 0);
        EXPECT_FLOAT_EQ(moved.offset_y, 0);
        draw();
        EXPECT_EQ(bounds(card(a)).origin, bounds(cell_id(7, 5)).origin) << "the card on F8";
    }
}

TEST_F(PlotCardsTest, WithFrozenRowsCardsLieOnTheirCellsAndABandCardStaysPut) {
    // The band's cells ("efs") and the body's ("e").
    const auto cell_id = [](uint64_t row, uint64_t col) {
        return (row < 2 ? "efs" : "e") + std::to_string((row << 32) | col);
    };
    sheet().update(app, [&](DataTable& s, ui::Context<DataTable>&) {
        s.set_freeze(2, 0);
        for (auto [id, row] : {std::pair{a, uint64_t{1}}, std::pair{b, uint64_t{6}}}) {
            datatable::EmbeddedPlot& p = *s.plots.find(id);
            p.anchor_row = row;
            p.anchor_col = 2;
            p.offset_x = p.offset_y = 0;
            p.width = 60;
            p.height = 40;
        }
    });
    draw();
    draw();
    EXPECT_EQ(bounds(card(a)).origin, bounds(cell_id(1, 2)).origin) << "a on C2, in the band";
    EXPECT_EQ(bounds(card(b)).origin, bounds(cell_id(6, 2)).origin) << "b on C7, below the band's line";

    // The wheel scrolls the body by three rows; the band and its card stay.
    const ui::Point band_card = bounds(card(a)).origin;
    win().dispatch_scroll_wheel({centre(cell_id(9, 4)), {0, -3 * t().view.row_height}, true, {}});
    draw();
    draw();
    ASSERT_GT(t().row_list().scroll_offset(), 0);
    EXPECT_EQ(bounds(card(a)).origin, band_card);
    EXPECT_EQ(bounds(card(b)).origin, bounds(cell_id(6, 2)).origin) << "b scrolled with its cell";

    // Dragged 5 px inside E12's corner from 5 px inside its own: b lands on
    // E12 with no offset (the band's line is not carried into the anchor).
    const ui::Point from = at_card(b, 5, 5);
    const ui::Bounds e12 = bounds(cell_id(11, 4));
    const ui::Point to{e12.origin.x + 5, e12.origin.y + 5};
    press(from);
    move_to(to);
    release(to);
    const datatable::EmbeddedPlot& moved = *t().plots.find(b);
    EXPECT_EQ(moved.anchor_row, 11u);
    EXPECT_EQ(moved.anchor_col, 4u);
    EXPECT_FLOAT_EQ(moved.offset_y, 0);
    draw();
    EXPECT_EQ(bounds(card(b)).origin, bounds(cell_id(11, 4)).origin);
}

}  // namespace
}  // namespace vantorix::testing

#include "src/tests/project_fixture.h"

namespace vantorix::testing {
namespace {

class PlotProjectTest : public ProjectFixture {};

TEST_F(PlotProjectTest, PlotsAreSavedAndOpenAgainWithTheirIds) {
    type_into(0, 0, 1, 1, "1");
    type_into(0, 0, 2, 1, "2");
    type_into(0, 0, 1, 2, "5");
    type_into(0, 0, 2, 2, "7");
    sheet_at(0, 0).update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.view.selection_anchor = datatable::Cell{1, 1};
        t.view.cursor = datatable::Cell{2, 2};
    });
    act([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    const datatable::EmbeddedPlot saved = sheet_at(0, 0).read().plots.list.at(0);
    desktop.answers.push_back(std::vector<std::string>{file("plots.vantor").string()});
    win().dispatch_action(ui::Action(zorbel::SaveAs));
    settle();
    ASSERT_TRUE(std::filesystem::exists(file("plots.vantor")));
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_project(cx); });
    ASSERT_TRUE(sheet_at(0, 0).read().plots.list.empty());
    act([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_project_at_path(file("plots.vantor"), std::nullopt, cx); });
    ASSERT_EQ(sheet_at(0, 0).read().plots.list.size(), 1u) << (messages().empty() ? "" : messages().front());
    const datatable::EmbeddedPlot& loaded = sheet_at(0, 0).read().plots.list[0];
    EXPECT_EQ(loaded.id, saved.id);
    EXPECT_EQ(loaded.source, saved.source);
    EXPECT_EQ(loaded.anchor_row, saved.anchor_row);
    EXPECT_EQ(loaded.width, 600);
    EXPECT_TRUE(sheet_at(0, 0).read().plots.render_cache.at(loaded.id).svg);
    EXPECT_GT(datatable::next_plot_id(), loaded.id);
}

}  // namespace
}  // namespace vantorix::testing
