// The sign-ins to collaboration servers that succeeded:
// `collab_history.json` in the configuration folder, newest first, at most
// eight, one per server and token. The connect dialog reads it; a
// successful sign-in adds to it. Access tokens never reach the file in the
// clear: each is sealed under a key of this user kept in the desktop
// secret store.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/json/record.h"
#include "projectdef/credentials.h"

namespace projectdef {

struct CollabHistoryEntry {
    std::string name;    // the display name signed in with
    std::string server;  // the address as the connect dialog gave it
    std::string token;   // the server's access token

    friend bool operator==(const CollabHistoryEntry&, const CollabHistoryEntry&) = default;
};
const json::RecordDesc& json_record(const CollabHistoryEntry*);

inline constexpr std::size_t kMaxCollabHistory = 8;
// The secret store's account of the key that seals the tokens.
inline constexpr std::string_view kCollabHistoryAccount = "collab-history";
// A stored token of the file: this prefix, then the padded Base64 of the
// token sealed as a credentials blob.
inline constexpr std::string_view kSealedTokenPrefix = "sealed:";

// The entries as the file holds them (tokens sealed or, from older files,
// plain). A missing, unreadable or malformed file gives an empty list: every
// element an object with the string keys "name", "server" and "token"
// (others skipped, none twice, none null) or an array of those three
// strings, and nothing but white space after the array.
std::vector<CollabHistoryEntry> read_collab_history_file();

// The entries with their tokens opened. An entry whose sealed token cannot
// be opened (no secret store, another user's key) is left out; a plain
// token is used as it is.
std::vector<CollabHistoryEntry> load_collab_history(Keyring& keyring);

// The file's text: pretty-printed with two-space indents, no line break at
// the end.
std::string collab_history_json(const std::vector<CollabHistoryEntry>& entries);

// Adds a successful sign-in: the entry with the same server and token goes,
// the new one comes first, the list keeps eight; every token is sealed and
// the file is written atomically with mode 0600. Without a working secret
// store nothing is written (WARN "failed to save collab history: no secret
// store"); other failures are logged as well, never returned.
void record_collab_login(Keyring& keyring, CollabHistoryEntry entry);

}  // namespace projectdef
