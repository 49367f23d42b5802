// The one road of a shared workbook's local operations, and the transport
// of the session's other messages.
#include "src/collab/collab_link.h"

#include <algorithm>

#include "platform/core/log.h"
#include "src/collab/sheet_meta_sync.h"

namespace vantorix {

void CollabLink::send_op(DocOp op) {
    // A width or height that is not finite would make the server refuse the
    // whole batch it travels in; the operation goes nowhere.
    if (const std::optional<float> size = op.non_finite_size()) {
        // The else branch relies on a size being reported only for the two resize operations,
        // since std::get throws for any other kind.
        if (const auto* c = std::get_if<doc_op::ColResize>(&op))
            VX_LOG_WARN("vantorix::collab", "send_op: ColResize of column {} dropped: its width {} is not finite",
                        c->col, *size);
        else
            VX_LOG_WARN("vantorix::collab", "send_op: RowResize of row {} dropped: its height {} is not finite",
                        std::get<doc_op::RowResize>(op).row, *size);
        return;
    }
    // What has to be remembered is read here, because the send below moves `op` away. A CellSet
    // gets no entry; note_own_cell counts cell writes.
    const bool move = std::holds_alternative<doc_op::SheetReorder>(op);
    std::optional<std::pair<Whole, Uuid>> whole;
    if (const auto* meta = std::get_if<doc_op::StyleApply>(&op); meta && is_whole_sheet_range(meta->range))
        whole.emplace(Whole::SheetMeta, meta->sheet.bytes);
    else if (const auto* rename = std::get_if<doc_op::SheetRename>(&op))
        whole.emplace(Whole::SheetName, rename->sheet.bytes);
    else if (const auto* plot = std::get_if<doc_op::PlotSet>(&op))
        whole.emplace(Whole::Plot, plot->plot.bytes);
    // Only a queued operation is counted. A dropped one never comes back, so its count would stay
    // above zero and the last-echo test would not be met.
    if (edit_queue_.send(std::move(op))) {
        std::lock_guard guard(lock_);
        if (move) ++own_moves_pending_;
        if (whole) ++own_wholes_[*whole].writes;
        return;
    }
    // The edit sender has ended. One line per link: the session is gone and
    // every later change would repeat it.
    if (!drop_logged_.exchange(true))
        VX_LOG_ERROR("vantorix::collab",
                     "send_op: the edit sender has ended; local changes are no longer sent to the server");
}

bool CollabLink::send_msg(ClientMsg msg) {
    // The lock is held over the send, so set_live_sender cannot replace or clear the sender
    // between the test and its use.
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
    // Without an entry no own write is on its way, so the peer's text simply stands.
    if (auto it = own_cells_.find({sheet, row, col}); it != own_cells_.end()) it->second.overwritten = true;
}

bool CollabLink::own_cell_echoed(const Uuid& sheet, uint32_t row, uint32_t col) {
    std::lock_guard guard(lock_);
    auto it = own_cells_.find({sheet, row, col});
    if (it == own_cells_.end()) return false;
    // Two own writes, then a peer's text, give writes 2 and overwritten true. The first echo
    // leaves 1 and answers false; the second reaches 0, erases the entry and answers true. Erasing
    // at 0 keeps the unsigned count from wrapping and lets the next write start with a clear mark.
    if (--it->second.writes > 0) return false;
    const bool overwritten = it->second.overwritten;
    own_cells_.erase(it);
    return overwritten;
}

void CollabLink::peer_replaced(Whole kind, const Uuid& id) {
    std::lock_guard guard(lock_);
    if (auto it = own_wholes_.find({kind, id}); it != own_wholes_.end()) it->second.overwritten = true;
}

bool CollabLink::own_whole_echoed(Whole kind, const Uuid& id) {
    std::lock_guard guard(lock_);
    auto it = own_wholes_.find({kind, id});
    if (it == own_wholes_.end()) return false;
    if (--it->second.writes > 0) return false;
    const bool overwritten = it->second.overwritten;
    own_wholes_.erase(it);
    return overwritten;
}

void CollabLink::note_known_plot(const Uuid& plot) {
    std::lock_guard guard(lock_);
    known_plots_.insert(plot);
}

bool CollabLink::plot_known(const Uuid& plot) const {
    std::lock_guard guard(lock_);
    return known_plots_.contains(plot);
}

void CollabLink::disown_plot_writes(const Uuid& plot) {
    std::lock_guard guard(lock_);
    auto it = own_wholes_.find({Whole::Plot, plot});
    if (it == own_wholes_.end()) return;
    // Later writes under this id raise `writes` but not `stale`, and echoes come back in order, so
    // the disowned ones are met first. With 2 disowned and 1 sent afterwards, writes is 3 and
    // stale 2: two echoes are stale and the third is an ordinary one.
    it->second.stale = it->second.writes;
    it->second.overwritten = false;
}

// A true answer has already taken the echo off `writes`; calling own_whole_echoed for the same
// echo would count it twice. On false nothing has changed, and the echo is still to be counted
// there.
bool CollabLink::stale_plot_echoed(const Uuid& plot) {
    std::lock_guard guard(lock_);
    auto it = own_wholes_.find({Whole::Plot, plot});
    if (it == own_wholes_.end() || it->second.stale == 0) return false;
    --it->second.stale;
    if (--it->second.writes == 0) own_wholes_.erase(it);
    return true;
}

void CollabLink::forget_own_cells() {
    std::lock_guard guard(lock_);
    own_cells_.clear();
    own_wholes_.clear();
    // `moves_crossed_` is kept, so if a peer's move had crossed, settled_sheet_order can now hand
    // out the server's order.
    own_moves_pending_ = 0;
}

// The lock is taken only in the last branch, because the echo functions lock the same
// non-recursive mutex themselves. Their answers are ignored: a refused write has no echoed text to
// show.
void CollabLink::own_op_refused(const DocOp& op) {
    if (const auto* set = std::get_if<doc_op::CellSet>(&op)) {
        (void)own_cell_echoed(set->sheet.bytes, set->row, set->col);
        return;
    }
    if (const auto* meta = std::get_if<doc_op::StyleApply>(&op); meta && is_whole_sheet_range(meta->range))
        (void)own_whole_echoed(Whole::SheetMeta, meta->sheet.bytes);
    else if (const auto* rename = std::get_if<doc_op::SheetRename>(&op))
        (void)own_whole_echoed(Whole::SheetName, rename->sheet.bytes);
    else if (const auto* plot = std::get_if<doc_op::PlotSet>(&op))
        (void)own_whole_echoed(Whole::Plot, plot->plot.bytes);
    else if (std::holds_alternative<doc_op::SheetReorder>(op)) {
        std::lock_guard guard(lock_);
        if (own_moves_pending_ > 0) --own_moves_pending_;
    }
}

void CollabLink::set_server_sheet_order(std::vector<Uuid> order) {
    std::lock_guard guard(lock_);
    server_sheet_order_ = std::move(order);
}

void CollabLink::follow_server_sheet_order(const DocOp& op, bool own) {
    std::lock_guard guard(lock_);
    std::vector<Uuid>& order = server_sheet_order_;
    auto find = [&](const collab::Uuid& id) { return std::find(order.begin(), order.end(), id.bytes); };
    // The same steps as the server's engine; an operation it refused never
    // comes back in a batch.
    if (const auto* insert = std::get_if<doc_op::SheetInsert>(&op)) {
        if (find(insert->sheet) != order.end()) return;
        // Without `after`, or with one that is not in the list, the new sheet goes to the end.
        auto at = insert->after ? find(*insert->after) : order.end();
        if (at != order.end()) ++at;
        order.insert(at, insert->sheet.bytes);
    } else if (const auto* remove = std::get_if<doc_op::SheetRemove>(&op)) {
        if (auto it = find(remove->sheet); it != order.end()) order.erase(it);
    } else if (const auto* move = std::get_if<doc_op::SheetReorder>(&op)) {
        // The counting comes before the lookup, so an own move of a sheet already removed still
        // stops being pending. The test for zero matters after forget_own_cells has reset the
        // count.
        if (own && own_moves_pending_ > 0) --own_moves_pending_;
        if (!own && own_moves_pending_ > 0) moves_crossed_ = true;
        auto it = find(move->sheet);
        if (it == order.end()) return;
        const Uuid moved = *it;
        // The sheet is taken out before `after` is looked up, because the erase shifts positions
        // and invalidates iterators. Moving A after B in A, B, C leaves B, C and then gives B, A,
        // C. Without `after` the sheet goes to the front, with an unknown one to the end.
        order.erase(it);
        auto at = order.begin();
        if (move->after) {
            at = find(*move->after);
            if (at != order.end()) ++at;
        }
        order.insert(at, moved);
    }
}

std::optional<std::vector<Uuid>> CollabLink::settled_sheet_order() {
    std::lock_guard guard(lock_);
    // Own moves alone yield nothing, as the tabs already show them. Clearing the mark makes the
    // next call answer none until another peer's move crosses a pending one.
    if (own_moves_pending_ > 0 || !moves_crossed_) return std::nullopt;
    moves_crossed_ = false;
    return server_sheet_order_;
}

}  // namespace vantorix
