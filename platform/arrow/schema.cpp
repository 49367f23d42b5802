/*
 * Maps each column type to its printed name, its C Data Interface format string and its value
 * width through stateless switches. A new enumerator needs a case in each of them, and a place in
 * the variable-width test if its values are reached through offsets.
 */
#include "platform/arrow/schema.h"

namespace platform::arrow {

const char* type_name(Type type) {
    switch (type) {
        case Type::Boolean: return "Boolean";
        case Type::Int16: return "Int16";
        case Type::Int32: return "Int32";
        case Type::Int64: return "Int64";
        case Type::Float32: return "Float32";
        case Type::Float64: return "Float64";
        case Type::Utf8: return "Utf8";
        case Type::Binary: return "Binary";
    }
    return "?";
}

const char* type_format(Type type) {
    switch (type) {
        case Type::Boolean: return "b";
        case Type::Int16: return "s";
        case Type::Int32: return "i";
        case Type::Int64: return "l";
        case Type::Float32: return "f";
        case Type::Float64: return "g";
        case Type::Utf8: return "u";
        case Type::Binary: return "z";
    }
    return "";
}

int type_width(Type type) {
    switch (type) {
        case Type::Int16: return 2;
        case Type::Int32: return 4;
        case Type::Float32: return 4;
        case Type::Int64: return 8;
        case Type::Float64: return 8;
        // Boolean, Utf8 and Binary end here, so a caller must size their buffers another way than
        // length times width.
        default: return 0;
    }
}

bool is_variable_width(Type type) { return type == Type::Utf8 || type == Type::Binary; }

}  // namespace platform::arrow
