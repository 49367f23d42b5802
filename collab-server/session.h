// The server's sessions, as far as they turn stored projects into document
// states and back: the catalog of the served folder's documents by id,
// `ServerState::get_or_open_session` and `DocSession::to_project`.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "collab-protocol/doc_state.h"
#include "platform/core/result.h"
#include "projectdef/model/project.h"

namespace collab {

// The documents of the served folder: each document id with its project
// file.
class ServerCatalog {
public:
    void add(const Uuid& doc_id, std::filesystem::path file);
    std::optional<std::filesystem::path> file_of(const Uuid& doc_id) const;

private:
    mutable std::mutex mutex_;
    std::unordered_map<Uuid, std::filesystem::path, UuidHash> files_;
};

// The live session of one open document.
class DocSession {
public:
    DocSession(Uuid doc_id, DocState state, std::shared_ptr<const ServerCatalog> catalog)
        : doc_id_(doc_id), catalog_(std::move(catalog)), state_(std::move(state)) {}

    const Uuid& doc_id() const { return doc_id_; }

    // Runs `change` on the state under the session lock.
    template <class Change>
    void with_state(Change&& change) {
        std::lock_guard lock(mutex_);
        change(state_);
    }
    DocState state_copy() const {
        std::lock_guard lock(mutex_);
        return state_;
    }
    // The live text of a Paper, which replaces its stored source.
    void set_paper_text(const std::string& paper, std::string text);

    // The current document as a project: the stored file opened again and
    // brought in line with a copy of the state taken under the lock, the
    // Papers with live texts given them. An unknown document or a file that
    // does not open is the error, and nothing else happens.
    platform::Result<projectdef::Project> to_project() const;

private:
    Uuid doc_id_;
    std::shared_ptr<const ServerCatalog> catalog_;
    mutable std::mutex mutex_;
    DocState state_;
    std::map<std::string, std::string> paper_texts_;
};

class ServerState {
public:
    explicit ServerState(std::shared_ptr<ServerCatalog> catalog) : catalog_(std::move(catalog)) {}

    // The live session of `doc_id`, opened from its project file (without a
    // password) when there is none yet.
    platform::Result<std::shared_ptr<DocSession>> get_or_open_session(const Uuid& doc_id);

    const std::shared_ptr<ServerCatalog>& catalog() const { return catalog_; }

private:
    std::shared_ptr<ServerCatalog> catalog_;
    std::mutex mutex_;
    std::unordered_map<Uuid, std::shared_ptr<DocSession>, UuidHash> sessions_;
};

}  // namespace collab
