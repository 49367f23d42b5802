// Record reading and the shared reader messages.
#include "platform/json/record.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/json/writer.h"

namespace json {
namespace {

// A string as the messages quote it: in double quotes, with quotes,
// backslashes and control characters escaped.
std::string quote_for_message(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out += ch;
        }
    }
    out += '"';
    return out;
}

}  // namespace

std::string describe(const Value& v) {
    switch (v.type()) {
        case Type::Null: return "null";
        case Type::Bool: return v.as_bool() ? "boolean `true`" : "boolean `false`";
        case Type::Integer:
            return v.is_negative() ? fmt::format("integer `{}`", *v.as_i64()) : fmt::format("integer `{}`", *v.as_u64());
        case Type::Float: return "floating point `" + plain_decimal(v.as_double()) + "`";
        case Type::String: return "string " + quote_for_message(v.as_string());
        case Type::Array: return "sequence";
        case Type::Object: return "map";
    }
    return "null";
}

std::string invalid_type(const Value& found, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(found), expected);
}

std::string invalid_value(std::string_view found, std::string_view expected) {
    return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string invalid_length(size_t count, std::string_view expected) {
    return fmt::format("invalid length {}, expected {}", count, expected);
}

std::string unknown_variant(std::string_view got, std::span<const std::string_view> names) {
    if (names.empty()) return fmt::format("unknown variant `{}`, there are no variants", got);
    std::string expected;
    if (names.size() == 1) {
        expected = fmt::format("`{}`", names[0]);
    } else if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        expected = "one of ";
        for (size_t i = 0; i < names.size(); ++i) {
            if (i) expected += ", ";
            expected += fmt::format("`{}`", names[i]);
        }
    }
    return fmt::format("unknown variant `{}`, expected {}", got, expected);
}

std::string missing_field(std::string_view name) { return fmt::format("missing field `{}`", name); }
std::string duplicate_field(std::string_view name) { return fmt::format("duplicate field `{}`", name); }

// ---------------------------------------------------------------------------
// Scalars

ReadResult<bool> read_bool(const Value& v) {
    if (!v.is_bool()) return read_error(invalid_type(v, "a boolean"));
    return v.as_bool();
}

ReadResult<uint16_t> read_u16(const Value& v) {
    if (!v.is_integer()) return read_error(invalid_type(v, "u16"));
    auto u = v.as_u64();
    if (!u || *u > std::numeric_limits<uint16_t>::max()) return read_error(invalid_value(describe(v), "u16"));
    return static_cast<uint16_t>(*u);
}

ReadResult<uint64_t> read_u64(const Value& v) {
    if (!v.is_integer()) return read_error(invalid_type(v, "u64"));
    auto u = v.as_u64();
    if (!u) return read_error(invalid_value(describe(v), "u64"));
    return *u;
}

ReadResult<float> read_f32(const Value& v) {
    if (!v.is_number()) return read_error(invalid_type(v, "f32"));
    const double d = v.as_double();
    // Converting a double beyond the float range is undefined in C++; round
    // it the IEEE way: up to half a unit above the largest float still gives
    // that float (the tie goes to the infinity, whose "mantissa" is even).
    const float big = std::numeric_limits<float>::max();
    if (std::fabs(d) > static_cast<double>(big)) {
        const double tie = std::ldexp(1.0, 128) - std::ldexp(1.0, 103);
        const float r = std::fabs(d) < tie ? big : std::numeric_limits<float>::infinity();
        return d < 0 ? -r : r;
    }
    return static_cast<float>(d);
}

ReadResult<double> read_f64(const Value& v) {
    if (!v.is_number()) return read_error(invalid_type(v, "f64"));
    return v.as_double();
}

ReadResult<std::string> read_string(const Value& v) {
    if (!v.is_string()) return read_error(invalid_type(v, "a string"));
    return v.as_string();
}

ReadResult<std::optional<std::string>> read_optional_string(const Value& v) {
    if (v.is_null()) return std::optional<std::string>();
    if (!v.is_string()) return read_error(invalid_type(v, "a string"));
    return std::optional<std::string>(v.as_string());
}

ReadResult<std::vector<std::string>> read_string_list(const Value& v) {
    return read_list<std::string>(v, read_string);
}

ReadResult<size_t> read_unit_variant(const Value& v, std::span<const std::string_view> names) {
    auto lookup = [&](const std::string& name) -> ReadResult<size_t> {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) return i;
        return read_error(unknown_variant(name, names));
    };
    if (v.is_string()) return lookup(v.as_string());
    if (v.is_object()) {
        const Object& o = v.as_object();
        if (o.size() != 1) return read_error(invalid_value("map", "map with a single key"));
        auto index = lookup(o.entry(0).first);
        if (!index) return index;
        if (!o.entry(0).second.is_null()) return read_error(invalid_type(o.entry(0).second, "unit"));
        return index;
    }
    return read_error(invalid_type(v, "string or map"));
}

// ---------------------------------------------------------------------------
// Records

ReadResult<void> read_record(const Value& v, std::string_view type_name, std::span<const Field> fields,
                             const FieldReader& read) {
    if (v.is_object()) {
        std::vector<bool> seen(fields.size(), false);
        for (const auto& [key, value] : v.as_object()) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].name != key) continue;
                if (auto r = read(i, value); !r) return r;
                seen[i] = true;
                break;
            }
        }
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i]) return read_error(missing_field(fields[i].name));
        return {};
    }
    if (v.is_array()) {
        const Array& items = v.as_array();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i >= items.size()) {
                if (fields[i].required)
                    return read_error(invalid_length(i, fmt::format("struct {} with {} elements", type_name, fields.size())));
                continue;
            }
            if (auto r = read(i, items[i]); !r) return r;
        }
        if (items.size() > fields.size()) return read_error(invalid_length(items.size(), "fewer elements in array"));
        return {};
    }
    return read_error(invalid_type(v, fmt::format("struct {}", type_name)));
}

}  // namespace json
