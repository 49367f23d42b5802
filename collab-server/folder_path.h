// Folder paths that clients give, relative to the served folder: accepted
// only when they stay inside it, out of the server's own data folder and
// away from names that look like project files.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace collab {

// The server's own folder inside the served one.
inline constexpr std::string_view kServerDataFolder = ".vantor-server";

// `relative` appended to `served` (one "/" between them unless `served`
// ends in one), or none when it is refused: empty, holding a NUL, starting
// with "/" or a "." component, with a ".." component anywhere, with a
// segment that is the server's data folder or ends in ".vantor". A refusal
// carries no message: the caller answers it.
std::optional<std::string> check_folder_path(std::string_view served, std::string_view relative);

}  // namespace collab
