// The version a manual save records: `commit_version_snapshot` finds or
// makes the project's store, derives the key of a password, compares the
// project with the newest version for the message, commits and trims. It
// never reports to the user; its outcome is the history and the log
// ("Vantorix::version_history"). Jobs on one store run one at a time, in
// the order they reach it, also across the program's windows and processes.
// The save beside it hands over the package it writes, so that the
// package is built once; only the entries that changed since the newest
// version are read back and stored.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "projectdef/history/version_store.h"

namespace projectdef {

// The history's key of a project's password: Argon2id (v19, 64 MiB, 3
// passes, 4 lanes) of its UTF-8 bytes salted with the 16 bytes of the id.
platform::Result<CredentialKey> history_key(std::string_view password, const ProjectId& project);

// What one snapshot did, for the caller's tests and the log.
enum class SnapshotOutcome { Committed, Unchanged, NotOpened, NoKey, CommitFailed };

// A place in the queue of one project's snapshots, taken where the save is
// dispatched (the UI thread), so the versions follow the saves' order
// whichever job starts first. Every ticket taken must be run.
struct SnapshotTicket {
    std::string project;  // the project id's text
    std::uint64_t number = 0;
};
SnapshotTicket take_snapshot_ticket(const ProjectId& project);
// A ticket whose job will never run (dropped before it started) gives up
// its turn, so the later ones do not wait for it.
void abandon_snapshot_ticket(const SnapshotTicket& ticket);

// The package of a save, from the file write to the snapshot of the same
// save: the write gives it once built, or gives up (a file that is not a
// plain project file, a failure, a job dropped unrun); the snapshot waits
// for one or the other.
class SavedPackage {
public:
    void give(std::string package);
    void give_up();
    // The package, or nothing when the save gave up.
    std::optional<std::string> take();

private:
    std::mutex mutex_;
    std::condition_variable settled_;
    bool done_ = false;
    std::optional<std::string> package_;
};

// Blocks until the ticket's turn, then runs; run it off the event loop.
// `root` is `history_root()` unless a test gives another. `saved`, when
// given, brings the package of `project` as the save writes it (no
// credential key in it); without it, or when the save gives up, the
// snapshot builds the package itself.
SnapshotOutcome commit_version_snapshot(const SnapshotTicket& ticket, Project project,
                                        std::optional<std::string> password, const std::filesystem::path& root,
                                        std::shared_ptr<SavedPackage> saved = nullptr);
// With a ticket of its own.
SnapshotOutcome commit_version_snapshot(Project project, std::optional<std::string> password,
                                        const std::filesystem::path& root);

}  // namespace projectdef
