/*
 * Turns the leaves of a parsed Typst text into coloured spans for one range of it. Most kinds of
 * leaf map straight to a colour, while plain text takes its look from the heading, strong or
 * emphasised text around it. That state depends on earlier markers, so the walk starts at the
 * paragraph's beginning, before the range, and drops the spans that end ahead of it. Leaves must
 * be visited in text order, as the state and the merging of neighbouring spans both build on the
 * leaf before.
 */
#include "typst-doc/ide/highlight.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace typst_doc::ide {

namespace {

// How far back a range's paragraph is looked for: a text without blank
// lines is read from at most this many leaves before the range.
constexpr size_t kParagraphLookBack = 4096;

// These words arrive as Keyword leaves but are coloured as constants, and a `#` before one follows
// suit.
bool constant_word(std::string_view w) { return w == "true" || w == "false" || w == "none" || w == "auto"; }

// The last entry of `modes` is the innermost one; a leaf without modes doesn't count as markup.
bool markup_mode(const Leaf& l) { return !l.modes.empty() && l.modes.back() == Mode::Markup; }

// Two newlines in one Space leaf make a blank line, even with blanks between them; a single one
// just wraps the line. Outside markup, blank lines break nothing.
bool paragraph_break(const TypstSyntax& s, const Leaf& l) {
    if (l.kind != LeafKind::Space || !markup_mode(l)) return false;
    const std::string_view t = s.leaf_text(l);
    return std::count(t.begin(), t.end(), '\n') >= 2;
}

// Accepts null and answers false, so callers can pass the neighbour of the first or last leaf
// unchecked.
bool punct(const TypstSyntax& s, const Leaf* l, std::string_view text) {
    return l && l->kind == LeafKind::Punct && s.leaf_text(*l) == text;
}

// Whether only blanks stand between the line's start and `offset`.
bool line_start(std::string_view text, size_t offset) {
    while (offset > 0 && (text[offset - 1] == ' ' || text[offset - 1] == '\t')) --offset;
    return offset == 0 || text[offset - 1] == '\n';
}

// The state of strong and emphasised text, kept apart inside each content
// block `[…]`: markers inside a block pair up among themselves.
struct Emphases {
    bool strong = false;
    bool emphasis = false;
};

}  // namespace

// `from` and `to` are byte offsets, with `to` left out. Spans come back in text order and are not
// cut to the range: a leaf that straddles an edge is given whole. Text with no special look gets
// no span.
std::vector<HighlightSpan> typst_highlights(const TypstSyntax& syntax, size_t from, size_t to) {
    std::vector<HighlightSpan> out;
    const std::vector<Leaf>& leaves = syntax.leaves();
    const std::string_view text = syntax.text();
    if (leaves.empty() || from >= to) return out;

    // The first leaf that ends after `from`. The binary search relies on the leaves being sorted
    // by their end.
    const size_t first = static_cast<size_t>(
        std::partition_point(leaves.begin(), leaves.end(), [&](const Leaf& l) { return l.end <= from; }) -
        leaves.begin());
    size_t i = first;
    // Stops at the leaf right after a paragraph break, where no marker is open. If the limit is
    // hit first, the walk starts mid-paragraph with nothing open, and a marker further back goes
    // unseen.
    for (size_t steps = 0; i > 0 && steps < kParagraphLookBack && !paragraph_break(syntax, leaves[i - 1]); ++steps) --i;

    const auto add = [&](size_t start, size_t end, HighlightKind kind) {
        // Leaves read only for their state end here. With `from` at 10, a leaf 6..10 is dropped
        // and a leaf 8..12 kept.
        if (end <= from || start >= to || start >= end) return;
        // Touching spans of one kind become one: for `*a*`, the pieces 0..1, 1..2 and 2..3 come
        // out as a single 0..3.
        if (!out.empty() && out.back().end == start && out.back().kind == kind) {
            out.back().end = end;
            return;
        }
        out.push_back({start, end, kind});
    };

    // One entry for each open content block, innermost last. It is never empty, since back() is
    // used without a check.
    std::vector<Emphases> blocks{Emphases{}};
    size_t heading_end = 0;  // a heading's line runs up to here
    // Plain leaves take the look of the text they stand in.
    const auto plain = [&](const Leaf& l) {
        // The order sets the precedence: heading over strong, strong over emphasis. A leaf that
        // runs past the heading's line is cut at its end.
        if (l.start < heading_end) add(l.start, std::min(l.end, heading_end), HighlightKind::Heading);
        else if (blocks.back().strong) add(l.start, l.end, HighlightKind::Strong);
        else if (blocks.back().emphasis) add(l.start, l.end, HighlightKind::Emphasis);
    };

    for (; i < leaves.size() && leaves[i].start < to; ++i) {
        const Leaf& l = leaves[i];
        const Leaf* prev = i > 0 ? &leaves[i - 1] : nullptr;
        const Leaf* next = i + 1 < leaves.size() ? &leaves[i + 1] : nullptr;
        const std::string_view word = syntax.leaf_text(l);
        switch (l.kind) {
            case LeafKind::Comment: add(l.start, l.end, HighlightKind::Comment); break;
            case LeafKind::Keyword:
                add(l.start, l.end, constant_word(word) ? HighlightKind::Constant : HighlightKind::Keyword);
                break;
            case LeafKind::Str: add(l.start, l.end, HighlightKind::String); break;
            case LeafKind::Raw: add(l.start, l.end, HighlightKind::Raw); break;
            case LeafKind::Num: add(l.start, l.end, HighlightKind::Number); break;
            case LeafKind::Escape: add(l.start, l.end, HighlightKind::Constant); break;
            case LeafKind::Label:
            case LeafKind::Ref: add(l.start, l.end, HighlightKind::Label); break;
            case LeafKind::Dollar:
            case LeafKind::Math: add(l.start, l.end, HighlightKind::Math); break;
            case LeafKind::Hash:
                // `#` goes with what it brings into the markup.
                if (next && next->kind == LeafKind::Keyword)
                    add(l.start, l.end, constant_word(syntax.leaf_text(*next)) ? HighlightKind::Constant : HighlightKind::Keyword);
                else if (next && next->kind == LeafKind::Ident)
                    add(l.start, l.end, HighlightKind::Function);
                else
                    plain(l);
                break;
            case LeafKind::Ident:
                // Tested before the property rule, so in `a.len()` the name `len` counts as a
                // function. A name after `#` is one even without a call, which gives it the same
                // colour as its `#`.
                if (punct(syntax, next, "(") || punct(syntax, next, "[") || (prev && prev->kind == LeafKind::Hash))
                    add(l.start, l.end, HighlightKind::Function);
                else if (punct(syntax, prev, "."))
                    add(l.start, l.end, HighlightKind::Property);
                else if (l.modes.back() == Mode::Args && punct(syntax, next, ":"))
                    add(l.start, l.end, HighlightKind::Property);
                else
                    plain(l);
                break;
            case LeafKind::Markup: {
                const bool at_line_start = markup_mode(l) && line_start(text, l.start);
                // A marker made of `=` signs alone. For `== Title` at offset 0 with a newline at
                // 8, heading_end becomes 8.
                if (at_line_start && word.find_first_not_of('=') == std::string_view::npos) {
                    const size_t eol = text.find('\n', l.start);
                    heading_end = eol == std::string_view::npos ? text.size() : eol;
                    // Comes after heading_end is set, so that the marker itself is coloured as
                    // heading.
                    plain(l);
                } else if (at_line_start && (word == "-" || word == "+" || word == "/")) {
                    add(l.start, l.end, HighlightKind::ListMarker);
                } else if (markup_mode(l) && l.start >= heading_end && word == "*") {
                    // The marker toggles the state of its own block, and is coloured Strong
                    // whether it opens or closes.
                    const bool opening = !blocks.back().strong;
                    if (opening) blocks.back().strong = true;
                    add(l.start, l.end, HighlightKind::Strong);
                    if (!opening) blocks.back().strong = false;
                } else if (markup_mode(l) && l.start >= heading_end && word == "_") {
                    const bool opening = !blocks.back().emphasis;
                    if (opening) blocks.back().emphasis = true;
                    add(l.start, l.end, HighlightKind::Emphasis);
                    if (!opening) blocks.back().emphasis = false;
                } else {
                    plain(l);
                }
                break;
            }
            case LeafKind::Punct:
                if (word == "[") {
                    // Text in the block starts unstyled, whatever surrounds it; the outer state
                    // waits below on the stack.
                    blocks.push_back(Emphases{});
                } else if (word == "]" && markup_mode(l)) {
                    // A walk that began inside a block can meet a `]` whose `[` it never saw. The
                    // last entry is then reset instead of removed.
                    if (blocks.size() > 1) blocks.pop_back();
                    else blocks.back() = Emphases{};
                } else {
                    plain(l);
                }
                break;
            case LeafKind::Space:
                if (paragraph_break(syntax, l)) {
                    // A marker left open ends with its paragraph. Only the innermost block is
                    // reset; the blocks around it keep their state.
                    blocks.back() = Emphases{};
                    break;
                }
                // Blanks inside styled text are coloured too, which keeps the words on both sides
                // in one span.
                plain(l);
                break;
            case LeafKind::Text: plain(l); break;
        }
    }
    return out;
}

}  // namespace typst_doc::ide
