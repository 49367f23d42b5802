// Actions and key bindings. An action is a name in a namespace
// ("zorbel::OpenSettings") with an optional JSON payload; the registry
// builds actions by name from JSON. Elements declare key contexts
// ("DataTable", "Input"); a binding {keystrokes, action, context predicate}
// applies while its predicate matches the contexts on the focus path.
//
// Precedence: of the bindings whose strokes match, the one whose predicate
// matches deepest on the focus path wins (a binding without a predicate
// matches above the root); a later binding wins a tie. Multi-stroke
// bindings ("ctrl-k ctrl-s") wait for their next stroke for one second.
//
// "cmd" is Ctrl on Linux: a table that binds a stroke with both "cmd" and
// "ctrl" binds it once; where the two name different actions the "ctrl"
// binding wins and the clash is logged once.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/result.h"
#include "platform/ui/events.h"

namespace ui {

class Action {
public:
    Action() = default;
    explicit Action(std::string name, nlohmann::json payload = nullptr)
        : name_(std::move(name)), payload_(std::move(payload)) {}
    const std::string& name() const { return name_; }
    // Null when the action carries none.
    const nlohmann::json& payload() const { return payload_; }
    std::string_view namespace_name() const;

    friend bool operator==(const Action& a, const Action& b) {
        return a.name_ == b.name_ && a.payload_ == b.payload_;
    }

private:
    std::string name_;
    nlohmann::json payload_;
};

// Names the actions the application knows, with a check of their payload.
// Three kinds: a unit action carries nothing and is built from its name
// whatever JSON comes with it (the JSON is discarded); a checked action keeps
// the payload its check returns; a code-only action carries data that only
// code creates (a path, an id), so building it by name always fails.
class ActionRegistry {
public:
    // Returns the payload to keep, or an error message.
    using PayloadCheck = std::function<platform::Result<nlohmann::json>(const nlohmann::json&)>;

    // A name of the form "namespace::Name"; actions without a check are
    // unit actions.
    platform::Result<void> add(std::string name, PayloadCheck check = nullptr);
    // Building it fails with "<name> cannot be built from JSON".
    platform::Result<void> add_code_only(std::string name);
    bool contains(std::string_view name) const;
    // A unit action ignores `payload`; a checked one hands it to its check.
    platform::Result<Action> build(std::string_view name, const nlohmann::json& payload = nullptr) const;
    // {"action": name, "payload": ...} or a bare name string.
    platform::Result<Action> build_from_json(const nlohmann::json& j) const;
    std::vector<std::string> names() const;

private:
    struct Entry {
        PayloadCheck check;  // none for unit and code-only actions
        bool code_only = false;
    };
    platform::Result<void> insert(std::string name, Entry entry);
    std::unordered_map<std::string, Entry> actions_;
};

// The context one element declares: identifiers ("DataTable") and
// key=value pairs ("mode=full"), written space-separated.
class KeyContext {
public:
    static platform::Result<KeyContext> parse(std::string_view text);
    void add(std::string id) { ids_.push_back(std::move(id)); }
    void set(std::string key, std::string value);
    bool contains(std::string_view id) const;
    const std::string* value(std::string_view key) const;
    bool empty() const { return ids_.empty() && values_.empty(); }

private:
    std::vector<std::string> ids_;
    std::vector<std::pair<std::string, std::string>> values_;
};

// A predicate over the context stack of the focus path: a name matches
// when a context on the path declares it; "key == value", "key != value",
// "!", "&&", "||", parentheses, and "a > b" (b declared on the path below
// an element that declares a).
class KeyContextPredicate {
public:
    static platform::Result<KeyContextPredicate> parse(std::string_view text);
    // The deepest index into `stack` (root first) at which the predicate
    // holds, evaluated on stack[0..i]; nullopt when it holds nowhere.
    std::optional<size_t> match_depth(const std::vector<const KeyContext*>& stack) const;
    bool eval(const std::vector<const KeyContext*>& stack, size_t end) const;
    const std::string& source() const { return source_; }

    struct Node;

private:
    std::shared_ptr<const Node> root_;
    std::string source_;
};

struct KeyBinding {
    std::vector<Keystroke> keystrokes;
    Action action;
    std::optional<KeyContextPredicate> context;
    bool platform_modifier = false;  // written with "cmd"

    static platform::Result<KeyBinding> make(std::string_view keystrokes, Action action,
                                             std::optional<std::string_view> context = std::nullopt);
};

class Keymap {
public:
    void add(KeyBinding b);
    // Adds in order; a binding that does not parse stops at the first
    // error, keeping the ones before it.
    platform::Result<void> add_bindings(
        const std::vector<std::tuple<std::string, Action, std::optional<std::string>>>& table);
    const std::vector<KeyBinding>& bindings() const { return bindings_; }
    void clear() { bindings_.clear(); }

    struct Match {
        enum class Kind { None, Pending, Complete } kind = Kind::None;
        const KeyBinding* binding = nullptr;
    };
    // Matches `strokes` (the pending strokes and the new one) against the
    // bindings for the context stack.
    Match match(const std::vector<Keystroke>& strokes, const std::vector<const KeyContext*>& stack) const;
    // The bindings that would send `action` in this context stack.
    std::vector<const KeyBinding*> bindings_for(const Action& action,
                                                const std::vector<const KeyContext*>& stack) const;

private:
    std::vector<KeyBinding> bindings_;
    std::unordered_set<std::string> clashes_logged_;
};

}  // namespace ui
