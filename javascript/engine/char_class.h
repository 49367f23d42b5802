// Unicode character classes that the script scanners and the application's
// script checks need.
#pragma once

#include <string_view>

namespace javascript {

// A letter or a number in Unicode's general categories (L* and N*), as the
// engine's own character tables answer it.
bool is_letter_or_number(char32_t cp);

// Unicode's White_Space property.
bool is_white_space(char32_t cp);

// Empty, or white space alone (UTF-8).
bool is_blank_text(std::string_view text);

}  // namespace javascript
