// The HTTP router of this build: GET "/healthz" without authentication and
// POST "/files/{doc_id}/edit" for editors; every other path is 404. It
// stands behind `HttpRouter`, so a fuller router takes its place without
// touching the HTTP task.
#pragma once

#include <memory>
#include <string_view>

#include <boost/asio/thread_pool.hpp>

#include "collab-server/http_router.h"
#include "collab-server/identity.h"

namespace collab {
class ServerState;
}

namespace collab::runtime {

// The identity of the request's first "authorization" field: "Bearer "
// exactly, then the token; a value with a byte outside visible ASCII and
// tab names nobody.
const Identity* bearer_identity(const IdentityMap& identities, const HttpRequest& request);

// The edit route, in this order: the path (404) and method (405, allow
// POST), the document id (400 "Invalid URL: …"), the body (413 past 2 MiB,
// then 415, 400 or 422 as `EditBody` reads it), the bearer token (401),
// the role (a viewer gets 403), then the batch applied through
// `apply_doc_ops` on the blocking pool: 404 when the document does not
// open, 422 when the batch is refused, otherwise {"seq":n}.
HttpRouter edit_router(std::shared_ptr<ServerState> state, boost::asio::thread_pool& pool);

}  // namespace collab::runtime
