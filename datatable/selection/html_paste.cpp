/*
 * Turns an HTML table, as a spreadsheet puts it on the clipboard, into per-cell styles, column
 * widths, row heights and text flags. parse_html_table drives it: scan_rows cuts the input into
 * rows and cells, class_formats gathers number formats from style rules, and each cell's format
 * and look are then interned into one new style sheet. Tags are found in a lower-cased copy while
 * values are cut from the original at the same offsets, so the two strings must keep equal
 * lengths. A cell's text serves only to infer a number format and is not part of the result.
 */
#include "datatable/selection/html_paste.h"

#include "platform/core/ascii.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <unordered_map>

namespace datatable {
namespace {

constexpr std::string_view kSpaces = " \t\n\v\f\r";

using platform::ascii_lower;
using platform::ascii_lowercase;
using platform::trim_ascii;

// A number read whole, one leading "+" allowed (from_chars takes none).
template <class T>
std::optional<T> parse_whole(std::string_view s) {
    // Failure has one form, an empty result, whether the text is blank, not a number, out of range
    // for T or followed by anything else.
    s = trim_ascii(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    T v{};
    const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The read must reach the end of the text: "12" gives 12, while "12px" and "50%" give nothing,
    // so callers cut off a unit first.
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// Replaces in place from left to right; `from` must not be empty, as an empty needle would match
// at every position.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        // Steps over the inserted text, so a replacement is not itself searched again.
        pos += to.size();
    }
}

// Strings rather than characters, because all but the dollar sign take several bytes in UTF-8.
// inferred_format looks for the sign a cell uses, and looks_numeric strips them all.
constexpr std::array<std::string_view, 19> kCurrencySigns = {
    "$", "\u00A2", "\u00A3", "\u00A5", "\u0E3F", "\u20A1", "\u20A6", "\u20A9", "\u20AA", "\u20AB",
    "\u20AC", "\u20B1", "\u20B2", "\u20B4", "\u20B5", "\u20B8", "\u20B9", "\u20BA", "\u20BD"};

// Where a tag name starting at `pos` ends as a whole name: followed by white
// space, "/", ">" or the end.
bool tag_name_ends(std::string_view text, std::size_t pos) {
    // Callers pass text cut at their own limit, so a name that touches that limit counts as whole.
    if (pos >= text.size()) return true;
    const char c = text[pos];
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '/' || c == '>';
}

// The style's width wins; the width attribute is read when the style has none or has one that
// css_length_px can't read. An attribute of "64" or "64px" gives 64, one of "50%" gives nothing.
std::optional<float> width_of(std::string_view tag, const std::string& style) {
    if (auto w = css_length_px(style, "width")) return w;
    const auto attr = html_attr(tag, "width");
    if (!attr) return std::nullopt;
    std::string_view v = trim_ascii(*attr);
    while (v.size() >= 2 && v.substr(v.size() - 2) == "px") v.remove_suffix(2);
    return parse_whole<float>(v);
}

// The content with every tag removed (a lone ">" too), trimmed and decoded.
std::string cell_text(std::string_view content) {
    std::string bare;
    bare.reserve(content.size());
    for (std::size_t i = 0; i < content.size(); ++i) {
        if (content[i] == '<') {
            const auto close = content.find('>', i);
            // A tag that is never closed swallows the rest of the content.
            if (close == std::string_view::npos) break;
            i = close;
        } else if (content[i] != '>') {
            bare.push_back(content[i]);
        }
    }
    // Entities are decoded after the tags are gone, so an escaped "<" in the cell stays as text
    // instead of being taken for a tag.
    return std::string(trim_ascii(decode_entities(trim_ascii(bare))));
}

// One td as scanned. The style, format and class strings are raw attribute values with their
// entities still encoded; whoever reads them decodes them if needed.
struct HtmlCell {
    std::string style;
    std::string text;
    std::optional<std::string> sheets_format;
    std::optional<std::string> class_names;
    std::optional<float> width;
};

// The height is in pixels and is empty when the row's own style gives none that can be read.
struct HtmlRow {
    std::vector<HtmlCell> cells;
    std::optional<float> height;
};

// Expects `low` to be the lower-cased `html`, byte for byte, since each offset found in one is
// used in the other. Rows come back in document order, and each has at least one cell.
std::vector<HtmlRow> scan_rows(std::string_view html, const std::string& low) {
    std::vector<HtmlRow> rows;
    const std::string_view lv = low;
    std::size_t pos = 0;
    while (true) {
        const auto tr = low.find("<tr", pos);
        if (tr == std::string::npos || html.size() - tr < 3) break;
        const auto tag_end = low.find('>', tr);
        if (tag_end == std::string::npos) break;
        const std::string_view row_tag = html.substr(tr, tag_end - tr + 1);
        HtmlRow row;
        if (auto style = html_attr(row_tag, "style")) row.height = css_length_px(*style, "height");
        // A row without a closing tag runs to the end of the input and is the last one read.
        const auto close = low.find("</tr", tag_end + 1);
        const std::size_t row_end = close == std::string::npos ? html.size() : close;
        std::size_t cp = tag_end + 1;
        while (cp < row_end) {
            auto td = low.find("<td", cp);
            // Passes over longer tag names that merely start with "td". The view stops at the
            // row's end, so a match beyond it is not examined.
            while (td != std::string::npos && td < row_end && !tag_name_ends(lv.substr(0, row_end), td + 3)) {
                td = low.find("<td", td + 3);
            }
            if (td == std::string::npos || td >= row_end) break;
            const auto gt = low.find('>', td);
            if (gt == std::string::npos || gt >= row_end) break;
            const std::string_view tag = html.substr(td, gt - td + 1);
            const auto td_close = low.find("</td", gt + 1);
            // A cell ends at the next closing td, or at the row's end when none comes before it.
            // This keeps a cell from reaching into the following row.
            const std::size_t content_end = td_close == std::string::npos || td_close > row_end ? row_end : td_close;
            HtmlCell cell;
            cell.style = html_attr(tag, "style").value_or("");
            cell.width = width_of(tag, cell.style);
            cell.sheets_format = html_attr(tag, "data-sheets-numberformat");
            cell.class_names = html_attr(tag, "class");
            cell.text = cell_text(html.substr(gt + 1, content_end - gt - 1));
            row.cells.push_back(std::move(cell));
            // Resuming at the content's end moves past this cell's opening tag, so the loop
            // advances with each cell.
            cp = content_end;
        }
        // Dropping rows without cells lets parse_html_table take the table's width from the first
        // row knowing it isn't zero.
        if (!row.cells.empty()) rows.push_back(std::move(row));
        if (close == std::string::npos) break;
        // Skips the five characters of the closing tag. If the input stops inside that tag, the
        // position lies past the end and the next find simply fails.
        pos = close + 5;
    }
    return rows;
}

// Gives one entry per col element, empty where it states no usable width, so that an entry's index
// stays the element's position.
std::vector<std::optional<float>> col_element_widths(std::string_view html, const std::string& low) {
    std::vector<std::optional<float>> widths;
    std::size_t pos = 0;
    while ((pos = low.find("<col", pos)) != std::string::npos) {
        // Keeps colgroup from being counted as a column.
        if (!tag_name_ends(low, pos + 4)) {
            pos += 4;
            continue;
        }
        const auto gt = low.find('>', pos);
        if (gt == std::string::npos) break;
        const std::string_view tag = html.substr(pos, gt - pos + 1);
        widths.push_back(width_of(tag, html_attr(tag, "style").value_or("")));
        pos = gt + 1;
    }
    return widths;
}

// Takes an unsigned char because a plain char may be signed, and the test for bytes from 0x80 up
// would then fail.
bool class_char(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c >= 0x80;  // other Unicode letters and digits, taken by their bytes
}

// Maps a class name to its number format by splitting the whole input at each "}", without looking
// for style elements. A rule for .xl65 that holds mso-number-format:"0\.00" gives xl65 the code
// 0.00. When a class has a format in several rules, the last one stands.
std::unordered_map<std::string, std::string> class_formats(std::string_view html) {
    std::unordered_map<std::string, std::string> map;
    std::size_t start = 0;
    while (start < html.size()) {
        auto end = html.find('}', start);
        // The last piece may lack its brace; `start` then becomes one past the size, which ends
        // the loop.
        if (end == std::string_view::npos) end = html.size();
        const std::string_view piece = html.substr(start, end - start);
        start = end + 1;
        const auto brace = piece.find('{');
        if (brace == std::string_view::npos) continue;
        const std::string_view decls = piece.substr(brace + 1);
        if (ascii_lowercase(decls).find("mso-number-format") == std::string::npos) continue;
        const auto code = mso_number_format(decls);
        if (!code) continue;
        std::string_view selectors = piece.substr(0, brace);
        while (!selectors.empty()) {
            const auto comma = selectors.find(',');
            const std::string_view sel = selectors.substr(0, comma);
            selectors = comma == std::string_view::npos ? std::string_view{} : selectors.substr(comma + 1);
            // The last dot is taken because the piece before the first brace also holds whatever
            // markup precedes the rule. It also means that "td.a.b" is filed under b, and a
            // selector with no class is skipped.
            const auto dot = sel.rfind('.');
            if (dot == std::string_view::npos) continue;
            std::size_t e = dot + 1;
            while (e < sel.size() && class_char(static_cast<unsigned char>(sel[e]))) ++e;
            if (e > dot + 1) map[std::string(sel.substr(dot + 1, e - dot - 1))] = *code;
        }
    }
    return map;
}

// Key 2 of a data-sheets-numberformat JSON object.
std::optional<std::string> sheets_format_code(std::string_view attr) {
    // The JSON sits in an attribute, where its quotes may be written as entities, so they are
    // decoded before the key is searched for. For example {"1":2,"2":"0.00"} gives 0.00.
    const std::string json = decode_entities(attr);
    auto pos = json.find("\"2\"");
    if (pos == std::string::npos) return std::nullopt;
    pos += 3;
    while (pos < json.size() && kSpaces.find(json[pos]) != std::string_view::npos) ++pos;
    if (pos >= json.size() || json[pos] != ':') return std::nullopt;
    ++pos;
    while (pos < json.size() && kSpaces.find(json[pos]) != std::string_view::npos) ++pos;
    // Only a string value is accepted; a number or an object under this key gives nothing, and the
    // caller tries its next source.
    if (pos >= json.size() || json[pos] != '"') return std::nullopt;
    std::string s;
    for (++pos; pos < json.size() && json[pos] != '"'; ++pos) {
        // An escaped quote must not end the string. Apart from n, r and t, the character after a
        // backslash is kept as it is.
        if (json[pos] == '\\' && pos + 1 < json.size()) {
            const char n = json[++pos];
            s.push_back(n == 'n' ? '\n' : n == 'r' ? '\r' : n == 't' ? '\t' : n);
        } else {
            s.push_back(json[pos]);
        }
    }
    return normalize_number_format(s);
}

// Guesses a format from how the text is written, testing percent, then currency, then grouping
// commas. "12.5%" gives 0.0%, "$1,234.50" gives $#,##0.00 and "1,234" gives #,##0. A plain "42"
// gives nothing, so the cell gets no format from its text.
std::optional<std::string> inferred_format(std::string_view raw) {
    const std::string_view text = trim_ascii(raw);
    if (!text.empty() && text.back() == '%') {
        const std::string_view number = text.substr(0, text.size() - 1);
        if (looks_numeric(number)) {
            const uint64_t d = decimal_places(number);
            return d == 0 ? std::string("0%") : "0." + std::string(d, '0') + "%";
        }
    }
    std::size_t sign_at = std::string_view::npos;
    std::string_view sign;
    for (std::string_view s : kCurrencySigns) {
        const auto p = text.find(s);
        // The sign nearest the start wins. A sign that is absent yields npos, which is not less
        // than any position, so it can't be chosen.
        if (p < sign_at) {
            sign_at = p;
            sign = s;
        }
    }
    if (sign_at != std::string_view::npos && looks_numeric(text)) {
        const std::string base = grouped_number_format(decimal_places(text));
        std::size_t lead = 0;
        while (lead < text.size() && (text[lead] == ' ' || text[lead] == '(' || text[lead] == '+' || text[lead] == '-')) {
            ++lead;
        }
        // The sign leads if only spaces, an opening bracket, plus or minus stand before it. In
        // "-$5" both positions are 1, giving $#,##0; in "5 €" the skip stops at 0, so the sign
        // goes after the digits.
        return lead == sign_at ? std::string(sign) + base : base + std::string(sign);
    }
    if (text.find(',') != std::string_view::npos && looks_numeric(text)) {
        return grouped_number_format(decimal_places(text));
    }
    return std::nullopt;
}

// What a style attribute says about one cell. For align, 0 means unset, 1 left, 2 center and 3
// right; empty options mean the style gave no usable value.
struct CellLook {
    bool bold = false, italic = false, underline = false, strike = false;
    std::optional<sheetcore::Rgba> color;
    std::optional<sheetcore::Rgba> fill;
    uint8_t align = 0;
    std::optional<float> size;
};

// Reads declarations from left to right, so a later one for the same property replaces the
// earlier. Underline and strike differ: they add up over all the decoration declarations.
CellLook read_declarations(std::string_view style) {
    CellLook look;
    std::size_t start = 0;
    while (start <= style.size()) {
        auto end = style.find(';', start);
        if (end == std::string_view::npos) end = style.size();
        const std::string_view decl = trim_ascii(style.substr(start, end - start));
        start = end + 1;
        const auto colon = decl.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string name = ascii_lowercase(trim_ascii(decl.substr(0, colon)));
        const std::string value = ascii_lowercase(trim_ascii(decl.substr(colon + 1)));
        if (name == "font-weight") {
            const auto w = parse_whole<uint64_t>(value);
            // A numeric weight is bold from 700 up, so "600" isn't; an unreadable weight also
            // clears an earlier bold.
            look.bold = value == "bold" || (w && *w >= 700);
        } else if (name == "font-style") {
            look.italic = value == "italic" || value == "oblique";
        } else if (name == "text-decoration" || name == "text-decoration-line") {
            look.underline = look.underline || value.find("underline") != std::string::npos;
            look.strike = look.strike || value.find("line-through") != std::string::npos;
        } else if (name == "color") {
            look.color = parse_css_color(value);
        } else if (name == "background-color") {
            // A transparent value leaves the fill as it stands, whereas a color that
            // parse_css_color can't read sets it to none.
            if (value != "transparent" && value.rfind("rgba(0,0,0,0", 0) != 0) look.fill = parse_css_color(value);
        } else if (name == "text-align") {
            look.align = value == "left" ? 1 : value == "center" ? 2 : value == "right" ? 3 : 0;
        } else if (name == "font-size") {
            // Cuts the unit's letters and keeps the number as written, so "11pt" gives 11. "120%"
            // has no letters at its end, fails the whole-number-text check and leaves the size
            // unset.
            std::string_view v = value;
            while (!v.empty() && ((v.back() >= 'a' && v.back() <= 'z'))) v.remove_suffix(1);
            if (const auto s = parse_whole<float>(v); s && *s > 0) look.size = *s;
        }
    }
    return look;
}

}  // namespace

// Returns the raw value in its original case, entities included. The search runs on a lower-cased
// tag, so `name` must be given in lower case, and the value must be quoted directly after the
// equals sign.
std::optional<std::string> html_attr(std::string_view tag, std::string_view name) {
    const std::string low = ascii_lowercase(tag);
    for (const char quote : {'"', '\''}) {
        const std::string needle = std::string(name) + "=" + quote;
        const auto p = low.find(needle);
        if (p == std::string::npos) continue;
        const auto from = p + needle.size();
        const auto to = tag.find(quote, from);
        if (to == std::string_view::npos) continue;
        return std::string(tag.substr(from, to - from));
    }
    return std::nullopt;
}

// Lengths in px or without a unit are taken as pixels, and points are scaled by 4/3, so
// "height:15pt" gives 20. Other units give nothing. `property` must be in lower case.
std::optional<float> css_length_px(std::string_view style, std::string_view property) {
    const std::string low = ascii_lowercase(style);
    const auto p = low.find(std::string(property) + ":");
    if (p == std::string::npos) return std::nullopt;
    const auto from = p + property.size() + 1;
    const auto to = low.find_first_of(";}", from);
    std::string_view v = trim_ascii(std::string_view(low).substr(from, to == std::string::npos ? std::string::npos : to - from));
    if (v.size() >= 2 && v.substr(v.size() - 2) == "px") return parse_whole<float>(v.substr(0, v.size() - 2));
    if (v.size() >= 2 && v.substr(v.size() - 2) == "pt") {
        const auto n = parse_whole<float>(v.substr(0, v.size() - 2));
        return n ? std::optional<float>(*n * 4.0f / 3.0f) : std::nullopt;
    }
    return parse_whole<float>(v);
}

std::string decode_entities(std::string_view text) {
    std::string s(text);
    if (s.find('&') == std::string::npos) return s;
    replace_all(s, "&quot;", "\"");
    replace_all(s, "&#34;", "\"");
    replace_all(s, "&#039;", "'");
    replace_all(s, "&#39;", "'");
    replace_all(s, "&apos;", "'");
    replace_all(s, "&lt;", "<");
    replace_all(s, "&gt;", ">");
    // The ampersand comes last: "&amp;lt;" must become "&lt;" and stop there, but decoding it
    // first would leave an entity for the later steps to decode again.
    replace_all(s, "&amp;", "&");
    return s;
}

std::optional<std::string> mso_number_format(std::string_view text) {
    // Inside a style attribute the quotes around the format may be entities, and the test for a
    // quoted value below needs real ones.
    const std::string decoded = decode_entities(text);
    constexpr std::string_view key = "mso-number-format:";
    const auto p = ascii_lowercase(decoded).find(key);
    if (p == std::string::npos) return std::nullopt;
    std::size_t pos = p + key.size();
    while (pos < decoded.size() && (decoded[pos] == ' ' || decoded[pos] == '\t')) ++pos;
    std::string raw;
    if (pos < decoded.size() && decoded[pos] == '"') {
        for (++pos; pos < decoded.size() && decoded[pos] != '"'; ++pos) {
            // In a quoted value a backslash makes the next character literal and is dropped
            // itself: \#\,\#\#0\.00 becomes #,##0.00. An escaped quote therefore doesn't end the
            // value, nor does a semicolon.
            if (decoded[pos] == '\\' && pos + 1 < decoded.size()) ++pos;
            raw.push_back(decoded[pos]);
        }
    } else {
        const auto semi = decoded.find(';', pos);
        raw = std::string(trim_ascii(std::string_view(decoded).substr(pos, semi == std::string::npos ? std::string::npos : semi - pos)));
    }
    return normalize_number_format(raw);
}

// Brings codes from the style and from the JSON attribute to one form. An empty result means no
// format, which lets parse_html_table go on to its next source.
std::optional<std::string> normalize_number_format(std::string_view raw) {
    std::string s;
    s.reserve(raw.size());
    for (char c : raw) {
        if (c != '"') s.push_back(c);
    }
    std::size_t pos = 0;
    // Reduces a bracketed currency and locale to its sign: [$€-407]#,##0.00 becomes €#,##0.00, and
    // [$-409]h:mm, which has no sign, becomes h:mm.
    while ((pos = s.find("[$", pos)) != std::string::npos) {
        const auto close = s.find(']', pos);
        if (close == std::string::npos) break;
        const std::string content = s.substr(pos + 2, close - pos - 2);
        const std::string sign = content.substr(0, content.find('-'));
        s.replace(pos, close - pos + 1, sign);
        pos += sign.size();
    }
    const std::string code(trim_ascii(s));
    if (code.empty()) return std::nullopt;
    const std::string low = ascii_lowercase(code);
    // Both spellings yield exactly "@", the value parse_html_table compares with to set a cell's
    // text flag.
    if (low == "@" || low == "text") return std::string("@");
    // General counts as no format, so a cell marked that way can still get one inferred from its
    // text.
    if (low == "general") return std::nullopt;
    if (low == "percent") return std::string("0.00%");
    if (low == "currency") return std::string("$#,##0.00");
    if (low == "short date") return std::string("M/D/YYYY");
    if (low == "general date") return std::string("M/D/YYYY h:mm:ss");
    return code;
}

// Strips currency signs, spaces, brackets and commas, then asks for a complete number:
// "(1,234.50)" is tested as 1234.50. A lone "$" leaves nothing and fails. A percent sign isn't
// stripped, so inferred_format cuts it off beforehand.
bool looks_numeric(std::string_view text) {
    std::string s(text);
    for (std::string_view drop : {"\u00A0", "\u202F"}) replace_all(s, drop, "");
    for (std::string_view sign : kCurrencySigns) replace_all(s, sign, "");
    std::erase_if(s, [](char c) { return c == ' ' || c == '(' || c == ')' || c == ','; });
    return parse_whole<double>(s).has_value();
}

uint64_t decimal_places(std::string_view text) {
    const auto dot = text.rfind('.');
    if (dot == std::string_view::npos) return 0;
    uint64_t n = 0;
    for (std::size_t i = dot + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++n;
    return n;
}

std::string grouped_number_format(uint64_t decimals) {
    return decimals == 0 ? std::string("#,##0") : "#,##0." + std::string(decimals, '0');
}

// Understands hex colors of 3, 4, 6 or 8 digits and rgb() in lower case; anything else, color
// names included, gives nothing. Channels are scaled so that 255 becomes 1.
std::optional<sheetcore::Rgba> parse_css_color(std::string_view raw) {
    const std::string_view text = trim_ascii(raw);
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (!text.empty() && text.front() == '#') {
        const std::string_view d = text.substr(1);
        for (char c : d) {
            if (hex(c) < 0) return std::nullopt;
        }
        // Alpha starts at 1 and is overwritten only by the 4 and 8 digit forms.
        std::array<float, 4> ch{0, 0, 0, 1};
        if (d.size() == 3 || d.size() == 4) {
            // Multiplying by 17 doubles the digit, as the short form means: f is 15 * 17 = 255,
            // the same as ff.
            for (std::size_t i = 0; i < d.size(); ++i) ch[i] = static_cast<float>(hex(d[i]) * 17) / 255.0f;
        } else if (d.size() == 6 || d.size() == 8) {
            for (std::size_t i = 0; i < d.size() / 2; ++i) {
                ch[i] = static_cast<float>(hex(d[2 * i]) * 16 + hex(d[2 * i + 1])) / 255.0f;
            }
        } else {
            return std::nullopt;
        }
        return sheetcore::Rgba{ch[0], ch[1], ch[2], ch[3]};
    }
    if (text.rfind("rgb(", 0) == 0 && text.back() == ')') {
        // The text is at least five characters here, since the prefix ends in "(" and the last
        // character is ")", so the subtraction can't wrap.
        std::string_view inner = text.substr(4, text.size() - 5);
        std::array<float, 3> ch{};
        for (std::size_t i = 0; i < 3; ++i) {
            const auto comma = inner.find(',');
            // The first two channels must be followed by a comma; the third may end the list.
            if (i < 2 && comma == std::string_view::npos) return std::nullopt;
            const auto v = parse_whole<float>(inner.substr(0, comma));
            if (!v) return std::nullopt;
            ch[i] = *v / 255.0f;
            inner = comma == std::string_view::npos ? std::string_view{} : inner.substr(comma + 1);
        }
        return sheetcore::Rgba{ch[0], ch[1], ch[2], 1.0f};
    }
    return std::nullopt;
}

// Gives nothing when no row with a cell is found. Otherwise the styles are stored row by row, the
// cell at row r and column c at index r * width + c.
std::optional<ParsedHtmlTable> parse_html_table(std::string_view html) {
    if (html.empty()) return std::nullopt;
    const std::string low = ascii_lowercase(html);
    std::vector<HtmlRow> rows = scan_rows(html, low);
    if (rows.empty()) return std::nullopt;

    ParsedHtmlTable out;
    auto sheet = std::make_shared<sheetcore::StyleSheet>();
    (void)sheet->intern_border(sheetcore::BorderEntry{});
    const auto general = sheet->intern_number_format(std::make_shared<const std::string>("General"));
    const uint16_t general_id = general ? *general : 0;
    // Built from the original input, not the lower-cased copy, so that class names match the
    // cells' class attributes case for case.
    const auto classes = class_formats(html);

    // Ragged rows are padded or cut to the first row's width, so every cell
    // keeps its column.
    const uint64_t width = rows.front().cells.size();
    out.styles.width = width;
    out.styles.cells.reserve(rows.size() * width);
    // Runs parallel to the styles: each path through the inner loop pushes exactly one entry to
    // both, or later cells would shift.
    FlagGrid flags{{}, width};
    flags.flags.reserve(rows.size() * width);
    bool any_text_flag = false;
    for (const HtmlRow& row : rows) {
        out.row_heights.push_back(row.height);
        for (uint64_t c = 0; c < width; ++c) {
            if (c >= row.cells.size()) {
                out.styles.cells.push_back(std::nullopt);
                flags.flags.push_back(0);
                continue;
            }
            const HtmlCell& cell = row.cells[c];
            // The sources are tried from the most to the least explicit: the sheets attribute, the
            // cell's own style, its classes, then its text. The first to yield a code wins.
            std::optional<std::string> code;
            if (cell.sheets_format) code = sheets_format_code(*cell.sheets_format);
            if (!code) code = mso_number_format(cell.style);
            if (!code && cell.class_names) {
                std::string_view names = *cell.class_names;
                // Classes are tried in the order the attribute lists them, up to the first that
                // has a format.
                while (!code && !names.empty()) {
                    const auto b = names.find_first_not_of(kSpaces);
                    if (b == std::string_view::npos) break;
                    names.remove_prefix(b);
                    const auto e = names.find_first_of(kSpaces);
                    const std::string name(names.substr(0, e));
                    names = e == std::string_view::npos ? std::string_view{} : names.substr(e);
                    if (const auto it = classes.find(name); it != classes.end()) code = it->second;
                }
            }
            if (!code) code = inferred_format(cell.text);
            const CellLook look = read_declarations(cell.style);
            const bool styled = code || look.bold || look.italic || look.underline || look.strike || look.color ||
                                look.fill || look.align || look.size;
            // A cell with neither format nor look gets no style at all, rather than one made of
            // defaults.
            if (!styled) {
                out.styles.cells.push_back(std::nullopt);
                flags.flags.push_back(0);
                continue;
            }
            sheetcore::Font font;
            font.color = look.color;
            font.size = look.size.value_or(12.0f);
            font.bold = look.bold;
            font.italic = look.italic;
            font.underline = look.underline;
            font.strikethrough = look.strike;
            sheetcore::Style style;
            if (auto f = sheet->intern_font(font)) style.font = *f;
            if (auto f = sheet->intern_fill(sheetcore::FillEntry{look.fill})) style.fill = *f;
            style.border = 1;
            // Set first so that a cell styled only by its look, or whose code can't be interned,
            // still has the General format.
            style.number_format = general_id;
            if (code) {
                if (auto n = sheet->intern_number_format(std::make_shared<const std::string>(*code))) style.number_format = *n;
            }
            style.align = look.align;
            out.styles.cells.push_back(style);
            const bool text_flag = code && *code == "@";
            flags.flags.push_back(text_flag ? 1 : 0);
            any_text_flag = any_text_flag || text_flag;
        }
    }
    out.col_widths = col_element_widths(html, low);
    // The first row's cell widths step in when there are no col elements or none states a width. A
    // single stated width is enough to keep the col list, gaps included.
    if (std::none_of(out.col_widths.begin(), out.col_widths.end(), [](const auto& w) { return w.has_value(); })) {
        out.col_widths.clear();
        for (const HtmlCell& cell : rows.front().cells) out.col_widths.push_back(cell.width);
    }
    // The flags are handed over only if some cell is text; otherwise type_flags stays as the
    // result was created.
    if (any_text_flag) out.type_flags = std::move(flags);
    // Both members share one sheet. The copy has to come before the move below, which empties the
    // local pointer.
    out.styles.style_sheet = sheet;
    out.style_sheet = std::move(sheet);
    return out;
}

}  // namespace datatable
