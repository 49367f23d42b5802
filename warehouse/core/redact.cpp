/*
 * Replaces a connection's secret in error messages, taking the secret from connection_secret().
 */
#include "warehouse/core/redact.h"

namespace warehouse {

std::string redact_secret(std::string text, std::string_view secret) {
    // An empty secret would match at 0 without ever advancing `from`, and the loop would not end.
    if (secret.empty()) return text;
    std::string out;
    size_t from = 0;
    for (size_t at; (at = text.find(secret, from)) != std::string::npos; from = at + secret.size()) {
        out.append(text, from, at - from);
        out += kRedacted;
    }
    // Still 0 only when nothing matched, since a match moves it past the secret.
    if (from == 0) return text;
    out.append(text, from, std::string::npos);
    return out;
}

WarehouseError redact_connection_secret(WarehouseError error, const ConnectionConfig& config) {
    error.message = redact_secret(std::move(error.message), connection_secret(config));
    return error;
}

}  // namespace warehouse
