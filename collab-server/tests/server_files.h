// Real project files in a home of the test's own, for the server's tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/doc_state.h"
#include "collab-server/project_names.h"
#include "platform/core/log.h"
#include "platform/core/uuid.h"
#include "platform/crdt/text_doc.h"
#include "projectdef/model/project.h"
#include "projectdef/open.h"
#include "projectdef/save.h"

namespace collab::testing {

namespace fs = std::filesystem;

struct Home {
    explicit Home(const std::string& suffix = "")
        : path(fs::temp_directory_path() / ("vx-home-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + suffix)) {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Home() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    fs::path path;
};

// The bytes of `file` as they are on disk ("" when it cannot be read).
inline std::string bytes_of(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Every log line written while it lives.
struct LogLines {
    explicit LogLines(platform::log::Level level = platform::log::Level::Debug) : old(platform::log::level()) {
        platform::log::set_level(level);
        platform::log::set_sink([this](std::string_view l) {
            std::lock_guard lock(mutex);
            lines.emplace_back(l);
        });
    }
    ~LogLines() {
        platform::log::set_sink({});
        platform::log::set_level(old);
    }
    std::size_t count(std::string_view part) const {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        for (const std::string& l : lines) n += l.find(part) != std::string::npos;
        return n;
    }
    platform::log::Level old;
    mutable std::mutex mutex;
    std::vector<std::string> lines;
};

// A project of one sheet "Sales" holding `cell` at A1, saved at `file`
// with the project id `id`.
inline void write_project(const fs::path& file, const platform::UuidBytes& id, const std::string& cell = "East") {
    projectdef::Project p;
    p.name = "Shop";
    p.project_id = id;
    projectdef::ProjectSheet sales;
    sales.column_names = {"Region"};
    sales.rows = {{cell}};
    sales.col_widths = {90.0f};
    p.sheets = {sales};
    p.tabs = {projectdef::TabMeta{"Sales", projectdef::TabMetaKind::SheetTab, 0, false, ""}};
    fs::create_directories(file.parent_path());
    auto saved = projectdef::project_save(p, file, std::nullopt, std::nullopt);
    ASSERT_TRUE(saved) << saved.message();
}

inline projectdef::Project read_project(const fs::path& file) {
    auto p = projectdef::project_open(file.string(), std::nullopt);
    EXPECT_TRUE(p) << (p ? "" : p.message());
    return p ? std::move(*p) : projectdef::Project{};
}

// A cell of Sales as a reopened file gives it to a new session; "<none>"
// when it is empty.
inline std::string cell_of(const fs::path& file, std::uint32_t row, std::uint32_t col) {
    DocState s = DocState::from_project(read_project(file));
    for (const SheetState& sheet : s.sheets) {
        if (sheet.name != "Sales") continue;
        const std::string* text = sheet.cells->get(CellKey{row, col});
        return text ? *text : "<none>";
    }
    return "<no sheet>";
}

// One cell set on Sales, the way a client's edit arrives.
inline std::vector<DocOp> set_cell(std::uint32_t row, std::uint32_t col, std::string text) {
    return {doc_op::CellSet{sheet_id_for_name("Sales"), row, col, std::move(text)}};
}

// A text update of exactly `size` bytes: one insert of a long ASCII text,
// its length tuned until the encoded update has that size.
inline crdt::Bytes update_of_size(std::size_t size) {
    std::size_t n = size - 16;
    for (;;) {
        crdt::TextDoc d(7);
        crdt::Bytes u = d.insert(0, std::u16string(n, u'a'));
        if (u.size() == size) return u;
        n = n + size - u.size();
    }
}

}  // namespace collab::testing
