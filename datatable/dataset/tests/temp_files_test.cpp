/*
 * Checks the temp folder and its files against the real file system: the folder belongs to the
 * current user with mode 0700, and a created file sits in it under its own name until its owner is
 * destroyed. Name parts that hold a path separator are refused. The last test points TMPDIR at a
 * folder made for it and restores the variable before it judges the result.
 */
#include "datatable/dataset/temp_files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace datatable {
namespace {

TEST(TempFiles, CreatedExclusivelyInPrivateFolderAndRemovedOnRelease) {
    auto dir = private_temp_dir();
    ASSERT_TRUE(dir) << dir.message();
    struct stat st {};
    // lstat does not follow a symbolic link, so a link in the folder's place fails the directory
    // check.
    ASSERT_EQ(::lstat(dir->c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());

    std::filesystem::path first, second;
    {
        auto a = TempFile::create("zorbel-", ".parquet");
        auto b = TempFile::create("zorbel-", ".parquet");
        ASSERT_TRUE(a && b);
        first = a->path();
        second = b->path();
        EXPECT_NE(first, second);
        EXPECT_EQ(first.parent_path(), *dir);
        EXPECT_EQ(first.extension(), ".parquet");
        EXPECT_TRUE(std::filesystem::exists(first));
        // The move hands the file on without removing it; leaving the block then removes both
        // files.
        TempFile moved = std::move(a).value();
        EXPECT_TRUE(std::filesystem::exists(moved.path()));
    }
    EXPECT_FALSE(std::filesystem::exists(first));
    EXPECT_FALSE(std::filesystem::exists(second));
}

TEST(TempFiles, RefusesNamePartsThatLeaveTheFolder) {
    EXPECT_FALSE(TempFile::create("../x", ".csv"));
    EXPECT_FALSE(TempFile::create("x", "/y"));
}

TEST(TempFiles, RefusesAFolderOpenToOthers) {
    char pattern[] = "/tmp/datatable-tmpdir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    std::string base = pattern;
    std::string dir = base + "/vantorix-" + std::to_string(::getuid());
    ASSERT_EQ(::mkdir(dir.c_str(), 0777), 0);
    // mkdir's mode is cut by the umask; chmod gives the full 0777 the refusal needs.
    ASSERT_EQ(::chmod(dir.c_str(), 0777), 0);
    std::string old = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    bool had = getenv("TMPDIR") != nullptr;
    setenv("TMPDIR", base.c_str(), 1);
    auto refused = private_temp_dir();
    if (had) setenv("TMPDIR", old.c_str(), 1); else unsetenv("TMPDIR");
    std::filesystem::remove_all(base);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.message().find("open to other users"), std::string::npos);
}

}  // namespace
}  // namespace datatable
