/*
 * Turns a failure into display text by putting its kind's prefix before the message; a value
 * outside the four kinds gives the bare message.
 */
#include "snowflake-rest/error.h"

namespace snowflake_rest {

std::string SnowflakeRestError::display() const {
    switch (kind) {
        case SnowflakeRestErrorKind::Http: return "http: " + message;
        case SnowflakeRestErrorKind::Auth: return "auth: " + message;
        case SnowflakeRestErrorKind::Execution: return "execution: " + message;
        case SnowflakeRestErrorKind::Decode: return "decode: " + message;
    }
    return message;
}

}  // namespace snowflake_rest
