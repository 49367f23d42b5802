/*
 * Describes the version-history records as constant tables, each row tying a key to a member and
 * saying whether the key is required. The json_record overloads hand these tables out, so code
 * that has only a record's type can reach its description.
 */
#include "collab-protocol/version_records.h"

#include <span>
#include <string_view>

namespace collab {
namespace {

using ::json::Presence;

// `parent` and `author` are the two std::optional members and the only rows marked Optional.
constexpr ::json::FieldDesc kEntryFields[] = {
    ::json::field<&VersionEntry::id>("id", Presence::Required),
    ::json::field<&VersionEntry::parent>("parent", Presence::Optional),
    ::json::field<&VersionEntry::created_at>("created_at", Presence::Required),
    ::json::field<&VersionEntry::author>("author", Presence::Optional),
    ::json::field<&VersionEntry::message>("message", Presence::Required),
};
constexpr ::json::RecordDesc kEntryRecord{"VersionEntry", kEntryFields};

constexpr ::json::FieldDesc kChangeFields[] = {
    ::json::field<&CellChangeDto::sheet>("sheet", Presence::Required),
    ::json::field<&CellChangeDto::a1>("a1", Presence::Required),
    ::json::field<&CellChangeDto::before>("before", Presence::Required),
    ::json::field<&CellChangeDto::after>("after", Presence::Required),
};
constexpr ::json::RecordDesc kChangeRecord{"CellChangeDto", kChangeFields};

// Rows follow the member order of VersionDiffDto, the order in which positional forms count:
// `cells` is 0 and `cell_changes` is 8.
constexpr ::json::FieldDesc kVersionRecordsDiffFields[] = {
    ::json::field<&VersionDiffDto::cells>("cells", Presence::Required),
    ::json::field<&VersionDiffDto::formulas>("formulas", Presence::Required),
    ::json::field<&VersionDiffDto::styles>("styles", Presence::Required),
    ::json::field<&VersionDiffDto::plots>("plots", Presence::Required),
    ::json::field<&VersionDiffDto::sheets_added>("sheets_added", Presence::Required),
    ::json::field<&VersionDiffDto::sheets_removed>("sheets_removed", Presence::Required),
    ::json::field<&VersionDiffDto::data_sheets_changed>("data_sheets_changed", Presence::Required),
    ::json::field<&VersionDiffDto::summary>("summary", Presence::Required),
    ::json::field<&VersionDiffDto::cell_changes>("cell_changes", Presence::Required),
};
constexpr ::json::RecordDesc kDiffRecord{"VersionDiffDto", kVersionRecordsDiffFields};

// CellRange::deserialize keeps its own list of these four keys and does not use this table, so a
// key has to be changed in both places.
constexpr ::json::FieldDesc kRangeFields[] = {
    ::json::field<&CellRange::row0>("row0", Presence::Required),
    ::json::field<&CellRange::col0>("col0", Presence::Required),
    ::json::field<&CellRange::row1>("row1", Presence::Required),
    ::json::field<&CellRange::col1>("col1", Presence::Required),
};
constexpr ::json::RecordDesc kRangeRecord{"CellRange", kRangeFields};

}  // namespace

// The pointer only selects the overload by type and is not read, so a null one will do. The tables
// have static storage, so the reference stays valid.
const ::json::RecordDesc& json_record(const VersionEntry*) { return kEntryRecord; }
const ::json::RecordDesc& json_record(const CellChangeDto*) { return kChangeRecord; }
const ::json::RecordDesc& json_record(const VersionDiffDto*) { return kDiffRecord; }
const ::json::RecordDesc& json_record(const CellRange*) { return kRangeRecord; }

}  // namespace collab
