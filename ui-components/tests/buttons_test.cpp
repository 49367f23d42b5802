// The format bar's style, alignment, picker and number-format buttons,
// pressed in an offscreen frame over a sheet typed and styled through its
// own paths; the consensus is computed anew for every frame, as the pane
// area does.
#include <gtest/gtest.h>

#include "datatable/tests/typed_sheet.h"
#include "platform/ui/window.h"
#include "ui-components/format_bar/buttons.h"
#include "ui-components/format_bar/consensus.h"
#include "sheetcore/vertical_align.h"

namespace ui_components {
namespace {

using datatable::testing::at;
using datatable::testing::TypedSheet;
using sheetcore::StyleChange;
using K = StyleChange::Kind;

// Each draw runs the root callback, which recomputes the consensus and rebuilds the bar from
// `state`. A press changes `state` or the sheet through the actions below, and the draw that ends
// press() makes the result visible to the next check. `sent` and `passed` keep growing during a
// test, so a test that counts part of its presses resets them first.
class BarButtons : public ::testing::Test {
protected:
    void SetUp() override {
        ui::ensure_platform();
        win.set_root([this](ui::Window& w, ui::App& a) {
            // Kept in a member because the inputs hold only a pointer to it.
            consensus = compute_format_consensus(sheet.table);
            FormatBarInputs in;
            in.consensus = &consensus;
            in.state = &state;
            in.chart_entries = &entries;
            // Only the actions these tests rely on are filled in; undo, redo, fonts and charts
            // stay empty functions, so a test of those has to set them here first.
            in.actions.set_popup = [this](FormatPopup p, ui::App&) { state.popup = p; };
            in.actions.close_popup = [this](ui::App&) {
                state.popup = FormatPopup::Closed;
                state.custom_color_open = false;
            };
            in.actions.apply_style = [this](StyleChange c, ui::App&) {
                // Recorded before the move below, which may leave `c` without its text.
                sent.push_back(c);
                sheet.table.apply_style_to_selection(std::move(c));
            };
            // The pickers reach the sheet through these hooks instead of `actions`. Both routes
            // record into the same `sent`, so a test can count changes without knowing which one a
            // control uses.
            auto hooks = std::make_shared<FormatBarHooks>();
            hooks->apply_style = [this](ui::App&, const StyleChange& c) {
                sent.push_back(c);
                sheet.table.apply_style_to_selection(c);
            };
            hooks->close_popup = in.actions.close_popup;
            in.pickers = hooks;
            ui::Div root = ui::div();
            root.id("bar-host").size_full().flex_col().child(render_format_bar(in, format_bar_look(a), w, a));
            // Counts the presses that come back up past the bar.
            root.on_mouse_down(ui::MouseButton::Left, [this](const ui::MouseDownEvent&, ui::Window&, ui::App&) { ++passed; });
            return std::move(root).into_any();
        });
    }
    // Sets the selection directly on the table's view, then draws, because the bar acts on the
    // consensus of its last frame. Without the draw a following press would still see the old
    // selection.
    void select(std::string_view from, std::string_view to) {
        sheet.table.view.selection_anchor = at(from);
        sheet.table.view.cursor = at(to);
        win.draw();
    }
    // Presses the centre of the element as laid out in the last frame, so a popup's row can be
    // pressed only after the popup has been drawn. The assertion leaves just this helper when the
    // id is missing; the calling test carries on.
    void press(const std::string& id) {
        const auto b = win.bounds(id);
        ASSERT_TRUE(b) << id;
        const ui::Point p{b->origin.x + b->size.width / 2, b->origin.y + b->size.height / 2};
        win.dispatch_mouse_down({p, ui::MouseButton::Left, {}, 1});
        win.dispatch_mouse_up({p, ui::MouseButton::Left, {}, 1});
        // Away from the button, so that its hover look does not hide its state.
        win.simulate_mouse_move({1270, 490});
        win.draw();
    }
    // Compares with the accent tint of a toggled button. An element that is missing or has no
    // background reads as off too.
    bool on(const std::string& id) {
        const ui::Style* s = win.style(id);
        return s && s->background && *s->background == format_bar_look(app).theme.accent.opacity(0.2f);
    }
    // Looks up the effective style id, not just an entry stored on the cell itself. Null when the
    // sheet has no style sheet yet.
    const sheetcore::Style* style(std::string_view a1) {
        const auto c = at(a1);
        const auto& f = sheet.table.format;
        return f.style_sheet ? f.style_sheet->style(datatable::effective_style_id(f, c.row, c.col)) : nullptr;
    }
    // Falls back to the default font, so a cell that was never styled can be compared like a
    // styled one.
    sheetcore::Font font(std::string_view a1) {
        const sheetcore::Style* s = style(a1);
        const sheetcore::Font* f = s ? sheet.table.format.style_sheet->font(s->font) : nullptr;
        return f ? *f : sheetcore::default_style_font();
    }
    // Needs an existing style sheet, which font() does not. A cell without a style reads format 0,
    // the General code.
    std::string code(std::string_view a1) {
        const sheetcore::Style* s = style(a1);
        return *sheet.table.format.style_sheet->number_format(s ? s->number_format : 0);
    }
    // Applies the code straight to the table, bypassing the bar, so nothing is added to `sent`.
    // The range stays selected for the press that usually follows.
    void format(std::string_view from, std::string_view to, const char* c) {
        select(from, to);
        sheet.table.apply_style_to_selection(StyleChange::with_text(K::NumberFormat, std::make_shared<const std::string>(c)));
        win.draw();
    }

    // Declaration order matters here: `app` is built from the dispatcher and `win` from `app`, and
    // members are initialised from top to bottom.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ui::TestWindow win{app, {1280, 500}};
    TypedSheet sheet;
    FormatConsensus consensus;
    FormatBarState state;
    std::vector<ChartMenuEntry> entries;
    std::vector<StyleChange> sent;
    int passed = 0;
};

TEST_F(BarButtons, BoldActsAgainstTheWholeSelection) {
    sheet.type("A1", "1");
    sheet.type("A2", "2");
    select("A1", "A1");
    press("fmt-bold");
    select("A1", "A2");
    EXPECT_FALSE(on("fmt-bold")) << "a bold and a plain cell";
    // Bold is off for a mixed selection, so this press sets it on both cells instead of flipping
    // each one. Only the next press, with both cells bold, clears it.
    press("fmt-bold");
    EXPECT_TRUE(font("A1").bold && font("A2").bold);
    EXPECT_TRUE(on("fmt-bold"));
    press("fmt-bold");
    EXPECT_FALSE(font("A1").bold || font("A2").bold);
    struct Case {
        const char* id;
        bool (*flag)(const sheetcore::Font&);
    } cases[] = {{"fmt-italic", [](const sheetcore::Font& f) { return f.italic; }},
                 {"fmt-underline", [](const sheetcore::Font& f) { return f.underline; }},
                 {"fmt-strikethrough", [](const sheetcore::Font& f) { return f.strikethrough; }}};
    // A1:A2 is still selected and carries none of these flags, so the first press sets the flag on
    // both cells and the second clears it.
    for (const Case& c : cases) {
        press(c.id);
        EXPECT_TRUE(c.flag(font("A1")) && c.flag(font("A2"))) << c.id;
        EXPECT_TRUE(on(c.id)) << c.id;
        press(c.id);
        EXPECT_FALSE(c.flag(font("A2"))) << c.id;
    }
    // Three presses of bold plus two for each of the three other buttons make 9.
    EXPECT_EQ(passed, 9) << "the plain buttons let the press pass";
}

TEST_F(BarButtons, AlignmentsAreNeverTogglesAndTheDropDownReadsTheConsensus) {
    sheet.type("A1", "x");
    select("A1", "A1");
    press("fmt-align-r");
    // A1 is now right-aligned and A2 has no alignment of its own, so no button may show as on.
    select("A1", "A2");
    EXPECT_FALSE(on("fmt-align-l") || on("fmt-align-c") || on("fmt-align-r")) << "mixed alignment";
    press("fmt-align-c");
    EXPECT_TRUE(on("fmt-align-c"));
    EXPECT_FALSE(on("fmt-align-r"));
    press("fmt-align-c");
    EXPECT_TRUE(on("fmt-align-c")) << "pressed again, it stays centred";
    // A2 was never typed into, yet it takes the alignment as part of the selection.
    EXPECT_EQ(style("A2")->align, 2);

    // Mixed vertical alignment (bottom over not set) shows no row as the
    // chosen one.
    select("A1", "A1");
    press("fmt-valign-btn");
    press("fmt-valign-Align Bottom");
    EXPECT_EQ(state.popup, FormatPopup::Closed);
    select("A1", "A2");
    // Drops the presses counted so far, so that the check below covers just the button and the
    // row.
    passed = 0;
    press("fmt-valign-btn");
    ASSERT_EQ(state.popup, FormatPopup::VerticalAlign);
    ASSERT_TRUE(win.bounds("fmt-valign-dropdown"));
    EXPECT_EQ(win.bounds("fmt-valign-dropdown")->size.width, 130);
    const ui::Style* top = win.style("fmt-valign-Align Top");
    const ui::Style* bottom = win.style("fmt-valign-Align Bottom");
    ASSERT_TRUE(top && bottom);
    // A row counts as unselected whether its background is unset or fully transparent.
    EXPECT_FALSE(top->background && !top->background->is_transparent()) << "not set is not top";
    EXPECT_FALSE(bottom->background && !bottom->background->is_transparent());
    sent.clear();
    press("fmt-valign-Align Top");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].kind, K::VerticalAlign);
    EXPECT_EQ(sent[0].byte, sheetcore::kVerticalTop);
    EXPECT_EQ(state.popup, FormatPopup::Closed);
    EXPECT_EQ(passed, 1) << "the drop-down row stops its press, the button does not";

    // The selected row applies again and closes.
    press("fmt-valign-btn");
    // Cleared after the popup is open, so the count covers the row alone. Both cells are already
    // top-aligned, and one change must still be sent: choosing the current row does not switch the
    // alignment off.
    sent.clear();
    press("fmt-valign-Align Top");
    EXPECT_EQ(sent.size(), 1u);
    EXPECT_EQ(state.popup, FormatPopup::Closed);
}

TEST_F(BarButtons, NumberFormatButtonsFollowTheConsensus) {
    sheet.type("A1", "5");
    sheet.type("A2", "6");
    format("A1", "A2", "[Green]$#,##0.00;[Red]-$#,##0.00");
    EXPECT_TRUE(on("fmt-currency") && on("fmt-currency-colored")) << "the coloured code is currency too";
    // The plain button is on for the coloured code as well, so pressing it removes the format
    // rather than replacing it with the plain code.
    press("fmt-currency");
    EXPECT_EQ(code("A1"), "General");
    // A1 becomes currency while A2 is still General. The mixed selection reads as off, so the next
    // press gives both cells the code.
    format("A1", "A1", "$#,##0.00");
    select("A1", "A2");
    EXPECT_FALSE(on("fmt-currency")) << "a mixed selection";
    press("fmt-currency");
    EXPECT_EQ(code("A2"), "$#,##0.00");
    // Percent is off while the cells hold currency, so it replaces that code directly, without
    // passing through General.
    press("fmt-percent");
    EXPECT_EQ(code("A1"), "0%");
    EXPECT_TRUE(on("fmt-percent"));
    press("fmt-percent");
    EXPECT_EQ(code("A1"), "General");

    // Codes that already show a date or time, elapsed hours included, go back to General; all
    // others become the date code.
    struct Date {
        const char* start;
        const char* after;
    } dates[] = {{"yyyy-mm-dd", "General"}, {"[h]:mm", "General"}, {"0.00", "yyyy-mm-dd"}, {"General", "yyyy-mm-dd"},
                 // A fold change is a ratio, not a date: its d and h are letters of its name.
                 {"@FoldChange", "yyyy-mm-dd"}};
    for (const Date& d : dates) {
        // Restores both cells to the starting code, so no case depends on the result of the one
        // before.
        format("A1", "A2", d.start);
        press("fmt-date");
        EXPECT_EQ(code("A1"), d.after) << d.start;
        EXPECT_EQ(code("A2"), d.after) << d.start;
    }
}

TEST_F(BarButtons, DecimalsCountWhatGeneralCellsShow) {
    sheet.type("A1", "1.23456");
    sheet.type("B1", "7");
    sheet.type("C1", "1.23");
    sheet.type("D1", "=C1*1.5");
    // The formula's result has to be in the sheet before D1's decimals are counted below.
    datatable::testing::drain(*sheet.queue, sheet.table);
    select("A1", "A1");
    press("fmt-inc-dec");
    // General shows 1.23456 with five decimals, and one more makes six.
    EXPECT_EQ(code("A1"), "0.000000");

    select("B1", "B1");
    const ui::Style* dim = win.style("fmt-dec-dec");
    ASSERT_TRUE(dim);
    EXPECT_EQ(dim->cursor, std::nullopt) << "integers dim Decrease Decimals";
    sent.clear();
    press("fmt-dec-dec");
    // The dimmed button is still there to be pressed, but it must send no change at all.
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(code("B1"), "General");
    press("fmt-inc-dec");
    EXPECT_EQ(code("B1"), "0.0");

    select("D1", "D1");
    press("fmt-inc-dec");
    // 1.23 × 1.5 = 1.845 shows three decimals, so the new code has four. The only number written
    // in the formula, 1.5, has one.
    EXPECT_EQ(code("D1"), "0.0000") << "the shown 1.845, not the formula's source";
}

TEST_F(BarButtons, PickerButtonsOpenCloseAndShowTheSharedColours) {
    sheet.type("B2", "x");
    select("B2", "B2");
    press("fmt-text-color");
    EXPECT_EQ(state.popup, FormatPopup::TextColor);
    ASSERT_TRUE(win.bounds("tcp"));
    EXPECT_EQ(win.bounds("tcp")->size.width, 190);
    EXPECT_TRUE(on("fmt-text-color"));
    // This press lands outside the open text colour panel, which closes first; the button then
    // opens its own. In the other order the closing would undo the opening.
    press("fmt-fill-color");
    EXPECT_EQ(state.popup, FormatPopup::FillColor) << "one press moves from one picker to the other";
    ASSERT_TRUE(win.bounds("fcp"));
    EXPECT_FALSE(win.bounds("tcp"));
    // Choosing a swatch applies the fill and closes the picker in a single press.
    press("fcp-1");  // row 0, hue 0°
    EXPECT_EQ(state.popup, FormatPopup::Closed);
    const sheetcore::Style* s = style("B2");
    ASSERT_TRUE(s);
    const sheetcore::FillEntry* fill = sheet.table.format.style_sheet->fill(s->fill);
    ASSERT_TRUE(fill && fill->color);
    // The tolerance accepts 0.974 to 0.978, so small float differences in the red channel do not
    // fail the test.
    EXPECT_NEAR(fill->color->r, 0.976f, 0.002f);
    press("fmt-fill-color");
    // The button lies outside its own panel, so the panel's closing runs on this press too. A
    // button that then took the popup for closed would open it again.
    press("fmt-fill-color");
    EXPECT_EQ(state.popup, FormatPopup::Closed) << "a second press closes";
    press("fmt-border-btn");
    EXPECT_TRUE(win.bounds("border-picker"));
    press("fmt-border-btn");
    EXPECT_FALSE(win.bounds("border-picker"));
    // The symbol has to appear in both sections, the positive and the negative one.
    EXPECT_EQ(colored_currency_code("€"), "[Green]€#,##0.00;[Red]-€#,##0.00");
}

}  // namespace
}  // namespace ui_components
