// Actions, the action registry, key contexts and their predicates, and the
// keymap.
#include "platform/ui/action.h"

#include <cctype>

#include <fmt/format.h>

#include "platform/core/log.h"
#include "platform/ui/keystroke.h"

namespace ui {

// Turns action names and JSON into Action values, and picks the binding that a run of keystrokes
// triggers for the contexts on the focus path. The registry must know a name before it can build
// an action from it. Binding text is parsed once, in KeyBinding::make, into keystrokes plus an
// optional predicate tree; Keymap::add then settles cmd/ctrl duplicates before storing it. At
// lookup, Keymap::match compares strokes and asks the predicate for its match depth, which ranks
// the candidates. Parse failures come back as Result errors with the offending text quoted.
std::string_view Action::namespace_name() const {
    // Splits at the last "::", so "a::b::C" yields "a::b", and a name without a separator yields
    // an empty view. The view points into name_ and must not outlive this action.
    size_t p = name_.rfind("::");
    return p == std::string::npos ? std::string_view() : std::string_view(name_).substr(0, p);
}

// ---------------------------------------------------------------------------
// ActionRegistry

namespace {
bool valid_action_name(std::string_view n) {
    size_t p = n.rfind("::");
    // Both sides of the last "::" must be non-empty: "::Open" fails on p == 0, and "app::" fails
    // because p + 2 equals the length, 5.
    if (p == std::string_view::npos || p == 0 || p + 2 >= n.size()) return false;
    for (char c : n)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == ':')) return false;
    return true;
}
}  // namespace

// Both add functions end here, so the name check and the ban on duplicates hold for every kind of
// action. A failed insert leaves the existing entry as it was.
platform::Result<void> ActionRegistry::insert(std::string name, Entry entry) {
    if (!valid_action_name(name))
        return platform::Err(fmt::format("register_action: \"{}\" is not of the form namespace::Name", name));
    if (actions_.count(name)) return platform::Err(fmt::format("register_action: \"{}\" is already registered", name));
    actions_.emplace(std::move(name), std::move(entry));
    return platform::Ok();
}

platform::Result<void> ActionRegistry::add(std::string name, PayloadCheck check) {
    return insert(std::move(name), Entry{std::move(check), false});
}

platform::Result<void> ActionRegistry::add_code_only(std::string name) {
    return insert(std::move(name), Entry{nullptr, true});
}

bool ActionRegistry::contains(std::string_view name) const { return actions_.count(std::string(name)) != 0; }

platform::Result<Action> ActionRegistry::build(std::string_view name, const nlohmann::json& payload) const {
    auto it = actions_.find(std::string(name));
    if (it == actions_.end()) return platform::Err(fmt::format("build_action: no action named \"{}\"", name));
    const Entry& entry = it->second;
    // Must come before the test for a missing check: code-only entries have no check either and
    // would otherwise be built as unit actions.
    if (entry.code_only) return platform::Err(fmt::format("{} cannot be built from JSON", it->first));
    // Menus, key bindings and scripts may send any JSON with a unit action.
    if (!entry.check) return Action(it->first);
    // The action stores what the check returns, not the caller's payload, so a check can normalise
    // values or fill in defaults.
    auto checked = entry.check(payload);
    if (!checked) return platform::Err(fmt::format("build_action: \"{}\": {}", name, checked.message()));
    return Action(it->first, std::move(*checked));
}

platform::Result<Action> ActionRegistry::build_from_json(const nlohmann::json& j) const {
    if (j.is_string()) return build(j.get<std::string>());
    // The order matters: operator[] on a const JSON object requires the key to exist, so
    // contains() has to run first.
    if (!j.is_object() || !j.contains("action") || !j["action"].is_string())
        return platform::Err("build_action: expected a name or {\"action\": name, \"payload\": ...}");
    // Without a "payload" key the check receives JSON null, the same as for a bare name string.
    return build(j["action"].get<std::string>(), j.contains("payload") ? j["payload"] : nlohmann::json());
}

std::vector<std::string> ActionRegistry::names() const {
    std::vector<std::string> out;
    for (const auto& [n, _] : actions_) out.push_back(n);
    // The map's iteration order is unspecified; sorting gives callers a stable list.
    std::sort(out.begin(), out.end());
    return out;
}

// ---------------------------------------------------------------------------
// KeyContext

namespace {
// Shared by the context parser and the predicate parser, so any name a context can declare can
// also be written in a predicate.
bool ident_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
}
}  // namespace

// Reads one token per pass: "Input mode=full" gives the identifier Input and the pair mode/full.
// No spaces are allowed around "=", and a token must end at a space or at the end of the text, so
// "a=b=c" is an error. Empty or all-space text is an error too.
platform::Result<KeyContext> KeyContext::parse(std::string_view text) {
    KeyContext out;
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        size_t s = i;
        while (i < text.size() && ident_char(text[i])) ++i;
        if (i == s) return platform::Err(fmt::format("key_context: unexpected \"{}\" in \"{}\"", text[i], text));
        std::string key(text.substr(s, i - s));
        if (i < text.size() && text[i] == '=') {
            size_t vs = ++i;
            while (i < text.size() && ident_char(text[i])) ++i;
            if (i == vs) return platform::Err(fmt::format("key_context: \"{}=\" has no value in \"{}\"", key, text));
            out.set(std::move(key), std::string(text.substr(vs, i - vs)));
        } else {
            out.add(std::move(key));
        }
        if (i < text.size() && text[i] != ' ')
            return platform::Err(fmt::format("key_context: unexpected \"{}\" in \"{}\"", text[i], text));
    }
    if (out.empty()) return platform::Err("key_context: empty context");
    return out;
}

// Keeps keys unique: setting a key again replaces its value, so "mode=a mode=b" ends with mode as
// b.
void KeyContext::set(std::string key, std::string value) {
    for (auto& [k, v] : values_)
        if (k == key) {
            v = std::move(value);
            return;
        }
    values_.emplace_back(std::move(key), std::move(value));
}

bool KeyContext::contains(std::string_view id) const {
    for (const std::string& s : ids_)
        if (s == id) return true;
    // A key counts as declared whatever its value, so the predicate "mode" holds for a context
    // with mode=full.
    for (const auto& kv : values_)
        if (kv.first == id) return true;
    return false;
}

const std::string* KeyContext::value(std::string_view key) const {
    for (const auto& [k, v] : values_)
        if (k == key) return &v;
    return nullptr;
}

// ---------------------------------------------------------------------------
// KeyContextPredicate

struct KeyContextPredicate::Node {
    enum class Kind { Ident, Equal, NotEqual, Not, And, Or, Child } kind;
    // For Ident, a is the name; for comparisons, a is the key and b the value. The other kinds
    // leave both empty.
    std::string a, b;
    // Operands: Not uses only l, and the leaf kinds use neither. Nodes are const once linked, so
    // copies of a predicate can share one tree.
    std::shared_ptr<const Node> l, r;
};

namespace {

using PNode = KeyContextPredicate::Node;
using NodePtr = std::shared_ptr<const PNode>;

// Recursive descent parser with one method per precedence level, loosest first: child,
// disjunction, conjunction, unary. So "a > b || c && d" reads as a > (b || (c && d)). A null
// NodePtr means failure and each level passes it up at once.
struct PredicateParser {
    std::string_view s;
    size_t i = 0;
    std::string error;

    void skip() {
        while (i < s.size() && s[i] == ' ') ++i;
    }
    // Consumes the token only on a match, so callers can try one alternative after another.
    // Leading spaces are skipped either way.
    bool eat(std::string_view tok) {
        skip();
        if (s.substr(i, tok.size()) == tok) {
            i += tok.size();
            return true;
        }
        return false;
    }
    NodePtr fail(std::string msg) {
        // The first message is kept, since it is the one closest to the actual problem.
        if (error.empty()) error = std::move(msg);
        return nullptr;
    }
    NodePtr make(PNode::Kind k, NodePtr l, NodePtr r) {
        auto n = std::make_shared<PNode>();
        n->kind = k;
        n->l = std::move(l);
        n->r = std::move(r);
        return n;
    }
    std::string ident() {
        skip();
        size_t st = i;
        while (i < s.size() && ident_char(s[i])) ++i;
        return std::string(s.substr(st, i - st));
    }
    NodePtr child() {
        NodePtr l = disjunction();
        while (l && eat(">")) {
            NodePtr r = disjunction();
            if (!r) return nullptr;
            // Folds to the left: "a > b > c" becomes (a > b) > c, the shape the Child case in
            // eval_node walks from the deepest element upwards.
            l = make(PNode::Kind::Child, l, r);
        }
        return l;
    }
    NodePtr disjunction() {
        NodePtr l = conjunction();
        while (l && eat("||")) {
            NodePtr r = conjunction();
            if (!r) return nullptr;
            l = make(PNode::Kind::Or, l, r);
        }
        return l;
    }
    NodePtr conjunction() {
        NodePtr l = unary();
        while (l && eat("&&")) {
            NodePtr r = unary();
            if (!r) return nullptr;
            l = make(PNode::Kind::And, l, r);
        }
        return l;
    }
    NodePtr unary() {
        skip();
        if (i < s.size() && s[i] == '!' && s.substr(i, 2) != "!=") {
            ++i;
            // The operand is a whole unary, comparison included, so "!mode == full" negates the
            // comparison rather than the name.
            NodePtr o = unary();
            return o ? make(PNode::Kind::Not, o, nullptr) : nullptr;
        }
        if (eat("(")) {
            // Parentheses restart at the loosest level, so even ">" may appear inside them.
            NodePtr e = child();
            if (!e) return nullptr;
            if (!eat(")")) return fail("missing \")\"");
            return e;
        }
        std::string a = ident();
        if (a.empty()) return fail(i < s.size() ? fmt::format("unexpected \"{}\"", s[i]) : "expected a name");
        auto n = std::make_shared<PNode>();
        n->kind = PNode::Kind::Ident;
        if (eat("==")) n->kind = PNode::Kind::Equal;
        else if (eat("!=")) n->kind = PNode::Kind::NotEqual;
        if (n->kind != PNode::Kind::Ident) {
            n->b = ident();
            if (n->b.empty()) return fail("expected a value after the comparison");
        }
        n->a = std::move(a);
        return n;
    }
};

// Evaluates against the first `end` contexts of the stack. Names and comparisons look only at the
// last of these, so "Pane && Input" needs a single context that declares both; only Child looks
// further up.
bool eval_node(const PNode& n, const std::vector<const KeyContext*>& st, size_t end) {
    // With no contexts there is no last one to read, and st[end - 1] would index out of range.
    if (end == 0) return n.kind == PNode::Kind::Not ? !eval_node(*n.l, st, end) : false;
    const KeyContext& last = *st[end - 1];
    switch (n.kind) {
        case PNode::Kind::Ident: return last.contains(n.a);
        case PNode::Kind::Equal: {
            const std::string* v = last.value(n.a);
            return v && *v == n.b;
        }
        case PNode::Kind::NotEqual: {
            const std::string* v = last.value(n.a);
            // A missing key counts as not equal, so "mode != full" also holds where mode is not
            // set at all.
            return !v || *v != n.b;
        }
        case PNode::Kind::Not: return !eval_node(*n.l, st, end);
        case PNode::Kind::And: return eval_node(*n.l, st, end) && eval_node(*n.r, st, end);
        case PNode::Kind::Or: return eval_node(*n.l, st, end) || eval_node(*n.r, st, end);
        case PNode::Kind::Child:
            if (!eval_node(*n.r, st, end)) return false;
            // The right side must hold at the end and the left side on some strictly shorter
            // prefix. For "Pane > Input" on [Pane, List, Input], Input holds at end 3 and Pane at
            // j = 1, so gaps between the two are fine.
            for (size_t j = 1; j < end; ++j)
                if (eval_node(*n.l, st, j)) return true;
            return false;
    }
    return false;
}

}  // namespace

platform::Result<KeyContextPredicate> KeyContextPredicate::parse(std::string_view text) {
    PredicateParser p;
    p.s = text;
    NodePtr root = p.child();
    p.skip();
    // A valid expression may stop early: "a b" parses as a and leaves "b", which is reported here
    // instead of being ignored.
    if (root && p.i != text.size()) root = p.fail(fmt::format("unexpected \"{}\"", text[p.i]));
    if (!root) return platform::Err(fmt::format("key_context_predicate: {} in \"{}\"", p.error, text));
    KeyContextPredicate out;
    out.root_ = std::move(root);
    out.source_ = std::string(text);
    return out;
}

bool KeyContextPredicate::eval(const std::vector<const KeyContext*>& stack, size_t end) const {
    // A default-constructed predicate has no tree and never holds.
    return root_ && eval_node(*root_, stack, end);
}

std::optional<size_t> KeyContextPredicate::match_depth(const std::vector<const KeyContext*>& stack) const {
    // `end` is a count, so the index returned is end - 1. Searching from the deepest end makes the
    // first hit the deepest.
    for (size_t end = stack.size(); end > 0; --end)
        if (eval(stack, end)) return end - 1;
    return std::nullopt;
}

// ---------------------------------------------------------------------------
// Keymap

platform::Result<KeyBinding> KeyBinding::make(std::string_view keystrokes, Action action,
                                              std::optional<std::string_view> context) {
    auto strokes = parse_keystrokes(keystrokes);
    if (!strokes) return platform::Err(strokes.message());
    KeyBinding b;
    for (ParsedKeystroke& p : *strokes) {
        // One stroke written with cmd marks the whole sequence, so "cmd-k ctrl-s" counts as a cmd
        // binding.
        b.platform_modifier = b.platform_modifier || p.platform_modifier;
        b.keystrokes.push_back(std::move(p.keystroke));
    }
    b.action = std::move(action);
    if (context) {
        auto pred = KeyContextPredicate::parse(*context);
        if (!pred) return platform::Err(pred.message());
        b.context = std::move(*pred);
    }
    return b;
}

namespace {
bool same_strokes(const std::vector<Keystroke>& a, const std::vector<Keystroke>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!a[i].matches(b[i])) return false;
    return true;
}
bool same_context(const KeyBinding& a, const KeyBinding& b) {
    if (a.context.has_value() != b.context.has_value()) return false;
    // Compares the predicate text, not its meaning: "a&&b" and "a && b" count as different
    // contexts.
    return !a.context || a.context->source() == b.context->source();
}
}  // namespace

void Keymap::add(KeyBinding b) {
    for (auto it = bindings_.begin(); it != bindings_.end(); ++it) {
        if (!same_strokes(it->keystrokes, b.keystrokes) || !same_context(*it, b)) continue;
        // "cmd" is Ctrl here: the same stroke written both ways.
        if (it->platform_modifier == b.platform_modifier) continue;
        // The same action under the other spelling adds nothing, so the first entry stays.
        if (it->action == b.action) return;
        std::string stroke = keystrokes_text(b.keystrokes);
        if (clashes_logged_.insert(stroke).second)
            VX_LOG_WARN("ui::keymap", "\"{}\" is bound to {} as cmd and to {} as ctrl; the ctrl binding wins", stroke,
                        (it->platform_modifier ? it->action : b.action).name(),
                        (it->platform_modifier ? b.action : it->action).name());
        if (b.platform_modifier) return;
        // The stored cmd binding gives way to the new ctrl one. erase() invalidates the iterator,
        // so the loop has to end here.
        bindings_.erase(it);
        break;
    }
    bindings_.push_back(std::move(b));
}

platform::Result<void> Keymap::add_bindings(
    const std::vector<std::tuple<std::string, Action, std::optional<std::string>>>& table) {
    for (const auto& [strokes, action, context] : table) {
        auto b = KeyBinding::make(strokes, action,
                                  context ? std::optional<std::string_view>(*context) : std::nullopt);
        if (!b) return platform::Err(b.message());
        // Success means that every row parsed, not that every row was stored: add() may drop one
        // as a cmd/ctrl duplicate.
        add(std::move(*b));
    }
    return platform::Ok();
}

namespace {
// -1 for a binding without context; nullopt when its context does not hold.
std::optional<long> binding_depth(const KeyBinding& b, const std::vector<const KeyContext*>& stack) {
    if (!b.context) return -1;
    auto d = b.context->match_depth(stack);
    if (!d) return std::nullopt;
    return static_cast<long>(*d);
}
}  // namespace

Keymap::Match Keymap::match(const std::vector<Keystroke>& strokes,
                            const std::vector<const KeyContext*>& stack) const {
    Match out;
    // Below the -1 of a binding without context, so that such a binding can still be chosen when
    // nothing deeper matches. With depths -1, 1 and 0 in table order, the second wins.
    long best = -2;
    bool pending = false;
    for (const KeyBinding& b : bindings_) {
        if (b.keystrokes.size() < strokes.size()) continue;
        bool prefix = true;
        for (size_t i = 0; i < strokes.size() && prefix; ++i) prefix = b.keystrokes[i].matches(strokes[i]);
        if (!prefix) continue;
        auto depth = binding_depth(b, stack);
        if (!depth) continue;
        // A longer binding counts as pending only if its context holds too, so strokes meant for
        // another part of the UI do not cause a wait.
        if (b.keystrokes.size() > strokes.size()) {
            pending = true;
        } else if (*depth >= best) {  // a later binding wins a tie
            best = *depth;
            // Points into bindings_, so the result is valid only until the keymap is next changed.
            out.binding = &b;
        }
    }
    // A complete match beats a pending one at any depth: if both "ctrl-k" and "ctrl-k ctrl-s"
    // apply, ctrl-k fires at once.
    if (out.binding) out.kind = Match::Kind::Complete;
    else if (pending) out.kind = Match::Kind::Pending;
    return out;
}

std::vector<const KeyBinding*> Keymap::bindings_for(const Action& action,
                                                    const std::vector<const KeyContext*>& stack) const {
    std::vector<const KeyBinding*> out;
    for (const KeyBinding& b : bindings_)
        if (b.action == action && binding_depth(b, stack)) out.push_back(&b);
    return out;
}

}  // namespace ui
