// Wildcard patterns of criteria and lookups: "*" matches any run of
// characters, "?" one character, and "~" makes the character after it literal.
// Letters compare with ASCII case folding only; matching is on Unicode
// characters and always covers the whole text.
#pragma once

#include <string>
#include <string_view>

namespace functions::wildcard {

// Full match of the whole text against the pattern.
bool matches(std::string_view pattern, std::string_view text);

// Whether the pattern holds a "*" or "?" that no "~" escapes.
bool has_unescaped_wildcard(std::string_view pattern);

// The equality test of lookups: both sides trimmed of Unicode white space;
// a wildcard match when the pattern holds an unescaped wildcard, otherwise
// equality after ASCII case folding (tildes are kept).
bool matches_lookup(std::string_view pattern, std::string_view text);

// matches_lookup with the pattern trimmed and scanned once, for testing one
// lookup value against many cells.
class LookupPattern {
public:
    explicit LookupPattern(std::string_view pattern);
    bool matches(std::string_view text) const;
    bool has_wildcard() const { return wildcard_; }
    // The trimmed pattern.
    const std::string& text() const { return pattern_; }

private:
    std::string pattern_;
    bool wildcard_ = false;
};

}  // namespace functions::wildcard
