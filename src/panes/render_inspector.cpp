// The cell inspector panel and how it reads and shows the pinned value.
#include "src/panes/render_inspector.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/widgets/text_view.h"
#include "src/panes/file_tree.h"

namespace vantorix {

namespace {

using ui::px;
using Json = nlohmann::ordered_json;

// Strips ASCII blanks at both ends and raises only a to z, without the locale, so " varchar(20)\n"
// becomes "VARCHAR(20)". A blank or empty input gives an empty string, which
// classify_inspector_value answers with Other.
std::string upper_trimmed(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t\r\n\f\v");
    if (b == std::string_view::npos) return {};
    const size_t e = s.find_last_not_of(" \t\r\n\f\v");
    std::string out(s.substr(b, e - b + 1));
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// substr clamps its length to the text, so a text shorter than the prefix compares unequal instead
// of reading past its end.
bool render_inspector_starts_with(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }

// A JSON string in double quotes: a member's key escapes only the double
// quote and the backslash; a value also tab, line feed and carriage return
// by their letters and other characters below 32 as \u00xx.
void write_string(std::string& out, std::string_view s, bool key) {
    out += '"';
    // The loop variable is unsigned so that the bytes of multi-byte UTF-8 characters count as 128
    // and above and are copied through; as signed char they could be negative and fall into the
    // escapes below 32.
    for (unsigned char c : s) {
        if (c == '"') out += "\\\"";
        else if (c == '\\') out += "\\\\";
        else if (key || c >= 32) out += static_cast<char>(c);
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    out += '"';
}

// The document read into a flat tree in document order: each value with its
// printed scalar text or its number of children, object members with their
// printed keys. Reading and printing keep no recursion, so nesting depth
// costs no stack.
class PrettyTree {
public:
    enum Kind : uint8_t { Scalar, Array, Object };
    struct Node {
        Kind kind = Scalar;
        // Starts true and is cleared by push when an array or object arrives as an element; it
        // means something only for arrays. Flat arrays print on one line, as in [1, 2, 3].
        bool flat = true;  // an array without arrays or objects among its elements
        uint32_t count = 0;
        // Offsets into arena_ rather than pointers or views, because arena_ may reallocate with
        // each value appended to it.
        size_t key_at = 0, key_len = 0;
        size_t text_at = 0, text_len = 0;
    };

    // The SAX interface the JSON reader calls.
    bool null() { return scalar("null"); }
    bool boolean(bool b) { return scalar(b ? "true" : "false"); }
    bool number_integer(Json::number_integer_t v) { return number(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return number(v); }
    // The reader also reports integers that fit neither 64-bit type here, with their source text
    // in raw. Real floats go through dump() instead and are normalised, so 1.50 prints as 1.5.
    bool number_float(Json::number_float_t v, const std::string& raw) {
        // An integer too large for 64 bits keeps its digits as written.
        if (raw.find_first_of(".eE") == std::string::npos) return scalar(raw);
        return scalar(Json(v).dump());
    }
    bool string(std::string& v) {
        const size_t at = arena_.size();
        write_string(arena_, v, false);
        return push(Scalar, at, arena_.size() - at);
    }
    bool binary(Json::binary_t&) { return scalar("null"); }
    // The size argument is ignored because the reader does not know the element count of JSON text
    // in advance; push counts the children as they arrive.
    bool start_object(size_t) { return open(Object); }
    bool end_object() { return close(); }
    bool start_array(size_t) { return open(Array); }
    bool end_array() { return close(); }
    // Keeps the printed key pending for the very next push, which is the member's value or the
    // container that opens as its value. Since each member goes straight into the node list,
    // duplicate keys are all kept, in document order.
    bool key(std::string& k) {
        key_at_ = arena_.size();
        write_string(arena_, k, true);
        key_len_ = arena_.size() - key_at_;
        return true;
    }
    // Returning false makes sax_parse return false without throwing, which pretty_json turns into
    // an empty result.
    bool parse_error(size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

    // None when the printed form would pass `limit` bytes: each level of
    // nesting indents every line inside it, so deep nesting grows the text
    // with the square of its depth.
    std::optional<std::string> print(size_t limit) const {
        // Walks the nodes once in document order with an explicit stack of open containers. For
        // [1,{"a":2}] the array opens with left 2; 1 goes on its own line at two spaces and left
        // drops to 1; the object opens there, its member prints at four spaces, and then the
        // object and the array close one after the other in the same pass of the closing loop.
        std::string out;
        out.reserve(arena_.size() + nodes_.size() * 4);
        struct Frame {
            // node is the container's index in nodes_, left the number of children not yet
            // finished, and depth its nesting level, 0 for the root. Children are indented by
            // (depth + 1) * 2 spaces, the closing bracket by depth * 2.
            size_t node;
            uint32_t left;
            size_t depth;
        };
        std::vector<Frame> frames;
        for (size_t i = 0; i < nodes_.size(); ++i) {
            // Tested before each node so that a small but deeply nested document stops early. A
            // thousand nested arrays are 2,000 bytes of input, yet their indentation alone comes
            // to about 2 MB.
            if (out.size() > limit) return std::nullopt;
            const Node& n = nodes_[i];
            if (!frames.empty()) {
                const Frame& f = frames.back();
                const Node& parent = nodes_[f.node];
                // left is lowered only when a child is finished, so it still equals the full count
                // just before the first child and no comma is written there.
                const bool first = f.left == parent.count;
                if (parent.kind == Array && parent.flat) {
                    if (!first) out += ", ";
                } else {
                    out += first ? "\n" : ",\n";
                    out.append((f.depth + 1) * 2, ' ');
                    if (parent.kind == Object) {
                        out.append(arena_, n.key_at, n.key_len);
                        out += ": ";
                    }
                }
            }
            // Only containers with children get a frame. Empty ones print as [] or {} below and
            // count as finished at once, like scalars; a frame with left 0 would wrap around on
            // the first decrement.
            if (n.kind != Scalar && n.count > 0) {
                out += n.kind == Array ? '[' : '{';
                // A container is not yet counted off in its parent here. That happens in the
                // closing loop, when its own frame is popped and the loop condition then lowers
                // the parent's left.
                frames.push_back(Frame{i, n.count, frames.empty() ? 0 : frames.back().depth + 1});
                continue;
            }
            if (n.kind == Scalar) out.append(arena_, n.text_at, n.text_len);
            else out += n.kind == Array ? "[]" : "{}";
            // Close every container whose last child this was.
            while (!frames.empty() && --frames.back().left == 0) {
                // Copied, not referenced, because pop_back destroys the frame whose depth and node
                // are still needed.
                const Frame f = frames.back();
                frames.pop_back();
                const Node& done = nodes_[f.node];
                if (!(done.kind == Array && done.flat)) {
                    out += '\n';
                    out.append(f.depth * 2, ' ');
                }
                out += done.kind == Array ? ']' : '}';
            }
        }
        return out;
    }

private:
    template <class N>
    bool number(N v) {
        // The longest 64-bit integer is 20 characters, sign included, so to_chars always has room
        // and its error code needs no check.
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return scalar(std::string_view(buf, static_cast<size_t>(r.ptr - buf)));
    }
    bool scalar(std::string_view text) {
        const size_t at = arena_.size();
        arena_ += text;
        return push(Scalar, at, text.size());
    }
    // Appends a node and registers it with the innermost open container: the count goes up, an
    // object member takes the pending key, and an array holding a container stops being flat. Both
    // offsets must lie in arena_; containers pass 0 and 0 because they have no text.
    bool push(Kind kind, size_t at, size_t len) {
        Node n;
        n.kind = kind;
        n.text_at = at;
        n.text_len = len;
        // The parent is updated before nodes_.push_back, since growing the vector would leave the
        // reference dangling. For the same reason open_ holds indices and not pointers.
        if (!open_.empty()) {
            Node& parent = nodes_[open_.back()];
            ++parent.count;
            if (parent.kind == Object) {
                n.key_at = key_at_;
                n.key_len = key_len_;
            } else if (kind != Scalar) {
                parent.flat = false;
            }
        }
        nodes_.push_back(n);
        return true;
    }
    bool open(Kind kind) {
        // The node is pushed before its index goes on open_. In the other order the container
        // would be counted as a child of itself instead of its parent.
        push(kind, 0, 0);
        open_.push_back(nodes_.size() - 1);
        return true;
    }
    bool close() {
        open_.pop_back();
        return true;
    }

    std::vector<Node> nodes_;
    std::vector<size_t> open_;
    std::string arena_;
    size_t key_at_ = 0, key_len_ = 0;
};

// Only for telling values apart while the program runs. std::hash may give other results in
// another run or build, so the number must not be stored.
uint64_t value_hash(std::string_view s) { return std::hash<std::string_view>{}(s); }

// A muted line centred in the whole panel body, used when there is no value to show as such: no
// cell, a cell that cannot be read, an empty value or NULL.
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

// The text view draws its lines as rows; read as a whole (the window's text
// of the panel, which the UI probe records) it is the value with its line
// breaks.
class WholeText : public ui::Element {
public:
    // Layout, prepaint and paint go straight to the child. Only collect_text differs: it appends
    // the full text and does not ask the child, so the value is not collected twice.
    WholeText(std::string text, ui::AnyElement child) : text_(std::move(text)), child_(std::move(child)) {}
    ui::LayoutId request_layout(ui::FrameCx& cx) override { return child_->request_layout(cx); }
    void prepaint(ui::FrameCx& cx, const ui::Bounds& bounds) override { child_->prepaint(cx, bounds); }
    void paint(ui::FrameCx& cx) override { child_->paint(cx); }
    void collect_text(std::string& out) const override { out += text_; }

private:
    std::string text_;
    ui::AnyElement child_;
};

// The text view of a text or JSON value, made once per value.
ui::AnyElement text_block(VantorApp& s, const InspectorValueKey& key, std::string shown, const Palette& p) {
    // A matching key keeps the stored text and ignores `shown`, which lets content pass an empty
    // string for a value already held. Everything below must therefore read the stored text and
    // never `shown`, which may be empty or moved from.
    if (!s.side_panels.inspector_text_view || !(s.side_panels.inspector_text_view->key == key))
        s.side_panels.inspector_text_view = InspectorText{key, std::move(shown)};
    return ui::div()
        .id("inspector-value")
        .size_full()
        .flex_col()
        .p(px(8))
        .text_color(p.theme.text_primary)
        .text_size(px(p.font_size))
        .child(ui::AnyElement(std::make_unique<WholeText>(s.side_panels.inspector_text_view->text,
                                           widgets::text_view("inspector-text", s.side_panels.inspector_text_view->text)
                                               .monospace()
                                               .track_scroll(s.side_panels.inspector_scroll)
                                               .into_any())))
        .into_any();
}

// Picks what the panel body shows. Every path that does not end in text_block resets the stored
// text view, so that inspector_text_view is set exactly while a text or JSON value is on screen.
ui::AnyElement content(VantorApp& s, const Palette& p) {
    if (!s.inspector.cell) {
        s.side_panels.inspector_text_view.reset();
        return message("inspector-message", kInspectorNoCell, p);
    }
    // The inspector holds its sheet weakly, so the sheet may be gone. That case and a cell that
    // cannot be read at present both leave v empty and end in the same message.
    std::optional<SheetHandle> sheet = s.inspector.sheet.upgrade();
    std::optional<InspectedValue> v;
    if (sheet) v = read_inspected_value(sheet->read(), s.inspector.cell->row, s.inspector.cell->col);
    if (!v) {
        s.side_panels.inspector_text_view.reset();
        return message("inspector-message", kInspectorOutOfWindow, p);
    }
    // The comparison is exact and comes before classification, so a cell with the text NULL shows
    // this message whatever its column type. A lower-case null in a JSON column goes on and is
    // printed as JSON.
    if (v->value.empty() || v->value == "NULL") {
        s.side_panels.inspector_text_view.reset();
        return message("inspector-message", v->value.empty() ? "(empty)" : "NULL", p);
    }
    // sheet is set here, because v can only come from reading it. The hash is part of the key so
    // that a changed value in the same cell is classified and printed afresh.
    const InspectorValueKey key{sheet->id(), s.inspector.cell->row, s.inspector.cell->col, value_hash(v->value)};
    // The view already holds this value: neither classified nor printed again.
    if (s.side_panels.inspector_text_view && s.side_panels.inspector_text_view->key == key) return text_block(s, key, {}, p);
    switch (classify_inspector_value(v->column_type, v->value)) {
        case InspectorValueKind::Json: {
            // The printed form is cached apart from the text view and outlives its resets. Going
            // from a JSON cell to a binary one and back finds the key unchanged and skips the
            // second parse and print.
            if (!s.side_panels.inspector_json_cache || !(s.side_panels.inspector_json_cache->key == key)) {
                // Also empty when the printed form grows past the limit, so a valid but very
                // deeply nested value is shown as stored too. The cache then keeps its earlier
                // entry.
                std::optional<std::string> pretty = pretty_json(v->value);
                // Invalid JSON in a JSON column shows as it is.
                if (!pretty) return text_block(s, key, v->value, p);
                s.side_panels.inspector_json_cache = InspectorText{key, std::move(*pretty)};
            }
            return text_block(s, key, s.side_panels.inspector_json_cache->text, p);
        }
        case InspectorValueKind::Text: return text_block(s, key, v->value, p);
        case InspectorValueKind::Binary: {
            s.side_panels.inspector_text_view.reset();
            // Large enough for any count: the fixed text takes 42 bytes in UTF-8, with three for
            // the dash, and a 64-bit number at most 20 digits.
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
    // Values of other types are rendered as a plain row without the scrolling text view, which is
    // why they are cut to a limited length first.
    s.side_panels.inspector_text_view.reset();
    InspectorCut cut = truncate_for_inspector(v->value);
    return inspector_value_row(std::move(cut.shown), std::move(cut.note), p.theme.text_primary, p.font_size);
}

}  // namespace

// The column type decides, and the value is looked at only for text columns. The prefix tests
// accept lengths, so "varchar(255)" and "VARBINARY(16)" match. A blank or unlisted type is Other.
InspectorValueKind classify_inspector_value(std::string_view column_type, std::string_view value) {
    const std::string t = upper_trimmed(column_type);
    if (t.empty()) return InspectorValueKind::Other;
    if (t == "JSON" || t == "JSONB") return InspectorValueKind::Json;
    if (t == "BLOB" || t == "BYTEA" || t == "BYTES" || t == "BINARY" || render_inspector_starts_with(t, "VARBINARY"))
        return InspectorValueKind::Binary;
    if (t == "TEXT" || t == "STRING" || render_inspector_starts_with(t, "VARCHAR") || render_inspector_starts_with(t, "CHAR")) {
        // Longer text is not probed, since Json::accept has to read all of it. The bound concerns
        // text columns only; a JSON column is Json at any size.
        if (value.size() > 999'999) return InspectorValueKind::Text;
        // A cheap test of the first character that is not JSON whitespace spares most text a
        // parse. It also means that a text cell holding 123 or "abc" stays Text, although each is
        // valid JSON by itself.
        const size_t first = value.find_first_not_of(" \t\r\n");
        if (first == std::string_view::npos || (value[first] != '{' && value[first] != '['))
            return InspectorValueKind::Text;
        return Json::accept(value) ? InspectorValueKind::Json : InspectorValueKind::Text;
    }
    return InspectorValueKind::Other;
}

std::optional<std::string> pretty_json(std::string_view text) {
    // The SAX interface is used instead of building a Json value, so member order, duplicate keys
    // and oversized integers survive as written. Anything after the first complete value is a
    // parse error and gives an empty result.
    PrettyTree tree;
    if (!Json::sax_parse(text, &tree)) return std::nullopt;
    return tree.print(kPrettyJsonLimit);
}

InspectorCut truncate_for_inspector(std::string_view text) {
    constexpr size_t kLimit = 65'536;
    if (text.size() <= kLimit) return InspectorCut{std::string(text), std::nullopt};
    // text[n] is the first byte left out, and it exists because the text is longer than the limit.
    // If a three-byte character starts at 65,535, text[65,536] is a continuation byte, n steps
    // back to 65,535 and the whole character is dropped, leaving valid UTF-8 valid.
    size_t n = kLimit;
    // Back to the lead byte of the character the cut falls in.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    const double len = static_cast<double>(text.size());
    const std::string size = text.size() < 1'048'576 ? fmt::format("{:.1f} KB", len / 1024.0)
                                                     : fmt::format("{:.1f} MB", len / 1'048'576.0);
    return InspectorCut{std::string(text.substr(0, n)) + "\u2026",
                        fmt::format("showing first {} KB of {}", n / 1024, size)};
}

// The value with an optional note under it; without `second` no note element is created, so the
// gap adds no space either.
ui::AnyElement inspector_value_row(std::string value, std::optional<std::string> second, ui::Hsla colour, float size) {
    ui::Div row = ui::div();
    row.id("inspector-value")
        .w_full()
        .flex_col()
        .gap(px(4))
        .padding_y(px(10))
        .padding_x(px(12))
        .text_color(colour)
        .text_size(px(size))
        .child(ui::div().id("inspector-value-text").child(ui::text(std::move(value))));
    if (second) row.child(ui::div().id("inspector-value-note").child(ui::text(std::move(*second))));
    return std::move(row).into_any();
}

// Reads the size from a placeholder of the form #BYTES(n): for "#BYTES(1024)" the four characters
// between the brackets give 1024. A value of another form, or whose number does not parse, counts
// as the data itself and its own length is returned.
uint64_t inspector_binary_size(std::string_view value) {
    constexpr std::string_view open = "#BYTES(";
    // The size test asks for at least one character between the brackets, which also keeps the
    // length passed to substr from wrapping below zero.
    if (value.size() > open.size() + 1 && render_inspector_starts_with(value, open) && value.back() == ')')
        if (std::optional<uint64_t> n = parse_row_number(value.substr(open.size(), value.size() - open.size() - 1)))
            return *n;
    return value.size();
}

// Removes the inspected-cell mark from every sheet except `keep`; a null `keep` clears them all.
// Closed tabs are included because they still hold their sheets, and a mark left there would be
// back when the tab is reopened.
void clear_inspector_highlights(const Workspace& workspace, ui::App& app, const SheetHandle* keep) {
    auto clear = [&](const Tab& tab) {
        const SheetHandle* sheet = tab.sheet();
        // Sheets without a mark are skipped before update, so they are not notified and do not
        // redraw for nothing. A tab without a sheet is passed over as well.
        if (!sheet || (keep && *sheet == *keep) || !sheet->read().pointer.inspected_cell) return;
        sheet->update(app, [](DataTable& t, ui::Context<DataTable>& scx) {
            t.pointer.inspected_cell.reset();
            scx.notify();
        });
    };
    for (const Pane& pane : workspace.panes)
        for (const Tab& tab : pane.tabs) clear(tab);
    for (const Tab& tab : workspace.closed_tabs) clear(tab);
}

// Reads one cell from what the table holds in memory, with `row` counted over the whole data and
// not over the loaded window. It gives nothing when there is no dataset or the cell lies outside
// the window, and it never triggers loading.
std::optional<InspectedValue> read_inspected_value(const DataTable& table, uint64_t row, uint64_t col) {
    const std::shared_ptr<const datatable::Dataset>& ds = table.data.dataset;
    if (!ds) return std::nullopt;
    InspectedValue out;
    // A column without a known type is no failure: the value is still returned, with column_type
    // left at its default.
    if (col < ds->column_types.size()) out.column_type = ds->column_types[col];
    // With a lazy source, row 0 is the header row and its text comes from the column names,
    // wherever the window stands. Without one, row 0 is looked up like any other row.
    if (row == 0 && ds->lazy_source) {
        const std::vector<std::string>& names = ds->lazy_source->header_names();
        if (col >= names.size()) return std::nullopt;
        out.value = names[col];
        return out;
    }
    // Must come before the subtraction, which is unsigned and would wrap. With a window of 200
    // rows starting at row 500, row 650 is index 150, while rows 499 and 700 give nothing.
    if (row < ds->first_window_row) return std::nullopt;
    const uint64_t k = row - ds->first_window_row;
    // The column is checked against this very row, since rows may differ in length.
    if (k >= ds->rows.size() || col >= ds->rows[k].size()) return std::nullopt;
    out.value = ds->rows[k][col];
    return out;
}

std::optional<ui::AnyElement> render_inspector(VantorApp& s, ui::Window& window, ui::Context<VantorApp>& cx,
                                               const Palette& p, float shown_width) {
    (void)window;
    // A closed or fully collapsed panel builds nothing and leaves the stored text view and JSON
    // cache untouched, so reopening on the same value reuses them.
    if (shown_width <= 0) return std::nullopt;
    // The mouse handlers run after this function has returned, so they hold the app weakly and
    // reach it through update instead of capturing `s`.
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
    // The zero minimum height lets the body shrink below the height of its content. Without it a
    // long value would push the body past the panel instead of scrolling inside the text view.
    ui::Div body = ui::div();
    body.id("inspector-body").flex_1().min_h(px(0)).flex_col().overflow_hidden().child(content(s, p));

    ui::Div handle = ui::div();
    // Over the panel's edge, its border included.
    handle.id("inspector-resize").absolute().top(px(0)).bottom(px(0)).left(px(-1)).w(px(4)).cursor(ui::Cursor::ResizeLeftRight);
    if (s.side_panels.inspector_drag) handle.bg(p.theme.accent);
    handle.on_mouse_down(ui::MouseButton::Left, [self](const ui::MouseDownEvent& e, ui::Window&, ui::App& a) {
        self.update(a, [&](VantorApp& st, ui::Context<VantorApp>& scx) {
            // Records the pointer's x and the stored width at the press, the two values a drag is
            // measured from. The notify redraws the panel so that the handle takes the accent
            // colour at once.
            st.side_panels.inspector_drag = PanelDrag{e.position.x, st.side_panels.inspector.width};
            scx.notify();
        });
    });

    // Being relative makes the panel the reference for the absolutely placed handle. The handle is
    // added last so that it lies over the header and body and gets the presses at the edge.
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
