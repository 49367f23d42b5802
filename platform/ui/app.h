// Entities and the application context. State the UI shows lives in
// entities: `Entity<T>` is a strong, reference-counted handle and
// `WeakEntity<T>` a weak one; the value is released with its last strong
// handle. Entities change only through `App::update`, which hands the value
// and a `Context<T>`; `notify` (the entity changed) and `emit` (an event)
// are queued and delivered to observers and subscribers when the outermost
// update ends. Subscriptions are RAII: dropping one stops its callbacks.
// Globals are single values per type with observers of their own.
//
// Updating an entity that is already being updated (a nested update of the
// same entity) is a programming error: `update` reports it and aborts,
// `try_update` returns it as an error.
//
// Everything here belongs to the UI thread, except that weak handles may be
// copied and dropped on any thread.
#pragma once

#include <any>
#include <cassert>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/ui/assets.h"
#include "platform/ui/executor.h"
#include "platform/ui/focus.h"

namespace ui {

class App;
class TextSystem;
class Keymap;
class ActionRegistry;
class Action;
template <class T>
class Context;
template <class T>
class Entity;
template <class T>
class WeakEntity;

using EntityId = uint64_t;

// Stops its callback when dropped.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    Subscription(Subscription&& o) noexcept : cancel_(std::move(o.cancel_)) { o.cancel_ = nullptr; }
    Subscription& operator=(Subscription&& o) noexcept {
        if (this != &o) {
            reset();
            cancel_ = std::move(o.cancel_);
            o.cancel_ = nullptr;
        }
        return *this;
    }
    ~Subscription() { reset(); }
    void reset() {
        if (cancel_) {
            auto c = std::move(cancel_);
            cancel_ = nullptr;
            c();
        }
    }
    // Keeps the callback for the rest of the emitter's life.
    void detach() { cancel_ = nullptr; }

private:
    std::function<void()> cancel_;
};

namespace detail {

struct AppState;

struct EntityCellBase {
    EntityId id = 0;
    std::weak_ptr<AppState> app;
    bool updating = false;
    const char* type_name = "";
    virtual ~EntityCellBase() = default;
};

template <class T>
struct EntityCell final : EntityCellBase {
    std::optional<T> value;
    ~EntityCell() override;
};

struct Handler {
    uint64_t id = 0;
    bool alive = true;
    std::function<void(const void*)> fn;
};
using HandlerList = std::vector<std::shared_ptr<Handler>>;

struct Effect {
    enum class Kind { Notify, Emit, Global } kind;
    EntityId entity = 0;
    std::type_index type = typeid(void);
    std::shared_ptr<const void> payload;
};

struct PairHash {
    size_t operator()(const std::pair<EntityId, std::type_index>& p) const {
        return std::hash<EntityId>()(p.first) * 31 + p.second.hash_code();
    }
};

struct AppState {
    App* app = nullptr;
    EntityId next_entity = 1;
    uint64_t next_handler = 1;
    int update_depth = 0;
    bool flushing = false;
    std::deque<Effect> effects;
    std::deque<std::function<void()>> deferred;
    std::unordered_set<EntityId> pending_notify;
    std::unordered_map<EntityId, HandlerList> observers;
    std::unordered_map<std::pair<EntityId, std::type_index>, HandlerList, PairHash> subscribers;
    std::unordered_map<EntityId, HandlerList> release_handlers;
    std::unordered_map<std::type_index, std::shared_ptr<void>> globals;
    std::unordered_map<std::type_index, HandlerList> global_observers;
    HandlerList notify_listeners;  // every notify, for windows
    FocusId next_focus = 1;
    std::unordered_map<std::string, HandlerList> action_handlers;  // global, by action name

    std::shared_ptr<Handler> add(HandlerList& list, std::function<void(const void*)> fn);
    void flush();
    void released(EntityId id, const void* value);
};

Subscription make_subscription(std::weak_ptr<AppState> app, std::shared_ptr<Handler> h);
[[noreturn]] void nested_update_fault(EntityId id, const char* type_name);
std::string nested_update_message(EntityId id, const char* type_name);

}  // namespace detail

template <class T>
class Entity {
public:
    Entity() = default;
    EntityId id() const { return cell_ ? cell_->id : 0; }
    bool valid() const { return static_cast<bool>(cell_); }
    const T& read() const { return *cell_->value; }
    WeakEntity<T> downgrade() const;
    template <class F>
    decltype(auto) update(App& app, F&& f) const;

    friend bool operator==(const Entity& a, const Entity& b) { return a.cell_ == b.cell_; }

private:
    friend class App;
    template <class U>
    friend class WeakEntity;
    template <class U>
    friend class Context;
    explicit Entity(std::shared_ptr<detail::EntityCell<T>> c) : cell_(std::move(c)) {}
    std::shared_ptr<detail::EntityCell<T>> cell_;
};

template <class T>
class WeakEntity {
public:
    WeakEntity() = default;
    EntityId id() const { return id_; }
    std::optional<Entity<T>> upgrade() const {
        if (auto c = cell_.lock(); c && c->value) return Entity<T>(std::move(c));
        return std::nullopt;
    }
    bool alive() const { return !cell_.expired(); }
    // Updates the entity when it is still alive; false (and nothing runs)
    // when it is gone.
    template <class F>
    bool update(App& app, F&& f) const;

private:
    friend class Entity<T>;
    template <class U>
    friend class Context;
    std::weak_ptr<detail::EntityCell<T>> cell_;
    EntityId id_ = 0;
};

class App {
public:
    explicit App(std::shared_ptr<Dispatcher> dispatcher);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // `build(Context<T>&)` returns the initial value.
    template <class T, class F>
    Entity<T> new_entity(F&& build);

    // Runs `f(T&, Context<T>&)` and returns its result.
    template <class T, class F>
    decltype(auto) update(const Entity<T>& e, F&& f);
    // As update, but a nested update of the same entity is returned as an
    // error instead of aborting.
    template <class T, class F>
    auto try_update(const Entity<T>& e, F&& f)
        -> platform::Result<std::conditional_t<std::is_void_v<std::invoke_result_t<F&, T&, Context<T>&>>, void,
                                               std::invoke_result_t<F&, T&, Context<T>&>>>;

    void notify(EntityId id);
    template <class E>
    void emit(EntityId emitter, E event);
    // `f()` after every notify of `id`.
    Subscription observe(EntityId id, std::function<void()> f);
    // `f(event)` for every event of type E that `emitter` emits.
    template <class E>
    Subscription subscribe(EntityId emitter, std::function<void(const E&)> f);
    // `f()` when the entity is released.
    Subscription on_release(EntityId id, std::function<void()> f);
    // `f(id)` after every notify of any entity.
    Subscription on_any_notify(std::function<void(EntityId)> f);
    // Runs `f` when the current update's effects have been delivered (at
    // once when no update is running).
    void defer(std::function<void()> f);

    template <class G>
    void set_global(G value);
    template <class G>
    bool has_global() const;
    template <class G>
    G& global();
    template <class F, class G = void>
    void update_global(F&& f);
    template <class G>
    Subscription observe_global(std::function<void()> f);

    ForegroundExecutor& foreground() { return foreground_; }
    BackgroundExecutor& background() { return background_; }
    Dispatcher& dispatcher() { return *dispatcher_; }
    TextSystem& text_system();
    AssetSource& assets() { return assets_; }

    // A new focus handle.
    FocusHandle focus_handle() { return FocusHandle(state_->next_focus++); }
    // The key bindings of every window, and the actions known by name.
    Keymap& keymap();
    ActionRegistry& action_registry();
    // A global handler of the action `name`: it runs when no element on the
    // focus path stopped the action.
    Subscription on_action(const std::string& name, std::function<void(const Action&, App&)> f);
    // Runs the global handlers of `a`; returns whether there were any.
    bool dispatch_global_action(const Action& a);

private:
    template <class T>
    friend class Context;
    template <class T>
    friend struct detail::EntityCell;
    void begin_update() {
        // Entities belong to the UI thread.
        assert(dispatcher_->on_foreground_thread());
        ++state_->update_depth;
    }
    void end_update() {
        if (--state_->update_depth == 0) state_->flush();
    }

    std::shared_ptr<detail::AppState> state_;
    std::shared_ptr<Dispatcher> dispatcher_;
    ForegroundExecutor foreground_;
    BackgroundExecutor background_;
    std::unique_ptr<TextSystem> text_system_;
    AssetSource assets_;
    std::unique_ptr<Keymap> keymap_;
    std::unique_ptr<ActionRegistry> action_registry_;
};

// The context of an entity's update: the app plus the entity's own handle.
template <class T>
class Context {
public:
    Context(App& app, std::shared_ptr<detail::EntityCell<T>> cell) : app_(app), cell_(std::move(cell)) {}

    App& app() { return app_; }
    EntityId entity_id() const { return cell_->id; }
    Entity<T> entity() const { return Entity<T>(cell_); }
    WeakEntity<T> weak_entity() const { return Entity<T>(cell_).downgrade(); }

    void notify() { app_.notify(cell_->id); }
    template <class E>
    void emit(E event) {
        app_.emit<E>(cell_->id, std::move(event));
    }

    // `f(T& self, const E& event, Context<T>&)` for the events `emitter` emits.
    template <class E, class U, class F>
    Subscription subscribe(const Entity<U>& emitter, F&& f) {
        WeakEntity<T> self = weak_entity();
        App* app = &app_;
        return app_.subscribe<E>(emitter.id(), [self, app, f = std::forward<F>(f)](const E& ev) mutable {
            self.update(*app, [&](T& t, Context<T>& cx) { f(t, ev, cx); });
        });
    }
    // `f(T& self, Entity<U> other, Context<T>&)` after every notify of `other`.
    template <class U, class F>
    Subscription observe(const Entity<U>& other, F&& f) {
        WeakEntity<T> self = weak_entity();
        WeakEntity<U> weak_other = other.downgrade();
        App* app = &app_;
        return app_.observe(other.id(), [self, weak_other, app, f = std::forward<F>(f)]() mutable {
            auto o = weak_other.upgrade();
            if (!o) return;
            self.update(*app, [&](T& t, Context<T>& cx) { f(t, *o, cx); });
        });
    }
    // `f(App&)` when this entity is released.
    template <class F>
    Subscription on_release(F&& f) {
        App* app = &app_;
        return app_.on_release(cell_->id, [app, f = std::forward<F>(f)]() mutable { f(*app); });
    }
    // `f(T&, Context<T>&)` once the current effects are delivered, if the
    // entity is still alive.
    template <class F>
    void defer(F&& f) {
        WeakEntity<T> self = weak_entity();
        App* app = &app_;
        app_.defer([self, app, f = std::forward<F>(f)]() mutable { self.update(*app, f); });
    }
    // Starts `make(WeakEntity<T>, App&)`, a coroutine returning Task<R>, on
    // the foreground. The task holds only a weak handle to this entity.
    template <class F>
    auto spawn(F&& make) {
        WeakEntity<T> self = weak_entity();
        App* app = &app_;
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(make));
        auto task = (*holder)(self, *app);
        task.state()->keepalive = holder;
        return app_.foreground().spawn(std::move(task));
    }
    ForegroundExecutor& foreground() { return app_.foreground(); }
    BackgroundExecutor& background() { return app_.background(); }

private:
    App& app_;
    std::shared_ptr<detail::EntityCell<T>> cell_;
};

// ---------------------------------------------------------------------------
// Templates

template <class T>
detail::EntityCell<T>::~EntityCell() {
    if (auto a = app.lock()) a->released(id, value ? &*value : nullptr);
}

template <class T>
WeakEntity<T> Entity<T>::downgrade() const {
    WeakEntity<T> w;
    w.cell_ = cell_;
    w.id_ = id();
    return w;
}

template <class T>
template <class F>
decltype(auto) Entity<T>::update(App& app, F&& f) const {
    return app.update(*this, std::forward<F>(f));
}

template <class T>
template <class F>
bool WeakEntity<T>::update(App& app, F&& f) const {
    auto e = upgrade();
    if (!e) return false;
    app.update(*e, std::forward<F>(f));
    return true;
}

template <class T, class F>
Entity<T> App::new_entity(F&& build) {
    auto cell = std::make_shared<detail::EntityCell<T>>();
    cell->id = state_->next_entity++;
    cell->app = state_;
    cell->type_name = typeid(T).name();
    cell->updating = true;
    begin_update();
    {
        Context<T> cx(*this, cell);
        cell->value.emplace(build(cx));
    }
    cell->updating = false;
    end_update();
    return Entity<T>(std::move(cell));
}

template <class T, class F>
decltype(auto) App::update(const Entity<T>& e, F&& f) {
    auto cell = e.cell_;
    if (cell->updating) detail::nested_update_fault(cell->id, cell->type_name);
    cell->updating = true;
    begin_update();
    struct Guard {
        App* app;
        detail::EntityCell<T>* cell;
        ~Guard() {
            cell->updating = false;
            app->end_update();
        }
    } guard{this, cell.get()};
    Context<T> cx(*this, cell);
    return f(*cell->value, cx);
}

template <class T, class F>
auto App::try_update(const Entity<T>& e, F&& f)
    -> platform::Result<std::conditional_t<std::is_void_v<std::invoke_result_t<F&, T&, Context<T>&>>, void,
                                           std::invoke_result_t<F&, T&, Context<T>&>>> {
    using R = std::invoke_result_t<F&, T&, Context<T>&>;
    if (e.cell_->updating) return platform::Err(detail::nested_update_message(e.id(), e.cell_->type_name));
    if constexpr (std::is_void_v<R>) {
        update(e, std::forward<F>(f));
        return platform::Ok();
    } else {
        return update(e, std::forward<F>(f));
    }
}

template <class E>
void App::emit(EntityId emitter, E event) {
    state_->effects.push_back({detail::Effect::Kind::Emit, emitter, typeid(E),
                               std::make_shared<const E>(std::move(event))});
    if (state_->update_depth == 0) state_->flush();
}

template <class E>
Subscription App::subscribe(EntityId emitter, std::function<void(const E&)> f) {
    auto& list = state_->subscribers[{emitter, std::type_index(typeid(E))}];
    auto h = state_->add(list, [f = std::move(f)](const void* p) { f(*static_cast<const E*>(p)); });
    return detail::make_subscription(state_, std::move(h));
}

template <class G>
void App::set_global(G value) {
    state_->globals[typeid(G)] = std::make_shared<G>(std::move(value));
    state_->effects.push_back({detail::Effect::Kind::Global, 0, typeid(G), nullptr});
    if (state_->update_depth == 0) state_->flush();
}

template <class G>
bool App::has_global() const {
    return state_->globals.count(typeid(G)) != 0;
}

template <class G>
G& App::global() {
    return *static_cast<G*>(state_->globals.at(typeid(G)).get());
}

namespace detail {
template <class F>
struct GlobalArg;
template <class R, class C, class G>
struct GlobalArg<R (C::*)(G&, App&) const> {
    using type = G;
};
template <class R, class C, class G>
struct GlobalArg<R (C::*)(G&, App&)> {
    using type = G;
};
}  // namespace detail

// `f(G&, App&)`; observers of G run when the outermost update ends.
template <class F, class G>
void App::update_global(F&& f) {
    using Global = std::conditional_t<std::is_void_v<G>,
                                      typename detail::GlobalArg<decltype(&std::decay_t<F>::operator())>::type, G>;
    begin_update();
    f(global<Global>(), *this);
    state_->effects.push_back({detail::Effect::Kind::Global, 0, typeid(Global), nullptr});
    end_update();
}

template <class G>
Subscription App::observe_global(std::function<void()> f) {
    auto& list = state_->global_observers[typeid(G)];
    auto h = state_->add(list, [f = std::move(f)](const void*) { f(); });
    return detail::make_subscription(state_, std::move(h));
}

}  // namespace ui
