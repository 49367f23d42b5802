// The cell inspector panel and how it reads and shows the pinned value.
#include "src/panes/render_inspector.h"

#include <charconv>
#include <cstdio>
#include <functional>

#include <nlohmann/json.hpp>

#include "platform/widgets/text_view.h"
#include "src/panes/file_tree.h"

namespace vantorix {

namespace {

using ui::px;
using Json = nlohmann::ordered_json;

std::string upper_trimmed(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n\f\v");
    std::string out(s.substr(b, e - b + 1));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

void write_string(std::string& out, const std::string& s, bool key) {
    out += '"';
    for (unsigned char c : s) {
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (key) out += static_cast<char>(c);
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c < 32) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    out += '"';
}

void indent(std::string& out, size_t depth) { out.append(depth * 2, ' '); }

void write_pretty(std::string& out, const Json& v, size_t depth) {
    switch (v.type()) {
        case Json::value_t::array: {
            if (v.empty()) {
                out += "[]";
                return;
            }
            bool flat = true;
            for (const Json& e : v)
                if (e.is_array() || e.is_object()) flat = false;
            if (flat) {
                out += '[';
                for (size_t i = 0; i < v.size(); ++i) {
                    if (i) out += ", ";
                    write_pretty(out, v[i], depth + 1);
                }
                out += ']';
                return;
            }
            out += "[\n";
            for (size_t i = 0; i < v.size(); ++i) {
                indent(out, depth + 1);
                write_pretty(out, v[i], depth + 1);
                if (i + 1 < v.size()) out += ',';
                out += '\n';
            }
            indent(out, depth);
            out += ']';
            return;
        }
        case Json::value_t::object: {
            if (v.empty()) {
                out += "{}";
                return;
            }
            out += "{\n";
            size_t i = 0;
            for (auto it = v.begin(); it != v.end(); ++it, ++i) {
                indent(out, depth + 1);
                write_string(out, it.key(), true);
                out += ": ";
                write_pretty(out, it.value(), depth + 1);
                if (i + 1 < v.size()) out += ',';
                out += '\n';
            }
            indent(out, depth);
            out += '}';
            return;
        }
        case Json::value_t::string: write_string(out, v.get_ref<const std::string&>(), false); return;
        default: out += v.dump(); return;
    }
}

uint64_t value_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

ui::AnyElement message(const char* id, std::string text, const Palette& p) {
    return ui::div()
        .id(id)
        .size_full()
        .flex()
        .items_center()
        .justify_center()
        .padding_x(px(16))
        .text_color(p.theme.text_muted)
        .text_size(px(p.font_size))
        .child(ui::text(std::move(text)))
        .into_any();
}

// The text view of a text or JSON value, made once per value.
ui::AnyElement text_block(VantorApp& s, const InspectorValueKey& key, std::string shown, const Palette& p) {
    if (!s.inspector_text_view || !(s.inspector_text_view->key == key))
        s.inspector_text_view = InspectorText{key, std::move(shown)};
    return ui::div()
        .id("inspector-value")
        .size_full()
        .flex_col()
        .p(px(8))
        .text_color(p.theme.text_primary)
        .text_size(px(p.font_size))
        .child(widgets::text_view("inspector-text", s.inspector_text_view->text).monospace().track_scroll(s.inspector_scroll).into_any())
        .into_any();
}

ui::AnyElement content(VantorApp& s, const Palette& p) {
    if (!s.inspector.cell) {
        s.inspector_text_view.reset();
        return message("inspector-message", kInspectorNoCell, p);
    }
    std::optional<SheetHandle> sheet = s.inspector.sheet.upgrade();
    std::optional<InspectedValue> v;
    if (sheet) v = read_inspected_value(sheet->read(), s.inspector.cell->row, s.inspector.cell->col);
    if (!v) {
        s.inspector_text_view.reset();
        return message("inspector-message", kInspectorOutOfWindow, p);
    }
    if (v->value.empty() || v->value == "NULL") {
        s.inspector_text_view.reset();
        return message("inspector-message", v->value.empty() ? "(empty)" : "NULL", p);
    }
    const InspectorValueKey key{sheet->id(), s.inspector.cell->row, s.inspector.cell->col, value_hash(v->value)};
    // The view already holds this value: neither classified nor printed again.
    if (s.inspector_text_view && s.inspector_text_view->key == key) return text_block(s, key, {}, p);
    switch (classify_inspector_value(v->column_type, v->value)) {
        case InspectorValueKind::Json: {
            if (!s.inspector_json_cache || !(s.inspector_json_cache->key == key)) {
                std::optional<std::string> pretty = pretty_json(v->value);
                // Invalid JSON in a JSON column shows as it is.
                if (!pretty) return text_block(s, key, v->value, p);
                s.inspector_json_cache = InspectorText{key, std::move(*pretty)};
            }
            return text_block(s, key, s.inspector_json_cache->text, p);
        }
        case InspectorValueKind::Text: return text_block(s, key, v->value, p);
        case InspectorValueKind::Binary: {
            s.inspector_text_view.reset();
            char buf[96];
            std::snprintf(buf, sizeof buf, "Binary data \u2014 %llu bytes, can't be rendered.",
                          static_cast<unsigned long long>(inspector_binary_size(v->value)));
            return ui::div()
                .id("inspector-message")
                .w_full()
                .flex()
                .justify_center()
                .pt(px(40))
                .padding_x(px(16))
                .text_color(p.theme.text_muted)
                .text_size(px(p.font_size))
                .child(ui::text(buf))
                .into_any();
        }
        case InspectorValueKind::Other: break;
    }
    s.inspector_text_view.reset();
    ui::Div plain = ui::div();
    plain.id("inspector-value")
        .size_full()
        .flex_col()
        .padding_y(px(10))
        .padding_x(px(12))
        .text_color(p.theme.text_primary)
        .text_size(px(p.font_size))
        .child(ui::text(v->value));
    return std::move(plain).into_any();
}

}  // namespace

InspectorValueKind classify_inspector_value(std::string_view column_type, std::string_view value) {
    const std::string t = upper_trimmed(column_type);
    if (t.empty()) return InspectorValueKind::Other;
    if (t == "JSON" || t == "JSONB") return InspectorValueKind::Json;
    if (t == "BLOB" || t == "BYTEA" || t == "BYTES" || t == "BINARY" || starts_with(t, "VARBINARY"))
        return InspectorValueKind::Binary;
    if (t == "TEXT" || t == "STRING" || starts_with(t, "VARCHAR") || starts_with(t, "CHAR")) {
        if (value.size() > 999'999) return InspectorValueKind::Text;
        const size_t first = value.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos || (value[first] != '{' && value[first] != '['))
            return InspectorValueKind::Text;
        return Json::accept(value) ? InspectorValueKind::Json : InspectorValueKind::Text;
    }
    return InspectorValueKind::Other;
}

std::optional<std::string> pretty_json(std::string_view text) {
    Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) return std::nullopt;
    std::string out;
    write_pretty(out, doc, 0);
    return out;
}

uint64_t inspector_binary_size(std::string_view value) {
    constexpr std::string_view open = "#BYTES(";
    if (value.size() > open.size() + 1 && starts_with(value, open) && value.back() == ')')
        if (std::optional<uint64_t> n = parse_row_number(value.substr(open.size(), value.size() - open.size() - 1)))
            return *n;
    return value.size();
}

std::optional<InspectedValue> read_inspected_value(const DataTable& table, uint64_t row, uint64_t col) {
    const std::shared_ptr<const datatable::Dataset>& ds = table.data.dataset;
    if (!ds) return std::nullopt;
    InspectedValue out;
    if (col < ds->column_types.size()) out.column_type = ds->column_types[col];
    if (row == 0 && ds->lazy_source) {
        const std::vector<std::string>& names = ds->lazy_source->header_names();
        if (col >= names.size()) return std::nullopt;
        out.value = names[col];
        return out;
    }
    if (row < ds->first_window_row) return std::nullopt;
    const uint64_t k = row - ds->first_window_row;
    if (k >= ds->rows.size() || col >= ds->rows[k].size()) return std::nullopt;
    out.value = ds->rows[k][col];
    return out;
}

std::optional<ui::AnyElement> render_inspector(VantorApp& s, ui::Window& window, ui::Context<VantorApp>& cx,
                                               const Palette& p, float shown_width) {
    (void)window;
    if (shown_width <= 0) return std::nullopt;
    const WeakApp self = cx.weak_entity();
    ui::Div close = ui::div();
    close.id("inspector-close")
        .padding_x(px(8))
        .padding_y(px(2))
        .rounded(4)
        .text_color(p.theme.text_muted)
        .cursor(ui::Cursor::PointingHand)
        .hover([h = p.theme.text_muted.with_alpha(p.theme.text_muted.a * 0.1f)](ui::StyleRefiner& r) { r.bg(h); })
        .child(ui::text("\u2715"))
        .on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent&, ui::Window& w, ui::App& a) {
            w.stop_propagation();
            self.update(a, [](VantorApp& st, ui::Context<VantorApp>& scx) { st.set_inspector_panel_open(false, scx); });
        });
    ui::Div header = ui::div();
    header.id("inspector-header")
        .h(px(32))
        .flex_shrink_0()
        .flex_row()
        .items_center()
        .justify_between()
        .padding_x(px(8))
        .border_b(1)
        .border_color(p.theme.border_subtle)
        .bg(p.theme.bg_panel)
        .text_color(p.theme.text_primary)
        .text_size(px(p.font_size))
        .child(ui::text("Inspector"))
        .child(std::move(close));
    ui::Div body = ui::div();
    body.id("inspector-body").flex_1().min_h(px(0)).flex_col().overflow_hidden().child(content(s, p));

    ui::Div handle = ui::div();
    // Over the panel's edge, its border included.
    handle.id("inspector-resize").absolute().top(px(0)).bottom(px(0)).left(px(-1)).w(px(4)).cursor(ui::Cursor::ResizeLeftRight);
    if (s.inspector_drag) handle.bg(p.theme.accent);
    handle.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& e, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& scx) {
            st.inspector_drag = PanelDrag{e.position.x, st.side_panels.inspector.width};
            scx.notify();
        });
    });

    ui::Div panel = ui::div();
    panel.id("inspector-panel")
        .w(px(shown_width))
        .h_full()
        .flex_shrink_0()
        .flex_col()
        .relative()
        .bg(p.theme.bg_panel)
        .border_l(1)
        .border_color(p.theme.border_subtle)
        .overflow_hidden()
        .child(std::move(header))
        .child(std::move(body))
        .child(std::move(handle));
    return std::move(panel).into_any();
}

}  // namespace vantorix
