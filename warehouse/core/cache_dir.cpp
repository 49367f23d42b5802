/*
 * Works out a project's staging path from XDG_CACHE_HOME or else home_folder(), and fails with an
 * Internal error when neither gives a folder.
 */
#include "warehouse/core/cache_dir.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace warehouse {
namespace {

std::optional<std::string> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system states no limit, hence the fixed size.
    std::vector<char> buf(size > 0 ? size_t(size) : 16384);
    passwd pw{};
    passwd* found = nullptr;
    // A user without an entry is no error code: the call returns 0 and leaves `found` null.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) != 0 || !found) return std::nullopt;
    if (!found->pw_dir || !*found->pw_dir) return std::nullopt;
    // Copied, because pw_dir points into `buf`, which ends here.
    return std::string(found->pw_dir);
}

}  // namespace

WResult<std::filesystem::path> warehouse_cache_dir(std::string_view key) {
    std::filesystem::path cache;
    // The test for '/' also turns down an empty value.
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && xdg[0] == '/') {
        cache = xdg;
    } else if (auto home = home_folder()) {
        cache = std::filesystem::path(*home) / ".cache";
    } else {
        return WarehouseError::internal("no platform cache directory");
    }
    return cache / "vantorix" / std::string(key) / "vantorix";
}

}  // namespace warehouse
