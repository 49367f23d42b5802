// A worksheet's rows read in pieces side by side, whole or while the part
// still arrives, must give what one pass over the part gives: the same
// cells in the same order, the same shared formula texts, the same error at
// the same place, the same stop.
#include "platform/xlsx/workbook_reader.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace xlsx {
namespace {

// Everything a visit sees of a cell, one line a cell.
std::string describe(const ReadCell& c) {
    // The kind's prefix keeps values apart that would otherwise print alike: a number 1 gives
    // "n:1", a text 1 gives "s:1" and a true boolean gives "b:1".
    std::string value;
    switch (c.value.kind) {
        case ReadValue::Kind::Empty: value = "empty"; break;
        case ReadValue::Kind::Number: value = fmt::format("n:{}", c.value.number); break;
        case ReadValue::Kind::Text: value = "s:" + c.value.text; break;
        case ReadValue::Kind::Bool: value = c.value.boolean ? "b:1" : "b:0"; break;
        case ReadValue::Kind::Error: value = "e:" + c.value.text; break;
    }
    // shared_from is the row and column of the cell whose shared text this one follows, and is
    // empty for a cell with its own text. Printing it tells a follower from a definer even when
    // both carry the same formula.
    std::string from = c.shared_from ? fmt::format(" from {},{}", c.shared_from->first, c.shared_from->second) : "";
    // Rows and columns count from zero, so a plain A1 holding 1 reads "0,0 n:1 s0 f:".
    return fmt::format("{},{} {} s{} f:{}{}", c.row, c.col, value, c.style, c.formula, from);
}

// The cells are kept even when the read ends with an error, so comparing two traces also checks
// what was visited before the failure.
struct Trace {
    std::vector<std::string> cells;
    std::string ended;  // "true", "false" or the error
};

// Valid shared string indexes are 0 to 2, and 2 is the empty text. The case with a bad index uses
// 3, the first one past the end, so adding a string here would turn that case into a good read.
const std::vector<std::string> kStrings = {"alpha", "beta", ""};

// Reads a part that is complete in memory. The two numbers choose the way: kOnePass as
// piecewise_from gives a single pass, and 0 lets the part be cut into pieces of about piece_bytes.
Trace read(const std::string& xml, std::size_t piecewise_from, std::size_t piece_bytes, ReadLimits limits = {},
           std::size_t stop_after = std::numeric_limits<std::size_t>::max()) {
    Trace trace;
    SheetPart part{xml, "S", &kStrings, &limits, piecewise_from, piece_bytes};
    auto result = read_sheet_cells(part, [&](ReadCell& cell) {
        trace.cells.push_back(describe(cell));
        // The cell that brings the count to stop_after is already in the trace when the visitor
        // refuses more, so a stop_after of 17 leaves 17 cells, not 16.
        return trace.cells.size() < stop_after;
    });
    // There are three ways to end: "true" for a read that ran to its end, "false" for one the
    // visitor stopped, and otherwise the error's message.
    trace.ended = result ? (*result ? "true" : "false") : result.message();
    return trace;
}

// A part that arrives `step` bytes at a time, each time a reader waits for
// more, on the reader's own thread: every reading of it is the same. With
// `fail_at`, the arriving stops there with an error.
class Trickle final : public ArrivingBytes {
public:
    // Keeps a reference to the text, so the string must outlive this object. The room gets its
    // full size at once and is not resized later, which keeps the view handed out by room() valid
    // while bytes are copied in.
    Trickle(const std::string& xml, std::size_t step, std::size_t fail_at = std::numeric_limits<std::size_t>::max())
        : xml_(xml), room_(xml.size(), '\0'), step_(step), fail_at_(fail_at) {}

    // The view spans the whole part from the start. Only its first arrived_ bytes hold the part's
    // text; the rest are still zero bytes.
    std::string_view room() const override { return room_; }
    // Nothing here sleeps: the calling thread itself copies the next steps until more than n bytes
    // are present or no more will come. With a step of 29 and n of 30, the count goes 29, 58 and
    // the call returns 58.
    Arrived wait_past(std::size_t n) const override {
        // The lock covers both the copying and the count, so calls from several threads can't copy
        // the same step twice or see a count ahead of its bytes.
        std::lock_guard lock(mutex_);
        while (arrived_ <= n && !done()) {
            // The last step is cut short at the part's end or at the failing point, whichever is
            // nearer. With a step of 23 and fail_at 300, the count goes from 299 to exactly 300.
            const std::size_t to = std::min({arrived_ + step_, xml_.size(), fail_at_});
            std::copy(xml_.data() + arrived_, xml_.data() + to, room_.data() + arrived_);
            arrived_ = to;
        }
        return {arrived_, done()};
    }
    platform::Result<void> wait_done() const override {
        // The count can't pass the part's full size, so this call goes on until done() holds.
        // After that no call changes arrived_, which is why the next line can read it without the
        // lock.
        wait_past(xml_.size());
        // Fewer bytes than the part has means the arriving stopped at fail_at_. A fail_at at or
        // past the part's size therefore gives no error.
        if (arrived_ < xml_.size()) return platform::Err("broken");
        return platform::Ok();
    }

private:
    // True both when everything has arrived and when the failing point is reached; wait_done tells
    // the two apart. It reads arrived_, so wait_past calls it with the mutex held.
    bool done() const { return arrived_ == xml_.size() || arrived_ >= fail_at_; }
    const std::string& xml_;
    // The room, the count and the mutex are mutable because the overridden waiting methods are
    // const, yet they are what moves the bytes along.
    mutable std::string room_;
    std::size_t step_;
    std::size_t fail_at_;
    mutable std::size_t arrived_ = 0;
    mutable std::mutex mutex_;
};

// As read, the part arriving through `bytes`, its head read in the first
// `head` bytes.
Trace read_arriving(const ArrivingBytes& bytes, std::size_t piece_bytes, std::size_t head, ReadLimits limits = {},
                    std::size_t stop_after = std::numeric_limits<std::size_t>::max()) {
    Trace trace;
    // The part's text is the full-size room, most of it not filled yet, and piecewise_from is 0 so
    // that its size doesn't hold it to one pass.
    SheetPart part{bytes.room(), "S", &kStrings, &limits, 0, piece_bytes};
    part.arriving = &bytes;
    part.arrived_head_bytes = head;
    auto result = read_sheet_cells(part, [&](ReadCell& cell) {
        trace.cells.push_back(describe(cell));
        return trace.cells.size() < stop_after;
    });
    trace.ended = result ? (*result ? "true" : "false") : result.message();
    return trace;
}

// The prefix goes on the wrapping elements only, while the rows are inserted as given. With "x:"
// the part has x:sheetData around rows without a prefix. Elements stand before and after the rows'
// element, so a reader has to find where the rows begin and end.
std::string sheet(std::string_view rows, std::string_view prefix = "") {
    return fmt::format("<?xml version=\"1.0\"?><{0}worksheet xmlns:x=\"x\"><{0}sheetViews/><{0}sheetData>{1}"
                       "</{0}sheetData><{0}pageMargins/></{0}worksheet>",
                       prefix, rows);
}

// Both ends are included, and each row has one cell in column A whose value is the row's number. A
// row takes 39 bytes with a one-digit number and 42 with two digits, so a piece size of 37 is less
// than one row and 120 is about three.
std::string rows_of_numbers(int from, int to) {
    std::string rows;
    for (int r = from; r <= to; ++r) rows += fmt::format("<row r=\"{0}\"><c r=\"A{0}\"><v>{0}</v></c></row>", r);
    return rows;
}

struct Case {
    const char* what;
    std::string xml;
};

// Order and names matter here: OnePassReadsSharedFormulasAndStopsAsBefore takes the shared formula
// case by its position, 3, and the bad number case by its name. Add new cases after those, or
// change that test as well.
std::vector<Case> cases() {
    // Forty plain rows, put around or after the odd ones so that there is enough text to cut into
    // several pieces. They start at row 1 again, so in many cases the row numbers also go
    // backwards, and the cells must still come in document order.
    const std::string many = rows_of_numbers(1, 40);
    return {
        {"numbers, texts, booleans, errors and inline strings",
         sheet("<row r=\"1\"><c r=\"A1\" s=\"3\"><v>1.5</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
               "<c r=\"C1\" t=\"b\"><v>1</v></c><c r=\"D1\" t=\"e\"><v>#N/A</v></c></row>"
               "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>in</t><rPh><t>ph</t></rPh><t>line</t></is></c>"
               "<c r=\"B2\" t=\"str\"><f>\"a\"&amp;\"b\"</f><v>ab_x0041_</v></c>"
               "<c r=\"C2\" t=\"s\"><v>2</v></c></row>" +
               many)},
        {"cells and rows without their numbers",
         sheet("<row r=\"3\"><c><v>1</v></c><c><v>2</v></c></row><row><c><v>3</v></c></row><row><c r=\"E5\"><v>4</v>"
               "</c><c><v>5</v></c></row><row r=\"9\"/><row><c><v>6</v></c></row>" +
               many)},
        {"a sheet whose first row has no number", sheet("<row><c><v>1</v></c></row><row><c><v>2</v></c></row>" + many)},
        {"shared formulas across rows, defined again, and a follower before its text",
         sheet("<row r=\"1\"><c r=\"C1\"><f t=\"shared\" si=\"0\"/><v>7</v></c>"
               "<c r=\"D1\"><f t=\"shared\" si=\"5\"/></c>"
               "</row><row r=\"2\"><c r=\"C2\"><f t=\"shared\" ref=\"C2:C9\" si=\"0\">A2*2</f><v>4</v></c></row>" +
               rows_of_numbers(3, 12) +
               "<row r=\"13\"><c r=\"C13\"><f t=\"shared\" si=\"0\"/><v>1</v></c></row>"
               "<row r=\"14\"><c r=\"C14\"><f t=\"shared\" si=\"0\">B14+1</f></c>"
               "<c r=\"D14\"><f t=\"shared\" si=\"0\"/>"
               "</c></row>" +
               rows_of_numbers(15, 30) + "<row r=\"31\"><c r=\"C31\"><f t=\"shared\" si=\"0\"/></c></row>")},
        {"a cell with two formulas",
         sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"1\">B1</f></c></row>" + rows_of_numbers(2, 9) +
               "<row r=\"10\"><c r=\"A10\"><f t=\"shared\" si=\"1\"/><f>+1</f></c><f/></row>" +
               rows_of_numbers(11, 20) +
               "<row r=\"21\"><c r=\"A21\"><f t=\"shared\" si=\"1\"/></c></row>")},
        {"a shared formula closed outside a cell",
         sheet("<row r=\"1\"><c r=\"A1\"><f t=\"shared\" si=\"1\">B1</f></c></row>" + rows_of_numbers(2, 20) +
               "<row r=\"21\"><c r=\"A21\"><f t=\"shared\" si=\"1\"/></c><f/></row>" + rows_of_numbers(22, 30) +
               "<row r=\"31\"><c r=\"A31\"><f t=\"shared\" si=\"1\"/></c></row>")},
        {"a cell before the rows' element",
         "<worksheet><sheetViews><c r=\"B3\"><v>5</v></c></sheetViews><sheetData>" + many + "</sheetData></worksheet>"},
        {"a row before the rows' element, then a cell outside a row",
         "<worksheet><sheetViews><row r=\"5\"/></sheetViews><sheetData><c><v>1</v></c>" + many +
             "</sheetData></worksheet>"},
        {"comments, CDATA and instructions that hold row tags",
         sheet(rows_of_numbers(1, 5) + "<!-- <row r=\"99\"><c><v>9</v></c></row> -->" + rows_of_numbers(6, 10) +
               "<row r=\"11\"><c r=\"A11\" t=\"str\"><v><![CDATA[<row r=\"7\">]]></v></c></row><?pi <row ?>" +
               rows_of_numbers(12, 20))},
        {"elements under a namespace prefix", sheet(many, "x:")},
        {"rows out of order and a cell before any row",
         sheet("<c r=\"B2\"><v>0</v></c>" + rows_of_numbers(20, 25) + rows_of_numbers(1, 5))},
        {"a cell after the rows' element",
         "<worksheet><sheetData>" + many + "</sheetData><c r=\"A99\"><v>99</v></c></worksheet>"},
        {"rows after the rows' element",
         "<worksheet><sheetData>" + many + "</sheetData><extLst>" + rows_of_numbers(41, 60) + "</extLst></worksheet>"},
        {"an empty rows' element", "<worksheet><sheetData/><sheetData>" + many + "</sheetData></worksheet>"},
        {"a bad number far in",
         sheet(rows_of_numbers(1, 20) + "<row r=\"21\"><c r=\"A21\"><v>x1</v></c></row>" + many)},
        {"a bad shared string index", sheet(many + "<row r=\"41\"><c r=\"A41\" t=\"s\"><v>3</v></c></row>")},
        {"a malformed tag far in",
         sheet(rows_of_numbers(1, 20) + "<row r=\"21\"><c r=\"A21\" <v>1</v></c></row>" + many)},
        {"a row element left open", "<worksheet><sheetData>" + many + "<row r=\"50\"><c><v>1</v></c></sheetData>"},
        {"an unclosed comment", sheet(rows_of_numbers(1, 10) + "<!-- <row r=\"3\">" + many)},
        {"a row number past the grid", sheet(rows_of_numbers(1, 10) + "<row r=\"1048577\"/>" + many)},
    };
}

// Pieces from one row each to several, and a part read in one pass.
constexpr std::size_t kPieceSizes[] = {1, 37, 120, 400, 5000};
// Used as piecewise_from: no part is this long, so none is cut into pieces.
constexpr std::size_t kOnePass = std::numeric_limits<std::size_t>::max();

TEST(SheetCells, PiecesReadSideBySideGiveWhatOnePassGives) {
    for (const Case& c : cases()) {
        // One pass is the yardstick for the cases, including those that fail. Its own rules for
        // shared formulas are pinned with written-out values in a test further down.
        const Trace whole = read(c.xml, kOnePass, 0);
        for (std::size_t size : kPieceSizes) {
            const Trace pieces = read(c.xml, 0, size);
            EXPECT_EQ(pieces.cells, whole.cells) << c.what << ", pieces of " << size << " bytes";
            EXPECT_EQ(pieces.ended, whole.ended) << c.what << ", pieces of " << size << " bytes";
        }
    }
}

// The same while the part is still arriving: its head read in what has
// arrived or, cut short there, in the whole part; its pieces cut in what has
// arrived until the rows' end tag (or one in a comment) is among it.
TEST(SheetCells, PiecesReadAsThePartArrivesGiveWhatOnePassGives) {
    for (const Case& c : cases()) {
        const Trace whole = read(c.xml, kOnePass, 0);
        // Each case is read with every mix of piece size, step and head. In the parts made by
        // sheet() without a prefix, a head of 20 bytes ends inside the XML declaration, 100
        // reaches past the sheetData start tag at bytes 57 to 67, and 65536 is longer than the
        // whole part.
        for (std::size_t size : {std::size_t{1}, std::size_t{120}, std::size_t{5000}})
            for (std::size_t step : {std::size_t{1}, std::size_t{29}, std::size_t{700}})
                for (std::size_t head : {std::size_t{20}, std::size_t{100}, std::size_t{1} << 16}) {
                    // Each reading needs a fresh Trickle, because the arrived count only grows: a
                    // used one would present the whole part at once and test nothing about
                    // arriving.
                    const Trickle bytes(c.xml, step);
                    const Trace arriving = read_arriving(bytes, size, head);
                    const std::string how = fmt::format("{}, pieces of {}, {} bytes at a time, head in {}", c.what,
                                                        size, step, head);
                    EXPECT_EQ(arriving.cells, whole.cells) << how;
                    EXPECT_EQ(arriving.ended, whole.ended) << how;
                }
    }
}

// A part whose arriving fails: the read ends with its error, having visited
// no more than the cells before it, in their order; the limits and the
// visitor stop it as they stop one pass.
TEST(SheetCells, APartWhoseArrivingFailsEndsWithItsError) {
    const std::string xml = sheet(rows_of_numbers(1, 60));
    const Trace whole = read(xml, kOnePass, 0);
    // The four points fall inside the XML declaration, within the sixth row, halfway, and inside
    // the closing worksheet tag. At the last one every row has arrived, and the read must still
    // report the failure.
    for (std::size_t fail_at : {std::size_t{10}, std::size_t{300}, xml.size() / 2, xml.size() - 3}) {
        const Trickle bytes(xml, 23, fail_at);
        const Trace broken = read_arriving(bytes, 100, 64);
        EXPECT_EQ(broken.ended, "read_sheet: broken") << fail_at;
        // Must hold before the comparison below, which would otherwise run past the end of the
        // whole read's cells. How many cells were visited before the failure is left open; none is
        // allowed too.
        ASSERT_LE(broken.cells.size(), whole.cells.size());
        EXPECT_TRUE(std::equal(broken.cells.begin(), broken.cells.end(), whole.cells.begin())) << fail_at;
    }
    ReadLimits few;
    // The sheet has 60 cells, so the limit is met partway: 33 are visited and the next one ends
    // the read.
    few.max_cells = 33;
    const Trickle limited(xml, 23);
    const Trace stopped = read_arriving(limited, 100, 64, few);
    EXPECT_EQ(stopped.cells.size(), 33u);
    EXPECT_EQ(stopped.ended, "read_sheet: 'S': too many cells");
    const Trickle visited(xml, 23);
    EXPECT_EQ(read_arriving(visited, 100, 64, {}, 17).cells, read(xml, kOnePass, 0, {}, 17).cells);
}

TEST(SheetCells, OnePassReadsSharedFormulasAndStopsAsBefore) {
    // What one pass gives for the shared formulas, so that agreeing with it
    // means agreeing with the reader's rules.
    const std::vector<Case> all = cases();
    // Position 3 in cases() is the one with shared formulas. Its D1 has neither a value nor a
    // known formula text and yields no cell, so the second cell visited is C2.
    const Trace shared = read(all[3].xml, kOnePass, 0);
    const std::vector<std::string> expected_start = {
        "0,2 n:7 s0 f:",  // a follower before any text keeps its value only
        "1,2 n:4 s0 f:A2*2",
    };
    ASSERT_GE(shared.cells.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(shared.cells.begin(), shared.cells.begin() + 2), expected_start);
    // Index 12 is C13: C1 and C2 come first, then ten cells from rows 3 to 12. A follower carries
    // the text exactly as C2 wrote it, not moved to its own row, together with C2's position.
    EXPECT_EQ(shared.cells[12], "12,2 n:1 s0 f:A2*2 from 1,2");
    // C14 defines index 0 again, so D14 and the far C31 follow row 13, column 2 from here on, and
    // no longer C2.
    EXPECT_EQ(shared.cells[13], "13,2 empty s0 f:B14+1");
    EXPECT_EQ(shared.cells[14], "13,3 empty s0 f:B14+1 from 13,2");
    EXPECT_EQ(shared.cells.back(), "30,2 empty s0 f:B14+1 from 13,2");
    EXPECT_EQ(shared.ended, "true");
    const auto bad = std::find_if(all.begin(), all.end(),
                                  [](const Case& c) { return std::string(c.what) == "a bad number far in"; });
    ASSERT_NE(bad, all.end());
    EXPECT_EQ(read(bad->xml, kOnePass, 0).ended, "read_sheet: 'S': bad number 'x1'");
}

TEST(SheetCells, PiecesStopWhereTheLimitsAndTheVisitorStopOnePass) {
    const std::string xml = sheet(rows_of_numbers(1, 60));
    ReadLimits few;
    few.max_cells = 33;
    for (std::size_t size : kPieceSizes) {
        const Trace limited = read(xml, 0, size, few);
        EXPECT_EQ(limited.cells.size(), 33u);
        EXPECT_EQ(limited.ended, "read_sheet: 'S': too many cells");
        ReadLimits budgeted;
        // The first number bounds bytes and is left without effect; the second allows 45 cells. A
        // new budget is made for each piece size so that no reading starts with what an earlier
        // one has used.
        budgeted.budget = std::make_shared<ReadBudget>(std::numeric_limits<std::uint64_t>::max(), 45);
        const Trace charged = read(xml, 0, size, budgeted);
        EXPECT_EQ(charged.cells.size(), 45u);
        EXPECT_EQ(charged.ended, "read_sheet: 'S': cells pass what the read may unpack");
        const Trace stopped = read(xml, 0, size, {}, 17);
        EXPECT_EQ(stopped.cells, read(xml, kOnePass, 0, {}, 17).cells);
        EXPECT_EQ(stopped.ended, "false");
    }
}

// The first row's formula range in large_workbook spells this number out again, so change both
// together.
constexpr int kRows = 120'000;

// A workbook whose sheet is large enough to be read as it inflates, in
// pieces: every row's number, and a shared formula whose text is in the
// first row.
std::string large_workbook() {
    std::string rows = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B120000\" si=\"0\">"
                       "A1*2</f><v>2</v></c></row>";
    // These rows only refer to the formula by its index. A piece that starts far down the sheet
    // must still end up with the text from row 1.
    for (int r = 2; r <= kRows; ++r)
        rows += fmt::format("<row r=\"{0}\"><c r=\"A{0}\"><v>{0}</v></c>"
                            "<c r=\"B{0}\"><f t=\"shared\" si=\"0\"/><v>{1}</v>"
                            "</c></row>",
                            r, 2 * r);
    const std::string xml = sheet(rows);
    // Holds the sheet above the size from which it is read in pieces. If that threshold grew past
    // it, the tests below could pass without reaching the code they are for.
    EXPECT_GT(xml.size(), kPiecewiseSheetBytes);
    ZipWriter writer;
    const std::string workbook =
        "<workbook xmlns:r=\"r\"><sheets><sheet name=\"One\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const std::string rels =
        "<Relationships><Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
        "relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>";
    EXPECT_TRUE(writer.add("xl/workbook.xml", workbook, ZipMethod::Deflate, DosTime{}));
    EXPECT_TRUE(writer.add("xl/_rels/workbook.xml.rels", rels, ZipMethod::Deflate, DosTime{}));
    EXPECT_TRUE(writer.add("xl/worksheets/sheet1.xml", xml, ZipMethod::Deflate, DosTime{}));
    auto bytes = writer.finish();
    // An EXPECT is used because an ASSERT can't stand in a function that returns a value. After a
    // failure the caller gets an empty string.
    EXPECT_TRUE(bytes);
    return bytes ? *bytes : std::string();
}

TEST(SheetCells, ALargeWorkbookSheetReadsEveryRowAndItsSharedFormula) {
    const std::string bytes = large_workbook();
    auto book = WorkbookReader::open(bytes);
    ASSERT_TRUE(book) << book.message();
    auto cells = (*book)->read_cells(0);
    ASSERT_TRUE(cells) << cells.message();
    ASSERT_EQ(cells->size(), 2u * kRows);
    // Rows that differ are counted and checked once, so a broken read gives one failure and not up
    // to 120,000.
    std::size_t wrong = 0;
    for (int r = 0; r < kRows; ++r) {
        const ReadCell& a = (*cells)[2 * static_cast<std::size_t>(r)];
        const ReadCell& b = (*cells)[2 * static_cast<std::size_t>(r) + 1];
        // Row r holds r + 1 in column A and twice that in column B: for r = 1 these are 2 and 4.
        // The last condition wants no source cell in the first row, which defines the formula, and
        // one in every other row.
        const bool right = a.row == static_cast<std::uint32_t>(r) && a.col == 0 && a.value.number == r + 1 &&
                           b.row == static_cast<std::uint32_t>(r) && b.col == 1 && b.value.number == 2.0 * (r + 1) &&
                           b.formula == "A1*2" && (r == 0) == !b.shared_from.has_value();
        wrong += right ? 0 : 1;
    }
    EXPECT_EQ(wrong, 0u);
    // A visitor that stops early ends the read while the part may still be
    // inflating.
    std::size_t seen = 0;
    // The visitor accepts nine cells and refuses at the tenth, so ten are seen and the result is
    // false, not an error.
    auto stopped = (*book)->for_each_cell(0, [&](ReadCell&) { return ++seen < 10; });
    ASSERT_TRUE(stopped) << stopped.message();
    EXPECT_FALSE(*stopped);
    EXPECT_EQ(seen, 10u);
}

// The large sheet with its compressed bytes damaged in the middle, or over
// the read's byte budget: the read fails with the reason, whatever it
// visited before.
TEST(SheetCells, ALargeSheetDamagedOrOverItsBudgetFailsItsRead) {
    const std::string bytes = large_workbook();
    std::string damaged = bytes;
    // Flips 64 bytes in the middle of the package, where the large sheet's compressed data lies.
    // The directory at the end of a zip stays whole, so opening still works and the failure shows
    // up only when the sheet is read.
    for (std::size_t i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i)
        damaged[i] = static_cast<char>(~damaged[i]);
    auto book = WorkbookReader::open(damaged);
    ASSERT_TRUE(book) << book.message();
    auto cells = (*book)->read_cells(0);
    ASSERT_FALSE(cells);
    // Only the start of the message is fixed, since damaged data can be noticed at different
    // stages of the read.
    EXPECT_TRUE(cells.message().starts_with("read_sheet: ")) << cells.message();

    ReadLimits small;
    // Allows 3 MiB of unpacked bytes and any number of cells. The small workbook parts fit, so
    // opening succeeds, but the sheet unpacks to more than 10 million bytes.
    small.budget = std::make_shared<ReadBudget>(std::uint64_t{3} << 20, std::numeric_limits<std::uint64_t>::max());
    auto budgeted = WorkbookReader::open(bytes, small);
    ASSERT_TRUE(budgeted) << budgeted.message();
    auto over = (*budgeted)->read_cells(0);
    ASSERT_FALSE(over);
    EXPECT_NE(over.message().find("expands past what the read may unpack"), std::string::npos) << over.message();
}

}  // namespace
}  // namespace xlsx
