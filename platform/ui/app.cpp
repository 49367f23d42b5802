// Effect delivery, subscriptions and entity release.
#include "platform/ui/app.h"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/ui/action.h"
#include "platform/ui/text.h"

namespace ui {
namespace detail {

namespace {

void prune(HandlerList& list) {
    // A dropped subscription only marks its handler dead. The entry leaves the list here, when the
    // next handler is added to that same list.
    list.erase(std::remove_if(list.begin(), list.end(), [](const std::shared_ptr<Handler>& h) { return !h->alive; }),
               list.end());
}

// Calls every live handler of a snapshot of the list, so handlers may add
// and drop subscriptions while it runs.
void call_all(HandlerList* list, const void* arg) {
    if (!list || list->empty()) return;
    // The copy shares the handlers themselves, so one cancelled by an earlier handler in this pass
    // is skipped by the alive check, while one added during the pass waits for the next call.
    HandlerList snapshot = *list;
    for (const auto& h : snapshot) {
        if (!h->alive || !h->fn) continue;
        // A copy, so a handler may drop its own subscription while it runs.
        auto fn = h->fn;
        fn(arg);
    }
}

}  // namespace

std::shared_ptr<Handler> AppState::add(HandlerList& list, std::function<void(const void*)> fn) {
    prune(list);
    auto h = std::make_shared<Handler>();
    h->id = next_handler++;
    h->fn = std::move(fn);
    list.push_back(h);
    return h;
}

Subscription make_subscription(std::weak_ptr<AppState> app, std::shared_ptr<Handler> h) {
    return Subscription([app = std::move(app), h = std::move(h)] {
        // The list may be in use by a running delivery, so the handler is not erased from it here.
        // Clearing fn frees what the callback captured without waiting for the next prune.
        h->alive = false;
        h->fn = nullptr;
        (void)app;
    });
}

std::string nested_update_message(EntityId id, const char* type_name) {
    // Shared by both ways of reporting a nested update: try_update returns this text as an error,
    // nested_update_fault logs it before aborting.
    return fmt::format("update: entity {} ({}) is already being updated", id, type_name);
}

void nested_update_fault(EntityId id, const char* type_name) {
    VX_LOG_ERROR("ui::app", "{}", nested_update_message(id, type_name));
    std::abort();
}

void AppState::flush() {
    // A handler that notifies or emits can get back here. It returns at once and the loop already
    // running picks up the new effect, so effects are delivered in queue order and not
    // recursively.
    if (flushing) return;
    flushing = true;
    for (;;) {
        // Effects go before deferred callbacks, and the queue is checked again after each
        // callback. If callbacks A and B are deferred and A notifies, the observers of that notify
        // run before B.
        if (!effects.empty()) {
            Effect e = std::move(effects.front());
            effects.pop_front();
            switch (e.kind) {
                case Effect::Kind::Notify: {
                    // Erased before the observers run, so a notify made by one of them queues a
                    // fresh effect instead of being swallowed as a duplicate.
                    pending_notify.erase(e.entity);
                    auto it = observers.find(e.entity);
                    if (it != observers.end()) call_all(&it->second, nullptr);
                    call_all(&notify_listeners, &e.entity);
                    break;
                }
                case Effect::Kind::Emit: {
                    auto it = subscribers.find({e.entity, e.type});
                    // The payload is an untyped pointer. The key includes the event type, so the
                    // list holds only handlers that cast it back to that same type.
                    if (it != subscribers.end()) call_all(&it->second, e.payload.get());
                    break;
                }
                case Effect::Kind::Global: {
                    auto it = global_observers.find(e.type);
                    if (it != global_observers.end()) call_all(&it->second, nullptr);
                    break;
                }
            }
            continue;
        }
        if (!deferred.empty()) {
            auto f = std::move(deferred.front());
            deferred.pop_front();
            f();
            continue;
        }
        break;
    }
    flushing = false;
}

// Called from the destructor of the entity's cell, while the value still exists, so release
// handlers run before it is destroyed. `value` is null if the cell never received one.
void AppState::released(EntityId id, const void* value) {
    if (auto it = release_handlers.find(id); it != release_handlers.end()) {
        // The list is taken out of the map first, so handlers that register or release other
        // entities cannot disturb it while it runs.
        HandlerList list = std::move(it->second);
        release_handlers.erase(it);
        call_all(&list, value);
    }
    observers.erase(id);
    // The map is keyed by entity and event type together, so finding every entry of one entity
    // takes a full scan.
    for (auto it = subscribers.begin(); it != subscribers.end();) {
        if (it->first.first == id) it = subscribers.erase(it);
        else ++it;
    }
    pending_notify.erase(id);
}

}  // namespace detail

App::App(std::shared_ptr<Dispatcher> dispatcher)
    : state_(std::make_shared<detail::AppState>()),
      dispatcher_(dispatcher),
      foreground_(dispatcher),
      background_(dispatcher) {
    state_->app = this;
}

App::~App() {
    // Globals may hold entities whose release reaches back into the state.
    auto globals = std::move(state_->globals);
    globals.clear();
}

void App::notify(EntityId id) {
    // Repeated notifies of an entity collapse while one is queued: three calls within one update
    // reach each observer once.
    if (state_->pending_notify.insert(id).second)
        state_->effects.push_back({detail::Effect::Kind::Notify, id, typeid(void), nullptr});
    // Inside an update the effect waits for the outermost end_update to flush. Outside one, and
    // with no flush running, it is delivered before this call returns.
    if (state_->update_depth == 0) state_->flush();
}

Subscription App::observe(EntityId id, std::function<void()> f) {
    auto h = state_->add(state_->observers[id], [f = std::move(f)](const void*) { f(); });
    return detail::make_subscription(state_, std::move(h));
}

Subscription App::on_release(EntityId id, std::function<void()> f) {
    auto h = state_->add(state_->release_handlers[id], [f = std::move(f)](const void*) { f(); });
    return detail::make_subscription(state_, std::move(h));
}

Subscription App::on_any_notify(std::function<void(EntityId)> f) {
    // The argument points at the entity id inside the effect that flush is delivering, so it is
    // read during the call and not kept.
    auto h = state_->add(state_->notify_listeners,
                         [f = std::move(f)](const void* id) { f(*static_cast<const EntityId*>(id)); });
    return detail::make_subscription(state_, std::move(h));
}

void App::defer(std::function<void()> f) {
    // When called from a handler during a flush, `f` is only queued, and the running loop reaches
    // it once the effects are drained.
    state_->deferred.push_back(std::move(f));
    if (state_->update_depth == 0) state_->flush();
}

Keymap& App::keymap() {
    // Created on first use and then kept, so the returned reference stays valid for the life of
    // the App.
    if (!keymap_) keymap_ = std::make_unique<Keymap>();
    return *keymap_;
}

ActionRegistry& App::action_registry() {
    if (!action_registry_) action_registry_ = std::make_unique<ActionRegistry>();
    return *action_registry_;
}

Subscription App::on_action(const std::string& name, std::function<void(const Action&, App&)> f) {
    // The handler keeps a raw pointer, which stays correct because an App can be neither copied
    // nor moved.
    App* self = this;
    auto h = state_->add(state_->action_handlers[name],
                         [self, f = std::move(f)](const void* a) { f(*static_cast<const Action*>(a), *self); });
    return detail::make_subscription(state_, std::move(h));
}

bool App::dispatch_global_action(const Action& a) {
    auto it = state_->action_handlers.find(a.name());
    if (it == state_->action_handlers.end()) return false;
    // Handlers may subscribe or unsubscribe while they run.
    detail::HandlerList list = it->second;
    // Stays false if the name still has a list but every handler in it is dead, so the action
    // counts as unhandled.
    bool any = false;
    for (const auto& h : list)
        if (h->alive) {
            any = true;
            h->fn(&a);
        }
    return any;
}

TextSystem& App::text_system() {
    if (!text_system_) text_system_ = std::make_unique<TextSystem>();
    return *text_system_;
}

}  // namespace ui
