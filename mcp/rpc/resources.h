// The server's own resources: the plot-language and formula references,
// the mark index and one document per mark. Every other URI belongs to the
// application and is forwarded over the bridge.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/json/value.h"

namespace mcp {

// One resources/list entry {"uri", "name", "description", "mimeType"}: the
// server's own and the application's.
json::Value resource_entry(std::string uri, std::string name, std::string description, std::string mime);

// A resources/read answer of one text item:
// {"contents": [{"uri", "mimeType", "text"}]}.
json::Value resource_contents(std::string_view uri, std::string_view mime, std::string text);

// The built-in entries {"uri", "name", "description", "mimeType"}: the
// plot-language reference, the formula reference, the mark index, then one
// per mark of the index in its order (42 in all).
json::Array builtin_resources();

// {"contents": [{"uri", "mimeType", "text"}]} for a built-in URI, matched
// byte for byte (no decoding, no trimming, no case folding); the "uri"
// member repeats the URI as asked. Nothing for any other URI.
std::optional<json::Value> read_builtin_resource(std::string_view uri);

// The application's resources/list reply with the built-in entries appended
// to its "resources" array; a reply without such an array stays unchanged.
json::Value with_builtin_resources(json::Value application_reply);

}  // namespace mcp
