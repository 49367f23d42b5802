// Pivot tables from the window: the rectangle a range cuts out of a source
// sheet, numeric columns, Create on a new or the active sheet (names, ids,
// refusals), refresh after the source changes through the commit path, the
// pick strips, the new-tab menu, and the application-level actions (the
// pivot dialog, slides, leaving a presentation).
#include <gtest/gtest.h>
#include <fmt/format.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "datatable/dataset/dataset.h"
#include "datatable/editing/commit.h"
#include "datatable/selection/filter.h"
#include "datatable/tests/dataview_fixture.h"
#include "pivottable/pivot_engine.h"
#include "src/actions/app_actions.h"
#include "src/app/app_state.h"
#include "src/actions/default_keys.h"
#include "src/dialogs/pivot_tables.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using datatable::PivotConfig;
using datatable::PivotKey;

PivotSnapshot grid(std::vector<std::vector<std::string>> rows, size_t width = 6) {
    PivotSnapshot s;
    for (size_t c = 0; c < width; ++c) s.column_names.push_back(datatable::column_label(c));
    for (auto& r : rows) r.resize(width);
    s.rows = std::move(rows);
    return s;
}

PivotConfig range(const char* text) {
    PivotConfig c;
    if (auto r = modal_pivot::parse_source_range(text)) {
        c.source_row_start = r->row0;
        c.source_col_start = r->col0;
        c.source_row_end = r->row1;
        c.source_col_end = r->col1;
    }
    return c;
}

TEST(PivotInputCut, RangeCornersInEitherOrderCutTheSameRectangle) {
    std::vector<std::vector<std::string>> rows(12);
    rows[1] = {"", "Region", "", "Amount"};
    for (int r = 2; r < 12; ++r) rows[r] = {"skip", "R" + std::to_string(r), "x", std::to_string(r), "skip"};
    const PivotSnapshot s = grid(rows);
    const PivotInput a = cut_pivot_input(s, range("Data!B2:D10"));
    const PivotInput b = cut_pivot_input(s, range("D10:B2"));
    EXPECT_EQ(a.names, (std::vector<std::string>{"Region", "C", "Amount"}));
    ASSERT_EQ(a.rows.size(), 8u) << "rows 3 to 10";
    EXPECT_EQ(a.rows.front(), (std::vector<std::string>{"R2", "x", "2"}));
    EXPECT_EQ(a.rows.back(), (std::vector<std::string>{"R9", "x", "9"}));
    EXPECT_EQ(a.names, b.names);
    EXPECT_EQ(a.rows, b.rows);
}

TEST(PivotInputCut, TrailingEmptyLetterColumnsAreDropped) {
    PivotConfig whole;  // no range: from A1 to the sheet's ends
    const PivotInput in = cut_pivot_input(grid({{"K", "", "V"}, {"a", "", "1"}, {"b", "", ""}}), whole);
    EXPECT_EQ(in.names, (std::vector<std::string>{"K", "B", "V"})) << "an inner empty column keeps its letters";
    EXPECT_EQ(in.rows.size(), 2u);
    // A trailing column with an empty header but data stays.
    const PivotInput kept = cut_pivot_input(grid({{"K"}, {"a", "", "7"}}), whole);
    EXPECT_EQ(kept.names, (std::vector<std::string>{"K", "B", "C"}));
}

TEST(PivotInputCut, FallsBackToTheFirstRowAsHeader) {
    const PivotSnapshot s = grid({{"Name", "", "Score"}, {"a", "", "1"}, {"", "", ""}, {"b", "x", "2"}});
    PivotConfig below;
    below.source_row_start = 40;  // past the last row
    const PivotInput in = cut_pivot_input(s, below);
    EXPECT_EQ(in.names, (std::vector<std::string>{"Name", "B", "Score"}));
    ASSERT_EQ(in.rows.size(), 2u) << "the blank row is not data";
    EXPECT_EQ(in.rows[1][1], "x");
    // No rows at all: the snapshot's column names, no data.
    PivotSnapshot empty;
    empty.column_names = {"A", "B"};
    EXPECT_EQ(cut_pivot_input(empty, below).names, (std::vector<std::string>{"A", "B"}));
}

TEST(PivotNumericColumns, NumbersOnlyOverTheFirst500Rows) {
    PivotInput in;
    in.names = {"mixed", "gaps", "none", "late"};
    in.rows = {{"1", "1", "", "1"}, {" 2 ", "", "", "2"}, {"x", "2.5", "", "3"}};
    for (int i = 0; i < 600; ++i) in.rows.push_back({"", "", "", i < 497 ? "4" : "text"});
    EXPECT_EQ(numeric_columns(in), (std::vector<bool>{false, true, false, true}));
}

TEST(PivotConfigEffective, ACountStandsInForMissingValues) {
    PivotConfig c;
    c.col_fields = {"Year"};
    EXPECT_EQ(effective_pivot_config(c).value_fields,
              (std::vector<datatable::PivotValueField>{{"Year", datatable::PivotAggregation::Count, "Count"}}));
    c.row_fields = {"Region"};
    EXPECT_EQ(effective_pivot_config(c).value_fields.at(0).source_col, "Region");
    PivotConfig none;
    EXPECT_TRUE(effective_pivot_config(none).value_fields.empty());
}

TEST(PivotIds, StrictlyIncreaseWithinTheProcess) {
    uint64_t last = 0;
    for (int i = 0; i < 2000; ++i) {
        const uint64_t id = std::stoull(next_pivot_id());
        EXPECT_GT(id, last);
        last = id;
    }
    EXPECT_GT(last, 1'600'000'000'000'000'000ull) << "nanoseconds since 1970";
}

class PivotCreate : public testing::AppFixture {
protected:
    // The recalculations the typed cells and the refreshes start end before
    // the window goes.
    void TearDown() override { dispatcher->run_until_parked(); }
    // The heights of the bars of `sheet`'s first plot drawn in #123456, in
    // order.
    static std::vector<double> bar_heights(const SheetHandle& sheet) {
        std::vector<double> out;
        const auto& plots = sheet.read().plots;
        if (plots.list.empty()) return out;
        const auto it = plots.render_cache.find(plots.list.front().id);
        if (it == plots.render_cache.end() || !it->second.svg) return out;
        const std::regex rect(R"re(<rect [^>]*height="([0-9.]+)" fill="#123456")re");
        for (auto m = std::sregex_iterator(it->second.svg->begin(), it->second.svg->end(), rect);
             m != std::sregex_iterator(); ++m)
            out.push_back(std::stod((*m)[1]));
        return out;
    }
    // "Data" holds Region / Year / Amount in A1:C5, typed through the commit path.
    SheetHandle data_sheet() {
        SheetHandle sheet = *state().active_sheet();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
        const char* cells[5][3] = {{"Region", "Year", "Amount"}, {"North", "2024", "10"}, {"South", "2024", "7"},
                                   {"North", "2025", "5"}, {"North", "2024", "=1+2"}};
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (uint64_t r = 0; r < 5; ++r)
                for (uint64_t c = 0; c < 3; ++c) datatable::enter_cell_text(t, r, c, cells[r][c]);
        });
        dispatcher->run_until_parked();
        return sheet;
    }
    void create(bool existing, std::string range_text, std::optional<std::pair<uint64_t, uint64_t>> anchor = {}) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.open_pivot_dialog(cx);
            a.pivot_dialog.insert_to = existing ? modal_pivot::InsertTo::ExistingSheet : modal_pivot::InsertTo::NewSheet;
            a.pivot_dialog.range_text = range_text;
            a.pivot_dialog.source_sheet = "Data";
            a.pivot_dialog.anchor = anchor;
            a.create_pivot_from_dialog(cx);
        });
    }
    // A CSV under the temporary folder, removed when the test ends: a Data
    // View reads its file as it goes.
    struct CsvFile {
        std::filesystem::path path;
        ~CsvFile() { std::filesystem::remove(path); }
    };
    static std::unique_ptr<CsvFile> csv_file(const std::string& stem, const std::string& content) {
        auto file = std::make_unique<CsvFile>();
        file->path = std::filesystem::temp_directory_path() / (stem + std::to_string(::getpid()) + ".csv");
        std::ofstream(file->path, std::ios::binary) << content;
        return file;
    }
    // The active sheet, named "Data", showing the data set.
    SheetHandle data_view_sheet(const std::shared_ptr<const datatable::Dataset>& dataset) {
        SheetHandle data = *state().active_sheet();
        data.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(dataset); });
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
        dispatcher->run_until_parked();
        return data;
    }
    const datatable::EmbeddedPivot& only_pivot(const SheetHandle& s) {
        const auto& pivots = s.read().view.embedded_pivots;
        EXPECT_EQ(pivots.size(), 1u);
        return pivots.at(0);
    }
    void set_rows(const SheetHandle& s, std::vector<std::string> rows, std::vector<std::string> cols) {
        std::string id = only_pivot(s).id;
        s.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            PivotConfig c = t.view.embedded_pivots.at(0).config;
            c.row_fields = rows;
            c.col_fields = cols;
            c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum of Amount"}};
            t.update_pivot(id, c);
        });
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    }
};

TEST_F(PivotCreate, ANewSheetNamedPivotTableHoldsTheSelectedOpenPivot) {
    SheetHandle data = data_sheet();
    create(false, "Data!A1:C5");
    EXPECT_EQ(names(0), (std::vector<std::string>{"Data", "Pivot Table 1"}));
    EXPECT_FALSE(state().pivot_dialog.open);
    const SheetHandle target = *state().active_sheet();
    ASSERT_FALSE(target == data);
    EXPECT_TRUE(target.read().view.exact_extent);
    const datatable::EmbeddedPivot& p = only_pivot(target);
    EXPECT_TRUE(p.panel_open);
    EXPECT_EQ(target.read().pointer.selected_pivot_id, p.id);
    EXPECT_EQ(p.config.source_sheet, "Data");
    EXPECT_EQ(p.config.layout, 1) << "tabular";
    EXPECT_TRUE(p.config.show_row_totals && p.config.show_col_totals);
    EXPECT_EQ(p.config.source_row_end, 4u);
    EXPECT_EQ(p.state->fields, (std::vector<std::string>{"Region", "Year", "Amount"}));
    EXPECT_EQ(p.state->numeric_columns, (std::vector<bool>{false, true, true}));
    EXPECT_TRUE(state().project.dirty);
    EXPECT_EQ(target.read().row_count(), 4u) << "a pivot sheet is as tall as the placeholder";

    // A row field and no value: a "Count" of it; then Sum over Region × Year,
    // the formula counted by its value.
    set_rows(target, {"Region"}, {});
    set_rows(target, {"Region"}, {"Year"});
    const datatable::PivotState& s = *only_pivot(target).state;
    EXPECT_EQ(s.row_keys, (std::vector<PivotKey>{{"North"}, {"South"}}));
    EXPECT_EQ(s.cell_values.at({{"North"}, {"2024"}}), (datatable::PivotValues{13.0}));
    EXPECT_EQ(s.row_field_names, (std::vector<std::string>{"Region"}));
    // Tabular: the label column is headed by its row field.
    EXPECT_EQ(datatable::pivot_cell_text(only_pivot(target), 0, 0), "Region");

    // A change typed into the source shows after the next refresh.
    data.update(app, [](DataTable& t, ui::Context<DataTable>&) { datatable::enter_cell_text(t, 2, 2, "100"); });
    dispatcher->run_until_parked();
    const std::string id = only_pivot(target).id;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(target, id, "Data", cx); });
    EXPECT_EQ(only_pivot(target).state->cell_values.at({{"South"}, {"2024"}}), (datatable::PivotValues{100.0}));
}

// A Data View source: its 3,000 rows are grouped as the grid shows them,
// the range's rows counted in the view's own order.
TEST_F(PivotCreate, ADataViewSourceIsGroupedInTheOrderItShows) {
    std::ostringstream out;
    out << "Region,Amount\n";
    for (int i = 0; i < 3000; ++i) out << (i % 2 ? "South" : "North") << "," << i << "\n";
    const auto file = csv_file("vx-pivot-view-", out.str());
    const std::filesystem::path& path = file->path;
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    ASSERT_TRUE(dataset->lazy_source);
    SheetHandle data = data_view_sheet(dataset);

    create(false, "Data!A1:B3001");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {});
    const datatable::PivotState& all = *only_pivot(target).state;
    EXPECT_FALSE(all.error) << *all.error;
    EXPECT_EQ(all.fields, (std::vector<std::string>{"Region", "Amount"}));
    EXPECT_EQ(all.numeric_columns, (std::vector<bool>{false, true}));
    EXPECT_EQ(all.cell_values.at({{"North"}, {}}), (datatable::PivotValues{1499.0 * 1500.0}));
    EXPECT_EQ(all.cell_values.at({{"South"}, {}}), (datatable::PivotValues{1500.0 * 1500.0}));

    // The first ten rows of the view sorted by Amount, largest first.
    data.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.sort_by_column(1, false); });
    dispatcher->run_until_parked();
    target.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.source_row_end = 10;
        t.update_pivot(t.view.embedded_pivots.at(0).id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(target, only_pivot(target).id, "Data", cx); });
    const datatable::PivotState& top = *only_pivot(target).state;
    ASSERT_EQ(data.read().stored_value_text(1, 1), "2999") << "the view's first row";
    EXPECT_EQ(top.cell_values.at({{"North"}, {}}), (datatable::PivotValues{2998.0 + 2996 + 2994 + 2992 + 2990}));
    EXPECT_EQ(top.cell_values.at({{"South"}, {}}), (datatable::PivotValues{2999.0 + 2997 + 2995 + 2993 + 2991}));
    dataset->lazy_source->wait_for_copy();
}

// A large CSV opened as a Data View whose first rows are long and the rest
// short: its row count, estimated from the first rows' bytes, is below the
// real one until the count lands. A pivot made from the range the dialog
// offers for a single selected cell still takes every row.
TEST_F(PivotCreate, TheOfferedRangeOfADataViewStillBeingCountedHoldsEveryRow) {
    constexpr int kRows = 30'000;
    std::ostringstream out;
    out << "Region,Note\n";
    for (int i = 0; i < kRows; ++i) out << (i % 2 ? "South" : "North") << "," << (i < 10'000 ? std::string(60, 'n') : "s") << "\n";
    const auto file = csv_file("vx-pivot-estimate-", out.str());
    auto loaded = datatable::load_file(file->path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    ASSERT_TRUE(dataset->lazy_source);
    ASSERT_FALSE(dataset->lazy_source->row_count_exact());
    ASSERT_LT(dataset->total_rows, uint64_t(kRows) + 1) << "the estimate is below the real count";
    // The dialog is opened before the count lands: nothing runs in between.
    SheetHandle data = *state().active_sheet();
    data.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.load_dataset(dataset);
        t.select_cell(1, 0, false);
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    ASSERT_TRUE(data.read().extent_info().rows_estimated);

    std::string offered;
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        offered = modal_pivot::default_source_text(a);
        a.pivot_dialog.range_text = offered;
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    EXPECT_EQ(offered, fmt::format("Data!A1:B{}", kRows + 1));
    const SheetHandle target = *state().active_sheet();
    EXPECT_EQ(only_pivot(target).config.source_row_end, uint64_t(kRows));
    set_rows(target, {"Region"}, {});
    target.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.value_fields = {{"Note", datatable::PivotAggregation::Count, "Count of Note"}};
        t.update_pivot(t.view.embedded_pivots.at(0).id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(only_pivot(target).id, cx); });
    const datatable::PivotState& s = *only_pivot(target).state;
    EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{kRows / 2.0}));
    EXPECT_EQ(s.cell_values.at({{"South"}, {}}), (datatable::PivotValues{kRows / 2.0}));
    dataset->lazy_source->wait_for_copy();
}

// A pivot over a Data View follows the view's column filter as the user
// ticks it, with no refresh asked for: the records the filter leaves out
// leave the pivot, and come back when they are ticked again.
TEST_F(PivotCreate, APivotOverADataViewFollowsItsFilter) {
    const auto file = csv_file("vx-pivot-filter-", "Region,Amount\nNorth,10.25\nSouth,5\nNorth,\nEast,2.5\n");
    auto loaded = datatable::load_file(file->path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    ASSERT_TRUE(dataset->lazy_source);
    SheetHandle data = data_view_sheet(dataset);
    create(false, "Data!A1:B5");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {});
    auto regions = [&] {
        std::map<std::string, double> out;
        for (const auto& [key, values] : only_pivot(target).state->cell_values)
            if (key.first.size() == 1 && key.second.empty() && !values.empty() && values[0]) out[key.first[0]] = *values[0];
        return out;
    };
    EXPECT_EQ(regions(), (std::map<std::string, double>{{"East", 2.5}, {"North", 10.25}, {"South", 5}}));
    data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        t.view.cursor = datatable::Cell{0, 0};
        t.view.selection_anchor.reset();
        t.create_filter();
        t.refill_filter_values(0);
        cx.notify();
    });
    dispatcher->run_until_parked();
    data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        datatable::filter_value_click(t, 0, "North", true);
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(data.read().extent_info().data_rows, 2u);
    EXPECT_EQ(regions(), (std::map<std::string, double>{{"East", 2.5}, {"South", 5}}));
    data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        datatable::filter_value_click(t, 0, "North", false);
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(regions(), (std::map<std::string, double>{{"East", 2.5}, {"North", 10.25}, {"South", 5}}));
    dataset->lazy_source->wait_for_copy();
}

// A pivot over the first rows of a sorted Data View whose rows were never
// copied (a file too large to copy, or one still being copied) groups the
// rows the grid shows there. DuckDB's sort keeps no order among ties, so the
// view's LIMIT took other rows of the same key: sorted by k, largest first,
// the first three rows are ids 1, 3 and 5.
TEST_F(PivotCreate, TheFirstRowsOfASortedViewNeverCopiedAreTheRowsItShows) {
    constexpr uint64_t kRows = 300'000;
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session) << session.message();
    ASSERT_TRUE(datatable::duck_exec::run_batch(
        session->connection(),
        "CREATE TABLE src AS SELECT i AS id, i % 2 AS k FROM range(300000) t(i); CREATE VIEW data AS SELECT * FROM src;"));
    const std::vector<std::string> names = {"id", "k"};
    auto source = std::make_shared<datatable::LazySource>(datatable::testing::base_query(names), names,
                                                          std::move(*session), kRows, false);
    SheetHandle data = data_view_sheet(datatable::testing::dataset_over(source, true));
    data.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.sort_by_column(1, false); });
    dispatcher->run_until_parked();
    ASSERT_EQ(data.read().stored_value_text(1, 0) + data.read().stored_value_text(2, 0) +
                  data.read().stored_value_text(3, 0),
              "135");

    create(false, "Data!A1:B4");
    const SheetHandle target = *state().active_sheet();
    std::string id = only_pivot(target).id;
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"k"};
        c.value_fields = {{"id", datatable::PivotAggregation::Sum, "Sum of id"}};
        t.update_pivot(id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    const datatable::PivotState& s = *only_pivot(target).state;
    EXPECT_FALSE(s.error) << *s.error;
    EXPECT_EQ(only_pivot(target).config.source_row_end, 3u);
    ASSERT_EQ(s.row_keys, (std::vector<PivotKey>{{"1"}}));
    EXPECT_EQ(s.cell_values.at({{"1"}, {}}), (datatable::PivotValues{9.0}));
    ASSERT_FALSE(source->materialized());
}

// A formula typed right of a Data View's columns makes a column the view
// computes for every row; a pivot offers it under its name and groups its
// values over all the rows, as over the view's own columns.
TEST_F(PivotCreate, ADataViewsDerivedColumnIsAFieldWithEveryRowsValue) {
    auto session = datatable::duck_exec::Session::open_in_memory();
    ASSERT_TRUE(session) << session.message();
    ASSERT_TRUE(datatable::duck_exec::run_batch(session->connection(),
                                                "CREATE TABLE src AS SELECT range AS n FROM range(20000); "
                                                "CREATE VIEW data AS SELECT * FROM src"));
    const std::vector<std::string> names = {"n"};
    auto source = std::make_shared<datatable::LazySource>(datatable::testing::base_query(names), names,
                                                          std::move(*session), 20000, false);
    SheetHandle data = data_view_sheet(datatable::testing::dataset_over(source, true));
    data.update(app, [](DataTable& t, ui::Context<DataTable>&) { datatable::enter_cell_text(t, 2, 1, "=A1*3+0.5"); });
    dispatcher->run_until_parked();
    ASSERT_EQ(data.read().data.derived_columns->count(1), 1u);
    ASSERT_EQ(data.read().cell_input_text(0, 1), "derived_b");

    create(false, "Data!A1:B20001");
    const SheetHandle target = *state().active_sheet();
    const std::string id = only_pivot(target).id;
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.value_fields = {{"derived_b", datatable::PivotAggregation::Sum, "Sum"},
                          {"derived_b", datatable::PivotAggregation::Count, "Count"},
                          {"derived_b", datatable::PivotAggregation::Max, "Max"}};
        t.update_pivot(id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    const datatable::PivotState& s = *only_pivot(target).state;
    EXPECT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.fields, (std::vector<std::string>{"n", "derived_b"}));
    EXPECT_EQ(s.numeric_columns, (std::vector<bool>{true, true}));
    // 3n + 0.5 for n = 0 .. 19999: 3 * 199990000 + 10000, its largest 59997.5.
    ASSERT_EQ(s.cell_values.count({{}, {}}), 1u);
    EXPECT_EQ(s.cell_values.at({{}, {}}), (datatable::PivotValues{599980000.0, 20000.0, 59997.5}));
}

// Which columns of a Data View are numbers is judged by its first rows as
// it shows them: moving a field keeps the judgement, and sorting the view so
// that a text comes among its first rows changes it.
TEST_F(PivotCreate, ADataViewsNumericColumnsFollowTheRowsItShowsFirst) {
    std::ostringstream out;
    out << "Region,Order,Amount\n";
    for (int i = 0; i < 3000; ++i) out << (i % 2 ? "South" : "North") << "," << i << "," << (i == 2999 ? "n/a" : std::to_string(i % 7)) << "\n";
    const auto file = csv_file("vx-pivot-numeric-", out.str());
    auto loaded = datatable::load_file(file->path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    ASSERT_TRUE(dataset->lazy_source);
    SheetHandle data = data_view_sheet(dataset);
    create(false, "Data!A1:C3001");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {});
    EXPECT_EQ(only_pivot(target).state->numeric_columns, (std::vector<bool>{false, true, true}));
    set_rows(target, {"Order"}, {});
    EXPECT_EQ(only_pivot(target).state->numeric_columns, (std::vector<bool>{false, true, true}));

    data.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.sort_by_column(1, false); });
    dispatcher->run_until_parked();
    set_rows(target, {"Region"}, {});
    ASSERT_EQ(data.read().stored_value_text(1, 2), "n/a") << "the view's first row";
    EXPECT_EQ(only_pivot(target).state->numeric_columns, (std::vector<bool>{false, true, false}));

    // Filtered to the North rows, which hold no text.
    data.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        auto columns = std::make_shared<std::map<uint64_t, datatable::ColumnFilter>>();
        (*columns)[0].chosen = std::set<std::string>{"North"};
        t.filter.columns = columns;
        ASSERT_EQ(t.apply_data_view_filters(), std::nullopt);
    });
    dispatcher->run_until_parked();
    set_rows(target, {"Region"}, {});
    ASSERT_EQ(data.read().stored_value_text(1, 0), "North");
    EXPECT_EQ(only_pivot(target).state->numeric_columns, (std::vector<bool>{false, true, true}));
    dataset->lazy_source->wait_for_copy();
}

// A Data View over a CSV with a byte that is no UTF-8 below its first
// window, not yet copied (the copy stops at the byte): a pivot over the
// column of the bad byte alone fails with its error, and the view's own
// database is unharmed, so the sheet still reads its windows.
TEST_F(PivotCreate, APivotOverABadByteReportsItAndTheDataViewStaysUsable) {
    std::ostringstream out;
    out << "n,label\n";
    for (int i = 0; i < 30'000; ++i) out << i << "," << (i == 20'000 ? std::string("bad\xff" "byte") : "x" + std::to_string(i)) << "\n";
    const auto file = csv_file("vx-pivot-bad-", out.str());
    const std::filesystem::path& path = file->path;
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    dataset->lazy_source->wait_for_copy();
    ASSERT_FALSE(dataset->lazy_source->materialized());
    SheetHandle data = data_view_sheet(dataset);

    create(false, "Data!B1:B30001");
    const SheetHandle target = *state().active_sheet();
    const std::string id = only_pivot(target).id;
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"label"};
        c.value_fields = {{"label", datatable::PivotAggregation::Count, "Count of label"}};
        t.update_pivot(id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    const datatable::PivotState& failed = *only_pivot(target).state;
    ASSERT_TRUE(failed.error);
    EXPECT_EQ(failed.error->rfind("Query failed: ", 0), 0u) << *failed.error;

    data.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.recalc.status_text.reset();
        t.ensure_rows_loaded(9'000);
    });
    dispatcher->run_until_parked();
    EXPECT_FALSE(data.read().recalc.status_text) << *data.read().recalc.status_text;
    EXPECT_EQ(data.read().stored_value_text(12'000, 1), "x11999");
}

TEST_F(PivotCreate, AnEditTypedIntoTheSourceRefreshesThePivotThroughTheObserver) {
    SheetHandle data = data_sheet();
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {"Year"});
    ASSERT_EQ(only_pivot(target).state->cell_values.at({{"North"}, {"2024"}}), (datatable::PivotValues{13.0}));

    // Typed and committed as the user enters it; the window's observer
    // refreshes every pivot sourced from "Data", with no explicit refresh.
    data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 2, 2, "100"));
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(only_pivot(target).state->cell_values.at({{"South"}, {"2024"}}), (datatable::PivotValues{100.0}));
}

// A renamed source sheet stays the pivot's source: edits of the pivot and
// edits typed into the source both still compute it.
TEST_F(PivotCreate, APivotKeepsItsSourceThroughARenameOfTheSourceSheet) {
    SheetHandle data = data_sheet();
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {"Year"});
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Sales 2024", cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(only_pivot(target).source_sheet, "Sales 2024");
    EXPECT_EQ(only_pivot(target).config.source_sheet, "Sales 2024");

    set_rows(target, {"Year"}, {"Region"});
    EXPECT_FALSE(only_pivot(target).state->error) << only_pivot(target).state->error.value_or("");
    EXPECT_EQ(only_pivot(target).state->row_keys, (std::vector<PivotKey>{{"2024"}, {"2025"}}));
    EXPECT_EQ(only_pivot(target).state->cell_values.at({{"2024"}, {"North"}}), (datatable::PivotValues{13.0}));
    data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 2, 2, "100"));
        cx.notify();
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(only_pivot(target).state->cell_values.at({{"2024"}, {"South"}}), (datatable::PivotValues{100.0}));
}

// A filter whose field's header is retyped in the source names no column
// any more: the pivot shows the filter view's failure.
TEST_F(PivotCreate, AFilterOnARetypedHeaderShowsTheFilterViewFailure) {
    SheetHandle data = data_sheet();
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    const std::string id = only_pivot(target).id;
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum of Amount"}};
        c.filters = {{"Year", {"2024"}, true}};
        t.update_pivot(id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    ASSERT_FALSE(only_pivot(target).state->error);
    EXPECT_EQ(only_pivot(target).state->cell_values.at({{"North"}, {}}), (datatable::PivotValues{13.0}));

    data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
        EXPECT_FALSE(datatable::enter_cell_text(t, 0, 1, "Yr"));
        cx.notify();
    });
    dispatcher->run_until_parked();
    const datatable::PivotState& s = *only_pivot(target).state;
    ASSERT_TRUE(s.error);
    EXPECT_TRUE(s.error->starts_with("Filter view failed: Binder Error: ")) << *s.error;
    EXPECT_EQ(s.fields, (std::vector<std::string>{"Region", "Yr", "Amount"}));
}

// A formula in the source shows in the pivot by its value once that value
// lands, with no refresh asked for: a formula typed, a cell it reads
// retyped, and a cell of another sheet that it reads retyped.
TEST_F(PivotCreate, FormulaValuesLandingInTheSourceRefreshThePivotThroughTheObserver) {
    SheetHandle data = data_sheet();
    add_sheet();
    const std::string other_name = names(0).at(1);
    const SheetHandle other = *tab(0, 1).sheet();
    const auto typed = [&](const SheetHandle& s, uint64_t row, uint64_t col, std::string text) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
            cx.notify();
        });
        dispatcher->run_until_parked();
    };
    typed(data, 0, 4, "5");
    typed(other, 0, 0, "40");
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {"Year"});
    ASSERT_EQ(only_pivot(target).state->cell_values.at({{"North"}, {"2024"}}), (datatable::PivotValues{13.0}));

    const struct {
        const char* label;
        std::function<void()> apply;
        double north_2024;
    } changes[] = {
        {"a formula typed", [&] { typed(data, 4, 2, "=E1*2"); }, 20.0},
        {"the cell it reads retyped", [&] { typed(data, 0, 4, "50"); }, 110.0},
        {"a formula over another sheet", [&] { typed(data, 4, 2, "='" + other_name + "'!A1"); }, 50.0},
        {"that sheet's cell retyped", [&] { typed(other, 0, 0, "60"); }, 70.0},
    };
    for (const auto& change : changes) {
        change.apply();
        const datatable::PivotState& s = *only_pivot(target).state;
        ASSERT_FALSE(s.error) << change.label << ": " << *s.error;
        EXPECT_EQ(s.cell_values.at({{"North"}, {"2024"}}), (datatable::PivotValues{change.north_2024})) << change.label;
    }
}

// Formulas and a chart on another sheet read the pivot's block as the
// pivot sheet shows it: its labels as texts, its numbers whole, the empty
// cells outside it as blanks; and they follow the pivot when an edit of its
// source refreshes it.
TEST_F(PivotCreate, FormulasAndAChartOnAnotherSheetReadThePivotsBlockAndFollowIt) {
    SheetHandle data = data_sheet();
    add_sheet();
    const SheetHandle other = *tab(0, 1).sheet();
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    ASSERT_EQ(names(0).at(2), "Pivot Table 1");
    set_rows(target, {"Region"}, {});
    dispatcher->run_until_parked();
    // Region | Sum of Amount; North 10 + 5 + 3, South 7, Grand Total 25.
    ASSERT_EQ(datatable::pivot_cell_text(only_pivot(target), 2, 0), "South");
    ASSERT_EQ(datatable::pivot_cell_text(only_pivot(target), 3, 0), "Grand Total");

    const char* formulas[] = {"=SUM('Pivot Table 1'!B2:B3)", "='Pivot Table 1'!A3", "='Pivot Table 1'!B4",
                              "=COUNTA('Pivot Table 1'!A1:B4)", "=COUNT('Pivot Table 1'!A1:C4)"};
    for (uint64_t r = 0; r < 5; ++r) type(other, r, 0, formulas[r]);
    const std::string bars = "[[layer]]\nmark = \"bars\"\nfill = \"#123456\"\n"
                             "aes = { x = \"'Pivot Table 1'!A2:A3\", y = \"'Pivot Table 1'!B2:B3\" }\n";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.place_new_plot(other, bars, cx); });
    dispatcher->run_until_parked();
    ASSERT_EQ(other.read().plots.list.size(), 1u);

    const auto expect = [&](const char* when, const char* sum, const char* total, double ratio) {
        EXPECT_EQ(shown(other, 0, 0), sum) << when;
        EXPECT_EQ(shown(other, 1, 0), "South") << when;
        EXPECT_EQ(shown(other, 2, 0), total) << when;
        EXPECT_EQ(shown(other, 3, 0), "8") << when;
        EXPECT_EQ(shown(other, 4, 0), "3") << when;
        const std::vector<double> heights = bar_heights(other);
        ASSERT_EQ(heights.size(), 2u) << when;
        ASSERT_GT(heights[1], 0) << when;
        EXPECT_NEAR(heights[0] / heights[1], ratio, 1e-4) << when;
    };
    expect("as created", "25", "25", 18.0 / 7.0);
    // South's 7 retyped: the observer refreshes the pivot, and its readers
    // on the other sheet answer anew.
    type(data, 2, 2, "7.25");
    ASSERT_EQ(only_pivot(target).state->grand_totals, (datatable::PivotValues{25.25}));
    expect("after the source changed", "25.25", "25.25", 18.0 / 7.25);
}

// A chart on the pivot's own sheet, its ranges written without a sheet
// name as on a workbook of one sheet, reads the block too and follows its
// refresh.
TEST_F(PivotCreate, AChartBesideAPivotOnItsOwnSheetReadsTheBlock) {
    SheetHandle data = data_sheet();
    create(true, "Data!A1:C5", std::make_pair(uint64_t{0}, uint64_t{5}));
    ASSERT_EQ(names(0), (std::vector<std::string>{"Data"}));
    set_rows(data, {"Region"}, {});
    dispatcher->run_until_parked();
    ASSERT_EQ(datatable::pivot_cell_text(only_pivot(data), 2, 5), "South");
    const std::string bars = "[[layer]]\nmark = \"bars\"\nfill = \"#123456\"\n"
                             "aes = { x = \"F2:F3\", y = \"G2:G3\" }\n";
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.place_new_plot(data, bars, cx); });
    dispatcher->run_until_parked();
    ASSERT_EQ(data.read().plots.list.size(), 1u);
    std::vector<double> heights = bar_heights(data);
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0] / heights[1], 18.0 / 7.0, 1e-4);
    type(data, 2, 2, "9");
    heights = bar_heights(data);
    ASSERT_EQ(heights.size(), 2u);
    EXPECT_NEAR(heights[0] / heights[1], 18.0 / 9.0, 1e-4) << "after the source changed";
}

// A formula's value reaches the pivot whole, not as the twelve digits its
// cell shows: two cells of =1/3 sum to 2/3 to the last digit.
TEST_F(PivotCreate, FormulaValuesReachThePivotWhole) {
    SheetHandle data = data_sheet();
    data.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        ASSERT_FALSE(datatable::enter_cell_text(t, 1, 2, "=1/3"));
        ASSERT_FALSE(datatable::enter_cell_text(t, 4, 2, "=1/3"));
    });
    dispatcher->run_until_parked();
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {"Year"});
    const datatable::PivotState& s = *only_pivot(target).state;
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.cell_values.at({{"North"}, {"2024"}}), (datatable::PivotValues{2.0 / 3}));
}

// Texts that read as no finite number ("nan", "inf", "1e400") in an
// amount column, typed into a sheet or read from a CSV opened as a Data
// View, are texts to the pivot's sums: North sums 10 + 2.5, South has no
// number, and the column is not taken for a numeric one.
TEST_F(PivotCreate, TextsReadingAsNoFiniteNumberLeaveTheSumsWhole) {
    const std::vector<std::pair<std::string, std::string>> amounts = {
        {"North", "10"}, {"North", "nan"}, {"North", "inf"}, {"North", "2.5"}, {"South", "1e400"}, {"South", "-Infinity"}};
    const auto check = [&](const std::string& source) {
        create(false, "Data!A1:B7");
        const SheetHandle target = *state().active_sheet();
        set_rows(target, {"Region"}, {});
        const datatable::PivotState& s = *only_pivot(target).state;
        ASSERT_FALSE(s.error) << source << ": " << *s.error;
        EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{12.5})) << source;
        EXPECT_EQ(s.cell_values.at({{"South"}, {}}), (datatable::PivotValues{std::nullopt})) << source;
        EXPECT_EQ(s.grand_totals, (datatable::PivotValues{12.5})) << source;
        EXPECT_EQ(s.non_numeric_counts, (std::vector<uint64_t>{4})) << source;
        EXPECT_EQ(s.numeric_columns, (std::vector<bool>{false, false})) << source;
    };
    {
        SheetHandle sheet = *state().active_sheet();
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            EXPECT_FALSE(datatable::enter_cell_text(t, 0, 0, "Region"));
            EXPECT_FALSE(datatable::enter_cell_text(t, 0, 1, "Amount"));
            for (uint64_t r = 0; r < amounts.size(); ++r) {
                EXPECT_FALSE(datatable::enter_cell_text(t, r + 1, 0, amounts[r].first));
                EXPECT_FALSE(datatable::enter_cell_text(t, r + 1, 1, amounts[r].second));
            }
        });
        dispatcher->run_until_parked();
        check("typed");
    }
    std::string csv = "Region,Amount\n";
    for (const auto& [region, amount] : amounts) csv += region + "," + amount + "\n";
    const auto file = csv_file("vx-pivot-nonfinite-", csv);
    auto loaded = datatable::load_file(file->path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 0, "Typed", cx);
        a.add_sheet_tab_in_pane(0, cx);
    });
    SheetHandle view = *state().active_sheet();
    view.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(dataset); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, a.workspace.panes.at(0).tabs.size() - 1, "Data", cx);
    });
    dispatcher->run_until_parked();
    ASSERT_TRUE(view.read().data.dataset && view.read().data.dataset->lazy_source);
    check("Data View");
}

// A text typed after "'" groups as the rest, as the cell shows it: "'North"
// joins the typed North, and "'0042" and "'=1+1" are the keys 0042 and
// =1+1, with no apostrophe in their labels.
TEST_F(PivotCreate, TextsTypedAfterAnApostropheGroupAsTheyShow) {
    SheetHandle sheet = *state().active_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"Region", "Amount"}, {"'North", "10"}, {"North", "7"}, {"'0042", "5"}, {"'=1+1", "3"}};
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 0; r < rows.size(); ++r) {
            EXPECT_FALSE(datatable::enter_cell_text(t, r, 0, rows[r].first));
            EXPECT_FALSE(datatable::enter_cell_text(t, r, 1, rows[r].second));
        }
    });
    dispatcher->run_until_parked();
    create(false, "Data!A1:B5");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {});
    const datatable::EmbeddedPivot& p = only_pivot(target);
    const datatable::PivotState& s = *p.state;
    ASSERT_FALSE(s.error) << *s.error;
    EXPECT_EQ(s.row_keys, (std::vector<PivotKey>{{"0042"}, {"=1+1"}, {"North"}}));
    EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{17.0}));
    EXPECT_EQ(s.cell_values.at({{"0042"}, {}}), (datatable::PivotValues{5.0}));
    EXPECT_EQ(datatable::pivot_cell_text(p, 1, 0), "0042");
    EXPECT_EQ(datatable::pivot_cell_text(p, 3, 0), "North");
}

// A pivot whose fields move is grouped again over the rows it read before;
// each kind of change to the source (a typed cell, a cell cleared, an undo,
// a formula's value changed from another sheet) is read on the next refresh
// and shows.
TEST_F(PivotCreate, RefreshesReadTheSourceAgainOnlyAfterItChanged) {
    SheetHandle data = data_sheet();
    add_sheet();
    const std::string other_name = names(0).at(1);
    const SheetHandle other = *tab(0, 1).sheet();
    const auto typed = [&](const SheetHandle& s, uint64_t row, uint64_t col, std::string text) {
        s.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
            cx.notify();
        });
        dispatcher->run_until_parked();
    };
    typed(other, 0, 0, "40");
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    const auto north_2024 = [&] {
        const std::string id = only_pivot(target).id;
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(target, id, "Data", cx); });
        const datatable::PivotState& s = *only_pivot(target).state;
        EXPECT_FALSE(s.error) << *s.error;
        return s.cell_values.at({{"North"}, {"2024"}}).at(0).value_or(-1);
    };

    set_rows(target, {"Region"}, {"Year"});
    const uint64_t reads = pivot_sheet_reads();
    set_rows(target, {"Year"}, {"Region"});
    set_rows(target, {"Region"}, {});
    set_rows(target, {"Region"}, {"Year"});
    EXPECT_EQ(north_2024(), 13.0);
    EXPECT_EQ(pivot_sheet_reads(), reads) << "moved fields group the rows read before";
    EXPECT_EQ(only_pivot(target).state->numeric_columns, (std::vector<bool>{false, true, true}));

    struct Change {
        const char* label;
        std::function<void()> apply;
        double north_2024;
    } changes[] = {
        {"a typed cell", [&] { typed(data, 1, 2, "20"); }, 23.0},
        {"an undo", [&] {
             data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
                 t.undo();
                 cx.notify();
             });
             dispatcher->run_until_parked();
         },
         13.0},
        {"a cleared cell", [&] { typed(data, 4, 2, ""); }, 10.0},
        {"a formula over another sheet", [&] { typed(data, 4, 2, "='" + other_name + "'!A1"); }, 50.0},
        {"that sheet's cell retyped", [&] { typed(other, 0, 0, "60"); }, 70.0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.label);
        const uint64_t before = pivot_sheet_reads();
        change.apply();
        EXPECT_EQ(north_2024(), change.north_2024);
        EXPECT_GT(pivot_sheet_reads(), before) << "the changed sheet is read again";
        const uint64_t after = pivot_sheet_reads();
        set_rows(target, {"Region"}, {"Year"});
        EXPECT_EQ(north_2024(), change.north_2024);
        EXPECT_EQ(pivot_sheet_reads(), after) << "and only once";
    }
}

// After its source sheet changed, a refreshed pivot writes only the rows
// that changed over the rows it loaded before, and shows what the one-shot
// engine computes over the rectangle as the sheet holds it now.
TEST_F(PivotCreate, ARefreshAfterAnEditAnswersAsTheOneShotEngineOverTheSheet) {
    SheetHandle data = *state().active_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    const auto typed = [&](uint64_t row, uint64_t col, std::string text) {
        data.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
            cx.notify();
        });
        dispatcher->run_until_parked();
    };
    const char* regions[] = {"North", "South", "East"};
    data.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t c = 0; c < 3; ++c) datatable::enter_cell_text(t, 0, c, std::array{"Region", "Year", "Amount"}[c]);
        for (uint64_t r = 1; r <= 30; ++r) {
            datatable::enter_cell_text(t, r, 0, regions[r % 3]);
            datatable::enter_cell_text(t, r, 1, std::to_string(2020 + r % 4));
            datatable::enter_cell_text(t, r, 2, std::to_string(r * 3));
        }
        // An amount computed from a cell outside the pivot's range.
        datatable::enter_cell_text(t, 0, 4, "5");
        datatable::enter_cell_text(t, 7, 2, "=E1*2");
    });
    dispatcher->run_until_parked();
    create(false, "Data!A1:C40");
    const SheetHandle target = *state().active_sheet();
    const std::string id = only_pivot(target).id;
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        c.col_fields = {"Year"};
        c.value_fields = {{"Amount", datatable::PivotAggregation::Sum, "Sum"},
                          {"Amount", datatable::PivotAggregation::Min, "Min"},
                          {"Amount", datatable::PivotAggregation::Count, "Count"}};
        t.update_pivot(id, c);
    });
    const auto refreshed_as_one_shot = [&](const std::string& label) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(target, id, "Data", cx); });
        const datatable::EmbeddedPivot& p = only_pivot(target);
        const PivotInput input = cut_pivot_input(pivot_source_snapshot(data.read()), p.config);
        std::vector<std::string> ran;  // loaded afresh for this call
        auto once = pivottable::pivot_compute(effective_pivot_config(p.config), input.names, input.rows, &ran);
        ASSERT_TRUE(once) << label << ": " << once.message();
        const datatable::PivotState& s = *p.state;
        EXPECT_FALSE(s.error) << label << ": " << s.error.value_or("");
        EXPECT_EQ(s.fields, input.names) << label;
        EXPECT_EQ(s.numeric_columns, numeric_columns(input)) << label;
        EXPECT_EQ(s.row_keys, once->row_keys) << label;
        EXPECT_EQ(s.col_keys, once->col_keys) << label;
        EXPECT_EQ(s.cell_values, once->cell_values) << label;
        EXPECT_EQ(s.row_totals, once->row_totals) << label;
        EXPECT_EQ(s.col_totals, once->col_totals) << label;
        EXPECT_EQ(s.grand_totals, once->grand_totals) << label;
        EXPECT_EQ(s.non_numeric_counts, once->non_numeric_counts) << label;
    };
    refreshed_as_one_shot("first");

    struct Change {
        const char* label;
        std::function<void()> apply;
        uint64_t written;  // rows written in place; 0 when the rectangle is loaded again
        double grand_sum;
    } changes[] = {
        {"a number typed", [&] { typed(1, 2, "1000"); }, 1, 0},
        {"an undo", [&] {
             data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
                 t.undo();
                 cx.notify();
             });
             dispatcher->run_until_parked();
         },
         1, 0},
        {"a cleared cell", [&] { typed(2, 2, ""); }, 1, 0},
        {"a formula's input changed", [&] { typed(0, 4, "50"); }, 1, 0},
        {"a text typed into the number column", [&] { typed(3, 2, "n/a"); }, 1, 0},
        {"a group's key retyped", [&] { typed(4, 0, "West"); }, 1, 0},
        {"a year typed as a text", [&] { typed(5, 1, "later"); }, 1, 0},
        {"a cell outside the range", [&] { typed(1, 6, "x"); }, 0, 0},
        {"a row added below the rows", [&] {
             data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
                 EXPECT_FALSE(datatable::enter_cell_text(t, 31, 0, "North"));
                 EXPECT_FALSE(datatable::enter_cell_text(t, 31, 2, "1"));
                 cx.notify();
             });
             dispatcher->run_until_parked();
         },
         0, 0},
    };
    // What the pivot's grand total must be after each change, worked by hand:
    // 3 × (1 + … + 30), with row 7's amount E1 × 2 in place of 21.
    const double base = 1395 - 21 + 10;
    const double after[] = {base - 3 + 1000, base, base - 6, base - 6 + 90, base + 84 - 9, base + 75, base + 75,
                            base + 75, base + 76};
    for (size_t i = 0; i < std::size(changes); ++i) changes[i].grand_sum = after[i];
    for (const Change& change : changes) {
        const uint64_t written = pivot_rows_written_in_place();
        change.apply();
        refreshed_as_one_shot(change.label);
        EXPECT_EQ(only_pivot(target).state->grand_totals.at(0), change.grand_sum) << change.label;
        EXPECT_EQ(pivot_rows_written_in_place() - written, change.written) << change.label;
    }
}

// Values of every kind typed into the source, grouped by each aggregation:
// the pivot's numbers worked by hand, the same after a refresh over the rows
// held and after a cell retyped and typed back.
TEST_F(PivotCreate, TypedValuesOfEveryKindGroupToTheLastDigit) {
    SheetHandle data = *state().active_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    const std::vector<std::array<const char*, 3>> cells = {
        {"Group", "Amount", "Who"},
        {"exact", "1.5", "a"},   {"exact", "2.25", "b"},  {"exact", "4", "a"},
        {"spread", "1", "a"},    {"spread", "3", "c"},
        {"mixed", "10", "a"},    {"mixed", "n/a", "b"},   {"mixed", "", "c"},   {"mixed", "=1/0", "d"},
        {"huge", "1E+300", "a"}, {"huge", "1E+300", "a"}, {"tiny", "1E-300", "a"}, {"tiny", "-3E-300", "b"},
        {"formula", "=0.1+0.2", "a"}, {"", "7", "a"},   {"texts", "x", "a"},     {"texts", "y", "y"},
    };
    data.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        for (uint64_t r = 0; r < cells.size(); ++r)
            for (uint64_t c = 0; c < 3; ++c) datatable::enter_cell_text(t, r, c, cells[r][c]);
    });
    dispatcher->run_until_parked();
    create(false, "Data!A1:C" + std::to_string(cells.size()));
    const SheetHandle target = *state().active_sheet();
    const std::string id = only_pivot(target).id;
    using datatable::PivotAggregation;
    const auto grouped = [&](PivotAggregation aggregation, std::vector<datatable::PivotFieldFilter> filters = {}) {
        target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            PivotConfig c = t.view.embedded_pivots.at(0).config;
            c.row_fields = {"Group"};
            c.col_fields = {};
            c.value_fields = {{aggregation == PivotAggregation::CountDistinct ? "Who" : "Amount", aggregation, "V"}};
            c.filters = std::move(filters);
            t.update_pivot(id, c);
        });
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
        return *only_pivot(target).state;
    };
    const std::optional<double> none;
    struct Case {
        const char* label;
        PivotAggregation aggregation;
        std::map<std::string, std::optional<double>> want;  // by group; "" is the blank group
        std::optional<double> grand;
        uint64_t non_numeric;
    } cases[] = {
        {"sum", PivotAggregation::Sum,
         {{"exact", 7.75}, {"spread", 4.0}, {"mixed", 10.0}, {"huge", 2e300}, {"tiny", 1e-300 + -3e-300},
          {"formula", 0.1 + 0.2}, {"", 7.0}, {"texts", none}},  // the value whole, as the cell holds it
         7.75 + 4 + 10 + 2e300, 4},
        {"average", PivotAggregation::Average,
         {{"exact", 7.75 / 3}, {"spread", 2.0}, {"mixed", 10.0}, {"huge", 1e300}, {"tiny", (1e-300 + -3e-300) / 2},
          {"formula", 0.1 + 0.2}, {"", 7.0}, {"texts", none}},  // the value whole, as the cell holds it
         std::nullopt, 4},
        {"minimum", PivotAggregation::Min, {{"exact", 1.5}, {"tiny", -3e-300}, {"mixed", 10.0}, {"texts", none}}, -3e-300, 4},
        {"maximum", PivotAggregation::Max, {{"exact", 4.0}, {"huge", 1e300}, {"texts", none}}, 1e300, 4},
        {"count", PivotAggregation::Count, {{"exact", 3.0}, {"mixed", 4.0}, {"", 1.0}, {"texts", 2.0}}, 17.0, 0},
        {"distinct count", PivotAggregation::CountDistinct,
         {{"exact", 2.0}, {"mixed", 4.0}, {"huge", 1.0}, {"texts", 2.0}}, 5.0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.label);
        const datatable::PivotState first = grouped(k.aggregation);
        ASSERT_FALSE(first.error) << *first.error;
        for (const auto& [group, want] : k.want) EXPECT_EQ(first.cell_values.at({{group}, {}}).at(0), want) << group;
        if (k.grand) EXPECT_EQ(first.grand_totals.at(0), k.grand);
        EXPECT_EQ(first.non_numeric_counts, (std::vector<uint64_t>{k.non_numeric}));
        // Grouped again over the rows held, then after a cell retyped and
        // typed back: the same numbers.
        const datatable::PivotState again = grouped(k.aggregation);
        data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, 1, 1, "99"));
            cx.notify();
        });
        dispatcher->run_until_parked();
        data.update(app, [](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, 1, 1, "1.5"));
            cx.notify();
        });
        dispatcher->run_until_parked();
        const datatable::PivotState retyped = grouped(k.aggregation);
        for (const datatable::PivotState* s : {&again, &retyped}) {
            EXPECT_EQ(s->row_keys, first.row_keys);
            EXPECT_EQ(s->cell_values, first.cell_values);
            EXPECT_EQ(s->grand_totals, first.grand_totals);
            EXPECT_EQ(s->non_numeric_counts, first.non_numeric_counts);
        }
    }
    // A standard deviation whose squares pass the largest double is still
    // measured: the equal huge values deviate by nothing, the grand total
    // over them and the small ones is right to the last digits, and every
    // other group is exactly what it is without the huge one.
    const datatable::PivotState overflow = grouped(PivotAggregation::StdDev);
    ASSERT_FALSE(overflow.error) << *overflow.error;
    EXPECT_EQ(overflow.cell_values.at({{"huge"}, {}}), (datatable::PivotValues{0.0}));
    ASSERT_TRUE(overflow.grand_totals.at(0));
    EXPECT_NEAR(*overflow.grand_totals.at(0) / 3.8924947208076149e299, 1.0, 1e-14);
    const datatable::PivotState sd = grouped(
        PivotAggregation::StdDev, {{"Group", {"exact", "spread", "mixed", "tiny", "formula", "", "texts"}, true}});
    ASSERT_FALSE(sd.error) << *sd.error;
    EXPECT_EQ(sd.cell_values.at({{"spread"}, {}}), (datatable::PivotValues{std::sqrt(2.0)}));
    EXPECT_EQ(sd.cell_values.at({{"mixed"}, {}}), (datatable::PivotValues{none}));
    EXPECT_EQ(sd.cell_values.at({{"texts"}, {}}), (datatable::PivotValues{none}));
    for (const auto& [key, values] : sd.cell_values) EXPECT_EQ(overflow.cell_values.at(key), values) << key.first.at(0);
    // A filter on the groups: only the groups ticked are summed.
    const datatable::PivotState some = grouped(PivotAggregation::Sum, {{"Group", {"exact", "mixed"}, true}});
    EXPECT_EQ(some.row_keys, (std::vector<PivotKey>{{"exact"}, {"mixed"}}));
    EXPECT_EQ(some.grand_totals, (datatable::PivotValues{17.75}));
    EXPECT_EQ(some.non_numeric_counts, (std::vector<uint64_t>{2})) << "the text and the error";
}

// A Data View under a typed text is read afresh for every refresh, and the
// engine keeps what it loaded only while the rows read are the same: each
// refresh after a text typed answers as the rows read loaded afresh, and
// typing the texts back gives the sums of the start.
TEST_F(PivotCreate, ADataViewUnderTypedTextsShowsEachTextTypedOverIt) {
    std::ostringstream out;
    out << "Region,Amount\n";
    for (int i = 0; i < 200; ++i) out << (i % 2 ? "South" : "North") << "," << i << "\n";
    const auto file = csv_file("vx-pivot-typed-", out.str());
    const std::filesystem::path& path = file->path;
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    ASSERT_TRUE(dataset->lazy_source);
    SheetHandle data = data_view_sheet(dataset);
    const auto typed = [&](uint64_t row, uint64_t col, std::string text) {
        data.update(app, [&](DataTable& t, ui::Context<DataTable>& cx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
            cx.notify();
        });
        dispatcher->run_until_parked();
    };
    typed(0, 3, "note");  // a typed text beside the view
    create(false, "Data!A1:B201");
    const SheetHandle target = *state().active_sheet();
    set_rows(target, {"Region"}, {});
    const std::string id = only_pivot(target).id;
    const auto sums = [&] {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.refresh_pivot(target, id, "Data", cx); });
        const datatable::PivotState& s = *only_pivot(target).state;
        EXPECT_FALSE(s.error) << *s.error;
        // What the sheet holds now, loaded afresh for this call alone.
        const PivotInput input = cut_pivot_input(pivot_source_snapshot(data.read()), only_pivot(target).config);
        std::vector<std::string> ran;
        auto once =
            pivottable::pivot_compute(effective_pivot_config(only_pivot(target).config), input.names, input.rows, &ran);
        EXPECT_TRUE(once && once->cell_values == s.cell_values && once->grand_totals == s.grand_totals);
        return std::pair{s.cell_values.at({{"North"}, {}}).at(0).value_or(-1),
                         s.cell_values.at({{"South"}, {}}).at(0).value_or(-1)};
    };
    const double north = 99.0 * 100, south = 100.0 * 100;
    EXPECT_EQ(sums(), std::pair(north, south));
    EXPECT_EQ(sums(), std::pair(north, south)) << "again over the same rows";
    typed(1, 1, "1000");  // row 1 is North's 0
    sums();
    typed(2, 0, "North");  // South's 1 moves to North
    sums();
    typed(1, 1, "0");
    typed(2, 0, "South");
    EXPECT_EQ(sums(), std::pair(north, south)) << "typed back";
}

// Empty cells of a Data View are blanks, as on any sheet: a pivot over the
// view as it stands answers what the same pivot over its rows read as
// texts answers (blank groups counted, sorted and filtered alike), for
// every aggregation, with and without a filter on the blank key.
TEST_F(PivotCreate, ADataViewsEmptyCellsGroupAsBlanksAsTheSheetsTextsDo) {
    std::ostringstream out;
    out << "Key,Amount,Note\n";
    for (int i = 0; i < 12; ++i)
        out << (i % 4 == 0 ? "" : "r" + std::to_string(i % 4)) << ","
            << (i % 5 == 0 ? "" : i % 7 == 3 ? "n/a" : std::to_string(i)) << "," << (i % 3 == 0 ? "" : "n") << "\n";
    const auto file = csv_file("vx-pivot-blanks-", out.str());
    const std::filesystem::path& path = file->path;
    auto loaded = datatable::load_file(path, 0);
    ASSERT_TRUE(loaded) << loaded.message();
    auto dataset = std::make_shared<const datatable::Dataset>(std::move(loaded).value());
    ASSERT_TRUE(dataset->lazy_source);
    SheetHandle data = data_view_sheet(dataset);
    create(false, "Data!A1:C13");
    const SheetHandle target = *state().active_sheet();
    const std::string id = only_pivot(target).id;
    using A = datatable::PivotAggregation;
    struct Case {
        const char* label;
        std::vector<std::string> rows, cols;
        std::vector<datatable::PivotValueField> values;
        std::vector<datatable::PivotFieldFilter> filters;
        bool totals = true;
    };
    const std::vector<datatable::PivotValueField> every = {
        {"Amount", A::Sum, "Sum"},       {"Key", A::Count, "Count of Key"},   {"Amount", A::Count, "Count"},
        {"Note", A::CountDistinct, "D"}, {"Amount", A::Average, "Average"},   {"Amount", A::Min, "Min"},
        {"Amount", A::Max, "Max"},       {"Amount", A::StdDev, "StdDev"}};
    const Case cases[] = {
        {"rows", {"Key"}, {}, every, {}},
        {"rows_and_columns", {"Key"}, {"Note"}, every, {}},
        {"blank_key_only", {"Key"}, {}, every, {{"Key", {""}, true}}},
        {"blank_note_only", {"Note"}, {}, every, {{"Note", {""}, true}}},
        {"rows_and_columns_without_totals", {"Key"}, {"Note"}, every, {}, false},
        {"columns_without_totals", {}, {"Note"}, every, {}, false},
        {"rows_without_totals_filtered", {"Key"}, {}, every, {{"Key", {"r3", "r1"}, true}}, false},
        {"values_only", {}, {}, every, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            PivotConfig config = t.view.embedded_pivots.at(0).config;
            config.row_fields = c.rows;
            config.col_fields = c.cols;
            config.value_fields = c.values;
            config.filters = c.filters;
            config.show_row_totals = config.show_col_totals = c.totals;
            t.update_pivot(id, config);
        });
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
        const datatable::PivotState& s = *only_pivot(target).state;
        ASSERT_FALSE(s.error) << *s.error;
        const PivotInput input = cut_pivot_input(pivot_source_snapshot(data.read()), only_pivot(target).config);
        auto texts = pivottable::pivot_compute(effective_pivot_config(only_pivot(target).config), input.names, input.rows);
        ASSERT_TRUE(texts) << texts.message();
        EXPECT_EQ(s.row_keys, texts->row_keys);
        EXPECT_EQ(s.col_keys, texts->col_keys);
        EXPECT_EQ(s.cell_values, texts->cell_values);
        EXPECT_EQ(s.row_totals, texts->row_totals);
        EXPECT_EQ(s.col_totals, texts->col_totals);
        EXPECT_EQ(s.grand_totals, texts->grand_totals);
        EXPECT_EQ(s.non_numeric_counts, texts->non_numeric_counts);
    }
    // The blank group by hand: rows 0, 4 and 8, Amounts (blank), 4 and 8.
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig config = t.view.embedded_pivots.at(0).config;
        config.row_fields = {"Key"};
        config.col_fields = {};
        config.filters = {};
        config.value_fields = {{"Amount", A::Sum, "Sum"}, {"Key", A::Count, "Count"}};
        t.update_pivot(id, config);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    const datatable::PivotState& s = *only_pivot(target).state;
    ASSERT_FALSE(s.row_keys.empty());
    EXPECT_EQ(s.row_keys.front(), (PivotKey{""})) << "the blank key sorts first";
    EXPECT_EQ(s.cell_values.at({{""}, {}}), (datatable::PivotValues{12.0, 3.0}));
    EXPECT_EQ(s.non_numeric_counts, (std::vector<uint64_t>{1, 0})) << "row 3's n/a";
    dataset->lazy_source->wait_for_copy();
}

TEST_F(PivotCreate, CountOnlyPivotShowsCount) {
    data_sheet();
    create(false, "Data!A1:C5");
    const SheetHandle target = *state().active_sheet();
    const std::string id = only_pivot(target).id;
    target.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        t.update_pivot(id, c);
    });
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    const datatable::PivotState& s = *only_pivot(target).state;
    EXPECT_EQ(s.value_names, (std::vector<std::string>{"Count"}));
    EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{3.0}));
    EXPECT_TRUE(only_pivot(target).config.value_fields.empty()) << "the stored configuration is unchanged";
}

// A range picked on a sheet that holds nothing yet offers the range's own
// columns as fields, by their letters, and they fill in once data is typed.
TEST_F(PivotCreate, ARangeOverAnEmptySheetOffersItsOwnColumns) {
    SheetHandle data = *state().active_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    create(false, "Data!B1:C5");
    const SheetHandle target = *state().active_sheet();
    ASSERT_FALSE(only_pivot(target).state->error);
    EXPECT_EQ(only_pivot(target).state->fields, (std::vector<std::string>{"B", "C"}));

    data.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        const char* cells[3][2] = {{"Region", "Amount"}, {"North", "4"}, {"North", "6"}};
        for (uint64_t r = 0; r < 3; ++r)
            for (uint64_t c = 0; c < 2; ++c) datatable::enter_cell_text(t, r, c + 1, cells[r][c]);
    });
    dispatcher->run_until_parked();
    set_rows(target, {"Region"}, {});
    const datatable::PivotState& s = *only_pivot(target).state;
    EXPECT_EQ(s.fields, (std::vector<std::string>{"Region", "Amount"}));
    EXPECT_EQ(s.cell_values.at({{"North"}, {}}), (datatable::PivotValues{10.0}));
}

TEST_F(PivotCreate, NamesTakeTheSmallestFreeNumberOverEveryTab) {
    data_sheet();
    create(false, "Data!A1:C5");
    create(false, "Data!A1:C5");
    EXPECT_EQ(names(0), (std::vector<std::string>{"Data", "Pivot Table 1", "Pivot Table 2"}));
    // "Pivot Table 1" closed but kept in the project still holds its name.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab_keep(0, 1, cx); });
    create(false, "Data!A1:C5");
    EXPECT_EQ(names(0).back(), "Pivot Table 3");
    // Deleted for good, its number is free again.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.close_tab(0, 1, cx); });
    ASSERT_EQ(names(0).at(1), "Pivot Table 3");
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.closed_tabs.clear();
        a.workspace.panes[0].active = 0;
    });
    create(false, "Data!A1:C5");
    EXPECT_EQ(names(0).back(), "Pivot Table 1");
    std::set<std::string> ids;
    for (const Tab& t : state().workspace.panes[0].tabs)
        if (t.sheet())
            for (const auto& p : t.sheet()->read().view.embedded_pivots) EXPECT_TRUE(ids.insert(p.id).second) << p.id;
}

// Formulas and SQL read sheets by name without regard to case, so a tab
// named "pivot table 1" or "PIVOT TABLE 2" (open or closed) holds its
// number: a new pivot's sheet never shares a name with it in another case.
TEST_F(PivotCreate, ANameHeldInAnotherCaseIsPassedOver) {
    data_sheet();
    add_sheet();
    add_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.rename_tab(0, 1, "pivot table 1", cx);
        a.rename_tab(0, 2, "PIVOT TABLE 2", cx);
        a.close_tab_keep(0, 2, cx);
        a.workspace.panes[0].active = 0;
    });
    ASSERT_EQ(names(0), (std::vector<std::string>{"Data", "pivot table 1"}));
    create(false, "Data!A1:C5");
    EXPECT_EQ(names(0), (std::vector<std::string>{"Data", "pivot table 1", "Pivot Table 3"}));
    EXPECT_EQ(state().workspace.tab_names.id_of("Pivot Table 3"), tab(0, 2).id);
}

TEST_F(PivotCreate, OnTheActiveSheetAtTheAnchorOrRefused) {
    SheetHandle data = data_sheet();
    create(true, "Data!A1:C5", std::pair<uint64_t, uint64_t>{10, 1});
    EXPECT_EQ(names(0), (std::vector<std::string>{"Data"}));
    const datatable::EmbeddedPivot& p = only_pivot(data);
    EXPECT_EQ(p.anchor_row, 10u);
    EXPECT_EQ(p.anchor_col, 1u);
    // Inside the placeholder block B11:C14.
    create(true, "Data!A1:C5", std::pair<uint64_t, uint64_t>{12, 2});
    EXPECT_EQ(data.read().view.embedded_pivots.size(), 1u);
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message, "Anchor overlaps an existing pivot table");
    EXPECT_EQ(state().notices.notifications.back().kind, NotificationKind::Error);
    EXPECT_FALSE(state().pivot_dialog.open) << "closed even when refused";
    // Existing sheet without an anchor: A1.
    SheetHandle other = *state().active_sheet();
    add_sheet();
    create(true, "Data!A1:C5");
    const SheetHandle third = *state().active_sheet();
    EXPECT_EQ(only_pivot(third).anchor_row, 0u);
    EXPECT_EQ(only_pivot(third).anchor_col, 0u);
    (void)other;
}

TEST_F(PivotCreate, APaperTargetMakesNoPivotAndAMissingSourceStaysEmpty) {
    SheetHandle data = data_sheet();
    add_paper();
    create(true, "Data!A1:C5", std::pair<uint64_t, uint64_t>{0, 0});
    EXPECT_FALSE(state().pivot_dialog.open);
    EXPECT_TRUE(data.read().view.embedded_pivots.empty());
    // A source sheet that does not exist: the pivot is made, uncomputed.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        a.pivot_dialog.range_text = "Nowhere!A1:B3";
        a.pivot_dialog.source_sheet = "";
        a.create_pivot_from_dialog(cx);
    });
    const datatable::EmbeddedPivot& p = only_pivot(*state().active_sheet());
    EXPECT_EQ(p.source_sheet, "Nowhere");
    EXPECT_TRUE(p.state->fields.empty());
}

TEST_F(PivotCreate, PicksHideTheDialogAndTheStripsBringItBack) {
    SheetHandle data = data_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        a.pivot_dialog.range_text = "Data!A1:C5";
        a.start_pivot_range_pick(cx);
    });
    EXPECT_FALSE(state().pivot_dialog.open);
    EXPECT_TRUE(state().pivot_dialog.range_picking);
    EXPECT_EQ(data.read().edit.edit_mode, datatable::EditMode::Picking);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.pivot_dialog.picked_range = "Data!A1:B3";
        a.end_pivot_pick(true, true, cx);
    });
    EXPECT_TRUE(state().pivot_dialog.open);
    EXPECT_EQ(state().pivot_dialog.picked_range, "Data!A1:B3") << "Done keeps the pick";
    EXPECT_EQ(data.read().edit.edit_mode, datatable::EditMode::Idle);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.start_pivot_range_pick(cx);
        a.end_pivot_pick(true, false, cx);
    });
    EXPECT_EQ(state().pivot_dialog.range_text, "") << "✕ empties the range";
    EXPECT_EQ(state().pivot_dialog.picked_range, "");

    EXPECT_TRUE(start_pivot_anchor_pick(window.downgrade(), app));
    EXPECT_TRUE(state().pivot_dialog.anchor_picking);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.pivot_dialog.picked_anchor = "B5";
        a.pivot_dialog.anchor = std::pair<uint64_t, uint64_t>{4, 1};
        a.end_pivot_pick(false, false, cx);
    });
    EXPECT_FALSE(state().pivot_dialog.anchor_picking);
    EXPECT_FALSE(state().pivot_dialog.picked_anchor);
    EXPECT_FALSE(state().pivot_dialog.anchor) << "✕ leaves no anchor";
    EXPECT_TRUE(state().pivot_dialog.open);

    ui::WeakEntity<VantorApp> gone;
    {
        AppHandle other = new_app_state(app);
        gone = other.downgrade();
    }
    EXPECT_FALSE(start_pivot_anchor_pick(gone, app));
}

class AppLevelActions : public testing::WindowFixture {
protected:
    void run(const char* name) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) { app_action_body(name)(a, ui::Action(name), &win(), cx); });
    }
    void present(size_t pages, uint64_t slide, bool entered) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            auto paper = cx.app().new_entity<TypstTab>(TypstTab::create);
            paper.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>&) { t.pages.assign(pages, "<svg/>"); });
            a.papers.presentation = Presentation{paper, slide, entered};
        });
    }
};

TEST_F(AppLevelActions, NewPivotResetsInsertToOnly) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.pivot_dialog.insert_to = modal_pivot::InsertTo::ExistingSheet;
        a.pivot_dialog.range_text = "Sheet 1!A1:B2";
    });
    win().dispatch_action(ui::Action("zorbel::NewPivot"));
    draw();
    EXPECT_TRUE(state().pivot_dialog.open);
    EXPECT_EQ(state().pivot_dialog.insert_to, modal_pivot::InsertTo::NewSheet);
    EXPECT_EQ(state().pivot_dialog.range_text, "Sheet 1!A1:B2");
}

TEST_F(AppLevelActions, NextSlideStopsAtTheLastPage) {
    const struct {
        size_t pages;
        uint64_t from, to;
    } cases[] = {{5, 3, 4}, {5, 4, 4}, {0, 0, 0}, {2, 3, 3}};
    for (const auto& c : cases) {
        present(c.pages, c.from, false);
        draw();
        run("zorbel::PresentNextSlide");
        EXPECT_EQ(state().papers.presentation->slide_index, c.to) << c.pages << " pages from " << c.from;
        EXPECT_EQ(win().draw_if_dirty(), c.to != c.from) << "a re-render only when the slide moved";
    }
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.papers.presentation.reset(); });
    draw();
    run("zorbel::PresentNextSlide");
    run("zorbel::ExitPresentation");
    EXPECT_FALSE(state().papers.presentation);
    EXPECT_FALSE(win().draw_if_dirty()) << "without a presentation nothing happens";
}

TEST_F(AppLevelActions, ExitLeavesFullScreenOnlyWhenTheStartEnteredIt) {
    // Started in a normal window: the start switched to full screen.
    win().toggle_fullscreen();
    present(3, 1, true);
    run("zorbel::ExitPresentation");
    EXPECT_FALSE(state().papers.presentation);
    EXPECT_FALSE(win().state().fullscreen);
    // Started in full screen: it stays.
    win().toggle_fullscreen();
    present(3, 1, false);
    run("zorbel::ExitPresentation");
    EXPECT_TRUE(win().state().fullscreen);
    // Left full screen by other means since: no second toggle.
    win().toggle_fullscreen();
    present(3, 1, true);
    const size_t requests = win().requests().size();
    run("zorbel::ExitPresentation");
    EXPECT_EQ(win().requests().size(), requests);
    EXPECT_FALSE(win().state().fullscreen);
}

TEST_F(AppLevelActions, PresentationKeysStepAndLeaveThroughTheOverlay) {
    const auto start = [&](size_t pages) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            auto paper = cx.app().new_entity<TypstTab>(TypstTab::create);
            paper.update(cx.app(), [&](TypstTab& t, ui::Context<TypstTab>&) { t.pages.assign(pages, "<svg/>"); });
            a.start_presentation(paper, &win(), cx);
        });
        draw();
    };
    ASSERT_TRUE(bind_default_keys(app));
    start(0);
    EXPECT_FALSE(state().papers.presentation) << "a Paper without pages is not presented";
    start(2);
    ASSERT_TRUE(state().papers.presentation);
    EXPECT_TRUE(win().state().fullscreen);
    EXPECT_TRUE(win().simulate_keystrokes("right right right"));
    draw();
    EXPECT_EQ(state().papers.presentation->slide_index, 1u);
    EXPECT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    EXPECT_FALSE(state().papers.presentation);
    EXPECT_FALSE(win().state().fullscreen);
    // Started in full screen, it stays there.
    win().toggle_fullscreen();
    start(2);
    EXPECT_FALSE(state().papers.presentation->entered_fullscreen);
    EXPECT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    EXPECT_FALSE(state().papers.presentation);
    EXPECT_TRUE(win().state().fullscreen);
}

TEST_F(AppLevelActions, FontSizeReachesOnlyASheet) {
    SheetHandle sheet = *state().active_sheet();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { apply_format_bar_font_size(a, 18.0f, cx); });
    const datatable::DataTable& t = sheet.read();
    const sheetcore::Font* font = t.format.style_sheet->font(t.cell_style(0, 0).font);
    ASSERT_TRUE(font);
    EXPECT_EQ(font->size, 18.0f);
    EXPECT_EQ(sheet.read().history.undo_stack.size(), 1u);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { apply_format_bar_font_size(a, 12.5f, cx); });
    EXPECT_EQ(sheet.read().history.undo_stack.size(), 1u);
}

TEST_F(AppLevelActions, StripButtonsAndTheNewTabMenu) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.pivot_dialog.range_text = "Sheet 1!A1:B4";
        a.start_pivot_range_pick(cx);
    });
    draw();
    EXPECT_TRUE(win().bounds("pivot-range-strip"));
    click("pivot-range-cancel");
    EXPECT_FALSE(state().pivot_dialog.range_picking);
    EXPECT_TRUE(state().pivot_dialog.open);
    EXPECT_EQ(state().pivot_dialog.range_text, "");
    EXPECT_FALSE(win().bounds("pivot-range-done"));

    EXPECT_TRUE(start_pivot_anchor_pick(main->state.downgrade(), app));
    draw();
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.pivot_dialog.picked_anchor = "C3"; });
    click("pivot-anchor-done");
    EXPECT_EQ(state().pivot_dialog.picked_anchor, "C3");
    EXPECT_FALSE(state().pivot_dialog.anchor_picking);
    // The dialog is back and modal: its backdrop takes the presses around
    // it, so it is closed before the window's own menus are pressed.
    EXPECT_TRUE(state().pivot_dialog.open);
    click("pivot-cancel");

    // "New Paper" of the second pane's menu lands in that pane.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.split_right(0, 0, cx);
        a.workspace.active_pane = 0;
        a.panes.new_tab_menu = NewTabMenu{1, 700, 100};
    });
    draw();
    click("new-tab-paper");
    EXPECT_EQ(state().workspace.active_pane, 1u);
    EXPECT_TRUE(state().workspace.panes[1].tabs.back().paper());
    EXPECT_FALSE(state().panes.new_tab_menu);

    with([](VantorApp& a, ui::Context<VantorApp>&) { a.plot_editor.plot_context_menu = PlotContextMenu{0, 7, 200, 200}; });
    draw();
    click("plot-ctx-edit");
    EXPECT_FALSE(state().plot_editor.plot_context_menu);
}

}  // namespace
}  // namespace vantorix
