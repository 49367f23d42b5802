/*
 * Holds the wire names of the message, operation and error enumerations and hands each table out
 * through an overload chosen by enumeration type. Message readers cast a found index straight to
 * the enumeration, so a name's place must equal its enumerator's value. The returned spans view
 * static arrays and stay valid for the whole program.
 */
#include "collab-protocol/message_set.h"

namespace collab {
namespace {

constexpr std::string_view kDocOpNames[] = {
    "CellSet", "RangeClear", "StyleApply", "NumberFormat", "CondFormat", "MergeCells", "ColResize",
    "RowResize", "RowInsert", "RowDelete", "ColInsert", "ColDelete", "SortRange", "FreezePanes",
    "FilterSet", "SheetInsert", "SheetRemove", "SheetRename", "SheetReorder", "SheetColor", "PlotSet",
    "PivotSet", "PaperInsert", "PaperRemove", "PaperRename", "ResourceSet", "ResourceRemove", "ResourceRename",
};
// Catches a name added or dropped on one side only by count; two swapped names would still compile
// and decode as each other.
static_assert(std::size(kDocOpNames) == 28);

constexpr std::string_view kServerMsgNames[] = {
    "Snapshot", "ApplyCells", "ApplyText", "Presence", "PeerJoin", "PeerLeave",
    "Resync", "Error", "VersionList", "VersionDiff", "HistoryChanged", "Pong",
};
static_assert(std::size(kServerMsgNames) == 12);

// Indexes have meaning only within their own table: 4 is "Active" here but "PeerJoin" among the
// server messages.
constexpr std::string_view kClientMsgNames[] = {
    "Hello", "CellEdit", "TextEdit", "Presence", "Active", "Ack",
    "Checkpoint", "ListVersions", "GetVersionDiff", "RestoreVersion", "Ping",
};
static_assert(std::size(kClientMsgNames) == 11);

constexpr std::string_view kErrorCodeNames[] = {
    "Incompatible", "Unauthorized", "Forbidden", "NotFound", "RateLimited", "TooLarge", "Conflict", "Internal",
};
constexpr std::string_view kResyncReasonNames[] = {"BroadcastLag", "SeqGap", "ServerReloaded"};
constexpr std::string_view kSheetKindNames[] = {"Grid", "DataView"};

}  // namespace

// The argument is a type tag whose value is unused, so a null pointer will do.
std::span<const std::string_view> json_variants(const DocOpKind*) { return kDocOpNames; }
std::span<const std::string_view> json_variants(const ServerMsgKind*) { return kServerMsgNames; }
std::span<const std::string_view> json_variants(const ClientMsgKind*) { return kClientMsgNames; }
std::span<const std::string_view> json_variants(const ErrorCode*) { return kErrorCodeNames; }
std::span<const std::string_view> json_variants(const ResyncReason*) { return kResyncReasonNames; }
std::span<const std::string_view> json_variants(const SheetKind*) { return kSheetKindNames; }

}  // namespace collab
