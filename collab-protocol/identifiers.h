// The identifiers of the collaboration records: a field identifier turns a
// map key into a field position (or N, the skip position, for a key of no
// field); a variant identifier turns a name into a variant index or fails
// with "unknown variant `x`, expected ...". Names match byte for byte, the
// same whether they arrive as text or as a byte string; the byte-string
// form shows an unknown name with U+FFFD for malformed sequences.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/core/result.h"

namespace collab {

class BufValue;

namespace ident {

// Position of `key` among `names`, or names.size() to skip.
size_t field_position(std::span<const std::string_view> names, std::string_view key);
// A key from buffered content: text or bytes by name, an unsigned integer
// of 8 or 64 bits by position (past the end: skip); any other kind is
// "invalid type: ..., expected field identifier".
platform::Result<size_t> field_position(std::span<const std::string_view> names, const BufValue& key);

// Index of `name` among `names`; an unknown name fails. Two names are
// offered as "`A` or `B`", more as "one of `A`, `B`, ...".
platform::Result<size_t> variant_index(std::span<const std::string_view> names, std::string_view name);
platform::Result<size_t> variant_index_bytes(std::span<const std::string_view> names, std::string_view bytes);
// A name from buffered content: text or bytes by name, an unsigned integer
// of 8 or 64 bits by index ("variant index 0 <= i < N" past the end); any
// other kind is "invalid type: ..., expected variant identifier".
platform::Result<size_t> variant_index(std::span<const std::string_view> names, const BufValue& name);

// The "unknown variant" text of `name` among `names`.
std::string unknown_variant(std::string_view name, std::span<const std::string_view> names);

// A record's field identifier over its key table.
template <const std::span<const std::string_view>& Names>
struct FieldIdentifier {
    static constexpr size_t skip() { return Names.size(); }
    static size_t from_name(std::string_view key) { return field_position(Names, key); }
    static size_t from_bytes(std::string_view key) { return field_position(Names, key); }
    static platform::Result<size_t> from_value(const BufValue& key) { return field_position(Names, key); }
};

// An enumeration's variant identifier over its name table.
template <const std::span<const std::string_view>& Names>
struct VariantIdentifier {
    static platform::Result<size_t> variant_from_name(std::string_view name) { return variant_index(Names, name); }
    static platform::Result<size_t> variant_from_bytes(std::string_view name) {
        return variant_index_bytes(Names, name);
    }
    static platform::Result<size_t> variant_from_value(const BufValue& name) { return variant_index(Names, name); }
};

extern const std::span<const std::string_view> kStyleApplyFields;
extern const std::span<const std::string_view> kPeerInfoFields;
extern const std::span<const std::string_view> kSnapshotFields;
extern const std::span<const std::string_view> kVersionEntryFields;
extern const std::span<const std::string_view> kDocOpNames;
extern const std::span<const std::string_view> kFocusNames;
extern const std::span<const std::string_view> kErrorCodeNames;
extern const std::span<const std::string_view> kSheetKindNames;
extern const std::span<const std::string_view> kResyncReasonNames;

using StyleApplyField = FieldIdentifier<kStyleApplyFields>;
using PeerInfoField = FieldIdentifier<kPeerInfoFields>;
using SnapshotField = FieldIdentifier<kSnapshotFields>;
using VersionEntryField = FieldIdentifier<kVersionEntryFields>;
using DocOpTag = VariantIdentifier<kDocOpNames>;
using Focus = VariantIdentifier<kFocusNames>;
using ErrorCode = VariantIdentifier<kErrorCodeNames>;
using SheetKind = VariantIdentifier<kSheetKindNames>;
using ResyncReason = VariantIdentifier<kResyncReasonNames>;

}  // namespace ident
}  // namespace collab
