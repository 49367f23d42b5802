// The query router and the dispatcher of this build.
#include "src/query/sql_routing.h"

namespace vantorix {

RouteOutcome route_sql(const std::vector<WarehouseConnection>& connections, std::string_view sql) {
    // Matching a text against connection schemas needs the schemas, which
    // the warehouse schema refresh provides; until then nothing matches and
    // the caller falls back to the query tab's last target.
    (void)connections;
    (void)sql;
    return route::NoMatch{};
}

DispatchStart dispatch_query(const WarehouseConnection& connection, const DispatchRequest&) {
    return WarehouseError{"dispatch_query: no back end is installed for connection " + connection.name};
}

std::optional<ui::OneshotReceiver<IntrospectReply>> introspect_schema(const WarehouseConnection&) {
    return std::nullopt;
}

}  // namespace vantorix
