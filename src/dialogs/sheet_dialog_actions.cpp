// The data dialogs' confirmations and dismissals.
#include "src/dialogs/sheet_dialog_actions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <utility>

#include "datatable/data_table.h"
#include "datatable/editing/text_to_columns.h"
#include "datatable/render/format.h"
#include "datatable/selection/selection.h"
#include "datatable/editing/edit_state.h"
#include "platform/core/ascii.h"
#include "sheetcore/numfmt.h"
#include "sheetcore/style_change.h"
#include "src/app/app_state.h"
#include "ui-components/format_bar/colors.h"

namespace vantorix {

using datatable::DataTable;

namespace {

std::string sheet_dialog_actions_trimmed(std::string_view text) { return std::string(platform::trim_ascii(text)); }

// Gives the live text of a field, or `fallback` when the field has not been created. The apply
// functions use it so that what the user typed wins over the value kept in the dialog's state.
std::string input_text(const std::optional<ui::Entity<widgets::TextInput>>& input, const std::string& fallback) {
    return input ? input->read().text() : fallback;
}

// The dialog's sheet for a button: the sheet, or none after the card that
// says its tab is closed (the caller closes the dialog).
std::optional<SheetHandle> sheet_for_button(VantorApp& app, uint64_t sheet_id, ui::Context<VantorApp>& cx) {
    // The lookup is made at the moment of the click, since the tab may have been closed while the
    // dialog was open.
    std::optional<SheetHandle> sheet = dialog_sheet(app, sheet_id);
    if (!sheet) app.notify(NotificationKind::Error, kDialogSheetClosed, std::nullopt, cx);
    return sheet;
}

// A view-only shared sheet refuses content edits with its own notice.
bool refuse_view_only_sheet(DataTable& t) {
    // Returns true when the edit must not go on. Callers run this first inside the sheet's update
    // and leave before changing anything.
    if (!t.edit.view_only) return false;
    // The notice belongs to the table rather than to the app's cards, so the table's host is told
    // to redraw.
    t.edit.view_only_notice = true;
    t.host().notify();
    return true;
}

}  // namespace

// Only the two ranking rules start with a value. `apply_cf_quick_modal` uses the same function as
// its fallback, so a Top 10 rule applied before its field exists still gets "10".
std::string quick_rule_default_value(QuickRuleKind kind) {
    return kind == QuickRuleKind::Top10 || kind == QuickRuleKind::Bottom10 ? "10" : "";
}

// Drops the state and the inputs of these dialogs without applying anything. It has no context to
// notify with, so a redraw is left to the caller.
void close_data_dialogs(VantorApp& app) {
    app.dialogs.text_to_columns.reset();
    app.dialogs.cf_quick.reset();
    app.dialogs.custom_format_dialog.reset();
    app.dialogs.validation_dialog.reset();
    app.dialogs.text_to_columns_inputs = {};
    app.dialogs.custom_format_inputs = {};
    app.dialogs.validation_inputs = {};
    // The size modals too: one dialog holds the keys at a time.
    for (const SizeModalKind kind : {SizeModalKind::ColumnWidth, SizeModalKind::RowHeight}) {
        // The input and its event subscription are dropped as a pair, so no subscription stays
        // behind for an input that is gone.
        app.size_dialogs.input(kind).reset();
        app.size_dialogs.events(kind) = ui::Subscription();
    }
}

std::optional<SheetHandle> dialog_sheet(const VantorApp& app, uint64_t sheet_id) {
    // 0 stands for "no sheet", as `active_sheet_id` returns it, so a dialog opened over another
    // kind of tab finds nothing here.
    if (sheet_id == 0) return std::nullopt;
    // Searches the tabs of every pane, not just the active one, so a dialog still reaches its
    // sheet after the user has switched tabs.
    for (const Pane& pane : app.workspace.panes)
        for (const Tab& tab : pane.tabs)
            if (const SheetHandle* sheet = tab.sheet(); sheet && sheet->id() == sheet_id) return *sheet;
    return std::nullopt;
}

uint64_t active_sheet_id(const VantorApp& app) {
    const std::optional<SheetHandle> sheet = app.active_sheet();
    return sheet ? sheet->id() : 0;
}

// --- Text to Columns ------------------------------------------------------------------

void close_text_to_columns(VantorApp& app, ui::Context<VantorApp>& cx) {
    // State and inputs go together: inputs left behind would hand their old text to the next
    // dialog through `input_text`.
    app.dialogs.text_to_columns.reset();
    app.dialogs.text_to_columns_inputs = {};
    cx.notify();
}

void choose_text_to_columns_delimiter(VantorApp& app, TextToColumnsDelimiter choice, ui::Context<VantorApp>& cx) {
    if (!app.dialogs.text_to_columns) return;
    TextToColumnsState& d = *app.dialogs.text_to_columns;
    // The order must follow `TextToColumnsDelimiter`, because the choice is used as an index. A
    // choice past these five, such as `Other`, takes its text from the input field.
    static constexpr const char* kTexts[] = {",", "\t", " ", ";", "|"};
    d.delimiter = choice;
    const auto i = static_cast<size_t>(choice);
    d.delimiter_text = i < std::size(kTexts) ? kTexts[i] : input_text(app.dialogs.text_to_columns_inputs.first, "");
    cx.notify();
}

// Checks the delimiter, then the sheet, then what the table itself refuses. An empty delimiter or
// a refusal by the table leaves the dialog open so the user can correct it; a closed tab or a
// finished split closes it.
void apply_text_to_columns(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.dialogs.text_to_columns) return;
    // A copy, so the typed delimiter can be filled in below without changing the dialog's state.
    TextToColumnsState d = *app.dialogs.text_to_columns;
    // The text stored when `Other` was chosen may be out of date, since the user can go on typing
    // after that, so the field is read again.
    if (d.delimiter == TextToColumnsDelimiter::Other)
        d.delimiter_text = input_text(app.dialogs.text_to_columns_inputs.first, d.delimiter_text);
    if (d.delimiter_text.empty()) {
        app.notify(NotificationKind::Error, "Enter a delimiter.", std::nullopt, cx);
        return;
    }
    const std::optional<SheetHandle> sheet = sheet_for_button(app, d.sheet, cx);
    if (!sheet) {
        close_text_to_columns(app, cx);
        return;
    }
    // A `return` inside the update leaves only the lambda. These variables carry the result out,
    // and the card is shown after the sheet's update has ended.
    const char* refusal = nullptr;
    bool refused_view_only = false;
    datatable::ColumnSplitOutcome outcome;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        if (refuse_view_only_sheet(t)) {
            refused_view_only = true;
            return;
        }
        if (t.is_data_view()) {
            refusal = "Text to Columns requires loading the dataset into memory first.";
            return;
        }
        // Columns count from 0, so with two frozen columns 0 and 1 are refused and 2 is the first
        // that can be split.
        if (d.column < t.view.frozen_cols) {
            refusal = "Cannot split a frozen column. Unfreeze first.";
            return;
        }
        datatable::ColumnSplit split;
        split.column = d.column;
        split.first_row = d.first_row;
        split.last_row = d.last_row;
        split.options.delimiter = d.delimiter_text;
        split.options.collapse = d.consecutive_as_one;
        split.options.trim = d.trim_tokens;
        split.options.quotes = d.respect_quotes;
        split.overwrite_source = d.overwrite_source;
        // The outcome tells three cases apart: a stop at merged cells, the list of cells written,
        // and the number of columns produced.
        outcome = datatable::split_column_into_cells(t, split);
        if (outcome.into_merged_cells) {
            refusal = "Text to Columns cannot split into merged cells. Unmerge them first.";
            return;
        }
        // Formulas that depend on the written cells have to be worked out again; with nothing
        // written there is nothing to recalculate.
        if (!outcome.written.empty()) t.recalc_after_change(outcome.written, false);
        scx.notify();
    });
    // The table has already raised its own notice, so no card is added and the dialog stays open.
    if (refused_view_only) return;
    if (refusal) {
        app.notify(NotificationKind::Error, refusal, std::nullopt, cx);
        return;
    }
    close_text_to_columns(app, cx);
    // One column or none means that no text was divided. A count of 3 reads "Split into 3
    // column(s)."
    if (outcome.columns <= 1)
        app.notify(NotificationKind::Info, "No delimiter found in column.", std::nullopt, cx);
    else
        app.notify(NotificationKind::Info, "Split into " + std::to_string(outcome.columns) + " column(s).", std::nullopt,
                   cx);
}

// --- the quick conditional-format dialog ---------------------------------------------

std::string_view quick_rule_title(QuickRuleKind kind) {
    // Indexed by `QuickRuleKind`, so the titles must stay in the order of the enum; a value past
    // the end gives an empty title.
    static constexpr std::string_view kTitles[] = {
        "Cells Greater Than", "Cells Less Than", "Cells Between", "Cells Equal To", "Text Contains",
        "Top 10 Items",       "Bottom 10 Items", "Above Average", "Color Scale",    "Data Bar",
    };
    const auto i = static_cast<size_t>(kind);
    return i < std::size(kTitles) ? kTitles[i] : std::string_view();
}

// Says how many values a kind needs: two bounds for `Between`, none for the kinds worked out from
// the cells alone, and one for the rest, including the count of the Top and Bottom rules.
int quick_rule_value_count(QuickRuleKind kind) {
    switch (kind) {
    case QuickRuleKind::Between: return 2;
    case QuickRuleKind::AboveAverage:
    case QuickRuleKind::ColorScale:
    case QuickRuleKind::DataBar: return 0;
    default: return 1;
    }
}

std::span<const QuickRulePreset> quick_rule_presets() {
    // Light fills of the colour pickers' fixed palette (its second row:
    // red, yellow and green), and bold text, whose scales and bars take the
    // palette's middle blue.
    static const std::array<QuickRulePreset, 4> kPresets = [] {
        // Indices are row, then column, both from 0. The array is built on the first call and
        // lives until the program ends, so the returned span stays valid.
        const ui_components::SwatchGrid palette = ui_components::swatch_palette();
        return std::array<QuickRulePreset, 4>{{{"Red fill", palette[1][1], false},
                                               {"Yellow fill", palette[1][3], false},
                                               {"Green fill", palette[1][4], false},
                                               {"Bold text", palette[4][6], true}}};
    }();
    return kPresets;
}

// Turns the dialog's fields into a rule without touching a sheet. The outcome holds either a rule
// or the message for the user. The rule's id is not set here; `apply_cf_quick_modal` assigns it,
// since only the sheet knows which ids are taken.
QuickRuleOutcome quick_rule_for(QuickRuleKind kind, const CellRect& target, size_t preset, std::string_view value1,
                                std::string_view value2) {
    using C = datatable::Condition;
    const auto presets = quick_rule_presets();
    // A preset index past the end falls back to the last entry: with four presets, 9 becomes 3.
    const QuickRulePreset& look = presets[std::min(preset, presets.size() - 1)];
    datatable::ConditionalRule rule;
    rule.range = formula::CellRange{target.row0, target.col0, target.row1, target.col1};
    const std::string first = sheet_dialog_actions_trimmed(value1);
    // Infinity and NaN count as no number, because a comparison against them would not give a
    // useful rule.
    auto number = [](const std::string& text) -> std::optional<double> {
        const std::optional<double> x = datatable::conditional_number(text);
        if (!x || !std::isfinite(*x)) return std::nullopt;
        return x;
    };
    QuickRuleOutcome out;
    switch (kind) {
    case QuickRuleKind::GreaterThan:
    case QuickRuleKind::LessThan: {
        const std::optional<double> x = number(first);
        if (!x) return {std::nullopt, "Enter a number."};
        rule.condition.kind = kind == QuickRuleKind::GreaterThan ? C::GreaterThan : C::LessThan;
        rule.condition.value = *x;
        break;
    }
    case QuickRuleKind::Between: {
        const std::optional<double> a = number(first);
        const std::optional<double> b = number(sheet_dialog_actions_trimmed(value2));
        if (!a || !b) return {std::nullopt, "Enter a number."};
        rule.condition.kind = C::Between;
        // The bounds may be typed in either order: 9 and 3 give lo 3 and hi 9.
        rule.condition.lo = std::min(*a, *b);
        rule.condition.hi = std::max(*a, *b);
        break;
    }
    case QuickRuleKind::EqualTo:
        // A number is tried first, so "5" compares as a number and "north" as text.
        if (const std::optional<double> x = number(first)) {
            rule.condition.kind = C::EqualToNumber;
            rule.condition.value = *x;
        } else {
            rule.condition.kind = C::TextEquals;
            rule.condition.text = first;
        }
        break;
    case QuickRuleKind::TextContains:
        if (first.empty()) return {std::nullopt, "Enter a value."};
        rule.condition.kind = C::TextContains;
        rule.condition.text = first;
        break;
    case QuickRuleKind::Top10:
    case QuickRuleKind::Bottom10: {
        uint32_t n = 0;
        // The whole text must be used up, not just its start: "10" passes, while "10.5" stops at
        // the point and is refused. A sign is refused as well, since `from_chars` takes neither
        // "+" nor "-" for an unsigned type.
        const auto [end, ec] = std::from_chars(first.data(), first.data() + first.size(), n);
        if (ec != std::errc() || end != first.data() + first.size() || n < 1 || n > 1000)
            return {std::nullopt, "Enter a whole number from 1 to 1000."};
        rule.condition.kind = kind == QuickRuleKind::Top10 ? C::TopN : C::BottomN;
        rule.condition.n = n;
        break;
    }
    case QuickRuleKind::AboveAverage: rule.condition.kind = C::AboveAverage; break;
    // Color scales and data bars carry their own effect and have no condition, so these two cases
    // return before the solid effect below would replace it.
    case QuickRuleKind::ColorScale: {
        datatable::ColorScaleEffect scale;
        // Runs from white at the smallest value to the preset's color at the largest.
        scale.stops = {{datatable::ScaleBound{datatable::ScaleBound::Min}, datatable::RuleColor{1, 1, 1, 1}},
                       {datatable::ScaleBound{datatable::ScaleBound::Max}, look.color}};
        rule.effect = std::move(scale);
        out.rule = std::move(rule);
        return out;
    }
    case QuickRuleKind::DataBar: {
        datatable::DataBarEffect bar;
        bar.color = look.color;
        bar.show_value = true;
        rule.effect = bar;
        out.rule = std::move(rule);
        return out;
    }
    }
    // The remaining kinds share this effect. A preset gives either bold text or a fill, never
    // both, so the bold preset's color is used only by scales and bars.
    datatable::SolidEffect solid;
    if (look.bold) solid.bold = true;
    else solid.fill = look.color;
    rule.effect = solid;
    out.rule = std::move(rule);
    return out;
}

void close_cf_quick_modal(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.dialogs.cf_quick.reset();
    cx.notify();
}

void apply_cf_quick_modal(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.dialogs.cf_quick) return;
    // A reference into the dialog's state, so it must not be used after `close_cf_quick_modal` has
    // reset that state.
    const CfQuickDialogState& d = *app.dialogs.cf_quick;
    const std::string v1 = input_text(d.inputs.first, quick_rule_default_value(d.kind));
    const std::string v2 = input_text(d.inputs.second, "");
    QuickRuleOutcome outcome = quick_rule_for(d.kind, d.target, d.preset, v1, v2);
    // A bad value is reported before the sheet is looked up, and the dialog stays open with the
    // user's text.
    if (!outcome.rule) {
        app.notify(NotificationKind::Error, outcome.error, std::nullopt, cx);
        return;
    }
    const std::optional<SheetHandle> sheet = sheet_for_button(app, d.sheet, cx);
    if (!sheet) {
        close_cf_quick_modal(app, cx);
        return;
    }
    bool refused = false;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        if (refuse_view_only_sheet(t)) {
            refused = true;
            return;
        }
        datatable::ConditionalRule rule = std::move(*outcome.rule);
        const datatable::ConditionalRules& current = *t.conditional.conditional_rules;
        // The new id is one above the highest in use, so ids stay unique even after removals: 1
        // and 4 give 5, and an empty list gives 1.
        uint32_t id = 0;
        for (const auto& r : current) id = std::max(id, r.id);
        rule.id = id + 1;
        // The rules are copied and the copy extended, because the history entry below keeps the
        // present list as its "before" state. Adding to that list in place would change what an
        // undo brings back.
        auto next = std::make_shared<datatable::ConditionalRules>(current);
        next->push_back(std::move(rule));
        datatable::HistoryEntry entry;
        entry.kind = datatable::HistoryKind::ConditionalFormats;
        entry.conditional_before = t.conditional.conditional_rules;
        entry.conditional_after = next;
        // Recorded before the install, while the table still holds the old list. The entry and the
        // table then share the new list, so a later change has to copy it again.
        t.record(std::move(entry));
        t.install_conditional_rules(std::move(next));
        ++t.content.change_counter;
        t.edit.modified = true;
        scx.notify();
    });
    // A view-only refusal leaves the dialog open; otherwise the rule is in place and the dialog is
    // done.
    if (!refused) close_cf_quick_modal(app, cx);
}

// --- Custom Format -----------------------------------------------------------------

std::span<const char* const> custom_format_presets(CustomFormatPage page) {
    static constexpr const char* kNumber[] = {"#,##0.00", "0", "0.00", "0%", "0.00E+00"};
    // A currency sign leads the number: the sign is what the cell shows.
    static constexpr const char* kCurrency[] = {"$#,##0.00", "$#,##0", "\u20AC#,##0.00"};
    static constexpr const char* kDateTime[] = {"M/D/YYYY", "YYYY-MM-DD", "D MMM YYYY", "h:mm", "M/D/YYYY h:mm"};
    // Any page other than the two named here gets the number codes.
    switch (page) {
    case CustomFormatPage::Currency: return kCurrency;
    case CustomFormatPage::DateTime: return kDateTime;
    default: return kNumber;
    }
}

// Shows `sample` as a cell with this code would. The number is first written as its shortest exact
// text, for example 1234.5 as "1234.5", because the formatter takes text.
std::string custom_format_preview(std::string_view code, double sample) {
    char text[64];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, sample);
    // If the conversion failed, `shown` is empty, as both ends of the range are then the start of
    // the buffer.
    const std::string shown(text, ec == std::errc() ? end : text);
    return datatable::render::format_with_number_format(shown, platform::trim_ascii(code));
}

// Returns the first fault as a complete message, or none. It checks quotes, brackets and the
// number of sections; it does not judge whether the code makes sense as a format.
std::optional<std::string> custom_format_fault(std::string_view code) {
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        // The skipped character cannot open anything: in `\"0` the quote is shown as itself, so no
        // closing quote is looked for.
        if (c == '\\' || c == '_' || c == '*') {
            ++i;  // the next character is shown, padded or repeated as itself
        } else if (c == '"') {
            const size_t close = code.find('"', i + 1);
            if (close == std::string_view::npos) return "Custom Format: a quoted text in the code is not closed.";
            // Jumps to the closing quote, and the loop's own step then passes it, so a "[" inside
            // quoted text is not taken for a bracket.
            i = close;
        } else if (c == '[') {
            const size_t close = code.find(']', i + 1);
            if (close == std::string_view::npos) return "Custom Format: a \"[\" in the code is not closed.";
            i = close;
        }
    }
    // Cut as the formatter cuts them.
    if (sheetcore::split_format_sections(code).size() > 4) return "Custom Format: a code has at most four sections, separated by \";\".";
    return std::nullopt;
}

// Writes the code to both the field and the dialog's state. The field may not exist yet, and
// `apply_custom_format_modal` then falls back to the state.
void on_custom_format_preset(VantorApp& app, const std::string& code, ui::Context<VantorApp>& cx) {
    if (const auto& input = app.dialogs.custom_format_inputs.first)
        input->update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& icx) { t.set_text(code, icx); });
    if (app.dialogs.custom_format_dialog) app.dialogs.custom_format_dialog->code = code;
    cx.notify();
}

// Copies the typed text back into the state, the opposite direction to a preset, so the two agree
// after either kind of change.
void on_custom_format_input_event(VantorApp& app, ui::Context<VantorApp>& cx) {
    const auto& input = app.dialogs.custom_format_inputs.first;
    if (!input) return;
    if (app.dialogs.custom_format_dialog) app.dialogs.custom_format_dialog->code = input->read().text();
    cx.notify();
}

void close_custom_format_modal(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.dialogs.custom_format_dialog.reset();
    app.dialogs.custom_format_inputs = {};
    cx.notify();
}

void apply_custom_format_modal(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.dialogs.custom_format_dialog) return;
    const CustomFormatDialog& d = *app.dialogs.custom_format_dialog;
    // The text is trimmed before the check, so the code that is tested is the one that is applied.
    const std::string code = sheet_dialog_actions_trimmed(input_text(app.dialogs.custom_format_inputs.first, d.code));
    if (const std::optional<std::string> fault = custom_format_fault(code)) {
        app.notify(NotificationKind::Error, *fault, std::nullopt, cx);
        return;
    }
    // Opened over a tab that is no sheet, it has nothing to format.
    if (!code.empty() && d.sheet != 0) {
        if (const std::optional<SheetHandle> sheet = sheet_for_button(app, d.sheet, cx)) {
            sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
                // Formats what is selected in the table now; the dialog remembers a sheet but no
                // range of its own.
                t.apply_style_to_selection(sheetcore::StyleChange::with_text(
                    sheetcore::StyleChange::Kind::NumberFormat, std::make_shared<const std::string>(code)));
                scx.notify();
            });
        }
    }
    // Reached after success, with an empty code and with a closed tab alike. Only a fault in the
    // code keeps the dialog open.
    close_custom_format_modal(app, cx);
}

// --- Data Validation ---------------------------------------------------------------

std::optional<datatable::ValidationRule> validation_rule_for(const ValidationDialogState& d) {
    // Both tables are indexed by the dialog's enums and must keep their order. An index past the
    // end is held to the last entry.
    static constexpr const char* kKinds[] = {"list", "whole", "decimal", "date", "textLength", "time", "custom"};
    static constexpr const char* kOperators[] = {"between",  "notBetween", "equal",              "notEqual",
                                                 "greaterThan", "lessThan", "greaterThanOrEqual", "lessThanOrEqual"};
    const std::string first = sheet_dialog_actions_trimmed(d.value1);
    const std::string second = sheet_dialog_actions_trimmed(d.value2);
    const bool two = d.condition == ValidationCondition::Between || d.condition == ValidationCondition::NotBetween;
    const bool list = d.allow == ValidationAllow::List;
    // A custom rule's one value is its formula, tested as it stands.
    const bool custom = d.allow == ValidationAllow::Custom;
    // The second value is required only where it is used. A whole number with `Between` and an
    // empty second field gives no rule, while a list ignores a `Between` left over from an earlier
    // choice.
    if (first.empty() || (!list && !custom && two && second.empty())) return std::nullopt;
    datatable::ValidationRule rule;
    rule.range = formula::CellRange{d.first_row, d.first_col, d.last_row, d.last_col};
    rule.kind = kKinds[std::min<size_t>(static_cast<size_t>(d.allow), std::size(kKinds) - 1)];
    if (list) {
        // The items as a quoted list; a reference ("=A1:A5") as written.
        rule.formula1 = first.front() == '=' ? first : "\"" + first + "\"";
    } else if (custom) {
        // No operator is set, since the formula alone decides.
        rule.formula1 = first;
    } else {
        // `formula2` is filled only for the two conditions that take a pair, so text left in the
        // second field does not get into a "greaterThan" rule.
        rule.operator_ = kOperators[std::min<size_t>(static_cast<size_t>(d.condition), std::size(kOperators) - 1)];
        rule.formula1 = first;
        if (two) rule.formula2 = second;
    }
    // The rule stores the opposite of the dialog's checkbox.
    rule.hide_dropdown = !d.show_dropdown;
    rule.error_style = d.reject ? "stop" : "warning";
    return rule;
}

void close_validation_modal(VantorApp& app, ui::Context<VantorApp>& cx) {
    app.dialogs.validation_dialog.reset();
    app.dialogs.validation_inputs = {};
    cx.notify();
}

void apply_validation_modal(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.dialogs.validation_dialog) return;
    // Not const: the typed values are written back first, so the state still has them if a message
    // below leaves the dialog open.
    ValidationDialogState& d = *app.dialogs.validation_dialog;
    d.value1 = input_text(app.dialogs.validation_inputs.first, d.value1);
    d.value2 = input_text(app.dialogs.validation_inputs.second, d.value2);
    std::optional<datatable::ValidationRule> rule = validation_rule_for(d);
    if (!rule) {
        app.notify(NotificationKind::Error, "Enter a value.", std::nullopt, cx);
        return;
    }
    const std::optional<SheetHandle> sheet = sheet_for_button(app, d.sheet, cx);
    if (!sheet) {
        close_validation_modal(app, cx);
        return;
    }
    bool refused = false;
    // Text from the rule check, without a full stop; the message below adds the prefix and the
    // stop.
    std::optional<std::string> fault;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        if (refuse_view_only_sheet(t)) {
            refused = true;
            return;
        }
        // A bound that never reads would make a rule that passes every
        // value (or none) while the dialog seemed to have worked.
        fault = datatable::validation_rule_fault(t, *rule);
        // Leaves before the table is changed, so a faulty rule does not replace the ones already
        // there.
        if (fault) return;
        // Replaces every rule it meets (the one being edited among them).
        datatable::add_validation_rule(t, std::move(*rule));
        ++t.content.change_counter;
        scx.notify();
    });
    if (fault) {
        app.notify(NotificationKind::Error, "Data Validation: " + *fault + ".", std::nullopt, cx);
        return;
    }
    if (!refused) close_validation_modal(app, cx);
}

// Clears the rules in the dialog's range, taking no account of the values in its fields, which
// need not be valid for this.
void remove_validation_modal(VantorApp& app, ui::Context<VantorApp>& cx) {
    if (!app.dialogs.validation_dialog) return;
    // A copy, because the dialog is closed before the range is used.
    const ValidationDialogState d = *app.dialogs.validation_dialog;
    const std::optional<SheetHandle> sheet = sheet_for_button(app, d.sheet, cx);
    // Closes whether or not the sheet was found; if it was not, the lookup above has already shown
    // its card.
    close_validation_modal(app, cx);
    if (!sheet) return;
    bool removed = false;
    sheet->update(cx.app(), [&](DataTable& t, ui::Context<DataTable>& scx) {
        // Taken by value, so it still holds the earlier rules when compared after the clearing.
        // The comparison is what tells a removal from a range that had none.
        const auto before = datatable::editing_state(t).validation.rules;
        t.clear_validations_in_selection(formula::CellRange{d.first_row, d.first_col, d.last_row, d.last_col});
        removed = datatable::editing_state(t).validation.rules != before;
        scx.notify();
    });
    // Neither message below is shown for a view-only sheet.
    if (sheet->read().edit.view_only) return;
    app.notify(NotificationKind::Info, removed ? "Validation removed." : "No validation rules in the selection.",
               std::nullopt, cx);
}

}  // namespace vantorix
