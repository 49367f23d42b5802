// Sheets for the tests: their background work (recalculation) runs at once
// and lands on them; and a private temporary folder per test.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "datatable/data_table.h"

namespace projectdef::testing {

class InlineHost : public datatable::SheetHost {
public:
    datatable::DataTable* sheet = nullptr;
    void notify() override {}
    void spawn_background(std::function<UiStep()> work) override {
        UiStep step = work();
        if (sheet && step) step(*sheet);
    }
};

inline std::unique_ptr<datatable::DataTable> fresh_sheet() {
    auto host = std::make_unique<InlineHost>();
    InlineHost* raw = host.get();
    auto sheet = std::make_unique<datatable::DataTable>(std::move(host));
    raw->sheet = sheet.get();
    return sheet;
}

// A test whose TMPDIR is a fresh folder of its own (so the sheets' private
// temporary folder is the test's), removed afterwards.
class OwnTempDir : public ::testing::Test {
protected:
    explicit OwnTempDir(std::string prefix) : prefix_(std::move(prefix)) {}
    void SetUp() override {
        root_ = std::filesystem::temp_directory_path() / (prefix_ + std::to_string(::getpid()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        if (const char* old = std::getenv("TMPDIR")) saved_ = old;
        ::setenv("TMPDIR", root_.c_str(), 1);
    }
    void TearDown() override {
        if (saved_) {
            ::setenv("TMPDIR", saved_->c_str(), 1);
        } else {
            ::unsetenv("TMPDIR");
        }
        // A data set's engine may still be dropping its own scratch folder
        // under the root: a walk that meets a folder going away goes again.
        std::error_code ec;
        for (int tries = 0; tries < 5 && (std::filesystem::remove_all(root_, ec), ec); ++tries) ec.clear();
    }
    std::filesystem::path root_;

private:
    std::string prefix_;
    std::optional<std::string> saved_;
};

}  // namespace projectdef::testing
