// Keystroke scripts on a headless sheet: keys in the binding syntax
// ("shift-left", "ctrl-z", "4") handed to the grid's key-down listener,
// with the text a plain or shifted character key types.
#pragma once

#include "datatable/tests/typed_sheet.h"
#include "platform/ui/keystroke.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace datatable::testing {

inline ui::Keystroke stroke(std::string_view text) {
    auto parsed = ui::parse_keystroke(text);
    EXPECT_TRUE(parsed.ok()) << text;
    ui::Keystroke k = parsed.ok() ? parsed->keystroke : ui::Keystroke{};
    if (k.key == "space") k.key_char = " ";
    else if (k.key.size() == 1 || (!k.key.empty() && static_cast<unsigned char>(k.key[0]) >= 0x80)) {
        std::string c = k.key;
        if (k.modifiers.shift && c.size() == 1 && c[0] >= 'a' && c[0] <= 'z') c[0] = static_cast<char>(c[0] - 32);
        k.key_char = c;
    }
    return k;
}

struct KeySheet : TypedSheet {
    // Presses the keys, separated by spaces; gives whether the last one
    // was taken by the grid.
    bool press(std::string_view keys) {
        bool taken = false;
        size_t at = 0;
        while (at < keys.size()) {
            size_t end = keys.find(' ', at);
            if (end == std::string_view::npos) end = keys.size();
            if (end > at) taken = table.handle_key_down(ui::KeyDownEvent{stroke(keys.substr(at, end - at)), false});
            at = end + 1;
        }
        return taken;
    }
    // Types each character of the text as a key.
    void type_keys(std::string_view text) {
        for (char c : text) {
            ui::Keystroke k;
            k.key = std::string(1, c);
            k.key_char = std::string(1, c);
            table.handle_key_down(ui::KeyDownEvent{k, false});
        }
    }
    void cursor_on(std::string_view a1) {
        table.view.cursor = at(a1);
        table.view.selection_anchor.reset();
        table.view.cursor_view_row = at(a1).row;
        table.view.cursor_view_col = at(a1).col;
    }
    const std::string& buffer() const { return table.edit.edit_buffer; }
};

}  // namespace datatable::testing
