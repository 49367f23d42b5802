// Reading and writing plot theme documents and the custom theme lists.
#include "configs/custom_themes.h"

#include <array>

#include "platform/json/reader.h"
#include "platform/json/record.h"

namespace configs {
namespace {

constexpr std::string_view kUntagged = "data did not match any variant of untagged enum RefOrInline";

template <class T, class Read>
json::ReadResult<void> read_into(std::vector<T>& out, const json::Value& v, Read&& read) {
    auto list = json::read_list<T>(v, read);
    if (!list) return list.error();
    out = std::move(*list);
    return {};
}

template <class T>
json::Value list_json(const std::vector<T>& items) {
    json::Array out;
    out.reserve(items.size());
    for (const T& item : items) out.push_back(item.serialize());
    return out;
}

}  // namespace

platform::Result<RefOrInline> RefOrInline::deserialize(PartKind kind, const json::Value& v) {
    if (v.is_string()) return RefOrInline{v.as_string()};
    auto part = PlotPart::deserialize(kind, v);
    if (!part) return platform::Err(std::string(kUntagged));
    return RefOrInline{std::move(*part)};
}

json::Value RefOrInline::serialize() const { return is_ref() ? json::Value(id()) : inline_part().serialize(); }

platform::Result<ThemeOverrides> ThemeOverrides::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 3> fields = {json::Field{"frame"}, json::Field{"palette"},
                                                          json::Field{"typography"}};
    ThemeOverrides o;
    auto r = json::read_record(v, "ThemeOverrides", fields, [&](size_t i, const json::Value& f) -> json::ReadResult<void> {
        (i == 0 ? o.frame : i == 1 ? o.palette : o.typography) = f;
        return {};
    });
    if (!r) return r.error();
    return o;
}

json::Value ThemeOverrides::serialize() const {
    return json::Object{{"frame", frame}, {"palette", palette}, {"typography", typography}};
}

platform::Result<PlotThemeDefinition> PlotThemeDefinition::deserialize(const json::Value& v) {
    static constexpr std::array<json::Field, 7> fields = {
        json::Field{"name", true},    json::Field{"appearance"},         json::Field{"author"},
        json::Field{"frame", true},   json::Field{"palette", true},      json::Field{"typography", true},
        json::Field{"overrides"}};
    PlotThemeDefinition def;
    auto part = [&](RefOrInline& slot, PartKind kind, const json::Value& f) -> json::ReadResult<void> {
        auto p = RefOrInline::deserialize(kind, f);
        if (!p) return p.error();
        slot = std::move(*p);
        return {};
    };
    auto r = json::read_record(v, "PlotThemeDefinition", fields, [&](size_t i, const json::Value& f) -> json::ReadResult<void> {
        switch (i) {
            case 0:
            case 1:
            case 2: return read_theme_header_field(i, f, def.name, def.appearance, def.author);
            case 3: return part(def.frame, PartKind::Frame, f);
            case 4: return part(def.palette, PartKind::Palette, f);
            case 5: return part(def.typography, PartKind::Typography, f);
            default: {
                auto o = ThemeOverrides::deserialize(f);
                if (!o) return o.error();
                def.overrides = std::move(*o);
                return {};
            }
        }
    });
    if (!r) return r.error();
    return def;
}

platform::Result<PlotThemeDefinition> PlotThemeDefinition::from_text(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return platform::Err(doc.error().message);
    return deserialize(*doc);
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
    static constexpr std::array<json::Field, 5> fields = {json::Field{"app"}, json::Field{"plot"},
                                                          json::Field{"plot_frames"}, json::Field{"plot_palettes"},
                                                          json::Field{"plot_typography"}};
    CustomThemesConfig c;
    auto part_reader = [](PartKind kind) {
        return [kind](const json::Value& e) { return PlotPart::deserialize(kind, e); };
    };
    auto r = json::read_record(v, "CustomThemesConfig", fields, [&](size_t i, const json::Value& f) -> json::ReadResult<void> {
        switch (i) {
            case 0: return read_into(c.app, f, ThemeDefinition::deserialize);
            case 1: return read_into(c.plot, f, PlotThemeDefinition::deserialize);
            case 2: return read_into(c.plot_frames, f, part_reader(PartKind::Frame));
            case 3: return read_into(c.plot_palettes, f, part_reader(PartKind::Palette));
            default: return read_into(c.plot_typography, f, part_reader(PartKind::Typography));
        }
    });
    if (!r) return r.error();
    return c;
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
