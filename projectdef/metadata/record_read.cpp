// The field tables of the metadata records. Declaration order is the order
// of the positional form and of "missing field" reports; presence says what
// an absent key (or an array that ends early) gives.
#include "projectdef/metadata/record_read.h"

#include <charconv>
#include <type_traits>

#include <fmt/format.h>

#include "projectdef/metadata/text_forms.h"

namespace projectdef {

// Reads a range as four indexes in an array: [0, 1, 9, 3] is row0 = 0, col0 = 1, row1 = 9, col1 =
// 3. The numbers go into a local range first, so a failure at the third one leaves `out` as it
// was. The order of the corners is not checked here.
json::ParseResult<void> read_cell_range(json::Source& in, CellRange& out) {
    CellRange r;
    // The position in this table is the position in the JSON array; changing the order would swap
    // rows and columns of ranges already stored.
    std::uint64_t* corners[] = {&r.row0, &r.col0, &r.row1, &r.col1};
    auto result = json::read_tuple(in, 4, "a tuple of size 4",
                                   [&](json::Source& s, size_t i) { return json::read_index(s, *corners[i]); });
    if (!result) return result;
    out = r;
    return {};
}

// Passes read_cell_range on as the element reader, so a range that is present follows the same
// rules as a required one.
json::ParseResult<void> read_optional_cell_range(json::Source& in, std::optional<CellRange>& out) {
    return json::read_optional(in, out, &read_cell_range);
}

namespace {

// Four numbers into the four components, `out` left alone unless all read.
template <class Color>
json::ParseResult<void> read_four_components(json::Source& in, Color& out) {
    // The work goes on in a copy, and `out` is assigned once the whole tuple has read. Color can
    // be any type with float members r, g, b and a, which lets two unrelated colour types share
    // the code.
    Color c = out;
    float* parts[] = {&c.r, &c.g, &c.b, &c.a};
    auto result = json::read_tuple(in, 4, "an array of length 4",
                                   [&](json::Source& s, size_t i) { return json::read_into(s, *parts[i]); });
    if (!result) return result;
    out = c;
    return {};
}

}  // namespace

json::ParseResult<void> json_read(json::Source& in, RgbaColor& out) { return read_four_components(in, out); }

// Fails in two ways: the value is no string, which read_string reports, or the string is no valid
// time, where the message of parse_rfc3339 is given its place in the input by error_here. `out`
// changes only on success.
json::ParseResult<void> read_utc_datetime(json::Source& in, UtcDateTime& out) {
    auto text = in.read_string("an RFC 3339 formatted date and time string");
    if (!text) return text.error();
    auto t = parse_rfc3339(*text);
    if (!t) return in.error_here(t.message());
    out = *t;
    return {};
}

json::ParseResult<void> read_optional_utc_datetime(json::Source& in, std::optional<UtcDateTime>& out) {
    return json::read_optional(in, out, &read_utc_datetime);
}

json::ParseResult<void> read_bytes16(json::Source& in, std::array<std::uint8_t, 16>& out) {
    // Collected apart from `out`, so that a short or faulty array never leaves a half-written
    // fingerprint.
    std::array<std::uint8_t, 16> bytes{};
    auto result = json::read_tuple(in, 16, "an array of length 16",
                                   [&](json::Source& s, size_t i) { return json::read_into(s, bytes[i]); });
    if (!result) return result;
    out = bytes;
    return {};
}

// Each element goes through read_index, the reader that rows and columns of the other records use,
// so a list of columns accepts the same numbers.
json::ParseResult<void> read_index_list(json::Source& in, std::vector<std::uint64_t>& out) {
    return json::read_elements(in, out, &json::read_index);
}

namespace {

// A column number as a key: decimal digits with no leading zero, nothing
// before or after, read by the rules of an index.
json::ParseResult<std::uint64_t> column_key(std::string_view key) {
    // The shared refusal for a key that is no number at all; it quotes the key, so that the
    // message shows which one was meant.
    auto not_a_column = [&]() {
        return json::unplaced_error(json::invalid_value("string " + json::quote_for_message(key), "a column index"));
    };
    if (key.empty()) return not_a_column();
    // No negative key is accepted; the branch only chooses the message. "-3" is reported as the
    // integer -3 where an index is wanted, while "-" or "-3x" is reported as no column.
    if (key[0] == '-') {
        std::int64_t n = 0;
        auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
        if (ec == std::errc() && end == key.data() + key.size())
            return json::unplaced_error(json::invalid_value(fmt::format("integer `{}`", n), json::kIndexKind));
        return not_a_column();
    }
    // "0" passes, but "07", "+7" and " 7" do not. Each column thus has exactly one spelling, and
    // two different keys can never mean the same column.
    if (key[0] < '0' || key[0] > '9' || (key[0] == '0' && key.size() > 1)) return not_a_column();
    std::uint64_t n = 0;
    auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), n);
    // Digits followed by something else. A key that reads whole as a float gets a type message, so
    // "2.0" is called a float, while "2x" is simply no column.
    if (end != key.data() + key.size()) {
        // "2.0" and "2e0" are floats to the number syntax.
        double d = 0;
        auto [fend, fec] = std::from_chars(key.data(), key.data() + key.size(), d);
        if (fec == std::errc() && fend == key.data() + key.size())
            return json::unplaced_error(json::invalid_type(json::Value(d), json::kIndexKind));
        return not_a_column();
    }
    // Too many digits still let from_chars run to the end of the key, so the test above does not
    // catch them: "18446744073709551616", one past the largest 64-bit value, is turned away only
    // here.
    if (ec != std::errc()) return not_a_column();
    return n;
}

}  // namespace

// Reads an object whose keys are column numbers and whose values are lists of texts: {"2": ["a",
// "b"]} gives column 2 the texts a and b. The map is built apart and moved into `out` at the end,
// so a failure anywhere leaves the caller's map as it was.
json::ParseResult<void> read_column_value_map(json::Source& in,
                                              std::map<std::uint64_t, std::vector<std::string>>& out) {
    if (auto r = in.begin_map("a map"); !r) return r;
    std::map<std::uint64_t, std::vector<std::string>> columns;
    // The loop runs in a lambda so that its outcome, good or bad, is handed to in.end below.
    // Returning from the function directly would leave the object without that closing step.
    auto visited = [&]() -> json::ParseResult<void> {
        while (true) {
            auto key = in.next_key();
            if (!key) return key.error();
            // An empty optional means that the object has no further keys; it is the loop's only
            // successful way out.
            if (!*key) return {};
            auto column = column_key(**key);
            if (!column) return column.error();
            // The source has to step from the key to its value before the texts are read, and the
            // key is checked before that, so a bad key fails without its value being read.
            if (auto r = in.enter_member(); !r) return r;
            std::vector<std::string> texts;
            if (auto r = json::read_into(in, texts); !r) return r;
            // A column that appears twice keeps the later list.
            columns.insert_or_assign(*column, std::move(texts));
        }
    }();
    if (auto r = in.end(json::Source::Form::Object, std::move(visited)); !r) return r;
    out = std::move(columns);
    return {};
}

namespace {

using json::FieldDesc;
using json::Payload;
using json::Presence;
using json::RecordDesc;
using json::VariantDesc;

// R makes an absent key an error. D keeps the value the record had before reading, so the defaults
// of such fields come from the type's initialisers, from a json_initial overload or from the code
// that sets up the record.
constexpr Presence R = Presence::Required;
constexpr Presence O = Presence::Optional;
constexpr Presence D = Presence::Defaulted;

// A field read by json::read_index instead of the reader of its member type. Using it for the rows
// and columns below gives them the same number rules as the corners of a cell range.
template <auto Member>
constexpr FieldDesc index_field(std::string_view key, Presence p) {
    return json::field<Member, &json::read_index>(key, p);
}

// ---------------------------------------------------------------------------
// Styles, type flags, merges

using CS = CellStyleRecord;
// The style members are named through StyleFields, which the cell and axis records share, hence
// field_of with the record type beside the member. A new style field needs an entry here and in
// kAxisStyleFields; putting it in the middle would shift the positional form of files already
// written.
constexpr FieldDesc kCellStyleFields[] = {
    index_field<&CS::row>("row", R),
    index_field<&CS::col>("col", R),
    json::field_of<CS, &StyleFields::bold>("bold", R),
    json::field_of<CS, &StyleFields::italic>("italic", R),
    json::field_of<CS, &StyleFields::underline>("underline", R),
    json::field_of<CS, &StyleFields::strikethrough>("strikethrough", D),
    json::field_of<CS, &StyleFields::font_size>("font_size", R),
    json::field_of<CS, &StyleFields::font_color>("font_color", D),
    json::field_of<CS, &StyleFields::font_family>("font_family", O),
    json::field_of<CS, &StyleFields::fill_color>("fill_color", O),
    json::field_of<CS, &StyleFields::align>("align", R),
    json::field_of<CS, &StyleFields::vertical_align>("vertical_align", R),
    json::field_of<CS, &StyleFields::wrap_text>("wrap_text", R),
    json::field_of<CS, &StyleFields::shrink_to_fit>("shrink_to_fit", R),
    json::field_of<CS, &StyleFields::locked>("locked", R),
    json::field<&CS::comment>("comment", O),
    json::field_of<CS, &StyleFields::number_format>("number_format", O),
    json::field_of<CS, &StyleFields::border_top>("border_top", R),
    json::field_of<CS, &StyleFields::border_bottom>("border_bottom", R),
    json::field_of<CS, &StyleFields::border_left>("border_left", R),
    json::field_of<CS, &StyleFields::border_right>("border_right", R),
    json::field_of<CS, &StyleFields::border_color>("border_color", D),
};
constexpr RecordDesc kCellStyleRecord{"CellStyleRecord", kCellStyleFields};

using AS = AxisStyleRecord;
// One index takes the place of row and column, and there is no comment. border_color is required
// here, while a cell style may leave it out, so the two tables cannot simply be merged.
constexpr FieldDesc kAxisStyleFields[] = {
    index_field<&AS::index>("index", R),
    json::field_of<AS, &StyleFields::bold>("bold", R),
    json::field_of<AS, &StyleFields::italic>("italic", R),
    json::field_of<AS, &StyleFields::underline>("underline", R),
    json::field_of<AS, &StyleFields::strikethrough>("strikethrough", D),
    json::field_of<AS, &StyleFields::font_size>("font_size", R),
    json::field_of<AS, &StyleFields::font_color>("font_color", D),
    json::field_of<AS, &StyleFields::font_family>("font_family", O),
    json::field_of<AS, &StyleFields::fill_color>("fill_color", O),
    json::field_of<AS, &StyleFields::align>("align", R),
    json::field_of<AS, &StyleFields::vertical_align>("vertical_align", R),
    json::field_of<AS, &StyleFields::wrap_text>("wrap_text", R),
    json::field_of<AS, &StyleFields::shrink_to_fit>("shrink_to_fit", R),
    json::field_of<AS, &StyleFields::locked>("locked", R),
    json::field_of<AS, &StyleFields::number_format>("number_format", O),
    json::field_of<AS, &StyleFields::border_top>("border_top", R),
    json::field_of<AS, &StyleFields::border_bottom>("border_bottom", R),
    json::field_of<AS, &StyleFields::border_left>("border_left", R),
    json::field_of<AS, &StyleFields::border_right>("border_right", R),
    json::field_of<AS, &StyleFields::border_color>("border_color", R),
};
constexpr RecordDesc kAxisStyleRecord{"AxisStyleRecord", kAxisStyleFields};

// Row and column have no index reader here, as both go through the reader of their member type.
constexpr FieldDesc kCellTypeFlagFields[] = {
    json::field<&CellTypeFlagRecord::row>("row", R),
    json::field<&CellTypeFlagRecord::col>("col", R),
    json::field<&CellTypeFlagRecord::flags>("flags", R),
};
constexpr RecordDesc kCellTypeFlagRecord{"CellTypeFlagRecord", kCellTypeFlagFields};

constexpr FieldDesc kAxisTypeFlagFields[] = {
    json::field<&AxisTypeFlagRecord::index>("index", R),
    json::field<&AxisTypeFlagRecord::flags>("flags", R),
};
constexpr RecordDesc kAxisTypeFlagRecord{"AxisTypeFlagRecord", kAxisTypeFlagFields};

// A merge is stored as its top left cell and its spans, not as two corners as in CellRange.
constexpr FieldDesc kMergeFields[] = {
    index_field<&MergeRecord::row>("row", R),
    index_field<&MergeRecord::col>("col", R),
    index_field<&MergeRecord::row_span>("row_span", R),
    index_field<&MergeRecord::col_span>("col_span", R),
};
constexpr RecordDesc kMergeRecord{"MergeRecord", kMergeFields};

constexpr FieldDesc kArrayBlockFields[] = {
    index_field<&ArrayBlockRecord::row>("row", R),
    index_field<&ArrayBlockRecord::col>("col", R),
    index_field<&ArrayBlockRecord::rows>("rows", R),
    index_field<&ArrayBlockRecord::cols>("cols", R),
};
constexpr RecordDesc kArrayBlockRecord{"ArrayBlockRecord", kArrayBlockFields};

constexpr FieldDesc kDerivedColumnFields[] = {
    index_field<&DerivedColumnRecord::col>("col", R),
    json::field<&DerivedColumnRecord::name>("name", R),
    json::field<&DerivedColumnRecord::formula>("formula", R),
};
constexpr RecordDesc kDerivedColumnRecord{"DerivedColumnRecord", kDerivedColumnFields};

// No key is required, so an object with only "derived_columns" reads too and leaves the sort
// settings at their starting values.
constexpr FieldDesc kDataViewFields[] = {
    json::field<&DataViewRecord::sort_column>("sort_column", D),
    json::field<&DataViewRecord::sort_ascending>("sort_ascending", D),
    json::field<&DataViewRecord::sort_numbers_first>("sort_numbers_first", D),
    json::field<&DataViewRecord::derived_columns>("derived_columns", D),
};
constexpr RecordDesc kDataViewRecord{"DataViewRecord", kDataViewFields};

// ---------------------------------------------------------------------------
// Workbook extras and filter state

constexpr FieldDesc kRowHeightFields[] = {
    index_field<&RowHeightRecord::row>("row", R),
    json::field<&RowHeightRecord::points>("points", R),
};
constexpr RecordDesc kRowHeightRecord{"RowHeightRecord", kRowHeightFields};

constexpr FieldDesc kHyperlinkFields[] = {
    index_field<&HyperlinkRecord::row>("row", R),
    index_field<&HyperlinkRecord::col>("col", R),
    json::field<&HyperlinkRecord::target>("target", R),
    json::field<&HyperlinkRecord::tooltip>("tooltip", D),
};
constexpr RecordDesc kHyperlinkRecord{"HyperlinkRecord", kHyperlinkFields};

using DV = DataValidationRecord;
// The key "operator" maps to operator_, since the bare word is a C++ keyword. Only the range and
// the kind must be present. allow_blank is defaulted, and read_validation sets the value it starts
// from.
constexpr FieldDesc kValidationFields[] = {
    json::field<&DV::id>("id", D),
    json::field<&DV::range, &read_cell_range>("range", R),
    json::field<&DV::kind>("kind", R),
    json::field<&DV::operator_>("operator", D),
    json::field<&DV::formula1>("formula1", D),
    json::field<&DV::formula2>("formula2", D),
    json::field<&DV::allow_blank>("allow_blank", D),
    json::field<&DV::hide_dropdown>("hide_dropdown", D),
    json::field<&DV::error_style>("error_style", D),
};
constexpr RecordDesc kValidationRecord{"DataValidationRecord", kValidationFields};

// Runs each element through read_validation, not through the bare field table, because only that
// function gives allow_blank its starting value.
json::ParseResult<void> read_validation_list(json::Source& in, std::vector<DataValidationRecord>& out) {
    return json::read_elements(in, out, &read_validation);
}

// Used when the extras are read as one value. For an extras object read_extras goes member by
// member and does not consult this table, so a member added here has to be added there as well,
// with the same key and reader.
constexpr FieldDesc kExtrasFields[] = {
    json::field<&ExcelSheetExtras::row_heights>("row_heights", D),
    json::field<&ExcelSheetExtras::hidden_cols, &read_index_list>("hidden_cols", D),
    json::field<&ExcelSheetExtras::tab_color>("tab_color", D),
    json::field<&ExcelSheetExtras::autofilter, &read_optional_cell_range>("autofilter", D),
    json::field<&ExcelSheetExtras::hyperlinks>("hyperlinks", D),
    json::field<&ExcelSheetExtras::validations, &read_validation_list>("validations", D),
};
constexpr RecordDesc kExtrasRecord{"ExcelSheetExtras", kExtrasFields};

// All four members must be there: a filter without its end row or its columns fails as a whole.
// "columns" is an object keyed by column number, which is why it needs read_column_value_map.
constexpr FieldDesc kFilterFields[] = {
    index_field<&SheetFilterState::header_row>("header_row", R),
    index_field<&SheetFilterState::data_end_row>("data_end_row", R),
    json::field<&SheetFilterState::filter_cols, &read_index_list>("filter_cols", R),
    json::field<&SheetFilterState::columns, &read_column_value_map>("columns", R),
};
constexpr RecordDesc kFilterRecord{"SheetFilterState", kFilterFields};

// ---------------------------------------------------------------------------
// Tabs, query origins, cell edits

constexpr std::string_view kTabKindNames[] = {"spreadsheet", "macros"};
// Names carry no enumerator beside them, so the position is what ties a name to its value: the
// order has to follow the enum, and a new name belongs where its enumerator stands. The same holds
// for the other name lists here.
constexpr std::string_view kCellValueTypeNames[] = {"number", "bool", "text", "formula", "error"};

constexpr FieldDesc kTabFields[] = {
    json::field<&TabMeta::name>("name", R),
    json::field<&TabMeta::kind>("kind", D),
    index_field<&TabMeta::sheet_index>("sheet_index", D),
    json::field<&TabMeta::hidden>("hidden", D),
    json::field<&TabMeta::folder>("folder", D),
};
constexpr RecordDesc kTabRecord{"TabMeta", kTabFields};

// The time is RFC 3339 text and the fingerprint an array of 16 numbers, so both name a reader of
// their own. Every key is required, so an origin without its fingerprint does not read.
constexpr FieldDesc kQueryOriginFields[] = {
    json::field<&QueryOrigin::connection_id>("connection_id", R),
    json::field<&QueryOrigin::sql>("sql", R),
    json::field<&QueryOrigin::ran_at, &read_utc_datetime>("ran_at", R),
    json::field<&QueryOrigin::credentials_fingerprint, &read_bytes16>("credentials_fingerprint", R),
};
constexpr RecordDesc kQueryOriginRecord{"QueryOrigin", kQueryOriginFields};

// Only the place and the value must be present; an edit without "cached_value" or "value_type"
// still reads.
constexpr FieldDesc kCellEditFields[] = {
    index_field<&CellEdit::row>("row", R),
    index_field<&CellEdit::col>("col", R),
    json::field<&CellEdit::value>("value", R),
    json::field<&CellEdit::cached_value>("cached_value", D),
    json::field<&CellEdit::value_type>("value_type", D),
};
constexpr RecordDesc kCellEditRecord{"CellEdit", kCellEditFields};

// ---------------------------------------------------------------------------
// Conditional rules

constexpr FieldDesc kBetweenFields[] = {
    json::field<&Condition::lo>("lo", R),
    json::field<&Condition::hi>("hi", R),
};
// Between and NotBetween share one field table and differ only in the record's name, so a change
// to the bounds reaches both. TopN and BottomN below are built the same way.
constexpr RecordDesc kBetweenRecord{"variant Condition::Between", kBetweenFields};
constexpr RecordDesc kNotBetweenRecord{"variant Condition::NotBetween", kBetweenFields};

constexpr FieldDesc kTopFields[] = {
    json::field<&Condition::n>("n", R),
    json::field<&Condition::percent>("percent", R),
};
constexpr RecordDesc kTopNRecord{"variant Condition::TopN", kTopFields};
constexpr RecordDesc kBottomNRecord{"variant Condition::BottomN", kTopFields};

// A variant with a single number as its payload, stored in Condition::value. The comparisons with
// a number all use that member, and only the kind tells them apart.
constexpr VariantDesc number_variant(std::string_view name) {
    return {name, Payload::Newtype, json::field<&Condition::value>(name)};
}
constexpr VariantDesc text_variant(std::string_view name) {
    return {name, Payload::Newtype, json::field<&Condition::text>(name)};
}
// Keeps a pointer to the record, not a copy, so the record passed in must have static storage, as
// the constants above do.
constexpr VariantDesc struct_variant(std::string_view name, const RecordDesc& fields) {
    return {name, Payload::Struct, {}, &fields};
}
constexpr VariantDesc unit_variant(std::string_view name) { return {name}; }

// The order is that of Condition::Kind, because select_condition turns the position into the kind
// by a cast. An entry moved or inserted in the middle would silently give stored rules another
// meaning.
constexpr VariantDesc kConditionVariants[] = {
    number_variant("GreaterThan"),
    number_variant("GreaterOrEqual"),
    number_variant("LessThan"),
    number_variant("LessOrEqual"),
    number_variant("EqualToNumber"),
    number_variant("NotEqualToNumber"),
    struct_variant("Between", kBetweenRecord),
    struct_variant("NotBetween", kNotBetweenRecord),
    text_variant("TextEquals"),
    text_variant("TextNotEquals"),
    text_variant("TextContains"),
    text_variant("TextNotContains"),
    text_variant("TextStartsWith"),
    text_variant("TextEndsWith"),
    unit_variant("IsBlank"),
    unit_variant("IsNotBlank"),
    unit_variant("IsError"),
    struct_variant("TopN", kTopNRecord),
    struct_variant("BottomN", kBottomNRecord),
    unit_variant("AboveAverage"),
    unit_variant("BelowAverage"),
    unit_variant("Duplicate"),
    unit_variant("Unique"),
};
// Catches an entry that was added or lost, but not two that changed places.
static_assert(std::size(kConditionVariants) == 23);

// Called with the position of the matched name: "LessThan" is the third entry, so index 2 becomes
// the kind. The condition itself is returned as the target of the payload, since its bounds, text
// and counts are all members of that one struct.
void* select_condition(void* out, size_t index) {
    auto* c = static_cast<Condition*>(out);
    c->kind = static_cast<Condition::Kind>(index);
    return c;
}
constexpr json::EnumDesc kConditionEnum{kConditionVariants, &select_condition};

// Percentile and Percent share the member `amount`; Number has its own, `number`. Min and Max
// carry no payload. As with the conditions, the position is the kind.
constexpr VariantDesc kScaleStopVariants[] = {
    unit_variant("Min"),
    unit_variant("Max"),
    {"Percentile", Payload::Newtype, json::field<&ScaleStop::amount>("Percentile")},
    {"Percent", Payload::Newtype, json::field<&ScaleStop::amount>("Percent")},
    {"Number", Payload::Newtype, json::field<&ScaleStop::number>("Number")},
};

// Sets the kind and hands back the same stop, into which the payload field then writes.
void* select_scale_stop(void* out, size_t index) {
    auto* s = static_cast<ScaleStop*>(out);
    s->kind = static_cast<ScaleStop::Kind>(index);
    return s;
}
constexpr json::EnumDesc kScaleStopEnum{kScaleStopVariants, &select_scale_stop};

// Chosen by position like the tab kinds; the name stands directly as the payload of "IconSet".
constexpr std::string_view kIconSetNames[] = {"ThreeArrows", "ThreeTrafficLights", "FiveRating"};

// Every part may be absent, so a rule that only sets bold is written without the colours.
constexpr FieldDesc kSolidFields[] = {
    json::field<&SolidEffect::fill>("fill", D),
    json::field<&SolidEffect::font_color>("font_color", D),
    json::field<&SolidEffect::bold>("bold", D),
    json::field<&SolidEffect::italic>("italic", D),
};
constexpr RecordDesc kSolidRecord{"variant RuleEffect::Solid", kSolidFields};

// A colour scale without "stops" fails. How many there are is not checked in this table.
constexpr FieldDesc kColorScaleFields[] = {
    json::field<&ColorScaleEffect::stops>("stops", R),
};
constexpr RecordDesc kColorScaleRecord{"variant RuleEffect::ColorScale", kColorScaleFields};

// The colour and both ends are required. "show_value" may be absent, and select_effect has then
// already set it to true.
constexpr FieldDesc kDataBarFields[] = {
    json::field<&DataBarEffect::color>("color", R),
    json::field<&DataBarEffect::min>("min", R),
    json::field<&DataBarEffect::max>("max", R),
    json::field<&DataBarEffect::gradient>("gradient", D),
    json::field<&DataBarEffect::show_value>("show_value", D),
};
constexpr RecordDesc kDataBarRecord{"variant RuleEffect::DataBar", kDataBarFields};

// The position decides which case of select_effect runs, so the two must be changed together.
constexpr VariantDesc kEffectVariants[] = {
    struct_variant("Solid", kSolidRecord),
    struct_variant("ColorScale", kColorScaleRecord),
    struct_variant("DataBar", kDataBarRecord),
    {"IconSet", Payload::Newtype, json::field<&IconSetEffect::style>("IconSet")},
};

// RuleEffect is a variant type, so choosing a name means building that alternative in place and
// returning its address for the payload's fields. Any effect held before is destroyed, and the
// address is good only until the next emplace.
void* select_effect(void* out, size_t index) {
    auto* e = static_cast<RuleEffect*>(out);
    switch (index) {
        case 0: return &e->emplace<SolidEffect>();
        case 1: return &e->emplace<ColorScaleEffect>();
        case 2: {
            // The value is drawn beside the bar unless the rule says not.
            DataBarEffect& d = e->emplace<DataBarEffect>();
            // Set before the fields are read, so that "show_value": false in the file still wins.
            d.show_value = true;
            return &d;
        }
        // Index 3, the icon set, is served by default. A fifth entry in kEffectVariants would land
        // here too until it has a case of its own.
        default: return &e->emplace<IconSetEffect>();
    }
}
constexpr json::EnumDesc kEffectEnum{kEffectVariants, &select_effect};

// The last two keys may be absent and then count as true, which the json_initial overload for
// ConditionalRule supplies. A rule without its range, condition or effect does not read.
constexpr FieldDesc kRuleFields[] = {
    json::field<&ConditionalRule::id>("id", D),
    json::field<&ConditionalRule::range, &read_cell_range>("range", R),
    json::field<&ConditionalRule::condition>("condition", R),
    json::field<&ConditionalRule::effect>("effect", R),
    json::field<&ConditionalRule::stop_if_true>("stop_if_true", D),
    json::field<&ConditionalRule::enabled>("enabled", D),
};
constexpr RecordDesc kRuleRecord{"ConditionalRule", kRuleFields};

// ---------------------------------------------------------------------------
// Plots

constexpr FieldDesc kPlotFields[] = {
    json::field<&PlotRecord::id>("id", R),
    json::field<&PlotRecord::source>("source", R),
    index_field<&PlotRecord::anchor_row>("anchor_row", R),
    index_field<&PlotRecord::anchor_col>("anchor_col", R),
    json::field<&PlotRecord::offset_x>("offset_x", R),
    json::field<&PlotRecord::offset_y>("offset_y", R),
    json::field<&PlotRecord::width_px>("width_px", R),
    json::field<&PlotRecord::height_px>("height_px", R),
    json::field<&PlotRecord::z_order>("z_order", R),
    json::field<&PlotRecord::theme_id>("theme_id", O),
};
// A plot has to state its anchor cell, offsets and size in full; only the theme may be missing.
constexpr RecordDesc kPlotRecord{"PlotRecord", kPlotFields};

// ---------------------------------------------------------------------------
// Embedded pivots

constexpr std::string_view kAggregationNames[] = {"sum", "count", "count_distinct", "average", "min", "max", "std_dev"};
// In the order of PivotLayout, as with the aggregations above it.
constexpr std::string_view kPivotLayoutNames[] = {"compact", "tabular"};

constexpr FieldDesc kValueFieldFields[] = {
    json::field<&ValueField::source_col>("source_col", R),
    json::field<&ValueField::aggregation>("aggregation", D),
    json::field<&ValueField::display_name>("display_name", D),
};
constexpr RecordDesc kValueFieldRecord{"ValueField", kValueFieldFields};

constexpr FieldDesc kPivotFilterFields[] = {
    json::field<&PivotFilter::field>("field", R),
    json::field<&PivotFilter::include>("include", D),
    json::field<&PivotFilter::active>("active", D),
};
constexpr RecordDesc kPivotFilterRecord{"PivotFilter", kPivotFilterFields};

// No key is required, so an empty object is a valid configuration. The start row and column are
// plain indexes with a default, while the end row and column are optional and use the reader of
// their member type.
constexpr FieldDesc kPivotConfigFields[] = {
    json::field<&PivotConfig::source_sheet>("source_sheet", D),
    json::field<&PivotConfig::row_fields>("row_fields", D),
    json::field<&PivotConfig::col_fields>("col_fields", D),
    json::field<&PivotConfig::value_fields>("value_fields", D),
    json::field<&PivotConfig::filters>("filters", D),
    json::field<&PivotConfig::show_row_totals>("show_row_totals", D),
    json::field<&PivotConfig::show_col_totals>("show_col_totals", D),
    index_field<&PivotConfig::source_row_start>("source_row_start", D),
    index_field<&PivotConfig::source_col_start>("source_col_start", D),
    json::field<&PivotConfig::source_row_end>("source_row_end", O),
    json::field<&PivotConfig::source_col_end>("source_col_end", O),
    json::field<&PivotConfig::layout>("layout", D),
};
constexpr RecordDesc kPivotConfigRecord{"PivotConfig", kPivotConfigFields};

// The source sheet is required here although the configuration inside may leave out its own. An
// absent "panel_open" keeps the record's starting value.
constexpr FieldDesc kEmbeddedPivotFields[] = {
    json::field<&EmbeddedPivotRecord::id>("id", R),
    index_field<&EmbeddedPivotRecord::anchor_row>("anchor_row", R),
    index_field<&EmbeddedPivotRecord::anchor_col>("anchor_col", R),
    json::field<&EmbeddedPivotRecord::source_sheet>("source_sheet", R),
    json::field<&EmbeddedPivotRecord::config>("config", R),
    json::field<&EmbeddedPivotRecord::panel_open>("panel_open", D),
};
constexpr RecordDesc kEmbeddedPivotRecord{"EmbeddedPivotRecord", kEmbeddedPivotFields};

// ---------------------------------------------------------------------------
// Macros

constexpr FieldDesc kScheduleFields[] = {
    json::field<&MacroTrigger::cron>("cron", R),
};
// "cron" becomes required once the trigger is "scheduled"; the other two triggers have no place
// for it.
constexpr RecordDesc kScheduleRecord{"variant MacroTrigger::Scheduled", kScheduleFields};

// Same names as to_json writes for a trigger, in the order of MacroTrigger::Kind, since
// select_trigger casts the position.
constexpr VariantDesc kTriggerVariants[] = {
    unit_variant("manual"),
    unit_variant("on_open"),
    struct_variant("scheduled", kScheduleRecord),
};

// "on_open" has index 1 and becomes that kind. The returned trigger also receives "cron" when the
// payload is read, as the text is a member of the same struct.
void* select_trigger(void* out, size_t index) {
    auto* t = static_cast<MacroTrigger*>(out);
    t->kind = static_cast<MacroTrigger::Kind>(index);
    return t;
}
constexpr json::EnumDesc kTriggerEnum{kTriggerVariants, &select_trigger};

// Only the name is required. An absent "enabled" or "function" falls back to the values of
// json_initial for MacroRecord, further down.
constexpr FieldDesc kMacroFields[] = {
    json::field<&MacroRecord::name>("name", R),
    json::field<&MacroRecord::description>("description", O),
    json::field<&MacroRecord::trigger>("trigger", D),
    json::field<&MacroRecord::enabled>("enabled", D),
    json::field<&MacroRecord::function>("function", D),
};
constexpr RecordDesc kMacroRecord{"MacroRecord", kMacroFields};

// ---------------------------------------------------------------------------
// Warehouse connections and their cached schemas

constexpr std::string_view kBackendNames[] = {"postgres", "sqlite", "snowflake", "big_query", "click_house"};

// The counterpart of base64_encode in the writer. The result is raw bytes held in a string, not
// text, and may contain zero bytes. Text that is no Base64 fails with the decoder's message,
// placed in the input by error_here.
json::ParseResult<void> read_base64_bytes(json::Source& in, std::string& out) {
    auto text = in.read_string();
    if (!text) return text.error();
    auto bytes = base64_decode(*text);
    if (!bytes) return in.error_here(bytes.message());
    out = std::move(*bytes);
    return {};
}

constexpr FieldDesc kColumnSchemaFields[] = {
    json::field<&ColumnSchema::name>("name", R),
    json::field<&ColumnSchema::data_type>("data_type", R),
};
constexpr RecordDesc kColumnSchemaRecord{"ColumnSchema", kColumnSchemaFields};

// "schema" here is the name of the schema that holds the table, written beside the table's own
// name.
constexpr FieldDesc kTableSchemaFields[] = {
    json::field<&TableSchema::schema>("schema", R),
    json::field<&TableSchema::name>("name", R),
    json::field<&TableSchema::columns>("columns", R),
};
constexpr RecordDesc kTableSchemaRecord{"TableSchema", kTableSchemaFields};

constexpr FieldDesc kDatabaseSchemaFields[] = {
    json::field<&DatabaseSchema::name>("name", R),
    json::field<&DatabaseSchema::tables>("tables", R),
};
constexpr RecordDesc kDatabaseSchemaRecord{"DatabaseSchema", kDatabaseSchemaFields};

// The writer puts null when the fetch time is unknown, so the field needs the optional reader; the
// defaulted presence also covers a cache without the key.
constexpr FieldDesc kSchemaCacheFields[] = {
    json::field<&WarehouseSchemaCache::databases>("databases", R),
    json::field<&WarehouseSchemaCache::fetched_at, &read_optional_utc_datetime>("fetched_at", D),
};
constexpr RecordDesc kSchemaCacheRecord{"WarehouseSchemaCache", kSchemaCacheFields};

using WC = WarehouseConnection;
// A connection without a fingerprint or a cached schema still reads; the writer leaves the schema
// out when there is none. The two times go through the RFC 3339 reader, so one malformed time
// fails the whole connection.
constexpr FieldDesc kConnectionFields[] = {
    json::field<&WC::name>("name", R),
    json::field<&WC::id>("id", R),
    json::field<&WC::kind>("kind", R),
    json::field<&WC::credentials_encrypted, &read_base64_bytes>("credentials_encrypted", R),
    json::field<&WC::credentials_fingerprint, &read_bytes16>("credentials_fingerprint", D),
    json::field<&WC::cached_schema>("cached_schema", D),
    json::field<&WC::created_at, &read_utc_datetime>("created_at", R),
    json::field<&WC::updated_at, &read_utc_datetime>("updated_at", R),
};
constexpr RecordDesc kConnectionRecord{"WarehouseConnection", kConnectionFields};

// ---------------------------------------------------------------------------
// Query tabs, Papers, resources, folders

constexpr FieldDesc kQueryTabFields[] = {
    json::field<&QueryTabRecord::id>("id", R),
    json::field<&QueryTabRecord::name>("name", R),
    json::field<&QueryTabRecord::sql>("sql", R),
    json::field<&QueryTabRecord::connection_id>("connection_id", D),
    json::field<&QueryTabRecord::pinned_local>("pinned_local", D),
    json::field<&QueryTabRecord::result_sheet_name>("result_sheet_name", D),
};
// The last three fields are defaulted because the writer omits them when unset.
constexpr RecordDesc kQueryTabRecord{"QueryTabRecord", kQueryTabFields};

// A ratio the writer could not give as a number (not finite) is null; it
// reads as the default split rather than failing every Paper of the file.
json::ParseResult<void> read_split_ratio(json::Source& in, float& out) {
    // Three outcomes: an error in the input, a null that is now used up, or another value still
    // waiting to be read by read_into below.
    auto null = in.read_null();
    if (!null) return null.error();
    if (*null) {
        // Set here rather than left alone, so that null gives 0.5 whatever the record held before.
        out = 0.5f;
        return {};
    }
    return json::read_into(in, out);
}

constexpr FieldDesc kPaperFields[] = {
    json::field<&PaperRecord::name>("name", R),
    json::field<&PaperRecord::source>("source", R),
    json::field<&PaperRecord::split_ratio, &read_split_ratio>("split_ratio", D),
    json::field<&PaperRecord::hidden>("hidden", D),
    json::field<&PaperRecord::folder>("folder", D),
};
constexpr RecordDesc kPaperRecord{"PaperRecord", kPaperFields};

// Only the name is required. The fields describe the resource; its bytes are not among them.
constexpr FieldDesc kResourceFields[] = {
    json::field<&ResourceRecord::name>("name", R),
    json::field<&ResourceRecord::folder>("folder", D),
    json::field<&ResourceRecord::size>("size", D),
    json::field<&ResourceRecord::mime>("mime", D),
};
constexpr RecordDesc kResourceRecord{"ResourceRecord", kResourceFields};

constexpr FieldDesc kFolderFields[] = {
    json::field<&FolderRecord::path>("path", R),
    json::field<&FolderRecord::paper>("paper", D),
};
constexpr RecordDesc kFolderRecord{"FolderRecord", kFolderFields};

}  // namespace

// Reads the pair that to_json writes, the name at position 0 and the formula at position 1. Both
// parts go into a local value, so `out` is never left with a new name and an old formula.
json::ParseResult<void> json_read(json::Source& in, DefinedName& out) {
    DefinedName name;
    auto result = json::read_tuple(in, 2, "a tuple of size 2", [&](json::Source& s, size_t i) {
        return json::read_into(s, i == 0 ? name.name : name.formula);
    });
    if (!result) return result;
    out = std::move(name);
    return {};
}

// The one way in for a validation: it fixes the starting value of allow_blank and then applies the
// field table. Both read_validation_list and read_extras come through here, so a rule reads alike
// in either path.
json::ParseResult<void> read_validation(json::Source& in, DataValidationRecord& out) {
    DataValidationRecord v;
    v.allow_blank = false;  // an absent key allows no blank
    if (auto r = json::read_record(in, kValidationRecord, &v); !r) return r;
    out = std::move(v);
    return {};
}

// The overloads from here on tie a type to its field table. The pointer is unnamed and never used;
// its type alone picks the overload, so a null pointer of the right type will do. The references
// stay valid for the whole run, since the tables are constants at namespace scope.
const json::RecordDesc& json_record(const CellStyleRecord*) { return kCellStyleRecord; }
const json::RecordDesc& json_record(const AxisStyleRecord*) { return kAxisStyleRecord; }
const json::RecordDesc& json_record(const CellTypeFlagRecord*) { return kCellTypeFlagRecord; }
const json::RecordDesc& json_record(const AxisTypeFlagRecord*) { return kAxisTypeFlagRecord; }
const json::RecordDesc& json_record(const MergeRecord*) { return kMergeRecord; }
const json::RecordDesc& json_record(const ArrayBlockRecord*) { return kArrayBlockRecord; }
const json::RecordDesc& json_record(const DerivedColumnRecord*) { return kDerivedColumnRecord; }
const json::RecordDesc& json_record(const DataViewRecord*) { return kDataViewRecord; }
const json::RecordDesc& json_record(const RowHeightRecord*) { return kRowHeightRecord; }
const json::RecordDesc& json_record(const HyperlinkRecord*) { return kHyperlinkRecord; }
const json::RecordDesc& json_record(const ExcelSheetExtras*) { return kExtrasRecord; }
const json::RecordDesc& json_record(const SheetFilterState*) { return kFilterRecord; }
const json::RecordDesc& json_record(const TabMeta*) { return kTabRecord; }
const json::RecordDesc& json_record(const QueryOrigin*) { return kQueryOriginRecord; }
const json::RecordDesc& json_record(const CellEdit*) { return kCellEditRecord; }
const json::RecordDesc& json_record(const PlotRecord*) { return kPlotRecord; }
const json::RecordDesc& json_record(const ValueField*) { return kValueFieldRecord; }
const json::RecordDesc& json_record(const PivotFilter*) { return kPivotFilterRecord; }
const json::RecordDesc& json_record(const PivotConfig*) { return kPivotConfigRecord; }
const json::RecordDesc& json_record(const EmbeddedPivotRecord*) { return kEmbeddedPivotRecord; }
const json::RecordDesc& json_record(const MacroRecord*) { return kMacroRecord; }
const json::RecordDesc& json_record(const WarehouseConnection*) { return kConnectionRecord; }
const json::RecordDesc& json_record(const WarehouseSchemaCache*) { return kSchemaCacheRecord; }
const json::RecordDesc& json_record(const DatabaseSchema*) { return kDatabaseSchemaRecord; }
const json::RecordDesc& json_record(const TableSchema*) { return kTableSchemaRecord; }
const json::RecordDesc& json_record(const ColumnSchema*) { return kColumnSchemaRecord; }
const json::RecordDesc& json_record(const QueryTabRecord*) { return kQueryTabRecord; }
const json::RecordDesc& json_record(const PaperRecord*) { return kPaperRecord; }
const json::RecordDesc& json_record(const ResourceRecord*) { return kResourceRecord; }
const json::RecordDesc& json_record(const FolderRecord*) { return kFolderRecord; }

// The record as it stands before its fields are read. {"name": "a"} thus gives an enabled macro
// whose function is "run".
MacroRecord json_initial(const MacroRecord*) {
    MacroRecord r;
    r.enabled = true;
    r.function = "run";
    return r;
}

// Enums without payload need only a list of names. MacroTrigger below can carry a cron text and
// therefore has a full EnumDesc.
std::span<const std::string_view> json_variants(const TabMetaKind*) { return kTabKindNames; }
std::span<const std::string_view> json_variants(const CellValueType*) { return kCellValueTypeNames; }
std::span<const std::string_view> json_variants(const BackendKind*) { return kBackendNames; }
std::span<const std::string_view> json_variants(const Aggregation*) { return kAggregationNames; }
std::span<const std::string_view> json_variants(const PivotLayout*) { return kPivotLayoutNames; }
const json::EnumDesc& json_enum(const MacroTrigger*) { return kTriggerEnum; }

// The loop runs to the end on purpose: of several members with the same key the last one counts,
// so {"a": 1, "a": 2} gives 2. The result points into `object` and lives no longer than it. Null
// means that the key is absent or that the value is no object.
const json::Buffered* find_member(const json::Buffered& object, std::string_view key) {
    if (!object.is_object()) return nullptr;
    const json::Buffered* found = nullptr;
    for (const auto& [name, value] : object.members())
        if (name == key) found = &value;
    return found;
}

namespace {

// The member_of and elements_of pairs hide the difference between the two tree types, so that the
// templates below are written once and work on json::Value and json::Buffered alike.
const json::Value* member_of(const json::Value& object, std::string_view key) { return object.find(key); }
const json::Buffered* member_of(const json::Buffered& object, std::string_view key) {
    return find_member(object, key);
}

const json::Array& elements_of(const json::Value& list) { return list.as_array(); }
const std::vector<json::Buffered>& elements_of(const json::Buffered& list) { return list.elements(); }

// Tells read_section at compile time whether its target is a vector, to be read record by record,
// or something that must read whole.
template <class T>
struct is_list : std::false_type {};
template <class T>
struct is_list<std::vector<T>> : std::true_type {};

// The section under `key` into `out`: a list record by record, any other
// value only when it reads whole. What is dropped is named in `dropped` as
// `what`. True when it read (a list: something kept or nothing dropped).
template <class T, class Node>
bool read_section(const Node& sheet_object, std::string_view key, std::string_view what, T& out,
                  std::vector<std::string>& dropped) {
    const Node* v = member_of(sheet_object, key);
    // An absent section is no failure: nothing is reported and `out` keeps its value.
    if (!v) return false;
    // Has to be if constexpr, because T::value_type does not exist for targets that are no vector.
    // A vector whose value is no array leaves this block and is read as a whole below.
    if constexpr (is_list<T>::value) {
        if (v->is_array()) {
            const std::size_t before = dropped.size();
            // `out` is replaced even when the result is false. The return value separates the
            // cases: [] gives true, a list with some readable records gives true, and a list whose
            // records were all dropped gives false with an empty `out`.
            out = read_record_list<typename T::value_type>(*v, what, dropped);
            return !out.empty() || dropped.size() == before;
        }
    }
    auto r = json::from_tree<T>(*v);
    if (!r) {
        // A null that does not read counts as an absent section and is not reported. Where T
        // accepts null, as an optional may, this point is not reached.
        if (!v->is_null()) dropped.push_back(std::string(what) + ": " + r.message());
        return false;
    }
    out = std::move(*r);
    return true;
}

// One value of `key` in `object` read by `read`, a function (Source&, T&):
// none when absent, `out` left alone and the failure named when it does not
// read.
template <class T, class Node, class Read>
void read_member_with(const Node& object, std::string_view key, std::string_view what, T& out, Read read,
                      std::vector<std::string>& dropped) {
    // Unlike read_section this lets the caller choose the reader, which members such as ranges and
    // index lists need. It returns nothing, so a caller can see a failure only in `dropped`.
    const Node* v = member_of(object, key);
    if (!v) return;
    // Presents the finished tree as a Source, so that the readers written for parsing text can be
    // used on it unchanged.
    json::TreeSource<Node> source(*v);
    // A value of its own keeps a partly read result away from `out`. A null also goes to the
    // reader here, and is reported if the reader refuses it.
    T value{};
    if (auto r = read(source, value); !r) {
        dropped.push_back(std::string(what) + ": " + r.error().message);
        return;
    }
    out = std::move(value);
}

// The workbook extras member by member, each list record by record: a link
// or a validation that does not read costs that record alone, and the
// sheet keeps its heights, hidden columns, tab colour and the other links
// and validations. An extras value that is no object reads whole or not at
// all.
template <class Node>
void read_extras(const Node& sheet_object, ExcelSheetExtras& out, std::vector<std::string>& dropped) {
    // Cleared first, so that no extras from an earlier state of the sheet survive when the key is
    // absent.
    out = ExcelSheetExtras{};
    const Node* v = member_of(sheet_object, "excel");
    if (!v || !v->is_object()) {
        // Covers an absent key, where nothing is reported, as well as values that are no object,
        // such as the positional array form. After a failure the extras are empty.
        if (!read_section(sheet_object, "excel", "the workbook extras", out, dropped)) out = ExcelSheetExtras{};
        return;
    }
    const Node& extras = *v;
    read_section(extras, "row_heights", "the row heights", out.row_heights, dropped);
    // Element by element, so that one bad number does not cost the list. In [3, "x", 5] the
    // columns 3 and 5 are kept and record 2 is reported. Records are counted from 1, the good ones
    // included, so the number points at the place in the file.
    if (const Node* cols = member_of(extras, "hidden_cols"); cols && cols->is_array()) {
        std::size_t n = 0;
        for (const Node& element : elements_of(*cols)) {
            ++n;
            auto index = json::from_tree<std::uint64_t>(element);
            if (index) out.hidden_cols.push_back(*index);
            else dropped.push_back("record " + std::to_string(n) + " of the hidden columns: " + index.message());
        }
    } else {
        // Reached when the key is absent, which does nothing, or when the value is no array, which
        // gives a single message for the whole list.
        read_member_with(extras, "hidden_cols", "the hidden columns", out.hidden_cols, &read_index_list, dropped);
    }
    // A lambda, since json::read_into covers many types and could not be passed by name without
    // saying which one is meant.
    read_member_with(extras, "tab_color", "the tab colour", out.tab_color,
                     [](json::Source& in, std::optional<RgbaColor>& c) { return json::read_into(in, c); }, dropped);
    read_member_with(extras, "autofilter", "the autofilter", out.autofilter, &read_optional_cell_range, dropped);
    read_section(extras, "hyperlinks", "the links", out.hyperlinks, dropped);
    // Spelled out instead of calling read_section, because each record must go through
    // read_validation to get its starting value for allow_blank.
    if (const Node* list = member_of(extras, "validations"); list && list->is_array()) {
        std::size_t n = 0;
        for (const Node& element : elements_of(*list)) {
            ++n;
            // Every element gets a source of its own, so a failure inside one rule has no effect
            // on the next.
            json::TreeSource<Node> source(element);
            DataValidationRecord rule;
            if (auto r = read_validation(source, rule); r) out.validations.push_back(std::move(rule));
            else dropped.push_back("record " + std::to_string(n) + " of the validations: " + r.error().message);
        }
    } else {
        read_member_with(extras, "validations", "the validations", out.validations, &read_validation_list, dropped);
    }
}

// Fills a sheet from its stored object, section by section. A section that fails is named in
// `dropped`, in the order of the calls below, and the others are still read. What a failure leaves
// in the sheet differs: lists are replaced by what could be kept, while members read through a
// local variable are assigned only on success.
template <class Node>
SheetSectionsRead read_sections(const Node& sheet_object, ProjectSheet& sheet,
                                std::vector<CellEdit>& sparkline_formulas) {
    SheetSectionsRead read;
    // A value that is no object gives an empty result without a message, and the sheet is not
    // touched.
    if (!sheet_object.is_object()) return read;
    std::vector<std::string>& dropped = read.dropped;
    read_section(sheet_object, "cell_styles", "the cell styles", sheet.cell_styles, dropped);
    read_section(sheet_object, "row_styles", "the row styles", sheet.row_styles, dropped);
    read_section(sheet_object, "col_styles", "the column styles", sheet.col_styles, dropped);
    read_section(sheet_object, "cell_type_flags", "the cell type flags", sheet.cell_type_flags, dropped);
    read_section(sheet_object, "row_type_flags", "the row type flags", sheet.row_type_flags, dropped);
    read_section(sheet_object, "col_type_flags", "the column type flags", sheet.col_type_flags, dropped);
    // Stored pivots only when at least one record reads (the workbook's
    // own pivot parts are not read).
    std::vector<EmbeddedPivotRecord> pivots;
    // Both tests are needed: an empty list reads successfully, but must not replace the sheet's
    // pivots.
    if (read_section(sheet_object, "embedded_pivots", "the pivot tables", pivots, dropped) && !pivots.empty())
        sheet.embedded_pivots = std::move(pivots);
    read_section(sheet_object, "merges", "the merges", sheet.merges, dropped);
    // Tells the caller whether the stored rules were read. It is true for an empty list as well,
    // so "no rules" can be told from "no usable section".
    read.conditional_rules =
        read_section(sheet_object, "conditional_rules", "the conditional rules", sheet.conditional_rules, dropped);
    read_extras(sheet_object, sheet.excel, dropped);
    // Read into an optional, so a stored null means no filter. When the key is absent or the state
    // does not read, the sheet's filter is cleared instead of kept.
    std::optional<SheetFilterState> filter;
    sheet.filter_state =
        read_section(sheet_object, "filter_state", "the filter state", filter, dropped) ? filter : std::nullopt;
    // Goes through a local value, so an origin that does not read leaves the sheet's own in place.
    QueryOrigin origin;
    if (read_section(sheet_object, "query_origin", "the query origin", origin, dropped)) sheet.query_origin = origin;
    std::vector<CellEdit> edits;
    // Appended and never replaced: the caller's list may already hold edits, and the overflow
    // cells below join the same list. A list of which some records failed still adds the good
    // ones.
    if (read_section(sheet_object, "sparkline_formulas", "the sparkline formulas", edits, dropped))
        sparkline_formulas.insert(sparkline_formulas.end(), edits.begin(), edits.end());
    // The cells the worksheet could not hold come back the same way.
    edits.clear();
    if (read_section(sheet_object, "overflow_cells", "the cells past the worksheet's limits", edits, dropped))
        sparkline_formulas.insert(sparkline_formulas.end(), edits.begin(), edits.end());
    // The array blocks: a record that does not read leaves the list not
    // whole, so the anchor it named is sized as in a file without them.
    if (const Node* blocks = member_of(sheet_object, "array_blocks"); blocks && !blocks->is_null()) {
        const std::size_t before = dropped.size();
        read_section(sheet_object, "array_blocks", "the array blocks", sheet.array_blocks, dropped);
        // The count is compared instead of the returned value, because read_section also returns
        // true for a partial list: three records with one unreadable keep two blocks and give
        // false here.
        sheet.array_blocks_complete = dropped.size() == before;
    }
    DataViewRecord data_view;
    // Not a list, so it reads whole or not at all: one bad derived column that fails the record
    // also costs the sort settings.
    if (read_section(sheet_object, "data_view", "the Data View's sort and derived columns", data_view, dropped))
        sheet.data_view = std::move(data_view);
    // The local false is only a place to read into; a missing or faulty mark leaves the sheet's
    // value alone.
    bool first_row_names = false;
    if (read_section(sheet_object, "first_row_names", "the header row mark", first_row_names, dropped))
        sheet.first_row_names = first_row_names;
    return read;
}

template <class Node>
std::vector<TabMeta> read_tabs(const Node& tabs, std::vector<std::string>* dropped) {
    // Anything but an array gives no tabs and no message.
    if (!tabs.is_array()) return {};
    // read_record_list always needs a list to report into, so a caller that passes null gets this
    // one, which is thrown away on return.
    std::vector<std::string> ignored;
    return read_record_list<TabMeta>(tabs, "the project's tabs", dropped ? *dropped : ignored);
}

}  // namespace

// The two overloads only choose the tree type; the work is done by one template, so both forms of
// a sheet object read by the same rules.
SheetSectionsRead read_sheet_sections(const json::Value& sheet_object, ProjectSheet& sheet,
                                      std::vector<CellEdit>& sparkline_formulas) {
    return read_sections(sheet_object, sheet, sparkline_formulas);
}

SheetSectionsRead read_sheet_sections(const json::Buffered& sheet_object, ProjectSheet& sheet,
                                      std::vector<CellEdit>& sparkline_formulas) {
    return read_sections(sheet_object, sheet, sparkline_formulas);
}

// `dropped` may be null when the caller does not want the names of unreadable tabs.
std::vector<TabMeta> read_tab_list(const json::Value& tabs, std::vector<std::string>* dropped) {
    return read_tabs(tabs, dropped);
}
std::vector<TabMeta> read_tab_list(const json::Buffered& tabs, std::vector<std::string>* dropped) {
    return read_tabs(tabs, dropped);
}

}  // namespace projectdef

namespace formula {

// These overloads stand in namespace formula, where argument-dependent lookup searches for the
// types of that namespace. They can still name the tables from the unnamed namespace of
// projectdef, because both are in one translation unit.
const json::RecordDesc& json_record(const ConditionalRule*) { return projectdef::kRuleRecord; }

// Gives the defaulted fields of a rule their starting values: a stored rule that does not mention
// "enabled" is active, and one that does not mention "stop_if_true" stops.
ConditionalRule json_initial(const ConditionalRule*) {
    ConditionalRule r;
    r.stop_if_true = true;
    r.enabled = true;
    return r;
}

// Conditions, scale stops and effects carry payloads and so return enum descriptions; the icon set
// kind below needs only its names.
const json::EnumDesc& json_enum(const Condition*) { return projectdef::kConditionEnum; }
const json::EnumDesc& json_enum(const ScaleStop*) { return projectdef::kScaleStopEnum; }
const json::EnumDesc& json_enum(const RuleEffect*) { return projectdef::kEffectEnum; }
std::span<const std::string_view> json_variants(const IconSetKind*) { return projectdef::kIconSetNames; }

}  // namespace formula

namespace sheetcore {

// Shares the component reader with RgbaColor, so both colour types take the same array of four
// numbers and keep their old value on failure.
json::ParseResult<void> json_read(json::Source& in, Rgba& out) { return projectdef::read_four_components(in, out); }

}  // namespace sheetcore
