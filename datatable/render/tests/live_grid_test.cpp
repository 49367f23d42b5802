// The grid in live windows: a real Qt Backtab reaches the grid's Shift+Tab
// action, and the grid-preview program's scenes under a virtual X server,
// whose pixels and element bounds are checked here.
#include "configs/config_global.h"
#include "datatable/data_table.h"
#include "datatable/render/plot_ids.h"
#include "datatable/tests/live_sheet_window.h"

#include "platform/ui/image.h"
#include "platform/ui/window.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWindow>

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <string>

namespace datatable {
namespace {

TEST(LiveGrid, QtBacktabReachesTheGridsShiftTabAction) {
    testing::LiveSheetWindow live(0, 3);
    const ui::Entity<DataTable>& sheet = live.sheet;
    QWindow* native = live.native;
    ASSERT_NE(native, nullptr);
    QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::ShiftModifier);
    QCoreApplication::sendEvent(native, &backtab);
    EXPECT_EQ(sheet.read().view.cursor, (Cell{0, 2}));
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier, "\t");
    QCoreApplication::sendEvent(native, &tab);
    QCoreApplication::sendEvent(native, &tab);
    EXPECT_EQ(sheet.read().view.cursor, (Cell{0, 4}));
}

bool have_xvfb_run() { return std::system("command -v xvfb-run > /dev/null 2>&1") == 0; }

// "id x y width height" lines; an id may hold spaces (the plot export
// menu's rows are named by their labels), so the four numbers are read
// from the line's end.
std::map<std::string, ui::Bounds> read_bounds(const std::string& path) {
    std::map<std::string, ui::Bounds> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        size_t end = line.size();
        float v[4];
        bool ok = true;
        for (int i = 3; i >= 0 && ok; --i) {
            const size_t space = line.rfind(' ', end - 1);
            ok = space != std::string::npos && space > 0;
            if (ok) v[i] = std::stof(line.substr(space + 1, end - space - 1));
            end = space;
        }
        if (ok) out[line.substr(0, end)] = ui::Bounds{{v[0], v[1]}, {v[2], v[3]}};
    }
    return out;
}

ui::Image load_shot(const std::filesystem::path& path) {
    auto img = ui::Image::load(path.string());
    EXPECT_TRUE(img.ok()) << img.message();
    if (!img.ok()) return ui::Image();
    EXPECT_EQ(img->width(), 1280);
    EXPECT_EQ(img->height(), 800);
    return std::move(*img);
}

std::string cell_id(const char* prefix, uint64_t row, uint64_t col) { return prefix + std::to_string((row << 32) | col); }

// Runs the grid-preview program with `args` under a virtual X server (the
// live window needs a real display: xcb under xvfb, not offscreen). The
// free-display search starts at `display` (each live-window test has a
// number of its own: xvfb-run's search is racy when two start at once); a
// server that failed to start gets one more try; the program's output is
// kept in `dir` and shown on failure.
void run_preview(const std::string& args, const std::filesystem::path& dir, int display) {
    const std::filesystem::path log = dir / "grid-preview.log";
    const std::string cmd = "env -u QT_QPA_PLATFORM xvfb-run -a -n " + std::to_string(display) +
                            " -s '-screen 0 1600x1000x24' '" + std::string(GRID_PREVIEW_PROGRAM) + "'" + args + " > '" +
                            log.string() + "' 2>&1";
    int status = std::system(cmd.c_str());
    auto log_text = [&] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    if (status != 0 && log_text().find("Xvfb failed to start") != std::string::npos) status = std::system(cmd.c_str());
    ASSERT_EQ(status, 0) << cmd << "\n" << log_text();
}

// One run of the program for the five scenes (a virtual display costs a
// second or two to start).
TEST(GridPreview, ScenesUnderXvfb) {
    if (!have_xvfb_run()) GTEST_SKIP() << "xvfb-run is not installed";
    ui::ensure_platform();  // for reading the PNGs back
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantorix-grid-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string args;
    for (const char* scene : {"frame", "frozen", "vim", "grid-basic", "grid-basic-frozen", "grid-basic-frozen-rows",
                              "selection", "selection-move", "formula-edit", "editor", "editor-point"})
        args += std::string(" --scene ") + scene + " --out '" + (dir / (std::string(scene) + ".png")).string() + "'";
    run_preview(args, dir, 220);
    if (HasFatalFailure()) return;

    {
        SCOPED_TRACE("frame");
        const ui::Image img = load_shot(dir / "frame.png");
        auto b = read_bounds((dir / "frame.png.bounds").string());
        for (int c = 0; c < 16; ++c) EXPECT_TRUE(b.count("ecol-header-" + std::to_string(c))) << c;
        EXPECT_FALSE(b.count("ecol-header-16"));
        EXPECT_GT(b["ecol-header-15"].right(), 1280) << "P cut at the edge";
        EXPECT_EQ(img.pixel(220, 10), 0xedededffu) << "header_bg";
        EXPECT_EQ(img.pixel(127, 300), 0xd0d0d0ffu) << "the body's grid line";
        EXPECT_EQ(std::lround(b["dt-h-thumb"].width()), 359);
        EXPECT_EQ(b["dt-h-scrollbar"].width(), 1222);
        EXPECT_EQ(b["dt-v-thumb"].height(), 24);
        EXPECT_EQ(b["dt-v-scrollbar"].height(), 766);
    }
    {
        SCOPED_TRACE("frozen");
        const ui::Image img = load_shot(dir / "frozen.png");
        auto b = read_bounds((dir / "frozen.png.bounds").string());
        for (int x : {128, 129})
            for (int y : {10, 30, 300}) EXPECT_EQ(img.pixel(x, y), 0xc8c8c8ffu) << x << "," << y;
        const int under = static_cast<int>(b["efr1"].bottom());
        for (int y : {under, under + 1}) EXPECT_EQ(img.pixel(600, y), 0xc8c8c8ffu) << "under the band at " << y;
    }
    {
        SCOPED_TRACE("vim");
        const ui::Image img = load_shot(dir / "vim.png");
        auto b = read_bounds((dir / "vim.png.bounds").string());
        const ui::Bounds bar = b["vim-command-line"];
        EXPECT_EQ(bar, (ui::Bounds{{0, 780}, {1280, 20}}));
        EXPECT_TRUE(b["dt-h-scrollbar"].contains({600, 795})) << "over the horizontal scrollbar";
        EXPECT_EQ(img.pixel(600, 795), 0xf1f1f1ffu) << "bg_panel";
        // The caret: 6 × 13 px of the accent at 0.7 alpha.
        auto caret = [&](int x, int y) { return img.pixel_rgba(x, y).b > 0.7f && img.pixel_rgba(x, y).r < 0.5f; };
        int w = 0, h = 0, column = -1;
        for (int x = 0; x < 60; ++x)
            if (caret(x, 790)) {
                ++w;
                column = x;
            }
        for (int y = 780; y < 800 && column >= 0; ++y) h += caret(column, y);
        EXPECT_EQ(w, 6);
        EXPECT_EQ(h, 13);
    }
    {
        SCOPED_TRACE("grid-basic");
        const ui::Image img = load_shot(dir / "grid-basic.png");
        auto b = read_bounds((dir / "grid-basic.png.bounds").string());
        // C3's error corner mark.
        const ui::Bounds c3 = b[cell_id("e", 2, 2)];
        EXPECT_EQ(img.pixel(int(c3.left()) + 2, int(c3.top()) + 1), 0xc00000ffu);
        // A5 runs over B5: no grid line on the B5 edge inside row 5; rows 4
        // and 6 have theirs; the D5|E5 line is there.
        const ui::Bounds b5 = b[cell_id("e", 4, 1)], e5 = b[cell_id("e", 4, 4)];
        const int edge = int(b5.left()) - 1;
        for (int y = int(b5.top()) + 1; y < int(b5.bottom()) - 1; ++y) EXPECT_NE(img.pixel(edge, y), 0xd0d0d0ffu) << y;
        EXPECT_EQ(img.pixel(edge, int(b5.top()) - 10), 0xd0d0d0ffu);
        EXPECT_EQ(img.pixel(edge, int(b5.bottom()) + 10), 0xd0d0d0ffu);
        EXPECT_EQ(img.pixel(int(e5.left()) - 1, int(e5.top()) + 10), 0xd0d0d0ffu);
        // D4's 2 px bottom border.
        const ui::Bounds d4 = b[cell_id("e", 3, 3)];
        for (int dy = 1; dy <= 2; ++dy) EXPECT_EQ(img.pixel(int(d4.left()) + 40, int(d4.bottom()) - dy), 0x000000ffu);
        // D2's underline in the link colour.
        const ui::Bounds d2 = b[cell_id("e-text", 1, 3)];
        int longest = 0;
        for (int y = int(d2.top()); y < int(d2.bottom()); ++y)
            for (int x = int(d2.left()), run = 0; x < int(d2.right()); ++x) {
                run = img.pixel(x, y) == 0x1f6db5ffu ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        EXPECT_GE(longest, 20);
        // F3's outline: hsla(0.6, 0.65, 0.5, 0.85) over the white cell.
        const ui::Bounds f3 = b[cell_id("e", 2, 5)];
        const ui::Rgba want = ui::hsla(0.6f, 0.65f, 0.5f, 0.85f).to_rgba();
        for (const ui::Point p : {ui::Point{f3.right() - 1, f3.top() + 10}, ui::Point{f3.left() + 40, f3.bottom() - 1}}) {
            const ui::Rgba got = img.pixel_rgba(int(p.x), int(p.y));
            EXPECT_NEAR(got.b, want.b * 0.85f + 0.15f, 0.03f) << p.x << "," << p.y;
            EXPECT_NEAR(got.r, want.r * 0.85f + 0.15f, 0.03f) << p.x << "," << p.y;
        }
    }
    {
        // A5's long text stays in the frozen pane: nothing of it paints
        // right of the 2 px divider.
        SCOPED_TRACE("grid-basic-frozen");
        const ui::Image img = load_shot(dir / "grid-basic-frozen.png");
        auto b = read_bounds((dir / "grid-basic-frozen.png.bounds").string());
        const ui::Bounds b5 = b[cell_id("e", 4, 1)];
        ASSERT_GT(b5.width(), 0);
        for (int x = int(b5.left()); x < int(b5.left()) + 60; ++x)
            for (int y = int(b5.top()) + 2; y < int(b5.bottom()) - 2; ++y)
                ASSERT_EQ(img.pixel(x, y), 0xffffffffu) << x << "," << y;
        EXPECT_EQ(img.pixel(int(b5.left()) - 1, int(b5.top()) + 10), 0xc8c8c8ffu) << "the divider";
    }
    {
        // The band's cells: A1 and B1 carry their funnels; with five frozen
        // rows and no frozen column A5's text runs over B5:D5, cut at E5.
        SCOPED_TRACE("grid-basic-frozen-rows");
        auto frozen = read_bounds((dir / "grid-basic-frozen.png.bounds").string());
        EXPECT_TRUE(frozen.count("funnel-efc0"));
        EXPECT_TRUE(frozen.count("funnel-efs1"));
        EXPECT_TRUE(frozen.count(cell_id("efc", 0, 0)));
        auto b = read_bounds((dir / "grid-basic-frozen-rows.png.bounds").string());
        const ui::Bounds a5 = b[cell_id("efs", 4, 0)], e5 = b[cell_id("efs", 4, 4)];
        const ui::Bounds text = b[cell_id("efs-text", 4, 0)];
        EXPECT_EQ(text.left(), a5.left());
        EXPECT_EQ(text.right(), e5.left());
    }
    {
        SCOPED_TRACE("selection");
        const ui::Image img = load_shot(dir / "selection.png");
        auto b = read_bounds((dir / "selection.png.bounds").string());
        const ui::Bounds b10 = b[cell_id("e", 9, 1)], d12 = b[cell_id("e", 11, 3)];
        const ui::Bounds sel = b["selection"];
        EXPECT_EQ(sel.left(), b10.left());
        EXPECT_EQ(sel.top(), b10.top());
        EXPECT_EQ(sel.right(), d12.right());
        EXPECT_EQ(sel.bottom(), d12.bottom());
        for (const ui::Point p : {ui::Point{sel.left() + 30, sel.top()}, ui::Point{sel.left(), sel.top() + 30},
                                  ui::Point{sel.right() - 1, sel.top() + 30}, ui::Point{sel.left() + 30, sel.bottom() - 1}})
            EXPECT_EQ(img.pixel(int(p.x), int(p.y)), 0x1f6db5ffu) << p.x << "," << p.y;
        EXPECT_NE(img.pixel(int(sel.left()) + 30, int(sel.top()) + 1), 0x1f6db5ffu) << "1 px";
        const ui::Bounds fill = b["fill-handle"];
        EXPECT_EQ(fill, (ui::Bounds{{sel.right() - 3, sel.bottom() - 3}, {7, 7}}));
        EXPECT_EQ(img.pixel(int(fill.left()) + 3, int(fill.top()) + 3), 0x1f6db5ffu);
        // Moving: dashed 2 px, 8 on and 5 off.
        const ui::Image moving = load_shot(dir / "selection-move.png");
        const int y = int(sel.top()) + 1, x0 = int(sel.left()) + 1;
        for (int x = x0; x < x0 + 8; ++x) EXPECT_EQ(moving.pixel(x, y), 0x1f6db5ffu) << x - x0;
        for (int x = x0 + 8; x < x0 + 13; ++x) EXPECT_NE(moving.pixel(x, y), 0x1f6db5ffu) << x - x0;
        EXPECT_EQ(moving.pixel(x0 + 13, y), 0x1f6db5ffu);
    }
    {
        SCOPED_TRACE("formula-edit");
        const ui::Image img = load_shot(dir / "formula-edit.png");
        auto b = read_bounds((dir / "formula-edit.png.bounds").string());
        const ui::Bounds b2 = b[cell_id("e", 1, 1)], b4 = b[cell_id("e", 3, 1)], c5 = b[cell_id("e", 4, 2)];
        const ui::Bounds ref = b["formula-ref0"];
        EXPECT_EQ(ref, (ui::Bounds{b2.origin, {b2.width(), b4.bottom() - b2.top()}}));
        EXPECT_EQ(b["edit-cell-outline"], c5);
        EXPECT_EQ(b["ac"].top(), c5.bottom());
        EXPECT_EQ(b["ac"].left(), c5.left());
        ASSERT_TRUE(b.count("ac-item-0"));
        // The 1.5 px reference outline: its first pixel column is the
        // palette's first colour, partly covered.
        const ui::Rgba edge = img.pixel_rgba(int(ref.left()), int(ref.top()) + 30);
        EXPECT_LT(edge.r, 0.6f);
        EXPECT_GT(edge.b, 0.6f);
        // The edited cell's 2 px outline in cursor_border.
        const ui::Rgba cell_edge = img.pixel_rgba(int(c5.left()) + 1, int(c5.top()) + 10);
        EXPECT_LT(cell_edge.r + cell_edge.g + cell_edge.b, 2.5f);
    }
    {
        SCOPED_TRACE("editor");
        const ui::Image img = load_shot(dir / "editor.png");
        const ui::Image plain = load_shot(dir / "grid-basic.png");
        auto b = read_bounds((dir / "editor.png.bounds").string());
        ASSERT_TRUE(b.count("edit-line"));
        ASSERT_TRUE(b.count("edit-selection"));
        const ui::Bounds line = b["edit-line"], b1 = b[cell_id("e", 0, 1)];
        EXPECT_TRUE(b1.contains({line.left() + 1, line.top() + 1}));
        auto bluish = [](ui::Rgba p) { return p.b > p.r + 0.1f; };
        auto dark = [](ui::Rgba p) { return p.r + p.g + p.b < 1.2f; };
        const int top = static_cast<int>(line.top()) + 1;
        // "mount" has selection_bg behind it, "A" does not.
        EXPECT_TRUE(bluish(img.pixel_rgba(int(line.right()) - 4, top)));
        EXPECT_FALSE(bluish(img.pixel_rgba(int(line.left()) + 1, top)));
        // The caret at the end of the text, over the line's height.
        int caret = -1;
        for (int x = int(line.right()) - 4; x <= int(line.right()) + 4 && caret < 0; ++x)
            if (dark(img.pixel_rgba(x, top))) caret = x;
        ASSERT_GE(caret, 0) << "no caret near x " << line.right();
        EXPECT_TRUE(dark(img.pixel_rgba(caret, int(line.bottom()) - 2)));
        // The "A" is drawn where the unedited cell draws it: same x, same
        // baseline.
        int same = 0, glyph = 0;
        for (int y = int(b1.top()) + 1; y < int(b1.bottom()) - 1; ++y)
            for (int x = int(line.left()); x < int(line.left()) + 6; ++x) {
                const bool e = dark(img.pixel_rgba(x, y)), p = dark(plain.pixel_rgba(x, y));
                glyph += e;
                same += e == p;
            }
        EXPECT_GT(glyph, 8) << "the A's strokes";
        EXPECT_EQ(same, 6 * (int(b1.bottom()) - 2 - int(b1.top())));
    }
    {
        SCOPED_TRACE("editor-point");
        const ui::Image img = load_shot(dir / "editor-point.png");
        auto b = read_bounds((dir / "editor-point.png.bounds").string());
        const ui::Bounds b2 = b[cell_id("e", 1, 1)], b4 = b[cell_id("e", 3, 1)];
        ASSERT_TRUE(b.count("point-range-outline"));
        EXPECT_EQ(b["point-range-outline"], (ui::Bounds{b2.origin, {b2.width(), b4.bottom() - b2.top()}}));
        // A dashed outline in the first reference colour: dashes and gaps
        // down its left edge.
        int dashes = 0, gaps = 0;
        for (int y = int(b2.top()) + 2; y < int(b4.bottom()) - 2; ++y) {
            const ui::Rgba p = img.pixel_rgba(int(b2.left()), y);
            if (p.b > 0.6f && p.r < 0.6f) ++dashes;
            else ++gaps;
        }
        EXPECT_GT(dashes, 10);
        EXPECT_GT(gaps, 4);
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace datatable

namespace datatable {
namespace {

// "id<TAB>text" lines.
std::map<std::string, std::string> read_texts(const std::string& path) {
    std::map<std::string, std::string> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line))
        if (const auto tab = line.find('\t'); tab != std::string::npos) out[line.substr(0, tab)] = line.substr(tab + 1);
    return out;
}

// The 100,000-row table of eight mixed columns frozen at two rows, with
// filter buttons on its header row, after the jump to row 50,000.
TEST(GridPreview, DataViewSceneUnderXvfb) {
    if (!have_xvfb_run()) GTEST_SKIP() << "xvfb-run is not installed";
    ui::ensure_platform();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantorix-grid-dataview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path shot = dir / "dataview.png";
    run_preview(" --scene dataview --out '" + shot.string() + "'", dir, 240);
    if (HasFatalFailure()) return;
    const ui::Image img = load_shot(shot);
    auto b = read_bounds(shot.string() + ".bounds");
    auto texts = read_texts(shot.string() + ".texts");
    // Row 0 shows the column names, frozen row 1 record 1.
    EXPECT_EQ(texts[cell_id("fps-text", 0, 0)], "id");
    EXPECT_EQ(texts[cell_id("fps-text", 0, 5)], "trend");
    EXPECT_EQ(texts[cell_id("fps-text", 1, 0)], "1") << "frozen row 1 keeps its record after the jump";
    EXPECT_EQ(texts["rn50000"], "50001");
    EXPECT_EQ(texts[cell_id("c-text", 50'000, 0)], "50000");
    // The header row's funnels.
    for (int c = 0; c < 8; ++c) EXPECT_TRUE(b.count("funnel" + std::to_string(c))) << c;
    // Odd display rows are striped where no cell paints (right of the data;
    // the last row in view lies under the horizontal scrollbar).
    for (const char* id : {"rn49996", "rn49997", "rn49998", "rn49999"}) {
        ASSERT_TRUE(b.count(id)) << id;
        const uint64_t d = std::stoull(std::string(id).substr(2));
        const ui::Bounds h = b[id];
        EXPECT_EQ(img.pixel(1200, static_cast<int>(h.top() + h.height() / 2)), d % 2 ? 0xf3f3f3ffu : 0xffffffffu) << id;
    }
    // Four consecutive rows of the trend column show the four kinds, each
    // with accent pixels in its box.
    for (uint64_t row = 49'997; row <= 50'000; ++row) {
        const std::string id = cell_id("c-text", row, 5);
        ASSERT_TRUE(b.count(id)) << row;
        const ui::Bounds box = b[id];
        int accent = 0;
        for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y)
            for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x) {
                const ui::Rgba p = img.pixel_rgba(x, y);
                if (p.b > 0.5f && p.r < 0.4f) ++accent;
            }
        EXPECT_GT(accent, 3) << "row " << row;
    }
    std::filesystem::remove_all(dir);
}


// A1:A2 = 2024-01-31, 2024-02-29 filled down to A6 by the handle, and a
// selected plot card on D3 with its export menu open.
TEST(GridPreview, PlotsFillSceneUnderXvfb) {
    if (!have_xvfb_run()) GTEST_SKIP() << "xvfb-run is not installed";
    ui::ensure_platform();
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("vantorix-grid-plots-fill-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::filesystem::path shot = dir / "plots-fill.png";
    run_preview(" --scene plots-fill --out '" + shot.string() + "'", dir, 350);
    if (HasFatalFailure()) return;
    const ui::Image img = load_shot(shot);
    auto b = read_bounds(shot.string() + ".bounds");
    auto texts = read_texts(shot.string() + ".texts");

    // The month ends continue from the two typed dates.
    const char* dates[] = {"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31", "2024-06-30"};
    for (uint64_t r = 0; r < 6; ++r) EXPECT_EQ(texts[cell_id("e-text", r, 0)], dates[r]) << "A" << r + 1;
    EXPECT_EQ(texts[cell_id("e-text", 6, 0)], "") << "the series stops at the release row";

    // The card over D3, its eight handles painted in the accent on its
    // edges and corners.
    ASSERT_TRUE(b.count("plot-1-0"));
    const ui::Bounds card = b["plot-1-0"];
    const ui::Bounds d3 = b[cell_id("e", 2, 3)];
    EXPECT_EQ(card.left(), d3.left());
    EXPECT_TRUE(card.top() >= d3.top() && card.top() < d3.bottom()) << card.top() << " in row 3";
    // The corners' handles are centred within 3 px of the card's corners.
    const ui::Point corners[] = {{card.left(), card.top()}, {card.right(), card.top()},
                                 {card.left(), card.bottom()}, {card.right(), card.bottom()}};
    const std::array<std::string, 8> ids = render::plot_handle_ids(1);
    for (size_t i = 0; i < ids.size(); ++i) {
        ASSERT_TRUE(b.count(ids[i])) << ids[i];
        const ui::Point c = b[ids[i]].center();
        EXPECT_EQ(img.pixel(static_cast<int>(c.x), static_cast<int>(c.y)), 0x1f6db5ffu) << ids[i];
        if (i < 4) {
            EXPECT_NEAR(c.x, corners[i].x, 3) << ids[i];
            EXPECT_NEAR(c.y, corners[i].y, 3) << ids[i];
        }
    }

    // The export menu is open inside the card with its two rows.
    ASSERT_TRUE(b.count(render::plot_export_menu_id(1)));
    const ui::Bounds menu = b[render::plot_export_menu_id(1)];
    EXPECT_TRUE(card.contains(menu.origin));
    for (std::string_view label : render::kPlotExportLabels) {
        const std::string id = render::plot_export_item_id(1, label);
        ASSERT_TRUE(b.count(id)) << id;
        EXPECT_EQ(texts[id], label);
        EXPECT_TRUE(menu.contains({b[id].left() + 1, b[id].top() + 1})) << id;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace datatable
