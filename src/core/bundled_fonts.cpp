// The font files, placed in the program's read-only data by the assembler.
#include "src/core/bundled_fonts.h"

#include "platform/ui/text.h"

// VANTORIX_INTER_DIR and VANTORIX_MONO_DIR name the folders the build takes
// the files from (Debian's fonts-inter, npm's source-code-pro).
#define VANTORIX_FONT(symbol, path)                  \
    ".section .rodata." #symbol ",\"a\"\n"            \
    ".balign 16\n"                                    \
    ".global " #symbol "\n" #symbol ":\n"             \
    ".incbin \"" path "\"\n"                          \
    ".global " #symbol "_end\n" #symbol "_end:\n"     \
    ".byte 0\n"                                       \
    ".previous\n"

// Each use emits a read-only section of its own: a start label on a 16-byte boundary, the file's
// bytes, an end label, then a zero byte. The end label stands before that zero, so it is not
// counted in the font's length. The closing .previous returns the assembler to the section it was
// in. The folder macros must be string literals, as they are joined into the text, and a file that
// cannot be found stops the build.
asm(VANTORIX_FONT(vx_font_inter_regular, VANTORIX_INTER_DIR "/Inter-Regular.otf")
    VANTORIX_FONT(vx_font_inter_italic, VANTORIX_INTER_DIR "/Inter-Italic.otf")
    VANTORIX_FONT(vx_font_inter_medium, VANTORIX_INTER_DIR "/Inter-Medium.otf")
    VANTORIX_FONT(vx_font_inter_medium_italic, VANTORIX_INTER_DIR "/Inter-MediumItalic.otf")
    VANTORIX_FONT(vx_font_inter_semibold, VANTORIX_INTER_DIR "/Inter-SemiBold.otf")
    VANTORIX_FONT(vx_font_inter_semibold_italic, VANTORIX_INTER_DIR "/Inter-SemiBoldItalic.otf")
    VANTORIX_FONT(vx_font_inter_bold, VANTORIX_INTER_DIR "/Inter-Bold.otf")
    VANTORIX_FONT(vx_font_inter_bold_italic, VANTORIX_INTER_DIR "/Inter-BoldItalic.otf")
    VANTORIX_FONT(vx_font_mono_regular, VANTORIX_MONO_DIR "/SourceCodePro-Regular.otf")
    VANTORIX_FONT(vx_font_mono_italic, VANTORIX_MONO_DIR "/SourceCodePro-It.otf")
    VANTORIX_FONT(vx_font_mono_semibold, VANTORIX_MONO_DIR "/SourceCodePro-Semibold.otf")
    VANTORIX_FONT(vx_font_mono_bold, VANTORIX_MONO_DIR "/SourceCodePro-Bold.otf")
    VANTORIX_FONT(vx_font_mono_bold_italic, VANTORIX_MONO_DIR "/SourceCodePro-BoldIt.otf"));

// Declares the two labels of one font as arrays of unknown size, so that the name itself is the
// address of the bytes; declared as a pointer, the font's first bytes would be read as an address.
// C linkage keeps the names equal to the assembler's labels.
#define VANTORIX_FONT_SYMBOLS(symbol) extern "C" const char symbol[], symbol##_end[];
// These names must match the ones in the asm block above; a difference shows up only when linking.
VANTORIX_FONT_SYMBOLS(vx_font_inter_regular)
VANTORIX_FONT_SYMBOLS(vx_font_inter_italic)
VANTORIX_FONT_SYMBOLS(vx_font_inter_medium)
VANTORIX_FONT_SYMBOLS(vx_font_inter_medium_italic)
VANTORIX_FONT_SYMBOLS(vx_font_inter_semibold)
VANTORIX_FONT_SYMBOLS(vx_font_inter_semibold_italic)
VANTORIX_FONT_SYMBOLS(vx_font_inter_bold)
VANTORIX_FONT_SYMBOLS(vx_font_inter_bold_italic)
VANTORIX_FONT_SYMBOLS(vx_font_mono_regular)
VANTORIX_FONT_SYMBOLS(vx_font_mono_italic)
VANTORIX_FONT_SYMBOLS(vx_font_mono_semibold)
VANTORIX_FONT_SYMBOLS(vx_font_mono_bold)
VANTORIX_FONT_SYMBOLS(vx_font_mono_bold_italic)

namespace vantorix {

namespace {
// Both pointers must belong to the same font, begin first. The length is passed explicitly because
// font data contains zero bytes, at which a view made from the pointer alone would end.
std::string_view span_of(const char* begin, const char* end) {
    return std::string_view(begin, static_cast<size_t>(end - begin));
}
}  // namespace

const std::array<BundledFont, 13>& bundled_fonts() {
    // The position in this list is the registration order, and the declared size must agree with
    // the array in register_bundled_fonts. The outer braces are for std::array, the inner ones for
    // the array it holds.
    static const std::array<BundledFont, 13> fonts = {{
        {"Inter Regular", span_of(vx_font_inter_regular, vx_font_inter_regular_end)},
        {"Inter Italic", span_of(vx_font_inter_italic, vx_font_inter_italic_end)},
        {"Inter Medium", span_of(vx_font_inter_medium, vx_font_inter_medium_end)},
        {"Inter Medium Italic", span_of(vx_font_inter_medium_italic, vx_font_inter_medium_italic_end)},
        {"Inter SemiBold", span_of(vx_font_inter_semibold, vx_font_inter_semibold_end)},
        {"Inter SemiBold Italic", span_of(vx_font_inter_semibold_italic, vx_font_inter_semibold_italic_end)},
        {"Inter Bold", span_of(vx_font_inter_bold, vx_font_inter_bold_end)},
        {"Inter Bold Italic", span_of(vx_font_inter_bold_italic, vx_font_inter_bold_italic_end)},
        {"Source Code Pro Regular", span_of(vx_font_mono_regular, vx_font_mono_regular_end)},
        {"Source Code Pro Italic", span_of(vx_font_mono_italic, vx_font_mono_italic_end)},
        {"Source Code Pro Semibold", span_of(vx_font_mono_semibold, vx_font_mono_semibold_end)},
        {"Source Code Pro Bold", span_of(vx_font_mono_bold, vx_font_mono_bold_end)},
        {"Source Code Pro Bold Italic", span_of(vx_font_mono_bold_italic, vx_font_mono_bold_italic_end)},
    }};
    return fonts;
}

platform::Result<void> register_bundled_fonts(ui::TextSystem& text) {
    // Only the views live in this local array, which is gone after the call; the font bytes they
    // point at are static. Face names are not passed on.
    std::array<std::string_view, 13> bytes;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = bundled_fonts()[i].bytes;
    return text.add_static_fonts(bytes);
}

}  // namespace vantorix
