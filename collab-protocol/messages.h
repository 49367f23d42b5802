// The collaboration messages as values: the client's eleven kinds
// (`ClientMsg`) and the server's twelve (`ServerMsg`), each a struct with its
// fields in wire order, held in a variant whose index is the kind's number
// (`ClientMsgKind`, `ServerMsgKind`). Messages own their texts, lists and
// records; ids are 16-byte values, byte sequences growable byte buffers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "collab-protocol/doc_op.h"
#include "collab-protocol/message_fields.h"
#include "collab-protocol/message_set.h"
#include "collab-protocol/presence.h"
#include "collab-protocol/version_records.h"

namespace collab {

using ByteList = std::vector<std::uint8_t>;

namespace client_msg {
struct Hello {
    std::uint16_t protocol = 1;
    Uuid doc_id;
    std::optional<std::uint64_t> resume_seq;
    IdBytesList text_state_vectors;  // by paper id
    friend bool operator==(const Hello&, const Hello&) = default;
};
struct CellEdit {
    std::vector<DocOp> ops;
    friend bool operator==(const CellEdit&, const CellEdit&) = default;
};
struct TextEdit {
    Uuid paper;
    ByteList update;
    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};
struct Presence {
    Focus focus;
    friend bool operator==(const Presence&, const Presence&) = default;
};
struct Active {
    bool active = false;
    friend bool operator==(const Active&, const Active&) = default;
};
struct Ack {
    std::uint64_t up_to = 0;
    friend bool operator==(const Ack&, const Ack&) = default;
};
struct Checkpoint {
    std::optional<std::string> message;
    friend bool operator==(const Checkpoint&, const Checkpoint&) = default;
};
struct ListVersions {
    friend bool operator==(const ListVersions&, const ListVersions&) = default;
};
struct GetVersionDiff {
    std::uint64_t id = 0;
    friend bool operator==(const GetVersionDiff&, const GetVersionDiff&) = default;
};
struct RestoreVersion {
    std::uint64_t id = 0;
    friend bool operator==(const RestoreVersion&, const RestoreVersion&) = default;
};
struct Ping {
    friend bool operator==(const Ping&, const Ping&) = default;
};
}  // namespace client_msg

using ClientMsg = std::variant<client_msg::Hello, client_msg::CellEdit, client_msg::TextEdit, client_msg::Presence,
                               client_msg::Active, client_msg::Ack, client_msg::Checkpoint, client_msg::ListVersions,
                               client_msg::GetVersionDiff, client_msg::RestoreVersion, client_msg::Ping>;

namespace server_msg {
struct Snapshot {
    std::uint64_t base_seq = 0;
    std::string base_url;
    std::int64_t base_expires = 0;
    IdBytesList text_docs;  // by paper id
    std::vector<PeerInfo> peers;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};
struct ApplyCells {
    std::uint64_t seq = 0;
    Uuid origin;
    std::vector<DocOp> ops;
    friend bool operator==(const ApplyCells&, const ApplyCells&) = default;
};
struct ApplyText {
    Uuid paper;
    Uuid origin;
    ByteList update;
    friend bool operator==(const ApplyText&, const ApplyText&) = default;
};
struct Presence {
    std::vector<PresenceUpdate> updates;
    friend bool operator==(const Presence&, const Presence&) = default;
};
struct PeerJoin {
    PeerInfo peer;
    friend bool operator==(const PeerJoin&, const PeerJoin&) = default;
};
struct PeerLeave {
    Uuid client_id;
    friend bool operator==(const PeerLeave&, const PeerLeave&) = default;
};
struct Resync {
    ResyncReason reason = ResyncReason::BroadcastLag;
    friend bool operator==(const Resync&, const Resync&) = default;
};
struct Error {
    ErrorCode code = ErrorCode::Internal;
    std::string message;
    friend bool operator==(const Error&, const Error&) = default;
};
// The message of the Error (code NotFound) that every connection on a
// document hears when the document is deleted on the server; an edit sent
// after it gets the same answer.
inline constexpr std::string_view kDocumentDeleted = "document deleted";
struct VersionList {
    std::vector<VersionEntry> versions;
    friend bool operator==(const VersionList&, const VersionList&) = default;
};
struct VersionDiff {
    std::uint64_t id = 0;
    VersionDiffDto diff;
    friend bool operator==(const VersionDiff&, const VersionDiff&) = default;
};
struct HistoryChanged {
    friend bool operator==(const HistoryChanged&, const HistoryChanged&) = default;
};
struct Pong {
    friend bool operator==(const Pong&, const Pong&) = default;
};
}  // namespace server_msg

using ServerMsg = std::variant<server_msg::Snapshot, server_msg::ApplyCells, server_msg::ApplyText, server_msg::Presence,
                               server_msg::PeerJoin, server_msg::PeerLeave, server_msg::Resync, server_msg::Error,
                               server_msg::VersionList, server_msg::VersionDiff, server_msg::HistoryChanged,
                               server_msg::Pong>;

static_assert(std::variant_size_v<ClientMsg> == 11);
static_assert(std::variant_size_v<ServerMsg> == 12);

inline ClientMsgKind kind_of(const ClientMsg& m) { return static_cast<ClientMsgKind>(m.index()); }
inline ServerMsgKind kind_of(const ServerMsg& m) { return static_cast<ServerMsgKind>(m.index()); }
// The wire name of a kind or of an enumeration value ("Pong", "NotFound").
template <class E>
std::string_view wire_name(E e) {
    return variant_names<E>()[static_cast<std::size_t>(e)];
}

}  // namespace collab
