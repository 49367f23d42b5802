/*
 * Converts styles and type flags between flat project records and the maps and style sheet a live
 * sheet uses. On loading, style_maps_from_records feeds cell, row and column records through one
 * shared Interner, which turns each into a style id by way of intern_style_record. On saving, the
 * record builders walk a map in sorted key order and expand each id through fill_fields. Ids mean
 * something only together with the style sheet that issued them, so a map and its sheet have to
 * travel together. Entries that cannot be converted are left out rather than failing the whole
 * conversion.
 */
#include "projectdef/sheet/style_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <memory>

#include "platform/core/log.h"
#include "sheetcore/vertical_align.h"

namespace projectdef {
namespace {

constexpr std::string_view kStyleRecordsLog = "projectdef::sheet";

// Position is the stored number, and align_from_name holds the same pairing the other way round: 2
// writes "center" and "center" reads as 2. Change both together, or a saved alignment comes back
// as another one.
constexpr std::array<std::string_view, 5> kAlignNames = {"general", "left", "center", "right", "justify"};
// By sheetcore::Style::vertical_align; not set is written as "".
constexpr std::array<std::string_view, 4> kVerticalNames = {"", "middle", "bottom", "top"};
// Indexed by the numeric value of BorderLineStyle::kind, so the order here must follow that
// enumeration; kind 4 writes "dashed".
constexpr std::array<std::string_view, 8> kBorderNames = {"none",   "thin",   "medium", "thick",
                                                          "dashed", "dotted", "double", "hair"};

sheetcore::Rgba to_rgba(const RgbaColor& c) { return sheetcore::Rgba{c.r, c.g, c.b, c.a}; }
RgbaColor to_record_color(const sheetcore::Rgba& c) { return RgbaColor{c.r, c.g, c.b, c.a}; }

// Our own names are the workbook format's; a workbook of another program
// also names the dash-dot styles we draw as dashes or dots.
sheetcore::BorderLineStyle border_from_name(std::string_view name) {
    return sheetcore::BorderLineStyle::from_ooxml_name(name);
}

// Matching is exact, so "Center" is not "center". "general" and every unknown name end at 0.
std::uint8_t align_from_name(std::string_view name) {
    if (name == "left") return 1;
    if (name == "center") return 2;
    if (name == "right") return 3;
    if (name == "justify") return 4;
    return 0;
}

// "top" is a choice of the user's, also in files written before not set
// had a name of its own; "" and any other name leave it not set.
std::uint8_t vertical_from_name(std::string_view name) {
    if (name == "top") return sheetcore::kVerticalTop;
    if (name == "middle" || name == "center") return sheetcore::kVerticalMiddle;
    if (name == "bottom") return sheetcore::kVerticalBottom;
    return sheetcore::kVerticalNotSet;
}

// A loaded record's fields with the placeholder font colour dropped.
StyleFields loaded_fields(const StyleFields& fields) {
    // Works on a copy, so the caller's record keeps its colour. The comparison is by value: a font
    // colour equal to the placeholder always loads as not set.
    StyleFields out = fields;
    if (out.font_color && *out.font_color == kDefaultRecordFontColor) out.font_color.reset();
    return out;
}

// Fills the style fields of a record from style `id`; false when the id
// names no style.
bool fill_fields(const sheetcore::StyleSheet& sheet, std::uint16_t id, StyleFields& out,
                 std::optional<std::string>* comment) {
    // This lookup comes before any write, so a false return leaves the output fields untouched.
    const sheetcore::Style* style = sheet.style(id);
    if (!style) return false;
    out.align = std::string(align_name(style->align));
    out.vertical_align = std::string(vertical_align_name(style->vertical_align));
    out.wrap_text = style->wrap_text;
    out.shrink_to_fit = style->shrink_to_fit;
    out.locked = style->locked;
    // Row and column callers pass null here because their records have no comment to fill. The
    // first star opens the optional, the second reads the shared string.
    if (comment && style->comment) *comment = **style->comment;

    // Used only when the style's font id finds no font; otherwise the font's own size replaces it
    // below.
    out.font_size = 12.0f;
    if (const sheetcore::Font* font = sheet.font(style->font)) {
        if (font->family) out.font_family = **font->family;
        if (font->color) out.font_color = to_record_color(*font->color);
        out.font_size = font->size;
        out.bold = font->bold;
        out.italic = font->italic;
        out.underline = font->underline;
        out.strikethrough = font->strikethrough;
    }
    // A fill entry without a colour leaves fill_color unset, which intern_style_record turns back
    // into a fill without a colour.
    if (const sheetcore::FillEntry* fill = sheet.fill(style->fill); fill && fill->color) {
        out.fill_color = to_record_color(*fill->color);
    }
    using Edge = sheetcore::BorderEntry::Edge;
    if (const sheetcore::BorderEntry* border = sheet.border(style->border)) {
        out.border_top = std::string(border_line_name(border->edges[Edge::Top]));
        out.border_bottom = std::string(border_line_name(border->edges[Edge::Bottom]));
        out.border_left = std::string(border_line_name(border->edges[Edge::Left]));
        out.border_right = std::string(border_line_name(border->edges[Edge::Right]));
        out.border_color = to_record_color(border->color);
    } else {
        // Without a border entry, all four edges are written as "none" and the colour as opaque
        // black, so the record never depends on what the fields held before.
        out.border_top = out.border_bottom = out.border_left = out.border_right = "none";
        out.border_color = RgbaColor{0.0f, 0.0f, 0.0f, 1.0f};
    }
    // "General" is left out of the record, and intern_style_record puts it back for an absent
    // format, so the two sides must agree on this default.
    const sheetcore::SharedText code = sheet.number_format(style->number_format);
    if (code && *code != "General") out.number_format = *code;
    return true;
}

// Interns one record into the sheet under construction; after the first
// refusal every further record is refused without trying, and the sheet is
// named once.
class Interner {
public:
    // Keeps a reference and a view, not copies: the style sheet and the sheet name must outlive
    // this object.
    Interner(sheetcore::StyleSheet& sheet, std::string_view sheet_name) : sheet_(sheet), name_(sheet_name) {}

    // An empty result means the record gets no style. The caller then has to drop whatever it
    // already holds for that key.
    std::optional<std::uint16_t> intern(const StyleFields& fields, const std::optional<std::string>& comment) {
        // Once set, the flag is never cleared, so even a later record whose style is already in
        // the sheet is refused. This also keeps the warning to one per Interner.
        if (full_) return std::nullopt;
        auto id = intern_style_record(sheet_, loaded_fields(fields), comment);
        if (id) return *id;
        full_ = true;
        VX_LOG_WARN(kStyleRecordsLog, "style_maps_from_records: sheet '{}' needs more than {} distinct styles; "
                                "the remaining style records are left unstyled ({})",
                    name_, sheetcore::StyleSheet::kMaxEntries, id.message());
        return std::nullopt;
    }

private:
    sheetcore::StyleSheet& sheet_;
    std::string_view name_;
    bool full_ = false;
};

// Copies the keys and sorts them, so the order of the written records does not depend on the map's
// iteration order.
template <class Map>
std::vector<typename Map::key_type> sorted_keys(const Map& map) {
    std::vector<typename Map::key_type> keys;
    keys.reserve(map.size());
    for (const auto& [key, value] : map) keys.push_back(key);
    if constexpr (std::is_same_v<typename Map::key_type, datatable::Cell>) {
        std::sort(keys.begin(), keys.end(),
                  [](const datatable::Cell& a, const datatable::Cell& b) {
                      // Row first, then column: (1, 5) comes before (2, 0).
                      return a.row != b.row ? a.row < b.row : a.col < b.col;
                  });
    } else {
        std::sort(keys.begin(), keys.end());
    }
    return keys;
}

// Type flag records hold 32-bit indexes while the maps use wider keys; the flag writers below
// check against this limit before narrowing.
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

}  // namespace

std::string_view align_name(std::uint8_t align) {
    // A number beyond the table falls back to "general", so 7 is written as "general" instead of
    // reading past the array.
    return align < kAlignNames.size() ? kAlignNames[align] : kAlignNames[0];
}

std::string_view vertical_align_name(std::uint8_t align) {
    return align < kVerticalNames.size() ? kVerticalNames[align] : kVerticalNames[0];
}

std::string_view border_line_name(sheetcore::BorderLineStyle style) {
    const auto kind = static_cast<std::size_t>(style.kind);
    return kind < kBorderNames.size() ? kBorderNames[kind] : kBorderNames[0];
}

// Font, fill, border and number format are interned first because the style is built from their
// ids. The first refusal returns its message, and parts interned before it are not taken out
// again. The placeholder font colour is not dropped here; only the Interner does that, so a direct
// caller passing it gets it as a real colour.
platform::Result<std::uint16_t> intern_style_record(sheetcore::StyleSheet& sheet, const StyleFields& fields,
                                                    const std::optional<std::string>& comment) {
    sheetcore::Font font;
    if (fields.font_family) font.family = std::make_shared<const std::string>(*fields.font_family);
    if (fields.font_color) font.color = to_rgba(*fields.font_color);
    // A size that is not set (0 or less, or not a number) keeps the
    // default font size rather than a font nobody can read.
    if (std::isfinite(fields.font_size) && fields.font_size > 0.0f) font.size = fields.font_size;
    font.bold = fields.bold;
    font.italic = fields.italic;
    font.underline = fields.underline;
    font.strikethrough = fields.strikethrough;
    auto font_id = sheet.intern_font(font);
    if (!font_id) return platform::Err(font_id.message());

    sheetcore::FillEntry fill;
    if (fields.fill_color) fill.color = to_rgba(*fields.fill_color);
    auto fill_id = sheet.intern_fill(fill);
    if (!fill_id) return platform::Err(fill_id.message());

    using Edge = sheetcore::BorderEntry::Edge;
    sheetcore::BorderEntry border;
    border.color = to_rgba(fields.border_color);
    border.edges[Edge::Top] = border_from_name(fields.border_top);
    border.edges[Edge::Bottom] = border_from_name(fields.border_bottom);
    border.edges[Edge::Left] = border_from_name(fields.border_left);
    border.edges[Edge::Right] = border_from_name(fields.border_right);
    auto border_id = sheet.intern_border(border);
    if (!border_id) return platform::Err(border_id.message());

    auto format_id =
        sheet.intern_number_format(std::make_shared<const std::string>(fields.number_format.value_or("General")));
    if (!format_id) return platform::Err(format_id.message());

    sheetcore::Style style;
    // Presence decides, not length: an empty string is still stored as a comment, distinct from
    // having none.
    if (comment) style.comment = std::make_shared<const std::string>(*comment);
    style.font = *font_id;
    style.fill = *fill_id;
    style.border = *border_id;
    style.number_format = *format_id;
    style.align = align_from_name(fields.align);
    style.vertical_align = vertical_from_name(fields.vertical_align);
    style.wrap_text = fields.wrap_text;
    style.shrink_to_fit = fields.shrink_to_fit;
    style.locked = fields.locked;
    return sheet.intern(style);
}

StyleMaps style_maps_from_records(std::span<const CellStyleRecord> cells, std::span<const AxisStyleRecord> rows,
                                  std::span<const AxisStyleRecord> cols, std::string_view sheet_name) {
    StyleMaps maps;
    // One Interner serves all three lists, so a refusal among the cells also stops the rows and
    // columns. Cells go first and so have first claim on the space.
    Interner interner(maps.style_sheet, sheet_name);
    const std::optional<std::string> no_comment;
    for (const CellStyleRecord& record : cells) {
        auto id = interner.intern(record, record.comment);
        const datatable::Cell key{record.row, record.col};
        if (id) {
            maps.cells[key] = *id;
        } else {
            // With duplicate records for a cell the last one decides, even when it is refused. If
            // the first gave (2, 3) an id and the second finds the sheet full, the erase leaves
            // (2, 3) unstyled instead of keeping the earlier style.
            maps.cells.erase(key);
        }
    }
    auto axis = [&](std::span<const AxisStyleRecord> records, datatable::AxisStyleMap& map) {
        for (const AxisStyleRecord& record : records) {
            auto id = interner.intern(record, no_comment);
            if (id) {
                map[record.index] = *id;
            } else {
                map.erase(record.index);
            }
        }
    };
    axis(rows, maps.rows);
    axis(cols, maps.cols);
    return maps;
}

// For repeated cells the last record's flags win outright; they are not combined. A record with
// flags 0 still makes an entry.
datatable::CellFlagMap cell_type_flags_from_records(std::span<const CellTypeFlagRecord> records) {
    datatable::CellFlagMap map;
    for (const CellTypeFlagRecord& r : records) map[datatable::Cell{r.row, r.col}] = r.flags;
    return map;
}

datatable::AxisFlagMap axis_type_flags_from_records(std::span<const AxisTypeFlagRecord> records) {
    datatable::AxisFlagMap map;
    for (const AxisTypeFlagRecord& r : records) map[r.index] = r.flags;
    return map;
}

// Gives nothing when the id names no style in this sheet, which makes the list builder skip the
// cell.
std::optional<CellStyleRecord> cell_style_record(const sheetcore::StyleSheet& sheet, datatable::Cell cell,
                                                 std::uint16_t id) {
    CellStyleRecord record;
    if (!fill_fields(sheet, id, record, &record.comment)) return std::nullopt;
    record.row = cell.row;
    record.col = cell.col;
    return record;
}

std::optional<AxisStyleRecord> axis_style_record(const sheetcore::StyleSheet& sheet, std::uint64_t index,
                                                 std::uint16_t id) {
    AxisStyleRecord record;
    if (!fill_fields(sheet, id, record, nullptr)) return std::nullopt;
    record.index = index;
    return record;
}

// The result is ordered by row, then column, and can be shorter than the map, since keys with
// unknown ids are skipped.
std::vector<CellStyleRecord> cell_style_records(const sheetcore::StyleSheet& sheet,
                                                const datatable::CellStyleMap& map) {
    std::vector<CellStyleRecord> out;
    out.reserve(map.size());
    for (const datatable::Cell& cell : sorted_keys(map)) {
        if (auto record = cell_style_record(sheet, cell, map.at(cell))) out.push_back(std::move(*record));
    }
    return out;
}

std::vector<AxisStyleRecord> axis_style_records(const sheetcore::StyleSheet& sheet,
                                                const datatable::AxisStyleMap& map) {
    std::vector<AxisStyleRecord> out;
    out.reserve(map.size());
    for (std::uint64_t index : sorted_keys(map)) {
        if (auto record = axis_style_record(sheet, index, map.at(index))) out.push_back(std::move(*record));
    }
    return out;
}

std::vector<AxisStyleRecord> axis_style_records(const datatable::SheetFormat& format, StyleAxis axis) {
    static const sheetcore::StyleSheet kEmptySheet;
    static const datatable::AxisStyleMap kEmptyMap;
    const sheetcore::StyleSheet& sheet = format.style_sheet ? *format.style_sheet : kEmptySheet;
    const auto& map = axis == StyleAxis::Rows ? format.row_styles : format.col_styles;
    return axis_style_records(sheet, map ? *map : kEmptyMap);
}

std::vector<CellTypeFlagRecord> cell_type_flag_records(const datatable::CellFlagMap& map) {
    std::vector<CellTypeFlagRecord> out;
    out.reserve(map.size());
    for (const datatable::Cell& cell : sorted_keys(map)) {
        // Skipping matters because the casts would wrap: row 4294967296 would become row 0 and put
        // its flags on the wrong cell. Row 4294967295 still fits and is written.
        if (cell.row > kMax32 || cell.col > kMax32) continue;
        out.push_back(CellTypeFlagRecord{static_cast<std::uint32_t>(cell.row), static_cast<std::uint32_t>(cell.col),
                                         map.at(cell)});
    }
    return out;
}

std::vector<AxisTypeFlagRecord> axis_type_flag_records(const datatable::AxisFlagMap& map) {
    std::vector<AxisTypeFlagRecord> out;
    out.reserve(map.size());
    for (std::uint64_t index : sorted_keys(map)) {
        if (index > kMax32) continue;
        out.push_back(AxisTypeFlagRecord{static_cast<std::uint32_t>(index), map.at(index)});
    }
    return out;
}

}  // namespace projectdef
