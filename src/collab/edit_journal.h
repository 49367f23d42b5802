// The offline edit journal of a shared document: the operations the edit
// sender has taken from the edit queue and not yet seen delivered or
// refused, so that they survive a quit, a crash or a lost connection and
// reach the server at the next open of the same document.
//
// One file per server and document:
// $HOME/.config/vantorix/collab-journal/<server key>/<doc_id>.json, where the
// server key is the first 16 hex digits of the SHA-256 of the server address
// as the session stores it (so one project opened from two servers keeps two
// journals). HOME falls back to USERPROFILE, then to "."; a variable set to
// nothing is used as it is. The file is one compact JSON array of
// operations in queue order; the sender rewrites it whole, atomically, each
// time its pending list changes, and removes it when the list is empty.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/doc_op.h"

namespace vantorix::collab_journal {

using collab::DocOp;

// HOME, else USERPROFILE, else ".".
std::filesystem::path collab_home();

// Whether a text from the server may stand as one component of a local path:
// not empty, not "." or "..", and without "/", "\" or NUL.
bool is_single_component(std::string_view name);

// The first 16 lower-case hex digits of SHA-256 of the server address.
std::string server_key(std::string_view server);

// The journal of `doc_id` on `server`; none when the id cannot name a file.
std::optional<std::filesystem::path> journal_path(std::string_view server, std::string_view doc_id);

// "[" the operations, "," between, "]", no white space outside strings.
std::string journal_text(std::span<const DocOp> ops);

// What an attach found in a journal.
struct Replay {
    // In file order; empty without a file, for "[]" and for a bad file,
    // but for one cut short (`cut`): the operations that stand whole before
    // its end.
    std::vector<DocOp> ops;
    bool cut = false;
    // Where a file that did not read back (not UTF-8, not one array of
    // operations, trailing text) was moved: "<doc_id>.json.bad" beside it,
    // or "<doc_id>.json.bad.N" (N from 2) when an earlier one holds that name.
    std::optional<std::filesystem::path> set_aside;
};

// Reads the journal at `path` without changing it when it reads back; a
// file that does not is renamed, never left to be overwritten silently.
// A file that ends before its list does (a write cut short) gives the
// operations before the cut, and is set aside too.
Replay read_journal(const std::filesystem::path& path);

// The writers of this process's journals. Several windows of one user may
// hold the same document of the same server, each with its own edit
// sender, and a window may open a document again while the sender of the
// last open still has edits to deliver: one file, several writers. Each
// writer (an owner) keeps its pending list here, and the file always holds
// every owner's list, one after the other in the order they came, so that
// no writer overwrites another's edits. An owner that ended leaves its list
// in the file until the next attach takes it.
struct Claim {
    Replay replay;
    std::uint64_t owner = 0;
};

// For an attach: what to replay, held by a new owner of `path`. With no
// running owner that is the file, read as `read_journal` reads it; while
// another sender still writes the file (and will deliver its own list), it
// is only the lists ended owners left behind.
Claim claim_journal(const std::filesystem::path& path);

// For a sender started on a journal its caller read itself (into `ops`):
// the lists ended owners left are the file's and are dropped; a new owner
// holding `ops`.
std::uint64_t join_journal(const std::filesystem::path& path, std::vector<DocOp> ops);

// Replaces `owner`'s list with `ops` and writes every owner's list to the
// file atomically (owner-only), or removes the file when all are empty.
// The write's error text on failure.
std::optional<std::string> write_journal_list(const std::filesystem::path& path, std::uint64_t owner,
                                              std::vector<DocOp> ops);

// `owner` ended: its last list stays in the file for the next claim.
void leave_journal(const std::filesystem::path& path, std::uint64_t owner);

// How many operations the ended owners of `path` left for the next claim.
std::size_t left_count(const std::filesystem::path& path);

// The card of the windows still open on a journal when another window of
// the process closed leaving `n` operations in it.
std::string left_card_text(std::size_t n);

// The warning card for a journal moved aside; `cut`: its operations before
// the cut were merged.
std::string set_aside_card_text(const std::filesystem::path& bad, bool cut = false);

// The information card after a replay of `n` operations.
std::string merged_card_text(std::size_t n);

}  // namespace vantorix::collab_journal
