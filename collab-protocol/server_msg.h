// The server's messages to the connections of a document, as far as the
// operation engine sends them: ApplyCells, one applied batch with its
// sequence number and the client it came from.
#pragma once

#include <cstdint>
#include <variant>
#include <vector>

#include "collab-protocol/doc_op.h"

namespace collab {

namespace server_msg {
struct ApplyCells {
    std::uint64_t seq = 0;
    Uuid origin;
    std::vector<DocOp> ops;
    friend bool operator==(const ApplyCells&, const ApplyCells&) = default;
};
}  // namespace server_msg

using ServerMsg = std::variant<server_msg::ApplyCells>;

}  // namespace collab
