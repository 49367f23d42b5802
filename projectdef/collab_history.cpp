#include "projectdef/collab_history.h"

#include <openssl/crypto.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/core/atomic_write.h"
#include "platform/core/log.h"
#include "platform/core/text_file.h"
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
std::optional<CredentialKey> history_key(Keyring& keyring, bool create) {
    auto entry = keyring.credential_keyring_entry(kCollabHistoryAccount);
    if (!entry) return std::nullopt;
    auto text = (*entry)->get_password();
    if (!text) return std::nullopt;
    if (*text) {
        auto bytes = base64_decode(**text);
        OPENSSL_cleanse((*text)->data(), (*text)->size());
        if (bytes && bytes->size() == CredentialKey{}.size()) {
            CredentialKey key{};
            std::memcpy(key.data(), bytes->data(), key.size());
            OPENSSL_cleanse(bytes->data(), bytes->size());
            return key;
        }
        if (bytes) OPENSSL_cleanse(bytes->data(), bytes->size());
        // A damaged stored key is replaced on the next write: the tokens
        // it sealed cannot be opened anyway.
        if (!create) return std::nullopt;
    }
    if (!create) return std::nullopt;
    CredentialKey key = new_credential_key();
    std::string encoded = base64_encode(std::string_view(reinterpret_cast<const char*>(key.data()), key.size()));
    auto set = (*entry)->set_password(encoded);
    OPENSSL_cleanse(encoded.data(), encoded.size());
    if (!set) {
        wipe_key(key);
        return std::nullopt;
    }
    return key;
}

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

std::vector<CollabHistoryEntry> read_collab_history_file() {
    auto text = platform::read_text_file(history_path());
    if (!text) return {};
    auto entries = json::from_text<std::vector<CollabHistoryEntry>>(*text);
    if (!entries) return {};
    return std::move(*entries);
}

std::vector<CollabHistoryEntry> load_collab_history(Keyring& keyring) {
    std::vector<CollabHistoryEntry> stored = read_collab_history_file();
    const bool any_sealed = std::any_of(stored.begin(), stored.end(), [](const CollabHistoryEntry& e) {
        return e.token.starts_with(kSealedTokenPrefix);
    });
    std::optional<CredentialKey> key = any_sealed ? history_key(keyring, false) : std::nullopt;
    std::vector<CollabHistoryEntry> out;
    for (CollabHistoryEntry& e : stored)
        if (auto token = open_token(e.token, key)) out.push_back({std::move(e.name), std::move(e.server), std::move(*token)});
    if (key) wipe_key(*key);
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
    std::optional<CredentialKey> key = history_key(keyring, true);
    if (!key) {
        VX_LOG_WARN(kLogTarget, "failed to save collab history: no secret store");
        return;
    }
    std::vector<CollabHistoryEntry> list = load_collab_history(keyring);
    std::erase_if(list, [&](const CollabHistoryEntry& e) { return e.server == entry.server && e.token == entry.token; });
    list.insert(list.begin(), std::move(entry));
    if (list.size() > kMaxCollabHistory) list.resize(kMaxCollabHistory);
    for (CollabHistoryEntry& e : list) {
        auto blob = seal_credentials_blob(e.token, *key);
        OPENSSL_cleanse(e.token.data(), e.token.size());
        if (!blob) {
            wipe_key(*key);
            VX_LOG_WARN(kLogTarget, "failed to serialize collab history: {}", blob.message());
            return;
        }
        e.token = std::string(kSealedTokenPrefix) + base64_encode(*blob);
    }
    wipe_key(*key);
    const std::filesystem::path file = history_path();
    std::error_code ignored;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ignored);
    auto written = platform::write_file_atomic(file, collab_history_json(list), 0600);
    if (!written) {
        VX_LOG_WARN(kLogTarget, "failed to save collab history: {}", written.message());
        return;
    }
    (void)::chmod(file.c_str(), 0600);
}

}  // namespace projectdef
