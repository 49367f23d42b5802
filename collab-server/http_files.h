// The answers of the file and folder routes: upload, move and delete of a
// document, and the folder listing, creation and deletion. Each runs the
// server state's work and turns its outcome into the route's status; the
// router has already read the inputs, checked the token and kept viewers
// off. They touch the disk: the router runs them on the blocking pool.
#pragma once

#include <string>
#include <string_view>

#include "collab-server/http_api.h"
#include "collab-server/identity.h"

namespace collab::http {

// 200 {"doc_id":"…"}; 409 for Conflict, 400 for any other refusal.
Response create_file(ServerState& state, std::string_view path, const Identity& who, std::string_view bytes);
// 204; 404 NotFound, 409 Conflict, 400 otherwise.
Response move_file(ServerState& state, const Uuid& doc_id, std::string_view to);
// 204; 404 NotFound, 400 otherwise.
Response delete_file(ServerState& state, const Uuid& doc_id);
// 200 and the sorted JSON array of folder paths.
Response list_folders(const ServerState& state);
// 201; 409 Conflict, 400 otherwise.
Response create_folder(ServerState& state, std::string_view path);
// 204; 404 NotFound, 400 otherwise.
Response delete_folder(ServerState& state, std::string_view path);

}  // namespace collab::http
