// Copying the selection: one clipboard item with a tab-separated text and an
// HTML table with inline CSS, and the copy snapshot that lets a paste of the
// same copy inside this process restore styles, type flags and merges
// exactly. The DataTable member group `clip`.
#pragma once

#include "datatable/model/cells.h"
#include "platform/ui/clipboard.h"
#include "sheetcore/merge_map.h"
#include "sheetcore/style.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

// The marker our own HTML starts with.
inline constexpr std::string_view kClipboardMarker = "<!--vantorix-clipboard-->";

// A merged range carried by a copy: its first row as a position in the
// copied rows, its first column as an offset from the copy's first column.
struct CopiedMerge {
    uint64_t row_index = 0;
    uint64_t col_offset = 0;
    uint64_t row_span = 0;
    uint64_t col_span = 0;

    friend bool operator==(const CopiedMerge&, const CopiedMerge&) = default;
};

// The resolved style of every copied cell, row-major, with the style sheet
// its font, fill and number-format ids refer to.
struct StyleGrid {
    sheetcore::SharedStyleSheet style_sheet;
    std::vector<std::optional<sheetcore::Style>> cells;
    uint64_t width = 0;
};

// The type-flag byte of every copied cell, row-major (0: none).
struct FlagGrid {
    std::vector<uint8_t> flags;
    uint64_t width = 0;
};

// DataTable::clip: what the last copy of this sheet left behind.
struct ClipboardSnapshot {
    bool clipboard_copied = false;
    Cell clipboard_origin{};
    std::optional<std::vector<CopiedMerge>> clipboard_merges;
    std::optional<StyleGrid> clipboard_styles;
    std::optional<FlagGrid> clipboard_type_flags;
    // Each copied cell's stored value as text, row-major: what Paste
    // Special (values) writes for an internal copy.
    std::vector<std::string> clipboard_values;
    uint64_t values_width = 0;
    // The text entry the copy wrote and the process-wide number of the copy,
    // by which a paste tells its own, still current copy from a stale one.
    std::string copied_text;
    uint64_t copy_serial = 0;
    // Sizes a paste of foreign HTML brings, consumed by the text paste.
    std::vector<std::optional<float>> pending_row_heights;
    std::vector<std::optional<float>> pending_col_widths;
    // Why the last paste was refused, when it was ("paste_text: ...").
    std::optional<std::string> paste_notice;
};

// The number of the most recent copy made in this process (0: none yet).
uint64_t latest_copy_serial();

// The first cell of the most recent copy made in this process, on whichever
// sheet it was made, when `item` is that copy: its HTML holds the marker and
// its text is the one that copy wrote. A paste into another sheet moves the
// relative references of the copied formulas from there, as a paste into
// the copy's own sheet does. None for anything else.
std::optional<Cell> latest_copy_origin(const ui::ClipboardItem& item);

// Each cell's stored value of that same latest copy, row-major, `width` to
// a row, as the copy's own snapshot keeps them: what Paste Special (values)
// writes on another sheet. None when `item` is not that copy.
struct CopiedValues {
    std::vector<std::string> values;
    uint64_t width = 0;
};
std::optional<CopiedValues> latest_copy_values(const ui::ClipboardItem& item);

// A field of the tab-separated text: bare, unless it holds a tab, a line
// feed or a carriage return or starts with a double quote; then quoted with
// its inner quotes doubled.
void append_clipboard_field(std::string& out, std::string_view text);

// "&", "<" and ">" escaped; double quotes kept.
void append_html_escaped(std::string& out, std::string_view text);

// The inline CSS of a style: font weight, style, decoration and colour,
// fill colour, horizontal alignment, number format; empty for none.
std::string style_css(const sheetcore::StyleSheet& sheet, const sheetcore::Style& style);

// "#RRGGBB", each channel clamped to 0..1 and rounded half away from zero.
std::string css_hex_color(const sheetcore::Rgba& color);

// The merged ranges wholly inside `rect` whose rows are all copied, as
// copied merges (absent when none qualifies).
std::optional<std::vector<CopiedMerge>> copyable_merges(const sheetcore::MergeMap& merges,
                                                        const sheetcore::CellRect& rect,
                                                        const std::vector<uint64_t>& copied_rows);

// The copy of the selection: the item (text first, then HTML) and a new
// snapshot, over the bounding box of the grown selection rectangle and the
// extra ranges; none, with the snapshot untouched, without a cursor and
// extra ranges. Whole rows of a sheet wider than a worksheet are copied up
// to the last column those rows use. A block of more than kMaxCopiedCells
// cells is not built: the window is told, the message starting with
// `operation` ("Copy", "Cut"), and none is returned.
std::optional<ui::ClipboardItem> selection_to_html(DataTable& sheet, std::string_view operation = "Copy");
// The most cells one copy holds: each costs its texts, style and value
// several times over, so a block past this would exhaust the memory.
inline constexpr uint64_t kMaxCopiedCells = uint64_t{1} << 24;

// Runs `read` while the data rows lo..hi of a Data View can all be read
// through the sheet's cells: rows past its loaded window are read from the
// source, in the view's order, and stand in for the window during the call;
// the window is given back after it. On any other sheet, or with the rows
// in the window, `read` just runs. The reader's error text when the rows
// cannot be read; `read` then does not run.
std::optional<std::string> read_with_rows_loaded(DataTable& sheet, uint64_t lo, uint64_t hi,
                                                 const std::function<void()>& read);

// The Copy action of the keys and the context menu: the item, when there
// is one, goes to the clipboard through the sheet's host and the copied
// cells are outlined; when the clipboard does not take it nothing is
// outlined and the window is told (kCopyRefusedMessage, as an error).
void copy_selection_to_clipboard(DataTable& sheet);
inline constexpr const char* kCopyRefusedMessage = "Copy: the clipboard did not take the copy";

// The Cut action: the copy goes to the clipboard, then every selected range
// is cleared (DataTable::clear_selected_ranges) and recalculated, its
// hidden and filtered rows kept since the copy left them out. A
// read-only sheet still copies and clears nothing. When the clipboard does
// not take the copy nothing is cleared and the window is told
// (kCutRefusedMessage, as an error).
void cut_selection_to_clipboard(DataTable& sheet);
inline constexpr const char* kCutRefusedMessage = "Cut: the clipboard did not take the copy; the cells are kept";

}  // namespace datatable
