#include "collab-server/apply.h"

#include "collab-protocol/engine.h"
#include "collab-server/session.h"

namespace collab {

ApplyAnswer apply_doc_ops(DocSession& session, const Uuid& origin, std::vector<DocOp> batch) {
    if (auto code = precheck_batch(batch)) return {0, code};

    std::lock_guard lock(session.inner_mutex_);
    if (session.restoring_.load()) return {0, ErrorCode::Conflict};
    DocSession::Inner& inner = session.inner_;
    // The log entry is made first and taken back when the document refuses
    // the batch or throws (out of memory); the document applies a batch
    // whole or not at all, in place, copying only what it writes.
    const std::uint64_t seq = inner.seq + 1;
    inner.log.push_back(OpLogEntry{batch, seq, origin});
    ApplyOutcome outcome;
    try {
        outcome = apply_ops(inner.state, batch);
    } catch (...) {
        inner.log.pop_back();
        throw;
    }
    if (outcome.refused) {
        inner.log.pop_back();
        return {0, outcome.refused};
    }
    inner.seq = seq;
    while (inner.log.size() > DocSession::kLogEntries) inner.log.pop_front();

    if (!outcome.paper_moves.empty()) {
        std::lock_guard papers(session.papers_mutex_);
        for (const PaperMove& move : outcome.paper_moves) {
            auto node = session.papers_.extract(move.from);
            if (!node || !move.to) continue;
            // A text already stored under the new name gives way.
            session.papers_.erase(*move.to);
            node.key() = *move.to;
            session.papers_.insert(std::move(node));
        }
        ++session.text_rev_;
    }

    // Nobody subscribed: the message comes back and is dropped.
    session.send(server_msg::ApplyCells{seq, origin, std::move(batch)});
    return {seq, std::nullopt};
}

}  // namespace collab
