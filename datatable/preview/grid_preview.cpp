// grid-preview: a sheet's grid in a live 1280 × 800 window with the
// "Default Light" theme, for screenshot scenes. Each `--scene NAME --out
// FILE.png` pair captures one scene into FILE.png and writes the window
// bounds of every element with an id to FILE.png.bounds, one line each:
// "id x y width height". Without --out the window stays open with the
// first scene (or "frame").
//
//   grid-preview [--scene NAME --out FILE.png]... [--time-frames N] [--raster]
//
// Scenes: frame (a plain sheet), frozen (two frozen rows, one frozen
// column), vim (the command line open), columns (columns C and D selected
// from their headers), rows (rows 3 to 5 selected from their headers),
// dataset (a sheet with a data set), empty (an exact-extent sheet without
// pivots), jump (a 10,000,000-row Data View at row 9,999,000), grid-basic
// (the standard cell content, datatable/preview/grid_basic.h),
// grid-basic-frozen (the same with one frozen row and column), editor (B1
// of grid-basic open with part of its text selected) and editor-point (a
// range being pointed into a formula by a drag), dataview (a 100,000-row
// DuckDB table of eight mixed columns, datatable/preview/mixed_source.h,
// frozen at two rows with filter buttons on its header row, jumped to row
// 50,000), overlays (merged block, filter popup, validation list, Go To
// card, a collaborator's box and dimmed cells at once).
//
// Beside FILE.png.bounds, FILE.png.texts holds "id<TAB>text" for every
// element with an id that shows a text.
// --time-frames N times N frames of the last scene painted by the live
// window's own loop (OpenGL unless --raster), and N of an empty window.
#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/keys/grid_keys.h"
#include "datatable/editing/commit.h"
#include "datatable/editing/edit_state.h"
#include "datatable/editing/validation.h"
#include "datatable/model/plot_records.h"
#include "datatable/render/plot_cards.h"
#include "datatable/selection/filter.h"
#include "datatable/preview/grid_basic.h"
#include "datatable/preview/mixed_source.h"
#include "datatable/preview/range_source.h"

#include "icons/icon_assets.h"
#include "platform/ui/app.h"
#include "platform/ui/element.h"
#include "platform/ui/window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using datatable::DataTable;

using Setup = std::function<void(DataTable&)>;

const std::map<std::string, Setup>& scenes() {
    static const std::map<std::string, Setup> all = {
        {"frame", [](DataTable&) {}},
        {"grid-basic", [](DataTable& t) { datatable::preview::setup_grid_basic(t); }},
        {"grid-basic-frozen", [](DataTable& t) { datatable::preview::setup_grid_basic(t, true); }},
        {"grid-basic-frozen-rows",
         [](DataTable& t) {
             datatable::preview::setup_grid_basic(t);
             t.view.frozen_rows = 5;
         }},
        // B10:D12 selected; with the drag handle pressed, the same moving.
        {"selection",
         [](DataTable& t) {
             t.view.cursor = datatable::Cell{9, 1};
             t.view.selection_anchor = datatable::Cell{11, 3};
         }},
        // A1:A2 = 2024-01-31, 2024-02-29 filled by the handle down to A6
        // (a monthly series), and a plot card on D3 selected with its export
        // menu open.
        {"plots-fill",
         [](DataTable& t) {
             (void)datatable::enter_cell_text(t, 0, 0, "2024-01-31");
             (void)datatable::enter_cell_text(t, 1, 0, "2024-02-29");
             t.view.selection_anchor = datatable::Cell{0, 0};
             t.view.cursor = datatable::Cell{1, 0};
             t.on_fill_handle_down(1);
             t.drag_over_cell(5, 0);
             t.handle_mouse_up();
             const uint64_t id = datatable::add_plot(t, "[plot]\ntitle = \"Amounts\"\n", 2, 3, 360, 240);
             datatable::PlotRender r;
             r.picture = ui::Image(360, 240);
             r.picture.fill(ui::hsla(0.58f, 0.45f, 0.82f, 1));
             t.plots.render_cache[id] = std::move(r);
             t.pointer.selected_plot = id;
             t.pointer.plot_export_menu = id;
         }},
        // The overlay's controls at once: A1:A10 numbers and a SAMPLE on E3
        // under the pointer (its Resample pill), a pivot on B13 framed with
        // its pencil, and the cell menu opened at (1230, 770) with "Merge
        // Cells" hovered (its panel flipped left and up).
        {"menus",
         [](DataTable& t) {
             for (uint64_t r = 0; r < 10; ++r) (void)datatable::enter_cell_text(t, r, 0, std::to_string(r + 1));
             (void)datatable::enter_cell_text(t, 2, 4, "=SAMPLE(A1:A10, 3)");
             t.pointer.resample_hover.area = datatable::Cell{2, 4};
             (void)t.add_pivot("preview", 12, 1, "Sheet 1", datatable::PivotConfig{});
             auto state = std::make_shared<datatable::PivotState>();
             state->fields = {"region", "sales"};
             state->value_names = {"Sales"};
             state->row_field_names = {"region"};
             state->row_keys = {{"North"}, {"South"}, {"West"}};
             state->grand_totals = {6};
             state->cell_values[{{"North"}, {}}] = {1};
             state->cell_values[{{"South"}, {}}] = {2};
             state->cell_values[{{"West"}, {}}] = {3};
             t.set_pivot_state("preview", std::move(state));
             t.cell_context_menu(5, 5, 1230, 770);
             t.pointer.context_submenu = datatable::ContextSubmenu{datatable::ContextSubmenuKind::Merge, 1230, 770};
         }},
        {"selection-move",
         [](DataTable& t) {
             t.view.cursor = datatable::Cell{9, 1};
             t.view.selection_anchor = datatable::Cell{11, 3};
             t.on_drag_handle_down();
         }},
        // C5 being edited with "=SUM(B2:B4)+su", the caret at the end.
        {"formula-edit",
         [](DataTable& t) {
             datatable::preview::setup_grid_basic(t);
             datatable::open_cell_editor(t, 4, 2, "=SUM(B2:B4)+su");
         }},
        // B1 open on "Amount" with "mount" selected and the caret at the
        // end; C5 typing "=SUM(" while B2:B4 is being dragged over.
        {"editor",
         [](DataTable& t) {
             datatable::preview::setup_grid_basic(t);
             t.select_cell(0, 1, false);
             t.begin_edit(0, 1, std::nullopt, false, false);
             t.edit.edit_anchor = 1;
             t.edit.edit_cursor = t.edit.edit_buffer.size();
         }},
        {"editor-point",
         [](DataTable& t) {
             datatable::preview::setup_grid_basic(t);
             t.select_cell(4, 2, false);
             t.begin_edit(4, 2, std::string("=SUM("), false, false);
             t.click_cell(1, 1, false, false, 1);
             t.drag_over_cell(2, 1);
             t.drag_over_cell(3, 1);
         }},
        // The overlay's items at once: B7:C8 merged over "Merged"; the
        // filter popup on column B (header B20) searching "ab" with one
        // matching value unticked; the 12-item list of H5 scrolled to its
        // last item; the Go To card; a collaborator's box on J12:K14; C3's
        // unsolved goal dimming it and the formulas reading it.
        {"overlays",
         [](DataTable& t) {
             using datatable::Cell;
             auto type = [&](uint64_t row, uint64_t col, std::string text) {
                 (void)datatable::enter_cell_text(t, row, col, std::move(text));
             };
             type(6, 1, "Merged");
             t.view.cursor = Cell{6, 1};
             t.view.selection_anchor = Cell{7, 2};
             t.merge_selection(datatable::MergeMode::All, true);
             type(2, 0, "0");
             type(2, 1, "=A3*2");
             type(2, 2, "=SOLVE(B3, 10)");
             type(2, 3, "=C3+1");
             type(19, 1, "Name");
             const char* names[] = {"abc", "cab", "Abacus", "xyz", "slab", "zzz", "crab", "b"};
             for (size_t i = 0; i < std::size(names); ++i) type(20 + i, 1, names[i]);
             t.view.cursor = Cell{19, 1};
             t.view.selection_anchor.reset();
             t.create_filter();
             t.toggle_filter_popup(1);
             t.filter.filter_popup_query = "ab";
             datatable::filter_value_click(t, 1, "slab", true);
             datatable::ValidationRule list;
             list.range = {4, 7, 4, 7};
             list.kind = "list";
             list.formula1 = "\"one,two,three,four,five,six,seven,eight,nine,ten,eleven,twelve\"";
             datatable::add_validation_rule(t, list);
             datatable::open_validation_dropdown(t, 4, 7);
             datatable::editing_state(t).validation.dropdown->highlighted = 11;
             t.collab.peer_selections = {datatable::PeerSelection{"Ada Lovelace", Cell{11, 9}, Cell{13, 10}, {0.08f, 0.8f, 0.5f}}};
             t.keys.goto_open = true;
             t.keys.goto_text = "B5";
             t.view.cursor = Cell{2, 4};
         }},
        {"frozen",
         [](DataTable& t) {
             t.view.frozen_rows = 2;
             t.view.frozen_cols = 1;
         }},
        {"vim", [](DataTable& t) { t.frame.vim_command_line = ""; }},
        {"columns",
         [](DataTable& t) {
             t.press_column_header(2, false);
             t.drag_over_column_header(3);
             t.handle_mouse_up();
         }},
        {"rows",
         [](DataTable& t) {
             t.press_row_header(2, false);
             t.drag_over_row_header(4);
             t.handle_mouse_up();
         }},
        {"dataset",
         [](DataTable& t) {
             std::vector<datatable::TextRow> rows;
             for (int r = 0; r < 200; ++r)
                 rows.push_back({std::to_string(r), "name " + std::to_string(r), std::to_string(r * 7 % 31)});
             t.load_dataset(std::make_shared<const datatable::Dataset>(
                 datatable::Dataset::from_rows("people", {"id", "a rather long column name", "score"}, rows)));
             t.view.frozen_rows = 1;
             t.view.frozen_cols = 1;
         }},
        {"empty",
         [](DataTable& t) {
             t.view.exact_extent = true;
             t.view.cursor.reset();
             t.view.selection_anchor.reset();
             t.rebuild_visible_cols();
         }},
        {"dataview",
         [](DataTable& t) {
             t.load_dataset(datatable::mixed_data_view(100'000, true));
             t.view.frozen_rows = 2;
             t.filter.filter_enabled = true;
             t.filter.header_row = 0;
             t.filter.filter_cols = std::make_shared<const std::vector<uint64_t>>(
                 std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7});
             t.select_cell(50'000, 0, false);
             t.view.scroll_to_cursor_pending = true;
         }},
        {"jump",
         [](DataTable& t) {
             t.load_dataset(datatable::range_data_view(10'000'000));
             t.select_cell(9'999'000, 0, false);
             t.view.scroll_to_cursor_pending = true;
         }},
    };
    return all;
}

bool write_bounds(const ui::Window& w, const std::string& path) {
    std::vector<std::string> ids;
    for (const auto& [id, rec] : w.frame().ids) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    std::ofstream out(path);
    for (const std::string& id : ids) {
        const ui::Bounds& b = w.frame().ids.at(id).bounds;
        out << id << ' ' << b.left() << ' ' << b.top() << ' ' << b.width() << ' ' << b.height() << '\n';
    }
    return static_cast<bool>(out);
}

bool write_texts(const ui::Window& w, const std::string& path) {
    std::vector<std::string> ids;
    for (const auto& [id, rec] : w.frame().ids) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    std::ofstream out(path);
    for (const std::string& id : ids)
        if (const auto text = w.text(id); text && !text->empty()) out << id << '\t' << *text << '\n';
    return static_cast<bool>(out);
}

// Frames painted by the window's own loop: each asks for a frame and waits
// until the window has drawn it; wall and process CPU time per frame.
void time_live_frames(ui::Window& window, int count, const char* what) {
    ui::pump_events_until([] { return false; }, 200ms);  // shown and laid out
    std::vector<double> ms;
    const std::clock_t cpu0 = std::clock();
    for (int i = 0; i < count; ++i) {
        window.refresh();
        const auto t0 = std::chrono::steady_clock::now();
        ui::pump_events_until([&] { return !window.dirty(); }, 1s);
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double cpu = 1000.0 * static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    std::sort(ms.begin(), ms.end());
    double sum = 0;
    for (double v : ms) sum += v;
    std::printf("grid-preview: %s: %d frames, fastest %.3f ms, median %.3f ms, mean %.3f ms, cpu %.3f ms a frame\n",
                what, count, ms.front(), ms[ms.size() / 2], sum / static_cast<double>(ms.size()), cpu / count);
}

struct Shot {
    std::string scene;
    std::string out;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<Shot> shots;
    std::string pending_scene;
    int time_frames = 0;
    bool raster = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc) pending_scene = argv[++i];
        else if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) shots.push_back({pending_scene.empty() ? "frame" : pending_scene, argv[++i]});
        else if (std::strcmp(argv[i], "--time-frames") == 0 && i + 1 < argc) time_frames = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--raster") == 0) raster = true;
        else {
            std::fprintf(stderr, "grid-preview: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    for (const Shot& s : shots)
        if (!scenes().count(s.scene)) {
            std::fprintf(stderr, "grid-preview: no scene named %s\n", s.scene.c_str());
            return 2;
        }

    ui::ensure_platform();
    ui::App app(ui::make_qt_dispatcher(2));
    icons::IconAssets::install(app.assets());  // the filter buttons' funnels
    configs::Config config = configs::Config::defaults();
    config.allow_builtin_override = false;  // the built-in theme, whatever the user's folder holds
    config.apply_system_theme(false);
    const ui::Hsla background = config.theme.cell_bg;
    const datatable::render::PlotCardColors cards{config.theme.accent,   config.theme.text_muted,
                                                  config.theme.text_primary, config.theme.bg_panel,
                                                  config.theme.bg_tab,   config.theme.border_subtle,
                                                  config.theme.console_error};
    configs::install_config(app, std::move(config));
    datatable::bind_grid_keys(app.keymap());

    ui::WindowOptions options;
    options.title = "Vantorix grid preview";
    options.size = {1280, 800};
    options.force_raster = raster;
    std::unique_ptr<ui::Window> window = ui::open_window(app, options);

    ui::Entity<DataTable> sheet;
    auto show = [&](const std::string& scene) {
        sheet = app.new_entity<DataTable>(DataTable::create);
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { scenes().at(scene)(t); });
        ui::Entity<DataTable> s = sheet;
        window->set_root([s, background, cards](ui::Window&, ui::App&) {
            ui::Div root = ui::div();
            root.size_full().flex_row().relative().bg(background).child(ui::view(s));
            // The plot cards over the grid, as the window places them.
            const DataTable& t = s.read();
            ui::Div layer = ui::div();
            layer.absolute().top(ui::px(0)).left(ui::px(0)).w(ui::px(0)).h(ui::px(0));
            for (ui::AnyElement& card : datatable::render::plot_cards(t, s.downgrade(), {t.row_header_width(), t.column_header_bottom()}, cards))
                layer.child(std::move(card));
            return root.child(std::move(layer)).into_any();
        });
        window->focus(sheet.read().frame.focus_handle);
    };
    std::printf("grid-preview: painting through %s\n", ui::window_uses_opengl(*window) ? "OpenGL" : "the raster fallback");

    if (shots.empty() && time_frames == 0) {
        show(pending_scene.empty() ? "frame" : pending_scene);
        return ui::run_event_loop();
    }

    bool finished = false;
    int status = 0;
    ui::Task<void> capture = app.foreground().spawn([&]() -> ui::Task<void> {
        for (const Shot& s : shots) {
            show(s.scene);
            // Two frames: the first lays the grid out, a Data View's window
            // lands before the second.
            co_await app.foreground().timer(150ms);
            ui::capture_window(*window);
            // A Data View's window (asked for by the first frame) lands.
            for (int i = 0; i < 400 && sheet.read().data.window_fetch_in_flight; ++i)
                co_await app.foreground().timer(50ms);
            co_await app.foreground().timer(150ms);
            ui::Image shot = ui::capture_window(*window);
            auto saved = shot.save_png(s.out);
            if (!saved || !write_bounds(*window, s.out + ".bounds") || !write_texts(*window, s.out + ".texts")) {
                std::fprintf(stderr, "grid-preview: cannot write %s\n", s.out.c_str());
                status = 1;
            }
        }
        finished = true;
    });
    if (!ui::pump_events_until([&] { return finished; }, 120s)) {
        std::fprintf(stderr, "grid-preview: the scenes were not captured\n");
        return 1;
    }
    if (time_frames > 0) {
        if (shots.empty()) show(pending_scene.empty() ? "frame" : pending_scene);
        time_live_frames(*window, time_frames, "grid frame");
        window->set_root([](ui::Window&, ui::App&) { return ui::div().size_full().into_any(); });
        time_live_frames(*window, time_frames, "empty window");
    }
    std::fflush(stdout);
    return status;
}
