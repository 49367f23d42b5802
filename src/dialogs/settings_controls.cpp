// The settings window's row controls, its selects and the machine's
// interface addresses.
#include "src/dialogs/settings_controls.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

#include "configs/config_global.h"
#include "platform/core/ascii.h"
#include "platform/core/utf8.h"
#include "platform/ui/clipboard.h"
#include "platform/ui/text.h"
#include "platform/widgets/button.h"
#include "platform/widgets/select.h"
#include "platform/widgets/text_input.h"
#include "platform/widgets/theme.h"
#include "src/assistant/app_acp.h"
#include "src/assistant/mcp_register.h"

namespace vantorix {

namespace {

using ui::px;

// Goes into a label, not into a value: a choice carrying it still stores the bare address when it
// is picked.
constexpr std::string_view kNotAvailable = " (not currently available)";

// Compares the name exactly with that of each known client kind. An unknown name gives nullopt,
// which the registrar callbacks turn into an error text instead of touching a registration.
std::optional<McpClientKind> client_kind(std::string_view log_name) {
    for (McpClientKind k : kMcpClientKinds)
        if (mcp_client_name(k) == log_name) return k;
    return std::nullopt;
}

// AddrChoice puts the label first and SelectItem the value first, so the fields are swapped here
// by name. The item order is kept, and indexes into the result match those of the choices.
std::vector<widgets::SelectItem> select_items(const std::vector<AddrChoice>& choices) {
    std::vector<widgets::SelectItem> out;
    out.reserve(choices.size());
    for (const AddrChoice& c : choices) out.push_back({c.value, c.label, false});
    return out;
}

// With duplicate values, such as one address on two interfaces, the first entry wins. Nullopt
// means no item carries the value, and callers then show no selection.
std::optional<size_t> first_with_value(const std::vector<widgets::SelectItem>& items, std::string_view value) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].value == value) return i;
    return std::nullopt;
}

// Order counts: the same items in another order are a different list, because a selection is held
// as an index. Value and label are both compared, so an interface renamed while keeping its
// address still refreshes the list.
bool same_items(const std::vector<widgets::SelectItem>& a, const std::vector<widgets::SelectItem>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].value != b[i].value || a[i].label != b[i].label) return false;
    return true;
}

// A select kept as keyed state, with its confirm subscription.
struct SelectHolder {
    // Declared before the subscription and therefore destroyed after it: the confirm callback is
    // released while the select it listens to is still held.
    ui::Entity<widgets::SelectState> select;
    ui::Subscription confirmed;
};

// The builder lambda makes the state for a key that has none yet; later renders get the same
// holder back, with the list and selection it has by then. A caller whose list or stored value can
// change meanwhile has to bring the select up to date itself, as mode_row and bind_addr_select do.
// Items is captured by reference in the builder, not in the subscription, which outlives this
// call.
std::shared_ptr<SelectHolder> select_state(ui::Window& window, ui::App& app, const std::string& key, std::string setting,
                                           const std::function<std::vector<widgets::SelectItem>()>& items) {
    return window.keyed_state<SelectHolder>(key, [&] {
        std::vector<widgets::SelectItem> list = items();
        // Looked up before the list is moved into the new SelectState below; afterwards the items
        // would no longer be here to search.
        const std::optional<size_t> sel = first_with_value(list, setting_text(app, setting));
        SelectHolder h{app.new_entity<widgets::SelectState>([&](ui::Context<widgets::SelectState>& cx) {
                           return widgets::SelectState(cx, key, std::move(list), sel);
                       }),
                       {}};
        ui::App* a = &app;
        // The subscription lives in the window's keyed state: the window
        // outlives it.
        ui::Window* w = &window;
        // Taking the mode already in force stores nothing: "Default" chosen
        // again would put back every key binding of the preset, the user's
        // own lists and the preset with them.
        h.confirmed = app.subscribe<widgets::SelectConfirm>(h.select.id(), [a, w, setting](const widgets::SelectConfirm& e) {
            if (setting == "keybinding_mode" && e.value == setting_text(*a, setting)) return;
            write_setting(*w, *a, setting, e.value);
        });
        return h;
    });
}

// A text or number input kept as keyed state: Enter and leaving the field
// apply its text; the field then shows what was stored. Escape drops what
// was typed: the field shows the stored value again and the edit ends.
struct InputHolder {
    // Owns the input. The callbacks below hold weak handles to it, so they don't prolong its life.
    ui::Entity<widgets::TextInput> input;
    ui::Subscription enter, blurred;
    // The stored value as the field shows it; empty for an info field.
    std::function<std::string(ui::App&)> shown;
};

// Two conversions tie the field to its setting: text_of turns the typed text into the text to
// store, with nullopt meaning nothing to store, and shown turns the stored value into field text.
// Both are copied into the subscriptions when the state is first made, so a key must stay with one
// setting; a second setting under the same key would be written to the first.
std::shared_ptr<InputHolder> input_state(ui::Window& window, ui::App& app, const std::string& key,
                                         const std::string& setting, widgets::TextInputOptions options,
                                         std::function<std::optional<std::string>(const widgets::TextInput&)> text_of,
                                         std::function<std::string(ui::App&)> shown) {
    auto holder = window.keyed_state<InputHolder>(key, [&] {
        options.id = key;
        InputHolder h{app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& cx) {
                          widgets::TextInput t(cx, options);
                          t.set_text(shown(app), cx);
                          return t;
                      }),
                      {},
                      {},
                      shown};
        ui::App* a = &app;
        // The subscriptions live in the window's keyed state: the window
        // outlives them.
        ui::Window* w = &window;
        // A strong handle captured in the callbacks would let the input's own subscriptions keep
        // it alive. With a weak one, a commit that arrives after the input is gone finds nothing
        // to read and stores nothing.
        const ui::WeakEntity<widgets::TextInput> weak = h.input.downgrade();
        // Shared by Enter and blur. Example: the field shows 10 and 12 is typed; the texts differ,
        // text_of gives 12 and write_setting stores it. If the text still equals what shown gives,
        // text stays empty and the write is skipped.
        auto commit = [a, w, weak, setting, text_of, shown](bool resync) {
            std::optional<std::string> text;
            // A field left as it was shows the stored value, which its text
            // need not say exactly (whole mebibytes of a byte count, a value
            // below the field's bound): passing through it stores nothing.
            if (auto in = weak.upgrade(); in && in->read().text() != shown(*a)) text = text_of(in->read());
            if (text) write_setting(*w, *a, setting, *text);
            // The stored value is read again after the write, so a value that was adjusted or
            // refused shows as it now stands. The text is replaced only when it differs, which
            // leaves an already matching field undisturbed.
            if (resync)
                weak.update(*a, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& cx) {
                    const std::string stored = shown(*a);
                    if (t.text() != stored) t.set_text(stored, cx);
                });
        };
        // Enter leaves the field focused, and the sync at the end of this function skips focused
        // fields, so this commit has to resync by itself. After a blur the next render does that,
        // hence false below.
        h.enter = app.subscribe<widgets::InputEnter>(h.input.id(), [commit](const widgets::InputEnter&) { commit(true); });
        h.blurred = app.subscribe<widgets::InputBlurred>(h.input.id(), [commit](const widgets::InputBlurred&) { commit(false); });
        return h;
    });
    // Not being edited: the field follows the stored value.
    const widgets::TextInput& t = holder->input.read();
    // The focus test protects typing in progress: without it each render would overwrite a
    // half-typed text with the stored value. Changes made elsewhere to the setting reach the field
    // here, once it is not focused.
    if (!t.focused()) {
        const std::string stored = shown(app);
        if (t.text() != stored)
            holder->input.update(app, [&](widgets::TextInput& ti, ui::Context<widgets::TextInput>& cx) { ti.set_text(stored, cx); });
    }
    return holder;
}

// Wraps the input with the two ways of ending an edit from outside its text: a press elsewhere,
// which applies, and Escape, which discards. Both work by blurring the window, so the blurred
// subscription made in input_state is where the outcome is decided.
ui::AnyElement input_box(const std::shared_ptr<InputHolder>& h, float width) {
    const ui::WeakEntity<widgets::TextInput> weak = h->input.downgrade();
    return ui::div()
        .w(px(width))
        // A press anywhere else (another page, a switch, the window's
        // controls) ends the edit, and ending it applies the text: a field
        // whose row is no longer drawn would otherwise drop what was typed.
        .on_mouse_down_out([weak](const ui::MouseDownEvent&, ui::Window& w, ui::App&) {
            // This handler runs for presses that have nothing to do with the field too. Without
            // the focus test, such a press would take the focus from whichever other control holds
            // it.
            if (auto in = weak.upgrade(); in && in->read().focused()) w.blur();
        })
        // The stored value goes back before the edit ends, so leaving the
        // field finds nothing to apply.
        .on_key_down([weak, shown = h->shown](const ui::KeyDownEvent& e, ui::Window& w, ui::App& a) {
            // An empty shown means there is no stored text to go back to, and calling an empty
            // std::function would throw, so Escape is then left to other handlers.
            if (e.keystroke.key != "escape" || !shown) return;
            auto in = weak.upgrade();
            if (!in || !in->read().focused()) return;
            // Escape is used up by ending the edit; it should not also act on a handler further
            // out.
            w.stop_propagation();
            const std::string stored = shown(a);
            weak.update(a, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& cx) {
                if (t.text() != stored) t.set_text(stored, cx);
            });
            // Must come after the text is put back. Blurring first would make the commit see the
            // typed text as a change and store what Escape was meant to drop.
            w.blur();
        })
        .child(ui::view(h->input))
        .into_any();
}

}  // namespace

// ---- Values.

std::string setting_text(ui::App& app, std::string_view id) { return configs::setting_value(configs::current_config(app), id); }

// The whole trimmed text has to be a number: " 12 " gives 12, while "12px" stops at the p and
// gives 0, as does an empty text. A caller can't tell a stored 0 from an unreadable value.
double setting_number(ui::App& app, std::string_view id) {
    const std::string text = setting_text(app, id);
    const std::string_view t = platform::trim_ascii(text);
    double v = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (ec != std::errc{} || end != t.data() + t.size()) return 0;
    return v;
}

// An exact match: any other text, including "True" or "1", reads as off. switch_row writes the
// same two spellings, "true" and "false".
bool setting_switch(ui::App& app, std::string_view id) { return setting_text(app, id) == "true"; }

// Both callbacks report by optional text: nullopt is success, a string is the reason for failure.
// They capture nothing, so the registrar can be built afresh for each write and outlive this call.
configs::McpRegistrar settings_registrar() {
    configs::McpRegistrar r;
    r.register_client = [](std::string_view name, std::string_view url) -> std::optional<std::string> {
        const std::optional<McpClientKind> kind = client_kind(name);
        if (!kind) return std::string("unknown assistant");
        // The entry carries the server's token; it is made only where an
        // entry can be written.
        const std::string token = mcp_register::registration_available() ? assistant_token() : std::string();
        auto done = mcp_register::register_client(*kind, url, token);
        if (!done) return done.message();
        return std::nullopt;
    };
    r.unregister_client = [](std::string_view name) -> std::optional<std::string> {
        const std::optional<McpClientKind> kind = client_kind(name);
        if (!kind) return std::string("unknown assistant");
        auto done = mcp_register::unregister_client(*kind);
        if (!done) return done.message();
        return std::nullopt;
    };
    return r;
}

// One fixed key per window, so every caller in that window shares the same notice: what
// write_setting puts in it is what a reader of the notice sees.
std::shared_ptr<SettingsSaveNotice> settings_save_notice(ui::Window& window) {
    return window.keyed_state<SettingsSaveNotice>("settings-save-notice", [] { return SettingsSaveNotice{}; });
}

// The result tells whether the value was accepted, not whether it reached the disk: a failed save
// still returns true and leaves its text in the notice. A refused value returns early and leaves
// the notice as it was, so an earlier save failure stays visible.
bool write_setting(ui::Window& window, ui::App& app, std::string_view id, std::string_view text) {
    const configs::AppliedSetting done = configs::apply_setting(app, id, text, settings_registrar());
    if (!done) return false;
    std::shared_ptr<SettingsSaveNotice> notice = settings_save_notice(window);
    const std::string message = done.save_failure ? "Failed to save settings: " + *done.save_failure : std::string();
    // A successful save gives an empty message, which clears an earlier failure. The window is
    // refreshed only when the text changes, so a run of successful saves asks for no extra frames
    // here.
    if (notice->message != message) {
        notice->message = message;
        window.refresh();
    }
    return true;
}

// ---- Rows.

widgets::SettingRow switch_row(std::string title, std::string help, std::string id) {
    return {std::move(title), std::move(help), [id](ui::Window&, ui::App& app) {
                return widgets::switch_toggle("settings-switch-" + id)
                    .checked(setting_switch(app, id))
                    .on_change([id](bool on, ui::Window& w, ui::App& a) { write_setting(w, a, id, on ? "true" : "false"); })
                    .into_any();
            }};
}

// The bounds go to the input as options, and clamped_number reads the text back under them. When
// it gives no number, nothing is stored and the field returns to the stored value on Enter, or on
// a render after the focus is gone.
widgets::SettingRow number_row(std::string title, std::string help, std::string id, double min, double max) {
    return {std::move(title), std::move(help), [id, min, max](ui::Window& window, ui::App& app) {
                widgets::TextInputOptions o;
                o.kind = widgets::InputKind::Number;
                o.min = min;
                o.max = max;
                o.step = 1;
                auto h = input_state(
                    window, app, "settings-number-" + id, id, o,
                    [](const widgets::TextInput& t) -> std::optional<std::string> {
                        const std::optional<double> x = t.clamped_number();
                        if (!x) return std::nullopt;
                        return configs::setting_number_text(*x);
                    },
                    [id](ui::App& a) { return configs::setting_number_text(setting_number(a, id)); });
                return input_box(h, 90);
            }};
}

// Every text is passed on as typed, the empty one included; accepting it is left to apply_setting.
// If it refuses, the field goes back to the stored text by the same resync as after a success.
widgets::SettingRow text_row(std::string title, std::string help, std::string id) {
    return {std::move(title), std::move(help), [id](ui::Window& window, ui::App& app) {
                auto h = input_state(
                    window, app, "settings-text-" + id, id, {},
                    [](const widgets::TextInput& t) -> std::optional<std::string> { return t.text(); },
                    [id](ui::App& a) { return setting_text(a, id); });
                return input_box(h, 240);
            }};
}

widgets::SettingRow font_row(std::string title, std::string help, std::string id, bool with_system_default) {
    return {std::move(title), std::move(help), [id, with_system_default](ui::Window& window, ui::App& app) {
                return ui::div().w(px(220)).child(font_family_select(id, with_system_default, window, app)).into_any();
            }};
}

// Vertical layout puts the value box under the title and help instead of beside them, leaving room
// for long values.
widgets::SettingRow info_row(std::string title, std::string help, std::string id) {
    return {std::move(title), std::move(help),
            [id](ui::Window& window, ui::App& app) { return info_field(id, window, app); },
            widgets::RowLayout::Vertical};
}

widgets::SettingRow mode_row(std::string title, std::string help) {
    return {std::move(title), std::move(help), [](ui::Window& window, ui::App& app) {
                const std::string id = "keybinding_mode";
                auto h = select_state(window, app, "settings-mode", id, [] {
                    return std::vector<widgets::SelectItem>{{"Default", "Default", false}, {"Vim", "Vim", false}};
                });
                const std::string current = setting_text(app, id);
                // Follows a mode changed elsewhere, since the select's own state outlives a
                // render. The index is tested as well as the value, so a select with nothing
                // chosen is not taken for a match. A stored mode that is neither item clears the
                // selection rather than showing a wrong one.
                if (h->select.read().selected_value() != current || !h->select.read().selected_index())
                    h->select.update(app, [&](widgets::SelectState& s, ui::Context<widgets::SelectState>& cx) {
                        if (!s.set_selected_value(current, cx)) s.set_selected_index(std::nullopt, cx);
                    });
                return ui::div().w(px(140)).child(ui::view(h->select)).into_any();
            }};
}

widgets::SettingRow bind_addr_row(std::string title, std::string help) {
    return {std::move(title), std::move(help), [](ui::Window& window, ui::App& app) {
                return ui::div().w(px(320)).child(bind_addr_select(window, app)).into_any();
            }};
}

// ---- Controls.

ui::AnyElement info_field(const std::string& id, ui::Window& window, ui::App& app) {
    const std::string v = setting_text(app, id);
    const std::string key = "settings-info-" + id;
    // The holder type of the editable fields is reused with both subscriptions and shown left
    // empty: nothing typed here could ever be committed, and the text comes from the config alone.
    auto holder = window.keyed_state<InputHolder>(key, [&] {
        widgets::TextInputOptions o;
        o.read_only = true;
        o.id = key;
        return InputHolder{app.new_entity<widgets::TextInput>([&](ui::Context<widgets::TextInput>& cx) {
                               widgets::TextInput t(cx, o);
                               t.set_text(v, cx);
                               return t;
                           }),
                           {},
                           {},
                           {}};
    });
    // Keyed state keeps the text of an earlier render, so it is replaced when the setting has
    // changed since.
    if (holder->input.read().text() != v)
        holder->input.update(app, [&](widgets::TextInput& t, ui::Context<widgets::TextInput>& cx) { t.set_text(v, cx); });

    const configs::ResolvedTheme& theme = configs::current_config(app).theme;
    const widgets::Theme& wt = widgets::theme(app);
    ui::Div box = ui::div();
    box.flex_1()
        .min_w_0()
        .h(px(28))
        .relative()
        .flex()
        .items_center()
        .padding_x(px(6))
        .border(1)
        .border_color(theme.border_subtle)
        .rounded(wt.radius)
        .font_family(theme.mono_font_family)
        .child(ui::view(holder->input))
        // The value can be neither edited nor focused: a cover takes the
        // pointer, and copying goes through the button.
        .child(ui::div().absolute().inset(px(0)).occlude());
    // A lightness of 0.5 or more counts as a light theme and gets the panel fill; a darker one
    // leaves the box without a background of its own.
    if (theme.bg_app.l >= 0.5f) box.bg(theme.bg_panel);
    return ui::div()
        .w_full()
        .flex_row()
        .items_center()
        .gap(px(8))
        .child(std::move(box))
        .child(widgets::button("info-copy-" + id, "Copy")
                   .icon("icons/copy.svg")
                   .small()
                   .on_click([v](ui::Window&, ui::App&) { ui::write_to_clipboard({v, std::nullopt, std::nullopt}); }))
        .into_any();
}

// Reads the interfaces on each render, so an address that comes or goes while the window is open
// shows up at the next one. The item list is built before select_state because both the first
// creation and the later update use it.
ui::AnyElement bind_addr_select(ui::Window& window, ui::App& app) {
    const std::string id = "collab.server_bind_addr";
    const std::string current = setting_text(app, id);
    const std::vector<InterfaceAddr> addrs = interface_addrs();
    std::vector<widgets::SelectItem> items = select_items(bind_addr_choices(current, addrs));
    auto h = select_state(window, app, "settings-bind-addr", id, [&] { return items; });
    // The choices follow the interfaces on every render; the selection
    // follows the stored value.
    h->select.update(app, [&](widgets::SelectState& s, ui::Context<widgets::SelectState>& cx) {
        // Items first, selection second. A kept index can point at another address after the list
        // changes: if eth0 at index 2 disappears, wlan0 moves from 3 to 2. The next line compares
        // the value behind the index with the stored one and selects again. That search finds an
        // entry, because bind_addr_choices adds the stored value when no other choice has it.
        if (!same_items(s.items(), items)) s.set_items(items, s.selected_index(), cx);
        if (!s.selected_index() || s.selected_value() != current) s.set_selected_index(first_with_value(s.items(), current), cx);
    });
    return ui::div().w_full().child(ui::view(h->select)).into_any();
}

// The font families are collected inside the builder, so the text system is asked when the select
// is first made and not on every render. The window and app are needed for that and for the
// confirm handler that stores the choice.
ui::AnyElement font_family_select(const std::string& id, bool with_system_default, ui::Window& window, ui::App& app) {
    auto h = select_state(window, app, "settings-font-" + id, id, [&] {
        const std::vector<std::string> families = app.text_system().font_families();
        std::vector<widgets::SelectItem> items;
        for (FontChoice& c : font_choices(families, with_system_default))
            items.push_back({std::move(c.value), std::move(c.label), false});
        return items;
    });
    return ui::div().w_full().child(ui::view(h->select)).into_any();
}

// ---- Interface addresses.

std::vector<InterfaceAddr> interface_addrs_from(std::span<const RawInterfaceAddr> raw) {
    struct Entry {
        bool v6;
        std::string name, address;
    };
    std::vector<Entry> kept;
    for (const RawInterfaceAddr& r : raw) {
        // Sized for the longest IPv6 text with its terminator, so either family fits; zero-filled,
        // it is a valid empty string from the start.
        char text[INET6_ADDRSTRLEN] = {};
        if (r.family == AddrFamily::V4) {
            if (r.bytes[0] == 127) continue;
            in_addr a{};
            // The bytes are in network order, as inet_ntop expects, so they are copied without
            // swapping.
            std::memcpy(&a, r.bytes.data(), 4);
            ::inet_ntop(AF_INET, &a, text, sizeof text);
        } else if (r.family == AddrFamily::V6) {
            static constexpr unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
            if (std::memcmp(r.bytes.data(), kLoopback, 16) == 0) continue;
            // Link-local is fe80::/10: the first byte and the top two bits of the second. fe9a::
            // matches, since 0x9a & 0xc0 is 0x80, while fec0:: gives 0xc0 and is kept.
            if (r.bytes[0] == 0xfe && (r.bytes[1] & 0xc0) == 0x80) continue;
            in6_addr a{};
            std::memcpy(&a, r.bytes.data(), 16);
            ::inet_ntop(AF_INET6, &a, text, sizeof text);
        } else {
            continue;
        }
        kept.push_back({r.family == AddrFamily::V6, platform::utf8_lossy(r.name), text});
    }
    // Names compare as bytes, so eth10 comes before eth2. Stability keeps several addresses of one
    // interface in the order the system listed them.
    std::stable_sort(kept.begin(), kept.end(), [](const Entry& a, const Entry& b) {
        if (a.v6 != b.v6) return !a.v6;
        return a.name < b.name;
    });
    std::vector<InterfaceAddr> out;
    out.reserve(kept.size());
    for (Entry& e : kept) out.emplace_back(std::move(e.name), std::move(e.address));
    return out;
}

// Turns the system's linked list into RawInterfaceAddr entries that own their data. Names and
// bytes are copied, so nothing points into the list once it is freed.
std::vector<InterfaceAddr> interface_addrs() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return {};
    std::vector<RawInterfaceAddr> raw;
    for (ifaddrs* p = list; p; p = p->ifa_next) {
        RawInterfaceAddr r;
        r.name = p->ifa_name ? p->ifa_name : "";
        // getifaddrs may list an interface without an address; the pointer has to be tested before
        // its family is read.
        if (!p->ifa_addr) continue;
        // The family says which sockaddr type lies behind the pointer, so it is checked before the
        // cast. Four bytes are copied here and sixteen for IPv6; the rest of an IPv4 entry stays
        // zero.
        if (p->ifa_addr->sa_family == AF_INET) {
            r.family = AddrFamily::V4;
            std::memcpy(r.bytes.data(), &reinterpret_cast<const sockaddr_in*>(p->ifa_addr)->sin_addr, 4);
        } else if (p->ifa_addr->sa_family == AF_INET6) {
            r.family = AddrFamily::V6;
            std::memcpy(r.bytes.data(), &reinterpret_cast<const sockaddr_in6*>(p->ifa_addr)->sin6_addr, 16);
        } else {
            continue;
        }
        raw.push_back(std::move(r));
    }
    ::freeifaddrs(list);
    return interface_addrs_from(raw);
}

std::vector<AddrChoice> bind_addr_choices(std::string_view current, std::span<const InterfaceAddr> addrs) {
    std::vector<AddrChoice> out = {
        {"All interfaces (0.0.0.0)", "0.0.0.0"},
        {"This machine only (127.0.0.1)", "127.0.0.1"},
    };
    for (const auto& [name, address] : addrs) out.push_back({name + " \u2014 " + address, address});
    const bool found = std::any_of(out.begin(), out.end(), [&](const AddrChoice& c) { return c.value == current; });
    if (!found) out.push_back({std::string(current) + std::string(kNotAvailable), std::string(current)});
    return out;
}

std::vector<FontChoice> font_choices(std::span<const std::string> families, bool with_system_default) {
    std::vector<FontChoice> out;
    // The system default is stored as an empty value and has no family to display, hence nullopt.
    // For a real family, label, display family and value are all its name.
    if (with_system_default) out.push_back({"System default", std::nullopt, ""});
    for (const std::string& f : families) {
        if (f.starts_with('.')) continue;
        out.push_back({f, f, f});
    }
    return out;
}

}  // namespace vantorix
