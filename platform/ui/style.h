// Styles of the UI layer: the style record every element carries, the text
// style children inherit, and the fluent setters (`Styled<Derived>`) through
// which elements and style refinements (hover, active, group hover) are
// written.
//
// Text defaults: Inter at 1 rem, weight 400, line height 1.25 em unless a
// style sets one, left aligned, wrapping at word boundaries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/color.h"
#include "platform/ui/geometry.h"

namespace ui {

// The enums have a one-byte underlying type, which keeps Style small; every element carries one.
enum class Display : unsigned char { Block, Flex, None };
enum class FlexDirection : unsigned char { Row, Column };
// Serves both align_items, which a container sets for its children, and align_self, with which one
// child overrides it.
enum class Align : unsigned char { Start, Center, End, Stretch };
// Distributes items along the main axis, so it has SpaceBetween where Align has Stretch.
enum class Justify : unsigned char { Start, Center, End, SpaceBetween };
enum class Position : unsigned char { Relative, Absolute };
// Hidden and Scroll both count as clipping in Style::clips_x() and clips_y(); only Visible does
// not.
enum class Overflow : unsigned char { Visible, Hidden, Scroll };
enum class BorderStyle : unsigned char { Solid, Dashed };
enum class WhiteSpace : unsigned char { Normal, NoWrap };
enum class TextAlign : unsigned char { Left, Center, Right };
enum class TextOverflow : unsigned char { Clip, Ellipsis };
enum class Cursor : unsigned char {
    Default,
    PointingHand,
    IBeam,
    Crosshair,
    ResizeColumn,
    ResizeRow,
    ResizeLeftRight,
    ResizeUpDown,
    Move,
    NotAllowed,
    // The open hand of a handle that picks something up.
    Grab,
    // Diagonal resizing: up-left / down-right, and up-right / down-left.
    ResizeUpLeftDownRight,
    ResizeUpRightDownLeft,
};

// Equality is memberwise and compares the floats exactly, so two shadows that differ by a rounding
// error are unequal.
struct BoxShadow {
    Hsla color;
    Point offset;
    float blur_radius = 0;
    float spread_radius = 0;

    friend bool operator==(const BoxShadow& a, const BoxShadow& b) = default;
};

struct Decoration {
    float thickness = 1;
    std::optional<Hsla> color;  // the text colour when unset
    bool wavy = false;

    friend bool operator==(const Decoration& a, const Decoration& b) = default;
};

// The resolved text style of an element, after inheritance.
struct TextStyle {
    // The member defaults form a complete style, so a default-constructed TextStyle can stand at
    // the root of inheritance with no parent.
    std::string font_family = "Inter";
    float font_size = 16;                // px
    // Takes precedence over the factor. Descendants inherit it as a fixed number of pixels, so it
    // does not grow with their font size; 20 px stays 20 px under a 40 px font.
    std::optional<float> line_height;    // px; line_height_factor × font_size when unset
    float line_height_factor = 1.25f;
    uint16_t font_weight = 400;
    bool italic = false;
    Hsla color = black();
    // Unset means no background behind the text. A refinement can replace an inherited background
    // with another colour but has no value that returns it to unset.
    std::optional<Hsla> background;
    std::optional<Decoration> underline;
    std::optional<Decoration> strikethrough;
    WhiteSpace white_space = WhiteSpace::Normal;
    TextOverflow text_overflow = TextOverflow::Clip;
    TextAlign text_align = TextAlign::Left;
    // Lines kept when wrapping; 0 is no limit.
    uint32_t line_clamp = 0;

    // With the defaults this is 16 × 1.25 = 20 px. After line_height is set to 18 it is 18,
    // whatever the font size and factor are.
    float resolved_line_height() const { return line_height ? *line_height : font_size * line_height_factor; }
    friend bool operator==(const TextStyle& a, const TextStyle& b) = default;
};

// What an element changes of the text style it inherits. Sizes in rem are
// resolved when the style is inherited.
struct TextStyleRefinement {
    // In this struct an unset optional means "inherit". A new field has to be added to both
    // empty() and apply(), or a change to it is overlooked or never reaches the resolved style.
    std::optional<std::string> font_family;
    // Kept as a Length because a percentage or rem value can only become pixels once apply() is
    // given the parent's style and the rem size.
    std::optional<Length> font_size;
    std::optional<Length> line_height;
    // Used by apply() only when line_height is unset. The setters keep at most one of the two
    // engaged.
    std::optional<float> line_height_factor;  // a multiple of the font size
    std::optional<uint16_t> font_weight;
    std::optional<bool> italic;
    std::optional<Hsla> color;
    std::optional<Hsla> background;
    // The two levels separate three cases: outer unset inherits the parent's decoration, outer set
    // with an empty inner removes it, and both set replaces it. Assigning std::nullopt clears the
    // outer level, so it means inherit, not remove.
    std::optional<std::optional<Decoration>> underline;
    std::optional<std::optional<Decoration>> strikethrough;
    std::optional<WhiteSpace> white_space;
    std::optional<TextOverflow> text_overflow;
    std::optional<TextAlign> text_align;
    std::optional<uint32_t> line_clamp;

    // Lets a caller tell that apply() would return an unchanged copy of the parent.
    bool empty() const;
    // `parent` with this refinement applied.
    TextStyle apply(const TextStyle& parent, float rem_size) const;
};

// Plain data with no link to its element. The Styled setters write it field by field, so for any
// one field the last call in a chain wins.
struct Style {
    Display display = Display::Block;
    Position position = Position::Relative;
    Overflow overflow_x = Overflow::Visible;
    Overflow overflow_y = Overflow::Visible;
    bool visible = true;

    // Sizes are border-box sizes.
    Length width, height;
    // Default-constructed, as inset is, so there is no explicit limit until a setter writes one.
    Length min_width, min_height;
    Length max_width, max_height;
    // With a ratio of 2, a width of 320 px corresponds to a height of 160 px.
    std::optional<float> aspect_ratio;  // width / height

    // Zero is spelled out because a default Length is auto, and an auto margin would absorb free
    // space instead of adding none.
    Edges<Length> margin = Edges<Length>::all(px(0));
    Edges<Length> padding = Edges<Length>::all(px(0));
    // Plain pixels rather than Length, so has_border() can compare them without a rem size or a
    // parent to resolve against.
    Edges<float> border_widths;  // px
    Edges<Length> inset;          // for absolute positioning; auto unless set

    FlexDirection flex_direction = FlexDirection::Row;
    // The flex defaults let an item shrink when space is short but not grow when there is some to
    // spare.
    float flex_grow = 0;
    float flex_shrink = 1;
    Length flex_basis;
    // Optional so that "not set" stays distinct from an explicit Stretch. For align_self the
    // difference matters: unset follows the parent, while Stretch overrides it.
    std::optional<Align> align_items;  // stretch when unset
    std::optional<Align> align_self;   // the parent's align_items when unset
    Justify justify_content = Justify::Start;
    // column_gap is the space between columns, so it is horizontal and gap_x() sets it; row_gap is
    // vertical and belongs to gap_y().
    Length column_gap = px(0);
    Length row_gap = px(0);

    std::optional<Hsla> background;
    std::optional<Hsla> border_color;
    BorderStyle border_style = BorderStyle::Solid;
    Corners<float> corner_radii;  // px
    // Holds any number of shadows; shadow(BoxShadow) appends to the list and shadow(std::vector)
    // replaces it.
    std::vector<BoxShadow> box_shadows;
    float opacity = 1;
    // Unset differs from Cursor::Default: the first states no preference, the second asks for the
    // default cursor.
    std::optional<Cursor> cursor;

    // Only the element's own changes, not a resolved style. The parent's TextStyle is needed to
    // resolve them, which is done through TextStyleRefinement::apply().
    TextStyleRefinement text;

    bool clips_x() const { return overflow_x != Overflow::Visible; }
    bool clips_y() const { return overflow_y != Overflow::Visible; }
    // Looks at the widths alone, so a border colour or dashed style without a width is no border.
    // One side above zero is enough.
    bool has_border() const {
        return border_widths.top > 0 || border_widths.right > 0 || border_widths.bottom > 0 ||
               border_widths.left > 0;
    }
};

// Fluent setters over a Style. `Derived` provides `Style& style_target()`.
// Every setter returns the derived object so calls chain.
template <class Derived>
class Styled {
public:
    // display and position
    Derived& flex() & { return set([](Style& s) { s.display = Display::Flex; }); }
    // Setters come in pairs. The & form serves named objects; the && form serves temporaries and
    // passes the chain on as an rvalue, so its end can be moved into a by-value parameter even if
    // the type is move-only. No new object is made: the result refers to the original temporary,
    // so keep it by value, not in an auto&& that outlives the statement.
    Derived&& flex() && { return std::move(set([](Style& s) { s.display = Display::Flex; })); }
    // display is a single field, so block(), flex() and hidden() override one another;
    // hidden().block() ends as Block.
    Derived& block() & { return set([](Style& s) { s.display = Display::Block; }); }
    Derived&& block() && { return std::move(set([](Style& s) { s.display = Display::Block; })); }
    Derived& hidden() & { return set([](Style& s) { s.display = Display::None; }); }
    Derived&& hidden() && { return std::move(set([](Style& s) { s.display = Display::None; })); }
    // Leaves display alone, unlike hidden(), so the element keeps its layout mode. No setter turns
    // visible back on; a refinement that has to show the element writes Style::visible itself.
    Derived& invisible() & { return set([](Style& s) { s.visible = false; }); }
    Derived&& invisible() && { return std::move(set([](Style& s) { s.visible = false; })); }
    // Sets display as well as direction, so calling it after hidden() undoes the hiding. flex() on
    // its own keeps whatever direction is already there, which is Row by default.
    Derived& flex_row() & { return set([](Style& s) { s.display = Display::Flex; s.flex_direction = FlexDirection::Row; }); }
    Derived&& flex_row() && { return std::move(set([](Style& s) { s.display = Display::Flex; s.flex_direction = FlexDirection::Row; })); }
    Derived& flex_col() & { return set([](Style& s) { s.display = Display::Flex; s.flex_direction = FlexDirection::Column; }); }
    Derived&& flex_col() && { return std::move(set([](Style& s) { s.display = Display::Flex; s.flex_direction = FlexDirection::Column; })); }
    Derived& relative() & { return set([](Style& s) { s.position = Position::Relative; }); }
    Derived&& relative() && { return std::move(set([](Style& s) { s.position = Position::Relative; })); }
    // Changes the position mode only. The insets stay auto until top(), right(), bottom(), left()
    // or inset() sets them.
    Derived& absolute() & { return set([](Style& s) { s.position = Position::Absolute; }); }
    Derived&& absolute() && { return std::move(set([](Style& s) { s.position = Position::Absolute; })); }

    // flex items
    Derived& flex_grow(float g = 1) & { return set([g](Style& s) { s.flex_grow = g; }); }
    Derived&& flex_grow(float g = 1) && { return std::move(set([g](Style& s) { s.flex_grow = g; })); }
    // The default argument equals Style's own default, so a bare flex_shrink() restores shrinking
    // after flex_shrink_0().
    Derived& flex_shrink(float f = 1) & { return set([f](Style& s) { s.flex_shrink = f; }); }
    Derived&& flex_shrink(float f = 1) && { return std::move(set([f](Style& s) { s.flex_shrink = f; })); }
    Derived& flex_shrink_0() & { return flex_shrink(0); }
    // Inside an && member, *this is still an lvalue, so the nested call picks the & overload and
    // returns Derived&; std::move then restores the rvalue. The other && setters that call a
    // setter by name work the same way.
    Derived&& flex_shrink_0() && { return std::move(flex_shrink(0)); }
    // Fixes the item at its base size. flex_basis is not touched, so flex_1().flex_none() still
    // has the zero basis that flex_1() stored.
    Derived& flex_none() & { return set([](Style& s) { s.flex_grow = 0; s.flex_shrink = 0; }); }
    Derived&& flex_none() && { return std::move(set([](Style& s) { s.flex_grow = 0; s.flex_shrink = 0; })); }
    Derived& flex_basis(Length l) & { return set([l](Style& s) { s.flex_basis = l; }); }
    Derived&& flex_basis(Length l) && { return std::move(set([l](Style& s) { s.flex_basis = l; })); }
    // grow 1, shrink 1, basis 0: share the free space evenly.
    Derived& flex_1() & { return set([](Style& s) { s.flex_grow = 1; s.flex_shrink = 1; s.flex_basis = percent(0); }); }
    Derived&& flex_1() && { return std::move(set([](Style& s) { s.flex_grow = 1; s.flex_shrink = 1; s.flex_basis = percent(0); })); }
    // Differs from flex_1() in the basis: items start from their own size and share only what is
    // left. In flexbox terms, items of 50 and 150 px in a 300 px row become 100 and 200 px here,
    // but 150 px each with flex_1().
    Derived& flex_auto() & { return set([](Style& s) { s.flex_grow = 1; s.flex_shrink = 1; s.flex_basis = auto_length(); }); }
    Derived&& flex_auto() && { return std::move(set([](Style& s) { s.flex_grow = 1; s.flex_shrink = 1; s.flex_basis = auto_length(); })); }
    Derived& items_start() & { return set([](Style& s) { s.align_items = Align::Start; }); }
    Derived&& items_start() && { return std::move(set([](Style& s) { s.align_items = Align::Start; })); }
    Derived& items_center() & { return set([](Style& s) { s.align_items = Align::Center; }); }
    Derived&& items_center() && { return std::move(set([](Style& s) { s.align_items = Align::Center; })); }
    Derived& items_end() & { return set([](Style& s) { s.align_items = Align::End; }); }
    Derived&& items_end() && { return std::move(set([](Style& s) { s.align_items = Align::End; })); }
    Derived& items_stretch() & { return set([](Style& s) { s.align_items = Align::Stretch; }); }
    Derived&& items_stretch() && { return std::move(set([](Style& s) { s.align_items = Align::Stretch; })); }
    // The self_ setters override the parent's align_items for this one item. None of them goes
    // back to following the parent; that takes resetting Style::align_self.
    Derived& self_start() & { return set([](Style& s) { s.align_self = Align::Start; }); }
    Derived&& self_start() && { return std::move(set([](Style& s) { s.align_self = Align::Start; })); }
    Derived& self_center() & { return set([](Style& s) { s.align_self = Align::Center; }); }
    Derived&& self_center() && { return std::move(set([](Style& s) { s.align_self = Align::Center; })); }
    Derived& self_end() & { return set([](Style& s) { s.align_self = Align::End; }); }
    Derived&& self_end() && { return std::move(set([](Style& s) { s.align_self = Align::End; })); }
    Derived& self_stretch() & { return set([](Style& s) { s.align_self = Align::Stretch; }); }
    Derived&& self_stretch() && { return std::move(set([](Style& s) { s.align_self = Align::Stretch; })); }
    Derived& justify_start() & { return set([](Style& s) { s.justify_content = Justify::Start; }); }
    Derived&& justify_start() && { return std::move(set([](Style& s) { s.justify_content = Justify::Start; })); }
    Derived& justify_center() & { return set([](Style& s) { s.justify_content = Justify::Center; }); }
    Derived&& justify_center() && { return std::move(set([](Style& s) { s.justify_content = Justify::Center; })); }
    Derived& justify_end() & { return set([](Style& s) { s.justify_content = Justify::End; }); }
    Derived&& justify_end() && { return std::move(set([](Style& s) { s.justify_content = Justify::End; })); }
    // In flexbox terms, three 50 px items in a 250 px row leave 100 px free, which becomes 50 px
    // between neighbours and nothing at the ends.
    Derived& justify_between() & { return set([](Style& s) { s.justify_content = Justify::SpaceBetween; }); }
    Derived&& justify_between() && { return std::move(set([](Style& s) { s.justify_content = Justify::SpaceBetween; })); }
    // Writes both gaps, so call it before gap_x() or gap_y(): gap(px(8)).gap_x(px(4)) gives 4 px
    // between columns and 8 px between rows, while the reverse order gives 8 px for both.
    Derived& gap(Length l) & { return set([l](Style& s) { s.column_gap = l; s.row_gap = l; }); }
    Derived&& gap(Length l) && { return std::move(set([l](Style& s) { s.column_gap = l; s.row_gap = l; })); }
    Derived& gap_x(Length l) & { return set([l](Style& s) { s.column_gap = l; }); }
    Derived&& gap_x(Length l) && { return std::move(set([l](Style& s) { s.column_gap = l; })); }
    Derived& gap_y(Length l) & { return set([l](Style& s) { s.row_gap = l; }); }
    Derived&& gap_y(Length l) && { return std::move(set([l](Style& s) { s.row_gap = l; })); }

    // sizes
    Derived& w(Length l) & { return set([l](Style& s) { s.width = l; }); }
    Derived&& w(Length l) && { return std::move(set([l](Style& s) { s.width = l; })); }
    Derived& h(Length l) & { return set([l](Style& s) { s.height = l; }); }
    Derived&& h(Length l) && { return std::move(set([l](Style& s) { s.height = l; })); }
    // Sets width and height to the same length. With a percentage the two need not come out equal,
    // as each is relative to its own axis.
    Derived& size(Length l) & { return set([l](Style& s) { s.width = l; s.height = l; }); }
    Derived&& size(Length l) && { return std::move(set([l](Style& s) { s.width = l; s.height = l; })); }
    // percent() counts to 100, not to 1. The percentage is stored unresolved, so it follows the
    // parent when that is resized.
    Derived& size_full() & { return size(percent(100)); }
    Derived&& size_full() && { return std::move(size(percent(100))); }
    Derived& w_full() & { return w(percent(100)); }
    Derived&& w_full() && { return std::move(w(percent(100))); }
    Derived& h_full() & { return h(percent(100)); }
    Derived&& h_full() && { return std::move(h(percent(100))); }
    Derived& min_w(Length l) & { return set([l](Style& s) { s.min_width = l; }); }
    Derived&& min_w(Length l) && { return std::move(set([l](Style& s) { s.min_width = l; })); }
    Derived& min_h(Length l) & { return set([l](Style& s) { s.min_height = l; }); }
    Derived&& min_h(Length l) && { return std::move(set([l](Style& s) { s.min_height = l; })); }
    Derived& max_w(Length l) & { return set([l](Style& s) { s.max_width = l; }); }
    Derived&& max_w(Length l) && { return std::move(set([l](Style& s) { s.max_width = l; })); }
    Derived& max_h(Length l) & { return set([l](Style& s) { s.max_height = l; }); }
    Derived&& max_h(Length l) && { return std::move(set([l](Style& s) { s.max_height = l; })); }
    // In CSS flexbox an auto minimum keeps an item at least as wide as its content. An explicit
    // zero lets it shrink further, which a truncated label in a row typically needs.
    Derived& min_w_0() & { return min_w(px(0)); }
    Derived&& min_w_0() && { return std::move(min_w(px(0))); }
    Derived& aspect_ratio(float r) & { return set([r](Style& s) { s.aspect_ratio = r; }); }
    Derived&& aspect_ratio(float r) && { return std::move(set([r](Style& s) { s.aspect_ratio = r; })); }

    // spacing
    Derived& p(Length l) & { return set([l](Style& s) { s.padding = Edges<Length>::all(l); }); }
    Derived&& p(Length l) && { return std::move(set([l](Style& s) { s.padding = Edges<Length>::all(l); })); }
    // p() overwrites all four sides, so the narrower setters go after it:
    // p(px(8)).padding_x(px(2)) keeps 8 px above and below, while the reverse order leaves 8 px
    // everywhere.
    Derived& padding_x(Length l) & { return set([l](Style& s) { s.padding.left = l; s.padding.right = l; }); }
    Derived&& padding_x(Length l) && { return std::move(set([l](Style& s) { s.padding.left = l; s.padding.right = l; })); }
    Derived& padding_y(Length l) & { return set([l](Style& s) { s.padding.top = l; s.padding.bottom = l; }); }
    Derived&& padding_y(Length l) && { return std::move(set([l](Style& s) { s.padding.top = l; s.padding.bottom = l; })); }
    Derived& pt(Length l) & { return set([l](Style& s) { s.padding.top = l; }); }
    Derived&& pt(Length l) && { return std::move(set([l](Style& s) { s.padding.top = l; })); }
    Derived& pr(Length l) & { return set([l](Style& s) { s.padding.right = l; }); }
    Derived&& pr(Length l) && { return std::move(set([l](Style& s) { s.padding.right = l; })); }
    Derived& pb(Length l) & { return set([l](Style& s) { s.padding.bottom = l; }); }
    Derived&& pb(Length l) && { return std::move(set([l](Style& s) { s.padding.bottom = l; })); }
    Derived& pl(Length l) & { return set([l](Style& s) { s.padding.left = l; }); }
    Derived&& pl(Length l) && { return std::move(set([l](Style& s) { s.padding.left = l; })); }
    Derived& m(Length l) & { return set([l](Style& s) { s.margin = Edges<Length>::all(l); }); }
    Derived&& m(Length l) && { return std::move(set([l](Style& s) { s.margin = Edges<Length>::all(l); })); }
    // Overwrites left and right only, so the vertical margins from an earlier m() survive.
    Derived& margin_x(Length l) & { return set([l](Style& s) { s.margin.left = l; s.margin.right = l; }); }
    Derived&& margin_x(Length l) && { return std::move(set([l](Style& s) { s.margin.left = l; s.margin.right = l; })); }
    Derived& margin_y(Length l) & { return set([l](Style& s) { s.margin.top = l; s.margin.bottom = l; }); }
    Derived&& margin_y(Length l) && { return std::move(set([l](Style& s) { s.margin.top = l; s.margin.bottom = l; })); }
    Derived& mt(Length l) & { return set([l](Style& s) { s.margin.top = l; }); }
    Derived&& mt(Length l) && { return std::move(set([l](Style& s) { s.margin.top = l; })); }
    Derived& mr(Length l) & { return set([l](Style& s) { s.margin.right = l; }); }
    Derived&& mr(Length l) && { return std::move(set([l](Style& s) { s.margin.right = l; })); }
    Derived& mb(Length l) & { return set([l](Style& s) { s.margin.bottom = l; }); }
    Derived&& mb(Length l) && { return std::move(set([l](Style& s) { s.margin.bottom = l; })); }
    Derived& ml(Length l) & { return set([l](Style& s) { s.margin.left = l; }); }
    // Auto margins take the free space: ml_auto pushes an item to the end.
    Derived& ml_auto() & { return ml(auto_length()); }
    Derived&& ml_auto() && { return std::move(ml(auto_length())); }
    Derived& mr_auto() & { return mr(auto_length()); }
    Derived&& mr_auto() && { return std::move(mr(auto_length())); }
    // With both sides auto the free space is split between them, which centres the item: 100 px
    // wide in a 300 px parent, it gets 100 px on either side.
    Derived& mx_auto() & { return margin_x(auto_length()); }
    Derived&& mx_auto() && { return std::move(margin_x(auto_length())); }
    Derived& my_auto() & { return margin_y(auto_length()); }
    Derived&& my_auto() && { return std::move(margin_y(auto_length())); }
    // The rvalue partner of ml() above. ml_auto() can call ml() whatever the order of declaration,
    // because member bodies see the whole class.
    Derived&& ml(Length l) && { return std::move(set([l](Style& s) { s.margin.left = l; })); }

    // absolute positioning insets
    Derived& top(Length l) & { return set([l](Style& s) { s.inset.top = l; }); }
    Derived&& top(Length l) && { return std::move(set([l](Style& s) { s.inset.top = l; })); }
    // The insets matter for absolute positioning, and these setters do not switch position; pair
    // them with absolute().
    Derived& right(Length l) & { return set([l](Style& s) { s.inset.right = l; }); }
    Derived&& right(Length l) && { return std::move(set([l](Style& s) { s.inset.right = l; })); }
    Derived& bottom(Length l) & { return set([l](Style& s) { s.inset.bottom = l; }); }
    Derived&& bottom(Length l) && { return std::move(set([l](Style& s) { s.inset.bottom = l; })); }
    Derived& left(Length l) & { return set([l](Style& s) { s.inset.left = l; }); }
    Derived&& left(Length l) && { return std::move(set([l](Style& s) { s.inset.left = l; })); }
    // Sets all four edges, so a later top() or left() can still adjust one.
    // absolute().inset(px(0)) pins an element to every edge of its containing box.
    Derived& inset(Length l) & { return set([l](Style& s) { s.inset = Edges<Length>::all(l); }); }
    Derived&& inset(Length l) && { return std::move(set([l](Style& s) { s.inset = Edges<Length>::all(l); })); }

    // overflow
    Derived& overflow_hidden() & { return set([](Style& s) { s.overflow_x = s.overflow_y = Overflow::Hidden; }); }
    Derived&& overflow_hidden() && { return std::move(set([](Style& s) { s.overflow_x = s.overflow_y = Overflow::Hidden; })); }
    // Leaves the vertical axis as it was, so clips_x() becomes true while clips_y() may stay
    // false.
    Derived& overflow_x_hidden() & { return set([](Style& s) { s.overflow_x = Overflow::Hidden; }); }
    Derived&& overflow_x_hidden() && { return std::move(set([](Style& s) { s.overflow_x = Overflow::Hidden; })); }
    Derived& overflow_y_hidden() & { return set([](Style& s) { s.overflow_y = Overflow::Hidden; }); }
    Derived&& overflow_y_hidden() && { return std::move(set([](Style& s) { s.overflow_y = Overflow::Hidden; })); }
    Derived& overflow_scroll() & { return set([](Style& s) { s.overflow_x = s.overflow_y = Overflow::Scroll; }); }
    Derived&& overflow_scroll() && { return std::move(set([](Style& s) { s.overflow_x = s.overflow_y = Overflow::Scroll; })); }
    Derived& overflow_x_scroll() & { return set([](Style& s) { s.overflow_x = Overflow::Scroll; }); }
    Derived&& overflow_x_scroll() && { return std::move(set([](Style& s) { s.overflow_x = Overflow::Scroll; })); }
    // The horizontal axis keeps its value. Where CSS would turn a visible axis next to a scrolling
    // one into auto, this record still says Visible.
    Derived& overflow_y_scroll() & { return set([](Style& s) { s.overflow_y = Overflow::Scroll; }); }
    Derived&& overflow_y_scroll() && { return std::move(set([](Style& s) { s.overflow_y = Overflow::Scroll; })); }

    // borders and corners
    Derived& border(float w) & { return set([w](Style& s) { s.border_widths = Edges<float>::all(w); }); }
    Derived&& border(float w) && { return std::move(set([w](Style& s) { s.border_widths = Edges<float>::all(w); })); }
    // Replaces one side's width; border() replaces them all, so it goes first when the two are
    // combined.
    Derived& border_t(float w) & { return set([w](Style& s) { s.border_widths.top = w; }); }
    Derived&& border_t(float w) && { return std::move(set([w](Style& s) { s.border_widths.top = w; })); }
    Derived& border_r(float w) & { return set([w](Style& s) { s.border_widths.right = w; }); }
    Derived&& border_r(float w) && { return std::move(set([w](Style& s) { s.border_widths.right = w; })); }
    Derived& border_b(float w) & { return set([w](Style& s) { s.border_widths.bottom = w; }); }
    Derived&& border_b(float w) && { return std::move(set([w](Style& s) { s.border_widths.bottom = w; })); }
    Derived& border_l(float w) & { return set([w](Style& s) { s.border_widths.left = w; }); }
    Derived&& border_l(float w) && { return std::move(set([w](Style& s) { s.border_widths.left = w; })); }
    // Gives the colour only. Without a width from border() or a side setter, has_border() stays
    // false.
    Derived& border_color(Hsla c) & { return set([c](Style& s) { s.border_color = c; }); }
    Derived&& border_color(Hsla c) && { return std::move(set([c](Style& s) { s.border_color = c; })); }
    // No setter returns to solid, so a refinement of a dashed element stays dashed unless it
    // writes Style::border_style.
    Derived& border_dashed() & { return set([](Style& s) { s.border_style = BorderStyle::Dashed; }); }
    Derived&& border_dashed() && { return std::move(set([](Style& s) { s.border_style = BorderStyle::Dashed; })); }
    Derived& rounded(float r) & { return set([r](Style& s) { s.corner_radii = Corners<float>::all(r); }); }
    Derived&& rounded(float r) && { return std::move(set([r](Style& s) { s.corner_radii = Corners<float>::all(r); })); }
    // Changes one corner and keeps the rest: rounded(8).rounded_tl(0) squares just the top left,
    // whereas calling rounded(8) last would round it again.
    Derived& rounded_tl(float r) & { return set([r](Style& s) { s.corner_radii.top_left = r; }); }
    Derived&& rounded_tl(float r) && { return std::move(set([r](Style& s) { s.corner_radii.top_left = r; })); }
    Derived& rounded_tr(float r) & { return set([r](Style& s) { s.corner_radii.top_right = r; }); }
    Derived&& rounded_tr(float r) && { return std::move(set([r](Style& s) { s.corner_radii.top_right = r; })); }
    Derived& rounded_br(float r) & { return set([r](Style& s) { s.corner_radii.bottom_right = r; }); }
    Derived&& rounded_br(float r) && { return std::move(set([r](Style& s) { s.corner_radii.bottom_right = r; })); }
    Derived& rounded_bl(float r) & { return set([r](Style& s) { s.corner_radii.bottom_left = r; }); }
    Derived&& rounded_bl(float r) && { return std::move(set([r](Style& s) { s.corner_radii.bottom_left = r; })); }

    // paint
    Derived& bg(Hsla c) & { return set([c](Style& s) { s.background = c; }); }
    Derived&& bg(Hsla c) && { return std::move(set([c](Style& s) { s.background = c; })); }
    // Appends, so repeated calls stack shadows. In a hover or active refinement the copied style
    // already holds the element's shadows, and this adds to them.
    Derived& shadow(BoxShadow b) & { return set([b](Style& s) { s.box_shadows.push_back(b); }); }
    Derived&& shadow(BoxShadow b) && { return std::move(set([b](Style& s) { s.box_shadows.push_back(b); })); }
    // Replaces the whole list; an empty vector removes every shadow. v is captured by reference so
    // it can be moved, not copied, which works because set() runs the lambda before v goes out of
    // scope.
    Derived& shadow(std::vector<BoxShadow> v) & { return set([&v](Style& s) { s.box_shadows = std::move(v); }); }
    Derived&& shadow(std::vector<BoxShadow> v) && { return std::move(set([&v](Style& s) { s.box_shadows = std::move(v); })); }
    // Stored as given, with no clamping here.
    Derived& opacity(float o) & { return set([o](Style& s) { s.opacity = o; }); }
    Derived&& opacity(float o) && { return std::move(set([o](Style& s) { s.opacity = o; })); }
    Derived& cursor(Cursor c) & { return set([c](Style& s) { s.cursor = c; }); }
    Derived&& cursor(Cursor c) && { return std::move(set([c](Style& s) { s.cursor = c; })); }
    Derived& cursor_pointer() & { return cursor(Cursor::PointingHand); }
    Derived&& cursor_pointer() && { return std::move(cursor(Cursor::PointingHand)); }

    // text (inherited by descendants)
    Derived& font_family(std::string f) & { return set([&f](Style& s) { s.text.font_family = std::move(f); }); }
    Derived&& font_family(std::string f) && { return std::move(set([&f](Style& s) { s.text.font_family = std::move(f); })); }
    // A percentage is of the inherited font size, so nested elements compound: 50% inside 50% of
    // 16 px is 4 px.
    Derived& text_size(Length l) & { return set([l](Style& s) { s.text.font_size = l; }); }
    Derived&& text_size(Length l) && { return std::move(set([l](Style& s) { s.text.font_size = l; })); }
    // Clears the factor so that the style holds one line-height rule, the one set last.
    Derived& line_height(Length l) & { return set([l](Style& s) { s.text.line_height = l; s.text.line_height_factor.reset(); }); }
    Derived&& line_height(Length l) && { return std::move(set([l](Style& s) { s.text.line_height = l; s.text.line_height_factor.reset(); })); }
    // The reset is needed: apply() checks line_height first, so in
    // line_height(px(30)).line_height_factor(1.5f) a leftover 30 px would win and the factor would
    // have no effect.
    Derived& line_height_factor(float f) & { return set([f](Style& s) { s.text.line_height_factor = f; s.text.line_height.reset(); }); }
    Derived&& line_height_factor(float f) && { return std::move(set([f](Style& s) { s.text.line_height_factor = f; s.text.line_height.reset(); })); }
    Derived& font_weight(uint16_t w) & { return set([w](Style& s) { s.text.font_weight = w; }); }
    Derived&& font_weight(uint16_t w) && { return std::move(set([w](Style& s) { s.text.font_weight = w; })); }
    Derived& font_bold() & { return font_weight(700); }
    Derived&& font_bold() && { return std::move(font_weight(700)); }
    // italic(false) is stored as an explicit choice and turns off an inherited italic; not calling
    // italic() at all inherits it.
    Derived& italic(bool on = true) & { return set([on](Style& s) { s.text.italic = on; }); }
    Derived&& italic(bool on = true) && { return std::move(set([on](Style& s) { s.text.italic = on; })); }
    Derived& text_color(Hsla c) & { return set([c](Style& s) { s.text.color = c; }); }
    Derived&& text_color(Hsla c) && { return std::move(set([c](Style& s) { s.text.color = c; })); }
    // Fills behind the text and is inherited by descendants through the text refinement, whereas
    // bg() sets the background of this element's own box.
    Derived& text_bg(Hsla c) & { return set([c](Style& s) { s.text.background = c; }); }
    Derived&& text_bg(Hsla c) && { return std::move(set([c](Style& s) { s.text.background = c; })); }
    // The explicit inner optional fills both levels of the field. No setter stores the empty inner
    // value, so removing an inherited underline means assigning std::optional<Decoration>() to
    // text.underline directly.
    Derived& underline(Decoration d = {}) & { return set([d](Style& s) { s.text.underline = std::optional<Decoration>(d); }); }
    Derived&& underline(Decoration d = {}) && { return std::move(set([d](Style& s) { s.text.underline = std::optional<Decoration>(d); })); }
    Derived& strikethrough(Decoration d = {}) & { return set([d](Style& s) { s.text.strikethrough = std::optional<Decoration>(d); }); }
    Derived&& strikethrough(Decoration d = {}) && { return std::move(set([d](Style& s) { s.text.strikethrough = std::optional<Decoration>(d); })); }
    Derived& whitespace_nowrap() & { return set([](Style& s) { s.text.white_space = WhiteSpace::NoWrap; }); }
    Derived&& whitespace_nowrap() && { return std::move(set([](Style& s) { s.text.white_space = WhiteSpace::NoWrap; })); }
    // Needed to restore wrapping below an ancestor that used whitespace_nowrap() or truncate(),
    // since the setting is inherited.
    Derived& whitespace_normal() & { return set([](Style& s) { s.text.white_space = WhiteSpace::Normal; }); }
    Derived&& whitespace_normal() && { return std::move(set([](Style& s) { s.text.white_space = WhiteSpace::Normal; })); }
    // Selects the overflow marker only. It neither stops wrapping nor clips the box; truncate()
    // sets all of these together.
    Derived& text_ellipsis() & { return set([](Style& s) { s.text.text_overflow = TextOverflow::Ellipsis; }); }
    Derived&& text_ellipsis() && { return std::move(set([](Style& s) { s.text.text_overflow = TextOverflow::Ellipsis; })); }
    Derived& text_left() & { return set([](Style& s) { s.text.text_align = TextAlign::Left; }); }
    Derived&& text_left() && { return std::move(set([](Style& s) { s.text.text_align = TextAlign::Left; })); }
    Derived& text_center() & { return set([](Style& s) { s.text.text_align = TextAlign::Center; }); }
    Derived&& text_center() && { return std::move(set([](Style& s) { s.text.text_align = TextAlign::Center; })); }
    Derived& text_right() & { return set([](Style& s) { s.text.text_align = TextAlign::Right; }); }
    Derived&& text_right() && { return std::move(set([](Style& s) { s.text.text_align = TextAlign::Right; })); }
    // Passing 0 lifts a limit inherited from an ancestor, as an engaged 0 overrides it.
    Derived& line_clamp(uint32_t n) & { return set([n](Style& s) { s.text.line_clamp = n; }); }
    Derived&& line_clamp(uint32_t n) && { return std::move(set([n](Style& s) { s.text.line_clamp = n; })); }
    // Not recursive: *this is an lvalue in the body, so the call resolves to the & overload below.
    Derived&& truncate() && { return std::move(truncate()); }
    // One line, clipped, ended with "…" when it does not fit.
    Derived& truncate() & {
        return set([](Style& s) {
            // Overflow applies to this element alone, while the two text settings that follow are
            // inherited by its descendants.
            s.overflow_x = s.overflow_y = Overflow::Hidden;
            s.text.white_space = WhiteSpace::NoWrap;
            s.text.text_overflow = TextOverflow::Ellipsis;
        });
    }

private:
    // Every setter ends up here, directly or through another setter. The lambda is called once,
    // before the return, and is not stored, so capturing a parameter by reference is allowed.
    template <class F>
    Derived& set(F&& f) {
        // The downcast holds only if Derived is the class that inherits from Styled<Derived>.
        // Naming another class there would compile but be undefined behaviour.
        auto& self = static_cast<Derived&>(*this);
        // style_target() must be accessible from this base and return the Style to edit itself,
        // not a copy, or the change would be lost.
        f(self.style_target());
        return self;
    }
};

// A refinement edits a copy of an element's style (used for hover, active
// and group-hover states).
class StyleRefiner : public Styled<StyleRefiner> {
public:
    // Does not own the Style, which has to outlive the refiner. Fields that the refinement never
    // sets keep the values already in that Style, so a hover rule states only its differences.
    explicit StyleRefiner(Style& s) : style_(&s) {}
    // Gives Styled the external Style, so the same setters work on a refinement as on an element.
    Style& style_target() { return *style_; }

private:
    // Never null, as it comes from a reference. Copies of a refiner point to the same Style and
    // edit it together.
    Style* style_;
};

}  // namespace ui
