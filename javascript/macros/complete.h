// Completion and hover in the macro editor: `vantor.` methods, sheet names
// in sheet arguments, SQL words and catalogue columns in `runSql`, the
// JavaScript built-ins and the script's own top-level functions; hover help
// for `vantor` and its methods. Answers are protocol items, built from the
// whole text on every request.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "javascript/macros/api_docs.h"
#include "lsp-util/items.h"

namespace javascript::macros {

std::vector<lsp_util::CompletionItem> complete_at(std::string_view text, size_t cursor,
                                                  const CompletionCatalogue& catalogue);
std::optional<std::string> hover_at(std::string_view text, size_t offset);
// The run of ASCII letters, digits and "_" around `offset`, as a byte range.
std::pair<size_t, size_t> identifier_at(std::string_view text, size_t offset);
// Whether the text just inserted should open completion.
bool is_completion_word_char(std::string_view inserted);

// The Markdown help texts.
std::string method_text(const ApiMethodDoc& m);
std::string object_summary();
std::string member_text(const ApiMethodDoc& m);
std::string object_text();

// The editor's two providers over the application's catalogue.
class MacroLanguageService {
public:
    explicit MacroLanguageService(std::shared_ptr<const SharedCatalogue> catalogue)
        : catalogue_(std::move(catalogue)) {}
    std::vector<lsp_util::CompletionItem> completions(std::string_view text, size_t cursor) const;
    bool is_word_char(std::string_view inserted) const { return is_completion_word_char(inserted); }

private:
    std::shared_ptr<const SharedCatalogue> catalogue_;
};

class MacroHoverSource {
public:
    std::optional<std::string> hover(std::string_view text, size_t offset) const {
        return hover_at(std::string(text), offset);
    }
};

}  // namespace javascript::macros
