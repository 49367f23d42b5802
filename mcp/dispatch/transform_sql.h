// The SQL transforms written by the server: join, union, derive, fillna,
// dedupe, select and filter each become one SELECT over named sheets, sent
// as a TransformSql request. Names are quoted as identifiers and the fill
// value as a literal; the assistant's fragments (a join condition, a derived
// expression, a filter predicate) are inserted as written once
// `check_transform_expression` has accepted them. The word scan gives its
// messages early; what keeps a query from reaching files is the scratch
// database the application runs it in.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "mcp/bridge/request.h"
#include "mcp/dispatch/arguments.h"

namespace mcp::dispatch {

// `name` between double quotes, each double quote in it doubled.
std::string sql_identifier(std::string_view name);
// `text` between single quotes, each single quote in it doubled.
std::string sql_literal(std::string_view text);

// True for the 32 words a transform fragment may not hold (lower case).
bool is_refused_sql_word(std::string_view lowered);

// The fragment's failure text: a semicolon, or a refused word outside
// quotes and comments; nullopt when it is accepted.
std::optional<std::string> check_transform_expression(std::string_view fragment);

// Whether `tool` is one of the seven SQL transforms.
bool is_sql_transform(std::string_view tool);

// The request of one SQL transform call; failures recorded on the reader.
BridgeRequest::Kind plan_transform_sql(std::string_view tool, ArgReader& a);

}  // namespace mcp::dispatch
