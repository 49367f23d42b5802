/*
 * Computes positions in UTF-8 text for the editor's motions and does two rewrites, case mapping
 * and line shifting. Character steps go through vim_next_char and vim_prev_char, which settle the
 * common cases with plain_break and ask ICU only about pairs that might join. The motions combine
 * these steps with vim_line_start and vim_line_end, and several finish in vim_clamp_normal so that
 * the cursor rests on a character. The only state that outlasts a call is ICU's iterator, one per
 * thread.
 */
#include "code-editor/vim_text.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <optional>

#include "platform/core/utf8.h"

namespace code_editor {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, so the top two bits tell them from lead bytes
// and ASCII.
bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

CharClass class_at(std::string_view text, size_t p) { return vim_char_class(vim_char_at(text, p)); }

bool space_or_tab(char c) { return c == ' ' || c == '\t'; }

}  // namespace

char32_t vim_char_at(std::string_view text, size_t p) {
    if (p >= text.size()) return 0;
    return platform::decode_utf8(text.substr(p)).first;
}

namespace {

int32_t cluster_break(char32_t c) {
    return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
}

// Whether a reader sees a break between the characters a and b on their own:
// b starts afresh (no accent, joiner, spacing mark, second regional letter or
// Hangul jamo) and a neither prefixes nor joins what follows. When this says
// no, ICU decides from the surrounding characters.
bool plain_break(char32_t a, char32_t b) {
    if (a < 0x80 && b < 0x80) return true;  // CR LF too: the line ends at its "\n"
    if (b == U'\n') return true;
    const int32_t gb = cluster_break(b), ga = cluster_break(a);
    const bool b_fresh = gb == U_GCB_OTHER || gb == U_GCB_CONTROL || gb == U_GCB_CR || gb == U_GCB_LF;
    return b_fresh && ga != U_GCB_PREPEND && ga != U_GCB_ZWJ;
}

// A cluster longer than this many bytes (a pile of stacked marks) is
// stepped through in pieces of about this size.
constexpr size_t kClusterWindow = 1024;

// ICU's character break over [from, to), a piece of one line: the first
// boundary after `at` (forward) or the last one before it.
size_t icu_boundary(std::string_view text, size_t from, size_t to, size_t at, bool forward) {
    // One iterator per thread, opened once: opening one loads ICU's rules.
    struct Iterator {
        UBreakIterator* bi = nullptr;
        Iterator() {
            UErrorCode status = U_ZERO_ERROR;
            bi = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
            if (U_FAILURE(status)) bi = nullptr;
        }
        ~Iterator() {
            if (bi) ubrk_close(bi);
        }
    };
    thread_local Iterator it;
    // If ICU cannot be opened or reports a failure, the whole piece counts as one character, so a
    // caller still gets a usable offset.
    const size_t fallback = forward ? to : from;
    if (!it.bi) return fallback;
    UErrorCode status = U_ZERO_ERROR;
    const std::string_view piece = text.substr(from, to - from);
    UText ut = UTEXT_INITIALIZER;
    // The UText reads the UTF-8 bytes in place and its indexes are byte offsets, so a result only
    // needs `from` added. The iterator outlives ut, hence each call has to set the text before it
    // asks for a boundary.
    utext_openUTF8(&ut, piece.data(), static_cast<int64_t>(piece.size()), &status);
    if (U_SUCCESS(status)) ubrk_setUText(it.bi, &ut, &status);
    std::optional<size_t> out;
    if (U_SUCCESS(status)) {
        // Both callers pass pieces of at most kClusterWindow bytes, so the relative offset fits an
        // int32_t.
        const auto rel = static_cast<int32_t>(at - from);
        const int32_t b = forward ? ubrk_following(it.bi, rel) : ubrk_preceding(it.bi, rel);
        if (b != UBRK_DONE) out = from + static_cast<size_t>(b);
    }
    utext_close(&ut);
    return out.value_or(fallback);
}

// Advances by at least one byte and not past the end, so a loop over the text ends whatever length
// the decoder reports.
size_t next_code_point(std::string_view text, size_t p) {
    return std::min(text.size(), p + std::max<size_t>(1, platform::decode_utf8(text.substr(p)).second));
}

// Needs 0 < p <= text.size(): the byte before p is read without a check.
size_t prev_code_point(std::string_view text, size_t p) {
    size_t q = p - 1;
    // At most three continuation bytes precede a lead byte.
    for (int i = 0; i < 3 && q > 0 && continuation(static_cast<unsigned char>(text[q])); ++i) --q;
    return q;
}

}  // namespace

// A character is what a reader takes for one (a grapheme cluster: a letter
// with its accents, an emoji with its skin tone, a flag, a family joined by
// U+200D), so that no command stops inside one or takes half of it. A
// cluster never runs over a "\n".
size_t vim_next_char(std::string_view text, size_t p) {
    if (p >= text.size()) return text.size();
    const size_t q = next_code_point(text, p);
    // Three ways out without ICU: nothing follows, the character is the line break itself, or the
    // pair clearly separates.
    if (q >= text.size() || text[p] == '\n' || plain_break(vim_char_at(text, p), vim_char_at(text, q))) return q;
    const size_t window = std::min(text.size(), p + kClusterWindow);
    const size_t nl = text.substr(0, window).find('\n', q);
    // ICU is shown only the rest of this line, at most 1024 bytes. When the window cuts a code
    // point, the loop below moves the end back to that code point's first byte.
    size_t to = nl == std::string_view::npos ? window : nl;
    while (to > q && to < text.size() && continuation(static_cast<unsigned char>(text[to]))) --to;
    if (to <= q) return q;
    // The max keeps the step at one code point or more, so loops over characters advance whatever
    // ICU answers.
    return std::max(q, icu_boundary(text, p, to, p, true));
}

size_t vim_prev_char(std::string_view text, size_t p) {
    p = std::min(p, text.size());
    if (p == 0) return 0;
    const size_t q = prev_code_point(text, p);
    if (q == 0 || text[q] == '\n') return q;
    // The break in question lies before q, so the pair to judge is q and the code point ahead of
    // it. For "e" followed by U+0301 there is no plain break; ICU is asked and gives the offset of
    // the "e".
    const size_t before = prev_code_point(text, q);
    if (text[before] == '\n' || plain_break(vim_char_at(text, before), vim_char_at(text, q))) return q;
    // The mirror of the window in vim_next_char: 1024 bytes back, then cut to the start of the
    // line and moved forward to the start of a code point.
    size_t from = p - std::min(p, kClusterWindow);
    const size_t nl = text.substr(from, q - from).rfind('\n');
    if (nl != std::string_view::npos) from += nl + 1;
    while (from < q && continuation(static_cast<unsigned char>(text[from]))) ++from;
    return std::min(q, icu_boundary(text, from, p, p, false));
}

size_t vim_forward_chars(std::string_view text, size_t p, uint64_t count, size_t limit) {
    limit = std::min(limit, text.size());
    for (uint64_t i = 0; i < count && p < limit; ++i) p = vim_next_char(text, p);
    // The last step may jump over a limit that lies inside a character, and p may have started
    // beyond it; both cases come back to limit.
    return std::min(p, limit);
}

size_t vim_back_chars(std::string_view text, size_t p, uint64_t count, size_t limit) {
    p = std::min(p, text.size());
    for (uint64_t i = 0; i < count && p > limit; ++i) p = vim_prev_char(text, p);
    return std::max(p, limit);
}

CharClass vim_char_class(char32_t c) {
    // White space is tested first, so a character falls into one class only.
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE)) return CharClass::Whitespace;
    return vim_is_word_char(c) ? CharClass::Word : CharClass::Other;
}

bool vim_is_word_char(char32_t c) {
    if (c == U'_') return true;
    if (c < 0x80) return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
    const auto u = static_cast<UChar32>(c);
    if (u_hasBinaryProperty(u, UCHAR_ALPHABETIC)) return true;
    // Numeric characters that are not alphabetic count too, which makes "²" and "½" word
    // characters.
    const int8_t t = u_charType(u);
    return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

size_t vim_line_start(std::string_view text, size_t p) {
    p = std::min(p, text.size());
    // At 0, p - 1 would wrap to the largest size_t and rfind would search the whole text.
    if (p == 0) return 0;
    // Searching from p - 1 leaves out a "\n" at p itself, which belongs to the line it ends. In
    // "ab\ncd" offset 2 gives 0 and offset 3 gives 3.
    const size_t nl = text.rfind('\n', p - 1);
    return nl == std::string_view::npos ? 0 : nl + 1;
}

size_t vim_line_end(std::string_view text, size_t p) {
    p = std::min(p, text.size());
    const size_t nl = text.find('\n', p);
    return nl == std::string_view::npos ? text.size() : nl;
}

bool vim_line_empty(std::string_view text, size_t p) { return vim_line_start(text, p) == vim_line_end(text, p); }

size_t vim_column_of(std::string_view text, size_t p) {
    p = std::min(p, text.size());
    size_t column = 0;
    // Walks from the line start, so the cost grows with the column. In "éa", with a two-byte "é",
    // the "a" at byte 2 has column 1.
    for (size_t q = vim_line_start(text, p); q < p; q = vim_next_char(text, q)) ++column;
    return column;
}

size_t vim_offset_of_column(std::string_view text, size_t line_start, uint64_t column) {
    return vim_forward_chars(text, line_start, column, vim_line_end(text, line_start));
}

size_t vim_line_index(std::string_view text, size_t p) {
    p = std::min(p, text.size());
    return static_cast<size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(p), '\n'));
}

size_t vim_clamp_normal(std::string_view text, size_t p) {
    p = std::min(p, text.size());
    const size_t s = vim_line_start(text, p), e = vim_line_end(text, p);
    size_t q = std::max(s, std::min(p, e));
    // At the end of a non-empty line the cursor goes back onto the last character: in "abc\n"
    // offset 3 becomes 2. An empty line has s == e and keeps its offset.
    if (q == e && s != e) q = vim_prev_char(text, q);
    return q;
}

size_t vim_first_non_blank(std::string_view text, size_t p) {
    const size_t s = vim_line_start(text, p), e = vim_line_end(text, p);
    for (size_t q = s; q < e; q = vim_next_char(text, q))
        if (vim_char_class(vim_char_at(text, q)) != CharClass::Whitespace) return q;
    // A line of blanks only has no such character, and its start stands in.
    return s;
}

size_t vim_last_line_first_non_blank(std::string_view text) {
    // A text that ends in "\n" has an empty last line, so the result is then the text length.
    const size_t nl = text.rfind('\n');
    return vim_first_non_blank(text, nl == std::string_view::npos ? 0 : nl + 1);
}

size_t vim_line_first_non_blank(std::string_view text, uint64_t n) {
    size_t p = 0;
    for (uint64_t i = 1; i < n; ++i) {
        const size_t nl = text.find('\n', p);
        if (nl == std::string_view::npos) break;
        p = nl + 1;
    }
    return vim_first_non_blank(text, p);
}

size_t vim_motion_left(std::string_view text, size_t cursor, uint64_t count) {
    return vim_back_chars(text, cursor, count, vim_line_start(text, cursor));
}

size_t vim_motion_right(std::string_view text, size_t cursor, uint64_t count) {
    // The forward step may reach the line end; the clamp puts it back on the last character, so a
    // large count stays on the line.
    return vim_clamp_normal(text, vim_forward_chars(text, cursor, count, vim_line_end(text, cursor)));
}

size_t vim_motion_vertical_to(std::string_view text, size_t cursor, int64_t delta, uint64_t column) {
    size_t s = vim_line_start(text, cursor), e = vim_line_end(text, cursor);
    if (delta > 0) {
        // An e below the text size means that text[e] is a "\n", so another line, perhaps an empty
        // one, starts at e + 1.
        for (int64_t i = 0; i < delta && e < text.size(); ++i) {
            s = e + 1;
            e = vim_line_end(text, s);
        }
    } else {
        for (int64_t i = 0; i > delta && s > 0; --i) {
            // An s above 0 means that a "\n" sits at s - 1, and that offset is the end of the line
            // before.
            e = s - 1;
            s = vim_line_start(text, e);
        }
    }
    // The limit e cuts a column the target line does not have: column 5 on the line "ab" stops at
    // its end, and the clamp sets it on "b".
    return vim_clamp_normal(text, vim_forward_chars(text, s, column, e));
}

size_t vim_word_forward_target(std::string_view text, size_t cursor, uint64_t count) {
    size_t i = std::min(cursor, text.size());
    auto skip_space = [&] {
        while (i < text.size() && class_at(text, i) == CharClass::Whitespace) i = vim_next_char(text, i);
    };
    // Each count leaves a run of one class and the white space after it; starting in white space,
    // skipping that uses up the count. In "ab, cd" counts of 1, 2 and 3 from offset 0 give 2, 4
    // and 6. Newlines are white space, so the motion crosses lines.
    for (uint64_t n = 0; n < count && i < text.size(); ++n) {
        const CharClass c = class_at(text, i);
        if (c == CharClass::Whitespace) {
            skip_space();
            continue;
        }
        while (i < text.size() && class_at(text, i) == c) i = vim_next_char(text, i);
        skip_space();
    }
    return i;
}

size_t vim_motion_word_forward(std::string_view text, size_t cursor, uint64_t count) {
    // The target can be the text length, where the cursor may rest only if the last line is empty.
    return vim_clamp_normal(text, vim_word_forward_target(text, cursor, count));
}

size_t vim_motion_word_backward(std::string_view text, size_t cursor, uint64_t count) {
    size_t i = std::min(cursor, text.size());
    // Each count steps back over white space and then to the start of the run it meets: in "ab cd"
    // offset 4 goes to 3 and the next count to 0.
    for (uint64_t n = 0; n < count; ++n) {
        if (i == 0) return 0;
        // Characters i-1 down to index 1: index 0 is never the start of a
        // backward step of its own, it is where the motion ends.
        size_t j = vim_prev_char(text, i);
        while (j > 0 && class_at(text, j) == CharClass::Whitespace) j = vim_prev_char(text, j);
        if (j == 0) return 0;
        i = j;
        const CharClass c = class_at(text, i);
        while (i > 0 && class_at(text, vim_prev_char(text, i)) == c) i = vim_prev_char(text, i);
    }
    return vim_clamp_normal(text, i);
}

size_t vim_motion_word_end(std::string_view text, size_t cursor, uint64_t count) {
    size_t i = std::min(cursor, text.size());
    for (uint64_t n = 0; n < count && i < text.size(); ++n) {
        // Leaving the current character first lets a cursor that is already on a word's end go on
        // to the next word: in "ab cd" offset 1 gives 4.
        i = vim_next_char(text, i);
        while (i < text.size() && class_at(text, i) == CharClass::Whitespace) i = vim_next_char(text, i);
        // No further word follows, so the last character of the text is taken and the remaining
        // counts are dropped.
        if (i >= text.size()) {
            i = vim_prev_char(text, text.size());
            break;
        }
        const CharClass c = class_at(text, i);
        // `next` looks one character ahead, so i stops on the last character of the run and not
        // behind it.
        for (size_t next = vim_next_char(text, i); next < text.size() && class_at(text, next) == c;
             next = vim_next_char(text, i))
            i = next;
    }
    return vim_clamp_normal(text, i);
}

size_t vim_paragraph_forward(std::string_view text, size_t cursor, uint64_t count) {
    size_t p = vim_line_start(text, cursor);
    for (uint64_t n = 0; n < count; ++n) {
        // p is a line start throughout, so a line end equal to p means an empty line. Empty lines
        // at the cursor are passed first, then filled ones up to the next empty line: in "a\n\nb"
        // a count of 1 from offset 0 gives 2, a count of 2 the text length 4.
        while (vim_line_end(text, p) == p) {
            if (p >= text.size()) return text.size();
            p = p + 1;
        }
        while (vim_line_end(text, p) != p) {
            const size_t e = vim_line_end(text, p);
            if (e >= text.size()) return text.size();
            p = e + 1;
        }
    }
    return p;
}

size_t vim_paragraph_backward(std::string_view text, size_t cursor, uint64_t count) {
    size_t p = vim_line_start(text, cursor);
    // Passes empty lines, then filled ones, upwards; p - 1 is the "\n" of the line before, so its
    // line start is that line's. In "a\n\nb" offset 3 goes to 2 and a second count to 0.
    for (uint64_t n = 0; n < count && p != 0; ++n) {
        while (p > 0 && vim_line_empty(text, p)) p = vim_line_start(text, p - 1);
        while (p > 0 && !vim_line_empty(text, p)) p = vim_line_start(text, p - 1);
        if (!vim_line_empty(text, p)) return 0;
    }
    return p;
}

std::optional<size_t> vim_find_matching_close(std::string_view text, size_t start, char32_t open, char32_t close) {
    // The opening character at start brings depth to 1, so the partner is the closing one met at
    // depth 1. In "(a(b)c)" from 0, the one at 4 lowers depth from 2 to 1 and the one at 6 is
    // returned.
    int64_t depth = 0;
    for (size_t p = std::min(start, text.size()); p < text.size(); p = vim_next_char(text, p)) {
        const char32_t c = vim_char_at(text, p);
        if (c == open) ++depth;
        else if (c == close) {
            if (depth == 1) return p;
            --depth;
        }
    }
    return std::nullopt;
}

std::optional<size_t> vim_match_bracket(std::string_view text, size_t cursor) {
    static constexpr std::string_view kOpen = "([{", kClose = ")]}";
    const size_t e = vim_line_end(text, cursor);
    // The first bracket from the cursor to the line end decides; if it has no partner, no later
    // one is tried. Single bytes are enough because an ASCII bracket cannot occur inside a
    // multi-byte UTF-8 character.
    for (size_t p = std::min(cursor, text.size()); p < e; ++p) {
        if (const size_t k = kOpen.find(text[p]); k != std::string_view::npos)
            return vim_find_matching_close(text, p, static_cast<char32_t>(kOpen[k]), static_cast<char32_t>(kClose[k]));
        if (const size_t k = kClose.find(text[p]); k != std::string_view::npos) {
            int64_t depth = 0;
            // The condition lowers q before the body runs, so the walk starts on the closing
            // bracket itself, which brings depth to 1, and still reaches offset 0. It may leave
            // the line, and only brackets of the same kind count.
            for (size_t q = p + 1; q-- > 0;) {
                if (text[q] == kClose[k]) ++depth;
                else if (text[q] == kOpen[k] && --depth == 0) return q;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::optional<std::string> vim_word_under_cursor(std::string_view text, size_t cursor) {
    const size_t s = vim_line_start(text, cursor), e = vim_line_end(text, cursor);
    size_t c = std::max(s, std::min(cursor, e));
    size_t begin = 0;
    // On a word character the word is widened to the left; elsewhere the next word of the same
    // line is taken, so in "foo = bar" offset 4 gives "bar".
    if (c < e && vim_is_word_char(vim_char_at(text, c))) {
        begin = c;
        while (begin > s && vim_is_word_char(vim_char_at(text, vim_prev_char(text, begin)))) begin = vim_prev_char(text, begin);
    } else {
        while (c < e && !vim_is_word_char(vim_char_at(text, c))) c = vim_next_char(text, c);
        if (c >= e) return std::nullopt;
        begin = c;
    }
    size_t end = begin;
    while (end < e && vim_is_word_char(vim_char_at(text, end))) end = vim_next_char(text, end);
    return std::string(text.substr(begin, end - begin));
}

std::string vim_map_case(std::string_view text, CaseMapping mapping) {
    std::string out;
    out.reserve(text.size());
    for (size_t p = 0; p < text.size();) {
        const auto [c, len] = platform::decode_utf8(text.substr(p));
        const auto u = static_cast<UChar32>(c);
        bool upper = mapping == CaseMapping::Upper, lower = mapping == CaseMapping::Lower;
        // Toggle goes by each character's own case; one that has neither, such as a digit, is
        // copied as it stands.
        if (mapping == CaseMapping::Toggle) {
            upper = u_hasBinaryProperty(u, UCHAR_LOWERCASE);
            lower = !upper && u_hasBinaryProperty(u, UCHAR_UPPERCASE);
        }
        if (!upper && !lower) {
            out.append(text.substr(p, len));
        } else {
            // The full mapping of one character (the sharp s upper-cases to "SS").
            UChar src[2];
            // ICU takes UTF-16 here, where a character above U+FFFF fills two units, hence the
            // size of src.
            int32_t n = 0;
            U16_APPEND_UNSAFE(src, n, u);
            UChar dst[8];
            UErrorCode status = U_ZERO_ERROR;
            // Each character is mapped without its neighbours, so a capital sigma at the end of a
            // Greek word becomes "σ" and not the final form "ς".
            const int32_t m = upper ? u_strToUpper(dst, 8, src, n, "", &status) : u_strToLower(dst, 8, src, n, "", &status);
            if (U_FAILURE(status)) {
                out.append(text.substr(p, len));
            } else {
                // U16_NEXT joins surrogate pairs, so whole code points are written as UTF-8 even
                // when the mapping gave several.
                for (int32_t i = 0; i < m;) {
                    UChar32 cp;
                    U16_NEXT(dst, i, m, cp);
                    platform::append_utf8(out, static_cast<char32_t>(cp));
                }
            }
        }
        p += len;
    }
    return out;
}

std::string vim_shifted_lines(std::string_view region, size_t width, bool outdent) {
    width = std::max<size_t>(width, 1);
    std::string out;
    size_t p = 0;
    while (true) {
        const size_t nl = region.find('\n', p);
        // A region that ends in "\n" yields one last empty piece, which gets no indent, so the
        // number of line breaks stays the same.
        std::string_view piece = region.substr(p, nl == std::string_view::npos ? std::string_view::npos : nl - p);
        if (outdent) {
            // A tab counts as one towards width, just like a space: width 4 removes the tab and
            // three spaces from a line that starts with a tab and five spaces.
            size_t k = 0;
            while (k < piece.size() && k < width && space_or_tab(piece[k])) ++k;
            out.append(piece.substr(k));
        } else {
            if (!piece.empty()) out.append(width, ' ');
            out.append(piece);
        }
        if (nl == std::string_view::npos) break;
        out += '\n';
        p = nl + 1;
    }
    return out;
}

}  // namespace code_editor
