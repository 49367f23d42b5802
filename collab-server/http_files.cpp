/*
 * Carries out file and folder requests on the server state and turns each result into a finished
 * response. The functions run straight through on the calling thread, which is why the router
 * posts them to its blocking pool. Moves, deletions and folder creation share one mapping from
 * error to status, while creating a file and listing folders answer with JSON.
 */
#include "collab-server/http_files.h"

#include "collab-protocol/op_writers.h"
#include "collab-server/session.h"

namespace collab::http {
namespace {

Response status_only(unsigned status) {
    Response res{static_cast<bhttp::status>(status), 11};
    res.prepare_payload();
    return res;
}

Response json_answer(std::string body) {
    Response res{bhttp::status::ok, 11};
    res.set(bhttp::field::content_type, "application/json");
    res.body() = std::move(body);
    res.prepare_payload();
    return res;
}

// The caller chooses the status for success, NotFound and Conflict, in that order; any other error
// is 400.
template <class T>
Response http_files_answer(const platform::Result<T, ErrorCode>& done, unsigned ok, unsigned not_found, unsigned conflict) {
    if (done) return status_only(ok);
    if (done.error() == ErrorCode::NotFound) return status_only(not_found);
    if (done.error() == ErrorCode::Conflict) return status_only(conflict);
    return status_only(400);
}

}  // namespace

Response create_file(ServerState& state, std::string_view path, const Identity& who, std::string_view bytes) {
    auto made = state.create_document(path, bytes, who.user_id);
    if (!made) return status_only(made.error() == ErrorCode::Conflict ? 409 : 400);
    std::string out;
    JsonObjectWriter w(out);
    json_append_id(w.key("doc_id"), *made);
    w.close();
    return json_answer(std::move(out));
}

Response move_file(ServerState& state, const Uuid& doc_id, std::string_view to) {
    return http_files_answer(state.move_document(doc_id, to), 204, 404, 409);
}

Response delete_file(ServerState& state, const Uuid& doc_id) {
    // Conflict is given 400 here, the same as the fallback, so a deletion answers only 204, 404 or
    // 400.
    return http_files_answer(state.delete_document(doc_id), 204, 404, 400);
}

Response list_folders(const ServerState& state) {
    std::string out;
    JsonArrayWriter list(out);
    for (const std::string& folder : state.folder_list()) json_append_string(list.next(), folder);
    list.close();
    return json_answer(std::move(out));
}

Response create_folder(ServerState& state, std::string_view path) {
    // NotFound becomes 400 here, unlike in the other calls, so creating a folder does not answer
    // 404.
    return http_files_answer(state.create_folder(path), 201, 400, 409);
}

Response delete_folder(ServerState& state, std::string_view path) {
    return http_files_answer(state.delete_folder(path), 204, 404, 400);
}

}  // namespace collab::http
