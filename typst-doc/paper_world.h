// The document world of one Paper: the main text under "main.typ", the
// project's other Papers as further sources and its resources as further
// binary files, each under a virtual path rooted at the project root. The
// compiler helper receives exactly this world and nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace typst_doc {

// Bytes shared with their owner (a project resource); never copied into a
// world.
using SharedBytes = std::shared_ptr<const std::string>;

enum class Severity : uint8_t { Error = 0, Warning = 1 };

// One message of a compile. The range is a byte range of the Paper's main
// text; it names no file, and a message located elsewhere has none.
struct PaperDiagnostic {
    std::optional<std::pair<size_t, size_t>> range;
    std::string message;
    Severity severity = Severity::Error;

    friend bool operator==(const PaperDiagnostic&, const PaperDiagnostic&) = default;
};

// The path of the main file, as virtual_path gives it.
inline constexpr std::string_view kMainPath = "main.typ";

// A caller's path as the compiler names it: split at "/", empty and "."
// components dropped, ".." removing the previous one; joined with "/" and
// without a leading "/" (so "a.png" and "/a.png" agree). None when ".."
// would leave the root, a component holds a backslash or nothing remains.
std::optional<std::string> virtual_path(std::string_view path);

class PaperWorld {
public:
    // A world of the main text alone.
    static PaperWorld of_main(std::string main_text);

    // The world for a compile: the main text, then every further source (a
    // rejected path or one naming the main file is skipped; a later entry
    // replaces an earlier one at the same path), then every file through
    // insert_file.
    static PaperWorld make(std::string main_text, const std::vector<std::pair<std::string, std::string>>& sources,
                           const std::vector<std::pair<std::string, SharedBytes>>& files);

    // Adds a binary file; a rejected path is skipped, a later file at the
    // same path replaces the earlier one.
    void insert_file(std::string_view path, SharedBytes bytes);

    // The main text replaced in place (the language service's world follows
    // the editor) and the binary files dropped.
    void set_main_text(std::string text) { main_ = std::make_shared<const std::string>(std::move(text)); }
    void clear_files() { files_.clear(); }

    const std::string& main_text() const { return *main_; }
    const std::map<std::string, std::string>& sources() const { return sources_; }
    const std::map<std::string, SharedBytes>& files() const { return files_; }

private:
    std::shared_ptr<const std::string> main_;
    std::map<std::string, std::string> sources_;
    std::map<std::string, SharedBytes> files_;
};

// The text as a Typst string literal: backslash, double quote, line feed,
// carriage return and tab escaped, everything else as it is.
std::string typst_string_literal(std::string_view text);

}  // namespace typst_doc
