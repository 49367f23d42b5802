// The bare input handler the input-method benchmarks measure against: a
// byte buffer with a caret and a composition, and a fixed caret rectangle;
// and the 20,000-byte text of Latin, CJK and emoji characters they type
// into, with a caret position in its middle.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/ui/input_method.h"

namespace bench_input {

struct ByteBuffer final : ui::InputHandler {
    std::string text;
    size_t cursor = 0;
    std::optional<ui::ByteRange> marked;
    ui::ByteRange resolve(std::optional<ui::ByteRange> r) const {
        if (r) return *r;
        if (marked) return *marked;
        return {cursor, cursor};
    }
    void insert_text(std::string_view t, ui::Window& w, ui::App& a) override { replace_text(std::nullopt, t, w, a); }
    std::optional<ui::InputState> input_state(ui::Window&, ui::App&) override {
        return ui::InputState{text, cursor, cursor, marked};
    }
    void replace_text(std::optional<ui::ByteRange> r, std::string_view t, ui::Window&, ui::App&) override {
        const ui::ByteRange b = resolve(r);
        text.replace(b.start, b.end - b.start, t);
        cursor = b.start + t.size();
        marked.reset();
    }
    void replace_and_mark_text(std::optional<ui::ByteRange> r, std::string_view t, std::optional<size_t>, ui::Window&,
                               ui::App&) override {
        const ui::ByteRange b = resolve(r);
        text.replace(b.start, b.end - b.start, t);
        marked = t.empty() ? std::nullopt : std::optional<ui::ByteRange>(ui::ByteRange{b.start, b.start + t.size()});
        cursor = b.start + t.size();
    }
    std::optional<ui::Bounds> caret_bounds(ui::Window&, ui::App&) override { return ui::Bounds{{10, 10}, {1, 18}}; }
};

// The text, and in `middle` a character boundary near byte 10,000.
inline std::string mixed_text(size_t* middle) {
    std::string s;
    while (s.size() < 20000) s += "abc \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80 ";
    size_t m = 10000;
    while ((static_cast<unsigned char>(s[m]) & 0xC0) == 0x80) --m;
    *middle = m;
    return s;
}

}  // namespace bench_input
