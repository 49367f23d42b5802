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

void open_link(const std::string& url, ui::App& app) {
    ui::Desktop* desktop = app.has_global<DesktopGlobal>() ? app.global<DesktopGlobal>().desktop : nullptr;
    if (!desktop) return;
    if (auto r = ui::open_url(*desktop, url, {"http", "https", "mailto"}); !r)
        VX_LOG_WARN(kLog, "Open Link: {}", r.message());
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

void open_menu_link(const ui::Entity<TypstTab>& paper, ui::App& app) {
    std::optional<std::string> link;
    change(paper, app, [&](TypstTab& t) {
        if (t.context_menu) link = t.context_menu->link;
        t.context_menu.reset();
    });
    if (link) open_link(*link, app);
}

std::optional<std::pair<float, float>> page_press_fractions(const ui::Bounds& page, ui::Point point) {
    if (!(page.width() > 0) || !(page.height() > 0)) return std::nullopt;
    const float fx = (point.x - page.origin.x) / page.width();
    const float fy = (point.y - page.origin.y) / page.height();
    if (fx < 0 || fx > 1 || fy < 0 || fy > 1) return std::nullopt;
    return std::make_pair(fx, fy);
}

bool press_on_page(const ui::Entity<TypstTab>& paper, size_t index, const ui::Bounds& page, ui::Point point,
                   ui::App& app, ui::Window* window) {
    const std::optional<std::pair<float, float>> f = page_press_fractions(page, point);
    if (!f) return false;
    const TypstTab& t = paper.read();
    // A click means the text that was compiled; after an edit it means
    // nothing until the next compile.
    if (!t.compiled || !t.editor || t.editor->read().text() != t.compiled_text) return true;
    if (index >= t.page_images.size()) return true;
    const float w_pt = static_cast<float>(t.page_images[index].width()) / 2;
    const float h_pt = static_cast<float>(t.page_images[index].height()) / 2;
    const typst_doc::PreviewJump jump =
        typst_doc::preview_source_range(*t.compiled, index, f->first * w_pt, f->second * h_pt);
    if (const auto* source = std::get_if<typst_doc::PreviewSource>(&jump)) {
        if (source->start < t.prelude_len) return true;
        select_in_editor(*t.editor, source->start - t.prelude_len, source->end - t.prelude_len, app, window);
    } else if (const auto* url = std::get_if<typst_doc::PreviewUrl>(&jump)) {
        open_link(url->url, app);
    }
    return true;
}

}  // namespace vantorix
