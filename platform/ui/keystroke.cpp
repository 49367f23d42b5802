// Parsing and printing keystrokes in the binding syntax.
#include "platform/ui/keystroke.h"

#include <array>
#include <cctype>

#include <fmt/format.h>

namespace ui {
namespace {

// Turns binding text into keystrokes and back. Parsing splits a sequence at spaces, strips
// modifier words off the front of each stroke and hands what is left to canonical_key, whose empty
// result means the name is no key and becomes an error. Printing writes the modifiers in a fixed
// order, so equal strokes give the same text whatever order they were typed in. It takes the bare
// Keystroke, without the platform_modifier flag, so a stroke read as cmd comes back as ctrl.
constexpr std::array<std::string_view, 17> kNamedKeys = {
    "space", "enter", "tab", "escape", "backspace", "delete", "insert", "home", "end",
    "pageup", "pagedown", "up", "down", "left", "right", "capslock", "menu"};

// The lead byte gives the UTF-8 length, and the string must be exactly that long: 0xe2 announces
// three bytes, so a string of two or four fails.
bool is_single_char(std::string_view s) {
    if (s.empty()) return false;
    const auto c = static_cast<unsigned char>(s[0]);
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xe ? 3 : (c >> 3) == 0x1e ? 4 : 0;
    return len != 0 && len == s.size();
}

}  // namespace

std::string canonical_key(std::string_view name) {
    if (name.empty()) return {};
    std::string k(name);
    if (k.size() > 1)
        for (char& c : k) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (std::isupper(static_cast<unsigned char>(k[0])))
        k[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(k[0])));
    if (k == "page_up") return "pageup";
    if (k == "page_down") return "pagedown";
    for (std::string_view n : kNamedKeys)
        if (k == n) return k;
    // Names of two or three bytes starting with f can only be function keys: f12 passes, while f0,
    // f05 and f25 return empty. A lone f is too short for this branch and is accepted below as a
    // letter.
    if (k.size() >= 2 && k.size() <= 3 && k[0] == 'f') {
        int n = 0;
        for (size_t i = 1; i < k.size(); ++i) {
            if (!std::isdigit(static_cast<unsigned char>(k[i]))) return {};
            n = n * 10 + (k[i] - '0');
        }
        if (n >= 1 && n <= 24 && k[1] != '0') return k;
        return {};
    }
    // A raw space is refused, so that key has to be written as the word space.
    if (is_single_char(k) && static_cast<unsigned char>(k[0]) > 0x20) return k;
    return {};
}

platform::Result<ParsedKeystroke> parse_keystroke(std::string_view text) {
    ParsedKeystroke out;
    Modifiers& m = out.keystroke.modifiers;
    std::string_view rest = text;
    // Modifier words end in a hyphen; the key is what remains (which may
    // itself be "-").
    while (true) {
        size_t dash = rest.find('-');
        // A hyphen in first or last place is left to the key. For "ctrl--" the first pass takes
        // ctrl, the rest is a lone hyphen, and the loop stops with that as the key.
        if (dash == std::string_view::npos || dash == 0 || dash + 1 >= rest.size()) break;
        std::string_view word = rest.substr(0, dash);
        if (word == "ctrl" || word == "control") m.control = true;
        else if (word == "cmd") m.control = out.platform_modifier = true;
        else if (word == "alt") m.alt = true;
        else if (word == "shift") m.shift = true;
        else if (word == "super") m.super = true;
        else if (word == "fn") m.function = true;
        else return platform::Err(fmt::format("parse_keystroke: unknown modifier \"{}\" in \"{}\"", word, text));
        rest = rest.substr(dash + 1);
    }
    std::string key = canonical_key(rest);
    if (key.empty()) return platform::Err(fmt::format("parse_keystroke: unknown key \"{}\" in \"{}\"", rest, text));
    out.keystroke.key = std::move(key);
    return out;
}

platform::Result<std::vector<ParsedKeystroke>> parse_keystrokes(std::string_view text) {
    std::vector<ParsedKeystroke> out;
    size_t at = 0;
    while (at < text.size()) {
        if (text[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = text.find(' ', at);
        if (end == std::string_view::npos) end = text.size();
        auto k = parse_keystroke(text.substr(at, end - at));
        // One bad stroke fails the whole sequence, and the strokes already parsed are dropped.
        if (!k) return platform::Err(k.message());
        out.push_back(std::move(*k));
        at = end;
    }
    if (out.empty()) return platform::Err("parse_keystrokes: no keystroke in \"\"");
    return out;
}

std::string keystroke_text(const Keystroke& k) {
    std::string s;
    if (k.modifiers.control) s += "ctrl-";
    if (k.modifiers.alt) s += "alt-";
    if (k.modifiers.shift) s += "shift-";
    if (k.modifiers.super) s += "super-";
    if (k.modifiers.function) s += "fn-";
    s += k.key;
    return s;
}

std::string keystrokes_text(const std::vector<Keystroke>& ks) {
    std::string s;
    for (const Keystroke& k : ks) {
        if (!s.empty()) s += ' ';
        s += keystroke_text(k);
    }
    return s;
}

}  // namespace ui
