// Pattern translation onto RE2 (Unicode classes, the x flag, the nesting
// limit) and $-group replacement expansion.
#include "formula-vm/functions/regex.h"

#include "formula-vm/text.h"

#include <re2/re2.h>
#include <unicode/regex.h>
#include <unicode/uniset.h>
#include <unicode/utext.h>

#include <fmt/format.h>

#include <cctype>
#include <map>
#include <utility>
#include <vector>

namespace functions {
namespace {

constexpr int kMaxNesting = 250;
constexpr std::int64_t kMaxProgramBytes = 10 << 20;

bool is_flag_byte(char c) { return c == 'i' || c == 'm' || c == 's' || c == 'U' || c == 'x' || c == '-'; }

// A flag group "(?flags)" or "(?flags:" starting at p[i] ('('): its flags
// text and the byte that ends it, when it is one.
std::optional<std::pair<std::string_view, char>> flag_group_at(std::string_view p, std::size_t i) {
    if (i + 2 >= p.size() || p[i + 1] != '?') return std::nullopt;
    std::size_t j = i + 2;
    while (j < p.size() && is_flag_byte(p[j])) ++j;
    if (j == i + 2 || j >= p.size() || (p[j] != ')' && p[j] != ':')) return std::nullopt;
    return std::make_pair(p.substr(i + 2, j - i - 2), p[j]);
}

// The members a class escape stands for, in Unicode or (for ASCII texts)
// in their ASCII part, and the members of \D inside a class.
struct ClassMembers {
    std::string_view digit;
    std::string_view word;
    std::string_view space;
    std::string_view non_digit;
    bool unicode = false;
};

constexpr ClassMembers kUnicodeMembers = {
    "\\p{Nd}", "\\p{L}\\p{M}\\p{Nd}\\p{Pc}",
    "\\t\\n\\x{0B}\\f\\r\\x{20}\\x{85}\\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}",
    "\\P{Nd}", true};
constexpr ClassMembers kAsciiMembers = {"0-9", "0-9A-Za-z_", "\\t\\n\\x{0B}\\f\\r\\x{20}", "\\x{00}-/:-\\x{7F}"};

// Where the class that opens at p[i] ('[') ends: the index of its closing
// ']', or none when it is not closed. A ']' right after "[" or "[^" is a
// member, an escape takes its next byte, and a POSIX item "[:name:]" stays
// inside.
std::optional<std::size_t> class_end(std::string_view p, std::size_t i) {
    std::size_t j = i + 1;
    if (j < p.size() && p[j] == '^') ++j;
    if (j < p.size() && p[j] == ']') ++j;
    while (j < p.size()) {
        if (p[j] == '\\') {
            j += 2;
            continue;
        }
        if (p[j] == '[' && j + 1 < p.size() && p[j + 1] == ':') {
            const std::size_t close = p.find(":]", j + 2);
            if (close != std::string_view::npos) {
                j = close + 2;
                continue;
            }
        }
        if (p[j] == ']') return j;
        ++j;
    }
    return std::nullopt;
}

// The Unicode members of \w, \s and \d as sets, built once and never
// modified (threads only read them).
icu::UnicodeSet set_of(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet set(icu::UnicodeString::fromUTF8(pattern), status);
    if (U_FAILURE(status)) set.clear();
    return set;
}
const icu::UnicodeSet& unicode_word() {
    static const icu::UnicodeSet set = set_of("[\\p{L}\\p{M}\\p{Nd}\\p{Pc}]");
    return set;
}
const icu::UnicodeSet& unicode_space() {
    static const icu::UnicodeSet set =
        set_of("[\\u0009-\\u000D\\u0020\\u0085\\u00A0\\u1680\\u2000-\\u200A\\u2028\\u2029\\u202F\\u205F\\u3000]");
    return set;
}
const icu::UnicodeSet& unicode_digit() {
    static const icu::UnicodeSet set = set_of("[\\p{Nd}]");
    return set;
}

// One member of a class body at p[k]: a single code point, or a set for a
// class escape or property. None for what is not read here (POSIX items,
// nested classes, set operations, unknown escapes).
struct ClassAtom {
    std::optional<char32_t> cp;
    icu::UnicodeSet set;
};

std::optional<ClassAtom> class_atom(std::string_view p, std::size_t& k) {
    ClassAtom atom;
    if (p[k] == '[' || (p[k] == '&' && k + 1 < p.size() && p[k + 1] == '&') ||
        (p[k] == '~' && k + 1 < p.size() && p[k + 1] == '~')) {
        return std::nullopt;
    }
    if (p[k] != '\\') {
        std::size_t len = 1;
        atom.cp = vm::decode_utf8(p, k, len);
        k += len == 0 ? 1 : len;
        return atom;
    }
    if (k + 1 >= p.size()) return std::nullopt;
    const char e = p[k + 1];
    k += 2;
    auto hex = [&](std::string_view digits) -> std::optional<char32_t> {
        if (digits.empty() || digits.size() > 6) return std::nullopt;
        char32_t v = 0;
        for (char d : digits) {
            const int x = d >= '0' && d <= '9' ? d - '0' : d >= 'a' && d <= 'f' ? d - 'a' + 10
                          : d >= 'A' && d <= 'F' ? d - 'A' + 10 : -1;
            if (x < 0) return std::nullopt;
            v = v * 16 + static_cast<char32_t>(x);
        }
        if (v > 0x10FFFF) return std::nullopt;
        return v;
    };
    switch (e) {
    case 'd': atom.set = unicode_digit(); return atom;
    case 'D': atom.set = unicode_digit(); atom.set.complement(); return atom;
    case 'w': atom.set = unicode_word(); return atom;
    case 'W': atom.set = unicode_word(); atom.set.complement(); return atom;
    case 's': atom.set = unicode_space(); return atom;
    case 'S': atom.set = unicode_space(); atom.set.complement(); return atom;
    case 'n': atom.cp = U'\n'; return atom;
    case 't': atom.cp = U'\t'; return atom;
    case 'r': atom.cp = U'\r'; return atom;
    case 'f': atom.cp = U'\f'; return atom;
    case 'v': atom.cp = U'\v'; return atom;
    case 'a': atom.cp = 7; return atom;
    case 'x': {
        if (k < p.size() && p[k] == '{') {
            const std::size_t close = p.find('}', k);
            if (close == std::string_view::npos) return std::nullopt;
            atom.cp = hex(p.substr(k + 1, close - k - 1));
            k = close + 1;
        } else {
            if (k + 2 > p.size()) return std::nullopt;
            atom.cp = hex(p.substr(k, 2));
            k += 2;
        }
        if (!atom.cp) return std::nullopt;
        return atom;
    }
    case 'p':
    case 'P': {
        std::string_view name;
        if (k < p.size() && p[k] == '{') {
            const std::size_t close = p.find('}', k);
            if (close == std::string_view::npos) return std::nullopt;
            name = p.substr(k + 1, close - k - 1);
            k = close + 1;
        } else {
            if (k >= p.size()) return std::nullopt;
            name = p.substr(k, 1);
            ++k;
        }
        UErrorCode status = U_ZERO_ERROR;
        const std::string text = "[\\p{" + std::string(name) + "}]";
        atom.set.applyPattern(icu::UnicodeString::fromUTF8(text), status);
        if (U_FAILURE(status)) return std::nullopt;
        if (e == 'P') atom.set.complement();
        return atom;
    }
    default: break;
    }
    // An escaped ASCII punctuation character stands for itself.
    if (static_cast<unsigned char>(e) < 0x80 && !std::isalnum(static_cast<unsigned char>(e))) {
        atom.cp = static_cast<char32_t>(static_cast<unsigned char>(e));
        return atom;
    }
    return std::nullopt;
}

// The class p[i..end] ('[' to ']') as an explicit set of code-point ranges,
// so that \W and \S inside it keep their Unicode meaning (the engine knows
// only ASCII ones there and has no set difference to build "[^\W_]"). None
// when the body holds something not read here; the class then goes to the
// engine as written.
std::optional<std::string> class_as_ranges(std::string_view p, std::size_t i, std::size_t end) {
    std::size_t k = i + 1;
    const bool negated = k < end && p[k] == '^';
    if (negated) ++k;
    icu::UnicodeSet members;
    bool first = true;
    while (k < end) {
        // A ']' first in the class and a '-' first or last are members.
        if ((first && p[k] == ']') || (p[k] == '-' && (first || k + 1 == end))) {
            members.add(static_cast<UChar32>(p[k]));
            ++k;
            first = false;
            continue;
        }
        first = false;
        auto lo = class_atom(p, k);
        if (!lo) return std::nullopt;
        if (lo->cp && k + 1 < end && p[k] == '-') {
            std::size_t after = k + 1;
            auto hi = class_atom(p, after);
            if (!hi || !hi->cp || *hi->cp < *lo->cp) return std::nullopt;
            members.add(static_cast<UChar32>(*lo->cp), static_cast<UChar32>(*hi->cp));
            k = after;
            continue;
        }
        if (lo->cp) {
            members.add(static_cast<UChar32>(*lo->cp));
        } else {
            members.addAll(lo->set);
        }
    }
    if (negated) members.complement();
    members.removeAllStrings();
    members.remove(0xD800, 0xDFFF);
    if (members.isEmpty()) return std::string("[^\\x{0}-\\x{10FFFF}]");
    std::string out = "[";
    for (int32_t r = 0; r < members.getRangeCount(); ++r) {
        const auto a = static_cast<std::uint32_t>(members.getRangeStart(r));
        const auto b = static_cast<std::uint32_t>(members.getRangeEnd(r));
        out += a == b ? fmt::format("\\x{{{:X}}}", a) : fmt::format("\\x{{{:X}}}-\\x{{{:X}}}", a, b);
    }
    out += "]";
    return out;
}

// Does the class p[i..end] hold \W or \S, whose ASCII meaning the engine
// would apply there?
bool holds_negated_class_escape(std::string_view p, std::size_t i, std::size_t end) {
    for (std::size_t k = i + 1; k + 1 < end; ++k) {
        if (p[k] != '\\') continue;
        if (p[k + 1] == 'W' || p[k + 1] == 'S') return true;
        ++k;
    }
    return false;
}

// The engine's \d, \w and \s know ASCII only; the formula language's know
// Unicode. Outside a class they become Unicode classes, inside one their
// members are spliced in, and a class holding \W or \S is written out as
// its Unicode ranges. \b keeps the engine's meaning. The engine has no (?x)
// flag either: in extended mode white space and "#" comments outside
// classes are dropped here, and the x is taken out of the flag group.
// Returns none when groups nest deeper than the limit.
std::optional<std::string> translate_pattern(std::string_view p, const ClassMembers& classes) {
    const std::string_view kDigit = classes.digit;
    const std::string_view kWord = classes.word;
    const std::string_view kSpace = classes.space;
    std::string out;
    out.reserve(p.size() + 16);
    bool in_class = false;
    bool extended = false;
    // The extended flag of every open group, restored when it closes.
    std::vector<bool> outer_modes;
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char e = p[i + 1];
            std::string_view members;
            bool negated = false;
            switch (e) {
            case 'd': members = kDigit; break;
            case 'D': members = kDigit; negated = true; break;
            case 'w': members = kWord; break;
            case 'W': members = kWord; negated = true; break;
            case 's': members = kSpace; break;
            case 'S': members = kSpace; negated = true; break;
            default: break;
            }
            if (members.empty() || (in_class && negated && e != 'D')) {
                // Other escapes (and negated classes inside a class, which
                // have no spliced form) pass through unchanged.
                out.push_back(c);
                out.push_back(e);
            } else if (in_class) {
                out += e == 'D' ? classes.non_digit : members;
            } else {
                out += negated ? "[^" : "[";
                out += members;
                out += "]";
            }
            ++i;
            continue;
        }
        if (in_class) {
            // A POSIX item "[:alpha:]" does not end the class at its ']'.
            if (c == '[' && i + 1 < p.size() && p[i + 1] == ':') {
                const std::size_t close = p.find(":]", i + 2);
                if (close != std::string_view::npos) {
                    out.append(p.substr(i, close + 2 - i));
                    i = close + 1;
                    continue;
                }
            }
            if (c == ']') in_class = false;
            out.push_back(c);
            continue;
        }
        if (extended) {
            if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
            if (c == '#') {
                while (i + 1 < p.size() && p[i + 1] != '\n') ++i;
                continue;
            }
        }
        if (c == '[') {
            if (classes.unicode) {
                const auto end = class_end(p, i);
                if (end && holds_negated_class_escape(p, i, *end)) {
                    if (auto ranges = class_as_ranges(p, i, *end)) {
                        out += *ranges;
                        i = *end;
                        continue;
                    }
                }
            }
            in_class = true;
            out.push_back(c);
            // A ']' right after '[' or '[^' is a member, not the end.
            if (i + 1 < p.size() && p[i + 1] == '^') out.push_back(p[++i]);
            if (i + 1 < p.size() && p[i + 1] == ']') out.push_back(p[++i]);
            continue;
        }
        if (c == '(') {
            if (const auto group = flag_group_at(p, i)) {
                const auto [flags, close] = *group;
                const std::size_t minus = flags.find('-');
                const std::string_view on = flags.substr(0, minus);
                const std::string_view off = minus == std::string_view::npos ? std::string_view() : flags.substr(minus);
                bool mode = extended;
                if (on.find('x') != std::string_view::npos) mode = true;
                if (off.find('x') != std::string_view::npos) mode = false;
                std::string kept;
                for (char f : on) {
                    if (f != 'x') kept.push_back(f);
                }
                std::string kept_off;
                for (char f : off) {
                    if (f != 'x' && f != '-') kept_off.push_back(f);
                }
                if (!kept_off.empty()) kept += "-" + kept_off;
                if (close == ')') {
                    if (!kept.empty()) out += "(?" + kept + ")";
                    extended = mode;
                } else {
                    if (static_cast<int>(outer_modes.size()) >= kMaxNesting) return std::nullopt;
                    outer_modes.push_back(extended);
                    out += "(?" + kept + ":";
                    extended = mode;
                }
                i += 2 + flags.size();
                continue;
            }
            if (static_cast<int>(outer_modes.size()) >= kMaxNesting) return std::nullopt;
            outer_modes.push_back(extended);
        } else if (c == ')' && !outer_modes.empty()) {
            extended = outer_modes.back();
            outer_modes.pop_back();
        }
        out.push_back(c);
    }
    return out;
}

// Does the pattern test a word boundary, \b or \B, outside a class?
bool has_word_boundary(std::string_view p) {
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p[i] == '\\') {
            if (i + 1 < p.size() && (p[i + 1] == 'b' || p[i + 1] == 'B')) return true;
            ++i;
        } else if (p[i] == '[') {
            const auto end = class_end(p, i);
            if (!end) return false;
            i = *end;
        }
    }
    return false;
}

// A translated pattern in ICU's syntax, where both engines read it alike:
// "(?P<name>" becomes "(?<name>", and "$" (the end of the text in RE2
// unless (?m) is on) becomes "\z". None for what the two read apart: the
// (?U) and (?m) flags, RE2's byte escape \C, one-letter properties
// ("\pL"), and classes holding "[", "&&" or "--", which ICU takes as set
// operations; such a pattern keeps RE2's ASCII boundaries.
std::optional<std::string> icu_syntax(std::string_view p) {
    std::string out;
    out.reserve(p.size() + 8);
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char c = p[i];
        if (c == '\\' && i + 1 < p.size()) {
            const char e = p[i + 1];
            if (e == 'C') return std::nullopt;
            if ((e == 'p' || e == 'P') && (i + 2 >= p.size() || p[i + 2] != '{')) return std::nullopt;
            out.append(p.substr(i, 2));
            ++i;
            continue;
        }
        if (c == '[') {
            const auto end = class_end(p, i);
            if (!end) return std::nullopt;
            const std::string_view body = p.substr(i + 1, *end - i - 1);
            // An escaped character is itself in both; a bare "[" (a POSIX
            // item or a nested set) and the pairs are not.
            for (std::size_t k = 0; k < body.size(); ++k) {
                if (body[k] == '\\') {
                    ++k;
                    continue;
                }
                if (body[k] == '[') return std::nullopt;
                if (k + 1 < body.size() && (body[k] == '&' || body[k] == '-') && body[k + 1] == body[k]) {
                    return std::nullopt;
                }
            }
            out.append(p.substr(i, *end - i + 1));
            i = *end;
            continue;
        }
        if (c == '(' && i + 1 < p.size() && p[i + 1] == '?') {
            if (i + 2 < p.size() && p[i + 2] == 'P' && i + 3 < p.size() && p[i + 3] == '<') {
                out += "(?<";
                i += 3;
                continue;
            }
            if (const auto group = flag_group_at(p, i)) {
                if (group->first.find_first_of("Um") != std::string_view::npos) return std::nullopt;
            }
        }
        if (c == '$') {
            out += "\\z";
            continue;
        }
        out.push_back(c);
    }
    return out;
}

bool is_name_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Group index of a reference name: digits name a group by number, anything
// else by its name; -1 when there is no such group.
int group_index(const re2::RE2& re, std::string_view name) {
    bool digits = !name.empty();
    for (char c : name) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        if (name.size() > 9) return -1;
        const int n = std::stoi(std::string(name));
        return n <= re.NumberOfCapturingGroups() ? n : -1;
    }
    const auto& named = re.NamedCapturingGroups();
    const auto it = named.find(std::string(name));
    return it == named.end() ? -1 : it->second;
}

void expand(std::string& out, const re2::RE2& re, std::string_view replacement,
            const std::vector<std::string_view>& groups) {
    std::size_t i = 0;
    while (i < replacement.size()) {
        const char c = replacement[i];
        if (c != '$' || i + 1 >= replacement.size()) {
            out.push_back(c);
            ++i;
            continue;
        }
        if (replacement[i + 1] == '$') {
            out.push_back('$');
            i += 2;
            continue;
        }
        std::string_view name;
        std::size_t next = i + 1;
        if (replacement[next] == '{') {
            const std::size_t close = replacement.find('}', next + 1);
            if (close == std::string_view::npos) {
                out.push_back('$');
                ++i;
                continue;
            }
            name = replacement.substr(next + 1, close - next - 1);
            next = close + 1;
        } else {
            std::size_t end = next;
            while (end < replacement.size() && is_name_byte(replacement[end])) ++end;
            name = replacement.substr(next, end - next);
            next = end;
        }
        if (name.empty()) {
            // A "$" that starts no reference stands for itself.
            out.push_back('$');
            ++i;
            continue;
        }
        const int g = group_index(re, name);
        if (g >= 0 && static_cast<std::size_t>(g) < groups.size() && groups[g].data() != nullptr) {
            out.append(groups[g].data(), groups[g].size());
        }
        i = next;
    }
}

}  // namespace

// A pattern compiled by ICU for its Unicode word boundaries.
struct Pattern::UnicodeWords {
    std::unique_ptr<icu::RegexPattern> pattern;
};

namespace {

// The pattern compiled by ICU with the options RE2 got: "." stops only at a
// line feed, as in RE2. None when ICU refuses it.
std::unique_ptr<Pattern::UnicodeWords> unicode_words(std::string_view translated, bool case_insensitive) {
    const auto text = icu_syntax(translated);
    if (!text) return nullptr;
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    std::uint32_t flags = UREGEX_UNIX_LINES;
    if (case_insensitive) flags |= UREGEX_CASE_INSENSITIVE;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(*text), flags, where, status));
    if (U_FAILURE(status) || compiled == nullptr) return nullptr;
    auto words = std::make_unique<Pattern::UnicodeWords>();
    words->pattern = std::move(compiled);
    return words;
}

}  // namespace

Pattern::Pattern(std::unique_ptr<re2::RE2> re, std::unique_ptr<UnicodeWords> words)
    : re_(std::move(re)), words_(std::move(words)) {}
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;
Pattern::~Pattern() = default;

bool is_ascii_text(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

std::optional<Pattern> Pattern::compile(std::string_view pattern, bool case_insensitive, bool ascii_subject) {
    if (pattern.empty()) return std::nullopt;
    const auto rewritten = translate_pattern(pattern, ascii_subject ? kAsciiMembers : kUnicodeMembers);
    if (!rewritten) return std::nullopt;
    re2::RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(kMaxProgramBytes);
    options.set_case_sensitive(!case_insensitive);
    auto re = std::make_unique<re2::RE2>(*rewritten, options);
    if (!re->ok()) return std::nullopt;
    // RE2 has checked the pattern (no back-references, no look-around, the
    // size limit); only its ASCII word boundaries would be wrong here.
    std::unique_ptr<UnicodeWords> words;
    if (!ascii_subject && has_word_boundary(*rewritten)) words = unicode_words(*rewritten, case_insensitive);
    return Pattern(std::move(re), std::move(words));
}

bool Pattern::next_match(std::string_view text, std::size_t pos, std::vector<std::string_view>& groups) const {
    const std::size_t n = static_cast<std::size_t>(re_->NumberOfCapturingGroups()) + 1;
    groups.assign(n, std::string_view());
    if (!words_) {
        std::vector<re2::StringPiece> pieces(n);
        if (!re_->Match(re2::StringPiece(text.data(), text.size()), pos, text.size(), re2::RE2::UNANCHORED,
                        pieces.data(), static_cast<int>(n))) {
            return false;
        }
        for (std::size_t g = 0; g < n; ++g) {
            if (pieces[g].data() != nullptr) groups[g] = std::string_view(pieces[g].data(), pieces[g].size());
        }
        return true;
    }
    // The matcher reads the UTF-8 text in place, so its indexes are byte
    // offsets.
    UErrorCode status = U_ZERO_ERROR;
    UText* input = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    std::unique_ptr<icu::RegexMatcher> matcher(words_->pattern->matcher(status));
    bool found = false;
    if (U_SUCCESS(status) && matcher != nullptr) {
        // ICU judges a boundary at the end of the text by the character
        // before its reading position, which a search starting right there
        // has not moved yet: the text is handed over already read up to
        // `pos`.
        utext_setNativeIndex(input, static_cast<int64_t>(pos));
        matcher->reset(input);
        matcher->setTimeLimit(kMaxBoundarySteps, status);
        found = U_SUCCESS(status) && matcher->find(static_cast<int64_t>(pos), status) && U_SUCCESS(status);
        for (std::size_t g = 0; found && g < n; ++g) {
            const int64_t a = matcher->start64(static_cast<int32_t>(g), status);
            const int64_t b = matcher->end64(static_cast<int32_t>(g), status);
            if (U_SUCCESS(status) && a >= 0 && b >= a) {
                groups[g] = text.substr(static_cast<std::size_t>(a), static_cast<std::size_t>(b - a));
                // An empty group still took part: it needs a place in the text.
                if (groups[g].data() == nullptr) groups[g] = std::string_view(text.data() + a, 0);
            }
        }
    }
    if (U_FAILURE(status)) {
        gave_up_ = true;
        found = false;
    }
    matcher.reset();
    utext_close(input);
    return found;
}

bool Pattern::matches(std::string_view text) const {
    if (!words_) return re2::RE2::PartialMatch(re2::StringPiece(text.data(), text.size()), *re_);
    std::vector<std::string_view> groups;
    return next_match(text, 0, groups);
}

std::optional<std::string_view> Pattern::first_match(std::string_view text) const {
    std::vector<std::string_view> groups;
    if (!next_match(text, 0, groups)) return std::nullopt;
    return groups[0];
}

std::string Pattern::escape(std::string_view text) {
    return re2::RE2::QuoteMeta(re2::StringPiece(text.data(), text.size()));
}

std::vector<std::pair<std::size_t, std::size_t>> Pattern::match_ranges(std::string_view text,
                                                                      std::size_t limit) const {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    std::vector<std::string_view> groups;
    std::size_t pos = 0;
    std::size_t last_end = std::string_view::npos;
    while (out.size() < limit && pos <= text.size()) {
        if (!next_match(text, pos, groups)) break;
        const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
        const std::size_t end = start + groups[0].size();
        if (start == end && start == last_end) {
            // As in replace_nth: no empty match where the last one ended.
            if (start >= text.size()) break;
            std::size_t len = 1;
            (void)vm::decode_utf8(text, start, len);
            pos = start + len;
            continue;
        }
        out.emplace_back(start, end);
        last_end = end;
        pos = end;
    }
    return out;
}

std::string Pattern::replace_all(std::string_view text, std::string_view replacement) const {
    return replace_nth(text, replacement, 0);
}

std::string Pattern::replace_nth(std::string_view text, std::string_view replacement,
                                 std::uint64_t occurrence) const {
    std::vector<std::string_view> groups;
    std::string out;
    std::size_t copied = 0;
    std::size_t pos = 0;
    std::size_t last_end = std::string_view::npos;
    std::uint64_t seen = 0;
    while (pos <= text.size()) {
        if (!next_match(text, pos, groups)) break;
        const auto start = static_cast<std::size_t>(groups[0].data() - text.data());
        const std::size_t end = start + groups[0].size();
        if (start == end && start == last_end) {
            // No empty match right where the previous match ended: step over
            // one character and search again.
            if (start >= text.size()) break;
            std::size_t len = 1;
            (void)vm::decode_utf8(text, start, len);
            pos = start + len;
            continue;
        }
        ++seen;
        if (occurrence == 0 || seen == occurrence) {
            out.append(text.substr(copied, start - copied));
            expand(out, *re_, replacement, groups);
            copied = end;
            if (seen == occurrence) break;
        }
        last_end = end;
        pos = end;
    }
    out.append(text.substr(copied));
    return out;
}

}  // namespace functions
