// The version-history records of collaboration traffic: `VersionEntry` (one
// committed version, the elements of `versions` in VersionList),
// `VersionDiffDto` (the changes of a version against its parent, `diff` in
// VersionDiff) with its `CellChangeDto` examples, and `CellRange` (the
// rectangle of range operations). Read from buffered values (`BufValue`),
// so CBOR frames and JSON lists follow one rule set: a map of keys (text or
// bytes, or unsigned integers naming the field at that position; any other
// key kind is "expected field identifier") or a sequence of the values in
// declaration order. The record descriptions serve the JSON writers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "collab-protocol/message_fields.h"

namespace collab {

class BufValue;

struct VersionEntry {
    // The `versions` of VersionList: a sequence of entries, each a map by
    // name or position or a sequence of the five fields; `parent` and
    // `author` may be absent. Defined with the server-message readers.
    static platform::Result<std::vector<VersionEntry>> deserialize(BufValue v);
    std::uint64_t id = 0;
    std::optional<std::uint64_t> parent;
    std::string created_at;
    std::optional<std::string> author;
    std::string message;
    friend bool operator==(const VersionEntry&, const VersionEntry&) = default;
};

struct CellChangeDto {
    std::string sheet;
    std::string a1;
    std::string before;
    std::string after;
    friend bool operator==(const CellChangeDto&, const CellChangeDto&) = default;
};

struct VersionDiffDto {
    // The `diff` of VersionDiff: all nine fields required, and all four of
    // each cell change.
    static platform::Result<VersionDiffDto> deserialize(BufValue v);
    std::uint32_t cells = 0;
    std::uint32_t formulas = 0;
    std::uint32_t styles = 0;
    std::uint32_t plots = 0;
    std::uint32_t sheets_added = 0;
    std::uint32_t sheets_removed = 0;
    std::uint32_t data_sheets_changed = 0;
    std::string summary;
    std::vector<CellChangeDto> cell_changes;
    friend bool operator==(const VersionDiffDto&, const VersionDiffDto&) = default;
};

struct CellRange {
    // From buffered content: a map keyed "row0", "col0", "row1", "col1"
    // (or by position), or a sequence of the four; defined with the value
    // readers (value_readers.cpp).
    static platform::Result<CellRange> deserialize(BufValue v);

    std::uint32_t row0 = 0;
    std::uint32_t col0 = 0;
    std::uint32_t row1 = 0;
    std::uint32_t col1 = 0;
    friend bool operator==(const CellRange&, const CellRange&) = default;
};

const ::json::RecordDesc& json_record(const VersionEntry*);
const ::json::RecordDesc& json_record(const CellChangeDto*);
const ::json::RecordDesc& json_record(const VersionDiffDto*);
const ::json::RecordDesc& json_record(const CellRange*);

}  // namespace collab
