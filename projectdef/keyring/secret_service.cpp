#include "projectdef/keyring/secret_service.h"

#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <string>

#include "projectdef/metadata/text_forms.h"

namespace projectdef {
namespace {

const SecretSchema* credential_schema() {
    static const SecretSchema schema = {
        "org.vantorix.CredentialKey",
        SECRET_SCHEMA_NONE,
        {{"project_id", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

std::string service_error(GError* error) {
    std::string text = "secret store: ";
    text += error && error->message ? error->message : "unknown error";
    if (error) g_error_free(error);
    return text;
}

// The text's bytes overwritten before it goes.
void wipe(std::string& text) {
    if (!text.empty()) OPENSSL_cleanse(text.data(), text.size());
    text.clear();
}

}  // namespace

platform::Result<std::optional<CredentialKey>> SecretServiceStore::load_credential_key(const ProjectId& project) {
    const std::string id = uuid_text(project);
    GError* error = nullptr;
    gchar* stored = secret_password_lookup_nonpageable_sync(credential_schema(), nullptr, &error, "project_id",
                                                            id.c_str(), nullptr);
    if (error) {
        if (stored) secret_password_free(stored);
        return platform::Err(service_error(error));
    }
    if (!stored) return std::optional<CredentialKey>();
    std::string text(stored);
    secret_password_free(stored);
    auto bytes = base64_decode(text);
    wipe(text);
    if (!bytes || bytes->size() != CredentialKey{}.size()) {
        if (bytes) wipe(*bytes);
        return platform::Err("stored key has wrong length");
    }
    CredentialKey key;
    for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>((*bytes)[i]);
    wipe(*bytes);
    return std::optional<CredentialKey>(key);
}

platform::Result<void> SecretServiceStore::store_credential_key(const ProjectId& project, const CredentialKey& key) {
    const std::string id = uuid_text(project);
    std::string raw(reinterpret_cast<const char*>(key.data()), key.size());
    std::string text = base64_encode(raw);
    wipe(raw);
    const std::string label = "Vantorix credential key " + id;
    GError* error = nullptr;
    const gboolean stored = secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                       text.c_str(), nullptr, &error, "project_id", id.c_str(), nullptr);
    wipe(text);
    if (!stored || error) return platform::Err(service_error(error));
    return platform::Ok();
}

}  // namespace projectdef
