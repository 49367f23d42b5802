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
    // In file order; empty without a file, for "[]" and for a bad file.
    std::vector<DocOp> ops;
    // Where a file that did not read back (not UTF-8, not one array of
    // operations, trailing text) was moved: "<doc_id>.json.bad" beside it.
    std::optional<std::filesystem::path> set_aside;
};

// Reads the journal at `path` without changing it when it reads back; a
// file that does not is renamed, never left to be overwritten silently.
Replay read_journal(const std::filesystem::path& path);

// The warning card for a journal moved aside.
std::string set_aside_card_text(const std::filesystem::path& bad);

// The information card after a replay of `n` operations.
std::string merged_card_text(std::size_t n);

}  // namespace vantorix::collab_journal
