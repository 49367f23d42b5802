// The collaboration message set as name and number tables: the operations
// on a shared workbook (tag "op"), the server's and the client's messages
// (tag "kind"), and the enumerations carried inside them. The enumerator
// values are the wire numbers; the names are the wire names, in
// declaration order.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace collab {

enum class DocOpKind : uint8_t {
    CellSet, RangeClear, StyleApply, NumberFormat, CondFormat, MergeCells, ColResize, RowResize, RowInsert,
    RowDelete, ColInsert, ColDelete, SortRange, FreezePanes, FilterSet, SheetInsert, SheetRemove, SheetRename,
    SheetReorder, SheetColor, PlotSet, PivotSet, PaperInsert, PaperRemove, PaperRename, ResourceSet,
    ResourceRemove, ResourceRename,
};

enum class ServerMsgKind : uint8_t {
    Snapshot, ApplyCells, ApplyText, Presence, PeerJoin, PeerLeave, Resync, Error, VersionList, VersionDiff,
    HistoryChanged, Pong,
};

enum class ClientMsgKind : uint8_t {
    Hello, CellEdit, TextEdit, Presence, Active, Ack, Checkpoint, ListVersions, GetVersionDiff, RestoreVersion,
    Ping,
};

enum class ErrorCode : uint8_t {
    Incompatible, Unauthorized, Forbidden, NotFound, RateLimited, TooLarge, Conflict, Internal,
};

enum class ResyncReason : uint8_t { BroadcastLag, SeqGap, ServerReloaded };

// The kind of a sheet a SheetInsert makes.
enum class SheetKind : uint8_t { Grid, DataView };

// The names, found by the record reader through these declarations.
std::span<const std::string_view> json_variants(const DocOpKind*);
std::span<const std::string_view> json_variants(const ServerMsgKind*);
std::span<const std::string_view> json_variants(const ClientMsgKind*);
std::span<const std::string_view> json_variants(const ErrorCode*);
std::span<const std::string_view> json_variants(const ResyncReason*);
std::span<const std::string_view> json_variants(const SheetKind*);

template <class E>
std::span<const std::string_view> variant_names() {
    return json_variants(static_cast<const E*>(nullptr));
}

}  // namespace collab
