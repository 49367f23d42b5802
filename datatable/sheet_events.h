// The events a sheet emits for the window around it. A sheet knows nothing of
// the window's dialogs, panels and tabs: when a key, a click or an edit needs
// one of them, the sheet emits one of these events (or writes a request field
// and notifies), and the window's subscriber answers after the sheet's own
// update has ended.
#pragma once

#include "formula/references.h"

#include <cstdint>
#include <memory>
#include <string>
#include <variant>

namespace datatable {

struct StructureSnapshot;

// Requests for window-level commands, emitted from the sheet's own command
// and key handling. The order of the alternatives is the request's number.
namespace sheet_request {
struct TextToColumns {};
struct RuleGreaterThan {};
struct RuleLessThan {};
struct RuleBetween {};
struct RuleTop10 {};
struct RuleColorScale {};
struct RuleDataBar {};
struct ClearRulesInSelection {};
// A reference such as "Sheet 2!B4" or "B4" (the sheet itself).
struct GoTo {
    std::string reference;
};
struct EditHyperlink {
    uint64_t row = 0;
    uint64_t col = 0;
};
struct ToggleVimHelp {};
// The formula bar's edit ended from the grid's keys: Tab and Enter commit,
// Escape (commit false) cancels.
struct EditFinished {
    bool commit = false;
};
// Enter on a selected plot: open it.
struct OpenPlot {
    uint64_t id = 0;
};
// A message for the window's notifications, as information or as an error.
struct Notify {
    std::string text;
    bool error = false;
};
// Rows or columns of the sheet were deleted or inserted (by the user or a
// collaborator; Undo and Redo send StructureStep instead): other sheets'
// formulas that name it follow.
struct StructureEdited {
    formula::AxisEdit edit;
    // The edit was this window's own on a shared sheet: the other shared
    // sheets' formulas it moves are sent to the session too.
    bool reported = false;
};
// A structural step of the sheet's history: just recorded for the edit
// before it (`recorded`), or put back by Undo or Redo. `step` is the
// entry's snapshot, alive while the entry is.
struct StructureStep {
    std::weak_ptr<const StructureSnapshot> step;
    bool recorded = false;
};
}  // namespace sheet_request

using SheetRequest =
    std::variant<sheet_request::TextToColumns, sheet_request::RuleGreaterThan, sheet_request::RuleLessThan,
                 sheet_request::RuleBetween, sheet_request::RuleTop10, sheet_request::RuleColorScale,
                 sheet_request::RuleDataBar, sheet_request::ClearRulesInSelection, sheet_request::GoTo,
                 sheet_request::EditHyperlink, sheet_request::ToggleVimHelp, sheet_request::EditFinished,
                 sheet_request::OpenPlot, sheet_request::Notify, sheet_request::StructureEdited,
                 sheet_request::StructureStep>;

// The grid's "Inspect" pill was pressed on this cell.
struct InspectCell {
    uint64_t row = 0;
    uint64_t col = 0;
};

// The sheet asks to open or close the cell inspector.
struct InspectorEvent {
    bool open = false;
};

// A reference pick on this sheet ended: Enter and Tab commit it, Escape
// (commit false) drops it.
struct PointModeFinished {
    bool commit = false;
};

// The cursor moved, the in-cell edit changed, or a formula's point mode took
// a step; the window keeps its formula bars and tree selection in step.
struct CursorEvent {
    enum class Kind : uint8_t { CursorMoved = 0, EditChanged = 1, PointStep = 2 };
    Kind kind = Kind::CursorMoved;
};

}  // namespace datatable
