/*
 * Runs check_folder_path over a table of relative paths: an accepted one comes back joined to the
 * root exactly as written, a refused one gives nullopt.
 */
#include "collab-server/folder_path.h"

#include <gtest/gtest.h>

namespace collab {
namespace {

TEST(FolderPath, KeepsClientsInsideTheServedFolder) {
    // `a/./b` is kept as it stands, while a leading `.` is refused. The NUL case passes its
    // length, because a plain literal would end at `a` and be accepted.
    const struct {
        std::string_view relative;
        std::optional<std::string> joined;
    } cases[] = {
        {"a", "/srv/a"},
        {"a/b", "/srv/a/b"},
        {"a//b", "/srv/a//b"},
        {"a/", "/srv/a/"},
        {"a/./b", "/srv/a/./b"},
        {".hidden", "/srv/.hidden"},
        {"...", "/srv/..."},
        {"", std::nullopt},
        {"/a", std::nullopt},
        {"../a", std::nullopt},
        {"a/../b", std::nullopt},
        {"./a", std::nullopt},
        {".", std::nullopt},
        {".vantor-server", std::nullopt},
        {"a/.vantor-server", std::nullopt},
        {"x.vantor", std::nullopt},
        {"a/x.vantor", std::nullopt},
        {".vantor", std::nullopt},
        {std::string_view("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(check_folder_path("/srv", c.relative), c.joined) << c.relative;
    // One separator between them, whether or not the root ends in one.
    EXPECT_EQ(check_folder_path("/srv/", "a/b"), "/srv/a/b");
}

}  // namespace
}  // namespace collab
