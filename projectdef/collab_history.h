// The sign-ins to collaboration servers that succeeded:
// `collab_history.json` in the configuration folder, newest first, at most
// eight, one per server and token. The connect step reads it; a successful
// sign-in adds to it. Access tokens never reach the file: each entry's
// "token" is written empty and the token is filed in the desktop secret
// store under the server and the login's name.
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
// The secret store's account of the key that sealed the tokens of older
// files (read, never written any more).
inline constexpr std::string_view kCollabHistoryAccount = "collab-history";
// A stored token of an older file: this prefix, then the padded Base64 of
// the token sealed as a credentials blob.
inline constexpr std::string_view kSealedTokenPrefix = "sealed:";

// The entries as the file holds them (tokens sealed or, from older files,
// plain). A missing, unreadable or malformed file gives an empty list: every
// element an object with the string keys "name", "server" and "token"
// (others skipped, none twice, none null) or an array of those three
// strings, and nothing but white space after the array.
std::vector<CollabHistoryEntry> read_collab_history_file();

// Whether the bytes read as a history file (read_collab_history_file's
// rules). A file that does not is kept aside before a recording replaces it.
bool collab_history_text_reads(std::string_view bytes);

// The entries with their tokens filled back from the secret store (an
// empty stored token), opened (a sealed one) or as they are (a plain one,
// from older files). Without a store that answers, the entries come back
// without their tokens and one WARN says why.
std::vector<CollabHistoryEntry> load_collab_history(Keyring& keyring);

// The secret store's text under one server and login name: the tokens of
// that server's entries with that name, in list order, as a JSON array.
std::string collab_token_record(const std::vector<std::string>& tokens);

// The file's text: pretty-printed with two-space indents, no line break at
// the end.
std::string collab_history_json(const std::vector<CollabHistoryEntry>& entries);

// Adds a successful sign-in: the entries with the same server and token go,
// the new one comes first, the list keeps eight; the tokens are filed in the
// secret store (a login that falls out of the list leaves none behind) and
// the file is written atomically with mode 0600, every "token" empty.
// Without a store that takes the tokens the logins are still kept, without
// them, and one WARN says why; other failures are logged, never returned.
void record_collab_login(Keyring& keyring, CollabHistoryEntry entry);

}  // namespace projectdef
