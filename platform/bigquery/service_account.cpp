/*
 * Turns the text of a key file into a `ServiceAccountKey` through a static table that pairs each
 * JSON name with a struct member, and reduces a parse failure to its message.
 */
#include "platform/bigquery/service_account.h"

#include "platform/json/record.h"

namespace platform::bigquery {
namespace {

// The intermediate string also holds the secret, so it is wiped as soon as `out` has the content;
// when the read fails, `out` is left as it was.
json::ParseResult<void> read_secret(json::Source& in, SecretText& out) {
    auto text = in.read_string();
    if (!text) return text.error();
    out = SecretText(*text);
    SecretText::wipe(*text);
    return {};
}

}  // namespace

const json::RecordDesc& json_record(const ServiceAccountKey*) {
    using json::Presence;
    using K = ServiceAccountKey;
    static constexpr json::FieldDesc fields[] = {
        json::field<&K::type>("type"),
        json::field<&K::project_id>("project_id"),
        json::field<&K::private_key_id>("private_key_id"),
        json::field<&K::private_key, &read_secret>("private_key", Presence::Required),
        json::field<&K::client_email>("client_email", Presence::Required),
        json::field<&K::client_id>("client_id"),
        json::field<&K::auth_uri>("auth_uri"),
        json::field<&K::token_uri>("token_uri", Presence::Required),
        json::field<&K::auth_provider_x509_cert_url>("auth_provider_x509_cert_url"),
        json::field<&K::client_x509_cert_url>("client_x509_cert_url"),
    };
    // Handed out by reference, so it has to outlive the call.
    static constexpr json::RecordDesc desc{"ServiceAccountKey", fields};
    return desc;
}

Result<ServiceAccountKey> parse_service_account_key(std::string_view text) {
    auto key = json::from_text<ServiceAccountKey>(text);
    if (!key) return Err(key.error().message);
    return std::move(*key);
}

}  // namespace platform::bigquery
