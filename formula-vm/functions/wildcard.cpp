/*
 * Matches texts against wildcard patterns and decides when a lookup value is a pattern at all. A
 * LookupPattern trims and scans its pattern once, then sends each text either to the wildcard
 * matcher or to a plain comparison without regard to ASCII case. The matcher is one template that
 * runs on raw bytes when both sides are ASCII and on decoded code points otherwise, so that "?"
 * always takes a whole character.
 */
#include "formula-vm/functions/wildcard.h"

#include "formula-vm/text.h"

#include <string>
#include <vector>

namespace functions::wildcard {
namespace {

bool is_ascii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// UTF-8 to code points; a stray byte becomes a character of its own so that
// it only ever matches itself.
std::u32string decode(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const auto b0 = static_cast<unsigned char>(s[i]);
        std::size_t need = 0;
        char32_t cp = b0;
        bool ok = true;
        if (b0 < 0x80) {
            need = 0;
        } else if (b0 >= 0xC0 && b0 < 0xE0) {
            need = 1;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 < 0xF0) {
            need = 2;
            cp = b0 & 0x0F;
        } else if (b0 >= 0xF0 && b0 < 0xF8) {
            need = 3;
            cp = b0 & 0x07;
        } else {
            ok = false;
        }
        // The last continuation byte sits at i + need, so a sequence cut off by the end of the
        // text is refused before s[i + k] could read past it.
        if (ok && i + need >= s.size() && need > 0) ok = false;
        for (std::size_t k = 1; ok && k <= need; ++k) {
            const auto b = static_cast<unsigned char>(s[i + k]);
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            if ((b & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (b & 0x3F);
        }
        if (!ok) {
            out.push_back(0x110000u + b0);  // outside Unicode: a raw byte
            // Only the lead byte is consumed, so the bytes after it are tried again as starts of
            // their own.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += need + 1;
    }
    return out;
}

template <class C>
C wildcard_fold(C c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<C>(c - 'A' + 'a') : c;
}

// Greedy matcher with backtracking to the last star; the same answers as a
// full search.
template <class Seq>
bool match_seq(const Seq& pat, const Seq& text) {
    using C = typename Seq::value_type;
    // For "a*bc" on "abbc" the star first takes nothing and "c" fails on the second "b"; the star
    // then takes one "b" and the rest matches.
    const std::size_t m = pat.size();
    const std::size_t n = text.size();
    std::size_t p = 0;
    std::size_t t = 0;
    bool have_star = false;
    std::size_t star_p = 0;
    std::size_t star_t = 0;
    while (t < n) {
        // A "~" that ends the pattern has nothing to escape and falls through to the literal
        // comparison below.
        if (p < m && pat[p] == C('~') && p + 1 < m) {
            if (wildcard_fold(pat[p + 1]) == wildcard_fold(text[t])) {
                p += 2;
                t += 1;
                continue;
            }
        } else if (p < m && pat[p] == C('*')) {
            have_star = true;
            star_p = p;
            star_t = t;
            p += 1;
            continue;
        } else if (p < m && (pat[p] == C('?') || wildcard_fold(pat[p]) == wildcard_fold(text[t]))) {
            p += 1;
            t += 1;
            continue;
        }
        // On a mismatch the last star takes one more character and the pattern restarts behind it.
        // Earlier stars need no retry, because the last one can absorb whatever they would have
        // taken.
        if (!have_star) return false;
        star_t += 1;
        t = star_t;
        p = star_p + 1;
    }
    while (p < m && pat[p] == C('*')) ++p;
    // The text is used up here, so any pattern left over other than stars means no match.
    return p == m;
}

}  // namespace

bool matches(std::string_view pattern, std::string_view text) {
    if (is_ascii(pattern) && is_ascii(text)) return match_seq(pattern, text);
    return match_seq(decode(pattern), decode(text));
}

bool has_unescaped_wildcard(std::string_view pattern) {
    // In "~~*" the first tilde uses up the second, so the star counts as a wildcard; in "~*" it
    // does not.
    bool escaped = false;
    for (char c : pattern) {
        if (escaped) {
            escaped = false;
            // A multi-byte character after "~" is escaped as a whole; its
            // continuation bytes can never be "*", "?" or "~".
            continue;
        }
        if (c == '~') {
            escaped = true;
            continue;
        }
        if (c == '*' || c == '?') return true;
    }
    return false;
}

// wildcard_ is computed from pattern_, which works because pattern_ is declared first in the class
// and so initialized first.
LookupPattern::LookupPattern(std::string_view pattern)
    : pattern_(vm::trim_unicode(pattern)), wildcard_(has_unescaped_wildcard(pattern_)) {}

bool LookupPattern::matches(std::string_view text) const {
    const std::string_view t = vm::trim_unicode(text);
    if (wildcard_) return wildcard::matches(pattern_, t);
    // Tildes are not removed on this path: the pattern "~*" holds no live wildcard and equals the
    // text "~*", not "*".
    return vm::ascii_iequal(pattern_, t);
}

bool matches_lookup(std::string_view pattern, std::string_view text) { return LookupPattern(pattern).matches(text); }

}  // namespace functions::wildcard
