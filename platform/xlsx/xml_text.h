// Text into workbook XML: character data and attribute values escaped, the
// characters XML cannot carry written in the _xHHHH_ notation of the file
// format, numbers in their shortest form and A1 cell names.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace xlsx {

// Character data of a <t> or <f> element. & < > are escaped; a carriage
// return is a character reference, which an XML reader keeps (it turns the
// raw character into a line feed); control characters other than tab and
// line feed, and U+FFFE and U+FFFF, become _xHHHH_, and a literal
// "_xHHHH_" in the text is protected as "_x005F_xHHHH_" so it reads back as
// written. Invalid UTF-8 bytes become U+FFFD, since the part would not parse
// otherwise.
void append_xml_text(std::string& out, std::string_view text);
// An attribute value in double quotes' content: & < > " and ' escaped; tab,
// line feed and carriage return as character references, which an XML
// reader keeps (it turns the raw characters into blanks); other control
// characters, U+FFFE and U+FFFF, which XML cannot hold, and invalid UTF-8
// bytes become U+FFFD.
void append_xml_attr(std::string& out, std::string_view text);
// Whether <t> needs xml:space="preserve" (blanks at either end, or a run of
// white space the reader would otherwise fold).
bool needs_space_preserve(std::string_view text);
// A double in the shortest form that reads back to it ("45351", "0.5").
void append_xml_number(std::string& out, double value);
// "A1" of a zero-based row and column.
void append_cell_name(std::string& out, std::uint32_t row, std::uint32_t col);
// Number of Unicode characters of UTF-8 text (invalid bytes count one each).
std::size_t utf8_length(std::string_view text);

}  // namespace xlsx
