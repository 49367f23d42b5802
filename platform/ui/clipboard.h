// The system clipboard: plain text, HTML with its plain-text alternative,
// and images. Needs the Qt application object (`ensure_platform`).
#pragma once

#include <optional>
#include <string>

#include "platform/ui/image.h"

namespace ui {

struct ClipboardItem {
    std::string text;                 // plain text (the HTML's alternative)
    std::optional<std::string> html;  // an HTML fragment or document
    std::optional<Image> image;

    bool empty() const { return text.empty() && !html && !image; }
};

// Whether the clipboard took the item: false when the platform refused it
// (another client kept the selection, or there is no clipboard at all).
bool write_to_clipboard(const ClipboardItem& item);
// Nullopt when the clipboard holds nothing the layer reads.
std::optional<ClipboardItem> read_from_clipboard();
void clear_clipboard();

}  // namespace ui
