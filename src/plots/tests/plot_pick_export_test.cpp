// The range picker "Select a data range" and the Export Chart dialog in an
// offscreen window, over a sheet whose cells are typed in: opening from a
// field's pick button, the sheet's selection in the picker, its closes,
// confirms and drag, the header of the referenced sheet; the dialog from
// the plot's context menu, its closes, its drag and the files it writes.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "datatable/editing/commit.h"
#include "datatable/render/plot_ids.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "plotdsl/model/data_ref.h"
#include "plotdsl/model/range_text.h"
#include "plotdsl/parse/plot_fields.h"
#include "src/bars/color_or_range_input.h"
#include "src/query/data_files.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix::testing {
namespace {

// A desktop whose folder prompt answers with `paths` when asked (`later`:
// only when `answer` is called).
struct FolderDesktop final : ui::Desktop {
    std::optional<std::vector<std::string>> paths;
    bool later = false;
    std::vector<ui::FileDialogOptions> asked;
    FilesFn pending;
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string&) override { return platform::Ok(); }
    void file_dialog(bool, const ui::FileDialogOptions& options, FilesFn done) override {
        asked.push_back(options);
        if (later) pending = std::move(done);
        else done(paths);
    }
};

class PlotPickExportTest : public WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
        widgets::register_code_input_bindings(app);
        widgets::register_select_bindings(app);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.workspace.panes[0].tabs[0].name = "Sheet1";
            cx.notify();
        });
        sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "Sales"));
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, 1, "Cost"));
            for (uint64_t r = 1; r <= 9; ++r) {
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r * 3)));
                ASSERT_FALSE(datatable::enter_cell_text(t, r, 1, std::to_string(r * r)));
            }
            t.view.selection_anchor = datatable::Cell{1, 0};
            t.view.cursor = datatable::Cell{9, 1};
        });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.insert_chart(cx); });
        settle_slides();
        plot_id = editor().active_plot->second;
    }
    void TearDown() override {
        app.set_global<DesktopGlobal>(DesktopGlobal{});
        WindowFixture::TearDown();
    }
    SheetHandle sheet(size_t tab = 0) { return *state().workspace.panes[0].tabs[tab].sheet(); }
    const PlotEditor& editor() { return state().plot_editor; }
    std::string plot_source() { return sheet().read().plots.find(plot_id)->source; }
    std::string text(const std::string& id) { return win().text(id).value_or("<none>"); }
    bool shown(const std::string& id) { return win().bounds(id).has_value(); }
    std::string picker_text() { return editor().range_picker_input ? editor().range_picker_input->read().text() : "<none>"; }
    // Scrolls the builder until the element is in view.
    bool reveal(const std::string& id) {
        ui::ScrollHandle h = editor().builder_scroll;
        h.set_offset({0, 0});
        draw();
        const auto in_view = [&] {
            const std::optional<ui::Bounds> b = win().bounds(id);
            const std::optional<ui::Bounds> area = win().bounds("plot-builder-scroll");
            return b && area && b->origin.y >= area->origin.y && b->origin.y + b->size.height <= area->origin.y + area->size.height;
        };
        for (int k = 0; k < 80 && !in_view(); ++k) {
            h.scroll_by({0, 60});
            draw();
        }
        return in_view();
    }
    // Opens the picker from the pick button of the first layer's field.
    void open_pick(const std::string& key = "aes.y", size_t layer = 0) {
        const std::string prefix = "bldr-cr-" + std::to_string(layer) + "-";
        std::string id = prefix + key + "-pick";
        std::replace(id.begin() + static_cast<std::ptrdiff_t>(prefix.size()), id.end(), '.', '-');
        ASSERT_TRUE(reveal(id)) << id;
        win().simulate_click(centre(id));
        draw();
        ASSERT_TRUE(shown("range-picker-modal"));
    }
    void type_in_picker(const std::string& value) {
        click("plot-range-input");
        win().simulate_keystrokes("ctrl-a");
        win().simulate_input(value);
        draw();
    }
    void select_cells(const SheetHandle& s, datatable::Cell anchor, datatable::Cell cursor) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>& scx) {
            t.view.selection_anchor = anchor;
            t.view.cursor = cursor;
            scx.notify();
        });
        draw();
    }
    bool any_sheet_picking() {
        for (const Pane& p : state().workspace.panes)
            for (const Tab& t : p.tabs)
                if (const SheetHandle* s = t.sheet())
                    if (s->read().plots.range_pick_active || s->read().edit.edit_mode == datatable::EditMode::Picking)
                        return true;
        return false;
    }
    std::vector<std::string> error_titles() {
        std::vector<std::string> out;
        for (const Notification& n : state().notices.notifications)
            if (n.kind == NotificationKind::Error) out.push_back(n.message);
        return out;
    }
    static std::string read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    void open_export_dialog() {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.plot_editor.plot_context_menu = PlotContextMenu{0, plot_id, 100, 100};
            cx.notify();
        });
        draw();
        ASSERT_TRUE(shown("plot-ctx-export"));
        EXPECT_EQ(text("plot-ctx-export"), "Export");
        press(centre("plot-ctx-export"));
        ASSERT_TRUE(shown("plot-export-modal"));
    }
    uint64_t plot_id = 0;
    TestFolder folder{"vx-pick-export-"};
};

TEST_F(PlotPickExportTest, ThePickerShowsTheFieldAndFollowsTheSheetsSelection) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_builder_field_value(0, "aes.y", "Sheet1!A2:A102", cx); });
    draw();
    open_pick();
    EXPECT_EQ(text("range-picker-title"), "Select a data range");
    EXPECT_EQ(picker_text(), "Sheet1!A2:A102");
    EXPECT_EQ(bounds("range-picker-modal").origin.x, 300);
    EXPECT_EQ(bounds("range-picker-modal").origin.y, 220);
    EXPECT_TRUE(sheet().read().plots.range_pick_active);
    // A change of the sheet that leaves its selection alone proposes nothing.
    sheet().update(app, [](DataTable&, ui::Context<DataTable>& scx) { scx.notify(); });
    draw();
    EXPECT_EQ(picker_text(), "Sheet1!A2:A102");
    type_in_picker("typed");
    EXPECT_EQ(picker_text(), "typed");
    select_cells(sheet(), {2, 1}, {6, 1});
    EXPECT_EQ(picker_text(), "B3:B7") << "one tab: no sheet name";
}

TEST_F(PlotPickExportTest, EscapeCloseAndCancelLeaveEverythingAsItWas) {
    const char* ways[] = {"escape", "range-picker-close", "range-picker-cancel"};
    for (const char* way : ways) {
        SCOPED_TRACE(way);
        const std::string source = plot_source();
        const size_t undo = editor().undo_ring.size();
        open_pick();
        type_in_picker("Sheet1!C1:C4");
        if (std::string(way) == "escape") win().simulate_keystrokes("escape");
        else press(centre(way));
        draw();
        EXPECT_FALSE(editor().pick_target);
        EXPECT_FALSE(shown("range-picker-modal"));
        EXPECT_EQ(plot_source(), source);
        EXPECT_EQ(editor().undo_ring.size(), undo);
        EXPECT_FALSE(any_sheet_picking());
        EXPECT_FALSE(state().plot_editor.range_picker_grab) << "the close does not start a drag";
    }
}

TEST_F(PlotPickExportTest, EnterConfirmsAsOkDoes) {
    std::string values[2];
    for (int k = 0; k < 2; ++k) {
        open_pick("aes.x");
        type_in_picker("Sheet1!B1:B10");
        if (k == 0) win().simulate_keystrokes("enter");
        else press(centre("range-picker-ok"));
        draw();
        EXPECT_FALSE(editor().pick_target);
        EXPECT_FALSE(any_sheet_picking());
        values[k] = plotdsl::builder_field_value(editor().builder, 0, "aes.x");
        EXPECT_EQ(editor().builder.x_label, "Cost");
    }
    EXPECT_EQ(values[0], "Sheet1!B2:B10");
    EXPECT_EQ(values[1], values[0]);
    // Enter with a modifier confirms as well.
    for (const char* keys : {"shift-enter", "ctrl-enter", "alt-enter"}) {
        SCOPED_TRACE(keys);
        open_pick("aes.x");
        type_in_picker("Sheet1!A1:A5");
        win().simulate_keystrokes(keys);
        draw();
        EXPECT_FALSE(editor().pick_target);
        EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), "Sheet1!A2:A5");
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_builder_field_value(0, "aes.x", "Sheet1!B2:B10", cx); });
        draw();
    }
    // A text that is not a range is written as typed.
    open_pick("aes.x");
    type_in_picker("Cost");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), "Cost");
}

// A layer moved while its field is being picked: the field the picker was
// opened on now sits elsewhere, so the pick ends instead of writing into
// whichever layer took its place.
TEST_F(PlotPickExportTest, MovingTheLayersEndsAPickInProgress) {
    const std::string before = plotdsl::builder_field_value(editor().builder, 0, "aes.y");
    ASSERT_FALSE(before.empty());
    ASSERT_GE(editor().builder.layers.size(), 2u);
    const std::string second = editor().builder.layers[1].mark;
    open_pick("aes.y");
    type_in_picker("Sheet1!A1:A5");
    ASSERT_TRUE(reveal("layer-down-0"));
    press(centre("layer-down-0"));
    draw();
    ASSERT_EQ(editor().builder.layers[1].mark, "points");
    EXPECT_FALSE(editor().pick_target);
    EXPECT_FALSE(shown("range-picker-modal"));
    win().simulate_keystrokes("enter");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_range_pick(cx); });
    draw();
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 1, "aes.y"), before);
    EXPECT_EQ(editor().builder.layers[0].mark, second);
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.y"), "") << "nothing written into the layer moved up";
}

TEST_F(PlotPickExportTest, TheTitleBarDragsThePickerAndItReopensInPlace) {
    open_pick();
    const ui::Bounds before = bounds("range-picker-modal");
    const ui::Bounds bar = bounds("range-picker-title-bar");
    const ui::Point grab{bar.origin.x + 60, bar.origin.y + bar.size.height / 2};
    press(grab);
    move_to({grab.x + 25, grab.y});
    move_to({grab.x + 50, grab.y});
    // Released outside the card.
    release({grab.x + 50, grab.y + 300});
    EXPECT_EQ(bounds("range-picker-modal").origin.x, before.origin.x + 50);
    EXPECT_EQ(bounds("range-picker-modal").origin.y, before.origin.y);
    EXPECT_FALSE(state().plot_editor.range_picker_grab);
    move_to({grab.x + 120, grab.y + 40});
    EXPECT_EQ(bounds("range-picker-modal").origin.x, before.origin.x + 50);

    const auto input = editor().range_picker_input;
    press(centre("range-picker-close"));
    open_pick("aes.x");
    EXPECT_EQ(bounds("range-picker-modal").origin.x, 300);
    EXPECT_EQ(bounds("range-picker-modal").origin.y, 220);
    EXPECT_TRUE(editor().range_picker_input == input) << "the same input, reused";
    EXPECT_EQ(picker_text(), plotdsl::builder_field_value(editor().builder, 0, "aes.x"));
}

TEST_F(PlotPickExportTest, AHeaderCellBecomesTheAxisLabel) {
    struct Case {
        const char* key;
        const char* typed;
        const char* value;
        // The label the header gives, on the axis the field names; none
        // when the first cell holds a number.
        const char* label;
    };
    const Case cases[] = {
        {"aes.y", "Sheet1!A1:A10", "Sheet1!A2:A10", "Sales"},
        {"aes.x", "Sheet1!B1:B10", "Sheet1!B2:B10", "Cost"},
        {"aes.y", "Sheet1!A1:A1", "Sheet1!A1:A1", "Sales"},
        {"aes.y", "Sheet1!A2:A10", "Sheet1!A2:A10", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.plot_editor.builder.x_label = "typed x";
            a.plot_editor.builder.y_label = "typed y";
            a.regenerate_source_from_builder(cx);
        });
        draw();
        open_pick(c.key);
        type_in_picker(c.typed);
        press(centre("range-picker-ok"));
        EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, c.key), c.value);
        const bool y = std::string(c.key) == "aes.y";
        const std::optional<std::string>& label = y ? editor().builder.y_label : editor().builder.x_label;
        const std::optional<std::string>& other = y ? editor().builder.x_label : editor().builder.y_label;
        EXPECT_EQ(label, c.label ? c.label : (y ? "typed y" : "typed x"));
        EXPECT_EQ(other, y ? "typed x" : "typed y");
    }
}

// A header is taken out of a range once. The field's own range confirmed
// again keeps its first row, a word there being a category, not a header;
// and a layer that skips its header row itself keeps it in the range, or
// the plot would skip the first row of data too.
TEST_F(PlotPickExportTest, AConfirmedRangeLosesNoRowOfData) {
    const char* regions[] = {"North", "South", "East", "West", "North", "South", "East", "West", "North"};
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 2, "Region"));
        for (uint64_t r = 1; r <= 9; ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r, 2, regions[r - 1]));
    });
    draw();
    // The plot's stored text read again: the field of its first layer of the mark.
    const auto stored_layer = [&](const char* mark) {
        for (const plotdsl::LayerState& l : plotdsl::PlotState::from_toml(plot_source()).layers)
            if (l.mark == mark) return l;
        return plotdsl::LayerState{};
    };
    const auto stored = [&](const char* mark, const char* key) {
        plotdsl::PlotState one;
        one.layers.push_back(stored_layer(mark));
        return plotdsl::builder_field_value(one, 0, key);
    };
    open_pick("aes.x");
    type_in_picker("Sheet1!C1:C10");
    press(centre("range-picker-ok"));
    ASSERT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), "Sheet1!C2:C10");
    ASSERT_EQ(editor().builder.x_label, "Region");
    for (const char* way : {"ok", "enter"}) {
        SCOPED_TRACE(way);
        open_pick("aes.x");
        EXPECT_EQ(picker_text(), "Sheet1!C2:C10");
        if (std::string(way) == "ok") {
            press(centre("range-picker-ok"));
        } else {
            click("plot-range-input");
            win().simulate_keystrokes("enter");
        }
        draw();
        EXPECT_FALSE(shown("range-picker-modal"));
        EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), "Sheet1!C2:C10");
        EXPECT_EQ(stored("points", "aes.x"), "Sheet1!C2:C10");
        EXPECT_EQ(editor().builder.x_label, "Region");
    }

    // A bars layer with "Skip header row" on: the header names the axis and
    // stays in the range, which the plot reads from its second row.
    click("mark-picker-bars");
    draw();
    ASSERT_EQ(editor().builder.layers.at(3).mark, "bars");
    ASSERT_TRUE(reveal("header-pill-3"));
    click("header-pill-3");
    ASSERT_TRUE(editor().builder.layers[3].header);
    open_pick("aes.y", 3);
    type_in_picker("Sheet1!A1:A10");
    press(centre("range-picker-ok"));
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 3, "aes.y"), "Sheet1!A1:A10");
    EXPECT_EQ(stored("bars", "aes.y"), "Sheet1!A1:A10");
    EXPECT_TRUE(stored_layer("bars").header);
    EXPECT_EQ(editor().builder.y_label, "Sales");
    // The points layer, which finds its header itself, still has it taken out.
    open_pick("aes.y");
    type_in_picker("Sheet1!B1:B10");
    press(centre("range-picker-ok"));
    EXPECT_EQ(stored("points", "aes.y"), "Sheet1!B2:B10");
    EXPECT_EQ(editor().builder.y_label, "Cost");
}

// A sheet renamed while its plot is open in the editor: the plot's text
// names it anew, and so do the builder and the Source editor, so that the
// next builder edit keeps the new name instead of writing the old one back
// (the plot would then read a sheet that no longer exists).
TEST_F(PlotPickExportTest, ARenamedSheetReachesTheOpenEditor) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.workspace.panes[0].tabs[1].name = "Sheet2";
        a.workspace.panes[0].active = 0;
    });
    draw();
    open_pick("aes.y");
    type_in_picker("Sheet1!A1:A10");
    press(centre("range-picker-ok"));
    ASSERT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.y"), "Sheet1!A2:A10");
    // An undo step that names the sheet: the state before this pick.
    const std::string x_before = plotdsl::builder_field_value(editor().builder, 0, "aes.x");
    open_pick("aes.x");
    type_in_picker("Sheet1!B1:B10");
    press(centre("range-picker-ok"));
    ASSERT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), "Sheet1!B2:B10");
    // A title typed just before the rename is kept as well.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.apply_builder_field_value(kAppearanceFieldLayer, "appearance.title", "Q3", cx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Sales data", cx); });
    draw();
    const auto stored_y = [&] { return plotdsl::builder_field_value(plotdsl::PlotState::from_toml(plot_source()), 0, "aes.y"); };
    ASSERT_EQ(stored_y(), "'Sales data'!A2:A10") << plot_source();
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.y"), "'Sales data'!A2:A10");
    EXPECT_EQ(editor().builder.title, "Q3");
    EXPECT_EQ(plotdsl::PlotState::from_toml(plot_source()).title, "Q3");
    EXPECT_EQ(editor().source_input->read().text(), plot_source());
    // Builder edits after the rename keep the new name.
    for (int k = 0; k < 2; ++k) {
        ASSERT_TRUE(reveal("layer-vis-0"));
        press(centre("layer-vis-0"));
        draw();
    }
    EXPECT_EQ(stored_y(), "'Sales data'!A2:A10") << plot_source();
    EXPECT_EQ(plot_source().find("Sheet1"), std::string::npos) << plot_source();
    EXPECT_FALSE(sheet().read().plots.render_cache.at(plot_id).error);
    // Undoing the pick made before the rename: the earlier x, and the y
    // range on the sheet under its new name.
    ASSERT_TRUE(with([](VantorApp& a, ui::Context<VantorApp>& cx) { return a.undo_plot_editor(cx); }));
    draw();
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.x"), x_before);
    EXPECT_EQ(stored_y(), "'Sales data'!A2:A10") << plot_source();
    EXPECT_EQ(plot_source().find("Sheet1"), std::string::npos) << plot_source();
}

// The header is read on the sheet the reference names, not on the one shown.
TEST_F(PlotPickExportTest, AReferenceToAnotherSheetReadsThatSheetsHeader) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.workspace.panes[0].tabs[1].name = "Sheet2";
        a.workspace.panes[0].active = 0;
    });
    sheet(1).update(app, [](DataTable& t, ui::Context<DataTable>&) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 0, 0, "Units"));
        for (uint64_t r = 1; r <= 9; ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r, 0, std::to_string(r)));
    });
    draw();
    open_pick("aes.y");
    type_in_picker("Sheet2!A1:A10");
    press(centre("range-picker-ok"));
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.y"), "Sheet2!A2:A10");
    EXPECT_EQ(editor().builder.y_label, "Units");
    // A numeric first cell there keeps the range as typed, whatever the shown sheet holds.
    open_pick("aes.y");
    type_in_picker("Sheet2!A2:A10");
    press(centre("range-picker-ok"));
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.y"), "Sheet2!A2:A10");
    // A sheet that is not open: the active sheet's cell, as before.
    open_pick("aes.y");
    type_in_picker("Gone!A1:A10");
    press(centre("range-picker-ok"));
    EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.y"), "Gone!A2:A10");
    EXPECT_EQ(editor().builder.y_label, "Sales");
}

// Only a word in the first cell is a header: a first cell that holds data
// (a formula's number, a date, a currency amount) stays in the range and
// names no axis.
TEST_F(PlotPickExportTest, AFirstCellHoldingDataIsNoHeader) {
    struct Case {
        const char* first;
        const char* typed;
        const char* value;
        const char* label;
    };
    const Case cases[] = {
        {"=A2*2", "Sheet1!D1:D5", "Sheet1!D1:D5", nullptr},
        {"2024-01-05", "Sheet1!E1:E5", "Sheet1!E1:E5", nullptr},
        {"$1,200", "Sheet1!F1:F5", "Sheet1!F1:F5", nullptr},
        {"1,234", "Sheet1!G1:G5", "Sheet1!G1:G5", nullptr},
        {"Region", "Sheet1!H1:H5", "Sheet1!H2:H5", "Region"},
    };
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        for (size_t k = 0; k < std::size(cases); ++k) {
            ASSERT_FALSE(datatable::enter_cell_text(t, 0, 3 + k, cases[k].first));
            for (uint64_t r = 1; r <= 4; ++r) ASSERT_FALSE(datatable::enter_cell_text(t, r, 3 + k, std::to_string(r)));
        }
    });
    draw();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        with([](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.plot_editor.builder.y_label = "typed y";
            a.regenerate_source_from_builder(cx);
        });
        draw();
        open_pick("aes.y");
        type_in_picker(c.typed);
        press(centre("range-picker-ok"));
        EXPECT_EQ(plotdsl::builder_field_value(editor().builder, 0, "aes.y"), c.value);
        EXPECT_EQ(editor().builder.y_label, c.label ? c.label : "typed y");
    }
}

// A selection on a sheet whose name needs quoting proposes a reference the
// plot reads back to that sheet, and confirming it writes the range there.
TEST_F(PlotPickExportTest, ASelectionOnAQuotedSheetNameIsARangeOfThatSheet) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        a.workspace.panes[0].tabs[1].name = "Other";
        a.workspace.panes[0].active = 0;
    });
    draw();
    for (const char* name : {"My Data", "Bob's", "Q&A!", "Q1-2024"}) {
        SCOPED_TRACE(name);
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.workspace.panes[0].tabs[0].name = name;
            cx.notify();
        });
        draw();
        open_pick("aes.y");
        select_cells(sheet(), {1, 0}, {5, 0});
        const std::optional<plotdsl::DataRef> proposed = plotdsl::parse_sheet_range(picker_text());
        ASSERT_TRUE(proposed) << picker_text();
        EXPECT_EQ(proposed->sheet, name) << picker_text();
        select_cells(sheet(), {0, 1}, {0, 1});
        select_cells(sheet(), {0, 1}, {8, 1});
        press(centre("range-picker-ok"));
        const std::optional<plotdsl::DataRef> written =
            plotdsl::parse_sheet_range(plotdsl::builder_field_value(editor().builder, 0, "aes.y"));
        ASSERT_TRUE(written);
        EXPECT_EQ(written->sheet, name);
        EXPECT_EQ(written->start_row, 1u) << "the header Cost left the range";
        EXPECT_EQ(written->end_row, 8u);
        EXPECT_EQ(editor().builder.y_label, "Cost");
    }
}

TEST_F(PlotPickExportTest, TheBackdropLetsAPressReachTheGrid) {
    open_pick();
    ASSERT_TRUE(shown("range-picker-backdrop"));
    const ui::Bounds modal = bounds("range-picker-modal");
    const ui::Bounds card = bounds(datatable::render::plot_card_id(plot_id, sheet().read().plots.refresh_count));
    const auto inside = [](const ui::Bounds& b, ui::Point p) {
        return p.x >= b.origin.x && p.x <= b.origin.x + b.size.width && p.y >= b.origin.y && p.y <= b.origin.y + b.size.height;
    };
    // A cell of the grid beside the card and the picker.
    std::optional<ui::Point> cell;
    for (float y : {160.0f, 200.0f, 650.0f, 720.0f})
        for (float x : {90.0f, 160.0f, 230.0f})
            if (!cell && !inside(card, {x, y}) && !inside(modal, {x, y})) cell = ui::Point{x, y};
    ASSERT_TRUE(cell);
    const std::optional<datatable::Cell> before = sheet().read().view.cursor;
    press(*cell);
    release(*cell);
    EXPECT_TRUE(editor().pick_target) << "the picker stays open";
    EXPECT_NE(sheet().read().view.cursor, before);
    // The pressed cell is proposed as the picker's text.
    EXPECT_NE(picker_text(), plotdsl::builder_field_value(editor().builder, 0, "aes.y"));
}

// A drag over cells proposes their range, each move of the drag the range
// it covers then, so a drag pulled back proposes the smaller range; OK writes
// what is shown.
TEST_F(PlotPickExportTest, DraggingOverCellsProposesTheRangeItEndsOn) {
    open_pick();
    const ui::Bounds modal = bounds("range-picker-modal");
    const ui::Bounds card = bounds(datatable::render::plot_card_id(plot_id, sheet().read().plots.refresh_count));
    const auto inside = [](const ui::Bounds& b, ui::Point p) {
        return p.x >= b.origin.x && p.x <= b.origin.x + b.size.width && p.y >= b.origin.y && p.y <= b.origin.y + b.size.height;
    };
    std::optional<ui::Point> from;
    for (float y : {160.0f, 200.0f, 420.0f, 460.0f})
        for (float x : {90.0f, 160.0f, 230.0f})
            if (!from && !inside(card, {x, y}) && !inside(modal, {x, y}) && !inside(card, {x, y + 100}) &&
                !inside(modal, {x, y + 100}))
                from = ui::Point{x, y};
    ASSERT_TRUE(from);
    const auto shown_range = [&] {
        const DataTable& t = sheet().read();
        const datatable::Cell a = *t.view.cursor, b = t.view.selection_anchor.value_or(a);
        return plotdsl::cell_range_ref(a.row, a.col, b.row, b.col, std::nullopt, 1);
    };
    const std::optional<datatable::Cell> before = sheet().read().view.cursor;
    press(*from);
    move_to({from->x, from->y + 100});
    ASSERT_NE(sheet().read().view.cursor, before) << "the drag selects cells";
    EXPECT_EQ(picker_text(), shown_range());
    const std::string longest = picker_text();
    move_to({from->x, from->y + 50});
    release({from->x, from->y + 50});
    ASSERT_NE(sheet().read().view.cursor->row, sheet().read().view.selection_anchor->row) << "the drag spans rows";
    EXPECT_NE(picker_text(), longest);
    EXPECT_EQ(picker_text(), shown_range());
    const std::optional<plotdsl::DataRef> wanted = plotdsl::parse_sheet_range(picker_text());
    press(centre("range-picker-ok"));
    EXPECT_FALSE(editor().pick_target);
    const std::optional<plotdsl::DataRef> written =
        plotdsl::parse_sheet_range(plotdsl::builder_field_value(editor().builder, 0, "aes.y"));
    ASSERT_TRUE(written && wanted);
    EXPECT_EQ(written->end_row, wanted->end_row);
    EXPECT_EQ(written->start_col, wanted->start_col);
}

// Another project replaces this one: neither the picker nor the Export
// Chart dialog stays over it, nor can either write into it.
TEST_F(PlotPickExportTest, ANewProjectClosesThePickerAndTheExportDialog) {
    open_pick();
    type_in_picker("Sheet1!C1:C4");
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.plot_editor.chart_export_plot = plot_id;
        cx.notify();
    });
    draw();
    ASSERT_TRUE(shown("plot-export-modal"));
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.run_project_action(project_action::NewProject{}, nullptr, cx); });
    dispatcher->run_until_parked();
    draw();
    EXPECT_FALSE(editor().pick_target);
    EXPECT_FALSE(shown("range-picker-modal"));
    EXPECT_FALSE(state().plot_editor.range_picker_grab);
    EXPECT_FALSE(any_sheet_picking());
    EXPECT_FALSE(editor().chart_export_plot);
    EXPECT_FALSE(shown("plot-export-modal"));
    // A plot of the new project under the old plot's number, as a file
    // written in another session can hold: the old picker's confirm does
    // not write into it.
    const std::string kept = "[[layer]]\nmark = \"line\"\n";
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        datatable::EmbeddedPlot p;
        p.id = plot_id;
        p.source = kept;
        t.plots.list.push_back(std::move(p));
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.confirm_range_pick(cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(plot_source(), kept);
}

// ---- Export Chart

TEST_F(PlotPickExportTest, TheContextMenusExportOpensTheDialog) {
    open_export_dialog();
    EXPECT_FALSE(state().plot_editor.plot_context_menu);
    EXPECT_EQ(editor().chart_export_plot, plot_id);
    EXPECT_EQ(text("plot-export-title"), "Export Chart");
    EXPECT_EQ(text("plot-export-description"), "Choose a format to save the chart to a file.");
    EXPECT_EQ(text("plot-export-svg"), "SVG");
    EXPECT_EQ(text("plot-export-png"), "PNG");
    EXPECT_EQ(bounds("plot-export-modal").size.width, 500);
    EXPECT_EQ(bounds("plot-export-svg").size.width, 90);
    // Presses inside the card keep it; the backdrop closes it.
    for (const char* inside : {"plot-export-description", "plot-export-title", "plot-export-modal"}) {
        press(centre(inside));
        release(centre(inside));
        EXPECT_TRUE(editor().chart_export_plot) << inside;
    }
    press({5, 400});
    EXPECT_FALSE(editor().chart_export_plot);
    EXPECT_FALSE(shown("plot-export-modal"));
    for (const char* close : {"plot-export-modal-close", "plot-export-cancel-btn", "plot-export-close-btn"}) {
        open_export_dialog();
        press(centre(close));
        EXPECT_FALSE(editor().chart_export_plot) << close;
    }
}

TEST_F(PlotPickExportTest, TheTitleBarDragsTheDialogAndItKeepsItsPlace) {
    open_export_dialog();
    const ui::Bounds before = bounds("plot-export-modal");
    const ui::Bounds bar = bounds("plot-export-title-bar");
    const ui::Point grab{bar.origin.x + 100, bar.origin.y + bar.size.height / 2};
    press(grab);
    move_to({grab.x + 40, grab.y + 30});
    release({grab.x + 40, grab.y + 30});
    EXPECT_EQ(bounds("plot-export-modal").origin.x, before.origin.x + 40);
    EXPECT_EQ(bounds("plot-export-modal").origin.y, before.origin.y + 30);
    EXPECT_FALSE(editor().chart_export_drag);
    EXPECT_TRUE(editor().chart_export_plot);
    press(centre("plot-export-cancel-btn"));
    open_export_dialog();
    EXPECT_EQ(bounds("plot-export-modal").origin.x, before.origin.x + 40);
}

TEST_F(PlotPickExportTest, SvgAndPngGoIntoTheChosenFolder) {
    FolderDesktop desktop;
    desktop.paths = std::vector<std::string>{folder.path.string()};
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    const std::string svg = *sheet().read().plots.render_cache.at(plot_id).svg;
    open_export_dialog();
    press(centre("plot-export-svg"));
    EXPECT_FALSE(editor().chart_export_plot) << "closed before anything is written";
    dispatcher->run_until_parked();
    ASSERT_EQ(desktop.asked.size(), 1u);
    EXPECT_TRUE(desktop.asked[0].directory);
    EXPECT_FALSE(desktop.asked[0].multiple);
    EXPECT_EQ(read(folder.path / "chart.svg"), svg);

    // A 0 × 300 rendering gives a 1 × 300 PNG; a second export replaces the file.
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.plots.render_cache.at(plot_id).width = 0;
        t.plots.render_cache.at(plot_id).height = 300;
    });
    for (int k = 0; k < 2; ++k) {
        open_export_dialog();
        press(centre("plot-export-png"));
        dispatcher->run_until_parked();
    }
    const std::string png = read(folder.path / "chart.png");
    ASSERT_GE(png.size(), 24u);
    EXPECT_EQ(png.substr(0, 4), "\x89PNG");
    const auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
               (uint32_t(uint8_t(png[at + 2])) << 8) | uint32_t(uint8_t(png[at + 3]));
    };
    EXPECT_EQ(be32(16), 1u);
    EXPECT_EQ(be32(20), 300u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path), {}), 2);
    EXPECT_TRUE(error_titles().empty());
}

// Without a desktop prompt the window's path prompt asks; a folder typed
// there, as the dialog asked for one, takes the chart under its file name.
TEST_F(PlotPickExportTest, AFolderTypedIntoThePathPromptTakesTheChart) {
    app.set_global<DesktopGlobal>(DesktopGlobal{nullptr});
    const std::string svg = *sheet().read().plots.render_cache.at(plot_id).svg;
    for (const char* format : {"plot-export-svg", "plot-export-png"}) {
        SCOPED_TRACE(format);
        open_export_dialog();
        press(centre(format));
        dispatcher->run_until_parked();
        draw();
        ASSERT_TRUE(state().path_prompt.open_path_input);
        ASSERT_TRUE(shown("open-path-input"));
        click("open-path-input");
        win().simulate_keystrokes("ctrl-a");
        win().simulate_input(folder.path.string());
        win().simulate_keystrokes("enter");
        dispatcher->run_until_parked();
        draw();
        EXPECT_TRUE(error_titles().empty());
    }
    EXPECT_TRUE(read(folder.path / "chart.svg") == svg) << "the chart's whole SVG";
    EXPECT_EQ(read(folder.path / "chart.png").substr(0, 4), "\x89PNG");
}

TEST_F(PlotPickExportTest, TheEarlierPanesRenderingIsExported) {
    FolderDesktop desktop;
    desktop.paths = std::vector<std::string>{folder.path.string()};
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.split_right(0, 0, cx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab_in_pane(1, cx); });
    ASSERT_EQ(state().workspace.panes.size(), 2u);
    const SheetHandle later = *state().workspace.panes[1].tabs.back().sheet();
    ASSERT_FALSE(later == sheet());
    later.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.plots.render_cache[plot_id].svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"/>";
    });
    draw();
    const std::string svg = *sheet().read().plots.render_cache.at(plot_id).svg;
    open_export_dialog();
    press(centre("plot-export-svg"));
    dispatcher->run_until_parked();
    EXPECT_EQ(read(folder.path / "chart.svg"), svg);
}

TEST_F(PlotPickExportTest, ACancelledPromptWritesNothingAndAFailedWriteIsShown) {
    FolderDesktop desktop;
    desktop.later = true;
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    open_export_dialog();
    press(centre("plot-export-png"));
    EXPECT_FALSE(editor().chart_export_plot);
    ASSERT_TRUE(desktop.pending);
    desktop.pending(std::nullopt);
    dispatcher->run_until_parked();
    EXPECT_TRUE(std::filesystem::is_empty(folder.path));
    EXPECT_TRUE(error_titles().empty());
    EXPECT_FALSE(state().path_prompt.open_path_input) << "a cancel asks nothing more";

    // A folder that cannot be written to: "Export failed".
    const std::filesystem::path locked = folder.path / "locked";
    std::filesystem::create_directories(locked);
    ::chmod(locked.c_str(), 0555);
    // Root writes anywhere: a file in the folder's place fails for everyone.
    const std::filesystem::path target =
        ::access(locked.c_str(), W_OK) == 0 ? folder.path / "a-file" : locked;
    if (target != locked) std::ofstream(target) << "x";
    open_export_dialog();
    press(centre("plot-export-svg"));
    desktop.pending(std::vector<std::string>{target.string()});
    dispatcher->run_until_parked();
    EXPECT_EQ(error_titles(), std::vector<std::string>{"Export failed"});
    EXPECT_FALSE(std::filesystem::exists(locked / "chart.svg"));
    ::chmod(locked.c_str(), 0755);

    // A plot without a rendering: the buttons close, and nothing is asked.
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.plots.render_cache.at(plot_id).svg.reset(); });
    desktop.pending = nullptr;
    open_export_dialog();
    press(centre("plot-export-svg"));
    EXPECT_FALSE(editor().chart_export_plot);
    EXPECT_FALSE(desktop.pending);
}

// A chart the dialog cannot write is refused on a card, never closed over
// in silence: a plot whose text no longer reads (its card still shows the
// older drawing) and a plot never drawn. Nothing is asked or written; once
// the text reads again the chart it draws is the one exported.
TEST_F(PlotPickExportTest, AChartThatDoesNotDrawIsRefusedOnACard) {
    FolderDesktop desktop;
    desktop.paths = std::vector<std::string>{folder.path.string()};
    app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    const std::string good = plot_source();
    click("plot-tab-source");
    click("plot-source-input");
    editor().source_input->update(app, [](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.set_cursor(i.rope().size(), icx);
    });
    win().simulate_input("\n[[layer");
    draw();
    ASSERT_EQ(plot_source(), good + "\n[[layer") << "the typed text is stored";
    const datatable::PlotRender& drawn = sheet().read().plots.render_cache.at(plot_id);
    ASSERT_TRUE(drawn.error);
    ASSERT_TRUE(drawn.svg) << "the card keeps the older drawing";
    const std::string why = *drawn.error;
    for (const char* format : {"plot-export-svg", "plot-export-png"}) {
        SCOPED_TRACE(format);
        open_export_dialog();
        press(centre(format));
        dispatcher->run_until_parked();
        EXPECT_FALSE(editor().chart_export_plot);
        EXPECT_TRUE(desktop.asked.empty()) << "no folder asked for";
        EXPECT_TRUE(std::filesystem::is_empty(folder.path));
        ASSERT_FALSE(state().notices.notifications.empty());
        const Notification& card = state().notices.notifications.back();
        EXPECT_EQ(card.message, "Export failed");
        EXPECT_EQ(card.detail, why);
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
    }

    // Never drawn: refused with a reason of its own.
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.plots.render_cache.at(plot_id).svg.reset();
        t.plots.render_cache.at(plot_id).error.reset();
    });
    open_export_dialog();
    press(centre("plot-export-svg"));
    EXPECT_EQ(error_titles(), std::vector<std::string>{"Export failed"});
    EXPECT_TRUE(desktop.asked.empty());
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });

    // The text mended: the chart it draws is written whole.
    editor().source_input->update(app, [&](widgets::CodeInput& i, ui::Context<widgets::CodeInput>& icx) {
        i.replace_range({0, i.rope().size()}, good, icx);
    });
    draw();
    ASSERT_FALSE(sheet().read().plots.render_cache.at(plot_id).error);
    const std::string svg = *sheet().read().plots.render_cache.at(plot_id).svg;
    open_export_dialog();
    press(centre("plot-export-svg"));
    dispatcher->run_until_parked();
    EXPECT_EQ(read(folder.path / "chart.svg"), svg);
    EXPECT_TRUE(error_titles().empty());
}

}  // namespace
}  // namespace vantorix::testing
