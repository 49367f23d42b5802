// WarehouseError: the one failure record of the warehouse library, a message
// and a kind. Its text form (log lines, notification details) is the kind's
// debug form, ": ", then the message, e.g.
//   Sql { sqlstate: Some("42P01") }: relation "t" does not exist
#pragma once

#include "platform/core/result.h"

#include <cstdint>
#include <optional>
#include <string>

namespace warehouse {

enum class WarehouseErrorKind : uint8_t { Auth, Network, Sql, Cancelled, Internal };

struct WarehouseError {
    std::string message;
    WarehouseErrorKind kind = WarehouseErrorKind::Internal;
    // The five-character SQLSTATE of a `Sql` error, when the warehouse sent one.
    std::optional<std::string> sqlstate;

    static WarehouseError auth(std::string m) { return {std::move(m), WarehouseErrorKind::Auth, {}}; }
    static WarehouseError network(std::string m) { return {std::move(m), WarehouseErrorKind::Network, {}}; }
    static WarehouseError sql(std::string m, std::optional<std::string> state = std::nullopt) {
        return {std::move(m), WarehouseErrorKind::Sql, std::move(state)};
    }
    static WarehouseError internal(std::string m) { return {std::move(m), WarehouseErrorKind::Internal, {}}; }

    // "Auth", "Network", "Cancelled", "Internal", or
    // "Sql { sqlstate: None }" / "Sql { sqlstate: Some(\"42601\") }".
    std::string kind_debug() const;
    // kind_debug() + ": " + message.
    std::string display() const;

    bool operator==(const WarehouseError&) const = default;
};

// The error of a cancelled query: {Cancelled, "Cancelled"}.
WarehouseError cancelled_error();

template <class T>
using WResult = platform::Result<T, WarehouseError>;

}  // namespace warehouse
