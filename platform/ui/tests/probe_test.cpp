// The probe's record of a frame: its header, one line per element id in id
// order, and texts cut at a character boundary with line feeds escaped.
#include <gtest/gtest.h>

#include <string>

#include "platform/ui/element.h"
#include "platform/ui/probe.h"
#include "platform/ui/window.h"

namespace ui {
namespace {

TEST(Probe, RecordsEveryElementIdOfTheFrame) {
    ensure_platform();
    App app(std::make_shared<TestDispatcher>());
    TestWindow win(app, {2000, 100});
    // 79 bytes of "a", then "é" (two bytes) straddling the 80-byte cut.
    const std::string long_text = std::string(79, 'a') + "\xc3\xa9" + "tail";
    win.set_root([&](Window&, App&) {
        return div()
            .id("root")
            .size_full()
            .flex_col()
            .child(div().id("b-second").h(px(20)).child("two\nlines"))
            .child(div().id("a-first").w(px(50)).h(px(10)))
            .child(div().id("c-long").h(px(20)).child(long_text))
            .into_any();
    });
    win.draw();
    const std::string record = probe_record(7, 1234, win);
    const std::string want = "frame 7 ms 1234\n"
                             "a-first 0 20 50 10 \n"
                             "b-second 0 0 2000 20 two\\nlines\n"
                             "c-long 0 30 2000 20 " + std::string(79, 'a') + "\n"
                             "root 0 0 2000 100 two\\nlines" + std::string(71, 'a') + "\n"
                             "frame-end 7\n";
    EXPECT_EQ(record, want);
}

}  // namespace
}  // namespace ui
