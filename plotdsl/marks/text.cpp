/*
 * Turns data rows into text primitives, either bare or centred on a filled box. Both marks work
 * alike: read_params gathers style and layer settings into a parameter struct, and build wraps
 * those in a TextLook for build_texts, which does the placing. A row passes a finite check, gets
 * an estimated extent and a place on the panel, and then goes through hoverable_row with its layer
 * and row index. The marks differ only in their look: the text mark sends a nudge and no box, the
 * label mark an optional box colour with padding and no nudge.
 */
#include "plotdsl/marks/text.h"

#include <cmath>

#include "plotdsl/marks/line.h"

namespace plotdsl {

namespace {

// The settings both marks share. Colour and background are borrowed from the params by reference
// and pointer, so a look must not outlive them; each build uses its look within a single call.
struct TextLook {
    const std::string& color;
    float font_size;
    float opacity;
    float nudge;
    // The label's box: colour and padding; none for plain texts.
    const std::optional<std::string>* background;
    float padding;
};

std::vector<Primitive> build_texts(const TextLook& look, const DataFrame& data, const PanelFrame& panel,
                                   std::string_view font_family, std::uint64_t layer_index,
                                   const std::optional<std::string>& tooltip,
                                   const std::optional<HoverStyle>& hover) {
    const auto xy = read_xy(data);
    if (!xy) return {};
    DataColumn::Texts texts;
    if (const DataColumn* labels = data.find("label")) {
        texts = labels->to_strings();
    } else {
        // Row numbers count from zero over all rows, including those skipped later, so the third
        // row reads "2" even when the second one is not drawn.
        texts.reserve(xy->x.size());
        for (std::size_t i = 0; i < xy->x.size(); ++i) texts.emplace_back(std::to_string(i));
    }
    const bool boxed = look.background && look.background->has_value();
    std::vector<Primitive> out;
    for (std::size_t i = 0; i < xy->rows(); ++i) {
        const double x = xy->x[i];
        const double y = xy->y[i];
        if (!std::isfinite(x) || !std::isfinite(y)) continue;
        // A row past the end of the labels, or with a missing one, is not skipped: it gets an
        // empty text, and its box, if any, is still two paddings wide.
        const bool has_text = i < texts.size() && texts[i];
        const std::string& content = has_text ? *texts[i] : std::string();
        // The text's estimated extent: 0.6 font sizes a byte, one font size
        // high, and the label's padding around.
        const float w = static_cast<float>(content.size()) * (0.6f * look.font_size) + 2.0f * look.padding;
        // With a font size of 10 and a padding of 3, a five-byte label is 5 * 6 + 6 = 36 wide and
        // 10 + 6 = 16 high.
        const float h = look.font_size + 2.0f * look.padding;
        const PlacedVertex placed = place_vertex(panel, x, y);
        PlotPoint p = placed.pinned;
        if (!placed.inside) {
            // Beyond a zoomed axis the text stays at its real place, where
            // the panel's clip hides it, instead of standing on the panel's
            // edge at a value its row does not have; a text no part of which
            // reaches the panel is left out, as points there are.
            const PanelRect& r = panel.rect;
            // Pixel y grows downward, so lifting the text means subtracting. The test below has to
            // use this lifted centre, or a nudged text near an edge would be judged at the wrong
            // height.
            const double cy = placed.y - look.nudge;
            if (placed.x + w / 2 < r.left || placed.x - w / 2 > r.left + r.width || cy + h / 2 < r.top ||
                cy - h / 2 > r.top + r.height) {
                continue;
            }
            p = PlotPoint{static_cast<float>(placed.x), static_cast<float>(placed.y)};
        }
        prim::Text text{.x = p.x, .y = p.y - look.nudge, .text = content,
                        .font_size = look.font_size, .font_family = std::string(font_family), .fill = look.color,
                        .anchor = TextAnchor::Middle, .baseline = TextBaseline::Middle, .opacity = look.opacity};
        std::optional<std::string> tip;
        if (tooltip) tip = expand_tooltip(*tooltip, x, y, std::nullopt);
        if (boxed) {
            // The box is centred on the point without the nudge, while the text subtracts it; the
            // two line up because the label mark passes a nudge of 0.
            Primitive group = hoverable_row(prim::Rect{.x = p.x - w / 2.0f, .y = p.y - h / 2.0f, .width = w,
                                                       .height = h, .radius = 2.0f, .fill = **look.background,
                                                       .opacity = look.opacity},
                                            std::move(tip), hover, layer_index, i);
            // The text joins the rectangle's group, so box and text form one hoverable row. This
            // relies on hoverable_row returning a Group; std::get throws for another alternative.
            std::get<prim::Group>(group).children.push_back(std::move(text));
            out.push_back(std::move(group));
        } else {
            out.push_back(hoverable_row(std::move(text), std::move(tip), hover, layer_index, i));
        }
    }
    return out;
}

}  // namespace

namespace mark::text {

TextParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    TextParams p;
    p.text_color = style.text_color;
    p.opacity = style.alpha;
    p.nudge_y = number_param(layer.param("nudge_y"), 0.0f);
    p.font_size = text_size_param(layer.param("size"));
    return p;
}

std::vector<Primitive> build(const TextParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::string_view font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover) {
    // The null background selects the unboxed path, and the zero padding keeps the estimated
    // extent to the text itself.
    const TextLook look{params.text_color, params.font_size, params.opacity, params.nudge_y, nullptr, 0.0f};
    return build_texts(look, data, panel, font_family, layer_index, tooltip, hover);
}

}  // namespace mark::text

namespace mark::label {

LabelParams read_params(const LayerSpec& layer, const LayerStyle& style) {
    LabelParams p;
    p.text_color = style.text_color;
    p.opacity = style.alpha;
    p.background = optional_text_param(layer.param("background"));
    p.padding = number_param(layer.param("padding"), 3.0f);
    p.font_size = text_size_param(layer.param("size"));
    return p;
}

std::vector<Primitive> build(const LabelParams& params, const DataFrame& data, const PanelFrame& panel,
                             std::string_view font_family, std::uint64_t layer_index,
                             const std::optional<std::string>& tooltip, const std::optional<HoverStyle>& hover) {
    // The background pointer is set even when no colour was given, which is why build_texts also
    // checks the optional. Without a colour the padding draws nothing, but still widens the extent
    // used to leave out texts beyond the panel.
    const TextLook look{params.text_color, params.font_size, params.opacity, 0.0f, &params.background,
                        params.padding};
    return build_texts(look, data, panel, font_family, layer_index, tooltip, hover);
}

}  // namespace mark::label
}  // namespace plotdsl
