#include "warehouse/core/error.h"

#include <fmt/format.h>

namespace warehouse {
namespace {

// A text in debug notation: double quotes, with quotes, backslashes and
// control characters escaped.
std::string debug_quoted(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out += char(c);
        }
    }
    return out + "\"";
}

}  // namespace

std::string WarehouseError::kind_debug() const {
    switch (kind) {
        case WarehouseErrorKind::Auth: return "Auth";
        case WarehouseErrorKind::Network: return "Network";
        case WarehouseErrorKind::Cancelled: return "Cancelled";
        case WarehouseErrorKind::Internal: return "Internal";
        case WarehouseErrorKind::Sql:
            return sqlstate ? "Sql { sqlstate: Some(" + debug_quoted(*sqlstate) + ") }" : "Sql { sqlstate: None }";
    }
    return "Internal";
}

std::string WarehouseError::display() const { return kind_debug() + ": " + message; }

WarehouseError cancelled_error() { return {"Cancelled", WarehouseErrorKind::Cancelled, {}}; }

}  // namespace warehouse
