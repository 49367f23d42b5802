// The pivot editor panel in the window: a pivot made through the dialog
// opens it; fields dragged from the list into the slots, chips moved,
// removed and their aggregations chosen, switches flipped and Clear all,
// each one Pivot step on the sheet and a recomputed pivot; the filter
// chips' popup; the field search; the panel's texts, sizes and its empty
// form.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "datatable/editing/commit.h"
#include "sheetcore/style_change.h"
#include "src/app/app_state.h"
#include "src/dialogs/pivot_tables.h"
#include "src/panes/render_pivot_editor.h"
#include "src/core/palette.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;
using datatable::PivotAggregation;
using datatable::PivotConfig;
using datatable::PivotFieldFilter;
using Texts = std::vector<std::string>;

class PivotEditor : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        const char* cells[6][4] = {{"Region", "Year", "Amount", "Customer"}, {"North", "2024", "10", "a"},
                                   {"South", "2024", "7", "b"},             {"North", "2025", "5", "a"},
                                   {"", "2025", "x", "c"},                  {"South", "2025", "1", "a"}};
        source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            for (uint64_t r = 0; r < 6; ++r)
                for (uint64_t c = 0; c < 4; ++c) ASSERT_FALSE(datatable::enter_cell_text(t, r, c, cells[r][c]));
            t.view.cursor = Cell{0, 0};
            t.view.selection_anchor = Cell{5, 3};
            cx.notify();
        });
        draw();
        win().dispatch_action(ui::Action("zorbel::NewPivot"));
        draw();
        click("pivot-create");
        settle();
    }
    void TearDown() override {
        dispatcher->run_until_parked();
        WindowFixture::TearDown();
    }
    void settle() {
        for (int i = 0; i < 60; ++i) {
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            dispatcher->run_until_parked();
        }
        draw();
    }
    SheetHandle source() { return *state().workspace.panes[0].tabs.at(0).sheet(); }
    SheetHandle target() { return *state().workspace.panes[0].tabs.at(1).sheet(); }
    const datatable::EmbeddedPivot& pivot() { return target().read().view.embedded_pivots.at(0); }
    const PivotConfig& config() { return pivot().config; }
    size_t steps() { return target().read().history.undo_stack.size(); }
    std::string text(const std::string& id) { return win().text(id).value_or("<none>"); }
    // Stores a configuration as a file would have it, and recomputes.
    void store(const std::function<void(PivotConfig&)>& f) {
        PivotConfig c = config();
        f(c);
        const std::string id = pivot().id;
        target().update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.update_pivot(id, c); });
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
        draw();
    }
    // A drag from an element to the lower edge of a slot (away from the
    // chips in it, so that the pointer passes the drag threshold).
    void drag_to_slot(const std::string& from, const std::string& slot) {
        const ui::Point a = centre(from);
        const ui::Bounds s = bounds(slot);
        const ui::Point b{s.left() + s.width() / 2, s.top() + s.height() - 3};
        press(a);
        move_to({(a.x + b.x) / 2, (a.y + b.y) / 2 + 6});
        move_to(b);
        release(b);
    }
    // The "chip-rm" mark at the right end of a chip.
    void press_chip_rm(const std::string& chip, ui::MouseButton button = ui::MouseButton::Left) {
        const ui::Bounds b = bounds(chip);
        press({b.left() + b.width() - 8 - 7, b.top() + b.height() / 2}, button);
        release({b.left() + b.width() - 8 - 7, b.top() + b.height() / 2}, button);
    }
    std::string cell(uint64_t r, uint64_t c) {
        return datatable::pivot_cell_text(pivot(), r, c).value_or("<none>");
    }
};

TEST_F(PivotEditor, CreateOpensThePanelAndDraggedFieldsComputeAtOnce) {
    ASSERT_EQ(state().workspace.panes[0].tabs.at(1).name, "Pivot Table 1");
    EXPECT_TRUE(state().side_panels.pivot_editor.open);
    EXPECT_EQ(state().side_panels.pivot_editor.progress, 1.0f);
    EXPECT_EQ(bounds("pivot-editor-panel").width(), 380);
    EXPECT_EQ(bounds("pivot-editor-left-scroll").width(), 220);
    EXPECT_EQ(bounds("pivot-field-list").width(), 160);
    EXPECT_EQ(text("pivot-anchor-ref"), "'Sheet 1'!A1");
    EXPECT_EQ(text("pivot-field-count"), "4");
    EXPECT_EQ(text("pivot-col-Year").find("123"), 0u) << text("pivot-col-Year");
    EXPECT_EQ(text("pivot-col-Amount").find("abc"), 0u) << "an x among the numbers";
    EXPECT_EQ(text("pivot-col-Region").find("abc"), 0u);
    const std::string all = text("pivot-editor-left-scroll");
    for (const char* t : {"Pivot table editor", "Anchored at", "Clear all", "Rows", "Columns", "Values", "Filters",
                          "Drag a field here", "Drag a numeric field here", "TOTALS", "Show row totals",
                          "Show column totals", "Compact layout"})
        EXPECT_NE(all.find(t), std::string::npos) << t;

    const size_t before = steps();
    drag("pivot-col-Region", "pivot-rows-slot");
    EXPECT_EQ(config().row_fields, Texts{"Region"});
    EXPECT_EQ(steps(), before + 1);
    drag("pivot-col-Region", "pivot-rows-slot");
    EXPECT_EQ(config().row_fields, Texts{"Region"}) << "not twice";
    EXPECT_EQ(steps(), before + 2) << "still stored, one step";
    drag("pivot-col-Amount", "pivot-vals-slot");
    ASSERT_EQ(config().value_fields.size(), 1u);
    EXPECT_EQ(config().value_fields[0].display_name, "SUM of Amount");
    EXPECT_EQ(text("val-chip-0").find("SUM of Amount"), 0u);
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 1 non-numeric");
    ASSERT_TRUE(pivot().state);
    EXPECT_FALSE(pivot().state->error);
    // The block: row keys in text order, blank first.
    const auto& keys = pivot().state->row_keys;
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[1], (datatable::PivotKey{"North"}));
    // The block on the sheet: under "SUM of Amount", North's row reads 15.
    std::optional<std::pair<uint64_t, uint64_t>> header, north;
    for (uint64_t r = 0; r < 12; ++r)
        for (uint64_t c = 0; c < 8; ++c) {
            const std::string t = cell(r, c);
            if (t == "SUM of Amount" && !header) header = {{r, c}};
            if (t == "North" && !north) north = {{r, c}};
        }
    ASSERT_TRUE(header && north);
    EXPECT_EQ(cell(north->first, header->second), "15");
    // The chip lies inside its slot.
    const ui::Bounds slot = bounds("pivot-rows-slot"), chip = bounds("row-chip-0");
    EXPECT_GE(chip.top(), slot.top());
    EXPECT_LE(chip.top() + chip.height(), slot.top() + slot.height());
}

// Cells typed into the source move the value chip's count of texts that
// are not numbers, with and without a filter: a text typed over a number,
// a number over a text, and a text in a row the filter leaves out.
// The editor's marks draw in the muted text colour; under the pointer the
// close mark turns to the primary text colour and the marks that remove
// something turn to the error red.
TEST_F(PivotEditor, MarksTakeTheirColoursUnderThePointer) {
    drag("pivot-col-Region", "pivot-rows-slot");
    drag("pivot-col-Amount", "pivot-vals-slot");
    const configs::ResolvedTheme theme = palette_of(app).theme;
    const struct {
        const char* id;
        ui::Hsla lit;
    } cases[] = {{"pivot-editor-close", theme.text_primary},
                 {"pivot-clear-all", theme.console_error},
                 {"chip-rm", theme.console_error},
                 {"val-chip-rm-0", theme.console_error}};
    for (const auto& c : cases) {
        expect_ink(c.id, theme.text_muted, "at rest");
        hover(c.id);
        expect_ink(c.id, c.lit, "under the pointer");
        hover("pivot-field-list");
        expect_ink(c.id, theme.text_muted, "left");
    }
}

TEST_F(PivotEditor, TypedCellsMoveTheValueChipsNonNumericCount) {
    drag("pivot-col-Region", "pivot-rows-slot");
    drag("pivot-col-Amount", "pivot-vals-slot");
    const auto typed = [&](uint64_t r, uint64_t c, const char* text) {
        source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, r, c, text));
            cx.notify();
        });
        settle();
    };
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 1 non-numeric");
    typed(2, 2, "seven");
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 2 non-numeric");
    typed(4, 2, "3");
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 1 non-numeric");
    typed(2, 2, "7");
    EXPECT_EQ(text("val-chip-warn-0"), "<none>") << "every Amount a number";
    store([](PivotConfig& c) { c.filters = {PivotFieldFilter{"Region", {"North"}, true}}; });
    EXPECT_EQ(text("val-chip-warn-0"), "<none>");
    typed(3, 2, "five");
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 1 non-numeric");
    typed(5, 2, "y");
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 1 non-numeric") << "a South row, filtered out";
    typed(5, 0, "North");
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 2 non-numeric") << "the same row let in";

    // Without totals shown the count stays, and no grand total appears.
    if (config().show_row_totals) click("row-total-toggle");
    if (config().show_col_totals) click("col-total-toggle");
    settle();
    ASSERT_FALSE(config().show_row_totals || config().show_col_totals);
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 2 non-numeric");
    EXPECT_TRUE(pivot().state->grand_totals.empty());
    typed(1, 2, "ten");
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 3 non-numeric");
    typed(2, 2, "six");
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 3 non-numeric") << "a South row, filtered out";
    store([](PivotConfig& c) { c.filters.clear(); });
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 4 non-numeric") << "ten, six, five and y";
    // A filter first counted now, with no grand total shown.
    store([](PivotConfig& c) { c.filters = {PivotFieldFilter{"Region", {"South"}, true}}; });
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 1 non-numeric") << "six";
    EXPECT_TRUE(pivot().state->grand_totals.empty());
}

// Digits grouped by underscores, which the sheet's formulas read as texts,
// are no numbers to the pivot either: its sum is the sheet's own =SUM over
// the same cells, and the value chip counts them.
TEST_F(PivotEditor, APivotSumsWhatTheSheetsSumSums) {
    drag("pivot-col-Region", "pivot-rows-slot");
    drag("pivot-col-Amount", "pivot-vals-slot");
    source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 4, 2, "2024_01"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 2, 2, "1_000"));
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 5, "=SUM(C2:C6)"));
        cx.notify();
    });
    settle();
    const auto sheet_sum = source().read().content.cell_values->find(Cell{0, 5});
    ASSERT_NE(sheet_sum, source().read().content.cell_values->end());
    ASSERT_TRUE(sheet_sum->second.is_number());
    EXPECT_EQ(sheet_sum->second.as_number(), 16.0) << "10 + 5 + 1";
    ASSERT_TRUE(pivot().state && !pivot().state->error);
    ASSERT_EQ(pivot().state->grand_totals.size(), 1u);
    EXPECT_EQ(pivot().state->grand_totals[0], std::optional<double>(16.0));
    EXPECT_EQ(pivot().state->cell_values.at({{"South"}, {}}), (datatable::PivotValues{1.0})) << "1_000 is a text";
    EXPECT_EQ(pivot().state->cell_values.at({{""}, {}}), (datatable::PivotValues{std::nullopt})) << "so is 2024_01";
    EXPECT_EQ(text("val-chip-warn-0"), "\u26a0 2 non-numeric");
}

// A source column headed rowid (as a table exported from a database has
// it), holding row numbers: an amount retyped afterwards changes its own
// row of the pivot, not the row whose rowid cell reads its position.
TEST_F(PivotEditor, AColumnHeadedRowidLeavesOtherRowsAsTheyAre) {
    drag("pivot-col-Region", "pivot-rows-slot");
    drag("pivot-col-Amount", "pivot-vals-slot");
    source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        const char* ids[6] = {"rowid", "1", "0", "3", "2", "4"};
        for (uint64_t r = 0; r < 6; ++r) EXPECT_FALSE(datatable::enter_cell_text(t, r, 3, ids[r]));
        cx.notify();
    });
    settle();
    ASSERT_TRUE(pivot().state && !pivot().state->error);
    EXPECT_EQ(pivot().state->cell_values.at({{"North"}, {}}), (datatable::PivotValues{15.0}));
    EXPECT_EQ(pivot().state->cell_values.at({{"South"}, {}}), (datatable::PivotValues{8.0}));
    source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 2, 2, "70"));
        cx.notify();
    });
    settle();
    ASSERT_TRUE(pivot().state && !pivot().state->error);
    EXPECT_EQ(pivot().state->cell_values.at({{"North"}, {}}), (datatable::PivotValues{15.0})) << "10 + 5";
    EXPECT_EQ(pivot().state->cell_values.at({{"South"}, {}}), (datatable::PivotValues{71.0})) << "70 + 1";
    EXPECT_EQ(pivot().state->grand_totals, (datatable::PivotValues{86.0}));
}

// A pivot's value cell under a number format of its own shows the value's
// digits: North's average of 10, 5 and 1 (16/3) formatted with six decimals
// reads 5.333333, not its four-decimal text padded with zeros; under General
// it keeps the four decimals.
TEST_F(PivotEditor, ANumberFormatOnAValueCellShowsTheValuesOwnDigits) {
    drag("pivot-col-Region", "pivot-rows-slot");
    drag("pivot-col-Amount", "pivot-vals-slot");
    source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 5, 0, "North"));
        cx.notify();
    });
    settle();
    store([](PivotConfig& c) { c.value_fields[0] = {"Amount", PivotAggregation::Average, "AVG of Amount"}; });
    settle();
    std::optional<uint64_t> north;
    for (uint64_t r = 0; r < 8 && !north; ++r)
        if (cell(r, 0) == "North") north = r;
    ASSERT_TRUE(north);
    ASSERT_EQ(cell(0, 1), "AVG of Amount");
    const std::string drawn = "e-text" + std::to_string((*north << 32) | 1);
    EXPECT_EQ(text(drawn), "5.3333") << "General";
    target().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        t.select_cell(*north, 1, false);
        t.apply_number_format(
            sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                              std::make_shared<const std::string>("0.000000")),
            false);
        cx.notify();
    });
    settle();
    EXPECT_EQ(text(drawn), "5.333333");
}

TEST_F(PivotEditor, ChipsMoveLeaveTheirOriginAndValueChipsBecomeSums) {
    store([](PivotConfig& c) {
        c.row_fields = {"Region", "Year"};
        c.value_fields = {{"Amount", PivotAggregation::Average, "AVG of Amount"}};
    });
    drag_to_slot("row-chip-0", "pivot-rows-slot");
    EXPECT_EQ(config().row_fields, (Texts{"Year", "Region"})) << "own slot: to the end";
    drag_to_slot("val-chip-0", "pivot-vals-slot");
    ASSERT_EQ(config().value_fields.size(), 1u);
    EXPECT_EQ(config().value_fields[0].aggregation, PivotAggregation::Sum);
    EXPECT_EQ(config().value_fields[0].display_name, "SUM of Amount");
    drag_to_slot("row-chip-1", "pivot-cols-slot");
    EXPECT_EQ(config().row_fields, Texts{"Year"});
    EXPECT_EQ(config().col_fields, Texts{"Region"});
    drag_to_slot("col-chip-0", "pivot-filters-slot");
    drag_to_slot("pivot-col-Region", "pivot-filters-slot");
    ASSERT_EQ(config().filters.size(), 1u) << "one filter per field";
    EXPECT_EQ(config().filters[0], (PivotFieldFilter{"Region", {}, false}));
    EXPECT_TRUE(config().col_fields.empty());
    drag_to_slot("pivot-col-Amount", "pivot-vals-slot");
    EXPECT_EQ(config().value_fields.size(), 2u) << "Values takes the same field again";
    drag_to_slot("val-chip-0", "pivot-rows-slot");
    EXPECT_EQ(config().row_fields, (Texts{"Year", "Amount"}));
    EXPECT_EQ(config().value_fields.size(), 1u);
}

TEST_F(PivotEditor, AggregationMenuRemovalsAndSwitches) {
    store([](PivotConfig& c) {
        c.row_fields = {"Region", "Year", "Region"};
        c.value_fields = {{"Amount", PivotAggregation::Sum, "SUM of Amount"},
                          {"Customer", PivotAggregation::Sum, "SUM of Customer"},
                          {"Amount", PivotAggregation::Min, "MIN of Amount"}};
    });
    EXPECT_EQ(text("row-chip-2").find("Region"), 0u) << "duplicates from a file show twice";
    EXPECT_FALSE(win().bounds("val-chip-warn-2")) << "MIN does not warn";
    click("val-chip-toggle-1");
    EXPECT_EQ(state().pivot_editor.pivot_editor_chip, 1u);
    for (const char* label : {"SUM", "COUNT", "COUNTD", "AVG", "MIN", "MAX", "STDEV"})
        EXPECT_TRUE(win().bounds(std::string("val-chip-opt-1-") + label)) << label;
    EXPECT_EQ(text("val-chip-opt-1-SUM"), "SUM\u2713");
    EXPECT_EQ(text("val-chip-opt-1-COUNT"), "COUNT");
    EXPECT_FALSE(win().bounds("val-chip-opt-0-SUM"));
    click("val-chip-toggle-2");
    EXPECT_EQ(state().pivot_editor.pivot_editor_chip, 2u) << "the menu moves";
    click("val-chip-toggle-2");
    EXPECT_FALSE(state().pivot_editor.pivot_editor_chip);
    click("val-chip-toggle-1");
    click("val-chip-opt-1-COUNTD");
    EXPECT_EQ(config().value_fields[1].aggregation, PivotAggregation::CountDistinct);
    EXPECT_EQ(config().value_fields[1].display_name, "COUNTD of Customer");
    EXPECT_FALSE(state().pivot_editor.pivot_editor_chip);

    // The right button does nothing.
    const size_t before = steps();
    press(centre("row-total-toggle"), ui::MouseButton::Right);
    press_chip_rm("row-chip-0", ui::MouseButton::Right);
    EXPECT_EQ(steps(), before);

    press_chip_rm("row-chip-0");
    EXPECT_EQ(config().row_fields, Texts{"Year"}) << "every Region goes";
    click("val-chip-toggle-0");
    click("val-chip-rm-1");
    ASSERT_EQ(config().value_fields.size(), 2u);
    EXPECT_EQ(config().value_fields[1].aggregation, PivotAggregation::Min);
    EXPECT_FALSE(state().pivot_editor.pivot_editor_chip);

    const bool rows = config().show_row_totals, cols = config().show_col_totals;
    const uint8_t layout = config().layout;
    click("row-total-toggle");
    click("col-total-toggle");
    click("compact-layout-toggle");
    EXPECT_EQ(config().show_row_totals, !rows);
    EXPECT_EQ(config().show_col_totals, !cols);
    EXPECT_EQ(config().layout, layout == 0 ? 1 : 0);
    click("compact-layout-toggle");
    EXPECT_EQ(config().layout, layout);

    click("val-chip-toggle-0");
    const PivotConfig kept = config();
    click("pivot-clear-all");
    EXPECT_TRUE(config().row_fields.empty() && config().col_fields.empty() && config().value_fields.empty() &&
                config().filters.empty());
    EXPECT_EQ(config().source_row_start, kept.source_row_start);
    EXPECT_EQ(config().source_row_end, kept.source_row_end);
    EXPECT_EQ(config().source_col_end, kept.source_col_end);
    EXPECT_EQ(config().show_row_totals, kept.show_row_totals);
    EXPECT_EQ(config().layout, kept.layout);
    EXPECT_FALSE(state().pivot_editor.pivot_editor_chip);
    EXPECT_EQ(text("pivot-rows-slot"), "Drag a field here");
    EXPECT_EQ(text("pivot-vals-slot"), "Drag a numeric field here");

    EXPECT_TRUE(pivot().state->row_keys.empty());

    // Undo and Redo walk the steps on the sheet, and the block follows.
    win().dispatch_action(ui::Action("zorbel::UndoAction"));
    draw();
    EXPECT_EQ(config().value_fields.size(), 2u);
    EXPECT_EQ(config().row_fields, Texts{"Year"});
    EXPECT_EQ(pivot().state->row_keys, (std::vector<datatable::PivotKey>{{"2024"}, {"2025"}}));
    win().dispatch_action(ui::Action("zorbel::RedoAction"));
    draw();
    EXPECT_TRUE(config().value_fields.empty());
    EXPECT_TRUE(pivot().state->row_keys.empty());
}

// The format bar's Undo and Redo are the Undo and Redo actions: a pivot
// step they walk computes the block again, as the keys do.
TEST_F(PivotEditor, TheFormatBarsUndoAndRedoComputeThePivotAgain) {
    drag("pivot-col-Region", "pivot-rows-slot");
    drag("pivot-col-Amount", "pivot-vals-slot");
    settle();
    ASSERT_TRUE(pivot().state);
    ASSERT_EQ(pivot().state->row_keys.size(), 3u);
    click("pivot-clear-all");
    settle();
    ASSERT_TRUE(pivot().state->row_keys.empty());
    click("fmt-undo");
    settle();
    EXPECT_EQ(config().row_fields, Texts{"Region"});
    EXPECT_EQ(pivot().state->row_keys.size(), 3u) << "the block follows the restored configuration";
    click("fmt-redo");
    settle();
    EXPECT_TRUE(config().row_fields.empty());
    EXPECT_TRUE(pivot().state->row_keys.empty());
}

// Rows and columns opened or deleted on the source sheet move the range the
// pivot reads as a formula's range follows them: the rows inside it stay
// inside, a row below it stays out, and Undo and Redo of the step take the
// range back and again.
TEST_F(PivotEditor, TheSourceRangeFollowsRowsAndColumnsOfItsSheet) {
    using Sums = std::map<std::string, std::optional<double>>;
    // West, below the range, is never read.
    source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        for (uint64_t c = 0; c < 4; ++c) ASSERT_FALSE(datatable::enter_cell_text(t, 6, c, Texts{"West", "2030", "1000", "z"}[c]));
        cx.notify();
    });
    settle();
    store([](PivotConfig& c) {
        c.row_fields = {"Region"};
        c.value_fields = {{"Amount", PivotAggregation::Sum, "SUM of Amount"}, {"Customer", PivotAggregation::Count, "COUNT of Customer"}};
    });
    const auto sums = [&] {
        Sums out;
        const datatable::PivotState& s = *pivot().state;
        if (s.error) out["error"] = std::nullopt;
        for (const auto& [key, values] : s.cell_values) out[key.first.at(0)] = values.at(0);
        if (!s.grand_totals.empty()) out["grand count"] = s.grand_totals.at(1);
        return out;
    };
    const Sums start = {{"", std::nullopt}, {"North", 15.0}, {"South", 8.0}, {"grand count", 5.0}};
    ASSERT_EQ(sums(), start);
    const PivotSourceRect first{0, 0, 5, 3};
    ASSERT_EQ(PivotSourceRect::of(config()), first);
    struct Case {
        const char* label;
        std::function<void(DataTable&)> step;
        PivotSourceRect moved;
        Sums want;
    } const cases[] = {
        {"a row opened inside, then typed",
         [](DataTable& t) {
             ASSERT_FALSE(t.insert_blank_row(2));
             for (uint64_t c = 0; c < 4; ++c) ASSERT_FALSE(datatable::enter_cell_text(t, 2, c, Texts{"North", "2026", "100", "d"}[c]));
         },
         {0, 0, 6, 3}, {{"", std::nullopt}, {"North", 115.0}, {"South", 8.0}, {"grand count", 6.0}}},
        {"a row opened above the header", [](DataTable& t) { ASSERT_FALSE(t.insert_blank_row(0)); }, {1, 0, 6, 3}, start},
        {"a row opened below the last", [](DataTable& t) { ASSERT_FALSE(t.insert_blank_row(6)); }, first, start},
        {"a data row deleted", [](DataTable& t) { ASSERT_FALSE(t.delete_rows_with_history({1})); }, {0, 0, 4, 3},
         {{"", std::nullopt}, {"North", 5.0}, {"South", 8.0}, {"grand count", 4.0}}},
        {"the last row and West deleted", [](DataTable& t) { ASSERT_FALSE(t.delete_rows_with_history({5, 6})); },
         {0, 0, 4, 3}, {{"", std::nullopt}, {"North", 15.0}, {"South", 7.0}, {"grand count", 4.0}}},
        {"a column opened before", [](DataTable& t) { ASSERT_FALSE(t.insert_blank_col(0)); }, {0, 1, 5, 4}, start},
        {"a column opened inside", [](DataTable& t) { ASSERT_FALSE(t.insert_blank_col(2)); }, {0, 0, 5, 4}, start},
        {"a column deleted inside", [](DataTable& t) { ASSERT_FALSE(t.delete_cols_with_history({1})); }, {0, 0, 5, 2}, start},
    };
    const auto on_source = [&](const std::function<void(DataTable&)>& f) {
        source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            f(t);
            cx.notify();
        });
        settle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t undo_depth = source().read().history.undo_stack.size();
        on_source(c.step);
        EXPECT_EQ(PivotSourceRect::of(config()), c.moved);
        EXPECT_EQ(sums(), c.want);
        // Back to the start, and again; the typed cells of the first case
        // are steps of their own.
        for (size_t n = source().read().history.undo_stack.size(); n > undo_depth; --n) on_source([](DataTable& t) { t.undo(); });
        EXPECT_EQ(PivotSourceRect::of(config()), first) << "undone";
        EXPECT_EQ(sums(), start) << "undone";
        on_source([](DataTable& t) { t.redo(); });
        EXPECT_EQ(PivotSourceRect::of(config()), c.moved) << "redone";
        on_source([](DataTable& t) { t.undo(); });
        ASSERT_EQ(PivotSourceRect::of(config()), first);
    }
}

// A pivot placed beside its data on the source sheet itself: a row opened
// inside the data widens its range, and Undo takes it back.
TEST_F(PivotEditor, APivotBesideItsDataFollowsRowsOfItsOwnSheet) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        a.open_pivot_dialog(cx);
        a.pivot_dialog.insert_to = modal_pivot::InsertTo::ExistingSheet;
        a.pivot_dialog.range_text = "'Sheet 1'!A1:D6";
        a.pivot_dialog.source_sheet = "Sheet 1";
        a.pivot_dialog.anchor = std::pair<uint64_t, uint64_t>{0, 6};
        a.create_pivot_from_dialog(cx);
    });
    settle();
    ASSERT_EQ(source().read().view.embedded_pivots.size(), 1u);
    const std::string id = source().read().view.embedded_pivots[0].id;
    const auto beside = [&]() -> const datatable::EmbeddedPivot& { return source().read().view.embedded_pivots.at(0); };
    source().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        c.value_fields = {{"Amount", PivotAggregation::Sum, "SUM of Amount"}};
        t.update_pivot(id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    settle();
    ASSERT_EQ(beside().state->cell_values.at({{"South"}, {}}), (datatable::PivotValues{8.0}));
    const size_t depth = source().read().history.undo_stack.size();
    source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
        ASSERT_FALSE(t.insert_blank_row(3));
        for (uint64_t c = 0; c < 3; ++c) ASSERT_FALSE(datatable::enter_cell_text(t, 3, c, Texts{"South", "2026", "50"}[c]));
        cx.notify();
    });
    settle();
    EXPECT_EQ(PivotSourceRect::of(beside().config), (PivotSourceRect{0, 0, 6, 3}));
    EXPECT_EQ(beside().state->cell_values.at({{"South"}, {}}), (datatable::PivotValues{58.0}));
    while (source().read().history.undo_stack.size() > depth) {
        source().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
            t.undo();
            cx.notify();
        });
        settle();
    }
    EXPECT_EQ(PivotSourceRect::of(beside().config), (PivotSourceRect{0, 0, 5, 3}));
    EXPECT_EQ(beside().state->cell_values.at({{"South"}, {}}), (datatable::PivotValues{8.0}));
}

// A pivot that cannot be computed after its source changed says so: its
// block's first cell holds the failure and one error card tells it, not a
// second for the same failure after the next edit; the block comes back
// once the source is mended.
TEST_F(PivotEditor, AFailedRefreshShowsItsFailureInTheBlockAndOneCard) {
    drag("pivot-col-Region", "pivot-rows-slot");
    drag("pivot-col-Amount", "pivot-vals-slot");
    drag("pivot-col-Year", "pivot-filters-slot");
    store([](PivotConfig& c) { c.filters[0] = PivotFieldFilter{"Year", {"2024", "2025"}, true}; });
    const auto typed = [&](uint64_t r, uint64_t c, const char* text) {
        source().update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, r, c, text));
            cx.notify();
        });
        settle();
    };
    const auto errors = [&] {
        size_t n = 0;
        for (const Notification& card : state().notices.notifications) n += card.kind == NotificationKind::Error;
        return n;
    };
    const struct {
        const char* label;
        uint64_t col;
        const char* header;
        const char* restore;
        const char* failure;
    } cases[] = {
        {"the value field's header retyped", 2, "Amt", "Amount", "Prepare failed: "},
        {"the filter's header retyped", 1, "Yr", "Year", "Filter view failed: "},
        {"a header the same as another but for case", 3, "amount", "Customer", "CREATE TABLE failed: "},
        {"a header holding a line feed", 3, "Cust\nomer", "Customer", "Pivot: column name contains a control character"},
    };
    ASSERT_EQ(cell(1, 0), "");
    ASSERT_EQ(cell(2, 1), "15") << "North";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = errors();
        typed(0, c.col, c.header);
        ASSERT_TRUE(pivot().state->error);
        EXPECT_TRUE(pivot().state->error->starts_with(c.failure)) << *pivot().state->error;
        EXPECT_EQ(cell(0, 0), *pivot().state->error) << "the block says why";
        EXPECT_EQ(cell(1, 0), "Rows");
        ASSERT_EQ(errors(), before + 1);
        EXPECT_EQ(state().notices.notifications.back().message, "Pivot refresh failed: " + *pivot().state->error);
        typed(5, 3, "q");  // another edit, the same failure
        EXPECT_EQ(errors(), before + 1) << "told once";
        typed(5, 3, "a");
        typed(0, c.col, c.restore);
        EXPECT_FALSE(pivot().state->error);
        EXPECT_EQ(cell(2, 1), "15") << "computed again";
        EXPECT_EQ(errors(), before + 1);
    }
}

TEST_F(PivotEditor, TheFilterPopupListsTicksAndSearches) {
    drag("pivot-col-Region", "pivot-filters-slot");
    click("filter-chip-toggle-0");
    ASSERT_TRUE(state().pivot_editor.pivot_filter_search.active);
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.values, (Texts{"", "North", "South"}));
    EXPECT_EQ(text("filter-select-all-0"), "\u2611(Select all)");
    EXPECT_EQ(text("filter-val0"), "\u2611(blank)");
    EXPECT_EQ(bounds("filter-list-0").height(), 66);
    click("filter-val1");
    EXPECT_TRUE(config().filters[0].active);
    EXPECT_EQ(config().filters[0].include, (Texts{"", "South"}));
    EXPECT_EQ(text("filter-chip-count-0"), "(2)");
    EXPECT_EQ(text("filter-select-all-0"), "\u229f(Select all)");
    click("filter-select-all-0");
    EXPECT_FALSE(config().filters[0].active) << "every value again: inactive";
    EXPECT_FALSE(win().bounds("filter-chip-count-0"));
    click("filter-select-all-0");
    EXPECT_TRUE(config().filters[0].active);
    EXPECT_TRUE(config().filters[0].include.empty());
    EXPECT_EQ(text("filter-chip-count-0"), "(0)");
    EXPECT_TRUE(pivot().state->row_keys.empty() || pivot().state->error) << "no row passes";
    click("filter-clear-0");
    EXPECT_TRUE(state().pivot_editor.pivot_filter_search.active) << "the popup stays";
    EXPECT_EQ(text("filter-val2"), "\u2611South");

    // Typed keys reach the popup's search.
    win().simulate_keystrokes("s o");
    draw();
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.text, "so");
    EXPECT_FALSE(win().bounds("filter-val1"));
    EXPECT_EQ(text("filter-val0"), "\u2611South");
    win().simulate_keystrokes("z");
    draw();
    EXPECT_EQ(text("filter-message-0"), "No matches");
    win().simulate_keystrokes("escape");
    draw();
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    EXPECT_FALSE(win().bounds("filter-popup-0"));
}

// The open filter popup lists the values of its own filter and stays with
// it when chips move, so that a tick never lands on another field's filter.
// Pressing a chip to drag it opens its popup; dropped on Rows the filter
// leaves and the popup closes, dropped back on Filters it moves to the end
// and its popup with it. Clear all closes it.
TEST_F(PivotEditor, TheFilterPopupStaysWithItsFilterAsChipsMove) {
    drag("pivot-col-Amount", "pivot-vals-slot");
    drag("pivot-col-Region", "pivot-filters-slot");
    drag("pivot-col-Year", "pivot-filters-slot");
    drag("pivot-col-Customer", "pivot-filters-slot");
    const PivotFilterSearch& popup = state().pivot_editor.pivot_filter_search;
    drag("filter-chip-0", "pivot-rows-slot");
    ASSERT_EQ(config().row_fields, Texts{"Region"});
    ASSERT_EQ(config().filters.size(), 2u);
    EXPECT_FALSE(popup.active) << "Region's values over Year's chip";

    drag_to_slot("filter-chip-0", "pivot-filters-slot");
    ASSERT_EQ(config().filters.size(), 2u);
    ASSERT_EQ(config().filters[1].field, "Year");
    ASSERT_TRUE(popup.active);
    ASSERT_EQ(popup.filter, 1u);
    EXPECT_EQ(popup.values, (Texts{"2024", "2025"}));
    EXPECT_TRUE(win().bounds("filter-list-1")) << "drawn under Year's chip";
    EXPECT_FALSE(win().bounds("filter-list-0"));
    // A tick on 2024 leaves 2025 in, on Year; Customer stays as it was.
    click("filter-val10000");
    EXPECT_EQ(config().filters[1], (PivotFieldFilter{"Year", {"2025"}, true}));
    EXPECT_EQ(config().filters[0], (PivotFieldFilter{"Customer", {}, false}));
    ASSERT_TRUE(pivot().state && !pivot().state->error);
    EXPECT_EQ(pivot().state->grand_totals, (datatable::PivotValues{6.0})) << "5 and 1 of 2025, x no number";

    ASSERT_TRUE(popup.active);
    click("pivot-clear-all");
    EXPECT_TRUE(config().filters.empty());
    EXPECT_FALSE(popup.active) << "no filter left to list";
}

// A filter popup open on one pivot closes when the editor turns to
// another: its values are those of the first pivot's field and never show
// under the other pivot's chips.
TEST_F(PivotEditor, AFilterPopupStaysWithThePivotItWasOpenedOn) {
    drag("pivot-col-Region", "pivot-filters-slot");
    click("filter-chip-toggle-0");
    ASSERT_TRUE(state().pivot_editor.pivot_filter_search.active);
    ASSERT_EQ(state().pivot_editor.pivot_filter_search.values, (Texts{"", "North", "South"}));
    const std::string first = pivot().id;

    // A second pivot over the same rows opens in the editor.
    click("ptab-0-0");
    win().dispatch_action(ui::Action("zorbel::NewPivot"));
    draw();
    click("pivot-create");
    settle();
    ASSERT_EQ(state().workspace.panes[0].tabs.size(), 3u);
    ASSERT_TRUE(state().pivot_editor.pivot_editor_target);
    ASSERT_NE(*state().pivot_editor.pivot_editor_target, first);
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    drag("pivot-col-Year", "pivot-filters-slot");
    EXPECT_FALSE(win().bounds("filter-list-0")) << "Region's values under Year's chip";
    click("filter-chip-toggle-0");
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.values, (Texts{"2024", "2025"}));
}

// Closing the editor closes its open filter popup: keys typed into a sheet
// afterwards reach the sheet, not the hidden popup's search.
TEST_F(PivotEditor, ClosingTheEditorClosesItsFilterPopup) {
    drag("pivot-col-Region", "pivot-filters-slot");
    click("filter-chip-toggle-0");
    ASSERT_TRUE(state().pivot_editor.pivot_filter_search.active);
    click("pivot-editor-close");
    settle();
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    click("ptab-0-0");
    source().update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        t.select_cell(10, 0, false);
        cx.notify();
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.focus_active_sheet = true;
        cx.notify();
    });
    draw();
    win().simulate_keystrokes("7");
    draw();
    win().simulate_keystrokes("enter");
    settle();
    EXPECT_EQ(source().read().cell_input_text(10, 0), "7");
    EXPECT_TRUE(state().pivot_editor.pivot_filter_search.text.empty());
}

// An Undo that takes the open popup's filter away closes the popup: keys
// typed afterwards are no search of a filter that is gone.
TEST_F(PivotEditor, AnUndoThatRemovesThePopupsFilterClosesIt) {
    drag("pivot-col-Region", "pivot-filters-slot");
    drag("pivot-col-Year", "pivot-filters-slot");
    click("filter-chip-toggle-1");
    ASSERT_TRUE(state().pivot_editor.pivot_filter_search.active);
    click("fmt-undo");
    settle();
    ASSERT_EQ(config().filters.size(), 1u);
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    click("fmt-redo");
    settle();
    ASSERT_EQ(config().filters.size(), 2u);
    EXPECT_FALSE(state().pivot_editor.pivot_filter_search.active);
    // A popup whose filter stays where it was stays open through an edit.
    click("filter-chip-toggle-0");
    drag("pivot-col-Amount", "pivot-vals-slot");
    ASSERT_TRUE(state().pivot_editor.pivot_filter_search.active);
    EXPECT_EQ(state().pivot_editor.pivot_filter_search.field, "Region");
}

TEST_F(PivotEditor, TheFieldSearchNarrowsTheListAndEscapeEmptiesIt) {
    click("pivot-search-box");
    win().simulate_input("E");
    draw();
    EXPECT_EQ(state().pivot_editor.pivot_field_search, "E");
    EXPECT_EQ(text("pivot-field-count"), "3");
    EXPECT_FALSE(win().bounds("pivot-col-Amount"));
    win().simulate_input("g");
    draw();
    EXPECT_EQ(text("pivot-field-count"), "1");
    win().simulate_keystrokes("escape");
    draw();
    EXPECT_EQ(state().pivot_editor.pivot_field_search, "");
    EXPECT_EQ(text("pivot-field-count"), "4");
}

TEST_F(PivotEditor, HalfOpenEmptyAndDetachedPanels) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.side_panels.pivot_editor.progress = 0.5f;
        a.side_panels.pivot_editor_animation = ui::Task<void>();
        cx.notify();
    });
    draw();
    EXPECT_EQ(bounds("pivot-editor-panel").width(), 190);
    const ui::Bounds panel = bounds("pivot-editor-panel");
    const ui::Bounds list = bounds("pivot-field-list");
    EXPECT_GE(list.left(), panel.left() + panel.width()) << "the field list lies past the panel's edge";
    EXPECT_EQ(bounds("pivot-editor-left-scroll").width(), 220) << "the left column keeps its width";
    EXPECT_EQ(pivot_anchor_text("Data", 4, 27), "'Data'!AB5");

    // A pivot that is gone: the empty panel, whose close control works.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.side_panels.pivot_editor.progress = 1;
        a.pivot_editor.pivot_editor_target = "gone";
        cx.notify();
    });
    draw();
    EXPECT_EQ(text("pivot-editor-empty"), "No pivot selected");
    click("pivot-editor-close");
    EXPECT_FALSE(state().side_panels.pivot_editor.open);
    settle();
    EXPECT_EQ(state().side_panels.pivot_editor.progress, 0.0f);
    EXPECT_FALSE(win().bounds("pivot-editor-panel"));
}

}  // namespace
}  // namespace vantorix
