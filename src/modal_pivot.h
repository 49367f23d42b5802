// The pivot dialog's state and its reading of its source range. The
// dialog's own drawing comes with the pivot editor; Papers read their
// references with the same parser.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/app.h"
#include "platform/widgets/text_input.h"

namespace vantorix::modal_pivot {

// A rectangle of zero-based rows and columns, first ≤ last both ways.
struct SourceRange {
    uint64_t row0 = 0, col0 = 0, row1 = 0, col1 = 0;
    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// Everything up to the last "!" is dropped and the rest trimmed; then one
// cell in A1 form (letters in either case, a row from 1) or two joined by
// ":" (each side trimmed), corners in any order. None otherwise, and for a
// column or row past what 64 bits hold.
std::optional<SourceRange> parse_source_range(std::string_view text);

// Where Create puts the pivot; the number is the stored choice.
enum class InsertTo : uint8_t { NewSheet = 0, ExistingSheet = 1 };

// The "Create pivot table" dialog (VantorApp::pivot_dialog). Its fields
// outlive a closing: zorbel::NewPivot reopens it with "New sheet" chosen and
// everything else as it was.
struct PivotDialogState {
    bool open = false;
    InsertTo insert_to = InsertTo::NewSheet;
    // The "Data range" field's text and the sheet it refers to.
    std::string range_text;
    std::string source_sheet;
    // The target cell field, parsed (row, column); none while it holds no
    // valid cell reference.
    std::optional<std::pair<uint64_t, uint64_t>> anchor;
    // What a pick on the grid chose: a range text (empty when none) and a
    // cell text.
    std::string picked_range;
    std::optional<std::string> picked_anchor;
    // The dialog is hidden while the user picks on the grid.
    bool range_picking = false;
    bool anchor_picking = false;
    // The target cell field, made by the dialog's first render after
    // opening and dropped when it closes.
    std::optional<ui::Entity<widgets::TextInput>> anchor_field;
};

}  // namespace vantorix::modal_pivot
