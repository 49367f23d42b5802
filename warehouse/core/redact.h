// Removes a connection's secret from an error before the error leaves a
// query: every occurrence, left to right and without overlap, becomes
// "***REDACTED***". The kind and SQLSTATE stay as they are.
#pragma once

#include "warehouse/core/connection_config.h"
#include "warehouse/core/error.h"

namespace warehouse {

inline constexpr std::string_view kRedacted = "***REDACTED***";

WarehouseError redact_connection_secret(WarehouseError error, const ConnectionConfig& config);

// The same replacement on a bare text; an empty secret changes nothing.
std::string redact_secret(std::string text, std::string_view secret);

}  // namespace warehouse
