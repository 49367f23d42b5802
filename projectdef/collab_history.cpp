/*
 * Keeps past sign-ins in two places, the logins in a JSON file and their tokens in the secret
 * store, and joins the two again on reading. The join rests on order: a login's tokens form one
 * JSON array, and the nth file entry with that server and name takes the nth token. Recording
 * therefore loads the whole list with its tokens, changes it, rewrites the store's records and
 * then writes the file with blank tokens. Reading also accepts tokens held in the file itself,
 * sealed or plain. Store errors travel as text to the loading and recording functions, which log
 * one warning and carry on.
 */
#include "projectdef/collab_history.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/core/atomic_write.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
#include "platform/core/utf8.h"
#include "projectdef/metadata/text_forms.h"
#include "projectdef/recent.h"
#include "projectdef/records/writer.h"

namespace projectdef {
namespace {

using json::Presence;

constexpr json::FieldDesc kEntryFields[] = {
    json::field<&CollabHistoryEntry::name>("name", Presence::Required),
    json::field<&CollabHistoryEntry::server>("server", Presence::Required),
    json::field<&CollabHistoryEntry::token>("token", Presence::Required),
};
constexpr json::RecordDesc kEntryRecord{"CollabHistoryEntry", kEntryFields};

constexpr std::string_view kLogTarget = "projectdef::recent";

std::filesystem::path history_path() { return config_file_path("collab_history.json"); }

// This user's sealing key from the store; with `create`, a new one is made
// and filed when the store has none. None when the store cannot serve.
std::optional<std::string> open_token(const std::string& stored, const std::optional<CredentialKey>& key);

// The key that sealed the tokens of older files; none when the store has
// none or cannot serve.
std::optional<CredentialKey> history_key(Keyring& keyring) {
    // Every failure on this path ends as no key, without a message; load_with_tokens then hands
    // the sealed tokens back blank.
    auto entry = keyring.credential_keyring_entry(kCollabHistoryAccount);
    if (!entry) return std::nullopt;
    auto text = (*entry)->get_password();
    if (!text || !*text) return std::nullopt;
    auto bytes = base64_decode(**text);
    OPENSSL_cleanse((*text)->data(), (*text)->size());
    if (!bytes) return std::nullopt;
    std::optional<CredentialKey> key;
    // Only an exact length is accepted, because the copy fills the whole key array from these
    // bytes.
    if (bytes->size() == CredentialKey{}.size()) {
        key.emplace();
        std::memcpy(key->data(), bytes->data(), key->size());
    }
    OPENSSL_cleanse(bytes->data(), bytes->size());
    return key;
}

using LoginKey = std::pair<std::string, std::string>;  // server, login name

// The tokens filed under one login, in list order; the store's error when it
// cannot answer. A damaged record reads as no tokens.
platform::Result<std::vector<std::string>> stored_tokens(Keyring& keyring, const LoginKey& login) {
    auto entry = keyring.collab_token_entry(login.first, login.second);
    if (!entry) return entry.error();
    auto text = (*entry)->get_password();
    if (!text) return text.error();
    if (!*text) return std::vector<std::string>{};
    auto tokens = json::from_text<std::vector<std::string>>(**text);
    // Wiped before the parse result is looked at, so the text of a damaged record is cleared too.
    OPENSSL_cleanse((*text)->data(), (*text)->size());
    if (!tokens) return std::vector<std::string>{};
    return std::move(*tokens);
}

// The file's entries with their tokens; `failure` gets the store's first
// error, the caller logs it.
std::vector<CollabHistoryEntry> load_with_tokens(Keyring& keyring, std::optional<std::string>& failure) {
    std::vector<CollabHistoryEntry> stored = read_collab_history_file();
    const bool any_sealed = std::any_of(stored.begin(), stored.end(), [](const CollabHistoryEntry& e) {
        return e.token.starts_with(kSealedTokenPrefix);
    });
    // The key is fetched only when some entry needs it; a file without sealed tokens causes no
    // request for that account.
    std::optional<CredentialKey> key = any_sealed ? history_key(keyring) : std::nullopt;
    std::map<LoginKey, std::vector<std::string>> records;
    std::map<LoginKey, std::size_t> seen;
    for (CollabHistoryEntry& e : stored) {
        const LoginKey login{e.server, e.name};
        // Counts every entry of a login, also one whose token is in the file, because recording
        // files one array element per entry. For logins A, B, A the second A has position 1 and
        // reads the second token of A's record.
        const std::size_t position = seen[login]++;
        if (e.token.empty()) {
            // After the first store error no more records are requested and later blank entries
            // stay blank, while sealed and plain tokens are still handled.
            if (failure) continue;
            auto found = records.find(login);
            if (found == records.end()) {
                auto tokens = stored_tokens(keyring, login);
                if (!tokens) {
                    failure = tokens.message();
                    continue;
                }
                found = records.emplace(login, std::move(*tokens)).first;
            }
            // A record shorter than the login's entries leaves the surplus blank: with two entries
            // and one stored token, only the first gets a token.
            if (position < found->second.size()) e.token = found->second[position];
        } else if (e.token.starts_with(kSealedTokenPrefix)) {
            // A token that cannot be opened becomes empty, so its sealed text is not mistaken for
            // a usable token.
            e.token = open_token(e.token, key).value_or("");
        }
    }
    if (key) wipe_key(*key);
    // The entries hold their own copies by now, so the cached ones can be cleared.
    for (auto& [login, tokens] : records)
        for (std::string& t : tokens) OPENSSL_cleanse(t.data(), t.size());
    return stored;
}

// Text without the prefix is a plain token and comes back unchanged. A missing key, bad Base64 or
// a failed decryption gives none.
std::optional<std::string> open_token(const std::string& stored, const std::optional<CredentialKey>& key) {
    if (!stored.starts_with(kSealedTokenPrefix)) return stored;
    if (!key) return std::nullopt;
    auto blob = base64_decode(std::string_view(stored).substr(kSealedTokenPrefix.size()));
    if (!blob) return std::nullopt;
    auto plain = open_credentials_blob(*blob, *key);
    if (!plain) return std::nullopt;
    return std::move(*plain);
}

}  // namespace

const json::RecordDesc& json_record(const CollabHistoryEntry*) { return kEntryRecord; }

bool collab_history_text_reads(std::string_view bytes) {
    return platform::utf8_valid(bytes) && static_cast<bool>(json::from_text<std::vector<CollabHistoryEntry>>(bytes));
}

// A missing file and a damaged one look the same to the caller; record_collab_login tells them
// apart through collab_history_text_reads before it overwrites anything.
std::vector<CollabHistoryEntry> read_collab_history_file() {
    auto text = platform::read_text_file(history_path());
    if (!text) return {};
    auto entries = json::from_text<std::vector<CollabHistoryEntry>>(*text);
    if (!entries) return {};
    return std::move(*entries);
}

std::vector<CollabHistoryEntry> load_collab_history(Keyring& keyring) {
    std::optional<std::string> failure;
    std::vector<CollabHistoryEntry> out = load_with_tokens(keyring, failure);
    if (failure)
        VX_LOG_WARN(kLogTarget, "collab history: the secret store did not answer ({}); saved logins come back without their tokens",
                    *failure);
    return out;
}

// An empty token keeps its place in the array, since stored tokens are matched to entries by
// position. No tokens give "[]", which stored_tokens reads back as an empty list.
std::string collab_token_record(const std::vector<std::string>& tokens) {
    std::string out = "[";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i) out += ",";
        records::append_text(out, tokens[i]);
    }
    out += "]";
    return out;
}

std::string collab_history_json(const std::vector<CollabHistoryEntry>& entries) {
    if (entries.empty()) return "[]";
    std::string out = "[\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const CollabHistoryEntry& e = entries[i];
        out += "  {\n    \"name\": ";
        records::append_text(out, e.name);
        out += ",\n    \"server\": ";
        records::append_text(out, e.server);
        out += ",\n    \"token\": ";
        records::append_text(out, e.token);
        out += "\n  }";
        out += i + 1 < entries.size() ? ",\n" : "\n";
    }
    out += "]";
    return out;
}

void record_collab_login(Keyring& keyring, CollabHistoryEntry entry) {
    std::optional<std::string> failure;
    std::vector<CollabHistoryEntry> list = load_with_tokens(keyring, failure);
    std::set<LoginKey> before;
    // Taken before anything is removed, so that logins about to leave the list are still known
    // when the store is updated.
    for (const CollabHistoryEntry& e : list) before.insert({e.server, e.name});
    // Must run before the entry is moved into the list, as the comparison reads its server and
    // token.
    std::erase_if(list, [&](const CollabHistoryEntry& e) { return e.server == entry.server && e.token == entry.token; });
    list.insert(list.begin(), std::move(entry));
    // The newest entry is at the front, so cutting the end drops the oldest: a ninth sign-in
    // pushes out the last one.
    if (list.size() > kMaxCollabHistory) list.resize(kMaxCollabHistory);

    // Every login's record is rewritten whole; one that left the list is
    // emptied so its tokens do not linger in the store.
    std::map<LoginKey, std::vector<std::string>> records;
    // Indexing creates an empty token list for each earlier login; those with no entry left are
    // stored as "[]".
    for (const LoginKey& login : before) records[login];
    for (const CollabHistoryEntry& e : list) records[{e.server, e.name}].push_back(e.token);
    for (auto& [login, tokens] : records) {
        // An error from loading also skips this step: records that could not be read would
        // otherwise be overwritten with blank tokens. The first failed write stops further ones,
        // but the wiping below continues.
        if (!failure) {
            std::string text = collab_token_record(tokens);
            auto entry_of = keyring.collab_token_entry(login.first, login.second);
            if (!entry_of)
                failure = entry_of.message();
            else if (auto set = (*entry_of)->set_password(text); !set)
                failure = set.message();
            OPENSSL_cleanse(text.data(), text.size());
        }
        for (std::string& t : tokens) OPENSSL_cleanse(t.data(), t.size());
    }
    // Blanking the tokens here is what keeps them out of the file, because collab_history_json
    // writes whatever the entries hold.
    for (CollabHistoryEntry& e : list) {
        OPENSSL_cleanse(e.token.data(), e.token.size());
        e.token.clear();
    }
    if (failure)
        VX_LOG_WARN(kLogTarget, "collab history: the secret store did not take the tokens ({}); saved logins are kept without them",
                    *failure);

    const std::filesystem::path file = history_path();
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    // A damaged file, which read as no logins, is kept aside first: its
    // logins are the user's to find again.
    platform::Result<void> written = keep_damaged_config_file(file, collab_history_text_reads)
                                         ? platform::write_file_atomic(file, collab_history_json(list), 0600)
                                         : platform::Err("the unreadable file could not be kept aside");
    if (!written) {
        VX_LOG_WARN(kLogTarget, "failed to save collab history: {}", written.message());
        return;
    }
    (void)::chmod(file.c_str(), 0600);
}

}  // namespace projectdef
