// Reading and writing plot theme documents and the custom theme lists.
#include "configs/custom_themes.h"

namespace configs {
namespace {

using json::FieldDesc;
using json::Presence;

// Maps plot theme documents and the custom theme lists between JSON and their structs. Reading is
// table driven: each entry of a record ties a key to a member, and the json_record overloads hand
// the records to the generic json::from_text and json::from_value. Writing is spelled out by hand
// in the serialize methods. A new key therefore has to be added in two places, the field table and
// serialize, under the same name.
constexpr std::string_view kUntagged = "data did not match any variant of untagged enum RefOrInline";

template <class T>
json::Value list_json(const std::vector<T>& items) {
    // An empty list gives an empty array, so its key is still written.
    json::Array out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(item.serialize());
    return out;
}

// A part by id or inline. The whole value is buffered first (its syntax
// errors are the reader's own, at their place); the untagged message has no
// place of its own and stands where the document around it stopped.
template <class Part>
json::ParseResult<void> read_ref_or_inline(json::Source& in, RefOrInline<Part>& out) {
    auto buffered = in.read_buffered();
    if (!buffered) return buffered.error();
    auto part = RefOrInline<Part>::deserialize(*buffered);
    if (!part) return json::unplaced_error(part.message());
    // Assigned only once the part has been read, so a failure leaves `out` as it was.
    out = std::move(*part);
    return {};
}

constexpr FieldDesc kOverridesFields[] = {
    json::field<&ThemeOverrides::frame>("frame"),
    json::field<&ThemeOverrides::palette>("palette"),
    json::field<&ThemeOverrides::typography>("typography"),
};
constexpr json::RecordDesc kOverridesRecord{"ThemeOverrides", kOverridesFields};

// The three parts name their reader explicitly because each may be a string or an object, a choice
// that a plain record of fields does not express.
constexpr FieldDesc kPlotThemeFields[] = {
    json::field<&PlotThemeDefinition::name>("name", Presence::Required),
    json::field<&PlotThemeDefinition::appearance>("appearance"),
    json::field<&PlotThemeDefinition::author>("author"),
    json::field<&PlotThemeDefinition::frame, &read_ref_or_inline<FrameDefinition>>("frame", Presence::Required),
    json::field<&PlotThemeDefinition::palette, &read_ref_or_inline<PaletteDefinition>>("palette", Presence::Required),
    json::field<&PlotThemeDefinition::typography, &read_ref_or_inline<TypographyDefinition>>("typography",
                                                                                             Presence::Required),
    json::field<&PlotThemeDefinition::overrides>("overrides"),
};
constexpr json::RecordDesc kPlotThemeRecord{"PlotThemeDefinition", kPlotThemeFields};

constexpr FieldDesc kCustomThemesFields[] = {
    json::field<&CustomThemesConfig::app>("app"),
    json::field<&CustomThemesConfig::plot>("plot"),
    json::field<&CustomThemesConfig::plot_frames>("plot_frames"),
    json::field<&CustomThemesConfig::plot_palettes>("plot_palettes"),
    json::field<&CustomThemesConfig::plot_typography>("plot_typography"),
};
constexpr json::RecordDesc kCustomThemesRecord{"CustomThemesConfig", kCustomThemesFields};

}  // namespace

// In these overloads the pointer only selects the record by its type and is never read.
const json::RecordDesc& json_record(const ThemeOverrides*) { return kOverridesRecord; }
const json::RecordDesc& json_record(const PlotThemeDefinition*) { return kPlotThemeRecord; }
const json::RecordDesc& json_record(const CustomThemesConfig*) { return kCustomThemesRecord; }

template <class Part>
platform::Result<RefOrInline<Part>> RefOrInline<Part>::deserialize(const json::Buffered& v) {
    // A string settles the choice at once: "frame_vantor" becomes an id without the part's reader
    // being tried, while an object, or a number such as 5, goes on to deserialize_inline.
    if (v.is_string()) return RefOrInline{v.value().as_string()};
    auto part = Part::deserialize_inline(v);
    if (!part) return platform::Err(std::string(kUntagged));
    return RefOrInline{std::move(*part)};
}

template <class Part>
json::Value RefOrInline<Part>::serialize() const {
    // is_ref() has to be asked first, since std::get throws when the variant holds the other
    // alternative.
    return is_ref() ? json::Value(id()) : inline_part().serialize();
}

// The member templates are defined in this file, so these instantiations are what other files link
// against; a further kind of part needs its own line here.
template struct RefOrInline<FrameDefinition>;
template struct RefOrInline<PaletteDefinition>;
template struct RefOrInline<TypographyDefinition>;

json::Value ThemeOverrides::serialize() const {
    // An override that is not set is written as an explicit null, not left out.
    return json::Object{{"frame", frame}, {"palette", palette}, {"typography", typography}};
}

platform::Result<PlotThemeDefinition, json::ParseError> PlotThemeDefinition::from_json_text(std::string_view text) {
    return json::from_text<PlotThemeDefinition>(text);
}

platform::Result<PlotThemeDefinition> PlotThemeDefinition::deserialize(const json::Value& v) {
    return json::from_value<PlotThemeDefinition>(v);
}

json::Value PlotThemeDefinition::serialize() const {
    json::Object o;
    // Seven matches the entries added below: six inserted here and one by write_appearance_entry.
    o.reserve(7);
    o.insert_or_assign("name", name);
    write_appearance_entry(o, appearance);
    o.insert_or_assign("author", text_or_null(author));
    o.insert_or_assign("frame", frame.serialize());
    o.insert_or_assign("palette", palette.serialize());
    o.insert_or_assign("typography", typography.serialize());
    o.insert_or_assign("overrides", overrides.serialize());
    return o;
}

platform::Result<CustomThemesConfig> CustomThemesConfig::deserialize(const json::Value& v) {
    return json::from_value<CustomThemesConfig>(v);
}

json::Value CustomThemesConfig::serialize() const {
    // The keys must match those of kCustomThemesFields, or a written list would not be found again
    // on reading.
    return json::Object{
        {"app", list_json(app)},
        {"plot", list_json(plot)},
        {"plot_frames", list_json(plot_frames)},
        {"plot_palettes", list_json(plot_palettes)},
        {"plot_typography", list_json(plot_typography)},
    };
}

}  // namespace configs
