/*
 * Turns a map key or variant name into its position in a fixed name table. Lookups by name go
 * through one linear scan, which answers the table's size when nothing matches. The field
 * functions hand that size on as the skip position, while the variant functions turn it into an
 * error. Overloads taking a buffered value first pick the route by the value's kind.
 */
#include "collab-protocol/identifiers.h"

#include "collab-protocol/buffered.h"
#include "collab-protocol/message_set.h"
#include "collab-protocol/value_readers.h"
#include "platform/core/utf8.h"

namespace collab::ident {
namespace {

// Order matters in these tables, because a buffered integer key selects by position: here "range"
// and the integer 1 both give 1, and 3 or more gives the skip position 3.
constexpr std::string_view kStyleApply[] = {"sheet", "range", "style_patch"};
constexpr std::string_view kPeerInfo[] = {"client_id", "display_name", "color", "focus", "active"};
constexpr std::string_view kSnapshot[] = {"base_seq", "base_url", "base_expires", "text_docs", "peers"};
constexpr std::string_view kVersionEntry[] = {"id", "parent", "created_at", "author", "message"};
constexpr std::string_view kFocus[] = {"Sheet", "Paper", "None"};

}  // namespace

const std::span<const std::string_view> kStyleApplyFields = kStyleApply;
const std::span<const std::string_view> kPeerInfoFields = kPeerInfo;
const std::span<const std::string_view> kSnapshotFields = kSnapshot;
const std::span<const std::string_view> kVersionEntryFields = kVersionEntry;
const std::span<const std::string_view> kDocOpNames = variant_names<DocOpKind>();
const std::span<const std::string_view> kFocusNames = kFocus;
const std::span<const std::string_view> kErrorCodeNames = variant_names<collab::ErrorCode>();
const std::span<const std::string_view> kSheetKindNames = variant_names<collab::SheetKind>();
const std::span<const std::string_view> kResyncReasonNames = variant_names<collab::ResyncReason>();

size_t field_position(std::span<const std::string_view> names, std::string_view key) {
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].size() == key.size() && names[i] == key) return i;
    // One past the last valid index, so a caller must compare with names.size() before indexing
    // with the result.
    return names.size();
}

platform::Result<size_t> field_position(std::span<const std::string_view> names, const BufValue& key) {
    using K = BufValue::Kind;
    switch (key.kind()) {
        case K::Text:
        case K::Bytes: return field_position(names, key.as_text());
        case K::U8:
        // The comparison is made on the full 64-bit value before narrowing, so a huge key cannot
        // wrap into a valid position where size_t is smaller.
        case K::U64: return key.as_u64() < names.size() ? static_cast<size_t>(key.as_u64()) : names.size();
        default: return platform::Err(invalid_type(key, "field identifier"));
    }
}

// A table of one name also takes the "one of" form; only exactly two names are joined by "or", as
// in "unknown variant `X`, expected `Grid` or `DataView`".
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names) {
    std::string out = "unknown variant `";
    out += name;
    out += "`, expected ";
    if (names.size() == 2) {
        out += "`";
        out += names[0];
        out += "` or `";
        out += names[1];
        out += "`";
        return out;
    }
    out += "one of ";
    for (size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += '`';
        out += names[i];
        out += '`';
    }
    return out;
}

platform::Result<size_t> variant_index(std::span<const std::string_view> names, std::string_view name) {
    const size_t at = field_position(names, name);
    if (at < names.size()) return at;
    return platform::Err(unknown_variant(name, names));
}

platform::Result<size_t> variant_index_bytes(std::span<const std::string_view> names, std::string_view bytes) {
    const size_t at = field_position(names, bytes);
    if (at < names.size()) return at;
    // The match above used the raw bytes; the lossy conversion happens only for the message, so
    // replacement characters never influence which variant is chosen.
    return platform::Err(unknown_variant(platform::utf8_lossy(bytes), names));
}

platform::Result<size_t> variant_index(std::span<const std::string_view> names, const BufValue& name) {
    using K = BufValue::Kind;
    switch (name.kind()) {
        case K::Text: return variant_index(names, name.as_text());
        case K::Bytes: return variant_index_bytes(names, name.as_text());
        case K::U8:
        case K::U64:
            // Unlike a field key, an index past the end is an error: with the three focus names 2
            // is accepted, and 3 fails with "variant index 0 <= i < 3".
            if (name.as_u64() < names.size()) return static_cast<size_t>(name.as_u64());
            return platform::Err(
                invalid_value(name, "variant index 0 <= i < " + std::to_string(names.size())));
        default: return platform::Err(invalid_type(name, "variant identifier"));
    }
}

}  // namespace collab::ident
