// The bodies of the number-format and cell-style actions. Each picks one
// change and hands it to the sheet's formatting operation, which commits an
// open edit, grows the selection over merges, records the Style step and
// repaints; the bodies decide only which change is asked for.
#include "src/actions/sheet_actions_format.h"
#include "src/actions/sheet_action_frame.h"

#include <optional>

#include "datatable/data_table.h"
#include "datatable/history/number_formats.h"
#include "sheetcore/style_change.h"
#include "src/dialogs/sheet_dialogs.h"
#include "sheetcore/vertical_align.h"

namespace vantorix {

namespace {

using datatable::DataTable;
using sheetcore::BorderKind;
using sheetcore::StyleChange;
using K = StyleChange::Kind;
using W = ui::Window*;

// Runs `f` on the active tab's sheet inside the root object's update; any
// other tab, or none, is left alone without a card.
template <class F>
void format_active_sheet(VantorApp& app, ui::Context<VantorApp>& cx, F&& f) {
    bool ran = false;
    on_active_sheet(app, cx, [&](DataTable& t, ui::Context<DataTable>&) {
        ran = true;
        f(t);
    });
    if (ran) cx.notify();
}

// The fixed codes (the Plain Text one marks the cells as text, the others
// clear that mark); the action table of the number formats holds them.
void sheet_actions_format_number_format_body(VantorApp& app, const ui::Action& action, W, ui::Context<VantorApp>& cx) {
    std::optional<datatable::NumberFormatCommand> command = datatable::number_format_command(action.name(), "");
    if (!command) return;
    format_active_sheet(app, cx, [&](DataTable& t) { t.apply_number_format(command->change, command->text); });
}

template <K Kind>
void decimals_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    format_active_sheet(app, cx, [](DataTable& t) { t.apply_style_to_selection(StyleChange::plain(Kind)); });
}

// The dialog does not look at the active tab: it opens over a Paper too.
template <CustomFormatPage Page>
void custom_format_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.open_custom_format_modal(Page, cx);
}

// The flag a toggle reads at the active cell (row 0, column 0 without a
// cursor): the style in force there, its font's flag for the font kinds.
// A font id past the end of the list counts as no font, all flags false.
bool active_cell_flag(const DataTable& t, K kind) {
    const datatable::Cell at = t.view.cursor.value_or(datatable::Cell{0, 0});
    const sheetcore::Style style = t.cell_style(at.row, at.col);
    if (kind == K::WrapText) return style.wrap_text;
    const sheetcore::Font* font = t.format.style_sheet ? t.format.style_sheet->font(style.font) : nullptr;
    if (!font) return false;
    switch (kind) {
        case K::Bold: return font->bold;
        case K::Italic: return font->italic;
        case K::Strikethrough: return font->strikethrough;
        default: return false;
    }
}

// The whole selection follows the active cell, never a majority of it.
template <K Kind>
void toggle_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    format_active_sheet(app, cx, [](DataTable& t) {
        t.apply_style_to_selection(StyleChange::with_flag(Kind, !active_cell_flag(t, Kind)));
    });
}

template <StyleChange (*Change)()>
void setter_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    format_active_sheet(app, cx, [](DataTable& t) { t.apply_style_to_selection(Change()); });
}

StyleChange align_left() { return StyleChange::with_byte(K::HorizontalAlign, 1); }
StyleChange align_top() { return StyleChange::with_byte(K::VerticalAlign, sheetcore::kVerticalTop); }
StyleChange border_outer() { return StyleChange::border_preset(BorderKind::Outer); }
StyleChange border_bottom() { return StyleChange::border_preset(BorderKind::Bottom); }
StyleChange border_thick_bottom() { return StyleChange::border_preset(BorderKind::ThickBottom); }

struct FormatBodyEntry {
    std::string_view name;
    ActionBody body;
};

constexpr FormatBodyEntry kFormatBodies[] = {
    {"zorbel::FormatNumberGeneral", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberPlainText", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberNumber", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberComma", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberFinancial", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberTime", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberDuration", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberScientific", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberRawDecimal", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberSignificantFigures", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberPValue", sheet_actions_format_number_format_body},
    {"zorbel::FormatNumberMeanSD", sheet_actions_format_number_format_body},
    {"zorbel::FormatCustomCurrency", custom_format_body<CustomFormatPage::Currency>},
    {"zorbel::FormatCustomDateTime", custom_format_body<CustomFormatPage::DateTime>},
    {"zorbel::FormatIncreaseDecimals", decimals_body<K::MoreDecimals>},
    {"zorbel::FormatDecreaseDecimals", decimals_body<K::FewerDecimals>},
    {"zorbel::FormatBold", toggle_body<K::Bold>},
    {"zorbel::FormatItalic", toggle_body<K::Italic>},
    {"zorbel::FormatStrikethrough", toggle_body<K::Strikethrough>},
    {"zorbel::FormatAlignLeft", setter_body<align_left>},
    {"zorbel::FormatAlignTop", setter_body<align_top>},
    {"zorbel::FormatWrapText", toggle_body<K::WrapText>},
    {"zorbel::FormatBorderOuter", setter_body<border_outer>},
    {"zorbel::FormatBorderBottom", setter_body<border_bottom>},
    {"zorbel::FormatBorderThickBottom", setter_body<border_thick_bottom>},
};

}  // namespace

ActionBody format_action_body(std::string_view name) {
    for (const FormatBodyEntry& e : kFormatBodies)
        if (e.name == name) return e.body;
    return nullptr;
}

}  // namespace vantorix
