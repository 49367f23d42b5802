// Find and replace's view of a text or code input.
#include "platform/widgets/text_target.h"

#include <algorithm>

namespace widgets {

namespace {

// The code input keeps a search's matches as one of its decoration lists.
constexpr const char* kFindDecorations = "find";

// Merges several lambdas into one callable by inheriting from each and bringing all their call
// operators into scope, so `std::visit` picks the branch by the type the variant holds. An input
// type with no matching branch is a compile error, not a silent skip.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Deduces the base types from the lambdas in the braces; a closure type has no name that could be
// written out instead.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

bool masked(const TextInput& t) { return t.options().kind == InputKind::Masked; }

}  // namespace

// Returns a copy, so later edits of the input do not reach it. `size()` has to hide a masked input
// in the same way, or offsets would be clamped against a text the caller never sees.
std::string TextTarget::text() const {
    return std::visit(Overloaded{[](const ui::Entity<TextInput>& e) {
                                     return masked(e.read()) ? std::string() : e.read().text();
                                 },
                                 [](const ui::Entity<CodeInput>& e) { return e.read().text(); }},
                      input_);
}

// The length of what `text()` returns, found without building that string: the code input asks its
// rope directly.
size_t TextTarget::size() const {
    return std::visit(Overloaded{[](const ui::Entity<TextInput>& e) {
                                     return masked(e.read()) ? size_t{0} : e.read().text().size();
                                 },
                                 [](const ui::Entity<CodeInput>& e) { return e.read().rope().size(); }},
                      input_);
}

size_t TextTarget::caret() const {
    return std::visit(
        [](const auto& e) -> size_t {
            // While an input method composes, the cursor belongs to text that is not committed
            // yet, so the start of the marked range stands in for it.
            if (const std::optional<ui::ByteRange> marked = e.read().marked_range()) return marked->start;
            return e.read().cursor();
        },
        input_);
}

ui::ByteRange TextTarget::selection() const {
    return std::visit(Overloaded{[](const ui::Entity<TextInput>& e) { return e.read().selection(); },
                                 [](const ui::Entity<CodeInput>& e) { return e.read().selection().range(); }},
                      input_);
}

bool TextTarget::selection_reversed() const {
    return std::visit(Overloaded{[](const ui::Entity<TextInput>& e) {
                                     const TextInput& t = e.read();
                                     // With the anchor at 8 and the cursor at 3 this is true; with
                                     // no anchor, or with both at the same offset, it is false.
                                     return t.selection_anchor() && t.cursor() < *t.selection_anchor();
                                 },
                                 [](const ui::Entity<CodeInput>& e) { return e.read().selection().reversed(); }},
                      input_);
}

const ui::FocusHandle& TextTarget::focus_handle() const {
    // The return type is spelled out because a lambda would otherwise deduce a value, and the
    // reference handed to the caller would then point at a destroyed temporary.
    return std::visit([](const auto& e) -> const ui::FocusHandle& { return e.read().focus_handle(); }, input_);
}

void TextTarget::set_search_highlights(const std::vector<ui::ByteRange>& ranges, size_t active, ui::App& app) const {
    std::visit(Overloaded{[&](const ui::Entity<TextInput>& e) {
                              e.update(app, [&](TextInput& t, ui::Context<TextInput>& cx) {
                                  t.set_search_highlights(ranges, active, cx);
                              });
                          },
                          [&](const ui::Entity<CodeInput>& e) {
                              CodeHighlights marks;
                              marks.reserve(ranges.size());
                              for (size_t k = 0; k < ranges.size(); ++k) {
                                  ui::TextHighlight h;
                                  h.start = ranges[k].start;
                                  h.end = ranges[k].end;
                                  // With three ranges and `active` 1 only the second gets the
                                  // stronger background; an `active` of 3 or more equals no index,
                                  // so all three look alike.
                                  h.background = search_match_background(k == active);
                                  marks.push_back(h);
                              }
                              e.update(app, [&](CodeInput& c, ui::Context<CodeInput>& cx) {
                                  // An empty list removes the entry instead of storing it, because
                                  // `has_search_highlights` tests a code input for the presence of
                                  // the key, not for the number of marks under it.
                                  if (marks.empty()) c.clear_decorations(kFindDecorations, cx);
                                  else c.set_decorations(kFindDecorations, std::move(marks), cx);
                              });
                          }},
               input_);
}

bool TextTarget::has_search_highlights() const {
    return std::visit(
        Overloaded{[](const ui::Entity<TextInput>& e) { return !e.read().search_highlights().empty(); },
                   [](const ui::Entity<CodeInput>& e) { return e.read().decorations().count(kFindDecorations) > 0; }},
        input_);
}

void TextTarget::clear_search_highlights(ui::App& app) const {
    // With no matches shown, the input is not updated at all.
    if (!has_search_highlights()) return;
    std::visit(Overloaded{[&](const ui::Entity<TextInput>& e) {
                              e.update(app, [](TextInput& t, ui::Context<TextInput>& cx) {
                                  t.clear_search_highlights(cx);
                              });
                          },
                          [&](const ui::Entity<CodeInput>& e) {
                              e.update(app, [](CodeInput& c, ui::Context<CodeInput>& cx) {
                                  c.clear_decorations(kFindDecorations, cx);
                              });
                          }},
               input_);
}

void TextTarget::select_and_reveal(ui::ByteRange range, ui::App& app) const {
    // For a masked input this is 0, so any range collapses to an empty selection at the start.
    const size_t n = size();
    const size_t start = std::min(range.start, n);
    // Both ends are clamped before they are compared, so the result never runs backwards. In a
    // text of 10 bytes, 6 to 40 becomes 6 to 10, and 12 to 4 becomes an empty selection at 10.
    const size_t end = std::max(start, std::min(range.end, n));
    std::visit(Overloaded{[&](const ui::Entity<TextInput>& e) {
                              e.update(app, [&](TextInput& t, ui::Context<TextInput>& cx) {
                                  t.select(ui::ByteRange{start, end}, cx);
                                  t.restart_blink(cx);
                                  // Asks for the start although the caret stands at the end, so a
                                  // match wider than the box shows its beginning.
                                  t.scroll_to_offset(start, cx);
                              });
                          },
                          [&](const ui::Entity<CodeInput>& e) {
                              e.update(app, [&](CodeInput& c, ui::Context<CodeInput>& cx) {
                                  c.select(CodeSelection{start, end}, cx);
                                  c.restart_blink(cx);
                                  c.scroll_to_offset(start, cx);
                              });
                          }},
               input_);
}

void TextTarget::replace_range(ui::ByteRange range, std::string_view text, ui::App& app) const {
    std::visit(
        [&](const auto& e) {
            // One generic body serves both inputs because their `replace_range` take the same
            // arguments. The range goes through unclamped, unlike in `select_and_reveal`.
            e.update(app, [&](auto& input, auto& cx) { input.replace_range(range, text, cx); });
        },
        input_);
}

// The variant compares which kind is held before the handles, so a text input never equals a code
// input.
bool operator==(const TextTarget& a, const TextTarget& b) { return a.input_ == b.input_; }

}  // namespace widgets
