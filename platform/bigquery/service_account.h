// A Google Cloud service-account key file, read with the project's record
// reader: `private_key`, `client_email` and `token_uri` are required (a
// missing one is named, the first of them in that order when several are),
// the other documented keys are accepted and unknown keys ignored; a key
// given twice, a value of the wrong type, malformed JSON or anything but
// blanks after the object fail. The private key lands in a SecretText; the
// parse's own copy of it is wiped.
#pragma once

#include "platform/core/result.h"
#include "platform/core/secret_text.h"

#include <optional>
#include <string>
#include <string_view>

namespace platform::bigquery {

struct ServiceAccountKey {
    std::optional<std::string> type;
    std::optional<std::string> project_id;
    std::optional<std::string> private_key_id;
    SecretText private_key;  // PEM
    std::string client_email;
    std::optional<std::string> client_id;
    std::optional<std::string> auth_uri;
    std::string token_uri;
    std::optional<std::string> auth_provider_x509_cert_url;
    std::optional<std::string> client_x509_cert_url;
};

// The key, or the reader's description of the fault ("missing field
// `token_uri` at line 1 column 212").
Result<ServiceAccountKey> parse_service_account_key(std::string_view text);

}  // namespace platform::bigquery
