// The colour-or-range input: its parsers and its controls.
#include "src/bars/color_or_range_input.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include <fmt/format.h>

#include "configs/config_global.h"
#include "icons/icon_name.h"
#include "platform/json/writer.h"
#include "platform/ui/overlay.h"
#include "platform/ui/window.h"
#include "src/core/theme_in_force.h"
#include "ui-components/format_bar/colors.h"

namespace vantorix {

using sheetcore::Rgba;
using ui::px;
using ui_components::hue_strip;
using ui_components::rgba_to_hsla;
using ui_components::swatch_palette;
using ui_components::SwatchGrid;

namespace {

// Compares plain char ranges, so bytes above 127 are simply not digits and the locale plays no
// part.
bool hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The whole text as a 64-bit float: decimal and exponent forms, an optional
// sign, and the words for infinity and NaN; nothing else, no blanks.
std::optional<double> read_number(std::string_view s) {
    // `from_chars` accepts a leading minus but no plus, so one plus is taken off first.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty() || s.front() == '+') return std::nullopt;
    double v = 0;
    // A number outside the range of a double, such as "1e999", comes back with an error code and
    // counts as no number.
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // The end must be reached too, otherwise "12px" would read as 12.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

}  // namespace

// Collects the digits into one 32-bit number laid out 0xRRGGBBAA and cuts the four channels out of
// it. "#3366cc" becomes 0x3366ccff, so red is 0x33 / 255 = 0.2 and alpha is 1.
std::optional<Rgba> parse_hex_color(std::string_view text) {
    while (!text.empty() && text.front() == '#') text.remove_prefix(1);
    // The length is checked before a plus is dropped, so the plus counts as one of the six or
    // eight characters. It also guarantees that `front()` below has a character to read.
    if (text.size() != 8 && text.size() != 6) return std::nullopt;
    std::string_view digits = text;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), hex_digit)) return std::nullopt;
    uint32_t v = 0;
    // `c | 0x20` folds upper case to lower: 'F' and 'f' both give 15. Eight digits fill the 32
    // bits exactly, so nothing is shifted out.
    for (char c : digits) v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    // Six digits move up one byte to make room for an opaque alpha, which puts both forms into the
    // same layout for `channel`.
    if (text.size() == 6) v = (v << 8) | 0xFF;
    auto channel = [v](int shift) { return static_cast<float>((v >> shift) & 0xFF) / 255.0f; };
    return Rgba{channel(24), channel(16), channel(8), channel(0)};
}

// Clamping comes before scaling, so each channel fits two digits: (0.5, 1.2, -0.1) gives
// "#80ff00", as 0.5 * 255 = 127.5 rounds to 128.
std::string palette_value(Rgba c) {
    auto byte = [](float v) { return static_cast<int>(std::round(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return fmt::format("#{:02x}{:02x}{:02x}", byte(c.r), byte(c.g), byte(c.b));
}

// The entry is not checked for being a colour, and alpha digits stay: "3366cc80" becomes
// "#3366cc80", and an empty entry becomes "#".
std::string palette_entry_value(std::string_view entry) {
    if (!entry.empty() && entry.front() == '#') return std::string(entry);
    return "#" + std::string(entry);
}

// Counts characters after the point in the step's text: "0.25" has four characters with the point
// at index 1, so 4 - 1 - 1 = 2. Infinite, NaN and whole steps return 0 before any text is made.
int step_decimals(double step) {
    if (!std::isfinite(step) || step == std::floor(step)) return 0;
    const std::string s = json::plain_decimal(step);
    const size_t point = s.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(s.size() - point - 1);
}

// With a step of 0.25 and bounds 0 to 1, "0.9" stepped up is 1.15, clamped to 1, written "1.00"
// and trimmed to "1". The sign and size of the move come from `delta`; `range.step` only decides
// the number of decimals.
std::string step_value(std::string_view text, std::string_view default_text, double delta, const StepRange& range) {
    // A text that is no number, such as a cell range, steps from the default. The word "nan" does
    // read as a number, so it stays NaN instead of falling back.
    const double start = read_number(text).value_or(read_number(default_text).value_or(0.0));
    double v = start + delta;
    // An infinite value is pulled back to a finite bound here, so infinity reaches the lines below
    // only when a bound is itself infinite.
    if (!std::isnan(v)) v = std::clamp(v, range.min, range.max);
    // These words are forms `read_number` accepts, so the next step can start from what this one
    // wrote.
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Rounding to the step's decimals hides binary remainders: 0.1 + 0.2 is written "0.3". It also
    // drops finer digits the user typed: 0.125 stepped by 0.1 becomes "0.2".
    std::string out = fmt::format("{:.{}f}", v, step_decimals(range.step));
    // Zeros are trimmed only behind a point; without this test "10" would turn into "1".
    if (out.find('.') != std::string::npos) {
        while (!out.empty() && out.back() == '0') out.pop_back();
        while (!out.empty() && out.back() == '.') out.pop_back();
    }
    return out;
}

// The input keeps a weak handle to itself for its listeners and slot builders, so that these
// closures do not keep it alive.
ColorOrRangeInput::ColorOrRangeInput(ui::Context<ColorOrRangeInput>& cx, ui::Entity<widgets::TextInput> state,
                                     Options options)
    : options_(std::move(options)), state_(std::move(state)), self_(cx.weak_entity()) {}

void ColorOrRangeInput::set_value(std::string text, ui::Context<ColorOrRangeInput>& cx) {
    // An edit of the field like typing: one undo step of the text field and
    // its change event, which is how the owner learns the new value.
    state_.update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& tcx) {
        // The range runs from 0 to the current length, so the new text replaces the old one whole
        // instead of going in at the cursor.
        t.replace_range({0, t.text().size()}, text, tcx);
        tcx.notify();
    });
    // The input is notified as well as the text field, because its swatch is drawn from the
    // field's text.
    cx.notify();
}

void ColorOrRangeInput::step(double delta, ui::Context<ColorOrRangeInput>& cx) {
    // A field without a range has no bounds to clamp to, so a step leaves its text alone.
    if (!range) return;
    set_value(step_value(text(), options_.default_text, delta, *range), cx);
}

// The comparison includes order, since a swatch's id and tooltip come from its index. When either
// list differs both are replaced, and an open palette stays open.
bool ColorOrRangeInput::set_swatch_colors(std::vector<std::string> core, std::vector<std::string> series,
                                          ui::Context<ColorOrRangeInput>& cx) {
    if (options_.core_colors == core && options_.series_colors == series) return false;
    options_.core_colors = std::move(core);
    options_.series_colors = std::move(series);
    cx.notify();
    return true;
}

void ColorOrRangeInput::set_palette_open(bool open, ui::Context<ColorOrRangeInput>& cx) {
    palette_open_ = open;
    cx.notify();
}

namespace {

using Weak = ui::WeakEntity<ColorOrRangeInput>;

// Wraps an action on the input as a press handler. The press is stopped first: the palette is a
// child of the swatch box, whose own handler toggles it, so a press that travelled on could reopen
// a palette just closed. The weak update does nothing once the input is gone.
ui::Listener<ui::MouseDownEvent> on_input(Weak self, std::function<void(ColorOrRangeInput&, ui::Context<ColorOrRangeInput>&)> f) {
    return [self, f = std::move(f)](const ui::MouseDownEvent&, ui::Window& w, ui::App& app) {
        w.stop_propagation();
        self.update(app, [&](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) { f(in, cx); });
    };
}

// A square that puts `value` into the field when pressed. Fill and value are passed separately, so
// a square can show a substitute colour and still write its entry's own text.
ui::Div palette_swatch(ui::ElementId id, ui::Hsla fill, std::string value, Weak self) {
    ui::Div d = ui::div();
    d.id(std::move(id))
        .w(px(18))
        .h(px(18))
        .flex_shrink(0)
        .rounded(2)
        .cursor_pointer()
        .bg(fill)
        .hover([](ui::StyleRefiner& r) { r.border(2).border_color(ui::white()); })
        .on_mouse_down(ui::MouseButton::Left,
                       on_input(self, [value = std::move(value)](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
                           // Closing comes before the edit, so the palette is already closed when
                           // the owner learns of the new text.
                           in.set_palette_open(false, cx);
                           in.set_value(value, cx);
                       }));
    return d;
}

}  // namespace

// Builds the open palette from top to bottom: the 8 by 8 grid, the theme and series rows, then the
// hue strip. Each group has its own id part ("-p-", "-core-", "-series-", "-h-"), which keeps ids
// distinct where indexes repeat.
ui::AnyElement ColorOrRangeInput::palette() const {
    const std::string& id = options_.id;
    ui::Div stack = ui::div();
    stack.flex_col().gap(px(4));
    const SwatchGrid grid = swatch_palette();
    for (size_t row = 0; row < 8; ++row) {
        ui::Div r = ui::div();
        r.flex_row().gap(px(2));
        for (size_t col = 0; col < 8; ++col)
            r.child(palette_swatch(id + "-p-" + std::to_string(row) + "-" + std::to_string(col),
                                   rgba_to_hsla(grid[row][col]), palette_value(grid[row][col]), self_));
        stack.child(std::move(r));
    }
    // Stands in for an entry that `parse_hex_color` cannot read; pressing that swatch still writes
    // the entry's text.
    const ui::Hsla grey = rgba_to_hsla(Rgba{0x88 / 255.0f, 0x88 / 255.0f, 0x88 / 255.0f, 1});
    // An empty list adds neither label nor row.
    auto block = [&](const char* label, const char* part, const std::vector<std::string>& entries, bool core) {
        if (entries.empty()) return;
        // The names follow the order of `Options::core_colors`, so a change to that order has to
        // be made here too.
        static const char* kCoreNames[] = {"mark", "text", "axis", "grid_major", "panel_bg", "bg"};
        ui::Div b = ui::div();
        b.flex_col().gap(px(2)).child(ui::div().text_size(px(10)).text_color(theme_.text_muted).child(label));
        ui::Div r = ui::div();
        r.flex_row().gap(px(2));
        for (size_t i = 0; i < entries.size(); ++i) {
            const auto c = parse_hex_color(entries[i]);
            ui::Div s = palette_swatch(id + "-" + part + "-" + std::to_string(i), c ? rgba_to_hsla(*c) : grey,
                                       palette_entry_value(entries[i]), self_);
            // The concatenation belongs to the second branch only: core entry 0 shows "mark", core
            // entry 6 shows "core[6]" and the first series entry "series[0]".
            s.tooltip(core && i < 6 ? std::string(kCoreNames[i])
                                    : std::string(core ? "core[" : "series[") + std::to_string(i) + "]");
            r.child(std::move(s));
        }
        b.child(std::move(r));
        stack.child(std::move(b));
    };
    block("Theme", "core", options_.core_colors, true);
    block("Series", "series", options_.series_colors, false);
    ui::Div strip = ui::div();
    strip.flex_row().h(px(14)).rounded(2).overflow_hidden();
    const auto hues = hue_strip();
    for (size_t k = 0; k < hues.size(); ++k) {
        // The swatch's press handling is kept while its fixed size is overridden: zero basis and
        // equal growth divide the strip evenly, whatever the number of hues.
        ui::Div seg = palette_swatch(id + "-h-" + std::to_string(k), rgba_to_hsla(hues[k]), palette_value(hues[k]), self_);
        // Segments share the strip and have no hover outline.
        seg.w(px(0)).flex_grow(1).flex_basis(px(0)).h_full().rounded(0).hover([](ui::StyleRefiner&) {});
        strip.child(std::move(seg));
    }
    stack.child(std::move(strip));

    const Weak self = self_;
    ui::Div box = ui::div();
    box.id(id + "-picker")
        .p(px(6))
        .bg(theme_.bg_panel)
        .border(1)
        .border_color(theme_.border_subtle)
        .rounded(4)
        .occlude()
        .shadow({ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 10}, 15, -3}, ui::BoxShadow{ui::hsla(0, 0, 0, 0.1f), {0, 4}, 6, -4}})
        .on_mouse_down_out([self](const ui::MouseDownEvent&, ui::Window&, ui::App& app) {
            // A press outside the box closes the palette and leaves the text as it is.
            self.update(app, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) { in.set_palette_open(false, cx); });
        })
        .child(std::move(stack));
    // Anchored at the swatch box's top left, 22 px down.
    return ui::div()
        .absolute()
        .top(px(0))
        .left(px(0))
        .child(ui::deferred(ui::anchored().offset({0, 22}).switch_anchor().child(std::move(box))).priority(70))
        .into_any();
}

// The text is parsed afresh on each build, so typing a colour changes the chip without any stored
// state. Text that is no colour, such as a range or an empty field, shows the palette icon.
ui::AnyElement ColorOrRangeInput::swatch() const {
    const auto color = parse_hex_color(text());
    ui::Div chip = ui::div();
    chip.w(px(16)).h(px(16)).rounded(2).flex().items_center().justify_center();
    if (color) chip.bg(rgba_to_hsla(*color));
    else chip.child(icons::icon(icons::IconName::Palette).size(px(10)).text_color(theme_.text_muted));
    ui::Div box = ui::div();
    box.id(options_.id + "-swatch")
        .relative()
        .w(px(28))
        .h_full()
        .flex_shrink(0)
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .on_mouse_down(ui::MouseButton::Left, on_input(self_, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
                           // The open state is read at the time of the press, not when the swatch
                           // was drawn.
                           in.set_palette_open(!in.palette_open(), cx);
                       }))
        .child(std::move(chip));
    // The box is positioned relative, which makes its corner the origin for the absolutely placed
    // palette.
    if (palette_open_) box.child(palette());
    return std::move(box).into_any();
}

// The two buttons differ only in the sign of their delta, which is fixed at drawing; the bounds
// are read at the press, in `step`. The fallback of 1 avoids reading an empty `range`.
ui::AnyElement ColorOrRangeInput::spin() const {
    const double step = range ? range->step : 1;
    auto button = [&](const char* suffix, const char* label, double delta) {
        const std::string id = options_.id + suffix;
        return ui::div()
            .id(id)
            .w(px(16))
            .h(px(14))
            .flex()
            .items_center()
            .justify_center()
            .cursor_pointer()
            .text_size(px(8))
            .text_color(theme_.text_muted)
            .hover([lit = theme_.text_primary](ui::StyleRefiner& r) { r.text_color(lit); })
            .on_mouse_down(ui::MouseButton::Left,
                           on_input(self_, [delta](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) { in.step(delta, cx); }))
            .child(ui::text(label));
    };
    return ui::div()
        .id(options_.id + "-spin")
        .flex_col()
        .flex_shrink(0)
        .child(button("-spin-up", "\u25B2", step))
        .child(button("-spin-dn", "\u25BC", -step))
        .into_any();
}

// A press only emits the request. The highlight follows `pick_active`, so it changes when the
// owner sets that field, not through the press itself.
ui::AnyElement ColorOrRangeInput::pick_button() const {
    ui::Div b = ui::div();
    b.id(options_.id + "-pick")
        .w(px(18))
        .h(px(18))
        .mr(px(4))
        .flex_shrink(0)
        .rounded(4)
        .flex()
        .items_center()
        .justify_center()
        .cursor_pointer()
        .on_mouse_down(ui::MouseButton::Left, on_input(self_, [](ColorOrRangeInput& in, ui::Context<ColorOrRangeInput>& cx) {
                           in.request_range_pick(cx);
                       }))
        .child(icons::icon(icons::IconName::Grid2x2).size(px(12)).text_color(pick_active ? theme_.accent : theme_.text_muted));
    if (pick_active) b.bg(theme_.accent.opacity(0.15f)).border(1).border_color(theme_.accent);
    return std::move(b).into_any();
}

ui::AnyElement ColorOrRangeInput::render(ui::Window&, ui::Context<ColorOrRangeInput>& cx) {
    // The theme has to be stored before the slots are built, since `swatch`, `spin`, `pick_button`
    // and `palette` read `theme_` and get no context of their own.
    theme_ = theme_of(cx.app());
    // The slots are built by the text field from this frame's state; the
    // builders hold the input weakly.
    const Weak self = self_;
    // There is one leading slot for two controls: with both a swatch and a range set, the swatch
    // is shown and the step buttons are not.
    const bool leading = options_.show_swatch || range.has_value();
    const bool trailing = options_.show_pick;
    widgets::TextInput::SlotBuilder lead, trail;
    if (leading)
        lead = [self](ui::Window&, ui::App&) -> ui::AnyElement {
            // The builder may outlive the input, in which case it yields an empty element.
            auto in = self.upgrade();
            if (!in) return ui::div().into_any();
            const ColorOrRangeInput& i = in->read();
            return i.options_.show_swatch ? i.swatch() : i.spin();
        };
    if (trailing)
        trail = [self](ui::Window&, ui::App&) -> ui::AnyElement {
            auto in = self.upgrade();
            return in ? in->read().pick_button() : ui::div().into_any();
        };
    // The field's text follows the interface font size setting.
    std::optional<float> text_size;
    // Without a global configuration the size stays unset, and that is passed on to the field.
    if (cx.app().has_global<configs::Config>()) text_size = configs::current_config(cx.app()).typography.font_size;
    // Slots and size are handed over on every render, empty builders included, so a control that
    // was switched off does not linger. The field is not notified, because that would ask for
    // another redraw each time.
    state_.update(cx.app(), [&](widgets::TextInput& t, ui::Context<widgets::TextInput>&) {
        t.set_slots(lead, trail);
        t.set_text_size(text_size);
    });
    return ui::div().id(options_.id).w_full().h(px(32)).flex().items_center().child(ui::view(state_)).into_any();
}

}  // namespace vantorix
