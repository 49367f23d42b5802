/*
 * Turns JSON text into sheet-metadata records by pairing typed entry points with constant field
 * tables that map each key to a member, a reader and a presence rule. The decode functions that
 * take a source read one value at its current place and leave the rest of the text alone. The two
 * that take text build their own RecordText, read one record and then call finish. Nested records
 * are reached through function pointers in the tables, so the whole-sheet table leads down to
 * filters, pivots and lists. All reads on one text share the source's position and nesting budget,
 * and the first error travels up unchanged as the return value.
 */
#include "projectdef/records/read.h"

#include <algorithm>
#include <span>
#include <string>

#include <charconv>

#include <fmt/format.h>

#include "projectdef/metadata/record_read.h"
#include "projectdef/records/sheet_meta.h"

namespace projectdef::records {

namespace {

// Bridges the two reader shapes: json::read_into fills an object passed by reference, while the
// public decode functions return a value or an error. On failure the half-filled object is dropped
// here, so a caller never sees a partial result.
template <class T>
json::ParseResult<T> read_as(json::Source& in) {
    // The starting value comes from json::initial_value rather than a plain declaration, so a type
    // without a usable default state of its own can still be handed to the reader.
    T out = json::initial_value<T>();
    if (auto r = json::read_into(in, out); !r) return r.error();
    return out;
}

// The result is a position in the given list, so reordering the names changes what the callers get
// back. With the names {"A", "B", "C"}, the text "B" gives 1. Matching is exact, case included,
// and an unlisted name is an error, not an index past the end.
json::ParseResult<std::size_t> variant_name(json::Source& in, std::span<const std::string_view> names) {
    auto name = in.read_string("variant identifier");
    if (!name) return name.error();
    auto at = std::find(names.begin(), names.end(), *name);
    if (at == names.end()) return in.error_here(json::unknown_variant(*name, names));
    return static_cast<std::size_t>(at - names.begin());
}

// Collects the names in the order of the descriptor, which makes an index from variant_name also
// an index into desc.variants. The views are not copies: the characters they point at must live as
// long as the returned vector, which the callers below keep in statics.
std::vector<std::string_view> variant_names(const json::EnumDesc& desc) {
    std::vector<std::string_view> names;
    for (const json::VariantDesc& v : desc.variants) names.push_back(v.name);
    return names;
}

}  // namespace

// The value is read whole and dropped: reading it opens its arrays and
// objects against the budget, which skipping would not.
json::ParseResult<void> BudgetedSource::skip_member() {
    // The source has to step from the key to its value before anything is read. An error in that
    // step is returned as it is, before the value is touched.
    if (auto r = inner_.enter_member(); !r) return r;
    auto value = inner_.read_buffered();
    if (!value) return value.error();
    return {};
}

// These wrappers fix the type argument of read_as, which keeps the template private to this file.
// What is accepted is decided by the json::read_into overload for each type.
json::ParseResult<CellStyleRecord> deserialize_cell_style(json::Source& in) { return read_as<CellStyleRecord>(in); }
json::ParseResult<AxisStyleRecord> deserialize_axis_style(json::Source& in) { return read_as<AxisStyleRecord>(in); }
json::ParseResult<CellTypeFlagRecord> deserialize_cell_type_flag(json::Source& in) {
    return read_as<CellTypeFlagRecord>(in);
}
json::ParseResult<AxisTypeFlagRecord> deserialize_axis_type_flag(json::Source& in) {
    return read_as<AxisTypeFlagRecord>(in);
}

json::ParseResult<std::vector<CellStyleRecord>> decode_cell_styles(json::Source& in) {
    return read_as<std::vector<CellStyleRecord>>(in);
}
json::ParseResult<std::vector<AxisStyleRecord>> decode_axis_styles(json::Source& in) {
    return read_as<std::vector<AxisStyleRecord>>(in);
}
json::ParseResult<std::vector<CellTypeFlagRecord>> decode_cell_type_flags(json::Source& in) {
    return read_as<std::vector<CellTypeFlagRecord>>(in);
}
json::ParseResult<std::vector<AxisTypeFlagRecord>> decode_axis_type_flags(json::Source& in) {
    return read_as<std::vector<AxisTypeFlagRecord>>(in);
}
json::ParseResult<std::vector<ConditionalRule>> decode_conditional_rules(json::Source& in) {
    return read_as<std::vector<ConditionalRule>>(in);
}

json::ParseResult<Condition> decode_condition(json::Source& in) { return read_as<Condition>(in); }
json::ParseResult<RuleEffect> decode_rule_effect(json::Source& in) { return read_as<RuleEffect>(in); }
json::ParseResult<ScaleStop> decode_scale_bound(json::Source& in) { return read_as<ScaleStop>(in); }
json::ParseResult<std::vector<std::pair<ScaleStop, RuleColor>>> decode_color_stops(json::Source& in) {
    return read_as<std::vector<std::pair<ScaleStop, RuleColor>>>(in);
}

json::ParseResult<bool> decode_bool(json::Source& in) { return in.read_bool(); }
json::ParseResult<RgbaColor> decode_color(json::Source& in) { return read_as<RgbaColor>(in); }
json::ParseResult<std::optional<RgbaColor>> decode_optional_color(json::Source& in) {
    return read_as<std::optional<RgbaColor>>(in);
}
// A range is read through read_cell_range directly, not through read_as, so it takes the
// four-index form that function defines.
json::ParseResult<CellRange> decode_range_tuple(json::Source& in) {
    CellRange r;
    if (auto ok = read_cell_range(in, r); !ok) return ok.error();
    return r;
}
json::ParseResult<std::uint8_t> decode_u8(json::Source& in) { return read_as<std::uint8_t>(in); }
json::ParseResult<double> decode_f64(json::Source& in) { return read_as<double>(in); }
json::ParseResult<void> decode_unit(json::Source& in) { return in.read_unit(); }

json::ParseResult<std::size_t> decode_condition_variant_name(json::Source& in) {
    // Built on the first call and kept for the life of the program; the language makes that
    // initialization happen once even with several threads. The null pointer carries no object and
    // only selects the json_enum overload by its type.
    static const std::vector<std::string_view> names = variant_names(json_enum(static_cast<const Condition*>(nullptr)));
    return variant_name(in, names);
}
json::ParseResult<std::size_t> decode_rule_effect_variant_name(json::Source& in) {
    static const std::vector<std::string_view> names = variant_names(json_enum(static_cast<const RuleEffect*>(nullptr)));
    return variant_name(in, names);
}
json::ParseResult<std::size_t> decode_icon_set_variant_name(json::Source& in) {
    // No static vector is needed here, since json_variants already yields something that converts
    // to a span of names.
    return variant_name(in, json_variants(static_cast<const IconSetKind*>(nullptr)));
}

// ---------------------------------------------------------------------------
// Merges, filter state, pivots, workbook extras, plots and the whole text

namespace {

using json::FieldDesc;
using json::Presence;
using json::RecordDesc;

// Short names keep the tables below in one line per field. A Defaulted key that is absent leaves
// the member as it was before the read, which read_pivot_config relies on to preset its layout.
constexpr Presence ReadR = Presence::Required;
constexpr Presence ReadO = Presence::Optional;
constexpr Presence ReadD = Presence::Defaulted;

// Binds a member to json::read_index instead of the reader its type would get by default. Rows,
// columns and counts declared this way all follow the same index rule and the same error wording.
template <auto Member>
constexpr FieldDesc read_index_field(std::string_view key, Presence p) {
    return json::field<Member, &json::read_index>(key, p);
}

// Gives the optional index a plain two-argument reader, the shape a table entry can take as a
// template argument.
json::ParseResult<void> read_optional_index(json::Source& in, std::optional<std::uint64_t>& out) {
    return json::read_optional(in, out, &json::read_index);
}

// A filter column's key. The text between the quotes must be one JSON
// integer and nothing else, read as an index.
json::ParseResult<std::uint64_t> filter_column_key(json::Source& in, std::string_view key) {
    // The shape of the key is checked by hand before any conversion, because std::from_chars stops
    // quietly at the first character it cannot use. For example, "12" gives 12, "-3" is refused as
    // a negative integer, "1.5" as a float and "12x" for its tail.
    const char* const begin = key.data();
    const char* const end = begin + key.size();
    // The empty test comes first because the rest looks at key[0]. A leading space or plus sign is
    // refused here too.
    if (key.empty() || !(key[0] == '-' || (key[0] >= '0' && key[0] <= '9')))
        return in.error_here("invalid value: expected key to be a number in quotes");
    // Step over the sign, then insist on a digit. A lone "-" leaves p at the end, so the end test
    // must precede the dereference.
    const char* p = begin + (key[0] == '-' ? 1 : 0);
    if (p == end || *p < '0' || *p > '9') return in.error_here("invalid number");
    const char* digits_end = (*p == '0') ? p + 1 : p;
    while (digits_end < end && *digits_end >= '0' && *digits_end <= '9') ++digits_end;
    const char* number_end = digits_end;
    // The flag records how the number is written, not its value: "1e2" counts as a float and is
    // refused, although it equals 100.
    bool fraction = false;
    if (number_end < end && *number_end == '.') {
        fraction = true;
        ++number_end;
        while (number_end < end && *number_end >= '0' && *number_end <= '9') ++number_end;
    }
    if (number_end < end && (*number_end == 'e' || *number_end == 'E')) {
        fraction = true;
        ++number_end;
        if (number_end < end && (*number_end == '+' || *number_end == '-')) ++number_end;
        while (number_end < end && *number_end >= '0' && *number_end <= '9') ++number_end;
    }
    // A tail is reported before the kind of number is judged, so "1.5x" fails for the x and not
    // for being a float.
    if (number_end != end) return in.error_here("expected `\"`");
    if (!fraction) {
        // A negative number is never a valid column; it is parsed only so that the error can show
        // it. One below the signed 64-bit range, such as "-9223372036854775809", fails the
        // conversion and drops to the float error below.
        if (key[0] == '-') {
            std::int64_t n = 0;
            auto [stop, ec] = std::from_chars(begin, end, n);
            if (ec == std::errc() && stop == end)
                return in.error_here(json::invalid_value(fmt::format("integer `{}`", n), json::kIndexKind));
        } else {
            // This is the one successful way out. The largest key is 18446744073709551615; one
            // more makes from_chars report a range error, and control falls through to the float
            // case.
            std::uint64_t n = 0;
            auto [stop, ec] = std::from_chars(begin, end, n);
            if (ec == std::errc() && stop == end) return n;
        }
    }
    // A fraction, an exponent or an integer past 64 bits is a float to the
    // number syntax.
    double d = 0;
    // The conversion result is not examined because every path from here is an error, and d serves
    // only its message.
    std::from_chars(begin, end, d);
    return in.error_here(json::invalid_type(json::Value(d), json::kIndexKind));
}

// Columns gather in a local map that replaces the caller's map only after the object has closed
// without error, so a failed read leaves out unchanged and a successful one discards whatever it
// held.
json::ParseResult<void> read_filter_columns(json::Source& in, std::map<std::uint64_t, std::vector<std::string>>& out) {
    if (auto r = in.begin_map("a map"); !r) return r;
    std::map<std::uint64_t, std::vector<std::string>> columns;
    // The loop sits in a lambda called on the spot, so that each early return inside it lands in
    // visited. The outcome, good or bad, can then be passed to in.end below instead of leaving the
    // function with the object still open.
    auto visited = [&]() -> json::ParseResult<void> {
        while (true) {
            auto key = in.next_key();
            if (!key) return key.error();
            // An empty optional is the normal end of the object, as opposed to a failed read,
            // which the line above returns.
            if (!*key) return {};
            // The key is a view supplied by the source, so it is converted before the source moves
            // on to the value. It also means a bad key is reported without its list being read.
            auto column = filter_column_key(in, **key);
            if (!column) return column.error();
            if (auto r = in.enter_member(); !r) return r;
            std::vector<std::string> texts;
            if (auto r = json::read_into(in, texts); !r) return r;
            // Duplicates are judged by the parsed number, and insert_or_assign lets the later one
            // win: a 3 with ["a"] followed by a 3 with ["b"] leaves ["b"]. A plain insert would
            // keep the first.
            columns.insert_or_assign(*column, std::move(texts));
        }
    }();
    // Called on success and on failure alike, since it closes what begin_map opened and receives
    // the loop's outcome.
    if (auto r = in.end(json::Source::Form::Object, std::move(visited)); !r) return r;
    out = std::move(columns);
    return {};
}

// The order of the entries matters as well as their keys, because the array form is matched by
// position. Here that is header row, last data row, column list, then the columns map.
constexpr FieldDesc kReadFilterFields[] = {
    read_index_field<&SheetFilterState::header_row>("header_row", ReadR),
    read_index_field<&SheetFilterState::data_end_row>("data_end_row", ReadR),
    json::field<&SheetFilterState::filter_cols, &read_index_list>("filter_cols", ReadR),
    json::field<&SheetFilterState::columns, &read_filter_columns>("columns", ReadR),
};
constexpr RecordDesc kReadFilterRecord{"SheetFilterState", kReadFilterFields};

json::ParseResult<void> read_filter_state(json::Source& in, SheetFilterState& out) {
    return json::read_by_table(in, out, kReadFilterRecord, &json::read_record);
}

// Lets the sheet table treat null and a filter record as two valid values of one member;
// decode_filter_state shares it, so both routes accept the same text.
json::ParseResult<void> read_optional_filter_state(json::Source& in, std::optional<SheetFilterState>& out) {
    return json::read_optional(in, out, &read_filter_state);
}

// Pivots.

constexpr FieldDesc kReadValueFieldFields[] = {
    json::field<&ValueField::source_col>("source_col", ReadR),
    json::field<&ValueField::aggregation>("aggregation", ReadR),
    json::field<&ValueField::display_name>("display_name", ReadR),
};
constexpr RecordDesc kReadValueFieldRecord{"ValueField", kReadValueFieldFields};

json::ParseResult<void> read_value_field(json::Source& in, ValueField& out) {
    return json::read_by_table(in, out, kReadValueFieldRecord, &json::read_record);
}
// List readers like this one apply a record reader to each element. They stand ahead of the table
// that names them, since a template argument must already be declared.
json::ParseResult<void> read_value_fields(json::Source& in, std::vector<ValueField>& out) {
    return json::read_elements(in, out, &read_value_field);
}

constexpr FieldDesc kReadPivotFilterFields[] = {
    json::field<&PivotFilter::field>("field", ReadR),
    json::field<&PivotFilter::include>("include", ReadR),
    json::field<&PivotFilter::active>("active", ReadD),
};
constexpr RecordDesc kReadPivotFilterRecord{"PivotFilter", kReadPivotFilterFields};

json::ParseResult<void> read_pivot_filter(json::Source& in, PivotFilter& out) {
    return json::read_by_table(in, out, kReadPivotFilterRecord, &json::read_record);
}
json::ParseResult<void> read_pivot_filters(json::Source& in, std::vector<PivotFilter>& out) {
    return json::read_elements(in, out, &read_pivot_filter);
}

// Nine fields are required, the two source ends are optional and the layout has a default. The
// starts use the plain index reader while the ends go through read_optional_index, so only an end
// can be null.
constexpr FieldDesc kReadPivotConfigFields[] = {
    json::field<&PivotConfig::source_sheet>("source_sheet", ReadR),
    json::field<&PivotConfig::row_fields>("row_fields", ReadR),
    json::field<&PivotConfig::col_fields>("col_fields", ReadR),
    json::field<&PivotConfig::value_fields, &read_value_fields>("value_fields", ReadR),
    json::field<&PivotConfig::filters, &read_pivot_filters>("filters", ReadR),
    json::field<&PivotConfig::show_row_totals>("show_row_totals", ReadR),
    json::field<&PivotConfig::show_col_totals>("show_col_totals", ReadR),
    read_index_field<&PivotConfig::source_row_start>("source_row_start", ReadR),
    read_index_field<&PivotConfig::source_col_start>("source_col_start", ReadR),
    json::field<&PivotConfig::source_row_end, &read_optional_index>("source_row_end", ReadO),
    json::field<&PivotConfig::source_col_end, &read_optional_index>("source_col_end", ReadO),
    json::field<&PivotConfig::layout>("layout", ReadD),
};
constexpr RecordDesc kReadPivotConfigRecord{"PivotConfig", kReadPivotConfigFields};

// A configuration without "layout" is tabular, not the first layout.
json::ParseResult<void> read_pivot_config(json::Source& in, PivotConfig& out) {
    // The layout is preset before the read, so a "layout" key overwrites it and an absent one
    // leaves it tabular; setting it afterwards would erase what was read. Filling a local object
    // also keeps out unchanged when the read fails.
    PivotConfig config;
    config.layout = PivotLayout::Tabular;
    if (auto r = json::read_record(in, kReadPivotConfigRecord, &config); !r) return r;
    out = std::move(config);
    return {};
}

// The configuration goes through read_pivot_config, not straight to its table, so that a nested
// pivot without a layout gets the tabular preset as well.
constexpr FieldDesc kReadEmbeddedPivotFields[] = {
    json::field<&EmbeddedPivotRecord::id>("id", ReadR),
    read_index_field<&EmbeddedPivotRecord::anchor_row>("anchor_row", ReadR),
    read_index_field<&EmbeddedPivotRecord::anchor_col>("anchor_col", ReadR),
    json::field<&EmbeddedPivotRecord::source_sheet>("source_sheet", ReadR),
    json::field<&EmbeddedPivotRecord::config, &read_pivot_config>("config", ReadR),
    json::field<&EmbeddedPivotRecord::panel_open>("panel_open", ReadD),
};
constexpr RecordDesc kReadEmbeddedPivotRecord{"EmbeddedPivotRecord", kReadEmbeddedPivotFields};

json::ParseResult<void> read_embedded_pivot(json::Source& in, EmbeddedPivotRecord& out) {
    return json::read_by_table(in, out, kReadEmbeddedPivotRecord, &json::read_record);
}
json::ParseResult<void> read_embedded_pivots(json::Source& in, std::vector<EmbeddedPivotRecord>& out) {
    return json::read_elements(in, out, &read_embedded_pivot);
}

// Plots: the theme may be left out of the array form too.
constexpr FieldDesc kReadPlotFields[] = {
    json::field<&PlotRecord::id>("id", ReadR),
    json::field<&PlotRecord::source>("source", ReadR),
    read_index_field<&PlotRecord::anchor_row>("anchor_row", ReadR),
    read_index_field<&PlotRecord::anchor_col>("anchor_col", ReadR),
    json::field<&PlotRecord::offset_x>("offset_x", ReadR),
    json::field<&PlotRecord::offset_y>("offset_y", ReadR),
    json::field<&PlotRecord::width_px>("width_px", ReadR),
    json::field<&PlotRecord::height_px>("height_px", ReadR),
    json::field<&PlotRecord::z_order>("z_order", ReadR),
    json::field<&PlotRecord::theme_id>("theme_id", ReadD),
};
constexpr RecordDesc kReadPlotRecord{"PlotRecord", kReadPlotFields};

// The whole text.
using Meta = SheetMetaSpec;
// Every key has a default, so an empty object is a complete text. The order matches the one
// write_meta uses, and the array form depends on it. A new entry belongs in this table, in
// write_meta and in both copying functions of the sheet metadata.
constexpr FieldDesc kMetaFields[] = {
    json::field<&Meta::cell_styles>("cell_styles", ReadD),
    json::field<&Meta::row_styles>("row_styles", ReadD),
    json::field<&Meta::col_styles>("col_styles", ReadD),
    json::field<&Meta::cell_type_flags>("cell_type_flags", ReadD),
    json::field<&Meta::row_type_flags>("row_type_flags", ReadD),
    json::field<&Meta::col_type_flags>("col_type_flags", ReadD),
    json::field<&Meta::merges>("merges", ReadD),
    json::field<&Meta::conditional_rules>("conditional_rules", ReadD),
    json::field<&Meta::col_widths>("col_widths", ReadD),
    read_index_field<&Meta::frozen_rows>("frozen_rows", ReadD),
    read_index_field<&Meta::frozen_cols>("frozen_cols", ReadD),
    json::field<&Meta::hidden_rows, &read_index_list>("hidden_rows", ReadD),
    json::field<&Meta::filter_state, &read_optional_filter_state>("filter_state", ReadD),
    json::field<&Meta::embedded_pivots, &read_embedded_pivots>("embedded_pivots", ReadD),
    json::field<&Meta::excel>("excel", ReadD),
};
constexpr RecordDesc kMetaRecord{"SheetMetaSpec", kMetaFields};

}  // namespace

json::ParseResult<std::vector<MergeRecord>> decode_merges(json::Source& in) { return read_as<std::vector<MergeRecord>>(in); }

// An empty optional inside a successful result means no filter, while a failed read is the error
// side of the result. Callers must test the outer result before the inner one.
json::ParseResult<std::optional<SheetFilterState>> decode_filter_state(json::Source& in) {
    std::optional<SheetFilterState> out;
    if (auto r = read_optional_filter_state(in, out); !r) return r.error();
    return out;
}

json::ParseResult<std::map<std::uint64_t, std::vector<std::string>>> decode_filter_columns(json::Source& in) {
    std::map<std::uint64_t, std::vector<std::string>> out;
    if (auto r = read_filter_columns(in, out); !r) return r.error();
    return out;
}

json::ParseResult<std::vector<EmbeddedPivotRecord>> decode_embedded_pivots(json::Source& in) {
    std::vector<EmbeddedPivotRecord> out;
    if (auto r = read_embedded_pivots(in, out); !r) return r.error();
    return out;
}

// Uses the same reader as the embedded pivots, so a configuration read alone gets the same layout
// preset.
json::ParseResult<PivotConfig> decode_pivot_config(json::Source& in) {
    PivotConfig out;
    if (auto r = read_pivot_config(in, out); !r) return r.error();
    return out;
}

json::ParseResult<std::vector<ValueField>> decode_value_fields(json::Source& in) {
    std::vector<ValueField> out;
    if (auto r = read_value_fields(in, out); !r) return r.error();
    return out;
}

json::ParseResult<std::vector<PivotFilter>> decode_pivot_filters(json::Source& in) {
    std::vector<PivotFilter> out;
    if (auto r = read_pivot_filters(in, out); !r) return r.error();
    return out;
}

json::ParseResult<ExcelSheetExtras> decode_excel_extras(json::Source& in) { return read_as<ExcelSheetExtras>(in); }
json::ParseResult<std::vector<RowHeightRecord>> decode_row_heights(json::Source& in) {
    return read_as<std::vector<RowHeightRecord>>(in);
}
json::ParseResult<std::vector<HyperlinkRecord>> decode_hyperlinks(json::Source& in) {
    return read_as<std::vector<HyperlinkRecord>>(in);
}
// The element reader read_validation is passed by name, so its rules apply to each entry of the
// list.
json::ParseResult<std::vector<DataValidationRecord>> decode_validations(json::Source& in) {
    std::vector<DataValidationRecord> out;
    if (auto r = json::read_elements(in, out, &read_validation); !r) return r.error();
    return out;
}

json::ParseResult<PlotRecord> decode_plot_record(std::string_view text) {
    // The text gets its own reader and a fresh nesting budget, both gone when the function
    // returns. The view must stay valid for the duration of the call.
    RecordText t(text);
    PlotRecord plot;
    if (auto r = json::read_record(t.source(), kReadPlotRecord, &plot); !r) return r.error();
    // The record reader stops right after the closing bracket, so without this call a valid record
    // followed by more text would be accepted.
    if (auto r = t.finish(); !r) return r.error();
    return plot;
}

// A failure in the record or after it discards everything read so far: there is no partial
// metadata. The result is detached from any sheet until apply_sheet_meta copies it onto one.
json::ParseResult<SheetMetaSpec> decode_sheet_meta(std::string_view text) {
    RecordText t(text);
    SheetMetaSpec meta;
    if (auto r = json::read_record(t.source(), kMetaRecord, &meta); !r) return r.error();
    if (auto r = t.finish(); !r) return r.error();
    return meta;
}

}  // namespace projectdef::records
