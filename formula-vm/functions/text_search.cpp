#include "formula-vm/functions/text_search.h"

#include "formula-vm/functions/date_args.h"
#include "formula-vm/functions/errors.h"
#include "formula-vm/functions/text.h"
#include "formula-vm/text.h"

#include <fmt/format.h>

#include <string>
#include <vector>

namespace functions::text {
namespace {

// A text's code points with the bytes each takes; a byte that starts no
// valid sequence is a code point of its own.
struct CodePoint {
    char32_t cp = 0;
    std::string_view bytes;
};

std::vector<CodePoint> code_points(std::string_view text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t len = 1;
        const char32_t cp = vm::decode_utf8(text, i, len);
        if (len == 0) len = 1;
        out.push_back(CodePoint{cp, text.substr(i, len)});
        i += len;
    }
    return out;
}

// The full lower-case form of one code point on its own (it may be several
// code points long).
std::string lower_of(const CodePoint& c) {
    if (c.cp < 0x80) {
        const char b = c.bytes.front();
        return std::string(1, b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
    }
    return vm::unicode_lower(c.bytes);
}

std::vector<std::string> lowered(const std::vector<CodePoint>& cps) {
    std::vector<std::string> out;
    out.reserve(cps.size());
    for (const CodePoint& c : cps) out.push_back(lower_of(c));
    return out;
}

// The code point SEARCH's wildcard pass compares: its full lower-case form
// when that is one code point, else the code point itself (the capital I
// with a dot lower-cases to two and so matches only itself, as in the
// plain pass). "\u00C9" and "\u00E9" compare equal, as "E" and "e" do.
char32_t case_key(const CodePoint& c) {
    if (c.cp < 0x80) return c.cp >= U'A' && c.cp <= U'Z' ? c.cp - U'A' + U'a' : c.cp;
    const std::string lower = lower_of(c);
    std::size_t len = 0;
    const char32_t first = vm::decode_utf8(lower, 0, len);
    return len == lower.size() ? first : c.cp;
}

std::vector<char32_t> case_keys(const std::vector<CodePoint>& cps) {
    std::vector<char32_t> out;
    out.reserve(cps.size());
    for (const CodePoint& c : cps) out.push_back(case_key(c));
    return out;
}

// Does the wildcard pattern match a prefix of text[from..]? Greedy with
// backtracking to the last star: each literal run is placed at its leftmost
// possible spot, which finds a prefix match whenever one exists. A failure
// after the first star means that what follows it fits nowhere from there
// on, so no later start can match either: the first pass stops there, which
// keeps a long text from costing the square of its length.
enum class PrefixMatch { Yes, NotHere, NotFromHereOn };

PrefixMatch wildcard_prefix(const std::vector<CodePoint>& pat, const std::vector<char32_t>& pat_keys,
                            const std::vector<char32_t>& text_keys, std::size_t from) {
    const std::size_t m = pat.size();
    const std::size_t n = text_keys.size();
    std::size_t p = 0;
    std::size_t t = from;
    bool have_star = false;
    std::size_t star_p = 0;
    std::size_t star_t = 0;
    while (true) {
        if (p == m) return PrefixMatch::Yes;
        // "~" makes the character after it literal ("~*" a star, "~?" a
        // question mark, "~~" a tilde), as in the criteria of COUNTIF; a
        // "~" ending the pattern is itself.
        if (pat[p].cp == U'~' && p + 1 < m) {
            if (t < n && pat_keys[p + 1] == text_keys[t]) {
                p += 2;
                ++t;
                continue;
            }
        } else if (pat[p].cp == U'*') {
            have_star = true;
            star_p = p++;
            star_t = t;
            continue;
        } else if (t < n && (pat[p].cp == U'?' || pat_keys[p] == text_keys[t])) {
            ++p;
            ++t;
            continue;
        }
        if (!have_star) return PrefixMatch::NotHere;
        if (star_t >= n) return PrefixMatch::NotFromHereOn;
        t = ++star_t;
        p = star_p + 1;
    }
}

// The code points of text before position i (0-based), and from position i.
std::string_view head(std::string_view text, const std::vector<CodePoint>& cps, std::size_t i) {
    if (i >= cps.size()) return text;
    return text.substr(0, static_cast<std::size_t>(cps[i].bytes.data() - text.data()));
}
std::string_view tail(std::string_view text, const std::vector<CodePoint>& cps, std::size_t i) {
    if (i >= cps.size()) return {};
    return text.substr(static_cast<std::size_t>(cps[i].bytes.data() - text.data()));
}

// FIND's and SEARCH's start: the third argument as a count; missing,
// unreadable or below 1 means the first code point. The 0-based offset.
std::uint64_t start_offset(const LazyArgs& lazy) {
    if (lazy.count < 3) return 0;
    const auto start = count_arg(lazy, 2);
    const auto* s = std::get_if<std::uint64_t>(&start);
    return s == nullptr || *s < 1 ? 0 : *s - 1;
}

EvalResult text_search_position(std::uint64_t p) { return EvalResult::ok(fmt::format("{}", p)); }

EvalResult text_search_find(const LazyArgs& lazy) {
    EvalResult needle = text_arg(lazy, 0);
    if (needle.is_err()) return needle;
    EvalResult within = text_arg(lazy, 1);
    if (within.is_err()) return within;
    if (auto e = error_in(lazy, 2)) return std::move(*e);
    const std::uint64_t offset = start_offset(lazy);
    const std::string_view s = within.text;
    const std::string_view rest = s.substr(vm::byte_offset_of_char(s, offset));
    const std::size_t at = rest.find(needle.text);
    if (at == std::string_view::npos) return value_error();
    return text_search_position(offset + vm::char_count(rest.substr(0, at)) + 1);
}

EvalResult search_text(const LazyArgs& lazy) {
    EvalResult needle = text_arg(lazy, 0);
    if (needle.is_err()) return needle;
    EvalResult within = text_arg(lazy, 1);
    if (within.is_err()) return within;
    if (auto e = error_in(lazy, 2)) return std::move(*e);
    const auto p = search_position(needle.text, within.text, start_offset(lazy));
    if (!p) return value_error();
    return text_search_position(*p);
}

// The non-overlapping occurrences of the old text from the left, as byte
// offsets.
std::vector<std::size_t> occurrences(std::string_view text, std::string_view old) {
    std::vector<std::size_t> out;
    std::size_t at = text.find(old);
    while (at != std::string_view::npos) {
        out.push_back(at);
        at = text.find(old, at + old.size());
    }
    return out;
}

EvalResult substitute(const LazyArgs& lazy) {
    EvalResult text = text_arg(lazy, 0);
    if (text.is_err()) return text;
    EvalResult old = text_arg(lazy, 1);
    if (old.is_err()) return old;
    EvalResult replacement = text_arg(lazy, 2);
    if (replacement.is_err()) return replacement;
    // The fourth argument, when it reads as a number, picks one occurrence.
    std::optional<double> which;
    if (lazy.count >= 4) {
        EvalResult n = text_arg(lazy, 3);
        if (n.is_err()) return n;
        const auto x = to_number(n.text);
        if (const double* v = std::get_if<double>(&x)) which = *v;
    }
    if (which && *which < 1) return value_error();
    // An empty old text occurs nowhere: the text comes back as it is, as on
    // the machine.
    if (old.text.empty()) return text;
    const std::vector<std::size_t> at = occurrences(text.text, old.text);
    std::string out;
    std::size_t copied = 0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        if (which && static_cast<double>(i + 1) != std::trunc(*which)) continue;
        out.append(text.text, copied, at[i] - copied);
        out += replacement.text;
        copied = at[i] + old.text.size();
    }
    out.append(text.text, copied, std::string::npos);
    return EvalResult::ok(std::move(out));
}

EvalResult before_after(const LazyArgs& lazy, bool before) {
    EvalResult text = text_arg(lazy, 0);
    if (text.is_err()) return text;
    EvalResult delimiter = text_arg(lazy, 1);
    if (delimiter.is_err()) return delimiter;
    for (std::size_t i = 2; i < 5; ++i) {
        if (auto e = error_in(lazy, i)) return std::move(*e);
    }
    std::int64_t instance = 1;
    if (lazy.count >= 3) {
        const auto k = int_arg(lazy, 2);
        if (const auto* v = std::get_if<std::int64_t>(&k)) instance = *v;
    }
    if (instance == 0) return value_error();
    bool any_case = false;
    if (lazy.count >= 4) {
        const auto s = switch_arg(lazy, 3);
        if (const bool* v = std::get_if<bool>(&s)) any_case = *v;
    }
    if (lazy.count >= 5) {
        const auto e = int_arg(lazy, 4);
        if (const auto* v = std::get_if<std::int64_t>(&e); v != nullptr && *v != 0) return value_error();
    }
    // if_not_found, an error value included, is the answer when nothing is
    // chosen.
    std::optional<EvalResult> if_not_found;
    if (lazy.count >= 6) if_not_found = text_arg(lazy, 5);

    const std::vector<CodePoint> t = code_points(text.text);
    const std::vector<CodePoint> d = code_points(delimiter.text);
    const std::size_t n = t.size();
    const std::size_t m = d.size();
    std::vector<std::size_t> found;
    if (m > 0) {
        std::vector<std::string> tl;
        std::vector<std::string> dl;
        if (any_case) {
            tl = lowered(t);
            dl = lowered(d);
        }
        auto same = [&](std::size_t i, std::size_t j) { return any_case ? tl[i] == dl[j] : t[i].bytes == d[j].bytes; };
        std::size_t i = 0;
        while (i + m <= n) {
            bool match = true;
            for (std::size_t j = 0; j < m && match; ++j) match = same(i + j, j);
            if (match) {
                found.push_back(i);
                i += m;
            } else {
                ++i;
            }
        }
    }
    const std::uint64_t k = instance > 0 ? static_cast<std::uint64_t>(instance)
                                         : static_cast<std::uint64_t>(-(instance + 1)) + 1;
    if (k > found.size()) {
        if (if_not_found) return std::move(*if_not_found);
        return EvalResult::err("#N/A");
    }
    const std::size_t i = instance > 0 ? found[k - 1] : found[found.size() - k];
    const std::string_view s = text.text;
    return EvalResult::ok(std::string(before ? head(s, t, i) : tail(s, t, i + m)));
}

}  // namespace

std::optional<std::uint64_t> search_position(std::string_view find_text, std::string_view within_text,
                                             std::uint64_t offset) {
    const std::vector<CodePoint> pat = code_points(find_text);
    const std::vector<CodePoint> text = code_points(within_text);
    const std::size_t n = text.size();
    const std::vector<char32_t> pat_keys = case_keys(pat);
    const std::vector<char32_t> text_keys = case_keys(text);
    for (std::uint64_t p = offset; p <= n; ++p) {
        const PrefixMatch at = wildcard_prefix(pat, pat_keys, text_keys, static_cast<std::size_t>(p));
        if (at == PrefixMatch::Yes) return p + 1;
        if (at == PrefixMatch::NotFromHereOn) break;
    }
    // The plain pass: positions stay those of within_text, as each code
    // point is lower-cased on its own.
    const std::vector<std::string> pl = lowered(pat);
    const std::vector<std::string> tl = lowered(text);
    const std::size_t m = pl.size();
    if (offset > n) {
        if (m == 0) return offset + 1;
        return std::nullopt;
    }
    for (std::size_t p = static_cast<std::size_t>(offset); p + m <= n; ++p) {
        bool match = true;
        for (std::size_t j = 0; j < m && match; ++j) match = tl[p + j] == pl[j];
        if (match) return p + 1;
    }
    return std::nullopt;
}

std::optional<EvalResult> search(std::string_view name, const LazyArgs& lazy) {
    if (name == "FIND") return text_search_find(lazy);
    if (name == "SEARCH") return search_text(lazy);
    if (name == "SUBSTITUTE") return substitute(lazy);
    if (name == "TEXTBEFORE") return before_after(lazy, true);
    if (name == "TEXTAFTER") return before_after(lazy, false);
    return std::nullopt;
}

}  // namespace functions::text
