// Function completion for formulas typed into a cell: the word before the
// caret, the catalogue's names that start with it, the function a call
// around the caret names and the index of the argument being typed. Texts
// are the whole edit text, "=" included; positions are byte offsets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace functions {
struct FunctionDoc;
}

namespace datatable {

// A formula function the project defines (a macro function), published to
// every sheet.
struct CustomFunction {
    std::string name;
    std::string signature;
    std::string description;
};

namespace autocomplete {

struct CompletionItem {
    std::string name;
    std::string signature;
    std::string short_description;
    std::string long_description;
    friend bool operator==(const CompletionItem&, const CompletionItem&) = default;
};

// The characters of a function name: ASCII letters and digits, "." and "_".
bool is_word_byte(char c);

// The characters of a sheet name: "_", ASCII letters and digits, and the
// letters and digits of every other script.
bool is_name_code_point(char32_t cp);

// Whether a function or sheet name may start at byte `at`: at the text's
// start or after a blank, "&", "(", "*", "+", ",", ";", "-", "/", "<", "=" or
// ">" (not after "!", ":" or the "." of a dotted name).
bool name_may_start_at(std::string_view text, size_t at);

// Whether the character after the caret goes on with a sheet or function
// name (the caret stands inside a name, not after one).
bool caret_inside_name(std::string_view text, uint64_t caret);

// Whether a completion at the caret would land inside what is already
// typed: the caret stands inside a name, or at the end of one that goes on
// as a reference ("a|$1", "a|:a", "Q|!A1") or is already called
// ("SUM|(1)").
bool completion_lands_inside(std::string_view text, uint64_t caret);

// The word being typed before the caret (possibly empty), when the text is
// a formula and the word follows an operator, "(", ",", a blank or "=";
// none after a digit, ")", ":", "!", a quote or anything else, and none
// inside a double-quoted text or a quoted sheet name. Leading digits of the
// run are not part of the word.
std::optional<std::string_view> word_at_cursor(std::string_view text, uint64_t caret);

// Catalogue entries whose names start with the upper-cased prefix, in
// catalogue order.
std::vector<const functions::FunctionDoc*> catalogue_prefix_matches(std::string_view prefix);

// The catalogue's matches for the word, then the custom functions whose
// upper-cased names start with it.
std::vector<CompletionItem> completion_items(std::string_view word, const std::vector<CustomFunction>* custom);

// The entries named exactly `name` (ASCII case ignored): the catalogue's,
// then the custom functions'.
std::vector<CompletionItem> lookup_function(std::string_view name, const std::vector<CustomFunction>* custom);

// The function whose "(" the caret just follows.
std::optional<std::string_view> call_just_opened(std::string_view text, uint64_t caret);

// The function of the innermost "(" still open before the caret, the one
// argument_index_at counts in: parentheses inside double-quoted texts and
// quoted sheet names do not count.
std::optional<std::string_view> enclosing_call_at(std::string_view text, uint64_t caret);

// The zero-based argument index at the caret in the innermost open call
// (commas or semicolons at depth 0 outside double-quoted texts and quoted
// sheet names, whose parentheses do not count either), with the position
// of that call's "(" (0 when none is open).
std::pair<uint64_t, uint64_t> argument_index_at(std::string_view text, uint64_t caret);

// Whether the caret stands inside a call of a catalogue function that takes
// more arguments than are written so far ("..." in its signature, or more
// declared parameters); false for a text that is not a formula, inside
// a quoted text or sheet name, and inside a call already closed.
bool call_wants_more_args(std::string_view text, uint64_t caret);

}  // namespace autocomplete
}  // namespace datatable
