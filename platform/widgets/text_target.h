// A text that find and replace work on: a text input or a code input, with
// the few operations searching, stepping and replacing need of either. A
// value handle: copies name the same input. A masked (password) input
// reads as an empty text, so a search never looks into it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ui/app.h"
#include "platform/ui/window.h"
#include "platform/widgets/code_input.h"
#include "platform/widgets/text_input.h"

namespace widgets {

class TextTarget {
public:
    TextTarget(ui::Entity<TextInput> input) : input_(std::move(input)) {}
    TextTarget(ui::Entity<CodeInput> input) : input_(std::move(input)) {}

    std::string text() const;
    size_t size() const;
    // Where the caret stands: the composition's start, else the moving end
    // of the selection.
    size_t caret() const;
    ui::ByteRange selection() const;
    bool selection_reversed() const;
    const ui::FocusHandle& focus_handle() const;

    // The search matches shown in the input, the one at `active` stronger.
    void set_search_highlights(const std::vector<ui::ByteRange>& ranges, size_t active, ui::App& app) const;
    bool has_search_highlights() const;
    void clear_search_highlights(ui::App& app) const;

    // Selects [range) with the caret at its end (clamped to the text, an end
    // before the start taken as the start), shows the caret at once and
    // scrolls `range.start` into view.
    void select_and_reveal(ui::ByteRange range, ui::App& app) const;
    // Replaces [range) as one undoable edit of the input.
    void replace_range(ui::ByteRange range, std::string_view text, ui::App& app) const;

    // The input this target is, when it is one of that kind.
    const ui::Entity<TextInput>* text_input() const { return std::get_if<ui::Entity<TextInput>>(&input_); }
    const ui::Entity<CodeInput>* code_input() const { return std::get_if<ui::Entity<CodeInput>>(&input_); }

    friend bool operator==(const TextTarget& a, const TextTarget& b);

private:
    std::variant<ui::Entity<TextInput>, ui::Entity<CodeInput>> input_;
};

}  // namespace widgets
