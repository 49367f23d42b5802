// The document state built from a project: ids, extents, the two layers of
// the cell map, metadata and plot texts, Papers and resources.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <memory>
#include <random>
#include <string>

#include "collab-protocol/doc_state.h"
#include "collab-server/project_names.h"
#include "platform/core/log.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/records/read.h"

namespace collab {
namespace {

using projectdef::CellEdit;
using projectdef::PlotRecord;
using projectdef::Project;
using projectdef::ProjectSheet;
using projectdef::TabMeta;

std::string text(const Uuid& id) { return projectdef::uuid_text(id.bytes); }

// A project of the given sheets, each with a sheet tab of its name.
Project project_of(std::vector<std::pair<std::string, ProjectSheet>> sheets) {
    Project p;
    for (auto& [name, sheet] : sheets) {
        // The tab is added before its sheet, so sheets.size() is the index the sheet is about to
        // get: 0 for the first, 1 for the second. Swapping the two pushes would point each tab one
        // too far.
        p.tabs.push_back(TabMeta{name, projectdef::TabMetaKind::SheetTab, p.sheets.size(), false, ""});
        p.sheets.push_back(std::move(sheet));
    }
    return p;
}

CellEdit edit(std::uint64_t row, std::uint64_t col, std::string value) {
    CellEdit e;
    e.row = row;
    e.col = col;
    e.value = std::move(value);
    return e;
}

// Ids are computed from names alone, so the same name gives the same id in each run. These fixed
// values catch a change in the namespaces or in the hashed text, which would give existing sheets,
// Papers and plots other ids.
TEST(ServerIds, KnownVectors) {
    EXPECT_EQ(text(sheet_id_for_name("Sales")), "9521a61d-0750-5994-bc66-d291cdff1a0c");
    EXPECT_EQ(text(paper_id_for_name("Paper 1")), "274e3734-3bb8-5415-a558-44cf99fff329");
    EXPECT_EQ(text(plot_key(sheet_id_for_name("Sales"), 7)), "87ee92f9-457e-5352-af57-ccfc173fb48f");
    // The namespace of RFC 4122's own example.
    const std::array<std::uint8_t, 16> dns = {0x6b, 0xa7, 0xb8, 0x10, 0x9d, 0xad, 0x11, 0xd1,
                                              0x80, 0xb4, 0x00, 0xc0, 0x4f, 0xd4, 0x30, 0xc8};
    EXPECT_EQ(projectdef::uuid_text(projectdef::uuid_v5(dns, "python.org")), "886313e1-3b8a-5372-9b90-0c9aee199e5d");
}

TEST(DocStateFromProject, Extents) {
    ProjectSheet grid;
    grid.column_names = {"a", "b", "c", "d", "e"};
    grid.rows.assign(10, {"x"});
    ProjectSheet far = grid;
    // Indexes count from zero, so row 150000 and column 300 need 150001 rows and 301 columns, past
    // the minimum a plain sheet gets.
    far.cell_edits.push_back(edit(150000, 300, "v"));
    ProjectSheet backed;
    backed.query_sql = "select 1";
    backed.cell_edits.push_back(edit(2, 1, "q"));
    backed.plots.push_back(PlotRecord{1, "p", 0, 0, 0, 0, 10, 10, 0, std::nullopt});
    ProjectSheet parquet;
    parquet.parquet_data = std::string("PAR1");

    DocState s = DocState::from_project(
        project_of({{"Grid", grid}, {"Far", far}, {"Backed", backed}, {"Parquet", parquet}}));
    ASSERT_EQ(s.sheets.size(), 4u);
    // Ten rows of data are far below the minimum, so a plain sheet is widened to 100000 by 256.
    EXPECT_EQ(s.sheets[0].rows, 100000u);
    EXPECT_EQ(s.sheets[0].cols, 256u);
    EXPECT_EQ(s.sheets[1].rows, 150001u);
    EXPECT_EQ(s.sheets[1].cols, 301u);
    EXPECT_FALSE(s.sheets[0].data_view());
    EXPECT_TRUE(s.sheets[0].meta);

    const SheetState& b = s.sheets[2];
    EXPECT_TRUE(b.data_view());
    // A data view gets no such minimum: its extent just covers the cell record at row 2, column 1,
    // which makes 3 by 2.
    EXPECT_EQ(b.rows, 3u);
    EXPECT_EQ(b.cols, 2u);
    EXPECT_FALSE(b.meta);
    EXPECT_EQ(b.cells->at(CellKey{2, 1}), "q");
    EXPECT_EQ(s.plots->size(), 1u);
    // Embedded Parquet is a data source as much as a query.
    const SheetState& pq = s.sheets[3];
    EXPECT_TRUE(pq.data_view());
    // With no cells at all the extent is still one by one, never zero.
    EXPECT_EQ(pq.rows, 1u);
    EXPECT_EQ(pq.cols, 1u);
    EXPECT_FALSE(pq.meta);
}

TEST(DocStateFromProject, CellLayers) {
    ProjectSheet p;
    p.rows = {{"a", "", "c"}, {"d"}};
    // The rows form the lower layer and these records are applied over it in order. The empty one
    // at 0,0 takes away "a", the empty one at 1,1 has nothing to remove, "second" replaces
    // "first", and "C" covers "c". With "d" untouched, three cells remain.
    p.cell_edits = {edit(0, 0, ""), edit(1, 1, ""), edit(0, 1, "first"), edit(0, 1, "second"), edit(0, 2, "C")};
    DocState s = DocState::from_project(project_of({{"S", p}}));
    const auto& cells = *s.sheets[0].cells;
    EXPECT_EQ(cells.size(), 3u);
    EXPECT_FALSE(cells.contains(CellKey{0, 0}));  // removed by an empty record
    EXPECT_EQ(cells.at(CellKey{0, 1}), "second");  // the later record wins
    EXPECT_EQ(cells.at(CellKey{0, 2}), "C");
    EXPECT_EQ(cells.at(CellKey{1, 0}), "d");
}

TEST(DocStateFromProject, RecordsPast32BitsStayOutAndCountsSaturate) {
    std::vector<std::string> lines;
    // The sink holds a reference to the local lines, so it must be taken out again before this
    // test returns.
    platform::log::set_sink([&](std::string_view l) { lines.emplace_back(l); });
    ProjectSheet p;
    // Cut to 32 bits, row 2^32 + 5 would become row 5 and overwrite "five". The third record does
    // the same test for the column.
    p.cell_edits = {edit(5, 0, "five"), edit((1ull << 32) + 5, 0, "aliased"), edit(0, 1ull << 40, "wide")};
    DocState s = DocState::from_project(project_of({{"Big", p}}));
    // Done before the first ASSERT, which could leave the test early with the sink still pointing
    // at lines.
    platform::log::set_sink({});
    const SheetState& big = s.sheets[0];
    EXPECT_EQ(big.cells->size(), 1u);
    EXPECT_EQ(big.cells->at(CellKey{5, 0}), "five");
    // Records that are left out of the cells still count for the extent, which stops at 2^32 - 1
    // instead of wrapping round to a small number.
    EXPECT_EQ(big.rows, 4294967295u);
    EXPECT_EQ(big.cols, 4294967295u);
    // Both records are reported in one line per sheet, not one line each.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("collab: sheet Big has 2 cell record(s) past row or column 4294967295"), std::string::npos)
        << lines[0];
}

TEST(DocStateFromProject, SheetIdsPlotsPapersResources) {
    ProjectSheet a;
    a.plots.push_back(PlotRecord{3, "first", 1, 2, 0.5f, 1.0f, 480.0f, 320.0f, 2, std::nullopt});
    // Repeats plot id 3 in the same sheet. Both records have the same key, so the later one
    // replaces the first and two plots remain out of three.
    a.plots.push_back(PlotRecord{3, "second", 1, 2, 0, 0, 1, 1, 0, std::string("dark")});
    a.plots.push_back(PlotRecord{4, "tab\t\x01", 0, 0, 0, 0, 1, 1, 0, std::nullopt});
    // Two sheets of one name get the same id, since the id depends on nothing but the name; both
    // stay in the list.
    Project project = project_of({{"Same", a}, {"Same", ProjectSheet{}}});
    project.papers.push_back(projectdef::PaperRecord{"Paper 1", "= Hi", 0.5f, false, ""});
    project.papers.push_back(projectdef::PaperRecord{"Notes", "", 0.5f, false, "drafts"});
    projectdef::ResourceRecord r;
    r.name = "logo.png";
    r.folder = "img";
    r.mime = "image/png";
    r.bytes = std::make_shared<const std::string>("\x89PNG");
    r.size = 4;
    project.resources.push_back(r);
    // Only the second tab points at the second sheet here.
    project.tabs[1].sheet_index = 1;

    DocState s = DocState::from_project(std::move(project));
    ASSERT_EQ(s.sheets.size(), 2u);
    EXPECT_EQ(s.sheets[0].id, s.sheets[1].id);
    EXPECT_EQ(s.sheets[0].id, sheet_id_for_name("Same"));

    ASSERT_EQ(s.plots->size(), 2u);
    const SheetObjectEntry& three = s.plots->at(plot_key(s.sheets[0].id, 3));
    EXPECT_EQ(three.sheet, s.sheets[0].id);
    // The text is compared byte for byte: fields in a fixed order, whole floats with a trailing
    // .0, and theme_id present just when the record has one.
    EXPECT_EQ(three.spec,
              R"({"id":3,"source":"second","anchor_row":1,"anchor_col":2,"offset_x":0.0,"offset_y":0.0,)"
              R"("width_px":1.0,"height_px":1.0,"z_order":0,"theme_id":"dark"})");
    EXPECT_EQ(s.plots->at(plot_key(s.sheets[0].id, 4)).spec,
              R"({"id":4,"source":"tab\t\u0001","anchor_row":0,"anchor_col":0,"offset_x":0.0,"offset_y":0.0,)"
              R"("width_px":1.0,"height_px":1.0,"z_order":0})");
    // Encoded directly, because this record was replaced in the state above; it also covers a
    // fraction, 0.5.
    EXPECT_EQ(encode_plot_record(PlotRecord{3, "first", 1, 2, 0.5f, 1.0f, 480.0f, 320.0f, 2, std::nullopt}),
              R"({"id":3,"source":"first","anchor_row":1,"anchor_col":2,"offset_x":0.5,"offset_y":1.0,)"
              R"("width_px":480.0,"height_px":320.0,"z_order":2})");

    ASSERT_EQ(s.papers.size(), 2u);
    EXPECT_EQ(s.papers[0].name, "Paper 1");
    // An empty folder name in the project becomes no folder at all, not a folder with an empty
    // name.
    EXPECT_FALSE(s.papers[0].folder);
    EXPECT_EQ(s.papers[0].id, paper_id_for_name("Paper 1"));
    EXPECT_EQ(s.papers[1].folder, "drafts");
    ASSERT_EQ(s.resources.size(), 1u);
    // The expected entry has its own allocation, so this holds only if entries compare the bytes
    // and not the pointers.
    EXPECT_EQ(s.resources[0], (ResourceEntry{"logo.png", "image/png", std::make_shared<const std::string>("\x89PNG")}));
    EXPECT_TRUE(s.pivots->empty());
}

// Every plot text reads back to the same record and writes the same bytes.
TEST(PlotTexts, ThousandRandomPlotsRoundTrip) {
    // The fixed seed makes a failure repeat on the next run with the same library.
    std::mt19937_64 rng(0x91a7);
    // Gives 0 to n - 1. An n of 0 must not be passed, as n - 1 would wrap to the largest value.
    auto below = [&](std::uint64_t n) { return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(rng); };
    auto f32 = [&] {
        float f;
        // Any bit pattern may come up, with tiny, huge and negative values among them. Infinities
        // and NaN are drawn again: JSON numbers cannot express them, and a NaN is unequal even to
        // itself.
        do f = std::bit_cast<float>(static_cast<std::uint32_t>(rng()));
        while (!std::isfinite(f));
        // The other half are multiples of 1/8 up to 499.875, the plain sizes and offsets that
        // random bits would hardly ever give.
        return below(2) ? f : static_cast<float>(below(4000)) / 8.0f;
    };
    const std::string_view pieces[] = {"", "mark = \"point\"", "\n", "\t", "\x01", "\\", "\"", "Zürich", "日本"};
    auto text = [&] {
        std::string t;
        // Joins up to four pieces, so an empty text occurs too. The count is drawn once, when the
        // loop starts.
        for (std::uint64_t i = below(5); i > 0; --i) t += pieces[below(std::size(pieces))];
        return t;
    };
    for (int i = 0; i < 1000; ++i) {
        // Values in braces are evaluated from left to right, so the order of the draws is fixed.
        // Ids, and half of the rows, use the full 64 bits, which a reader going through double
        // would round.
        PlotRecord p{rng(), text(), below(2) ? rng() : below(100), below(300), f32(), f32(), f32(), f32(),
                     static_cast<std::uint32_t>(rng()), below(2) ? std::optional(text()) : std::nullopt};
        const std::string first = encode_plot_record(p);
        auto back = projectdef::records::decode_plot_record(first);
        ASSERT_TRUE(back) << first << ": " << back.error().message;
        ASSERT_EQ(*back, p) << first;
        // Stricter than comparing the records: -0.0 equals 0.0 as a float, so a lost sign would
        // show only in the text.
        ASSERT_EQ(encode_plot_record(*back), first);
    }
}

}  // namespace
}  // namespace collab
