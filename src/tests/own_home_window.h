// The offscreen window of `WindowFixture` on a HOME of the test's own: a
// fresh folder named after the test, holding the collaboration pins file
// (VANTORIX_COLLAB_PINS), removed afterwards and the old HOME put back; and
// a wait that keeps drawing the window.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "src/tests/window_fixture.h"

namespace vantorix::testing {

class OwnHomeWindowFixture : public WindowFixture {
protected:
    // `prefix` names the folder: <temp>/<prefix>-<pid>-<test name>.
    explicit OwnHomeWindowFixture(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        if (const char* h = std::getenv("HOME")) saved_home_ = h;
        home_ = std::filesystem::temp_directory_path() /
                (prefix_ + "-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(home_);
        std::filesystem::create_directories(home_);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("VANTORIX_COLLAB_PINS", pins().c_str(), 1);
        WindowFixture::SetUp();
    }
    void TearDown() override {
        WindowFixture::TearDown();
        leave_home();
    }
    // The environment as it was, and the folder gone.
    void leave_home() {
        ::unsetenv("VANTORIX_COLLAB_PINS");
        if (saved_home_) ::setenv("HOME", saved_home_->c_str(), 1);
        std::filesystem::remove_all(home_);
    }
    std::filesystem::path pins() const { return home_ / "pins.json"; }

    // Runs the window until `done` holds, for up to `limit`.
    template <class F>
    bool wait_for(F done, std::chrono::milliseconds limit = std::chrono::milliseconds(10'000)) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            draw();
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    std::filesystem::path home_;
    std::optional<std::string> saved_home_;

private:
    std::string prefix_;
};

}  // namespace vantorix::testing
