// The per-project folder for staged query results:
//   <cache>/vantorix/<key>/vantorix
// where <cache> is XDG_CACHE_HOME when it is an absolute path, else .cache
// under the home folder (HOME when set and not empty, else the user
// database's entry). Pure computation: nothing is created or checked.
#pragma once

#include "warehouse/core/error.h"

#include <filesystem>
#include <string_view>

namespace warehouse {

WResult<std::filesystem::path> warehouse_cache_dir(std::string_view key);

}  // namespace warehouse
