// What the four data dialogs do when confirmed or dismissed: Text to
// Columns' split, the quick conditional-format rule, the Custom Format
// code and its presets, the data-validation rule and its removal. Each acts
// on the sheet its dialog opened for (recorded by entity id when it
// opened), not on the tab active at the press; when that sheet's tab is
// closed the dialog closes with "The sheet of this dialog is closed." and
// nothing is written. A value the dialog cannot use keeps it open with a
// card. At most one of the four is open: opening one drops the others.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "datatable/conditional/conditional_format.h"
#include "datatable/editing/validation.h"
#include "platform/ui/app.h"
#include "src/core/sheet.h"
#include "src/dialogs/sheet_dialogs.h"

namespace vantorix {

class VantorApp;

inline constexpr const char* kDialogSheetClosed = "The sheet of this dialog is closed.";

// Drops the state and inputs of the four data dialogs and of the Set Column
// Width and Set Row Height modals; every opener of one of them calls it.
void close_data_dialogs(VantorApp& app);

// The sheet with the entity id in one of the window's panes; none for 0 or
// a sheet whose tab is closed.
std::optional<SheetHandle> dialog_sheet(const VantorApp& app, uint64_t sheet_id);
// The entity id of the active sheet (0 without one).
uint64_t active_sheet_id(const VantorApp& app);

// --- Text to Columns
// Splits the dialog's column on its sheet through the write path as one
// step and closes the dialog with "Split into N column(s)." or "No
// delimiter found in column."; refuses, keeping the dialog, with "Enter a
// delimiter.", "Text to Columns requires loading the dataset into memory
// first." (a Data View) or "Cannot split a frozen column. Unfreeze first.";
// a view-only sheet gets its notice.
void apply_text_to_columns(VantorApp& app, ui::Context<VantorApp>& cx);
void close_text_to_columns(VantorApp& app, ui::Context<VantorApp>& cx);
// A delimiter choice: the fixed ones set their character, Other takes the
// "Other:" input's text.
void choose_text_to_columns_delimiter(VantorApp& app, TextToColumnsDelimiter choice, ui::Context<VantorApp>& cx);

// --- the quick conditional-format dialog
// The dialog's title by kind ("Cells Greater Than" … "Data Bar").
std::string_view quick_rule_title(QuickRuleKind kind);
// How many values a kind asks for: 0, 1 or 2.
int quick_rule_value_count(QuickRuleKind kind);
// The first value's starting text: "10" for Top 10 and Bottom 10, else empty.
std::string quick_rule_default_value(QuickRuleKind kind);
// The format presets: "Red fill", "Yellow fill", "Green fill", "Bold text".
struct QuickRulePreset {
    const char* label;
    datatable::RuleColor color;
    bool bold;
};
std::span<const QuickRulePreset> quick_rule_presets();
// The rule a kind makes over `target` with the preset and the values as
// typed; the error text when a value does not serve ("Enter a number.", "Enter a whole number from 1 to 1000.").
struct QuickRuleOutcome {
    std::optional<datatable::ConditionalRule> rule;
    std::string error;
};
QuickRuleOutcome quick_rule_for(QuickRuleKind kind, const CellRect& target, size_t preset, std::string_view value1,
                                std::string_view value2);
// Apply: the rule added to the sheet as one ConditionalFormats step; a
// value that does not serve keeps the dialog open with its card.
void apply_cf_quick_modal(VantorApp& app, ui::Context<VantorApp>& cx);
void close_cf_quick_modal(VantorApp& app, ui::Context<VantorApp>& cx);

// --- Custom Format
// A page's presets, its default code first.
std::span<const char* const> custom_format_presets(CustomFormatPage page);
// What a cell holding the sample shows under the code.
std::string custom_format_preview(std::string_view code, double sample);
// A preset row's press: the code goes into the input and, while the dialog
// is open, into its pattern.
void on_custom_format_preset(VantorApp& app, const std::string& code, ui::Context<VantorApp>& cx);
// Every event of the format-code input: its text becomes the pattern while
// the dialog is open.
void on_custom_format_input_event(VantorApp& app, ui::Context<VantorApp>& cx);
// Why a code cannot be read as a number format, or nothing: a quoted text
// or a "[" that is never closed, more than four sections. Cells under such
// a code would show a piece of the code instead of their values.
std::optional<std::string> custom_format_fault(std::string_view code);
// "cfmt-ok": the trimmed code, when not empty, as the number format of
// the dialog's sheet's selection; the dialog closes. A code with a fault
// keeps the dialog open with its message.
void apply_custom_format_modal(VantorApp& app, ui::Context<VantorApp>& cx);
void close_custom_format_modal(VantorApp& app, ui::Context<VantorApp>& cx);

// --- Data Validation
// The rule the dialog's choices make ("list", "whole", "decimal", "date",
// "textLength"; the operator names; hide_dropdown; "stop" or "warning");
// none when a value it needs is empty.
std::optional<datatable::ValidationRule> validation_rule_for(const ValidationDialogState& dialog);
// Apply: the rule replaces those it meets as one step; an empty value
// keeps the dialog open with "Enter a value.".
void apply_validation_modal(VantorApp& app, ui::Context<VantorApp>& cx);
// "dv-remove": the rules meeting the range go as one step; "Validation
// removed." when any went, else "No validation rules in the selection.".
void remove_validation_modal(VantorApp& app, ui::Context<VantorApp>& cx);
void close_validation_modal(VantorApp& app, ui::Context<VantorApp>& cx);

}  // namespace vantorix
