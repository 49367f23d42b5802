// A multi-line read-only text view: the text's lines in a scrolling list
// (only the visible lines are laid out), in the theme's font or its
// monospace font, with a button-free copy of the whole text through
// `copy_text`. Lines do not wrap; long lines are clipped.
//
// Element ids, for a view "v": "v" and "v-line-<index>".
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/scroll.h"
#include "platform/widgets/theme.h"

namespace widgets {

class TextView : public Composite {
public:
    TextView(std::string id, std::string text);
    TextView(TextView&&) = default;
    TextView& monospace(bool m = true) & { mono_ = m; return *this; }
    TextView&& monospace(bool m = true) && { return std::move(monospace(m)); }
    // Scrolled by this handle (kept by the caller) instead of the view's own.
    TextView& track_scroll(ui::ScrollHandle h) & { scroll_ = std::move(h); return *this; }
    TextView&& track_scroll(ui::ScrollHandle h) && { return std::move(track_scroll(std::move(h))); }
    const std::vector<std::string>& lines() const { return *lines_; }
    ui::AnyElement into_any() { return std::make_unique<TextView>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    std::string id_;
    std::shared_ptr<std::vector<std::string>> lines_;
    std::optional<ui::ScrollHandle> scroll_;
    bool mono_ = false;
};

inline TextView text_view(std::string id, std::string text) { return TextView(std::move(id), std::move(text)); }

// Splits at "\n" (a "\r\n" pair counts as one break); an empty text is one
// empty line.
std::vector<std::string> split_lines(std::string_view text);

// Puts `text` on the clipboard as plain text.
void copy_text(const std::string& text);

}  // namespace widgets
