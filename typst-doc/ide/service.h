// What the Paper editor asks of Typst itself, answered from the syntax
// leaves alone (nothing is compiled, nothing downloaded): completions of
// keywords, standard-library functions, the Paper's let-bound names and
// labels and resource paths; tooltips for those names; and the definition
// of a let-bound name in the same text.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "typst-doc/ide/syntax.h"

namespace typst_doc::ide {

enum class CompletionCategory : uint8_t { Syntax, Function, Type, Param, Constant, Path, Package, Label, Font, Symbol };

struct IdeCompletion {
    std::string label;
    // The text to insert, a snippet with ${…} places; the label when none.
    std::optional<std::string> apply;
    std::optional<std::string> detail;
    CompletionCategory category = CompletionCategory::Constant;
};

struct IdeCompletions {
    // Where the completed text begins; the items replace [from, cursor).
    size_t from = 0;
    std::vector<IdeCompletion> items;
};

struct Tooltip {
    enum class Kind : uint8_t { Code, Text } kind = Kind::Text;
    std::string text;
};

// One standard-library entry: its name, how it is called and what it does.
struct StdEntry {
    const char* name;
    const char* signature;
    const char* doc;
    CompletionCategory category;
};
const std::vector<StdEntry>& standard_library();

// The packages an import string may name ("@ns/name:x.y.z"), asked only
// when the cursor stands in one.
using PackageLister = std::function<std::vector<std::string>()>;

// Completions at `cursor` as typed (never on an explicit request): after a
// `#` in markup, in a name in code, after `@`, inside the string of an
// `image(`, `read(` or data-loading call (`files` are the resource paths),
// and inside an `import` string that begins with "@" (the packages).
// None where nothing can be completed.
std::optional<IdeCompletions> complete(const TypstSyntax& syntax, size_t cursor, const std::vector<std::string>& files,
                                       const PackageLister& packages = {});

// The packages present in the package folders, the user's first and then
// the cache: one "@ns/name:x.y.z" per version folder, each once, sorted
// within each folder. Nothing is downloaded.
std::vector<std::string> folder_packages(const std::vector<std::filesystem::path>& folders);

// The tooltip of the name at `cursor`: a let-bound name shows its binding
// as code, a standard-library function its signature and description.
std::optional<Tooltip> tooltip(const TypstSyntax& syntax, size_t cursor);

// The byte range of the let binding of the name at `cursor` (the nearest
// binding before it, else the first one after); none for any other name.
std::optional<std::pair<size_t, size_t>> definition(const TypstSyntax& syntax, size_t cursor);

// The name leaf at `cursor`: the leaf there or the one just before it.
const Leaf* name_leaf_at(const TypstSyntax& syntax, size_t cursor);

}  // namespace typst_doc::ide
