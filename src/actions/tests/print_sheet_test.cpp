// File ▸ Print as the user meets it: the document a sheet prints as (typed
// cells, merges, styles, hidden rows), the private file it is written to and
// the job handed to a recording print sink; a refused job is a card.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datatable/dataset/temp_files.h"
#include "datatable/editing/commit.h"
#include "datatable/model/pivots.h"
#include "sheetcore/style_change.h"
#include "sheetcore/merge_map.h"
#include "src/actions/print_sheet.h"
#include "src/dialogs/modal_pivot.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

using datatable::Cell;
using datatable::DataTable;

// Stands in for the print system. It reads the file's text and mode inside submit, because the app
// removes a printout when the next one is made or the window ends, and a later read could find
// nothing.
struct RecordingSink : PrintSink {
    struct Job {
        std::filesystem::path file;
        std::string title;
        std::string document;  // the file's text when the job was taken
        mode_t mode = 0;
    };
    std::vector<Job> jobs;
    // When set, submit still records the job and then returns this text as the error.
    std::optional<std::string> refusal;

    platform::Result<int> submit(const std::filesystem::path& file, const std::string& title) override {
        Job job{file, title, {}, 0};
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        job.document = text.str();
        // lstat does not follow links, so a symbolic link in the file's place would show as a link
        // and fail the regular-file check. If the call fails the mode stays 0, which fails that
        // check as well.
        struct stat st {};
        if (::lstat(file.c_str(), &st) == 0) job.mode = st.st_mode;
        // Recorded before the refusal is looked at, so a test can see that a refused job was
        // offered once.
        jobs.push_back(std::move(job));
        if (refusal) return platform::Err(*refusal);
        // The job number counts from 1, as the job has already been added.
        return static_cast<int>(jobs.size());
    }
};

// Tests either build the document directly with html() or dispatch the print action and look at
// what reached the sink. The first checks the markup, the second the whole way through file, job
// and notices.
class PrintSheet : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        // The app and the fixture share the sink, so jobs and refusal can be read and set from the
        // test while the app prints to it.
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.actions.print_sink = sink; });
    }
    // Resolved from the active tab on each call, so after a new tab is opened put() and html()
    // work on the new sheet. The active tab must hold a sheet when this is called.
    SheetHandle sheet() { return *state().workspace.active_tab()->sheet(); }
    void put(uint64_t row, uint64_t col, std::string text) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            // enter_cell_text gives back something that tests false when the text was taken. A
            // failed ASSERT here leaves the lambda, not the test, so the test goes on with its
            // failure recorded.
            ASSERT_FALSE(datatable::enter_cell_text(t, row, col, std::move(text)));
        });
        // Lets the work queued by the entry finish before the next step reads the sheet.
        dispatcher->run_until_parked();
    }
    std::string html(std::string_view title = "Sheet1") {
        std::string out;
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) { out = sheet_print_html(t, title); });
        return out;
    }
    // The text of every body cell, in document order.
    static std::vector<std::string> body_cells(const std::string& doc) {
        std::vector<std::string> out;
        // Starting at the body skips the column-letter cells of the header, which are written with
        // the same tag and indent. The empty-sheet page has no body section: the position is then
        // npos, the next search finds nothing and the list stays empty.
        size_t at = doc.find("<tbody>");
        while ((at = doc.find("  <td ", at)) != std::string::npos) {
            const size_t open_end = doc.find('>', at);
            const size_t close = doc.find("</td>", open_end);
            // The piece runs from the indent before the opening tag through the closing tag, whose
            // length is the 5. Tests can so match the style and the text of one cell together.
            out.push_back(doc.substr(at, close + 5 - at));
            at = close;
        }
        return out;
    }
    // Installs one style with the font, fill and border given on the cell.
    void style_cell(Cell cell, sheetcore::Font font, std::optional<sheetcore::Rgba> fill = std::nullopt,
                    std::optional<sheetcore::BorderEntry> border = std::nullopt) {
        sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            // Style sheet and cell map are copied, changed and installed together, because the ids
            // in the map mean something only in the style sheet that gave them out. Starting from
            // copies keeps the styles set on other cells by earlier calls.
            sheetcore::StyleSheet styles = *t.format.style_sheet;
            sheetcore::Style style;
            style.font = *styles.intern_font(font);
            if (fill) style.fill = *styles.intern_fill(sheetcore::FillEntry{fill});
            if (border) style.border = *styles.intern_border(*border);
            datatable::CellStyleMap cells = *t.format.cell_styles;
            cells[cell] = *styles.intern(style);
            t.set_style_maps(std::move(cells), *t.format.row_styles, *t.format.col_styles, std::move(styles));
        });
    }
    std::shared_ptr<RecordingSink> sink = std::make_shared<RecordingSink>();
};

// An empty sheet gets a short page of its own with no style block and no table. The title comes
// from the user, so its markup characters must be escaped here too.
TEST_F(PrintSheet, AnEmptySheetPrintsTheEmptyPageWithItsEscapedTitle) {
    EXPECT_EQ(html("Q&A <1>"),
              "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Q&amp;A &lt;1&gt;</title></head><body>"
              "<p>(empty sheet)</p></body></html>");
}

// Compares the whole document byte for byte, where the other tests look for pieces of it. A change
// to the page's fixed parts shows up here. The 80px column and 24px row are also the sizes behind
// the plot offsets checked further down.
TEST_F(PrintSheet, OneTypedCellPrintsThisDocument) {
    put(0, 0, "42");
    EXPECT_EQ(html(),
              "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>Sheet1</title>\n<style>\n"
              "  * { box-sizing: border-box; margin: 0; padding: 0; }\n"
              "  body { font-family: sans-serif; font-size: 11px; }\n"
              "  table { border-collapse: collapse; table-layout: fixed; }\n"
              "  td { overflow: hidden; padding: 1px 3px; vertical-align: bottom; }\n"
              "  @media print {\n    -webkit-print-color-adjust: exact;\n    print-color-adjust: exact;\n"
              "    color-adjust: exact;\n  }\n</style>\n</head>\n<body>\n"
              "<div style=\"position:relative;display:inline-block;\">\n<table>\n<colgroup>\n"
              "  <col style=\"width:80px\">\n</colgroup>\n"
              "<thead><tr style=\"background:#f0f0f0;font-weight:bold;\">\n"
              "  <td style=\"border:1px solid #ccc;text-align:center;\">A</td>\n</tr></thead>\n<tbody>\n"
              "<tr style=\"height:24px\">\n"
              "  <td style=\"font-size:9.0pt;text-align:right;vertical-align:top;white-space:nowrap;"
              "border:1px solid #e0e0e0;\">42</td>\n"
              "</tr>\n</tbody>\n</table>\n</div>\n</body>\n</html>\n");
}

// A formula's number printed under a code with more places than General's
// twelve digits shows the number's own digits there, as the grid does.
TEST_F(PrintSheet, AFormulaPrintsItsLastDigitsUnderItsFormat) {
    put(0, 0, "=1/3");
    put(1, 0, "=1/3");
    sheet().update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        // The format goes to the selection, so cursor and anchor are both put on the first cell.
        // The same formula one row down keeps General and serves as the comparison.
        t.view.cursor = t.view.selection_anchor = Cell{0, 0};
        t.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                std::make_shared<const std::string>("0.000000000000000")),
                              false);
    });
    const std::vector<std::string> cells = body_cells(html());
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_NE(cells[0].find(">0.333333333333333</td>"), std::string::npos) << cells[0];
    // The closing tag in the pattern matters: the fifteen-digit text begins with the same twelve
    // digits and would match without it.
    EXPECT_NE(cells[1].find(">0.333333333333</td>"), std::string::npos) << cells[1] << " (General: twelve digits)";
}

TEST_F(PrintSheet, AMergeIsOneCellWithItsSpansAndItsCoveredCellsAreLeftOut) {
    put(1, 1, "joined");
    put(2, 2, "under");
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        // The sheet's merge map is copied, extended and swapped in, so whoever still holds the old
        // map sees no change.
        auto merges = std::make_shared<sheetcore::MergeMap>(*t.format.merges);
        merges->add(sheetcore::MergeRange{1, 1, 2, 2});
        t.format.merges = merges;
    });
    const std::string doc = html();
    const std::vector<std::string> cells = body_cells(doc);
    // Rows 0..2, columns 0..2: 9 cells less the three the merge covers.
    ASSERT_EQ(cells.size(), 6u);
    // Row 0 gives cells 0 to 2 and row 1 gives its first cell as 3, so the merge is cell 4. What
    // is left of row 2 is cell 5.
    EXPECT_NE(cells[4].find("colspan=\"2\" rowspan=\"2\">joined</td>"), std::string::npos) << cells[4];
    // The covered text is still in the sheet and still counts towards the used range; it is just
    // not printed.
    EXPECT_EQ(doc.find("under"), std::string::npos);
    EXPECT_NE(doc.find(">C</td>"), std::string::npos) << "the header keeps every column";
}

TEST_F(PrintSheet, TextsAlignByWhatTheyHoldAndAreEscaped) {
    const struct {
        const char* typed;
        const char* cell;
    } cases[] = {
        {"42", ">42<"},
        {"-1.5e3", ">-1.5e3<"},
        {"#DIV/0!", "text-align:right;vertical-align:top;white-space:nowrap;border:1px solid #e0e0e0;\">#DIV/0!<"},
        {"abc", "text-align:left;vertical-align:top;white-space:nowrap;border:1px solid #e0e0e0;\">abc<"},
        {"<b>&'\"", "text-align:left;vertical-align:top;white-space:nowrap;border:1px solid #e0e0e0;\">"
                    "&lt;b&gt;&amp;&#39;&quot;<"},
        {"=1+1", ">2<"},
    };
    // All cases go into one column, so the index of a case is also the index of its body cell.
    for (size_t i = 0; i < std::size(cases); ++i) put(i, 0, cases[i].typed);
    const std::vector<std::string> cells = body_cells(html());
    ASSERT_EQ(cells.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NE(cells[i].find(cases[i].cell), std::string::npos) << cases[i].typed << ": " << cells[i];
        EXPECT_NE(cells[i].find("font-size:9.0pt;"), std::string::npos) << cells[i];
    }
    // The patterns of the first two cases cover the text alone, so their alignment is checked
    // here.
    EXPECT_NE(cells[0].find("text-align:right;"), std::string::npos);
    EXPECT_NE(cells[1].find("text-align:right;"), std::string::npos);
}

// The cell is compared whole, which fixes the order of the declarations. Colour channels run from
// 0 to 1 and print as 0 to 255 with alpha as it is; size 16 prints as 12.0pt, a factor of 0.75. A
// dashed line is 1px and a double one 3px wide. The edges left unset write nothing, and the light
// default border is gone once the cell has a border of its own.
TEST_F(PrintSheet, AStyledCellWritesItsFontFillAndBordersInOrder) {
    put(0, 0, "x");
    sheetcore::Font font;
    font.family = std::make_shared<const std::string>("Open Sans");
    font.color = sheetcore::Rgba{1, 0, 0, 1};
    font.size = 16;
    font.bold = true;
    font.italic = true;
    font.underline = true;
    font.strikethrough = true;
    sheetcore::BorderEntry border;
    border.color = sheetcore::Rgba{0, 0, 1, 0.5f};
    border.edges[sheetcore::BorderEntry::Top] = sheetcore::BorderLineStyle::Dashed;
    border.edges[sheetcore::BorderEntry::Left] = sheetcore::BorderLineStyle::Double;
    style_cell(Cell{0, 0}, font, sheetcore::Rgba{0, 1, 0, 0.5f}, border);
    const std::vector<std::string> cells = body_cells(html());
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0],
              "  <td style=\"background-color:rgba(0,255,0,0.5);color:rgba(255,0,0,1);font-weight:bold;"
              "font-style:italic;text-decoration:underline line-through;font-size:12.0pt;font-family:Open Sans;"
              "text-align:left;vertical-align:top;white-space:nowrap;border-top:1px dashed rgba(0,0,255,0.5);"
              "border-left:3px double rgba(0,0,255,0.5);\">x</td>");
}

// The sheet's conditional rules print as the grid paints them: the cells
// a rule picks (a formula's 30 among them) with its fill and bold after
// their own style, the others without; a data bar as a background over its
// share of the cell, its value left out when the bar hides it.
TEST_F(PrintSheet, ConditionalFillsAndDataBarsPrintAsTheGridPaintsThem) {
    // Body cells come row by row, so column A is cells 0, 2 and 4 and column B is cells 1, 3 and
    // 5.
    put(0, 0, "10");
    put(1, 0, "20");
    put(2, 0, "=15+15");
    put(0, 1, "0");
    put(1, 1, "50");
    put(2, 1, "100");
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        datatable::ConditionalRule above;
        above.id = 1;
        // The range is first row, first column, last row, last column: this one is column A, the
        // data bar's is column B. Of 10, 20 and 30 the last two are above 15.
        above.range = formula::CellRange{0, 0, 2, 0};
        above.condition.kind = datatable::Condition::GreaterThan;
        above.condition.value = 15;
        above.effect = datatable::SolidEffect{sheetcore::Rgba{1, 0, 0, 1}, std::nullopt, true, false};
        datatable::ConditionalRule bar;
        bar.id = 2;
        bar.range = formula::CellRange{0, 1, 2, 1};
        // The bounds are the smallest and largest value of the range, here 0 and 100, so each
        // cell's share in percent equals its number.
        bar.effect = datatable::DataBarEffect{sheetcore::Rgba{0, 0, 1, 1}, datatable::ScaleBound{datatable::ScaleBound::Min},
                                              datatable::ScaleBound{datatable::ScaleBound::Max}, false, false};
        t.install_conditional_rules(std::make_shared<datatable::ConditionalRules>(datatable::ConditionalRules{above, bar}));
    });
    const std::vector<std::string> cells = body_cells(html());
    ASSERT_EQ(cells.size(), 6u);
    // The pattern ends with the end of the style attribute, which proves that the rule's fill and
    // bold come last. In CSS a later declaration wins over an earlier one of the same property, so
    // the rule overrides the cell's own style.
    const std::string picked = "background-color:rgba(255,0,0,1);font-weight:bold;\">";
    EXPECT_EQ(cells[0].find("background-color"), std::string::npos) << cells[0];
    EXPECT_NE(cells[2].find(picked + "20</td>"), std::string::npos) << cells[2];
    EXPECT_NE(cells[4].find(picked + "30</td>"), std::string::npos) << cells[4];
    const auto bar = [](const char* share) {
        // Both colour stops sit at the same percentage, which gives the bar a sharp end instead of
        // a fade. Nothing stands between the tags, as this rule hides the number.
        return std::string("background-image:linear-gradient(to right,rgba(0,0,255,1) ") + share + "%,transparent " +
               share + "%);\"></td>";
    };
    EXPECT_NE(cells[1].find(bar("0.0")), std::string::npos) << cells[1];
    EXPECT_NE(cells[3].find(bar("50.0")), std::string::npos) << cells[3];
    EXPECT_NE(cells[5].find(bar("100.0")), std::string::npos) << cells[5];
}

// An icon set prints its mark before each number: 0, 5 and 10 reach none,
// one and both of the thresholds at a third and two thirds of the span.
TEST_F(PrintSheet, IconSetsPrintTheirMarkBeforeTheNumber) {
    put(0, 0, "0");
    put(1, 0, "5");
    put(2, 0, "10");
    put(0, 1, "0");
    put(1, 1, "50");
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        datatable::ConditionalRule arrows;
        arrows.id = 1;
        arrows.range = formula::CellRange{0, 0, 2, 0};
        // Over 0 to 10 the thresholds are about 3.33 and 6.67, so 0 gets the down mark, 5 the
        // sideways one and 10 the up mark.
        arrows.effect = datatable::IconSetEffect{datatable::IconSetKind::ThreeArrows};
        datatable::ConditionalRule rating;
        rating.id = 2;
        // The range also covers the blank third row, to show that a cell without a number gets no
        // mark.
        rating.range = formula::CellRange{0, 1, 2, 1};
        rating.effect = datatable::IconSetEffect{datatable::IconSetKind::FiveRating};
        t.install_conditional_rules(std::make_shared<datatable::ConditionalRules>(datatable::ConditionalRules{arrows, rating}));
    });
    const std::vector<std::string> cells = body_cells(html());
    ASSERT_EQ(cells.size(), 6u);
    // The pattern begins at the end of the cell's opening tag, so the mark comes first in the cell
    // and its colour stays on the span, away from the number.
    EXPECT_NE(cells[0].find("\"><span style=\"color:#d92626\">\u25BC</span> 0</td>"), std::string::npos) << cells[0];
    EXPECT_NE(cells[2].find("\"><span style=\"color:#f2a60d\">\u25B6</span> 5</td>"), std::string::npos) << cells[2];
    EXPECT_NE(cells[4].find("\"><span style=\"color:#29a329\">\u25B2</span> 10</td>"), std::string::npos) << cells[4];
    // 50 over 0..50 is the top: all four bars full; 0 none.
    EXPECT_NE(cells[3].find("<span style=\"color:#29a329\">\u2582\u2584\u2586\u2588</span> 50</td>"), std::string::npos)
        << cells[3];
    // For the lowest value the coloured span is still written but empty, and all four bars stand
    // in the grey one.
    EXPECT_NE(cells[1].find("<span style=\"color:#29a329\"></span><span style=\"color:#bfbfbf\">\u2582\u2584\u2586\u2588</span> 0</td>"),
              std::string::npos)
        << cells[1];
    EXPECT_EQ(cells[5].find("<span"), std::string::npos) << "a blank cell has no number";
}

// A family that could end the style attribute or add a declaration prints
// as "inherit".
TEST_F(PrintSheet, OnlyPlainFontFamiliesAreWrittenAsTheyAre) {
    const struct {
        const char* family;
        const char* written;
    } cases[] = {
        {"Inter Display", "font-family:Inter Display;"},
        {"Font's-Name_1.0, serif", "font-family:Font's-Name_1.0, serif;"},
        {"", "font-family:;"},
        {"x\" onmouseover=\"alert(1)", "font-family:inherit;"},
        {"Arial;color:red", "font-family:inherit;"},
        {"a=b", "font-family:inherit;"},
        {"D\u00e9j\u00e0 Vu", "font-family:inherit;"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        put(i, 0, "x");
        sheetcore::Font font;
        font.family = std::make_shared<const std::string>(cases[i].family);
        // Each call adds to the styles already installed, so all the rows still have their own
        // font when the sheet is printed once after the loop.
        style_cell(Cell{i, 0}, font);
    }
    const std::vector<std::string> cells = body_cells(html());
    ASSERT_EQ(cells.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_NE(cells[i].find(cases[i].written), std::string::npos) << cases[i].family << ": " << cells[i];
        // The cell's text holds no quotes, so the two counted are the ones around the style
        // attribute. A third would mean that a family name had got out of it.
        EXPECT_EQ(std::count(cells[i].begin(), cells[i].end(), '"'), 2) << "one attribute, closed once: " << cells[i];
    }
}

TEST_F(PrintSheet, HiddenRowsAreLeftOutAndTheUsedRowCountStays) {
    // Four typed rows make a used row count of 4, and that many visible rows are printed. With row
    // 2 hidden these are rows 0, 1, 3 and 4, so the last one printed lies below the data and is
    // empty.
    for (uint64_t r = 0; r < 4; ++r) put(r, 0, "r" + std::to_string(r));
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.view.hidden_rows.insert(2);
        // The visible rows are a list derived from the hidden set, so it has to be rebuilt after
        // the set changes.
        t.rebuild_visible_rows();
    });
    const std::vector<std::string> cells = body_cells(html());
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_NE(cells[0].find(">r0<"), std::string::npos);
    EXPECT_NE(cells[1].find(">r1<"), std::string::npos);
    EXPECT_NE(cells[2].find(">r3<"), std::string::npos);
    EXPECT_NE(cells[3].find("\"></td>"), std::string::npos) << "the next visible row, empty: " << cells[3];
}

TEST_F(PrintSheet, PlotsWithAPictureArePlacedOverTheTableAsPngImages) {
    put(0, 0, "x");
    sheet().update(app, [](DataTable& t, ui::Context<DataTable>&) {
        const std::string svg =
            "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100\" height=\"50\"><rect width=\"100\" "
            "height=\"50\" fill=\"red\"/></svg>";
        // All three plots share place and width. The second differs by its height of 0 and the
        // third by a cache entry that holds no picture, so each shows one reason for being left
        // out.
        datatable::EmbeddedPlot shown;
        shown.id = 901;
        shown.anchor_row = 1;
        shown.anchor_col = 1;
        shown.offset_x = 5;
        shown.offset_y = 3;
        shown.width = 100;
        shown.height = 50;
        datatable::EmbeddedPlot flat = shown;
        flat.id = 902;
        flat.height = 0;
        datatable::EmbeddedPlot unrendered = shown;
        unrendered.id = 903;
        t.plots.list = {shown, flat, unrendered};
        // The pictures are looked up by plot id, which is why the copies were given ids of their
        // own.
        t.plots.render_cache[901].svg = svg;
        t.plots.render_cache[902].svg = svg;
        t.plots.render_cache[903].svg = std::nullopt;
    });
    const std::string doc = html();
    // Left is one column of 80 plus the offset 5, which is 85. Top is the header's 24, one row of
    // 24 and the offset 3, which is 51. The pattern stops soon after the image data begins, so it
    // does not depend on how the picture is encoded.
    const std::string img =
        "<img style=\"position:absolute;left:85px;top:51px;width:100px;height:50px;pointer-events:none;\" "
        "src=\"data:image/png;base64,iVBOR";
    const size_t at = doc.find(img);
    ASSERT_NE(at, std::string::npos) << "the anchor's column and row offsets, the header row and the offsets";
    EXPECT_EQ(doc.find("<img", at + 1), std::string::npos) << "a flat plot and one without a picture are left out";
    // The images follow the table in the same wrapper, whose relative position is what their left
    // and top are measured from.
    EXPECT_LT(doc.find("</table>"), at);
}

TEST_F(PrintSheet, FilePrintSendsThePrivateFileWithTheTabsName) {
    put(0, 0, "hello");
    // Built with the tab's name as title before the action runs, so the file must hold exactly
    // what sheet_print_html gives for the same sheet and name.
    const std::string want = html(state().workspace.active_tab()->name);
    win().dispatch_action(ui::Action(zorbel::PrintSheet));
    draw();
    ASSERT_EQ(sink->jobs.size(), 1u);
    // A copy: the second printout grows the list.
    const RecordingSink::Job job = sink->jobs[0];
    EXPECT_EQ(job.title, state().workspace.active_tab()->name);
    EXPECT_EQ(job.document, want);
    EXPECT_TRUE(S_ISREG(job.mode));
    // The file holds the sheet's content, so its owner alone may read and write it.
    EXPECT_EQ(job.mode & 0777, 0600u);
    EXPECT_EQ(job.file.parent_path(), *datatable::private_temp_dir());
    const std::string name = job.file.filename().string();
    // rfind limited to position 0 is a test for the prefix. The X's stand for characters that
    // differ from file to file, so the name is checked by its prefix and its length.
    EXPECT_EQ(name.rfind("zorbel_print-", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("zorbel_print-XXXXXX.html").size()) << name;
    EXPECT_TRUE(state().notices.notifications.empty()) << "a taken job shows nothing";

    // A second printout gets a file of its own; the first one goes.
    win().dispatch_action(ui::Action(zorbel::PrintSheet));
    draw();
    ASSERT_EQ(sink->jobs.size(), 2u);
    EXPECT_NE(sink->jobs[1].file, job.file);
    // The first printout goes when the second is made, so the window keeps one file at a time.
    EXPECT_FALSE(std::filesystem::exists(job.file));
    EXPECT_TRUE(std::filesystem::exists(sink->jobs[1].file));
    // The path is copied out first, since the file is looked for after the window has gone.
    const std::filesystem::path last = sink->jobs[1].file;
    // The app's window list and the fixture's own handle are both let go and the queued work is
    // run; after that the printout must have been removed.
    AppWindows::of(app).clear();
    main.reset();
    dispatcher->run_until_parked();
    EXPECT_FALSE(std::filesystem::exists(last)) << "the window's end removes its printout";
}

TEST_F(PrintSheet, ARefusedJobIsAWarningCardWithTheSystemsMessage) {
    // The card's message is the fixed text and the sink's words go into its detail, unchanged.
    sink->refusal = "print: No default destination.";
    put(0, 0, "x");
    win().dispatch_action(ui::Action(zorbel::PrintSheet));
    draw();
    ASSERT_EQ(sink->jobs.size(), 1u);
    ASSERT_EQ(state().notices.notifications.size(), 1u);
    const Notification& card = state().notices.notifications[0];
    EXPECT_EQ(card.kind, NotificationKind::Warning);
    EXPECT_EQ(card.message, kPrintFailed);
    EXPECT_EQ(card.detail, std::optional<std::string>("print: No default destination."));
}

// A used range of millions of cells is refused before its document is
// built (hundreds of megabytes of it), with a card saying why; the sheet is
// left as it was and a modest sheet still prints.
TEST_F(PrintSheet, AUsedRangeOfMillionsOfCellsIsRefusedWithACard) {
    // The limit is on rows times columns of the used range, not on filled cells: two typed cells
    // are enough to pass it. Rows count from 0, so the first case is 3,000,000 by 1. The second is
    // 1001 by 2000, or 2,002,000; one row less would be exactly the 2,000,000 allowed.
    const struct {
        uint64_t row, col;
        std::string detail;
    } cases[] = {
        {2'999'999, 0, "print: the sheet uses 3000000 rows and 1 columns; at most 2000000 cells can be printed"},
        {1'000, 1'999, "print: the sheet uses 1001 rows and 2000 columns; at most 2000000 cells can be printed"},
    };
    for (const auto& k : cases) {
        put(0, 0, "x");
        put(k.row, k.col, "far");
        win().dispatch_action(ui::Action(zorbel::PrintSheet));
        draw();
        // The sink is shared by the whole test, so this also shows that no earlier round sent a
        // job.
        EXPECT_TRUE(sink->jobs.empty()) << k.detail;
        ASSERT_FALSE(state().notices.notifications.empty());
        // Cards of earlier rounds may still be in the list; the newest is at the back.
        const Notification& card = state().notices.notifications.back();
        EXPECT_EQ(card.kind, NotificationKind::Warning);
        EXPECT_EQ(card.message, kPrintFailed);
        EXPECT_EQ(card.detail, std::optional<std::string>(k.detail));
        EXPECT_EQ(sheet().read().cell_input_text(k.row, k.col), "far");
        // The next case on a sheet of its own.
        win().dispatch_action(ui::Action(zorbel::NewTab));
        draw();
    }
    put(0, 0, "x");
    win().dispatch_action(ui::Action(zorbel::PrintSheet));
    draw();
    ASSERT_EQ(sink->jobs.size(), 1u);
    EXPECT_NE(sink->jobs[0].document.find(">x</td>"), std::string::npos);
}

// The action can arrive while a paper tab is active. It then sends no job and shows no card, so it
// is not treated as a failed print.
TEST_F(PrintSheet, PrintOverATabThatIsNoSheetDoesNothing) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    win().dispatch_action(ui::Action(zorbel::PrintSheet));
    draw();
    EXPECT_TRUE(sink->jobs.empty());
    EXPECT_TRUE(state().notices.notifications.empty());
}

// A pivot's block is drawn over cells that hold nothing of their own: the
// printout shows it as the grid does, under the cells' number formats.
TEST_F(PrintSheet, ASheetHoldingAPivotPrintsItsBlock) {
    const char* cells[4][2] = {{"Region", "Amount"}, {"North", "10"}, {"South", "7"}, {"North", "5"}};
    for (uint64_t r = 0; r < 4; ++r)
        for (uint64_t c = 0; c < 2; ++c) put(r, c, cells[r][c]);
    // The dialog's range and source sheet refer to this name, so the rename has to come first.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.rename_tab(0, 0, "Data", cx); });
    draw();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.open_pivot_dialog(cx);
        // On a sheet of its own the pivot has no typed cells around it, so all the text in the
        // printout must come from its block.
        a.pivot_dialog.insert_to = modal_pivot::InsertTo::NewSheet;
        a.pivot_dialog.range_text = "Data!A1:B4";
        a.pivot_dialog.source_sheet = "Data";
        a.create_pivot_from_dialog(cx);
    });
    draw();
    const SheetHandle pivot_sheet = *state().active_sheet();
    // Makes sure that the active sheet is now the pivot's; otherwise the checks below would read
    // the source data.
    ASSERT_NE(pivot_sheet.id(), state().workspace.panes[0].tabs[0].sheet()->id());
    const std::string id = pivot_sheet.read().view.embedded_pivots.at(0).id;
    pivot_sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        datatable::PivotConfig c = t.view.embedded_pivots.at(0).config;
        c.row_fields = {"Region"};
        c.value_fields = {{"Amount", datatable::PivotAggregation::Average, "AVG of Amount"}};
        t.update_pivot(id, c);
        // The grand total's cell shows six decimals.
        t.select_cell(3, 1, false);
        t.apply_number_format(sheetcore::StyleChange::with_text(sheetcore::StyleChange::Kind::NumberFormat,
                                                                std::make_shared<const std::string>("0.000000")),
                              false);
    });
    // The new config has to be computed and drawn before the document is built, or the block would
    // not yet show its rows and averages.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) { a.on_pivot_edit(id, cx); });
    draw();

    std::string doc;
    pivot_sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { doc = sheet_print_html(t, "Pivot Table 1"); });
    std::vector<std::string> texts;
    std::vector<bool> right;
    for (const std::string& cell : body_cells(doc)) {
        const size_t open_end = cell.find('>');
        // Takes what lies between the end of the opening tag and the closing tag, whose five
        // characters are the 5.
        texts.push_back(cell.substr(open_end + 1, cell.size() - open_end - 1 - 5));
        right.push_back(cell.find("text-align:right;") != std::string::npos);
    }
    // North (10 + 5) / 2, South 7, all (10 + 7 + 5) / 3 = 7.333333...
    EXPECT_EQ(texts, (std::vector<std::string>{"Region", "AVG of Amount", "North", "7.5", "South", "7", "Grand Total",
                                               "7.333333"}))
        << doc;
    // Labels and both headings go left, the three averages right, as typed text and numbers do.
    EXPECT_EQ(right, (std::vector<bool>{false, false, false, true, false, true, false, true}));
    EXPECT_EQ(doc.find("(empty sheet)"), std::string::npos);
}

// A formula typed beside a Data View's columns becomes a column the view
// computes; the printout shows its name and its values as the grid does.
TEST_F(PrintSheet, ADataViewsDerivedColumnPrintsItsNameAndValues) {
    put(0, 0, "n");
    put(1, 0, "1");
    put(2, 0, "2");
    // Turns the tab's sheet into a Data View, which the rest of the test needs; the ASSERT below
    // stops the test if the switch did not happen.
    with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.toggle_sheet_mode(0, 0, a.workspace.panes[0].tabs[0].id, cx);
    });
    draw();
    ASSERT_TRUE(sheet().read().is_data_view());
    // Row 0 holds the view's column names (A), so the typed rows are 1 to 3.
    put(2, 1, "=A3*3+0.5");
    draw();
    // Derived columns are kept by column index, and 1 is the column the formula was typed in.
    ASSERT_EQ(sheet().read().data.derived_columns->count(1), 1u);
    // The view names the column itself, so the name is read back and expected in the printout
    // without being spelled out here.
    const std::string name = sheet().read().data.derived_columns->at(1).name;
    std::vector<std::string> texts;
    for (const std::string& cell : body_cells(html())) {
        const size_t open_end = cell.find('>');
        texts.push_back(cell.substr(open_end + 1, cell.size() - open_end - 1 - 5));
    }
    // "n" * 3 + 0.5 is no number; 1 * 3 + 0.5 = 3.5; 2 * 3 + 0.5 = 6.5.
    EXPECT_EQ(texts, (std::vector<std::string>{"A", name, "n", "", "1", "3.5", "2", "6.5"}));
}

}  // namespace
}  // namespace vantorix
