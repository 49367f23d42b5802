/*
 * Compares, checks and writes out single workbook operations. Each variant's fields are listed
 * once in a `fields` overload, and three emitters with the same method names turn that list into
 * JSON text, CBOR or a JSON value, so the three forms share their fields and order. The writers
 * put the "op" tag first and then visit the variant. `validate` judges an operation by its own
 * contents, and `limit_reason` calls it and then retraces its tests to word the refusal, so the
 * two must change together. The plot id at the end is derived from its arguments alone.
 */
#include "collab-protocol/doc_op.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "collab-protocol/op_writers.h"
#include "platform/core/uuid.h"

namespace collab {
namespace doc_op {

// A defaulted comparison would compare the widths by value. Comparing bits also means that two
// NaNs with different payload bits are unequal.
bool operator==(const ColResize& a, const ColResize& b) {
    return a.sheet == b.sheet && a.col == b.col && std::bit_cast<std::uint32_t>(a.width) == std::bit_cast<std::uint32_t>(b.width);
}
// Heights follow the same bitwise rule as the widths of `ColResize`.
bool operator==(const RowResize& a, const RowResize& b) {
    return a.sheet == b.sheet && a.row == b.row &&
           std::bit_cast<std::uint32_t>(a.height) == std::bit_cast<std::uint32_t>(b.height);
}

}  // namespace doc_op

namespace {

using namespace doc_op;

// --- Limits ------------------------------------------------------------------

// A code point of the control class (U+0000..U+001F, U+007F..U+009F). In
// UTF-8 the C1 controls are C2 80 to C2 9F; C2 is only ever a lead byte.
bool has_control(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Plain `char` may be signed; without the cast a byte such as C2 would be negative, pass
        // the `< 0x20` test, and every non-ASCII name would count as holding a control character.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x20 || c == 0x7F) return true;
        // The bound check keeps a C2 at the very end from reading past the view; such a byte alone
        // is not reported. For example C2 85 (U+0085) is a control, while C2 A9 (U+00A9) is not,
        // and its A9 then matches neither test on the next turn.
        if (c == 0xC2 && i + 1 < s.size()) {
            const auto next = static_cast<unsigned char>(s[i + 1]);
            if (next >= 0x80 && next <= 0x9F) return true;
        }
    }
    return false;
}

// A byte search is enough for UTF-8: the slash is ASCII and can't occur inside a multi-byte
// character.
bool has_slash(std::string_view s) { return s.find('/') != std::string_view::npos; }

// Length is counted in bytes, not characters, and is tested first: a name of 257 bytes that also
// holds a tab is TooLarge, not Conflict. Exactly 256 bytes pass, and so does an empty name.
// `limit_reason` relies on this order.
std::optional<ErrorCode> name_rule(std::string_view name) {
    if (name.size() > kMaxNameBytes) return ErrorCode::TooLarge;
    if (has_control(name)) return ErrorCode::Conflict;
    return std::nullopt;
}

// Resource names become member paths of the project package: a slash would
// place a resource outside the resources folder.
std::optional<ErrorCode> resource_name_rule(std::string_view name) {
    // The general rule goes first, so an overlong name with a slash is still TooLarge.
    if (auto code = name_rule(name)) return code;
    if (has_slash(name)) return ErrorCode::Conflict;
    return std::nullopt;
}

// --- Writers -----------------------------------------------------------------

// The field lists, once for both encodings: each variant's `fields` calls
// the emitter once per field in declaration order; `kFieldCount` sizes the
// CBOR map.
template <class T>
constexpr std::uint8_t kDocOpFieldCount = 0;
// Each number must equal the count of emitter calls in the matching `fields` overload, with a
// range counted as one entry: RangeClear has sheet and range, so 2. "op" is not included. A
// variant without a specialization silently gets 0 and its CBOR map head would then be wrong.
template <> constexpr std::uint8_t kDocOpFieldCount<CellSet> = 4;
template <> constexpr std::uint8_t kDocOpFieldCount<RangeClear> = 2;
template <> constexpr std::uint8_t kDocOpFieldCount<StyleApply> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<NumberFormat> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<CondFormat> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<MergeCells> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<ColResize> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<RowResize> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<RowInsert> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<RowDelete> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<ColInsert> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<ColDelete> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<SortRange> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<FreezePanes> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<FilterSet> = 2;
template <> constexpr std::uint8_t kDocOpFieldCount<SheetInsert> = 4;
template <> constexpr std::uint8_t kDocOpFieldCount<SheetRemove> = 1;
template <> constexpr std::uint8_t kDocOpFieldCount<SheetRename> = 2;
template <> constexpr std::uint8_t kDocOpFieldCount<SheetReorder> = 2;
template <> constexpr std::uint8_t kDocOpFieldCount<SheetColor> = 2;
template <> constexpr std::uint8_t kDocOpFieldCount<PlotSet> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<PivotSet> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<PaperInsert> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<PaperRemove> = 1;
template <> constexpr std::uint8_t kDocOpFieldCount<PaperRename> = 2;
template <> constexpr std::uint8_t kDocOpFieldCount<ResourceSet> = 3;
template <> constexpr std::uint8_t kDocOpFieldCount<ResourceRemove> = 1;
template <> constexpr std::uint8_t kDocOpFieldCount<ResourceRename> = 2;

// The emitter is called for `value` even when it is empty, because the field count is a constant:
// a CellSet that removes content still has 4 fields. The order of the calls is the order on the
// wire, so swapping two of them changes the format.
template <class E> void fields(const CellSet& o, E& e) { e.id("sheet", o.sheet); e.u32("row", o.row); e.u32("col", o.col); e.opt_text("value", o.value); }
template <class E> void fields(const RangeClear& o, E& e) { e.id("sheet", o.sheet); e.range(o.range); }
template <class E> void fields(const StyleApply& o, E& e) { e.id("sheet", o.sheet); e.range(o.range); e.style_patch(o.style_patch); }
template <class E> void fields(const NumberFormat& o, E& e) { e.id("sheet", o.sheet); e.range(o.range); e.text("format", o.format); }
template <class E> void fields(const CondFormat& o, E& e) { e.id("sheet", o.sheet); e.id("rule_id", o.rule_id); e.rule(o.rule); }
template <class E> void fields(const MergeCells& o, E& e) { e.id("sheet", o.sheet); e.range(o.range); e.merged(o.merged); }
template <class E> void fields(const ColResize& o, E& e) { e.id("sheet", o.sheet); e.u32("col", o.col); e.f32("width", o.width); }
template <class E> void fields(const RowResize& o, E& e) { e.id("sheet", o.sheet); e.u32("row", o.row); e.f32("height", o.height); }
// The four row and column inserts and deletes have the same members, so one body serves them all
// and their layouts can't drift apart.
template <class E, class T> void at_count(const T& o, E& e) { e.id("sheet", o.sheet); e.u32("at", o.at); e.u32("count", o.count); }
template <class E> void fields(const RowInsert& o, E& e) { at_count(o, e); }
template <class E> void fields(const RowDelete& o, E& e) { at_count(o, e); }
template <class E> void fields(const ColInsert& o, E& e) { at_count(o, e); }
template <class E> void fields(const ColDelete& o, E& e) { at_count(o, e); }
template <class E> void fields(const SortRange& o, E& e) { e.id("sheet", o.sheet); e.range(o.range); e.perm(o.perm); }
template <class E> void fields(const FreezePanes& o, E& e) { e.id("sheet", o.sheet); e.u32("rows", o.rows); e.u32("cols", o.cols); }
template <class E> void fields(const FilterSet& o, E& e) { e.id("sheet", o.sheet); e.filter(o.filter); }
template <class E> void fields(const SheetInsert& o, E& e) { e.id("sheet", o.sheet); e.text("name", o.name); e.after(o.after); e.kind(o.kind); }
template <class E> void fields(const SheetRemove& o, E& e) { e.id("sheet", o.sheet); }
template <class E> void fields(const SheetRename& o, E& e) { e.id("sheet", o.sheet); e.text("to", o.to); }
template <class E> void fields(const SheetReorder& o, E& e) { e.id("sheet", o.sheet); e.after(o.after); }
template <class E> void fields(const SheetColor& o, E& e) { e.id("sheet", o.sheet); e.color(o.color); }
template <class E> void fields(const PlotSet& o, E& e) { e.id("plot", o.plot); e.id("sheet", o.sheet); e.opt_text("spec", o.spec); }
template <class E> void fields(const PivotSet& o, E& e) { e.id("pivot", o.pivot); e.id("sheet", o.sheet); e.opt_text("spec", o.spec); }
template <class E> void fields(const PaperInsert& o, E& e) { e.id("paper", o.paper); e.text("name", o.name); e.opt_text("folder", o.folder); }
template <class E> void fields(const PaperRemove& o, E& e) { e.id("paper", o.paper); }
template <class E> void fields(const PaperRename& o, E& e) { e.id("paper", o.paper); e.text("to", o.to); }
template <class E> void fields(const ResourceSet& o, E& e) { e.text("name", o.name); e.text("mime", o.mime); e.bytes(o.bytes); }
template <class E> void fields(const ResourceRemove& o, E& e) { e.text("name", o.name); }
template <class E> void fields(const ResourceRename& o, E& e) { e.text("from", o.from); e.text("to", o.to); }

// Adapts the `fields` calls to an open JSON object. It holds only a reference, so the writer must
// outlive it, and opening and closing the object stay with `serialize_json`. Methods without a key
// parameter serve fields whose key is fixed. A new method here is needed in the other two emitters
// as well, since `fields` is instantiated with all three.
struct JsonEmitter {
    JsonObjectWriter& w;
    void id(std::string_view k, const Uuid& v) { write_uuid_entry(w, k, v); }
    void u32(std::string_view k, std::uint32_t v) { write_u32_entry(w, k, v); }
    void f32(std::string_view k, float v) { write_f32_entry(w, k, v); }
    void text(std::string_view k, std::string_view v) { write_string_entry(w, k, v); }
    void opt_text(std::string_view k, const std::optional<std::string>& v) { write_optional_text_entry(w, k, v); }
    void range(const CellRange& r) { write_range_entry(w, r); }
    void style_patch(std::string_view v) { write_style_patch_entry(w, v); }
    void rule(const std::optional<std::string>& v) { write_rule_entry(w, v); }
    void filter(const std::optional<std::string>& v) { write_filter_entry(w, v); }
    void merged(bool v) { write_bool_entry(w, "merged", v); }
    void perm(const std::vector<std::uint32_t>& v) { write_perm_entry(w, v); }
    void after(const std::optional<Uuid>& v) { write_after_entry(w, v); }
    void kind(SheetKind v) { write_sheet_kind_entry(w, v); }
    void color(const std::optional<std::uint32_t>& v) { write_color_entry(w, v); }
    void bytes(std::string_view v) { write_byte_array_entry(w, "bytes", v); }
};

// Appends entries to the caller's buffer and nothing else. The map head carrying the entry count
// has to be in the buffer before the first call.
struct CborEmitter {
    CborOut& out;
    void id(std::string_view k, const Uuid& v) { cbor_write_id_entry(out, k, v); }
    void u32(std::string_view k, std::uint32_t v) { cbor_write_u32_entry(out, k, v); }
    void f32(std::string_view k, float v) { cbor_write_f32_entry(out, k, v); }
    void text(std::string_view k, std::string_view v) { cbor_write_text_entry(out, k, v); }
    void opt_text(std::string_view k, const std::optional<std::string>& v) { cbor_write_opt_text_entry(out, k, v); }
    void range(const CellRange& r) { cbor_write_range_entry(out, r); }
    void style_patch(std::string_view v) { cbor_write_style_patch_entry(out, v); }
    void rule(const std::optional<std::string>& v) { cbor_write_rule_entry(out, v); }
    void filter(const std::optional<std::string>& v) { cbor_write_filter_entry(out, v); }
    void merged(bool v) { cbor_write_merged_entry(out, v); }
    void perm(const std::vector<std::uint32_t>& v) { cbor_write_perm_entry(out, v); }
    void after(const std::optional<Uuid>& v) { cbor_write_after_entry(out, v); }
    void kind(SheetKind v) { cbor_write_sheet_kind_entry(out, v); }
    void color(const std::optional<std::uint32_t>& v) { cbor_write_color_entry(out, v); }
    void bytes(std::string_view v) { cbor_write_bytes_entry(out, v); }
};

// Builds entries in a `json::Object` instead of writing text. Here the style patch, rule and
// filter go through the ordinary text helpers under a spelled-out key, where the other two
// emitters have a dedicated writer for each.
struct ValueEmitter {
    json::Object& o;
    void id(std::string_view k, const Uuid& v) { put_uuid_entry(o, k, v); }
    void u32(std::string_view k, std::uint32_t v) { put_u32_entry(o, k, v); }
    void f32(std::string_view k, float v) { put_f32_entry(o, k, v); }
    void text(std::string_view k, std::string_view v) { put_text_entry(o, k, v); }
    void opt_text(std::string_view k, const std::optional<std::string>& v) { put_optional_text_entry(o, k, v); }
    void range(const CellRange& r) { put_range_entry(o, r); }
    void style_patch(std::string_view v) { put_text_entry(o, "style_patch", v); }
    void rule(const std::optional<std::string>& v) { put_optional_text_entry(o, "rule", v); }
    void filter(const std::optional<std::string>& v) { put_optional_text_entry(o, "filter", v); }
    void merged(bool v) { put_bool_entry(o, "merged", v); }
    void perm(const std::vector<std::uint32_t>& v) { put_perm_entry(o, v); }
    void after(const std::optional<Uuid>& v) { put_after_entry(o, v); }
    void kind(SheetKind v) { put_sheet_kind_entry(o, v); }
    void color(const std::optional<std::uint32_t>& v) { put_color_entry(o, v); }
    void bytes(std::string_view v) { put_byte_array_entry(o, "bytes", v); }
};

}  // namespace

// The name is found by position, so the table for `DocOpKind` must list the names in the order of
// the variant's alternatives.
std::string_view DocOp::name() const { return variant_names<DocOpKind>()[index()]; }

// `kind()` is the variant's index, so each `std::get` below matches the alternative held as long
// as the enumerators keep the order of the alternatives.
std::optional<ErrorCode> DocOp::validate() const {
    switch (kind()) {
        case DocOpKind::CellSet: {
            const auto& v = std::get<CellSet>(*this).value;
            // The bound is inclusive: 65536 bytes pass and 65537 are TooLarge. An absent value has
            // nothing to measure and passes.
            if (v && v->size() > kMaxCellTextBytes) return ErrorCode::TooLarge;
            return std::nullopt;
        }
        case DocOpKind::SheetInsert: return name_rule(std::get<SheetInsert>(*this).name);
        case DocOpKind::SheetRename: return name_rule(std::get<SheetRename>(*this).to);
        case DocOpKind::PaperInsert: return name_rule(std::get<PaperInsert>(*this).name);
        case DocOpKind::PaperRename: return name_rule(std::get<PaperRename>(*this).to);
        case DocOpKind::ResourceSet: {
            const auto& op = std::get<ResourceSet>(*this);
            // Both sizes are tested before any character, so an oversized resource named "a/b" is
            // TooLarge rather than Conflict.
            if (op.name.size() > kMaxNameBytes || op.bytes.size() > kMaxResourceBytes) return ErrorCode::TooLarge;
            return resource_name_rule(op.name);
        }
        // Removal gets the plain name rule, so a name with a slash is accepted here although
        // ResourceSet would refuse it. For a rename only the new name is tested, not `from`.
        case DocOpKind::ResourceRemove: return name_rule(std::get<ResourceRemove>(*this).name);
        // The new name gets the same slash test as ResourceSet's: it becomes
        // a member path too.
        case DocOpKind::ResourceRename: return resource_name_rule(std::get<ResourceRename>(*this).to);
        // The remaining kinds have no limit in this method. A NaN or infinite width or height is
        // reported by `non_finite_size` instead.
        default: return std::nullopt;
    }
}

// Asking `validate` first means that everything below may assume a refusal and only has to find
// out which test failed.
std::optional<std::string> DocOp::limit_reason() const {
    if (!validate()) return std::nullopt;
    auto over = [](std::string_view what, std::size_t size, std::size_t limit) {
        return std::string(what) + " is " + std::to_string(size) + " bytes, more than the " + std::to_string(limit) +
               " the server takes";
    };
    // Tests length first, as `name_rule` does. If the length is fine, the refusal can only have
    // come from a character, so no second scan is made; `resource` decides whether a slash is
    // mentioned as a possible cause.
    auto name = [&](std::string_view n, bool resource) {
        if (n.size() > kMaxNameBytes) return over("the name", n.size(), kMaxNameBytes);
        return std::string(resource ? "the name holds a control character or a \"/\""
                                    : "the name holds a control character");
    };
    switch (kind()) {
        case DocOpKind::CellSet:
            // The optional is read without a test because `validate` refuses a CellSet only when
            // its value is present and too long.
            return over("its text", std::get<CellSet>(*this).value->size(), kMaxCellTextBytes);
        case DocOpKind::SheetInsert: return name(std::get<SheetInsert>(*this).name, false);
        case DocOpKind::SheetRename: return name(std::get<SheetRename>(*this).to, false);
        case DocOpKind::PaperInsert: return name(std::get<PaperInsert>(*this).name, false);
        case DocOpKind::PaperRename: return name(std::get<PaperRename>(*this).to, false);
        case DocOpKind::ResourceSet: {
            const auto& op = std::get<ResourceSet>(*this);
            // With both sizes over the limit the name is reported, since this test fails and
            // `name` finds the length. With only the content too large the content is reported,
            // even if the name also holds a bad character.
            if (op.name.size() <= kMaxNameBytes && op.bytes.size() > kMaxResourceBytes)
                return over("its content", op.bytes.size(), kMaxResourceBytes);
            return name(op.name, true);
        }
        // Passes false because a slash is no ground for refusing a removal, so the message must
        // not suggest one.
        case DocOpKind::ResourceRemove: return name(std::get<ResourceRemove>(*this).name, false);
        case DocOpKind::ResourceRename: return name(std::get<ResourceRename>(*this).to, true);
        // The kinds that land here were already answered by the check at the top. A kind that
        // gains a limit in `validate` needs a case here too, or its refusal comes without a
        // reason.
        default: return std::nullopt;
    }
}

void DocOp::serialize_json(JsonArrayWriter& array) const {
    JsonObjectWriter w(array.next());
    write_string_entry(w, "op", name());
    JsonEmitter e{w};
    // The cast hands `std::visit` the `std::variant` base itself rather than the class derived
    // from it. The "op" entry has been written by now, so the tag comes before the fields.
    std::visit([&](const auto& op) { fields(op, e); }, static_cast<const variant&>(*this));
    w.close();
}

void DocOp::serialize_cbor(std::vector<std::uint8_t>& out) const {
    CborEmitter e{out};
    std::visit(
        [&](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            // Major type 5 is a CBOR map, and its head states the number of entries before any of
            // them follows. The extra one is "op": a CellSet announces 4 + 1 = 5 entries, head
            // byte A5. A wrong count would make a reader stop early or take the bytes after the
            // map for entries.
            cbor_write_head(out, 5, kDocOpFieldCount<T> + 1u);
            cbor_write_text_entry(out, "op", name());
            fields(op, e);
        },
        static_cast<const variant&>(*this));
}

json::Value DocOp::to_value() const {
    json::Object o;
    std::visit(
        [&](const auto& op) {
            using T = std::decay_t<decltype(op)>;
            // Makes room for the fields and the "op" entry in one go; a wrong count here would
            // cost only memory or a reallocation, unlike in `serialize_cbor`.
            o.reserve(kDocOpFieldCount<T> + 1u);
            put_op_entry(o, name());
            ValueEmitter e{o};
            fields(op, e);
        },
        static_cast<const variant&>(*this));
    // The emitter that refers to `o` is gone once the visit ends, so the object can be moved out
    // instead of copied.
    return json::Value(std::move(o));
}

std::optional<float> DocOp::non_finite_size() const {
    // Starting from 0, a finite number, makes every operation other than the two resizes fall
    // through to none without a test of its own.
    float size = 0;
    if (const auto* c = std::get_if<ColResize>(this))
        size = c->width;
    else if (const auto* r = std::get_if<RowResize>(this))
        size = r->height;
    // False for NaN and for both infinities, so those sizes are returned as they are, while a
    // width of 12.5 gives none.
    if (std::isfinite(size)) return std::nullopt;
    return size;
}

// Hashes a text built from the arguments: for plot 7 it is the sheet's UUID text followed by
// "/plot/7". A version 5 UUID is the same for the same namespace and text, so any change to the
// separator, the number's form or the UUID's spelling gives every plot a different id and breaks
// the match with the other side.
Uuid floating_plot_id(const Uuid& sheet, std::uint64_t plot_id) {
    std::string text = platform::uuid_text(sheet.bytes);
    text += "/plot/";
    json_append_u64(text, plot_id);
    return Uuid{platform::uuid_v5(platform::kUuidOidNamespace, text)};
}

}  // namespace collab
