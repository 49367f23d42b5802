/*
 * Reads the styles part of a workbook into a StylesModel in one pass over its XML.
 * read_styles_part pulls the events and passes them to StylesReader, whose start opens an item and
 * collects its attributes and children, and whose end appends the finished item to the model. Cell
 * formats refer to fonts, fills and borders by position, so even an empty element has to add its
 * entry. Damaged values fall back to defaults or are passed over, and broken XML ends the reading
 * with what was gathered so far.
 */
#include "platform/xlsx/styles_reader.h"

#include <charconv>

#include "platform/core/utf8.h"
#include "platform/xlsx/xml_pull.h"

namespace xlsx {

namespace {

// The whole text must be a number that fits: a missing or empty value, "12a", "-1" and an overflow
// all give 0, the first entry of the table referred to.
std::uint64_t parse_id(const std::optional<std::string>& text) {
    std::uint64_t v = 0;
    if (!text || text->empty()) return 0;
    auto r = std::from_chars(text->data(), text->data() + text->size(), v);
    if (r.ec != std::errc() || r.ptr != text->data() + text->size()) return 0;
    return v;
}

// An attribute's value; one that is not UTF-8 text reads as empty, since
// the style's texts go on into the project's metadata, which is UTF-8.
std::optional<std::string> text_attr(const XmlPull& x, std::string_view name) {
    std::optional<std::string> v = x.attr(name);
    // The value becomes empty but stays present, so callers still see an attribute that was there;
    // an absent one stays absent.
    if (v && !platform::utf8_valid(*v)) v->clear();
    return v;
}

// A format code with its references replaced, or as written when one of
// them does not decode.
std::optional<std::string> format_code_attr(const XmlPull& x) {
    std::optional<std::string> v = x.attr("formatCode");
    if (!v) {
        if (auto raw = x.raw_attr("formatCode")) v = std::string(*raw);
    }
    if (v && !platform::utf8_valid(*v)) v->clear();
    return v;
}

bool flag(const std::optional<std::string>& text) { return text && *text == "1"; }
// An XML Schema boolean, as other programs write the quote prefix.
bool schema_boolean(const std::optional<std::string>& text) { return text && (*text == "1" || *text == "true"); }

// A font property element (b, i, strike): on unless its value switches it
// off.
bool property_on(const std::optional<std::string>& val) { return !(val && (*val == "false" || *val == "0")); }

// Holds one unfinished item of each kind, with flags that tell which element is open. section_
// names the table being read, because font, fill, border and xf also occur outside the tables that
// matter here.
class StylesReader {
public:
    void start(std::string_view name, const XmlPull& x, bool self_closing);
    void end(std::string_view name);
    // Moves the model out, so it is called once, after the last event.
    StylesModel take() { return std::move(model_); }

private:
    enum class Section { None, Fonts, Fills, Borders, CellFormats };
    enum class Side { None, Top, Bottom, Left, Right };

    StylesModel model_;
    StyleFont font_;
    std::optional<std::string> fill_color_;
    StyleBorder border_;
    CellXf xf_;
    DxfEntry dxf_;
    Section section_ = Section::None;
    // The border side whose element is open; it decides whether a colour belongs to the border.
    Side side_ = Side::None;
    bool in_font_ = false, in_fill_ = false, in_pattern_ = false, pattern_visible_ = false;
    bool in_border_ = false, in_xf_ = false, in_dxf_ = false;
};

void StylesReader::start(std::string_view name, const XmlPull& x, bool self_closing) {
    if (name == "numFmt") {
        auto id_text = text_attr(x, "numFmtId");
        auto code = format_code_attr(x);
        std::uint64_t id = 0;
        if (!id_text) return;
        auto r = std::from_chars(id_text->data(), id_text->data() + id_text->size(), id);
        // A format with an unreadable id is skipped. Reading it as 0, as parse_id does, would file
        // its code under a real id.
        if (r.ec != std::errc() || r.ptr != id_text->data() + id_text->size() || id_text->empty()) return;
        if (code) model_.number_formats[id] = *code;
    } else if (name == "fonts") {
        section_ = Section::Fonts;
    } else if (name == "fills") {
        section_ = Section::Fills;
    } else if (name == "borders") {
        section_ = Section::Borders;
    } else if (name == "cellXfs") {
        section_ = Section::CellFormats;
    } else if (name == "cellStyleXfs") {
        // The xf records of this block describe named styles. Collecting them too would shift the
        // positions that cells use to refer to cellXfs.
        section_ = Section::None;
    } else if (name == "font") {
        if (section_ != Section::Fonts) return;
        font_ = StyleFont{};
        in_font_ = true;
        // No end call follows for an empty element, so the item is finished here and a default
        // font keeps its place in the list.
        if (self_closing) end("font");
    } else if (name == "name") {
        if (in_font_) font_.name = text_attr(x, "val");
    } else if (name == "sz") {
        if (!in_font_) return;
        if (auto v = text_attr(x, "val")) {
            float size = 0.0f;
            auto r = std::from_chars(v->data(), v->data() + v->size(), size);
            // The size must parse completely: "12.5" gives 12.5, while "12pt" or an empty value
            // gives 11. Without a val attribute the font keeps its initial size.
            font_.size = (r.ec == std::errc() && r.ptr == v->data() + v->size() && !v->empty()) ? size : 11.0f;
        }
    } else if (name == "b") {
        // Inside a differential format the font element was not opened as a table font, so its
        // properties go to dxf_.
        if (in_dxf_) dxf_.bold = property_on(text_attr(x, "val"));
        else if (in_font_) font_.bold = property_on(text_attr(x, "val"));
    } else if (name == "i") {
        if (in_dxf_) dxf_.italic = property_on(text_attr(x, "val"));
        else if (in_font_) font_.italic = property_on(text_attr(x, "val"));
    } else if (name == "u") {
        if (in_font_) font_.underline = true;
    } else if (name == "strike") {
        if (in_font_) font_.strikethrough = property_on(text_attr(x, "val"));
    } else if (name == "color") {
        auto rgb = text_attr(x, "rgb");
        // A colour given by theme or palette index has no rgb and is passed over.
        if (!rgb) return;
        if (in_border_ && side_ != Side::None) {
            // One colour is kept for the whole border, the first found on any side: a red left
            // side followed by a blue right side gives red.
            if (!border_.color) border_.color = rgb;
        } else if (in_dxf_) {
            dxf_.font_color = rgb;
        } else if (in_font_) {
            font_.color = rgb;
        }
    } else if (name == "fill") {
        if (section_ != Section::Fills) return;
        fill_color_.reset();
        in_fill_ = true;
        if (self_closing) end("fill");
    } else if (name == "patternFill") {
        if (!in_fill_) return;
        // An empty patternFill has no colour children and no end call, so it must not count as
        // open.
        in_pattern_ = !self_closing;
        auto type = text_attr(x, "patternType");
        // A pattern without a type, "none" and the reserved "gray125" do not count as a fill, so a
        // foreground colour inside them is ignored.
        pattern_visible_ = type && *type != "none" && *type != "gray125";
    } else if (name == "fgColor") {
        auto rgb = text_attr(x, "rgb");
        if (!rgb) return;
        // In a cell fill the foreground colour is the visible one. In a differential fill the
        // background colour is, and the foreground only stands in when there is none: bgColor
        // overwrites the value, while fgColor sets it only if it is empty, so their order does not
        // matter.
        if (in_pattern_ && pattern_visible_) fill_color_ = rgb;
        else if (in_dxf_ && !dxf_.fill) dxf_.fill = rgb;
    } else if (name == "bgColor") {
        auto rgb = text_attr(x, "rgb");
        if (rgb && in_dxf_) dxf_.fill = rgb;
    } else if (name == "border") {
        if (section_ != Section::Borders) return;
        border_ = StyleBorder{};
        side_ = Side::None;
        if (self_closing) {
            // Pushed directly, since end ignores a border that was never marked as open.
            model_.borders.push_back(border_);
        } else {
            in_border_ = true;
        }
    } else if (name == "top" || name == "bottom" || name == "left" || name == "right") {
        if (!in_border_) return;
        std::string style = text_attr(x, "style").value_or("");
        Side side = name == "top" ? Side::Top : name == "bottom" ? Side::Bottom : name == "left" ? Side::Left : Side::Right;
        (side == Side::Top ? border_.top : side == Side::Bottom ? border_.bottom
                                       : side == Side::Left     ? border_.left
                                                                : border_.right) = std::move(style);
        // Without this reset after an empty side, a later colour, such as that of the diagonal,
        // would be taken for this side's.
        side_ = self_closing ? Side::None : side;
    } else if (name == "xf") {
        if (section_ != Section::CellFormats) return;
        xf_ = CellXf{};
        xf_.font_id = parse_id(text_attr(x, "fontId"));
        xf_.fill_id = parse_id(text_attr(x, "fillId"));
        xf_.border_id = parse_id(text_attr(x, "borderId"));
        xf_.num_fmt_id = parse_id(text_attr(x, "numFmtId"));
        xf_.apply_font = flag(text_attr(x, "applyFont"));
        xf_.apply_fill = flag(text_attr(x, "applyFill"));
        xf_.quote_prefix = schema_boolean(text_attr(x, "quotePrefix"));
        if (self_closing) {
            // An xf without children is complete with its attributes; an open one waits for its
            // alignment and is stored by end.
            model_.cell_xfs.push_back(xf_);
            xf_ = CellXf{};
        } else {
            in_xf_ = true;
        }
    } else if (name == "alignment") {
        // Alignments inside cellStyleXfs or a dxf are ignored, because no cell format is open
        // there.
        if (!in_xf_) return;
        if (auto h = text_attr(x, "horizontal")) xf_.horizontal = *h;
        if (auto v = text_attr(x, "vertical")) xf_.vertical = *v;
        xf_.wrap_text = flag(text_attr(x, "wrapText"));
    } else if (name == "dxf") {
        dxf_ = DxfEntry{};
        if (self_closing) {
            model_.dxfs.push_back(dxf_);
        } else {
            in_dxf_ = true;
        }
    }
}

// Each item is stored only if start marked it as open, so the end tag of a skipped element adds
// nothing. The unfinished item and its flags are then cleared, so nothing carries over into the
// next one.
void StylesReader::end(std::string_view name) {
    if (name == "xf") {
        if (!in_xf_) return;
        model_.cell_xfs.push_back(xf_);
        xf_ = CellXf{};
        in_xf_ = false;
    } else if (name == "dxf") {
        if (!in_dxf_) return;
        model_.dxfs.push_back(dxf_);
        dxf_ = DxfEntry{};
        in_dxf_ = false;
    } else if (name == "font") {
        if (!in_font_) return;
        model_.fonts.push_back(font_);
        font_ = StyleFont{};
        in_font_ = false;
    } else if (name == "fill") {
        if (!in_fill_) return;
        model_.fills.push_back(StyleFill{fill_color_});
        fill_color_.reset();
        in_fill_ = in_pattern_ = pattern_visible_ = false;
    } else if (name == "border") {
        if (!in_border_) return;
        model_.borders.push_back(border_);
        border_ = StyleBorder{};
        in_border_ = false;
        side_ = Side::None;
    } else if (name == "top" || name == "bottom" || name == "left" || name == "right") {
        if (in_border_) side_ = Side::None;
    } else if (name == "patternFill") {
        in_pattern_ = false;
    } else if (name == "cellXfs") {
        // The differential formats come after this block. With the section cleared, their font,
        // fill and border elements are not added to the cell tables.
        section_ = Section::None;
    }
}

}  // namespace

StylesModel read_styles_part(std::string_view xml) {
    StylesReader reader;
    XmlPull pull(xml);
    bool skip_end = false;
    for (;;) {
        XmlPull::Event e = pull.next();
        // An error ends the loop just as the end of the text does; the caller gets the items
        // completed before it and no sign of the failure.
        if (e == XmlPull::Event::Eof || e == XmlPull::Event::Error) break;
        if (e == XmlPull::Event::Start) {
            // An empty-element tag is one event: its End is not an end tag.
            skip_end = pull.empty_element();
            reader.start(pull.local_name(), pull, skip_end);
        } else if (e == XmlPull::Event::End) {
            // For <fonts><font/></fonts> start handles the empty font completely, its End event is
            // dropped here, and the flag is cleared at once so that the End of fonts gets through.
            if (skip_end) {
                skip_end = false;
                continue;
            }
            reader.end(pull.local_name());
        }
    }
    return reader.take();
}

}  // namespace xlsx
