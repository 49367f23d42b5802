#include "src/papers/paper_tab_handlers.h"

#include <algorithm>

#include "platform/core/log.h"
#include "platform/ui/desktop.h"
#include "src/app/app_windows.h"
#include "src/papers/paper_refresh.h"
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

// The point in page coordinates of a press at fractions (fx, fy) of page
// `index`, or none when the press means nothing: no document, a text
// edited since the compile, or a page the document does not have.
std::optional<std::pair<float, float>> point_at(const TypstTab& t, size_t index, float fx, float fy) {
    if (!t.compiled || !t.editor || t.editor->read().text() != t.compiled_text) return std::nullopt;
    if (index >= t.page_images.size()) return std::nullopt;
    const float w_pt = static_cast<float>(t.page_images[index].width()) / 2;
    const float h_pt = static_cast<float>(t.page_images[index].height()) / 2;
    return std::make_pair(fx * w_pt, fy * h_pt);
}

// A left press: the source that stands there is selected, or the link
// there opens.
void jump_to_source_at(const ui::Entity<TypstTab>& paper, size_t index, std::pair<float, float> at, ui::App& app,
                       ui::Window* window, const WeakApp& self) {
    const TypstTab& t = paper.read();
    const typst_doc::PreviewJump jump = typst_doc::preview_source_range(*t.compiled, index, at.first, at.second);
    if (const auto* source = std::get_if<typst_doc::PreviewSource>(&jump)) {
        if (source->start < t.prelude_len) return;
        select_in_editor(*t.editor, source->start - t.prelude_len, source->end - t.prelude_len, app, window);
    } else if (const auto* url = std::get_if<typst_doc::PreviewUrl>(&jump)) {
        open_link(url->url, app, self);
    }
}

// A right press: the menu of the targets there, or none.
void menu_at(const ui::Entity<TypstTab>& paper, size_t index, std::pair<float, float> at, float fx, float fy,
             ui::App& app) {
    const TypstTab& t = paper.read();
    const typst_doc::PreviewJump jump = typst_doc::preview_source_range(*t.compiled, index, at.first, at.second);
    std::optional<std::pair<size_t, size_t>> source;
    std::optional<std::string> link;
    if (const auto* s = std::get_if<typst_doc::PreviewSource>(&jump); s && s->start >= t.prelude_len)
        source = std::pair{s->start - t.prelude_len, s->end - t.prelude_len};
    else if (const auto* url = std::get_if<typst_doc::PreviewUrl>(&jump))
        link = url->url;
    // The binding of the name under the point, when it lies in the Paper's
    // own text (not the prelude).
    std::optional<std::pair<size_t, size_t>> definition;
    const auto d = typst_doc::preview_definition(*t.compiled, index, at.first, at.second);
    if (d && d->start >= t.prelude_len) definition = std::pair{d->start - t.prelude_len, d->end - t.prelude_len};
    std::optional<PreviewContextMenu> menu = preview_menu_for(source, definition, link, index, fx, fy);
    change(paper, app, [&](TypstTab& tt) { tt.context_menu = std::move(menu); });
}

void preview_press(const ui::Entity<TypstTab>& paper, TypstTab::WaitingPress press, ui::App& app, ui::Window* window,
                   const WeakApp& self);

// The window compiler's page text of a document, on the background
// executor. The work is a named value, and the task is named before it is
// awaited (see paper_refresh.cpp).
ui::Task<PaperPageTextOutcome> window_page_text(std::shared_ptr<typst_doc::PaperCompiler> compiler,
                                                std::shared_ptr<const typst_doc::CompiledPaper> document, ui::App& app) {
    std::function<PaperPageTextOutcome()> work = [compiler, document] { return make_paper_page_text(*compiler, *document); };
    ui::Task<PaperPageTextOutcome> task = app.background().spawn("make_paper_page_text", std::move(work));
    PaperPageTextOutcome outcome = co_await task;
    co_return outcome;
}

// The page text of the compile shown, made off the UI thread; the press
// that waited for it is carried out when it comes, unless newer pages were
// stored meanwhile (then it meant pages that are gone). A failure reaches
// the user as a warning card.
ui::Task<void> make_page_text(WeakApp self, ui::App& app, ui::WeakEntity<TypstTab> weak,
                              std::shared_ptr<const typst_doc::CompiledPaper> document,
                              std::function<ui::Task<PaperPageTextOutcome>(std::shared_ptr<const typst_doc::CompiledPaper>, ui::App&)> make) {
    ui::Task<PaperPageTextOutcome> task = make(document, app);
    PaperPageTextOutcome outcome = co_await task;
    std::optional<ui::Entity<TypstTab>> paper = weak.upgrade();
    if (!paper) co_return;
    std::optional<TypstTab::WaitingPress> press;
    bool current = false;
    paper->update(app, [&](TypstTab& t, ui::Context<TypstTab>& pcx) {
        if (t.compiled != document) return;
        current = true;
        press = std::exchange(t.waiting_press, std::nullopt);
        if (outcome.paper && outcome.paper->has_page_text) t.compiled = outcome.paper;
        pcx.notify();
    });
    if (!current) co_return;
    if (!outcome.paper || !outcome.paper->has_page_text) {
        VX_LOG_WARN(kLog, "preview page text: {}", outcome.error);
        self.update(app, [&](VantorApp& s, ui::Context<VantorApp>& cx) {
            s.notify(NotificationKind::Warning, "Preview: the text of the pages could not be read", outcome.error, cx);
        });
        co_return;
    }
    if (!press) co_return;
    std::shared_ptr<AppWindow> window = AppWindows::of(app).find(self);
    preview_press(*paper, *press, app, window ? window->window : nullptr, self);
}

// The newest press waits for the page text; the first one starts making it.
void wait_for_page_text(const ui::Entity<TypstTab>& paper, TypstTab::WaitingPress press, ui::App& app,
                        const WeakApp& self) {
    std::optional<ui::Entity<VantorApp>> state = self.upgrade();
    if (!state) return;
    const bool started = paper.read().waiting_press.has_value();
    change(paper, app, [&](TypstTab& t) { t.waiting_press = press; });
    if (started) return;
    auto make = state->read().papers.paper_services.page_text;
    if (!make) {
        std::shared_ptr<typst_doc::PaperCompiler> compiler;
        state->update(app, [&](VantorApp& s, ui::Context<VantorApp>&) { compiler = s.paper_compiler_handle(); });
        make = [compiler](std::shared_ptr<const typst_doc::CompiledPaper> document, ui::App& a) {
            return window_page_text(compiler, std::move(document), a);
        };
    }
    ui::Task<void> task = app.foreground().spawn(make_page_text(self, app, paper.downgrade(), paper.read().compiled, std::move(make)));
    change(paper, app, [&](TypstTab& t) { t.page_text_task = std::move(task); });
}

// A press at fractions of page `index`: nothing on stale or missing pages;
// before the page text of these pages is made, it waits for it.
void preview_press(const ui::Entity<TypstTab>& paper, TypstTab::WaitingPress press, ui::App& app, ui::Window* window,
                   const WeakApp& self) {
    const TypstTab& t = paper.read();
    const std::optional<std::pair<float, float>> at = point_at(t, press.page, press.x, press.y);
    if (!at) return;
    if (!t.compiled->has_page_text) {
        wait_for_page_text(paper, press, app, self);
        return;
    }
    if (press.right) menu_at(paper, press.page, *at, press.x, press.y, app);
    else jump_to_source_at(paper, press.page, *at, app, window, self);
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
    // A click means the text that was compiled; after an edit it means
    // nothing until the next compile.
    const std::optional<std::pair<float, float>> f = page_press_fractions(page, point);
    if (!f) return false;
    preview_press(paper, TypstTab::WaitingPress{false, index, f->first, f->second}, app, window, self);
    return true;
}

bool open_preview_menu_at(const ui::Entity<TypstTab>& paper, size_t index, const ui::Bounds& page, ui::Point point,
                          ui::App& app, const WeakApp& self) {
    const std::optional<std::pair<float, float>> f = page_press_fractions(page, point);
    if (!f) return false;
    preview_press(paper, TypstTab::WaitingPress{true, index, f->first, f->second}, app, nullptr, self);
    return true;
}

}  // namespace vantorix
