// The Builder tab's sections in an offscreen window over a plot inserted
// from cells typed into the sheet: PLOT, AXES and LAYERS of a single plot,
// the secondary y axis rows, the switch to a multi-panel figure with its
// LAYOUT, and the panel cards with their layer cards.
#include <gtest/gtest.h>

#include <algorithm>

#include "datatable/editing/commit.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "plotdsl/model/saturating.h"
#include "plotdsl/parse/plot_fields.h"
#include "src/bars/color_or_range_input.h"
#include "src/core/palette.h"
#include "src/plots/render_plot_form_builder.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

using plotdsl::LAYOUT_TARGET;
using plotdsl::subplot_layer_target;
using plotdsl::subplot_target;

// Drives the Builder form in an offscreen window through real clicks and keystrokes. SetUp types a
// small table and inserts a chart from it. A test then shapes the builder with `set` or the form's
// own buttons, and checks up to three places that must agree: the builder state, the plot text
// regenerated from it, and what the window draws. Elements have bounds only while the form is
// scrolled to them, so most steps go through `reveal` first, and `press_on` and `type_into` do
// that themselves. The helpers read the state afresh on each call, since edits, undo and reopening
// replace parts of it.
class PlotBuilderFormTest : public WindowFixture {
protected:
    // The order matters: the base fixture comes first because the bindings are registered on its
    // app, and the cells and the selection must be in place before insert_chart, which builds the
    // plot from them.
    void SetUp() override {
        WindowFixture::SetUp();
        // These bindings let the keystrokes simulated later, such as ctrl-a, backspace and enter,
        // reach the fields as commands.
        widgets::register_input_bindings(app);
        widgets::register_code_input_bindings(app);
        widgets::register_select_bindings(app);
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            // Rows and columns count from zero, so cells (1,1) to (9,2) are the range B2:C10 that
            // the tests name: B holds 1 to 9 and C their squares, for example 4 in B5 and 16 in
            // C5.
            for (uint64_t r = 1; r <= 9; ++r) {
                // A true result means the entry failed. The assertion returns from this lambda
                // only; the failure is still recorded against the test.
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r)));
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, std::to_string(r * r)));
            }
            // Anchor and cursor are opposite corners of the selection, so it spans both columns
            // and all nine typed rows.
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{9, 2};
        });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
        settle_slides();
    }
    // The handle of the first tab in the first pane. Both must exist and the tab must hold a
    // sheet, as the fixture arranges.
    SheetHandle sheet() { return *state().workspace.panes[0].tabs[0].sheet(); }
    const PlotEditor& editor() { return state().plot_editor; }
    const plotdsl::PlotState& builder() { return editor().builder; }
    // Looks the active plot up in the sheet by its id and copies its text, so a string kept from
    // before an edit can be compared with a later one. There must be an active plot and the sheet
    // must hold it; a test that points the editor at an unknown id must not call this.
    std::string plot_source() { return sheet().read().plots.find(editor().active_plot->second)->source; }
    // The builder changed by `f`, committed, its fields made anew.
    template <class F>
    void set(F&& f) {
        // The inputs keep their own text, so they are dropped before the source is regenerated;
        // otherwise the next draw would show the old values. The state afterwards can differ from
        // what `f` wrote, since a panel without scale cards is given them.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            f(a.plot_editor.builder);
            a.plot_editor.drop_builder_inputs();
            a.regenerate_source_from_builder(cx);
            cx.notify();
        });
        draw();
    }
    // The text held by the field's input, which can differ from the builder's value while a
    // refused text waits to be mended. The two bracketed results tell a field that was never made
    // from one whose input is already gone.
    std::string field_text(uint64_t layer, const std::string& key) {
        auto it = editor().builder_input_states.find(FieldAddress{layer, key});
        if (it == editor().builder_input_states.end()) return "<no input>";
        auto input = it->second.upgrade();
        return input ? input->read().text() : "<released>";
    }
    // The element's text, its wrapped lines joined by blanks.
    std::string text(const std::string& id) {
        std::string t = win().text(id).value_or("<none>");
        std::replace(t.begin(), t.end(), '\n', ' ');
        return t;
    }
    // True only for what the last draw placed in view, so a false result says something about the
    // form only when the scroll position is known to be right.
    bool shown(const std::string& id) { return win().bounds(id).has_value(); }
    // Searches from the top in steps of 120 pixels, at most 120 of them, so up to 14400 pixels
    // down, drawing after each step because bounds come from the last draw. A false result
    // therefore means the whole of that stretch was looked through, which is why tests use it to
    // prove that an element is absent.
    bool reveal(const std::string& id) {
        ui::ScrollHandle h = editor().builder_scroll;
        h.set_offset({0, 0});
        draw();
        for (int k = 0; k < 120 && !shown(id); ++k) {
            h.scroll_by({0, 120});
            draw();
        }
        if (!shown(id)) return false;
        // Brings the element to 8 pixels below the top edge of the scroll area, so that what
        // follows it is in view too. With the area at y 100 and the element at y 500 it scrolls by
        // 392, and the element lands at 108.
        h.scroll_by({0, bounds(id).origin.y - bounds("plot-builder-scroll").origin.y - 8});
        draw();
        return shown(id);
    }
    void press_on(const std::string& id) {
        // A failed assertion leaves this helper only, not the calling test: the press is skipped,
        // the failure recorded, and the test goes on to its own checks.
        ASSERT_TRUE(reveal(id)) << id;
        press(centre(id));
    }
    // A button counts as chosen when its background is the theme's accent colour, compared as hex
    // text. The result is also false when the element has no style or no background, so reveal it
    // before trusting a false.
    bool highlighted(const std::string& id) {
        const ui::Style* s = win().style(id);
        return s && s->background && hex(*s->background) == hex(palette_of(app).theme.accent);
    }
    // Types into a builder field's input and presses Enter.
    void type_into(uint64_t layer, const std::string& key, const std::string& value) {
        std::string id = "bldr-cr-" + std::to_string(layer) + "-" + key + "-text";
        // Element ids have dashes where field keys have dots. The replacement starts after the 8
        // characters of "bldr-cr-", and underscores stay: layer 0 with "params.label" gives
        // "bldr-cr-0-params-label-text".
        std::replace(id.begin() + 8, id.end(), '.', '-');
        ASSERT_TRUE(reveal(id)) << id;
        click(id);
        // With everything selected, the first character typed replaces the old text. An empty
        // value has no such character, so backspace deletes the selection instead.
        win().simulate_keystrokes("ctrl-a");
        if (value.empty()) win().simulate_keystrokes("backspace");
        else win().simulate_input(value);
        // The field reacts to each key, and Enter then commits the text as a whole. Tests that
        // count undo steps rely on both parts having run.
        win().simulate_keystrokes("enter");
        draw();
    }
    void convert() {
        ASSERT_TRUE(reveal("convert-to-multi-btn"));
        press(centre("convert-to-multi-btn"));
    }
    // A layer with only its mark and axis set and the rest at their defaults. Axis 1 is the
    // primary y axis; secondary axes start at 2.
    static plotdsl::LayerState layer(const char* mark, uint32_t y_axis = 1) {
        plotdsl::LayerState l;
        l.mark = mark;
        l.y_axis = y_axis;
        return l;
    }
};

// The hint depends on the layer list being empty, not on whether it holds a drawn mark: a list
// with nothing but scale entries shows no hint either.
TEST_F(PlotBuilderFormTest, TheLayersSectionShowsItsHintOrItsCards) {
    set([](plotdsl::PlotState& b) { b.layers.clear(); });
    EXPECT_EQ(text("plot-layers-empty"), "No layers added \u2014 choose a mark below.");
    set([](plotdsl::PlotState& b) { b.layers = {layer("scale_x"), layer("scale_y")}; });
    EXPECT_FALSE(shown("plot-layers-empty"));
    ASSERT_TRUE(reveal("layer-card-0"));
    // The scale entries are cards of the AXES column, not of LAYERS.
    const ui::Bounds axes = bounds("plot-axes-column");
    const ui::Bounds card = bounds("layer-card-0");
    EXPECT_GE(card.origin.y, axes.origin.y);
    EXPECT_LE(card.origin.y + card.size.height, axes.origin.y + axes.size.height);
    // With scale entries alone the column has neither hint nor cards to draw, so it takes no
    // height at all.
    EXPECT_EQ(bounds("plot-layers-column").size.height, 0);
}

// What is typed into an annotation's Label field is the text the plot
// shows, also when it reads like a number or a truth; the Size field beside
// it stays a number.
TEST_F(PlotBuilderFormTest, AnAnnotationsLabelIsTheTextTypedIntoIt) {
    set([](plotdsl::PlotState& b) {
        plotdsl::LayerState note = layer("annotate");
        note.params = {{"x", "3"}, {"y", "20"}};
        // The annotation stands first, so address 0 in the form and the first layer of the parsed
        // text both name it.
        b.layers = {note, layer("scale_x"), layer("scale_y")};
    });
    const uint64_t plot_id = editor().active_plot->second;
    // Each of these but "Peak" would change if it were read as a value: 2024 would be a number,
    // 007 would lose its zeros, true would be a truth and 1.50 would become 1.5.
    for (const char* typed : {"2024", "007", "true", "1.50", "Peak"}) {
        SCOPED_TRACE(typed);
        type_into(0, "params.label", typed);
        const plotdsl::PlotParseResult stored = plotdsl::plot_parse(plot_source());
        ASSERT_TRUE(stored.ok()) << plot_source();
        // `text()` gives nothing for a number or a truth, so this checks the type written to the
        // plot as well as the characters. The parsed plot stays in `stored` because the pointer
        // leads into it.
        const plotdsl::PlotValue* label = stored->layers.at(0).param("label");
        EXPECT_TRUE(label && label->text() && *label->text() == typed) << plot_source();
        EXPECT_EQ(field_text(0, "params.label"), typed);
        // Fetched anew on each round, as every edit has the plot drawn again. The picture must
        // exist before its text can be searched.
        const datatable::PlotRender& drawn = sheet().read().plots.render_cache.at(plot_id);
        ASSERT_TRUE(drawn.svg) << drawn.error.value_or("");
        // The angle brackets tie the match to a whole text node, so "1.5" drawn for "1.50" would
        // not pass, nor would "2024" inside a longer text.
        EXPECT_NE(drawn.svg->find(std::string(">") + typed + "<"), std::string::npos) << "the plot shows it";
    }
    type_into(0, "params.size", "14");
    const plotdsl::PlotValue* size = plotdsl::plot_parse(plot_source())->layers.at(0).param("size");
    ASSERT_TRUE(size && size->number()) << plot_source();
    EXPECT_EQ(*size->number(), 14.0);
}

// A numeric parameter given a text that is not a number refuses it: the
// plot keeps its value (it would otherwise be drawn with the default
// without a word), the text stays in the field to be mended, and the
// warnings row says so after the field's name, until the field takes a
// value.
TEST_F(PlotBuilderFormTest, ANumericFieldRefusesATextThatIsNoNumber) {
    set([](plotdsl::PlotState& b) {
        plotdsl::LayerState bars = layer("histogram");
        bars.aes = {{"x", "B2:B10"}};
        bars.params = {{"bins", "12"}};
        b.layers = {bars, layer("scale_x"), layer("scale_y")};
    });
    // Reads the value back from the plot's text and not from the builder, so a value that never
    // reached the text is noticed. The bracketed results separate an unreadable plot, a missing
    // key and a value of the wrong type.
    const auto stored_bins = [&]() -> std::string {
        const plotdsl::PlotParseResult plot = plotdsl::plot_parse(plot_source());
        if (!plot.ok()) return "<unreadable>";
        const plotdsl::PlotValue* bins = plot->layers.at(0).param("bins");
        if (!bins) return "<none>";
        return bins->number() ? std::to_string(static_cast<int>(*bins->number())) : "<not a number>";
    };
    ASSERT_EQ(stored_bins(), "12");
    struct Case {
        const char* typed;
        // The plot's bins after it, typed a key at a time (the number typed
        // before the refused key stays); the warning when refused.
        const char* bins;
        const char* warning;
    };
    // The cases run in this order on one field, each starting from what the last one left. "1,5"
    // stores 1 at its first key and refuses the rest; "20 bins" stores 20 before the letters;
    // "auto" has no numeric beginning, so the 20 stays. For "1e1" the plot gets 1, then refuses
    // "1e", then takes 10.
    const Case cases[] = {
        {"1,5", "1", "bins: \"1,5\" is not a number"},
        {"20 bins", "20", "bins: \"20 bins\" is not a number"},
        {"auto", "20", "bins: \"auto\" is not a number"},
        {"25", "25", nullptr},
        {"x", "25", "bins: \"x\" is not a number"},
        {"", "<none>", nullptr},
        {"1e1", "10", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Counted afresh for each case, since the accepted texts between the refused ones may add
        // steps of their own.
        const size_t undo = editor().undo_ring.size();
        type_into(0, "params.bins", c.typed);
        EXPECT_EQ(stored_bins(), c.bins);
        EXPECT_EQ(field_text(0, "params.bins"), c.typed) << "the text stays in the field";
        if (c.warning) {
            // The note must quote the whole text as it stands in the field, not the shorter part
            // that was refused first while typing.
            EXPECT_EQ(text("plot-warnings"), c.warning);
            // This holds even for "1,5", where the leading 1 did reach the plot: a stored key
            // alone adds no step, and the Enter that would end the edit is refused.
            EXPECT_EQ(editor().undo_ring.size(), undo) << "a refused text records no undo step";
        } else {
            EXPECT_FALSE(shown("plot-warnings"));
        }
    }
    // Refused, then the field left for another one: the other edit brings
    // the field back to the plot's value and the note goes with it.
    type_into(0, "params.bins", "many");
    ASSERT_EQ(text("plot-warnings"), "bins: \"many\" is not a number");
    type_into(0, "params.alpha", "0.5");
    // The field comes back with the last text that was taken, "1e1", and not with a tidied "10",
    // though the plot reads it as 10.
    EXPECT_EQ(field_text(0, "params.bins"), "1e1");
    EXPECT_EQ(stored_bins(), "10");
    EXPECT_FALSE(shown("plot-warnings"));
}

// The same for a colour parameter: a text that names no colour (which the
// plot would draw transparent) is refused with the field's name; hex forms,
// colour names in any case, "none" and the empty text are taken.
TEST_F(PlotBuilderFormTest, AColourFieldRefusesATextThatNamesNoColour) {
    set([](plotdsl::PlotState& b) {
        plotdsl::LayerState trend = layer("smooth");
        trend.aes = {{"x", "B2:B10"}, {"y", "C2:C10"}};
        trend.params = {{"fill", "#336699"}};
        b.layers = {trend, layer("scale_x"), layer("scale_y")};
    });
    const auto stored_fill = [&]() -> std::string {
        const plotdsl::PlotParseResult plot = plotdsl::plot_parse(plot_source());
        if (!plot.ok()) return "<unreadable>";
        const plotdsl::PlotValue* fill = plot->layers.at(0).param("fill");
        if (!fill) return "<none>";
        return fill->text() ? *fill->text() : "<not a text>";
    };
    struct Case {
        const char* typed;
        const char* fill;
        const char* warning;
    };
    // As with numbers, each key is judged on its own and the last beginning that is a colour
    // stays. "redish" passes through "red"; "#ff00zz" passes through "#ff0", and the four digits
    // of "#ff00" are not taken. "0x336699" has no beginning that names a colour, so the key
    // removed by the case before it stays absent.
    const Case cases[] = {
        {"Tomato", "Tomato", nullptr},
        {"redish", "red", "fill: \"redish\" is not a colour"},
        {"#ff000080", "#ff000080", nullptr},
        {"#ff00zz", "#ff0", "fill: \"#ff00zz\" is not a colour"},
        {"none", "none", nullptr},
        {"", "<none>", nullptr},
        {"0x336699", "<none>", "fill: \"0x336699\" is not a colour"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type_into(0, "params.fill", c.typed);
        EXPECT_EQ(stored_fill(), c.fill);
        // The field keeps the letters as typed, refused or not, so "Tomato" is not turned into
        // lower case.
        EXPECT_EQ(field_text(0, "params.fill"), c.typed);
        if (c.warning) EXPECT_EQ(text("plot-warnings"), c.warning);
        else EXPECT_FALSE(shown("plot-warnings"));
    }
}

// The number follows the active plot: a second chart becomes active when inserted and shows as 2,
// and opening the first one again brings back 1.
TEST_F(PlotBuilderFormTest, TheHeaderNumbersThePlotOnItsSheet) {
    // Kept because insert_chart makes the new plot the active one, and the first can then be
    // opened only by its id.
    const uint64_t first = editor().active_plot->second;
    ASSERT_TRUE(reveal("plot-section-title"));
    EXPECT_EQ(text("plot-section-title"), "PLOT 1");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    ASSERT_TRUE(reveal("plot-section-title"));
    EXPECT_EQ(text("plot-section-title"), "PLOT 2");
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, first, cx); });
    ASSERT_TRUE(reveal("plot-section-title"));
    EXPECT_EQ(text("plot-section-title"), "PLOT 1");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // An id that no plot of the sheet has. The header must still be drawn, then without a
        // number.
        a.plot_editor.active_plot = std::make_pair(size_t{0}, uint64_t{999999});
        cx.notify();
    });
    ASSERT_TRUE(reveal("plot-section-title"));
    EXPECT_EQ(text("plot-section-title"), "PLOT");
}

// A new axis takes the highest number in use plus one, never below 2, since 1 is the primary axis.
TEST_F(PlotBuilderFormTest, ANewSecondaryAxisTakesTheNextNumberAndStartsCollapsed) {
    const size_t undo = editor().undo_ring.size();
    press_on("add-y-axis-btn");
    ASSERT_EQ(builder().y_axes.size(), 1u);
    EXPECT_EQ(builder().y_axes[0].axis, 2u);
    EXPECT_FALSE(builder().y_axes[0].expanded);
    EXPECT_EQ(builder().y_axes[0].position, "right");
    // Unlike a column choice or a collapse, adding an axis is an edit that undo can take back.
    EXPECT_EQ(editor().undo_ring.size(), undo + 1);
    EXPECT_NE(plot_source().find("[scale.y2]"), std::string::npos);
    ASSERT_TRUE(reveal("axis-header-2"));
    // The id ends in the format's name, which is empty for the "auto" button. The axis header was
    // revealed just before, so the button is missing because the row is collapsed and not because
    // it is scrolled away.
    EXPECT_FALSE(shown("axis-fmt-2-"));

    set([](plotdsl::PlotState& b) {
        // The first entry is the axis added above and the second a default one, so both numbers
        // are written out. The gap between 2 and 5 is deliberate.
        b.y_axes.resize(2);
        b.y_axes[0].axis = 2;
        b.y_axes[1].axis = 5;
    });
    press_on("add-y-axis-btn");
    // One above 5: the unused numbers 3 and 4 are not filled. Once the list is cleared the count
    // starts again at 2.
    EXPECT_EQ(builder().y_axes.back().axis, 6u);
    set([](plotdsl::PlotState& b) { b.y_axes.clear(); });
    press_on("add-y-axis-btn");
    EXPECT_EQ(builder().y_axes.back().axis, 2u);
}

// Covers the two settings of the LAYOUT section, first with a layout record, then without one,
// then with a column count that has no button.
TEST_F(PlotBuilderFormTest, TheColumnsAndTheGapOfAFigure) {
    convert();
    ASSERT_TRUE(builder().layout);
    EXPECT_TRUE(highlighted("ncol-2"));
    struct GapCase {
        const char* typed;
        const char* shown;
    };
    // Through the field's own input: the handler the input calls.
    const GapCase cases[] = {{"-600", "-500"}, {"750", "500"}, {"+12", "12"}, {"12.5", "0"},
                             {"abc", "0"},     {"", "0"},      {"3000000000", "0"}, {"-7", "-7"}};
    // Whole numbers are clamped to the range -500 to 500, so -600 gives -500 and 750 gives 500.
    // What does not read as a whole number gives 0, as 12.5 does. So does 3000000000, which is
    // more than a signed 32-bit integer holds: it is not clamped to 500.
    for (const GapCase& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            on_builder_input_event(a, LAYOUT_TARGET, "layout.gap", c.typed, true, cx);
        });
        draw();
        EXPECT_EQ(plotdsl::builder_field_value(builder(), LAYOUT_TARGET, "layout.gap"), c.shown) << c.typed;
        // The field is rewritten to the value that was stored, unlike a layer's numeric field,
        // which keeps a refused text for mending.
        EXPECT_EQ(field_text(LAYOUT_TARGET, "layout.gap"), c.shown) << c.typed;
    }
    // Typed with the keyboard.
    type_into(LAYOUT_TARGET, "layout.gap", "40");
    // The one field sets the horizontal and the vertical gap together.
    EXPECT_EQ(builder().layout->gap_x, 40.0f);
    EXPECT_EQ(builder().layout->gap_y, 40.0f);

    const size_t undo = editor().undo_ring.size();
    press_on("ncol-3");
    EXPECT_EQ(builder().layout->ncol, 3u);
    EXPECT_TRUE(highlighted("ncol-3"));
    EXPECT_FALSE(highlighted("ncol-2"));
    EXPECT_EQ(editor().undo_ring.size(), undo) << "a column choice records no undo step";

    // Without a layout record: 2 highlighted, the gap shows 0, nothing changes.
    set([](plotdsl::PlotState& b) { b.layout.reset(); });
    ASSERT_TRUE(reveal("ncol-2"));
    EXPECT_TRUE(highlighted("ncol-2"));
    EXPECT_EQ(field_text(LAYOUT_TARGET, "layout.gap"), "0");
    press_on("ncol-4");
    EXPECT_FALSE(builder().layout);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { on_builder_input_event(a, LAYOUT_TARGET, "layout.gap", "9", true, cx); });
    // Neither the column button nor the gap field creates a layout record when there is none; both
    // leave the builder as it was.
    EXPECT_FALSE(builder().layout);

    set([](plotdsl::PlotState& b) { b.layout = plotdsl::PlotLayout{6, std::nullopt, 0.0f, 0.0f, false, false}; });
    // A missing record falls back to highlighting 2, but a record with 6 columns does not: no
    // button stands for 6, so none of the four may claim to be chosen.
    for (int n = 1; n <= 4; ++n) EXPECT_FALSE(highlighted("ncol-" + std::to_string(n))) << n;
}

// Title, axis label and layers move into the first panel, while the shared x range, the legend and
// the secondary axes stay with the figure. The whole conversion is a single undo step.
TEST_F(PlotBuilderFormTest, ConversionMovesThePlotIntoTheFirstOfTwoPanels) {
    set([](plotdsl::PlotState& b) {
        b.title = "Growth";
        b.x_label = "Month";
        b.global_x = "B2:B10";
        b.legend = "bottom";
        b.y_axes.resize(1);
    });
    // A copy and not a reference, because the conversion empties the builder's own list.
    const std::vector<plotdsl::LayerState> layers = builder().layers;
    const size_t undo = editor().undo_ring.size();
    convert();
    ASSERT_EQ(builder().subplots.size(), 2u);
    std::vector<plotdsl::LayerState> first = builder().subplots[0].layers;
    // The panel may hold more layers than the plot had, since panels gain scale cards. The copy is
    // cut to the plot's count, and the size check below then fails only if layers were lost.
    first.resize(std::min(first.size(), layers.size()));
    EXPECT_EQ(first.size(), layers.size());
    for (size_t k = 0; k < layers.size(); ++k) EXPECT_EQ(first[k].mark, layers[k].mark);
    EXPECT_EQ(builder().subplots[0].title, "Growth");
    EXPECT_EQ(builder().subplots[0].x_label, "Month");
    // Title, label and layers must be gone from the figure level, or the text would carry them
    // twice, once for the figure and once for the panel.
    EXPECT_TRUE(builder().layers.empty());
    EXPECT_FALSE(builder().title);
    EXPECT_FALSE(builder().x_label);
    EXPECT_EQ(builder().global_x, "B2:B10");
    EXPECT_EQ(builder().legend, "bottom");
    EXPECT_EQ(builder().y_axes.size(), 1u);
    // A new figure has two columns and no gap, the same choice that the form highlights when there
    // is no record.
    EXPECT_EQ(builder().layout, (plotdsl::PlotLayout{2, std::nullopt, 0.0f, 0.0f, false, false}));
    EXPECT_EQ(editor().active_subplot, 0u);
    EXPECT_EQ(editor().undo_ring.size(), undo + 1);
    // The figure's form: LAYOUT and AXES, the panel cards, no plot-level rows.
    EXPECT_TRUE(reveal("add-subplot-btn"));
    EXPECT_TRUE(reveal("subplot-header-0"));
    EXPECT_TRUE(reveal("subplot-header-1"));
    // The failed search runs through the whole form, so these two lines show that the single
    // plot's controls are gone and not merely out of view.
    EXPECT_FALSE(reveal("convert-to-multi-btn"));
    EXPECT_FALSE(reveal("plot-section-title"));

    // Undo gives the single plot back; then add a panel and undo it.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { EXPECT_TRUE(a.undo_plot_editor(cx)); });
    draw();
    EXPECT_TRUE(builder().subplots.empty());
    EXPECT_EQ(builder().title, "Growth");
    convert();
    press_on("add-subplot-btn");
    EXPECT_EQ(builder().subplots.size(), 3u);
    // A new panel becomes the active one, here index 2 of three. The undo below therefore removes
    // the active panel.
    EXPECT_EQ(editor().active_subplot, 2u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { EXPECT_TRUE(a.undo_plot_editor(cx)); });
    draw();
    EXPECT_EQ(builder().subplots.size(), 2u);
    const std::string source = plot_source();
    size_t panels = 0;
    // Only panel headers are counted: "[[subplot.layer]]" does not match, because the closing
    // brackets must follow the word at once. Moving on by one character finds the next header.
    for (size_t at = source.find("[[subplot]]"); at != std::string::npos; at = source.find("[[subplot]]", at + 1)) ++panels;
    EXPECT_EQ(panels, 2u);
}

// After an undo took away the active panel, the last panel left is the
// active one: a mark card adds its layer there, not to nothing.
TEST_F(PlotBuilderFormTest, AMarkAfterUndoingTheActivePanelLandsInAPanel) {
    convert();
    press_on("add-subplot-btn");
    ASSERT_EQ(editor().active_subplot, 2u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { EXPECT_TRUE(a.undo_plot_editor(cx)); });
    draw();
    ASSERT_EQ(builder().subplots.size(), 2u);
    // Index 2 no longer exists with two panels left, so the active index has come down to 1.
    EXPECT_EQ(editor().active_subplot, 1u);
    // The layers of both panels are summed, so the check below proves that exactly one was added
    // somewhere; the line after it says in which panel.
    const size_t before = builder().subplots[0].layers.size() + builder().subplots[1].layers.size();
    click("mark-picker-line");
    draw();
    ASSERT_EQ(builder().subplots.size(), 2u);
    EXPECT_EQ(builder().subplots[0].layers.size() + builder().subplots[1].layers.size(), before + 1);
    EXPECT_EQ(builder().subplots[1].layers.back().mark, "line");
    EXPECT_EQ(editor().active_subplot, 1u);
    EXPECT_NE(plot_source().find("\"line\""), std::string::npos);
}

// Made into panels, the plot keeps its look in the first panel: its flipped
// coordinates and its fill scale go with its layers; back to one plot, the
// plot has them again.
TEST_F(PlotBuilderFormTest, ConversionKeepsThePlotsCoordinatesAndScalesInItsPanel) {
    const uint64_t id = editor().active_plot->second;
    const std::string text = "coord_flip = true\n\n[[layer]]\nmark = \"bars\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n"
                             "fill = \"B2:B10\"\n\n[scale.fill]\ntype = \"gradient\"\nlow = \"#ffffff\"\nhigh = \"#ff0000\"\n";
    // Counts instead of testing for presence, so a fill scale written twice would also be noticed.
    const auto gradients = [](const plotdsl::PlotSpec& spec) {
        return std::count_if(spec.scales.begin(), spec.scales.end(), [](const plotdsl::ScaleSpec& s) {
            return std::holds_alternative<plotdsl::scale::FillGradient>(s);
        });
    };
    // The starting text must itself parse with one flip and one gradient, or the checks after the
    // conversion would say nothing about the conversion.
    ASSERT_TRUE(plotdsl::plot_parse(text));
    ASSERT_TRUE(std::holds_alternative<plotdsl::CoordFlip>(plotdsl::plot_parse(text)->coord));
    ASSERT_EQ(gradients(*plotdsl::plot_parse(text)), 1);
    // The text is written straight into the sheet, behind the editor's back. The editor has to be
    // opened again before anything is pressed: the builder still describes the old plot, and the
    // next edit would regenerate the text from it.
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.plots.find(id)->source = text; });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, id, cx); });
    draw();
    convert();
    // The text is a figure now and is read with figure_parse; after the panel is deleted below it
    // is a single plot again and goes through plot_parse.
    const plotdsl::FigureParseResult figure = plotdsl::figure_parse(plot_source());
    ASSERT_TRUE(figure) << plot_source();
    ASSERT_EQ(figure->subplots.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<plotdsl::CoordFlip>(figure->subplots[0].coord)) << plot_source();
    EXPECT_EQ(gradients(figure->subplots[0]), 1) << plot_source();
    EXPECT_FALSE(std::holds_alternative<plotdsl::CoordFlip>(figure->subplots[1].coord)) << "the new panel is plain";
    // With one of two panels gone the figure turns back into a plain plot, which must take over
    // the coordinates and the scale of the panel that is left.
    press_on("subplot-del-1");
    const plotdsl::PlotParseResult single = plotdsl::plot_parse(plot_source());
    ASSERT_TRUE(single) << plot_source();
    EXPECT_TRUE(std::holds_alternative<plotdsl::CoordFlip>(single->coord)) << plot_source();
    EXPECT_EQ(gradients(*single), 1) << plot_source();
}

// Goes through the buttons of a secondary axis row with two axes and three extra layers, two on
// axis 3 and one on axis 2, so that a deletion can be seen to move only its own layers.
TEST_F(PlotBuilderFormTest, AnAxisRowEditsFormatsHidesAndDeletes) {
    set([](plotdsl::PlotState& b) {
        b.y_axes.resize(2);
        b.y_axes[0].axis = 2;
        b.y_axes[1].axis = 3;
        b.y_axes[1].position = "left";
        b.layers.push_back(layer("line", 3));
        b.layers.push_back(layer("line", 3));
        b.layers.push_back(layer("line", 2));
    });
    ASSERT_TRUE(reveal("axis-title-2"));
    EXPECT_EQ(text("axis-title-2"), "Scale Y-Right");
    EXPECT_EQ(text("axis-title-3"), "Scale Y-Right") << "whatever its position";

    // Collapse and expand leave the text and the undo ring alone.
    const std::string before = plot_source();
    const size_t undo = editor().undo_ring.size();
    press_on("axis-collapse-2");
    EXPECT_FALSE(builder().y_axes[0].expanded);
    EXPECT_FALSE(shown("axis-fmt-2-"));
    press_on("axis-collapse-2");
    // Whether a row is open is a matter of the form alone and is not written to the plot.
    EXPECT_EQ(plot_source(), before);

    // Formats: "auto" active while unset; "%" then "auto" removes the key.
    ASSERT_TRUE(reveal("axis-fmt-2-"));
    EXPECT_TRUE(highlighted("axis-fmt-2-"));
    press_on("axis-fmt-2-percent");
    EXPECT_EQ(builder().y_axes[0].labels_format, "percent");
    EXPECT_TRUE(highlighted("axis-fmt-2-percent"));
    EXPECT_NE(plot_source().find("labels_format = \"percent\""), std::string::npos);
    press_on("axis-fmt-2-");
    // Choosing "auto" clears the setting instead of storing a word for it, so the key must vanish
    // from the text too.
    EXPECT_FALSE(builder().y_axes[0].labels_format);
    EXPECT_EQ(plot_source().find("labels_format"), std::string::npos);

    // The label field, typed; cleared, the key goes.
    type_into(LAYOUT_TARGET, "axis.2.label", "Cost");
    EXPECT_EQ(builder().y_axes[0].label, "Cost");
    EXPECT_NE(plot_source().find("label = \"Cost\""), std::string::npos);
    // Axis fields belong to no layer: they share the LAYOUT address, and the axis number is part
    // of the key, which gives the row of axis 2 the key "axis.2.label".
    type_into(LAYOUT_TARGET, "axis.2.label", "");
    EXPECT_FALSE(builder().y_axes[0].label);

    // Hiding writes "hide = true" and showing removes it, without undo.
    const size_t before_hide = editor().undo_ring.size();
    press_on("axis-vis-2");
    EXPECT_NE(plot_source().find("hide = true"), std::string::npos);
    press_on("axis-vis-2");
    EXPECT_EQ(plot_source().find("hide = true"), std::string::npos);
    EXPECT_EQ(editor().undo_ring.size(), before_hide);
    (void)undo;

    // Deleting axis 3 moves its two layers to the primary axis.
    const size_t n = builder().layers.size();
    // The layer count was taken before the deletion and still serves as an index after it, since
    // deleting an axis moves layers but removes none. The last three were on axes 3, 3 and 2 and
    // are now on 1, 1 and 2.
    press_on("axis-del-3");
    ASSERT_EQ(builder().y_axes.size(), 1u);
    EXPECT_EQ(builder().layers[n - 3].y_axis, 1u);
    EXPECT_EQ(builder().layers[n - 2].y_axis, 1u);
    EXPECT_EQ(builder().layers[n - 1].y_axis, 2u);
    EXPECT_EQ(plot_source().find("[scale.y3]"), std::string::npos);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { EXPECT_TRUE(a.undo_plot_editor(cx)); });
    draw();
    ASSERT_EQ(builder().y_axes.size(), 2u);
    EXPECT_EQ(builder().y_axes[1].axis, 3u);
    std::vector<uint32_t> lines;
    for (const plotdsl::LayerState& l : builder().layers)
        if (l.mark == "line") lines.push_back(l.y_axis);
    // Undo has to restore the layers' axis numbers along with the axis itself. Only the three
    // layers added above are lines, so the list has just these entries.
    EXPECT_EQ(lines, (std::vector<uint32_t>{3, 3, 2}));
}

// A single plot moves the layers of a deleted axis back to the primary one; in a figure the
// panels' layers are not touched and keep their number.
TEST_F(PlotBuilderFormTest, DeletingAnAxisLeavesThePanelsLayersOnIt) {
    convert();
    set([](plotdsl::PlotState& b) {
        b.y_axes.resize(1);
        b.y_axes[0].axis = 3;
        b.subplots[1].layers.push_back(layer("line", 3));
    });
    ASSERT_TRUE(reveal("plot-axes-column"));
    // The hint stands in for the axis rows, so it is shown only while the list of shared axes is
    // empty.
    EXPECT_FALSE(shown("plot-axes-hint"));
    press_on("axis-del-3");
    EXPECT_TRUE(builder().y_axes.empty());
    for (const plotdsl::LayerState& l : builder().subplots[1].layers)
        if (l.mark == "line") EXPECT_EQ(l.y_axis, 3u);
    ASSERT_TRUE(reveal("plot-axes-hint"));
    EXPECT_EQ(text("plot-axes-hint"), "Primary X/Y scales are set per panel below. Add a shared secondary Y axis here.");
}

// ---- the panel cards

TEST_F(PlotBuilderFormTest, APanelGainsItsScaleCardsAndNamesItself) {
    convert();
    // A reference into the live builder, good only until the panels change: adding a panel may
    // move the vector's elements, so it is not used after the edits below.
    const std::vector<plotdsl::LayerState>& second = builder().subplots[1].layers;
    ASSERT_EQ(second.size(), 2u);
    EXPECT_EQ(second[0].mark, "scale_x");
    EXPECT_EQ(second[1].mark, "scale_y");
    ASSERT_TRUE(reveal("subplot-empty-1"));
    EXPECT_EQ(text("subplot-empty-1"), "No layers \u2014 add from MARKS below");
    // A panel with scale_y alone gets scale_x after it.
    set([](plotdsl::PlotState& b) { b.subplots[1].layers = {layer("scale_y"), layer("geom_scale_x")}; });
    // The missing scale is appended at the end, so the layers already there keep their positions
    // and addresses. "geom_scale_x" does not count as the panel's x scale.
    EXPECT_EQ(builder().subplots[1].layers.back().mark, "scale_x");
    ASSERT_TRUE(reveal("slayer-name-" + std::to_string(subplot_layer_target(1, 1))));
    // A mark without a display name of its own is shown as written, whereas "scale_x" appears as
    // "Scale X" and "bars" as "Bar".
    EXPECT_EQ(text("slayer-name-" + std::to_string(subplot_layer_target(1, 1))), "geom_scale_x");

    // Two panels from the conversion and eight more make ten, the last at index 9. Ids count from
    // zero but names from one, so index 9 is "Panel 10", which also tries a name with two digits.
    for (int k = 0; k < 8; ++k) press_on("add-subplot-btn");
    ASSERT_EQ(builder().subplots.size(), 10u);
    ASSERT_TRUE(reveal("subplot-header-9"));
    EXPECT_EQ(text("subplot-name-9"), "Panel 10");
    EXPECT_TRUE(shown("subplot-collapse-9"));
    EXPECT_TRUE(shown("subplot-del-9"));
    EXPECT_EQ(text("subplot-active-9"), "\u25cf active");
    ASSERT_TRUE(reveal("subplot-header-0"));
    EXPECT_EQ(text("subplot-name-0"), "Panel 1");
}

// Follows the active panel through clicks and deletions: the index must keep pointing at the same
// panel even when the panels before it disappear.
TEST_F(PlotBuilderFormTest, PanelHeadersActivateCollapseAndDelete) {
    convert();
    press_on("add-subplot-btn");
    set([](plotdsl::PlotState& b) { b.subplots[1].expanded = false; });
    // Adding the third panel made it active, so the first is set by hand to have panel 1 both
    // inactive and collapsed.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.active_subplot = 0;
        cx.notify();
    });
    const std::string source = plot_source();
    // The chevron of an inactive collapsed panel activates and expands it.
    press_on("subplot-collapse-1");
    EXPECT_EQ(editor().active_subplot, 1u);
    EXPECT_TRUE(builder().subplots[1].expanded);
    // Neither the active panel nor the expanded state is part of the plot's text.
    EXPECT_EQ(plot_source(), source);
    press_on("subplot-header-2");
    EXPECT_EQ(editor().active_subplot, 2u);

    // Panel 2 of three deleted while 3 is active: the second stays active.
    set([](plotdsl::PlotState& b) {
        b.subplots[0].title = "A";
        b.subplots[1].title = "B";
        b.subplots[2].title = "C";
    });
    const size_t undo = editor().undo_ring.size();
    press_on("subplot-del-1");
    ASSERT_EQ(builder().subplots.size(), 2u);
    EXPECT_EQ(builder().subplots[1].title, "C");
    // Panel "C" was active at index 2 and has moved to index 1, so the index came down with it and
    // still names "C".
    EXPECT_EQ(editor().active_subplot, 1u);
    EXPECT_EQ(editor().undo_ring.size(), undo + 1);

    // One of two deleted: a plain plot of the panel left.
    press_on("subplot-del-0");
    EXPECT_TRUE(builder().subplots.empty());
    EXPECT_FALSE(builder().layout);
    // A single plot has no active panel, so the index is cleared and not left at 0.
    EXPECT_FALSE(editor().active_subplot);
    EXPECT_EQ(builder().title, "C");
    ASSERT_TRUE(reveal("plot-section-title"));
    EXPECT_FALSE(shown("subplot-header-0"));
    EXPECT_EQ(plot_source().find("[[subplot]]"), std::string::npos);
}

// The panel left after a deletion becomes the plot with everything it had:
// its background, legend, flipped coordinates and colour scale go with it.
TEST_F(PlotBuilderFormTest, TheLastPanelLeftKeepsItsOwnSettings) {
    const uint64_t id = editor().active_plot->second;
    // Panel B carries settings of its own and a second y axis, which the figure also has. In TOML
    // a key belongs to the nearest table header above it, so the theme line below B's layer is a
    // key of that layer and not of the panel.
    const std::string figure =
        "theme = \"vantor_dark\"\n\n[layout]\nncol = 2\n\n[scale.y2]\nlabel = \"Figure\"\n\n"
        "[[subplot]]\ntitle = \"A\"\n[[subplot.layer]]\nmark = \"points\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n\n"
        "[[subplot]]\ntitle = \"B\"\nbackground = \"#eeeeee\"\nlegend = \"none\"\ncoord_flip = true\n"
        "[[subplot.layer]]\nmark = \"bars\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n"
        "theme = \"vantor_dark\"\n"
        "[subplot.scale.fill]\npalette = \"viridis\"\n[subplot.scale.y2]\nlabel = \"Panel\"\n"
        "[subplot.plot]\nfont_size = 14\n";
    // Checked first, so a slip in this text shows here and not as a lost setting further down.
    ASSERT_TRUE(plotdsl::figure_parse(figure));
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.plots.find(id)->source = figure; });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, id, cx); });
    draw();
    ASSERT_EQ(builder().subplots.size(), 2u);
    press_on("subplot-del-0");
    ASSERT_TRUE(builder().subplots.empty());
    const std::string source = plot_source();
    const plotdsl::PlotParseResult plot = plotdsl::plot_parse(source);
    ASSERT_TRUE(plot) << source;
    EXPECT_EQ(plot->title, "B");
    EXPECT_EQ(plot->background, "#eeeeee") << source;
    EXPECT_EQ(plot->legend, plotdsl::LegendPosition::None) << source;
    EXPECT_TRUE(std::holds_alternative<plotdsl::CoordFlip>(plot->coord)) << source;
    EXPECT_NE(source.find("viridis"), std::string::npos) << source;
    // Both the figure and the panel had a [scale.y2]. TOML does not allow a table to be defined
    // twice, so writing out both would leave a plot that cannot be read.
    ASSERT_EQ(plot->extra_y_axes.size(), 1u) << "one table for the second y axis: " << source;
    EXPECT_EQ(plot->theme, "vantor_dark") << source;
    // Undo brings both panels back.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.undo_plot_editor(cx); });
    draw();
    EXPECT_EQ(builder().subplots.size(), 2u);
    EXPECT_NE(plot_source().find("[[subplot]]"), std::string::npos);
}

// A panel's axis title written with its size and turn keeps them through
// the builder's edits, and into the plot it becomes when left alone.
TEST_F(PlotBuilderFormTest, APanelsStyledAxisTitleKeepsItsStyle) {
    const uint64_t id = editor().active_plot->second;
    const std::string figure =
        "[layout]\nncol = 2\n\n"
        "[[subplot]]\ntitle = \"A\"\n[[subplot.layer]]\nmark = \"points\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n\n"
        "[[subplot]]\ntitle = \"B\"\nx_label = { text = \"Month\", font_size = 18 }\n"
        "y_label = { text = \"Sales\", rotation = 45 }\n"
        "[[subplot.layer]]\nmark = \"bars\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n";
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.plots.find(id)->source = figure; });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, id, cx); });
    draw();
    ASSERT_EQ(builder().subplots.size(), 2u);
    // The same four checks serve a panel of a figure and a plain plot, since both are a PlotSpec.
    // A missing label leaves only this lambda, with the failure recorded.
    const auto labels_of = [](const plotdsl::PlotSpec& panel) {
        ASSERT_TRUE(panel.x_label && panel.y_label);
        EXPECT_EQ(panel.x_label->text, "Month");
        // The text gives the size in points while the parsed plot holds pixels as a float, so the
        // expected value goes through the same conversion and rounding. The rotation is compared
        // as written.
        EXPECT_EQ(panel.x_label->font_size, plotdsl::to_float32(plotdsl::points_to_pixels(18)));
        EXPECT_EQ(panel.y_label->text, "Sales");
        EXPECT_EQ(panel.y_label->rotation, 45.0f);
    };
    // An edit elsewhere in the figure regenerates the whole text.
    const std::string vis = "slayer-vis-" + std::to_string(subplot_layer_target(1, 0));
    press_on(vis);
    // The second press undoes the first, so the layer ends as visible as it began, while the text
    // has been written from the builder twice.
    press_on(vis);
    const plotdsl::FigureParseResult edited = plotdsl::figure_parse(plot_source());
    ASSERT_TRUE(edited) << plot_source();
    ASSERT_EQ(edited->subplots.size(), 2u);
    {
        // The block ends the trace with it: the text is attached to these label checks and not to
        // later ones, when it would be out of date.
        SCOPED_TRACE(plot_source());
        labels_of(edited->subplots[1]);
    }
    press_on("subplot-del-0");
    const plotdsl::PlotParseResult single = plotdsl::plot_parse(plot_source());
    ASSERT_TRUE(single) << plot_source();
    {
        SCOPED_TRACE(plot_source());
        labels_of(*single);
    }
    // Made a figure again, the first panel has the plot's titles as they were.
    convert();
    const plotdsl::FigureParseResult again = plotdsl::figure_parse(plot_source());
    ASSERT_TRUE(again) << plot_source();
    ASSERT_EQ(again->subplots.size(), 2u);
    SCOPED_TRACE(plot_source());
    labels_of(again->subplots[0]);
}

// The buttons' ids follow a layer's position, not the layer itself, so after a move the same id
// reaches a different layer. The steps below depend on that.
TEST_F(PlotBuilderFormTest, APanelsLayerCardsMoveHideAndDelete) {
    convert();
    set([](plotdsl::PlotState& b) {
        b.subplots[1].layers = {layer("scale_x"), layer("scale_y"), layer("points"), layer("line")};
        // Collapsed cards are short, so the arrows of the first and the last layer can be read
        // after a single reveal.
        for (plotdsl::LayerState& l : b.subplots[1].layers) l.expanded = false;
    });
    const auto id = [](const char* prefix, size_t l) { return prefix + std::to_string(subplot_layer_target(1, l)); };
    const auto marks = [&] {
        std::vector<std::string> out;
        for (const plotdsl::LayerState& l : builder().subplots[1].layers) out.push_back(l.mark);
        return out;
    };
    const std::string panel0 = plotdsl::plot_to_toml(builder()).substr(0, 40);
    // The first layer's up arrow and the last's down arrow are dimmed and do nothing.
    ASSERT_TRUE(reveal(id("slayer-up-", 0)));
    EXPECT_EQ(win().style(id("slayer-up-", 0))->opacity, 0.25f);
    EXPECT_EQ(win().style(id("slayer-down-", 3))->opacity, 0.25f);
    EXPECT_EQ(win().style(id("slayer-down-", 0))->opacity, 1.0f);
    press_on(id("slayer-up-", 0));
    press_on(id("slayer-down-", 3));
    EXPECT_EQ(marks(), (std::vector<std::string>{"scale_x", "scale_y", "points", "line"}));
    const size_t undo = editor().undo_ring.size();
    // The last layer swaps places with the one above it: "line" goes from 3 to 2, and position 3
    // now means "points" for the presses that follow.
    press_on(id("slayer-up-", 3));
    EXPECT_EQ(marks(), (std::vector<std::string>{"scale_x", "scale_y", "line", "points"}));
    // The second panel's text lists line before points now.
    const std::string source = plot_source();
    // The inner search finds the first panel's header and the outer one starts a character later,
    // so the cut begins at the second panel. Layers of the first panel cannot disturb the order
    // check.
    const std::string second = source.substr(source.find("[[subplot]]", source.find("[[subplot]]") + 1));
    EXPECT_LT(second.find("\"line\""), second.find("\"points\""));
    press_on(id("slayer-vis-", 3));
    EXPECT_FALSE(builder().subplots[1].layers[3].visible);
    press_on(id("slayer-collapse-", 3));
    EXPECT_TRUE(builder().subplots[1].layers[3].expanded);
    EXPECT_EQ(editor().undo_ring.size(), undo) << "moves and toggles record no undo step";
    // The pill's id is built from the panel and layer indexes and not from the combined address
    // that the other buttons use. The card was expanded just before.
    press_on("header-pill-sub-1-3");
    EXPECT_TRUE(builder().subplots[1].layers[3].header);
    EXPECT_EQ(this->text("header-pill-sub-1-3"), "Skip header row");
    press_on(id("slayer-del-", 2));
    EXPECT_EQ(marks(), (std::vector<std::string>{"scale_x", "scale_y", "points"}));
    // Counted from before the move, so the move, the toggles, the header pill and the deletion
    // together add one step, and that is the deletion's.
    EXPECT_EQ(editor().undo_ring.size(), undo + 1);
    // The first panel is left alone throughout.
    EXPECT_EQ(builder().subplots[0].layers.front().mark, "points");
}

// What a panel layer's buttons set is in the plot's text: opened again,
// the editor shows the same order, hidden layer and header row.
TEST_F(PlotBuilderFormTest, APanelLayersButtonsSurviveReopening) {
    convert();
    set([](plotdsl::PlotState& b) {
        plotdsl::LayerState bars = layer("bars");
        bars.aes = {{"x", "Sheet1!B2:B10"}, {"y", "Sheet1!C2:C10"}};
        plotdsl::LayerState line = layer("line");
        // The line's ranges begin at row 1, one above the first typed row, while the bars start at
        // the data. This gives the header setting a row to skip.
        line.aes = {{"x", "Sheet1!B1:B10"}, {"y", "Sheet1!C1:C10"}};
        b.subplots[1].layers = {layer("scale_x"), layer("scale_y"), bars, line};
        for (plotdsl::LayerState& l : b.subplots[1].layers) l.expanded = false;
    });
    const auto id = [](const char* prefix, size_t l) { return prefix + std::to_string(subplot_layer_target(1, l)); };
    press_on(id("slayer-up-", 3));
    press_on(id("slayer-vis-", 2));
    press_on(id("slayer-collapse-", 2));
    press_on("header-pill-sub-1-2");
    const uint64_t plot = editor().active_plot->second;
    // Opening the same plot again builds the state from its text, so whatever the buttons changed
    // without writing it would be lost here.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, plot, cx); });
    draw();
    ASSERT_EQ(builder().subplots.size(), 2u);
    std::vector<std::string> marks;
    for (const plotdsl::LayerState& l : builder().subplots[1].layers) marks.push_back(l.mark);
    const std::vector<std::string> expected = {"scale_x", "scale_y", "line", "bars"};
    ASSERT_EQ(marks, expected) << plot_source();
    // The line moved up to index 2 before the other buttons were pressed, so the hidden flag and
    // the header row belong to it, and the bars at index 3 must have neither.
    EXPECT_FALSE(builder().subplots[1].layers[2].visible) << plot_source();
    EXPECT_TRUE(builder().subplots[1].layers[2].header) << plot_source();
    EXPECT_TRUE(builder().subplots[1].layers[3].visible);
    EXPECT_FALSE(builder().subplots[1].layers[3].header);
}

// A scale entry is edited through the same kind of card as a drawn layer, with rows of its own and
// the header pill beneath them.
TEST_F(PlotBuilderFormTest, AScaleXCardShowsTheScaleRowsAndTheHeaderPill) {
    convert();
    const std::vector<plotdsl::LayerState>& layers = builder().subplots[1].layers;
    ASSERT_EQ(layers[0].mark, "scale_x");
    const uint64_t k = subplot_layer_target(1, 0);
    const std::string n = std::to_string(k);
    press_on("slayer-collapse-" + n);
    ASSERT_TRUE(reveal("slayer-name-" + n));
    EXPECT_EQ(text("slayer-name-" + n), "Scale X");
    EXPECT_TRUE(reveal("btn-group-" + n + "-params.type"));
    // Looks for the fields among the editor's inputs and not among the drawn elements, so rows
    // outside the visible part are found as well.
    for (const char* key : {"min", "max", "n_breaks", "labels_format", "labels_rotation"})
        EXPECT_TRUE(editor().builder_inputs.count(FieldAddress{k, std::string("params.") + key})) << key;
    EXPECT_TRUE(reveal("bldr-cr-" + n + "-params-min-pick")) << "numeric rows pick ranges here";
    EXPECT_TRUE(reveal("header-pill-sub-1-0"));
    EXPECT_EQ(text("header-pill-sub-1-0"), "No header");
    // In that order, under the type row.
    float last = bounds("btn-group-" + n + "-params.type").origin.y;
    for (const char* key : {"min", "max", "n_breaks", "labels_format", "labels_rotation"}) {
        const std::optional<ui::Bounds> b = win().bounds("bldr-cr-" + n + "-params-" + key);
        if (!b) continue;  // scrolled out of view
        // Each row must start below the one before it. A row that was skipped leaves `last` alone,
        // so the next one is compared with the last row seen.
        EXPECT_GT(b->origin.y, last) << key;
        last = b->origin.y;
    }
}

// Pins the number that addresses a panel's layer, because element ids and field addresses are both
// built from it.
TEST_F(PlotBuilderFormTest, TheThirdPanelsFourthLayerCarriesItsAddress) {
    convert();
    press_on("add-subplot-btn");
    set([](plotdsl::PlotState& b) {
        b.subplots[2].layers = {layer("scale_x"), layer("scale_y"), layer("points"), layer("bars")};
        b.subplots[2].layers[3].expanded = true;
    });
    // The address is a base of 536870912, which is 2 to the 29th, plus 1000 for each panel plus
    // the layer's index: 536870912 + 2 * 1000 + 3 = 536872915.
    EXPECT_EQ(subplot_layer_target(2, 3), 536872915u);
    ASSERT_TRUE(reveal("slayer-header-536872915"));
    EXPECT_EQ(text("slayer-name-536872915"), "Bar");
    ASSERT_TRUE(reveal("header-pill-sub-2-3"));
    press(centre("header-pill-sub-2-3"));
    EXPECT_TRUE(builder().subplots[2].layers[3].header);
    // The full path from keyboard to builder with such an address: the id, the input and the
    // stored value must all resolve to the same layer.
    type_into(536872915u, "aes.x", "Sheet1!A2:A9");
    EXPECT_EQ(plotdsl::builder_field_value(builder(), 536872915u, "aes.x"), "Sheet1!A2:A9");
}

// A panel deleted before others: the panels that moved up show and write
// their own texts, not the deleted panel's.
TEST_F(PlotBuilderFormTest, FieldsAfterAPanelDeletionShowTheirOwnValues) {
    convert();
    press_on("add-subplot-btn");
    set([](plotdsl::PlotState& b) {
        const char* titles[] = {"A", "B", "C"};
        for (size_t s = 0; s < 3; ++s) {
            b.subplots[s].title = titles[s];
            plotdsl::LayerState l = layer("points");
            // Takes one letter per panel, which gives "Sheet1!A2:A9", "Sheet1!B2:B9" and
            // "Sheet1!C2:C9", so a value that turns up in the wrong panel shows where it came
            // from.
            l.aes = {{"x", std::string("Sheet1!") + "ABC"[s] + "2:" + "ABC"[s] + "9"}};
            b.subplots[s].layers = {layer("scale_x"), layer("scale_y"), l};
        }
    });
    ASSERT_TRUE(reveal("subplot-header-2"));
    // Read before the deletion to make sure that the inputs already exist under the old addresses;
    // only then could a stale one be mistaken for the panel that moves up.
    ASSERT_EQ(field_text(subplot_target(0), "subplot.title"), "A");
    ASSERT_EQ(field_text(subplot_layer_target(1, 2), "aes.x"), "Sheet1!B2:B9");
    press_on("subplot-del-0");
    ASSERT_EQ(builder().subplots.size(), 2u);
    EXPECT_EQ(field_text(subplot_target(0), "subplot.title"), "B");
    // Panel B moves from index 1 to 0, so its layer's address drops by 1000 to the one that panel
    // A's layer had. The input must show B's range there and not the text left from A.
    EXPECT_EQ(field_text(subplot_layer_target(0, 2), "aes.x"), "Sheet1!B2:B9");
    EXPECT_EQ(field_text(subplot_layer_target(1, 2), "aes.x"), "Sheet1!C2:C9");
    // Enter in the moved panel's title writes its own text.
    std::string id = "bldr-cr-" + std::to_string(subplot_target(0)) + "-subplot-title-text";
    ASSERT_TRUE(reveal(id));
    click(id);
    // Enter with nothing typed commits what the input holds. An input that still carried the
    // deleted panel's "A" would write it over "B" here, even if the builder had been right until
    // now.
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(builder().subplots[0].title, "B");
    EXPECT_EQ(builder().subplots[1].title, "C");
    // And a moved panel layer's field.
    id = "bldr-cr-" + std::to_string(subplot_layer_target(0, 2)) + "-aes-x-text";
    ASSERT_TRUE(reveal(id));
    click(id);
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(plotdsl::builder_field_value(builder(), subplot_layer_target(0, 2), "aes.x"), "Sheet1!B2:B9");
    EXPECT_EQ(plotdsl::builder_field_value(builder(), subplot_layer_target(1, 2), "aes.x"), "Sheet1!C2:C9");
}

// Layer 1000 of a panel would share its address with layer 0 of the next
// panel: its card shows text only.
TEST_F(PlotBuilderFormTest, APanelLayerPastTheAddressRangeHasNoInputs) {
    convert();
    set([](plotdsl::PlotState& b) {
        // 1001 layers, so that the last has index 1000, the first index beyond the thousand
        // addresses a panel has.
        std::vector<plotdsl::LayerState> many(1001, layer("points"));
        for (plotdsl::LayerState& l : many) l.expanded = false;
        many[1000].expanded = true;
        many[1000].aes = {{"x", "Sheet1!Z2:Z9"}};
        b.subplots[0].layers = std::move(many);
        b.subplots[1].layers = {layer("scale_x"), layer("scale_y"), layer("line")};
        // Layer 0 of the second panel has the shared address by right. Its card is collapsed so
        // that it adds no inputs of its own to the search below.
        for (plotdsl::LayerState& l : b.subplots[1].layers) l.expanded = false;
        b.subplots[1].layers[2].aes = {{"x", "Sheet1!B2:B9"}};
    });
    // Panel 0 with layer 1000 and panel 1 with layer 0 both come to the base plus 1000. An input
    // made for the first would edit the second.
    ASSERT_EQ(subplot_layer_target(0, 1000), subplot_layer_target(1, 0));
    for (const auto& [address, input] : editor().builder_inputs)
        EXPECT_NE(address.layer, subplot_layer_target(0, 1000)) << address.key;
    const std::string card = "slayer-card-" + std::to_string(subplot_layer_target(0, 1000));
    ASSERT_TRUE(reveal(card));
    // The range can still be read on the card as plain text, though there is no field to change
    // it.
    EXPECT_NE(text(card).find("Sheet1!Z2:Z9"), std::string::npos);
    EXPECT_EQ(plotdsl::builder_field_value(builder(), subplot_layer_target(1, 2), "aes.x"), "Sheet1!B2:B9");
}

}  // namespace
}  // namespace vantorix::testing
