/*
 * Runs the snapshot jobs of saves one at a time per project. A job takes a numbered ticket, waits
 * in `Turn` until its number is served, derives the key, gets the package from the save or builds
 * it, and then commits under the store's file lock if something changed. The queues sit in one
 * process-wide table behind one mutex, and the file lock covers other processes. Each ticket must
 * be either run or abandoned, since a number that is never passed holds up every later one of that
 * project.
 */
#include "projectdef/history/snapshot.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>

#include <openssl/crypto.h>

#include "platform/core/log.h"
#include "projectdef/encrypt/container.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/xlsx/write.h"

namespace projectdef {
namespace {

constexpr std::string_view kSnapshotLog = "Vantorix::version_history";

// The queue of each project's snapshots within the process.
struct Queue {
    // Both counters start at 0, so a project's first ticket runs without waiting.
    std::uint64_t next = 0;     // the next ticket to hand out
    std::uint64_t serving = 0;  // the ticket whose job may run
    // Numbers given up before their turn, kept until `advance` reaches them.
    std::set<std::uint64_t> abandoned;
    // Past the served ticket and every abandoned one after it.
    void advance() {
        // With 3 served and 4 and 5 abandoned, this goes to 4, erases it, goes to 5, erases it,
        // and stops at 6. Call it with the mutex held.
        ++serving;
        while (abandoned.erase(serving)) ++serving;
    }
};
struct Turns {
    std::mutex mutex;
    // Shared by all projects, so a change must wake every waiter; each then checks its own queue.
    std::condition_variable changed;
    std::map<std::string, Queue> queues;
};
Turns& turns() {
    static Turns t;
    return t;
}

// Holds a ticket's turn while it lives, and serves the next one after.
class Turn {
public:
    // The mutex is held only while checking. The turn itself is the `serving` number, so others
    // can take or abandon tickets while the job runs.
    explicit Turn(const SnapshotTicket& ticket) : ticket_(ticket) {
        std::unique_lock lock(turns().mutex);
        turns().changed.wait(lock, [&] { return turns().queues[ticket_.project].serving == ticket_.number; });
    }
    ~Turn() {
        {
            std::lock_guard lock(turns().mutex);
            turns().queues[ticket_.project].advance();
        }
        turns().changed.notify_all();
    }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    SnapshotTicket ticket_;
};

// The store's lock file, for other processes on the same history.
class StoreFileLock {
public:
    explicit StoreFileLock(const std::filesystem::path& store) {
        // Close-on-exec keeps a started program from inheriting the descriptor, which would hold
        // the lock after this one is closed.
        fd_ = ::open((store / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~StoreFileLock() {
        if (fd_ >= 0) ::close(fd_);
    }
    StoreFileLock(const StoreFileLock&) = delete;
    StoreFileLock& operator=(const StoreFileLock&) = delete;

private:
    int fd_ = -1;
};

// A plain overwrite just before the memory is freed may be optimized away; OPENSSL_cleanse is not.
void wipe(std::optional<std::string>& text) {
    if (text && !text->empty()) OPENSSL_cleanse(text->data(), text->size());
    text.reset();
}

}  // namespace

// The first of `give` and `give_up` settles the outcome; later calls change nothing.
void SavedPackage::give(std::string package) {
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        package_ = std::move(package);
        done_ = true;
    }
    settled_.notify_all();
}

void SavedPackage::give_up() {
    {
        std::lock_guard lock(mutex_);
        if (done_) return;
        done_ = true;
    }
    settled_.notify_all();
}

// Call it once: a moved-from optional still counts as holding a value, so a second call would not
// return nothing.
std::optional<std::string> SavedPackage::take() {
    std::unique_lock lock(mutex_);
    settled_.wait(lock, [&] { return done_; });
    return std::move(package_);
}

SnapshotTicket take_snapshot_ticket(const ProjectId& project) {
    SnapshotTicket t{uuid_text(project), 0};
    std::lock_guard lock(turns().mutex);
    t.number = turns().queues[t.project].next++;
    return t;
}

void abandon_snapshot_ticket(const SnapshotTicket& ticket) {
    {
        std::lock_guard lock(turns().mutex);
        Queue& q = turns().queues[ticket.project];
        // If the turn has already come, no job will move the queue on, so it is done here;
        // otherwise `advance` skips the number later.
        if (q.serving == ticket.number) q.advance();
        else q.abandoned.insert(ticket.number);
    }
    turns().changed.notify_all();
}

// The id as salt gives one password a different key in each project, yet the same key at every
// save of one project.
platform::Result<CredentialKey> history_key(std::string_view password, const ProjectId& project) {
    CredentialKey key{};
    const std::string_view salt(reinterpret_cast<const char*>(project.data()), project.size());
    if (auto failed = argon2id_key(password, salt, key)) {
        wipe_key(key);
        return platform::Err("Argon2 hash error: " + *failed);
    }
    return key;
}

SnapshotOutcome commit_version_snapshot(const SnapshotTicket& ticket, Project project,
                                        std::optional<std::string> password, const std::filesystem::path& root,
                                        std::shared_ptr<SavedPackage> saved) {
    // Declared first and so destroyed last: the next job starts only after the file lock is
    // released and the key wiped, on every return path.
    Turn turn(ticket);
    auto store = version_store_dir(root, project.project_id);
    if (!store) {
        wipe(password);
        VX_LOG_WARN(kSnapshotLog, "version history: open failed: {}", store.message());
        return SnapshotOutcome::NotOpened;
    }
    std::optional<CredentialKey> key;
    if (password) {
        auto derived = history_key(*password, project.project_id);
        // Wiped before the result is checked, so the failure path leaves no password either.
        wipe(password);
        // A project saved with a password never gets a version in the clear.
        if (!derived) {
            VX_LOG_WARN(kSnapshotLog, "version history: {}", derived.message());
            return SnapshotOutcome::NoKey;
        }
        key = *derived;
        // The assignment copied the key, so the result's own copy needs wiping too.
        wipe_key(*derived);
    }
    // Declared after `key`, so it runs while `key` still exists.
    struct KeyWipe {
        std::optional<CredentialKey>& key;
        ~KeyWipe() {
            if (key) wipe_key(*key);
        }
    } key_wipe{key};

    // May block until the save settles, so it comes before the file lock, which other processes
    // may be waiting for.
    std::optional<std::string> package = saved ? saved->take() : std::nullopt;
    saved.reset();
    if (!package) {
        auto built = xlsx_write(project);
        if (!built) {
            VX_LOG_WARN(kSnapshotLog, "version history: commit failed: {}", built.message());
            return SnapshotOutcome::CommitFailed;
        }
        package = std::move(*built);
    }
    auto entries = package_entries(*package);
    if (!entries) {
        VX_LOG_WARN(kSnapshotLog, "version history: commit failed: {}", entries.message());
        return SnapshotOutcome::CommitFailed;
    }

    // Taken before the index is read and held to the end, so the newest version compared is still
    // the newest at the commit.
    StoreFileLock lock(*store);
    auto index = read_index(*store);
    std::string message;
    if (!index || index->empty()) {
        message = "Initial version";
    } else {
        // An entry whose bytes have the newest version's object id is
        // unchanged: it is neither read back nor stored again.
        const auto objects = entry_objects(*entries, key);
        if (same_content(*store, index->back(), *entries, objects, key)) {
            // Nothing changed since the newest version: the history stays as it is.
            VX_LOG_DEBUG(kSnapshotLog, "version history: nothing changed since version {}", index->back().id);
            return SnapshotOutcome::Unchanged;
        }
        // A newest version that can't be loaded only costs the detailed message; the commit goes
        // ahead.
        if (auto newest = load_version_over(*store, index->back(), *entries, objects, key); !newest) {
            message = "Saved";
        } else {
            // Bytes that differ with nothing the comparison sees (a
            // volatile formula's new result, the writer's clock) are no new
            // version either.
            const ProjectDiff diff = diff_snapshots(*newest, project);
            if (diff.empty()) {
                VX_LOG_DEBUG(kSnapshotLog, "version history: no difference from version {}", index->back().id);
                return SnapshotOutcome::Unchanged;
            }
            message = diff_summary(diff.counts());
        }
    }
    SnapshotOutcome outcome = SnapshotOutcome::Committed;
    auto committed = commit_version_entries(*store, *entries, message, std::nullopt, key, *package);
    if (!committed) {
        VX_LOG_WARN(kSnapshotLog, "version history: commit failed: {}", committed.message());
        outcome = SnapshotOutcome::CommitFailed;
    } else {
        VX_LOG_DEBUG(kSnapshotLog, "version history: committed version {} \"{}\"", *committed, message);
    }
    // Runs after a failed commit as well, and its own failure is only logged, leaving the outcome
    // as it was.
    if (auto pruned = compact_index(*store); !pruned)
        VX_LOG_WARN(kSnapshotLog, "version history: prune failed: {}", pruned.message());
    return outcome;
}

SnapshotOutcome commit_version_snapshot(Project project, std::optional<std::string> password,
                                        const std::filesystem::path& root) {
    // The id is read before `project` is moved from. With no `saved` passed, the package is built
    // by the job itself.
    const SnapshotTicket ticket = take_snapshot_ticket(project.project_id);
    return commit_version_snapshot(ticket, std::move(project), std::move(password), root);
}

}  // namespace projectdef
