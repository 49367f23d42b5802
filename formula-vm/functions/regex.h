// Regular expressions of the formula language: Perl-style patterns with
// Unicode classes and leftmost-first matching (no back-references or
// look-around), compiled afresh per call, and replacement texts with "$1",
// "${name}" and "$$" group references. RE2 runs them; a word boundary (\b,
// \B) over a text beyond ASCII is decided by ICU's matcher, whose \b knows
// Unicode letters where RE2's knows only ASCII ones.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace re2 {
class RE2;
}

namespace functions {

// True when every byte of the text is ASCII.
bool is_ascii_text(std::string_view text);

class Pattern {
public:
    // None for an empty pattern, a syntax error, a back-reference or
    // look-around, nesting deeper than 250 groups or a compiled program
    // beyond 10 MiB.
    // With ascii_subject the pattern is promised to meet only ASCII texts:
    // \d, \w and \s then take their ASCII members, which match the same
    // there and compile and run far faster than the Unicode classes.
    static std::optional<Pattern> compile(std::string_view pattern, bool case_insensitive = false,
                                          bool ascii_subject = false);

    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;
    ~Pattern();

    // The text with every metacharacter of the pattern syntax escaped: a
    // pattern that matches the text literally.
    static std::string escape(std::string_view text);

    bool matches(std::string_view text) const;
    // The byte ranges [start, end) of the successive non-overlapping,
    // leftmost-first matches, at most `limit` of them. An empty match counts,
    // except right where the previous match ended.
    std::vector<std::pair<std::size_t, std::size_t>> match_ranges(std::string_view text, std::size_t limit) const;
    // The first match replaced by the expanded replacement.
    std::string replace_first(std::string_view text, std::string_view replacement) const {
        return replace_nth(text, replacement, 1);
    }
    // The whole first match, if any.
    std::optional<std::string_view> first_match(std::string_view text) const;
    // Every non-overlapping match, left to right, replaced by the expanded
    // replacement.
    std::string replace_all(std::string_view text, std::string_view replacement) const;
    // Only the n-th of those matches (from 1) replaced; the text unchanged
    // when there are fewer. An occurrence of 0 replaces them all.
    std::string replace_nth(std::string_view text, std::string_view replacement, std::uint64_t occurrence) const;

    // True once a match of this pattern has given up: a pattern read with
    // Unicode word boundaries backtracks, and one that would take more than
    // kMaxBoundarySteps steps or its stack limit stops, so that its answer
    // is a failure rather than a partial one.
    bool gave_up() const { return gave_up_; }

    // Matching steps (ICU's unit, of the order of a millisecond) that a
    // pattern with Unicode word boundaries may take per search.
    static constexpr std::int32_t kMaxBoundarySteps = 1000;

    struct UnicodeWords;

private:
    Pattern(std::unique_ptr<re2::RE2> re, std::unique_ptr<UnicodeWords> words);
    // The next match at or after byte `pos`, its groups as pieces of text
    // (a group that took no part has no data).
    bool next_match(std::string_view text, std::size_t pos, std::vector<std::string_view>& groups) const;
    std::unique_ptr<re2::RE2> re_;
    // Set for a pattern with \b or \B meant for texts beyond ASCII; RE2
    // still numbers and names its groups.
    std::unique_ptr<UnicodeWords> words_;
    mutable bool gave_up_ = false;
};

}  // namespace functions
