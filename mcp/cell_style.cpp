/*
 * Turns a JSON arguments object into a list of style changes. Keys are read independently, except
 * that the three border keys merge into one change; a missing, mistyped or unknown value adds
 * nothing and reports nothing, so the list may be empty. Changes come out in the order of the code
 * below, whatever the order of the keys in the object.
 */
#include "mcp/cell_style.h"

#include "sheetcore/vertical_align.h"

#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace mcp {
namespace {

using sheetcore::BorderKind;
using sheetcore::BorderLineStyle;
using sheetcore::StyleChange;
using Kind = StyleChange::Kind;

template <class T>
struct Word {
    std::string_view text;
    T value;
};

// Returns the value of the first entry whose text equals the string exactly, so "Center" does not
// match "center". A null pointer or a non-string gives nullopt, which lets callers pass the result
// of find() straight in.
template <class T, size_t N>
std::optional<T> word_of(const json::Value* v, const Word<T> (&words)[N]) {
    if (!v || !v->is_string()) return std::nullopt;
    for (const Word<T>& w : words)
        if (w.text == v->as_string()) return w.value;
    return std::nullopt;
}

// The codes of the sheet's alignment bytes.
constexpr Word<uint8_t> kAlign[] = {{"general", 0}, {"left", 1}, {"center", 2}, {"right", 3}};
// Top has a value of its own: 0 is "not set", which paints in the middle.
constexpr Word<uint8_t> kVerticalAlign[] = {
    {"top", sheetcore::kVerticalTop}, {"middle", sheetcore::kVerticalMiddle}, {"bottom", sheetcore::kVerticalBottom}};
// The sheet's placement list holds two more (horizontal and vertical inner
// lines) that no word gives.
constexpr Word<BorderKind> kBorder[] = {
    {"all", BorderKind::All},   {"outer", BorderKind::Outer},         {"bottom", BorderKind::Bottom},
    {"thick_bottom", BorderKind::ThickBottom}, {"none", BorderKind::None}, {"top", BorderKind::Top},
    {"left", BorderKind::Left}, {"right", BorderKind::Right},         {"inner", BorderKind::Inner},
    {"top_bottom", BorderKind::TopBottom},     {"left_right", BorderKind::LeftRight},
};
// Thin has no entry: "thin" finds nothing, like an unknown word, and the caller's fallback
// supplies it.
constexpr Word<BorderLineStyle::Kind> kLineStyle[] = {
    {"medium", BorderLineStyle::Medium}, {"thick", BorderLineStyle::Thick},   {"dashed", BorderLineStyle::Dashed},
    {"dotted", BorderLineStyle::Dotted}, {"double", BorderLineStyle::Double}, {"hair", BorderLineStyle::Hair},
};

}  // namespace

std::vector<StyleChange> style_changes_from_json(const json::Value& arguments) {
    std::vector<StyleChange> out;
    if (!arguments.is_object()) return out;
    // False is a change too: {"bold": false} adds a Bold change carrying false, while leaving the
    // key out adds none.
    for (auto [key, kind] : {std::pair{"bold", Kind::Bold}, {"italic", Kind::Italic}, {"underline", Kind::Underline},
                             {"strikethrough", Kind::Strikethrough}})
        if (const json::Value* v = arguments.find(key); v && v->is_bool())
            out.push_back(StyleChange::with_flag(kind, v->as_bool()));
    if (const json::Value* v = arguments.find("font_size"); v && v->is_number())
        out.push_back(StyleChange::font_size(static_cast<float>(v->as_double())));
    for (auto [key, kind] : {std::pair{"font_color", Kind::FontColor}, {"fill_color", Kind::FillColor}}) {
        const json::Value* v = arguments.find(key);
        if (!v) continue;
        // An explicit null is not the same as an absent key: it adds a change that carries no
        // colour. Text that does not parse is skipped, so a mistyped colour never turns into that
        // change.
        if (v->is_null()) {
            out.push_back(StyleChange::with_color(kind, std::nullopt));
        } else if (v->is_string()) {
            if (auto color = sheetcore::Color::parse(v->as_string())) out.push_back(StyleChange::with_color(kind, color));
        }
    }
    // The condition tests the optional, not the byte in it, so "general", whose code is 0, still
    // adds a change.
    if (auto a = word_of(arguments.find("align"), kAlign)) out.push_back(StyleChange::with_byte(Kind::HorizontalAlign, *a));
    if (auto a = word_of(arguments.find("vertical_align"), kVerticalAlign))
        out.push_back(StyleChange::with_byte(Kind::VerticalAlign, *a));
    if (const json::Value* v = arguments.find("wrap_text"); v && v->is_bool())
        out.push_back(StyleChange::with_flag(Kind::WrapText, v->as_bool()));
    if (const json::Value* v = arguments.find("number_format"); v && v->is_string())
        out.push_back(StyleChange::with_text(Kind::NumberFormat, std::make_shared<const std::string>(v->as_string())));
    // Without a recognised placement, border_style and border_color are ignored. {"border":
    // "outer"} alone gives a thin, opaque black outer border.
    if (auto placement = word_of(arguments.find("border"), kBorder)) {
        const BorderLineStyle::Kind style =
            word_of(arguments.find("border_style"), kLineStyle).value_or(BorderLineStyle::Thin);
        sheetcore::Rgba color{0.0f, 0.0f, 0.0f, 1.0f};
        // Null has no special meaning here, unlike for the font and fill colours: null and
        // unparsable text both leave the black set above.
        if (const json::Value* c = arguments.find("border_color"); c && c->is_string())
            color = sheetcore::Color::parse(c->as_string()).value_or(color);
        out.push_back(StyleChange::border_with(*placement, static_cast<uint8_t>(style), color));
    }
    return out;
}

}  // namespace mcp
