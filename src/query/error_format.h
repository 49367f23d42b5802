// The texts of error cards for failed queries, imports, refreshes and
// dispatches: a title that begins with the caller's context and a short
// phrase, and a detail with the raw message. Error texts are searched as
// plain text (no JSON parser), so JSON bodies and the debug-printed error
// records of client libraries read the same way. Pure functions; they never
// fail.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "src/query/sql_routing.h"

namespace vantorix::error_format {

struct FormattedError {
    std::string title;
    std::string detail;  // may hold line feeds, may be empty
};

// A warehouse or dispatcher error: the title phrase by kind ("authentication
// failed", "connection failed", "cancelled", the phrase of a whole
// five-character SQLSTATE or "SQL error <code>"); SQL errors without a code
// and internal errors go through json_error_summary.
FormattedError describe_error(std::string_view context, const WarehouseError& error);

// A plain error text: the unquoted `code: ` value and the quoted `status`,
// `reason` and `message` fields make the title phrase and the detail's
// header; "<context>: unable to parse error response" when none reads.
FormattedError json_error_summary(std::string_view context, std::string_view error);

// A failed local query: the title is the context and the first line of the
// database's own message (our "Query prepare failed: " and like prefixes
// taken off); the detail is the statement as the user wrote it, once, with
// the message's further lines other than its echo of the statement ("LINE
// 1: …" and the caret under it).
FormattedError database_error(std::string_view context, std::string_view error, std::string_view statement);

// The raw value of `key: "..."` (debug form), else `"key": "..."` (JSON
// form), escapes left as written; none when neither closes.
std::optional<std::string> extract_quoted_field(std::string_view text, std::string_view key);

// INVALID_ARGUMENT -> "Invalid argument"; a text with anything but ASCII
// capitals, digits and "_" comes back unchanged.
std::string humanize_code(std::string_view text);

// The name of an error's kind as schema refresh failures show it ("Auth",
// "Network", "Sql", "Cancelled", "Internal").
std::string_view kind_name(WarehouseError::Kind kind);

}  // namespace vantorix::error_format
