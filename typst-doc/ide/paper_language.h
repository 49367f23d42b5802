// The Paper editor's language service: completion (with the live-data
// snippets `sheet`, `sheet (no header)`, `plot` and `cell`), the trigger
// test, hover and go-to-definition, given to the editor as protocol items.
// One state per Paper editor keeps the last text and its syntax, so a
// request on an unchanged text reads nothing again.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lsp-util/items.h"
#include "typst-doc/ide/syntax.h"
#include "typst-doc/paper_world.h"

namespace typst_doc::ide {

// The text definition links name.
inline constexpr const char* kPaperUri = "buffer://paper.typ";

struct PaperLspState {
    std::string last_text;
    // The main text alone (no live-data prelude) and the project's resource
    // files under their "Resources/…" paths.
    PaperWorld world = PaperWorld::of_main("");
    TypstSyntax syntax;
    // The package folders an import string's completion lists, the user's
    // first and then the cache; empty by default. Only read, never
    // downloaded into.
    std::vector<std::filesystem::path> package_folders;

    // Brings the world and syntax to `text`; nothing when it is unchanged.
    void set_text(std::string_view text);
    // Empties the file map and inserts every resource file.
    void set_files(const std::vector<std::pair<std::string, SharedBytes>>& files);
};

std::vector<lsp_util::CompletionItem> paper_complete(PaperLspState& state, std::string_view text, size_t cursor);
bool paper_triggers_completion(std::string_view inserted);
std::optional<lsp_util::Hover> paper_hover(PaperLspState& state, std::string_view text, size_t cursor);
std::vector<lsp_util::LocationLink> paper_definition(PaperLspState& state, std::string_view text, size_t cursor);

// The user's package folder and the package cache, for `package_folders`.
std::vector<std::filesystem::path> default_package_folders();

// A snippet's text with its ${n:default} places replaced by their defaults
// (and bare ${…} or $n places dropped), for editors that insert plain text;
// `first_place` gets the offset of the first place when there is one.
std::string expand_snippet(std::string_view snippet, size_t* first_place = nullptr);

}  // namespace typst_doc::ide
