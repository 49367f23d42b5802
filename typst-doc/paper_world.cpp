// Virtual paths and the Paper world.
#include "typst-doc/paper_world.h"

namespace typst_doc {

// Turns caller-supplied paths into one normal form and uses them as the keys under which a world
// holds its sources and files; a separate helper quotes text as a Typst string literal. `make`
// starts from `of_main`, then adds the sources and lastly the files, each path passing through
// `virtual_path`. That function keeps a stack of segments which ".." pops, so "/a//b/../c" gives
// "a/c", while "../a", a backslash in a segment, or a path with nothing left gives no result.
std::optional<std::string> virtual_path(std::string_view path) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        if (part.find('\\') != std::string_view::npos) return std::nullopt;
        if (part == "..") {
            if (parts.empty()) return std::nullopt;
            parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    if (parts.empty()) return std::nullopt;
    std::string out;
    for (const std::string_view part : parts) {
        if (!out.empty()) out += '/';
        out += part;
    }
    return out;
}

PaperWorld PaperWorld::of_main(std::string main_text) {
    PaperWorld world;
    world.main_ = std::make_shared<const std::string>(std::move(main_text));
    return world;
}

PaperWorld PaperWorld::make(std::string main_text, const std::vector<std::pair<std::string, std::string>>& sources,
                            const std::vector<std::pair<std::string, SharedBytes>>& files) {
    PaperWorld world = of_main(std::move(main_text));
    for (const auto& [path, text] : sources) {
        std::optional<std::string> vpath = virtual_path(path);
        // Compared after normalising, so "./" before the main path is caught too; an unusable path
        // is skipped without an error.
        if (!vpath || *vpath == kMainPath) continue;
        // When two paths normalise alike, the later source wins.
        world.sources_[std::move(*vpath)] = text;
    }
    for (const auto& [path, bytes] : files) world.insert_file(path, bytes);
    return world;
}

void PaperWorld::insert_file(std::string_view path, SharedBytes bytes) {
    std::optional<std::string> vpath = virtual_path(path);
    // Null bytes leave an entry already stored at this path in place.
    if (!vpath || !bytes) return;
    files_[std::move(*vpath)] = std::move(bytes);
}

std::string typst_string_literal(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // Going byte by byte keeps UTF-8 intact, since the escaped characters are all ASCII.
    for (const char c : text) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '"': out += "\\\""; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace typst_doc
