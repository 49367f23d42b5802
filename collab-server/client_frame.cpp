/*
 * Bounds and decodes client messages, whole or gathered from fragments, answering a bad one with
 * an error value.
 */
#include "collab-server/client_frame.h"

#include "collab-protocol/client_msg_decode.h"

namespace collab {
namespace {

server_msg::Error bad_frame(ErrorCode code) { return server_msg::Error{code, "bad frame"}; }

}  // namespace

FrameOutcome read_client_frame(std::span<const std::uint8_t> payload) {
    if (payload.size() > kMaxClientFrameBytes) return bad_frame(ErrorCode::TooLarge);
    cbor::Decoder reader(payload);
    auto msg = decode_client_msg(reader);
    if (!msg) return bad_frame(ErrorCode::Incompatible);
    return std::move(*msg);
}

std::optional<FrameOutcome> ClientFrameAssembler::push(std::span<const std::uint8_t> fragment, bool last) {
    // `buffer_` never exceeds the limit, so the subtraction cannot wrap: with 4194300 bytes held,
    // a fragment of 4 fits and one of 5 does not.
    if (!oversized_ && fragment.size() > kMaxClientFrameBytes - buffer_.size()) {
        oversized_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
    }
    if (!oversized_) buffer_.insert(buffer_.end(), fragment.begin(), fragment.end());
    if (!last) return std::nullopt;
    FrameOutcome out = oversized_ ? FrameOutcome(bad_frame(ErrorCode::TooLarge)) : read_client_frame(buffer_);
    buffer_.clear();
    // Capacity above 1 MiB is given back, so one large message does not pin memory for the
    // connection's lifetime.
    if (oversized_ || buffer_.capacity() > kMaxClientFrameBytes / 4) buffer_.shrink_to_fit();
    oversized_ = false;
    return out;
}

}  // namespace collab
