/*
 * Exercises write_file_atomic on real files: contents after creating and replacing, kept mode
 * bits, symbolic links and failures. The fixture gives each test a folder of its own, and slurp
 * reads the results back. Counting that folder's entries is how a leftover temporary file is
 * noticed.
 */
#include "platform/core/atomic_write.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/core/tests/file_permissions.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// Gives an empty string for a file that cannot be opened as well as for an empty one, so an empty
// result alone does not prove that the file exists.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AtomicWrite : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("vx-atomic-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Process ids are reused, so a folder left by an interrupted run may already have this
        // name.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // A test may have made the folder read-only; without write permission an ordinary user
        // could not remove the files in it.
        fs::permissions(dir, fs::perms::owner_all);
        fs::remove_all(dir);
    }
    size_t entries() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {})); }
    fs::path dir;
};

TEST_F(AtomicWrite, CreatesAndReplacesLeavingNoTemporaryFile) {
    const fs::path file = dir / "state.json";
    ASSERT_TRUE(write_file_atomic(file, "first"));
    EXPECT_EQ(slurp(file), "first");
    ASSERT_TRUE(write_file_atomic(file, std::string(100000, 'x')));
    EXPECT_EQ(slurp(file), std::string(100000, 'x'));
    ASSERT_TRUE(write_file_atomic(file, ""));
    EXPECT_EQ(slurp(file), "");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, ReplacedFileKeepsItsPermissions) {
    const fs::path file = dir / "secret.json";
    ASSERT_TRUE(write_file_atomic(file, "a"));
    ::chmod(file.c_str(), 0600);
    ASSERT_TRUE(write_file_atomic(file, "b"));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicWrite, FollowsASymbolicLink) {
    const fs::path real = dir / "real.json";
    const fs::path link = dir / "link.json";
    ASSERT_TRUE(write_file_atomic(real, "old"));
    // The target is relative to the link's folder, not to the working directory, so the write must
    // resolve it there.
    fs::create_symlink("real.json", link);
    ASSERT_TRUE(write_file_atomic(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(slurp(real), "new");
}

TEST_F(AtomicWrite, FailureInReadOnlyFolderLeavesOldFile) {
    const fs::path file = dir / "keep.json";
    ASSERT_TRUE(write_file_atomic(file, "precious"));
    // Read and execute still allow listing and lookup, so the checks after the block work while
    // creating a file fails.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    {
        testing::ObeyFilePermissions obey;
        auto r = write_file_atomic(file, "replacement");
        ASSERT_FALSE(r);
        EXPECT_NE(r.message().find("write_file_atomic: cannot create"), std::string::npos) << r.message();
    }
    EXPECT_EQ(slurp(file), "precious");
    EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, MissingFolderIsAnError) {
    // Missing parent folders are reported, not created.
    auto r = write_file_atomic(dir / "no" / "such" / "file", "x");
    EXPECT_FALSE(r);
}

}  // namespace
}  // namespace platform
