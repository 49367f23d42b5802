// The value readers: one per kind of operation field, each taking one
// buffered value (consumed, also on failure) and giving the field or one
// failure message. Every path that reads operations calls these: the
// server's JSON edit bodies and CBOR frames, the client's CBOR messages,
// its JSON poll and its journal.
//
// Messages: "invalid type: <found>, expected <what>", "invalid value: ...",
// "invalid length N, expected ...", "missing field `k`", "duplicate field
// `k`", "unknown variant `x`, expected ...", "UUID parsing failed: ...".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collab-protocol/buffered.h"
#include "collab-protocol/message_fields.h"
#include "collab-protocol/message_set.h"
#include "collab-protocol/version_records.h"
#include "platform/core/result.h"

namespace collab {

template <class T>
using ReadResult = platform::Result<T>;

ReadResult<Uuid> read_id(BufValue v);
ReadResult<std::uint32_t> read_u32(BufValue v);
ReadResult<float> read_f32(BufValue v);
ReadResult<bool> read_bool(BufValue v);
ReadResult<std::string> read_text(BufValue v);
ReadResult<std::string> read_text_wrapper(BufValue v);
ReadResult<std::optional<std::string>> read_optional_text(BufValue v);
ReadResult<std::optional<std::string>> read_optional_text_wrapper(BufValue v);
ReadResult<std::optional<Uuid>> read_optional_id(BufValue v);
ReadResult<std::optional<std::uint32_t>> read_optional_u32(BufValue v);
ReadResult<std::vector<std::uint32_t>> read_u32_list(BufValue v);
ReadResult<std::string> read_byte_array(BufValue v);
ReadResult<SheetKind> read_sheet_kind(BufValue v);

// A UUID text in its four forms (32 digits, hyphenated, braced, after
// "urn:uuid:"), or the "UUID parsing failed: ..." text of its first fault.
ReadResult<Uuid> parse_uuid_form(std::string_view text);

// The message forms.
std::string invalid_type(const BufValue& found, std::string_view expected);
std::string invalid_value(const BufValue& found, std::string_view expected);
std::string invalid_length(size_t count, std::string_view expected);
std::string missing_field(std::string_view key);
std::string duplicate_field(std::string_view key);

}  // namespace collab
