// An Arrow schema as the IPC format serialises it: one encapsulated Schema
// message (continuation marker, length, the FlatBuffers table, padding to 8
// bytes). Parquet files carry it, base64-encoded, under the key
// "ARROW:schema" so that Arrow readers restore the exact column types.
// Covers the eight column types of `Type`, without metadata.
#pragma once

#include "platform/arrow/schema.h"

#include <string>
#include <string_view>

namespace platform::arrow {

std::string serialize_schema_message(const Schema& schema);

// base64 (standard alphabet, padded) of serialize_schema_message.
std::string schema_metadata_value(const Schema& schema);

std::string base64_encode(std::string_view bytes);

}  // namespace platform::arrow
