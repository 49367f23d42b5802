// plot_to_svg: the one writer of plot SVG documents. The text is fixed byte
// for byte by the primitives alone (no locale, clock or random source), so
// one BuiltPlot always gives the same document.
#pragma once

#include <string>
#include <string_view>

#include "plotdsl/draw/primitives.h"

namespace plotdsl {

std::string plot_to_svg(const BuiltPlot& plot);

// The number text of point lists, path data, opacities, stroke widths and
// dashes: rounded to three decimals, trailing zeros and point removed
// (2.0 -> 2, 12.3456 -> 12.346, -0.0004 -> -0).
void svg_number(std::string& out, float value);

// Appends `text` for use as XML character data or an attribute value: the
// characters XML 1.0 does not allow (control characters other than tab, line
// feed and carriage return, U+FFFE, U+FFFF, bytes that are not UTF-8) are
// left out, then & < > and the double quote are escaped as by
// sheetcore::xml_escape. Other texts are copied unchanged.
void append_xml_text(std::string& out, std::string_view text);

}  // namespace plotdsl
