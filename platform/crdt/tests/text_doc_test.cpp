#include "platform/crdt/text_doc.h"

#include <random>

#include <gtest/gtest.h>

namespace crdt {
namespace {

std::u16string text_doc_u(std::string_view s) { return utf8_to_utf16(s); }

TEST(TextDoc, EmptyUpdateIsTwoBytesAndChangesNothing) {
    TextDoc a(1);
    EXPECT_EQ(a.encode_state_as_update(), empty_update());
    EXPECT_EQ(a.insert(0, u""), empty_update());
    EXPECT_TRUE(a.apply_update(empty_update()).ok());
    EXPECT_EQ(a.text(), "");
    EXPECT_EQ(a.encode_state_vector(), (Bytes{0}));
}

TEST(TextDoc, LocalEditsReachAnotherDocumentOnceEach) {
    TextDoc a(1), b(2);
    std::vector<Bytes> updates{a.insert(0, text_doc_u("hello")), a.insert(5, text_doc_u(" world")), a.remove(0, 1),
                               a.replace(0, 4, text_doc_u("J")), a.insert(1, text_doc_u("😀"))};
    for (const auto& up : updates) ASSERT_TRUE(b.apply_update(up).ok());
    EXPECT_EQ(a.text(), "J😀 world");
    EXPECT_EQ(b.text(), a.text());
    // Applying everything again changes nothing.
    for (const auto& up : updates) ASSERT_TRUE(b.apply_update(up).ok());
    EXPECT_EQ(b.text(), a.text());
    EXPECT_EQ(b.state_vector(), a.state_vector());
    EXPECT_FALSE(b.has_pending());
}

TEST(TextDoc, ByteOffsetsNeverSplitACharacter) {
    struct Case {
        std::size_t at, count;
        std::string insert, want;
    } cases[] = {
        {1, 0, "x", "ax😀é"},   // before the emoji
        {2, 0, "x", "ax😀é"},   // inside the emoji's UTF-8: moved to its start
        {2, 1, "", "aé"},       // a deletion touching the emoji takes all of it
        {1, 4, "", "aé"},       // exactly the emoji
        {6, 1, "", "a😀"},      // inside "é": the whole "é"
        {7, 0, "!", "a😀é!"},   // the end
        {99, 5, "!", "a😀é!"},  // past the end: clamped
    };
    for (const auto& c : cases) {
        TextDoc a(1), b(2);
        ASSERT_TRUE(b.apply_update(a.insert(0, text_doc_u("a😀é"))).ok());
        ASSERT_TRUE(b.apply_update(a.replace_utf8(c.at, c.count, c.insert)).ok());
        EXPECT_EQ(a.text(), c.want) << c.at << "+" << c.count;
        EXPECT_EQ(b.text(), c.want);
    }
    // UTF-16 offsets inside the pair move outwards too.
    TextDoc a(1);
    a.insert(0, text_doc_u("a😀b"));
    a.remove(2, 1);
    EXPECT_EQ(a.text(), "ab");
    a.insert(1, text_doc_u("😀"));
    a.insert(2, text_doc_u("x"));
    EXPECT_EQ(a.text(), "ax😀b");
    a.remove(2, 1);  // ends between the halves: the whole emoji
    EXPECT_EQ(a.text(), "axb");
}

TEST(TextDoc, Utf16OffsetOfBytes) {
    const std::string s = "a\xc3\xa9\xf0\x9f\x98\x80z";  // a é 😀 z
    struct Case {
        std::size_t byte;
        bool up;
        std::size_t want;
    } cases[] = {{0, false, 0}, {1, false, 1}, {2, false, 1}, {2, true, 2}, {3, false, 2},
                 {4, false, 2}, {5, true, 4},  {7, false, 4}, {8, false, 5}, {50, false, 5}};
    for (const auto& c : cases) EXPECT_EQ(utf16_offset_of(s, c.byte, c.up), c.want) << c.byte;
}

TEST(TextDoc, BytesThatAreNoUpdateAreRefusedWithoutChange) {
    TextDoc a(1), b(2);
    const Bytes good = a.insert(0, text_doc_u("hello"));
    ASSERT_TRUE(b.apply_update(good).ok());
    const StateVector before = b.state_vector();
    std::mt19937 rng(7);
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        Bytes junk(1 + rng() % 40);
        for (auto& c : junk) c = static_cast<std::uint8_t>(rng());
        if (i % 2 == 0) {
            // A real update cut short or with one byte changed.
            junk = good;
            junk.resize(rng() % good.size());
            if (!junk.empty() && i % 4 == 0) junk[rng() % junk.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
        }
        if (!b.apply_update(junk).ok()) ++refused;
    }
    EXPECT_GT(refused, 1000);
    auto r = b.apply_update(Bytes{1, 1, 5, 0, 4 | 0x20, 1, 1, 't', 0});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.message().rfind("apply_update: ", 0), 0u);
    // Random bytes may hold a valid update of some other client, but never
    // change what client 1 wrote.
    EXPECT_EQ(b.state_vector().at(1), before.at(1));
}

// Real updates of two writers, whole documents and diffs, with bytes
// changed: whenever one is refused, the receiving document (its text, its
// state, what still waits) is exactly as it was.
TEST(TextDoc, ARefusedUpdateChangesNothing) {
    std::mt19937 rng(11);
    TextDoc w1(1), w2(2), d(3);
    std::vector<Bytes> pool;
    int refused = 0;
    for (int i = 0; i < 3000; ++i) {
        TextDoc& w = i % 2 ? w1 : w2;
        const std::size_t at = rng() % (w.size16() + 1);
        pool.push_back(rng() % 3 == 0 ? w.remove(at, 1 + rng() % 3) : w.insert(at, text_doc_u(rng() % 2 ? "ab" : "😀c")));
        if (i % 7 == 0) pool.push_back(w.encode_state_as_update(d.state_vector()));
        if (i % 5 == 0) ASSERT_TRUE((i % 2 ? w2 : w1).apply_update(pool[rng() % pool.size()]).ok());
        Bytes up = pool[rng() % pool.size()];
        if (up.size() > 2 && rng() % 2) {
            for (int k = 0; k < 1 + static_cast<int>(rng() % 2); ++k)
                up[rng() % up.size()] = static_cast<std::uint8_t>(rng() % 3 ? rng() : up[rng() % up.size()]);
        }
        const Bytes before = d.encode_state_as_update();
        const std::string text = d.text();
        if (!d.apply_update(up).ok()) {
            ++refused;
            ASSERT_EQ(d.encode_state_as_update(), before) << i;
            ASSERT_EQ(d.text(), text) << i;
        }
    }
    EXPECT_GT(refused, 100);
}

TEST(TextDoc, MalformedStateVectorMeansTheWholeDocument) {
    TextDoc a(1);
    a.insert(0, text_doc_u("abc"));
    const Bytes whole = a.encode_state_as_update();
    EXPECT_EQ(a.encode_state_as_update(Bytes{}), whole);
    EXPECT_EQ(a.encode_state_as_update(Bytes{5, 1}), whole);
    EXPECT_EQ(a.encode_state_as_update(Bytes{0x80}), whole);
    EXPECT_FALSE(decode_state_vector(Bytes{1, 1, 3, 9}));
    EXPECT_EQ(decode_state_vector(Bytes{1, 1, 3}), (StateVector{{1, 3}}));
}

// Three writers edit concurrently at random places and exchange their
// updates in a random order; every round ends with one text everywhere.
TEST(TextDoc, ConcurrentRandomEditsConverge) {
    std::mt19937 rng(42);
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<std::unique_ptr<TextDoc>> docs;
        for (std::uint64_t c : {3u, 1u, 2u}) docs.push_back(std::make_unique<TextDoc>(c + 10 * trial));
        for (int round = 0; round < 8; ++round) {
            std::vector<Bytes> updates;
            for (auto& d : docs) {
                for (int k = 0; k < 4; ++k) {
                    const std::size_t n = d->size16();
                    const std::size_t at = n ? rng() % (n + 1) : 0;
                    if (rng() % 3 == 0 && n > 0) updates.push_back(d->remove(at, 1 + rng() % 3));
                    else updates.push_back(d->insert(at, rng() % 5 == 0 ? text_doc_u("😀") : std::u16string(1 + rng() % 3, u'a' + rng() % 26)));
                }
            }
            for (auto& d : docs) {
                std::vector<Bytes> order = updates;
                std::shuffle(order.begin(), order.end(), rng);
                for (const auto& up : order) ASSERT_TRUE(d->apply_update(up).ok());
            }
            for (auto& d : docs) {
                EXPECT_FALSE(d->has_pending());
                EXPECT_EQ(d->text16(), docs[0]->text16()) << "trial " << trial << " round " << round;
            }
        }
        // A fresh document from the whole state holds the same text.
        TextDoc fresh(99);
        ASSERT_TRUE(fresh.apply_update(docs[1]->encode_state_as_update()).ok());
        EXPECT_EQ(fresh.text16(), docs[0]->text16());
    }
}

}  // namespace
}  // namespace crdt
