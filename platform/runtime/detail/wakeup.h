// A suspended coroutine's completion handler, stored type-erased so that
// channels and tokens can keep lists of waiters. Calling it posts the resume
// to the coroutine's own executor; dropping it uncalled abandons the waiter.
// Never call or drop one while holding the lock that guarded it: resuming or
// destroying a coroutine may re-enter the same object.
#pragma once

#include "platform/runtime/asio.h"

#include <memory>

namespace platform::runtime::detail {

using Wakeup = std::function<void()>;

template <class Handler>
Wakeup make_wakeup(Handler&& handler) {
    auto ex = asio::get_associated_executor(handler);
    auto held = std::make_shared<std::decay_t<Handler>>(std::forward<Handler>(handler));
    return [ex, held]() mutable {
        asio::post(ex, [held]() mutable { (*held)(); });
    };
}

// Suspends the calling coroutine; `arm` receives its Wakeup and either stores
// it for later or calls it at once.
//
// `arm` is taken by lvalue reference on purpose: g++ 12 destroys a lambda
// (or any aggregate) temporary inside a co_await expression twice, so every
// callable handed to a co_await must be a named variable.
template <class Arm>
asio::awaitable<void> suspend(Arm& arm) {
    auto initiation = [&arm](auto handler) { arm(make_wakeup(std::move(handler))); };
    co_await asio::async_initiate<decltype(asio::use_awaitable), void()>(initiation, asio::use_awaitable);
}

}  // namespace platform::runtime::detail
