/*
 * Gathers what a worksheet holds besides its cell values (styles, merges, widths, hidden rows and
 * columns, links, validations, conditional rules and comments) into the records of a ProjectSheet.
 * The worksheet's XML is cut in two: the cells' part goes through a hand-written tag scan, the
 * rest through the pull reader, and both feed the same lambdas and local lists, which are moved
 * into the sheet at the end. Worksheet positions pass through Origin, so the DataOrigin must be
 * the one the sheet's cells were filled with. The cells must be in the sheet first, because links
 * over ranges are clipped to the content found there. Missing or unreadable parts are no errors
 * here: what they would have given is simply left out.
 */
#include "projectdef/xlsx/read_features.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "formula/references.h"
#include "platform/xlsx/xml_pull.h"
#include "projectdef/xlsx/read_rules.h"
#include "sheetcore/color.h"
#include "sheetcore/text_space.h"

namespace projectdef {

namespace {

using xlsx::XmlPull;
using Event = XmlPull::Event;

// A boolean attribute set: xsd:boolean writes true as "1" or "true"
// (LibreOffice writes the word).
bool attribute_true(const std::optional<std::string>& value) { return value == "1" || value == "true"; }

RgbaColor rgba(std::string_view text) {
    sheetcore::Rgba c = sheetcore::hex_to_rgba(text);
    return RgbaColor{c.r, c.g, c.b, c.a};
}

// Reads a whole text as an unsigned number. from_chars takes no plus sign, so one is dropped
// first: "+5" gives 5, while "++5", "-1", "5 " and a number past 64 bits give none.
std::optional<std::uint64_t> parse_u64_plus(std::string_view t) {
    if (t.starts_with('+')) t.remove_prefix(1);
    std::uint64_t v = 0;
    // Tested after the sign is dropped, so that a lone "+" gives none too.
    if (t.empty()) return std::nullopt;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// Goes through the 64-bit reader and then checks the range, so that "4294967296" gives none
// instead of wrapping to 0.
std::optional<std::uint32_t> parse_u32_text(std::string_view t) {
    auto v = parse_u64_plus(t);
    if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(*v);
}

// Reads a whole text as a float, whatever the locale. Trailing characters refuse it ("12pt" gives
// none), and so does a leading plus. The words "inf" and "nan" are read as such, so a caller that
// needs a finite number has to test for it.
template <typename F>
std::optional<F> read_features_parse_float(std::string_view t) {
    F v{};
    if (t.empty()) return std::nullopt;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (r.ec != std::errc() || r.ptr != t.data() + t.size()) return std::nullopt;
    return v;
}

// A split count as a float text: negative or not a number gives 0, past
// the range the largest count.
std::uint64_t saturating_count(const std::optional<std::string>& text) {
    if (!text) return 0;
    auto v = read_features_parse_float<double>(*text);
    if (!v || std::isnan(*v) || *v <= 0.0) return 0;
    // As a double this literal rounds to 2^64, the first value that no longer fits. Casting it or
    // anything larger to uint64_t would be undefined, so the test must come before the cast and
    // include equality.
    if (*v >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
    // The cast drops the fraction: "2.9" gives 2.
    return static_cast<std::uint64_t>(*v);
}

// Sheet coordinates of a zero-based worksheet position; none before the
// data origin.
struct Origin {
    // The first worksheet row that is a data row. With no offset and a header it is 1, so
    // zero-based worksheet row 4 lies on sheet row 3.
    std::uint64_t row = 0;
    std::uint64_t col = 0;
    explicit Origin(const DataOrigin& o) : row(o.row_offset + (o.header ? 1 : 0)), col(o.col_offset) {}
    std::optional<std::pair<std::uint64_t, std::uint64_t>> place(std::uint64_t r, std::uint64_t c) const {
        // Both values are unsigned: without this test a position before the origin would wrap to a
        // huge row or column.
        if (r < row || c < col) return std::nullopt;
        return std::pair{r - row, c - col};
    }
};

// Widens the parsed position to 64 bits, the type Origin and the records count in.
std::optional<std::pair<std::uint64_t, std::uint64_t>> ref_cell(std::string_view text) {
    auto p = xlsx::parse_cell_ref_lenient(text);
    if (!p) return std::nullopt;
    return std::pair<std::uint64_t, std::uint64_t>{p->first, p->second};
}

// The rows and columns the sheet's cells reach, in sheet coordinates.
std::pair<std::uint64_t, std::uint64_t> content_extent(const ProjectSheet& sheet) {
    // Neither list alone tells the size: rows may differ in length, and a formula cell may lie
    // beyond the rows of texts. The results are counts, hence the + 1 on the zero-based positions
    // of the edits.
    std::uint64_t rows = sheet.rows.size();
    std::uint64_t cols = sheet.column_names.size();
    for (const std::vector<std::string>& row : sheet.rows) cols = std::max<std::uint64_t>(cols, row.size());
    for (const CellEdit& e : sheet.cell_edits) {
        rows = std::max(rows, e.row + 1);
        cols = std::max(cols, e.col + 1);
    }
    return {rows, cols};
}

// Splits a list of ranges at its blanks. A run of blanks gives no empty item, so "A1:A3  C5" gives
// two. The results are views into `text`, which has to outlive them.
std::vector<std::string_view> split_blanks(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (i < text.size()) {
        while (i < text.size() && blank(text[i])) ++i;
        std::size_t start = i;
        while (i < text.size() && !blank(text[i])) ++i;
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// A relationship with its type and target as written; the target still has to be resolved against
// the part that owns it.
struct ReadFeaturesRelationship {
    std::string type;
    std::string target;
};

// Maps relationship ids to their type and target. An entry without an id cannot be referred to and
// is skipped, a repeated id keeps its last entry, and malformed XML ends the reading with the
// entries found so far.
std::unordered_map<std::string, ReadFeaturesRelationship> read_relationships(std::string_view xml) {
    std::unordered_map<std::string, ReadFeaturesRelationship> out;
    XmlPull pull(xml);
    for (;;) {
        Event e = pull.next();
        if (e == Event::Eof || e == Event::Error) break;
        if (e != Event::Start || pull.local_name() != "Relationship") continue;
        std::string id = pull.attr("Id").value_or("");
        if (id.empty()) continue;
        out[id] = ReadFeaturesRelationship{pull.attr("Type").value_or(""), pull.attr("Target").value_or("")};
    }
    return out;
}

// Folds two outcomes into one: a part that failed to read and a part that is not in the package
// both give none, so callers treat them alike.
std::optional<std::string> part_text(const xlsx::WorkbookReader& book, const std::string& name) {
    auto got = book.part(name);
    if (!got || !*got) return std::nullopt;
    return std::move(**got);
}

// The comments of a worksheet by position, from the comments part its
// relationships name; a rich text's runs joined, trimmed, empty ones left
// out, a later comment on a cell replacing an earlier one.
std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> read_comments(
    const xlsx::WorkbookReader& book, const std::string& worksheet,
    const std::unordered_map<std::string, ReadFeaturesRelationship>& rels, const Origin& origin) {
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> out;
    const ReadFeaturesRelationship* comments = nullptr;
    for (const auto& [id, rel] : rels) {
        // Matching the end of the type accepts it whichever namespace address stands before it, as
        // the transitional and strict forms of the format differ there.
        if (rel.type.ends_with("/comments")) comments = &rel;
    }
    if (comments == nullptr) return out;
    // The target is relative to the worksheet's own part, so it cannot be used as a part name
    // directly.
    auto name = xlsx::resolve_part_target(worksheet, comments->target);
    if (!name) return out;
    auto xml = part_text(book, *name);
    if (!xml) return out;
    XmlPull pull(*xml);
    std::pair<std::uint64_t, std::uint64_t> position{0, 0};
    bool pending = false;
    bool collecting = false;
    std::string text;
    for (;;) {
        Event e = pull.next();
        if (e == Event::Eof || e == Event::Error) break;
        if (e == Event::Start) {
            std::string_view local = pull.local_name();
            if (local == "comment") {
                // Cleared before the reference is read, so that a comment whose reference is
                // missing or unreadable is dropped instead of landing on the previous comment's
                // cell.
                pending = false;
                if (auto ref = pull.attr("ref")) {
                    if (auto p = xlsx::parse_cell_ref(*ref)) {
                        position = {p->first, p->second};
                        pending = true;
                    }
                }
                text.clear();
            } else if (local == "text" && pending) {
                // Text outside a "text" element, such as the authors' names at the head of the
                // part, is not collected. The elements of the runs inside leave the flag on, which
                // is what joins the runs.
                collecting = true;
            }
        } else if (e == Event::End) {
            std::string_view local = pull.local_name();
            if (local == "text") {
                collecting = false;
            } else if (local == "comment" && pending) {
                std::string_view trimmed = sheetcore::trim(text);
                if (!trimmed.empty()) {
                    // The position is converted as late as here, and a comment on the header row
                    // or before the data has no place on the sheet and is dropped.
                    if (auto at = origin.place(position.first, position.second)) out[*at] = std::string(trimmed);
                }
                pending = false;
            }
        } else if (e == Event::Text && collecting) {
            text += pull.text();
        }
    }
    return out;
}

using RawAttributes = std::vector<std::pair<std::string_view, std::string_view>>;

// Compares the name as written, prefix included, and returns the value with any character
// references still in it.
std::optional<std::string_view> raw_attribute(const RawAttributes& attrs, std::string_view name) {
    for (const auto& [key, value] : attrs)
        if (key == name) return value;
    return std::nullopt;
}

// Where the cells of a worksheet lie: from the end of the <sheetData> start
// tag to the start of its end tag; none for an empty or missing one.
std::optional<std::pair<std::size_t, std::size_t>> sheet_data_bounds(std::string_view xml) {
    // The word counts as the tag's name when "<" or a prefix's ":" stands right before it, so
    // "<x:sheetData" is found and an end tag or a longer name ending in the word is not.
    std::size_t at = xml.find("sheetData");
    while (at != std::string_view::npos && at > 0 && xml[at - 1] != '<' && xml[at - 1] != ':') {
        at = xml.find("sheetData", at + 1);
    }
    if (at == std::string_view::npos) return std::nullopt;
    const std::size_t open_end = xml.find('>', at);
    // A "/" before the ">" marks an element written empty, which has no cells to cut out.
    if (open_end == std::string_view::npos || xml[open_end - 1] == '/') return std::nullopt;
    std::size_t close = xml.find("sheetData>", open_end);
    while (close != std::string_view::npos) {
        // The word before ">" belongs to an end tag only if the nearest "<" to its left is
        // followed by "/". This also accepts a prefixed "</x:sheetData>"; any other match is
        // passed over and the search goes on.
        std::size_t lt = xml.rfind('<', close);
        if (lt != std::string_view::npos && lt + 1 < close && xml[lt + 1] == '/') {
            // The tags themselves stay outside the bounds, so the document remains well formed
            // once the span is cut. For "<sheetData><row r="1"/></sheetData>" the bounds are 11
            // and 23.
            return std::pair{open_end + 1, lt};
        }
        close = xml.find("sheetData>", close + 1);
    }
    return std::nullopt;
}

// The start tags of the cells and rows in the cells' part of a worksheet,
// with their attributes as written. This part is most of a worksheet and
// holds nothing else the features read, so it is scanned by hand rather
// than through the general reader (attribute values hold no '<').
template <typename F>
void scan_cell_tags(std::string_view d, F&& on_tag) {
    // One list serves all tags, to spare an allocation for each. It and its views into `d` are
    // valid for the callback only while it runs, since the next tag clears it.
    RawAttributes attrs;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    std::size_t i = 0;
    const std::size_t n = d.size();
    while ((i = d.find('<', i)) != std::string_view::npos) {
        if (++i >= n) return;
        const char first = d[i];
        if (first == '!') {
            // Comments and CDATA sections may contain text that looks like tags, so the scan jumps
            // to their own end mark instead of to the next "<".
            std::string_view end = d.substr(i).starts_with("![CDATA[") ? "]]>" : d.substr(i).starts_with("!--") ? "-->" : ">";
            i = d.find(end, i);
            if (i == std::string_view::npos) return;
            continue;
        }
        // End tags and processing instructions need no skipping: the next search for "<" starts
        // inside them and leaves them behind.
        if (first == '/' || first == '?') continue;
        const std::size_t name_start = i;
        while (i < n && !space(d[i]) && d[i] != '>' && d[i] != '/') ++i;
        std::string_view name = d.substr(name_start, i - name_start);
        // A prefix is dropped, so "x:c" and "c" are the same tag. Attribute names keep theirs, and
        // the callback decides which form it compares.
        if (std::size_t colon = name.find(':'); colon != std::string_view::npos) name.remove_prefix(colon + 1);
        if (name != "c" && name != "row") continue;
        attrs.clear();
        for (;;) {
            while (i < n && space(d[i])) ++i;
            // Both ends of a start tag stop the loop. An attribute that is malformed stops it as
            // well, and the tag is then reported with the attributes read before it.
            if (i >= n || d[i] == '>' || d[i] == '/') break;
            const std::size_t key_start = i;
            while (i < n && d[i] != '=' && !space(d[i]) && d[i] != '>') ++i;
            std::string_view key = d.substr(key_start, i - key_start);
            while (i < n && space(d[i])) ++i;
            if (i >= n || d[i] != '=') break;
            ++i;
            while (i < n && space(d[i])) ++i;
            if (i >= n || (d[i] != '"' && d[i] != '\'')) break;
            const char quote = d[i++];
            const std::size_t close = d.find(quote, i);
            // A value without its closing quote leaves no way to tell where the tag ends, so the
            // whole scan stops and this tag is not reported.
            if (close == std::string_view::npos) return;
            attrs.emplace_back(key, d.substr(i, close - i));
            i = close + 1;
        }
        on_tag(name, attrs);
    }
}

}  // namespace

// The format codes for ids that a workbook may use without writing them out in its styles. An id
// not listed gives an empty view, which callers take as no format.
std::string_view builtin_number_format(std::uint64_t id) {
    switch (id) {
        case 1: return "0";
        case 2: return "0.00";
        case 3: return "#,##0";
        case 4: return "#,##0.00";
        case 9: return "0%";
        case 10: return "0.00%";
        case 11: return "0.00E+00";
        case 12: return "# ?/?";
        case 13: return "# ?\?/??";
        case 14: return "m/d/yyyy";
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return "m/d/yy h:mm";
        case 37: return "#,##0 ;(#,##0)";
        case 38: return "#,##0 ;[Red](#,##0)";
        case 39: return "#,##0.00;(#,##0.00)";
        case 40: return "#,##0.00;[Red](#,##0.00)";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mmss.0";
        case 48: return "##0.0E+0";
        case 49: return "@";
        default: return {};
    }
}

// Turns a cell format, whose font, fill and border are indexes into the workbook's tables, into
// the sheet's own style fields. Indexes outside the tables count as nothing set. Returns none when
// the format shows nothing of its own, so that plain cells cost no record.
std::optional<StyleFields> resolve_cell_xf(const xlsx::CellXf& f, const xlsx::StylesModel& styles) {
    std::optional<RgbaColor> fill;
    // Fills 0 and 1 are the two the file format reserves (none and a gray pattern), so a cell's
    // own fill starts at 2.
    if (f.fill_id > 1 && f.fill_id < styles.fills.size() && styles.fills[f.fill_id].color) {
        fill = rgba(*styles.fills[f.fill_id].color);
    }
    const xlsx::StyleBorder* border = nullptr;
    if (f.border_id > 0 && f.border_id < styles.borders.size()) {
        const xlsx::StyleBorder& b = styles.borders[f.border_id];
        // A border entry with no line on any side is treated as none, even if it names a colour.
        if (!b.top.empty() || !b.bottom.empty() || !b.left.empty() || !b.right.empty()) border = &b;
    }
    std::optional<std::string> number_format;
    if (f.num_fmt_id != 0) {
        // A code the workbook defines for an id wins over the built-in one of the same id.
        if (auto it = styles.number_formats.find(f.num_fmt_id); it != styles.number_formats.end()) {
            number_format = it->second;
        } else if (std::string_view code = builtin_number_format(f.num_fmt_id); !code.empty()) {
            number_format = std::string(code);
        }
    }
    static const xlsx::StyleFont kDefaultFont;
    // Font 0 is the workbook's default font, which plain cells name too. Taking it without
    // applyFont would make each of them styled, because it usually has a name. The default object
    // is static, so the reference stays valid.
    const xlsx::StyleFont& font = (f.font_id >= styles.fonts.size() || (f.font_id == 0 && !f.apply_font))
                                      ? kDefaultFont
                                      : styles.fonts[f.font_id];
    // Font size and vertical alignment are not in this test: they are carried along when something
    // else makes the format styled, but do not make it so by themselves.
    const bool styled = font.bold || font.italic || font.underline || font.strikethrough || fill || font.color ||
                        font.name || border != nullptr || !f.horizontal.empty() || f.wrap_text || number_format;
    if (!styled) return std::nullopt;
    StyleFields s;
    s.align = f.horizontal;
    s.vertical_align = f.vertical;
    if (border != nullptr) {
        s.border_top = border->top;
        s.border_bottom = border->bottom;
        s.border_left = border->left;
        s.border_right = border->right;
    }
    // Opaque black is the colour when the border names none, and also the filler when there is no
    // border at all.
    s.border_color = border != nullptr && border->color ? rgba(*border->color) : RgbaColor{0.0f, 0.0f, 0.0f, 1.0f};
    s.font_family = font.name;
    if (font.color) s.font_color = rgba(*font.color);
    s.font_size = font.size;
    s.bold = font.bold;
    s.italic = font.italic;
    s.underline = font.underline;
    s.strikethrough = font.strikethrough;
    s.fill_color = fill;
    s.number_format = std::move(number_format);
    s.wrap_text = f.wrap_text;
    return s;
}

// Adds one copy of `rule` per readable range to `out`, leaving what is already there. `ranges`
// holds views, whose text must live until the call returns. Ranges are parsed in worksheet
// coordinates and stored in sheet coordinates.
void place_validation_on_ranges(std::vector<DataValidationRecord>& out, const DataValidationRecord& rule,
                                const std::vector<std::string_view>& ranges, const DataOrigin& data_origin) {
    const Origin origin(data_origin);
    // The rule's formulas are written for the first cell of its first range:
    // a later range's copy has them moved to its own first cell, as its
    // relative references read from there. A list's source stays as written.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> first_cell;
    const auto moved = [&](const std::optional<std::string>& formula, std::pair<std::uint64_t, std::uint64_t> at)
        -> std::optional<std::string> {
        // The captured first cell is set by the loop below before this is called, so the first
        // range gets its formulas back unchanged.
        if (!formula || !first_cell || rule.kind == "list" || at == *first_cell) return formula;
        const std::string_view body = sheetcore::trim(*formula);
        const bool with_sign = !body.empty() && body.front() == '=';
        // shift_formula works on a text beginning with "=", which validation formulas usually
        // lack, so it is added for the call and cut off afterwards. For "A1>0" on the ranges
        // "A1:A5 C3:C4" the second copy is moved by two rows and two columns and reads "C3>0".
        const std::string shifted = formula::shift_formula(
            with_sign ? std::string(body) : "=" + std::string(body),
            static_cast<std::int64_t>(at.first) - static_cast<std::int64_t>(first_cell->first),
            static_cast<std::int64_t>(at.second) - static_cast<std::int64_t>(first_cell->second));
        return with_sign ? shifted : shifted.substr(1);
    };
    for (std::string_view text : ranges) {
        std::size_t colon = text.find(':');
        auto from = ref_cell(text.substr(0, colon));
        // A reference without a colon is a range of one cell.
        auto to = colon == std::string_view::npos ? from : ref_cell(text.substr(colon + 1));
        if (!from || !to) continue;
        // Taken before the range is placed, and in worksheet coordinates: the formulas are written
        // for this cell even when the range itself falls outside the data and gets no record.
        if (!first_cell) first_cell = std::pair(std::min(from->first, to->first), std::min(from->second, to->second));
        auto a = origin.place(from->first, from->second);
        auto b = origin.place(to->first, to->second);
        if (!a || !b) continue;
        DataValidationRecord placed = rule;
        placed.range = CellRange{a->first, a->second, b->first, b->second};
        const std::pair<std::uint64_t, std::uint64_t> top_left{std::min(from->first, to->first),
                                                               std::min(from->second, to->second)};
        placed.formula1 = moved(rule.formula1, top_left);
        placed.formula2 = moved(rule.formula2, top_left);
        out.push_back(std::move(placed));
    }
}

// Call it after the sheet's cells are filled, with the origin that filling returned. If the
// worksheet has no part or its part cannot be read, the function returns with `sheet` untouched;
// otherwise the lists it gathers replace those in the sheet.
void read_foreign_sheet_features(const xlsx::WorkbookReader& book, std::size_t index, const DataOrigin& data_origin,
                                 ProjectSheet& sheet) {
    if (index >= book.sheets().size()) return;
    const std::string& worksheet = book.sheets()[index].part;
    if (worksheet.empty()) return;
    auto xml = part_text(book, worksheet);
    if (!xml) return;
    const Origin origin(data_origin);
    const std::size_t slash = worksheet.rfind('/');
    // A part's relationships lie in a "_rels" folder beside it: "xl/worksheets/sheet1.xml" has
    // them in "xl/worksheets/_rels/sheet1.xml.rels". Without that part the map stays empty, and
    // links can then use just their location.
    const std::string rels_name = slash == std::string::npos
                                      ? "_rels/" + worksheet + ".rels"
                                      : worksheet.substr(0, slash) + "/_rels/" + worksheet.substr(slash + 1) + ".rels";
    std::unordered_map<std::string, ReadFeaturesRelationship> rels;
    if (auto text = part_text(book, rels_name)) rels = read_relationships(*text);

    const xlsx::StylesModel& styles = book.styles();
    // Each format is resolved once, whatever number of cells name it.
    std::vector<std::optional<std::optional<StyleFields>>> resolved(styles.cell_xfs.size());
    // Gives a null pointer for a missing or invalid format id, and a pointer to an empty optional
    // for a valid format that shows nothing; callers test for both. In a slot the outer optional
    // tells whether the format was resolved yet, the inner one whether it has a style. The
    // pointers stay valid because `resolved` keeps its size.
    auto style_of = [&](const std::optional<std::string>& s) -> const std::optional<StyleFields>* {
        if (!s) return nullptr;
        auto id = parse_u64_plus(*s);
        if (!id || *id >= styles.cell_xfs.size()) return nullptr;
        auto& slot = resolved[*id];
        if (!slot) slot = resolve_cell_xf(styles.cell_xfs[*id], styles);
        return &*slot;
    };

    // Styled cells are gathered small and made records at the end, once.
    struct StyledCell {
        // Row and column are already in sheet coordinates, and `xf` has been checked against the
        // number of cell formats, so the passes at the end index with it directly.
        std::uint64_t row, col, xf;
    };
    std::vector<StyledCell> styled;
    std::vector<AxisStyleRecord> row_styles;
    std::vector<AxisStyleRecord> col_styles;
    std::vector<MergeRecord> merges;
    std::vector<std::uint64_t> hidden_rows;
    ExcelSheetExtras excel;
    // What a link over a range may reach, read at the first such link.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> extent;
    // Held back as column and pixels until the end, in document order, so that the last width
    // given for a column is the one that stays.
    std::vector<std::pair<std::uint64_t, float>> widths;
    std::uint64_t frozen_rows = 0, frozen_cols = 0;
    bool in_sheet_pr = false;
    // The validation between its start and end tag. While it is empty, text and formula elements
    // met in the worksheet are ignored by the validation branches.
    std::optional<DataValidationRecord> pending;
    std::vector<std::string> pending_ranges;
    int formula = 0;  // which formula of the pending validation collects text
    std::string formula_text[2];
    // Tells a formula element that was read from one that was absent, which the text alone cannot:
    // an absent one leaves the record's formula unset.
    bool collected[2] = {false, false};
    // A rule of the worksheet's extension list (one whose formulas read
    // another worksheet) names its ranges in an "sqref" element and holds
    // each formula in an "f" element.
    bool in_sqref = false;
    std::string sqref_text;

    auto finish_validation = [&]() {
        // Makes a second call harmless, and covers the end tag of a validation that was skipped at
        // its start for having no type.
        if (!pending) return;
        if (collected[0]) pending->formula1 = formula_text[0];
        // A list of items in quotes holds a quote inside an item doubled;
        // the sheet reads the items between the outer quotes as they stand.
        if (pending->kind == "list" && pending->formula1) {
            const std::string_view t = sheetcore::trim(*pending->formula1);
            if (t.size() >= 2 && t.front() == '"' && t.back() == '"') {
                std::string items = "\"";
                const std::string_view inner = t.substr(1, t.size() - 2);
                for (std::size_t k = 0; k < inner.size(); ++k) {
                    items += inner[k];
                    // Steps over the second quote of a pair. The source "a""b,c" with its outer
                    // quotes becomes "a"b,c" with the same outer quotes.
                    if (inner[k] == '"' && k + 1 < inner.size() && inner[k + 1] == '"') ++k;
                }
                pending->formula1 = items + "\"";
            }
        }
        if (collected[1]) pending->formula2 = formula_text[1];
        // These views point into `pending_ranges`, which must not change until the placing is
        // done.
        std::vector<std::string_view> ranges(pending_ranges.begin(), pending_ranges.end());
        place_validation_on_ranges(excel.validations, *pending, ranges, data_origin);
        pending.reset();
    };

    // Keeps the position and the format id alone. A cell without a format attribute has the
    // default format and is skipped, which keeps the list to the cells that name one.
    auto on_cell = [&](std::optional<std::string_view> s, std::optional<std::string_view> ref) {
        if (!s || !ref) return;
        auto id = parse_u64_plus(*s);
        if (!id || *id >= styles.cell_xfs.size()) return;
        auto cell = ref_cell(*ref);
        if (!cell) return;
        auto at = origin.place(cell->first, cell->second);
        if (!at) return;
        styled.push_back(StyledCell{at->first, at->second, *id});
    };
    // Handles a row's own attributes. The row number is required: a row that leaves it out is
    // passed over, as its place is not counted from its neighbours.
    auto on_row = [&](const std::optional<std::string>& r, const std::optional<std::string>& s,
                      const std::optional<std::string>& custom_format, const std::optional<std::string>& custom_height,
                      const std::optional<std::string>& ht, const std::optional<std::string>& hidden) {
        auto row = r ? parse_u32_text(*r) : std::nullopt;
        if (!row) return;
        // Row numbers in the file count from 1 and the origin from 0. With a header and no offset,
        // r="4" is worksheet row 3 and sheet row 2.
        const std::uint64_t worksheet_row = *row == 0 ? 0 : *row - 1;
        if (attribute_true(hidden) && *row >= 1 &&
            worksheet_row >= origin.row)
            hidden_rows.push_back(worksheet_row - origin.row);
        // A row may carry a format id without meaning it for its empty cells; customFormat says
        // that it does.
        if (custom_format == std::optional<std::string>("1")) {
            const std::optional<StyleFields>* style = style_of(s);
            if (style != nullptr && *style && worksheet_row >= origin.row) {
                AxisStyleRecord record;
                // Copies the shared style fields into the base part of the record; the index is
                // the record's own and is set separately.
                static_cast<StyleFields&>(record) = **style;
                record.index = worksheet_row - origin.row;
                row_styles.push_back(std::move(record));
            }
        }
        if (custom_height == std::optional<std::string>("1")) {
            auto points = ht ? read_features_parse_float<float>(*ht) : std::nullopt;
            if (points && *row >= 1 && *row - 1 >= origin.row) {
                // The height stays in points as written, unlike the column widths, which are
                // converted.
                excel.row_heights.push_back(RowHeightRecord{*row - 1 - origin.row, *points});
            }
        }
    };
    auto text = [](std::optional<std::string_view> v) {
        return v ? std::optional<std::string>(std::string(*v)) : std::nullopt;
    };

    // The cells' part first, by hand; the rest of the worksheet through the
    // reader, without it.
    std::string_view document = *xml;
    // Must live as long as the reader below, since `document` may become a view of it.
    std::string rest;
    if (auto bounds = sheet_data_bounds(document)) {
        scan_cell_tags(document.substr(bounds->first, bounds->second - bounds->first),
                       [&](std::string_view name, const RawAttributes& attrs) {
                           if (name == "c") {
                               on_cell(raw_attribute(attrs, "s"), raw_attribute(attrs, "r"));
                               return;
                           }
                           // Finds an attribute by its name after any prefix, where raw_attribute
                           // compares the whole name. The branch for rows in the loop below asks
                           // for the same three names through attribute_value.
                           auto local = [&](std::string_view wanted) -> std::optional<std::string_view> {
                               for (const auto& [key, value] : attrs) {
                                   std::size_t colon = key.find(':');
                                   if ((colon == std::string_view::npos ? key : key.substr(colon + 1)) == wanted) return value;
                               }
                               return std::nullopt;
                           };
                           on_row(text(raw_attribute(attrs, "r")), text(raw_attribute(attrs, "s")),
                                  text(raw_attribute(attrs, "customFormat")), text(local("customHeight")),
                                  text(local("ht")), text(local("hidden")));
                       });
        rest.reserve(document.size() - (bounds->second - bounds->first));
        // The start and end tag of sheetData now stand side by side, so the reader meets an empty
        // element where the cells were.
        rest.append(document.substr(0, bounds->first));
        rest.append(document.substr(bounds->second));
        document = rest;
    }

    // Sees each event of the loop below and collects the conditional formats on its own; the rules
    // are taken from it once the loop is over.
    ConditionalFormatReader rules(data_origin, styles.dxfs);
    XmlPull pull(document);
    for (;;) {
        Event e = pull.next();
        // Malformed XML ends the loop like the end of the document does, and what was gathered up
        // to there is still stored.
        if (e == Event::Eof || e == Event::Error) break;
        if (e == Event::Text) {
            if (rules.wants_text()) rules.on_text(pull.text());
            if (pending && formula != 0) {
                // Appended, not assigned, because the text of one element may arrive in several
                // pieces. The same holds for the ranges' text below.
                formula_text[formula - 1] += pull.text();
                collected[formula - 1] = true;
            }
            if (pending && in_sqref) sqref_text += pull.text();
            continue;
        }
        const std::string_view local = pull.local_name();
        if (e == Event::End) {
            rules.on_end(local);
            if (local == "sheetPr") in_sheet_pr = false;
            else if ((local == "formula1" || local == "formula2" || local == "f") && pending) formula = 0;
            else if (local == "sqref" && in_sqref) {
                in_sqref = false;
                // Split at the end tag, when the text is complete; a piece could end in the middle
                // of a reference.
                for (std::string_view r : split_blanks(sqref_text)) pending_ranges.emplace_back(r);
            } else if (local == "dataValidation") finish_validation();
            continue;
        }
        const bool empty = pull.empty_element();
        // Comes before the branches below, because many of them leave with `continue` and the
        // conditional formats would miss the tag.
        rules.on_start(pull, local);
        // Cells and rows reach this loop when no bounds were found for them, as with an end tag
        // written "</sheetData >". When bounds were found their tags have been cut out, so no cell
        // is recorded twice.
        if (local == "c") {
            on_cell(pull.attr_view("s"), pull.attr_view("r"));
        } else if (local == "row") {
            on_row(pull.attr("r"), pull.attr("s"), pull.attr("customFormat"), pull.attribute_value("customHeight"),
                   pull.attribute_value("ht"), pull.attribute_value("hidden"));
        } else if (local == "mergeCell") {
            // Read at its start tag, whether it is written empty or with an
            // end tag of its own: the element holds nothing else.
            auto ref = pull.attr("ref");
            if (!ref) continue;
            std::size_t colon = ref->find(':');
            // A reference to a single cell merges nothing.
            if (colon == std::string::npos) continue;
            auto a = ref_cell(std::string_view(*ref).substr(0, colon));
            auto b = ref_cell(std::string_view(*ref).substr(colon + 1));
            if (!a || !b) continue;
            // The corners may be written in either order. "B2:D3" gives rows 1 to 2 and columns 1
            // to 3, thus a merge of 2 rows by 3 columns.
            const std::uint64_t r0 = std::min(a->first, b->first), r1 = std::max(a->first, b->first);
            const std::uint64_t c0 = std::min(a->second, b->second), c1 = std::max(a->second, b->second);
            auto at = origin.place(r0, c0);
            if (!at) continue;
            merges.push_back(MergeRecord{at->first, at->second, r1 - r0 + 1, c1 - c0 + 1});
        } else if (local == "col") {
            auto min = pull.attribute_value("min");
            auto max = pull.attribute_value("max");
            const std::optional<std::uint32_t> lo_read = min ? parse_u32_text(*min) : std::nullopt;
            const std::optional<std::uint32_t> hi_read = max ? parse_u32_text(*max) : std::nullopt;
            // Both ends of the column span are needed; an element lacking one or holding an
            // unreadable one is skipped whole.
            if (!lo_read.has_value() || !hi_read.has_value()) continue;
            const std::uint64_t lo = *lo_read, hi = *hi_read;
            const bool hidden = attribute_true(pull.attribute_value("hidden"));
            auto width_text = pull.attribute_value("width");
            auto width = width_text ? read_features_parse_float<float>(*width_text) : std::nullopt;
            // The format of the whole column, which its empty cells show
            // and what is typed into them takes.
            const std::optional<StyleFields>* style = style_of(pull.attribute_value("style"));
            // A format that shows nothing would give a record per column with no effect, so it is
            // treated as no format.
            if (style != nullptr && !*style) style = nullptr;
            // One element may cover all columns of the worksheet. The cap stops it after 4097 of
            // them, so that a span of 1 to 16384 does not make a record for each.
            const std::uint64_t last = std::min<std::uint64_t>(hi, lo + 4096);
            for (std::uint64_t c = lo; c <= last; ++c) {
                // The numbers count from 1, so 0 is no column; it has to be excluded before the
                // subtraction, which would wrap.
                if (c == 0 || c - 1 < origin.col) continue;
                const std::uint64_t at = c - 1 - origin.col;
                if (hidden) excel.hidden_cols.push_back(at);
                // The file counts a column's width in characters, the sheet in pixels: a width of
                // 10 becomes 70.
                if (width) widths.emplace_back(at, *width * 7.0f);
                if (style) {
                    AxisStyleRecord record;
                    static_cast<StyleFields&>(record) = **style;
                    record.index = at;
                    col_styles.push_back(std::move(record));
                }
            }
        } else if (local == "pane") {
            // In a pane that is merely split the same attributes hold a distance instead of a
            // number of rows and columns, so they are read for a frozen one.
            if (pull.attribute_value("state") != std::optional<std::string>("frozen")) continue;
            frozen_rows = saturating_count(pull.attribute_value("ySplit"));
            frozen_cols = saturating_count(pull.attribute_value("xSplit"));
        } else if (local == "sheetPr") {
            // An element written empty has no children, so the flag is not raised for it and
            // cannot stay on for later elements.
            in_sheet_pr = !empty;
        } else if (local == "tabColor") {
            if (!in_sheet_pr) continue;
            // Just a colour written out as rgb is taken; a tab colour given in another way, such
            // as by theme, leaves the field unset.
            if (auto rgb = pull.attribute_value("rgb")) excel.tab_color = rgba(*rgb);
        } else if (local == "hyperlink") {
            // A link over a range ("A2:C4") is a link on each of its cells.
            auto ref = pull.attribute_value("ref");
            if (!ref) continue;
            const std::string_view ref_text = *ref;
            const std::size_t colon = ref_text.find(':');
            auto from = ref_cell(ref_text.substr(0, colon));
            auto to = colon == std::string_view::npos ? from : ref_cell(ref_text.substr(colon + 1));
            if (!from || !to) continue;
            // The corners are put in order first, so that the loops over the cells run upwards.
            auto first = origin.place(std::min(from->first, to->first), std::min(from->second, to->second));
            auto last = origin.place(std::max(from->first, to->first), std::max(from->second, to->second));
            if (!first || !last) continue;
            std::optional<std::string> target;
            // An address's part after "#" is kept as the link's location
            // beside its relationship: the link opens both together.
            std::optional<std::string> location = pull.attribute_value("location");
            if (auto id = pull.attribute_value("id")) {
                if (auto it = rels.find(*id); it != rels.end()) target = it->second.target;
            }
            // The target "book.xlsx" with the location "Sheet2!A1" gives "book.xlsx#Sheet2!A1".
            // With no relationship the next line gives "#Sheet2!A1", a place in the workbook
            // itself.
            if (target && location && !location->empty()) *target += "#" + *location;
            if (!target && location) target = "#" + *location;
            if (!target) continue;
            // Cells past the sheet's content take none, so that a link over
            // whole columns costs no more than the cells the sheet holds;
            // its first cell keeps it whatever the range.
            if (!extent) extent = content_extent(sheet);
            const auto [rows, cols] = *extent;
            // For a link over "A2:A1048576" under a header, on a sheet of 10 rows, the end is cut
            // from 1048574 to 9. The outer max keeps the first cell when the link starts past the
            // content, and the test for 0 keeps the subtraction from wrapping on an empty sheet.
            const std::uint64_t last_row = std::max(first->first, std::min(last->first, rows == 0 ? 0 : rows - 1));
            const std::uint64_t last_col = std::max(first->second, std::min(last->second, cols == 0 ? 0 : cols - 1));
            const std::optional<std::string> tooltip = pull.attribute_value("tooltip");
            for (std::uint64_t r = first->first; r <= last_row; ++r)
                for (std::uint64_t c = first->second; c <= last_col; ++c)
                    excel.hyperlinks.push_back(HyperlinkRecord{r, c, *target, tooltip});
        } else if (local == "autoFilter") {
            if (pending) continue;
            auto ref = pull.attribute_value("ref");
            if (!ref) continue;
            std::size_t colon = ref->find(':');
            // A filter reference without a colon is ignored, leaving the sheet's filter as it was.
            if (colon == std::string::npos) continue;
            auto a = ref_cell(std::string_view(*ref).substr(0, colon));
            auto b = ref_cell(std::string_view(*ref).substr(colon + 1));
            if (!a || !b) continue;
            auto pa = origin.place(a->first, a->second);
            auto pb = origin.place(b->first, b->second);
            if (!pa || !pb) continue;
            excel.autofilter = CellRange{pa->first, pa->second, pb->first, pb->second};
        } else if (local == "dataValidation") {
            auto type = pull.attribute_value("type");
            // A validation without a type accepts any value, so there is no rule to keep.
            // `pending` stays empty and its child elements are ignored.
            if (!type || type->empty()) continue;
            DataValidationRecord rule;
            rule.kind = *type;
            rule.operator_ = pull.attribute_value("operator");
            rule.error_style = pull.attribute_value("errorStyle");
            // Without its error alert the workbook lets every value through,
            // the rule only offering its list or message: here such a rule
            // marks a value it would refuse instead of refusing it.
            if (!attribute_true(pull.attribute_value("showErrorMessage")) && rule.error_style != "warning")
                rule.error_style = "information";
            rule.allow_blank = attribute_true(pull.attribute_value("allowBlank"));
            // The file's attribute means the reverse of its name: when true, the list's arrow is
            // hidden.
            rule.hide_dropdown = attribute_true(pull.attribute_value("showDropDown"));
            pending = std::move(rule);
            pending_ranges.clear();
            // The text outlives the views split from it.
            const std::string sqref = pull.attribute_value("sqref").value_or("");
            // An extension-list rule has no such attribute: this adds nothing, and its ranges come
            // later from the "sqref" element.
            for (std::string_view r : split_blanks(sqref)) pending_ranges.emplace_back(r);
            formula = 0;
            // The buffers are shared by all validations, so without this reset a rule would
            // inherit the formulas of the one before.
            formula_text[0].clear();
            formula_text[1].clear();
            collected[0] = collected[1] = false;
            // An element written empty has no formulas to wait for and is finished at once.
            if (empty) finish_validation();
        } else if ((local == "formula1" || local == "formula2") && pending) {
            // Selects the buffer that the following text goes to. An empty element selects none,
            // so its formula stays unset.
            formula = empty ? 0 : (local == "formula1" ? 1 : 2);
        } else if (local == "f" && pending && formula != 0) {
            // The formula is the element's text alone, without the blanks
            // around it inside formula1 or formula2.
            formula_text[formula - 1].clear();
            // Forgets the blanks that were collected between the start of formula1 or formula2 and
            // this element. Its end tag sets `formula` to 0, which keeps out the blanks that
            // follow.
            collected[formula - 1] = !empty;
            if (empty) formula = 0;
        } else if (local == "sqref" && pending && !empty) {
            in_sqref = true;
            sqref_text.clear();
        }
    }
    // Column elements may overlap and list a column twice. `unique` removes neighbours alone, so
    // the sort has to come first.
    std::sort(excel.hidden_cols.begin(), excel.hidden_cols.end());
    excel.hidden_cols.erase(std::unique(excel.hidden_cols.begin(), excel.hidden_cols.end()), excel.hidden_cols.end());

    std::vector<CellStyleRecord> cell_styles;
    // A first pass resolves each format in use and counts the cells that have a style, so that the
    // records are allocated once at their final number.
    std::size_t kept = 0;
    for (const StyledCell& c : styled) {
        auto& slot = resolved[c.xf];
        if (!slot) slot = resolve_cell_xf(styles.cell_xfs[c.xf], styles);
        kept += slot->has_value();
    }
    cell_styles.reserve(kept);
    for (const StyledCell& c : styled) {
        // Both optionals can be read here without a test for the outer one, since the pass above
        // has filled the slot of each format used.
        const std::optional<StyleFields>& style = *resolved[c.xf];
        if (!style) continue;
        cell_styles.push_back(CellStyleRecord{*style, c.row, c.col, std::nullopt});
    }
    // Swapping with an empty vector gives the memory back at once; clear() would keep it while the
    // comments are read.
    std::vector<StyledCell>().swap(styled);

    // Comments join the cell styles: the first record of the cell, else a
    // record of their own.
    auto comments = read_comments(book, worksheet, rels, origin);
    // Indexes the records of commented cells alone, so a sheet with many styled cells and few
    // comments builds a small map. `emplace` keeps the first record when a cell has several.
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::size_t> first_record;
    if (!comments.empty()) {
        for (std::size_t i = 0; i < cell_styles.size(); ++i) {
            auto key = std::pair{cell_styles[i].row, cell_styles[i].col};
            if (comments.count(key) != 0) first_record.emplace(key, i);
        }
    }
    for (auto& [at, text] : comments) {
        if (auto it = first_record.find(at); it != first_record.end()) {
            cell_styles[it->second].comment = std::move(text);
        } else {
            // The cell has no style, so the record keeps the default style fields and carries the
            // comment alone. The map is ordered, so these records follow by row and then column.
            CellStyleRecord record;
            record.row = at.first;
            record.col = at.second;
            record.comment = std::move(text);
            cell_styles.push_back(std::move(record));
        }
    }

    sheet.cell_styles = std::move(cell_styles);
    sheet.row_styles = std::move(row_styles);
    sheet.col_styles = std::move(col_styles);
    sheet.merges = std::move(merges);
    // A row the worksheet hides stays hidden; the sheet shows the others.
    std::sort(hidden_rows.begin(), hidden_rows.end());
    hidden_rows.erase(std::unique(hidden_rows.begin(), hidden_rows.end()), hidden_rows.end());
    // With no hidden row found, the sheet keeps whatever this member held before; the lists above
    // are replaced even when empty.
    if (!hidden_rows.empty()) sheet.hidden_rows = std::move(hidden_rows);
    sheet.excel = std::move(excel);
    for (const auto& [col, px] : widths) {
        // Columns before this one that have no width yet get 120 pixels. A first width for column
        // 3 thus makes a list of four, the first three at 120.
        if (col >= sheet.col_widths.size()) sheet.col_widths.resize(col + 1, 120.0f);
        sheet.col_widths[col] = px;
    }
    // The pane counts worksheet rows and columns; the rows before the data
    // (its header among them, which the sheet shows as its column names)
    // are no rows of the sheet.
    sheet.frozen_rows = frozen_rows > origin.row ? frozen_rows - origin.row : 0;
    // Frozen columns that lie before the data are not on the sheet and are deducted: 3 frozen with
    // the data starting at column 2 leaves 1. The comparison keeps the subtraction from wrapping.
    sheet.frozen_cols = frozen_cols > origin.col ? frozen_cols - origin.col : 0;
    sheet.conditional_rules = rules.take();
}

// Reads the conditional formats alone, for a caller that does not want the other features. A bad
// index or an unreadable part gives an empty list. The rules are placed by `origin`, so it must
// match the sheet they are meant for.
std::vector<ConditionalRule> read_worksheet_conditional_rules(const xlsx::WorkbookReader& book, std::size_t index,
                                                              const DataOrigin& origin) {
    if (index >= book.sheets().size() || book.sheets()[index].part.empty()) return {};
    auto xml = part_text(book, book.sheets()[index].part);
    if (!xml) return {};
    // The cells are passed over unread.
    std::string_view document = *xml;
    std::string rest;
    // The same cut as in read_foreign_sheet_features; if no bounds are found, the reader goes
    // through the whole worksheet with the same result, just more slowly.
    if (auto bounds = sheet_data_bounds(document)) {
        rest.reserve(document.size() - (bounds->second - bounds->first));
        rest.append(document.substr(0, bounds->first));
        rest.append(document.substr(bounds->second));
        document = rest;
    }
    ConditionalFormatReader rules(origin, book.styles().dxfs);
    XmlPull pull(document);
    // Malformed XML stops the loop, and the rules completed before it are still returned.
    for (Event e = pull.next(); e != Event::Eof && e != Event::Error; e = pull.next()) {
        if (e == Event::Text) {
            if (rules.wants_text()) rules.on_text(pull.text());
        } else if (e == Event::End) {
            rules.on_end(pull.local_name());
        } else {
            rules.on_start(pull, pull.local_name());
        }
    }
    return rules.take();
}

}  // namespace projectdef
