/*
 * Turns the JSON replies of the collaboration server into file and folder lists and runs the two
 * GETs that fetch them. list_server_worker uses one client and one set of headers for both
 * requests, parses the file list first and gives up when that fails, so folders are asked for only
 * after the files are in hand. The parser's message for a bad file list is dropped there and the
 * caller gets none. The job's generation goes into the result unchanged, which lets the window
 * tell a stale listing from a current one.
 */
#include "src/collab/server_listing.h"

#include <nlohmann/json.hpp>

#include "src/collab/collab_tls.h"
#include "src/collab/modal_connect.h"

namespace vantorix {
namespace {

// `index` counts from 0 and serves only the messages: a second entry lacking its path gives: file
// list: entry 1 has no "path".
platform::Result<ServerFile> file_entry(const nlohmann::json& entry, size_t index) {
    auto fail = [&](std::string what) {
        return platform::Err("file list: entry " + std::to_string(index) + " " + what);
    };
    ServerFile file;
    if (entry.is_array()) {
        if (entry.size() != 3 || !entry[0].is_string() || !entry[1].is_string() || !entry[2].is_string())
            return fail("is not an array of doc_id, path and name");
        return ServerFile{entry[0].get<std::string>(), entry[1].get<std::string>(), entry[2].get<std::string>()};
    }
    if (!entry.is_object()) return fail("is neither an object nor an array");
    // The first pair fixes the element type that the braced ones after it take. The pointers lead
    // into `file`, so the loop fills the result in place, and the first key that is absent or not
    // a string ends it.
    for (auto [key, field] : {std::pair{"doc_id", &file.doc_id}, {"path", &file.path}, {"name", &file.name}}) {
        auto it = entry.find(key);
        if (it == entry.end()) return fail(std::string("has no \"") + key + "\"");
        if (!it->is_string()) return fail(std::string("has a \"") + key + "\" that is not a string");
        *field = it->get<std::string>();
    }
    return file;
}

}  // namespace

platform::Result<std::vector<ServerFile>> parse_server_files(std::string_view body) {
    nlohmann::json doc;
    try {
        doc = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception& e) {
        return platform::Err(std::string("file list: ") + e.what());
    }
    if (!doc.is_array()) return platform::Err("file list: the reply is not a JSON array");
    std::vector<ServerFile> files;
    files.reserve(doc.size());
    for (size_t i = 0; i < doc.size(); ++i) {
        auto file = file_entry(doc[i], i);
        // One bad entry refuses the whole list, so a caller never gets a partial one.
        if (!file) return file.error();
        files.push_back(std::move(*file));
    }
    return files;
}

std::optional<std::vector<std::string>> parse_server_folders(std::string_view body) {
    try {
        nlohmann::json doc = nlohmann::json::parse(body);
        if (!doc.is_array()) return std::nullopt;
        std::vector<std::string> folders;
        for (const auto& f : doc) {
            if (!f.is_string()) return std::nullopt;
            folders.push_back(f.get<std::string>());
        }
        return folders;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

bool role_can_edit(const std::optional<std::string>& your_role) {
    if (!your_role) return true;
    for (unsigned char c : *your_role)
        if (c != '\t' && (c < 0x20 || c > 0x7e)) return true;
    return *your_role != "viewer";
}

std::vector<std::string> bearer_headers(std::string_view token, std::string_view peer_id) {
    return {"Authorization: Bearer " + std::string(token), "x-peer-id: " + std::string(peer_id)};
}

std::optional<ListingResult> list_server_worker(const ListingJob& job) {
    auto built = collab_tls::http_client(job.server, kListingTimeout);
    if (!built) return std::nullopt;
    const std::string base = server_base_url(job.server);
    const auto headers = bearer_headers(job.token, job.peer_id);
    auto files_reply = built->client->get(base + "/files", headers);
    if (!files_reply) return std::nullopt;
    auto files = parse_server_files(files_reply->body);
    if (!files) return std::nullopt;
    ListingResult result;
    result.files = std::move(*files);
    result.can_edit = role_can_edit(files_reply->header("x-your-role"));
    result.generation = job.generation;
    // Without a reply `folders` stays empty as constructed, and a body that is no array of strings
    // gives an empty vector; the files are kept either way.
    if (auto folders_reply = built->client->get(base + "/folders", headers))
        result.folders = parse_server_folders(folders_reply->body).value_or(std::vector<std::string>{});
    return result;
}

}  // namespace vantorix
