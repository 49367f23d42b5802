// Binding-string matching and menu labels.
#include "configs/binding.h"

#include <array>

#include "platform/core/ascii.h"
#include "platform/ui/keystroke.h"

namespace configs {
namespace {

using platform::ascii_lower;
using platform::ascii_upper;
using platform::ascii_iequals;

// Plain comparisons do not depend on the locale and are well defined for bytes above 127, which
// simply give false.
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// The page keys' two spellings name one key; the canonical one is the UI
// layer's ("pagedown", "pageup").
std::string_view unify_page_key(std::string_view key) {
    // Case is ignored here, so "Page_Down" becomes "pagedown"; any other key comes back as the
    // caller's own view, its case unchanged.
    if (ascii_iequals(key, "page_down")) return "pagedown";
    if (ascii_iequals(key, "page_up")) return "pageup";
    return key;
}

// Must not outlive the binding string it was parsed from, as `key` may point into it.
struct Chord {
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    std::string_view key;  // a view into the binding, or an alias's key
};

// The plus key needs a word because "+" is the separator: "ctrl+plus" names it, while "ctrl++"
// splits into "ctrl" and two empty tokens.
enum class Token : unsigned char { Key, Ctrl, Alt, Shift, Plus, Equal, Minus };

// Dispatches on the length first: most tokens are one-letter keys.
Token classify(std::string_view t) {
    switch (t.size()) {
        case 3:
            // Sets the same flag as "ctrl", so "cmd+s" and "ctrl+s" are one binding.
            if (ascii_iequals(t, "cmd")) return Token::Ctrl;
            if (ascii_iequals(t, "alt") || ascii_iequals(t, "opt")) return Token::Alt;
            return Token::Key;
        case 4:
            if (ascii_iequals(t, "ctrl")) return Token::Ctrl;
            if (ascii_iequals(t, "plus")) return Token::Plus;
            return Token::Key;
        case 5:
            if (ascii_iequals(t, "shift")) return Token::Shift;
            if (ascii_iequals(t, "equal")) return Token::Equal;
            if (ascii_iequals(t, "minus")) return Token::Minus;
            return Token::Key;
        case 6: return ascii_iequals(t, "equals") ? Token::Equal : Token::Key;
        default: return Token::Key;
    }
}

// Splits in place: no allocation.
Chord parse_chord(std::string_view binding) {
    // Tokens may come in any order, and of several keys the last wins: "a+b" has the key "b".
    // Nothing is trimmed, so in "ctrl + s" the token "ctrl " is a key and not a modifier.
    Chord c;
    size_t start = 0;
    while (true) {
        const size_t plus = binding.find('+', start);
        // For "ctrl+shift+s" the tokens start at 0, 5 and 11, and the last runs to the end. After
        // a trailing "+" `start` equals the size, which `substr` allows, and the token is empty.
        const std::string_view token = binding.substr(start, plus == std::string_view::npos ? binding.npos : plus - start);
        switch (classify(token)) {
            case Token::Ctrl: c.ctrl = true; break;
            case Token::Alt: c.alt = true; break;
            case Token::Shift: c.shift = true; break;
            case Token::Plus: c.key = "+"; break;
            case Token::Equal: c.key = "="; break;
            case Token::Minus: c.key = "-"; break;
            case Token::Key: c.key = token; break;
        }
        if (plus == std::string_view::npos) break;
        start = plus + 1;
    }
    return c;
}

// `key` has been through unify_page_key.
bool matches(std::string_view binding, std::string_view key, bool ctrl, bool shift, bool alt) {
    // Modifiers must agree both ways: "ctrl+s" does not match while Shift is held as well.
    const Chord c = parse_chord(binding);
    return c.ctrl == ctrl && c.shift == shift && c.alt == alt && ascii_iequals(unify_page_key(c.key), key);
}

struct NamedKey {
    std::string_view name;
    std::string_view label;
};

// Both spellings of the page keys are listed because labels are made from the key as written,
// without `unify_page_key`.
constexpr std::array<NamedKey, 19> kKeyLabels = {{
    {"up", "\xE2\x86\x91"},
    {"down", "\xE2\x86\x93"},
    {"left", "\xE2\x86\x90"},
    {"right", "\xE2\x86\x92"},
    {"home", "Home"},
    {"end", "End"},
    {"pageup", "PgUp"},
    {"page_up", "PgUp"},
    {"pagedown", "PgDn"},
    {"page_down", "PgDn"},
    {"enter", "Enter"},
    {"return", "Enter"},
    {"backspace", "Backspace"},
    {"del", "Del"},
    {"delete", "Del"},
    {"esc", "Esc"},
    {"escape", "Esc"},
    {"space", "Space"},
    {"tab", "Tab"},
}};

// An "f" and at least one digit, in either case: "f5" and "F12" pass, "f" and "f1a" do not. The
// number has no upper bound.
bool is_function_key(std::string_view key) {
    if (key.size() < 2 || ascii_lower(key[0]) != 'f') return false;
    for (size_t i = 1; i < key.size(); ++i)
        if (!is_ascii_digit(key[i])) return false;
    return true;
}

std::string key_label(std::string_view key) {
    for (const NamedKey& k : kKeyLabels)
        if (ascii_iequals(key, k.name)) return std::string(k.label);
    std::string out(key);
    // Thus "s" becomes "S" and "f5" becomes "F5", while a longer name outside the table, such as
    // "insert", keeps its spelling.
    if (key.size() == 1 || is_function_key(key))
        for (char& ch : out) ch = ascii_upper(ch);
    return out;
}

bool is_blank(std::string_view s) {
    for (char ch : s)
        if (!is_ascii_space(ch)) return false;
    return true;
}

}  // namespace

bool keystroke_matches_binding(std::span<const std::string> bindings, std::string_view key, bool ctrl, bool shift,
                               bool alt) {
    // Done once for the pressed key; `matches` does the same for each bound key.
    const std::string_view unified = unify_page_key(key);
    for (const std::string& b : bindings)
        if (matches(b, unified, ctrl, shift, alt)) return true;
    return false;
}

bool keystroke_matches_binding(std::span<const std::string> bindings, const ui::Keystroke& keystroke) {
    const ui::Modifiers& m = keystroke.modifiers;
    return keystroke_matches_binding(bindings, keystroke.key, m.control, m.shift, m.alt);
}

namespace {

// The symbols a US layout types with Shift.
bool shifted_symbol(std::string_view key) {
    static constexpr std::string_view kShifted = "~!@#$%^&*()_+{}|:\"<>?";
    return key.size() == 1 && kShifted.find(key[0]) != std::string_view::npos;
}

}  // namespace

bool keystroke_matches_grid_binding(std::span<const std::string> bindings, const ui::Keystroke& keystroke) {
    const ui::Modifiers& m = keystroke.modifiers;
    // A binding has no way to ask for super, so a keystroke with it held matches nothing.
    if (m.super) return false;
    const std::string key = ui::canonical_key(keystroke.key);
    if (key.empty()) return false;
    for (const std::string& b : bindings) {
        const Chord c = parse_chord(b);
        // The cheap flags are compared first, before a canonical key string is built for the
        // binding.
        if (c.ctrl != m.control || c.alt != m.alt) continue;
        const std::string bound = ui::canonical_key(c.key);
        if (bound.empty() || bound != key) continue;
        // Typing a symbol such as "+" on a US layout holds Shift, though "ctrl+plus" does not name
        // it, so for these symbols a difference in Shift is overlooked. For other keys Shift has
        // to agree.
        if (c.shift == m.shift || shifted_symbol(bound)) return true;
    }
    return false;
}

std::optional<std::string> binding_label(std::span<const std::string> bindings) {
    // Only the first binding is shown. A blank one is refused here, since parsing would take its
    // spaces for a key.
    if (bindings.empty() || is_blank(bindings.front())) return std::nullopt;
    const Chord c = parse_chord(bindings.front());
    // A binding of modifiers alone, such as "ctrl+shift", has no key and gets no label.
    if (c.key.empty()) return std::nullopt;
    std::string label;
    // The order is fixed whatever the binding's own: "shift+cmd+s" gives "Ctrl+Shift+S".
    if (c.ctrl) label += "Ctrl+";
    if (c.alt) label += "Alt+";
    if (c.shift) label += "Shift+";
    label += key_label(c.key);
    return label;
}

}  // namespace configs
