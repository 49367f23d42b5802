// Values every theme document shares: the light-or-dark `Appearance`, the
// colour text rule that turns "#RRGGBB" or "#RRGGBBAA" into the HSLA colour
// runtime themes hold (`parse_theme_color`), and the way such a colour is
// written back (`format_theme_color`).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/json/value.h"
#include "platform/ui/color.h"

namespace configs {

// Stored "dark" and "light"; a document without one is dark.
enum class Appearance : uint8_t { Dark = 0, Light = 1 };

std::string_view appearance_name(Appearance a);
// Read as a string or as an object whose one key is the name (value null).
std::span<const std::string_view> json_variants(const Appearance*);

// Adds "appearance": "light" for Light and "dark" otherwise.
void write_appearance_entry(json::Object& out, Appearance a);

// Built-in themes are part of the program: one that does not read is a
// fault of the build, not of the user's files. Prints `what` and aborts.
[[noreturn]] void builtin_theme_broken(const char* what);

// How documents write what may be absent or not finite: none as null; a
// 32-bit float widened exactly to 64 bits, null when it is not finite.
json::Value text_or_null(const std::optional<std::string>& s);
json::Value float_or_null(float f);

// Unicode white space around the text and every leading "#" are dropped;
// what is left must be six or eight ASCII hex digits (red, green, blue and
// an optional alpha, either case). Anything else, the three-digit short
// form included, gives none.
std::optional<ui::Hsla> parse_theme_color(std::string_view text);

// "#" and eight lower-case hex digits, alpha last ("ff" when opaque); a
// text read and written twice gives the same text.
std::string format_theme_color(const ui::Hsla& color);

}  // namespace configs
