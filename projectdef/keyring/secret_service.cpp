/*
 * Keeps secret texts in the desktop secret store through libsecret, one class for credential keys
 * and one for collaboration logins. SecretServiceKeyring only builds entry objects that remember
 * their attributes; the store is first contacted when get_password or set_password runs, and both
 * block until the service answers. Each entry passes its schema and attributes to the store, so
 * the attribute names in a schema, in its lookup and in its save must agree. Service errors go
 * through service_error, which also frees them.
 */
#include "projectdef/keyring/secret_service.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <memory>
#include <string>


namespace projectdef {
namespace {

// The function-local static gives libsecret a schema whose address holds for the whole run. The
// entry with a null name ends the attribute list.
const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "org.vantorix.CredentialKey",
        SECRET_SCHEMA_NONE,
        {{"project_id", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

const SecretSchema* collab_token_schema() {
    static const SecretSchema schema = {
        "org.vantorix.CollabToken",
        SECRET_SCHEMA_NONE,
        {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {"login", SECRET_SCHEMA_ATTRIBUTE_STRING},
         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// Takes over the error: its message is copied into the text before g_error_free releases it, so a
// caller must not touch the pointer afterwards. A null error, as when a save reports false without
// one, gives "secret store: unknown error".
std::string service_error(GError* error) {
    std::string text = "secret store: ";
    text += error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// The text's bytes overwritten before it goes.
void wipe(std::string& text) {
    // A plain overwrite of memory about to be dropped may be optimised away, which OPENSSL_cleanse
    // prevents; clear() alone would leave the bytes in place.
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

// One account's entry: the text under the schema's "project_id" attribute
// (the name existing entries were filed under).
class SecretServiceEntry : public KeyringEntry {
public:
    explicit SecretServiceEntry(std::string account) : account_(std::move(account)) {}

    platform::Result<std::optional<std::string>> get_password() override {
        GError* error = nullptr;
        // The attributes are name and value pairs ended by a null pointer. The result lies in
        // memory that is not paged out and has to go back through secret_password_free.
        gchar* stored = secret_password_lookup_nonpageable_sync(credential_schema(), nullptr, &error, "project_id",
                                                                account_.c_str(), nullptr);
        if (error) {
            if (stored) secret_password_free(stored);
            return platform::Err(service_error(error));
        }
        // No error and no text means that no such entry exists: a success holding an empty
        // optional, not a failure.
        if (!stored) return std::optional<std::string>();
        std::string text(stored);
        secret_password_free(stored);
        return std::optional<std::string>(std::move(text));
    }

    platform::Result<void> set_password(std::string_view text) override {
        const std::string label = "Vantorix credential key " + account_;
        // A string_view need not end in a zero byte, which c_str() supplies, so the text is
        // copied; the copy is wiped before the outcome is looked at, on success and failure alike.
        std::string value(text);
        GError* error = nullptr;
        const gboolean stored =
            secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.c_str(),
                                       nullptr, &error, "project_id", account_.c_str(), nullptr);
        wipe(value);
        if (!stored || error) return platform::Err(service_error(error));
        return platform::Ok();
    }

private:
    std::string account_;
};

// A saved collaboration login's entry, by server address and login name.
class CollabTokenEntry : public KeyringEntry {
public:
    CollabTokenEntry(std::string server, std::string login) : server_(std::move(server)), login_(std::move(login)) {}

    platform::Result<std::optional<std::string>> get_password() override {
        GError* error = nullptr;
        gchar* stored = secret_password_lookup_nonpageable_sync(collab_token_schema(), nullptr, &error, "server",
                                                                server_.c_str(), "login", login_.c_str(), nullptr);
        if (error) {
            if (stored) secret_password_free(stored);
            return platform::Err(service_error(error));
        }
        if (!stored) return std::optional<std::string>();
        std::string text(stored);
        secret_password_free(stored);
        return std::optional<std::string>(std::move(text));
    }

    platform::Result<void> set_password(std::string_view text) override {
        // The label is only what a person sees in the store; lookups go by server and login.
        const std::string label = "Vantorix collaboration login " + login_ + " at " + server_;
        std::string value(text);
        GError* error = nullptr;
        const gboolean stored = secret_password_store_sync(collab_token_schema(), SECRET_COLLECTION_DEFAULT,
                                                           label.c_str(), value.c_str(), nullptr, &error, "server",
                                                           server_.c_str(), "login", login_.c_str(), nullptr);
        wipe(value);
        if (!stored || error) return platform::Err(service_error(error));
        return platform::Ok();
    }

private:
    std::string server_;
    std::string login_;
};

}  // namespace

platform::Result<std::unique_ptr<KeyringEntry>> SecretServiceKeyring::collab_token_entry(std::string_view server,
                                                                                         std::string_view login) {
    return std::unique_ptr<KeyringEntry>(std::make_unique<CollabTokenEntry>(std::string(server), std::string(login)));
}

platform::Result<std::unique_ptr<KeyringEntry>> SecretServiceKeyring::credential_keyring_entry(std::string_view account) {
    return std::unique_ptr<KeyringEntry>(std::make_unique<SecretServiceEntry>(std::string(account)));
}

}  // namespace projectdef
