#include "src/papers/paper_tab_handlers.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/ui/desktop.h"
#include "src/query/data_files.h"
#include "typst-doc/paper_compiler.h"

namespace vantorix {

namespace {

constexpr const char* kLog = "Vantorix::papers";

void change(const ui::Entity<TypstTab>& paper, ui::App& app, const std::function<void(TypstTab&)>& f) {
    paper.update(app, [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
        f(t);
        pcx.notify();
    });
}

void open_link(const std::string& url, ui::App& app, const WeakApp& self) {
    ui::Desktop* desktop = app.has_global<DesktopGlobal>() ? app.global<DesktopGlobal>().desktop : nullptr;
    if (!desktop) return;
    auto r = ui::open_url(*desktop, url, {"http", "https", "mailto"});
    if (r) return;
    VX_LOG_WARN(kLog, "Open Link: {}", r.message());
    self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
        s.notify(NotificationKind::Warning, "Open Link: \"" + url + "\" was not opened", r.message(), cx);
    });
}

// The point in page coordinates of a press on page `index`, or none when
// the press means nothing: off the page, no document, a text edited since
// the compile, or a page the document does not have.
std::optional<std::pair<float, float>> point_at(const TypstTab& t, size_t index, const ui::Bounds& page,
                                                ui::Point point, std::optional<std::pair<float, float>>& fractions) {
    fractions = page_press_fractions(page, point);
    if (!fractions) return std::nullopt;
    if (!t.compiled || !t.editor || t.editor->read().text() != t.compiled_text) return std::nullopt;
    if (index >= t.page_images.size()) return std::nullopt;
    const float w_pt = static_cast<float>(t.page_images[index].width()) / 2;
    const float h_pt = static_cast<float>(t.page_images[index].height()) / 2;
    return std::make_pair(fractions->first * w_pt, fractions->second * h_pt);
}

std::optional<typst_doc::PreviewJump> jump_at(const TypstTab& t, size_t index, const ui::Bounds& page, ui::Point point,
                                             std::optional<std::pair<float, float>>& fractions) {
    const auto at = point_at(t, index, page, point, fractions);
    if (!at) return std::nullopt;
    return typst_doc::preview_source_range(*t.compiled, index, at->first, at->second);
}

}  // namespace

void toggle_export_menu(const ui::Entity<TypstTab>& paper, ui::App& app) {
    change(paper, app, [](TypstTab& t) { t.export_menu_open = !t.export_menu_open; });
}

void close_export_menu(const ui::Entity<TypstTab>& paper, ui::App& app) {
    change(paper, app, [](TypstTab& t) { t.export_menu_open = false; });
}

void close_context_menu(const ui::Entity<TypstTab>& paper, ui::App& app) {
    change(paper, app, [](TypstTab& t) { t.context_menu.reset(); });
}

void begin_divider_drag(const ui::Entity<TypstTab>& paper, float pointer_x, ui::App& app) {
    change(paper, app, [pointer_x](TypstTab& t) { t.divider_drag = TypstTab::DividerDrag{pointer_x, t.split_ratio}; });
}

float drawn_split_ratio(float ratio) { return std::clamp(ratio, 0.2f, 0.8f); }

void select_in_editor(const ui::Entity<widgets::CodeInput>& editor, size_t start, size_t end, ui::App& app,
                      ui::Window* window) {
    editor.update(app, [&](widgets::CodeInput& in, ui::Context<widgets::CodeInput>& icx) {
        const size_t len = in.text().size();
        const size_t s = std::min(start, len);
        const size_t e = std::min(std::max(end, s), len);
        in.select(widgets::CodeSelection{s, e}, icx);
        in.scroll_to_offset(e, icx);
    });
    if (window) window->focus(editor.read().focus_handle());
}

void jump_to_menu_target(const ui::Entity<TypstTab>& paper, bool definition, ui::App& app, ui::Window* window) {
    std::optional<std::pair<size_t, size_t>> range;
    change(paper, app, [&](TypstTab& t) {
        if (t.context_menu) range = definition ? t.context_menu->definition_range : t.context_menu->source_range;
        t.context_menu.reset();
    });
    const std::optional<ui::Entity<widgets::CodeInput>> editor = paper.read().editor;
    if (range && editor) select_in_editor(*editor, range->first, range->second, app, window);
}

void open_menu_link(const ui::Entity<TypstTab>& paper, ui::App& app, const WeakApp& self) {
    std::optional<std::string> link;
    change(paper, app, [&](TypstTab& t) {
        if (t.context_menu) link = t.context_menu->link;
        t.context_menu.reset();
    });
    if (link) open_link(*link, app, self);
}

std::optional<PreviewContextMenu> preview_menu_for(std::optional<std::pair<size_t, size_t>> source,
                                                   std::optional<std::pair<size_t, size_t>> definition,
                                                   std::optional<std::string> link, uint64_t page, float x, float y) {
    if (definition && source && *definition == *source) definition.reset();
    if (!source && !definition && !link) return std::nullopt;
    return PreviewContextMenu{source, definition, std::move(link), page, x, y};
}

std::optional<std::pair<float, float>> page_press_fractions(const ui::Bounds& page, ui::Point point) {
    if (!(page.width() > 0) || !(page.height() > 0)) return std::nullopt;
    const float fx = (point.x - page.origin.x) / page.width();
    const float fy = (point.y - page.origin.y) / page.height();
    if (fx < 0 || fx > 1 || fy < 0 || fy > 1) return std::nullopt;
    return std::make_pair(fx, fy);
}

bool press_on_page(const ui::Entity<TypstTab>& paper, size_t index, const ui::Bounds& page, ui::Point point,
                   ui::App& app, ui::Window* window, const WeakApp& self) {
    std::optional<std::pair<float, float>> f;
    const TypstTab& t = paper.read();
    // A click means the text that was compiled; after an edit it means
    // nothing until the next compile.
    const std::optional<typst_doc::PreviewJump> jump = jump_at(t, index, page, point, f);
    if (!f) return false;
    if (!jump) return true;
    if (const auto* source = std::get_if<typst_doc::PreviewSource>(&*jump)) {
        if (source->start < t.prelude_len) return true;
        select_in_editor(*t.editor, source->start - t.prelude_len, source->end - t.prelude_len, app, window);
    } else if (const auto* url = std::get_if<typst_doc::PreviewUrl>(&*jump)) {
        open_link(url->url, app, self);
    }
    return true;
}

bool open_preview_menu_at(const ui::Entity<TypstTab>& paper, size_t index, const ui::Bounds& page, ui::Point point,
                          ui::App& app) {
    std::optional<std::pair<float, float>> f;
    const TypstTab& t = paper.read();
    const std::optional<typst_doc::PreviewJump> jump = jump_at(t, index, page, point, f);
    if (!f) return false;
    if (!jump) return true;
    std::optional<std::pair<size_t, size_t>> source;
    std::optional<std::string> link;
    if (const auto* s = std::get_if<typst_doc::PreviewSource>(&*jump); s && s->start >= t.prelude_len)
        source = std::pair{s->start - t.prelude_len, s->end - t.prelude_len};
    else if (const auto* url = std::get_if<typst_doc::PreviewUrl>(&*jump))
        link = url->url;
    // The binding of the name under the point, when it lies in the Paper's
    // own text (not the prelude).
    std::optional<std::pair<size_t, size_t>> definition;
    if (const auto at = point_at(t, index, page, point, f)) {
        const auto d = typst_doc::preview_definition(*t.compiled, index, at->first, at->second);
        if (d && d->start >= t.prelude_len) definition = std::pair{d->start - t.prelude_len, d->end - t.prelude_len};
    }
    std::optional<PreviewContextMenu> menu = preview_menu_for(source, definition, link, index, f->first, f->second);
    change(paper, app, [&](TypstTab& tt) { tt.context_menu = std::move(menu); });
    return true;
}

}  // namespace vantorix
