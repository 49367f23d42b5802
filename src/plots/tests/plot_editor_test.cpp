// The plot editor on a window: insertion from a selection, opening and
// committing, the undo ring, range picks with their header labels, the
// panel's close and pick request, live axis labels, chart export.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "datatable/editing/commit.h"
#include "src/plots/chart_export.h"
#include "src/plots/chart_insert.h"
#include "src/plots/plot_render.h"
#include "configs/config_global.h"
#include "configs/plot_params.h"
#include "plotdsl/parse/plot_fields.h"
#include "plotdsl/parse/toml_parser.h"
#include "src/tests/app_fixture.h"

namespace vantorix::testing {
namespace {

// The helpers act through the window and its sheets, as the app does. Rows and columns are
// zero-based, so {1, 1} is cell B2. sheet() dereferences the tab's sheet without a check, so the
// tab it names must exist and hold a sheet, not a paper.
class PlotEditorTest : public AppFixture {
protected:
    SheetHandle sheet(size_t pane = 0, size_t index = 0) const { return *tab(pane, index).sheet(); }
    // enter_cell_text reports a failure through its result, so a false result means the text went
    // in. The ASSERT sits inside a lambda and returns only from there: after a failure the test is
    // marked failed but the lines after type() still run.
    void type(const SheetHandle& s, uint64_t row, uint64_t col, const std::string& text) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) { ASSERT_FALSE(datatable::enter_cell_text(t, row, col, text)); });
    }
    // Both corners belong to the selection: {1, 1} to {9, 3} is B2:D10. The cursor is the second
    // corner, which also matters for where a plot goes before the first layout. Every call sets
    // whole_cols_selected, so an earlier whole-column selection does not linger.
    void select(const SheetHandle& s, datatable::Cell anchor, datatable::Cell cursor, bool whole_cols = false) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
            t.pointer.whole_cols_selected = whole_cols;
        });
    }
    // Inserts through the window, which works from the active tab. A test that adds tabs must make
    // the right one active before calling this.
    void insert_chart() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
    }
    // The reference points into the sheet's own list, so the list must not be empty, and the
    // reference must not be kept across a change to the list.
    const datatable::EmbeddedPlot& last_plot(const SheetHandle& s) const { return s.read().plots.list.back(); }
    const PlotEditor& editor() const { return state().plot_editor; }
};

TEST_F(PlotEditorTest, InsertChartSourcesFromTheSelection) {
    // Each selected column becomes one range, handed to the aesthetics of points in the order x,
    // y, fill. {1, 1} to {9, 3} covers rows 2 to 10 of B, C and D, so x is B2:B10, y is C2:C10 and
    // fill is D2:D10. One column is too few for points and leaves a bare [plot]. With whole
    // columns selected the row numbers drop out, giving B:B. A second sheet tab makes the ranges
    // carry their sheet's name.
    struct Case {
        datatable::Cell anchor, cursor;
        bool whole_cols;
        bool second_tab;
        const char* source;
    } cases[] = {
        {{1, 1}, {9, 3}, false, false,
         "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"B2:B10\"\ny = \"C2:C10\"\nfill = \"D2:D10\"\n"},
        {{1, 1}, {9, 3}, false, true,
         "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"Sheet1!B2:B10\"\ny = \"Sheet1!C2:C10\"\nfill = "
         "\"Sheet1!D2:D10\"\n"},
        {{1, 1}, {9, 1}, false, false, "[plot]\n"},
        {{4, 4}, {4, 4}, false, false, "[plot]\n"},
        // Seven columns: five referenced, three of them used by points.
        {{0, 0}, {3, 6}, false, false, "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"A1:A4\"\ny = \"B1:B4\"\nfill = \"C1:C4\"\n"},
        {{0, 1}, {99999, 2}, true, false, "[plot]\n\n[[layer]]\nmark = \"points\"\nx = \"B:B\"\ny = \"C:C\"\n"},
    };
    for (const Case& c : cases) {
        // Each case gets its own app state, so the list holds exactly the one plot just inserted
        // and no tab name or selection carries over from the case before.
        AppHandle w = new_app_state(app);
        if (c.second_tab) w.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
        SheetHandle s = *w.read().workspace.panes[0].tabs[0].sheet();
        // The first tab is made active again because a case may just have added a second one, and
        // the selection below is set on the first. "Sheet1" has no space, so it appears in the
        // ranges without quotes.
        w.update(app, [](VantorApp& a, ui::Context<VantorApp>&) {
            a.workspace.panes[0].active = 0;
            a.workspace.panes[0].tabs[0].name = "Sheet1";
        });
        select(s, c.anchor, c.cursor, c.whole_cols);
        w.update(app, [](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
        ASSERT_EQ(s.read().plots.list.size(), 1u);
        EXPECT_EQ(s.read().plots.list[0].source, c.source);
        // A name that needs quotes is always written, quoted.
        w.update(app, [](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].name = "Sheet 1"; });
        // rfind with position 0 matches only at the start of the text, so this checks a prefix.
        // Cases with a bare [plot] are left out, as at(0) throws when there is no column
        // reference.
        if (c.source != std::string("[plot]\n")) EXPECT_EQ(w.read().selected_column_refs().at(0).rfind("'Sheet 1'!", 0), 0u);
    }
}

TEST_F(PlotEditorTest, InsertChartPlacesAndOpensANewPlotWithAFreshId) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 3});
    insert_chart();
    insert_chart();
    ASSERT_EQ(s.read().plots.list.size(), 2u);
    // Both references are taken after the second insertion, so the list does not change while they
    // are in use.
    const auto& a = s.read().plots.list[0];
    const auto& b = s.read().plots.list[1];
    EXPECT_NE(a.id, b.id);
    EXPECT_GT(b.id, a.id);
    EXPECT_EQ(a.width, 600);
    EXPECT_EQ(a.height, 400);
    // The second insertion moves the editor to the newer plot. Besides opening the panel, an
    // insertion draws the plot at once, so the cache already holds an SVG under the new id, and it
    // marks the project as changed.
    EXPECT_EQ(editor().active_plot, std::make_pair(size_t{0}, b.id));
    EXPECT_TRUE(state().side_panels.plot_editor.open);
    EXPECT_FALSE(editor().render_error) << *editor().render_error;
    EXPECT_TRUE(s.read().plots.render_cache.at(b.id).svg);
    EXPECT_TRUE(state().project.dirty);
}

// A new plot lands in the middle of the cells in view, and the next one
// steps down and right off its corner: cards never start on each other.
// Before the grid's first layout a new plot hangs from the cursor's cell.
TEST_F(PlotEditorTest, NewPlotsGoToTheMiddleOfTheViewAndCascade) {
    // No viewport size has been set yet, so the first plot hangs from the cursor, the selection's
    // second corner: row 5, column 2.
    SheetHandle s = sheet();
    type(s, 0, 0, "x");
    type(s, 5, 2, "9");
    select(s, {0, 0}, {5, 2});
    insert_chart();
    ASSERT_EQ(s.read().plots.list.size(), 1u);
    EXPECT_EQ(std::make_pair(s.read().plots.list[0].anchor_row, s.read().plots.list[0].anchor_col),
              std::make_pair(uint64_t{5}, uint64_t{2}));
    // The first plot is removed so that it cannot take part in the cascade, and the sheet is given
    // a viewport as a layout would.
    s.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.plots.list.clear();
        t.view.viewport_size = {1248, 910};
    });
    insert_chart();
    insert_chart();
    ASSERT_EQ(s.read().plots.list.size(), 2u);
    const datatable::PlotOrigin a = datatable::plot_origin(s.read(), s.read().plots.list[0]);
    const datatable::PlotOrigin b = datatable::plot_origin(s.read(), s.read().plots.list[1]);
    // A 600 by 400 plot with its corner at (300, 200) is centred in an area of 1200 by 800, as 300
    // + 600 + 300 = 1200 and 200 + 400 + 200 = 800. That is less than the 1248 by 910 viewport, so
    // the middle is not taken from the whole viewport. The second plot would get the same corner
    // and is moved by 28 both ways, to (328, 228).
    EXPECT_FLOAT_EQ(a.x, 300);
    EXPECT_FLOAT_EQ(a.y, 200);
    EXPECT_FLOAT_EQ(b.x, 328);
    EXPECT_FLOAT_EQ(b.y, 228);
}

TEST_F(PlotEditorTest, InsertChartRefusesATemporaryTab) {
    // The flag alone makes the tab a temporary view. The refusal must leave a notice, add no plot
    // and open no other tab in its place, unlike insertion on a paper.
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[0].temporary = true; });
    insert_chart();
    EXPECT_TRUE(sheet().read().plots.list.empty());
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message,
              "Charts only work on Sheets in the project, not temporary views. Accept the query result first to add a "
              "chart.");
    EXPECT_EQ(names(0).size(), 1u);
}

TEST_F(PlotEditorTest, InsertChartOnAPaperMakesASheet) {
    // A paper has no cells to hang a plot on, so the insertion opens a sheet, makes it active and
    // puts the plot there. There are no selected columns to draw from, hence the bare [plot].
    add_paper();
    insert_chart();
    ASSERT_TRUE(active() && active()->sheet());
    EXPECT_EQ(active()->sheet()->read().plots.list.at(0).source, "[plot]\n");
}

// Ranges are dealt out in the order of the mark's own aesthetics and left-over ranges are dropped:
// chord takes three of five, histogram two. The result is empty when the mark takes no ranges, is
// unknown, or has too few of them.
TEST(DefaultLayerMappings, KeysByMark) {
    const std::vector<std::string> two = {"A:A", "B:B"};
    const std::vector<std::string> five = {"A:A", "B:B", "C:C", "D:D", "E:E"};
    // With two columns the first one names the slices and the second sizes them. With a single
    // column, further down, the pie takes it as value instead of fill, so the one-column result is
    // not simply the first line of this one.
    EXPECT_EQ(default_layer_mappings("geom_pie", two), "fill = \"A:A\"\nvalue = \"B:B\"\n");
    EXPECT_EQ(default_layer_mappings("chord", five), "source = \"A:A\"\ntarget = \"B:B\"\nvalue = \"C:C\"\n");
    EXPECT_EQ(default_layer_mappings("line", five), "x = \"A:A\"\ny = \"B:B\"\nstroke = \"C:C\"\n");
    EXPECT_EQ(default_layer_mappings("histogram", five), "x = \"A:A\"\nfill = \"B:B\"\n");
    EXPECT_EQ(default_layer_mappings("hline", five), "");
    EXPECT_EQ(default_layer_mappings("points", {"A:A"}), "");
    // One column is enough for a mark of one aesthetic.
    const std::vector<std::string> one = {"A:A"};
    EXPECT_EQ(default_layer_mappings("histogram", one), "x = \"A:A\"\n");
    EXPECT_EQ(default_layer_mappings("density", one), "x = \"A:A\"\n");
    EXPECT_EQ(default_layer_mappings("geom_pie", one), "value = \"A:A\"\n");
    EXPECT_EQ(default_layer_mappings("doughnut", one), "value = \"A:A\"\n");
    EXPECT_EQ(default_layer_mappings("vline", one), "");
    EXPECT_EQ(default_layer_mappings("treemap", one), "");
    EXPECT_EQ(default_layer_mappings("histogram", {}), "");
    EXPECT_EQ(default_layer_mappings("nosuchmark", five), "");
    // Ranges are written as quoted TOML strings, so a backslash and a double quote each gain one
    // backslash. The input is the five characters a\b"c and the text between the outer quotes
    // becomes a\\b\"c.
    EXPECT_EQ(mapping_line("x", "a\\b\"c"), "x = \"a\\\\b\\\"c\"\n");
}

TEST_F(PlotEditorTest, OpeningAnotherPlotEmptiesTheRingAndCaches) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 3});
    insert_chart();
    const uint64_t first = last_plot(s).id;
    insert_chart();
    // Every piece of state that belongs to the plot now open is filled by hand, then the other
    // plot is opened in the same update. Anything left over would apply the old plot's undo steps,
    // form values or pick to the new one.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.push_undo();
        a.plot_editor.form.field_values["aes.x"] = "B2:B10";
        a.plot_editor.queued_source = "x";
        a.plot_editor.pick_target = PickTarget{"aes.x", 0};
        s.update(a.workspace.panes.empty() ? cx.app() : cx.app(),
                 [](DataTable& t, ui::Context<DataTable>&) { t.plots.range_pick_active = true; });
        a.open_plot_editor(0, first, cx);
    });
    EXPECT_TRUE(editor().undo_ring.empty());
    EXPECT_TRUE(editor().form.field_values.empty());
    EXPECT_FALSE(editor().queued_source);
    EXPECT_FALSE(editor().pick_target);
    // A pick has two halves, the target in the editor and a flag on the sheet. Both must be
    // cleared, or the sheet would go on acting as if a range were being picked.
    EXPECT_FALSE(s.read().plots.range_pick_active);
    // The editor now shows the first plot, yet comparing with the last one holds: both were
    // inserted from the same selection and have the same text. The three aesthetics are x, y and
    // fill from columns B, C and D.
    EXPECT_EQ(editor().pending_source, last_plot(s).source);
    EXPECT_EQ(editor().builder.layers.at(0).aes.size(), 3u);
}

TEST_F(PlotEditorTest, OpeningAnUnknownIdGivesAnEmptyText) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.open_plot_editor(0, 987654, cx); });
    // The unknown id is still taken as the active plot. The pending text is present but empty,
    // which differs from having no pending text, and the builder has no layers left from an
    // earlier plot.
    EXPECT_EQ(editor().active_plot, std::make_pair(size_t{0}, uint64_t{987654}));
    EXPECT_EQ(editor().pending_source, "");
    EXPECT_TRUE(editor().builder.layers.empty());
}

TEST_F(PlotEditorTest, UndoRingKeepsTheLastFifty) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        // Each pass changes the builder first, so every pushed text is different. Of 60 texts the
        // first 10 fall out at the front: the oldest kept is number 11 and the newest, at the
        // back, is number 60.
        for (int i = 1; i <= 60; ++i) {
            a.plot_editor.builder.x_label = "label " + std::to_string(i);
            a.plot_editor.push_undo();
        }
    });
    ASSERT_EQ(editor().undo_ring.size(), 50u);
    EXPECT_NE(editor().undo_ring.front().find("label 11"), std::string::npos) << editor().undo_ring.front();
    EXPECT_NE(editor().undo_ring.back().find("label 60"), std::string::npos);
}

TEST_F(PlotEditorTest, CommitStoresTextThatDoesNotBuildAndClearsTheErrorAfter) {
    SheetHandle s = sheet();
    insert_chart();
    // The mark does not exist, so the build fails, but the plot still takes the text as written.
    // The failure goes to render_error, which the next commit that builds clears.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.commit_source_str_to_plot("[[layer]]\nmark = \"nope\"\n", cx); });
    EXPECT_EQ(last_plot(s).source, "[[layer]]\nmark = \"nope\"\n");
    ASSERT_TRUE(editor().render_error);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.commit_source_str_to_plot("[plot]\n", cx); });
    EXPECT_FALSE(editor().render_error);
}

// The plots on a sheet are drawn with the plot theme setting (the SVG
// carries its background colour), again when the setting changes, and with
// the plot's own theme where it has one.
TEST_F(PlotEditorTest, PlotsOnASheetUseThePlotThemeSetting) {
    // Gives the theme's background as the colour text that appears in the SVG, so a search for it
    // tells which theme a plot was drawn with.
    const auto bg_of = [](const char* id) {
        const configs::ResolvedPlotTheme theme = configs::builtin_plot_theme(id, {});
        return plotdsl::plot_theme::color_text(configs::plot_theme_values(theme).palette.bg);
    };
    const std::string light = bg_of("vantor_light"), dark = bg_of("vantor_dark");
    // If both themes had the same background, the searches below could not tell them apart and
    // would prove nothing.
    ASSERT_NE(light, dark);
    configs::install_config(app, configs::Config::defaults());
    SheetHandle s = sheet();
    for (uint64_t r = 0; r < 4; ++r) type(s, r, 0, std::to_string(r * 3 + 1));
    select(s, {0, 0}, {3, 0});
    insert_chart();
    const uint64_t id = last_plot(s).id;
    // Reads the cache afresh on each call and returns a copy, so the checks after a redraw see the
    // new SVG. A missing SVG becomes an empty text, which fails the searches for a colour that
    // should be there.
    const auto svg = [&] { return s.read().plots.render_cache.at(id).svg.value_or(""); };
    EXPECT_NE(svg().find(light), std::string::npos) << "the light setting";
    EXPECT_EQ(svg().find(dark), std::string::npos);

    configs::Config c = configs::current_config(app);
    c.set_plot_theme("vantor_dark");
    configs::install_config(app, std::move(c));
    // Installing a config does not have to redraw within the call. Running the dispatcher until it
    // is idle lets the work that follows the change finish before the SVG is read.
    dispatcher->run_until_parked();
    EXPECT_NE(svg().find(dark), std::string::npos) << "drawn again with the dark setting";
    EXPECT_EQ(svg().find(light), std::string::npos);
    // A recalculation draws with the setting too.
    type(s, 0, 0, "5");
    dispatcher->run_until_parked();
    EXPECT_NE(svg().find(dark), std::string::npos) << "after a recalculation";

    // The plot's own theme wins over the setting.
    s.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.plots.find(id)->theme_id = "vantor_light"; });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_plot_theme(cx); });
    EXPECT_NE(svg().find(light), std::string::npos) << "the plot's own theme";
}

// A plot whose text names the light theme stays light under the dark
// setting after a form edit: the edit wrote the plot back without its
// theme, and the card turned dark.
TEST_F(PlotEditorTest, AFormEditKeepsTheLightThemeThePlotNames) {
    const auto bg_of = [](const char* id) {
        const configs::ResolvedPlotTheme theme = configs::builtin_plot_theme(id, {});
        return plotdsl::plot_theme::color_text(configs::plot_theme_values(theme).palette.bg);
    };
    const std::string light = bg_of("vantor_light"), dark = bg_of("vantor_dark");
    ASSERT_NE(light, dark);
    // The dark setting is in place before the plot exists, so a light background can only come
    // from the theme named in the plot's text.
    configs::Config c = configs::Config::defaults();
    c.set_plot_theme("vantor_dark");
    configs::install_config(app, std::move(c));
    SheetHandle s = sheet();
    for (uint64_t r = 0; r < 4; ++r) type(s, r, 0, std::to_string(r * 3 + 1));
    select(s, {0, 0}, {3, 0});
    insert_chart();
    const uint64_t id = last_plot(s).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The theme key stands above the first table header because in TOML a key after a header
        // belongs to that table. Opening the plot again then loads the builder from this text, so
        // the form edit below starts with the theme known to it.
        a.commit_source_str_to_plot(
            "theme = \"vantor_light\"\n\n[[layer]]\nmark = \"points\"\nx = \"A1:A4\"\ny = \"A1:A4\"\n", cx);
        a.open_plot_editor(0, id, cx);
    });
    dispatcher->run_until_parked();
    const auto svg = [&] { return s.read().plots.render_cache.at(id).svg.value_or(""); };
    ASSERT_NE(svg().find(light), std::string::npos) << "the plot's named theme";
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.apply_builder_field_value(kAppearanceFieldLayer, "appearance.x_label", "Month", cx);
    });
    // The axis titles reach the plot once typing pauses.
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    dispatcher->run_until_parked();
    // The text is checked as well as the picture: the edit writes the whole plot out from the
    // builder, so a theme the builder did not hold would vanish from the source.
    const std::string source = last_plot(s).source;
    EXPECT_NE(source.find("x_label = \"Month\""), std::string::npos) << source;
    EXPECT_NE(source.find("theme = \"vantor_light\""), std::string::npos) << source;
    EXPECT_NE(svg().find(light), std::string::npos) << "still light after the edit";
    EXPECT_EQ(svg().find(dark), std::string::npos);
}

// A build that fails keeps the last good picture on the card, with the error.
TEST_F(PlotEditorTest, AFailedRenderKeepsTheLastGoodPicture) {
    SheetHandle s = sheet();
    for (uint64_t r = 0; r < 4; ++r) type(s, r, 0, std::to_string(r + 1));
    select(s, {0, 0}, {3, 0});
    insert_chart();
    const uint64_t id = last_plot(s).id;
    // This is a copy, not a reference, as the failed build below changes the same cache entry and
    // the old picture is needed for the comparison.
    const datatable::PlotRender good = s.read().plots.render_cache.at(id);
    ASSERT_TRUE(good.svg);
    ASSERT_FALSE(good.picture.empty());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.commit_source_str_to_plot("[[layer]]\nmark = \"nope\"\n", cx); });
    const datatable::PlotRender& failed = s.read().plots.render_cache.at(id);
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.svg, good.svg);
    EXPECT_FALSE(failed.picture.empty()) << "the card still shows the last good picture";
    // Exporting is refused with the error rather than writing the old picture.
    s.update(app, [&](DataTable& t, ui::Context<DataTable>&) { EXPECT_FALSE(chart_svg(t, id, PlotThemeSetting())); });
}

TEST_F(PlotEditorTest, CommitWithoutActivePlotOrAfterThePlotIsGoneChangesNothing) {
    // No plot has been opened, so there is nowhere to write to, and the commit must not make a
    // plot active by itself.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.commit_source_str_to_plot("[plot]\n", cx); });
    EXPECT_FALSE(editor().active_plot);
    SheetHandle s = sheet();
    insert_chart();
    // Clearing the list leaves active_plot naming a plot that no longer exists. The error text set
    // next is a marker: a commit that cleared or replaced the error before looking the plot up
    // would lose it.
    s.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.plots.list.clear(); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.render_error = "kept";
        a.commit_source_str_to_plot("[plot]\n", cx);
    });
    EXPECT_EQ(editor().render_error, "kept");
}

TEST_F(PlotEditorTest, RegenerateWithoutSourceEditorKeepsTextPending) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 2});
    insert_chart();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // With no source input to show the text, the regenerated text must stay in pending_source
        // for later use. It is committed to the plot all the same.
        a.plot_editor.source_input.reset();
        a.plot_editor.builder.y_label = "Revenue";
        a.regenerate_source_from_builder(cx);
    });
    ASSERT_TRUE(editor().pending_source);
    EXPECT_NE(editor().pending_source->find("y_label = \"Revenue\""), std::string::npos);
    EXPECT_EQ(last_plot(s).source, *editor().pending_source);
}

TEST_F(PlotEditorTest, RangePickHeadersBecomeLabels) {
    // A text header in the first row is cut from the range and becomes the axis label: B1:B20
    // turns into B2:B20 and y_label into Revenue. B1:B1 keeps its only row but still gives the
    // label. 2024 reads as a number, so it counts as data and nothing changes. params.label is not
    // an axis, so the header is cut but no label is set. Text that is not a range is stored as
    // typed.
    struct Case {
        const char* key;
        const char* header;
        const char* picked;
        // What the field holds after the pick. It can differ from the picked text in two ways: the
        // header row is cut off, and a sheet name with a space gains its quotes.
        const char* value;
        std::optional<std::string> y_label, x_label;
    } cases[] = {
        {"aes.y", "Revenue", "Sheet 1!B1:B20", "'Sheet 1'!B2:B20", "Revenue", std::nullopt},
        {"aes.x", "Revenue", "B1:B1", "B1:B1", std::nullopt, "Revenue"},
        {"aes.y", "2024", "B1:B20", "B1:B20", std::nullopt, std::nullopt},
        {"params.label", "Revenue", "B1:B20", "B2:B20", std::nullopt, std::nullopt},
        {"aes.y", "Revenue", "not a range", "not a range", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        AppHandle w = new_app_state(app);
        // The pick alone: the live labels, which the change observer would
        // also set from the header, are tested on their own.
        w.update(app, [](VantorApp& a, ui::Context<VantorApp>&) {
            // The hook is replaced before the chart is inserted, so any label found below was set
            // by the pick itself.
            a.observer_hooks.live_axis_labels = [](VantorApp&, const SheetHandle&, ui::Context<VantorApp>&) {};
        });
        SheetHandle s = *w.read().workspace.panes[0].tabs[0].sheet();
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            // The header goes into B1, just above the selection that starts at B2, so the chart
            // begins with ranges that do not contain it.
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, 1, c.header));
            t.view.selection_anchor = datatable::Cell{1, 1};
            t.view.cursor = datatable::Cell{9, 2};
        });
        w.update(app, [&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.insert_chart(cx);
            a.request_range_pick(c.key, 0, cx);
            EXPECT_TRUE(s.read().plots.range_pick_active);
            a.apply_picked_range(c.picked, cx);
        });
        const PlotEditor& e = w.read().plot_editor;
        EXPECT_EQ(plotdsl::builder_field_value(e.builder, 0, c.key), c.value) << c.key << " " << c.picked;
        EXPECT_EQ(e.builder.y_label, c.y_label) << c.picked;
        EXPECT_EQ(e.builder.x_label, c.x_label) << c.picked;
        // Applying a range ends the pick everywhere at once: the target, the picker's state and
        // the sheet's flag. Range and label change together as one undo step, so a single undo
        // takes back both.
        EXPECT_FALSE(e.pick_target);
        EXPECT_EQ(e.range_picker_state, 0u);
        EXPECT_FALSE(s.read().plots.range_pick_active);
        EXPECT_EQ(e.undo_ring.size(), 1u);
        // The regenerated text was committed into the plot.
        EXPECT_EQ(s.read().plots.list.back().source, plotdsl::plot_to_toml(e.builder));
    }
}

// Builder fields written through the window: each edit is in the plot's
// text at once and reads back from the builder.
TEST_F(PlotEditorTest, BuilderFieldEditsCommitAtOnce) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 3});
    insert_chart();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The text holds something for the addresses used below: a layer, a second y scale, a
        // layout, a first subplot with its own layer, and a second, empty subplot that only
        // receives a title. Opening the plot again loads all of it into the builder.
        a.commit_source_str_to_plot(
            "[plot]\ntitle = \"T\"\n\n[[layer]]\nmark = \"points\"\nx = \"B2:B10\"\ny = \"C2:C10\"\n\n"
            "[scale.y2]\nlabel = \"Two\"\n\n[layout]\nncol = 2\n\n[[subplot]]\n[[subplot.layer]]\nmark = \"line\"\n"
            "x = \"A1:A3\"\ny = \"B1:B3\"\n\n[[subplot]]\n",
            cx);
        a.open_plot_editor(0, a.plot_editor.active_plot->second, cx);
    });
    struct Case {
        // A plain number is an index into the plot's layers; the named targets stand for the plot,
        // the layout, a subplot or a layer inside a subplot. The last case casts -16 to an
        // unsigned value, which wraps round to 18446744073709551600 and matches none of them.
        uint64_t layer;
        const char* key;
        const char* value;
        // What the field gives back, which is not always what was written: a gap of -800 is held
        // at -500, and a value sent to an address that names nothing reads back as empty.
        const char* read;
    } cases[] = {
        {0, "params.size", "5", "5"},
        {0, "aes.fill", "D2:D10", "D2:D10"},
        {0, "params.palette.color", "shade", "shade"},
        {plotdsl::PLOT_TARGET, "appearance.legend", "top", "top"},
        {plotdsl::PLOT_TARGET, "appearance.global_x", "B2:B10", "B2:B10"},
        {plotdsl::LAYOUT_TARGET, "layout.gap", "-800", "-500"},
        {plotdsl::LAYOUT_TARGET, "axis.2.format", ",.0f", ",.0f"},
        {plotdsl::LAYOUT_TARGET, "axis.x.color", "#ff0000", "#ff0000"},
        {plotdsl::subplot_target(1), "subplot.title", "Second", "Second"},
        {plotdsl::subplot_layer_target(0, 0), "params.linetype", "dashed", "dashed"},
        // An address that names nothing still commits the text.
        {static_cast<uint64_t>(-16), "params.size", "9", ""},
    };
    for (const Case& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            // The flag is put down before each edit, so finding it up afterwards shows that this
            // edit asked the form to reload.
            a.plot_editor.form_reload = false;
            a.apply_builder_field_value(c.layer, c.key, c.value, cx);
        });
        EXPECT_EQ(plotdsl::builder_field_value(editor().builder, c.layer, c.key), c.read) << c.key;
        EXPECT_EQ(last_plot(s).source, plotdsl::plot_to_toml(editor().builder)) << c.key;
        EXPECT_TRUE(editor().form_reload) << c.key;
        EXPECT_TRUE(plotdsl::figure_parse(last_plot(s).source).ok()) << last_plot(s).source;
    }
    // The written text reads back into the same fields.
    const plotdsl::PlotState again = plotdsl::PlotState::from_toml(last_plot(s).source);
    // All fields are read again from the final text, so this also catches an edit that undid an
    // earlier one or a field that is held in the builder but not written out.
    for (const Case& c : cases) EXPECT_EQ(plotdsl::builder_field_value(again, c.layer, c.key), c.read) << c.key;
    // The palette is one text with parts split by commas. Only the colour part was set, so the
    // part before it stays empty and the comma keeps its place.
    EXPECT_NE(last_plot(s).source.find("palette = \", shade\""), std::string::npos) << last_plot(s).source;
}

// The form's switches write true or false; a button group writes its
// chosen text, and nothing without a usable choice.
TEST_F(PlotEditorTest, SwitchesAndButtonGroupsWriteTheirChoice) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 2});
    insert_chart();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { builder_switch_clicked(a, 0, "params.smooth", true, cx); });
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "params.smooth"), "true");
    EXPECT_NE(last_plot(s).source.find("smooth = true"), std::string::npos) << last_plot(s).source;
    // Switching off writes an explicit false instead of removing the key, so the choice stays in
    // the text and does not fall back to a default.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { builder_switch_clicked(a, 0, "params.smooth", false, cx); });
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "params.smooth"), "false");
    const std::vector<std::string> shapes{"circle", "square"};
    // The cases build on each other, so their order matters. {1, 0} uses its first entry, index 1,
    // and writes square. The empty list and index 2, which is past the two shapes, write nothing
    // and leave that square in place. {0} then writes circle.
    struct Case {
        std::vector<size_t> selected;
        const char* value;
    } cases[] = {{{1, 0}, "square"}, {{}, "square"}, {{2}, "square"}, {{0}, "circle"}};
    for (const Case& c : cases) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            builder_button_clicked(a, 0, "params.shape", shapes, c.selected, cx);
        });
        EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "params.shape"), c.value);
        EXPECT_EQ(last_plot(s).source, plotdsl::plot_to_toml(editor().builder));
    }
}

// A title typed one key every 100 ms reaches the plot once, 300 ms after
// the last key; the source editor follows every key.
TEST_F(PlotEditorTest, TitleKeystrokesCommitOnceTypingPauses) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 2});
    insert_chart();
    const std::string before = last_plot(s).source;
    std::string typed;
    for (char c : std::string("Sales")) {
        typed += c;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.apply_builder_field_value(kAppearanceFieldLayer, "appearance.title", typed, cx);
        });
        // The typed text shows in the source input where there is one, and otherwise in the
        // pending text, so the test holds for both.
        const std::string shown =
            editor().source_input ? editor().source_input->read().text() : editor().pending_source.value_or("");
        EXPECT_NE(shown.find("title = \"" + typed + "\""), std::string::npos) << shown;
        EXPECT_FALSE(editor().form_reload);
        dispatcher->advance_clock(std::chrono::milliseconds(100));
        // Each key starts the 300 ms wait again. If the first key's wait ran on, it would end
        // within this loop of five steps of 100 ms and commit an unfinished title.
        EXPECT_EQ(last_plot(s).source, before) << typed;
    }
    // The loop already let 100 ms pass after the last key, so this makes 250 ms and nothing is
    // committed yet. The next 50 ms complete the 300 ms.
    dispatcher->advance_clock(std::chrono::milliseconds(150));
    EXPECT_EQ(last_plot(s).source, before);
    dispatcher->advance_clock(std::chrono::milliseconds(50));
    dispatcher->run_until_parked();
    EXPECT_NE(last_plot(s).source.find("title = \"Sales\""), std::string::npos) << last_plot(s).source;
    // The count goes up by one with each of the five keys.
    EXPECT_EQ(editor().builder_edit_generation, 5u);
    // A field edit in between is committed at once; the pending title
    // follows with it.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.apply_builder_field_value(kAppearanceFieldLayer, "appearance.x_label", "Month", cx);
        // The size edit writes the whole builder out at once, and the builder already holds the
        // waiting x_label. No time passes between the two edits, so the label cannot have arrived
        // through its own wait.
        a.apply_builder_field_value(0, "params.size", "6", cx);
    });
    EXPECT_NE(last_plot(s).source.find("x_label = \"Month\""), std::string::npos);
    EXPECT_NE(last_plot(s).source.find("size = 6"), std::string::npos);
}

// Opening another plot within the quiet period still gives the typed title
// to the plot it was typed for.
TEST_F(PlotEditorTest, OpeningAnotherPlotKeepsAPendingTitle) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 2});
    insert_chart();
    const uint64_t first = editor().active_plot->second;
    insert_chart();
    // All three steps run in one update, so the wait for the title is still open when the editor
    // moves on and the builder takes the other plot's contents. The title must reach the first
    // plot despite that.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_plot_editor(0, first, cx);
        a.apply_builder_field_value(kAppearanceFieldLayer, "appearance.title", "Kept", cx);
        a.open_plot_editor(0, s.read().plots.list.back().id, cx);
    });
    // Letting the 300 ms run out checks the other side too: a late commit must not put the old
    // title into the plot that is open now.
    dispatcher->advance_clock(std::chrono::milliseconds(400));
    EXPECT_NE(s.read().plots.find(first)->source.find("title = \"Kept\""), std::string::npos);
    EXPECT_EQ(s.read().plots.list.back().source.find("Kept"), std::string::npos);
}

TEST_F(PlotEditorTest, PickBringsThePlotsTabForwardAndConfirmWithoutInputAppliesEmpty) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 2});
    insert_chart();
    add_sheet();
    // The pick is asked for while the added sheet is in front, and it must bring the plot's own
    // tab, index 0, forward. Without an input there is no text to read, so confirming applies an
    // empty range, which clears x.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.request_range_pick("aes.x", 0, cx);
        a.plot_editor.range_picker_input.reset();
        a.confirm_range_pick(cx);
    });
    EXPECT_EQ(state().workspace.panes[0].active, 0u);
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), "");
}

TEST_F(PlotEditorTest, ClosingClearsEveryPickAndASecondRequestRetargets) {
    SheetHandle s = sheet();
    select(s, {1, 1}, {9, 2});
    insert_chart();
    add_sheet();
    SheetHandle other = sheet(0, 1);
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.request_range_pick("aes.x", 0, cx);
        // The picker is moved away from its starting place, so the second request can be seen to
        // put it back at (300, 220) as well as to change the target.
        a.plot_editor.range_picker_x = 10;
        a.plot_editor.range_picker_y = 20;
        a.request_range_pick("aes.y", 0, cx);
        s.update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.plots.range_pick_active = true; });
    });
    EXPECT_EQ(editor().pick_target, (PickTarget{"aes.y", 0}));
    // The picker starts from what the field holds now. The selection {1, 1} to {9, 2} gave y the
    // range C2:C10, written here with the quoted sheet name.
    EXPECT_EQ(editor().pick_pending_text, "'Sheet 1'!C2:C10");
    EXPECT_EQ(editor().range_picker_x, 300);
    EXPECT_EQ(editor().range_picker_y, 220);
    // The flag is up on the other sheet as well, since a range may be picked from any of them.
    // Closing must therefore clear it on every sheet and not just on the plot's own.
    EXPECT_TRUE(other.read().plots.range_pick_active);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_plot_editor(cx); });
    EXPECT_FALSE(state().side_panels.plot_editor.open);
    EXPECT_FALSE(editor().pick_target);
    EXPECT_FALSE(s.read().plots.range_pick_active);
    EXPECT_FALSE(other.read().plots.range_pick_active);
    // Closing ends the pick and hides the panel but does not forget which plot was being edited.
    EXPECT_TRUE(editor().active_plot);
}

TEST_F(PlotEditorTest, ClosingWithAPaperActiveMovesNoFocus) {
    insert_chart();
    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The flag is put down first, as earlier steps may have raised it. With a paper in front
        // there is no sheet to focus, so closing must leave it down.
        a.focus_active_sheet = false;
        a.close_plot_editor(cx);
    });
    EXPECT_FALSE(state().focus_active_sheet);
}

TEST_F(PlotEditorTest, LiveAxisLabelsFollowHeadersButNeverReplaceTypedOnes) {
    SheetHandle s = sheet();
    type(s, 0, 1, "Revenue");
    type(s, 0, 2, "Cost");
    select(s, {1, 1}, {19, 2});
    insert_chart();
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_live_axis_labels(s, cx); });
    // The label is a reference in braces to the header cell, not the header's text, so it goes on
    // following the cell. x covers B2:B20, and the cell above its first row is B1.
    EXPECT_EQ(editor().builder.x_label, "{'Sheet 1'!B1}");
    EXPECT_EQ(editor().builder.y_label, "{'Sheet 1'!C1}");
    EXPECT_TRUE(editor().form_reload);
    ASSERT_TRUE(editor().queued_source);
    EXPECT_EQ(last_plot(s).source, *editor().queued_source);
    // A second notification changes nothing.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The queued text is emptied first, so it would be filled again if the second call wrote
        // anything. Labels that are already right must cause no new commit.
        a.plot_editor.queued_source.reset();
        a.apply_live_axis_labels(s, cx);
    });
    EXPECT_FALSE(editor().queued_source);
    // A typed label stays.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.builder.y_label = "My cost";
        a.apply_live_axis_labels(s, cx);
    });
    EXPECT_EQ(editor().builder.y_label, "My cost");
    // Closed panel: nothing.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        // The label is removed so that there is a gap to fill, as there was at the start. With the
        // panel closed it must stay empty.
        a.plot_editor.builder.x_label.reset();
        a.close_plot_editor(cx);
        a.apply_live_axis_labels(s, cx);
    });
    EXPECT_FALSE(editor().builder.x_label);
}

// A builder range on another sheet takes its live label from the header
// above it on that sheet, not from the cell of the same address on the
// plot's own sheet.
TEST_F(PlotEditorTest, LiveAxisLabelsOfAnotherSheetsRangeComeFromThatSheet) {
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.workspace.panes[0].tabs[0].name = "Report";
        a.workspace.panes[0].tabs[1].name = "Data";
        a.workspace.panes[0].active = 0;
    });
    SheetHandle report = sheet(0, 0), data = sheet(0, 1);
    // Both sheets have text in C1, so looking on the wrong sheet would still find a header and
    // give a label. Only the sheet name in the result tells the two apart.
    type(report, 0, 1, "Summary");
    type(report, 0, 2, "Notes");
    type(data, 0, 2, "Revenue");
    select(report, {1, 1}, {19, 2});
    insert_chart();
    // Only y is pointed at the other sheet. x keeps its range on Report, so one call has to work
    // out each axis from the sheet of its own range.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_builder_field_value(0, "aes.y", "Data!C2:C20", cx); });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_live_axis_labels(report, cx); });
    EXPECT_EQ(editor().builder.x_label, "{Report!B1}");
    EXPECT_EQ(editor().builder.y_label, "{Data!C1}") << "not Report's C1";
}

TEST_F(PlotEditorTest, LiveAxisLabelsSkipRangesFromTheFirstRow) {
    SheetHandle s = sheet();
    type(s, 0, 1, "Revenue");
    // The range starts in row 1 and has no row above it to hold a header. Revenue is its first
    // cell and must not be taken as a label here.
    select(s, {0, 1}, {19, 2});
    insert_chart();
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_live_axis_labels(s, cx); });
    EXPECT_FALSE(editor().builder.x_label);
}

TEST_F(PlotEditorTest, CatalogueLeavesOutPreviewTabsAndSheetsWithoutData) {
    // Three tabs cover the three outcomes: the first has no data, the second has data and is
    // listed, and the third has the same data but is made temporary below.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.add_sheet_tab(cx);
    });
    auto data = std::make_shared<datatable::Dataset>(
        datatable::Dataset::from_rows("d", {"a", "b"}, {{"1", "2"}}));
    sheet(0, 1).update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(data); });
    sheet(0, 2).update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(data); });
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.workspace.panes[0].tabs[2].temporary = true; });
    const SheetColumnCatalogue catalogue = state().sheet_column_catalogue();
    ASSERT_EQ(catalogue.size(), 1u);
    EXPECT_EQ(catalogue[0].sheet, "Sheet 2");
    EXPECT_EQ(catalogue[0].columns, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace vantorix::testing

namespace vantorix::testing {
namespace {

// Adds a folder of its own to each test and calls the finishing steps directly with the dialog's
// answer, so most of these tests need no dialog. Errors are read from the window's notices, where
// a failed export is shown.
class ChartExportTest : public PlotEditorTest {
protected:
    TestFolder folder{"vx-chart-export-"};
    // Binary mode keeps the bytes of a PNG as they are. A file that cannot be opened reads as an
    // empty text, so a missing file fails the comparisons and does not stop the test run.
    std::string read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::string> error_titles() const {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications)
            if (n.kind == NotificationKind::Error) out.push_back(n.message);
        return out;
    }
    static constexpr const char* kSvg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"><rect width=\"10\" height=\"10\" "
        "fill=\"red\"/></svg>";
};

TEST_F(ChartExportTest, CancelWritesNothingAndShowsNothing) {
    finish_chart_svg_export(window.downgrade(), app, kSvg, DialogCancelled{});
    finish_chart_png_export(window.downgrade(), app, kSvg, 10, 10, DialogCancelled{});
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    EXPECT_TRUE(error_titles().empty());
}

TEST_F(ChartExportTest, WritesReplaceAnExistingFile) {
    // The old contents are longer than the new chart, so a write that did not replace the whole
    // file would leave a tail behind. The inner braces close the stream before the export starts.
    const auto path = folder.path / "chart.svg";
    { std::ofstream(path) << "old contents that are longer than the chart itself, much longer"; }
    finish_chart_svg_export(window.downgrade(), app, kSvg, path);
    EXPECT_EQ(read(path), kSvg);
    const auto png = folder.path / "chart.png";
    finish_chart_png_export(window.downgrade(), app, kSvg, 12, 8, png);
    const std::string bytes = read(png);
    // 24 bytes reach to the end of the height in a PNG header. The first byte of the signature is
    // not a letter, so the name is compared from the second byte on.
    ASSERT_GT(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // No temporary file is left beside the charts.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);
    EXPECT_TRUE(error_titles().empty());
}

TEST_F(ChartExportTest, AMissingFolderGivesExportFailed) {
    // The export does not create missing folders. The card has a general title, and the system's
    // own reason goes into its detail.
    finish_chart_svg_export(window.downgrade(), app, kSvg, folder.path / "missing" / "chart.svg");
    ASSERT_EQ(error_titles(), std::vector<std::string>{"Export failed"});
    const Notification& card = state().notices.notifications.back();
    ASSERT_TRUE(card.detail);
    EXPECT_NE(card.detail->find("No such file or directory"), std::string::npos) << *card.detail;
}

TEST_F(ChartExportTest, ARasteriserFailureGivesExportFailed) {
    finish_chart_png_export(window.downgrade(), app, "not svg", 10, 10, folder.path / "chart.png");
    EXPECT_EQ(error_titles(), std::vector<std::string>{"Export failed"});
    // A picture that cannot be drawn must not leave an empty or partial file under the chosen
    // name.
    EXPECT_FALSE(std::filesystem::exists(folder.path / "chart.png"));
}

TEST_F(ChartExportTest, AZeroSizeRasterisesAtOnePixel) {
    const auto path = folder.path / "chart.png";
    // A false result means there was no error. Zero in either direction is raised to one pixel, so
    // a plot without a size still gives a valid file.
    ASSERT_FALSE(write_chart_png(path, kSvg, 0, 0));
    const std::string bytes = read(path);
    ASSERT_GT(bytes.size(), 24u);
    // The IHDR chunk: width and height as big-endian 32-bit numbers.
    auto be32 = [&](size_t at) {
        // Each char goes through uint8_t first: where char is signed, a byte of 0x80 or more would
        // otherwise widen to a negative number and spoil the upper bits. Width starts at byte 16,
        // after the 8-byte signature, the 4-byte chunk length and the 4-byte chunk type; height
        // follows at 20.
        return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) |
               (uint32_t(uint8_t(bytes[at + 2])) << 8) | uint32_t(uint8_t(bytes[at + 3]));
    };
    EXPECT_EQ(be32(16), 1u);
    EXPECT_EQ(be32(20), 1u);
}

// Without a save dialog (a desktop without a portal, or no desktop at all)
// the window's path prompt asks where the chart goes, as saving a project
// does, and the chart is written there.
TEST_F(ChartExportTest, WithoutASaveDialogThePathPromptAsks) {
    struct NoDialog final : ui::Desktop {
        std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
        std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
        platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
        // Answering with nullopt says that there is no dialog to show, which is not the same as a
        // user who cancels: a cancel ends the export, while this leads on to the path prompt.
        void file_dialog(bool, const ui::FileDialogOptions&, FilesFn done) override { done(std::nullopt); }
    } desktop;
    insert_chart();
    // The first pass has a desktop whose dialog is missing and exports a PNG, the second has no
    // desktop at all and exports an SVG. Between them both ways to the prompt and both formats are
    // covered.
    for (const bool portal_missing : {true, false}) {
        SCOPED_TRACE(portal_missing ? "a desktop without the dialog" : "no desktop");
        app.set_global<DesktopGlobal>(DesktopGlobal{portal_missing ? &desktop : nullptr});
        const datatable::ChartFormat format = portal_missing ? datatable::ChartFormat::Png : datatable::ChartFormat::Svg;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.start_chart_export(sheet(), last_plot(sheet()).id, format, cx); });
        dispatcher->run_until_parked();
        EXPECT_TRUE(error_titles().empty());
        ASSERT_TRUE(state().path_prompt.open_path_input);
        ASSERT_TRUE(state().path_prompt.open_path_chart);
        EXPECT_EQ(state().path_prompt.open_path_chart->png, portal_missing);
        const auto path = folder.path / (portal_missing ? "out.png" : "out.svg");
        // The path is entered and submitted as a user would do it. The prompt is shared with
        // opening files, so open_path_chart is what tells a waiting chart export apart.
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.path_prompt.open_path_input->update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
                t.set_text(path.string(), tcx);
            });
            a.submit_open_path(cx);
        });
        dispatcher->run_until_parked();
        EXPECT_TRUE(error_titles().empty());
        ASSERT_TRUE(std::filesystem::exists(path));
        EXPECT_EQ(read(path).substr(0, portal_missing ? 4 : 1), portal_missing ? "\x89PNG" : "<");
        // The waiting export must be gone after the submit, or the next path entered in the prompt
        // would be taken for a chart. It also lets the second pass start without it.
        EXPECT_FALSE(state().path_prompt.open_path_chart);
    }
    // The global holds a plain pointer to the desktop on this test's stack, so it is emptied
    // before that object goes out of scope.
    app.set_global<DesktopGlobal>(DesktopGlobal{});
}

TEST_F(ChartExportTest, ARequestExportsTheSvgOfThePlotAsItWasThen) {
    struct AnswerLater final : ui::Desktop {
        std::vector<ui::FileDialogOptions> asked;
        // The dialog's answer is held back here, so the test can change the plot between the
        // request and the answer.
        FilesFn pending;
        std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
        std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
        platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
        void file_dialog(bool, const ui::FileDialogOptions& options, FilesFn done) override {
            asked.push_back(options);
            pending = std::move(done);
        }
    } desktop;
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    SheetHandle s = sheet();
    type(s, 1, 1, "1");
    type(s, 2, 1, "2");
    type(s, 1, 2, "3");
    type(s, 2, 2, "4");
    select(s, {1, 1}, {2, 2});
    insert_chart();
    const uint64_t id = last_plot(s).id;
    // A copy of the SVG as it is at the moment of the request; the cache entry changes with the
    // commit further down.
    const std::string svg = *s.read().plots.render_cache.at(id).svg;
    s.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.plots.export_request = datatable::ChartExportRequest{id, datatable::ChartFormat::Svg};
    });
    // Taking the request also removes it from the sheet, so one request asks for one file only.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.take_chart_export_request(s, cx); });
    EXPECT_FALSE(s.read().plots.export_request);
    ASSERT_EQ(desktop.asked.size(), 1u);
    EXPECT_EQ(desktop.asked[0].current_name, "chart.svg");
    // An edit while the dialog is open does not change the exported chart.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.commit_source_str_to_plot("[plot]\n", cx); });
    const auto path = folder.path / "out.svg";
    // The answer arrives after the plot was cut down to a bare [plot]. The file must still match
    // the earlier copy, so the SVG has to be fixed when the request is taken, not when the path is
    // known.
    desktop.pending(std::vector<std::string>{path.string()});
    dispatcher->run_until_parked();
    EXPECT_EQ(read(path), svg);
    app.set_global<DesktopGlobal>(DesktopGlobal{});
}

}  // namespace
}  // namespace vantorix::testing
