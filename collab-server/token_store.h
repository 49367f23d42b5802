// The token store: the JSON file that maps each bearer token to the
// identity it stands for, read once at start-up, written only when the
// start-up adds identities of its own, and the lookups every connection
// authenticates with.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "collab-server/identity.h"
#include "platform/core/result.h"

namespace collab {

// The token table of `path`. Refused, each with its message: a status that
// cannot be read ("<path>: <system text>"), a file that group or others may
// access ("tokens file <path> is group/world-accessible (mode 644); run
// `chmod 600`"), a file that does not read as UTF-8 ("<path>: <reason>"),
// and text that is not one object of identities (the reader's message,
// ending " at line L column C"). An identity is an object with "user_id",
// "display_name" and "role" (other members ignored) or an array of those
// three; a role is "viewer", "editor" or "host", or {"host": null}; a token
// given twice keeps its later identity.
platform::Result<IdentityMap> parse_identities(const std::filesystem::path& path);

// Writes `identities` to `path` as JSON indented by two spaces, tokens in
// the table's order, no newline at the end. The parent folder is created
// first; the table is written to a new mode-0600 file beside the store,
// which then replaces it, so no one else can ever read a token from it and
// a failed write leaves the old store as it was.
platform::Result<void> save_tokens(const std::filesystem::path& path, const IdentityMap& identities);

// The identity whose token is exactly `token`. Every entry is compared over
// the longer of the two lengths without stopping early, so the time taken
// does not tell whether or where a guess differs from a stored token.
const Identity* identity_for_token(const IdentityMap& identities, std::string_view token);
// The identity an "authorization" field's value names: "Bearer " exactly,
// then the token. A value holding a byte other than visible ASCII and tab
// names nobody. The one bearer rule of the HTTP routes and the websocket
// upgrade.
const Identity* identity_for_authorization(const IdentityMap& identities, std::string_view value);

// The table's entries by display name, byte by byte (a prefix first); equal
// names keep the table's order.
std::vector<std::pair<std::string, Identity>> identities_by_display_name(const IdentityMap& identities);

// A new token: two random version-4 UUIDs from the system's generator as 64
// lower-case hex digits.
std::string new_bearer_token();

// The table a server writes when it finds no token store: one new token
// for an editor named "admin" whose user id is a new random UUID.
IdentityMap first_run_identities();

}  // namespace collab
