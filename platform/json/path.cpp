/*
 * Turns a failure's stored segments into text, root first, and puts that path before the message
 * when there is one.
 */
#include "platform/json/path.h"

namespace json {

std::string PathError::path_text() const {
    std::string out;
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) {
        if (it->is_index) {
            out += '[';
            out += std::to_string(it->index);
            out += ']';
        } else {
            // A key at the root has nothing before it to part from.
            if (it != reversed.rbegin()) out += '.';
            out += it->key;
        }
    }
    return out;
}

std::string PathError::text() const {
    if (reversed.empty()) return error.message;
    return path_text() + ": " + error.message;
}

}  // namespace json
