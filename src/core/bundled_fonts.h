// The thirteen fonts compiled into the program: Inter (the interface and
// the cells) in eight faces and Source Code Pro (the code editors) in five,
// registered with the text system from static data at launch.
#pragma once

#include <array>
#include <string_view>

#include "platform/core/result.h"

namespace ui {
class TextSystem;
}

namespace vantorix {

struct BundledFont {
    std::string_view face;   // "Inter Regular", "Source Code Pro Bold Italic"
    std::string_view bytes;  // the font file, static
};

// In registration order: Inter Regular, Italic, Medium, Medium Italic,
// SemiBold, SemiBold Italic, Bold, Bold Italic; Source Code Pro Regular,
// Italic, Semibold, Bold, Bold Italic.
const std::array<BundledFont, 13>& bundled_fonts();

// Adds the thirteen to the text system in one call, without copying.
platform::Result<void> register_bundled_fonts(ui::TextSystem& text);

}  // namespace vantorix
