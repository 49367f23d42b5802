// The press handlers of a Paper tab's controls, each changing the tab and
// asking for a render: the export chevron, the divider's press, the view
// toggles (papers/render_paper_view.h), the preview's context menu entries
// and a press on a page of the preview.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>

#include "platform/ui/geometry.h"
#include "src/app/app_state.h"

namespace vantorix {

// The export chevron: the menu opens or closes.
void toggle_export_menu(const ui::Entity<TypstTab>& paper, ui::App& app);
// A press outside the open export menu or context menu closes it.
void close_export_menu(const ui::Entity<TypstTab>& paper, ui::App& app);
void close_context_menu(const ui::Entity<TypstTab>& paper, ui::App& app);
// The divider's press: a drag begins from the pointer's x and the ratio.
void begin_divider_drag(const ui::Entity<TypstTab>& paper, float pointer_x, ui::App& app);
// The split as drawn: the stored ratio clamped to [0.2, 0.8].
float drawn_split_ratio(float ratio);

// "Jump to Source" or "Jump to Definition": the menu closes and the range
// it was opened with is selected in the editor (clamped to the text now).
void jump_to_menu_target(const ui::Entity<TypstTab>& paper, bool definition, ui::App& app,
                         ui::Window* window = nullptr);
// "Open Link": the menu closes and the link opens in the desktop's browser
// when its scheme is http, https or mailto; any other address is refused
// on a warning card (through `self`) that names it.
void open_menu_link(const ui::Entity<TypstTab>& paper, ui::App& app, const WeakApp& self = {});

// The preview menu for the targets under a right press: a definition whose
// range equals the source target's is dropped, and without any target
// there is no menu.
std::optional<PreviewContextMenu> preview_menu_for(std::optional<std::pair<size_t, size_t>> source,
                                                   std::optional<std::pair<size_t, size_t>> definition,
                                                   std::optional<std::string> link, uint64_t page, float x, float y);

// The editor's selection becomes [start, end) clamped to its text (an end
// before the start only places the caret), scrolled into view and focused
// when a window is given.
void select_in_editor(const ui::Entity<widgets::CodeInput>& editor, size_t start, size_t end, ui::App& app,
                      ui::Window* window = nullptr);

// A press at `point` on a page drawn at `page`: the fractions of the page
// (both in [0, 1]) when the page has a size, else none.
std::optional<std::pair<float, float>> page_press_fractions(const ui::Bounds& page, ui::Point point);
// A press on page `index` of the preview: with fractions, passed on to the
// preview's click, which selects the source that stands there (only while
// the editor's text is the compiled one). False when it was ignored. The
// first press on the pages of a compile waits, through `self`, for their
// page text, made off the UI thread; without `self` it does nothing.
bool press_on_page(const ui::Entity<TypstTab>& paper, size_t index, const ui::Bounds& page, ui::Point point,
                   ui::App& app, ui::Window* window = nullptr, const WeakApp& self = {});
// A right press on page `index`: the preview menu opens there with the
// targets under the pointer, replacing an open one, or closes when there
// are none; while the editor's text is not the compiled one, or off the
// document's pages, it stays as it was. False when the press was off the
// page. Waits for the page text as a left press does.
bool open_preview_menu_at(const ui::Entity<TypstTab>& paper, size_t index, const ui::Bounds& page, ui::Point point,
                          ui::App& app, const WeakApp& self = {});

}  // namespace vantorix
