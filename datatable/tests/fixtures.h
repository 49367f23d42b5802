// Test fixtures: a private scratch folder per test and small data files
// written into it, Parquet files through DuckDB's COPY.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace datatable::testing {

class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(std::string_view name, std::string_view content) const;
    // Runs `COPY (<select>) TO '<file>' (<options>)` in a scratch database.
    std::filesystem::path copy_to(std::string_view name, std::string_view select, std::string_view options) const;

private:
    std::filesystem::path path_;
};

}  // namespace datatable::testing
