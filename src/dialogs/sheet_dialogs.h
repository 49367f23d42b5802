// The state of the dialogs that the sheet actions open on the window: the
// data-validation dialog (prefilled from the selection and the rule that
// covers it), the Custom Format dialog and the Text to Columns dialog. The
// root object holds each while its dialog is open; the dialogs' own views
// and buttons read and close them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantorix {

// A rectangle of cells, bounds inclusive.
struct CellRect {
    uint64_t row0 = 0, col0 = 0, row1 = 0, col1 = 0;
    friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The quick conditional-format rule kinds, by number.
enum class QuickRuleKind : uint8_t {
    GreaterThan = 0,
    LessThan = 1,
    Between = 2,
    EqualTo = 3,
    TextContains = 4,
    Top10 = 5,
    Bottom10 = 6,
    AboveAverage = 7,
    ColorScale = 8,
    DataBar = 9,
};

// The data-validation dialog's choices, by number.
// Time and Custom keep the rules of those kinds that workbooks and the
// assistant make: edited here, they stay what they are.
enum class ValidationAllow : uint8_t { List = 0, WholeNumber = 1, Decimal = 2, Date = 3, TextLength = 4, Time = 5, Custom = 6 };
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
    // The entity id of the sheet the dialog opened for (0: none).
    uint64_t sheet = 0;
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
    // The entity id of the sheet active when the dialog opened (0: none).
    uint64_t sheet = 0;
};

// The Text to Columns dialog's delimiter choices, by number; Other takes
// the text of the dialog's "Other:" input.
enum class TextToColumnsDelimiter : uint8_t { Comma = 0, Tab = 1, Space = 2, Semicolon = 3, Pipe = 4, Other = 5 };

// The Text to Columns dialog: the column it splits and its rows (bounds
// inclusive), the first five non-empty texts of those rows as its preview,
// the delimiter and the four options in the dialog's order.
struct TextToColumnsState {
    uint64_t column = 0;
    uint64_t first_row = 0, last_row = 0;
    std::vector<std::string> preview;
    TextToColumnsDelimiter delimiter = TextToColumnsDelimiter::Comma;
    std::string delimiter_text = ",";
    bool consecutive_as_one = false;
    bool trim_tokens = true;
    bool respect_quotes = true;
    bool overwrite_source = true;
    // The entity id of the sheet the dialog opened for.
    uint64_t sheet = 0;
    friend bool operator==(const TextToColumnsState&, const TextToColumnsState&) = default;
};

}  // namespace vantorix
