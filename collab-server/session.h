// The server's sessions: the catalog of the served folder's documents by
// id, `ServerState::get_or_open_session`, and `DocSession` with its
// document, op log, Paper texts and broadcast ring.
#pragma once

#include <atomic>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "collab-protocol/doc_state.h"
#include "collab-protocol/server_msg.h"
#include "collab-server/apply.h"
#include "platform/core/channel.h"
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

// One applied batch as the op log keeps it.
struct OpLogEntry {
    std::vector<DocOp> ops;
    std::uint64_t seq = 0;
    Uuid origin;
};

// The live session of one open document: the document under the session
// lock with the log of the newest batches and the sequence number of the
// last one, the live texts of its Papers under a lock of their own (taken
// only inside the session lock when both are needed), and the broadcast
// ring through which every message reaches every connection.
class DocSession {
public:
    static constexpr std::size_t kBroadcastSlots = 1024;
    static constexpr std::size_t kLogEntries = 4096;

    // A fresh session: seq 0, an empty log, no Paper texts, text_rev 0 and
    // a broadcast ring without subscribers. `catalog` finds the stored file
    // when the session saves.
    DocSession(Uuid id, DocState state, std::shared_ptr<const ServerCatalog> catalog = nullptr);

    const Uuid& id() const { return id_; }

    // A receiver of every message sent from now on.
    platform::BroadcastReceiver<ServerMsg> subscribe() const { return tx_.subscribe(); }
    // The sequence number of the last applied batch.
    std::uint64_t current_seq() const;
    // The batches after `since`, in order, as ApplyCells; none (a gap: the
    // client needs a snapshot) when the log no longer reaches back to
    // since + 1, or when `since` is beyond this session's numbers (a client
    // of an earlier session, before a restart or a restore).
    std::optional<std::vector<ServerMsg>> ops_since(std::uint64_t since) const;
    // Grows once per applied change of a Paper text and once per batch that
    // moved Paper texts.
    std::uint64_t text_rev() const { return text_rev_.load(); }

    // Runs `change` on the state under the session lock.
    template <class Change>
    void with_state(Change&& change) {
        std::lock_guard lock(inner_mutex_);
        change(inner_.state);
    }
    DocState state_copy() const {
        std::lock_guard lock(inner_mutex_);
        return inner_.state;
    }
    // The live text of a Paper, which replaces its stored source.
    void set_paper_text(const std::string& paper, std::string text);
    std::optional<std::string> paper_text(const std::string& paper) const;

    // The current document as a project: the stored file opened again and
    // brought in line with a copy of the state taken under the lock, the
    // Papers with live texts given them. An unknown document or a file that
    // does not open is the error, and nothing else happens.
    platform::Result<projectdef::Project> to_project() const;

private:
    friend ApplyAnswer apply_doc_ops(DocSession& session, const Uuid& origin, std::vector<DocOp> batch);

    struct Inner {
        DocState state;
        std::deque<OpLogEntry> log;  // oldest first, consecutive numbers
        std::uint64_t seq = 0;
    };

    platform::BroadcastSender<ServerMsg> tx_;
    Uuid id_;
    std::shared_ptr<const ServerCatalog> catalog_;
    mutable std::mutex inner_mutex_;
    Inner inner_;
    // Paper name -> its live text. Lock order: inner, then papers.
    mutable std::mutex papers_mutex_;
    std::map<std::string, std::string> papers_;
    std::atomic<std::uint64_t> text_rev_{0};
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
