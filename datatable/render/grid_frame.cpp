// The grid's render pass: one frame of a sheet's grid in either layout
// (with a data set or a plain sheet), the grid element with its focus, key
// context and grid-wide listeners, the scrollbars and the vim command line.
#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/editing/editor_text.h"
#include "datatable/editing/ime.h"
#include "datatable/grid_actions.h"
#include "datatable/keys/grid_keys.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/row_reuse.h"
#include "datatable/render/text_measure.h"
#include "datatable/selection/selection.h"

#include "platform/ui/row_list.h"
#include "platform/ui/window.h"

#include <memory>
#include <string>

namespace datatable {

namespace {

using namespace grid_frame;

constexpr float kVimBarHeight = 20;
constexpr float kVimFontSize = 11;

const configs::Config& grid_config(ui::App& app) {
    if (app.has_global<configs::Config>()) return configs::current_config(app);
    static const configs::Config defaults = configs::Config::defaults();
    return defaults;
}

// A data set's window holds tens of thousands of texts; freeing it costs
// milliseconds. The sheet replaces its data set when a new window lands,
// and the frame drawn before still holds the old one: when that frame goes
// (during the next frame's draw) and its hold is the last, the data set is
// freed on the pool. A small data set, or one whose source nothing else
// holds (the sheet closing), is freed where the frame goes, as it would be.
constexpr size_t kPoolFreedTexts = 2'000;
// The column letters kept between frames, from the first position on.
constexpr uint64_t kKeptColumnLabels = 1'024;

bool free_on_pool(const Dataset& d) {
    if (!d.lazy_source || d.lazy_source.use_count() < 2) return false;
    size_t texts = 0;
    for (const std::vector<TextRow>* rows : {&d.rows, &d.head_rows})
        for (const TextRow& row : *rows) {
            texts += row.size();
            if (texts >= kPoolFreedTexts) return true;
        }
    return false;
}

std::shared_ptr<const Dataset> frame_hold(std::shared_ptr<const Dataset> dataset, const ui::BackgroundExecutor& pool) {
    if (!dataset) return dataset;
    struct Hold {
        std::shared_ptr<const Dataset> dataset;
        ui::BackgroundExecutor pool;
    };
    const Dataset* shown = dataset.get();
    std::shared_ptr<Hold> hold(new Hold{std::move(dataset), pool}, [](Hold* h) {
        std::unique_ptr<Hold> own(h);
        // The only holder left, so no one else can take it meanwhile.
        if (own->dataset.use_count() == 1 && free_on_pool(*own->dataset))
            own->pool.spawn("free a replaced data set window", [d = std::move(own->dataset)]() mutable { d.reset(); })
                .detach();
    });
    return std::shared_ptr<const Dataset>(std::move(hold), shown);
}

Colors frame_colors(const configs::ResolvedTheme& t) {
    Colors c;
    c.header_bg = t.header_bg;
    c.header_text = t.header_text;
    c.header_border = t.header_border;
    c.grid_line = t.grid_line;
    c.selection_bg = t.selection_bg;
    c.cursor_bg = t.cursor_bg;
    c.cell_alt_bg = t.cell_alt_bg;
    c.bg_panel = t.bg_panel;
    c.border_subtle = t.border_subtle;
    c.text_primary = t.text_primary;
    c.text_muted = t.text_muted;
    c.accent = t.accent;
    c.cell_text = t.cell_text;
    c.cell_bg = t.cell_bg;
    c.console_error = t.console_error;
    c.bg_app = t.bg_app;
    c.cursor_border = t.cursor_border;
    c.formula_ghost = t.formula_ghost;
    c.formula_keyword = t.formula_keyword;
    c.formula_operator = t.formula_operator;
    c.formula_literal = t.formula_literal;
    c.formula_refs = t.formula_refs;
    c.autocomplete_bg = t.autocomplete_bg;
    c.autocomplete_border = t.autocomplete_border;
    c.autocomplete_sel_bg = t.autocomplete_sel_bg;
    c.autocomplete_text = t.autocomplete_text;
    c.autocomplete_hint = t.autocomplete_hint;
    return c;
}

float overlay_band_row_height(const SheetView& v, uint64_t r) {
    const auto h = v.row_heights.find(data_row_at(v, r));
    return h != v.row_heights.end() ? h->second : v.row_height;
}

ui::AnyElement scrollbar(const FrameContext& fx, bool horizontal, const ScrollMetrics& m) {
    const Colors& c = fx.colors;
    const float visible = horizontal ? m.visible_width : m.visible_height;
    const Thumb t = thumb_geometry(visible, horizontal ? m.content_width : m.content_height,
                                   horizontal ? m.scroll_x : m.scroll_y);
    const ui::Hsla thumb = c.text_muted.opacity(0.55f), thumb_hover = c.text_muted.opacity(0.85f);
    ui::Div handle = ui::div();
    handle.id(horizontal ? "dt-h-thumb" : "dt-v-thumb")
        .absolute()
        .rounded(3)
        .bg(thumb)
        .hover([thumb_hover](ui::StyleRefiner& r) { r.bg(thumb_hover); })
        .cursor_pointer()
        .on_mouse_down(ui::MouseButton::Left,
                       on_sheet<ui::MouseDownEvent>(fx.sheet, [horizontal](DataTable& t, const ui::MouseDownEvent& e, ui::Window& w) {
                           w.stop_propagation();
                           t.press_thumb(horizontal, horizontal ? e.position.x : e.position.y);
                       }));
    ui::Div track = ui::div();
    track.id(horizontal ? "dt-h-scrollbar" : "dt-v-scrollbar").absolute().bg(c.border_subtle.opacity(0.18f));
    if (horizontal) {
        track.left(ui::px(fx.cols.row_header)).right(ui::px(kScrollbarThickness)).bottom(ui::px(0)).h(ui::px(kScrollbarThickness));
        handle.top(ui::px(2)).bottom(ui::px(2)).left(ui::px(t.offset)).w(ui::px(t.length));
    } else {
        track.top(ui::px(m.body_top)).right(ui::px(0)).bottom(ui::px(kScrollbarThickness)).w(ui::px(kScrollbarThickness));
        handle.left(ui::px(2)).right(ui::px(2)).top(ui::px(t.offset)).h(ui::px(t.length));
    }
    track.child(std::move(handle));
    return track.into_any();
}

ui::AnyElement vim_bar(const Colors& c, const std::string& mono_family, char prefix, const std::string& line) {
    return ui::div()
        .id("vim-command-line")
        .absolute()
        .left(ui::px(0))
        .right(ui::px(0))
        .bottom(ui::px(0))
        .h(ui::px(kVimBarHeight))
        .flex_row()
        .items_center()
        .gap(ui::px(1))
        .padding_x(ui::px(6))
        .border_t(1)
        .border_color(c.border_subtle)
        .bg(c.bg_panel)
        .font_family(mono_family)
        .text_size(ui::px(kVimFontSize))
        .text_color(c.text_primary)
        .whitespace_nowrap()
        .child(std::string(1, prefix) + line)
        .child(ui::div().w(ui::px(6)).h(ui::px(13)).flex_shrink_0().bg(c.accent.opacity(0.7f)))
        .into_any();
}

// The row numbers' text this frame paints: the widest digit's advance in
// the grid's font and the header's padding.
RowHeaderText row_header_text(const FrameContext& fx) {
    RowHeaderText text;
    text.padding = (fx.with_dataset ? kDatasetRowHeaderPaddingRem : kSheetRowHeaderPaddingRem) * fx.rem;
    if (!fx.text) return text;
    render::UiTextMetrics metrics(*fx.text);
    const uint32_t font = metrics.resolve_font(render::font_for_style(nullptr, fx.font_family));
    float widest = 0;
    for (char d = '0'; d <= '9'; ++d)
        widest = std::max(widest, render::measure_text_width(std::string_view(&d, 1), font, metrics, fx.font_size));
    if (widest > 0) text.digit_width = widest;
    return text;
}

// Records the size the grid was laid out at; a frame built for another
// size is followed by one built for this.
ui::AnyElement size_probe(std::shared_ptr<std::optional<ui::Size>> slot, std::shared_ptr<std::optional<float>> top,
                          ui::Size built_for) {
    return ui::Canvas(
               [slot, top, built_for](const ui::Bounds& b, ui::FrameCx& cx) -> std::any {
                   *slot = b.size;
                   *top = b.top();
                   if (!(b.size == built_for)) cx.window().refresh();
                   return {};
               },
               [](const ui::Bounds&, std::any&, ui::FrameCx&) {})
        .absolute()
        .inset(ui::px(0))
        .into_any();
}

// Records the column header's bottom edge below the grid's top from the
// body's laid-out top, less the frozen band's `band_height` between them.
ui::AnyElement header_probe(std::shared_ptr<std::optional<float>> slot, std::shared_ptr<std::optional<float>> grid_top,
                            double band_height) {
    return ui::Canvas(
               [slot, grid_top, band_height](const ui::Bounds& b, ui::FrameCx& cx) -> std::any {
                   if (!*grid_top) return {};
                   const float bottom = static_cast<float>(b.top() - band_height) - **grid_top;
                   if (*slot != bottom) {
                       *slot = bottom;
                       cx.window().refresh();
                   }
                   return {};
               },
               [](const ui::Bounds&, std::any&, ui::FrameCx&) {})
        .absolute()
        .inset(ui::px(0))
        .into_any();
}

}  // namespace

ui::AnyElement DataTable::render(ui::Window& window, ui::Context<DataTable>& cx) {
    // 1. The handle the listeners hold.
    frame.weak_self = cx.weak_entity();
    if (!frame.focus_handle) frame.focus_handle = cx.app().focus_handle();
    // The grid's own size at its last layout stands for the viewport: in a
    // window with other panels the window's size would leave the last rows
    // and columns out of the scrollbars' reach.
    const ui::Size size = frame.laid_out_size->value_or(window.viewport_size());
    const float width = size.width, height = size.height;
    view.viewport_size = {width, height};
    // The row list follows the sheet's rows and heights before anything
    // scrolls it.
    rebuild_row_offsets();
    // 2. A pending scroll to the cursor, so that this frame shows it.
    if (view.scroll_to_cursor_pending) {
        view.scroll_to_cursor_pending = false;
        scroll_cursor_into_view(width);
    }
    // The columns likewise: a scroll past the last column (columns deleted,
    // hidden or made narrower while the view was far right) would leave the
    // grid without headers or cells right of that column. It comes back to
    // the furthest the horizontal scrollbar reaches, which the wheel's
    // limit never passes.
    if (!view.visible_cols.empty()) {
        const DisplayColumns cols = grid_columns();
        const double shown = std::max(0.0, static_cast<double>(width) - cols.row_header - kScrollbarThickness - cols.frozen_width);
        const double limit = std::max(0.0, cols.scrollable_width() - shown);
        if (view.scroll_offset[0] > limit) view.scroll_offset[0] = limit;
    }
    // 3, 5, 10. What the configuration gives this frame.
    const configs::Config& config = grid_config(cx.app());
    FrameContext fx;
    fx.sheet = frame.weak_self;
    fx.focus = frame.focus_handle;
    fx.colors = frame_colors(config.theme);
    fx.font_size = config.typography.font_size;
    fx.font_family = config.typography.font_family.value_or("Inter");
    fx.editor_family = cell_font(std::nullopt, false, false, cx.app()).family;
    fx.with_dataset = data.dataset != nullptr;
    fx.row_height = view.row_height;
    fx.frozen_rows = view.frozen_rows;
    // 7. The selection, unless a reference is being pointed into the editor,
    // grown over every merged range it touches.
    if (!edit.point_span) fx.selection = grown_selection_range(view, *format.merges);
    // What the cells read, taken once for the frame.
    fx.rem = window.rem_size();
    fx.window_size = window.viewport_size();
    fx.text = &cx.app().text_system();
    *frame.stats = FrameStats{};
    fx.stats = frame.stats;
    CellContext& cells = fx.cells;
    cells.texts = content.cell_texts;
    cells.values = content.cell_values;
    cells.strings = content.formula_result_strings;
    cells.spill_keys = spill.spill_keys;
    cells.cleared_blocks = spill.cleared_spill_anchors;
    cells.format = format;
    cells.links = links.hyperlinks;
    cells.filter = filter;
    cells.formula_view = view.formula_view;
    if (edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point) {
        const SheetEditState& e = editing_state(*this);
        cells.edit_cell = Cell{e.edit_row, e.edit_col};
        cells.edit_buffer = edit.edit_buffer;
        cells.edit_ghost = formula_ghost_text().value_or(std::string());
        cells.edit_cursor = edit.edit_cursor;
        if (edit.edit_anchor)
            cells.edit_selection = std::make_pair(std::min(*edit.edit_anchor, edit.edit_cursor),
                                                  std::max(*edit.edit_anchor, edit.edit_cursor));
        cells.caret_visible = edit.caret_visible;
        cells.edit_spans = formula::lsp::reference_colors(edit.edit_buffer);
    }
    if (search.search_highlight) {
        cells.search_hits = search.search_hit_set;
        if (search.current_hit < search.search_hits.size()) cells.current_hit = search.search_hits[search.current_hit];
    }
    cells.pivots = view.embedded_pivots;
    cells.dataset = frame_hold(data.dataset, cx.app().background());
    cells.derived = data.derived_columns;
    if (!conditional.conditional_rules->empty()) cells.conditional = window_conditional_context();
    fx.cursor = view.cursor;
    fx.whole_rows_selected = pointer.whole_rows_selected;
    fx.whole_cols_selected = pointer.whole_cols_selected;
    // 9. The column letters, of the first display positions; the header
    // spells those past them as it builds them.
    if (!view.col_label_cache) {
        auto labels = std::make_shared<std::vector<std::string>>();
        const uint64_t kept = std::min<uint64_t>(view.visible_cols.size(), kKeptColumnLabels);
        labels->reserve(kept);
        for (uint64_t p = 0; p < kept; ++p) labels->push_back(column_label(view.visible_cols[p]));
        view.col_label_cache = std::move(labels);
    }
    fx.labels = view.col_label_cache;
    // 12. The scroll metrics and the scrollbars they call for.
    // The row numbers' text as this frame paints it, which the row
    // header's width follows.
    view.row_header_text = row_header_text(fx);
    const ScrollMetrics metrics = scroll_metrics(width, height);
    // 14. Display columns, the frozen split and the span in view, the row
    // header fitted to the rows in view.
    fx.cols = grid_columns();
    fx.visible_cols = view.visible_cols;
    fx.span = visible_span(fx.cols, view.scroll_offset[0], width);
    // 18. The cells in view that wait for a solver goal.
    if (!recalc.pending_solver_goals.empty()) {
        std::vector<uint64_t> rows, cols;
        for (uint64_t r = 0; r < view.frozen_rows; ++r) rows.push_back(data_row_at(view, r));
        const uint64_t body_rows = body_row_count();
        double y = -row_list().logical_scroll_top().offset;
        for (uint64_t k = row_list().logical_scroll_top().item; k < body_rows && y < height; ++k) {
            const uint64_t row = data_row_at(view, view.frozen_rows + k);
            rows.push_back(row);
            const auto h = view.row_heights.find(row);
            y += std::max(1.0f, h != view.row_heights.end() ? h->second : view.row_height);
        }
        for (uint64_t p = 0; p < fx.cols.frozen; ++p) cols.push_back(fx.col_at(p));
        for (uint64_t p = std::max(fx.span.first, fx.cols.frozen); p < fx.span.end(fx.cols.count()); ++p)
            cols.push_back(fx.col_at(p));
        cells.dimmed = render::dimmed_cells(*this, rows, cols, frame.dimmed);
    } else {
        frame.dimmed = render::DimmedCache{};
    }

    // 15, 16. The grid element and its header row.
    const ui::WeakEntity<DataTable> self = frame.weak_self;
    ui::Div grid = ui::div();
    grid.id("data-table").flex_col().flex_1().min_w_0().overflow_hidden().track_focus(frame.focus_handle).key_context(
        kGridKeyContext);
    auto tab = [self](bool backwards) {
        return [self, backwards](const ui::Action&, ui::Window& w, ui::App& app) {
            bool taken = true;
            self.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
                taken = t.tab_key(backwards, t.view.viewport_size[0]);
            });
            // Range picking: the key goes on to the window.
            if (!taken) w.propagate();
        };
    };
    grid.on_action(actions::TableTab, tab(false))
        .on_action(actions::TableTabPrev, tab(true))
        .on_key_down(on_sheet<ui::KeyDownEvent>(self, [](DataTable& t, const ui::KeyDownEvent& e, ui::Window& w) {
            // A key the grid took goes no further (keys it leaves reach the
            // bindings: Tab raises the grid's actions).
            if (t.handle_key_down(e)) w.stop_propagation();
        }))
        .on_scroll_wheel(on_sheet<ui::ScrollWheelEvent>(self, [](DataTable& t, const ui::ScrollWheelEvent& e, ui::Window& w) {
            // Nothing behind the grid sees its wheel.
            w.stop_propagation();
            const ui::Point d = e.pixel_delta();
            if (t.scroll_wheel(d.x, d.y)) t.host().notify();
        }))
        .on_mouse_move(on_sheet<ui::MouseMoveEvent>(self, [](DataTable& t, const ui::MouseMoveEvent& e, ui::Window&) {
            t.pointer_moved(e.position.x, e.position.y, e.pressed_button == ui::MouseButton::Left);
        }))
        .on_mouse_up(ui::MouseButton::Left, on_sheet<ui::MouseUpEvent>(self, [](DataTable& t, const ui::MouseUpEvent&, ui::Window&) {
            t.handle_mouse_up();
        }));
    // The sheet takes typed and composed text while the grid has focus:
    // on an active cell the first text opens the editor (the editor line
    // registers it again where it is painted).
    const ui::FocusHandle focus = frame.focus_handle;
    grid.child(ui::canvas<int>(
                   [self, focus](const ui::Bounds&, ui::FrameCx& c) {
                       if (focus.is_focused(c.window())) c.handle_input(focus, sheet_input_handler(self));
                       return 0;
                   },
                   [](const ui::Bounds&, int&, ui::FrameCx&) {})
                   .absolute()
                   .w(ui::px(0))
                   .h(ui::px(0)));
    grid.child(column_header_row(fx));

    // 17. The frozen band: capped at the data set's rows.
    const uint64_t band = data.dataset ? std::min(view.frozen_rows, view.used_rows) : view.frozen_rows;
    // Frozen rows of a Data View read rows of their own when the window
    // starts below them (after freezing while scrolled, they come now).
    if (band > 1 && is_data_view() && !head_rows_serve(*data.dataset, view.frozen_rows))
        ensure_rows_loaded(data_row_at(view, row_list().logical_scroll_top().item + view.frozen_rows));
    if (band > 0) {
        ui::Div rows = ui::div();
        rows.relative().flex_col().flex_shrink_0().overflow_hidden().border_b(2).border_color(fx.colors.header_border);
        for (uint64_t r = 0; r < band; ++r) {
            const uint64_t row = data_row_at(view, r);
            auto h = view.row_heights.find(row);
            rows.child(grid_row(fx, r, row, h != view.row_heights.end() ? h->second : view.row_height,
                                r > 0 ? std::optional<uint64_t>(data_row_at(view, r - 1)) : std::nullopt));
        }
        // Merged blocks anchored in the band show their texts above its
        // rows, cut at the band's bottom.
        if (!fx.with_dataset)
            for (ui::AnyElement& text : band_merged_texts(fx, view, band)) rows.child(std::move(text));
        grid.child(std::move(rows));
    }

    // 20. The body: the row list of the rows below the frozen ones. Rows
    // read the sheet's row mapping and heights as the list lays them out.
    auto shared = std::make_shared<FrameContext>(fx);
    std::erase_if(frame.row_contexts, [](const std::weak_ptr<FrameContext>& w) { return w.expired(); });
    frame.row_contexts.push_back(shared);
    // A plain sheet's body rows are kept for the frames after while nothing
    // they show changes; while its in-cell editor is open, the edited row
    // is built every frame.
    const bool editor_in_cell = edit.edit_mode == EditMode::Editing || edit.edit_mode == EditMode::Point;
    std::shared_ptr<RowReuse> reuse = begin_row_reuse(
        fx, content, frame.stats,
        (edit.edit_mode == EditMode::Idle || editor_in_cell) && recalc.pending_solver_goals.empty());
    ui::RowList list = ui::row_list(row_list(), [shared, reuse](size_t k, ui::Window&, ui::App&) -> ui::AnyElement {
        auto sheet = shared->sheet.upgrade();
        if (!sheet) return ui::div().into_any();
        if (!shared->cells.texts) {
            const CellContent& c = sheet->read().content;
            shared->cells.texts = c.cell_texts;
            shared->cells.values = c.cell_values;
            shared->cells.strings = c.formula_result_strings;
        }
        const SheetView& v = sheet->read().view;
        const uint64_t p = shared->frozen_rows + k;
        const uint64_t row = data_row_at(v, p);
        auto h = v.row_heights.find(row);
        const float height = h != v.row_heights.end() ? h->second : v.row_height;
        const std::optional<uint64_t> upper = p > 0 ? std::optional<uint64_t>(data_row_at(v, p - 1)) : std::nullopt;
        return reused_row(reuse.get(), shared->cells, p, row, height, upper,
                          [&] { return grid_row(*shared, p, row, height, upper); });
    });
    list.id("data-table-rows").flex_1().pass_wheel();
    // The overlay above the rows, placed from the list's top item; before
    // the list's first layout the body's height is estimated from the grid's.
    double body_height = std::max(0.0f, height - kMetricsHeaderHeight);
    // The band's rows and its 2 px bottom line lie between the column
    // header and the body.
    double band_rows = 0;
    for (uint64_t r = 0; r < band; ++r) band_rows += overlay_band_row_height(view, r);
    if (const auto b = row_list().bounds()) {
        body_height = b->size.height;
        fx.header_bottom = static_cast<float>(b->top() - band_rows - (band > 0 ? 2 : 0));
    } else {
        body_height -= band_rows;
    }
    ui::AnyElement overlays = grid_overlays(fx, *this, body_height);
    // The horizontal bar lies over the body's bottom: the rows end above it,
    // so that a row scrolled into view is not under the bar.
    const bool horizontal_bar = scrollbar_shown(metrics.visible_width, metrics.content_width);
    grid.child(ui::div()
                   .id("data-table-body")
                   .relative()
                   .flex_col()
                   .flex_1()
                   .min_h(ui::px(0))
                   .pb(ui::px(horizontal_bar ? kScrollbarThickness : 0))
                   .overflow_hidden()
                   .child(std::move(list))
                   .child(std::move(overlays))
                   .child(header_probe(frame.header_bottom, frame.laid_out_top, band_rows + (band > 0 ? 2 : 0))));

    // 21. The wrapper with the grid, the scrollbars and the vim bar on top.
    ui::Div wrapper = ui::div();
    wrapper.id("data-table-wrapper")
        .relative()
        .flex_row()
        .flex_1()
        .min_w_0()
        .overflow_hidden()
        .font_family(fx.font_family)
        .child(size_probe(frame.laid_out_size, frame.laid_out_top, size))
        .child(std::move(grid));
    if (horizontal_bar) wrapper.child(scrollbar(fx, true, metrics));
    if (scrollbar_shown(metrics.visible_height, metrics.content_height)) wrapper.child(scrollbar(fx, false, metrics));
    // 4. The vim command line, over the grid's last 20 px.
    if (frame.vim_command_line)
        wrapper.child(vim_bar(fx.colors, config.typography.mono_font_family, frame.vim_command_prefix,
                              *frame.vim_command_line));
    return wrapper.into_any();
}

void release_frame_row_maps(GridFrame& frame) {
    for (const std::weak_ptr<grid_frame::FrameContext>& held : frame.row_contexts) {
        if (const std::shared_ptr<grid_frame::FrameContext> f = held.lock()) {
            f->cells.texts.reset();
            f->cells.values.reset();
            f->cells.strings.reset();
        }
    }
    frame.row_contexts.clear();
}

}  // namespace datatable
