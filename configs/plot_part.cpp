// Plot theme parts: their records' keys, checked for shape and `name`.
#include "configs/plot_part.h"

#include "platform/json/record.h"

namespace configs {
namespace {

using json::FieldDesc;
using json::Presence;

// Reads a frame, palette or typography just far enough to learn its name, and keeps the whole JSON
// value beside it. `PlotPart::deserialize` picks the key table for the kind and runs the generic
// record reader over it, with `PartName` as the only target.
struct PartName {
    std::string name;
};

// Shared by the three tables and placed first in each, so a part in positional form has its name
// as the first element.
constexpr FieldDesc kName = json::field<&PartName::name>("name", Presence::Required);

// A member the configuration does not look into: checked as JSON, dropped.
constexpr FieldDesc unread(std::string_view key) { return FieldDesc{key, Presence::Defaulted, &json::ignore_field}; }

constexpr FieldDesc kFrameFields[] = {
    kName, unread("axes"), unread("grid"), unread("ticks"), unread("panel_border"), unread("panel_border_width"),
    unread("axis_line_width"), unread("typography_sizes")};
// A missing colour passes here, because only `name` is required; the full palette reader is
// stricter.
constexpr FieldDesc kPaletteFields[] = {
    kName, unread("author"), unread("appearance"), unread("bg"), unread("panel_bg"), unread("text"),
    unread("text_title"), unread("axis"), unread("grid_major"), unread("grid_minor"), unread("mark"),
    unread("series")};
constexpr FieldDesc kTypographyFields[] = {kName, unread("family"), unread("family_title"), unread("weight_axis"),
                                           unread("weight_title")};

constexpr json::RecordDesc kFrame{"FrameDefinition", kFrameFields};
constexpr json::RecordDesc kPalette{"PaletteDefinition", kPaletteFields};
constexpr json::RecordDesc kTypography{"TypographyDefinition", kTypographyFields};

}  // namespace

std::string_view part_type_name(PartKind kind) {
    switch (kind) {
        case PartKind::Frame: return "FrameDefinition";
        case PartKind::Palette: return "PaletteDefinition";
        case PartKind::Typography: return "TypographyDefinition";
    }
    return "FrameDefinition";
}

platform::Result<PlotPart> PlotPart::deserialize(PartKind kind, const json::Value& v) {
    // Anything that is neither `Frame` nor `Palette` is read as a typography, so a new kind needs
    // its own branch here.
    const json::RecordDesc& desc = kind == PartKind::Frame ? kFrame : kind == PartKind::Palette ? kPalette : kTypography;
    json::ValueSource source(v);
    PartName read;
    if (auto r = json::read_record(source, desc, &read); !r) return platform::Err(r.error().message);
    // `v` is stored whole, so values the tables drop are still in the document when it is written
    // back.
    return PlotPart{kind, std::move(read.name), v};
}

}  // namespace configs
