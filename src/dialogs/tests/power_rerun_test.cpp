// The power dialog's formula texts, opening, insertion and place, and the
// query re-run behind the unsaved-edits confirmation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>


#include "datatable/editing/commit.h"
#include "src/app/app_state.h"
#include "src/tests/app_fixture.h"
#include "src/tests/window_fixture.h"

namespace vantorix {
namespace {

TEST(PowerFormula, TextsFromTheFields) {
    auto choice = [](uint8_t test, uint8_t solve, uint8_t tails, std::array<std::string, 5> fields) {
        PowerChoice c;
        c.test = test;
        c.solve_for = solve;
        c.tails = tails;
        c.fields = std::move(fields);
        return c;
    };
    // Fields: effect, extra, sample size, power, alpha.
    const struct {
        PowerChoice choice;
        const char* text;
    } cases[] = {
        {choice(0, 1, 1, {"0.5", "", "", "0.8", "0.05"}), "=POWER.T2.N(0.5, 0.8, 0.05, 2)"},
        {choice(0, 0, 1, {"0.5", "", "20", "0.8", "0.05"}), "=POWER.T2(0.5, 20, 20, 0.05, 2)"},
        {choice(2, 2, 1, {"0.5", "3", "20", "0.8", "0.05"}), "=POWER.ANOVA.MDE(3, 20, 0.8, 0.05)"},
        {choice(2, 1, 1, {"0.5", "   ", "", "0.8", "0.05"}), "=POWER.ANOVA.N(0.5, , 0.8, 0.05)"},
        {choice(7, 0, 0, {" 0.3 ", "", "50", "0.8", "0.01"}), "=POWER.R(0.3, 50, 0.01, 1)"},
        {choice(4, 1, 0, {"0.3", "2", "", "0.9", "0.05"}), "=POWER.CHISQ.N(0.3, 2, 0.9, 0.05)"},
    };
    for (const auto& c : cases) EXPECT_EQ(power_formula_text(c.choice), c.text);
    using S = PowerSlot;
    EXPECT_EQ(power_formula_slots(3, 0), (std::vector<S>{S::Effect, S::Extra, S::SampleSize, S::Alpha}));
    EXPECT_EQ(power_formula_slots(1, 2), (std::vector<S>{S::SampleSize, S::Power, S::Alpha}));
}

class PowerDialog : public testing::AppFixture {};

TEST_F(PowerDialog, InsertsIntoTheCellActiveAtOpeningOnlyOnASheet) {
    SheetHandle sheet = *state().active_sheet();
    // A selection from C2 (its fixed corner) to the active cell D4.
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.move_cursor(1, 2, false);
        t.move_cursor(2, 1, true);
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { open_power_modal(a, cx); });
    ASSERT_TRUE(state().dialogs.power_modal);
    EXPECT_EQ(power_formula_text(*state().dialogs.power_modal), "=POWER.T2.N(0.5, 0.8, 0.05, 2)");
    // Moving the selection afterwards does not move the target.
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.move_cursor(3, 0, false); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { insert_power_formula(a, cx); });
    dispatcher->run_until_parked();
    EXPECT_FALSE(state().dialogs.power_modal);
    EXPECT_EQ(sheet.read().cell_input_text(3, 3), "=POWER.T2.N(0.5, 0.8, 0.05, 2)");
    EXPECT_NE(sheet.read().stored_value_text(3, 3), "");
    EXPECT_EQ(sheet.read().cell_input_text(1, 2), "");

    add_paper();
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { open_power_modal(a, cx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { insert_power_formula(a, cx); });
    EXPECT_FALSE(state().dialogs.power_modal) << "the dialog closes";
    EXPECT_EQ(sheet.read().cell_input_text(0, 0), "") << "nothing is written";
}

// The formula goes to the sheet the dialog opened for, also after another
// tab became the active one; with that sheet's tab closed, nowhere.
TEST_F(PowerDialog, InsertsIntoTheSheetItOpenedFor) {
    SheetHandle first = *state().active_sheet();
    first.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.move_cursor(1, 1, false); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { open_power_modal(a, cx); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    SheetHandle second = *state().active_sheet();
    ASSERT_NE(first, second);
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { insert_power_formula(a, cx); });
    dispatcher->run_until_parked();
    EXPECT_EQ(first.read().cell_input_text(1, 1), "=POWER.T2.N(0.5, 0.8, 0.05, 2)");
    EXPECT_EQ(second.read().cell_input_text(1, 1), "");

    // Its tab closed meanwhile: nothing is written, and the card says why.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { open_power_modal(a, cx); });
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        a.workspace.panes[0].tabs.pop_back();
        a.workspace.panes[0].active = 0;
    });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) { insert_power_formula(a, cx); });
    dispatcher->run_until_parked();
    EXPECT_FALSE(state().dialogs.power_modal);
    EXPECT_EQ(second.read().cell_input_text(1, 1), "");
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message, "The sheet of this dialog is closed.");
}

class PowerWindow : public testing::WindowFixture {
protected:
    struct Field {
        const char* id;
        const char* text;
    };
    // Opens the dialog over the cell (row, col) of the active sheet, as the
    // only selected cell, and picks the test, the unknown and the tails
    // (none: the test is expected to have no tails; "": the tails are left
    // as they are).
    void open_over(uint64_t row, uint64_t col, const char* test, const char* solve, const char* tails) {
        (*state().active_sheet()).update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            t.view.selection_anchor.reset();
            t.view.cursor = datatable::Cell{row, col};
        });
        win().dispatch_action(ui::Action("zorbel::OpenPowerAnalysis"));
        draw();
        click(std::string("power-test-") + test);
        click(std::string("power-solve-") + solve);
        if (tails && *tails) {
            click(tails);
        } else if (!tails) {
            EXPECT_FALSE(win().bounds("power-tails-2")) << test << " / " << solve;
        }
    }
    // Types each field's text over what the field holds.
    void type_fields(const std::vector<Field>& fields, const std::string& what) {
        for (const Field& f : fields) {
            click(f.id);
            ASSERT_TRUE(win().simulate_keystrokes("ctrl-a")) << what << ": " << f.id;
            win().simulate_input(f.text);
            draw();
        }
    }
};

TEST_F(PowerWindow, OpensAt360By120AndDragsByItsTitle) {
    win().dispatch_action(ui::Action("zorbel::OpenPowerAnalysis"));
    draw();
    const ui::Bounds b = bounds("power-modal");
    EXPECT_EQ(b.left(), 360);
    EXPECT_EQ(b.top(), 120);
    EXPECT_EQ(b.width(), 440);
    click("power-test-One-way ANOVA");
    EXPECT_FALSE(win().bounds("power-tails-2")) << "no tails for ANOVA";
    click("power-solve-Min effect");
    std::string preview;
    win().element("power-preview")->element->collect_text(preview);
    EXPECT_EQ(preview, "=POWER.ANOVA.MDE(, , 0.8, 0.05)");
    const ui::Point grab = centre("power-title-bar");
    press(grab);
    move_to({grab.x + 20, grab.y + 10});
    move_to({grab.x + 40, grab.y + 30});
    release({grab.x + 40, grab.y + 30});
    EXPECT_EQ(bounds("power-modal").left(), 400);
    EXPECT_EQ(bounds("power-modal").top(), 150);
    click("power-cancel");
    EXPECT_FALSE(state().dialogs.power_modal);
    EXPECT_FALSE(win().bounds("power-modal"));
}

// Dragged past an edge of the window, or left near one by a window made
// smaller, the dialog stays drawn inside it with its title bar in reach,
// reopens there, and is dragged back from where it is drawn.
TEST_F(PowerWindow, TheDialogStaysInsideTheWindowWhereverItIsDragged) {
    win().dispatch_action(ui::Action("zorbel::OpenPowerAnalysis"));
    draw();
    // The title bar grabbed at its middle and let go at `to`.
    const auto drag_title_to = [&](ui::Point to) {
        const ui::Point grab = centre("power-title-bar");
        press(grab);
        move_to({(grab.x + to.x) / 2, (grab.y + to.y) / 2});
        move_to(to);
        release(to);
    };
    const auto drag_title_by = [&](float dx, float dy) {
        const ui::Point grab = centre("power-title-bar");
        drag_title_to({grab.x + dx, grab.y + dy});
    };
    // Into the top left corner, the pointer further than the dialog can go.
    drag_title_to({1, 1});
    EXPECT_EQ(bounds("power-modal").left(), 0);
    EXPECT_EQ(bounds("power-modal").top(), 0);
    // Dragged on from where it shows, it follows the pointer at once.
    drag_title_by(100, 50);
    EXPECT_EQ(bounds("power-modal").left(), 100);
    EXPECT_EQ(bounds("power-modal").top(), 50);
    // Into the bottom right corner: the whole width and the title bar stay
    // in the window.
    drag_title_to({1279, 799});
    EXPECT_EQ(bounds("power-modal").left(), 1280 - 440);
    ui::Bounds title = bounds("power-title-bar");
    EXPECT_LE(title.top() + title.height(), 800);
    EXPECT_GT(title.top(), 800 - 100);
    const float bottom_top = bounds("power-modal").top();
    drag_title_by(-200, -100);
    EXPECT_EQ(bounds("power-modal").left(), 1280 - 640);
    EXPECT_EQ(bounds("power-modal").top(), bottom_top - 100);
    // Left in the bottom right corner and closed; made smaller, the window
    // shows the dialog again inside it, its title bar within reach.
    drag_title_to({1279, 799});
    click("power-cancel");
    win().resize(ui::Size{900, 600});
    win().dispatch_action(ui::Action("zorbel::OpenPowerAnalysis"));
    draw();
    EXPECT_EQ(bounds("power-modal").left(), 900 - 440);
    title = bounds("power-title-bar");
    EXPECT_LE(title.top() + title.height(), 600);
    EXPECT_GT(title.top(), 600 - 100);
}

// The dialog driven as a user does, its formula entered into the sheet:
// the values those formulas give, against the textbook formulas worked out
// apart (the noncentral t for the t tests, the normal power equation for
// the proportions, solved for n and rounded up).
TEST_F(PowerWindow, InsertedFormulasGiveTheTextbookValues) {
    const struct {
        const char* test;
        const char* solve;
        const char* tails;
        std::vector<Field> fields;
        const char* formula;
        double expected;
    } cases[] = {
        {"Two-sample t", "Power", "power-tails-2", {{"power-sample-size", "20"}},
         "=POWER.T2(0.5, 20, 20, 0.05, 2)", 0.337939028925041},
        {"One-sample t", "Power", "power-tails-1", {{"power-effect", "0.4"}, {"power-sample-size", "30"}},
         "=POWER.T1(0.4, 30, 0.05, 1)", 0.689512766296971},
        {"Two proportions", "Sample size", "power-tails-2", {{"power-effect", "0.3"}},
         "=POWER.PROP2.N(0.3, 0.8, 0.05, 2)", 175},  // 174.419...
        {"One proportion", "Sample size", "power-tails-1", {{"power-effect", "0.2"}},
         "=POWER.PROP1.N(0.2, 0.8, 0.05, 1)", 155},  // 154.564...
    };
    SheetHandle sheet = *state().active_sheet();
    uint64_t row = 0;
    for (const auto& c : cases) {
        open_over(row, 1, c.test, c.solve, c.tails);
        type_fields(c.fields, c.test);
        click("power-insert");
        dispatcher->run_until_parked();
        draw();
        EXPECT_FALSE(state().dialogs.power_modal) << c.test;
        EXPECT_EQ(sheet.read().cell_input_text(row, 1), c.formula) << c.test;
        const std::string value = sheet.read().stored_value_text(row, 1);
        EXPECT_NEAR(std::strtod(value.c_str(), nullptr), c.expected, 1e-9) << c.test << ": " << value;
        ++row;
    }
}

// Every test the dialog offers, solved for each of its three unknowns with
// the fields typed as a user does, against values worked out apart: the
// noncentral t by numeric integration, the noncentral F and chi-square as
// Poisson mixtures of incomplete beta and gamma functions, the normal power
// equation for the proportions and Fisher's z; sample sizes as the smallest
// whole number reaching the target power.
TEST_F(PowerWindow, EveryTestAndUnknownGivesTheWorkedOutValue) {
    const struct {
        const char* test;
        const char* solve;
        const char* tails;  // null: the test has no tails
        std::vector<Field> fields;
        const char* formula;
        double expected;
    } cases[] = {
        {"Two-sample t", "Power", "power-tails-1", {{"power-effect", "0.6"}, {"power-sample-size", "30"}},
         "=POWER.T2(0.6, 30, 30, 0.05, 1)", 0.742699664323824},
        {"Two-sample t", "Sample size", "power-tails-2", {{"power-effect", "0.4"}, {"power-power", "0.9"}, {"power-alpha", "0.01"}},
         "=POWER.T2.N(0.4, 0.9, 0.01, 2)", 188},
        {"Two-sample t", "Min effect", "power-tails-2", {{"power-sample-size", "25"}},
         "=POWER.T2.MDE(25, 0.8, 0.05, 2)", 0.8087077789219013},
        {"One-sample t", "Power", "power-tails-2", {{"power-effect", "0.3"}, {"power-sample-size", "40"}, {"power-alpha", "0.01"}},
         "=POWER.T1(0.3, 40, 0.01, 2)", 0.22410963012450189},
        {"One-sample t", "Sample size", "power-tails-1", {{"power-effect", "0.35"}, {"power-power", "0.85"}},
         "=POWER.T1.N(0.35, 0.85, 0.05, 1)", 61},
        {"One-sample t", "Min effect", "power-tails-2", {{"power-sample-size", "15"}, {"power-power", "0.9"}},
         "=POWER.T1.MDE(15, 0.9, 0.05, 2)", 0.9008723304814736},
        {"One-way ANOVA", "Power", nullptr, {{"power-effect", "0.3"}, {"power-extra", "3"}, {"power-sample-size", "25"}},
         "=POWER.ANOVA(0.3, 3, 25, 0.05)", 0.6190207367071492},
        {"One-way ANOVA", "Sample size", nullptr, {{"power-effect", "0.2"}, {"power-extra", "5"}, {"power-power", "0.9"}},
         "=POWER.ANOVA.N(0.2, 5, 0.9, 0.05)", 78},
        {"One-way ANOVA", "Min effect", nullptr, {{"power-extra", "4"}, {"power-sample-size", "30"}, {"power-alpha", "0.01"}},
         "=POWER.ANOVA.MDE(4, 30, 0.8, 0.01)", 0.36783054137900506},
        {"Linear model F\u00b2", "Power", nullptr, {{"power-effect", "0.1"}, {"power-extra", "2"}, {"power-sample-size", "60"}},
         "=POWER.F2(0.1, 2, 60, 0.05)", 0.5834215540702048},
        {"Linear model F\u00b2", "Sample size", nullptr, {{"power-effect", "0.05"}, {"power-extra", "4"}},
         "=POWER.F2.N(0.05, 4, 0.8, 0.05)", 239},
        {"Linear model F\u00b2", "Min effect", nullptr, {{"power-extra", "3"}, {"power-sample-size", "100"}, {"power-power", "0.9"}},
         "=POWER.F2.MDE(3, 100, 0.9, 0.05)", 0.1417144816578717},
        {"Chi-square", "Power", nullptr, {{"power-effect", "0.25"}, {"power-extra", "2"}, {"power-sample-size", "120"}},
         "=POWER.CHISQ(0.25, 2, 120, 0.05)", 0.6876545920243167},
        {"Chi-square", "Sample size", nullptr, {{"power-effect", "0.1"}, {"power-extra", "3"}},
         "=POWER.CHISQ.N(0.1, 3, 0.8, 0.05)", 1091},
        {"Chi-square", "Min effect", nullptr, {{"power-extra", "1"}, {"power-sample-size", "200"}, {"power-power", "0.95"}},
         "=POWER.CHISQ.MDE(1, 200, 0.95, 0.05)", 0.25489908880467027},
        {"Two proportions", "Power", "power-tails-1", {{"power-effect", "0.25"}, {"power-sample-size", "150"}},
         "=POWER.PROP2(0.25, 150, 0.05, 1)", 0.6985413509444602},
        {"Two proportions", "Sample size", "power-tails-2", {{"power-effect", "0.2"}, {"power-power", "0.9"}},
         "=POWER.PROP2.N(0.2, 0.9, 0.05, 2)", 526},
        {"Two proportions", "Min effect", "power-tails-2", {{"power-sample-size", "80"}, {"power-alpha", "0.01"}},
         "=POWER.PROP2.MDE(80, 0.8, 0.01, 2)", 0.5403463738328116},
        {"One proportion", "Power", "power-tails-2", {{"power-effect", "0.3"}, {"power-sample-size", "60"}},
         "=POWER.PROP1(0.3, 60, 0.05, 2)", 0.6420152239082009},
        {"One proportion", "Sample size", "power-tails-1", {{"power-effect", "0.15"}},
         "=POWER.PROP1.N(0.15, 0.8, 0.05, 1)", 275},
        {"One proportion", "Min effect", "power-tails-2", {{"power-sample-size", "120"}, {"power-power", "0.9"}},
         "=POWER.PROP1.MDE(120, 0.9, 0.05, 2)", 0.2959084797941579},
        {"Correlation", "Power", "power-tails-2", {{"power-effect", "0.25"}, {"power-sample-size", "100"}},
         "=POWER.R(0.25, 100, 0.05, 2)", 0.7149847224338435},
        {"Correlation", "Sample size", "power-tails-1", {{"power-effect", "0.2"}, {"power-power", "0.9"}},
         "=POWER.R.N(0.2, 0.9, 0.05, 1)", 211},
        {"Correlation", "Min effect", "power-tails-2", {{"power-sample-size", "40"}},
         "=POWER.R.MDE(40, 0.8, 0.05, 2)", 0.42609401315524986},
    };
    SheetHandle sheet = *state().active_sheet();
    uint64_t row = 0;
    for (const auto& c : cases) {
        const std::string what = std::string(c.test) + " / " + c.solve;
        open_over(row, 2, c.test, c.solve, c.tails);
        type_fields(c.fields, what);
        EXPECT_EQ(win().text("power-preview"), c.formula) << what;
        click("power-insert");
        dispatcher->run_until_parked();
        draw();
        EXPECT_EQ(sheet.read().cell_input_text(row, 2), c.formula) << what;
        const std::string value = sheet.read().stored_value_text(row, 2);
        const double got = std::strtod(value.c_str(), nullptr);
        if (std::string_view(c.solve) == "Sample size") EXPECT_EQ(got, c.expected) << what << ": " << value;
        else EXPECT_NEAR(got, c.expected, 1e-9) << what << ": " << value;
        ++row;
    }
}

// The test chips fill a row before they start the next one: a chip opens a
// row only when it would not fit after the last chip of the row above, and
// none reaches past the form, at small and large interface text sizes.
TEST_F(PowerWindow, TestChipsStartANewRowOnlyWhenTheRowIsFull) {
    const char* chips[] = {"Two-sample t", "One-sample t",    "One-way ANOVA",  "Linear model F\u00b2",
                           "Chi-square",   "Two proportions", "One proportion", "Correlation"};
    for (const float text_size : {10.0f, 12.0f, 15.0f}) {
        configs::Config c = configs::Config::defaults();
        c.apply_system_theme(false);
        c.typography.font_size = text_size;
        configs::install_config(app, std::move(c));
        win().dispatch_action(ui::Action("zorbel::OpenPowerAnalysis"));
        draw();
        // The form spans the dialog less its 16 px padding each side.
        const float form_right = bounds("power-modal").left() + 440 - 16;
        std::optional<ui::Bounds> before;
        int rows = 1;
        for (const char* label : chips) {
            const ui::Bounds b = bounds(std::string("power-test-") + label);
            EXPECT_LE(b.right(), form_right + 0.5f) << text_size << ": " << label;
            if (before && b.top() > before->top()) {
                ++rows;
                EXPECT_GT(before->right() + 4 + b.width(), form_right) << text_size << ": " << label << " had room above";
            } else if (before) {
                EXPECT_EQ(b.top(), before->top()) << text_size << ": " << label;
            }
            before = b;
        }
        EXPECT_GE(rows, 2) << text_size << ": eight chips do not fit one row";
        click("power-cancel");
    }
}

// Tab and Shift+Tab go through the fields shown, top to bottom, and wrap
// inside the dialog; what was typed into a field stays when Tab leaves it,
// also a composition still open at the press. The grid behind never sees
// the key.
TEST_F(PowerWindow, TabStepsThroughTheShownFieldsAndKeepsWhatWasTyped) {
    const auto focused_field = [&]() -> std::string {
        const PowerModalState& d = *state().dialogs.power_modal;
        const std::pair<const char*, const ui::Entity<widgets::TextInput>*> inputs[] = {
            {"power-effect", &d.effect}, {"power-extra", &d.extra}, {"power-sample-size", &d.sample_size},
            {"power-power", &d.power},   {"power-alpha", &d.alpha}};
        for (const auto& [id, input] : inputs)
            if (input->read().focus_handle().is_focused(win())) return id;
        return "";
    };
    const struct {
        const char* test;
        const char* solve;
        const char* tails;
        std::vector<const char*> order;
    } cases[] = {
        {"Two-sample t", "Sample size", "", {"power-effect", "power-power", "power-alpha"}},
        {"One-way ANOVA", "Power", nullptr, {"power-effect", "power-extra", "power-sample-size", "power-alpha"}},
        {"Chi-square", "Min effect", nullptr, {"power-extra", "power-sample-size", "power-power", "power-alpha"}},
    };
    for (const auto& c : cases) {
        open_over(2, 1, c.test, c.solve, c.tails);
        for (size_t i = 1; i < c.order.size(); ++i)
            EXPECT_LT(bounds(c.order[i - 1]).top(), bounds(c.order[i]).top()) << c.test << ": drawn in this order";
        click(c.order[0]);
        for (size_t i = 1; i <= c.order.size(); ++i) {
            ASSERT_TRUE(win().simulate_keystrokes("tab"));
            draw();
            EXPECT_EQ(focused_field(), c.order[i % c.order.size()]) << c.test << ": Tab " << i;
        }
        for (size_t i = c.order.size(); i-- > 0;) {
            ASSERT_TRUE(win().simulate_keystrokes("shift-tab"));
            draw();
            EXPECT_EQ(focused_field(), c.order[i]) << c.test << ": Shift+Tab to " << i;
        }
        click("power-cancel");
    }

    SheetHandle sheet = *state().active_sheet();
    open_over(2, 1, "One-way ANOVA", "Power", nullptr);
    click("power-effect");
    ASSERT_TRUE(win().simulate_keystrokes("ctrl-a"));
    win().simulate_input("0.25");
    const auto key = [&](const char* stroke) {
        ASSERT_TRUE(win().simulate_keystrokes(stroke)) << stroke;
        draw();
    };
    key("tab");
    win().simulate_input("3");
    key("tab");
    win().dispatch_marked_text("20");
    key("tab");
    key("shift-tab");
    key("shift-tab");
    key("shift-tab");
    EXPECT_EQ(focused_field(), "power-effect");
    std::string preview;
    win().element("power-preview")->element->collect_text(preview);
    EXPECT_EQ(preview, "=POWER.ANOVA(0.25, 3, 20, 0.05)");
    const auto cursor = sheet.read().view.cursor;
    ASSERT_TRUE(cursor);
    EXPECT_EQ(cursor->row, 2u);
    EXPECT_EQ(cursor->col, 1u) << "the grid's cursor stays";
    EXPECT_NE(sheet.read().edit.edit_mode, datatable::EditMode::Editing);
    click("power-insert");
    dispatcher->run_until_parked();
    EXPECT_EQ(sheet.read().cell_input_text(2, 1), "=POWER.ANOVA(0.25, 3, 20, 0.05)");
}

// Opened from the Tools menu with the keyboard on the grid, the dialog has
// it in its first field: typing replaces that field's opening value, Tab
// goes on to the next field, Escape closes it, and the grid behind gets no
// key until then.
TEST_F(PowerWindow, OpeningPutsTheKeyboardIntoTheFirstField) {
    SheetHandle sheet = *state().active_sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) {
        t.view.selection_anchor.reset();
        t.view.cursor = datatable::Cell{1, 1};
    });
    win().focus(sheet.read().frame.focus_handle);
    draw();
    click("titlebar-menu-5");
    ASSERT_EQ(win().text("menu-item-[5, 2]"), "Power & Sample Size\u2026");
    click("menu-item-[5, 2]");
    ASSERT_TRUE(state().dialogs.power_modal);
    win().simulate_input("0.3");
    draw();
    ASSERT_TRUE(win().simulate_keystrokes("tab ctrl-a"));
    draw();
    win().simulate_input("0.9");
    draw();
    const PowerModalState& d = *state().dialogs.power_modal;
    EXPECT_EQ(d.effect.read().text(), "0.3");
    EXPECT_EQ(d.power.read().text(), "0.9");
    EXPECT_EQ(win().text("power-preview"), "=POWER.T2.N(0.3, 0.9, 0.05, 2)");
    EXPECT_NE(sheet.read().edit.edit_mode, datatable::EditMode::Editing);
    EXPECT_EQ(sheet.read().cell_input_text(1, 1), "");
    EXPECT_EQ(sheet.read().view.cursor, (datatable::Cell{1, 1})) << "Tab left the grid's cursor where it was";
    // Escape reaches the dialog from its field and gives the keys back to
    // the grid.
    ASSERT_TRUE(win().simulate_keystrokes("escape"));
    draw();
    EXPECT_FALSE(state().dialogs.power_modal);
    EXPECT_TRUE(sheet.read().frame.focus_handle.is_focused(win()));
}

// Tab and Shift+Tab into a field select its text, so what is typed there
// replaces the value it held, also when Shift+Tab wraps round to the last
// field; the preview shows the typed values.
TEST_F(PowerWindow, TabIntoAFieldSelectsItsTextSoTypingReplacesIt) {
    click("titlebar-menu-5");
    ASSERT_EQ(win().text("menu-item-[5, 2]"), "Power & Sample Size\u2026");
    click("menu-item-[5, 2]");
    ASSERT_TRUE(state().dialogs.power_modal);
    const auto key = [&](const char* stroke) {
        ASSERT_TRUE(win().simulate_keystrokes(stroke)) << stroke;
        draw();
    };
    const auto type = [&](const char* text) {
        win().simulate_input(text);
        draw();
    };
    type("0.3");
    key("tab");
    type("0.9");
    key("tab");
    type("0.01");
    key("shift-tab");
    key("shift-tab");
    type("0.4");
    const PowerModalState& d = *state().dialogs.power_modal;
    EXPECT_EQ(d.effect.read().text(), "0.4") << "not added to the 0.3 typed before";
    EXPECT_EQ(d.power.read().text(), "0.9") << "not added to the opening 0.8";
    EXPECT_EQ(d.alpha.read().text(), "0.01");
    key("shift-tab");
    type("0.1");
    EXPECT_EQ(d.alpha.read().text(), "0.1") << "Shift+Tab wrapped round to alpha";
    EXPECT_EQ(win().text("power-preview"), "=POWER.T2.N(0.4, 0.9, 0.1, 2)");
}

// Edge inputs typed into the dialog reach the sheet as typed, and the cell
// then shows the formula engine's answer: the message of the rejected
// request, a parse error for a text or an empty field, and plain values at
// the edges that are still valid.
TEST_F(PowerWindow, EdgeInputsShowTheEnginesAnswerInTheCell) {
    const struct {
        const char* test;
        const char* solve;
        std::vector<Field> fields;
        const char* formula;
        const char* shown;
    } cases[] = {
        {"Two-sample t", "Power", {{"power-sample-size", "20"}, {"power-alpha", "1"}},
         "=POWER.T2(0.5, 20, 20, 1, 2)", "#NUM! alpha must be in (0, 1)"},
        {"Two-sample t", "Power", {{"power-sample-size", "20"}, {"power-alpha", "0"}},
         "=POWER.T2(0.5, 20, 20, 0, 2)", "#NUM! alpha must be in (0, 1)"},
        // A search meets the invalid alpha at every step.
        {"Two-sample t", "Sample size", {{"power-alpha", "0"}}, "=POWER.T2.N(0.5, 0.8, 0, 2)",
         "#NUM! solver did not converge"},
        {"Two-sample t", "Sample size", {{"power-power", "1"}}, "=POWER.T2.N(0.5, 1, 0.05, 2)",
         "#NUM! power must be in (0, 1)"},
        {"One-sample t", "Min effect", {{"power-sample-size", "30"}, {"power-power", "1.5"}},
         "=POWER.T1.MDE(30, 1.5, 0.05, 2)", "#NUM! power must be in (0, 1)"},
        {"Two-sample t", "Sample size", {{"power-effect", "0"}}, "=POWER.T2.N(0, 0.8, 0.05, 2)",
         "#NUM! solver did not converge"},
        {"Two-sample t", "Sample size", {{"power-effect", "-0.5"}}, "=POWER.T2.N(-0.5, 0.8, 0.05, 2)", "64"},
        {"Two-sample t", "Power", {{"power-effect", "0"}, {"power-sample-size", "20"}},
         "=POWER.T2(0, 20, 20, 0.05, 2)", "0.05"},
        {"Two-sample t", "Power", {{"power-sample-size", "1e12"}}, "=POWER.T2(0.5, 1e12, 1e12, 0.05, 2)", "1"},
        {"Two-sample t", "Sample size", {{"power-effect", "abc"}}, "=POWER.T2.N(abc, 0.8, 0.05, 2)", "#PARSE!"},
        {"Two-sample t", "Sample size", {{"power-effect", "  "}}, "=POWER.T2.N(, 0.8, 0.05, 2)", "#PARSE!"},
        {"Two-sample t", "Power", {{"power-sample-size", "1"}}, "=POWER.T2(0.5, 1, 1, 0.05, 2)",
         "#NUM! each group needs n \u2265 2"},
        {"One-way ANOVA", "Power", {{"power-extra", "1"}, {"power-sample-size", "20"}},
         "=POWER.ANOVA(0.5, 1, 20, 0.05)", "#NUM! need k \u2265 2 and n \u2265 2"},
        {"Correlation", "Power", {{"power-effect", "1"}, {"power-sample-size", "30"}},
         "=POWER.R(1, 30, 0.05, 2)", "#NUM! |r| must be < 1"},
        {"Correlation", "Power", {{"power-effect", "1"}, {"power-sample-size", "3"}},
         "=POWER.R(1, 3, 0.05, 2)", "#NUM! n must be > 3"},
    };
    SheetHandle sheet = *state().active_sheet();
    uint64_t row = 0;
    for (const auto& c : cases) {
        open_over(row, 0, c.test, c.solve, "");
        type_fields(c.fields, c.formula);
        click("power-insert");
        dispatcher->run_until_parked();
        draw();
        EXPECT_FALSE(state().dialogs.power_modal) << c.formula;
        EXPECT_EQ(sheet.read().cell_input_text(row, 0), c.formula);
        EXPECT_EQ(sheet.read().stored_value_text(row, 0), c.shown) << c.formula;
        ++row;
    }
}

// Opened from the Tools menu over a Paper, the dialog has no sheet of its
// own: its formula goes into A1 of the sheet the user went back to, and
// Ctrl+Z there takes it away again.
TEST_F(PowerWindow, OpenedOverAPaperItWritesIntoA1OfTheSheetActiveAtInsert) {
    SheetHandle sheet = *state().active_sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.move_cursor(2, 3, false); });
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
            co_return PaperCompileOutcome{};
        };
        a.new_paper_tab(cx);
    });
    draw();
    ASSERT_FALSE(state().active_sheet());
    click("titlebar-menu-5");
    ASSERT_EQ(win().text("menu-item-[5, 2]"), "Power & Sample Size\u2026");
    click("menu-item-[5, 2]");
    ASSERT_TRUE(state().dialogs.power_modal);
    click("ptab-0-0");
    ASSERT_EQ(state().active_sheet(), sheet);
    click("power-insert");
    dispatcher->run_until_parked();
    draw();
    EXPECT_FALSE(state().dialogs.power_modal);
    EXPECT_EQ(sheet.read().cell_input_text(0, 0), "=POWER.T2.N(0.5, 0.8, 0.05, 2)");
    EXPECT_EQ(sheet.read().stored_value_text(0, 0), "64");
    EXPECT_EQ(sheet.read().cell_input_text(2, 3), "") << "A1, not the sheet's active cell";
    EXPECT_TRUE(state().notices.notifications.empty());
    win().focus(sheet.read().frame.focus_handle);
    ASSERT_TRUE(win().simulate_keystrokes("ctrl-z"));
    draw();
    EXPECT_EQ(sheet.read().cell_input_text(0, 0), "");
}

// Over a Paper the keyboard was in its editor; after the dialog closes by
// Escape, Cancel, its close button or "Insert formula", typing goes on into
// the editor rather than nowhere.
TEST_F(PowerWindow, ClosingOverAPaperGivesTheKeysBackToItsEditor) {
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.papers.paper_services.compile = [](PaperCompileJob, ui::App&) -> ui::Task<PaperCompileOutcome> {
            co_return PaperCompileOutcome{};
        };
        a.new_paper_tab(cx);
    });
    draw();
    const Pane& pane = state().workspace.panes[state().workspace.active_pane];
    const ui::Entity<TypstTab> paper = *pane.tabs[pane.active].paper();
    ASSERT_TRUE(paper.read().editor);
    win().focus(paper.read().editor->read().focus_handle());
    draw();
    std::string typed;
    for (const char* close : {"escape", "power-cancel", "power-modal-close", "power-insert"}) {
        win().dispatch_action(ui::Action("zorbel::OpenPowerAnalysis"));
        draw();
        click("power-effect");
        win().simulate_input("5");
        draw();
        if (std::string(close) == "escape") ASSERT_TRUE(win().simulate_keystrokes(close));
        else click(close);
        draw();
        ASSERT_FALSE(state().dialogs.power_modal) << close;
        win().simulate_input("ab");
        draw();
        typed += "ab";
        EXPECT_EQ(paper.read().editor->read().text(), typed) << close;
    }
}

// On a shared sheet attached for viewing nothing is written, and the
// card says why instead of the dialog closing as if it had inserted.
TEST_F(PowerWindow, AViewOnlySheetGetsNoFormulaAndTheCardSaysWhy) {
    SheetHandle sheet = *state().active_sheet();
    sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { t.edit.view_only = true; });
    win().dispatch_action(ui::Action("zorbel::OpenPowerAnalysis"));
    draw();
    click("power-insert");
    dispatcher->run_until_parked();
    draw();
    EXPECT_FALSE(state().dialogs.power_modal);
    EXPECT_EQ(sheet.read().cell_input_text(0, 0), "");
    ASSERT_FALSE(state().notices.notifications.empty());
    EXPECT_EQ(state().notices.notifications.back().message,
              "View-only access \u2014 this shared document's editor seat is taken, so your changes can't be saved.");
}

class Rerun : public testing::AppFixture {
protected:
    // A sheet tab holding one typed edit, made from `query`.
    SheetHandle query_tab(const std::string& query) {
        SheetHandle sheet = *state().active_sheet();
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            Tab& tab = a.workspace.panes[0].tabs[0];
            tab.source_query = query;
            tab.loading = true;
            sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { (void)datatable::enter_cell_text(t, 0, 0, "edited"); });
            request_rerun_query(a, 0, 0, cx);
        });
        return sheet;
    }
    void press_rerun() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { confirm_rerun_query(a, cx); });
    }
    size_t errors() const {
        size_t n = 0;
        for (const auto& c : state().notices.notifications) n += c.kind == NotificationKind::Error;
        return n;
    }
};

TEST_F(Rerun, ASuccessReplacesTheDataAndMarksTheProjectChanged) {
    SheetHandle sheet = query_tab("SELECT 42 AS answer");
    ASSERT_TRUE(state().dialogs.pending_rerun);
    press_rerun();
    EXPECT_FALSE(state().dialogs.pending_rerun);
    ASSERT_TRUE(sheet.read().data.dataset);
    EXPECT_EQ(sheet.read().data.dataset->name, "Query Result");
    EXPECT_EQ(sheet.read().cell_input_text(1, 0), "42");
    EXPECT_TRUE(state().project.dirty);
    EXPECT_EQ(state().project.saved_change_counters.at(sheet.id()), sheet.read().save_mark())
        << "the sheet holds no unsaved edits";
    EXPECT_FALSE(tab(0, 0).loading);
}

TEST_F(Rerun, AFailureKeepsTheDataAndShowsOneCard) {
    SheetHandle sheet = query_tab("SELEC nothing");
    with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
    press_rerun();
    EXPECT_FALSE(state().dialogs.pending_rerun);
    EXPECT_EQ(errors(), 1u);
    EXPECT_EQ(state().notices.notifications.back().message.rfind("Query failed: ", 0), 0u);
    EXPECT_EQ(sheet.read().cell_input_text(0, 0), "edited");
    EXPECT_FALSE(state().project.dirty);
    EXPECT_FALSE(tab(0, 0).loading);
}

// A re-run that now fails says why, as the run-query command says it for
// the same statement: the title holds the database's own first line, the
// detail the statement; the edited data stays.
TEST_F(Rerun, AFailureIsTitledWithTheDatabasesReason) {
    with([](VantorApp& a, ui::Context<VantorApp>&) {
        ASSERT_TRUE(a.query.query_conn->connection.execute("CREATE TABLE gone AS SELECT 1 AS a"));
        ASSERT_TRUE(a.query.query_conn->connection.execute("DROP TABLE gone"));
    });
    const struct {
        const char* sql;
        const char* title;
    } cases[] = {
        {"SELECT * FROM gone", "Query failed: Catalog Error: Table with name gone does not exist!"},
        {"SELEC nothing", "Query failed: Parser Error: syntax error at or near \"SELEC\""},
        {"SELECT error('boom')", "Query failed: Invalid Input Error: boom"},
    };
    for (const auto& c : cases) {
        SheetHandle sheet = query_tab(c.sql);
        const size_t before = state().notices.notifications.size();
        press_rerun();
        ASSERT_EQ(state().notices.notifications.size(), before + 1) << c.sql;
        const Notification& card = state().notices.notifications.back();
        EXPECT_EQ(card.kind, NotificationKind::Error);
        EXPECT_EQ(card.message, c.title);
        ASSERT_TRUE(card.detail);
        EXPECT_EQ(card.detail->rfind(c.sql, 0), 0u) << *card.detail;
        EXPECT_EQ(sheet.read().cell_input_text(0, 0), "edited");
        EXPECT_FALSE(tab(0, 0).loading);
    }
}

TEST_F(Rerun, AMovedTabOnlyClosesTheConfirmation) {
    SheetHandle sheet = query_tab("SELECT 1 AS a");
    // Another tab takes the position meanwhile.
    with([](VantorApp& a, ui::Context<VantorApp>& cx) {
        a.add_sheet_tab(cx);
        Pane& p = a.workspace.panes[0];
        std::swap(p.tabs[0], p.tabs[1]);
        p.tabs[0].source_query = "SELECT 2 AS b";
    });
    press_rerun();
    EXPECT_FALSE(state().dialogs.pending_rerun);
    EXPECT_EQ(sheet.read().cell_input_text(0, 0), "edited");
    EXPECT_EQ(errors(), 0u);
    EXPECT_FALSE(tab(0, 0).sheet()->read().data.dataset && tab(0, 0).sheet()->read().data.dataset->name == "Query Result");
}

// A local result tab refreshed from its tab menu, the way a user does it.
class RerunWindow : public testing::WindowFixture {
protected:
    // A result tab made from `query` that still shows an older answer ("1"),
    // so that a re-run shows in its cells; its index in the first pane.
    size_t result_tab(const std::string& query) {
        with([&](VantorApp& a, ui::Context<VantorApp>& cx) {
            a.build_result_sheet(QueryResult{{"answer"}, {{"1"}}}, query, std::nullopt, cx);
        });
        draw();
        return state().workspace.panes[0].tabs.size() - 1;
    }
    SheetHandle sheet_of(size_t tab) { return *state().workspace.panes[0].tabs[tab].sheet(); }
    void refresh_from_menu(size_t tab) {
        const std::string id = "ptab-0-" + std::to_string(tab);
        press(centre(id), ui::MouseButton::Right);
        release(centre(id), ui::MouseButton::Right);
        click("ctx-refresh-warehouse-query");
    }
    std::string confirmation_text() {
        std::string text;
        if (auto e = win().element("rerun-confirm")) e->element->collect_text(text);
        // Wrapped lines come back with a line break between them.
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }
};

// Typed work in a result is only replaced once the user says so: the menu
// raises the confirmation, Cancel keeps everything, Re-run puts the query's
// new answer into the same tab.
TEST_F(RerunWindow, RefreshingAnEditedResultAsksFirstAndTheAnswerDecides) {
    const struct {
        const char* button;
        const char* cell;
        bool replaced;
    } cases[] = {{"rerun-confirm-cancel", "edited", false}, {"rerun-confirm-ok", "42", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        const size_t tab = result_tab("SELECT 42 AS answer");
        SheetHandle sheet = sheet_of(tab);
        sheet.update(app, [](DataTable& t, ui::Context<DataTable>&) { (void)datatable::enter_cell_text(t, 1, 0, "edited"); });
        with([](VantorApp& a, ui::Context<VantorApp>&) { a.project.dirty = false; });
        draw();
        refresh_from_menu(tab);
        ASSERT_TRUE(state().dialogs.pending_rerun);
        const std::string text = confirmation_text();
        EXPECT_NE(text.find("Tab has unsaved edits"), std::string::npos) << text;
        EXPECT_NE(text.find("Running the query will replace all current data. Continue?"), std::string::npos) << text;
        EXPECT_EQ(sheet.read().cell_input_text(1, 0), "edited") << "nothing runs before the answer";

        click(c.button);
        EXPECT_FALSE(state().dialogs.pending_rerun);
        EXPECT_FALSE(win().bounds("rerun-confirm"));
        EXPECT_EQ(sheet.read().cell_input_text(1, 0), c.cell);
        EXPECT_EQ(state().workspace.panes[0].tabs.size(), tab + 1) << "the result stays in its own tab";
        EXPECT_EQ(state().project.dirty, c.replaced);
        EXPECT_TRUE(with([](VantorApp& a, ui::Context<VantorApp>& cx) { return a.has_unsaved_changes(cx.app()); }));
    }
}

// A result without edits of its own runs again at once.
TEST_F(RerunWindow, RefreshingAnUneditedResultRunsWithoutAsking) {
    const size_t tab = result_tab("SELECT 7 AS answer");
    SheetHandle sheet = sheet_of(tab);
    refresh_from_menu(tab);
    EXPECT_FALSE(state().dialogs.pending_rerun);
    EXPECT_FALSE(win().bounds("rerun-confirm"));
    EXPECT_EQ(sheet.read().cell_input_text(1, 0), "7");
    ASSERT_TRUE(sheet.read().data.dataset);
    EXPECT_EQ(sheet.read().data.dataset->name, "Query Result");
}

}  // namespace
}  // namespace vantorix
