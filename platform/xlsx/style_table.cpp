/*
 * Gives each distinct cell format a number and writes all of them as the styles part. A format is
 * first rendered to text: the whole text is the key that finds an equal format, and its font, fill
 * and border pieces are shared through intern. An id is a position in a vector, so entries are
 * only ever appended, and styles_xml writes every vector in its stored order. The constructor has
 * to fill the first places before any other format is added.
 */
#include "platform/xlsx/style_table.h"

#include <fmt/format.h>

#include "platform/xlsx/xml_text.h"

namespace xlsx {

namespace {

const char* border_style_name(BorderStyle s) {
    switch (s) {
        case BorderStyle::None: return "";
        case BorderStyle::Thin: return "thin";
        case BorderStyle::Medium: return "medium";
        case BorderStyle::Dashed: return "dashed";
        case BorderStyle::Dotted: return "dotted";
        case BorderStyle::Thick: return "thick";
        case BorderStyle::Double: return "double";
        case BorderStyle::Hair: return "hair";
    }
    // Reached only for a value outside the enum.
    return "";
}

// Null means that the attribute is left out; styles_xml also uses it to decide whether an
// alignment element is needed at all.
const char* horizontal_name(HorizontalAlign a) {
    switch (a) {
        case HorizontalAlign::General: return nullptr;
        case HorizontalAlign::Left: return "left";
        case HorizontalAlign::Center: return "center";
        case HorizontalAlign::Right: return "right";
        case HorizontalAlign::Justify: return "justify";
    }
    return nullptr;
}

const char* vertical_name(VerticalAlign a) {
    switch (a) {
        case VerticalAlign::Default: return nullptr;
        case VerticalAlign::Top: return "top";
        case VerticalAlign::Center: return "center";
        case VerticalAlign::Bottom: return "bottom";
    }
    return nullptr;
}

// The alpha byte is fixed at FF, opaque, and bits above the 24 colour bits are dropped: 0x1A2B
// gives "FF001A2B".
std::string argb(std::uint32_t rgb) { return fmt::format("FF{:06X}", rgb & 0xFFFFFF); }

// The text is both the element written to the file and the key under which the font is shared, so
// equal fonts must give equal text.
std::string font_xml(const Format& f) {
    std::string out = "<font>";
    if (f.bold) out += "<b/>";
    if (f.italic) out += "<i/>";
    if (f.strikethrough) out += "<strike/>";
    if (f.underline) out += "<u/>";
    out += "<sz val=\"";
    append_xml_number(out, f.font_size);
    out += "\"/>";
    if (f.font_color) out += "<color rgb=\"" + argb(*f.font_color) + "\"/>";
    out += "<name val=\"";
    append_xml_attr(out, f.font_name);
    out += "\"/></font>";
    return out;
}

std::string fill_xml(const Format& f) {
    // Must stay identical to the first fill pushed by the constructor; otherwise formats without a
    // fill would no longer get fill 0.
    if (!f.fill_color) return "<fill><patternFill patternType=\"none\"/></fill>";
    return "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"" + argb(*f.fill_color) +
           "\"/><bgColor indexed=\"64\"/></patternFill></fill>";
}

void side_xml(std::string& out, const char* name, const BorderSide& side) {
    // A side without a line is written without its colour, so that colour does not tell two
    // formats apart in the key either.
    if (side.style == BorderStyle::None) {
        fmt::format_to(std::back_inserter(out), "<{}/>", name);
        return;
    }
    fmt::format_to(std::back_inserter(out), "<{} style=\"{}\"><color rgb=\"{}\"/></{}>", name,
                   border_style_name(side.style), argb(side.color), name);
}

std::string border_xml(const Format& f) {
    // The file format's schema fixes this order: left, right, top, bottom, diagonal.
    std::string out = "<border>";
    side_xml(out, "left", f.border_left);
    side_xml(out, "right", f.border_right);
    side_xml(out, "top", f.border_top);
    side_xml(out, "bottom", f.border_bottom);
    out += "<diagonal/></border>";
    return out;
}

// Everything that makes two formats different, as one text.
std::string format_key(const Format& f) {
    std::string key = font_xml(f);
    key += fill_xml(f);
    key += border_xml(f);
    // These properties are in none of the three XML pieces above, so they join the key here. A new
    // Format field has to be added to the key as well, or formats that differ only in it would
    // share one id.
    fmt::format_to(std::back_inserter(key), "|{}|{}|{}|{}|{}|{}|", static_cast<int>(f.align),
                   static_cast<int>(f.vertical_align), f.wrap_text, f.shrink_to_fit, f.locked,
                   f.number_format_id);
    if (f.quote_prefix) key += "q|";
    key += f.number_format;
    return key;
}

}  // namespace

StyleTable::StyleTable() {
    // Fill 1 is the gray125 pattern every workbook reserves.
    fills_.push_back("<fill><patternFill patternType=\"none\"/></fill>");
    // Only fill 0 is indexed. fill_xml never produces the gray125 text, so no lookup needs to find
    // fill 1.
    fill_index_.emplace(fills_.back(), 0);
    fills_.push_back("<fill><patternFill patternType=\"gray125\"/></fill>");
    // The default format becomes id 0 and uses font 0, fill 0, border 0 and number format 0, the
    // same ids that the cell style record in styles_xml names.
    add(Format{});
}

std::uint32_t StyleTable::intern(std::unordered_map<std::string, std::uint32_t>& map,
                                 std::vector<std::string>& list, std::string key) {
    // The new index is the list's size, not the map's, because the fill list holds one entry more
    // than its map: the first solid fill finds one key and two fills, and gets 2. For a known key
    // emplace changes nothing and the old index is returned.
    auto [it, inserted] = map.emplace(std::move(key), static_cast<std::uint32_t>(list.size()));
    // The text is copied from the map, since key may have been moved from.
    if (inserted) list.push_back(it->first);
    return it->second;
}

FormatId StyleTable::add(const Format& format) {
    std::string key = format_key(format);
    auto found = by_key_.find(key);
    if (found != by_key_.end()) return found->second;
    Xf xf;
    xf.font = intern(font_index_, fonts_, font_xml(format));
    xf.fill = intern(fill_index_, fills_, fill_xml(format));
    xf.border = intern(border_index_, borders_, border_xml(format));
    if (!format.number_format.empty()) {
        // A custom code takes precedence over number_format_id. Ids below 164 are left to the
        // built-in formats, so the first code gets 164 and the second 165; styles_xml counts from
        // the same base.
        xf.num_fmt = 164 + intern(numfmt_index_, numfmts_, format.number_format);
    } else {
        xf.num_fmt = format.number_format_id;
    }
    // formats_ and xfs_ must grow together, as styles_xml reads both at the same index.
    auto id = static_cast<FormatId>(formats_.size());
    formats_.push_back(format);
    xfs_.push_back(xf);
    by_key_.emplace(std::move(key), id);
    return id;
}

FormatId StyleTable::with_number_format_id(FormatId id, std::uint16_t number_format_id) {
    // The 16 low bits hold the number format and the bits above them the format id, so no two
    // pairs collide: id 3 with format 14 gives 3 * 65536 + 14 = 196622.
    std::uint64_t key = (static_cast<std::uint64_t>(id) << 16) | number_format_id;
    auto found = numfmt_variants_.find(key);
    if (found != numfmt_variants_.end()) return found->second;
    // Works on a copy, because the stored format must keep its value for the cells that use it,
    // and add may reallocate formats_. The id is not range-checked and must come from this table.
    Format copy = formats_[id];
    // A code left in place would win over the new id in add.
    copy.number_format.clear();
    copy.number_format_id = number_format_id;
    FormatId result = add(copy);
    numfmt_variants_.emplace(key, result);
    return result;
}

FormatId StyleTable::with_quote_prefix(FormatId id) {
    auto found = quoted_variants_.find(id);
    if (found != quoted_variants_.end()) return found->second;
    Format copy = formats_[id];
    copy.quote_prefix = true;
    // Gives back id itself when the format already had the prefix.
    FormatId result = add(copy);
    quoted_variants_.emplace(id, result);
    return result;
}

// The blocks are written in the order the schema demands: numFmts, fonts, fills, borders,
// cellStyleXfs, cellXfs, cellStyles, dxfs.
std::string StyleTable::styles_xml() const {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    if (!numfmts_.empty()) {
        fmt::format_to(std::back_inserter(out), "<numFmts count=\"{}\">", numfmts_.size());
        for (std::size_t i = 0; i < numfmts_.size(); ++i) {
            fmt::format_to(std::back_inserter(out), "<numFmt numFmtId=\"{}\" formatCode=\"", 164 + i);
            append_xml_attr(out, numfmts_[i]);
            out += "\"/>";
        }
        out += "</numFmts>";
    }
    // The items are finished XML elements, so an item's position in the output is the index that
    // the xf records refer to.
    auto list = [&](const char* name, const std::vector<std::string>& items) {
        fmt::format_to(std::back_inserter(out), "<{} count=\"{}\">", name, items.size());
        for (const auto& item : items) out += item;
        fmt::format_to(std::back_inserter(out), "</{}>", name);
    };
    list("fonts", fonts_);
    list("fills", fills_);
    list("borders", borders_);
    out +=
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>"
        "</cellStyleXfs>";
    fmt::format_to(std::back_inserter(out), "<cellXfs count=\"{}\">", xfs_.size());
    for (std::size_t i = 0; i < xfs_.size(); ++i) {
        const Xf& xf = xfs_[i];
        const Format& f = formats_[i];
        fmt::format_to(std::back_inserter(out),
                       "<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\" xfId=\"0\"",
                       xf.num_fmt, xf.font, xf.fill, xf.border);
        // Id 0 is the default in each list, so only a departure from it is marked as applied.
        if (xf.num_fmt != 0) out += " applyNumberFormat=\"1\"";
        if (xf.font != 0) out += " applyFont=\"1\"";
        if (xf.fill != 0) out += " applyFill=\"1\"";
        if (xf.border != 0) out += " applyBorder=\"1\"";
        const char* h = horizontal_name(f.align);
        const char* v = vertical_name(f.vertical_align);
        bool alignment = h || v || f.wrap_text || f.shrink_to_fit;
        if (alignment) out += " applyAlignment=\"1\"";
        if (!f.locked) out += " applyProtection=\"1\"";
        if (f.quote_prefix) out += " quotePrefix=\"1\"";
        // With nothing to nest the element closes itself. A format that only wraps text gets
        // applyAlignment and one alignment child holding just wrapText. Locked is the default, so
        // protection is written for unlocked cells only.
        if (!alignment && f.locked) {
            out += "/>";
            continue;
        }
        out += '>';
        if (alignment) {
            out += "<alignment";
            if (h) fmt::format_to(std::back_inserter(out), " horizontal=\"{}\"", h);
            if (v) fmt::format_to(std::back_inserter(out), " vertical=\"{}\"", v);
            if (f.wrap_text) out += " wrapText=\"1\"";
            if (f.shrink_to_fit) out += " shrinkToFit=\"1\"";
            out += "/>";
        }
        if (!f.locked) out += "<protection locked=\"0\"/>";
        out += "</xf>";
    }
    out +=
        "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>"
        "</cellStyles>";
    if (dxfs_.empty()) {
        out += "<dxfs count=\"0\"/></styleSheet>";
        return out;
    }
    // Written in the order of the add_differential calls, so the indexes it returned stay valid.
    // An entry with nothing set still gets its empty dxf element, which keeps the later ones in
    // place.
    fmt::format_to(std::back_inserter(out), "<dxfs count=\"{}\">", dxfs_.size());
    for (const DifferentialFormat& d : dxfs_) {
        out += "<dxf>";
        if (d.bold || d.italic || d.font_color) {
            out += "<font>";
            if (d.bold) out += "<b/>";
            if (d.italic) out += "<i/>";
            if (d.font_color) fmt::format_to(std::back_inserter(out), "<color rgb=\"FF{:06X}\"/>", *d.font_color & 0xFFFFFF);
            out += "</font>";
        }
        if (d.fill_color) {
            // A differential fill's colour is its background colour.
            fmt::format_to(std::back_inserter(out),
                           "<fill><patternFill patternType=\"solid\"><bgColor rgb=\"FF{:06X}\"/></patternFill></fill>",
                           *d.fill_color & 0xFFFFFF);
        }
        out += "</dxf>";
    }
    out += "</dxfs></styleSheet>";
    return out;
}

}  // namespace xlsx
