// Sheet metadata documents and floating plots between collaborators: the
// fingerprint, the texts, and installing what peers send.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/core/log.h"
#include "projectdef/records/read.h"
#include "projectdef/sheet/style_records.h"
#include "datatable/tests/queue_host.h"
#include "src/collab/sheet_meta_sync.h"
#include "src/collab/tests/collab_client_fixture.h"

namespace vantorix {
namespace {

using SheetMeta = testing::CollabClientFixture;

// Looks up the cell's style id in the sheet's map, then resolves that id through the sheet's own
// style sheet. A cell without an entry and an id that yields no record both give false, so false
// does not prove that the cell has no style.
bool bold_at(const DataTable& t, uint64_t row, uint64_t col) {
    auto it = t.format.cell_styles->find(datatable::Cell{row, col});
    if (it == t.format.cell_styles->end()) return false;
    auto record = projectdef::cell_style_record(*t.format.style_sheet, datatable::Cell{row, col}, it->second);
    return record && record->bold;
}

// A sheet without a window.
struct Detached {
    // Declared before the sheet because members initialise in declaration order and the sheet's
    // host is built from this queue. The shared pointer lets a test and the host hold the same
    // queue.
    std::shared_ptr<datatable::testing::HostQueue> queue = std::make_shared<datatable::testing::HostQueue>();
    DataTable t{std::make_unique<datatable::testing::QueueHost>(queue)};
};

// The span borrows the characters and owns nothing. Passing a temporary, as the substr calls below
// do, works because the temporary lives until the end of the full expression that contains the
// hash call.
std::span<const uint8_t> bytes(std::string_view s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

TEST(SipHash, MatchesTheReferenceVectorsAndTheOneThreeForm) {
    std::string sixteen, fifteen, sixty_four;
    // The message bytes count up 00, 01, 02 and so on, so each reference input is simply a prefix
    // of this string.
    for (int i = 0; i < 16; ++i) sixteen.push_back(static_cast<char>(i));
    for (int i = 0; i < 64; ++i) sixty_four.push_back(static_cast<char>(i));
    // The key bytes 00 to 0f read as two little-endian words: byte 00 is the lowest byte of k0 and
    // byte 0f the highest of k1.
    const uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    // The reference vectors of SipHash-2-4 under the key 00 .. 0f.
    EXPECT_EQ(siphash(2, 4, k0, k1, bytes("")), 0x726fdb47dd0e0e31ULL);
    // Eight bytes fill one word exactly, which leaves a last block that holds only the length. The
    // fifteen bytes of the next check leave seven over, the most that fit beside the length byte.
    EXPECT_EQ(siphash(2, 4, k0, k1, bytes(sixteen.substr(0, 8))), 0x93f5f5799a932462ULL);
    EXPECT_EQ(siphash(2, 4, k0, k1, bytes(sixteen.substr(0, 15))), 0xa129ca6149be45e5ULL);
    // SipHash-1-3 under the zero key, as the fingerprint uses it.
    EXPECT_EQ(siphash13(bytes("")), 0xd1fba762150c532cULL);
    // Eleven bytes make one full word and a tail of three; the 64 bytes below make eight full
    // words and no tail.
    EXPECT_EQ(siphash13(bytes("hello world")), 0xb1b1f2e707e4ac8aULL);
    EXPECT_EQ(siphash13(bytes(sixty_four)), 0x75e05fd5bbc870c6ULL);
}

TEST(SheetMetaDocument, AnEmptySheetsDocumentHasAllFifteenMembersIn263Bytes) {
    const std::string doc = projectdef::records::SheetMetaSpec{}.serialize_json();
    // The size is pinned as well as the equality below, because a member added to the spec would
    // change both sides of that comparison alike and pass unnoticed.
    EXPECT_EQ(doc.size(), 263u) << doc;
    Detached d_t;
    DataTable& t = d_t.t;
    // The default spec lists no widths, so the sheet's own are emptied before the two texts are
    // compared byte for byte.
    t.view.col_widths.clear();
    EXPECT_EQ(sheet_meta_document(t), doc);
}

TEST(SheetMetaDocument, TheWholeSheetRangeIsTheOnlyDocumentRange) {
    EXPECT_TRUE(is_whole_sheet_range(whole_sheet_range()));
    // Each pass spoils one bound of the whole-sheet range: passes 0 and 1 move a start to 1,
    // passes 2 and 3 move an end to 4294967294, one below the largest 32-bit value. One differing
    // bound must be enough to make it an ordinary range.
    for (int field = 0; field < 4; ++field) {
        collab::CellRange r = whole_sheet_range();
        (field == 0 ? r.row0 : field == 1 ? r.col0 : field == 2 ? r.row1 : r.col1) = field < 2 ? 1 : 4294967294u;
        EXPECT_FALSE(is_whole_sheet_range(r)) << field;
    }
}

TEST(SheetMetaFingerprint, FollowsTheMetadataAndNothingElse) {
    Detached d_a;
    DataTable& a = d_a.t;
    Detached d_b;
    DataTable& b = d_b.t;
    // Fills the map in the order given and hands it over as a shared constant map. A sheet's
    // styles are therefore changed by swapping the whole pointer, never by editing the map in
    // place.
    const auto styles = [](std::vector<std::pair<datatable::Cell, uint16_t>> entries) {
        datatable::CellStyleMap m;
        for (const auto& [c, id] : entries) m[c] = id;
        return std::make_shared<const datatable::CellStyleMap>(std::move(m));
    };
    // The same entries made in another order.
    a.format.cell_styles = styles({{{1, 1}, 1}, {{2, 2}, 2}, {{3, 0}, 1}});
    // The result must not depend on insertion order, or two collaborators holding equal styles
    // would take each other's sheets for different ones.
    b.format.cell_styles = styles({{{3, 0}, 1}, {{2, 2}, 2}, {{1, 1}, 1}});
    EXPECT_EQ(sheet_meta_fingerprint(a), sheet_meta_fingerprint(b));
    // Two cells' styles swapped.
    b.format.cell_styles = styles({{{1, 1}, 2}, {{2, 2}, 1}, {{3, 0}, 1}});
    EXPECT_NE(sheet_meta_fingerprint(a), sheet_meta_fingerprint(b));
    b.format.cell_styles = a.format.cell_styles;

    // Taken after b shares a's styles again, so the base stands for a sheet with just those
    // styles. The cases below rebuild that state before making their change.
    const uint64_t base = sheet_meta_fingerprint(b);
    // Not covered: row heights, hidden columns, plots.
    b.view.row_heights[4] = 50;
    b.view.hidden_cols.insert(3);
    b.plots.list.push_back(datatable::EmbeddedPlot{});
    EXPECT_EQ(sheet_meta_fingerprint(b), base);
    // Covered, each alone.
    const std::function<void(DataTable&)> changes[] = {
        [](DataTable& t) { t.view.col_widths[0] = 81; },
        [](DataTable& t) { t.view.hidden_rows.insert(2); },
        [](DataTable& t) { t.view.frozen_rows = 1; },
        [](DataTable& t) {
            auto m = std::make_shared<sheetcore::MergeMap>();
            m->add(sheetcore::MergeRange{0, 0, 2, 2});
            t.format.merges = m;
        },
        [](DataTable& t) {
            datatable::AxisFlagMap rows{{2, 1}};
            t.format.row_type_flags = std::make_shared<const datatable::AxisFlagMap>(rows);
        },
        [](DataTable& t) { t.load_hyperlinks(std::vector<datatable::HyperlinkRecord>{{1, 1, "https://x.org", {}}}); },
    };
    // Every change gets a new sheet with the base styles. On one shared sheet the first change
    // would already make all later fingerprints differ, and a member that is not covered would go
    // unseen.
    for (size_t i = 0; i < std::size(changes); ++i) {
        Detached d_c;
    DataTable& c = d_c.t;
        c.format.cell_styles = a.format.cell_styles;
        changes[i](c);
        EXPECT_NE(sheet_meta_fingerprint(c), base) << i;
    }

    // A width that is not finite: written 80.0, fingerprinted by its bits.
    Detached d_n;
    DataTable& n = d_n.t;
    n.view.col_widths = {std::numeric_limits<float>::quiet_NaN()};
    Detached d_eighty;
    DataTable& eighty = d_eighty.t;
    eighty.view.col_widths = {80.0f};
    EXPECT_NE(sheet_meta_document(n).find("\"col_widths\":[80.0]"), std::string::npos) << sheet_meta_document(n);
    // Equal texts with unequal fingerprints show that the fingerprint is taken from the sheet's
    // values and not from the document text. Code that compares fingerprints cannot assume that a
    // difference is visible in the document.
    EXPECT_EQ(sheet_meta_document(n), sheet_meta_document(eighty));
    EXPECT_NE(sheet_meta_fingerprint(n), sheet_meta_fingerprint(eighty));
    // The text reads back: the whole document is not lost to one width.
    EXPECT_TRUE(projectdef::records::decode_sheet_meta(sheet_meta_document(n)));
}

TEST(PlotRecordText, IsCompactAndTheThemeOptional) {
    datatable::EmbeddedPlot p;
    p.id = 3;
    // The newline and the quotes check the escaping: they must come out as \n and \" inside the
    // JSON string.
    p.source = "[plot]\n\"q\"";
    p.anchor_row = 1;
    p.anchor_col = 2;
    // offset_y stays at its default, so the text shows both forms of a float: 0.5 as it is, and
    // whole values with a decimal, 0.0 and 600.0.
    p.offset_x = 0.5f;
    p.width = 600;
    p.height = 400;
    // The largest 32-bit value has to survive writing and reading exactly, which the last check of
    // this test confirms.
    p.z_order = 4294967295u;
    // Comparing the full text pins the key order and the lack of spaces, and shows that an unset
    // theme leaves out its key instead of writing null.
    EXPECT_EQ(plot_record_text(p),
              R"({"id":3,"source":"[plot]\n\"q\"","anchor_row":1,"anchor_col":2,"offset_x":0.5,"offset_y":0.0,)"
              R"("width_px":600.0,"height_px":400.0,"z_order":4294967295})");
    p.theme_id = "dusk";
    // The pattern includes the closing brace, so the theme must also be the last member.
    EXPECT_NE(plot_record_text(p).find(R"(,"theme_id":"dusk"})"), std::string::npos);
    auto back = projectdef::records::decode_plot_record(plot_record_text(p));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->z_order, 4294967295u);
}

TEST(PlotId, IsTheVersionFiveIdOfTheSheetAndIndex) {
    // uuid5(NAMESPACE_OID, "5ce978cd-1f48-5369-be00-310c60feb0c6/plot/3"), the
    // sheet being "Sheet 1".
    const Uuid sheet = sheet_id_for_name("Sheet 1");
    // An assertion, not an expectation: the plot ids below are derived from this sheet id, so
    // their comparison says nothing if it is wrong.
    ASSERT_EQ(uuid_text(sheet), "5ce978cd-1f48-5369-be00-310c60feb0c6");
    // A fixed expected id catches a change in the hashed name's form. Collaborators who derive the
    // id of plot 3 on this sheet separately must arrive at the same one.
    EXPECT_EQ(uuid_text(collab::floating_plot_id(sheet, 3).bytes), "4be130e9-610b-5434-b171-645c8cfd6e8a");
    EXPECT_NE(collab::floating_plot_id(sheet, 4), collab::floating_plot_id(sheet, 3));
}

// A document with something in every member the applier clears.
std::string rich_document() {
    // Most lists get exactly one entry, so a test can expect a size of 1 after installing this
    // document and an empty list after clearing it.
    projectdef::records::SheetMetaSpec m;
    projectdef::CellStyleRecord bold;
    bold.row = 1;
    bold.col = 1;
    bold.bold = true;
    m.cell_styles = {bold};
    projectdef::AxisStyleRecord row;
    row.index = 2;
    row.italic = true;
    m.row_styles = {row};
    m.cell_type_flags = {projectdef::CellTypeFlagRecord{1, 1, 1}};
    m.merges = {projectdef::MergeRecord{4, 0, 2, 2}};
    m.conditional_rules = {projectdef::ConditionalRule{}};
    m.col_widths = {90, 120};
    m.frozen_rows = 1;
    m.frozen_cols = 1;
    m.hidden_rows = {6};
    m.filter_state = projectdef::SheetFilterState{0, 9, {0}, {}};
    m.excel.hyperlinks = {projectdef::HyperlinkRecord{1, 1, "https://x.org", std::nullopt}};
    // The pivot gets an id and an anchor but no source sheet. The test of an installed but
    // uncomputed pivot depends on that gap.
    projectdef::EmbeddedPivotRecord pivot;
    pivot.id = "p1";
    pivot.anchor_row = 10;
    m.embedded_pivots = {pivot};
    return m.serialize_json();
}

// The whole-sheet range is what makes the receiver read the text as a metadata document. Callers
// number their batches upwards from 1 within a test.
collab::ServerMsg meta_batch(uint64_t seq, const Uuid& sheet, std::string text) {
    return testing::CollabClientFixture::batch(seq, {doc_op::StyleApply{sheet, whole_sheet_range(), std::move(text)}});
}

TEST_F(SheetMeta, ADocumentReplacesEveryPartAndAnEmptyOneClearsAllButTheWidths) {
    apply(meta_batch(1, sheet_id(0), rich_document()));
    const DataTable& t = table();
    EXPECT_TRUE(bold_at(t, 1, 1));
    EXPECT_EQ(t.format.row_styles->size(), 1u);
    EXPECT_EQ(t.format.cell_type_flags->size(), 1u);
    EXPECT_EQ(t.format.merges->ranges().size(), 1u);
    EXPECT_EQ(t.conditional.conditional_rules->size(), 1u);
    // The sheet may have more widths than the document lists, hence "at least"; the assertion
    // keeps the two index reads below in range.
    ASSERT_GE(t.view.col_widths.size(), 2u);
    EXPECT_EQ(t.view.col_widths[0], 90.0f);
    EXPECT_EQ(t.view.col_widths[1], 120.0f);
    EXPECT_EQ(t.view.frozen_rows, 1u);
    EXPECT_EQ(t.view.hidden_rows.count(6), 1u);
    EXPECT_TRUE(t.filter.filter_enabled);
    EXPECT_EQ(t.links.hyperlinks->size(), 1u);
    EXPECT_EQ(t.view.embedded_pivots.size(), 1u);
    EXPECT_TRUE(t.edit.modified);
    // The fingerprint recorded after installing matches the sheet as it now stands, so the
    // received state counts as already synchronised and gives no reason to send it back.
    EXPECT_EQ(state().collab_client.collab_session->synced_meta.at(sheet_id(0)), sheet_meta_fingerprint(t));

    // Every member is missing here, and a missing member counts as empty: what the first document
    // installed is taken away again, apart from the widths.
    apply(meta_batch(2, sheet_id(0), "{}"));
    EXPECT_FALSE(bold_at(t, 1, 1));
    EXPECT_TRUE(t.format.cell_styles->empty());
    EXPECT_TRUE(t.format.row_styles->empty());
    EXPECT_TRUE(t.format.cell_type_flags->empty());
    EXPECT_TRUE(t.format.merges->empty());
    EXPECT_TRUE(t.conditional.conditional_rules->empty());
    EXPECT_TRUE(t.links.hyperlinks->empty());
    EXPECT_TRUE(t.view.embedded_pivots.empty());
    EXPECT_EQ(t.view.frozen_rows, 0u);
    EXPECT_TRUE(t.view.hidden_rows.empty());
    EXPECT_FALSE(t.filter.filter_enabled);
    EXPECT_EQ(t.view.col_widths[1], 120.0f) << "an empty width list keeps the widths";
    // An explicit empty list must behave like the missing one above.
    apply(meta_batch(3, sheet_id(0), R"({"col_widths":[]})"));
    EXPECT_EQ(t.view.col_widths[1], 120.0f);
    EXPECT_EQ(state().collab_client.collab_session->synced_meta.at(sheet_id(0)), sheet_meta_fingerprint(t));
    // Installing a peer's document sends nothing. An echo would make collaborators answer each
    // other's documents.
    EXPECT_TRUE(link->sent().empty());
}

TEST_F(SheetMeta, UnreadableDocumentsChangeNothing) {
    apply(meta_batch(1, sheet_id(0), rich_document()));
    // Both values are taken after a good document, so a refused one has something to damage:
    // neither the sheet nor the recorded fingerprint may move.
    const uint64_t stored = state().collab_client.collab_session->synced_meta.at(sheet_id(0));
    const uint64_t before = sheet_meta_fingerprint(table());
    struct Case {
        std::string text;
        const char* warning;  // empty: installed
    } cases[] = {
        {R"({"merges":[],"merges":[]})", "collab: undecodable sheet meta: duplicate field `merges`"},
        {"{} x", "collab: undecodable sheet meta: trailing characters"},
        {"   ", "collab: undecodable sheet meta: "},
        {R"({"frozen_rows":1,"shiny":[1,{"a":2}]} )", ""},
    };
    uint64_t seq = 2;
    // The readable document has to come last, because it replaces the metadata that the refused
    // cases are compared with.
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        // The sink refers to this pass's local list, so it is removed straight after the call and
        // before the list goes out of scope.
        platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
        apply(meta_batch(seq++, sheet_id(0), c.text));
        platform::log::set_sink(nullptr);
        if (*c.warning) {
            ASSERT_EQ(lines.size(), 1u) << c.text;
            EXPECT_NE(lines[0].find("WARN"), std::string::npos);
            EXPECT_NE(lines[0].find(c.warning), std::string::npos) << lines[0];
            EXPECT_EQ(sheet_meta_fingerprint(table()), before) << c.text;
            EXPECT_EQ(state().collab_client.collab_session->synced_meta.at(sheet_id(0)), stored);
        } else {
            // Blank space after the document is accepted, unlike the x in the second case. The
            // styles of the first document are gone because this one does not name them.
            EXPECT_TRUE(lines.empty()) << c.text;
            EXPECT_EQ(table().view.frozen_rows, 1u);
            EXPECT_TRUE(table().format.cell_styles->empty()) << "an unknown key is skipped, the rest installed";
        }
    }
}

TEST_F(SheetMeta, OnlyAWholeSheetStyleApplyForAnOpenSheetIsADocument) {
    // One bound off by one is enough: the operation is then no document, although its text would
    // read as one.
    collab::CellRange almost = whole_sheet_range();
    almost.row1 = 4294967294u;
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
    apply(testing::CollabClientFixture::batch(
        1, {doc_op::StyleApply{sheet_id(0), almost, rich_document()},
            // Not open: ignored before reading, so no warning either.
            doc_op::StyleApply{sheet_id_for_name("Elsewhere"), whole_sheet_range(), "not json"}}));
    platform::log::set_sink(nullptr);
    EXPECT_TRUE(table().format.cell_styles->empty());
    EXPECT_TRUE(state().collab_client.collab_session->synced_meta.empty());
    EXPECT_TRUE(lines.empty());
    // The batch counts as received even though both of its operations were passed over, so the
    // sequence does not stall on them.
    EXPECT_EQ(last_seq(), 1u);
}

TEST_F(SheetMeta, APivotWithoutASourceSheetIsInstalledButNotComputed) {
    apply(meta_batch(1, sheet_id(0), rich_document()));
    ASSERT_EQ(table().view.embedded_pivots.size(), 1u);
    EXPECT_TRUE(table().content.cell_texts->empty()) << "nothing written at the pivot's anchor";
}

// The offset goes through std::to_string, so 5 is written as 5.000000. Leaving out the z order
// gives a record that lacks a required field.
std::string plot_text(uint64_t id, float x, bool with_z = true) {
    std::string s = R"({"id":)" + std::to_string(id) + R"(,"source":"[plot]","anchor_row":1,"anchor_col":1,"offset_x":)" +
                    std::to_string(x) + R"(,"offset_y":0,"width_px":300,"height_px":200)";
    if (with_z) s += R"(,"z_order":2)";
    return s + "}";
}

TEST_F(SheetMeta, PlotsFromPeers) {
    const Uuid sheet = sheet_id(0);
    const collab::Uuid first = collab::floating_plot_id(sheet, 7);
    std::vector<std::string> lines;
    platform::log::set_sink([&](std::string_view line) { lines.emplace_back(line); });
    apply(testing::CollabClientFixture::batch(1, {doc_op::PlotSet{first, sheet, plot_text(7, 5, false)}}));
    platform::log::set_sink(nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("collab: undecodable plot spec: missing field `z_order`"), std::string::npos) << lines[0];
    EXPECT_TRUE(table().plots.list.empty());
    // A refused record leaves no trace in the session either, so the plot does not pass for
    // synchronised.
    EXPECT_TRUE(state().collab_client.collab_session->synced_plots.empty());

    // Two records of one id leave one plot, with the second's values.
    apply(testing::CollabClientFixture::batch(2, {doc_op::PlotSet{first, sheet, plot_text(7, 5)},
                                                  doc_op::PlotSet{first, sheet, plot_text(7, 9)}}));
    ASSERT_EQ(table().plots.list.size(), 1u);
    EXPECT_EQ(table().plots.list[0].offset_x, 9.0f);
    EXPECT_EQ(table().plots.list[0].z_order, 2u);
    EXPECT_FALSE(table().plots.list[0].theme_id);
    // The session keeps the peer's text as it was sent, with 9.000000, and not the shorter 9.0
    // that plot_record_text would write for the same plot.
    EXPECT_EQ(state().collab_client.collab_session->synced_plots.at(first.bytes).second, plot_text(7, 9));

    // A removal of a plot the sheet does not have still marks the sheet and
    // drops the record.
    const collab::Uuid unknown = collab::floating_plot_id(sheet, 99);
    // Plants a record for a plot that the sheet lacks and clears the modified flag, so that both
    // effects checked below can only come from the removal.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.collab_client.collab_session->synced_plots[unknown.bytes] = {sheet, "{}"};
        this->sheet(0).update(cx.app(), [](DataTable& t, ui::Context<DataTable>&) { t.edit.modified = false; });
    });
    apply(testing::CollabClientFixture::batch(3, {doc_op::PlotSet{unknown, sheet, std::nullopt}}));
    EXPECT_EQ(table().plots.list.size(), 1u);
    EXPECT_TRUE(table().edit.modified);
    EXPECT_FALSE(state().collab_client.collab_session->synced_plots.count(unknown.bytes));
    // Removing the real one.
    apply(testing::CollabClientFixture::batch(4, {doc_op::PlotSet{first, sheet, std::nullopt}}));
    EXPECT_TRUE(table().plots.list.empty());
    EXPECT_FALSE(state().collab_client.collab_session->synced_plots.count(first.bytes));
    EXPECT_TRUE(link->sent().empty());
}

}  // namespace
}  // namespace vantorix
