// The sheet as an entity of the UI layer: window fetches run on the
// background executor and land through an entity update; requests for the
// window arrive as the entity's events.
#include "datatable/data_table.h"

#include "datatable/tests/fixtures.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/window.h"

#include <gtest/gtest.h>

namespace datatable {
namespace {

using testing::ScratchDir;

// Runs a DataTable as an entity of a ui::App whose TestDispatcher holds background work until
// run_until_parked is called. A test changes the sheet inside sheet.update, lets the dispatcher
// run, and then checks the sheet, the notifications or the requests it sent. That split makes both
// moments visible: a fetch still in flight, and its result landed or dropped. The large sheets
// come from data_view, which writes a Parquet file to the scratch folder and loads it.
class SheetEntity : public ::testing::Test {
protected:
    // Declared before app, which is constructed from it.
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    ScratchDir dir;

    std::shared_ptr<const Dataset> data_view(const char* name, uint64_t rows) {
        // range(N) yields 0 to N-1, so the value of n is also the row's zero-based position in the
        // data.
        auto path = dir.copy_to(name, "SELECT i AS n FROM range(" + std::to_string(rows) + ") t(i)", "FORMAT PARQUET");
        auto loaded = load_file(path, 0);
        EXPECT_TRUE(loaded) << loaded.message();
        return std::make_shared<const Dataset>(std::move(loaded).value());
    }
};

TEST_F(SheetEntity, WindowFetchRunsInTheBackgroundAndLandsInAnUpdate) {
    auto sheet = app.new_entity<DataTable>(DataTable::create);
    int notified = 0;
    auto sub = app.observe(sheet.id(), [&] { ++notified; });
    auto dv = data_view("e.parquet", 100'000);
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.load_dataset(dv);
        t.ensure_rows_loaded(99'000);
        // The fetch has only been queued here; nothing lands until the dispatcher runs.
        EXPECT_TRUE(t.data.window_fetch_in_flight);
    });
    // Taken after the update, so only notifications from the landing fetch can raise the count.
    int before = notified;
    dispatcher->run_until_parked();
    EXPECT_GT(notified, before);
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        EXPECT_FALSE(t.data.window_fetch_in_flight);
        // Window rows are counted with the header as row 0: sheet row 90001 is data row 90000,
        // whose n is 90000.
        EXPECT_EQ(t.data.dataset->first_window_row, 90'001u);
        EXPECT_EQ(t.data.dataset->rows.front(), (TextRow{"90000"}));
    });
}

TEST_F(SheetEntity, ResultForAReleasedSheetIsDropped) {
    auto dv = data_view("g.parquet", 100'000);
    // A weak pointer, so the test can watch the source without keeping it alive.
    std::weak_ptr<LazySource> source = dv->lazy_source;
    {
        auto sheet = app.new_entity<DataTable>(DataTable::create);
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.load_dataset(dv);
            t.ensure_rows_loaded(50'000);
        });
    }
    // The sheet's handle went with the scope above; this drops the test's own reference, leaving
    // only the queued work to hold the source.
    dv.reset();
    dispatcher->run_until_parked();  // the fetch runs and its result finds no sheet
    EXPECT_TRUE(source.expired()) << "nothing keeps the source once the work is done";
}

TEST_F(SheetEntity, ALinkToAnotherSheetReachesTheWindowAsARequest) {
    auto sheet = app.new_entity<DataTable>(DataTable::create);
    std::vector<std::string> asked;
    auto sub = app.subscribe<SheetRequest>(sheet.id(), [&](const SheetRequest& r) {
        if (const auto* go = std::get_if<sheet_request::GoTo>(&r)) asked.push_back(go->reference);
    });
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.follow_hyperlink("#Sheet2!B7");
        t.follow_hyperlink("#B7");  // this sheet: no request
    });
    dispatcher->run_until_parked();
    EXPECT_EQ(asked, (std::vector<std::string>{"Sheet2!B7"}));
    // The second link, to B7 on this sheet, moved the cursor to row 6, column 1.
    EXPECT_EQ(sheet.read().view.cursor, (Cell{6, 1}));
}

// The entity's host writes a copy to the system clipboard, which gives back
// the same text and HTML.
TEST_F(SheetEntity, CopyReachesTheSystemClipboardUnchanged) {
    ui::ensure_platform();
    auto sheet = app.new_entity<DataTable>(DataTable::create);
    std::optional<ui::ClipboardItem> written;
    sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
        t.write_texts({CellWrite{Cell{0, 0}, std::string("a\tb")}, CellWrite{Cell{0, 1}, std::string("x<\"y\"")}},
                      false);
        t.view.selection_anchor = Cell{0, 0};
        t.view.cursor = Cell{1, 1};
        // Built from the same selection as the copy on the next line, to compare with what the
        // clipboard returns.
        written = selection_to_html(t);
        copy_selection_to_clipboard(t);
    });
    ASSERT_TRUE(written);
    const auto back = ui::read_from_clipboard();
    ASSERT_TRUE(back);
    // The field holding a tab is quoted so that it stays one field; x<"y" has none and goes out as
    // it is. The empty second row of A1:B2 adds the newline and the last tab.
    EXPECT_EQ(back->text, "\"a\tb\"\tx<\"y\"\n\t");
    EXPECT_EQ(back->text, written->text);
    ASSERT_TRUE(back->html);
    // Looks for the HTML inside what came back, so text wrapped around it does not matter.
    EXPECT_NE(back->html->find(*written->html), std::string::npos) << *back->html;
}

}  // namespace
}  // namespace datatable
