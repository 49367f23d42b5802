// Reading and writing plot theme documents and the custom theme lists.
#include "configs/custom_themes.h"

#include <array>

#include "platform/json/reader.h"

namespace configs {
namespace {

using json::FieldDesc;
using json::Presence;

constexpr std::string_view kUntagged = "data did not match any variant of untagged enum RefOrInline";

template <class T>
json::Value list_json(const std::vector<T>& items) {
    json::Array out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(item.serialize());
    return out;
}

// Parts are read as a whole value first and then by their value readers,
// whose message is passed on where reading of the container stops. A part
// by id or inline is tried both ways; when neither fits only the untagged
// message is given.
template <class T, auto FromValue>
json::ParseResult<void> read_as_value(json::Source& in, T& out) {
    auto v = in.read_value();
    if (!v) return v.error();
    platform::Result<T> r = FromValue(*v);
    if (!r) return json::unplaced_error(r.message());
    out = std::move(*r);
    return {};
}

template <PartKind Kind>
platform::Result<RefOrInline> ref_or_inline(const json::Value& v) {
    return RefOrInline::deserialize(Kind, v);
}

template <PartKind Kind>
platform::Result<PlotPart> part(const json::Value& v) {
    return PlotPart::deserialize(Kind, v);
}

template <PartKind Kind>
json::ParseResult<void> read_ref_or_inline(json::Source& in, RefOrInline& out) {
    return read_as_value<RefOrInline, &ref_or_inline<Kind>>(in, out);
}

template <PartKind Kind>
json::ParseResult<void> read_parts(json::Source& in, std::vector<PlotPart>& out) {
    return json::read_elements(in, out, &read_as_value<PlotPart, &part<Kind>>);
}

constexpr FieldDesc kOverridesFields[] = {
    json::field<&ThemeOverrides::frame>("frame"),
    json::field<&ThemeOverrides::palette>("palette"),
    json::field<&ThemeOverrides::typography>("typography"),
};
constexpr json::RecordDesc kOverridesRecord{"ThemeOverrides", kOverridesFields};

constexpr FieldDesc kPlotThemeFields[] = {
    json::field<&PlotThemeDefinition::name>("name", Presence::Required),
    json::field<&PlotThemeDefinition::appearance>("appearance"),
    json::field<&PlotThemeDefinition::author>("author"),
    json::field<&PlotThemeDefinition::frame, &read_ref_or_inline<PartKind::Frame>>("frame", Presence::Required),
    json::field<&PlotThemeDefinition::palette, &read_ref_or_inline<PartKind::Palette>>("palette", Presence::Required),
    json::field<&PlotThemeDefinition::typography, &read_ref_or_inline<PartKind::Typography>>("typography",
                                                                                              Presence::Required),
    json::field<&PlotThemeDefinition::overrides>("overrides"),
};
constexpr json::RecordDesc kPlotThemeRecord{"PlotThemeDefinition", kPlotThemeFields};

constexpr FieldDesc kCustomThemesFields[] = {
    json::field<&CustomThemesConfig::app>("app"),
    json::field<&CustomThemesConfig::plot>("plot"),
    json::field<&CustomThemesConfig::plot_frames, &read_parts<PartKind::Frame>>("plot_frames"),
    json::field<&CustomThemesConfig::plot_palettes, &read_parts<PartKind::Palette>>("plot_palettes"),
    json::field<&CustomThemesConfig::plot_typography, &read_parts<PartKind::Typography>>("plot_typography"),
};
constexpr json::RecordDesc kCustomThemesRecord{"CustomThemesConfig", kCustomThemesFields};

}  // namespace

const json::RecordDesc& json_record(const ThemeOverrides*) { return kOverridesRecord; }
const json::RecordDesc& json_record(const PlotThemeDefinition*) { return kPlotThemeRecord; }
const json::RecordDesc& json_record(const CustomThemesConfig*) { return kCustomThemesRecord; }

platform::Result<RefOrInline> RefOrInline::deserialize(PartKind kind, const json::Value& v) {
    if (v.is_string()) return RefOrInline{v.as_string()};
    auto part = PlotPart::deserialize(kind, v);
    if (!part) return platform::Err(std::string(kUntagged));
    return RefOrInline{std::move(*part)};
}

json::Value RefOrInline::serialize() const { return is_ref() ? json::Value(id()) : inline_part().serialize(); }

platform::Result<ThemeOverrides> ThemeOverrides::deserialize(const json::Value& v) {
    return json::from_value<ThemeOverrides>(v);
}

json::Value ThemeOverrides::serialize() const {
    return json::Object{{"frame", frame}, {"palette", palette}, {"typography", typography}};
}

platform::Result<PlotThemeDefinition> PlotThemeDefinition::deserialize(const json::Value& v) {
    return json::from_value<PlotThemeDefinition>(v);
}

platform::Result<PlotThemeDefinition> PlotThemeDefinition::from_text(std::string_view text) {
    auto def = json::from_text<PlotThemeDefinition>(text);
    if (!def) return platform::Err(def.error().message);
    return std::move(*def);
}

json::Value PlotThemeDefinition::serialize() const {
    return json::Object{
        {"name", name},
        {"appearance", appearance_name(appearance)},
        {"author", author ? json::Value(*author) : json::Value()},
        {"frame", frame.serialize()},
        {"palette", palette.serialize()},
        {"typography", typography.serialize()},
        {"overrides", overrides.serialize()},
    };
}

platform::Result<CustomThemesConfig> CustomThemesConfig::deserialize(const json::Value& v) {
    return json::from_value<CustomThemesConfig>(v);
}

json::Value CustomThemesConfig::serialize() const {
    return json::Object{
        {"app", list_json(app)},
        {"plot", list_json(plot)},
        {"plot_frames", list_json(plot_frames)},
        {"plot_palettes", list_json(plot_palettes)},
        {"plot_typography", list_json(plot_typography)},
    };
}

const PlotPart* CustomThemesConfig::find_part(PartKind kind, std::string_view id) const {
    const std::vector<PlotPart>& list = kind == PartKind::Frame     ? plot_frames
                                        : kind == PartKind::Palette ? plot_palettes
                                                                    : plot_typography;
    for (const PlotPart& p : list)
        if (p.name == id) return &p;
    return nullptr;
}

}  // namespace configs
