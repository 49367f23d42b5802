#include "platform/core/file_bytes.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace platform {
namespace {

namespace fs = std::filesystem;

// Files on both sides of the size from which the parts are read in
// parallel, with sizes that do not fall on a page or a part boundary.
TEST(ReadFileBytes, SmallAndLargeFilesComeBackWhole) {
    const fs::path dir = fs::temp_directory_path() / ("vx-file-bytes-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    for (const size_t size : {size_t{0}, size_t{70'001}, (size_t{64} << 20) + 12'345}) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 2654435761u) >> 13);
        const fs::path path = dir / ("f" + std::to_string(size));
        std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
        auto read = read_file_bytes(path);
        ASSERT_TRUE(read) << size;
        EXPECT_EQ(read->size(), size);
        EXPECT_TRUE(*read == bytes) << size;
    }
    EXPECT_FALSE(read_file_bytes(dir / "missing"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace platform
