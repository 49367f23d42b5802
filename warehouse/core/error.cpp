/*
 * Builds the text forms of WarehouseError, display() extending kind_debug(), and the fixed error
 * of a cancelled query.
 */
#include "warehouse/core/error.h"

#include "warehouse/core/debug_text.h"

namespace warehouse {

std::string WarehouseError::kind_debug() const {
    switch (kind) {
        case WarehouseErrorKind::Auth: return "Auth";
        case WarehouseErrorKind::Network: return "Network";
        case WarehouseErrorKind::Cancelled: return "Cancelled";
        case WarehouseErrorKind::Internal: return "Internal";
        case WarehouseErrorKind::Sql:
            // The state is quoted with escapes, so odd characters from a server cannot break the
            // notation.
            return sqlstate ? "Sql { sqlstate: Some(" + debug_quote(*sqlstate) + ") }" : "Sql { sqlstate: None }";
    }
    // Only for a value outside the enumerators.
    return "Internal";
}

std::string WarehouseError::display() const { return kind_debug() + ": " + message; }

WarehouseError cancelled_error() { return {"Cancelled", WarehouseErrorKind::Cancelled, {}}; }

}  // namespace warehouse
