// Documentation texts written in Markdown, as a card shows them: the lines
// with their kind (heading, text, bullet, code, gap between paragraphs) and
// the inline markers removed, and the card element built from them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/element.h"

namespace widgets {

struct DocLine {
    enum class Kind : unsigned char { Text, Heading, Bullet, Code, Gap };
    Kind kind = Kind::Text;
    std::string text;
    friend bool operator==(const DocLine&, const DocLine&) = default;
};

// Fenced blocks keep their lines verbatim; elsewhere "**" and backticks are
// dropped, a line that begins in bold or with "#" is a heading, "- " and
// "* " start bullets, and blank lines become one gap (none at either end).
std::vector<DocLine> doc_lines(std::string_view markdown);

// The card of a documentation text (at most 420 px wide, wrapping), with
// `code_font` for code lines.
ui::AnyElement doc_card(std::string id, std::string_view markdown, float font_size, const std::string& code_font);

}  // namespace widgets
