// Reading typed records out of parsed JSON values, with the error texts the
// settings and theme readers share:
//   invalid type: boolean `true`, expected f32
//   invalid value: integer `70000`, expected u16
//   invalid length 4, expected fewer elements in array
//   unknown variant `linux`, expected `macos` or `windows`
//   missing field `save`
//
// A record is read in object form (members by exact key, unknown keys
// skipped, required fields checked in declaration order at the end) or in
// positional form (an array of the fields in declaration order). Readers
// return the first error; nothing of a half-read record survives.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "platform/json/value.h"

namespace json {

template <class T>
using ReadResult = platform::Result<T>;

// What a message calls a value it met: "null", "boolean `true`",
// "integer `-1`", "floating point `8080.0`", "string \"8080\"", "sequence",
// "map".
std::string describe(const Value& v);

std::string invalid_type(const Value& found, std::string_view expected);
// `found` is a description such as describe() gives ("map").
std::string invalid_value(std::string_view found, std::string_view expected);
std::string invalid_length(size_t count, std::string_view expected);
std::string unknown_variant(std::string_view got, std::span<const std::string_view> names);
std::string missing_field(std::string_view name);
std::string duplicate_field(std::string_view name);

inline platform::Error read_error(std::string message) { return platform::Error{std::move(message)}; }

// Scalars. The expected texts: "a boolean", "u16", "u64", "f32", "f64",
// "a string", "a sequence".
ReadResult<bool> read_bool(const Value& v);
ReadResult<uint16_t> read_u16(const Value& v);
ReadResult<uint64_t> read_u64(const Value& v);
// Any number, rounded to the nearest 32-bit float.
ReadResult<float> read_f32(const Value& v);
ReadResult<double> read_f64(const Value& v);
ReadResult<std::string> read_string(const Value& v);
// null gives nullopt.
ReadResult<std::optional<std::string>> read_optional_string(const Value& v);
ReadResult<std::vector<std::string>> read_string_list(const Value& v);

// A variant without data: its name as a string, or an object of one entry
// whose key is the name and whose value is null. Gives the index in `names`.
ReadResult<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names);

struct Field {
    std::string_view name;
    bool required = false;
};

// Reads `v` as the record `type_name` ("Config" expects "struct Config")
// with `fields` in declaration order, calling `read(i, value)` for each
// field present. Fields not given keep what the caller put there before.
// In positional form an array that ends before a required field fails with
// the invalid-length message counting the fields before it, and one with
// more elements than fields with "fewer elements in array".
using FieldReader = std::function<ReadResult<void>(size_t field, const Value& value)>;
ReadResult<void> read_record(const Value& v, std::string_view type_name, std::span<const Field> fields,
                             const FieldReader& read);

// Reads every element of an array with `read`, stopping at the first error;
// anything but an array fails with the expected text "a sequence".
template <class T, class F>
ReadResult<std::vector<T>> read_list(const Value& v, F&& read) {
    if (!v.is_array()) return read_error(invalid_type(v, "a sequence"));
    std::vector<T> out;
    out.reserve(v.as_array().size());
    for (const Value& e : v.as_array()) {
        ReadResult<T> item = read(e);
        if (!item) return item.error();
        out.push_back(std::move(*item));
    }
    return out;
}

}  // namespace json
