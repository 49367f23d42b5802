// The plot editor panel in an offscreen window: its width while it slides,
// the Builder and Source tabs, the MARKS catalogue and what its cards add,
// the layer cards with their buttons, rows and chips, the field controls,
// the pickers, and the builder fields kept in step with the builder.
#include <gtest/gtest.h>

#include <algorithm>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "datatable/render/plot_cards.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "plotdsl/parse/plot_fields.h"
#include "src/bars/color_or_range_input.h"
#include "src/core/palette.h"
#include "src/plots/mark_catalogue.h"
#include "src/plots/render_plot_fields.h"
#include "src/plots/render_plot_form_editor.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

// The panel over a points plot inserted from B2:C10.
class PlotPanelTest : public WindowFixture {
protected:
    // The base fixture goes first, since app and the sheet come from it. The key bindings are
    // needed before a test sends keystrokes such as enter or cmd-end to an input. Inserting the
    // chart takes the selection made here as its data.
    void SetUp() override {
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
        widgets::register_code_input_bindings(app);
        widgets::register_select_bindings(app);
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            // Indices count from 0, so rows 1 to 9 are sheet rows 2 to 10, and columns 1 and 2 are
            // B and C. The second column holds the square of the first.
            for (uint64_t r = 1; r <= 9; ++r) {
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r)));
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, std::to_string(r * r)));
            }
            // The anchor and cursor are opposite corners and both belong to the selection.
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{9, 2};
        });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
        // Lets the panel finish sliding in, so that tests start from its final width and
        // positions.
        settle_slides();
    }
    SheetHandle sheet() { return *state().workspace.panes[0].tabs[0].sheet(); }
    const PlotEditor& editor() { return state().plot_editor; }
    // Throws when the sheet has no plot. Returns a copy, so a text taken before an edit can be
    // compared with the one after it.
    std::string plot_source() { return sheet().read().plots.list.at(0).source; }
    // The builder of `text`, committed, its fields made anew.
    void load(const std::string& text) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.plot_editor.builder = plotdsl::PlotState::from_toml(text);
            // Inputs and pickers are kept by layer and field name, so those of the previous
            // builder would otherwise be found again under the same addresses. Dropping them makes
            // the next draw build new ones from the new values.
            a.plot_editor.drop_builder_inputs();
            a.plot_editor.builder_selects.clear();
            a.plot_editor.region_select.reset();
            a.plot_editor.projection_select.reset();
            // Writes the builder's text to the plot without adding an undo step; tests that call
            // load() count their steps from an empty ring.
            a.regenerate_source_from_builder(cx);
            cx.notify();
        });
        // The new inputs exist only after a draw, so field_text() and the clicks that follow
        // depend on it.
        draw();
    }
    // Lists the top-level layers only. In a figure the marks live in the subplots and do not
    // appear here.
    std::vector<std::string> marks() {
        std::vector<std::string> out;
        for (const plotdsl::LayerState& l : editor().builder.layers) out.push_back(l.mark);
        return out;
    }
    // The text of a builder field's input, by address.
    std::string field_text(uint64_t layer, const std::string& key) {
        auto it = editor().builder_input_states.find(FieldAddress{layer, key});
        if (it == editor().builder_input_states.end()) return "<no input>";
        // The map holds weak handles, so an entry can outlive its input. The bracketed results
        // tell an address without an entry from one whose input is gone, and neither can be
        // mistaken for an empty field.
        auto input = it->second.upgrade();
        return input ? input->read().text() : "<released>";
    }
    std::string text(const std::string& id) { return win().text(id).value_or("<none>"); }
    // Tells whether the last frame drew an element with this id. It says nothing about changes
    // made since then, so draw first.
    bool shown(const std::string& id) { return win().bounds(id).has_value(); }
    // Scrolls the builder until the element's top is near the area's top.
    bool reveal(const std::string& id) {
        ui::ScrollHandle h = editor().builder_scroll;
        h.set_offset({0, 0});
        draw();
        // Steps down from the top, 120 px at a time for at most 80 steps, or 9600 px. Drawing
        // after each step is what refreshes the bounds that shown() looks up.
        for (int k = 0; k < 80 && !shown(id); ++k) {
            h.scroll_by({0, 120});
            draw();
        }
        if (!shown(id)) return false;
        // Leaves the element 8 px below the top of the area: with the area at 300 and the element
        // at 500, it scrolls 192 more and the element ends at 308. A click then does not land on a
        // half-hidden row.
        h.scroll_by({0, bounds(id).origin.y - bounds("plot-builder-scroll").origin.y - 8});
        draw();
        return shown(id);
    }
};

TEST_F(PlotPanelTest, ThePanelIsItsWidthTimesItsProgress) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Open, halfway through its slide, with a full width of 400: 400 * 0.5 = 200 px are shown.
        a.side_panels.plot_editor = SlidePanel{true, 0.5f, 400};
        cx.notify();
    });
    draw();
    EXPECT_EQ(bounds("plot-editor-panel").size.width, 200);
}

TEST_F(PlotPanelTest, TheTabsSwitchBetweenTheBuilderAndTheSourceWithItsIcons) {
    EXPECT_TRUE(shown("plot-builder-scroll"));
    EXPECT_TRUE(shown("marks-heading"));
    EXPECT_FALSE(shown("plot-source-input"));
    // The weight marks the active tab, and the panel opens on the Builder.
    EXPECT_EQ(win().text_style("plot-tab-builder")->font_weight, 600);
    click("plot-tab-source");
    EXPECT_EQ(editor().plot_editor_mode, 1);
    EXPECT_TRUE(shown("plot-source-input"));
    EXPECT_FALSE(shown("plot-builder-scroll"));
    EXPECT_FALSE(shown("plot-source-error-icon"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Both messages are put straight into the editor's state, so their display is tested
        // without a plot that really fails to build.
        a.plot_editor.render_error = "build failed";
        a.plot_editor.parse_note = "unknown key \"colr\"";
        cx.notify();
    });
    draw();
    // Source mode: the two icons side by side, no text rows.
    const ui::Bounds error_icon = bounds("plot-source-error-icon");
    const ui::Bounds warning_icon = bounds("plot-source-warning-icon");
    EXPECT_EQ(error_icon.size.width, 12);
    EXPECT_EQ(error_icon.origin.y, warning_icon.origin.y);
    EXPECT_LT(error_icon.origin.x, warning_icon.origin.x);
    EXPECT_FALSE(shown("plot-error"));
    EXPECT_FALSE(shown("plot-warnings"));
    click("plot-tab-builder");
    EXPECT_EQ(editor().plot_editor_mode, 0);
    // The same two messages become text rows in the Builder, with the warnings above the error.
    EXPECT_LT(bounds("plot-warnings").origin.y, bounds("plot-error").origin.y);
    EXPECT_EQ(text("plot-error"), "build failed");
}

TEST_F(PlotPanelTest, TheMarksNoteNamesThePanelThatReceivesMarks) {
    EXPECT_FALSE(shown("marks-note"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Two subplots turn the plot into a figure. No panel is active yet, so the note asks for
        // one; after the click on header 0 it counts from 1 and says "Panel 1".
        a.plot_editor.builder.subplots.resize(2);
        cx.notify();
    });
    draw();
    EXPECT_EQ(text("marks-note"), "Select a panel above to add marks");
    ASSERT_TRUE(reveal("subplot-header-0"));
    click("subplot-header-0");
    EXPECT_EQ(text("marks-note"), "Adding marks to Panel 1");
}

TEST_F(PlotPanelTest, TheCatalogueListsItsCardsWithPictures) {
    size_t cards = 0;
    for (const MarkGroup& g : mark_catalogue()) cards += g.items.size();
    EXPECT_EQ(mark_catalogue().size(), 15u);
    EXPECT_EQ(cards, 52u);
    // Every card has its picture frame, at the card's size, whether or not
    // a picture could be made for its kind.
    for (const MarkGroup& g : mark_catalogue())
        for (const MarkItem& item : g.items) {
            const std::optional<ui::Bounds> frame = win().bounds("mark-thumb-" + std::string(item.key));
            ASSERT_TRUE(frame) << item.key;
            EXPECT_NEAR(frame->size.width, 73.92f, 0.01f) << item.key;
            EXPECT_NEAR(frame->size.height, 44.8f, 0.01f) << item.key;
        }
    // More than one element of the frame has this id, which the frame reports rather than refuses.
    // A lookup by "mark-picker-bars" therefore does not say which card it means.
    const std::vector<std::string>& dup = win().frame().duplicate_ids;
    EXPECT_NE(std::find(dup.begin(), dup.end(), "mark-picker-bars"), dup.end());
    // An empty description is allowed; the card still has its name. Aliases such as donut and
    // joyplot have descriptions of their own, though joyplot has no card.
    EXPECT_EQ(mark_description("survival"), "");
    EXPECT_EQ(text("mark-picker-survival"), "Survival");
    EXPECT_EQ(mark_description("donut"), mark_description("doughnut"));
    EXPECT_EQ(mark_description("joyplot"), "Per-category histograms stacked as ridges");
    EXPECT_FALSE(shown("mark-picker-joyplot"));
    EXPECT_FALSE(shown("mark-picker-bar"));
    EXPECT_EQ(mark_display_name("stacked_bars"), "Stacked Bar");
    // A mark without a display name is shown by its key.
    EXPECT_EQ(mark_display_name("geo_region"), "geo_region");
}

TEST_F(PlotPanelTest, AMarkCardAddsItsLayerAndTheScaleLayers) {
    // Loads start, adds the marks in order and compares the whole layer list with want, so the
    // places of the scale layers are checked as well as their presence.
    struct Case {
        const char* start;
        std::vector<std::string> add;
        std::optional<size_t> active;
        std::vector<std::string> want;
    };
    // A data mark is followed by whichever axis scales are still missing. A second mark adds no
    // more of them, a scale added by hand brings nothing with it, and an existing scale_x leaves
    // only scale_y to add.
    const Case cases[] = {
        {"", {"bars"}, {}, {"bars", "scale_x", "scale_y"}},
        {"", {"bars", "line"}, {}, {"bars", "scale_x", "scale_y", "line"}},
        {"", {"scale_y"}, {}, {"scale_y"}},
        {"", {"scale_x", "points"}, {}, {"scale_x", "points", "scale_y"}},
    };
    for (const Case& c : cases) {
        load(c.start);
        for (const std::string& m : c.add)
            with([&](VantorApp& a, ui::Context<VantorApp>& cx) { add_mark_layer(a, m, cx); });
        EXPECT_EQ(marks(), c.want) << c.add.back();
        // Scales that come along with a mark start collapsed. The case that adds scale_y itself is
        // left out, since that card was asked for.
        for (const plotdsl::LayerState& l : editor().builder.layers)
            if (l.mark == "scale_y" && c.add.front() != "scale_y") EXPECT_FALSE(l.expanded);
    }
    load("");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { add_mark_layer(a, "scale_y", cx); });
    // A scale card starts with its type as its single parameter, so its type buttons have a value
    // to show.
    EXPECT_EQ(editor().builder.layers.at(0).params, (std::vector<plotdsl::PlotMapping>{{"type", "continuous"}}));

    // Map marks: ("world", "auto") once.
    load("");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { add_mark_layer(a, "geo_points", cx); });
    EXPECT_EQ(editor().builder.coord_geo, (plotdsl::GeoState{"world", "auto"}));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // A region and projection already chosen must survive another map mark; the default
        // applies only while there is none.
        a.plot_editor.builder.coord_geo = plotdsl::GeoState{"continent:europe", "mercator"};
        add_mark_layer(a, "geo_points", cx);
    });
    EXPECT_EQ(editor().builder.coord_geo, (plotdsl::GeoState{"continent:europe", "mercator"}));

    // A figure: the active panel, else panel 0; none for a panel that is gone.
    load("");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // With no active panel the mark goes to panel 0, and that panel becomes the active one.
        a.plot_editor.builder.subplots.resize(2);
        add_mark_layer(a, "points", cx);
    });
    EXPECT_EQ(editor().active_subplot, 0u);
    EXPECT_EQ(editor().builder.subplots[0].layers.size(), 1u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The mark goes to the second panel, and the figure's top-level layers stay empty, where
        // the panels would not show it.
        a.plot_editor.active_subplot = 1;
        add_mark_layer(a, "points", cx);
    });
    EXPECT_EQ(editor().builder.subplots[1].layers.size(), 1u);
    EXPECT_EQ(editor().builder.subplots[1].layers[0].mark, "points");
    EXPECT_TRUE(editor().builder.layers.empty());
    const size_t undo = editor().undo_ring.size();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // There is no panel 5, so no layer is added: the two panels still hold one each, 1 + 1 =
        // 2. The active index is left as it was, and the call still records an undo step.
        a.plot_editor.active_subplot = 5;
        add_mark_layer(a, "points", cx);
    });
    EXPECT_EQ(editor().builder.subplots[0].layers.size() + editor().builder.subplots[1].layers.size(), 2u);
    EXPECT_EQ(editor().active_subplot, 5u);
    EXPECT_EQ(editor().undo_ring.size(), undo + 1);
}

TEST_F(PlotPanelTest, ClickingALineCardAddsALineCardAndRedrawsThePlot) {
    const std::string before = plot_source();
    const uint64_t refresh = sheet().read().plots.refresh_count;
    (void)refresh;
    click("mark-picker-line");
    const std::vector<std::string> now = marks();
    // The layer's place is searched for, not assumed. If it is missing, the index equals the size,
    // which the next check catches before the index is used in an id.
    const size_t line = std::find(now.begin(), now.end(), "line") - now.begin();
    ASSERT_LT(line, now.size());
    EXPECT_NE(plot_source(), before);
    EXPECT_NE(plot_source().find("mark = \"line\""), std::string::npos);
    ASSERT_TRUE(reveal("layer-name-" + std::to_string(line)));
    EXPECT_EQ(text("layer-name-" + std::to_string(line)), "Line");
    EXPECT_EQ(editor().undo_ring.size(), 1u);
}

TEST_F(PlotPanelTest, AFocusedFieldKeepsItsTextWhenTheBuilderChanges) {
    ASSERT_EQ(marks().at(0), "points");
    const std::string x = field_text(0, "aes.x"), y = field_text(0, "aes.y");
    ASSERT_FALSE(x.empty());
    ASSERT_TRUE(reveal("bldr-cr-0-aes-y-text"));
    // Gives the y field the keyboard before the builder changes underneath it.
    click("bldr-cr-0-aes-y-text");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // Both mappings get new values, so x shows that the reload really ran while y shows that
        // the focused input was passed over.
        for (plotdsl::PlotMapping& m : a.plot_editor.builder.layers[0].aes) m.value = m.key == "x" ? "D2:D10" : "E2:E10";
        // Asks the next draw to copy the builder's values into the existing inputs. The draw
        // clears it again, so the copy happens once.
        a.plot_editor.form_reload = true;
        cx.notify();
    });
    draw();
    EXPECT_EQ(field_text(0, "aes.x"), "D2:D10");
    EXPECT_EQ(field_text(0, "aes.y"), y);  // the user's field is left alone
    EXPECT_FALSE(editor().form_reload);
}

TEST_F(PlotPanelTest, BuilderTextInTheSourceEditorIsNotReadBack) {
    const std::vector<std::string> before = marks();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The next draw moves this text into the source input. That changes the input as typing
        // would, and reading it back would replace the points layer with a line.
        a.plot_editor.pending_builder_source = "[[layer]]\nmark = \"line\"\n";
        cx.notify();
    });
    draw();
    EXPECT_EQ(editor().source_input->read().text(), "[[layer]]\nmark = \"line\"\n");
    EXPECT_EQ(marks(), before);
    // The flag must be down again after the draw, so that it covers the builder's own text and not
    // what the user types later.
    EXPECT_FALSE(editor().suppress_source_event);
}

TEST_F(PlotPanelTest, AMovedLayersFieldsShowItsOwnValues) {
    load("[[layer]]\nmark = \"points\"\nx = \"A2:A5\"\ny = \"B2:B5\"\n\n"
         "[[layer]]\nmark = \"points\"\nx = \"C2:C5\"\ny = \"D2:D5\"\n");
    ASSERT_EQ(marks().at(0), "points");
    ASSERT_EQ(marks().at(1), "points");
    EXPECT_EQ(field_text(0, "aes.x"), "A2:A5");
    EXPECT_EQ(field_text(1, "aes.x"), "C2:C5");
    // The second layer with the same mark gets a superscript 2.
    EXPECT_EQ(text("layer-suffix-1"), " \u00b2");
    ASSERT_TRUE(reveal("layer-header-0"));
    // Inputs are addressed by layer index, and the two layers have just traded indices. Each
    // address must now show the values of the layer that moved into it.
    click("layer-down-0");
    EXPECT_EQ(field_text(0, "aes.x"), "C2:C5");
    EXPECT_EQ(field_text(1, "aes.x"), "A2:A5");
    // Enter in the moved field writes nothing into the other layer.
    ASSERT_TRUE(reveal("bldr-cr-0-aes-x-text"));
    click("bldr-cr-0-aes-x-text");
    // Enter commits the text of the focused input. An input still holding "A2:A5" at address 0
    // would overwrite the other layer's x here.
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), "C2:C5");
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 1, "aes.x"), "A2:A5");
    ASSERT_TRUE(reveal("layer-header-1"));
    click("layer-up-1");
    EXPECT_EQ(field_text(0, "aes.x"), "A2:A5");
    ASSERT_TRUE(reveal("layer-header-0"));
    // The up button had restored the first order, so this deletes the A2:A5 layer, and the C2:C5
    // one moves to index 0.
    click("layer-del-0");
    EXPECT_EQ(field_text(0, "aes.x"), "C2:C5");
    EXPECT_EQ(editor().undo_ring.size(), 1u);  // only the delete
}

TEST_F(PlotPanelTest, LayerCardsShowTheirButtonsRowsChipsAndPills) {
    // Layers 0 to 2 are points, 3 bars, 4 bump, 5 line and 6 geom_bars; the numbers in the ids
    // below refer to these. The scale table at the end becomes a scale_x layer whose index is
    // looked up.
    load("[[layer]]\nmark = \"points\"\n\n[[layer]]\nmark = \"points\"\n\n[[layer]]\nmark = \"points\"\n\n"
         "[[layer]]\nmark = \"bars\"\n\n[[layer]]\nmark = \"bump\"\npalette = \"region\"\n\n"
         "[[layer]]\nmark = \"line\"\n\n[[layer]]\nmark = \"geom_bars\"\n\n"
         "[scale.x]\ntype = \"continuous\"\nlabels_format = \"percent\"\n");
    const std::vector<std::string> m = marks();
    const size_t sx = std::find(m.begin(), m.end(), "scale_x") - m.begin();
    ASSERT_LT(sx, m.size());
    const std::string s = std::to_string(sx);
    ASSERT_TRUE(reveal("layer-header-" + s));
    EXPECT_EQ(text("layer-name-" + s), "Scale X");
    // An axis-scale card can be hidden but has no buttons to move or delete it.
    EXPECT_FALSE(shown("layer-up-" + s));
    EXPECT_FALSE(shown("layer-del-" + s));
    EXPECT_TRUE(shown("layer-vis-" + s));
    // Read from the text, the axis-scale cards start collapsed.
    if (!editor().builder.layers[sx].expanded) click("layer-collapse-" + s);
    EXPECT_TRUE(shown("btn-group-" + s + "-params.type"));
    EXPECT_TRUE(shown("bldr-cr-" + s + "-params-min"));
    // The label format is chosen from a row of buttons, so it must not appear a second time as a
    // text field among the other parameters.
    ASSERT_TRUE(reveal("scale-fmt-" + s + "-percent"));
    EXPECT_TRUE(shown("bldr-cr-" + s + "-params-labels_rotation"));
    EXPECT_FALSE(shown("bldr-cr-" + s + "-params-labels_format"));
    EXPECT_FALSE(shown("header-pill-" + s));
    EXPECT_TRUE(shown("scale-fmt-" + s + "-"));
    ASSERT_TRUE(win().style("scale-fmt-" + s + "-percent"));
    // The chosen format's button carries the theme's accent colour.
    EXPECT_EQ(hex(win().style("scale-fmt-" + s + "-percent")->background.value_or(ui::Hsla{})),
              hex(palette_of(app).theme.accent));
    click("scale-fmt-" + s + "-comma");
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, sx, "params.labels_format"), "comma");
    // The id that ends in a dash belongs to the button for no format, whose value is the empty
    // text.
    click("scale-fmt-" + s + "-");
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, sx, "params.labels_format"), "");

    // Occurrence suffixes and the dimmed first up button.
    ASSERT_TRUE(reveal("layer-header-0"));
    EXPECT_FALSE(shown("layer-suffix-0"));
    // The first layer cannot go further up. The click must change nothing, which the comparison of
    // the whole mark list below confirms.
    click("layer-up-0");
    ASSERT_TRUE(reveal("layer-header-2"));
    EXPECT_EQ(text("layer-suffix-2"), " \u00b3");
    EXPECT_EQ(marks(), m);
    // Superscript digits reach up to the fourth occurrence; the fifth gets a superscript n. The
    // function takes a zero-based index, so 3 means the fourth layer.
    std::vector<plotdsl::LayerState> five(5);
    for (auto& l : five) l.mark = "line";
    EXPECT_EQ(occurrence_suffix(five, 3), " \u2074");
    EXPECT_EQ(occurrence_suffix(five, 4), " \u207f");

    // Header pills: bars and geom_bars, not line.
    ASSERT_TRUE(reveal("header-pill-3"));
    EXPECT_EQ(text("header-pill-3"), "No header");
    EXPECT_TRUE(reveal("header-pill-6"));
    EXPECT_TRUE(reveal("layer-header-5"));
    // Finding nothing takes a scan through the list, so the builder is left scrolled far down and
    // the bars card has to be revealed again. The line card itself was found just before, so only
    // its pill is absent.
    EXPECT_FALSE(reveal("header-pill-5"));
    ASSERT_TRUE(reveal("header-pill-3"));
    click("header-pill-3");
    EXPECT_TRUE(editor().builder.layers[3].header);
    EXPECT_EQ(text("header-pill-3"), "Skip header row");

    // The bump palette as two column rows.
    EXPECT_EQ(field_text(4, "params.palette.cat"), "region");
    // The palette names a single column, which fills the category row and leaves the colour row
    // empty. The two rows replace the plain palette field, so that address has no input.
    EXPECT_EQ(field_text(4, "params.palette.color"), "");
    EXPECT_FALSE(editor().builder_inputs.count(FieldAddress{4, "params.palette"}));

    // stroke_width right after the stroke row of a mark with a stroke aesthetic.
    ASSERT_TRUE(reveal("bldr-cr-5-aes-stroke"));
    const ui::Bounds stroke = bounds("bldr-cr-5-aes-stroke");
    // Rows are compared by their top edges: stroke, then its width, then alpha. Parameters
    // normally have their own place, so this one is checked between two aesthetics.
    const ui::Bounds width = bounds("bldr-cr-5-params-stroke_width");
    EXPECT_GT(width.origin.y, stroke.origin.y);
    EXPECT_LT(width.origin.y, bounds("bldr-cr-5-aes-alpha").origin.y);
    EXPECT_FALSE(shown("bldr-cr-5-params-stroke_width-pick"));

    // Hiding and collapsing.
    ASSERT_TRUE(reveal("layer-header-5"));
    click("layer-vis-5");
    EXPECT_FALSE(editor().builder.layers[5].visible);
    // Taken after the layer is hidden, so the comparison below concerns collapsing alone: it
    // changes the card and not the plot's text.
    const std::string source = plot_source();
    click("layer-collapse-5");
    EXPECT_FALSE(editor().builder.layers[5].expanded);
    EXPECT_FALSE(shown("bldr-cr-5-aes-stroke"));
    EXPECT_EQ(plot_source(), source);
    // Header, format, visibility and collapse clicks all went by without an undo step.
    EXPECT_TRUE(editor().undo_ring.empty());
}

// The field's name decides, and the prefix may matter: "se" and "params.se" are both switches, but
// legend is a dropdown under params and plain text under appearance. Case counts too, so
// "params.Method" is text. A text field reports no choices.
TEST(PlotFieldControls, TheFieldNameChoosesTheControl) {
    const struct {
        const char* key;
        FieldControl control;
        size_t choices;
    } cases[] = {
        {"params.se", FieldControl::Switch, 2},         {"se", FieldControl::Switch, 2},
        {"aes.method", FieldControl::Buttons, 2},       {"params.type", FieldControl::Buttons, 4},
        {"params.shape", FieldControl::Dropdown, 11},   {"params.legend", FieldControl::Dropdown, 6},
        {"appearance.legend", FieldControl::Text, 0},   {"params.stroke_width", FieldControl::Text, 0},
        {"params.fill", FieldControl::Text, 0},         {"params.Method", FieldControl::Text, 0},
    };
    for (const auto& c : cases) {
        const FieldChoices f = field_choices(c.key);
        EXPECT_EQ(f.control, c.control) << c.key;
        EXPECT_EQ(f.choices.size(), c.choices) << c.key;
    }
}

TEST_F(PlotPanelTest, SwitchesButtonsAndDropdownsWriteTheirChoice) {
    load("[[layer]]\nmark = \"smooth\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n\n[[layer]]\nmark = \"points\"\n");
    // params.se is on by its default; a click writes "false".
    ASSERT_TRUE(reveal("switch-0-params.se"));
    // The layer's text does not mention se, so the switch has to start from the default, and the
    // first click must write its opposite. Toggling from an empty value would write "true"
    // instead.
    click("switch-0-params.se");
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "params.se"), "false");
    click("switch-0-params.se");
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "params.se"), "true");
    ASSERT_TRUE(reveal("btn-0-params.method-loess"));
    click("btn-0-params.method-loess");
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "params.method"), "loess");
    ASSERT_TRUE(reveal("bldr-cr-0-params-fill"));
    // This parameter takes a colour, so it has a swatch but no button for picking a range.
    EXPECT_FALSE(shown("bldr-cr-0-params-fill-pick"));
    EXPECT_TRUE(shown("bldr-cr-0-params-fill-swatch"));

    // The shape dropdown starts at "circle"; choosing "star" rebuilds it.
    const FieldAddress shape{1, "aes.shape"};
    ASSERT_TRUE(editor().builder_selects.count(shape));
    // Held to compare identity later: equality of two handles asks whether they name the same
    // select, not whether their values match.
    const ui::Entity<widgets::SelectState> first = editor().builder_selects.at(shape).state;
    EXPECT_EQ(first.read().selected_value(), "circle");
    draw();
    EXPECT_TRUE(editor().builder_selects.at(shape).state == first);  // kept while unchanged
    // Index 9 of the shape choices is "star". Choosing it through the select's own state follows
    // the path of a user's choice into the builder.
    first.update(app, [](widgets::SelectState& s, ui::Context<widgets::SelectState>& scx) { s.choose(9, scx); });
    draw();
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 1, "aes.shape"), "star");
    ASSERT_TRUE(editor().builder_selects.count(shape));
    // The select is replaced once its field's value changes, so a handle kept from before must not
    // be used to read the new choice.
    EXPECT_FALSE(editor().builder_selects.at(shape).state == first);
    EXPECT_EQ(editor().builder_selects.at(shape).state.read().selected_value(), "star");
    EXPECT_TRUE(editor().undo_ring.empty());
}

TEST_F(PlotPanelTest, TypingWritesThroughAndEnterRecordsOnlyAChange) {
    // The largest 64-bit number stands where a layer index would, for fields that belong to the
    // plot as a whole, such as its title.
    click("bldr-cr-18446744073709551615-appearance-title-text");
    win().simulate_input("Sal");
    draw();
    EXPECT_EQ(editor().builder.title, "Sal");
    // Typing has already written "Sal" to the builder, so enter finds no difference and records no
    // step.
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_TRUE(editor().undo_ring.empty());
    // Changes the builder behind the input and does not ask for a redraw, so the field keeps
    // "Sal". Enter now finds a difference, writes the field's text and records one step.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.plot_editor.builder.title = "Other"; });
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(editor().undo_ring.size(), 1u);
    EXPECT_EQ(editor().builder.title, "Sal");
}

// A builder change while the Source text does not read replaces that text
// with the builder's: the typed text is an undo step, so Undo brings it
// back, and the replaced text's parse error no longer shows.
TEST_F(PlotPanelTest, ABuilderChangeOverUnreadSourceTextKeepsItForUndo) {
    const std::string before = plot_source();
    click("plot-tab-source");
    click("plot-source-input");
    win().simulate_keystrokes("cmd-end");
    // The doubled equals sign keeps the text from parsing. It still reaches the plot as typed,
    // with the error shown beside it, so an unfinished edit is not lost.
    win().simulate_input("\n[[layer]]\nmark = \"line\"\nalpha = = 0.5\n");
    draw();
    const std::string typed = editor().source_input->read().text();
    ASSERT_NE(typed, before);
    ASSERT_EQ(plot_source(), typed);
    ASSERT_TRUE(plot_error(editor()));
    ASSERT_TRUE(plot_error(editor())->starts_with("parse error"));

    click("plot-tab-builder");
    EXPECT_TRUE(shown("plot-error"));
    ASSERT_TRUE(reveal("layer-header-0"));
    // Any builder change writes the whole text anew. The broken text has to be kept as an undo
    // step before that, because the builder cannot reproduce it.
    click("layer-vis-0");
    EXPECT_NE(plot_source(), typed);
    EXPECT_EQ(editor().source_input->read().text(), plot_source());
    EXPECT_FALSE(plot_error(editor()));
    EXPECT_FALSE(shown("plot-error"));

    win().dispatch_action(ui::Action("zorbel::UndoAction"));
    draw();
    // Undo restores the broken text exactly, to both the editor and the plot, and the parse error
    // comes back with it.
    EXPECT_EQ(editor().source_input->read().text(), typed);
    EXPECT_EQ(plot_source(), typed);
    ASSERT_TRUE(plot_error(editor()));
    EXPECT_TRUE(plot_error(editor())->starts_with("parse error"));
    // The builder keeps the layers it could read.
    ASSERT_FALSE(marks().empty());
    EXPECT_EQ(marks().at(0), "points");
}

// Edit > Undo and Redo chosen from the menu while the Source has the
// keyboard step the typing, as the keys do: the builder change before it
// stays, and the plot follows the Source text each time.
TEST_F(PlotPanelTest, UndoAndRedoFromTheMenuStepTheSourceTyping) {
    ASSERT_TRUE(reveal("layer-header-0"));
    // Puts one builder step in the ring. Were the menu to undo that instead of the typing, the
    // ring's size would show it.
    click("layer-del-0");
    ASSERT_EQ(editor().undo_ring.size(), 1u);
    const std::string before = plot_source();
    click("plot-tab-source");
    click("plot-source-input");
    win().simulate_keystrokes("cmd-end");
    // A comment line changes the text without changing what the plot reads from it.
    win().simulate_input("# Sales");
    draw();
    const std::string typed = editor().source_input->read().text();
    ASSERT_NE(typed, before);
    ASSERT_EQ(plot_source(), typed);

    // The entries' ids carry the menu's and the item's index: in menu 1, item 0 is Undo and item 1
    // is Redo.
    const auto choose = [&](const std::string& entry) {
        click("titlebar-menu-1");
        click(entry);
        draw();
    };
    choose("menu-item-[1, 0]");
    EXPECT_EQ(editor().source_input->read().text(), before);
    EXPECT_EQ(plot_source(), before);
    EXPECT_EQ(editor().undo_ring.size(), 1u);
    // The sheet's own history must stay untouched as well; undoing there could take back the
    // inserted plot.
    EXPECT_EQ(sheet().read().plots.list.size(), 1u);

    choose("menu-item-[1, 1]");
    EXPECT_EQ(editor().source_input->read().text(), typed);
    EXPECT_EQ(plot_source(), typed);
    EXPECT_EQ(editor().undo_ring.size(), 1u);
}

// Opening a saved plot in the editor (a double press on its card) reads
// its text without writing it back: the project stays as saved.
TEST_F(PlotPanelTest, OpeningAPlotInTheEditorLeavesTheProjectUnchanged) {
    click("plot-editor-close");
    settle_slides();
    ASSERT_FALSE(state().side_panels.plot_editor.open);
    const uint64_t id = sheet().read().plots.list.at(0).id;
    const std::string text = plot_source();
    // Inserting the plot changed the project and the sheet. Both flags are lowered first, so one
    // raised at the end can come only from opening the editor.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.modified = false; });
    const uint64_t refresh = sheet().read().plots.refresh_count;
    // A card's id includes the refresh count, so the id has to be built from the current one.
    const ui::Bounds card = bounds(datatable::render::plot_card_id(id, refresh));
    const ui::Point p{card.origin.x + 40, card.origin.y + 150};
    press(p);
    release(p);
    // The second press carries a click count of 2, which is what makes it a double press; two
    // single presses would not do.
    win().dispatch_mouse_down(ui::MouseDownEvent{p, ui::MouseButton::Left, {}, 2});
    release(p);
    settle_slides();
    ASSERT_TRUE(state().side_panels.plot_editor.open);
    EXPECT_EQ(editor().source_input->read().text(), text);
    EXPECT_EQ(plot_source(), text);
    EXPECT_FALSE(state().project.dirty);
    EXPECT_FALSE(sheet().read().edit.modified);
    EXPECT_FALSE(plot_error(editor()));
}

// The Source editor follows the code font settings while it is open.
TEST_F(PlotPanelTest, TheSourceEditorTakesANewCodeFontWhileOpen) {
    click("plot-tab-source");
    configs::Config c = configs::current_config(app);
    // Added to the current size, so the new one differs from it whatever the configuration holds.
    c.typography.editor_font_size = c.typography.editor_font_size + 7;
    c.theme.mono_font_family = "DejaVu Sans Mono";
    // Read before the configuration is moved from in the next line.
    const float size = c.typography.editor_font_size;
    configs::install_config(app, std::move(c));
    draw();
    const widgets::CodeInputOptions& o = editor().source_input->read().options();
    EXPECT_EQ(o.font_size, size);
    EXPECT_EQ(o.font_family, "DejaVu Sans Mono");
    // One and a half times the size, rounded to whole pixels, halves upwards: 21 gives 31.5 and so
    // 32.
    EXPECT_EQ(editor().source_input->read().line_height(), std::round(size * 1.5f));
}

// Typing in the Source right after a title keystroke: the Source text
// carries the title, and the title's pending commit does not replace what
// was typed.
TEST_F(PlotPanelTest, SourceTypingAfterATitleKeystrokeIsKept) {
    click("bldr-cr-18446744073709551615-appearance-title-text");
    win().simulate_input("Q");
    draw();
    click("plot-tab-source");
    click("plot-source-input");
    win().simulate_keystrokes("cmd-end");
    win().simulate_input("\n# keep me\n");
    draw();
    const std::string typed = editor().source_input->read().text();
    ASSERT_NE(typed.find("# keep me"), std::string::npos);
    // The title reached the builder and the Source text at the keystroke, ahead of its delayed
    // commit. The typing therefore starts from a text that already has it.
    ASSERT_NE(typed.find("title = \"Q\""), std::string::npos);
    // Runs the work still waiting on the title's timer. If the commit wrote the builder's text
    // now, the comment would be gone, since the builder does not hold it.
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    draw();
    EXPECT_EQ(editor().source_input->read().text(), typed);
    EXPECT_EQ(plot_source(), typed);
    EXPECT_EQ(editor().builder.title, "Q");
}

// A colour picked from a field's palette and a step of its arrows are
// edits of the field: they reach the builder, the text and the plot.
TEST_F(PlotPanelTest, PaletteColoursAndStepArrowsWriteTheirField) {
    ASSERT_TRUE(reveal("bldr-cr-0-aes-fill-swatch"));
    click("bldr-cr-0-aes-fill-swatch");
    ASSERT_TRUE(shown("bldr-cr-0-aes-fill-h-12"));
    click("bldr-cr-0-aes-fill-h-12");
    EXPECT_EQ(field_text(0, "aes.fill"), "#00ff00");
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.fill"), "#00ff00");
    EXPECT_NE(plot_source().find("fill = \"#00ff00\""), std::string::npos) << plot_source();

    ASSERT_TRUE(reveal("bldr-cr-0-aes-size-spin-up"));
    click("bldr-cr-0-aes-size-spin-up");
    // The size of a step is left open: the test asks that field, builder and text agree on
    // whatever the arrow produced.
    const std::string stepped = field_text(0, "aes.size");
    ASSERT_FALSE(stepped.empty());
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.size"), stepped);
    // The newline closes the number, so "size = 4" cannot be satisfied by a line that reads "size
    // = 45".
    EXPECT_NE(plot_source().find("size = " + stepped + "\n"), std::string::npos) << plot_source();
    EXPECT_EQ(editor().source_input->read().text(), plot_source());
}

TEST_F(PlotPanelTest, ASwatchFollowsThePlotThemeWithoutANewInput) {
    const FieldAddress fill{0, "aes.fill"};
    ASSERT_TRUE(editor().builder_inputs.count(fill));
    const ui::Entity<ColorOrRangeInput> input = editor().builder_inputs.at(fill).input;
    // A copy, because the same input's options are replaced when the theme changes.
    const std::vector<std::string> light = input.read().options().core_colors;
    ASSERT_EQ(light.size(), 6u);
    EXPECT_EQ(light[0].size(), 9u);  // "#rrggbbaa"
    const BuilderPicker& picker = *editor().plot_theme_select;
    std::string dark;
    // The confirm function takes the label shown in the picker, so the label is looked up from the
    // theme's id.
    for (const auto& [id, name] : picker.options)
        if (id == "vantor_dark") dark = name;
    ASSERT_FALSE(dark.empty());
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { confirm_plot_theme(a, dark, cx); });
    draw();
    // The colours change inside the existing input. A new input would lose the field's cursor and
    // focus.
    EXPECT_TRUE(editor().builder_inputs.at(fill).input == input);
    EXPECT_NE(input.read().options().core_colors, light);
    EXPECT_EQ(editor().builder.theme, "vantor_dark");
    EXPECT_EQ(sheet().read().plots.list.at(0).theme_id, "vantor_dark");
    EXPECT_EQ(editor().undo_ring.size(), 1u);
}

TEST(PlotPickers, OptionsAndLabels) {
    EXPECT_EQ(title_case_words("south_america"), "South America");
    EXPECT_EQ(title_case_words("antarctica"), "Antarctica");
    // Every underscore becomes a space, so a doubled one leaves two spaces and no empty word is
    // dropped.
    EXPECT_EQ(title_case_words("a__b"), "A  B");
    const auto regions = build_region_options();
    ASSERT_GE(regions.size(), 8u);
    EXPECT_EQ(regions[0], (std::pair<std::string, std::string>{"world", "World"}));
    EXPECT_EQ(regions[5], (std::pair<std::string, std::string>{"continent:north_america", "Continent \u00b7 North America"}));
    EXPECT_EQ(regions[8].first.substr(0, 8), "country:");
    const auto projections = projection_options();
    ASSERT_EQ(projections.size(), 4u);
    EXPECT_EQ(projections[2].second, "Mercator");
    const configs::Config config = configs::Config::defaults();
    const auto themes = plot_theme_options(config);
    ASSERT_FALSE(themes.empty());
    // Sorted by the label the user sees, not by the id.
    EXPECT_TRUE(std::is_sorted(themes.begin(), themes.end(), [](const auto& a, const auto& b) { return a.second < b.second; }));
}

TEST_F(PlotPanelTest, ThePickersPreselectAndTheirConfirmsRegenerate) {
    // The configured plot theme for a plot without its own.
    const BuilderPicker& theme = *editor().plot_theme_select;
    const size_t at = *theme.state.read().selected_index();
    EXPECT_EQ(theme.options.at(at).first, configs::current_config(app).plot_theme_id);
    // Without map state there is nothing for a region picker to show, so it is not made.
    EXPECT_FALSE(editor().region_select);

    // Unknown values fall back to World and Auto. Ids are matched with their case, so "Mercator"
    // is not recognised as "mercator" even though it equals that projection's label.
    const struct {
        const char* region;
        const char* projection;
        const char* region_label;
        const char* projection_label;
    } cases[] = {
        {"continent:europe", "albers", "Continent \u00b7 Europe", "Albers"},
        {"nowhere", "Mercator", "World", "Auto"},
    };
    for (const auto& c : cases) {
        load("[[layer]]\nmark = \"geo_points\"\n");
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.plot_editor.builder.coord_geo = plotdsl::GeoState{c.region, c.projection};
            cx.notify();
        });
        draw();
        ASSERT_TRUE(editor().region_select && editor().projection_select);
        EXPECT_EQ(editor().region_select->state.read().selected_value(), c.region_label);
        EXPECT_EQ(editor().projection_select->state.read().selected_value(), c.projection_label);
        EXPECT_TRUE(reveal("plot-region-select"));
    }
    // A region resets the projection; a projection without a region takes the world.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.builder.coord_geo = plotdsl::GeoState{"world", "mercator"};
        // The confirm functions receive the label and look up its id: "Continent · Asia" becomes
        // "continent:asia". The projection set before goes back to "auto".
        confirm_plot_region(a, "Continent \u00b7 Asia", cx);
    });
    draw();
    EXPECT_EQ(editor().builder.coord_geo, (plotdsl::GeoState{"continent:asia", "auto"}));
    EXPECT_EQ(editor().undo_ring.size(), 1u);
    // One confirm has to bring all three together: the builder, the text in the source input and
    // the text stored with the plot.
    EXPECT_EQ(editor().source_input->read().text(), plotdsl::plot_to_toml(editor().builder));
    EXPECT_EQ(plot_source(), plotdsl::plot_to_toml(editor().builder));
    ASSERT_TRUE(editor().region_select);
    EXPECT_EQ(editor().region_select->state.read().selected_value(), "Continent \u00b7 Asia");
    // A label that matches no option is ignored and leaves no undo step.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { confirm_plot_region(a, "Atlantis", cx); });
    EXPECT_EQ(editor().undo_ring.size(), 1u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.builder.coord_geo.reset();
        confirm_plot_projection(a, "Albers", cx);
    });
    EXPECT_EQ(editor().builder.coord_geo, (plotdsl::GeoState{"world", "albers"}));
}

TEST_F(PlotPanelTest, TheMarksDividerResizesTheMarksArea) {
    const float start = editor().marks_height;
    const ui::Point a = centre("marks-resize-handle");
    press(a);
    EXPECT_TRUE(editor().marks_resizing);
    // The marks area lies below the divider, so dragging 50 px up makes it 50 px taller.
    move_to({a.x, a.y - 50});
    EXPECT_EQ(editor().marks_height, start + 50);
    move_to({a.x, 10});
    EXPECT_FLOAT_EQ(editor().marks_height, 480);  // 0.6 of the 800 px window
    // Dragging down stops at 80 px, so the area cannot be closed by its divider.
    move_to({a.x, 795});
    EXPECT_EQ(editor().marks_height, 80);
    release({a.x, 795});
    EXPECT_FALSE(editor().marks_resizing);
    // With a height of 100 the upper bound is 0.6 * 100 = 60, which is under the lower bound of
    // 80.
    EXPECT_FLOAT_EQ(dragged_marks_height(200, 100, 0, 100), 60);  // the upper bound wins where they cross
}

TEST(PlotCommandLine, TheRowShowsThePrefixTheTextAndACaret) {
    const configs::ResolvedTheme theme = configs::default_resolved_theme();
    // With nothing typed the row shows the bare prefix. The theme and the typed text do not affect
    // how the prefix is drawn in front.
    for (const auto& [prefix, typed, want] : {std::tuple{U':', "", ":"}, std::tuple{U'/', "foo", "/foo"}}) {
        ui::AnyElement row = render_command_line_row(prefix, typed, theme);
        std::string text;
        // Collects the text of the row's elements in order. The caret contributes no character, so
        // the result is exactly the prefix and the typed text.
        row->collect_text(text);
        EXPECT_EQ(text, want);
    }
}

}  // namespace
}  // namespace vantorix::testing
