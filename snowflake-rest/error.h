// SnowflakeRestError: the client's one failure value, a kind and a message,
// shown as the kind's prefix followed by the message ("auth: http 403
// Forbidden: ...", "execution: query timeout").
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <string>

namespace snowflake_rest {

enum class SnowflakeRestErrorKind : uint8_t {
    Http,       // the client, a request or the connection failed
    Auth,       // password auth, an unusable key, signing, 401 and 403
    Execution,  // any other failing status, the poll deadline
    Decode,     // a successful answer that cannot be read
};

struct SnowflakeRestError {
    SnowflakeRestErrorKind kind = SnowflakeRestErrorKind::Http;
    std::string message;

    static SnowflakeRestError http(std::string m) { return {SnowflakeRestErrorKind::Http, std::move(m)}; }
    static SnowflakeRestError auth(std::string m) { return {SnowflakeRestErrorKind::Auth, std::move(m)}; }
    static SnowflakeRestError execution(std::string m) { return {SnowflakeRestErrorKind::Execution, std::move(m)}; }
    static SnowflakeRestError decode(std::string m) { return {SnowflakeRestErrorKind::Decode, std::move(m)}; }

    // "http: ", "auth: ", "execution: " or "decode: ", then the message.
    std::string display() const;

    bool operator==(const SnowflakeRestError&) const = default;
};

template <class T>
using RestResult = platform::Result<T, SnowflakeRestError>;

}  // namespace snowflake_rest
