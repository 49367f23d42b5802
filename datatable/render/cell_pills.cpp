// The cell action pills: Resample on the anchors of SAMPLE-family results,
// Inspect on a Data View's long texts, JSON and binary values, and the
// solver's Solve, Minimize or Maximize on goal cells. Each cell gets a pill
// area with its corner marker; the pill itself shows while the cell or the
// pill is under the pointer, while its work runs, or while the cell is the
// pinned one. Every scan is bounded by what is on screen: the Resample scan
// reads the spill anchors, the solver scan the registered goal cells, the
// Inspect scan the rows in view (at most 200) of the loaded window.
#include "datatable/data_table.h"
#include "datatable/render/frame_context.h"
#include "datatable/render/grid_utilities.h"
#include "datatable/render/overlay_geometry.h"

#include "platform/core/ascii.h"
#include "platform/ui/animation.h"
#include "platform/ui/overlay.h"
#include "platform/ui/window.h"

#include <chrono>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

namespace datatable::grid_frame {

namespace {

using overlay::OverlayLayout;
using overlay::OverlayRect;

constexpr float kPillHeight = 16;
constexpr float kMarkerSize = 16;
constexpr uint64_t kInspectRows = 200;
// A text cell shows its Inspect pill from this many bytes on.
constexpr size_t kLongText = 256;

// A text column's cell that holds a JSON object or array (a JSON file's
// nested and mixed columns are read as their JSON texts).
bool json_text(const std::string& text) {
    if (text.size() < 2) return false;
    return (text.front() == '{' && text.back() == '}') || (text.front() == '[' && text.back() == ']');
}
constexpr auto kSpinPeriod = std::chrono::milliseconds(800);

enum class PillKind : uint8_t { Resample, Inspect, Solver };

const char* kind_word(PillKind k) {
    switch (k) {
        case PillKind::Resample: return "resample";
        case PillKind::Inspect: return "inspect";
        case PillKind::Solver: return "solver";
    }
    return "";
}

ui::Hsla rgb(uint32_t hex) {
    return ui::Rgba{static_cast<float>((hex >> 16) & 0xff) / 255, static_cast<float>((hex >> 8) & 0xff) / 255,
                    static_cast<float>(hex & 0xff) / 255, 1}
        .to_hsla();
}

struct Pill {
    PillKind kind = PillKind::Resample;
    Cell cell;
    // In the grid area's coordinates (the row header included).
    float x = 0, y = 0, w = 0, h = 0;
    // A cell of a scrolled column: where the frozen columns end, which its
    // hover area and marker stay right of (0 for a frozen column).
    float clip_left = 0;
    std::string label;
    std::string icon;
    bool busy = false;
    ui::Hsla bg, hover_bg;
    std::optional<ui::Hsla> marker;
    bool expanded = false;
    bool hovered_pill = false;
};

// The on-screen rectangle of a cell, in the grid area's coordinates; none
// when its row or column is hidden, it lies in the frozen band, or it is
// off the body or scrolled behind the frozen columns.
std::optional<OverlayRect> cell_in_view(const FrameContext& fx, const OverlayLayout& layout, const DataTable& t,
                                        Cell c) {
    const auto row = layout.rows->of(c.row);
    if (!row || *row < layout.first_row) return std::nullopt;
    const auto col = overlay::display_col_of(t.view.visible_cols, c.col, false);
    if (!col || *col >= layout.cols->count()) return std::nullopt;
    OverlayRect r = layout.place(*row, *row, *col, *col);
    r.left += layout.cols->row_header;
    if (r.clip_left > 0) {
        r.clip_left += layout.cols->row_header;
        if (r.right() <= r.clip_left) return std::nullopt;
    }
    if (r.width <= 0 || r.height <= 0 || r.bottom() <= 0 || r.top >= layout.body_height) return std::nullopt;
    if (r.right() <= layout.cols->row_header || (fx.window_size.width > 0 && r.left >= fx.window_size.width))
        return std::nullopt;
    return r;
}

PillHover& hover_of(DataTable& t, PillKind k) {
    switch (k) {
        case PillKind::Resample: return t.pointer.resample_hover;
        case PillKind::Inspect: return t.pointer.inspect_hover;
        case PillKind::Solver: break;
    }
    return t.pointer.solver_hover;
}

ui::HoverListener hover_listener(const ui::WeakEntity<DataTable>& sheet, PillKind kind, Cell cell, bool pill) {
    return [sheet, kind, cell, pill](bool hovered, ui::Window&, ui::App& app) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            std::optional<Cell>& field = pill ? hover_of(t, kind).pill : hover_of(t, kind).area;
            if (hovered) {
                if (field == cell) return;
                field = cell;
            } else {
                if (field != cell) return;
                field.reset();
            }
            t.host().notify();
        });
    };
}

void press(DataTable& t, ui::Context<DataTable>& cx, PillKind kind, Cell cell) {
    switch (kind) {
        case PillKind::Resample: t.refresh_cached_formula(cell.row, cell.col); break;
        case PillKind::Inspect:
            t.pointer.inspected_cell = cell;
            cx.emit(InspectCell{cell.row, cell.col});
            break;
        case PillKind::Solver: t.run_solver_goal(cell); break;
    }
    t.host().notify();
}

ui::AnyElement pill_icon(const Pill& p) {
    const std::string path = p.icon;
    auto icon = [path] {
        return ui::svg().path(path).size(ui::px(11)).flex_shrink_0().text_color(ui::hsla(0, 0, 1, 1)).into_any();
    };
    if (!p.busy) return icon();
    const std::string id = std::string(kind_word(p.kind)) + "-spin-" + std::to_string(p.cell.row) + "-" +
                           std::to_string(p.cell.col);
    return ui::with_animation(ui::ElementId(id), ui::Animation(kSpinPeriod).repeating(),
                              [icon](float t) {
                                  return ui::Rotated(2 * std::numbers::pi_v<float> * t, icon()).into_any();
                              })
        .into_any();
}

ui::AnyElement build(const FrameContext& fx, const Pill& p) {
    const std::string word = kind_word(p.kind);
    const std::string at = std::to_string(p.cell.row) + "-" + std::to_string(p.cell.col);
    ui::Div area = ui::div();
    area.id(word + "-hit-" + at)
        .absolute()
        .left(ui::px(p.x))
        .top(ui::px(p.y))
        .w(ui::px(p.w))
        .h(ui::px(p.h))
        .on_hover(hover_listener(fx.sheet, p.kind, p.cell, false));
    if (p.marker)
        area.child(ui::div()
                       .absolute()
                       .left(ui::px(0))
                       .top(ui::px(p.h - kMarkerSize))
                       .w(ui::px(kMarkerSize))
                       .h(ui::px(kMarkerSize))
                       .child(render::corner_marker(*p.marker)));
    if (p.expanded) {
        const float width = p.label.empty() ? kPillHeight : 26 + 6.5f * static_cast<float>(p.label.size());
        ui::Div pill = ui::div();
        pill.id(word + "-pill-" + at)
            .absolute()
            .left(ui::px(p.w - 16))
            .top(ui::px((p.h - kPillHeight) / 2))
            .w(ui::px(width))
            .h(ui::px(kPillHeight))
            .flex_row()
            .items_center()
            .gap(ui::px(4))
            .rounded(9999)
            .cursor_pointer()
            .bg(p.hovered_pill ? p.hover_bg : p.bg)
            .occlude()
            .on_hover(hover_listener(fx.sheet, p.kind, p.cell, true));
        // A label-less pill is a circle with its icon in the middle.
        if (p.label.empty()) pill.justify_center();
        else pill.pl(ui::px(6));
        if (p.hovered_pill)
            pill.shadow(std::vector<ui::BoxShadow>{{ui::hsla(0, 0, 0, 0.1f), {0, 1}, 3, 0},
                                                   {ui::hsla(0, 0, 0, 0.1f), {0, 1}, 2, -1}});
        pill.child(pill_icon(p));
        if (!p.label.empty())
            pill.child(ui::div().text_size(ui::px(10)).whitespace_nowrap().text_color(ui::hsla(0, 0, 1, 1)).child(p.label));
        pill.on_mouse_down(ui::MouseButton::Left, [sheet = fx.sheet, kind = p.kind, cell = p.cell](
                                                      const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
            w.stop_propagation();
            sheet.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) { press(t, cx, kind, cell); });
        });
        area.child(ui::deferred(std::move(pill)).priority(0));
    }
    if (p.clip_left <= 0) return area.into_any();
    // Part of the cell lies behind the frozen columns: its area and marker
    // are cut there, so that they neither show over a frozen cell nor take
    // its hover. The pill, drawn above everything, is not cut.
    return render::cut_left_of(p.clip_left, area.into_any());
}

bool is_text_type(std::string_view type_name) {
    const std::string upper = platform::ascii_uppercase(platform::trim_ascii(type_name));
    return upper == "TEXT" || upper == "STRING" || upper.starts_with("VARCHAR") || upper.starts_with("CHAR");
}

}  // namespace

std::vector<ui::AnyElement> cell_pills(const FrameContext& fx, const DataTable& t, const OverlayLayout& layout) {
    std::vector<ui::AnyElement> out;
    // Before the first render has stored the sheet's handle no pill can
    // reach it.
    if (!fx.sheet.upgrade()) return out;
    const ui::Hsla green = rgb(0x059669), green_hover = rgb(0x047857);
    const ui::Hsla amber = rgb(0xD97706), amber_hover = rgb(0xB45309);
    auto placed = [&](Pill& p, const OverlayRect& r) {
        p.x = r.left, p.y = r.top, p.w = r.width, p.h = r.height, p.clip_left = r.clip_left;
    };

    // 1. Resample: the anchors of unseeded SAMPLE-family results.
    for (const auto& [anchor, entry] : t.spill.formula_cache) {
        if (entry.formula.size() < 7 || entry.seeded) continue;
        if (platform::ascii_uppercase(std::string_view(entry.formula).substr(0, 7)) != "=SAMPLE") continue;
        const auto r = cell_in_view(fx, layout, t, anchor);
        if (!r) continue;
        Pill p;
        p.kind = PillKind::Resample;
        p.cell = anchor;
        placed(p, *r);
        const PillHover h = t.pointer.resample_hover;
        p.busy = t.recalc.resampling_cells.count(anchor) > 0;
        p.expanded = h.on(anchor) || p.busy;
        p.hovered_pill = h.pill == anchor;
        p.label = h.on(anchor) && !p.busy ? "Resample" : "";
        p.icon = p.busy ? "icons/refresh-ccw.svg" : "icons/circle-play.svg";
        p.bg = green, p.hover_bg = green_hover, p.marker = green;
        out.push_back(build(fx, p));
    }

    // 2. Inspect: a Data View's cells in view whose text is long, JSON or
    // binary.
    const Dataset* d = t.data.dataset.get();
    if (d && t.is_data_view() && !d->rows.empty() && !d->column_types.empty()) {
        struct Kept {
            uint64_t col;
            bool text;
        };
        std::vector<Kept> kept;
        for (const auto& [position, col] : render::text_column_positions(t.view.visible_cols, d->column_types))
            kept.push_back({col, is_text_type(col < d->column_types.size() ? d->column_types[col] : "")});
        const uint64_t page_end = d->first_window_row + d->rows.size();
        const uint64_t shown = t.view.visible_rows.empty() ? t.row_count() : t.view.visible_rows.size();
        uint64_t seen = 0;
        for (uint64_t p = layout.first_row + layout.top_item; p < shown && seen < kInspectRows; ++p, ++seen) {
            const uint64_t row = data_row_at(t.view, p);
            if (fx.stats) ++fx.stats->inspect_rows;
            if (row == 0 || row < d->first_window_row || row >= page_end) continue;
            const TextRow& cells = d->rows[row - d->first_window_row];
            bool below = false;
            for (const Kept& k : kept) {
                if (k.col >= cells.size()) continue;
                const std::string& text = cells[k.col];
                if (text.empty() || text == "NULL" || (k.text && text.size() < kLongText && !json_text(text))) continue;
                const Cell cell{row, k.col};
                const auto r = cell_in_view(fx, layout, t, cell);
                if (!r) {
                    // Past the body's bottom: no later row is in view.
                    if (layout.rows->of(row) && layout.place(p, p, 0, 0).top >= layout.body_height) below = true;
                    continue;
                }
                Pill pill;
                pill.kind = PillKind::Inspect;
                pill.cell = cell;
                placed(pill, *r);
                const PillHover h = t.pointer.inspect_hover;
                pill.expanded = h.on(cell) || t.pointer.inspected_cell == cell;
                pill.hovered_pill = h.pill == cell;
                pill.label = "Inspect";
                pill.icon = "icons/eye.svg";
                pill.bg = green, pill.hover_bg = green_hover;
                out.push_back(build(fx, pill));
            }
            if (below || layout.place(p, p, 0, 0).top >= layout.body_height) break;
        }
    }

    // 3. Solver goals: the registered goal cells only.
    for (const Cell& goal : t.graph.solver_goal_cells) {
        const auto text = t.content.cell_texts->find(goal);
        if (text == t.content.cell_texts->end()) continue;
        const SolveKind kind = solver_goal_kind(text->second);
        if (kind == SolveKind::None) continue;
        const auto r = cell_in_view(fx, layout, t, goal);
        if (!r) continue;
        Pill p;
        p.kind = PillKind::Solver;
        p.cell = goal;
        placed(p, *r);
        const PillHover h = t.pointer.solver_hover;
        p.busy = t.recalc.solving_cells.count(goal) > 0;
        const bool unsolved = t.recalc.pending_solver_goals.count(goal) > 0;
        p.expanded = h.on(goal) || p.busy;
        p.hovered_pill = h.pill == goal;
        if (h.on(goal) && !p.busy)
            p.label = kind == SolveKind::Solve ? "Solve" : kind == SolveKind::Minimize ? "Minimize" : "Maximize";
        p.icon = p.busy || unsolved ? "icons/refresh-ccw.svg" : "icons/circle-play.svg";
        p.bg = unsolved && !p.busy ? amber : green;
        p.hover_bg = unsolved && !p.busy ? amber_hover : green_hover;
        p.marker = p.bg;
        out.push_back(build(fx, p));
    }
    return out;
}

}  // namespace datatable::grid_frame
