/*
 * Quotes texts through platform::quoted_text and joins them: a and b give ["a", "b"], an empty
 * vector gives [].
 */
#include "warehouse/core/debug_text.h"

#include "platform/core/utf8.h"

#include <fmt/format.h>

namespace warehouse {

std::string debug_quote(std::string_view text) { return platform::quoted_text(text); }

std::string debug_list(const std::vector<std::string>& texts) {
    std::string out = "[";
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) out += ", ";
        out += debug_quote(texts[i]);
    }
    return out + "]";
}

}  // namespace warehouse
