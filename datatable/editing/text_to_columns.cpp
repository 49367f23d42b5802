#include "datatable/editing/text_to_columns.h"

#include "sheetcore/text_space.h"

#include <algorithm>

namespace datatable {

std::vector<std::string> split_column(const std::string& text, const SplitOptions& options) {
    const std::string& delim = options.delimiter;
    if (delim.empty()) return {text};
    std::vector<std::string> parts;
    std::string part;
    auto end_part = [&] {
        parts.emplace_back(options.trim ? std::string(sheetcore::trim(part)) : std::move(part));
        part.clear();
    };
    auto delimiter_at = [&](size_t i) { return text.compare(i, delim.size(), delim) == 0; };
    bool in_quotes = false;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (options.quotes && c == '"') {
            if (in_quotes) {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    part += '"';
                    i += 2;
                    continue;
                }
                in_quotes = false;
                ++i;
            } else if (part.empty()) {
                in_quotes = true;
                ++i;
            } else if (delimiter_at(i)) {
                end_part();
                i += delim.size();
            } else {
                part += c;
                ++i;
            }
            continue;
        }
        if (!in_quotes && delimiter_at(i)) {
            end_part();
            i += delim.size();
            continue;
        }
        // A whole UTF-8 character, so a delimiter is never matched inside one.
        size_t len = 1;
        while (i + len < text.size() && (static_cast<unsigned char>(text[i + len]) & 0xC0) == 0x80) ++len;
        part.append(text, i, len);
        i += len;
    }
    end_part();
    if (options.collapse) {
        std::erase_if(parts, [](const std::string& p) { return p.empty(); });
        if (parts.empty()) parts.emplace_back();
    }
    return parts;
}

}  // namespace datatable
