// Applying a client's batch of operations to a live session: admitted whole
// or refused, numbered, logged and broadcast under the session lock.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "collab-protocol/doc_op.h"

namespace collab {

class DocSession;

// The batch's sequence number, or the code it was refused with (TooLarge,
// Conflict, NotFound or Forbidden).
struct ApplyAnswer {
    std::uint64_t seq = 0;
    std::optional<ErrorCode> error;
    bool ok() const { return !error; }
};

// Checks the batch without the lock (at most 1024 operations, each within
// its limits), then under the session lock applies it to the document,
// gives it the next sequence number, appends it to the op log (the newest
// 4096 kept), moves the live texts of Papers it renamed or removed, and
// sends ApplyCells on the session's ring before the lock is released, so
// every subscriber sees the batches in sequence order. A refused batch
// leaves the document, the number, the log and the texts as they were and
// sends nothing. Callable from any number of threads at once.
ApplyAnswer apply_doc_ops(DocSession& session, const Uuid& origin, std::vector<DocOp> batch);

}  // namespace collab
