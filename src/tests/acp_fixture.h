// A window root object on a test dispatcher whose assistant server runs on
// 127.0.0.1 (port 0), with a libcurl client that makes tool calls while the
// test's thread runs the UI work the calls wait for.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "configs/config_global.h"
#include "datatable/editing/commit.h"
#include "mcp/a1.h"
#include "mcp/tests/support.h"
#include "platform/json/reader.h"
#include "platform/json/writer.h"
#include "platform/ui/app.h"
#include "src/app/app_state.h"

namespace vantorix::testing {

struct ToolAnswer {
    std::string text;
    bool error = false;
};

// HOME points at a folder of the test's own while it runs, so the server's
// token file is made there.
class TestHome {
public:
    TestHome()
        : path_(std::filesystem::temp_directory_path() /
                ("vx-acp-home-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        std::filesystem::create_directories(path_);
        if (const char* h = std::getenv("HOME")) old_ = h;
        ::setenv("HOME", path_.c_str(), 1);
    }
    ~TestHome() {
        if (old_) ::setenv("HOME", old_->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::optional<std::string> old_;
};

class AssistantFixture : public ::testing::Test {
protected:
    TestHome test_home;
    std::shared_ptr<ui::TestDispatcher> dispatcher = std::make_shared<ui::TestDispatcher>();
    ui::App app{dispatcher};
    bool configured = install(app);
    std::optional<AppHandle> window{new_app_state(app)};

    static bool install(ui::App& a) {
        configs::Config config;
        config.ai.mcp_port = 0;
        configs::install_config(a, std::move(config));
        return true;
    }

    template <class F>
    decltype(auto) with(F&& f) {
        return window->update(app, std::forward<F>(f));
    }
    const VantorApp& state() const { return window->read(); }

    void start_server() {
        with([](VantorApp& a, ui::Context<VantorApp>& cx) { a.start_mcp_server(cx); });
        ASSERT_TRUE(state().assistant.running());
    }

    // Runs the UI thread's work until `f` is ready.
    template <class T>
    T pump(std::future<T>& f) {
        while (f.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) dispatcher->run_until_parked();
        dispatcher->run_until_parked();
        return f.get();
    }

    // A POST with the window's token, or with the given Authorization
    // header line (empty: none).
    mcp::test::HttpReply post(const std::string& url, const std::string& body,
                              std::optional<std::string> authorization = std::nullopt) {
        std::vector<std::string> headers = {"Content-Type: application/json"};
        if (!authorization) authorization = "Authorization: Bearer " + state().assistant.token;
        if (!authorization->empty()) headers.push_back(*authorization);
        auto f = std::async(std::launch::async, [url, body, headers] {
            mcp::test::Client client;
            return client.post(url, body, headers);
        });
        return pump(f);
    }

    // One tools/call; its text and error flag.
    ToolAnswer call(const std::string& tool, const std::string& arguments = "{}") {
        const std::string params = R"({"name":")" + tool + R"(","arguments":)" + arguments + "}";
        auto reply = post(state().assistant.url(), mcp::test::rpc("tools/call", params));
        EXPECT_EQ(reply.status, 200) << reply.body;
        auto doc = json::parse(reply.body);
        if (!doc.ok()) {
            ADD_FAILURE() << reply.body;
            return {};
        }
        const json::Value* result = doc->find("result");
        if (!result) {
            ADD_FAILURE() << reply.body;
            return {};
        }
        ToolAnswer out;
        out.text = result->find("content")->as_array().at(0).find("text")->as_string();
        if (const json::Value* e = result->find("isError")) out.error = e->as_bool();
        return out;
    }

    // The sheet of the active tab.
    SheetHandle active_sheet() const { return *state().active_sheet(); }

    // Types each text into its cell through the commit path.
    void type(const SheetHandle& sheet, std::initializer_list<std::pair<const char*, std::string>> cells) {
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) {
            for (const auto& [a1, text] : cells) {
                auto cell = mcp::a1::parse_cell(a1);
                ASSERT_TRUE(cell) << a1;
                ASSERT_FALSE(datatable::enter_cell_text(t, cell->row, cell->col, text)) << a1;
            }
        });
        dispatcher->run_until_parked();
    }

    // A sheet holding a data set of texts: the header is row 1.
    void load_rows(const SheetHandle& sheet, std::vector<std::string> header, std::vector<datatable::TextRow> rows) {
        auto ds = std::make_shared<const datatable::Dataset>(
            datatable::Dataset::from_rows("t", std::move(header), std::move(rows)));
        sheet.update(app, [&](DataTable& t, ui::Context<DataTable>&) { t.load_dataset(ds); });
        dispatcher->run_until_parked();
    }

    // A new sheet tab made through the tool.
    SheetHandle create_sheet(const std::string& name) {
        EXPECT_FALSE(call("workspace_create_sheet", R"({"name":")" + name + R"("})").error);
        return active_sheet();
    }
};

}  // namespace vantorix::testing
