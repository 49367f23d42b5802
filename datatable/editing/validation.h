// Data validation of a sheet: the rules, each covering a rectangle; the
// check of an input text against the rule of its cell (the input read as the
// rule's kind, the bounds evaluated, then the checks and messages of
// sheetcore/validation.h) and whether a failure rejects or only warns; the
// cells accepted with a warning (flagged); rule replacement and the in-cell
// dropdown of list rules.
#pragma once

#include "datatable/model/cells.h"
#include "formula/expr.h"
#include "sheetcore/validation.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

struct ValidationRule {
    uint32_t id = 0;  // 0: not assigned yet
    formula::CellRange range;
    std::string kind;  // list, date, time, whole, decimal, textLength
    std::optional<std::string> operator_;
    std::optional<std::string> formula1;
    std::optional<std::string> formula2;
    bool allow_blank = true;
    bool hide_dropdown = false;
    std::optional<std::string> error_style;

    // The fields the checks and messages of sheetcore/validation.h read.
    sheetcore::ValidationRuleText text() const;

    friend bool operator==(const ValidationRule&, const ValidationRule&) = default;
};

using ValidationRules = std::vector<ValidationRule>;

struct ValidationViolation {
    std::string message;
    bool reject = true;
};

struct ValidationDropdown {
    std::vector<std::string> items;
    uint64_t row = 0;
    uint64_t col = 0;
    uint64_t highlighted = 0;
};

// The validation state a sheet keeps; the list and the set are replaced
// whole, so holders of an older instance keep it unchanged.
struct ValidationState {
    std::shared_ptr<const ValidationRules> rules = std::make_shared<ValidationRules>();
    std::shared_ptr<const CellSet> flagged = std::make_shared<CellSet>();
    std::optional<ValidationDropdown> dropdown;
};

// --- the sheet's operations
// The last rule whose rectangle holds the cell.
const ValidationRule* rule_of_cell(const DataTable& sheet, uint64_t row, uint64_t col);
std::optional<ValidationViolation> validate_cell_input(const DataTable& sheet, uint64_t row, uint64_t col,
                                                       std::string_view text);
std::optional<std::vector<std::string>> rule_list_items(const DataTable& sheet, const ValidationRule& rule);
// One bound of a rule: a number, date or time as written, else the formula's
// value. A formula is written for the rule's top-left cell; for a cell
// row_delta rows and col_delta columns from it, its relative references
// move by as much, as a filled formula's do.
std::optional<double> rule_bound(const DataTable& sheet, std::string_view kind,
                                 const std::optional<std::string>& formula, int64_t row_delta = 0,
                                 int64_t col_delta = 0);
// The rule's formulas written for a first cell row_delta rows and col_delta
// columns from its present one, for the same cells: a custom formula and a
// bound formula are read from the top-left cell, so a rule whose top-left
// cell changes while its cells keep their meaning (a range grown upwards or
// to the left, a copy of it elsewhere, its first row or column deleted, a
// piece of it moved) has their relative references moved by as much. A
// list's source, numbers, dates, absolute references and the text's own
// spacing stay as written.
void rebase_rule_formulas(ValidationRule& rule, int64_t row_delta, int64_t col_delta);
// Why a rule about to be set on the sheet would not test what its bounds
// say, or nothing: a bound that reads as no number (no date, no time) of the
// rule's kind, a formula bound whose value is an error, a bound that is not
// finite, or a range whose first bound is above its second. A rule with such
// a bound would pass every input, or none, without saying so.
std::optional<std::string> validation_rule_fault(const DataTable& sheet, const ValidationRule& rule);
void revalidate_flagged_cells(DataTable& sheet);
void set_validation_rules(DataTable& sheet, ValidationRules rules);
uint32_t add_validation_rule(DataTable& sheet, ValidationRule rule);
bool open_validation_dropdown(DataTable& sheet, uint64_t row, uint64_t col);
// Undo and redo of a rule change: installs the list and revalidates.
void install_validation_rules(DataTable& sheet, std::shared_ptr<const ValidationRules> rules);

// Flagged-set edits, copy-on-write.
void flag_cell(DataTable& sheet, Cell cell);
void unflag_cell(DataTable& sheet, Cell cell);
// The marks of cells a clear or a merge emptied: an empty cell breaks no
// rule, so none stays marked.
void unflag_emptied_cells(DataTable& sheet, const std::vector<Cell>& cells);
// The invalid-value marks of the cells set again from what they hold now:
// a literal its rule refuses is marked, any other text is not. Undo and
// redo of a cell step run it, since the marks a paste or fill set are no
// part of the step.
void recheck_invalid_marks(DataTable& sheet, const std::vector<Cell>& cells);

}  // namespace datatable
