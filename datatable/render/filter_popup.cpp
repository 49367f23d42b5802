// The sheet filter's outline around its block of cells and the column
// filter popup under a filtered column's header: sorting, the search text,
// the tri-state "Select All", one check row per value matching the search
// in a virtual list that scrolls, and "Clear Filter". The rows work on the
// filter's own state (selection/filter.h); the sheet's keys edit the search.
#include "datatable/data_table.h"
#include "datatable/render/frame_context.h"
#include "datatable/selection/filter.h"
#include "formula-vm/text.h"

#include "platform/ui/list.h"
#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <string>

namespace datatable::grid_frame {

namespace {

constexpr float kPopupWidth = 240;
constexpr float kSortRowHeight = 24;
constexpr float kValueRowHeight = 26;
constexpr float kValueListHeight = 200;
constexpr float kFilterPopupKeepInside = 8;

// The display position of the last listed row at or before `row`.
std::optional<uint64_t> last_position_at_or_before(const std::vector<uint64_t>& rows, uint64_t row) {
    if (rows.empty()) return row;
    if (std::is_sorted(rows.begin(), rows.end())) {
        const auto it = std::upper_bound(rows.begin(), rows.end(), row);
        if (it == rows.begin()) return std::nullopt;
        return static_cast<uint64_t>(it - rows.begin() - 1);
    }
    std::optional<uint64_t> last;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i] <= row) last = i;
    return last;
}

// The values the popup shows and its select-all state, recomputed only when
// the column, the search text or the filter's columns changed. The values
// are lower-cased once per list, and a search that extends the last one
// looks only among the values that one showed. Matching is
// filter_values_matching's: the lower-cased search inside the lower-cased
// value.
const FilterPopupCache& shown_values(const DataTable& t, uint64_t col) {
    FilterPopupCache& cache = *t.frame.filter_popup;
    const SheetAutoFilter& f = t.filter;
    const std::string& search = f.filter_popup_query;
    const bool moved = cache.col != col || cache.search != search || !cache.shown;
    if (!moved && cache.columns == f.columns) return cache;
    if (cache.col != col || !cache.shown) cache.scroll = ui::ScrollHandle{};
    else if (cache.search != search) cache.scroll.set_offset({0, 0});
    const auto it = f.columns->find(col);
    static const std::vector<std::string> none;
    const std::vector<std::string>& values = it != f.columns->end() ? it->second.values : none;
    // The last shown positions serve a longer search over the same list.
    const bool narrows = cache.shown && cache.col == col && cache.values == &values && cache.columns &&
                         !cache.search.empty() && search.size() > cache.search.size() &&
                         search.compare(0, cache.search.size(), cache.search) == 0;
    auto shown = std::make_shared<std::vector<uint32_t>>();
    if (search.empty()) {
        shown->resize(values.size());
        for (uint32_t i = 0; i < values.size(); ++i) (*shown)[i] = i;
    } else {
        if (cache.lowered_of != &values || cache.lowered_columns != f.columns) {
            cache.lowered.clear();
            cache.lowered.reserve(values.size());
            for (const std::string& v : values) cache.lowered.push_back(vm::unicode_lower(v));
            cache.lowered_of = &values;
            cache.lowered_columns = f.columns;
        }
        const std::string needle = vm::unicode_lower(search);
        auto test = [&](uint32_t i) {
            if (cache.lowered[i].find(needle) != std::string::npos) shown->push_back(i);
        };
        if (narrows)
            for (uint32_t i : *cache.shown) test(i);
        else
            for (uint32_t i = 0; i < values.size(); ++i) test(i);
    }
    cache.col = col;
    cache.search = search;
    cache.columns = f.columns;
    cache.values = &values;
    const std::optional<std::set<std::string>>* chosen = it != f.columns->end() ? &it->second.chosen : nullptr;
    if (shown->empty()) {
        cache.select_all_label = "\u2610 Select All";
        cache.all_checked = false;
    } else if (!chosen || !*chosen) {
        cache.select_all_label = "\u2611 Select All";
        cache.all_checked = true;
    } else {
        size_t in = 0;
        for (uint32_t i : *shown) in += (*chosen)->count(values[i]);
        cache.all_checked = in == shown->size();
        cache.select_all_label = cache.all_checked ? "\u2611 Select All" : in == 0 ? "\u2610 Select All" : "\u229f Select All";
    }
    cache.shown = std::move(shown);
    return cache;
}

// A row of the popup: a pointer over it, its background while hovered.
ui::Div popup_row(const FrameContext& fx, const char* id, float height) {
    ui::Div row = ui::div();
    const ui::Hsla hover = fx.colors.autocomplete_sel_bg;
    row.id(id)
        .w_full()
        .h(ui::px(height))
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .padding_x(ui::rems(0.75f))
        .text_size(ui::px(fx.font_size))
        .text_color(fx.colors.autocomplete_text)
        .whitespace_nowrap()
        .overflow_hidden()
        .cursor_pointer()
        .hover([hover](ui::StyleRefiner& r) { r.bg(hover); });
    return row;
}

ui::AnyElement divider(const Colors& c) { return ui::div().w_full().h(ui::px(1)).flex_shrink_0().bg(c.autocomplete_border).into_any(); }

// A left press on a row: it reaches no further and runs `f` on the sheet.
template <class F>
void on_row_press(ui::Div& row, const FrameContext& fx, F f) {
    row.on_mouse_down(ui::MouseButton::Left,
                      on_sheet<ui::MouseDownEvent>(fx.sheet, [f](DataTable& t, const ui::MouseDownEvent&, ui::Window& w) {
                          w.stop_propagation();
                          f(t);
                      }));
}

// Whether the pointer is over the popup column's own filter button, which
// closes the popup itself.
bool over_own_button(const ui::Window& w, uint64_t col) {
    for (const char* id : {"funnel", "funnel-e", "funnel-ef", "funnel-efc", "funnel-efs"})
        if (w.is_hovered(ui::ElementId(id, col).to_string())) return true;
    return false;
}

}  // namespace

std::optional<PlacedItem> filter_outline(const FrameContext& fx, const DataTable& t,
                                         const overlay::OverlayLayout& layout) {
    const SheetAutoFilter& f = t.filter;
    if (!f.filter_enabled || !f.header_row || !f.data_end_row || f.filter_cols->empty()) return std::nullopt;
    const auto [lo, hi] = std::minmax_element(f.filter_cols->begin(), f.filter_cols->end());
    const auto a = overlay::display_col_of(t.view.visible_cols, *lo, true);
    const auto b = overlay::display_col_of(t.view.visible_cols, *hi, true);
    if (!a || !b) return std::nullopt;
    const auto s = layout.rows->of(*f.header_row);
    const auto e = last_position_at_or_before(t.view.visible_rows, *f.data_end_row);
    if (!s || !e || *e < *s || *e < layout.first_row) return std::nullopt;
    const overlay::OverlayRect rect = layout.place(*s, *e, *a, *b);
    if (rect.width <= 0 || rect.height <= 0) return std::nullopt;
    ui::Div outline = ui::div();
    outline.id("filter-outline")
        .absolute()
        .left(ui::px(rect.left))
        .top(ui::px(rect.top))
        .w(ui::px(rect.width))
        .h(ui::px(rect.height))
        .border(1)
        .border_color(fx.colors.accent);
    return PlacedItem{rect, outline.into_any()};
}

std::optional<ui::AnyElement> filter_popup(const FrameContext& fx, const DataTable& t,
                                           const overlay::OverlayLayout& layout) {
    const SheetAutoFilter& f = t.filter;
    if (!f.filter_popup || !f.header_row) return std::nullopt;
    const uint64_t col = *f.filter_popup;
    const auto p = layout.rows->of(*f.header_row);
    // A column past the listed ones (a Data View's derived column) shows
    // at its own number.
    const auto v = overlay::display_col_of(t.view.visible_cols, col, true);
    if (!p || !v) return std::nullopt;
    // Under the header cell: in the frozen band, its bottom edge above the
    // body's top; in the body, the bottom of its row as placed.
    double y = 0;
    if (*p < layout.first_row) {
        for (uint64_t r = *p + 1; r < layout.first_row; ++r) y -= layout.row_height(r);
    } else {
        y = std::max(0.0f, layout.place(*p, *p, *v, *v).bottom());
    }
    const float x = fx.cols.row_header + layout.col_left(std::min<uint64_t>(*v, layout.cols->count()));

    const Colors& c = fx.colors;
    const float fs = fx.font_size;
    const FilterPopupCache& cache = shown_values(t, col);
    const std::string search = f.filter_popup_query;

    ui::Div popup = ui::div();
    popup.id("filter-popup")
        .w(ui::px(kPopupWidth))
        .flex_col()
        .overflow_hidden()
        .bg(c.autocomplete_bg)
        .border(1)
        .border_color(c.autocomplete_border)
        .rounded(6)
        .shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -1}, {ui::hsla(0, 0, 0, 0.1f), {0, 2}, 4, -2}})
        .occlude();
    // A press elsewhere closes it and goes on to what lies under it.
    popup.on_mouse_down_out(on_sheet<ui::MouseDownEvent>(fx.sheet, [col](DataTable& s, const ui::MouseDownEvent&, ui::Window& w) {
        if (!s.filter.filter_popup || over_own_button(w, col)) return;
        s.filter.filter_popup.reset();
        s.filter.filter_popup_query.clear();
        s.host().notify();
    }));

    auto sort_row = [&](const char* id, const char* label, bool ascending) {
        ui::Div row = popup_row(fx, id, kSortRowHeight);
        row.child(label);
        on_row_press(row, fx, [col, ascending](DataTable& s) {
            s.sort_by_column(col, ascending);
            s.filter.filter_popup.reset();
            s.filter.filter_popup_query.clear();
            s.host().notify();
        });
        return row.into_any();
    };
    popup.child(sort_row("filter-sort-az", "Sort A \u2192 Z", true));
    popup.child(sort_row("filter-sort-za", "Sort Z \u2192 A", false));
    popup.child(divider(c));

    ui::Div input = ui::div();
    input.id("filter-search-input")
        .w_full()
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .gap(ui::px(4))
        .padding_y(ui::px(3))
        .padding_x(ui::rems(0.75f))
        .text_size(ui::px(fs))
        .whitespace_nowrap()
        .child(ui::svg()
                   .id("filter-search-icon")
                   .path("icons/search.svg")
                   .size(ui::px(std::max(fs - 1, 9.0f)))
                   .text_color(c.text_muted));
    ui::Div query = ui::div();
    query.id("filter-search-text").flex_grow().flex_shrink().flex_basis(ui::px(0)).min_w_0().overflow_hidden();
    if (search.empty()) query.text_color(c.text_muted).child("Search...");
    else query.text_color(c.autocomplete_text).child(search);
    input.child(std::move(query));
    popup.child(input.into_any());
    popup.child(divider(c));

    ui::Div all = popup_row(fx, "filter-select-all", kValueRowHeight);
    all.child(cache.select_all_label);
    on_row_press(all, fx, [col, checked = cache.all_checked, search](DataTable& s) {
        const auto it = s.filter.columns->find(col);
        // Nothing shown or checked without a filter: nothing to change.
        if (!checked && (it == s.filter.columns->end() || !it->second.chosen)) return;
        filter_select_all_click(s, col, checked, search);
    });
    popup.child(all.into_any());

    // The value rows: only those in view are built. The column map is
    // shared and replaced whole: the rows hold it, and the values with it.
    const std::shared_ptr<const std::vector<uint32_t>> shown = cache.shown;
    const std::shared_ptr<const std::map<uint64_t, ColumnFilter>> columns = cache.columns;
    const std::vector<std::string>* values = cache.values;
    const auto entry = columns->find(col);
    const std::set<std::string>* chosen =
        entry != columns->end() && entry->second.chosen ? &*entry->second.chosen : nullptr;
    const ui::Hsla accent = c.accent, text = c.autocomplete_text, hover = c.autocomplete_sel_bg;
    const ui::WeakEntity<DataTable> sheet = fx.sheet;
    const ui::Length pad = ui::rems(0.75f);
    const float list_height = std::min(kValueRowHeight * static_cast<float>(shown->size()), kValueListHeight);
    ui::UniformList list = ui::uniform_list(
        shown->size(), [shown, columns, values, chosen, accent, text, hover, sheet, pad, fs, col](size_t first, size_t last, ui::Window&, ui::App&) {
            std::vector<ui::AnyElement> out;
            for (size_t i = first; i < last && i < shown->size(); ++i) {
                const std::string& value = (*values)[(*shown)[i]];
                const bool checked = !chosen || chosen->count(value);
                ui::Div row = ui::div();
                row.id(ui::ElementId("filter-val", i))
                    .w_full()
                    .h(ui::px(kValueRowHeight))
                    .flex_row()
                    .items_center()
                    .gap(ui::px(4))
                    .padding_x(pad)
                    .text_size(ui::px(fs))
                    .text_color(text)
                    .whitespace_nowrap()
                    .overflow_hidden()
                    .cursor_pointer()
                    .hover([hover](ui::StyleRefiner& r) { r.bg(hover); })
                    .child(ui::div().flex_shrink_0().text_color(accent).child(checked ? "\u2611" : "\u2610"))
                    .child(value.empty() ? std::string("(blank)") : value);
                row.on_mouse_down(ui::MouseButton::Left,
                                  on_sheet<ui::MouseDownEvent>(sheet, [col, value, checked](DataTable& s, const ui::MouseDownEvent&, ui::Window& w) {
                                      w.stop_propagation();
                                      filter_value_click(s, col, value, checked);
                                  }));
                out.push_back(row.into_any());
            }
            return out;
        });
    list.id("filter-values").w_full().h(ui::px(list_height)).flex_shrink_0().track_scroll(cache.scroll);
    popup.child(list.into_any());
    popup.child(divider(c));

    ui::Div clear = popup_row(fx, "filter-clear", kSortRowHeight);
    clear.justify_center().text_color(c.accent).child("Clear Filter");
    on_row_press(clear, fx, [col](DataTable& s) { filter_clear_click(s, col); });
    popup.child(clear.into_any());

    return ui::div()
        .absolute()
        .top(ui::px(static_cast<float>(y)))
        .left(ui::px(x))
        .child(ui::deferred(ui::anchored().snap_to_window_with_margin(kFilterPopupKeepInside).child(std::move(popup))).priority(1))
        .into_any();
}

}  // namespace datatable::grid_frame
