/*
 * Checks how sheet cells become the data of a layer. A range is read into a typed column with a
 * display text per cell, the ranges and literals of a layer are joined into a frame, and the frame
 * is split into facets or passed through the statistic step to the marks. Small sources defined
 * here supply cells in bulk or singly, so that different read paths can be compared over identical
 * cells. The last test follows the data to the finished SVG text.
 */
#include "plotdsl/builder/layer_frame.h"
#include "plotdsl/builder/range_column.h"
#include "plotdsl/builder/layers.h"
#include "plotdsl/builder/plot_build.h"
#include "plotdsl/draw/svg_writer.h"
#include "plotdsl/scale/plot_dates.h"
#include "plotdsl/stats/stat_apply.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "plotdsl/tests/parse_helpers.h"
#include "plotdsl/tests/sheet_source.h"

namespace plotdsl {
namespace {

using testing::parse_ok;
using testing::SheetSource;
using Texts = DataColumn::Texts;
using Dates = DataColumn::Dates;

constexpr double kLayerDataNaN = std::numeric_limits<double>::quiet_NaN();

// Equal kinds and entries, NaN equal to NaN.
bool same_column(const DataColumn& a, const DataColumn& b) {
    // Equal kinds and sizes are settled first, so once a holds numbers b does too, and the loop
    // can index both with one counter.
    if (a.kind() != b.kind() || a.size() != b.size()) return false;
    if (!a.numbers()) return a == b;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double x = (*a.numbers())[i], y = (*b.numbers())[i];
        // NaN is unequal to itself, so a pair of NaNs needs its own test; a NaN against a number
        // still counts as a difference.
        if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
    }
    return true;
}

// The parse result is dereferenced unchecked, so the range text must be a valid one.
RangeColumn read(const char* range, const DataSource& source, bool header = false) {
    return read_range_column(*parse_sheet_range(range), source, header);
}

TEST(RangeColumn, WholeColumnStopsAtTheHundredthEmptyRowAndSkipsItsHeader) {
    SheetSource source;
    source.column("A", 1, "Sales", 10.0, 20.0, 30.0).set("A200", 99.0);
    const RangeColumn got = read("A:A", source);
    EXPECT_EQ(got.column, number_column({10, 20, 30}));
    EXPECT_EQ(got.display, (Texts{"10", "20", "30"}));
    // Rows 1 to 104 are each read once: the four filled ones and the run of
    // one hundred empty rows that ends the scan; A200 is never asked for.
    EXPECT_EQ(source.value_reads, 104u);
}

TEST(RangeColumn, HeaderRowsAndTypes) {
    // Each case carries its own cells. Without the header flag, leading rows that hold no data are
    // dropped when a data row follows: in "x", "None", "y" the NA word counts as data, so "x"
    // goes. With the flag just the first row goes, which is why "abc" survives before a date.
    // Dates are days from 1970-01-01, so 2024-01-05 is 19727.
    const struct Case {
        const char* name;
        SheetSource source;
        const char* range;
        bool header;
        DataColumn column;
        // Display texts are kept apart from values: a cell holding an empty text displays "",
        // while a missing cell or an NA word has no display text, even where the column itself
        // keeps the word.
        Texts display;
    } cases[] = {
        {"bounded words keep every row", SheetSource().column("A", 1, "a", "b", "c"), "A1:A3", false,
         text_column({"a", "b", "c"}), {"a", "b", "c"}},
        {"open words lose their first row", SheetSource().column("A", 1, "a", "b", "c"), "A:A", false,
         text_column({"b", "c"}), {"b", "c"}},
        {"bounded header rows before data are skipped", SheetSource().column("A", 1, "Title", "Unit", 1.0, 2.0),
         "A1:A4", false, number_column({1, 2}), {"1", "2"}},
        {"the header flag skips a first row of numbers", SheetSource().column("A", 1, 5.0, 6.0, 7.0), "A1:A3",
         true, number_column({6, 7}), {"6", "7"}},
        {"the header flag on one row keeps that row", SheetSource().column("A", 1, 5.0), "A1:A1", true,
         number_column({5}), {"5"}},
        {"dates with NA", SheetSource().column("A", 1, "2024-01-05", "NA", "2024-02-01"), "A1:A3", false,
         DataColumn{Dates{19727.0, std::nullopt, 19754.0}}, {"2024-01-05", std::nullopt, "2024-02-01"}},
        {"accounting and currency texts are numbers", SheetSource().column("A", 1, "12", "(300)", "$5"), "A1:A3",
         false, number_column({12, -300, 5}), {"12", "(300)", "$5"}},
        {"one word makes the numbers texts", SheetSource().column("A", 1, "12", "(300)", "$5", "apple"), "A1:A4",
         false, text_column({"12", "(300)", "$5", "apple"}), {"12", "(300)", "$5", "apple"}},
        {"TRUE among numbers makes texts", SheetSource().column("A", 1, 1.5, true, 3.0), "A1:A3", false,
         text_column({"1.5", "true", "3"}), {"1.5", "true", "3"}},
        {"NA words and empties in numbers", SheetSource().column("A", 1, 1.0, "n/a", "", 4.0), "A1:A5", false,
         number_column({1, kLayerDataNaN, kLayerDataNaN, 4, kLayerDataNaN}), {"1", std::nullopt, "", "4", std::nullopt}},
        {"NA words stay texts in a text column", SheetSource().column("A", 1, "x", "None", "y"), "A1:A3", false,
         text_column({"None", "y"}), {std::nullopt, "y"}},
        {"only NA words read as missing dates", SheetSource().column("A", 1, "NA", "null"), "A1:A2", false,
         DataColumn{Dates{std::nullopt, std::nullopt}}, {std::nullopt, std::nullopt}},
        {"empty cells of a bounded range are NaN", SheetSource(), "C2:C3", false, number_column({kLayerDataNaN, kLayerDataNaN}),
         {std::nullopt, std::nullopt}},
        {"several columns read row by row", SheetSource().column("A", 1, 1.0, 3.0).column("B", 1, 2.0, 4.0),
         "A1:B2", false, number_column({1, 2, 3, 4}), {"1", "2", "3", "4"}},
        {"a range written from its right corner reads the same cells", SheetSource().column("A", 1, 1.0), "B1:A3",
         false, number_column({1, kLayerDataNaN, kLayerDataNaN, kLayerDataNaN, kLayerDataNaN, kLayerDataNaN}),
         {"1", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
        {"a range written from its lower corner reads the same cells", SheetSource().column("A", 1, "n", 1.0, 2.0),
         "A3:A1", false, number_column({1, 2}), {"1", "2"}},
        {"date texts among words are kept as typed",
         SheetSource().column("A", 1, "0001-01-01", "9999-12-31", "2024-02-29", "2023-02-29", " 2024-03-02",
                              "2024/03/01", "word"),
         "A1:A7", false,
         text_column({"0001-01-01", "9999-12-31", "2024-02-29", "2023-02-29", " 2024-03-02", "2024/03/01", "word"}),
         {"0001-01-01", "9999-12-31", "2024-02-29", "2023-02-29", " 2024-03-02", "2024/03/01", "word"}},
        {"a header row of a date before texts and dates",
         SheetSource().column("A", 1, "2024-01-01", "abc", "2024-01-02", "1.5", "n/a", "word"), "A:A", true,
         text_column({"abc", "2024-01-02", "1.5", "n/a", "word"}), {"abc", "2024-01-02", "1.5", std::nullopt, "word"}},
        {"ISO and other date forms in one column",
         SheetSource().column("A", 1, "When", "2024-01-05", "2024/01/06", "", "0000-01-01"), "A1:A5", false,
         DataColumn{Dates{19727.0, 19728.0, std::nullopt, *parse_plot_date("0000-01-01")}},
         {"2024-01-05", "2024/01/06", "", "0000-01-01"}},
    };
    for (const Case& c : cases) {
        const RangeColumn got = read(c.range, c.source, c.header);
        // Several expected columns hold NaN, so a plain comparison of the columns would fail on
        // equal data.
        EXPECT_TRUE(same_column(got.column, c.column)) << c.name;
        EXPECT_EQ(got.display, c.display) << c.name;
    }
}

TEST(RangeColumn, WholeColumnWithOnlyEmptyLeadingRowsIsEmpty) {
    SheetSource source;
    // Rows 1 to 100 are empty, which ends the scan one row before the first filled cell; the count
    // of 100 reads confirms that A101 is not looked at.
    source.set("A101", 1.0).set("A150", 2.0);
    const RangeColumn got = read("A:A", source);
    EXPECT_EQ(got.column, number_column({}));
    EXPECT_TRUE(got.display.empty());
    EXPECT_EQ(source.value_reads, 100u);
    // An empty text fills its row, so the scan does not stop after it.
    SheetSource texts;
    // Rows 2 to 49 are a run of only 48 empty rows, so the scan gets as far as A50. The empty text
    // in A1 counts as data, so it is not dropped as a header, and the column has 50 entries with a
    // date in the last alone.
    texts.set("A1", "").set("A50", "2024-03-09");
    const RangeColumn dates = read("A:A", texts);
    ASSERT_EQ(dates.column.kind(), DataColumn::Kind::Date);
    Dates want(50);
    want.back() = 19791.0;
    EXPECT_EQ(dates.column, DataColumn{want});
    EXPECT_EQ(dates.display.front(), "");
}

// Cells held in a grid, read in bulk or one cell_value call at a time.
class GridSource final : public DataSource {
public:
    GridSource(std::vector<std::vector<PlotCell>> rows, bool bulk) : rows_(std::move(rows)), bulk_(bulk) {}
    PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) const override {
        // Rows may differ in length and ranges may run past the grid; both give an empty cell.
        if (row >= rows_.size() || col >= rows_[row].size()) return {};
        return rows_[row][col];
    }
    // No display text is offered in either mode, so a bulk source and a single-cell source differ
    // only in how the values arrive.
    std::optional<std::string> cell_text(std::optional<std::string_view>, std::uint64_t, std::uint64_t) const override {
        return std::nullopt;
    }
    // Gives the rows up to the last one it holds, as the sheet does, and
    // puts them from several threads, last cell first.
    std::optional<std::uint64_t> read_cells(std::optional<std::string_view> sheet, std::uint64_t first_row,
                                            std::uint64_t last_row, std::uint64_t first_col, std::uint64_t last_col,
                                            PlotCellSink& out) const override {
        // An empty optional, unlike a count of zero, says that there is no bulk read, and the
        // reader then has to ask cell by cell.
        if (!bulk_) return std::nullopt;
        const std::uint64_t end = std::min<std::uint64_t>(last_row + 1, rows_.size());
        // The values are unsigned, so a range that starts below the last row must be caught before
        // subtracting: with 3 rows held and first_row 5, end is 3 and the count is 0, not a huge
        // number.
        const std::uint64_t rows = end > first_row ? end - first_row : 0;
        const std::uint64_t width = last_col - first_col + 1;
        // The slots have to exist before the threads start, since put addresses them by index.
        out.extend(static_cast<std::size_t>(rows * width));
        std::vector<std::thread> threads;
        for (std::uint64_t t = 0; t < 4; ++t) {
            // The four threads take interleaved slots, so neighbours are written by different
            // threads but no slot is written twice. This exercises a sink that must accept values
            // in any order.
            threads.emplace_back([&, t] {
                for (std::uint64_t i = rows * width; i-- > 0;) {
                    if (i % 4 != t) continue;
                    // Slots run row by row: with a width of 3, slot 7 is the third row and second
                    // column of the range.
                    PlotCell cell = cell_value(sheet, first_row + i / width, first_col + i % width);
                    // An empty cell is not put; its slot stays as extend left it.
                    if (!cell.empty()) out.put(static_cast<std::size_t>(i), std::move(cell.value));
                }
            });
        }
        // The threads hold references to locals and to out, so they must end before the function
        // returns.
        for (std::thread& thread : threads) thread.join();
        // May be fewer rows than were asked for; the caller has to treat the rest as empty.
        return rows;
    }

private:
    std::vector<std::vector<PlotCell>> rows_;
    bool bulk_;
};

// A bulk read of many cells has their texts read in parts side by side; the
// columns, types and display texts are those of the same cells read one by
// one: words, NA words, dates, number texts, flags and gaps in every part,
// a run of empty rows that ends a whole column, a range past the data.
TEST(RangeColumn, ABulkReadOfManyCellsReadsAsOneCellAtATime) {
    // Builds a header and 69999 rows with three columns of different types. The words flag decides
    // whether the third column mixes words with TRUE and FALSE or holds numbers with every fifth
    // cell empty.
    const auto grid = [](bool words) {
        std::vector<std::vector<PlotCell>> rows;
        rows.push_back({PlotCell("Amount"), PlotCell("When"), PlotCell("Label")});
        for (std::size_t i = 1; i < 70000; ++i) {
            // These 150 rows are wholly empty, more than the hundred that end a whole-column scan,
            // so A:A stops here while a bounded range reads on to the rows after it.
            const bool gap = i >= 50000 && i < 50150;
            std::vector<PlotCell> row(3);
            if (!gap) {
                row[0] = i % 97 == 0 ? PlotCell("NA") : i % 89 == 0 ? PlotCell("$1,2" + std::to_string(i % 10))
                                                                      : PlotCell(static_cast<double>(i) * 0.5);
                row[1] = i % 71 == 0 ? PlotCell("n/a") : PlotCell(fmt::format("2024-{:02}-{:02}", 1 + i % 12, 1 + i % 28));
                if (words) row[2] = i % 13 == 0 ? PlotCell(i % 2 == 0) : PlotCell("w" + std::to_string(i));
                else row[2] = i % 5 == 0 ? PlotCell() : PlotCell(static_cast<double>(i % 7));
            }
            rows.push_back(std::move(row));
        }
        return rows;
    };
    for (bool words : {true, false}) {
        // Both sources hold the same grid, so a difference in the results can only come from the
        // way of reading.
        const GridSource bulk(grid(words), true);
        const GridSource one_by_one(grid(words), false);
        // The bounded ranges include one that runs 10000 rows past the grid, one that starts under
        // the header and one that begins among data and crosses the gap.
        for (const char* range : {"A:A", "B:B", "C:C", "A:C", "A1:C80000", "B2:C60000", "C40000:C69999"}) {
            for (bool header : {false, true}) {
                SCOPED_TRACE(std::string(range) + (header ? " with a header" : "") + (words ? " over words" : ""));
                const RangeColumn got = read(range, bulk, header);
                const RangeColumn want = read(range, one_by_one, header);
                EXPECT_TRUE(same_column(got.column, want.column));
                EXPECT_EQ(got.display, want.display);
            }
        }
    }
}

// Cells made from their place, the same on every thread, and no bulk read:
// every range is read one cell_value call at a time.
class MadeCells final : public DataSource {
public:
    using Make = PlotCell (*)(std::uint64_t row, std::uint64_t col);
    // make must depend on nothing but its arguments, because the reader may call it from several
    // threads and the test reads the same cells more than once.
    MadeCells(Make make, std::uint64_t rows) : make_(make), rows_(rows) {}
    PlotCell cell_value(std::optional<std::string_view>, std::uint64_t row, std::uint64_t col) const override {
        return row < rows_ ? make_(row, col) : PlotCell{};
    }
    std::optional<std::string> cell_text(std::optional<std::string_view>, std::uint64_t, std::uint64_t) const override {
        return std::nullopt;
    }

private:
    Make make_;
    std::uint64_t rows_;
};

// The checks are in order of precedence, so 57 is blank, 100 is "n/a" and 5 is a currency text.
// Blanks stand alone, far short of the run that would end a whole-column scan, and index 0 is a
// number, so the first row is not taken for a header.
PlotCell made_number(std::uint64_t i) {
    if (i % 50 == 7) return {};
    if (i % 97 == 3) return PlotCell("n/a");
    if (i % 89 == 5) return PlotCell("$1,234");
    return PlotCell(static_cast<double>(i) * 0.5);
}
// Days stop at 28, so every month and day pair is a real date. Index 1 gives "2024/02/02" and
// index 2 gives "2012-03-03", which mixes two written forms in one column.
PlotCell made_date(std::uint64_t i) {
    if (i % 70 == 11) return {};
    if (i % 2000 == 5) return PlotCell("NA");
    if (i % 333 == 1) return PlotCell(fmt::format("2024/{:02}/{:02}", 1 + i % 12, 1 + i % 28));
    return PlotCell(fmt::format("{:04}-{:02}-{:02}", 2010 + i % 9, 1 + i % 12, 1 + i % 28));
}

// A bounded range of a source that reads cell by cell is read side by side
// once it is large; what it reads is what the same cells read one after
// another give (the whole column, which is scanned row by row): numbers
// with blanks, NA words and number texts, ISO and other dates with blanks
// and NA words, a word or a flag that turns a column into texts, rows of
// three cells whose rows straddle the parts, at sizes below, at and above
// the size read side by side.
TEST(RangeColumn, ALargeRangeReadCellByCellReadsAsOneCellAfterAnother) {
    using Kind = DataColumn::Kind;
    // last_col must be a single letter, since the width is worked out from its first character.
    // The lambdas capture nothing, which lets them convert to the function pointer Make.
    const struct Case {
        const char* name;
        MadeCells::Make make;
        const char* last_col;
        Kind kind;
    } cases[] = {
        {"numbers", [](std::uint64_t i, std::uint64_t) { return made_number(i); }, "A", Kind::Number},
        {"dates", [](std::uint64_t i, std::uint64_t) { return made_date(i); }, "A", Kind::Date},
        {"a word among dates",
         [](std::uint64_t i, std::uint64_t) { return i == 900 ? PlotCell("word") : made_date(i); }, "A",
         Kind::Text},
        {"a flag among numbers",
         [](std::uint64_t i, std::uint64_t) { return i % 4000 == 2 ? PlotCell(i % 3 == 0) : made_number(i); }, "A",
         Kind::Text},
        {"rows of a number, a date and a word",
         [](std::uint64_t i, std::uint64_t col) {
             return col == 0 ? made_number(i) : col == 1 ? made_date(i) : PlotCell("w" + std::to_string(i % 7));
         },
         "C", Kind::Text},
        {"rows of a number and a date",
         [](std::uint64_t i, std::uint64_t col) { return col == 0 ? made_number(i) : made_date(i + 1); }, "B",
         Kind::Text},
    };
    // The one word sits at index 900 and the first flag at index 2, both inside the smallest size,
    // so the expected kind holds for every row count.
    for (const Case& c : cases) {
        // 5461 rows of three cells make 16383 cells, and 8192 rows of two make 16384, so the wider
        // cases reach the same sizes as the single column. A new count must not end on a blank
        // row: a whole column stops at its last filled row, while the bounded range keeps trailing
        // blanks, and the two would differ in length.
        for (std::uint64_t rows : {1000u, 5461u, 8192u, 16384u, 16385u, 70001u}) {
            for (bool header : {false, true}) {
                SCOPED_TRACE(fmt::format("{} over {} rows{}", c.name, rows, header ? " with a header" : ""));
                const MadeCells source(c.make, rows);
                const std::string last = c.last_col;
                const RangeColumn whole = read(fmt::format("A:{}", last).c_str(), source, header);
                const RangeColumn got = read(fmt::format("A1:{}{}", last, rows).c_str(), source, header);
                const std::uint64_t width = static_cast<std::uint64_t>(last[0] - 'A' + 1);
                // The flag removes a whole row, not one cell: 1000 rows of three cells keep 2997.
                const std::uint64_t kept = (header ? rows - 1 : rows) * width;
                EXPECT_EQ(got.column.kind(), c.kind);
                EXPECT_EQ(got.column.size(), kept);
                EXPECT_TRUE(same_column(got.column, whole.column));
                EXPECT_EQ(got.display, whole.display);
                // Each cell displays as it does read alone.
                if (rows > 20000) {
                    ASSERT_EQ(got.display.size(), kept);
                    // Reading each cell again is slow, so one in seven is sampled. Seven shares no
                    // factor with the widths 2 and 3, so the samples still visit every column.
                    for (std::uint64_t k = 0; k < kept; k += 7) {
                        // Shifts past the dropped header row to the place in the sheet. With a
                        // width of 3 and k at 7 this is 10, which the next lines turn into column
                        // B, row 4.
                        const std::uint64_t at = header ? k + width : k;
                        const std::string cell =
                            fmt::format("{}{}", static_cast<char>('A' + at % width), at / width + 1);
                        ASSERT_EQ(got.display[k], read(fmt::format("{0}:{0}", cell).c_str(), source).display.at(0))
                            << cell;
                    }
                }
                // A range past the cells reads the cells, then missing rows.
                const RangeColumn past = read(fmt::format("A1:{}{}", last, rows + 20000).c_str(), source, header);
                // A bounded range keeps a place for each missing row, unlike a whole column.
                ASSERT_EQ(past.column.size(), kept + 20000 * width);
                EXPECT_EQ(past.column.to_strings(), [&] {
                    Texts want = got.column.to_strings();
                    // Missing entries print as "NaN" in a number column and have no text in the
                    // other kinds, so the padding depends on the kind found.
                    want.resize(past.column.size(), got.column.kind() == Kind::Number
                                                        ? std::optional<std::string>("NaN")
                                                        : std::nullopt);
                    return want;
                }());
            }
        }
    }
}

TEST(RangeColumn, DataTests) {
    EXPECT_TRUE(cell_is_data(PlotCell(2.0)));
    for (const char* text : {"", "NA", "nan", "Null", "none", "N/A", "2024-01-05", "3.5", "1,200", "-$4k"}) {
        // NA words count in any case. An empty text is data too, whereas the cell without a value
        // in the next loop is not.
        EXPECT_TRUE(cell_is_data(PlotCell(text))) << text;
    }
    for (PlotCell cell : {PlotCell("Total"), PlotCell(true), PlotCell()}) EXPECT_FALSE(cell_is_data(cell));
    // One data cell is enough to make its row data, even beside a word.
    EXPECT_TRUE(row_has_data(std::vector<PlotCell>{PlotCell("Name"), PlotCell(1.0)}));
    EXPECT_FALSE(row_has_data(std::vector<PlotCell>{PlotCell("Name"), PlotCell()}));
}

TEST(LayerFrame, GlobalAndLayerRangesWithDisplayColumns) {
    SheetSource source;
    // Nine rows of numbers, words and tens, starting at row 2, so C10 holds 100.
    for (int r = 2; r <= 10; ++r) {
        source.set("A" + std::to_string(r), double(r)).set("B" + std::to_string(r), "v" + std::to_string(r));
        source.set("C" + std::to_string(r), double(10 * r));
    }
    PlotSpec spec = parse_ok("[aes]\nx = \"A2:A10\"\n[[layer]]\nmark = \"points\"\ny = \"B2:B10\"\n");
    AesMap merged = merge_layer_aes(spec.aes, spec.layers[0].aes);
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].first, AesKey(AesChannel::X));
    EXPECT_EQ(merged[1].first, AesKey(AesChannel::Y));
    DataFrame frame = build_layer_frame(merged, source, spec.layers[0].header);
    EXPECT_EQ(frame.row_count, 9u);
    std::vector<std::string> names;
    for (const auto& [name, column] : frame.columns) names.push_back(name);
    // Each range column is followed directly by its display column, in the order of the merged
    // keys.
    EXPECT_EQ(names, (std::vector<std::string>{"x", "x_display", "y", "y_display"}));
    EXPECT_EQ(frame.find("x")->to_numbers().front(), 2.0);
    EXPECT_EQ(frame.find("y_display")->to_strings().back(), "v10");

    // The layer's own x replaces the global one where it stands.
    spec = parse_ok("[aes]\nx = \"A2:A10\"\ny = \"B2:B10\"\n[[layer]]\nmark = \"points\"\nx = \"C2:C10\"\n");
    merged = merge_layer_aes(spec.aes, spec.layers[0].aes);
    ASSERT_EQ(merged.size(), 2u);
    // An override keeps the position of the global key, so the order of the columns does not
    // change.
    EXPECT_EQ(merged[0].first, AesKey(AesChannel::X));
    EXPECT_EQ(frame = build_layer_frame(merged, source, false), frame);
    EXPECT_EQ(frame.find("x")->to_numbers().back(), 100.0);
}

TEST(LayerFrame, LiteralsFillTheRowsOfTheRanges) {
    SheetSource source;
    for (int r = 2; r <= 10; ++r) source.set("A" + std::to_string(r), double(r));
    const char* aes =
        "aes = { fill = \"#ff0000\", size = 4, label = true, time = \"A2:A10\" }\n";
    PlotSpec spec = parse_ok(std::string("[[layer]]\nmark = \"points\"\nx = \"A2:A10\"\n") + aes);
    DataFrame frame = build_layer_frame(spec.layers[0].aes, source, false);
    EXPECT_EQ(frame.row_count, 9u);
    // A literal has no length of its own; it is repeated once for each of the nine rows that the
    // ranges supply.
    EXPECT_EQ(frame.find("fill")->to_strings(), Texts(9, "#ff0000"));
    EXPECT_EQ(frame.find("size")->to_numbers(), std::vector<double>(9, 4.0));
    EXPECT_FALSE(frame.find("label"));  // a Bool literal adds nothing
    ASSERT_TRUE(frame.find("time"));    // a custom key is its own column
    EXPECT_EQ(frame.find("time")->to_numbers().size(), 9u);

    // A whole column with nothing in it: no rows, so no literal columns.
    spec = parse_ok(std::string("[[layer]]\nmark = \"points\"\nx = \"D:D\"\naes = { fill = \"#ff0000\" }\n"));
    // Column D holds nothing, so the row count is zero and the fill literal has no rows to fill.
    frame = build_layer_frame(spec.layers[0].aes, source, false);
    EXPECT_EQ(frame.row_count, 0u);
    EXPECT_FALSE(frame.find("fill"));
}

TEST(LayerFrame, WordsBesideAHeaderOfTheSameRowsLoseThatHeaderRow) {
    SheetSource source;
    source.column("A", 1, "name", "a", "b", "c", "d").column("B", 1, "value", 3.0, -2.0, 4.0, -1.0);
    source.column("C", 1, "north", "south", "east", "west", "up").column("D", 1, 1.0, 2.0, 3.0, 4.0, 5.0);
    // B1:B5 drops "value" because numbers follow, while A1:A5 read alone keeps "name" as one more
    // word. Left so, "name" would stand beside 3 and each pair would be off by one row. The word
    // column therefore gives up its first row, but only when the other range covers the same rows
    // and lost a header itself.
    const struct Case {
        const char* name;
        const char* layer;
        Texts x;
        std::size_t rows;
    } cases[] = {
        {"names under a header beside numbers under one", "x = \"A1:A5\"\ny = \"B1:B5\"\n", {"a", "b", "c", "d"},
         4},
        {"the numbers first", "y = \"B1:B5\"\nx = \"A1:A5\"\n", {"a", "b", "c", "d"}, 4},
        {"beside numbers without a header every word stays", "x = \"C1:C5\"\ny = \"D1:D5\"\n",
         {"north", "south", "east", "west", "up"}, 5},
        {"beside other rows every word stays", "x = \"A1:A5\"\ny = \"B2:B5\"\n",
         {"name", "a", "b", "c", "d"}, 5},
        {"a word range alone keeps every row", "x = \"A1:A5\"\n", {"name", "a", "b", "c", "d"}, 5},
    };
    for (const Case& c : cases) {
        const PlotSpec spec = parse_ok(std::string("[[layer]]\nmark = \"bars\"\n") + c.layer);
        const DataFrame frame = build_layer_frame(spec.layers[0].aes, source, false);
        ASSERT_TRUE(frame.find("x")) << c.name;
        EXPECT_EQ(frame.find("x")->to_strings(), c.x) << c.name;
        // The display column must lose the same row as the values, or labels would shift against
        // the data.
        EXPECT_EQ(frame.find("x_display")->to_strings(), c.x) << c.name;
        EXPECT_EQ(frame.row_count, c.rows) << c.name;
    }
}

TEST(AesKey, ColumnNames) {
    EXPECT_EQ(AesKey(AesChannel::FeatureId).column_name(), "feature_id");
    // A known alias resolves to the channel's own name, while custom names below keep their letter
    // case and may even be empty.
    EXPECT_EQ(aes_key_from_name("longitude").column_name(), "lon");
    EXPECT_EQ(AesKey::custom_name("time").column_name(), "time");
    EXPECT_EQ(AesKey::custom_name("Time").column_name(), "Time");
    EXPECT_EQ(AesKey::custom_name("").column_name(), "");
}

TEST(Facets, LevelsAndRowFilter) {
    DataFrame frame;
    frame.insert("g", text_column({"b", "a", "b", std::nullopt, "a"}));
    frame.insert("v", number_column({1, 2, 3, 4, 5}));
    frame.insert("short", DataColumn{DataColumn::Bools{1, 0, 2}});
    // Levels come in order of first appearance, not sorted, and a missing value forms a level of
    // its own with an empty name.
    EXPECT_EQ(facet_levels(frame, "g"), (std::vector<std::string>{"b", "a", ""}));
    // With no usable facet column there is a single level, "All".
    EXPECT_EQ(facet_levels(frame, "missing"), (std::vector<std::string>{"All"}));
    EXPECT_EQ(facet_levels(frame, std::nullopt), (std::vector<std::string>{"All"}));
    EXPECT_EQ(facet_levels(DataFrame{}, "g"), (std::vector<std::string>{"All"}));

    DataFrame b = frame.filter_by_text("g", "b");
    EXPECT_EQ(b.row_count, 2u);
    EXPECT_EQ(*b.find("v"), number_column({1, 3}));
    // Only the rows the shorter column has are kept of it, in its kind.
    EXPECT_EQ(*b.find("short"), (DataColumn{DataColumn::Bools{1, 2}}));
    // The empty level name finds the row whose g is missing, so each name from facet_levels can be
    // passed back as a filter.
    DataFrame blank = frame.filter_by_text("g", "");
    EXPECT_EQ(*blank.find("v"), number_column({4}));
    // Filtering on an absent column returns the frame unchanged, which suits the single "All"
    // level.
    EXPECT_EQ(frame.filter_by_text("missing", "b"), frame);

    DataFrame numbers;
    numbers.insert("n", number_column({1.5, 2, 1.5}));
    EXPECT_EQ(facet_levels(numbers, "n"), (std::vector<std::string>{"1.5", "2"}));
    // Numbers are matched by the same text that names their level, so "1.5" finds both rows.
    EXPECT_EQ(numbers.filter_by_text("n", "1.5").row_count, 2u);
}

// A layer's data as the plot builds it keeps displayed texts only where a
// mark draws them; every mark draws the same primitives from it as from
// the frame with every range's displayed texts.
TEST(LayerFrame, EveryMarkDrawsTheSameWithoutTheTextsItDoesNotShow) {
    SheetSource source;
    // One entry per row of the loop below, which reads it with r - 1.
    const char* const regions[] = {"North", "South", "North", "East", "West", "South", "North", "East"};
    for (int r = 1; r <= 8; ++r) {
        const std::string row = std::to_string(r);
        // Rows 3 and 6 hold "$3" and "$6", whose display differs from the number read from them. A
        // mark that shows the text would draw something else if its display column were left out.
        source.set("A" + row, double(r)).set("B" + row, r % 3 == 0 ? PlotCell("$" + row) : PlotCell(2.5 * r - 6));
        source.set("C" + row, regions[r - 1]).set("D" + row, double(r * r % 7));
        // The day is a zero followed by one digit, so this holds only while r stays below 10.
        source.set("E" + row, double(r % 2)).set("F" + row, "2024-01-0" + row);
    }
    const char* const columns[] = {"A", "B", "D", "C", "E", "F"};
    PanelFrame panel;
    panel.rect = {60, 20, 500, 340};
    panel.x_min = -1;
    panel.x_max = 10;
    panel.y_min = -10;
    panel.y_max = 20;
    const PlotStyle style;
    std::size_t drawn_marks = 0;
    for (const MarkSpec& mark : mark_table()) {
        std::string aes;
        // The counter runs on from required to optional channels, so the required ones get the
        // first columns; after F it wraps round to A.
        std::size_t next = 0;
        for (auto names : {mark.aes_required, mark.aes_optional}) {
            for (std::string_view name : names) {
                const std::string column = columns[next++ % std::size(columns)];
                aes += (aes.empty() ? "" : ", ") + std::string(name) + " = \"" + column + "1:" + column + "8\"";
            }
        }
        // Every label a mark can draw is switched on.
        std::string labels;
        for (auto names : {mark.form_params, mark.params_optional}) {
            for (std::string_view name : names) {
                if (name == "show_values" || name == "show_labels") labels += std::string(name) + " = true\n";
            }
        }
        auto parsed = plot_parse("[[layer]]\nmark = \"" + std::string(mark.name()) + "\"\naes = { " + aes + " }\n" +
                                 labels);
        // Not every mark accepts these generic columns; those whose layer does not parse are
        // passed over, and the count at the end limits how many may be.
        if (!parsed.ok()) continue;
        const PlotSpec& spec = *parsed;
        const LayerSpec& layer = spec.layers.front();
        // The same statistic step over a frame that keeps every display text.
        const DataFrame kept = layer_stat(
            layer, build_layer_frame(merge_layer_aes(spec.aes, layer.aes), source, layer.header, FrameDisplays::All));
        // Goes through the plot's own path, which chooses the display columns itself, whereas kept
        // asks for all of them.
        const DataFrame data = layer_data(spec, layer, source);
        const bool by_row = plot_x_by_row(spec.layers);
        // Drawn as a document: the SVG text is fixed by the primitives alone.
        const auto svg = [&](const DataFrame& frame) {
            BuiltPlot plot;
            plot.width = 600;
            plot.height = 400;
            plot.primitives = layers_build(layer, frame, panel, style, 0, nullptr, by_row);
            // An empty text stands for a mark that drew nothing, which is what the count below
            // relies on.
            return plot.primitives.empty() ? std::string() : plot_to_svg(plot);
        };
        const std::string want = svg(kept);
        EXPECT_EQ(svg(data), want) << mark.name();
        drawn_marks += want.empty() ? 0 : 1;
    }
    // Two empty drawings compare equal, so without this floor the test could pass with hardly a
    // mark drawn.
    EXPECT_GE(drawn_marks, 30u);
}

}  // namespace
}  // namespace plotdsl
