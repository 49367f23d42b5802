/*
 * Leads a point on a compiled page back to the main text by matching words, since the runs carry
 * no source positions. All runs are joined into one stream, the word under the point is cut from
 * it, and every whole occurrence of that word in the source becomes a candidate. Candidates are
 * ranked by the kind of syntax they stand in, then by how far the surrounding characters agree,
 * then by their order. Offsets are bytes throughout, while stepping goes by UTF-8 code points.
 */
#include "typst-doc/page_text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <optional>

#include "typst-doc/ide/syntax.h"

namespace typst_doc {

namespace {

using ide::Leaf;
using ide::LeafKind;

// The code point starting at byte `i` and its length; a stray byte stands
// for itself.
char32_t code_point(std::string_view s, size_t i, size_t* len) {
    // The lead byte gives the length, and a sequence cut off by the end of the text falls back to
    // one byte. For E2 80 93 the lead leaves 2, then (2 << 6) | 0 = 128 and (128 << 6) | 0x13 =
    // 0x2013. `i` must lie inside the text.
    const auto b = static_cast<unsigned char>(s[i]);
    size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 1;
    if (i + n > s.size()) n = 1;
    char32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    *len = n;
    return cp;
}

// Steps back over continuation bytes (10xxxxxx) to the start of the code point before `i`; at 0 it
// stays at 0.
size_t previous_start(std::string_view s, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return i;
}

bool is_space(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

// Letters, digits and the underscore, and any other character outside
// ASCII except spaces, dashes, quotes and the ellipsis (which the
// typesetter makes of plain ASCII punctuation).
bool is_word(char32_t c) {
    if (c < 0x80) return std::isalnum(static_cast<int>(c)) || c == '_';
    if (is_space(c)) return false;
    return !(c >= 0x2010 && c <= 0x2027);
}

bool word_at(std::string_view s, size_t i) {
    size_t n = 0;
    return i < s.size() && is_word(code_point(s, i, &n));
}

bool word_before(std::string_view s, size_t i) { return i > 0 && word_at(s, previous_start(s, i)); }

// Whether [at, at + len) of `s` is `word` standing whole: a word is not
// a piece of a longer word, a single mark stands anywhere.
bool whole(std::string_view s, size_t at, size_t len, bool marks) {
    if (marks) return true;
    return !word_before(s, at) && !word_at(s, at + len);
}

// Only places that start below `before` count. locate_in_source() uses that to number a word on
// the pages: the count of earlier occurrences is its rank.
std::vector<size_t> occurrences(std::string_view s, std::string_view word, bool marks, size_t before = SIZE_MAX) {
    std::vector<size_t> out;
    for (size_t at = s.find(word); at != std::string_view::npos && at < before; at = s.find(word, at + 1))
        if (whole(s, at, word.size(), marks)) out.push_back(at);
    return out;
}

// How many characters around a place read alike in the pages' text and
// in the source, each run of white space counting as one on both sides.
int context_score(std::string_view page, size_t p_start, size_t p_end, std::string_view src, size_t s_start,
                  size_t s_end) {
    // At most this many steps are compared in each direction, so one score lies between 0 and 48.
    constexpr int kReach = 24;
    auto space = [](std::string_view s, size_t i) {
        size_t n = 0;
        return is_space(code_point(s, i, &n));
    };
    int score = 0;
    size_t i = p_start, j = s_start;
    // Walks left from both places until the first difference. With "the red fox" on the page and
    // "a red fox" in the source, the word "fox" scores 5: the space, d, e, r and the next space
    // agree, then "e" meets "a".
    for (int k = 0; k < kReach && i > 0 && j > 0; ++k) {
        const size_t pi = previous_start(page, i), sj = previous_start(src, j);
        // A whole run of white space is passed on each side in one step, because a line break on
        // the page may be a single space or an indented new line in the source.
        if (space(page, pi) && space(src, sj)) {
            while (i > 0 && space(page, previous_start(page, i))) i = previous_start(page, i);
            while (j > 0 && space(src, previous_start(src, j))) j = previous_start(src, j);
        } else if (page.substr(pi, i - pi) == src.substr(sj, j - sj)) {
            i = pi;
            j = sj;
        } else {
            break;
        }
        ++score;
    }
    auto skip = [&](std::string_view s, size_t at) {
        size_t len = 0;
        while (at < s.size() && is_space(code_point(s, at, &len))) at += len;
        return at;
    };
    i = p_end;
    j = s_end;
    // The same walk to the right, starting after the word; the first difference ends it here too.
    for (int k = 0; k < kReach && i < page.size() && j < src.size(); ++k) {
        size_t pn = 0, sn = 0;
        code_point(page, i, &pn);
        code_point(src, j, &sn);
        if (space(page, i) && space(src, j)) {
            i = skip(page, i);
            j = skip(src, j);
        } else if (page.substr(i, pn) == src.substr(j, sn)) {
            i += pn;
            j += sn;
        } else {
            break;
        }
        ++score;
    }
    return score;
}

// The pages' text in reading order: runs on one line that touch are
// joined, any other step starts a new line.
struct Placed {
    // Page index, run index within that page, and the byte of the stream where the run's text
    // begins.
    size_t page = 0, run = 0, at = 0;
};
// Fills `placed` with one entry for every run, empty ones included, so that a run can be found
// again in the stream.
std::string page_stream(const std::vector<PageText>& pages, std::vector<Placed>& placed) {
    std::string out;
    const TextRun* prev = nullptr;
    size_t prev_page = 0;
    for (size_t p = 0; p < pages.size(); ++p) {
        for (size_t r = 0; r < pages[p].runs.size(); ++r) {
            const TextRun& run = pages[p].runs[r];
            if (prev) {
                // Same line means that the boxes' bottom edges agree and the new run starts where
                // the last one ended, both within half a point. A run at x 10 with width 20 is
                // continued by one at 30.2, not by one at 34. This keeps a word whole when it was
                // split into several runs.
                const bool same_line = prev_page == p && std::fabs((prev->y + prev->h) - (run.y + run.h)) < 0.5f &&
                                       std::fabs(run.x - (prev->x + prev->w)) < 0.5f;
                if (!same_line) out += '\n';
            }
            placed.push_back({p, r, out.size()});
            out += run.text;
            prev = &run;
            prev_page = p;
        }
    }
    return out;
}

// The byte of `run` under the share `f` of its advance.
size_t byte_under(const TextRun& run, float f) {
    std::vector<size_t> starts;
    for (size_t i = 0, n = 0; i < run.text.size(); i += n) {
        code_point(run.text, i, &n);
        starts.push_back(i);
    }
    if (starts.empty()) return 0;
    size_t index = 0;
    // With one glyph for each character, the last glyph starting at or before `f` is the one hit.
    // Otherwise, as with ligatures, the characters are taken as equally wide: 4 characters and f =
    // 0.6 give index 2, and f = 1 is held at the last index, 3.
    if (run.glyphs.size() == starts.size()) {
        for (size_t g = 0; g < run.glyphs.size(); ++g)
            if (run.glyphs[g] <= f) index = g;
    } else {
        index = static_cast<size_t>(std::clamp(f, 0.f, 1.f) * static_cast<float>(starts.size()));
        index = std::min(index, starts.size() - 1);
    }
    return starts[index];
}

// Lower is better. Comments get -1 and are dropped by the caller; a place without a leaf counts as
// code, tier 2.
int tier_of(const Leaf* leaf) {
    if (!leaf) return 2;
    switch (leaf->kind) {
        case LeafKind::Text:
            return 0;
        case LeafKind::Str:
        case LeafKind::Raw:
            return 1;
        case LeafKind::Comment:
            return -1;
        default:
            return 2;
    }
}

// For a value written in `let name = …` on the line of `at`: the `#name`
// places of the markup that show it, in order.
std::vector<size_t> shown_by(const ide::TypstSyntax& syntax, size_t at) {
    const std::string& text = syntax.text();
    // The search starts one byte before `at`, so a line feed standing at `at` itself is not taken
    // for the start of the line.
    const size_t line = text.rfind('\n', at == 0 ? 0 : at - 1);
    const size_t line_start = (line == std::string::npos || at == 0) ? 0 : line + 1;
    const std::vector<Leaf>& leaves = syntax.leaves();
    std::string_view name;
    size_t binding = 0;
    for (size_t i = 0; i < leaves.size() && leaves[i].start < at; ++i) {
        if (leaves[i].start < line_start) continue;
        // The first `let` on the line decides, and the first identifier after it is the name.
        // Without both before `at` the name stays empty and no uses are returned.
        if (leaves[i].kind == LeafKind::Keyword && syntax.leaf_text(leaves[i]) == "let") {
            for (size_t k = i + 1; k < leaves.size() && leaves[k].start < at; ++k)
                if (leaves[k].kind == LeafKind::Ident) {
                    name = syntax.leaf_text(leaves[k]);
                    binding = leaves[k].start;
                    break;
                }
            break;
        }
    }
    std::vector<size_t> uses;
    if (name.empty()) return uses;
    // The identifier must follow the hash directly. For `let total = 42` a hit on 42 thus leads to
    // the places that say `#total`.
    for (size_t i = 0; i + 1 < leaves.size(); ++i)
        if (leaves[i].kind == LeafKind::Hash && leaves[i + 1].kind == LeafKind::Ident &&
            leaves[i + 1].start == leaves[i].end && leaves[i + 1].start != binding &&
            syntax.leaf_text(leaves[i + 1]) == name)
            uses.push_back(leaves[i + 1].start);
    return uses;
}

}  // namespace

// Links win over text. After that the steps depend on each other: find the run, place it in the
// stream, widen to the word, count its rank, then weigh the places in the source.
PreviewHit locate_in_source(std::string_view main_text, const std::vector<PageText>& pages, size_t page, float x_pt,
                            float y_pt) {
    if (page >= pages.size()) return std::monostate{};
    auto inside = [&](float x, float y, float w, float h) {
        return x_pt >= x && x_pt <= x + w && y_pt >= y && y_pt <= y + h;
    };
    for (const LinkArea& link : pages[page].links)
        if (inside(link.x, link.y, link.w, link.h)) return PreviewUrl{link.url};

    const std::vector<TextRun>& runs = pages[page].runs;
    std::optional<size_t> hit;
    // Runs are in painting order, so going backwards finds the one on top. The width test also
    // keeps the division by run.w below from dividing by zero.
    for (size_t r = runs.size(); r-- > 0;)
        if (runs[r].w > 0 && inside(runs[r].x, runs[r].y, runs[r].w, runs[r].h)) {
            hit = r;
            break;
        }
    if (!hit) return std::monostate{};

    std::vector<Placed> placed;
    const std::string stream = page_stream(pages, placed);
    const auto place = std::find_if(placed.begin(), placed.end(),
                                    [&](const Placed& p) { return p.page == page && p.run == *hit; });
    const TextRun& run = runs[*hit];
    if (place == placed.end() || run.text.empty()) return std::monostate{};
    const size_t pos = place->at + byte_under(run, (x_pt - run.x) / run.w);

    size_t n = 0;
    const char32_t c = code_point(stream, pos, &n);
    if (is_space(c)) return std::monostate{};
    const bool marks = !is_word(c);
    size_t start = pos, end = pos + n;
    // Widened in the stream and not in the run, so that a word spread over touching runs is taken
    // whole. A mark stays a single character.
    if (!marks) {
        while (start > 0 && word_before(stream, start)) start = previous_start(stream, start);
        while (word_at(stream, end)) {
            code_point(stream, end, &n);
            end += n;
        }
    }
    const std::string_view word = std::string_view(stream).substr(start, end - start);
    // How often the word already stood on the pages before this place; compared below with each
    // candidate's index.
    const size_t rank = occurrences(stream, word, marks, start).size();

    const ide::TypstSyntax syntax{std::string(main_text)};
    struct Candidate {
        size_t at;
        int tier, score;
        size_t index;
    };
    std::vector<Candidate> found;
    // Candidates are numbered within their own tier, so a mention in a string does not shift the
    // count of those in markup text.
    std::vector<size_t> per_tier(3, 0);
    for (const size_t at : occurrences(main_text, word, marks)) {
        const int tier = tier_of(syntax.leaf_at(at));
        if (tier < 0) continue;
        found.push_back({at, tier, context_score(stream, start, end, main_text, at, at + word.size()),
                         per_tier[static_cast<size_t>(tier)]++});
    }
    if (found.empty()) return std::monostate{};
    const int best_tier = std::min_element(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) {
                              return a.tier < b.tier;
                          })->tier;
    const Candidate* best = nullptr;
    // The larger value comes first because the subtraction is unsigned. On a full tie the strict
    // comparison below keeps the earlier place.
    auto distance = [&](const Candidate& k) { return k.index > rank ? k.index - rank : rank - k.index; };
    for (const Candidate& k : found) {
        if (k.tier != best_tier) continue;
        if (!best || k.score > best->score || (k.score == best->score && distance(k) < distance(*best))) best = &k;
    }
    // In code the word may be a bound value, so the place that shows it is preferred. The rank
    // picks among the uses and is held at the last one: rank 5 with 2 uses takes the second.
    if (best_tier == 2) {
        const std::vector<size_t> uses = shown_by(syntax, best->at);
        if (!uses.empty()) return uses[std::min(rank, uses.size() - 1)];
    }
    return best->at;
}

}  // namespace typst_doc
