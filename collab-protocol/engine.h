// Applying a batch of operations to a document: admitted whole or not at
// all. The batch is checked (at most 1024 operations, each passing
// DocOp::validate), then applied in order to a copy-on-write working copy
// that replaces the document only when every operation succeeded; a batch
// of cell texts alone is checked whole first and then written in place,
// its earlier texts kept until it is done. A refused batch or an exception
// (out of memory) leaves the document untouched. The engine never reads the
// texts it stores.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/doc_state.h"

namespace collab {

inline constexpr std::size_t kMaxBatchOps = 1024;
// The most cells one StyleApply or NumberFormat writes: every cell of a new
// grid sheet (100000 rows by 256 columns). A larger rectangle, possible only
// on a sheet grown by inserts, is refused with TooLarge.
inline constexpr std::uint64_t kMaxFillCells = 100000ull * 256;

// A Paper of the document before the batch that the batch removed (`to`
// none) or renamed, in batch order, from the name it had at that point of
// the batch; its open text document moves with it.
struct PaperMove {
    std::string from;
    std::optional<std::string> to;
    friend bool operator==(const PaperMove&, const PaperMove&) = default;
};

struct ApplyOutcome {
    std::optional<ErrorCode> refused;  // none: the batch is in the document
    std::vector<PaperMove> paper_moves;
};

// The size and limit checks of a batch, without the document: TooLarge or
// Conflict for the first operation that fails, none when all pass.
std::optional<ErrorCode> precheck_batch(const std::vector<DocOp>& batch);

// Applies `batch` to `state` whole, or refuses it and leaves `state` as it
// was. Answers TooLarge, Conflict, NotFound or Forbidden on refusal.
ApplyOutcome apply_ops(DocState& state, const std::vector<DocOp>& batch);

}  // namespace collab
