// The hyperlink map: removal and clearing as single undo steps, loading from
// records, and following targets inside the sheet, to the window and to the
// desktop.
#include "datatable/data_table.h"
#include "datatable/model/hyperlinks.h"
#include "datatable/tests/sheet_fixture.h"
#include "datatable/tests/typed_sheet.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace datatable {
namespace {

using testing::at;
using testing::names;

// Shared by the test and its host: the DataTable takes the host as a unique_ptr, so the test keeps
// its own reference to this log to read the requests afterwards.
struct Requests {
    std::vector<SheetRequest> seen;
};

// Records what the table asks of its host and drops the rest: a job passed to spawn_background is
// discarded without running, so a test with this host cannot wait for background results.
class RecordingHost : public SheetHost {
public:
    explicit RecordingHost(std::shared_ptr<Requests> r) : r_(std::move(r)) {}
    void notify() override {}
    void spawn_background(std::function<UiStep()>) override {}
    void request(SheetRequest request) override { r_->seen.push_back(std::move(request)); }

private:
    std::shared_ptr<Requests> r_;
};

struct FakeOpener : LinkOpener {
    std::vector<std::string> opened, confirmed;
    void open(const std::string& url) override { opened.push_back(url); }
    void confirm_open(const std::string& target) override { confirmed.push_back(target); }
};

std::vector<HyperlinkRecord> records(std::initializer_list<const char*> cells) {
    std::vector<HyperlinkRecord> out;
    for (const char* c : cells) out.push_back({at(c).row, at(c).col, std::string("https://x/") + c, "tip"});
    return out;
}

std::vector<Cell> linked(const DataTable& sheet) {
    std::vector<Cell> out;
    for (const auto& [cell, link] : *sheet.links.hyperlinks) out.push_back(cell);
    return out;
}

TEST(Hyperlinks, RemovingIsOneUndoStepAndAMissingLinkNone) {
    DataTable sheet = testing::make_sheet();
    // A load is no edit: it must leave the undo stack empty and the modified flag clear. The
    // checks after each removal rest on that starting point.
    sheet.load_hyperlinks(records({"A1", "B2"}));
    EXPECT_TRUE(sheet.history.undo_stack.empty());
    EXPECT_FALSE(sheet.edit.modified);

    // F6 holds no link. Removing nothing must not record a step, or an undo would appear to do
    // nothing, and must not mark the sheet as modified.
    sheet.remove_hyperlink(5, 5);
    EXPECT_TRUE(sheet.history.undo_stack.empty());
    EXPECT_FALSE(sheet.edit.modified);

    // This copies the shared pointer, not the map. The later comparisons of links_before and
    // links_after are therefore by instance, and the size check of 2 on the old map would see 1
    // had the removal erased A1 in place.
    const auto before = sheet.links.hyperlinks;
    // Seeds the redo stack so that its being empty afterwards proves a new step drops what could
    // be redone.
    sheet.history.redo_stack.push_back(HistoryEntry{});
    sheet.remove_hyperlink(0, 0);
    EXPECT_EQ(names(linked(sheet)), (std::vector<std::string>{"B2"}));
    ASSERT_EQ(sheet.history.undo_stack.size(), 1u);
    const HistoryEntry& step = sheet.history.undo_stack.back();
    EXPECT_EQ(step.kind, HistoryKind::CellLinks);
    EXPECT_EQ(step.links_before, before);
    EXPECT_EQ(step.links_after, sheet.links.hyperlinks);
    EXPECT_EQ(step.links_before->at(at("A1")), (Hyperlink{"https://x/A1", "tip"}));  // undo restores the tooltip
    EXPECT_EQ(before->size(), 2u);  // the old map is not changed in place
    EXPECT_TRUE(sheet.history.redo_stack.empty());
    EXPECT_TRUE(sheet.edit.modified);
}

TEST(Hyperlinks, ClearingRangesIsOneStep) {
    DataTable sheet = testing::make_sheet();
    sheet.load_hyperlinks(records({"A1", "B2", "C3", "D4"}));
    // Corners are inclusive: the first range is A1:B2 and takes the links at both corners, the
    // second is D4 alone. C3 lies at row 2, column 2, outside both, and stays.
    const std::vector<formula::CellRange> ranges = {{0, 0, 1, 1}, {3, 3, 3, 3}};
    sheet.clear_hyperlinks_in_ranges(ranges);
    EXPECT_EQ(names(linked(sheet)), (std::vector<std::string>{"C3"}));
    EXPECT_EQ(sheet.history.undo_stack.size(), 1u);
    EXPECT_EQ(sheet.history.undo_stack.back().links_before->size(), 4u);

    const std::vector<formula::CellRange> empty_area = {{10, 10, 20, 20}};
    sheet.clear_hyperlinks_in_ranges(empty_area);
    EXPECT_EQ(sheet.history.undo_stack.size(), 1u);
}

TEST(Hyperlinks, LoadingKeepsTheLaterRecordOfACell) {
    DataTable sheet = testing::make_sheet();
    // The Z9 link must be gone after the second load: a load replaces the map rather than adding
    // to it, which is why one entry is left and not two.
    sheet.load_hyperlinks(records({"Z9"}));
    const std::vector<HyperlinkRecord> two = {{0, 0, "t1", std::nullopt}, {0, 0, "t2", "second"}};
    sheet.load_hyperlinks(two);
    ASSERT_EQ(sheet.links.hyperlinks->size(), 1u);
    EXPECT_EQ(sheet.links.hyperlinks->at(at("A1")), (Hyperlink{"t2", "second"}));
}

// A link names a cell of the sheet, as a formula does: rows and columns
// hidden before it leave it where it is, a hidden one lands on the next one
// shown, and a merged cell on its block's anchor. Ctrl+click follows it.
TEST(Hyperlinks, ALinkLandsOnItsCellPastHiddenRowsAndColumns) {
    testing::TypedSheet s;
    DataTable& sheet = s.table;
    s.type("F12", "last");
    // With no selection anchor the cursor's cell alone is the selection, so each hide call takes
    // one line: row index 2 for A3, then column index 1 for B1.
    sheet.view.selection_anchor.reset();
    sheet.view.cursor = at("A3");
    sheet.hide_selected_rows();
    sheet.view.cursor = at("B1");
    sheet.hide_selected_cols();
    ASSERT_EQ(sheet.view.hidden_rows, (std::unordered_set<uint64_t>{2}));
    ASSERT_EQ(sheet.view.hidden_cols, (std::unordered_set<uint64_t>{1}));
    EXPECT_TRUE(sheet.load_merges(std::vector<sheetcore::MergeRecord>{{7, 3, 2, 2}}).empty());  // D8:E9

    // cell is the position in the sheet, while view_row and view_col count shown rows and columns
    // from zero. F12 is row 11, column 5; with one hidden row and one hidden column before it the
    // view has it at 10, 4. E9 goes to its anchor D8, row 7 and column 3, shown at 6, 2.
    const struct {
        const char* target;
        const char* cell;
        uint64_t view_row, view_col;
    } cases[] = {
        {"#C5", "C5", 3, 1},     // one row and one column hidden before it
        {"#F12", "F12", 10, 4},  //
        {"#A3", "A4", 2, 0},     // a hidden row: the next one shown
        {"#B2", "C2", 1, 1},     // a hidden column: the next one shown
        {"#d4:e9", "D4", 2, 2},  // a range: its first cell
        {"#E9", "D8", 6, 2},     // inside a merged block: its anchor
        {"#A1", "A1", 0, 0},
    };
    for (const auto& c : cases) {
        sheet.load_hyperlinks(std::vector<HyperlinkRecord>{{11, 0, c.target, std::nullopt}});
        // F1 is no expected landing place and the flag is cleared, so each pass must move the
        // cursor and ask for the scroll itself.
        sheet.view.cursor = at("F1");
        sheet.view.scroll_to_cursor_pending = false;
        sheet.click_cell(11, 0, false, true, 1);
        EXPECT_EQ(sheet.view.cursor, at(c.cell)) << c.target;
        EXPECT_EQ(sheet.view.cursor_view_row, c.view_row) << c.target;
        EXPECT_EQ(sheet.view.cursor_view_col, c.view_col) << c.target;
        EXPECT_TRUE(sheet.view.scroll_to_cursor_pending) << c.target;
    }
}

TEST(Hyperlinks, FollowingATarget) {
    struct Case {
        const char* target;
        LinkDecision decision;
    } cases[] = {
        {"", {LinkAction::Nothing, ""}},
        {"#B7", {LinkAction::GoToCell, "B7"}},
        {"#Sheet2!B7", {LinkAction::GoToSheet, "Sheet2!B7"}},
        {"https://example.org/a?b", {LinkAction::Open, "https://example.org/a?b"}},
        {"HTTP://EXAMPLE.ORG", {LinkAction::Open, "HTTP://EXAMPLE.ORG"}},
        {"mailto:", {LinkAction::Open, "mailto:"}},
        {"file:///etc/passwd", {LinkAction::Confirm, "file:///etc/passwd"}},
        {"/home/me/report.pdf", {LinkAction::Confirm, "/home/me/report.pdf"}},
        {"javascript:alert(1)", {LinkAction::Confirm, "javascript:alert(1)"}},
        {"https", {LinkAction::Confirm, "https"}},
    };
    for (const Case& c : cases) EXPECT_EQ(decide_link(c.target), c.decision) << c.target;

    auto requests = std::make_shared<Requests>();
    DataTable sheet(std::make_unique<RecordingHost>(requests));
    auto opener = std::make_shared<FakeOpener>();
    sheet.links.opener = opener;
    for (const char* target : {"", "https://example.org", "mailto:", "file:///etc/passwd", "#Sheet2!B7"}) {
        sheet.follow_hyperlink(target);
    }
    EXPECT_EQ(opener->opened, (std::vector<std::string>{"https://example.org", "mailto:"}));
    EXPECT_EQ(opener->confirmed, (std::vector<std::string>{"file:///etc/passwd"}));
    ASSERT_EQ(requests->seen.size(), 1u);
    EXPECT_EQ(std::get<sheet_request::GoTo>(requests->seen[0]).reference, "Sheet2!B7");

    // The order matters: "#nowhere" names no cell and must leave the cursor where the previous
    // target, "#B2:C9", put it. A range goes to its first cell, and "#b2" shows that lower case is
    // read too.
    for (const auto& [target, cell] : {std::pair{"#B7", "B7"}, {"#b2", "B2"}, {"#B2:C9", "B2"}, {"#nowhere", "B2"}}) {
        sheet.follow_hyperlink(target);
        EXPECT_EQ(sheet.view.cursor, at(cell)) << target;
    }
}

// The desktop side: web and mail links go straight to ui::open_url; any
// other target waits for the prompt's "Open".
struct FakeDesktop : ui::Desktop {
    std::vector<std::string> launched;
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    // Reports success for each URL, so a message in a test's reports comes from a refusal before
    // the launch, not from a launch that failed.
    platform::Result<void> launch_url(const std::string& url) override {
        launched.push_back(url);
        return platform::Ok();
    }
    void file_dialog(bool, const ui::FileDialogOptions&, FilesFn) override {}
};

TEST(Hyperlinks, DesktopOpenerAsksBeforeAnyOtherTarget) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    auto desktop = std::make_shared<FakeDesktop>();
    // The callbacks below capture these lists by reference, so they are declared before the opener
    // and outlive it.
    std::vector<ui::PromptRequest> asked;
    std::vector<ui::OneshotSender<size_t>> answers;
    std::vector<std::string> reports;
    auto opener = desktop_link_opener(DesktopLinkServices{
        desktop, &app.foreground(),
        [&](ui::PromptRequest r) {
            // Keeps the request and the sending half, and gives the opener the receiving half. The
            // prompt stays open until the test sends a button index.
            asked.push_back(std::move(r));
            auto [tx, rx] = ui::oneshot<size_t>();
            answers.push_back(std::move(tx));
            return std::move(rx);
        },
        [&](const std::string& m) { reports.push_back(m); }});

    opener->open("https://example.org");
    opener->open("not a url");
    EXPECT_EQ(desktop->launched, (std::vector<std::string>{"https://example.org"}));
    EXPECT_EQ(reports, (std::vector<std::string>{"open_url: not a URL: \"not a url\""}));

    opener->confirm_open("file:///etc/passwd");
    opener->confirm_open("/tmp/x.sh");
    dispatcher->run_until_parked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Open", "Cancel"}));
    EXPECT_NE(asked[0].detail->find("file:///etc/passwd"), std::string::npos);
    EXPECT_EQ(desktop->launched.size(), 1u);  // nothing opens before the answer
    // Prompts are answered by index into {"Open", "Cancel"}. The second prompt is answered first,
    // which shows that each answer reaches its own target: of the two, just the first one's URL is
    // launched.
    answers[1].send(1);                       // Cancel
    answers[0].send(0);                       // Open
    dispatcher->run_until_parked();
    EXPECT_EQ(desktop->launched, (std::vector<std::string>{"https://example.org", "file:///etc/passwd"}));
}

// A followed target that is no web or mail link reaches the desktop, once
// confirmed, as one URL and as it was written: an absolute path as the file
// URL of that very file ("#", "?" and "%" are part of its name), shell
// characters untouched since no shell reads it. A target the desktop's
// opener would take for one of its options is refused before any prompt.
TEST(Hyperlinks, AConfirmedTargetReachesTheDesktopAsOneUrl) {
    auto dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    auto desktop = std::make_shared<FakeDesktop>();
    size_t asked = 0;
    std::vector<ui::OneshotSender<size_t>> answers;
    std::vector<std::string> reports;
    DataTable sheet = testing::make_sheet();
    sheet.links.opener = desktop_link_opener(DesktopLinkServices{
        desktop, &app.foreground(),
        [&](ui::PromptRequest) {
            ++asked;
            auto [tx, rx] = ui::oneshot<size_t>();
            answers.push_back(std::move(tx));
            return std::move(rx);
        },
        [&](const std::string& m) { reports.push_back(m); }});

    const std::string long_path = "/data/" + std::string(100'000, 'x') + ".csv";
    // A path is escaped as a file name: space becomes %20, "#" %23, "?" %3F, and a "%" becomes %25
    // even in front of digits, so "50%25 off" ends as "50%2525%20off". The target that already is
    // a file URL just has its space escaped.
    const struct {
        std::string target;
        std::optional<std::string> launched;  // none: refused with `report`
        std::string report;
    } cases[] = {
        {"/home/me/Q1 report #2?.pdf", "file:///home/me/Q1%20report%20%232%3F.pdf", ""},
        {"/home/me/50%25 off.ods", "file:///home/me/50%2525%20off.ods", ""},
        {"/tmp/a;b$(touch x)'q'&.txt", "file:///tmp/a;b$(touch%20x)'q'&.txt", ""},
        {long_path, "file://" + long_path, ""},
        {"file:///home/me/a b.ods", "file:///home/me/a%20b.ods", ""},
        {"javascript:alert(1)", "javascript:alert(1)", ""},
        {"--remote-debugging-port=9222", std::nullopt, "open_url: not a URL: \"--remote-debugging-port=9222\""},
        {"-x", std::nullopt, "open_url: not a URL: \"-x\""},
    };
    for (const auto& c : cases) {
        const size_t asked_before = asked, launched_before = desktop->launched.size();
        sheet.load_hyperlinks(std::vector<HyperlinkRecord>{{0, 0, c.target, std::nullopt}});
        sheet.click_cell(0, 0, false, true, 1);  // Ctrl+click
        dispatcher->run_until_parked();
        const std::string name = c.target.substr(0, 40);
        if (!c.launched) {
            EXPECT_EQ(asked, asked_before) << name;
            EXPECT_EQ(desktop->launched.size(), launched_before) << name;
            ASSERT_FALSE(reports.empty()) << name;
            EXPECT_EQ(reports.back(), c.report) << name;
            continue;
        }
        // Asserted before answers.back() is used: with no new prompt that would be the sender an
        // earlier pass has already used, or none at all.
        ASSERT_EQ(asked, asked_before + 1) << name;
        answers.back().send(0);  // Open
        dispatcher->run_until_parked();
        ASSERT_EQ(desktop->launched.size(), launched_before + 1) << name;
        EXPECT_EQ(desktop->launched.back(), *c.launched) << name;
    }
    EXPECT_EQ(reports.size(), 2u);
}

}  // namespace
}  // namespace datatable
