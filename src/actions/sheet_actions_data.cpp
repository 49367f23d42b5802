// The bodies of the Data menu's sheet actions and of its conditional
// formatting items.
#include "src/actions/sheet_actions_data.h"
#include "src/actions/sheet_action_frame.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

#include "datatable/editing/text_to_columns.h"
#include "datatable/history/rule_clearing.h"
#include "datatable/selection/selection.h"
#include "src/app/app_state.h"
#include "src/dialogs/sheet_dialog_actions.h"

namespace vantorix {

using datatable::DataTable;

namespace {

using W = ui::Window*;

constexpr size_t kPreviewTexts = 5;

// Sorts by the selection's left column, largest first; the other selected
// columns and the selected rows do not narrow the sort. Nothing without a
// selection.
void sort_descending_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>& scx) {
        const auto rect = datatable::grown_selection_rect(t.view, *t.format.merges);
        if (!rect || !commit_open_edit(t) || refuse_view_only(t)) return;
        t.sort_by_column(rect->col0, false);
        scx.notify();
    });
    cx.notify();
}

// A selection of several cells compares its own columns and rows, anything
// else the whole sheet below the frozen rows; the sheet's command reports
// the count, or refuses a file-backed data set, through its Notify request.
void remove_duplicates_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    on_active_sheet(app, cx, [](DataTable& t, ui::Context<DataTable>& scx) {
        if (!commit_open_edit(t) || refuse_view_only(t)) return;
        t.remove_duplicates_command();
        scx.notify();
    });
    cx.notify();
}

// The filter's header is the selection's top row; without a selection the
// user is told what to select.
void create_filter_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = app.active_sheet();
    if (!sheet) return;
    if (!sheet->read().view.cursor) {
        app.notify(NotificationKind::Error, "Select a row to use as the filter header row, then choose Create Filter.",
                   std::nullopt, cx);
        return;
    }
    sheet->update(cx.app(), [](DataTable& t, ui::Context<DataTable>& scx) {
        t.create_filter();
        scx.notify();
    });
    cx.notify();
}

void text_to_columns_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.open_text_to_columns(cx);
}

template <QuickRuleKind Kind>
void quick_rule_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.open_cf_quick_modal(Kind, cx);
}

void clear_sheet_rules_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = app.active_sheet();
    if (!sheet) return;
    bool cleared = false;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        if (refuse_view_only(t)) return;
        datatable::clear_all_conditional_rules(t);
        cleared = true;
        scx.notify();
    });
    if (cleared) app.notify(NotificationKind::Info, "Cleared all conditional rules.", std::nullopt, cx);
    cx.notify();
}

// Every rule sharing a cell with the selection (grown over merged ranges)
// goes whole; the card follows even when none did (a view-only sheet gets
// its own card instead).
void clear_selection_rules_body(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = app.active_sheet();
    if (!sheet) return;
    const DataTable& t = sheet->read();
    if (!datatable::grown_selection_rect(t.view, *t.format.merges)) {
        app.notify(NotificationKind::Error, "Select a range first.", std::nullopt, cx);
        return;
    }
    app.clear_rules_in_selection(cx);
    cx.notify();
}

void redraw_body(VantorApp&, const ui::Action&, W, ui::Context<VantorApp>& cx) { cx.notify(); }

// There is no rules panel: the card points to the commands that exist,
// whatever tab is active.
void show_manage_rules_notice(VantorApp& app, const ui::Action&, W, ui::Context<VantorApp>& cx) {
    app.notify(NotificationKind::Info,
               "Manage Rules panel coming soon. Use Highlight Cells / Top/Bottom / Clear Rules submenus.", std::nullopt, cx);
}

struct DataBodyEntry {
    std::string_view name;
    ActionBody body;
};

constexpr DataBodyEntry kDataBodies[] = {
    {"zorbel::DataSortDesc", sort_descending_body},
    {"zorbel::DataRemoveDuplicates", remove_duplicates_body},
    {"zorbel::DataCreateFilter", create_filter_body},
    {"zorbel::DataTextToColumns", text_to_columns_body},
    {"zorbel::DataConditionalFormattingEqualTo", quick_rule_body<QuickRuleKind::EqualTo>},
    {"zorbel::DataConditionalFormattingTop10", quick_rule_body<QuickRuleKind::Top10>},
    {"zorbel::DataConditionalFormattingBottom10", quick_rule_body<QuickRuleKind::Bottom10>},
    {"zorbel::DataConditionalFormattingColorScale", quick_rule_body<QuickRuleKind::ColorScale>},
    {"zorbel::DataConditionalFormattingDataBar", quick_rule_body<QuickRuleKind::DataBar>},
    {"zorbel::DataConditionalFormattingClearSheet", clear_sheet_rules_body},
    {"zorbel::DataConditionalFormattingClearSelection", clear_selection_rules_body},
    {"zorbel::DataConditionalFormatting", redraw_body},
    {"zorbel::DataConditionalFormattingManageRules", show_manage_rules_notice},
};

}  // namespace

ActionBody data_action_body(std::string_view name) {
    for (const DataBodyEntry& e : kDataBodies)
        if (e.name == name) return e.body;
    return nullptr;
}

TextToColumnsState text_to_columns_for(DataTable& t) {
    TextToColumnsState state;
    const auto rect = datatable::grown_selection_rect(t.view, *t.format.merges);
    if (rect) state.column = rect->col0;
    if (rect && rect->row1 > rect->row0) {
        state.first_row = rect->row0;
        state.last_row = rect->row1;
    } else {
        const uint64_t used = t.row_extent();
        state.first_row = t.view.frozen_rows;
        state.last_row = std::max<uint64_t>(state.first_row, used == 0 ? 0 : used - 1);
    }
    // No row past the used ones holds a text: a whole column's walk ends there.
    const uint64_t end = std::min(state.last_row + 1, t.row_extent());
    for (uint64_t r = state.first_row; r < end && state.preview.size() < kPreviewTexts; ++r) {
        std::string text = datatable::split_source_text(t, r, state.column);
        if (!text.empty()) state.preview.push_back(std::move(text));
    }
    return state;
}

void VantorApp::open_text_to_columns(ui::Context<VantorApp>& cx) {
    std::optional<SheetHandle> sheet = active_sheet();
    if (!sheet) return;
    std::optional<TextToColumnsState> state;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>&) { state = text_to_columns_for(t); });
    close_data_dialogs(*this);
    state->sheet = sheet->id();
    dialogs.text_to_columns = std::move(state);
    cx.notify();
}

}  // namespace vantorix
