// A window whose macro run is fed by hand: the test holds the sending end
// of the run's channel, as the macro thread would, and runs pump passes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "datatable/editing/commit.h"
#include "datatable/tests/dataview_fixture.h"
#include "platform/ui/window.h"
#include "src/tests/app_fixture.h"

namespace vantorix::testing {

class MacroFixture : public AppFixture {
protected:
    javascript::OpSender ops;

    void SetUp() override {
        // The script engine needs the Qt application object.
        ui::ensure_platform();
    }

    // A run in progress whose messages the test sends.
    void start_fake_run() {
        auto [tx, rx] = platform::channel<javascript::MacroOp>();
        ops = std::move(tx);
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.macros.ops_rx = std::move(rx);
            a.macros.running = true;
            a.macros.output = {"Running script..."};
        });
    }
    template <class Op>
    void send_op(Op op) {
        ops.send(javascript::MacroOp{std::move(op)});
    }
    void pump() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.pump_macro_ops(cx); });
        dispatcher->run_until_parked();
    }
    // Makes the active tab's sheet a Data View over the eight-row fixture
    // (columns n, t, s and q"uote).
    void make_active_sheet_a_data_view() {
        auto d = datatable::testing::dataset_over(datatable::testing::make_source(false), true);
        active()->sheet()->update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(d); });
        dispatcher->run_until_parked();
    }
    // A runner of the test's own limits in place of the window's.
    void use_runner(javascript::macros::MacroRunnerOptions options) {
        auto made = javascript::macros::MacroRunner::spawn(std::move(options));
        ASSERT_TRUE(made.ok());
        with([&](VantorApp& a, ui::Context<VantorApp>&) { a.macros.runner = std::move(*made); });
    }
    // Types into a sheet through the commit path and lets it recalculate.
    void type(const SheetHandle& s, uint64_t row, uint64_t col, std::string text) {
        s.update(app, [&](DataTable& table, ui::Context<DataTable>&) {
            ASSERT_FALSE(datatable::enter_cell_text(table, row, col, std::move(text)));
        });
        dispatcher->run_until_parked();
    }
    const std::vector<std::string>& output() const { return state().macros.output; }

    SheetHandle sheet(size_t pane, size_t index) const { return *tab(pane, index).sheet(); }
    std::optional<std::string> text_at(const SheetHandle& s, uint64_t row, uint64_t col) const {
        const auto& texts = *s.read().content.cell_texts;
        auto it = texts.find(datatable::Cell{row, col});
        if (it == texts.end()) return std::nullopt;
        return it->second;
    }

    // Runs the pump task (its 16 ms timer on the test clock) until the run
    // ends; the macro thread itself runs in real time.
    void pump_until_idle() {
        for (int i = 0; i < 2000 && state().macros.running; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            dispatcher->advance_clock(std::chrono::milliseconds(16));
            dispatcher->run_until_parked();
        }
        ASSERT_FALSE(state().macros.running) << "the run did not end";
        dispatcher->run_until_parked();
    }
};

}  // namespace vantorix::testing
