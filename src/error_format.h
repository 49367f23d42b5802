// The texts of error cards: a title as the card's message and a readable
// form of the failure as its detail.
#pragma once

#include <string>
#include <string_view>

#include "src/sql_routing.h"

namespace vantorix::error_format {

struct CardText {
    std::string message;
    std::string detail;
};

// `title` and a summary of `error`: for a JSON object the values of its
// "code", "status", "reason" and "message" keys that are present, one per
// line as "key: value"; any other text as it stands.
CardText json_error_summary(std::string_view title, std::string_view error);

// By the error's kind: a cancelled query "<title>: cancelled" with no
// detail; "<title>: authentication failed", ": connection failed" or
// ": SQL error" (with its SQLSTATE) over the error's message; any other
// error through json_error_summary.
CardText describe_error(std::string_view title, const WarehouseError& error);

}  // namespace vantorix::error_format
