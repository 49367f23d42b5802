// The session's Paper texts on real project files: seeded from the stored
// source, merged into by clients' updates and saved back as the source.
#include <gtest/gtest.h>

#include <thread>

#include "collab-server/apply.h"
#include "collab-server/session.h"
#include "collab-server/tests/server_files.h"

namespace collab {
namespace {

using namespace collab::testing;
using crdt::Bytes;
using crdt::TextDoc;

constexpr const char* kHeading = "= Quarterly report";

struct PaperText : ::testing::Test {
    Home home;
    ServerState server{home.path, {}};
    Uuid id{platform::random_uuid_v4()};

    void SetUp() override {
        write_project(home.path / "a.vantor", id.bytes);
        auto p = read_project(home.path / "a.vantor");
        p.papers = {projectdef::PaperRecord{"Report", kHeading, 0.5f, false, ""},
                    projectdef::PaperRecord{"Report", "= a second Paper of that name", 0.5f, false, ""}};
        ASSERT_TRUE(projectdef::project_save(p, home.path / "a.vantor", std::nullopt, std::nullopt));
        server.catalog()->add(id, home.path / "a.vantor");
    }
    platform::Result<TextSyncReply, ErrorCode> sync(const std::string& paper, const Bytes& sv,
                                                    std::optional<Bytes> update = std::nullopt) {
        std::optional<std::span<const std::uint8_t>> u;
        if (update) u = std::span<const std::uint8_t>(*update);
        return DocSession::paper_text_doc(server, id, paper, sv, u);
    }
    std::uint64_t rev() { return server.session(id)->text_rev(); }
};

TEST_F(PaperText, TheStoredHeadingSeedsTheTextOnce) {
    auto first = sync("Report", {});
    ASSERT_TRUE(first);
    TextDoc client(1);
    ASSERT_TRUE(client.apply_update(first->update));
    EXPECT_EQ(client.text(), kHeading);
    EXPECT_EQ(client.encode_state_vector(), first->state_vector);
    // Caught up: the answer adds nothing.
    auto again = sync("Report", first->state_vector);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->update, crdt::empty_update());
    EXPECT_EQ(again->state_vector, first->state_vector);
    EXPECT_EQ(rev(), 0u);
    // The stored file changes now; the live text does not follow it.
    auto p = read_project(home.path / "a.vantor");
    p.papers[0].source = "= changed on disk";
    ASSERT_TRUE(projectdef::project_save(p, home.path / "a.vantor", std::nullopt, std::nullopt));
    TextDoc late(2);
    ASSERT_TRUE(late.apply_update(sync("Report", {})->update));
    EXPECT_EQ(late.text(), kHeading);
}

TEST_F(PaperText, APaperTheProjectDoesNotHoldStartsEmptyAndStays) {
    auto first = sync("Appendix", {});
    ASSERT_TRUE(first);
    TextDoc client(1);
    ASSERT_TRUE(client.apply_update(first->update));
    EXPECT_EQ(client.text(), "");
    const Bytes typed = client.insert(0, u"x");
    ASSERT_TRUE(sync("Appendix", client.encode_state_vector(), typed));
    EXPECT_EQ(rev(), 1u);
    EXPECT_EQ(server.session(id)->paper_text("Appendix"), "x");
    TextDoc other(2);
    ASSERT_TRUE(other.apply_update(sync("Appendix", {})->update));
    EXPECT_EQ(other.text(), "x");
}

TEST_F(PaperText, UpdateLimitsAndRefusals) {
    ASSERT_TRUE(sync("Report", {}));
    const Bytes exact = update_of_size(DocSession::kMaxTextUpdate);
    ASSERT_EQ(exact.size(), 1'048'576u);
    Bytes over = exact;
    over.push_back(0);
    auto r = sync("Report", {}, over);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrorCode::TooLarge);
    EXPECT_EQ(rev(), 0u);
    EXPECT_EQ(server.session(id)->paper_text("Report"), kHeading);
    Bytes junk{9, 200, 17, 4, 4, 4, 1};
    r = sync("Report", {}, junk);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrorCode::Incompatible);
    EXPECT_EQ(rev(), 0u);
    // Present but empty: no merge, a normal answer.
    ASSERT_TRUE(sync("Report", {}, Bytes{}));
    EXPECT_EQ(rev(), 0u);
    r = sync("Report", {}, exact);
    ASSERT_TRUE(r) << static_cast<int>(r.error());
    EXPECT_EQ(rev(), 1u);
    TextDoc probe(8);
    ASSERT_TRUE(probe.apply_update(exact));
    EXPECT_EQ(server.session(id)->paper_text("Report")->size(), std::string(kHeading).size() + probe.text().size());
    // The same update again changes nothing but still counts.
    const std::string before = *server.session(id)->paper_text("Report");
    ASSERT_TRUE(sync("Report", {}, exact));
    EXPECT_EQ(rev(), 2u);
    EXPECT_EQ(server.session(id)->paper_text("Report"), before);
    // An unknown document.
    auto missing = DocSession::paper_text_doc(server, Uuid{platform::random_uuid_v4()}, "Report", {}, std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), ErrorCode::NotFound);
}

// An update is taken whole or not at all: one whose second struct is
// refused leaves the text, the count and what waits as they were.
TEST_F(PaperText, AnUpdateWhoseSecondStructIsRefusedChangesNothing) {
    auto first = sync("Report", {});
    ASSERT_TRUE(first);
    TextDoc writer(5);
    ASSERT_TRUE(writer.apply_update(first->update));
    const Bytes early = writer.insert(0, u"A");
    const Bytes late = writer.insert(1, u"B");
    // The later one arrives first and waits for the earlier one.
    ASSERT_TRUE(sync("Report", {}, late));
    EXPECT_EQ(rev(), 1u);
    const std::string held = *server.session(id)->paper_text("Report");
    const Bytes state = sync("Report", {})->update;
    // Client 6 writes "xy" at the start, then an embed, which a text does not
    // hold: two structs of one section, the second one refused.
    TextDoc probe(6);
    Bytes good = probe.insert(0, u"xy");
    ASSERT_EQ(good[0], 1);  // one client
    ASSERT_EQ(good[1], 1);  // one struct
    Bytes bad = good;
    bad.resize(bad.size() - 1);  // drop the empty delete set
    bad[1] = 2;
    for (std::uint8_t b : {std::uint8_t{0x80 | 5}, std::uint8_t{6}, std::uint8_t{1}, std::uint8_t{1},
                           std::uint8_t{0x78}, std::uint8_t{0}})
        bad.push_back(b);
    // The same with a valid second struct applies, so only the embed is at
    // fault.
    Bytes fine = good;
    fine.resize(fine.size() - 1);
    fine[1] = 2;
    for (std::uint8_t b : {std::uint8_t{0x80 | 4}, std::uint8_t{6}, std::uint8_t{1}, std::uint8_t{1},
                           std::uint8_t{'z'}, std::uint8_t{0}})
        fine.push_back(b);
    {
        TextDoc check(9);
        ASSERT_TRUE(check.apply_update(fine).ok());
        EXPECT_EQ(check.text(), "xyz");
        EXPECT_FALSE(check.apply_update(bad).ok());
    }
    auto r = sync("Report", {}, bad);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), ErrorCode::Incompatible);
    EXPECT_EQ(rev(), 1u);
    EXPECT_EQ(server.session(id)->paper_text("Report"), held);
    EXPECT_EQ(sync("Report", {})->update, state);
    // What waited still waits and lands with its dependency.
    ASSERT_TRUE(sync("Report", {}, early));
    EXPECT_EQ(rev(), 2u);
    EXPECT_EQ(server.session(id)->paper_text("Report"), std::string("AB") + kHeading);
    // Concurrent at the start: the higher client id goes after.
    ASSERT_TRUE(sync("Report", {}, fine));
    EXPECT_EQ(server.session(id)->paper_text("Report"), std::string("ABxyz") + kHeading);
}

TEST_F(PaperText, TwoClientsEachSeeTheirOwnUpdateInTheAnswer) {
    auto seed = sync("Report", {});
    TextDoc a(1), b(2);
    ASSERT_TRUE(a.apply_update(seed->update));
    ASSERT_TRUE(b.apply_update(seed->update));
    const Bytes ua = a.insert(0, u"A ");
    const Bytes ub = b.insert(a.size16() - 2, u"!");
    auto rb = sync("Report", b.encode_state_vector(), ub);
    auto ra = sync("Report", a.encode_state_vector(), ua);
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(crdt::decode_state_vector(rb->state_vector)->at(2), b.state_vector().at(2));
    EXPECT_EQ(crdt::decode_state_vector(ra->state_vector)->at(1), a.state_vector().at(1));
    ASSERT_TRUE(a.apply_update(ra->update));
    EXPECT_EQ(a.text(), std::string("A ") + kHeading + "!");
    EXPECT_EQ(server.session(id)->paper_text("Report"), a.text());
    EXPECT_EQ(rev(), 2u);
}

// Many first synchronisations at once, each with an update: one document
// is created and seeded, and every update is in it.
TEST_F(PaperText, ConcurrentFirstSynchronisationsSeedOnce) {
    constexpr int kClients = 8;
    std::vector<Bytes> updates;
    for (int i = 0; i < kClients; ++i) {
        TextDoc c(100 + i);
        updates.push_back(c.insert(0, std::u16string(1, static_cast<char16_t>(u'a' + i))));
    }
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] { ok += sync("Report", {}, updates[i]).ok(); });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok.load(), kClients);
    const std::string text = *server.session(id)->paper_text("Report");
    EXPECT_EQ(text.size(), std::string(kHeading).size() + kClients);
    EXPECT_EQ(text.find(kHeading), std::size_t(kClients)) << text;
    EXPECT_EQ(rev(), std::uint64_t(kClients));
}

TEST_F(PaperText, ASaveStoresTheCurrentTextAsTheSource) {
    auto seed = sync("Report", {});
    TextDoc a(1);
    ASSERT_TRUE(a.apply_update(seed->update));
    ASSERT_TRUE(sync("Report", {}, a.insert(a.size16(), u"\n\nText 😀.")));
    ASSERT_TRUE(sync("Appendix", {}));  // no stored Paper: nothing to save it into
    EXPECT_EQ(server.save_dirty_sessions(), 1u);
    const auto saved = read_project(home.path / "a.vantor");
    ASSERT_EQ(saved.papers.size(), 2u);
    EXPECT_EQ(saved.papers[0].source, a.text());
    EXPECT_EQ(saved.papers[1].source, "= a second Paper of that name");
    EXPECT_EQ(server.save_dirty_sessions(), 0u);
    // A session opened again later is seeded from what was saved.
    server.remove_session(id);
    TextDoc fresh(3);
    ASSERT_TRUE(fresh.apply_update(sync("Report", {})->update));
    EXPECT_EQ(fresh.text(), a.text());
}


// Renames that arrive in one batch, as a client sends the edits of one
// sync tick or of its offline journal: each Paper's typed text is saved
// under the name the Paper ends with, never another Paper's or the old one.
TEST_F(PaperText, RenamesInOneBatchSaveEachTypedTextUnderItsPapersLastName) {
    struct Case {
        const char* what;
        std::vector<DocOp> batch;
        std::map<std::string, std::string> sources;  // the saved file's Papers
    } cases[] = {
        {"a Paper renamed twice",
         {doc_op::PaperRename{paper_id_for_name("Report"), "Summary"},
          doc_op::PaperRename{paper_id_for_name("Report"), "Annual"}},
         {{"Annual", "= Quarterly report, typed"}, {"Notes", "= Notes, typed"}}},
        {"two Papers swapping names through a third",
         {doc_op::PaperRename{paper_id_for_name("Report"), "Draft"},
          doc_op::PaperRename{paper_id_for_name("Notes"), "Report"},
          doc_op::PaperRename{paper_id_for_name("Report"), "Notes"}},
         {{"Notes", "= Quarterly report, typed"}, {"Report", "= Notes, typed"}}},
    };
    for (const Case& c : cases) {
        server.remove_session(id);
        auto p = read_project(home.path / "a.vantor");
        p.papers = {projectdef::PaperRecord{"Report", kHeading, 0.5f, false, ""},
                    projectdef::PaperRecord{"Notes", "= Notes", 0.5f, false, ""}};
        ASSERT_TRUE(projectdef::project_save(p, home.path / "a.vantor", std::nullopt, std::nullopt));
        for (const char* name : {"Report", "Notes"}) {
            TextDoc typist(1);
            ASSERT_TRUE(typist.apply_update(sync(name, {})->update)) << c.what;
            ASSERT_TRUE(sync(name, {}, typist.insert(typist.size16(), u", typed"))) << c.what;
        }
        ASSERT_TRUE(apply_doc_ops(*server.session(id), Uuid{platform::random_uuid_v4()}, c.batch).ok()) << c.what;
        EXPECT_EQ(server.save_dirty_sessions(), 1u) << c.what;
        std::map<std::string, std::string> saved;
        for (const projectdef::PaperRecord& q : read_project(home.path / "a.vantor").papers) saved[q.name] = q.source;
        EXPECT_EQ(saved, c.sources) << c.what;
    }
}


// A Paper renamed before anyone opened its text, and synchronised under its
// new name before the autosave wrote the rename: its text starts from the
// stored source, which the next save keeps with what was typed.
TEST_F(PaperText, APaperRenamedBeforeItsTextOpensIsSeededFromItsStoredSource) {
    auto p = read_project(home.path / "a.vantor");
    p.papers = {projectdef::PaperRecord{"Report", kHeading, 0.5f, false, ""},
                projectdef::PaperRecord{"Notes", "= Notes", 0.5f, false, ""}};
    ASSERT_TRUE(projectdef::project_save(p, home.path / "a.vantor", std::nullopt, std::nullopt));
    auto s = server.get_or_open_session(id);
    ASSERT_TRUE(s);
    ASSERT_TRUE(apply_doc_ops(**s, Uuid{platform::random_uuid_v4()},
                              {doc_op::PaperRename{paper_id_for_name("Report"), "Annual"}})
                    .ok());
    auto first = sync("Annual", {});
    ASSERT_TRUE(first);
    TextDoc typist(1);
    ASSERT_TRUE(typist.apply_update(first->update));
    EXPECT_EQ(typist.text(), kHeading);
    ASSERT_TRUE(sync("Annual", {}, typist.insert(typist.size16(), u", typed")));
    EXPECT_EQ(server.save_dirty_sessions(), 1u);
    std::map<std::string, std::string> saved;
    for (const projectdef::PaperRecord& q : read_project(home.path / "a.vantor").papers) saved[q.name] = q.source;
    EXPECT_EQ(saved, (std::map<std::string, std::string>{{"Annual", "= Quarterly report, typed"}, {"Notes", "= Notes"}}));
}

}  // namespace
}  // namespace collab

namespace collab {
namespace {

// Papers that swapped names, or a new Paper under a removed one's name,
// before anyone opened their texts: each text opens from the Paper's own
// stored source (none for the new one), and the save writes each source
// under its Paper's name now, whether or not the texts were opened.
TEST_F(PaperText, PapersThatTookAnotherPapersNameKeepTheirOwnSources) {
    const Uuid fresh{platform::random_uuid_v4()};
    struct Case {
        const char* what;
        std::vector<DocOp> batch;
        std::map<std::string, std::string> sources;  // each Paper's text, and the saved file's Papers
    } cases[] = {
        {"two Papers swapping names through a third",
         {doc_op::PaperRename{paper_id_for_name("Report"), "Draft"},
          doc_op::PaperRename{paper_id_for_name("Notes"), "Report"},
          doc_op::PaperRename{paper_id_for_name("Report"), "Notes"}},
         {{"Notes", kHeading}, {"Report", "= Notes"}}},
        {"a Paper removed and a new one made under its name",
         {doc_op::PaperRemove{paper_id_for_name("Notes")}, doc_op::PaperInsert{fresh, "Notes", std::nullopt}},
         {{"Notes", ""}, {"Report", kHeading}}},
        {"a Paper renamed and a new one made under its old name",
         {doc_op::PaperRename{paper_id_for_name("Report"), "Annual"},
          doc_op::PaperInsert{fresh, "Report", std::nullopt}},
         {{"Annual", kHeading}, {"Notes", "= Notes"}, {"Report", ""}}},
    };
    for (const Case& c : cases) {
        for (const bool opened : {false, true}) {
            server.remove_session(id);
            auto p = read_project(home.path / "a.vantor");
            p.papers = {projectdef::PaperRecord{"Report", kHeading, 0.5f, false, ""},
                        projectdef::PaperRecord{"Notes", "= Notes", 0.5f, false, ""}};
            ASSERT_TRUE(projectdef::project_save(p, home.path / "a.vantor", std::nullopt, std::nullopt));
            auto s = server.get_or_open_session(id);
            ASSERT_TRUE(s);
            ASSERT_TRUE(apply_doc_ops(**s, Uuid{platform::random_uuid_v4()}, c.batch).ok()) << c.what;
            if (opened) {
                for (const auto& [name, source] : c.sources) {
                    TextDoc reader(1);
                    auto first = sync(name, {});
                    ASSERT_TRUE(first) << c.what;
                    ASSERT_TRUE(reader.apply_update(first->update)) << c.what;
                    EXPECT_EQ(reader.text(), source) << c.what << ": " << name;
                }
            }
            EXPECT_EQ(server.save_dirty_sessions(), 1u) << c.what;
            std::map<std::string, std::string> saved;
            for (const projectdef::PaperRecord& q : read_project(home.path / "a.vantor").papers)
                saved[q.name] = q.source;
            EXPECT_EQ(saved, c.sources) << c.what << (opened ? ", texts opened" : ", texts never opened");
        }
    }
}

}  // namespace
}  // namespace collab
