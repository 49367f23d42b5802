#include "sheetcore/string_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace sheetcore {
namespace {

TEST(StringTable, InternReturnsFirstIdForEqualBytes) {
    StringTable t;
    EXPECT_EQ(t.intern("a"), 0u);
    EXPECT_EQ(t.intern("b"), 1u);
    EXPECT_EQ(t.intern("a"), 0u);
    EXPECT_EQ(t.size(), 2u);
    // No folding, trimming or normalisation; the empty text is a text.
    EXPECT_EQ(t.intern("A"), 2u);
    EXPECT_EQ(t.intern("a "), 3u);
    EXPECT_EQ(t.intern(""), 4u);
    EXPECT_EQ(t.intern(""), 4u);
    EXPECT_EQ(t.intern(std::string("x\0y", 3)), 5u);
    EXPECT_EQ(t.intern(std::string("x\0z", 3)), 6u);
    EXPECT_EQ(t.get(0), "a");
    EXPECT_EQ(t.get(4), "");
    EXPECT_EQ(t.find("A"), 2u);
    EXPECT_EQ(t.find("missing"), std::nullopt);
}

TEST(StringTable, ManyTextsKeepTheirIds) {
    StringTable t;
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(t.intern("text " + std::to_string(i)), unsigned(i));
    for (int i = 0; i < 20000; i += 7) {
        ASSERT_EQ(t.get(i), "text " + std::to_string(i));
        ASSERT_EQ(t.intern("text " + std::to_string(i)), unsigned(i));
    }
    // A copy shares the texts and stays usable after the original is gone.
    StringTable copy;
    {
        StringTable original = t;
        copy = original;
    }
    EXPECT_EQ(copy.intern("text 19999"), 19999u);
    EXPECT_EQ(copy.get(123), "text 123");
}

// A copy shares what was interned before it; from then on each side
// appends its own texts under the same next ids, and neither finds the
// other's. Enough texts to cross many pages and regrow the index.
TEST(StringTable, CopiesAppendApart) {
    StringTable t;
    for (int i = 0; i < 5000; ++i) t.intern("shared " + std::to_string(i));
    StringTable copy = t;
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(t.intern("mine " + std::to_string(i)), unsigned(5000 + i));
        ASSERT_EQ(copy.intern("yours " + std::to_string(i)), unsigned(5000 + i));
    }
    for (int i = 0; i < 5000; i += 13) {
        const std::string shared = "shared " + std::to_string(i);
        EXPECT_EQ(t.find(shared), unsigned(i));
        EXPECT_EQ(copy.find(shared), unsigned(i));
        EXPECT_EQ(t.texts()[i].get(), copy.texts()[i].get());  // one text object
        EXPECT_EQ(t.get(5000 + i), "mine " + std::to_string(i));
        EXPECT_EQ(copy.get(5000 + i), "yours " + std::to_string(i));
        EXPECT_EQ(t.find("yours " + std::to_string(i)), std::nullopt);
        EXPECT_EQ(copy.find("mine " + std::to_string(i)), std::nullopt);
    }
    EXPECT_EQ(t.size(), 10000u);
    EXPECT_EQ(copy.size(), 10000u);
}

// A table moved away from is left empty and takes texts again from id 0,
// as the formula engine's per-thread table does when its texts are taken.
TEST(StringTable, MovedFromTableStartsAfresh) {
    StringTable t;
    for (int i = 0; i < 3000; ++i) t.intern("text " + std::to_string(i));
    StringTable taken = std::move(t);
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.find("text 5"), std::nullopt);
    EXPECT_EQ(t.intern("again"), 0u);
    EXPECT_EQ(t.get(0), "again");
    EXPECT_EQ(taken.size(), 3000u);
    EXPECT_EQ(taken.get(2999), "text 2999");
    t = std::move(taken);
    EXPECT_EQ(t.find("text 2999"), 2999u);
    EXPECT_TRUE(taken.empty());
}

TEST(StringTable, CompactKeepsLiveTextsInOrder) {
    StringTable t;
    t.intern("a");
    t.intern("b");
    t.intern("c");
    std::vector<std::uint32_t> live = {2, 0};
    auto c = t.compact(live);
    ASSERT_EQ(c.table.size(), 2u);
    EXPECT_EQ(c.table.get(0), "a");
    EXPECT_EQ(c.table.get(1), "c");
    ASSERT_EQ(c.remap.size(), 3u);
    EXPECT_EQ(c.remap[0], 0u);
    EXPECT_EQ(c.remap[1], std::nullopt);
    EXPECT_EQ(c.remap[2], 1u);
    // The new table interns on from its own ids; texts are shared, not copied.
    EXPECT_EQ(c.table.intern("c"), 1u);
    EXPECT_EQ(c.table.intern("b"), 2u);
    EXPECT_EQ(c.table.texts()[0].get(), t.texts()[0].get());
}

TEST(StringTable, CompactWithNothingLive) {
    StringTable t;
    t.intern("a");
    t.intern("b");
    auto c = t.compact({});
    EXPECT_TRUE(c.table.empty());
    ASSERT_EQ(c.remap.size(), 2u);
    EXPECT_EQ(c.remap[0], std::nullopt);
    EXPECT_EQ(c.remap[1], std::nullopt);
    std::vector<std::uint32_t> stray = {1, 1, 99};
    auto d = t.compact(stray);
    EXPECT_EQ(d.table.size(), 1u);
    EXPECT_EQ(d.remap[1], 0u);
}

// Texts interned at once take the ids interning them in turn gives, new
// texts numbered in first-seen order after those the table held; entries
// not marked to intern keep what they hold. Few texts and many, repeated
// and all distinct, into an empty table and into one holding some of them.
TEST(StringTable, InternAllGivesTheIdsOfInterningInTurn) {
    const struct Case {
        const char* name;
        std::size_t texts;
        std::uint32_t kinds;
        std::uint32_t held;  // texts interned first
    } cases[] = {
        {"few", 500, 100, 0},
        {"many repeated", 50'000, 300, 0},
        {"many repeated, some held", 50'000, 300, 150},
        {"many distinct", 50'000, 10'000'000, 0},
        {"many distinct, some held", 50'000, 40'000, 20'000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(3);
        const auto text_of = [](std::uint32_t k) { return k == 0 ? std::string() : "t" + std::to_string(k); };
        StringTable at_once, in_turn;
        for (std::uint32_t k = 0; k < c.held; ++k) {
            at_once.intern(text_of(k * 2));
            in_turn.intern(text_of(k * 2));
        }
        std::vector<std::string> texts;
        for (std::size_t i = 0; i < c.texts; ++i) texts.push_back(text_of(rng() % c.kinds));
        std::vector<std::string_view> views(texts.begin(), texts.end());
        std::vector<std::uint32_t> ids(texts.size(), StringTable::kToIntern);
        for (std::size_t i = 0; i < ids.size(); i += 5) ids[i] = 7;  // not to intern
        at_once.intern_all(views, ids);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            if (i % 5 == 0) ASSERT_EQ(ids[i], 7u);
            else ASSERT_EQ(ids[i], in_turn.intern(texts[i])) << i;
        }
        ASSERT_EQ(at_once.size(), in_turn.size());
        for (std::uint32_t id = 0; id < in_turn.size(); ++id) {
            ASSERT_EQ(at_once.get(id), in_turn.get(id));
            ASSERT_EQ(at_once.find(in_turn.get(id)), id);
        }
        EXPECT_EQ(at_once.intern("not among them"), in_turn.intern("not among them"));
    }
}

TEST(StringTableDeathTest, UnknownIdStops) {
    StringTable t;
    t.intern("a");
    EXPECT_DEATH((void)t.get(1), "never issued");
}

}  // namespace
}  // namespace sheetcore
