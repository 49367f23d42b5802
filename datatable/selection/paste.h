// Pasting: the clipboard's text into the sheet at the selection's top-left
// cell, with what came along with it (from our own, still current copy: the
// snapshot's styles, flags and merges; from another program's HTML table:
// its styles, text flags, row heights and column widths; from plain text:
// nothing), and what pasted text becomes in a cell.
#pragma once

#include "datatable/selection/clipboard.h"
#include "platform/ui/clipboard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

class DataTable;

// A number written with grouping commas, currency signs, spaces, a leading
// minus (also U+2212) or accounting parentheses, as a plain decimal text:
// "$1,234.50" gives "1234.50", "(1,234)" gives "-1234". None for a text that
// already reads as a number and for anything that is not such a number.
std::optional<std::string> normalize_numeric_text(std::string_view text);

// Whether the whole text is a decimal floating-point literal (optional
// sign, digits, fraction, exponent) or "inf", "infinity" or "nan" in any
// case.
bool reads_as_double(std::string_view text);

// The clipboard text as lines of fields: lines end at line feeds (a
// carriage return before one is dropped, a final one starts no line),
// fields at tabs. With `quoted_fields` a field that starts with a double
// quote runs to its closing quote ("" inside stands for one quote) and may
// hold tabs and line breaks; an unclosed quote is an ordinary character.
// Without it quotes are always ordinary characters.
std::vector<std::vector<std::string>> split_clipboard_text(std::string_view text, bool quoted_fields);

// What a paste hid of the sheet's copy snapshot for its own duration.
struct ClipboardSetAside {
    bool clipboard_copied = false;
    Cell clipboard_origin{};
    std::optional<std::vector<CopiedMerge>> clipboard_merges;
    std::optional<StyleGrid> clipboard_styles;
    std::optional<FlagGrid> clipboard_type_flags;
};

// Whether the item is this sheet's own copy, still the latest one made in
// this process: its HTML holds the marker, the sheet holds the snapshot of
// the most recent copy, and the text is the one that copy wrote.
bool is_internal_paste(const DataTable& sheet, const ui::ClipboardItem& item);

// Prepares the text paste. Our own current copy: the snapshot as it stands
// and no pending sizes. Anything else: the snapshot's copied mark, origin,
// merges, styles and flags are taken out (and returned) so the paste sees
// none of them; another program's HTML table stands in with its styles,
// text flags, row heights and column widths. Plain text brings nothing. The
// latest copy made on another sheet of this process stands in with its
// first cell too, so that its formulas move from there as they would on
// their own sheet.
std::optional<ClipboardSetAside> paste_html(DataTable& sheet, const ui::ClipboardItem& item);

// Puts back what paste_html took out, dropping what stood in for it.
void restore_clipboard_styles(DataTable& sheet, std::optional<ClipboardSetAside> set_aside);

// Paste Special (values): the field with one leading "=" dropped.
std::string_view without_leading_equals(std::string_view field);
// Paste Special's text: every field (between tabs and line feeds) without
// one leading "="; tabs, line feeds (a final one too) and every other
// character stay, so the block keeps its rows and columns.
std::string without_leading_equals_per_field(std::string_view text);

}  // namespace datatable
