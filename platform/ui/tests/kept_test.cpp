// Kept subtrees: rows drawn from their kept layout and recorded paint show
// the same pixels, element records, hitboxes and hit targets as rows built
// afresh, after scrolling (moved), resizing, a theme change and another
// scale; a changed key lays the row out again, and a row with state styles
// is drawn afresh every frame.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/kept.h"
#include "platform/ui/row_list.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

// What a frame shows and answers, to compare frames drawn both ways.
struct FrameShot {
    // Stored row by row from the top, so pixel (x, y) sits at y * width + x. Two shots compare
    // point for point only when taken at the same window size and scale.
    std::vector<uint32_t> pixels;
    std::map<std::string, std::pair<Bounds, Bounds>> records;  // bounds, clip
    std::map<std::string, bool> hovered;
    std::vector<std::tuple<Bounds, bool, bool>> hitboxes;  // bounds, cursor, occludes
    std::vector<std::vector<size_t>> hits;
    Cursor cursor = Cursor::Default;
};

class KeptSubtreeTest : public ::testing::Test {
public:
    // Declaration order matters here: app is built from dispatcher, and win, made with app, is
    // declared later, so it is destroyed before both.
    std::shared_ptr<TestDispatcher> dispatcher = std::make_shared<TestDispatcher>();
    App app{dispatcher};
    std::unique_ptr<TestWindow> win;
    RowListState state{200, 24};
    // Filled on demand as rows come into view, one slot per row index. The slots belong to the
    // fixture and not to the window, so they outlive a call of open() that replaces the window.
    std::map<size_t, std::shared_ptr<KeptSubtree>> slots;
    std::map<size_t, std::string> texts;
    bool keep = true;
    bool dark = false;
    std::vector<size_t> clicked;
    // Counts calls of build_row, whether made directly or through kept(), so a test can tell a
    // replayed row from a rebuilt one.
    int built = 0;

    // The dark theme mirrors lightness: 0.9 becomes 0.1 and 0.15 becomes 0.85, so text stays
    // readable and nearly every colour of a row changes at once.
    Hsla tone(float light) const { return Hsla{0.6f, 0.3f, dark ? 1 - light : light, 1}; }

    // Whatever this reads that can change between frames, which is the index, the text and the
    // theme, must also go into key(). Otherwise a kept row would go on showing its old look.
    AnyElement build_row(size_t i) {
        ++built;
        const std::string text = texts.count(i) ? texts[i] : "row " + std::to_string(i) + " holds a text clipped by its cell";
        Div row = div();
        row.id(ElementId("row-", i))
            .flex()
            .flex_row()
            .w_full()
            .h(px(24))
            .bg(tone(i % 2 ? 0.97f : 0.9f))
            .border_b(1)
            .border_color(tone(0.7f))
            .text_color(tone(0.15f))
            .text_size(px(13))
            .child(div()
                       .id(ElementId("cell-", i))
                       .w(px(120))
                       .h_full()
                       .overflow_hidden()
                       .whitespace_nowrap()
                       .padding_x(px(3))
                       .child(Text(text).id(ElementId("text-", i))))
            .child(div()
                       .id(ElementId("button-", i))
                       .w(px(50))
                       .h_full()
                       .rounded(4)
                       .bg(tone(0.6f))
                       .cursor_pointer()
                       .on_mouse_down(MouseButton::Left,
                                      [this, i](const MouseDownEvent&, Window&, App&) { clicked.push_back(i); })
                       .child(div().id(ElementId("covered-", i)).w(px(20)).h_full().occlude()))
            .child(canvas([c = tone(0.3f)](const Bounds& b, Painter& p) {
                       // The line is placed from the bounds passed in at paint time, so its
                       // position shows whether recorded paint moved along with the row. The
                       // colour is captured by value because the callback runs after build_row has
                       // returned.
                       Path path;
                       path.move_to({b.left() + 2, b.top() + 3}).line_to({b.right() - 2, b.bottom() - 3});
                       p.stroke_path(path, 1.5f, c, BorderStyle::Solid);
                   }).w(px(30)).h_full())
            .child(div().flex_1().text_right().truncate().child("a second text, right-aligned and elided"));
        return row.into_any();
    }

    // Row 5 has the key "5 light " at first and "5 dark another text" once the theme and its text
    // have changed. Width and scale are left out, so kept rows must notice those by themselves.
    std::string key(size_t i) const {
        return std::to_string(i) + (dark ? " dark " : " light ") + (texts.count(i) ? texts.at(i) : "");
    }

    // Replaces the window but leaves scroll state, slots and texts alone. Calling it again with
    // another scale therefore puts layouts kept at the old scale in front of a new window.
    void open(Size size, float scale) {
        win = std::make_unique<TestWindow>(app, size, scale);
        win->set_root([this](Window&, App&) {
            RowList l = row_list(state, [this](size_t i, Window&, App&) {
                // Read on each call, so flipping keep between two draws switches the same window
                // between both ways of drawing, without touching the slots.
                if (!keep) return build_row(i);
                return kept(slots[i], key(i), [&] { return build_row(i); });
            });
            l.id("rows").flex_1();
            return div()
                .size_full()
                .flex_col()
                .bg(tone(1))
                .child(div().h(px(30)).flex_shrink_0())
                .child(std::move(l))
                .into_any();
        });
        win->draw();
    }

    FrameShot shot() {
        win->refresh();
        win->draw();
        FrameShot s;
        const Image& img = win->image();
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) s.pixels.push_back(img.pixel(x, y));
        for (const auto& [id, r] : win->frame().ids) {
            s.records[id] = {r.bounds, r.clip};
            s.hovered[id] = r.hovered;
        }
        for (const auto& h : win->frame().hitboxes)
            s.hitboxes.emplace_back(h.bounds, h.cursor.has_value(), h.occludes);
        // The grid starts just below the 30 high strip over the list. Steps of 9 probe each fully
        // visible 24 high row at least twice. Across, x = 120 falls on the covered part of the
        // button and x = 143 on its free part.
        for (float y = 31; y < win->viewport_size().height; y += 9)
            for (float x = 5; x < win->viewport_size().width; x += 23) s.hits.push_back(win->hit_test({x, y}));
        s.cursor = win->cursor();
        return s;
    }

    // Draws kept rows (twice, so that the second frame replays), then the
    // same frame built afresh, and compares them.
    void expect_same(const std::string& step) {
        keep = true;
        (void)shot();
        // Taken after the first shot, which may have to lay rows out again because of the step
        // just applied. Only replays in the second shot then count.
        const uint64_t before = kept_frames();
        const FrameShot kept_shot = shot();
        // Without this check the comparison could pass with every row built afresh, proving
        // nothing about kept ones.
        EXPECT_GT(kept_frames(), before) << step << ": no row was drawn from what it kept";
        keep = false;
        const FrameShot fresh = shot();
        keep = true;
        // Compared inside EXPECT_TRUE so that a failure reports the step and not the contents of
        // two large vectors.
        EXPECT_TRUE(kept_shot.pixels == fresh.pixels) << step << ": pixels differ";
        EXPECT_EQ(kept_shot.records, fresh.records) << step;
        EXPECT_EQ(kept_shot.hovered, fresh.hovered) << step;
        EXPECT_EQ(kept_shot.hitboxes, fresh.hitboxes) << step;
        EXPECT_EQ(kept_shot.hits, fresh.hits) << step;
        EXPECT_EQ(kept_shot.cursor, fresh.cursor) << step;
    }

    // The sum can drop when a changed key puts a new object in a slot, as the old count goes with
    // it. Compare two sums only across frames in which no key changes.
    uint64_t kept_frames() const {
        uint64_t n = 0;
        for (const auto& [_, s] : slots) n += s->kept_frames();
        return n;
    }
};

TEST_F(KeptSubtreeTest, KeptRowsDrawAndAnswerAsFreshRowsAfterEachChange) {
    open({420, 300}, 1);
    win->simulate_mouse_move({150, 100});
    struct Step {
        const char* name;
        std::function<void(KeptSubtreeTest&)> apply;
    };
    // The steps build on each other, so their order matters. At offset 59.5 the first visible row
    // is 2, cut by 11.5, which leaves row 5 in view when its text changes. The window at twice the
    // scale still has the dark theme and that new text.
    const std::vector<Step> steps = {
        {"nothing changes", [](KeptSubtreeTest&) {}},
        {"scrolled by whole rows", [](KeptSubtreeTest& f) { f.state.scroll_to_offset(48); }},
        {"scrolled by part of a row", [](KeptSubtreeTest& f) { f.state.scroll_to_offset(59.5); }},
        {"the pointer over a row's button", [](KeptSubtreeTest& f) { f.win->simulate_mouse_move({150, 80}); }},
        {"the pointer over the button's covered part",
         [](KeptSubtreeTest& f) { f.win->simulate_mouse_move({130, 80}); }},
        {"the window made narrower", [](KeptSubtreeTest& f) { f.win->resize({260, 300}); }},
        {"the window made taller", [](KeptSubtreeTest& f) { f.win->resize({260, 420}); }},
        {"a dark theme", [](KeptSubtreeTest& f) { f.dark = true; }},
        {"a row's text changed", [](KeptSubtreeTest& f) { f.texts[5] = "another text"; }},
        {"the window at twice the scale", [](KeptSubtreeTest& f) { f.open({260, 300}, 2); }},
        {"scrolled again at that scale", [](KeptSubtreeTest& f) { f.state.scroll_to_offset(100); }},
    };
    for (const Step& s : steps) {
        s.apply(*this);
        expect_same(s.name);
    }
}

TEST_F(KeptSubtreeTest, ClicksReachTheRowAtItsNewPlace) {
    open({420, 300}, 1);
    win->draw();
    // Offset 82 lies 10 into row 3, which starts at 72, so only the lower 14 of that row stay
    // visible.
    state.scroll_to_offset(24 * 3 + 10);
    win->refresh();
    win->draw();
    ASSERT_GT(kept_frames(), 0u);
    // The button of the row now at the top of the list, and of one below.
    for (size_t row : {3u, 6u}) {
        const auto b = win->bounds("button-" + std::to_string(row));
        ASSERT_TRUE(b) << row;
        // Aims near the lower right corner: the upper part of row 3 is scrolled away, and the left
        // 20 of the button is covered by an occluding child.
        win->simulate_click({b->right() - 5, b->bottom() - 2});
    }
    EXPECT_EQ(clicked, (std::vector<size_t>{3, 6}));
    EXPECT_EQ(win->cursor(), Cursor::PointingHand);
}

TEST_F(KeptSubtreeTest, AChangedKeyOrSizeLaysTheRowOutAgain) {
    open({420, 300}, 1);
    win->refresh();
    win->draw();
    // Holding a second reference keeps the old object alive, so the new one cannot reuse its
    // address and the later pointer comparison is sound.
    const std::shared_ptr<KeptSubtree> first = slots[2];
    ASSERT_TRUE(first);
    // One fresh frame comes from the draw in open(), one kept frame from the draw after refresh().
    EXPECT_EQ(first->fresh_frames(), 1u);
    EXPECT_EQ(first->kept_frames(), 1u);
    texts[2] = "a much longer text than the row held before it changed";
    const int before = built;
    win->refresh();
    win->draw();
    EXPECT_EQ(built, before + 1) << "only the changed row is built";
    EXPECT_NE(slots[2], first);
    EXPECT_EQ(win->text("text-2"), texts[2]);
    EXPECT_EQ(slots[3]->fresh_frames(), 1u);
    win->resize({300, 300});
    win->draw();
    // The key of row 3 is the same as before, so the new width alone has to cause this second
    // layout.
    EXPECT_EQ(slots[3]->fresh_frames(), 2u) << "another width: laid out again";
    EXPECT_EQ(win->bounds("row-3")->width(), 300);
}

TEST_F(KeptSubtreeTest, OutsideAListTheParentsLayoutStillSizesTheSubtree) {
    win = std::make_unique<TestWindow>(app, Size{200, 100});
    std::shared_ptr<KeptSubtree> slot;
    bool use_kept = true;
    // Used both directly and as the builder for kept(), so both ways of drawing start from the
    // same element.
    auto content = [] {
        return div().id("grow").flex_1().h(px(30)).bg(Hsla{0.3f, 0.5f, 0.5f, 1}).child("grows").into_any();
    };
    win->set_root([&](Window&, App&) {
        return div()
            .size_full()
            .flex_row()
            .child(div().w(px(40)).h(px(30)))
            .child(use_kept ? kept(slot, "grow", content) : content())
            .into_any();
    });
    win->draw();
    win->refresh();
    win->draw();
    ASSERT_EQ(slot->kept_frames(), 1u);
    for (float width : {320.0f, 120.0f}) {
        win->resize({width, 100});
        // The previous pass left this false, so it must be set again before the first draw at the
        // new width.
        use_kept = true;
        win->draw();
        win->refresh();
        // Copies one line of pixels, halfway down the 30 high content, because the image is only
        // held by reference and the window draws again before the comparison.
        const std::vector<uint32_t> kept_pixels = [&] {
            const Image& img = win->draw();
            std::vector<uint32_t> px;
            for (int x = 0; x < img.width(); ++x) px.push_back(img.pixel(x, 15));
            return px;
        }();
        const auto kept_bounds = win->bounds("grow");
        use_kept = false;
        win->refresh();
        const Image& fresh = win->draw();
        EXPECT_EQ(kept_bounds, win->bounds("grow")) << width;
        // The fixed neighbour takes 40 and flex_1 the rest: 280 at width 320, and 80 at width 120.
        EXPECT_EQ(kept_bounds->width(), width - 40) << width;
        for (int x = 0; x < fresh.width(); ++x) EXPECT_EQ(kept_pixels[static_cast<size_t>(x)], fresh.pixel(x, 15)) << x;
    }
}

TEST_F(KeptSubtreeTest, ARowWithStateStylesIsDrawnAfreshEachFrame) {
    win = std::make_unique<TestWindow>(app, Size{200, 100});
    std::shared_ptr<KeptSubtree> slot;
    win->set_root([&](Window&, App&) {
        return div()
            .size_full()
            .child(kept(slot, "one",
                        [] {
                            return div()
                                .id("hoverable")
                                .h(px(40))
                                .bg(Hsla{0, 0, 1, 1})
                                .hover([](StyleRefiner& r) { r.bg(Hsla{0, 1, 0.5f, 1}); })
                                .into_any();
                        }))
            .into_any();
    });
    win->draw();
    win->simulate_mouse_move({50, 20});
    win->refresh();
    // At y = 20 the pointer is inside the 40 high element, and at y = 80 below it. The same pixel
    // is read both times, so only the hover style can change it, from red to white.
    const uint32_t hovered = win->draw().pixel(50, 20);
    win->simulate_mouse_move({50, 80});
    win->refresh();
    const uint32_t left = win->draw().pixel(50, 20);
    EXPECT_NE(hovered, left) << "the hover style follows the pointer";
    EXPECT_TRUE(slot->drawn_afresh());
    // Zero even though the key "one" stays the same over three draws: a matching key is not enough
    // to replay an element with a hover style.
    EXPECT_EQ(slot->kept_frames(), 0u);
}

}  // namespace
}  // namespace ui
