// The rope against a plain std::string: edits, lines, points, slices and
// chunk iteration, including a long randomised run of mixed edits.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/rope/rope.h"

namespace rope {
namespace {

// Scans the plain string, independent of the rope's own counts. The leading 0 gives an empty text
// its one line, and a trailing "\n" adds a start at s.size(): "a\n" yields {0, 2}.
std::vector<size_t> starts_of(const std::string& s) {
    std::vector<size_t> v{0};
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\n') v.push_back(i + 1);
    return v;
}

// Checks every query of the rope against the reference text.
void expect_same(const Rope& r, const std::string& s) {
    // A failed ASSERT returns from this helper only; the calling test carries on after it.
    ASSERT_TRUE(r.check_invariants());
    ASSERT_EQ(r.size(), s.size());
    ASSERT_EQ(r.to_string(), s);
    const std::vector<size_t> starts = starts_of(s);
    ASSERT_EQ(r.line_count(), starts.size());
    for (size_t l = 0; l < starts.size(); ++l) {
        ASSERT_EQ(r.line_start(l), starts[l]) << "line " << l;
        const size_t end = l + 1 < starts.size() ? starts[l + 1] - 1 : s.size();
        ASSERT_EQ(r.line_end(l), end) << "line " << l;
    }
    std::string joined;
    for (std::string_view c : r.chunks()) joined += c;
    ASSERT_EQ(joined, s);
}

TEST(Rope, EmptyTextHasOneEmptyLine) {
    Rope r;
    EXPECT_EQ(r.line_count(), 1u);
    EXPECT_EQ(r.line_start(0), 0u);
    EXPECT_EQ(r.line_end(0), 0u);
    EXPECT_EQ(r.offset_to_point(5), (Point{0, 0}));
    EXPECT_EQ(r.slice(0, 10), "");
    EXPECT_EQ(r.chunks().begin(), r.chunks().end());
    r.insert(0, "a\n");
    EXPECT_EQ(r.line_count(), 2u);
    EXPECT_EQ(r.line_start(1), 2u);
    r.erase(0, 2);
    EXPECT_TRUE(r.empty());
    EXPECT_TRUE(r.check_invariants());
}

TEST(Rope, PointsAndOffsetsConvertBothWays) {
    const std::string s = "ab\n\nçé\nlast";
    const Rope r(s);
    struct Case {
        size_t offset;
        Point point;
    } cases[] = {{0, {0, 0}}, {2, {0, 2}}, {3, {1, 0}}, {4, {2, 0}}, {8, {2, 4}}, {9, {3, 0}}, {13, {3, 4}}};
    for (const Case& c : cases) {
        EXPECT_EQ(r.offset_to_point(c.offset), c.point) << c.offset;
        EXPECT_EQ(r.point_to_offset(c.point), c.offset) << c.offset;
    }
    // Columns past a line's end clamp to it; lines past the last to the end.
    EXPECT_EQ(r.point_to_offset({0, 99}), 2u);
    EXPECT_EQ(r.point_to_offset({99, 0}), s.size());
    EXPECT_EQ(r.line_of(3), 1u);
    EXPECT_EQ(r.next_char(4), 6u);
    EXPECT_EQ(r.prev_char(8), 6u);
    EXPECT_EQ(r.snap(5), 4u);
}

TEST(Rope, LargeTextIsHeldInBalancedChunks) {
    std::string s;
    for (int i = 0; i < 5000; ++i) s += "line " + std::to_string(i) + " with some text\n";
    Rope r(s);
    // The text is 123890 bytes: chunks of at most 1024 bytes need at least 121, and the division
    // gives 120.
    EXPECT_GT(r.chunk_count(), s.size() / kMaxChunk);
    expect_same(r, s);
    EXPECT_EQ(r.line_text(1234), "line 1234 with some text");
    // One big insert splits; one big erase merges.
    const std::string big(10 * kMaxChunk, 'x');
    r.insert(777, big);
    s.insert(777, big);
    expect_same(r, s);
    // Must run before s is cut, as s.size() is the end of the range. The 100 bytes left are below
    // kMinChunk, which a lone chunk may be.
    r.erase(100, s.size());
    s.erase(100);
    expect_same(r, s);
    EXPECT_EQ(r.chunk_count(), 1u);
}

TEST(Rope, SlicesAndChunkRangesCoverExactlyTheRange) {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += static_cast<char>('a' + i % 26);
    const Rope r(s);
    const std::pair<size_t, size_t> ranges[] = {{0, 0}, {0, 1}, {5, 700}, {639, 641}, {1000, 3000}, {2999, 5000}};
    for (auto [a, b] : ranges) {
        std::string joined;
        for (std::string_view c : r.chunks(a, b)) joined += c;
        const std::string want = a < s.size() ? s.substr(a, std::min(b, s.size()) - a) : "";
        EXPECT_EQ(joined, want) << a << ".." << b;
        EXPECT_EQ(r.slice(a, b), want);
    }
}

TEST(Rope, EqualsComparesTheWholeTextAcrossChunks) {
    std::string s;
    for (int i = 0; i < 3000; ++i) s += static_cast<char>('a' + i % 26);
    const Rope r(s);
    ASSERT_GT(r.chunk_count(), 1u);
    EXPECT_TRUE(r.equals(s));
    std::string changed = s;
    // A chunk holds at most 1024 bytes, so byte 1027 cannot be in the first one.
    changed[kMaxChunk + 3] = '#';  // a byte in the second chunk
    EXPECT_FALSE(r.equals(changed));
    EXPECT_FALSE(r.equals(s.substr(0, s.size() - 1)));
    EXPECT_FALSE(r.equals(s + "z"));
    EXPECT_TRUE(Rope().equals(""));
    EXPECT_FALSE(Rope().equals("a"));
}

TEST(Rope, RandomEditsMatchAPlainString) {
    std::mt19937 rng(12345);
    const std::string alphabet[] = {"a", "b", "\n", " ", "é", "中", "\n\n", "xyz"};
    std::string s;
    Rope r;
    // Picks from 0 to n inclusive, so an edit can also land at the very end.
    auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(rng() % (n + 1)); };
    for (int step = 0; step < 4000; ++step) {
        const int op = static_cast<int>(rng() % 10);
        // Offsets at character starts, as the editors use them.
        const size_t a = r.snap(pick(s.size()));
        if (op < 5) {
            std::string t;
            // About one insert in eight asks for up to 3000 bytes, enough to overfill a chunk.
            // Whole pieces are appended, so t may pass n by up to two bytes but no character is
            // cut.
            const size_t n = rng() % 8 == 0 ? 1 + rng() % 3000 : 1 + rng() % 6;
            while (t.size() < n) t += alphabet[rng() % 8];
            r.insert(a, t);
            s.insert(a, t);
        } else if (op < 8) {
            // a is a character start, so snapping b back cannot take it below a, and b - a cannot
            // wrap.
            const size_t b = r.snap(std::min(s.size(), a + pick(rng() % 4 == 0 ? 4000 : 20)));
            r.erase(a, b);
            s.erase(a, b - a);
        } else {
            const size_t b = r.snap(std::min(s.size(), a + pick(50)));
            const std::string t = alphabet[rng() % 8] + alphabet[rng() % 8];
            r.replace(a, b, t);
            s.replace(a, b - a, t);
        }
        ASSERT_TRUE(r.check_invariants()) << "step " << step;
        ASSERT_EQ(r.size(), s.size()) << "step " << step;
        if (step % 97 == 0) expect_same(r, s);
        // A few point conversions each step.
        for (int k = 0; k < 3; ++k) {
            // Not snapped: columns count bytes, so an offset inside a character must convert too.
            const size_t o = pick(s.size());
            const std::vector<size_t> starts = starts_of(s);
            // The first start beyond o, less one, is o's line: with starts {0, 3, 4, 9} and o = 3
            // that is 2 - 1 = 1. starts[0] is 0, so the index cannot go below 0.
            const size_t line = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), o) - starts.begin()) - 1;
            ASSERT_EQ(r.offset_to_point(o), (Point{line, o - starts[line]})) << "step " << step;
            ASSERT_EQ(r.point_to_offset({line, o - starts[line]}), o);
            ASSERT_EQ(r.byte_at(o), o < s.size() ? s[o] : '\0');
        }
    }
    expect_same(r, s);
}

}  // namespace
}  // namespace rope
