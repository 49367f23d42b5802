// Buttons, button groups and switches. Each is a builder with an element id
// (which tests and listeners find it by); clicks arrive through callbacks.
// A click is a left press and release on the same control.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/widgets/theme.h"

namespace widgets {

using ClickHandler = std::function<void(ui::Window&, ui::App&)>;

enum class ButtonVariant : unsigned char { Secondary, Primary, Ghost, Danger };
enum class ButtonSize : unsigned char { Small, Medium };

class Button : public Composite {
public:
    Button(std::string id, std::string label) : id_(std::move(id)), label_(std::move(label)) {}
    Button(Button&&) = default;

    Button& variant(ButtonVariant v) & { variant_ = v; return *this; }
    Button& primary() & { return variant(ButtonVariant::Primary); }
    Button& ghost() & { return variant(ButtonVariant::Ghost); }
    Button& danger() & { return variant(ButtonVariant::Danger); }
    Button& size(ButtonSize s) & { size_ = s; return *this; }
    Button& small() & { return size(ButtonSize::Small); }
    // A disabled button paints muted and takes no clicks.
    Button& disabled(bool d = true) & { disabled_ = d; return *this; }
    // Selected buttons (in a group, toggles) paint with the accent.
    Button& selected(bool s = true) & { selected_ = s; return *this; }
    Button& icon(std::string path) & { icon_ = std::move(path); return *this; }
    Button& tooltip_text(std::string t) & { tooltip_ = std::move(t); return *this; }
    Button& on_click(ClickHandler f) & { on_click_ = std::move(f); return *this; }
    // Which corners are rounded (a group squares the inner ones).
    Button& rounded_sides(bool left, bool right) & { round_left_ = left; round_right_ = right; return *this; }
    Button& full_width(bool f = true) & { full_width_ = f; return *this; }

    Button&& variant(ButtonVariant v) && { return std::move(variant(v)); }
    Button&& primary() && { return std::move(primary()); }
    Button&& ghost() && { return std::move(ghost()); }
    Button&& danger() && { return std::move(danger()); }
    Button&& size(ButtonSize s) && { return std::move(size(s)); }
    Button&& small() && { return std::move(small()); }
    Button&& disabled(bool d = true) && { return std::move(disabled(d)); }
    Button&& selected(bool s = true) && { return std::move(selected(s)); }
    Button&& icon(std::string p) && { return std::move(icon(std::move(p))); }
    Button&& tooltip_text(std::string t) && { return std::move(tooltip_text(std::move(t))); }
    Button&& on_click(ClickHandler f) && { return std::move(on_click(std::move(f))); }
    Button&& rounded_sides(bool l, bool r) && { return std::move(rounded_sides(l, r)); }
    Button&& full_width(bool f = true) && { return std::move(full_width(f)); }

    const std::string& id() const { return id_; }
    const std::string& label() const { return label_; }
    bool is_disabled() const { return disabled_; }
    ui::AnyElement into_any() { return std::make_unique<Button>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    std::string id_, label_, icon_, tooltip_;
    ButtonVariant variant_ = ButtonVariant::Secondary;
    ButtonSize size_ = ButtonSize::Medium;
    bool disabled_ = false, selected_ = false, round_left_ = true, round_right_ = true, full_width_ = false;
    ClickHandler on_click_;
};

inline Button button(std::string id, std::string label) { return Button(std::move(id), std::move(label)); }

// Buttons joined in a row; the buttons' ids are "<group id>-<index>".
// `on_click` reports the index of the clicked button.
class ButtonGroup : public Composite {
public:
    explicit ButtonGroup(std::string id) : id_(std::move(id)) {}
    ButtonGroup(ButtonGroup&&) = default;
    ButtonGroup& add(std::string label, bool disabled = false) & {
        items_.push_back({std::move(label), disabled});
        return *this;
    }
    ButtonGroup& selected(std::vector<size_t> indices) & { selected_ = std::move(indices); return *this; }
    ButtonGroup& small() & { small_ = true; return *this; }
    ButtonGroup& on_click(std::function<void(size_t, ui::Window&, ui::App&)> f) & { on_click_ = std::move(f); return *this; }
    ButtonGroup&& add(std::string label, bool disabled = false) && { return std::move(add(std::move(label), disabled)); }
    ButtonGroup&& selected(std::vector<size_t> i) && { return std::move(selected(std::move(i))); }
    ButtonGroup&& small() && { return std::move(small()); }
    ButtonGroup&& on_click(std::function<void(size_t, ui::Window&, ui::App&)> f) && { return std::move(on_click(std::move(f))); }
    ui::AnyElement into_any() { return std::make_unique<ButtonGroup>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    struct Item {
        std::string label;
        bool disabled = false;
    };
    std::string id_;
    std::vector<Item> items_;
    std::vector<size_t> selected_;
    bool small_ = false;
    std::function<void(size_t, ui::Window&, ui::App&)> on_click_;
};

inline ButtonGroup button_group(std::string id) { return ButtonGroup(std::move(id)); }

// An on/off switch: a 36 × 20 px track with a round thumb, on the right and
// in the accent colour when on, with an optional label after it.
class Switch : public Composite {
public:
    explicit Switch(std::string id) : id_(std::move(id)) {}
    Switch(Switch&&) = default;
    Switch& checked(bool c) & { checked_ = c; return *this; }
    Switch& label(std::string l) & { label_ = std::move(l); return *this; }
    Switch& disabled(bool d = true) & { disabled_ = d; return *this; }
    // Receives the new state.
    Switch& on_change(std::function<void(bool, ui::Window&, ui::App&)> f) & { on_change_ = std::move(f); return *this; }
    Switch&& checked(bool c) && { return std::move(checked(c)); }
    Switch&& label(std::string l) && { return std::move(label(std::move(l))); }
    Switch&& disabled(bool d = true) && { return std::move(disabled(d)); }
    Switch&& on_change(std::function<void(bool, ui::Window&, ui::App&)> f) && { return std::move(on_change(std::move(f))); }
    ui::AnyElement into_any() { return std::make_unique<Switch>(std::move(*this)); }

protected:
    ui::AnyElement build(ui::Window& window, ui::App& app) override;

private:
    std::string id_, label_;
    bool checked_ = false, disabled_ = false;
    std::function<void(bool, ui::Window&, ui::App&)> on_change_;
};

inline Switch switch_toggle(std::string id) { return Switch(std::move(id)); }

// Makes `d` clickable under `key`: a left press on it followed by a left
// release on it runs `f`.
void make_clickable(ui::Div& d, ui::Window& window, const std::string& key, ClickHandler f);

}  // namespace widgets
