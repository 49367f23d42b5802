#include "projectdef/records/read.h"

#include <algorithm>
#include <span>
#include <string>

#include "projectdef/metadata/record_read.h"

namespace projectdef::records {

namespace {

template <class T>
json::ParseResult<T> read_as(json::Source& in) {
    T out = json::initial_value<T>();
    if (auto r = json::read_into(in, out); !r) return r.error();
    return out;
}

json::ParseResult<std::size_t> variant_name(json::Source& in, std::span<const std::string_view> names) {
    auto name = in.read_string("variant identifier");
    if (!name) return name.error();
    auto at = std::find(names.begin(), names.end(), *name);
    if (at == names.end()) return in.error_here(json::unknown_variant(*name, names));
    return static_cast<std::size_t>(at - names.begin());
}

std::vector<std::string_view> variant_names(const json::EnumDesc& desc) {
    std::vector<std::string_view> names;
    for (const json::VariantDesc& v : desc.variants) names.push_back(v.name);
    return names;
}

}  // namespace

// The value is read whole and dropped: reading it opens its arrays and
// objects against the budget, which skipping would not.
json::ParseResult<void> BudgetedSource::skip_member() {
    if (auto r = inner_.enter_member(); !r) return r;
    auto value = inner_.read_buffered();
    if (!value) return value.error();
    return {};
}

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
json::ParseResult<std::vector<std::pair<ScaleStop, RgbaColor>>> decode_color_stops(json::Source& in) {
    return read_as<std::vector<std::pair<ScaleStop, RgbaColor>>>(in);
}

json::ParseResult<bool> decode_bool(json::Source& in) { return in.read_bool(); }
json::ParseResult<RgbaColor> decode_color(json::Source& in) { return read_as<RgbaColor>(in); }
json::ParseResult<std::optional<RgbaColor>> decode_optional_color(json::Source& in) {
    return read_as<std::optional<RgbaColor>>(in);
}
json::ParseResult<CellRange> decode_range_tuple(json::Source& in) {
    CellRange r;
    if (auto ok = read_cell_range(in, r); !ok) return ok.error();
    return r;
}
json::ParseResult<std::uint8_t> decode_u8(json::Source& in) { return read_as<std::uint8_t>(in); }
json::ParseResult<double> decode_f64(json::Source& in) { return read_as<double>(in); }
json::ParseResult<void> decode_unit(json::Source& in) { return in.read_unit(); }

json::ParseResult<std::size_t> decode_condition_variant_name(json::Source& in) {
    static const std::vector<std::string_view> names = variant_names(json_enum(static_cast<const Condition*>(nullptr)));
    return variant_name(in, names);
}
json::ParseResult<std::size_t> decode_rule_effect_variant_name(json::Source& in) {
    static const std::vector<std::string_view> names = variant_names(json_enum(static_cast<const RuleEffect*>(nullptr)));
    return variant_name(in, names);
}
json::ParseResult<std::size_t> decode_icon_set_variant_name(json::Source& in) {
    return variant_name(in, json_variants(static_cast<const IconSetKind*>(nullptr)));
}

}  // namespace projectdef::records
