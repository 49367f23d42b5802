// A window root object on a test dispatcher, with helpers to read its tabs
// and a collaboration link that records what it is sent.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>
#include <string>
#include <vector>

#include "datatable/editing/commit.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"

namespace vantorix::testing {

// A link whose edit queue the test reads; no realtime transport.
struct RecordingLink {
    RecordingLink() {
        auto [tx, rx] = platform::channel<DocOp>();
        link = std::make_shared<CollabLink>(std::move(tx));
        queue = std::move(rx);
    }
    // Everything sent so far, oldest first.
    std::vector<DocOp>& sent() {
        while (auto r = queue.try_recv()) received.push_back(std::move(*r.value));
        return received;
    }
    std::shared_ptr<CollabLink> link;
    platform::Receiver<DocOp> queue;
    std::vector<DocOp> received;
};

// A folder of its own for the running test's files, removed with it.
struct TestFolder {
    explicit TestFolder(const std::string& prefix)
        : path(std::filesystem::temp_directory_path() /
               (prefix + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(path);
    }
    ~TestFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
    std::filesystem::path path;
};

class AppFixture : public ::testing::Test {
protected:
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    AppHandle window = new_app_state(app);

    // Runs `f(VantorApp&, Context&)` in an update of the window.
    template <class F>
    decltype(auto) with(F&& f) {
        return window.update(app, std::forward<F>(f));
    }
    const VantorApp& state() const { return window.read(); }

    std::vector<std::string> names(size_t pane) const {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.panes.at(pane).tabs) out.push_back(t.name);
        return out;
    }
    std::vector<std::string> closed_names() const {
        std::vector<std::string> out;
        for (const Tab& t : state().workspace.closed_tabs) out.push_back(t.name);
        return out;
    }
    const Tab& tab(size_t pane, size_t index) const { return state().workspace.panes.at(pane).tabs.at(index); }
    const Tab* active() const { return state().workspace.active_tab(); }

    void add_sheet() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.add_sheet_tab(cx); });
    }

    // The sheet of the first pane's tab i.
    SheetHandle sheet(size_t i) const { return *tab(0, i).sheet(); }
    // A text typed into a cell of the sheet and committed, with the work it
    // sets off (recalculation, other sheets reading it) run to the end.
    void type(const SheetHandle& s, uint64_t row, uint64_t col, std::string text) {
        s.update(app, [&](datatable::DataTable& t, ui::Context<datatable::DataTable>& cx) {
            (void)datatable::enter_cell_text(t, row, col, std::move(text));
            cx.notify();
        });
        dispatcher->run_until_parked();
    }
    // What the cell shows.
    std::string shown(const SheetHandle& s, uint64_t row, uint64_t col) const {
        return s.read().stored_value_text(row, col);
    }
    void add_paper() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.new_paper_tab(cx); });
    }

    // Joins a live, editable session whose operations `link` records.
    std::shared_ptr<RecordingLink> join_session(bool can_edit = true) {
        auto link = std::make_shared<RecordingLink>();
        with([&](VantorApp& a, ui::Context<VantorApp>&) {
            a.collab.in_session = true;
            a.collab.document_id = "doc-1";
            a.collab.link = link->link;
            a.collab.can_edit = can_edit;
        });
        return link;
    }
};

}  // namespace vantorix::testing
