// The server's sessions: the catalog of the served folder's documents by
// id, `ServerState::get_or_open_session`, and `DocSession` with its
// document, op log, Paper texts and broadcast ring.
#pragma once

#include <array>
#include <atomic>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "collab-protocol/doc_state.h"
#include "collab-protocol/server_msg.h"
#include "collab-server/apply.h"
#include "collab-server/catalog.h"
#include "collab-server/heartbeat.h"
#include "collab-server/identity.h"
#include "platform/core/channel.h"
#include "platform/core/result.h"
#include "platform/crdt/text_doc.h"
#include "projectdef/model/project.h"

namespace collab {

// The catalog of the served folder behind its lock, which is a leaf: held
// only while the indexes are read or changed, never with another lock or
// across file work.
class ServerCatalog {
public:
    explicit ServerCatalog(std::filesystem::path home) : home_(std::move(home)) {}

    const std::filesystem::path& home() const { return home_; }

    // Catalogues `file`, a project file below the home, under `doc_id`.
    void add(const Uuid& doc_id, const std::filesystem::path& file);
    // The checked file of a catalogued document.
    std::optional<std::filesystem::path> file_of(const Uuid& doc_id) const;
    platform::Result<std::filesystem::path, ErrorCode> doc_path(const Uuid& doc_id) const;
    std::optional<CatalogEntry> entry(const Uuid& doc_id) const;

    // Runs `change` on the catalog under its lock.
    template <class Change>
    auto with(Change&& change) {
        std::lock_guard lock(mutex_);
        return change(catalog_);
    }
    template <class Look>
    auto with(Look&& look) const {
        std::lock_guard lock(mutex_);
        return look(std::as_const(catalog_));
    }

private:
    std::filesystem::path home_;
    mutable std::mutex mutex_;
    Catalog catalog_;
};

// What tells one state of a stored file from another: its device and
// inode, size and modification time. None for a file that cannot be read.
struct FileStamp {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};
std::optional<FileStamp> file_stamp(const std::filesystem::path& file);

// The answer of a Paper text synchronisation: what the caller's state
// vector lacks, and the server text's own state vector after the caller's
// update, both from one hold of the papers lock.
struct TextSyncReply {
    crdt::Bytes update;
    crdt::Bytes state_vector;
};

// One applied batch as the op log keeps it.
struct OpLogEntry {
    std::vector<DocOp> ops;
    std::uint64_t seq = 0;
    Uuid origin;
};

// The sheets and Papers of a document renamed since it was opened: they
// keep their ids, which their names no longer give.
struct HeldDocIds {
    HeldIds sheets;
    HeldIds papers;
};

// The live session of one open document: the document under the session
// lock with the log of the newest batches and the sequence number of the
// last one, the live texts of its Papers under a lock of their own (taken
// only inside the session lock when both are needed), and the broadcast
// ring through which every message reaches every connection.
class ServerState;

class DocSession {
public:
    static constexpr std::size_t kBroadcastSlots = 1024;
    static constexpr std::size_t kLogEntries = 4096;

    // A fresh session: seq 0, an empty log, no Paper texts, text_rev 0 and
    // a broadcast ring without subscribers. `catalog` finds the stored file
    // when the session saves.
    DocSession(Uuid id, DocState state, std::shared_ptr<const ServerCatalog> catalog = nullptr);

    const Uuid& id() const { return id_; }
    // Which opening of its document this session is: every session made in
    // this process has a number of its own, so a reopened document's new
    // session never inherits the old one's saved mark.
    std::uint64_t generation() const { return generation_; }
    // Sends `message` to every subscriber, then wakes every watcher; nobody
    // listening is no error.
    void send(ServerMsg message) const;
    // Calls `wake` after every message sent from now on, on the sending
    // thread and under a lock of its own: it must only note the call and
    // return. The number to forget it by.
    std::uint64_t watch_sends(std::function<void()> wake) const;
    void unwatch_sends(std::uint64_t watch) const;
    // The receivers subscribed now.
    std::size_t subscribers() const { return tx_.receiver_count(); }

    // A session created empty after its document failed to open: it is
    // never saved, checkpointed or served as the stored file, and it goes
    // from the session map when its last connection leaves.
    bool placeholder() const { return placeholder_.load(); }
    void mark_placeholder() { placeholder_.store(true); }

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
    // The live text of a Paper, which replaces its stored source: a fresh
    // text document holding `text` (counted as a change of Paper text).
    void set_paper_text(const std::string& paper, std::string text);
    std::optional<std::string> paper_text(const std::string& paper) const;

    // Synchronises one Paper's shared text: the session of `doc_id` got or
    // opened, the Paper's text document found or created (seeded from the
    // stored Paper of that name, empty when there is none, and then kept),
    // `update` merged when given (over 1 MiB: TooLarge; not an update:
    // Incompatible; empty: nothing; each merge counts in `text_rev`), then
    // the answer against `sv`. The codes of `get_or_open_session` and
    // `doc_path` pass through; a stored file that does not open while
    // seeding is Internal.
    static constexpr std::size_t kMaxTextUpdate = 1'048'576;
    static platform::Result<TextSyncReply, ErrorCode> paper_text_doc(ServerState& state, const Uuid& doc_id,
                                                                     const std::string& paper,
                                                                     std::span<const std::uint8_t> sv,
                                                                     std::optional<std::span<const std::uint8_t>> update);

    // The current document as a project: the stored file opened again and
    // brought in line with a copy of the state taken under the lock, the
    // Papers with live texts given them. An unknown document or a file that
    // does not open is the error, and nothing else happens.
    platform::Result<projectdef::Project> to_project() const;
    // The live session of `doc_id` as a project: NotFound without a live
    // session or with a refused path, Internal when the file does not open.
    // With `held`, the sheets and Papers whose ids are not their names'
    // ids, from the same copy of the state.
    static platform::Result<projectdef::Project, ErrorCode> to_project(const ServerState& state, const Uuid& doc_id,
                                                                       std::uint64_t* seq = nullptr,
                                                                       HeldDocIds* held = nullptr);
    // The same from a given file, with the reader's own error text. With
    // `seq`, the sequence number is read under the same hold of the session
    // lock as the state, so the project holds exactly the batches up to it.
    // With `opened`, the project as the file was read when the session
    // opened, the file is not read again.
    // With `wrote`, the ids and names the project gives the file when it is
    // written, for `note_written` once it is.
    platform::Result<projectdef::Project> to_project_from(const std::filesystem::path& file, std::uint64_t* seq = nullptr,
                                                          std::optional<projectdef::Project> opened = std::nullopt,
                                                          HeldDocIds* held = nullptr, WrittenIds* wrote = nullptr) const;
    // The stored file now holds a project built with `wrote`: its names
    // stand for these ids in the later rebuilds of this session, so a sheet
    // or Paper renamed again after a save is found again in the file.
    void note_written(WrittenIds wrote);

    // Set once the document is deleted: its content must never reach a file
    // again, whoever still holds the session. The first call tells every
    // connection still on the document, with `deleted_notice`, so that no
    // peer goes on typing into a session nobody saves.
    void mark_removed();
    bool removed() const { return removed_.load(); }
    static server_msg::Error deleted_notice() {
        return server_msg::Error{ErrorCode::NotFound, std::string(server_msg::kDocumentDeleted)};
    }

    // Set while a restore writes a stored version over the document's file,
    // and for good once it has: an edit reaching the session then would land
    // in content the restore replaces, which nothing saves, so the batch is
    // refused (Conflict) and its sender told to reload. Taken under the
    // session's lock, so a batch being applied finishes first.
    void set_restoring(bool on);
    bool restoring() const { return restoring_.load(); }

    // The stored Paper of the session's Paper named `paper`, found by the id
    // its stored name stands for (as the rebuild finds it), whatever name it
    // was stored under; by its name alone when the session holds no Paper
    // of that name. The end when the Paper is new.
    std::vector<projectdef::PaperRecord>::iterator stored_paper(projectdef::Project& project,
                                                                const std::string& paper) const;

    // Keeps the project the session was opened from until the first save
    // pass that looks at the session, with the stamp of the file it was read
    // from: a first save then need not read the file again.
    void keep_opened(projectdef::Project project, FileStamp stamp);
    // The kept project when `file` still has the stamp it was read with;
    // taken either way, so it is held only until the first pass.
    std::optional<projectdef::Project> take_opened(const std::filesystem::path& file);

private:
    friend ApplyAnswer apply_doc_ops(DocSession& session, const Uuid& origin, std::vector<DocOp> batch);

    struct Inner {
        DocState state;
        std::deque<OpLogEntry> log;  // oldest first, consecutive numbers
        std::uint64_t seq = 0;
    };

    platform::BroadcastSender<ServerMsg> tx_;
    Uuid id_;
    std::uint64_t generation_;
    std::shared_ptr<const ServerCatalog> catalog_;
    mutable std::mutex inner_mutex_;
    Inner inner_;
    // Paper name -> its shared text document. Lock order: inner, then
    // papers.
    mutable std::mutex papers_mutex_;
    std::map<std::string, std::unique_ptr<crdt::TextDoc>> papers_;
    std::atomic<std::uint64_t> text_rev_{0};
    std::atomic<bool> removed_{false};
    std::atomic<bool> restoring_{false};
    std::mutex opened_mutex_;
    std::optional<std::pair<projectdef::Project, FileStamp>> opened_;
    mutable std::mutex written_mutex_;  // a leaf
    WrittenIds written_;
    std::atomic<bool> placeholder_{false};
    mutable std::mutex watchers_mutex_;  // a leaf
    mutable std::uint64_t next_watch_ = 0;
    mutable std::vector<std::pair<std::uint64_t, std::function<void()>>> watchers_;
};

// The one shared object of a running server: the served folder, the token
// identities, the live sessions, the catalog, the marks of the last saves
// and the HTTP presence tables.
// A session's counters read before its last successful save.
struct SavedMark {
    std::uint64_t seq = 0;
    std::uint64_t text_rev = 0;
    std::uint64_t generation = 0;  // the session it belongs to
};

class ServerState {
public:
    static constexpr std::size_t kMaxSessions = 256;
    static constexpr std::uint16_t kDefaultWsPort = 8787;
    // Far above what waits for a client that keeps reading, even while it
    // takes a long resume.
    static constexpr std::size_t kWsBacklogBytes = std::size_t{256} << 20;

    ServerState(std::filesystem::path home, IdentityMap identities);

    const std::filesystem::path& home() const { return catalog_->home(); }
    // The home's last name, or "server" for a root or a name that is not UTF-8.
    const std::string& name() const { return name_; }
    const IdentityMap& identities() const { return identities_; }
    // The most bytes a websocket connection may have waiting for its peer
    // before it is given up (a peer that reads slower than it is sent to).
    std::size_t ws_backlog_limit() const { return ws_backlog_limit_.load(); }
    void set_ws_backlog_limit(std::size_t bytes) { ws_backlog_limit_.store(bytes); }
    std::uint16_t ws_port() const { return ws_port_.load(); }
    void set_ws_port(std::uint16_t port) { ws_port_.store(port); }

    const std::shared_ptr<ServerCatalog>& catalog() const { return catalog_; }
    // The checked project file of a catalogued document; NotFound otherwise.
    platform::Result<std::filesystem::path, ErrorCode> doc_path(const Uuid& doc_id) const;
    // Gives a catalogued document its new relative path after a move.
    void set_doc_path(const Uuid& doc_id, std::string path);
    // Rewrites the creators file from the catalog: through a temporary file
    // renamed over it, so a failed write leaves the old one. A file the scan
    // found malformed is first kept beside it as ".bak".
    void save_creators() const;
    // Told by the scan that the creators file it found did not parse.
    void set_creators_malformed(bool malformed) { creators_malformed_.store(malformed); }

    // The live session of `doc_id`, if any.
    std::shared_ptr<DocSession> session(const Uuid& doc_id) const;
    // The live session of `doc_id`, opened from its project file (without a
    // password) when there is none yet. NotFound: not catalogued, or its
    // path refused; TooLarge: 256 documents are open (stand-ins do not
    // count) and this is not one of them; Internal: the file did not open. A failure registers nothing.
    // A live stand-in (`placeholder`) is never returned: the file is read
    // again, and once it opens its session takes the stand-in's place and
    // the stand-in's peers are sent Resync ServerReloaded.
    platform::Result<std::shared_ptr<DocSession>, ErrorCode> get_or_open_session(const Uuid& doc_id);
    // Registers `session` unless one is live for its id already; the one
    // live afterwards. Not counted against the limit.
    std::shared_ptr<DocSession> register_session(std::shared_ptr<DocSession> session);
    // Drops the live session of `doc_id`; holders of a reference keep it.
    std::shared_ptr<DocSession> remove_session(const Uuid& doc_id);
    // Drops `session` from the map when it is still the one registered
    // under its id; whether it did.
    bool remove_session_if(const std::shared_ptr<DocSession>& session);
    std::size_t live_sessions() const;
    // The live sessions that are not stand-ins.
    std::size_t opened_sessions() const;
    std::vector<Uuid> live_ids() const;

    // The presence of the HTTP clients, by document.
    HeartbeatPeers& heartbeat_peers() { return heartbeat_peers_; }

    // Writes every live session that changed since its last save back to
    // its project file; the number written. A document that fails is tried
    // again at the next call, with one WARN per run of failures; the final
    // save of a stop (`last`) warns of every document it could not write.
    std::size_t save_dirty_sessions(bool last = false);
    // The mark of `doc_id`'s last save, (0, 0) when none.
    SavedMark saved_mark(const Uuid& doc_id) const;
    // Writes stored version `version` over the document's file, tells its
    // peers to reload (Resync, ServerReloaded) and drops its session. The
    // live document as it stands once no edit lands any more is kept first
    // as a version by `author` (when the newest one does not hold it), so
    // an edit that landed after the requester's checkpoint is not lost.
    // Internal: the history folder cannot be made, the live document cannot
    // be kept, or the file written; NotFound: no such version, or the
    // document's path is refused.
    platform::Result<void, ErrorCode> restore_version(const Uuid& doc_id, std::uint64_t version,
                                                      const std::string& author = {});
    // The server's version histories: ".vantor-server/history" in the home.
    std::filesystem::path history_root() const;
    // Records the live document as a new version by `author` when it
    // differs from the newest one (history.cpp); false when it does not.
    // NotFound: no live session, or the document is no longer served;
    // Internal: the file does not open or the history cannot be written.
    platform::Result<bool, ErrorCode> checkpoint(const Uuid& doc_id, const std::string& author);

    // The file and folder routes' work (doc_files.cpp). A document's save
    // lock is held from the look-up to the catalog change, so a save never
    // writes a moved document's old path or brings a deleted one back.
    // Paths are relative to the home; a ".vantor-server" name is refused.
    // NotFound: refused path; Conflict: something there, the bytes do not
    // open, or their id is served already; Internal: the disk refused.
    platform::Result<Uuid, ErrorCode> create_document(std::string_view path, std::string_view bytes,
                                                      const std::string& creator);
    platform::Result<void, ErrorCode> move_document(const Uuid& doc_id, std::string_view to);
    // A file already gone counts as deleted; a second delete is NotFound.
    platform::Result<void, ErrorCode> delete_document(const Uuid& doc_id);
    platform::Result<void, ErrorCode> create_folder(std::string_view path);
    // The folder is removed first (links as links), then the documents whose
    // files went leave the catalog; Internal when any file survived.
    platform::Result<void, ErrorCode> delete_folder(std::string_view path);
    // Every folder below the home, sorted byte-wise, the data folder left out.
    std::vector<std::string> folder_list() const;

private:
    static constexpr std::size_t kShards = 16;
    struct Shard {
        mutable std::shared_mutex mutex;
        std::unordered_map<Uuid, std::shared_ptr<DocSession>, UuidHash> sessions;
    };
    Shard& shard_of(const Uuid& id) const { return shards_[UuidHash{}(id) % kShards]; }

    std::string name_;
    IdentityMap identities_;
    std::shared_ptr<ServerCatalog> catalog_;
    mutable std::array<Shard, kShards> shards_;
    // The one save lock of each document, held over rebuilding and writing
    // its file, and over a restore's write, Resync and removal.
    std::shared_ptr<std::mutex> save_lock(const Uuid& doc_id);
    // A document out of the catalog, its live session marked removed and
    // dropped; called with its save lock held.
    void drop_document(const Uuid& doc_id);
    // The checkpoint of `live` (the document's session) built over `file`,
    // with the document's save lock held (history.cpp).
    platform::Result<bool, ErrorCode> checkpoint_held(const Uuid& doc_id, DocSession& live,
                                                      const std::filesystem::path& file, const std::string& author);

    // Held over a whole move or folder deletion, before any save lock: a
    // move into or out of a folder never runs while that folder goes.
    std::mutex tree_mutex_;
    mutable std::mutex saved_mutex_;  // a leaf
    std::unordered_map<Uuid, SavedMark, UuidHash> saved_;
    std::unordered_map<Uuid, bool, UuidHash> save_failing_;
    std::mutex save_locks_mutex_;  // a leaf
    std::unordered_map<Uuid, std::shared_ptr<std::mutex>, UuidHash> save_locks_;
    std::atomic<std::uint16_t> ws_port_{kDefaultWsPort};
    std::atomic<std::size_t> ws_backlog_limit_{kWsBacklogBytes};
    mutable std::atomic<bool> creators_malformed_{false};
    // Held from reading the catalog to writing the creators file, so that
    // of two writers the later one writes the later catalog. Taken before
    // the catalog's lock.
    mutable std::mutex creators_mutex_;
    HeartbeatPeers heartbeat_peers_;
};

}  // namespace collab
