// Files the project benchmarks write into the temporary folder, named by
// the program's prefix, its process id and their own name, and removed when
// the program ends.
#pragma once

#include <fmt/format.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace bench_files {

struct Files {
    std::vector<std::filesystem::path> paths;
    ~Files() {
        std::error_code ec;
        for (const auto& p : paths) std::filesystem::remove(p, ec);
    }
};

inline std::filesystem::path temp_file(const std::string& prefix, const std::string& name) {
    static Files files;
    files.paths.push_back(std::filesystem::temp_directory_path() / fmt::format("{}-{}-{}", prefix, ::getpid(), name));
    return files.paths.back();
}

}  // namespace bench_files
