// The blinking caret shared by the text and code inputs: a tick belongs to
// the epoch it was scheduled in, and a restart or a focus change starts a new
// epoch, so older ticks do nothing.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/ui/app.h"

namespace widgets {

// The caret blinks on and off with this period while the input has focus;
// typing and moving the caret restart it shown.
inline constexpr ui::Duration kCaretBlinkInterval = std::chrono::milliseconds(530);

namespace detail {

// Schedules the next tick of `T`'s caret. The member pointers name the
// input's shown flag, its epoch counter and its focus flag.
template <class T>
void schedule_caret_blink(ui::Context<T>& cx, uint64_t epoch, bool T::*caret_on, uint64_t T::*blink_epoch,
                          bool T::*focused) {
    ui::WeakEntity<T> self = cx.weak_entity();
    ui::App* app = &cx.app();
    app->dispatcher().post_after(kCaretBlinkInterval, [self, app, epoch, caret_on, blink_epoch, focused] {
        self.update(*app, [=](T& input, ui::Context<T>& cx) {
            if (input.*blink_epoch != epoch || !(input.*focused)) return;
            input.*caret_on = !(input.*caret_on);
            schedule_caret_blink(cx, epoch, caret_on, blink_epoch, focused);
            cx.notify();
        });
    });
}

}  // namespace detail
}  // namespace widgets
