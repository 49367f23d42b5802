/*
 * Translates a replacement text in one left-to-right pass, doubling literal backslashes because
 * RE2 treats a backslash as an escape.
 */
#include "platform/core/vim_rewrite.h"

namespace platform {

std::string vim_replacement_rewrite(std::string_view rep) {
    std::string out;
    for (size_t i = 0; i < rep.size(); ++i) {
        const char c = rep[i];
        if (c == '&') out += "\\0";
        else if (c != '\\') out += c;
        else if (i + 1 == rep.size()) out += "\\\\";
        else {
            // Consuming the escaped character here keeps the `&` of `\&` from being read as the
            // whole match.
            const char n = rep[++i];
            if (n >= '0' && n <= '9') {
                out += '\\';
                out += n;
            } else if (n == '\\') out += "\\\\";
            else if (n == 'n' || n == 'r') out += '\n';
            else if (n == 't') out += '\t';
            else out += n;
        }
    }
    return out;
}

}  // namespace platform
