// Reading an HTML table from the clipboard: a tolerant scanner for the
// tables spreadsheet programs (this one included) put on the clipboard. It
// reads what accompanies pasted text: a style per cell, the text flag for
// cells formatted as text, row heights and column widths. Cell values come
// from the clipboard's plain text, never from here.
#pragma once

#include "datatable/selection/clipboard.h"
#include "sheetcore/color.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace datatable {

struct ParsedHtmlTable {
    // One optional style per cell, row-major, as wide as the first row; its
    // style sheet is `style_sheet`.
    StyleGrid styles;
    std::vector<std::optional<float>> row_heights;
    std::vector<std::optional<float>> col_widths;
    // Present only when some cell is formatted as text ("@"): 1 there.
    std::optional<FlagGrid> type_flags;
    sheetcore::SharedStyleSheet style_sheet;
};

// None for an empty text or one without a table row holding a cell.
std::optional<ParsedHtmlTable> parse_html_table(std::string_view html);

// The value of a quoted attribute (double quotes tried first, then single);
// the name is matched case-insensitively as a plain substring.
std::optional<std::string> html_attr(std::string_view tag, std::string_view name);
// A CSS length in pixels ("px", "pt" times 4/3, or a bare number).
std::optional<float> css_length_px(std::string_view style, std::string_view property);
// &quot; &#34; &#039; &#39; &apos; &lt; &gt; and, last, &amp;.
std::string decode_entities(std::string_view text);
// The number-format code of an mso-number-format declaration.
std::optional<std::string> mso_number_format(std::string_view text);
// Quotes dropped, [$sign-locale] groups reduced to their sign, keywords
// mapped ("Percent" to "0.00%" and so on); none for empty or "General".
std::optional<std::string> normalize_number_format(std::string_view raw);
bool looks_numeric(std::string_view text);
uint64_t decimal_places(std::string_view text);
std::string grouped_number_format(uint64_t decimals);
std::optional<sheetcore::Rgba> parse_css_color(std::string_view text);

}  // namespace datatable
