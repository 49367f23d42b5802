// The state of the dialogs that the sheet actions open on the window: the
// data-validation dialog (prefilled from the selection and the rule that
// covers it) and the Custom Format dialog. The root object holds each while
// its dialog is open; the dialogs' own views and buttons read and close them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vantorix {

// The data-validation dialog's choices, by number.
enum class ValidationAllow : uint8_t { List = 0, WholeNumber = 1, Decimal = 2, Date = 3, TextLength = 4 };
enum class ValidationCondition : uint8_t {
    Between = 0,
    NotBetween = 1,
    Equal = 2,
    NotEqual = 3,
    GreaterThan = 4,
    LessThan = 5,
    GreaterOrEqual = 6,
    LessOrEqual = 7,
};

struct ValidationDialogState {
    // The target range, bounds inclusive.
    uint64_t first_row = 0, first_col = 0, last_row = 0, last_col = 0;
    ValidationAllow allow = ValidationAllow::List;
    ValidationCondition condition = ValidationCondition::Between;
    std::string value1;
    std::string value2;
    bool show_dropdown = true;
    // Invalid input is refused (off: only warned about).
    bool reject = true;
    // The dialog edits the rule that already covers the target.
    bool editing_existing = false;
    friend bool operator==(const ValidationDialogState&, const ValidationDialogState&) = default;
};

// The Custom Format dialog's pages, by number.
enum class CustomFormatPage : uint8_t { Number = 0, Currency = 1, DateTime = 2 };

// The Custom Format dialog: its page, the code in its input and the sample
// value its preview formats.
struct CustomFormatDialog {
    CustomFormatPage page = CustomFormatPage::Number;
    std::string code;
    double sample = 0;
};

}  // namespace vantorix
