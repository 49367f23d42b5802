// The hyperlink popover as the user meets it: Insert Hyperlink on a cell,
// typing into its inputs, OK, Enter, Escape, Remove with its undo, and the
// stored link's line, which follows "#" references inside the project and
// hands any target that is no web or mail link to the desktop only after
// the window's prompt was answered "Open".
#include <gtest/gtest.h>

#include "datatable/editing/commit.h"
#include "platform/core/ascii.h"
#include "src/actions/hyperlink_popover.h"
#include "src/query/data_files.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

struct LinkDesktop final : ui::Desktop {
    std::vector<std::string> launched;
    // A desktop without a handler for any link.
    bool refuses = false;
    std::optional<uint32_t> portal_color_scheme() override { return std::nullopt; }
    std::optional<std::string> gsettings_get(const std::string&, const std::string&) override { return std::nullopt; }
    platform::Result<void> launch_url(const std::string& url) override {
        if (refuses) return platform::Err("open_url: the desktop could not open " + url);
        launched.push_back(url);
        return platform::Ok();
    }
    void file_dialog(bool, const ui::FileDialogOptions&, FilesFn) override {}
};

class HyperlinkPopover : public testing::WindowFixture {
protected:
    void SetUp() override {
        WindowFixture::SetUp();
        widgets::register_input_bindings(app);
        app.set_global<DesktopGlobal>(DesktopGlobal{&desktop});
    }
    SheetHandle sheet(size_t index = 0) { return *state().workspace.panes[0].tabs[index].sheet(); }
    // The cell selected and Insert Hyperlink asked for, as the menu does.
    void open_on(uint64_t row, uint64_t col) {
        sheet().update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
            t.view.cursor = datatable::Cell{row, col};
            t.view.selection_anchor.reset();
            scx.notify();
        });
        win().dispatch_action(ui::Action("zorbel::InsertHyperlink"));
        draw();
        ASSERT_TRUE(win().bounds("hl-popover"));
    }
    void type_into(const char* input, const std::string& text) {
        click(input);
        win().simulate_input(text);
        draw();
    }
    std::optional<std::string> link_at(uint64_t row, uint64_t col, size_t index = 0) {
        const auto& links = *sheet(index).read().links.hyperlinks;
        const auto it = links.find(datatable::Cell{row, col});
        if (it == links.end()) return std::nullopt;
        return it->second.target;
    }
    std::string text_at(uint64_t row, uint64_t col) { return sheet().read().cell_input_text(row, col); }
    void set_text(uint64_t row, uint64_t col, const std::string& text) {
        sheet().update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
            EXPECT_FALSE(datatable::enter_cell_text(t, row, col, text));
            scx.notify();
        });
        draw();
    }

    LinkDesktop desktop;
};

TEST_F(HyperlinkPopover, OkStoresTheNormalisedLinkAndAnEmptyCellShowsItAsTyped) {
    const struct {
        const char* typed;
        const char* stored;
    } cases[] = {
        {"example.com/x", "https://example.com/x"},
        {"  #Sheet2!B3 ", "#Sheet2!B3"},
        {"mailto:a@b.c", "mailto:a@b.c"},
        {"ftp://files.example.com/a", "ftp://files.example.com/a"},
    };
    uint64_t row = 0;
    for (const auto& c : cases) {
        open_on(row, 1);
        EXPECT_EQ(win().text("hl-title"), std::optional<std::string>("Insert link"));
        type_into("hl-link", c.typed);
        click("hl-ok");
        EXPECT_FALSE(win().bounds("hl-popover")) << c.typed;
        EXPECT_EQ(link_at(row, 1), std::optional<std::string>(c.stored)) << c.typed;
        EXPECT_EQ(text_at(row, 1), std::string(platform::trim_ascii(c.typed))) << "the link as typed";
        ++row;
    }
}

TEST_F(HyperlinkPopover, TheDisplayTextOrTheCellsOwnTextStaysAndEnterAppliesEscapeDoesNot) {
    set_text(0, 0, "Report");
    open_on(0, 0);
    type_into("hl-link", "example.com");
    // Blank display text on a cell with text: the text stays.
    click("hl-ok");
    EXPECT_EQ(link_at(0, 0), std::optional<std::string>("https://example.com"));
    EXPECT_EQ(text_at(0, 0), "Report");

    open_on(0, 0);
    EXPECT_EQ(win().text("hl-title"), std::optional<std::string>("Edit link"));
    click("hl-display");
    win().simulate_keystrokes("ctrl-a");
    win().simulate_input("The report");
    draw();
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_FALSE(state().requests.hyperlink_popover);
    EXPECT_EQ(text_at(0, 0), "The report");

    open_on(0, 0);
    type_into("hl-link", "changed");
    win().simulate_keystrokes("escape");
    draw();
    EXPECT_FALSE(win().bounds("hl-popover"));
    EXPECT_EQ(link_at(0, 0), std::optional<std::string>("https://example.com")) << "Escape changes nothing";
}

// Insert Hyperlink asked for again while the popover is open starts it
// afresh: what was typed and not applied goes, and the inputs hold the
// cell's link and text again, under their hints.
TEST_F(HyperlinkPopover, AskingAgainForTheSameCellStartsAfresh) {
    set_text(0, 0, "Report");
    open_on(0, 0);
    type_into("hl-link", "example.com");
    click("hl-ok");
    open_on(0, 0);
    type_into("hl-link", "/half-typed");
    type_into("hl-display", " draft");
    open_on(0, 0);
    ASSERT_TRUE(state().actions.hyperlink_inputs);
    const auto& inputs = *state().actions.hyperlink_inputs;
    EXPECT_EQ(inputs.link.read().text(), "https://example.com");
    EXPECT_EQ(inputs.display.read().text(), "Report");
    EXPECT_EQ(inputs.link.read().options().placeholder, "https://\u2026  or  #Sheet2!A1");
    EXPECT_EQ(inputs.display.read().options().placeholder, "Display text (optional)");
}

TEST_F(HyperlinkPopover, RemoveTakesTheLinkAwayAsOneUndoStep) {
    open_on(2, 2);
    type_into("hl-link", "#B7");
    click("hl-ok");
    ASSERT_EQ(link_at(2, 2), std::optional<std::string>("#B7"));
    open_on(2, 2);
    click("hl-remove");
    EXPECT_FALSE(win().bounds("hl-popover"));
    EXPECT_FALSE(link_at(2, 2));
    win().dispatch_action(ui::Action("zorbel::UndoAction"));
    draw();
    EXPECT_EQ(link_at(2, 2), std::optional<std::string>("#B7"));
    // Remove on a cell without a link changes nothing and still closes.
    open_on(5, 5);
    const size_t undo = sheet().read().history.undo_stack.size();
    click("hl-remove");
    EXPECT_FALSE(win().bounds("hl-popover"));
    EXPECT_EQ(sheet().read().history.undo_stack.size(), undo);
}

// On a shared sheet whose editor seat is taken the popover opens for reading
// the link, but OK, Enter and Remove are refused as typing is: neither the
// link nor the cell's text changes, the undo stack stays, and each refusal
// shows the view-only card.
TEST_F(HyperlinkPopover, AViewOnlySheetRefusesTheWholeChangeWithTheViewOnlyCard) {
    const std::string view_only =
        "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.";
    set_text(0, 0, "Report");
    open_on(0, 0);
    type_into("hl-link", "example.com");
    click("hl-ok");
    ASSERT_EQ(link_at(0, 0), std::optional<std::string>("https://example.com"));
    sheet().update(app, [](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        t.edit.view_only = true;
        scx.notify();
    });
    draw();
    const size_t undo = sheet().read().history.undo_stack.size();

    open_on(0, 0);
    click("hl-link");
    win().simulate_keystrokes("ctrl-a");
    win().simulate_input("other.org");
    click("hl-display");
    win().simulate_keystrokes("ctrl-a");
    win().simulate_input("Other");
    draw();
    click("hl-ok");
    EXPECT_FALSE(win().bounds("hl-popover"));

    open_on(3, 1);
    type_into("hl-link", "example.com/new");
    type_into("hl-display", "New");
    win().simulate_keystrokes("enter");
    draw();
    EXPECT_FALSE(state().requests.hyperlink_popover);

    open_on(0, 0);
    click("hl-remove");
    EXPECT_FALSE(win().bounds("hl-popover"));

    EXPECT_EQ(link_at(0, 0), std::optional<std::string>("https://example.com"));
    EXPECT_EQ(text_at(0, 0), "Report");
    EXPECT_FALSE(link_at(3, 1));
    EXPECT_EQ(text_at(3, 1), "");
    EXPECT_EQ(sheet().read().history.undo_stack.size(), undo);
    std::vector<std::string> shown;
    for (const Notification& n : state().notices.notifications) {
        shown.push_back(n.message);
        EXPECT_EQ(n.kind, NotificationKind::Warning) << n.message;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{view_only, view_only, view_only}));
}

TEST_F(HyperlinkPopover, TheStoredLinksLineFollowsReferencesInsideAndAsksBeforeAnyOtherTarget) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    draw();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    draw();
    open_on(0, 0);
    type_into("hl-link", "#Sheet 2!B3");
    click("hl-ok");
    open_on(0, 0);
    click("hl-open-existing");
    EXPECT_FALSE(state().requests.hyperlink_popover);
    EXPECT_EQ(state().workspace.panes[0].active, 1u) << "Sheet 2 is active";
    EXPECT_EQ(sheet(1).read().view.cursor, std::optional<datatable::Cell>(datatable::Cell{2, 1}));

    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.workspace.panes[0].active = 0;
        cx.notify();
    });
    draw();
    open_on(1, 0);
    type_into("hl-link", "file:///x.sh");
    click("hl-ok");
    open_on(1, 0);
    click("hl-open-existing");
    ASSERT_NE(win().active_prompt(), nullptr);
    EXPECT_NE(win().active_prompt()->detail.value_or("").find("file:///x.sh"), std::string::npos);
    EXPECT_TRUE(desktop.launched.empty()) << "nothing opens before the answer";
    win().answer_prompt(1);  // Cancel
    draw();
    EXPECT_TRUE(desktop.launched.empty());
    open_on(1, 0);
    click("hl-open-existing");
    win().answer_prompt(0);  // Open
    draw();
    EXPECT_EQ(desktop.launched, std::vector<std::string>{"file:///x.sh"});

    // A web link opens without asking.
    open_on(3, 0);
    type_into("hl-link", "example.com/a");
    click("hl-ok");
    open_on(3, 0);
    click("hl-open-existing");
    EXPECT_EQ(win().active_prompt(), nullptr);
    EXPECT_EQ(desktop.launched.back(), "https://example.com/a");
}

// Addresses are typed as they read: spaces, quotes and a bare percent sign
// in a web or mail link, or in a file path once confirmed, reach the
// desktop percent-encoded, so the link opens instead of failing; escapes
// already typed and non-ASCII text are passed on unchanged.
TEST_F(HyperlinkPopover, AddressesWithSpacesAndQuotesOpenPercentEncoded) {
    const struct {
        const char* typed;
        const char* launched;
        bool asks;
    } cases[] = {
        {"example.com/My Report \"final\" 50%.pdf", "https://example.com/My%20Report%20%22final%22%2050%25.pdf", false},
        {"mailto:a@b.c?subject=Q1 results|draft", "mailto:a@b.c?subject=Q1%20results%7Cdraft", false},
        {"https://example.com/a%20b/{x}^y", "https://example.com/a%20b/%7Bx%7D%5Ey", false},
        {"https://example.com/caf\u00e9?q=\u00fcber", "https://example.com/caf\u00e9?q=\u00fcber", false},
        {"file:///home/me/Q1 <draft>.ods", "file:///home/me/Q1%20%3Cdraft%3E.ods", true},
    };
    uint64_t row = 0;
    for (const auto& c : cases) {
        open_on(row, 0);
        type_into("hl-link", c.typed);
        click("hl-ok");
        open_on(row, 0);
        click("hl-open-existing");
        if (c.asks) {
            ASSERT_NE(win().active_prompt(), nullptr) << c.typed;
            win().answer_prompt(0);  // Open
            draw();
        }
        EXPECT_EQ(win().active_prompt(), nullptr) << c.typed;
        ASSERT_FALSE(desktop.launched.empty()) << c.typed;
        EXPECT_EQ(desktop.launched.back(), c.launched) << c.typed;
        EXPECT_TRUE(state().notices.notifications.empty()) << state().notices.notifications.back().message;
        ++row;
    }
    // The link is kept as it was typed.
    EXPECT_EQ(link_at(0, 0), std::optional<std::string>("https://example.com/My Report \"final\" 50%.pdf"));
}

// A link the desktop cannot open, followed from the popover's line, closes
// the popover and gives the card that says so; the window stays up.
TEST_F(HyperlinkPopover, ALinkTheDesktopCannotOpenGivesACard) {
    desktop.refuses = true;
    const struct {
        const char* typed;
        bool asks;
    } cases[] = {{"example.com/a", false}, {"file:///home/me/x.ods", true}};
    uint64_t row = 0;
    for (const auto& c : cases) {
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.notices.notifications.clear(); });
        open_on(row, 0);
        type_into("hl-link", c.typed);
        click("hl-ok");
        open_on(row, 0);
        click("hl-open-existing");
        if (c.asks) {
            ASSERT_NE(win().active_prompt(), nullptr) << c.typed;
            win().answer_prompt(0);  // Open
        }
        draw();
        EXPECT_FALSE(state().requests.hyperlink_popover) << c.typed;
        ASSERT_EQ(state().notices.notifications.size(), 1u) << c.typed;
        const Notification& card = state().notices.notifications.back();
        EXPECT_EQ(card.kind, NotificationKind::Error);
        EXPECT_EQ(card.message, "Could not open the link");
        EXPECT_NE(card.detail.value_or("").find(c.asks ? "file:///home/me/x.ods" : "https://example.com/a"),
                  std::string::npos)
            << card.detail.value_or("");
        ++row;
    }
    EXPECT_TRUE(desktop.launched.empty());
}

// A link loaded with a tooltip keeps it when its address is edited in the
// popover, which has no field for it; undo brings the old address back.
TEST_F(HyperlinkPopover, EditingALinksAddressKeepsItsTooltip) {
    sheet().update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& scx) {
        const datatable::HyperlinkRecord loaded{0, 0, "https://example.com/old", "Quarterly report"};
        t.load_hyperlinks(std::span(&loaded, 1));
        scx.notify();
    });
    draw();
    set_text(0, 0, "Report");
    open_on(0, 0);
    EXPECT_EQ(win().text("hl-title"), std::optional<std::string>("Edit link"));
    click("hl-link");
    win().simulate_keystrokes("ctrl-a");
    win().simulate_input("example.com/new");
    draw();
    click("hl-ok");
    const auto& links = *sheet().read().links.hyperlinks;
    ASSERT_TRUE(links.contains(datatable::Cell{0, 0}));
    EXPECT_EQ(links.at(datatable::Cell{0, 0}),
              (datatable::Hyperlink{"https://example.com/new", std::optional<std::string>("Quarterly report")}));
    win().dispatch_action(ui::Action("zorbel::UndoAction"));
    draw();
    EXPECT_EQ(sheet().read().links.hyperlinks->at(datatable::Cell{0, 0}),
              (datatable::Hyperlink{"https://example.com/old", std::optional<std::string>("Quarterly report")}));
    EXPECT_EQ(text_at(0, 0), "Report");
}

}  // namespace
}  // namespace vantorix
