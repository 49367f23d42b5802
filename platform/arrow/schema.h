// Arrow types, fields and schemas: the eight column types the warehouse back
// ends produce, and a schema as an ordered list of named, possibly nullable
// fields (duplicate names allowed, as in query results).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform::arrow {

enum class Type : uint8_t { Boolean, Int16, Int32, Int64, Float32, Float64, Utf8, Binary };

// "Boolean", "Int16", ..., "Utf8", "Binary".
const char* type_name(Type type);
// The C Data Interface format string ("b", "s", "i", "l", "f", "g", "u", "z").
const char* type_format(Type type);
// Bytes per value of a fixed-width type; 0 for Boolean (bits) and the
// variable-width types.
int type_width(Type type);
bool is_variable_width(Type type);

struct Field {
    std::string name;
    Type type;
    bool nullable = true;

    bool operator==(const Field&) const = default;
};

struct Schema {
    std::vector<Field> fields;

    bool operator==(const Schema&) const = default;
    size_t size() const { return fields.size(); }
    const Field& field(size_t i) const { return fields[i]; }
};

using SchemaRef = std::shared_ptr<const Schema>;

inline SchemaRef make_schema(std::vector<Field> fields) {
    return std::make_shared<const Schema>(Schema{std::move(fields)});
}

}  // namespace platform::arrow
