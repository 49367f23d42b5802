/*
 * Keeps a one-way cancelled flag and a map of callbacks by id in a shared state under one mutex.
 * cancel() sets the flag and takes the whole map under the lock, then runs the callbacks unlocked.
 * Plain callbacks enter through on_cancel(); coroutines call reserve() before suspending and arm()
 * once their wake-up exists, and a slot missing by then means waking at once.
 */
#include "platform/runtime/cancel_token.h"

namespace platform::runtime {

// The source is left with id 0, which its destructor skips, so the slot is erased once.
CancelToken::Subscription::Subscription(Subscription&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancelToken::Subscription& CancelToken::Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        Subscription dropped(std::move(*this));
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancelToken::Subscription::~Subscription() {
    if (id_ == 0) return;
    auto state = state_.lock();
    if (!state) return;
    // Released after the lock: it may own a waiting coroutine's handler.
    std::function<void()> dropped;
    std::lock_guard lock(state->mutex);
    auto it = state->callbacks.find(id_);
    // cancel() has already taken the entry; its callback may still be running, and this does not
    // wait for it.
    if (it == state->callbacks.end()) return;
    dropped = std::move(it->second);
    state->callbacks.erase(it);
}

CancelToken::CancelToken() : state_(std::make_shared<State>()) {}

void CancelToken::cancel() const {
    std::map<uint64_t, std::function<void()>> run;
    {
        std::lock_guard lock(state_->mutex);
        // Set under the mutex, so a registration is either in the map before the swap or sees the
        // flag. A repeated cancel returns here, perhaps before the first has run its callbacks.
        if (state_->cancelled.exchange(true)) return;
        run.swap(state_->callbacks);
    }
    for (auto& [id, fn] : run)
        if (fn) fn();  // a reserved slot not armed yet is empty
}

bool CancelToken::is_cancelled() const { return state_->cancelled.load(std::memory_order_acquire); }

CancelToken::Subscription CancelToken::on_cancel(std::function<void()> fn) const {
    {
        std::lock_guard lock(state_->mutex);
        if (!state_->cancelled.load()) {
            uint64_t id = state_->next_id++;
            state_->callbacks.emplace(id, std::move(fn));
            return Subscription(state_, id);
        }
    }
    fn();
    return {};
}

CancelToken::Subscription CancelToken::reserve() const {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled.load()) return {};
    uint64_t id = state_->next_id++;
    state_->callbacks.emplace(id, nullptr);
    return Subscription(state_, id);
}

void CancelToken::arm(std::weak_ptr<State> weak, uint64_t id, std::function<void()> fn) {
    // A dead state, a zero id and an erased slot all fall through to fn(), by which time the lock
    // is released.
    if (auto state = weak.lock(); state && id != 0) {
        std::unique_lock lock(state->mutex);
        auto it = state->callbacks.find(id);
        if (it != state->callbacks.end()) {
            it->second = std::move(fn);
            return;
        }
    }
    // Cancelled between reserving and arming (the slot is gone): wake now.
    fn();
}

size_t CancelToken::waiter_count() const {
    std::lock_guard lock(state_->mutex);
    return state_->callbacks.size();
}

Task<void> CancelToken::cancelled() const {
    if (is_cancelled()) co_return;
    // Lives in the coroutine frame, so the slot is also removed if the coroutine is destroyed
    // while suspended.
    Subscription sub = reserve();
    std::weak_ptr<State> state = sub.state_;
    uint64_t id = sub.id_;
    auto arm_slot = [state, id](detail::Wakeup wake) { arm(state, id, std::move(wake)); };
    co_await detail::suspend(arm_slot);
}

// Gives 0 for a and 1 for b; 0 if both were cancelled before the call.
Task<int> first_cancelled(const CancelToken& a, const CancelToken& b) {
    if (a.is_cancelled()) co_return 0;
    if (b.is_cancelled()) co_return 1;
    CancelToken::Subscription sa = a.reserve();
    CancelToken::Subscription sb = b.reserve();
    auto wa = sa.state_, wb = sb.state_;
    auto ia = sa.id_, ib = sb.id_;
    // Which token fired first; written before the wake-up is posted.
    auto first = std::make_shared<std::atomic<int>>(-1);
    auto arm_both = [wa, wb, ia, ib, first](detail::Wakeup wake) {
        // Copied out of the lambda first: after the first arm the coroutine
        // may resume elsewhere and destroy it.
        auto state_a = wa, state_b = wb;
        auto id_a = ia, id_b = ib;
        auto once = std::make_shared<std::pair<std::mutex, detail::Wakeup>>();
        once->second = std::move(wake);
        auto fire_for = [once, first](int which) {
            return [once, first, which] {
                detail::Wakeup w;
                {
                    std::lock_guard lock(once->first);
                    // The first callback takes the wake-up and leaves null, so the other neither
                    // overwrites the result nor wakes again. If a is cancelled just before its
                    // reserve(), arming runs fire_for(0) at once and b's callback later finds
                    // nothing.
                    w = std::exchange(once->second, nullptr);
                    if (w) first->store(which);
                }
                if (w) w();
            };
        };
        CancelToken::arm(std::move(state_a), id_a, fire_for(0));
        CancelToken::arm(std::move(state_b), id_b, fire_for(1));
    };
    co_await detail::suspend(arm_both);
    co_return first->load();
}

}  // namespace platform::runtime
