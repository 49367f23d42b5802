// The one road of a shared workbook's local operations, and the transport
// of the session's other messages.
#include "src/collab/collab_link.h"

#include "platform/core/log.h"

namespace vantorix {

void CollabLink::send_op(DocOp op) {
    // A width or height that is not finite would make the server refuse the
    // whole batch it travels in; the operation goes nowhere.
    if (const std::optional<float> size = op.non_finite_size()) {
        if (const auto* c = std::get_if<doc_op::ColResize>(&op))
            VX_LOG_WARN("vantorix::collab", "send_op: ColResize of column {} dropped: its width {} is not finite",
                        c->col, *size);
        else
            VX_LOG_WARN("vantorix::collab", "send_op: RowResize of row {} dropped: its height {} is not finite",
                        std::get<doc_op::RowResize>(op).row, *size);
        return;
    }
    if (edit_queue_.send(std::move(op))) return;
    // The edit sender has ended. One line per link: the session is gone and
    // every later change would repeat it.
    if (!drop_logged_.exchange(true))
        VX_LOG_ERROR("vantorix::collab",
                     "send_op: the edit sender has ended; local changes are no longer sent to the server");
}

bool CollabLink::send_msg(ClientMsg msg) {
    std::lock_guard guard(lock_);
    return live_sender_ && live_sender_->send(std::move(msg));
}

void CollabLink::set_live_sender(std::optional<platform::Sender<ClientMsg>> sender) {
    std::lock_guard guard(lock_);
    live_sender_ = std::move(sender);
}

bool CollabLink::live() const {
    std::lock_guard guard(lock_);
    return live_sender_.has_value();
}

void CollabLink::note_own_cell(const Uuid& sheet, uint32_t row, uint32_t col) {
    std::lock_guard guard(lock_);
    ++own_cells_[{sheet, row, col}].writes;
}

void CollabLink::peer_wrote_cell(const Uuid& sheet, uint32_t row, uint32_t col) {
    std::lock_guard guard(lock_);
    if (auto it = own_cells_.find({sheet, row, col}); it != own_cells_.end()) it->second.overwritten = true;
}

bool CollabLink::own_cell_echoed(const Uuid& sheet, uint32_t row, uint32_t col) {
    std::lock_guard guard(lock_);
    auto it = own_cells_.find({sheet, row, col});
    if (it == own_cells_.end()) return false;
    if (--it->second.writes > 0) return false;
    const bool overwritten = it->second.overwritten;
    own_cells_.erase(it);
    return overwritten;
}

void CollabLink::forget_own_cells() {
    std::lock_guard guard(lock_);
    own_cells_.clear();
}

}  // namespace vantorix
