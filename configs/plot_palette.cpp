// The palette record's table, its colour readers and its writer.
#include "configs/plot_palette.h"

namespace configs {
namespace {

using json::FieldDesc;
using json::Presence;

// Reads a plot palette from JSON, turning colour texts into HSLA values, and writes it back as
// text. The field table picks a reader for each colour key: `read_color` for a plain colour,
// `read_optional_color` where null is allowed and `read_series` for the list. The three public
// readers share that table through `json_record`. A text that is no colour ends the read with an
// error that quotes it and is created without a place in the input.
json::ParseError bad_color(std::string_view text) { return json::unplaced_error("invalid hex color: " + std::string(text)); }

// `out` is assigned only after both the string read and the conversion succeed, so a failure
// leaves the old colour.
json::ParseResult<void> read_color(json::Source& in, ui::Hsla& out) {
    auto text = in.read_string();
    if (!text) return text.error();
    auto color = parse_theme_color(*text);
    if (!color) return bad_color(*text);
    out = *color;
    return {};
}

json::ParseResult<void> read_optional_color(json::Source& in, std::optional<ui::Hsla>& out) {
    // When the value is not null, `read_null` must leave it unread, since `read_color` reads the
    // same value next.
    auto null = in.read_null();
    if (!null) return null.error();
    if (*null) {
        // An explicit null clears the colour even if `out` held one before. The built-in palettes
        // write `text_title` this way.
        out.reset();
        return {};
    }
    ui::Hsla color;
    if (auto r = read_color(in, color); !r) return r;
    out = color;
    return {};
}

// Every entry is read as a string before any is converted, so a number
// anywhere in the list is the error even after a bad colour text.
json::ParseResult<void> read_series(json::Source& in, std::vector<ui::Hsla>& out) {
    // The list is built in local vectors and moved to `out` at the end, so one bad entry leaves
    // the whole previous series in place rather than a shortened one. The order of the texts is
    // the order of the colours.
    std::vector<std::string> texts;
    if (auto r = json::read_into(in, texts); !r) return r;
    std::vector<ui::Hsla> colors;
    colors.reserve(texts.size());
    for (const std::string& t : texts) {
        auto color = parse_theme_color(t);
        if (!color) return bad_color(t);
        colors.push_back(*color);
    }
    out = std::move(colors);
    return {};
}

// `appearance`, `author` and `text_title` may be left out; a palette without `appearance` stays at
// the struct's `Dark`. The other keys must be present, and a missing one fails the whole palette.
constexpr FieldDesc kPaletteFields[] = {
    json::field<&PaletteDefinition::name>("name", Presence::Required),
    json::field<&PaletteDefinition::appearance>("appearance"),
    json::field<&PaletteDefinition::author>("author"),
    json::field<&PaletteDefinition::bg, &read_color>("bg", Presence::Required),
    json::field<&PaletteDefinition::panel_bg, &read_color>("panel_bg", Presence::Required),
    json::field<&PaletteDefinition::axis, &read_color>("axis", Presence::Required),
    json::field<&PaletteDefinition::grid_major, &read_color>("grid_major", Presence::Required),
    json::field<&PaletteDefinition::grid_minor, &read_color>("grid_minor", Presence::Required),
    json::field<&PaletteDefinition::text, &read_color>("text", Presence::Required),
    json::field<&PaletteDefinition::text_title, &read_optional_color>("text_title"),
    json::field<&PaletteDefinition::mark, &read_color>("mark", Presence::Required),
    json::field<&PaletteDefinition::series, &read_series>("series", Presence::Required),
};
constexpr json::RecordDesc kPaletteRecord{"PaletteDefinition", kPaletteFields};

}  // namespace

const json::RecordDesc& json_record(const PaletteDefinition*) { return kPaletteRecord; }

platform::Result<PaletteDefinition, json::ParseError> PaletteDefinition::from_json_text(std::string_view text) {
    return json::from_text<PaletteDefinition>(text);
}

platform::Result<PaletteDefinition> PaletteDefinition::deserialize_inline(const json::Buffered& v) {
    return json::from_buffered<PaletteDefinition>(v);
}

platform::Result<PaletteDefinition> PaletteDefinition::deserialize(const json::Value& v) {
    return json::from_value<PaletteDefinition>(v);
}

// The result must be readable by `deserialize`, because overrides are merged into this form and
// read back. Colours pass through their eight-digit text on the way, including those the override
// does not name.
json::Value PaletteDefinition::serialize() const {
    json::Array colors;
    colors.reserve(series.size());
    for (const ui::Hsla& c : series) colors.emplace_back(format_theme_color(c));
    json::Object o;
    // Twelve is the number of entries inserted below, counting the one from
    // `write_appearance_entry`; keep it in step when adding a key.
    o.reserve(12);
    o.insert_or_assign("name", name);
    write_appearance_entry(o, appearance);
    o.insert_or_assign("author", text_or_null(author));
    o.insert_or_assign("bg", format_theme_color(bg));
    o.insert_or_assign("panel_bg", format_theme_color(panel_bg));
    o.insert_or_assign("axis", format_theme_color(axis));
    o.insert_or_assign("grid_major", format_theme_color(grid_major));
    o.insert_or_assign("grid_minor", format_theme_color(grid_minor));
    o.insert_or_assign("text", format_theme_color(text));
    // An unset title colour is written as null, not left out, so the key set is the same for all
    // palettes.
    o.insert_or_assign("text_title", text_title ? json::Value(format_theme_color(*text_title)) : json::Value());
    o.insert_or_assign("mark", format_theme_color(mark));
    o.insert_or_assign("series", std::move(colors));
    return o;
}

}  // namespace configs
