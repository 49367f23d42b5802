// Our text CRDT against yjs: bytes written here are read by yjs and the
// other way round, and both end with the same texts and state vectors.
#include <random>

#include <gtest/gtest.h>

#include "platform/crdt/tests/oracle.h"

namespace crdt {
namespace {

using testing::hex;
using testing::Oracle;
using testing::unhex;

std::u16string u(std::string_view s) { return utf8_to_utf16(s); }

class CrdtOracle : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto why = testing::oracle_missing(); !why.empty()) GTEST_SKIP() << why;
    }
    Oracle js;
};

TEST_F(CrdtOracle, OurUpdatesApplyInYjs) {
    TextDoc a(11);
    std::vector<Bytes> updates{a.insert(0, u("hello")), a.insert(5, u(" world")), a.insert(5, u(",")),
                               a.remove(0, 1),          a.replace(0, 4, u("J")),  a.insert(1, u("😀")),
                               a.insert(0, u("a😀b"))};
    js.doc("y", 50);
    for (const auto& up : updates) js.apply("y", up);
    const auto t = js.text("y");
    const auto sv = js.sv("y");
    js.doc("whole", 51);
    js.apply("whole", a.encode_state_as_update());
    const auto t2 = js.text("whole");
    auto r = js.run();
    for (std::size_t i = 0; i < r.size(); ++i) EXPECT_FALSE(r[i].contains("error")) << r[i];
    EXPECT_EQ(r[t]["text"], a.text());
    EXPECT_EQ(r[t2]["text"], a.text());
    EXPECT_EQ(unhex(r[sv]["sv"]), a.encode_state_vector());
}

TEST_F(CrdtOracle, YjsUpdatesApplyInOurs) {
    js.doc("y", 77);
    std::vector<std::size_t> ups{js.insert("y", 0, "hello"), js.insert("y", 5, " world"), js.remove("y", 2, 5),
                                 js.insert("y", 1, "😀x"), js.remove("y", 1, 2), js.insert("y", 0, "é€")};
    const auto t = js.text("y");
    const auto whole = js.diff("y", Bytes{0});
    const auto sv = js.sv("y");
    auto r = js.run();
    TextDoc ours(3);
    for (auto i : ups) ASSERT_TRUE(ours.apply_update(unhex(r[i]["update"])).ok()) << r[i];
    EXPECT_EQ(ours.text(), r[t]["text"]);
    TextDoc fresh(4);
    ASSERT_TRUE(fresh.apply_update(unhex(r[whole]["update"])).ok());
    EXPECT_EQ(fresh.text(), r[t]["text"]);
    EXPECT_EQ(fresh.encode_state_vector(), unhex(r[sv]["sv"]));
}

// Two writers insert at the same place at once; the text both reach, in
// either implementation, does not depend on who is which.
TEST_F(CrdtOracle, ConcurrentInsertsAtOnePlaceConverge) {
    struct Case {
        std::uint64_t ours, theirs;
        std::size_t at;
    } cases[] = {{10, 20, 1}, {20, 10, 1}, {10, 20, 0}, {20, 10, 2}, {5, 6, 2}};
    for (const auto& c : cases) {
        TextDoc a(c.ours);
        const Bytes base = a.insert(0, u("ab"));
        js.doc("b", c.theirs);
        js.apply("b", base);
        const auto theirs1 = js.insert("b", c.at, "YY");
        const auto theirs2 = js.insert("b", c.at, "Z");
        auto r = js.run();
        const Bytes mine1 = a.insert(c.at, u("XX"));
        const Bytes mine2 = a.insert(c.at + 1, u("W"));
        ASSERT_TRUE(a.apply_update(unhex(r[theirs1]["update"])).ok());
        ASSERT_TRUE(a.apply_update(unhex(r[theirs2]["update"])).ok());
        // A second yjs document gets everything in the other order.
        js.doc("c", 99);
        js.apply("c", unhex(r[theirs2]["update"]));
        js.apply("c", mine2);
        js.apply("c", base);
        js.apply("c", unhex(r[theirs1]["update"]));
        js.apply("c", mine1);
        const auto tc = js.text("c");
        js.apply("b", mine1);
        js.apply("b", mine2);
        const auto tb = js.text("b");
        auto r2 = js.run();
        EXPECT_EQ(r2[tb]["text"], a.text()) << c.ours << " vs " << c.theirs;
        EXPECT_EQ(r2[tc]["text"], a.text());
        // Ours from the same updates in yet another order.
        TextDoc d(1000);
        for (const Bytes& up : {mine2, unhex(r[theirs1]["update"]), mine1, base, unhex(r[theirs2]["update"])})
            ASSERT_TRUE(d.apply_update(up).ok());
        EXPECT_EQ(d.text(), a.text());
    }
}

TEST_F(CrdtOracle, DeletesAcrossItemBoundariesAndAnEmoji) {
    // The text is made of items of two writers, interleaved.
    TextDoc a(30);
    js.doc("y", 40);
    js.apply("y", a.insert(0, u("aaaa")));
    const auto i1 = js.insert("y", 2, "bb");
    auto r = js.run();
    ASSERT_TRUE(a.apply_update(unhex(r[i1]["update"])).ok());
    const Bytes i2 = a.insert(6, u("cc😀dd"));
    const Bytes i3 = a.insert(1, u("e"));
    js.apply("y", i2);
    js.apply("y", i3);
    // Ours deletes from inside one item to inside another, then the emoji.
    const Bytes d1 = a.remove(2, 4);   // "aebbaacc😀dd" -> "aeacc😀dd"
    const Bytes d2 = a.remove(5, 2);   // the emoji
    js.apply("y", d1);
    js.apply("y", d2);
    const auto t = js.text("y");
    // yjs deletes across boundaries too: its bytes applied in ours.
    const auto d3 = js.remove("y", 1, 4);
    const auto e1 = js.insert("y", 1, "😀");
    const auto e2 = js.remove("y", 1, 2);
    const auto e3 = js.insert("y", 0, "x😀");
    const auto t2 = js.text("y");
    r = js.run();
    EXPECT_EQ(a.text(), "aeaccdd");
    EXPECT_EQ(r[t]["text"], a.text());
    for (auto i : {d3, e1, e2, e3}) ASSERT_TRUE(a.apply_update(unhex(r[i]["update"])).ok());
    EXPECT_EQ(a.text(), r[t2]["text"]);
    EXPECT_EQ(a.text(), "x😀add");
}

TEST_F(CrdtOracle, StateVectorBytes) {
    TextDoc a(5);
    a.insert(0, u("hi"));
    TextDoc b(300);
    ASSERT_TRUE(b.apply_update(a.encode_state_as_update()).ok());
    b.insert(0, u("😀"));
    // A count of two, then client 300 with clock 2, then 5 with clock 2:
    // LEB128 throughout, the highest client first.
    const Bytes want{2, 0xac, 0x02, 2, 5, 2};
    EXPECT_EQ(b.encode_state_vector(), want);
    js.doc("y", 7);
    js.apply("y", b.encode_state_as_update());
    const auto sv = js.sv("y");
    auto r = js.run();
    EXPECT_EQ(unhex(r[sv]["sv"]), want);
}

TEST_F(CrdtOracle, UpdateAgainstAStateVectorCarriesOnlyWhatIsMissing) {
    TextDoc a(8);
    const Bytes first = a.insert(0, u("shared text "));
    js.doc("y", 9);
    js.apply("y", first);
    const auto own = js.insert("y", 0, "theirs ");
    auto r = js.run();
    // yjs's answer to our state vector holds its own insert only.
    js.doc("y2", 10);
    js.apply("y2", first);
    js.apply("y2", unhex(r[own]["update"]));
    const auto d = js.diff("y2", a.encode_state_vector());
    const auto ysv = js.sv("y2");
    r = js.run();
    EXPECT_EQ(js.last_log(), "");
    const Bytes diff = unhex(r[d]["update"]);
    EXPECT_EQ(diff[0], 1);  // one client's structs
    EXPECT_EQ(diff.size(), unhex(r[own]["update"]).size());
    ASSERT_TRUE(a.apply_update(diff).ok());
    EXPECT_EQ(a.text(), "theirs shared text ");
    // Ours against yjs's vector after a local insert: only that insert.
    const Bytes mine = a.insert(0, u("> "));
    const Bytes ours = a.encode_state_as_update(unhex(r[ysv]["sv"]));
    EXPECT_EQ(ours, mine);
    EXPECT_EQ(a.encode_state_as_update(a.encode_state_vector()), empty_update());
    js.apply("y2", ours);
    const auto t = js.text("y2");
    r = js.run();
    EXPECT_EQ(r[t]["text"], a.text());
}

TEST_F(CrdtOracle, AnUpdateWaitsForItsDependency) {
    TextDoc a(12);
    const Bytes u1 = a.insert(0, u("one"));
    const Bytes u2 = a.insert(3, u(" two"));
    const Bytes u3 = a.insert(0, u("zero "));
    TextDoc b(13);
    const Bytes u4 = [&] {
        EXPECT_TRUE(b.apply_update(u1).ok());
        EXPECT_TRUE(b.apply_update(u2).ok());
        return b.insert(7, u("!"));  // "one two!" from another client
    }();
    const Bytes d1 = b.remove(0, 1);
    // Ours: the later ones first.
    TextDoc c(14);
    for (const Bytes& up : {u4, d1, u3, u2}) ASSERT_TRUE(c.apply_update(up).ok());
    EXPECT_EQ(c.text(), "");
    EXPECT_TRUE(c.has_pending());
    ASSERT_TRUE(c.apply_update(u1).ok());
    EXPECT_FALSE(c.has_pending());
    ASSERT_TRUE(a.apply_update(u4).ok());
    ASSERT_TRUE(a.apply_update(d1).ok());
    EXPECT_EQ(c.text(), a.text());
    EXPECT_EQ(c.text(), "zero ne two!");
    // yjs: the same, and a merged update with a gap (a skip struct) read
    // by ours.
    js.doc("y", 15);
    for (const Bytes& up : {u4, d1, u3, u2}) js.apply("y", up);
    const auto t0 = js.text("y");
    const auto p0 = js.pending("y");
    js.apply("y", u1);
    const auto t1 = js.text("y");
    const auto p1 = js.pending("y");
    const auto gap = js.merge({u1, u3});
    auto r = js.run();
    EXPECT_EQ(r[t0]["text"], "");
    EXPECT_EQ(r[p0]["pending"], true);
    EXPECT_EQ(r[t1]["text"], a.text());
    EXPECT_EQ(r[p1]["pending"], false);
    const Bytes merged = unhex(r[gap]["update"]);
    EXPECT_NE(std::find(merged.begin(), merged.end(), 10), merged.end()) << hex(merged);
    TextDoc s(16);
    ASSERT_TRUE(s.apply_update(merged).ok());
    EXPECT_EQ(s.text(), "one");
    EXPECT_TRUE(s.has_pending());
    ASSERT_TRUE(s.apply_update(u2).ok());
    EXPECT_EQ(s.text(), "zero one two");
    EXPECT_FALSE(s.has_pending());
}

// A document holding structs and a deletion that arrived before what they
// depend on hands them on in its state, as yjs does: a newcomer given that
// state and then the missing update ends with the writer's text.
TEST_F(CrdtOracle, TheStateCarriesWhatStillWaits) {
    TextDoc a(21);
    const Bytes u1 = a.insert(0, u("one"));
    const Bytes u2 = a.insert(3, u(" two"));
    const Bytes d = a.remove(0, 1);
    TextDoc b(22);
    ASSERT_TRUE(b.apply_update(u1).ok());
    ASSERT_TRUE(b.apply_update(u2).ok());
    const Bytes u3 = b.insert(7, u("!😀"));
    TextDoc server(23);
    for (const Bytes& up : {u2, u3, d}) ASSERT_TRUE(server.apply_update(up).ok());
    ASSERT_TRUE(server.has_pending());
    EXPECT_EQ(server.text(), "");
    const Bytes ours = server.encode_state_as_update();
    // One who already holds the first update gets only what waits.
    TextDoc partial(28);
    ASSERT_TRUE(partial.apply_update(u1).ok());
    const Bytes rest = server.encode_state_as_update(partial.state_vector());
    // A gap between what is held and what waits travels as a skip struct.
    const Bytes u5 = a.insert(0, u("x"));
    TextDoc gapped(29);
    for (const Bytes& up : {u1, u5}) ASSERT_TRUE(gapped.apply_update(up).ok());
    const Bytes skipping = gapped.encode_state_as_update();
    EXPECT_NE(std::find(skipping.begin(), skipping.end(), 10), skipping.end()) << hex(skipping);

    js.doc("y", 24);
    for (const Bytes& up : {u2, u3, d}) js.apply("y", up);
    const auto theirs = js.diff("y", Bytes{0});
    js.apply("y", u1);
    const auto oracle = js.text("y");
    js.doc("j", 25);
    const auto took = js.apply("j", ours);
    js.apply("j", u1);
    const auto jt = js.text("j");
    const auto jp = js.pending("j");
    js.doc("k", 30);
    const auto took_gap = js.apply("k", skipping);
    for (const Bytes& up : {u2, d}) js.apply("k", up);
    const auto kt = js.text("k");
    auto r = js.run();
    ASSERT_EQ(r[took]["ok"], true) << r[took];
    const std::string want = r[oracle]["text"];
    EXPECT_EQ(want, "ne two!😀");
    EXPECT_EQ(r[jt]["text"], want);
    EXPECT_EQ(r[jp]["pending"], false);

    TextDoc fresh(26), from_yjs(27);
    ASSERT_TRUE(fresh.apply_update(ours).ok());
    ASSERT_TRUE(from_yjs.apply_update(unhex(r[theirs]["update"])).ok());
    ASSERT_TRUE(partial.apply_update(rest).ok());
    for (TextDoc* doc : {&fresh, &from_yjs, &server}) {
        EXPECT_TRUE(doc->has_pending());
        ASSERT_TRUE(doc->apply_update(u1).ok());
    }
    ASSERT_EQ(r[took_gap]["ok"], true) << r[took_gap];
    EXPECT_EQ(r[kt]["text"], "xne two");
    TextDoc after_gap(31);
    for (const Bytes& up : {skipping, u2, d}) ASSERT_TRUE(after_gap.apply_update(up).ok());
    EXPECT_EQ(after_gap.text(), "xne two");
    for (TextDoc* doc : {&fresh, &from_yjs, &server, &partial}) {
        EXPECT_EQ(doc->text(), want) << doc->client_id();
        EXPECT_FALSE(doc->has_pending()) << doc->client_id();
        EXPECT_EQ(doc->state_vector(), server.state_vector()) << doc->client_id();
    }
}

TEST_F(CrdtOracle, GcStructsAreRead) {
    // Client 9 wrote three units that were collected, then an item whose
    // origin is the last of them: it is collected too.
    const Bytes update{1, 2, 9, 0, 0, 3, 0x84, 9, 2, 1, 'x', 0};
    TextDoc a(1);
    const Bytes base = a.insert(0, u("abc"));
    ASSERT_TRUE(a.apply_update(update).ok());
    js.doc("y", 2);
    js.apply("y", base);
    js.apply("y", update);
    const auto t = js.text("y");
    const auto sv = js.sv("y");
    auto r = js.run();
    EXPECT_TRUE(r[1].contains("ok")) << r[1];
    EXPECT_EQ(a.text(), "abc");
    EXPECT_EQ(r[t]["text"], "abc");
    EXPECT_EQ(a.encode_state_vector(), unhex(r[sv]["sv"]));
    // The collected range travels on as GC.
    TextDoc b(3);
    ASSERT_TRUE(b.apply_update(a.encode_state_as_update()).ok());
    EXPECT_EQ(b.state_vector(), a.state_vector());
}

// Random concurrent rounds of three writers, two of ours and yjs: each
// side applies the others' updates and all agree on one text.
TEST_F(CrdtOracle, RandomConcurrentRoundsAgreeWithYjs) {
    std::mt19937 rng(5);
    TextDoc a(101), b(202);
    js.doc("y", 303);
    for (int round = 0; round < 10; ++round) {
        std::u16string ytext = a.text16();  // yjs's text as it types
        std::vector<Bytes> ua, ub;
        std::vector<std::size_t> uy;
        for (int k = 0; k < 5; ++k) {
            for (auto [d, out] : {std::pair{&a, &ua}, std::pair{&b, &ub}}) {
                const std::size_t n = d->size16();
                const std::size_t at = n ? rng() % (n + 1) : 0;
                if (rng() % 3 == 0 && n > 0) out->push_back(d->remove(at, 1 + rng() % 4));
                else out->push_back(d->insert(at, rng() % 4 == 0 ? u("😀") : std::u16string(1 + rng() % 3, u'a' + rng() % 26)));
            }
            // yjs's writer inserts ASCII only, so its offsets never fall
            // inside a pair.
            std::size_t at = rng() % (ytext.size() + 1);
            if (at > 0 && at < ytext.size() && ytext[at] >= 0xdc00 && ytext[at] <= 0xdfff) --at;
            const std::string typed(1 + rng() % 2, static_cast<char>('A' + rng() % 26));
            ytext.insert(at, u(typed));
            uy.push_back(js.insert("y", at, typed));
        }
        auto r = js.run();
        for (const auto& up : ub) ASSERT_TRUE(a.apply_update(up).ok());
        for (const auto& up : ua) ASSERT_TRUE(b.apply_update(up).ok());
        for (auto i : uy) {
            ASSERT_TRUE(a.apply_update(unhex(r[i]["update"])).ok());
            ASSERT_TRUE(b.apply_update(unhex(r[i]["update"])).ok());
        }
        ASSERT_EQ(a.text16(), b.text16());
        for (std::size_t k = 0; k < ua.size(); ++k) {
            js.apply("y", ub[ub.size() - 1 - k]);
            js.apply("y", ua[k]);
        }
    }
    const auto t = js.text("y");
    const auto sv = js.sv("y");
    auto r = js.run();
    EXPECT_EQ(js.last_log(), "");
    EXPECT_EQ(r[t]["text"], a.text());
    EXPECT_EQ(unhex(r[sv]["sv"]), a.encode_state_vector());
}

}  // namespace
}  // namespace crdt
