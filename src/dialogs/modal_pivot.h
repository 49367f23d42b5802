// The "Create pivot table" dialog: its state, its reading of cell and range
// texts (Papers read their references with the same parser) and its view
// (modal_pivot_view.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"
#include "src/bars/color_or_range_input.h"

namespace vantorix {
class VantorApp;
}

namespace vantorix::modal_pivot {

// A rectangle of zero-based rows and columns, first ≤ last both ways.
struct SourceRange {
    uint64_t row0 = 0, col0 = 0, row1 = 0, col1 = 0;
    friend bool operator==(const SourceRange&, const SourceRange&) = default;
};

// One cell in A1 form, (row, column) zero-based: white space around it
// trimmed, letters in either case, then a row from 1 (one leading "+"
// allowed). None for "$" markers, letters or digits alone, inner spaces
// and row 0.
std::optional<std::pair<uint64_t, uint64_t>> parse_cell_ref(std::string_view text);

// The sheet a range text names: the part before its first "!" (a name in
// single quotes, each inner quote written doubled or as \' as the range
// picks write it, made single); empty when the text names no sheet.
std::string range_sheet_name(std::string_view text);

// A sheet name as the part of a range text before its "!", read back whole
// by range_sheet_name: in single quotes (an inner quote doubled) when it
// holds a "!" or begins with a quote, else as it is.
std::string range_sheet_part(std::string_view name);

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
    // The used area (rows, columns) behind the default range, counted once
    // per sheet content rather than every frame: the sheet, its change
    // counter and data set when counted.
    struct UsedArea {
        std::uint64_t sheet = 0;
        std::uint64_t change_counter = 0;
        const void* dataset = nullptr;
        std::pair<std::uint64_t, std::uint64_t> extent;
    };
    std::optional<UsedArea> used_area;
    // What a pick on the grid chose: a range text (empty when none) and a
    // cell text.
    std::string picked_range;
    std::optional<std::string> picked_anchor;
    // The dialog is hidden while the user picks on the grid.
    bool range_picking = false;
    bool anchor_picking = false;
    // The target cell field ("pivot-anchor"), made by the dialog's first
    // render after opening and dropped when it closes, with the dialog's
    // subscription to its pick request.
    struct AnchorField {
        ui::Entity<ColorOrRangeInput> input;
        ui::Subscription pick;
    };
    std::optional<AnchorField> anchor_field;
    // The picked anchor the field was last given: a pick's cell reaches the
    // field once, and the user may type over it.
    std::optional<std::string> applied_anchor;
    // The card's left and top in window pixels, kept for the window's life;
    // the grab offset while its title bar is dragged.
    ui::Point modal_pos{300, 220};
    std::optional<ui::Point> modal_drag;
};

// What one render of the dialog showed, handed to its Create button:
// whether Create can act (a sheet is active, there is a range text, and
// "Existing sheet" has a valid cell), the choice, the parsed cell, the
// range text shown and the sheet it names.
struct CreatePivotRequest {
    bool can_create = false;
    bool insert_existing = false;
    std::optional<std::pair<uint64_t, uint64_t>> anchor;
    std::string source_text;
    std::string sheet;
};

// The range text the dialog shows when nothing was picked or set: the
// active sheet's selection, or its used area from A1 when one cell is
// selected; else the first other sheet's "A1:Z1000"; else the active tab's
// name.
std::string default_source_text(VantorApp& app);
// The Cell field's first text: the active sheet's cursor cell, else "A1".
std::string default_anchor_text(const VantorApp& app);

// A round mark 16 px across, with a dot when selected.
ui::AnyElement radio_indicator(bool selected, ui::Hsla on, ui::Hsla off);

// The dialog over the window ("pivot-modal-backdrop" holding the card
// "pivot-modal"), drawn while `pivot_dialog.open` is set; `text_size` is the
// window's text size.
ui::AnyElement render(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx, float text_size);

}  // namespace vantorix::modal_pivot
