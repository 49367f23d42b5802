// The read-only text view over a uniform list of lines.
#include "platform/widgets/text_view.h"

#include "platform/ui/clipboard.h"
#include "platform/ui/list.h"

namespace widgets {

// Cuts a text into lines and shows them as rows of a uniform list. The constructor splits once and
// keeps the lines behind a shared pointer, which `build` hands to the list's row callback along
// with the id. The scroll position lives outside the view, in the caller's handle or in window
// state, so it outlasts a view that is built anew.
std::vector<std::string> split_lines(std::string_view text) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find('\n', start);
        std::string_view line = text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Drops one carriage return per line, also on a last line that has no newline after it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // "a\nb\n" gives "a", "b" and "", as the text after a final newline counts as a line.
        out.emplace_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return out;
}

void copy_text(const std::string& text) { ui::ClipboardItem item;
    item.text = text;
    ui::write_to_clipboard(item); }

TextView::TextView(std::string id, std::string text)
    : id_(std::move(id)), lines_(std::make_shared<std::vector<std::string>>(split_lines(text))) {}

namespace {
struct ViewScroll {
    ui::ScrollHandle handle;
};
}  // namespace

ui::AnyElement TextView::build(ui::Window& window, ui::App& app) {
    const Theme& t = theme(app);
    // The window state is keyed by the view's id, so two views with one id in a window share a
    // scroll position.
    ui::ScrollHandle handle = scroll_ ? *scroll_
                                      : window.keyed_state<ViewScroll>("widgets::text-view:" + id_, [] { return ViewScroll{}; })->handle;
    // The callback captures copies rather than `this`, so it does not depend on the view staying
    // in place.
    const std::string id = id_;
    auto lines = lines_;
    ui::UniformList list = ui::uniform_list(lines->size(), [id, lines](size_t first, size_t last, ui::Window&, ui::App&) {
        std::vector<ui::AnyElement> out;
        for (size_t i = first; i < last && i < lines->size(); ++i)
            out.push_back(ui::div()
                              .id(ui::ElementId(id + "-line-", i))
                              .whitespace_nowrap()
                              .padding_x(ui::px(8))
                              .child(ui::text((*lines)[i]))
                              .into_any());
        return out;
    });
    list.size_full().track_scroll(handle);
    ui::Div root = ui::div().id(id_).size_full().overflow_hidden().bg(t.colors.background).text_color(t.colors.foreground);
    if (mono_) root.font_family(t.mono_font_family);
    root.child(std::move(list));
    return std::move(root).into_any();
}

}  // namespace widgets
