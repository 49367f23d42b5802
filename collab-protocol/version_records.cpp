#include "collab-protocol/version_records.h"

#include <span>
#include <string_view>

namespace collab {
namespace {

using ::json::Presence;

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

constexpr ::json::FieldDesc kDiffFields[] = {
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
constexpr ::json::RecordDesc kDiffRecord{"VersionDiffDto", kDiffFields};

constexpr ::json::FieldDesc kRangeFields[] = {
    ::json::field<&CellRange::row0>("row0", Presence::Required),
    ::json::field<&CellRange::col0>("col0", Presence::Required),
    ::json::field<&CellRange::row1>("row1", Presence::Required),
    ::json::field<&CellRange::col1>("col1", Presence::Required),
};
constexpr ::json::RecordDesc kRangeRecord{"CellRange", kRangeFields};

// A record's map with its number keys given their field names (a number at
// or past the field count becomes a name no field has, so its value is
// skipped); a key of any other kind is refused.
DecodeResult<BufferedValue> named_keys(const BufferedValue& v, const ::json::RecordDesc& desc) {
    if (v.kind() != BufferedValue::Kind::Map) return v;
    std::vector<BufferedValue::Entry> entries;
    entries.reserve(v.entries().size());
    for (const auto& [key, value] : v.entries()) {
        switch (key.kind()) {
            case BufferedValue::Kind::Text:
            case BufferedValue::Kind::Bytes: entries.emplace_back(key, value); break;
            case BufferedValue::Kind::U64: {
                const std::uint64_t n = key.as_u64();
                entries.emplace_back(
                    BufferedValue::text(n < desc.fields.size() ? std::string(desc.fields[n].key) : std::string("\x01#unknown")),
                    value);
                break;
            }
            default:
                return DecodeError::semantic(::json::invalid_type_found(cbor::describe(key), "field identifier"));
        }
    }
    return BufferedValue::map(std::move(entries));
}

template <class T>
DecodeResult<T> read_record_value(const BufferedValue& v) {
    auto named = named_keys(v, json_record(static_cast<const T*>(nullptr)));
    if (!named) return named.error();
    return cbor::from_content<T>(*named);
}

template <class T>
DecodeResult<std::vector<T>> read_record_list(const BufferedValue& v) {
    if (v.kind() != BufferedValue::Kind::Seq)
        return DecodeError::semantic(::json::invalid_type_found(cbor::describe(v), "a sequence"));
    std::vector<T> out;
    out.reserve(v.items().size());
    for (const BufferedValue& item : v.items()) {
        auto r = read_record_value<T>(item);
        if (!r) return r.error();
        out.push_back(std::move(*r));
    }
    return out;
}

}  // namespace

const ::json::RecordDesc& json_record(const VersionEntry*) { return kEntryRecord; }
const ::json::RecordDesc& json_record(const CellChangeDto*) { return kChangeRecord; }
const ::json::RecordDesc& json_record(const VersionDiffDto*) { return kDiffRecord; }
const ::json::RecordDesc& json_record(const CellRange*) { return kRangeRecord; }

DecodeResult<std::vector<VersionEntry>> read_version_entries(const BufferedValue& v) {
    return read_record_list<VersionEntry>(v);
}

DecodeResult<VersionDiffDto> read_version_diff(const BufferedValue& v) {
    auto named = named_keys(v, kDiffRecord);
    if (!named) return named.error();
    // The examples are records of their own, with number keys too.
    auto name_changes = [](const BufferedValue& list) -> DecodeResult<BufferedValue> {
        if (list.kind() != BufferedValue::Kind::Seq) return list;
        std::vector<BufferedValue> items;
        items.reserve(list.items().size());
        for (const BufferedValue& item : list.items()) {
            auto n = named_keys(item, kChangeRecord);
            if (!n) return n.error();
            items.push_back(std::move(*n));
        }
        return BufferedValue::seq(std::move(items));
    };
    BufferedValue content = std::move(*named);
    if (content.kind() == BufferedValue::Kind::Map) {
        std::vector<BufferedValue::Entry> entries = content.entries();
        for (auto& [key, value] : entries)
            if (key.as_string() == "cell_changes") {
                auto n = name_changes(value);
                if (!n) return n.error();
                value = std::move(*n);
            }
        content = BufferedValue::map(std::move(entries));
    } else if (content.kind() == BufferedValue::Kind::Seq && content.items().size() >= kDiffRecord.fields.size()) {
        std::vector<BufferedValue> items = content.items();
        auto n = name_changes(items[kDiffRecord.fields.size() - 1]);
        if (!n) return n.error();
        items[kDiffRecord.fields.size() - 1] = std::move(*n);
        content = BufferedValue::seq(std::move(items));
    }
    return cbor::from_content<VersionDiffDto>(content);
}

DecodeResult<std::vector<CellChangeDto>> read_cell_changes(const BufferedValue& v) {
    return read_record_list<CellChangeDto>(v);
}

DecodeResult<CellRange> read_cell_range(const BufferedValue& v) { return read_record_value<CellRange>(v); }

}  // namespace collab
