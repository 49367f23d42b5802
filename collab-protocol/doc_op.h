// The operations on a shared workbook: the 28 variants of `DocOp` with
// their fields in declaration order (the wire order of both encodings),
// `DocOp::validate` (the size and character limits of one operation, the
// same answer on every call) and `floating_plot_id` (the shared id of a
// floating plot). The writers are in op_writers.h, the engine in engine.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "collab-protocol/message_fields.h"
#include "collab-protocol/message_set.h"
#include "collab-protocol/version_records.h"
#include "platform/json/path.h"
#include "platform/json/value.h"

namespace collab {

namespace doc_op {

struct CellSet {
    Uuid sheet;
    std::uint32_t row = 0;
    std::uint32_t col = 0;
    std::optional<std::string> value;  // none removes the content
    friend bool operator==(const CellSet&, const CellSet&) = default;
};
struct RangeClear {
    Uuid sheet;
    CellRange range;
    friend bool operator==(const RangeClear&, const RangeClear&) = default;
};
struct StyleApply {
    Uuid sheet;
    CellRange range;
    // Over the whole-sheet range: the sheet's metadata record as JSON text.
    std::string style_patch;
    friend bool operator==(const StyleApply&, const StyleApply&) = default;
};
struct NumberFormat {
    Uuid sheet;
    CellRange range;
    std::string format;
    friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};
struct CondFormat {
    Uuid sheet;
    Uuid rule_id;
    std::optional<std::string> rule;  // none deletes the rule
    friend bool operator==(const CondFormat&, const CondFormat&) = default;
};
struct MergeCells {
    Uuid sheet;
    CellRange range;
    bool merged = false;
    friend bool operator==(const MergeCells&, const MergeCells&) = default;
};
struct ColResize {
    Uuid sheet;
    std::uint32_t col = 0;
    float width = 0;
    // Bitwise, so that a NaN width equals itself and -0.0 differs from 0.0.
    friend bool operator==(const ColResize& a, const ColResize& b);
};
struct RowResize {
    Uuid sheet;
    std::uint32_t row = 0;
    float height = 0;
    friend bool operator==(const RowResize& a, const RowResize& b);
};
struct RowInsert {
    Uuid sheet;
    std::uint32_t at = 0;
    std::uint32_t count = 0;
    friend bool operator==(const RowInsert&, const RowInsert&) = default;
};
struct RowDelete {
    Uuid sheet;
    std::uint32_t at = 0;
    std::uint32_t count = 0;
    friend bool operator==(const RowDelete&, const RowDelete&) = default;
};
struct ColInsert {
    Uuid sheet;
    std::uint32_t at = 0;
    std::uint32_t count = 0;
    friend bool operator==(const ColInsert&, const ColInsert&) = default;
};
struct ColDelete {
    Uuid sheet;
    std::uint32_t at = 0;
    std::uint32_t count = 0;
    friend bool operator==(const ColDelete&, const ColDelete&) = default;
};
struct SortRange {
    Uuid sheet;
    CellRange range;
    // Entry i: the offset within the range of the row that moves to row i.
    std::vector<std::uint32_t> perm;
    friend bool operator==(const SortRange&, const SortRange&) = default;
};
struct FreezePanes {
    Uuid sheet;
    std::uint32_t rows = 0;
    std::uint32_t cols = 0;
    friend bool operator==(const FreezePanes&, const FreezePanes&) = default;
};
struct FilterSet {
    Uuid sheet;
    std::optional<std::string> filter;
    friend bool operator==(const FilterSet&, const FilterSet&) = default;
};
struct SheetInsert {
    Uuid sheet;
    std::string name;
    std::optional<Uuid> after;  // none: the new last sheet
    SheetKind kind = SheetKind::Grid;
    friend bool operator==(const SheetInsert&, const SheetInsert&) = default;
};
struct SheetRemove {
    Uuid sheet;
    friend bool operator==(const SheetRemove&, const SheetRemove&) = default;
};
struct SheetRename {
    Uuid sheet;
    std::string to;
    friend bool operator==(const SheetRename&, const SheetRename&) = default;
};
struct SheetReorder {
    Uuid sheet;
    std::optional<Uuid> after;  // none: the new first sheet
    friend bool operator==(const SheetReorder&, const SheetReorder&) = default;
};
struct SheetColor {
    Uuid sheet;
    std::optional<std::uint32_t> color;
    friend bool operator==(const SheetColor&, const SheetColor&) = default;
};
struct PlotSet {
    Uuid plot;
    Uuid sheet;
    std::optional<std::string> spec;  // none deletes the plot
    friend bool operator==(const PlotSet&, const PlotSet&) = default;
};
struct PivotSet {
    Uuid pivot;
    Uuid sheet;
    std::optional<std::string> spec;
    friend bool operator==(const PivotSet&, const PivotSet&) = default;
};
struct PaperInsert {
    Uuid paper;
    std::string name;
    std::optional<std::string> folder;
    friend bool operator==(const PaperInsert&, const PaperInsert&) = default;
};
struct PaperRemove {
    Uuid paper;
    friend bool operator==(const PaperRemove&, const PaperRemove&) = default;
};
struct PaperRename {
    Uuid paper;
    std::string to;
    friend bool operator==(const PaperRename&, const PaperRename&) = default;
};
struct ResourceSet {
    std::string name;
    std::string mime;
    std::string bytes;
    friend bool operator==(const ResourceSet&, const ResourceSet&) = default;
};
struct ResourceRemove {
    std::string name;
    friend bool operator==(const ResourceRemove&, const ResourceRemove&) = default;
};
struct ResourceRename {
    std::string from;
    std::string to;
    friend bool operator==(const ResourceRename&, const ResourceRename&) = default;
};

}  // namespace doc_op

class JsonArrayWriter;
class BufValue;

// One operation; the variant's index is its `DocOpKind`.
class DocOp
    : public std::variant<doc_op::CellSet, doc_op::RangeClear, doc_op::StyleApply, doc_op::NumberFormat,
                          doc_op::CondFormat, doc_op::MergeCells, doc_op::ColResize, doc_op::RowResize,
                          doc_op::RowInsert, doc_op::RowDelete, doc_op::ColInsert, doc_op::ColDelete,
                          doc_op::SortRange, doc_op::FreezePanes, doc_op::FilterSet, doc_op::SheetInsert,
                          doc_op::SheetRemove, doc_op::SheetRename, doc_op::SheetReorder, doc_op::SheetColor,
                          doc_op::PlotSet, doc_op::PivotSet, doc_op::PaperInsert, doc_op::PaperRemove,
                          doc_op::PaperRename, doc_op::ResourceSet, doc_op::ResourceRemove,
                          doc_op::ResourceRename> {
public:
    using variant::variant;
    using variant::operator=;

    DocOpKind kind() const { return static_cast<DocOpKind>(index()); }
    std::string_view name() const;

    // The limits of this operation alone: none, TooLarge (a byte bound) or
    // Conflict (a character a name may not hold). Sizes come before
    // characters. Pure; never looks at a document.
    std::optional<ErrorCode> validate() const;
    // Why `validate` refuses the operation, as a clause for a message
    // ("its text is 70000 bytes, more than the 65536 the server takes");
    // none when it does not. A client keeps such an operation out of its
    // batches, since the server refuses the whole batch for it.
    std::optional<std::string> limit_reason() const;

    // Appends the operation as the next element of an open JSON array:
    // compact, every field in declaration order after "op", absent values
    // as null, a NaN width as 0.0 and an infinite one as ±3.4028235e+38 so
    // that the text always reads back.
    void serialize_json(JsonArrayWriter& array) const;
    // Appends the operation as one CBOR map: shortest heads, ids as 16-byte
    // strings, floats in the shortest exact width.
    void serialize_cbor(std::vector<std::uint8_t>& out) const;
    // The operation as a JSON value, as the edit sender posts it: the keys of
    // the text form in the same order, a width or height widened to 64 bits,
    // and a NaN or infinite one as null (see `non_finite_size`).
    json::Value to_value() const;

    // For a ColResize or RowResize whose width or height is NaN or infinite:
    // that size. The server's reader refuses such a size and with it the
    // whole batch, so the senders drop the operation instead. None for every
    // other operation.
    std::optional<float> non_finite_size() const;

    // Reading (op_decode.cpp). From JSON text: the reader stands before one
    // element (`deserialize`) or just after the opening bracket of a list
    // (`deserialize_list`, which takes the closing bracket too). A failure
    // carries its path from the element or the list down.
    static json::PathResult<DocOp> deserialize(json::TextReader& in);
    static json::PathResult<std::vector<DocOp>> deserialize_list(json::TextReader& in);
    // The payload stage alone: a variant's fields from a buffered map or
    // sequence.
    static platform::Result<DocOp> deserialize_payload(DocOpKind kind, BufValue rest);
    // A list already buffered (the operations of a message read from JSON
    // or CBOR): a sequence of maps tagged by "op" or of sequences whose
    // first element is the tag; the tag a name, the bytes of one, or an
    // index 0 to 27. The first failing element fails the list.
    static platform::Result<std::vector<DocOp>> deserialize_list_buffered(BufValue list);
    // The same routine under the client's name, for the operations of a
    // server message read from JSON.
    static platform::Result<std::vector<DocOp>> deserialize_list(BufValue list);
    // The tag of an operation held as a buffered value: a name as text or
    // bytes, or an unsigned index 0 to 27 ("variant index 0 <= i < 28"
    // beyond); any other kind is "expected variant identifier".
    static platform::Result<DocOpKind> variant_from_buffered(BufValue tag);
    // One payload reader per variant, in variant order: the rest of an
    // operation (the entries other than "op", or the elements after the
    // tag) to that variant. Each is `deserialize_payload` for its variant.
    static platform::Result<DocOp> deserialize_cell_set(BufValue rest);
    static platform::Result<DocOp> deserialize_range_clear(BufValue rest);
    static platform::Result<DocOp> deserialize_style_apply(BufValue rest);
    static platform::Result<DocOp> deserialize_number_format(BufValue rest);
    static platform::Result<DocOp> deserialize_cond_format(BufValue rest);
    static platform::Result<DocOp> deserialize_merge_cells(BufValue rest);
    static platform::Result<DocOp> deserialize_col_resize(BufValue rest);
    static platform::Result<DocOp> deserialize_row_resize(BufValue rest);
    static platform::Result<DocOp> deserialize_row_insert(BufValue rest);
    static platform::Result<DocOp> deserialize_row_delete(BufValue rest);
    static platform::Result<DocOp> deserialize_col_insert(BufValue rest);
    static platform::Result<DocOp> deserialize_col_delete(BufValue rest);
    static platform::Result<DocOp> deserialize_sort_range(BufValue rest);
    static platform::Result<DocOp> deserialize_freeze_panes(BufValue rest);
    static platform::Result<DocOp> deserialize_filter_set(BufValue rest);
    static platform::Result<DocOp> deserialize_sheet_insert(BufValue rest);
    static platform::Result<DocOp> deserialize_sheet_remove(BufValue rest);
    static platform::Result<DocOp> deserialize_sheet_rename(BufValue rest);
    static platform::Result<DocOp> deserialize_sheet_reorder(BufValue rest);
    static platform::Result<DocOp> deserialize_sheet_color(BufValue rest);
    static platform::Result<DocOp> deserialize_plot_set(BufValue rest);
    static platform::Result<DocOp> deserialize_pivot_set(BufValue rest);
    static platform::Result<DocOp> deserialize_paper_insert(BufValue rest);
    static platform::Result<DocOp> deserialize_paper_remove(BufValue rest);
    static platform::Result<DocOp> deserialize_paper_rename(BufValue rest);
    static platform::Result<DocOp> deserialize_resource_set(BufValue rest);
    static platform::Result<DocOp> deserialize_resource_remove(BufValue rest);
    static platform::Result<DocOp> deserialize_resource_rename(BufValue rest);
    // The tag: one of the 28 names, exactly.
    static platform::Result<DocOpKind> variant_from_name(std::string_view name);
    static platform::Result<DocOpKind> variant_from_bytes(std::string_view name);
};

// The operations of a buffered sequence (the "ops" of a CBOR ApplyCells
// or CellEdit, already checked to be a sequence): the one list routine,
// `DocOp::deserialize_list_buffered`.
platform::Result<std::vector<DocOp>> docop_deserialize(BufValue ops);

// The offline edit journal: the whole text one JSON array of operations
// (white space after it only), each tagged by a name ("op" as a number is
// refused). The first failure of any kind fails the whole journal.
json::PathResult<std::vector<DocOp>> read_op_journal(std::string_view text);

// The byte bounds of DocOp::validate, all inclusive.
inline constexpr std::size_t kMaxCellTextBytes = 65536;
inline constexpr std::size_t kMaxNameBytes = 256;
inline constexpr std::size_t kMaxResourceBytes = 3 * 1024 * 1024;
// The largest request body the server's HTTP API reads; a longer one, such
// as an edit request whose operations add up to more, is refused whole
// (413) before any of it is looked at.
inline constexpr std::size_t kMaxRequestBodyBytes = 2 * 1024 * 1024;

// The shared id of a floating plot: the version 5 UUID (OID namespace) of
// the sheet id's text, "/plot/" and the plot's decimal number. Both sides
// derive it independently.
Uuid floating_plot_id(const Uuid& sheet, std::uint64_t plot_id);

}  // namespace collab
