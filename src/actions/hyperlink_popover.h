// The hyperlink popover of the active sheet's cell ("Insert link" / "Edit
// link"): its display-text and link inputs, the stored link as a line that
// follows it, "Remove" and "OK", Enter and Escape; and the window's way out
// for followed links, which every watched sheet gets (web and mail links
// to the desktop, anything else only after the window's prompt).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/app/app_state.h"

namespace vantorix {

// The stored form of a typed link: as typed when it begins with "#",
// contains "://" or begins with "mailto:", else "https://" before it. The
// text is trimmed first; empty stays empty.
std::string normalized_link_target(std::string_view typed);

// The popover over the window while it is open; its inputs are made the
// first time it is drawn for its cell.
std::optional<ui::AnyElement> render_hyperlink_popover(VantorApp& app, ui::Window& window, ui::Context<VantorApp>& cx);

// The sheet's followed links leave through this window: its desktop and
// its prompt, looked up when a link is followed.
void install_sheet_link_opener(const SheetHandle& sheet, ui::Context<VantorApp>& cx);

}  // namespace vantorix
