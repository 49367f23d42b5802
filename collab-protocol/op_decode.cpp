// Reading operations: the tag stage straight from JSON text (the "op" entry
// anywhere in an object, or the first element of an array; every other
// entry buffered) and the payload stage, one routine over each variant's
// field table, shared by every path that has a buffered payload.
#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "collab-protocol/buffered.h"
#include "collab-protocol/doc_op.h"
#include "collab-protocol/identifiers.h"
#include "platform/core/utf8.h"
#include "collab-protocol/value_readers.h"

namespace collab {
namespace {

using K = BufValue::Kind;
using platform::Err;

// Each enumerator selects one value reader in op_decode_read_kind. The kind says how the JSON
// value is read, while the member's own C++ type comes from the operation struct, so the two must
// be assignable in set_field.
enum class FieldKind : uint8_t {
    Id, OptionalId, U32, OptionalU32, F32, Bool, Text, OptionalText, WrappedText, OptionalWrappedText, U32List,
    ByteArray, SheetKind, Range,
};

// This decides just one thing: whether a payload map may leave the field out. The array form
// ignores it and wants a value at every position.
constexpr bool is_optional(FieldKind k) {
    return k == FieldKind::OptionalId || k == FieldKind::OptionalU32 || k == FieldKind::OptionalText ||
           k == FieldKind::OptionalWrappedText;
}

// The readers return different result types, so the choice is made with if constexpr: each
// instantiation keeps one branch and auto deduces that reader's type. The last else serves Range,
// so a new FieldKind without its own branch would end up in the range reader.
template <FieldKind Kind>
auto op_decode_read_kind(BufValue v) {
    if constexpr (Kind == FieldKind::Id) return read_id(std::move(v));
    else if constexpr (Kind == FieldKind::OptionalId) return read_optional_id(std::move(v));
    else if constexpr (Kind == FieldKind::U32) return read_u32(std::move(v));
    else if constexpr (Kind == FieldKind::OptionalU32) return read_optional_u32(std::move(v));
    else if constexpr (Kind == FieldKind::F32) return read_f32(std::move(v));
    else if constexpr (Kind == FieldKind::Bool) return read_bool(std::move(v));
    else if constexpr (Kind == FieldKind::Text) return read_text(std::move(v));
    else if constexpr (Kind == FieldKind::OptionalText) return read_optional_text(std::move(v));
    else if constexpr (Kind == FieldKind::WrappedText) return read_text_wrapper(std::move(v));
    else if constexpr (Kind == FieldKind::OptionalWrappedText) return read_optional_text_wrapper(std::move(v));
    else if constexpr (Kind == FieldKind::U32List) return read_u32_list(std::move(v));
    else if constexpr (Kind == FieldKind::ByteArray) return read_byte_array(std::move(v));
    else if constexpr (Kind == FieldKind::SheetKind) return read_sheet_kind(std::move(v));
    else return CellRange::deserialize(std::move(v));
}

using Setter = platform::Result<void> (*)(DocOp& op, BufValue v);

// Wraps one typed member assignment in the untyped Setter signature, so fields of different types
// can sit in one table. The operation must already hold the alternative Op, because std::get
// throws std::bad_variant_access otherwise; deserialize_payload ensures this by building the
// operation from the same kind that picks the table.
template <class Op, auto Member, FieldKind Kind>
platform::Result<void> set_field(DocOp& op, BufValue v) {
    auto r = op_decode_read_kind<Kind>(std::move(v));
    // On a read failure the member keeps its earlier value and the reader's error goes up
    // unchanged, without the field's name added.
    if (!r) return r.error();
    std::get<Op>(op).*Member = std::move(*r);
    return {};
}

// One row of a payload table. The key views a string literal made by VX_FIELD, so it stays valid
// for the whole run.
struct FieldDesc {
    std::string_view key;
    bool optional;
    Setter set;
};

// The member name is turned into the key text, so the C++ name is also the key expected in the
// payload: renaming a struct member changes the accepted input. The same name forms the member
// pointer, which means a misspelt field fails to compile.
#define VX_FIELD(Op, member, Kind)                                                     \
    FieldDesc {                                                                        \
        #member, is_optional(FieldKind::Kind),                                         \
            &set_field<doc_op::Op, &doc_op::Op::member, FieldKind::Kind>               \
    }

// Each variant's fields in declaration order: the array form's positions
// and the order in which a missing field is looked for.
const FieldDesc kCellSet[] = {VX_FIELD(CellSet, sheet, Id), VX_FIELD(CellSet, row, U32), VX_FIELD(CellSet, col, U32),
                              VX_FIELD(CellSet, value, OptionalText)};
const FieldDesc kRangeClear[] = {VX_FIELD(RangeClear, sheet, Id), VX_FIELD(RangeClear, range, Range)};
const FieldDesc kOpDecodeStyleApply[] = {VX_FIELD(StyleApply, sheet, Id), VX_FIELD(StyleApply, range, Range),
                                 VX_FIELD(StyleApply, style_patch, WrappedText)};
const FieldDesc kNumberFormat[] = {VX_FIELD(NumberFormat, sheet, Id), VX_FIELD(NumberFormat, range, Range),
                                   VX_FIELD(NumberFormat, format, Text)};
// A map without "rule" is accepted and leaves the member as the new operation had it, while a
// missing "sheet" or "rule_id" is an error.
const FieldDesc kCondFormat[] = {VX_FIELD(CondFormat, sheet, Id), VX_FIELD(CondFormat, rule_id, Id),
                                 VX_FIELD(CondFormat, rule, OptionalWrappedText)};
const FieldDesc kMergeCells[] = {VX_FIELD(MergeCells, sheet, Id), VX_FIELD(MergeCells, range, Range),
                                 VX_FIELD(MergeCells, merged, Bool)};
const FieldDesc kColResize[] = {VX_FIELD(ColResize, sheet, Id), VX_FIELD(ColResize, col, U32),
                                VX_FIELD(ColResize, width, F32)};
const FieldDesc kRowResize[] = {VX_FIELD(RowResize, sheet, Id), VX_FIELD(RowResize, row, U32),
                                VX_FIELD(RowResize, height, F32)};
const FieldDesc kRowInsert[] = {VX_FIELD(RowInsert, sheet, Id), VX_FIELD(RowInsert, at, U32),
                                VX_FIELD(RowInsert, count, U32)};
const FieldDesc kRowDelete[] = {VX_FIELD(RowDelete, sheet, Id), VX_FIELD(RowDelete, at, U32),
                                VX_FIELD(RowDelete, count, U32)};
const FieldDesc kColInsert[] = {VX_FIELD(ColInsert, sheet, Id), VX_FIELD(ColInsert, at, U32),
                                VX_FIELD(ColInsert, count, U32)};
const FieldDesc kColDelete[] = {VX_FIELD(ColDelete, sheet, Id), VX_FIELD(ColDelete, at, U32),
                                VX_FIELD(ColDelete, count, U32)};
const FieldDesc kSortRange[] = {VX_FIELD(SortRange, sheet, Id), VX_FIELD(SortRange, range, Range),
                                VX_FIELD(SortRange, perm, U32List)};
const FieldDesc kFreezePanes[] = {VX_FIELD(FreezePanes, sheet, Id), VX_FIELD(FreezePanes, rows, U32),
                                  VX_FIELD(FreezePanes, cols, U32)};
const FieldDesc kFilterSet[] = {VX_FIELD(FilterSet, sheet, Id), VX_FIELD(FilterSet, filter, OptionalWrappedText)};
// Optional and required fields may be mixed: "after" can be absent from a map though the later
// "kind" cannot. In the array form "after" still takes the third place, so that "kind" stays
// fourth.
const FieldDesc kSheetInsert[] = {VX_FIELD(SheetInsert, sheet, Id), VX_FIELD(SheetInsert, name, Text),
                                  VX_FIELD(SheetInsert, after, OptionalId), VX_FIELD(SheetInsert, kind, SheetKind)};
const FieldDesc kSheetRemove[] = {VX_FIELD(SheetRemove, sheet, Id)};
const FieldDesc kSheetRename[] = {VX_FIELD(SheetRename, sheet, Id), VX_FIELD(SheetRename, to, Text)};
const FieldDesc kSheetReorder[] = {VX_FIELD(SheetReorder, sheet, Id), VX_FIELD(SheetReorder, after, OptionalId)};
const FieldDesc kSheetColor[] = {VX_FIELD(SheetColor, sheet, Id), VX_FIELD(SheetColor, color, OptionalU32)};
const FieldDesc kPlotSet[] = {VX_FIELD(PlotSet, plot, Id), VX_FIELD(PlotSet, sheet, Id),
                              VX_FIELD(PlotSet, spec, OptionalText)};
const FieldDesc kPivotSet[] = {VX_FIELD(PivotSet, pivot, Id), VX_FIELD(PivotSet, sheet, Id),
                               VX_FIELD(PivotSet, spec, OptionalText)};
const FieldDesc kPaperInsert[] = {VX_FIELD(PaperInsert, paper, Id), VX_FIELD(PaperInsert, name, Text),
                                  VX_FIELD(PaperInsert, folder, OptionalText)};
const FieldDesc kPaperRemove[] = {VX_FIELD(PaperRemove, paper, Id)};
const FieldDesc kPaperRename[] = {VX_FIELD(PaperRename, paper, Id), VX_FIELD(PaperRename, to, Text)};
// ResourceSet has no sheet or paper id; the resource is named by its text, as in the two tables
// below.
const FieldDesc kResourceSet[] = {VX_FIELD(ResourceSet, name, Text), VX_FIELD(ResourceSet, mime, Text),
                                  VX_FIELD(ResourceSet, bytes, ByteArray)};
const FieldDesc kResourceRemove[] = {VX_FIELD(ResourceRemove, name, Text)};
const FieldDesc kResourceRename[] = {VX_FIELD(ResourceRename, from, Text), VX_FIELD(ResourceRename, to, Text)};

#undef VX_FIELD

// Indexed by the numeric value of DocOpKind, so the rows must follow the enumeration's order. Two
// swapped rows would still compile, but their setters would then ask for an alternative the
// operation does not hold.
const std::span<const FieldDesc> kPayloads[] = {
    kCellSet, kRangeClear, kOpDecodeStyleApply, kNumberFormat, kCondFormat, kMergeCells, kColResize,
    kRowResize, kRowInsert, kRowDelete, kColInsert, kColDelete, kSortRange, kFreezePanes,
    kFilterSet, kSheetInsert, kSheetRemove, kSheetRename, kSheetReorder, kSheetColor, kPlotSet,
    kPivotSet, kPaperInsert, kPaperRemove, kPaperRename, kResourceSet, kResourceRemove, kResourceRename,
};
// Catches a variant alternative added or removed without its table. It compares counts and says
// nothing about order.
static_assert(std::size(kPayloads) == std::variant_size_v<DocOp::variant>);

// Builds a table that turns a run-time index into the compile-time index std::in_place_index
// needs. One lambda is expanded per alternative, and the unary plus converts each to a plain
// function pointer so that all fit one array type.
template <size_t... I>
constexpr auto make_factories(std::index_sequence<I...>) {
    return std::array<DocOp (*)(), sizeof...(I)>{+[]() { return DocOp(std::in_place_index<I>); }...};
}
// Sized from kPayloads, so each kind that has a field table also has a factory at the same index.
constexpr auto kMake = make_factories(std::make_index_sequence<std::size(kPayloads)>());

// Supplies the "expected" half of type and length errors for a payload, ending in the operation's
// name from kDocOpNames.
std::string payload_expectation(DocOpKind kind) {
    return "struct variant DocOp::" + std::string(ident::kDocOpNames[static_cast<size_t>(kind)]);
}

// Keeps the singular right in length errors: 1 gives "1 element", 4 gives "4 elements", and 0
// gives "0 elements".
std::string count_text(size_t k) { return k == 1 ? "1 element" : std::to_string(k) + " elements"; }

// The keys a payload map may name its fields by.
size_t field_key(std::span<const FieldDesc> fields, std::string_view key) {
    // A linear scan over a handful of fields with an exact, case-sensitive match.
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i].key == key) return i;
    // The field count stands for "not found"; deserialize_payload compares against it to skip
    // unknown keys.
    return fields.size();
}

}  // namespace

// The index found in kDocOpNames is cast straight to the kind, so that table has to be in
// enumeration order. An unknown name comes back as the lookup's error.
platform::Result<DocOpKind> DocOp::variant_from_name(std::string_view name) {
    auto r = ident::variant_index(ident::kDocOpNames, name);
    if (!r) return r.error();
    return static_cast<DocOpKind>(*r);
}

// The same mapping for a name that arrives as raw bytes, through the lookup's byte version.
platform::Result<DocOpKind> DocOp::variant_from_bytes(std::string_view name) {
    auto r = ident::variant_index_bytes(ident::kDocOpNames, name);
    if (!r) return r.error();
    return static_cast<DocOpKind>(*r);
}

// Turns a buffered payload into the operation of the given kind, from a map keyed by field or from
// a sequence in table order. The kind must be a declared enumerator, since it indexes both tables
// directly. The payload is consumed: its values are moved into the setters, and nothing of a
// partly filled operation is returned on failure.
platform::Result<DocOp> DocOp::deserialize_payload(DocOpKind kind, BufValue rest) {
    const auto fields = kPayloads[static_cast<size_t>(kind)];
    DocOp op = kMake[static_cast<size_t>(kind)]();
    if (rest.kind() == K::Map) {
        // One bit per table position records which fields have been set. With 32 bits, a table may
        // hold at most 32 fields; the longest here has four.
        uint32_t filled = 0;
        for (size_t i = 0; i < rest.size(); ++i) {
            const BufValue& key = rest.key(i);
            size_t at;
            if (key.kind() == K::Text || key.kind() == K::Bytes) {
                at = field_key(fields, key.as_text());
            } else if (key.kind() == K::U8 || key.kind() == K::U64) {
                // An integer key names a field by its table position. For CellSet, key 1 means
                // "row", so a map holding both 1 and "row" is a duplicate, while key 4 is out of
                // range and is treated as unknown. The comparison is made before the narrowing
                // cast to size_t.
                at = key.as_u64() < fields.size() ? static_cast<size_t>(key.as_u64()) : fields.size();
            } else {
                // A key that is neither text, bytes nor one of the two integer kinds fails the
                // whole payload, unlike an unknown name, which is passed over.
                return Err(invalid_type(key, "field identifier"));
            }
            // Unknown fields are ignored without looking at their values, so repeated unknown keys
            // raise no error either.
            if (at == fields.size()) continue;
            // The duplicate check comes before the setter, so a second value for a field is
            // reported as a duplicate even if it is also of the wrong type.
            if (filled & (1u << at)) return Err(duplicate_field(fields[at].key));
            if (auto r = fields[at].set(op, std::move(rest.value(i))); !r) return r.error();
            filled |= 1u << at;
        }
        // The first required field without a bit is the one reported. For CellSet, sheet, row and
        // col give binary 0111, which passes because "value" is optional; with sheet and row
        // alone, binary 0011, the error names "col".
        for (size_t f = 0; f < fields.size(); ++f)
            if (!(filled & (1u << f)) && !fields[f].optional) return Err(missing_field(fields[f].key));
        return op;
    }
    if (rest.kind() == K::Seq) {
        auto items = rest.items();
        for (size_t f = 0; f < fields.size(); ++f) {
            // The length is tested as each position is reached, so a bad value in an earlier
            // position is reported ahead of a short sequence. Three good items for CellSet fail at
            // position 3 with length 3 and an expectation ending in "with 4 elements".
            if (f >= items.size())
                return Err(invalid_length(items.size(), payload_expectation(kind) + " with " + count_text(fields.size())));
            if (auto r = fields[f].set(op, std::move(items[f])); !r) return r.error();
        }
        // Surplus items are rejected after the known fields have been read, in contrast to surplus
        // map keys. Five items for CellSet give length 5 against "4 elements in sequence".
        if (items.size() > fields.size())
            return Err(invalid_length(items.size(), count_text(fields.size()) + " in sequence"));
        return op;
    }
    // A character is shown as the text it holds.
    if (rest.kind() == K::Char) {
        std::string s;
        platform::append_utf8(s, rest.as_char());
        return Err(invalid_type(BufValue::text(std::move(s)), payload_expectation(kind)));
    }
    // Any other kind of payload, scalars included, ends here.
    return Err(invalid_type(rest, payload_expectation(kind)));
}

// This and the readers that follow each fix the kind and hand over to deserialize_payload. They
// share one signature so that kPayloadReaders can hold them by variant index.
platform::Result<DocOp> DocOp::deserialize_cell_set(BufValue rest) {
    return deserialize_payload(DocOpKind::CellSet, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_range_clear(BufValue rest) {
    return deserialize_payload(DocOpKind::RangeClear, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_style_apply(BufValue rest) {
    return deserialize_payload(DocOpKind::StyleApply, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_number_format(BufValue rest) {
    return deserialize_payload(DocOpKind::NumberFormat, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_cond_format(BufValue rest) {
    return deserialize_payload(DocOpKind::CondFormat, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_merge_cells(BufValue rest) {
    return deserialize_payload(DocOpKind::MergeCells, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_col_resize(BufValue rest) {
    return deserialize_payload(DocOpKind::ColResize, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_row_resize(BufValue rest) {
    return deserialize_payload(DocOpKind::RowResize, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_row_insert(BufValue rest) {
    return deserialize_payload(DocOpKind::RowInsert, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_row_delete(BufValue rest) {
    return deserialize_payload(DocOpKind::RowDelete, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_col_insert(BufValue rest) {
    return deserialize_payload(DocOpKind::ColInsert, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_col_delete(BufValue rest) {
    return deserialize_payload(DocOpKind::ColDelete, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_sort_range(BufValue rest) {
    return deserialize_payload(DocOpKind::SortRange, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_freeze_panes(BufValue rest) {
    return deserialize_payload(DocOpKind::FreezePanes, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_filter_set(BufValue rest) {
    return deserialize_payload(DocOpKind::FilterSet, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_sheet_insert(BufValue rest) {
    return deserialize_payload(DocOpKind::SheetInsert, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_sheet_remove(BufValue rest) {
    return deserialize_payload(DocOpKind::SheetRemove, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_sheet_rename(BufValue rest) {
    return deserialize_payload(DocOpKind::SheetRename, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_sheet_reorder(BufValue rest) {
    return deserialize_payload(DocOpKind::SheetReorder, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_sheet_color(BufValue rest) {
    return deserialize_payload(DocOpKind::SheetColor, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_plot_set(BufValue rest) {
    return deserialize_payload(DocOpKind::PlotSet, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_pivot_set(BufValue rest) {
    return deserialize_payload(DocOpKind::PivotSet, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_paper_insert(BufValue rest) {
    return deserialize_payload(DocOpKind::PaperInsert, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_paper_remove(BufValue rest) {
    return deserialize_payload(DocOpKind::PaperRemove, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_paper_rename(BufValue rest) {
    return deserialize_payload(DocOpKind::PaperRename, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_resource_set(BufValue rest) {
    return deserialize_payload(DocOpKind::ResourceSet, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_resource_remove(BufValue rest) {
    return deserialize_payload(DocOpKind::ResourceRemove, std::move(rest));
}
platform::Result<DocOp> DocOp::deserialize_resource_rename(BufValue rest) {
    return deserialize_payload(DocOpKind::ResourceRename, std::move(rest));
}

// Accepts the tag as a buffered value instead of plain text, leaving it to the lookup to judge
// which kinds of value can name a variant.
platform::Result<DocOpKind> DocOp::variant_from_buffered(BufValue tag) {
    auto t = ident::variant_index(ident::kDocOpNames, tag);
    if (!t) return t.error();
    return static_cast<DocOpKind>(*t);
}

namespace {

using PayloadReader = platform::Result<DocOp> (*)(BufValue);

// The payload readers by variant index.
const PayloadReader kPayloadReaders[] = {
    &DocOp::deserialize_cell_set,
    &DocOp::deserialize_range_clear,
    &DocOp::deserialize_style_apply,
    &DocOp::deserialize_number_format,
    &DocOp::deserialize_cond_format,
    &DocOp::deserialize_merge_cells,
    &DocOp::deserialize_col_resize,
    &DocOp::deserialize_row_resize,
    &DocOp::deserialize_row_insert,
    &DocOp::deserialize_row_delete,
    &DocOp::deserialize_col_insert,
    &DocOp::deserialize_col_delete,
    &DocOp::deserialize_sort_range,
    &DocOp::deserialize_freeze_panes,
    &DocOp::deserialize_filter_set,
    &DocOp::deserialize_sheet_insert,
    &DocOp::deserialize_sheet_remove,
    &DocOp::deserialize_sheet_rename,
    &DocOp::deserialize_sheet_reorder,
    &DocOp::deserialize_sheet_color,
    &DocOp::deserialize_plot_set,
    &DocOp::deserialize_pivot_set,
    &DocOp::deserialize_paper_insert,
    &DocOp::deserialize_paper_remove,
    &DocOp::deserialize_paper_rename,
    &DocOp::deserialize_resource_set,
    &DocOp::deserialize_resource_remove,
    &DocOp::deserialize_resource_rename,
};
// Compares lengths alone. The order must also match DocOpKind, because a misplaced reader would
// decode a payload as another operation without any compile error.
static_assert(std::size(kPayloadReaders) == std::size(kPayloads));

}  // namespace

platform::Result<std::vector<DocOp>> DocOp::deserialize_list(BufValue list) {
    return deserialize_list_buffered(std::move(list));
}

// A free-function entry to the same buffered list reading, with the same results and errors.
platform::Result<std::vector<DocOp>> docop_deserialize(BufValue ops) {
    return DocOp::deserialize_list_buffered(std::move(ops));
}

// Reads a list that is already buffered, taking each element through the tag stage and then the
// payload stage. The first failure ends the call and drops the operations read so far. Errors here
// carry no element index, unlike those of the text version.
platform::Result<std::vector<DocOp>> DocOp::deserialize_list_buffered(BufValue list) {
    if (list.kind() != K::Seq) return Err(invalid_type(list, "a sequence"));
    std::vector<DocOp> ops;
    // The reservation made up front is capped, so a long list does not claim its full room at
    // once; past the cap the vector grows as operations are added.
    ops.reserve(std::min<size_t>(list.size(), 14563));
    std::vector<BufValue> nodes;
    for (auto& element : list.items()) {
        std::optional<size_t> tag;
        BufValue rest;
        if (element.kind() == K::Map) {
            nodes.clear();
            for (size_t i = 0; i < element.size(); ++i) {
                BufValue& key = element.key(i);
                // The tag key may be text or bytes and may stand anywhere in the map, so every
                // entry has to be looked at before the payload can be read.
                if ((key.kind() == K::Text || key.kind() == K::Bytes) && key.as_text() == "op") {
                    if (tag) return Err(duplicate_field("op"));
                    auto t = variant_from_buffered(std::move(element.value(i)));
                    if (!t) return t.error();
                    tag = static_cast<size_t>(*t);
                    // The tag entry is left out of the payload; all other entries are kept as
                    // alternating keys and values, the layout handed to map_of.
                    continue;
                }
                nodes.push_back(std::move(key));
                nodes.push_back(std::move(element.value(i)));
            }
            if (!tag) return Err(missing_field("op"));
            rest = BufValue::map_of(nodes);
        } else if (element.kind() == K::Seq) {
            auto items = element.items();
            // An empty array has no place for a tag, so it gets the same error as a map without
            // "op".
            if (items.empty()) return Err(missing_field("op"));
            auto t = variant_from_buffered(std::move(items[0]));
            if (!t) return t.error();
            tag = static_cast<size_t>(*t);
            // Dropping the tag moves the remaining items to position 0 onwards, in line with the
            // field table. For a RowInsert of tag, sheet, 3, 2 the payload is sheet, 3, 2, giving
            // at = 3 and count = 2.
            rest = BufValue::seq_of(items.subspan(1));
        } else {
            return Err(invalid_type(element, "internally tagged enum DocOp"));
        }
        // The tag came from variant_from_buffered, so it is a variant index, and the static_assert
        // above keeps this table as long as the field tables.
        auto op = kPayloadReaders[*tag](std::move(rest));
        if (!op) return op.error();
        ops.push_back(std::move(*op));
    }
    return ops;
}

namespace {

// The result of the tag stage: the kind is known, the payload is buffered but not yet checked
// against its fields. The payload can refer to the text being read, so that text must stay alive
// until the payload stage is done.
struct BufferedOp {
    DocOpKind kind;
    BufValue rest;
};

// Places a message at the reader's current position, so the moment of the call decides where the
// error is reported.
json::PathError data_here(json::TextReader& in, std::string message) {
    return json::PathError::data(in.error(message));
}

// The tag: a JSON string naming a variant; decided as soon as it is read.
json::PathResult<DocOpKind> read_tag(json::TextReader& in, std::string& scratch) {
    auto c = in.peek();
    if (c == '"') {
        bool escaped = false;
        // The view may point into scratch, so the name is looked up before anything else is read.
        auto s = in.read_string_view(scratch, escaped);
        if (!s) return json::PathError::syntax(s.error());
        auto kind = DocOp::variant_from_name(*s);
        if (!kind) return data_here(in, kind.error().message);
        return *kind;
    }
    // A tag that is not a string is still read in full, which lets the type error describe the
    // value found. Malformed JSON inside it is reported first, as a syntax error.
    auto v = buffer_json_value(in);
    if (!v) return v.error();
    return data_here(in, invalid_type(*v, "variant identifier"));
}

// The tag stage of one element. `nodes` is scratch room for the entries,
// kept between elements.
json::PathResult<BufferedOp> read_buffered_op(json::TextReader& in, std::vector<BufValue>& nodes,
                                              std::string& scratch) {
    auto c = in.peek();
    if (!c) return json::PathError::syntax(in.peek_error(json::reason::kEofValue));
    // Drops the previous element's entries but keeps the vector's capacity for this one.
    nodes.clear();
    if (*c == '{') {
        if (auto r = in.begin_object(); !r) return json::PathError::syntax(r.error());
        std::optional<DocOpKind> tag;
        while (true) {
            std::string_view key;
            bool escaped = false;
            auto more = in.next_key_view(scratch, key, escaped);
            if (!more) return json::PathError::syntax(more.error());
            if (!*more) break;
            if (key == "op") {
                // A repeated "op" is refused as soon as its key is read, before its colon or
                // value.
                if (tag) return data_here(in, duplicate_field("op"));
                if (auto r = in.object_colon(); !r) return json::PathError::syntax(r.error());
                auto t = read_tag(in, scratch);
                if (!t) return t.error().in_key("op");
                tag = *t;
                continue;
            }
            // A key with escapes is decoded into scratch, which the next key or tag overwrites, so
            // it needs its own copy. A key without escapes can be referred to where it stands in
            // the input.
            BufValue k = escaped ? BufValue::text(std::string(key)) : BufValue::text_ref(key);
            if (auto r = in.object_colon(); !r) return json::PathError::syntax(r.error());
            auto v = buffer_json_value(in);
            // The key is added to the error's path, so a fault inside a nested value can be traced
            // to its entry.
            if (!v) return v.error().in_key(k.as_text());
            nodes.push_back(std::move(k));
            nodes.push_back(std::move(*v));
        }
        if (auto r = in.end_object(); !r) return json::PathError::syntax(r.error());
        // Checked after the closing brace, since the tag may be the last entry. Malformed JSON
        // anywhere in the object is therefore reported ahead of a missing tag.
        if (!tag) return data_here(in, missing_field("op"));
        return BufferedOp{*tag, BufValue::map_of(nodes)};
    }
    if (*c == '[') {
        if (auto r = in.begin_array(); !r) return json::PathError::syntax(r.error());
        auto first = in.next_element();
        if (!first) return json::PathError::syntax(first.error());
        if (!*first) {
            // The closing bracket is consumed first, so the missing-tag error stands after the
            // empty array.
            if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
            return data_here(in, missing_field("op"));
        }
        auto tag = read_tag(in, scratch);
        if (!tag) return tag.error().in_index(0);
        // Counting starts at 1 because the tag holds position 0; error paths thus show positions
        // in the array as written, not in the payload.
        size_t index = 1;
        while (true) {
            auto more = in.next_element();
            if (!more) return json::PathError::syntax(more.error());
            if (!*more) break;
            auto v = buffer_json_value(in);
            if (!v) return v.error().in_index(index);
            nodes.push_back(std::move(*v));
            ++index;
        }
        if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
        return BufferedOp{*tag, BufValue::seq_of(nodes)};
    }
    // A scalar element is read whole so that the error can describe it.
    auto v = buffer_json_value(in);
    if (!v) return v.error();
    return data_here(in, invalid_type(*v, "internally tagged enum DocOp"));
}

}  // namespace

// Reads one operation and leaves whatever follows it in the reader to the caller. A payload error
// is placed after the operation's closing bracket, because the payload is decoded once the element
// has been read.
json::PathResult<DocOp> DocOp::deserialize(json::TextReader& in) {
    std::vector<BufValue> nodes;
    std::string scratch;
    auto op = read_buffered_op(in, nodes, scratch);
    if (!op) return op.error();
    auto out = deserialize_payload(op->kind, std::move(op->rest));
    if (!out) return data_here(in, out.error().message);
    return std::move(*out);
}

// Expects the opening bracket to have been consumed already, as read_op_journal does, and consumes
// the closing one itself. An empty list returns no operations.
json::PathResult<std::vector<DocOp>> DocOp::deserialize_list(json::TextReader& in) {
    std::vector<DocOp> ops;
    std::vector<BufValue> nodes;
    std::string scratch;
    auto c = in.peek();
    if (c == ']') {
        if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
        return ops;
    }
    for (size_t index = 0;; ++index) {
        // Input that ends here is reported as an unfinished list; without this test
        // read_buffered_op would call it an unfinished value.
        if (!in.peek()) return json::PathError::syntax(in.peek_error(json::reason::kEofList));
        auto op = read_buffered_op(in, nodes, scratch);
        if (!op) return op.error().in_index(index);
        // The separator is taken before the payload is read, so that a
        // payload failure stands after it.
        bool closed = false;
        c = in.peek();
        if (c == ',') {
            in.bump();
            in.peek();
        } else if (c == ']') {
            // The bracket is consumed now, but the return waits until this last element's payload
            // has been decoded.
            if (auto r = in.end_array(); !r) return json::PathError::syntax(r.error());
            closed = true;
        } else if (!c) {
            return json::PathError::syntax(in.peek_error(json::reason::kEofList));
        } else {
            return json::PathError::syntax(in.peek_error(json::reason::kExpectedListCommaOrEnd));
        }
        auto out = deserialize_payload(op->kind, std::move(op->rest));
        // The path names just the element's index, as the payload stage works on buffered values
        // and reports no path of its own.
        if (!out) return std::move(data_here(in, out.error().message)).in_index(index);
        ops.push_back(std::move(*out));
        if (closed) return ops;
        c = in.peek();
        // A comma followed by the closing bracket is refused here, after the payload before it was
        // decoded. If that payload is bad as well, its error is the one returned.
        if (c == ']') return json::PathError::syntax(in.peek_error(json::reason::kTrailingComma));
        if (!c) return json::PathError::syntax(in.peek_error(json::reason::kEofList));
    }
}

// Reads a text whose single top-level value is an array of operations. It yields the complete list
// or the first error, never a partial list.
json::PathResult<std::vector<DocOp>> read_op_journal(std::string_view text) {
    json::TextReader in(text);
    auto c = in.peek();
    if (!c) return json::PathError::syntax(in.peek_error(json::reason::kEofValue));
    if (*c != '[') {
        // A top-level value of another type is read whole for the type error; if it is itself
        // malformed, the syntax error is returned instead.
        auto v = buffer_json_value(in);
        if (!v) return v.error();
        return data_here(in, invalid_type(*v, "a sequence"));
    }
    if (auto r = in.begin_array(); !r) return json::PathError::syntax(r.error());
    auto ops = DocOp::deserialize_list(in);
    if (!ops) return ops.error();
    // The end of the text is checked after the list has been read, so an error inside the list
    // takes precedence over anything that follows it.
    if (auto r = in.finish(); !r) return json::PathError::syntax(r.error());
    return ops;
}

}  // namespace collab
