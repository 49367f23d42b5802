// The window's work on the files and folders of the collaboration server it
// is signed in to: the name typed for a new entry checked and made a server
// path, the project a new server file starts as, the names of an upload,
// and the blocking workers of the create, delete and upload requests with
// the texts their outcomes give. The workers run on threads of their own
// and touch nothing but their arguments.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/result.h"
#include "projectdef/model/project.h"

namespace vantorix {

enum class ServerEntryKind : std::uint8_t { File = 0, Folder = 1 };

// A typed name's outcome: the server path to create, or the refusal's
// message, or neither when the name was empty (the entry was cancelled).
struct ServerEntryName {
    std::optional<std::string> path;
    std::string refusal;
};
// The name trimmed, checked (no slash of either kind, no leading dot, no
// folder ending in ".vantor"), a file's ".vantor" added unless it ends so,
// and put under `parent` (empty: the top level).
ServerEntryName server_entry_path(std::string_view parent, std::string_view typed, ServerEntryKind kind);

// A new server file's title: the last name of `path` without every
// trailing ".vantor" ("Reports/Q3.vantor.vantor" gives "Q3").
std::string server_file_title(std::string_view path);

// An empty project named `title`: one sheet tab "Sheet 1" with the columns
// A to Z of width 80, a new random id, both time stamps now.
projectdef::Project new_server_file_project(std::string_view title);

// The name an uploaded project gets: its file's stem and ".vantor";
// "Untitled.vantor" without a path or a UTF-8 stem.
std::string upload_remote_name(const std::optional<std::filesystem::path>& project_path);
// "vantor-upload-<random uuid>.vantor" in a new folder of our own (0700)
// in TMPDIR, else /tmp; `upload_worker` removes both.
std::filesystem::path upload_temp_path();

// The most the server reads of a request body.
inline constexpr std::size_t kServerBodyLimit = 2'097'152;

inline constexpr std::string_view kUploadTooLarge = "the project is larger than the server accepts (2 MB)";

// Where and as whom a worker asks, copied from the session.
struct ServerRequest {
    std::string server;
    std::string token;
    std::string peer_id;
};

// POST "/folders/create": none or the text after "Couldn't create the folder: ".
platform::Result<void> create_folder_worker(const ServerRequest& at, const std::string& path);
// The new project written and POSTed to "/files/create": none or the text
// after "Couldn't create the file: ".
platform::Result<void> create_file_worker(const ServerRequest& at, const std::string& title, const std::string& path);
// DELETE "/folders": none or the text after "Couldn't delete the folder: ".
platform::Result<void> delete_folder_worker(const ServerRequest& at, const std::string& path);
// DELETE "/files/{doc_id}": whether the server deleted it.
bool delete_file_worker(const ServerRequest& at, const std::string& doc_id);
// The temporary file read and removed, its bytes POSTed to "/files/create"
// as `name`: none or the text after "Save As to Server failed: ". A file
// the server would refuse as too large is not sent.
platform::Result<void> upload_worker(const ServerRequest& at, const std::filesystem::path& temp_path,
                                     const std::string& name);

}  // namespace vantorix
