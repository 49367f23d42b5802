// Where in a document a failure arose, for readers that answer a client
// with the place of a fault: the object keys and array indices from the
// root down to the failing value, shown as ops[2].op.
//
// The path is built while the failure travels outwards, so reading that
// succeeds never pays for it: each level that passes an error on puts its
// own segment in front.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/result.h"
#include "platform/json/reader.h"

namespace json {

struct PathSegment {
    bool is_index = false;
    size_t index = 0;
    std::string key;
    friend bool operator==(const PathSegment&, const PathSegment&) = default;
};

// A failure with its place: malformed text (syntax) or a well-formed value
// a reader refused (data).
struct PathError {
    enum class Kind : uint8_t { Syntax, Data };
    Kind kind = Kind::Syntax;
    ParseError error;
    // Innermost segment first; `path` gives them root first.
    std::vector<PathSegment> reversed;

    static PathError syntax(ParseError e) { return PathError{Kind::Syntax, std::move(e), {}}; }
    static PathError data(ParseError e) { return PathError{Kind::Data, std::move(e), {}}; }

    // This failure one level further out, inside the member `key` or the
    // element `index` (copied: failures are rare and small).
    PathError in_key(std::string_view key) const {
        PathError e = *this;
        e.reversed.push_back(PathSegment{false, 0, std::string(key)});
        return e;
    }
    PathError in_index(size_t index) const {
        PathError e = *this;
        e.reversed.push_back(PathSegment{true, index, {}});
        return e;
    }

    std::vector<PathSegment> path() const { return {reversed.rbegin(), reversed.rend()}; }
    // "ops[2].op"; empty for a failure at the root.
    std::string path_text() const;
    // The path, ": " and the message; the message alone at the root.
    std::string text() const;
};

template <class T>
using PathResult = platform::Result<T, PathError>;

}  // namespace json
