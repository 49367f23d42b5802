// The file-system steps of the server's file and folder routes that must not
// race with whatever else touches the served folder: putting a file in place
// without replacing anything, and removing a folder without ever following
// a link out of it.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace collab {

// Renames `from` to `to` unless something is at `to`; 0 or the errno
// (EEXIST when `to` was taken). Where the file system refuses the
// no-replace flag, the file is linked at `to` and then unlinked at `from`,
// which never replaces either.
int rename_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

// Removes `path` and, when it is a folder, everything in it. A link, named
// by `path` or found below it, is removed as a link: nothing it points at is
// touched. Goes on past entries it cannot remove; whether everything went.
bool remove_tree_no_follow(const std::filesystem::path& path);

// The names of a '/'-separated relative path with empty and "." names
// dropped, joined by '/' again: "a//b/./c/" gives "a/b/c".
std::string plain_relative(std::string_view path);

// Whether a '/'-separated path names the server's data folder anywhere.
bool names_data_folder(std::string_view path);

}  // namespace collab
