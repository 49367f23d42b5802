// Where the text of a compiled page stands and where it was written: the
// helper reads each page's text runs (their boxes, characters and glyph
// places) and link areas from the binding's rich SVG; a point on a page
// leads to the link there or to the place in the main text that the word
// under it came from.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace typst_doc {

// One run of shaped text on a page: its box in points from the page's
// top-left corner, its characters, and where each glyph starts as a share
// (0 to 1) of the run's advance.
struct TextRun {
    float x = 0, y = 0, w = 0, h = 0;
    std::string text;
    std::vector<float> glyphs;
};

struct LinkArea {
    float x = 0, y = 0, w = 0, h = 0;
    std::string url;
};

// A page's text runs in painting order and its links.
struct PageText {
    std::vector<TextRun> runs;
    std::vector<LinkArea> links;
};

// What a point on a preview page names: nothing, a byte offset of the main
// text, or a link.
struct PreviewUrl {
    std::string url;
};
using PreviewHit = std::variant<std::monostate, size_t, PreviewUrl>;

// The point (x_pt, y_pt) of page `page`: the link whose area holds it;
// else, when it stands on a word, the offset in `main_text` where that word
// was written. The word is looked for where the main text holds it as
// markup text, then in strings and raw text, then anywhere but comments;
// among several places the one whose neighbouring characters read as the
// page does wins, then the one in the word's own order on the pages. A word
// found only as a let binding's value leads to the `#name` that shows it.
// Nothing off the pages, off the text, on white space, or for a word the
// main text does not hold.
PreviewHit locate_in_source(std::string_view main_text, const std::vector<PageText>& pages, size_t page, float x_pt,
                            float y_pt);

}  // namespace typst_doc
